// The rights windows on a real site database: time zones in each mode, a
// group's rights at two doors and its members through the picker, deleting
// a group, a group change over members whose disable dates differ, the
// words handed to the command window, holidays, personal door modes, the
// duty schedule file and the rights read-back list.
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/frmautoclass.h"
#include "gatemind/rights/frmholiday.h"
#include "gatemind/rights/frminquireaccess.h"
#include "gatemind/rights/frmperson.h"
#include "gatemind/rights/frmtgproperty.h"
#include "gatemind/rights/frmtimegroup.h"
#include "gatemind/rights/frmtimezone.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/rights/rightswords.h"
#include "platform/clock.h"
#include "tests/gatemind/windows/blockrangeanswer.h"
#include "tests/support/modal.h"
#include "tests/gatemind/rights/rightsfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

using gm::Module1::GetWord;
using namespace gm::rights;
using rightstest::whenUp;

namespace {

class RightsTest : public rightstest::SiteFixture {};

void setPeriod(frmTimeZone& w, int i, const char* start, const char* end, const QString& days) {
    w.dtpStart[i]->setTime(QTime::fromString(start, "HHmm"));
    w.dtpEnd[i]->setTime(QTime::fromString(end, "HHmm"));
    for (int d = 0; d < 7; ++d) w.chkWeek[i][d]->setChecked(days[d] == u'1');
}

} // namespace

// A new zone in each mode: the periods' times and weekdays, and the
// open-door mode only where the mode column is offered. Opened in another
// mode, a zone keeps the mode it was stored with.
// A time typed into a period's box is taken as in any time box: a whole
// time, after a click anywhere in it; a section alone or a time that does
// not exist is refused and the box keeps its time.
TEST_F(RightsTest, TimesAreTypedInTheZoneEditor) {
    frmTimeZone w;
    w.show();
    QApplication::setActiveWindow(&w);
    const struct {
        int cursor;
        const char* typed;
        QTime taken;
    } cases[] = {
        {0, "0700", QTime(7, 0)}, {1, "0730", QTime(7, 30)}, {4, "45", QTime(0, 0)},
        {5, "7:05", QTime(7, 5)}, {0, "2500", QTime(0, 0)},  {5, "07:60", QTime(0, 0)},
    };
    for (const auto& c : cases) {
        QTimeEdit* box = w.dtpStart[0];
        box->setTime(QTime(0, 0));
        box->setFocus();
        QLineEdit* line = box->findChild<QLineEdit*>();
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() / 2, line->height() / 2));
        line->deselect();
        line->setCursorPosition(c.cursor);
        QTest::keyClicks(box, c.typed);
        w.dtpEnd[0]->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(box->time(), c.taken) << c.cursor << " " << c.typed;
    }
    EXPECT_TRUE(w.dtpStart[0]->toolTip().contains("07:60"));
}

TEST_F(RightsTest, TimeZonesInEachModeStoreTheirPeriods) {
    struct Case {
        int mode;
        const char* code;
        int modeEntry;  // the entry chosen in period 1's mode list; -1 none
        const char* week1;
        const char* unusedWeek;
    };
    const Case cases[] = {
        {0, "01", -1, "1111100", "0000000"},
        {1, "02", 1, "11111001", "00000000"},
        {1, "03", 0, "11111000", "00000000"},
        {2, "04", -1, "1111100", "0000000"},
    };
    int changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        frmTimeZone w;
        qint16 mode = qint16(c.mode);
        w.ShowTZ(mode);
        w.setZonesChanged([&] { ++changes; });
        EXPECT_EQ(w.cmbMode[0]->isVisibleTo(&w), c.mode == 1);
        w.Toolbar1_ButtonClick("add");
        w.Combo1->setEditText(c.code);
        setPeriod(w, 0, "0800", "1730", "1111100");
        setPeriod(w, 7, "2200", "2359", "0000001");
        if (c.modeEntry >= 0) w.cmbMode[0]->setCurrentIndex(c.modeEntry);
        ASSERT_TRUE(w.cmdOK_Click()) << boxes.join(" | ").toStdString();
        EXPECT_EQ(rows("SELECT time1, week1, time2, week2, time8, week8 FROM TimeZone WHERE TimeZone = ?", {c.code}),
                  QStringList{QString("08001730|%1|00000000|%2|22002359|0000001%3")
                                  .arg(c.week1, c.unusedWeek, c.mode == 1 ? QString("0") : QString())});
    }
    EXPECT_EQ(changes, 4);

    // The card-mode zone opened as an access zone and stored again.
    frmTimeZone w;
    w.setTag("02");
    EXPECT_FALSE(w.cmbMode[0]->isVisibleTo(&w));
    EXPECT_EQ(w.values()->periods[0].days, (Weekdays{true, true, true, true, true, false, false}));
    w.chkWeek[0][5]->setChecked(true);
    ASSERT_TRUE(w.cmdSave_Click());
    EXPECT_EQ(rows("SELECT week1 FROM TimeZone WHERE TimeZone = '02'"), QStringList{"11111101"});
    // Choosing another zone with changes unsaved: they are stored to the
    // zone they were made in, on yes.
    setPeriod(w, 1, "1200", "1300", "0000011");
    const int at = w.Combo1->findText("01");
    w.Combo1->setCurrentIndex(at);
    Q_EMIT w.Combo1->activated(at);
    EXPECT_EQ(boxes.last(), gm::windowWord(gm::kWordSaveChanges).arg("02"));
    EXPECT_EQ(rows("SELECT time2, week2 FROM TimeZone WHERE TimeZone IN ('01', '02') ORDER BY TimeZone"),
              QStringList({"00000000|0000000", "12001300|00000110"}));
    EXPECT_EQ(w.values()->code, "01");
    w.setTag("02");
    // Deleting tells the caller too.
    w.Toolbar1_ButtonClick("del");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TimeZone WHERE TimeZone = '02'"), 0);
    EXPECT_EQ(w.Combo1->findText("02"), -1);
}

TEST_F(RightsTest, TimeZoneRefusalsStoreNothing) {
    exec("INSERT INTO TimeZone (TimeZone, time1, week1) VALUES ('01', '08001700', '1000000')");
    struct Case {
        const char* what;
        bool adding;
        const char* code;
        const char* start;
        const char* end;
        const char* days;
        QString message;
    };
    const Case cases[] = {
        {"no code", true, "", "0800", "1700", "1000000", GetWord(279)},
        {"start after end", true, "05", "1700", "0800", "1000000", GetWord(1562)},
        {"start is end", true, "05", "0900", "0900", "0000000", GetWord(1562)},
        {"code taken", true, "01", "0800", "1700", "1000000", rightsWord(kWordZoneExists).arg("01")},
        {"another zone's code typed over", false, "01", "0600", "0700", "1000000",
         rightsWord(kWordZoneExists).arg("01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        frmTimeZone w;
        int changes = 0;
        w.setZonesChanged([&] { ++changes; });
        if (c.adding) w.Toolbar1_ButtonClick("add");
        else w.setTag("07");  // shows a zone that is not stored yet
        w.Combo1->setEditText(c.code);
        setPeriod(w, 3, c.start, c.end, c.days);
        EXPECT_FALSE(w.cmdOK_Click());
        EXPECT_EQ(boxes, QStringList{c.message});
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(rows("SELECT TimeZone, time1, week1, time4 FROM TimeZone"),
                  QStringList{"01|08001700|1000000|<null>"});
    }
}

// A group's right at two doors: the stored row is changed (its other columns
// stay), the missing one is made with every flag written out.
TEST_F(RightsTest, GroupRightsAtTwoDoorsAndItsMembers) {
    addDoor("001", "Front");
    addDoor("002", "Back");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff'), ('2', 'Guests'), ('10', 'Late')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, EID, Legal) VALUES ('1', '001', 'z9', '01', 0)");
    addEmployee("00000001", "Ann", "Sales");
    addEmployee("00000002", "Bob", "Stores");
    addEmployee("00000003", "Cid");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000003', '2')");
    recordCommandWindow();

    frmTimeGroup w(ctx);
    QStringList groupsShown;
    for (int i = 0; i < w.lsvTgGroup->topLevelItemCount(); ++i) groupsShown << w.lsvTgGroup->topLevelItem(i)->text(0);
    EXPECT_EQ(groupsShown, QStringList({"1", "2", "10"}));
    ASSERT_EQ(w.selectedGroup(), "1");
    EXPECT_EQ(gm::Module1::SelGroup(), "1");
    ASSERT_EQ(w.grdRights->rowCount(), 2);
    w.setRight("001", frmTimeGroup::kColLegal, true);
    w.setRight("001", frmTimeGroup::kColTime1, true);
    w.setRight("002", frmTimeGroup::kColLegal, true);
    w.setRight("002", frmTimeGroup::kColLimits, true);
    w.txtDescription->setText("Staff all");
    ASSERT_TRUE(w.dirty());
    ASSERT_TRUE(w.mnuSave_Click()) << boxes.join(" | ").toStdString();
    EXPECT_EQ(rows("SELECT DoorNo, ZZ, EID, Legal, Limits, Time1, Time2, Time8 FROM TGSetting WHERE TGNo = '1'"
                   " ORDER BY DoorNo"),
              QStringList({"001|z9|01|1|0|1|0|0", "002|00|<null>|1|1|0|0|0"}));
    EXPECT_EQ(rows("SELECT Description FROM TimeGroup WHERE TGNo = '1'"), QStringList{"Staff all"});

    // Another group shows its own rights; unsaved changes are asked about.
    w.setRight("001", frmTimeGroup::kColLimits, true);
    answer = kva::vbCancel;
    EXPECT_FALSE(w.selectGroup("2"));
    EXPECT_EQ(w.selectedGroup(), "1");
    answer = kva::vbNo;
    ASSERT_TRUE(w.selectGroup("2"));
    for (const gm::rights::DoorRight& r : w.rights()) EXPECT_FALSE(r.legal || r.limits || r.times[0]) << r.doorNo.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TGSetting WHERE Limits = 1"), 1);
    ASSERT_TRUE(w.selectGroup("1"));

    // Members: Cid joins (leaving group 2), a drag of "not selected" over
    // the first two rows takes Ann out and leaves Bob out.
    bool up = false;
    answer = kva::vbYes;
    whenUp("frmTGProperty", [&](QDialog* d) {
        auto* p = static_cast<frmTGProperty*>(d);
        EXPECT_EQ(p->shownCards(), QStringList({"00000001", "00000002", "00000003"}));
        EXPECT_TRUE(p->isMember("00000001"));
        EXPECT_FALSE(p->isMember("00000003"));
        p->toggleRow(2);
        p->cmdNotyet->click();
        QWidget* vp = p->MSHFlexGrid2->viewport();
        const QPoint r0 = p->MSHFlexGrid2->visualItemRect(p->MSHFlexGrid2->item(0, 0)).center();
        const QPoint r1 = p->MSHFlexGrid2->visualItemRect(p->MSHFlexGrid2->item(1, 0)).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, r0);
        QTest::mouseMove(vp, r1);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, r1);
        EXPECT_FALSE(p->isMember("00000001"));
        EXPECT_FALSE(p->isMember("00000002"));
        EXPECT_TRUE(p->isMember("00000003"));
        p->cmdOK->click();
    }, &up);
    w.mnuPickMembers_Click();
    ASSERT_TRUE(up);
    EXPECT_EQ(rows("SELECT ID, TGNo FROM Encode ORDER BY ID"), QStringList{"00000003|1"});
    // The save gave the group rights the controllers do not hold yet: the
    // group's upload was offered and taken. Then Ann's card lost its group:
    // deleting it from the controllers was offered and taken; Cid's new
    // rights were offered as an upload of his card alone.
    EXPECT_EQ(handed, QStringList({"EncodeTG", "DelOwed", "EncodeSelect"}));
    EXPECT_EQ(gm::Module1::DelCodeIDs(), QStringList{"00000001"});
    ASSERT_EQ(gm::Module1::PickedCards().size(), 1);
    EXPECT_EQ(gm::Module1::PickedCards()[0].id, "00000003");
    // Until a controller confirms, Ann's card stays owed at both doors.
    EXPECT_EQ(rows("SELECT ID, DoorNo FROM DelCode_Temp ORDER BY DoorNo"),
              QStringList({"00000001|001", "00000001|002"}));
    ASSERT_EQ(w.lsvEmployee->topLevelItemCount(), 1);
    EXPECT_EQ(w.lsvEmployee->topLevelItem(0)->text(1), "Cid");
    EXPECT_EQ(w.lsvEmployee->topLevelItem(0)->text(4), "****");  // the PIN is not shown
}

TEST_F(RightsTest, DeletingAGroupTakesItsRightsAndMembersTogether) {
    addDoor("001", "Front");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff'), ('2', 'Guests')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', '001', 1, 0), ('2', '001', 1, 0)");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000002', '1'), ('00000009', '2')");
    recordCommandWindow();
    frmTimeGroup w(ctx);
    ASSERT_EQ(w.selectedGroup(), "1");
    auto groupRows = [&] {
        return count("SELECT COUNT(*) FROM TimeGroup WHERE TGNo = '1'") +
               count("SELECT COUNT(*) FROM TGSetting WHERE TGNo = '1'") +
               count("SELECT COUNT(*) FROM Encode WHERE TGNo = '1'");
    };
    // A failing step keeps everything, and says so.
    exec("CREATE TRIGGER keepGroups BEFORE DELETE ON TimeGroup BEGIN SELECT RAISE(ABORT, 'groups locked'); END");
    w.mnuDelete_Click();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], GetWord(1576));
    EXPECT_TRUE(boxes[1].startsWith(gm::windowWord(gm::kWordNotRemoved))) << boxes[1].toStdString();
    EXPECT_EQ(groupRows(), 4);
    exec("DROP TRIGGER keepGroups");

    boxes.clear();
    int asked = 0;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return ++asked == 1 ? kva::vbYes : kva::vbNo;  // delete the group; keep the cards in the controllers
    });
    w.mnuDelete_Click();
    EXPECT_EQ(groupRows(), 0);
    EXPECT_EQ(rows("SELECT ID FROM Encode"), QStringList{"00000009"});
    ASSERT_EQ(boxes.size(), 3);
    // The cards were in no employee's name: with their group gone they are
    // no one's, and any controller may hold them.
    namespace cr = gm::cardrights;
    const QString why = cr::barText(cr::Bar::LeftSite);
    EXPECT_EQ(boxes[1], gm::windowWord(gm::kWordDelFromControllers)
                            .arg(cr::cardRightsWord(cr::kWordLostAt).arg("00000001", "Front", why) + "\n" +
                                 cr::cardRightsWord(cr::kWordLostAt).arg("00000002", "Front", why)));
    EXPECT_TRUE(handed.isEmpty());
    // "No" forgets nothing: the doors that still open for the cards are named,
    // and the deletions stay owed.
    EXPECT_EQ(boxes[2], cr::cardRightsWord(cr::kWordOwedKept)
                            .arg(cr::cardRightsWord(cr::kWordStillOpens).arg("00000001", "Front") + "\n" +
                                 cr::cardRightsWord(cr::kWordStillOpens).arg("00000002", "Front")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM DelCode_Temp"), 2);
    EXPECT_EQ(w.selectedGroup(), "2");
}

// A group's members are each read by their own disable date: a change of
// the group's rights changes what the controllers hold of the members that
// may pass and leaves those whose date has passed barred (nothing held
// changes for them), whichever member is read first. A right taken away
// is a loss for those that may pass; the door may still hold those whose
// date has passed, as nothing says it refuses them. Every deletion owed is
// the console's to send (an operator only chooses whether it goes at
// once). Enough members that their rows are read in several batches.
TEST_F(RightsTest, GroupChangeReadsEachMemberByItsOwnDate) {
    namespace cr = gm::cardrights;
    addDoor("001", "Front");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '001', '00', 1, 0, 0)");
    const QDate today = kva::appClock().now().date();
    QStringList live;
    {
        kva::db::Transaction tx(kva::db::connection());
        for (int i = 1; i <= 1001; ++i) {
            const QString id = QString::number(10000000 + i);
            const bool passed = i % 2 == 1;
            exec("INSERT INTO Employee (ID, Name, \"Password\", DisableDate) VALUES (?, ?, '1234', ?)",
                 {id, "Member " + id, kva::schema::dateText(today.addDays(passed ? -2 : 30))});
            exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
            if (!passed) live << id;
        }
        ASSERT_TRUE(tx.commit());
    }
    QList<DoorRight> rights = groupRights(kva::db::connection(), "1");
    ASSERT_EQ(rights.size(), 1);
    auto save = [&] {
        cr::Change c;
        QString err;
        EXPECT_TRUE(storeGroup(kva::db::connection(), {"1", "Staff"}, rights, &err, &c)) << err.toStdString();
        return c;
    };
    rights[0].times[0] = true;
    cr::Change c = save();
    QStringList changed = c.changedCards();
    changed.sort();
    EXPECT_EQ(changed, live);
    EXPECT_TRUE(c.lost.isEmpty());
    rights[0].legal = false;
    c = save();
    QStringList lost = c.lostCards();
    lost.sort();
    EXPECT_EQ(lost, live);
    EXPECT_TRUE(c.changed.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM DelCode_Temp WHERE COALESCE(ByItself, 0) <> 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DelCode_Temp WHERE ByItself = 1"), 1001);
}

// Each upload command leaves what its job reads and hands its word over;
// without a command window the status bar says so.
TEST_F(RightsTest, GroupWindowHandsItsWordsToTheCommandWindow) {
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    addEmployee("00000001", "Ann", "Sales", "4321");
    addEmployee("00000002", "Bob", "Stores", "8765");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000002', '1')");
    frmTimeGroup w(ctx);
    w.lsvEmployee->topLevelItem(1)->setCheckState(0, Qt::Checked);
    w.lsvEmployee->setCurrentItem(w.lsvEmployee->topLevelItem(0));

    w.item("mnuEncodeAll")->trigger();
    EXPECT_EQ(statuses, QStringList{gm::windowWord(gm::kWordNotInConsole) + GetWord(1624)});

    recordCommandWindow();
    struct Case {
        const char* item;
        const char* word;
    };
    const Case cases[] = {{"mnuEncodeSelect", "EncodeSelect"}, {"mnuEncode", "Encode"},
                          {"mnuEncodeAll", "EncodeTG"},        {"mnuUploadElevator", "UploadElevator"},
                          {"mnuBlockID", "BlockID"}};
    for (const Case& c : cases) {
        handed.clear();
        const int asked = pickersAnswered;
        // The blocked cards ask for their range first.
        bool rangeAsked = false;
        if (QString(c.word) == "BlockID") gm::test::answerBlockRange(&rangeAsked);
        w.item(c.item)->trigger();
        EXPECT_EQ(rangeAsked, QString(c.word) == "BlockID") << c.item;
        EXPECT_EQ(handed, QStringList{c.word}) << c.item;
        EXPECT_EQ(pickersAnswered, asked + 1) << c.item << ": the controllers are asked for";
    }
    EXPECT_EQ(gm::Module1::PickedCards(), (QList<gm::Module1::PickedCard>{{"00000002", "8765"}}));
    EXPECT_EQ(gm::Module1::EncodeID(), "00000001");
    EXPECT_EQ(gm::DataKVA::instance().rsEmployee.text("ID"), "00000001");
    EXPECT_EQ(gm::DataKVA::instance().rsSelectEncode.RecordCount(), 2);
    EXPECT_EQ(gm::Module1::SelGroup(), "1");

    // Print: the group's members into the report command, then its report.
    QStringList reports;
    gm::setReportOpener([&](const QString& name, QWidget*) { reports << name; });
    w.item("mnuPrint")->trigger();
    EXPECT_EQ(reports, QStringList{"DataReport3"});
    EXPECT_EQ(gm::DataKVA::instance().rsEncodeReport.RecordCount(), 2);
}

// The member report lists a card once, under the group that counts for it,
// whatever other rows another program left.
TEST_F(RightsTest, TheMemberReportListsEachCardUnderItsCountingGroup) {
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff'), ('2', 'Stores'), ('10', 'Ten')");
    for (const char* id : {"00000001", "00000002", "00000003", "00000004"}) addEmployee(id, QString("P") + id[7]);
    // 1 in group 1; 2 in groups 10 and 2 (numbers as numbers: 2 counts);
    // 3 twice in group 1; 4 in groups 2 and 1.
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000002', '10'), ('00000002', '2'),"
         " ('00000003', '1'), ('00000003', '1'), ('00000004', '2'), ('00000004', '1')");
    const struct {
        const char* group;
        QStringList listed;  // group|card
    } cases[] = {
        {"1", {"1|00000001", "1|00000003", "1|00000004"}},
        {"2", {"2|00000002"}},
        {"10", {}},
        {"", {"1|00000001", "2|00000002", "1|00000003", "1|00000004"}},  // every group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        QString err;
        const std::optional<ReportQuery> q = encodeReportQuery(db, c.group, &err);
        ASSERT_TRUE(q) << err.toStdString();
        QStringList listed;
        for (const QString& r : rows(q->sql, q->values)) listed << r.section('|', 0, 0) + '|' + r.section('|', 3, 3);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(RightsTest, HolidaysSixAMonthAtMost) {
    exec("INSERT INTO Holiday (Holiday) VALUES ('0105'), ('1301')");
    frmHoliday w;
    EXPECT_EQ(w.days(), QStringList({"0105", "1301"}));  // a stored text that is no day stays
    for (int d : {1, 2, 3, 4, 6}) EXPECT_TRUE(w.addDay(QDate(2024, 1, d))) << d;
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(w.addDay(QDate(2024, 1, 7)));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(GetWord(418)));
    EXPECT_TRUE(w.addDay(QDate(2024, 1, 2)));   // already there: nothing added
    EXPECT_TRUE(w.addDay(QDate(2024, 2, 29)));  // another month, a leap day
    w.lstHoliday->setCurrentRow(0);
    w.cmdDelete_Click();  // 01/01
    EXPECT_TRUE(w.addDay(QDate(2025, 1, 7)));
    ASSERT_TRUE(w.cmdOK_Click());
    EXPECT_EQ(rows("SELECT Holiday FROM Holiday ORDER BY Holiday"),
              QStringList({"0102", "0103", "0104", "0105", "0106", "0107", "0229", "1301"}));

    // Seven in a month from elsewhere: shown, but not stored again until one goes.
    exec("INSERT INTO Holiday (Holiday) VALUES ('0108')");
    frmHoliday again;
    boxes.clear();
    EXPECT_FALSE(again.cmdOK_Click());
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Holiday"), 9);
}

TEST_F(RightsTest, PersonalModesByCardAndDoor) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(personModeIndex(personModeCode(i)), i);
    EXPECT_EQ(QStringList({personModeCode(0), personModeCode(1), personModeCode(2), personModeCode(3)}),
              QStringList({"19", "39", "59", "79"}));
    addDoor("001", "Front");
    addDoor("002", "Back");
    addEmployee("00000001", "Ann");
    addEmployee("00000002", "Bob");
    exec("INSERT INTO Person (ID, DoorNo, Mode) VALUES ('00000002', '002', '1')");

    frmPerson w;
    ASSERT_EQ(w.lsvPerson->topLevelItemCount(), 1);
    EXPECT_EQ(w.lsvPerson->topLevelItem(0)->text(3), "1");  // a mode the list does not offer is shown as stored
    EXPECT_FALSE(w.cmdAdd_Click());                          // no card chosen
    EXPECT_EQ(boxes, QStringList{rightsWord(kWordNoEmployee)});
    struct Step {
        const char* card;  // typed into the card box
        int door;          // index in the door list
        int mode;
    };
    const Step steps[] = {{"00000001", 0, 2}, {"00000001", 1, 3}, {"00000001  Ann", 0, 0}};
    for (const Step& s : steps) {
        w.cboEmployee->setEditText(s.card);
        w.cboDoor->setCurrentIndex(s.door);
        w.cmbMode->setCurrentIndex(s.mode);
        ASSERT_TRUE(w.cmdAdd_Click()) << s.card;
    }
    ASSERT_TRUE(w.cmdOK_Click());
    EXPECT_EQ(rows("SELECT ID, DoorNo, Mode FROM Person ORDER BY ID, DoorNo"),
              QStringList({"00000001|001|19", "00000001|002|79", "00000002|002|1"}));
    frmPerson again;
    again.lsvPerson->setCurrentItem(again.lsvPerson->topLevelItem(2));
    again.cmdDelete_Click();
    ASSERT_TRUE(again.cmdOK_Click());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Person"), 2);
}

// The duty schedule: the file's rows shown (a code the list does not offer
// kept), eight lines written in the file's layout, and read back alike.
TEST_F(RightsTest, DutyScheduleIsEightLinesInTheFile) {
    const QString path = site.path("AutoClass.txt");
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    write("11,0800,1200,0000000,1\r\n12,1200,1300,0000000,2\r\n13,1300,1730,0000000,4\r\n");
    {
        frmAutoClass w;
        EXPECT_TRUE(w.lblNote->isHidden());
        EXPECT_EQ(w.dtpEnd[2]->value(), QTime(17, 30));
        EXPECT_EQ(w.cmbDuty[2]->currentText(), "4");
        w.dtpStart[3]->setTime(QTime(9, 0));
        w.dtpEnd[3]->setTime(QTime(10, 15));
        w.chkWeek[3][0]->setChecked(true);
        w.chkWeek[3][2]->setChecked(true);
        w.cmbDuty[3]->setCurrentIndex(w.cmbDuty[3]->findText("5"));
        ASSERT_TRUE(w.cmdOK_Click()) << boxes.join(" | ").toStdString();
    }
    const QByteArray expected = "11,0800,1200,0000000,1\r\n12,1200,1300,0000000,2\r\n13,1300,1730,0000000,4\r\n"
                                "14,0900,1015,1010000,5\r\n15,0000,0000,0000000,1\r\n16,0000,0000,0000000,1\r\n"
                                "17,0000,0000,0000000,1\r\n18,0000,0000,0000000,1\r\n";
    EXPECT_EQ(read(), expected);
    {
        frmAutoClass w;
        const DutyFile back = readAutoClass(path);
        EXPECT_EQ(back.rows, w.values());
        EXPECT_EQ(back.rows[3], (DutyRow{"0900", "1015", {true, false, true, false, false, false, false}, "5"}));
        // A row whose end is not after its start is refused; the file stays.
        w.dtpEnd[0]->setTime(QTime(7, 0));
        EXPECT_FALSE(w.cmdOK_Click());
        EXPECT_EQ(boxes.last(), GetWord(1562));
    }
    EXPECT_EQ(read(), expected);

    // A line that cannot be read is shown empty, and said so; times in
    // another script's digits are those times.
    write("11,0800,1200,0000000,1\nrubbish\n19,0800,0900,1111111,1\n12,１３００,١٨٠٠,0000000,2\n"
          "13,２５００,1800,0000000,2\n");
    frmAutoClass w;
    EXPECT_FALSE(w.lblNote->isHidden());
    EXPECT_EQ(w.lblNote->text(), rightsWord(kWordBadDutyLines).arg("2, 3, 5"));
    EXPECT_EQ((*w.values())[0].start, "0800");
    EXPECT_EQ((*w.values())[1].start + (*w.values())[1].end, "13001800");
}

TEST_F(RightsTest, RightsReadBackTakesTheTickedEmployees) {
    addEmployee("00000001", "Ann", "Sales", "1111");
    addEmployee("00000002", "Bob", "Stores", "2222");
    addEmployee("00000003", "Cid", "Sales", "3333");
    recordCommandWindow();
    frmInquireAccess w(ctx);
    EXPECT_FALSE(w.cmdOK_Click());
    EXPECT_EQ(boxes, QStringList{GetWord(461)});
    w.txtFind->setText("sales");
    w.chkSelectAll->click();
    w.txtFind->clear();
    EXPECT_EQ(w.tickedCards(), QStringList({"00000001", "00000003"}));
    EXPECT_TRUE(w.cmdOK_Click());
    EXPECT_EQ(handed, QStringList{"DoorInquire"});
    EXPECT_EQ(gm::Module1::PickedCards(),
              (QList<gm::Module1::PickedCard>{{"00000001", QString()}, {"00000003", QString()}}));
}
