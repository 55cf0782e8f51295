#pragma once
// The shape of a shift's day, the one reading of its period columns that the
// shift forms check before a save and the settlement places its minutes by.
//
// A shift has up to three periods: the morning (CsAs-CsAe), the afternoon
// (CsBs-CsBe) and the overtime period (CsCs-CsCe); a start of the morning
// and an end of the afternoon with neither bound of the break between them
// is one period from the one to the other. The periods lie in the order of
// the clock, whichever columns hold them: on a same-day shift each on the
// day (an end at 00:00 after a later start is the next date's 00:00), on a
// night each from the swipe window's start on (its start the first time of
// its clock at or after the window's start, its end the first at or after
// its start), but for a period that would then end more than a day after
// the window's start: that one starts before the window's start, on the
// window's date, and comes first. A period whose start is its end holds no
// minute and is none.
//
// A shape has no meaning as a day when a period has one bound, when a
// same-day period ends before it starts, or when two periods share a
// minute (on a night, a time of the clock: periods that cannot lie within
// one day without overlapping).
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace tc {

using WordFn = QString (*)(int);

// The six period columns in minutes of the day (00:00 is 0), none where a
// column marks its period absent.
struct PeriodMarks {
    std::optional<int> as, ae, bs, be, cs, ce;
};

// The period columns, in table order: CsAs, CsAe, CsBs, CsBe, CsCs, CsCe.
enum PeriodColumn { kColAs, kColAe, kColBs, kColBe, kColCs, kColCe };

struct PlacedPeriod {
    int from = 0, to = 0;  // minutes from the day's 00:00 (a night's past 1440); to > from
    bool overtime = false;
    int fromColumn = kColAs, toColumn = kColAe;  // the columns that hold it
};

struct ShiftShape {
    enum Fault { None, HalfPeriod, EndsBeforeStart, Overlap };
    Fault fault = None;
    // The period the fault names (its start and end column), and for an
    // overlap the later of the two in `second`.
    int first[2] = {-1, -1}, second[2] = {-1, -1};
    // Without a fault: the periods of some length, in the order of the clock.
    QVarLengthArray<PlacedPeriod, 3> periods;
    bool hasMeaning() const { return fault == None; }
};

// `windowStart` (CsTs in minutes) matters only on a night (`crosses`).
ShiftShape shapeOf(const PeriodMarks& marks, int windowStart, bool crosses);

// What is wrong with a shape, in the words of `word`; "" when nothing.
QString shapeMessage(const ShiftShape& shape, WordFn word);
// The same, naming the columns, as the error log has it.
QString shapeLogText(const ShiftShape& shape);

} // namespace tc
