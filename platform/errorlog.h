#pragma once
// The shared error log: every trapped error is appended, with its time and
// place, to a daily file in the site folder ("kva-errors-YYYYMMDD.log", a name
// of our own, none of the system's files), and a short note goes to whoever
// listens (the main window's status bar). Never blocks on a dialog.
#include <QString>
#include <QStringList>
#include <functional>

namespace kva {

// place: where it happened, as "function / step". The same error (place and
// text) logged again right after itself is only counted; one line "text
// (repeated N times)" follows when a different error comes, an hour after the
// last line of it, on flushRepeatedErrors() or when the day's file changes.
void logError(const QString& place, const QString& text);
// Several errors of one place at once, as if each were logged in turn, the
// file opened once for them all.
void logErrors(const QString& place, const QStringList& texts);
// Writes the count of repeated errors not yet written (the program's end).
void flushRepeatedErrors();
// The file of the day the clock says it is.
QString errorLogFile();
// A listener for the one-line note (called on the thread that logged; a UI
// listener must queue it to its own thread).
void setErrorNoteSink(std::function<void(const QString& note)> sink);

} // namespace kva
