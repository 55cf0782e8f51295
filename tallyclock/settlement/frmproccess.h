#pragma once
// The settlement window: tab 0 settles a date range on a worker thread (with
// progress, the day and the employee in the status bar, and a stop), and
// shows the settled rows, which become the toolbar's export result; tab 1
// hosts the statistics. The toolbar serves the window through its tab:
// screen 6 for tab 0, 7 for tab 1.
//
// The result grid is a plain item view for now; it becomes the shared flex
// grid once that is available to this program.
#include "common/recordset.h"
#include "tallyclock/windows/screens.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;

namespace tc {

class MDIMain;

namespace settle {

class SettlementRun;
struct RunReport;
class RecordsetModel;

class frmProccess : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmProccess(MDIMain& main, QWidget* parent = nullptr);
    ~frmProccess() override;

    QWidget* widget() override { return this; }
    void selectTab(int code) override;

    void cmdProccess_Click();
    void cmdCancel_Click();
    bool isSettling() const;

    QTabWidget* SSTab1 = nullptr;
    QDateEdit* DTSdate = nullptr;
    QDateEdit* DTEdate = nullptr;
    QDateEdit* DTSDate2 = nullptr;
    QDateEdit* DTEDate2 = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdProccess = nullptr;
    QPushButton* cmdSummary = nullptr;
    QPushButton* cmdView[2] = {nullptr, nullptr};
    QTableView* FgProcess = nullptr;
    QTableView* FgSummary = nullptr;
    QTableView* FgSummary2 = nullptr;
    QProgressBar* ProgBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Panel[3] = {nullptr, nullptr, nullptr};

signals:
    // A settlement ended and its rows are shown.
    void settled();

private:
    void SSTab1_Click(int tab);
    void setSettling(bool on);
    void runFinished(const RunReport& report);

    MDIMain& main_;
    SettlementRun* run_ = nullptr;
    RecordsetModel* model_ = nullptr;
    kva::Recordset result_;
};

} // namespace settle

// Makes the settlement window part of the program (called before the main
// window opens).
void registerSettlementScreen();

} // namespace tc
