// Login accounts over table User.
#include "common/cipher.h"
#include "common/clsaccu.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <gtest/gtest.h>

namespace {

// Exercises the login accounts against a real User table: creating, verifying, logging in,
// modifying and deleting. Each test gets a fresh fixture, whose SetUp creates the table and puts a
// recorder in place of the message box. The tests then act through clsAccu and check the stored
// rows with direct SQL, so a wrong write shows even when the class's own answer looks right.
// Refusals shown to the user are read back from the recorded prompts.
class Accounts : public ::testing::Test {
protected:
    void SetUp() override {
        db = kva::db::connection();
        // Only what the account class needs of table User.
        ASSERT_TRUE(kva::db::exec(db,
            "CREATE TABLE \"User\" (LoginID VARCHAR(50) COLLATE NOCASE UNIQUE, Password VARCHAR(50),"
            " Rights INTEGER, AccessItem2 VARCHAR(100))"));
        // Answers OK at once, so a refusal cannot leave a test waiting for a click, and keeps the
        // prompt for the test to check.
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
    }
    // The handler holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { kva::setMsgBoxHandler({}); }
    int rows() { return kva::db::scalar(db, "SELECT COUNT(*) FROM \"User\"").toInt(); }
    // A column name cannot be bound as a value, so it is put into the SQL text; the login name is
    // bound. The match ignores case, as LoginID is declared NOCASE.
    QVariant column(const QString& name, const char* col) {
        return kva::db::scalar(db, QString("SELECT %1 FROM \"User\" WHERE LoginID = ?").arg(col), {name});
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QStringList boxes;
};

TEST_F(Accounts, CreateVerifyAndLogin) {
    kva::clsAccu a;
    ASSERT_TRUE(a.NewUser("  Alice ", " s3cret ", 0));
    EXPECT_EQ(column("Alice", "LoginID").toString(), "Alice");        // name trimmed
    EXPECT_EQ(column("Alice", "Password").toString(), kva::Hash("s3cret"));  // a digest, never the text
    EXPECT_FALSE(a.NewUser("   ", "x", 0));                          // blank name: nothing
    EXPECT_FALSE(a.NewUser("ALICE", "other", 0));                    // same name in other case
    EXPECT_EQ(rows(), 1);

    // Taken after the accounts are made, so only the checks below count towards the difference.
    const qint64 before = site.clock().totalSleptMs();
    EXPECT_TRUE(a.Verify("aLiCe", "s3cret"));                        // name case ignored
    EXPECT_EQ(site.clock().totalSleptMs(), before);                  // success costs nothing
    EXPECT_FALSE(a.Verify("Alice", "S3CRET"));                       // password case counts
    EXPECT_EQ(site.clock().totalSleptMs(), before + 700);
    EXPECT_FALSE(a.Verify("", "s3cret"));
    EXPECT_FALSE(a.Verify("Bob", "s3cret"));
    // Three failures at 700 ms each: an empty or unknown name costs as much as a wrong password,
    // so the delay does not tell which names exist.
    EXPECT_EQ(site.clock().totalSleptMs(), before + 2100);

    EXPECT_TRUE(a.Login("alice", "s3cret"));
    EXPECT_EQ(a.GetUser().LoginID, "Alice");
    EXPECT_FALSE(a.Login("alice", "nope"));
    EXPECT_TRUE(a.GetUser().LoginID.isEmpty());                      // cleared by a failed login

    ASSERT_TRUE(a.NewUser("O'Brien", "it's", kva::kAllRights));       // quotes are plain values
    EXPECT_TRUE(a.Verify("o'brien", "it's"));
    EXPECT_EQ(a.NewEnum(), (QStringList{"Alice", "O'Brien"}));
}

TEST_F(Accounts, NullDigestCannotLogIn) {
    // Written by SQL because NewUser stores a digest. The empty password is the one to try, since
    // a NULL column reads as empty text.
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO \"User\" (LoginID, Password, Rights) VALUES ('ghost', NULL, 0)"));
    kva::clsAccu a;
    EXPECT_FALSE(a.Verify("ghost", ""));
}

TEST_F(Accounts, ModifyPasswordLevelOrBoth) {
    kva::clsAccu a;
    ASSERT_TRUE(a.NewUser("boss", "one", kva::kAllRights));
    ASSERT_TRUE(a.NewUser("clerk", "two", 0));

    EXPECT_FALSE(a.Modify("clerk", std::nullopt, std::nullopt));     // nothing to change
    EXPECT_FALSE(a.Modify("nobody", QString("x"), 0));               // no such account
    EXPECT_FALSE(a.Modify("", QString("x")));

    EXPECT_TRUE(a.Modify("CLERK", QString("three")));                // password only
    EXPECT_TRUE(a.Verify("clerk", "three"));
    EXPECT_EQ(column("clerk", "Rights").toInt(), 0);

    // Read after the password change above, so the comparison shows that a change of level alone
    // leaves the digest as it was.
    const QString digest = column("clerk", "Password").toString();
    EXPECT_TRUE(a.Modify("clerk", std::nullopt, kva::kAllRights));   // level only
    EXPECT_EQ(column("clerk", "Password").toString(), digest);
    EXPECT_EQ(column("clerk", "Rights").toInt(), kva::kAllRights);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Accounts, LastAdministratorIsNeverDemotedOrDeleted) {
    kva::clsAccu a;
    ASSERT_TRUE(a.NewUser("boss", "one", kva::kAllRights));
    ASSERT_TRUE(a.NewUser("deputy", "two", kva::kAllRights));
    ASSERT_TRUE(a.NewUser("clerk", "three", 0));

    EXPECT_TRUE(a.DelUser("deputy"));                                // one of two: allowed
    EXPECT_TRUE(a.DelUser("clerk"));                                 // ordinary: no count
    EXPECT_TRUE(boxes.isEmpty());

    EXPECT_FALSE(a.DelUser("boss"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "This is the last manager , not allow for deleting");
    // Asks for a new password and a lower level together; the old password still verifying below
    // shows that neither half was written.
    EXPECT_FALSE(a.Modify("boss", QString("new"), 0));               // demotion refused
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(column("boss", "Rights").toInt(), kva::kAllRights);
    EXPECT_TRUE(a.Verify("boss", "one"));                            // nothing changed at all
    EXPECT_TRUE(a.Modify("boss", QString("new"), kva::kAllRights));  // keeping the level is fine
    EXPECT_EQ(rows(), 1);
}

} // namespace
