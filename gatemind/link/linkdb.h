#pragma once
// Door lookups of the link, on the calling thread's connection, with bound values.
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace gm::linkdb {

// The Door row of a door number; found false when there is none.
QSqlRecord doorRow(const QString& doorNo, bool* found = nullptr, QString* error = nullptr);
// One column of the door's row as text ("" for no row or a null value).
QString doorText(const QString& doorNo, const QString& column);
// One column of the door's row as a number (0 for no row, null or no number).
int doorInt(const QString& doorNo, const QString& column);
// Reports a failure the way trapping handlers do (the shared error log).
void reportError(const QString& place, const QString& text);

} // namespace gm::linkdb
