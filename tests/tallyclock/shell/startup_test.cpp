// The start of the attendance program: in either language, on a new site or
// one the console made, and what a database that cannot be used gives.
#include "common/clsaccu.h"
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "platform/errorlog.h"
#include "platform/sitefolder.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/reportenv.h"
#include "tallyclock/shell/words.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

// The order matters, because the list is compared whole with what the grid's recordset reports.
// The 14 names pair by position with the 14 headings of each language below, so CsNum goes with
// "ShiftNo" and CsCe with "OverOffDuty".
const QStringList kGridColumns{"CsNum", "CsName", "CsTs", "CsTe", "CsWh", "CsLm", "CsEm",
                               "Cs2d",  "CsAs",   "CsAe", "CsBs", "CsBe", "CsCs", "CsCe"};

// The slash is the separator, so no heading may contain one. Blanks are kept: "MonOnDuty
// /MonOffDuty" gives a first heading that ends in a blank, and the comparison requires it.
QStringList utf8List(const char* words) { return QString::fromUtf8(words).split('/'); }

TEST(TallyclockStart, InEitherLanguage) {
    const struct {
        const char* lang;
        QStringList headings;
    } cases[] = {
        {"zht", utf8List("班別編號/班別名稱/班別時始/班別時末/工作時數/可遲到分數/可早退分數/時段跨日/"
                         "上午上班時間/上午下班時間/下午上班時間/下午下班時間/加班上班時間/加班下班時間")},
        {"en", utf8List("ShiftNo/ShiftName/ShiftStart/ShiftEnd/Work Time/AllowLateTime/AllowEarlierTime/NextDay/"
                        "MonOnDuty /MonOffDuty/NoonOnDuty/NoonOffDuty/OverOnDuty/OverOffDuty")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // Each language gets its own site, and the language is forced before Main runs. One pass
        // therefore can't find tables or rows left by the other.
        kva::test::TestSite site;
        ForcedLanguage lang(c.lang);
        tc::test::Boxes boxes;
        tc::Shell shell;
        ASSERT_TRUE(tc::Main(shell));
        EXPECT_TRUE(boxes.calls.isEmpty()) << qPrintable(boxes.prompts().join("\n"));
        EXPECT_EQ(shell.ClassGridHeadings, c.headings);
        EXPECT_EQ(shell.ClassGridRs.fieldNames(), kGridColumns);
        EXPECT_TRUE(shell.ClassGridRs.isDeferred());  // no row read at the start
        EXPECT_TRUE(shell.AccessRs.isDeferred());
        EXPECT_FALSE(shell.VactionRs.isOpen());

        // Summary2, with four columns that take Null; a later start keeps it.
        EXPECT_EQ(kva::db::columnNames(kva::db::connection(), "Summary2"),
                  (QStringList{"ID", "Name", "cType", "TotalTime"}));
        // This insert succeeds only if none of the four columns is NOT NULL.
        exec("INSERT INTO Summary2 (ID, Name, cType, TotalTime) VALUES (NULL, NULL, NULL, NULL)");
        exec("INSERT INTO Summary2 (ID) VALUES ('kept')");
        // A second start on the same site, after rows exist. The count must still be 2, the
        // all-NULL row and 'kept'; dropping and creating the table again would give 0.
        tc::Shell again;
        ASSERT_TRUE(tc::Main(again));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Summary2").toInt(), 2);
        EXPECT_FALSE(QFile::exists(kva::errorLogFile()));
    }
}

// The seeded account is there whichever program starts first, and the site
// ends in the same shape either way.
TEST(TallyclockStart, EitherProgramMayStartFirst) {
    // Stands in for the console's start: create the database, upgrade it, run the login upgrade,
    // then reset the shared DataKVA instance so its state doesn't reach the next step. A failed
    // ASSERT leaves only the lambda, and the test goes on.
    auto console = [] {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << qPrintable(err);
        EXPECT_TRUE(gm::Module1::UpgradeDb(&err)) << qPrintable(err);
        EXPECT_TRUE(gm::UpgradeAtLogin(&err)) << qPrintable(err);
        gm::DataKVA::instance().reset();
    };
    auto attendance = [] {
        tc::Shell shell;
        ASSERT_TRUE(tc::Main(shell));
    };
    // Turns the site into comparable text: one line for each schema object with its CREATE
    // statement, then the number of accounts. Sorting by type and name hides the order of
    // creation, while a difference in a column's declaration still shows. The checks use EXPECT
    // because ASSERT can't be used in a lambda that returns a value.
    auto shape = [] {
        QList<QSqlRecord> rows;
        EXPECT_TRUE(kva::db::selectRows(kva::db::connection(),
                                        "SELECT type, name, sql FROM sqlite_master ORDER BY type, name", {}, &rows));
        QStringList out;
        for (const QSqlRecord& r : rows) out << r.value(0).toString() + " " + r.value(1).toString() + ": " + r.value(2).toString();
        out << "accounts " + scalar("SELECT COUNT(*) FROM \"User\"").toString();
        return out;
    };
    QStringList consoleFirst, attendanceFirst;
    {
        // Each order runs in its own block, so the first site is gone before the second is made.
        kva::test::TestSite site;
        attendance();
        // Checked before the console steps run, so the account must come from the attendance start
        // alone.
        EXPECT_TRUE(kva::clsAccu().Verify("corvane", "wumbat"));
        console();
        attendanceFirst = shape();
    }
    {
        kva::test::TestSite site;
        console();
        attendance();
        consoleFirst = shape();
    }
    EXPECT_EQ(attendanceFirst, consoleFirst);
}

TEST(TallyclockStart, ADatabaseThatCannotBeUsedEndsTheStart) {
    const struct {
        const char* what;
        // Puts something unusable at the path of the database file. The first case makes a folder
        // of that very name; the second writes 4096 bytes of 'x', which lack the header SQLite
        // looks for.
        std::function<void(const QString& file)> make;
    } cases[] = {
        {"a folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"not a database",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kva::test::TestSite site;
        ForcedLanguage en("en");
        // Must come after the site, which settles the path, and before Main, which has to find the
        // obstacle in place.
        c.make(kva::databaseFile());
        tc::test::Boxes boxes;
        tc::Shell shell;
        EXPECT_FALSE(tc::Main(shell));
        // Exactly one box, and ASSERT because the lines below index calls[0].
        ASSERT_EQ(boxes.calls.size(), 1);
        EXPECT_EQ(boxes.calls[0].title, "Procedure Main");
        // Masking with vbCritical tests the icon alone, so other style bits may be set as well.
        EXPECT_EQ(boxes.calls[0].style & kva::vbCritical, int(kva::vbCritical));
        const QString& prompt = boxes.calls[0].prompt;
        // The words and the path join without blanks, as in "in<path>error !", followed by a CR LF
        // and the code.
        EXPECT_TRUE(prompt.startsWith("in" + kva::databaseFile() + "error !\r\nError code:")) << qPrintable(prompt);
        EXPECT_FALSE(prompt.contains("CREATE")) << qPrintable(prompt);  // the statement stays in the log
        EXPECT_TRUE(QFile::exists(kva::errorLogFile()));
        EXPECT_FALSE(shell.EmployeeRs.isOpen());
    }
}

// The report commands run on a site in its full shape, in the order their
// reports print; replaced texts take bound values.
TEST(TallyclockStart, ReportCommandsRun) {
    kva::test::TestSite site;
    ForcedLanguage en("en");
    tc::Shell shell;
    ASSERT_TRUE(tc::Main(shell));
    exec("INSERT INTO Employee (ID, EmpID, Name) VALUES ('001', 'E1', 'Ann'), ('002', 'E2', 'Bo')");
    // Bo is inserted before Ann on the same date, so finding '001' first below shows that the
    // query sorts. Ann has no EndTime, to cover a missing clock-out.
    exec("INSERT INTO Process (ID, Name, ProcDate, Status, StartTime, EndTime) VALUES"
         " ('002', 'Bo', '2024-03-01 00:00:00', 'ok', '2024-03-01 08:05:00', '2024-03-01 17:30:00'),"
         " ('001', 'Ann', '2024-03-01 00:00:00', 'ok', '2024-03-01 09:00:00', NULL)");
    tc::ReportEnvironment& env = shell.DEreport;
    // EXPECT rather than ASSERT, so one failing command doesn't hide the ones after it.
    for (const QString& name : env.commandNames()) {
        QString err;
        EXPECT_TRUE(env.run(name, &err)) << qPrintable(name) << ": " << qPrintable(err);
    }
    kva::Recordset* q = env.rs("rsQuery");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->fieldNames(), (QStringList{"ID", "EmpID", "Name", "ProcDate", "Status", "STime", "ETime"}));
    ASSERT_EQ(q->RecordCount(), 2);
    q->MoveFirst();
    EXPECT_EQ(q->text("ID"), "001");
    // Only hours and minutes are left of the stored time: '2024-03-01 09:00:00' reads as "09:00".
    // A NULL time stays null and doesn't become an empty or zero time.
    EXPECT_EQ(q->text("STime"), "09:00");
    EXPECT_TRUE(q->isNull("ETime"));
    q->MoveNext();
    EXPECT_EQ(q->text("STime"), "08:05");
    EXPECT_EQ(q->text("ETime"), "17:30");
    EXPECT_EQ(env.rs("Summary")->fieldCount(), 24);

    // The apostrophe would end a quoted literal if the value were pasted into the SQL. Bound to
    // the ?, it is plain data, and the query runs and finds no rows.
    ASSERT_TRUE(env.setCommandText("PersonalClass", "SELECT * FROM ClassType WHERE ID = ?", {"o'hara"}));
    // The lower-case name must reach the command that was set as "PersonalClass".
    ASSERT_TRUE(env.run("personalclass"));
    EXPECT_EQ(env.rs("PersonalClass")->RecordCount(), 0);
    // Resetting drops the replaced text, so the command is back to its own SELECT without the
    // WHERE.
    env.reset();
    EXPECT_EQ(env.Commands("PersonalClass")->CommandText, "SELECT * FROM ClassType");
}

} // namespace
