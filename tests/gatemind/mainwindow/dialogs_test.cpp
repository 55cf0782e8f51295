// The main window's dialogs: the new-time-group command, the clock-adjust
// schedule, the receive windows, the alarm time zones and the start-up
// settings, each against the database and the settings store.
#include "common/schema.h"
#include "gatemind/collection/collect.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/mainwindow/dialogwords.h"
#include "gatemind/mainwindow/frmadjusttime.h"
#include "gatemind/mainwindow/frmalarmtimer.h"
#include "gatemind/mainwindow/frmrevschedule.h"
#include "gatemind/mainwindow/frmstartsetup.h"
#include "gatemind/mainwindow/newtimegroup.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>

using gm::Module1::GetWord;

namespace {

// Drives the main window's dialogs and their helper functions against a site database and a
// settings store that belong to one test. A test sets widgets or the typed answer, runs a command,
// and reads the outcome back from the tables, from a freshly loaded settings object and from the
// recorded message boxes. The fixture stands in for the operator: its handlers put each box in
// boxes, take replies from answers and hand typed to the input box. SetUp must create the schema
// before the upgrade and the test's own statements run, and TearDown removes the handlers because
// they point into the fixture.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        // DataKVA is a singleton that outlives a test, so it is reset here, before the upgrade and
        // the dialogs use it with this test's database.
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        // Every box is recorded, then answered from the front of answers. With nothing queued the
        // reply is vbOK, so a test that needs a Yes or a No must queue it before the command that
        // asks.
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return answers.isEmpty() ? int(kva::vbOK) : answers.takeFirst();
        });
        // Keeps the default the command offered, so a test can check it, and returns typed
        // whatever the question was. typed is not used up: a second command in the same test gets
        // the same answer.
        kva::setInputBoxHandler([this](const QString&, const QString&, const QString& def) {
            defaultAnswer = def;
            return typed;
        });
    }
    void TearDown() override {
        // Both handlers capture this, so they must be gone before the fixture is destroyed; a box
        // raised later would otherwise call into a dead object.
        kva::setMsgBoxHandler({});
        kva::setInputBoxHandler({});
        gm::DataKVA::instance().reset();
    }
    // ASSERT_TRUE returns from this helper only. A failing statement marks the test as failed, but
    // the test body goes on with the next line.
    void exec(const QString& sql, const QVariantList& v = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, v, &err)) << sql.toStdString() << ": " << err.toStdString();
    }
    // Collects the first column only, as text, so tests join several columns with || into one
    // value per row. A failing query is recorded as a failure and gives an empty list; row order
    // is whatever the statement's ORDER BY fixes.
    QStringList column(const QString& sql, const QVariantList& v = {}) {
        QSqlQuery q(db);
        QStringList out;
        EXPECT_TRUE(kva::db::exec(q, sql, v));
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // toInt turns a NULL or non-numeric result into 0, so the statements passed here should yield
    // a single number.
    int count(const QString& sql, const QVariantList& v = {}) { return kva::db::scalar(db, sql, v).toInt(); }
    QStringList prompts() const {
        QStringList p;
        for (const auto& b : boxes) p << b.prompt;
        return p;
    }
    // A settings object read from the store, as the console loads it.
    static gm::ConsoleSettings stored() {
        // Tests compare this fresh object with the live one a dialog worked on, which separates a
        // value that reached the store from one that only changed in memory.
        gm::ConsoleSettings s;
        s.load();
        return s;
    }

    // Declared first, so it is built before the other members and destroyed after them, the
    // database handle included.
    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
    QList<int> answers;
    QString typed;
    QString defaultAnswer;
};

// ---------------------------------------------------------------- time groups

TEST_F(Dialogs, NewTimeGroupsFollowTheHighestNumberWithARightsRowPerDoor) {
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('001', 'A'), ('002', 'B')");
    // Numbers with a gap: 1, 2, 4.
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'TG1'), ('2', 'TG2'), ('4', 'TG4')");
    // The highest number is 4, so two new groups become 5 and 6; the free number 3 is not filled.
    typed = "2";
    gm::NewTimeGroup_Click();
    EXPECT_EQ(defaultAnswer, "1");
    EXPECT_EQ(prompts(), QStringList{GetWord(1207)});
    EXPECT_EQ(boxes[0].title, GetWord(1205));
    EXPECT_EQ(column("SELECT TGNo || '/' || Description FROM TimeGroup ORDER BY CAST(TGNo AS INTEGER)"),
              (QStringList{"1/TG1", "2/TG2", "4/TG4", "5/TG5", "6/TG6"}));
    // Each string is the group, the door and the ZZ value run together: 500100 is group 5, door
    // 001, ZZ 00. Two new groups times two doors gives four rows, and groups 1, 2 and 4, inserted
    // directly, gain none.
    EXPECT_EQ(column("SELECT TGNo || DoorNo || ZZ FROM TGSetting ORDER BY TGNo, DoorNo"),
              (QStringList{"500100", "500200", "600100", "600200"}));
    // No right yet, and written out so: no flag is left empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TGSetting WHERE Legal = 0 AND Limits = 0 AND Time1 = 0 AND Time8 = 0"), 4);
}

TEST_F(Dialogs, TimeGroupCountsOfTheAnswer) {
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text that is no number
    // counts as 0, and so does 40000, which lies beyond the 16-bit range; -32768, the lowest value
    // of that range, is still accepted.
    for (auto [text, n] : std::initializer_list<std::pair<const char*, int>>{
             {"2", 2}, {"-2", -2}, {"2.5", 2}, {"3.5", 4}, {" 7 ", 7}, {"", 0}, {"abc", 0}, {"40000", 0},
             {"-32768", -32768}})
        EXPECT_EQ(gm::timeGroupCountOf(text), n) << text;

    // Nothing asked for: nothing changes, the completion box still comes.
    typed = "";
    gm::NewTimeGroup_Click();
    EXPECT_EQ(prompts(), QStringList{GetWord(1207)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TimeGroup"), 0);

    // No doors: groups without rights rows.
    gm::TimeGroupChange c = gm::changeTimeGroups(db, 3);
    ASSERT_TRUE(c.ok);
    // With an empty table the numbering starts at 1.
    EXPECT_EQ(c.added, (QList<int>{1, 2, 3}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TGSetting"), 0);

    // The numbering stops at 32767; nothing is added then.
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('32766', 'TG32766')");
    // From 32766 two more groups would need 32767 and 32768. The second is past the limit, so the
    // whole request is refused, 32767 included, and the table keeps its four rows: 1, 2, 3 and
    // 32766.
    c = gm::changeTimeGroups(db, 2);
    EXPECT_FALSE(c.ok);
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TimeGroup"), 4);
}

TEST_F(Dialogs, RemovingGroupsTakesTheTopOnesAndRefusesGroupsWithMembers) {
    exec("INSERT INTO Door (DoorNo) VALUES ('001')");
    ASSERT_TRUE(gm::changeTimeGroups(db, 5).ok);
    // The member sits in group 4, the second from the top, so the refusal below also proves that
    // group 5 is not removed before group 4 is checked.
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('0001', '4')");

    typed = "-2";
    gm::NewTimeGroup_Click();
    // A fatal check, because the lines below index boxes[0].
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith(gm::dialogWord(gm::kWordGroupHasMembers)));
    EXPECT_TRUE(boxes[0].prompt.endsWith("4"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TimeGroup"), 5);  // nothing removed
    EXPECT_EQ(count("SELECT COUNT(*) FROM TGSetting"), 5);

    // Once group 4 is empty, 5 and 4 go with their rights rows.
    exec("UPDATE Encode SET TGNo = '1'");
    boxes.clear();
    // typed still holds -2, so this repeats the refused request now that only group 1 has a
    // member.
    gm::NewTimeGroup_Click();
    EXPECT_EQ(prompts(), QStringList{GetWord(1207)});
    EXPECT_EQ(column("SELECT TGNo FROM TimeGroup ORDER BY TGNo"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column("SELECT TGNo FROM TGSetting ORDER BY TGNo"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encode"), 1);

    // More than there are removes them all; an open editor's set sees it.
    gm::DataKVA::instance().TimeGroup();
    // Opens the shared record set before the change, so the count of 0 at the end shows that
    // changeTimeGroups refreshes a set that is already open.
    ASSERT_EQ(gm::DataKVA::instance().rsTimeGroup.RecordCount(), 3);
    // The member was moved to group 1 above, and removing every group includes that one, so it has
    // to go first or the request would be refused.
    exec("DELETE FROM Encode");
    gm::TimeGroupChange c = gm::changeTimeGroups(db, -10);
    ASSERT_TRUE(c.ok);
    // Ten are asked for and three exist, so the removal stops at three. The list runs from the
    // highest number down.
    EXPECT_EQ(c.removed, (QList<int>{3, 2, 1}));
    EXPECT_EQ(gm::DataKVA::instance().rsTimeGroup.RecordCount(), 0);
}

// ---------------------------------------------------------------- clock-adjust schedule

TEST_F(Dialogs, ClockScheduleFirstOpeningShowsTheDefaults) {
    gm::ConsoleSettings s = stored();
    gm::frmAdjustTime dlg(nullptr, &s);
    EXPECT_EQ(dlg.windowTitle(), GetWord(485));
    EXPECT_EQ(dlg.cmbSchedual->currentText(), GetWord(496));
    EXPECT_EQ(dlg.DTPicker1->value(), QTime(0, 0));
    EXPECT_EQ(dlg.txtnum->text(), "1");
    EXPECT_EQ(dlg.txtday->text(), "1");
    EXPECT_EQ(dlg.cmbmonth->currentText(), GetWord(491));
    // Index -1 means no weekday is chosen; it is what a stored weekday of 0 shows as, since the
    // index is the weekday less one.
    EXPECT_EQ(dlg.cmbmonweek->currentIndex(), -1);
    for (QCheckBox* c : dlg.chkWeek) EXPECT_FALSE(c->isChecked());
    EXPECT_FALSE(dlg.opmday->isChecked());
    EXPECT_FALSE(dlg.Opmweek->isChecked());
    // Kind 0: the count, no weekdays, no monthly fields.
    EXPECT_FALSE(dlg.txtnum->isHidden());
    // The dialog is never shown here, and isVisible would be false for all its widgets. isHidden
    // reports whether the widget itself was hidden, which is what the choice of kind controls.
    EXPECT_TRUE(dlg.chkWeek[0]->isHidden());
    EXPECT_TRUE(dlg.opmday->isHidden());
    EXPECT_EQ(dlg.lblday->text(), GetWord(499));
    dlg.cmbSchedual->setCurrentIndex(1);
    EXPECT_FALSE(dlg.chkWeek[6]->isHidden());
    EXPECT_EQ(dlg.lblday->text(), GetWord(500));
    dlg.cmbSchedual->setCurrentIndex(2);
    EXPECT_TRUE(dlg.txtnum->isHidden());
    EXPECT_FALSE(dlg.cmbmonweek->isHidden());
}

// Each case fills the dialog and presses OK, then the same check runs on the live settings and on
// a fresh load, and a second dialog must show the saved values. A new field of the schedule needs
// a line in fill, in check and in the comparison with the reopened dialog.
TEST_F(Dialogs, ClockScheduleRoundTripsEveryKind) {
    struct Case {
        const char* name;
        std::function<void(gm::frmAdjustTime&)> fill;
        std::function<void(const gm::ConsoleSettings&)> check;
    };
    const Case cases[] = {
        {"every 3 days at 02:30",
         [](gm::frmAdjustTime& d) {
             d.cmbSchedual->setCurrentIndex(0);
             d.DTPicker1->setTime(QTime(2, 30));
             d.txtnum->setText("3");
         },
         [](const gm::ConsoleSettings& s) {
             EXPECT_EQ(s.AdTimeStyle, 0);
             EXPECT_EQ(s.AdStartTime.time(), QTime(2, 30));
             EXPECT_EQ(s.AdEveryday, 3);
         }},
        {"weekly on Monday and Sunday",
         [](gm::frmAdjustTime& d) {
             d.cmbSchedual->setCurrentIndex(1);
             d.txtnum->setText("2");
             d.chkWeek[0]->setChecked(true);
             d.chkWeek[6]->setChecked(true);
         },
         [](const gm::ConsoleSettings& s) {
             EXPECT_EQ(s.AdTimeStyle, 1);
             EXPECT_EQ(s.AdEveryday, 2);
             // One character per check box, in order: box 0 is Monday and box 6 is Sunday, so
             // those two ticks give 1000001.
             EXPECT_EQ(s.AdWWeek, "1000001");
         }},
        {"monthly on day 05",
         [](gm::frmAdjustTime& d) {
             d.cmbSchedual->setCurrentIndex(2);
             d.opmday->setChecked(true);
             d.txtday->setText("05");
         },
         [](const gm::ConsoleSettings& s) {
             EXPECT_EQ(s.AdTimeStyle, 2);
             EXPECT_TRUE(s.AdMonthChoise);
             EXPECT_EQ(s.AdMonthDate, "5");  // as the scheduler compares it
         }},
        {"monthly on Sunday of the second week",
         [](gm::frmAdjustTime& d) {
             d.cmbSchedual->setCurrentIndex(2);
             d.Opmweek->setChecked(true);
             d.cmbmonth->setCurrentIndex(1);
             d.cmbmonweek->setCurrentIndex(6);
         },
         [](const gm::ConsoleSettings& s) {
             EXPECT_EQ(s.AdTimeStyle, 2);
             EXPECT_FALSE(s.AdMonthChoise);
             // Both stored values count from 1 while the lists count from 0: entry 1 of cmbmonth
             // is week 2, and entry 6 of cmbmonweek is weekday 7, Sunday.
             EXPECT_EQ(s.AdMonthWeek, 2);
             EXPECT_EQ(s.AdMonthWeekday, "7");
         }},
        {"monthly with no option and no weekday",
         [](gm::frmAdjustTime& d) {
             d.cmbSchedual->setCurrentIndex(2);
             d.cmbmonweek->setCurrentIndex(-1);
         },
         [](const gm::ConsoleSettings& s) {
             EXPECT_FALSE(s.AdMonthChoise);
             // The same shift by one turns index -1, no weekday, into 0.
             EXPECT_EQ(s.AdMonthWeekday, "0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so each starts from what the case before it saved, not from
        // the defaults.
        gm::ConsoleSettings live = stored();
        {
            gm::frmAdjustTime dlg(nullptr, &live);
            c.fill(dlg);
            ASSERT_TRUE(dlg.cmdOK_Click());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
        c.check(live);             // the module values act at once
        const gm::ConsoleSettings again = stored();
        c.check(again);            // and the store holds the same
        // The next opening shows what was saved.
        gm::frmAdjustTime reopened(nullptr, &live);
        EXPECT_EQ(reopened.cmbSchedual->currentIndex(), live.AdTimeStyle);
        // Reverses the shift made on saving: weekday 7 selects index 6, and 0 selects -1, an empty
        // box.
        EXPECT_EQ(reopened.cmbmonweek->currentIndex(), live.AdMonthWeekday.toInt() - 1);
        EXPECT_EQ(reopened.opmday->isChecked(), live.AdMonthChoise);
        // Reads seven characters for every kind, not just the weekly one, so AdWWeek must keep its
        // full length even when the chosen kind does not use it.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(reopened.chkWeek[i]->isChecked(), live.AdWWeek[i] == '1');
    }
    EXPECT_TRUE(boxes.isEmpty());
    // Booleans are stored as the words True and False. The last case leaves this one False.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "admonthchoise"), "False");
    // The last run day belongs to the scheduler.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "CompleteDate", "untouched"), "untouched");
}

TEST_F(Dialogs, ClockScheduleRefusesCountsAndDaysItCannotUse) {
    gm::ConsoleSettings s = stored();
    gm::frmAdjustTime dlg(nullptr, &s);
    // The accepted range is 1 to 9999, so 0 and 10000 test both edges; text and an empty box are
    // refused with the same message.
    for (const char* bad : {"0", "abc", "10000", ""}) {
        boxes.clear();
        dlg.cmbSchedual->setCurrentIndex(0);
        dlg.txtnum->setText(bad);
        EXPECT_FALSE(dlg.cmdOK_Click()) << bad;
        EXPECT_EQ(prompts(), QStringList{gm::dialogWord(gm::kWordValue1To9999)}) << bad;
    }
    // Puts a valid count back, so that a refusal below can only come from the day.
    dlg.txtnum->setText("1");
    for (const char* bad : {"0", "32", "x"}) {
        boxes.clear();
        dlg.cmbSchedual->setCurrentIndex(2);
        dlg.opmday->setChecked(true);
        dlg.txtday->setText(bad);
        EXPECT_FALSE(dlg.cmdOK_Click()) << bad;
        EXPECT_EQ(prompts(), QStringList{gm::dialogWord(gm::kWordValue1To31)}) << bad;
    }
    // The fallback value shows that the key was never written: a refused OK must fail before it
    // stores anything, the kind included.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "adTimeStyle", "none"), "none");  // nothing stored

    // A field the chosen kind does not use keeps its value.
    dlg.opmday->setChecked(false);
    dlg.Opmweek->setChecked(true);
    // 99 is no valid day, but with Opmweek chosen the day is not in use. OK therefore succeeds and
    // leaves the stored day at 1 instead of refusing or saving 99.
    dlg.txtday->setText("99");
    ASSERT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(stored().AdMonthDate, "1");
    // Cancel changes nothing.
    gm::frmAdjustTime other(nullptr, &s);
    other.cmbSchedual->setCurrentIndex(0);
    other.cmdCancel_Click();
    // The 2 comes from the OK above; the 0 set in the cancelled dialog must not reach the settings
    // object they share.
    EXPECT_EQ(s.AdTimeStyle, 2);
}

// ---------------------------------------------------------------- receive windows

TEST_F(Dialogs, ReceiveWindowsAreNumberedAboveTheHighest) {
    int n = 0;
    ASSERT_TRUE(gm::addRevWindow(db, "0800", "0900", &n));
    EXPECT_EQ(n, 1);
    exec("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (7, '1000', '1100')");
    // The row inserted by hand has number 7, so the next is 8; the free numbers 2 to 6 are not
    // used.
    ASSERT_TRUE(gm::addRevWindow(db, "1200", "1300", &n));
    EXPECT_EQ(n, 8);

    gm::frmRevSchedule dlg;
    EXPECT_EQ(dlg.windowTitle(), GetWord(528));
    EXPECT_EQ(dlg.MSHFlexGrid1->rowCount(), 3);
    EXPECT_EQ(dlg.MSHFlexGrid1->horizontalHeaderItem(1)->text(), GetWord(253).trimmed());
    EXPECT_TRUE(dlg.frameSetup->isHidden());
    dlg.toolButton("add")->trigger();
    EXPECT_EQ(dlg.Tag, "add");
    EXPECT_FALSE(dlg.frameSetup->isHidden());
    // Typed as input methods commit it: full-width, Arabic-Indic digits.
    for (const auto& [box, typed] : {std::pair{dlg.DTPicker1, "２２：００"}, std::pair{dlg.DTPicker2, "٢٣٣٠"}}) {
        // An input method delivers its text as one commit event, not as key presses, so the boxes
        // must take it on that path too. The first gets 22:00 with a full-width colon, the second
        // 2330 with no separator. sendEvent returns after delivery, so both texts are in place
        // when OK runs.
        box->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(typed));
        QCoreApplication::sendEvent(box, &commit);
    }
    ASSERT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{GetWord(800)});
    EXPECT_TRUE(dlg.frameSetup->isHidden());
    // The digits are stored in plain ASCII whatever script they were typed in, as four characters
    // without a colon. The new row gets 9, one above 8.
    EXPECT_EQ(column("SELECT ScheduleNo || ':' || starttime || '-' || endtime FROM OnTimeRev ORDER BY ScheduleNo"),
              (QStringList{"1:0800-0900", "7:1000-1100", "8:1200-1300", "9:2200-2330"}));
    EXPECT_EQ(dlg.MSHFlexGrid1->rowCount(), 4);

    // A night window (its end before its start) is stored as entered; equal
    // times are one minute.
    boxes.clear();
    dlg.toolButton("add")->trigger();
    dlg.DTPicker1->setTime(QTime(22, 0));
    dlg.DTPicker2->setTime(QTime(6, 0));
    EXPECT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{GetWord(800)});
    // The times are not swapped or split at midnight. The reader of the table has to see from the
    // start being later than the end that the window runs overnight.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OnTimeRev WHERE starttime = '2200' AND endtime = '0600'"), 1);
    dlg.toolButton("add")->trigger();
    dlg.DTPicker1->setTime(QTime(22, 0));
    dlg.DTPicker2->setTime(QTime(22, 0));
    EXPECT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(count("SELECT COUNT(*) FROM OnTimeRev WHERE starttime = '2200' AND endtime = '2200'"), 1);
}

TEST_F(Dialogs, NightReceiveWindowFromTheEditorOpensPollingAcrossMidnight) {
    gm::frmRevSchedule dlg;
    dlg.toolButton("add")->trigger();
    dlg.DTPicker1->setTime(QTime(22, 0));
    dlg.DTPicker2->setTime(QTime(6, 0));
    ASSERT_TRUE(dlg.cmdOK_Click());
    // Both ends belong to the window: 22:00 and 06:00 are open, 21:59 and 06:01 are closed. All
    // times are tried on the same date, so the hours after midnight count as open by time of day
    // alone, without regard to the evening before.
    const struct {
        QTime at;
        bool open;
    } cases[] = {{QTime(21, 59), false}, {QTime(22, 0), true}, {QTime(23, 59), true}, {QTime(0, 0), true},
                 {QTime(6, 0), true},    {QTime(6, 1), false},  {QTime(12, 0), false}};
    for (const auto& c : cases)
        EXPECT_EQ(gm::Module1::InRevTime(QDateTime(QDate(2026, 1, 5), c.at)), c.open) << c.at.toString().toStdString();
}

TEST_F(Dialogs, ReceiveWindowEditAndDeleteActOnTheChosenRowOnly) {
    // Two rows share number 3 (an older site's data), two are exact copies.
    exec("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (3, '0800', '0900'), (3, '1000', '1100'),"
         " (4, '1200', '1300'), (4, '1200', '1300')");
    gm::frmRevSchedule dlg;
    // The rows chosen below are picked by index, so the list must hold exactly these four.
    ASSERT_EQ(dlg.rows().size(), 4);

    // Edit of the second row of number 3.
    dlg.MSHFlexGrid1->setCurrentCell(1, 0);
    dlg.toolButton("edit")->trigger();
    EXPECT_EQ(dlg.Tag, "edit");
    EXPECT_EQ(dlg.DTPicker1->value(), QTime(10, 0));
    EXPECT_EQ(dlg.DTPicker2->value(), QTime(11, 0));
    dlg.DTPicker2->setTime(QTime(11, 45));
    ASSERT_TRUE(dlg.cmdOK_Click());
    // Only the 1000 window changes. An update that looked for number 3 alone would have changed
    // 0800-0900 as well.
    EXPECT_EQ(column("SELECT ScheduleNo || ':' || starttime || '-' || endtime FROM OnTimeRev"
                     " ORDER BY ScheduleNo, starttime"),
              (QStringList{"3:0800-0900", "3:1000-1145", "4:1200-1300", "4:1200-1300"}));

    // Delete one of the two copies; answering No first leaves both.
    boxes.clear();
    // Queued before the trigger, because the delete button asks at once instead of waiting for OK.
    answers = {kva::vbNo};
    dlg.MSHFlexGrid1->setCurrentCell(3, 0);
    dlg.toolButton("del")->trigger();
    EXPECT_EQ(prompts(), QStringList{GetWord(1303)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM OnTimeRev WHERE ScheduleNo = 4"), 2);
    boxes.clear();
    answers = {kva::vbYes};
    dlg.MSHFlexGrid1->setCurrentCell(3, 0);
    dlg.toolButton("del")->trigger();
    EXPECT_EQ(prompts(), (QStringList{GetWord(1303), GetWord(800)}));
    EXPECT_EQ(dlg.Tag, "delete");
    // The two rows were equal in every column, so a delete that matched on values alone would have
    // left 0 here instead of 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM OnTimeRev WHERE ScheduleNo = 4"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OnTimeRev"), 3);

    // Nothing chosen: edit and delete do nothing.
    exec("DELETE FROM OnTimeRev");
    // The rows were deleted behind the dialog's back, so it has to read the table again before its
    // list is empty too.
    dlg.reopenList();
    boxes.clear();
    dlg.toolButton("edit")->trigger();
    dlg.toolButton("del")->trigger();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(dlg.frameSetup->isHidden());

    // A row gone since the list was read is reported, not stored elsewhere.
    const gm::RevWindow ghost{5, "0100", "0200"};
    QString err;
    // The table was emptied above, so ghost matches no row. The call must return false and fill
    // err, which lets the caller tell the operator.
    EXPECT_FALSE(gm::replaceRevWindow(db, ghost, nullptr, &err));
    EXPECT_FALSE(err.isEmpty());
}

// ---------------------------------------------------------------- alarm time zones

TEST_F(Dialogs, AlarmSlotsAndDurationChecks) {
    QString slot;
    // A slot is always two characters: blank becomes xx, a single digit gets a leading zero, and
    // decimal digits of other scripts become ASCII ones.
    for (auto [typed, want] : std::initializer_list<std::pair<const char*, const char*>>{
             {"", "xx"}, {" ", "xx"}, {"xx", "xx"}, {"5", "05"}, {"05", "05"}, {"59", "59"}, {"0", "00"},
             {"１５", "15"}, {"٤٥", "45"}}) {
        ASSERT_TRUE(gm::alarmSlotText(QString::fromUtf8(typed), &slot)) << typed;
        EXPECT_EQ(slot, want) << typed;
    }
    // The full-width 60 is read as a number and then fails the range, while the superscript two is
    // no decimal digit at all. Signs, inner spaces and a third character are refused as well.
    for (const char* bad : {"60", "5a", "-1", "123", "1 2", "６０", "²"})
        EXPECT_FALSE(gm::alarmSlotText(QString::fromUtf8(bad), &slot)) << bad;
    int d = -1;
    // Durations run from 0 to 15, and an empty box counts as 0.
    for (auto [typed, want] : std::initializer_list<std::pair<const char*, int>>{{"", 0}, {"7", 7}, {"15", 15}, {"00", 0}}) {
        ASSERT_TRUE(gm::alarmDurationOf(typed, &d)) << typed;
        EXPECT_EQ(d, want);
    }
    for (const char* bad : {"16", "1a", "99"}) EXPECT_FALSE(gm::alarmDurationOf(bad, &d)) << bad;
}

TEST_F(Dialogs, AlarmPlanIsStoredWithItsDuration) {
    gm::FrmAlarmTimer dlg;
    EXPECT_FALSE(dlg.txtmm[0]->isEnabled());
    EXPECT_FALSE(dlg.cmdOK_Click());  // no command yet: nothing happens
    dlg.toolButton("add")->trigger();
    EXPECT_TRUE(dlg.txtmm[143]->isEnabled());
    // The quote in the code would break a statement built by joining text, so saving and loading
    // this plan both have to cope with it.
    dlg.Combo1->setEditText("Z'1");
    dlg.txtmm[6]->setText("30");  // 01:30
    // 12:.. slot 5 -> "05", typed as a full-width input method types it.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("５"));
    QCoreApplication::sendEvent(dlg.txtmm[77], &commit);
    // The box keeps the character as typed. This makes sure that the 05 seen after OK comes from
    // the conversion on saving, not from the input event.
    ASSERT_EQ(dlg.txtmm[77]->text(), QString::fromUtf8("５"));
    dlg.txtDuration->setText("7");
    ASSERT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(dlg.txtmm[77]->text(), "05");  // as stored
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(dlg.txtmm[0]->isEnabled());
    gm::AlarmPlan p;
    ASSERT_TRUE(gm::loadAlarmPlan(db, "Z'1", &p));
    ASSERT_EQ(p.data1.size(), 144);
    ASSERT_EQ(p.data2.size(), 144);
    // There are 144 boxes, six to the hour. Boxes 0 to 71 fill data1 and 72 to 143 fill data2, two
    // characters each. Box 6 therefore starts at character 12 of data1, and box 77 is slot 5 of
    // data2, starting at character 10.
    EXPECT_EQ(p.data1.mid(12, 2), "30");
    EXPECT_EQ(QString(p.data1).remove(12, 2), QString("xx").repeated(71));
    EXPECT_EQ(p.data2.mid(10, 2), "05");
    EXPECT_EQ(p.duration, 7);
    EXPECT_EQ(count("SELECT Duration FROM AlarmTZ WHERE TZno = ?", {"Z'1"}), 7);

    // An empty plan is 72 empty slots on each half.
    dlg.toolButton("add")->trigger();
    dlg.Combo1->setEditText("E");
    ASSERT_TRUE(dlg.cmdOK_Click());
    ASSERT_TRUE(gm::loadAlarmPlan(db, "E", &p));
    // The 30, the 05 and the duration 7 of the plan saved just before must not carry over into a
    // new one.
    EXPECT_EQ(p.data1, QString("xx").repeated(72));
    EXPECT_EQ(p.data2, QString("xx").repeated(72));
    EXPECT_EQ(p.duration, 0);
}

TEST_F(Dialogs, AlarmPlanRefusalsAreReported) {
    exec("INSERT INTO AlarmTZ (TZno, tzData1, tzData2) VALUES ('A', ?, ?)",
         {QString("xx").repeated(72), QString("xx").repeated(72)});
    gm::FrmAlarmTimer dlg;

    // A code that exists.
    dlg.toolButton("add")->trigger();
    // The stored code is a capital A, so the refusal shows that codes are compared without regard
    // to case.
    dlg.Combo1->setEditText("a");
    dlg.txtmm[0]->setText("15");
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{gm::dialogWord(gm::kWordCodeExists)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlarmTZ"), 1);
    EXPECT_TRUE(dlg.txtmm[0]->isEnabled());  // the operator can correct it

    // A minute out of range: nothing stored, the box shown.
    boxes.clear();
    // No new add command is given: the refused OK left the dialog in add mode, and only the code
    // and the faulty field are changed.
    dlg.Combo1->setEditText("B");
    dlg.txtmm[3]->setText("60");
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{gm::dialogWord(gm::kWordMinutes0059)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlarmTZ"), 1);

    // A duration out of range.
    boxes.clear();
    dlg.txtmm[3]->setText("45");
    dlg.txtDuration->setText("16");
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{GetWord(1575)});
    // A refused duration is cleared, unlike a refused code or minute, so the next attempt starts
    // from an empty box.
    EXPECT_TRUE(dlg.txtDuration->text().isEmpty());
    boxes.clear();
    dlg.txtDuration->setText("1a");
    EXPECT_FALSE(dlg.txtDuration_Validate());
    EXPECT_EQ(prompts(), QStringList{GetWord(1575)});

    // No code.
    boxes.clear();
    // A code made only of spaces counts as no code.
    dlg.Combo1->setEditText("  ");
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{GetWord(279)});
}

TEST_F(Dialogs, AlarmEditorOpenedOnADoorsPlan) {
    QString d1 = QString("xx").repeated(72);
    d1.replace(0, 2, "10");
    exec("INSERT INTO AlarmTZ (TZno, tzData1, tzData2, Duration) VALUES ('A', ?, ?, 3)", {d1, QString("xx").repeated(72)});
    {
        gm::FrmAlarmTimer dlg;
        // showAlarm puts the dialog straight into edit mode, so the fields are open without a
        // toolbar command.
        dlg.showAlarm("A");
        EXPECT_EQ(dlg.mode(), "edit");
        EXPECT_TRUE(dlg.txtmm[0]->isEnabled());
        EXPECT_EQ(dlg.txtmm[0]->text(), "10");
        // An xx slot is shown as an empty box, and an empty box is saved as xx again, as the third
        // slot shows below.
        EXPECT_EQ(dlg.txtmm[1]->text(), "");
        EXPECT_EQ(dlg.txtDuration->text(), "03");
        dlg.txtmm[1]->setText("20");
        ASSERT_TRUE(dlg.cmdOK_Click());
        gm::AlarmPlan p;
        ASSERT_TRUE(gm::loadAlarmPlan(db, "A", &p));
        EXPECT_EQ(p.data1.left(6), "1020xx");
        // The duration was not touched: it was shown as 03 and must be read back as 3.
        EXPECT_EQ(p.duration, 3);
    }
    {
        // A door that names a plan nobody stored yet: OK stores it.
        gm::FrmAlarmTimer dlg;
        dlg.showAlarm("NEW");
        EXPECT_TRUE(dlg.txtmm[0]->text().isEmpty());
        dlg.txtmm[143]->setText("59");
        ASSERT_TRUE(dlg.cmdOK_Click());
        gm::AlarmPlan p;
        ASSERT_TRUE(gm::loadAlarmPlan(db, "NEW", &p));
        // Box 143 is the last slot of the second half, so its minute ends data2.
        EXPECT_EQ(p.data2.right(2), "59");
    }
    {
        // Edit lists the codes and shows the first plan.
        gm::FrmAlarmTimer dlg;
        dlg.toolButton("edit")->trigger();
        // The two codes are A and NEW, the latter stored by the block above, so these blocks
        // depend on their order.
        EXPECT_EQ(dlg.Combo1->count(), 2);
        EXPECT_EQ(dlg.txtmm[0]->text(), "10");
        // Choosing an entry loads its plan at once; index 1 is NEW, with 59 in the last box.
        dlg.Combo1->setCurrentIndex(1);
        EXPECT_EQ(dlg.txtmm[143]->text(), "59");
    }
}

TEST_F(Dialogs, AlarmPlanDeletionAsksFirst) {
    exec("INSERT INTO AlarmTZ (TZno, tzData1, tzData2) VALUES ('A', '', ''), ('B', '', '')");
    gm::FrmAlarmTimer dlg;
    dlg.toolButton("del")->trigger();
    EXPECT_TRUE(dlg.Combo1->isEnabled());
    // Deleting needs only the code, so the list opens while the minutes stay locked.
    EXPECT_FALSE(dlg.txtmm[0]->isEnabled());
    dlg.Combo1->setCurrentIndex(1);
    answers = {kva::vbNo};
    // Here the question comes with OK, not with the toolbar button as for the receive windows. A
    // No makes cmdOK_Click return false and keeps both rows.
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), QStringList{GetWord(522)});
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlarmTZ"), 2);
    boxes.clear();
    answers = {kva::vbYes};
    EXPECT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(prompts(), (QStringList{GetWord(522), GetWord(377)}));
    EXPECT_EQ(column("SELECT TZno FROM AlarmTZ"), QStringList{"A"});
    // The deleted code must leave the list as well, or the operator could choose a plan that is
    // gone.
    EXPECT_EQ(dlg.Combo1->findText("B"), -1);
}

// ---------------------------------------------------------------- start-up settings

TEST_F(Dialogs, StartSetupLoadsAndStoresTheSettings) {
    gm::ConsoleSettings s = stored();
    {
        gm::frmStartSetup dlg(nullptr, &s);
        EXPECT_EQ(dlg.windowTitle(), GetWord(360));
        EXPECT_EQ(dlg.cboComInterface->currentText(), "RS-232");
        EXPECT_EQ(dlg.cboUseType->currentIndex(), 0);
        EXPECT_EQ(dlg.cboConnectMode->currentIndex(), 0);
        EXPECT_EQ(dlg.Combo1->currentIndex(), 0);
        EXPECT_FALSE(dlg.chkauto->isChecked());
        EXPECT_TRUE(dlg.chkAutoAdjustTime->isChecked());
        EXPECT_EQ(dlg.DTPicker1->value(), QTime(0, 0));
        EXPECT_TRUE(dlg.Frame3->isHidden());
        EXPECT_TRUE(dlg.chkRecall->isHidden());

        dlg.cboComInterface->setCurrentIndex(1);
        dlg.cboUseType->setCurrentIndex(1);
        dlg.cboConnectMode->setCurrentIndex(1);
        dlg.Combo1->setCurrentIndex(1);
        dlg.chkAutoAdjustTime->setChecked(false);
        dlg.cmdOK_Click();
        EXPECT_TRUE(dlg.result().accepted);
        EXPECT_FALSE(dlg.result().startPolling);
    }
    EXPECT_EQ(s.ComInterface, "422");
    const gm::ConsoleSettings again = stored();
    EXPECT_EQ(again.ComInterface, "422");
    EXPECT_EQ(again.CpuType, 0);
    EXPECT_TRUE(again.Online);
    EXPECT_EQ(again.InoutSetting, 1);
    EXPECT_EQ(again.AutoAdjustTime, 0);
    // The key is ComInteface although the field is ComInterface. The store knows it only under
    // this spelling, so readers and writers have to use it.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComInteface"), "422");
    // InoutSetting lies under the application name KVGatemind, unlike the other keys checked here,
    // which are under DI-Roriz.
    EXPECT_EQ(kva::GetSetting("KVGatemind", "Startup", "InoutSetting"), "1");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "Online"), "True");
    // The time from DTPicker1 as four digits, hours then minutes: 00:00 gives 0000, and 06:15
    // gives 0615 in the next test.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UploadStartEnable"), "0000");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ReaderType"), "1");

    // Ticking continuous polling asks the caller to start it.
    gm::frmStartSetup dlg(nullptr, &s);
    EXPECT_EQ(dlg.cboComInterface->currentIndex(), 1);
    dlg.chkauto->setChecked(true);
    dlg.cmdOK_Click();
    // The dialog only reports the wish in its result; starting the polling is left to the caller.
    EXPECT_TRUE(dlg.result().startPolling);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "AutoRev"), "True");
}

TEST_F(Dialogs, StartSetupKeepsValuesItCannotShow) {
    kva::SaveSetting("DI-Roriz", "Startup", "ComInteface", "999");
    kva::SaveSetting("DI-Roriz", "Startup", "UploadStartEnable", "ab12");
    kva::SaveSetting("KVGatemind", "Startup", "InoutSetting", "5");
    kva::SaveSetting("DI-Roriz", "Startup", "Get_CPU_Type", "3");
    kva::SaveSetting("DI-Roriz", "Startup", "AlowRevCard", "True");
    kva::SaveSetting("DI-Roriz", "Startup", "ReaderType", "2");  // R420
    kva::SaveSetting("DI-Roriz", "Startup", "DutyR520", "1");
    gm::ConsoleSettings s = stored();
    {
        gm::frmStartSetup dlg(nullptr, &s);
        // 999 matches no entry, so the list shows RS-485 in its place. Saving what is shown would
        // replace the stored value, which is what the checks after OK guard against.
        EXPECT_EQ(dlg.cboComInterface->currentText(), "RS-485");
        EXPECT_EQ(dlg.Combo1->currentIndex(), 1);
        EXPECT_EQ(dlg.cboReaderType->currentIndex(), 1);
        EXPECT_EQ(dlg.cboRecType->currentIndex(), 1);  // the load leaves the receive mode alone
        // OK with nothing changed: all seven values must come out as they went in, the odd ones
        // included.
        dlg.cmdOK_Click();
    }
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComInteface"), "999");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UploadStartEnable"), "ab12");
    EXPECT_EQ(kva::GetSetting("KVGatemind", "Startup", "InoutSetting"), "5");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "Get_CPU_Type"), "3");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "AlowRevCard"), "True");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ReaderType"), "2");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "DutyR520"), "1");

    // What the operator changes is stored.
    {
        gm::frmStartSetup dlg(nullptr, &s);
        // A real change of the selection is what lets the new value replace 999, and the same goes
        // for the 5 behind Combo1 and the ab12 behind the time.
        dlg.cboComInterface->setCurrentIndex(0);
        dlg.Combo1->setCurrentIndex(0);
        dlg.DTPicker1->setTime(QTime(6, 15));
        dlg.cmdOK_Click();
    }
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComInteface"), "232");
    EXPECT_EQ(kva::GetSetting("KVGatemind", "Startup", "InoutSetting"), "0");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UploadStartEnable"), "0615");
    EXPECT_EQ(s.UploadStartEnable, "0615");

    // Cancel changes nothing.
    gm::frmStartSetup dlg(nullptr, &s);
    dlg.cboComInterface->setCurrentIndex(1);
    dlg.cmdCancel_Click();
    EXPECT_FALSE(dlg.result().accepted);
    // 232 is what the dialog before this one saved; the entry chosen before Cancel is dropped.
    EXPECT_EQ(s.ComInterface, "232");
}

} // namespace
