/*
 * Runs a record set against a fresh site database holding three doors, and checks both what the
 * set reports and what the tables then hold. A set reads a snapshot of rows, moves through it, and
 * writes edits back according to its mode: not at all, row by row, or as one batch. Most checks
 * pair a call on the set with a direct count or scalar query, so that a change held only in memory
 * is told apart from one that reached the table. Steps within a test build on each other, because
 * the position, pending edits and table contents carry over.
 */
#include "common/recordset.h"
#include "common/schema.h"
#include "platform/db.h"
#include "tests/support/testsite.h"

#include <gtest/gtest.h>

using namespace kva;

namespace {

class RecordsetTest : public ::testing::Test {
protected:
    // The database has to exist before the connection is taken. The doors go in out of order, so
    // reading 001, 002, 003 later shows the ORDER BY at work, and X holds the door number as an
    // integer, 2 for door 002.
    void SetUp() override {
        QString err;
        ASSERT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
        d = db::connection();
        for (const char* dn : {"003", "001", "002"})
            ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo, Description, X) VALUES (?, ?, ?)",
                                 {dn, QString("Door ") + dn, QString(dn).toInt()}));
    }
    int count(const QString& sql, const QVariantList& v = {}) { return db::scalar(d, sql, v).toInt(); }

    // Declared before the connection handle, so it is destroyed after it.
    test::TestSite site;
    QSqlDatabase d;
};

} // namespace

TEST_F(RecordsetTest, WalksTheSnapshotWithFieldsInAnyCase) {
    Recordset rs;
    ASSERT_TRUE(rs.Open(d, "SELECT * FROM Door ORDER BY DoorNo"));
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_FALSE(rs.Bof());
    QStringList seen;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) seen << rs.text("doorno");
    EXPECT_EQ(seen, (QStringList{"001", "002", "003"}));
    EXPECT_FALSE(rs.MoveNext());  // already past the end
    ASSERT_TRUE(rs.MoveLast());
    EXPECT_EQ(rs.value("DESCRIPTION").toString(), "Door 003");
    EXPECT_EQ(rs.value("x").toInt(), 3);
    // SetUp gives Channel no value, so it is NULL; text() turns that into an empty string, and
    // only isNull() tells the two apart.
    EXPECT_TRUE(rs.isNull("Channel"));
    EXPECT_EQ(rs.text("Channel"), "");
    EXPECT_EQ(rs.fieldIndex("ipPHONE"), 4);
    // An unknown field yields a null value and sets lastError(), so a null alone does not prove
    // that the column exists.
    EXPECT_TRUE(rs.value("NoSuchField").isNull());
    EXPECT_FALSE(rs.lastError().isEmpty());
    ASSERT_TRUE(rs.MovePrevious());
    ASSERT_TRUE(rs.MovePrevious());
    // From 003 the first two steps reach 002 and 001. The third steps in front of the first row
    // and still succeeds, whereas MoveNext() at the end returned false.
    ASSERT_TRUE(rs.MovePrevious());
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.hasCurrent());

    // A query that finds nothing is open, empty, and both at the end and the start.
    Recordset none;
    ASSERT_TRUE(none.Open(d, "SELECT * FROM Access WHERE ID = ?", {"000000"}));
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_TRUE(none.Eof());
    EXPECT_TRUE(none.Bof());
    // Field names and positions, counted from 0, are known even when no row was found.
    EXPECT_EQ(none.fieldIndex("serial"), 0);

    Recordset bad;
    EXPECT_FALSE(bad.Open(d, "SELECT * FROM NoSuchTable"));
    EXPECT_FALSE(bad.isOpen());
    EXPECT_FALSE(bad.lastError().isEmpty());
}

TEST_F(RecordsetTest, FindMovesForwardComparingTextWithoutCase) {
    ASSERT_TRUE(db::exec(d, "UPDATE Door SET Description = ? WHERE DoorNo = ?", {"O'Brien's gate", "002"}));
    Recordset rs;
    ASSERT_TRUE(rs.Open(d, "SELECT * FROM Door ORDER BY DoorNo"));
    EXPECT_TRUE(rs.Find("Description", "o'brien's GATE"));
    EXPECT_EQ(rs.text("DoorNo"), "002");
    EXPECT_TRUE(rs.Find("X", 2));  // the current row counts
    // Positions count from 0, so door 002, the second row, is at 1.
    EXPECT_EQ(rs.AbsolutePosition(), 1);
    // The search starts one row on, at 003, whose X is 3, and runs off the end.
    EXPECT_FALSE(rs.Find("X", 2, 1));  // skipping it, nothing further matches
    EXPECT_TRUE(rs.Eof());
    // A failed search leaves the set at the end, and Find() only looks forward, so the next search
    // has to start from the top again.
    rs.MoveFirst();
    EXPECT_TRUE(rs.Find("doorno", "003"));
    EXPECT_EQ(rs.value("X").toInt(), 3);
    rs.MoveFirst();
    // Channel is NULL in every row and so matches no text.
    EXPECT_FALSE(rs.Find("Channel", "1"));
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Find("Nope", "1"));
}

TEST_F(RecordsetTest, OptimisticSetWritesEachRowByItsKey) {
    Recordset rs;
    ASSERT_TRUE(rs.Open(d, "SELECT * FROM Door ORDER BY DoorNo", {}, Recordset::Optimistic));
    ASSERT_TRUE(rs.Find("DoorNo", "002"));
    ASSERT_TRUE(rs.setValue("description", "Side 'B'"));
    ASSERT_TRUE(rs.setValue("IsElevator", true));
    EXPECT_EQ(rs.status(), Recordset::Modified);
    ASSERT_TRUE(rs.Update()) << rs.lastError().toStdString();
    EXPECT_EQ(db::scalar(d, "SELECT Description FROM Door WHERE DoorNo='002'").toString(), "Side 'B'");
    EXPECT_EQ(db::scalar(d, "SELECT IsElevator FROM Door WHERE DoorNo='002'").toInt(), 1);

    // Changing the key itself finds the row by the key it had.
    ASSERT_TRUE(rs.setValue("DoorNo", "009"));
    ASSERT_TRUE(rs.MoveNext()) << rs.lastError().toStdString();  // leaving the row writes it
    // One row for both numbers together shows that the door was renamed, not copied.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo IN ('002', '009')"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo = '009'"), 1);

    ASSERT_TRUE(rs.AddNew());
    rs.setValue("DoorNo", "010");
    rs.setValue("Description", "New");
    ASSERT_TRUE(rs.AddNew());  // starting another writes the first
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo = '010'"), 1);
    rs.CancelUpdate();
    // Three doors plus 010; the second new row was cancelled before anything wrote it.
    EXPECT_EQ(rs.RecordCount(), 4);

    ASSERT_TRUE(rs.MoveFirst());
    ASSERT_TRUE(rs.Delete());
    // The snapshot is not sorted again after a key change: 009 still stands where 002 stood,
    // directly behind 001.
    EXPECT_EQ(rs.text("DoorNo"), "009");  // the row that followed
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo = '001'"), 0);

    // A duplicate key is refused and the row stays edited.
    ASSERT_TRUE(rs.AddNew());
    rs.setValue("DoorNo", "003");
    EXPECT_FALSE(rs.Update());
    EXPECT_FALSE(rs.lastError().isEmpty());
    EXPECT_EQ(rs.status(), Recordset::New);
    // Drops the refused row. It would otherwise stay pending, and leaving a row writes it.
    rs.CancelUpdate();

    // A row deleted by someone else since the snapshot is reported.
    ASSERT_TRUE(db::exec(d, "DELETE FROM Door WHERE DoorNo = '010'"));
    ASSERT_TRUE(rs.MoveFirst());
    // The snapshot still holds 010 although the table does not, so the search succeeds and only
    // the write fails. The count below shows that the failed update did not insert the row again.
    ASSERT_TRUE(rs.Find("DoorNo", "010"));
    rs.setValue("Description", "gone");
    EXPECT_FALSE(rs.Update());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo = '010'"), 0);
}

TEST_F(RecordsetTest, RowsWithoutKeyAreFoundByEveryColumnAndNeverTwice) {
    // The table accepts 1225 twice, so no key keeps its rows apart.
    for (const char* h : {"0101", "1225", "1225"}) ASSERT_TRUE(db::exec(d, "INSERT INTO Holiday (Holiday) VALUES (?)", {h}));
    Recordset rs;
    ASSERT_TRUE(rs.Open(d, "select * from holiday", {}, Recordset::Optimistic));
    ASSERT_TRUE(rs.Find("Holiday", "0101"));
    rs.setValue("Holiday", "0102");
    // The row is looked up by the value it was read with, 0101, not by the edited 0102.
    ASSERT_TRUE(rs.Update()) << rs.lastError().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Holiday WHERE Holiday = '0102'"), 1);
    // Two identical rows cannot be told apart: refused, nothing changes.
    ASSERT_TRUE(rs.Find("Holiday", "1225"));
    EXPECT_FALSE(rs.Delete());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Holiday WHERE Holiday = '1225'"), 2);

    // A join has no single table to write to.
    Recordset joined;
    ASSERT_TRUE(joined.Open(d, "SELECT t.*, e.Name FROM TGSetting t LEFT JOIN Elevator e ON e.ID = t.EID", {},
                            Recordset::Optimistic));
    // Adding a row works in memory; the refusal comes only when Update() needs a table to write
    // to.
    ASSERT_TRUE(joined.AddNew());
    EXPECT_FALSE(joined.Update());
    // A read-only set refuses every change.
    Recordset ro;
    // Opened without a mode, a set is read-only.
    ASSERT_TRUE(ro.Open(d, "SELECT * FROM Door"));
    EXPECT_FALSE(ro.setValue("Description", "x"));
    EXPECT_FALSE(ro.AddNew());
    EXPECT_FALSE(ro.Delete());
}

TEST_F(RecordsetTest, AppendOnlySetNumbersRowsAndKeepsNoneOfThem) {
    Recordset rs;
    rs.setSource("SELECT * FROM Access WHERE ID='000000'", {}, Recordset::Optimistic);
    // Set before Open(), which then learns the field names but fetches no rows.
    rs.setAppendOnly(true);
    // Opening reads no row, not even one the text would select.
    ASSERT_TRUE(db::exec(d, "INSERT INTO Access (ID, \"Date\") VALUES ('000000', '2026-01-01 00:00:00')"));
    ASSERT_TRUE(rs.Open());
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.hasField("status"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rs.AddNew());
        rs.setValue("ID", "00012345");
        // The seconds follow the loop, giving 08:30:00 to 08:30:02, so the latest date in the
        // table identifies the last row written.
        rs.setValue("Date", QDateTime(QDate(2026, 2, 1), QTime(8, 30, i)));
        rs.setValue("Status", "Normal");
        ASSERT_TRUE(rs.Update()) << rs.lastError().toStdString();
    }
    // Each row leaves the set once it is written: the set stays at 0 while the table gains three.
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Access WHERE ID = ?", {"00012345"}), 3);
    EXPECT_EQ(db::scalar(d, "SELECT MAX(\"Date\") FROM Access").toString(), "2026-02-01 08:30:02");

    // A kept row learns the number the table gave it.
    Recordset keep;
    // The query matches nothing either, but without append-only the added row stays in the set and
    // can be read after Update().
    ASSERT_TRUE(keep.Open(d, "SELECT * FROM Keyin WHERE CardNumber = ?", {"x"}, Recordset::Optimistic));
    ASSERT_TRUE(keep.AddNew());
    keep.setValue("CardNumber", "00012345");
    ASSERT_TRUE(keep.Update());
    EXPECT_EQ(keep.value("KeyinEntryNbr").toInt(), db::scalar(d, "SELECT KeyinEntryNbr FROM Keyin").toInt());
}

// A deferred set checks its source at once and reads its rows, with the
// source it was opened with, only when first asked for one.
TEST_F(RecordsetTest, DeferredSetReadsItsRowsOnFirstUse) {
    Recordset bad;
    bad.setSource("SELECT * FROM NoSuchTable");
    EXPECT_FALSE(bad.OpenDeferred());
    EXPECT_FALSE(bad.isOpen());
    EXPECT_FALSE(bad.lastError().isEmpty());

    Recordset rs;
    rs.setSource("SELECT * FROM Door WHERE X > ? ORDER BY DoorNo", {1}, Recordset::Optimistic);
    ASSERT_TRUE(rs.OpenDeferred()) << rs.lastError().toStdString();
    EXPECT_TRUE(rs.isDeferred());
    EXPECT_TRUE(rs.hasField("description"));  // field names come with the check
    // Added after the check but before the first read, so the deferred read still picks it up.
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo, X) VALUES ('004', 4)"));
    rs.setSource("SELECT * FROM Door WHERE X > ? ORDER BY DoorNo", {3}, Recordset::Optimistic);
    // Asking for the count triggers the read, with the source from opening: X > 1 gives three
    // doors, where the newer X > 3 would give only 004.
    EXPECT_EQ(rs.RecordCount(), 3);  // 002, 003 and the new 004
    EXPECT_FALSE(rs.isDeferred());
    EXPECT_EQ(rs.text("DoorNo"), "002");
    ASSERT_TRUE(rs.setValue("Description", "changed"));
    ASSERT_TRUE(rs.Update());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE Description = 'changed' AND DoorNo = '002'"), 1);
    // Read again after a requery: deferred once more, then with the newer source.
    Recordset later;
    later.setSource("SELECT DoorNo FROM Door");
    ASSERT_TRUE(later.OpenDeferred());
    later.setSource("SELECT DoorNo FROM Door WHERE X = 4");
    // Requery() takes up the newer source but puts the reading off again; the count below then
    // finds only 004.
    ASSERT_TRUE(later.Requery());
    EXPECT_TRUE(later.isDeferred());
    EXPECT_EQ(later.RecordCount(), 1);
}

TEST_F(RecordsetTest, BatchKeepsChangesUntilOneAllOrNothingWrite) {
    Recordset rs;
    ASSERT_TRUE(rs.Open(d, "SELECT * FROM Door ORDER BY DoorNo", {}, Recordset::BatchOptimistic));
    ASSERT_TRUE(rs.AddNew());
    rs.setValue("DoorNo", "004");
    // In batch mode Update() only accepts the row into the pending changes; the table is untouched
    // until UpdateBatch().
    ASSERT_TRUE(rs.Update());
    ASSERT_TRUE(rs.MoveFirst());
    rs.setValue("Description", "First");
    ASSERT_TRUE(rs.MoveNext());
    ASSERT_TRUE(rs.Delete());
    // Pending are the new 004, the edited 001 and the deleted 002, while the table still has its
    // three original doors.
    EXPECT_EQ(rs.pendingCount(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door"), 3);
    EXPECT_EQ(db::scalar(d, "SELECT Description FROM Door WHERE DoorNo='001'").toString(), "Door 001");

    // One bad row (a duplicate key) and nothing at all is written.
    ASSERT_TRUE(rs.AddNew());
    rs.setValue("DoorNo", "003");
    EXPECT_FALSE(rs.UpdateBatch());
    // The refused 003 joins the three earlier changes, and all four stay pending. The missing 004
    // below shows that the valid insert was undone as well.
    EXPECT_EQ(rs.pendingCount(), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo='004'"), 0);
    // Discards only the current row, the duplicate, so the three good changes can go through on
    // the next try.
    rs.CancelUpdate();

    ASSERT_TRUE(rs.UpdateBatch()) << rs.lastError().toStdString();
    EXPECT_EQ(rs.pendingCount(), 0);
    // Three doors, less 002, plus 004.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door WHERE DoorNo='002'"), 0);
    EXPECT_EQ(db::scalar(d, "SELECT Description FROM Door WHERE DoorNo='001'").toString(), "First");

    // CancelBatch puts everything back.
    rs.MoveFirst();
    rs.setValue("Description", "Changed");
    rs.AddNew();
    rs.setValue("DoorNo", "005");
    rs.MoveFirst();
    // Deletes the very row edited above, so CancelBatch() has to undo an edit and a delete on one
    // row and bring back "First", not "Changed".
    rs.Delete();
    rs.CancelBatch();
    EXPECT_EQ(rs.pendingCount(), 0);
    EXPECT_EQ(rs.RecordCount(), 3);
    ASSERT_TRUE(rs.MoveFirst());
    EXPECT_TRUE(rs.Find("Description", "First"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Door"), 3);

    // Requery reads the table again.
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo) VALUES ('006')"));
    ASSERT_TRUE(rs.Requery());
    // Doors 001, 003 and 004 from the batch, plus the 006 inserted behind the set's back.
    EXPECT_EQ(rs.RecordCount(), 4);
}
