// The leave form, the employee finder and the maintenance window reached the
// way an operator reaches them: the main window's menus and toolbar on a
// real site, every box recorded and answered.
#include "common/runquery.h"
#include "platform/clock.h"
#include "platform/spreadsheet.h"
#include "tallyclock/leave/frmfinder.h"
#include "tallyclock/leave/frmmaintain.h"
#include "tallyclock/leave/frmvactiontype.h"
#include "tallyclock/leave/register.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/filedialogs.h"
#include "tests/support/localzone.h"
#include "tests/support/mutate.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>


namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::rows;
using tc::test::scalar;


class Answers {
public:
    Answers() {
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            calls << c;
            return (c.style & 7) == kva::vbYesNo ? int(answer) : int(kva::vbOK);
        });
    }
    ~Answers() { kva::setMsgBoxHandler({}); }
    QStringList prompts() const {
        QStringList p;
        for (const auto& c : calls) p << c.prompt;
        return p;
    }
    QString last() const { return calls.isEmpty() ? QString() : calls.last().prompt; }
    QList<kva::MsgBoxCall> calls;
    kva::MsgAnswer answer = kva::vbNo;
};

class LeaveForms : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        exec("INSERT INTO Employee (ID, EmpID, Name) VALUES ('00000001', 'E1', 'Lin Mei'), ('00000002', 'E2', 'Tom Berg'),"
             " ('00000012', 'E12', 'Ann Li'), ('00000120', 'E120', 'Bo Chen')");
        shell.EmployeeRs.Requery();
        tc::registerLeaveWindows();
        main = std::make_unique<tc::MDIMain>(shell, nullptr, QSize(1024, 768));
        main->show();
    }
    void TearDown() override {
        main.reset();
        tc::registerScreen(tc::kLeaveWindow, {});
        tc::registerWindow(tc::kFinderWindow, {});
        tc::registerWindow(tc::kMaintainWindow, {});
    }
    tc::frmVactionType* openLeave(const char* menu) {
        main->menuAction(menu)->trigger();
        return dynamic_cast<tc::frmVactionType*>(main->openScreen(tc::kLeaveWindow));
    }
    template <class W>
    W* openPlain(const char* window) {
        return qobject_cast<W*>(main->openWindow(window));
    }
    void click(int button) {
        ASSERT_TRUE(main->button(button)->isEnabled()) << "button " << button;
        main->button(button)->trigger();
    }
    bool on(int button) { return main->button(button)->isEnabled(); }
    void closeWindow(const char* window) {
        QWidget* w = main->openWindow(window);
        ASSERT_TRUE(w);
        ASSERT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget())->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(main->openWindow(window));
    }
    QDate today() { return kva::appClock().now().date(); }
    // Until the maintenance window's runs have ended and handed their
    // outcome over: once the workers have ended their outcomes are queued,
    // and an outcome may start the next run (a deletion after its count).
    static void settle(QPointer<tc::frmMaintain> m) {
        while (m && m->running()) {
            kva::waitForQueries();
            QCoreApplication::sendPostedEvents();
        }
    }

    kva::test::TestSite site;
    ForcedLanguage lang{"en"};
    Answers answers;
    tc::Shell shell;
    std::unique_ptr<tc::MDIMain> main;
};

// ---- the leave entries (screen 1) ----

TEST_F(LeaveForms, LeaveEntriesAreAddedEditedAndDeletedThroughTheToolbarWithTheRefusals) {
    tc::frmVactionType* f = openLeave("Vaction");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    EXPECT_EQ(shell.ActiveScreen, 1);
    // A card without entries shows its defaults.
    EXPECT_EQ(c.TxtNum->text(), "00000001");
    EXPECT_EQ(c.TxtName->text(), "Lin Mei");
    EXPECT_EQ(c.DTStart->value(), today());
    EXPECT_EQ(c.DTEnd->value(), today());
    EXPECT_EQ(QStringList({c.CboShour->currentText(), c.CboSmin->currentText(), c.CboEhour->currentText(),
                           c.CboEmin->currentText(), c.CboAkind->currentText()}),
              (QStringList{"09", "00", "18", "00", ""}));
    EXPECT_EQ(c.CboAkind->count(), 14);
    EXPECT_FALSE(on(6));
    EXPECT_FALSE(on(7));

    click(5);
    c.CboAkind->setCurrentText("Leave3");
    // An hour that is none is refused naming its box and what it holds.
    auto startHour = [](const QString& text) {
        return tc::GetWord(1518) + "\r\n" + tc::GetWord(119).trimmed() + " " + tc::GetWord(124).trimmed() + ": \"" +
               text + "\"";
    };
    const struct {
        const char* hour;
        int endDays;
        QString refusal;
    } refusals[] = {{"24", 0, startHour("24")}, {"7", 0, startHour("7")}, {"08", -1, tc::GetWord(3431)}};
    for (const auto& r : refusals) {
        c.CboShour->setEditText(r.hour);
        c.DTEnd->setDate(today().addDays(r.endDays));
        click(8);
        EXPECT_EQ(answers.last(), r.refusal) << r.hour;
        EXPECT_TRUE(on(8));  // still adding
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    c.DTEnd->setDate(today().addDays(1));
    // The start hour typed as an input method in its full-width mode commits
    // it, into the box's text selected whole: read as 13.
    QLineEdit* hour = c.CboShour->lineEdit();
    QTest::mouseClick(hour, Qt::LeftButton, {}, QPoint(hour->width() / 2, hour->height() / 2));
    QTest::keyClick(hour, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("１３"));
    QCoreApplication::sendEvent(hour, &commit);
    ASSERT_EQ(c.CboShour->currentText(), QString::fromUtf8("１３"));
    answers.calls.clear();
    click(8);
    EXPECT_EQ(answers.prompts(), QStringList());
    EXPECT_FALSE(on(8));
    EXPECT_FALSE(c.DTStart->isEnabled());
    EXPECT_EQ(rows("SELECT CardNumber, LeaveName, ClerkName, STime, ETime FROM Keyin"),
              (QStringList{"00000001|Leave3|Lin Mei|1300|1800"}));
    EXPECT_EQ(f->DbVaction->rowCount(), 1);
    EXPECT_TRUE(on(6) && on(7));

    click(7);
    c.CboEhour->setEditText("17");
    c.CboEmin->setEditText(QString::fromUtf8("٣٠"));  // Arabic-Indic
    click(8);
    EXPECT_EQ(rows("SELECT STime, ETime FROM Keyin"), (QStringList{"1300|1730"}));

    answers.answer = kva::vbNo;
    click(6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 1);
    answers.answer = kva::vbYes;
    click(6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    EXPECT_EQ(f->DbVaction->rowCount(), 0);

    // Next employee, then closing during an add stores nothing.
    click(3);
    EXPECT_EQ(c.TxtNum->text(), "00000002");
    click(5);
    c.CboAkind->setCurrentText("Leave1");
    closeWindow(tc::kLeaveWindow);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    for (int b = 1; b <= 11; ++b) EXPECT_FALSE(on(b)) << b;
}

// Whatever way the clerk leaves the leave tab and comes back, and whatever
// reads its list again, Edit and Delete act on the entry the clerk picked
// and still sees selected; the others stay as they were.
TEST_F(LeaveForms, EditAndDeleteActOnThePickedEntryAfterEveryWayAwayAndBack) {
    tc::frmVactionType* f = nullptr;
    const auto viaTab = [&](int tab) {
        return [&, tab] {
            f->SSTVaction->setCurrentIndex(tab);
            f->SSTVaction->setCurrentIndex(0);
        };
    };
    const auto viaMenus = [&](const char* away) {
        return [&, away] {
            main->menuAction(away)->trigger();
            main->menuAction("Vaction")->trigger();
        };
    };
    // A deletion in the maintenance window that finds nothing still reads
    // the leave list again.
    const auto viaMaintenance = [&] {
        main->menuAction("Maintain")->trigger();
        QPointer<tc::frmMaintain> m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
        ASSERT_TRUE(m);
        m->SSTab1->setCurrentIndex(2);
        m->dpStart2->setDate(QDate(2026, 1, 1));
        m->dpEnd2->setDate(QDate(2026, 1, 2));
        m->chkDelKeyin->setChecked(true);
        m->chkDelAll->setChecked(true);
        m->CmdDel->click();
        settle(m);
        EXPECT_EQ(answers.last(), tc::GetWord(931) + "\r\n" + tc::GetWord(3435).arg(0).arg(0));
        closeWindow(tc::kMaintainWindow);
    };
    const struct {
        const char* way;
        std::function<void()> awayAndBack;
    } ways[] = {
        {"the corrections tab", viaTab(2)},
        {"the kinds tab", viaTab(1)},
        {"the corrections menu", viaMenus("PatchSlideData")},
        {"the kinds menu", viaMenus("Keyin")},
        {"the leave menu again", viaMenus("Vaction")},
        {"the maintenance window's reload", viaMaintenance},
    };
    answers.answer = kva::vbYes;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        exec("DELETE FROM Keyin");
        exec("INSERT INTO Keyin (KeyinEntryNbr, CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime)"
             " VALUES (20, '00000001', 'Leave1', 'x', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1200'),"
             " (21, '00000001', 'Leave2', 'x', '2026-03-04 00:00:00', '2026-03-04 00:00:00', '1300', '1800'),"
             " (22, '00000001', 'Leave3', 'x', '2026-03-05 00:00:00', '2026-03-06 00:00:00', '2200', '0600')");
        f = openLeave("Vaction");
        ASSERT_TRUE(f);
        tc::LeaveControls& c = *f->leave();
        QTableWidget* g = f->DbVaction;
        ASSERT_EQ(g->rowCount(), 3);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 0)).center());
        // What the clerk sees: the third row selected, its values in the fields.
        const auto seesTheThird = [&] {
            EXPECT_EQ(g->currentRow(), 2);
            EXPECT_EQ(g->selectionModel()->selectedRows().size(), 1);
            EXPECT_TRUE(g->item(2, 0)->isSelected());
            EXPECT_EQ(c.DTStart->value(), QDate(2026, 3, 5));
            EXPECT_EQ(c.CboEhour->currentText() + c.CboEmin->currentText(), "0600");
        };
        seesTheThird();
        w.awayAndBack();
        ASSERT_EQ(shell.ActiveScreen, 1);
        seesTheThird();
        click(7);
        c.CboEhour->setEditText("07");
        click(8);
        EXPECT_EQ(rows("SELECT KeyinEntryNbr, StartDate, EndDate, STime, ETime FROM Keyin ORDER BY 1"),
                  (QStringList{"20|2026-03-03 00:00:00|2026-03-03 00:00:00|0900|1200",
                               "21|2026-03-04 00:00:00|2026-03-04 00:00:00|1300|1800",
                               "22|2026-03-05 00:00:00|2026-03-06 00:00:00|2200|0700"}));
        w.awayAndBack();
        EXPECT_EQ(g->currentRow(), 2);
        EXPECT_EQ(c.CboEhour->currentText() + c.CboEmin->currentText(), "0700");
        click(6);
        EXPECT_EQ(rows("SELECT KeyinEntryNbr FROM Keyin ORDER BY 1"), (QStringList{"20", "21"}));
        closeWindow(tc::kLeaveWindow);
    }
}

// The corrections tab keeps the picked correction the same ways.
TEST_F(LeaveForms, ACorrectionEditActsOnThePickedOneAfterTheWaysAwayAndBack) {
    answers.answer = kva::vbYes;
    const QString st = tc::GetWord(163);
    exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000001', 'Lin Mei', '2026-03-03 08:00:00', ?, 0),"
         " ('00000001', 'Lin Mei', '2026-03-04 08:00:00', ?, 0), ('00000001', 'Lin Mei', '2026-03-05 08:00:00', ?, 0)",
         {st, st, st});
    tc::frmVactionType* f = openLeave("PatchSlideData");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    QTableWidget* g = f->DBPatchSlideData;
    ASSERT_EQ(g->rowCount(), 3);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 0)).center());
    f->SSTVaction->setCurrentIndex(0);
    main->menuAction("PatchSlideData")->trigger();
    main->menuAction("Maintain")->trigger();
    QPointer<tc::frmMaintain> m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
    ASSERT_TRUE(m);
    m->SSTab1->setCurrentIndex(2);
    m->dpStart2->setDate(QDate(2026, 1, 1));
    m->dpEnd2->setDate(QDate(2026, 1, 2));
    m->chkDelPhData->setChecked(true);
    m->chkDelAll->setChecked(true);
    m->CmdDel->click();
    settle(m);
    closeWindow(tc::kMaintainWindow);
    ASSERT_EQ(shell.ActiveScreen, 3);
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(c.DTSdate2->value(), QDate(2026, 3, 5));
    click(7);
    c.CboHour->setEditText("09");
    click(8);
    EXPECT_EQ(rows("SELECT Date FROM Access WHERE Status = ? ORDER BY 1", {st}),
              (QStringList{"2026-03-03 08:00:00", "2026-03-04 08:00:00", "2026-03-05 09:00:00"}));
    // The list read again shows selected the correction its fields show.
    ASSERT_GE(g->currentRow(), 0);
    EXPECT_EQ(g->item(g->currentRow(), 2)->text().left(10), c.DTSdate2->value()->toString("yyyy/MM/dd"));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 0)).center());
    f->SSTVaction->setCurrentIndex(1);
    f->SSTVaction->setCurrentIndex(2);
    click(6);
    EXPECT_EQ(rows("SELECT Date FROM Access WHERE Status = ? ORDER BY 1", {st}),
              (QStringList{"2026-03-03 08:00:00", "2026-03-04 08:00:00"}));
    closeWindow(tc::kLeaveWindow);
}

// A date box reached the way a clerk reaches it: a click on its text, after
// `chars` characters; each key typed then, and no Enter (the toolbar's Save
// takes no focus from the box).
void typeAfterClick(QDateTimeEdit* box, int chars, const char* text) {
    QLineEdit* line = box->findChild<QLineEdit*>();
    const int x = line->textMargins().left() + line->fontMetrics().horizontalAdvance(line->text().left(chars)) + 3;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClicks(box, text);
}

TEST_F(LeaveForms, ASaveWithARefusedDateStoresNothingAndSaysWhy) {
    QApplication::setActiveWindow(main.get());
    tc::frmVactionType* f = openLeave("Vaction");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    click(5);
    c.CboAkind->setCurrentText("Leave3");
    // A day February lacks, typed inside the old date: refused at Save.
    typeAfterClick(c.DTStart, 6, "2026/2/31");
    click(8);
    EXPECT_TRUE(answers.last().contains("2026/2/31")) << qPrintable(answers.last());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    EXPECT_TRUE(on(8));  // still adding
    EXPECT_TRUE(c.DTStart->hasFocus());
    // Whole dates typed after Shift+Tab and after a click at the end are stored as typed.
    answers.calls.clear();
    c.DTEnd->setFocus();
    QTest::keyClick(c.DTEnd, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(c.DTStart->hasFocus());
    QTest::keyClicks(c.DTStart, "2026/3/20");
    typeAfterClick(c.DTEnd, 10, "2026-3-21");
    click(8);
    EXPECT_TRUE(answers.calls.isEmpty()) << qPrintable(answers.last());
    EXPECT_EQ(rows("SELECT StartDate, EndDate FROM Keyin"), (QStringList{"2026-03-20 00:00:00|2026-03-21 00:00:00"}));

    // A corrected swipe the same way.
    answers.calls.clear();
    f->SSTVaction->setCurrentIndex(2);
    ASSERT_EQ(shell.ActiveScreen, 3);
    click(5);
    typeAfterClick(c.DTSdate2, 6, "2026/13/2");
    click(8);
    EXPECT_TRUE(answers.last().contains("2026/13/2")) << qPrintable(answers.last());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access").toInt(), 0);
    EXPECT_TRUE(on(8));
}

// Times keyed on a clock-change night, in the hour the change skips (which a
// clock on the wall not yet moved shows), at the midnight it skips and in the
// hour repeated in autumn: stored, checked and shown as under UTC.
TEST_F(LeaveForms, TimesOfAClockChangeNightAreKeptAsUnderUtc) {
    const struct {
        const char* zone;
        QDate day;           // of the change
        const char* in;      // a time of the changed hour, "HHmm"
        const char* later;   // later in it
        const char* earlier; // earlier in it
    } cases[] = {
        {"Europe/Berlin", QDate(2025, 3, 30), "0230", "0240", "0210"},
        {"Europe/Berlin", QDate(2025, 10, 26), "0230", "0240", "0210"},
        {"America/Santiago", QDate(2025, 9, 7), "0045", "0050", "0010"},
    };
    auto hm = [](const char* t) { return std::pair{QString::fromLatin1(t, 2), QString::fromLatin1(t + 2, 2)}; };
    // What the clerk is told and what is stored, keying: a leave from 22:00
    // the evening before to `in`, one from `later` back to `earlier`, then a
    // correction at `in` twice, then moved to `later`.
    auto keyed = [&](const auto& r) {
        for (const char* t : {"Keyin", "Access"}) exec(QString("DELETE FROM %1").arg(t));
        answers.calls.clear();
        QStringList out;
        tc::frmVactionType* f = openLeave("Vaction");
        EXPECT_TRUE(f);
        if (!f) return out;
        tc::LeaveControls& c = *f->leave();
        auto leave = [&](const QDate& from, const char* fromTime, const char* toTime) {
            click(5);
            c.CboAkind->setCurrentText("Leave3");
            c.DTStart->setDate(from);
            c.CboShour->setEditText(hm(fromTime).first);
            c.CboSmin->setEditText(hm(fromTime).second);
            c.DTEnd->setDate(r.day);
            c.CboEhour->setEditText(hm(toTime).first);
            c.CboEmin->setEditText(hm(toTime).second);
            click(8);
            out << "leave: " + answers.last();
            if (on(8)) click(9);  // refused: the add given up
            answers.calls.clear();
        };
        leave(r.day.addDays(-1), "2200", r.in);
        leave(r.day, r.later, r.earlier);
        out << rows("SELECT StartDate, STime, EndDate, ETime FROM Keyin ORDER BY KeyinEntryNbr");

        f->SSTVaction->setCurrentIndex(2);
        auto correction = [&](const char* time, int button) {
            click(button);
            c.DTSdate2->setDate(r.day);
            c.CboHour->setEditText(hm(time).first);
            c.CboMin->setEditText(hm(time).second);
            click(8);
            out << "correction: " + answers.last();
            if (on(8)) click(9);
            answers.calls.clear();
            // The row picked shows its day and time.
            out << QString("shown: %1 %2:%3 %4")
                       .arg(c.DTSdate2->value().value_or(QDate()).toString(Qt::ISODate), c.CboHour->currentText(), c.CboMin->currentText(),
                            f->DBPatchSlideData->rowCount() ? f->DBPatchSlideData->item(0, 2)->text() : QString());
        };
        correction(r.in, 5);
        correction(r.in, 5);
        correction(r.later, 7);
        out << rows("SELECT ID, Date FROM Access");
        closeWindow(tc::kLeaveWindow);
        return out;
    };
    for (const auto& r : cases) {
        SCOPED_TRACE(std::string(r.zone) + " " + r.day.toString(Qt::ISODate).toStdString());
        QStringList utc;
        {
            LocalZone zone("UTC");
            utc = keyed(r);
        }
        const QString day = r.day.toString(Qt::ISODate), eve = r.day.addDays(-1).toString(Qt::ISODate);
        const QString in = hm(r.in).first + ":" + hm(r.in).second, later = hm(r.later).first + ":" + hm(r.later).second;
        const QString shownDay = r.day.toString("yyyy/MM/dd");
        EXPECT_EQ(utc, (QStringList{"leave: ", "leave: " + tc::GetWord(3431),
                                    eve + " 00:00:00|2200|" + day + " 00:00:00|" + r.in, "correction: ",
                                    "shown: " + day + " " + in.left(2) + ":" + in.right(2) + " " + shownDay + " " + in + ":00",
                                    "correction: " + tc::GetWord(913) + "\r\n" + tc::GetWord(914),
                                    "shown: " + day + " " + in.left(2) + ":" + in.right(2) + " " + shownDay + " " + in + ":00",
                                    "correction: ",
                                    "shown: " + day + " " + later.left(2) + ":" + later.right(2) + " " + shownDay + " " +
                                        later + ":00",
                                    "00000001|" + day + " " + later + ":00"}));
        LocalZone zone(r.zone);
        EXPECT_EQ(keyed(r), utc);
    }
}

// ---- the leave kinds (screen 2) ----

TEST_F(LeaveForms, AKindRenameRenamesItsEntriesAndTheComboAtOnceAndARefusalKeepsTheEdit) {
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
         " ('00000001', 'Leave1', '2026-01-02 00:00:00', '2026-01-02 00:00:00', '0900', '1800'),"
         " ('00000002', 'Leave1', '2026-01-03 00:00:00', '2026-01-03 00:00:00', '0900', '1800'),"
         " ('00000001', 'Leave2', '2026-01-04 00:00:00', '2026-01-04 00:00:00', '0900', '1800')");
    tc::frmVactionType* f = openLeave("Keyin");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    EXPECT_EQ(shell.ActiveScreen, 2);
    EXPECT_EQ(f->SSTVaction->currentIndex(), 1);
    EXPECT_EQ(f->TxtVnum->text(), "1");
    EXPECT_EQ(c.TxtVname->text(), "Leave1");

    click(7);
    EXPECT_TRUE(c.TxtVname->isEnabled());
    EXPECT_FALSE(f->DBAkind->isEnabled());  // the list waits for the edit
    c.TxtVname->setText("Sick");
    c.TxtVmone->setText("paid");
    click(8);
    EXPECT_EQ(rows("SELECT LeaveName FROM Keyin ORDER BY StartDate"), (QStringList{"Sick", "Sick", "Leave2"}));
    EXPECT_EQ(rows("SELECT KindName, KindMone FROM Akind WHERE KindNbr = '1'"), (QStringList{"Sick|paid"}));
    EXPECT_GE(c.CboAkind->findText("Sick"), 0);
    EXPECT_LT(c.CboAkind->findText("Leave1"), 0);
    EXPECT_TRUE(f->DBAkind->isEnabled());
    EXPECT_TRUE(on(7));
    EXPECT_FALSE(on(8));

    // A name another kind bears is refused; the edit stays open.
    click(7);
    c.TxtVname->setText("Leave2");
    click(8);
    EXPECT_EQ(answers.last(), tc::GetWord(913) + "\r\n" + tc::GetWord(914));
    EXPECT_TRUE(on(8));
    EXPECT_EQ(scalar("SELECT KindName FROM Akind WHERE KindNbr = '1'").toString(), "Sick");
    // Changing tabs drops the edit and shows the stored name again.
    f->SSTVaction->setCurrentIndex(0);
    EXPECT_EQ(shell.ActiveScreen, 1);
    EXPECT_FALSE(c.TxtVname->isEnabled());
    EXPECT_EQ(c.TxtVname->text(), "Sick");
    EXPECT_FALSE(on(8));

    // So does an add on the leave tab.
    click(5);
    c.CboAkind->setCurrentText("Sick");
    f->SSTVaction->setCurrentIndex(2);
    EXPECT_EQ(shell.ActiveScreen, 3);
    EXPECT_FALSE(c.DTStart->isEnabled());
    EXPECT_FALSE(on(8));
    f->SSTVaction->setCurrentIndex(0);
    EXPECT_FALSE(on(8));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 3);
}

// Two kinds whose names differ only by a full-width blank: the lists show
// them apart, and an entry of either is stored, shown and picked under its
// own kind.
TEST_F(LeaveForms, KindsShownAlikeAreListedApartAndAnEntryKeepsItsOwn) {
    const QString twin = QString("Leave1") + QChar(0x3000);
    exec("UPDATE Akind SET KindName = ? WHERE KindNbr = '2'", {twin});
    tc::frmVactionType* f = openLeave("Vaction");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    ASSERT_GE(c.CboAkind->findText("Leave1[U+3000]"), 0);
    ASSERT_GE(c.CboAkind->findText("Leave1"), 0);
    click(5);
    c.CboAkind->setCurrentText("Leave1[U+3000]");
    click(8);
    EXPECT_EQ(rows("SELECT LeaveName FROM Keyin"), QStringList{twin});
    ASSERT_EQ(f->DbVaction->rowCount(), 1);
    EXPECT_EQ(f->DbVaction->item(0, 1)->text(), "Leave1[U+3000]");
    c.CboAkind->setCurrentText("Leave3");
    f->DbVaction_Click();
    EXPECT_EQ(c.CboAkind->currentText(), "Leave1[U+3000]");

    f->SSTVaction->setCurrentIndex(1);
    QStringList names;
    for (int r = 0; r < f->DBAkind->rowCount(); ++r) names << f->DBAkind->item(r, 1)->text();
    EXPECT_EQ(names.mid(0, 2), (QStringList{"Leave1", "Leave1[U+3000]"}));
}

// ---- corrected swipes (screen 3) and the finder's pick there ----

TEST_F(LeaveForms, ACorrectionIsBlockedByASwipeOnTheMinuteNotByOneSecondsLater) {
    const QDate day(2026, 3, 2);
    exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000001', 'Lin Mei', '2026-03-02 08:00:37',"
         " 'Normal', 0), ('00000002', 'Tom Berg', '2026-03-02 08:00:00', 'Normal', 0)");
    tc::frmVactionType* f = openLeave("PatchSlideData");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    EXPECT_EQ(c.TxtNumber->text(), "00000001");
    EXPECT_EQ(c.txtEmpName->text(), "Lin Mei");
    EXPECT_EQ(c.CboHour->currentText(), "08");

    auto add = [&] {
        click(5);
        c.DTSdate2->setDate(day);
        c.CboHour->setEditText("08");
        c.CboMin->setEditText("00");
        click(8);
    };
    add();
    EXPECT_TRUE(answers.calls.isEmpty()) << qPrintable(answers.last());
    EXPECT_EQ(rows("SELECT ID, Date FROM Access WHERE Status = ?", {tc::GetWord(163)}),
              (QStringList{"00000001|2026-03-02 08:00:00"}));
    EXPECT_EQ(f->DBPatchSlideData->rowCount(), 1);

    // The finder puts the second employee on this screen.
    click(10);
    auto* finder = openPlain<tc::frmFinder>(tc::kFinderWindow);
    ASSERT_TRUE(finder);
    EXPECT_EQ(shell.ActiveScreen, 3);
    finder->pick(1);
    EXPECT_EQ(c.TxtNumber->text(), "00000002");
    EXPECT_EQ(c.txtEmpName->text(), "Tom Berg");
    EXPECT_EQ(f->DBPatchSlideData->rowCount(), 0);
    add();
    EXPECT_EQ(answers.last(), tc::GetWord(913) + "\r\n" + tc::GetWord(914));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE Status = ?", {tc::GetWord(163)}).toInt(), 1);
    closeWindow(tc::kFinderWindow);
    EXPECT_EQ(shell.ActiveScreen, 3);  // the finder leaves the screen alone
    closeWindow(tc::kLeaveWindow);
}

// An hour typed after a click into a box showing "08" ("21" makes "0821"),
// a plain "24" and a minute "60" typed after Tab are refused at Save, naming
// the box and what it holds: nothing is stored, the correction is still
// being added and its box has the focus. A time typed whole ("7" and "5",
// which no completion turns into "50") is stored as 07:05. A correction without its date (stored with none, or with
// an empty one, however it came) is listed and deleted by Del.
TEST_F(LeaveForms, ACorrectionWithAnHourThatIsNoHourIsRefusedAndOneWithoutADateIsDeleted) {
    QApplication::setActiveWindow(main.get());
    const QString st = tc::GetWord(163);
    tc::frmVactionType* f = openLeave("PatchSlideData");
    ASSERT_TRUE(f);
    tc::LeaveControls& c = *f->leave();
    click(5);
    c.DTSdate2->setDate(QDate(2026, 3, 2));
    QLineEdit* hour = c.CboHour->lineEdit();
    QLineEdit* minute = c.CboMin->lineEdit();
    ASSERT_EQ(c.CboHour->currentText(), "08");
    auto refused = [&](int box, const QString& text) {
        click(8);
        EXPECT_EQ(answers.last(), tc::GetWord(1518) + "\r\n" + tc::GetWord(box).trimmed() + ": \"" + text + "\"");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access").toInt(), 0);
        EXPECT_TRUE(on(8));  // still adding
        EXPECT_TRUE((box == 124 ? hour : minute)->hasFocus());
    };
    QTest::mouseClick(hour, Qt::LeftButton, {}, QPoint(hour->width() - 2, hour->height() / 2));
    QTest::keyClicks(hour, "21");
    ASSERT_EQ(c.CboHour->currentText(), "0821");
    refused(124, "0821");
    QTest::keyClick(hour, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hour, "24");
    ASSERT_EQ(c.CboHour->currentText(), "24");
    refused(124, "24");
    QTest::keyClick(hour, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hour, "7");
    QTest::keyClick(hour, Qt::Key_Tab);
    ASSERT_TRUE(minute->hasFocus());
    QTest::keyClicks(minute, "60");
    refused(125, "60");
    QTest::keyClick(minute, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(minute, "5");
    answers.calls.clear();
    click(8);
    EXPECT_TRUE(answers.calls.isEmpty()) << qPrintable(answers.last());
    EXPECT_EQ(rows("SELECT ID, Date FROM Access WHERE Status = ?", {st}), QStringList{"00000001|2026-03-02 07:05:00"});
    EXPECT_FALSE(on(8));

    // Two corrections of the second card without a date, and one of the
    // first: the finder shows the second card's, Del takes them.
    exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000002', 'Tom Berg', NULL, ?, 0),"
         " ('00000002', 'Tom Berg', '', ?, 0), ('00000001', 'Lin Mei', NULL, ?, 0)",
         {st, st, st});
    click(10);
    auto* finder = openPlain<tc::frmFinder>(tc::kFinderWindow);
    ASSERT_TRUE(finder);
    finder->pick(1);
    closeWindow(tc::kFinderWindow);
    QTableWidget* g = f->DBPatchSlideData;
    ASSERT_EQ(g->rowCount(), 2);
    answers.answer = kva::vbYes;
    answers.calls.clear();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 0)).center());
    click(6);
    EXPECT_EQ(answers.prompts(), QStringList{tc::GetWord(908)});
    EXPECT_EQ(g->rowCount(), 0);
    EXPECT_EQ(rows("SELECT ID, Date FROM Access WHERE Status = ? ORDER BY Date", {st}),
              (QStringList{"00000001|<null>", "00000001|2026-03-02 07:05:00"}));
    closeWindow(tc::kLeaveWindow);
}

// ---- the finder ----

TEST_F(LeaveForms, TheFinderSearchesOnItsKeysAndAPickMovesTheLeaveScreen) {
    tc::frmVactionType* f = openLeave("Vaction");
    ASSERT_TRUE(f);
    EXPECT_TRUE(on(10));
    click(10);
    auto* finder = openPlain<tc::frmFinder>(tc::kFinderWindow);
    ASSERT_TRUE(finder);
    EXPECT_TRUE(finder->OptID->isChecked());
    QTableWidget* g = finder->DgFinder;
    EXPECT_EQ(g->rowCount(), 4);

    QTest::keyClick(finder->txtID, Qt::Key_1);  // searches ""
    EXPECT_EQ(g->rowCount(), 4);
    QTest::keyClick(finder->txtID, Qt::Key_2);  // searches "1"
    EXPECT_EQ(g->rowCount(), 3);
    EXPECT_EQ(finder->txtID->text(), "12");
    QTest::keyClick(finder->txtID, Qt::Key_Return);  // searches "12"
    EXPECT_EQ(g->rowCount(), 2);

    finder->optName->click();
    finder->txtID->clear();
    QTest::keyClicks(finder->txtID, "Li");  // letters wait
    EXPECT_EQ(g->rowCount(), 2);
    QTest::keyClick(finder->txtID, Qt::Key_Space);  // searches "Li", then types the blank
    EXPECT_EQ(g->rowCount(), 2);                    // Lin Mei, Ann Li
    EXPECT_EQ(finder->txtID->text(), "Li ");
    QTest::keyClick(finder->txtID, Qt::Key_Return);  // "Li " with its blank: nobody
    EXPECT_EQ(g->rowCount(), 0);

    // A pick of an employee added since the leave screen read its list.
    exec("INSERT INTO Employee (ID, EmpID, Name) VALUES ('00000099', 'E99', 'New Hire')");
    finder->txtID->setText("Hire");
    QTest::keyClick(finder->txtID, Qt::Key_Return);
    ASSERT_EQ(g->rowCount(), 1);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(0, 0)).center());
    EXPECT_EQ(f->leave()->TxtNum->text(), "00000099");
    EXPECT_EQ(f->leave()->TxtName->text(), "New Hire");
    EXPECT_EQ(shell.EmployeeRs.text("ID"), "00000099");
    closeWindow(tc::kFinderWindow);
    closeWindow(tc::kLeaveWindow);
}

// ---- the maintenance window ----

TEST_F(LeaveForms, MaintenanceDeletesAsksFirstAndExportsAndImportsThroughItsButtons) {
    for (const char* card : {"00000001", "00000002"}) {
        exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES (?, 'x', '2026-03-02 00:00:00', ?, 0),"
             " (?, 'x', '2026-03-03 23:59:59', ?, 0), (?, 'x', '2026-03-03 12:00:00', 'Normal', 0)",
             {card, tc::GetWord(163), card, tc::GetWord(163), card});
        exec("INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime) VALUES"
             " (?, 'Leave1', 'x', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800')",
             {card});
    }
    main->menuAction("Maintain")->trigger();
    auto* m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FgEmp->rowCount(), 4);
    EXPECT_TRUE(m->txtfile[0]->isEnabled());
    EXPECT_FALSE(m->txtfile[1]->isEnabled());

    // Export both kinds as text, then import the leave file back.
    m->dpStart->setDate(QDate(2026, 3, 2));
    m->dpEnd->setDate(QDate(2026, 3, 3));
    m->chkKeyin->setChecked(true);
    m->chkPhData->setChecked(true);
    EXPECT_TRUE(m->txtfile[1]->isEnabled());
    m->txtfile[0]->setText(site.path("leave.txt"));
    m->txtfile[1]->setText(site.path("no/folder/swipes.txt"));
    m->cmdExport->click();
    settle(m);
    EXPECT_TRUE(answers.last().startsWith(tc::GetWord(3436))) << qPrintable(answers.last());
    EXPECT_FALSE(answers.prompts().join("\n").contains(tc::GetWord(1000)));
    // An existing file is replaced only on Yes, and nothing is added to it.
    m->txtfile[1]->setText(site.path("swipes.txt"));
    auto leaveFile = [&] {
        QFile f(site.path("leave.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray written = leaveFile();
    ASSERT_FALSE(written.isEmpty());
    answers.calls.clear();
    m->cmdExport->click();
    settle(m);
    EXPECT_EQ(answers.prompts(), QStringList{tc::GetWord(3454).arg(site.path("leave.txt"))});
    EXPECT_FALSE(QFile::exists(site.path("swipes.txt")));
    answers.answer = kva::vbYes;
    m->cmdExport->click();
    settle(m);
    answers.answer = kva::vbNo;
    EXPECT_TRUE(answers.last().startsWith(tc::GetWord(1000))) << qPrintable(answers.last());
    EXPECT_EQ(leaveFile(), written);

    // Delete the marked second card's rows, after a question that counts them.
    m->SSTab1->setCurrentIndex(2);
    m->dpStart2->setDate(QDate(2026, 3, 3));
    m->dpEnd2->setDate(QDate(2026, 3, 2));
    m->chkDelKeyin->setChecked(true);
    m->chkDelPhData->setChecked(true);
    m->CmdDel->click();
    EXPECT_EQ(answers.last(), tc::GetWord(3433));
    m->dpStart2->setDate(QDate(2026, 3, 2));
    m->dpEnd2->setDate(QDate(2026, 3, 3));
    QTableWidget* g = m->FgEmp;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 1)).center());
    EXPECT_TRUE(m->isMarked(1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 0)).center());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 0)).center());
    EXPECT_FALSE(m->isMarked(2));  // clicked twice: unmarked
    answers.answer = kva::vbNo;
    m->CmdDel->click();
    settle(m);
    EXPECT_EQ(answers.last(), tc::GetWord(3434).arg("2026/03/02", "2026/03/03").arg(1).arg(2));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access").toInt(), 6);
    answers.answer = kva::vbYes;
    m->CmdDel->click();
    settle(m);
    EXPECT_EQ(answers.last(), tc::GetWord(931) + "\r\n" + tc::GetWord(3435).arg(1).arg(2));
    EXPECT_EQ(rows("SELECT ID, Status FROM Access WHERE ID = '00000002'"), (QStringList{"00000002|Normal"}));
    EXPECT_EQ(rows("SELECT CardNumber FROM Keyin"), (QStringList{"00000001"}));

    // The import puts the second card's rows back from the exported files.
    exec("DELETE FROM Keyin");
    exec("DELETE FROM Access WHERE Status <> 'Normal'");
    m->SSTab1->setCurrentIndex(1);
    m->chkKeyin2->setChecked(true);
    m->chkPhData2->setChecked(true);
    m->txtfile[2]->setText(site.path("leave.txt"));
    m->txtfile[3]->setText(site.path("swipes.txt"));
    m->cmdImport->click();
    settle(m);
    EXPECT_TRUE(answers.last().startsWith(tc::GetWord(937))) << qPrintable(answers.last());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE Status = ?", {tc::GetWord(163)}).toInt(), 4);
    // A file with a bad line: the rejection is listed and word 937 stays away.
    QFile bad(site.path("bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("1,5,1,Leave1,x,0900,1800,2026/03/02,2026/03/02,,\r\n");
    bad.close();
    m->chkPhData2->setChecked(false);
    m->txtfile[2]->setText(site.path("bad.txt"));
    m->cmdImport->click();
    settle(m);
    EXPECT_FALSE(answers.last().contains(tc::GetWord(937)));
    EXPECT_TRUE(answers.last().contains("Line 1: " + tc::GetWord(3440))) << qPrintable(answers.last());
    // A spreadsheet's leave list saved as comma text: a clerk's name in quotes
    // with its comma and line break, no comma after a row's last cell.
    QFile saved(site.path("saved.csv"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("1,1234,2,Leave1,\"Lin, Mei\r\nnight\",0900,1800,2026/03/06,2026/03/06\r\n"
                "2,1234,2,Leave1,Bo,0900,1800,2026/03/07,2026/03/07\r\n");
    saved.close();
    m->txtfile[2]->setText(site.path("saved.csv"));
    m->cmdImport->click();
    settle(m);
    EXPECT_TRUE(answers.last().startsWith(tc::GetWord(937))) << qPrintable(answers.last());
    EXPECT_EQ(rows("SELECT ClerkName FROM Keyin WHERE StartDate >= '2026-03-06' ORDER BY StartDate"),
              (QStringList{"Lin, Mei\r\nnight", "Bo"}));
    // A worksheet with row 2 given twice is refused whole, naming the row.
    auto leaveRow = [](const char* row, const char* card) {
        QByteArray cells = QByteArray("<row r=\"") + row + "\">";
        for (const char* v : {row, card, "1", "Leave1", "x", "0900", "1800", "2026/03/02", "2026/03/02"})
            cells += QByteArray("<c t=\"str\"><v>") + v + "</v></c>";
        return cells + "</row>";
    };
    QFile twice(site.path("twice.xlsx"));
    ASSERT_TRUE(twice.open(QIODevice::WriteOnly));
    twice.write(kva::test::storedZip(
        kva::test::smallWorkbookParts({leaveRow("1", "1001"), leaveRow("2", "1002"), leaveRow("2", "1003")})));
    twice.close();
    const QStringList keyin = rows("SELECT CardNumber, StartDate FROM Keyin ORDER BY 1, 2");
    m->txtfile[2]->setText(site.path("twice.xlsx"));
    m->cmbWorksheets[2]->setEditText("Leave");
    m->cmdImport->click();
    settle(m);
    EXPECT_EQ(answers.last(), tc::GetWord(3445) + " " + site.path("twice.xlsx") +
                                  "\r\nxl/worksheets/sheet1.xml: row 2 is given twice");
    EXPECT_EQ(rows("SELECT CardNumber, StartDate FROM Keyin ORDER BY 1, 2"), keyin);
    closeWindow(tc::kMaintainWindow);
    EXPECT_EQ(shell.ActiveScreen, 0);
}

// A workbook name typed with blanks around it is the workbook the export
// writes: the question names that file, No keeps it byte for byte and Yes
// replaces it.
TEST_F(LeaveForms, AWorkbookNameTypedWithBlanksAroundItIsAskedAboutBeforeItIsReplaced) {
    exec("INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime) VALUES"
         " ('00000001', 'Leave1', 'x', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800')");
    const QString book = site.path("a.xlsx");
    auto bytes = [&] {
        QFile f(book);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile keep(book);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("the user's own workbook");
    }
    main->menuAction("Maintain")->trigger();
    QPointer<tc::frmMaintain> m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
    ASSERT_TRUE(m);
    m->dpStart->setDate(QDate(2026, 3, 2));
    m->dpEnd->setDate(QDate(2026, 3, 3));
    m->chkKeyin->click();
    ASSERT_TRUE(m->chkKeyin->isChecked());
    const struct {
        QString typed;
        kva::MsgAnswer answer;
    } cases[] = {
        {book + " ", kva::vbNo}, {" " + book, kva::vbNo}, {"  " + book + "  ", kva::vbNo}, {" " + book, kva::vbYes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable("\"" + c.typed + "\""));
        answers.calls.clear();
        answers.answer = c.answer;
        m->txtfile[0]->clear();
        QTest::keyClicks(m->txtfile[0], c.typed);
        ASSERT_EQ(m->txtfile[0]->text(), c.typed);
        m->cmdExport->click();
        settle(m);
        ASSERT_FALSE(answers.calls.isEmpty());
        EXPECT_EQ(answers.calls[0].prompt, tc::GetWord(3454).arg(book));
        if (c.answer == kva::vbNo) {
            EXPECT_EQ(answers.calls.size(), 1);  // nothing done, nothing said done
            EXPECT_EQ(bytes(), "the user's own workbook");
        } else {
            EXPECT_TRUE(answers.last().startsWith(tc::GetWord(1000))) << qPrintable(answers.last());
            QList<kva::SheetData> sheets;
            ASSERT_TRUE(kva::readXlsx(book, &sheets));
            EXPECT_EQ(sheets.value(0).cell(1, 1).toString(), "00000001");
        }
    }
}

TEST_F(LeaveForms, ClosingTheMaintenanceWindowDuringAnImportStopsItAndClosesOnceItHasEnded) {
    exec("INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime) VALUES"
         " ('00000001', 'Leave1', 'x', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800')");
    QFile file(site.path("leave.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1,5,1,Leave1,x,0900,1800,2026/03/02,2026/03/02,\r\n"
               "2,6,1,Leave1,x,0900,1800,2026/03/02,2026/03/02,\r\n");
    file.close();
    const QString keyin = "SELECT CardNumber, StartDate FROM Keyin ORDER BY 1";
    const QStringList before = rows(keyin);

    main->menuAction("Maintain")->trigger();
    auto* m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
    ASSERT_TRUE(m);
    auto* sub = qobject_cast<QMdiSubWindow*>(m->parentWidget());
    ASSERT_TRUE(sub);
    m->SSTab1->setCurrentIndex(1);
    m->chkKeyin2->setChecked(true);
    m->txtfile[2]->setText(site.path("leave.txt"));
    {
        // The site is held for writing here, so the import cannot take its
        // first line before the close has asked it to stop.
        kva::db::Transaction hold(kva::db::connection(), kva::db::Transaction::Write);
        ASSERT_TRUE(hold.ok()) << qPrintable(hold.error());
        m->cmdImport->click();
        EXPECT_TRUE(m->running());
        EXPECT_FALSE(m->cmdExport->isEnabled() || m->cmdImport->isEnabled() || m->CmdDel->isEnabled());
        m->cmdImport->click();  // no second run meanwhile
        EXPECT_FALSE(sub->close());  // the window waits for the run
        EXPECT_EQ(main->openWindow(tc::kMaintainWindow), m);
    }
    settle(m);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main->openWindow(tc::kMaintainWindow));
    EXPECT_FALSE(kva::queriesRunning());
    // The stopped file was rolled back, and the box said so.
    EXPECT_EQ(rows(keyin), before);
    ASSERT_EQ(answers.calls.size(), 1) << qPrintable(answers.prompts().join("\n"));
    EXPECT_TRUE(answers.last().startsWith(tc::GetWord(3446))) << qPrintable(answers.last());
}

// Each browse button of the maintenance window, walked into the site folder,
// leaves the program its locks on the open database and lists none of its
// files; each way out of the dialog chooses nothing.
TEST_F(LeaveForms, MaintenanceFileDialogsKeepTheDatabaseLocks) {
    QFile note(site.path("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    main->menuAction("Maintain")->trigger();
    QPointer<tc::frmMaintain> m = openPlain<tc::frmMaintain>(tc::kMaintainWindow);
    ASSERT_TRUE(m);
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    QCheckBox* const rows[] = {m->chkKeyin, m->chkPhData, m->chkKeyin2, m->chkPhData2};
    using kva::test::LeaveBy;
    const LeaveBy ways[] = {LeaveBy::Cancel, LeaveBy::Escape, LeaveBy::Close, LeaveBy::Cancel};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        rows[i]->setChecked(true);
        kva::test::FolderLook look;
        kva::test::lookIntoFolderWhenUp(site.folder(), ways[i], &look);
        m->cmdBrower[i]->click();
        ASSERT_TRUE(look.listed) << "the file dialog never listed the site folder";
        for (const QString& name : look.shown) EXPECT_FALSE(name.startsWith("KVA.db", Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
        EXPECT_TRUE(m->txtfile[i]->text().isEmpty());
    }
}

} // namespace
