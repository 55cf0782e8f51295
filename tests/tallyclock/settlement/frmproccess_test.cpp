// The settlement window reached through the main window's menus: the tab
// each menu opens and what it shows, the dates kept between them, a run and
// its result as the export result, one run for a double press, the employee
// list read at every run, the days a run left out told in one box, another
// program's lock told with a retry or broken off while waited for, and the
// window closed each way.
#include "common/calendar.h"
#include "common/schema.h"
#include "common/ui/flexgrid.h"
#include "tallyclock/settlement/frmproccess.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/dbpace.h"
#include "tests/support/localzone.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::scalar;
using tc::settle::frmProccess;

const QDate kFirst(2025, 3, 3), kLast(2025, 3, 5);

// The program's other screens, so that their menus are on while no window
// holds them.
class Stub : public QWidget, public tc::Screen {
public:
    QWidget* widget() override { return this; }
    void selectTab(int) override {}
};
const char* const kOthers[] = {tc::kLeaveWindow, tc::kShiftWindow, tc::kQueryWindow};

class SettlementWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES ('E1', '0001', 'Lin Mei', 'Works'),"
             " ('E2', '0002', 'Tom Berg', 'Works')");
        exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES ('0001', '2025-03-04 08:50:00', 0),"
             " ('0001', '2025-03-04 18:10:00', 0)");
        tc::registerSettlementScreen();
        for (const char* w : kOthers) tc::registerScreen(w, [](tc::MDIMain&) { return new Stub; });
        // Export is offered only when its window is part of the program.
        tc::registerWindow(tc::kExportWindow, [](tc::MDIMain&) { return new QWidget; });
        main = std::make_unique<tc::MDIMain>(shell);
        main->show();
    }
    void TearDown() override {
        main.reset();
        tc::registerScreen(tc::kSettlementWindow, {});
        for (const char* w : kOthers) tc::registerScreen(w, {});
        tc::registerWindow(tc::kExportWindow, {});
    }
    frmProccess* open(const char* menu) {
        main->menuAction(menu)->trigger();
        return dynamic_cast<frmProccess*>(main->openScreen(tc::kSettlementWindow));
    }
    void settle(frmProccess* w) {
        QSignalSpy done(w, &frmProccess::settled);
        w->DTSdate->setDate(kFirst);
        w->DTEdate->setDate(kLast);
        w->cmdProccess->click();
        ASSERT_TRUE(done.wait(kva::test::longEnough()));
    }
    // Presses Calculate on first..last and waits, as the clerk does, until
    // the button can be pressed again.
    void settleUntilIdle(frmProccess* w, const QDate& first, const QDate& last) {
        w->DTSdate->setDate(first);
        w->DTEdate->setDate(last);
        w->cmdProccess->click();
        ASSERT_FALSE(w->cmdProccess->isEnabled());
        ASSERT_TRUE(kva::test::waitUntil([w] { return w->cmdProccess->isEnabled(); }));
    }
    QList<int> onButtons() const {
        QList<int> on;
        for (int i = 1; i <= 13; ++i)
            if (main->button(i)->isEnabled()) on << i;
        return on;
    }
    QStringList disabledMenus() const {
        QStringList off;
        for (const char* m : {"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass", "Query"})
            if (!main->menuAction(m)->isEnabled()) off << m;
        return off;
    }
    void closeByFrame() {
        QWidget* w = main->openWindow(tc::kSettlementWindow);
        ASSERT_TRUE(w);
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget())->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(main->openWindow(tc::kSettlementWindow));
    }

    kva::test::TestSite site;
    tc::test::ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
    std::unique_ptr<tc::MDIMain> main;
};

TEST_F(SettlementWindow, SummaryFirstShowsTabOneAndTheOtherMenuSwitchesKeepingTheDates) {
    frmProccess* w = open("Summary");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->SSTab1->currentIndex(), 1);
    EXPECT_EQ(shell.ActiveScreen, 7);
    EXPECT_TRUE(w->StatusBar1->isHidden());
    EXPECT_TRUE(w->ProgBar1->isHidden());
    EXPECT_EQ(onButtons(), (QList<int>{11, 13}));  // print on
    EXPECT_EQ(disabledMenus().size(), 6);
    EXPECT_EQ(w->DTSdate->value(), QDate::currentDate());

    w->DTSdate->setDate(kFirst);
    w->DTSDate2->setDate(kLast);
    EXPECT_EQ(open("Process"), w);  // the same window, another tab
    EXPECT_EQ(w->SSTab1->currentIndex(), 0);
    EXPECT_EQ(shell.ActiveScreen, 6);
    EXPECT_FALSE(w->StatusBar1->isHidden());
    EXPECT_FALSE(w->ProgBar1->isHidden());
    EXPECT_EQ(onButtons(), (QList<int>{13}));
    EXPECT_EQ(w->DTSdate->value(), kFirst);
    EXPECT_EQ(w->DTSDate2->value(), kLast);

    // The user's own tab switch does the same.
    w->SSTab1->setCurrentIndex(1);
    EXPECT_EQ(shell.ActiveScreen, 7);
    EXPECT_EQ(onButtons(), (QList<int>{11, 13}));
}

TEST_F(SettlementWindow, ARunShowsItsRowsAsTheExportResultAndClosingTurnsTheButtonsOff) {
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    settle(w);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 6);
    EXPECT_EQ(w->FgProcess->model()->rowCount(), 6);
    EXPECT_EQ(shell.ExportRs.RecordCount(), 6);
    EXPECT_EQ(shell.ExportName, "Attendance");
    EXPECT_EQ(w->ProgBar1->value(), w->ProgBar1->maximum());
    // What a clerk reads: who, the day with its weekday, the status and the
    // two swipes as stored, each column under its caption; the export heads
    // its columns the same way.
    kva::FlexGrid* g = w->FgProcess;
    ASSERT_EQ(g->Cols(), 9);
    const QStringList heads{"Staff Name", "CardNo", "Staff Number", "Department", "Date_", "Status", "OnDuty ", "OffDuty"};
    QStringList shown, exported;
    for (int c = 1; c < g->Cols(); ++c) {
        shown << g->TextMatrix(0, c);
        exported << tc::FieldCaption(shell.ExportRs.fieldName(c - 1));
    }
    EXPECT_EQ(shown, heads);
    EXPECT_EQ(exported, heads);
    int day = 0;  // Lin Mei's Tuesday, with both swipes
    for (int r = 1; r < g->Rows() && !day; ++r)
        if (g->TextMatrix(r, 1) == "Lin Mei" && g->TextMatrix(r, 5).startsWith("2025/03/04")) day = r;
    ASSERT_GT(day, 0);
    QStringList row;
    for (int c = 1; c < g->Cols(); ++c) row << g->TextMatrix(day, c);
    row[5] = QString();  // the status belongs to the day evaluation
    EXPECT_EQ(row, (QStringList{"Lin Mei", "0001", "E1", "Works", "2025/03/04 2", "", "08:50", "18:10"}));
    EXPECT_EQ(g->FrozenCols(), 3);
    // The statistics are the next step: they take the settled range, now and
    // when the window opens again.
    EXPECT_EQ(w->DTSDate2->value(), kFirst);
    EXPECT_EQ(w->DTEDate2->value(), kLast);
    EXPECT_TRUE(w->cmdProccess->isEnabled() && w->DTSdate->isEnabled() && w->DTEdate->isEnabled());
    EXPECT_EQ(onButtons(), (QList<int>{12, 13}));

    closeByFrame();
    EXPECT_TRUE(disabledMenus().isEmpty());
    EXPECT_EQ(onButtons(), (QList<int>{13}));
    EXPECT_EQ(shell.ActiveScreen, 6);
    w = open("Summary");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DTSDate2->value(), kFirst);
    EXPECT_EQ(w->DTEDate2->value(), kLast);
    EXPECT_EQ(w->DTSdate->value(), QDate::currentDate());
}

// The range typed is the range settled, east and west of UTC: a box that
// moved a typed day by the zone's offset settled from the day before.
TEST_F(SettlementWindow, DatesAreTypedInTheBoxes) {
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    for (const char* zone : {"Asia/Taipei", "America/New_York"}) {
        SCOPED_TRACE(zone);
        const LocalZone inZone(zone);
        exec("DELETE FROM Process");
        QApplication::setActiveWindow(main.get());
        // The cursor where a click leaves it; the same date typed each way.
        const struct {
            const char* typed;
            int cursor;
            bool selectAll;
        } cases[] = {
            {"20250303", 0, false}, {"2025/03/03", 10, false}, {"2025-3-3", 0, true}, {"2025.03.3", 4, true},
        };
        for (const auto& c : cases) {
            w->DTSdate->setDate(QDate(2024, 12, 31));
            w->DTSdate->setFocus();
            QLineEdit* line = w->DTSdate->findChild<QLineEdit*>();
            ASSERT_TRUE(line);
            line->setCursorPosition(c.cursor);
            if (c.selectAll) line->selectAll();
            QTest::keyClicks(w->DTSdate, c.typed);
            QTest::keyClick(w->DTSdate, Qt::Key_Return);
            EXPECT_EQ(w->DTSdate->value(), kFirst) << c.typed;
        }
        // Typed with the cursor inside the old text: the whole date typed.
        w->DTEdate->setDate(QDate(2025, 3, 9));
        w->DTEdate->setFocus();
        w->DTEdate->findChild<QLineEdit*>()->setCursorPosition(9);
        QTest::keyClicks(w->DTEdate, "2025/3/5");
        QTest::keyClick(w->DTEdate, Qt::Key_Tab);
        EXPECT_EQ(w->DTEdate->value(), kLast);
        QSignalSpy done(w, &frmProccess::settled);
        w->cmdProccess->click();
        ASSERT_TRUE(done.wait(kva::test::longEnough()));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 6);
        EXPECT_EQ(scalar("SELECT MIN(ProcDate) || '|' || MAX(ProcDate) FROM Process").toString(),
                  "2025-03-03 00:00:00|2025-03-05 00:00:00");
    }
}

TEST_F(SettlementWindow, ADoublePressStartsOneRunAndTheControlsWaitForIt) {
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    QSignalSpy done(w, &frmProccess::settled);
    w->DTSdate->setDate(kFirst);
    w->DTEdate->setDate(kLast);
    w->cmdProccess_Click();
    EXPECT_FALSE(w->cmdProccess->isEnabled());
    EXPECT_FALSE(w->DTSdate->isEnabled());
    EXPECT_FALSE(w->DTEdate->isEnabled());
    w->cmdProccess_Click();  // the second press, as a key would give it
    ASSERT_TRUE(done.wait(kva::test::longEnough()));
    EXPECT_FALSE(w->isSettling());
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(boxes.calls.isEmpty());
}

TEST_F(SettlementWindow, AnEmployeeAddedWhileOpenIsSettledByTheNextRun) {
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    settle(w);
    exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES ('E3', '0003', 'Ida Roe', 'Works')");
    settle(w);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ID = '0003'").toInt(), 3);
    EXPECT_EQ(w->FgProcess->model()->rowCount(), 9);
}

// Days without a row (an unknown shift code) and leave that was not applied
// are named in one box after the run, each with its card, day and reason;
// a long list shows its start in the box and all of it in the details.
TEST_F(SettlementWindow, DaysARunLeftOutAreNamedInOneBox) {
    auto setCode = [](const QDate& day, const char* code) {
        exec(QString("UPDATE ClassType SET %1 = ? WHERE \"Month\" = ?")
                 .arg(kva::db::quoteIdent(kva::calendar::dayCell(day))),
             {code, kva::calendar::monthKey(day)});
    };
    for (QDate d = kLast; d <= kLast.addDays(5); d = d.addDays(1)) setCode(d, "X");
    // An entry is read for its day and the day before (a night shift's leave
    // may reach into the next day): on the range's first day it is met once.
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime)"
         " VALUES ('0001', 'Sick', '2025-03-03 00:00:00', '2025-03-03 00:00:00', '1500', '1400')");
    const QString leaveNumber = scalar("SELECT KeyinEntryNbr FROM Keyin").toString();
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);

    settleUntilIdle(w, kFirst, kLast);
    ASSERT_EQ(boxes.calls.size(), 1) << boxes.prompts().join("\n").toStdString();
    const kva::MsgBoxCall box = boxes.calls[0];
    EXPECT_EQ(box.prompt,
              "These days could not be settled and have no row:\n"
              "card 0001, 2025/03/05: shift code \"X\" is not defined\n"
              "card 0002, 2025/03/05: shift code \"X\" is not defined\n"
              "\n"
              "Leave was not all applied on these days:\n"
              "card 0001, 2025/03/03: leave entry " + leaveNumber +
                  " (2025-03-03 1500 to 2025-03-03 1400) ends before it starts; it adds nothing");
    EXPECT_EQ(box.style, kva::vbExclamation);
    EXPECT_TRUE(box.detail.isEmpty());  // all of it is in the box
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process WHERE ProcDate >= '2025-03-05'").toInt(), 0);

    // Six days of two employees: ten lines in the box, all twelve in its details.
    boxes.calls.clear();
    exec("DELETE FROM Keyin");
    settleUntilIdle(w, kLast, kLast.addDays(5));
    ASSERT_EQ(boxes.calls.size(), 1);
    const QStringList shown = boxes.calls[0].prompt.split('\n');
    const QStringList all = boxes.calls[0].detail.split('\n');
    ASSERT_EQ(shown.size(), 1 + 10 + 1 + 2);
    EXPECT_EQ(shown[10], "card 0002, 2025/03/09: shift code \"X\" is not defined");
    EXPECT_EQ(shown[11], "... and 2 more");
    EXPECT_EQ(shown[13], "The full list is in the details and in the error log.");
    ASSERT_EQ(all.size(), 1 + 12);
    EXPECT_EQ(all[0], shown[0]);
    EXPECT_EQ(all[12], "card 0002, 2025/03/10: shift code \"X\" is not defined");

    // A run that leaves nothing out shows no box.
    boxes.calls.clear();
    setCode(kLast, "H");
    settleUntilIdle(w, kLast, kLast);
    EXPECT_TRUE(boxes.calls.isEmpty()) << boxes.prompts().join("\n").toStdString();
}

// Another program holds the site database past the busy time-out: the clerk
// is told so, and that the run changed nothing; Cancel leaves it so, and
// Retry, once the other program has let go, settles the same range.
TEST_F(SettlementWindow, AnotherProgramsLockIsToldAndRetrySettlesTheSameRange) {
    kva::test::ScopedBusyTimeout shortWait(50);
    QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
    ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE"));
    bool held = true;
    QList<kva::MsgBoxCall> calls;
    QList<int> rowsAtBox;
    struct Restore {
        ~Restore() { kva::setMsgBoxHandler({}); }
    } restore;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        calls << c;
        rowsAtBox << scalar("SELECT COUNT(*) FROM Process").toInt();
        // The first box is answered Cancel; the second once the other program
        // has let go, with Retry.
        if (calls.size() == 1) return int(kva::vbCancel);
        if (held) held = !kva::db::exec(other, "COMMIT");
        return int(kva::vbRetry);
    });
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);

    settleUntilIdle(w, kFirst, kLast);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].style, kva::vbRetryCancel | kva::vbExclamation);
    EXPECT_EQ(calls[0].prompt, "Another program is writing the site database and has held it longer than the "
                               "settlement can wait. Nothing of this run was changed.\nTry again?");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 0);

    // Pressed again while the lock is still held: the same box; the other
    // program lets go, and Retry settles the range.
    settleUntilIdle(w, kFirst, kLast);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].prompt, calls[0].prompt);
    EXPECT_EQ(rowsAtBox, (QList<int>{0, 0}));
    EXPECT_FALSE(held);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 6);
    EXPECT_EQ(tc::test::rows("SELECT MIN(ProcDate), MAX(ProcDate) FROM Process"),
              QStringList{"2025-03-03 00:00:00|2025-03-05 00:00:00"});
}

// Break off while the run waits for another program's lock ends the wait at
// once: no box asks anything, and the day keeps its rows as they were.
TEST_F(SettlementWindow, BreakOffEndsTheWaitForAnotherProgramsLock) {
    // Far longer than the test waits for the run to end.
    kva::test::ScopedBusyTimeout longWait(kva::test::patienceMs(10 * kva::test::kLongEnoughMs));
    QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
    ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE"));
    struct Release {
        QSqlDatabase db;
        ~Release() { kva::db::exec(db, "ROLLBACK"); }
    } release{other};
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    w->DTSdate->setDate(kFirst);
    w->DTEdate->setDate(kFirst);
    w->cmdProccess->click();
    // Both employees of the day are judged: the run now waits to write them.
    ASSERT_TRUE(kva::test::waitUntil([w] { return w->ProgBar1->maximum() == 2 && w->ProgBar1->value() == 2; }));
    EXPECT_FALSE(w->cmdProccess->isEnabled());
    w->cmdCancel->click();
    ASSERT_TRUE(kva::test::waitUntil([w] { return w->cmdProccess->isEnabled(); }));
    EXPECT_TRUE(boxes.calls.isEmpty()) << boxes.prompts().join("\n").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt(), 0);
}

// Closed in the middle of a run: the run stops, nothing is left half
// written, and the menus come back.
TEST_F(SettlementWindow, ClosingDuringARunStopsIt) {
    frmProccess* w = open("Process");
    ASSERT_TRUE(w);
    w->DTSdate->setDate(kFirst);
    w->DTEdate->setDate(kFirst.addDays(60));
    w->cmdProccess->click();
    closeByFrame();
    EXPECT_TRUE(disabledMenus().isEmpty());
    EXPECT_EQ(onButtons(), (QList<int>{13}));
    // Whole days only: two rows a day.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Process").toInt() % 2, 0);
}

// The program's close question answered Yes closes the window with the rest.
TEST_F(SettlementWindow, ClosingTheProgramClosesTheWindow) {
    open("Process");
    int exits = 0;
    kva::setExitHook([&](int) { ++exits; });
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbYes); });
    QCloseEvent e;
    QCoreApplication::sendEvent(main.get(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_EQ(exits, 1);
    main.reset();  // the window and its run go with the frame
    kva::setExitHook({});
}

} // namespace
