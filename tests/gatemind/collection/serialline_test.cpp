// The console's serial line when its device goes and comes back: a USB
// adapter pulled out and put back in under the same name (a symbolic link
// to a pseudo-terminal, as a udev name is), and a line another console held
// until it died. Collection goes on with every record once, nothing is
// counted as owed that was never written, and the line's trouble is named
// once.
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/olderdownload.h"
#include "gatemind/link/connect.h"
#include "tests/gatemind/collection/collectfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace coltest;
namespace M = gm::Module1;

namespace {

// Reader type 3 is asked record by record ("GO") and needs no frame library.
const ctlsim::ControllerConfig kController{.name = "c", .line = "com", .address = "01", .readerType = 3,
                                           .cardDigits = 8};
const Door kDoor{.doorNo = "001", .address = "01", .readerType = 3, .ip = ""};

} // namespace

class SerialLineTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        comLink = site.path("ttyUSB0").toStdString();
        M::ForgetPanelTexts();
    }
    void TearDown() override {
        // A holder left by a test that ended early ends as it was told to,
        // its lock file with it.
        if (holder_.state() != QProcess::NotRunning) {
            holder_.closeWriteChannel();
            if (!holder_.waitForFinished(10000)) holder_.kill();
            holder_.waitForFinished(10000);
        }
        CollectionTest::TearDown();
    }
    // The door on the serial line with `records` swipes made, the simulator
    // answering at once.
    void scene(int records) {
        startSim({kController});
        addDoor(kDoor);
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        feed("c", records);
    }
    // A polling pass, and the polling timer's next tick a second later on
    // the console's clock.
    void pass(const std::function<void()>& first = {}) {
        link->setAutoRev(true);
        run([&](gm::JobContext& ctx) {
            if (first) first();
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            M::PollDoors(ctx, sc);
        });
        link->setAutoRev(false);
        site.clock().advance(1000);
    }
    void passesUntilStored(int records, int most) {
        for (int i = 0; i < most && accessRows(kDoor.doorNo) < records; ++i) pass();
    }
    QString line() const { return "COM1 (" + QString::fromStdString(comLink) + ", from the variable KVA_COM1)"; }
    QStringList panel1() const {
        QStringList out;
        for (const auto& st : obs.statuses())
            if (st.panel == 1) out << st.text;
        return out;
    }
    static bool waitUntil(const std::function<bool()>& cond) {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > 10000) return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Another console holding the line: a program of its own that has it
    // open.
    void holdLine() {
        holder_.start(kva::test::binDir() + "/line_holder", {QString::fromStdString(comLink)});
        ASSERT_TRUE(holder_.waitForStarted(10000)) << holder_.errorString().toStdString();
        QByteArray out;
        while (!out.contains("ready\n") && holder_.state() == QProcess::Running && holder_.waitForReadyRead(10000))
            out += holder_.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n")) << holder_.readAllStandardError().toStdString();
    }
    // That console dies.
    void killHolder() {
        holder_.kill();
        ASSERT_TRUE(holder_.waitForFinished(10000));
    }

private:
    QProcess holder_;
};

// Pulled out as a pass starts, twelve passes while it is out, and put back
// in under the same name: the line is let go and named once, nothing is
// asked or owed while it is away, and the passes once it is back collect
// every record once.
TEST_F(SerialLineTest, AnAdapterPluggedBackInUnderItsNameIsUsedAgain) {
    scene(30);
    useSerial();
    passesUntilStored(30, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 30);
    feed("c", 10);

    pass([&] { ASSERT_TRUE(sim->unplugLine("com")); });
    for (int i = 0; i < 12; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    EXPECT_EQ(sim->state("c").readPointer, 30);
    EXPECT_EQ(M::AnswersOwed(kDoor.doorNo), 0);
    ASSERT_FALSE(panel1().isEmpty());
    EXPECT_TRUE(panel1().last().startsWith(line() + " went away\n")) << panel1().last().toStdString();
    EXPECT_EQ(accessRows(kDoor.doorNo), 30);

    ASSERT_TRUE(sim->plugLineIn("com"));
    passesUntilStored(40, 20);
    pass();
    EXPECT_TRUE(link->serialOpen());
    EXPECT_EQ(accessRows(kDoor.doorNo), 40);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(sim->state("c").readPointer, 40);
    EXPECT_EQ(M::AnswersOwed(kDoor.doorNo), 0);
    const QString log = errorLog();
    EXPECT_EQ(log.count(line() + " went away"), 1) << log.toStdString();
    EXPECT_EQ(log.count(line() + " is open again"), 1) << log.toStdString();
    EXPECT_EQ(log.count("COM1 ("), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("may be lost")) << log.toStdString();
    for (const QString& text : panel1()) EXPECT_FALSE(text.contains("may be lost")) << text.toStdString();
    EXPECT_EQ(panel1().last(), M::GetWord(369));
}

// The device gone the moment before a frame is written (after the exchange
// looked at what waited on the line), before the console could see it: the
// write fails (the frame waits in the port's buffer and the flush finds the
// device gone), so the frame does not count as gone out, no answer is owed
// to it, and the line is let go.
TEST_F(SerialLineTest, AFrameForADeviceJustGoneIsNotSent) {
    scene(5);
    useSerial();
    quint64 before = 0, after = 0;
    QByteArray reply = "x";
    run([&](gm::JobContext& ctx) {
        before = ctx.link.framesWritten();
        const auto unplugNow = [&](const QByteArray&) {
            EXPECT_TRUE(sim->unplugLine("com"));
            return false;
        };
        reply = gm::Connect(ctx).SendQuery(QByteArray("\x06GV01"), "01", 500, 0, {}, unplugNow);
        after = ctx.link.framesWritten();
    });
    EXPECT_EQ(after, before);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_FALSE(link->serialOpen());
    EXPECT_EQ(errorLog().count(line() + " went away"), 1) << errorLog().toStdString();
}

// The adapter replaced under the same name, and then the connection window
// closed (which opens the line with its settings): between two jobs the
// console has let the dead line go already; within one job it still holds
// the dead descriptor, which takes no settings. Either way the window's
// close opens the new device, the operator sees no error, and the next
// pass collects.
class ReplacedAdapterTest : public SerialLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplacedAdapterTest, ClosingTheConnectionWindowOpensIt) {
    const bool withinOneJob = GetParam();
    scene(5);
    useSerial();
    passesUntilStored(5, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 5);
    feed("c", 5);
    bool opened = false;
    if (withinOneJob) {
        run([&](gm::JobContext& ctx) {
            ASSERT_TRUE(sim->unplugLine("com"));
            ASSERT_TRUE(sim->plugLineIn("com"));
            opened = M::OpenPort(ctx, 1, true);
        });
    } else {
        ASSERT_TRUE(sim->unplugLine("com"));
        ASSERT_TRUE(waitUntil([&] { return !link->serialOpen(); }));
        ASSERT_TRUE(sim->plugLineIn("com"));
        run([&](gm::JobContext& ctx) { opened = M::OpenPort(ctx, 1, true); });
    }
    EXPECT_TRUE(opened);
    for (const auto& m : obs.messages()) ADD_FAILURE() << m.text.toStdString();
    pass();
    EXPECT_EQ(accessRows(kDoor.doorNo), 10);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    const QString log = errorLog();
    EXPECT_EQ(log.count(line() + " went away"), 1) << log.toStdString();
    EXPECT_EQ(log.count(line() + " is open again"), 1) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Closing, ReplacedAdapterTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "WithinOneJob" : "BetweenTwoJobs");
});

// Two consoles set to one line: the one that could not open it (another
// held it) names it once, with the pace it tries again at; once the holder
// dies the line is taken over at the first pass the pace allows, not
// before, and every record is collected once.
TEST_F(SerialLineTest, ALineAnotherConsoleHeldIsTakenOverOnceItIsFree) {
    scene(20);
    holdLine();
    if (HasFatalFailure()) return;
    link->setCommMode(1);
    link->setSerialSettings("9600,n,8,1");
    bool opened = true;
    run([&](gm::JobContext& ctx) { opened = M::OpenPort(ctx, 1); });
    ASSERT_FALSE(opened);
    // Four passes a second apart: the line stays with the other console,
    // named once.
    for (int i = 0; i < 4; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    EXPECT_EQ(accessRows(kDoor.doorNo), 0);
    const QString held = line() + " cannot be opened: Permission error while locking the device";
    EXPECT_EQ(errorLog().count(held + "; it is tried again at most every 5 s"), 1) << errorLog().toStdString();
    EXPECT_EQ(errorLog().count("COM1 ("), 1) << errorLog().toStdString();

    // It dies four seconds after the failed open: the line is free, and the
    // pace still holds for a second.
    killHolder();
    pass();
    EXPECT_FALSE(link->serialOpen());
    pass();
    EXPECT_TRUE(link->serialOpen());
    passesUntilStored(20, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 20);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(M::AnswersOwed(kDoor.doorNo), 0);
    const QString log = errorLog();
    EXPECT_EQ(log.count(held), 1) << log.toStdString();
    EXPECT_EQ(log.count(line() + " is open now"), 1) << log.toStdString();
}
