#pragma once
// A fresh site upgraded as after a login, a Link with a recording observer
// and a controller simulator on loopback TCP and a pseudo-terminal, with
// helpers to run jobs, add doors and read back rows, settings and files.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/collection/answerreader.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/saverecord.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace coltest {

struct Door {
    QString doorNo = "001";
    QString address = "01";
    int readerType = 9;
    int cardDigits = 8;
    QString ip = "127.0.0.1";
    int polling = 1;
    QString channel{};
    QString description{};
};

// Swipes with distinct cards, one a minute from the given time.
inline std::vector<ctlsim::Swipe> swipes(int count, int firstCard, const QDateTime& from) {
    std::vector<ctlsim::Swipe> out;
    for (int i = 0; i < count; ++i)
        out.push_back({.card = std::to_string(10000000 + firstCard + i), .time = from.addSecs(60 * (i % 600))});
    return out;
}

// Another console collecting door `door`: a process of its own holds the
// door's collection lock beside the database until it is closed (its input
// closed, or the process let go).
class OtherConsoleAtDoor {
public:
    explicit OtherConsoleAtDoor(int door) {
        const QString lockFile = QFileInfo(kva::db::databasePath()).absolutePath() +
                                 QStringLiteral("/kva-job-collect-door-%1.lock").arg(door);
        holder_.start("flock", {"-n", lockFile, "-c", "echo held; cat"});
        QByteArray said;
        if (!holder_.waitForStarted(kva::test::longEnough())) return;
        while (!said.contains("held") && holder_.state() == QProcess::Running &&
               holder_.waitForReadyRead(kva::test::longEnough()))
            said += holder_.readAllStandardOutput();
        holds_ = said.contains("held");
    }
    ~OtherConsoleAtDoor() { letGo(); }
    bool holds() const { return holds_; }
    QString why() { return holder_.errorString() + " " + QString::fromLocal8Bit(holder_.readAllStandardError()); }
    // The other console lets the door go (its lock process ends).
    bool letGo() {
        if (holder_.state() == QProcess::NotRunning) return true;
        holder_.closeWriteChannel();
        return holder_.waitForFinished(kva::test::longEnough());
    }

private:
    QProcess holder_;
    bool holds_ = false;
};

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        gm::Module1::UpgradeDb(&err);
        gm::doorStates().reset({});
        gm::Module1::resetGoBackStates();
        gm::Module1::ForgetWaitingDoors();
        gm::Module1::ForgetRefusedRecordFiles();
        gm::Module1::ForgetPanelTexts();
        
        gm::Module1::setRecordSaver(nullptr);
        // Replies from loopback come at once: a short quiet time keeps the
        // thousands of exchanges of a long download quick.
        oldSettle_ = gm::LinkSession::fakeSettle();
        gm::LinkSession::setFakeSettle({300, 4, 3000});
        link = std::make_unique<gm::Link>(&obs);
    }
    void TearDown() override {
        link.reset();
        sim.reset();
        gm::LinkSession::setFakeSettle(oldSettle_);
        gm::Module1::setRecordSaver(nullptr);
        qunsetenv("KVA_CTL_PORT");
        qunsetenv("KVA_COM1");
    }

    // Starts the simulator with one TCP line "net" and one pty line "com";
    // each controller names its line, and a line whose controllers sit on
    // hub channels is a hub line. faultsOnConsoleClock: the reply delays
    // and late answers of the fault switches last on the console's (fake)
    // clock, as many of its waits as they say.
    void startSim(std::vector<ctlsim::ControllerConfig> controllers, int ptyBaud = 0,
                  bool faultsOnConsoleClock = false) {
        ctlsim::SimConfig cfg;
        if (faultsOnConsoleClock) cfg.faultClock = [this] { return site.clock().monotonicMs(); };
        cfg.addTcpLine("net", "127.0.0.1", 0);
        cfg.addPtyLine("com", comLink).baud = ptyBaud;
        for (auto& c : controllers) {
            for (auto& l : cfg.lines)
                if (l.name == c.line && c.channel >= 0) l.hub = true;
            cfg.addController(c);
        }
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("net").port));
        qputenv("KVA_COM1", QByteArray::fromStdString(comLink.empty() ? sim->ptyPath("com") : comLink));
    }
    // Set before startSim: the symbolic link COM1 reaches the pty line by,
    // as a serial adapter's udev name leads to its device.
    std::string comLink;

    // TCP: one socket element per address; serial: COM1 (the pty) opened.
    void useTcp(const QStringList& ips = {"127.0.0.1"}) {
        link->setCommMode(3);
        for (const QString& ip : ips) exec("INSERT INTO IPAddress (IPAddress, Description) VALUES (?, 'ctl')", {ip});
        run([&](gm::JobContext& ctx) { ctx.link.loadSockets(ips); });
    }
    void useSerial() {
        link->setCommMode(1);
        link->setSerialSettings("9600,n,8,1");
        bool opened = false;
        run([&](gm::JobContext& ctx) { opened = gm::Module1::OpenPort(ctx, 1); });
        ASSERT_TRUE(opened) << errorLog().toStdString();
    }

    void run(const std::function<void(gm::JobContext&)>& fn) {
        const quint64 id = link->submit("test", [&fn](gm::JobContext& c) { fn(c); });
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(link->waitFor(id, kva::test::patienceMs(600000)));
    }

    // One polling pass over the site's doors, as the polling timer runs it.
    void pollPass() {
        run([](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            gm::Module1::PollDoors(ctx, sc);
        });
    }

    // One door's download as a collection job makes it; jobEnd: and the
    // job's end (a polling pass downloads without it).
    void download(const Door& d, bool jobEnd = true) {
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            ctx.readerType = d.readerType;
            ctx.doorNo = d.doorNo;
            const int socket = gm::Module1::GetSocketIndex(ctx, d.ip);
            gm::Module1::ReceiveByCounter(ctx, sc, d.doorNo, d.address, socket);
            if (jobEnd) gm::DoorCounter::flushAllMirrors();
        });
    }

    // The console started afresh with nothing but the database: a new link,
    // every memory copy forgotten; over TCP to the one loopback address.
    void restart(int capacity = 0) {
        link.reset();
        gm::doorStates().reset({});
        gm::Module1::resetGoBackStates();
        gm::Module1::ForgetWaitingDoors();
        
        link = std::make_unique<gm::Link>(&obs);
        link->setCommMode(3);
        run([&](gm::JobContext& ctx) {
            ctx.link.loadSockets({"127.0.0.1"});
            if (capacity > 0) ctx.link.setDoorRevNum("001", capacity);
        });
    }
    // The next n swipes of a controller, cards numbered on from the last,
    // from yesterday on.
    void feed(const std::string& controller, int n) {
        for (const auto& s : swipes(n, fed_, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe(controller, s));
        fed_ += n;
    }
    int fed_ = 0;

    // What a process killed at that instruction leaves: the job ends there
    // and its open transaction is rolled back.
    struct KilledHere : std::runtime_error {
        KilledHere() : std::runtime_error("killed by the test") {}
    };
    // Runs `job` once per database write it makes, killed before that write
    // (the first, then the second, ...), until a run has no write left to
    // kill; `fresh` sets the scene before each run, `check` follows each
    // killed one. Returns the number of kills.
    int killAtEachWrite(const std::function<void()>& fresh, const std::function<void()>& job,
                        const std::function<void()>& check) {
        std::atomic<bool> armed{false};
        std::atomic<int> writes{0}, killAt{0};
        kva::db::setObserver([&](kva::db::Event e, const QString&) {
            if (e == kva::db::Event::Synced || !armed.load()) return;
            if (++writes == killAt.load()) {
                armed = false;
                killed_ = true;
                throw KilledHere();
            }
        });
        int kills = 0;
        for (killAt = 1;; ++killAt) {
            SCOPED_TRACE(killAt.load());
            fresh();
            writes = 0;
            killed_ = false;
            armed = true;
            job();
            if (armed.exchange(false)) break;  // it ran through: every write had its kill
            ++kills;
            killed_ = false;  // the console started afresh
            check();
            if (::testing::Test::HasFatalFailure()) break;
        }
        kva::db::setObserver(nullptr);
        return kills;
    }

    // Whether the job of killAtEachWrite under way was killed: a job of more
    // than one link job ends with it.
    bool killed() const { return killed_.load(); }

    // A new door again (no rows, no stored pointer, no record file), its
    // controller holding `records` fresh swipes, and the console restarted.
    void newDoorAgain(const QString& doorNo, const std::string& controller, int records) {
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        exec("DELETE FROM DoorCounter");
        kva::DeleteSetting("DI-Roriz", "Rev", "GetCounter" + doorNo);
        QFile::remove(site.path(doorNo + "original.txt"));
        ASSERT_TRUE(sim->clearMemory(controller));
        fed_ = 0;
        feed(controller, records);
        restart();
    }
    // Every record of the door stored once: its rows, and its count.
    void expectEachOnce(const QString& doorNo, int records) {
        ASSERT_EQ(accessRows(doorNo), records);
        ASSERT_EQ(scalar("SELECT COUNT(*) FROM History"), records);
        ASSERT_EQ(doubles(doorNo), 0);
        ASSERT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {doorNo}), records);
    }

    static QSqlDatabase db() { return kva::db::connection(); }
    static void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db(), sql, values, &err)) << sql.toStdString() << ": " << err.toStdString();
    }
    static void addDoor(const Door& d) {
        exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, IsElevator, Polling, "
             "IPphone, Channel, MultiController, Holiday) VALUES (?, ?, ?, ?, 1, ?, 0, ?, ?, ?, 0, '00')",
             {d.doorNo, d.address, d.readerType, d.cardDigits,
              d.description.isEmpty() ? "Door " + d.doorNo : d.description, d.polling, d.ip,
              d.channel.isEmpty() ? QVariant() : QVariant(d.channel)});
    }
    static int scalar(const QString& sql, const QVariantList& values = {}) {
        return kva::db::scalar(db(), sql, values).toInt();
    }
    static int accessRows(const QString& doorNo) { return scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ?", {doorNo}); }
    // Cards stored more than once at a door.
    static int doubles(const QString& doorNo) {
        return scalar("SELECT COUNT(*) FROM (SELECT ID FROM Access WHERE DoorNo = ? GROUP BY ID HAVING COUNT(*) > 1) t",
                      {doorNo});
    }
    static QString rev(const QString& key) { return kva::GetSetting("DI-Roriz", "Rev", key); }

    QList<QByteArray> lines(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> out = f.readAll().split('\n');
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        for (QByteArray& l : out)
            if (l.endsWith('\r')) l.chop(1);
        return out;
    }
    QString errorLog() const {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The frames the controller received with this command (e.g. "BC").
    std::vector<ctlsim::ReceivedFrame> framesOf(const std::string& controller, const std::string& command) const {
        std::vector<ctlsim::ReceivedFrame> out;
        for (const auto& f : sim->state(controller).frames)
            if (f.command == command) out.push_back(f);
        return out;
    }

    kva::test::TestSite site;
    gm::RecordingObserver obs;
    std::unique_ptr<gm::Link> link;
    std::unique_ptr<ctlsim::Simulator> sim;

private:
    gm::LinkSession::Settle oldSettle_;
    std::atomic<bool> killed_{false};
};

} // namespace coltest
