#pragma once
// frmEmployee: the employee list (DataGrid1: name, number, department, card)
// with its search box, and the commands on it: add, edit and delete
// employees, hand their cards to the command window, collect new cards from
// a controller's reader, print, and open the person inquiry and search.
// The grid sorts by any column (header click); Enter edits the employee at
// the cursor, Delete deletes the chosen ones.
#include "gatemind/core/export.h"
#include "gatemind/windows/windowcontext.h"

#include <QDialog>
#include <QVariantList>
#include <atomic>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QTimer;
class QToolBar;

namespace gm {

namespace Module1 {
struct EnrolResult;
// The employee window's card collection switch: on while a collection run
// may go on; its stop button turns it off and the run ends after the poll
// at hand.
std::atomic<bool>& AddCardOn();
} // namespace Module1

namespace personnel {

class frmEmployee;
// The person inquiry (mnuInquery, toolbar "query") and the search (toolbar
// "Search") are opened through these; the search refills the list through
// EmpGridRefresh. Until one is set, the command says it is not part of the
// console yet.
using EmployeeDialogOpener = std::function<void(frmEmployee* window)>;
void setPersonInquiryOpener(EmployeeDialogOpener opener);
void setEmployeeSearchOpener(EmployeeDialogOpener opener);

class frmEmployee : public QDialog {
    Q_OBJECT
public:
    explicit frmEmployee(const WindowContext& ctx, QWidget* parent = nullptr);
    ~frmEmployee() override;
    static void showModal(const WindowContext& ctx, QWidget* parent);

    QMenuBar* MenuBar1 = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QLineEdit* txtSearch = nullptr;
    QLabel* lblSearchCap = nullptr;  // says why the search box takes no more
    QTableView* DataGrid1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;  // hidden until an import or export shows it
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblDoor = nullptr;
    QComboBox* cboDoor = nullptr;          // the controller that reads new cards; item data: its number
    QPushButton* cmdAddCard = nullptr;     // starts the card collection
    QPushButton* cmdStopCard = nullptr;    // ends it
    QPushButton* cmdClose = nullptr;

    QAction* item(const QString& name) const;        // a menu item ("mnuAddNew", "mnuInquery", ...)
    QAction* toolButton(const QString& key) const;   // "add", "query", "Search", "print", ...

    // Fills the grid from a query (read-only; "" the whole list by name),
    // keeps the text as the grid's tag, sets the column widths from the
    // settings and shows the row count in panel 1.
    void EmpGridRefresh(const QString& sql = QString(), const QVariantList& values = {});
    QString gridTag() const { return gridSql_; }
    int rowCount() const;
    // The card numbers of the rows shown, top to bottom, and of the chosen rows.
    QStringList shownCards() const;
    QStringList selectedCards() const;
    // Adds the card's row to the chosen ones and puts the cursor on it.
    void selectCard(const QString& id);
    // Panel 1 of the window's status bar.
    QString statusText() const;

    // Where a long data job shows its progress while this window is open:
    // its own bar.
    ProgressDisplay progressDisplay();

    // --- commands ---
    void mnuAddNew_Click();
    void mnuEdit_Click();
    void mnuDelete_Click();
    void mnuEncode_Click();
    void mnuEncodeAll_Click();
    void mnuDelEncode_Click();
    void mnuBlockID_Click();
    void mnuInquery_Click();
    void mnuSearch_Click();
    void mnuPrint_Click();
    void mnuExport_Click();
    // The card collection; false when it could not start (a message said why).
    bool cmdAddCard_Click();
    void cmdStopCard_Click();
    bool collecting() const { return collecting_; }

    // How the editor is shown (tests drive it instead of a modal loop); it
    // returns true when the editor stored the employee.
    using EditorRun = std::function<bool(class frmEmpEdit&)>;
    void setEditorRun(EditorRun run) { editorRun_ = std::move(run); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int r) override;

private:
    void buildCommands();
    void SetCaptions();
    void fillDoors();
    void refreshKeepingView();
    void enrolmentEnded(int added);
    void setStatus(const QString& text);
    bool openEditor(const QString& id);

    WindowContext ctx_;
    QStandardItemModel* model_ = nullptr;
    QString gridSql_;
    QVariantList gridValues_;
    QTimer* enrolTimer_ = nullptr;
    bool collecting_ = false;
    EditorRun editorRun_;
};

} // namespace personnel
} // namespace gm
