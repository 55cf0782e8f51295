/*
 * Builds the shift screen, loads it and only then connects the signals, so Form_Load calls the
 * drawing itself. The calendar chosen in cboEmployee drives tab 1: changing it redraws the grid
 * and lists the employees who have that calendar, and day clicks and rest-day fills write to it.
 * Frame4 and txtClassID are handed out through shift(), and an event filter on the frame locks the
 * tabs and the calendar box while it shows. Assigning staff is a chain: read the names, choose
 * departments, pick employees, reload the list; the picker is kept for the next time.
 */
#include "tallyclock/shifts/frmnewclasssetup.h"

#include "common/calendar.h"
#include "common/recordset.h"
#include "common/ui/employeepicker.h"
#include "common/ui/frmselectdepartment.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/calendargrid.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/restday.h"
#include "tallyclock/windows/shiftfields.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tc {

namespace {

// Qt fills a plain widget with its palette's window colour only when auto-fill is on, so both are
// set.
void lightYellow(QWidget* w, const QColor& colour = QColor(0xFF, 0xFF, 0xC0)) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

} // namespace

frmNewClassSetup::frmNewClassSetup(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QString::fromLatin1(kShiftWindow));
    sstClass = new QTabWidget(this);
    sstClass->setObjectName(QStringLiteral("sstClass"));
    shifts = new ShiftFieldsTab(main_.shell(), GetWord, this);
    sstClass->addTab(shifts, QString());

    auto* page = new QWidget(this);
    lightYellow(page);
    Frame2 = new QGroupBox(page);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    opt2d = new QRadioButton(Frame2);
    opt2d->setObjectName(QStringLiteral("opt2d"));
    opt1d = new QRadioButton(Frame2);
    opt1d->setObjectName(QStringLiteral("opt1d"));
    cmdHoliday = new QPushButton(Frame2);
    cmdHoliday->setObjectName(QStringLiteral("cmdHoliday"));
    auto* f2 = new QGridLayout(Frame2);
    f2->addWidget(opt2d, 0, 0);
    f2->addWidget(opt1d, 1, 0);
    f2->addWidget(cmdHoliday, 0, 1, 2, 1);
    cboCs = new QComboBox(page);
    cboCs->setObjectName(QStringLiteral("cboCs"));
    cboCs->setEditable(true);
    cboEmployee = new QComboBox(page);
    cboEmployee->setObjectName(QStringLiteral("cboEmployee"));
    cmdSet = new QPushButton(page);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setStyleSheet(QStringLiteral("background-color: #FFFF80;"));
    Frame3 = new QGroupBox(page);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    lsvEmployee = new QTreeWidget(Frame3);
    lsvEmployee->setObjectName(QStringLiteral("lsvEmployee"));
    lsvEmployee->setRootIsDecorated(false);
    lsvEmployee->setColumnCount(4);
    auto* f3 = new QVBoxLayout(Frame3);
    f3->addWidget(lsvEmployee);
    Frame4 = new QWidget(page);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    lightYellow(Frame4, QColor(0xFF, 0xC0, 0xC0));
    auto* label16 = new QLabel(GetWord(1516), Frame4);
    txtClassID = new QLineEdit(Frame4);
    txtClassID->setObjectName(QStringLiteral("txtClassID"));
    auto* f4 = new QHBoxLayout(Frame4);
    f4->addWidget(label16);
    f4->addWidget(txtClassID, 1);
    // Hidden explicitly, or Qt would show the frame along with the page.
    Frame4->hide();
    FgCs = new CalendarGrid(page);

    auto* left = new QGridLayout;
    left->addWidget(Frame2, 0, 0, 1, 2);
    auto* label15 = new QLabel(GetWord(135), page);
    auto* label18 = new QLabel(GetWord(136), page);
    left->addWidget(label15, 1, 0);
    left->addWidget(cboCs, 1, 1);
    left->addWidget(label18, 2, 0);
    left->addWidget(cboEmployee, 2, 1);
    left->addWidget(cmdSet, 3, 0, 1, 2);
    left->addWidget(Frame4, 4, 0, 1, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(Frame3, 1);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(top);
    lay->addWidget(FgCs, 1);
    sstClass->addTab(page, QString());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(sstClass);

    controls_.cboEmployee = cboEmployee;
    controls_.Frame4 = Frame4;
    controls_.txtClassID = txtClassID;
    // The frame is shown and hidden from outside this class, so its show and hide events are the
    // cue for lockTabs.
    Frame4->installEventFilter(this);

    Form_Load();

    connect(sstClass, &QTabWidget::currentChanged, this, [this] { sstClass_Click(); });
    connect(shifts, &ShiftFieldsTab::editingChanged, this, [this] { lockTabs(); });
    connect(cboEmployee, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { cboEmployee_Click(); });
    connect(FgCs, &CalendarGrid::dayClicked, this, [this](int r, int c) { FgCs_Click(r, c); });
    connect(opt2d, &QRadioButton::clicked, this, [this] { opt2d_Click(); });
    connect(opt1d, &QRadioButton::clicked, this, [this] { opt1d_Click(); });
    connect(cmdHoliday, &QPushButton::clicked, this, [this] { cmdHoliday_Click(); });
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(lsvEmployee->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        lsvEmployee->setSortingEnabled(true);
        lsvEmployee->sortItems(col, Qt::AscendingOrder);
    });
}

// The picker and the department list have the form as parent, so Qt deletes them with it.
frmNewClassSetup::~frmNewClassSetup() = default;

QString frmNewClassSetup::calendar() const { return chosenCalendar(cboEmployee); }

int frmNewClassSetup::year() const { return kva::appClock().now().date().year(); }

// A step that fails is reported and the rest still run. The order counts: the default calendar is
// completed before the list is filled, and the list before the first drawing.
void frmNewClassSetup::Form_Load() {
    setWindowTitle(GetWord(158));
    sstClass->setTabText(0, GetWord(159));
    sstClass->setTabText(1, GetWord(160));
    Frame2->setTitle(GetWord(132));
    Frame3->setTitle(GetWord(514));
    opt1d->setText(GetWord(134));
    opt2d->setText(GetWord(133));
    cmdSet->setText(GetWord(140));
    cmdHoliday->setText(GetWord(174));
    lsvEmployee->setHeaderLabels({GetWord(155), GetWord(117), GetWord(116), GetWord(943)});

    // The default calendar is completed before it is shown; others show as stored.
    QString error;
    QSqlDatabase db = kva::db::connection();
    if (kva::calendar::addDefaultCalendar(db, GetWord(168), &error) < 0)
        ErrorBox(QStringLiteral("Form_Load"), QStringLiteral("ClassType"), error);
    kva::Recordset& rs = main_.shell().ClassDataRs;
    OpenIt(rs);
    shifts->fillList();
    fillCodes(false);
    if (!fillCalendarList(cboEmployee, QString(), &error))
        ErrorBox(QStringLiteral("Form_Load"), QStringLiteral("ClassType"), error);
    sstClass->setCurrentIndex(1);
    cboEmployee_Click();
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
        shifts->LoadData();
    }
}

void frmNewClassSetup::fillCodes(bool holidayFirst) { shifts->fillDayCodes(cboCs, holidayFirst); }

void frmNewClassSetup::selectTab(int code) {
    if (code == 4 || code == 5) sstClass->setCurrentIndex(code - 4);
}

// The screen number is tab + 4, so tab 1 enters screen 5. MoveFirst is not tried on an empty set.
void frmNewClassSetup::sstClass_Click() {
    const int tab = sstClass->currentIndex();
    // The codes are taken from the shift tab again, since tab 0 may have changed the shifts.
    if (tab == 1) fillCodes(true);
    main_.enterScreen(tab + 4);
    kva::Recordset& rs = main_.shell().ClassDataRs;
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
        shifts->LoadData();
    }
}

void frmNewClassSetup::SetToEnabled() { shifts->SetToEnabled(); }
void frmNewClassSetup::SetToDisabled() { shifts->SetToDisabled(); }
void frmNewClassSetup::LoadData() { shifts->LoadData(); }
bool frmNewClassSetup::SaveData() { return shifts->SaveData(); }

// Watches without consuming: the event still goes to the base class and on to the frame. lockTabs
// works out the state afresh, so a repeated event changes nothing.
bool frmNewClassSetup::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Frame4 && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) lockTabs();
    return QWidget::eventFilter(watched, e);
}

// Both causes of a busy screen lead here: editingChanged from the shift tab and the filter on
// Frame4. isVisibleTo(this) does not depend on the form itself being on screen, so hiding the form
// does not free the tabs.
void frmNewClassSetup::lockTabs() {
    // While a shift or a calendar name is being typed, nothing may show
    // another one under it.
    const bool busy = shifts->editing() || Frame4->isVisibleTo(this);
    sstClass->tabBar()->setEnabled(!busy);
    cboEmployee->setEnabled(!busy);
}

void frmNewClassSetup::drawCalendar() { drawCalendarGrid(FgCs, calendar(), year()); }

void frmNewClassSetup::cboEmployee_Click() {
    drawCalendar();
    LoadPerson();
}

// The list is cleared before the read, so a failure leaves it empty instead of showing the last
// calendar's employees. The tree owns the items.
void frmNewClassSetup::LoadPerson() {
    QList<QStringList> rows;
    QString error;
    lsvEmployee->clear();
    if (!calendarMembers(calendar(), &rows, &error)) {
        ErrorBox(QStringLiteral("LoadPerson"), QStringLiteral("Employee"), error);
        return;
    }
    for (const QStringList& r : rows) new QTreeWidgetItem(lsvEmployee, r);
}

// A greyed cell stands for the whole calendar: after a Yes the chosen code is written throughout
// and the grid is drawn again. An ordinary cell writes one day and repaints just that cell. The
// default calendar is refused before either.
void frmNewClassSetup::FgCs_Click(int row, int col) {
    if (isDefaultCalendar(calendar())) {
        kva::MsgBox(GetWord(916), kva::vbInformation, GetWord(910), this);
        return;
    }
    const QString code = codeOfChoice(cboCs->currentText());
    QString error;
    if (FgCs->greyed(row, col)) {
        if (kva::MsgBox(GetWord(1517), kva::vbYesNo | kva::vbQuestion, QString(), this) != kva::vbYes) return;
        if (!writeAllCells(calendar(), code, &error))
            return ErrorBox(QStringLiteral("FgCs_Click"), QStringLiteral("ClassType"), error);
        drawCalendar();
        return;
    }
    // Stored first: the cell changes only when the row took it.
    if (!writeCell(calendar(), row, col, code, &error))
        return ErrorBox(QStringLiteral("FgCs_Click"), QStringLiteral("ClassType"), error);
    FgCs->setCode(row, col, code);
}

// Mode 1 is opt2d, 2 is opt1d and 3 is cmdHoliday. The redraw does not depend on the outcome, so
// the grid follows what is stored.
void frmNewClassSetup::restDays(int mode) {
    runRestDayFill(mode, calendar(), codeOfChoice(cboCs->currentText()), year(), GetWord, this, opt1d, opt2d);
    drawCalendar();
}

void frmNewClassSetup::opt2d_Click() { restDays(1); }

void frmNewClassSetup::opt1d_Click() { restDays(2); }

void frmNewClassSetup::cmdHoliday_Click() {
    if (isDefaultCalendar(calendar())) {
        kva::MsgBox(GetWord(916), kva::vbInformation, GetWord(910), this);
        return;
    }
    restDays(3);
}

// Builds the picker on first use and reuses it after that, so the tag, the gesture and the names
// are set again on each call. A failed read ends the assignment before a dialog opens; a cancelled
// department choice ends it before the picker does.
void frmNewClassSetup::cmdSet_Click() {
    const QString name = calendar();
    if (!picker_) {
        kva::PickTarget target;
        // The calendars' names are read once for each list the picker fills.
        target.stateOf = [names = pickerNames_](const QString& tag, const QString& card) {
            // The capture copies the shared pointer, not the names: pickerNames_->read below
            // refreshes the same object, so this lambda sees the new names without being made
            // again.
            return calendarState(*names, tag, card);
        };
        target.write = [](const QString& tag, const QString& card, bool assign, QString* error) {
            // Taking an employee off a calendar is stored as an empty calendar name; tag is the
            // name given to setTag.
            return setEmployeeCalendar(card, assign ? tag : QString(), error);
        };
        target.failed = [this](const QString& error) {
            // picker_ is read when the failure happens; it is still null while this lambda is
            // being made.
            kva::MsgBox(GetWord(299) + error, kva::vbOKOnly, QString(), picker_);
        };
        picker_ = new kva::frmEmployeePicker(std::move(target), this);
        picker_->setWindowTitle(GetWord(137));
        picker_->Opbyname->setText(GetWord(175));
        picker_->OpbyID->setText(GetWord(112));
        picker_->lblalready->setText(GetWord(1511));
        picker_->lblnotyet->setText(GetWord(1512));
        picker_->lbldont->setText(GetWord(1513));
        picker_->cmdDepartment->hide();
        // Stays in force to the end of this block: the button is checked without a signal reaching
        // the picker before its tag and list are ready.
        const QSignalBlocker quiet(picker_->Opbyname);
        picker_->Opbyname->setChecked(true);
    }
    picker_->setTag(name);
    picker_->gesture = kva::picker::Gesture{};
    QString error;
    if (!pickerNames_->read(kva::db::connection(), &error))
        return ErrorBox(QStringLiteral("cmdSet_Click"), QStringLiteral("ClassType"), error);
    QSqlRecord any;
    bool found = false;
    // One row is enough to tell whether there is staff at all. With none, the department question
    // is skipped and the picker is loaded with an empty choice of departments.
    if (!kva::db::selectFirst(kva::db::connection(), QStringLiteral("SELECT ID FROM Employee"), {}, &any, &found,
                              &error))
        return ErrorBox(QStringLiteral("cmdSet_Click"), QStringLiteral("Employee"), error);
    if (!found) {
        picker_->LoadPerson(name, kva::departmentFilter({}, QString()));
    } else {
        // The departments are read for each assignment, so one added or
        // emptied since the last is offered as it is now; the ticks of those
        // still listed stay.
        QStringList items;
        QSqlQuery q(kva::db::connection());
        if (!kva::db::exec(q,
                           QStringLiteral("SELECT DISTINCT Department FROM Employee WHERE Department IS NOT NULL "
                                          "ORDER BY Department"),
                           {}, &error))
            return ErrorBox(QStringLiteral("cmdSet_Click"), QStringLiteral("Employee"), error);
        while (q.next()) items << q.value(0).toString();
        // Ends the query before the dialog runs, so no open result is held while the operator
        // chooses.
        q.finish();
        // Added after the sorted names, so the list has an entry even when the query, which leaves
        // out null departments, returns no row.
        items << GetWord(1510);
        if (!departments_) {
            departments_ = new kva::frmSelectDepartment(picker_, this);
            departments_->setCaptions(GetWord(943), GetWord(138), GetWord(603), GetWord(604));
        }
        departments_->setDepartments(items, GetWord(1233));
        departments_->exec();
        if (picker_->departmentFilter().cancelled) {
            // The next assignment reads the departments afresh.
            departments_->deleteLater();
            // deleteLater waits for the event loop, so the pointer is cleared at once and the next
            // call makes a new dialog.
            departments_ = nullptr;
            return;
        }
        picker_->LoadPerson(name, picker_->departmentFilter());
    }
    picker_->showMaximized();
    picker_->exec();
    // The picker writes the assignments itself, so the member list is read again however it was
    // closed.
    LoadPerson();
}

void registerShiftScreen() {
    registerScreen(QString::fromLatin1(kShiftWindow), [](MDIMain& m) -> Screen* { return new frmNewClassSetup(m); });
}

} // namespace tc
