// One site, one link kind at a time: a front door on TCP/IP and a lift on the
// serial line share controller address 01. Polling while the console is on
// the serial line asks the lift alone; the front door's records and its
// stored pointer wait for TCP/IP, so every swipe is stored once, under the
// door where it was taken, however often the link kind changes.
#include "gatemind/collection/collect.h"
#include "gatemind/link/commandlog.h"
#include "tests/gatemind/collection/collectfixture.h"

using namespace coltest;
namespace M = gm::Module1;

namespace {

ctlsim::ControllerConfig newer(const std::string& name, const std::string& line) {
    return {.name = name, .line = line, .address = "01", .readerType = 9, .cardDigits = 8, .memoryLetter = 'M'};
}

class LinkKindPolling : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        M::InstallPointerDownload();
    }
    void TearDown() override {
        gm::setCounterCollector(nullptr);
        CollectionTest::TearDown();
    }
    void poll() {
        link->setAutoRev(true);
        pollPass();
        link->setAutoRev(false);
    }
    // The next n swipes of a controller; the lift's cards are numbered from 5000.
    void take(const std::string& controller, int n) {
        int& next = controller == "front" ? front_ : lift_;
        const int base = controller == "front" ? 0 : 5000;
        for (const auto& s : swipes(n, base + next, site.clock().now().addDays(-1)))
            ASSERT_TRUE(sim->addSwipe(controller, s));
        next += n;
    }
    int refusalRows() const {
        int n = 0;
        for (const gm::LogRow& r : obs.logRows())
            if (r.result == M::RefusedDoorText()) {
                EXPECT_EQ(r.event, "Front door");
                EXPECT_TRUE(r.failed);
                ++n;
            }
        return n;
    }
    int front_ = 0, lift_ = 0;
};

} // namespace

TEST_F(LinkKindPolling, EverySwipeOnceUnderItsOwnDoorAcrossLinkKindChanges) {
    startSim({newer("front", "net"), newer("lift", "com")});
    useTcp();
    useSerial();  // the line stays open; only the link kind changes below
    addDoor({.doorNo = "001", .address = "01", .ip = "127.0.0.1", .description = "Front door"});
    addDoor({.doorNo = "002", .address = "01", .ip = "", .description = "Lift"});

    // TCP/IP: the front door's records; the lift, without an address, is not reached.
    link->setCommMode(3);
    take("front", 4);
    take("lift", 6);
    poll();
    EXPECT_EQ(accessRows("001"), 4);
    EXPECT_EQ(accessRows("002"), 0);
    EXPECT_EQ(refusalRows(), 0);

    // Local: the lift's records; the front door is asked nothing (told once
    // over two passes) and keeps its place in its controller's memory.
    link->setCommMode(1);
    take("front", 5);
    take("lift", 4);
    const std::size_t frontFrames = sim->state("front").frames.size();
    poll();
    poll();
    EXPECT_EQ(accessRows("001"), 4);
    EXPECT_EQ(accessRows("002"), 10);
    EXPECT_EQ(sim->state("front").frames.size(), frontFrames);
    EXPECT_EQ(sim->state("front").readPointer, 4);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = '001'"), 4);
    EXPECT_EQ(refusalRows(), 1);

    // TCP/IP again: the front door's records since, not again the ones it had.
    link->setCommMode(3);
    take("front", 3);
    poll();
    EXPECT_EQ(accessRows("001"), 12);
    EXPECT_EQ(accessRows("002"), 10);

    // Each swipe once, at its own door.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access"), front_ + lift_);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Access GROUP BY ID HAVING COUNT(*) > 1) t"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = '001' AND ID < '10005000'"), front_);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = '002' AND ID >= '10005000'"), lift_);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = '001'"), front_);

    // Local once more: the front door is told again after the change.
    link->setCommMode(1);
    poll();
    EXPECT_EQ(refusalRows(), 2);
}

// A door saved at another workstation while this console polls: a new
// door behind a converter this console has no socket for, an older model
// among them, and a door moved to another converter. The next polling pass
// collects each (no restart, no connect-all), and the log blames no
// converter for it.
TEST_F(LinkKindPolling, ADoorSavedElsewhereIsCollectedAtTheNextPass) {
    // A second converter on another loopback address, on the same port.
    startSim({newer("front", "net"), {.name = "old", .line = "net", .address = "02", .readerType = 3, .cardDigits = 8}});
    ctlsim::SimConfig second;
    second.addTcpLine("net2", "127.0.0.2", sim->tcpEndpoint("net").port);
    second.addController(newer("side", "net2"));
    ctlsim::Simulator other(second);
    std::string err;
    ASSERT_TRUE(other.start(&err)) << err;

    // The console started on a site without converters: no socket at all.
    link->setCommMode(3);
    run([](gm::JobContext& ctx) { ctx.link.loadSockets({}); });
    poll();

    // Another workstation adds the converter and two doors behind it.
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
    addDoor({.doorNo = "001", .address = "01", .ip = "127.0.0.1", .description = "Front door"});
    addDoor({.doorNo = "002", .address = "02", .readerType = 3, .ip = "127.0.0.1", .description = "Back door"});
    take("front", 4);
    for (const auto& s : swipes(3, 7000, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("old", s));
    poll();
    EXPECT_EQ(accessRows("001"), 4);
    EXPECT_EQ(accessRows("002"), 3);

    // And moves the front door's controller behind another converter.
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.2', 'side')");
    exec("UPDATE Door SET IPphone = '127.0.0.2' WHERE DoorNo = '001'");
    for (const auto& s : swipes(5, 9000, site.clock().now().addDays(-1))) ASSERT_TRUE(other.addSwipe("side", s));
    poll();
    EXPECT_EQ(accessRows("001"), 9);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = '001' AND ID >= '10009000'"), 5);
    EXPECT_FALSE(errorLog().contains("No host name given")) << errorLog().toStdString();
}
