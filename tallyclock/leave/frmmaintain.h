#pragma once
// The maintenance window: exports, imports and deletes the leave entries and
// corrected swipes of a date range (tallyclock/leave/maintenance.h does the
// work). A child window of the main window that leaves the active screen
// alone; after an import or a deletion the leave form's lists are read again.
//
// Each run (an export, an import, a deletion's count and then the deletion)
// goes on a worker with its own connection; the run buttons wait until its
// outcome is back. Closing the window during a run asks the run to stop and
// closes the window once the run has ended.
#include "common/runquery.h"
#include "common/ui/dateedit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tc {

class MDIMain;

class frmMaintain : public QWidget {
    Q_OBJECT
public:
    explicit frmMaintain(MDIMain& main, QWidget* parent = nullptr);
    ~frmMaintain() override;

    void cmdBrower_Click(int index);
    void cmdExport_Click();
    void cmdImport_Click();
    void CmdDel_Click();
    // Marks or unmarks an employee row of the delete tab.
    void FgEmp_Click(int row);
    bool isMarked(int row) const;
    void EnableFileRow(int row, bool enabled);
    // Adds the worksheets of `fileName` to the list of import row `row` (0
    // leave entries, 1 corrections).
    void ListWorksheets(int row, const QString& fileName);
    // A run is on its worker or its outcome not yet shown.
    bool running() const { return running_; }

    QTabWidget* SSTab1 = nullptr;
    kva::DateEdit *dpStart = nullptr, *dpEnd = nullptr, *dpStart2 = nullptr, *dpEnd2 = nullptr;
    QCheckBox *chkKeyin = nullptr, *chkPhData = nullptr, *chkKeyin2 = nullptr, *chkPhData2 = nullptr;
    QCheckBox *chkDelKeyin = nullptr, *chkDelPhData = nullptr, *chkDelAll = nullptr;
    QLabel* Label3[4] = {};
    QLineEdit* txtfile[4] = {};
    QPushButton* cmdBrower[4] = {};
    QLabel* lblFieldLabel[4] = {};
    QComboBox* cmbWorksheets[4] = {};
    QPushButton *cmdExport = nullptr, *cmdImport = nullptr, *CmdDel = nullptr;
    QTableWidget* FgEmp = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The leave form's lists read again after rows went or came.
    void refreshLists();
    // job(task) on a worker, then(result) back here once it has ended.
    template <class Job, class Then>
    void startRun(Job job, Then then);
    void setRunning(bool on);

    MDIMain& main_;
    kva::QueryHandle run_;
    bool running_ = false;
    bool closeAsked_ = false;
};

} // namespace tc
