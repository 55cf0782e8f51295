// The readers of the multi-reader model and the door PINs as the operator
// reaches them: the reader dialog from the tree's add, properties and delete
// commands (each way of leaving it), and the door-PIN dialog from the
// property sheet's button, which hands its words to the command window for
// the sheet's own controller.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmview.h"
#include "platform/settings.h"
#include "tests/support/login.h"
#include "tests/support/testsite.h"
#include "tests/wirecodec/codec_loader.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/site/frmdoorpin.h"
#include "gatemind/site/frmreader.h"
#include "gatemind/site/readerrules.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using gm::Module1::GetWord;
using namespace gm::site;
using kva::test::whenUp;

namespace {

using Way = kva::test::LeaveBy;
using kva::test::leaveDialog;


class ReaderWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        for (const char* table : {"Door", "Reader", "DoorKey", "TimeZone"})
            exec(QString("DELETE FROM ") + table);
        settings.CommMode = 3;
        ctx.settings = &settings;
        ctx.status = [this](const QString& t) { statuses << t; };
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return answer;
        });
        gm::setCommandWindowTargetOpener([this](const QString& word, const gm::CommandTarget& t, QWidget*) {
            opened << word + "@" + t.doorNo + "/" + t.reader;
        });
        setSelReader(QString());
    }
    void TearDown() override {
        // The site database outlives the test: leave it as it was found.
        for (const char* table : {"Door", "Reader", "DoorKey", "TimeZone"})
            kva::db::exec(db, QString("DELETE FROM ") + table);
        kva::setMsgBoxHandler({});
        gm::setCommandWindowOpener({});
        setTimeZoneEditorOpener({});
        gm::DataKVA::instance().reset();
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, values, &err)) << sql.toStdString() << " " << err.toStdString();
    }
    void addDoor(const QString& doorNo, int model) {
        exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, Holiday)"
             " VALUES (?, ?, '01', ?, 8, '20')",
             {doorNo, "Door " + doorNo, model});
    }
    void addReader(const QString& doorNo, const QString& rdsNo, const QString& position, const QString& name) {
        exec("INSERT INTO Reader (DoorNo, RdsNo, Address, Description) VALUES (?, ?, ?, ?)",
             {doorNo, rdsNo, position, name});
    }
    // The reader's row as text, column -> value ("<null>" for none); empty when it is not there.
    QMap<QString, QString> reader(const QString& rdsNo) {
        QSqlQuery q(db);
        EXPECT_TRUE(kva::db::exec(q, "SELECT * FROM Reader WHERE RdsNo = ?", {rdsNo}));
        QMap<QString, QString> out;
        if (!q.next()) return out;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            out[r.fieldName(i)] = r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString();
        return out;
    }
    int readers() { return kva::db::scalar(db, "SELECT COUNT(*) FROM Reader").toInt(); }
    QStringList children(frmCtr& tree, const QString& doorNo) {
        QStringList out;
        QTreeWidgetItem* n = tree.doorNode(doorNo);
        for (int c = 0; n && c < n->childCount(); ++c) out << n->child(c)->text(0);
        return out;
    }
    void clickReader(frmCtr& tree, const QString& doorNo, int child) {
        tree.TreeView1_NodeClick(tree.doorNode(doorNo)->child(child));
    }

    QSqlDatabase db;
    gm::ConsoleSettings settings;
    SiteContext ctx;
    QStringList statuses, boxes, opened;
    int answer = kva::vbYes;
};

} // namespace

// Adding through the tree: the dialog opens with the default name and no
// door; every way out but OK stores nothing; OK without a door, or with a
// door another reader of the controller holds, keeps the dialog open; a
// saved reader gets its default name and zeroed times and shows in the tree.
TEST_F(ReaderWindowsTest, AddingAReaderNeedsAFreeDoorPosition) {
    addDoor("001", 10);
    addDoor("002", 10);
    addReader("001", "0001", "0", "Front");
    addReader("002", "0002", "1", "Other");
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    for (Way way : {Way::Cancel, Way::Escape, Way::Close}) {
        bool up = false;
        whenUp("frmReader", [&](QDialog* d) {
            auto* r = static_cast<frmReader*>(d);
            EXPECT_TRUE(r->isNew());
            EXPECT_EQ(r->readerNo(), "0003");
            EXPECT_EQ(r->txtName->text(), kSystemDefault);
            EXPECT_EQ(r->CmbDoor->currentIndex(), -1);
            r->CmbDoor->setCurrentIndex(2);
            leaveDialog(d, way);
        }, &up);
        tree.item("munAddRds")->trigger();
        ASSERT_TRUE(up);
        EXPECT_EQ(readers(), 2);
    }

    bool up = false;
    QStringList refusals;
    whenUp("frmReader", [&](QDialog* d) {
        auto* r = static_cast<frmReader*>(d);
        EXPECT_FALSE(r->cmdOK_Click());  // no door chosen
        refusals << boxes.value(0);
        r->CmbDoor->setCurrentIndex(0);  // Front's door
        EXPECT_FALSE(r->cmdOK_Click());
        refusals << boxes.value(1);
        EXPECT_TRUE(r->isVisible());
        r->CmbDoor->setCurrentIndex(1);  // reader 0002 holds door 2 of another controller only
        r->txtAlarm->setText("7");
        r->chkWatch->setChecked(true);
        r->cmdOK->click();
    }, &up);
    tree.item("munAddRds")->trigger();
    ASSERT_TRUE(up);
    EXPECT_EQ(refusals, (QStringList{readerWord(kWordNoReaderDoor),
                                     readerWord(kWordReaderDoorTaken).arg(GetWord(356) + "1", "0001", "Front")}));
    const QMap<QString, QString> r = reader("0003");
    EXPECT_EQ(r.value("DoorNo"), "001");
    EXPECT_EQ(r.value("Address"), "1");
    EXPECT_EQ(r.value("Description"), "Reader0010003");
    EXPECT_EQ(r.value("Alarm"), "7");
    EXPECT_EQ(r.value("DoorMonitor"), "00");
    EXPECT_EQ(r.value("TrialErrorTimes"), "0");
    EXPECT_EQ(r.value("funWatch") + r.value("SecurityZone") + r.value("FreeAccess"), "100");
    EXPECT_EQ(children(tree, "001"), (QStringList{"Front", "Reader0010003"}));
}

// A controller with four readers takes no fifth: the tree closes and says so.
TEST_F(ReaderWindowsTest, AFifthReaderClosesTheTree) {
    addDoor("001", 10);
    for (int p = 0; p < 4; ++p) addReader("001", QString("000%1").arg(p + 1), QString::number(p), "r");
    frmCtr tree(ctx);
    tree.show();
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    tree.item("munAddRds")->trigger();
    EXPECT_FALSE(tree.isVisible());
    EXPECT_EQ(boxes, QStringList{GetWord(1630)});
    EXPECT_EQ(readers(), 4);
}

// Properties of the reader clicked last: the stored values come back, the
// time-zone editor's return refreshes the zone list and keeps every unsaved
// edit, and OK stores them on the same reader.
TEST_F(ReaderWindowsTest, PropertiesKeepEditsAcrossTheTimeZoneEditor) {
    addDoor("001", 10);
    addDoor("002", 10);
    addReader("002", "0005", "3", "Side");
    exec("UPDATE Reader SET Alarm = '05', DoorMonitor = '10', OpenDoorSec = '4', TrialErrorTimes = 2,"
         " SecurityZone = '1', funWatch = NULL, FreeAccess = 1, FreeAccessTZ = '03' WHERE RdsNo = '0005'");
    exec("INSERT INTO TimeZone (TimeZone) VALUES ('03')");
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("001"));  // the tree's controller is another one
    clickReader(tree, "002", 0);
    QStringList editor;
    setTimeZoneEditorOpener([&](int mode, const QString& code, QWidget*) {
        editor << QString("%1 %2").arg(mode).arg(code);
        kva::db::exec(kva::db::connection(), "INSERT INTO TimeZone (TimeZone) VALUES ('09')");
    });
    bool up = false;
    whenUp("frmReader", [&](QDialog* d) {
        auto* r = static_cast<frmReader*>(d);
        EXPECT_FALSE(r->isNew());
        EXPECT_EQ(r->CmbDoor->currentIndex(), 3);
        EXPECT_EQ(r->txtName->text(), "Side");
        EXPECT_EQ(r->txtAlarm->text() + r->txtDoorMoritoring->text() + r->txtSec->text(), "05104");
        EXPECT_EQ(r->cmbTrialErrorTimes->currentText(), "2");
        EXPECT_TRUE(r->chkSafety->isChecked());
        EXPECT_FALSE(r->chkWatch->isChecked());
        EXPECT_TRUE(r->chkFreeAccess->isChecked());
        EXPECT_EQ(r->cmbTZ4->currentText(), "03");
        r->txtName->setText("");
        r->txtAlarm->setText("99");
        r->CmdView4->click();
        EXPECT_EQ(r->txtName->text(), "");
        EXPECT_EQ(r->txtAlarm->text(), "99");
        EXPECT_EQ(r->cmbTZ4->currentText(), "03");
        EXPECT_GE(r->cmbTZ4->findText("09"), 0);
        r->cmdOK->click();
    }, &up);
    tree.item("mnuRdsPty")->trigger();
    ASSERT_TRUE(up);
    EXPECT_EQ(editor, QStringList{"2 03"});
    const QMap<QString, QString> r = reader("0005");
    // The default name comes from the reader's own controller.
    EXPECT_EQ(r.value("Description"), "Reader0020005");
    EXPECT_EQ(r.value("Alarm"), "99");
    EXPECT_EQ(r.value("Address"), "3");
    EXPECT_EQ(r.value("funWatch"), "0");
    EXPECT_EQ(children(tree, "002"), QStringList{"Reader0020005"});
}

// A reader another workstation deleted while its dialog was open: OK stores
// nothing, says why and leaves the dialog open.
TEST_F(ReaderWindowsTest, SavingAReaderDeletedMeanwhileIsNotTakenForSaved) {
    addDoor("002", 10);
    addReader("002", "0005", "3", "Side");
    frmCtr tree(ctx);
    clickReader(tree, "002", 0);
    bool up = false, stillOpen = false;
    whenUp("frmReader", [&](QDialog* d) {
        auto* r = static_cast<frmReader*>(d);
        exec("DELETE FROM Reader WHERE RdsNo = '0005'");
        r->txtName->setText("Renamed");
        r->cmdOK->click();
        stillOpen = r->isVisible();
        r->close();
    }, &up);
    tree.item("mnuRdsPty")->trigger();
    ASSERT_TRUE(up);
    EXPECT_TRUE(stillOpen);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains("0005")) << boxes.last().toStdString();
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Reader").toInt(), 0);
}

// Delete asks first; No keeps the reader, Yes removes exactly the one
// clicked last.
TEST_F(ReaderWindowsTest, DeletingAReaderAsksFirst) {
    addDoor("001", 10);
    addReader("001", "0001", "0", "Front");
    addReader("001", "0002", "1", "Front");
    frmCtr tree(ctx);
    clickReader(tree, "001", 1);
    answer = kva::vbNo;
    tree.item("mnuDelRds")->trigger();
    EXPECT_EQ(boxes, QStringList{readerWord(kWordDeleteReader).arg("0002", "Front")});
    EXPECT_EQ(readers(), 2);
    answer = kva::vbYes;
    tree.item("mnuDelRds")->trigger();
    EXPECT_EQ(readers(), 1);
    EXPECT_FALSE(reader("0001").isEmpty());
    EXPECT_EQ(children(tree, "001"), QStringList{"Front"});
}

// The reader words of the tree carry the reader to the command window.
TEST_F(ReaderWindowsTest, ReaderWordsCarryTheirReader) {
    addDoor("001", 10);
    addDoor("004", 10);
    addReader("004", "0007", "2", "r");
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    clickReader(tree, "004", 0);
    for (const char* item : {"mnuUploadReaderParameter", "mnuOpenReader", "mnuFreeAccessTZbyReader"})
        tree.item(item)->trigger();
    EXPECT_EQ(opened, (QStringList{"UploadReaderParameter@004/0007", "OpenReader@004/0007",
                                   "FreeAccessTZbyReader@004/0007"}));
}

// The door-PIN button: disabled while the controller is being added; on a
// stored one it shows the stored PINs, refuses a bad one with its message,
// stores them trimmed and hands "UploadPin" over for the sheet's controller,
// whatever the tree has selected; Clear all hands "ClearPin" over and keeps
// the stored PINs; Cancel and the close box send and store nothing.
TEST_F(ReaderWindowsTest, DoorPinButtonWorksOnTheSheetsController) {
    addDoor("001", 9);
    addDoor("002", 9);
    exec("INSERT INTO DoorKey (DoorNo, Pincode1, Pincode2) VALUES ('002', '1111', NULL)");
    {
        frmCtrProperty adding(ctx, "add,003");
        EXPECT_FALSE(adding.cmdSettingDoorPin->isEnabled());
    }
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    frmCtrProperty sheet(ctx, "pro,002");
    sheet.LoadValue("002");
    ASSERT_TRUE(sheet.cmdSettingDoorPin->isEnabled());

    for (Way way : {Way::Cancel, Way::Escape, Way::Close}) {
        bool up = false;
        whenUp("frmDoorPin", [&](QDialog* d) {
            auto* pin = static_cast<frmDoorPin*>(d);
            pin->txtKey[2]->setText("2222");
            leaveDialog(d, way);
        }, &up);
        sheet.cmdSettingDoorPin->click();
        ASSERT_TRUE(up);
    }
    EXPECT_TRUE(opened.isEmpty());

    bool up = false;
    whenUp("frmDoorPin", [&](QDialog* d) {
        auto* pin = static_cast<frmDoorPin*>(d);
        EXPECT_EQ(pin->txtKey[0]->text(), "1111");
        EXPECT_EQ(pin->txtKey[1]->text(), "");
        EXPECT_EQ(pin->txtKey[2]->text(), "");
        pin->txtKey[1]->setText(" 12");
        pin->txtKey[4]->setText("0000");
        pin->cmdPinUpload->click();
        EXPECT_EQ(boxes, QStringList{GetWord(1716)});
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(kva::db::scalar(db, "SELECT Pincode2 FROM DoorKey WHERE DoorNo = '002'").toString(), "");
        pin->txtKey[4]->setText("9999");
        pin->cmdPinUpload->click();
    }, &up);
    sheet.cmdSettingDoorPin->click();
    ASSERT_TRUE(up);
    EXPECT_EQ(opened, QStringList{"UploadPin@002/"});
    QSqlQuery q(db);
    ASSERT_TRUE(kva::db::exec(q, "SELECT Pincode1, Pincode2, Pincode5, Pincode8 FROM DoorKey WHERE DoorNo = '002'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString() + "|" +
                  q.value(3).toString(),
              "1111|12|9999|");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM DoorKey WHERE DoorNo = '002'").toInt(), 1);

    opened.clear();
    up = false;
    whenUp("frmDoorPin", [&](QDialog* d) { static_cast<frmDoorPin*>(d)->cmdClear->click(); }, &up);
    sheet.cmdSettingDoorPin->click();
    ASSERT_TRUE(up);
    EXPECT_EQ(opened, QStringList{"ClearPin@002/"});
    EXPECT_EQ(kva::db::scalar(db, "SELECT Pincode1 FROM DoorKey WHERE DoorNo = '002'").toString(), "1111");
}

namespace {

// Acts on the command window once its job has ended; a window that never
// gets there is closed, so the test cannot hang.
void whenJobDone(std::function<void(gm::frmView*)> act) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        auto* v = qobject_cast<gm::frmView*>(QApplication::activeModalWidget());
        if (v && v->log()->rowCount() > 1 && !v->jobRunning() && v->cmdstop->isHidden()) {
            act(v);
            return;
        }
        if (++*tries > 3000) {
            ADD_FAILURE() << "the command window never finished";
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

QStringList events(gm::frmView* v) {
    QStringList out;
    for (const gm::LogRow& r : v->log()->entries()) out << r.event + " " + r.result;
    return out;
}

} // namespace

// From the main window after a login, over the link to the simulator: the
// reader's own door opens from its node; the PINs typed on the property
// sheet reach that controller, and Clear all makes it forget them.
TEST(ReadersFromTheMainWindow, ReaderDoorAndDoorPinsReachTheController) {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    kva::test::TestSite site;
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController({.name = "multi", .line = "net", .address = "01", .readerType = 10, .cardDigits = 8});
    cfg.addController({.name = "gate", .line = "net", .address = "02", .readerType = 9, .cardDigits = 8});
    ctlsim::Simulator sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.start(&why)) << why;
    qputenv("KVA_CTL_PORT", QByteArray::number(sim.tcpEndpoint("net").port));
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const gm::LinkSession::Settle oldSettle = gm::LinkSession::fakeSettle();
    gm::LinkSession::setFakeSettle({300, 4, 3000});
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbOK); });
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
    kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "0");
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    const QSqlDatabase db = kva::db::connection();
    kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
    gm::ConsoleSettings settings;
    auto link = std::make_unique<gm::Link>();
    auto main = std::make_unique<gm::frmMain>(nullptr, &settings, link.get());
    // The console registers its command window once per run; a test before
    // this one may have put its own opener in its place.
    gm::registerCommandWindow();
    main->show();
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    for (const auto& [door, address, type] : {std::tuple{"001", "01", 10}, {"002", "02", 9}})
        ASSERT_TRUE(kva::db::exec(db,
                                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IPphone,"
                                  " Channel, MultiController, Holiday) VALUES (?, ?, ?, ?, 8, '127.0.0.1', 'A01', 0,"
                                  " '20')",
                                  {door, QString("Door ") + door, address, type}, &err))
            << err.toStdString();
    kva::db::exec(db, "INSERT INTO Reader (DoorNo, RdsNo, Address, Description) VALUES ('001', '0001', '2', 'Side')");
    // The start-up clock pass goes first, so it cannot come between.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().timer2Enabled(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));

    QStringList openLog, uploadLog, clearLog;
    bool treeUp = false;
    whenUp("frmCtr", [&](QDialog* d) {
        auto* tree = static_cast<frmCtr*>(d);
        tree->TreeView1_NodeClick(tree->doorNode("002"));
        tree->TreeView1_NodeClick(tree->doorNode("001")->child(0));
        whenJobDone([&](gm::frmView* v) {
            openLog = events(v);
            v->close();
        });
        tree->item("mnuOpenReader")->trigger();

        // The sheet of the gate, while the tree's selection is still the gate.
        tree->TreeView1_NodeClick(tree->doorNode("002"));
        bool sheetUp = false;
        whenUp("frmCtrProperty", [&](QDialog* s) {
            auto* sheet = static_cast<frmCtrProperty*>(s);
            bool pinUp = false;
            whenUp("frmDoorPin", [&](QDialog* p) {
                auto* pin = static_cast<frmDoorPin*>(p);
                pin->txtKey[0]->setText("2580");
                pin->txtKey[4]->setText("12");
                whenJobDone([&](gm::frmView* v) {
                    uploadLog = events(v);
                    v->close();
                });
                pin->cmdPinUpload->click();
            }, &pinUp);
            sheet->cmdSettingDoorPin->click();
            EXPECT_TRUE(pinUp);
            pinUp = false;
            whenUp("frmDoorPin", [&](QDialog* p) {
                whenJobDone([&](gm::frmView* v) {
                    clearLog = events(v);
                    QTest::keyClick(v, Qt::Key_Escape);
                });
                static_cast<frmDoorPin*>(p)->cmdClear->click();
            }, &pinUp);
            const std::map<std::string, std::string> held = sim.state("gate").doorPins;
            EXPECT_EQ(held, (std::map<std::string, std::string>{{"1", "2580"}, {"5", "12"}}));
            sheet->cmdSettingDoorPin->click();
            EXPECT_TRUE(pinUp);
            leaveDialog(s, Way::Cancel);
        }, &sheetUp);
        tree->item("mnuProperty")->trigger();
        EXPECT_TRUE(sheetUp);
        leaveDialog(d, Way::Close);
    }, &treeUp);
    main->menuItem("mnuCtr")->trigger();
    ASSERT_TRUE(treeUp);

    const QString ok = " " + GetWord(313);
    EXPECT_EQ(openLog, (QStringList{GetWord(306) + ":Side" + ok}));
    ASSERT_EQ(sim.state("multi").doorOpenings.size(), 1u);
    EXPECT_EQ(sim.state("multi").doorOpenings[0].position, 2);
    EXPECT_EQ(uploadLog, (QStringList{GetWord(1647) + "5:Door 002" + ok, GetWord(1647) + "1:Door 002" + ok}));
    EXPECT_EQ(clearLog, (QStringList{GetWord(1715) + ":Door 002" + ok}));
    EXPECT_TRUE(sim.state("gate").doorPins.empty());
    EXPECT_TRUE(sim.state("multi").doorPins.empty());

    main.reset();
    link.reset();
    gm::LinkSession::setFakeSettle(oldSettle);
    gm::Module1::ReleaseFrameBuilder();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_CTL_PORT");
    qunsetenv("KVA_COM1");
}
