#pragma once
// The child screens as the main window sees them. The screens live in their
// own folders above this one (leave, shifts, settlement, reports); each
// registers a factory for its window here, by the window's name, and the main
// window opens what is registered. A menu item or button whose window is not
// registered stays disabled.
//
// A screen window implements Screen: the procedures and controls the toolbar
// calls by name. The controls are the screen's own widgets; the toolbar
// enables, fills and reads them. widget() is the window itself: the main
// window puts it in a child window of its workspace and deletes it when that
// closes, and runs the screen's unload (buttons off, menus back) then.
//
// Each folder offers one registration function that the program calls
// before the main window opens (a static library's self-registering object
// would be dropped by the linker).
#include "common/ui/dateedit.h"

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace kva {
class FlexGrid;
}

namespace tc {

class MDIMain;

// The leave window's controls that the toolbar touches.
struct LeaveControls {
    // leave entry (screen 1)
    QLineEdit* TxtNum = nullptr;
    QLineEdit* TxtName = nullptr;
    QComboBox* CboAkind = nullptr;
    kva::DateEdit* DTStart = nullptr;
    kva::DateEdit* DTEnd = nullptr;
    QComboBox* CboShour = nullptr;
    QComboBox* CboSmin = nullptr;
    QComboBox* CboEhour = nullptr;
    QComboBox* CboEmin = nullptr;
    // leave kinds (screen 2)
    QLineEdit* TxtVname = nullptr;
    QLineEdit* TxtVmone = nullptr;
    // corrections (screen 3)
    QLineEdit* TxtNumber = nullptr;
    QLineEdit* txtEmpName = nullptr;
    kva::DateEdit* DTSdate2 = nullptr;
    QComboBox* CboHour = nullptr;
    QComboBox* CboMin = nullptr;
    QComboBox* CboName2 = nullptr;
};

// The shift window's controls that the toolbar touches.
// The calendar list of the shift screen: each item shows a calendar's name
// (its blanks made visible where another is shown alike, names.h) and holds
// its stored name, the one every road acts on. The first item is the
// default calendar. `select`: the stored name to choose (none: the first).
// False with *error when the calendars cannot be read.
bool fillCalendarList(QComboBox* list, const QString& select, QString* error);
// The stored name of the calendar chosen in the list.
QString chosenCalendar(const QComboBox* list);

// The leave kind list of the leave screen (CboAkind) in the same way: each
// item shows a kind's label and holds its stored name.
QString chosenKind(const QComboBox* list);
// The item of the kind `name` names (names.h): the one stored so, else the
// only one shown alike; -1 for none.
int kindIndex(const QComboBox* list, const QString& name);

struct ShiftControls {
    QComboBox* cboEmployee = nullptr;  // the calendar names (fillCalendarList)
    QWidget* Frame4 = nullptr;         // the name panel
    QLineEdit* txtClassID = nullptr;   // the name box inside it
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual QWidget* widget() = 0;
    // Selects the tab of screen `code`; the window's tab-change handler runs
    // when the tab changes (and sets ActiveScreen and the toolbar through
    // MDIMain::enterScreen).
    virtual void selectTab(int code) = 0;
    // The tab-change handler, which the leave menus run even when the tab
    // stays.
    virtual void tabChanged() {}

    // ---- the leave window (screens 1-3) ----
    virtual LeaveControls* leave() { return nullptr; }
    virtual void QryVdata() {}            // its grid over the shell's VactionRs
    virtual void QryPatchSlideData() {}   // its grid over the shell's PatchRs
    virtual void DBPatchSlideData_Click() {}  // the picked correction into the fields
    virtual void cmdEdit_Click() {}       // the kind fields open
    virtual void cmdCancel_Click() {}     // the kind fields close, the kind shown again
    virtual bool cmdSave_Click() { return false; }  // the kind written; false when it was not

    // ---- the shift window (screens 4-5) ----
    virtual ShiftControls* shift() { return nullptr; }
    virtual void SetToEnabled() {}
    virtual void SetToDisabled() {}
    virtual void LoadData() {}
    virtual bool SaveData() { return false; }

    // ---- statistics and query (screens 7, 8) ----
    virtual void PrintReport() {}
};

// The windows a screen menu opens, by name.
inline const char* const kLeaveWindow = "frmVactionType";
inline const char* const kShiftWindow = "frmNewClassSetup";
// The older per-employee shift form; it serves screens 4 and 5 in the shift
// screen's place while it is open (the two exclude each other).
inline const char* const kClassFormWindow = "frmClassSetup";
inline const char* const kSettlementWindow = "frmProccess";
inline const char* const kQueryWindow = "frmQuery";
// The other windows the menus and buttons open (plain windows).
inline const char* const kReportNameWindow = "frmReportName";
inline const char* const kMaintainWindow = "frmMaintain";
inline const char* const kFinderWindow = "frmFinder";
inline const char* const kExportWindow = "frmExport";

// The statistics tab of the settlement window. The settlement window owns
// the tab's controls; the statistics (a folder beside settlement's) drive
// them once attached, and print for the window.
struct SummaryControls {
    kva::DateEdit* DTSDate2 = nullptr;
    kva::DateEdit* DTEDate2 = nullptr;
    QPushButton* cmdSummary = nullptr;
    QPushButton* cmdView[2] = {nullptr, nullptr};
    kva::FlexGrid* FgSummary = nullptr;
    kva::FlexGrid* FgSummary2 = nullptr;
};
class SummaryTab {
public:
    virtual ~SummaryTab() = default;
    virtual void PrintReport() = 0;
};
// Attaches the statistics to the controls; the result is a child of owner
// (deleted with it). Without a registered factory the tab's buttons stay off.
using SummaryTabFactory = std::function<SummaryTab*(MDIMain& main, const SummaryControls& controls, QObject* owner)>;
void registerSummaryTab(SummaryTabFactory factory);
SummaryTabFactory summaryTabFactory();

using ScreenFactory = std::function<Screen*(MDIMain& main)>;
using WindowFactory = std::function<QWidget*(MDIMain& main)>;

// Registers (or replaces; an empty function removes) the factory of a
// screen window or of a plain window. UI thread only.
void registerScreen(const QString& window, ScreenFactory factory);
void registerWindow(const QString& window, WindowFactory factory);
ScreenFactory screenFactory(const QString& window);
WindowFactory windowFactory(const QString& window);
bool isWindowRegistered(const QString& window);

} // namespace tc
