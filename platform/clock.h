#pragma once
// One clock for every wait and every time of day the programs read, so tests
// can fake it and benchmarks can speed it up. Waits block only the calling
// thread (the link thread); the UI thread never sleeps in them.
#include <QDateTime>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <functional>

namespace kva {

// Without TZ the C library looks at /etc/localtime again at every local time
// it converts (a stat each time, several per stored swipe). Called first
// thing in a program's main: names the system's zone file in TZ when TZ is
// not set, so the zone is read once. The programs' children inherit it. A
// change of the system's zone then needs a restart, as it did for the
// console's start-of-day times anyway.
void pinLocalZone();

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds, 64-bit: never wraps the way a 32-bit tick count did.
    virtual qint64 monotonicMs() = 0;
    // Local wall-clock time.
    virtual QDateTime now() = 0;
    // Blocks the calling thread for ms milliseconds of this clock's time.
    virtual void sleepMs(qint64 ms) = 0;
};

class SystemClock : public Clock {
public:
    qint64 monotonicMs() override;
    QDateTime now() override;
    void sleepMs(qint64 ms) override;
};

// Time moves only when someone sleeps on it or calls advance(); a sleep
// returns at once after moving the clock. Thread-safe.
class FakeClock : public Clock {
public:
    explicit FakeClock(const QDateTime& start = QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0)));
    qint64 monotonicMs() override;
    QDateTime now() override;
    void sleepMs(qint64 ms) override;
    void advance(qint64 ms);
    void setNow(const QDateTime& t);
    qint64 totalSleptMs() const { return slept_.load(); }

private:
    QMutex mutex_;
    qint64 mono_ = 0;
    QDateTime wall_;
    std::atomic<qint64> slept_{0};
};

// Peers that run inside this process and answer what it sends them over a
// socket or a line (the controller simulator, a test's socket peer). A wait
// on a FakeClock that lets real I/O settle before it moves the clock (the
// link's, after a frame went out) asks them whether one is still at work on
// what it was sent (input it has not read, an answer due that it has not
// written) and waits for that answer, however slowly a busy machine runs
// the peer, instead of taking the peer for a silent one after a fixed time.
// busy is asked from the waiting thread: it must be quick and must not wait
// for that thread. removeLocalPeer returns once no call of it runs.
int addLocalPeer(std::function<bool()> busy);
void removeLocalPeer(int key);
// True while any local peer says it is at work.
bool localPeerBusy();
// Whether any local peer is there.
bool anyLocalPeer();

// Real time, with every wait divided by a factor: benchmarks run the
// controllers' time-outs scaled down to show what the transport itself costs.
class ScaledClock : public SystemClock {
public:
    explicit ScaledClock(double factor) : factor_(factor) {}
    double factor() const { return factor_; }
    void sleepMs(qint64 ms) override;
    qint64 monotonicMs() override;

private:
    double factor_;
};

// The clock in force. setClock(nullptr) restores the system clock; the
// caller keeps ownership of what it installs.
Clock& appClock();
void setClock(Clock* c);

} // namespace kva
