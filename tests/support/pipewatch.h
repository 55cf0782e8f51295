#pragma once
// A named pipe as a write's target, for tests that a program never waits on
// one. While a PipeWatch lives, a writer stuck opening the pipe (no reader
// ever comes) is freed after `patience` (scaled: a writer slowed down by a
// busy machine is no regression): the watch opens the pipe's reading
// end and drains it until the watch ends, and rescued() says it had to. A
// regression then fails the test instead of hanging it.
#include "tests/support/patience.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kva::test {

class PipeWatch {
public:
    explicit PipeWatch(const QString& pipe, std::chrono::milliseconds patience = std::chrono::seconds(30))
        : name_(QFile::encodeName(pipe)), thread_([this, patience] { watch(kva::test::patience(patience)); }) {}
    ~PipeWatch() {
        {
            std::lock_guard<std::mutex> l(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Whether a writer waited on the pipe for longer than the patience.
    bool rescued() const {
        std::lock_guard<std::mutex> l(mutex_);
        return rescued_;
    }

private:
    void watch(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> l(mutex_);
        if (woken_.wait_for(l, patience, [this] { return done_; })) return;
        rescued_ = true;
        const int fd = ::open(name_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        // Read until the watch ends, so the freed writer never meets a full
        // pipe or a closed one.
        while (!woken_.wait_for(l, std::chrono::milliseconds(5), [this] { return done_; }))
            if (fd >= 0)
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
        if (fd >= 0) ::close(fd);
    }

    const QByteArray name_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

} // namespace kva::test
