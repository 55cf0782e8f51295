#include "gatemind/commands/schedules.h"

#include "gatemind/collection/olderdownload.h"

#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/collection/collect.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/core/consolesettings.h"
#include "platform/db.h"
#include "platform/walltime.h"

#include <QSqlQuery>

namespace gm {

namespace {

// How far back a slot of the monthly kinds is looked for: a missed slot
// older than a year is not made up any more.
constexpr int kLookBackDays = 366;

// A slot as the wall clock names it: 02:30 of a night the clock skips that
// hour is a slot of that day, run when the clock first reads past it.
QDateTime at(const QDate& d, const QTime& t) { return kva::wallTime(d, QTime(t.hour(), t.minute(), 0)); }

// The latest day in (after, today] that `matches`, skipping today when the
// start time has not come yet; null when none.
template <class Pred>
QDate latestSlotDay(const QDate& today, const QDate& after, bool todayStarted, Pred matches, int lookBack) {
    for (int back = todayStarted ? 0 : 1; back <= lookBack; ++back) {
        const QDate d = today.addDays(-back);
        if (after.isValid() && d <= after) break;
        if (matches(d)) return d;
    }
    return {};
}

} // namespace

Schedule Schedule::clockAdjust(const ConsoleSettings& s) {
    Schedule r;
    r.timeStyle = s.AdTimeStyle;
    r.startTime = s.AdStartTime.time();
    r.everyday = s.AdEveryday;
    r.monthDate = s.AdMonthDate;
    r.monthWeek = s.AdMonthWeek;
    r.monthWeekday = s.AdMonthWeekday;
    r.wWeek = s.AdWWeek;
    r.monthChoise = s.AdMonthChoise;
    r.completeDate = CompleteDay(s.CompleteDate);
    return r;
}

Schedule Schedule::download(const ConsoleSettings& s) {
    Schedule r;
    r.timeStyle = s.AdRevTimeStyle;
    r.startTime = s.AdRevStartTime.time();
    r.everyday = s.AdRevEveryday;
    r.monthDate = s.AdRevMonthDate;
    r.monthWeek = s.AdRevMonthWeek;
    r.monthWeekday = s.AdRevMonthWeekday;
    r.wWeek = s.AdRevWWeek;
    r.monthChoise = s.AdRevMonthChoise;
    r.completeDate = CompleteDay(s.RevCompleteDate);
    return r;
}

QDate CompleteDay(const QDateTime& stored) {
    if (!stored.date().isValid() || stored.date() <= ConsoleSettings::zeroDate().date()) return {};
    return stored.date();
}

bool InMonthWeek(const QDate& d, int week) {
    if (!d.isValid()) return false;
    if (week >= 1 && week <= 4) return d.day() > 7 * (week - 1) && d.day() <= 7 * week;
    if (week == 5) return d.day() > d.daysInMonth() - 7;
    return false;
}

QDateTime DueSlot(const Schedule& s, const QDateTime& now) {
    const QDate today = now.date();
    const QTime start(s.startTime.hour(), s.startTime.minute());
    const QTime nowMinute(now.time().hour(), now.time().minute());
    const bool started = start <= nowMinute;
    if (!s.completeDate.isValid()) {
        // Never run: the start minute itself, whatever the kind.
        return nowMinute == start ? at(today, start) : QDateTime();
    }
    const QDate last = s.completeDate;
    if (last >= today) return {};

    QDate day;
    switch (s.timeStyle) {
    case 0: {
        // The slots are the days n, 2n, ... after the last run.
        const int n = qMax(s.everyday, 1);
        qint64 k = last.daysTo(today) / n;
        if (k >= 1 && last.addDays(k * n) == today && !started) --k;
        if (k >= 1) day = last.addDays(k * n);
        break;
    }
    case 1: {
        const int weeks = qMax(s.everyday, 0);
        const QString flags = s.wWeek;
        auto matches = [&](const QDate& d) {
            const int wd = d.dayOfWeek();
            return last.daysTo(d) >= 7 * weeks && wd <= flags.size() && flags.at(wd - 1) == QLatin1Char('1');
        };
        day = latestSlotDay(today, last, started, matches, kLookBackDays);
        break;
    }
    case 2:
        if (s.monthChoise) {
            const QString wanted = s.monthDate;
            day = latestSlotDay(today, last, started,
                                [&](const QDate& d) { return QString::number(d.day()) == wanted; }, kLookBackDays);
        } else {
            bool ok = false;
            const int weekday = s.monthWeekday.trimmed().toInt(&ok);
            if (!ok || weekday < 1 || weekday > 7) break;
            day = latestSlotDay(
                today, last, started,
                [&](const QDate& d) { return d.dayOfWeek() == weekday && InMonthWeek(d, s.monthWeek); },
                kLookBackDays);
        }
        break;
    default:
        break;
    }
    return day.isValid() ? at(day, start) : QDateTime();
}

namespace Module1 {

void SyncAllClocks(JobContext& ctx, const SwipeSettings& swipe) {
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT DoorNo, Channel, IPphone FROM Door ORDER BY DoorNo", {}, &err)) {
        ReportError(QString(), err, "Module1.SyncAllClocks");
        return;
    }
    struct Row {
        QString doorNo, channel, ip;
    };
    QList<Row> rows;
    while (q.next()) rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    q.finish();
    for (const Row& r : rows) {
        if (ctx.stop.StopFlag.load()) break;
        const int socket = GetSocketIndex(ctx, r.ip);
        if (RefuseDoor(ctx, socket, r.doorNo)) continue;
        TakeOwedAnswers(ctx, swipe, {r.doorNo});
        ViewJobs::Time(ctx, r.doorNo, socket, r.channel, true, {QString(), false});
        ViewJobs::Time(ctx, r.doorNo, socket, r.channel, true, {QString(), true});
    }
}

void TimeAdjustPass(JobContext& ctx, const SwipeSettings& swipe) {
    ConnectNow(ctx);
    ViewJobs::setPendingWord("TimeAdjust");
    SyncAllClocks(ctx, swipe);
}

void ScheduledReceive(JobContext& ctx, SwipeContext& sc) {
    ConnectNow(ctx);
    ReceiveAll(ctx, sc);
}

} // namespace Module1
} // namespace gm
