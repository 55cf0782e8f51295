// The command-text parser, the display writer and the small text rules of the
// terminals, as tables.
#include "probes/lib/frametext.h"
#include "probes/lib/module1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace probes;

namespace {
QByteArray bytes(std::initializer_list<int> codes) {
    QByteArray out;
    for (int c : codes) out.append(char(c));
    return out;
}
} // namespace

TEST(CommandText, FramesAreTheBytesTyped) {
    struct Case {
        const char* text;
        QByteArray frame;
    };
    const Case cases[] = {
        {"<05>DO01", bytes({0x05, 0x44, 0x4F, 0x30, 0x31})},
        {"  A B  ", "A B"},                        // blanks inside sent, at either end not
        {"<41>", "A"},
        {"<4>", bytes({0x04})},
        {"<G1>", bytes({0x00})},
        {"<>", bytes({0x00})},
        {"<123>", bytes({0x12})},                  // two digits, the rest dropped
        {"<a1><Ff>", bytes({0xA1, 0xFF})},         // either letter case
        {"< 41>", bytes({0x04})},                  // the blank is one of the two characters
        {"<4 1>", bytes({0x04})},
        {"<1G>", bytes({0x01})},
        {"<>41>", bytes({0x00}) + "41>"},          // the escape ends at the first ">"
        {"<<41>", bytes({0x00})},
        {"A>B", "A>B"},                            // ">" outside an escape is plain
        {"<02>GV<03>", bytes({0x02, 'G', 'V', 0x03})},
        {"", ""},
        // A "<" that no ">" follows is plain text, never a hang.
        {"AB<41", "AB<41"},
        {"<", "<"},
        {"<41>X<0", "AX<0"},
        {"<41>X <", "AX <"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutCommand(QString::fromUtf8(c.text)).frame.toHex(' '), c.frame.toHex(' ')) << c.text;
}

TEST(CommandText, EachEscapeAndEachRunIsOnePiece) {
    const CutCommand cut = cutCommand("AB<02>CD<03><04>E");
    const QList<QByteArray> want{"AB", bytes({0x02}), "CD", bytes({0x03}), bytes({0x04}), "E"};
    EXPECT_EQ(cut.pieces, want);
    EXPECT_EQ(cutCommand("<41").pieces, QList<QByteArray>{"<41"});
    EXPECT_TRUE(cutCommand("   ").pieces.isEmpty());
}

TEST(CommandText, AnyNumberOfPiecesIsSent) {
    QString text;
    QByteArray want;
    for (int i = 0; i < 300; ++i) {
        text += QStringLiteral("<%1>x").arg(i % 256, 2, 16, QChar('0'));
        want.append(char(i % 256)).append('x');
    }
    const CutCommand cut = cutCommand(text);
    EXPECT_EQ(cut.pieces.size(), 600);
    EXPECT_EQ(cut.frame, want);
}

TEST(CommandText, CharactersBeyondOneByteGoOutAsUtf8) {
    EXPECT_EQ(cutCommand(QString::fromUtf8("\xC3\xA9")).frame, bytes({0xE9}));   // U+00E9 is one byte
    EXPECT_EQ(cutCommand(QString::fromUtf8("名<03>")).frame, QByteArray("\xE5\x90\x8D\x03"));
}

TEST(ReceivedText, ControlBytesShowAsEscapes) {
    struct Case {
        QByteArray data;
        const char* shown;
    };
    const Case cases[] = {
        {"T\r\n", "T<0D><0A>"},
        {bytes({0x03}), "<03>"},
        {bytes({0x02}) + "OK" + bytes({0x03}), "<02>OK<03>"},
        {"A B", "A<20>B"},
        {bytes({0x00, 0x1F, 0x7F}), "<00><1F><7F>"},
        {"<41>~!", "<41>~!"},                      // printable characters unchanged
        {bytes({0x80, 0xA4, 0xFF}), "<80><A4><FF>"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(showReceived(c.data), QString::fromUtf8(c.shown)) << c.shown;
    // A reply of control bytes, typed back as the log shows it, is the same bytes again.
    const QByteArray reply = bytes({0x02, 'G', 'V', 0x0D, 0x0A, 0x03, 0x90});
    EXPECT_EQ(cutCommand(showReceived(reply)).frame, reply);
}

TEST(ReceivedText, ShownUpToALengthStopsBeforeAWholeByte) {
    struct Case {
        QByteArray data;
        qsizetype maxChars;
        const char* shown;
        qsizetype leftOut;
    };
    const Case cases[] = {
        {"T\r\n", 9, "T<0D><0A>", 0},
        {"T\r\n", 8, "T<0D>", 4},
        {"T\r\n", 5, "T<0D>", 4},
        {"T\r\n", 4, "T", 8},
        {"T\r\n", 0, "", 9},
        {"<41>", 2, "<4", 2},  // a shown "<" is one byte of its own
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        qsizetype leftOut = -1;
        EXPECT_EQ(showReceived(c.data, c.maxChars, &leftOut), QString::fromUtf8(c.shown)) << c.maxChars;
        EXPECT_EQ(leftOut, c.leftOut) << c.shown;
    }
}

TEST(ReceivedText, ZeroPad) {
    EXPECT_EQ(Module1::ZeroPad("5", 2), "05");
    EXPECT_EQ(Module1::ZeroPad("7F", 2), "7F");
    EXPECT_EQ(Module1::ZeroPad("123", 2), "23");
    EXPECT_EQ(Module1::ZeroPad("5", 0), "5");
    EXPECT_EQ(Module1::ZeroPad("5", -1), "5");
    EXPECT_EQ(Module1::ZeroPad(QString(), 2), "");
}

TEST(SocketStates, NamesAndLine) {
    const char* names[] = {"Closed", "Open", "Listening....", "Connection Pending", "ResolvingHost",
                           "HostResolved", "Connectin", "Connected", "這台電腦正在關閉連線", "Error"};
    for (int s = 0; s < 10; ++s) EXPECT_EQ(socketStateName(s), QString::fromUtf8(names[s])) << s;
    EXPECT_EQ(socketStateName(10), "");
    EXPECT_EQ(socketStateName(-1), "");
    EXPECT_EQ(connectStateLine(sckClosed), "Connect State:Closed");
}

TEST(Numbers, LeadingNumberToNearestWhole) {
    struct Case {
        const char* text;
        std::optional<qint32> value;
    };
    const Case cases[] = {
        {"9600", 9600}, {"96abc", 96}, {" 9 6 ", 96}, {"", 0}, {"abc", 0}, {"-5", -5},
        {"96.5", 96}, {"97.5", 98}, {"1.5e2", 150}, {".5", 0}, {"&H10", 16},
        {"2147483647", 2147483647}, {"3e9", std::nullopt}, {"1e400", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestLong(leadingNumber(c.text)), c.value) << c.text;
}

TEST(Numbers, HexTextOfAnyLengthGivesItsValueAndNoOverflow) {
    struct Case {
        QString text;
        double value;
        std::optional<qint32> whole;
    };
    const double two63 = std::ldexp(1.0, 63), two64 = std::ldexp(1.0, 64);
    const Case cases[] = {
        {"&H", 0, 0},
        {"&HG1", 0, 0},
        {"&h1g2", 1, 1},
        {"&HFF", 255, 255},
        {"&H7FFFFFFF", 2147483647.0, 2147483647},
        {"&H80000000", 2147483648.0, std::nullopt},
        // Sixteen digits: the top bit of 64 set, which overflowed the signed sum.
        {"&H8000000000000000", two63, std::nullopt},
        {"&HFFFFFFFFFFFFFFFF", two64, std::nullopt},
        // More than sixteen digits count too, not only the first sixteen.
        {"&H10000000000000000", two64, std::nullopt},
        {"&H" + QString(300, 'F'), std::numeric_limits<double>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(24).toStdString());
        const double v = leadingNumber(c.text);
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_EQ(nearestLong(v), c.whole);
    }
}

TEST(HexPadKeys, SecondKeyAppendsTheEscape) {
    HexPad pad;
    QString text = "GV";
    text = pad.press(0, text);
    EXPECT_EQ(text, "GV");                 // the first digit is only held
    EXPECT_EQ(pad.pendingDigit(), "0");
    text = pad.press(3, text);
    EXPECT_EQ(text, "GV<03>");
    EXPECT_EQ(pad.pendingDigit(), "");
    text = pad.press(10, text);
    text = pad.press(15, text);
    EXPECT_EQ(text, "GV<03><AF>");
    // A held digit pairs with the next key even after the text was changed.
    pad.press(1, text);
    EXPECT_EQ(pad.press(2, "X"), "X<12>");
}
