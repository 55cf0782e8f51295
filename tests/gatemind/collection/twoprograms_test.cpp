// Two programs on one site: the console collects from a controller while
// Tallyclock's settlement, a program of its own, settles a month again and
// again on the same KVA.db. The console is closed and started again between
// downloads, once with a compaction requested. Afterwards the database is
// sound, every swipe is stored once, every settled row is there, and the
// write-ahead log the settlement has open was never removed or replaced.
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/support/endsignal.h"
#include "tests/support/localzone.h"
#include "tests/support/patience.h"

#include "gatemind/collection/collect.h"
#include "gatemind/collection/olderdownload.h"
#include "gatemind/collection/owedledger.h"
#include "gatemind/core/compaction.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/login.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace coltest;
using kva::test::kLongEnoughMs;
using kva::test::longEnough;
using kva::test::patienceMs;
using kva::test::waitUntilIdle;

namespace {

const QDate kFirst(2025, 3, 1), kLast(2025, 3, 31);
constexpr int kEmployees = 20;

// Watches a file by stat(2) alone until stopped: whether it was ever
// missing, and every inode it had.
class FileWatch {
public:
    explicit FileWatch(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                struct stat st {};
                if (::stat(path_.constData(), &st) != 0) ++missing_;
                else inodes_.insert(st.st_ino);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~FileWatch() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int missing() const { return missing_; }
    std::size_t inodes() const { return inodes_.size(); }

private:
    QByteArray path_;
    std::atomic_bool stop_{false};
    std::atomic_int missing_{0};
    std::set<ino_t> inodes_;
    std::thread thread_;
};

class TwoPrograms : public CollectionTest {
protected:
    // Tallyclock's tables and defaults, employees on the default calendar
    // and a month of their swipes, as the attendance program finds them.
    void prepareAttendance() {
        {
            tc::Shell shell;
            ASSERT_TRUE(tc::Main(shell));
            ASSERT_TRUE(tc::SeedDefaults(shell, "TwoPrograms"));
        }
        kva::db::Transaction t(db(), kva::db::Transaction::Write);
        ASSERT_TRUE(t.ok());
        for (int e = 0; e < kEmployees; ++e) {
            const QString card = QString("9%1").arg(e, 7, 10, QChar('0'));
            exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES (?, ?, ?, 'Works')",
                 {"E" + card, card, "Person " + card});
            for (QDate d = kFirst; d <= kLast; d = d.addDays(1))
                for (const char* time : {" 08:55:00", " 18:05:00"})
                    exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, 0)",
                         {card, d.toString(Qt::ISODate) + QString::fromLatin1(time)});
        }
        ASSERT_TRUE(t.commit());
    }
    // The console ends: its link and every connection closed.
    void closeConsole() {
        link.reset();
        gm::DataKVA::instance().reset();
        kva::db::closeAll();
    }
    // The console starts again: a login's load (which compacts when asked)
    // and the link over TCP.
    void startConsole() {
        gm::LoginLoad();
        link = std::make_unique<gm::Link>(&obs);
        link->setCommMode(3);
        run([](gm::JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); });
    }
    // The simulator with one pointer-model controller on loopback TCP, and
    // its door on the site.
    Door pointerModelDoor() {
        ctlsim::ControllerConfig ctl{.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8,
                                     .memoryLetter = 'P'};
        startSim({ctl});
        useTcp();
        const Door door;
        addDoor(door);
        return door;
    }
    // Starts one of the tests' helper programs on this site and waits for
    // its "ready"; what it printed is kept in *out.
    static void startUntilReady(QProcess& program, const QString& name, const QStringList& args, QByteArray* out) {
        program.start(kva::test::binDir() + "/" + name, args);
        ASSERT_TRUE(program.waitForStarted(longEnough())) << program.errorString().toStdString();
        waitForLine(program, "ready", out);
    }
    // Waits until the program has printed the line `word`.
    static void waitForLine(QProcess& program, const QByteArray& word, QByteArray* out) {
        while (!out->contains(word + "\n") && program.state() == QProcess::Running &&
               program.waitForReadyRead(longEnough()))
            *out += program.readAllStandardOutput();
        ASSERT_TRUE(out->contains(word + "\n")) << program.readAllStandardError().toStdString();
    }
    // Lets the helper program end (its standard input closed) and returns
    // what it printed.
    static QByteArray finish(QProcess& program, QByteArray out) {
        program.closeWriteChannel();
        EXPECT_TRUE(program.waitForFinished(patienceMs(2 * kLongEnoughMs)));
        out += program.readAllStandardOutput();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        return out;
    }
    // What every program on the site wrote to the error log (each writes the
    // file of its own clock's day).
    QString siteErrorLogs() const {
        QString all;
        for (const QFileInfo& f : QDir(site.path("")).entryInfoList({"kva-errors-*.log"}, QDir::Files, QDir::Name)) {
            QFile log(f.filePath());
            if (log.open(QIODevice::ReadOnly)) all += QString::fromUtf8(log.readAll());
        }
        return all;
    }
    QString goBacks() const {
        QString all;
        QDirIterator it(site.path(""), {"*GOBACK.TXT"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    // Waits, as an operator watching the rows would, until the door has
    // that many rows.
    static bool rowsReach(const QString& doorNo, int rows) {
        return waitUntilIdle([&] { return accessRows(doorNo) >= rows; }, kLongEnoughMs, 10) &&
               accessRows(doorNo) == rows;
    }
};

// What a site's file system does with the consoles' door locks.
enum class Locks {
    Given,          // flock as the system gives it
    LockNothing,    // each lock succeeds and locks nothing (a share that passes none on)
    NoneAvailable,  // each fails with "No locks available" (a share without a lock service)
};

// A console of its own (site_collector) on this site, the file system's
// locks as `locks` says (a stand-in for flock preloaded into it).
void startCollector(QProcess& program, Locks locks, const QStringList& args = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (locks != Locks::Given) {
        env.insert("LD_PRELOAD", kva::test::binDir() + "/libkva_flockstub.so");
        env.insert("KVA_FLOCK", locks == Locks::NoneAvailable ? "none" : "nothing");
        // An instrumented console would refuse a library loaded before its runtime.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    }
    program.setProcessEnvironment(env);
    program.start(kva::test::binDir() + "/site_collector", args);
    ASSERT_TRUE(program.waitForStarted(longEnough())) << program.errorString().toStdString();
}

// Whether the process is stopped (by a signal) now.
bool stoppedNow(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] == 'T';
}

TEST_F(TwoPrograms, CollectionAndSettlementShareTheSite) {
    prepareAttendance();
    const Door door = pointerModelDoor();
    QStringList boxes;
    kva::setMsgBoxHandler([&boxes](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });

    QProcess settler;
    QByteArray out;
    startUntilReady(settler, "site_settler", {kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)}, &out);
    if (HasFatalFailure()) return;

    const QString file = kva::db::databasePath();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    FileWatch wal(file + "-wal");

    constexpr int kRounds = 5, kPerRound = 120;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (const auto& s : swipes(kPerRound, round * kPerRound, site.clock().now().addDays(-1)))
            ASSERT_TRUE(sim->addSwipe("c", s));
        download(door);
        ASSERT_EQ(accessRows(door.doorNo), (round + 1) * kPerRound);
        closeConsole();
        if (round == 2) gm::SetCompactRequested(true);
        startConsole();
        if (round == 2) {
            EXPECT_FALSE(gm::CompactRequested());
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
            EXPECT_FALSE(QFile::exists(gm::compactionAsideFile(file)));
        }
    }

    // The settlement's last connection removes the log as it ends: the
    // watch ends first.
    wal.finish();
    settler.closeWriteChannel();
    ASSERT_TRUE(settler.waitForFinished(longEnough()));
    out += settler.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(settler.readAllStandardError());
    EXPECT_EQ(settler.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(settler.exitCode(), 0) << err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("runs (\\d+) rows (\\d+) failures (\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString() << err.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 2);  // it settled while the console collected
    EXPECT_EQ(m.captured(3).toInt(), 0);

    // The log the settlement had open stayed the one file all along, and
    // so did the database.
    EXPECT_EQ(wal.missing(), 0);
    EXPECT_EQ(wal.inodes(), 1u);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    EXPECT_EQ(kva::db::scalar(db(), "PRAGMA integrity_check").toString().toStdString(), "ok");
    EXPECT_EQ(accessRows(door.doorNo), kRounds * kPerRound);
    EXPECT_EQ(doubles(door.doorNo), 0);
    const int settled = scalar("SELECT COUNT(*) FROM Process WHERE ProcDate >= ? AND ProcDate <= ?",
                               {kva::schema::dateText(kFirst), kva::schema::dateText(kLast)});
    EXPECT_GT(settled, 0);
    EXPECT_EQ(settled, m.captured(2).toInt());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID, ProcDate FROM Process GROUP BY ID, ProcDate "
                     "HAVING COUNT(*) > 1) t"),
              0);
    kva::setMsgBoxHandler({});
}

// Two consoles on one site poll the same pointer-model controller at once,
// the second a program of its own started while the first collects, and
// swipes keep coming: the controller's one read pointer is never wound back
// by one console for records the other stored, so every swipe is stored
// once and none is skipped.
TEST_F(TwoPrograms, TwoConsolesCollectingOneDoorStoreEverySwipeOnce) {
    const Door door = pointerModelDoor();
    gm::Module1::InstallPointerDownload();
    feed("c", 25);
    download(door);

    QProcess other;
    QByteArray out;
    startUntilReady(other, "site_collector", {}, &out);
    if (HasFatalFailure()) return;

    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        feed("c", 3);
        download(door, false);
    }
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(patienceMs(2 * kLongEnoughMs)));
    out += other.readAllStandardOutput();
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const QRegularExpressionMatch m = QRegularExpression("passes (\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 1);  // it polled while this console collected

    // What the last swipes left is read once the other console has ended.
    download(door);
    expectEachOnce(door.doorNo, fed_);
    EXPECT_FALSE(siteErrorLogs().contains("skipped")) << siteErrorLogs().toStdString();
}

struct LockCase {
    Locks locks;
    const char* name;
};

class ConsolesWithoutLocks : public TwoPrograms, public ::testing::WithParamInterface<LockCase> {};

// Two consoles, each a program of its own, poll one pointer-model controller
// on a site whose file system gives no working locks, while swipes keep
// coming: each moves the door's stored pointer only from where it judged it
// to stand, and tells a controller the other set back from one whose memory
// started again, so every swipe is stored once and none is skipped. Where no
// lock can be had at all, each console says once, in the log and on its
// panel, that only one workstation may collect the site.
TEST_P(ConsolesWithoutLocks, EverySwipeIsStoredOnceAndNoneSkipped) {
    const Locks locks = GetParam().locks;
    const Door door = pointerModelDoor();
    feed("c", 25);
    QProcess first, second;
    QByteArray out1, out2;
    startCollector(first, locks, {"--fast"});
    if (HasFatalFailure()) return;
    startCollector(second, locks, {"--fast"});
    if (HasFatalFailure()) return;
    waitForLine(first, "ready", &out1);
    waitForLine(second, "ready", &out2);
    if (HasFatalFailure()) return;
    for (int round = 0; round < 40; ++round) {
        feed("c", 3);
        ASSERT_TRUE(rowsReach(door.doorNo, fed_)) << round << ": " << accessRows(door.doorNo) << " rows\n"
                                                   << siteErrorLogs().toStdString() << "\nGOBACK:\n"
                                                   << goBacks().toStdString();
    }
    out1 = finish(first, out1);
    out2 = finish(second, out2);
    expectEachOnce(door.doorNo, fed_);
    const QString log = siteErrorLogs();
    EXPECT_FALSE(log.contains("skipped")) << log.toStdString();
    EXPECT_FALSE(log.contains("cannot be told")) << log.toStdString();
    const int said = int(log.count("no door collection locks"));
    EXPECT_EQ(said, locks == Locks::NoneAvailable ? 2 : 0) << log.toStdString();
    for (const QByteArray& out : {out1, out2})
        EXPECT_EQ(out.contains("only one workstation may collect it"), locks == Locks::NoneAvailable)
            << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locks, ConsolesWithoutLocks,
                         ::testing::Values(LockCase{Locks::LockNothing, "LockNothing"},
                                           LockCase{Locks::NoneAvailable, "NoneAvailable"}),
                         [](const ::testing::TestParamInfo<LockCase>& i) { return std::string(i.param.name); });

struct StoppedCase {
    Locks locks;
    bool killed;  // the stopped console is killed, not continued
    const char* name;
};

class OlderDoorConsoleStopped : public TwoPrograms, public ::testing::WithParamInterface<StoppedCase> {};

// An older controller's record, on its line of the record file and not yet
// stored, when the console that asked for it is stopped there: a second
// console leaves it to that one while it runs (whatever the file system's
// locks), and the first stores it once it goes on; killed instead, its line
// is stored by the second, once. Both consoles are programs of their own.
TEST_P(OlderDoorConsoleStopped, ItsRecordIsStoredOnce) {
    const StoppedCase c = GetParam();
    startSim({{.name = "c", .line = "net", .address = "02", .readerType = 3, .cardDigits = 8}});
    useTcp();
    const Door door{.doorNo = "002", .address = "02", .readerType = 3};
    addDoor(door);
    const QString file = site.path(door.doorNo + "original.txt");
    feed("c", 1);

    QProcess first, second;
    QByteArray out1, out2;
    startCollector(first, c.locks, {"--stop-before-store", door.doorNo});
    if (HasFatalFailure()) return;
    waitForLine(first, "stopping", &out1);
    if (HasFatalFailure()) return;
    waitUntilIdle([&] { return stoppedNow(first.processId()); });
    ASSERT_TRUE(stoppedNow(first.processId()));
    ASSERT_EQ(lines(file).size(), 1);
    ASSERT_EQ(accessRows(door.doorNo), 0);

    startCollector(second, c.locks);
    if (HasFatalFailure()) return;
    waitForLine(second, "ready", &out2);
    if (HasFatalFailure()) return;
    EXPECT_EQ(accessRows(door.doorNo), 0);  // left to the console that wrote it

    if (c.killed) {
        ::kill(pid_t(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished(longEnough()));
    } else {
        ::kill(pid_t(first.processId()), SIGCONT);
    }
    EXPECT_TRUE(rowsReach(door.doorNo, 1)) << accessRows(door.doorNo);
    feed("c", 2);
    EXPECT_TRUE(rowsReach(door.doorNo, 3)) << accessRows(door.doorNo);
    if (!c.killed) finish(first, out1);
    finish(second, out2);

    EXPECT_EQ(accessRows(door.doorNo), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), 3);
    EXPECT_EQ(doubles(door.doorNo), 0);
    const QString log = siteErrorLogs();
    EXPECT_EQ(log.contains("record(s) it had handed out were stored from"), c.killed) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, OlderDoorConsoleStopped,
    ::testing::Values(StoppedCase{Locks::Given, false, "Continued"}, StoppedCase{Locks::Given, true, "Killed"},
                      StoppedCase{Locks::LockNothing, false, "ContinuedLocksLockNothing"},
                      StoppedCase{Locks::LockNothing, true, "KilledLocksLockNothing"},
                      StoppedCase{Locks::NoneAvailable, false, "ContinuedNoLocks"},
                      StoppedCase{Locks::NoneAvailable, true, "KilledNoLocks"}),
    [](const ::testing::TestParamInfo<StoppedCase>& i) { return std::string(i.param.name); });

struct PairEndCase {
    bool serial;
    bool twoConsoles;  // a second console runs from the start (else it starts once the first ended)
    bool closed;       // the first console is closed (SIGTERM), not killed (SIGKILL)
    bool late;         // the controller answers late: the door's turns end with answers owed
    const char* name;
};

class PairsAcrossAnEnd : public TwoPrograms, public ::testing::WithParamInterface<PairEndCase> {};

// Cards each swiped twice within one minute at an older door (type 3,
// six-digit cards), collected by consoles that are programs of their own:
// the first ends in the middle of the collection, killed or closed, the
// door's turns ending with answers owed where the controller answers late;
// another console, started after it or running beside it (on a serial line
// it takes the line over), collects the rest. Every record a console read
// (its line is in the door's record file) is stored, as often as its line
// is there: each card twice, and no second swipe is named as one handed
// out again after a memory clear. On the serial line the answers owed come
// to the next console, so every card is stored twice; over TCP an answer
// on its way to the console that ended goes with its connection, and is
// named as a record that may be lost.
TEST_P(PairsAcrossAnEnd, EveryCardIsStoredTwice) {
    const PairEndCase c = GetParam();
    startSim({{.name = "c", .line = c.serial ? "com" : "net", .address = "02", .readerType = 3, .cardDigits = 6,
               .faults = {.delayMs = c.late ? 150 : 0}}},
             c.serial ? 38400 : 0);
    if (!c.serial) useTcp();
    const Door door{.doorNo = "002", .address = "02", .readerType = 3, .cardDigits = 6, .ip = c.serial ? "" : "127.0.0.1"};
    addDoor(door);
    constexpr int kCards = 6;
    const QDateTime at(site.clock().now().date().addDays(-1), QTime(8, 0));
    for (int i = 0; i < kCards; ++i)
        for (const int second : {5, 35})
            ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(300000 + i), .time = at.addSecs(60 * i + second)}));
    QStringList args{"--fast"};
    if (c.serial) args << "--serial";
    QProcess first, second;
    startCollector(first, Locks::Given, args);
    if (HasFatalFailure()) return;
    if (c.twoConsoles) startCollector(second, Locks::Given, args);
    if (HasFatalFailure()) return;
    // It ends in the middle: some records stored, not all.
    waitUntilIdle([&] { return accessRows(door.doorNo) >= kCards / 2; });
    ASSERT_GE(accessRows(door.doorNo), kCards / 2);
    // Closed once it catches the signal: on a busy machine the rows may come
    // from the second console while the first is still starting.
    if (c.closed) {
        ASSERT_TRUE(kva::test::catchesEndSignals(first.processId()));
    }
    ::kill(pid_t(first.processId()), c.closed ? SIGTERM : SIGKILL);
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(longEnough()));
    if (c.closed) {
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit)
            << "its end: " << first.exitCode() << "\n" << first.readAllStandardError().toStdString();
    }
    if (!c.twoConsoles) startCollector(second, Locks::Given, args);
    if (HasFatalFailure()) return;
    // Until every record is handed out, none is on its way any more and
    // every one a console read is stored.
    const QString file = site.path(door.doorNo + "original.txt");
    waitUntilIdle(
        [&] {
            return sim->state("c").readPointer == 2 * kCards && sim->repliesWaiting(c.serial ? "com" : "net") == 0 &&
                   accessRows(door.doorNo) == lines(file).size();
        },
        kLongEnoughMs, 10);
    finish(second, {});
    const QString log = siteErrorLogs();
    QHash<QString, int> read;  // each card's lines in the record file
    for (const QByteArray& l : lines(file)) ++read[QString::fromLatin1(l.mid(3, 6))];
    int stored = 0;
    for (int i = 0; i < kCards; ++i) {
        const QString card = QString::number(300000 + i);
        const int rows = scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND ID = ?", {door.doorNo, card});
        EXPECT_EQ(rows, read.value(card)) << card.toStdString() << "\n" << log.toStdString();
        EXPECT_LE(rows, 2) << card.toStdString();
        stored += rows;
    }
    static const QRegularExpression named("Up to (\\d+) record\\(s\\) may be lost");
    int mayBeLost = 0;
    for (auto it = named.globalMatch(log); it.hasNext();) mayBeLost += it.next().captured(1).toInt();
    EXPECT_LE(2 * kCards - stored, c.serial ? 0 : mayBeLost) << log.toStdString();
    EXPECT_FALSE(log.contains("its memory was cleared")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PairsAcrossAnEnd,
    ::testing::Values(PairEndCase{false, false, false, false, "TcpKilled"},
                      PairEndCase{true, false, false, true, "SerialLateKilled"},
                      PairEndCase{false, true, false, true, "TcpLateTwoConsolesKilled"},
                      PairEndCase{true, true, true, true, "SerialLateTwoConsolesClosed"},
                      PairEndCase{false, false, true, true, "TcpLateClosed"}),
    [](const ::testing::TestParamInfo<PairEndCase>& i) { return std::string(i.param.name); });

// A console collecting a door on the serial line, a program of its own, is
// killed (SIGKILL) with a record request out (its controller slow to answer
// it, or deaf to it, or busy with a late answer and deaf to the requests
// sent meanwhile), and a console started after it (a program of its own,
// never logged in) collects the line: it asks the door within the ordinary
// wait of that request and stores every swipe once; a card asking to pass
// after its first download is answered (the request out at the death holds
// back no answer past it); a record the request handed out is stored, and
// the log's last word on it says so. Requests the controller never heard
// stay named as may be lost: nothing the line or the controller gives tells
// them from requests whose records were read off the line while no console
// held it, and the late answer read away by another reader here is such a
// record gone: named, in the log's last word and on panel 1.
struct DeathCase {
    const char* name;
    ctlsim::Faults faults;
    long unheardAtDeath;  // requests the controller did not hear when the console is killed
    bool readAway;        // the answer made after the death is read by another reader
};

class RequestOutAtADeath : public TwoPrograms, public ::testing::WithParamInterface<DeathCase> {};

// The log's last line on what may be lost at `doorNo`.
QString lastWordOnLosses(const QString& log, const QString& doorNo) {
    const QString at = "may be lost at door " + doorNo;
    QString last;
    for (const QString& line : log.split('\n'))
        if (line.contains(at)) last = line;
    return last;
}

TEST_P(RequestOutAtADeath, CostsTheConsoleStartedAfterItAtMostItsOwnWait) {
    const DeathCase c = GetParam();
    const LocalZone zone("Asia/Taipei");
    startSim({{.name = "c", .line = "com", .address = "02", .readerType = 3, .cardDigits = 8, .faults = c.faults}},
             38400, true);
    const Door door{.doorNo = "002", .address = "02", .readerType = 3, .ip = ""};
    addDoor(door);
    // A swipe, then a card asking to pass, twice: the second pair once the
    // console started after the death has collected the first.
    const auto swipePair = [this](int first) {
        for (int i = first; i < first + 2; ++i)
            ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(10000000 + i),
                                            .time = QDateTime::currentDateTime().addSecs(-600 + 60 * i),
                                            .kind = i % 2 ? 'I' : 'D'}));
    };
    swipePair(0);
    // The console that dies runs at the ordinary pace: its request stays out
    // for 24 waits of 500 ms, time enough for the kill below to come while it
    // is out on a busy machine too (at a tenth of that pace, a kill that came
    // late met a console that had given it up, or asked again).
    QProcess first;
    startCollector(first, Locks::Given, {"--serial", "--online"});
    if (HasFatalFailure()) return;
    // The delay runs on this test's clock, which stands: the request stays
    // out until the console is killed.
    // The kill comes once the console has also noted that its requests went
    // out: killed between a frame leaving and that note, it leaves the last
    // request as one that may not have gone out, and nothing is named lost.
    const auto noteSaysSent = [&] {
        QFile note(gm::older::askedNotePath(door.doorNo));
        return note.open(QIODevice::ReadOnly) && !note.readLine().trimmed().startsWith('~');
    };
    const auto requestOut = [this, &c, &noteSaysSent] {
        return (c.unheardAtDeath > 0 ? sim->state("c").framesUnheard >= c.unheardAtDeath
                                     : !framesOf("c", "GO").empty()) &&
               noteSaysSent();
    };
    waitUntilIdle(requestOut);
    ASSERT_TRUE(requestOut()) << first.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(longEnough()));
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit);
    // The requests its controller did not hear by the death, once it has
    // read all the dead console sent: the kill may come later than the
    // first moment the case waits for, with more of them out.
    ASSERT_TRUE(waitUntilIdle([] { return !kva::localPeerBusy(); }));
    const long unheardAtDeath = sim->state("c").framesUnheard;
    ASSERT_GE(unheardAtDeath, c.unheardAtDeath);
    // The controller answers what it heard (to nobody) and is prompt from
    // now on.
    ASSERT_TRUE(sim->setFaults("c", {}));
    site.clock().advance(3000);
    if (c.readAway) {
        // Another reader takes the answer off the line: the card asking to
        // pass that it handed out is gone.
        const int fd = ::open(sim->ptyPath("com").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        std::string read;
        char buf[256];
        waitUntilIdle([&] {
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) read.append(buf, std::size_t(n));
            return read.find("10000001") != std::string::npos;
        });
        ::close(fd);
        ASSERT_NE(read.find("10000001"), std::string::npos);
    }
    const std::size_t asked = framesOf("c", "GO").size();
    const std::size_t framesBefore = sim->state("c").frames.size();
    QProcess second;
    startCollector(second, Locks::Given, {"--serial", "--fast", "--online"});
    if (HasFatalFailure()) return;
    const int firstPair = c.readAway ? 1 : 2;
    // What the death may cost is measured from the new console's first
    // frame on the line: its start before that (a program loading, opening
    // the site and the line) is no wait of its own, and takes what a busy
    // machine makes of it.
    ASSERT_TRUE(waitUntilIdle([&] { return sim->state("c").frames.size() > framesBefore; }))
        << second.readAllStandardError().toStdString();
    // The bound this test measures, unscaled: the ordinary wait of a request
    // is 24 waits of 500 ms, a tenth of that at the console's pace, and the
    // door is asked again well within 10 s of the console's first frame.
    constexpr qint64 kOwnWaitBoundMs = 10000;
    const auto within = [this](int records, std::size_t answers, qint64 ms) {
        QElapsedTimer t;
        t.start();
        while ((accessRows("002") < records || sim->state("c").onlineAnswers.size() < answers) && t.elapsed() < ms)
            QThread::msleep(20);
        return t.elapsed() < ms;
    };
    EXPECT_TRUE(within(firstPair, 0, kOwnWaitBoundMs)) << siteErrorLogs().toStdString();
    // Once every record is handed out, the next request is answered that
    // none is left: the second pair comes after it.
    waitUntilIdle([&] { return sim->state("c").readPointer >= 2; }, kLongEnoughMs, 20);
    const std::size_t handedOut = std::max(framesOf("c", "GO").size(), asked);
    waitUntilIdle([&] { return framesOf("c", "GO").size() > handedOut; }, kLongEnoughMs, 20);
    EXPECT_GT(framesOf("c", "GO").size(), handedOut);
    const std::size_t answeredBefore = sim->state("c").onlineAnswers.size();
    swipePair(2);
    EXPECT_TRUE(within(firstPair + 2, answeredBefore + 1, kOwnWaitBoundMs)) << siteErrorLogs().toStdString();
    second.closeWriteChannel();
    ASSERT_TRUE(second.waitForFinished(longEnough()));
    const QByteArray out = second.readAllStandardOutput();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const QString log = siteErrorLogs();
    const std::vector<ctlsim::OnlineAnswer> answers = sim->state("c").onlineAnswers;
    ASSERT_FALSE(answers.empty()) << log.toStdString();
    EXPECT_EQ(answers.back().card, "10000003") << log.toStdString();
    EXPECT_FALSE(log.contains("card 10000003")) << log.toStdString();
    const QString lastWord = lastWordOnLosses(log, door.doorNo);
    if (c.readAway) {
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND ID = ?", {door.doorNo, "10000001"}), 0);
        EXPECT_EQ(accessRows(door.doorNo), 3);
        EXPECT_EQ(doubles(door.doorNo), 0);
        EXPECT_TRUE(lastWord.contains("Up to ") || lastWord.contains("may still be lost")) << log.toStdString();
        EXPECT_TRUE(out.contains("may be lost")) << out.toStdString();
        return;
    }
    expectEachOnce(door.doorNo, 4);
    // Nothing came for a request a controller deaf to all was sent.
    if (c.faults.silent) return;
    // Named at the start as may be lost, the record that came is said to be
    // stored; where none went unheard, nothing else is left named.
    EXPECT_TRUE(lastWord.contains("came after all and are stored")) << log.toStdString();
    if (c.unheardAtDeath == 0) {
        EXPECT_FALSE(lastWord.contains("Up to ") || lastWord.contains("may still be lost")) << log.toStdString();
        EXPECT_FALSE(out.contains("may be lost")) << out.toStdString();
    } else {
        EXPECT_TRUE(lastWord.contains(QString("%1 may still be lost").arg(unheardAtDeath))) << log.toStdString();
    }
}

// A controller busy with a late answer to the record request before the
// one out at the death, deaf to the requests sent meanwhile.
const ctlsim::Faults kBusyWithALateAnswer{.lateAnswers = {1}, .lateAnswerMs = 1500, .deafWhileLate = true};

INSTANTIATE_TEST_SUITE_P(Requests, RequestOutAtADeath,
                         ::testing::Values(DeathCase{"Heard", {.delayMs = 3000}, 0, false},
                                           DeathCase{"Unheard", {.silent = true}, 1, false},
                                           DeathCase{"UnheardBehindALateAnswer", kBusyWithALateAnswer, 2, false},
                                           DeathCase{"LateAnswerReadAway", kBusyWithALateAnswer, 2, true}),
                         [](const ::testing::TestParamInfo<DeathCase>& i) { return std::string(i.param.name); });

// Two consoles on one serial line, each a program of its own: the one that
// holds the line is killed (SIGKILL) with record requests out whose answers
// are still to come (the controller slow to answer), while the other, which
// runs and was refused the line, goes on polling; a record's tail whose
// beginning the dead console would have read comes on the line as well.
// Once the line is free the living console opens it and takes over what the
// dead one was owed there before it notes a request of its own: each record
// the controller handed out is stored once under its door, none is refused
// as owed no answer, the tail is named once with its text, and the log
// says what came after all. Twice: a new console started after the first
// round holds the line again (the living one let it go) and is killed too.
TEST_F(TwoPrograms, AConsoleThatTakesOverALineTakesOverTheAnswersOwedThere) {
    startSim({{.name = "c", .line = "com", .address = "02", .readerType = 3, .cardDigits = 8,
               .faults = {.delayMs = 3000}}},
             38400, true);
    const Door door{.doorNo = "002", .address = "02", .readerType = 3, .ip = ""};
    addDoor(door);
    link->setCommMode(1);
    link->setSerialSettings("9600,n,8,1");
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    const auto collect = [this](const QString& doorNo) {
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            gm::Module1::CollectDoor(ctx, sc, doorNo);
        });
    };
    QStringList tails;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        feed("c", 4);
        const std::size_t asked = framesOf("c", "GO").size();
        QProcess other;
        startCollector(other, Locks::Given, {"--serial", "--fast"});
        if (HasFatalFailure()) return;
        waitUntilIdle([&] { return framesOf("c", "GO").size() > asked; });
        ASSERT_GT(framesOf("c", "GO").size(), asked) << other.readAllStandardError().toStdString();
        // This console is refused the line while the other holds it.
        bool opened = true;
        run([&](gm::JobContext& ctx) { opened = gm::Module1::OpenPort(ctx, 1); });
        EXPECT_FALSE(opened);
        ::kill(pid_t(other.processId()), SIGKILL);
        ASSERT_TRUE(other.waitForFinished(longEnough()));
        const std::string record = sim->state("c").records.at(std::size_t(fed_ - 1));
        tails << QString::fromStdString(record.substr(10));
        ASSERT_TRUE(sim->sendOnLine("com", record.substr(10) + "\r\n\n"));
        for (int pass = 0; pass < 60 && (sim->state("c").readPointer < fed_ || accessRows(door.doorNo) < fed_ ||
                                         sim->repliesWaiting("com") > 0);
             ++pass) {
            collect(door.doorNo);
            site.clock().advance(1000);
        }
        collect(door.doorNo);
        EXPECT_TRUE(link->serialOpen());
        EXPECT_EQ(sim->state("c").readPointer, fed_);
        EXPECT_EQ(accessRows(door.doorNo), fed_) << siteErrorLogs().toStdString();
        EXPECT_EQ(doubles(door.doorNo), 0);
        // The line let go for the next console.
        run([](gm::JobContext& ctx) { ctx.link.closePort(); });
    }
    const QString log = siteErrorLogs();
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    EXPECT_TRUE(log.contains("the console that held the serial line before this one stopped")) << log.toStdString();
    EXPECT_TRUE(log.contains("came after all")) << log.toStdString();
    EXPECT_EQ(log.count("the tail of a record came on its line without its beginning"), tails.size())
        << log.toStdString();
    // Each named with its text from the card on (a fill byte before it may
    // go with the line's hand-over).
    for (const QString& tail : std::as_const(tails)) {
        const QString text = tail.mid(tail.indexOf(QRegularExpression("[0-9]")));
        EXPECT_EQ(log.count(text), 1) << tail.toStdString() << log.toStdString();
    }
}

} // namespace
