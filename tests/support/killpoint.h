#pragma once
// A process killed at a chosen database write, for tests of what a crash
// leaves: the Nth write (counted from arm()) throws before it runs, so the
// caller stops there and its open transaction is rolled back, as a killed
// process's is. Synced events are no writes.
#include "platform/db.h"

#include <atomic>
#include <functional>

namespace kva::test {

struct KilledAtWrite {};

class KillPoint {
public:
    KillPoint() {
        db::setObserver([this](db::Event e, const QString&) {
            if (e == db::Event::Synced || at_.load() <= 0) return;
            if (++writes_ == at_.load()) {
                at_ = 0;
                throw KilledAtWrite();
            }
        });
    }
    ~KillPoint() { db::setObserver(nullptr); }
    KillPoint(const KillPoint&) = delete;
    KillPoint& operator=(const KillPoint&) = delete;

    // Runs job killed before its write number `at` (1: the first). True
    // when it was killed; false when it ran to its end before that write.
    bool run(int at, const std::function<void()>& job) {
        writes_ = 0;
        at_ = at;
        try {
            job();
        } catch (const KilledAtWrite&) {
            return true;
        }
        at_ = 0;
        return false;
    }

private:
    std::atomic<int> writes_{0}, at_{0};
};

} // namespace kva::test
