// Trace escaping, PIN masking and the serial settings text.
#include "gatemind/link/linktrace.h"
#include "gatemind/link/serialline.h"

#include <gtest/gtest.h>

using namespace gm;

TEST(LinkTrace, EscapesOutputAndInputByTheirOwnRules) {
    struct Case {
        // The same bytes are checked against both escapers, so a rule that holds in one direction
        // only shows up as two different texts in one row.
        QByteArray bytes, output, input;
    };
    // Literals are split after a hex escape when the next letter is itself a hex digit: unsplit,
    // "\x05DO01" would be read as the escape \x05D. The row that starts with a zero byte passes
    // its length, 3, because QByteArray would otherwise stop at that byte and hold nothing.
    const QList<Case> cases = {
        {QByteArray("\x05" "DO01"), "<05>DO01", "<05>DO01"},
        {QByteArray("\x07WS01Q\r\n"), "<07>WS01Q<0D><0A>", "<07>WS01Q<0D><0A>"},
        {QByteArray("a b\x7F"), "a<20>b<7F>", "a<20>b<7F>"},
        // ETX: a code on the way out, itself on the way in.
        {QByteArray("\x02x\x03"), "<02>x<03>", "<02>x\x03"},
        {QByteArray("\x00\x09\x1F", 3), "<00><09><1F>", "<00><09><1F>"},
        // Bytes above 127 stay as they are (a name in the site's code page).
        {QByteArray("\xA4\xA4"), "\xA4\xA4", "\xA4\xA4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linktrace::escapeOutput(c.bytes), c.output) << c.bytes.toHex().constData();
        EXPECT_EQ(linktrace::escapeInput(c.bytes), c.input) << c.bytes.toHex().constData();
    }
}

TEST(LinkTrace, MasksPinFieldsOfPersonAndDoorPinFrames) {
    struct Case {
        const char* what;
        QByteArray frame, traced;
    };
    // Masking keeps the length, one asterisk for each byte hidden. In the first row 3456, 0000 and
    // 1234 follow the address, and just the last four before the trailer are hidden. In the DC4
    // row the fields add up to 8+2+1+1+4+8+8 = 32 bytes, all hidden, while the address and the
    // trailer stay readable.
    const QList<Case> cases = {
        {"BS PM, fixed layout", QByteArray("\x08PM01345600001234G\r\n"), QByteArray("\x08PM0134560000****G\r\n")},
        {"DC2 PM, PIN before the trailer", QByteArray("\x12PM01" "123456789" "0000" "8765" "G\r\n"),
         QByteArray("\x12PM01" "123456789" "0000" "****" "G\r\n")},
        {"FF FE 460, door PIN", QByteArray("\x0C" "FE0146034321GGGGGGG\r\n"),
         QByteArray("\x0C" "FE014603****GGGGGGG\r\n")},
        {"DC4 PM without a named span: every field",
         QByteArray("\x14PM01" "12345678" "01" "1" "0" "4321" "00000000" "Ann     " "GGGGGGG\r\n"),
         QByteArray("\x14PM01") + QByteArray(32, '*') + "GGGGGGG\r\n"},
        {"not a person frame", QByteArray("\x06GV01"), QByteArray("\x06GV01")},
    };
    for (const Case& c : cases) EXPECT_EQ(linktrace::maskSecrets(c.frame), c.traced) << c.what;

    // The sender that knows where the PIN lies keeps the card readable.
    const QByteArray dc4("\x14PM01" "12345678" "01" "1" "0" "4321" "00000000" "1234567 " "GGGGGGG\r\n");
    // The span is a start and a length, counted from the leading control byte as 0: 1 for that
    // byte, 4 for PM01, then 8+2+1+1 make 17, where 4321 begins.
    EXPECT_EQ(linktrace::maskSecrets(dc4, {{17, 4}}),
              QByteArray("\x14PM01" "12345678" "01" "1" "0" "****" "00000000" "1234567 " "GGGGGGG\r\n"));
}

TEST(SerialLine, ParsesSettingsTextWithEightNOneDefaults) {
    const SerialSettings plain = parseSerialSettings("9600");
    EXPECT_EQ(plain.baud, 9600);
    EXPECT_EQ(plain.parity, QSerialPort::NoParity);
    EXPECT_EQ(plain.dataBits, QSerialPort::Data8);
    EXPECT_EQ(plain.stopBits, QSerialPort::OneStop);

    // The order is baud, parity, data bits, stop bits, with a lower-case parity letter.
    const SerialSettings full = parseSerialSettings("19200,e,7,2");
    EXPECT_EQ(full.baud, 19200);
    EXPECT_EQ(full.parity, QSerialPort::EvenParity);
    EXPECT_EQ(full.dataBits, QSerialPort::Data7);
    EXPECT_EQ(full.stopBits, QSerialPort::TwoStop);

    // Empty or unreadable parts keep their defaults.
    const SerialSettings odd = parseSerialSettings("fast,x,12");
    EXPECT_EQ(odd.baud, 9600);
    EXPECT_EQ(odd.parity, QSerialPort::NoParity);
    EXPECT_EQ(odd.dataBits, QSerialPort::Data8);
    EXPECT_EQ(parseSerialSettings("").baud, 9600);
}

// Stricter than parseSerialSettings, which replaces what it can't read by defaults: here one bad
// part refuses the whole text. Empty text passes, but an empty part between or after commas does
// not.
TEST(SerialLine, AnOperatorStoresOnlySettingsTheLineRunsAt) {
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"", true},           {"9600", true},       {" 19200 ", true},   {"115200", true},   {"56000", true},
        {"9600,e,7,1", true}, {"9600, N, 8, 1.5", true}, {"4800,o", true},
        {"19,200", false},    {"abc", false},       {"-1", false},       {"0", false},       {"19201", false},
        {"9600.0", false},    {"+9600", false},     {"９６００", false}, {"99999999", false}, {"9600,x", false},
        {"9600,n,9", false},  {"9600,n,8,3", false}, {"9600,n,8,1,1", false}, {"9600,,8,1", false}, {"9600,", false},
    };
    // The table holds full-width digits, so the text must be decoded as UTF-8 for that row to test
    // them.
    for (const auto& c : cases) EXPECT_EQ(acceptSerialSettings(QString::fromUtf8(c.text)), c.taken) << c.text;
    // A stored rate the line does not run at opens it at the default rate,
    // not at 19 baud.
    EXPECT_EQ(parseSerialSettings("19,200").baud, 9600);
    EXPECT_EQ(parseSerialSettings("-1").baud, 9600);
}

TEST(SerialLine, ComPortDeviceFollowsEnvironmentThenSettingThenTty) {
    // An inherited value would win over the default checked next.
    qunsetenv("KVA_COM7");
    // COM ports count from 1 and ttyS devices from 0, so 7 becomes ttyS6.
    EXPECT_EQ(comPortDevice(7), "/dev/ttyS6");
    qputenv("KVA_COM7", "/dev/pts/42");
    EXPECT_EQ(comPortDevice(7), "/dev/pts/42");
    // The environment belongs to the whole process, so a value left here would reach later tests.
    qunsetenv("KVA_COM7");
}
