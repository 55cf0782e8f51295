#pragma once
// SIGTERM and SIGINT (a service stop, a session's logout, Ctrl+C in a
// terminal) end a program the orderly way, as closing its main window does,
// instead of killing it with what it holds unsaved.
#include <QObject>
#include <functional>

namespace kva {

// Installs handlers for SIGTERM and SIGINT. The handler only writes a byte
// to a pipe; `end` then runs on the thread of `owner` (the UI thread), once
// per signal, through a socket notifier on the pipe, as soon as an event
// loop runs there (a signal that came before the loop waits in the pipe).
// False when the pipe or the handlers cannot be set up (the signals then
// keep their default).
bool installEndSignals(QObject* owner, std::function<void()> end);

} // namespace kva
