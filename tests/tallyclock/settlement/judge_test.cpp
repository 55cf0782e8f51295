// The pure judging: the midnight segment, late and early minutes of
// day-crossing and same-day shifts, the overtime of a day-crossing shift,
// the reading of a stored shift, the leave of a day without swipes and the
// day evaluation's edge rows.
#include "tallyclock/settlement/judge.h"
#include "tallyclock/shell/words.h"
#include "tests/tallyclock/tcfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tc::settle;

// Turns a four-digit time of day into the minutes since midnight that the judging functions take,
// so "2330" becomes 23 * 60 + 30 = 1410. The date is not part of the number, so a time after
// midnight is smaller than one before it.
int t(const char* hhmm) { return mark(QString::fromLatin1(hhmm)); }

// Builds a Shift through readShift, so the tables judge what a stored shift becomes after reading.
// The defaults mean no C, nine hours, a same-day shift and no allowances. They are positional: a
// shift without C that crosses midnight still has to pass "", "" and its hours before the flag.
Shift shiftOf(const char* ts, const char* te, const char* as, const char* ae, const char* bs, const char* be,
              const char* cs = "", const char* ce = "", const char* wh = "9", bool crosses = false, int lm = 0,
              int em = 0) {
    // StoredShift keeps the hours, the two allowances and the crossing flag between the window and
    // the periods, unlike the parameters above. The fields written here are all text, so two
    // swapped ones would still compile and only show up as wrong minutes.
    StoredShift st{"X", ts, te, wh, QString::number(lm), QString::number(em), crosses ? "1" : "0", as, ae, bs, be, cs,
                   ce};
    Shift s;
    QString err;
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. After
    // a failed read the test goes on with whatever s holds, so this failure is the one to look at
    // first.
    EXPECT_TRUE(readShift(st, {QString::fromUtf8("休假")}, &s, &err)) << err.toStdString();
    return s;
}

// The segment tells where the marks first drop from one to the next: 1 inside A, 2 between A and
// B, 3 inside B, 4 between B and C, 5 inside C, 0 nowhere. The first drop wins: 2200-0200 gives 1
// although 0600 also sorts after the empty C.
TEST(Judge, MidnightSegment) {
    const struct {
        const char *as, *ae, *bs, *be, *cs, *ce;
        int segment;
    } cases[] = {
        {"0900", "1200", "1300", "1800", "1830", "2000", 0},
        {"0900", "1200", "1300", "1800", "", "", 4},  // Be sorts after an absent C
        {"0900", "1200", "", "", "", "", 2},          // As sorts after an absent B
        {"2200", "0200", "0300", "0600", "", "", 1},
        {"1400", "1800", "2200", "0300", "", "", 3},
        {"0900", "1200", "1300", "1800", "0100", "0300", 4},
        {"1400", "1800", "1900", "2200", "2300", "0200", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(midnightSegment(c.as, c.ae, c.bs, c.be, c.cs, c.ce), c.segment)
            << c.as << c.ae << c.bs << c.be << c.cs << c.ce;
}

// Day-crossing shifts: the rows of the segment tables, bounds included.
TEST(Judge, SegmentLateAndEarly) {
    // Inside the shift only period minutes count, not the break. The night has 240 minutes in A
    // (22:00-02:00) and 180 in B (03:00-06:00). A first swipe at 04:00 is late 240 + 60 = 300; a
    // last swipe at 23:00 is early 180 + 180 = 360.
    const struct {
        const char* what;
        // Written by hand instead of taken from midnightSegment, since the rows have no C: segment
        // 5 could not be derived from their columns. A new row must name the segment that fits its
        // periods.
        int segment;
        const char *ts, *te, *as, *ae, *bs, *be;
        const char* swipe;
        // The same swipe means different things by this flag: false judges it as the arrival and
        // counts the minutes before it, true judges it as the departure and counts the minutes
        // after it.
        bool early;
        int minutes;
    } cases[] = {
        {"night, late in A", 1, "2000", "0800", "2200", "0200", "0300", "0600", "2330", false, 90},
        {"night, late after midnight", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0030", false, 150},
        {"night, late in B", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0400", false, 300},
        {"night, late at Ae", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0200", false, 0},
        {"night, early in B", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0500", true, 60},
        {"night, early in the break", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0230", true, 180},
        {"night, early in A", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0100", true, 240},
        {"night, early before midnight", 1, "2000", "0800", "2200", "0200", "0300", "0600", "2300", true, 360},
        {"night, early at Bs", 1, "2000", "0800", "2200", "0200", "0300", "0600", "0300", true, 0},
        {"B over midnight, early in A", 3, "1300", "0400", "1400", "1800", "2200", "0300", "1500", true, 480},
        {"B over midnight, late at Ae", 3, "1300", "0400", "1400", "1800", "2200", "0300", "1800", false, 240},
        {"B over midnight, late after midnight", 3, "1300", "0400", "1400", "1800", "2200", "0300", "0100", false,
         420},
        {"gap over midnight, late past Be", 4, "0800", "0400", "0900", "1200", "1300", "1800", "0200", false, 480},
        {"gap over midnight, early before As", 4, "0800", "0400", "0900", "1200", "1300", "1800", "0830", true, 480},
        {"C over midnight, early in the break", 5, "1300", "0400", "1400", "1800", "1900", "2200", "1900", true, 180},
        {"no segment", 0, "0100", "2359", "0900", "1200", "1300", "1800", "1000", false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(segmentLateEarly(c.segment, t(c.ts), t(c.te), t(c.as), t(c.ae), t(c.bs), t(c.be), t(c.swipe),
                                   c.early),
                  c.minutes)
            << c.what;
}

TEST(Judge, SegmentOverTime) {
    // B ends at 18:00 and C starts at 01:00, so the midnight lies between them and the segment is
    // 4. Overtime runs from the start of C and stops at its end: 02:10 gives 70, and 03:30 gives
    // 120 rather than 150.
    const Shift gap = shiftOf("0800", "0400", "0900", "1200", "1300", "1800", "0100", "0300", "9", true);
    // C itself spans midnight, segment 5. A swipe at 01:00 has 60 minutes before midnight and 60
    // after it, 120 in all; 03:00 is capped at the 180 of C. 05:00 lies past the window's end at
    // 04:00 and counts nothing.
    const Shift c = shiftOf("1300", "0400", "1400", "1800", "1900", "2200", "2300", "0200", "9", true);
    const Shift sameDay = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "1830", "2000");
    const struct {
        const char* what;
        // A reference, so the shifts have to be named locals declared before the table and alive
        // for as long as it is used.
        const Shift& shift;
        const char* swipe;
        int minutes;
    } cases[] = {
        {"C after midnight, inside C", gap, "0210", 70},  {"C after midnight, past C", gap, "0330", 120},
        {"C after midnight, before C", gap, "0040", 0},   {"C over midnight, after midnight", c, "0100", 120},
        {"C over midnight, past C", c, "0300", 180},      {"C over midnight, past the window", c, "0500", 0},
        {"C over midnight, in the window before midnight", c, "2330", 0}, {"same-day shift", sameDay, "2100", 0},
    };
    for (const auto& x : cases) {
        // Here the segment comes from the shift's own periods, so the rows check midnightSegment
        // and segmentOverTime together. The same-day shift gets 0 and with it no overtime.
        const int seg = midnightSegment(x.shift.as, x.shift.ae, x.shift.bs, x.shift.be, x.shift.cs, x.shift.ce);
        EXPECT_EQ(segmentOverTime(seg, x.shift, t(x.swipe)), x.minutes) << x.what;
    }
}

// The same-day rule on the seeded shift and with one period absent, and the
// allowances.
TEST(Judge, SameDayLateAndEarly) {
    // Inside the periods the break is left out: 14:00 is late 180 + 60 = 240. After B the result
    // is the plain distance from the start, 18:30 - 09:00 = 570, break included. The day
    // evaluation counts differently: its row with a first swipe at 19:00 expects 480.
    const Shift seeded = shiftOf("0100", "2359", "0900", "1200", "1300", "1800");
    const Shift noB = shiftOf("0100", "2359", "0900", "1200", "", "");
    const Shift noA = shiftOf("0100", "2359", "", "", "1300", "1800");
    // A start in A and an end in B with nothing between them make one stretch from 09:00 to 18:00,
    // so 10:00 is 60 minutes late.
    const Shift noBreak = shiftOf("0100", "2359", "0900", "", "", "1800");
    // An allowance forgives the whole lateness or none of it. With ten minutes, 09:10 counts 0,
    // but 09:11 counts all 11 and not the one minute beyond.
    const Shift allow10 = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "", "", "9", false, 10, 10);
    const Shift allow5 = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "", "", "9", false, 5, 0);
    // A negative allowance neither forgives nor adds: 09:03 stays 3 minutes late.
    const Shift allowNeg = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "", "", "9", false, -5, 0);
    const struct {
        const char* what;
        const Shift& shift;
        const char* swipe;
        bool early;
        int minutes;
    } cases[] = {
        {"late at the start", seeded, "0900", false, 0},   {"late in A", seeded, "0910", false, 10},
        {"late in the break", seeded, "1230", false, 180}, {"late in B", seeded, "1400", false, 240},
        {"late after B", seeded, "1830", false, 570},      {"late at Ae", seeded, "1200", false, 180},
        {"early in B", seeded, "1700", true, 60},          {"early in the break", seeded, "1230", true, 300},
        {"early in A", seeded, "1100", true, 360},         {"early at Ae", seeded, "1200", true, 360},
        {"early just after Ae", seeded, "1201", true, 300}, {"early before A", seeded, "0800", true, 600},
        {"early at the end", seeded, "1800", true, 0},     {"early after the end", seeded, "1900", true, 0},
        {"no B, early before A", noB, "0800", true, 0},    {"no B, early in A", noB, "1100", true, 60},
        {"no A, late before B", noA, "1200", false, 0},    {"no A, late in B", noA, "1400", false, 60},
        {"no A, late after B", noA, "1830", false, 330},   {"no break, late before the start", noBreak, "0800", false, 0},
        {"no break, late in the day", noBreak, "1000", false, 60},
        {"allowance 10, late 10", allow10, "0910", false, 0}, {"allowance 10, late 11", allow10, "0911", false, 11},
        {"allowance 10, early 5", allow10, "1755", true, 0}, {"allowance 5, late 10", allow5, "0910", false, 10},
        {"negative allowance", allowNeg, "0903", false, 3},
    };
    // The second argument, not the shift's own crosses, selects the rule. The check after this
    // loop relies on that: it passes true with a shift read as same-day and expects 0, where the
    // same-day rule would find 10:00 an hour late.
    for (const auto& c : cases) EXPECT_EQ(processEarlyLate(t(c.swipe), false, c.shift, c.early), c.minutes) << c.what;

    // A shift with no midnight segment judged as day-crossing counts nothing.
    EXPECT_EQ(processEarlyLate(t("1000"), true, shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "1830", "2000"),
                               false),
              0);
}

TEST(Judge, ReadingAStoredShift) {
    // The second word ends in a blank while the row below stores "Leave" without one, and its
    // period must still read as absent. The match therefore may not depend on surrounding blanks.
    const QStringList absent{QString::fromUtf8("休假"), "Leave "};
    auto read = [&](StoredShift st, Shift* s, QString* err) { return readShift(st, absent, s, err); };
    // One Shift serves all the reads, so readShift has to reset what a row does not fill. The
    // third read expects classWE 0 after the second left 12:00 there.
    Shift s;
    QString err;
    // Absent periods in any language, the midnight rule and the working window.
    ASSERT_TRUE(read({"N", "1500", "0300", "8", "0", "0", "1", "1600", "2000", "2100", "0000", "0000", "0200"}, &s,
                     &err));
    EXPECT_EQ(s.ts, "15:00");
    // An end stored as 0000 is read as the last minute of the day, which keeps it after its start
    // of 21:00 in text and in minutes.
    EXPECT_EQ(s.be, "2359");
    EXPECT_EQ(s.classWS, t("1600"));
    // The working window closes with B. C runs on until 02:00 but is overtime and does not extend
    // it.
    EXPECT_EQ(s.classWE, t("2359"));
    EXPECT_TRUE(s.crosses);
    EXPECT_EQ(s.fullDay, 480);
    ASSERT_TRUE(read({"M", "0000", "2359", "8.5", "", "", "0", "0000", "1200", "Leave", QString::fromUtf8("休假"), "",
                      ""},
                     &s, &err));
    // A start stored as 0000 moves the other way from an end, to the first minute after midnight.
    EXPECT_EQ(s.as, "0001");
    EXPECT_TRUE(s.bs.isEmpty() && s.be.isEmpty());
    EXPECT_EQ(s.classWE, t("1200"));
    // 8.5 hours * 60 = 510. The same row leaves both allowances empty, which the read accepts.
    EXPECT_EQ(s.fullDay, 510);
    EXPECT_FALSE(s.crosses);
    // Start of A without its end: no working window.
    ASSERT_TRUE(read({"P", "0100", "2359", "8", "0", "0", "0", "0900", "", "", "", "", ""}, &s, &err));
    EXPECT_EQ(s.classWS, 0);
    EXPECT_EQ(s.classWE, 0);

    const struct {
        const char* what;
        StoredShift st;
        // The column the error text has to name. Each row spoils the one field that this column
        // holds, and the check uses contains, so the rest of the wording is free to change.
        const char* column;
    } bad[] = {
        {"a word left in a period", {"B", "0100", "2359", "9", "0", "0", "0", "Rest", "1200", "", "", "", ""}, "CsAs"},
        {"a mark of three digits", {"B", "0100", "2359", "9", "0", "0", "0", "0900", "1200", "130", "1800", "", ""},
         "CsBs"},
        {"an hour past 23", {"B", "0100", "2460", "9", "0", "0", "0", "0900", "1200", "", "", "", ""}, "CsTe"},
        {"work hours not a number", {"B", "0100", "2359", "nine", "0", "0", "0", "0900", "1200", "", "", "", ""},
         "CsWh"},
        {"an allowance not whole", {"B", "0100", "2359", "9", "1.5", "0", "0", "0900", "1200", "", "", "", ""}, "CsLm"},
    };
    for (const auto& b : bad) {
        // Cleared so that the text checked below can only come from this row's read.
        err.clear();
        EXPECT_FALSE(read(b.st, &s, &err)) << b.what;
        EXPECT_TRUE(err.contains(b.column)) << b.what << ": " << err.toStdString();
    }
}

TEST(Judge, NumbersAndTheClock) {
    // Halves go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4.
    EXPECT_EQ(roundEven(2.5), 2);
    EXPECT_EQ(roundEven(3.5), 4);
    EXPECT_EQ(roundEven(-0.5), 0);
    EXPECT_EQ(minutesText(540), "540");
    EXPECT_EQ(minutesText(510.5), "510.5");
    EXPECT_EQ(minutesText(-60), "-60");
    // 487.5 is 8.125 hours in minutes. The text keeps the fraction, while a whole-minute field
    // such as totEmptyTime holds 488, as the flexible day's test expects.
    EXPECT_EQ(minutesText(487.5), "487.5");

    // The plain distance between two times of day, with no wrap at midnight.
    const struct {
        const char *from, *to;
        int minutes;
    } spans[] = {{"0830", "1715", 525}, {"1715", "0830", -525}, {"2200", "0600", -960}, {"0800", "0900", 60}};
    // 22:00 is minute 1320 and 06:00 minute 360, so the result is -960 and not the 480 minutes of
    // a night. A caller that measures across midnight has to add the day itself.
    for (const auto& c : spans) EXPECT_EQ(processTime(t(c.from), t(c.to)), c.minutes) << c.from << " " << c.to;
}

} // namespace

namespace {

// The leave cases the run's day table does not reach, on a day without
// swipes: an entry of a kind Akind does not know, one that ends before it
// starts (logged), one that runs past the periods of fractional hours, and
// entries over a night's periods on their own dates.
TEST(Judge, LeaveOfADayWithoutSwipes) {
    // Prints each word as its number, which keeps the expected texts independent of the language.
    // In these rows 217 follows a count of minutes and 220 stands before an absence.
    const Words words([](int n) { return QString("<%1>").arg(n); });
    LeaveKinds kinds;
    kinds.add(QString::fromUtf8("病假"), "1");
    // The periods hold 240 + 180 = 420 minutes but the shift owes 480. With no leave taken the
    // absence is the 480 owed; beside 180 minutes of leave it is what remains of the periods, 420
    // - 180 = 240.
    const Shift night = shiftOf("2000", "0800", "2200", "0200", "0300", "0600", "", "", "8", true);
    // 8.125 hours are 487.5 minutes over 480 of periods. Leave from 17:30 takes 30 up to the end
    // at 18:00, and the absence is 480 - 30 = 450, without a fraction.
    const Shift eighth = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "", "", "8.125", false);
    const QDate d(2025, 3, 4);
    const QString sick = QString::fromUtf8("病假");
    const struct {
        const char* what;
        const Shift& shift;
        // The order is number, kind, first date, last date, start time, end time: both dates come
        // before both times.
        LeaveEntry entry;
        const char* status;
        int absence;
        double sick, other;
        const char* logged;  // "" when nothing
    } cases[] = {
        {"a whole night of a kind nobody defined", night, {8, "Picnic", d, d.addDays(1), "2100", "0700"},
         "Picnic420<217>", 0, 0, 420, ""},
        {"ends before it starts", night, {9, sick, d, d, "2300", "2200"}, "<220>480<217>", 480, 0, 0,
         "ends before it starts"},
        // 240 + 180 owed by the periods; the entry covers 03:00-06:00 of the next date.
        {"the night's second period, keyed on its own date", night,
         {7, sick, d.addDays(1), d.addDays(2), "0300", "0100"},
         "病假180<217><220>240<217>", 240, 180, 0, ""},
        {"fractional hours, leave past the end", eighth, {10, sick, d, d.addDays(1), "1730", "1800"},
         "病假30<217><220>450<217>", 450, 30, 0, ""},
    };
    for (const auto& c : cases) {
        const DayResult r = evaluateDay(d, c.shift, {}, {c.entry}, kinds, words);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.totEmptyTime, c.absence) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
        EXPECT_EQ(r.other, c.other) << c.what;
        if (*c.logged) {
            // ASSERT, because the next line reads log[0] and would run past an empty list.
            ASSERT_EQ(r.log.size(), 1) << c.what;
            EXPECT_TRUE(r.log[0].contains(c.logged)) << c.what;
        } else {
            EXPECT_TRUE(r.log.isEmpty()) << c.what;
        }
    }
}

} // namespace

namespace {

// The day evaluation's edge rows, judged without a site: the swipes' times
// (and, for a night, their days) against the shift, in Traditional Chinese.
TEST(Judge, DayEvaluation) {
    // The statuses below are real texts from tc::GetWord, so they match only with this language in
    // force.
    tc::test::ForcedLanguage zht("zht");
    const Words words(tc::GetWord);
    const QDate d(2025, 3, 4), n = d.addDays(1);
    const Shift seeded = shiftOf("0100", "2359", "0900", "1200", "1300", "1800");
    const Shift allow = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "", "", "9", false, 10, 10);
    // 23:50 is minute 1430, and twenty minutes' allowance puts the late limit at 1450, past the
    // day's last minute 1439. A limit wrapped round to 00:10 would make the swipe at 23:59 late.
    const Shift lateNight = shiftOf("0100", "2359", "2350", "2359", "", "", "", "", "9", false, 20, 0);
    const Shift onlyC = shiftOf("0100", "2359", "", "", "", "", "1800", "2000");
    // With swipes at 19:00 and 21:00 overtime runs from the first swipe to the end of C at 20:30,
    // 90 minutes. Late is the 180 + 300 of the two periods.
    const Shift withC = shiftOf("0100", "2359", "0900", "1200", "1300", "1800", "1830", "2030");
    const Shift startOnly = shiftOf("0100", "2359", "0900", "", "", "");
    const Shift night = shiftOf("2000", "0800", "2200", "0200", "0300", "0600", "", "", "8", true);
    const Shift evening = shiftOf("1500", "0300", "1600", "2000", "2100", "0000", "0000", "0200", "9", true);
    const struct {
        const char* what;
        const Shift& shift;
        // A lone swipe is written in both fields. At 16:00 it is taken as the clock-out: 120
        // minutes early, with the 180 + 180 period minutes before it counted as late and none as
        // worked.
        const char *first, *last;  // "" for no swipe
        QDate firstDay, lastDay;
        const char* status;
        int late, early, overTime;
        // Work is measured from the hours owed, not from the sum of the periods. The seeded shift
        // owes 540 over 480 minutes of periods, so a full day gives 540 and eleven late minutes
        // leave 529.
        double wHour;
    } cases[] = {
        {"both on the bounds", seeded, "0900", "1800", d, d, "正常上下班", 0, 0, 0, 540},
        {"one swipe early in the day", seeded, "0858", "0858", d, d, "上班正常 下班未刷卡", 0, 0, 0, 0},
        {"one swipe after the end", seeded, "1805", "1805", d, d, "上班未刷卡 下班正常", 0, 0, 0, 0},
        {"one swipe nearer the end", seeded, "1600", "1600", d, d, "上班未刷卡 下班早退120分鐘", 360, 120, 0, 0},
        {"within the late allowance", allow, "0910", "1810", d, d, "正常上下班", 0, 0, 0, 540},
        {"beyond the late allowance", allow, "0911", "1810", d, d, "上班遲到11分鐘 下班正常", 11, 0, 0, 529},
        {"early limit widened", allow, "0850", "1805", d, d, "正常上下班", 0, 0, 0, 540},
        {"a late limit past midnight", lateNight, "2359", "2359", d, d, "上班正常 下班未刷卡", 0, 0, 0, 0},
        {"overtime on a day without periods", onlyC, "1750", "2010", d, d, "假日加班120分鐘", 0, 0, 120, 0},
        // Late counts the regular minutes before the first swipe, never the
        // break; nothing of them is worked, and overtime runs from the swipe.
        {"overtime from a late first swipe", withC, "1900", "2100", d, d, "上班遲到480分鐘加班90分鐘", 480, 0, 90, 0},
        {"no swipe, no periods", onlyC, "", "", {}, {}, "休假", 0, 0, 0, 0},
        {"no swipe, no working window", startOnly, "", "", {}, {}, "休假", 0, 0, 0, 0},
        {"night, one swipe on the day", night, "2150", "2150", d, d, "上班正常 下班未刷卡", 0, 0, 0, 0},
        // One swipe works no minute: the missed swipe keeps its word.
        {"evening, one swipe before the start", evening, "1555", "1555", d, d, "上班正常 下班未刷卡", 0, 0, 0, 0},
        {"evening, one swipe at the end (00:00, read 00:01)", evening, "0001", "0001", n, n, "上班未刷卡 下班正常", 0, 0,
         0, 0},
        {"evening, overtime after midnight", evening, "1555", "0130", d, n, "正常上下班 加班90分鐘", 0, 0, 90, 540},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a row without swipes is judged on the default Swipes and not
        // on the times of the row before.
        Swipes sw;
        if (*c.first) sw = {t(c.first), t(c.last), c.firstDay, c.lastDay};
        const DayResult r = evaluateDay(d, c.shift, sw, {}, {}, words);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(r.lateMinute, c.late) << c.what;
        EXPECT_EQ(r.earlyMinute, c.early) << c.what;
        EXPECT_EQ(r.overTime, c.overTime) << c.what;
        EXPECT_EQ(r.wHour, c.wHour) << c.what;
    }
}

} // namespace
