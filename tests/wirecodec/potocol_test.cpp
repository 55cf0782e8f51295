// The frames of Potocol, byte for byte, through the built library.
#include "tests/wirecodec/codec_loader.h"

#include <functional>

using namespace kva;
using wire::IPotocol;

namespace {

// Compares the frames that the built codec returns with expected bytes, then checks their lengths
// and the arguments that must be refused. Three of the tests are driven by tables: a row holds
// names for the trace and a lambda that calls one method on the codec it is handed, and one loop
// runs the rows. Each test gets its own codec from newCodec, without the class registry. The third
// test deals with arguments of the wrong form, the fourth with control characters in fields that
// are written unchanged.
struct FrameCase {
    const char* what;
    std::function<QByteArray(const IPotocol&)> build;
    QByteArray expected;
};

// Control bytes stand alone so a following letter is never read as a hex digit.
const QByteArray CRLF("\r\n");

} // namespace

// The frames open with one control byte and a two-letter command and, apart from those of
// ReceiverData and OpenDoor, close with G and CR LF. Formatted numbers are filled with zeros on
// the left and long ones are kept whole: in PmCommand address 1 becomes 01, card 123 becomes 0123
// and card 12345 stays as it is.
TEST(Potocol, EveryMethodBuildsItsFrameByteForByte) {
    auto codec = test::newCodec();
    ASSERT_TRUE(codec);
    // Argument order and frame order differ. PmCommand("1", "123", "45", "0", "10") gives 01,
    // 0123, 00, 10 and then 0045, so the third argument goes last. SetHoliday with date 1225 and
    // number 3 gives 12, 0, 3, 25; with date 12 the second piece is empty and nothing fills the
    // gap.
    const std::vector<FrameCase> cases = {
        // SetHoliday: aa and Num unchanged, sDate cut into month and day around "0" Num.
        {"SetHoliday 1225 #3", [](auto& c) { return c.SetHoliday("01", "1225", "3"); },
         QByteArray("\x07") + "HM01" + "12" + "0" + "3" + "25" + "G" + CRLF},
        {"SetHoliday short pieces", [](auto& c) { return c.SetHoliday("1", "12", "10"); },
         QByteArray("\x07") + "HM1" + "12" + "0" + "10" + "G" + CRLF},
        {"SetHoliday empty date", [](auto& c) { return c.SetHoliday("01", "", "3"); },
         QByteArray("\x07") + "HM01" + "0" + "3" + "G" + CRLF},
        // PmCommand: every field formatted.
        {"PmCommand", [](auto& c) { return c.PmCommand("1", "123", "45", "0", "10"); },
         QByteArray("\x08") + "PM" + "01" + "0123" + "00" + "10" + "0045" + "G" + CRLF},
        {"PmCommand mask zone", [](auto& c) { return c.PmCommand("01", "4321", "1234", "3?", "39"); },
         QByteArray("\x08") + "PM" + "01" + "4321" + "3?" + "39" + "1234" + "G" + CRLF},
        {"PmCommand long card not cut", [](auto& c) { return c.PmCommand("01", "12345", "0", "00", "00"); },
         QByteArray("\x08") + "PM" + "01" + "12345" + "00" + "00" + "0000" + "G" + CRLF},
        // PmCommandOver: the card goes in unchanged.
        {"PmCommandOver 8 digits", [](auto& c) { return c.PmCommandOver("01", "00012345", "1234", "00", "39"); },
         QByteArray("\x12") + "PM" + "01" + "00012345" + "00" + "39" + "1234" + "G" + CRLF},
        {"ReceiverData 1", [](auto& c) { return c.ReceiverData("1"); }, QByteArray("\x05") + "DO01"},
        {"ReceiverData 01", [](auto& c) { return c.ReceiverData("01"); }, QByteArray("\x05") + "DO01"},
        {"ReceiverData 007 blanks", [](auto& c) { return c.ReceiverData(" 007 "); }, QByteArray("\x05") + "DO07"},
        {"ReceiverData 100 not cut", [](auto& c) { return c.ReceiverData("100"); }, QByteArray("\x05") + "DO100"},
        {"OpenDoor 1", [](auto& c) { return c.OpenDoor("1"); }, QByteArray("\x06") + "DO01"},
        // clock and BroadCast: aa and w unchanged.
        {"clock", [](auto& c) { return c.clock("01", "1", "8", "5"); },
         QByteArray("\x07") + "WS" + "01" + "1" + "0" + "08" + "05" + "G" + CRLF},
        {"clock address 1", [](auto& c) { return c.clock("1", "7", "23", "59"); },
         QByteArray("\x07") + "WS" + "1" + "7" + "0" + "23" + "59" + "G" + CRLF},
        {"BroadCast", [](auto& c) { return c.BroadCast("01", "7", "0", "0"); },
         QByteArray("\x07") + "WP" + "01" + "7" + "0" + "00" + "00" + "G" + CRLF},
        {"DateAdjust", [](auto& c) { return c.DateAdjust("1", "26", "3", "9"); },
         QByteArray("\x07") + "YS" + "01" + "26" + "03" + "09" + "G" + CRLF},
        {"DutyCode", [](auto& c) { return c.DutyCode("2", "5"); },
         QByteArray("\x09") + "FE" + "02" + "FC0" + "5" + "G" + CRLF},
        {"DutyCode Latin-1 byte", [](auto& c) { return c.DutyCode("2", QString(QChar(0xE9))); },
         QByteArray("\x09") + "FE" + "02" + "FC0" + "\xE9" + "G" + CRLF},
        {"FunctionCode 23", [](auto& c) { return c.FunctionCode("01", "23"); },
         QByteArray("\x09") + "FE" + "01" + "0023" + "G" + CRLF},
        {"FunctionCode 8500", [](auto& c) { return c.FunctionCode("1", "8500"); },
         QByteArray("\x09") + "FE" + "01" + "8500" + "G" + CRLF},
        {"FunctionCode 0000", [](auto& c) { return c.FunctionCode("01", "0000"); },
         QByteArray("\x09") + "FE" + "01" + "0000" + "G" + CRLF},
        {"BufferCounter", [](auto& c) { return c.BufferCounter("3", "12"); },
         QByteArray("\x07") + "BC" + "03" + "R" + "0012" + "G" + CRLF},
        {"Inquiry", [](auto& c) { return c.Inquiry("4", "99"); },
         QByteArray("\x09") + "PI" + "04" + "0099" + "G" + CRLF},
        // TimeZone: the weekday mask is the four-bit code and goes in as it is.
        {"TimeZone Mon-Fri", [](auto& c) { return c.TimeZone("1", "3", "800", "1730", "3>"); },
         QByteArray("\x12") + "ZM" + "01" + "00" + "03" + "0800" + "1730" + "3>" + "1100G" + CRLF},
        {"TimeZone unset period", [](auto& c) { return c.TimeZone("01", "8", "9999", "9999", "00"); },
         QByteArray("\x12") + "ZM" + "01" + "00" + "08" + "9999" + "9999" + "00" + "1100G" + CRLF},
        {"TimeZone every day", [](auto& c) { return c.TimeZone("01", "1", "0000", "2359", "7?"); },
         QByteArray("\x12") + "ZM" + "01" + "00" + "01" + "0000" + "2359" + "7?" + "1100G" + CRLF},
        {"TimeZone short mask", [](auto& c) { return c.TimeZone("01", "1", "0", "1", "5"); },
         QByteArray("\x12") + "ZM" + "01" + "00" + "01" + "0000" + "0001" + "05" + "1100G" + CRLF},
        {"InquiryTimeZone", [](auto& c) { return c.InquiryTimeZone("1", "8"); },
         QByteArray("\x09") + "ZI" + "01" + "00" + "08" + "G" + CRLF},
        {"Floor 101", [](auto& c) { return c.Floor("1", "2", "101"); },
         QByteArray("\x13") + "VM" + "01" + "00" + "02" + "9999" + "0000000000000101" + "G" + CRLF},
        {"Floor 16 digits", [](auto& c) { return c.Floor("01", "12", "1010101010101010"); },
         QByteArray("\x13") + "VM" + "01" + "00" + "12" + "9999" + "1010101010101010" + "G" + CRLF},
        {"Floor 20 digits", [](auto& c) { return c.Floor("01", "1", "12345678901234567890"); },
         QByteArray("\x13") + "VM" + "01" + "00" + "01" + "9999" + "12345678901234567890" + "G" + CRLF},
    };
    for (const FrameCase& fc : cases) {
        SCOPED_TRACE(fc.what);
        // Hex text with blanks keeps a failed comparison readable, as the frames hold control
        // bytes. EXPECT lets the loop go on to the remaining rows after a mismatch.
        EXPECT_EQ(fc.build(*codec).toHex(' '), fc.expected.toHex(' '));
    }
}

// Adds up the field widths independently of the byte comparison above. Most arguments are a single
// digit, so a field that lost its padding would shorten the frame.
TEST(Potocol, FrameLengthsWithTwoDigitAddresses) {
    auto codec = test::newCodec();
    ASSERT_TRUE(codec);
    const IPotocol& c = *codec;
    // Eleven bytes are fixed: the control byte, HM, four of date, the 0, G and CR LF. The address
    // adds two and the number one, 14 in total.
    EXPECT_EQ(c.SetHoliday("01", "0101", "1").size(), 11 + 2 + 1);
    // Control byte 1, PM 2, address 2, card 4, zz 2, st 2, pppp 4, G 1 and CR LF 2 make 20. The
    // eight-digit card on the next line adds four.
    EXPECT_EQ(c.PmCommand("01", "1", "1", "1", "1").size(), 20);
    EXPECT_EQ(c.PmCommandOver("01", "12345678", "1", "1", "1").size(), 24);
    // Control byte, DO and two digits; this frame and the next have no closing G and CR LF.
    EXPECT_EQ(c.ReceiverData("01").size(), 5);
    EXPECT_EQ(c.OpenDoor("01").size(), 5);
    EXPECT_EQ(c.clock("01", "1", "1", "1").size(), 14);
    EXPECT_EQ(c.clock("1", "1", "1", "1").size(), 13); // address as passed, one byte shorter
    EXPECT_EQ(c.BroadCast("01", "1", "1", "1").size(), 14);
    EXPECT_EQ(c.DateAdjust("01", "1", "1", "1").size(), 14);
    // n is not padded, so its own length counts. The rest is 1 + 2 + 2, three for FC0, one for G
    // and two for CR LF, which is 11.
    EXPECT_EQ(c.DutyCode("01", "12").size(), 11 + 2);
    EXPECT_EQ(c.FunctionCode("01", "1").size(), 12);
    EXPECT_EQ(c.BufferCounter("01", "1").size(), 13);
    EXPECT_EQ(c.Inquiry("01", "1").size(), 12);
    // The fixed 00 after the address and the fixed 1100 before the G count as well: 1 + 2 + 2 + 2
    // + 2 + 4 + 4 + 2 + 4 + 1 + 2 = 26.
    EXPECT_EQ(c.TimeZone("01", "1", "1", "1", "1").size(), 26);
    EXPECT_EQ(c.InquiryTimeZone("01", "1").size(), 12);
    // The floor string is filled up to 16 digits, so a single 1 already gives the full 32 bytes. A
    // longer string is not cut and would lengthen the frame.
    EXPECT_EQ(c.Floor("01", "1", "1").size(), 32);
}

// A refusal has to name the method and the parameter, so a row gives both along with the call.
// Many values are near misses: signs, decimal points, exponents and hexadecimal forms that a
// general number parser might take, and blanks inside a number, although ReceiverData accepts
// blanks around one.
TEST(Potocol, RefusesArgumentsThatAreNoNumberWhereOneIsExpected) {
    auto codec = test::newCodec();
    ASSERT_TRUE(codec);
    struct Bad {
        const char* method;
        const char* parameter;
        std::function<QByteArray(const IPotocol&)> build;
    };
    // Full-width digits are digits to Unicode, so a check by character class would let them
    // through; yy has to refuse them.
    const QString fullWidth26 = QString::fromUtf8("\xEF\xBC\x92\xEF\xBC\x96"); // "２６"
    // The four-bit codes run from 0 to ?, which is 0x30 to 0x3F, so the mask 3> passes and 3@
    // fails, @ being 0x40. They are not allowed everywhere: zz takes 3? in the frame test, while
    // st refuses a colon and group refuses 1?.
    const std::vector<Bad> cases = {
        {"ReceiverData", "aa", [](auto& c) { return c.ReceiverData(""); }},
        {"ReceiverData", "aa", [](auto& c) { return c.ReceiverData("A1"); }},
        {"OpenDoor", "aa", [](auto& c) { return c.OpenDoor("-1"); }},
        {"OpenDoor", "aa", [](auto& c) { return c.OpenDoor("   "); }},
        {"FunctionCode", "Code", [](auto& c) { return c.FunctionCode("01", "12.5"); }},
        {"FunctionCode", "Code", [](auto& c) { return c.FunctionCode("01", "+23"); }},
        {"FunctionCode", "Code", [](auto& c) { return c.FunctionCode("01", "1e3"); }},
        {"FunctionCode", "Code", [](auto& c) { return c.FunctionCode("01", "&H10"); }},
        {"DateAdjust", "yy", [&](auto& c) { return c.DateAdjust("01", fullWidth26, "1", "1"); }},
        {"PmCommand", "zz", [](auto& c) { return c.PmCommand("01", "1", "1", "ab", "00"); }},
        {"PmCommand", "zz", [](auto& c) { return c.PmCommand("01", "1", "1", "", "00"); }},
        {"PmCommand", "st", [](auto& c) { return c.PmCommand("01", "1", "1", "00", ":"); }},
        {"PmCommand", "pppp", [](auto& c) { return c.PmCommand("01", "1", "12 34", "00", "00"); }},
        {"PmCommandOver", "cccc", [](auto& c) { return c.PmCommandOver("01", QString::fromUtf8("\xE5\x8D\xA1" "1"), "1", "00", "00"); }},
        {"TimeZone", "Weekly", [](auto& c) { return c.TimeZone("01", "1", "0800", "1700", "3@"); }},
        {"TimeZone", "StartTime", [](auto& c) { return c.TimeZone("01", "1", "8:00", "1700", "3>"); }},
        {"clock", "w", [](auto& c) { return c.clock("01", QString::fromUtf8("\xE4\xB8\x80"), "1", "1"); }},
        {"clock", "hh", [](auto& c) { return c.clock("01", "1", "x", "1"); }},
        {"Floor", "FloorString", [](auto& c) { return c.Floor("01", "1", "1 0"); }},
        {"InquiryTimeZone", "group", [](auto& c) { return c.InquiryTimeZone("01", "1?"); }},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(std::string(b.method) + " " + b.parameter);
        try {
            // Getting past this line means nothing was thrown, which is the failure; the frame is
            // printed to show what was built. An exception of another type is not caught here and
            // fails the test through the framework.
            const QByteArray frame = b.build(*codec);
            ADD_FAILURE() << "built " << frame.toHex(' ').constData();
        } catch (const wire::FrameArgumentError& e) {
            EXPECT_EQ(e.method(), b.method);
            EXPECT_EQ(e.parameter(), b.parameter);
            // For the clock row with parameter w the text must contain "Potocol.clock: argument
            // w".
            EXPECT_NE(std::string(e.what()).find(std::string("Potocol.") + b.method + ": argument " + b.parameter),
                      std::string::npos)
                << e.what();
        }
    }
    // Callers that only know the standard type catch it too.
    EXPECT_THROW(codec->FunctionCode("01", "x"), std::invalid_argument);
}

// Tries eight bad and five good values on nine fields, which makes 72 refusals and 45 frames. A
// field that the codec starts to write unchanged needs a row here.
TEST(Potocol, FieldsWrittenAsGivenRefuseControlCharacters) {
    auto codec = test::newCodec();
    ASSERT_TRUE(codec);
    // Every field that goes into its frame unchanged, with the value put in it.
    struct Field {
        const char* method;
        const char* parameter;
        std::function<QByteArray(const IPotocol&, const QString&)> build;
    };
    const std::vector<Field> fields = {
        {"SetHoliday", "aa", [](auto& c, auto& v) { return c.SetHoliday(v, "1225", "3"); }},
        {"SetHoliday", "sDate", [](auto& c, auto& v) { return c.SetHoliday("01", v, "3"); }},
        {"SetHoliday", "Num", [](auto& c, auto& v) { return c.SetHoliday("01", "1225", v); }},
        {"PmCommandOver", "cccc", [](auto& c, auto& v) { return c.PmCommandOver("01", v, "1234", "00", "39"); }},
        {"clock", "aa", [](auto& c, auto& v) { return c.clock(v, "1", "8", "5"); }},
        {"clock", "w", [](auto& c, auto& v) { return c.clock("01", v, "8", "5"); }},
        {"BroadCast", "aa", [](auto& c, auto& v) { return c.BroadCast(v, "1", "8", "5"); }},
        {"BroadCast", "w", [](auto& c, auto& v) { return c.BroadCast("01", v, "8", "5"); }},
        {"DutyCode", "n", [](auto& c, auto& v) { return c.DutyCode("01", v); }},
    };
    // A CR LF that would end the frame and append a memory clear, and the
    // other control characters at the edges of their range.
    const QString clearAfter = QStringLiteral("01\r\n\aBC01RAAAAAG\r\n");
    // The null character is built from a QChar because a literal would end at it. 0x1F is the last
    // control character before the blank and 0x7F follows ~, so a range check that is off by one
    // at either edge shows up. The characters are tried alone, in the middle (0\n1) and at the end
    // (1\r).
    const std::vector<QString> bad = {clearAfter, "0\n1", "1\r", QString(QChar(0)) + "1", "\t", "\x1F",
                                      "\x7F", "\x1B[2J"};
    for (const Field& f : fields) {
        for (const QString& v : bad) {
            // The value goes into the trace as hex, because printed raw it would break up the test
            // output.
            SCOPED_TRACE(std::string(f.method) + " " + f.parameter + " " + QString(v.toLatin1().toHex(' ')).toStdString());
            try {
                const QByteArray frame = f.build(*codec, v);
                ADD_FAILURE() << "built " << frame.toHex(' ').constData();
            } catch (const wire::FrameArgumentError& e) {
                EXPECT_EQ(e.method(), f.method);
                EXPECT_EQ(e.parameter(), f.parameter);
                // value() must give back the argument as it was passed, control characters
                // included.
                EXPECT_EQ(e.value(), v);
                // The message quotes the value with its control characters written out.
                const std::string what = e.what();
                // A raw CR or LF would spread the message over several lines wherever it is shown
                // or logged.
                EXPECT_EQ(what.find_first_of("\r\n"), std::string::npos) << what;
                EXPECT_NE(what.find("control characters"), std::string::npos) << what;
            }
        }
        // What these fields do carry still goes in unchanged: digits, the
        // four-bit codes, blanks and the other single-byte characters.
        for (const QString& good : {QStringLiteral("0123456789"), QStringLiteral(":;<=>?"), QStringLiteral(" 1 "),
                                    QStringLiteral("~"), QString(QChar(0xA0)) + QChar(0xFF)}) {
            SCOPED_TRACE(std::string(f.method) + " " + f.parameter + " " + good.toStdString());
            // Declared outside the macro so that the check below can read it. After a throw it
            // stays empty, and the search for the first piece fails as well.
            QByteArray frame;
            EXPECT_NO_THROW(frame = f.build(*codec, good));
            // The date is cut into two pieces of two around the holiday number.
            const bool cut = std::string(f.parameter) == "sDate";
            // For sDate, 0123456789 gives the pieces 01 and 23, and the remaining digits are not
            // looked for. A value of one or two characters leaves the second piece empty, which
            // contains accepts. Other fields are searched for the whole value.
            for (const QString& piece : cut ? QStringList{good.left(2), good.mid(2, 2)} : QStringList{good})
                EXPECT_TRUE(frame.contains(piece.toLatin1())) << frame.toHex(' ').constData();
        }
    }
}
