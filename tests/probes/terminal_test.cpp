// The terminals' behaviour: log lines, refusals, and frames exchanged with a
// TCP peer on loopback and with a pseudo-terminal standing in for a serial port,
// through the behaviour class and through the window's own controls.
#include "platform/devicelock.h"
#include "platform/msgbox.h"
#include "probes/lib/frmmain.h"
#include "probes/lib/terminal.h"
#include "tests/probes/peers.h"
#include "tests/support/otherterminal.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace probes;
using probes::test::Pty;
using probes::test::TcpPeer;
using probes::test::waitUntil;

namespace {

const QByteArray kDo01("\x05" "DO01", 5);

class Probes : public ::testing::Test {
protected:
    void SetUp() override {
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes.append(c.prompt);
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        for (int n = 1; n <= 16; ++n) qunsetenv(qPrintable(QStringLiteral("KVA_COM%1").arg(n)));
    }
    // A link to the pseudo-terminal's device, as a USB adapter's udev by-id
    // name leads to its node; empty when it cannot be made.
    QString adapterLink(const Pty& pty) {
        const QString link = links_.filePath("usb-adapter-if00");
        return QFile::link(pty.slavePath(), link) ? link : QString();
    }
    // The log from line `from` on.
    static QStringList tail(const ProbeTerminal& t, qsizetype from) { return t.log().mid(from); }
    static bool logHas(const ProbeTerminal& t, const QString& line) { return t.log().contains(line); }

    QStringList boxes;

private:
    QTemporaryDir links_;
};

QStringList items(const QListWidget* lb) {
    QStringList out;
    for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
    return out;
}

// A log line cut to its first characters `kept`, with the note that ends it.
QString shortened(const QString& kept, qsizetype leftOut) {
    return kept +
           QStringLiteral(" [%1 more characters not shown: a log line shows at most 8192 characters]").arg(leftOut);
}

// A free loopback port nobody listens on.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// Without a peer

TEST_F(Probes, OutputWhileNothingIsOpenLogsTheStateAndSendsNothing) {
    for (ProbeKind kind : {ProbeKind::Serialprobe, ProbeKind::Netprobe}) {
        ProbeTerminal t(kind);
        t.outputCommand("  <05>DO01  ");
        EXPECT_EQ(t.log(), (QStringList{"[Output]------<05>DO01", "Connect State:Closed"}));
    }
    // Serial mode with the port closed: the same line, no error.
    ProbeTerminal t(ProbeKind::Serialprobe);
    EXPECT_EQ(t.outputMode(), OutputUnset);
    t.chooseComport(-1);
    EXPECT_EQ(t.outputMode(), OutputSerial);
    t.outputCommand("GV");
    EXPECT_EQ(t.log(), (QStringList{"Connect Close", "[Output]------GV", "Connect State:Closed"}));
    t.outputCommand("");
    EXPECT_EQ(tail(t, 3), (QStringList{"[Output]------", "Connect State:Closed"}));
    t.chooseTcp();
    EXPECT_EQ(t.outputMode(), OutputSocket);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Probes, BaudValuesApplyEachLeadingPartAndRefuseTheRest) {
    ProbeTerminal t(ProbeKind::Serialprobe);
    for (const char* typed : {"9", "96", "960", "9600"}) EXPECT_TRUE(t.chooseBaud(typed));
    EXPECT_EQ(t.log(), (QStringList{"Comport Setting:9,n,8,1", "Comport Setting:96,n,8,1",
                                    "Comport Setting:960,n,8,1", "Comport Setting:9600,n,8,1"}));
    EXPECT_EQ(t.serial().baudRate(), 9600);
    EXPECT_TRUE(t.chooseBaud("19200.4 baud"));
    EXPECT_EQ(t.log().last(), "Comport Setting:19200,n,8,1");
    for (const char* bad : {"", "x", "0", "-9600", "3e9"}) EXPECT_FALSE(t.chooseBaud(bad)) << bad;
    EXPECT_EQ(boxes, QStringList(5, "Wrong Boad Rate"));
    EXPECT_EQ(t.log().size(), 5);
    EXPECT_EQ(t.serial().baudRate(), 19200);
}

TEST_F(Probes, PortChoice) {
    qputenv("KVA_COM3", "/nonexistent/kva-test-port");
    ProbeTerminal t(ProbeKind::Serialprobe);
    ASSERT_GE(t.ports().size(), 16);
    EXPECT_EQ(t.ports()[0].text, "1");
    EXPECT_EQ(t.ports()[0].device, "/dev/ttyS0");
    EXPECT_EQ(t.ports()[15].text, "16");
    EXPECT_EQ(t.ports()[2].device, "/nonexistent/kva-test-port");

    // Typed text instead of an entry: only the socket is closed.
    t.choosePort(-1);
    EXPECT_EQ(t.log(), QStringList{"Connect Close"});
    // A port that cannot be opened: the device and its reason in a box, no
    // "Open Comport" line.
    t.choosePort(2);
    EXPECT_EQ(t.log(), (QStringList{"Connect Close", "Connect Close"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("/nonexistent/kva-test-port: ")) << boxes[0].toStdString();
    EXPECT_GT(boxes[0].size(), QString("/nonexistent/kva-test-port: ").size()) << "and the reason";
    EXPECT_FALSE(t.serial().isOpen());
}

TEST_F(Probes, ConnectWithAPortNumberOutOfRangeIsLoggedNotAttempted) {
    ProbeTerminal s(ProbeKind::Serialprobe);
    s.connectSocket("127.0.0.1", "70000");
    EXPECT_EQ(s.log(), (QStringList{"Close Comport", "Connecting.....", "Invalid port number: 70000"}));
    ProbeTerminal n(ProbeKind::Netprobe);
    n.connectSocket("127.0.0.1", " x ");
    EXPECT_EQ(n.log(), (QStringList{"Connecting.....", "Invalid port number: x"}));
    EXPECT_EQ(n.socket().state(), sckClosed);
}

// ---------------------------------------------------------------------------
// Over TCP

class ProbesTcp : public Probes, public ::testing::WithParamInterface<ProbeKind> {};

TEST_P(ProbesTcp, FrameOutReplyIn) {
    TcpPeer peer([](const QByteArray&) { return QByteArray("T\r\n"); });
    ProbeTerminal t(GetParam());
    t.setReplyWaitMs(50);
    t.connectSocket(" 127.0.0.1 ", QString::number(peer.port()));
    ASSERT_TRUE(waitUntil([&] { return logHas(t, "Connect Succeed"); }));
    EXPECT_EQ(t.socket().state(), sckConnected);
    const QStringList connectLines = GetParam() == ProbeKind::Serialprobe
        ? QStringList{"Close Comport", "Connecting.....", "Connect Succeed"}
        : QStringList{"Connecting.....", "Connect Succeed"};
    EXPECT_EQ(t.log(), connectLines);

    const qsizetype mark = t.log().size();
    t.outputCommand("  <05>DO01 ");
    ASSERT_TRUE(waitUntil([&] { return t.log().size() == mark + 2; }));
    EXPECT_EQ(tail(t, mark), (QStringList{"[Output]------<05>DO01", "[Input]------T<0D><0A>"}));
    EXPECT_EQ(peer.received(), kDo01);

    // The peer hangs up: output now names the closing state and sends nothing.
    peer.dropClient();
    ASSERT_TRUE(waitUntil([&] { return t.socket().state() == sckClosing; }));
    t.outputCommand("GV");
    EXPECT_EQ(t.log().last(), QString::fromUtf8("Connect State:這台電腦正在關閉連線"));
    t.closeSocket();
    t.outputCommand("GV");
    EXPECT_EQ(tail(t, t.log().size() - 3),
              (QStringList{"Connect Close", "[Output]------GV", "Connect State:Closed"}));
    EXPECT_EQ(peer.received(), kDo01);
}

TEST_P(ProbesTcp, RefusedConnectionLogsTheReasonAndLeavesTheErrorState) {
    ProbeTerminal t(GetParam());
    t.connectSocket("127.0.0.1", QString::number(closedPort()));
    const qsizetype before = t.log().size();
    ASSERT_TRUE(waitUntil([&] { return t.log().size() > before; }));
    EXPECT_FALSE(t.log().last().isEmpty());
    EXPECT_NE(t.log().last(), "Connect Succeed");
    EXPECT_EQ(t.socket().state(), sckError);
    t.outputCommand("GV");
    EXPECT_EQ(t.log().last(), "Connect State:Error");
    // Connecting again starts afresh.
    TcpPeer peer;
    t.connectSocket("127.0.0.1", QString::number(peer.port()));
    ASSERT_TRUE(waitUntil([&] { return logHas(t, "Connect Succeed"); }));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProbesTcp,
                         ::testing::Values(ProbeKind::Serialprobe, ProbeKind::Netprobe),
                         [](const auto& info) {
                             return info.param == ProbeKind::Serialprobe ? std::string("Serialprobe")
                                                                         : std::string("Netprobe");
                         });

TEST_F(Probes, AReplyInChunksWithinTheWaitIsOneLine) {
    TcpPeer peer;
    ProbeTerminal t(ProbeKind::Netprobe);  // the real 300 ms wait
    t.connectSocket("127.0.0.1", QString::number(peer.port()));
    ASSERT_TRUE(waitUntil([&] { return logHas(t, "Connect Succeed") && peer.hasClient(); }));
    const qsizetype mark = t.log().size();
    peer.write("\x02" "1234");
    QTest::qWait(120);
    peer.write("5678\x03");
    QTest::qWait(120);
    EXPECT_EQ(t.log().size(), mark);  // still waiting for the reply to end
    ASSERT_TRUE(waitUntil([&] { return t.log().size() > mark; }));
    QTest::qWait(350);
    EXPECT_EQ(tail(t, mark), QStringList{"[Input]------<02>12345678<03>"});
}

// A line longer than a log line shows is cut at 8192 characters and says how
// many were left out: a reply before a whole byte, so no escape is cut in two,
// and an output line never inside a character. The log keeps its newest lines.
TEST_F(Probes, LongLinesAreCutWithANoteAndTheLogKeepsItsNewest) {
    const QByteArray fits(8192 - 13, 'A');
    const QString fitsText = QString::fromLatin1(fits);
    struct Case {
        const char* what;
        QByteArray reply;
        QString line;
    };
    const Case replies[] = {
        {"fits exactly", fits, "[Input]------" + fitsText},
        {"one byte over", fits + "B", shortened("[Input]------" + fitsText, 1)},
        {"an escape across the cut", fits.first(8192 - 15) + "\x02" "BC",
         shortened("[Input]------" + fitsText.first(8192 - 15), 6)},
        {"an escape that ends at the cut", fits.first(8192 - 17) + "\x02" "B",
         shortened("[Input]------" + fitsText.first(8192 - 17) + "<02>", 1)},
    };
    TcpPeer peer;
    ProbeTerminal t(ProbeKind::Netprobe);
    t.setReplyWaitMs(50);
    t.connectSocket("127.0.0.1", QString::number(peer.port()));
    ASSERT_TRUE(waitUntil([&] { return logHas(t, "Connect Succeed") && peer.hasClient(); }));
    for (const Case& c : replies) {
        const qsizetype mark = t.log().size();
        peer.write(c.reply);
        ASSERT_TRUE(waitUntil([&] { return t.log().size() > mark; })) << c.what;
        EXPECT_EQ(tail(t, mark), QStringList{c.line}) << c.what;
    }

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const struct {
        const char* what;
        QString text;
        QString line;
    } outputs[] = {
        {"fits exactly", QString(8192 - 14, 'x'), "[Output]------" + QString(8192 - 14, 'x')},
        {"one over", QString(8192 - 13, 'x'), shortened("[Output]------" + QString(8192 - 14, 'x'), 1)},
        {"a pair across the cut", QString(8192 - 15, 'x') + emoji,
         shortened("[Output]------" + QString(8192 - 15, 'x'), 2)},
    };
    for (const auto& o : outputs) {
        t.outputCommand(o.text);
        EXPECT_EQ(t.log().last(), o.line) << o.what;
    }

    for (qsizetype i = 0; i < kLogLines + 10; ++i) t.outputCommand(QString::number(i));
    EXPECT_EQ(t.log().size(), kLogLines);
    EXPECT_EQ(t.log().first(), "[Output]------10");
    EXPECT_EQ(t.log().last(), QStringLiteral("[Output]------%1").arg(kLogLines + 9));
    t.clearLog();
    EXPECT_TRUE(t.log().isEmpty());
}

// A peer that sends far more than any reply without a pause: the log line
// holds the first kReplyCap bytes and says how many more were dropped.
QByteArray flood(qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) out[i] = char('A' + i % 26);
    return out;
}

// The reply's line shows its first 8179 bytes (8192 characters with the
// head) and names the characters left out before the bytes dropped.
QString floodLine(qsizetype sent) {
    return shortened("[Input]------" + QString::fromLatin1(flood(8192 - 13)), kReplyCap - (8192 - 13)) +
           QStringLiteral(" [%1 more bytes dropped: a reply keeps at most 65536 bytes]").arg(sent - kReplyCap);
}

TEST_P(ProbesTcp, AFloodingPeerFillsOneReplyUpToTheCap) {
    TcpPeer peer;
    ProbeTerminal t(GetParam());  // the real 300 ms wait: the flood has no pause that long
    t.connectSocket("127.0.0.1", QString::number(peer.port()));
    ASSERT_TRUE(waitUntil([&] { return logHas(t, "Connect Succeed") && peer.hasClient(); }));
    const qsizetype mark = t.log().size();
    const qsizetype sent = 4 * 1024 * 1024 + 7;
    peer.write(flood(sent));
    ASSERT_TRUE(waitUntil([&] { return t.log().size() > mark; }, 20000));
    EXPECT_EQ(tail(t, mark), QStringList{floodLine(sent)});
}

// ---------------------------------------------------------------------------
// Over a serial line (pseudo-terminal)

TEST_F(Probes, SerialFrameOutReplyIn) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    qputenv("KVA_COM2", pty.slavePath().toLocal8Bit());
    ProbeTerminal t(ProbeKind::Serialprobe);
    t.setReplyWaitMs(50);
    EXPECT_EQ(t.serial().baudRate(), 4800);
    t.chooseComport(1);
    ASSERT_TRUE(t.serial().isOpen()) << boxes.join("; ").toStdString();
    EXPECT_EQ(t.log(), (QStringList{"Connect Close", "Open Comport:Com 2"}));
    EXPECT_TRUE(t.chooseBaud("9600"));
    EXPECT_EQ(t.log().last(), "Comport Setting:9600,n,8,1");

    t.outputCommand("<02>GV<03>");
    EXPECT_EQ(pty.readBytes(4).toHex(' '), QByteArray("\x02GV\x03").toHex(' '));
    pty.write("\x02OK\x03\r\n");
    ASSERT_TRUE(waitUntil([&] { return t.log().last().startsWith("[Input]"); }));
    EXPECT_EQ(t.log().last(), "[Input]------<02>OK<03><0D><0A>");

    // "Connect" closes the serial port but keeps serial mode: output finds the port closed.
    t.connectSocket("127.0.0.1", "");
    EXPECT_FALSE(t.serial().isOpen());
    EXPECT_EQ(t.outputMode(), OutputSerial);
    const qsizetype mark = t.log().size();
    t.outputCommand("GV");
    EXPECT_EQ(tail(t, mark), (QStringList{"[Output]------GV", "Connect State:Closed"}));
    QTest::qWait(50);
    EXPECT_TRUE(pty.drain().isEmpty());

    // Choosing a port again reopens it; "TCP/IP" closes it and output goes to the socket.
    t.choosePort(1);
    EXPECT_TRUE(t.serial().isOpen());
    t.chooseTcp();
    EXPECT_FALSE(t.serial().isOpen());
    t.outputCommand("GV");
    EXPECT_EQ(t.log().last(), "Connect State:Closed");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

// One device, one terminal, whatever name reaches it: a second terminal that
// names it by a link (as a udev by-id name) is refused and told who holds it,
// and opens it once the first lets it go.
TEST_F(Probes, TwoTerminalsReachingOneDeviceByTwoNamesNeverBothOpenIt) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const QString link = adapterLink(pty);
    ASSERT_FALSE(link.isEmpty());
    qputenv("KVA_COM1", pty.slavePath().toLocal8Bit());
    qputenv("KVA_COM2", link.toLocal8Bit());
    ProbeTerminal byNode(ProbeKind::Serialprobe), byLink(ProbeKind::Serialprobe);
    byNode.chooseComport(0);
    ASSERT_TRUE(byNode.serial().isOpen()) << boxes.join("; ").toStdString();
    byLink.chooseComport(1);
    EXPECT_FALSE(byLink.serial().isOpen());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(link + ": ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())))
        << boxes[0].toStdString();

    byNode.chooseTcp();
    ASSERT_FALSE(byNode.serial().isOpen());
    byLink.chooseComport(1);
    EXPECT_TRUE(byLink.serial().isOpen()) << boxes.join("; ").toStdString();
    // And the other way round.
    byNode.chooseComport(0);
    EXPECT_FALSE(byNode.serial().isOpen());
    EXPECT_EQ(boxes.size(), 2);
}

// A terminal program of another maker has the line, by a link (as a udev
// by-id name): one that locks the device itself, and one that writes a lock
// file under the link's name. The window does not open it and says who has
// it; it opens it once the program quits; the program, started again while
// the window has the line, finds it busy by the device's node.
TEST_F(Probes, AnotherMakersTerminalHasTheLineAloneUntilItQuits) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const QString link = adapterLink(pty);
    ASSERT_FALSE(link.isEmpty());
    qputenv("KVA_COM1", link.toLocal8Bit());
    for (const char* mode : {"--flock", "--lock-file"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        kva::test::OtherTerminal other;
        ASSERT_TRUE(other.start(mode, link)) << other.said().toStdString();
        ProbeTerminal t(ProbeKind::Serialprobe);
        t.chooseComport(0);
        EXPECT_FALSE(t.serial().isOpen());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(link + ": another program holds its device")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("(process %1").arg(other.pid()))) << boxes[0].toStdString();

        other.end();
        t.chooseComport(0);
        EXPECT_TRUE(t.serial().isOpen()) << boxes.join("; ").toStdString();
        kva::test::OtherTerminal again;
        EXPECT_FALSE(again.start(mode, pty.slavePath()));
        EXPECT_TRUE(again.said().startsWith("busy: ")) << again.said().toStdString();
    }
}

// A window whose device went away (an adapter pulled out) lets it go, and
// every lock it took on it with it: a console or terminal may take the
// device that comes under that number next.
TEST_F(Probes, AWindowOnADeviceThatWentAwayHoldsNoLockOnIt) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const kva::DeviceId device = kva::deviceAt(pty.slavePath());
    ASSERT_TRUE(device.found());
    const QString link = adapterLink(pty);
    ASSERT_FALSE(link.isEmpty());
    qputenv("KVA_COM2", link.toLocal8Bit());
    ProbeTerminal t(ProbeKind::Serialprobe);
    t.chooseComport(1);
    ASSERT_TRUE(t.serial().isOpen()) << boxes.join("; ").toStdString();
    const QStringList names{kva::deviceLockName(device.number), kva::lineLockName(device.node),
                            kva::lineLockName(link)};
    for (const QString& name : names)
        EXPECT_FALSE(kva::LockFile::holder(kva::lockFilePath(name)).isEmpty()) << name.toStdString();

    pty.goAway();
    ASSERT_TRUE(waitUntil([&] { return !t.serial().isOpen(); }));
    for (const QString& name : names) {
        EXPECT_TRUE(kva::LockFile::holder(kva::lockFilePath(name)).isEmpty()) << name.toStdString();
        EXPECT_FALSE(QFile::exists(kva::lockFilePath(name))) << name.toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

TEST_F(Probes, SerialFloodFillsOneReplyUpToTheCap) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    qputenv("KVA_COM2", pty.slavePath().toLocal8Bit());
    ProbeTerminal t(ProbeKind::Serialprobe);
    t.chooseComport(1);
    ASSERT_TRUE(t.serial().isOpen()) << boxes.join("; ").toStdString();
    const qsizetype mark = t.log().size();
    const qsizetype sent = 1024 * 1024 + 7;
    // The pseudo-terminal takes a few kilobytes at a time: the flood is
    // written from a thread while the terminal reads here.
    std::thread writer([&] { pty.write(flood(sent)); });
    const bool shown = waitUntil([&] { return t.log().size() > mark; }, 30000);
    writer.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(tail(t, mark), QStringList{floodLine(sent)});
}

// ---------------------------------------------------------------------------
// Through the windows' controls

TEST_F(Probes, NetprobeWindowExchangesAFrame) {
    TcpPeer peer([](const QByteArray&) { return QByteArray("T\r\n"); });
    frmMain form(ProbeKind::Netprobe);
    form.terminal().setReplyWaitMs(50);
    form.show();
    EXPECT_EQ(form.Option1, nullptr);
    EXPECT_EQ(form.CmbComPort, nullptr);
    EXPECT_EQ(form.Command3->text(), "Output Command");
    form.txtIP->setText("127.0.0.1");
    form.txtPortNo->setText(QString::number(peer.port()));
    form.CmdConnect->click();
    ASSERT_TRUE(waitUntil([&] { return items(form.LB).contains("Connect Succeed"); }));

    form.cmdNumber[0]->click();
    EXPECT_EQ(form.txtChar->text(), "");
    form.cmdNumber[5]->click();
    EXPECT_EQ(form.txtChar->text(), "<05>");
    QTest::keyClicks(form.txtChar, "DO01");
    form.Command3->click();
    ASSERT_TRUE(waitUntil([&] { return form.LB->count() == 4; }));
    EXPECT_EQ(items(form.LB), (QStringList{"Connecting.....", "Connect Succeed", "[Output]------<05>DO01",
                                           "[Input]------T<0D><0A>"}));
    EXPECT_EQ(peer.received(), kDo01);

    form.Command2->click();
    EXPECT_EQ(items(form.LB).last(), "Connect Close");
    form.cmdClear->click();
    EXPECT_EQ(form.LB->count(), 0);
}

TEST_F(Probes, SerialprobeWindowExchangesFramesOnBothLinks) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    qputenv("KVA_COM2", pty.slavePath().toLocal8Bit());
    TcpPeer peer([](const QByteArray&) { return QByteArray("T\r\n"); });
    frmMain form(ProbeKind::Serialprobe);
    form.terminal().setReplyWaitMs(50);
    form.show();
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_EQ(form.Combo2->currentText(), "4800");
    EXPECT_EQ(form.CmbComPort->itemText(0), "1");
    EXPECT_EQ(form.CmbComPort->itemText(15), "16");

    // TCP first: output goes to the socket before either mode button is used.
    form.txtIP->setText("127.0.0.1");
    form.txtPortNo->setText(QString::number(peer.port()));
    form.CmdConnect->click();
    ASSERT_TRUE(waitUntil([&] { return items(form.LB).contains("Connect Succeed"); }));
    form.txtChar->setText("<05>DO01");
    form.Command3->click();
    ASSERT_TRUE(waitUntil([&] { return items(form.LB).last() == "[Input]------T<0D><0A>"; }));
    EXPECT_EQ(peer.received(), kDo01);

    // Then the serial line: "Comport" with no entry chosen, then the entry "2".
    form.cmdClear->click();
    form.Option2->click();
    EXPECT_EQ(items(form.LB), QStringList{"Connect Close"});
    Q_EMIT form.CmbComPort->activated(1);
    EXPECT_EQ(items(form.LB), (QStringList{"Connect Close", "Connect Close", "Open Comport:Com 2"}));
    form.Combo2->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo2->lineEdit(), "9600");
    EXPECT_EQ(items(form.LB).mid(3), (QStringList{"Comport Setting:9,n,8,1", "Comport Setting:96,n,8,1",
                                                  "Comport Setting:960,n,8,1", "Comport Setting:9600,n,8,1"}));
    form.txtChar->setText("<02>GV<03>");
    form.Command3->click();
    EXPECT_EQ(pty.readBytes(4), QByteArray("\x02GV\x03"));
    pty.write("\x02" "OK" "\x03");
    ASSERT_TRUE(waitUntil([&] { return items(form.LB).last().startsWith("[Input]"); }));
    EXPECT_EQ(items(form.LB).last(), "[Input]------<02>OK<03>");
    EXPECT_EQ(peer.received(), kDo01);  // nothing more went to the socket

    // Typing over the port list only closes the socket.
    const int count = form.LB->count();
    QTest::keyClicks(form.CmbComPort->lineEdit(), "5");
    EXPECT_EQ(items(form.LB).mid(count), QStringList{"Connect Close"});
    EXPECT_EQ(form.portListIndex(), -1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

// Opens the window's link as a user does: the serial line chosen (COM2, the
// test's pty), or the peer's address typed and Connect clicked.
void openLink(frmMain& form, bool serial, TcpPeer& peer) {
    if (serial) {
        form.Option2->click();
        Q_EMIT form.CmbComPort->activated(1);
        ASSERT_TRUE(form.terminal().serial().isOpen());
    } else {
        form.txtIP->setText("127.0.0.1");
        form.txtPortNo->setText(QString::number(peer.port()));
        form.CmdConnect->click();
        ASSERT_TRUE(waitUntil([&] { return items(form.LB).contains("Connect Succeed") && peer.hasClient(); }));
    }
}

// A peer that sends a 64 KiB reply, waits until it is shown and sends the
// next, over and over, through each program's window and link: the list
// keeps its newest lines, each cut to a log line's length, the newest reply
// is shown, and the window goes on answering while the replies come.
TEST_F(Probes, ABurstingPeerLeavesTheWindowBoundedAndAnswering) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    qputenv("KVA_COM2", pty.slavePath().toLocal8Bit());
    const QRegularExpression shownReply(
        R"(^\[Input\]------(\S*) \[(\d+) more characters not shown: a log line shows at most 8192 characters\]$)");
    const struct {
        const char* what;
        ProbeKind kind;
        bool serial;
    } rows[] = {
        {"Netprobe over TCP", ProbeKind::Netprobe, false},
        {"Serialprobe over TCP", ProbeKind::Serialprobe, false},
        {"Serialprobe on its serial line", ProbeKind::Serialprobe, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TcpPeer peer;
        frmMain form(row.kind);
        form.terminal().setReplyWaitMs(100);
        form.show();
        ASSERT_NO_FATAL_FAILURE(openLink(form, row.serial, peer));
        // The list nearly full of short lines (an empty command sends nothing).
        form.txtChar->clear();
        while (form.LB->count() < kLogLines - 3) form.Command3->click();

        auto lastItem = [&] { return form.LB->item(form.LB->count() - 1)->text(); };
        const int bursts = 12;
        for (int k = 0; k < bursts; ++k) {
            // Every byte value, so most show as escapes: 64 KiB make a line of
            // about 190,000 characters before it is cut.
            QByteArray burst = "B" + QByteArray::number(k) + "|";
            while (burst.size() < kReplyCap) burst.append(char(burst.size() % 256));
            const QString head = QStringLiteral("[Input]------B%1|").arg(k);
            const QString full = showReceived(burst);
            std::thread writer;
            if (row.serial)
                writer = std::thread([&] { pty.write(burst); });
            else
                peer.write(burst);
            const bool shown = waitUntil([&] { return lastItem().startsWith(head); }, 20000);
            if (writer.joinable()) writer.join();
            ASSERT_TRUE(shown) << k;
            const QRegularExpressionMatch m = shownReply.match(lastItem());
            ASSERT_TRUE(m.hasMatch()) << k;
            const QString kept = m.captured(1);
            EXPECT_TRUE(full.startsWith(kept)) << k;
            EXPECT_EQ(kept.size() + m.captured(2).toLongLong(), full.size()) << k;
            EXPECT_GT(kept.size(), 8192 - 13 - 4) << k;  // cut within one escape of the length
            EXPECT_LE(form.LB->count(), kLogLines) << k;
        }

        const QStringList shownLines = items(form.LB);
        EXPECT_EQ(shownLines.size(), kLogLines);
        EXPECT_EQ(shownLines, form.terminal().log());
        EXPECT_EQ(shownLines.filter(QRegularExpression("^\\[Input\\]")).size(), bursts);
        qsizetype held = 0;
        for (const QString& line : shownLines) held += line.size();
        EXPECT_LE(held, kLogLines * 8192 + bursts * 100);
        if (row.serial) pty.drain();
    }
}

// A long paste into the command box of either program: a text a command holds
// goes in whole and out byte for byte, its last escapes included (the box's
// own limit used to cut it at 32,767 characters, splitting an escape); a
// longer one is refused whole with a message, the box keeps what it had, and
// nothing of it is sent, neither from the box nor handed to Output directly.
TEST_F(Probes, ALongPasteIsSentWholeOrRefusedWhole) {
    // A text of exactly `chars` characters and its frame, built side by side:
    // plain runs with an escape after each, padding, and three escapes last.
    auto longText = [](qsizetype chars, QByteArray* frame) {
        const QString unit = "ABCDEFGHIJKLMNOPQRS<0D>";
        const QString tail = "<02>GV<03>";
        QString text;
        while (text.size() + unit.size() + tail.size() <= chars) {
            text += unit;
            frame->append("ABCDEFGHIJKLMNOPQRS\r");
        }
        const qsizetype pad = chars - tail.size() - text.size();
        text += QString(pad, 'x');
        frame->append(QByteArray(pad, 'x')).append("\x02GV\x03");
        return text + tail;
    };
    auto paste = [](QLineEdit* box, const QString& text) {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        box->end(false);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    };

    Pty pty;
    ASSERT_TRUE(pty.ok());
    qputenv("KVA_COM2", pty.slavePath().toLocal8Bit());
    for (ProbeKind kind : {ProbeKind::Netprobe, ProbeKind::Serialprobe}) {
        const bool serial = kind == ProbeKind::Serialprobe;
        SCOPED_TRACE(serial ? "Serialprobe on its serial line" : "Netprobe");
        boxes.clear();
        pty.drain();
        TcpPeer peer;
        frmMain form(kind);
        form.show();
        ASSERT_NO_FATAL_FAILURE(openLink(form, serial, peer));
        QByteArray got;  // what the far end has received
        auto receivedUpTo = [&](qsizetype total) {
            if (serial) {
                got += pty.readBytes(int(total - got.size()), 20000);
            } else {
                waitUntil([&] { return peer.received().size() >= total; }, 20000);
                got = peer.received();
            }
            return got;
        };

        QByteArray want;
        for (qsizetype chars : {qsizetype(100000), kMaxCommandChars}) {
            QByteArray frame;
            const QString text = longText(chars, &frame);
            form.txtChar->clear();
            paste(form.txtChar, text);
            ASSERT_EQ(form.txtChar->text().size(), chars);
            form.Command3->click();
            // The log shows the text as typed, as far as a log line goes.
            EXPECT_EQ(items(form.LB).last(), shortened("[Output]------" + text.left(8192 - 14), chars - (8192 - 14)));
            want += frame;
            EXPECT_EQ(receivedUpTo(want.size()), want) << chars;
        }

        // One character more than a command holds: refused whole, said once.
        QByteArray unused;
        form.txtChar->setText("<05>DO01");
        paste(form.txtChar, longText(kMaxCommandChars + 1 - 8, &unused));
        EXPECT_EQ(form.txtChar->text(), "<05>DO01");
        ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
        EXPECT_EQ(boxes, QStringList{commandTooLongText()});
        // Handed to Output some other way, it is refused there too.
        const int lines = form.LB->count();
        form.terminal().outputCommand(QString(kMaxCommandChars + 1, 'A'));
        EXPECT_EQ(form.LB->count(), lines);
        EXPECT_EQ(boxes, QStringList(2, commandTooLongText()));
        // What the box kept goes out, and nothing before it.
        form.Command3->click();
        want += kDo01;
        EXPECT_EQ(receivedUpTo(want.size()), want);
    }
}
