// The statistics tab, the attendance query, the export and the report titles
// reached the way a user reaches them: the main window's menus and toolbar.
// Prints go to PDF files and are read back; exports are read back too.
#include "common/report/preview.h"
#include "common/report/render.h"
#include "common/ui/flexgrid.h"
#include "platform/settings.h"
#include "platform/spreadsheet.h"
#include "tallyclock/reports/frmexport.h"
#include "tallyclock/reports/frmquery.h"
#include "tallyclock/reports/frmreportname.h"
#include "tallyclock/reports/register.h"
#include "tallyclock/reports/reportprints.h"
#include "tallyclock/reports/statistics.h"
#include "tallyclock/reports/summarytab.h"
#include "tallyclock/settlement/frmproccess.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/patience.h"
#include "tests/support/pdftext.h"
#include "tests/support/filedialogs.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::reports::frmQuery;

// The captions of the columns a grid keeps in place, in the order shown.
QStringList frozenCaptions(kva::FlexGrid* g) {
    QStringList out;
    QTableView* f = g->frozenView();
    // A grid with no frozen view gives an empty list, so a comparison with expected captions fails
    // plainly instead of crashing.
    if (!f) return out;
    for (int v = 0; v < f->horizontalHeader()->count(); ++v) {
        // The loop walks the columns from left to right as shown, and the header turns each
        // position into the model's column. TextMatrix counts one column further than the model
        // and keeps the captions in row 0, hence the + 1.
        const int logical = f->horizontalHeader()->logicalIndex(v);
        if (!f->isColumnHidden(logical)) out << g->TextMatrix(0, logical + 1);
    }
    return out;
}

// Each test gets a fresh site database with two employees and three settled days, and a shown main
// window over it. Prints are caught by a preview runner and kept as PDF files, so a test presses
// the print button and then reads the page's text. The helpers open a window through its menu,
// fill it in and wait for its signal, so the tests rely on the menus, screens and toolbar working
// together.
class ReportWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so
        // TearDown must cope with a main window that was never made.
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES ('E1', '0001', 'Lin Mei', 'Works'),"
             " ('E2', '0002', 'Tom Berg', 'Office')");
        // Lin Mei's 450 + 480 minutes make 930, the 15.5 hours the totals are checked against. Tom
        // Berg has 30 minutes on one day, so a run over 4 March alone finds one employee only.
        day("0001", "Lin Mei", "2025-03-03", 450, 1, "Late");
        day("0001", "Lin Mei", "2025-03-04", 480, 0, "Normal");
        day("0002", "Tom Berg", "2025-03-03", 30, 0, "Normal");
        tc::registerSettlementScreen();
        tc::registerReportWindows();
        // Stands in for the preview window, so that printing needs no one to close it. The file
        // number is the list's size before the path is added: the first print is print0.pdf, and
        // pdfs and orientations keep the same index for the same print.
        kva::report::setPreviewRunner([this](kva::report::Preview& p) {
            const QString path = out.filePath(QString("print%1.pdf").arg(pdfs.size()));
            QString error;
            EXPECT_TRUE(kva::report::writePdf(p.report(), path, &error)) << qPrintable(error);
            pdfs << path;
            orientations << p.report().orientation;
        });
        main = std::make_unique<tc::MDIMain>(shell);
        main->show();
    }
    void TearDown() override {
        // The main window goes first, while the runner and the registered screens it may use are
        // still there. The settings below are shared by the whole process, so they are cleared or
        // the next test would inherit callbacks into this fixture.
        main.reset();
        kva::report::setPreviewRunner({});
        tc::reports::frmExport::setSaveChoice({});
        for (const char* w : {tc::kSettlementWindow, tc::kQueryWindow}) tc::registerScreen(w, {});
        for (const char* w : {tc::kExportWindow, tc::kReportNameWindow}) tc::registerWindow(w, {});
        tc::registerSummaryTab({});
    }
    // Adds one settled day. worked is in minutes; late is the number of times late, and each
    // counts 20 minutes. The department is always Works here, even for Tom Berg, whose Employee
    // row says Office: the totals export shows Office, so the statistics don't take it from these
    // rows.
    void day(const QString& card, const QString& name, const QString& date, int worked, int late,
             const QString& status) {
        exec("INSERT INTO Process (ID, Name, Dep, ProcDate, Status, wHour, LateMinute, LateCounter, StartTime, EndTime)"
             " VALUES (?, ?, 'Works', ?, ?, ?, ?, ?, ?, ?)",
             {card, name, date + " 00:00:00", status, worked, late * 20, late, date + " 08:20:00",
              date + " 17:30:00"});
    }
    // Presses a toolbar button by its number. In these tests 11 prints the current view and 12
    // opens the export form.
    void click(int button) { main->button(button)->trigger(); }
    // Gives the numbers of the enabled buttons in rising order, so a test can compare the whole
    // toolbar state with one list.
    QList<int> onButtons() const {
        QList<int> on;
        for (int i = 1; i <= 13; ++i)
            if (main->button(i)->isEnabled()) on << i;
        return on;
    }
    // Closes a window as its frame's close button does. The ASSERTs leave only this helper, not
    // the test that called it, though the test is still marked as failed.
    void closeByFrame(const char* window) {
        QWidget* w = main->openWindow(window);
        ASSERT_TRUE(w);
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget())->close());
        // Deferred deletes normally wait for the event loop, which doesn't run here between two
        // statements. Delivering them by hand makes the window really gone before the next line
        // asks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(main->openWindow(window));
    }
    // An index past the prints made gives an empty path through value(), not an out-of-range
    // access. Pages are joined by line breaks so that a text search covers the whole print.
    QString pdf(int i) const { return kva::test::pdfPagesSimplified(pdfs.value(i)).join("\n"); }
    // Shared by two tests that differ only in how the Summary table is set up; both must have
    // added 28 minutes for Tom Berg first.
    void expectOneHourAsSettled();

    // Opens the statistics tab, runs it over 3 and 4 March and returns it once the run has ended.
    // It returns null if the screen or the tab is absent, so callers ASSERT on the result before
    // using it.
    tc::reports::frmSummary* summarize() {
        main->menuAction("Summary")->trigger();
        auto* w = dynamic_cast<tc::settle::frmProccess*>(main->openScreen(tc::kSettlementWindow));
        EXPECT_TRUE(w);
        if (!w) return nullptr;
        auto* s = w->findChild<tc::reports::frmSummary*>();
        EXPECT_TRUE(s);
        if (!s) return nullptr;
        // The statistics tab has its own pair of dates, the ones ending in 2; DTSdate and DTEdate
        // on the same window belong to the settlement.
        w->DTSDate2->setDate(QDate(2025, 3, 3));
        w->DTEDate2->setDate(QDate(2025, 3, 4));
        // The spy must exist before the click. Its wait() counts only signals that arrive while it
        // waits, so this also relies on the run ending after click() has returned.
        QSignalSpy done(s, &tc::reports::frmSummary::summarized);
        w->cmdSummary->click();
        EXPECT_TRUE(done.wait(kva::test::longEnough()));
        return s;
    }
    // Runs the attendance query over 3 and 4 March and returns its window. ticked holds indexes
    // into the condition boxes: with {0} and no card range the tests get all three seeded days,
    // with {1} and the range only Lin Mei's late day.
    frmQuery* query(std::initializer_list<int> ticked, bool cardRange) {
        main->menuAction("Query")->trigger();
        auto* q = dynamic_cast<frmQuery*>(main->openScreen(tc::kQueryWindow));
        EXPECT_TRUE(q);
        if (!q) return nullptr;
        q->DTSdate->setDate(QDate(2025, 3, 3));
        q->DTEdate->setDate(QDate(2025, 3, 4));
        // Every box is cleared first, so the outcome depends on ticked alone and not on what the
        // window ticks when it opens.
        for (QCheckBox* c : q->chkCondiation) c->setChecked(false);
        for (int i : ticked) q->chkCondiation[i]->setChecked(true);
        if (cardRange) {
            q->chkCard->setChecked(true);
            // Both ends of the range are 0001, which leaves Tom Berg out.
            q->DcCard->setCurrentText("0001");
            q->DcCardE->setCurrentText("0001");
        }
        QSignalSpy done(q, &frmQuery::queried);
        q->cmdProccess->click();
        EXPECT_TRUE(done.wait(kva::test::longEnough()));
        return q;
    }

    // Members are destroyed in reverse order, so the site, declared first, outlives the shell and
    // the main window that work on its database.
    kva::test::TestSite site;
    // The checks compare with English text such as "15 hour30 min.", so the language is fixed
    // whatever the machine's own is.
    tc::test::ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
    QTemporaryDir out;
    QStringList pdfs;
    // One entry for each print, at the same index as in pdfs.
    QList<QPageLayout::Orientation> orientations;
    std::unique_ptr<tc::MDIMain> main;
};

TEST_F(ReportWindows, StatisticsRunViewsPrintsAndExportResult) {
    // There is no result to export until a run has filled the shell's ExportRs.
    EXPECT_FALSE(main->button(12)->isEnabled());
    tc::reports::frmSummary* s = summarize();
    ASSERT_TRUE(s);
    const tc::SummaryControls& c = s->controls();
    EXPECT_FALSE(c.FgSummary->isHidden());
    EXPECT_TRUE(c.FgSummary2->isHidden());
    ASSERT_EQ(c.FgSummary->gridModel()->rowCount(), 2);
    // Name first, then department; totals in hours.
    EXPECT_EQ(c.FgSummary->horizontalHeader()->logicalIndex(0), 1);
    EXPECT_EQ(c.FgSummary->TextMatrix(1, 2), "Lin Mei");
    // 450 + 480 = 930 minutes, and 930 / 60 = 15.5.
    EXPECT_EQ(c.FgSummary->TextMatrix(1, 5), "15.5");
    EXPECT_EQ(c.FgSummary->TextMatrix(0, 5), tc::GetWord(221));
    // Name and department stay in place in both views, the hidden one too, so switching the view
    // later needs no new set-up.
    EXPECT_EQ(frozenCaptions(c.FgSummary), QStringList({tc::GetWord(116), tc::GetWord(943)}));
    EXPECT_EQ(frozenCaptions(c.FgSummary2), QStringList({tc::GetWord(116), tc::GetWord(943)}));
    // A finished run already offers the totals to the export, one row for each employee; choosing
    // the other view replaces both the name and the rows.
    EXPECT_EQ(shell.ExportName, "Summary");
    EXPECT_EQ(shell.ExportRs.RecordCount(), 2);
    EXPECT_TRUE(onButtons().contains(12));

    click(11);  // the totals, landscape, with the run's period
    // View 0 is the totals and view 1 the categories. The change of view must come between the two
    // prints, since button 11 prints the view that is showing.
    c.cmdView[1]->click();
    EXPECT_EQ(shell.ExportName, "Summary2");
    EXPECT_EQ(shell.ExportRs.RecordCount(), 3);  // work and late of 0001, work of 0002
    // The name shows once over an employee's categories.
    EXPECT_EQ(c.FgSummary2->rowSpan(0, 1), 2);
    click(11);
    ASSERT_EQ(pdfs.size(), 2);
    EXPECT_EQ(orientations, (QList<QPageLayout::Orientation>{QPageLayout::Landscape, QPageLayout::Portrait}));
    const QString totals = pdf(0);
    // Dates are formatted with the default locale's short format, as the print does, so the check
    // holds whatever that locale is.
    for (const QString& p : {tc::GetWord(307).trimmed(), QLocale().toString(QDate(2025, 3, 3), QLocale::ShortFormat),
                             QLocale().toString(QDate(2025, 3, 4), QLocale::ShortFormat), QString("Lin Mei"),
                             QString("15.5"), tc::GetKindName("1")})
        EXPECT_TRUE(totals.contains(p)) << qPrintable(p) << "\n" << qPrintable(totals);
    // The category view writes durations in words: 930 minutes become "15 hour30 min.", where the
    // totals print 15.5.
    const QString perCategory = pdf(1);
    for (const QString& p : {tc::GetWord(307).trimmed(), QString("15 hour30 min."), QString("30 min.")})
        EXPECT_TRUE(perCategory.contains(p)) << qPrintable(p) << "\n" << qPrintable(perCategory);

    // Closing the window takes its result away from the toolbar, so the export button goes off
    // again.
    closeByFrame(tc::kSettlementWindow);
    EXPECT_FALSE(main->button(12)->isEnabled());
}

// Another workstation's run over 4 March alone rewrites the shared totals
// between this window's run and its print: each view prints the rows its
// grid shows, and the totals the period the window ran. Before a run of its
// own the window prints what the tables hold. (The other connection closes
// with the site.)
TEST_F(ReportWindows, StatisticsPrintTheWindowsOwnRunNotAnotherWorkstations) {
    const QString otherName = "other-workstation";
    // Runs the statistics straight on a second connection with no window involved, which is what
    // another workstation does to the shared tables. Only Lin Mei has a day on 4 March, so the run
    // must find one employee.
    auto otherRun = [&] {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), otherName);
        const tc::reports::StatisticsOutcome o =
            tc::reports::runStatistics(other, QDate(2025, 3, 4), QDate(2025, 3, 4), tc::reports::statisticsWords());
        EXPECT_TRUE(o.ok) << qPrintable(o.error);
        EXPECT_EQ(o.employees, 1);
    };
    // The detail lines of the last page printed: those that start with a card.
    auto printedRows = [this] {
        QStringList rows;
        // Both cards begin with 000, so this drops titles, headings and the period. It works
        // because the PDF text has one line to a row and single spaces.
        for (const QString& line : pdf(int(pdfs.size()) - 1).split('\n'))
            if (line.startsWith("000")) rows << line;
        return rows;
    };
    const QString from = QLocale().toString(QDate(2025, 3, 3), QLocale::ShortFormat);
    const QString to = QLocale().toString(QDate(2025, 3, 4), QLocale::ShortFormat);

    // The window is opened but not run, so it holds no rows of its own and has to print those the
    // other run left in the tables.
    main->menuAction("Summary")->trigger();
    ASSERT_TRUE(main->openScreen(tc::kSettlementWindow));
    otherRun();
    click(11);
    ASSERT_EQ(pdfs.size(), 1);
    QStringList held = tc::test::rows("SELECT ID, Name, cType, TotalTime FROM Summary2 ORDER BY ID, cType");
    // Brings a table row into the same shape as a printed line: fields parted by single spaces,
    // with empty ones vanishing.
    for (QString& line : held) line = line.replace('|', ' ').simplified();
    EXPECT_EQ(held.size(), 1);  // 0001's work on 4 March
    EXPECT_EQ(printedRows(), held);

    struct Row {
        int view;
        QList<int> columns;  // the grid's columns the page prints, in its order
        bool period;         // the page carries the period
    };
    // The totals print starts with the card and the name, which are grid columns 3 and 2, and goes
    // on with columns 5 to 26: 2 + 22 = 24 columns.
    QList<int> totals{3, 2};
    for (int col = 5; col <= 26; ++col) totals << col;
    for (const Row& row : {Row{0, totals, true}, Row{1, {3, 2, 5, 6}, false}}) {
        SCOPED_TRACE(row.view);
        // The order matters: first the window's own run over two days, then the other run that
        // overwrites the tables, then the print. Without the overwriting in between, a print read
        // from the tables would pass as well.
        tc::reports::frmSummary* s = summarize();
        ASSERT_TRUE(s);
        otherRun();
        // Proves that the tables now hold the other run, with one employee, while the grid still
        // shows two.
        ASSERT_EQ(tc::test::scalar("SELECT COUNT(*) FROM Summary").toInt(), 1);
        const tc::SummaryControls& c = s->controls();
        c.cmdView[row.view]->click();
        kva::FlexGrid* grid = row.view == 0 ? c.FgSummary : c.FgSummary2;
        QStringList shown;
        // Row 0 holds the captions, so the data starts at 1. Empty cells vanish through
        // simplified(), as they do in the text read back from the PDF.
        for (int r = 1; r < grid->Rows(); ++r) {
            QStringList cells;
            for (int col : row.columns) cells << grid->TextMatrix(r, col);
            shown << cells.join(' ').simplified();
        }
        // Two employees in the totals; three rows by category, which are work and late of 0001 and
        // work of 0002.
        ASSERT_EQ(shown.size(), row.view == 0 ? 2 : 3);
        click(11);
        EXPECT_EQ(printedRows(), shown);
        if (row.period) {
            // The two dates must stand next to each other with a single word between them, so a
            // stray date elsewhere on the page doesn't count.
            EXPECT_TRUE(pdf(int(pdfs.size()) - 1).contains(QRegularExpression(
                QRegularExpression::escape(from) + "\\s+\\S+\\s+" + QRegularExpression::escape(to))))
                << qPrintable(pdf(int(pdfs.size()) - 1));
        }
    }
}

// 58 minutes are "1.0" hours: in the totals grid, the printed totals, the
// text export and the workbook alike, never the "1" of a whole hour.
void ReportWindows::expectOneHourAsSettled() {
    // The run adds 30 + 28 = 58 minutes for Tom Berg, and 58 / 60 = 0.97 is rounded to one
    // decimal, 1.0. Each output below is checked for the text "1.0", since a number passed through
    // a numeric column or cell would come out as "1".
    tc::reports::frmSummary* s = summarize();
    ASSERT_TRUE(s);
    kva::FlexGrid* g = s->controls().FgSummary;
    // Employees come in card order, so Tom Berg is the second data row. The column's other value,
    // 15.5, has a decimal anyway and couldn't show the fault alone.
    ASSERT_EQ(g->TextMatrix(2, 2), "Tom Berg");
    EXPECT_EQ(g->TextMatrix(2, 5), "1.0");
    EXPECT_EQ(g->TextMatrix(1, 5), "15.5");

    click(11);
    ASSERT_EQ(pdfs.size(), 1);
    const QString printed = pdf(0);
    EXPECT_TRUE(printed.contains(QRegularExpression("Tom Berg\\s+1\\.0\\s"))) << qPrintable(printed);

    // Entry 0 of the file type list is text and entry 2 the workbook. Both exports use the result
    // of the one run above.
    for (const auto& [entry, name] : {std::pair{0, "totals.txt"}, std::pair{2, "totals.xlsx"}}) {
        click(12);
        auto* f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
        ASSERT_TRUE(f);
        f->cmbFileFormat->setCurrentIndex(entry);
        // With a name typed in the box the form doesn't ask for one, so no file dialog opens here.
        f->txtField0->setText(site.path(name));
        f->cmdOK->click();
        // Lets a form that closed itself be deleted, so that the next turn's button opens a new
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QFile text(site.path("totals.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("Office,Tom Berg,0002,E2,1.0,"));
    QList<kva::SheetData> sheets;
    ASSERT_TRUE(kva::readXlsx(site.path("totals.xlsx"), &sheets));
    ASSERT_FALSE(sheets.isEmpty());
    // Cells count from 0 with the captions in row 0, so row 2 is the second employee. The columns
    // are one less than in the grid: grid columns 2 and 5 are cells 1 and 4.
    EXPECT_EQ(sheets[0].cell(2, 1).toString(), "Tom Berg");
    // A numeric cell of value 1 would turn into "1" here, so this holds only if the hours are
    // written as text.
    EXPECT_EQ(sheets[0].cell(2, 4).toString(), "1.0");
}

TEST_F(ReportWindows, TotalsShowTheHoursAsSettled) {
    day("0002", "Tom Berg", "2025-03-04", 28, 0, "Normal");  // 30 + 28 minutes
    expectOneHourAsSettled();
}

// An older site's Summary of numeric columns stays so when the program
// starts while another program holds the database's write lock: the totals
// show as settled all the same.
TEST_F(ReportWindows, TotalsShowTheHoursAsSettledInAnOlderSummaryKeptUnderALock) {
    // The day is added before the lock is taken, as no other connection can write while it is
    // held.
    day("0002", "Tom Berg", "2025-03-04", 28, 0, "Normal");
    // The name and the card stay text; the value columns become floating point, in which 1.0 and 1
    // are the same value. That is why the window can't rely on the column to keep the ".0".
    QStringList numeric{"Name VARCHAR(255)", "ID VARCHAR(255)"};
    for (const char* c : {"wHour", "Empty", "Over", "Late", "LateCounter", "Early", "EarlyCounter", "Sick", "Personal",
                          "Special", "Marry", "Maternity", "Firm", "Firm2", "Injured", "Funeral", "Train",
                          "Maternity2", "OverWork", "ForgetCard", "Deferred1", "Other"})
        numeric << QString("\"%1\" DOUBLE PRECISION").arg(c);
    exec("DROP TABLE Summary");
    exec("CREATE TABLE Summary (" + numeric.join(", ") + ")");
    {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write, so the start below
        // can read the database but not change it.
        ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE"));
        // This start waits for the lock a short while, not its 10 s.
        QSqlDatabase mine = kva::db::connection();
        ASSERT_TRUE(kva::db::exec(mine, "PRAGMA busy_timeout = 200"));
        tc::Shell again;
        // The start must succeed although it can't alter the table; a locked database may delay
        // the change but not keep the program from running.
        EXPECT_TRUE(tc::Main(again));
        // The shared connection gets its normal waiting time back, since the statistics run
        // afterwards on the same site.
        ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                                  QString("PRAGMA busy_timeout = %1").arg(kva::db::busyTimeoutMs())));
        ASSERT_TRUE(kva::db::exec(other, "ROLLBACK"));
    }
    // Done after the block, because Qt warns about a connection removed while a QSqlDatabase
    // object still refers to it.
    QSqlDatabase::removeDatabase("other-program");
    // Shows that the old table really survived the start. Had it been converted, the checks below
    // would only repeat the test before this one.
    ASSERT_TRUE(tc::test::scalar("SELECT sql FROM sqlite_master WHERE name = 'Summary'").toString().contains("DOUBLE"));
    expectOneHourAsSettled();
}

// The printed totals put twenty-four columns across a landscape page: every
// heading, the card column's too, prints whole within its column (wrapped,
// in a smaller type where it must), as the grid shows it.
TEST_F(ReportWindows, PrintedStatisticsHeadingsFitTheirColumns) {
    ASSERT_TRUE(summarize());
    click(11);
    ASSERT_EQ(pdfs.size(), 1);
    // Splitting at any white space makes a wrapped heading count like an unwrapped one. A word
    // that is cut off or broken within itself isn't found whole and fails.
    const QStringList words = pdf(0).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QStringList headings{tc::GetWord(155), tc::GetWord(116), tc::GetWord(519), tc::GetWord(220), tc::GetWord(218),
                         tc::GetWord(507), tc::GetWord(222), tc::GetWord(508), tc::GetWord(223), tc::GetWord(238)};
    // The leave kinds take their headings from the program's own list, so the test follows that
    // list if it changes.
    headings << tc::reports::leaveKindNames();
    for (const QString& h : headings)
        for (const QString& word : h.split(' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(words.contains(word)) << qPrintable(word) << " of " << qPrintable(h) << "\n"
                                              << qPrintable(words.join(' '));
}

TEST_F(ReportWindows, QueryRunsPrintsAndClosesEachWay) {
    // Condition 1 with the card range 0001 to 0001 leaves just Lin Mei's late day, 3 March.
    frmQuery* q = query({1}, true);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->FgQuery->gridModel()->rowCount(), 1);
    // Card number first; the date carries its weekday.
    EXPECT_EQ(q->FgQuery->horizontalHeader()->logicalIndex(0), 1);
    // 3 March 2025 is a Monday, written as 1 after the date.
    EXPECT_EQ(q->FgQuery->TextMatrix(1, 5), "2025/03/03 1");
    EXPECT_EQ(q->FgQuery->TextMatrix(0, 4), tc::GetWord(162));
    EXPECT_EQ(frozenCaptions(q->FgQuery),
              QStringList({tc::GetWord(155), tc::GetWord(943), tc::GetWord(117), tc::GetWord(162)}));
    EXPECT_EQ(shell.ExportName, "Inquery");
    // With a result shown, printing and export are on beside button 13, which stays on when the
    // window has closed.
    EXPECT_EQ(onButtons(), (QList<int>{11, 12, 13}));
    // Saved after the query has run and yet expected on the page, so the title must be looked up
    // when printing and not kept from the window's opening.
    kva::SaveSetting("KVGatemind", "Startup", "rptQry", "Gate days");
    // The period printed is the one the rows were read for.
    q->DTSdate->setDate(QDate(2025, 1, 1));
    click(11);
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(orientations[0], QPageLayout::Portrait);
    const QString text = pdf(0);
    for (const QString& p : {QString("Gate days"), QLocale().toString(QDate(2025, 3, 3), QLocale::ShortFormat),
                             QString("Lin Mei"), QString("Late"), QString("08:20"), tc::GetWord(155)})
        EXPECT_TRUE(text.contains(p)) << qPrintable(p) << "\n" << qPrintable(text);
    EXPECT_FALSE(text.contains(QLocale().toString(QDate(2025, 1, 1), QLocale::ShortFormat)));
    closeByFrame(tc::kQueryWindow);
    EXPECT_EQ(onButtons(), QList<int>{13});
    // Reopened and closed with the main window's own close.
    main->menuAction("Query")->trigger();
    ASSERT_TRUE(main->openScreen(tc::kQueryWindow));
    // While the query window is open the Summary menu entry is off. The window is left open on
    // purpose: TearDown destroys the main window with it.
    EXPECT_TRUE(main->menuAction("Summary")->isEnabled() == false);
}

TEST_F(ReportWindows, TheTitleEditorRoundTripsSevenKeys) {
    ASSERT_TRUE(main->menuAction("SetRpt")->isEnabled());
    main->menuAction("SetRpt")->trigger();
    auto* f = qobject_cast<tc::reports::frmReportName*>(main->openWindow(tc::kReportNameWindow));
    ASSERT_TRUE(f);
    // The three arrays run in step: box i, the word number of its default title and its settings
    // key. Keep the order the same in all three when adding a title.
    QLineEdit* boxes[] = {f->txtKeyin, f->txtAkind, f->txtPatch, f->txtClass, f->txtPersonal, f->txtSummary,
                          f->txtQuery};
    const int defaults[] = {303, 301, 304, 302, 305, 307, 306};
    const char* keys[] = {"rptKeyin", "rptKind", "rptPatch", "rptClass", "rptPersonal", "rptSum", "rptQry"};
    for (int i = 0; i < 7; ++i) {
        // On a new site no title has been saved, so each box shows the default word.
        EXPECT_EQ(boxes[i]->text(), tc::GetWord(defaults[i])) << keys[i];
        boxes[i]->setText(QString("Title %1").arg(i));
    }
    boxes[6]->clear();  // an empty title is a title too
    f->cmdUpdate->click();
    // The fallback "unset" tells a title saved as empty from one that was never saved; for key 6
    // the empty text itself must come back.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(kva::GetSetting("KVGatemind", "Startup", keys[i], "unset"), i < 6 ? QString("Title %1").arg(i) : "")
            << keys[i];
    // The running program takes the new titles at once, without a restart: entry 5 is the summary
    // title and entry 6 the query title.
    EXPECT_EQ(shell.TitleSum, "Title 5");
    EXPECT_EQ(shell.TitleQry, "");
    closeByFrame(tc::kReportNameWindow);
    // A new form must read the saved titles back, not the defaults it showed the first time.
    main->menuAction("SetRpt")->trigger();
    f = qobject_cast<tc::reports::frmReportName*>(main->openWindow(tc::kReportNameWindow));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->txtKeyin->text(), "Title 0");
}

TEST_F(ReportWindows, ExportWritesTheCurrentResult) {
    ASSERT_TRUE(query({0}, false));
    QStringList offered;
    QString target;
    // Takes the place of the save dialog: it notes the filter offered and returns target, where an
    // empty text means Cancel. It refers to this test's locals, and TearDown drops it.
    tc::reports::frmExport::setSaveChoice([&](QWidget*, const QString&, const QString& filter) {
        offered << filter;
        return target;
    });
    // Opens the form, chooses the type and presses OK with the name box left empty, so that the
    // form has to ask for the name. target must be set before that click, because the choice is
    // called during it.
    auto exportAs = [&](int entry, const QString& path) {
        click(12);
        auto* f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
        EXPECT_TRUE(f);
        if (!f) return;
        f->cmbFileFormat->setCurrentIndex(entry);
        target = path;
        f->cmdOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Cancel in the save dialog writes nothing and leaves the form open.
    exportAs(0, QString());
    EXPECT_TRUE(main->openWindow(tc::kExportWindow));
    EXPECT_TRUE(boxes.calls.isEmpty());
    // The cancelled form is closed by hand, so the exports that follow start from a new one.
    qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow))->cmdCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main->openWindow(tc::kExportWindow));

    exportAs(0, site.path("days.txt"));
    exportAs(1, site.path("days.csv"));
    exportAs(2, site.path("days"));
    // Four questions for three files: the first is the cancelled one. Entry 2 was given "days"
    // without an ending and writes days.xlsx, as read back below.
    EXPECT_EQ(offered, QStringList({"txt (*.txt)", "txt (*.txt)", "csv (*.csv)", "xlsx (*.xlsx)"}));
    const QByteArray text = read(site.path("days.txt"));
    EXPECT_EQ(text, read(site.path("days.csv")));
    const QList<QByteArray> lines = text.split('\n');
    // Splitting at the line feeds gives the captions, three days and an empty piece after the last
    // line end: 5. Each line keeps its CR, and has a comma after its last field too.
    ASSERT_EQ(lines.size(), 5);  // captions, three days, nothing after the last CR LF
    const QStringList caps{tc::GetWord(943), tc::GetWord(155), tc::GetWord(117), tc::GetWord(116), tc::GetWord(513),
                           tc::GetWord(515), tc::GetWord(516), tc::GetWord(517)};
    EXPECT_EQ(QString::fromUtf8(lines[0]), caps.join(",") + ",\r");
    // The first day in the file is Lin Mei's late one; the times appear as hours and minutes
    // without their date.
    EXPECT_EQ(lines[1], "Works,0001,E1,Lin Mei,2025/03/03 1,Late,08:20,17:30,\r");

    QList<kva::SheetData> sheets;
    QString error;
    ASSERT_TRUE(kva::readXlsx(site.path("days.xlsx"), &sheets, &error)) << qPrintable(error);
    ASSERT_FALSE(sheets.isEmpty());
    EXPECT_EQ(sheets[0].cell(0, 3).toString(), tc::GetWord(116));
    EXPECT_EQ(sheets[0].cell(1, 3).toString(), "Lin Mei");
    // The captions and three days; a workbook has no empty last row as the text has a last empty
    // piece.
    EXPECT_EQ(sheets[0].rows.size(), 4);
    // Success was told after each write, and nothing else.
    EXPECT_EQ(boxes.prompts(), QStringList({tc::GetWord(3451), tc::GetWord(3451), tc::GetWord(1000)}));

    // A file that cannot be written is reported.
    exportAs(0, site.folder());
    ASSERT_EQ(boxes.calls.size(), 4);
    EXPECT_TRUE(boxes.calls.last().prompt.startsWith(tc::GetWord(299)));
}

TEST_F(ReportWindows, ExportAsksTheNameOnce) {
    ASSERT_TRUE(query({0}, false));
    int asked = 0;
    QString target;
    // Counts how often a name is asked for, whether by the browse button or by OK, since both come
    // through this choice.
    tc::reports::frmExport::setSaveChoice([&](QWidget*, const QString&, const QString&) {
        ++asked;
        return target;
    });
    auto form = [&] {
        click(12);
        return qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
    };
    auto lines = [](const QString& path) {
        QFile file(path);
        // A file that can't be opened gives -1, so a missing file can't be taken for an empty one.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
    };
    auto finish = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    const QByteArray home = qgetenv("HOME");
    // The home folder is moved to the site folder for the bare name's case, so the test doesn't
    // write into the real one. It is put back after the cases.
    qputenv("HOME", site.folder().toUtf8());
    const struct {
        const char* name;
        int entry;
        QString typed, chosen;  // in the box; from the button's dialog
        int asked;              // dialogs in all
        QString written;
    } cases[] = {
        {"a typed name writes there", 0, site.path("typed.txt"), "", 0, site.path("typed.txt")},
        {"a bare name lands in the home folder", 0, "bare.txt", "", 0, site.path("bare.txt")},
        {"the button's choice is not asked again", 1, "", site.path("chosen.csv"), 1, site.path("chosen.csv")},
        {"an empty box asks once", 0, "", "", 1, site.path("asked.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        tc::reports::frmExport* f = form();
        ASSERT_TRUE(f);
        f->cmbFileFormat->setCurrentIndex(c.entry);
        f->txtField0->setText(c.typed);
        // With a chosen name the browse button asks first and fills the box, and OK must then use
        // the box. Otherwise target is where OK would write if it asked, and the count shows
        // whether it did.
        if (!c.chosen.isEmpty()) {
            target = c.chosen;
            f->cmdBrowse->click();
            EXPECT_EQ(f->txtField0->text(), c.chosen);
        } else {
            target = c.written;
        }
        f->cmdOK->click();
        finish();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(lines(c.written), 4);  // captions and three days
        EXPECT_FALSE(main->openWindow(tc::kExportWindow));
    }
    if (home.isEmpty()) qunsetenv("HOME");
    else qputenv("HOME", home);

    // A workbook typed over an existing file is replaced only on Yes.
    const QString book = site.path("days.xlsx");
    {
        // The file needs only to exist and to hold known bytes, as the question is about replacing
        // it and not about what is in it.
        QFile keep(book);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
    }
    // No comes first: it must leave the bytes "keep" for the Yes turn to replace. The form that No
    // leaves open is the one the second turn fills in again.
    for (const kva::MsgAnswer answer : {kva::vbNo, kva::vbYes}) {
        QStringList questions;
        kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
            // The low three bits of the style tell which buttons the box has, as in Visual Basic's
            // MsgBox; the mask removes the icon and other flags before comparing.
            if ((c.style & 7) == kva::vbYesNo) questions << c.prompt;
            return int((c.style & 7) == kva::vbYesNo ? answer : kva::vbOK);
        });
        tc::reports::frmExport* f = form();
        ASSERT_TRUE(f);
        f->cmbFileFormat->setCurrentIndex(2);
        f->txtField0->setText(book);
        f->cmdOK->click();
        finish();
        EXPECT_EQ(questions, QStringList{tc::GetWord(3454).arg(book)});
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() == "keep", answer == kva::vbNo);
        EXPECT_EQ(bool(main->openWindow(tc::kExportWindow)), answer == kva::vbNo);  // No: the form stays
    }
}

// A name ending in a type is written as that type, whatever type is left
// chosen; lines of text never go into a workbook, whatever its name: they
// replace it whole, once the question about it was answered Yes.
TEST_F(ReportWindows, ExportWritesWhatTheNameSaysAndNeverAddsLinesToAWorkbook) {
    ASSERT_TRUE(query({0}, false));
    QStringList told;
    // Answers Yes to each question and OK to the rest, and notes all texts, so the last one noted
    // is the message about how the export ended.
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        told << c.prompt;
        return int((c.style & 7) == kva::vbYesNo ? kva::vbYes : kva::vbOK);
    });
    // Gives an empty sheet for a file that isn't a workbook, which is how the cases below tell
    // lines of text from a workbook.
    auto book = [](const QString& path) {
        QList<kva::SheetData> sheets;
        return kva::readXlsx(path, &sheets) && !sheets.isEmpty() ? sheets[0] : kva::SheetData{};
    };
    const struct {
        const char* what;
        int entry;        // the type left chosen
        const char* name;
        bool bookBefore;  // a workbook holding "old" is there already
        QString cell;     // a workbook's cell after: D2 ("Lin Mei") written, A1 ("old") kept; "" no workbook
        QString lastTold;
    } cases[] = {
        {"a new .xlsx, Text chosen", 0, "new.xlsx", false, "Lin Mei", tc::GetWord(1000)},
        {"an existing .xlsx, CSV chosen: replaced on Yes", 1, "old.xlsx", true, "Lin Mei", tc::GetWord(1000)},
        // Lines are never added to it: on Yes they replace it whole.
        {"a workbook named without an ending, Text chosen", 0, "book", true, "", tc::GetWord(3451)},
        {"a .csv, Workbook chosen", 2, "lines.csv", false, "", tc::GetWord(3451)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        const QString path = site.path(c.name);
        if (c.bookBefore) {
            kva::XlsxWriter w;
            // The workbook is closed before the export starts, so a complete file is on the disk
            // to be replaced.
            ASSERT_TRUE(w.open(path) && w.write(0, 0, "old") && w.close());
        }
        click(12);
        auto* f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
        ASSERT_TRUE(f);
        f->cmbFileFormat->setCurrentIndex(c.entry);
        f->txtField0->setText(path);
        f->cmdOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(told.isEmpty());
        // Only the beginning is compared, so a message may go on after the fixed words. Its word
        // shows which writer ran: 3451 follows lines of text, 1000 a workbook.
        EXPECT_TRUE(told.last().startsWith(c.lastTold)) << told.last().toStdString();
        const kva::SheetData sheet = book(path);
        // No workbook may be left, and the lines must be in the very file named, with no ending
        // added: "book" stays "book".
        if (c.cell.isEmpty()) {
            EXPECT_TRUE(sheet.rows.isEmpty());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("Lin Mei,"));
        } else {
            EXPECT_EQ((c.cell == "old" ? sheet.cell(0, 0) : sheet.cell(1, 3)).toString(), c.cell);
        }
    }
}

// A workbook whose file's name has no ending is written with ".xlsx", a
// folder's dot notwithstanding, and the file asked about before anything is
// replaced is that one, asked once, whether the name was typed or chosen in
// the file dialog. No leaves the file as it was.
TEST_F(ReportWindows, AWorkbookAsksAboutTheFileItWrites) {
    ASSERT_TRUE(query({0}, false));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", site.folder().toUtf8());
    const QString book = site.path("NAME.xlsx");
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    // The CR LF and the control bytes would show it if the file were rewritten as text, as the
    // later comparison is byte for byte.
    const QByteArray old = "an old workbook\r\n\x01\x02";
    put(book, old);
    // A file under the bare name lures the file dialog into its own question about "NAME", which
    // isn't the file the export writes. That question must not appear.
    put(site.path("NAME"), "a file the dialog would have asked about");
    // The dot in the folder's name must not be taken for the start of the file's ending; "x.y/e"
    // still needs ".xlsx".
    ASSERT_TRUE(QDir(site.folder()).mkdir("x.y"));
    // Any box the file dialog shows of its own is answered Yes and counted.
    auto dialogBoxes = std::make_shared<QStringList>();

    const struct {
        const char* what;
        bool inDialog;           // chosen in the file dialog, else typed in the box
        QString name;
        kva::MsgAnswer answer;   // to the replace question
        QString asked;           // the file named by the one question; "" none
        QString workbook;        // the file written as a workbook; "" none
    } cases[] = {
        {"a bare name typed, No", false, "NAME", kva::vbNo, book, ""},
        {"the same name chosen in the dialog, No", true, site.path("NAME"), kva::vbNo, book, ""},
        {"a bare name typed in a folder with a dot", false, "x.y/e", kva::vbYes, "", site.path("x.y/e.xlsx")},
        {"chosen in the dialog in a folder with a dot", true, site.path("x.y/f"), kva::vbYes, "",
         site.path("x.y/f.xlsx")},
        {"the bare name chosen in the dialog, Yes", true, site.path("NAME"), kva::vbYes, book, book},
    };
    // The order of the cases matters: both No cases compare NAME.xlsx with its old bytes, so the
    // Yes that replaces it has to come last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList questions;
        kva::setMsgBoxHandler([&](const kva::MsgBoxCall& call) {
            const bool question = (call.style & 7) == kva::vbYesNo;
            if (question) questions << call.prompt;
            return int(question ? c.answer : kva::vbOK);
        });
        click(12);
        auto* f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
        ASSERT_TRUE(f);
        f->cmbFileFormat->setCurrentIndex(2);
        if (c.inDialog) {
            // An empty box: Export shows the dialog, where the name is typed.
            kva::test::whenTrue([] { return kva::test::fileDialogUp() != nullptr; }, [name = c.name, dialogBoxes] {
                // The inner watch is started before the name is typed, since a box of the dialog's
                // own would block the typing from coming to its end.
                kva::test::whenTrue([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                                    [dialogBoxes] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    *dialogBoxes << box->text();
                    box->button(QMessageBox::Yes)->click();
                });
                kva::test::typeIntoFileDialog(kva::test::fileDialogUp(), name);
            });
        } else {
            f->txtField0->setText(c.name);
        }
        f->cmdOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The dialog must not have asked anything itself, or the user would answer twice, and the
        // first time about the wrong file.
        EXPECT_TRUE(dialogBoxes->isEmpty()) << dialogBoxes->join("\n").toStdString();
        // At most one question, and it names the file with its ending. The new files in x.y need
        // none, as nothing is there to replace.
        EXPECT_EQ(questions, c.asked.isEmpty() ? QStringList() : QStringList{tc::GetWord(3454).arg(c.asked)});
        if (c.workbook.isEmpty()) {
            EXPECT_EQ(bytes(book), old);  // byte for byte
            ASSERT_TRUE(main->openWindow(tc::kExportWindow));  // No: the form stays, naming the file
            f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
            // After No the box holds the full name with its ending, also when the name was typed
            // bare, so the user sees which file was meant.
            EXPECT_EQ(f->txtField0->text(), book);
            f->cmdCancel->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            QList<kva::SheetData> sheets;
            ASSERT_TRUE(kva::readXlsx(c.workbook, &sheets)) << c.workbook.toStdString();
            EXPECT_EQ(sheets.value(0).cell(1, 3).toString(), "Lin Mei");
        }
    }
    // Nothing was written under a name without its ending.
    EXPECT_EQ(QDir(site.path("x.y")).entryList(QDir::Files), QStringList({"e.xlsx", "f.xlsx"}));
    // The file without an ending is untouched even though its name was the one typed and chosen.
    EXPECT_EQ(bytes(site.path("NAME")), "a file the dialog would have asked about");
    if (home.isEmpty()) qunsetenv("HOME");
    else qputenv("HOME", home);
}

// The range is set by a settlement, not by a statistics run, and must then appear in two other
// windows.
TEST_F(ReportWindows, StatisticsAndQueryOpenOnTheRangeLastSettled) {
    main->menuAction("Process")->trigger();
    auto* w = dynamic_cast<tc::settle::frmProccess*>(main->openScreen(tc::kSettlementWindow));
    ASSERT_TRUE(w);
    w->DTSdate->setDate(QDate(2025, 3, 3));
    w->DTEdate->setDate(QDate(2025, 3, 4));
    QSignalSpy done(w, &tc::settle::frmProccess::settled);
    w->cmdProccess->click();
    ASSERT_TRUE(done.wait(kva::test::longEnough()));
    closeByFrame(tc::kSettlementWindow);
    // The next start of the program too.
    main = std::make_unique<tc::MDIMain>(shell);
    main->show();
    main->menuAction("Query")->trigger();
    auto* q = dynamic_cast<frmQuery*>(main->openScreen(tc::kQueryWindow));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->DTSdate->value(), QDate(2025, 3, 3));
    EXPECT_EQ(q->DTEdate->value(), QDate(2025, 3, 4));
    // The Summary entry is off while the query window is open, so the query must be closed first.
    closeByFrame(tc::kQueryWindow);
    main->menuAction("Summary")->trigger();
    // w pointed to the window closed above and is set anew before it is used again.
    w = dynamic_cast<tc::settle::frmProccess*>(main->openScreen(tc::kSettlementWindow));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DTSDate2->value(), QDate(2025, 3, 3));
    EXPECT_EQ(w->DTEDate2->value(), QDate(2025, 3, 4));
}

// The export's file dialog, walked into the site folder, leaves the program
// its locks on the open database; a target typed as the database is refused
// and the database stays as it was.
TEST_F(ReportWindows, ExportNeverTouchesTheDatabaseFiles) {
    ASSERT_TRUE(query({0}, false));
    // On POSIX systems a process loses its locks on a file as soon as it closes any descriptor of
    // it. A dialog that merely opens and closes the database files to look at them could thus drop
    // SQLite's locks without an error.
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    const QString dbPath = kva::db::databasePath();
    const qint64 size = QFileInfo(dbPath).size();
    click(12);
    // The form may delete itself after OK; the QPointer then turns null, where a plain pointer
    // would dangle.
    QPointer<tc::reports::frmExport> f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
    ASSERT_TRUE(f);
    kva::test::FolderLook look;
    // Arranged before the browse button is pressed, since the dialog holds up the click until it
    // is left. Escape leaves it without choosing a file.
    kva::test::lookIntoFolderWhenUp(site.folder(), kva::test::LeaveBy::Escape, &look);
    f->cmdBrowse->click();
    // If the folder was never listed, unchanged locks would say nothing about what listing it
    // does.
    ASSERT_TRUE(look.listed) << "the file dialog never listed the site folder";
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
    // The write-ahead log is part of the database as well: it can hold committed changes not yet
    // in the main file, so it must be refused too.
    for (const QString& target : {dbPath, dbPath + "-wal"}) {
        f->txtField0->setText(target);
        f->cmdOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(boxes.calls.isEmpty()) << target.toStdString();
        EXPECT_TRUE(boxes.calls.last().prompt.contains("site database")) << boxes.calls.last().prompt.toStdString();
        // Whether or not the refusal closes the form, the next target needs an open one.
        if (!f) {
            click(12);
            f = qobject_cast<tc::reports::frmExport*>(main->openWindow(tc::kExportWindow));
            ASSERT_TRUE(f);
        }
    }
    EXPECT_EQ(QFileInfo(dbPath).size(), size);
    // Checked again at the end, because the refusal has to recognise the database without opening
    // and closing it, which would cost the locks.
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
}

} // namespace
