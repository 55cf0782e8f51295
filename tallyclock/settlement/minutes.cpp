#include "tallyclock/settlement/minutes.h"

#include "tallyclock/shell/shiftshape.h"

#include <algorithm>
#include <limits>

namespace tc::settle {

std::optional<PlacedPeriods> placePeriods(const Shift& s, const QDate& day, QString* fault) {
    auto at = [](const QString& t) { return t.isEmpty() ? std::nullopt : std::optional<int>(mark(t)); };
    tc::PeriodMarks marks{at(s.as), at(s.ae), at(s.bs), at(s.be), at(s.cs), at(s.ce)};
    // A bound stored "0000" stands at 00:00: a start there at the day's first
    // minute, an end at the next date's first.
    if (s.startsAtMidnight) marks.as = 0;
    if (s.endsAtMidnight) marks.be = 0;
    const tc::ShiftShape shape = tc::shapeOf(marks, s.windowStart(), s.crosses);
    if (!shape.hasMeaning()) {
        if (fault) *fault = tc::shapeLogText(shape);
        return std::nullopt;
    }
    const qint64 midnight = minuteStamp(day, 0);
    PlacedPeriods out;
    for (const tc::PlacedPeriod& p : shape.periods) {
        const Stretch stretch{midnight + p.from, midnight + p.to};
        if (p.overtime) out.overtime = stretch;
        else out.regular.append(stretch);
    }
    if (out.regular.isEmpty() && !out.overtime) return std::nullopt;
    return out;
}

namespace {

using Spans = QVarLengthArray<Stretch, 8>;

constexpr qint64 kNever = std::numeric_limits<qint64>::min(), kEver = std::numeric_limits<qint64>::max();

// Takes the stretch from..to out of `open`; the minutes it took.
qint64 cut(Spans& open, qint64 from, qint64 to) {
    // Each cut splits a span into two at most.
    qint64 taken = 0;
    Spans rest;
    for (const Stretch& s : open) {
        const qint64 lo = std::max(s.from, from), hi = std::min(s.to, to);
        if (lo >= hi) {
            rest.append(s);
            continue;
        }
        taken += hi - lo;
        if (s.from < lo) rest.append({s.from, lo});
        if (hi < s.to) rest.append({hi, s.to});
    }
    if (taken > 0) open = rest;
    return taken;
}

qint64 entryStart(const LeaveEntry& e) { return minuteStamp(e.startDate, mark(e.sTime)); }
qint64 entryEnd(const LeaveEntry& e) { return minuteStamp(e.endDate, mark(e.eTime)); }

// The entries take the regular minutes they cover, the first of two that
// share a minute taking it; what they leave open is returned.
Spans takeLeave(const PlacedPeriods& p, const QList<LeaveEntry>& entries, MinuteAccount* a) {
    Spans open(p.regular.begin(), p.regular.end());
    for (const LeaveEntry& e : entries) {
        const qint64 taken = cut(open, entryStart(e), entryEnd(e));
        if (taken == 0) continue;
        a->leave.append({&e, int(taken)});
        a->leaveMinutes += int(taken);
    }
    return open;
}

int openWithin(const Spans& open, qint64 from, qint64 to) {
    qint64 sum = 0;
    for (const Stretch& s : open) sum += std::max<qint64>(0, std::min(s.to, to) - std::max(s.from, from));
    return int(sum);
}

// The late, early and worked minutes of the swipes `first` and `last`, or
// the absence of a day without them.
void accountSwipes(const Spans& open, qint64 first, qint64 last, MinuteAccount* a) {
    if (first < 0) {
        a->absent = openWithin(open, kNever, kEver);
        return;
    }
    a->late = openWithin(open, kNever, first);
    a->early = openWithin(open, last, kEver);
    a->worked = openWithin(open, first, last);
}

// The overtime period's minutes between the swipes that no entry covers.
int overtimeWorked(const PlacedPeriods& p, qint64 first, qint64 last, const QList<LeaveEntry>& entries) {
    if (!p.overtime || first < 0 || last <= first) return 0;
    Spans open{*p.overtime};
    for (const LeaveEntry& e : entries) cut(open, entryStart(e), entryEnd(e));
    return openWithin(open, first, last);
}

} // namespace

qint64 continuousLeaveEnd(const QList<LeaveEntry>& entries, qint64 at) {
    QVarLengthArray<Stretch, 8> spans;
    for (const LeaveEntry& e : entries) spans.append({entryStart(e), entryEnd(e)});
    std::sort(spans.begin(), spans.end(), [](const Stretch& x, const Stretch& y) { return x.from < y.from; });
    qint64 reach = at;
    for (const Stretch& s : spans) {
        if (s.from > reach) break;
        reach = std::max(reach, s.to);
    }
    return reach > at ? reach : -1;
}

MinuteAccount accountMinutes(const PlacedPeriods& p, qint64 first, qint64 last, const QList<LeaveEntry>& entries) {
    MinuteAccount a;
    accountSwipes(takeLeave(p, entries, &a), first, last, &a);
    a.overtime = overtimeWorked(p, first, last, entries);
    return a;
}

OneSwipe accountOneSwipe(const PlacedPeriods& p, qint64 swipe, const QList<LeaveEntry>& entries, int allowLate,
                         int allowEarly) {
    OneSwipe o;
    const Spans open = takeLeave(p, entries, &o.account);
    const int before = openWithin(open, kNever, swipe), after = openWithin(open, swipe, kEver);
    if (before <= allowLate) {
        o.clockIn = true;
        o.within = true;
    } else if (after <= allowEarly) {
        o.clockIn = false;
        o.within = true;
    } else {
        o.clockIn = before <= after;
    }
    // Where the missing swipe would be: the shift's start, or its end. A
    // leave that covers it stands for it at its edge: the first open minute
    // (for a clock-in), or the end of the last one (for a clock-out).
    qint64 firstOpen = kEver, lastOpen = kNever;
    for (const Stretch& s : open) {
        firstOpen = std::min(firstOpen, s.from);
        lastOpen = std::max(lastOpen, s.to);
    }
    const bool startCovered = firstOpen > p.start(), endCovered = lastOpen < p.end();
    // The day's two ends as the account takes them where a leave stands in.
    qint64 first = swipe, last = swipe;
    if (o.clockIn && endCovered) {
        o.standsIn = true;
        last = std::max(swipe, lastOpen == kNever ? swipe : lastOpen);
    } else if (!o.clockIn && startCovered) {
        o.standsIn = true;
        first = std::min(swipe, firstOpen == kEver ? swipe : firstOpen);
        // The leave that holds the shift's start ends where no entry
        // continues it: an entry that follows at its end or overlaps it
        // keeps the employee on leave.
        const qint64 leaveEnd = continuousLeaveEnd(entries, p.start());
        if (leaveEnd >= 0) o.leaveEnd = std::min(leaveEnd, first);
    }
    if (o.standsIn) {
        accountSwipes(open, first, last, &o.account);
    } else if (!o.within) {
        o.account.late = before;
        o.account.early = after;
    }
    return o;
}

} // namespace tc::settle
