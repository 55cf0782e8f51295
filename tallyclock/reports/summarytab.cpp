/*
 * Runs the statistics for a picked period and feeds two result grids, the export result and the
 * printout from what that run read back. A click starts a worker that rewrites the summary tables
 * and reads both views into memory; the completion handler passes them to runFinished, which
 * stores them and lays out the grids. The stored tables and their period change only after full
 * success, so a failed run leaves the previous result in use. The view buttons choose the table
 * offered for export, and which grid is hidden decides what is printed.
 */
#include "tallyclock/reports/summarytab.h"
#include "common/ui/dateedit.h"

#include "common/report/preview.h"
#include "common/ui/flexgrid.h"
#include "platform/db.h"
#include "tallyclock/reports/reportprints.h"
#include "tallyclock/reports/statistics.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/recordprints.h"

#include <QHeaderView>
#include <QPushButton>

namespace tc::reports {

// What the worker hands back. A null grid marks failure: outcome.error then tells of a failed run,
// error of a failed read after a run that succeeded.
struct frmSummary::Result {
    StatisticsOutcome outcome;
    std::shared_ptr<kva::ResultTable> grid, grid2;
    QString error;
};

frmSummary::frmSummary(MDIMain& main, const SummaryControls& controls, QObject* owner)
    : QObject(owner), main_(main), c_(controls) {
    setObjectName(QStringLiteral("frmSummary"));
    connect(c_.cmdSummary, &QPushButton::clicked, this, &frmSummary::cmdSummary_Click);
    connect(c_.cmdView[0], &QPushButton::clicked, this, [this] { cmdView_Click(0); });
    connect(c_.cmdView[1], &QPushButton::clicked, this, [this] { cmdView_Click(1); });
    for (kva::FlexGrid* g : {c_.FgSummary, c_.FgSummary2}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

// A run still going is asked to stop; what it hands back reaches nobody.
frmSummary::~frmSummary() { job_.requestStop(); }

void frmSummary::cmdSummary_Click() {
    if (kva::refuseUnsettledDates(c_.DTSDate2->parentWidget())) return;
    // The method is public, so the disabled button alone would not keep a second run from
    // starting.
    if (running_) return;
    const std::optional<QDate> from = c_.DTSDate2->value();
    if (!from) return;
    const std::optional<QDate> to = c_.DTEDate2->value();
    if (!to) return;
    const QDate start = *from, end = *to;
    // A reversed period changes nothing, before anything is deleted.
    if (start > end) return;
    const StatisticsWords words = statisticsWords();
    running_ = true;
    c_.cmdSummary->setEnabled(false);
    if (auto* w = qobject_cast<QWidget*>(parent())) w->setCursor(Qt::WaitCursor);
    // The worker's function captures copies and not this, so it reaches no widget or member of the
    // window.
    job_ = kva::runQuery(
        [start, end, words](kva::QueryTask& task) {
            Result r;
            QSqlDatabase db = task.db();
            r.outcome = runStatistics(db, start, end, words);
            if (!r.outcome.ok) return r;
            r.grid = std::make_shared<kva::ResultTable>();
            r.grid2 = std::make_shared<kva::ResultTable>();
            // The || stops at the first failed read. Dropping grid lets one null pointer stand for
            // a failure of either read, so runFinished never shows half a pair.
            if (!readSummaryGrid(db, r.outcome.written ? *r.outcome.written : WrittenTotals(), r.grid.get(),
                                 &r.error) ||
                !readTable(db, summary2GridSql(), {}, r.grid2.get(), &r.error))
                r.grid.reset();
            return r;
        },
        this,
        [this, start, end](Result r) {
            // PrintReport puts this period on the totals, so it moves only together with the rows,
            // whatever the date boxes say later.
            if (r.outcome.ok && r.grid) {
                start_ = start;
                end_ = end;
            }
            runFinished(r);
        });
}

void frmSummary::runFinished(const Result& r) {
    // Cleared before the error box and the signal, so that a slot on summarized() can start the
    // next run.
    running_ = false;
    c_.cmdSummary->setEnabled(true);
    if (auto* w = qobject_cast<QWidget*>(parent())) w->unsetCursor();
    if (!r.outcome.ok || !r.grid) {
        ErrorBox(QStringLiteral("cmdSummary_Click"), QStringLiteral("Summary"),
                 r.outcome.ok ? r.error : r.outcome.error);
        emit summarized();
        return;
    }
    ran_ = true;
    grid_ = r.grid;
    grid2_ = r.grid2;
    Shell& shell = main_.shell();
    shell.RptStartDate = start_;
    shell.RptEndDate = end_;
    c_.FgSummary->showResult(grid_);
    c_.FgSummary2->showResult(grid2_);
    // Comes after grid2_ is assigned, because the spans are worked out from its rows.
    layoutGrids();
    c_.FgSummary->show();
    c_.FgSummary2->hide();
    shell.ExportName = QStringLiteral("Summary");
    shell.ExportRs.OpenShared(grid_);
    main_.enableButton(12, true);
    emit summarized();
}

void frmSummary::layoutGrids() {
    kva::FlexGrid* g = c_.FgSummary;
    const QStringList kinds = leaveKindNames();
    // Headings in the query's column order: 4 employee columns, 7 totals, 14 leave kinds and the
    // last category make 26. The two empty ones belong to columns hidden below.
    QStringList heads{GetWord(943), GetWord(116), QString(), QString()};
    for (int w : {221, 220, 218, 239, 222, 240, 223}) heads << GetWord(w);
    heads << kinds << GetWord(238);
    for (int i = 0; i < heads.size(); ++i) g->setTextMatrix(0, i + 1, heads[i]);
    const QStringList heads2{GetWord(943), GetWord(116), GetWord(155), GetWord(172), GetWord(242), GetWord(243)};
    kva::FlexGrid* g2 = c_.FgSummary2;
    for (int i = 0; i < heads2.size(); ++i) g2->setTextMatrix(0, i + 1, heads2[i]);

    // Name first, then department.
    for (kva::FlexGrid* grid : {g, g2})
        if (grid->horizontalHeader()->visualIndex(1) != 0) grid->horizontalHeader()->moveSection(1, 0);
    // Widths by data column: department, name, card and staff number (hidden
    // in the totals), then the totals.
    g->setColWidth(1, 2500);
    g->setColWidth(2, 2000);
    // Sections count from 0 here but from 1 in setColWidth: sections 2 and 3 are grid columns 3
    // and 4.
    g->setColumnHidden(2, true);
    g->setColumnHidden(3, true);
    for (int col = 5; col <= 24; ++col) g->setColWidth(col, 1500);
    const int widths2[] = {2500, 2000, 1500, 1500, 2500, 2000};
    for (int i = 0; i < 6; ++i) g2->setColWidth(i + 1, widths2[i]);

    // Name and department stay in place while the totals scroll.
    g->setFrozenCols(2);
    g2->setFrozenCols(2);

    // Name and department show once over an employee's categories.
    g2->clearSpans();
    // The frozen columns are a view with spans of its own; old ones left there would cover the
    // wrong rows of a new result.
    if (g2->frozenView()) g2->frozenView()->clearSpans();
    const int rows = grid2_ ? grid2_->rowCount() : 0;
    // Groups neighbouring rows with the same card number, so it relies on a card's rows being
    // adjacent. With cards A, A, A, B the first pass spans rows 0 to 2, and the second starts at r
    // = 3 and sets no span for the single row.
    for (int r = 0; r < rows;) {
        int end = r + 1;
        while (end < rows && grid2_->value(end, 2) == grid2_->value(r, 2)) ++end;
        if (end - r > 1)
            for (QTableView* view : {static_cast<QTableView*>(g2), g2->frozenView()}) {
                view->setSpan(r, 0, end - r, 1);
                view->setSpan(r, 1, end - r, 1);
            }
        r = end;
    }
}

void frmSummary::cmdView_Click(int index) {
    const bool first = index == 0;
    c_.FgSummary->setVisible(first);
    c_.FgSummary2->setVisible(!first);
    if (!ran_) return;  // before a run there is no result to offer
    Shell& shell = main_.shell();
    shell.ExportRs.OpenShared(first ? grid_ : grid2_);
    shell.ExportName = first ? QStringLiteral("Summary") : QStringLiteral("Summary2");
}

void frmSummary::PrintReport() {
    auto* owner = qobject_cast<QWidget*>(parent());
    const QString title = reportTitle(QStringLiteral("rptSum"), 307);
    kva::report::Report report;
    // isHidden() reflects an explicit hide, not whether the tab is on screen. The settlement
    // window hides only FgSummary at first, so printing before any run or view click takes this
    // branch.
    if (!c_.FgSummary2->isHidden()) {
        if (ran_) {
            // The rows this window read back after its own run, as its grid
            // and its export hold them: Summary2 is shared, and another
            // workstation's run may have rewritten it since.
            report = rptSummary2(title, kva::report::tableData(grid2_));
        } else {
            // Before a run of its own the window has nothing to show; the
            // per-category view prints what Summary2 still holds.
            kva::Recordset rows;
            if (!rows.Open(summary2ReportSql())) {
                ErrorBox(QStringLiteral("PrintReport"), QStringLiteral("Summary2"), rows.lastError());
                return;
            }
            report = rptSummary2(title, kva::report::recordsetData(rows));
        }
    } else if (ran_) {
        report = RptSummary(title, start_, end_, leaveKindNames(), kva::report::tableData(grid_));
    } else {
        // The totals have no fallback to the stored table: without a run, nothing is printed.
        return;
    }
    AddReportFormat(report);
    kva::report::showPreview(report, previewTexts(), owner);
}

void registerSummaryTab() {
    tc::registerSummaryTab([](MDIMain& main, const SummaryControls& c, QObject* owner) -> SummaryTab* {
        // The owner becomes the QObject parent and deletes the object with itself.
        return new frmSummary(main, c, owner);
    });
}

} // namespace tc::reports
