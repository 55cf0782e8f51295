// The leave of days with swipes, judged without a site: the totals by kind
// code, the days of same-day and crossing shifts with their leave, and the
// flexible day.
#include "tallyclock/settlement/judge.h"
#include "tallyclock/settlement/keyin.h"
#include "tests/tallyclock/tcfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tc::settle;

const QDate kMon(2025, 3, 3), kTue(2025, 3, 4), kWed(2025, 3, 5);
const QString kPersonal = QString::fromUtf8("事假");
const QString kSick = QString::fromUtf8("病假");

int t(const char* hhmm) { return mark(QString::fromLatin1(hhmm)); }

Shift shiftOf(const char* as, const char* ae, const char* bs, const char* be, const char* wh, bool crosses,
              const char* ts = "0100", const char* te = "2359") {
    StoredShift st{"X", ts, te, wh, "0", "0", crosses ? "1" : "0", as, ae, bs, be, "", ""};
    Shift s;
    QString err;
    EXPECT_TRUE(readShift(st, {}, &s, &err)) << err.toStdString();
    return s;
}

// "<214>" stands for word 214.
const Words kWords([](int n) { return QString("<%1>").arg(n); });

LeaveKinds kinds() {
    LeaveKinds k;
    k.add(kSick, "1");
    k.add(kPersonal, "2");
    return k;
}

LeaveEntry entry(const QString& name, const QDate& from, const char* s, const QDate& to, const char* e,
                 qint64 number = 1) {
    return {number, name, from, to, QString::fromLatin1(s), QString::fromLatin1(e)};
}

TEST(Keyin, LeaveTotalsByKindCode) {
    DayResult r;
    leaveType("C", 240, &r);
    leaveType("9", 30, &r);
    leaveType("2", 240, &r);
    leaveType("2", 120, &r);
    leaveType("1", 0, &r);
    leaveType("F", 30, &r);
    leaveType("", 30, &r);
    leaveType("a", 5, &r);
    leaveType(" 1", 5, &r);
    const QStringList& columns = leaveColumns();
    EXPECT_EQ(r.leave[size_t(columns.indexOf("Deferred1"))], 240);
    EXPECT_EQ(r.leave[size_t(columns.indexOf("Firm2"))], 30);
    EXPECT_EQ(r.leave[size_t(columns.indexOf("Personal"))], 360);
    EXPECT_EQ(r.leave[size_t(columns.indexOf("Sick"))], 0);
    EXPECT_EQ(r.other, 70);
    // Other keeps its range: an addition past it is logged and not made.
    leaveType("X", 32700, &r);
    EXPECT_EQ(r.other, 70);
    ASSERT_EQ(r.log.size(), 1);
}

// The day's start as "yyyy-MM-dd HH:mm" (on `day` where the row names no
// date of its own), "" when the first swipe stays.
QString startText(const DayResult& r, const QDate& day) {
    if (r.startTime < 0) return QString();
    return QDateTime(r.startDate.isValid() ? r.startDate : day, QTime(r.startTime / 60, r.startTime % 60))
        .toString("yyyy-MM-dd HH:mm");
}

struct DayLeave {
    const char* what;
    QList<LeaveEntry> entries;
    const char *first, *last;
    const char* status;
    double wHour;
    int late, early, absence;
    double personal, sick;
    const char* name;
    const char* startTime;  // "" when the first swipe stays
};

// The day's judging of same-day shifts with leave: a shift 09:00-12:00 and
// 13:00-18:00 of eight hours (and of nine), an evening 14:00-18:00 and
// 18:30-22:30, and shifts of one period or without a break. Every minute of
// two periods counts once: the leave the minutes its entries take, late and
// early what they leave before the first and after the last swipe.
TEST(Keyin, SameDayShift) {
    const Shift s = shiftOf("0900", "1200", "1300", "1800", "8", false);
    const Shift noBreak = shiftOf("0900", "", "", "1800", "9", false);
    const Shift evening = shiftOf("1400", "1800", "1830", "2230", "8", false);
    const Shift nine = shiftOf("0900", "1200", "1300", "1800", "9", false);
    const Shift shortB = shiftOf("0900", "1200", "1300", "1400", "8", false, "0000");
    // Bounds stored "0000": a start at 00:00, an end at the next date's 00:00.
    const Shift fromMidnight = shiftOf("0000", "0400", "0500", "0900", "8", false, "0000", "1000");
    const Shift toMidnight = shiftOf("1500", "1900", "2000", "0000", "8", false, "1400", "2359");
    const QDate kThu = kWed.addDays(1), kFri = kWed.addDays(2);
    const QString p = kPersonal;
    const std::vector<std::pair<const Shift*, DayLeave>> cases = {
        {&s, {"morning leave", {entry(p, kWed, "0900", kWed, "1200")}, "1255", "1805", "事假180<217>", 300, 0, 0, 0,
              180, 0, "事假", ""}},
        {&s, {"afternoon leave", {entry(p, kWed, "1400", kWed, "1800")}, "0858", "1400", "事假240<217>", 240, 0, 0, 0,
              240, 0, "事假", ""}},
        // One swipe: a leave over where the clock-out would be stands for it.
        {&s, {"a whole day's leave, one swipe", {entry(p, kWed, "0900", kWed, "1800")}, "0855", "0855",
              "事假480<217>", 0, 0, 0, 0, 480, 0, "事假", ""}},
        // Covering no minute of the periods, it leaves the row of the swipes.
        {&s, {"leave before the start changes nothing", {entry(p, kWed, "0800", kWed, "0900")}, "0855", "1800",
              "<214>", 480, 0, 0, 0, 0, 0, "", ""}},
        {&noBreak, {"no break", {entry(p, kWed, "1400", kWed, "1600")}, "0855", "1800", "事假120<217>", 420,
                    0, 0, 0, 120, 0, "事假", ""}},
        {&s, {"two entries", {entry(kSick, kWed, "1600", kWed, "1800", 2), entry(p, kWed, "0900", kWed, "1000", 3)},
              "1000", "1600", "事假60<217>病假120<217>", 300, 0, 0, 0, 60, 120, "", ""}},
        {&s, {"an entry keyed twice counts once",
              {entry(p, kWed, "0900", kWed, "1200", 4), entry(p, kWed, "0900", kWed, "1200", 5)}, "1255", "1805",
              "事假180<217>", 300, 0, 0, 0, 180, 0, "事假", ""}},
        {&s, {"late beyond the leave", {entry(p, kWed, "1400", kWed, "1800")}, "0930", "1400",
              "<239>30<217>事假240<217>", 210, 30, 0, 0, 240, 0, "事假", ""}},
        // A leave of days ending in the morning: the first swipe moves to its end.
        {&s, {"several days ending in the morning", {entry(p, kMon, "0900", kWed, "1000")}, "0940", "1800",
              "事假60<217>", 420, 0, 0, 0, 60, 0, "事假", "10:00"}},
        {&s, {"several days ending in the morning, leaving early", {entry(p, kMon, "0900", kWed, "1000")}, "0940",
              "1700", "<240>60<217>事假60<217>", 360, 0, 60, 0, 60, 0, "事假", "10:00"}},
        // An entry that continues it keeps the employee on leave: the start
        // moves to where the whole leave ends.
        {&s, {"several days ending in the morning, continued by an hour's leave",
              {entry(p, kMon, "0900", kWed, "1000"), entry(kSick, kWed, "1000", kWed, "1100")}, "0940", "1800",
              "事假60<217>病假60<217>", 360, 0, 0, 0, 60, 60, "", "11:00"}},
        {&s, {"several days ending in the morning, arriving late", {entry(p, kMon, "0900", kWed, "1000")}, "1400",
              "1800", "<239>180<217>事假60<217>", 240, 180, 0, 0, 60, 0, "事假", ""}},
        // Leave over the whole of both periods leaves no work, swiped or not.
        {&s, {"several days ending in the afternoon", {entry(p, kMon, "0900", kWed, "1800")}, "0850", "1810",
              "事假480<217>", 0, 0, 0, 0, 480, 0, "事假", ""}},
        {&s, {"ends before it starts: nothing", {entry(p, kWed, "1700", kWed, "1400")}, "0855", "1800", "<214>", 480,
              0, 0, 0, 0, 0, "", ""}},
        // An entry counts its minutes in the periods, on whichever dates.
        {&evening, {"a leave until midnight", {entry(p, kWed, "2100", kThu, "0000")}, "1407", "2052",
                    "<239>7<217><240>8<217>事假90<217>", 375, 7, 8, 0, 90, 0, "事假", ""}},
        {&nine, {"a second entry running into the next date",
                 {entry(kSick, kWed, "1130", kWed, "1430", 1), entry(kSick, kWed, "1700", kThu, "1300", 2)}, "0758",
                 "1921", "病假120<217>病假60<217>", 360, 0, 0, 0, 0, 180, "", ""}},
        {&nine, {"two entries, one over the break",
                 {entry(kSick, kWed, "1130", kWed, "1430", 1), entry(p, kWed, "1600", kWed, "1700", 2)}, "0758",
                 "1921", "病假120<217>事假60<217>", 360, 0, 0, 0, 60, 120, "", ""}},
        {&s, {"two entries, one from before the start",
              {entry(kSick, kWed, "0700", kWed, "1000", 1), entry(p, kWed, "1700", kWed, "1900", 2)}, "1000",
              "1700", "病假60<217>事假60<217>", 360, 0, 0, 0, 60, 60, "", ""}},
        {&s, {"an afternoon's leave into the next morning", {entry(p, kWed, "1300", kThu, "0800")}, "0855", "1300",
              "事假300<217>", 180, 0, 0, 0, 300, 0, "事假", ""}},
        {&s, {"a day inside a longer leave", {entry(p, kMon, "1300", kFri, "1000")}, "0855", "1300", "事假480<217>",
              0, 0, 0, 0, 480, 0, "事假", ""}},
        // Nine hours owed over eight of periods: the work is the hours less the leave.
        {&nine, {"several days ending in the morning, nine hours owed", {entry(p, kMon, "0900", kWed, "1000")},
                 "0940", "1800", "事假60<217>", 480, 0, 0, 0, 60, 0, "事假", "10:00"}},
        {&noBreak, {"no break, leave from before the start", {entry(p, kWed, "0700", kWed, "1000")}, "1000", "1800",
                    "事假60<217>", 480, 0, 0, 0, 60, 0, "事假", ""}},
        {&noBreak, {"no break, several days ending at the end", {entry(p, kMon, "0900", kWed, "1800")}, "0855",
                    "1800", "事假540<217>", 0, 0, 0, 0, 540, 0, "事假", ""}},
        {&shortB, {"a swipe at 00:00, the leave longer than the afternoon", {entry(p, kMon, "0900", kWed, "1200")},
                   "0000", "1800", "事假180<217>", 300, 0, 0, 0, 180, 0, "事假", "12:00"}},
        // Days of the day shift and the evening found wrong before, worked by hand.
        {&s, {"sick from the afternoon for days, came in the break", {entry(kSick, kWed, "1300", kFri, "1800")},
              "1244", "1841", "<239>180<217>病假300<217>", 0, 180, 0, 0, 0, 300, "病假", ""}},
        {&evening, {"both swipes before the shift", {}, "1236", "1244", "<212>480<217>", 0, 0, 480, 0, 0, 0, "", ""}},
        {&nine, {"sick into the afternoon, came in the break, left late",
                 {entry(kSick, kTue, "1300", kWed, "1500")}, "1200", "2247", "病假300<217>", 240, 0, 0, 0, 0, 300,
                 "病假", ""}},
        {&s, {"leave inside the afternoon, came late, left early", {entry(p, kWed, "1330", kWed, "1630")}, "1049",
              "1706", "<239>109<217><240>54<217>事假180<217>", 137, 109, 54, 0, 180, 0, "事假", ""}},
        {&s, {"leave until noon, left before the end", {entry(p, kTue, "0900", kWed, "1200")}, "1255", "1658",
              "<240>62<217>事假180<217>", 238, 0, 62, 0, 180, 0, "事假", ""}},
        // One swipe with leave: each period minute counts once, the first of
        // two entries over it taking it; the lone swipe is the clock-in (or
        // the clock-out) and the missing one keeps its word, unless a leave
        // covers where it would be and stands for it.
        {&s, {"one swipe after the break, sick and personal both over the morning",
              {entry(kSick, kWed, "0900", kWed, "1200", 1), entry(p, kWed, "0900", kWed, "1200", 2)}, "1255",
              "1255", "<211> <215>病假180<217>", 0, 0, 0, 0, 0, 180, "病假", ""}},
        {&s, {"one swipe at ten, sick before it and personal over the end",
              {entry(kSick, kWed, "0700", kWed, "1000", 1), entry(p, kWed, "1700", kWed, "1900", 2)}, "1000", "1000",
              "病假60<217>事假60<217>", 360, 0, 0, 0, 60, 60, "", ""}},
        {&s, {"one swipe inside a sick leave of days", {entry(kSick, kMon, "0900", kWed, "1100")}, "0933", "0933",
              "<211> <215>病假120<217>", 0, 0, 0, 0, 0, 120, "病假", ""}},
        {&s, {"one swipe at the end, the morning on leave", {entry(p, kWed, "0900", kWed, "1200")}, "1805", "1805",
              "事假180<217>", 300, 0, 0, 0, 180, 0, "事假", "12:00"}},
        {&s, {"one swipe, late, the clock-out missing, leave in the afternoon", {entry(p, kWed, "1500", kWed, "1600")},
              "1000", "1000", "<210>60<217> <215>事假60<217>", 0, 60, 360, 0, 60, 0, "事假", ""}},
        {&s, {"one swipe, early, the clock-in missing, leave in the morning", {entry(p, kWed, "1000", kWed, "1100")},
              "1700", "1700", "<216> <212>60<217>事假60<217>", 0, 360, 60, 0, 60, 0, "事假", ""}},
        {&fromMidnight, {"a whole day's sick leave from 00:00, no swipe", {entry(kSick, kWed, "0000", kWed, "0900")},
                         "0000", "0000", "病假480<217>", 0, 0, 0, 0, 0, 480, "病假", ""}},
        {&toMidnight, {"left at 23:00 a shift that ends at 00:00", {}, "1455", "2300", "<212>60<217>", 420, 0, 60, 0, 0,
                       0, "", ""}},
        // An entry that covers no minute of the periods leaves the day as it
        // is: absent the hours owed.
        {&nine, {"no swipe, an entry in the break", {entry(p, kWed, "1200", kWed, "1300")}, "0000", "0000",
                 "<220>540<217>", 0, 0, 0, 540, 0, 0, "", ""}},
        {&s, {"one swipe, the leave in the break", {entry(p, kWed, "1200", kWed, "1300")}, "0855", "0855",
              "<211> <215>", 0, 0, 0, 0, 0, 0, "", ""}},
    };
    for (const auto& [shift, c] : cases) {
        const DayResult r =
            evaluateDay(kWed, *shift, {t(c.first), t(c.last), kWed, kWed}, c.entries, kinds(), kWords);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(std::max(0.0, r.wHour), c.wHour) << c.what;
        EXPECT_EQ(r.lateMinute, c.late) << c.what;
        EXPECT_EQ(r.earlyMinute, c.early) << c.what;
        EXPECT_EQ(r.totEmptyTime, c.absence) << c.what;
        EXPECT_EQ(r.leave[1], c.personal) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
        EXPECT_EQ(r.keyinName, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(r.startTime, *c.startTime ? t(c.startTime) : -1) << c.what;
    }
}

TEST(Keyin, UnknownKindCountsUnderOther) {
    const Shift s = shiftOf("0900", "1200", "1300", "1800", "8", false);
    const DayResult r = evaluateDay(kWed, s, {t("0855"), t("1800"), kWed, kWed},
                                    {entry("Picnic", kWed, "1400", kWed, "1800")}, kinds(), kWords);
    EXPECT_EQ(r.status, "Picnic240<217>");
    EXPECT_EQ(r.other, 240);
    EXPECT_EQ(r.wHour, 240);
}

// The day's judging of shifts marked as crossing: a night 22:00-02:00 and
// 03:00-07:00 of eight hours, an evening 18:00-20:00 and 21:00-23:00 of four,
// nights whose periods all lie after midnight, and nights of one period
// 22:00-06:00 without a break, a morning or an afternoon. A swipe before the
// window's start of the clock lies on the next date.
TEST(Keyin, NightShift) {
    const Shift night = shiftOf("2200", "0200", "0300", "0700", "8", true, "2000", "0800");
    const Shift evening = shiftOf("1800", "2000", "2100", "2300", "4", true, "1600", "0200");
    const Shift afterMidnight = shiftOf("0100", "0500", "0600", "0900", "7", true, "2300", "1000");
    const Shift halfPast = shiftOf("0030", "0430", "0500", "0900", "8", true, "2200", "1000");
    const Shift onePeriod = shiftOf("2200", "0600", "", "", "8", true, "2000", "0800");
    const Shift afternoonOnly = shiftOf("", "", "2200", "0600", "8", true, "2000", "0800");
    const QDate next = kTue.addDays(1);
    const struct {
        const char* what;
        const Shift& shift;
        QList<LeaveEntry> entries;
        const char *first, *last;
        const char* status;
        double wHour;
        double sick, personal;
        const char* name;
        int late = 0, early = 0;
    } cases[] = {
        {"the whole night's sick leave", night, {entry(kSick, kTue, "2200", next, "0700")}, "2150", "0710",
         "病假480<217>", 0, 480, 0, "病假"},
        {"two hours over midnight", night, {entry(kSick, kTue, "2300", next, "0100")}, "2150", "0710", "病假120<217>",
         360, 120, 0, "病假"},
        {"an hour up to midnight", night, {entry(kSick, kTue, "2300", next, "0000")}, "2150", "0710", "病假60<217>",
         420, 60, 0, "病假"},
        // Of entries over the same minutes, the one that starts first takes them.
        {"both over midnight", night,
         {entry(kSick, kTue, "2300", next, "0100", 1), entry(kPersonal, kTue, "2300", next, "0000", 2)}, "2200", "0710",
         "病假120<217>", 360, 120, 0, "病假"},
        {"an entry keyed twice counts once", night,
         {entry(kSick, kTue, "2300", next, "0100", 1), entry(kSick, kTue, "2300", next, "0100", 2)}, "2150", "0710",
         "病假120<217>", 360, 120, 0, "病假"},
        {"ends before it starts: nothing", evening, {entry(kSick, kTue, "2200", kTue, "2100")}, "1800", "2310", "<214>",
         240, 0, 0, ""},
        {"a one-day entry in the night's first hours", night, {entry(kSick, kTue, "2200", kTue, "2300")}, "2150",
         "0710", "病假60<217>", 420, 60, 0, "病假"},
        // An entry counts its minutes in the periods, however long it runs.
        {"longer than the night", night, {entry(kSick, kTue, "2100", next, "0800")}, "2155", "0705", "病假480<217>", 0,
         480, 0, "病假"},
        {"from before the night into the break", night, {entry(kSick, kTue, "2100", next, "0230")}, "2150", "0710",
         "病假240<217>", 240, 240, 0, "病假"},
        {"a whole day from the night's start", night, {entry(kSick, kTue, "2200", next, "2200")}, "2150", "0710",
         "病假480<217>", 0, 480, 0, "病假"},
        {"more than a day", night, {entry(kSick, kTue, "2000", next, "2300")}, "2150", "0710", "病假480<217>", 0, 480,
         0, "病假"},
        {"ended before the evening began", evening, {entry(kSick, kMon, "1000", kTue, "1200")}, "1800", "2310",
         "<214>", 240, 0, 0, ""},
        {"two one-day entries", evening,
         {entry(kSick, kTue, "1800", kTue, "2000", 1), entry(kPersonal, kTue, "2100", kTue, "2200", 2)}, "1800", "2310",
         "病假120<217>事假60<217>", 60, 120, 60, ""},
        {"two entries reaching outside the periods", evening,
         {entry(kSick, kTue, "2130", kTue, "2330", 1), entry(kPersonal, kTue, "1930", kTue, "2030", 2)}, "1800", "2310",
         "事假30<217>病假90<217>", 120, 90, 30, ""},
        {"an entry up to midnight beside another", evening,
         {entry(kSick, kTue, "2100", next, "0000", 1), entry(kPersonal, kTue, "1800", kTue, "1930", 2)}, "1800", "2310",
         "事假90<217>病假120<217>", 30, 120, 90, ""},
        // One period: each of its minutes once, as leave, late, early or worked.
        {"one period, the whole night", onePeriod, {entry(kSick, kTue, "2200", next, "0600")}, "2150", "0500",
         "病假480<217>", 0, 480, 0, "病假"},
        {"one period, late and early beside an entry", onePeriod, {entry(kSick, kTue, "2300", next, "0100")}, "2230",
         "0500", "<210>30<217><212>60<217>病假120<217>", 270, 120, 0, "病假", 30, 60},
        {"the afternoon only, leave from its start", afternoonOnly, {entry(kSick, kTue, "2200", next, "0200")}, "0158",
         "0605", "病假240<217>", 240, 240, 0, "病假"},
        // An evening's entry over the night counts on each date its part of
        // that day's periods.
        {"evening, an entry into the next day, its first day", evening, {entry(kSick, kTue, "2000", next, "1900")},
         "1755", "2000", "病假120<217>", 120, 120, 0, "病假"},
        {"evening, an entry from the day before, its second day", evening,
         {entry(kSick, kMon, "2000", kTue, "1900")}, "1900", "2305", "病假60<217>", 180, 60, 0, "病假"},
        {"evening, an entry past midnight", evening, {entry(kSick, kTue, "2100", next, "0100")}, "1755", "2100",
         "病假120<217>", 120, 120, 0, "病假"},
        {"evening, the day after an entry past midnight", evening, {entry(kSick, kMon, "2100", kTue, "0100")}, "1755",
         "2305", "<214>", 240, 0, 0, ""},
        {"evening, leave at the end beside an earlier entry", evening,
         {entry(kSick, kTue, "2200", kTue, "2300", 1), entry(kPersonal, kTue, "1830", kTue, "1900", 2)}, "1755", "2200",
         "事假30<217>病假60<217>", 150, 60, 30, ""},
        {"evening, leave from before the start beside a later entry", evening,
         {entry(kSick, kTue, "1700", kTue, "1900", 1), entry(kPersonal, kTue, "2130", kTue, "2200", 2)}, "1900", "2305",
         "病假60<217>事假30<217>", 150, 60, 30, ""},
        // Days of the night and the evening found wrong before, worked by hand.
        {"night, both swipes before the shift", night, {}, "2058", "2146", "<212>480<217>", 0, 0, 0, "", 0, 480},
        {"periods after midnight, came before the window's midnight", afterMidnight, {}, "2330", "0905", "<214>", 420, 0, 0,
         ""},
        {"periods after midnight, came just before the first", afterMidnight, {}, "0055", "0905", "<214>", 420, 0, 0, ""},
        {"periods after midnight, came at the first", afterMidnight, {}, "0100", "0905", "<214>", 420, 0, 0, ""},
        {"periods after midnight, came a minute late", afterMidnight, {}, "0101", "0905", "<210>1<217>", 419, 0, 0, "", 1},
        {"periods from 00:30, came 00:25", halfPast, {}, "0025", "0905", "<214>", 480, 0, 0, ""},
        {"periods from 00:30, leave keyed on their own date", halfPast, {entry(kSick, next, "0030", next, "0230")},
         "0230", "0905", "病假120<217>", 360, 120, 0, "病假"},
        {"evening, came late, left early", evening, {}, "1838", "2124", "<210>38<217><212>96<217>", 106, 0, 0, "", 38,
         96},
        {"evening, came in the break", evening, {}, "2038", "2305", "<210>120<217>", 120, 0, 0, "", 120},
        {"evening, sick from the second period, left in the first", evening,
         {entry(kSick, kTue, "2200", next, "0800")}, "1755", "1900", "<212>120<217>病假60<217>", 60, 60, 0, "病假", 0,
         120},
        {"evening, leave before the start, came after it ended", evening,
         {entry(kPersonal, kTue, "1700", kTue, "1900")}, "1930", "2305", "<210>30<217>事假60<217>", 150, 0, 60, "事假",
         30},
        {"evening, sick past the end, left at its start", evening, {entry(kSick, kTue, "2130", kTue, "2330")}, "1755",
         "2130", "病假90<217>", 150, 90, 0, "病假"},
        {"evening, sick past midnight, left at its start", evening, {entry(kSick, kTue, "2130", next, "0030")}, "1755",
         "2130", "病假90<217>", 150, 90, 0, "病假"},
        {"night, sick from before the night", night, {entry(kSick, kTue, "2130", next, "0130")}, "2155", "0705",
         "病假210<217>", 270, 210, 0, "病假"},
        {"evening, leave from the day before, left soon after the start", evening,
         {entry(kPersonal, kMon, "1800", kTue, "2100")}, "1755", "1823", "<212>120<217>事假120<217>", 0, 0, 120,
         "事假", 0, 120},
        {"evening, two entries, came late", evening,
         {entry(kPersonal, kTue, "1830", kTue, "1900", 1), entry(kSick, kTue, "2200", kTue, "2230", 2)}, "1810", "2305",
         "<210>10<217>事假30<217>病假30<217>", 170, 30, 30, "", 10},
        // One swipe before the night, sick over its second period: the leave
        // stands for the clock-out.
        {"night, one swipe, sick over the second period", night, {entry(kSick, next, "0300", next, "0700")}, "2155",
         "2155", "病假240<217>", 240, 240, 0, "病假"},
        {"night, one swipe, the clock-out missing", night, {entry(kSick, kTue, "2300", next, "0000")}, "2155", "2155",
         "<211> <215>病假60<217>", 0, 60, 0, "病假"},
    };
    for (const auto& c : cases) {
        // A time before the window's start of the clock is on the next date.
        auto at = [&](const char* time) { return t(time) < c.shift.windowStart() ? next : kTue; };
        const Swipes sw{t(c.first), t(c.last), at(c.first), at(c.last)};
        const DayResult r = evaluateDay(kTue, c.shift, sw, c.entries, kinds(), kWords);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(std::max(0.0, r.wHour), c.wHour) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
        EXPECT_EQ(r.leave[1], c.personal) << c.what;
        EXPECT_EQ(r.keyinName, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(r.lateMinute, c.late) << c.what;
        EXPECT_EQ(r.earlyMinute, c.early) << c.what;
        EXPECT_EQ(r.totEmptyTime, 0) << c.what;
    }
}

// The shapes a morning and an afternoon do not make, worked by hand minute
// by minute: one period (a short one, one without a break, a night), an
// overtime period beside one or two, and a lone swipe on a break's bound.
// Each regular minute counts once, as worked, leave, late or early; an
// overtime minute only as overtime, only between the swipes and never on
// leave. A leave that stands for a missed clock-in starts the day at its
// end, on its own date.
TEST(Keyin, EveryShapeCountsEachMinuteOnce) {
    auto shape = [](const char* as, const char* ae, const char* bs, const char* be, const char* cs, const char* ce,
                    const char* wh, bool crosses, const char* ts, const char* te) {
        StoredShift st{"X", ts, te, wh, "0", "0", crosses ? "1" : "0", as, ae, bs, be, cs, ce};
        Shift s;
        QString err;
        EXPECT_TRUE(readShift(st, {}, &s, &err)) << err.toStdString();
        return s;
    };
    const Shift shortOne = shape("0800", "1200", "", "", "", "", "4", false, "0600", "2359");
    const Shift wholeDay = shape("0900", "1800", "", "", "", "", "9", false, "0600", "2359");
    const Shift nightOne = shape("2200", "0600", "", "", "", "", "8", true, "2000", "0800");
    const Shift withOvertime = shape("0900", "1200", "1300", "1800", "1900", "2100", "8", false, "0600", "2359");
    const Shift nightOvertime = shape("2200", "0200", "0300", "0700", "0730", "0930", "8", true, "2000", "1000");
    const Shift nightBetween = shape("2100", "0100", "0300", "0700", "0100", "0300", "8", true, "2000", "0900");
    const Shift evening = shape("1400", "1800", "1830", "2230", "", "", "8", false, "1200", "2359");
    const Shift day = shape("0900", "1200", "1300", "1800", "", "", "8", false, "0600", "2359");
    const Shift toMidnight = shape("1500", "1900", "2000", "0000", "", "", "8", true, "1400", "0300");
    const Shift night = shape("2200", "0200", "0300", "0700", "", "", "8", true, "2000", "1000");
    const QDate next = kTue.addDays(1), kFri = kTue.addDays(3);
    const struct {
        const char* what;
        const Shift& shift;
        QList<LeaveEntry> entries;
        QDate firstDay;
        const char* first;
        QDate lastDay;
        const char* last;
        const char* status;
        double wHour;
        int late, early, overTime;
        double sick, personal;
        const char* start = "";  // the day's start where a leave moved it, "yyyy-MM-dd HH:mm"
    } cases[] = {
        {"a short period, a leave running past its end", shortOne, {entry(kPersonal, kTue, "0930", kTue, "1830")},
         kTue, "0850", kTue, "1338", "<239>50<217>事假150<217>", 40, 50, 0, 0, 0, 150},
        {"one period, two entries over its morning", wholeDay,
         {entry(kSick, kTue, "0900", kTue, "1200", 1), entry(kPersonal, kTue, "0900", kTue, "1200", 2)}, kTue, "1255",
         kTue, "1805", "<239>55<217>病假180<217>", 305, 55, 0, 0, 180, 0},
        {"one period, a leave inside it", wholeDay, {entry(kSick, kTue, "1100", kTue, "1300")}, kTue, "0930", kTue,
         "1800", "<239>30<217>病假120<217>", 390, 30, 0, 0, 120, 0},
        {"a night of one period, a leave after midnight", nightOne, {entry(kSick, next, "0200", next, "0400")}, kTue,
         "2155", next, "0605", "病假120<217>", 360, 0, 0, 0, 120, 0},
        {"an overtime period, two entries over the morning", withOvertime,
         {entry(kSick, kTue, "0900", kTue, "1200", 1), entry(kPersonal, kTue, "0900", kTue, "1200", 2)}, kTue, "1255",
         kTue, "1805", "病假180<217>", 300, 0, 0, 0, 180, 0},
        {"an overtime period, leave at both ends", withOvertime,
         {entry(kSick, kTue, "0700", kTue, "1000", 1), entry(kPersonal, kTue, "1700", kTue, "1900", 2)}, kTue, "1000",
         kTue, "1700", "病假60<217>事假60<217>", 360, 0, 0, 0, 60, 60},
        {"overtime from the last swipe", withOvertime, {}, kTue, "0855", kTue, "2000", "<214><218>60<217>", 480, 0, 0,
         60, 0, 0},
        {"a leave of days over a night with an overtime period", nightOvertime,
         {entry(kPersonal, kMon, "0900", kFri, "1800")}, kTue, "2327", next, "0456", "事假480<217>", 0, 0, 0, 0, 0,
         480},
        // An overtime period in a night's break, half of it on leave: the
        // other half is overtime, and the leave takes only regular minutes.
        {"a night's overtime between its periods", nightBetween, {entry(kSick, next, "0200", next, "0400")}, kTue,
         "2055", next, "0705", "病假60<217> <218>60<217>", 420, 0, 0, 60, 60, 0},
        // The night on leave, the swipes in the overtime period: only the
        // minutes between them are overtime.
        {"a night on leave, overtime between the swipes", nightOvertime, {entry(kSick, kTue, "2200", next, "0700")},
         next, "0800", next, "0900", "病假480<217> <218>60<217>", 0, 0, 0, 60, 480, 0},
        // A lone swipe on a break's bound: the break is neither late nor early.
        {"one swipe where the evening's break ends", evening, {}, kTue, "1830", kTue, "1830", "<210>240<217> <215>", 0,
         240, 240, 0, 0, 0},
        {"one swipe where the morning ends", day, {}, kTue, "1200", kTue, "1200", "<210>180<217> <215>", 0, 180, 300,
         0, 0, 0},
        // The leave stands for the missed clock-in: the day starts where it ends.
        {"a swipe at 00:00, the first period on leave", toMidnight, {entry(kSick, kTue, "1500", kTue, "1900")}, next,
         "0000", next, "0000", "病假240<217>", 240, 0, 0, 0, 240, 0, "2025-03-04 19:00"},
        {"a night's clock-out, the first period on leave", night, {entry(kSick, kTue, "2200", next, "0200")}, next,
         "0705", next, "0705", "病假240<217>", 240, 0, 0, 0, 240, 0, "2025-03-05 02:00"},
    };
    for (const auto& c : cases) {
        Swipes sw{t(c.first), t(c.last), c.firstDay, c.lastDay};
        sw.firstAt = minuteStamp(c.firstDay, t(c.first));
        sw.lastAt = minuteStamp(c.lastDay, t(c.last));
        // A night's swipe at 00:00 reaches the judging as 00:01.
        if (c.shift.crosses && sw.rs == 0) sw.rs = sw.re = 1;
        const DayResult r = evaluateDay(kTue, c.shift, sw, c.entries, kinds(), kWords);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(std::max(0.0, r.wHour), c.wHour) << c.what;
        EXPECT_EQ(r.lateMinute, c.late) << c.what;
        EXPECT_EQ(r.earlyMinute, c.early) << c.what;
        EXPECT_EQ(r.overTime, c.overTime) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
        EXPECT_EQ(r.leave[1], c.personal) << c.what;
        EXPECT_EQ(startText(r, c.firstDay), QString::fromLatin1(c.start)) << c.what;
    }
}

// A leave that stands for a missed clock-in lasts while its entries continue
// each other (one starting before or as the one before ends, whatever the
// order they were keyed in, across midnight and across dates): the day
// starts at the end of the whole of it, and the minutes of the periods from
// there to the swipe are worked. A minute between two entries ends the leave.
TEST(Keyin, StandInStartsWhereTheWholeLeaveEnds) {
    const Shift night = shiftOf("2230", "0230", "0300", "0700", "8", true, "2000", "1000");
    const Shift day = shiftOf("0900", "1200", "1300", "1800", "8", false, "0600", "2359");
    const QDate next = kWed;
    const struct {
        const char* what;
        const Shift& shift;
        QList<LeaveEntry> entries;
        QDate swipeDay;
        const char* swipe;
        const char* status;
        double wHour;
        double sick, personal;
        const char* start;  // "yyyy-MM-dd HH:mm", "" where the swipe stays the day's start
    } cases[] = {
        {"a night, the second entry from the first's end at midnight", night,
         {entry(kSick, kTue, "2230", next, "0000", 1), entry(kSick, next, "0000", next, "0200", 2)}, next, "0705",
         "病假90<217>病假120<217>", 270, 210, 0, "2025-03-05 02:00"},
        // 22:30-23:00 sick, 23:00-01:00 personal, 01:00-02:30 and
        // 03:00-04:00 sick; worked 04:00-07:00.
        {"a chain of three from a leave of days, overlapping, then touching through the break", night,
         {entry(kSick, kMon, "0900", kTue, "2300", 1), entry(kPersonal, kTue, "2245", next, "0100", 2),
          entry(kSick, next, "0100", next, "0400", 3)},
         next, "0705", "病假30<217>事假120<217>病假150<217>", 180, 180, 120, "2025-03-05 04:00"},
        {"the entries keyed in the other order", day,
         {entry(kPersonal, kTue, "1000", kTue, "1100", 1), entry(kSick, kTue, "0900", kTue, "1000", 2)}, kTue, "1805",
         "病假60<217>事假60<217>", 360, 60, 60, "2025-03-04 11:00"},
        // 00:00-00:01 is worked: 1 + 30 + 240.
        {"a minute between the entries", night,
         {entry(kSick, kTue, "2230", next, "0000", 1), entry(kPersonal, next, "0001", next, "0200", 2)}, next, "0705",
         "病假90<217>事假119<217>", 271, 90, 119, "2025-03-05 00:00"},
        // The clock-out's stand-in: the day ends where the leave begins.
        {"the clock-out missing, two entries over the second period", night,
         {entry(kPersonal, next, "0500", next, "0700", 1), entry(kSick, next, "0300", next, "0500", 2)}, kTue, "2225",
         "病假120<217>事假120<217>", 240, 120, 120, ""},
    };
    for (const auto& c : cases) {
        Swipes sw{t(c.swipe), t(c.swipe), c.swipeDay, c.swipeDay};
        sw.firstAt = sw.lastAt = minuteStamp(c.swipeDay, t(c.swipe));
        const DayResult r = evaluateDay(kTue, c.shift, sw, c.entries, kinds(), kWords);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(std::max(0.0, r.wHour), c.wHour) << c.what;
        EXPECT_EQ(r.lateMinute, 0) << c.what;
        EXPECT_EQ(r.earlyMinute, 0) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
        EXPECT_EQ(r.leave[1], c.personal) << c.what;
        EXPECT_EQ(startText(r, c.swipeDay), QString::fromLatin1(c.start)) << c.what;
    }
}

TEST(Keyin, FlexibleDay) {
    const Shift nine = shiftOf("", "", "", "", "9", false);
    const Shift odd = shiftOf("", "", "", "", "8.125", false);
    const struct {
        const char* what;
        const Shift& shift;
        QDate day;
        QList<LeaveEntry> entries;
        const char *first, *last;  // "" for no swipe
        const char* status;
        double wHour;
        int absence;
        double sick;
    } cases[] = {
        {"leave between the swipes", nine, kTue, {entry(kSick, kTue, "1300", kTue, "1500")}, "0830", "1530",
         "<214>病假120<217>", 300, 0, 120},
        {"leave outside the swipes", nine, kTue, {entry(kSick, kTue, "1530", kTue, "1730")}, "0830", "1530",
         "<214>病假120<217>", 420, 0, 120},
        {"a full day without leave", nine, kTue, {}, "0800", "1800", "<214>", 600, 0, 0},
        {"short, with leave", nine, kTue, {entry(kSick, kTue, "1300", kTue, "1400")}, "0900", "1200",
         "<211><220>300<217>病假60<217>", 180, 300, 60},
        {"no swipe, no leave", nine, kTue, {}, "", "", "<220>540<217>", 0, 540, 0},
        {"no swipe, hours with a fraction", odd, kTue, {}, "", "", "<220>487.5<217>", 0, 488, 0},
        {"the first day of a long leave", nine, kMon, {entry(kSick, kMon, "0800", kWed, "1700")}, "", "",
         "病假540<217>", 0, 0, 540},
        {"its middle day", nine, kTue, {entry(kSick, kMon, "0800", kWed, "1700")}, "", "", "病假540<217>", 0, 0, 540},
        {"its last day", nine, kWed, {entry(kSick, kMon, "0800", kWed, "1700")}, "", "", "病假540<217>", 0, 0, 540},
        {"two entries of 300 minutes", nine, kTue,
         {entry(kSick, kTue, "0800", kTue, "1300", 1), entry(kSick, kTue, "1300", kTue, "1800", 2)}, "", "",
         "病假300<217>病假300<217>", 0, 0, 600},
        {"an entry keyed twice counts once", nine, kTue,
         {entry(kSick, kTue, "0800", kTue, "1300", 1), entry(kSick, kTue, "0800", kTue, "1300", 2)}, "", "",
         "病假300<217><220>240<217>", 0, 240, 300},
        {"ends before it starts: nothing", nine, kTue, {entry(kSick, kTue, "1500", kTue, "1300")}, "", "",
         "<220>540<217>", 0, 540, 0},
    };
    for (const auto& c : cases) {
        const bool swiped = *c.first;
        const Swipes sw = swiped ? Swipes{t(c.first), t(c.last), c.day, c.day} : Swipes{};
        const DayResult r = evaluateFlexible(c.day, c.shift, sw, swiped, true, c.entries, kinds(), kWords);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(r.wHour, c.wHour) << c.what;
        EXPECT_EQ(r.totEmptyTime, c.absence) << c.what;
        EXPECT_EQ(r.leave[0], c.sick) << c.what;
    }
}

} // namespace
