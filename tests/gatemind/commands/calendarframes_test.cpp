// The frames of the card inquiry and deletion, the holidays, the duty
// schedule, the blocked-card range and the time zones as tables, and the
// readings and checks that decide what goes out.
#include "gatemind/commands/calendarframes.h"

#include <gtest/gtest.h>

using namespace gm::ViewJobs;

// The card is fitted to the door's width first: width 4 keeps the last four digits (12345678 gives
// 5678) and width 10 fills with zeros on the left (123 gives 0000000123). Width 6 stands apart,
// sending only the last four digits, 3456 of 123456, with its own lead byte and one G instead of
// four.
TEST(CalendarFrames, CardInquiryFrameByCardLength) {
    const struct {
        int digits;
        const char* card;
        QByteArray frame;
    } cases[] = {
        {4, "12345678", "\x08" "PI015678GGGG\r\n"},
        {6, "123456", "\x09" "PI013456G\r\n"},
        {10, "123", "\x08" "PI010000000123GGGG\r\n"},
        {8, "12345678", "\x08" "PI0112345678GGGG\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardInquiryFrame("01", c.card, c.digits), c.frame) << c.digits;
}

TEST(CalendarFrames, CardInquiryAnswerAtItsPlace) {
    const QByteArray pad(30, 'x');
    // Positions count from 1 at the lead's first byte, so at(19, '1') writes index 18.
    auto at = [&](int pos, char answer, const QByteArray& lead = "T") {
        QByteArray r = lead + pad;
        r[pos - 1] = answer;
        return r;
    };
    const struct {
        QByteArray reply;
        int digits, readerType;
        // A 0 here is the null byte, returned when the reply is too short to hold an answer; the
        // character '0' is an answer that was really read.
        char answer;
    } cases[] = {
        {at(19, '1'), 4, 9, '1'},
        {at(19, '0'), 6, 9, '0'},
        {at(23, '1'), 8, 9, '1'},
        {at(25, '1'), 10, 9, '1'},
        // Read from the first "T", whatever stands before it.
        {"\x02zz" + at(19, '1'), 4, 8, '1'},
        // Models 5 and 6 are never cut: the second character "0" puts it at 12.
        {at(12, '1', "x0"), 4, 5, '1'},
        {"\x02" "0" + at(10, '1', "T"), 6, 6, '1'},
        {"", 8, 9, 0},
        {"T", 8, 9, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardInquiryAnswer(c.reply, c.digits, c.readerType), c.answer) << c.reply.toStdString();
}

// Card, four zeros, then the PIN filled to four digits (7 gives 0007). Width 6 again sends only
// the card's last four digits, as in the inquiry.
TEST(CalendarFrames, DeletionFrameByCardLength) {
    EXPECT_EQ(DeletionFrame("01", "123456", "1234", 6), "\x08" "PM01345600001234G\r\n");
    EXPECT_EQ(DeletionFrame("01", "12345678", "7", 8), "\x12" "PM011234567800000007G\r\n");
    // An address stored as one digit goes out as two.
    EXPECT_EQ(DeletionFrame("1", "12345678", "7", 8), "\x12" "PM011234567800000007G\r\n");
    // Width 6 has its own frame layout, so the filling of the address is checked there too.
    EXPECT_EQ(DeletionFrame("1", "123456", "1234", 6), "\x08" "PM01345600001234G\r\n");
}

TEST(CalendarFrames, HolidaysInDateOrderSixAMonth) {
    // After the address come the month 12, the holiday's number within that month as 01, and the
    // day 25.
    EXPECT_EQ(HolidayFrame("01", "1225", 1), "\x07" "HM011201" "25G\r\n");
    // The stored order does not matter; a month comes back together.
    HolidayPlan p = PlanHolidays({"0101", "0215", "0102", "0101", "1231"});
    // The number restarts in each month, and a repeated date uses up none: 0101 is given twice but
    // sent once, so 0102 is still number 2.
    const QList<QPair<QString, int>> want{{"0101", 1}, {"0102", 2}, {"0215", 1}, {"1231", 1}};
    EXPECT_EQ(p.send, want);
    EXPECT_TRUE(p.refused.isEmpty());

    // 0229 is accepted because the stored date has no year to rule it out, while 0230 exists in no
    // year.
    p = PlanHolidays({"0301", "0302", "0303", "0304", "0305", "0306", "0307", "1301", "0230", "abcd", "0229"});
    ASSERT_EQ(p.send.size(), 7);
    EXPECT_EQ(p.send.back(), (QPair<QString, int>{"0306", 6}));
    EXPECT_EQ(p.send.first(), (QPair<QString, int>{"0229", 1}));
    // Impossible dates are listed first, in the order given; 0307 follows because it is a valid
    // date that fails only as the seventh in March.
    EXPECT_EQ(p.refused, (QStringList{"1301", "0230", "abcd", "0307"}));
}

TEST(CalendarFrames, DutyScheduleRows) {
    // The weekday mask is read straight as a binary number and sent as two half-bytes, each added
    // to the character '0': 1010100 is 5 and 4, and 1111111 is 7 and 15, where 15 becomes '?'. An
    // empty line still gives a frame, with no row in it.
    const struct {
        const char* line;
        QByteArray frame;
    } cases[] = {
        {"11,0800,1200,0000000,1", "\x12" "ZM01" "00" "11" "0800" "1200" "00" "1" "100G\r\n"},
        {"11,0800,1700,1010100,1", "\x12" "ZM01" "00" "11" "0800" "1700" "54" "1" "100G\r\n"},
        {"12,0000,2359,1111111,7", "\x12" "ZM01" "00" "12" "0000" "2359" "7?" "7" "100G\r\n"},
        {"", "\x12" "ZM01" "00" "100G\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DutyFrame("01", c.line), c.frame) << c.line;
}

// A block holds only the last four digits of its end, so a range is cut wherever the digits before
// them change. The wait grows with the cards in the block and with its place: 15, 18, 22 and 25 ms
// a card for the first four. Thus 12350000 to 12351234 is 1235 cards, and as second block waits
// 1235 * 18 = 22230 ms.
TEST(CalendarFrames, BlockedRangeSplitAcrossPrefixes) {
    struct B {
        QString first, lastLow;
        qint64 waitMs;
    };
    const struct {
        const char *start, *end;
        std::vector<B> blocks;
    } cases[] = {
        {"66660000", "66669999", {{"66660000", "9999", 150000}}},
        {"12345000", "12351234", {{"12345000", "9999", 75000}, {"12350000", "1234", 22230}}},
        {"00000000", "00029999", {{"00000000", "9999", 150000}, {"00010000", "9999", 180000},
                                  {"00020000", "9999", 220000}}},
        {"10000000", "10032000", {{"10000000", "9999", 150000}, {"10010000", "9999", 180000},
                                  {"10020000", "9999", 220000}, {"10030000", "2000", 50025}}},
    };
    for (const auto& c : cases) {
        QString why;
        const auto blocks = PlanBlocks(c.start, c.end, 8, &why);
        ASSERT_TRUE(blocks) << c.start << " " << why.toStdString();
        ASSERT_EQ(blocks->size(), qsizetype(c.blocks.size())) << c.start;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(blocks->at(i).first, c.blocks[i].first);
            EXPECT_EQ(blocks->at(i).lastLow, c.blocks[i].lastLow);
            EXPECT_EQ(blocks->at(i).waitMs, c.blocks[i].waitMs) << c.start << " block " << i;
        }
    }
    EXPECT_EQ(BlockFrame("01", {"66660000", "9999", 0}), "\x12" "FE01" "6600" "66660000" "01" "9999" "GGGGG\r\n");
    // The end's upper digits come from the block's first card: 1235 and 1234 make 12351234.
    EXPECT_EQ(BlockText({"12350000", "1234", 0}), "12350000~12351234");

    // Refused before anything is sent.
    for (const auto& [start, end, width] : std::vector<std::tuple<const char*, const char*, int>>{
             {"10000000", "10032001", 8}, {"20000000", "10000000", 8}, {"1234567", "12345678", 8},
             {"1234567a", "12345678", 8}, {"12345678", "12345678", 10}, {"", "", 8}}) {
        // Each refusal must also give a reason. The first case is one past the widest range
        // accepted above, where end minus start is 32000.
        QString why;
        EXPECT_FALSE(PlanBlocks(start, end, width, &why)) << start << " " << end;
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(CalendarFrames, WeekdayCodesAndZoneNumbers) {
    // Unlike the duty mask, the seventh day moves to the front before coding: 1111100 becomes
    // 0111110, sent as "3>", and 0000011 becomes 1000001, sent as "41". A wrong length or a
    // character other than 0 and 1 gives an empty code.
    const struct {
        const char *week, *code;
    } weeks[] = {{"1111100", "3>"}, {"0000011", "41"}, {"1111111", "7?"}, {"0000000", "00"}, {"11111", ""},
                 {"11x1100", ""}};
    for (const auto& c : weeks) EXPECT_EQ(WeekdayCode(c.week), c.code) << c.week;

    EXPECT_EQ(ZoneNumber(ZoneKind::Access, 3), "03");
    // Card mode and free access share the numbers 11 to 18, so the number alone does not tell them
    // apart; the tail of the zone frame does.
    EXPECT_EQ(ZoneNumber(ZoneKind::CardMode, 8), "18");
    EXPECT_EQ(ZoneNumber(ZoneKind::FreeAccess, 1), "11");
    // The tens digit is the reader's position plus 5, which makes -1 give 41. Leaving the position
    // out gives the door's own zone 11 instead.
    const struct {
        int position;
        const char* first;
    } readers[] = {{0, "51"}, {1, "61"}, {2, "71"}, {3, "81"}, {-1, "41"}};
    for (const auto& r : readers) EXPECT_EQ(ZoneNumber(ZoneKind::FreeAccess, 1, r.position), r.first);
}

// The three kinds of period frame; an address stored as one digit goes out
// as two in the access frame and as stored in the others.
TEST(CalendarFrames, ZoneFramesOfTheThreeKinds) {
    using K = ZoneKind;
    // The kind sets the tail: 1100, 1000 or 0000. All-zero times go out as 9999 for both start and
    // end, and an eight-character week is coded from its first seven.
    const struct {
        K kind;
        const char *address, *zoneNo, *times, *week;
        QByteArray frame;
    } cases[] = {
        {K::Access, "01", "03", "08001700", "1111100", "\x12" "ZM01" "00" "03" "0800" "1700" "3>" "1100G\r\n"},
        {K::Access, "01", "01", "00000000", "0000000", "\x12" "ZM01" "00" "01" "9999" "9999" "00" "1100G\r\n"},
        {K::CardMode, "02", "12", "09001800", "00000111", "\x12" "ZM02" "00" "12" "0900" "1800" "41" "1000G\r\n"},
        {K::FreeAccess, "02", "71", "09001800", "1111111", "\x12" "ZM02" "00" "71" "0900" "1800" "7?" "0000G\r\n"},
        {K::Access, "1", "03", "08001700", "1111100", "\x12" "ZM01" "00" "03" "0800" "1700" "3>" "1100G\r\n"},
        {K::CardMode, "2", "12", "09001800", "00000111", "\x12" "ZM2" "00" "12" "0900" "1800" "41" "1000G\r\n"},
        {K::FreeAccess, "2", "71", "09001800", "1111111", "\x12" "ZM2" "00" "71" "0900" "1800" "7?" "0000G\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoneFrame(c.kind, c.address, c.zoneNo, c.times, c.week), c.frame) << c.frame.toStdString();
}

TEST(CalendarFrames, ZoneRowCheckedWhole) {
    ZoneRow good;
    good.times.fill("08001700");
    // The eighth character is the open-door mode, which card mode requires and the other kinds can
    // do without.
    good.weeks.fill("11111000");
    EXPECT_EQ(CheckZoneRow(ZoneKind::Access, good), "");
    EXPECT_EQ(CheckZoneRow(ZoneKind::CardMode, good), "");

    const struct {
        int period;
        const char *times, *week;
        ZoneKind kind;
        const char* named;
    } bad[] = {
        {8, "0800170", "1111100", ZoneKind::Access, "time8"},
        {3, "", "1111100", ZoneKind::Access, "time3"},
        {5, "08001700", "11111", ZoneKind::FreeAccess, "week5"},
        {2, "08001700", "1111100", ZoneKind::CardMode, "week2"},  // no open-door mode
        {1, "08:01700", "1111100", ZoneKind::Access, "time1"},
    };
    for (const auto& c : bad) {
        // Only one period of a valid row is changed, so the column named at the start of the
        // message must be that one, counted from 1.
        ZoneRow r = good;
        r.times[c.period - 1] = c.times;
        r.weeks[c.period - 1] = c.week;
        EXPECT_TRUE(CheckZoneRow(c.kind, r).startsWith(c.named)) << c.named;
    }
}

TEST(CalendarFrames, AlarmMinutes) {
    EXPECT_EQ(AlarmFrame("01", 7, 3, "15"), "\x07" "HM01" "07" "0" "3" "15" "G\r\n");
    // Each half day is 12 hours of 6 slots with 2 characters each, 144 in all; "xx" marks a slot
    // without an alarm.
    QString am(144, 'x'), pm(144, 'x');
    am.replace(12 * 7 + 2 * 2, 2, "15");  // 07:15 in slot 3
    // The second string starts at noon, so its row 11 is hour 23, and offset 142 is its very last
    // slot.
    pm.replace(12 * 11 + 2 * 5, 2, "59");  // 23:59 in slot 6
    QString why;
    const auto cells = AlarmCells(am, pm, &why);
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 2);
    EXPECT_EQ((std::tuple{cells->at(0).hour, cells->at(0).slot, cells->at(0).minute}), (std::tuple{7, 3, QString("15")}));
    EXPECT_EQ((std::tuple{cells->at(1).hour, cells->at(1).slot, cells->at(1).minute}), (std::tuple{23, 6, QString("59")}));
    // No alarms at all is a valid, empty list, distinct from the refusals below.
    EXPECT_TRUE(AlarmCells(QString(144, 'x'), QString(144, 'x'), &why)->isEmpty());

    EXPECT_FALSE(AlarmCells(am.left(143), pm, &why));
    QString odd = pm;
    // 75 is no minute, and one such cell refuses both halves, with the reason naming the column it
    // came from.
    odd.replace(0, 2, "75");
    EXPECT_FALSE(AlarmCells(am, odd, &why));
    EXPECT_TRUE(why.contains("tzData2"));
}
