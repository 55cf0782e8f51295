#include "common/calendar.h"
#include "common/schema.h"
#include "platform/db.h"
#include "tests/support/testsite.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kva;

TEST(Calendar, DefaultCalendarHasTwelveMonthsOnceEach) {
    test::TestSite site;
    ASSERT_TRUE(schema::ensureSiteDatabase());
    QSqlDatabase d = db::connection();
    QString err;
    EXPECT_EQ(calendar::addDefaultCalendar(d, "00012345", &err), 12) << err.toStdString();

    QSqlQuery q(d);
    ASSERT_TRUE(q.exec("SELECT * FROM ClassType WHERE ID = '00012345'"));
    QStringList months;
    while (q.next()) {
        months << q.value("Month").toString();
        int a = 0, h = 0;
        for (const QString& c : calendar::dayCells()) {
            const QString v = q.value(c).toString();
            a += v == "A";
            h += v == "H";
        }
        EXPECT_EQ(a, 27);
        EXPECT_EQ(h, 10);
        EXPECT_EQ(q.value("w5w7").toString(), "H");
        EXPECT_EQ(q.value("w5w6").toString(), "H");
        EXPECT_EQ(q.value("w5w5").toString(), "A");
        EXPECT_EQ(q.value("w6w2").toString(), "A");
    }
    months.sort();
    EXPECT_EQ(months, (QStringList{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // A second call, in any letter case, adds nothing; a missing month comes back alone.
    EXPECT_EQ(calendar::addDefaultCalendar(d, "00012345"), 0);
    ASSERT_TRUE(db::exec(d, "DELETE FROM ClassType WHERE ID = ? AND \"Month\" = ?", {"00012345", "7"}));
    bool added = false;
    EXPECT_TRUE(calendar::addDefaultMonth(d, "00012345", 7, &added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(calendar::addDefaultMonth(d, "00012345", 7, &added));
    EXPECT_FALSE(added);
    ASSERT_TRUE(db::exec(d, "DELETE FROM ClassType WHERE \"Month\" = ?", {"3"}));
    EXPECT_EQ(calendar::addDefaultCalendar(d, "Default"), 12);
    EXPECT_EQ(calendar::addDefaultCalendar(d, "DEFAULT"), 0);
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM ClassType").toInt(), 11 + 12);

    // A key holding a quote is just a key.
    EXPECT_EQ(calendar::addDefaultCalendar(d, "O'Hara's"), 12);
    EXPECT_EQ(calendar::addDefaultCalendar(d, "o'hara's"), 0);
}

TEST(Calendar, FailureWritesNothing) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    QString err;
    EXPECT_EQ(calendar::addDefaultCalendar(d, "1", &err), -1);  // no ClassType table
    EXPECT_FALSE(err.isEmpty());
}
