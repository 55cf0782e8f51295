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

// The worked rows and edge months of the week-of-month rule.
TEST(Calendar, DateToCell) {
    const struct {
        QDate day;
        int week;
        const char* cell;
    } cases[] = {
        {{2005, 3, 1}, 1, "w1w2"},   {{2005, 3, 6}, 1, "w1w7"},   {{2005, 3, 7}, 2, "w2w1"},
        {{2005, 3, 31}, 5, "w5w4"},  {{2006, 1, 1}, 1, "w1w7"},   {{2006, 1, 2}, 2, "w2w1"},
        {{2006, 1, 30}, 6, "w6w1"},  {{2006, 1, 31}, 6, "w6w2"},  {{2007, 1, 1}, 1, "w1w1"},
        {{2007, 1, 7}, 1, "w1w7"},   {{2007, 1, 29}, 5, "w5w1"},  {{2007, 1, 31}, 5, "w5w3"},
        {{2010, 2, 28}, 4, "w4w7"},  // a common February whose 1st is a Monday uses no week 5
        {{2026, 8, 31}, 6, "w6w1"},  // 1st a Saturday: the 31st is a Monday in week 6
        {{2005, 3, 15}, 3, "w3w2"},  {{2006, 3, 15}, 3, "w3w3"},  // same date, next year, another cell
        {{2025, 12, 25}, 4, "w4w4"}, {{2024, 12, 25}, 5, "w5w3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(calendar::weekOfMonth(c.day), c.week);
        EXPECT_EQ(calendar::dayCell(c.day), QString(c.cell));
    }
    EXPECT_EQ(calendar::monthKey(QDate(2005, 3, 9)), QString("3"));
    EXPECT_EQ(calendar::dayCell(QDate()), QString());
}

// Over 28 years (every weekday-of-the-1st and leap pattern) each date lands
// in one of the 37 columns, week and weekday agree with the date, and days of
// one month never share a cell.
TEST(Calendar, EveryDateOfTwentyEightYearsHasItsOwnCell) {
    const QStringList& cells = calendar::dayCells();
    for (QDate d(2000, 1, 1); d < QDate(2028, 1, 1); d = d.addDays(1)) {
        const QString cell = calendar::dayCell(d);
        ASSERT_TRUE(cells.contains(cell)) << d.toString(Qt::ISODate).toStdString() << " " << cell.toStdString();
        ASSERT_EQ(cell.right(1).toInt(), d.dayOfWeek());
        if (d.day() > 1) {
            const QString before = calendar::dayCell(d.addDays(-1));
            ASSERT_EQ(cells.indexOf(cell), cells.indexOf(before) + 1) << d.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(CalendarCell, CellNamesAndColumnsGoBothWays) {
    for (int column = 1; column <= 37; ++column)
        EXPECT_EQ(calendar::cellColumn(calendar::cellName(column)), column);
    EXPECT_EQ(calendar::cellColumn("w1w1"), 1);
    EXPECT_EQ(calendar::cellColumn("w6w2"), 37);
    EXPECT_EQ(calendar::cellColumn("w6w3"), 0);
    EXPECT_EQ(calendar::cellName(0), "");
    EXPECT_EQ(calendar::cellName(38), "");
}

TEST(CalendarCell, AMonthsLayoutGreysWhatNoDateReaches) {
    // For each weekday of the 1st and each length of month: the first and last
    // day columns, and week 6 used only when the month reaches it.
    const struct {
        int year, month;
        int offset, days;
    } cases[] = {
        {2007, 1, 0, 31},   // Monday 1st
        {2019, 1, 1, 31},   // Tuesday
        {2025, 1, 2, 31},   // Wednesday
        {2015, 1, 3, 31},   // Thursday
        {2016, 1, 4, 31},   // Friday
        {2022, 1, 5, 31},   // Saturday: the 31st is w6w1
        {2006, 1, 6, 31},   // Sunday: w6w1 and w6w2
        {2026, 11, 6, 30},  // Sunday with 30 days: w6w1 only
        {2010, 2, 0, 28},   // common February from a Monday ends at w4w7
        {2024, 2, 3, 29},   // leap February
        {2025, 2, 5, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1-%2").arg(c.year).arg(c.month).toStdString());
        const calendar::MonthLayout l = calendar::monthLayout(c.year, c.month);
        EXPECT_EQ(l, (calendar::MonthLayout{c.offset, c.days}));
        for (int col = 1; col <= 37; ++col) {
            const bool inside = col > c.offset && col <= c.offset + c.days;
            EXPECT_EQ(l.greyed(col), !inside) << col;
            EXPECT_EQ(l.dayAt(col), inside ? col - c.offset : 0) << col;
        }
        // Each day's column is the cell its date falls in.
        for (int d = 1; d <= c.days; ++d)
            EXPECT_EQ(calendar::cellName(c.offset + d), calendar::dayCell(QDate(c.year, c.month, d)));
    }
}
