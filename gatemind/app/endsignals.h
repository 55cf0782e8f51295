#pragma once
// SIGTERM and SIGINT (a service stop, Ctrl+C in a terminal) end the console
// the orderly way instead of killing it mid-record.
#include <QObject>
#include <functional>

namespace gm {

// Installs handlers for SIGTERM and SIGINT. The handler only writes a byte
// to a pipe; `end` then runs on the thread of `owner` (the UI thread), once
// per signal, through a socket notifier on the pipe. False when the pipe or
// the handlers cannot be set up (the signals then keep their default).
bool installEndSignals(QObject* owner, std::function<void()> end);

} // namespace gm
