// Connect over TCP and over a pseudo-terminal: byte-exact frames, the reply
// verdict, the trace layout, hub channels, silent controllers on the fake
// clock, replies kept apart per socket, reopening a dropped socket.
#include "ctlsim/simulator.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "tests/gatemind/link/linkfixture.h"
#include "tests/support/databasenames.h"
#include "tests/support/fileopens.h"
#include "tests/support/patience.h"
#include "tests/support/sitelocks.h"

#include "platform/errorlog.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

using namespace gm;
using linktest::LinkTest;
using linktest::PortOverride;
using linktest::RawPeer;

namespace {

QByteArray gv(const char* address) { return QByteArray("\x06GV") + address; }

ctlsim::SimConfig tcpSim(const char* host, int port, char letter, int readerType = 9) {
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", host, port);
    cfg.addController({.name = "c", .line = "net", .address = "01", .readerType = readerType, .memoryLetter = letter});
    return cfg;
}

// One controller, a type 9 with memory letter M, on a pseudo-terminal line "com".
ctlsim::SimConfig ptySim() {
    ctlsim::SimConfig cfg;
    cfg.addPtyLine("com");
    cfg.addController({.name = "c", .line = "com", .address = "01", .readerType = 9, .memoryLetter = 'M'});
    return cfg;
}

} // namespace

TEST_F(LinkTest, TcpFrameGoesOutByteExactAndTheTracesHaveTheirLayout) {
    const std::string replyBytes = "\x02XY01 busy T, bye\r\n";
    RawPeer peer("127.0.0.1", 0, [&](const std::string&) { return replyBytes; });
    ASSERT_TRUE(peer.ok());
    PortOverride port(peer.port());
    addIp("127.0.0.1");
    link->setCommMode(3);

    // Control bytes, a blank, DEL, a byte above 127, CR LF.
    const QByteArray frame("\x07WS01 3\x7F\xB5Q\r\n");
    QByteArray reply;
    run([&](JobContext& ctx) {
        ASSERT_TRUE(Module1::ConnectAll(ctx));
        const int index = Module1::GetSocketIndex(ctx, "127.0.0.1");
        ASSERT_EQ(index, 1);
        reply = Connect(ctx).SendCommand(frame, "01", 500, index);
    });
    EXPECT_TRUE(waitUntil([&] { return peer.received() == frame.toStdString(); }));
    EXPECT_EQ(reply.toStdString(), replyBytes);
    EXPECT_EQ(Module1::ReplyVerdict(reply, false), Verdict::Succeed);
    EXPECT_EQ(Module1::ReplyResult(reply, false), Module1::GetWord(313));

    // The frame at tick 0 of the fake clock, the reply after the whole wait.
    const QList<QByteArray> trace = sendTrace();
    ASSERT_EQ(trace.size(), 2);
    EXPECT_EQ(trace[0], QByteArray("2026/01/05 09:00:00.0-[Output]-<07>WS01<20>3<7F>\xB5Q<0D><0A>\r"));
    EXPECT_EQ(trace[1], QByteArray("2026/01/05 09:00:00.500-[Input ]-<02>XY01<20>busy<20>T,<20>bye<0D><0A>\r"));
    EXPECT_TRUE(onCommTrace().isEmpty()); // socket input goes to the SendCommand trace only
}

TEST(LinkVerdict, UpperCaseTAnywhereAcceptsElseCompleteOrNoResponse) {
    struct Case {
        QByteArray reply;
        bool finished;
        Verdict verdict;
    };
    const QList<Case> cases = {
        {"T", false, Verdict::Succeed},
        {"\x02" "ERROR: Timeout\r\n", false, Verdict::Succeed}, // inside a longer text too
        {"t", false, Verdict::NoResponse},
        {"t", true, Verdict::Complete},
        {"", false, Verdict::NoResponse},
        {"", true, Verdict::Complete},
    };
    for (const Case& c : cases) EXPECT_EQ(Module1::ReplyVerdict(c.reply, c.finished), c.verdict) << c.reply.constData();
}

TEST_F(LinkTest, PersonFramePinGoesOutButNotIntoTheTrace) {
    RawPeer peer("127.0.0.1", 0, [](const std::string&) { return std::string("\x02PM01G\r\n"); });
    PortOverride port(peer.port());
    addIp("127.0.0.1");
    link->setCommMode(3);
    const QByteArray frame("\x08PM01345600009731G\r\n");
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        Connect(ctx).SendCommand(frame, "01", 300, 1);
    });
    EXPECT_TRUE(waitUntil([&] { return peer.received() == frame.toStdString(); }));
    const QList<QByteArray> trace = sendTrace();
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_TRUE(trace[0].endsWith("-[Output]-<08>PM0134560000****G<0D><0A>\r")) << trace[0].constData();
    for (const QByteArray& l : trace) EXPECT_FALSE(l.contains("9731"));
}

TEST_F(LinkTest, SerialLineOverAPseudoTerminalTracesInputToBothFiles) {
    ctlsim::Simulator sim(ptySim());
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    qputenv("KVA_COM3", QByteArray::fromStdString(sim.ptyPath("com")));
    link->setSerialSettings("9600,n,8,1");
    link->setCommMode(1);
    QByteArray reply;
    bool opened = false;
    QString clockText, dateText;
    run([&](JobContext& ctx) {
        opened = Module1::OpenPort(ctx, 3);
        reply = Connect(ctx).SendCommand(gv("01"), "01", 1000);
        // A Sunday afternoon: weekday 1 (Sunday first), "0", hours and minutes.
        const QDateTime sunday(QDate(2026, 1, 4), QTime(13, 45, 10));
        clockText = Connect(ctx).SetTime(sunday, 1, "01");
        dateText = Connect(ctx).SetTime(sunday, 2, "01");
    });
    qunsetenv("KVA_COM3");
    EXPECT_EQ(clockText, "101345");
    EXPECT_EQ(dateText, "260104");
    EXPECT_EQ(sim.state("c").lastWeekday, "1");
    ASSERT_TRUE(opened) << (obs.messages().isEmpty() ? "" : obs.messages().first().text.toStdString());
    EXPECT_TRUE(link->serialOpen());
    EXPECT_TRUE(reply.startsWith("\x02GV01T R710M")) << reply.constData();
    EXPECT_EQ(Module1::CapacityFromModelReply(reply), 10000);

    const QList<QByteArray> send = sendTrace();
    const QList<QByteArray> onComm = onCommTrace();
    ASSERT_EQ(send.size(), 6);
    ASSERT_EQ(onComm.size(), 3);
    EXPECT_TRUE(send[2].endsWith("-[Output]-<07>WS01101345Q<0D><0A>\r"));
    EXPECT_TRUE(send[4].endsWith("-[Output]-<07>YS01260104Q<0D><0A>\r"));
    EXPECT_TRUE(send[0].endsWith("-[Output]-<06>GV01\r"));
    EXPECT_TRUE(send[1].contains("-[Input ]-<02>GV01T<20>R710M"));
    EXPECT_EQ(onComm[0], send[1]);
}

TEST_F(LinkTest, SerialLineThatIsNotOpenAnswersNothingAtOnce) {
    link->setCommMode(1);
    QByteArray reply = "x";
    const qint64 before = site.clock().monotonicMs();
    run([&](JobContext& ctx) { reply = Connect(ctx).SendCommand(gv("01"), "01", 1000); });
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(site.clock().monotonicMs(), before);
    EXPECT_EQ(outputLines(), 0);

}

// A device that leads to the database's files (typed into the link dialog,
// stored or set in the variable) is refused the same way, without being
// opened: opening and closing it would end this process's locks on the
// database.
TEST_F(LinkTest, PortThatCannotBeOpenedIsLoggedOnceNamingWhatChoseItsDevice) {
    link->setCommMode(1);
    struct Case {
        QString variable;  // KVA_COM98
        QString setting;   // DI-Roriz\Startup\ComDevice98
        QString device;
        QString origin;
        bool database = false;
    };
    const QString fromVariable = "from the variable KVA_COM98)";
    const QString fromSetting = "from the setting DI-Roriz\\Startup\\ComDevice98)";
    QList<Case> cases = {
        {"/nonexistent/tty-a", "/nonexistent/tty-b", "/nonexistent/tty-a", fromVariable},
        {{}, "/nonexistent/tty-b", "/nonexistent/tty-b", fromSetting},
        {{}, {}, "/dev/ttyS97",
         "from the default; the variable KVA_COM98 or the setting DI-Roriz\\Startup\\ComDevice98 chooses another"},
    };
    for (const kva::test::DatabaseName& name : kva::test::databaseNames(site))
        if (name.database) cases.append({{}, name.path, name.path, fromSetting, true});
    cases.append({kva::databaseFile(), {}, kva::databaseFile(), fromVariable, true});
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    const QString file = kva::databaseFile();
    kva::test::FileOpens opens({file, file + "-shm", file + "-wal"});
    ASSERT_TRUE(opens.ok());
    auto log = [] {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        QFile::remove(kva::errorLogFile());
        obs.clear();
        if (!c.variable.isEmpty()) qputenv("KVA_COM98", c.variable.toUtf8());
        else qunsetenv("KVA_COM98");
        kva::SaveSetting("DI-Roriz", "Startup", "ComDevice98", c.setting);
        // At start-up and at every later try: one note in the error log (and
        // the status bar), no box.
        for (int i = 0; i < 3; ++i) run([&](JobContext& ctx) { EXPECT_FALSE(Module1::OpenPort(ctx, 98)); });
        kva::flushRepeatedErrors();  // what the log only counted would show now
        const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << log().toStdString();
        EXPECT_TRUE(lines[0].contains("COM98 (" + c.device + ", " + c.origin)) << lines[0].toStdString();
        EXPECT_EQ(lines[0].contains("site database"), c.database) << lines[0].toStdString();
        EXPECT_TRUE(obs.messages().isEmpty());
        EXPECT_FALSE(link->serialOpen());
        // The operator who chose the port in the link dialog is told each time.
        run([&](JobContext& ctx) { EXPECT_FALSE(Module1::OpenPort(ctx, 98, true)); });
        ASSERT_EQ(obs.messages().size(), 1);
        EXPECT_TRUE(obs.messages()[0].text.startsWith(Module1::GetWord(299)));
        EXPECT_TRUE(obs.messages()[0].text.contains(c.device));
        EXPECT_EQ(obs.messages()[0].text.contains("site database"), c.database);
    }
    qunsetenv("KVA_COM98");
    EXPECT_EQ(opens.count(), 0);
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
}

TEST_F(LinkTest, HubChannelIsSelectedOnA422Line) {
    ctlsim::SimConfig cfg;
    cfg.addPtyLine("hub").hub = true;
    cfg.addController({.name = "c3", .line = "hub", .address = "01", .readerType = 9, .memoryLetter = 'P', .channel = 3});
    cfg.addController({.name = "c5", .line = "hub", .address = "01", .readerType = 9, .memoryLetter = 'N', .channel = 5});
    ctlsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.start());
    qputenv("KVA_COM2", QByteArray::fromStdString(sim.ptyPath("hub")));
    addDoor("001", "01", QString(), "03A");
    addDoor("002", "01", QString(), "05A");
    link->setCommMode(1);
    link->setComInterface("422");
    bool needs = false, selected = false;
    QString channel;
    QByteArray reply;
    run([&](JobContext& ctx) {
        ASSERT_TRUE(Module1::OpenPort(ctx, 2));
        needs = Module1::NeedsChannel(ctx, "002");
        selected = Module1::SelectChannel(ctx, "01", channel, "002", 0);
        reply = Connect(ctx).SendCommand(gv("01"), "01", 1000);
    });
    qunsetenv("KVA_COM2");
    EXPECT_TRUE(needs);
    EXPECT_TRUE(selected);
    EXPECT_EQ(channel, "05A"); // taken from the door and handed back
    EXPECT_EQ(sim.hubChannel("hub"), 5);
    EXPECT_EQ(Module1::CapacityFromModelReply(reply), 32000); // the controller on channel 5 answered
    // A hub that answers at once costs one 200 ms send.
    EXPECT_EQ(outputLines(), 2);

    link->setComInterface("232");
    run([&](JobContext& ctx) { needs = Module1::NeedsChannel(ctx, "002"); });
    EXPECT_FALSE(needs);
}

TEST_F(LinkTest, WrongHubReplyIsLoggedAndCountsAsNotSelected) {
    RawPeer peer("127.0.0.1", 0, [](const std::string&) { return std::string("HUB?"); });
    PortOverride port(peer.port());
    addIp("127.0.0.1");
    addDoor("001", "01", "127.0.0.1", "07A", 1);
    link->setCommMode(3);
    bool needs = false, selected = true;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        needs = Module1::NeedsChannel(ctx, "001"); // TCP: the door's MultiController
        QString channel;
        selected = Module1::SelectChannel(ctx, "01", channel, "001", 1);
    });
    EXPECT_TRUE(needs);
    EXPECT_FALSE(selected);
    EXPECT_TRUE(waitUntil([&] { return peer.received() == "07A"; }));
    const QList<QByteArray> err = lines("202601/errData.log");
    ASSERT_EQ(err.size(), 1);
    EXPECT_EQ(err[0], "Error Message From KCU516-X :HUB? :2026/01/05 09:00:00\r");
}

TEST_F(LinkTest, SilentControllerCostsExactlyTheProtocolsSendsAndTimeouts) {
    ctlsim::Simulator sim(tcpSim("127.0.0.1", 0, 'L'));
    ASSERT_TRUE(sim.start());
    ctlsim::Faults silent;
    silent.silent = true;
    sim.setFaults("c", silent);
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    addDoor("001", "01", "127.0.0.1", "02A", 1);
    link->setCommMode(3);
    run([](JobContext& ctx) { Module1::ConnectAll(ctx); });

    struct Case {
        const char* what;
        std::function<void(JobContext&)> step;
        int sends;
        qint64 ms;
    };
    const QList<Case> cases = {
        {"hub channel select", [](JobContext& ctx) {
             QString ch;
             EXPECT_FALSE(Module1::SelectChannel(ctx, "01", ch, "001", 1));
         }, 4, 4 * 200},
        {"model query", [](JobContext& ctx) {
             QString address;
             EXPECT_EQ(Module1::ReadModel(ctx, "001", address, 1, false), "");
             EXPECT_EQ(address, "01");
         }, 4, 4 * 1000},
        {"memory clear", [](JobContext& ctx) { Module1::ClearMemory(ctx, "01", "", 1, true); }, 3, 3 * 1000},
        {"one plain send", [](JobContext& ctx) { Connect(ctx).SendCommand(gv("01"), "01", 700, 1); }, 1, 700},
        {"no socket: nothing at all", [](JobContext& ctx) { Connect(ctx).SendCommand(gv("01"), "01", 700, 0); }, 0, 0},
    };
    for (const Case& c : cases) {
        const int sendsBefore = outputLines();
        const qint64 before = site.clock().monotonicMs();
        run(c.step);
        EXPECT_EQ(outputLines() - sendsBefore, c.sends) << c.what;
        EXPECT_EQ(site.clock().monotonicMs() - before, c.ms) << c.what;
    }
    // Over TCP the silent hub gets its socket reconnected; the clear logged a failure.
    bool counted = false;
    for (const auto& s : obs.statuses()) counted |= s.panel == 2 && s.text == "Connected 0 Times";
    EXPECT_TRUE(counted);
    ASSERT_EQ(obs.logRows().size(), 1);
    EXPECT_TRUE(obs.logRows()[0].failed);
    // Nothing learned from silence.
    EXPECT_TRUE(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001").isEmpty());
}

TEST_F(LinkTest, UnreachableControllerStillGetsItsTraceLineAndWholeWait) {
    int freePort = 0;
    {
        RawPeer probe("127.0.0.1", 0, {});
        freePort = probe.port();
    } // nothing listens there any more
    PortOverride port(freePort);
    addIp("127.0.0.1");
    link->setCommMode(3);
    QByteArray reply = "x";
    run([&](JobContext& ctx) { Module1::ConnectAll(ctx); });
    const qint64 before = site.clock().monotonicMs();
    run([&](JobContext& ctx) { reply = Connect(ctx).SendCommand(gv("01"), "01", 1000, 1); });
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(site.clock().monotonicMs() - before, 1000);
    EXPECT_EQ(outputLines(), 1);
    // The refusal reached the connection log as address + the socket's error text.
    bool logged = false;
    for (const QString& l : link->tcpLog()) logged |= l.startsWith("127.0.0.1") && l.size() > 9 && !l.endsWith(Module1::GetWord(329));
    EXPECT_TRUE(logged) << link->tcpLog().join(" | ").toStdString();
}

TEST_F(LinkTest, TwoControllersAnsweringAtOnceNeverSeeEachOthersReplies) {
    site.useSystemClock();
    ctlsim::Simulator a(tcpSim("127.0.0.2", 0, 'M'));
    ASSERT_TRUE(a.start());
    const int p = a.tcpEndpoint("net").port;
    ctlsim::Simulator b(tcpSim("127.0.0.3", p, 'N'));
    std::string err;
    ASSERT_TRUE(b.start(&err)) << err;
    PortOverride port(p);
    addIp("127.0.0.2");
    addIp("127.0.0.3");
    link->setCommMode(3);
    ctlsim::Faults slowA, slowB;
    slowA.delayMs = 250;
    slowB.delayMs = 300;
    a.setFaults("c", slowA);
    b.setFaults("c", slowB);

    QByteArray earlyB, fromA, fromB;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        ctx.link.wait(200); // both connected
        // B's answer comes after its own short wait, in the middle of A's
        // exchange, when A answers too.
        earlyB = Connect(ctx).SendCommand(gv("01"), "01", 100, 2);
        fromA = Connect(ctx).SendCommand(gv("01"), "01", 700, 1);
    });
    ctlsim::Faults none;
    b.setFaults("c", none);
    run([&](JobContext& ctx) { fromB = Connect(ctx).SendCommand(gv("01"), "01", 300, 2); });

    EXPECT_TRUE(earlyB.isEmpty());
    EXPECT_EQ(Module1::CapacityFromModelReply(fromA), 10000);
    EXPECT_FALSE(fromA.contains("R710N"));
    EXPECT_EQ(fromB.count("GV01"), 1) << fromB.constData(); // its late answer was drained, not returned
    EXPECT_EQ(Module1::CapacityFromModelReply(fromB), 32000);
    // The late answer was traced on its way out of the buffer, before B's third frame.
    const QList<QByteArray> trace = sendTrace();
    ASSERT_GE(trace.size(), 5);
    EXPECT_TRUE(trace[trace.size() - 3].contains("-[Input ]-<02>GV01T<20>R710N"));
    EXPECT_TRUE(trace[trace.size() - 2].contains("-[Output]-"));
}

TEST_F(LinkTest, ReplyAfterTheWaitIsNotReturnedAndIsClearedByTheNextSend) {
    ctlsim::Simulator sim(tcpSim("127.0.0.1", 0, 'P'));
    ASSERT_TRUE(sim.start());
    ctlsim::Faults late;
    late.delayMs = 1000; // real time: long after the fake wait ended
    sim.setFaults("c", late);
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    link->setCommMode(3);
    QByteArray first, second;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        first = Connect(ctx).SendCommand(gv("01"), "01", 1000, 1);
    });
    // The late answer has gone out on the connection before the next frame.
    ASSERT_TRUE(waitUntil([&] { return sim.repliesWaiting("net") == 0; }));
    sim.setFaults("c", ctlsim::Faults{});
    run([&](JobContext& ctx) { second = Connect(ctx).SendCommand("\x06" "CI01", "01", 1000, 1); });
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(second.startsWith("\x02" "CI01")) << second.constData();
    EXPECT_FALSE(second.contains("GV01"));
}

// An answer that comes after its exchange ended is left over at the next
// send. A caller that claims it (an older controller's late record) gets it
// as that send's reply and the frame does not go out; leftover it does not
// claim (noise) is dropped as ever and the frame goes out.
TEST_F(LinkTest, ALeftOverAnswerTheCallerClaimsIsItsReplyAndNothingIsSent) {
    // The answers to Q1 and Q3 leave once the test lets them, after their
    // exchanges have ended.
    std::atomic<int> letGo{0};
    std::atomic<RawPeer*> self{nullptr};
    const auto held = [&](int n, std::string answer) {
        self.load()->answerLater();
        while (letGo.load() < n) std::this_thread::yield();
        return answer;
    };
    RawPeer peer("127.0.0.1", 0, [&](const std::string& chunk) -> std::string {
        if (chunk.find("Q1") != std::string::npos) return held(1, "\x02" "late\r\n\n");
        if (chunk.find("Q3") != std::string::npos) return held(2, "\x80\x81");
        if (chunk.find("Q4") != std::string::npos) return "\x02" "four\r\n\n";
        return "\x02" "other\r\n\n";
    });
    // A test that fails midway still lets the peer's thread go.
    const struct Release {
        std::atomic<int>& n;
        ~Release() { n = 99; }
    } release{letGo};
    self = &peer;
    ASSERT_TRUE(peer.ok());
    PortOverride port(peer.port());
    addIp("127.0.0.1");
    link->setCommMode(3);
    const auto whole = [](const QByteArray& r) { return r.contains("\r\n\n"); };
    const auto record = [](const QByteArray& leftover) { return leftover.contains('\x02'); };
    // A send whose wait ends at once: its answer comes after the exchange.
    const auto sendAndGo = [&](const char* frame) {
        run([&](JobContext& ctx) {
            Connect(ctx).SendQuery(frame, "01", 500, 1, [](const QByteArray&) { return true; });
        });
    };
    run([&](JobContext& ctx) { ASSERT_TRUE(Module1::ConnectAll(ctx)); });
    sendAndGo("Q1");
    letGo = 1;
    ASSERT_TRUE(waitUntil([&] { return peer.replies() == 1; }));
    QByteArray claimed, sent;
    run([&](JobContext& ctx) { claimed = Connect(ctx).SendQuery("Q2", "01", 500, 1, whole, record); });
    sendAndGo("Q3");
    letGo = 2;
    ASSERT_TRUE(waitUntil([&] { return peer.replies() == 2; }));
    run([&](JobContext& ctx) { sent = Connect(ctx).SendQuery("Q4", "01", 500, 1, whole, record); });

    EXPECT_EQ(claimed, QByteArray("\x02" "late\r\n\n"));
    EXPECT_EQ(sent, QByteArray("\x02" "four\r\n\n"));
    EXPECT_EQ(peer.received(), "Q1Q3Q4");
    // The late answer is traced once, as it came.
    int late = 0;
    for (const QByteArray& l : sendTrace()) late += l.contains("-[Input ]-<02>late") ? 1 : 0;
    EXPECT_EQ(late, 1);
}

TEST_F(LinkTest, DroppedSocketIsReopenedOnTheNextSend) {
    ctlsim::Simulator sim(tcpSim("127.0.0.1", 0, 'L'));
    ASSERT_TRUE(sim.start());
    PortOverride port(sim.tcpEndpoint("net").port);
    addIp("127.0.0.1");
    link->setCommMode(3);
    QByteArray r1, r2;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        r1 = Connect(ctx).SendCommand(gv("01"), "01", 500, 1);
    });
    EXPECT_EQ(Module1::CapacityFromModelReply(r1), 1000);
    ASSERT_TRUE(waitUntil([&] { return sim.connectionCount("net") == 1; }));
    sim.dropConnections("net");
    ASSERT_TRUE(waitUntil([&] {
        const auto s = link->sockets();
        return s.size() == 2 && !s[1].connected;
    }));
    const int connectingLines = int(link->tcpLog().filter(Module1::GetWord(329)).size());
    run([&](JobContext& ctx) { r2 = Connect(ctx).SendCommand(gv("01"), "01", 500, 1); });
    EXPECT_EQ(Module1::CapacityFromModelReply(r2), 1000) << r2.constData();
    EXPECT_EQ(link->tcpLog().filter(Module1::GetWord(329)).size(), connectingLines + 1);
    EXPECT_TRUE(link->tcpLog().last().startsWith(Module1::GetWord(330)));

    // After the job the door's socket is closed and the log says so; on the
    // serial line the same call does nothing.
    run([&](JobContext& ctx) { Module1::CloseSocket(ctx, 1); });
    EXPECT_EQ(link->tcpLog().last(), "127.0.0.1" + Module1::GetWord(326));
    EXPECT_FALSE(link->sockets()[1].connected);
    link->setCommMode(1);
    const int logLines = int(link->tcpLog().size());
    run([&](JobContext& ctx) { Module1::CloseSocket(ctx, 1); });
    EXPECT_EQ(link->tcpLog().size(), logLines);
}

// A converter the address book names by a host name is reached at the
// name's addresses, tried in turn until one takes the connection.
TEST_F(LinkTest, AConverterNamedByItsHostNameIsReached) {
    RawPeer peer("127.0.0.1", 0, [](const std::string&) { return std::string("\x02PM01G\r\n"); });
    ASSERT_TRUE(peer.ok());
    PortOverride port(peer.port());
    addIp("localhost");
    link->setCommMode(3);
    QByteArray reply;
    run([&](JobContext& ctx) {
        Module1::ConnectAll(ctx);
        reply = Connect(ctx).SendCommand("\x08PM01G\r\n", "01", 300, 1);
    });
    EXPECT_EQ(reply, "\x02PM01G\r\n");
    EXPECT_EQ(peer.connections(), 1);
}

// A peer inside the test process is read by the exchange that asked it,
// however slowly the machine runs it: the settle after a send waits while a
// local peer is at work on the frame, not for a fixed time (here cut to
// 1 ms, far below what the peers take). A slow socket peer, then the
// simulator on a pseudo-terminal, where bytes cross through the kernel late.
TEST_F(LinkTest, ALocalPeerIsReadByTheExchangeThatAskedItHoweverSlowlyItRuns) {
    const LinkSession::Settle settle = LinkSession::fakeSettle();
    LinkSession::setFakeSettle({1, 1, 3000});
    const struct Restore {
        LinkSession::Settle s;
        ~Restore() { LinkSession::setFakeSettle(s); }
    } restore{settle};

    // Each answer takes the peer 50 ms, as a loaded machine may run it.
    RawPeer slow("127.0.0.1", 0, [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::string("\x02GV01T R912NV1.00.00 G\r\n");
    });
    ASSERT_TRUE(slow.ok());
    QByteArray reply = askModelOnce(slow.port());
    EXPECT_EQ(Module1::CapacityFromModelReply(reply), 32000) << reply.constData();
    EXPECT_EQ(outputLines(), 1);

    ctlsim::Simulator sim(ptySim());
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    qputenv("KVA_COM4", QByteArray::fromStdString(sim.ptyPath("com")));
    link->setCommMode(1);
    run([&](JobContext& ctx) {
        ASSERT_TRUE(Module1::OpenPort(ctx, 4));
        for (int i = 0; i < 20; ++i) {
            reply = Connect(ctx).SendCommand(gv("01"), "01", 1000);
            EXPECT_EQ(Module1::CapacityFromModelReply(reply), 10000) << i << ": " << reply.constData();
        }
    });
    qunsetenv("KVA_COM4");
    EXPECT_EQ(outputLines(), 21);
}

TEST_F(LinkTest, FloodingPeerGetsOneReplyOfAtMostTheCapAndOneTraceNote) {
    // A peer that answers a frame with a megabyte: the reply keeps the first
    // bytes up to the cap, the rest is dropped, and the trace says so once.
    const std::string flood(1 << 20, 'x');
    RawPeer peer("127.0.0.1", 0, [&](const std::string&) { return flood; });
    ASSERT_TRUE(peer.ok());
    const QByteArray reply = askModelOnce(peer.port());
    EXPECT_EQ(reply.size(), LinkSession::kReplyCap);
    EXPECT_EQ(reply, QByteArray(int(LinkSession::kReplyCap), 'x'));
    const QList<QByteArray> trace = sendTrace();
    int notes = 0;
    for (const QByteArray& l : trace)
        if (l.contains("-[Note  ]-")) {
            ++notes;
            EXPECT_TRUE(l.contains("reply cut at 65536 bytes: ")) << l.constData();
        }
    EXPECT_EQ(notes, 1);
    ASSERT_GE(trace.size(), 3);
    EXPECT_TRUE(trace[trace.size() - 2].contains("-[Input ]-xxxx"));
    EXPECT_TRUE(trace.last().contains("-[Note  ]-"));
}
