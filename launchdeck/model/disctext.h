#pragma once
// The 8-bit texts of the menu and settings files are CP950, whatever the
// machine's own locale; all conversions go through here.
#include <QByteArray>
#include <QString>

namespace kva::launchdeck {

QString fromDiscText(const QByteArray& bytes);
// False, with *badChar the first character CP950 cannot hold, instead of a
// silent "?".
bool toDiscText(const QString& text, QByteArray* out, QString* badChar = nullptr);
// The message of a save that met such a text.
QString unstorableTextMessage(const QString& text, const QString& badChar);

// Writes the whole file or nothing (a temporary file, then a rename).
bool writeWholeFile(const QString& path, const QByteArray& bytes);

} // namespace kva::launchdeck
