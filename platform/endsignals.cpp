/*
 * Turns SIGTERM and SIGINT into calls of a function on the owner's thread: the handler writes one
 * byte per signal to a pipe, and a socket notifier reads it from the event loop.
 */
#include "platform/endsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kva {
namespace {

int g_endPipe[2] = {-1, -1};

void onEndSignal(int sig) {
    // write() may change errno, which the interrupted code may not have read yet.
    const int saved = errno;
    const char byte = char(sig);
    (void)!::write(g_endPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool installEndSignals(QObject* owner, std::function<void()> end) {
    if (g_endPipe[0] < 0) {
        // Non-blocking, so that a full pipe cannot hang the handler.
        if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    }
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end = std::move(end)] {
        char bytes[16];
        const ssize_t n = ::read(g_endPipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) end();
    });
    struct sigaction sa = {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

} // namespace kva
