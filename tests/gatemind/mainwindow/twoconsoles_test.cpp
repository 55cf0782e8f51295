// Two built consoles on one site, each a process of its own with its clock
// set by the preloaded shift (the second's midnight 7 s after the first's),
// polling the site's doors over loopback TCP and never logged into: a
// pointer-model door holding many records, an older door, and a
// pointer-model and an older door behind a hub. The first is killed
// (SIGKILL) at and around the midnights, where the day's scheduled download
// and clock adjustment run. The other collects every door's swipes from
// then on, those made a whole turn of the front door later too, each once.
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
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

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
    int atSecs;        // the kill, from the killed console's midnight
    const char* zone;  // the site's zone (empty: the run's)
    const char* name;
};

class TwoConsolesAtMidnight : public ::testing::TestWithParam<KillCase> {};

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

    // The first console's midnight half a minute from now (after its
    // start-up clock pass, polling); the second's 7 s later.
    constexpr qint64 kLeadSecs = 30;
    const QDateTime midnight(QDate(2026, 10, 14), QTime(0, 0));
    const qint64 shift = midnight.toSecsSinceEpoch() - kLeadSecs - QDateTime::currentSecsSinceEpoch();
    // The front door holds many records (its converter was away a while):
    // a download reads it in many turns.
    int cards = 0;
    std::map<std::string, int> made;
    const auto swipe = [&](const char* controller) {
        ASSERT_TRUE(sim->addSwipe(controller, {.card = std::to_string(10000000 + ++cards),
                                               .time = QDateTime::currentDateTime().addSecs(shift - 3600)}));
        ++made[controller];
    };
    for (int i = 0; i < 1500; ++i) swipe("front");
    QProcess killed, left;
    gmtest::startConsole(killed, QDateTime::currentDateTime().addSecs(shift), QDir::temp().filePath("no-such-tty"));
    gmtest::startConsole(left, QDateTime::currentDateTime().addSecs(shift - 7), QDir::temp().filePath("no-such-tty"));
    ASSERT_TRUE(killed.waitForStarted(kva::test::longEnough())) << killed.errorString().toStdString();
    ASSERT_TRUE(left.waitForStarted(kva::test::longEnough())) << left.errorString().toStdString();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < (kLeadSecs + c.atSecs) * 1000) QThread::msleep(50);
    ASSERT_EQ(::kill(pid_t(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.waitForFinished(kva::test::longEnough()));
    const qint64 killedAt = clock.elapsed();

    // The other doors' swipes: at once; once they are stored and the front
    // door has had a whole turn since, again.
    std::map<std::string, qint64> firstFrame;
    std::map<std::string, int> framesAtKill;
    for (const SiteDoor& d : kDoors) framesAtKill[d.controller] = int(sim->state(d.controller).frames.size());
    const auto watch = [&] {
        for (const SiteDoor& d : kDoors)
            if (!firstFrame.count(d.controller) &&
                int(sim->state(d.controller).frames.size()) > framesAtKill[d.controller])
                firstFrame[d.controller] = clock.elapsed() - killedAt;
    };
    const auto othersStored = [&] {
        watch();
        for (const SiteDoor& d : kDoors)
            if (std::string(d.controller) != "front" &&
                scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ?", {d.doorNo}) < made[d.controller])
                return false;
        return true;
    };
    const auto swipeOthers = [&] {
        for (const SiteDoor& d : kDoors)
            if (std::string(d.controller) != "front") swipe(d.controller);
    };
    const auto queries = [&] {
        int n = 0;
        for (const ctlsim::ReceivedFrame& f : sim->state("front").frames) n += f.command == "CI";
        return n;
    };
    swipeOthers();
    // The start-up clock pass and the midnight's clock adjustment come
    // first: a few of the console's minutes at most.
    const bool first = kva::test::waitUntilIdle(othersStored, 3 * kva::test::kLongEnoughMs, 50);
    const qint64 firstMs = clock.elapsed() - killedAt;
    const int turnFrom = queries();
    ASSERT_TRUE(kva::test::waitUntilIdle([&] { return queries() > turnFrom + gm::Module1::kTurnCycles; },
                                         kva::test::kLongEnoughMs, 50));
    swipeOthers();
    const qint64 laterAt = clock.elapsed();
    const bool later = kva::test::waitUntilIdle(othersStored, kva::test::kLongEnoughMs, 50);
    const qint64 laterMs = clock.elapsed() - laterAt;
    ::kill(pid_t(left.processId()), SIGTERM);
    EXPECT_TRUE(left.waitForFinished(kva::test::longEnough()));
    std::printf("killed %+d s from its midnight: first frames after the kill (ms):", c.atSecs);
    for (const SiteDoor& d : kDoors)
        std::printf(" %s %lld", d.controller, firstFrame.count(d.controller) ? firstFrame[d.controller] : -1LL);
    std::printf("; the first swipes stored %lld ms after the kill, the later ones in %lld ms\n", firstMs, laterMs);

    EXPECT_TRUE(first);
    EXPECT_TRUE(later);
    for (const SiteDoor& d : kDoors) {
        if (std::string(d.controller) == "front") continue;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ?", {d.doorNo}), made[d.controller])
            << d.doorNo;
    }
    for (const SiteDoor& d : kDoors)
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Access WHERE DoorNo = ? GROUP BY ID "
                         "HAVING COUNT(*) > 1) t",
                         {d.doorNo}),
                  0)
            << d.doorNo;
    qunsetenv("KVA_CTL_PORT");
}

INSTANTIATE_TEST_SUITE_P(Kills, TwoConsolesAtMidnight,
                         ::testing::Values(KillCase{-2, "Europe/Dublin", "BeforeItsMidnightDublin"},
                                           KillCase{3, "", "BetweenTheMidnights"},
                                           KillCase{12, "Europe/Dublin", "InTheOthersDownloadDublin"},
                                           KillCase{20, "", "LaterInTheOthersDownload"}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace twoconsoles
