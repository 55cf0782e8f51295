// Two built consoles on one site, each a process of its own with its clock
// set by the preloaded shift (the second's midnight 7 s after the first's),
// polling the site's doors over loopback TCP and never logged into: a
// pointer-model door holding many records, an older door, and a
// pointer-model and an older door behind a hub. The first is killed
// (SIGKILL) at and around the midnights, where the day's scheduled download
// and clock adjustment run, holding door locks whose files it leaves. The
// other collects every door's swipes from then on, each once: those made
// at the kill, and those made once its download has gone past its first
// round (a busy front door keeps it going), each within two of the front
// door's turns.
#include "ctlsim/simulator.h"
#include "gatemind/collection/collect.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/gatemind/mainwindow/realconsole.h"
#include "tests/support/localzone.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"
#include "tests/wirecodec/codec_loader.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace twoconsoles {
namespace {

void exec(const QString& sql, const QVariantList& values = {}) {
    QString err;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &err)) << sql.toStdString() << ": "
                                                                           << err.toStdString();
}
int scalar(const QString& sql, const QVariantList& values = {}) {
    return kva::db::scalar(kva::db::connection(), sql, values).toInt();
}

// Controller and its door.
struct SiteDoor {
    const char* controller;
    const char* doorNo;
};
const SiteDoor kDoors[] = {{"front", "001"}, {"side", "002"}, {"hubA", "003"}, {"hubB", "004"}};

// The controllers on three converters at one free port (KVA_CTL_PORT set),
// two of them behind the hub of the third.
std::unique_ptr<ctlsim::Simulator> startControllers() {
    const int port = gmtest::freePort("127.0.0.2");
    if (port == 0) return nullptr;
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("front", "127.0.0.2", port);
    cfg.addTcpLine("side", "127.0.0.3", port);
    cfg.addTcpLine("hub", "127.0.0.4", port).hub = true;
    cfg.addController(
        {.name = "front", .line = "front", .address = "01", .readerType = 9, .cardDigits = 8, .memoryLetter = 'M'});
    cfg.addController({.name = "side", .line = "side", .address = "02", .readerType = 3, .cardDigits = 8});
    cfg.addController(
        {.name = "hubA", .line = "hub", .address = "01", .readerType = 9, .cardDigits = 8, .channel = 1});
    cfg.addController(
        {.name = "hubB", .line = "hub", .address = "02", .readerType = 3, .cardDigits = 8, .channel = 2});
    return gmtest::startOnPort(cfg, port);
}

// A site the log-ins of earlier runs brought up to date, on TCP, polling
// continuously, the clock adjustment and the download on their default
// schedules (never run: due at midnight).
void prepareSite() {
    ASSERT_NO_FATAL_FAILURE(gmtest::upToDateSiteOnTcp());
    kva::SaveSetting("DI-Roriz", "Startup", "AutoRev", "True");
    kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "1");
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.2', 'front'), ('127.0.0.3', 'side'), "
         "('127.0.0.4', 'hub')");
    exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, Description, IPphone, Channel, Polling, AnT,"
         " MultiController, IsElevator, Ruzividu) VALUES "
         "('001', '01', 9, 8, 'Front door', '127.0.0.2', 'A01', 1, 1, 0, 0, ''),"
         "('002', '02', 3, 8, 'Side door', '127.0.0.3', 'A01', 1, 1, 0, 0, ''),"
         "('003', '01', 9, 8, 'Hub door A', '127.0.0.4', '01A', 1, 1, 1, 0, ''),"
         "('004', '02', 3, 8, 'Hub door B', '127.0.0.4', '02A', 1, 1, 1, 0, '')");
}

struct KillCase {
    int atSecs;        // the kill: at this second from the killed console's midnight,
    bool holding;      // or from then once it holds a door's collection lock
    const char* zone;  // the site's zone (empty: the run's)
    const char* name;
};

class TwoConsolesAtMidnight : public ::testing::TestWithParam<KillCase> {};

// The door locks (kva-job-collect-door-<n>.lock in the site folder) the
// process `pid` holds now, by door number, as the system's table of locks
// shows them: a lock is what a process holds, whatever files stand.
std::set<std::string> doorLocksHeldBy(qint64 pid, const QString& siteFolder) {
    std::map<std::string, std::string> doorOf;  // "major:minor:inode" of each lock file
    for (const SiteDoor& d : kDoors) {
        struct stat st {};
        const QByteArray file =
            QFile::encodeName(siteFolder + QString("/kva-job-collect-door-%1.lock").arg(QString(d.doorNo).toInt()));
        if (::stat(file.constData(), &st) == 0)
            doorOf[QString("%1:%2:%3")
                       .arg(major(st.st_dev), 2, 16, QChar('0'))
                       .arg(minor(st.st_dev), 2, 16, QChar('0'))
                       .arg(st.st_ino)
                       .toStdString()] = d.doorNo;
    }
    std::set<std::string> held;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return held;
    // "3: FLOCK  ADVISORY  WRITE 15038 00:1b:1570434 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "FLOCK" && f[4].toLongLong() == pid) {
            const auto it = doorOf.find(f[5].toStdString());
            if (it != doorOf.end()) held.insert(it->second);
        }
    }
    return held;
}

// Whether every thread of the process `pid` is stopped.
bool allStopped(pid_t pid) {
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        // "123 (name) T ...": the state follows the name's closing bracket.
        const QByteArray line = stat.readAll();
        const qsizetype at = line.lastIndexOf(')');
        if (at < 0 || at + 2 >= line.size() || line.at(at + 2) != 'T') return false;
    }
    return !ids.isEmpty();
}

TEST_P(TwoConsolesAtMidnight, TheOneLeftCollectsEveryDoorOnceTheOtherIsKilled) {
    const KillCase c = GetParam();
    std::optional<LocalZone> zone;
    if (*c.zone) zone.emplace(c.zone);
    kva::test::TestSite site;
    site.useSystemClock();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const std::unique_ptr<ctlsim::Simulator> sim = startControllers();
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());

    // The first console's midnight once it has started, set its doors'
    // clocks (the start-up clock pass: a few of a busy machine's seconds a
    // door) and polls; the second's 7 s later.
    const qint64 leadSecs = kva::test::patienceMs(60000) / 1000;
    const QDateTime midnight(QDate(2026, 10, 14), QTime(0, 0));
    const qint64 shift = midnight.toSecsSinceEpoch() - leadSecs - QDateTime::currentSecsSinceEpoch();
    // The front door holds many records (its converter was away a while),
    // and a card is swiped there after every pointer query: it is never read
    // to its end, and the midnight's download goes on round after round
    // for as long as the test runs.
    int cards = 0;
    std::map<std::string, int> made;
    const auto swipe = [&](const char* controller) {
        ASSERT_TRUE(sim->addSwipe(controller, {.card = std::to_string(10000000 + ++cards),
                                               .time = QDateTime::currentDateTime().addSecs(shift - 3600)}));
        ++made[controller];
    };
    for (int i = 0; i < 1500; ++i) swipe("front");
    ASSERT_TRUE(sim->setSwipeAfterCi("front", 0));
    QProcess killed, left;
    gmtest::startConsole(killed, QDateTime::currentDateTime().addSecs(shift), QDir::temp().filePath("no-such-tty"));
    gmtest::startConsole(left, QDateTime::currentDateTime().addSecs(shift - 7), QDir::temp().filePath("no-such-tty"));
    ASSERT_TRUE(killed.waitForStarted(kva::test::longEnough())) << killed.errorString().toStdString();
    ASSERT_TRUE(left.waitForStarted(kva::test::longEnough())) << left.errorString().toStdString();

    // The kill comes at its case's moment of the first console's clock (the
    // real clock and its shift), whatever job it is at; where the case says
    // so, at the first moment from then that it holds a door's collection
    // lock: a door it was collecting, its lock file left behind.
    const qint64 fromMs = (midnight.toSecsSinceEpoch() + c.atSecs - shift) * 1000;
    while (QDateTime::currentMSecsSinceEpoch() < fromMs) QThread::msleep(50);
    // The locks are looked at while it is stopped (SIGSTOP), so that it
    // lets none go between the look and the kill.
    const pid_t pid = pid_t(killed.processId());
    std::set<std::string> heldAtKill;
    if (c.holding) {
        ASSERT_TRUE(kva::test::waitUntilIdle(
            [&] {
                if (doorLocksHeldBy(pid, site.folder()).empty()) return false;
                if (::kill(pid, SIGSTOP) != 0) return false;
                heldAtKill.clear();
                if (kva::test::waitUntilIdle([&] { return allStopped(pid); }, 10000, 1))
                    heldAtKill = doorLocksHeldBy(pid, site.folder());
                if (heldAtKill.empty()) ::kill(pid, SIGCONT);
                return !heldAtKill.empty();
            },
            2 * kva::test::kLongEnoughMs, 1))
            << "the first console held no door's lock";
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const qint64 killedAtSecs = QDateTime::currentSecsSinceEpoch() + shift - midnight.toSecsSinceEpoch();
    ASSERT_TRUE(killed.waitForFinished(kva::test::longEnough()));
    QElapsedTimer sinceKill;
    sinceKill.start();
    // What it held is left behind: the files of the locks it held.
    std::set<std::string> leftFiles;
    for (const std::string& d : heldAtKill)
        if (QFileInfo::exists(site.path(QString("kva-job-collect-door-%1.lock").arg(std::stoi(d))))) leftFiles.insert(d);
    EXPECT_EQ(leftFiles.empty(), !c.holding) << "no lock file was left";

    std::map<std::string, int> framesAtKill;
    for (const SiteDoor& d : kDoors) framesAtKill[d.controller] = int(sim->state(d.controller).frames.size());
    const auto stored = [&](const SiteDoor& d) {
        return scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ?", {d.doorNo});
    };
    const int frontAtKill = stored(kDoors[0]);
    const auto othersStored = [&] {
        for (const SiteDoor& d : kDoors)
            if (std::string(d.controller) != "front" && stored(d) < made[d.controller]) return false;
        return true;
    };
    const auto swipeOthers = [&] {
        for (const SiteDoor& d : kDoors)
            if (std::string(d.controller) != "front") swipe(d.controller);
    };
    // The front door's pointer queries so far: the download's pace in turns.
    const auto queries = [&] {
        int n = 0;
        for (const ctlsim::ReceivedFrame& f : sim->state("front").frames) n += f.command == "CI";
        return n;
    };

    // Each door is asked in the round at hand or the next one, a polling
    // pass's or the download's: within two of the front door's turns (a
    // turn is a pointer query for each of its steps and one to end it),
    // its clock adjustment aside.
    constexpr int kRoundQueries = 2 * (gm::Module1::kTurnCycles + 1);
    // A swipe at every other door at once: stored by the console left, the
    // doors whose locks the killed one held among them, after its midnight's
    // clock adjustment at most (a few of its minutes on a busy machine).
    const int queriesAtKill = queries();
    swipeOthers();
    const bool first = kva::test::waitUntilIdle(othersStored, 3 * kva::test::kLongEnoughMs, 50);
    const qint64 firstMs = sinceKill.elapsed();
    const int firstQueries = queries() - queriesAtKill;
    ASSERT_TRUE(first) << "the swipes made at the kill were not stored";
    for (const SiteDoor& d : kDoors)
        EXPECT_GT(int(sim->state(d.controller).frames.size()), framesAtKill[d.controller]) << d.doorNo;
    // Its download goes on (the front door never reaches its end): a swipe
    // at every other door again once it is past its first round (every
    // door was asked in that one): once its own midnight has passed (where it
    // came after the kill; its look and clock adjustment then queue beside
    // the download, in whichever order), two whole turns of the front door
    // and more.
    if (killedAtSecs < 7) {
        ASSERT_TRUE(kva::test::waitUntilIdle(
            [&] { return QDateTime::currentSecsSinceEpoch() + shift - 7 > midnight.toSecsSinceEpoch(); },
            kva::test::kLongEnoughMs, 50));
    }
    const int adjustedAt = queries();
    ASSERT_TRUE(kva::test::waitUntilIdle([&] { return queries() > adjustedAt + kRoundQueries; },
                                         2 * kva::test::kLongEnoughMs, 50));
    const int queriesThen = queries();
    const qint64 laterAt = sinceKill.elapsed();
    swipeOthers();
    const bool later = kva::test::waitUntilIdle(othersStored, kva::test::kLongEnoughMs, 50);
    const int laterQueries = queries() - queriesThen;
    const qint64 laterMs = sinceKill.elapsed() - laterAt;
    ::kill(pid_t(left.processId()), SIGTERM);
    EXPECT_TRUE(left.waitForFinished(kva::test::longEnough()));
    std::string held;
    for (const std::string& d : leftFiles) held += " " + d;
    std::printf("killed %+lld s from its midnight, its locks of doors%s left: the first swipes stored in %lld ms "
                "and %d of the front door's pointer queries after the kill, the later ones in %lld ms and %d\n",
                killedAtSecs, held.empty() ? " (none)" : held.c_str(), firstMs, firstQueries, laterMs,
                laterQueries);

    EXPECT_LE(firstQueries, kRoundQueries);
    EXPECT_TRUE(later) << "the later swipes were not stored";
    EXPECT_LE(laterQueries, kRoundQueries);
    for (const SiteDoor& d : kDoors) {
        if (std::string(d.controller) != "front") {
            EXPECT_EQ(stored(d), made[d.controller]) << d.doorNo;
        }
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Access WHERE DoorNo = ? GROUP BY ID "
                         "HAVING COUNT(*) > 1) t",
                         {d.doorNo}),
                  0)
            << d.doorNo;
    }
    // The front door's records went on being stored, none made up.
    EXPECT_GT(stored(kDoors[0]), frontAtKill);
    EXPECT_LE(stored(kDoors[0]), int(sim->state("front").records.size()));
    qunsetenv("KVA_CTL_PORT");
}

INSTANTIATE_TEST_SUITE_P(Kills, TwoConsolesAtMidnight,
                         ::testing::Values(KillCase{-2, true, "Europe/Dublin", "PollingBeforeItsMidnightDublin"},
                                           KillCase{3, false, "", "InItsClockAdjustment"},
                                           KillCase{12, true, "Europe/Dublin", "InItsDownloadDublin"},
                                           KillCase{40, true, "", "InBothDownloads"}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace twoconsoles
