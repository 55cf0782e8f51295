#include "tallyclock/settlement/minutes.h"

#include <algorithm>
#include <limits>

namespace tc::settle {

std::optional<PlacedPeriods> placePeriods(const Shift& s, const QDate& day) {
    if (s.as.isEmpty() || s.ae.isEmpty() || s.bs.isEmpty() || s.be.isEmpty() || !s.cs.isEmpty() || !s.ce.isEmpty())
        return std::nullopt;
    // A bound stored "0000" stands at 00:00: a start there at the day's first
    // minute, an end at the next date's first.
    const int as = s.startsAtMidnight ? 0 : mark(s.as), ae = mark(s.ae), bs = mark(s.bs);
    const int be = s.endsAtMidnight ? (s.crosses ? 0 : 1440) : mark(s.be);
    int aStart = as, aEnd = ae, bStart = bs, bEnd = be;
    if (s.crosses) {
        // Each bound is the first time of its clock at or after the one before.
        auto onward = [](int from, int t) { return from + ((t - from) % 1440 + 1440) % 1440; };
        const int window = s.windowStart();
        aStart = onward(window, as);
        aEnd = onward(aStart, ae);
        bStart = onward(aEnd, bs);
        bEnd = onward(bStart, be);
        if (bEnd - window > 1440) return std::nullopt;
    } else if (!(ae <= bs)) {
        return std::nullopt;
    }
    if (!(aStart < aEnd && bStart < bEnd)) return std::nullopt;
    const qint64 midnight = minuteStamp(day, 0);
    return PlacedPeriods{midnight + aStart, midnight + aEnd, midnight + bStart, midnight + bEnd};
}

namespace {

struct Span {
    qint64 from, to;
};
using Spans = QVarLengthArray<Span, 8>;

constexpr qint64 kNever = std::numeric_limits<qint64>::min(), kEver = std::numeric_limits<qint64>::max();

// The entries take the period minutes they cover, the first of two that
// share a minute taking it; what they leave open is returned.
Spans takeLeave(const PlacedPeriods& p, const QList<LeaveEntry>& entries, MinuteAccount* a) {
    // Each entry splits a span into two at most.
    Spans open{{p.aStart, p.aEnd}, {p.bStart, p.bEnd}};
    for (const LeaveEntry& e : entries) {
        const qint64 from = minuteStamp(e.startDate, mark(e.sTime)), to = minuteStamp(e.endDate, mark(e.eTime));
        qint64 taken = 0;
        Spans rest;
        for (const Span& s : open) {
            const qint64 lo = std::max(s.from, from), hi = std::min(s.to, to);
            if (lo >= hi) {
                rest.append(s);
                continue;
            }
            taken += hi - lo;
            if (s.from < lo) rest.append({s.from, lo});
            if (hi < s.to) rest.append({hi, s.to});
        }
        if (taken == 0) continue;
        open = rest;
        a->leave.append({&e, int(taken)});
        a->leaveMinutes += int(taken);
    }
    return open;
}

int openWithin(const Spans& open, qint64 from, qint64 to) {
    qint64 sum = 0;
    for (const Span& s : open) sum += std::max<qint64>(0, std::min(s.to, to) - std::max(s.from, from));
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

} // namespace

MinuteAccount accountMinutes(const PlacedPeriods& p, qint64 first, qint64 last, const QList<LeaveEntry>& entries) {
    MinuteAccount a;
    accountSwipes(takeLeave(p, entries, &a), first, last, &a);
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
    for (const Span& s : open) {
        firstOpen = std::min(firstOpen, s.from);
        lastOpen = std::max(lastOpen, s.to);
    }
    const bool startCovered = firstOpen > p.aStart, endCovered = lastOpen < p.bEnd;
    // The day's two ends as the account takes them where a leave stands in.
    qint64 first = swipe, last = swipe;
    if (o.clockIn && endCovered) {
        o.standsIn = true;
        last = std::max(swipe, lastOpen == kNever ? swipe : lastOpen);
    } else if (!o.clockIn && startCovered) {
        o.standsIn = true;
        first = std::min(swipe, firstOpen == kEver ? swipe : firstOpen);
        // The end of the entry that holds the shift's start.
        for (const LeaveTaken& t : o.account.leave) {
            const LeaveEntry& e = *t.entry;
            if (minuteStamp(e.startDate, mark(e.sTime)) <= p.aStart && minuteStamp(e.endDate, mark(e.eTime)) > p.aStart)
                o.leaveEnd = std::min(minuteStamp(e.endDate, mark(e.eTime)), first);
        }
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
