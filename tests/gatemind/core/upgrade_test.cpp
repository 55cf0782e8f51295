/*
 * Runs the schema upgrade against throwaway sites and checks what it adds, seeds and leaves alone.
 * The fixture stops at the base tables, so a test can first shape the database like an older site
 * and then call UpgradeDb, UpgradeAtLogin or both. Results are read back with plain SQL on the
 * fixture's connection or through the shared DataKVA sets. That instance outlives a test, so it is
 * reset around each one, and again where a test wants its sets opened afresh.
 */
#include "gatemind/core/upgrade.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace kva;

namespace {

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gm::DataKVA::instance().reset();
        QString err;
        ASSERT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
        d = db::connection();
    }
    void TearDown() override { gm::DataKVA::instance().reset(); }

    void upgradeAll() {
        QString err;
        EXPECT_TRUE(gm::Module1::UpgradeDb(&err)) << err.toStdString();
        EXPECT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
    }
    QVariant scalar(const QString& sql, const QVariantList& v = {}) { return db::scalar(d, sql, v); }
    bool insert(const QString& sql, const QVariantList& v = {}) { return db::exec(d, sql, v); }

    // The whole database as text: every schema entry and every row.
    QString dump() {
        QString out;
        QSqlQuery q(d);
        EXPECT_TRUE(q.exec("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
        QStringList tables;
        while (q.next()) {
            out += q.value(0).toString() + " " + q.value(1).toString() + ": " + q.value(2).toString() + "\n";
            if (q.value(0).toString() == "table") tables << q.value(1).toString();
        }
        for (const QString& t : tables) {
            QSqlQuery r(d);
            EXPECT_TRUE(r.exec("SELECT * FROM " + db::quoteIdent(t)));
            QStringList lines;
            while (r.next()) {
                QStringList cells;
                for (int i = 0; i < r.record().count(); ++i) cells << r.value(i).toString();
                lines << t + "| " + cells.join("|");
            }
            // SELECT without ORDER BY promises no row order, so the lines are sorted to keep two
            // dumps of equal data identical.
            lines.sort();
            out += lines.join("\n") + "\n";
        }
        return out;
    }

    test::TestSite site;
    QSqlDatabase d;
};

// Both ends are included: range("Pincode", 1, 8) gives Pincode1 to Pincode8.
QStringList range(const QString& prefix, int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << prefix + QString::number(i);
    return out;
}

} // namespace

TEST_F(UpgradeTest, BaseTablesReachTheFullShapeInOneRun) {
    {
        // The file must exist before the upgrade imports it, and the inner block closes it so its
        // buffered text is on disk by then. Its CRLF line ends must not end up in the words: 102
        // is later expected to read exactly No.
        QFile f(site.path("Language.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("101,Yes\r\n102,No\r\n");
    }
    upgradeAll();

    const QList<QPair<QString, QStringList>> added = {
        {"Door", QStringList{"MultiController", "Polling", "AnT", "cardTZ", "UploadTimeOut", "RevTimeOut", "ShowName",
                             "ReaderType", "CardDigits", "ValidityDate", "Ruzividu", "alarmTZ", "FreeAccessTZ", "8700",
                             "Safety", "TrialError"}},
        {"Reader", QStringList{"FreeAccess", "FreeAccessTZ"}},
        {"TGSetting", QStringList{"AntiMode", "D1", "D2", "D3", "D4"}},
        {"Employee", QStringList{"Startdate", "EnableDate", "DisableDate", "ClassID"}},
        {"Access", QStringList{"in_out", "AnT"}},
        {"User", QStringList{"AccessItem", "AccessItem2"}},
        {"PatchSlide", QStringList{"ShiltAlias", "ShiftFlex", "ShiftLevel"}},
        {"SwitchCard", QStringList{"ttime", "CardMode"}},
        {"Lang", QStringList{"LagNo", "LagWord"}},
        {"OnTimeRev", QStringList{"ScheduleNo", "starttime", "endtime"}},
        {"AlarmTZ", QStringList{"TZno", "tzData1", "tzData2", "Duration"}},
        {"DoorConnect", QStringList{"DoorNo", "DoorName", "State", "StartTime"}},
        {"DoorKey", QStringList{"DoorNo"} + range("Pincode", 1, 8)},
    };
    for (const auto& [table, cols] : added) {
        ASSERT_TRUE(db::tableExists(d, table)) << table.toStdString();
        for (const QString& c : cols) EXPECT_TRUE(db::columnExists(d, table, c)) << (table + "." + c).toStdString();
    }
    // The import relies on these positions of Employee.
    const QStringList emp = db::columnNames(d, "Employee");
    // The first six columns, 0 to 5, come from the base table. The comparison covers the whole
    // tail, so an extra, missing or reordered column fails it.
    EXPECT_EQ(emp.mid(6), (QStringList{"Startdate", "EnableDate", "DisableDate", "ClassID"}));

    // Seeded rows: the all-rights account with its digest and every right,
    // the plain account with the digest (never the password), 96 relays and
    // the words of Language.txt.
    clsAccu accu(d);
    EXPECT_TRUE(accu.Verify("corvane", "wumbat"));
    EXPECT_EQ(scalar("SELECT Rights FROM \"User\" WHERE LoginID = 'corvane'").toInt(), 2147483647);
    EXPECT_EQ(scalar("SELECT AccessItem FROM \"User\"").toString(), QString(25, '1'));
    EXPECT_EQ(scalar("SELECT AccessItem2 FROM \"User\"").toString(), QString(28, '1'));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PatchSlide").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ShiftFlex FROM PatchSlide WHERE ShiltAlias = 'corvane'").toString(), Hash("wumbat"));
    EXPECT_EQ(scalar("SELECT ShiftLevel FROM PatchSlide").toString(), "admin");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PatchSlide WHERE ShiftFlex = 'wumbat'").toInt(), 0);
    // Only 96 whole numbers lie between 1 and 96, so 96 distinct IDs mean that none is missing;
    // the next check finds the same number of empty names.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT RelayID) FROM RelayDefine WHERE RelayID BETWEEN 1 AND 96").toInt(), 96);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RelayDefine WHERE RelayName = ''").toInt(), 96);
    EXPECT_EQ(scalar("SELECT LagWord FROM Lang WHERE LagNo = '102'").toString(), "No");

    // The unique keys refuse a second row and a row without key.
    const QList<QPair<QString, QString>> keyed = {
        {"AlarmTZ", "TZno"}, {"DoorConnect", "DoorNo"}, {"DoorKey", "DoorNo"}, {"RelayDefine", "RelayID"}};
    for (const auto& [table, key] : keyed) {
        const QString sql = QString("INSERT INTO %1 (%2) VALUES (?)").arg(db::quoteIdent(table), db::quoteIdent(key));
        // Key 500 is clear of the seeded relays 1 to 96, so the first insert must succeed and the
        // second can fail only as a duplicate. Null is tried separately because a SQLite unique
        // index by itself accepts any number of nulls.
        EXPECT_TRUE(insert(sql, {"500"})) << table.toStdString();
        EXPECT_FALSE(insert(sql, {"500"})) << table.toStdString();
        EXPECT_FALSE(insert(sql, {QVariant()})) << table.toStdString();
    }
    // The key ignores case as well: tz1 is stored first, and TZ1 then counts as a duplicate.
    EXPECT_TRUE(insert("INSERT INTO AlarmTZ (TZno) VALUES (?)", {"tz1"}));
    EXPECT_FALSE(insert("INSERT INTO alarmtz (tzno) VALUES (?)", {"TZ1"}));

    // The shared sets are open and rsAccess already knows in_out.
    EXPECT_TRUE(gm::DataKVA::instance().rsAccess.isOpen());
    EXPECT_TRUE(gm::DataKVA::instance().rsAccess.hasField("IN_OUT"));
    EXPECT_TRUE(gm::DataKVA::instance().rsDoor.hasField("Safety"));
}

TEST_F(UpgradeTest, SecondRunChangesNothing) {
    upgradeAll();
    const QString before = dump();
    upgradeAll();
    EXPECT_EQ(dump(), before);
}

TEST_F(UpgradeTest, SeedsComeFromSettingsAndFilledTablesAreLeftAlone) {
    // Settings are read when the seeds are written, so they must be saved before the upgrade. The
    // quote in the last one checks that the password is hashed whole.
    SaveSetting("DI-Roriz", "Seed", "FirstUser", "boss");
    SaveSetting("DI-Roriz", "Seed", "FirstPassword", "s3cret");
    SaveSetting("DI-Roriz", "Seed", "PatchUser", "fallback");
    SaveSetting("DI-Roriz", "Seed", "PatchPassword", "it's");
    upgradeAll();
    EXPECT_TRUE(clsAccu(d).Verify("BOSS", "s3cret"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"User\"").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ShiftFlex FROM PatchSlide WHERE ShiltAlias = ?", {"fallback"}).toString(), Hash("it's"));

    // A table with any row gets nothing, whatever the settings say now.
    SaveSetting("DI-Roriz", "Seed", "FirstUser", "other");
    // The replacement row has no password and no level, yet one row of any kind makes the table
    // count as filled, so the fallback account does not return.
    ASSERT_TRUE(insert("DELETE FROM PatchSlide"));
    ASSERT_TRUE(insert("INSERT INTO PatchSlide (ShiltAlias) VALUES ('x')"));
    upgradeAll();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"User\"").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PatchSlide").toInt(), 1);
}

TEST_F(UpgradeTest, AccountsWrittenBeforeTheRightsColumnsGetEveryRight) {
    // Both rights columns are still missing here, so these rows have no earlier value to carry
    // over and receive the full strings, whatever their Rights number.
    ASSERT_TRUE(insert("INSERT INTO \"User\" (LoginID, Rights) VALUES ('a', 1), ('b', 2)"));
    ASSERT_TRUE(gm::UpgradeAtLogin());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"User\" WHERE AccessItem = ?", {QString(25, '1')}).toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"User\" WHERE AccessItem2 = ?", {QString(28, '1')}).toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"User\"").toInt(), 2);  // no seeded account beside them
}

TEST_F(UpgradeTest, RightsStringKeepsEachAccountsOwnRights) {
    // AccessItem there, AccessItem2 missing: each account keeps its own rights.
    ASSERT_TRUE(insert("ALTER TABLE \"User\" ADD COLUMN AccessItem VARCHAR(25)"));
    // Account a has no rights, b has alternating ones and c has null, so a blanket fill or a
    // mix-up between accounts would show.
    ASSERT_TRUE(insert("INSERT INTO \"User\" (LoginID, AccessItem) VALUES ('a', ?), ('b', ?), ('c', NULL)",
                       {QString(25, '0'), "1010101010101010101010101"}));
    ASSERT_TRUE(gm::UpgradeAtLogin());
    // The new column is the account's own 25 characters followed by 111, which makes 28.
    EXPECT_EQ(scalar("SELECT AccessItem2 FROM \"User\" WHERE LoginID = 'a'").toString(), QString(25, '0') + "111");
    EXPECT_EQ(scalar("SELECT AccessItem2 FROM \"User\" WHERE LoginID = 'b'").toString(),
              "1010101010101010101010101111");
    EXPECT_EQ(scalar("SELECT AccessItem2 FROM \"User\" WHERE LoginID = 'c'").toString(), "111");
    // A later account gets the column defaults.
    ASSERT_TRUE(insert("INSERT INTO \"User\" (LoginID) VALUES ('d')"));
    // The column default has 27 ones, one fewer than the 28 of the seeded account.
    EXPECT_EQ(scalar("SELECT AccessItem2 FROM \"User\" WHERE LoginID = 'd'").toString(), QString(27, '1'));
}

TEST_F(UpgradeTest, RelayRowsOneToNinetySixExactlyOnceOthersKept) {
    // IDs 3 and 7 lie inside the seeded range and 200 outside it. The upgrade adds the 94 missing
    // ones, so 3 + 94 gives 97 rows, and the second run must leave that unchanged.
    ASSERT_TRUE(insert("INSERT INTO RelayDefine (RelayID, RelayName) VALUES (3, 'Lobby'), (7, NULL), (200, 'Far')"));
    ASSERT_TRUE(gm::UpgradeAtLogin());
    ASSERT_TRUE(gm::UpgradeAtLogin());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RelayDefine").toInt(), 97);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT RelayID) FROM RelayDefine").toInt(), 97);
    EXPECT_EQ(scalar("SELECT MIN(RelayID) FROM RelayDefine").toInt(), 1);
    EXPECT_EQ(scalar("SELECT RelayName FROM RelayDefine WHERE RelayID = 3").toString(), "Lobby");
    EXPECT_TRUE(scalar("SELECT RelayName FROM RelayDefine WHERE RelayID = 7").isNull());
    EXPECT_EQ(scalar("SELECT RelayName FROM RelayDefine WHERE relayid = 200").toString(), "Far");
    EXPECT_EQ(scalar("SELECT RelayName FROM RelayDefine WHERE RelayID = 96").toString(), "");
}

TEST_F(UpgradeTest, UnreadableUserTableStopsEverything) {
    // The first-account step needs this table. Its failure ends the upgrade before the later
    // steps, so neither PatchSlide nor Door.Polling appears and the caller gets the error.
    ASSERT_TRUE(insert("DROP TABLE \"User\""));
    QString err;
    EXPECT_FALSE(gm::UpgradeAtLogin(&err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(db::tableExists(d, "PatchSlide"));
    EXPECT_FALSE(db::columnExists(d, "Door", "Polling"));
    QFile log(errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("first account"));
}

TEST_F(UpgradeTest, AFailingStepIsLoggedAndTheOthersStillRun) {
    // Something that is not a table already holds the name SwitchCard.
    ASSERT_TRUE(insert("CREATE VIEW SwitchCard AS SELECT 1 AS x"));
    // Unlike a failed account step, one blocked table does not make the upgrade report failure.
    EXPECT_TRUE(gm::UpgradeAtLogin());
    EXPECT_TRUE(db::columnExists(d, "Door", "TrialError"));
    EXPECT_TRUE(db::columnExists(d, "Employee", "ClassID"));
    QFile log(errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("SwitchCard"));
}

TEST_F(UpgradeTest, InOutIsFoundByNameWhateverTheColumnCount) {
    // Already more than eight columns and no in_out: it is still added.
    ASSERT_GT(db::columnNames(d, "Access").size(), 8);
    // A column count alone could not tell whether in_out is there, so the test looks for the name.
    // The second run must find it and add nothing.
    ASSERT_TRUE(gm::Module1::UpgradeDb());
    EXPECT_TRUE(db::columnExists(d, "Access", "in_out"));
    const int cols = db::columnNames(d, "Access").size();
    ASSERT_TRUE(gm::Module1::UpgradeDb());
    EXPECT_EQ(db::columnNames(d, "Access").size(), cols);
}

// A thread whose connection was open before the login added columns (the
// controller link's) reads whole rows afterwards, new columns included:
// a connection with the old table layout would read them into too few.
TEST_F(UpgradeTest, AnotherThreadReadsTheColumnsTheLoginAdds) {
    ASSERT_TRUE(insert("INSERT INTO Door (DoorNo, Address) VALUES ('001', '01')"));
    // The two promises fix the order: the link thread reads once, the login upgrades, then the
    // link thread reads again.
    std::promise<void> opened, upgraded;
    int before = 0, after = 0;
    std::thread link([&] {
        {
            // The inner block destroys the query before the thread waits. A SELECT left unfinished
            // keeps a read lock in SQLite, which can hold up the upgrade's changes.
            QSqlQuery q(db::connection());
            if (db::exec(q, "SELECT * FROM Door WHERE DoorNo = ?", {"001"}) && q.next()) before = q.record().count();
        }
        opened.set_value();
        upgraded.get_future().wait();
        {
            QSqlQuery q(db::connection());
            if (db::exec(q, "SELECT * FROM Door WHERE DoorNo = ?", {"001"}) && q.next()) after = q.record().count();
        }
        // Done inside the thread, because a Qt database connection belongs to the thread that
        // created it.
        db::closeThreadConnection();
    });
    opened.get_future().wait();
    upgradeAll();
    upgraded.set_value();
    link.join();
    // A count stays 0 when its read fails, so this check keeps the growth test from passing on a
    // failed first read.
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, db::columnNames(d, "Door").size());
    EXPECT_GT(after, before);
}

// A site of a few thousand employees starts without reading one: every
// shared set is open with its rows left for its first use, and the
// append-only sets read none at all, not even a row their text selects.
TEST_F(UpgradeTest, StartUpReadsNoRowOfTheSharedSets) {
    upgradeAll();
    {
        db::Transaction tx(d);
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(insert("INSERT INTO Employee (ID, EmpID, Name) VALUES (?, ?, ?)",
                               {QString("%1").arg(i, 8, 10, QChar('0')), QString("E%1").arg(i), "Name"}));
        // These two rows give the append-only sets something to select, so their later count of 0
        // means unread and not simply empty tables.
        ASSERT_TRUE(insert("INSERT INTO Access (ID, \"Date\") VALUES ('000000', '2026-01-01 00:00:00')"));
        ASSERT_TRUE(insert("INSERT INTO History (History, \"Time\") VALUES ('000000000', '2026-01-01 00:00:00')"));
        ASSERT_TRUE(tx.commit());
    }
    gm::DataKVA& dk = gm::DataKVA::instance();
    // The sets were opened before the employees were inserted; the reset makes the next upgrade
    // open them again over the filled tables.
    dk.reset();
    upgradeAll();  // the login's part, with its requery, reads nothing either
    int open = 0;
    for (const QString& name : dk.commandNames()) {
        const Recordset* rs = dk.Commands(name)->recordset();
        if (!rs || !rs->isOpen()) continue;
        ++open;
        EXPECT_TRUE(rs->isDeferred() || rs->isAppendOnly()) << name.toStdString();
    }
    // Without this count the loop would also pass if no set were open.
    EXPECT_EQ(open, 23);
    EXPECT_EQ(dk.rsAccess.RecordCount(), 0);
    EXPECT_EQ(dk.rsHistory.RecordCount(), 0);
    EXPECT_TRUE(dk.rsAccess.hasField("in_out"));
    // The rows come on first use.
    EXPECT_EQ(dk.rsEmployee.RecordCount(), 3000);
    EXPECT_FALSE(dk.rsEmployee.isDeferred());
    // Loading is per set: using rsEmployee leaves rsTGProperty deferred.
    EXPECT_TRUE(dk.rsTGProperty.isDeferred());
}
