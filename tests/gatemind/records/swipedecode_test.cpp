// The record layouts: one fixture record per card length, kind and reader-type
// family, each written field by field at the positions of the layout tables
// (not produced by the decoder), the short and unknown records that are
// passed over, and the small helpers around the layouts.
#include "gatemind/records/swipedecode.h"
#include "platform/walltime.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using gm::DecodeSwipe;
using gm::SwipeFields;

namespace {

// A record of len characters filled with "-", with texts at 1-based positions.
QString rec(int len, const std::vector<std::pair<int, const char*>>& puts) {
    std::string s(std::size_t(len), '-');
    for (const auto& [pos, text] : puts) {
        const std::string t(text);
        if (s.size() < std::size_t(pos - 1) + t.size()) s.resize(std::size_t(pos - 1) + t.size(), '-');
        s.replace(std::size_t(pos - 1), t.size(), t);
    }
    return QString::fromStdString(s);
}

struct Expect {
    QString status, address, card, year, monthDay, hourMinute, inOut;
    int countStart = 0;
    bool statusIsLetter = false;
};

struct Case {
    const char* name;
    int n;
    int type;
    bool online;
    QString record;
    bool skipped;
    Expect e;
    bool alarm = false;
};

// Decoding happens on 1 June 2009, 10:00.
const QDateTime kNow(QDate(2009, 6, 1), QTime(10, 0));

std::vector<Case> cases() {
    // A date written as the fixed layouts hold it: yy at y, mmdd at y+2,
    // weekday and "0" at y+6, hhmm at y+8.
    auto dated = [](int y) {
        return std::vector<std::pair<int, const char*>>{{y, "08"}, {y + 2, "0315"}, {y + 6, "60"}, {y + 8, "0742"}};
    };
    auto with = [](std::vector<std::pair<int, const char*>> a, const std::vector<std::pair<int, const char*>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Expect none{};
    return {
        // ---- card length 6 ------------------------------------------------
        {"6 M type 1 (G-relative)", 6, 1, false,
         rec(32, with({{1, "01"}, {3, "M"}, {4, "123456"}, {10, "9:"}, {29, "G"}}, dated(15))), false,
         {"9:", "01", "123456", "2008", "0315", "0742", "", 0}, true},
        {"6 M type 3 (status letter, clock)", 6, 3, false, rec(28, {{1, "02"}, {3, "M"}, {4, "654321"}, {10, "K"}}),
         false, {"K", "02", "654321", "2009", "0601", "1000", "", 0, true}, true},
        {"6 M type 5 (no layout)", 6, 5, false, rec(32, {{1, "01"}, {3, "M"}, {4, "123456"}, {35, "*"}}), false, none,
         true},
        {"6 D type 3 offline (decade date)", 6, 3, false,
         rec(27, {{1, "03"}, {3, "D"}, {4, "111111"}, {10, "5"}, {11, "8"}, {12, "0315"}, {16, "0742"}, {22, "*"}}),
         false, {"5", "03", "111111", "2008", "0315", "0742", "", 24, true}},
        {"6 D type 3 letter at 10", 6, 3, false,
         rec(28, {{1, "03"}, {3, "D"}, {4, "111111"}, {10, "B"}, {11, "8"}, {12, "0315"}, {16, "0742"}, {22, "*"}}),
         false, {"B", "03", "111111", "2008", "0315", "0742", "", 24, true}},
        {"6 D type 3 future one-digit year is the previous decade", 6, 3, false,
         rec(27, {{1, "03"}, {3, "D"}, {4, "111111"}, {11, "9"}, {12, "1224"}, {16, "2359"}, {22, "*"}}), false,
         {"-", "03", "111111", "1999", "1224", "2359", "", 24, true}},
        {"6 D type 3 online (clock)", 6, 3, true,
         rec(27, {{1, "03"}, {3, "D"}, {4, "111111"}, {11, "8"}, {12, "0315"}, {16, "0742"}, {22, "*"}}), false,
         {"-", "03", "111111", "2009", "0601", "1000", "", 24, true}},
        {"6 I type 11 (clock, no count)", 6, 11, false,
         rec(27, {{1, "04"}, {3, "I"}, {4, "222222"}, {10, "C"}, {11, "8"}, {22, "*"}}), false,
         {"C", "04", "222222", "2009", "0601", "1000", "", 0, true}},
        {"6 D type 5", 6, 5, false,
         rec(40, with({{1, "05"}, {3, "D"}, {4, "333333"}, {10, "81"}, {35, "*"}, {37, "0042"}}, dated(12))), false,
         {"81", "05", "333333", "2008", "0315", "0742", "", 37}},
        {"6 k type 3 (fixed layout on every type)", 6, 3, false,
         rec(40, with({{1, "06"}, {3, "k"}, {4, "444444"}, {10, "82"}, {35, "*"}}, dated(12))), false,
         {"82", "06", "444444", "2008", "0315", "0742", "", 37}},
        {"6 I type 5 (G-relative)", 6, 5, false,
         rec(32, with({{1, "07"}, {3, "I"}, {4, "3"}, {5, "555555"}, {29, "G"}, {35, "*"}}, dated(15))), false,
         {"3", "07", "555555", "2008", "0315", "0742", "", 0}},
        {"6 I type 5 letter card and unreadable year", 6, 5, false,
         rec(32, {{1, "07"}, {3, "I"}, {4, "3"}, {5, "X55555"}, {15, "??"}, {17, "0315"}, {23, "0742"}, {29, "G"}}),
         false, {"3", "07", "055555", "2009", "0315", "0742", "", 0}},
        {"6 K (no address)", 6, 1, false,
         rec(40, {{1, "08"}, {3, "K"}, {4, "81"}, {6, "666666"}, {23, "08"}, {25, "0315"}, {31, "0742"}, {35, "*"}}),
         false, {"81", "", "666666", "2008", "0315", "0742", "", 37}},
        {"6 E (no layout, count all the same)", 6, 1, false,
         rec(40, {{1, "09"}, {3, "E"}, {4, "777777"}, {35, "*"}}), false, {"", "", "", "", "", "", "", 37}},
        // A request or alarm read with "DO" ends at its "G" (29): the
        // download hands it on without the character it keeps past that end,
        // which the minimum counts; the same record cut one past its "G", and
        // the newer models' record read whole (record number and its end
        // "G" behind the "G" at 29), read alike.
        {"6 I type 5 ending at its G (29)", 6, 5, false,
         rec(29, with({{1, "03"}, {3, "I"}, {4, "0"}, {5, "123456"}, {29, "G"}}, dated(15))), false,
         {"0", "03", "123456", "2008", "0315", "0742", "", 0}},
        {"6 M type 1 ending at its G (29)", 6, 1, false,
         rec(29, with({{1, "03"}, {3, "M"}, {4, "123456"}, {10, "00"}, {29, "G"}}, dated(15))), false,
         {"00", "03", "123456", "2008", "0315", "0742", "", 0}, true},
        {"6 I type 13 cut one past its G (30)", 6, 13, false,
         rec(30, with({{1, "03"}, {3, "I"}, {4, "0"}, {5, "123456"}, {29, "G"}}, dated(15))), false,
         {"0", "03", "123456", "2008", "0315", "0742", "", 0}},
        {"6 I type 13 read whole (42)", 6, 13, false,
         rec(42, with({{1, "03"}, {3, "I"}, {4, "0"}, {5, "123456"}, {29, "G"}, {37, "00123"}, {42, "G"}}, dated(15))),
         false, {"0", "03", "123456", "2008", "0315", "0742", "", 0}},
        {"6 I type 5 ending at G at 28 is short", 6, 5, false,
         rec(28, with({{1, "03"}, {3, "I"}, {5, "123456"}, {28, "G"}}, dated(15))), true, none},
        {"4 k type 9 ending at G at 29", 4, 9, false,
         rec(29, with({{1, "12"}, {3, "k"}, {4, "0"}, {6, "2345"}, {10, "83"}, {29, "G"}}, dated(12))), false,
         {"83", "12", "2345", "2008", "0315", "0742", "0", 2}},
        {"6 D type 1 one short of 30", 6, 1, false, rec(29, {{1, "01"}, {3, "D"}}), true, none},
        {"6 D type 3 one short of 25", 6, 3, false, rec(24, {{1, "01"}, {3, "D"}}), true, none},
        {"6 D type 11 at 25", 6, 11, false, rec(25, {{1, "01"}, {3, "D"}, {4, "888888"}}), false,
         {"-", "01", "888888", "2009", "0601", "1000", "", 2, true}},
        // ---- card length 4 ------------------------------------------------
        {"4 D type 1", 4, 1, false,
         rec(40, with({{1, "11"}, {3, "D"}, {4, "1"}, {6, "1234"}, {10, "91"}, {35, "*"}}, dated(12))), false,
         {"91", "11", "1234", "2008", "0315", "0742", "1", 37}},
        {"4 D type 3 (no layout)", 4, 3, false, rec(40, {{1, "11"}, {3, "D"}, {6, "1234"}, {35, "*"}}), false,
         {"", "", "", "", "", "", "", 37}},
        {"4 k type 9", 4, 9, false,
         rec(40, with({{1, "12"}, {3, "k"}, {4, "0"}, {6, "2345"}, {10, "83"}, {30, "*"}}, dated(12))), false,
         {"83", "12", "2345", "2008", "0315", "0742", "0", 32}},
        {"4 I type 3 (status letter, clock)", 4, 3, false,
         rec(27, {{1, "13"}, {3, "I"}, {4, "1"}, {6, "3456"}, {10, "R"}, {11, "8"}, {22, "*"}}), false,
         {"R", "13", "3456", "2009", "0601", "1000", "1", 24, true}},
        {"4 I type 5", 4, 5, false,
         rec(40, with({{1, "14"}, {3, "I"}, {4, "81"}, {7, "4567"}, {35, "*"}}, dated(20))), false,
         {"81", "14", "4567", "2008", "0315", "0742", "1", 37}},
        {"4 K type 5", 4, 5, false,
         rec(40, {{1, "15"}, {3, "K"}, {4, "82"}, {6, "0"}, {8, "5678"}, {23, "08"}, {25, "0315"}, {31, "0742"}, {35, "*"}}),
         false, {"82", "", "5678", "2008", "0315", "0742", "0", 37}},
        {"4 M (no layout)", 4, 1, false, rec(40, {{1, "16"}, {3, "M"}, {35, "*"}}), false,
         {"", "", "", "", "", "", "", 37}, true},
        {"4 D type 11 one short of 30", 4, 11, false, rec(29, {{1, "01"}, {3, "D"}}), true, none},
        // ---- card lengths 8, 10, 11 --------------------------------------
        {"8 D type 7", 8, 7, false, rec(45, with({{1, "21"}, {3, "D"}, {4, "1"}, {7, "12345678"}}, dated(25))), false,
         {"1", "21", "12345678", "2008", "0315", "0742", "", 37}},
        {"8 D type 9", 8, 9, false, rec(45, with({{1, "22"}, {3, "D"}, {4, "2"}, {13, "23456789"}}, dated(25))), false,
         {"2", "22", "23456789", "2008", "0315", "0742", "", 37}},
        {"10 k type 9", 10, 9, false, rec(45, with({{1, "23"}, {3, "k"}, {4, "3"}, {11, "1234567890"}}, dated(25))),
         false, {"3", "23", "1234567890", "2008", "0315", "0742", "", 37}},
        {"8 E with *G at 44", 8, 9, false,
         rec(45, with({{1, "24"}, {3, "E"}, {4, "4"}, {13, "34567890"}, {44, "*G"}}, dated(25))), false,
         {"4", "24", "34567890", "2008", "0315", "0742", "", 37}},
        {"8 I with *G at 50", 8, 5, false,
         rec(51, with({{1, "25"}, {3, "I"}, {10, "5"}, {19, "45678901"}, {50, "*G"}}, dated(31))), false,
         {"5", "25", "45678901", "2008", "0315", "0742", "", 43}},
        {"8 K without *G (read as at 44)", 8, 5, false,
         rec(43, with({{1, "26"}, {3, "K"}, {4, "6"}, {13, "56789012"}}, dated(25))), false,
         {"6", "26", "56789012", "2008", "0315", "0742", "", 37}},
        {"8 I zero card read from 5", 8, 5, false,
         rec(45, with({{1, "27"}, {3, "I"}, {4, "7"}, {5, "87654321"}, {13, "00000000"}, {44, "*G"}}, dated(25))),
         false, {"7", "27", "87654321", "2008", "0315", "0742", "", 37}},
        {"11 D letter card", 11, 9, false, rec(45, with({{1, "28"}, {3, "D"}, {4, "8"}, {9, "4A123456789"}}, dated(25))),
         false, {"8", "28", "J123456789", "2008", "0315", "0742", "", 37}},
        {"11 D code card", 11, 9, false, rec(45, with({{1, "28"}, {3, "D"}, {4, "8"}, {9, "4:123456789"}}, dated(25))),
         false, {"8", "28", "J123456789", "2008", "0315", "0742", "", 37}},
        {"8 X (no layout)", 8, 9, false, rec(45, {{1, "29"}, {3, "X"}}), false, none},
        // ---- reader type 10 over any family --------------------------------
        {"type 10, 8 digits", 8, 10, false,
         rec(45, with({{1, "31"}, {3, "D"}, {4, "2"}, {5, "81"}, {7, "1"}, {13, "11112222"}}, dated(25))), false,
         {"81", "31", "11112222", "2008", "0315", "0742", "", 37}},
        {"type 10, 6 digits", 6, 10, false,
         rec(45, with({{1, "32"}, {3, "D"}, {4, "0"}, {5, "00"}, {7, "0"}, {13, "333444"}}, dated(25))), false,
         {"00", "32", "333444", "2008", "0315", "0742", "", 37}},
        // ---- unknown card length --------------------------------------------
        {"5 digits (no family)", 5, 5, false, rec(45, with({{1, "41"}, {3, "D"}, {13, "12345"}}, dated(25))), false,
         none},
    };
}

} // namespace

TEST(SwipeDecode, EveryLayoutFamilyAndTheRecordsPassedOver) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const SwipeFields f = DecodeSwipe(c.record, c.n, c.type, c.online, kNow);
        EXPECT_EQ(f.skipped, c.skipped);
        if (c.skipped) continue;
        EXPECT_EQ(f.status, c.e.status);
        EXPECT_EQ(f.address, c.e.address);
        EXPECT_EQ(f.card, c.e.card);
        EXPECT_EQ(f.year, c.e.year);
        EXPECT_EQ(f.monthDay, c.e.monthDay);
        EXPECT_EQ(f.hourMinute, c.e.hourMinute);
        EXPECT_EQ(f.inOutDigit, c.e.inOut);
        EXPECT_EQ(f.countStart, c.e.countStart);
        EXPECT_EQ(f.statusIsLetter, c.e.statusIsLetter);
        EXPECT_EQ(f.alarmRecord, c.alarm);
        EXPECT_EQ(f.kind, c.record.mid(2, 1));
        EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join("; ").toStdString();
        const bool dated = !c.e.year.isEmpty();
        EXPECT_EQ(gm::ParseSwipeDate(f.dateText(), nullptr), dated) << f.dateText().toStdString();
    }
}

// A one-digit year is read in the decade that puts the record nearest the
// clock, ahead of it by a day at most: at a decade's turn either way, and a
// leap day read years later in the one decade where it exists.
TEST(SwipeDecode, AOneDigitYearTakesTheDecadeNearestTheClock) {
    const struct {
        QDateTime now;
        const char* digit;
        const char* monthDay;
        const char* hourMinute;
        const char* year;
    } cases[] = {
        {{QDate(2029, 12, 31), QTime(23, 59)}, "0", "0101", "0000", "2030"},  // the controller a minute ahead
        {{QDate(2029, 12, 31), QTime(23, 59)}, "0", "0101", "2359", "2030"},  // a day ahead, still tolerated
        {{QDate(2029, 12, 31), QTime(23, 59)}, "0", "0103", "0000", "2020"},  // past the tolerance
        {{QDate(2030, 1, 1), QTime(0, 5)}, "9", "1231", "2359", "2029"},      // just read over the turn
        {{QDate(2030, 1, 1), QTime(0, 5)}, "0", "0101", "0001", "2030"},
        {{QDate(2031, 3, 1), QTime(9, 0)}, "8", "0229", "1200", "2028"},       // 2038 and 2018 have no 29 Feb
        {{QDate(2035, 6, 1), QTime(9, 0)}, "8", "0229", "1200", "2028"},
        {{QDate(2027, 6, 1), QTime(9, 0)}, "8", "0229", "1200", "2028"},       // it exists only ahead
        {{QDate(2026, 6, 1), QTime(9, 0)}, "2", "0229", "1200", "2012"},       // 2012 and 2032 have it: not ahead
        {{QDate(2009, 6, 1), QTime(10, 0)}, "9", "0601", "1000", "2009"},
        {{QDate(2009, 6, 1), QTime(10, 0)}, "9", "0603", "1000", "1999"},
        {{QDate(2009, 6, 1), QTime(10, 0)}, "7", "0231", "1000", "2007"},      // no year has it: refused as it stands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + " " + c.digit + " " + c.monthDay);
        const SwipeFields f = DecodeSwipe(
            rec(27, {{1, "03"}, {3, "D"}, {4, "111111"}, {11, c.digit}, {12, c.monthDay}, {16, c.hourMinute}, {22, "*"}}),
            6, 3, false, c.now);
        EXPECT_EQ(f.year.toStdString(), c.year);
        EXPECT_EQ(f.monthDay.toStdString(), c.monthDay);
    }
}

// A record read again is read by the clock of that moment: the decade of a
// one-digit year turns with the minute that brings the record within a day
// of the clock, and back, and a clock-dated record takes each minute's
// time; within one minute the seconds change nothing.
TEST(SwipeDecode, ARecordReadAgainReadsByTheClockOfItsMoment) {
    const QString record =
        rec(27, {{1, "03"}, {3, "D"}, {4, "111111"}, {11, "0"}, {12, "0103"}, {16, "0000"}, {22, "*"}});
    const QDate eve(2030, 1, 1), day(2030, 1, 2);
    const struct {
        QDateTime now;
        const char* year;       // reader type 3: the decade nearest the clock
        const char* clockTime;  // reader type 11: the clock's hour and minute
    } reads[] = {
        {{eve, QTime(23, 59, 0)}, "2020", "2359"},   // a day and a minute ahead: the decade before
        {{eve, QTime(23, 59, 59)}, "2020", "2359"},
        {{day, QTime(0, 0, 1)}, "2030", "0000"},     // a day ahead: its own decade
        {{eve, QTime(23, 59, 30)}, "2020", "2359"},  // the minute before, again
        {{day, QTime(0, 0, 59)}, "2030", "0000"},
        {{day, QTime(0, 1, 0)}, "2030", "0001"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DecodeSwipe(record, 6, 3, false, r.now).year.toStdString(), r.year);
        EXPECT_EQ(DecodeSwipe(record, 6, 11, false, r.now).hourMinute.toStdString(), r.clockTime);
    }
}

TEST(SwipeDecode, MultiReaderFieldsAndAMarkerTooNearTheStart) {
    const SwipeFields m = DecodeSwipe(rec(45, {{1, "31"}, {3, "D"}, {4, "3"}, {5, "81"}, {7, "0"}}), 8, 10, false, kNow);
    EXPECT_TRUE(m.multiReader);
    EXPECT_EQ(m.readerNo, "3");
    EXPECT_EQ(m.inOutFlag, "0");

    // "*G" at 20 puts the status and the card before the record's start:
    // those statements fail and leave their fields empty, the rest is read.
    const SwipeFields e = DecodeSwipe(rec(30, {{1, "24"}, {3, "E"}, {20, "*G"}}), 10, 9, false, kNow);
    EXPECT_EQ(e.status, "");
    EXPECT_EQ(e.card, "");
    EXPECT_EQ(e.year, "2024");
    EXPECT_EQ(e.countStart, 13);
    EXPECT_EQ(e.errors.size(), 2);

    // A layout that sets nothing leaves the separators alone.
    EXPECT_EQ(DecodeSwipe(rec(40, {{3, "D"}}), 5, 1, false, kNow).dateText(), "// :");
}

TEST(SwipeDecode, DateTextsAndCards) {
    QDateTime t;
    EXPECT_TRUE(gm::ParseSwipeDate("2008/03/15 07:42", &t));
    EXPECT_EQ(t, kva::wallTime(QDate(2008, 3, 15), QTime(7, 42)));
    EXPECT_TRUE(gm::ParseSwipeDate("2008/3/5 7:4", &t));
    EXPECT_EQ(t, kva::wallTime(QDate(2008, 3, 5), QTime(7, 4)));
    for (const char* bad : {"2008/02/30 07:42", "20--/03/15 07:42", "2008/03/15 24:00", "// :", "2008/03/15",
                            "2008/03/15 07:42 ", " 2008/03/15 07:42", "2008/003/15 07:42", "20080/03/15 07:42",
                            "2008/03/15 07:420", "2008/03/15  7:42", "2008-03-15 07:42", "2008/03/15 07:"})
        EXPECT_FALSE(gm::ParseSwipeDate(bad, nullptr)) << bad;
    EXPECT_TRUE(gm::IsCardNumber("00012345"));
    for (const char* bad : {"", "J123456789", "12 45", "-123"}) EXPECT_FALSE(gm::IsCardNumber(bad)) << bad;
}

TEST(SwipeDecode, StatusLetterAndHexPair) {
    const QString r27 = rec(27, {{10, "A"}, {11, "B"}});
    const QString r28 = rec(28, {{10, "A"}, {11, "B"}});
    EXPECT_EQ(gm::Module1::GetStatusLetter(r27), "B");
    EXPECT_EQ(gm::Module1::GetStatusLetter(r28), "A");
    EXPECT_EQ(gm::Module1::GetStatusLetter("123"), "");

    const std::vector<std::pair<QString, QString>> hex = {
        {"4:", "74"}, {":4", "4"}, {"1:", "26"}, {"0?", "15"}, {"A", "10"}, {"ff", "255"}, {"4A", "74"}, {"zz", "0"}, {"", "0"}};
    for (const auto& [in, out] : hex) EXPECT_EQ(gm::Module1::HexPairToDec(in), out) << in.toStdString();
}

// Whether a record's fields stand where its layout reads them: the record a
// firmware writes 43 characters and "G" long (no "*G": read as if it stood
// at 44) reads, with the card and time its fields give; one that lost or
// gained a byte where the layout reads, or is cut short of its fields, does
// not; nor does one in a kind no layout names or with a control byte in it.
// A kind the layout of its card length reads nothing of tells nothing.
TEST(SwipeDecode, ARecordReadsByItsLayoutWhateverItsLength) {
    const QString issue = "01D9010000001895925500002304020707560001149G";
    const SwipeFields f = DecodeSwipe(issue, 8, 2, false, kNow);
    EXPECT_EQ(f.card, "18959255");
    EXPECT_EQ(f.dateText(), "2023/04/02 07:56");
    EXPECT_EQ(f.status, "9");
    EXPECT_EQ(f.countStart, 37);
    const QString sixK = rec(40, {{1, "02"}, {3, "k"}, {4, "123456"}, {10, "00"}, {12, "08"}, {14, "0315"}, {20, "0742"},
                                  {35, "*"}, {37, "0003"}});
    const struct {
        const char* what;
        QString record;
        int n, type;
        bool reads;
    } cases[] = {
        {"the 43-character firmware", issue, 8, 2, true},
        {"a character more past its fields", QString(issue).insert(40, '0'), 8, 2, true},
        {"two fewer past its fields", QString(issue).remove(39, 2), 8, 2, true},
        {"a byte lost in its card", QString(issue).remove(14, 1), 8, 2, false},
        {"a byte gained in its year", QString(issue).insert(25, '5'), 8, 2, false},
        {"cut short in its time", issue.left(34), 8, 2, false},
        {"a control byte in it", QString(issue).replace(40, 1, QChar(0x06)), 8, 2, false},
        {"no kind a layout names", QString(issue).replace(2, 1, "G"), 8, 2, false},
        {"an 8-digit alarm: no layout reads it", QString(issue).replace(2, 1, "M"), 8, 2, true},
        {"6 digits, its count two characters on", QString(sixK).insert(30, "--"), 6, 1, true},
        {"6 digits, shorter than its family's least", sixK.left(28), 6, 1, false},
        {"6 digits, a byte lost in its card", QString(sixK).remove(5, 1), 6, 1, false},
        {"8-digit records at a 6-digit door", issue, 6, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gm::ReadsByLayout(c.record, c.n, c.type, kNow), c.reads) << c.what;
}
