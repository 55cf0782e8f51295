// The shift screen and the per-employee shift form as the operator reaches
// them, through the main window's menus, on a real site with a fake clock
// in 2025: what each opening shows, the locked edit mode, the clicks on the
// calendar grid, the rest-day fills, the assignment through the department
// list and the picker, and the copy to ticked employees.
#include "common/calendar.h"
#include "common/ui/employeepicker.h"
#include "common/ui/frmselectdepartment.h"
#include "platform/clock.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/shiftform/frmclasssetup.h"
#include "tallyclock/shifts/frmnewclasssetup.h"
#include "tallyclock/windows/calendargrid.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/restday.h"
#include "tallyclock/windows/shiftfields.h"
#include "tests/support/modal.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

// What a list offers, top to bottom.
QStringList itemsOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
// Reads top-level rows in the order shown; in the employee lists the first column is the card
// number.
QStringList firstColumnOf(const QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
    return out;
}

// Runs the real main window on a seeded site with two calendars, Default and Night. Message boxes
// are answered by a handler and modal dialogs by callbacks armed beforehand, so no test waits for
// a person. Each test builds its own MDIMain, which is gone again before TearDown.
class Shifts : public ::testing::Test {
public:
    void SetUp() override {
        // Set before the start-up and the seeding, so that whatever asks for the date from here on
        // gets the fixed one.
        kva::setClock(&clock);
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        // A calendar is twelve ClassType rows, one per month, sharing one ID; the call returns the
        // number of rows it added.
        ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Night"), 12);
        tc::registerShiftScreen();
        tc::registerClassForm();
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            calls << c;
            // The low three bits of the style hold the button set, the higher ones the icon and
            // the like. In Visual Basic's numbering Yes/No with a question icon is 4 + 32 = 36,
            // and 36 & 7 is 4. Such a box gets the test's answer, other boxes get OK.
            return (c.style & 7) == kva::vbYesNo ? int(answer) : int(kva::vbOK);
        });
    }
    void TearDown() override {
        // The handler captures the fixture and the global clock points at its member, so both must
        // be taken back before the fixture is destroyed. The two screens are unregistered for the
        // tests that follow.
        kva::setMsgBoxHandler({});
        for (const char* w : {tc::kShiftWindow, tc::kClassFormWindow}) tc::registerScreen(w, {});
        kva::setClock(nullptr);
    }
    // The list is not cleared during a test, so each check sees the earlier boxes as well.
    QStringList prompts() const {
        QStringList p;
        for (const auto& c : calls) p << c.prompt;
        return p;
    }
    // Buttons are numbered from 1 to 13. The tests press 7 to start editing, 8 to save, 9 to give
    // up the edit and 6 to delete a calendar.
    QList<int> onButtons(tc::MDIMain& m) {
        QList<int> on;
        for (int i = 1; i <= 13; ++i)
            if (m.button(i)->isEnabled()) on << i;
        return on;
    }
    template <class T>
    T* open(tc::MDIMain& m, const char* menu, const char* window) {
        // Goes by the menu action, then looks the screen up by its window name. The result is null
        // when the screen did not open or is of another type.
        m.menuAction(menu)->trigger();
        auto* s = dynamic_cast<T*>(m.openScreen(window));
        // A function that returns a value cannot use ASSERT, so the failure is only noted here and
        // callers have to check the pointer before using it.
        EXPECT_TRUE(s);
        return s;
    }
    // A click on a grid cell, as the pointer gives it.
    void clickCell(tc::CalendarGrid* g, int row, int col) {
        // The grid counts rows and columns from 1 and its model from 0: the cell (3, 10) is the
        // index (2, 9).
        const QModelIndex i = g->model()->index(row - 1, col - 1);
        // A cell scrolled out of view has its rectangle outside the viewport, where the click
        // would miss it. The viewport gets the event because an item view takes its mouse input
        // there.
        g->scrollTo(i);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
    }
    // The column name is joined into the statement because SQL cannot bind one; the card or
    // calendar name and the month are bound, the month as text.
    QString cell(const QString& id, int month, const QString& name) {
        return scalar("SELECT " + name + " FROM ClassType WHERE ID = ? AND \"Month\" = ?", {id, QString::number(month)})
            .toString();
    }
    void choose(QComboBox* c, const QString& text) {
        // The match is exact and case-sensitive, so "Night" does not pick "Night[ ]".
        const int i = c->findText(text);
        // A failure here leaves choose() only, and the test goes on with the old choice.
        ASSERT_GE(i, 0) << qPrintable(text);
        c->setCurrentIndex(i);
    }

    // Copy on the calendar tab: the department list with exactly
    // `departments` ticked (none: the whole staff), OK, then the picker, on
    // which `look` acts before it is closed. *offered: the departments the
    // list offered, "*" after each that was ticked already.
    void throughPicker(tc::frmNewClassSetup* s, const QStringList& departments,
                       const std::function<void(kva::frmEmployeePicker*)>& look, QStringList* offered = nullptr) {
        bool listUp = false, pickerUp = false;
        kva::test::whenUp("frmSelectDepartment", [&](QDialog* d) {
            auto* dep = static_cast<kva::frmSelectDepartment*>(d);
            // Noted before the ticks below are changed, otherwise the list would show this call's
            // choice and not the one it was offered with.
            if (offered)
                for (int i = 0; i < dep->lvwDep->count(); ++i)
                    *offered << dep->lvwDep->item(i)->text() +
                                    (dep->lvwDep->item(i)->checkState() == Qt::Checked ? "*" : "");
            // Sets each box both ways, because the dialog may come up with the last choice still
            // ticked.
            for (int i = 0; i < dep->lvwDep->count(); ++i)
                dep->lvwDep->item(i)->setCheckState(departments.contains(dep->lvwDep->item(i)->text()) ? Qt::Checked
                                                                                                     : Qt::Unchecked);
            // Armed before OK is clicked, since that click leads on to the picker.
            kva::test::whenUp("frmTGProperty", [&](QDialog* p) {
                look(static_cast<kva::frmEmployeePicker*>(p));
                // The picker is modal, so it must be closed for the click on cmdSet to return.
                p->reject();
            }, &pickerUp);
            dep->cmdOK->click();
        }, &listUp);
        // Both dialogs run inside this click. The callbacks hold references to the flags and
        // arguments of this call, which is sound only while it has not returned.
        s->cmdSet->click();
        // A dialog that never came up would leave its checks unrun without a sound; the flags turn
        // that into a failure.
        EXPECT_TRUE(listUp);
        EXPECT_TRUE(pickerUp);
    }

    // The grid lays its days out by the year of this clock, so the weekday sums below hold for
    // 2025 alone.
    kva::FakeClock clock{QDateTime(QDate(2025, 6, 15), QTime(9, 0))};
    kva::test::TestSite site;
    // Some checks compare with English words written out, such as "Holiday", so the language must
    // not depend on the machine.
    ForcedLanguage lang{"en"};
    tc::Shell shell;
    QList<kva::MsgBoxCall> calls;
    // No by default: a question that a test did not expect changes nothing.
    kva::MsgAnswer answer = kva::vbNo;
};

TEST_F(Shifts, EachMenuOpensItsTabWithTheDefaultCalendarCompleted) {
    // Takes three months out of the default calendar; the count of 12 further down shows that
    // opening the screen put them back.
    exec("DELETE FROM ClassType WHERE ID = 'Default' AND \"Month\" IN ('2', '7', '9')");
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "ClassSetup", tc::kShiftWindow);
    ASSERT_TRUE(s);
    // The first tab reports screen 4 and the calendar tab screen 5.
    EXPECT_EQ(shell.ActiveScreen, 4);
    EXPECT_EQ(s->sstClass->currentIndex(), 0);
    EXPECT_EQ(s->shifts->cboCsNum->currentText(), "A");
    EXPECT_FALSE(s->shifts->txtCsName->isEnabled());
    EXPECT_EQ(s->shifts->DgCs->rowCount(), 10);
    EXPECT_EQ(s->shifts->DgCs->horizontalHeaderItem(4)->text(), tc::GetWord(519));
    EXPECT_EQ(onButtons(m), (QList<int>{7, 11, 13}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Default'"), 12);
    EXPECT_EQ(s->cboEmployee->currentText(), "Default");
    QStringList codes = itemsOf(s->cboCs);
    EXPECT_EQ(codes.mid(codes.size() - 2), (QStringList{"No calculate", "Holiday"}));  // the load's order
    EXPECT_EQ(s->cboCs->currentText(), "A");
    qobject_cast<QMdiSubWindow*>(s->widget()->parentWidget())->close();
    // Closing only posts the deletion, and no event loop runs here to carry it out. Until it is
    // done the toolbar does not show the state without a screen. The pointer s is dead from here
    // until the next open().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(onButtons(m), QList<int>{13});

    s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    EXPECT_EQ(shell.ActiveScreen, 5);
    EXPECT_EQ(s->sstClass->currentIndex(), 1);
    codes = itemsOf(s->cboCs);
    EXPECT_EQ(codes, (QStringList{"A", "B", "C", "D", "E", "F", "I", "J", "K", "L", "No calculate", "Holiday"}));
    // The calendar tab adds buttons 5 and 6 to those of the shift tab.
    EXPECT_EQ(onButtons(m), (QList<int>{5, 6, 7, 11, 13}));
    // June 2025 begins on a Sunday: six columns greyed in front, and the 30th in w6w1.
    EXPECT_TRUE(s->FgCs->greyed(6, 6));
    EXPECT_FALSE(s->FgCs->greyed(6, 7));
    // Columns begin on a Monday and a day stands at its number plus the greyed columns in front:
    // 30 + 6 = 36. In week and weekday that is (36 - 1) / 7 + 1 = 6 and (36 - 1) % 7 + 1 = 1.
    EXPECT_EQ(s->FgCs->tipAt(6, 36), "6/30");
    EXPECT_TRUE(s->FgCs->greyed(6, 37));
    EXPECT_EQ(s->FgCs->tipAt(6, 37), "");
    // Five greyed columns in front of a Saturday, so the 28th is at 28 + 5 = 33 and the grey
    // begins again at 34.
    EXPECT_FALSE(s->FgCs->greyed(2, 33));  // February 2025 has 28 days from a Saturday
    EXPECT_TRUE(s->FgCs->greyed(2, 34));
    s->sstClass->setCurrentIndex(0);
    s->sstClass->setCurrentIndex(1);
    // Coming back to the tab fills the list anew with the last two entries the other way round, so
    // they must not be found by a fixed position.
    EXPECT_EQ(s->cboCs->itemText(s->cboCs->count() - 2), "Holiday");
}

// Covers two refusals, a malformed time and a clash between two time pairs. Both must leave the
// form in edit mode with the typed values and the stored shift as it was.
TEST_F(Shifts, EditModeLocksTheListAndTabsAndASaveIsCheckedFirst) {
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "ClassSetup", tc::kShiftWindow);
    ASSERT_TRUE(s);
    // Editing unlocks the fields but locks the tabs and the list, so that the shift being edited
    // cannot be changed underneath. Of the toolbar only save, cancel and 13 stay on.
    m.button(7)->trigger();
    EXPECT_TRUE(s->shifts->txtCsName->isEnabled());
    EXPECT_FALSE(s->sstClass->tabBar()->isEnabled());
    EXPECT_FALSE(s->shifts->DgCs->isEnabled());
    EXPECT_EQ(onButtons(m), (QList<int>{8, 9, 13}));
    // Five digits, one more than a time has.
    s->shifts->txtCsTs->setText("09001");
    m.button(8)->trigger();
    EXPECT_EQ(prompts(), QStringList{tc::GetWord(1518)});
    EXPECT_TRUE(s->shifts->txtCsName->isEnabled());
    EXPECT_EQ(s->shifts->txtCsTs->text(), "09001");
    // Typed as a full-width input method commits it: stored in ASCII digits.
    s->shifts->txtCsTs->setFocus();
    // The committed text replaces a selection; without it the digits would be added to the 09001
    // still in the box.
    s->shifts->txtCsTs->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("０８００"));
    QCoreApplication::sendEvent(s->shifts->txtCsTs, &commit);
    // The field itself keeps the full-width digits. They are turned into ASCII on the way to the
    // table, as the stored "0800" below shows.
    ASSERT_EQ(s->shifts->txtCsTs->text(), QString::fromUtf8("０８００"));
    s->shifts->txtCsName->setText("Early");
    m.button(8)->trigger();
    EXPECT_EQ(scalar("SELECT CsName || ' ' || CsTs FROM ClassData WHERE CsNum = 'A'"), "Early 0800");
    EXPECT_FALSE(s->shifts->txtCsName->isEnabled());
    EXPECT_TRUE(s->sstClass->tabBar()->isEnabled());
    EXPECT_EQ(s->shifts->DgCs->item(0, 1)->text(), "Early");
    EXPECT_EQ(onButtons(m), (QList<int>{7, 11, 13}));

    // A night whose afternoon runs into the time of its overtime, which
    // starts before the window's start, makes no day: refused with its
    // reason, nothing stored. With the afternoon ending earlier it saves,
    // the overtime kept before the window's start.
    m.button(7)->trigger();
    s->shifts->chkCs2d->setChecked(true);
    // Start and end pairs in the order of the boxes below. The third pair runs from 0300 to 1930
    // and so passes 1900, where the fourth begins.
    const QStringList night{"2000", "0800", "2100", "0200", "0300", "1930", "1900", "2100"};
    QLineEdit* times[] = {s->shifts->txtCsTs, s->shifts->txtCsTe, s->shifts->txtCsAs, s->shifts->txtCsAe,
                          s->shifts->txtCsBs, s->shifts->txtCsBe, s->shifts->txtCsCs, s->shifts->txtCsCe};
    // The two lists are matched by index, so their order must stay the same.
    for (int i = 0; i < 8; ++i) times[i]->setText(night[i]);
    m.button(8)->trigger();
    // The first box is the refusal of 09001, so the new one is at index 1. The assertion also
    // guards that access.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].prompt, tc::GetWord(3463).arg("OverOnDuty", "OverOffDuty", "NoonOnDuty", "NoonOffDuty"));
    EXPECT_TRUE(s->shifts->txtCsName->isEnabled());
    // The day-crossing mark was ticked on the form, so a 0 in the table proves that nothing of the
    // refused save got through.
    EXPECT_EQ(scalar("SELECT Cs2d FROM ClassData WHERE CsNum = 'A'"), 0);
    // An end at 0700 no longer reaches 1900. This is the one value changed, so the save that
    // follows passes because of it.
    s->shifts->txtCsBe->setText("0700");
    m.button(8)->trigger();
    // Still the two boxes from before: this save raised none.
    EXPECT_EQ(calls.size(), 2);
    EXPECT_FALSE(s->shifts->txtCsName->isEnabled());
    EXPECT_EQ(scalar("SELECT CsTs || ' ' || CsCs || '-' || CsCe || ' ' || Cs2d FROM ClassData WHERE CsNum = 'A'"),
              "2000 1900-2100 1");
}

TEST_F(Shifts, AClickWritesItsCellAndItsRowAndTheDefaultCalendarRefusesIt) {
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    m.resize(1600, 1000);
    // The screen opens on the default calendar, where both the click and the holiday fill are
    // refused with a message.
    clickCell(s->FgCs, 3, 10);
    EXPECT_EQ(prompts(), QStringList{tc::GetWord(916)});
    s->cmdHoliday->click();
    EXPECT_EQ(prompts().size(), 2);
    // Twelve rows still hold A here, so neither attempt changed a month.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Default' AND w2w3 = 'A'"), 12);

    choose(s->cboEmployee, "Night");
    // What is typed in the choice box, the letter stored for it and the cell's colour. An ordinary
    // shift has no colour of its own, which an invalid QColor stands for.
    const struct {
        QString choice;
        const char* code;
        QColor colour;
    } cases[] = {
        {tc::GetWord(169), "H", QColor(0xFF, 0xC0, 0xC0)},
        {tc::GetWord(940), "G", QColor(0xC0, 0xC0, 0xC0)},
        {"I", "I", QColor()},
    };
    for (const auto& c : cases) {
        // Sets the text without moving the list's index, so the click has to go by the text.
        s->cboCs->setEditText(c.choice);
        // March 2025 begins on a Saturday, five columns in, so the 5th is at 5 + 5 = 10; 9 / 7 + 1
        // = 2 and 9 % 7 + 1 = 3 give the column name.
        clickCell(s->FgCs, 3, 10);  // 5 March 2025, a Wednesday: w2w3
        EXPECT_EQ(cell("Night", 3, "w2w3"), c.code);
        EXPECT_EQ(s->FgCs->TextMatrix(3, 10), c.code);
        EXPECT_EQ(s->FgCs->CellBackColor(3, 10), c.colour) << c.code;
    }
    // The calendar started with A in this cell for all twelve months; March alone has lost it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night' AND w2w3 = 'A'"), 11);  // one row only
}

// A click on a day writes one cell, but a click on a greyed cell offers to fill the whole
// calendar, so the answer decides over twelve months at once.
TEST_F(Shifts, AGreyedCellAsksBeforeSettingEveryDayOfEveryMonth) {
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    choose(s->cboEmployee, "Night");
    s->cboCs->setEditText("B");
    // Called directly with the grid's own row and column, both from 1, without a pointer event.
    s->FgCs_Click(6, 1);  // before 1 June 2025
    EXPECT_EQ(prompts(), QStringList{tc::GetWord(1517)});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night' AND w1w1 = 'B'"), 0);  // No: nothing
    answer = kva::vbYes;
    s->FgCs_Click(6, 1);
    // One condition per day column joined with AND: a month counts only if each of its cells is B,
    // so 12 proves the whole calendar.
    QStringList all;
    for (const QString& c : kva::calendar::dayCells()) all << c + " = 'B'";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night' AND " + all.join(" AND ")), 12);
    // December 2025 has its last day in column 31, so the fill reaches the cells that stand for no
    // day as well.
    EXPECT_EQ(s->FgCs->TextMatrix(12, 37), "B");
    EXPECT_EQ(s->FgCs->CellBackColor(1, 3), QColor(0x00, 0xFF, 0xFF));  // 1 January 2025
    // January 2025 begins on a Wednesday. The columns in front of it stay greyed although they now
    // hold a letter.
    EXPECT_TRUE(s->FgCs->greyed(1, 1));
}

TEST_F(Shifts, TheRestDayFillsRunFromTheDialogOnTheShownCalendar) {
    // The holiday is kept as month and day without a year, here 25 December.
    exec("INSERT INTO Holiday (Holiday) VALUES ('1225')");
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    choose(s->cboEmployee, "Night");
    s->cboCs->setEditText("C");
    bool up = false;
    // Armed before the click, which opens the dialog and waits for it. It is armed again for each
    // later click, and the flag is reset so that an earlier dialog cannot pass for a later one.
    kva::test::whenUp("Dialog", [](QDialog* d) { static_cast<tc::Dialog*>(d)->cmdNo->click(); }, &up);
    s->opt1d->click();
    EXPECT_TRUE(up);
    // Saturday was H in the calendar as it was made, and after No it still is.
    EXPECT_EQ(cell("Night", 5, "w1w6"), "H");  // No writes nothing
    // The option stays marked after No, and the second click on it must still bring up the dialog.
    EXPECT_TRUE(s->opt1d->isChecked());
    up = false;
    kva::test::whenUp("Dialog", [](QDialog* d) { static_cast<tc::Dialog*>(d)->cmdYes->click(); }, &up);
    s->opt1d->click();
    EXPECT_TRUE(up);
    // The fill works on every other Saturday: in May 2025 the 3rd and the 17th become C, and the
    // 10th keeps its H.
    EXPECT_EQ(cell("Night", 5, "w1w6") + cell("Night", 5, "w2w6") + cell("Night", 5, "w3w6"), "CHC");
    // A fill that ran clears its option again, unlike one answered with No.
    EXPECT_FALSE(s->opt1d->isChecked());
    // The third Saturday in the grid: two weeks and six days, 2 * 7 + 6 = 20.
    EXPECT_EQ(s->FgCs->TextMatrix(5, 20), "C");
    up = false;
    kva::test::whenUp("Dialog", [](QDialog* d) { static_cast<tc::Dialog*>(d)->cmdYes->click(); }, &up);
    s->cmdHoliday->click();
    EXPECT_TRUE(up);
    // December 2025 begins on a Monday, so day and column are the same number; 24 / 7 + 1 = 4 and
    // 24 % 7 + 1 = 4.
    EXPECT_EQ(cell("Night", 12, "w4w4"), "H");  // 25 December 2025, a Thursday
    EXPECT_EQ(s->FgCs->TextMatrix(12, 25), "H");
    EXPECT_EQ(s->FgCs->CellBackColor(12, 25), QColor(0xFF, 0xC0, 0xC0));
}

// A pick writes the name of the shown calendar into the employee's ClassID and a second pick on
// the same person takes it out again. The list beside the calendar must follow both.
TEST_F(Shifts, AssigningThroughThePickerWritesTheNameAndFreeingWritesEmpty) {
    exec("INSERT INTO Employee (ID, Name, Department, ClassID) VALUES ('0001', 'Ann', 'Sales', NULL),"
         " ('0002', 'Bob', NULL, ''), ('0003', 'Cy', 'Lab', 'Default')");
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lsvEmployee->topLevelItemCount(), 3);  // empty, Null and the default's name
    choose(s->cboEmployee, "Night");
    EXPECT_EQ(s->lsvEmployee->topLevelItemCount(), 0);
    // Clicks one cell of the picker's first row, by column. The same call assigns or frees,
    // depending on the person's state at that moment.
    auto pick = [&](const QStringList& departments, int col) {
        throughPicker(s, departments, [col](kva::frmEmployeePicker* picker) {
            picker->MSHFlexGrid2->setCurrentCell(0, col);
            picker->clickCurrent();
        });
    };
    // Word 1510 is the list's entry for people without a department, which brings in Bob with his
    // Null.
    pick({"Sales", tc::GetWord(1510)}, 0);  // Ann and Bob, by name
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'"), "Night");
    ASSERT_EQ(s->lsvEmployee->topLevelItemCount(), 1);
    EXPECT_EQ(s->lsvEmployee->topLevelItem(0)->text(0), "0001");
    // Ann now has this calendar, so the same click frees her.
    pick({"Sales"}, 0);
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'"), "");
    // Qt holds a null string equal to an empty one, so Null has to be ruled out by a check of its
    // own.
    EXPECT_FALSE(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'").isNull());
    EXPECT_EQ(s->lsvEmployee->topLevelItemCount(), 0);

    // Cancel, or the list's close box, opens no picker and changes nothing.
    for (bool closeBox : {false, true}) {
        bool listUp = false;
        kva::test::whenUp("frmSelectDepartment", [closeBox](QDialog* d) {
            if (closeBox) d->reject();
            else static_cast<kva::frmSelectDepartment*>(d)->cmdCancel->click();
        }, &listUp);
        s->cmdSet->click();
        EXPECT_TRUE(listUp);
        // The department list comes first, so leaving it must not bring the picker up at all.
        EXPECT_FALSE(s->picker()->isVisible());
        EXPECT_FALSE(s->departments());  // read afresh next time
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ClassID = 'Night'"), 0);
}

// A staff import's calendar name with blanks around it: the list offers the
// calendar kept under it once, by the name shown, and lists her under it.
// Beside a calendar whose name is shown alike, each is listed, its blanks
// made visible, with the employees naming it exactly; one shown alike by
// both is on neither.
TEST_F(Shifts, ANameWithBlanksAroundItIsListedOnceAndItsEmployeesUnderIt) {
    // Makes room for a calendar whose only stored name is the one with the blank behind it.
    exec("DELETE FROM ClassType WHERE ID = 'Night'");
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Night "), 12);
    // Ann's name for it matches the stored one exactly, Bob has his blank in front, and Cy names a
    // calendar that does not exist.
    exec("INSERT INTO Employee (ID, Name, Department, ClassID) VALUES ('0001', 'Ann', 'Sales', 'Night '),"
         " ('0002', 'Bob', 'Lab', ' Night'), ('0003', 'Cy', 'Lab', 'Day')");
    {
        // This window has its own block so that it is gone before the second calendar is added and
        // the next window reads the list afresh.
        tc::MDIMain m(shell);
        m.show();
        auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
        ASSERT_TRUE(s);
        EXPECT_EQ(itemsOf(s->cboEmployee), (QStringList{"Default", "Night"}));
        choose(s->cboEmployee, "Night");
        // With one calendar shown as "Night" there is nothing to confuse, so Bob is listed too
        // although his blank is on the other side.
        EXPECT_EQ(firstColumnOf(s->lsvEmployee), (QStringList{"0001", "0002"}));
    }
    // From now on two stored names look alike, which switches the list to exact matching and to
    // labels with the blanks marked.
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Night"), 12);
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    EXPECT_EQ(itemsOf(s->cboEmployee), (QStringList{"Default", "Night", "Night[ ]"}));
    choose(s->cboEmployee, "Night[ ]");
    EXPECT_EQ(firstColumnOf(s->lsvEmployee), (QStringList{"0001"}));
    choose(s->cboEmployee, "Night");
    // Bob's " Night" equals neither stored name, so he has dropped out of both lists.
    EXPECT_TRUE(firstColumnOf(s->lsvEmployee).isEmpty());
}

// The toolbar's rename and delete act on the calendar chosen in the list,
// by its stored name: a twin's rename takes its own employee along, and a
// deletion leaves the other as it is.
TEST_F(Shifts, RenameAndDeleteActOnTheTwinChosen) {
    // U+3000 is the ideographic space, as wide as a full character. It is bound as a parameter
    // below so that it reaches the table unchanged.
    const QString twin = QString("Night") + QChar(0x3000);
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), twin), 12);
    exec("INSERT INTO Employee (ID, Name, Department, ClassID) VALUES ('0001', 'Kim', 'Sales', 'Night'),"
         " ('0002', 'Lee', 'Lab', ?)",
         {twin});
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    EXPECT_EQ(itemsOf(s->cboEmployee), (QStringList{"Default", "Night", "Night[U+3000]"}));
    choose(s->cboEmployee, "Night[U+3000]");
    EXPECT_EQ(firstColumnOf(s->lsvEmployee), (QStringList{"0002"}));
    // On the calendar tab the edit button starts a rename.
    m.button(7)->trigger();
    // The box shows the name without its blank, so saving it untouched asks for "Night", which the
    // other calendar already has.
    EXPECT_EQ(s->txtClassID->text(), "Night");
    m.button(8)->trigger();  // unchanged: the name is the other calendar's
    EXPECT_EQ(prompts(), QStringList{tc::GetWord(913) + "\r\n" + tc::GetWord(914)});
    // A free name lets the rename through, still in the same edit.
    s->txtClassID->setText("Late");
    m.button(8)->trigger();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Late'").toInt(), 12);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night'").toInt(), 12);
    // The rename must move the calendar's rows and its employee's ClassID together, or Lee would
    // be left naming a calendar that is gone.
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0002'").toString(), "Late");
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'").toString(), "Night");
    // With the twin renamed, "Night" is alone under its name and needs no marking.
    EXPECT_EQ(itemsOf(s->cboEmployee), (QStringList{"Default", "Late", "Night"}));
    EXPECT_EQ(s->cboEmployee->currentText(), "Late");
    EXPECT_EQ(firstColumnOf(s->lsvEmployee), (QStringList{"0002"}));

    // Back as an older release left it, and the twin deleted from the list.
    exec("UPDATE ClassType SET ID = ? WHERE ID = 'Late'", {twin});
    exec("UPDATE Employee SET ClassID = ? WHERE ID = '0002'", {twin});
    // The tables were changed behind the first window's back, so a new window is opened to read
    // them. The first is still alive, and s now belongs to the second.
    tc::MDIMain again(shell);
    again.show();
    s = open<tc::frmNewClassSetup>(again, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    choose(s->cboEmployee, "Night[U+3000]");
    // Deleting asks first; with the fixture's No the calendar would stay.
    answer = kva::vbYes;
    again.button(6)->trigger();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {twin}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night'").toInt(), 12);
    // The deleted calendar's employee is left with an empty name, while Kim, whose name for it
    // looks the same, keeps hers.
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0002'").toString(), "");
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'").toString(), "Night");
    EXPECT_EQ(itemsOf(s->cboEmployee), (QStringList{"Default", "Night"}));
}

// One window goes through all the rows below, so each starts from what the row before left in the
// two dialogs.
TEST_F(Shifts, EachAssignmentShowsOnlyWhomItsChoiceFindsColouredForItsCalendar) {
    // The picker and the department list are made once and reused: a fill
    // that finds no one after one that found people shows no one, so no cell
    // of the last calendar is there to be clicked under the new one.
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Day"), 12);
    exec("INSERT INTO Employee (ID, Name, Department, ClassID) VALUES ('0001', 'Ann', 'Sales', 'Day'),"
         " ('0002', 'Bob', 'Sales', NULL)");
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    using kva::picker::State;
    struct Cell {
        QString card;
        State state;
    };
    const QString none = tc::GetWord(1510);
    // The order of the rows matters: a star in `listed` marks what the row before ticked. The
    // second row ticks the no-department entry, so the third is offered it with a star and Sales
    // without one.
    const struct {
        const char* before;  // a change of the staff before the assignment
        const char* calendar;
        QStringList ticked;
        QStringList listed;  // the department list as it is offered, the last choice ticked
        QList<Cell> shown;   // by name
    } rows[] = {
        {nullptr, "Day", {"Sales"}, {"Sales", none}, {{"0001", State::Assigned}, {"0002", State::Free}}},
        {nullptr, "Night", {none}, {"Sales*", none}, {}},
        {nullptr, "Night", {"Sales"}, {"Sales", none + "*"}, {{"0001", State::Other}, {"0002", State::Free}}},
        {"INSERT INTO Employee (ID, Name, Department) VALUES ('0003', 'Cy', 'Lab')", "Day", {"Lab"},
         {"Lab", "Sales*", none}, {{"0003", State::Free}}},
        {nullptr, "Night", {none}, {"Lab*", "Sales", none}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.calendar) + " " + r.ticked.join(',').toStdString());
        // The new employee brings in a department of her own, so the list has to show Lab in its
        // place and still keep the tick on Sales.
        if (r.before) exec(r.before);
        choose(s->cboEmployee, r.calendar);
        QStringList listed;
        throughPicker(s, r.ticked, [&](kva::frmEmployeePicker* p) {
            // The tag is the calendar a click would write, so it must follow the choice even when
            // the fill finds no one.
            EXPECT_EQ(p->tag(), r.calendar);
            QList<std::pair<QString, State>> shown;
            // The grid can have more cells than people, so cells without a card are passed over.
            for (int row = 0; row < p->MSHFlexGrid2->rowCount(); ++row)
                for (int col = 0; col < p->MSHFlexGrid2->columnCount(); ++col)
                    if (!p->cardAt(row, col).isEmpty()) shown.append({p->cardAt(row, col), p->stateAt(row, col)});
            // A click where the first person stood changes no one it does not show.
            if (r.shown.isEmpty()) {
                // Ann stood in this cell in an earlier fill. If her card were still behind it, the
                // click would give her the new calendar, which the two checks after the picker
                // would catch.
                p->MSHFlexGrid2->setCurrentCell(0, 0);
                p->clickCurrent();
            }
            // Guards the index below. It leaves this callback only, and throughPicker() still
            // closes the picker.
            ASSERT_EQ(shown.size(), r.shown.size());
            for (int k = 0; k < shown.size(); ++k) {
                EXPECT_EQ(shown[k].first, r.shown[k].card);
                EXPECT_EQ(int(shown[k].second), int(r.shown[k].state)) << shown[k].first.toStdString();
            }
        }, &listed);
        EXPECT_EQ(listed, r.listed);
        // Checked after each row: no row is meant to assign anyone, so Ann keeps Day and Night
        // stays without employees.
        EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'").toString().toStdString(), "Day");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ClassID = 'Night'").toInt(), 0);
    }
}

TEST_F(Shifts, ThePickerIsLaidOutGrowsWithItsWindowAndOpensAtItsFirstRow) {
    // Enough staff for the grid to scroll.
    exec("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 300)"
         " INSERT INTO Employee (ID, Name, Department) SELECT printf('%04d', k), printf('P%03d', k), 'Sales' FROM n");
    tc::MDIMain m(shell);
    m.show();
    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    choose(s->cboEmployee, "Night");
    // Hides the fixture's open() from here on. No department is ticked, so the whole staff is
    // shown.
    auto open = [&](const std::function<void(kva::frmEmployeePicker*)>& look) { throughPicker(s, {}, look); };
    // Gives a widget's rectangle in the coordinates of an outer one, so that widgets with
    // different parents can be compared.
    auto inside = [](const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
    open([&](kva::frmEmployeePicker* p) {
        QTableWidget* grid = p->MSHFlexGrid2;
        // 300 / 5 + 1 = 61: sixty full rows and an empty one.
        EXPECT_EQ(grid->rowCount(), 61);
        for (QWidget* w : std::initializer_list<QWidget*>{p->cmdAlready, p->cmdNotyet, p->Text3, p->Opbyname,
                                                          p->OpbyID, p->lblalready, p->lblnotyet, p->lbldont}) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            EXPECT_FALSE(inside(w, p).intersects(inside(grid, p))) << w->objectName().toStdString();
        }
        EXPECT_EQ(p->lblalready->text(), tc::GetWord(1511));
        EXPECT_EQ(p->lbldont->text(), tc::GetWord(1513));
        EXPECT_FALSE(inside(p->Frame1, p).intersects(inside(p->Frame2, p)));
        // The grid takes what the legend leaves, and more as the window grows.
        p->showNormal();
        for (const QSize size : {QSize(900, 500), QSize(1300, 900)}) {
            p->resize(size);
            // The layout follows a resize through events, so they must be handled before the grid
            // is measured.
            QCoreApplication::processEvents();
            // The 40 pixels leave room for margins and frames without fixing their exact size.
            EXPECT_GT(grid->width(), size.width() - 40);
            EXPECT_GT(grid->height(), size.height() - inside(p->Frame2, p).bottom() - 40);
        }
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);  // five 200-pixel columns fit
        // Scrolled to the end on purpose: the second opening proves something only if there is a
        // position to be reset. The next line makes sure that the grid really scrolled.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    });
    // The next opening, for another calendar, starts at the first person.
    choose(s->cboEmployee, "Default");
    open([&](kva::frmEmployeePicker* p) {
        // The picker is reused, so its scroll bar would otherwise still stand where the last
        // opening left it.
        EXPECT_EQ(p->MSHFlexGrid2->verticalScrollBar()->value(), 0);
        EXPECT_EQ(p->MSHFlexGrid2->rowAt(0), 0);
    });
}

// The per-employee form keeps calendars by card number, which bind no one:
// no menu offers it. What the menus offer is the named calendar, and a night
// set in it for a person bound to it is settled as set.
TEST_F(Shifts, NoMenuOffersThePerEmployeeFormAndANightSetThroughTheMenusIsSettled) {
    exec("INSERT INTO Employee (ID, Name) VALUES ('0007', 'Tom Berg')");
    // Shift B becomes a night from 2000 to 0800 with working time from 2200 to 0600. Word 171
    // fills the second pair; it is what the form itself enters for an end left blank.
    exec("UPDATE ClassData SET CsTs = '2000', CsTe = '0800', CsWh = '8', Cs2d = 1, CsAs = '2200', CsAe = '0600',"
         " CsBs = ?, CsBe = ? WHERE CsNum = 'B'",
         {tc::GetWord(171), tc::GetWord(171)});
    // Saturday 8 February 2025, the night into Sunday.
    exec("INSERT INTO Access (ID, Name, DoorNo, \"Date\", Status, AnT) VALUES"
         " ('0007', 'Tom Berg', '001', '2025-02-08 21:58:00', ?, 0), ('0007', 'Tom Berg', '001', '2025-02-09 06:03:00', ?, 0)",
         {tc::GetWord(163), tc::GetWord(163)});
    tc::MDIMain m(shell);
    m.show();
    for (QAction* top : m.menuBar()->actions()) {
        // A copy of the entries, empty for a top entry that has no menu.
        const QList<QAction*> items = top->menu() ? top->menu()->actions() : QList<QAction*>{};
        for (QAction* item : items) {
            if (item->objectName() == "FixClassData" || !item->isEnabled()) continue;
            item->trigger();
            EXPECT_FALSE(m.openScreen(tc::kClassFormWindow)) << qPrintable(item->objectName());
            // An open screen can grey out menu entries, and greyed ones are skipped above, so each
            // screen is closed and really deleted before the next entry is tried.
            for (QMdiSubWindow* sub : m.area()->subWindowList()) sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    auto* s = open<tc::frmNewClassSetup>(m, "PersonalClass", tc::kShiftWindow);
    ASSERT_TRUE(s);
    m.resize(1600, 1000);
    choose(s->cboEmployee, "Night");
    s->cboCs->setEditText("B");
    // February 2025 has five greyed columns in front, so column 13 is the 8th; 12 / 7 + 1 = 2 and
    // 12 % 7 + 1 = 6 give w2w6, a Saturday.
    clickCell(s->FgCs, 2, 13);
    ASSERT_EQ(cell("Night", 2, "w2w6"), "B");
    // Tom was entered without a department, so this entry finds him alone and he stands in the
    // first cell.
    throughPicker(s, {tc::GetWord(1510)}, [](kva::frmEmployeePicker* picker) {
        picker->MSHFlexGrid2->setCurrentCell(0, 0);
        picker->clickCurrent();
    });
    ASSERT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0007'"), "Night");
    const tc::settle::RunReport run =
        tc::settle::settleRange(kva::db::connection(), QDate(2025, 2, 8), QDate(2025, 2, 8), std::atomic_bool{false});
    ASSERT_TRUE(run.ran && run.failure.isEmpty()) << qPrintable(run.failure);
    // In minutes: eight hours from 2200 to 0600 are 8 * 60 = 480, and the few minutes before and
    // after add nothing.
    EXPECT_EQ(scalar("SELECT wHour FROM Process WHERE ID = '0007'").toInt(), 480);
    EXPECT_EQ(scalar("SELECT Status FROM Process WHERE ID = '0007'"), tc::GetWord(214));
}

TEST_F(Shifts, ThePerEmployeeFormFillsOnEnterAndCopiesToTheTickedEmployees) {
    exec("INSERT INTO Employee (ID, Name) VALUES ('0001', 'Ann'), ('0002', 'Bob'), ('0003', 'Cy'), ('0004', 'Di')");
    // On this form a calendar's ID is the card number itself.
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "0001"), 12);
    exec("UPDATE ClassType SET w3w3 = 'K' WHERE ID = '0001'");
    // A calendar with April alone and a letter of its own, to show that the copy both completes
    // and overwrites what the target has.
    exec("INSERT INTO ClassType (ID, \"Month\", w1w1) VALUES ('0002', '4', 'Z')");  // most months missing
    tc::MDIMain m(shell);
    m.show();
    // Qt gives the keyboard focus only within the active window, and the checks below ask for the
    // focused widget.
    QApplication::setActiveWindow(&m);
    // No menu offers the form; it opens by its entry.
    m.openScreenMenu(4, "ClassForm");
    auto* f = dynamic_cast<tc::frmClassSetup*>(m.openScreen(tc::kClassFormWindow));
    ASSERT_TRUE(f);
    EXPECT_EQ(shell.ActiveScreen, 4);
    EXPECT_EQ(f->sstClass->currentIndex(), 0);
    // While the form is open the menu entry of the named calendars is greyed; the end of the test
    // sees it come back.
    EXPECT_FALSE(m.menuAction("ClassSetup")->isEnabled());

    // The toolbar drives the form: Enter fills the defaults as it goes.
    m.button(7)->trigger();
    ASSERT_TRUE(f->shifts->txtCsTe->isEnabled());
    // The text before Enter, the text after it and the box that gets the focus next. An empty box
    // takes its default, while a filled one such as 0830 is kept.
    const struct {
        QLineEdit* box;
        const char* before;
        QString after;
        QLineEdit* next;
    } keys[] = {
        {f->shifts->txtCsTe, "", "1800", f->shifts->txtCsWh},
        {f->shifts->txtCsTs, "0830", "0830", f->shifts->txtCsTe},
        {f->shifts->txtCsEm, "", "0", f->shifts->txtCsAs},
        {f->shifts->txtCsBe, "", tc::GetWord(171), f->shifts->txtCsCs},
    };
    for (const auto& k : keys) {
        k.box->setText(k.before);
        // Each row sets the focus itself, so the rows do not depend on where the one before moved
        // it.
        k.box->setFocus();
        QTest::keyClick(k.box, Qt::Key_Return);
        EXPECT_EQ(k.box->text(), k.after);
        EXPECT_EQ(QApplication::focusWidget(), k.next) << qPrintable(k.box->objectName());
    }
    f->shifts->txtCsBe->clear();
    f->shifts->txtCsBe->setFocus();
    QTest::keyClick(f->shifts->txtCsBe, Qt::Key_1);
    EXPECT_EQ(f->shifts->txtCsBe->text(), "1");  // any other key: no default, no move
    EXPECT_EQ(QApplication::focusWidget(), f->shifts->txtCsBe);
    m.button(9)->trigger();
    EXPECT_FALSE(f->shifts->txtCsTe->isEnabled());

    f->sstClass->setCurrentIndex(1);
    EXPECT_EQ(shell.ActiveScreen, 5);
    choose(f->cboEmployee, "0001");
    // Column 17 is two full weeks and three days, 2 * 7 + 3, which is w3w3.
    EXPECT_EQ(f->FgCs->TextMatrix(1, 17), "K");
    for (int i = 0; i < f->lsvEmployee->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = f->lsvEmployee->topLevelItem(i);
        // The source calendar's own card 0001 is ticked too, which makes three of the four and
        // explains the 3 on the progress bar.
        if (it->text(0) != "0004") it->setCheckState(0, Qt::Checked);
    }
    f->cmdSet->click();
    EXPECT_EQ(f->PgbarClass->value(), 3);
    EXPECT_EQ(f->PgbarClass->maximum(), 3);
    for (const char* id : {"0002", "0003"}) {
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {id}), 12) << id;
        // A in w1w1 shows that April's Z was replaced, and K in w3w3 that the rest came from the
        // source and not from a default calendar.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ? AND w3w3 = 'K' AND w1w1 = 'A'", {id}), 12);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '0004'"), 0);
    // A finished copy clears the ticks, so another click does not repeat it.
    for (int i = 0; i < f->lsvEmployee->topLevelItemCount(); ++i)
        EXPECT_EQ(f->lsvEmployee->topLevelItem(i)->checkState(0), Qt::Unchecked);

    // The whole calendar only from the corner, after the question.
    f->cboCs->setEditText("D");
    answer = kva::vbYes;
    // A table view's corner button is an unnamed QAbstractButton among its children, so it is
    // looked up by type.
    QAbstractButton* corner = f->FgCs->findChild<QAbstractButton*>();
    ASSERT_TRUE(corner);
    corner->click();
    EXPECT_EQ(prompts().last(), tc::builtInWord(1517));
    // w1w1 and w6w2 are the first and the last of the 37 columns: 36 / 7 + 1 = 6 and 36 % 7 + 1 =
    // 2.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '0001' AND w1w1 = 'D' AND w6w2 = 'D'"), 12);
    f->cboCs->setEditText("E");
    // The answer is still Yes here, so a question about the whole calendar would have gone
    // through. On this form a greyed cell does not ask, unlike on the other screen.
    f->FgCs_Click(12, 37);  // greyed in December 2025: nothing
    f->FgCs_Click(12, 31);  // the 31st: that day only
    // December 2025 begins on a Monday, so the 31st is in column 31; 30 / 7 + 1 = 5 and 30 % 7 + 1
    // = 3.
    EXPECT_EQ(cell("0001", 12, "w5w3"), "E");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '0001' AND w1w1 = 'E'"), 0);

    // This form is itself the widget inside the sub-window, so its parent is taken directly. After
    // the next line f no longer points to anything.
    qobject_cast<QMdiSubWindow*>(f->parentWidget())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m.openScreen(tc::kClassFormWindow));
    EXPECT_TRUE(m.menuAction("ClassSetup")->isEnabled());
    EXPECT_EQ(onButtons(m), QList<int>{13});
}

} // namespace
