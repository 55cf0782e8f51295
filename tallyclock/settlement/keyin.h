#pragma once
// The leave of a flexible day (keyin3), and what every day's leave uses: the
// totals by kind code and the entries a day takes. A pure function of the
// shift, the swipes, the card's entries near the day and the leave kinds.
// (A shift day's leave is its minute account: minutes.h.)
//
// Entries are taken in the order of their start (date, then time), then by
// number; an entry keyed in twice counts once; an entry that ends before it
// starts adds nothing and goes to the day's log.
#include "tallyclock/settlement/settletypes.h"

namespace tc::settle {

// Adds `minutes` to the total of kind `code`: "1".."9", "A".."E" exactly,
// anything else to Other. Other stays a 16-bit total: an addition that would
// leave that range is logged and not made.
void leaveType(const QString& code, double minutes, DayResult* r);

// The card's entries for one routine: the valid ones, in start order, each
// once. Entries that cannot be read or end before they start are logged.
QList<LeaveEntry> takeEntries(const QList<LeaveEntry>& entries, DayResult* r);

// A flexible day. `worked` is the minutes between the swipes (0 without
// one); `first` and `last` are the swipes, equal when there is none.
void keyin3(const QDate& day, const Shift& shift, double worked, int first, int last,
            const QList<LeaveEntry>& entries, const LeaveKinds& kinds, const Words& words, DayResult* r);

} // namespace tc::settle
