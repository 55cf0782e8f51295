// Fault switches, the RS-422 hub, line pacing and several loopback
// addresses on one port.
#include "simrig.h"
#include "tests/support/localzone.h"
#include "tests/support/patience.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <random>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ctlsim;
using namespace ctlsim::test;

namespace {

long long msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

int freePort(const char* host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Whether a block holds a complete record with this record number.
bool hasSlot(const std::string& block, const std::string& slot) {
    for (std::size_t p = block.find(STX); p != std::string::npos; p = block.find(STX, p + 1)) {
        const auto eol = block.find("\r\n", p);
        if (eol == std::string::npos) break;
        const std::string rec = block.substr(p + 1, eol - p - 1);
        if (rec.size() >= 41 && rec.substr(36, 5) == slot) return true;
    }
    return false;
}

// Noise as the simulator sends it: bytes from 0x80 up, nothing a reply reader looks for.
bool allNoise(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Reads until n bytes have come (or ms have passed).
std::string readBytes(TestClient& c, std::size_t n, int ms) {
    std::string got;
    const auto t0 = std::chrono::steady_clock::now();
    while (got.size() < n && msSince(t0) < ms && !c.peerClosed()) got += c.readFor(20);
    return got;
}

} // namespace

TEST(CtlsimFaults, SilenceDelayAndGarbledReplies) {
    SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
    ASSERT_TRUE(rig.sim->setFaults("f", {.silent = true}));
    EXPECT_EQ(rig.ask(wire::gv("01"), 300), "");
    EXPECT_TRUE(rig.sim->state("f").frames.empty()) << "a silent controller acts on nothing";

    rig.sim->setFaults("f", {.delayMs = 400});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.client.send(wire::gv("01")));
    EXPECT_EQ(rig.client.readReply(200), "") << "nothing before the delay";
    const std::string late = rig.client.readReply(2000);
    EXPECT_GE(msSince(t0), 390);
    EXPECT_EQ(late.substr(0, 5), kStx + "GV01");

    rig.sim->setFaults("f", {.garbleReplies = 1});
    const std::string good = kStx + "CI01T0000W00000R00000G\r\n";
    const std::string bad = rig.ask(wire::ci("01"));
    EXPECT_EQ(bad.size(), good.size());
    EXPECT_EQ(bad.find('T'), std::string::npos);
    EXPECT_EQ(bad.find(STX), std::string::npos);
    EXPECT_EQ(bad.substr(bad.size() - 2), "\r\n");
    EXPECT_EQ(rig.ask(wire::ci("01")), good) << "only the next reply is garbled";
}

// A damaged copy of a reply goes ahead of it, or in its place: cut short
// (its end mark kept), without its end mark, with another address. The
// frame is acted on all the same, and the count of such replies runs down.
TEST(CtlsimFaults, DamagedFramesAheadOfRepliesOrInTheirPlace) {
    SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
    const std::string setDate = "\x07" "YS01" "260304" "G\r\n";
    const std::string ack = kStx + "01TG\r\n";
    const std::string timeReply = kStx + "WI01" + "090000\r\n";  // the simulator's fixed clock
    struct Case {
        FrameDamage damage;
        std::string ackCopy, timeCopy;
    };
    const Case cases[] = {
        {FrameDamage::CutShort, kStx + "0\r\n", kStx + "WI01\r\n"},
        {FrameDamage::NoEndMark, kStx + "01TG", kStx + "WI01090000"},
        {FrameDamage::OtherAddress, kStx + "02TG\r\n", kStx + "WI02090000\r\n"},
    };
    // The reply as it comes: read until `n` bytes are in.
    const auto reply = [&](const std::string& frame, std::size_t n) {
        EXPECT_TRUE(rig.client.send(frame));
        return readBytes(rig.client, n, 2000);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.damage));
        ASSERT_TRUE(rig.sim->setFaults("f", {.damagedReplies = 2, .damage = c.damage}));
        EXPECT_EQ(reply(setDate, c.ackCopy.size() + ack.size()), c.ackCopy + ack);
        EXPECT_EQ(reply(wire::query(ACK, "WI", "01"), c.timeCopy.size() + timeReply.size()), c.timeCopy + timeReply);
        EXPECT_EQ(reply(setDate, ack.size()), ack) << "only the next two replies";

        ASSERT_TRUE(rig.sim->setFaults("f", {.damagedReplies = -1, .damage = c.damage, .damagedInstead = true}));
        EXPECT_EQ(reply(setDate, c.ackCopy.size()), c.ackCopy);
        EXPECT_EQ(reply(setDate, c.ackCopy.size()), c.ackCopy) << "the reply itself never goes";
    }
    EXPECT_EQ(rig.sim->state("f").clock.date(), QDate(2026, 3, 4));
}

TEST(CtlsimFaults, DroppedConnectionThenReconnect) {
    SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
    rig.sim->setFaults("f", {.dropConnection = 1});
    ASSERT_TRUE(rig.client.send(wire::gv("01")));
    EXPECT_EQ(rig.client.readReply(1000), "");
    EXPECT_TRUE(rig.client.peerClosed());
    const Endpoint ep = rig.sim->tcpEndpoint("net");
    ASSERT_TRUE(rig.client.connectTcp(ep.host, ep.port));
    EXPECT_EQ(rig.ask(wire::gv("01")).substr(0, 5), kStx + "GV01");

    // Dropping from outside closes every connection of the line.
    rig.sim->dropConnections("net");
    rig.client.readFor(300);
    EXPECT_TRUE(rig.client.peerClosed());
}

TEST(CtlsimFaults, DamagedBlocksAtAChosenPointer) {
    struct Case {
        DuDamage kind;
        std::size_t records;
        std::string end;
    } cases[] = {
        {DuDamage::GarbledRecord, 10, "00010"},
        {DuDamage::MissingRecord, 9, "00010"},
        {DuDamage::WrongEnd, 10, "00011"},
    };
    for (const auto& c : cases) {
        SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
        for (int i = 0; i < 20; ++i) rig.sim->addSwipe("f", {.card = std::to_string(20000000 + i)});
        rig.sim->setFaults("f", {.duDamagePointer = 3, .duDamageTimes = 1, .duDamageKind = c.kind});
        const std::string block = rig.ask(wire::du("01", 10));
        const auto t = block.find('T');
        ASSERT_NE(t, std::string::npos);
        EXPECT_EQ(block.substr(t + 17, 5), c.end);
        std::size_t lines = 0, garbled = 0;
        bool hasThree = false;
        for (std::size_t p = block.find(STX, 1); p != std::string::npos; p = block.find(STX, p + 1)) {
            const std::string rec = block.substr(p + 1, block.find("\r\n", p) - p - 1);
            ++lines;
            if (rec.find("????????????????") != std::string::npos) ++garbled;
            if (rec.substr(36, 5) == "00003") hasThree = true;
        }
        EXPECT_EQ(lines, c.records);
        EXPECT_EQ(garbled, c.kind == DuDamage::GarbledRecord ? 1u : 0u);
        EXPECT_EQ(hasThree, c.kind != DuDamage::MissingRecord);
        // Once only: after the go-back the block comes clean.
        rig.ask(wire::bcSet("01", 0));
        const std::string again = rig.ask(wire::du("01", 10));
        EXPECT_EQ(again.find("????????????????"), std::string::npos);
        EXPECT_TRUE(hasSlot(again, "00003"));
    }
}

TEST(CtlsimFaults, ConnectionDroppedInsideABlock) {
    SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
    for (int i = 0; i < 20; ++i) rig.sim->addSwipe("f", {.card = std::to_string(30000000 + i)});
    rig.sim->setFaults("f", {.dropInBlockPointer = 4, .dropInBlockTimes = 1});
    ASSERT_TRUE(rig.client.send(wire::du("01", 10)));
    const std::string part = rig.client.readReply(2000, 300);
    EXPECT_TRUE(rig.client.peerClosed());
    EXPECT_TRUE(hasSlot(part, "00003")) << part;
    EXPECT_FALSE(hasSlot(part, "00004")) << "cut inside record 4";
    // The controller counts the block as sent: its read pointer moved on.
    const Endpoint ep = rig.sim->tcpEndpoint("net");
    ASSERT_TRUE(rig.client.connectTcp(ep.host, ep.port));
    const std::string ci = rig.ask(wire::ci("01"));
    EXPECT_EQ(ci.substr(17, 5), "00010");
    EXPECT_TRUE(hasSlot(rig.ask(wire::du("01", 20)), "00019")) << "once only";
}

TEST(CtlsimFaults, HubSelectsChannelsOnASerialLine) {
    SimConfig cfg;
    cfg.now = fixedNow;
    cfg.addPtyLine("hub").hub = true;
    cfg.addController({.name = "ch0", .line = "hub", .address = "01", .channel = 0, .version = "CHAN-0  "});
    cfg.addController({.name = "ch3", .line = "hub", .address = "01", .channel = 3, .version = "CHAN-3  "});
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    TestClient c;
    ASSERT_TRUE(c.openPty(sim.ptyPath("hub")));

    EXPECT_EQ(c.exchange(wire::gv("01"), 300), "") << "no channel selected yet";
    EXPECT_EQ(c.exchange("A03"), "A03\r\n");
    EXPECT_EQ(sim.hubChannel("hub"), 3);
    EXPECT_NE(c.exchange(wire::gv("01")).find("CHAN-3"), std::string::npos);
    // The older form of the code is answered too.
    EXPECT_NE(c.exchange("00A").find("00A"), std::string::npos);
    EXPECT_NE(c.exchange(wire::gv("01")).find("CHAN-0"), std::string::npos);
    // A channel the hub does not have gets no answer and changes nothing.
    EXPECT_EQ(c.exchange("A16", 300), "");
    EXPECT_EQ(sim.hubChannel("hub"), 0);
    EXPECT_EQ(c.exchange("A05"), "A05\r\n");
    EXPECT_EQ(c.exchange(wire::gv("01"), 300), "") << "nobody on channel 5";
}

TEST(CtlsimFaults, PacedSerialLineTakesItsBaudRate) {
    SimConfig cfg;
    cfg.now = fixedNow;
    cfg.addPtyLine("slow").baud = 9600;
    cfg.addController({.name = "p", .line = "slow", .address = "01", .readerType = 9});
    Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    for (int i = 0; i < 10; ++i) sim.addSwipe("p", {.card = std::to_string(40000000 + i)});
    TestClient c;
    ASSERT_TRUE(c.openPty(sim.ptyPath("slow")));
    const std::string frame = wire::du("01", 10);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.send(frame));
    const std::string block = c.readUntil("G\r\nG\r\n", 5000);
    const long long ms = msSince(t0);
    ASSERT_GT(block.size(), 450u);
    // 960 bytes a second both ways: the frame in, then the block out.
    const long long expected = (long long)(block.size() + frame.size()) * 10000 / 9600;
    EXPECT_GE(ms, expected - 20);
}

TEST(CtlsimFaults, SeveralLoopbackAddressesOnOnePort) {
    const int port = freePort("127.0.0.2");
    SimConfig cfg;
    cfg.now = fixedNow;
    cfg.addTcpLine("two", "127.0.0.2", port);
    cfg.addTcpLine("three", "127.0.0.3", port);
    cfg.addController({.name = "c2", .line = "two", .address = "01", .version = "TWO     "});
    cfg.addController({.name = "c3", .line = "three", .address = "01", .version = "THREE   "});
    Simulator sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    EXPECT_EQ(sim.tcpEndpoint("three").port, port);
    TestClient a, b;
    ASSERT_TRUE(a.connectTcp("127.0.0.2", port));
    ASSERT_TRUE(b.connectTcp("127.0.0.3", port));
    EXPECT_NE(a.exchange(wire::gv("01")).find("TWO"), std::string::npos);
    EXPECT_NE(b.exchange(wire::gv("01")).find("THREE"), std::string::npos);

    // A second simulator cannot take the same address and port, and says so.
    Simulator clash(cfg);
    EXPECT_FALSE(clash.start(&err));
    EXPECT_NE(err.find("127.0.0.2"), std::string::npos) << err;
}

TEST(CtlsimFaults, GarbageNeverStopsTheSimulator) {
    // Frames with known commands and random fields, straight into a controller.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char leads[] = {ENQ, ACK, BEL, BS, HT, FF, DC2, DC3, DC4, 0};
    const char* commands[] = {"DO", "GO", "GV", "CI", "DU", "BC", "WS", "WP", "YS", "MM", "PM",
                              "PI", "FE", "SM", "HM", "ZM", "WI", "YI", "NG", "D1", "VM", "ZZ"};
    const char alphabet[] = "0123456789RAGTWE?:;<=>* \r\n\x02\x04";
    for (int type : {3, 5, 9, 10}) {
        Controller ctl({.name = "z", .address = "01", .readerType = type, .cardDigits = type == 3 ? 6 : 8},
                       fixedNow);
        for (int i = 0; i < 20; ++i) ctl.addSwipe({.card = "12345678"});
        for (int i = 0; i < 3000; ++i) {
            std::string raw;
            if (const char l = leads[pick(10)]) raw += l;
            raw += commands[pick(22)];
            raw += "01";
            const int len = pick(30);
            for (int k = 0; k < len; ++k) raw += alphabet[pick(int(sizeof alphabet) - 1)];
            ctl.handle(parseFrame(raw), i);
        }
        const auto st = ctl.snapshot();
        EXPECT_LE(st.readPointer, st.writePointer);
    }

    // Random bytes down a line: the controller still answers afterwards.
    SimRig rig({{.name = "f", .address = "01", .readerType = 9}});
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += char(pick(256));
    ASSERT_TRUE(rig.client.send(noise));
    rig.client.readFor(300);
    if (rig.client.peerClosed()) {
        const Endpoint ep = rig.sim->tcpEndpoint("net");
        ASSERT_TRUE(rig.client.connectTcp(ep.host, ep.port));
    }
    rig.client.readFor(200);
    EXPECT_EQ(rig.ask(wire::gv("01")).substr(0, 5), kStx + "GV01");
}

TEST(CtlsimFaults, PlainDownloadAnswersGarbageHalfOrDamagedRecords) {
    struct Case {
        int type;
        std::string (*request)(std::string_view);
        std::string end;  // of a record reply
    } cases[] = {
        {5, wire::receive, "G\r\n"},
        {3, wire::receiveGo, "\r\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        SimRig rig({{.name = "old", .address = "01", .readerType = c.type, .cardDigits = 6,
                     .faults = {.plain = PlainFault::Half}}});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "12345" + std::to_string(i)}));
        const std::vector<std::string> records = rig.sim->state("old").records;

        // Half: the first half of the record, then its usual end.
        EXPECT_EQ(rig.ask(c.request("01")), kStx + records[0].substr(0, records[0].size() / 2) + c.end);
        EXPECT_EQ(rig.sim->state("old").readPointer, 1) << "the controller counts it as sent";

        // Garbage: noise as long as the answer, for records and for the end of the memory alike.
        rig.sim->setFaults("old", {.plain = PlainFault::Garbage});
        std::string r = rig.ask(c.request("01"));
        EXPECT_EQ(r.size(), 1 + records[1].size() + c.end.size());
        EXPECT_TRUE(allNoise(r));
        r = rig.ask(c.request("01"));
        EXPECT_TRUE(allNoise(r));
        EXPECT_EQ(rig.sim->state("old").readPointer, 3);
        r = rig.ask(c.request("01"));
        EXPECT_EQ(r.size(), 4u) << "as long as \"T\" EOT and the address";
        EXPECT_TRUE(allNoise(r));

        rig.sim->setFaults("old", {});
        EXPECT_EQ(rig.ask(c.request("01")), std::string("T") + EOT + "01");

        // A record that loses one of its bytes, or gains one, its end mark
        // kept; the record after it goes out whole.
        using Kind = RecordDamage::Kind;
        rig.sim->setFaults("old", {.recordDamages = {{Kind::LostByte, 3, 5}, {Kind::AddedByte, 4, 12, 'x'}}});
        for (int i = 3; i < 6; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "12345" + std::to_string(i)}));
        std::vector<std::string> more = rig.sim->state("old").records;
        EXPECT_EQ(rig.ask(c.request("01")), kStx + more[3].erase(4, 1) + c.end);
        EXPECT_EQ(rig.ask(c.request("01")), kStx + more[4].insert(11, 1, 'x') + c.end);
        EXPECT_EQ(rig.ask(c.request("01")), kStx + more[5] + c.end);
        EXPECT_EQ(rig.sim->state("old").readPointer, 6);
    }
}

// A late answer and the answers made while it is held back each leave in a
// write of their own, in order, one after the other; the read pointer moves
// with every request as usual, and once they are out the next answer leaves
// at once.
TEST(CtlsimFaults, PlainDownloadAnswersLateInWritesOfTheirOwn) {
    SimRig rig({{.name = "old", .address = "01", .readerType = 3, .cardDigits = 8}});
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "1234567" + std::to_string(i)}));
    const std::vector<std::string> records = rig.sim->state("old").records;
    const auto answer = [&](int slot) { return kStx + records[std::size_t(slot)] + "\r\n\n"; };
    ASSERT_TRUE(rig.sim->setFaults("old", {.lateAnswers = {1}, .lateAnswerMs = 400, .lateAnswerGapMs = 200}));
    EXPECT_EQ(rig.ask(wire::receiveGo("01")), answer(0));

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.client.send(wire::receiveGo("01")));
    EXPECT_EQ(rig.client.readReply(150), "") << "nothing before its time";
    ASSERT_TRUE(rig.client.send(wire::receiveGo("01")));  // asked again
    EXPECT_EQ(rig.client.readReply(2000, 60), answer(1)) << "alone";
    EXPECT_GE(msSince(t0), 390);
    EXPECT_EQ(rig.client.readReply(2000, 60), answer(2)) << "the answer to the request sent again, on its own";
    EXPECT_GE(msSince(t0), 590);
    EXPECT_EQ(rig.sim->state("old").readPointer, 3);
    EXPECT_EQ(rig.ask(wire::receiveGo("01"), 100), answer(3)) << "at once again";
    EXPECT_EQ(rig.ask(wire::receiveGo("01"), 100), std::string("T") + EOT + "01");

    // Deaf while late: the request sent again is not heard.
    ASSERT_TRUE(rig.sim->clearMemory("old"));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "2234567" + std::to_string(i)}));
    const std::vector<std::string> more = rig.sim->state("old").records;
    ASSERT_TRUE(rig.sim->setFaults("old", {.lateAnswers = {0}, .lateAnswerMs = 300, .deafWhileLate = true}));
    ASSERT_TRUE(rig.client.send(wire::receiveGo("01")));
    EXPECT_EQ(rig.client.readReply(100), "");
    ASSERT_TRUE(rig.client.send(wire::receiveGo("01")));
    EXPECT_EQ(rig.client.readReply(2000, 150), kStx + more[0] + "\r\n\n") << "and nothing after it";
    EXPECT_EQ(rig.sim->state("old").readPointer, 1);
    EXPECT_EQ(rig.ask(wire::receiveGo("01"), 100), kStx + more[1] + "\r\n\n");
}

TEST(CtlsimFaults, PlainDownloadAnswersEndlessNoise) {
    SimRig rig({{.name = "old", .address = "01", .readerType = 5, .cardDigits = 6,
                 .faults = {.plain = PlainFault::Endless, .endlessBytes = 300000}}});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "12345" + std::to_string(i)}));
    // A set length: exactly that much noise, then quiet.
    ASSERT_TRUE(rig.client.send(wire::receive("01")));
    std::string got = readBytes(rig.client, 300000, 20000);
    got += rig.client.readReply(300);
    EXPECT_EQ(got.size(), 300000u);
    EXPECT_TRUE(allNoise(got));
    EXPECT_EQ(rig.sim->state("old").readPointer, 1);

    // Without an end: it keeps coming, and other connections are served while
    // this one reads as fast as it can.
    rig.sim->setFaults("old", {.plain = PlainFault::Endless});
    const Endpoint ep = rig.sim->tcpEndpoint("net");
    ASSERT_TRUE(rig.client.send(wire::receive("01")));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> flooded{0};
    bool noiseOnly = true;
    std::thread reader([&] {
        while (!stop) {
            const std::string piece = rig.client.readFor(20);
            if (!piece.empty() && !allNoise(piece)) noiseOnly = false;
            flooded += piece.size();
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    while (flooded < 4u * 1024 * 1024 && msSince(t0) < kva::test::patienceMs(20000))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TestClient other;
    ASSERT_TRUE(other.connectTcp(ep.host, ep.port));
    const std::string gv = other.exchange(wire::gv("01"), kva::test::patienceMs(5000));
    const std::size_t before = flooded;
    kva::test::waitUntilIdle([&] { return flooded > before; });
    const std::size_t after = flooded;
    stop = true;
    reader.join();
    EXPECT_GE(before, 4u * 1024 * 1024);
    EXPECT_GT(after, before) << "still coming";
    EXPECT_TRUE(noiseOnly);
    EXPECT_EQ(gv.substr(0, 5), kStx + "GV01");
    EXPECT_EQ(rig.sim->state("old").readPointer, 2);
}

// A controller keeps its own clock, with no local-time rules: set in the
// hour a clock change skips it reads what it was set to, and it runs through
// the change by the minutes that pass, as under UTC.
TEST(CtlsimClock, RunsAsTheControllersOwnClockThroughAClockChange) {
    struct Row {
        const char* zone;
        QDateTime start;     // the system clock's wall time when made
        const char* setTo;   // a WS frame's body, "" for none
        qint64 passMin;      // then minutes that pass
        const char* reads;   // the controller's clock
    };
    const QDate spring(2025, 3, 30), autumn(2025, 10, 26), santiago(2025, 9, 7);
    const Row rows[] = {
        {"Europe/Berlin", QDateTime(spring, QTime(1, 50)), "70023000", 0, "2025-03-30 02:30:00"},
        {"Europe/Berlin", QDateTime(spring, QTime(1, 59)), "", 31, "2025-03-30 02:30:00"},
        {"Europe/Berlin", QDateTime(autumn, QTime(2, 50)), "", 20, "2025-10-26 03:10:00"},
        {"America/Santiago", QDateTime(santiago.addDays(-1), QTime(23, 50)), "", 30, "2025-09-07 00:20:00"},
        {"America/Santiago", QDateTime(santiago, QTime(1, 10)), "70000500", 0, "2025-09-07 00:05:00"},
    };
    for (const Row& r : rows) {
        for (const char* zone : {r.zone, "UTC"}) {
            SCOPED_TRACE(std::string(zone) + " " + r.reads);
            LocalZone z(zone);
            QDateTime system = r.start;  // local: moves by instants, as the computer's clock does
            ASSERT_TRUE(system.isValid());
            Controller ctl({.name = "c", .address = "01", .readerType = 5, .cardDigits = 6}, [&] { return system; });
            if (*r.setTo) {
                Frame f;
                f.command = "WS";
                f.address = "01";
                f.body = r.setTo;
                ctl.handle(f, 0);
            }
            system = system.addSecs(r.passMin * 60);
            EXPECT_EQ(ctl.clockNow().toString("yyyy-MM-dd HH:mm:ss").toStdString(), r.reads);
        }
    }
}
