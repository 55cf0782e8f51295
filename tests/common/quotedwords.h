#pragma once
// Reads a list of the words a program shows, with the texts fixed for them:
//     number <TAB> language (zht, zhs, en, or "-") <TAB> text
// escaped as the word tables are. Shared by the word-table tests of both
// programs.
#include "common/wordtable.h"

#include <QFile>
#include <QList>
#include <QString>
#include <optional>

namespace kva::test {

struct QuotedWord {
    int number = 0;
    std::optional<Language> lang;  // none: only the number is fixed
    QString text;
    int line = 0;
};

inline QList<QuotedWord> readQuotedWords(const QString& path) {
    QList<QuotedWord> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    int lineNo = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++lineNo;
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList p = line.split('\t');
        QuotedWord w;
        w.line = lineNo;
        w.number = p.value(0).toInt();
        const QString l = p.value(1);
        if (l == "zht") w.lang = Language::Traditional;
        else if (l == "zhs") w.lang = Language::Simplified;
        else if (l == "en") w.lang = Language::English;
        w.text = unescapeWordField(p.value(2));
        out << w;
    }
    return out;
}

} // namespace kva::test
