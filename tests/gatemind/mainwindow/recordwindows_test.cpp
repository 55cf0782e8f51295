// The record-file windows as the operator reaches them from the File menu
// after a login: the custom layout (checked before anything is stored,
// Cancel keeps everything), the record-file settings, the manual export, and
// database maintenance's purge, table exchange, older-database conversion,
// event export and raw re-import, each run as a job. Then every file dialog
// of the console, reached through its menus and walked into the site folder,
// leaves the process its locks on the open database; and no writer takes the
// database's files for its target.
#include "common/runquery.h"
#include "common/schema.h"
#include "gatemind/core/compaction.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/reports/frmdatabase.h"
#include "gatemind/reports/frmexporttxtfile.h"
#include "gatemind/reports/frmsaveas.h"
#include "gatemind/reports/frmtxtformat.h"
#include "gatemind/reports/recordfilewords.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/gatemind/records/oldfake.h"
#include "tests/gatemind/records/stafflist.h"
#include "tests/support/login.h"
#include "common/export.h"
#include "common/report/render.h"
#include "gatemind/core/export.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/tabletext.h"
#include "tests/support/filedialogs.h"
#include "tests/support/localzone.h"
#include "tests/support/modal.h"
#include "tests/support/testsite.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <QTreeWidget>
#include <deque>
#include <optional>
#include <gtest/gtest.h>

using gm::Module1::GetWord;
using kva::test::whenUp;
using namespace gm::reports;

namespace {

void settle() {
    do {
        kva::waitForQueries();
        QApplication::processEvents();
    } while (kva::queriesRunning());
    QApplication::processEvents();
}

class RecordWindows : public ::testing::Test {
protected:
    void SetUp() override {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        site = std::make_unique<kva::test::TestSite>();
        qputenv("KVA_COM1", site->path("no-such-tty").toUtf8());
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            styles << c.style;
            return int(kva::vbOK);
        });
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        window = std::make_unique<gm::frmMain>(nullptr, &settings);
        window->show();
        ASSERT_TRUE(kva::test::logInThrough(window->menuItem("mnuLogin")));
        boxes.clear();
    }
    void TearDown() override {
        settle();
        window.reset();
        gm::DataKVA::instance().reset();
        kva::setMsgBoxHandler({});
        qunsetenv("KVA_COM1");
        site.reset();
    }
    // Runs the menu command and acts on its dialog; false when it never came.
    template <class D>
    bool run(const char* command, const char* dialog, std::function<void(D*)> act) {
        bool up = false;
        whenUp(dialog, [&](QDialog* d) {
            act(static_cast<D*>(d));
            if (d->isVisible()) d->close();
        }, &up);
        window->menuItem(command)->trigger();
        return up;
    }
    static QSqlDatabase db() { return kva::db::connection(); }
    static void exec(const QString& sql, const QVariantList& v = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db(), sql, v, &err)) << err.toStdString();
    }
    static int count(const QString& table) { return kva::db::scalar(db(), "SELECT COUNT(*) FROM " + table).toInt(); }
    // The first value of each row a query gives.
    static QStringList rows(const QString& sql) {
        QList<QSqlRecord> all;
        QString err;
        EXPECT_TRUE(kva::db::selectRows(db(), sql, {}, &all, &err)) << err.toStdString();
        QStringList out;
        for (const QSqlRecord& r : all) out << r.value(0).toString();
        return out;
    }

    std::unique_ptr<kva::test::TestSite> site;
    gm::ConsoleSettings settings;
    std::unique_ptr<gm::frmMain> window;
    QStringList boxes;
    QList<int> styles;  // each box's buttons and icon
};

TEST_F(RecordWindows, LayoutIsCheckedBeforeAnythingIsStoredAndCancelKeepsAll) {
    auto editCard = [](frmTxtFormat* d, const QString& column) {
        d->boxes[1]->setChecked(true);  // the card number
        d->lsvSerial->setCurrentItem(d->lsvSerial->topLevelItem(0));
        d->txtPosition->setText(column);
        QTest::keyClick(d->txtPosition, Qt::Key_Return);
    };
    ASSERT_TRUE(run<frmTxtFormat>("mnuTxtFormat", "frmTxtFormat", [&](frmTxtFormat* d) {
        editCard(d, "5");
        EXPECT_EQ(d->working().at(gm::TxtField::CardNo), 5);
        EXPECT_EQ(d->lsvSerial->topLevelItem(0)->text(2), "5");
        EXPECT_EQ(d->txtShow->toPlainText().indexOf("123456,") + 1, 9);  // behind the (unticked) start mark
        d->cmdCancel->click();
    }));
    EXPECT_FALSE(settings.CheckCardNo);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "CardNoPos", "none"), "none");

    ASSERT_TRUE(run<frmTxtFormat>("mnuTxtFormat", "frmTxtFormat", [&](frmTxtFormat* d) {
        editCard(d, "195");
        d->Combo1->setCurrentText("abc");
        d->cmdOK->click();
        EXPECT_EQ(boxes.value(0), GetWord(1552));
        EXPECT_TRUE(d->isVisible());
        d->Combo1->setCurrentText("8");
        d->cmdOK->click();  // eight digits and "," from 195 pass the line's end
        EXPECT_EQ(boxes.size(), 2);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "DataSerial", "none"), "none");
        editCard(d, "5");
        d->cboSeparate->setCurrentText(GetWord(1316));
        d->cmdOK->click();
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_TRUE(settings.CheckCardNo);
    EXPECT_EQ(settings.CardNoPos, 5);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "CardNoPos"), "5");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "OutputIDlen"), "8");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "Separate", "x"), "");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "DataSerial"), "01");
    // Reopened, the separator box shows none as empty.
    ASSERT_TRUE(run<frmTxtFormat>("mnuTxtFormat", "frmTxtFormat", [&](frmTxtFormat* d) {
        EXPECT_EQ(d->cboSeparate->currentText(), "");
        EXPECT_TRUE(d->boxes[1]->isChecked());
        d->cmdCancel->click();
    }));
}

TEST_F(RecordWindows, RecordFileSettingsKeepThePathOnCancelAndCheckTheFolder) {
    const QString shown = settings.SaveFile;
    ASSERT_TRUE(run<frmSaveAs>("mnuSaveAS", "frmSaveAs", [&](frmSaveAs* d) {
        EXPECT_TRUE(d->ChkUseFormat->isVisible());
        d->chooseFile = [](const QString&, const QString&) { return QString(); };
        d->cmdBrower->click();
        EXPECT_EQ(d->lblFileName->text(), shown);
        d->chooseFile = [this](const QString&, const QString&) { return site->path("nowhere/rec.txt"); };
        d->cmdBrower->click();
        d->cmdOK->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.size(), 1);
        d->chooseFile = [this](const QString&, const QString&) { return site->path("rec.txt"); };
        d->cmdBrower->click();
        d->ChkUseFormat->setChecked(true);
        d->cmdOK->click();
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(settings.SaveFile, site->path("rec.txt"));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "SaveFile"), site->path("rec.txt"));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "UseFormat"), "True");
    EXPECT_FALSE(settings.UseFormatTA);
    ASSERT_TRUE(run<frmSaveTA>("mnuSaveTA", "frmSaveTA", [&](frmSaveTA* d) {
        EXPECT_FALSE(d->ChkUseFormat->isChecked());
        d->chkDateFile->setChecked(true);
        d->cmdOK->click();
    }));
    EXPECT_TRUE(settings.UseDateFileTA);
    EXPECT_FALSE(settings.UseDateFile);
    ASSERT_TRUE(run<frmSaveAs>("mnuPicture", "frmSaveAs", [&](frmSaveAs* d) {
        EXPECT_FALSE(d->ChkUseFormat->isVisible());
        d->cmdCancel->click();
    }));
}

TEST_F(RecordWindows, ManualExportRunsAsAJobAndCloses) {
    exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status) VALUES ('42', '001', '2024-03-01 10:00:00', ?)",
         {GetWord(336)});
    exec("INSERT INTO History (History, \"Time\") VALUES ('01D000042', '2024-03-01 10:00:00')");
    settings.SaveFile = site->path("manual.txt");
    settings.UseFormat = false;
    ASSERT_TRUE(run<frmExportTxtFile>("mnuExportTxtFile", "frmExportTxtFile", [&](frmExportTxtFile* d) {
        d->cmdSure->click();  // neither option: told, nothing written
        EXPECT_EQ(boxes.size(), 1);
        d->opDate->click();
        d->DTPDate->setDate(QDate(2024, 3, 1));
        d->cmdSure->click();
        settle();
        EXPECT_FALSE(d->isVisible());
    }));
    QFile f(site->path("manual.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x02" "01D000042\n\r"));
}

TEST_F(RecordWindows, MaintenancePurgesAndWritesTheCompactRequestOnlyWhenAsked) {
    exec("INSERT INTO Access (ID, \"Date\") VALUES ('1', '2024-03-09 23:59:59')");
    exec("INSERT INTO Access (ID, \"Date\") VALUES ('2', '2024-03-10 00:00:00')");
    exec("INSERT INTO History (History, \"Time\") VALUES ('x', '2024-03-10 08:00:00')");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        EXPECT_EQ(d->SSTab1->currentIndex(), 2);
        EXPECT_TRUE(d->Opexport->isChecked());
        d->Opclear->setChecked(true);
        d->DTPicker1->setDate(QDate(2024, 3, 10));
        d->cmdOK->click();
        settle();
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(boxes, QStringList{GetWord(377)});
    EXPECT_EQ(count("Access"), 1);
    EXPECT_EQ(count("History"), 1);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "Compact", "unset"), "unset");

    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->chkClearOriginal->setChecked(true);
        d->Opcompare->setChecked(true);
        d->cmdOK->click();
        settle();
    }));
    EXPECT_EQ(count("History"), 0);
    EXPECT_EQ(boxes.last(), GetWord(377) + "\r" + GetWord(378));
    EXPECT_TRUE(gm::CompactRequested());
    gm::SetCompactRequested(false);
}

TEST_F(RecordWindows, MaintenanceExchangesTablesAndSaysWhatEachDid) {
    exec("INSERT INTO Door (DoorNo, Description, CardDigits) VALUES ('001', 'Lobby', 6)");
    exec("INSERT INTO Employee (ID, Name, EmpID) VALUES ('100001', 'Ann', 'E1')");
    exec("INSERT INTO Employee (ID, Name, EmpID) VALUES ('100002', 'Bo', 'E2')");
    const QString file = site->path("emp.txt");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->ChkEmployee->setChecked(true);
        d->cmdYes->click();  // no file named
        EXPECT_EQ(boxes.value(0), GetWord(427));
        d->chooseFile = [&](bool save, const QString&, const QString&) {
            EXPECT_TRUE(save);
            return file;
        };
        d->cmdBrower[1]->click();
        d->cmdYes->click();
        settle();
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_TRUE(boxes.last().contains(": 2")) << boxes.last().toStdString();
    exec("DELETE FROM Employee");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->Opimport->setChecked(true);
        d->ChkEmployee->setChecked(true);
        d->txtfile[1]->setText(file);
        d->cmdYes->click();
        settle();
    }));
    EXPECT_EQ(count("Employee"), 2);
    EXPECT_EQ(count("Encode"), 2);
    // The older database is read by its reader program: a file that is no
    // Jet database, or a real one cut short, is told and nothing changes.
    QFile jet(kva::test::sourceDir() + "/tests/gatemind/records/fixtures/DateTestDatabase.mdb");
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    const std::pair<QByteArray, const char*> files[] = {
        {QByteArray(4096, 'x'), "old.mdb: not a database file"},
        {jet.readAll().left(149106), "old.mdb: cannot be read"},
    };
    for (const auto& [bytes, told] : files) {
        QFile bad(site->path("old.mdb"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(bytes);
        bad.close();
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            d->Opimold->setChecked(true);
            d->ChkEmployee->setChecked(true);
            d->chooseFile = [&](bool save, const QString&, const QString& filter) {
                EXPECT_FALSE(save);
                EXPECT_EQ(filter, "*.mdb|*.mdb");
                return site->path("old.mdb");
            };
            d->cmdBrower[1]->click();
            d->cmdYes->click();
            settle();
            EXPECT_TRUE(d->isVisible());
        }));
        EXPECT_TRUE(boxes.last().contains(told)) << boxes.last().toStdString();
        EXPECT_EQ(count("Employee"), 2);
    }
}

// An older file that sends its reader round for ever (cut inside a page and
// filled out to whole pages) is ended by the job's Stop, long before the
// reader's own time limit, and nothing is converted.
TEST_F(RecordWindows, StopEndsTheReaderOfAnOlderFileThatHangs) {
    QFile jet(kva::test::sourceDir() + "/tests/gatemind/records/fixtures/DateTestDatabase.mdb");
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    QByteArray hangs = jet.readAll().left(149106);
    hangs.append(4096 - hangs.size() % 4096, '\0');
    QFile old(site->path("old.mdb"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(hangs);
    old.close();
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->SSTab1->setCurrentIndex(1);
        d->Opimold->setChecked(true);
        d->ChkEmployee->setChecked(true);
        d->txtfile[1]->setText(site->path("old.mdb"));
        d->cmdYes->click();
        ASSERT_TRUE(d->cmdstop[1]->isVisible());
        d->cmdstop[1]->click();
        settle();
    }));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(recordWord(kWordRolledBack))) << boxes.last().toStdString();
    EXPECT_EQ(count("Employee"), 0);
}

// An export whose rows will not all read back says so in its result, each
// kind with how many rows and which: here swipes of a door the site no
// longer has, which its import refuses.
TEST_F(RecordWindows, MaintenanceExportNamesTheRowsThatWillNotReadBack) {
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('001', 'Lobby')");
    for (int i = 1; i <= 4; ++i)
        exec("INSERT INTO Access (ID, Name, DoorNo, DoorDsc, \"Date\", Status) VALUES ('100001', 'Ann', ?, 'Lobby', ?, "
             "'ok')",
             {i == 1 ? "001" : "009", QString("2024-01-02 08:0%1:00").arg(i)});
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->ChkAccess->setChecked(true);
        d->txtfile[0]->setText(site->path("access.txt"));
        d->cmdYes->click();
        settle();
    }));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().startsWith(recordWord(kWordRowsWritten).arg(GetWord(352).trimmed()).arg(4) + "\n" +
                                        recordWord(kWordCommaValues).arg(3) + "\n" +
                                        "DoorNo names a door this site does not have: 3 rows (2-4)"))
        << boxes.last().toStdString();
}

// Records of a door the site does not have are refused by the import, and
// the window's result names their lines.
TEST_F(RecordWindows, MaintenanceImportRefusesRecordsOfNoDoorAndNamesThem) {
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('001', 'Lobby')");
    const QString file = site->path("access.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(" ,100001, ,Ann,001,Lobby,2024/01/02 08:00:00,ok, ,\r\n"
            " ,100002, ,Bo,009,Nowhere,2024/01/02 08:01:00,ok, ,\r\n");
    f.close();
    const int before = count("Access");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->Opimport->setChecked(true);
        d->ChkAccess->setChecked(true);
        d->txtfile[0]->setText(file);
        d->cmdYes->click();
        settle();
    }));
    EXPECT_EQ(count("Access") - before, 1);
    EXPECT_TRUE(boxes.last().contains(recordWord(kWordImportedAdded).arg(GetWord(352).trimmed()).arg(1).arg(1)))
        << boxes.last().toStdString();
    EXPECT_TRUE(boxes.last().contains("line 2: door 009 is no door of this site")) << boxes.last().toStdString();
}

// A spreadsheet's staff list with a name over two lines, the second reading
// as a row, comes in as the list's rows; an older export's swipes, a ditto
// mark for a department and a name's line break among them, come in line by
// line: each swipe stored as written, or its lines refused and named.
TEST_F(RecordWindows, MaintenanceImportReadsEachFileByItsOwnForm) {
    exec("INSERT INTO Door (DoorNo, Description, CardDigits) VALUES ('001', 'Lobby', 6)");
    const QString staff = site->path("staff.csv"), swipes = site->path("access.txt");
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(staff, "S1,300001,\"Chen Wei\r\nmobile,0912345678,home\",Sales\r\nS2,300002,Bo,Ops\r\n");
    write(swipes, " ,300040, ,Ann,001,Lobby,2024/01/02 08:00:00,ok,\",\r\n ,300041, ,Bo\r\nLee,001,Lobby,"
                  "2024/01/02 08:01:00,ok,\",\r\n ,300040, ,Ann,001,Lobby,2024/01/02 08:02:00,ok, ,\r\n");
    const int before = count("Access");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->Opimport->setChecked(true);
        d->ChkEmployee->setChecked(true);
        d->ChkAccess->setChecked(true);
        d->txtfile[1]->setText(staff);
        d->txtfile[0]->setText(swipes);
        d->cmdYes->click();
        settle();
    }));
    EXPECT_EQ(rows("SELECT ID || '|' || Name FROM Employee ORDER BY ID"),
              (QStringList{"300001|Chen Wei\r\nmobile,0912345678,home", "300002|Bo"}));
    EXPECT_EQ(rows("SELECT ID || '|' || \"Date\" || '|' || COALESCE(CarNo, '') FROM Access ORDER BY \"Date\"")
                  .mid(before),
              (QStringList{"300040|2024-01-02 08:00:00|\"", "300040|2024-01-02 08:02:00|"}));
    const QString box = boxes.last();
    EXPECT_TRUE(box.contains(recordWord(kWordImportedAdded).arg(GetWord(352).trimmed()).arg(2).arg(2))) << box.toStdString();
    EXPECT_TRUE(box.contains(recordWord(kWordImported).arg(GetWord(353).trimmed()).arg(2).arg(0).arg(0))) << box.toStdString();
    EXPECT_TRUE(box.contains("line 2: card 300041: the row ends before its last field")) << box.toStdString();
    EXPECT_TRUE(box.contains("line 3: the rest of the row of line 2 (card 300041)")) << box.toStdString();
}

// The console's export of fourteen people with 8-digit cards, a name edited
// and sixteen starters typed after it, saved by a spreadsheet program that
// writes 00012345 as 12345 and a PIN 0000 as 0: imported from the window,
// each card is read at the width the doors read it, so the fourteen are
// found held (no one twice) and the sixteen added with cards of 8 digits,
// and a starter's swipe at the door is stored with the starter's name. The
// list as typed, before the spreadsheet's save, comes in alike. At a site
// without doors the cards are stored as the list writes them, the fourteen
// still found held under their digits, and the window says so.
TEST_F(RecordWindows, AStaffListThroughASpreadsheetFindsItsPeopleAtTheDoorsCardWidth) {
    exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, Polling) "
         "VALUES ('001', '01', 5, 8, 1, 'Lobby', 1)");
    for (const stafflist::Person& p : stafflist::kFourteen)
        exec("INSERT INTO Employee (EmpID, ID, Name, Department, Password, Startdate, EnableDate, DisableDate) "
             "VALUES (?, ?, ?, ?, ?, '2024-01-02 00:00:00', '2024-01-02 00:00:00', '2100-12-31 00:00:00')",
             {p.empId, p.card, p.name, p.department, p.pin});
    const QString fixtures = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/";
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    };
    // The fixture is this console's own export of them.
    const QString exported = site->path("staff.txt");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->SSTab1->setCurrentIndex(1);
        d->ChkEmployee->setChecked(true);
        d->chooseFile = [&](bool, const QString&, const QString&) { return exported; };
        d->cmdBrower[1]->click();
        d->cmdYes->click();
        settle();
    }));
    EXPECT_EQ(bytesOf(exported), bytesOf(fixtures + "staff-export.txt"));

    QStringList starters, starterCards;
    for (int i = 0; i < 16; ++i) {
        starters << stafflist::starterCard(i) + "|" + stafflist::starterRow(i);
        starterCards << stafflist::starterCard(i);
    }
    const QString counts = recordWord(kWordImported).arg(GetWord(353).trimmed()).arg(16).arg(14).arg(0);
    // Imports the list from the window, a user's road: the file chosen, the
    // result box.
    auto import = [&](const char* list) {
        exec("DELETE FROM Employee WHERE EmpID >= 'E2'");
        exec("DELETE FROM Encode");
        boxes.clear();
        styles.clear();
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            d->SSTab1->setCurrentIndex(1);
            d->Opimport->setChecked(true);
            d->ChkEmployee->setChecked(true);
            d->chooseFile = [&](bool save, const QString&, const QString&) {
                EXPECT_FALSE(save);
                return fixtures + list;
            };
            d->cmdBrower[1]->click();
            d->cmdYes->click();
            settle();
            EXPECT_FALSE(d->isVisible());
        }));
        ASSERT_FALSE(boxes.isEmpty());
    };
    for (const char* list : {"staff-edited.csv", "staff-edited.txt"}) {
        SCOPED_TRACE(list);
        import(list);
        EXPECT_EQ(boxes.last(), counts);
        EXPECT_EQ(styles.last(), int(kva::vbOKOnly));
        EXPECT_EQ(count("Employee"), 30);
        EXPECT_EQ(rows("SELECT EmpID FROM Employee GROUP BY EmpID HAVING COUNT(*) > 1"), QStringList{});
        EXPECT_EQ(rows("SELECT ID FROM Employee WHERE LENGTH(ID) <> 8"), QStringList{});
        EXPECT_EQ(rows("SELECT ID || '|' || EmpID || '|' || Name || '|' || Department FROM Employee WHERE EmpID >= "
                       "'E2' ORDER BY ID"),
                  starters);
        EXPECT_EQ(rows("SELECT ID FROM Encode WHERE TGNo = '1' ORDER BY ID"), starterCards);
        // The import changes no one the site holds.
        EXPECT_EQ(rows("SELECT Name FROM Employee WHERE EmpID = 'E102'"), QStringList{"Bo Lin"});
    }

    // A starter's swipe at the door, as its controller records it (a type 5
    // controller's record of card 00200001 on 2024/06/03).
    gm::SwipeContext sc;
    QString date;
    int left = 0;
    ASSERT_TRUE(gm::Module1::SaveRecord(sc, "001", "01", "01D0--------00200001----2406031008300007-00*G", date, left)
                    .stored());
    EXPECT_EQ(rows("SELECT ID || '|' || Name || '|' || EmpID FROM Access"), QStringList{"00200001|Ai New|E201"});

    // No door yet: the spreadsheet's cards as it wrote them, the list as
    // typed with its zeros.
    exec("DELETE FROM Door");
    for (const char* list : {"staff-edited.csv", "staff-edited.txt"}) {
        SCOPED_TRACE(list);
        import(list);
        const bool sheet = QString(list).endsWith(".csv");
        EXPECT_EQ(boxes.last(), counts + "\nno door of the site has its card digits set, so the cards were stored as "
                                         "the list writes them (no leading zeros added): a card a spreadsheet saved "
                                         "without its leading zeros (12345 for 00012345) is stored shorter than the "
                                         "doors will read it; set the doors' card digits and correct those cards, or "
                                         "remove those people and import the list again");
        EXPECT_EQ(styles.last(), kva::vbOKOnly | kva::vbExclamation);
        EXPECT_EQ(count("Employee"), 30);
        EXPECT_EQ(rows("SELECT EmpID FROM Employee GROUP BY EmpID HAVING COUNT(*) > 1"), QStringList{});
        QStringList written;
        for (int i = 0; i < 16; ++i)
            written << (sheet ? stafflist::starterCard(i).mid(2) : stafflist::starterCard(i)) + "|" +
                           stafflist::starterRow(i);
        EXPECT_EQ(rows("SELECT ID || '|' || EmpID || '|' || Name || '|' || Department FROM Employee WHERE EmpID >= "
                       "'E2' ORDER BY ID"),
                  written);
        EXPECT_EQ(rows("SELECT Name FROM Employee WHERE EmpID = 'E102'"), QStringList{"Bo Lin"});
    }
}

// A staff list of one row without its line end, as a text editor or a
// one-line script writes it, is stored; a records file beside it that fails
// (no line of it is a row: its door is none of the site's) is named with its
// file and leaves the staff file imported. Where no door's card width is set
// yet, the card is stored as the list writes it, no width guessed, and the
// window says so.
TEST_F(RecordWindows, AOneRowStaffListIsStoredBesideARecordsFileThatFails) {
    const QString staff = site->path("one.csv"), swipes = site->path("swipe.txt");
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(staff, "E1,300001,Chen,Ops");
    write(swipes, " ,300002, ,Bo,009,Nowhere,2024/01/02 08:01:00,ok, ,\r\n");
    auto importBoth = [&] {
        boxes.clear();
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            d->Opimport->setChecked(true);
            d->ChkAccess->setChecked(true);
            d->ChkEmployee->setChecked(true);
            d->txtfile[0]->setText(swipes);
            d->txtfile[1]->setText(staff);
            d->cmdYes->click();
            settle();
        }));
        ASSERT_FALSE(boxes.isEmpty());
    };
    const QString asWritten = "\nno door of the site has its card digits set, so the cards were stored as the list "
                              "writes them (no leading zeros added): a card a spreadsheet saved without its leading "
                              "zeros (12345 for 00012345) is stored shorter than the doors will read it";
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('001', 'Lobby')");
    for (const int digits : {0, 6}) {
        SCOPED_TRACE(digits);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        exec("UPDATE Door SET CardDigits = ?", {digits ? QVariant(digits) : QVariant()});
        write(staff, digits ? "E1,300001,Chen,Ops" : "E1,0300001,Chen,Ops");
        importBoth();
        const QString box = boxes.last();
        EXPECT_TRUE(box.contains(recordWord(kWordNotDone) + swipes + ": no line of the file is a row of Access"))
            << box.toStdString();
        EXPECT_TRUE(box.contains("line 1: door 009 is no door of this site")) << box.toStdString();
        const QString counts = recordWord(kWordImported).arg(GetWord(353).trimmed()).arg(1).arg(0).arg(0);
        EXPECT_TRUE(box.contains(digits ? counts : counts + asWritten)) << box.toStdString();
        EXPECT_EQ(box.contains(asWritten), digits == 0) << box.toStdString();
        EXPECT_EQ(rows("SELECT ID || '|' || EmpID || '|' || Name || '|' || Department FROM Employee"),
                  QStringList{digits ? "300001|E1|Chen|Ops" : "0300001|E1|Chen|Ops"});
        EXPECT_EQ(count("Access"), 0);
    }
}

// A text import of records that the previous release left cut: its mark,
// in the form that release wrote it (made here by hand), names no process
// and its digests fit no row. The start names the rows by their serials and
// keeps them; the import run again from the window asks first: Cancel runs
// nothing; Yes takes back the rows (one an operator edited since stays, and
// its line, which that release's mark cannot name, is stored again) and the
// file's other records are stored once.
TEST_F(RecordWindows, ARecordImportThePreviousReleaseLeftCutNamesItsRowsAndIsDecidedOnBeforeItRunsAgain) {
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('001', 'Lobby')");
    const QString file = site->path("access.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 4; ++i)
        f.write(QString(" ,10000%1, ,Ann,001,Lobby,2024/01/02 08:0%1:00,ok, ,\r\n").arg(i).toLatin1());
    f.close();
    auto insert = [&](const QString& id, const QString& minute) {
        exec("INSERT INTO Access (ID, Name, DoorNo, DoorDsc, \"Date\", Status) VALUES (?, 'Ann', '001', 'Lobby', ?, "
             "'ok')",
             {id, "2024-01-02 08:" + minute + ":00"});
    };
    // A swipe before the import, the three records it stored before it was
    // cut, and a swipe collected after it.
    insert("200000", "00");
    for (int i = 1; i <= 3; ++i) insert(QString("10000%1").arg(i), QString("0%1").arg(i));
    insert("300000", "30");
    const qint64 first = kva::db::scalar(db(), "SELECT MIN(serial) FROM Access WHERE ID LIKE '10000%'").toLongLong();
    exec("CREATE TABLE ImportMark (Job VARCHAR(40), Road TEXT, Source TEXT, Started VARCHAR(19), TableName TEXT, "
         "Counter TEXT, Runs BLOB, Digests BLOB)");
    QByteArray runs(16, '\0');
    qToLittleEndian<qint64>(first, runs.data());
    qToLittleEndian<qint64>(3, runs.data() + 8);
    exec("INSERT INTO ImportMark (Job, Road, Source, Started, TableName, Counter, Runs, Digests) VALUES "
         "('cut-by-the-previous-release', ?, ?, '2026-01-05 10:00:00', 'Access', 'serial', ?, ?)",
         {gm::kTableImportRoad, "Access from " + kva::db::JobName::fileSource(file), runs, QByteArray(24, '\x5a')});
    QFile leftLock(site->path("kva-job-cut-by-the-previous-release.lock"));
    ASSERT_TRUE(leftLock.open(QIODevice::WriteOnly));
    leftLock.close();

    const QString told = gm::startup::takeBackCutImports(db());
    EXPECT_TRUE(told.contains(QString(gm::kTableImportRoad) + " of Access from " + file)) << told.toStdString();
    EXPECT_TRUE(told.contains("was cut while an earlier version ran it")) << told.toStdString();
    EXPECT_TRUE(told.contains(QString("Access rows with serial %1 to %2 (3 rows there now) stay").arg(first).arg(first + 2)))
        << told.toStdString();
    EXPECT_TRUE(gm::startup::takeBackCutImports(db()).isEmpty());
    EXPECT_EQ(count("Access"), 5);

    int answer = kva::vbCancel;
    QStringList questions;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        if ((c.style & 7) != kva::vbYesNoCancel) return int(kva::vbOK);
        questions << c.prompt;
        return answer;
    });
    auto importAgain = [&] {
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            d->Opimport->setChecked(true);
            d->ChkAccess->setChecked(true);
            d->txtfile[0]->setText(file);
            d->cmdYes->click();
            settle();
        }));
    };
    importAgain();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QString("serial %1 to %2 (3 rows there now)").arg(first).arg(first + 2)))
        << questions[0].toStdString();
    // That release's mark names no line of the file: the box says what a
    // row changed since costs.
    EXPECT_TRUE(questions[0].contains("stays, and running it again stores its line again")) << questions[0].toStdString();
    EXPECT_EQ(count("Access"), 5);

    exec("UPDATE Access SET Name = 'Edited' WHERE serial = ?", {first + 1});
    answer = kva::vbYes;
    importAgain();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(count("Access"), 7);
    for (const auto& [id, rows] : {std::pair{"100001", 1}, {"100002", 2}, {"100003", 1}, {"100004", 1}})
        EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(*) FROM Access WHERE ID = ?", {id}).toInt(), rows) << id;
    EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(*) FROM ImportMark").toInt(), 0);
    // Decided: the import asks no more.
    importAgain();
    EXPECT_EQ(questions.size(), 2);
}

// A damaged table of an older database keeps nothing until the operator,
// asked once the run has ended, agrees to the rows that could be read.
TEST_F(RecordWindows, ADamagedOlderTableIsConvertedOnlyWhenTheOperatorAgrees) {
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        QStringList questions;
        kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            if ((c.style & 7) != kva::vbYesNo) return int(kva::vbOK);
            questions << c.prompt;
            return int(agree ? kva::vbYes : kva::vbNo);
        });
        const int employees = count("Employee"), swipes = count("Access");
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            // Its ClerkData declares 91 rows and reads 4, one of them with
            // a field that could not be read.
            d->openOld = [](const QString&, QString*) {
                auto old = std::make_unique<oldfake::FakeOld>(oldfake::fakeOld());
                old->declared["ClerkData"] = 91;
                old->unreadable["ClerkData"][1] = {{"department", "its page 9 lies past the end of the file"}};
                return std::unique_ptr<gm::OldDatabase>(std::move(old));
            };
            d->Opimold->setChecked(true);
            d->ChkEmployee->setChecked(true);
            d->ChkAccess->setChecked(true);
            d->txtfile[0]->setText(site->path("old.mdb"));
            d->txtfile[1]->setText(site->path("old.mdb"));
            d->cmdYes->click();
            settle();
            EXPECT_EQ(d->isVisible(), !agree);
        }));
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(recordWord(kWordDamagedTable).arg("ClerkData").arg(4).arg(91)))
            << questions[0].toStdString();
        const QString unread = "ClerkData row 2: Department cannot be read (its page 9 lies past the end of the file)";
        EXPECT_TRUE(questions[0].contains(recordWord(kWordUnreadableRows).arg(1) + "\n  " + unread))
            << questions[0].toStdString();
        // The employees (the one whose department could not be read refused
        // and named), and the records whose numbers come from those clerks.
        EXPECT_EQ(count("Employee") - employees, agree ? 2 : 0);
        if (agree) {
            EXPECT_TRUE(boxes.last().contains("row 2: Department cannot be read")) << boxes.last().toStdString();
        }
        EXPECT_EQ(count("Access") - swipes, agree ? 2 : 0);
        EXPECT_TRUE(boxes.last().contains(recordWord(agree ? kWordTakenDamaged : kWordHeldBack)))
            << boxes.last().toStdString();
    }
}

// A conversion that gives a person a new PIN leaves the controllers with the
// old one: the doors that hold the person are named, with the upload offered.
TEST_F(RecordWindows, AConversionThatReplacesAPinNamesTheControllersThatHoldTheOldOne) {
    exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES ('001', 'Lobby', '01', 9, 8)");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1)");
    exec("INSERT INTO Employee (ID, Name, Password) VALUES ('5001', 'Ann', '1111')");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('5001', '1')");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->openOld = [](const QString&, QString*) {
            return std::unique_ptr<gm::OldDatabase>(std::make_unique<oldfake::FakeOld>(oldfake::fakeOld()));
        };
        d->Opimold->setChecked(true);
        d->ChkEmployee->setChecked(true);
        d->txtfile[1]->setText(site->path("old.mdb"));
        d->cmdYes->click();
        settle();
    }));
    namespace cr = gm::cardrights;
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), cr::cardRightsWord(cr::kWordRightsDiffer).arg("Lobby")) << boxes.join(" | ").toStdString();
}

TEST_F(RecordWindows, EventExportAndReimportFromTheEventTab) {
    exec("INSERT INTO History (History, \"Time\") VALUES ('99D123456', '2024-03-10 08:00:00')");
    const QString file = site->path("events.txt");
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->txtfile[3]->setText(file);
        d->opDate->click();
        d->DTPDate->setDate(QDate(2024, 3, 10));
        d->cmdSure->click();
        settle();
        EXPECT_FALSE(d->isVisible());
    }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x02" "99D123456\n\r"));
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->chooseFile = [&](bool, const QString&, const QString&) { return file; };
        d->cmdOriginFormat->click();
        settle();
        EXPECT_TRUE(d->isVisible());  // the re-import leaves the window open
    }));
    // No door has the address "99": refused and counted, stored nowhere.
    EXPECT_TRUE(boxes.last().startsWith(QStringLiteral("共匯入0筆,") + GetWord(1367))) << boxes.last().toStdString();
    EXPECT_TRUE(boxes.last().contains("1:")) << boxes.last().toStdString();
    EXPECT_EQ(count("Access"), 0);
}

// The raw re-import shows each record in the live display, as a collected
// swipe is shown.
TEST_F(RecordWindows, ReimportedRecordsAreShownLive) {
    exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, Description) VALUES ('001', '01', 5, 6, 'Lobby')");
    const QString file = site->path("raw.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Card 123456, 2024/03/10 08:00, count 0042.
    f.write("01D1234560024031070080000000000000*00042\r\n");
    f.close();
    ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
        d->chooseFile = [&](bool, const QString&, const QString&) { return file; };
        d->cmdOriginFormat->click();
        settle();
    }));
    EXPECT_EQ(count("Access"), 1);
    ASSERT_EQ(window->lsvAccess->topLevelItemCount(), 1);
    EXPECT_EQ(window->lsvAccess->topLevelItem(0)->text(1), "123456");
    EXPECT_EQ(window->lsvAccess->topLevelItem(0)->text(7), "2024/03/10 08:00");
    EXPECT_EQ(window->txtNum->text(), "0042");
}

// Two swipes of one card at one door within the minute, the first stored as
// a download stores it, the second kept apart in the door's damaged.txt.
// The event log is cleared from the maintenance window; then damaged.txt is
// re-imported from it twice, and a file holding both records (written
// before the clear, as the event export writes them) once: the second swipe
// is stored once, and the first never again; what is held already is named
// by its line. In the site's zone, and in Santiago at the midnight its
// clocks skip.
TEST_F(RecordWindows, ASecondSwipeKeptApartIsStoredOnceAfterTheEventLogWasCleared) {
    exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, Description) VALUES ('001', '01', 5, 6, 'Lobby')");
    const struct {
        const char* zone;  // nullptr: the site's
        QDate day;
        const char* hm;
    } cases[] = {{nullptr, QDate(2024, 3, 10), "0800"}, {"America/Santiago", QDate(2025, 9, 7), "0000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone ? c.zone : "site zone");
        std::optional<LocalZone> zone;
        if (c.zone) zone.emplace(c.zone);
        exec("DELETE FROM Access");
        // Card 123456 at hm on the day, the second 40 s after the first: the
        // controller's count of records left tells them apart.
        const auto swipe = [&](const char* seconds, const char* left) {
            return "01D12345600" + c.day.toString("yyMMdd") + QString::fromLatin1(seconds) +
                   QString::fromLatin1(c.hm) + "0000000000000*0" + QString::fromLatin1(left);
        };
        const QString first = swipe("05", "0042"), second = swipe("45", "0041");
        gm::SwipeContext sc;
        QString dateText;
        int left = 0;
        ASSERT_TRUE(gm::Module1::SaveRecord(sc, "001", "01", first, dateText, left).stored());
        const QString kept = site->path("001damaged.txt"), both = site->path("events.txt");
        for (const auto& [path, records] : {std::pair{kept, QStringList{second}}, {both, {first, second}}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (const QString& r : records) f.write("\x02" + r.toLatin1() + "\n\r");
        }
        ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
            d->chkClearOriginal->setChecked(true);
            d->cmdOK->click();
            settle();
        }));
        ASSERT_EQ(count("History"), 0);
        for (const QString& file : {kept, kept, both}) {
            ASSERT_TRUE(run<frmDatabase>("mnuDatabase", "frmDatabase", [&](frmDatabase* d) {
                d->chooseFile = [&](bool, const QString&, const QString&) { return file; };
                d->cmdOriginFormat->click();
                settle();
            }));
        }
        ASSERT_GE(boxes.size(), 3);
        const QString done = QStringLiteral("筆,") + GetWord(1367);
        const QString held = gm::reports::recordWord(gm::reports::kWordAlreadyHeld);
        EXPECT_TRUE(boxes[boxes.size() - 3].startsWith("共匯入1" + done)) << boxes[boxes.size() - 3].toStdString();
        EXPECT_TRUE(boxes[boxes.size() - 2].startsWith("共匯入0" + done)) << boxes[boxes.size() - 2].toStdString();
        EXPECT_TRUE(boxes[boxes.size() - 2].contains(held.arg(1) + "\n1: door 001 holds it already"))
            << boxes[boxes.size() - 2].toStdString();
        EXPECT_TRUE(boxes.last().startsWith("共匯入0" + done)) << boxes.last().toStdString();
        EXPECT_TRUE(boxes.last().contains(held.arg(2) + "\n1: door 001 holds it already\n2: door 001 holds it already"))
            << boxes.last().toStdString();
        EXPECT_EQ(rows("SELECT ID || ' ' || \"Date\" FROM Access"),
                  QStringList(2, "123456 " + c.day.toString("yyyy-MM-dd ") +
                                     QString::fromLatin1(c.hm).insert(2, ':') + ":00"));
    }
}

// A way from the main window's menu to a file dialog: the menu command, then
// for each window on the way its name and what opens the next one.
struct FileDialogRoute {
    const char* name;
    const char* command;
    std::vector<std::pair<const char*, std::function<void(QDialog*)>>> steps;
};

void PrintTo(const FileDialogRoute& route, std::ostream* os) { *os << route.name; }

std::function<void(QDialog*)> clickButton(const char* name) {
    return [name](QDialog* d) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
}
std::function<void(QDialog*)> triggerAction(const char* name) {
    return [name](QDialog* d) { d->findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
}

class ConsoleFileDialogs : public RecordWindows, public ::testing::WithParamInterface<FileDialogRoute> {
protected:
    // Arms the windows of the route from step i on, the file dialog last.
    void arm(size_t i, kva::test::LeaveBy way, kva::test::FolderLook* look, std::deque<bool>* reached) {
        const auto& steps = GetParam().steps;
        if (i == steps.size()) {
            kva::test::lookIntoFolderWhenUp(site->folder(), way, look);
            return;
        }
        whenUp(steps[i].first, [this, i, way, look, reached](QDialog* d) {
            (*reached)[i] = true;
            arm(i + 1, way, look, reached);
            GetParam().steps[i].second(d);
            // A window may open the next one later (an inquiry shows its
            // result once the rows are read).
            const size_t next = i + 1;
            // Whether it came is checked by the test.
            (void)kva::test::waitUntil(
                [&] { return look->listed || (next < GetParam().steps.size() && (*reached)[next]); });
            if (d->isVisible()) d->close();
        }, &(*reached)[i + steps.size()]);
    }
};

TEST_P(ConsoleFileDialogs, KeepTheDatabaseLocksAndNeverListItsFiles) {
    // Today's swipe, so that the day's inquiry has a result to export.
    exec("INSERT INTO Access (ID, Name, \"Date\", Status) VALUES ('0001', 'Lin Mei', ?, 'x')",
         {site->clock().now().toString("yyyy-MM-dd HH:mm:ss")});
    QFile note(site->path("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    // Measured with no query running, so that no passing read counts.
    settle();
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    int n = 0;
    for (auto way : {kva::test::LeaveBy::Cancel, kva::test::LeaveBy::Escape, kva::test::LeaveBy::Close}) {
        SCOPED_TRACE(++n);
        kva::test::FolderLook look;
        // Per window: whether its step ran, then whether it came up at all.
        std::deque<bool> reached(2 * GetParam().steps.size() + 1, false);
        arm(0, way, &look, &reached);
        window->menuItem(GetParam().command)->trigger();
        settle();
        for (size_t i = 0; i < GetParam().steps.size(); ++i) EXPECT_TRUE(reached[i]) << GetParam().steps[i].first;
        ASSERT_TRUE(look.listed) << "the file dialog never listed the site folder";
        for (const QString& name : look.shown) EXPECT_FALSE(name.startsWith("KVA.db", Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMenu, ConsoleFileDialogs,
    ::testing::Values(
        FileDialogRoute{"RecordFileViewer", "mnuRecord", {}},
        FileDialogRoute{"RecordFile", "mnuSaveAS", {{"frmSaveAs", clickButton("cmdBrower")}}},
        FileDialogRoute{"AttendanceRecordFile", "mnuSaveTA", {{"frmSaveTA", clickButton("cmdBrower")}}},
        FileDialogRoute{"BackgroundPicture", "mnuPicture", {{"frmSaveAs", clickButton("cmdBrower")}}},
        FileDialogRoute{"TableFile", "mnuDatabase", {{"frmDatabase", clickButton("cmdBrower")}}},
        FileDialogRoute{"EmployeeExport", "mnuEmployee", {{"frmEmployee", triggerAction("mnuExport")}}},
        FileDialogRoute{"EmployeePhoto", "mnuEmployee",
                        {{"frmEmployee", triggerAction("mnuAddNew")}, {"frmEmpEdit", clickButton("cmdPhoto")}}},
        FileDialogRoute{"EmployeeListPdf", "mnuEmployee",
                        {{"frmEmployee", triggerAction("mnuPrint")}, {"DataReport5", triggerAction("tb_pdf")}}},
        FileDialogRoute{"SwipeResultExport", "mnuInquirydate",
                        {{"frmInquiryDate", clickButton("cmdOK")}, {"frmShowData", triggerAction("tb_file")}}}),
    [](const ::testing::TestParamInfo<FileDialogRoute>& info) { return std::string(info.param.name); });

// Whatever path the operator gives, no export, import or record file writes
// into or reads from the database's files: each says why and the database
// stays as it was.
TEST_F(RecordWindows, NoWriterTakesTheDatabaseFilesForItsTarget) {
    exec("INSERT INTO Employee (ID, Name) VALUES ('0001', 'Lin Mei')");
    exec("INSERT INTO History (History, \"Time\") VALUES ('01D123', '2024-03-10 08:00:00')");
    const QString dbPath = kva::db::databasePath();
    settle();
    const kva::test::SiteLocks before = kva::test::siteLocks();
    // Looked at by stat() only: opening the file here would drop the locks.
    const qint64 dbSize = QFileInfo(dbPath).size();
    kva::Recordset rs;
    ASSERT_TRUE(rs.Open(db(), "SELECT ID, Name FROM Employee"));
    kva::report::Report report;
    report.name = "List";
    using Writer = std::function<QString(const QString& path)>;
    const std::pair<const char*, Writer> writers[] = {
        {"table export", [&](const QString& p) { return gm::ExportTableText(db(), "Employee", p, true).error; }},
        {"table import", [&](const QString& p) { return gm::ImportTableText(db(), "Employee", p, false).error; }},
        {"record line", [&](const QString& p) {
             QString e;
             gm::Module1::AppendRecordLine(p, "line", &e);
             return e;
         }},
        {"event export", [&](const QString& p) {
             return gm::ExportEvents(db(), p, gm::RecordRange::period(QDateTime(QDate(2000, 1, 1), QTime()),
                                                                     QDateTime(QDate(2100, 1, 1), QTime())))
                 .error;
         }},
        {"grid text", [&](const QString& p) { return kva::ExportRs(rs, p, 19, true).error; }},
        {"grid csv", [&](const QString& p) { return kva::WriteCsv(p, rs).error; }},
        {"spreadsheet", [&](const QString& p) { return kva::ExportRs(rs, p, 43, true).error; }},
        {"report pdf", [&](const QString& p) {
             QString e;
             kva::report::writePdf(report, p, &e);
             return e;
         }},
    };
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(site->folder());
    for (const QString& target : {dbPath, dbPath + "-wal", QString("kva.db-SHM"), dbPath + "-journal"}) {
        for (const auto& [name, write] : writers) {
            const QString error = write(target);
            EXPECT_TRUE(error.contains("site database")) << name << " " << target.toStdString() << ": " << error.toStdString();
        }
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(QFileInfo(dbPath).size(), dbSize);
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
    EXPECT_EQ(count("Employee"), 1);
}

} // namespace
