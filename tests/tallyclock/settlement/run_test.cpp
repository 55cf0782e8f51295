// The settlement run on a real site: day cases end to end in both languages,
// the swipe windows, settling again, a stop, the days that cannot be settled
// and one run at a time.
#include "common/calendar.h"
#include "gatemind/records/tabletext.h"
#include "common/schema.h"
#include "platform/errorlog.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/settlemark.h"
#include "tallyclock/shell/words.h"
#include "tests/support/dbpace.h"
#include "tests/support/localzone.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

const QDate kDay(2025, 3, 4);  // a Tuesday, coded "A" in the default calendar
const QString kCard = "00001";
const QString kOther = "00002";  // swipes every day, so a card's missing swipe is its own

QString defaultCalendar() { return tc::defaultCalendarName(kva::db::connection()); }

void setCode(const QDate& day, const QString& code, const QString& calendar = QString()) {
    exec(QString("UPDATE ClassType SET %1 = ? WHERE ID = ? AND \"Month\" = ?")
             .arg(kva::db::quoteIdent(kva::calendar::dayCell(day))),
         {code.isNull() ? QVariant() : QVariant(code), calendar.isEmpty() ? defaultCalendar() : calendar,
          kva::calendar::monthKey(day)});
}

// CsNum, CsTs, CsTe, CsWh, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe
void addShift(const QStringList& f) {
    exec("DELETE FROM ClassData WHERE CsNum = ?", {f[0]});
    exec("INSERT INTO ClassData (CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe)"
         " VALUES (?, 'test', ?, ?, ?, '0', '0', ?, ?, ?, ?, ?, ?, ?)",
         {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
}

void swipe(const QString& card, const QDate& day, const char* time, int ant = 0) {
    exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, ?)",
         {card, day.toString(Qt::ISODate) + " " + QString::fromLatin1(time), ant});
}

void leave(const QString& card, const QString& name, const QDate& from, const char* sTime, const QDate& to,
           const char* eTime) {
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES (?, ?, ?, ?, ?, ?)",
         {card, name, from.toString(Qt::ISODate) + " 00:00:00", to.toString(Qt::ISODate) + " 00:00:00",
          QString::fromLatin1(sTime), QString::fromLatin1(eTime)});
}

void employee(const QString& card, const QString& name, const QString& calendar = QString()) {
    exec("INSERT INTO Employee (EmpID, ID, Name, Department, ClassID) VALUES (?, ?, ?, 'Works', ?)",
         {"E" + card, card, name, calendar});
}

// "<214>" and the like replaced by the words of the language in use.
QString expand(const char* pattern) {
    QString s = QString::fromUtf8(pattern);
    static const QRegularExpression word("<(\\d+)>");
    QRegularExpressionMatch m;
    while ((m = word.match(s)).hasMatch())
        s.replace(m.capturedStart(), m.capturedLength(), tc::GetWord(m.captured(1).toInt()));
    return s;
}

QSqlRecord processRow(const QString& card, const QDate& day) {
    QList<QSqlRecord> rows;
    QString err;
    EXPECT_TRUE(kva::db::selectRows(kva::db::connection(), "SELECT * FROM Process WHERE ID = ? AND ProcDate = ?",
                                    {card, kva::schema::dateText(day)}, &rows, &err))
        << err.toStdString();
    EXPECT_LE(rows.size(), 1);
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

tc::settle::RunReport settle(const QDate& first, const QDate& last, tc::settle::RunObserver* observer = nullptr,
                             const std::atomic_bool* stop = nullptr) {
    static const std::atomic_bool never{false};
    return tc::settle::settleRange(kva::db::connection(), first, last, stop ? *stop : never, observer);
}

class Settlement : public ::testing::Test {
protected:
    void SetUp() override {
        ForcedLanguage zht("zht");
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "cmdOK_Click"));
        employee(kCard, "Ann");
        employee(kOther, "Bob");
    }
    kva::test::TestSite site;
    tc::test::Boxes boxes;
    tc::Shell shell;
};

struct At {
    int day;  // 0 the settled day, 1 the next
    const char* time;
};

struct DayCase {
    const char* what;
    QStringList shift;  // a shift "Z" for the day; empty: the seeded "A"
    const char* code;   // the day's code when no shift is given
    std::vector<At> swipes;
    std::vector<std::pair<At, At>> leaves;  // of kind 病假
    const char* status;                     // nullptr: no row
    std::map<QString, double> numbers;      // every other amount column stays Null
    const char* logged = nullptr;           // what the error log says of the shift "Z", if anything
};

const QStringList kSeededWithC{"Z", "0100", "2359", "9", "0", "0900", "1200", "1300", "1800", "1830", "2030"};
const QStringList kNight{"Z", "2000", "0800", "8", "1", "2200", "0200", "0300", "0600", "", ""};
const QStringList kLate{"Z", "1500", "0300", "9", "1", "1600", "2000", "2100", "0000", "0000", "0200"};
const QStringList kSeeded8{"Z", "0100", "2359", "8", "0", "0900", "1200", "1300", "1800", "", ""};
const QStringList kNight7{"Z", "2000", "0800", "8", "1", "2200", "0200", "0300", "0700", "", ""};
const QStringList kEvening{"Z", "0100", "2359", "8", "0", "1400", "1800", "1830", "2230", "", ""};
const QStringList kAfternoon{"Z", "0100", "2359", "5", "0", "", "", "1300", "1800", "", ""};
const QStringList kMorning{"Z", "0100", "2359", "3", "0", "0900", "1200", "", "", "", ""};
const QStringList kAfternoonNight{"Z", "2000", "0800", "8", "1", "", "", "2200", "0600", "", ""};
const QStringList kEveningNight{"Z", "1600", "0200", "4", "1", "1800", "2000", "2100", "2300", "", ""};
const QStringList kAfterMidnight{"Z", "2300", "1000", "7", "1", "0100", "0500", "0600", "0900", "", ""};
// A night whose overtime starts an hour before its window does.
const QStringList kNightEarlyOvertime{"Z", "2000", "0800", "8", "1", "2200", "0200", "0300", "0700", "1900", "2100"};
// Days off with an overtime period alone, on the day and at night.
const QStringList kDayOffOvertime{"Z", "0800", "2000", "0", "0", "", "", "", "", "1200", "1300"};
const QStringList kNightOffOvertime{"Z", "2000", "0800", "0", "1", "", "", "", "", "2200", "0200"};

TEST_F(Settlement, DayCasesInBothLanguages) {
    const QString sick = QString::fromUtf8("病假");
    const std::vector<DayCase> cases = {
        {"on time", {}, "A", {{0, "08:50:00"}, {0, "18:10:00"}}, {}, "<214>", {{"wHour", 540}}},
        {"late", {}, "A", {{0, "09:10:00"}, {0, "18:00:00"}}, {}, "<210>10<217> <213>",
         {{"LateMinute", 10}, {"wHour", 530}}},
        {"early", {}, "A", {{0, "08:55:00"}, {0, "17:00:00"}}, {}, "<211> <212>60<217>",
         {{"EarlyMinute", 60}, {"wHour", 480}}},
        {"late and early", {}, "A", {{0, "09:10:00"}, {0, "17:00:00"}}, {}, "<210>10<217><212>60<217>",
         {{"LateMinute", 10}, {"EarlyMinute", 60}, {"wHour", 470}}},
        {"one swipe at 10:00", {}, "A", {{0, "10:00:00"}}, {}, "<210>60<217> <215>",
         {{"LateMinute", 60}, {"EarlyMinute", 420}}},
        // Late is the minutes of the periods before the first swipe, no more.
        {"late past the end", {}, "A", {{0, "18:30:00"}, {0, "19:00:00"}}, {}, "<210>480<217>",
         {{"LateMinute", 480}}},
        {"overtime", kSeededWithC, nullptr, {{0, "08:55:00"}, {0, "20:00:00"}}, {}, "<214><218>90<217>",
         {{"OverTime", 90}, {"wHour", 540}}},
        {"one swipe after overtime: no negative overtime", kSeededWithC, nullptr, {{0, "20:45:00"}}, {},
         "<216> <213><218><216>", {}},
        {"night, late and early", kNight, nullptr, {{0, "22:30:00"}, {1, "05:00:00"}}, {},
         "<210>30<217> <212>60<217>", {{"LateMinute", 30}, {"EarlyMinute", 60}, {"wHour", 390}}},
        {"night, both swipes after midnight", kNight, nullptr, {{1, "00:30:00"}, {1, "06:10:00"}}, {},
         "<210>150<217>", {{"LateMinute", 150}, {"wHour", 330}}},
        {"night, on time", kNight, nullptr, {{0, "21:55:00"}, {1, "06:05:00"}}, {}, "<214>", {{"wHour", 480}}},
        {"evening with overtime after midnight", kLate, nullptr, {{0, "15:55:00"}, {1, "01:30:00"}}, {},
         "<214> <218>90<217>", {{"OverTime", 90}, {"wHour", 540}}},
        {"day off", {}, "H", {{0, "09:00:00"}}, {}, "<209>", {}},
        {"not settled", {}, "G", {{0, "09:00:00"}}, {}, nullptr, {}},
        {"flexible", {}, "L", {{0, "07:58:00"}, {0, "17:12:00"}}, {}, "<214>", {{"wHour", 554}}},
        {"flexible without a swipe", {}, "L", {}, {}, "<220>540<217>", {{"TotEmptyTime", 540}}},
        {"no swipe, no leave", kSeeded8, nullptr, {}, {}, "<220>480<217>", {{"TotEmptyTime", 480}}},
        {"no swipe, afternoon leave", kSeeded8, nullptr, {}, {{{0, "1300"}, {0, "1800"}}},
         "病假300<217><220>180<217>", {{"Sick", 300}, {"TotEmptyTime", 180}}},
        {"no swipe, afternoon leave, nine hours", {}, "A", {}, {{{0, "1300"}, {0, "1800"}}},
         "病假300<217><220>180<217>", {{"Sick", 300}, {"TotEmptyTime", 180}}},
        {"no swipe, whole-day leave", {}, "A", {}, {{{0, "0900"}, {0, "1800"}}}, "病假480<217>", {{"Sick", 480}}},
        {"no swipe, two leaves", kSeeded8, nullptr, {}, {{{0, "1300"}, {0, "1500"}}, {{0, "0900"}, {0, "1200"}}},
         "病假180<217>病假120<217><220>180<217>", {{"Sick", 300}, {"TotEmptyTime", 180}}},
        {"no swipe, a leave keyed twice counts once", kSeeded8, nullptr, {},
         {{{0, "1300"}, {0, "1800"}}, {{0, "1300"}, {0, "1800"}}}, "病假300<217><220>180<217>",
         {{"Sick", 300}, {"TotEmptyTime", 180}}},
        // An entry that covers no minute of the periods leaves the day as it is.
        {"no swipe, a leave touching the end", kSeeded8, nullptr, {}, {{{0, "1800"}, {0, "2000"}}},
         "<220>480<217>", {{"TotEmptyTime", 480}}},
        {"no swipe, a leave that ends before it starts", kSeeded8, nullptr, {}, {{{0, "1700"}, {0, "1400"}}},
         "<220>480<217>", {{"TotEmptyTime", 480}}},
        {"no swipe, a leave over several days", kSeeded8, nullptr, {}, {{{-1, "0900"}, {2, "1800"}}}, "病假480<217>",
         {{"Sick", 480}}},
        // A shift of one period counts what the entries cover of it.
        {"no swipe, two leaves on an afternoon-only shift", kAfternoon, nullptr, {},
         {{{0, "1200"}, {0, "1500"}}, {{0, "1500"}, {0, "1800"}}}, "病假120<217>病假180<217>", {{"Sick", 300}}},
        {"no swipe, two leaves on a morning-only shift", kMorning, nullptr, {},
         {{{0, "0900"}, {0, "1000"}}, {{0, "1100"}, {0, "1130"}}}, "病假60<217>病假30<217><220>90<217>",
         {{"Sick", 90}, {"TotEmptyTime", 90}}},
        {"swipes, a morning's leave", kSeeded8, nullptr, {{0, "12:55:00"}, {0, "18:05:00"}},
         {{{0, "0900"}, {0, "1200"}}}, "病假180<217>", {{"Sick", 180}, {"wHour", 300}}},
        {"swipes, an afternoon's leave", kSeeded8, nullptr, {{0, "08:58:00"}, {0, "14:00:00"}},
         {{{0, "1400"}, {0, "1800"}}}, "病假240<217>", {{"Sick", 240}, {"wHour", 240}}},
        // The leave covers where the clock-out would be: it stands for it.
        {"one swipe, a whole day's leave", kSeeded8, nullptr, {{0, "08:55:00"}}, {{{0, "0900"}, {0, "1800"}}},
         "病假480<217>", {{"Sick", 480}}},
        {"swipes, a leave before the start changes nothing", kSeeded8, nullptr, {{0, "08:55:00"}, {0, "18:00:00"}},
         {{{0, "0800"}, {0, "0900"}}}, "<214>", {{"wHour", 480}}},
        {"swipes, a leave of days ending in the morning", kSeeded8, nullptr, {{0, "09:40:00"}, {0, "18:00:00"}},
         {{{-2, "0900"}, {0, "1000"}}}, "病假60<217>", {{"Sick", 60}, {"wHour", 420}}},
        {"swipes, two leaves", kSeeded8, nullptr, {{0, "10:00:00"}, {0, "16:00:00"}},
         {{{0, "1600"}, {0, "1800"}}, {{0, "0900"}, {0, "1000"}}}, "病假60<217>病假120<217>",
         {{"Sick", 180}, {"wHour", 300}}},
        {"swipes, a leave until midnight", kEvening, nullptr, {{0, "14:07:00"}, {0, "20:52:00"}},
         {{{0, "2100"}, {1, "0000"}}}, "<239>7<217><240>8<217>病假90<217>",
         {{"Sick", 90}, {"wHour", 375}, {"LateMinute", 7}, {"EarlyMinute", 8}}},
        {"swipes, a second leave running into the next date", {}, "A", {{0, "07:58:00"}, {0, "19:21:00"}},
         {{{0, "1130"}, {0, "1430"}}, {{0, "1700"}, {1, "1300"}}}, "病假120<217>病假60<217>",
         {{"Sick", 180}, {"wHour", 360}}},
        // Entries count their minutes in the periods, the break left out;
        // nine hours owed over eight of periods leave an hour more of work.
        {"swipes, two entries, one over the break", {}, "A", {{0, "07:58:00"}, {0, "19:21:00"}},
         {{{0, "1130"}, {0, "1430"}}, {{0, "1600"}, {0, "1700"}}}, "病假120<217>病假60<217>",
         {{"Sick", 180}, {"wHour", 360}}},
        // Leave over the whole night leaves no work, however long it runs.
        {"night, a leave from before the night to after it", kNight7, nullptr, {{0, "21:55:00"}, {1, "07:05:00"}},
         {{{0, "2100"}, {1, "0800"}}}, "病假480<217>", {{"Sick", 480}}},
        {"night, the whole night's leave", kNight7, nullptr, {{0, "21:50:00"}, {1, "07:10:00"}},
         {{{0, "2200"}, {1, "0700"}}}, "病假480<217>", {{"Sick", 480}}},
        // Both swipes before the night: every minute of it is early.
        {"night, both swipes before it", kNight7, nullptr, {{0, "20:58:00"}, {0, "21:46:00"}}, {}, "<212>480<217>",
         {{"EarlyMinute", 480}}},
        // A first swipe at 00:00 is a swipe.
        {"night, the first swipe at midnight", kNight7, nullptr, {{1, "00:00:00"}, {1, "07:05:00"}}, {},
         "<210>120<217>", {{"LateMinute", 120}, {"wHour", 360}}},
        // Periods all after midnight lie on the next date: on time before them.
        {"periods after midnight, came before the window's midnight", kAfterMidnight, nullptr,
         {{0, "23:30:00"}, {1, "09:05:00"}}, {}, "<214>", {{"wHour", 420}}},
        {"periods after midnight, sick on their own date", kAfterMidnight, nullptr,
         {{1, "02:30:00"}, {1, "09:05:00"}}, {{{1, "0100"}, {1, "0230"}}}, "病假90<217>",
         {{"Sick", 90}, {"wHour", 330}}},
        // A night of an afternoon without a morning starts at the afternoon's
        // start: late from there, and leave from there is no lateness.
        {"night of the afternoon only, late", kAfternoonNight, nullptr, {{1, "01:58:00"}, {1, "06:05:00"}}, {},
         "<210>238<217>", {{"LateMinute", 238}, {"wHour", 242}}},
        {"night of the afternoon only, leave from its start", kAfternoonNight, nullptr,
         {{1, "01:58:00"}, {1, "06:05:00"}}, {{{0, "2200"}, {1, "0200"}}}, "病假240<217>",
         {{"Sick", 240}, {"wHour", 240}}},
        // An evening's entry over the night counts on each of its days only
        // that day's part of the periods, and what it covers is not early or late.
        {"evening, an entry over the night, its first day", kEveningNight, nullptr,
         {{0, "17:55:00"}, {0, "20:00:00"}}, {{{0, "2000"}, {1, "1900"}}}, "病假120<217>",
         {{"Sick", 120}, {"wHour", 120}}},
        {"evening, an entry over the night, its second day", kEveningNight, nullptr,
         {{0, "19:00:00"}, {0, "23:05:00"}}, {{{-1, "2000"}, {0, "1900"}}}, "病假60<217>",
         {{"Sick", 60}, {"wHour", 180}}},
        // Without a swipe the minutes the entry covers are leave, the rest absent.
        {"evening, no swipe, an entry over the night, its first day", kEveningNight, nullptr, {},
         {{{0, "2000"}, {1, "1900"}}}, "病假120<217><220>120<217>", {{"Sick", 120}, {"TotEmptyTime", 120}}},
        {"evening, no swipe, an entry over the night, its second day", kEveningNight, nullptr, {},
         {{{-1, "2000"}, {0, "1900"}}}, "病假60<217><220>180<217>", {{"Sick", 60}, {"TotEmptyTime", 180}}},
        // Several entries: the one at the shift's end keeps it from being
        // early, and the work left is written.
        {"evening, leave at the end beside an earlier entry", kEveningNight, nullptr,
         {{0, "17:55:00"}, {0, "22:00:00"}}, {{{0, "1830"}, {0, "1900"}}, {{0, "2200"}, {0, "2300"}}},
         "病假30<217>病假60<217>", {{"Sick", 90}, {"wHour", 150}}},
        // Periods in the order of the clock, whichever columns hold them:
        // overtime before a night's periods or before a morning, an
        // afternoon stored in the morning's columns.
        {"night, overtime before its periods, sick to midnight",
         {"Z", "1800", "0800", "8", "1", "2200", "0200", "0300", "0700", "1900", "2100"}, nullptr,
         {{0, "21:55:00"}, {1, "07:05:00"}}, {{{0, "2200"}, {0, "2359"}}}, "病假119<217>",
         {{"Sick", 119}, {"wHour", 361}}},
        {"night, overtime before its periods, worked",
         {"Z", "1800", "0800", "8", "1", "2200", "0200", "0300", "0700", "1900", "2100"}, nullptr,
         {{0, "18:55:00"}, {1, "07:05:00"}}, {}, "<214> <218>120<217>", {{"OverTime", 120}, {"wHour", 480}}},
        // 06:30-16:30 on 09-12 and 13-18 with sick 09-10 and 17-18: early
        // 16:30-17:00, worked 10-12 and 13-16:30, overtime 06:30-08:00.
        {"overtime before the morning, two entries",
         {"Z", "0500", "2359", "8", "0", "0900", "1200", "1300", "1800", "0600", "0800"}, nullptr,
         {{0, "06:30:00"}, {0, "16:30:00"}}, {{{0, "0900"}, {0, "1000"}}, {{0, "1700"}, {0, "1800"}}},
         "<240>30<217>病假60<217>病假60<217><218>90<217>",
         {{"Sick", 120}, {"EarlyMinute", 30}, {"wHour", 330}, {"OverTime", 90}}},
        {"the afternoon stored before the morning",
         {"Z", "0100", "2359", "8", "0", "1300", "1800", "0900", "1200", "", ""}, nullptr,
         {{0, "09:10:00"}, {0, "18:00:00"}}, {{{0, "1300"}, {0, "1400"}}}, "<239>10<217>病假60<217>",
         {{"LateMinute", 10}, {"Sick", 60}, {"wHour", 410}}},
        // Overtime that starts before a night's window lies on the window's
        // date, before the periods: the leave counts.
        {"night, overtime before its window's start, sick to midnight", kNightEarlyOvertime, nullptr,
         {{0, "21:55:00"}, {1, "07:05:00"}}, {{{0, "2200"}, {0, "2359"}}}, "病假119<217>",
         {{"Sick", 119}, {"wHour", 361}}},
        {"night, overtime before its window's start, worked from the window", kNightEarlyOvertime, nullptr,
         {{0, "20:00:00"}, {1, "07:05:00"}}, {}, "<214> <218>60<217>", {{"OverTime", 60}, {"wHour", 480}}},
        // A day off with an overtime period alone: the overtime minutes
        // between the swipes that no entry covers, none with one swipe.
        {"day off, overtime worked", kDayOffOvertime, nullptr, {{0, "11:50:00"}, {0, "13:10:00"}}, {},
         "<169><218>60<217>", {{"OverTime", 60}}},
        {"day off, overtime under a leave of days", kDayOffOvertime, nullptr, {{0, "11:50:00"}, {0, "13:10:00"}},
         {{{-1, "0900"}, {1, "1800"}}}, "", {}},
        {"day off, overtime partly on leave", kDayOffOvertime, nullptr, {{0, "12:10:00"}, {0, "13:10:00"}},
         {{{0, "1230"}, {0, "1240"}}}, "<169><218>40<217>", {{"OverTime", 40}}},
        {"day off, one swipe in the overtime", kDayOffOvertime, nullptr, {{0, "12:30:00"}}, {}, "<169><218><216>",
         {}},
        {"night off, overtime's last hour", kNightOffOvertime, nullptr, {{1, "01:13:00"}, {1, "02:00:00"}}, {},
         " <218>47<217>", {{"OverTime", 47}}},
        {"night off, overtime before midnight", kNightOffOvertime, nullptr, {{0, "22:06:00"}, {0, "23:55:00"}}, {},
         " <218>109<217>", {{"OverTime", 109}}},
        {"night off, an hour of the overtime on leave", kNightOffOvertime, nullptr,
         {{0, "21:55:00"}, {1, "02:05:00"}}, {{{0, "2300"}, {1, "0000"}}}, " <218>180<217>", {{"OverTime", 180}}},
        // Periods that make no day: the swipes alone are judged, without
        // the overtime period, the leave is not counted, and the log says why.
        {"a night whose afternoon reaches its overtime's time the next day",
         {"Z", "2000", "0800", "8", "1", "2100", "0200", "0300", "1930", "1900", "2100"}, nullptr,
         {{0, "21:55:00"}, {1, "07:05:00"}}, {{{0, "2200"}, {0, "2359"}}}, "<210>55<217> <212>745<217>",
         {{"LateMinute", 55}, {"EarlyMinute", 745}}, "shift \"Z\": the periods CsCs-CsCe and CsBs-CsBe overlap"},
        {"a morning without its end", {"Z", "0100", "2359", "8", "0", "0900", "", "1300", "1800", "", ""}, nullptr, {},
         {{{0, "1300"}, {0, "1500"}}}, "<171>", {{"TotEmptyTime", 480}},
         "shift \"Z\": the period CsAs-CsAe has one bound"},
        {"flexible, leave between the swipes", {}, "L", {{0, "08:30:00"}, {0, "15:30:00"}},
         {{{0, "1300"}, {0, "1500"}}}, "<214>病假120<217>", {{"Sick", 120}, {"wHour", 300}}},
        {"flexible, a long leave's middle day", {}, "L", {}, {{{-1, "0800"}, {1, "1700"}}}, "病假540<217>",
         {{"Sick", 540}}},
    };
    const QStringList amounts{"wHour",     "OverTime", "LateMinute", "TotEmptyTime", "EarlyMinute", "Sick",
                              "Personal",  "Special",  "Marry",      "Maternity",    "Firm",        "Firm2",
                              "Injured",   "Funeral",  "Train",      "Maternity2",   "OverWork",    "ForgetCard",
                              "Deferred1", "Other"};
    for (const char* lang : {"zht", "en"}) {
        ForcedLanguage forced(lang);
        for (const DayCase& c : cases) {
            SCOPED_TRACE(std::string(lang) + ": " + c.what);
            for (const char* t : {"Access", "Keyin", "Process"}) exec(QString("DELETE FROM %1").arg(t));
            if (!c.shift.isEmpty()) addShift(c.shift);
            setCode(kDay, c.shift.isEmpty() ? QString::fromLatin1(c.code) : "Z");
            for (const At& s : c.swipes) swipe(kCard, kDay.addDays(s.day), s.time);
            swipe(kOther, kDay, "08:00:00");
            for (const auto& [from, to] : c.leaves)
                leave(kCard, sick, kDay.addDays(from.day), from.time, kDay.addDays(to.day), to.time);

            const tc::settle::RunReport report = settle(kDay, kDay);
            EXPECT_TRUE(report.ran);
            EXPECT_TRUE(report.errors.isEmpty());
            if (c.logged) {
                // Every employee-day of the shift is listed (the other card's too).
                QStringList reasons;
                for (const auto& e : report.leaveNotApplied)
                    if (e.card == kCard) reasons << e.reason;
                ASSERT_EQ(reasons.size(), 1);
                EXPECT_TRUE(reasons[0].startsWith(c.logged)) << reasons[0].toStdString();
                QFile log(kva::errorLogFile());
                ASSERT_TRUE(log.open(QIODevice::ReadOnly));
                EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("card 00001, 2025-03-04: " + QString(c.logged)));
            }
            const QSqlRecord row = processRow(kCard, kDay);
            if (!c.status) {
                EXPECT_TRUE(row.isEmpty());
                continue;
            }
            ASSERT_FALSE(row.isEmpty());
            EXPECT_EQ(row.value("Status").toString(), expand(c.status));
            EXPECT_EQ(row.isNull("Status"), QString(c.status).isEmpty());
            for (const QString& col : amounts) {
                const auto it = c.numbers.find(col);
                if (it == c.numbers.end())
                    EXPECT_TRUE(row.isNull(col)) << col.toStdString() << " " << row.value(col).toString().toStdString();
                else EXPECT_EQ(row.value(col).toDouble(), it->second) << col.toStdString();
            }
            EXPECT_EQ(row.value("LateCounter").toInt(), c.numbers.count("LateMinute") ? 1 : 0);
            EXPECT_EQ(row.value("EarlyCounter").toInt(), c.numbers.count("EarlyMinute") ? 1 : 0);
            EXPECT_EQ(row.value("Name").toString(), "Ann");
            EXPECT_EQ(row.value("Dep").toString(), "Works");
        }
    }
    setCode(kDay, "A");
}

// On the night whose overtime starts before its window, a leave of each
// kind over its first two hours counts in its own column and the rest of
// the night is worked; a name that is no kind counts as other leave.
TEST_F(Settlement, EachLeaveKindCountsOnANightWhoseOvertimeStartsBeforeItsWindow) {
    ForcedLanguage zht("zht");
    addShift(kNightEarlyOvertime);
    setCode(kDay, "Z");
    swipe(kCard, kDay, "21:55:00");
    swipe(kCard, kDay.addDays(1), "07:05:00");
    // The kinds' columns in the order of their codes (1-9, A-E), then the other leave.
    const QStringList columns{"Sick",    "Personal", "Special", "Marry",      "Maternity", "Firm",     "Injured", "Funeral",
                              "Firm2",   "Train",    "Maternity2", "Deferred1", "OverWork", "ForgetCard", "Other"};
    for (qsizetype k = 0; k < columns.size(); ++k) {
        SCOPED_TRACE(columns[k].toStdString());
        exec("DELETE FROM Keyin");
        const QString name = k < 14 ? tc::GetWord(224 + int(k)) : QStringLiteral("Picnic");
        leave(kCard, name, kDay, "2200", kDay, "2359");
        const tc::settle::RunReport report = settle(kDay, kDay);
        ASSERT_TRUE(report.errors.isEmpty());
        EXPECT_TRUE(report.leaveNotApplied.isEmpty());
        const QSqlRecord row = processRow(kCard, kDay);
        for (const QString& c : columns) EXPECT_EQ(row.value(c).toDouble(), c == columns[k] ? 119 : 0) << c.toStdString();
        EXPECT_EQ(row.value("wHour").toDouble(), 361);
        EXPECT_EQ(row.value("Status").toString(), name + "119" + tc::GetWord(217));
    }
}

// A leave of days that ends in the morning moves the day's start to its
// end, and the day's row names the leave; a leave that stands for a
// night's clock-in moves it to its end on its own date.
TEST_F(Settlement, LeaveEndingInTheMorningMovesTheStart) {
    ForcedLanguage zht("zht");
    addShift(kSeeded8);
    setCode(kDay, "Z");
    swipe(kCard, kDay, "09:40:00");
    swipe(kCard, kDay, "18:00:00");
    leave(kCard, QString::fromUtf8("事假"), kDay.addDays(-2), "0900", kDay, "1000");
    ASSERT_TRUE(settle(kDay, kDay).errors.isEmpty());
    const QSqlRecord row = processRow(kCard, kDay);
    EXPECT_EQ(row.value("StartTime").toString(), kDay.toString(Qt::ISODate) + " 10:00:00");
    EXPECT_EQ(row.value("KeyinName").toString(), QString::fromUtf8("事假"));
    EXPECT_EQ(row.value("Personal").toInt(), 60);
    EXPECT_TRUE(row.isNull("LateMinute"));

    // A night whose first period is on leave and whose one swipe is the
    // clock-out: the leave stands for the clock-in, and the day starts at
    // its end, on the next date.
    addShift({"N", "2000", "1000", "8", "1", "2200", "0200", "0300", "0700", "", ""});
    setCode(kDay, "N");
    exec("DELETE FROM Access");
    exec("DELETE FROM Keyin");
    swipe(kCard, kDay.addDays(1), "07:05:00");
    leave(kCard, QString::fromUtf8("病假"), kDay, "2200", kDay.addDays(1), "0200");
    ASSERT_TRUE(settle(kDay, kDay).errors.isEmpty());
    const QSqlRecord night = processRow(kCard, kDay);
    EXPECT_EQ(night.value("StartTime").toString(), kDay.addDays(1).toString(Qt::ISODate) + " 02:00:00");
    EXPECT_EQ(night.value("Sick").toInt(), 240);
    EXPECT_EQ(night.value("wHour").toInt(), 240);
    setCode(kDay, "A");
}

// A leave stored with its hours in another script's digits (a full-width
// "１３00", as an earlier version stored what a full-width input method
// typed) is settled as that hour: the afternoon is leave, not left early.
TEST_F(Settlement, ALeaveStoredInAnotherScriptsDigitsCounts) {
    ForcedLanguage zht("zht");
    addShift(kSeeded8);
    setCode(kDay, "Z");
    swipe(kCard, kDay, "09:00:00");
    swipe(kCard, kDay, "12:00:00");
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES (?, ?, ?, ?, ?, ?)",
         {kCard, QString::fromUtf8("病假"), kva::schema::dateText(kDay), kva::schema::dateText(kDay),
          QString::fromUtf8("１３00"), QString::fromUtf8("١٨٠٠")});
    ASSERT_TRUE(settle(kDay, kDay).errors.isEmpty());
    const QSqlRecord row = processRow(kCard, kDay);
    EXPECT_EQ(row.value("Sick").toInt(), 300);
    EXPECT_TRUE(row.isNull("EarlyMinute")) << row.value("EarlyMinute").toString().toStdString();
    setCode(kDay, "A");
}

// The first and last swipe inside the shift's window, to the minute.
TEST_F(Settlement, SwipeWindows) {
    const QStringList wide{"Z", "0600", "2300", "9", "0", "0900", "1200", "1300", "1800", "", ""};
    const QStringList endsAt1800{"Z", "0600", "1800", "9", "0", "0900", "1200", "1300", "1800", "", ""};
    const struct {
        const char* what;
        QStringList shift;
        std::vector<At> swipes;
        const char *start, *end;  // "" for Null
    } cases[] = {
        {"first and last of three", wide, {{0, "12:01:00"}, {0, "08:55:00"}, {0, "18:02:00"}}, "2025-03-04 08:55:00",
         "2025-03-04 18:02:00"},
        {"half a minute past the window's end", endsAt1800, {{0, "08:55:00"}, {0, "18:00:30"}}, "2025-03-04 08:55:00",
         "2025-03-04 08:55:00"},
        {"the window's end minute", endsAt1800, {{0, "08:55:00"}, {0, "18:00:00"}}, "2025-03-04 08:55:00",
         "2025-03-04 18:00:00"},
        {"before the window", wide, {{0, "05:59:00"}}, "", ""},
        {"one night", kNight, {{0, "21:57:00"}, {1, "06:03:00"}, {1, "08:01:00"}}, "2025-03-04 21:57:00",
         "2025-03-05 06:03:00"},
        // A swipe at 00:00 is written as made.
        {"a lone swipe at midnight", kNight, {{1, "00:00:00"}}, "2025-03-05 00:00:00", "2025-03-05 00:00:00"},
        {"a first swipe at midnight", kNight, {{1, "00:00:00"}, {1, "06:03:00"}}, "2025-03-05 00:00:00",
         "2025-03-05 06:03:00"},
        {"a last swipe at midnight", kNight, {{0, "21:57:00"}, {1, "00:00:00"}}, "2025-03-04 21:57:00",
         "2025-03-05 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* t : {"Access", "Process"}) exec(QString("DELETE FROM %1").arg(t));
        addShift(c.shift);
        setCode(kDay, "Z");
        for (const At& s : c.swipes) swipe(kCard, kDay.addDays(s.day), s.time);
        swipe(kCard, kDay, "12:00:00", 1);  // not an attendance swipe
        settle(kDay, kDay);
        const QSqlRecord row = processRow(kCard, kDay);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.value("StartTime").toString(), QString(c.start));
        EXPECT_EQ(row.value("EndTime").toString(), QString(c.end));
    }
}

// Shift windows and swipes named by the clock on the wall settle the same
// whatever the local zone: an hour a clock change skips (a controller not
// yet moved stamps it), the midnight a change skips and the hour repeated
// in autumn are minutes like any other.
TEST_F(Settlement, WallClockWindowsSettleAsUnderUtc) {
    const struct {
        const char* zone;
        QDate day;
        QStringList shift;
        std::vector<At> swipes;
    } cases[] = {
        // The spring night: a window ending in the skipped hour, then one starting in it.
        {"Europe/Berlin", QDate(2025, 3, 29), {"Z", "1700", "0230", "8", "1", "1800", "2200", "2230", "0230", "", ""},
         {{0, "17:55:00"}, {1, "02:30:00"}}},
        {"Europe/Berlin", QDate(2025, 3, 30), {"Z", "0230", "2359", "8", "0", "0900", "1200", "1300", "1800", "", ""},
         {{0, "02:40:00"}, {0, "18:05:00"}}},
        // The autumn night's repeated hour.
        {"Europe/Berlin", QDate(2025, 10, 26), {"Z", "0230", "2359", "8", "0", "0900", "1200", "1300", "1800", "", ""},
         {{0, "02:40:00"}, {0, "18:05:00"}}},
        // The midnight a change skips: a window from it, and a night's window across it.
        {"America/Santiago", QDate(2025, 9, 7), {"Z", "0000", "2359", "8", "0", "0900", "1200", "1300", "1800", "", ""},
         {{0, "00:05:00"}, {0, "18:05:00"}}},
        {"America/Santiago", QDate(2025, 9, 6), {"Z", "1500", "0030", "8", "1", "1600", "2000", "2030", "0030", "", ""},
         {{0, "15:55:00"}, {1, "00:30:00"}}},
    };
    auto settled = [&](const auto& c) {
        for (const char* t : {"Access", "Keyin", "Process"}) exec(QString("DELETE FROM %1").arg(t));
        addShift(c.shift);
        setCode(c.day, "Z");
        for (const At& s : c.swipes) swipe(kCard, c.day.addDays(s.day), s.time);
        swipe(kOther, c.day, "08:00:00");
        EXPECT_TRUE(settle(c.day, c.day).ran);
        const QSqlRecord row = processRow(kCard, c.day);
        QStringList out;
        for (const char* col : {"Status", "StartTime", "EndTime", "wHour", "LateMinute", "EarlyMinute", "TotEmptyTime"})
            out << QString("%1=%2").arg(col, row.value(col).toString());
        return out.join(", ");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        QString utc;
        {
            LocalZone zone("UTC");
            utc = settled(c);
        }
        // Worked in full, from the first swipe to the last.
        EXPECT_TRUE(utc.contains("wHour=480, LateMinute=, EarlyMinute=, TotEmptyTime=")) << qPrintable(utc);
        EXPECT_TRUE(utc.contains(QString("StartTime=%1 %2").arg(c.day.toString(Qt::ISODate), c.swipes[0].time)))
            << qPrintable(utc);
        LocalZone zone(c.zone);
        EXPECT_EQ(settled(c), utc);
    }
}

// Settling again replaces the days of the range, rows of cards that have
// left included, and keeps one row per card and day.
TEST_F(Settlement, SettlingAgainKeepsOneRowPerCard) {
    swipe(kCard, kDay, "08:50:00");
    swipe(kCard, kDay, "18:10:00");
    exec("INSERT INTO Process (ID, ProcDate, Status) VALUES ('gone', ?, 'old')", {kva::schema::dateText(kDay)});
    exec("INSERT INTO Process (ID, ProcDate, Status) VALUES ('gone', ?, 'kept')",
         {kva::schema::dateText(kDay.addDays(1))});
    for (int i = 0; i < 2; ++i) {
        const auto report = settle(kDay, kDay);
        EXPECT_EQ(report.rowsWritten, 2);
        EXPECT_EQ(report.daysSettled, 1);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate = ?", {kva::schema::dateText(kDay)}).toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ID = 'gone'").toInt(), 1);

    // A reversed range changes nothing.
    const auto reversed = settle(kDay, kDay.addDays(-1));
    EXPECT_FALSE(reversed.ran);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 3);
}

// A stop between employees: the days before are settled, the day in
// progress keeps its old rows, later days are not touched.
TEST_F(Settlement, AStopKeepsTheDayInProgress) {
    employee("00003", "Cid");
    employee("00004", "Dee");
    const QDate day2 = kDay.addDays(1), day3 = kDay.addDays(2);
    for (const QDate& d : {kDay, day2, day3})
        exec("INSERT INTO Process (ID, ProcDate, Status) VALUES (?, ?, 'old')", {kCard, kva::schema::dateText(d)});

    struct StopAt : tc::settle::RunObserver {
        std::atomic_bool stop{false};
        QList<QDate> days;
        void dayStarted(const QDate& d) override { days << d; }
        void employeeDone(const QString&, qint64 done, qint64) override {
            if (done == 4 + 3) stop = true;  // the third employee of the second day
        }
    } observer;
    const auto report = settle(kDay, day3, &observer, &observer.stop);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.daysSettled, 1);
    EXPECT_EQ(observer.days, (QList<QDate>{kDay, day2}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate = ?", {kva::schema::dateText(kDay)}).toInt(), 4);
    EXPECT_EQ(processRow(kCard, day2).value("Status").toString(), "old");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate = ?", {kva::schema::dateText(day2)}).toInt(), 1);
    EXPECT_EQ(processRow(kCard, day3).value("Status").toString(), "old");

    // A stop after the last employee of a day: that day is written, the
    // next one not begun.
    struct StopAtDayEnd : tc::settle::RunObserver {
        std::atomic_bool stop{false};
        QList<QDate> days;
        void dayStarted(const QDate& d) override { days << d; }
        void employeeDone(const QString&, qint64 done, qint64) override { stop = done == 4; }
    } atEnd;
    const auto ended = settle(day2, day3, &atEnd, &atEnd.stop);
    EXPECT_TRUE(ended.stopped);
    EXPECT_EQ(ended.daysSettled, 1);
    EXPECT_EQ(atEnd.days, QList<QDate>{day2});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate = ?", {kva::schema::dateText(day2)}).toInt(), 4);
    EXPECT_EQ(processRow(kCard, day3).value("Status").toString(), "old");
}

// The write lock is held only while a day's rows are written: another
// program that waits for no lock stores its swipes while the employees are
// worked out.
// A run cut between its days leaves its range noted until a run settles it
// whole: a run over part of it leaves the rest noted, and a run of one day
// notes nothing of its own.
TEST_F(Settlement, ARangeLeftHalfSettledStaysNotedUntilSettledWhole) {
    auto marks = [] {
        QList<tc::SettleMark> m;
        EXPECT_TRUE(tc::readSettleMarks(kva::db::connection(), &m));
        QStringList out;
        for (const tc::SettleMark& x : m)
            out << x.first.toString("MM-dd") + ".." + x.last.toString("MM-dd") + " to " + x.settledTo.toString("MM-dd") +
                       (x.atWork ? " at work" : "");
        return out;
    };
    struct StopAtDay : tc::settle::RunObserver {
        std::atomic_bool stop{false};
        int days = 0;
        void dayStarted(const QDate&) override { stop = ++days == 3; }
    } observer;
    const auto cut = settle(kDay, kDay.addDays(4), &observer, &observer.stop);
    ASSERT_TRUE(cut.stopped);
    EXPECT_EQ(cut.daysSettled, 2);
    EXPECT_EQ(marks(), QStringList{"03-04..03-08 to 03-05"});
    const struct {
        int from, to;  // days after kDay
        QStringList left;
    } runs[] = {
        {4, 4, {"03-04..03-07 to 03-05"}},
        {1, 2, {"03-04..03-04 to 03-05", "03-07..03-07 to 03-05"}},
        {0, 3, {}},
        {0, 0, {}},
    };
    for (const auto& r : runs) {
        const auto report = settle(kDay.addDays(r.from), kDay.addDays(r.to));
        ASSERT_TRUE(report.failure.isEmpty() && !report.stopped) << qPrintable(report.failure);
        EXPECT_EQ(marks(), r.left) << r.from << ".." << r.to;
    }
}

TEST_F(Settlement, AnotherProgramWritesWhileTheDaysAreWorkedOut) {
    QSqlDatabase other;
    {
        kva::test::ScopedBusyTimeout none(0);
        other = kva::db::open(kva::db::databasePath(), "other-program");
    }
    struct Collect : tc::settle::RunObserver {
        QSqlDatabase db;
        int stored = 0;
        QString error;
        void employeeDone(const QString&, qint64, qint64) override {
            if (kva::db::exec(db, "INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('99999', 'Col', "
                                  "'2030-01-01 08:00:00', 'Normal', 0)", {}, &error))
                ++stored;
        }
    } collect;
    collect.db = other;
    const auto report = settle(kDay, kDay.addDays(2), &collect);
    EXPECT_EQ(report.daysSettled, 3);
    EXPECT_EQ(collect.stored, 6) << collect.error.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 6);
}

// An employee-day that cannot be settled writes no row and is listed once
// with its card, day and reason; the others are settled, and nothing of it
// reaches the next employee.
TEST_F(Settlement, DaysThatCannotBeSettled) {
    ForcedLanguage zht("zht");
    exec("INSERT INTO ClassData (CsNum, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe)"
         " VALUES ('Q', '0100', '2359', '9', '0', '0', '0', '9:00', '1200', '1300', '1800')");
    kva::calendar::addDefaultCalendar(kva::db::connection(), "own");
    exec("DELETE FROM ClassType WHERE ID = 'own' AND \"Month\" = '3'");
    kva::calendar::addDefaultCalendar(kva::db::connection(), "odd");
    employee("00003", "Cid", "own");   // no March
    employee("00004", "Dee", "odd");   // codes set below
    employee("00005", "Eve", "  ");    // a blank calendar name: the default one
    employee("00006", "Fay", "default");  // the default one named in another language
    swipe(kOther, kDay, "08:50:00");
    swipe(kOther, kDay, "18:10:00");

    const struct {
        const char* code;  // nullptr: Null cell
        const char* reason;
    } cases[] = {
        {nullptr, "is empty"},
        {"X", "shift code \"X\" is not defined"},
        {"", "shift code \"\" is not defined"},
        {"00004", "shift code \"00004\" is not defined"},  // a card, not a shift
        {"Q", "CsAs \"9:00\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        setCode(kDay, c.code ? QString(c.code) : QString(), "odd");
        const auto report = settle(kDay, kDay);
        ASSERT_EQ(report.errors.size(), 2);
        QStringList cards, reasons;
        for (const auto& e : report.errors) {
            cards << e.card;
            reasons << e.reason;
            EXPECT_EQ(e.day, kDay);
        }
        EXPECT_EQ(cards, (QStringList{"00003", "00004"}));
        EXPECT_TRUE(reasons[0].contains("no month 3")) << reasons[0].toStdString();
        EXPECT_TRUE(reasons[1].contains(c.reason)) << reasons[1].toStdString();
        EXPECT_TRUE(processRow("00003", kDay).isEmpty());
        EXPECT_TRUE(processRow("00004", kDay).isEmpty());
        // The next employee is settled by its own calendar.
        EXPECT_EQ(processRow("00005", kDay).value("Status").toString(), QString::fromUtf8("曠職540分鐘"));
        EXPECT_EQ(processRow("00006", kDay).value("Status").toString(), QString::fromUtf8("曠職540分鐘"));
        EXPECT_EQ(processRow(kOther, kDay).value("Status").toString(), QString::fromUtf8("正常上下班"));
    }
    EXPECT_TRUE(boxes.calls.isEmpty());
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("card 00003, 2025-03-04: calendar \"own\" has no month 3")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("card 00004, 2025-03-04: shift code \"X\" is not defined")) << logged.toStdString();
}

// Names as a staff import stores them, with blanks around them, name the
// one calendar shown alike: each employee is settled by it. A calendar kept
// under a name with a blank beside one without is its own: an employee
// naming it exactly is settled by its cells, one whose name is shown alike
// by both by neither (reported). A cell's code and a leave's kind are read
// the same way, and a card whose day cannot be settled keeps the row it had.
TEST_F(Settlement, NamesWithBlanksAroundThemAreSettledAsShownAndAnUnsettledDayKeepsItsRow) {
    const QString dayOff = tc::GetWord(209);
    kva::calendar::addDefaultCalendar(kva::db::connection(), "Night");
    setCode(kDay, "H", "Night");
    kva::calendar::addDefaultCalendar(kva::db::connection(), "Night ");  // stored so by an older release
    setCode(kDay, "G", "Night ");
    kva::calendar::addDefaultCalendar(kva::db::connection(), " Late");   // kept only with its blank
    setCode(kDay, "H ", " Late");
    kva::calendar::addDefaultCalendar(kva::db::connection(), "Gone");
    exec("DELETE FROM ClassType WHERE ID = 'Gone' AND \"Month\" = '3'");
    const struct {
        const char* card;
        const char* classId;
        const char* status;  // nullptr: the old row stays; "": no row
    } staff[] = {
        {"00003", "Night ", ""}, {"00004", " night", nullptr}, {"00005", "Night", "H"},
        {"00006", "Late", "H"},  {"00007", "Late  ", "H"},     {"00008", " Gone ", nullptr},
    };
    // The staff come in through the console's staff import, which keeps the
    // blanks its file holds.
    QByteArray lines;
    for (const auto& e : staff) {
        lines += QString("E%1,%1,x,Works,,,2024/01/01,2024/01/01,2030/12/31,%2\r\n").arg(e.card, e.classId).toUtf8();
        exec("INSERT INTO Process (ID, ProcDate, Status) VALUES (?, ?, 'old')", {e.card, kva::schema::dateText(kDay)});
    }
    QFile file(site.path("staff.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    file.close();
    const gm::TableTextOutcome imported =
        gm::ImportTableText(kva::db::connection(), "Employee", file.fileName(), false);
    ASSERT_TRUE(imported.ok) << qPrintable(imported.notes.join("\n"));
    ASSERT_EQ(imported.rows, 6);
    ASSERT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '00004'").toString(), " night");
    leave(kCard, QString::fromUtf8(" 病假 "), kDay, "0900", kDay, "1800");

    const auto report = settle(kDay, kDay);
    ASSERT_EQ(report.errors.size(), 2);
    EXPECT_EQ(report.errors[0].card, "00004");
    EXPECT_TRUE(report.errors[0].reason.contains("shown alike by Night, Night ")) << qPrintable(report.errors[0].reason);
    EXPECT_EQ(report.errors[1].card, "00008");
    EXPECT_TRUE(report.errors[1].reason.contains("no month 3")) << qPrintable(report.errors[1].reason);
    for (const auto& e : staff) {
        SCOPED_TRACE(e.card);
        const QSqlRecord row = processRow(e.card, kDay);
        if (!e.status) EXPECT_EQ(row.value("Status").toString(), "old");
        else if (*e.status) EXPECT_EQ(row.value("Status").toString(), dayOff);
        else EXPECT_TRUE(row.isEmpty());
    }
    EXPECT_EQ(processRow(kCard, kDay).value("Sick").toDouble(), 480);
    EXPECT_EQ(report.rowsWritten, 2 + 3);

    // A row the database refuses leaves its card's old row too; the rest of
    // the day is written.
    exec("UPDATE Process SET Status = 'old' WHERE ID = '00005'");
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Process WHEN NEW.ID = '00005'"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto refused = settle(kDay, kDay);
    QStringList cards;
    for (const auto& e : refused.errors) cards << e.card;
    EXPECT_EQ(cards, (QStringList{"00004", "00008", "00005"}));
    ASSERT_EQ(refused.errors.size(), 3);
    EXPECT_TRUE(refused.errors[2].reason.startsWith("refused")) << qPrintable(refused.errors[2].reason);
    EXPECT_EQ(processRow("00005", kDay).value("Status").toString(), "old");
    EXPECT_EQ(processRow("00006", kDay).value("Status").toString(), dayOff);
    EXPECT_EQ(refused.rowsWritten, 2 + 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate = ?", {kva::schema::dateText(kDay)}).toInt(), 7);
}

// One run at a time: while one runs, a second is refused and changes nothing.
TEST_F(Settlement, OneRunAtATime) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    struct Hold : tc::settle::RunObserver {
        std::function<void()> onDay;
        void dayStarted(const QDate&) override { onDay(); }
    } hold;
    hold.onDay = [&] {
        std::unique_lock l(m);
        inside = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    };
    tc::settle::RunReport first;
    std::thread worker([&] {
        first = tc::settle::settleRange(kva::db::connection(), kDay, kDay, std::atomic_bool{false}, &hold);
        kva::db::closeThreadConnection();
    });
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return inside; });
    }
    const auto second = settle(kDay, kDay);
    EXPECT_FALSE(second.ran);
    EXPECT_FALSE(second.failure.isEmpty());
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_TRUE(first.ran);
    EXPECT_EQ(first.rowsWritten, 2);
}

// On a worker thread: progress and the report arrive queued, and a second
// start is refused while the first runs.
TEST_F(Settlement, WorkerThread) {
    tc::settle::SettlementRun run;
    QList<qint64> progress;
    QList<tc::settle::RunReport> reports;
    QObject::connect(&run, &tc::settle::SettlementRun::progress, &run,
                     [&](const QString&, qint64 value, qint64 maximum) {
                         progress << value;
                         EXPECT_EQ(maximum, 2 * 7);
                     });
    QObject::connect(&run, &tc::settle::SettlementRun::finished,
                     &run, [&](const tc::settle::RunReport& r) { reports << r; });
    ASSERT_TRUE(run.start(kDay, kDay.addDays(6)));
    run.wait();
    EXPECT_TRUE(reports.isEmpty());  // nothing arrives before the events run
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].daysSettled, 7);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 14);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 14);

    // A start while a run is going on is refused.
    ASSERT_TRUE(run.start(kDay, kDay.addDays(6)));
    EXPECT_FALSE(run.start(kDay, kDay));
    run.wait();
}

} // namespace
