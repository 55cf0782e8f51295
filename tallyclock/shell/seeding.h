#pragma once
// The defaults a successful login makes sure of: the default shift calendar's
// twelve months, the ten default shifts and the fourteen leave kinds. Each
// table is seeded in one transaction with bound values, so a failure leaves
// it as it was and the next login tries again; a table that already holds
// what it needs is left alone, so a second login changes nothing.
#include <QSqlDatabase>
#include <QString>

namespace tc {

struct Shell;

// The name of the default calendar: the first text of word 168 that table
// ClassType holds as a calendar, the current language's first and then the
// built-in texts of every language, so a change of language neither makes a
// second default calendar nor leaves the one in use behind; word 168 in the
// current language when ClassType holds none of them. "" with *error when
// ClassType cannot be read.
QString defaultCalendarName(const QSqlDatabase& db, QString* error = nullptr);

// Each seeds one table and returns false (with *error) on failure, having
// written nothing; *added tells how many rows it wrote.
// The default calendar's missing months, cell by cell the default month.
bool seedCalendar(const QSqlDatabase& db, int* added = nullptr, QString* error = nullptr);
// Shifts A to F and I to L into an empty ClassData.
bool seedShifts(const QSqlDatabase& db, int* added = nullptr, QString* error = nullptr);
// Leave kinds 1 to 9 and A to E into an empty Akind.
bool seedLeaveKinds(const QSqlDatabase& db, int* added = nullptr, QString* error = nullptr);

// The three in order on this thread's site connection; the shell's sets of a
// table that got rows are read again. The first failure stops the rest: it
// shows the error box under `procedure` and gives false.
bool SeedDefaults(Shell& shell, const QString& procedure);

} // namespace tc
