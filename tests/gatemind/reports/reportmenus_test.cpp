// The inquiries and reports the way the operator reaches them: the main
// window's menu after a login, the dialog, the result window and the print
// preview, each closed each way; the employee window's person inquiry,
// search and print; the access groups' print; the report options.
#include "common/report/preview.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/reports/employeedialogs.h"
#include "gatemind/reports/frmsetreport.h"
#include "gatemind/reports/inquirydialogs.h"
#include "gatemind/rights/frmtimegroup.h"
#include "common/ui/flexgrid.h"
#include "gatemind/windows/frmshowdata.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/login.h"
#include "tests/support/modal.h"
#include "tests/support/testsite.h"
#include "tests/support/whenready.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

namespace {

using gm::Module1::GetWord;
using kva::test::anyVisible;
using kva::test::whenTrue;
using kva::test::whenReady;
using kva::test::whenUp;

// A result window fills in the background; its buttons come on once every
// row is in.
bool printable(QDialog* d) { return static_cast<gm::frmShowData*>(d)->toolButton("print")->isEnabled(); }

enum class Way { Button, Escape, Close };

// Closes a preview or dialog one way; `button` is its close or cancel button.
void leave(QDialog* d, Way way, const std::function<void()>& button) {
    switch (way) {
    case Way::Button: button(); break;
    case Way::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
    case Way::Close: d->close(); break;
    }
}

class ReportMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // A main window closed by an earlier test asks the application to quit.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        qputenv("KVA_LANG", "en");
        site = std::make_unique<kva::test::TestSite>();
        qputenv("KVA_COM1", site->path("no-such-tty").toUtf8());
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        static_cast<gm::ConsoleValues&>(gm::consoleSettings()) = gm::ConsoleValues();
        window = std::make_unique<gm::frmMain>(nullptr, &gm::consoleSettings());
        window->show();
        ASSERT_TRUE(kva::test::logInThrough(window->menuItem("mnuLogin")));
        QSqlDatabase db = kva::db::connection();
        for (const char* sql :
             {"INSERT INTO Employee (ID, EmpID, Name, Department) VALUES ('0001', 'E1', 'Ann', 'Sales'),"
              " ('0002', 'E2', 'Bob', 'Stores')",
              "INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Office')",
              "INSERT INTO Encode (ID, TGNo) VALUES ('0001', '1'), ('0002', '1')",
              "INSERT INTO Access (ID, Name, EmpID, DoorDsc, Date, Status) VALUES"
              " ('0001', 'Ann', 'E1', 'Front', '2024-03-01 08:00:00', 'Legal Access'),"
              " ('0001', 'Ann', 'E1', 'Front', '2024-03-01 17:00:00', 'Legal Access'),"
              " ('0002', 'Bob', 'E2', 'Front', '2024-03-01 09:00:00', 'Legal Access')"})
            ASSERT_TRUE(kva::db::exec(db, sql)) << sql;
    }
    void TearDown() override {
        window.reset();
        gm::DataKVA::instance().reset();
        kva::setMsgBoxHandler({});
        static_cast<gm::ConsoleValues&>(gm::consoleSettings()) = gm::ConsoleValues();
        qunsetenv("KVA_COM1");
        qunsetenv("KVA_LANG");
        site.reset();
    }
    // Opens a report's preview from inside `print` and leaves it one way;
    // *pages gets its page count.
    void previewLeft(const char* report, Way way, bool* up, int* pages) {
        whenUp(report, [=](QDialog* d) {
            auto* p = static_cast<kva::report::Preview*>(d);
            *pages = p->pageCount();
            leave(d, way, [p] { p->action("close")->trigger(); });
        }, up);
    }

    std::unique_ptr<kva::test::TestSite> site;
    std::unique_ptr<gm::frmMain> window;
    QStringList boxes;
};

// Inquire → the period inquiry → its result → print → the period report;
// the preview closed each way, then the result window, then the dialog.
TEST_F(ReportMenus, APeriodInquiryIsPrintedFromItsResultWindow) {
    QAction* period = window->menuItem("mnuInquiryPeriod");
    period->setVisible(true);  // the console keeps it out of sight
    for (const Way way : {Way::Button, Way::Escape, Way::Close}) {
        bool dialogUp = false, resultUp = false, previewUp = false;
        int pages = 0;
        QString heading, row;
        whenUp("frmInquiryDate", [&](QDialog* d) {
            auto* dlg = static_cast<gm::reports::frmInquiryDate*>(d);
            dlg->DTPicker1->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
            dlg->DTPicker2->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
            QPointer<QDialog> date(d);
            // Print comes on once every row is in, as the operator sees it.
            whenReady("frmShowData", printable, [&, date](QDialog* s) {
                resultUp = true;
                auto* w = static_cast<gm::frmShowData*>(s);
                heading = w->MSHFlexGrid1->TextMatrix(0, 4);
                row = w->MSHFlexGrid1->TextMatrix(1, 1) + " " + w->MSHFlexGrid1->TextMatrix(1, 4) + " " +
                      w->MSHFlexGrid1->TextMatrix(1, 5);
                previewLeft("DataReport4", way, &previewUp, &pages);
                w->toolButton("print")->trigger();  // returns when the preview has closed
                w->close();
                QTimer::singleShot(0, date, [date] {
                    if (date) date->findChild<QPushButton*>("cmdCancel")->click();
                });
            });
            dlg->cmdOK->click();
        }, &dialogUp);
        period->trigger();
        EXPECT_TRUE(dialogUp && resultUp && previewUp);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(heading, GetWord(900));
        EXPECT_EQ(row, "Ann 2024/03/01 17:00:00 2024/03/01 08:00:00");
        for (const char* name : {"frmInquiryDate", "frmShowData", "DataReport4"}) EXPECT_FALSE(anyVisible(name)) << name;
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Inquiry", "InquiryMode"), "Period");
}

// Hears a window of that name show: act runs before the window's own show
// handling, with what the window holds at that moment.
class WhenShown : public QObject {
public:
    WhenShown(const char* name, std::function<void(QWidget*)> act) : name_(name), act_(std::move(act)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType() && o->objectName() == QLatin1String(name_) && act_)
            std::exchange(act_, nullptr)(static_cast<QWidget*>(o));
        return false;
    }

private:
    const char* name_;
    std::function<void(QWidget*)> act_;
};

// A period inquiry with more rows than the first hand-over: its window shows
// with the first rows while the rest are still coming (its exports off),
// columns fitted to those rows; the rest arrive in the open window, whose
// columns keep their widths, and the exports come on.
TEST_F(ReportMenus, APeriodInquiryShowsItsFirstRowsBeforeTheRestAreIn) {
    constexpr int kPeople = 300;
    {
        QSqlDatabase db = kva::db::connection();
        kva::db::Transaction tx(db);
        for (int i = 0; i < kPeople; ++i) {
            const QString card = QString::number(1000 + i);
            ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Employee (ID, EmpID, Name) VALUES (?, ?, ?)",
                                      {card, "E" + card, "Person " + card}));
            for (const char* at : {"2024-04-01 08:00:00", "2024-04-01 17:30:00"})
                ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Access (ID, Name, EmpID, Date) VALUES (?, ?, ?, ?)",
                                          {card, "Person " + card, "E" + card, QString(at)}));
        }
        ASSERT_TRUE(tx.commit());
    }
    const int all = kPeople + 2;  // Ann and Bob once, without a swipe that day
    static const char* const kLast = "2024/04/01 17:30:00";
    QAction* period = window->menuItem("mnuInquiryPeriod");
    period->setVisible(true);
    int rowsAtShow = -1, dateWidthAtShow = -1, rowsAtEnd = -1, dateWidthAtEnd = -1;
    bool exportsOffAtShow = false, dialogUp = false, resultUp = false;
    QString lastRow;
    WhenShown shown("frmShowData", [&](QWidget* s) {
        auto* w = static_cast<gm::frmShowData*>(s);
        rowsAtShow = w->MSHFlexGrid1->Rows() - 1;
        exportsOffAtShow = !w->toolButton("xls")->isEnabled();
        dateWidthAtShow = w->MSHFlexGrid1->ColWidth(4) -
                          w->MSHFlexGrid1->pixelsToTwips(QFontMetrics(w->font()).horizontalAdvance(kLast));
    });
    whenUp("frmInquiryDate", [&](QDialog* d) {
        auto* dlg = static_cast<gm::reports::frmInquiryDate*>(d);
        dlg->DTPicker1->setDateTime(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
        dlg->DTPicker2->setDateTime(QDateTime(QDate(2024, 4, 1), QTime(23, 59, 59)));
        QPointer<QDialog> date(d);
        whenUp("frmShowData", [&, date](QDialog* s) {
            QPointer<gm::frmShowData> w(static_cast<gm::frmShowData*>(s));
            whenTrue([w] { return !w || w->toolButton("xls")->isEnabled(); }, [&, w, date] {
                if (w) {
                    gm::FlexGrid* g = w->MSHFlexGrid1;
                    rowsAtEnd = g->Rows() - 1;
                    dateWidthAtEnd = g->ColWidth(4);
                    QStringList cells;
                    for (int c = 1; c <= 5; ++c) cells << g->TextMatrix(g->Rows() - 1, c);
                    lastRow = cells.join('|');
                    w->close();
                }
                if (date) date->findChild<QPushButton*>("cmdCancel")->click();
            });
        }, &resultUp);
        dlg->cmdOK->click();
    }, &dialogUp);
    period->trigger();
    ASSERT_TRUE(dialogUp && resultUp);
    EXPECT_GT(rowsAtShow, 0);
    EXPECT_LT(rowsAtShow, all);
    EXPECT_TRUE(exportsOffAtShow);
    EXPECT_NEAR(dateWidthAtShow, 320, 20);  // the longest date of the first rows and the margin
    EXPECT_EQ(rowsAtEnd, all);
    EXPECT_EQ(lastRow, QString("Person 1299|E1299|1299|") + kLast + "|2024/04/01 08:00:00");
    EXPECT_NEAR(dateWidthAtEnd, 1440, 15);  // the window's own width, as it showed it
    for (const char* name : {"frmInquiryDate", "frmShowData"}) EXPECT_FALSE(anyVisible(name)) << name;
}

// The combined inquiry after that prints the swipe list; the department
// inquiry closes with its result window.
TEST_F(ReportMenus, CombinedAndDepartmentInquiriesPrintTheSwipeList) {
    kva::SaveSetting("DI-Roriz", "Inquiry", "InquiryMode", "Period");
    bool dialogUp = false, resultUp = false, previewUp = false;
    int pages = 0;
    QString heading;
    whenUp("frmInquiry", [&](QDialog* d) {
        auto* dlg = static_cast<gm::reports::frmInquiry*>(d);
        dlg->chkPerson->setChecked(true);
        dlg->cmbperson->setEditText("Ann");
        dlg->cmdOK->click();  // no column chosen: refused
        dlg->OP[0]->click();
        dlg->cmbperson->setEditText(" Ann ");
        QPointer<QDialog> combined(d);
        whenReady("frmShowData", printable, [&, combined](QDialog* s) {
            resultUp = true;
            auto* w = static_cast<gm::frmShowData*>(s);
            heading = w->MSHFlexGrid1->TextMatrix(0, 4);
            EXPECT_EQ(w->MSHFlexGrid1->Rows(), 3);
            previewLeft("DataReport1", Way::Button, &previewUp, &pages);
            w->toolButton("print")->trigger();
            w->close();
            QTimer::singleShot(0, combined, [combined] {
                if (combined) combined->close();
            });
        });
        dlg->cmdOK->click();
    }, &dialogUp);
    window->menuItem("mnuInquiry")->trigger();
    EXPECT_TRUE(dialogUp && resultUp && previewUp);
    EXPECT_EQ(heading, GetWord(465));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes[0].isEmpty());
    EXPECT_FALSE(anyVisible("frmInquiry"));

    bool depUp = false, depResult = false;
    whenUp("frmInquiryDep", [&](QDialog* d) {
        auto* dlg = static_cast<gm::reports::frmInquiryDep*>(d);
        dlg->Combo1->setEditText("Stores");
        whenUp("frmShowData", [&](QDialog* s) {
            EXPECT_EQ(static_cast<gm::frmShowData*>(s)->MSHFlexGrid1->TextMatrix(1, 1), "Bob");
            QTest::keyClick(s, Qt::Key_Escape);
        }, &depResult);
        dlg->cmdOK->click();
    }, &depUp);
    window->menuItem("mnuInquiryDep")->trigger();  // returns once its result window closed
    EXPECT_TRUE(depUp && depResult);
    EXPECT_FALSE(anyVisible("frmInquiryDep"));
}

// The employee window's person inquiry prints the chosen employees; its
// search narrows the list; its print prints them all.
TEST_F(ReportMenus, TheEmployeeWindowsInquirySearchAndPrint) {
    bool up = false, inquiryUp = false, inquiryPreview = false, searchUp = false, printPreview = false;
    int inquiryPages = 0, printPages = 0, shown = 0;
    whenUp("frmEmployee", [&](QDialog* d) {
        auto* emp = static_cast<gm::personnel::frmEmployee*>(d);
        whenUp("frmPersonInqery", [&](QDialog* q) {
            auto* dlg = static_cast<gm::reports::frmPersonInqery*>(q);
            dlg->chkDep->setChecked(true);
            dlg->cmbDep->setEditText("Sales");
            previewLeft("DataReport5", Way::Escape, &inquiryPreview, &inquiryPages);
            dlg->cmdOK->click();
            dlg->cmdCancel->click();
        }, &inquiryUp);
        emp->toolButton("query")->trigger();
        whenUp("frmSearch", [&](QDialog* s) {
            auto* dlg = static_cast<gm::reports::frmSearch*>(s);
            dlg->optName->click();
            dlg->txtCondition->setText("Bo");
            dlg->cmdSearch->click();
        }, &searchUp);
        emp->toolButton("Search")->trigger();
        shown = emp->rowCount();
        previewLeft("DataReport5", Way::Close, &printPreview, &printPages);
        emp->toolButton("print")->trigger();
        emp->cmdClose->click();
    }, &up);
    window->menuItem("mnuEmployee")->trigger();
    EXPECT_TRUE(up && inquiryUp && inquiryPreview && searchUp && printPreview);
    EXPECT_EQ(inquiryPages, 1);
    EXPECT_EQ(printPages, 1);
    EXPECT_EQ(shown, 1);
    for (const char* name : {"frmEmployee", "frmPersonInqery", "frmSearch", "DataReport5"})
        EXPECT_FALSE(anyVisible(name)) << name;
}

TEST_F(ReportMenus, TheAccessGroupsPrintTheirMembers) {
    bool up = false, previewUp = false;
    int pages = 0;
    whenUp("frmTimeGroup", [&](QDialog* d) {
        auto* tg = static_cast<gm::rights::frmTimeGroup*>(d);
        previewLeft("DataReport3", Way::Button, &previewUp, &pages);
        tg->item("mnuPrint")->trigger();
        tg->findChild<QPushButton*>("cmdCancel")->click();
    }, &up);
    window->menuItem("mnuTG")->trigger();
    EXPECT_TRUE(up && previewUp);
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(anyVisible("frmTimeGroup"));
}

// The options dialog stores what it shows through the settings owner, and
// Cancel stores nothing.
TEST_F(ReportMenus, TheReportOptionsAreStoredByOkOnly) {
    for (const bool ok : {false, true}) {
        bool up = false;
        whenUp("frmSetReport", [&](QDialog* d) {
            auto* dlg = static_cast<gm::reports::frmSetReport*>(d);
            EXPECT_TRUE(dlg->chkname->isChecked());
            EXPECT_EQ(dlg->txtTitle->text(), GetWord(402));
            dlg->chkname->setChecked(false);
            dlg->chkpage->setChecked(false);
            dlg->txtTitle->setText("Night shift");
            (ok ? dlg->cmdOK : dlg->cmdCancel)->click();
        }, &up);
        window->menuItem("mnuSetReport")->trigger();
        EXPECT_TRUE(up);
        const gm::ConsoleSettings& s = gm::consoleSettings();
        EXPECT_EQ(s.PName, ok ? 0 : 1);
        EXPECT_EQ(s.PPage, ok ? 0 : 1);
        EXPECT_EQ(s.PTitle, 1);
        EXPECT_EQ(s.TTitle, ok ? "Night shift" : GetWord(402));
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "PName"), ok ? "0" : "");
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "pTitle"), ok ? "1" : "");
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "tTitle"), ok ? "Night shift" : "");
    }
}

} // namespace
