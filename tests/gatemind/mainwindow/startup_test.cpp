/*
 * Runs the console's start-up steps and the quick inquiries against a site of each test's own, and
 * checks what they leave in its files, tables and settings. The TestSite comes first in each test,
 * before the database connection is asked for. The door states are shared by the whole process, so
 * the tests that check them first fill them with a stale door. The import tests turn on marks kept
 * in the database: an import cut short leaves one, and the next start reads it to decide what to
 * take back, what to keep and what to tell.
 */
#include "common/schema.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/menucommands.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "tests/gatemind/records/oldfake.h"
#include "tests/support/dbpace.h"
#include "tests/support/killpoint.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// A file that can't be opened reads as empty too.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The return value tells whether the file was written: true when it was missing, false when one
// was there.
TEST(StartUp, DefaultDutyScheduleOnlyWhenMissing) {
    kva::test::TestSite site;
    EXPECT_TRUE(gm::startup::createDefaultAutoClass());
    EXPECT_EQ(readAll(site.path("AutoClass.txt")),
              "11,0800,1200,0000000,1\r\n12,1200,1300,0000000,2\r\n13,1300,1730,0000000,4\r\n");
    // An existing file, even an empty one and whatever its letter case, stays.
    QFile::remove(site.path("AutoClass.txt"));
    // Where letter case counts in file names, this is another file than AutoClass.txt, so a lookup
    // of the exact name would miss it and put a second schedule beside it.
    QFile empty(site.path("autoclass.TXT"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(gm::startup::createDefaultAutoClass());
    EXPECT_TRUE(readAll(site.path("autoclass.TXT")).isEmpty());
    EXPECT_FALSE(QFile::exists(site.path("AutoClass.txt")));
}

TEST(StartUp, DatabaseStepsOnAnOlderDatabase) {
    kva::test::TestSite site;
    QSqlDatabase db = kva::db::connection();
    // Door is made without MultiController, the column that prepareDatabase has to add.
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE Door (DoorNo VARCHAR(10), Description VARCHAR(50))"));
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE Upload_Error (ID VARCHAR(12), DoorNo VARCHAR(10))"));
    // "001" and "120" become doors 1 and 120; "x7" is no number and must get no state.
    for (const char* d : {"001", "120", "x7"}) ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Door (DoorNo) VALUES (?)", {d}));
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Upload_Error VALUES ('0001', '001')"));

    // Door 5 isn't in the table: its absence from doors() afterwards shows that the list is
    // replaced, not added to.
    gm::doorStates().reset({5});
    gm::startup::prepareDatabase(db);
    EXPECT_TRUE(kva::db::columnExists(db, "Door", "MultiController"));
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Upload_Error").toInt(), 0);
    EXPECT_EQ(gm::doorStates().doors(), QList<int>({1, 120}));
    EXPECT_EQ(gm::doorStates().highestDoor(), 120);
    // A door added later has its zero entry on first use.
    EXPECT_FALSE(gm::doorStates().contains(121));
    // modify() makes the missing entry and then changes it, while value() of a door nobody has
    // touched, such as 300, gives zeros.
    gm::doorStates().modify(121, [](gm::DoorState& s) { s.GetCounter = 7; });
    EXPECT_EQ(gm::doorStates().value(121).GetCounter, 7);
    EXPECT_EQ(gm::doorStates().value(300).GoBackTimes, 0);
    // A second start finds the column and changes nothing.
    gm::startup::prepareDatabase(db);
    EXPECT_TRUE(kva::db::columnExists(db, "Door", "MultiController"));
}

// With no Door table to read, the step must still clear the stale door 5; -1 is the highest door
// of an empty list.
TEST(StartUp, FreshDatabaseWithoutTablesStartsEmpty) {
    kva::test::TestSite site;
    QSqlDatabase db = kva::db::connection();
    gm::doorStates().reset({5});
    gm::startup::prepareDatabase(db);
    EXPECT_EQ(gm::doorStates().highestDoor(), -1);
}

TEST(QuickInquiry, TodayRunsFromMidnightToMidnightBothIncluded) {
    kva::test::TestSite site;
    QString error;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    QSqlDatabase db = kva::db::connection();
    // The column the start-up upgrade adds.
    if (!kva::db::columnExists(db, "Access", "in_out")) {
        ASSERT_TRUE(kva::db::exec(db, "ALTER TABLE Access ADD in_out VARCHAR(50) NULL"));
    }
    // The rows stand on both sides of each bound: A is one second too early and E one second too
    // late, while B and D lie exactly on the two midnights and count as today.
    const struct {
        const char* id;
        const char* when;
    } rows[] = {{"A", "2026-01-04 23:59:59"}, {"B", "2026-01-05 00:00:00"}, {"C", "2026-01-05 00:00:30"},
                {"D", "2026-01-06 00:00:00"}, {"E", "2026-01-06 00:00:01"}};
    for (const auto& r : rows)
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Access (ID, Name, Date) VALUES (?, ?, ?)", {r.id, r.id, r.when},
                                  &error))
            << qPrintable(error);
    // Only C has an employee, so B and D show that a record without one stays in the result, with
    // an empty department.
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Employee (ID, Department) VALUES ('C', 'Lab')", {}, &error))
        << qPrintable(error);

    const gm::QuickInquiry today = gm::inquiryToday(QDate(2026, 1, 5));
    QSqlQuery q(db);
    ASSERT_TRUE(kva::db::exec(q, today.sql, today.values, &error)) << qPrintable(error);
    QStringList ids, deps;
    // The columns are read by position, 2 for the ID and 7 for the department, so a change to the
    // order of the inquiry's columns has to be followed here. The order of the rows is checked as
    // well.
    while (q.next()) {
        ids << q.value(2).toString();
        deps << q.value(7).toString();
    }
    EXPECT_EQ(ids, QStringList({"B", "C", "D"}));
    EXPECT_EQ(deps, QStringList({"", "Lab", ""}));

    // Without a date range, A and E come back too.
    const gm::QuickInquiry all = gm::inquiryAll();
    QSqlQuery q2(db);
    ASSERT_TRUE(kva::db::exec(q2, all.sql, all.values, &error)) << qPrintable(error);
    int n = 0;
    while (q2.next()) ++n;
    EXPECT_EQ(n, 5);

    gm::setInquiryMode("Today");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Inquiry", "InquiryMode"), "Today");
}

// The console's record imports killed at several of their writes: the next
// start takes back what they had stored and names the road, and a second run
// stores every record once; a start killed while it takes them back leaves
// the rest to the start after it. A run that ended leaves nothing to take
// back.
TEST(StartUp, ARecordImportCutByACrashIsTakenBackAndNamedAtTheNextStart) {
    kva::test::TestSite site;
    QString error;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    QSqlDatabase db = kva::db::connection();
    // Four rows to a chunk, with times far too long to be reached, so that the row count and not
    // the machine's speed decides where a chunk ends, and a kill at a given write falls at the
    // same place on every run.
    kva::test::ScopedChunkPace pace({.rows = 4, .ms = 1000000, .pauseMs = 0, .realMs = 1000000});
    auto count = [&](const QString& sql) { return kva::db::scalar(db, sql).toInt(); };
    // An early kill can come before the mark table exists; that counts as no marks.
    auto marks = [&] { return kva::db::tableExists(db, "ImportMark") ? count("SELECT COUNT(*) FROM ImportMark") : 0; };
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Door (DoorNo, Address, Description) VALUES ('3', '03', 'Gate')"));
    constexpr int kRecords = 30;
    oldfake::FakeOld old;
    old.tables["ClerkData"] = {};
    // Each record has its own card and minute: i = 7 gives card 5008 at "0807". No two share ID
    // and date, which the count of distinct pairs below relies on.
    for (int i = 0; i < kRecords; ++i)
        old.tables["HistoryData"] << oldfake::row({{"CardNumber", QString::number(5001 + i)}, {"ClerkName", "Ann"},
                                                   {"DoorNumber", "3"}, {"DoorName", "Gate"},
                                                   {"Datestring", "2024-03-05"},
                                                   {"Timestring", QString("08%1").arg(i, 2, 10, QChar('0'))},
                                                   {"StateCode", "D"}, {"Duty", "00"}});
    // The records as a text file of table Access, for the text import.
    {
        // This uncut run only fills Access for the export, so that both roads bring in the same 30
        // records.
        const gm::ConversionOutcome o = gm::ConvertHistoryData(db, old);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        ASSERT_TRUE(gm::ExportTableText(db, "Access", site.path("a.txt"), false).ok);
    }
    const struct {
        const char* road;
        std::function<bool()> run;
    } roads[] = {
        {gm::kRecordConversionRoad, [&] { return gm::ConvertHistoryData(db, old).ok; }},
        {gm::kTableImportRoad, [&] { return gm::ImportTableText(db, "Access", site.path("a.txt"), false).ok; }},
    };
    kva::test::KillPoint killer;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        // The earliest kills may come before any record is stored, so the checks below allow for
        // both outcomes.
        for (int at : {1, 2, 7, 16, 33}) {
            SCOPED_TRACE(at);
            // Clears the full set that the round before, or the export above, left behind.
            ASSERT_TRUE(kva::db::exec(db, "DELETE FROM Access"));
            ASSERT_TRUE(killer.run(at, [&] { r.run(); }));
            const int stored = count("SELECT COUNT(*) FROM Access");
            // Records and mark must appear together: records without a mark could never be taken
            // back, and a mark without records would report an import that left nothing.
            EXPECT_EQ(stored > 0, marks() > 0);
            if (at == 16) {
                // The start itself killed while it takes them back.
                ASSERT_GT(stored, 0);
                ASSERT_TRUE(killer.run(2, [&] { gm::startup::takeBackCutImports(db); }));
                // The mark has to outlast the taking back. Were it gone first, a kill in between
                // would leave records that no later start knows of.
                EXPECT_GT(marks(), 0);
            }
            const QString told = gm::startup::takeBackCutImports(db);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Access"), 0);
            EXPECT_EQ(marks(), 0);
            if (stored > 0) EXPECT_TRUE(told.contains(r.road)) << told.toStdString();
            else EXPECT_TRUE(told.isEmpty()) << told.toStdString();
            // Run again: every record once.
            ASSERT_TRUE(r.run());
            EXPECT_EQ(count("SELECT COUNT(*) FROM Access"), kRecords);
            // The total alone could hide one record lost and another doubled: that still makes 30
            // rows, but only 29 distinct pairs.
            EXPECT_EQ(count("SELECT COUNT(DISTINCT ID || \"Date\") FROM Access"), kRecords);
            // It ended: nothing left to take back.
            EXPECT_EQ(marks(), 0);
            EXPECT_TRUE(gm::startup::takeBackCutImports(db).isEmpty());
            EXPECT_EQ(count("SELECT COUNT(*) FROM Access"), kRecords);
        }
    }
}

// A re-import that goes on where a crash cut it keeps its records: the start
// names it once and leaves its mark for the next run of the file.
TEST(StartUp, ARecordReimportCutByACrashIsNamedOnceAndLeftToGoOn) {
    kva::test::TestSite site;
    QString error;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    QSqlDatabase db = kva::db::connection();
    {
        // The mark is filed under its road and file name. start() comes first and sets the place,
        // which move() then stores with new values.
        kva::db::ResumeMark mark(db, {gm::kRawReimportRoad, "raw.txt"});
        kva::db::ResumeMark::Place at;
        bool found = false;
        ASSERT_TRUE(mark.start(&at, &found, &error)) << qPrintable(error);
        at.offset = 400;
        at.line = 7;
        at.stored = 6;
        ASSERT_TRUE(mark.move(at, &error)) << qPrintable(error);
    }  // the process gone: its lock is free
    // No record was put into Access here, so the line and the count in the message come from the
    // mark alone.
    const QString told = gm::startup::takeBackCutImports(db);
    EXPECT_TRUE(told.contains(QString(gm::kRawReimportRoad) + " of raw.txt")) << told.toStdString();
    EXPECT_TRUE(told.contains("cut after line 7: the 6 records it had stored stay")) << told.toStdString();
    // The second start is silent although the mark still stands, so having been told must be
    // remembered apart from the mark itself. The offset of 400 stays for the next run to go on
    // from.
    EXPECT_TRUE(gm::startup::takeBackCutImports(db).isEmpty());
    EXPECT_EQ(kva::db::scalar(db, "SELECT \"Offset\" FROM ResumeMark").toInt(), 400);
}
