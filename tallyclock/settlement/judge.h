#pragma once
// The judging of one employee-day: pure functions of the settlement's value
// types (settletypes.h). Nothing here reads or writes the database; the run
// (run.h) loads their inputs and writes what they give.
#include "tallyclock/settlement/settletypes.h"

#include <QDate>
#include <QList>

namespace tc::settle {

// Minutes of `t1` to `t2` for the leave of a day without swipes: the
// difference counted forward over midnight from an earlier hour, added to
// the day's running total `outside` and capped, with the total, at `work`.
int processLate(int t1, int t2, double work, double* outside);

// The day's leave applied to a day without swipes (`entries` are the card's
// entries near the day; the ones that overlap the shift are taken).
void keyinNoSwipe(const QDate& day, const Shift& shift, const QList<LeaveEntry>& entries, const LeaveKinds& kinds,
                  const Words& words, DayResult* r);

// A shift day: the swipes judged against the shift, with its overtime; a day
// without swipes accounted for from its leave.
//
// A shift whose periods can be placed (a morning and an afternoon, or one
// of them, with or without an overtime period, on one date or over a night:
// placePeriods) is settled by its minute account (minutes.h): leave the
// regular minutes the entries take, late and early what no entry takes
// before the first and after the last swipe (0 within the allowance), the
// work the hours owed less leave, late and early (none when no minute was
// worked), overtime the overtime period's minutes between the swipes that
// no entry covers, and on a day without swipes what no entry takes absent.
// A day with one swipe reads it as the clock-in or the clock-out
// (accountOneSwipe): a leave over where the missing one would be stands for
// it (its end, on its own date, is the day's start when it stands for the
// clock-in), else the missing one keeps its word ("上班未刷卡" /
// "下班未刷卡"), the regular minutes before and after the swipe are late
// and early, and nothing is worked. The status names late, then early, then
// each entry with its minutes, then the overtime, and is the normal day's
// word when it names none of these; a day without swipes names the
// entries, then the absence. A day without swipes that no entry covers, and
// a day no entry covers whose figures the steps give alike, keep the steps'
// own row. Any other shift is judged by the steps.
DayResult evaluateDay(const QDate& day, const Shift& shift, const Swipes& swipes, const QList<LeaveEntry>& entries,
                      const LeaveKinds& kinds, const Words& words);

// A flexible day ("L"): worked minutes between the swipes, with the day's
// leave. `cardFound`: the card swiped in the day's window; `anySwipe`: some
// card did. A card without a swipe on a day others swiped is absent for
// what its leave does not cover.
DayResult evaluateFlexible(const QDate& day, const Shift& shift, const Swipes& swipes, bool cardFound,
                           bool anySwipe, const QList<LeaveEntry>& entries, const LeaveKinds& kinds,
                           const Words& words);

} // namespace tc::settle
