// The elevator windows as the operator reaches them from the main window
// after a login, over the link to simulated elevator controllers: floor
// names shown on the group editor's boxes, floor groups added, edited,
// refused and deleted, ticked groups going through the controller picker
// and the command window to every picked elevator controller in list
// order, and a floor released from the panel reaching the chosen
// controller. Each window is closed one of the ways it can be.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/commands/elevatorframes.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/controllers.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/site/floorgroups.h"
#include "gatemind/site/frmelevatorcrrl.h"
#include "gatemind/site/frmelevatorname.h"
#include "gatemind/site/frmelevatorset.h"
#include "gatemind/site/frmelevatorupload.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmselectadr.h"
#include "gatemind/windows/frmview.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/login.h"
#include "tests/support/modal.h"
#include "tests/support/whenready.h"
#include "tests/support/testsite.h"
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using gm::Module1::GetWord;
using namespace gm::site;
using kva::test::whenUp;

namespace {

using kva::test::whenReady;

QString stored(const QString& sql, const QVariantList& values = {}) {
    return kva::db::scalar(kva::db::connection(), sql, values).toString();
}

void exec(const QString& sql, const QVariantList& values = {}) {
    QString err;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &err)) << sql.toStdString() << ": "
                                                                          << err.toStdString();
}

class ElevatorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test may have closed a main window, which asks the
        // application to quit; let that request pass first.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        ctlsim::SimConfig cfg;
        cfg.addTcpLine("net", "127.0.0.1", 0);
        for (const auto& [name, address, type] : {std::tuple{"a", "01", 8}, std::tuple{"b", "02", 9},
                                                  std::tuple{"c", "03", 4}, std::tuple{"d", "04", 9}})
            cfg.addController({.name = name, .line = "net", .address = address, .readerType = type, .cardDigits = 8});
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        std::string why;
        ASSERT_TRUE(sim->start(&why)) << why;
        qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("net").port));
        qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
        oldSettle = gm::LinkSession::fakeSettle();
        gm::LinkSession::setFakeSettle({300, 4, 3000});
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return answer;
        });
        kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
        kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "0");
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
        link = std::make_unique<gm::Link>();
        main = std::make_unique<gm::frmMain>(nullptr, &settings, link.get());
        main->show();
        ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
        // Elevator controllers 001-003 (types 8, 9, 4), an access door 004.
        const struct {
            const char *doorNo, *address;
            int type, elevator;
            const char* ruzividu;
        } doors[] = {{"001", "01", 8, 1, "000000004"},
                     {"002", "02", 9, 1, "000000002"},
                     {"003", "03", 4, 1, ""},
                     {"004", "04", 9, 0, ""}};
        for (const auto& d : doors)
            exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IPphone, Channel,"
                 " MultiController, IsElevator, Ruzividu) VALUES (?, ?, ?, ?, 8, '127.0.0.1', 'A01', 0, ?, ?)",
                 {d.doorNo, QString("Door ") + d.doorNo, d.address, d.type, d.elevator, d.ruzividu});
        // The start-up clock pass goes first, so it sends nothing among the elevator frames.
        site.clock().advance(16000);
        ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().timer2Enabled(); }));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        for (const char* k : {"a", "b", "c", "d"}) sent[k] = sim->state(k).frames.size();
    }
    void TearDown() override {
        main.reset();
        link.reset();
        gm::LinkSession::setFakeSettle(oldSettle);
        gm::PickedControllers().Clear();
        gm::DataKVA::instance().reset();
        kva::setMsgBoxHandler({});
        qunsetenv("KVA_CTL_PORT");
        qunsetenv("KVA_COM1");
    }
    // The floor groups a controller got since the set-up, in order.
    std::vector<std::string> groupsSent(const char* k) {
        std::vector<std::string> out;
        const auto frames = sim->state(k).frames;
        for (std::size_t i = sent[k]; i < frames.size(); ++i)
            if (frames[i].command == "VM" && frames[i].lead == 0x13) out.push_back(frames[i].body.substr(2, 2));
        return out;
    }
    QAction* menu(const char* name) {
        QAction* a = main->menuItem(name);
        EXPECT_TRUE(a && a->isEnabled()) << name;
        return a;
    }

    kva::test::TestSite site;
    std::unique_ptr<ctlsim::Simulator> sim;
    gm::LinkSession::Settle oldSettle;
    gm::ConsoleSettings settings;
    std::unique_ptr<gm::Link> link;
    std::unique_ptr<gm::frmMain> main;
    std::map<std::string, std::size_t> sent;
    QStringList boxes;
    int answer = kva::vbYes;
};

} // namespace

// Floor names and floor groups: a name given in the name window captions
// the editor's box; groups are added under the lowest free number, an edit
// writes the group being edited (the list does not answer meanwhile),
// a write that fails is shown and keeps the editor editing, and a deleted
// group leaves no door pointing at it.
TEST_F(ElevatorWindows, NamesAndGroupsAreKeptAsTheOperatorLeavesThem) {
    bool namesUp = false;
    whenUp("frmElevatorName", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorName*>(d);
        EXPECT_EQ(w->dgEmp->rowCount(), 96);
        w->dgEmp->setCurrentCell(6, 0);
        EXPECT_EQ(w->txtID->text(), "7");
        w->cmdE->click();
        w->txtName->setText(" Lobby ");
        w->cmdU->click();
        EXPECT_TRUE(w->cmdE->isEnabled());
        w->dgEmp->setCurrentCell(7, 0);
        w->cmdE->click();
        w->txtName->setText("Roof");
        w->cmdC->click();  // the typed text stays, nothing stored
        EXPECT_EQ(w->txtName->text(), "Roof");
        QTest::keyClick(d, Qt::Key_Escape);
    }, &namesUp);
    menu("mnuElevatorName")->trigger();
    ASSERT_TRUE(namesUp);
    EXPECT_EQ(stored("SELECT RelayNAME FROM RelayDefine WHERE RelayID = 7"), " Lobby ");
    EXPECT_EQ(stored("SELECT RelayNAME FROM RelayDefine WHERE RelayID = 8"), "");

    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('02', 'Two', '', '')");
    bool editorUp = false;
    whenUp("frmElevatorSet", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorSet*>(d);
        EXPECT_EQ(w->chkFloor[6]->text(), " Lobby ");
        EXPECT_EQ(w->chkFloor[7]->text(), "8");
        EXPECT_EQ(w->chkFloor[96]->text(), GetWord(1539) + "1");
        EXPECT_FALSE(w->Frame1->isEnabled());
        // Added: the lowest free number, its name that number.
        w->cmdAdd->click();
        for (int box : {1, 6, 97}) w->chkFloor[box - 1]->click();
        w->cmdSave->click();
        EXPECT_EQ(w->txtID->text(), "01");
        EXPECT_FALSE(w->editing());
        w->cmdAdd->click();
        w->chkFloor[95]->click();
        w->txtName->setText("High");
        w->cmdSave->click();
        EXPECT_EQ(w->txtID->text(), "03");
        // Edit group 01, then try to pick 02 in the list: the list does
        // not answer while editing, and Save writes 01.
        exec("UPDATE Door SET EID = '01' WHERE DoorNo = '001'");
        w->MSHFlexGrid1_Click(0);
        w->cmdEdit->click();
        w->chkFloor[1]->click();
        EXPECT_FALSE(w->MSHFlexGrid1->isEnabled());
        w->MSHFlexGrid1_Click(1);
        EXPECT_EQ(w->txtID->text(), "01");
        w->cmdSave->click();
        EXPECT_TRUE(w->MSHFlexGrid1->isEnabled());
        // A write that fails: shown, and the editor stays editing.
        exec("CREATE TRIGGER NoWrite BEFORE UPDATE ON Elevator BEGIN SELECT RAISE(ABORT, 'locked'); END");
        w->MSHFlexGrid1_Click(0);
        w->cmdEdit->click();
        boxes.clear();
        w->cmdSave->click();
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_TRUE(w->editing());
        exec("DROP TRIGGER NoWrite");
        w->cmdCancel->click();
        EXPECT_FALSE(w->editing());
        d->close();
    }, &editorUp);
    menu("mnuElevatorSet")->trigger();
    ASSERT_TRUE(editorUp);
    EXPECT_EQ(stored("SELECT UploadCode FROM Elevator WHERE ID = '01'"), "0199<40000000000000000000000");
    EXPECT_EQ(stored("SELECT Access FROM Elevator WHERE ID = '02'"), "");  // picked, not edited
    EXPECT_EQ(stored("SELECT Name FROM Elevator WHERE ID = '01'"), "01");
    EXPECT_EQ(stored("SELECT Name FROM Elevator WHERE ID = '03'"), "High");
    EXPECT_EQ(stored("SELECT UploadCode FROM Elevator WHERE ID = '03'"), "0099000000000000000000000001");
    EXPECT_EQ(stored("SELECT EID FROM Door WHERE DoorNo = '001'"), "01");

    // Deleting: asked first; No keeps it, Yes deletes it and frees the doors
    // and the access groups' rights that used it.
    exec("INSERT INTO TGSetting (TGNo, DoorNo, EID) VALUES ('01', '001', '01'), ('02', '001', '03')");
    editorUp = false;
    whenUp("frmElevatorSet", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorSet*>(d);
        EXPECT_EQ(w->txtID->text(), "01");
        answer = kva::vbNo;
        w->cmdDelete->click();
        EXPECT_EQ(w->MSHFlexGrid1->rowCount(), 3);
        answer = kva::vbYes;
        boxes.clear();
        w->cmdDelete->click();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(GetWord(1576) + "  " + GetWord(1585) + "01"));
        EXPECT_EQ(w->MSHFlexGrid1->rowCount(), 2);
        QTest::keyClick(d, Qt::Key_Escape);
    }, &editorUp);
    menu("mnuElevatorSet")->trigger();
    ASSERT_TRUE(editorUp);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Elevator WHERE ID = '01'"), "0");
    EXPECT_EQ(stored("SELECT EID FROM Door WHERE DoorNo = '001'"), "");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM TGSetting WHERE EID IS NULL AND TGNo = '01'"), "1");
    EXPECT_EQ(stored("SELECT EID FROM TGSetting WHERE TGNo = '02'"), "03");
    EXPECT_FALSE(kva::test::anyVisible("frmElevatorSet"));
}

// Delete answered No on a group that is not the first changes nothing shown:
// the boxes stay the picked group's, so Edit and Save write its own floors.
// Yes shows the first group whole, its number, name and boxes.
TEST_F(ElevatorWindows, DeleteAnsweredNoKeepsThePickedGroupsFloors) {
    const auto access = [](std::initializer_list<int> floors) {
        QString a(104, u'0');
        for (int f : floors) a[f - 1] = u'1';
        return a;
    };
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('01', 'One', ?, ''), ('02', 'Two', ?, ''),"
         " ('03', 'Three', ?, '')",
         {access({1, 2}), access({3}), access({5})});
    const auto ticked = [](frmElevatorSet* w) {
        QList<int> on;
        for (int i = 0; i < w->chkFloor.size(); ++i)
            if (w->chkFloor[i]->isChecked()) on << i + 1;
        return on;
    };
    const auto highlighted = [](frmElevatorSet* w) {
        const auto rows = w->MSHFlexGrid1->selectionModel()->selectedRows();
        return rows.size() == 1 ? w->MSHFlexGrid1->item(rows[0].row(), 0)->text() : QString("none");
    };
    bool editorUp = false;
    whenUp("frmElevatorSet", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorSet*>(d);
        EXPECT_EQ(highlighted(w), "01");
        QTest::mouseClick(w->MSHFlexGrid1->viewport(), Qt::LeftButton, {},
                          w->MSHFlexGrid1->visualItemRect(w->MSHFlexGrid1->item(2, 0)).center());
        ASSERT_EQ(w->txtID->text(), "03");
        answer = kva::vbNo;
        w->cmdDelete->click();
        EXPECT_EQ(w->txtID->text(), "03");
        EXPECT_EQ(w->txtName->text(), "Three");
        EXPECT_EQ(ticked(w), QList<int>{5});
        EXPECT_EQ(highlighted(w), "03");
        w->cmdEdit->click();
        w->txtName->setText("Third");
        w->cmdSave->click();
        EXPECT_FALSE(w->editing());
        EXPECT_EQ(ticked(w), QList<int>{5});
        EXPECT_EQ(highlighted(w), "03");
        // Yes on 02: the first group is shown whole.
        w->MSHFlexGrid1_Click(1);
        answer = kva::vbYes;
        w->cmdDelete->click();
        EXPECT_EQ(w->MSHFlexGrid1->rowCount(), 2);
        EXPECT_EQ(w->txtID->text(), "01");
        EXPECT_EQ(w->txtName->text(), "One");
        EXPECT_EQ(ticked(w), (QList<int>{1, 2}));
        EXPECT_EQ(highlighted(w), "01");
        QTest::keyClick(d, Qt::Key_Escape);
    }, &editorUp);
    menu("mnuElevatorSet")->trigger();
    ASSERT_TRUE(editorUp);
    EXPECT_EQ(stored("SELECT Access FROM Elevator WHERE ID = '03'"), access({5}));
    EXPECT_EQ(stored("SELECT Name FROM Elevator WHERE ID = '03'"), "Third");
    EXPECT_EQ(stored("SELECT Access FROM Elevator WHERE ID = '01'"), access({1, 2}));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Elevator WHERE ID = '02'"), "0");
}

// Two ticked groups of three through the picker (every elevator controller
// picked): each elevator controller gets both, in list order; the access
// door cannot be picked and gets none. The ticks are gone once the chooser
// has handed them over.
TEST_F(ElevatorWindows, TickedGroupsGoThroughThePickerToEveryElevatorController) {
    for (const char* id : {"03", "05", "07"}) {
        gm::ViewJobs::FloorBoxes b{};
        b[size_t(QString(id).toInt())] = true;
        exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES (?, ?, ?, ?)",
             {id, QString("G") + id, gm::ViewJobs::FloorAccess(b), gm::ViewJobs::FloorUploadCode(b)});
    }
    auto jobDone = [](QDialog* d) {
        auto* v = static_cast<gm::frmView*>(d);
        return v->log()->rowCount() > 1 && !v->jobRunning() && v->cmdstop->isHidden();
    };
    bool chooserUp = false, pickerUp = false;
    QList<gm::LogRow> log;
    whenUp("frmElevatorUpload", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorUpload*>(d);
        ASSERT_EQ(w->lvwGroup->topLevelItemCount(), 3);
        w->chkSelectAll->click();
        EXPECT_EQ(w->tickedGroups(), (QStringList{"03", "05", "07"}));
        w->chkSelectAll->click();
        EXPECT_TRUE(w->tickedGroups().isEmpty());
        w->lvwGroup->topLevelItem(2)->setCheckState(0, Qt::Checked);
        w->lvwGroup->topLevelItem(0)->setCheckState(0, Qt::Checked);
        whenUp("frmSelectAdr", [&](QDialog* p) {
            static_cast<gm::frmSelectAdr*>(p)->CmdSelectAll_Click();
            whenReady("frmView", jobDone, [&](QDialog* v) {
                log = static_cast<gm::frmView*>(v)->log()->entries();
                v->close();
            });
            p->findChild<QPushButton*>("cmdOK")->click();
        }, &pickerUp);
        w->cmdUpload->click();
        EXPECT_EQ(w->tickedGroups(), (QStringList{"03", "07"}));  // kept for another upload
        d->close();
    }, &chooserUp);
    menu("mnuElevatorUpload")->trigger();
    ASSERT_TRUE(chooserUp);
    ASSERT_TRUE(pickerUp);
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(groupsSent(k), (std::vector<std::string>{"03", "07"})) << k;
    EXPECT_TRUE(groupsSent("d").empty());
    EXPECT_EQ(sim->state("a").floorGroups.at("07").size(), 28u);  // 96 floors
    EXPECT_EQ(sim->state("b").floorGroups.at("07").size(), 20u);
    int succeeded = 0;
    for (const gm::LogRow& row : log)
        if (row.event.startsWith(GetWord(1587))) {
            EXPECT_EQ(row.result, GetWord(313)) << row.event.toStdString();
            ++succeeded;
        }
    EXPECT_EQ(succeeded, 6);
    EXPECT_TRUE(gm::ViewJobs::TickedFloorGroups().isEmpty());
}

// The release panel offers the elevator controllers of types 8 and 9; its
// buttons wait for a controller and stay disabled while a release is on its
// way; a pressed floor reaches the chosen controller alone, and its outcome
// reaches the command window's log.
TEST_F(ElevatorWindows, ReleasedFloorReachesTheChosenController) {
    bool panelUp = false;
    whenUp("frmElevatorCrrl", [&](QDialog* d) {
        auto* w = static_cast<frmElevatorCrrl*>(d);
        ASSERT_EQ(w->Combo1->count(), 2);
        EXPECT_EQ(w->Combo1->itemText(0), "Door 001");
        EXPECT_EQ(w->Combo1->itemData(1).toString(), "002");
        EXPECT_FALSE(w->CmdFloor[5]->isEnabled());
        EXPECT_FALSE(w->CmdFloor[64]->isVisible());
        w->Combo1->setCurrentIndex(1);
        ASSERT_TRUE(w->CmdFloor[5]->isEnabled());
        w->CmdFloor[5]->click();
        EXPECT_TRUE(w->sending());
        EXPECT_FALSE(w->CmdFloor[5]->isEnabled());
        EXPECT_TRUE(kva::test::waitUntil([w] { return !w->sending(); }));
        EXPECT_TRUE(w->CmdFloor[5]->isEnabled());
        EXPECT_EQ(w->lblResult->text(), GetWord(306) + ":Door 002  " + GetWord(313));
        // A typed text that names no controller sends nothing.
        w->Combo1->setEditText("Nowhere");
        w->CmdFloor[0]->click();
        EXPECT_FALSE(w->sending());
        EXPECT_EQ(w->lblResult->text(), floorWord(kWordNoController));
        d->close();
    }, &panelUp);
    menu("mnuElevatorCtrl")->trigger();
    ASSERT_TRUE(panelUp);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    const auto b = sim->state("b").floorReleases;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].floors, std::vector<int>{6});
    EXPECT_EQ(b[0].mask, "04" + std::string(14, '0'));
    EXPECT_TRUE(sim->state("a").floorReleases.empty());

    // The outcome is a row of the command window's log as well: the next
    // command window shows it.
    QStringList released;
    whenReady("frmView", [](QDialog* d) { return !static_cast<gm::frmView*>(d)->jobRunning(); },
              [&](QDialog* d) {
                  for (const gm::LogRow& r : static_cast<gm::frmView*>(d)->log()->entries())
                      if (r.event == GetWord(306) + ":Door 002") released << r.result;
                  d->close();
              });
    main->toolButton("view")->trigger();
    EXPECT_EQ(released, QStringList{GetWord(313)});
}
