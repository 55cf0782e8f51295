// Door link state (DoorConnect and the disconnected list), the record
// capacity learned from the model query, and the controller pick.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/link/controllers.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/gatemind/link/linkfixture.h"

#include <QSqlQuery>

using namespace gm;
using linktest::LinkTest;
using linktest::PortOverride;

namespace {

struct ConnRow {
    bool exists = false;
    QString name;
    int state = -1;
    QString start;
};

ConnRow connRow(const QSqlDatabase& db, const QString& doorNo) {
    ConnRow r;
    QSqlQuery q(db);
    if (kva::db::exec(q, "SELECT DoorName, State, StartTime FROM DoorConnect WHERE DoorNo = ?", {doorNo}) && q.next()) {
        r.exists = true;
        r.name = q.value(0).toString();
        r.state = q.value(1).toInt();
        r.start = q.value(2).toString();
    }
    return r;
}

} // namespace

TEST_F(LinkTest, DoorConnectStateIsMadeOnFirstAskAndKeptAfter) {
    addDoor("003", "03", QString(), QString(), 0, "Gate O'Hara"); // a quote is just text
    int s1 = -1, s2 = -1;
    run([&](JobContext& ctx) { s1 = Module1::GetDoorConnectState(ctx, "003"); });
    site.clock().advance(60000);
    run([&](JobContext& ctx) { s2 = Module1::GetDoorConnectState(ctx, "003"); });
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    const ConnRow r = connRow(db, "003");
    ASSERT_TRUE(r.exists);
    EXPECT_EQ(r.name, "Gate O'Hara");
    EXPECT_EQ(r.start, "2026-01-05 09:00:00"); // the second ask changed nothing
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM DoorConnect").toInt(), 1);
}

TEST_F(LinkTest, DisconnectedDoorIsMarkedOnceAndKeepsItsTime) {
    addDoor("001", "01");
    run([&](JobContext& ctx) { Module1::MarkDoorConnected(ctx, "001"); });
    EXPECT_EQ(connRow(db, "001").state, 1);
    ASSERT_EQ(obs.linkStates().size(), 1);
    EXPECT_TRUE(obs.linkStates()[0].up);

    site.clock().advance(5 * 60000); // 09:05
    run([&](JobContext& ctx) { EXPECT_TRUE(Module1::MarkDoorDisconnected(ctx, "001")); });
    site.clock().advance(5 * 60000); // 09:10: still down, the time stays 09:05
    run([&](JobContext& ctx) { EXPECT_TRUE(Module1::MarkDoorDisconnected(ctx, "001")); });

    const ConnRow r = connRow(db, "001");
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.start, "2026-01-05 09:05:00");
    const auto states = obs.linkStates();
    ASSERT_EQ(states.size(), 3);
    for (int i : {1, 2}) {
        EXPECT_FALSE(states[i].up);
        EXPECT_EQ(states[i].doorNo, "001");
        EXPECT_EQ(states[i].doorName, "Door 001");
        EXPECT_EQ(states[i].since, QDateTime(QDate(2026, 1, 5), QTime(9, 5)));
    }
}

TEST_F(LinkTest, DoorWithoutARowIsListedButNoRowIsMade) {
    run([&](JobContext& ctx) { EXPECT_TRUE(Module1::MarkDoorDisconnected(ctx, "009")); });
    EXPECT_FALSE(connRow(db, "009").exists);
    ASSERT_EQ(obs.linkStates().size(), 1);
    EXPECT_EQ(obs.linkStates()[0].doorName, "");
    EXPECT_EQ(obs.linkStates()[0].since, site.clock().now());
}

TEST_F(LinkTest, OperatorStopDoesNotMarkADoorDisconnected) {
    addDoor("001", "01");
    run([&](JobContext& ctx) { Module1::MarkDoorConnected(ctx, "001"); });
    obs.clear();
    link->stop().StopRev = true; // the toolbar's stop during a download
    run([&](JobContext& ctx) { EXPECT_FALSE(Module1::MarkDoorDisconnected(ctx, "001")); });
    EXPECT_EQ(connRow(db, "001").state, 1);
    EXPECT_TRUE(obs.linkStates().isEmpty());
}

TEST(LinkCapacity, MemoryLetterAfterTheFirstMarkerInMarkerOrder) {
    struct Case {
        QByteArray reply;
        int records;
    };
    const QList<Case> cases = {
        {"\x02GV01T R560LV1.00.00 G", 1000},
        {"\x02GV01T R710MV1.00.00 G", 10000},
        {"\x02GV01T R912NV1.00.00 G", 32000},
        {"\x02GV01T R710PV1.00.00 G", 8000},
        {"\x02GV01T R710XV1.00.00 G", 1000},      // a marker with another letter: 1000, learned
        {"\x02GV01T R912N R710M", 10000},          // R710 is tried before R912
        {"\x02GV01T -----V1.00.00 R610G", 0},      // no marker: nothing learned
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Module1::CapacityFromModelReply(c.reply), c.records) << c.reply.constData();
}

TEST_F(LinkTest, CapacityIsTakenFromTheSettingWithoutAskingTheController) {
    addDoor("001", "01", "127.0.0.1");
    kva::SaveSetting("DI-Roriz", "DooRevNum", "DooRevNum001", "8000");
    int records = 0, known = 0;
    run([&](JobContext& ctx) {
        records = Module1::LoadRevNum(ctx, "001", true);
        known = Module1::DoorRevNum(ctx, "001");
    });
    EXPECT_EQ(records, 8000);
    EXPECT_EQ(known, 8000);
    EXPECT_EQ(outputLines(), 0);
}

TEST_F(LinkTest, CapacityIsLearnedOnlyFromAModelReplyWithAMarker) {
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController({.name = "new", .line = "net", .address = "01", .readerType = 9, .memoryLetter = 'N'});
    cfg.addController({.name = "old", .line = "net", .address = "02", .readerType = 5});  // no marker
    cfg.addController({.name = "mute", .line = "net", .address = "03", .readerType = 9});
    ctlsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    ctlsim::Faults silent;
    silent.silent = true;
    sim.setFaults("mute", silent);
    // Another controller's model reply after each query to the silent one
    // tells nothing of it.
    ASSERT_TRUE(sim.sendAfterFrames("net", "03", "\x02" "GV01T R710N1.00     R710G\r\n"));
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    addDoor("001", "01", "127.0.0.1");
    addDoor("002", "02", "127.0.0.1");
    addDoor("003", "03", "127.0.0.1");
    link->setCommMode(3);

    int newCap = 0, oldCap = 0, muteCap = 0, oldKnown = -1, muteKnown = -1;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        newCap = Module1::LoadRevNum(ctx, "001", true);
        oldCap = Module1::LoadRevNum(ctx, "002", true);
        muteCap = Module1::LoadRevNum(ctx, "003", true);
        oldKnown = Module1::DoorRevNum(ctx, "002");
        muteKnown = Module1::DoorRevNum(ctx, "003");
    });
    EXPECT_EQ(newCap, 32000);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001"), "32000");
    // No marker, no reply: worked with 1000 for now, nothing stored.
    EXPECT_EQ(oldCap, 1000);
    EXPECT_EQ(muteCap, 1000);
    EXPECT_EQ(oldKnown, 0);
    EXPECT_EQ(muteKnown, 0);
    EXPECT_TRUE(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum002").isEmpty());
    EXPECT_TRUE(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum003").isEmpty());
    EXPECT_EQ(sim.state("old").frames.size(), 1u);

    // Asked again at the next load; the one learned is not.
    run([&](JobContext& ctx) {
        Module1::LoadRevNum(ctx, "001", true);
        Module1::LoadRevNum(ctx, "002", true);
    });
    EXPECT_EQ(sim.state("new").frames.size(), 1u);
    EXPECT_EQ(sim.state("old").frames.size(), 2u);
}

TEST_F(LinkTest, ChangedControllerIsAskedOverItsOwnSocket) {
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController({.name = "c", .line = "net", .address = "01", .readerType = 9, .memoryLetter = 'M'});
    ctlsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    addDoor("001", "01", "127.0.0.1");
    kva::SaveSetting("DI-Roriz", "DooRevNum", "DooRevNum001", "1000"); // the model before the change
    link->setCommMode(3);
    int records = 0;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        records = Module1::LoadRevNum(ctx, "001", false);
    });
    EXPECT_EQ(records, 10000);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001"), "10000");

    // Gone silent after a change: the old value is dropped, to be asked again.
    ctlsim::Faults silent;
    silent.silent = true;
    sim.setFaults("c", silent);
    run([&](JobContext& ctx) {
        records = Module1::LoadRevNum(ctx, "001", false);
        EXPECT_EQ(Module1::DoorRevNum(ctx, "001"), 0);
    });
    EXPECT_EQ(records, 1000);
    EXPECT_TRUE(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001").isEmpty());
}

TEST_F(LinkTest, PointerQueryClearsAFullMemoryAndAsksForPendingRecords) {
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController({.name = "full", .line = "net", .address = "01", .readerType = 9, .memoryLetter = 'L'});
    cfg.addController({.name = "big", .line = "net", .address = "02", .readerType = 9, .memoryLetter = 'N'});
    ctlsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    for (int i = 0; i < 850; ++i) {
        sim.addSwipe("full", {.card = "12345678"});
        sim.addSwipe("big", {.card = "12345678"});
    }
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    addDoor("001", "01", "127.0.0.1");
    addDoor("002", "02", "127.0.0.1");
    link->setCommMode(3);
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        Module1::LoadRevNum(ctx, "001", true);
        Module1::LoadRevNum(ctx, "002", true);
        // Every record of the full memory has been read (a memory with
        // records still unread is asked for them instead of being cleared).
        Connect(ctx).SendCommand("\x07" "BC01R00850GGG\r\n", "01", 500, 1);
        QString address;
        Module1::CheckMemory(ctx, "001", address, 1);
        EXPECT_EQ(address, "01");
        Module1::CheckMemory(ctx, "002", address, 1);
    });
    // 850 of 1000, all read, is past 80 %: cleared. 850 of 32000 with nothing unread: left alone.
    EXPECT_EQ(sim.state("full").writePointer, 0);
    EXPECT_EQ(sim.state("big").writePointer, 850);
    const auto rows = obs.logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].failed);
    EXPECT_FALSE(rows[1].failed);
}

TEST_F(LinkTest, ControllerPickIsRefilledFromTheDoors) {
    addDoor("001", "01", "10.0.0.5");
    addDoor("002", "02");
    addDoor("003", "03");
    ASSERT_TRUE(kva::db::exec(db, "UPDATE Door SET ReaderType = NULL WHERE DoorNo = '002'"));
    Controllers& pick = PickedControllers();
    pick.Clear();
    for (int i = 0; i < 5; ++i) pick.Add(true, "x", "", 1, QString::number(i + 1), "");
    ASSERT_TRUE(pick.FillFromDoors(db, 4));
    ASSERT_EQ(pick.Count(), 3);
    EXPECT_EQ(pick.Item(2), pick.Item("2"));
    EXPECT_EQ(pick.Item(1)->KeyName, "001");
    EXPECT_EQ(pick.Item(1)->IPphone, "10.0.0.5");
    EXPECT_EQ(pick.Item(2)->ReaderType, 4); // no reader type: the site's default
    EXPECT_EQ(pick.Item(3)->ReaderType, 9);
    for (const Controller& c : pick) EXPECT_FALSE(c.Use);
    EXPECT_EQ(pick.Item(4), nullptr);
    EXPECT_EQ(pick.Add(false, "004", "", 1, "3", ""), nullptr);      // key in use
    EXPECT_EQ(pick.Add(false, "004", "", 70000, "", ""), nullptr);   // beyond 16 bits
    EXPECT_TRUE(pick.Remove("2"));
    EXPECT_EQ(pick.Item(2)->KeyName, "003");
    Controllers empty;
    ASSERT_TRUE(kva::db::exec(db, "DELETE FROM Door"));
    ASSERT_TRUE(empty.FillFromDoors(db, 1));
    EXPECT_EQ(empty.Count(), 0);
    pick.Clear();
}

// A door is on TCP/IP when its IPphone holds an IP address; a phone number
// (the modem's), a name or nothing leaves it on the serial line. On the
// serial line (Local or modem) a door on TCP/IP gets no socket but the
// refused one; over TCP/IP every door gets its socket as ever, an IP
// address not loaded yet (saved at another workstation since) one of its
// own, and anything else element 0.
TEST_F(LinkTest, ADoorIsReachedOnlyOverTheLinkKindItIsSetUpFor) {
    const struct {
        const char* ipPhone;
        bool onTcp;
    } cases[] = {
        {"127.0.0.1", true},   {" 192.168.001.020 ", true}, {"fe80::1", true},   {"", false},
        {"0223456789", false}, {"+886223456789", false},     {"12345", false},    {"1.2.3", false},
        {"1.2.3.256", false},  {"front-door", false},        {"COM1", false},
    };
    run([&](JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ipPhone);
        EXPECT_EQ(Module1::OnTcpIp(c.ipPhone), c.onTcp);
        for (const int mode : {1, 2, 3}) {
            link->setCommMode(mode);
            int index = 0;
            run([&](JobContext& ctx) { index = Module1::GetSocketIndex(ctx, c.ipPhone); });
            QString tag;
            run([&](JobContext& ctx) { tag = index > 0 ? ctx.link.socketTag(index) : QString(); });
            if (mode != 3 && c.onTcp) EXPECT_EQ(index, Module1::kRefusedSocket) << "mode " << mode;
            else if (c.onTcp) EXPECT_EQ(tag, c.ipPhone) << "mode " << mode;
            else EXPECT_EQ(index, 0) << "mode " << mode;
            if (QString(c.ipPhone) == "127.0.0.1") {
                EXPECT_EQ(index, mode == 3 ? 1 : Module1::kRefusedSocket);
            }
        }
    }
}
