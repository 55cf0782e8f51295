// The link set-up dialog and the address book, against the database, with
// the words that refuse a bad address.
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "gatemind/link/linkops.h"
#include "gatemind/windows/frmconnect.h"
#include "gatemind/windows/frmphone.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/gatemind/link/linkfixture.h"
#include "platform/sitefolder.h"
#include "tests/support/databasenames.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"
#include "tests/support/sitelocks.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <future>
#include <memory>

using namespace gm;
using linktest::LinkTest;

namespace {

class DialogTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        DataKVA::instance().reset();
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        DataKVA::instance().reset();
        LinkTest::TearDown();
    }
    QStringList rows(const char* sql) {
        QStringList out;
        QSqlQuery q(db);
        if (kva::db::exec(q, sql))
            while (q.next()) out << q.value(0).toString() + "|" + q.value(1).toString();
        return out;
    }
    QStringList boxes;
};

} // namespace

TEST(AddressBook, RefusesWhatIsNoAddressWithItsWord) {
    struct Case {
        const char* tag;
        const char* text;
        int word;
    };
    const QList<Case> cases = {
        {"Phone", "0223456789", 0}, {"Phone", " 0223 ", 0}, {"Phone", "+886223456", 0},
        {"Phone", "02-2345", 420},  {"Phone", "", 420},      {"Phone", "abc", 420},
        {"IP", "192.168.0.1", 0},   {"IP", " 10.0.0.1 ", 0}, {"IP", "256.1.1.1", 243},
        {"IP", "1.2.3", 243},       {"IP", "a.b.c.d", 243},  {"IP", "", 243},
        {"Other", "anything", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(addressbook::refusalWord(c.tag, c.text), c.word) << c.tag << " " << c.text;
    EXPECT_EQ(addressbook::addressHeadingWord("Phone"), 107);
    EXPECT_EQ(addressbook::addressHeadingWord("IP"), 251);
    EXPECT_EQ(addressbook::addressHeadingWord("x"), 0);
}

TEST_F(DialogTest, AddressBookAddsEditsAndDeletesRowsOfItsTable) {
    addIp("10.0.0.1");
    DataKVA& dk = DataKVA::instance();
    ASSERT_TRUE(dk.IPAddress());
    frmPhone book;
    book.setTag("IP");
    book.setDataSource(&dk.rsIPAddress);
    book.show();
    EXPECT_EQ(book.Label1->text(), Module1::GetWord(251));
    EXPECT_FALSE(book.Frame1->isVisible());

    // A refused address: word 243, the box emptied, nothing saved, the panel open.
    book.mnuAddNew_Click();
    EXPECT_TRUE(book.Frame1->isVisible());
    book.txtip->setText("300.1.1.1");
    book.txtPlace->setText("Lobby");
    book.cmdOK_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], Module1::GetWord(243));
    EXPECT_TRUE(book.txtip->text().isEmpty());
    EXPECT_TRUE(book.Frame1->isVisible());

    book.txtip->setText(" 10.0.0.2 ");
    book.cmdOK_Click();
    EXPECT_FALSE(book.Frame1->isVisible());
    // Adding the same address again stores a second row.
    book.mnuAddNew_Click();
    book.txtip->setText("10.0.0.2");
    book.txtPlace->setText("Lobby B");
    book.cmdOK_Click();
    EXPECT_EQ(rows("SELECT IPAddress, Description FROM IPAddress"),
              QStringList({"10.0.0.1|x", "10.0.0.2|Lobby", "10.0.0.2|Lobby B"}));
    EXPECT_EQ(book.DataGrid1->model()->rowCount(), 3);

    // Edit writes the row that is current when OK is pressed.
    book.setCurrentRow(0);
    book.mnuEdit_Click();
    EXPECT_EQ(book.txtip->text(), "10.0.0.1");
    book.txtip->setText("10.0.0.9");
    book.txtPlace->setText("Gate");
    book.cmdOK_Click();
    // Delete takes the current row at once.
    book.setCurrentRow(1);
    book.mnuDelete_Click();
    EXPECT_EQ(rows("SELECT IPAddress, Description FROM IPAddress"), QStringList({"10.0.0.9|Gate", "10.0.0.2|Lobby B"}));
}

TEST_F(DialogTest, PhoneBookRefusesLettersWithItsWord) {
    DataKVA& dk = DataKVA::instance();
    ASSERT_TRUE(dk.Phone());
    frmPhone book;
    book.setTag("Phone");
    book.setDataSource(&dk.rsPhone);
    book.show();
    EXPECT_EQ(book.Label1->text(), Module1::GetWord(107));
    book.mnuAddNew_Click();
    book.txtip->setText("12ab");
    book.cmdOK_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], Module1::GetWord(420));
    book.txtip->setText(" 0223456 ");
    book.cmdOK_Click();
    EXPECT_EQ(rows("SELECT PhoneNo, Description FROM Phone"), QStringList({"0223456|"}));
    // Edit on an empty selection keeps the panel open and saves nothing twice.
    book.mnuAddNew_Click();
    book.txtip->setText("1");
    book.cmdCancel_Click();
    EXPECT_EQ(book.result(), QDialog::Rejected);
    EXPECT_EQ(rows("SELECT PhoneNo, Description FROM Phone").size(), 1);
}

TEST_F(DialogTest, AddressBookWithRowsClosesAndGoesAwayCleanly) {
    // The grid reads the book's record set and tag: nothing of it may be
    // read once the book is on its way out, shown or not, with a current row.
    addIp("10.0.0.1");
    addIp("10.0.0.2");
    DataKVA& dk = DataKVA::instance();
    ASSERT_TRUE(dk.IPAddress());
    for (const bool closeFirst : {true, false}) {
        auto book = std::make_unique<frmPhone>();
        book->setTag("IP");
        book->setDataSource(&dk.rsIPAddress);
        book->show();
        book->DataGrid1->setFocus();
        book->setCurrentRow(1);
        ASSERT_EQ(book->DataGrid1->model()->rowCount(), 2);
        ASSERT_EQ(book->DataGrid1->model()->index(1, 0).data().toString(), "10.0.0.2");
        QApplication::processEvents();
        if (closeFirst) book->close();
        book.reset();
        QApplication::processEvents();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

TEST(ConnectDialog, ModesEntriesPanelsAndTypedCharacters) {
    EXPECT_EQ(connectdlg::modeFromEntry(0), 1);
    EXPECT_EQ(connectdlg::modeFromEntry(1), 3);
    EXPECT_EQ(connectdlg::modeFromEntry(-1), 0);
    EXPECT_EQ(connectdlg::entryFromMode(1), 0);
    EXPECT_EQ(connectdlg::entryFromMode(3), 1);
    EXPECT_EQ(connectdlg::entryFromMode(2), -1); // the modem mode shows no entry
    const auto serial = connectdlg::enablesFor(1);
    EXPECT_EQ(serial.tab, 0);
    EXPECT_TRUE(serial.serial);
    EXPECT_FALSE(serial.tcp);
    const auto tcp = connectdlg::enablesFor(3);
    EXPECT_EQ(tcp.tab, 1);
    EXPECT_FALSE(tcp.serial);
    EXPECT_TRUE(tcp.tcp);
    const auto modem = connectdlg::enablesFor(2);
    EXPECT_EQ(modem.tab, -1);
    EXPECT_TRUE(modem.serial && modem.tcp);
    for (QChar c : QString("0123456789."))
        EXPECT_TRUE(connectdlg::acceptAddressChar(c));
    for (QChar c : QString("a-: /"))
        EXPECT_FALSE(connectdlg::acceptAddressChar(c));
    EXPECT_TRUE(connectdlg::acceptAddressChar(QChar(8)));
    EXPECT_TRUE(connectdlg::acceptAddressChar(QChar(13)));
}

TEST_F(DialogTest, ConnectDialogShowsTheStoredLinkAndSavesItOnClose) {
    addIp("127.0.0.5");
    addIp("127.0.0.6");
    kva::SaveSetting("Tavrik", "Startup", "MSC", "19200");
    link->setCommMode(3);
    link->setComPort(4);
    {
        frmConnect dlg(*link);
        EXPECT_EQ(dlg.windowTitle(), Module1::GetWord(103));
        EXPECT_EQ(dlg.CmbUseMode->currentIndex(), 1);
        EXPECT_EQ(dlg.SSTab1->currentIndex(), 1);
        EXPECT_FALSE(dlg.cmbComPort->isEnabled());
        EXPECT_TRUE(dlg.Combo1->isEnabled());
        EXPECT_EQ(dlg.cmbComPort->currentIndex(), 3);
        EXPECT_EQ(dlg.CmdMSCBand->currentText(), "19200");
        ASSERT_EQ(dlg.Combo1->count(), 2);
        EXPECT_EQ(dlg.Combo1->itemText(1), "127.0.0.6");
        EXPECT_EQ(dlg.SSTab1->tabText(0), "Comport");

        // Letters typed into the address box are dropped.
        dlg.show();
        dlg.Combo1->lineEdit()->setFocus();
        for (const char* key : {"1", "a", "."}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(dlg.Combo1->lineEdit(), &press);
        }
        EXPECT_EQ(dlg.Combo1->currentText(), "1.");

        // A bad address for Connect: word 243 and the box emptied.
        dlg.Combo1->setEditText("1.2.3");
        dlg.cmdIPconnect_Click();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], Module1::GetWord(243));
        EXPECT_TRUE(dlg.Combo1->currentText().isEmpty());

        // Switching to the serial line is in force at once and saved on close.
        dlg.CmbUseMode->setCurrentIndex(0);
        dlg.CmbUseMode_Click();
        EXPECT_EQ(link->commMode(), 1);
        EXPECT_EQ(dlg.SSTab1->currentIndex(), 0);
        EXPECT_TRUE(dlg.cmbComPort->isEnabled());
        EXPECT_FALSE(dlg.Combo1->isEnabled());
        dlg.cmbComPort->setCurrentIndex(1);
        dlg.CmdMSCBand->setEditText("9600,e,7,1");
        qputenv("KVA_COM2", "/nonexistent/tty");
        // A device the variable forces is shown, not offered for a change.
        dlg.cmbComPort->setCurrentIndex(0);
        dlg.cmbComPort->setCurrentIndex(1);
        EXPECT_EQ(dlg.cmbComDevice->currentText(), "/nonexistent/tty");
        EXPECT_FALSE(dlg.cmbComDevice->isEnabled());
        EXPECT_TRUE(dlg.cmbComDevice->toolTip().contains("KVA_COM2"));
        dlg.cmdClose_Click();
    }
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    qunsetenv("KVA_COM2");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UseMode"), "1");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "iPort"), "2");
    EXPECT_EQ(kva::GetSetting("Tavrik", "Startup", "MSC"), "9600,e,7,1");
    // The variable's device is no setting of the port.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice2", "absent"), "absent");
    EXPECT_EQ(link->comPort(), 2);
    // Closing outside TCP opens the serial port; this one cannot be opened.
    ASSERT_EQ(obs.messages().size(), 1);
    EXPECT_TRUE(obs.messages()[0].text.startsWith(Module1::GetWord(299)));
}

TEST_F(DialogTest, ConnectDialogShowsTheRateAnEmptySpeedLeavesTheLineAt) {
    link->setCommMode(3);
    frmConnect dlg(*link);
    EXPECT_TRUE(dlg.CmdMSCBand->currentText().isEmpty());
    EXPECT_EQ(dlg.CmdMSCBand->lineEdit()->placeholderText(), "9600");
    dlg.reject();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(kva::GetSetting("Tavrik", "Startup", "MSC").isEmpty());
}

TEST_F(DialogTest, ConnectDialogRefusesASpeedTheLineDoesNotRunAtAndStaysOpen) {
    kva::SaveSetting("Tavrik", "Startup", "MSC", "9600");
    link->setCommMode(3);
    frmConnect dlg(*link);
    dlg.show();
    for (const char* typed : {"19,200", "abc", "-1"}) {
        boxes.clear();
        dlg.CmdMSCBand->setEditText(typed);
        dlg.cmdClose_Click();
        ASSERT_EQ(boxes.size(), 1) << typed;
        EXPECT_EQ(boxes[0], windowWord(kWordBadSpeed).arg(typed));
        EXPECT_TRUE(dlg.isVisible()) << typed;
        EXPECT_EQ(kva::GetSetting("Tavrik", "Startup", "MSC"), "9600") << typed;
    }
    boxes.clear();
    dlg.CmdMSCBand->setEditText("19200");
    dlg.cmdClose_Click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(kva::GetSetting("Tavrik", "Startup", "MSC"), "19200");
}

TEST_F(DialogTest, ConnectDialogSocketButtonsRunOnTheLinkAndFillTheLog) {
    linktest::RawPeer peer("127.0.0.1", 0, {});
    linktest::PortOverride port(peer.port());
    addIp("127.0.0.1");
    link->setCommMode(3);
    frmConnect dlg(*link);
    EXPECT_EQ(dlg.ListTCP->count(), 0);
    dlg.cmdConnectAll_Click();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    ASSERT_TRUE(waitUntil([&] {
        dlg.refreshLog();
        return dlg.ListTCP->count() >= 2;
    }));
    EXPECT_EQ(dlg.ListTCP->item(0)->text(), "127.0.0.1" + Module1::GetWord(329));
    EXPECT_EQ(dlg.ListTCP->item(1)->text(), Module1::GetWord(330) + "127.0.0.1");
    EXPECT_EQ(link->tcpLinkMode(), 2);

    // A second dialog lists the socket that is connected now, and only that.
    {
        frmConnect again(*link);
        ASSERT_EQ(again.ListTCP->count(), 1);
        EXPECT_EQ(again.ListTCP->item(0)->text(), "127.0.0.1" + Module1::GetWord(330));
        again.cmdIPClose_Click();
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        again.refreshLog();
        EXPECT_EQ(again.ListTCP->item(again.ListTCP->count() - 1)->text(), Module1::GetWord(398));
        again.reject();
    }
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_FALSE(link->sockets()[1].connected);
    dlg.reject();
}

// Closing the address book connects every listed controller afresh and then
// closes the sockets again: the log says once, for each, that the connection
// was made or why it was not, and nothing after it. While the link runs
// another job, the log says at once that the check waits for it, and the
// verdicts come when that job has ended.
TEST_F(DialogTest, ClosingTheAddressBookLogsHowEachConnectionWentOnce) {
    linktest::RawPeer peer("127.0.0.1", 0, {});
    linktest::PortOverride port(peer.port());
    addIp("127.0.0.1");
    addIp("127.0.96.2");  // nothing listens there
    link->setCommMode(3);
    const QString waits = windowWord(kWordCheckWaits);
    const QString made = Module1::GetWord(330) + "127.0.0.1";
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "link busy" : "link idle");
        frmConnect dlg(*link);
        // A job the test lets end: the link is busy until then.
        std::promise<void> running, release;
        std::shared_future<void> released = release.get_future().share();
        if (busy) {
            link->submit("held", [&running, released](JobContext&) {
                running.set_value();
                released.wait();
            });
            running.get_future().wait();
        }
        bool bookUp = false;
        kva::test::whenUp("frmPhone", [](QDialog* d) { static_cast<frmPhone*>(d)->cmdCancel_Click(); }, &bookUp);
        dlg.cmdeditIP->click();
        ASSERT_TRUE(bookUp);
        auto log = [&] {
            dlg.refreshLog();
            QStringList out;
            for (int i = 0; i < dlg.ListTCP->count(); ++i) out << dlg.ListTCP->item(i)->text();
            return out;
        };
        if (busy) {
            // Said at once; nothing tried yet.
            EXPECT_EQ(log(), QStringList{waits});
            release.set_value();
        }
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        const QStringList lines = log();
        EXPECT_EQ(lines.count(waits), busy ? 1 : 0);
        // Each address: asked, then answered once (made, or refused) and
        // nothing more about it.
        EXPECT_EQ(lines.count(made), 1) << lines.join(" | ").toStdString();
        const int asked = int(lines.indexOf("127.0.96.2" + Module1::GetWord(329)));
        ASSERT_GE(asked, 0) << lines.join(" | ").toStdString();
        QStringList answers;
        for (int i = asked + 1; i < lines.size(); ++i)
            if (lines[i].startsWith("127.0.96.2")) answers << lines[i];
        ASSERT_EQ(answers.size(), 1) << lines.join(" | ").toStdString();
        EXPECT_NE(answers[0], "127.0.96.2" + Module1::linkWord(Module1::kWordNoConnection).arg(3));
        EXPECT_FALSE(lines.contains(Module1::GetWord(398))) << lines.join(" | ").toStdString();
        EXPECT_FALSE(link->sockets()[1].connected);
        dlg.reject();
    }
    // The peer counts the connections on its own thread, maybe after the log.
    EXPECT_TRUE(waitUntil([&] { return peer.connections() == 2; })) << peer.connections();
}

// A device that leads to the database's own files is refused while the dialog
// is open, as a bad speed is: the reason in a box, the dialog stays on that
// port's device with nothing stored and no line opened, and the engine keeps
// its locks. So it is for the chosen port, which closing opens, and for
// another port whose device was typed; the devices that already stand are
// left alone, and a serial device then closes the dialog.
TEST_F(DialogTest, ConnectDialogRefusesADeviceThatIsTheDatabaseAndStaysOpen) {
    const kva::test::SiteLocks locks = kva::test::siteLocks();
    ASSERT_GT(locks.shm, 0) << "no lock to lose: the test would prove nothing";
    // A stored device of a port nobody chooses now: not the dialog's to refuse.
    kva::SaveSetting("DI-Roriz", "Startup", "ComDevice9", kva::databaseFile());
    ConsoleSettings settings;
    settings.load();
    link->setCommMode(1);
    link->setComPort(3);
    frmConnect dlg(*link, nullptr, &settings);
    dlg.show();
    auto refusedWith = [&](int port, const QString& device) {
        EXPECT_EQ(boxes, QStringList{windowWord(kWordDatabaseDevice).arg(port).arg(device)});
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.SSTab1->currentIndex(), 0);
        EXPECT_EQ(dlg.cmbComPort->currentIndex(), port - 1);
        EXPECT_EQ(dlg.cmbComDevice->currentText(), device);
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", QStringLiteral("ComDevice%1").arg(port), "absent"), "absent");
        EXPECT_TRUE(link->comDevice(port).isEmpty());
    };
    int refused = 0;
    for (const kva::test::DatabaseName& name : kva::test::databaseNames(site)) {
        if (!name.database) continue;
        SCOPED_TRACE(name.path.toStdString());
        ++refused;
        boxes.clear();
        // The chosen port, on the serial tab.
        dlg.cmbComPort->setCurrentIndex(2);
        dlg.cmbComDevice->setEditText(name.path);
        dlg.cmdClose_Click();
        refusedWith(3, name.path);
        // Another port's typed device, with a good one on the chosen port.
        dlg.cmbComPort->setCurrentIndex(4);
        dlg.cmbComDevice->setEditText(name.path);
        dlg.SSTab1->setCurrentIndex(1);
        dlg.cmbComPort->setCurrentIndex(2);
        dlg.cmbComDevice->setEditText("/nonexistent/tty-ok");
        boxes.clear();
        dlg.cmdClose_Click();
        refusedWith(5, name.path);
        dlg.cmbComDevice->setEditText("/dev/ttyS4");  // that port's own default again
        dlg.cmbComPort->setCurrentIndex(2);
    }
    ASSERT_GE(refused, 6);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(obs.messages().isEmpty());  // no line was opened
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), locks);

    boxes.clear();
    dlg.cmdClose_Click();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice3"), "/nonexistent/tty-ok");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice5", "absent"), "absent");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice9"), kva::databaseFile());
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), locks);
}
