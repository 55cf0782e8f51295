// The controller tree and the property sheet on a real site database: rows
// through the sheet and back, adding, cancelling, deleting, the commands that
// hand a word to the command window, the version query over the link, and
// the tree as the operator reaches it from the main window.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/collection/recordlengths.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmadvanced.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/site/frmtime.h"
#include "gatemind/site/sitewords.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/link/controllers.h"
#include "gatemind/link/linksession.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmselectadr.h"
#include "gatemind/windows/frmview.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/login.h"
#include "tests/support/modal.h"
#include "tests/support/whenready.h"
#include "tests/support/testsite.h"
#include "tests/gatemind/collection/layoutrecords.h"
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QComboBox>
#include <QDir>
#include <QMap>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using gm::Module1::GetWord;
using namespace gm::site;

namespace {

using kva::test::anyVisible;
using kva::test::whenUp;

using Way = kva::test::LeaveBy;
using kva::test::leaveDialog;

// Every table whose rows belong to one controller.
const QStringList kDoorTables = {"Door",   "TGSetting",   "DoorConnect", "Reader",      "DoorKey",
                                 "Person", "Upload_Temp", "DoorCounter", "DelCode_Temp"};


class SiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        ASSERT_TRUE(kva::schema::ensureLoginTables(db, &err)) << err.toStdString();
        settings.CommMode = 3;
        settings.ComInterface = "232";
        ctx.settings = &settings;
        ctx.status = [this](const QString& t) { statuses << t; };
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return answerFor ? answerFor(c.prompt) : answer;
        });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        gm::setCommandWindowOpener({});
        gm::DataKVA::instance().reset();
    }

    void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, values, &err)) << sql.toStdString() << " " << err.toStdString();
    }
    void addDoor(const QString& doorNo, const QString& description, int model = 9, int elevator = 0) {
        exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator, Holiday)"
             " VALUES (?, ?, '01', ?, 8, ?, '20')",
             {doorNo, description, model, elevator});
    }
    int count(const QString& table, const QString& doorNo) {
        return kva::db::scalar(db, "SELECT COUNT(*) FROM " + kva::db::quoteIdent(table) + " WHERE DoorNo = ?",
                               {doorNo})
            .toInt();
    }
    // Every column of a door's row, as text ("<null>" for no value).
    QMap<QString, QString> row(const QString& doorNo) {
        QSqlQuery q(db);
        EXPECT_TRUE(kva::db::exec(q, "SELECT * FROM Door WHERE DoorNo = ?", {doorNo}));
        QMap<QString, QString> out;
        if (!q.next()) return out;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            out[r.fieldName(i)] = r.isNull(i) ? QStringLiteral("<null>") : r.value(i).toString();
        return out;
    }
    QStringList nodeTexts(const frmCtr& tree) {
        QStringList out;
        for (int i = 0; i < tree.TreeView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* n = tree.TreeView1->topLevelItem(i);
            out << n->text(0);
            for (int c = 0; c < n->childCount(); ++c) out << "  " + n->child(c)->text(0);
        }
        return out;
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    gm::ConsoleSettings settings;
    SiteContext ctx;
    QStringList statuses, boxes;
    int answer = kva::vbYes;
    std::function<int(const QString&)> answerFor;  // when set, in place of `answer`
};

// A full row, every column the sheet owns holding a value the sheet shows,
// goes through the sheet and back unchanged.
TEST_F(SiteTest, FullRowLoadsAndSavesUnchanged) {
    struct Case {
        const char* line;
        QVariantList values;  // in the order of the INSERT below
    };
    const Case cases[] = {
        // An access controller behind a hub on the network, card + keyed PIN.
        {"232", {"Front door", "A03", "07", "127.0.0.5", 2, 1, 1, 0, 0, 1101, 15, 3, 12, "10", "TZ1", 1, 1, 1,
                 "TZ2", 3000, 500, 1, 4, 10, 1, "0100100040", "AL1", "TZ4", 1, 1, "05"}},
        // An elevator multi-reader controller on a 422 line, PID cards, not polled.
        {"422", {"Lift", "A12", "99", "", 0, 0, 0, 1, 1, 2010, 29, 2, 0, "98", "TZ1", 0, 0, 2, "TZ2", 400, 200, 0,
                 10, 11, 0, "", "AL1", "TZ4", 0, 0, "99"}},
        // An attendance controller: PIN only, monitoring off, nothing else.
        {"485", {"Clock", "A01", "00", "", 3, 0, 0, 0, 0, 2000, 20, 0, 0, "3", "TZ1", 0, 1, 0, "TZ2", 0, 0, 0, 1, 4,
                 0, "1", "AL1", "TZ4", 0, 0, "00"}},
    };
    for (const Case& c : cases) {
        settings.ComInterface = c.line;
        exec("DELETE FROM Door");
        QVariantList values{"004"};
        values << c.values;
        exec("INSERT INTO Door (DoorNo, Description, Channel, Address, IPphone, Password, ConnectMode, CompareID,"
             " CompareTG, IsElevator, Watch, Holiday, X, Y, DoorOpenSec, TimeZone, MultiController, Polling, AnT,"
             " cardTZ, UploadTimeOut, RevTimeOut, ShowName, ReaderType, CardDigits, ValidityDate, Ruzividu, alarmTZ,"
             " FreeAccessTZ, \"8700\", Safety, TrialError) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
             " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             values);
        const auto before = row("004");
        frmCtrProperty sheet(ctx, "pro,004");
        sheet.LoadValue("004");
        ASSERT_TRUE(sheet.cmdOK_Click()) << c.line << " " << boxes.join(" | ").toStdString();
        EXPECT_EQ(row("004"), before) << c.line;
    }
}

TEST_F(SiteTest, SheetShowsTheStoredRow) {
    exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, Watch, Holiday, X, Password)"
         " VALUES ('005', 'Store', '02', 10, 11, 1011, 17, 2, 1)");
    frmCtrProperty sheet(ctx, "pro,005");
    sheet.LoadValue("005");
    EXPECT_EQ(sheet.txtDsc->text(), "Store");
    EXPECT_EQ(sheet.cboReaderType->currentIndex(), 9);
    EXPECT_EQ(sheet.cboReaderID->currentText(), "PID");
    EXPECT_TRUE(sheet.chkWatch->isChecked());
    EXPECT_TRUE(sheet.chkperson->isChecked());
    EXPECT_FALSE(sheet.chkautomode->isChecked());  // d3 and d4 exclude each other
    EXPECT_TRUE(sheet.chkantipass->isChecked());
    EXPECT_EQ(sheet.chkrepeat->currentText(), "7");
    EXPECT_TRUE(sheet.chkSavePushButton->isChecked());
    EXPECT_FALSE(sheet.chkErrCode->isChecked());
    EXPECT_TRUE(sheet.OpCard[1]->isChecked());
    // The multi-reader layout: open-door modes, release and monitoring off.
    EXPECT_FALSE(sheet.Frame6->isEnabled());
    EXPECT_FALSE(sheet.txtSec->isEnabled());
    EXPECT_TRUE(sheet.CmdVersion->isHidden());
    EXPECT_FALSE(sheet.cmdAdvanced->isHidden());
    EXPECT_TRUE(sheet.SSTab1->isTabVisible(2));
    // Saved back: the PIN mode of the multi-reader model is 0, d3 is dropped.
    ASSERT_TRUE(sheet.cmdOK_Click());
    EXPECT_EQ(row("005").value("Password"), "0");
    EXPECT_EQ(row("005").value("Watch"), "1001");
    // Its TrialError was empty: the box showed "00", which is stored.
    EXPECT_EQ(row("005").value("TrialError"), "00");
}

TEST_F(SiteTest, AddingThenCancellingLeavesNoRowInAnyTable) {
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    for (Way way : {Way::Cancel, Way::Escape, Way::Close}) {
        frmCtr tree(ctx);
        bool up = false;
        whenUp("frmCtrProperty", [&](QDialog* d) {
            auto* sheet = static_cast<frmCtrProperty*>(d);
            EXPECT_EQ(sheet->doorNo(), "001");
            sheet->cboReaderType->setCurrentIndex(8);
            sheet->cboReaderType_Click();
            sheet->cboReaderID->setCurrentIndex(1);
            sheet->Combo2->setCurrentIndex(1);
            leaveDialog(d, way);
        }, &up);
        tree.mnuAdd_Click();
        ASSERT_TRUE(up);
        EXPECT_EQ(tree.TreeView1->topLevelItemCount(), 0);
        for (const QString& table : kDoorTables) EXPECT_EQ(count(table, "001"), 0) << table.toStdString();
    }
}

TEST_F(SiteTest, AddingAndSavingGivesOneRightsRowPerGroup) {
    for (int groups : {3, 0}) {
        exec("DELETE FROM Door");
        exec("DELETE FROM TimeGroup");
        exec("DELETE FROM TGSetting");
        for (int g = 1; g <= groups; ++g) exec("INSERT INTO TimeGroup (TGNo) VALUES (?)", {QString::number(g)});
        // Rows an earlier controller of that number left behind.
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal) VALUES ('1', '001', 1)");
        addDoor("002", "Side");
        frmCtr tree(ctx);
        bool up = false;
        whenUp("frmCtrProperty", [&](QDialog* d) {
            auto* sheet = static_cast<frmCtrProperty*>(d);
            sheet->cboReaderType->setCurrentIndex(4);  // R610
            sheet->cboReaderType_Click();
            EXPECT_EQ(sheet->txtTimeOut->text(), "3000");
            EXPECT_EQ(sheet->txtRevTimeOut->text(), "500");
            sheet->cboReaderID->setCurrentIndex(0);
            sheet->Combo2->setCurrentIndex(4);
            ASSERT_TRUE(sheet->cmdOK_Click()) << boxes.join(" | ").toStdString();
        }, &up);
        tree.mnuAdd_Click();
        ASSERT_TRUE(up);
        EXPECT_EQ(count("TGSetting", "001"), groups);
        EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM TGSetting WHERE DoorNo = '001' AND ZZ = '00' AND Legal = 0"
                                      " AND Limits = 0 AND Time1 = 0 AND Time8 = 0")
                      .toInt(),
                  groups);
        const auto r = row("001");
        EXPECT_EQ(r.value("Description"), GetWord(356) + "001");
        EXPECT_EQ(r.value("Watch"), "2000");
        EXPECT_EQ(r.value("Holiday"), "20");
        EXPECT_EQ(r.value("UploadTimeOut"), "3000");
        EXPECT_EQ(r.value("ReaderType"), "5");
        EXPECT_EQ(r.value("Address"), "04");
        EXPECT_EQ(r.value("TimeZone"), "<null>");
        EXPECT_EQ(nodeTexts(tree), QStringList({GetWord(356) + "001", "Side"}));
    }
}

TEST_F(SiteTest, SaveThatFailsSaysWhyAndKeepsOkUsable) {
    addDoor("003", "Gate");
    frmCtrProperty sheet(ctx, "pro,003");
    sheet.LoadValue("003");
    sheet.txtTimeOut->setText("");
    EXPECT_FALSE(sheet.cmdOK_Click());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], siteWord(kWordNumberRange).arg(0).arg(32767));
    EXPECT_TRUE(sheet.cmdOK->isEnabled());
    // The controller was deleted meanwhile: nothing is stored, and it says so.
    sheet.txtTimeOut->setText("400");
    exec("DELETE FROM Door");
    EXPECT_FALSE(sheet.cmdOK_Click());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith(siteWord(kWordNotStored))) << boxes[1].toStdString();
    EXPECT_TRUE(sheet.cmdOK->isEnabled());
    EXPECT_TRUE(row("003").isEmpty());
    // Only digits go into the number boxes.
    sheet.txtSec->clear();
    QTest::keyClicks(sheet.txtSec, "4a.%9");
    EXPECT_EQ(sheet.txtSec->text(), "49");
}

TEST_F(SiteTest, DeletingRemovesEveryRowAndSettingsKeyOfThatController) {
    // The stored record pointers, where the site keeps them in a table.
    if (!kva::db::tableExists(db, "DoorCounter"))
        exec("CREATE TABLE DoorCounter (DoorNo VARCHAR(10) NOT NULL PRIMARY KEY, GetCounter INTEGER NOT NULL DEFAULT 0)");
    // Card deletions still owed, made by the first deletion left unanswered.
    if (!kva::db::tableExists(db, "DelCode_Temp"))
        exec("CREATE TABLE DelCode_Temp (ID VARCHAR(50), DoorNo VARCHAR(10))");
    for (const char* door : {"001", "002"}) {
        exec("INSERT INTO DoorCounter (DoorNo, GetCounter) VALUES (?, 77)", {door});
        addDoor(door, QString("Door %1").arg(door), 10);
        exec("INSERT INTO TGSetting (TGNo, DoorNo) VALUES ('1', ?)", {door});
        exec("INSERT INTO DoorConnect (DoorNo, State) VALUES (?, 1)", {door});
        exec("INSERT INTO Reader (DoorNo, RdsNo, Description) VALUES (?, ?, 'r')", {door, QString("0%1").arg(door)});
        exec("INSERT INTO DoorKey (DoorNo, Pincode1) VALUES (?, '1234')", {door});
        exec("INSERT INTO Person (ID, DoorNo, Mode) VALUES ('00012345', ?, '1')", {door});
        exec("INSERT INTO Upload_Temp (ID, DoorNo) VALUES ('00012345', ?)", {door});
        exec("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES ('00012345', ?)", {door});
        for (const char* key : {"GetCounter", "GoBackCounter", "GoBackTimes"})
            kva::SaveSetting("DI-Roriz", "Rev", QString(key) + door, "77");
        kva::SaveSetting("DI-Roriz", "DooRevNum", QString("DooRevNum") + door, "8000");
    }
    gm::DoorState state;
    state.GetCounter = 55;
    state.counterKnown = true;
    state.GoBackCounter = 3;
    state.GoBackTimes = 2;
    state.BadDataTimes = 1;
    state.DoorRevNum = 8000;
    gm::doorStates().set(1, state);
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    ASSERT_EQ(tree.selectedDoor(), "001");

    answer = kva::vbNo;  // the question names it; No keeps it
    tree.mnuDelete_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], siteWord(kWordDeleteController).arg("001", "Door 001"));
    EXPECT_EQ(count("Door", "001"), 1);

    // The controller still owes a deletion: the box names the card and
    // offers to send it first; No deletes the controller all the same.
    const QString owes = siteWord(kWordDoorOwes).section("%1", 0, 0);
    answerFor = [&](const QString& prompt) { return int(prompt.startsWith(owes) ? kva::vbNo : kva::vbYes); };
    const QString card = gm::cardrights::stillOpensText({{"00012345", "001", "Door 001"}});
    // A failing step rolls the whole delete back and is shown.
    exec("CREATE TRIGGER keepReaders BEFORE DELETE ON Reader BEGIN SELECT RAISE(ABORT, 'readers locked'); END");
    tree.mnuDelete_Click();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[2], siteWord(kWordDoorOwes).arg("001", "Door 001", card));
    EXPECT_TRUE(boxes[3].startsWith(siteWord(kWordNotDeleted))) << boxes[3].toStdString();
    for (const QString& table : kDoorTables) EXPECT_EQ(count(table, "001"), 1) << table.toStdString();
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Rev", "GetCounter001"), "77");
    exec("DROP TRIGGER keepReaders");

    // Deleted without its deletion sent: the last box says plainly which
    // card the controller keeps.
    tree.mnuDelete_Click();
    ASSERT_EQ(boxes.size(), 7);
    EXPECT_EQ(boxes[6], siteWord(kWordDoorKeepsCards).arg("001", "Door 001", card));
    for (const QString& table : kDoorTables) {
        EXPECT_EQ(count(table, "001"), 0) << table.toStdString();
        EXPECT_EQ(count(table, "002"), 1) << table.toStdString();
    }
    for (const char* key : {"GetCounter", "GoBackCounter", "GoBackTimes"}) {
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Rev", QString(key) + "001", "gone"), "gone") << key;
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Rev", QString(key) + "002"), "77") << key;
    }
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001", "gone"), "gone");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum002"), "8000");
    EXPECT_EQ(gm::doorStates().value(1).GetCounter, 0);
    EXPECT_EQ(gm::doorStates().value(1).DoorRevNum, 0);
    EXPECT_EQ(nodeTexts(tree), QStringList({"Door 002", "  r"}));
    EXPECT_TRUE(tree.selectedDoor().isEmpty());
    EXPECT_FALSE(tree.item("mnuDelete")->isEnabled());
}

// What door 001's counter row holds undecided when the tree deletes the
// door: a record held for its length (the door's first record, its length
// not known yet) and a repeat waiting for its controller's next answer.
// Where damaged.txt cannot be written the delete is refused whole and the
// row keeps both; once it can, both are kept there and named, and the row
// goes. A door added again where another console's download left a counter
// row holding a record (written after the delete) keeps that one too and
// starts without it.
TEST_F(SiteTest, WhatADoorHeldIsKeptWhenItsRowGoes) {
    addDoor("001", "Door 001", 5);
    const QDateTime t(QDate(2024, 4, 2), QTime(8, 15));
    const auto heldBook = [&](const QString& card, QByteArray* record) {
        *record = QByteArray::fromStdString(
            layoutrec::build({.readerType = 5, .cardDigits = 8, .card = card.toStdString(), .time = t}));
        gm::older::LengthBook book;
        book.setLayout(5, 8);
        EXPECT_TRUE(book.judge(*record, {}).held);  // a door's first record: held unread
        return book.text();
    };
    QByteArray held, again;
    const QString book = heldBook("77099884", &held);
    const QByteArray repeat = QByteArray::fromStdString(
        layoutrec::build({.readerType = 5, .cardDigits = 8, .card = "77099885", .time = t, .count = 3}));
    exec("INSERT INTO DoorCounter (DoorNo, GetCounter, RecordLengths, HeldRepeats) VALUES ('001', 4, ?, ?)",
         {book, QString::fromLatin1(repeat)});
    const QString kept = site.path("001damaged.txt");
    const auto keptText = [&] {
        QFile f(kept);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const auto named = [&](const QByteArray& record) {
        QFile log(kva::errorLogFile());
        if (!log.open(QIODevice::ReadOnly)) return qsizetype(-1);
        return QString::fromUtf8(log.readAll()).split('\n').filter(QString::fromLatin1(record)).filter(kept).size();
    };
    frmCtr tree(ctx);
    answerFor = [](const QString&) { return int(kva::vbYes); };
    ASSERT_TRUE(QDir().mkpath(kept));
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    tree.mnuDelete_Click();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().startsWith(siteWord(kWordNotDeleted))) << boxes.last().toStdString();
    EXPECT_EQ(count("Door", "001"), 1);
    EXPECT_EQ(kva::db::scalar(db, "SELECT RecordLengths FROM DoorCounter WHERE DoorNo = '001'").toString(), book);
    EXPECT_EQ(named(held), 0);

    ASSERT_TRUE(QDir(kept).removeRecursively());
    tree.TreeView1_NodeClick(tree.doorNode("001"));
    tree.mnuDelete_Click();
    EXPECT_EQ(count("Door", "001"), 0);
    EXPECT_EQ(count("DoorCounter", "001"), 0);
    EXPECT_EQ(keptText(), held + "\r\n" + repeat + "\r\n");
    EXPECT_EQ(named(held), 1);
    EXPECT_EQ(named(repeat), 1);

    exec("INSERT INTO DoorCounter (DoorNo, GetCounter, RecordLengths) VALUES ('001', 9, ?)",
         {heldBook("77099886", &again)});
    bool up = false;
    whenUp("frmCtrProperty", [&](QDialog* d) {
        auto* sheet = static_cast<frmCtrProperty*>(d);
        EXPECT_EQ(sheet->doorNo(), "001");
        sheet->cboReaderType->setCurrentIndex(4);  // R610
        sheet->cboReaderType_Click();
        sheet->cboReaderID->setCurrentIndex(1);
        sheet->Combo2->setCurrentIndex(1);
        EXPECT_TRUE(sheet->cmdOK_Click()) << boxes.join(" | ").toStdString();
    }, &up);
    tree.mnuAdd_Click();
    ASSERT_TRUE(up);
    EXPECT_EQ(count("Door", "001"), 1);
    EXPECT_EQ(keptText(), held + "\r\n" + repeat + "\r\n" + again + "\r\n");
    EXPECT_EQ(named(again), 1);
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM DoorCounter WHERE DoorNo = '001' AND (GetCounter <> 0 OR "
                                  "RecordLengths IS NOT NULL)")
                  .toInt(),
              0);
}

TEST_F(SiteTest, ControllersWithOneDescriptionBothShowAndSelectByNumber) {
    addDoor("001", "Gate", 10);
    addDoor("002", "Gate", 3, 1);
    exec("INSERT INTO Reader (DoorNo, RdsNo, Description) VALUES ('001', '0001', 'Gate')");
    frmCtr tree(ctx);
    EXPECT_EQ(nodeTexts(tree), QStringList({"Gate", "  Gate", "Gate"}));
    EXPECT_EQ(tree.doorNode("002")->data(0, frmCtr::PictureRole).toString(), "ctrR510");
    tree.TreeView1_NodeClick(tree.TreeView1->topLevelItem(1));
    EXPECT_EQ(tree.selectedDoor(), "002");
    EXPECT_EQ(tree.item("mnuEarseVM")->text(), GetWord(1690));  // an elevator
    EXPECT_FALSE(tree.item("munAddRds")->isEnabled());
    tree.TreeView1_NodeClick(tree.TreeView1->topLevelItem(0));
    EXPECT_EQ(tree.selectedDoor(), "001");
    EXPECT_EQ(tree.item("mnuEarseVM")->text(), GetWord(1684));
    EXPECT_TRUE(tree.item("munAddRds")->isEnabled());
    EXPECT_EQ(tree.item("mnuOpenDoor")->text(), GetWord(306) + GetWord(1640));

    // A reader click leaves the controller selected; the pop-up is the reader's.
    tree.TreeView1_NodeClick(tree.TreeView1->topLevelItem(0)->child(0));
    EXPECT_EQ(SelReader(), "0001");
    EXPECT_EQ(tree.selectedDoor(), "001");
    QMenu* shown = nullptr;
    tree.setMenuExec([&](QMenu* m, const QPoint&) {
        shown = m;
        return nullptr;
    });
    tree.popupMenu(QPoint());
    EXPECT_EQ(shown, tree.mnuReader);
    // A controller pop-up disables the controller commands when it closes.
    tree.TreeView1_NodeClick(tree.TreeView1->topLevelItem(1));
    tree.popupMenu(QPoint());
    EXPECT_EQ(shown, tree.mnuSetCtr);
    for (const char* off : {"mnuDelete", "mnuProperty", "mnuClear", "mnuOpenDoor"})
        EXPECT_FALSE(tree.item(off)->isEnabled()) << off;
    EXPECT_TRUE(tree.item("mnuAdd")->isEnabled());

    // Saving one of them keeps the name and warns about the other.
    frmCtrProperty sheet(ctx, "pro,002");
    sheet.LoadValue("002");
    ASSERT_TRUE(sheet.cmdOK_Click());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], siteWord(kWordSameDescription).arg("001"));
    EXPECT_EQ(row("002").value("Description"), "Gate");
}

// Every command of the tree's menus and toolbar: its question, and the word
// it hands over (to the command window directly, or through the clock dialog
// and the controller picker, each answered OK here). A declined question
// hands nothing over; with no controller only "time" and "gettime" react.
TEST_F(SiteTest, CommandsHandTheirWordToTheCommandWindow) {
    addDoor("003", "Gate", 9);
    addDoor("004", "Lift", 10);
    exec("INSERT INTO Reader (DoorNo, RdsNo, Description) VALUES ('004', '0007', 'r')");
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("003"));

    QStringList opened;
    gm::setCommandWindowOpener(
        [&](const QString& word, const QString& door, QWidget*) { opened << word + "@" + door; });
    // The clock dialog and the picker: each noted and answered OK.
    QStringList dialogs;
    QTimer answerer;
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || (d->objectName() != "frmTime" && d->objectName() != "frmSelectAdr")) return;
        dialogs << d->objectName();
        d->findChild<QPushButton*>("cmdOK")->click();
    });
    answerer.start();
    struct Case {
        const char* command;  // a menu item, or "tb_" + a toolbar key
        int answer;
        QString question;  // "" none
        QStringList dialogs;
        QString handed;  // "" nothing
    };
    const QStringList clock{"frmTime"}, picker{"frmSelectAdr"}, clockPicker{"frmTime", "frmSelectAdr"};
    const Case cases[] = {
        {"mnuSetupCtr", kva::vbYes, "", {}, "Setup@003"},
        {"mnuSearchCtr", kva::vbYes, "", {}, "Search@003"},
        {"mnuTime", kva::vbYes, "", clock, "Time@003"},
        {"mnuSetHoliday", kva::vbYes, "", {}, "SetHoliday@003"},
        {"mnuAutoClass", kva::vbYes, "", {}, "AutoClass@003"},
        {"mnuTZsetting", kva::vbYes, "", {}, "tz@003"},
        {"mnuUploadCardTZsetting", kva::vbYes, "", {}, "cardtz@003"},
        {"mnuFreeAccessTZ", kva::vbYes, "", {}, "FreeAccesstz@003"},
        {"mnuOpenDoor", kva::vbYes, "", {}, "opendoor@003"},
        {"mnuDelRecord", kva::vbYes, GetWord(1727) + "?", {}, "DelRecord@003"},
        {"mnuDelRecord", kva::vbNo, GetWord(1727) + "?", {}, ""},
        {"mnuDelPAM", kva::vbYes, GetWord(543), {}, "DelPAM@003"},
        {"mnuDelPAM", kva::vbNo, GetWord(543), {}, ""},
        {"mnuEarseZM", kva::vbYes, GetWord(1680), {}, "ZM@003"},
        {"mnuEarseZM", kva::vbNo, GetWord(1680), {}, ""},
        {"mnuEarseVM", kva::vbYes, GetWord(1681), {}, "VM@003"},
        {"mnuEarseVM", kva::vbNo, GetWord(1681), {}, ""},
        {"mnuEarseHM", kva::vbYes, GetWord(1679), {}, "HM@003"},
        {"mnuEarseHM", kva::vbNo, GetWord(1679), {}, ""},
        {"mnuResetBatch", kva::vbYes, GetWord(1642), {}, "ReSetBatch@003"},
        // The reader commands act on the reader's own controller.
        {"mnuUploadReaderParameter", kva::vbYes, "", {}, "UploadReaderParameter@004"},
        {"mnuFreeAccessTZbyReader", kva::vbYes, "", {}, "FreeAccessTZbyReader@004"},
        {"mnuOpenReader", kva::vbYes, "", {}, "OpenReader@004"},
        {"tb_setup", kva::vbYes, "", picker, "SetupAll@"},
        {"tb_search", kva::vbYes, "", picker, "SearchAll@"},
        {"tb_tz", kva::vbYes, "", picker, "tzAll@"},
        {"tb_time", kva::vbYes, "", clockPicker, "TimeAll@"},
        {"tb_gettime", kva::vbYes, "", picker, "GetTime@"},
        {"tb_holy", kva::vbYes, "", picker, "SetHolidayAll@"},
        {"tb_opendoor", kva::vbYes, "", picker, "OpenDoorAll@"},
        {"tb_refresh", kva::vbYes, "", {}, ""},
    };
    tree.TreeView1_NodeClick(tree.doorNode("003"));
    tree.TreeView1_NodeClick(tree.doorNode("004")->child(0));
    ASSERT_EQ(tree.selectedDoor(), "003");
    for (const Case& c : cases) {
        opened.clear();
        boxes.clear();
        dialogs.clear();
        answer = c.answer;
        tree.findChild<QAction*>(c.command)->trigger();
        EXPECT_EQ(boxes, c.question.isEmpty() ? QStringList() : QStringList{c.question}) << c.command;
        EXPECT_EQ(dialogs, c.dialogs) << c.command;
        EXPECT_EQ(opened, c.handed.isEmpty() ? QStringList() : QStringList{c.handed}) << c.command;
    }

    // No controller: the toolbar's words that need one do nothing.
    exec("DELETE FROM Door");
    tree.toolButton("refresh")->trigger();
    for (const char* key : {"setup", "search", "tz", "time", "gettime", "holy", "opendoor"}) {
        opened.clear();
        dialogs.clear();
        tree.toolButton(key)->trigger();
        const bool reacts = QLatin1String(key) == "time" || QLatin1String(key) == "gettime";
        EXPECT_EQ(!dialogs.isEmpty(), reacts) << key;
        EXPECT_EQ(!opened.isEmpty(), reacts) << key;
    }
}

// The block-card command asks for the first and the last card (the last
// proposed as the 10000 cards that share the first one's leading digits),
// leaves them for the command window and hands it the word; an empty answer
// or Cancel in either box opens nothing.
TEST_F(SiteTest, BlockCardCommandAsksTheRangeThenHandsItOn) {
    addDoor("003", "Gate", 13);
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("003"));
    QStringList opened;
    gm::setCommandWindowOpener([&](const QString& word, const QString& door, QWidget*) {
        opened << word + "@" + door + ":" + gm::ViewJobs::blockCardStart() + "-" + gm::ViewJobs::blockCardEnd();
    });
    struct Case {
        QStringList answers;  // what the operator types in the two boxes ("" cancels)
        QStringList defaults;
        QString handed;
    };
    const Case cases[] = {
        {{"66660000", "66669999"}, {"66660000", "66669999"}, "SetBlockCardNo@003:66660000-66669999"},
        {{"12345678", "12350000"}, {"66660000", "12349999"}, "SetBlockCardNo@003:12345678-12350000"},
        {{"", ""}, {"66660000"}, ""},
        {{"12345678", ""}, {"66660000", "12349999"}, ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        QStringList defaults, prompts;
        int n = 0;
        kva::setInputBoxHandler([&](const QString& prompt, const QString&, const QString& def) {
            prompts << prompt;
            defaults << def;
            return c.answers.value(n++);
        });
        tree.item("mnuSetBlockCardNo")->trigger();
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(prompts.value(0), GetWord(1347));
        EXPECT_EQ(opened, c.handed.isEmpty() ? QStringList() : QStringList{c.handed});
    }
    kva::setInputBoxHandler({});
}

// The clock dialog from the tree's "Adjust Time": the computer's clock leaves
// no fixed time, a time of the operator's own is left for the command window
// as it was chosen, the seconds choice is stored and comes back at the next
// opening; every other way out changes nothing and opens nothing.
const QString kShown = QStringLiteral("yyyy/MM/dd HH:mm:ss");
QString shown(frmTime* t) { return t->DTPicker1->value().value_or(QDateTime()).toString(kShown); }

TEST_F(SiteTest, ClockDialogLeavesTheTimeAndTheSecondsChoice) {
    addDoor("003", "Gate", 9);
    frmCtr tree(ctx);
    tree.TreeView1_NodeClick(tree.doorNode("003"));
    QStringList opened;
    gm::setCommandWindowOpener(
        [&](const QString& word, const QString& door, QWidget*) { opened << word + "@" + door; });
    gm::ViewJobs::setTimeToSet(QString());
    settings.CheckTime = true;
    const QDateTime chosen(QDate(2031, 7, 15), QTime(10, 20, 30));
    struct Run {
        Way way;
        bool custom, withSeconds;
        bool ok;
    };
    const Run runs[] = {
        {Way::Cancel, true, false, false}, {Way::Escape, true, false, false}, {Way::Close, true, false, false},
        {Way::Cancel, false, false, true},  // OK: the computer's clock, without seconds
        {Way::Cancel, true, true, true},    // OK: the chosen time, with seconds
    };
    for (const Run& r : runs) {
        opened.clear();
        const QString timeBefore = gm::ViewJobs::timeToSet();
        const bool secondsBefore = settings.CheckTime;
        bool up = false, preselected = false, running = false, kept = false, restarted = false;
        whenUp("frmTime", [&](QDialog* d) {
            auto* t = static_cast<frmTime*>(d);
            preselected = t->OpWithSec->isChecked() == secondsBefore && t->OpComputer->isChecked();
            // The computer's clock, running.
            site.clock().advance(5000);
            t->Timer1_Timer();
            running = t->Timer1->isActive() && shown(t) == site.clock().now().toString(kShown);
            // Back from a chosen time to the computer's: the clock runs again from now.
            t->OpCustom->click();
            t->DTPicker1->setDateTime(chosen.addDays(3));
            t->OpComputer->click();
            restarted = t->Timer1->isActive() && shown(t) == site.clock().now().toString(kShown);
            if (r.custom) {
                t->OpCustom->click();
                t->DTPicker1->setDateTime(chosen);
                site.clock().advance(5000);
                kept = !t->Timer1->isActive() && shown(t) == chosen.toString(kShown);
            }
            (r.withSeconds ? t->OpWithSec : t->OpWithoutSec)->click();
            if (r.ok) t->cmdOK->click();
            else leaveDialog(d, r.way);
        }, &up);
        tree.item("mnuTime")->trigger();
        ASSERT_TRUE(up);
        EXPECT_TRUE(preselected);
        EXPECT_TRUE(running);
        EXPECT_TRUE(restarted);
        EXPECT_EQ(kept, r.custom);
        if (!r.ok) {
            EXPECT_EQ(gm::ViewJobs::timeToSet(), timeBefore);
            EXPECT_EQ(settings.CheckTime, secondsBefore);
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        EXPECT_EQ(gm::ViewJobs::timeToSet(), r.custom ? "2031/07/15 10:20:30" : "");
        EXPECT_EQ(settings.CheckTime, r.withSeconds);
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "CheckTime"), r.withSeconds ? "True" : "False");
        EXPECT_EQ(opened, QStringList{"Time@003"});
    }
    gm::ViewJobs::setTimeToSet(QString());
}

// The Advanced button: the dialog shows the controller's text, OK's text is
// stored with the sheet, every other way out keeps it; confirming the time
// announcement switches off the sheet's door monitoring and the time
// segments. A new controller starts from the dialog's first entries.
TEST_F(SiteTest, AdvancedOptionsAreEditedThroughTheSheet) {
    exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, Watch, Holiday, Ruzividu)"
         " VALUES ('004', 'Lift', '01', 10, 8, '1000', '20', '0010001330')");
    frmCtrProperty sheet(ctx, "pro,004");
    sheet.LoadValue("004");
    ASSERT_FALSE(sheet.cmdAdvanced->isHidden());
    ASSERT_TRUE(sheet.chkWatch->isChecked());
    for (Way way : {Way::Cancel, Way::Escape, Way::Close}) {
        bool up = false;
        whenUp("frmAdvanced", [&](QDialog* d) {
            auto* a = static_cast<frmAdvanced*>(d);
            EXPECT_TRUE(a->opCustomMsg->isChecked());
            EXPECT_TRUE(a->opLockOff->isChecked());
            EXPECT_EQ(a->Combo2->currentText(), GetWord(1521));
            EXPECT_EQ(a->CmbCardFormat->count(), 6);
            EXPECT_EQ(a->CmbCardFormat->currentText(), GetWord(1730));
            EXPECT_TRUE(a->opFloor[2]->isChecked());
            EXPECT_TRUE(a->Frame4->isHidden());
            a->opLockOn->click();
            leaveDialog(d, way);
        }, &up);
        sheet.cmdAdvanced->click();
        ASSERT_TRUE(up);
        EXPECT_EQ(sheet.values().ruzividu.toString(), "0010001330");
    }

    boxes.clear();
    bool up = false;
    whenUp("frmAdvanced", [&](QDialog* d) {
        auto* a = static_cast<frmAdvanced*>(d);
        a->chkauto->click();  // Yes to word 1549
        EXPECT_EQ(a->Combo2->currentIndex(), 0);
        a->opLockOn->click();
        a->chkShowEmpID->click();
        a->cmdOK->click();
    }, &up);
    sheet.cmdAdvanced->click();
    ASSERT_TRUE(up);
    EXPECT_EQ(boxes, QStringList{GetWord(1549)});
    EXPECT_FALSE(sheet.chkWatch->isChecked());
    ASSERT_TRUE(sheet.cmdOK_Click());
    EXPECT_EQ(row("004").value("Ruzividu"), "0011110330");

    // A new R520: no row to read; the dialog's first entries.
    frmCtrProperty add(ctx, "add,005");
    add.cboReaderType->setCurrentIndex(3);
    add.cboReaderType_Click();
    ASSERT_FALSE(add.cmdAdvanced->isHidden());
    up = false;
    whenUp("frmAdvanced", [&](QDialog* d) {
        auto* a = static_cast<frmAdvanced*>(d);
        EXPECT_EQ(a->Combo2->currentIndex(), 0);
        EXPECT_EQ(a->CmbCardFormat->currentText(), GetWord(1735));
        EXPECT_TRUE(a->opFloor[1]->isChecked());
        a->cmdOK->click();
    }, &up);
    add.cmdAdvanced->click();
    ASSERT_TRUE(up);
    EXPECT_EQ(add.values().ruzividu.toString(), "0000000020");

    // A stored empty text: nothing chosen in either list.
    exec("UPDATE Door SET Ruzividu = '' WHERE DoorNo = '004'");
    frmCtrProperty empty(ctx, "pro,004");
    empty.LoadValue("004");
    up = false;
    whenUp("frmAdvanced", [&](QDialog* d) {
        auto* a = static_cast<frmAdvanced*>(d);
        EXPECT_EQ(a->Combo2->currentIndex(), -1);
        EXPECT_EQ(a->CmbCardFormat->currentIndex(), -1);
        a->cmdOK->click();
    }, &up);
    empty.cmdAdvanced->click();
    ASSERT_TRUE(up);
    EXPECT_EQ(empty.values().ruzividu.toString(), "0000000020");
}

TEST_F(SiteTest, TimeZoneAndAlarmButtonsOpenTheirEditorsOnTheCode) {
    addDoor("003", "Gate", 4);
    frmCtrProperty sheet(ctx, "pro,003");
    sheet.LoadValue("003");
    sheet.CmbTZ->setEditText(" 07 ");
    QStringList opened;
    setTimeZoneEditorOpener([&](int mode, const QString& code, QWidget*) {
        opened << QString("tz %1 %2").arg(mode).arg(code);
        // The editor added a zone: the lists are read again, the code stays.
        kva::db::exec(kva::db::connection(), "INSERT INTO TimeZone (TimeZone) VALUES ('08')");
    });
    setAlarmEditorOpener([&](const QString& code, QWidget*) { opened << "alarm " + code; });
    sheet.viewTimeZone(2);
    sheet.cmbTZ4->setEditText("");
    sheet.CmdView3_Click();  // an empty alarm box opens nothing
    sheet.cmbTZ3->setEditText("A1");
    sheet.CmdView3_Click();
    setTimeZoneEditorOpener({});
    setAlarmEditorOpener({});
    EXPECT_EQ(opened, QStringList({"tz 2 ", "alarm A1"}));
    EXPECT_EQ(sheet.CmbTZ->currentText(), " 07 ");
    EXPECT_EQ(sheet.CmbTZ->findText("08"), 0);
}

// The version button over a network link, to a controller behind a hub: the
// channel select goes first, then the model query on the door's socket.
TEST_F(SiteTest, VersionButtonAsksTheControllerBehindItsHub) {
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0).hub = true;
    cfg.addController({.name = "c", .line = "net", .address = "01", .readerType = 9, .memoryLetter = 'P',
                       .channel = 3});
    ctlsim::Simulator sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.start(&why)) << why;
    struct PortOverride {
        explicit PortOverride(int port) { qputenv("KVA_CTL_PORT", QByteArray::number(port)); }
        ~PortOverride() { qunsetenv("KVA_CTL_PORT"); }
    } port(sim.tcpEndpoint("net").port);
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'hub')");
    exec("INSERT INTO Door (DoorNo, Description, Address, IPphone, Channel, MultiController, ReaderType, CardDigits)"
         " VALUES ('001', 'Gate', '01', '127.0.0.1', 'A03', 1, 9, 8)");
    gm::RecordingObserver obs;
    gm::Link link(&obs);
    link.setCommMode(3);
    ASSERT_TRUE(link.waitFor(link.submit("connect", [](gm::JobContext& c) { gm::Module1::ConnectAll(c); }),
                             kva::test::longEnough()));
    ctx.link = &link;
    frmCtrProperty sheet(ctx, "pro,001");
    sheet.LoadValue("001");
    EXPECT_TRUE(sheet.chkRS422->isChecked());
    EXPECT_EQ(sheet.Combo1->currentText(), "A03");
    sheet.CmdVersion_Click();
    ASSERT_TRUE(link.waitIdle(kva::test::longEnough()));
    EXPECT_EQ(sim.hubChannel("net"), 3);
    ASSERT_EQ(obs.messages().size(), 1);
    EXPECT_EQ(obs.messages()[0].text, GetWord(1628) + ":V1.00.00");
    EXPECT_EQ(obs.messages()[0].title, GetWord(1626));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum001"), "8000");

    // A controller of a pointer model added behind the same hub: its channel
    // is stored, and its record capacity asked for once it is saved. Its
    // version asked for before it is saved: nothing is sent, and the
    // operator is told why.
    frmCtrProperty add(ctx, "add,002");
    add.cboReaderType->setCurrentIndex(8);
    add.cboReaderType_Click();
    add.cboReaderID->setCurrentIndex(1);
    const size_t framesBefore = sim.state("c").frames.size();
    add.CmdVersion_Click();
    ASSERT_TRUE(link.waitIdle(kva::test::longEnough()));
    ASSERT_EQ(obs.messages().size(), 2);
    EXPECT_EQ(obs.messages()[1].text, gm::Module1::capacityWord(gm::Module1::kWordVersionNeedsStoredDoor).arg("002"));
    EXPECT_EQ(obs.messages()[1].title, GetWord(1626));
    EXPECT_EQ(sim.state("c").frames.size(), framesBefore);
    add.CmbIPPhone->setEditText("127.0.0.1");
    add.chkRS422->setChecked(true);
    add.Combo1->setCurrentIndex(3);
    add.Combo2->setCurrentIndex(1);
    ASSERT_TRUE(add.cmdOK_Click()) << boxes.join(" | ").toStdString();
    ASSERT_TRUE(link.waitIdle(kva::test::longEnough()));
    EXPECT_EQ(row("002").value("Channel"), "A03");
    EXPECT_EQ(row("002").value("MultiController"), "1");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "DooRevNum", "DooRevNum002"), "8000");
}

// The tree as the operator reaches it: the main window's menu and toolbar
// after a login, the property sheet opened from it and cancelled, the tree
// closed each way.
TEST(SiteFromTheMainWindow, TreeOpensFromMenuAndToolbarAndClosesEachWay) {
    // An earlier test may have closed a main window, which asks the
    // application to quit; let that request pass first.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    kva::test::TestSite site;
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbOK); });
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    gm::ConsoleSettings settings;
    auto main = std::make_unique<gm::frmMain>(nullptr, &settings);
    main->show();

    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    ASSERT_TRUE(main->menuItem("mnuCtr")->isEnabled());
    ASSERT_TRUE(main->toolButton("ctr")->isEnabled());
    kva::db::exec(kva::db::connection(),
                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES ('001', 'Gate', '01',"
                  " 9, 8)");

    struct Run {
        QAction* command;
        Way way;
    };
    const Run runs[] = {{main->menuItem("mnuCtr"), Way::Escape}, {main->toolButton("ctr"), Way::Close}};
    for (const Run& r : runs) {
        bool treeUp = false, sheetUp = false;
        QStringList nodes;
        whenUp("frmCtr", [&](QDialog* d) {
            auto* tree = static_cast<frmCtr*>(d);
            for (int i = 0; i < tree->TreeView1->topLevelItemCount(); ++i)
                nodes << tree->TreeView1->topLevelItem(i)->text(0);
            tree->TreeView1_NodeClick(tree->doorNode("001"));
            whenUp("frmCtrProperty", [&](QDialog* s) { leaveDialog(s, Way::Cancel); }, &sheetUp);
            tree->item("mnuProperty")->trigger();
            leaveDialog(d, r.way);
        }, &treeUp);
        r.command->trigger();
        EXPECT_TRUE(treeUp);
        EXPECT_TRUE(sheetUp);
        EXPECT_EQ(nodes, QStringList{"Gate"});
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && (w->objectName() == "frmCtr" || w->objectName() == "frmCtrProperty"));
    }
    EXPECT_TRUE(main->isVisible());
    main.reset();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_COM1");
}

// After the tree is read again (its refresh button, a property sheet closed)
// the node highlighted is still the one picked, controller or reader, and its
// commands act on it: No to Delete changes nothing, Yes deletes the controller
// shown and no other.
TEST(SiteFromTheMainWindow, CommandsActOnTheNodeStillShownAfterAReload) {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    kva::test::TestSite site;
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    QStringList asked;
    int answer = kva::vbOK;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        asked << c.prompt;
        return answer;
    });
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    gm::ConsoleSettings settings;
    auto main = std::make_unique<gm::frmMain>(nullptr, &settings);
    main->show();
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    QSqlDatabase db = kva::db::connection();
    for (const auto& [door, name, model] : {std::tuple{"001", "Gate A", 10}, {"002", "Gate B", 10}, {"003", "Gate C", 9}})
        ASSERT_TRUE(kva::db::exec(db,
                                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits)"
                                  " VALUES (?, ?, '01', ?, 8)",
                                  {door, name, model}, &err))
            << err.toStdString();
    for (const auto& [door, reader, name] : {std::tuple{"001", "0001", "In A"}, {"002", "0002", "In B"}})
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Reader (DoorNo, RdsNo, Description) VALUES (?, ?, ?)",
                                  {door, reader, name}, &err));
    auto count = [&](const QString& table) {
        return kva::db::scalar(db, "SELECT COUNT(*) FROM " + table).toInt();
    };

    bool treeUp = false;
    whenUp("frmCtr", [&](QDialog* d) {
        auto* tree = static_cast<frmCtr*>(d);
        // The node the operator sees picked: a controller's number, or its reader's.
        auto shown = [tree] {
            const QTreeWidgetItem* n = tree->TreeView1->currentItem();
            if (!n) return QString("none");
            const QString reader = n->data(0, frmCtr::ReaderRole).toString();
            return n->data(0, frmCtr::DoorRole).toString() + (reader.isEmpty() ? "" : "/" + reader);
        };
        const struct {
            const char* reload;
            std::function<void()> run;
        } reloads[] = {
            {"refresh", [tree] { tree->toolButton("refresh")->trigger(); }},
            {"sheet closed",
             [tree] {
                 bool sheetUp = false;
                 whenUp("frmCtrProperty", [](QDialog* s) { leaveDialog(s, Way::Cancel); }, &sheetUp);
                 tree->item("mnuProperty")->trigger();
                 EXPECT_TRUE(sheetUp);
             }},
        };
        const struct {
            QTreeWidgetItem* (*node)(frmCtr*);
            const char* key;
        } picks[] = {
            {[](frmCtr* t) { return t->doorNode("002"); }, "002"},
            {[](frmCtr* t) { return t->doorNode("002")->child(0); }, "002/0002"},
        };
        for (const auto& p : picks)
            for (const auto& r : reloads) {
                tree->TreeView1->setCurrentItem(tree->doorNode("001"));  // another pick before
                tree->TreeView1->setCurrentItem(tree->doorNode("002"));
                tree->TreeView1->setCurrentItem(p.node(tree));
                ASSERT_EQ(shown(), p.key);
                r.run();
                EXPECT_EQ(shown(), p.key) << r.reload;
                EXPECT_EQ(tree->selectedDoor(), "002") << r.reload;
                EXPECT_EQ(frmCtr::readerNodeLast(), QString(p.key).contains('/')) << r.reload;
            }

        // Delete after a reload: No keeps all, Yes removes the controller shown.
        tree->TreeView1->setCurrentItem(tree->doorNode("002"));
        tree->toolButton("refresh")->trigger();
        asked.clear();
        answer = kva::vbNo;
        tree->item("mnuDelete")->trigger();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], siteWord(kWordDeleteController).arg("002", "Gate B"));
        EXPECT_EQ(count("Door"), 3);
        EXPECT_EQ(shown(), "002");
        answer = kva::vbYes;
        tree->item("mnuDelete")->trigger();
        EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Door WHERE DoorNo IN ('001', '003')").toInt(), 2);
        EXPECT_EQ(count("Door"), 2);
        EXPECT_EQ(shown(), "none");
        EXPECT_TRUE(tree->selectedDoor().isEmpty());
        leaveDialog(d, Way::Close);
    }, &treeUp);
    main->menuItem("mnuCtr")->trigger();
    EXPECT_TRUE(treeUp);
    main.reset();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_COM1");
}

// An address another controller on the same line has, given as the operator
// gives it: the tree from the main window, its Property command, the sheet's
// address and channel boxes. On a "422" hub line another channel is another
// line: its controller with that address is not named and OK stores at once.
// On the same channel the sheet names the other controller under the address
// and OK asks first; No keeps the sheet and the stored row, Yes stores.
TEST(SiteFromTheMainWindow, SheetWarnsOfAnAddressTakenOnItsLine) {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    kva::test::TestSite site;
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    QStringList asked;
    int answer = kva::vbNo;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        if (!c.prompt.contains(siteWord(kWordSaveSharedAddress))) return int(kva::vbOK);
        asked << c.prompt;
        return answer;
    });
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    gm::ConsoleSettings settings;
    settings.CommMode = 1;
    settings.ComInterface = "422";
    auto main = std::make_unique<gm::frmMain>(nullptr, &settings);
    main->show();
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    const QSqlDatabase db = kva::db::connection();
    for (const QVariantList& d : {QVariantList{"001", "Gate", "01", "A01"}, QVariantList{"002", "Lift A", "02", "A01"},
                                  QVariantList{"003", "Dock", "03", "A02"}})
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Door (DoorNo, Description, Address, Channel, ReaderType,"
                                      " CardDigits) VALUES (?, ?, ?, ?, 9, 8)", d));
    auto stored = [&](const char* column) {
        return kva::db::scalar(db, "SELECT " + kva::db::quoteIdent(column) + " FROM Door WHERE DoorNo = '001'").toString();
    };
    const QString taken = siteWord(kWordSharedAddress);
    auto named = [](const char* no, const char* description) {
        return siteWord(kWordDoorNamed).arg(GetWord(356) + no, description);
    };
    // Door 001's sheet, opened from the tree; `act` gets it.
    auto onSheet = [&](const std::function<void(frmCtrProperty*)>& act) {
        bool treeUp = false, sheetUp = false;
        whenUp("frmCtr", [&](QDialog* d) {
            auto* tree = static_cast<frmCtr*>(d);
            tree->TreeView1_NodeClick(tree->doorNode("001"));
            whenUp("frmCtrProperty", [&](QDialog* s) {
                act(static_cast<frmCtrProperty*>(s));
                if (s->isVisible()) s->reject();
            }, &sheetUp);
            tree->item("mnuProperty")->trigger();
            d->reject();
        }, &treeUp);
        main->menuItem("mnuCtr")->trigger();
        EXPECT_TRUE(treeUp && sheetUp);
    };
    auto choose = [](QComboBox* box, const char* text) { box->setCurrentIndex(box->findText(text)); };

    onSheet([&](frmCtrProperty* sheet) {
        EXPECT_TRUE(sheet->lblSharedAddress->isHidden());
        EXPECT_FALSE(sheet->lblAddressHint->isHidden());  // the serial line's hint stays
        choose(sheet->Combo2, "02");
        EXPECT_FALSE(sheet->lblSharedAddress->isHidden());
        EXPECT_EQ(sheet->lblSharedAddress->text(), taken.arg(named("002", "Lift A"), "02"));
        choose(sheet->Combo2, "03");  // door 003 has it on channel A02
        EXPECT_TRUE(sheet->lblSharedAddress->isHidden());
        sheet->cmdOK->click();
        EXPECT_FALSE(sheet->isVisible());
    });
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stored("Address"), "03");

    onSheet([&](frmCtrProperty* sheet) {
        choose(sheet->Combo1, "A02");
        EXPECT_EQ(sheet->lblSharedAddress->text(), taken.arg(named("003", "Dock"), "03"));
        EXPECT_FALSE(sheet->lblSharedAddress->isHidden());
        sheet->cmdOK->click();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(sheet->lblSharedAddress->text()));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->cmdOK->isEnabled());
        EXPECT_EQ(stored("Channel"), "A01");
        answer = kva::vbYes;
        sheet->cmdOK->click();
        EXPECT_EQ(asked.size(), 2);
        EXPECT_FALSE(sheet->isVisible());
    });
    EXPECT_EQ(stored("Channel"), "A02");
    EXPECT_EQ(stored("Address"), "03");
    main.reset();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_COM1");
}

using kva::test::whenReady;

// The clocks as the operator sets and reads them: the tree from the main
// window after a login, its clock button, a time of the operator's own in
// the clock dialog (with seconds, then without), every controller picked,
// the command window's log; then the query of the same controllers through
// the picker reads each clock back into the log.
TEST(SiteFromTheMainWindow, TimeAllThroughThePickerSetsAndReadsBackTheClocks) {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    kva::test::TestSite site;
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 0);
    const struct {
        std::string name, address;
        int type;
    } ctls[] = {{"a", "01", 9}, {"b", "02", 8}, {"c", "03", 4}};
    for (const auto& c : ctls)
        cfg.addController({.name = c.name, .line = "net", .address = c.address, .readerType = c.type, .cardDigits = 8});
    ctlsim::Simulator sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.start(&why)) << why;
    qputenv("KVA_CTL_PORT", QByteArray::number(sim.tcpEndpoint("net").port));
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const gm::LinkSession::Settle oldSettle = gm::LinkSession::fakeSettle();
    gm::LinkSession::setFakeSettle({300, 4, 3000});
    QStringList boxes;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
    kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "0");
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    kva::db::exec(kva::db::connection(), "INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
    gm::ConsoleSettings settings;
    auto link = std::make_unique<gm::Link>();
    auto main = std::make_unique<gm::frmMain>(nullptr, &settings, link.get());
    main->show();
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    for (const auto& c : ctls) {
        const QString n = QString::fromStdString(c.address);
        ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IPphone,"
                                  " Channel, MultiController) VALUES (?, ?, ?, ?, 8, '127.0.0.1', 'A01', 0)",
                                  {"0" + n, "Door 0" + n, n, c.type}, &err))
            << err.toStdString();
        sim.setClockOffsetMs(c.name, -3LL * 86400 * 1000);
    }
    // The start-up clock pass (15 s after the window opened) goes first, so
    // it cannot set the clocks between the setting and the query.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().timer2Enabled(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));

    auto jobDone = [](QDialog* d) {
        auto* v = static_cast<gm::frmView*>(d);
        return v->log()->rowCount() > 1 && !v->jobRunning() && v->cmdstop->isHidden();
    };
    struct Run {
        QDateTime chosen;
        bool withSeconds;
    };
    const Run runs[] = {{QDateTime(QDate(2031, 7, 15), QTime(10, 20, 30)), true},
                        {QDateTime(QDate(2032, 2, 29), QTime(23, 57, 47)), false}};
    QList<QList<gm::LogRow>> setLogs, readLogs;
    bool treeUp = false;
    whenUp("frmCtr", [&](QDialog* d) {
        auto* tree = static_cast<frmCtr*>(d);
        for (const Run& r : runs) {
            bool timeUp = false, pickerUp = false, readUp = false;
            whenUp("frmTime", [&](QDialog* t) {
                auto* dialog = static_cast<frmTime*>(t);
                dialog->OpCustom->click();
                dialog->DTPicker1->setDateTime(r.chosen);
                (r.withSeconds ? dialog->OpWithSec : dialog->OpWithoutSec)->click();
                whenUp("frmSelectAdr", [&](QDialog* p) {
                    auto* picker = static_cast<gm::frmSelectAdr*>(p);
                    picker->CmdSelectAll_Click();
                    whenReady("frmView", jobDone, [&](QDialog* v) {
                        setLogs << static_cast<gm::frmView*>(v)->log()->entries();
                        v->close();
                    });
                    picker->cmdOK->click();
                }, &pickerUp);
                dialog->cmdOK->click();
            }, &timeUp);
            tree->toolButton("time")->trigger();
            EXPECT_TRUE(timeUp && pickerUp);

            whenUp("frmSelectAdr", [&](QDialog* p) {
                static_cast<gm::frmSelectAdr*>(p)->CmdSelectAll_Click();
                whenReady("frmView", jobDone, [&](QDialog* v) {
                    readLogs << static_cast<gm::frmView*>(v)->log()->entries();
                    QTest::keyClick(v, Qt::Key_Escape);
                });
                p->findChild<QPushButton*>("cmdOK")->click();
            }, &readUp);
            tree->toolButton("gettime")->trigger();
            EXPECT_TRUE(readUp);
        }
        leaveDialog(d, Way::Close);
    }, &treeUp);
    main->menuItem("mnuCtr")->trigger();
    ASSERT_TRUE(treeUp);
    ASSERT_EQ(setLogs.size(), 2);
    ASSERT_EQ(readLogs.size(), 2);

    for (int i = 0; i < 2; ++i) {
        const Run& r = runs[i];
        SCOPED_TRACE(r.withSeconds ? "with seconds" : "without seconds");
        QStringList set;
        for (const gm::LogRow& row : setLogs[i]) {
            EXPECT_FALSE(row.failed) << row.event.toStdString();
            set << row.event;
        }
        QMap<QString, QString> read;  // event -> result
        for (const gm::LogRow& row : readLogs[i]) read[row.event] = row.result;
        for (const auto& c : ctls) {
            const QString door = "Door 0" + QString::fromStdString(c.address);
            EXPECT_TRUE(set.contains(GetWord(438) + ":" + door)) << door.toStdString();
            EXPECT_TRUE(set.contains(GetWord(439) + ":" + door)) << door.toStdString();
            // Without seconds the frame sets the minute; the R520's frame
            // for a chosen time always carries them.
            QDateTime expected = r.chosen;
            if (!r.withSeconds && c.type != 4) expected.setTime(QTime(r.chosen.time().hour(), r.chosen.time().minute()));
            const QString result = read.value(GetWord(1704) + ":" + door);
            ASSERT_TRUE(result.startsWith(GetWord(1705))) << door.toStdString() << ": " << result.toStdString();
            const QDateTime back =
                QDateTime::fromString(result.mid(GetWord(1705).size()), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            EXPECT_GE(back, expected) << door.toStdString() << " " << result.toStdString();
            EXPECT_LE(back, expected.addSecs(120)) << door.toStdString() << " " << result.toStdString();
        }
    }
    // The seconds choice was stored; the jobs each ended with their message.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "CheckTime"), "False");
    EXPECT_EQ(boxes.count(GetWord(1220)), 4);

    main.reset();
    link.reset();
    gm::LinkSession::setFakeSettle(oldSettle);
    gm::Module1::ReleaseFrameBuilder();
    gm::PickedControllers().Clear();
    gm::ViewJobs::setTimeToSet(QString());
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_CTL_PORT");
    qunsetenv("KVA_COM1");
}

} // namespace
