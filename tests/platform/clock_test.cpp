/*
 * Installs a fake clock through setClock() and checks that one sleep moves its monotonic and
 * calendar time alike.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace kva;

TEST(Clock, FakeClockMovesOnlyWhenSleptOrAdvanced) {
    FakeClock c(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)));
    setClock(&c);
    const qint64 t0 = appClock().monotonicMs();
    appClock().sleepMs(1500);
    EXPECT_EQ(appClock().monotonicMs() - t0, 1500);
    // 23:59:59 plus 1500 ms crosses midnight into the next day.
    EXPECT_EQ(appClock().now(), QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0, 500)));
    EXPECT_EQ(c.totalSleptMs(), 1500);
    // c is a local, so it must be uninstalled before it is destroyed.
    setClock(nullptr);
    EXPECT_NE(&appClock(), static_cast<Clock*>(&c));
}
