// The printed reports: the swipe list's column packing, each report's pages
// as a PDF file holds them (through the result window's print button, the
// employee and access-group lists through the commands their windows run),
// the report options, and what the result window prints after each kind of
// inquiry.
#include "common/report/preview.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/frminquirereader.h"
#include "gatemind/reports/inquirydialogs.h"
#include "gatemind/reports/employeedialogs.h"
#include "gatemind/reports/inquirysql.h"
#include "gatemind/reports/reportcommands.h"
#include "gatemind/reports/swipereports.h"
#include "common/ui/flexgrid.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/frmshowdata.h"
#include "gatemind/windows/windowcontext.h"
#include "tests/gatemind/reports/reportsfixture.h"
#include "platform/settings.h"
#include "tests/support/pdftext.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QRadioButton>
#include <QTabWidget>
#include <QCoreApplication>

namespace {

using namespace gm::reports;
using gm::Module1::GetWord;

class Reports : public reportstest::ReportsSite {
protected:
    void SetUp() override {
        ReportsSite::SetUp();
        freshOptions();
        gm::registerReportCommands();
    }
    void TearDown() override {
        kva::report::setPreviewRunner({});
        ReportsSite::TearDown();
        freshOptions();
    }
    // The console's settings as a new user's (a load keeps what it does not find).
    static void freshOptions() {
        static_cast<gm::ConsoleValues&>(gm::consoleSettings()) = gm::ConsoleValues();
        gm::consoleSettings().load();
    }
    static void settle() {
        do {
            kva::waitForQueries();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (kva::queriesRunning());
    }
    // The pages of the report `print` previews, written as PDF from the
    // preview; *name gets the report's name.
    QStringList printed(const std::function<void()>& print, QString* name = nullptr) {
        const QString path = site.path(QString("report%1.pdf").arg(++pdfs_));
        bool wrote = false;
        kva::report::setPreviewRunner([&](kva::report::Preview& p) {
            if (name) *name = p.objectName();
            p.setFileChoice([&](const QString&, QWidget*) { return path; });
            wrote = p.exportPdf();
        });
        print();
        kva::report::setPreviewRunner({});
        EXPECT_TRUE(wrote);
        return kva::test::pdfPagesSimplified(path);
    }
    // An inquiry shown in the result window, whose print button is pressed.
    QStringList printedResult(const gm::QuickInquiry& q, const QString& mode, QString* name = nullptr) {
        QStringList pages;
        gm::Module1::InquiryWindowOptions o;
        o.mode = mode;
        gm::setResultWindowRunner(
            [&](gm::frmShowData& w) { pages = printed([&] { w.toolButton("print")->trigger(); }, name); });
        gm::Module1::ShowInquiry(q.sql, q.values, o);
        settle();
        gm::setResultWindowRunner({});
        return pages;
    }
    static QDateTime at(const char* text) { return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss"); }
    int pdfs_ = 0;
};

TEST(ReportLayout, TheSwipeListPacksItsShownColumnsFromTheLeft) {
    using Shown = std::array<bool, kSwipeColumns>;
    using Lefts = std::array<int, kSwipeColumns>;
    const struct {
        Shown shown;  // name, card, employee number, date, door, status
        Lefts lefts;
    } cases[] = {
        {{true, true, true, true, true, true}, {0, 1707, 2832, 3972, 5672, 6472}},
        {{false, true, true, true, true, true}, {-1, 0, 1125, 2265, 3965, 4765}},
        {{false, false, false, false, false, false}, {-1, -1, -1, -1, -1, -1}},
        {{false, false, false, false, false, true}, {-1, -1, -1, -1, -1, 0}},
        {{true, false, true, false, true, false}, {0, -1, 1707, -1, 2847, -1}},
        {{false, false, false, true, false, true}, {-1, -1, -1, 0, -1, 1700}},
    };
    for (const auto& c : cases) EXPECT_EQ(packSwipeColumns(c.shown), c.lefts);

    // The report itself: labels and fields where the packing puts them, hidden
    // ones not printed; in/out and department keep their places; only 1 is on.
    gm::ConsoleValues o;
    o.PName = 0;
    o.PAccess = 2;
    const kva::report::Report r = DataReport1(o, nullptr);
    const struct {
        const char* label;
        const char* field;
        int left;
        bool visible;
    } placed[] = {{"lblname", "txtName", 0, false},        {"lblID", "txtID", 0, true},
                  {"lblEmpID", "txtEmpID", 1125, true},    {"lblDate", "txtDate", 2265, true},
                  {"lblDoor", "txtDoorDsc", 3965, true},   {"lblStatus", "txtStatus", 6500, false},
                  {"Label1", "Text1", 7370, true},         {"Label2", "Text2", 8504, true}};
    for (const auto& p : placed) {
        SCOPED_TRACE(p.label);
        EXPECT_EQ(r.control(p.label)->visible, p.visible);
        EXPECT_EQ(r.control(p.field)->visible, p.visible);
        if (p.visible) {
            EXPECT_EQ(r.control(p.label)->left, p.left);
            EXPECT_EQ(r.control(p.field)->left, p.left);
        }
    }
    // The period report always packs its five columns the same way.
    o.PName = 0;
    const kva::report::Report period = DataReport4(o, nullptr);
    const struct {
        const char* label;
        const char* field;
        int left;
    } fixed[] = {{"lblname", "txtName", 0},
                 {"lblID", "txtID", 1134},
                 {"lblEmpID", "txtEmpID", 2274},
                 {"lblMinDate", "txtMinDate", 3414},
                 {"lblMaxDate", "txtMaxDate", 5109}};
    for (const auto& f : fixed) {
        EXPECT_EQ(period.control(f.label)->left, f.left) << f.label;
        EXPECT_EQ(period.control(f.field)->left, f.left) << f.field;
        EXPECT_TRUE(period.control(f.field)->visible) << f.field;
    }
}

TEST_F(Reports, TheSwipeListPrintsTheResultWithItsOptions) {
    QString name;
    QStringList pages = printedResult(dateInquiry(at("2024-03-01 00:00:00"), at("2024-03-01 23:59:59")), "Date", &name);
    EXPECT_EQ(name, "DataReport1");
    ASSERT_EQ(pages.size(), 1);
    const QString& p = pages[0];
    EXPECT_TRUE(p.contains("Door Access Record Report")) << p.toStdString();
    EXPECT_TRUE(p.contains("Monday, January 5, 2026"));
    EXPECT_TRUE(p.contains("Total 1 Pages"));
    EXPECT_TRUE(p.contains("Name Card No. Employee ID Date Door Door In / Out Department"));
    EXPECT_TRUE(p.contains("Ann 0001 E1 2024/03/01 07:00:00 Front Legal Access In Sales"));
    EXPECT_TRUE(p.contains("Bob 0002 E2 2024/03/01 09:00:00 Lift Card Error In Stores"));
    EXPECT_TRUE(p.contains(QString::fromUtf8("Ann 0001 E1 2024/03/01 17:30:00 Front 正常進入 In Sales")));
    EXPECT_TRUE(p.contains("-1-"));
    EXPECT_TRUE(p.contains("\nEnd"));

    // Title, page number and the name column off; a new title text kept.
    gm::ConsoleSettings& s = gm::consoleSettings();
    s.PTitle = 0;
    s.PPage = 0;
    s.PName = 0;
    s.TTitle = "Night shift";
    pages = printedResult(dateInquiry(at("2024-03-01 00:00:00"), at("2024-03-01 23:59:59")), "Date");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_FALSE(pages[0].contains("Night shift"));
    EXPECT_FALSE(pages[0].contains("-1-"));
    EXPECT_FALSE(pages[0].contains("Ann"));
    EXPECT_TRUE(pages[0].contains("\nCard No. Employee ID Date Door Door In / Out Department"));
    EXPECT_TRUE(pages[0].contains("\n0001 E1 2024/03/01 07:00:00 Front Legal Access In Sales"));
    EXPECT_TRUE(pages[0].contains("Total 1 Pages"));  // always printed
}

TEST_F(Reports, ALongListCountsItsPagesOnEveryPage) {
    for (int i = 0; i < 90; ++i)
        run("INSERT INTO Access (ID, Name, EmpID, DoorDsc, Date, Status) VALUES ('0002', 'Bob', 'E2', 'Back', ?, 'x')",
            {QString("2024-04-01 08:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))});
    const QStringList pages = printedResult(dateInquiry(at("2024-04-01 00:00:00"), at("2024-04-01 23:59:59")), "Date");
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Total 3 Pages"));
    EXPECT_TRUE(pages[2].contains("-3-")) << pages[2].toStdString();
    EXPECT_TRUE(pages[2].contains("2024/04/01 08:01:29"));
    EXPECT_TRUE(pages[2].contains("\nEnd"));
    EXPECT_FALSE(pages[1].contains("\nEnd"));
}

TEST_F(Reports, ThePeriodPrintsEachPersonsFirstAndLastSwipe) {
    QString name;
    const QStringList pages =
        printedResult(periodInquiry(at("2024-03-01 00:00:00"), at("2024-03-02 23:59:59")), "Period", &name);
    EXPECT_EQ(name, "DataReport4");
    ASSERT_EQ(pages.size(), 1);
    const QString& p = pages[0];
    EXPECT_TRUE(p.contains("Name Card No. Employee ID Min Date Max Date")) << p.toStdString();
    EXPECT_TRUE(p.contains("Ann 0001 E1 2024/03/01 07:00:00 2024/03/01 17:30:00"));
    EXPECT_TRUE(p.contains("Bob 0002 E2 2024/03/02 07:59:59 2024/03/02 07:59:59"));
    EXPECT_TRUE(p.contains("Cid 0003 E3\n"));
    EXPECT_TRUE(p.contains("Door Access Record Report")) << p.toStdString();
}

// Any other kind of inquiry, also after a period one, prints the swipe list;
// a card's doors and the login list have no print.
TEST_F(Reports, TheResultWindowPrintsByTheKindOfInquiry) {
    QStringList opened;
    gm::setReportOpener([&](const QString& report, QWidget*) { opened << report; });
    const struct {
        gm::QuickInquiry q;
        const char* mode;
        const char* tag;
        bool cardsDoors;
        const char* report;  // nullptr: no print button
    } cases[] = {
        {dateInquiry(at("2024-03-01 00:00:00"), at("2024-03-02 00:00:00")), "Date", "", false, "DataReport1"},
        {periodInquiry(at("2024-03-01 00:00:00"), at("2024-03-02 00:00:00")), "Period", "", false, "DataReport4"},
        {idInquiry(true, "0001"), "ID", "", false, "DataReport1"},
        {*doorPassList(db, "001", 0, nullptr), "Date", "door", false, "DataReport1"},
        {*groupDoors(db, "1", nullptr), "Date", "door", true, nullptr},
        {loginInquiry(QDate(2024, 3, 1)), "Date", "login", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q.sql.toStdString());
        opened.clear();
        kva::SaveSetting("DI-Roriz", "Inquiry", "InquiryMode", "Period");  // the last kind stored
        gm::Module1::InquiryWindowOptions o;
        o.mode = c.mode;
        o.tag = c.tag;
        o.readerTabIsSecond = c.cardsDoors;
        int shown = 0;
        gm::setResultWindowRunner([&](gm::frmShowData& w) {
            ++shown;
            w.Form_Activate();
            QAction* print = w.toolButton("print");
            EXPECT_EQ(print->isVisible(), c.report != nullptr);
            if (c.report) print->trigger();
            // The headings follow the kind too.
            if (w.MSHFlexGrid1->Cols() > 4) {
                EXPECT_EQ(w.MSHFlexGrid1->TextMatrix(0, 4), QString(c.mode) == "Period" ? GetWord(900) : GetWord(465));
            }
        });
        gm::Module1::ShowInquiry(c.q.sql, c.q.values, o);
        settle();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(opened, c.report ? QStringList{c.report} : QStringList());
    }
}

// The search dialog's box takes no more than a search can use and says why:
// a pasted page would make a pattern the engine refuses.
TEST_F(Reports, TheSearchTextIsCappedAndTheSearchRuns) {
    const struct {
        QString typed;
        bool capped;
    } cases[] = {
        {QString(60000, u'%'), true},
        {QString(60000, QChar(0x540D)), true},
        {QString(gm::kit::kMaxSearchText - 1, u'_'), false},
        {"Ann", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.left(10).toStdString());
        QString sql;
        QVariantList values;
        frmSearch dlg([&](const QString& s, const QVariantList& v) {
            sql = s;
            values = v;
        });
        dlg.optName->click();
        dlg.txtCondition->setText(c.typed);
        EXPECT_EQ(dlg.txtCondition->text().size(), c.capped ? gm::kit::kMaxSearchText : c.typed.size());
        EXPECT_EQ(dlg.lblConditionCap->isVisibleTo(&dlg), c.capped);
        EXPECT_EQ(dlg.lblConditionCap->text(), gm::windowWord(gm::kWordSearchCapped).arg(gm::kit::kMaxSearchText));
        dlg.cmdSearch->click();
        QList<QSqlRecord> found;
        QString err;
        EXPECT_TRUE(kva::db::selectRows(db, sql, values, &found, &err)) << err.toStdString();
    }
}

TEST_F(Reports, TheEmployeeListPrintsEveryColumnAndItsEndMark) {
    gm::DataKVA& dk = gm::DataKVA::instance();
    gm::DataKVA::Command* cmd = dk.Commands("QueryEmployee");
    ASSERT_TRUE(cmd->Execute());
    QString name;
    const QStringList pages = printed([] { gm::openReport("DataReport5", nullptr); }, &name);
    EXPECT_EQ(name, "DataReport5");
    ASSERT_EQ(pages.size(), 1);
    const QString& p = pages[0];
    EXPECT_TRUE(p.contains("Employee's Data Report")) << p.toStdString();
    EXPECT_TRUE(p.contains("Monday, January 5, 2026,Total 1 Pages"));
    EXPECT_TRUE(p.contains("Name Employee ID Card No. Password Department"));
    EXPECT_TRUE(p.contains("Ann E1 0001 1234 Sales 2024/1/5 2025/12/31"));
    EXPECT_TRUE(p.contains("Bob E2 0002 1234 Stores 2024/1/5 08:30:00"));
    EXPECT_TRUE(p.contains("-1-"));
    // The end mark is the same in every language.
    EXPECT_TRUE(p.contains(QString::fromUtf8("結束")));
}

TEST_F(Reports, TheGroupListPrintsItsMembers) {
    gm::DataKVA::Command* cmd = gm::DataKVA::instance().Commands("EncodeReport");
    ASSERT_TRUE(cmd->Execute());
    QStringList pages = printed([] { gm::openReport("DataReport3", nullptr); });
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Personal Access Report")) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("TimeGroup TimeGroup Des. Name ID Employee ID Department"));
    EXPECT_TRUE(pages[0].contains("1 Office Ann 0001 E1 Sales"));
    EXPECT_TRUE(pages[0].contains("2 Stores Bob 0002 E2 Stores"));
    EXPECT_FALSE(pages[0].contains("0009"));  // a member without an employee row
    // A group without members: headers and footers only.
    cmd->setCommandText(QString(cmd->DesignText()).replace("ORDER BY", "AND TimeGroup.TGNo = '9' ORDER BY"));
    ASSERT_TRUE(cmd->Execute());
    pages = printed([] { gm::openReport("DataReport3", nullptr); });
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Personal Access Report"));
    EXPECT_TRUE(pages[0].contains("-1-"));
    EXPECT_FALSE(pages[0].contains("Office"));
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8("結束")));
}

// The reader dialog offers the doors that are not elevators, asks by time
// zone or by person, and the result window heads a card's doors as doors.
TEST_F(Reports, TheReaderDialogAsksByDoorAndZoneOrByPerson) {
    gm::reports::frmInquireReader dlg;
    QStringList doors;
    for (int i = 0; i < dlg.cboReader->count(); ++i) doors << dlg.cboReader->itemText(i);
    EXPECT_EQ(doors, QStringList({"Front", "Back"}));
    EXPECT_EQ(dlg.cboTimeZone->count(), 9);
    EXPECT_EQ(dlg.cboTimeZone->itemText(3), GetWord(1539) + "3");
    EXPECT_EQ(dlg.cmbperson->count(), 8);  // by name, blanks and Null left out
    QStringList got;
    QString heading;
    bool print = true;
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        w.Form_Activate();
        // The cards (third column) or the doors (the only one).
        const int col = w.MSHFlexGrid1->Cols() == 2 ? 1 : 3;
        got.clear();
        for (int r = 1; r < w.MSHFlexGrid1->Rows(); ++r) got << w.MSHFlexGrid1->TextMatrix(r, col);
        heading = w.MSHFlexGrid1->TextMatrix(0, 1);
        print = w.toolButton("print")->isVisible();
    });
    dlg.cboTimeZone->setCurrentIndex(3);
    ASSERT_TRUE(dlg.cmdOK_Click());
    settle();
    EXPECT_EQ(got, QStringList({"0002", "0006"}));
    EXPECT_TRUE(print);
    dlg.sstab1->setCurrentIndex(1);
    dlg.OP[2]->click();  // by employee number
    dlg.cmbperson->setEditText("E1");
    ASSERT_TRUE(dlg.cmdOK_Click());
    settle();
    EXPECT_EQ(got, QStringList({"Front", "Lift"}));
    EXPECT_EQ(heading, GetWord(466));
    EXPECT_FALSE(print);
}

// The number dialog: the chosen entry's name, the inquiry by either number.
TEST_F(Reports, TheNumberDialogNamesThePersonAndInquires) {
    gm::reports::frmInquiryID dlg;
    EXPECT_EQ(dlg.Combo1->count(), 8);
    dlg.opEmpID->click();
    dlg.Combo1->setCurrentIndex(dlg.Combo1->findText("E2"));
    dlg.Combo1_Click();
    EXPECT_EQ(dlg.lblname->text(), "Bob");
    dlg.Combo1->setEditText("E9");  // typed: the name stays
    EXPECT_EQ(dlg.lblname->text(), "Bob");
    int rows = 0;
    gm::setResultWindowRunner([&](gm::frmShowData& w) { rows = w.MSHFlexGrid1->Rows() - 1; });
    ASSERT_TRUE(dlg.cmdOK_Click());
    settle();
    EXPECT_EQ(rows, 1);  // Zed's card as stored in the swipe
    EXPECT_EQ(dlg.result(), QDialog::Accepted);  // closes with its result window
    dlg.Combo1->setEditText("  ");
    boxes.clear();
    EXPECT_FALSE(dlg.cmdOK_Click());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, GetWord(279));
}

} // namespace
