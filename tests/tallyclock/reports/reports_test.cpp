// The widget-free side of the statistics, the query and the export: the
// hours texts, a statistics run on a real site, the query's choices and the
// text writer, each against rows written here.
#include "common/schema.h"
#include "tallyclock/reports/exporttext.h"
#include "tallyclock/reports/hours.h"
#include "tallyclock/reports/query.h"
#include "tallyclock/reports/statistics.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::scalar;
namespace rp = tc::reports;

TEST(Hours, TextsOfATotal) {
    tc::test::ForcedLanguage zh("zht");
    // A locale with a decimal comma must not reach the texts.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        qint64 minutes;
        const char* hours;
        const char* hoursMinutes;
    } cases[] = {
        {450, "7.5", "7 小時30 分鐘"}, {480, "8", "8 小時"},      {30, "0.5", "30 分鐘"},
        {2, "0", "2 分鐘"},           {0, "0", ""},              {40000, "666.7", "666 小時40 分鐘"},
        {36000, "600", "600 小時"},    {-90, "-1.5", "-1 小時-30 分鐘"},
        // Halves of a tenth go away from zero, whatever their binary value.
        {21, "0.4", "21 分鐘"},        {27, "0.5", "27 分鐘"},    {-21, "-0.4", "-21 分鐘"},
        {3, "0.1", "3 分鐘"},          {-2, "0", "-2 分鐘"},      {57, "1.0", "57 分鐘"},
        {81, "1.4", "1 小時21 分鐘"},
    };
    for (const auto& c : cases) {
        const rp::HoursTexts t = rp::hoursOf(c.minutes, tc::GetWord(219), tc::GetWord(217));
        EXPECT_EQ(t.hours, QString::fromUtf8(c.hours)) << c.minutes;
        EXPECT_EQ(t.hoursMinutes, QString::fromUtf8(c.hoursMinutes)) << c.minutes;
    }
    QLocale::setDefault(before);
}

class Site : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
    }
    // A settled day; columns left out keep the table's default (Null).
    void day(const QString& card, const QString& name, const QString& date, const QVariantMap& minutes,
             const QString& dep = "Works", const QString& status = QString()) {
        QStringList cols{"ID", "Name", "Dep", "ProcDate", "Status"};
        QVariantList values{card, name, dep, date + " 00:00:00", status.isNull() ? QVariant() : QVariant(status)};
        for (auto it = minutes.begin(); it != minutes.end(); ++it) {
            cols << it.key();
            values << it.value();
        }
        exec("INSERT INTO Process (" + cols.join(",") + ") VALUES (" + QStringList(cols.size(), "?").join(",") + ")",
             values);
    }
    QStringList rows(const QString& sql) {
        QStringList out;
        QSqlQuery q(kva::db::connection());
        EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i) r << kva::displayText(q.value(i));
            out << r.join("|");
        }
        return out;
    }

    kva::test::TestSite site;
    tc::test::ForcedLanguage lang{"en"};
    tc::Shell shell;
};

class Statistics : public Site {
protected:
    void SetUp() override {
        Site::SetUp();
        exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES ('E1', '0001', 'Lin Mei', 'Works'),"
             " ('E2', '0002', 'Tom Berg', 'Works'), ('E3', '0003', 'Ann O''Neil', 'Office'),"
             " ('E4', '0004', 'Idle Ida', 'Office')");
        // 0001: a late day and a sick day; overtime of zero written out.
        day("0001", "Lin Mei", "2025-03-03", {{"wHour", 450}, {"LateMinute", 30}, {"LateCounter", 1}, {"OverTime", 0}});
        day("0001", "Lin Mei", "2025-03-04", {{"wHour", 0}, {"Sick", 480}});
        // 0002 under two names: one employee, one group.
        day("0002", "Tom Berg", "2025-03-03", {{"wHour", 480}});
        day("0002", "T. Berg", "2025-03-04", {{"wHour", 2}});
        // 0003: 600 hours, past the old 16-bit limit, and an apostrophe.
        day("0003", "Ann O'Neil", "2025-03-03", {{"wHour", 36000}});
        // Outside the period, and a card nobody holds.
        day("0001", "Lin Mei", "2025-03-06", {{"wHour", 999}});
        day("0099", "Ghost", "2025-03-03", {{"wHour", 60}});
    }
    rp::StatisticsOutcome run(const QDate& a = QDate(2025, 3, 3), const QDate& b = QDate(2025, 3, 5)) {
        return rp::runStatistics(kva::db::connection(), a, b, rp::statisticsWords());
    }
};

TEST_F(Statistics, TotalsPerEmployeeAndNonZeroCategories) {
    const rp::StatisticsOutcome out = run();
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.employees, 3);
    EXPECT_EQ(rows("SELECT ID, Name, wHour, Empty, \"Over\", Late, LateCounter, Early, EarlyCounter, Sick, Other"
                   " FROM Summary ORDER BY ID"),
              QStringList({"0001|Lin Mei|7.5|0|0|0.5|1|0|0|8|0", "0002|Tom Berg|8.0|0|0|0|0|0|0|0|0",
                           "0003|Ann O'Neil|600|0|0|0|0|0|0|0|0"}));
    const QString sick = tc::GetKindName("1");
    ASSERT_FALSE(sick.isEmpty());
    EXPECT_EQ(rows("SELECT ID, Name, cType, TotalTime FROM Summary2 ORDER BY ID, cType"),
              QStringList({"0001|Lin Mei|Late|30 min.", "0001|Lin Mei|" + sick + "|8 hour",
                           "0001|Lin Mei|WorkTime|7 hour30 min.", "0002|Tom Berg|WorkTime|8 hour2 min.",
                           "0003|Ann O'Neil|WorkTime|600 hour"}));
    // The views read what was written, department and staff number beside.
    kva::ResultTable grid, grid2;
    ASSERT_TRUE(rp::readTable(kva::db::connection(), rp::summaryGridSql(), {}, &grid));
    EXPECT_EQ(grid.fieldCount(), 26);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.value(2, 0).toString(), "Office");
    EXPECT_EQ(grid.value(2, 3).toString(), "E3");
    ASSERT_TRUE(rp::readTable(kva::db::connection(), rp::summary2GridSql(), {}, &grid2));
    EXPECT_EQ(grid2.fieldCount(), 6);
    EXPECT_EQ(grid2.rowCount(), 5);
}

TEST_F(Statistics, AReversedPeriodChangesNothingAndARunReplacesTheLast) {
    ASSERT_TRUE(run().ok);
    const QStringList before = rows("SELECT * FROM Summary2 ORDER BY ID, cType");
    const rp::StatisticsOutcome reversed = run(QDate(2025, 3, 5), QDate(2025, 3, 3));
    EXPECT_FALSE(reversed.ran);
    EXPECT_EQ(rows("SELECT * FROM Summary2 ORDER BY ID, cType"), before);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Summary").toInt(), 3);
    // One day: only that day's rows remain.
    ASSERT_TRUE(run(QDate(2025, 3, 4), QDate(2025, 3, 4)).ok);
    EXPECT_EQ(rows("SELECT ID, wHour FROM Summary ORDER BY ID"), QStringList({"0001|0", "0002|0"}));
}

// A site whose Summary was made with numeric columns read the hours texts
// back as numbers (482 minutes, "8.0", as 8). The totals view shows them as
// the run settled them all the same. The program's start makes the table
// again with those columns of text and everything else the site gave it (a
// column of its own, an index, a trigger, a constraint), each value as
// stored, and the totals then read back as written.
TEST_F(Statistics, AnOlderSitesTotalsReadBackAsWritten) {
    QStringList numeric{"Name VARCHAR(255)", "ID VARCHAR(255) NOT NULL"};
    for (const char* c : {"wHour", "Empty", "Over", "Late", "LateCounter", "Early", "EarlyCounter", "Sick", "Personal",
                          "Special", "Marry", "Maternity", "Firm", "Firm2", "Injured", "Funeral", "Train",
                          "Maternity2", "OverWork", "ForgetCard", "Deferred1"})
        numeric << QString("\"%1\" DOUBLE PRECISION").arg(c);
    // Of the site's own: a note, a ratio and a check; Other in the middle,
    // named in another letter case, with a collation of its own.
    numeric.insert(5, "Note INTEGER DEFAULT 7");
    numeric.insert(6, "[other] NUMERIC COLLATE BINARY");
    numeric << "Ratio REAL" << "CHECK (Ratio IS NULL OR Ratio < 2)";
    exec("DROP TABLE Summary");
    exec("CREATE TABLE Summary (" + numeric.join(", ") + ")");
    exec("CREATE INDEX Summary_Note ON Summary (Note, ID)");
    exec("CREATE TABLE SummaryLog (ID VARCHAR(255))");
    exec("CREATE TRIGGER Summary_logged AFTER INSERT ON Summary BEGIN INSERT INTO SummaryLog VALUES (NEW.ID); END");
    ASSERT_TRUE(run().ok);
    EXPECT_EQ(rows("SELECT ID, wHour FROM Summary ORDER BY ID"),
              QStringList({"0001|7.5", "0002|8", "0003|600"}));  // as the older site has it
    // The totals view shows the run's texts all the same.
    const rp::StatisticsOutcome out = run();
    ASSERT_TRUE(out.ok && out.written);
    kva::ResultTable grid;
    ASSERT_TRUE(rp::readSummaryGrid(kva::db::connection(), *out.written, &grid));
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.value(1, 4), QVariant("8.0"));
    EXPECT_EQ(grid.value(0, 4), QVariant("7.5"));
    EXPECT_EQ(grid.value(2, 4).toString(), "600");

    exec("DELETE FROM Summary");
    exec("INSERT INTO Summary (Name, ID, wHour, Late, LateCounter, Note, other, Ratio, Sick) VALUES"
         " ('Lin Mei', '0001', '7.5', '8', '1', 42, 'x', 0.1, 0.30000000000000004),"
         " ('Tom Berg', '0002', 1e20, NULL, NULL, 'note', 123456789012345678, 1.5, NULL)");
    exec("DELETE FROM SummaryLog");
    const QString columnsBefore = rows("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('Summary')")
                                      .join(";");

    tc::Shell again;
    ASSERT_TRUE(tc::Main(again));
    EXPECT_FALSE(scalar("SELECT sql FROM sqlite_master WHERE name = 'Summary'").toString().contains("DOUBLE"));
    // Every column in its place, ours made text, the site's as they were.
    QStringList columnsAfter = rows("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('Summary')");
    QString expected = columnsBefore;
    expected.replace("|DOUBLE PRECISION|", "|VARCHAR(255)|").replace("other|NUMERIC|", "other|VARCHAR(255)|");
    EXPECT_EQ(columnsAfter.join(";"), expected);
    // Each value as stored: numbers of our columns in their digits.
    EXPECT_EQ(rows("SELECT ID, wHour, Late, LateCounter, Sick, Note, typeof(Note), other, Ratio, typeof(Ratio),"
                   " typeof(wHour) FROM Summary ORDER BY ID"),
              QStringList({"0001|7.5|8|1|0.30000000000000004|42|integer|x|0.1|real|text",
                           "0002|1e+20||||note|text|123456789012345678|1.5|real|text"}));
    // The index, the trigger and the check are the site's still; nothing was logged by the move.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SummaryLog").toInt(), 0);
    EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'Summary_Note'").toString(),
              "CREATE INDEX Summary_Note ON Summary (Note, ID)");
    EXPECT_FALSE(kva::db::exec(kva::db::connection(), "UPDATE Summary SET Ratio = 5"));
    // Ours compare without regard to case, the site's own collation kept.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Summary WHERE ID = '0001' AND wHour = '7.5'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Summary WHERE other = 'X'").toInt(), 0);

    ASSERT_TRUE(run().ok);
    EXPECT_EQ(rows("SELECT ID, wHour, LateCounter FROM Summary ORDER BY ID"),
              QStringList({"0001|7.5|1", "0002|8.0|0", "0003|600|0"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SummaryLog").toInt(), 3);
    // A later start leaves the table as it is.
    tc::Shell third;
    ASSERT_TRUE(tc::Main(third));
    EXPECT_EQ(rows("SELECT ID, wHour FROM Summary ORDER BY ID"), QStringList({"0001|7.5", "0002|8.0", "0003|600"}));
}

TEST_F(Statistics, AFailureRollsBackEverything) {
    ASSERT_TRUE(run().ok);
    exec("ALTER TABLE Summary2 RENAME TO Summary2Gone");
    exec("CREATE TABLE Summary2 (ID TEXT)");  // no room for the rows
    const rp::StatisticsOutcome out = run();
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Summary").toInt(), 3);
}

class Query : public Site {
protected:
    void SetUp() override {
        Site::SetUp();
        exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES ('S05', 'E', 'Eve', 'Stores'),"
             " ('S01', 'F', 'Fay', 'Works'), ('S03', 'K', 'Kim', 'Office'), ('S02', 'T', 'Tia', 'Works'),"
             " ('S04', 'Z', 'Zed', 'Works')");
        const QString tw = tc::words().builtIn(216, kva::Language::Traditional);
        const QString en = tc::words().builtIn(215, kva::Language::English);
        day("F", "Fay", "2025-03-04", {{"LateCounter", 1}}, "Works", "Late");
        day("F", "Fay", "2025-03-03", {{"EarlyCounter", 1}}, "Works", "Early");
        day("F", "Fay", "2025-03-05", {}, "Works", "Normal");
        day("K", "Kim", "2025-03-03", {{"LateCounter", 1}, {"EarlyCounter", 1}}, "Office", tw);
        day("T", "Tia", "2025-03-05", {{"OverTime", 60}}, "Works", en);
        day("E", "Eve", "2025-03-03", {{"LateCounter", 1}}, "Stores", "Late");
        day("Z", "Zed", "2025-03-04", {{"EarlyCounter", 1}, {"TotEmptyTime", 480}}, "Works", "Absent");
        day("F", "Fay", "2025-03-09", {{"LateCounter", 1}}, "Works", "Late");  // after the period
        exec("UPDATE Process SET StartTime = ProcDate, EndTime = NULL");
        exec("UPDATE Process SET StartTime = substr(ProcDate, 1, 10) || ' 08:05:00', EndTime = substr(ProcDate, 1, 10)"
             " || ' 17:45:00' WHERE ID = 'F'");
    }
    // card and date of each row, in the result's order
    QStringList keys(const rp::QueryChoice& c, kva::ResultTable* keep = nullptr) {
        kva::ResultTable t;
        QString error;
        EXPECT_TRUE(rp::runQueryText(kva::db::connection(), rp::buildQuery(c, rp::missingSwipeWords()), &t, &error))
            << qPrintable(error);
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r) out << t.value(r, 1).toString() + " " + t.value(r, 4).toString().left(10);
        if (keep) *keep = t;
        return out;
    }
    rp::QueryChoice choice(std::initializer_list<int> ticked, int sort = 0) {
        rp::QueryChoice c;
        c.start = QDate(2025, 3, 3);
        c.end = QDate(2025, 3, 5);
        for (bool& b : c.conditions) b = false;
        for (int i : ticked) c.conditions[i] = true;
        c.sort = sort;
        return c;
    }
};

TEST_F(Query, ConditionsRangesAndOrders) {
    // Cards F to T, late or early, by card and date.
    rp::QueryChoice lateOrEarly = choice({1, 2});
    lateOrEarly.range = rp::QueryChoice::Card;
    lateOrEarly.from = "F";
    lateOrEarly.to = "T";
    EXPECT_EQ(keys(lateOrEarly), QStringList({"F 2025/03/03", "F 2025/03/04", "K 2025/03/03"}));

    const struct {
        const char* what;
        rp::QueryChoice c;
        QStringList expected;
    } cases[] = {
        {"all with others ticked", choice({0, 1, 5}, 4),
         {"E 2025/03/03", "F 2025/03/03", "K 2025/03/03", "F 2025/03/04", "Z 2025/03/04", "F 2025/03/05",
          "T 2025/03/05"}},
        {"nothing ticked is all", choice({}, 0),
         {"E 2025/03/03", "F 2025/03/03", "F 2025/03/04", "F 2025/03/05", "K 2025/03/03", "T 2025/03/05",
          "Z 2025/03/04"}},
        {"absent alone", choice({3}), {"Z 2025/03/04"}},
        {"missing swipe in either language", choice({4}), {"K 2025/03/03", "T 2025/03/05"}},
        {"overtime by staff number", choice({5, 2}, 1), {"F 2025/03/03", "T 2025/03/05", "K 2025/03/03", "Z 2025/03/04"}},
        {"late by name", choice({1}, 2), {"E 2025/03/03", "F 2025/03/04", "K 2025/03/03"}},
        {"late by department", choice({1}, 3), {"K 2025/03/03", "E 2025/03/03", "F 2025/03/04"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.c), c.expected) << c.what;

    // A range with nothing ticked still applies; departments compare the settled one.
    rp::QueryChoice deps = choice({});
    deps.range = rp::QueryChoice::Department;
    deps.from = deps.to = "Office";
    EXPECT_EQ(keys(deps), QStringList({"K 2025/03/03"}));
    rp::QueryChoice staff = choice({});
    staff.range = rp::QueryChoice::StaffNo;
    staff.from = "S04";
    staff.to = "S05";
    EXPECT_EQ(keys(staff), QStringList({"E 2025/03/03", "Z 2025/03/04"}));
    // A quote in a range is a value like any other.
    rp::QueryChoice quote = choice({});
    quote.range = rp::QueryChoice::Card;
    quote.from = quote.to = "O'Neil";
    EXPECT_EQ(keys(quote), QStringList());
}

TEST_F(Query, ATypedSortGivesNoOrderAndTheColumnsAreComputed) {
    const QString text = rp::buildQuery(choice({}, -1), rp::missingSwipeWords()).sql;
    EXPECT_FALSE(text.contains("ORDER BY")) << qPrintable(text);
    EXPECT_TRUE(rp::orderClause(5).isEmpty());
    kva::ResultTable t;
    rp::QueryChoice fay = choice({});
    fay.range = rp::QueryChoice::Card;
    fay.from = fay.to = "F";
    ASSERT_EQ(keys(fay, &t).size(), 3);
    EXPECT_EQ(t.fieldNames(), rp::queryColumns());
    // 2025-03-03 was a Monday.
    const QStringList expected[] = {{"Works", "F", "S01", "Fay", "2025/03/03 1", "Early", "08:05", "17:45"},
                                    {"Works", "F", "S01", "Fay", "2025/03/04 2", "Late", "08:05", "17:45"},
                                    {"Works", "F", "S01", "Fay", "2025/03/05 3", "Normal", "08:05", "17:45"}};
    for (int r = 0; r < 3; ++r) {
        QStringList got;
        for (int i = 0; i < 8; ++i) got << t.value(r, i).toString();
        EXPECT_EQ(got, expected[r]);
    }
}

// A result with a quoted comma, an all-Null row and a number.
class Export : public Site {
protected:
    kva::Recordset open(const QString& sql) {
        kva::Recordset rs;
        EXPECT_TRUE(rs.Open(sql)) << qPrintable(rs.lastError());
        return rs;
    }
    QByteArray read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(Export, TextLinesCaptionsNullsAndQuotes) {
    exec("CREATE TABLE Out (ID TEXT, Name TEXT, wHour NUMERIC, Odd TEXT)");
    exec("INSERT INTO Out VALUES ('0001', 'Lin, Mei', 7.5, 'say \"hi\"'), (NULL, NULL, NULL, NULL)");
    const kva::Recordset rs = open("SELECT ID, Name, wHour, Odd FROM Out ORDER BY ID DESC");
    const QString path = site.path("out.txt");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rp::writeTextFile(rs, path, &tc::FieldCaption).ok);
    const QByteArray block = "CardNo,Staff Name,WorkTime,,\r\n"
                             "0001,\"Lin, Mei\",7.5,\"say \"\"hi\"\"\",\r\n"
                             " , , , ,\r\n";
    EXPECT_EQ(read(path), block);  // replaced, never added to
    // A folder is no file: reported, nothing written.
    const kva::ExportResult bad = rp::writeTextFile(rs, site.folder(), &tc::FieldCaption);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
}

// A disk that fills up in the middle of the export (a file size limit): it
// fails naming the cause and leaves the file as it was, or no file where
// there was none, never a shorter whole; the run again, once there is room,
// writes one whole export. A device is no file to replace.
TEST_F(Export, AnExportThatFailsPartWayLeavesItsFileAsItWas) {
    exec("CREATE TABLE Big (n INTEGER, Name TEXT)");
    exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000)"
         " INSERT INTO Big SELECT x, 'Lin Mei-ling of the night shift' FROM c");
    const kva::Recordset rs = open("SELECT n, Name FROM Big ORDER BY n");
    auto run = [&](const QString& path) { return rp::writeTextFile(rs, path, &tc::FieldCaption); };
    ASSERT_TRUE(run(site.path("whole.csv")).ok);
    const QByteArray one = read(site.path("whole.csv"));
    for (const auto& c : kva::test::fullDisks(site.path("out.csv"), site.path("new.csv"))) {
        SCOPED_TRACE(c.what);
        const bool device = c.device();
        const QByteArray before = c.earlier ? QByteArray("an earlier file,\r\n") : QByteArray();
        if (c.earlier) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        kva::ExportResult out;
        {
            kva::test::FileSizeLimit limit(one.size() / 3);
            ASSERT_TRUE(limit.ok());
            out = run(c.path);
        }
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.error.contains(device ? "it is a device, not a file" : c.cause)) << qPrintable(out.error);
        EXPECT_FALSE(out.error.contains("Unknown error")) << qPrintable(out.error);
        if (device) continue;
        EXPECT_EQ(QFile::exists(c.path), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(read(c.path), before);
        }
        ASSERT_TRUE(run(c.path).ok);
        EXPECT_EQ(read(c.path), one);
    }
}

TEST_F(Export, FortyThousandRows) {
    exec("CREATE TABLE Big (n INTEGER)");
    exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40000) INSERT INTO Big SELECT x FROM c");
    const kva::Recordset rs = open("SELECT n FROM Big ORDER BY n");
    const kva::ExportResult res = rp::writeTextFile(rs, site.path("big.csv"), &tc::FieldCaption);
    ASSERT_TRUE(res.ok) << qPrintable(res.error);
    EXPECT_EQ(res.rows, 40000);
    const QList<QByteArray> lines = read(site.path("big.csv")).split('\n');
    ASSERT_EQ(lines.size(), 40002);  // the caption line, the rows, and nothing after the last CR LF
    EXPECT_EQ(lines[1], "1,\r");
    EXPECT_EQ(lines[40000], "40000,\r");
}

} // namespace
