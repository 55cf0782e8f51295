#pragma once
// Reads a list of the words a program shows, with the texts fixed for them:
//     number <TAB> language (zht, zhs, en, or "-") <TAB> text
// escaped as the word tables are. Shared by the word-table tests of both
// programs.
#include "common/wordtable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QString>
#include <array>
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

// A program's word table holds every word of the list at `quotedPath` (at
// least `atLeast` of them) with its fixed text, and every row of its table
// file `tablePath` has a text of its own in each of the three languages.
inline void expectEveryQuotedWord(const WordTable& t, const QString& quotedPath, const QString& tablePath,
                                  qsizetype atLeast) {
    const QList<QuotedWord> quoted = readQuotedWords(quotedPath);
    ASSERT_GT(quoted.size(), atLeast);
    for (const auto& q : quoted) {
        ASSERT_TRUE(t.contains(q.number)) << "word " << q.number;
        if (q.lang) { EXPECT_EQ(t.builtIn(q.number, *q.lang), q.text) << "word " << q.number << " line " << q.line; }
    }
    QFile f(tablePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << tablePath.toStdString();
    int rows = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        int n = 0;
        std::array<QString, 3> texts;
        ASSERT_TRUE(parseWordLine(QString::fromUtf8(line), &n, &texts)) << line.constData();
        for (const QString& text : texts) EXPECT_FALSE(text.isEmpty()) << "word " << n;
        ++rows;
    }
    EXPECT_EQ(rows, t.numbers().size());
}

} // namespace kva::test
