#include "common/schema.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/walltime.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kva;

namespace {

// What a new site's database must hold: every base table with the columns
// that the login-time upgrade does not add, written out here on their own so
// a slip in the schema code shows.
const QList<QPair<QString, QStringList>>& expectedBase() {
    static const QList<QPair<QString, QStringList>> t = [] {
        QList<QPair<QString, QStringList>> e;
        e << qMakePair(QString("Access"), QStringList{"ID", "Name", "DoorNo", "EmpID", "DoorDsc", "Date", "Status",
                                                      "CarNo", "serial"});
        e << qMakePair(QString("Akind"), QStringList{"KindNbr", "KindName", "KindMone", "Siralnum"});
        e << qMakePair(QString("ClassData"), QStringList{"CsNum", "CsName", "CsTs", "CsTe", "CsWh", "CsLm", "CsEm",
                                                         "Cs2d", "CsAs", "CsAe", "CsBs", "CsBe", "CsCs", "CsCe"});
        QStringList ct{"ID", "Month"};
        for (int w = 1; w <= 5; ++w)
            for (int d = 1; d <= 7; ++d) ct << QString("w%1w%2").arg(w).arg(d);
        ct << "w6w1" << "w6w2";
        e << qMakePair(QString("ClassType"), ct);
        e << qMakePair(QString("Department"), QStringList{"Dep"});
        e << qMakePair(QString("Door"),
                       QStringList{"DoorNo", "Description", "Channel", "Address", "IPphone", "Password", "ConnectMode",
                                   "CompareID", "CompareTG", "IsElevator", "Watch", "Holiday", "X", "Y",
                                   "DoorOpenSec", "TimeZone", "EID"});
        e << qMakePair(QString("Elevator"), QStringList{"ID", "Name", "Access", "UploadCode"});
        e << qMakePair(QString("Employee"),
                       QStringList{"ID", "EmpID", "Name", "Department", "Password", "PhotoPath"});
        e << qMakePair(QString("Encode"), QStringList{"ID", "TGNo"});
        e << qMakePair(QString("History"), QStringList{"History", "Time"});
        e << qMakePair(QString("Holiday"), QStringList{"Holiday"});
        e << qMakePair(QString("IPAddress"), QStringList{"IPAddress", "Description"});
        e << qMakePair(QString("Keyin"), QStringList{"KeyinEntryNbr", "CardNumber", "LeaveNumber", "LeaveName",
                                                     "ClerkName", "STime", "ETime", "StartDate", "EndDate"});
        e << qMakePair(QString("LoginData"), QStringList{"LoginID", "LoginDate"});
        e << qMakePair(QString("Phone"), QStringList{"PhoneNo", "Description"});
        e << qMakePair(QString("Process"),
                       QStringList{"ID", "Name", "Dep", "Status", "ProcDate", "ClassWS", "ClassWE", "StartTime",
                                   "EndTime", "KeyinName", "wHour", "OverTime", "LateMinute", "TotEmptyTime",
                                   "EarlyMinute", "Sick", "Personal", "Special", "Marry", "Maternity", "Firm", "Firm2",
                                   "Injured", "Funeral", "Train", "Maternity2", "OverWork", "ForgetCard", "Deferred1",
                                   "Other", "LateCounter", "EarlyCounter"});
        e << qMakePair(QString("Reader"), QStringList{"DoorNo", "RdsNo", "Address", "Description", "Alarm",
                                                      "DoorMonitor", "TrialErrorTimes", "OpenDoorMode", "RealBatch",
                                                      "OpenDoorSec", "SecurityZone", "funWatch"});
        e << qMakePair(QString("RelayDefine"), QStringList{"RelayID", "RelayName"});
        e << qMakePair(QString("Summary"),
                       QStringList{"Name", "ID", "wHour", "Empty", "Over", "Late", "LateCounter", "Early",
                                   "EarlyCounter", "Sick", "Personal", "Special", "Marry", "Maternity", "Firm", "Firm2",
                                   "Injured", "Funeral", "Train", "Maternity2", "OverWork", "ForgetCard", "Deferred1",
                                   "Other"});
        QStringList tg{"TGNo", "DoorNo", "ZZ", "IPphone", "Legal", "Limits"};
        for (int i = 1; i <= 8; ++i) tg << QString("Time%1").arg(i);
        tg << "EID";
        e << qMakePair(QString("TGSetting"), tg);
        e << qMakePair(QString("TimeGroup"), QStringList{"TGNo", "Description"});
        QStringList tz{"TimeZone"};
        for (int i = 1; i <= 8; ++i) tz << QString("time%1").arg(i) << QString("week%1").arg(i);
        e << qMakePair(QString("TimeZone"), tz);
        e << qMakePair(QString("User"), QStringList{"LoginID", "Password", "Rights"});
        return e;
    }();
    return t;
}

QSqlDatabase newSite() {
    QString err;
    EXPECT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
    return db::connection();
}

} // namespace

TEST(Schema, NewSiteHoldsEveryBaseTableAndColumn) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    EXPECT_TRUE(QFile::exists(site.path("KVA.db")));
    for (const auto& [table, cols] : expectedBase()) {
        ASSERT_TRUE(db::tableExists(d, table)) << table.toStdString();
        const QStringList have = db::columnNames(d, table);
        for (const QString& c : cols) EXPECT_TRUE(db::columnExists(d, table, c)) << (table + "." + c).toStdString();
        EXPECT_EQ(have.size(), cols.size()) << table.toStdString() << ": " << have.join(",").toStdString();
    }
    // Only the columns the upgrade adds are missing.
    EXPECT_FALSE(db::columnExists(d, "Access", "in_out"));
    EXPECT_FALSE(db::columnExists(d, "Employee", "ClassID"));
    EXPECT_FALSE(db::tableExists(d, "PatchSlide"));
    // Column positions the comma-text import and export rely on.
    EXPECT_EQ(db::columnNames(d, "Employee").at(1), "ID");
    EXPECT_EQ(db::columnNames(d, "Access").at(0), "serial");
    EXPECT_EQ(db::columnNames(d, "Keyin").at(0), "KeyinEntryNbr");
}

// A site folder other users may list or enter (a copied site, an older
// install) is said once through the error log and its note; a private one
// is not.
TEST(Schema, ASiteFolderOpenToOthersIsSaid) {
    test::TestSite site;
    QStringList notes;
    setErrorNoteSink([&](const QString& note) { notes << note; });
    const struct {
        int mode;
        bool said;
    } cases[] = {{0700, false}, {0755, true}, {0750, true}, {0701, true}, {0711, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        notes.clear();
        ASSERT_EQ(::chmod(QFile::encodeName(site.folder()).constData(), mode_t(c.mode)), 0);
        EXPECT_EQ(schema::noteOpenSiteFolder(), c.said);
        ASSERT_EQ(notes.size(), c.said ? 1 : 0);
        if (c.said) {
            EXPECT_TRUE(notes[0].contains(site.folder())) << notes[0].toStdString();
            EXPECT_TRUE(notes[0].contains(QString::number(c.mode, 8))) << notes[0].toStdString();
        }
    }
    ::chmod(QFile::encodeName(site.folder()).constData(), 0700);
    setErrorNoteSink({});
}

TEST(Schema, SecondCallAndExistingDatabaseAreLeftAlone) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo, Description) VALUES (?, ?)", {"001", "Front"}));
    QString err;
    EXPECT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
    EXPECT_TRUE(schema::createBaseTables(d, &err)) << err.toStdString();
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM Door").toInt(), 1);
}

TEST(Schema, TextMatchesWithoutCaseAndKeysStayUnique) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    ASSERT_TRUE(db::exec(d, "INSERT INTO \"User\" (LoginID, \"Password\", Rights) VALUES (?, ?, ?)",
                         {"Corvane", "x", 2147483647}));
    // Names of tables and columns in any case reach the same thing.
    EXPECT_EQ(db::scalar(d, "SELECT rights FROM user WHERE loginid = ?", {"CORVANE"}).toInt(), 2147483647);
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM \"User\" WHERE LoginID LIKE ?", {"corv%"}).toInt(), 1);
    // A second account differing only in case is the same key.
    EXPECT_FALSE(db::exec(d, "INSERT INTO \"User\" (LoginID) VALUES (?)", {"corvane"}));
    const QList<QPair<QString, QString>> keys = {{"Door", "DoorNo"},   {"Employee", "ID"},        {"Elevator", "ID"},
                                                 {"TimeGroup", "TGNo"}, {"TimeZone", "TimeZone"}, {"Reader", "RdsNo"}};
    for (const auto& [table, key] : keys) {
        const QString sql = QString("INSERT INTO %1 (%2) VALUES (?)").arg(db::quoteIdent(table), db::quoteIdent(key));
        EXPECT_TRUE(db::exec(d, sql, {"a1"})) << table.toStdString();
        EXPECT_FALSE(db::exec(d, sql, {"A1"})) << table.toStdString();
    }
    // A value with a quote is stored and found as it is.
    ASSERT_TRUE(db::exec(d, "INSERT INTO Employee (ID, Name) VALUES (?, ?)", {"00012345", "O'Hara"}));
    EXPECT_EQ(db::scalar(d, "SELECT ID FROM Employee WHERE Name = ?", {"o'hara"}).toString(), "00012345");
}

TEST(Schema, CountersNumberThemselvesAndAccessIsIndexed) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db::exec(d, "INSERT INTO Access (ID, \"Date\") VALUES (?, ?)",
                             {"0001", schema::dateText(QDateTime(QDate(2026, 1, 5), QTime(8, i, 0)))}));
    EXPECT_EQ(db::scalar(d, "SELECT MAX(serial) - MIN(serial) FROM Access").toInt(), 2);
    ASSERT_TRUE(db::exec(d, "INSERT INTO Keyin (CardNumber) VALUES (?)", {"0001"}));
    EXPECT_FALSE(db::scalar(d, "SELECT KeyinEntryNbr FROM Keyin").isNull());
    // The plan of a lookup by each indexed column uses an index.
    for (const char* col : {"Date", "ID", "DoorNo"}) {
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QString("EXPLAIN QUERY PLAN SELECT * FROM Access WHERE \"%1\" = 'x'").arg(col)));
        QString plan;
        while (q.next()) plan += q.value(3).toString();
        EXPECT_TRUE(plan.contains("INDEX")) << col << ": " << plan.toStdString();
    }
    // Dates compare as text in time order.
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM Access WHERE \"Date\" BETWEEN ? AND ?",
                         {schema::dateText(QDate(2026, 1, 5)), "2026-01-05 08:01:00"})
                  .toInt(),
              2);
}

// A site made before the (ID, Date) index or the card-end index gains each
// when it is opened: a card's swipes of a range are then read from the
// first alone, and a look-up of an employee by the end of a card reads the
// second instead of every card.
TEST(Schema, AnOlderSiteGainsTheIndexesAddedSince) {
    const struct {
        const char* index;
        QString query;
        const char* plan;
    } cases[] = {
        {"Access_ID_Date",
         "SELECT MIN(\"Date\") FROM Access WHERE ID = '1' AND \"Date\" BETWEEN '2026-01-01 00:00:00' AND "
         "'2026-01-31 23:59:59'",
         "COVERING INDEX Access_ID_Date"},
        {"Employee_CardTail",
         "SELECT ID, Name FROM Employee WHERE " + schema::cardTailSql() + " = '1234' AND ID LIKE '%1234' LIMIT 2",
         "USING INDEX Employee_CardTail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        test::TestSite site;
        QSqlDatabase d = newSite();
        ASSERT_TRUE(db::exec(d, QString("DROP INDEX \"%1\"").arg(c.index)));
        QString err;
        ASSERT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec("EXPLAIN QUERY PLAN " + c.query)) << q.lastError().text().toStdString();
        QString plan;
        while (q.next()) plan += q.value(3).toString();
        EXPECT_TRUE(plan.contains(c.plan)) << plan.toStdString();
    }
}

// The card-end index finds what the end itself finds: the last four
// characters compare without regard to case, as the cards do, and a card
// shorter than four is no end of a longer look-up.
TEST(Schema, TheCardTailIsTheLastFourCharactersWithoutCase) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    for (const char* id : {"00001234", "ab12CD", "12", "x1234"})
        ASSERT_TRUE(db::exec(d, "INSERT INTO Employee (ID) VALUES (?)", {id}));
    const struct {
        const char* tail;
        const char* ids;
    } cases[] = {{"1234", "00001234 x1234"}, {"12cd", "ab12CD"}, {"12CD", "ab12CD"}, {"0012", ""}};
    for (const auto& c : cases) {
        QList<QSqlRecord> rows;
        ASSERT_TRUE(db::selectRows(d, "SELECT ID FROM Employee WHERE " + schema::cardTailSql() + " = ? ORDER BY ID",
                                   {c.tail}, &rows));
        QStringList ids;
        for (const QSqlRecord& r : rows) ids << r.value(0).toString();
        EXPECT_EQ(ids.join(' '), c.ids) << c.tail;
    }
}

TEST(Schema, DateTextRoundTrip) {
    const QDateTime t(QDate(2026, 3, 9), QTime(7, 5, 3));
    EXPECT_EQ(schema::dateText(t), "2026-03-09 07:05:03");
    EXPECT_EQ(schema::dateText(QDate(2026, 3, 9)), "2026-03-09 00:00:00");
    EXPECT_EQ(schema::dateText(QDateTime()), "");
    // The hand-made digits agree with the date formatter at the edges.
    for (const QDateTime& w : {QDateTime(QDate(1, 1, 1), QTime(0, 0)), QDateTime(QDate(999, 12, 31), QTime(23, 59, 59)),
                               QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
                               QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3)), QDateTime(QDate(-5, 6, 7), QTime(8, 9))})
        EXPECT_EQ(schema::dateText(w), w.toString("yyyy-MM-dd HH:mm:ss")) << w.toString().toStdString();
    // Read back as a wall time: the same fields, in any zone.
    EXPECT_EQ(schema::parseDateText("2026-03-09 07:05:03"), kva::wallOf(t));
    EXPECT_EQ(schema::parseDateText("2026/03/09 07:05:03"), kva::wallOf(t));
    EXPECT_EQ(schema::parseDateText("2026-03-09"), kva::wallTime(QDate(2026, 3, 9), QTime(0, 0)));
    EXPECT_FALSE(schema::parseDateText("yesterday").isValid());
    EXPECT_FALSE(schema::parseDateText(QVariant()).isValid());
    EXPECT_EQ(schema::toDbValue(QVariant(t)).toString(), "2026-03-09 07:05:03");
    EXPECT_EQ(schema::toDbValue(true).toInt(), 1);
    EXPECT_TRUE(schema::toDbValue(QDateTime()).isNull());
}

// Every importer reads a file's date here. A sign before the year (which the
// date reader would take for a year before Christ), a year outside 100 to
// 9999, a time of a zone or offset and the 1900 date system's serial day 60
// are no date, in whatever form they come: text of the stored forms or of the
// importer's own, a workbook's date cell or its serial day number.
TEST(Schema, AFilesDateHasNoSignAndAYearFrom100To9999) {
    // What is read: a wall time, the fields as the file shows them.
    auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return kva::wallTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    const struct {
        const char* what;
        QVariant value;
        QDateTime read;  // invalid: refused
    } cases[] = {
        {"stored form", "2026-03-10 08:10:00", at(2026, 3, 10, 8, 10)},
        {"slashes, a blank around", " 2026/03/10 08:10:00 ", at(2026, 3, 10, 8, 10)},
        {"a day", "2026-03-10", at(2026, 3, 10)},
        {"a form of the importer's", "3/5/2024", at(2024, 3, 5)},
        {"eight digits", "20240305", at(2024, 3, 5)},
        {"the first day of the year 100", "0100-01-01", at(100, 1, 1)},
        {"the last second of the year 9999", "9999-12-31 23:59:59", at(9999, 12, 31, 23, 59, 59)},
        {"minus before the year", "-2024-03-05", {}},
        {"minus before the year, slashes", "-2024/03/05", {}},
        {"minus before eight digits", "-20240305", {}},
        {"minus before the year after the day", "3/5/-2024", {}},
        {"minus before the year, a time", "-2026/03/10 08:10:00", {}},
        {"plus before the year", "+2026-03-10", {}},
        {"plus before the year after the day", "3/5/+2024", {}},
        {"the year 50", "0050/03/10", {}},
        {"the year 99", "0099-12-31", {}},
        {"the year 0", "0000-01-01", {}},
        {"five digits of year", "10000-01-01", {}},
        {"no date", "yesterday", {}},
        {"nothing", QVariant(), {}},
        {"a date cell", QDate(2026, 3, 10), at(2026, 3, 10)},
        {"a date cell of the year 50", QDate(50, 3, 10), {}},
        {"a date and time cell of local time", QDateTime(QDate(2026, 3, 10), QTime(8, 10)), at(2026, 3, 10, 8, 10)},
        {"a date and time cell before Christ", QDateTime(QDate(-2026, 3, 10), QTime(8, 0)), {}},
        {"a serial day", 45351.5, at(2024, 2, 29, 12)},
        {"the serial of 9999-12-31", 2958465.0, at(9999, 12, 31)},
        {"the serial of 10000-01-01", 2958466.0, {}},
        {"a negative serial", -1.0, {}},
        {"serial day 59", 59.5, at(1900, 2, 28, 12)},
        {"serial day 60, the 1900/02/29 that never was", 60.0, {}},
        {"serial day 61", 61.0, at(1900, 3, 1)},
        {"a date and time cell of UTC", QDateTime(QDate(2026, 3, 10), QTime(8, 10), Qt::UTC), {}},
        {"a date and time cell eight hours east", QDateTime(QDate(2026, 3, 10), QTime(8, 10), Qt::OffsetFromUTC, 28800),
         {}},
        {"text of UTC", "2026-03-10T08:10:00Z", {}},
        {"text eight hours east", "2026-03-10T08:10:00+08:00", {}},
        {"text eight hours west", "2026-03-10T08:10:00-08:00", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schema::readFileDate(c.value, {"M/d/yyyy", "yyyyMMdd"}), c.read) << c.what;
    // The stored forms come first; the importer's own only where it names them.
    EXPECT_FALSE(schema::readFileDate("3/5/2024").isValid());
}

TEST(Schema, LoginAndAttendanceTablesWhenMissing) {
    test::TestSite site;
    QSqlDatabase d = newSite();
    EXPECT_TRUE(schema::ensureLoginTables(d));
    EXPECT_TRUE(schema::ensureLoginTables(d));
    for (const char* t : {"Upload_Temp", "Upload_Error", "Person"}) EXPECT_TRUE(db::tableExists(d, t)) << t;
    EXPECT_EQ(db::columnNames(d, "Person"), (QStringList{"ID", "DoorNo", "Mode"}));
    EXPECT_TRUE(schema::ensureSummary2(d));
    EXPECT_EQ(db::columnNames(d, "Summary2"), (QStringList{"ID", "Name", "cType", "TotalTime"}));
}
