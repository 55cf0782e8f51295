// The attendance program's main window with fake screens registered the way
// the screens' folders register theirs: the menus and the toolbar per
// language, what each screen menu opens and closes, the toolbar's cycles,
// the record prints read back from PDF, the close question, the repair, the
// background and the About box.
#include "common/calendar.h"
#include "common/report/preview.h"
#include "common/report/render.h"
#include "platform/settings.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/frmabout.h"
#include "tallyclock/windows/frmbackground.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/recordprints.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/modal.h"
#include "tests/support/pdftext.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

// Fills a combo with two-digit texts from "00" up to and including `to`, so 23 gives 24 entries.
// The padding matters: setCurrentText on a combo that is not editable selects only an entry with
// that very text, and QDateTime prints "HH" and "mm" padded in the same way.
QComboBox* numbers(QWidget* parent, int to) {
    auto* c = new QComboBox(parent);
    for (int i = 0; i <= to; ++i) c->addItem(QString("%1").arg(i, 2, 10, QChar('0')));
    return c;
}

// The leave window as the toolbar sees it: its controls, three tabs and its
// own listings, each counted.
class FakeLeave : public QWidget, public tc::Screen {
public:
    // Builds the controls the main window reads and writes through leave(). No employee is loaded
    // here: that waits for the first selectTab, when the window is being opened on a tab.
    explicit FakeLeave(tc::MDIMain& m) : main(m) {
        setObjectName(tc::kLeaveWindow);
        setWindowTitle("Leave");
        c.TxtNum = new QLineEdit(this);
        c.TxtName = new QLineEdit(this);
        c.CboAkind = new QComboBox(this);
        c.CboAkind->addItems({"Sick", "Personal"});
        // Adding items to an empty combo selects the first one, so the choice is cleared.
        // Otherwise the form would begin on "Sick" before any row was loaded.
        c.CboAkind->setCurrentIndex(-1);
        c.DTStart = new kva::DateEdit(this);
        c.DTEnd = new kva::DateEdit(this);
        c.CboShour = numbers(this, 23);
        c.CboEhour = numbers(this, 23);
        c.CboSmin = numbers(this, 59);
        c.CboEmin = numbers(this, 59);
        c.TxtVname = new QLineEdit(this);
        c.TxtVmone = new QLineEdit(this);
        c.TxtNumber = new QLineEdit(this);
        c.txtEmpName = new QLineEdit(this);
        c.DTSdate2 = new kva::DateEdit(this);
        c.CboHour = numbers(this, 23);
        c.CboMin = numbers(this, 59);
        c.CboName2 = new QComboBox(this);
        // The entry fields begin locked, while the card and name boxes are left alone. A test that
        // finds DTStart enabled after Add therefore knows that it was unlocked on the way.
        for (QWidget* w : std::initializer_list<QWidget*>{c.DTStart, c.DTEnd, c.CboShour, c.CboEhour, c.CboSmin,
                                                          c.CboEmin, c.CboAkind, c.TxtVname, c.TxtVmone, c.DTSdate2,
                                                          c.CboHour, c.CboMin})
            w->setEnabled(false);
    }
    QWidget* widget() override { return this; }
    // Codes 1 to 3 are the screen numbers and become tabs 0 to 2. As `tab` begins at -1, the first
    // call always counts as a change and reaches enterScreen; choosing the tab that already shows
    // does not.
    void selectTab(int code) override {
        if (!loaded) {  // the window's load: the first employee and the lists of its card
            // Set before the calls into the main window, so that a nested selectTab could not run
            // the load twice. The order below matters too: LoadData needs a current employee, and
            // the correction tab's boxes are copied from the card boxes, which must be filled by
            // then.
            loaded = true;
            main.shell().EmployeeRs.MoveFirst();
            main.LoadData();
            main.QryVdata();
            c.TxtNumber->setText(c.TxtNum->text());
            c.txtEmpName->setText(c.TxtName->text());
            main.QryPatchSlideData();
        }
        if (tab != code - 1) {
            tab = code - 1;
            tabChanged();
        }
    }
    void tabChanged() override { main.enterScreen(tab + 1); }
    tc::LeaveControls* leave() override { return &c; }
    void QryVdata() override { ++leaveListings; }
    void QryPatchSlideData() override { ++correctionListings; }
    // Carries the current correction into the entry controls: a row dated "2026-01-02 08:00:00"
    // sets the date to 2 January 2026 and the combos to "08" and "00". The row's ID and its date
    // text, exactly as read, go to the shell to identify the row later. With no rows, controls and
    // shell keep what they had.
    void DBPatchSlideData_Click() override {
        kva::Recordset& rs = main.shell().PatchRs;
        if (rs.RecordCount() == 0) return;
        const QDateTime when = QDateTime::fromString(rs.text("Date"), "yyyy-MM-dd HH:mm:ss");
        c.DTSdate2->setDate(when.date());
        c.CboHour->setCurrentText(when.toString("HH"));
        c.CboMin->setCurrentText(when.toString("mm"));
        main.shell().PatchID = rs.text("ID");
        main.shell().PatchDate = rs.text("Date");
    }
    void cmdEdit_Click() override { c.TxtVname->setEnabled(true); }
    void cmdCancel_Click() override { c.TxtVname->setEnabled(false); }
    // Reports success without writing anything, so on the leave kinds tab the cycle test sees how
    // the main window switches its buttons and not a stored row.
    bool cmdSave_Click() override { return true; }

    tc::MDIMain& main;
    tc::LeaveControls c;
    bool loaded = false;
    // -1 until a tab is chosen, then the screen number less one.
    int tab = -1;
    int leaveListings = 0, correctionListings = 0;
};

// Stands in for the shift window, screens 4 and 5. It offers the calendars found in ClassType and
// a box for a new calendar's name inside a frame that begins hidden. SaveData answers with
// `saves`, true unless a test changes it.
class FakeShift : public QWidget, public tc::Screen {
public:
    explicit FakeShift(tc::MDIMain& m) : main(m) {
        setObjectName(tc::kShiftWindow);
        setWindowTitle("Shifts");
        c.cboEmployee = new QComboBox(this);
        // The calendars are read once, when the window is made, so rows have to be seeded before
        // its menu is chosen.
        for (const QVariant& id : ids()) c.cboEmployee->addItem(id.toString());
        c.Frame4 = new QWidget(this);
        c.Frame4->hide();
        c.txtClassID = new QLineEdit(c.Frame4);
    }
    // A calendar takes twelve rows in ClassType, all with the same ID; DISTINCT turns them into
    // one entry in the combo.
    static QVariantList ids() {
        QList<QSqlRecord> rows;
        kva::db::selectRows(kva::db::connection(), "SELECT DISTINCT ID FROM ClassType ORDER BY ID", {}, &rows);
        QVariantList out;
        for (const QSqlRecord& r : rows) out << r.value(0);
        return out;
    }
    QWidget* widget() override { return this; }
    // Code 4 is tab 0 and code 5 is tab 1. Choosing the tab that already shows does not reach
    // enterScreen from here, so whatever buttons change on a second choice were set by the main
    // window itself.
    void selectTab(int code) override {
        if (tab != code - 4) {
            tab = code - 4;
            tabChanged();
        }
    }
    void tabChanged() override { main.enterScreen(tab + 4); }
    tc::ShiftControls* shift() override { return &c; }
    void SetToEnabled() override { ++enabled; }
    void SetToDisabled() override { ++disabled; }
    bool SaveData() override { return saves; }

    tc::MDIMain& main;
    tc::ShiftControls c;
    int tab = -1;
    int enabled = 0, disabled = 0;
    bool saves = true;
};

// The settlement and statistics window (tabs 6, 7) and the query window (8).
class FakeTabs : public QWidget, public tc::Screen {
public:
    // `base` is the screen number of the window's first tab: with base 6, code 7 selects tab 1.
    // The per-employee form uses this class as well, with base 4. The title is made from the name
    // so that it is never empty, which the status bar check needs.
    FakeTabs(tc::MDIMain& m, const char* name, int base) : main(m), base(base) {
        setObjectName(name);
        setWindowTitle(QString(name) + " title");
    }
    QWidget* widget() override { return this; }
    void selectTab(int code) override {
        if (tab != code - base) {
            tab = code - base;
            main.enterScreen(code);
        }
    }
    void PrintReport() override { ++prints; }
    tc::MDIMain& main;
    int base;
    int tab = -1;
    int prints = 0;
};

// Every box recorded; Yes/No questions get `answer`.
class Answers {
public:
    // The handler keeps a pointer to this object, so the object must stay where it is until its
    // destructor takes the handler away.
    Answers() {
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            calls << c;
            // The low three bits of a style name its set of buttons; icon and default button sit
            // in higher bits. A Yes/No question with a question icon is 4 + 32 = 36, and 36 & 7 is
            // 4 again, so it is recognised whatever icon it has.
            return (c.style & 7) == kva::vbYesNo ? int(answer) : int(kva::vbOK);
        });
    }
    ~Answers() { kva::setMsgBoxHandler({}); }
    QStringList prompts() const {
        QStringList p;
        for (const auto& c : calls) p << c.prompt;
        return p;
    }
    QList<kva::MsgBoxCall> calls;
    // No by default, so a question that a test does not expect is declined; a test that wants a
    // delete or an exit sets Yes first.
    kva::MsgAnswer answer = kva::vbNo;
};

// Gives each test a site of its own, English texts, recorded boxes and a started shell, but no
// main window. Tests build that themselves, most of them after seed() and registerFakes(), because
// what is registered and stored decides which menus and buttons are on.
class MainWindow : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        // The hook notes the exit code and the test runs on, which is why one test can see the
        // program end twice.
        kva::setExitHook([this](int code) { exits << code; });
    }
    // Screens, windows, preview runner and launcher are registered outside the fixture and would
    // outlast it. Several of the functions capture the fixture or a test's locals, so they are
    // replaced by empty ones while those members still exist. An empty function also means "not
    // registered", the state in which the next test has to start.
    void TearDown() override {
        for (const char* w :
             {tc::kLeaveWindow, tc::kShiftWindow, tc::kClassFormWindow, tc::kSettlementWindow, tc::kQueryWindow})
            tc::registerScreen(w, {});
        for (const char* w : {tc::kFinderWindow, tc::kExportWindow, tc::kReportNameWindow, tc::kMaintainWindow})
            tc::registerWindow(w, {});
        kva::setExitHook({});
        kva::report::setPreviewRunner({});
        tc::setSysInfoLauncher({});
    }
    // The factories run only when a window is opened. Until then `leave`, `shift`, `settle` and
    // `query` are null; afterwards each points to the window made last. The window belongs to the
    // main window's workspace, so the pointer must not be used once it has been closed.
    void registerFakes() {
        tc::registerScreen(tc::kLeaveWindow, [this](tc::MDIMain& m) { return leave = new FakeLeave(m); });
        tc::registerScreen(tc::kShiftWindow, [this](tc::MDIMain& m) { return shift = new FakeShift(m); });
        tc::registerScreen(tc::kClassFormWindow,
                           [](tc::MDIMain& m) { return new FakeTabs(m, tc::kClassFormWindow, 4); });
        tc::registerScreen(tc::kSettlementWindow,
                           [this](tc::MDIMain& m) { return settle = new FakeTabs(m, tc::kSettlementWindow, 6); });
        tc::registerScreen(tc::kQueryWindow,
                           [this](tc::MDIMain& m) { return query = new FakeTabs(m, tc::kQueryWindow, 8); });
        for (const char* w : {tc::kFinderWindow, tc::kExportWindow, tc::kReportNameWindow, tc::kMaintainWindow})
            tc::registerWindow(w, [w](tc::MDIMain&) {
                auto* plain = new QWidget;
                plain->setObjectName(w);
                return plain;
            });
    }
    // Two employees, the first with leave rows and a correction; the seeded
    // calendar, shifts and leave kinds.
    void seed() {
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        exec("INSERT INTO Employee (ID, Name) VALUES ('0001', 'Lin Mei'), ('0002', 'Tom Berg')");
        exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
             " ('0001', 'Sick', '2026-01-02 00:00:00', '2026-01-02 00:00:00', '0900', '1800')");
        exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('0001', 'Lin Mei', '2026-01-02 08:00:00', ?, 0)",
             {tc::GetWord(163)});
        // The rows above went in by plain SQL after tc::Main had set up the shell, so its record
        // sets are queried again before a window walks through them.
        shell.EmployeeRs.Requery();
        shell.ClassDataRs.Requery();
    }
    // Lists the enabled buttons in rising order, so one comparison checks both what is on and what
    // is off. The numbers are 1 to 4 first, previous, next and last, 5 add, 6 delete, 7 modify, 8
    // save, 9 restore, 10 search, 11 print, 12 export and 13 exit; {8, 9, 13} thus means that a
    // record is being edited.
    QList<int> onButtons(tc::MDIMain& m) {
        QList<int> on;
        for (int i = 1; i <= 13; ++i)
            if (m.button(i)->isEnabled()) on << i;
        return on;
    }
    // Entries without a name are top menus that act by themselves and are passed over. The result
    // follows the order of the menu tree, so expected lists must be written in that order.
    QStringList disabledMenus(tc::MDIMain& m) {
        QStringList off;
        for (const tc::MenuItem& item : tc::menuTree())
            if (*item.name && !m.menuAction(item.name)->isEnabled()) off << item.name;
        return off;
    }
    // Checks the button first, so that a click on a grey button shows up as a failure with its
    // number. A failed ASSERT leaves only this helper, not the test that called it.
    void click(tc::MDIMain& m, int button) {
        ASSERT_TRUE(m.button(button)->isEnabled()) << "button " << button;
        m.button(button)->trigger();
    }
    // What openWindow returns is the screen's own widget; the frame to close is its parent in the
    // workspace.
    void closeWindow(tc::MDIMain& m, const char* window) {
        QWidget* w = m.openWindow(window);
        ASSERT_TRUE(w);
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget())->close());
        // Closing only posts the deletion, and no event loop runs here to carry it out. It is
        // delivered by hand, so that the main window has let go of the screen before the next
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(m.openWindow(window));
    }

    // Members are built in this order and destroyed in reverse, so the site is there before the
    // shell and outlives it.
    kva::test::TestSite site;
    ForcedLanguage lang{"en"};
    Answers answers;
    tc::Shell shell;
    QList<int> exits;
    FakeLeave* leave = nullptr;
    FakeShift* shift = nullptr;
    FakeTabs* settle = nullptr;
    FakeTabs* query = nullptr;
};

TEST_F(MainWindow, MenusAndButtonsSpeakEachLanguage) {
    for (const char* code : {"zht", "zhs", "en"}) {
        SCOPED_TRACE(code);
        // Overrides the fixture's English for one round and puts it back at the end of it. The
        // window is built afterwards because its captions are compared with the words of the
        // language now in force.
        ForcedLanguage l(code);
        tc::MDIMain m(shell);
        EXPECT_EQ(m.windowTitle(), tc::GetWord(100));
        for (const tc::MenuItem& item : tc::menuTree()) {
            if (*item.name) {
                EXPECT_EQ(m.menuAction(item.top)->text(), tc::GetWord(item.topWord)) << item.top;
                EXPECT_EQ(m.menuAction(item.name)->text(), tc::GetWord(item.word) + item.accessKey) << item.name;
            } else {
                EXPECT_EQ(m.menuAction(item.top)->text(), tc::GetWord(item.word) + item.accessKey);
            }
        }
        for (int i = 1; i <= 13; ++i) {
            const tc::ButtonDef& b = tc::toolbarButtons()[i - 1];
            EXPECT_EQ(m.button(i)->text(), tc::GetWord(b.word)) << i;
            // The first ten buttons act on a record and add word 176 to their tip, as in "First
            // record"; the last three, such as "Print", show their own word alone.
            EXPECT_EQ(m.button(i)->toolTip(), tc::GetWord(b.word) + (i <= 10 ? tc::GetWord(176) : QString())) << i;
        }
    }
    // The tables against the texts the operator reads.
    tc::MDIMain m(shell);
    // The loop above takes both sides from the same tables, so a wrong word number in a table
    // would pass there. These written-out texts would show it.
    const struct {
        const char* name;
        const char* text;
    } menus[] = {{"RegData", "Input data"},         {"Vaction", "Leave Data(&V)"},
                 {"Keyin", "Leave Edit(&K)"},       {"PatchSlideData", "Re-submit card presentation adding(&P)"},
                 {"ClassSetup", "Shift data setting(&E)"}, {"PersonalClass", "Setting Staff Shift(&S)"},
                 {"Process", "Calculate data(&T)"}, {"Summary", "Summary data(&C)"},
                 {"Inquire", "Query"},              {"Query", "Query(&Q)"},
                 {"SetRpt", "Report title(&R)"},    {"Maintain", "Maintain database(&M)"},
                 {"FixClassData", "Fix shift data(&F)"}, {"Help", "About(&A)"}};
    for (const auto& x : menus) EXPECT_EQ(m.menuAction(x.name)->text(), QString::fromUtf8(x.text)) << x.name;
    const char* const tips[] = {"First record", "Prev record", "Next record", "Last record", "Add record",
                                "Del record",   "Modify  record", "Save record", "Restore record", "Search record",
                                "Print",        "Export",       "Exit"};
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(m.button(i)->toolTip(), QString::fromUtf8(tips[i - 1])) << i;
    {
        ForcedLanguage zht("zht");
        tc::MDIMain z(shell);
        EXPECT_EQ(z.menuAction("Vaction")->text(), QString::fromUtf8("請假資料輸入(&V)"));
        EXPECT_EQ(z.button(9)->toolTip(), QString::fromUtf8("復原記錄"));
    }
}

TEST_F(MainWindow, TheLayoutWidthFollowsTheScreen) {
    // The width is 15 units for each pixel across, whatever the height: 640 * 15 = 9600 and 1920 *
    // 15 = 28800.
    const struct {
        QSize screen;
        int width;
    } cases[] = {{{640, 480}, 9600},     {{800, 600}, 12000},   {{1024, 768}, 15360},
                 {{1280, 1024}, 19200}, {{1920, 1080}, 28800}, {{2560, 1440}, 38400}};
    for (const auto& c : cases) {
        // The size is handed in, so the result does not depend on the screen the tests run on.
        tc::MDIMain m(shell, nullptr, c.screen);
        EXPECT_EQ(m.ScreenWidth(), c.width) << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(shell.ScreenWidth, c.width);
    }
}

TEST_F(MainWindow, WithoutItsScreensEveryScreenMenuAndButtonStaysOff) {
    tc::MDIMain m(shell);
    EXPECT_EQ(disabledMenus(m), (QStringList{"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass",
                                             "Process", "Summary", "Query", "SetRpt", "Maintain"}));
    EXPECT_TRUE(m.menuAction("FixClassData")->isEnabled());
    EXPECT_TRUE(m.menuAction("Help")->isEnabled());
    EXPECT_EQ(onButtons(m), QList<int>{13});
    // With nothing registered for screen 1 the call changes nothing and shows no box; the single
    // box counted further down comes from screen 8.
    m.openScreenMenu(1);
    EXPECT_EQ(shell.ActiveScreen, 0);
    // A screen whose window does not come up leaves the menus as they were.
    tc::registerScreen(tc::kQueryWindow, [](tc::MDIMain&) { return nullptr; });
    m.openScreenMenu(8);
    // "Query" has left the list because a factory is registered for it now. The factory returned
    // null, so no window holds the other menus grey.
    EXPECT_EQ(disabledMenus(m), (QStringList{"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass",
                                             "Process", "Summary", "SetRpt", "Maintain"}));
    EXPECT_EQ(answers.calls.size(), 1);
    m.enterScreen(3);  // search has no finder to open
    EXPECT_EQ(onButtons(m), (QList<int>{5, 6, 7, 11, 13}));
}

TEST_F(MainWindow, EachScreenMenuSetsItsScreenMenusAndButtonsAndItsWindowsCloseUndoesThem) {
    seed();
    registerFakes();
    const QStringList leaveMenus{"ClassSetup", "PersonalClass", "Process", "Summary", "Query"};
    const QStringList shiftMenus{"Vaction", "Keyin", "PatchSlideData", "Process", "Summary", "Query"};
    const QStringList formMenus{"Vaction", "Keyin",  "PatchSlideData", "ClassSetup", "PersonalClass",
                                "Process", "Summary", "Query"};
    const QStringList settleMenus{"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass", "Query"};
    // Screen 4 appears twice, once for the shift window and once for the per-employee form, so the
    // window is checked as well as the number. Summary is the one case that opens its window
    // directly on a second tab without records to edit.
    const struct {
        const char* menu;
        int screen;
        const char* window;
        QStringList disabled;
        QList<int> on;        // after opening
        QList<int> onClosed;  // after its window closed
    } cases[] = {
        {"Vaction", 1, tc::kLeaveWindow, leaveMenus, {1, 2, 3, 4, 5, 6, 7, 10, 11, 13}, {13}},
        {"Keyin", 2, tc::kLeaveWindow, leaveMenus, {7, 11, 13}, {13}},
        {"PatchSlideData", 3, tc::kLeaveWindow, leaveMenus, {5, 6, 7, 10, 11, 13}, {13}},
        {"ClassSetup", 4, tc::kShiftWindow, shiftMenus, {7, 11, 13}, {13}},
        {"PersonalClass", 5, tc::kShiftWindow, shiftMenus, {5, 6, 7, 11, 13}, {13}},
        {"ClassForm", 4, tc::kClassFormWindow, formMenus, {7, 11, 13}, {13}},
        {"Process", 6, tc::kSettlementWindow, settleMenus, {13}, {13}},
        {"Summary", 7, tc::kSettlementWindow, settleMenus, {11, 13}, {13}},
        {"Query", 8, tc::kQueryWindow,
         {"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass", "Process", "Summary"},
         {11, 13},
         {13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        tc::MDIMain m(shell);
        m.show();
        // The number lives in the shell, which all cases share, and stays after a window closes.
        // Resetting it keeps the previous case's number from being taken for this one's.
        shell.ActiveScreen = 0;
        // No menu offers the per-employee form: it opens by its entry.
        if (QAction* item = m.menuAction(c.menu)) item->trigger();
        else m.openScreenMenu(c.screen, c.menu);
        EXPECT_EQ(shell.ActiveScreen, c.screen);
        EXPECT_EQ(disabledMenus(m), c.disabled);
        EXPECT_EQ(onButtons(m), c.on);
        ASSERT_TRUE(m.openScreen(c.window));
        // The status bar says which window holds the grey menus.
        auto* hint = m.statusBar()->findChild<QLabel*>("lblLockHint");
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(),
                  tc::GetWord(3453).arg("\"" + m.openWindow(c.window)->windowTitle() + "\""));
        EXPECT_FALSE(m.openWindow(c.window)->windowTitle().isEmpty());
        // Sized from the workspace.
        EXPECT_EQ(m.openWindow(c.window)->parentWidget()->size(), m.area()->viewport()->size());
        closeWindow(m, c.window);
        EXPECT_EQ(shell.ActiveScreen, c.screen);  // kept after the close
        EXPECT_TRUE(disabledMenus(m).isEmpty()) << qPrintable(disabledMenus(m).join(","));
        EXPECT_EQ(onButtons(m), c.onClosed);
        EXPECT_EQ(hint->text(), "");
    }
}

TEST_F(MainWindow, MenusOfAnOpenWindowMoveBetweenItsTabs) {
    seed();
    registerFakes();
    tc::MDIMain m(shell);
    m.menuAction("Process")->trigger();
    m.menuAction("Summary")->trigger();  // the settlement window's second tab
    EXPECT_EQ(shell.ActiveScreen, 7);
    // Screen 7 less the window's base of 6: the second tab of the window that Process opened, not
    // a new window.
    EXPECT_EQ(settle->tab, 1);
    EXPECT_EQ(onButtons(m), (QList<int>{11, 13}));
    closeWindow(m, tc::kSettlementWindow);

    // The calendar tab chosen again: 5, 6, 7 and 11 on, the rest as they were.
    m.menuAction("PersonalClass")->trigger();
    // On this tab button 1 is normally off and button 7 on. Both are turned round, so choosing the
    // menu again shows which buttons it sets: 7 comes back, while 1 stays on because it is not
    // touched.
    m.enableButton(1, true);
    m.enableButton(7, false);
    m.menuAction("PersonalClass")->trigger();
    EXPECT_EQ(onButtons(m), (QList<int>{1, 5, 6, 7, 11, 13}));
    // Export comes and goes with a result; SetToFalse spares it and Exit.
    m.enableButton(12, true);
    m.SetToFalse();
    EXPECT_EQ(onButtons(m), (QList<int>{12, 13}));
}

// Takes each screen through add or edit twice, first undone and then saved, and compares the whole
// toolbar after each step. The database counts at the end show that only the saved round left a
// row.
TEST_F(MainWindow, EachRecordScreenRunsItsAddEditSaveAndUndoCycle) {
    seed();
    registerFakes();
    const struct {
        const char* menu;
        int start;  // add (5) or edit (7)
        QList<int> editing, undone, saved;
        // Takes the fixture as an argument because the fake windows do not exist yet when this
        // table is built. An empty function means that nothing is typed.
        std::function<void(MainWindow&)> fill;  // what the operator types before saving
    } cases[] = {
        {"Vaction", 5, {8, 9, 13}, {1, 2, 3, 4, 5, 6, 7, 10, 11, 13}, {1, 2, 3, 4, 5, 6, 7, 10, 11, 13},
         [](MainWindow& t) { t.leave->c.CboAkind->setCurrentText("Personal"); }},
        {"Keyin", 7, {8, 9, 11, 13}, {7, 11, 13}, {7, 11, 13}, {}},
        {"PatchSlideData", 5, {8, 9, 13}, {5, 6, 7, 10, 11, 13}, {5, 6, 7, 10, 11, 13},
         [](MainWindow& t) { t.leave->c.CboHour->setCurrentText("17"); }},
        {"ClassSetup", 7, {8, 9, 13}, {7, 11, 13}, {7, 11, 13}, {}},
        {"PersonalClass", 5, {8, 9, 13}, {5, 6, 7, 13}, {5, 6, 7, 13},
         [](MainWindow& t) { t.shift->c.txtClassID->setText("Night"); }},
    };
    tc::MDIMain m(shell);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        m.menuAction(c.menu)->trigger();
        click(m, c.start);
        EXPECT_EQ(onButtons(m), c.editing);
        click(m, 9);
        EXPECT_EQ(onButtons(m), c.undone);
        // Undo has ended the first round, so the add or edit must be started again before Save is
        // on.
        click(m, c.start);
        if (c.fill) c.fill(*this);
        click(m, 8);
        EXPECT_EQ(onButtons(m), c.saved) << qPrintable(answers.prompts().join("\n"));
        // An open leave window greys the shift menus and the other way round, so the window is
        // closed before the next case chooses its menu.
        for (const char* w : {tc::kLeaveWindow, tc::kShiftWindow})
            if (m.openWindow(w)) closeWindow(m, w);
    }
    EXPECT_TRUE(answers.calls.isEmpty()) << qPrintable(answers.prompts().join("\n"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin WHERE LeaveName = 'Personal'").toInt(), 1);
    // The seeded correction is at 08:00, so a row at 17:00 can only be the one saved here.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE Date LIKE '% 17:00:00'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night'").toInt(), 12);
    // Each screen keeps its own mode: the calendar's add is not the leave screen's.
    EXPECT_EQ(m.EditMode(1), tc::GetWord(166));
    EXPECT_EQ(m.EditMode(5), tc::GetWord(166));
    EXPECT_EQ(m.EditMode(2), QString());
}

TEST_F(MainWindow, TheLeaveTabWalksTheEmployeesAndSavesNothingWithoutAKind) {
    seed();
    registerFakes();
    tc::MDIMain m(shell);
    m.menuAction("Vaction")->trigger();
    FakeLeave& f = *leave;
    EXPECT_EQ(f.c.TxtNum->text(), "0001");
    EXPECT_EQ(f.c.CboAkind->currentText(), "Sick");
    EXPECT_EQ(f.c.DTStart->value(), QDate(2026, 1, 2));
    // Starts on card 0001. Previous at the first card and next at the last stay where they are, so
    // neither end runs off the list or wraps round.
    const struct {
        int button;
        const char* card;
    } walk[] = {{2, "0001"}, {3, "0002"}, {3, "0002"}, {1, "0001"}, {4, "0002"}};
    for (const auto& w : walk) {
        click(m, w.button);
        EXPECT_EQ(f.c.TxtNum->text(), w.card) << w.button;
    }
    // The second card has no leave: today, 09:00 to 18:00, no kind; Del and Modify off.
    EXPECT_EQ(f.c.DTStart->value(), site.clock().now().date());
    EXPECT_EQ(f.c.CboShour->currentText() + f.c.CboSmin->currentText(), "0900");
    EXPECT_EQ(f.c.CboEhour->currentText() + f.c.CboEmin->currentText(), "1800");
    EXPECT_EQ(f.c.CboAkind->currentText(), "");
    EXPECT_FALSE(m.button(6)->isEnabled());
    EXPECT_FALSE(m.button(7)->isEnabled());

    click(m, 5);
    click(m, 8);  // no kind: nothing written, still adding
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin WHERE CardNumber = '0002'").toInt(), 0);
    EXPECT_EQ(onButtons(m), (QList<int>{8, 9, 13}));
    EXPECT_TRUE(f.c.DTStart->isEnabled());
}

TEST_F(MainWindow, DeletesAskFirstAndTheDefaultCalendarIsKept) {
    seed();
    registerFakes();
    tc::MDIMain m(shell);
    m.menuAction("Vaction")->trigger();
    answers.answer = kva::vbNo;
    click(m, 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 1);
    answers.answer = kva::vbYes;
    // The same click as before, now answered Yes. It removes the card's only leave row, so Del has
    // nothing left to act on and goes off.
    click(m, 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    EXPECT_FALSE(m.button(6)->isEnabled());
    EXPECT_EQ(answers.calls.size(), 2);
    EXPECT_EQ(answers.calls[0].prompt, tc::GetWord(908));
    EXPECT_EQ(answers.calls[0].title, tc::GetWord(907));
    closeWindow(m, tc::kLeaveWindow);

    m.menuAction("PersonalClass")->trigger();
    ASSERT_EQ(shift->c.cboEmployee->currentText(), tc::GetWord(168));
    // The answer is still Yes, so a mere question would have let the delete through. The twelve
    // rows stay because the default calendar is refused with word 916.
    click(m, 6);
    EXPECT_EQ(answers.calls.last().prompt, tc::GetWord(916));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 12);
    EXPECT_EQ(shift->c.cboEmployee->count(), 1);
}

TEST_F(MainWindow, RecordPrintsShowTitleCaptionsCardAndNameInTheirOrientation) {
    seed();
    registerFakes();
    QTemporaryDir out;
    QStringList pdfs;
    QList<QPageLayout::Orientation> orientations;
    QStringList exports;
    // Runs in place of showing the preview. The file number is the count before the append, so
    // print0.pdf to print5.pdf match the entries of `expected` below.
    kva::report::setPreviewRunner([&](kva::report::Preview& p) {
        const QString path = out.filePath(QString("print%1.pdf").arg(pdfs.size()));
        QString error;
        EXPECT_TRUE(kva::report::writePdf(p.report(), path, &error)) << qPrintable(error);
        pdfs << path;
        orientations << p.report().orientation;
        for (QAction* a : p.findChildren<QAction*>())
            if (a->objectName().startsWith("tb_export_")) exports << a->text();
    });
    // A stored title replaces the built-in one for the correction print only; the other five keep
    // their default titles.
    kva::SaveSetting("KVGatemind", "Startup", "rptPatch", "Gate corrections");
    tc::MDIMain m(shell);
    m.menuAction("Vaction")->trigger();
    click(m, 11);
    click(m, 3);  // the next employee
    click(m, 11);
    m.menuAction("Keyin")->trigger();
    click(m, 11);
    // This print is for card 0001 although the leave tab has moved on to 0002: the correction tab
    // keeps the card copied into its own boxes when the window loaded.
    m.menuAction("PatchSlideData")->trigger();
    click(m, 11);
    closeWindow(m, tc::kLeaveWindow);
    m.menuAction("ClassSetup")->trigger();
    click(m, 11);
    m.menuAction("PersonalClass")->trigger();
    click(m, 11);
    ASSERT_EQ(pdfs.size(), 6);

    const struct {
        QStringList phrases;
        QPageLayout::Orientation orientation;
    } expected[] = {
        {{"Leave report", "CardNo: 0001", "Name: Lin Mei", "LeaveType", "Start Date", "StartTime", "EndDate",
          "EndTime", "Sick", "2026/01/02"},
         QPageLayout::Portrait},
        {{"Leave report", "CardNo: 0002", "Name: Tom Berg"}, QPageLayout::Portrait},
        {{"Leave type report", "LeaveNo", "LeaveName", "Remark"}, QPageLayout::Portrait},
        {{"Gate corrections", "CardNo: 0001", "Name: Lin Mei", "Date_Time", "Status", "Re-submit card"},
         QPageLayout::Portrait},
        {{"Shift data report", "ShiftNo", "ShiftName", "OverOffDuty"}, QPageLayout::Landscape},
        {{"Staff shift report", "Default", "Month", "First week", "Fifth week"}, QPageLayout::Landscape},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString text = kva::test::pdfPagesSimplified(pdfs[i]).join("\n");
        for (const QString& p : expected[i].phrases)
            EXPECT_TRUE(text.contains(p)) << qPrintable(p) << "\n" << qPrintable(text);
        EXPECT_EQ(orientations[i], expected[i].orientation);
    }
    // The only leave row belongs to card 0001, so the second print must come out without it.
    EXPECT_FALSE(kva::test::pdfPagesSimplified(pdfs[1]).join("\n").contains("Sick"));
    // One export button in each of the six previews, and it offers HTML.
    EXPECT_EQ(exports, QStringList(6, "HTML"));
    // The staff shift print was the last one, and it leaves the calendar's name here where the
    // leave prints have a card number.
    EXPECT_EQ(shell.RptCardNumber, tc::GetWord(168));
}

TEST_F(MainWindow, AReportExportsAsHtml) {
    seed();
    tc::RecordKeys keys{"0001", "Lin Mei"};
    kva::report::Report r;
    // Builds the leave report straight from the shell, the screen number 1 and the card, so no
    // main window is needed.
    ASSERT_TRUE(tc::buildRecordReport(shell, 1, keys, &r));
    QTemporaryDir out;
    kva::report::Preview p(r, tc::previewTexts());
    // Takes the place of the file dialog: the proposed name is only checked for its ending, and
    // the path returned is the one written.
    p.setFileChoice([&](const QString& proposed, QWidget*) {
        EXPECT_TRUE(proposed.endsWith(".htm"));
        return out.filePath("leave.htm");
    });
    ASSERT_TRUE(p.exportFormat(0));
    QFile f(out.filePath("leave.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const char* s :
         {"Leave report", "0001", "Lin Mei", "<th>StartTime</th>", "<td>Sick</td>", "<td>2026/01/02</td>"})
        EXPECT_TRUE(html.contains(s)) << s;
}

TEST_F(MainWindow, TheCloseQuestionComesFirstAndNoChangesNothing) {
    seed();
    registerFakes();
    tc::MDIMain m(shell);
    m.show();
    m.menuAction("Vaction")->trigger();
    answers.answer = kva::vbNo;
    // close() returns false when the window turns the close down, which is what No must lead to.
    EXPECT_FALSE(m.close());
    EXPECT_TRUE(m.isVisible());
    EXPECT_TRUE(m.openWindow(tc::kLeaveWindow));
    click(m, 13);  // Exit asks the same
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(m.openWindow(tc::kLeaveWindow));
    ASSERT_EQ(answers.calls.size(), 2);
    for (const auto& c : answers.calls) {
        EXPECT_EQ(c.prompt, tc::GetWord(911));
        EXPECT_EQ(c.title, tc::GetWord(910));
    }
    answers.answer = kva::vbYes;
    click(m, 13);
    EXPECT_EQ(exits, QList<int>{0});
    // The hook let the test run on after Exit, so the window can be closed once more. The answer
    // is still Yes, and a second 0 is recorded.
    m.close();
    EXPECT_EQ(exits, (QList<int>{0, 0}));
}

TEST_F(MainWindow, TheRepairMenuRepairsAndSaysSo) {
    // An employee whose calendar name came with a blank (a staff import
    // keeps it) is on the calendar of that name: it stays as it was, and no
    // second one is made.
    exec("INSERT INTO Employee (ID, ClassID) VALUES ('0001', 'Night'), ('0002', 'Day ')");
    for (const char* id : {"Day", "Spare"}) kva::calendar::addDefaultCalendar(kva::db::connection(), id);
    // Marks all twelve rows of "Day". A repair that rebuilt this calendar would lose the mark, so
    // counting marked rows afterwards shows that it was left alone.
    exec("UPDATE ClassType SET w1w1 = 'K' WHERE ID = 'Day'");
    tc::MDIMain m(shell);
    m.menuAction("FixClassData")->trigger();
    // Employee 0001 is on "Night", which had no rows before; the repair has to make the full
    // twelve.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night'").toInt(), 12);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Day' AND w1w1 = 'K'").toInt(), 12);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Day '").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Spare'").toInt(), 12);  // the one unassigned
    ASSERT_EQ(answers.calls.size(), 1);
    EXPECT_EQ(answers.calls[0].prompt, tc::GetWord(942));
    EXPECT_EQ(answers.calls[0].title, tc::GetWord(402));
    EXPECT_EQ(answers.calls[0].style, int(kva::vbInformation));
}

TEST_F(MainWindow, BackgroundJpgBeatsLoadPicAndAMissingFileKeepsTheBuiltInPicture) {
    // The pictures differ in size, and only the size is compared, so it alone tells which file was
    // taken.
    QImage(40, 30, QImage::Format_RGB32).save(site.path("BackGround.JPG"), "JPG");
    QImage(20, 10, QImage::Format_RGB32).save(site.path("other.jpg"), "JPG");
    kva::SaveSetting("KVGatemind", "Startup", "LoadPic", site.path("other.jpg"));
    {
        tc::MDIMain m(shell);
        EXPECT_EQ(m.background()->Image1().size(), QSize(40, 30));
    }
    QFile::remove(site.path("BackGround.JPG"));
    {
        tc::MDIMain m(shell);
        EXPECT_EQ(m.background()->Image1().size(), QSize(20, 10));
    }
    // The setting now names a file that does not exist, and BackGround.JPG is already gone, so
    // only the built-in picture is left.
    kva::SaveSetting("KVGatemind", "Startup", "LoadPic", site.path("gone.jpg"));
    tc::MDIMain m(shell);
    EXPECT_TRUE(m.background()->showsBuiltIn());
}

TEST_F(MainWindow, TheAboutBoxShowsThreeLinesAndEnterAndEscStartTheSystemTool) {
    QFile txt(site.path("About.TXT"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    // The lines fill company, phone and mail in that order. There is no fourth or fifth, so
    // address and website must stay empty.
    txt.write("Lin Systems\n+886 2 555 0100\nhelp@example.org\n");
    txt.close();
    int launched = 0;
    tc::setSysInfoLauncher([&](QWidget*) { ++launched; });
    tc::MDIMain m(shell);
    bool found = false;
    // Has to be set up before the menu is triggered: the box is modal, so trigger() returns only
    // once this function has closed it.
    kva::test::whenUp("frmAbout", [&](QDialog* d) {
        auto* a = static_cast<tc::frmAbout*>(d);
        EXPECT_EQ(a->windowTitle(), "About Time Attendance");
        EXPECT_TRUE(a->lblVersion->text().startsWith("Version "));
        EXPECT_EQ(a->lblcompany->text(), "Lin Systems");
        EXPECT_EQ(a->lblphone->text(), "+886 2 555 0100");
        EXPECT_EQ(a->lblmail->text(), "help@example.org");
        EXPECT_EQ(a->lblAddress->text(), "");
        EXPECT_EQ(a->lblwebsite->text(), "");
        EXPECT_EQ(a->cmdOK->text(), tc::GetWord(1505));
        EXPECT_EQ(a->cmdSysInfo->text(), tc::GetWord(1504));
        // Neither key closes the box as a dialog would by default. Each starts the system tool
        // once, which makes the two launches counted below.
        QTest::keyClick(a, Qt::Key_Return);
        QTest::keyClick(a, Qt::Key_Escape);
        EXPECT_TRUE(a->isVisible());
        a->cmdOK->click();
    }, &found);
    m.menuAction("Help")->trigger();
    EXPECT_TRUE(found);
    EXPECT_EQ(launched, 2);

    // The close box closes it too, and starts nothing.
    found = false;
    kva::test::whenUp("frmAbout", [](QDialog* d) { d->close(); }, &found);
    m.menuAction("Help")->trigger();
    EXPECT_TRUE(found);
    EXPECT_EQ(launched, 2);
    EXPECT_FALSE(kva::test::anyVisible("frmAbout"));
}

} // namespace
