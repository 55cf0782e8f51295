#pragma once
// What the attendance program's tests share: a forced language, statements on
// the site database, and the boxes shown, recorded instead of answered.
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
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
