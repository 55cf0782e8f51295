#pragma once
// Monthly shift calendars (table ClassType): one row per calendar and month,
// ID the calendar's key, Month "1".."12", and 37 day cells named
// "w" + week of the month (1..6) + "w" + weekday (1 Monday .. 7 Sunday):
// w1w1..w5w7, then w6w1 and w6w2. Both programs write the default calendar:
// the console for each card it imports, the attendance program for its
// default calendar at login.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kva::calendar {

// The 37 day-cell column names in column order.
const QStringList& dayCells();
// The default month, cell by cell in column order: "A" (the first shift) on
// Monday to Friday of weeks 1 to 5 and in w6w1 and w6w2, "H" (day off) on
// Saturday and Sunday.
const QStringList& defaultMonth();

// The week of the month of `day`, 1..6: week 1 runs from the 1st to the
// first Sunday and every Monday after it starts the next week. 0 for an
// invalid date.
int weekOfMonth(const QDate& day);
// The day cell that holds `day`: "w" + week of the month + "w" + weekday
// (Monday 1 .. Sunday 7), always one of dayCells(); "" for an invalid date.
// The same date falls into different cells in different years, since a
// calendar's rows hold no year.
QString dayCell(const QDate& day);
// The Month key of `day`'s row: the month number without a leading zero.
QString monthKey(const QDate& day);

// True when ClassType holds month `month` of calendar `id` (key compared
// without regard to case). Sets *error and returns false when the query fails.
bool monthExists(QSqlDatabase db, const QString& id, int month, QString* error = nullptr);

// Inserts the default month `month` for `id` unless that month exists.
// *added tells whether a row was written. False on failure.
bool addDefaultMonth(QSqlDatabase db, const QString& id, int month, bool* added = nullptr, QString* error = nullptr);

// Inserts every default month 1..12 that `id` lacks, in one transaction, so
// a calendar never holds a month twice. Returns the number of rows written,
// or -1 on failure (nothing written).
int addDefaultCalendar(QSqlDatabase db, const QString& id, QString* error = nullptr);

// ---- where a date falls in a calendar ----
// A week runs Monday to Sunday; week 1 is the 1st up to the first Sunday and
// each Monday after it starts the next, so a month spans weeks 1 to 6 and
// only Monday and Tuesday of week 6 ever occur. The same rule places a date
// for the grid, the rest-day fills and the settlement.

// The cell's position 1..37 in column order (w1w1 = 1, w6w2 = 37); 0 for a
// name that is no day cell. And back: "" for a position outside 1..37.
int cellColumn(const QString& cell);
QString cellName(int column);

// How a month of one year lies over the 37 cells: the cells before its 1st
// (offset, 0..6), its days, and the columns no date of that month reaches.
struct MonthLayout {
    int offset = 0;
    int days = 0;
    // True when cell column c (1..37) holds no day of the month.
    bool greyed(int column) const { return column < offset + 1 || column > offset + days; }
    // The day of the month in column c, or 0 when it holds none.
    int dayAt(int column) const { return greyed(column) ? 0 : column - offset; }
    bool operator==(const MonthLayout&) const = default;
};
MonthLayout monthLayout(int year, int month);

} // namespace kva::calendar
