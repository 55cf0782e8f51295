// The console's serial line when its device goes and comes back: a USB
// adapter pulled out and put back in under the same name (a symbolic link
// to a pseudo-terminal, as a udev name is), and a line another console held
// until it died. Collection goes on with every record once, nothing is
// counted as owed that was never written, and the line's trouble is named
// once.
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/olderdownload.h"
#include "gatemind/link/connect.h"
#include "platform/devicelock.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/support/envfor.h"
#include "tests/support/fakesys.h"
#include "tests/support/otherterminal.h"
#include "tests/support/ownpty.h"
#include "tests/support/patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace coltest;
using kva::test::EnvFor;
using kva::test::kLongEnoughMs;
using kva::test::longEnough;
using kva::test::OtherTerminal;
using kva::test::OwnPty;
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
        // Its base name names a lock file too (a terminal program's, by
        // that link): one of this process's own, as other runs' tests may
        // lock theirs in the system's folder at the same time.
        comLink = site.path(QStringLiteral("ttyUSB-%1").arg(::getpid())).toStdString();
        M::ForgetPanelTexts();
    }
    void TearDown() override {
        // A holder left by a test that ended early ends as it was told to,
        // its lock file with it.
        endHolder();
        CollectionTest::TearDown();
        if (!lockFolder_.isNull()) qputenv("KVA_LOCK_DIR", lockFolder_);
    }
    // The locks in the system's own lock folder for this test, as earlier
    // consoles (Qt's serial port) keep theirs there, instead of the run's.
    void useSystemLockFolder() {
        lockFolder_ = qgetenv("KVA_LOCK_DIR");
        qunsetenv("KVA_LOCK_DIR");
    }
    // Another folder for this test's lock files.
    void useLockFolder(const QString& folder) {
        if (lockFolder_.isNull()) lockFolder_ = qgetenv("KVA_LOCK_DIR");
        qputenv("KVA_LOCK_DIR", folder.toUtf8());
    }
    // The scene of one record on the line by its node, for programs of root
    // and of a user: the lock folder as the system's, sticky and open to
    // every user, and the line the user's to open, as a device of the
    // dialout group is.
    void sceneForTwoUsers() {
        sharedLocks_ = std::make_unique<QTemporaryDir>();
        ASSERT_EQ(::chmod(QFile::encodeName(sharedLocks_->path()).constData(), 01777), 0);
        useLockFolder(sharedLocks_->path());
        comLink.clear();
        scene(1);
        ASSERT_EQ(::chmod(QFile::encodeName(node()).constData(), 0666), 0);
    }
    // The door on the serial line with `records` swipes made, the simulator
    // answering at once.
    void scene(int records) {
        startSim({kController});
        addDoor(kDoor);
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        feed("c", records);
    }
    // Two lines, each with its controller: this site's "com" (its link
    // comLink when set) with the door, another site's "comB" with "b".
    void twoSitesLines() {
        ctlsim::SimConfig cfg;
        cfg.addPtyLine("com", comLink);
        cfg.addPtyLine("comB");
        cfg.addController(kController);
        cfg.addController({.name = "b", .line = "comB", .address = "01", .readerType = 3, .cardDigits = 8});
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        addDoor(kDoor);
        gm::LinkSession::setFakeSettle({60, 4, 3000});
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
    QString line() const { return "COM1 (" + qEnvironmentVariable("KVA_COM1") + ", from the variable KVA_COM1)"; }
    QStringList panel1() const {
        QStringList out;
        for (const auto& st : obs.statuses())
            if (st.panel == 1) out << st.text;
        return out;
    }
    static bool waitUntil(const std::function<bool()>& cond, qint64 mostMs = kLongEnoughMs) {
        return kva::test::waitUntilIdle(cond, mostMs);
    }
    // Whether a console started where it must be refused the line ends
    // without holding it (it says "ready" once it holds it, and then waits
    // for its input to close).
    static bool endsRefused(QProcess& console) {
        QByteArray out;
        while (console.state() == QProcess::Running && !out.contains("ready\n") &&
               console.waitForReadyRead(longEnough()))
            out += console.readAllStandardOutput();
        out += console.readAllStandardOutput();
        if (out.contains("ready\n")) return false;
        return console.state() == QProcess::NotRunning || console.waitForFinished(longEnough());
    }
    // Another console holding the line: a program of its own that has it
    // open, by the symbolic link unless `args` name another path (and
    // --device-lock: as a console of this release holds it). asUser: run as
    // that user (and group), not as this process's; in the working folder
    // `folder` when one is given.
    void holdLine(const QStringList& args = {}, uid_t asUser = 0, const QString& folder = QString()) {
        holder_.setWorkingDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
        holder_.setChildProcessModifier([asUser] {
            if (asUser != 0 && (::setgid(gid_t(asUser)) != 0 || ::setuid(asUser) != 0)) ::_exit(126);
        });
        holder_.start(kva::test::binDir() + "/line_holder",
                      args.isEmpty() ? QStringList{QString::fromStdString(comLink)} : args);
        untilReady(holder_);
    }
    // A program of its own started: ready once it says so.
    static void untilReady(QProcess& program) {
        ASSERT_TRUE(program.waitForStarted(longEnough())) << program.errorString().toStdString();
        QByteArray out;
        while (!out.contains("ready\n") && program.state() == QProcess::Running &&
               program.waitForReadyRead(longEnough()))
            out += program.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n")) << program.readAllStandardError().toStdString();
    }
    // That console quits: its line and its locks are let go.
    void endHolder() {
        if (holder_.state() == QProcess::NotRunning) return;
        ::kill(pid_t(holder_.processId()), SIGCONT);
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(longEnough())) holder_.kill();
        holder_.waitForFinished(longEnough());
    }
    // That console dies; leaveLocks: what it left stays for the test.
    void killHolder(bool leaveLocks = false) {
        const qint64 pid = holder_.processId();
        holder_.kill();
        ASSERT_TRUE(holder_.waitForFinished(longEnough()));
        if (!leaveLocks) removeLocksOf(pid);
    }
    // The lock files a killed program left behind (they name its process,
    // now gone) are removed after the test has met them, so that the tests
    // leave none in the system's lock folder.
    static void removeLocksOf(qint64 pid) {
        const QString folder = QFileInfo(kva::lockFilePath("LCK..")).path();
        for (const QFileInfo& f : QDir(folder).entryInfoList({"LCK.*"}, QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly) && file.readLine().trimmed().toLongLong() == pid)
                QFile::remove(f.filePath());
        }
    }
    // That console is stopped (SIGSTOP), or goes on (SIGCONT).
    void signalHolder(int signal) { ASSERT_EQ(::kill(pid_t(holder_.processId()), signal), 0); }
    qint64 holderPid() const { return holder_.processId(); }
    // The device node the line's pty is.
    QString node(const std::string& line = "com") const { return QString::fromStdString(sim->ptyPath(line)); }
    // The console set to COM1, and the line opened as its start does (or,
    // operatorChose, as the connection window's close does).
    bool openLine(bool operatorChose = false) {
        link->setCommMode(1);
        link->setSerialSettings("9600,n,8,1");
        bool opened = false;
        run([&](gm::JobContext& ctx) { opened = M::OpenPort(ctx, 1, operatorChose); });
        return opened;
    }

private:
    QProcess holder_;
    QByteArray lockFolder_;  // the run's lock folder, while a test uses another
    std::unique_ptr<QTemporaryDir> sharedLocks_;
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
    // An earlier console, whose lock is Qt's serial port's, in the system's folder.
    useSystemLockFolder();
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
    const QString held = QString("%1 cannot be opened: another program holds its device %2 (process %3, line_holder; "
                                 "lock file %4)")
                             .arg(line(), kva::deviceAt(node()).text())
                             .arg(holderPid())
                             .arg(kva::lockFilePath(kva::lineLockName(QString::fromStdString(comLink))));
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

// How another console holds the line, by another name than this console's
// link: as a console of this release (the device locked, by its number and
// its node's name) or as an earlier one (the name it opened locked alone),
// by the device's node or by a second link (a udev by-id name).
struct HeldCase {
    const char* name;
    bool deviceLock;
    bool byNode;
};

class HeldUnderAnotherName : public SerialLineTest, public ::testing::WithParamInterface<HeldCase> {};

// This console does not open a line that another console holds, whatever
// name reaches it; it names the holder once, and keeps off while the holder
// is only stopped. Once the holder is killed the line is taken over at the
// next try, and every record is collected once.
TEST_P(HeldUnderAnotherName, ItIsOpenedOnlyOnceTheHolderIsGone) {
    const HeldCase c = GetParam();
    // An earlier console's lock is Qt's serial port's, in the system's folder.
    if (!c.deviceLock) useSystemLockFolder();
    scene(20);
    const QString byId = site.path("usb-serial-by-id-if00");
    ASSERT_TRUE(QFile::link(node(), byId));
    QStringList args{c.byNode ? node() : byId};
    if (c.deviceLock) args.prepend("--device-lock");
    holdLine(args);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(openLine());
    for (int i = 0; i < 12; ++i) {
        pass();
        ASSERT_FALSE(link->serialOpen()) << "pass " << i;
    }
    signalHolder(SIGSTOP);
    for (int i = 0; i < 12; ++i) {
        pass();
        ASSERT_FALSE(link->serialOpen()) << "pass " << i << " with the holder stopped";
    }
    EXPECT_EQ(accessRows(kDoor.doorNo), 0);
    const QString held = QString("%1 cannot be opened: another program holds its device %2 (process %3, line_holder; "
                                 "lock file ")
                             .arg(line(), kva::deviceAt(node()).text())
                             .arg(holderPid());
    EXPECT_EQ(errorLog().count(held), 1) << errorLog().toStdString();
    EXPECT_EQ(errorLog().count("COM1 ("), 1) << errorLog().toStdString();

    killHolder();
    for (int i = 0; i < 6 && !link->serialOpen(); ++i) pass();
    ASSERT_TRUE(link->serialOpen());
    passesUntilStored(20, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 20);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(errorLog().count(line() + " is open now"), 1) << errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldUnderAnotherName,
                         ::testing::Values(HeldCase{"ThisReleaseByTheNode", true, true},
                                           HeldCase{"ThisReleaseByAnotherLink", true, false},
                                           HeldCase{"AnEarlierReleaseByTheNode", false, true}),
                         [](const ::testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.name); });

// A lock file left on the line's device by a process that is gone or that
// never held it: one of a console (this release's, by the device's number,
// or an earlier one's, by the node's name), whose process id now names
// another program, is stale, since a console holds its lock file for as
// long as it lives; one of a program that locks as UUCP does (the process
// id alone, as text or as four bytes of binary) stands while that process
// lives, whatever name the console reaches the line by (the node itself
// too, whose name's lock is the console's own to judge): the console keeps
// off and leaves the file as it is, and takes the line once the process is
// gone.
struct StaleCase {
    const char* name;
    bool byNumber;  // else by the node's name
    enum Form { Console, IdAlone, Binary } form;
    bool processLives;
    bool consoleByNode = false;  // the console's line is the node itself, not a link to it
};

class LeftLockFile : public SerialLineTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(LeftLockFile, IsTakenOnlyWhenItsOwnerIsGone) {
    const StaleCase c = GetParam();
    if (c.consoleByNode) comLink.clear();
    scene(5);
    QProcess other;
    // A living one lives until it is killed, however long the test runs.
    other.start("sleep", {c.processLives ? "infinity" : "0"});
    ASSERT_TRUE(other.waitForStarted(longEnough()));
    const qint64 pid = other.processId();
    if (!c.processLives) {
        ASSERT_TRUE(other.waitForFinished(longEnough()));
    }
    const kva::DeviceId device = kva::deviceAt(node());
    ASSERT_TRUE(device.found());
    const QString file = kva::lockFilePath(c.byNumber ? kva::deviceLockName(device.number)
                                                      : kva::lineLockName(device.node));
    ASSERT_FALSE(file.isEmpty());
    QByteArray left;
    switch (c.form) {
    case StaleCase::Console: left = QString("%1\nGatemind\n%2\n\n\n").arg(pid).arg(QSysInfo::machineHostName()).toUtf8(); break;
    case StaleCase::IdAlone: left = QString("%1\n").arg(pid, 10).toLatin1(); break;
    case StaleCase::Binary: {
        const qint32 id = qint32(pid);
        left = QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
        break;
    }
    }
    {
        QFile lock(file);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        lock.write(left);
    }
    const auto fileNow = [&] {
        QFile lock(file);
        return lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray("(missing)");
    };
    const bool stands = c.processLives && c.form != StaleCase::Console;
    EXPECT_EQ(openLine(), !stands);
    if (stands) {
        for (int i = 0; i < 6; ++i) pass();
        EXPECT_FALSE(link->serialOpen());
        EXPECT_EQ(errorLog().count(QString("another program holds its device %1 (process %2; lock file %3)")
                                       .arg(device.text())
                                       .arg(pid)
                                       .arg(file)),
                  1)
            << errorLog().toStdString();
        EXPECT_EQ(fileNow(), left);
        // Its program ends: the line is taken at the next try.
        other.kill();
        ASSERT_TRUE(other.waitForFinished(longEnough()));
        for (int i = 0; i < 6 && !link->serialOpen(); ++i) pass();
        ASSERT_TRUE(link->serialOpen());
    }
    passesUntilStored(5, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 5);
    // The console holds it now, under its own process id.
    EXPECT_EQ(fileNow().split('\n').value(0).trimmed().toLongLong(), QCoreApplication::applicationPid());
    other.kill();
    other.waitForFinished(longEnough());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LeftLockFile,
    ::testing::Values(StaleCase{"AConsolesWhoseIdNamesAnotherProgram", true, StaleCase::Console, true},
                      StaleCase{"AnEarlierConsolesWhoseIdNamesAnotherProgram", false, StaleCase::Console, true},
                      StaleCase{"AnotherProgramsThatLives", false, StaleCase::IdAlone, true},
                      StaleCase{"AnotherProgramsWhoseProcessIsGone", false, StaleCase::IdAlone, false},
                      StaleCase{"AnotherProgramsThatLivesOnTheNodeTheConsoleNames", false, StaleCase::IdAlone, true,
                                true},
                      StaleCase{"AnOldProgramsBinaryIdThatLivesOnTheNodeTheConsoleNames", false, StaleCase::Binary,
                                true, true},
                      StaleCase{"AnOldProgramsBinaryIdWhoseProcessIsGone", true, StaleCase::Binary, false, true}),
    [](const ::testing::TestParamInfo<StaleCase>& i) { return std::string(i.param.name); });

namespace {

// Counts, until stopped, how often this console (its link) and another
// process (by its descriptors) had the device open at one time.
class OpenWatch {
public:
    OpenWatch(const gm::Link& console, const QString& node) : console_(console), node_(node) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const bool mine = console_.serialOpen(), theirs = holds(other_.load());
                mine_ += mine;
                theirs_ += theirs;
                both_ += mine && theirs;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~OpenWatch() { finish(); }
    void watch(qint64 pid) { other_ = pid; }
    // Stops watching (before the console's link goes).
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int mine() const { return mine_; }
    int theirs() const { return theirs_; }
    int both() const { return both_; }

private:
    bool holds(qint64 pid) const {
        if (pid <= 0) return false;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
            if (QFile::symLinkTarget(fds + "/" + fd) == node_) return true;
        return false;
    }
    const gm::Link& console_;
    const QString node_;
    std::atomic<qint64> other_{0};
    std::atomic_bool stop_{false};
    std::atomic_int mine_{0}, theirs_{0}, both_{0};
    std::thread thread_;
};

} // namespace

// Consoles of one site reach one adapter by different names, the others
// programs of their own: this one by its udev-style link, one by a relative
// path with "..", one by a second link. Only one of them ever has the line
// open; the one that could not open it takes it over once the holder is
// killed or ends, and every swipe is stored once.
TEST_F(SerialLineTest, ConsolesReachingOneDeviceByOtherNamesNeverBothHaveItOpen) {
    const ctlsim::ControllerConfig pointerModel{.name = "c", .line = "com", .address = "01", .readerType = 9,
                                                .cardDigits = 8, .memoryLetter = 'P'};
    startSim({pointerModel});
    const Door door{.doorNo = "001", .address = "01", .readerType = 9, .ip = ""};
    addDoor(door);
    M::InstallPointerDownload();
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    feed("c", 10);
    const auto startConsole = [&](QProcess& console, const QString& device) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVA_COM1", device);
        console.setProcessEnvironment(env);
        console.setWorkingDirectory(site.folder());
        console.start(kva::test::binDir() + "/site_collector", {"--serial", "--fast"});
        untilReady(console);
    };
    const auto storedBy = [&](int rows) {
        return waitUntil([&] { return accessRows(door.doorNo) >= rows; }) && accessRows(door.doorNo) == rows;
    };

    // The other console first, by a relative path: it has the line; this
    // one's passes keep trying.
    const QString relative = QDir(site.folder()).relativeFilePath(node());
    ASSERT_TRUE(relative.startsWith("../")) << relative.toStdString();
    QProcess first;
    startConsole(first, relative);
    if (HasFatalFailure()) return;
    OpenWatch watch(*link, node());
    watch.watch(first.processId());
    EXPECT_FALSE(openLine());
    for (int round = 0; round < 4; ++round) {
        feed("c", 4);
        for (int i = 0; i < 6; ++i) pass();
        ASSERT_TRUE(storedBy(fed_)) << "round " << round << ": " << accessRows(door.doorNo) << " of " << fed_;
    }
    EXPECT_FALSE(link->serialOpen());

    // It is killed: this console takes the line at its next try.
    const qint64 firstPid = first.processId();
    first.kill();
    ASSERT_TRUE(first.waitForFinished(longEnough()));
    for (int i = 0; i < 6 && !link->serialOpen(); ++i) pass();
    ASSERT_TRUE(link->serialOpen());
    feed("c", 4);
    passesUntilStored(fed_, 10);

    // A third console, by a second link, waits while this one has the line;
    // this one ends, and the third takes the line over.
    const QString byId = site.path("usb-serial-by-id-if00");
    ASSERT_TRUE(QFile::link(node(), byId));
    QProcess third;
    startConsole(third, byId);
    if (HasFatalFailure()) return;
    watch.watch(third.processId());
    for (int round = 0; round < 2; ++round) {
        feed("c", 4);
        passesUntilStored(fed_, 10);
    }
    watch.finish();
    link.reset();
    feed("c", 4);
    EXPECT_TRUE(storedBy(fed_)) << accessRows(door.doorNo) << " of " << fed_;
    third.closeWriteChannel();
    EXPECT_TRUE(third.waitForFinished(longEnough()));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();

    EXPECT_EQ(watch.both(), 0);
    EXPECT_GT(watch.mine(), 0);
    EXPECT_GT(watch.theirs(), 0);
    expectEachOnce(door.doorNo, fed_);
    removeLocksOf(firstPid);
}

// This console's adapter went away for good, and its name was pointed at
// another site's line, held by that site's console (a program of its own):
// the console names the other device, in the log once and on panel 1, and
// does not open it, neither while the other console holds it nor once that
// console is gone: the device was there while this console's line still
// worked, so it is not its adapter put back in. Then: the operator opens the
// line in the connection window (it is opened); an adapter is plugged in
// under the name (it is opened by itself); or a device that came after is
// put under the name but another console holds it (it is named, and opened
// only once that console is gone).
enum class Then { TheOperatorOpensIt, AnAdapterIsPluggedIn, ANewDeviceAnotherConsoleHolds };

class AnotherDeviceUnderTheName : public SerialLineTest, public ::testing::WithParamInterface<Then> {};

TEST_P(AnotherDeviceUnderTheName, IsNamedAndNotOpenedByItself) {
    const Then then = GetParam();
    twoSitesLines();
    if (HasFatalFailure()) return;
    qputenv("KVA_COM1", QByteArray::fromStdString(comLink));
    holdLine({"--device-lock", node("comB")});
    if (HasFatalFailure()) return;
    for (const auto& s : swipes(5, 500, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("b", s));

    useSerial();
    feed("c", 5);
    passesUntilStored(5, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 5);
    const QString name = QString::fromStdString(comLink);
    const kva::DeviceId own = kva::deviceAt(node()), other = kva::deviceAt(node("comB"));
    ASSERT_TRUE(sim->unplugLine("com"));
    pass();
    pass();
    ASSERT_FALSE(link->serialOpen());
    ASSERT_TRUE(QFile::link(other.node, name));

    const QString named = line() + QString(" cannot be opened: it leads to another device now, %1, not %2 that it was "
                                           "open on")
                                       .arg(other.text(), own.text());
    for (int i = 0; i < 12; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    ASSERT_FALSE(panel1().isEmpty());
    EXPECT_TRUE(panel1().last().startsWith(line() + " leads to another device: " + other.node + "\n"))
        << panel1().last().toStdString();
    // Its console dies: the line is still not this console's.
    killHolder();
    for (int i = 0; i < 12; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    EXPECT_EQ(sim->state("b").readPointer, 0);
    EXPECT_EQ(accessRows(kDoor.doorNo), 5);
    EXPECT_EQ(errorLog().count(named), 1) << errorLog().toStdString();
    const auto reopenedOn = [&](const kva::DeviceId& now) {
        return line() +
               QString(" is open again, on another device than before: %1, not %2").arg(now.text(), own.text());
    };

    switch (then) {
    case Then::TheOperatorOpensIt:
        EXPECT_TRUE(openLine(true));
        EXPECT_EQ(errorLog().count(reopenedOn(other)), 1) << errorLog().toStdString();
        break;
    case Then::AnAdapterIsPluggedIn: {
        // This site's controller is on it.
        ASSERT_TRUE(sim->plugLineIn("com"));
        feed("c", 5);
        passesUntilStored(10, 20);
        pass();
        EXPECT_TRUE(link->serialOpen());
        EXPECT_EQ(accessRows(kDoor.doorNo), 10);
        EXPECT_EQ(doubles(kDoor.doorNo), 0);
        EXPECT_EQ(sim->state("b").readPointer, 0);
        const kva::DeviceId plugged = kva::deviceAt(node());
        EXPECT_EQ(errorLog().count(line() + " is open again"), 1) << errorLog().toStdString();
        // Named as another device when it came on another node.
        if (!plugged.sameNode(own)) {
            EXPECT_EQ(errorLog().count(reopenedOn(plugged)), 1) << errorLog().toStdString();
        }
        EXPECT_EQ(panel1().last().toStdString(), M::GetWord(369).toStdString());
        break;
    }
    case Then::ANewDeviceAnotherConsoleHolds: {
        // A device that came after the line went away, on another node.
        OwnPty first, second;
        const OwnPty& fresh = first.node != own.node ? first : second;
        ASSERT_FALSE(fresh.node.isEmpty());
        ASSERT_NE(fresh.node, own.node);
        holdLine({"--device-lock", fresh.node});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QFile::remove(name));
        ASSERT_TRUE(QFile::link(fresh.node, name));
        for (int i = 0; i < 12; ++i) pass();
        EXPECT_FALSE(link->serialOpen());
        const kva::DeviceId now = kva::deviceAt(fresh.node);
        EXPECT_EQ(errorLog().count(line() + QString(" cannot be opened: it leads to another device now, %1, not %2 "
                                                    "that it was open on, and another program holds its device %1 "
                                                    "(process %3, line_holder; lock file ")
                                                .arg(now.text(), own.text())
                                                .arg(holderPid())),
                  1)
            << errorLog().toStdString();
        EXPECT_TRUE(panel1().last().startsWith(line() + " leads to another device, held by another program: " +
                                               fresh.node + "\n"))
            << panel1().last().toStdString();
        killHolder();
        for (int i = 0; i < 6 && !link->serialOpen(); ++i) pass();
        EXPECT_TRUE(link->serialOpen());
        EXPECT_EQ(errorLog().count(reopenedOn(now)), 1) << errorLog().toStdString();
        break;
    }
    }
}

namespace {
std::string thenName(const ::testing::TestParamInfo<Then>& i) {
    static const char* const kNames[] = {"TheOperatorOpensIt", "AnAdapterIsPluggedIn", "ANewDeviceAnotherConsoleHolds"};
    return kNames[int(i.param)];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Then, AnotherDeviceUnderTheName,
                         ::testing::Values(Then::TheOperatorOpensIt, Then::AnAdapterIsPluggedIn,
                                           Then::ANewDeviceAnotherConsoleHolds),
                         thenName);

// The line's device went away, and a new pseudo-terminal (another program's,
// another test's) took its number: the same node, with nothing the system
// knows of either to say it is the line's own put back. Reached by that node,
// or by a link that was not made again for it (a site's own link to the
// node), it is named and not opened by itself; the operator may open it.
class ANodeThatTookTheGoneOnesNumber : public SerialLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ANodeThatTookTheGoneOnesNumber, IsNotOpenedByItself) {
    const bool byLink = GetParam();
    comLink.clear();
    scene(5);
    if (byLink) {
        const QString own = site.path("line-of-the-site");
        ASSERT_TRUE(QFile::link(node(), own));
        qputenv("KVA_COM1", own.toUtf8());
    }
    useSerial();
    passesUntilStored(5, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 5);
    const kva::DeviceId gone = kva::deviceAt(node());
    ASSERT_TRUE(sim->unplugLine("com"));
    pass();
    ASSERT_FALSE(link->serialOpen());
    // The kernel hands out the lowest free number: pseudo-terminals are
    // made until one has the gone one's (others of the machine may take
    // numbers meanwhile).
    std::vector<std::unique_ptr<OwnPty>> made;
    while (made.size() < 64 && (made.empty() || made.back()->node != gone.node))
        made.push_back(std::make_unique<OwnPty>());
    if (made.back()->node != gone.node)
        GTEST_SKIP() << "no new pseudo-terminal took the number of " << gone.text().toStdString();
    const kva::DeviceId now = kva::deviceAt(gone.node);
    ASSERT_TRUE(now.sameNode(gone));

    for (int i = 0; i < 12; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    const QString named = line() + QString(" cannot be opened: it leads to another device now: %1 was made again since "
                                           "the line was open on it; nothing the system knows of it says it is the "
                                           "line's adapter put back in")
                                       .arg(now.text());
    EXPECT_EQ(errorLog().count(named), 1) << errorLog().toStdString();
    ASSERT_FALSE(panel1().isEmpty());
    EXPECT_TRUE(panel1().last().startsWith(line() + " leads to another device: " + now.node + "\n"))
        << panel1().last().toStdString();
    // The operator opens the line in the connection window.
    EXPECT_TRUE(openLine(true));
}

INSTANTIATE_TEST_SUITE_P(Reached, ANodeThatTookTheGoneOnesNumber, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "ByALinkNotMadeAgain" : "ByTheNode");
                         });

// A console run as root was killed on its line; a console run as a user
// opens it: the lock files the first left in the sticky lock folder are
// the user's to take over once their owner is dead. When the user's console
// quits it may not remove them: a terminal program that locks by such files
// then takes them for stale and has the line.
TEST_F(SerialLineTest, AUserConsoleOpensALineARootConsoleDiedOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "a console run as root and one run as a user need root to start";
    sceneForTwoUsers();
    if (HasFatalFailure()) return;

    holdLine({"--device-lock", node()});
    if (HasFatalFailure()) return;
    const qint64 rootPid = holderPid();
    killHolder(true);
    const kva::DeviceId device = kva::deviceAt(node());
    const QString byNumber = kva::lockFilePath(kva::deviceLockName(device.number));
    ASSERT_TRUE(QFile::exists(byNumber));
    {
        QFile left(byNumber);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        ASSERT_EQ(left.readLine().trimmed().toLongLong(), rootPid);
    }
    // No account has this id: a user of nothing but the dialout group's rights.
    const uid_t user = 64123;
    // The killed console's exclusive open ended with it, as a real device's
    // does at its last close, once the line has seen its descriptor go.
    const auto opensSeen = [&](int opens) { return waitUntil([&] { return sim->connectionCount("com") == opens; }); };
    ASSERT_TRUE(opensSeen(0));
    // A program of root's that holds the line open exclusively, and no lock
    // of any kind: the user's console is refused, naming it.
    {
        const int fd = ::open(QFile::encodeName(node()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        ASSERT_TRUE(opensSeen(1));
        QProcess refused;
        refused.setChildProcessModifier([] {
            if (::setgid(64123) != 0 || ::setuid(64123) != 0) ::_exit(126);
        });
        refused.start(kva::test::binDir() + "/line_holder", {"--device-lock", node()});
        const bool ended = endsRefused(refused);
        ::close(fd);
        ASSERT_TRUE(ended) << "the user's console opened the line";
        EXPECT_TRUE(refused.readAllStandardError().contains("(it has it open exclusively: "));
        ASSERT_TRUE(opensSeen(0));
    }
    holdLine({"--device-lock", node()}, user);
    if (HasFatalFailure()) return;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(byNumber).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    QFile held(byNumber);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_EQ(held.readLine().trimmed().toLongLong(), holderPid());

    endHolder();
    OtherTerminal terminal;
    EXPECT_TRUE(terminal.start("--lock-file", node())) << terminal.said().toStdString();
}

// A terminal program of another maker has the line: one that locks the
// device itself, or one that writes a lock file under the name it was given
// (a udev by-id link in the device folder, or the site's own link to the
// line, by its base name), or under the base name of a by-id link alone
// (as cu). The console does not open the line while the
// program has it and names it once; it opens it at its next try once the
// program quits, and collects every record once; the program, started again,
// finds the line busy by its name.
struct TerminalCase {
    const char* name;
    const char* mode;
    enum By { TheNode, AByIdLink, TheSitesLink } by;
    friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

class AnotherMakersTerminal : public SerialLineTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(AnotherMakersTerminal, HasTheLineAloneUntilItQuits) {
    const TerminalCase c = GetParam();
    scene(10);
    QTemporaryDir devices;
    const QString byId = devices.path() + "/serial/by-id/usb-KVA_Test_Adapter_T0001-if00-port0";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(byId).path()));
    ASSERT_TRUE(QFile::link(node(), byId));
    const EnvFor deviceFolder("KVA_DEV_DIR", devices.path());
    const QString name = c.by == TerminalCase::TheNode     ? node()
                         : c.by == TerminalCase::AByIdLink ? byId
                                                           : QString::fromStdString(comLink);
    OtherTerminal other;
    ASSERT_TRUE(other.start(c.mode, name)) << other.said().toStdString();
    EXPECT_FALSE(openLine());
    for (int i = 0; i < 6; ++i) {
        pass();
        ASSERT_FALSE(link->serialOpen()) << "pass " << i;
    }
    EXPECT_EQ(accessRows(kDoor.doorNo), 0);
    const QString held = QString("%1 cannot be opened: another program holds its device %2 (process %3")
                             .arg(line(), kva::deviceAt(node()).text())
                             .arg(other.pid());
    EXPECT_EQ(errorLog().count(held), 1) << errorLog().toStdString();
    EXPECT_EQ(errorLog().count("COM1 ("), 1) << errorLog().toStdString();

    other.end();
    for (int i = 0; i < 6 && !link->serialOpen(); ++i) pass();
    ASSERT_TRUE(link->serialOpen());
    passesUntilStored(10, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 10);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    OtherTerminal again;
    EXPECT_FALSE(again.start(c.mode, name));
    EXPECT_TRUE(again.said().startsWith("busy: ")) << again.said().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AnotherMakersTerminal,
    ::testing::Values(TerminalCase{"LockingTheDevice", "--flock", TerminalCase::TheNode},
                      TerminalCase{"WithALockFileByAByIdLink", "--lock-file", TerminalCase::AByIdLink},
                      TerminalCase{"WithALockFileByTheSitesLink", "--lock-file", TerminalCase::TheSitesLink},
                      TerminalCase{"WithALockFileOfTheBaseNameOfAByIdLink", "--base-name", TerminalCase::AByIdLink}),
    [](const ::testing::TestParamInfo<TerminalCase>& i) { return std::string(i.param.name); });

// A terminal program run as root was killed on the line and left its lock
// file (root's, 0644, naming a gone process). A console run as a user does
// not take that file over: it could not write it, so the program started
// again would take it for stale and take the line from under the console.
// It says which file, whose, and how to clear it, and the program started
// again has the line to itself. A console of root takes the file over, and
// the program is then refused.
TEST_F(SerialLineTest, ARootTerminalsStaleLockNeverLetsItTakeAUserConsolesLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "a program run as root and a console run as a user need root to start";
    sceneForTwoUsers();
    if (HasFatalFailure()) return;
    OtherTerminal first;
    ASSERT_TRUE(first.start("--lock-file", node())) << first.said().toStdString();
    const qint64 gone = first.pid();
    first.kill();
    const QString left = kva::lockFilePath(kva::terminalLockName(node()));
    ASSERT_TRUE(QFile::exists(left));

    // The user's console: a program of its own, as the user.
    const auto userConsole = [&] {
        QProcess console;
        console.setChildProcessModifier([] {
            if (::setgid(64123) != 0 || ::setuid(64123) != 0) ::_exit(126);
        });
        console.start(kva::test::binDir() + "/line_holder", {"--device-lock", node()});
        EXPECT_TRUE(endsRefused(console)) << "the user's console opened the line";
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished(longEnough());
        }
        return QString::fromUtf8(console.readAllStandardError());
    };
    const QString refused = userConsole();
    EXPECT_TRUE(refused.contains(QString("the lock file %1 is stale (process %2 that it names is gone), but it "
                                         "belongs to user root")
                                     .arg(left)
                                     .arg(gone)))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QString("remove it as root (rm %1) and the line is opened at the next try").arg(left)))
        << refused.toStdString();
    EXPECT_TRUE(QFileInfo(left).ownerId() == 0);

    // Started again, the program takes its stale file and has the line alone.
    OtherTerminal again;
    ASSERT_TRUE(again.start("--lock-file", node())) << again.said().toStdString();
    EXPECT_TRUE(userConsole().contains(QString("(process %1; lock file %2)").arg(again.pid()).arg(left)));
    again.kill();

    // A console of root takes the file over: the program is refused.
    EXPECT_TRUE(openLine()) << errorLog().toStdString();
    OtherTerminal third;
    EXPECT_FALSE(third.start("--lock-file", node()));
    EXPECT_TRUE(third.said().startsWith("busy: ")) << third.said().toStdString();
}

// Two sites' adapters on one machine. This console's line was open on its
// adapter, which the console recorded with its settings (a site whose
// adapter was never recorded has it recorded at that first open). A console
// started again on it opens it. Then the adapter went, and another site's
// adapter took its device number: a console started now does not open the
// line by itself and names both adapters; the operator may open it in the
// connection window, which records that adapter as the line's. The other
// site's adapter may be a clone of this one, with its serial number, in
// the next hub port all along: then the port tells them apart.
class AdaptersOfTwoSites : public SerialLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AdaptersOfTwoSites, AConsoleStartedAfterItsAdaptersNumberWentToAnotherRefusesIt) {
    const bool clones = GetParam();
    comLink.clear();
    scene(5);
    kva::test::FakeSys sys;
    const EnvFor tree("KVA_SYS_DIR", sys.root());
    const kva::DeviceId device = kva::deviceAt(node());
    const int maj = int(major(dev_t(device.number))), min = int(minor(dev_t(device.number)));
    const QString own = clones ? "CLONE001" : "SITEA001", others = clones ? "CLONE001" : "SITEB002";
    sys.usbPort("1-2", "0403", "6001", own, "1.0", 0, "ttyUSB0", min, maj);
    if (clones) sys.usbPort("1-3", "0403", "6001", others, "1.0", 0, "ttyUSB1", min + 1, maj);
    const QString ownAdapter = "usb 0403:6001 serial " + own + " interface 1.0 port 0 at 1-2";
    useSerial();
    passesUntilStored(5, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 5);
    // A clone plugged in beside it: the record keeps that a twin exists.
    const QString twins = clones ? "\ttwins" : "";
    const QString recorded = node() + "\t" + ownAdapter + twins;
    EXPECT_EQ(obs.recordedSettings(), QStringList{"ComAdapter1=" + recorded});
    EXPECT_EQ(link->comAdapter(1), recorded);
    // A start: a new link on the settings as recorded.
    const auto startAgain = [&](const QString& adapter) {
        link.reset();
        link = std::make_unique<gm::Link>(&obs);
        link->setComAdapter(1, adapter);
    };
    startAgain(recorded);
    EXPECT_TRUE(openLine());

    // The adapter in the next port has this line's number now, and this
    // line's adapter another.
    sys.usbPort("1-3", "0403", "6001", others, "1.0", 0, "ttyUSB0", min, maj);
    if (clones) sys.usbPort("1-2", "0403", "6001", own, "1.0", 0, "ttyUSB1", min + 1, maj);
    const QString otherAdapter = "usb 0403:6001 serial " + others + " interface 1.0 port 0 at 1-3";
    startAgain(recorded);
    feed("c", 5);
    EXPECT_FALSE(openLine());
    for (int i = 0; i < 6; ++i) pass();
    EXPECT_FALSE(link->serialOpen());
    EXPECT_EQ(accessRows(kDoor.doorNo), 5);
    const QString named = line() + QString(" cannot be opened: it leads to %1, which is another adapter (%2), not "
                                           "the line's (%3) that it was last open on")
                                       .arg(device.text(), otherAdapter, ownAdapter);
    EXPECT_EQ(errorLog().count(named), 1) << errorLog().toStdString();
    ASSERT_FALSE(panel1().isEmpty());
    EXPECT_TRUE(panel1().last().startsWith(line() + " leads to another device: " + node() + "\n"))
        << panel1().last().toStdString();
    EXPECT_EQ(link->comAdapter(1), recorded);

    // The operator opens it in the connection window: it is the line's now.
    EXPECT_TRUE(openLine(true));
    EXPECT_EQ(link->comAdapter(1), node() + "\t" + otherAdapter + twins);
    EXPECT_EQ(obs.recordedSettings().last(), "ComAdapter1=" + node() + "\t" + otherAdapter + twins);
}

INSTANTIATE_TEST_SUITE_P(OtherAdapter, AdaptersOfTwoSites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "AClone" : "ItsOwnSerialNumber");
                         });

// Adapters of one serial number (clones of one batch) on one machine, in a
// tree of the system's of the test's own, and the machine's record of
// adapters in a lock folder of its own, which a boot empties.
class AdaptersOfOneSerialNumber : public SerialLineTest {
protected:
    void SetUp() override {
        SerialLineTest::SetUp();
        bootMachine();
        tree_ = std::make_unique<EnvFor>("KVA_SYS_DIR", sys.root());
    }
    void TearDown() override {
        endOtherConsole();
        SerialLineTest::TearDown();
    }
    void bootMachine() {
        machine_.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_EQ(::chmod(QFile::encodeName(machine_.back()->path()).constData(), 01777), 0);
        useLockFolder(machine_.back()->path());
    }
    static QString adapter(const QString& hubPort = QString()) {
        return "usb 0403:6001 serial A50285BI interface 1.0 port 0" + (hubPort.isEmpty() ? "" : " at " + hubPort);
    }
    // Plugs the adapters in: this site's in hub port `own`, under the
    // device number of the node `ownNode`, the other site's in 1-3 under
    // that of `otherNode`; an empty node: that one is out.
    void plug(const QString& ownNode, const QString& otherNode = QString(), const QString& own = "1-2") {
        for (const char* port : {"1-2", "1-3", "1-4"}) sys.unplug(port);
        const auto put = [&](const QString& hubPort, const QString& node, const QString& tty) {
            if (node.isEmpty()) return;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &st), 0) << node.toStdString();
            sys.usbPort(hubPort, "0403", "6001", "A50285BI", "1.0", 0, tty, int(minor(st.st_rdev)),
                        int(major(st.st_rdev)));
        };
        put(own, ownNode, "ttyUSB0");
        put("1-3", otherNode, "ttyUSB1");
    }
    // The two sites' lines, this site's COM1 by a link (as a udev name), the
    // adapters in.
    void twoSites() {
        comLink = site.path(QStringLiteral("ttyUSB-%1").arg(::getpid())).toStdString();
        twoSitesLines();
        if (HasFatalFailure()) return;
        qputenv("KVA_COM1", QByteArray::fromStdString(comLink));
        plug(node(), node("comB"));
    }
    // The console started again on the settings as recorded.
    void startAgain(const QString& record) {
        link.reset();
        link = std::make_unique<gm::Link>(&obs);
        link->setComAdapter(1, record);
    }
    // The other site's console: a program of its own with its own site and
    // settings, its line a link in its site's folder to `node`; it has the
    // line open once it is ready.
    void startOtherConsole(const QString& node) {
        otherSite_ = std::make_unique<QTemporaryDir>();
        const QString name = otherSite_->path() + "/door-line";
        ASSERT_TRUE(QFile::link(node, name));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVA_HOME", otherSite_->path() + "/site");
        env.insert("XDG_CONFIG_HOME", otherSite_->path() + "/config");
        env.insert("KVA_COM1", name);
        other_.setProcessEnvironment(env);
        other_.setWorkingDirectory(otherSite_->path());
        other_.start(kva::test::binDir() + "/site_collector", {"--serial", "--fast"});
        untilReady(other_);
    }
    void endOtherConsole() {
        if (other_.state() == QProcess::NotRunning) return;
        other_.closeWriteChannel();
        if (!other_.waitForFinished(longEnough())) other_.kill();
        other_.waitForFinished(longEnough());
    }
    // The line refused with its cure: named once in the log, on panel 1, and
    // not opened; what the log says.
    QString refusal(const QString& recorded, const QString& why) {
        const QString log = errorLog();
        const QString other = QString("another adapter (%1), not the line's (%2)").arg(adapter("1-3"), recorded);
        const QString cure = "the console opens it only when the operator opens the line in the connection window";
        QString said;
        for (const QString& l : log.split('\n'))
            if (l.contains(line() + " cannot be opened: ")) said += l + "\n";
        EXPECT_EQ(said.count(other), 1) << log.toStdString();
        EXPECT_EQ(said.count(why), 1) << log.toStdString();
        EXPECT_EQ(said.count(cure), 1) << log.toStdString();
        EXPECT_FALSE(log.contains("another program holds")) << log.toStdString();
        EXPECT_FALSE(link->serialOpen());
        const QStringList panel = panel1();
        EXPECT_TRUE(!panel.isEmpty() && panel.last().startsWith(line() + " leads to another device: "))
            << panel.join("\n|").toStdString();
        return log;
    }

    kva::test::FakeSys sys;
    QProcess other_;

private:
    std::unique_ptr<EnvFor> tree_;
    std::vector<std::unique_ptr<QTemporaryDir>> machine_;
    std::unique_ptr<QTemporaryDir> otherSite_;
};

// Two sites' adapters of one serial number, this site's in hub port 1-2 and
// the other's in 1-3. This site's adapter is pulled out, and the other's
// plugged back in under the node this site's had: this console does not
// take it for its own in another port, neither started again, nor running,
// nor started (beside the other site's console) after a boot with its own
// still out, nor by a record made before records held the port, which names
// no port to tell them apart. It stores nothing the other's controllers
// hand out, names the refusal with its cure, and its record keeps its own
// adapter; its own adapter back, it takes that again by itself.
enum class Twins { Restart, Running, BothStartedWithOneOut, ARecordWithoutThePort };

class TwinAdapters : public AdaptersOfOneSerialNumber, public ::testing::WithParamInterface<Twins> {};

TEST_P(TwinAdapters, TheOtherSitesTwinIsNeverTakenForTheLinesOwn) {
    const Twins twins = GetParam();
    twoSites();
    if (HasFatalFailure()) return;
    const QString seen = "two adapters of serial number A50285BI were seen plugged in at once on this machine";
    QString recorded = QString::fromStdString(comLink) + "\t" + adapter("1-2") + "\ttwins";
    int rows = 0;
    if (twins != Twins::ARecordWithoutThePort) {
        // Both plugged in: the console opens its own and records that a
        // twin of it exists.
        feed("c", 5);
        useSerial();
        passesUntilStored(5, 10);
        ASSERT_EQ(accessRows(kDoor.doorNo), 5);
        ASSERT_EQ(link->comAdapter(1), recorded);
        rows = 5;
    }
    switch (twins) {
    case Twins::Restart:
        plug(QString(), node());
        startAgain(recorded);
        feed("c", 5);
        EXPECT_FALSE(openLine());
        for (int i = 0; i < 6; ++i) pass();
        refusal(adapter("1-2"), seen);
        break;
    case Twins::Running: {
        pass([&] { ASSERT_TRUE(sim->unplugLine("com")); });
        pass();
        EXPECT_FALSE(link->serialOpen());
        ASSERT_TRUE(sim->plugLineIn("com"));
        plug(QString(), node());
        feed("c", 5);
        for (int i = 0; i < 6; ++i) pass();
        const QString log = refusal(adapter("1-2"), seen);
        EXPECT_FALSE(log.contains(" is open again")) << log.toStdString();
        break;
    }
    case Twins::BothStartedWithOneOut:
        // A boot: the machine's record is empty; the other site's adapter
        // came up under the node this site's had. This console starts first
        // (its own record says a twin exists), then the other site's, which
        // opens it.
        startAgain(recorded);
        bootMachine();
        plug(QString(), node());
        feed("c", 5);
        EXPECT_FALSE(openLine());
        startOtherConsole(node());
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) pass();
        endOtherConsole();
        for (int i = 0; i < 6; ++i) pass();
        refusal(adapter("1-2"), seen);
        break;
    case Twins::ARecordWithoutThePort:
        // This site's adapter out; the other site's console on the other's
        // adapter, under its own node. It ends; that adapter is plugged back
        // in under the node this site's had.
        plug(QString(), node("comB"));
        startOtherConsole(node("comB"));
        if (HasFatalFailure()) return;
        endOtherConsole();
        plug(QString(), node());
        recorded = QString::fromStdString(comLink) + "\t" + adapter();
        startAgain(recorded);
        feed("c", 5);
        EXPECT_FALSE(openLine());
        for (int i = 0; i < 6; ++i) pass();
        refusal(adapter(), "another line is recorded on an adapter of serial number A50285BI in port 1-3");
        break;
    }
    EXPECT_EQ(accessRows(kDoor.doorNo), rows);
    EXPECT_EQ(link->comAdapter(1), recorded);
    EXPECT_FALSE(obs.recordedSettings().contains("ComAdapter1=" + QString::fromStdString(comLink) + "\t" +
                                                 adapter("1-3") + "\ttwins"));

    // This site's adapter back in its port under the line's name, its twin
    // beside it: the line is its own again and collects what was owed.
    if (twins == Twins::ARecordWithoutThePort) return;
    pass([&] { ASSERT_TRUE(sim->unplugLine("com")); });
    ASSERT_TRUE(sim->plugLineIn("com"));
    plug(node(), node("comB"));
    passesUntilStored(rows + 5, 20);
    EXPECT_TRUE(link->serialOpen());
    EXPECT_EQ(accessRows(kDoor.doorNo), rows + 5);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(link->comAdapter(1), recorded);
}

INSTANTIATE_TEST_SUITE_P(OneSerialNumber, TwinAdapters,
                         ::testing::Values(Twins::Restart, Twins::Running, Twins::BothStartedWithOneOut,
                                           Twins::ARecordWithoutThePort),
                         [](const ::testing::TestParamInfo<Twins>& i) {
                             switch (i.param) {
                             case Twins::Restart: return std::string("StartedAgain");
                             case Twins::Running: return std::string("Running");
                             case Twins::BothStartedWithOneOut: return std::string("BothStartedWithOneOut");
                             case Twins::ARecordWithoutThePort: return std::string("ARecordWithoutThePort");
                             }
                             return std::string();
                         });

// What stands at the name of the machine's record of adapters after a boot
// (any user may put something there in the lock folder), and who runs the
// console.
enum class RecordAt { Nothing, Link, Pipe, Folder, Unwritable, FolderClosed };
struct UnusableRecordCase {
    RecordAt at;
    bool user;  // a console run as a user, not as root
    const char* name;
};

class AnUnusableRecordOfAdapters : public AdaptersOfOneSerialNumber,
                                   public ::testing::WithParamInterface<UnusableRecordCase> {};

// This console's line was recorded on its adapter in hub port 1-2, with a
// twin of it known (the record says "twins"). After a boot, with this
// site's adapter out, the line's name leads to the other site's adapter of
// the same serial number in port 1-3, its controller holding swipes. The
// machine's record cannot be used (a link, a pipe or a folder at its name,
// a file this console may not write, a lock folder closed to it): the
// console, a program of its own run as root or as a user, still refuses the
// line for what its own record says, asks the other site's controller
// nothing, names the refusal with its cure and the record with why it
// cannot be written and its cure, once each, keeps its record, and leaves
// what stands at that name as it was. With nothing there the machine's
// record says the same.
TEST_P(AnUnusableRecordOfAdapters, TheOtherSitesTwinIsRefusedByTheLinesOwnRecord) {
    const UnusableRecordCase c = GetParam();
    if (c.user && ::geteuid() != 0) GTEST_SKIP() << "a console run as a user needs root to start";
    comLink = site.path(QStringLiteral("ttyUSB-%1").arg(::getpid())).toStdString();
    twoSitesLines();
    if (HasFatalFailure()) return;
    const QString recorded = QString::fromStdString(comLink) + "\t" + adapter("1-2") + "\ttwins";
    kva::SaveSetting("DI-Roriz", "Startup", "ComAdapter1", recorded);
    qputenv("KVA_COM1", QByteArray::fromStdString(comLink));

    // A boot: this site's adapter out; the other site's came up under the
    // name this site's line is reached by (clones share their by-id name).
    bootMachine();
    const QString folder = qEnvironmentVariable("KVA_LOCK_DIR");
    const QString path = folder + "/kva-serial-adapters";
    const QByteArray p = QFile::encodeName(path);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(comLink)));
    ASSERT_TRUE(QFile::link(node("comB"), QString::fromStdString(comLink)));
    plug(QString(), node("comB"));
    for (const auto& sw : swipes(5, 900, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("b", sw));
    const QString target = site.path("someones-file");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    int held = -1;
    QString cause;
    const QString rm = "remove it (rm %1, as its owner or as root)";
    switch (c.at) {
    case RecordAt::Nothing: break;
    case RecordAt::Link:
        ASSERT_TRUE(QFile::link(target, path));
        cause = "is a symbolic link, not a plain file: " + rm.arg(path);
        break;
    case RecordAt::Pipe:
        ASSERT_EQ(::mkfifo(p.constData(), 0666), 0);
        cause = "is a named pipe, not a plain file: " + rm.arg(path);
        break;
    case RecordAt::Folder:
        ASSERT_TRUE(QDir().mkdir(path));
        cause = "is a folder, not a plain file: " + rm.arg("-r " + path);
        break;
    case RecordAt::Unwritable:
        if (c.user) {
            // Root's, for every user to read only.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            ASSERT_EQ(::chmod(p.constData(), 0644), 0);
            cause = "cannot be written (Permission denied): let every user read and write it (chmod 666 " + path +
                    ", as its owner or as root), or remove it";
        } else {
            // Root may write any file: another program holds it locked.
            held = ::open(p.constData(), O_RDWR | O_CREAT, 0666);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_SH), 0);
            cause = "is held locked by another program for more than 2 s";
        }
        break;
    case RecordAt::FolderClosed:
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        break;
    }
    const QString trouble = c.at == RecordAt::FolderClosed
                                ? "no lock folder this user may write holds the machine's record of serial adapters (" +
                                      folder + "): let it write one (chmod 1777 it, as root)"
                                : "the machine's record of serial adapters " + path + " " + cause;

    QProcess console;
    const uid_t user = 64123;
    if (c.user) {
        // The user's own site and settings; the line its to open, as a
        // device of the dialout group is; the system's tree open to read.
        for (const QString& f : {site.folder(), qEnvironmentVariable("XDG_CONFIG_HOME")})
            ASSERT_EQ(QProcess::execute("chown", {"-R", QString("%1:%1").arg(user), f}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(node("comB")).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(sys.root()).constData(), 0755), 0);
        console.setChildProcessModifier([] {
            if (::setgid(64123) != 0 || ::setuid(64123) != 0) ::_exit(126);
        });
    }
    console.start(kva::test::binDir() + "/site_collector", {"--serial", "--fast", "--passes", "12"});
    ASSERT_TRUE(console.waitForStarted(longEnough())) << console.errorString().toStdString();
    console.closeWriteChannel();
    ASSERT_TRUE(console.waitForFinished(kva::test::patienceMs(4 * kLongEnoughMs)));
    const QString out = QString::fromUtf8(console.readAllStandardOutput());
    EXPECT_EQ(console.exitCode(), 0) << console.readAllStandardError().toStdString();
    if (held >= 0) ::close(held);

    EXPECT_EQ(accessRows(kDoor.doorNo), 0);
    EXPECT_TRUE(framesOf("b", "GO").empty());
    EXPECT_EQ(sim->state("b").readPointer, 0);
    QString log;
    for (const QFileInfo& f : QDir(site.folder()).entryInfoList({"kva-errors-*.log"}, QDir::Files)) {
        QFile l(f.filePath());
        if (l.open(QIODevice::ReadOnly)) log += QString::fromUtf8(l.readAll());
    }
    const QString line = "COM1 (" + QString::fromStdString(comLink) + ", from the variable KVA_COM1)";
    const QString why = c.at == RecordAt::Nothing
                            ? "two adapters of serial number A50285BI were seen plugged in at once on this machine"
                            : "this console's record of its lines says that a twin of its adapter of serial number "
                              "A50285BI exists";
    const QString refused = line + " cannot be opened: it leads to " + kva::deviceAt(node("comB")).text() +
                            ", which is another adapter (" + adapter("1-3") + "), not the line's (" + adapter("1-2") +
                            ") that it was last open on (adapters of one serial number are told apart by their port "
                            "alone, and " + why +
                            "): the console opens it only when the operator opens the line in the connection window";
    EXPECT_EQ(log.count(refused), 1) << log.toStdString();
    const QString named = line + ": " + trouble + "; until it can be used, the console judges the line's adapter by "
                          "its own records of its lines alone";
    EXPECT_EQ(log.count(named), c.at == RecordAt::Nothing ? 0 : 1) << log.toStdString();
    EXPECT_EQ(log.count("the machine's record of serial adapters"), c.at == RecordAt::Nothing ? 0 : 1)
        << log.toStdString();
    EXPECT_TRUE(out.contains("panel " + line + " leads to another device: ")) << out.toStdString();
    EXPECT_EQ(out.contains(line + ": the machine's record of serial adapters cannot be used"),
              c.at != RecordAt::Nothing)
        << out.toStdString();
    EXPECT_TRUE(out.contains("adapter " + QString(recorded).replace("\t", "\\t") + "\n")) << out.toStdString();

    // What stood at the record's name stands as it was.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep\n");
    struct stat st {};
    EXPECT_EQ(::lstat(p.constData(), &st) == 0, c.at != RecordAt::FolderClosed);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.at == RecordAt::Link);
    EXPECT_EQ(S_ISFIFO(st.st_mode), c.at == RecordAt::Pipe);
    EXPECT_EQ(S_ISDIR(st.st_mode), c.at == RecordAt::Folder);
    if (c.at == RecordAt::Unwritable) {
        EXPECT_EQ(st.st_size, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Record, AnUnusableRecordOfAdapters,
    ::testing::Values(UnusableRecordCase{RecordAt::Nothing, false, "NothingThere"},
                      UnusableRecordCase{RecordAt::Link, false, "ALink"},
                      UnusableRecordCase{RecordAt::Pipe, false, "ANamedPipe"},
                      UnusableRecordCase{RecordAt::Folder, false, "AFolder"},
                      UnusableRecordCase{RecordAt::Unwritable, false, "HeldLocked"},
                      UnusableRecordCase{RecordAt::Nothing, true, "NothingThereUser"},
                      UnusableRecordCase{RecordAt::Link, true, "ALinkUser"},
                      UnusableRecordCase{RecordAt::Pipe, true, "ANamedPipeUser"},
                      UnusableRecordCase{RecordAt::Folder, true, "AFolderUser"},
                      UnusableRecordCase{RecordAt::Unwritable, true, "NotWritableUser"},
                      UnusableRecordCase{RecordAt::FolderClosed, true, "LockFolderClosedUser"}),
    [](const ::testing::TestParamInfo<UnusableRecordCase>& i) { return std::string(i.param.name); });

// A lone adapter, no twin of its serial number ever seen nor recorded:
// moved to another hub port, under a node made again, it is the line's own,
// taken back while the console runs and at a start; the record keeps the
// port the line was recorded in.
TEST_F(AdaptersOfOneSerialNumber, ALoneAdapterMovedToAnotherPortIsTakenBack) {
    comLink = site.path(QStringLiteral("ttyUSB-%1").arg(::getpid())).toStdString();
    scene(5);
    plug(node());
    useSerial();
    passesUntilStored(5, 10);
    ASSERT_EQ(accessRows(kDoor.doorNo), 5);
    const QString recorded = QString::fromStdString(comLink) + "\t" + adapter("1-2");
    ASSERT_EQ(link->comAdapter(1), recorded);

    pass([&] { ASSERT_TRUE(sim->unplugLine("com")); });
    ASSERT_TRUE(sim->plugLineIn("com"));
    plug(node(), QString(), "1-4");
    feed("c", 5);
    passesUntilStored(10, 20);
    EXPECT_EQ(accessRows(kDoor.doorNo), 10);
    EXPECT_EQ(errorLog().count(line() + " is open again"), 1) << errorLog().toStdString();

    startAgain(recorded);
    feed("c", 5);
    EXPECT_TRUE(openLine()) << errorLog().toStdString();
    passesUntilStored(15, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 15);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(link->comAdapter(1), recorded);
    EXPECT_FALSE(errorLog().contains("cannot be opened")) << errorLog().toStdString();
}

// Two sites' consoles on one machine, each line on its own device, named by
// links of one file name in two folders ("A/door-line", "B/door-line"), or
// by one relative name from each site's folder ("./door-line"): they share
// the lock files of that name, and neither keeps the other off its line,
// whichever opens first. This console collects every record of its own
// line once, and nothing of the other's.
class LinesOfOneName : public SerialLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinesOfOneName, EachConsoleCollectsItsOwnLine) {
    const bool relative = GetParam();
    comLink.clear();
    twoSitesLines();
    if (HasFatalFailure()) return;
    for (const auto& s : swipes(5, 500, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("b", s));
    const QString a = site.path("A"), b = site.path("B");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    ASSERT_TRUE(QFile::link(node(), a + "/door-line"));
    ASSERT_TRUE(QFile::link(node("comB"), b + "/door-line"));
    // This console's working folder is its site's for the test.
    struct Folder {
        const QString was = QDir::currentPath();
        ~Folder() { QDir::setCurrent(was); }
    } folder;
    if (relative) {
        ASSERT_TRUE(QDir::setCurrent(a));
    }
    qputenv("KVA_COM1", relative ? QByteArray("./door-line") : QFile::encodeName(a + "/door-line"));
    const QStringList other{"--device-lock", relative ? QString("./door-line") : b + "/door-line"};
    const QString otherFolder = relative ? b : QString();

    // The other site's console first.
    holdLine(other, 0, otherFolder);
    if (HasFatalFailure()) return;
    feed("c", 15);
    useSerial();
    passesUntilStored(15, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 15);
    // It ends, and starts again while this console has its line.
    endHolder();
    pass();
    holdLine(other, 0, otherFolder);
    if (HasFatalFailure()) return;
    feed("c", 15);
    passesUntilStored(30, 10);
    EXPECT_EQ(accessRows(kDoor.doorNo), 30);
    EXPECT_EQ(doubles(kDoor.doorNo), 0);
    EXPECT_EQ(sim->state("b").readPointer, 0);
    EXPECT_FALSE(errorLog().contains("another program holds")) << errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Named, LinesOfOneName, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "ByOneRelativeName" : "ByLinksInTwoFolders");
});

// The lock folder is missing: the console opens its line all the same and
// collects, and says once in the log, and on panel 1 while the line is open,
// that its lock files are not where terminal programs look, naming the
// folder and the cure.
TEST_F(SerialLineTest, ALockFolderThatCannotBeWrittenIsNamed) {
    const QString missing = site.path("no-lock-folder");
    useLockFolder(missing);
    scene(5);
    useSerial();
    passesUntilStored(5, 10);
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(accessRows(kDoor.doorNo), 5);
    const QString said = line() + QString(" is open, but its lock files cannot be kept where terminal programs look "
                                          "for them: the lock folder %1 is missing: make it (mkdir -m 1777 %1)")
                                      .arg(missing);
    EXPECT_EQ(errorLog().count(said), 1) << errorLog().toStdString();
    ASSERT_FALSE(panel1().isEmpty());
    EXPECT_TRUE(panel1().filter(line() + " is open without lock files where terminal programs look").size() > 0)
        << panel1().join("\n|").toStdString();
}
