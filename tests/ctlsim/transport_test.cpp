// The simulator over its two transports: frames in over TCP and over a
// pseudo-terminal, replies back, several controllers sharing one line.
#include "ctlsim/simulator.h"
#include "ctlsim/testclient.h"
#include "simrig.h"
#include "tests/support/patience.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ctlsim;

namespace {

using ctlsim::test::fixedNow;

const std::string STXs(1, STX);

} // namespace

TEST(CtlsimTransport, TcpAnswersModelAndPointerQueries) {
    SimConfig cfg;
    cfg.now = fixedNow;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController({.name = "d1", .line = "net", .address = "01", .readerType = 9, .memoryLetter = 'M'});
    Simulator sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    const Endpoint ep = sim.tcpEndpoint("net");
    ASSERT_GT(ep.port, 0);
    TestClient c;
    ASSERT_TRUE(c.connectTcp(ep.host, ep.port));

    const std::string gv = c.exchange(wire::gv("01"));
    // The memory letter follows the model marker; the version starts seven after the "T".
    EXPECT_EQ(gv, STXs + "GV01T R710MV1.00.00 R710G\r\n");
    EXPECT_EQ(gv.substr(gv.find('T') + 7, 8), "V1.00.00");

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sim.addSwipe("d1", {.card = "1234567" + std::to_string(i)}));
    const std::string ci = c.exchange(wire::ci("01"));
    // Write and read pointers sit at characters 12-16 and 18-22.
    EXPECT_EQ(ci.substr(11, 5), "00003");
    EXPECT_EQ(ci.substr(17, 5), "00000");
    EXPECT_EQ(ci[10], 'W');
    EXPECT_EQ(ci[16], 'R');
    EXPECT_NE(ci.find('T'), std::string::npos);

    // Frames for another address are not answered.
    EXPECT_EQ(c.exchange(wire::gv("02"), 300), "");
}

TEST(CtlsimTransport, PseudoTerminalServesSeveralControllersByAddress) {
    SimConfig cfg;
    cfg.now = fixedNow;
    cfg.addPtyLine("com");
    cfg.addController({.name = "a", .line = "com", .address = "01", .readerType = 5, .cardDigits = 6});
    cfg.addController({.name = "b", .line = "com", .address = "02", .readerType = 9, .cardDigits = 8});
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    const std::string path = sim.ptyPath("com");
    ASSERT_FALSE(path.empty());
    TestClient c;
    ASSERT_TRUE(c.openPty(path));

    EXPECT_EQ(c.exchange(wire::gv("01")), STXs + "GV01T -----V1.00.00 R610G\r\n");
    EXPECT_EQ(c.exchange(wire::gv("02")), STXs + "GV02T R710LV1.00.00 R710G\r\n");
    EXPECT_EQ(c.exchange(wire::gv("03"), 300), "");
    // Frames split across writes are put together again.
    ASSERT_TRUE(c.send(std::string(1, ACK) + "C"));
    ASSERT_TRUE(c.send("I02"));
    EXPECT_EQ(c.readReply().substr(0, 5), STXs + "CI02");
}

TEST(CtlsimTransport, FrameSplitterCutsTheStreamByFrameForm) {
    FrameSplitter s;
    // Two queries, a setting frame and a hub code in one burst.
    std::string burst(1, ACK);
    burst += "GV01";
    burst += ENQ;
    burst += "DO02";
    burst += BEL;
    burst += "WS011009 05G\r\n";
    burst += "A03";
    s.feed(burst, 0);
    EXPECT_EQ(s.next(), std::string(1, ACK) + "GV01");
    EXPECT_EQ(s.next(), std::string(1, ENQ) + "DO02");
    EXPECT_EQ(s.next(), std::string(1, BEL) + "WS011009 05G\r\n");
    EXPECT_EQ(s.next(), "A03");
    EXPECT_FALSE(s.next());
    // A lead byte ends a frame that never got its CR LF.
    s.feed(std::string(1, HT) + "FE010750G" + std::string(1, ACK) + "CI01", 10);
    EXPECT_EQ(s.next(), std::string(1, HT) + "FE010750G");
    EXPECT_EQ(s.next(), std::string(1, ACK) + "CI01");
    // A hand-typed frame without its end is taken after the line has been quiet.
    s.feed("AY", 20);
    EXPECT_EQ(s.next(), "AY");
    s.feed(std::string(1, BEL) + "YS01", 30);
    EXPECT_FALSE(s.next());
    EXPECT_FALSE(s.flushIdle(100, 100));
    EXPECT_EQ(s.flushIdle(130, 100), std::string(1, BEL) + "YS01");
    // A memory-cell write complete at its "G"; the CR LF after it is no frame.
    s.feed("\x06" "MM01" "12221745G\r\n", 200);
    EXPECT_EQ(s.next(), std::string("\x06" "MM01" "12221745G"));
    EXPECT_FALSE(s.next());
    EXPECT_FALSE(s.hasPartial());
}

// A serial-port client makes the line exclusive at its open (TIOCEXCL).
// The line keeps that while the client holds it, however long the
// simulator runs meanwhile, and lets it go once the client's last
// descriptor is closed (a child's copy of it included, a killed process's
// too), as a real device does at its last close: whether another program
// is refused depends on the client, never on when it opens.
TEST(CtlsimTransport, SerialClientsExclusiveUseLastsWhileItHoldsTheLine) {
    SimConfig cfg;
    cfg.addPtyLine("com");
    cfg.addController({.name = "a", .line = "com", .address = "01"});
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    const std::string path = sim.ptyPath("com");
    const auto exclusive = [&] {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);  // root's open is never refused
        EXPECT_GE(fd, 0);
        int on = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
        ::close(fd);
        return on;
    };
    const auto seen = [&](int opens) {
        return kva::test::waitUntilIdle([&] { return sim.connectionCount("com") == opens; });
    };
    // What a serial-port library does on open.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ASSERT_TRUE(seen(1));
    // A child that shares its open, as a forked program does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(fd);
    // The loop turns: another client comes, asks, and goes.
    {
        TestClient c;
        ASSERT_TRUE(c.openPty(path));
        ASSERT_TRUE(seen(2));
        EXPECT_EQ(c.exchange(wire::gv("01")).substr(0, 5), STXs + "GV01");
    }
    ASSERT_TRUE(seen(1));
    EXPECT_EQ(exclusive(), 1) << "let go while the child still holds the line";
    ASSERT_TRUE(seen(1));
    // The child is killed: its descriptor is the last.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(seen(0));
    EXPECT_EQ(exclusive(), 0);
}
