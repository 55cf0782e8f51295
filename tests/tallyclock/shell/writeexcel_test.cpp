// The attendance program's spreadsheet writer, read back with the project's
// .xlsx reader: captions as headings, binary columns left out, row 1 kept
// for the headings, large sets, file names, and what a failure says.
#include "platform/errorlog.h"
#include "platform/spreadsheet.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/shell/writeexcel.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;

// Gives each test a started program in Chinese and a small Sample table. Members are built in the
// order declared, so the language and the site exist before the shell, and they are destroyed in
// reverse. The boxes exist before SetUp calls Main, so a message raised during the start would be
// counted too.
class WriteExcel : public ::testing::Test {
protected:
    void SetUp() override {
        // Main comes first because the insert below needs the Akind table. A fatal failure here
        // makes gtest skip the test body.
        ASSERT_TRUE(tc::Main(shell));
        exec("INSERT INTO Akind (KindNbr, KindName) VALUES ('1', ?)", {QString::fromUtf8("病假")});
        // Each column has a part: Pic is binary and must be left out, Sick gets its caption from
        // the Akind row '1', and KeyinName has no caption.
        exec("CREATE TABLE Sample (ID VARCHAR(10), Pic BLOB, Name VARCHAR(30), Sick DOUBLE PRECISION,"
             " KeyinName VARCHAR(30), Other DOUBLE PRECISION)");
        exec("INSERT INTO Sample VALUES ('001', ?, 'Ann', 1.5, 'x', 2)", {QByteArray("\x01\x02", 2)});
        exec("INSERT INTO Sample VALUES ('002', NULL, 'Bo', NULL, 'y', 0)");
    }
    kva::Recordset open(const QString& sql = "SELECT * FROM Sample ORDER BY ID") {
        kva::Recordset rs;
        EXPECT_TRUE(rs.Open(sql)) << qPrintable(rs.lastError());
        return rs;
    }
    kva::SheetData read(const QString& path) {
        QList<kva::SheetData> sheets;
        QString err;
        EXPECT_TRUE(kva::readXlsx(path, &sheets, &err)) << qPrintable(err);
        // value(0) gives an empty sheet when reading failed, where indexing an empty list would be
        // invalid.
        return sheets.value(0);
    }

    ForcedLanguage zht{"zht"};
    kva::test::TestSite site;
    tc::Shell shell;
    tc::test::Boxes boxes;
};

TEST_F(WriteExcel, HeadingsAreCaptionsAndBinaryColumnsAreLeftOut) {
    kva::Recordset rs = open();
    const kva::ExportResult res = tc::WriteExcel(rs, site.path("out.xlsx"), 43, true);
    ASSERT_TRUE(res.ok) << qPrintable(res.error);
    const kva::SheetData s = read(res.path);
    // With Pic gone the later columns close up, so Name is in column 1 and Sick in column 2.
    // KeyinName keeps its column under an empty heading.
    const QVariantList headings{tc::GetWord(155), tc::GetWord(116), QString::fromUtf8("病假"), QVariant(),
                                tc::GetWord(238)};
    const QVariantList first{"001", "Ann", 1.5, "x", 2.0};
    // A NULL number is an empty cell, while a stored 0 is written as 0.
    const QVariantList second{"002", "Bo", QVariant(), "y", 0.0};
    // Six columns are checked though five are expected. At c = 5 the lists give a null QVariant,
    // so a column written for Pic by mistake would show.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(s.cell(0, c), headings.value(c)) << c;
        EXPECT_EQ(s.cell(1, c), first.value(c)) << c;
        EXPECT_EQ(s.cell(2, c), second.value(c)) << c;
    }
    EXPECT_EQ(boxes.prompts(), QStringList{tc::GetWord(1000)});
}

TEST_F(WriteExcel, RowOneIsTheHeadingsRowEvenWhenEmpty) {
    const struct {
        const char* what;
        const char* sql;
        bool header;
        int rows;            // rows the sheet holds, row 1 counted
        QVariant firstCell;  // A1
        // With the header off, row 1 stays blank and the data still starts at A2, so two records
        // make 3 rows. With neither header nor records the sheet holds 0 rows.
        QVariant dataCell;   // A2
    } cases[] = {
        {"header off", "SELECT ID, Name FROM Sample ORDER BY ID", false, 3, QVariant(), "001"},
        {"no rows, header on", "SELECT ID, Name FROM Sample WHERE ID = 'none'", true, 1, tc::GetWord(155), QVariant()},
        {"no rows, header off", "SELECT ID, Name FROM Sample WHERE ID = 'none'", false, 0, QVariant(), QVariant()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kva::Recordset rs = open(c.sql);
        const kva::ExportResult res = tc::WriteExcel(rs, site.path(QString("case%1.xlsx").arg(++n)), 43, c.header);
        ASSERT_TRUE(res.ok) << qPrintable(res.error);
        const kva::SheetData s = read(res.path);
        EXPECT_EQ(s.rows.size(), c.rows);
        EXPECT_EQ(s.cell(0, 0), c.firstCell);
        EXPECT_EQ(s.cell(0, 1).isNull(), !c.header || c.rows == 0);
        EXPECT_EQ(s.cell(1, 0), c.dataCell);
    }
}

TEST_F(WriteExcel, FortyThousandRows) {
    {
        // One transaction for all the inserts; otherwise SQLite would commit each of the 40000 by
        // itself. The block ends before the recordset is opened.
        kva::db::Transaction tx(kva::db::connection());
        // Padding to five digits makes text order equal number order, so i = 7 gives "r00007" and
        // the last row is "r39999". The r prefix also lets the query leave out the two rows from
        // SetUp.
        for (int i = 0; i < 40000; ++i) exec("INSERT INTO Sample (ID, Name) VALUES (?, ?)", {QString("r%1").arg(i, 5, 10, QChar('0')), i});
        ASSERT_TRUE(tx.commit());
    }
    kva::Recordset rs = open("SELECT ID, Name FROM Sample WHERE ID LIKE 'r%' ORDER BY ID");
    const kva::ExportResult res = tc::WriteExcel(rs, site.path("big"), 43, true);
    ASSERT_TRUE(res.ok) << qPrintable(res.error);
    // The result counts records only, while the sheet has one row more for the headings. Record
    // 39999 is therefore at row index 40000.
    EXPECT_EQ(res.rows, 40000);
    const kva::SheetData s = read(res.path);
    ASSERT_EQ(s.rows.size(), 40001);
    EXPECT_EQ(s.cell(40000, 0), QVariant("r39999"));
    EXPECT_EQ(s.cell(40000, 1), QVariant("39999"));
}

TEST_F(WriteExcel, TheExtensionFollowsTheCodeOnlyForAPathWithoutADot) {
    // The folder must exist beforehand, or the "out.d/report" case would fail for want of a folder
    // and say nothing about the dot.
    ASSERT_TRUE(QDir().mkpath(site.path("out.d")));
    const struct {
        const char* given;
        int code;
        const char* written;
        bool spreadsheet;
    } cases[] = {
        {"plain", 43, "plain.xlsx", true},
        {"plain", 6, "plain.csv", false},
        {"plain", 44, "plain.htm", false},
        {"out.d/report", 43, "out.d/report", true},  // the folder's dot counts
        {"named.txt", 43, "named.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " " + std::to_string(c.code));
        kva::Recordset rs = open();
        const kva::ExportResult res = tc::WriteExcel(rs, site.path(c.given), c.code, true);
        ASSERT_TRUE(res.ok) << qPrintable(res.error);
        EXPECT_EQ(res.path, site.path(c.written));
        EXPECT_TRUE(QFileInfo(res.path).isFile());
        QList<kva::SheetData> sheets;
        // The code decides the content, whatever the name says: "named.txt" with code 43 must read
        // as a workbook, and "plain.csv" must not.
        EXPECT_EQ(kva::readXlsx(res.path, &sheets), c.spreadsheet);
    }
}

TEST_F(WriteExcel, AFailureNamesTheFileAndIsLogged) {
    const struct {
        const char* what;
        const char* path;
        int code;
    } cases[] = {
        {"no such folder", "no/such/folder/out", 43},
        {"a format not written here", "sheet", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes belong to the fixture and last through the loop, so they are cleared for the
        // count of 1 to hold in the second case. The log is not cleared, but each case looks for
        // its own path in it.
        boxes.calls.clear();
        kva::Recordset rs = open();
        const kva::ExportResult res = tc::WriteExcel(rs, site.path(c.path), c.code, true);
        EXPECT_FALSE(res.ok);
        // A failed export must leave no file at the path it reports.
        EXPECT_FALSE(QFile::exists(res.path));
        ASSERT_EQ(boxes.calls.size(), 1);
        EXPECT_TRUE(boxes.calls[0].prompt.startsWith(tc::GetWord(299) + res.path)) << qPrintable(boxes.calls[0].prompt);
        EXPECT_TRUE(boxes.calls[0].prompt.contains(res.error));
        EXPECT_EQ(boxes.calls[0].style & kva::vbCritical, int(kva::vbCritical));
        QFile log(kva::errorLogFile());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(res.path));
    }
}

} // namespace
