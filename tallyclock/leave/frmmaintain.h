#pragma once
// The maintenance window: exports, imports and deletes the leave entries and
// corrected swipes of a date range (tallyclock/leave/maintenance.h does the
// work). A child window of the main window that leaves the active screen
// alone; after an import or a deletion the leave form's lists are read again.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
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

    QTabWidget* SSTab1 = nullptr;
    QDateEdit *dpStart = nullptr, *dpEnd = nullptr, *dpStart2 = nullptr, *dpEnd2 = nullptr;
    QCheckBox *chkKeyin = nullptr, *chkPhData = nullptr, *chkKeyin2 = nullptr, *chkPhData2 = nullptr;
    QCheckBox *chkDelKeyin = nullptr, *chkDelPhData = nullptr, *chkDelAll = nullptr;
    QLabel* Label3[4] = {};
    QLineEdit* txtfile[4] = {};
    QPushButton* cmdBrower[4] = {};
    QLabel* lblFieldLabel[4] = {};
    QComboBox* cmbWorksheets[4] = {};
    QPushButton *cmdExport = nullptr, *cmdImport = nullptr, *CmdDel = nullptr;
    QTableWidget* FgEmp = nullptr;

private:
    // The leave form's lists read again after rows went or came.
    void refreshLists();

    MDIMain& main_;
};

} // namespace tc
