#pragma once
// Whether the site database can be used at all, told apart from what the
// operator typed: a login against a file that cannot be read or written is
// no wrong password.
#include <QSqlDatabase>
#include <QString>

namespace gm {

// Empty when table User can be read and the database written; otherwise the
// database's own reason ("file is not a database", "attempt to write a
// readonly database" ...), never a statement. The write test changes
// nothing, and a database that is only busy (another program writing) counts
// as usable.
QString DatabaseProblem(const QSqlDatabase& db);

// The operator's text for such a problem, in the user's language: the
// database file (by its full path) cannot be read or written, why, and what
// to look at.
QString DatabaseMessage(const QString& reason);

} // namespace gm
