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

// True when the text holds a line break: CR, LF, or the line and paragraph
// separators U+2028 and U+2029. A line of a settings file ends at CR or LF
// (other readers of these files split at a lone CR as well), so such a text
// cannot stand in one line as it is.
bool holdsLineBreak(const QString& text);
// The message of a save that met a line break in the one-line text `setting`
// names (its key, or its box in a window).
QString lineBreakMessage(const QString& setting);

// Writes the whole file or nothing (a new file beside it, then a rename that
// replaces the name: a symbolic link there is replaced, never written through).
bool writeWholeFile(const QString& path, const QByteArray& bytes);

} // namespace kva::launchdeck
