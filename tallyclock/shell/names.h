#pragma once
// How a calendar, a shift or a leave kind is known by its name. The screens
// show a name without the blanks around it, and that is the name everywhere:
// a name stored with blanks around it (a staff import keeps what its file
// holds; older releases wrote such names) is read as the name without them,
// and what Tallyclock writes is stored so. Letter case counts as the
// database compares text: not at all.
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

// Every distinct stored ClassType.ID that is calendar `name` (empty when it
// has no month). False with *error when they cannot be read.
bool calendarForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error);
// *id = the ClassType.ID calendar `name` is read from and written to: the
// chosen form of its stored ones, or the shown name when none is stored.
// False with *error when they cannot be read.
bool calendarId(const QSqlDatabase& db, const QString& name, QString* id, QString* error);
// Every distinct stored value of column Employee.ClassID that names
// calendar `name`, for statements that bind them (ClassID IN (...)).
bool classIdForms(const QSqlDatabase& db, const QString& name, QStringList* forms, QString* error);

} // namespace tc
