#pragma once
// What the attendance program's tests share: a forced language, statements on
// the site database, and the boxes shown, recorded instead of answered.
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <ostream>
#include <QString>
#include <gtest/gtest.h>

namespace tc::test {

class ForcedLanguage {
public:
    explicit ForcedLanguage(const char* code) : old_(qgetenv("KVA_LANG")) { qputenv("KVA_LANG", code); }
    ~ForcedLanguage() {
        if (old_.isEmpty()) qunsetenv("KVA_LANG");
        else qputenv("KVA_LANG", old_);
    }
    ForcedLanguage(const ForcedLanguage&) = delete;
    ForcedLanguage& operator=(const ForcedLanguage&) = delete;

private:
    QByteArray old_;
};

inline void exec(const QString& sql, const QVariantList& values = {}) {
    QString error;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &error)) << qPrintable(error) << " " << qPrintable(sql);
}

inline QVariant scalar(const QString& sql, const QVariantList& values = {}) {
    return kva::db::scalar(kva::db::connection(), sql, values);
}

// The rows of a query, one text per row with its cells joined by "|" (Null
// as "<null>").
inline QStringList rows(const QString& sql, const QVariantList& values = {}) {
    QList<QSqlRecord> recs;
    QString err;
    EXPECT_TRUE(kva::db::selectRows(kva::db::connection(), sql, values, &recs, &err)) << qPrintable(err);
    QStringList out;
    for (const QSqlRecord& r : recs) {
        QStringList cells;
        for (int i = 0; i < r.count(); ++i) cells << (r.isNull(i) ? QString("<null>") : r.value(i).toString());
        out << cells.join('|');
    }
    return out;
}

// The default calendar's name in Traditional Chinese.
inline const QString kZhtDefault = QString::fromUtf8("預設");

// Every box shown while it lives, answered with OK.
class Boxes {
public:
    Boxes() {
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            calls << c;
            return int(kva::vbOK);
        });
    }
    ~Boxes() { kva::setMsgBoxHandler({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    QStringList prompts() const {
        QStringList p;
        for (const auto& c : calls) p << c.prompt;
        return p;
    }
    QList<kva::MsgBoxCall> calls;
};

} // namespace tc::test

// Readable failures: texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
