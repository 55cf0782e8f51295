#pragma once
// The attendance program's error box, with which every procedure reports a
// failure it trapped: word 901, where it happened, word 902; word 903 and the
// error's number; word 904 and its description; titled word 905, a blank and
// the procedure's name, with the critical icon. The same text goes to the
// error log, so nothing the operator clicks away is lost.
#include <QString>

class QSqlError;

namespace tc {

// source: where the error arose (the database file, a table, a file);
// number: the error's code as text ("" when it has none).
void ErrorBox(const QString& procedure, const QString& source, const QString& description,
              const QString& number = QString());
// The same for a database error: its native code and text.
void ErrorBox(const QString& procedure, const QString& source, const QSqlError& error);

// The box's text and title, for the callers that compose it themselves.
QString errorBoxText(const QString& source, const QString& description, const QString& number);
QString errorBoxTitle(const QString& procedure);

} // namespace tc
