// One-value lookups: bound keys (quotes included), no-row defaults, failures.
#include "common/cipher.h"
#include "common/schema.h"
#include "gatemind/core/lookups.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace gm::Module1;

namespace {

// Builds only the base tables and adds by hand the columns the lookups read, so these tests run
// without the upgrade itself. Prompts are recorded in boxes, which lets a test prove that none was
// shown.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        db = kva::db::connection();
        QString err;
        ASSERT_TRUE(kva::schema::createBaseTables(db, &err)) << err.toStdString();
        // Columns and tables the login-time upgrade would add.
        for (const char* ddl : {"ALTER TABLE Door ADD MultiController INTEGER", "ALTER TABLE Door ADD AnT INTEGER",
                                "ALTER TABLE Door ADD UploadTimeOut INTEGER", "ALTER TABLE Door ADD RevTimeOut INTEGER",
                                "ALTER TABLE Door ADD \"8700\" INTEGER",
                                "ALTER TABLE \"User\" ADD AccessItem2 VARCHAR(100)",
                                "CREATE TABLE PatchSlide (ShiltAlias VARCHAR(50) COLLATE NOCASE,"
                                " ShiftFlex VARCHAR(50), ShiftLevel VARCHAR(50))"})
            ASSERT_TRUE(kva::db::exec(db, ddl)) << ddl;
        // Two doors behind one address, one behind another; keys with quotes.
        exec("INSERT INTO Door (DoorNo, Description, Address, IPphone, Channel, Holiday, AnT, MultiController,"
             " UploadTimeOut, RevTimeOut, \"8700\") VALUES ('001', 'Front', '01', '10.0.0.5', '2', '01', 0, 1, 30, 7, 1)");
        // Door 002 leaves the timeout and controller columns null, and its AnT of 2 stands against
        // the 0 of door 001.
        exec("INSERT INTO Door (DoorNo, Description, Address, IPphone, Channel, Holiday, AnT)"
             " VALUES ('002', 'O''Brien''s gate', '02', '10.0.0.5', '1', '00', 2)");
        // Door 00'3 is the edge case: its key holds a quote, its description, address, Holiday and
        // AnT are null, and its UploadTimeOut of 40000 lies above 32767, the largest signed 16-bit
        // value.
        exec("INSERT INTO Door (DoorNo, Description, Address, IPphone, Channel, Holiday, AnT, MultiController,"
             " UploadTimeOut) VALUES ('00''3', NULL, NULL, '10.0.0.6', '1', NULL, NULL, NULL, 40000)");
        exec("INSERT INTO Reader (DoorNo, RdsNo, Address, Description) VALUES ('001', '0101', '05', 'In')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal) VALUES ('01', '001', 'z''1', 1)");
        exec("INSERT INTO Employee (ID, EmpID, Name, Password) VALUES ('0000123456', 'E1', 'D''Arcy', '1234')");
        exec("INSERT INTO Employee (ID, EmpID, Name, Password) VALUES ('it''s', 'E2', NULL, NULL)");
        // The digest is computed at run time and bound, while the next row holds readable text, so
        // both stored forms are there to verify.
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO PatchSlide VALUES ('Corvane', ?, 'admin')", {kva::Hash("wumbat")}));
        exec("INSERT INTO PatchSlide VALUES ('o''neil', 'pa''ss', 'user')");  // an older row in clear
        exec("INSERT INTO \"User\" (LoginID, Password, Rights) VALUES ('Boss', 'x', 2147483647)");
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) { boxes << c.prompt; return int(kva::vbOK); });
    }
    // The box handler captures this fixture, and the shared connection belongs to the module, so
    // both are let go before the next test opens its own site.
    void TearDown() override {
        kva::setMsgBoxHandler({});
        CloseSharedConnection();
    }
    // ASSERT_TRUE returns only from this helper, so SetUp carries on with its later inserts after
    // a failed one; the fatal failure still keeps the test body from running.
    void exec(const char* sql, bool must = true) {
        const bool ok = kva::db::exec(db, sql);
        if (must) {
            ASSERT_TRUE(ok) << sql;
        }
    }
    // Gives an empty string when the log cannot be opened, so a test that expects no entry also
    // passes when no log file exists yet.
    QString errorLog() {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared first, so it is constructed before the connection handle and destroyed after it.
    kva::test::TestSite site;
    QSqlDatabase db;
    QStringList boxes;
};

TEST_F(Lookups, DoorFieldsAndQuotedKeys) {
    // Starts non-empty to show that a successful lookup clears the caller's error text.
    QString err = "stale";
    EXPECT_EQ(GetDoorField("001", "Description", &err), "Front");
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(GetDoorField("001", "description"), "Front");    // column names ignore case
    // Unquoted, 8700 would be a number in SQL and the result would be 8700; getting 1 shows that
    // the name reaches the column.
    EXPECT_EQ(GetDoorField("001", "8700"), "1");
    EXPECT_EQ(GetDoorField("00'3", "Description"), "");         // null
    EXPECT_EQ(GetDoorField("999", "Description"), "");         // no row
    EXPECT_EQ(FindDoorNo("O'Brien's gate", "Description"), "002");
    EXPECT_EQ(FindDoorNo("nowhere", "Description"), "");
    EXPECT_EQ(GetDoorDesc("002").toString(), "O'Brien's gate");
    EXPECT_TRUE(GetDoorDesc("00'3").isValid());                 // a door without description...
    EXPECT_TRUE(GetDoorDesc("00'3").isNull());
    EXPECT_FALSE(GetDoorDesc("999").isValid());                 // ...and no door at all
    EXPECT_EQ(GetDoorAddress("002"), "02");
    EXPECT_EQ(GetDoorAddress("999"), "");
    EXPECT_EQ(LookupField("Door", "O'Brien's gate", "Description", "DoorNo"), "002");
    // This overload takes a column position for the result instead of a name.
    EXPECT_EQ(LookupField("Door", "002", "DoorNo", 1), "O'Brien's gate");
    EXPECT_EQ(GetTGField("01", "001", "ZZ"), "z'1");
    EXPECT_EQ(GetTGField("02", "001", "ZZ"), "");
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(Lookups, NumbersFlagsAndTheirDefaults) {
    EXPECT_TRUE(IsHolidayDoor("001"));
    EXPECT_FALSE(IsHolidayDoor("002"));
    EXPECT_FALSE(IsHolidayDoor("999"));
    QString err;
    // Passing err keeps this failure out of the log, which the empty-log check further down
    // depends on.
    EXPECT_FALSE(IsHolidayDoor("00'3", &err));                  // null Holiday is a failure
    EXPECT_FALSE(err.isEmpty());

    EXPECT_TRUE(IsAnTZero("001"));
    EXPECT_FALSE(IsAnTZero("002"));
    EXPECT_FALSE(IsAnTZero("00'3"));                            // null is not 0
    EXPECT_FALSE(IsAnTZero("999"));

    EXPECT_EQ(GetDoorTimeout("001"), 30);                       // empty name: UploadTimeOut
    EXPECT_EQ(GetDoorTimeout("001", "RevTimeout"), 7);
    EXPECT_EQ(GetDoorTimeout("002"), 0);                        // null
    EXPECT_EQ(GetDoorTimeout("999"), 0);                        // no row
    EXPECT_EQ(GetMultiController("001"), 1);
    EXPECT_EQ(GetMultiController("00'3"), 0);
    EXPECT_EQ(GetMultiController("999"), 0);
    EXPECT_TRUE(errorLog().isEmpty());
    // Must follow the empty-log check, because this is the call that writes an entry.
    EXPECT_EQ(GetDoorTimeout("00'3"), 0);                       // 40000 does not fit: logged, 0
    EXPECT_TRUE(errorLog().contains("Module1.GetDoorTimeout"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Lookups, ReadersEmployeesAndAccounts) {
    EXPECT_EQ(GetRdsNo("001", "05"), "0101");
    EXPECT_EQ(GetRdsNo("001", "06"), "06");                     // no reader: the address itself
    EXPECT_EQ(GetReaderField("0101", "Description"), "In");
    EXPECT_EQ(GetReaderField("9999", "Description"), "");

    // GetEmpName takes the key column and then its value, while GetEmpField takes the ID and then
    // the column wanted.
    EXPECT_EQ(GetEmpName("EmpID", "E1"), "D'Arcy");
    EXPECT_EQ(GetEmpName("ID", "it's"), "");                    // null name
    EXPECT_EQ(GetEmpField("0000123456", "EmpID"), "E1");
    EXPECT_EQ(GetEmpField("nobody", "EmpID"), "");
    EXPECT_EQ(GetEmpPassword("0000123456"), "1234");
    EXPECT_EQ(GetEmpPassword("it's"), "");

    EXPECT_TRUE(VerifyPatchSlide("corvane", "wumbat"));         // name case ignored
    EXPECT_FALSE(VerifyPatchSlide("corvane", "WUMBAT"));        // password case counts
    // Tried before the clear-text row is converted, so it shows that case counts against readable
    // text too.
    EXPECT_FALSE(VerifyPatchSlide("O'NEIL", "PA'SS"));
    EXPECT_TRUE(VerifyPatchSlide("O'NEIL", "pa'ss"));           // clear text admits once...
    EXPECT_EQ(kva::db::scalar(db, "SELECT ShiftFlex FROM PatchSlide WHERE ShiltAlias = 'o''neil'").toString(),
              kva::Hash("pa'ss"));                              // ...and is replaced by its digest
    EXPECT_TRUE(VerifyPatchSlide("o'neil", "pa'ss"));
    // An unknown name must be refused even with an empty password, so a missing row cannot pass as
    // an empty stored value.
    EXPECT_FALSE(VerifyPatchSlide("nobody", ""));

    EXPECT_EQ(GetRights("boss"), 2147483647);
    EXPECT_EQ(GetRights("nobody"), 0);
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(Lookups, FailuresGoToTheCallerOrTheHook) {
    QString err;
    EXPECT_EQ(GetDoorField("001", "NoSuchColumn", &err), "");
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(errorLog().isEmpty());                          // the caller took it
    EXPECT_EQ(GetDoorField("001", "NoSuchColumn"), "");         // nobody took it: logged
    EXPECT_TRUE(errorLog().contains("Module1.GetDoorField"));
    EXPECT_EQ(GetEmpField("0000123456", "Nope"), "");           // trapping lookups: hook, default
    EXPECT_EQ(GetEmpName("Nope", "x"), "");
    EXPECT_TRUE(errorLog().contains("Module1.GetEmpField"));
    EXPECT_TRUE(errorLog().contains("Module1.GetEmpName"));
    // Position 99 is beyond the last column of Door and counts as a failure.
    EXPECT_EQ(LookupField("Door", "001", "DoorNo", 99, &err), "");
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());                               // the hook never shows a box
}

TEST_F(Lookups, DoorsBehindOneAddressAndTheSharedConnection) {
    // Doors 00'3 and 002 are on channel 1 and 001 is on channel 2, so 001 comes last; a quote
    // sorts before the digit 2, which puts 00'3 ahead of 002.
    EXPECT_EQ(SelDoorNumbers(), (QStringList{"00'3", "002", "001"}));  // channel, then door order
    SelDoorByIP("10.0.0.5");
    EXPECT_EQ(CurrentLinkTag(), "10.0.0.5");
    EXPECT_EQ(SelDoorNumbers(), (QStringList{"002", "001"}));

    // The second call finds the connection open and still reports success.
    ASSERT_TRUE(OpenSharedConnection());
    EXPECT_TRUE(OpenSharedConnection());
    EXPECT_EQ(kva::db::scalar(SharedConnection(), "SELECT COUNT(*) FROM Door").toInt(), 3);
    // Closed first, so the next open has to go to the new path.
    CloseSharedConnection();

    kva::db::setDatabasePath(site.path("missing/KVA.db"));
    EXPECT_FALSE(OpenSharedConnection());                        // no file: one box, no empty file made
    EXPECT_FALSE(OpenSharedConnection());                        // and it tries again
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(QFile::exists(site.path("missing/KVA.db")));
}

} // namespace
