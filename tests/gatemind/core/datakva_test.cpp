/*
 * Runs the named database commands of the DataKVA singleton against a fresh test site and checks
 * what they return or change. Each test starts from a reset singleton whose connection has been
 * opened and whose tables have been brought up to date. A command is started by its method, by
 * run() with a name, or through its Command object; rows arrive in the recordset named after it,
 * while changes are verified with separate SQL on the same connection. Since the singleton
 * outlives a test, it is reset before and after each one.
 */
#include "gatemind/core/datakva.h"

#include "common/schema.h"
#include "gatemind/core/addcalendar.h"
#include "gatemind/core/upgrade.h"
#include "platform/db.h"
#include "tests/support/testsite.h"

#include <gtest/gtest.h>

using namespace kva;
using gm::DataKVA;

namespace {

class DataKVATest : public ::testing::Test {
protected:
    // The order matters: the reset drops what an earlier test left in the singleton, the
    // connection must be open before d can be taken from it, and the upgrades need that
    // connection. A failed step ends the set-up there, and GoogleTest then skips the test body.
    void SetUp() override {
        dk().reset();
        ASSERT_TRUE(dk().OpenConnection());
        d = dk().Connection1();
        ASSERT_TRUE(gm::Module1::UpgradeDb());
        ASSERT_TRUE(gm::UpgradeAtLogin());
        ASSERT_TRUE(schema::ensureLoginTables(d));
    }
    // GoogleTest destroys the fixture's members after TearDown, so the singleton is reset while
    // the site still exists.
    void TearDown() override { dk().reset(); }
    static DataKVA& dk() { return DataKVA::instance(); }
    QVariant scalar(const QString& sql, const QVariantList& v = {}) { return db::scalar(d, sql, v); }
    bool exec(const QString& sql, const QVariantList& v = {}) { return db::exec(d, sql, v); }
    // Writes the row by plain SQL, so that reports can be tested without relying on the append
    // set. ASSERT_TRUE leaves just this helper and needs its void return type; the calling test
    // goes on after a failure.
    void swipe(const QString& card, const QString& empId, const QDateTime& when) {
        ASSERT_TRUE(exec("INSERT INTO Access (ID, EmpID, Name, DoorNo, \"Date\", Status, AnT) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {card, empId, "Name " + card, "001", schema::dateText(when), "Normal", 0}));
    }

    // Declared before d, so the site is built first and destroyed last, after d has given up its
    // handle.
    test::TestSite site;
    QSqlDatabase d;
};

// Builds a time in January 2026: at(5, 8, 2) is 2026-01-05 08:02.
QDateTime at(int day, int h, int m) { return QDateTime(QDate(2026, 1, day), QTime(h, m)); }

} // namespace

TEST_F(DataKVATest, EveryCommandRunsWithItsParameters) {
    const QStringList names = dk().commandNames();
    EXPECT_EQ(names.size(), 51);
    int tables = 0, rows = 0, actions = 0;
    for (const QString& n : names) {
        DataKVA::Command* c = dk().Commands(n.toUpper());  // found whatever the case
        ASSERT_NE(c, nullptr) << n.toStdString();
        QVariantList args;
        // One argument for each parameter, each with a single quote in it: a command that pasted
        // its values into the SQL instead of binding them would fail to run.
        for (int i = 0; i < c->Parameters().size(); ++i) args << "x'" + QString::number(i);
        QString err;
        EXPECT_TRUE(dk().run(n, args, &err)) << n.toStdString() << ": " << err.toStdString();
        switch (c->kind()) {
        case DataKVA::Kind::Table: ++tables; break;
        case DataKVA::Kind::Rows: ++rows; break;
        case DataKVA::Kind::Action: ++actions; break;
        }
        // Action commands return no rows, so the check for an open recordset is limited to the
        // other two kinds.
        if (c->kind() != DataKVA::Kind::Action) {
            EXPECT_TRUE(c->recordset()->isOpen()) << n.toStdString();
        }
    }
    // 13 + 29 + 9 = 51, so a new command changes two of these numbers: the total above and the
    // count of its kind.
    EXPECT_EQ(tables, 13);
    EXPECT_EQ(rows, 29);
    EXPECT_EQ(actions, 9);
    // Named parameters keep their "@" and their order, which is the order in which run() takes the
    // values; a positional one is listed as "?".
    EXPECT_EQ(dk().Commands("AccuAdd")->Parameters(), (QStringList{"@ID", "@Pass", "@Rights"}));
    EXPECT_EQ(dk().Commands("Reader")->Parameters(), (QStringList{"?"}));
    EXPECT_EQ(dk().Commands("NoSuchCommand"), nullptr);
}

TEST_F(DataKVATest, AccountCommandsMatchNamesWithoutCaseAndTakeQuotes) {
    ASSERT_TRUE(dk().AccuAdd("O'Neil", "digest", 5));
    // 2147483647 is the largest signed 32-bit number. With these rights Admin2 is counted by
    // CountAdmin below, while O'Neil with 5 is not.
    ASSERT_TRUE(dk().AccuAdd("Admin2", "digest2", 2147483647));
    ASSERT_TRUE(dk().AccuFind("o'neil"));
    EXPECT_EQ(dk().rsAccuFind.RecordCount(), 1);
    EXPECT_EQ(dk().rsAccuFind.value("Rights").toInt(), 5);
    // Finding nobody is no failure: the call succeeds and leaves an open recordset with no rows.
    ASSERT_TRUE(dk().AccuFind("nobody"));
    EXPECT_TRUE(dk().rsAccuFind.isOpen());
    EXPECT_EQ(dk().rsAccuFind.RecordCount(), 0);
    ASSERT_TRUE(dk().CountAdmin());
    EXPECT_EQ(dk().rsCountAdmin.RecordCount(), 2);  // the seeded account and Admin2
    // The name comes last here, after the new password and rights, whereas AccuAdd takes it first.
    ASSERT_TRUE(dk().AccuUpd("new", 7, "O'NEIL"));
    EXPECT_EQ(scalar("SELECT \"Password\" FROM \"User\" WHERE LoginID = ?", {"O'Neil"}).toString(), "new");
    ASSERT_TRUE(dk().AccuDel("o'neil"));
    ASSERT_TRUE(dk().AccuEnum());
    // Three accounts less O'Neil leaves the seeded one and Admin2.
    EXPECT_EQ(dk().rsAccuEnum.RecordCount(), 2);
    // A value that looks like SQL stays a value.
    ASSERT_TRUE(dk().AccuFind("x' OR '1'='1"));
    EXPECT_EQ(dk().rsAccuFind.RecordCount(), 0);
}

TEST_F(DataKVATest, ParametersByPositionOrByNameAndReplacedTextsPersist) {
    ASSERT_TRUE(exec("INSERT INTO Door (DoorNo, Channel, Address) VALUES ('001', '1', '01'), ('002', '2', '02')"));
    DataKVA::Command* sel = dk().Commands("SelAdr");
    ASSERT_TRUE(sel->setParameter("chl", "2"));  // stored as "@chl", named without "@"
    ASSERT_TRUE(sel->Execute());
    ASSERT_EQ(dk().rsSelAdr.RecordCount(), 1);
    EXPECT_EQ(dk().rsSelAdr.text("address"), "02");
    // An unknown parameter name is refused with false.
    EXPECT_FALSE(sel->setParameter("nope", 1));
    ASSERT_TRUE(dk().Reader("001"));
    EXPECT_EQ(dk().rsReader.RecordCount(), 0);

    // A replaced text stays until replaced again, and reopening runs it.
    DataKVA::Command* inq = dk().Commands("Inquiry");
    // The new text has to be set before its parameter: the built-in text, seen at the end of this
    // test, has no @card, and setParameter refuses names that the command does not have.
    inq->setCommandText("SELECT * FROM Access WHERE ID = @card ORDER BY \"Date\"");
    swipe("00012345", "E1", at(5, 8, 0));
    inq->setParameter("@card", "00012345");
    // Opening the recordset directly, without going through the command, still runs the command's
    // current text with the value set above.
    ASSERT_TRUE(dk().rsInquiry.Open());
    EXPECT_EQ(dk().rsInquiry.RecordCount(), 1);
    // The value is kept beside the text and not written into it, so @card is still there after the
    // run.
    EXPECT_EQ(inq->CommandText(), "SELECT * FROM Access WHERE ID = @card ORDER BY \"Date\"");
    // "@" or "?" inside quotes is text, not a parameter.
    inq->setCommandText("SELECT '@notme?' AS t, ID FROM Access WHERE ID = ?");
    EXPECT_EQ(inq->Parameters(), (QStringList{"?"}));
    ASSERT_TRUE(dk().run("Inquiry", {"00012345"}));
    EXPECT_EQ(dk().rsInquiry.text("t"), "@notme?");
    // A reset also ends a replacement: the command has its built-in text again.
    dk().reset();
    EXPECT_EQ(dk().Commands("Inquiry")->CommandText(), "SELECT \"Access\".* FROM \"Access\" WHERE ID = '00000'");
}

TEST_F(DataKVATest, AppendSetsAndActionCommandsChangeTheTables) {
    ASSERT_TRUE(dk().Access());
    kva::Recordset& rs = dk().rsAccess;
    ASSERT_TRUE(rs.AddNew());
    rs.setValue("ID", "00012345");
    rs.setValue("Name", "O'Hara");
    rs.setValue("Date", at(5, 8, 1));
    rs.setValue("in_out", "In");
    rs.setValue("AnT", 0);
    ASSERT_TRUE(rs.Update()) << rs.lastError().toStdString();
    // Update has written the row to the table, as the next check proves, but this set does not
    // count it. It is a set for appending; read the row back with a query.
    EXPECT_EQ(rs.RecordCount(), 0);
    // The row was stored as O'Hara, so finding it as o'hara shows that plain SQL comparison on
    // this column ignores case too.
    EXPECT_EQ(scalar("SELECT in_out FROM Access WHERE Name = ?", {"o'hara"}).toString(), "In");

    swipe("00012345", "E1", at(1, 8, 0));
    // The day given is the limit: the swipe of 1 January goes, the one of 5 January 08:01 stays.
    ASSERT_TRUE(dk().DelAccess(at(5, 0, 0)));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access").toInt(), 1);

    // The commands build on each other. UpdateEncode takes the new value first and puts 9 in place
    // of 1 in two of the three rows; DelEncode then removes one of those two. Two rows are left,
    // and one of them holds both 1 and 9.
    ASSERT_TRUE(exec("INSERT INTO Encode (ID, TGNo) VALUES ('1', '1'), ('1', '2'), ('2', '1')"));
    ASSERT_TRUE(dk().UpdateEncode("9", "1"));
    ASSERT_TRUE(dk().DelEncode("2", "9"));
    ASSERT_TRUE(dk().SelectEncode("1"));
    EXPECT_EQ(dk().rsSelectEncode.RecordCount(), 2);
    ASSERT_TRUE(dk().EditEncode("1", "9"));
    EXPECT_EQ(dk().rsEditEncode.RecordCount(), 1);

    ASSERT_TRUE(exec("INSERT INTO Door (DoorNo) VALUES ('001')"));
    ASSERT_TRUE(exec("INSERT INTO TGSetting (TGNo, DoorNo, EID) VALUES ('1', '001', '01')"));
    ASSERT_TRUE(exec("INSERT INTO Elevator (ID, Name) VALUES ('01', 'Lift')"));
    // The name is not in TGSetting: the setting's EID '01' leads to the Elevator row with that ID.
    ASSERT_TRUE(dk().SelSetting("1", "001"));
    EXPECT_EQ(dk().rsSelSetting.text("Name"), "Lift");
    ASSERT_TRUE(dk().DelSetting("001"));
    ASSERT_TRUE(dk().DeleteCtr("001"));
    // Counts cannot be negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Door").toInt() + scalar("SELECT COUNT(*) FROM TGSetting").toInt(), 0);
}

TEST_F(DataKVATest, DayReportsFindEachCardsFirstAndLastSwipe) {
    ASSERT_TRUE(exec("INSERT INTO Employee (ID, EmpID, Name) VALUES ('00000001', 'E1', 'Ann'), ('00000002', 'E2', 'Bo')"));
    swipe("00000001", "E1", at(5, 8, 2));
    swipe("00000001", "E1", at(5, 12, 0));
    swipe("00000001", "E1", at(5, 17, 31));
    swipe("00000001", "E1", at(6, 9, 0));
    // One row for each card and day with swipes: on the 5th the 12:00 swipe disappears between
    // first and last, and on the 6th the single swipe is both. Employee 2 never swiped but still
    // gets a row, with both dates empty.
    ASSERT_TRUE(dk().Inquiry2());
    kva::Recordset& rs = dk().rsInquiry2;
    QStringList days;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        days << rs.text("id") + " " + rs.text("min_date") + " " + rs.text("Max_date");
    // Sorted because the order of the report's rows is not part of this check.
    days.sort();
    EXPECT_EQ(days, (QStringList{"00000001 2026-01-05 08:02:00 2026-01-05 17:31:00",
                                 "00000001 2026-01-06 09:00:00 2026-01-06 09:00:00", "00000002  "}));

    // Limited to the 5th, the swipe of the 6th drops out, and so does the employee without swipes,
    // which leaves one row.
    ASSERT_TRUE(dk().HeadEnd(at(5, 0, 0), at(5, 23, 59)));
    ASSERT_EQ(dk().rsHeadEnd.RecordCount(), 1);
    EXPECT_EQ(dk().rsHeadEnd.text("one"), "2026-01-05 08:02:00");
    EXPECT_EQ(dk().rsHeadEnd.text("two"), "2026-01-05 17:31:00");
}

TEST_F(DataKVATest, AddCalendarGivesEachMonthOnce) {
    gm::Module1::AddCalendar("00012345", false);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '00012345'").toInt(), 12);
    // Twelve rows and twelve different months together mean that no month is missing or doubled.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT \"Month\") FROM ClassType").toInt(), 12);
    // In standard SQL, joining with || gives NULL as soon as one part is NULL, so an unfilled day
    // fails this check as well.
    EXPECT_EQ(scalar("SELECT w5w7 || w6w2 || w1w1 FROM ClassType WHERE \"Month\" = '9'").toString(), "HAA");
    // A second call finds the card's months already there and adds none.
    gm::Module1::AddCalendar("00012345", false);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 12);
    EXPECT_TRUE(dk().rsClassType.isOpen());
    EXPECT_EQ(dk().rsClassType.RecordCount(), 12);

    // Kept pending for the caller's batch: nothing reaches the table before it,
    // and a second call for the same card adds nothing more.
    gm::Module1::AddCalendar("00099999", true);
    gm::Module1::AddCalendar("00099999", true);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '00099999'").toInt(), 0);
    EXPECT_EQ(dk().rsClassType.pendingCount(), 12);
    ASSERT_TRUE(dk().rsClassType.UpdateBatch());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '00099999'").toInt(), 12);
    // The rows written by the batch now count as existing too: 12 for each of the two cards makes
    // 24.
    gm::Module1::AddCalendar("00099999", false);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 24);
}
