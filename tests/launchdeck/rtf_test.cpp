// The RTF reader: a table of small documents, and broken ones that still
// give text.
#include "launchdeck/model/rtf.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

using namespace kva::launchdeck;

namespace {

// The format of the first fragment holding `text`.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& text) {
    // A fragment is a run of one character format, so text that spans a format change is not
    // found. After a miss the default format is returned and the test goes on with its other
    // checks.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

} // namespace

TEST(Rtf, SmallDocuments) {
    const struct {
        const char* what;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"paragraphs", "{\\rtf1\\ansi Hello\\par world}", "Hello\nworld"},
        {"escapes", "{\\rtf1 a\\{b\\}c\\\\d\\tab e}", "a{b}c\\d\te"},
        {"CP950 by the document", "{\\rtf1\\ansi\\ansicpg950 \\'a4\\'a4\\'a4\\'e5}", QString::fromUtf8("中文")},
        {"CP950 by the font",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset136 Ming;}}"
         "\\f1 \\'a4\\'a4\\f0 \\'e9}",
         QString::fromUtf8("中é")},
        {"unicode with fallbacks", "{\\rtf1\\uc1 \\u20013?\\u25991?!}", QString::fromUtf8("中文!")},
        {"negative unicode", "{\\rtf1 \\u-3979?}", QString(QChar(char16_t(65536 - 3979)))},
        {"picture skipped", "{\\rtf1 A{\\pict\\wmetafile8\\picw10 0a0b0c0d}B}", "AB"},
        {"unknown starred destination", "{\\rtf1 A{\\*\\generator Writer;}{\\*\\foo bar}B}", "AB"},
        {"style sheet and info", "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}X}", "X"},
        {"binary data", "{\\rtf1 A{\\pict\\bin4 }}}}B}C}", "AC"},
        {"plain text", "just text", "just text"},
        {"plain CP950 text", "\xA4\xA4\xA4\xE5", QString::fromUtf8("中文")},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        readRtf(c.rtf, &doc);
        EXPECT_EQ(doc.toPlainText(), c.text) << c.what;
    }
}

TEST(Rtf, StylesColoursSizesAndAlignment) {
    QTextDocument doc;
    // The colour table opens with an empty entry 0, so \cf1 is red, \cf2 is blue and \cf0 goes
    // back to the default. Of the two blanks after \strike, the first ends the control word and
    // the second is text.
    readRtf("{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
            "\\qc plain {\\b bold} {\\i\\ul both}\\par"
            "\\pard\\qr \\cf1 red \\cf2\\fs40 big\\cf0\\fs24\\strike  gone\\strike0\\par"
            "\\pard left}",
            &doc);
    EXPECT_EQ(doc.toPlainText(), "plain bold both\nred big gone\nleft");
    EXPECT_FALSE(formatOf(doc, "plain").fontWeight() == QFont::Bold);
    EXPECT_EQ(formatOf(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "both").fontItalic());
    EXPECT_TRUE(formatOf(doc, "both").fontUnderline());
    EXPECT_EQ(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatOf(doc, "big").foreground().color(), QColor(0, 0, 255));
    // \fs counts half points, so \fs40 is 20 points.
    EXPECT_EQ(formatOf(doc, "big").fontPointSize(), 20);
    EXPECT_TRUE(formatOf(doc, "gone").fontStrikeOut());
    EXPECT_EQ(doc.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The last paragraph sets no alignment itself; \pard has to clear the \qr of the paragraph
    // before it.
    EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(Rtf, BrokenDocumentsGiveTextNeverACrash) {
    const QByteArray sample = "{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f0\\fcharset136 M;}}{\\colortbl;\\red1\\green2"
                              "\\blue3;}\\f0\\cf1\\b \\'a4\\'a4\\u25991? end{\\pict\\bin3 abc}\\par x}";
    // Cutting at each length, from empty to whole, ends the input inside each control word,
    // escape, table and binary run. The test only needs the reads to return.
    for (qsizetype len = 0; len <= sample.size(); ++len) {
        QTextDocument doc;
        readRtf(sample.left(len), &doc);
    }
    QTextDocument cut;
    readRtf("{\\rtf1 unclosed {\\b group", &cut);
    EXPECT_EQ(cut.toPlainText(), "unclosed group");
    QTextDocument extra;
    readRtf("{\\rtf1 a}}}} b", &extra);
    // Only the start is checked, which leaves open what becomes of text after the surplus closing
    // braces.
    EXPECT_TRUE(extra.toPlainText().startsWith("a"));
    QTextDocument deep;
    // One recursive call per brace could overflow the stack here, and the text has to come through
    // from the innermost group.
    readRtf("{\\rtf1 " + QByteArray(100000, '{') + "deep", &deep);
    EXPECT_EQ(deep.toPlainText(), "deep");
    QTextDocument huge;
    // The lengths and codes do not fit 32 bits and the font size is negative. No text is asserted;
    // the read has to come back.
    readRtf("{\\rtf1 \\bin99999999999 x\\u99999999999 \\fs-5 y}", &huge);

    std::mt19937 rng(36);
    for (int round = 0; round < 300; ++round) {
        QByteArray b = sample;
        // Up to four bytes are replaced, as positions may repeat. The nine characters are ones
        // that RTF syntax uses, so the damage mostly changes structure instead of text.
        for (int i = 0; i < 4; ++i) b[qsizetype(rng() % quint32(b.size()))] = "{}\\'x09 ;"[rng() % 9];
        QTextDocument doc;
        readRtf(b, &doc);
    }
}
