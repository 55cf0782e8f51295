// The small value conversions of frames, export dates, IP entries and tags.
#include "gatemind/core/conversions.h"
#include "tests/support/testsite.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace gm::Module1;

namespace {

TEST(Conversions, BitsAndFourBitCodes) {
    // An empty result marks input that is refused, so it must stay apart from "0", which empty
    // input gives. Leading zeros do not count toward the limit: 101 behind fifteen zeros is still
    // 5.
    const struct { const char* bits; const char* dec; } bin[] = {
        {"101", "5"}, {"", "0"}, {"0012", ""}, {"000000000000000101", "5"},
        {"111111111111111", "32767"}, {"1000000000000000", ""},  // 2^15 no longer fits 16 bits
    };
    for (const auto& c : bin) EXPECT_EQ(BinToDec(c.bits), c.dec) << c.bits;

    // The character is '0' plus the value of the four bits: 1010 is 10, and 48 + 10 = 58 is ':'.
    // The codes therefore run on past '9' through the ASCII order up to '?' (63).
    const struct { const char* bits; const char* ch; } code[] = {
        {"0000", "0"}, {"1001", "9"}, {"1010", ":"}, {"1011", ";"}, {"1110", ">"}, {"1111", "?"},
    };
    // Both directions read the same table, so the two functions have to stay inverse to each
    // other.
    for (const auto& c : code) {
        EXPECT_EQ(BinToChar(c.bits), c.ch) << c.bits;
        EXPECT_EQ(CharToBin(c.ch), c.bits) << c.ch;
    }
    for (const char* bad : {"111", "11111", "10a0", ""}) EXPECT_EQ(BinToChar(bad), "") << bad;
    // '/' (47) and '@' (64) are the ASCII neighbours of the range '0' to '?', so an off-by-one in
    // either bound shows here.
    for (const char* bad : {"A", "/", "@", "", "00"}) EXPECT_EQ(CharToBin(bad), "") << bad;

    // Two code characters are a high and a low half byte, and the result is half their value: "63"
    // is 6 * 16 + 3 = 99, giving 49.5. The smallest accepted value here is 10 ("0:") and the
    // largest 99. "09" (9) and "64" (100) lie just outside and give "0", as do a wrong length or a
    // character outside the code.
    const struct { const char* code; const char* dec; } half[] = {
        {"0:", "5"}, {"0;", "5.5"}, {"63", "49.5"}, {"1:", "13"}, {"5?", "47.5"}, {"10", "8"},
        {"64", "0"}, {"0A", "0"}, {"00", "0"}, {"09", "0"}, {"", "0"}, {"123", "0"},
    };
    for (const auto& c : half) EXPECT_EQ(CharsToDec(c.code), c.dec) << c.code;
}

TEST(Conversions, ZeroPadAndPairItems) {
    EXPECT_EQ(ZeroPad(7, 3), "007");
    // A text longer than the width loses its left end, so the last digits survive.
    EXPECT_EQ(ZeroPad("12345", 3), "345");
    EXPECT_EQ(ZeroPad(QVariant(), 2), "00");
    // A width of zero or less turns padding and cutting off, instead of cutting the text to
    // nothing.
    EXPECT_EQ(ZeroPad("abc", 0), "abc");
    EXPECT_EQ(ZeroPad("abc", -1), "abc");
    EXPECT_EQ(ZeroPad("123", 3), "123");

    // Items count from 1, and an item that is not there gives an empty text, not an error.
    EXPECT_EQ(GetPairItem("pro,003", 2), "003");
    EXPECT_EQ(GetPairItem("pro,003", 1), "pro");
    EXPECT_EQ(GetPairItem("add", 2), "");
    EXPECT_EQ(GetPairItem("add", 1), "add");
    // The second item ends at the next comma; it is "b" and not the rest "b,c".
    EXPECT_EQ(GetPairItem("a,b,c", 2), "b");
    EXPECT_EQ(GetPairItem("a,b", 3), "");
    EXPECT_EQ(GetPairItem("", 1), "");
}

TEST(Conversions, FormatDateWithTheMinguoYear) {
    // The Minguo year is the Gregorian year less 1911, so 2005 gives 94.
    QDate d(2005, 3, 1);
    EXPECT_EQ(FormatDate("CC/MM/DD", d), "94/03/01");
    EXPECT_EQ(FormatDate("YYYYCC", d), "200594");
    EXPECT_EQ(FormatDate("CC", d), "94");
    EXPECT_EQ(FormatDate("YYYY/MM/DD", d), "2005/03/01");
    EXPECT_EQ(FormatDate("YYYYMMDD", d), "20050301");
    EXPECT_EQ(FormatDate("YY-MM-DD", d), "05-03-01");
    EXPECT_EQ(FormatDate("MM-DD-YYYY", d), "03-01-2005");
    EXPECT_EQ(FormatDate("CC-CC", d), "94-CC");  // only the first is replaced
    // 2011 - 1911 = 100: from this year on CC takes three digits, so the result is seven
    // characters long and must not be cut to two-digit years.
    QDate y2011(2011, 12, 31);
    EXPECT_EQ(FormatDate("CCMMDD", y2011), "1001231");

    kva::test::TestSite site;  // fake clock: 2026-01-05
    // The date is passed as a variable because FormatDate fills a null one. The test site has to
    // exist before the call, or today would come from the real clock; 2026 - 1911 = 115.
    QDate none;
    EXPECT_EQ(FormatDate("CC/MM/DD", none), "115/01/05");
    EXPECT_EQ(none, QDate(2026, 1, 5));  // the caller sees today afterwards
}

TEST(Conversions, IsIPAddress) {
    // Leading zeros are accepted, and both ends of the range 0 to 255 are covered.
    for (const char* ok : {"192.168.0.1", "10.0.0.1", "0.0.0.0", "255.255.255.255", "010.1.1.1"})
        EXPECT_TRUE(IsIPAddress(ok)) << ok;
    // Signs and blanks are listed because a plain integer conversion such as QString::toInt takes
    // "+1" and " 1"; here a part has to be digits alone. The closing dot of "1.2.3.4." would open
    // a fifth, empty part.
    for (const char* bad : {"256.1.1.1", "-1.0.0.0", "1.2.3", "a.b.c.d", "", "10.0.0.1.5", "1..2.3",
                            " 1.2.3.4", "1.2.3.4 ", "+1.2.3.4", "1.2.3.1000", "1.2.3.4."})
        EXPECT_FALSE(IsIPAddress(bad)) << bad;
}

// A number in a controller's reply is whole or none: a NUL ends no number.
TEST(Conversions, WholeNumberOfAReply) {
    // The NUL cases need the explicit length, since QByteArray built from a bare literal stops at
    // the first NUL and "4\0" would become a plain "4". The literal "\0" "4" is split because
    // "\04" would be read as one octal escape.
    const struct {
        QByteArray text;
        std::optional<qint64> value;
    } cases[] = {
        {"42", 42}, {" 07 ", 7}, {"+5", 5}, {"-12", -12}, {"00000", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt},
        {QByteArray("4\0", 2), std::nullopt}, {QByteArray("\0" "4", 2), std::nullopt},
        {QByteArray("001\0\0", 5), std::nullopt}, {"1 2", std::nullopt}, {"0x1", std::nullopt}, {"4.0", std::nullopt},
    };
    // Percent encoding makes a NUL visible in the failure message, as %00.
    for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.text), c.value) << c.text.toPercentEncoding().constData();
}

// A card's dates: no limit, a day named for certain, or a text that names
// none (which no reader may take for no limit).
TEST(Conversions, CardDatesAreNoLimitADayOrUnreadable) {
    using K = CardDate::Kind;
    const QDate jan1(2020, 1, 1);
    // A row that leaves out the day gets a null QDate, so the NoLimit and Unreadable rows also
    // require day() to be null. Eight digits count as year, month and day in whichever type they
    // arrive; a fraction of zero is tolerated, any other is not.
    const struct {
        QVariant stored;
        K kind;
        QDate day = {};
    } cases[] = {
        {QVariant(), K::NoLimit},
        {QString(""), K::NoLimit},
        {QString("   "), K::NoLimit},
        {QDate(2020, 1, 1), K::Day, jan1},
        {QDateTime(jan1, QTime(23, 59)), K::Day, jan1},
        {QString("2020-01-01"), K::Day, jan1},
        {QString("2020-1-1"), K::Day, jan1},
        {QString("2020/1/1 0:00:00"), K::Day, jan1},
        {QString(" 2020/01/01 08:00 PM "), K::Day, jan1},
        {QString("2020-01-01T08:00:00Z"), K::Day, jan1},
        {QString("2020-01-01 08:00:00.123456"), K::Day, jan1},
        {QString("2020-01-01 08:00:00+08:00"), K::Day, jan1},
        {QString("20200101"), K::Day, jan1},
        {qlonglong(20200101), K::Day, jan1},  // eight digits the engine kept as a number
        {20200101.0, K::Day, jan1},            // ... as a real one
        {QString("20200101.0"), K::Day, jan1},  // ... written into the text column
        {QString("20200101.50"), K::Unreadable},
        {20200101.5, K::Unreadable},
        {QString("20-01-01"), K::Unreadable},
        {QString("01/01/2020"), K::Unreadable},
        {QString("2020-01/01"), K::Unreadable},  // two separators
        {QString("2020-02-30"), K::Unreadable},
        {QString("2020-13-01"), K::Unreadable},
        {QString("20201301"), K::Unreadable},
        {QString("2020-01-01 soon"), K::Unreadable},
        {QString("2020-01-01x"), K::Unreadable},
        {QString("soon"), K::Unreadable},
        {QDate(), K::Unreadable},  // a date value that is no date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const CardDate d = CardDate::read(c.stored);
        EXPECT_EQ(d.kind(), c.kind);
        EXPECT_EQ(d.day(), c.day);
        // For an unreadable text, text() must give back exactly what was stored. Numbers and date
        // values are left out, as their written form is not part of this check.
        if (c.kind == K::Unreadable && c.stored.typeId() == QMetaType::QString) {
            EXPECT_EQ(d.text(), c.stored.toString());
        }
    }
}

} // namespace
