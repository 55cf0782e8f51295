#pragma once
// How a calendar, a shift or a leave kind is known by its name. The screens
// show a name without the blanks around it, and that is the name everywhere:
// a name stored with blanks around it (a staff import keeps what its file
// holds; older releases wrote such names) is read as the name without them,
// and what Tallyclock's screens write is stored so. Names are matched with
// letter case folded, as the database compares text (the assignment
// picker's colours alone tell letter case apart).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tc {

// The name as the screens show it: the stored text without the blanks
// around it.
QString shownName(const QString& stored);
// What names are matched by: the shown name, letter case folded.
QString nameKey(const QString& stored);
// Whether two stored names name the same calendar, shift or leave kind.
bool sameName(const QString& a, const QString& b);

// Of the stored forms of one name, the one its rows are read from: the one
// without blanks around it when there is one (a calendar made on the screens
// or by this repair), else the first in text order. Empty for none.
QString chosenForm(const QStringList& forms);

// Every distinct stored value of `column` of `table` that is `name`, for
// statements that bind them (column IN (...)). False with *error when they
// cannot be read.
bool storedForms(const QSqlDatabase& db, const char* table, const char* column, const QString& name,
                 QStringList* forms, QString* error);
// Every distinct stored ClassType.ID that is calendar `name` (empty when it
// has no month).
bool calendarForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error);
// *id = the ClassType.ID calendar `name` is read from and written to: the
// chosen form of its stored ones, or the shown name when none is stored.
// False with *error when they cannot be read.
bool calendarId(const QSqlDatabase& db, const QString& name, QString* id, QString* error);
// Every distinct stored Employee.ClassID that names calendar `name`.
bool classIdForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error);

} // namespace tc
