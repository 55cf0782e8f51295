#pragma once
// The judging of one employee-day: pure functions of the settlement's value
// types (settletypes.h). Nothing here reads or writes the database; the run
// (run.h) loads their inputs and writes what they give.
#include "tallyclock/settlement/settletypes.h"

#include <QDate>
#include <QList>

namespace tc::settle {

// A shift day: the swipes judged against the shift, with its overtime and
// its leave, by the minute account of its periods (minutes.h), placed in
// the order of the clock whichever columns hold them (placePeriods): leave
// the regular minutes the entries take, late and early what no entry takes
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
// own row.
//
// A day off with an overtime period alone has no regular minute: its
// overtime is the period's minutes between the two swipes that no entry
// covers (none with one swipe), in the steps' words.
//
// The steps count no leave. They alone judge a shift without any period (a
// day off), and a shift whose periods have no meaning as a day
// (shiftshape.h: a period with one bound, periods that overlap or cannot
// lie within one day): its swipes against the shift without its overtime
// period, no leave and no overtime counted, and the day's log names the
// shift and why.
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
