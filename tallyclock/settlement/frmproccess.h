#pragma once
// The settlement window: tab 0 settles a date range on a worker thread (with
// progress, the day and the employee in the status bar, and a stop), and
// shows the settled rows, which become the toolbar's export result; tab 1
// hosts the statistics. The toolbar serves the window through its tab:
// screen 6 for tab 0, 7 for tab 1. The statistics attach themselves to tab
// 1's controls when they are part of the program (screens.h).
#include "common/resulttable.h"
#include "common/runquery.h"
#include "common/ui/dateedit.h"
#include "tallyclock/windows/screens.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace kva {
class FlexGrid;
}

namespace tc {

class MDIMain;

namespace settle {

class SettlementRun;
struct RunReport;

class frmProccess : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmProccess(MDIMain& main, QWidget* parent = nullptr);
    ~frmProccess() override;

    QWidget* widget() override { return this; }
    void selectTab(int code) override;
    // Prints the statistics (screen 7).
    void PrintReport() override;

    void cmdProccess_Click();
    void cmdCancel_Click();
    bool isSettling() const;

    QTabWidget* SSTab1 = nullptr;
    kva::DateEdit* DTSdate = nullptr;
    kva::DateEdit* DTEdate = nullptr;
    kva::DateEdit* DTSDate2 = nullptr;
    kva::DateEdit* DTEDate2 = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdProccess = nullptr;
    QPushButton* cmdSummary = nullptr;
    QPushButton* cmdView[2] = {nullptr, nullptr};
    kva::FlexGrid* FgProcess = nullptr;
    kva::FlexGrid* FgSummary = nullptr;
    kva::FlexGrid* FgSummary2 = nullptr;
    QProgressBar* ProgBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Panel[3] = {nullptr, nullptr, nullptr};

signals:
    // A settlement ended and its rows are shown (or, when another program's
    // lock kept it from changing anything, the grid is left as it was).
    void settled();

private:
    void SSTab1_Click(int tab);
    void setSettling(bool on);
    // Runs first_..last_.
    void startRun();
    void runFinished(const RunReport& report);
    // Tells that another program held the database and what the run changed;
    // true when the clerk asks to run again.
    bool retryAfterLock(const RunReport& report);
    // Which days of the range a run that ended early changed.
    QString daysChanged(const RunReport& report) const;
    void layoutResult();

    MDIMain& main_;
    SettlementRun* run_ = nullptr;
    QDate first_, last_;  // the range of the run last started
    std::shared_ptr<kva::ResultTable> result_;
    kva::QueryHandle read_;
    SummaryTab* summary_ = nullptr;
};

} // namespace settle

// Makes the settlement window part of the program (called before the main
// window opens).
void registerSettlementScreen();

} // namespace tc
