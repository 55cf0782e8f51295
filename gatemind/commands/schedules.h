#pragma once
// The console's two daily schedules, the scheduled clock adjustment and the
// scheduled download, and the clock passes they run.
//
// A schedule has due slots: days the kind picks, each at the start time.
//   kind 0  every N days: the days N, 2N, ... after the last run;
//   kind 1  every N weeks: the flagged weekdays once N whole weeks (7N days)
//           have passed since the last run;
//   kind 2  monthly, by the day of the month (its number as typed, without a
//           leading zero) or by a weekday in week k of the month (days
//           7(k-1)+1 to 7k; "last week" is the month's last seven days).
// A schedule is due when the latest slot up to now lies after the day of
// its last run, so it runs at most once per slot, and a slot missed while
// the console was not running runs once when it is next started. A schedule
// that never ran is due in the minute of its start time, on any day.
//
// The passes run on the link thread as jobs.
#include "gatemind/records/saverecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace gm {

class ConsoleSettings;
struct JobContext;
struct SwipeContext;

struct Schedule {
    int timeStyle = 0;            // 0 every N days, 1 weekly, 2 monthly; others never run
    QTime startTime{0, 0};        // hours and minutes
    int everyday = 1;             // N of kinds 0 and 1
    QString monthDate = "1";      // kind 2 by day
    int monthWeek = 1;            // kind 2 by weekday: 1..4, 5 = last week
    QString monthWeekday = "0";   // kind 2 by weekday: "1".."7", Monday = "1"
    QString wWeek = "0000000";    // kind 1: weekday flags, Monday first
    bool monthChoise = false;     // kind 2: true by day, false by week and weekday
    QDate completeDate;           // day of the last run; null = never run

    // The clock-adjust (ad...) and download (adRev...) schedules of the settings.
    static Schedule clockAdjust(const ConsoleSettings& s);
    static Schedule download(const ConsoleSettings& s);
};

// Whether day d lies in week `week` of its month (1..4: days 7(k-1)+1..7k;
// 5: the month's last seven days; anything else: no day).
bool InMonthWeek(const QDate& d, int week);
// The latest due slot of the schedule at `now`, or an invalid QDateTime when
// the schedule is not due.
QDateTime DueSlot(const Schedule& s, const QDateTime& now);
inline bool IsDue(const Schedule& s, const QDateTime& now) { return DueSlot(s, now).isValid(); }

// The clock value of a date the settings store keeps (0 = never): null for
// the settings' zero day.
QDate CompleteDay(const QDateTime& stored);

namespace Module1 {

// The start-up clock pass: every door in door-number order gets its clock
// set from the computer's clock, first without seconds, then with them, with
// no log rows and no messages; answers a door's line still owes to record
// requests are read and stored (`swipe`) before it.
void SyncAllClocks(JobContext& ctx, const SwipeSettings& swipe = {});
// The scheduled clock adjustment's pass: the controller sockets made ready,
// the command window's word "TimeAdjust" left for its next opening, then the
// clock pass.
void TimeAdjustPass(JobContext& ctx, const SwipeSettings& swipe = {});
// The scheduled download's pass: the sockets made ready, then the
// receive-all pass over every door.
void ScheduledReceive(JobContext& ctx, SwipeContext& sc);

} // namespace Module1
} // namespace gm
