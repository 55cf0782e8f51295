#include "platform/clock.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QtGlobal>

namespace kva {

void pinLocalZone() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    // The leading colon: a zone file, as the library's own default is.
    qputenv("TZ", ":/etc/localtime");
}

namespace {
SystemClock g_system;
// A sleep of the fake clock with peers at work: its steps, and how long (in
// real time) each waits for them at most.
constexpr qint64 kPeerStepMs = 10;
constexpr qint64 kMostPeerSteps = 2000;
constexpr qint64 kPeerStepCapMs = 200;
std::atomic<Clock*> g_clock{nullptr};

QElapsedTimer& monoTimer() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

qint64 SystemClock::monotonicMs() { return monoTimer().elapsed(); }
QDateTime SystemClock::now() { return QDateTime::currentDateTime(); }
void SystemClock::sleepMs(qint64 ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

FakeClock::FakeClock(const QDateTime& start) : wall_(start) {}
qint64 FakeClock::monotonicMs() {
    QMutexLocker l(&mutex_);
    return mono_;
}
QDateTime FakeClock::now() {
    QMutexLocker l(&mutex_);
    return wall_;
}
// With peers at work in this process (a controller stand-in, a network
// path), the time slept passes as it would for them: in small steps, each
// letting what they may do by then be done (a frame a stalled path lets go
// midway reaches its controller midway, not when the sleep ends).
void FakeClock::sleepMs(qint64 ms) {
    if (ms <= 0) return;
    slept_ += ms;
    if (!anyLocalPeer()) return advance(ms);
    const qint64 step = qMax<qint64>(kPeerStepMs, ms / kMostPeerSteps);
    for (qint64 left = ms; left > 0; left -= step) {
        advance(qMin(step, left));
        QElapsedTimer real;
        real.start();
        while (localPeerBusy() && real.elapsed() < kPeerStepCapMs) QThread::usleep(200);
    }
}
void FakeClock::advance(qint64 ms) {
    QMutexLocker l(&mutex_);
    mono_ += ms;
    wall_ = wall_.addMSecs(ms);
}
void FakeClock::setNow(const QDateTime& t) {
    QMutexLocker l(&mutex_);
    wall_ = t;
}

// In microseconds: a millisecond divided by the factor is still a sleep, not
// a turn of a loop that then spins.
void ScaledClock::sleepMs(qint64 ms) {
    const auto us = static_cast<unsigned long>(double(ms) * 1000.0 / factor_);
    if (ms > 0) QThread::usleep(qMax(1ul, us));
}
qint64 ScaledClock::monotonicMs() {
    return static_cast<qint64>(SystemClock::monotonicMs() * factor_);
}

namespace {
QMutex g_peersMutex;
QMap<int, std::function<bool()>> g_peers;
int g_lastPeerKey = 0;
} // namespace

int addLocalPeer(std::function<bool()> busy) {
    QMutexLocker l(&g_peersMutex);
    g_peers.insert(++g_lastPeerKey, std::move(busy));
    return g_lastPeerKey;
}

void removeLocalPeer(int key) {
    QMutexLocker l(&g_peersMutex);
    g_peers.remove(key);
}

bool anyLocalPeer() {
    QMutexLocker l(&g_peersMutex);
    return !g_peers.isEmpty();
}

bool localPeerBusy() {
    QMutexLocker l(&g_peersMutex);
    for (const auto& busy : std::as_const(g_peers))
        if (busy()) return true;
    return false;
}

Clock& appClock() {
    Clock* c = g_clock.load();
    return c ? *c : g_system;
}
void setClock(Clock* c) { g_clock.store(c); }

} // namespace kva
