// The configuration file, the example shipped with the program, and the demo
// swipe generator.
#include "ctlsim/config.h"
#include "simrig.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QTemporaryDir>
#include <chrono>
#include <thread>

using namespace ctlsim;

// Line sections and controller sections share one text because their order carries meaning:
// controller one names no line and gets the section above it, while controller two stands below
// line b yet names line a, and the name wins.
TEST(CtlsimConfig, ReadsLinesAndControllers) {
    // The values are spelled unevenly on purpose: "7" has to come back as "07", "n" as 'N', the
    // card list without its stray blanks, and record_base has to be read like record-base.
    const std::string text = R"(
# comment
[simulator]
port = 0
[line a]
kind = tcp
address = 127.0.0.2
[controller one]
address = 7
reader-type = 10
card-digits = 10
memory = n
channel = A03
clock-offset = -30
cards = 1, 22 ,333
[line b]
kind = pty
link = /tmp/x
baud = 9600
hub = yes
port = 5
[controller two]
line = a
generate = 5
generate-after = 12
record_base = 1
)";
    SimConfig cfg;
    std::string err;
    ASSERT_TRUE(parseConfig(text, cfg, &err)) << err;
    ASSERT_EQ(cfg.lines.size(), 2u);
    EXPECT_EQ(cfg.lines[0].host, "127.0.0.2");
    EXPECT_EQ(cfg.lines[0].port, 0) << "the simulator's default port";
    EXPECT_EQ(cfg.lines[1].kind, LineConfig::Kind::Pty);
    EXPECT_EQ(cfg.lines[1].baud, 9600);
    EXPECT_TRUE(cfg.lines[1].hub);
    EXPECT_EQ(cfg.lines[1].port, 5);
    ASSERT_EQ(cfg.controllers.size(), 2u);
    const ControllerConfig& one = cfg.controllers[0];
    EXPECT_EQ(one.line, "a") << "the line section above it";
    EXPECT_EQ(one.address, "07");
    EXPECT_EQ(one.readerType, 10);
    EXPECT_EQ(one.cardDigits, 10);
    EXPECT_EQ(one.memoryLetter, 'N');
    // The setting is written as the hub's select code, "A03", and kept as the bare number 3.
    EXPECT_EQ(one.channel, 3);
    // The file gives seconds and the field holds milliseconds, so -30 becomes -30000.
    EXPECT_EQ(one.clockOffsetMs, -30000);
    EXPECT_EQ(one.demoCards, (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(cfg.controllers[1].line, "a");
    EXPECT_EQ(cfg.controllers[1].generateEverySec, 5);
    EXPECT_EQ(cfg.controllers[1].generateAfterSec, 12);
    // -1 marks a key that was not given; 0 could not serve, since it asks for a first swipe at
    // once.
    EXPECT_EQ(one.generateAfterSec, -1) << "one interval";
    EXPECT_EQ(one.recordBase, 0);
    EXPECT_EQ(cfg.controllers[1].recordBase, 1);
}

// Each controller sets only some of the switches, so the checks also cover what the others hold
// when left out, and that one section's values do not leak into the next.
TEST(CtlsimConfig, ReadsTheSwitchesConsoleTestsUse) {
    const std::string text = R"(
[line a]
[controller counted-from-one]
record-base = 1
ci-immediate = yes
swipe-after-ci = 250
[controller babbler]
reader-type = 5
fault = endless
endless-bytes = 65536
[controller garbler]
fault = Garbage
[controller halves]
fault = half
)";
    SimConfig cfg;
    std::string err;
    ASSERT_TRUE(parseConfig(text, cfg, &err)) << err;
    ASSERT_EQ(cfg.controllers.size(), 4u);
    const ControllerConfig& one = cfg.controllers[0];
    EXPECT_EQ(one.recordBase, 1);
    EXPECT_TRUE(one.ciImmediate);
    EXPECT_EQ(one.swipeAfterCiMs, 250);
    EXPECT_EQ(one.faults.plain, PlainFault::None);
    EXPECT_EQ(cfg.controllers[1].faults.plain, PlainFault::Endless);
    EXPECT_EQ(cfg.controllers[1].faults.endlessBytes, 65536);
    // The file says "Garbage" with a capital: fault names are read in either case.
    EXPECT_EQ(cfg.controllers[2].faults.plain, PlainFault::Garbage);
    // No endless-bytes was given here; the 65536 of the section before must not carry over.
    EXPECT_EQ(cfg.controllers[2].faults.endlessBytes, -1);
    EXPECT_EQ(cfg.controllers[3].faults.plain, PlainFault::Half);
    EXPECT_FALSE(cfg.controllers[3].ciImmediate);
    EXPECT_EQ(cfg.controllers[3].swipeAfterCiMs, -1);

    // The controller starts with the configured faults.
    cfg.lines[0].port = 0;
    // The port was zeroed after parsing, so the system picks a free one and the test cannot
    // collide with a running simulator.
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start(&err)) << err;
    EXPECT_EQ(sim.state("babbler").faults.plain, PlainFault::Endless);
    EXPECT_EQ(sim.state("counted-from-one").config.recordBase, 1);
}

TEST(CtlsimConfig, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"[line a]\nkind = udp\n", "line 2"},
        {"[line a]\n[controller c]\nreader-type = 14\n", "line 3"},
        {"[controller]\n", "line 1"},
        {"address = 01\n", "line 1"},
        {"[line a]\nbaud = fast\n", "line 2"},
        {"[line a]\n[controller c]\nchannel = A16\n", "line 3"},
        {"[nonsense]\n", "line 1"},
        {"[line a]\n[controller c]\nrecord-base = 2\n", "line 3"},
        {"[line a]\n[controller c]\nfault = noisy\n", "line 3"},
        {"[line a]\n[controller c]\nendless-bytes = 0\n", "line 3"},
        {"[line a]\n[controller c]\nci-immediate = maybe\n", "line 3"},
        {"[line a]\n[controller c]\nswipe-after-ci = -5\n", "line 3"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that neither sections nor a message from the case before can
        // satisfy the checks.
        SimConfig cfg;
        std::string err;
        EXPECT_FALSE(parseConfig(c.text, cfg, &err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // A controller on a line that does not exist stops the start.
    SimConfig cfg;
    std::string err;
    // Parsing accepts the unknown line name; names are matched to lines only at the start, which
    // then has to name the missing one.
    ASSERT_TRUE(parseConfig("[controller lost]\nline = nowhere\n", cfg, &err)) << err;
    Simulator sim(cfg);
    EXPECT_FALSE(sim.start(&err));
    EXPECT_NE(err.find("nowhere"), std::string::npos) << err;
}

// Runs the shipped example with its hosts, controllers and hub as written, replacing only what
// depends on the machine or on timing.
TEST(CtlsimConfig, ExampleConfigurationStarts) {
    SimConfig cfg;
    std::string err;
    const std::string path = kva::test::sourceDir().toStdString() + "/ctlsim/examples/demo.conf";
    ASSERT_TRUE(loadConfig(path, cfg, &err)) << err;
    QTemporaryDir dir;
    for (auto& l : cfg.lines) {
        l.port = 0;
        // The link moves into the temporary directory, so the test neither needs nor disturbs the
        // path the example names.
        if (!l.ptyLink.empty()) l.ptyLink = dir.filePath("com1").toStdString();
        l.baud = 0;
    }
    for (auto& c : cfg.controllers) c.generateEverySec = 0;
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start(&err)) << err;
    TestClient c;
    ASSERT_TRUE(c.openPty(dir.filePath("com1").toStdString())) << "through the link";
    // The channel has to be selected first: until then the hub passes nothing on and the version
    // query below would get no answer.
    EXPECT_EQ(c.exchange("A03"), "A03\r\n");
    EXPECT_NE(c.exchange(wire::gv("01")).find("R510"), std::string::npos);
    TestClient t;
    // The host is the example's own, but the port was set to 0 above, so the real one must be
    // asked of the running simulator.
    ASSERT_TRUE(t.connectTcp("127.0.0.3", sim.tcpEndpoint("warehouse").port));
    EXPECT_NE(t.exchange(wire::gv("01")).find("R810"), std::string::npos);
    // Stopped by hand while the directory still exists, so that the check below sees the
    // simulator's own clean-up.
    sim.stop();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("com1"))) << "the link goes with the simulator";
}

TEST(CtlsimConfig, GeneratorSwipesNowAndThenOnTheAppClock) {
    kva::test::TestSite site;  // a fake application clock: controller clocks follow it
    SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    // Without generateAfterSec the first swipe comes after one interval, here a second; with a
    // single demo card its number is known beforehand.
    cfg.addController({.name = "g", .line = "net", .readerType = 9, .generateEverySec = 1,
                       .demoCards = {"00012345"}});
    // The first swipe when told: at once for one that swipes every quarter
    // hour, an hour away for one that swipes every second.
    cfg.addController({.name = "now", .line = "net", .address = "02", .readerType = 9, .generateEverySec = 900,
                       .generateAfterSec = 0});
    cfg.addController({.name = "later", .line = "net", .address = "03", .readerType = 9, .generateEverySec = 1,
                       .generateAfterSec = 3600});
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    EXPECT_EQ(sim.now(), site.clock().now());
    // Waiting for g also gives "now" its time, as that one was due a second earlier.
    kva::test::waitUntilIdle([&] { return sim.state("g").writePointer > 0; }, kva::test::kLongEnoughMs, 50);
    // A copy, because g goes on swiping every second while the checks run.
    const auto st = sim.state("g");
    ASSERT_GE(st.writePointer, 1);
    EXPECT_EQ(st.records[0].substr(12, 8), "00012345");
    // The date stands at 24-29 as yyMMdd, so 5 January 2026 reads "260105"; it must come from the
    // application clock, not the computer's.
    EXPECT_EQ(st.records[0].substr(24, 6), site.clock().now().toString("yyMMdd").toStdString());
    // Exactly one: the next is 900 seconds away.
    EXPECT_EQ(sim.state("now").writePointer, 1);
    EXPECT_EQ(sim.state("later").writePointer, 0);
}
