#pragma once
// The statistics on tab 1 of the settlement window: a run over the picked
// period on a worker (its own connection, one transaction), the two views
// (totals, and name and department over each category), which view prints
// and which is the export result. Grids, export and print all take the rows
// the window's own run read back, never the shared tables as they stand later.
#include "common/resulttable.h"
#include "common/runquery.h"
#include "tallyclock/windows/screens.h"

#include <QDate>
#include <QObject>
#include <memory>

namespace tc {

class MDIMain;

namespace reports {

class frmSummary : public QObject, public SummaryTab {
    Q_OBJECT
public:
    frmSummary(MDIMain& main, const SummaryControls& controls, QObject* owner);
    ~frmSummary() override;

    void cmdSummary_Click();
    void cmdView_Click(int index);
    void PrintReport() override;

    const SummaryControls& controls() const { return c_; }
    bool isRunning() const { return running_; }

signals:
    // A run ended: its views are shown, or its failure was told.
    void summarized();

private:
    struct Result;
    void runFinished(const Result& r);
    void layoutGrids();

    MDIMain& main_;
    SummaryControls c_;
    std::shared_ptr<kva::ResultTable> grid_, grid2_;
    QDate start_, end_;  // the period of the rows shown
    bool ran_ = false;
    bool running_ = false;
    kva::QueryHandle job_;
};

// Hands the settlement window's tab 1 to the statistics.
void registerSummaryTab();

} // namespace reports
} // namespace tc
