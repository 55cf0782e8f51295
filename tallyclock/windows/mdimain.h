#pragma once
// The attendance program's main frame: the menus that open the screens, the
// one 13-button toolbar that serves whichever screen is active, the report
// titles, the background and the About box. The screens register themselves
// (screens.h); the frame only knows them through that interface, and the
// tables of mainmenu.h say what each menu and button does.
#include "tallyclock/windows/mainmenu.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariant>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;

namespace tc {

struct Shell;
class Screen;
class frmBackGround;

class MDIMain : public QMainWindow {
    Q_OBJECT
public:
    // screenSize: the screen the layout width is chosen for (default: the
    // primary screen's).
    explicit MDIMain(Shell& shell, QWidget* parent = nullptr, QSize screenSize = QSize());
    ~MDIMain() override;

    Shell& shell() { return shell_; }
    QMdiArea* area() const { return area_; }
    frmBackGround* background() const { return background_; }
    int ScreenWidth() const;

    // A menu item or top menu by name ("Vaction", "RegData", "Help").
    QAction* menuAction(const QString& name) const;
    QToolBar* Toolbar1 = nullptr;
    // Button 1-13.
    QAction* button(int index) const;

    // ---- the toolbar's state ----
    // Buttons 1-11 off; 12 and 13 keep theirs.
    void SetToFalse();
    // A button on or off. A button whose window is not part of the program
    // (search without the finder, export without the export window) stays off.
    void enableButton(int index, bool on);
    void setButtons(const ButtonChange& change);
    // The add-or-edit text of a screen (word 166 or 165); "" before its first.
    QString EditMode(int screen) const;

    // ---- what the screens call ----
    // A screen window's tab handler: ActiveScreen becomes `screen` and the
    // toolbar takes that screen's entry state.
    void enterScreen(int screen);
    // The open window of that name (nullptr when it is closed).
    Screen* openScreen(const QString& window) const;
    QWidget* openWindow(const QString& window) const;

    // ---- menu commands ----
    // Vaction_Click .. Query_Click; `menu` names the item when several open
    // the same screen (the first of the screen's menus when empty).
    void openScreenMenu(int screen, const QString& menu = QString());
    void SetRpt_Click();
    void Maintain_Click();
    void FixClassData_Click();
    void Help_Click();

    // ---- the toolbar ----
    void Toolbar1_ButtonClick(int index);

    // ---- the leave-entry and correction tabs' records ----
    void LoadData();
    void QryVdata();
    void Add();
    void Edit();
    void QryPatchSlideData();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void buildToolbar();
    void refreshMenus();
    // Says in the status bar which open screen holds the other screens' menus.
    void showLockHint();
    bool buttonAvailable(int index) const;
    QWidget* showWindow(const QString& window, bool screen);
    void windowClosed(const QString& window);
    Screen* activeScreenWindow() const;
    bool askExit();
    void noData();
    bool askDelete();
    void setLeaveEditable(bool on);
    void setCorrectionEditable(bool on);
    void runAction(const QString& code);
    void saveLeave();
    void saveCorrection();
    void saveCalendar();
    void deleteCalendar();
    void printRecords(int screen);

    Shell& shell_;
    QMdiArea* area_ = nullptr;
    frmBackGround* background_ = nullptr;
    QMap<QString, QAction*> menus_;
    QList<QAction*> buttons_;
    QSet<QString> lockedMenus_;
    QMap<QString, QPointer<QMdiSubWindow>> windows_;
    QMap<QString, Screen*> screens_;
    QString editMode_[9];
    QVariant editLeaveKey_;  // the leave entry Edit opened
    QLabel* lockHint_ = nullptr;
};

} // namespace tc
