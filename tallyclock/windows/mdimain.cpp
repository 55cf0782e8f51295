/*
 * Runs the main window: it builds the menus and toolbar from the tables, opens each child window
 * once, and turns toolbar clicks into work on the active screen. shell_.ActiveScreen links these
 * parts: a menu sets it, dispatchCode reads it with the button number, and runAction carries out
 * the code on the window that serves that screen. Opening a screen locks the menus of the other
 * screens, and destroying its frame unlocks them in windowClosed. Leave and correction records
 * flow between shell_'s recordsets and the leave window's boxes, and editMode_ tells a save
 * whether to add or update.
 */
#include "tallyclock/windows/mdimain.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/frmabout.h"
#include "tallyclock/windows/frmbackground.h"
#include "tallyclock/windows/recordprints.h"
#include "tallyclock/windows/screens.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace tc {

namespace {

// An editable box takes the text as it is. In a fixed list, text that is not found gives index -1,
// which leaves nothing selected.
void setComboText(QComboBox* c, const QString& text) {
    if (!c) return;
    if (c->isEditable()) {
        c->setEditText(text);
        return;
    }
    c->setCurrentIndex(c->findText(text));
}

QDate today() { return kva::appClock().now().date(); }

QString comboText(const QComboBox* c) { return c ? c->currentText() : QString(); }

// Null entries are skipped, so callers can pass the controls of a screen that lacks some of them.
void enableAll(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets)
        if (w) w->setEnabled(on);
}

// Standard pictures for the buttons; their look is no part of the behaviour.
const QStyle::StandardPixmap kIcons[13] = {
    QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
    QStyle::SP_MediaSkipForward,  QStyle::SP_FileIcon,          QStyle::SP_TrashIcon,
    QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogSaveButton, QStyle::SP_BrowserReload,
    QStyle::SP_FileDialogContentsView, QStyle::SP_DriveFDIcon, QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogCloseButton,
};

} // namespace

MDIMain::MDIMain(Shell& shell, QWidget* parent, QSize screenSize) : QMainWindow(parent), shell_(shell) {
    setObjectName(QStringLiteral("MDIMain"));
    // The layout width the settlement and query windows size their grids by.
    if (!screenSize.isValid()) {
        // An invalid size means the caller gave none: the primary screen is measured, or 1024 by
        // 768 assumed where there is none.
        QScreen* s = QGuiApplication::primaryScreen();
        screenSize = s ? s->size() : QSize(1024, 768);
    }
    shell_.ScreenWidth = screenWidthFor(screenSize.width(), screenSize.height());
    setWindowTitle(GetWord(100));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(area_);
    buildMenus();
    buildToolbar();
    loadReportTitles(shell_);
    // Needs the toolbar already built. It covers buttons 1 to 11, hence the separate call for 12;
    // button 13 stays enabled.
    SetToFalse();
    enableButton(12, false);
    background_ = new frmBackGround(area_);
    lockHint_ = new QLabel(this);
    lockHint_->setObjectName(QStringLiteral("lblLockHint"));
    statusBar()->addWidget(lockHint_, 1);
    resize(1024, 700);
}

// The member maps are destroyed before the QObject base deletes the child windows, so a destroyed
// signal arriving then would run windowClosed on maps that no longer exist.
MDIMain::~MDIMain() {
    // The child windows go with the frame; their unload must not reach a
    // frame that is half gone.
    for (const QPointer<QMdiSubWindow>& sub : std::as_const(windows_))
        if (sub) disconnect(sub, nullptr, this, nullptr);
}

int MDIMain::ScreenWidth() const { return shell_.ScreenWidth; }

// ---- menus and toolbar ----

void MDIMain::buildMenus() {
    QMap<QString, QMenu*> tops;
    for (const MenuItem& item : menuTree()) {
        const QString top = QString::fromLatin1(item.top);
        if (!*item.name) {  // a top menu that is a command itself
            QAction* a = menuBar()->addAction(GetWord(item.word) + QString::fromLatin1(item.accessKey));
            a->setObjectName(top);
            menus_.insert(top, a);
            connect(a, &QAction::triggered, this, [this] { Help_Click(); });
            continue;
        }
        // A reference into the map: a top name seen for the first time yields null, and the menu
        // created below is stored through it for the items that follow.
        QMenu*& menu = tops[top];
        if (!menu) {
            menu = menuBar()->addMenu(GetWord(item.topWord));
            menu->setObjectName(top);
            menu->menuAction()->setObjectName(top);
            menus_.insert(top, menu->menuAction());
        }
        QAction* a = menu->addAction(GetWord(item.word) + QString::fromLatin1(item.accessKey));
        const QString name = QString::fromLatin1(item.name);
        a->setObjectName(name);
        menus_.insert(name, a);
        const int screen = item.screen;
        if (screen) connect(a, &QAction::triggered, this, [this, screen, name] { openScreenMenu(screen, name); });
        else if (name == QLatin1String("SetRpt")) connect(a, &QAction::triggered, this, [this] { SetRpt_Click(); });
        else if (name == QLatin1String("Maintain")) connect(a, &QAction::triggered, this, [this] { Maintain_Click(); });
        else connect(a, &QAction::triggered, this, [this] { FixClassData_Click(); });
    }
    refreshMenus();
}

void MDIMain::refreshMenus() {
    for (const MenuItem& item : menuTree()) {
        // Commands without a window of their own, the calendar repair and About, are left as they
        // are. The others need a registered window and no lock.
        if (!*item.name || !*item.window) continue;
        const QString name = QString::fromLatin1(item.name);
        menus_[name]->setEnabled(isWindowRegistered(QString::fromLatin1(item.window)) && !lockedMenus_.contains(name));
    }
}

void MDIMain::showLockHint() {
    if (!lockHint_) return;
    QStringList holders;
    if (!lockedMenus_.isEmpty())
        for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
            // Skips frames already destroyed and windows that are not screens, such as the finder,
            // since those lock no menus.
            if (!it.value() || !screens_.contains(it.key())) continue;
            QString title = it.value()->widget()->windowTitle();
            if (title.isEmpty())  // the caption of the menu that opens it
                for (const ScreenMenu& m : screenMenus())
                    if (it.key() == QLatin1String(m.window)) {
                        // Cuts the access key off the end, so a caption "X(&V)" is shown as "X".
                        if (QAction* a = menus_.value(QString::fromLatin1(m.menu)))
                            title = a->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
                        break;
                    }
            holders << QStringLiteral("\"%1\"").arg(title);
        }
    lockHint_->setText(holders.isEmpty() ? QString() : GetWord(3453).arg(holders.join(QStringLiteral(", "))));
}

void MDIMain::buildToolbar() {
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QString record = GetWord(176);
    // Counts from 1 to match dispatchCode and is captured by value, so each button keeps its own
    // number.
    int index = 1;
    for (const ButtonDef& b : toolbarButtons()) {
        QAction* a = Toolbar1->addAction(style()->standardIcon(kIcons[index - 1]), GetWord(b.word));
        a->setObjectName(QStringLiteral("Button%1").arg(index));
        a->setToolTip(b.recordTooltip ? GetWord(b.word) + record : GetWord(b.word));
        connect(a, &QAction::triggered, this, [this, index] { Toolbar1_ButtonClick(index); });
        buttons_ << a;
        ++index;
    }
}

QAction* MDIMain::menuAction(const QString& name) const { return menus_.value(name); }

// A number outside 1 to 13 gives null; enableButton checks for that, while SetToFalse relies on
// buttons 1 to 11 being there.
QAction* MDIMain::button(int index) const { return buttons_.value(index - 1); }

// Buttons 10 and 12 open windows of their own, so enableButton keeps them off while those windows
// are not registered, even when a table asks for them.
bool MDIMain::buttonAvailable(int index) const {
    if (index == 10) return isWindowRegistered(QString::fromLatin1(kFinderWindow));
    if (index == 12) return isWindowRegistered(QString::fromLatin1(kExportWindow));
    return true;
}

void MDIMain::SetToFalse() {
    for (int i = 1; i <= 11; ++i) button(i)->setEnabled(false);
}

void MDIMain::enableButton(int index, bool on) {
    if (QAction* a = button(index)) a->setEnabled(on && buttonAvailable(index));
}

// The order matters: a button in both lists ends up off, and a change with clear unset leaves the
// buttons it does not name untouched.
void MDIMain::setButtons(const ButtonChange& c) {
    if (c.clear) SetToFalse();
    for (int i : c.on) enableButton(i, true);
    for (int i : c.off) enableButton(i, false);
}

// Holds the text of word 166 while adding and of word 165 while editing; the save methods compare
// against the same words. A number outside 0 to 8 gives an empty text.
QString MDIMain::EditMode(int screen) const { return screen >= 0 && screen < 9 ? editMode_[screen] : QString(); }

// ---- windows ----

Screen* MDIMain::openScreen(const QString& window) const {
    // The frame's QPointer turns null when the frame is destroyed, so a screen is handed out only
    // while its frame still exists.
    return windows_.value(window) ? screens_.value(window) : nullptr;
}

QWidget* MDIMain::openWindow(const QString& window) const {
    const QPointer<QMdiSubWindow> sub = windows_.value(window);
    return sub ? sub->widget() : nullptr;
}

QWidget* MDIMain::showWindow(const QString& window, bool screen) {
    // One window is kept per name: asking again brings the open one to the front and creates
    // nothing.
    if (QMdiSubWindow* sub = windows_.value(window)) {
        area_->setActiveSubWindow(sub);
        sub->show();
        return sub->widget();
    }
    QWidget* w = nullptr;
    Screen* s = nullptr;
    if (screen) {
        const ScreenFactory f = screenFactory(window);
        s = f ? f(*this) : nullptr;
        w = s ? s->widget() : nullptr;
    } else {
        const WindowFactory f = windowFactory(window);
        w = f ? f(*this) : nullptr;
    }
    // Either no factory is registered or it produced nothing. Nothing has been recorded yet, so
    // the caller just undoes its own changes.
    if (!w) return nullptr;
    QMdiSubWindow* sub = area_->addSubWindow(w);
    // Without this, closing would merely hide the frame; destroyed would not fire and windowClosed
    // would not give the menus back.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(window + QStringLiteral("Frame"));
    // Both maps are filled before show(), so code that runs while the window appears already finds
    // it through openScreen.
    windows_.insert(window, sub);
    if (s) screens_.insert(window, s);
    connect(sub, &QObject::destroyed, this, [this, window] { windowClosed(window); });
    // Sized from the workspace, whatever the screen.
    const QSize room = area_->viewport()->size();
    // Screens fill the workspace, while the other windows keep their own size.
    if (screen && !room.isEmpty()) sub->resize(room);
    sub->show();
    area_->setActiveSubWindow(sub);
    return w;
}

void MDIMain::windowClosed(const QString& window) {
    windows_.remove(window);
    const bool screen = screens_.remove(window) > 0;
    // Other windows lock no menus and set no buttons, so there is nothing to undo for them.
    if (!screen) return;
    // The window's unload: the toolbar off and the other screens' menus back.
    if (window == QLatin1String(kQueryWindow)) {
        // The query menu turns on button 11 alone, so 1 to 10 need no change here.
        enableButton(12, false);
        enableButton(11, false);
    } else {
        SetToFalse();
        // SetToFalse stops at 11, so the export button needs a call of its own.
        if (window == QLatin1String(kSettlementWindow)) enableButton(12, false);
    }
    // Goes through every menu that opens this window. Closing the leave window, for example, takes
    // back the locks of Vaction, Keyin and PatchSlideData, whichever of them set the locks.
    for (const ScreenMenu& m : screenMenus())
        if (window == QLatin1String(m.window))
            for (const char* name : m.disables) lockedMenus_.remove(QString::fromLatin1(name));
    refreshMenus();
    showLockHint();
}

Screen* MDIMain::activeScreenWindow() const {
    // The lookup goes by screen number and not by which frame has the focus. Screen 4 first finds
    // the shift window and falls back to the per-employee form below.
    const ScreenMenu* m = screenMenu(shell_.ActiveScreen);
    if (!m) return nullptr;
    Screen* s = openScreen(QString::fromLatin1(m->window));
    // Screens 4 and 5 are the per-employee form's while it is open instead.
    if (!s && (shell_.ActiveScreen == 4 || shell_.ActiveScreen == 5))
        s = openScreen(QString::fromLatin1(kClassFormWindow));
    return s;
}

void MDIMain::enterScreen(int screen) {
    shell_.ActiveScreen = screen;
    // Rows matter to screen 1 alone, and the recordset is asked for its count only when it is
    // open.
    const bool rows = screen == 1 && shell_.VactionRs.isOpen() && shell_.VactionRs.RecordCount() > 0;
    setButtons(entryButtons(screen, rows));
}

// ---- menu commands ----

void MDIMain::openScreenMenu(int screen, const QString& menu) {
    // The name decides when one is given, since ClassSetup and ClassForm are both screen 4 and the
    // number alone would pick ClassSetup.
    const ScreenMenu* m = menu.isEmpty() ? screenMenu(screen) : screenMenu(menu);
    if (!m) return;
    const QString window = QString::fromLatin1(m->window);
    // Leaves before the active screen, the locks or the buttons have been touched.
    if (!isWindowRegistered(window)) return;
    shell_.ActiveScreen = screen;
    for (const char* name : m->disables) lockedMenus_.insert(QString::fromLatin1(name));
    refreshMenus();
    // Entries marked onlyWithShifts leave the buttons as they are while ClassData is empty, so the
    // menu does not offer edit or print without a shift.
    if (!m->onlyWithShifts || shell_.ClassDataRs.RecordCount() > 0) setButtons(m->buttons);
    if (!showWindow(window, true)) {
        // No window came up, so none will give the other menus back.
        for (const char* name : m->disables) lockedMenus_.remove(QString::fromLatin1(name));
        refreshMenus();
        ErrorBox(QString::fromLatin1(m->menu) + QStringLiteral("_Click"), window, GetWord(912));
        return;
    }
    // Called after the window has entered the maps, because the hint lists the open screens it
    // finds there.
    showLockHint();
    Screen* s = openScreen(window);
    if (!s) return;
    // The table's tab just says whether the window has tabs to choose from; selectTab itself is
    // given the screen number.
    if (m->tab >= 0) s->selectTab(screen);
    if (m->runTabHandler) s->tabChanged();
}

void MDIMain::SetRpt_Click() { showWindow(QString::fromLatin1(kReportNameWindow), false); }

void MDIMain::Maintain_Click() { showWindow(QString::fromLatin1(kMaintainWindow), false); }

void MDIMain::FixClassData_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = repairCalendars(nullptr, &error);
    // Restored before either message box, so neither appears under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ErrorBox(QStringLiteral("FixClassData_Click"), QStringLiteral("ClassType"), error);
        return;
    }
    kva::MsgBox(GetWord(942), kva::vbInformation, GetWord(402), this);
}

void MDIMain::Help_Click() {
    frmAbout about(this);
    about.exec();
}

// ---- closing ----

bool MDIMain::askExit() {
    return kva::MsgBox(GetWord(911), kva::vbYesNo | kva::vbExclamation, GetWord(910), this) == kva::vbYes;
}

void MDIMain::closeEvent(QCloseEvent* e) {
    // Asked before any child window closes, so No leaves every screen as it was.
    if (!askExit()) {
        e->ignore();
        return;
    }
    e->accept();
    kva::exitProgram(0);
}

// ---- the toolbar ----

void MDIMain::noData() { kva::MsgBox(GetWord(912), kva::vbCritical, GetWord(907), this); }

bool MDIMain::askDelete() {
    return kva::MsgBox(GetWord(908), kva::vbYesNo | kva::vbExclamation, GetWord(907), this) == kva::vbYes;
}

void MDIMain::Toolbar1_ButtonClick(int index) {
    // An empty code means the button does nothing on this screen. It must not reach runAction,
    // which reads the first character.
    const QString code = dispatchCode(index, shell_.ActiveScreen);
    if (!code.isEmpty()) runAction(code);
}

// Carries out one dispatch code. "A3" splits into kind A and number 3, and an N code's number is
// the direction to move. Quit, finder, export and print come first because they can run without an
// open screen. The other kinds branch on ActiveScreen, and the controls they use may be null.
void MDIMain::runAction(const QString& code) {
    Screen* s = activeScreenWindow();
    LeaveControls* lv = s ? s->leave() : nullptr;
    ShiftControls* sh = s ? s->shift() : nullptr;
    const int screen = shell_.ActiveScreen;
    const QChar kind = code.at(0);
    const int n = code.size() > 1 ? code.mid(1).toInt() : 0;

    if (code == QLatin1String("Q")) {
        if (askExit()) kva::exitProgram(0);
        return;
    }
    if (code == QLatin1String("F")) {
        showWindow(QString::fromLatin1(kFinderWindow), false);
        return;
    }
    if (code == QLatin1String("X")) {
        showWindow(QString::fromLatin1(kExportWindow), false);
        return;
    }
    if (kind == QLatin1Char('P')) {
        // Screens 7 and 8 print their own report. The lower numbers go through printRecords, which
        // gathers the keys from the boxes.
        if (n >= 7) {
            if (s) s->PrintReport();
        } else {
            printRecords(n);
        }
        return;
    }
    if (!s) return;

    switch (kind.toLatin1()) {
    case 'N': {  // screen 1 walks the employees
        kva::Recordset& rs = shell_.EmployeeRs;
        if (rs.RecordCount() == 0) {
            noData();
            return;
        }
        // A step past either end is pulled back: previous on the first employee stays on the
        // first, next on the last stays on the last.
        if (n == 1) rs.MoveFirst();
        else if (n == 4) rs.MoveLast();
        else if (n == 2 && (!rs.MovePrevious() || rs.Bof())) rs.MoveFirst();
        else if (n == 3 && (!rs.MoveNext() || rs.Eof())) rs.MoveLast();
        // The first call puts the new card number in TxtNum, which QryVdata then reads to list
        // that employee's leave. Swapped, the list would still be the previous employee's.
        LoadData();
        QryVdata();
        return;
    }
    case 'A':
        if (screen == 1) {
            Add();
        } else if (screen == 3 && lv) {
            setCorrectionEditable(true);
            if (lv->DTSdate2) lv->DTSdate2->setDate(today());
            setButtons(addEditButtons(3));
            // Marks the entry as new, so that saveCorrection adds a row; the text of word 165
            // would make it move an existing one.
            editMode_[3] = GetWord(166);
        } else if (screen == 5 && sh) {
            setButtons(addEditButtons(5));
            if (sh->Frame4) sh->Frame4->show();
            if (sh->txtClassID) {
                sh->txtClassID->clear();
                sh->txtClassID->setFocus();
            }
            editMode_[5] = GetWord(166);
        }
        return;
    case 'E':
        if (screen == 1) {
            if (!shell_.VactionRs.isOpen() || shell_.VactionRs.RecordCount() == 0) return noData();
            Edit();
        } else if (screen == 2 && lv) {
            s->cmdEdit_Click();
            // Remembers the name as it stands before the user changes it.
            shell_.OldKindName = lv->TxtVname ? lv->TxtVname->text() : QString();
            setButtons(addEditButtons(2));
        } else if (screen == 3 && lv) {
            if (!shell_.PatchRs.isOpen() || shell_.PatchRs.RecordCount() == 0) return noData();
            setCorrectionEditable(true);
            setButtons(addEditButtons(3));
            editMode_[3] = GetWord(165);
        } else if (screen == 4) {
            if (shell_.ClassDataRs.RecordCount() == 0) return;
            s->SetToEnabled();
            setButtons(addEditButtons(4));
        } else if (screen == 5 && sh) {
            setButtons(addEditButtons(5));
            if (sh->Frame4) sh->Frame4->show();
            if (sh->txtClassID) {
                // Starts from the chosen calendar's present name, where adding starts from an
                // empty box.
                sh->txtClassID->setText(shownName(chosenCalendar(sh->cboEmployee)));
                sh->txtClassID->setFocus();
            }
            editMode_[5] = GetWord(165);
        }
        return;
    case 'S':
        // Screens 2 and 4 report whether their save went through, and the buttons change only if
        // it did. The other three set their buttons inside their save methods, so a refused entry
        // keeps save and undo on.
        if (screen == 1) saveLeave();
        else if (screen == 2 && s->cmdSave_Click()) setButtons(saveButtons(2));
        else if (screen == 3) saveCorrection();
        else if (screen == 4 && s->SaveData()) setButtons(saveButtons(4));
        else if (screen == 5) saveCalendar();
        return;
    case 'U':
        if (screen == 1) {
            setLeaveEditable(false);
            setButtons(undoButtons(1));
            // Puts the recordset's values back over whatever was typed.
            LoadData();
        } else if (screen == 2) {
            s->cmdCancel_Click();
            setButtons(undoButtons(2));
        } else if (screen == 3) {
            s->DBPatchSlideData_Click();
            setButtons(undoButtons(3));
            // This also gives the employee box back, which was disabled for the time of the entry.
            setCorrectionEditable(false);
        } else if (screen == 4) {
            // Pending changes are dropped first, so that LoadData shows the shift as stored and
            // not as half edited.
            shell_.ClassDataRs.CancelUpdate();
            if (shell_.ClassDataRs.RecordCount() > 0) {
                s->LoadData();
                s->SetToDisabled();
                setButtons(undoButtons(4));
            }
        } else if (screen == 5 && sh) {
            if (sh->Frame4) sh->Frame4->hide();
            setButtons(undoButtons(5));
        }
        return;
    case 'D':
        if (screen == 1) {
            kva::Recordset& rs = shell_.VactionRs;
            // The row check comes before the question, so the user is not asked to confirm
            // deleting nothing.
            if (!rs.isOpen() || rs.RecordCount() == 0) return noData();
            if (!askDelete()) return;
            QString error;
            if (!deleteLeave(rs.value(QStringLiteral("KeyinEntryNbr")), &error))
                return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("Keyin"), error);
            // Lists the rows afresh, which also turns buttons 6 and 7 off when the last leave row
            // has gone.
            QryVdata();
        } else if (screen == 3) {
            if (!shell_.PatchRs.isOpen() || shell_.PatchRs.RecordCount() == 0) return noData();
            if (!askDelete()) return;
            QString error;
            // The row is identified by the card and time kept in the shell, not by what the boxes
            // show.
            if (!deleteCorrection(shell_.PatchID, shell_.PatchDate, &error))
                return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("Access"), error);
            QryPatchSlideData();
            s->tabChanged();
        } else if (screen == 5) {
            deleteCalendar();
        }
        return;
    default: return;
    }
}

void MDIMain::setLeaveEditable(bool on) {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    enableAll({lv->DTStart, lv->DTEnd, lv->CboShour, lv->CboEhour, lv->CboSmin, lv->CboEmin, lv->CboAkind}, on);
}

void MDIMain::setCorrectionEditable(bool on) {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    enableAll({lv->DTSdate2, lv->CboHour, lv->CboMin}, on);
    // The employee box works the opposite way: while a correction is being entered the employee
    // cannot be changed, so it is saved for the card it was begun with.
    enableAll({lv->CboName2}, !on);
}

void MDIMain::saveLeave() {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    // A date box holding a refused entry has said so: nothing is stored.
    const std::optional<QDate> start = lv->DTStart ? lv->DTStart->value() : QDate();
    // An empty optional is a refused entry. A missing box gives a null date inside a filled
    // optional instead, and the save goes on.
    if (!start) return;
    const std::optional<QDate> end = lv->DTEnd ? lv->DTEnd->value() : QDate();
    if (!end) return;
    const LeaveFields f{*start,
                        *end,
                        comboText(lv->CboShour),
                        comboText(lv->CboSmin),
                        comboText(lv->CboEhour),
                        comboText(lv->CboEmin),
                        chosenKind(lv->CboAkind)};
    const QString card = lv->TxtNum ? lv->TxtNum->text() : QString();
    QString error;
    SaveOutcome out;
    // Adding creates an entry for the card shown; otherwise the row whose key Edit() kept is
    // updated.
    if (editMode_[1] == GetWord(166)) {
        out = addLeave(card, lv->TxtName ? lv->TxtName->text() : QString(), f, &error);
        if (out == SaveOutcome::NothingToSave) return;  // still adding
    } else {
        out = updateLeave(editLeaveKey_, card, f, &error);
    }
    if (out == SaveOutcome::Refused) {
        // Still adding or editing: the entry stays in its boxes to be put right.
        kva::MsgBox(error, kva::vbExclamation, GetWord(910), this);
        return;
    }
    if (out != SaveOutcome::Saved)
        return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("Keyin"), error);
    if (shell_.KeyinRs.isOpen()) shell_.KeyinRs.Requery();
    setLeaveEditable(false);
    setButtons(saveButtons(1));
    // Has to follow setButtons: saveButtons(1) turns 6 and 7 on, and this call then sets them by
    // whether the card has rows.
    QryVdata();
}

void MDIMain::saveCorrection() {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    const QString card = lv->TxtNumber ? lv->TxtNumber->text() : QString();
    const std::optional<QDate> picked = lv->DTSdate2 ? lv->DTSdate2->value() : QDate();
    if (!picked) return;  // the box has said why
    const QDate day = *picked;
    int hour = 0, minute = 0, box = 0;
    // An empty answer means the time is good and hour and minute are filled in; otherwise it is
    // the message to show, and box tells which field was wrong.
    QString error = correctionTimeRefusal(comboText(lv->CboHour), comboText(lv->CboMin), &hour, &minute, &box);
    // Starting as Refused lets a bad time skip the database and fall into the same branch as a
    // refusal from the store.
    SaveOutcome out = SaveOutcome::Refused;
    if (error.isEmpty())
        out = editMode_[3] == GetWord(166)
                  ? addCorrection(card, lv->txtEmpName ? lv->txtEmpName->text() : QString(), day, hour, minute, &error)
                  : moveCorrection(card, shell_.PatchDate, day, hour, minute, &error);
    if (out == SaveOutcome::Refused) {
        // Still adding or editing: the time stays in its boxes to be put
        // right, the box that holds no time with the focus.
        kva::MsgBox(error, kva::vbExclamation, GetWord(910), this);
        if (QComboBox* bad = box == 125 ? lv->CboMin : box == 124 ? lv->CboHour : nullptr) bad->setFocus();
        return;
    }
    if (out == SaveOutcome::Failed)
        return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("Access"), error);
    // A duplicate is reported, but the entry still ends as after a save: the boxes are locked and
    // the list is read again.
    if (out == SaveOutcome::Duplicate)
        kva::MsgBox(GetWord(913) + QStringLiteral("\r\n") + GetWord(914), kva::vbExclamation, GetWord(910), this);
    setButtons(saveButtons(3));
    setCorrectionEditable(false);
    enableAll({lv->CboName2}, false);
    QryPatchSlideData();
    // Must wait for the new listing, since saveButtons(3) has cleared button 7 and the row count
    // is known only now.
    enableButton(7, shell_.PatchRs.RecordCount() > 0);
    s->DBPatchSlideData_Click();
}

void MDIMain::saveCalendar() {
    Screen* s = openScreen(QString::fromLatin1(kShiftWindow));
    ShiftControls* sh = s ? s->shift() : nullptr;
    // Both the list and the name box are needed; without either there is nothing to save from.
    if (!sh || !sh->cboEmployee || !sh->txtClassID) return;
    const QString name = sh->txtClassID->text(), chosen = chosenCalendar(sh->cboEmployee);
    // Word 165 means the chosen calendar gets a new name; in any other mode a calendar is created.
    const bool renaming = editMode_[5] == GetWord(165);
    const CalendarOutcome out = renaming ? renameCalendar(chosen, name) : createCalendar(name);
    if (out.kind == CalendarOutcome::Failed)
        return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("ClassType"), out.message);
    if (!out.ok()) {
        // Refused: the name stays in its box to be put right.
        kva::MsgBox(out.message, kva::vbExclamation, GetWord(910), this);
        return;
    }
    // Listed afresh: a name shown alike to another no more, or now, shows so.
    QString error;
    // A failure here is reported but does not stop the method: the calendar is already stored, so
    // the entry still has to be finished.
    if (!fillCalendarList(sh->cboEmployee, shownName(name), &error))
        ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("ClassType"), error);
    // Qt sends this signal only when the index changes, and a refilled list can land on the same
    // index with another calendar behind it. Sending it by hand makes the listeners load the one
    // now chosen.
    emit sh->cboEmployee->currentIndexChanged(sh->cboEmployee->currentIndex());
    if (sh->Frame4) sh->Frame4->hide();
    setButtons(saveButtons(5));
}

void MDIMain::deleteCalendar() {
    Screen* s = openScreen(QString::fromLatin1(kShiftWindow));
    ShiftControls* sh = s ? s->shift() : nullptr;
    if (!sh || !sh->cboEmployee) return;
    if (!askDelete()) return;
    // The tc:: is needed: inside the class the plain name finds this method, which takes no
    // argument and hides the free function.
    const CalendarOutcome out = tc::deleteCalendar(chosenCalendar(sh->cboEmployee));
    if (out.kind == CalendarOutcome::Failed)
        return ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("ClassType"), out.message);
    if (!out.ok()) {
        kva::MsgBox(out.message, kva::vbExclamation, GetWord(910), this);
        return;
    }
    QString error;
    if (!fillCalendarList(sh->cboEmployee, QString(), &error))
        ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("ClassType"), error);
    // As after a save, the index may not have moved although the calendar behind it is gone.
    emit sh->cboEmployee->currentIndexChanged(sh->cboEmployee->currentIndex());
}

void MDIMain::printRecords(int screen) {
    Screen* s = activeScreenWindow();
    RecordKeys keys;
    // Screens 1 and 3 have separate card and name boxes, so the number picks the pair; screen 2
    // leaves the keys empty.
    if (LeaveControls* lv = s ? s->leave() : nullptr) {
        if (screen == 1) {
            keys.card = lv->TxtNum ? lv->TxtNum->text() : QString();
            keys.name = lv->TxtName ? lv->TxtName->text() : QString();
        } else if (screen == 3) {
            keys.card = lv->TxtNumber ? lv->TxtNumber->text() : QString();
            keys.name = lv->txtEmpName ? lv->txtEmpName->text() : QString();
        }
    }
    // For the shift screens the card key carries the chosen calendar.
    if (ShiftControls* sh = s ? s->shift() : nullptr) keys.card = chosenCalendar(sh->cboEmployee);
    QString error;
    if (!printRecordScreen(shell_, screen, keys, this, &error))
        ErrorBox(QStringLiteral("Toolbar1_ButtonClick"), QStringLiteral("DEreport"), error);
}

// ---- the leave-entry and correction tabs' records ----

void MDIMain::LoadData() {
    // Works on the leave window whichever screen is active, and does nothing while that window is
    // closed.
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    const kva::Recordset& emp = shell_.EmployeeRs;
    const QString name = emp.text(QStringLiteral("Name"));
    // A name of nothing but blanks shows as empty, while any other keeps its spaces.
    if (lv->TxtName) lv->TxtName->setText(name.trimmed().isEmpty() ? QString() : name);
    if (lv->TxtNum) lv->TxtNum->setText(emp.text(QStringLiteral("ID")));
    const LeaveFields f = leaveFieldsOf(shell_.VactionRs, today());
    if (lv->DTStart) lv->DTStart->setDate(f.start);
    if (lv->DTEnd) lv->DTEnd->setDate(f.end);
    setComboText(lv->CboShour, f.startHour);
    setComboText(lv->CboSmin, f.startMinute);
    setComboText(lv->CboEhour, f.endHour);
    setComboText(lv->CboEmin, f.endMinute);
    if (lv->CboAkind) lv->CboAkind->setCurrentIndex(kindIndex(lv->CboAkind, f.kind));
}

void MDIMain::QryVdata() {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    // The list is chosen by the card number in TxtNum, so LoadData must have filled that box for
    // the current employee beforehand.
    if (!listLeave(shell_.VactionRs, lv->TxtNum ? lv->TxtNum->text() : QString())) {
        ErrorBox(QStringLiteral("QryVdata"), QStringLiteral("Keyin"), shell_.VactionRs.lastError());
        return;
    }
    s->QryVdata();
    const bool rows = shell_.VactionRs.RecordCount() > 0;
    // Deleting and editing both need a row to work on.
    enableButton(6, rows);
    enableButton(7, rows);
    // Shows the leave row the new list stands on; LoadData does not call back here, so the two
    // cannot loop.
    LoadData();
}

void MDIMain::Add() {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    setLeaveEditable(true);
    setButtons(addEditButtons(1));
    // Only the boxes get these defaults; nothing is stored until saveLeave reads them back.
    const LeaveFields f = defaultLeaveFields(today());
    if (lv->DTStart) lv->DTStart->setDate(f.start);
    if (lv->DTEnd) lv->DTEnd->setDate(f.end);
    setComboText(lv->CboShour, f.startHour);
    setComboText(lv->CboEhour, f.endHour);
    setComboText(lv->CboSmin, f.startMinute);
    setComboText(lv->CboEmin, f.endMinute);
    editMode_[1] = GetWord(166);
}

// The caller must have checked that VactionRs is open and has rows, as the key is taken from its
// current row; runAction does so.
void MDIMain::Edit() {
    // Save writes the entry being edited, whatever the list reads meanwhile.
    editLeaveKey_ = shell_.VactionRs.value(QStringLiteral("KeyinEntryNbr"));
    setLeaveEditable(true);
    setButtons(addEditButtons(1));
    editMode_[1] = GetWord(165);
}

void MDIMain::QryPatchSlideData() {
    Screen* s = openScreen(QString::fromLatin1(kLeaveWindow));
    LeaveControls* lv = s ? s->leave() : nullptr;
    if (!lv) return;
    if (!listCorrections(shell_.PatchRs, lv->TxtNumber ? lv->TxtNumber->text() : QString())) {
        ErrorBox(QStringLiteral("QryPatchSlideData"), QStringLiteral("Access"), shell_.PatchRs.lastError());
        // Returns before the screen is told to refresh, so it does not redraw its list from a
        // failed query.
        return;
    }
    // Unlike QryVdata this leaves the buttons alone, so callers set those that depend on the rows.
    s->QryPatchSlideData();
}

} // namespace tc
