// Every dialog of the main window opened the way the operator opens it (its
// menu item or toolbar button, after a login) and closed each way it can be
// closed: OK, Cancel, Escape and the window's close button. Whatever way it
// goes, the command returns, the dialog is gone and the console runs on.
#include "common/schema.h"
#include "gatemind/commands/schedules.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "common/clsaccu.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/frmrevschedule.h"
#include "gatemind/personnel/frmempedit.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/rights/frmholiday.h"
#include "gatemind/rights/frmperson.h"
#include "gatemind/rights/frmtimegroup.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmdoorpin.h"
#include "gatemind/windows/frmphone.h"
#include "gatemind/windows/frmuser.h"
#include "gatemind/rights/frmtimezone.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/settings.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "tests/support/localzone.h"
#include "tests/support/login.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolBar>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using kva::test::anyVisible;
using kva::test::whenUp;

enum class Way { OK, Cancel, Escape, Close };

const char* wayName(Way w) {
    switch (w) {
    case Way::OK: return "OK";
    case Way::Cancel: return "Cancel";
    case Way::Escape: return "Escape";
    case Way::Close: return "close";
    }
    return "?";
}

// One way out of a dialog. A button that leaves the dialog open (OK with no
// command chosen, Cancel of the login that only asks the program to end) is
// followed by the close button.
void leave(QDialog* dlg, Way way, const char* okButton, const char* cancelButton) {
    QPointer<QDialog> d(dlg);
    auto click = [&](const char* name) {
        auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    };
    switch (way) {
    case Way::OK: click(okButton); break;
    case Way::Cancel: click(cancelButton); break;
    case Way::Escape: QTest::keyClick(dlg, Qt::Key_Escape); break;
    case Way::Close: dlg->close(); break;
    }
    if (d && d->isVisible()) d->close();
}

// Runs `act` on the modal dialog named `name` as soon as it is up; `found`
// tells whether it came.
struct Row {
    const char* command;  // menu item, or "tb_" + toolbar key
    const char* dialog;   // the dialog's object name
    const char* ok;       // its OK button (nullptr: none)
    const char* cancel;   // its Cancel button (nullptr: none)
};

const Row kRows[] = {
    {"mnuuser", "frmUser", "cmdOK", "cmdCancel"},
    {"tb_user", "frmUser", "cmdOK", "cmdCancel"},
    {"mnuConnet", "frmConnect", "cmdClose", nullptr},
    {"mnuStartSetup", "frmStartSetup", "cmdOK", "cmdCancel"},
    {"mnuAutoAdjustTime", "frmAdjustTime", "cmdOK", "cmdCancel"},
    {"mnuadjustRev", "frmRevSchedule", "cmdOK", "cmdCancel"},
    {"mnuAutoAlarmTimer", "FrmAlarmTimer", "cmdOK", "cmdCancel"},
    {"mnuAbout", "frmAbout", "cmdOK", nullptr},
    {"mnuInquiryToday", "frmShowData", nullptr, nullptr},
    {"mnuInquiryAll", "frmShowData", nullptr, nullptr},
    {"tb_access", "frmShowData", nullptr, nullptr},
    {"mnuEmployee", "frmEmployee", "cmdClose", nullptr},
    {"mnuTG", "frmTimeGroup", "cmdOK", "cmdCancel"},
    {"mnuTimeGroup", "frmTimeZone", "cmdOK", "cmdCancel"},
    {"mnuHoliday", "frmHoliday", "cmdOK", "cmdCancel"},
    {"mnuPerson", "frmPerson", "cmdOK", "cmdCancel"},
    {"mnuInquireAccess", "frmInquireAccess", "cmdOK", "cmdCancel"},
    {"mnuInquiry", "frmInquiry", "cmdOK", "cmdCancel"},
    {"mnuInquiryDep", "frmInquiryDep", "cmdOK", "cmdCancel"},
    {"mnuInquirydate", "frmInquiryDate", "cmdOK", "cmdCancel"},
    {"mnuInquiryPeriod", "frmInquiryDate", "cmdOK", "cmdCancel"},
    {"mnuLoginData", "frmInquiryDate", "cmdOK", "cmdCancel"},
    {"mnuInquiryID", "frmInquiryID", "cmdOK", "cmdCancel"},
    {"mnuInquireReader", "frmInquireReader", "cmdOK", "cmdCancel"},
    {"mnuSetReport", "frmSetReport", "cmdOK", "cmdCancel"},
    {"mnuTxtFormat", "frmTxtFormat", "cmdOK", "cmdCancel"},
    {"mnuExportTxtFile", "frmExportTxtFile", "cmdSure", "cmdNotSure"},
    {"mnuSaveAS", "frmSaveAs", "cmdOK", "cmdCancel"},
    {"mnuSaveTA", "frmSaveTA", "cmdOK", "cmdCancel"},
    {"mnuPicture", "frmSaveAs", "cmdOK", "cmdCancel"},
    {"mnuDatabase", "frmDatabase", "cmdOK", "cmdCancel"},
};

class MenuDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // A main window closed by an earlier test asks the application to
        // quit, which makes every later dialog return at once until the
        // application's own loop has run.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        site = std::make_unique<kva::test::TestSite>();
        qputenv("KVA_COM1", site->path("no-such-tty").toUtf8());
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
        kva::setInputBoxHandler([this](const QString&, const QString&, const QString&) { return typed; });
        kva::setExitHook([this](int code) { exitCodes << code; });
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
    }
    void TearDown() override {
        window.reset();
        gm::DataKVA::instance().reset();
        kva::setMsgBoxHandler({});
        kva::setInputBoxHandler({});
        kva::setExitHook({});
        qunsetenv("KVA_COM1");
        site.reset();
    }
    gm::frmMain& open() {
        window = std::make_unique<gm::frmMain>(nullptr, &settings);
        window->show();
        return *window;
    }
    static void fillLogin(QDialog* dlg) {
        dlg->findChild<QLineEdit*>("txtUserName")->setText("corvane");
        dlg->findChild<QLineEdit*>("txtPassword")->setText("wumbat");
    }
    // A login through the Login menu with the seeded account.
    void login(gm::frmMain& w) {
        ASSERT_TRUE(kva::test::logInThrough(w.menuItem("mnuLogin")));
        ASSERT_TRUE(w.menuItem("mnuFile")->isEnabled());
    }
    QAction* command(gm::frmMain& w, const QString& name) {
        return name.startsWith("tb_") ? w.toolButton(name.mid(3)) : w.menuItem(name);
    }

    std::unique_ptr<kva::test::TestSite> site;
    gm::ConsoleSettings settings;
    std::unique_ptr<gm::frmMain> window;
    QStringList boxes;
    QString typed;
    QList<int> exitCodes;
};

TEST_F(MenuDialogs, EveryDialogOfTheMenusClosesEachWay) {
    for (const Row& r : kRows) {
        for (const Way way : {Way::OK, Way::Cancel, Way::Escape, Way::Close}) {
            if ((way == Way::OK && !r.ok) || (way == Way::Cancel && !r.cancel)) continue;
            SCOPED_TRACE(std::string(r.command) + " / " + wayName(way));
            gm::frmMain& w = open();
            login(w);
            QAction* a = command(w, r.command);
            ASSERT_NE(a, nullptr);
            // The alarm editor's and the period inquiry's items are never
            // shown by the console itself.
            if (QLatin1String(r.command) == QLatin1String("mnuAutoAlarmTimer") ||
                QLatin1String(r.command) == QLatin1String("mnuInquiryPeriod"))
                a->setVisible(true);
            ASSERT_TRUE(a->isEnabled());
            bool up = false;
            whenUp(r.dialog, [&](QDialog* d) { leave(d, way, r.ok, r.cancel); }, &up);
            a->trigger();
            // The result window opens once its first rows are read on a
            // worker, after the command has returned.
            kva::test::waitUntil([&] { return up; });
            EXPECT_TRUE(up);
            EXPECT_FALSE(anyVisible(r.dialog));
            EXPECT_TRUE(w.isVisible());
            window.reset();
        }
    }
}

// The duty schedule belongs to the other edition of the menus.
TEST_F(MenuDialogs, DutyScheduleOfTheOtherEditionClosesEachWay) {
    kva::SaveSetting("DI-Roriz", "Startup", "Get_CPU_Type", "0");
    for (const Way way : {Way::OK, Way::Cancel, Way::Escape, Way::Close}) {
        SCOPED_TRACE(wayName(way));
        gm::frmMain& w = open();
        login(w);
        ASSERT_TRUE(w.menuItem("mnuAutoCalss")->isEnabled());
        bool up = false;
        whenUp("frmAutoClass", [&](QDialog* d) { leave(d, way, "cmdOK", "cmdCancel"); }, &up);
        w.menuItem("mnuAutoCalss")->trigger();
        EXPECT_TRUE(up);
        EXPECT_FALSE(anyVisible("frmAutoClass"));
        window.reset();
    }
    // OK wrote the eight lines.
    EXPECT_EQ(gm::rights::readAutoClass(gm::rights::autoClassPath()).rows.size(), 8u);
}

// The property sheet's card-mode button opens the time-zone editor in that
// mode on the sheet's code; a zone stored there is in the sheet's lists at
// once, before the editor closes.
TEST_F(MenuDialogs, TimeZoneEditorOfThePropertySheetRefillsItsLists) {
    gm::frmMain& w = open();
    login(w);
    ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                              "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES ('001',"
                              " 'Gate', '01', 9, 8)"));
    gm::site::SiteContext ctx;
    ctx.settings = &settings;
    gm::site::frmCtrProperty sheet(ctx, "pro,001", &w);
    sheet.LoadValue("001");
    sheet.cmbTZ2->setEditText("07");
    bool up = false;
    int listed = -1;
    whenUp("frmTimeZone", [&](QDialog* d) {
        auto* tz = static_cast<gm::rights::frmTimeZone*>(d);
        EXPECT_EQ(tz->mode(), 1);
        EXPECT_EQ(tz->Combo1->currentText(), "07");
        EXPECT_TRUE(tz->cmdSave_Click());
        listed = sheet.CmbTZ->findText("07");
        d->reject();
    }, &up);
    sheet.viewTimeZone(1);
    EXPECT_TRUE(up);
    EXPECT_GE(listed, 0);
    EXPECT_EQ(sheet.cmbTZ2->currentText(), "07");
}

TEST_F(MenuDialogs, AddressBookOfTheLinkDialogClosesEachWay) {
    for (const Way way : {Way::OK, Way::Cancel, Way::Escape, Way::Close}) {
        SCOPED_TRACE(wayName(way));
        gm::frmMain& w = open();
        login(w);
        // The book belongs to the TCP page, opened with rows in it.
        w.link().setCommMode(3);
        for (const char* ip : {"127.0.0.2", "127.0.0.3"})
            ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                                      "INSERT INTO IPAddress (IPAddress, Description) VALUES (?, 'door')", {ip}));
        bool link = false, book = false;
        whenUp("frmConnect", [&](QDialog* d) {
            whenUp("frmPhone", [&](QDialog* b) { leave(b, way, "cmdOK", "cmdCancel"); }, &book);
            d->findChild<QPushButton*>("cmdeditIP")->click();
            EXPECT_FALSE(anyVisible("frmPhone"));
            d->close();
        }, &link);
        w.menuItem("mnuConnet")->trigger();
        EXPECT_TRUE(link);
        EXPECT_TRUE(book);
        EXPECT_FALSE(anyVisible("frmConnect"));
        window.reset();
    }
}

// The address book's OK after Edit writes the entry Edit opened, whatever
// row the grid highlights when OK is pressed (the arrow keys still move it:
// the grid keeps the focus after Edit), and an entry gone meanwhile is not
// written over another.
TEST_F(MenuDialogs, AddressBookOkAfterEditWritesTheEntryEditOpened) {
    using Step = std::function<void(gm::frmPhone*)>;
    const Step up = [](gm::frmPhone* b) { QTest::keyClick(b->DataGrid1, Qt::Key_Up); };
    const Step down = [](gm::frmPhone* b) { QTest::keyClick(b->DataGrid1, Qt::Key_Down); };
    const Step deleteFirst = [](gm::frmPhone* b) {
        QTest::keyClick(b->DataGrid1, Qt::Key_Home, Qt::ControlModifier);
        b->mnuDelete->trigger();
    };
    const Step deleteOpened = [](gm::frmPhone* b) { b->mnuDelete->trigger(); };
    const struct {
        const char* name;
        int opened;  // the row clicked before Edit
        Step meanwhile;
        QStringList stored;
        bool panelOpen;  // after OK
    } cases[] = {
        {"Up", 2, up, {"127.0.0.2|A", "127.0.0.3|B", "127.0.0.4|C gate"}, false},
        {"Down", 0, down, {"127.0.0.2|A gate", "127.0.0.3|B", "127.0.0.4|C"}, false},
        {"another entry deleted", 2, deleteFirst, {"127.0.0.3|B", "127.0.0.4|C gate"}, false},
        {"the entry deleted", 2, deleteOpened, {"127.0.0.2|A", "127.0.0.3|B"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gm::DataKVA::instance().reset();
        QSqlDatabase db = kva::db::connection();
        ASSERT_TRUE(kva::db::exec(db, "DELETE FROM IPAddress"));
        for (const char* row : {"127.0.0.2|A", "127.0.0.3|B", "127.0.0.4|C"}) {
            const QStringList f = QString::fromLatin1(row).split('|');
            ASSERT_TRUE(kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES (?, ?)", {f[0], f[1]}));
        }
        gm::frmMain& w = open();
        login(w);
        w.link().setCommMode(3);
        bool link = false, book = false, panelOpen = !c.panelOpen;
        whenUp("frmConnect", [&](QDialog* d) {
            whenUp("frmPhone", [&](QDialog* dlg) {
                auto* b = static_cast<gm::frmPhone*>(dlg);
                QTableView* grid = b->DataGrid1;
                grid->setFocus();
                const QModelIndex opened = grid->model()->index(c.opened, 0);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(opened).center());
                b->mnuEdit->trigger();
                b->txtPlace->setText(b->txtPlace->text() + " gate");
                c.meanwhile(b);
                EXPECT_NE(b->currentRow(), c.opened);
                b->cmdOK->click();
                panelOpen = b->Frame1->isVisible();
                b->cmdCancel->click();
            }, &book);
            d->findChild<QPushButton*>("cmdeditIP")->click();
            d->close();
        }, &link);
        w.menuItem("mnuConnet")->trigger();
        EXPECT_TRUE(link);
        EXPECT_TRUE(book);
        EXPECT_EQ(panelOpen, c.panelOpen);
        QStringList stored;
        QSqlQuery q(db);
        ASSERT_TRUE(kva::db::exec(q, "SELECT IPAddress, Description FROM IPAddress ORDER BY IPAddress"));
        while (q.next()) stored << q.value(0).toString() + "|" + q.value(1).toString();
        EXPECT_EQ(stored.join(", ").toStdString(), c.stored.join(", ").toStdString());
        window.reset();
    }
}

// A save that another program's write lock keeps out, or whose commit the
// engine refuses (as a full disk refuses it), stores nothing, and the
// refusal names the cause, whichever window it comes from.
TEST_F(MenuDialogs, ARefusedSaveSaysWhy) {
    gm::frmMain& w = open();
    login(w);
    QSqlDatabase db = kva::db::connection();
    for (const char* sql :
         {"INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES ('001', 'Gate', '01', 9, 8)",
          "INSERT INTO Employee (ID, Name, Password) VALUES ('00000001', 'Ann', '1234')",
          "INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')",
          "INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (1, '0800', '0900')"})
        ASSERT_TRUE(kva::db::exec(db, sql)) << sql;
    // The lock is given up on after this long, as a user would wait.
    ASSERT_TRUE(kva::db::exec(db, "PRAGMA busy_timeout = 100"));
    // Checked only at the commit: a write to any table the stores write
    // leaves a row that names no row of Absent.
    QString err;
    for (const char* sql : {"PRAGMA foreign_keys = ON", "CREATE TABLE Absent (id INTEGER PRIMARY KEY)",
                            "CREATE TABLE Dangling (id INTEGER REFERENCES Absent (id) DEFERRABLE INITIALLY DEFERRED)"})
        ASSERT_TRUE(kva::db::exec(db, sql, {}, &err)) << sql << ": " << err.toStdString();
    const QStringList written{"Employee", "Holiday", "Door",       "TimeGroup",
                              "TimeZone", "Person",  "PatchSlide", "OnTimeRev"};
    QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
    const struct Cause {
        const char* name;
        const char* says;
        std::function<void()> before, after;
    } causes[] = {
        {"a held lock", "database is locked",
         [&] { ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE")); },
         [&] { ASSERT_TRUE(kva::db::exec(other, "ROLLBACK")); }},
        {"a refused commit", "FOREIGN KEY constraint failed",
         [&] {
             for (const QString& t : written)
                 for (const char* change : {"INSERT", "UPDATE", "DELETE"})
                     ASSERT_TRUE(kva::db::exec(db, QString("CREATE TRIGGER \"%1_%2\" AFTER %2 ON \"%1\""
                                                           " BEGIN INSERT INTO Dangling VALUES (1); END")
                                                       .arg(t, change)));
         },
         [&] {
             for (const QString& t : written)
                 for (const char* change : {"INSERT", "UPDATE", "DELETE"})
                     ASSERT_TRUE(kva::db::exec(db, QString("DROP TRIGGER \"%1_%2\"").arg(t, change)));
         }},
    };
    const Cause* cause = &causes[0];
    // Runs a save as the cause refuses it.
    auto refused = [&](const std::function<void()>& save) {
        cause->before();
        save();
        cause->after();
    };
    using Act = std::function<void(QDialog*)>;
    auto employee = [&](bool adding) -> Act {
        return [&, adding](QDialog* d) {
            auto* list = static_cast<gm::personnel::frmEmployee*>(d);
            list->setEditorRun([&](gm::personnel::frmEmpEdit& e) {
                if (adding) {
                    e.txtID->setText("00000002");
                    e.txtPassword->setText("2468");
                }
                e.txtName->setText("Mei");
                refused([&] { e.cmdOK->click(); });
                return false;
            });
            if (adding) {
                list->item("mnuAddNew")->trigger();
            } else {
                list->selectCard("00000001");
                list->item("mnuEdit")->trigger();
            }
        };
    };
    const struct {
        const char* store;
        const char* command;
        const char* dialog;
        Act act;
    } rows[] = {
        {"employee added", "mnuEmployee", "frmEmployee", employee(true)},
        {"employee edited", "mnuEmployee", "frmEmployee", employee(false)},
        {"holidays", "mnuHoliday", "frmHoliday",
         [&](QDialog* d) {
             auto* h = static_cast<gm::rights::frmHoliday*>(d);
             h->cmdAdd->click();
             refused([&] { h->cmdOK->click(); });
         }},
        {"door properties", "mnuCtr", "frmCtr",
         [&](QDialog* d) {
             auto* tree = static_cast<gm::site::frmCtr*>(d);
             tree->TreeView1_NodeClick(tree->doorNode("001"));
             bool sheet = false;
             whenUp("frmCtrProperty", [&](QDialog* s) {
                 refused([&] { static_cast<gm::site::frmCtrProperty*>(s)->cmdOK->click(); });
                 s->reject();
             }, &sheet);
             tree->item("mnuProperty")->trigger();
             EXPECT_TRUE(sheet);
         }},
        {"time groups", "mnuTG", "frmTimeGroup",
         [&](QDialog* d) {
             auto* g = static_cast<gm::rights::frmTimeGroup*>(d);
             ASSERT_EQ(g->selectedGroup(), "1");
             g->txtDescription->setText("Staff all");
             refused([&] { g->mnuSave_Click(); });
         }},
        {"time zones", "mnuTimeGroup", "frmTimeZone",
         [&](QDialog* d) {
             auto* z = static_cast<gm::rights::frmTimeZone*>(d);
             z->Combo1->setEditText("09");
             refused([&] { z->cmdSave->click(); });
         }},
        {"personal modes", "mnuPerson", "frmPerson",
         [&](QDialog* d) {
             auto* p = static_cast<gm::rights::frmPerson*>(d);
             p->cboEmployee->setCurrentIndex(p->cboEmployee->findData("00000001"));
             p->cboDoor->setCurrentIndex(p->cboDoor->findData("001"));
             p->cmdAdd->click();
             refused([&] { p->cmdOK->click(); });
         }},
        {"accounts", "mnuuser", "frmUser",
         [&](QDialog* d) {
             auto* u = static_cast<gm::frmUser*>(d);
             u->Toolbar1_ButtonClick("add");
             u->Combo1->setEditText("clerk");
             u->txtpws->setText("1357");
             u->Combo2->setCurrentIndex(1);
             refused([&] { u->cmdOK->click(); });
         }},
        {"download schedule", "mnuadjustRev", "frmRevSchedule",
         [&](QDialog* d) {
             auto* r = static_cast<gm::frmRevSchedule*>(d);
             r->MSHFlexGrid1->setCurrentCell(0, 0);
             r->Toolbar1_ButtonClick("edit");
             r->DTPicker1->setTime(QTime(7, 30));
             refused([&] { r->cmdOK->click(); });
         }},
    };
    for (const Cause& c : causes) {
        cause = &c;
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.store) + ", " + c.name);
            boxes.clear();
            bool up = false;
            whenUp(r.dialog, [&](QDialog* d) {
                r.act(d);
                d->reject();
            }, &up);
            w.menuItem(r.command)->trigger();
            EXPECT_TRUE(up);
            EXPECT_EQ(boxes.filter(c.says).size(), 1) << boxes.join(" | ").toStdString();
        }
    }
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Dangling").toInt(), 0);
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-program");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Employee").toInt(), 1);
    EXPECT_EQ(kva::db::scalar(db, "SELECT Name FROM Employee").toString(), "Ann");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Holiday").toInt(), 0);
    EXPECT_EQ(kva::db::scalar(db, "SELECT Description FROM TimeGroup").toString(), "Staff");
    EXPECT_EQ(kva::db::scalar(db, "SELECT starttime FROM OnTimeRev").toString(), "0800");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM TimeZone WHERE TimeZone = '09'").toInt(), 0);
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Person").toInt(), 0);
    ASSERT_TRUE(kva::db::exec(db, "PRAGMA foreign_keys = OFF"));
    ASSERT_TRUE(kva::db::exec(db, QString("PRAGMA busy_timeout = %1").arg(kva::db::busyTimeoutMs())));
}

// File -> Initial Setting names the site's link: the serial line's kind, or
// TCP/IP on a site set to TCP/IP, whose stored line kind OK then keeps.
TEST_F(MenuDialogs, InitialSettingShowsTheSitesCommunicationMode) {
    const struct {
        const char* useMode;
        const char* shows;
        bool choosable;
    } cases[] = {{"1", "RS-485", true}, {"3", "TCP/IP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useMode);
        kva::SaveSetting("DI-Roriz", "Startup", "UseMode", c.useMode);
        kva::SaveSetting("DI-Roriz", "Startup", "ComInteface", "485");
        gm::frmMain& w = open();
        login(w);
        bool up = false;
        whenUp("frmStartSetup", [&](QDialog* d) {
            auto* box = d->findChild<QComboBox*>("cboComInterface");
            EXPECT_EQ(box->currentText(), c.shows);
            EXPECT_EQ(box->isEnabled(), c.choosable);
            d->findChild<QPushButton*>("cmdOK")->click();
        }, &up);
        w.menuItem("mnuStartSetup")->trigger();
        EXPECT_TRUE(up);
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComInteface"), "485");
        EXPECT_EQ(settings.ComInterface, "485");
        window.reset();
    }
}

TEST_F(MenuDialogs, LoginDialogClosesEachWay) {
    for (const Way way : {Way::OK, Way::Cancel, Way::Escape, Way::Close}) {
        SCOPED_TRACE(wayName(way));
        exitCodes.clear();
        gm::frmMain& w = open();
        bool up = false;
        whenUp("frmLogin", [&](QDialog* d) {
            fillLogin(d);
            leave(d, way, "cmdOK", "cmdCancel");
        }, &up);
        w.menuItem("mnuLogin")->trigger();
        EXPECT_TRUE(up);
        EXPECT_FALSE(anyVisible("frmLogin"));
        // OK logs in; Cancel asks the program to end; the others only close.
        EXPECT_EQ(w.menuItem("mnuFile")->isEnabled(), way == Way::OK);
        // (std::vector: comparing two empty QLists hands memcmp a null pointer)
        EXPECT_EQ(std::vector<int>(exitCodes.begin(), exitCodes.end()),
                  way == Way::Cancel ? std::vector<int>{0} : std::vector<int>{});
        window.reset();
    }
}

TEST_F(MenuDialogs, NewTimeGroupsAnswerOrCancelTheirQuestion) {
    gm::frmMain& w = open();
    login(w);
    for (const char* answer : {"1", ""}) {
        SCOPED_TRACE(answer);
        typed = QString::fromLatin1(answer);
        w.menuItem("NewTimeGroup")->trigger();
        EXPECT_TRUE(w.isVisible());
    }
}

// The first account's password changed as a new operator changes it (File >
// User, Edit): the level list shows the account's own level, so OK changes
// the password and leaves the level.
TEST_F(MenuDialogs, APasswordChangeAloneKeepsTheLevel) {
    gm::frmMain& w = open();
    login(w);
    bool up = false;
    whenUp("frmUser", [&](QDialog* d) {
        auto* dlg = static_cast<gm::frmUser*>(d);
        dlg->Toolbar1->findChild<QAction*>("edit")->trigger();
        EXPECT_EQ(dlg->Combo1->currentText(), "corvane");
        EXPECT_EQ(dlg->Combo2->currentText(), gm::Module1::GetWord(237));
        dlg->txtpws->setText("k0ala");
        dlg->cmdOK->click();
        EXPECT_TRUE(dlg->Toolbar1->isEnabled());
        dlg->cmdCancel->click();
    }, &up);
    w.menuItem("mnuuser")->trigger();
    ASSERT_TRUE(up);
    EXPECT_EQ(boxes, QStringList{gm::Module1::GetWord(800)});
    EXPECT_TRUE(kva::clsAccu(kva::db::connection()).Verify("corvane", "k0ala"));
    EXPECT_EQ(gm::Module1::GetRights("corvane"), kva::kAllRights);
}

// The PIN boxes of the person editor and of the door PINs hide the digits
// while they are typed; "Show" shows them. What is stored stays as typed.
TEST_F(MenuDialogs, PinBoxesAreMaskedUntilShown) {
    gm::frmMain& w = open();
    login(w);
    ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                              "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES ('001',"
                              " 'Gate', '01', 9, 8)"));
    auto checkMask = [](QDialog* d, const QList<QLineEdit*>& boxes) {
        auto* show = d->findChild<QCheckBox*>("chkShowPin");
        ASSERT_NE(show, nullptr);
        for (QLineEdit* b : boxes) EXPECT_EQ(b->echoMode(), QLineEdit::Password);
        show->click();
        for (QLineEdit* b : boxes) EXPECT_EQ(b->echoMode(), QLineEdit::Normal);
        show->click();
        for (QLineEdit* b : boxes) EXPECT_EQ(b->echoMode(), QLineEdit::Password);
    };

    bool list = false, editor = false;
    whenUp("frmEmployee", [&](QDialog* d) {
        whenUp("frmEmpEdit", [&](QDialog* e) {
            auto* edit = static_cast<gm::personnel::frmEmpEdit*>(e);
            checkMask(e, {edit->txtPassword});
            edit->txtPassword->setText("2580");
            EXPECT_EQ(edit->values()->password, "2580");
            e->reject();
        }, &editor);
        d->findChild<QAction*>("mnuAddNew")->trigger();
        d->reject();
    }, &list);
    w.menuItem("mnuEmployee")->trigger();
    EXPECT_TRUE(list && editor);

    bool tree = false, sheet = false, pins = false;
    whenUp("frmCtr", [&](QDialog* d) {
        auto* t = static_cast<gm::site::frmCtr*>(d);
        t->TreeView1_NodeClick(t->doorNode("001"));
        whenUp("frmCtrProperty", [&](QDialog* s) {
            whenUp("frmDoorPin", [&](QDialog* p) {
                auto* dlg = static_cast<gm::site::frmDoorPin*>(p);
                checkMask(p, QList<QLineEdit*>(std::begin(dlg->txtKey), std::end(dlg->txtKey)));
                p->reject();
            }, &pins);
            static_cast<gm::site::frmCtrProperty*>(s)->cmdSettingDoorPin->click();
            s->reject();
        }, &sheet);
        t->item("mnuProperty")->trigger();
        d->reject();
    }, &tree);
    w.menuItem("mnuCtr")->trigger();
    EXPECT_TRUE(tree && sheet && pins);
}

} // namespace

// The link dialog reached from its menu refuses a device that is the
// database's own file while it is open: the reason in a box, the dialog
// stays up with nothing stored; a serial device then closes it.
TEST_F(MenuDialogs, TheLinkDialogRefusesTheDatabaseAsADeviceWhileItIsOpen) {
    gm::frmMain& w = open();
    login(w);
    w.link().setCommMode(1);
    w.link().setComPort(2);
    bool up = false;
    whenUp("frmConnect", [&](QDialog* d) {
        auto* device = d->findChild<QComboBox*>("cmbComDevice");
        auto* close = d->findChild<QPushButton*>("cmdClose");
        device->setEditText(kva::databaseFile());
        close->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes, QStringList{gm::windowWord(gm::kWordDatabaseDevice).arg(2).arg(kva::databaseFile())});
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice2", "absent"), "absent");
        device->setEditText(site->path("no-such-tty-2"));
        close->click();
        if (d->isVisible()) d->close();
    }, &up);
    w.menuItem("mnuConnet")->trigger();
    EXPECT_TRUE(up);
    EXPECT_FALSE(anyVisible("frmConnect"));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice2"), site->path("no-such-tty-2"));
}

namespace {

enum class Reach { Click, AllSelected, ShiftTab };

// Types `text` into a date or time box as its user does: the box reached
// by a click in its text, by a click with all of it then selected, or by
// Shift+Tab from the field after it; then left with Tab.
void typeInto(QAbstractSpinBox* box, const QString& text, Reach reach) {
    // The offscreen platform activates no window by itself.
    QApplication::setActiveWindow(box->window());
    auto* line = box->findChild<QLineEdit*>();
    if (reach == Reach::ShiftTab) {
        QWidget* after = box->nextInFocusChain();
        while (after != box && (box->isAncestorOf(after) || !(after->focusPolicy() & Qt::TabFocus) ||
                                !after->isVisibleTo(box->window())))
            after = after->nextInFocusChain();
        after->setFocus();
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(box->hasFocus()) << "Shift+Tab from " << after->objectName().toStdString();
    } else {
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() / 2, line->height() / 2));
        if (reach == Reach::AllSelected) line->selectAll();
    }
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

// A time zone's period, the clock adjustment's start and an employee's
// validity typed in their windows, east and west of UTC, are stored as
// typed: a box that moved them by the zone's offset let a group in at
// night and a card in a day early.
TEST_F(MenuDialogs, TimesAndDatesTypedInTheWindowsAreStoredAsTyped) {
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')"));
    const struct {
        const char* zone;
        const char* code;  // of the time zone and the card
    } zones[] = {{"Asia/Taipei", "11"}, {"America/New_York", "12"}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        const LocalZone inZone(z.zone);
        gm::frmMain& w = open();
        login(w);

        bool up = false;
        whenUp("frmTimeZone", [&](QDialog* d) {
            auto* tz = static_cast<gm::rights::frmTimeZone*>(d);
            tz->toolButton("add")->trigger();
            tz->Combo1->setEditText(z.code);
            typeInto(tz->dtpStart[0], "0800", Reach::Click);
            typeInto(tz->dtpEnd[0], "17:00", Reach::ShiftTab);
            tz->chkWeek[0][0]->setChecked(true);
            tz->cmdOK->click();
            if (d->isVisible()) d->close();
        }, &up);
        w.menuItem("mnuTimeGroup")->trigger();
        ASSERT_TRUE(up);
        EXPECT_EQ(boxes, QStringList());
        QSqlQuery q(kva::db::connection());
        ASSERT_TRUE(kva::db::exec(q, "SELECT time1 FROM TimeZone WHERE TimeZone = ?", {z.code}) && q.next());
        EXPECT_EQ(q.value(0).toString(), "08001700");

        up = false;
        whenUp("frmAdjustTime", [&](QDialog* d) {
            typeInto(d->findChild<QAbstractSpinBox*>("DTPicker1"), "0700", Reach::AllSelected);
            d->findChild<QPushButton*>("cmdOK")->click();
            if (d->isVisible()) d->close();
        }, &up);
        w.menuItem("mnuAutoAdjustTime")->trigger();
        ASSERT_TRUE(up);
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "adstarttime"), "07:00:00");
        // It runs in the minute typed, by the computer's own clock.
        const gm::Schedule adjust = gm::Schedule::clockAdjust(settings);
        const QDate today = QDate::currentDate();
        EXPECT_TRUE(gm::IsDue(adjust, QDateTime(today, QTime(7, 0))));
        EXPECT_FALSE(gm::IsDue(adjust, QDateTime(today, QTime(23, 0))));
        EXPECT_FALSE(gm::IsDue(adjust, QDateTime(today, QTime(12, 0))));

        const QString card = QStringLiteral("000000%1").arg(QLatin1String(z.code));
        up = false;
        bool editor = false;
        whenUp("frmEmployee", [&](QDialog* list) {
            whenUp("frmEmpEdit", [&](QDialog* d) {
                auto* e = static_cast<gm::personnel::frmEmpEdit*>(d);
                e->txtID->setText(card);
                e->txtName->setText("Typed");
                typeInto(e->dtpEnable, "2026/03/20", Reach::AllSelected);
                typeInto(e->dtpDisable, "20261231", Reach::ShiftTab);
                e->cmdOK->click();
                if (d->isVisible()) d->close();
            }, &editor);
            list->findChild<QAction*>("mnuAddNew")->trigger();
            list->close();
        }, &up);
        w.menuItem("mnuEmployee")->trigger();
        ASSERT_TRUE(up && editor);
        EXPECT_EQ(boxes, QStringList());
        ASSERT_TRUE(kva::db::exec(q, "SELECT EnableDate, DisableDate FROM Employee WHERE ID = ?", {card}) && q.next());
        EXPECT_EQ(q.value(0).toString(), "2026-03-20 00:00:00");
        EXPECT_EQ(q.value(1).toString(), "2026-12-31 00:00:00");
        window.reset();
    }
}
