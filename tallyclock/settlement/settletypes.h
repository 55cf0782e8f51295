#pragma once
// The settlement's value types (the shift, the leave entries and kinds, the
// swipes, the day's result, the words) and the time arithmetic on them that
// both the day's judgement (judge.h) and its leave (keyin.h) use. Pure
// functions; nothing here reads or writes the database.
//
// Times are times of day in whole minutes (0 = 00:00 .. 1439 = 23:59).
// Period marks are "HHMM" texts and an absent period is "": marks compare by
// code unit, so "" sorts before every mark.
#include "tallyclock/shell/names.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

#include <QtGlobal>

namespace tc::settle {


// The words a status is built from, in one language, taken once per run.
class Words {
public:
    Words() = default;
    explicit Words(const std::function<QString(int)>& lookup);
    // "" for a word the judging does not use. Read for every employee-day,
    // so it is an index, not a look-up.
    const QString& operator()(int n) const {
        static const QString none;
        return n >= kFirst && n < kFirst + int(texts_.size()) ? texts_[size_t(n - kFirst)] : none;
    }

private:
    static constexpr int kFirst = 169;
    std::array<QString, 240 - kFirst + 1> texts_;
};

// One shift (a ClassData row) as the judging reads it.
struct Shift {
    QString code;
    QString ts, te;                  // swipe window, "HH:MM"
    QString as, ae, bs, be, cs, ce;  // periods A, B and C, "HHMM" or "" when absent
    QString wh;                      // work hours as stored ("9", "8.5")
    double fullDay = 0;              // wh x 60
    int allowLate = 0, allowEarly = 0;
    bool crosses = false;            // the shift day runs past midnight
    int classWS = 0, classWE = 0;    // working start and end; both 0 when the periods give none
    // The day's start or end was stored "0000", which `as` and `be` hold as
    // "0001" and "2359" for the steps: the minute account takes 00:00 and
    // the next date's 00:00.
    bool startsAtMidnight = false, endsAtMidnight = false;

    bool noPeriods() const { return as.isEmpty() && ae.isEmpty() && bs.isEmpty() && be.isEmpty(); }
    int windowStart() const;  // ts in minutes
    int windowEnd() const;    // te in minutes
};

// A ClassData row's texts as stored.
struct StoredShift {
    QString CsNum, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe;
};

// Reads a stored shift: a period holding one of `absentTexts` (word 171 in
// every language) is absent; "0000" ends a day at 23:59 (or, when the day
// does not end at "0000", starts it at 00:01); a night without a morning
// whose afternoon runs past midnight gets a morning of no length at the
// afternoon's start, where its lateness counts from. False with *error
// naming the column when a text is not what it must be (a mark not "HHMM",
// a window not "HHMM", work hours not a number, allowances not whole
// numbers).
bool readShift(const StoredShift& stored, const QStringList& absentTexts, Shift* shift, QString* error);

// "HHMM" (or "HH:MM") to minutes; "" gives 0. Callers pass checked texts.
int mark(const QString& text);

// The segment of the shift day in which the clock passes midnight: 1 period
// A, 2 the break, 3 period B, 4 the gap before overtime, 5 period C, 0 none.
int midnightSegment(const QString& as, const QString& ae, const QString& bs, const QString& be, const QString& cs,
                     const QString& ce);

// Minutes of work a swipe misses on a day-crossing shift: late for the first
// swipe, early (`early`) for the last one. Bounds are minutes, absent = 0.
int segmentLateEarly(int segment, int ts, int te, int as, int ae, int bs, int be, int t, bool early);

// Overtime minutes of the last swipe `t` of a day-crossing shift.
int segmentOverTime(int segment, const Shift& shift, int t);

// Late (or early) minutes of swipe `t` against `shift`, by the same-day rule
// or, when `dayCross`, by the midnight segment; a lateness within a positive
// allowance counts 0, one beyond it counts in full.
int processEarlyLate(int t, bool dayCross, const Shift& shift, bool early);

// Minutes from t1 to t2 of one day, negative when t2 is earlier (the span
// of a flexible day's swipes too).
inline int processTime(int t1, int t2) { return t2 - t1; }

// Rounds half to even.
double roundEven(double v);
// A minute count as a status writes it: digits, a point and a fraction only
// when it has one.
QString minutesText(double v);

// One leave entry (a Keyin row).
struct LeaveEntry {
    qint64 number = 0;  // KeyinEntryNbr
    QString name;       // LeaveName, the kind's name
    QDate startDate, endDate;
    QString sTime, eTime;  // "HHMM"
};

// The leave kinds: kind code by stored kind name (the first row of a name
// wins). An entry's name is the kind stored under it, else the one kind
// shown alike to it (names.h); a name shown alike by several kinds is none.
struct LeaveKinds {
    void add(const QString& name, const QString& code);
    QString codeOf(const QString& name, bool* known) const;

private:
    StoredNames names_;
    QHash<QString, QString> codes_;  // by the stored name, as names_ gives it
};

// The fourteen leave columns of Process, by kind code "1".."9", "A".."E".
const QStringList& leaveColumns();
// Index into leaveColumns() of an exact kind code, -1 for any other.
int leaveColumnOf(const QString& code);

// The swipes of the day: first and last, 0 = none (a time of 00:00 is none).
struct Swipes {
    int rs = 0, re = 0;
    QDate firstDate, lastDate;
    // The first and last swipe as swiped, as minuteStamp()s (a swipe at 00:00
    // included); -1 when not known, and then read from the four above.
    qint64 firstAt = -1, lastAt = -1;
};

// What the day writes into its Process row. Zero and empty values are not
// written, nor are negative minutes.
struct DayResult {
    QString status;
    QString keyinName;
    double wHour = 0;
    int overTime = 0, lateMinute = 0, earlyMinute = 0;
    int totEmptyTime = 0;
    int startTime = -1;  // the first swipe as the day's leave moved it; -1 when it did not
    QDate startDate;     // the date of startTime; invalid: the first swipe's
    std::array<double, 14> leave{};  // by leaveColumns()
    double other = 0;
    QStringList log;  // what the day could not use, for the error log
};

// Leave entries in a fixed order whatever order the database returns them
// in (start date, start time, number), an entry keyed in twice kept once.
QList<LeaveEntry> inStartOrderOnce(QList<LeaveEntry> entries);

// A valid "HHMM" mark: four digits, hours below 24, minutes below 60.
bool isMark(const QString& text);

// Date and minute on one scale, to compare entries with a shift's window.
qint64 minuteStamp(const QDate& day, int minute);

} // namespace tc::settle
