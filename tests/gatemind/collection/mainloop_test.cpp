// The main loop on the fake clock: the start-up clock pass 15 s after start,
// the one-second tick with continuous polling and receive windows, the two
// schedules, the toolbar's manual download and stop, and a compaction at
// log-in while the doors are polled.
#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/compaction.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/login.h"
#include "gatemind/link/databaserelease.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/linksettings.h"
#include "gatemind/link/linksignals.h"
#include "gatemind/mainwindow/mainloop.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/wirecodec/codec_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <unistd.h>

using namespace coltest;

namespace {

class MainLoopTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
        site.clock().setNow(QDateTime(QDate(2026, 1, 5), QTime(8, 59, 30)));  // a Monday
        settings.AutoAdjustTime = 0;  // each test switches on what it looks at
        settings.AdStartTime = QDateTime(gm::ConsoleSettings::zeroDate().date(), QTime(9, 0));
        settings.AdRevStartTime = settings.AdStartTime;
        settings.CompleteDate = settings.RevCompleteDate = QDateTime(QDate(2026, 1, 5), QTime(0, 0));
        loop = std::make_unique<gm::MainLoop>(*link, settings);
        // The link follows the settings owner, as the main window wires it.
        gm::followLinkSettings(*link, settings, &linkSignals, loop.get());
        gm::ViewJobs::takePendingWord();
    }
    void TearDown() override {
        link.reset();  // no job reports to a loop that is gone
        loop.reset();
        gm::Module1::ReleaseFrameBuilder();
        CollectionTest::TearDown();
    }
    // Lets the queued jobs end and their reports reach the loop.
    void settle() {
        ASSERT_TRUE(link->waitIdle(120000));
        QCoreApplication::processEvents();
    }
    void setNow(int h, int m, int s = 0, int day = 5) {
        site.clock().setNow(QDateTime(QDate(2026, 1, day), QTime(h, m, s)));
    }
    int frames(const std::string& controller, const std::string& command) const {
        return int(framesOf(controller, command).size());
    }
    // A controller at door 001 with records waiting.
    void oneDoorWithRecords(int records, int polling = 1) {
        startSim({{.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8,
                   .memoryLetter = 'M'}});
        useTcp();
        addDoor({.polling = polling});
        for (const auto& s : swipes(records, 0, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    }

    gm::ConsoleSettings settings;
    gm::LinkSignals linkSignals;
    std::unique_ptr<gm::MainLoop> loop;
};

} // namespace

TEST_F(MainLoopTest, StartupClockPassAfterFifteenSecondsThenTheTick) {
    oneDoorWithRecords(0);
    settings.CheckTime = false;
    loop->start();
    EXPECT_TRUE(loop->timer2Enabled());
    EXPECT_FALSE(loop->timer1Enabled());
    site.clock().advance(14999);
    loop->heartbeat();
    settle();
    EXPECT_EQ(frames("c", "WS"), 0);
    site.clock().advance(1);
    loop->heartbeat();
    EXPECT_FALSE(loop->timer2Enabled());
    settle();
    EXPECT_EQ(frames("c", "WS"), 2);  // without, then with seconds
    EXPECT_EQ(frames("c", "YS"), 2);
    EXPECT_TRUE(loop->timer1Enabled());
    EXPECT_TRUE(settings.CheckTime);
    // Once per run.
    site.clock().advance(60000);
    loop->heartbeat();
    settle();
    EXPECT_EQ(frames("c", "WS"), 2);
}

TEST_F(MainLoopTest, TickShowsTheClockAndDropsMissedTicks) {
    oneDoorWithRecords(0);
    int shown = 0;
    loop->setClockDisplay([&] { ++shown; });
    loop->start();
    site.clock().advance(15000);
    loop->heartbeat();
    settle();
    ASSERT_TRUE(loop->timer1Enabled());
    site.clock().advance(999);
    loop->heartbeat();
    EXPECT_EQ(shown, 0);
    site.clock().advance(1);
    loop->heartbeat();
    EXPECT_EQ(shown, 1);
    site.clock().advance(5000);  // five ticks fell due while held: one runs
    loop->heartbeat();
    loop->heartbeat();
    EXPECT_EQ(shown, 2);
}

TEST_F(MainLoopTest, ContinuousPollingAndReceiveWindows) {
    oneDoorWithRecords(25);
    loop->Timer1_Timer();  // polling off, no window: only the clock and the schedulers
    settle();
    EXPECT_EQ(frames("c", "CI"), 0);

    settings.change("AutoRev", "True");
    loop->Timer1_Timer();
    settle();
    EXPECT_EQ(accessRows("001"), 25);
    settings.change("AutoRev", "False");

    for (const auto& s : swipes(5, 100, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    exec("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (1, '0800', '1200')");
    setNow(12, 1);
    loop->Timer1_Timer();
    settle();
    EXPECT_EQ(accessRows("001"), 25);  // the window has closed
    setNow(11, 59);
    loop->Timer1_Timer();
    settle();
    EXPECT_EQ(accessRows("001"), 30);
}

TEST_F(MainLoopTest, PollingEndsForGoodWhenTheLinkTurnsAutoRevOff) {
    // An address the system cannot use makes the link end continuous
    // polling; the next ticks must not turn it back on.
    oneDoorWithRecords(10);
    settings.change("AutoRev", "True");
    ASSERT_TRUE(link->autoRev());
    linkSignals.settingChanged("AutoRev", "False");  // what the link reports
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.AutoRev);
    EXPECT_FALSE(link->autoRev());
    for (int i = 0; i < 3; ++i) {
        site.clock().advance(1000);
        loop->Timer1_Timer();
        settle();
    }
    EXPECT_EQ(frames("c", "CI"), 0);
    EXPECT_EQ(accessRows("001"), 0);
    // The store keeps the operator's choice: the change was for this run.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "AutoRev", "unset"), "unset");
}

TEST_F(MainLoopTest, ClockAdjustScheduleRunsOncePerSlot) {
    oneDoorWithRecords(0);
    settings.AutoAdjustTime = 1;
    settings.CompleteDate = QDateTime(QDate(2026, 1, 4), QTime(0, 0));  // yesterday
    loop->AutoWork();
    settle();
    EXPECT_EQ(frames("c", "WS"), 0);  // 08:59:30

    setNow(9, 0, 5);
    QSignalSpy ended(loop.get(), &gm::MainLoop::passEnded);
    loop->AutoWork();
    EXPECT_TRUE(loop->clockAdjustPending());
    loop->AutoWork();  // a tick while the pass is queued starts nothing
    settle();
    EXPECT_EQ(frames("c", "WS"), 2);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(loop->clockAdjustPending());
    EXPECT_EQ(settings.CompleteDate.date(), QDate(2026, 1, 5));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "CompleteDate"), "2026-01-05 00:00:00");
    EXPECT_EQ(gm::ViewJobs::pendingWord(), "TimeAdjust");
    setNow(9, 1);
    loop->AutoWork();
    settle();
    EXPECT_EQ(frames("c", "WS"), 2);

    // Switched off: the next day's slot passes by.
    settings.AutoAdjustTime = 0;
    setNow(9, 0, 0, 6);
    loop->AutoWork();
    settle();
    EXPECT_EQ(frames("c", "WS"), 2);
}

TEST_F(MainLoopTest, MissedDownloadSlotRunsOnceAtStart) {
    oneDoorWithRecords(12, 0);  // not polled: the scheduled download takes every door
    settings.AdRevTimeStyle = 0;
    settings.RevCompleteDate = QDateTime(QDate(2026, 1, 2), QTime(0, 0));  // the 3rd and 4th were missed
    setNow(7, 30);
    loop->AutoWork();
    EXPECT_TRUE(loop->downloadPending());
    settle();
    EXPECT_EQ(accessRows("001"), 12);
    EXPECT_EQ(settings.RevCompleteDate.date(), QDate(2026, 1, 5));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "RevCompleteDate"), "2026-01-05 00:00:00");
    // Today's own slot is not run again: once a day.
    for (const auto& s : swipes(3, 50, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    setNow(9, 0);
    loop->AutoWork();
    settle();
    EXPECT_EQ(accessRows("001"), 12);
    // By week of the month: the second Monday.
    settings.AdRevTimeStyle = 2;
    settings.AdRevMonthChoise = false;
    settings.AdRevMonthWeek = 2;
    settings.AdRevMonthWeekday = "1";
    setNow(9, 0, 0, 12);
    loop->AutoWork();
    settle();
    EXPECT_EQ(accessRows("001"), 15);
}

TEST_F(MainLoopTest, ToolbarStartDownloadsAndStopHoldsIt) {
    oneDoorWithRecords(30);
    QSignalSpy buttons(loop.get(), &gm::MainLoop::runButtons);
    loop->toolbarClicked("start");
    settle();
    EXPECT_EQ(accessRows("001"), 30);
    ASSERT_GE(buttons.count(), 1);
    EXPECT_FALSE(buttons.first().first().toBool());
    const QList<bool> states = obs.runButtonStates();
    ASSERT_GE(states.size(), 2);
    EXPECT_FALSE(states.first());
    EXPECT_TRUE(states.last());

    // A stop while the download waits for its turn: it visits no door.
    for (const auto& s : swipes(5, 100, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    std::atomic<bool> release{false};
    link->submit("blocker", [&](gm::JobContext&) {
        while (!release) QThread::msleep(1);
    });
    const int ciBefore = frames("c", "CI");
    loop->toolbarClicked("start");
    loop->toolbarClicked("stop");
    EXPECT_TRUE(link->stop().StopFlag.load());
    EXPECT_TRUE(buttons.last().first().toBool());
    release = true;
    settle();
    EXPECT_EQ(frames("c", "CI"), ciBefore);
    EXPECT_EQ(accessRows("001"), 30);
    // Any other button clears StopFlag; the download stop stands until "start".
    loop->toolbarClicked("Monitor");
    EXPECT_FALSE(link->stop().StopFlag.load());
    EXPECT_TRUE(link->stop().StopRev.load());
    loop->toolbarClicked("start");
    settle();
    EXPECT_EQ(accessRows("001"), 35);
}

// A controller that takes the connection but stops answering is listed among
// the lost links after a few unanswered polls, once, and leaves the list
// with its next answer.
TEST_F(MainLoopTest, ASilentControllerIsListedAsLostUntilItAnswersAgain) {
    gm::LinkSession::setFakeSettle({40, 4, 3000});  // a silent poll costs little real time
    gm::Module1::ForgetDoorAnswers();
    oneDoorWithRecords(3);
    settings.change("AutoRev", "True");
    auto tick = [&] {
        site.clock().advance(1000);
        loop->Timer1_Timer();
        settle();
    };
    auto lost = [&] {
        QStringList out;
        for (const gm::DoorLinkState& s : obs.linkStates()) out << s.doorNo + (s.up ? " up" : " down");
        return out;
    };
    tick();
    EXPECT_EQ(accessRows("001"), 3);
    EXPECT_TRUE(lost().isEmpty());

    sim->setFaults("c", {.silent = true});
    for (int i = 1; i < gm::Module1::kSilentPollLimit; ++i) tick();
    EXPECT_TRUE(lost().isEmpty());  // a poll or two without an answer is no lost link yet
    tick();
    EXPECT_EQ(lost(), QStringList{"001 down"});
    // Named as its own record names it, though it never had a link-state row.
    EXPECT_EQ(obs.linkStates().last().doorName, "Door 001");
    EXPECT_EQ(scalar("SELECT State FROM DoorConnect WHERE DoorNo = '001'"), 0);
    tick();
    tick();
    EXPECT_EQ(lost(), QStringList{"001 down"});  // listed once, not at every poll

    sim->setFaults("c", {});
    for (const auto& s : swipes(2, 50, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    tick();
    EXPECT_EQ(lost(), (QStringList{"001 down", "001 up"}));
    EXPECT_EQ(scalar("SELECT State FROM DoorConnect WHERE DoorNo = '001'"), 1);
    EXPECT_EQ(accessRows("001"), 5);
    gm::Module1::ForgetDoorAnswers();
}

namespace {

// Qt's messages from every thread while it lives.
class QtMessages {
public:
    QtMessages() { previous_ = qInstallMessageHandler(&QtMessages::handle); }
    ~QtMessages() {
        qInstallMessageHandler(previous_);
        QMutexLocker l(&mutex_);
        texts_.clear();
    }
    QStringList texts() const {
        QMutexLocker l(&mutex_);
        return texts_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        {
            QMutexLocker l(&mutex_);
            texts_ << text;
        }
        if (previous_) previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QStringList texts_;
};

// The descriptors this process has open on the database and its side files.
int databaseDescriptors(const QString& file) {
    const QString db = QFileInfo(file).canonicalFilePath();
    int n = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t len = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (len <= 0) continue;
        const QString t = QFile::decodeName(QByteArray(target, int(len)));
        if (t == db || t == db + "-wal" || t == db + "-shm") ++n;
    }
    return n;
}

// The link's let-go with what the test does while the link holds off.
struct WatchedRelease : gm::DatabaseHolder {
    explicit WatchedRelease(gm::Link& link) : release(link) {}
    bool letGo(int maxMs, QString* why) override {
        if (!release.letGo(maxMs, why)) return false;
        if (onLetGo) onLetGo();
        return true;
    }
    void takeBack() override {
        if (onTakeBack) onTakeBack();
        release.takeBack();
    }
    gm::LinkDatabaseRelease release;
    std::function<void()> onLetGo, onTakeBack;
};

} // namespace

// The log-in's compaction while two doors are polled, asked for in the middle
// of a download: the link lets go of the database once that download has
// ended, the compaction runs with no descriptor of the database open in the
// console, and polling goes on afterwards. Every swipe, from before, during
// and after the compaction, is stored once, and no thread touches another
// thread's connection.
TEST_F(MainLoopTest, ACompactionAtLogInWhileDoorsArePolledStoresEverySwipeOnce) {
    startSim({{.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8, .memoryLetter = 'M'},
              {.name = "o", .line = "net", .address = "02", .readerType = 3, .cardDigits = 8}});
    useTcp();
    addDoor({.doorNo = "001", .address = "01", .readerType = 9});
    addDoor({.doorNo = "002", .address = "02", .readerType = 3});
    QtMessages messages;
    QStringList boxes;
    kva::setMsgBoxHandler([&boxes](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });
    int pointerSwipes = 0, olderSwipes = 0;
    auto swipe = [&](int atPointer, int atOlder) {
        feed("c", atPointer);
        feed("o", atOlder);
        pointerSwipes += atPointer;
        olderSwipes += atOlder;
    };
    auto pollUntilStored = [&] {
        for (int i = 0; i < 60 && (accessRows("001") < pointerSwipes || accessRows("002") < olderSwipes); ++i) {
            site.clock().advance(1000);
            loop->Timer1_Timer();
            settle();
        }
    };
    settings.change("AutoRev", "True");
    swipe(10, 3);
    pollUntilStored();
    ASSERT_EQ(accessRows("001"), 10);

    // A pass that stores the next swipes holds at its first write until the
    // link's let-go is queued behind it.
    swipe(20, 2);
    std::atomic<bool> armed{true}, downloading{false};
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e != kva::db::Event::Write || QThread::currentThread()->objectName() != "kva-link" || !armed.exchange(false))
            return;
        downloading = true;
        while (!link->busy(gm::LinkDatabaseRelease::kJobKind)) QThread::msleep(1);
    });
    site.clock().advance(1000);
    loop->Timer1_Timer();
    while (!downloading) QThread::msleep(1);

    const QString file = kva::db::databasePath();
    WatchedRelease release(*link);
    int descriptors = -1;
    release.onLetGo = [&] {
        descriptors = databaseDescriptors(file);
        swipe(5, 2);
    };
    release.onTakeBack = [&] { swipe(3, 1); };
    gm::SetCompactRequested(true);
    gm::LoginLoad(&release);
    kva::db::setObserver(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_FALSE(gm::CompactRequested());
    EXPECT_FALSE(QFile::exists(gm::compactionAsideFile(file)));
    EXPECT_EQ(descriptors, 0);

    swipe(4, 1);
    pollUntilStored();
    EXPECT_EQ(accessRows("001"), pointerSwipes);
    EXPECT_EQ(accessRows("002"), olderSwipes);
    EXPECT_EQ(doubles("001"), 0);
    EXPECT_EQ(doubles("002"), 0);
    EXPECT_EQ(kva::db::scalar(db(), "PRAGMA integrity_check").toString(), "ok");
    const QStringList texts = messages.texts();
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains("does not belong to the calling thread")) << t.toStdString();
        EXPECT_FALSE(t.contains("still in use")) << t.toStdString();
    }
    kva::setMsgBoxHandler({});
}
