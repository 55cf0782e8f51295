#include "tallyclock/settlement/judge.h"

#include "tallyclock/settlement/keyin.h"
#include "tallyclock/settlement/minutes.h"

#include <algorithm>

namespace tc::settle {

namespace {

// The day judged by its swipes' times against the shift's limits, as if no
// leave were keyed: a day without swipes is absent the hours owed.
DayResult judgeBySteps(const QDate& day, const Shift& s, const Swipes& sw, const Words& w) {
    DayResult r;
    const int rs = sw.rs;
    const int re = sw.re;
    if (rs == 0 && re == 0) {
        if (s.noPeriods()) {
            r.status = w(209);
            return r;
        }
        r.totEmptyTime = int(roundEven(s.fullDay));
        // A shift whose periods give no start and end says so instead.
        if (s.classWS == 0 && s.classWE == 0) r.status = w(171);
        else if (r.totEmptyTime > 0) r.status = w(220) + minutesText(r.totEmptyTime) + w(217);
        return r;
    }

    const bool cross = s.crosses;
    const bool one = rs == re;
    const double full = s.fullDay;
    const int lateLimit = s.classWS + s.allowLate;
    const int earlyLimit = s.classWE + s.allowEarly;
    int& L = r.lateMinute;
    int& E = r.earlyMinute;
    QString& status = r.status;
    QString offDuty;
    auto late = [&](int t) { return processEarlyLate(t, cross, s, false); };
    auto early = [&](int t) { return processEarlyLate(t, cross, s, true); };
    auto lateText = [&](int m) { return w(210) + minutesText(m) + w(217); };
    auto earlyText = [&](int m) { return w(212) + minutesText(m) + w(217); };
    const QString blank = QStringLiteral(" ");

    if (!s.noPeriods() && !cross) {
        if (!one) {
            if (rs > lateLimit) {
                L = late(rs);
                if (L > 0) status = lateText(L);
                r.wHour = full - L;
            } else {
                status = w(211);
            }
            if (re < earlyLimit) {
                E = early(re);
                if (status != w(211)) status += E > 0 ? earlyText(E) : blank + w(213);
                else status = E > 0 ? status + blank + earlyText(E) : w(214);
                r.wHour = full - L - E;
            } else if (status != w(211) && status != w(214)) {
                status = lateText(L) + blank + w(213);
                r.wHour = full - L - E;
            } else {
                offDuty = w(213);
            }
            if ((status == w(211) && offDuty == w(213)) || status == w(214)) {
                status = w(214);
                r.wHour = full;
            }
        } else {
            if (rs <= lateLimit) {
                status = w(211) + blank + w(215);
            } else if (rs >= earlyLimit) {
                status = w(216) + blank + w(213);
            } else {
                L = late(rs);
                E = early(rs);
                if (L > E) status = E > 0 ? w(216) + blank + earlyText(E) : w(216);
                else status = lateText(L) + blank + w(215);
            }
        }
    } else if (!s.noPeriods()) {
        const int otStart = mark(s.cs);
        if (!s.cs.isEmpty() && s.classWE > otStart) {
            // Periods A and B end before midnight and C starts after it:
            // the swipes are judged by their times of day alone.
            if (one) {
                if (rs <= s.classWS && rs < s.classWE) {
                    status = w(211) + blank + w(215);
                } else if (rs < s.classWE) {
                    L = late(rs);
                    if (L > 0) status = lateText(L) + blank + w(215);
                } else {
                    offDuty = w(216) + blank + w(213);
                }
            } else {
                L = late(rs);
                status = L > 0 ? lateText(L) : w(211);
                E = early(re);
                offDuty = E > 0 ? earlyText(E) : w(213);
            }
            r.wHour = full - L - E;
            if (status == w(211) && offDuty == w(213)) {
                status = w(214);
                r.wHour = full;
            } else {
                status = status + blank + offDuty;
            }
        } else if (sw.firstDate == day && sw.lastDate == day) {
            if (one && rs > earlyLimit) {
                L = late(rs);
                if (L > 0) {
                    status = lateText(L) + blank + w(215);
                    r.wHour = full - L - E;
                } else {
                    status = w(211) + blank + w(215);
                }
            } else if (one && rs <= s.classWS) {
                status = w(211) + blank + w(215);
            } else if (!one && rs <= s.classWS && re >= s.classWE) {
                L = late(rs);
                E = early(re);
                r.wHour = full - L - E;
                if (L > 0) status = lateText(L);
                if (E > 0) status += blank + earlyText(E);
                if (L == 0 && E == 0) status = w(214);
            } else {
                if (rs > earlyLimit) {
                    L = late(rs);
                    if (L > 0) status = lateText(L);
                    r.wHour = full - L - E;
                }
                if (re < earlyLimit) {
                    E = early(re);
                    if (E > 0) {
                        status += blank + earlyText(E);
                        r.wHour = full - L - E;
                    }
                }
            }
        } else if (sw.firstDate == sw.lastDate && sw.firstDate > day) {
            if (re < earlyLimit) {
                E = early(re);
                if (E > 0) {
                    status = w(216) + blank + earlyText(E);
                    r.wHour = full - L - E;
                }
            } else if (!one) {
                L = late(rs);
                status = lateText(L);
                r.wHour = full - L - E;
            } else if (rs >= s.classWE) {
                status = w(216) + blank + w(213);
            }
        } else if (sw.firstDate.isValid() && sw.firstDate < sw.lastDate) {
            L = late(rs);
            E = early(re);
            r.wHour = full - L - E;
            if (L > 0) status = lateText(L);
            if (E > 0) status += blank + earlyText(E);
            if (L == 0 && E == 0) status = w(214);
        }
    }

    // Overtime.
    if (!cross && !s.cs.isEmpty() && !s.ce.isEmpty()) {
        QString prefix;
        if (s.noPeriods()) {
            status.clear();
            prefix = w(169);
        }
        if (s.classWS == 0 && s.classWE == 0) {
            L = 0;
            E = 0;
            status.clear();
        }
        const int otStart = mark(s.cs), otEnd = mark(s.ce);
        if (re > otStart) {
            if (re > otEnd) r.overTime = rs < otStart ? processTime(otStart, otEnd) : processTime(rs, otEnd);
            else r.overTime = (rs < otStart || one) ? processTime(otStart, re) : processTime(rs, re);
            if (r.overTime > 0) status += prefix + w(218) + minutesText(r.overTime) + w(217);
            else if (one && re >= otEnd) status += prefix + w(218) + w(216);
        }
    } else {
        const int seg = midnightSegment(s.as, s.ae, s.bs, s.be, s.cs, s.ce);
        if (!s.cs.isEmpty() && !s.ce.isEmpty() && !one) {
            r.overTime = segmentOverTime(seg, s, re);
            if (r.overTime > 0) status += blank + w(218) + minutesText(r.overTime) + w(217);
        }
    }
    return r;
}

// The first and last swipe as minuteStamp()s, -1 for none.
std::pair<qint64, qint64> swipeStamps(const QDate& day, const Swipes& sw) {
    if (sw.firstAt >= 0) return {sw.firstAt, sw.lastAt};
    if (sw.rs == 0 && sw.re == 0) return {-1, -1};
    return {minuteStamp(sw.firstDate.isValid() ? sw.firstDate : day, sw.rs),
            minuteStamp(sw.lastDate.isValid() ? sw.lastDate : day, sw.re)};
}

// Whether two results write the same figures into the day's row (a minutes
// column holds only what is above 0).
bool sameFigures(const DayResult& a, const DayResult& b) {
    auto written = [](double v) { return v > 0 ? v : 0.0; };
    if (written(a.wHour) != written(b.wHour) || written(a.overTime) != written(b.overTime) ||
        written(a.lateMinute) != written(b.lateMinute) || written(a.earlyMinute) != written(b.earlyMinute) ||
        written(a.totEmptyTime) != written(b.totEmptyTime) || written(a.other) != written(b.other))
        return false;
    for (size_t i = 0; i < a.leave.size(); ++i)
        if (written(a.leave[i]) != written(b.leave[i])) return false;
    return true;
}

// A day off of an overtime period alone: the overtime is the period's
// minutes between the two swipes that no entry covers, none on a day of one
// swipe; there is no regular minute for leave to take. The steps' row
// stands wherever its overtime is this, else it keeps their words for the
// minutes counted.
DayResult judgeDayOff(const QDate& day, const Shift& s, const Swipes& sw, const PlacedPeriods& p,
                      const QList<LeaveEntry>& entries, const Words& w) {
    DayResult r = judgeBySteps(day, s, sw, w);
    const QList<LeaveEntry> taken = takeEntries(entries, &r);
    const auto [first, last] = swipeStamps(day, sw);
    const int overtime = first >= 0 && last > first ? accountMinutes(p, first, last, taken).overtime : 0;
    if (std::max(0, r.overTime) == overtime) return r;
    r.overTime = overtime;
    if (overtime > 0)
        r.status = (s.crosses ? QStringLiteral(" ") : w(169)) + w(218) + minutesText(overtime) + w(217);
    else if (!s.crosses && first >= 0 && first == last)
        r.status = w(169) + w(218) + w(216);  // a lone swipe: the clock-in is missing
    else
        r.status.clear();
    return r;
}

} // namespace

DayResult evaluateDay(const QDate& day, const Shift& s, const Swipes& sw, const QList<LeaveEntry>& entries,
                      const LeaveKinds& kinds, const Words& w) {
    QString fault;
    const std::optional<PlacedPeriods> periods = placePeriods(s, day, &fault);
    if (!fault.isEmpty()) {
        // Periods that make no day cannot say which minutes the leave and the
        // overtime take: the swipes alone are judged, against the shift
        // without its overtime period, and the error log names the shift.
        Shift plain = s;
        plain.cs.clear();
        plain.ce.clear();
        DayResult r = judgeBySteps(day, plain, sw, w);
        r.log << QStringLiteral("shift \"%1\": %2; the day is judged by its swipes alone, without leave or overtime")
                     .arg(s.code, fault);
        return r;
    }
    // No period at all: the steps' day off.
    if (!periods) return judgeBySteps(day, s, sw, w);
    if (periods->regular.isEmpty()) return judgeDayOff(day, s, sw, *periods, entries, w);
    const auto [swipeFirst, swipeLast] = swipeStamps(day, sw);
    const bool swiped = swipeFirst >= 0;
    DayResult r;
    const QList<LeaveEntry> taken = takeEntries(entries, &r);
    // One swipe: the clock-in or the clock-out; a leave that covers where
    // the other would be stands for it.
    const bool one = swiped && swipeFirst == swipeLast;
    // A day without swipes that no entry covers is the steps' own case:
    // entries that cover no minute of the periods leave it as it is without
    // them.
    auto bySteps = [&] {
        DayResult steps = judgeBySteps(day, s, sw, w);
        steps.log = r.log + steps.log;
        return steps;
    };
    if (!swiped && taken.isEmpty()) return bySteps();
    OneSwipe lone;
    MinuteAccount a;
    if (one) {
        lone = accountOneSwipe(*periods, swipeFirst, taken, s.allowLate, s.allowEarly);
        a = lone.account;
    } else {
        a = accountMinutes(*periods, swipeFirst, swipeLast, taken);
    }
    if (!swiped && a.leaveMinutes == 0) return bySteps();
    // Within the shift's allowance a lateness (or early leaving) is none.
    auto allowed = [](int m, int allowance) { return m >= 1 && m <= allowance ? 0 : m; };
    const int late = allowed(a.late, s.allowLate), early = allowed(a.early, s.allowEarly);
    if (swiped) {
        r.lateMinute = late;
        r.earlyMinute = early;
        const double work = s.fullDay - a.leaveMinutes - late - early;
        if (a.worked > 0 && work > 0) r.wHour = work;
        r.overTime = a.overtime;
    } else {
        r.totEmptyTime = a.absent;
    }
    for (const LeaveTaken& t : a.leave) {
        bool known = false;
        const QString code = kinds.codeOf(t.entry->name, &known);
        leaveType(known ? code : QString(), t.minutes, &r);
    }
    // A day no entry covers keeps the steps' row, its status text included,
    // wherever its figures are these.
    if (a.leave.isEmpty()) {
        DayResult steps = judgeBySteps(day, s, sw, w);
        if (sameFigures(steps, r)) return steps;
    }

    QString& status = r.status;
    const QString blank = QStringLiteral(" ");
    if (swiped) {
        // The words of the leave routine of a same-day shift, else those of
        // the day's judging.
        const bool leaveWords = !s.crosses && !a.leave.isEmpty();
        if (one && !lone.standsIn) {
            // The missed clock-in or clock-out keeps its word.
            if (lone.clockIn) {
                status = late > 0 ? w(210) + minutesText(late) + w(217) : w(211);
                status += blank + w(215);
            } else {
                status = w(216);
                if (early > 0) status += blank + w(212) + minutesText(early) + w(217);
                else status += blank + w(213);
            }
        } else {
            if (late > 0) status += w(leaveWords ? 239 : 210) + minutesText(late) + w(217);
            if (early > 0) status += w(leaveWords ? 240 : 212) + minutesText(early) + w(217);
        }
        for (const LeaveTaken& t : a.leave) status += t.entry->name + minutesText(t.minutes) + w(217);
        if (status.isEmpty()) status = w(214);
        // Overtime follows, after a blank on a night.
        if (r.overTime > 0) status += (s.crosses ? blank : QString()) + w(218) + minutesText(r.overTime) + w(217);
        if (a.leave.size() == 1) r.keyinName = a.leave.first().entry->name;
        // A night's first swipe at 00:00 is the first swipe, not the mark of none.
        if (s.crosses && sw.firstAt >= 0 && sw.firstDate.isValid()) {
            const int firstTime = int(sw.firstAt - minuteStamp(sw.firstDate, 0));
            if (firstTime != sw.rs) r.startTime = firstTime;
        }
        // A leave that stands for a missed clock-in starts the day at its
        // end (that of the entries that continue it), on its own date; so
        // does a leave of days that ends in the morning or the break of a
        // same-day shift when the first swipe came before.
        if (one && lone.standsIn && !lone.clockIn && lone.leaveEnd >= 0) {
            const qint64 dayStart = minuteStamp(day, 0);
            const qint64 days = (lone.leaveEnd - dayStart) / 1440;
            r.startDate = day.addDays(days);
            r.startTime = int(lone.leaveEnd - dayStart - days * 1440);
        } else if (!one && !a.leave.isEmpty() && !s.crosses) {
            const LeaveEntry& e = *a.leave.first().entry;
            const qint64 end = minuteStamp(e.endDate, mark(e.eTime));
            // An entry that follows at its end or overlaps it keeps the
            // employee on leave: the day starts where the whole leave ends.
            const qint64 chained = continuousLeaveEnd(taken, end), leaveEnd = chained >= 0 ? chained : end;
            const QVarLengthArray<Stretch, 2>& regular = periods->regular;
            const qint64 dayStart = minuteStamp(day, 0);
            if (e.startDate < e.endDate && e.endDate == day && regular.size() == 2 && regular[0].from <= end &&
                end <= regular[1].from && swipeFirst < leaveEnd && leaveEnd - dayStart < 1440)
                r.startTime = int(leaveEnd - dayStart);
        }
    } else {
        for (const LeaveTaken& t : a.leave) {
            status += t.entry->name + minutesText(t.minutes) + w(217);
            r.keyinName += t.entry->name;
        }
        if (a.absent > 0) status += w(220) + minutesText(a.absent) + w(217);
    }
    return r;
}

DayResult evaluateFlexible(const QDate& day, const Shift& s, const Swipes& sw, bool cardFound, bool anySwipe,
                           const QList<LeaveEntry>& entries, const LeaveKinds& kinds, const Words& w) {
    DayResult r;
    if (cardFound) {
        r.wHour = processTime(sw.rs, sw.re);
        keyin3(day, s, r.wHour, sw.rs, sw.re, entries, kinds, w, &r);
        return r;
    }
    keyin3(day, s, 0, 0, 0, entries, kinds, w, &r);
    // A day nobody swiped on is left as its leave has it.
    if (anySwipe && r.status.isEmpty()) {
        r.totEmptyTime = int(roundEven(s.fullDay));
        if (r.totEmptyTime > 0) r.status = w(220) + minutesText(r.totEmptyTime) + w(217);
    }
    return r;
}

} // namespace tc::settle
