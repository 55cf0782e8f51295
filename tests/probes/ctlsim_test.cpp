// The terminals against the controller simulator: the model query typed as a
// hand frame goes out over TCP and over a pseudo-terminal, and the
// controller's reply comes back into the log.
#include "ctlsim/simulator.h"
#include "platform/msgbox.h"
#include "probes/lib/terminal.h"
#include "tests/probes/peers.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace probes;
using probes::test::waitUntil;

namespace {

// Looks at the newest log line alone, so anything logged after a reply hides it. The empty check
// comes first because last() needs a non-empty list.
bool hasInput(const ProbeTerminal& t) {
    return !t.log().isEmpty() && t.log().last().startsWith("[Input]------");
}

class ProbesWithSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler answers OK at once and keeps the prompt, so a test can assert on it or print
        // it. It captures the fixture, so it must not outlive it.
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes.append(c.prompt);
            return int(kva::vbOK);
        });
        cfg.addTcpLine("net");
        cfg.addPtyLine("serial");
        cfg.addController({.name = "door1", .line = "net", .address = "01"});
        cfg.addController({.name = "door2", .line = "serial", .address = "02"});
    }
    void TearDown() override {
        // Runs after a failed ASSERT too, so neither the handler nor the port variable reaches the
        // next test.
        kva::setMsgBoxHandler({});
        qunsetenv("KVA_COM1");
    }
    ctlsim::SimConfig cfg;
    QStringList boxes;
};

} // namespace

TEST_F(ProbesWithSimulator, ModelQueryOverTcpFromBothPrograms) {
    ctlsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    const ctlsim::Endpoint ep = sim.tcpEndpoint("net");
    for (ProbeKind kind : {ProbeKind::Netprobe, ProbeKind::Serialprobe}) {
        ProbeTerminal t(kind);
        t.connectSocket(QString::fromStdString(ep.host), QString::number(ep.port));
        // contains() on the list matches a whole line, not part of one.
        ASSERT_TRUE(waitUntil([&] { return t.log().contains("Connect Succeed"); }));
        t.outputCommand("<06>GV01");
        ASSERT_TRUE(waitUntil([&] { return hasInput(t); }));
        const QString reply = t.log().last();
        EXPECT_TRUE(reply.startsWith("[Input]------<02>GV01T<20>")) << reply.toStdString();
        EXPECT_TRUE(reply.contains("V1.00.00")) << reply.toStdString();
        EXPECT_TRUE(reply.endsWith("G<0D><0A>")) << reply.toStdString();
        // Exactly one line equals the reply: a frame logged twice would give 2.
        EXPECT_EQ(t.log().count(reply), 1);
        t.closeSocket();
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ProbesWithSimulator, ModelQueryOverTheSerialLine) {
    ctlsim::Simulator sim(cfg);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // Set before chooseComport(0), which is to open this path; index 0 is logged as "Com 1".
    qputenv("KVA_COM1", QByteArray::fromStdString(sim.ptyPath("serial")));
    ProbeTerminal t(ProbeKind::Serialprobe);
    ASSERT_TRUE(t.chooseBaud("9600"));
    t.chooseComport(0);
    ASSERT_TRUE(t.serial().isOpen()) << boxes.join("; ").toStdString();
    EXPECT_EQ(t.log().last(), "Open Comport:Com 1");
    t.outputCommand("<06>GV02");
    ASSERT_TRUE(waitUntil([&] { return hasInput(t); }));
    const QString reply = t.log().last();
    EXPECT_TRUE(reply.startsWith("[Input]------<02>GV02T<20>")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("G<0D><0A>")) << reply.toStdString();
    // A frame for another address gets no answer and adds no line.
    const qsizetype mark = t.log().size();
    // The configured addresses are 01 and 02, so no controller has 07.
    t.outputCommand("<06>GV07");
    // Keeps the event loop running, so a stray reply would still reach the log and fail the
    // comparison below.
    QTest::qWait(600);
    EXPECT_EQ(t.log().mid(mark), QStringList{"[Output]------<06>GV07"});
}
