/*
 * Builds the per-employee shift form, fills it from the database and then connects the widgets, so
 * the loading itself sets off no handler. The text of cboEmployee is the key to tab 1: a card
 * number or the default calendar's word, read afresh through calendar() by day clicks, the corner,
 * rest-day fills and copying. A single day is painted straight onto the grid once it is stored,
 * while wider changes to the shown calendar are followed by a redraw. The toolbar's calls arrive
 * through the Screen methods and go on to the shift tab.
 */
#include "tallyclock/shiftform/frmclasssetup.h"

#include "common/recordset.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/windows/calendargrid.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/restday.h"
#include "tallyclock/windows/shiftfields.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tc {

namespace {

QString w(int n) { return builtInWord(n); }

} // namespace

frmClassSetup::frmClassSetup(MDIMain& main, QWidget* parent) : QWidget(parent), main_(main) {
    setObjectName(QString::fromLatin1(kClassFormWindow));
    setWindowTitle(w(158));
    sstClass = new QTabWidget(this);
    sstClass->setObjectName(QStringLiteral("sstClass"));
    shifts = new ShiftFieldsTab(main_.shell(), builtInWord, this);
    sstClass->addTab(shifts, w(159));

    auto* page = new QWidget(this);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    page->setPalette(pal);
    auto* frame2 = new QGroupBox(w(132), page);
    frame2->setObjectName(QStringLiteral("Frame2"));
    opt2d = new QRadioButton(w(133), frame2);
    opt2d->setObjectName(QStringLiteral("opt2d"));
    opt1d = new QRadioButton(w(134), frame2);
    opt1d->setObjectName(QStringLiteral("opt1d"));
    cmdHoliday = new QPushButton(w(174), frame2);
    cmdHoliday->setObjectName(QStringLiteral("cmdHoliday"));
    auto* f2 = new QGridLayout(frame2);
    f2->addWidget(opt2d, 0, 0);
    f2->addWidget(opt1d, 1, 0);
    f2->addWidget(cmdHoliday, 0, 1, 2, 1);
    cboCs = new QComboBox(page);
    cboCs->setObjectName(QStringLiteral("cboCs"));
    // Editable, so a code can be typed as well as chosen; the handlers read currentText, which
    // covers both.
    cboCs->setEditable(true);
    cboEmployee = new QComboBox(page);
    cboEmployee->setObjectName(QStringLiteral("cboEmployee"));
    cmdSelAll = new QPushButton(w(138), page);
    cmdSelAll->setObjectName(QStringLiteral("cmdSelAll"));
    cmdCancel2 = new QPushButton(w(139), page);
    cmdCancel2->setObjectName(QStringLiteral("cmdCancel2"));
    cmdSet = new QPushButton(w(140), page);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    for (QPushButton* b : {cmdSelAll, cmdCancel2, cmdSet}) b->setStyleSheet(QStringLiteral("background-color: #FFFF80;"));
    auto* frame3 = new QGroupBox(w(137), page);
    frame3->setObjectName(QStringLiteral("Frame3"));
    lsvEmployee = new QTreeWidget(frame3);
    lsvEmployee->setObjectName(QStringLiteral("lsvEmployee"));
    lsvEmployee->setRootIsDecorated(false);
    lsvEmployee->setHeaderLabels({w(155), w(117), w(116), w(943)});
    PgbarClass = new QProgressBar(frame3);
    PgbarClass->setObjectName(QStringLiteral("PgbarClass"));
    PgbarClass->setFormat(QStringLiteral("%v / %m"));
    auto* f3 = new QVBoxLayout(frame3);
    f3->addWidget(lsvEmployee, 1);
    f3->addWidget(PgbarClass);
    FgCs = new CalendarGrid(page);

    auto* left = new QGridLayout;
    left->addWidget(frame2, 0, 0, 1, 3);
    left->addWidget(new QLabel(w(135), page), 1, 0);
    left->addWidget(cboCs, 1, 1, 1, 2);
    left->addWidget(new QLabel(w(136), page), 2, 0);
    left->addWidget(cboEmployee, 2, 1, 1, 2);
    left->addWidget(cmdSelAll, 3, 0);
    left->addWidget(cmdCancel2, 3, 1);
    left->addWidget(cmdSet, 3, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(frame3, 1);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(top);
    lay->addWidget(FgCs, 1);
    sstClass->addTab(page, w(160));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(sstClass);
    // Gives the main window the calendar box through shift(). This form has no Frame4 or
    // txtClassID to add.
    controls_.cboEmployee = cboEmployee;

    // Load.
    kva::Recordset& rs = main_.shell().ClassDataRs;
    OpenIt(rs);
    shifts->fillList();
    fillCodes(false);
    QList<QStringList> staff;
    QString error;
    if (!allEmployees(&staff, &error)) ErrorBox(QStringLiteral("Form_Load"), QStringLiteral("Employee"), error);
    // The first entry added to an empty box becomes current, so the form starts on the default
    // calendar.
    cboEmployee->addItem(w(168));
    for (const QStringList& r : staff) {
        cboEmployee->addItem(r.value(0));
        // Column 0 holds the same card number as the box entry, and cmdSet_Click relies on that
        // when it copies to a ticked row. The tree owns the item.
        auto* item = new QTreeWidgetItem(lsvEmployee, r);
        // Qt draws a tick box only for an item that has been given a check state.
        item->setCheckState(0, Qt::Unchecked);
    }
    // currentChanged is not connected yet, so sstClass_Click does not run here; the drawing and
    // the first shift are handled below.
    sstClass->setCurrentIndex(1);
    drawCalendar();
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
        shifts->LoadData();
    }

    connect(sstClass, &QTabWidget::currentChanged, this, [this] { sstClass_Click(); });
    // While a shift is being edited the tabs are locked, so the operator cannot leave it half
    // typed.
    connect(shifts, &ShiftFieldsTab::editingChanged, this,
            [this](bool on) { sstClass->tabBar()->setEnabled(!on); });
    connect(cboEmployee, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { cboEmployee_Click(); });
    connect(FgCs, &CalendarGrid::dayClicked, this, [this](int r, int c) { FgCs_Click(r, c); });
    connect(FgCs, &CalendarGrid::cornerClicked, this, [this] { cornerClick(); });
    // clicked is used because setChecked does not send it: code that sets these buttons starts no
    // second fill.
    connect(opt2d, &QRadioButton::clicked, this, [this] { restDays(1); });
    connect(opt1d, &QRadioButton::clicked, this, [this] { restDays(2); });
    connect(cmdHoliday, &QPushButton::clicked, this, [this] {
        if (isDefaultCalendar(calendar())) {
            kva::MsgBox(w(916), kva::vbInformation, w(910), this);
            return;
        }
        restDays(3);
    });
    connect(cmdSelAll, &QPushButton::clicked, this, [this] { cmdSelAll_Click(); });
    connect(cmdCancel2, &QPushButton::clicked, this, [this] { cmdCancel2_Click(); });
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(lsvEmployee->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        lsvEmployee->setSortingEnabled(true);
        lsvEmployee->sortItems(col, Qt::AscendingOrder);
    });
}

QString frmClassSetup::calendar() const { return cboEmployee->currentText(); }

int frmClassSetup::year() const { return kva::appClock().now().date().year(); }

void frmClassSetup::fillCodes(bool holidayFirst) { shifts->fillDayCodes(cboCs, holidayFirst); }

// Screen 4 is the shift tab; another code, such as 5, opens the calendar tab.
void frmClassSetup::selectTab(int code) { sstClass->setCurrentIndex(code == 4 ? 0 : 1); }

// Tab and screen numbers differ by four: tab 0 enters screen 4, tab 1 screen 5. On both tabs the
// shift record then goes back to the first row, if there is one.
void frmClassSetup::sstClass_Click() {
    const int tab = sstClass->currentIndex();
    if (tab == 1) fillCodes(true);
    main_.enterScreen(tab + 4);
    // Calendars are kept per card here: the toolbar's add, delete and edit
    // of named calendars have nothing to act on.
    if (tab == 1) main_.setButtons({true, {11}, {}});
    kva::Recordset& rs = main_.shell().ClassDataRs;
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
        shifts->LoadData();
    }
}

void frmClassSetup::SetToEnabled() { shifts->SetToEnabled(); }
void frmClassSetup::SetToDisabled() { shifts->SetToDisabled(); }
void frmClassSetup::LoadData() { shifts->LoadData(); }
bool frmClassSetup::SaveData() { return shifts->SaveData(); }

void frmClassSetup::drawCalendar() { drawCalendarGrid(FgCs, calendar(), year()); }

void frmClassSetup::cboEmployee_Click() { drawCalendar(); }

// The day is stored before the grid is painted, so a failed write leaves the old code on show.
void frmClassSetup::FgCs_Click(int row, int col) {
    if (isDefaultCalendar(calendar())) {
        kva::MsgBox(w(916), kva::vbInformation, w(910), this);
        return;
    }
    // Greyed cells ignore the click here; the corner is the way to set the whole calendar.
    if (FgCs->greyed(row, col)) return;
    const QString code = codeOfChoice(cboCs->currentText());
    QString error;
    if (!writeCell(calendar(), row, col, code, &error))
        return ErrorBox(QStringLiteral("FgCs_Click"), QStringLiteral("ClassType"), error);
    FgCs->setCode(row, col, code);
}

// Overwrites the shown calendar with one code, hence the question first. An answer other than Yes
// changes nothing.
void frmClassSetup::cornerClick() {
    if (isDefaultCalendar(calendar())) {
        kva::MsgBox(w(916), kva::vbInformation, w(910), this);
        return;
    }
    if (kva::MsgBox(w(1517), kva::vbYesNo | kva::vbQuestion, QString(), this) != kva::vbYes) return;
    QString error;
    if (!writeAllCells(calendar(), codeOfChoice(cboCs->currentText()), &error))
        return ErrorBox(QStringLiteral("FgCs_Click"), QStringLiteral("ClassType"), error);
    drawCalendar();
}

// Mode 1 comes from opt2d, 2 from opt1d and 3 from cmdHoliday. The redraw follows whatever the
// outcome, so the grid shows what is stored.
void frmClassSetup::restDays(int mode) {
    runRestDayFill(mode, calendar(), codeOfChoice(cboCs->currentText()), year(), builtInWord, this, opt1d, opt2d);
    drawCalendar();
}

void frmClassSetup::tick(bool on) {
    for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i)
        lsvEmployee->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void frmClassSetup::cmdSelAll_Click() { tick(true); }

void frmClassSetup::cmdCancel2_Click() { tick(false); }

// Copies the shown calendar to the ticked cards. A failure on one card is noted and the rest go
// on; with nothing ticked it returns before the bar or the cursor is touched.
void frmClassSetup::cmdSet_Click() {
    QList<QTreeWidgetItem*> ticked;
    for (int i = 0; i < lsvEmployee->topLevelItemCount(); ++i)
        if (lsvEmployee->topLevelItem(i)->checkState(0) == Qt::Checked) ticked << lsvEmployee->topLevelItem(i);
    if (ticked.isEmpty()) return;
    PgbarClass->setRange(0, int(ticked.size()));
    PgbarClass->setValue(0);
    // Override cursors stack, so this needs its matching restore; the loop below has no early
    // return that would skip it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString from = calendar();
    QStringList failures;
    for (QTreeWidgetItem* item : ticked) {
        lsvEmployee->setCurrentItem(item);
        // Counted before the skip and the copy, so the bar still fills: with 3 cards ticked, one
        // of them the source, it ends at 3 / 3.
        PgbarClass->setValue(PgbarClass->value() + 1);
        const QString card = item->text(0);
        // The source may be ticked too; copying a calendar onto itself is passed over.
        if (card == from) continue;
        QString error;
        if (!copyCalendar(from, card, &error)) failures << card + QStringLiteral(": ") + error;
    }
    tick(false);
    QApplication::restoreOverrideCursor();
    // One box lists the failures as card and reason, after the cursor is back to normal. The ticks
    // are gone by then, so the list is what tells which cards to repeat.
    if (!failures.isEmpty())
        ErrorBox(QStringLiteral("cmdSet_Click"), QStringLiteral("ClassType"), failures.join(QStringLiteral("\r\n")));
}

void registerClassForm() {
    registerScreen(QString::fromLatin1(kClassFormWindow), [](MDIMain& m) -> Screen* { return new frmClassSetup(m); });
}

} // namespace tc
