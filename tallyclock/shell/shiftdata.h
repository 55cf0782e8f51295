#pragma once
// What both shift forms do to the database and decide without a screen: the
// check of a shift's fields, the Enter defaults, the code a choice of the code
// list writes, the colour of a code, the calendar cells a click or a fill
// writes, the members of a calendar, the assignment of an employee and the
// copy of one calendar onto another. Every value is bound.
//
// The shift screen shows words from the word lookup (GetWord); the older
// per-employee form shows only the built-in ones. So the texts come from the
// caller's lookup.
#include "common/picker.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/shiftshape.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace kva {
class Recordset;
}

namespace tc {

// The built-in text of word n in the user's language (no Lang replacement).
QString builtInWord(int n);

// ---- a shift's fields ----
struct ShiftFields {
    QString CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe;
    bool Cs2d = false;
};
ShiftFields shiftOf(const kva::Recordset& rs);

// The eight time fields, in the order a save checks them.
enum TimeField { kTs, kTe, kAs, kAe, kBs, kBe, kCs, kCe };
QString& timeText(ShiftFields& s, int field);
const QString& timeText(const ShiftFields& s, int field);

// The shift as it is stored: each time field that is four digits of any
// script making "HHMM" ("０９００" as a full-width input method commits it)
// in ASCII digits; every other field as typed. The checks and the save
// below read the fields so.
ShiftFields shiftToStore(const ShiftFields& typed);
// The check of one time field: "" when it passes, else the message to show.
// A time is exactly "HHMM" (hours 00-23, minutes 00-59; digits of any script)
// or word 171; marks are compared as text, so word 171 sorts after every
// time.
QString checkTimeField(const ShiftFields& s, int field, WordFn word);
// The check of a save: the time fields in order, then the shape of the
// periods (shiftshape.h: a shape with no meaning as a day is refused with
// its reason), then each empty field by name, then the hours (a decimal, at
// least 0) and the two allowances (whole numbers, at least 0). "" when the
// shift may be stored.
QString checkShift(const ShiftFields& s, WordFn word);
// The text Enter writes into empty field `tab` (1 name .. 12 overtime end,
// the fields' tab order).
QString enterDefault(int tab, WordFn word);
// Rewrites the shift of code s.CsNum. False (and *error) when no row took it.
bool saveShift(const ShiftFields& s, QString* error);

// ---- calendars ----
// (The default calendar is known by isDefaultCalendar of records.h.)
// The code a choice of the code list writes: "H" for word 169, "G" for word
// 940 (either in any language), else the first character of the code as
// shown, without blanks around it ("" for "").
QString codeOfChoice(const QString& text);
// The background of a code, 0xRRGGBB; none for a code without a colour.
std::optional<unsigned> colourOfCode(const QString& code);

// The 12 months of calendar `id` (index month - 1), each its 37 cells in
// column order; a month the calendar lacks is empty. False on failure.
bool readCalendar(const QString& id, QVector<QStringList>* months, QString* error);
// One cell (column 1..37) of one month; false unless exactly one row took it.
bool writeCell(const QString& id, int month, int column, const QString& code, QString* error);
// Every cell of every month of `id`.
bool writeAllCells(const QString& id, const QString& code, QString* error);

// The rest-day fills, each in one transaction; nothing is written on failure.
struct FillOutcome {
    bool ok = false;
    QString error;
    QStringList skipped;  // Holiday rows without a date in the year
};
FillOutcome fillWeekends(const QString& id);
FillOutcome fillAlternateSaturdays(const QString& id, const QString& code);
FillOutcome fillHolidays(const QString& id, int year);

// ---- members and assignment ----
// The employees of stored calendar `id` (names.h: those whose ClassID names
// it; for the default calendar also those with an empty or Null ClassID),
// by card number: ID, EmpID, Name, Department,
// each "" when Null or blank.
bool calendarMembers(const QString& id, QList<QStringList>* rows, QString* error);
// Every employee, by card number, in the same shape.
bool allEmployees(QList<QStringList>* rows, QString* error);
// Writes stored calendar `calendar`, as it is (or "" to free), into the
// employee's ClassID;
// false unless exactly one employee took it.
bool setEmployeeCalendar(const QString& card, const QString& calendar, QString* error);

// The picker's state of an employee for stored calendar `calendar`: free
// when ClassID is Null or blank, assigned when it names that calendar
// (names.h) and shows its name (letter case counting), another calendar
// otherwise; missing when no employee has the card (or it cannot be read).
// `names` as read once for the picker's list.
kva::picker::State calendarState(const CalendarNames& names, const QString& calendar, const QString& card);
kva::picker::State calendarState(const QString& calendar, const QString& card);

// Copies calendar `from` onto `to` month by month (matched by Month), adding
// the months `to` lacks; one transaction. False (nothing written) on failure.
bool copyCalendar(const QString& from, const QString& to, QString* error);

} // namespace tc
