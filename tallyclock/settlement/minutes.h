#pragma once
// The minute account of a shift day: every minute of its regular periods
// (a morning and an afternoon, or one of them) counts once, as worked,
// leave, late, early or absent; the minutes of its overtime period count
// only as overtime, and only where worked.
//
// The periods lie on their own dates in the order of the clock, whichever
// columns hold them, a night's from the swipe window's start (each start the
// first time of its clock at or after the window's start, each end the first
// at or after its start; one that would end more than a day after the
// window's start starts before it, on its date). An entry takes the regular minutes it covers: where entries
// overlap, the one that comes first (in start order) takes the minute, and a
// minute on leave is leave though it was also swiped. Of the minutes no
// entry takes, those before the first swipe are late, those from the last
// swipe on are early and those between are worked; on a day without swipes
// they are absent. Overtime is the overtime period's minutes between the
// two swipes that no entry covers: leave never makes overtime. Pure
// functions; the day's judging (judge.h) writes what they give.
#include "tallyclock/settlement/settletypes.h"

#include <QVarLengthArray>

#include <optional>

namespace tc::settle {

// A stretch of minuteStamp()s, from `from` up to (not including) `to`.
struct Stretch {
    qint64 from = 0, to = 0;
};

// The periods of a shift day as minuteStamp()s, in the order of the clock.
struct PlacedPeriods {
    QVarLengthArray<Stretch, 2> regular;  // the morning and the afternoon, the one there is, or none (a day off)
    std::optional<Stretch> overtime;
    // The regular periods' start and end: only where there is one.
    qint64 start() const { return regular.front().from; }
    qint64 end() const { return regular.back().to; }
    int minutes() const {
        qint64 m = 0;
        for (const Stretch& s : regular) m += s.to - s.from;
        return int(m);
    }
};

// The periods of `shift` on `day`, as the shape of its columns places them
// (tc::shapeOf): a morning and an afternoon, a morning alone, an afternoon
// alone, or the morning's start to the afternoon's end without a break,
// with the overtime period when the shift has one, in the order of the
// clock whichever columns hold them; a day off of an overtime period alone
// has no regular period. Nothing for a shift without a period of some
// length; nothing either for a shape with no meaning as a day, which
// `fault` then names as the error log has it.
std::optional<PlacedPeriods> placePeriods(const Shift& shift, const QDate& day, QString* fault = nullptr);

// The minutes one entry takes.
struct LeaveTaken {
    const LeaveEntry* entry = nullptr;
    int minutes = 0;
};

struct MinuteAccount {
    int late = 0, early = 0;  // before the shift's allowance
    int worked = 0;           // between the swipes, on no leave
    int absent = 0;           // a day without swipes: what no entry takes
    int overtime = 0;         // the overtime period's minutes between the swipes, on no leave
    QVarLengthArray<LeaveTaken, 4> leave;  // the entries that take a minute, in their order
    int leaveMinutes = 0;
};

// `entries` in the order they take minutes (takeEntries); `first` and
// `last` the swipes' minuteStamp()s, both -1 on a day without swipes. The
// account refers to `entries`, which must outlive it. On a day off (no
// regular period) it holds the overtime alone.
MinuteAccount accountMinutes(const PlacedPeriods& periods, qint64 first, qint64 last,
                             const QList<LeaveEntry>& entries);

// Where the leave that holds the minute `at` ends: the end of the entry
// over it, or of the entries that continue it, each starting before or as
// the leave so far ends, whatever their order; -1 when no entry holds it.
qint64 continuousLeaveEnd(const QList<LeaveEntry>& entries, qint64 at);

// A day with one swipe and leave. The swipe is the clock-in or the
// clock-out, as the steps tell a lone swipe, measured on the minutes no
// entry takes: in within the allowance of what is owed before it, out within
// the allowance of what is owed after it, else the end nearer in owed
// minutes. A leave that covers where the missing swipe would be (the
// shift's start for a missing clock-in, its end for a missing clock-out)
// stands for it, at its edge: the day is then accounted as one with two
// swipes, and one without its clock-in starts where the leave ends, with
// the entries that continue it (each starting before or as the one before
// ends, in any order, across dates). Else the missing one stays missing:
// the minutes no entry takes before the swipe are late and those after it
// early, each only beyond the in-between allowance of the steps (a clock-in
// within it is late by none and leaves nothing early; a clock-out
// likewise), and none is worked.
struct OneSwipe {
    bool clockIn = true;   // the swipe is the clock-in (the clock-out is the one missing)
    bool standsIn = false; // a leave stands for the missing swipe
    bool within = false;   // the swipe is within the allowance of its end: nothing late or early counts
    qint64 leaveEnd = -1;  // a leave that stands for the clock-in: where it ends (the day's start as shown)
    MinuteAccount account;
};
// `periods` has a regular period.
OneSwipe accountOneSwipe(const PlacedPeriods& periods, qint64 swipe, const QList<LeaveEntry>& entries,
                         int allowLate, int allowEarly);

} // namespace tc::settle
