/*
 * Turns a signal into a call on the owner's thread: the handler writes a byte to a non-blocking
 * pipe, and a notifier in the event loop reads it and calls `end`. Nothing runs until that loop
 * does.
 */
#include "gatemind/app/endsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace gm {
namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int sig) {
    // The write may change errno under the code that was interrupted.
    const int saved = errno;
    const char byte = char(sig);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool installEndSignals(QObject* owner, std::function<void()> end) {
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end = std::move(end)] {
        char bytes[16];
        const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        // One call per byte; a failed read gives -1 and makes none.
        for (ssize_t i = 0; i < n; ++i) end();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

} // namespace gm
