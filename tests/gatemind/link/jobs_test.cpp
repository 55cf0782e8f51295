// The link thread: jobs one at a time in submission order, "only when none
// of its kind is waiting", the stop flags, the waits on the link clock.
#include "gatemind/link/databaserelease.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/db.h"
#include "tests/gatemind/link/linkfixture.h"
#include "tests/support/patience.h"

#include <QElapsedTimer>
#include <QThread>

using namespace gm;
using linktest::LinkTest;

TEST_F(LinkTest, JobsRunOneAtATimeInSubmissionOrderOnTheLinkThread) {
    std::mutex m;
    QStringList order;
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    QThread* mainThread = QThread::currentThread();
    std::atomic<bool> offMain{true};
    for (int i = 0; i < 5; ++i) {
        link->submit("j", [&, i](JobContext& ctx) {
            if (++inside > 1) ++overlap;
            if (QThread::currentThread() == mainThread) offMain = false;
            ctx.link.wait(50); // lets the link thread's events run: must not start the next job
            {
                std::lock_guard<std::mutex> l(m);
                order << QString::number(i);
            }
            --inside;
        });
    }
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(order.join(","), "0,1,2,3,4");
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_TRUE(offMain.load());
}

TEST_F(LinkTest, SubmitUniqueRefusesAKindAlreadyQueuedOrRunning) {
    std::atomic<bool> release{false};
    std::atomic<int> polls{0};
    const quint64 first = link->submitUnique("poll", [&](JobContext&) {
        ++polls;
        while (!release) QThread::msleep(1);
    });
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(waitUntil([&] { return polls.load() == 1; }));
    EXPECT_TRUE(link->busy("poll"));
    // Running: refused. Another kind still queues.
    EXPECT_EQ(link->submitUnique("poll", [&](JobContext&) { ++polls; }), 0u);
    const quint64 clock = link->submitUnique("clock", [](JobContext&) {});
    EXPECT_NE(clock, 0u);
    EXPECT_EQ(link->submitUnique("clock", [](JobContext&) {}), 0u); // queued: refused
    release = true;
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(polls.load(), 1);
    EXPECT_FALSE(link->busy("poll"));
    EXPECT_NE(link->submitUnique("poll", [&](JobContext&) { ++polls; }), 0u);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(polls.load(), 2);
}

TEST_F(LinkTest, EachJobGetsItsOwnContextAndTheStopFlagsReachIt) {
    link->setDefaultReaderType(8);
    int seenType = 0;
    run([&](JobContext& ctx) {
        seenType = ctx.readerType;
        ctx.readerType = 3; // the door at hand, for this job only
        ctx.doorNo = "005";
    });
    EXPECT_EQ(seenType, 8);
    QString door = "x";
    run([&](JobContext& ctx) {
        seenType = ctx.readerType;
        door = ctx.doorNo;
    });
    EXPECT_EQ(seenType, 8);
    EXPECT_EQ(door, "");

    // A stop raised on the UI thread is seen by the running job.
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    link->stop().StopFlag = false;
    const quint64 id = link->submit("stoppable", [&](JobContext& ctx) {
        started = true;
        while (!ctx.stopped()) ctx.link.wait(10);
        sawStop = true;
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    link->requestStop();
    ASSERT_TRUE(link->waitFor(id, kva::test::longEnough()));
    EXPECT_TRUE(sawStop.load());
    EXPECT_TRUE(link->stop().StopRev.load());
}

// A window that showed the link's reports may go while a job runs (the link
// outlives it): once it has been replaced as the observer, the running job
// reports to it no more, not even a report under way as it was replaced.
TEST_F(LinkTest, AReplacedObserverGetsNoReportOfTheRunningJob) {
    struct Window : LinkObserver {
        std::atomic<bool> gone{false};
        std::atomic<int> reports{0}, afterItWent{0};
        void status(int, const QString&, const QString&) override {
            ++reports;
            QThread::usleep(200);  // a report takes a while
            if (gone) ++afterItWent;
        }
    };
    auto window = std::make_unique<Window>();
    link->setObserver(window.get());
    std::atomic<bool> stop{false};
    const quint64 id = link->submit("reports", [&](JobContext& ctx) {
        while (!stop) ctx.observer.status(1, "collecting");
    });
    ASSERT_TRUE(waitUntil([&] { return window->reports > 10; }));
    link->setObserver(&obs);
    window->gone = true;
    const int before = obs.statuses().size();
    ASSERT_TRUE(waitUntil([&] { return obs.statuses().size() > before + 10; }));
    stop = true;
    ASSERT_TRUE(link->waitFor(id, kva::test::longEnough()));
    EXPECT_EQ(window->afterItWent.load(), 0);
}

TEST_F(LinkTest, WaitsLastTheirWholeTimeOnTheLinkClock) {
    const qint64 before = site.clock().monotonicMs();
    run([](JobContext& ctx) {
        Module1::Delay(ctx, 1500);
        Module1::WaitReceive(ctx, 250);
        Module1::Delay(ctx, 0); // still moves the clock on
        Module1::Pause(1);
    });
    EXPECT_EQ(site.clock().monotonicMs() - before, 1500 + 250 + 1 + 100);
}

TEST_F(LinkTest, EndingTheLinkCutsTheRunningWaitShortAndDropsQueuedJobs) {
    site.useSystemClock();
    std::atomic<bool> started{false};
    std::atomic<bool> laterRan{false};
    link->submit("long", [&](JobContext& ctx) {
        started = true;
        ctx.link.wait(60000);
    });
    link->submit("later", [&](JobContext&) { laterRan = true; });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    QElapsedTimer t;
    t.start();
    link.reset();
    // Cut short: well before the job's minute (5 s, scaled, for a busy
    // machine's stop of its thread).
    EXPECT_LT(t.elapsed(), kva::test::patienceMs(5000));
    EXPECT_FALSE(laterRan.load());
}

// The link lets go of the database (for a compaction) through a job of its
// own, so the job at hand ends first: its thread's connection is closed and
// the link runs nothing else until the database is taken back. A caller that
// gives up waiting is told why, and the link keeps its connection and goes on.
TEST_F(LinkTest, TheLinkLetsGoOfTheDatabaseOnlyBetweenJobs) {
    QString name;
    run([&](JobContext&) { name = kva::db::connection().connectionName(); });
    ASSERT_TRUE(QSqlDatabase::contains(name));

    std::atomic<bool> started{false}, release{false};
    link->submit("download", [&](JobContext&) {
        started = true;
        while (!release) QThread::msleep(1);
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    LinkDatabaseRelease letGo(*link);
    QString why;
    EXPECT_FALSE(letGo.letGo(20, &why));
    EXPECT_TRUE(why.contains("did not let go")) << why.toStdString();
    release = true;
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(QSqlDatabase::contains(name));

    ASSERT_TRUE(letGo.letGo(60000, &why)) << why.toStdString();
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_TRUE(link->busy(LinkDatabaseRelease::kJobKind));
    bool reopened = false;
    const quint64 next = link->submit("poll", [&](JobContext&) {
        reopened = kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Door").isValid();
    });
    letGo.takeBack();
    ASSERT_TRUE(link->waitFor(next, kva::test::longEnough()));
    EXPECT_TRUE(reopened);
    EXPECT_FALSE(link->busy(LinkDatabaseRelease::kJobKind));
}
