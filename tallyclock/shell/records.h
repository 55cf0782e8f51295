#pragma once
// What the main window's toolbar reads and writes for the record screens:
// leave entries (Keyin), swipe corrections (Access rows of word 163), the
// named shift calendars (ClassType with Employee.ClassID) and their repair.
// Plain functions over this thread's site connection that take values, so
// the toolbar, the screens and the tests call them alike. Every value is
// bound; every write that takes several statements runs in one transaction.
#include "common/recordset.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace tc {

struct Shell;

// ---- leave entries ----

// A leave entry as the leave-entry tab shows it.
struct LeaveFields {
    QDate start, end;
    QString startHour, startMinute, endHour, endMinute;  // "HH", "mm"
    QString kind;                                        // the leave kind's name
    bool operator==(const LeaveFields&) const = default;
};
// What the tab shows while a card has no entry: today, 09:00 to 18:00, no kind.
LeaveFields defaultLeaveFields(const QDate& today);
// The current row of a leave listing (the defaults when it has none).
LeaveFields leaveFieldsOf(const kva::Recordset& rows, const QDate& today);
// Opens rs on the leave entries of card, earliest start first (columns
// cardnumber, LeaveName, startdate, stime, enddate, etime, KeyinEntryNbr).
bool listLeave(kva::Recordset& rs, const QString& card);

enum class SaveOutcome { Saved, NothingToSave, Duplicate, Refused, Failed };

// The entry as it is stored: its hours and minutes as two ASCII digits. An
// hour or a minute is two digits of any script ("１３" as a full-width input
// method commits it is 13), "00" to "23" and "00" to "59"; anything else is
// refused with word 1518 naming the box (its words 119 or 121 and 124 or
// 125) and what it holds, and so is an end before its start (word 3431).
// Nothing, with *why, when refused.
std::optional<LeaveFields> readLeaveFields(const LeaveFields& f, QString* why = nullptr);
// Why an entry cannot be stored ("" when it can), as readLeaveFields says.
QString leaveRefusal(const LeaveFields& f);

// A new entry: nothing is written without a kind (NothingToSave); a refused
// entry (leaveRefusal) gives Refused with its reason in *error.
SaveOutcome addLeave(const QString& card, const QString& clerkName, const LeaveFields& f, QString* error = nullptr);
// Rewrites entry `entryNbr` (KeyinEntryNbr); refused as addLeave.
SaveOutcome updateLeave(const QVariant& entryNbr, const QString& card, const LeaveFields& f,
                        QString* error = nullptr);
// False, with the reason, when no entry `entryNbr` is stored (any more).
bool deleteLeave(const QVariant& entryNbr, QString* error = nullptr);

// ---- swipe corrections ----

// Every text the correction status may carry (word 163 in each language,
// with its blanks and without them), so corrections written under another
// language, or whose status lost its trailing blank, are still found.
QStringList correctionStatuses();
// Opens rs on the corrections of card by date (ID, Name, Date, Status).
bool listCorrections(kva::Recordset& rs, const QString& card);
// The stored form of a correction's date and time ("yyyy-MM-dd HH:mm:00").
QString correctionDate(const QDate& day, int hour, int minute);

// Reads the hour and minute a correction's boxes hold: one or two digits of
// any script, an hour of 0 to 23 and a minute of 0 to 59 ("7" is 07). Why it is no time,
// naming the box and what it holds (word 1518 and the box's word, 124 or
// 125, which *box gets), or "" with *hour and *minute set.
QString correctionTimeRefusal(const QString& hourText, const QString& minuteText, int* hour, int* minute,
                              int* box = nullptr);

// A new correction of card at day hour:minute, on the lowest door ("001"
// "DoorNo" while there is none). Any swipe of the card stamped exactly then
// is a Duplicate and nothing is written. A day that is none, an hour other
// than 0 to 23 or a minute other than 0 to 59 is Refused (*error says why):
// a correction is stored with its date and time or not at all.
SaveOutcome addCorrection(const QString& card, const QString& name, const QDate& day, int hour, int minute,
                          QString* error = nullptr);
// Moves the correction of card stamped oldDate ("YYYY-MM-DD HH:mm:ss") to
// day hour:minute and writes its status in the current language. The
// correction itself is no duplicate of itself, so saving it unchanged is
// accepted. Failed, with the reason, when that correction is no longer
// stored; Refused as addCorrection. An empty oldDate names the card's
// corrections that have no date (stored without one, or with an empty one),
// however they came.
SaveOutcome moveCorrection(const QString& card, const QString& oldDate, const QDate& day, int hour, int minute,
                           QString* error = nullptr);
// False, with the reason, when no correction of card is stamped date (any
// more): nothing was deleted. An empty date names the card's corrections
// that have no date, as for moveCorrection.
bool deleteCorrection(const QString& card, const QString& date, QString* error = nullptr);

// ---- named calendars ----

// Whether name is the default calendar's name in any language.
bool isDefaultCalendar(const QString& name);

// Done, or why nothing was written; `message` is the text for the operator
// (word 1516 for an empty name, 913 and 914 for a taken one, 916 for the
// default calendar, the database's reason for a failure).
struct CalendarOutcome {
    enum Kind { Done, Empty, Taken, Default, Failed } kind = Done;
    QString message;
    bool ok() const { return kind == Done; }
};
// A calendar of twelve default months.
CalendarOutcome createCalendar(const QString& name);
// Renames a calendar: its months and every employee who follows it.
CalendarOutcome renameCalendar(const QString& oldName, const QString& newName);
// Deletes a calendar's months; its employees follow none.
CalendarOutcome deleteCalendar(const QString& name);

// ---- calendar repair ----

struct RepairReport {
    QStringList removed;   // calendars whose months were deleted (incomplete or unassigned)
    QStringList created;   // calendars written with the default months
    QStringList mended;    // the default calendar, when its faulty months were put right
};
// Brings ClassType back into shape in one transaction: every named calendar
// holds exactly months 1 to 12 (one that does not is deleted, and written
// afresh with default months under its stored name when an employee is on
// it; the default one keeps its good months and gets the missing ones),
// each calendar an employee names exists, the unassigned calendars go when
// there are several of them, and the default calendar exists. Each stored
// calendar is its own (names.h): an employee is on the one her ClassID
// names, and one whose ClassID is shown alike by several keeps them all; a
// calendar someone is on is never deleted for good, nor made a second time
// under a form of its name. A Null or empty ClassID names no calendar.
// Nothing changes while Employee is empty. False with *error (nothing
// changed) on failure.
bool repairCalendars(RepairReport* report = nullptr, QString* error = nullptr);

// ---- report titles ----

// The report title under KVGatemind\Startup\key: the default word when the
// key was never saved, an empty title when it was saved empty.
QString reportTitle(const QString& key, int defaultWord);
// The seven titles into the shell.
void loadReportTitles(Shell& shell);

// ---- layout width ----

// The layout width in twips (15 to the pixel) for a screen of that size:
// 9600, 12000 and 15360 for heights of 480, 600 and 768 pixels, else the
// screen's width.
int screenWidthFor(int widthPx, int heightPx);

} // namespace tc
