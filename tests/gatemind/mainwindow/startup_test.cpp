#include "common/schema.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/menucommands.h"
#include "gatemind/mainwindow/startup.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(StartUp, DefaultDutyScheduleOnlyWhenMissing) {
    kva::test::TestSite site;
    EXPECT_TRUE(gm::startup::createDefaultAutoClass());
    EXPECT_EQ(readAll(site.path("AutoClass.txt")),
              "11,0800,1200,0000000,1\r\n12,1200,1300,0000000,2\r\n13,1300,1730,0000000,4\r\n");
    // An existing file, even an empty one and whatever its letter case, stays.
    QFile::remove(site.path("AutoClass.txt"));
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
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE Door (DoorNo VARCHAR(10), Description VARCHAR(50))"));
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE Upload_Error (ID VARCHAR(12), DoorNo VARCHAR(10))"));
    for (const char* d : {"001", "120", "x7"}) ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Door (DoorNo) VALUES (?)", {d}));
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Upload_Error VALUES ('0001', '001')"));

    gm::doorStates().reset({5});
    gm::startup::prepareDatabase(db);
    EXPECT_TRUE(kva::db::columnExists(db, "Door", "MultiController"));
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Upload_Error").toInt(), 0);
    EXPECT_EQ(gm::doorStates().doors(), QList<int>({1, 120}));
    EXPECT_EQ(gm::doorStates().highestDoor(), 120);
    // A door added later has its zero entry on first use.
    EXPECT_FALSE(gm::doorStates().contains(121));
    gm::doorStates().modify(121, [](gm::DoorState& s) { s.GetCounter = 7; });
    EXPECT_EQ(gm::doorStates().value(121).GetCounter, 7);
    EXPECT_EQ(gm::doorStates().value(300).GoBackTimes, 0);
    // A second start finds the column and changes nothing.
    gm::startup::prepareDatabase(db);
    EXPECT_TRUE(kva::db::columnExists(db, "Door", "MultiController"));
}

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
    const struct {
        const char* id;
        const char* when;
    } rows[] = {{"A", "2026-01-04 23:59:59"}, {"B", "2026-01-05 00:00:00"}, {"C", "2026-01-05 00:00:30"},
                {"D", "2026-01-06 00:00:00"}, {"E", "2026-01-06 00:00:01"}};
    for (const auto& r : rows)
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Access (ID, Name, Date) VALUES (?, ?, ?)", {r.id, r.id, r.when},
                                  &error))
            << qPrintable(error);
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Employee (ID, Department) VALUES ('C', 'Lab')", {}, &error))
        << qPrintable(error);

    const gm::QuickInquiry today = gm::inquiryToday(QDate(2026, 1, 5));
    QSqlQuery q(db);
    ASSERT_TRUE(kva::db::exec(q, today.sql, today.values, &error)) << qPrintable(error);
    QStringList ids, deps;
    while (q.next()) {
        ids << q.value(2).toString();
        deps << q.value(7).toString();
    }
    EXPECT_EQ(ids, QStringList({"B", "C", "D"}));
    EXPECT_EQ(deps, QStringList({"", "Lab", ""}));

    const gm::QuickInquiry all = gm::inquiryAll();
    QSqlQuery q2(db);
    ASSERT_TRUE(kva::db::exec(q2, all.sql, all.values, &error)) << qPrintable(error);
    int n = 0;
    while (q2.next()) ++n;
    EXPECT_EQ(n, 5);

    gm::setInquiryMode("Today");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Inquiry", "InquiryMode"), "Today");
}
