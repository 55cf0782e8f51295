#pragma once
// How long a test waits for what it checks: the one home of the suite's
// time scale.
//
// A test waits for a condition (a record stored, a program's line, a
// process's end), never for a fixed time, and gives up only after a ceiling
// that stands for "long enough": it costs nothing when the condition comes,
// and ends a test that would hang. The ceilings in the tests are set for a
// busy machine (8 cores, each test program beside seven others and as many
// busy processes). A slower or busier machine raises them all at once with
// one scale, KVA_TEST_SCALE (a factor, 1 unless set; 2.5 waits two and a
// half times as long):
//
//     KVA_TEST_SCALE=3 scripts/test.sh      # configures and runs with it
//     KVA_TEST_SCALE=3 build/bin/gm_collection_tests --gtest_filter=...
//
// ctest's limit for each entry (kva_test's TIMEOUT, cmake/KvaHelpers.cmake)
// is scaled by the same factor when CMake configures the build, and each
// entry hands the test program the factor it was configured with, so the
// waits inside a test and the limit around it grow together. A test program
// run by hand reads it from its own environment.
//
// Every ceiling meaning "long enough" goes through this header: waitUntil()
// and waitUntilIdle() for a condition, longEnough() or patienceMs() for a
// wait of Qt's that takes one (QProcess::waitForFinished(),
// waitForReadyRead(), the link's waitIdle()). A time the product itself sets
// (a controller's time-out, a wait the console keeps, how long a quiet line
// must stay quiet) is no ceiling: it keeps its value, unscaled, and the test
// says so where it uses it.
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QtGlobal>

#include <chrono>
#include <climits>
#include <utility>

namespace kva::test {

// The factor, read once: KVA_TEST_SCALE when it holds a number of at least
// 1, else 1 (a smaller one would make the ceilings shorter than a busy
// machine needs).
inline double timeScale() {
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("KVA_TEST_SCALE").toDouble(&ok);
        return ok && v >= 1 ? v : 1.0;
    }();
    return scale;
}

// A ceiling of `ms` milliseconds on a busy machine, scaled.
inline int patienceMs(qint64 ms) {
    const double scaled = double(ms) * timeScale();
    return scaled >= double(INT_MAX) ? INT_MAX : int(scaled);
}
inline std::chrono::milliseconds patience(std::chrono::milliseconds ms) {
    return std::chrono::milliseconds(patienceMs(ms.count()));
}

// The ceiling most waits take: what a busy machine needs to start a program,
// run a job or pass a few of the console's own waits.
inline constexpr qint64 kLongEnoughMs = 60000;
// That ceiling scaled, for a wait of Qt's: p.waitForFinished(longEnough()).
inline int longEnough() { return patienceMs(kLongEnoughMs); }

// Waits until `holds` is true, handling this thread's events (timers,
// sockets, queued calls, deferred deletions) in between, for at most
// `ceilingMs` (scaled): QTest::qWaitFor with the suite's scale. True when it
// came; the condition is looked at once more when the ceiling ran out.
template <typename Holds>
bool waitUntil(Holds holds, qint64 ceilingMs = kLongEnoughMs) {
    return QTest::qWaitFor(std::move(holds), patienceMs(ceilingMs));
}

// The same for a test whose thread must not handle events while it waits
// (the work it waits for runs on other threads or in other programs, and an
// event handled here would run the test's own objects out of turn).
template <typename Holds>
bool waitUntilIdle(Holds&& holds, qint64 ceilingMs = kLongEnoughMs, int stepMs = 5) {
    QDeadlineTimer deadline(patienceMs(ceilingMs));
    while (!holds()) {
        if (deadline.hasExpired()) return holds();
        QThread::msleep(stepMs);
    }
    return true;
}

} // namespace kva::test
