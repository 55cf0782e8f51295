// Randomized damage to the leave and correction files the maintenance window
// imports, as text and as workbooks: every case returns, and an import that
// fails or adds nothing leaves the tables as they were.
#include "platform/db.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tests/support/mutate.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;

class MaintenanceFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
    }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList snapshot() {
        QStringList out;
        for (const char* sql : {"SELECT * FROM Keyin ORDER BY 1", "SELECT * FROM Access ORDER BY 1, 2, 3"}) {
            QList<QSqlRecord> recs;
            QString err;
            EXPECT_TRUE(kva::db::selectRows(kva::db::connection(), sql, {}, &recs, &err)) << qPrintable(err);
            for (const QSqlRecord& r : recs) {
                QStringList cells;
                for (int i = 0; i < r.count(); ++i) cells << (r.isNull(i) ? QString("<null>") : r.value(i).toString());
                out << cells.join('|');
            }
        }
        return out;
    }
    int imported = 0;  // imports that added rows: the damage left records to read
    void check(const tc::ImportOutcome& out, const QStringList& before) {
        if (out.ok && out.added > 0) ++imported;
        // Every rejected line is named.
        ASSERT_EQ(out.rejections.size(), out.rejected);
        if (!out.ok || out.added == 0) {
            ASSERT_EQ(snapshot(), before) << qPrintable(out.message);
        }
    }
    kva::test::TestSite site;
    tc::test::ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
};

TEST_F(MaintenanceFuzz, DamagedTextFilesAlwaysReturnAndFailuresChangeNothing) {
    const QByteArray leave = "1,1234,2,Leave1,Lin,900,1800,2026/03/02,2026/03/02,\r\n"
                             "2,0012345678, ,Leave2,Lin,0900,1800,2026-03-03,2026-03-03,\n"
                             "3,77,2,Leave1,Lin,0900,1800,2026/03/05 00:00:00,2026/03/05,\r";
    QByteArray corrections;
    {
        // A correction line of the right width, whatever the columns are.
        const int n = tc::correctionColumns().size();
        QByteArray line;
        for (int i = 0; i < n; ++i) line += (i == 1 ? QByteArray("00000001") : i == 2 ? QByteArray("2026/03/03 08:00:00")
                                                                                      : QByteArray::number(i)) + ",";
        corrections = line + "\r\n" + line + "\r\n";
    }
    kva::test::Mutator m(3440);
    const QString path = site.path("in.txt");
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE(round);
        const bool isLeave = round % 3 != 2;
        QByteArray b = m.mutate(isLeave ? leave : corrections);
        if (round % 97 == 0) b = QByteArray(300000, ',') + "\r\n" + leave;
        writeFile(path, b);
        const QStringList before = snapshot();
        check(tc::importText(kva::db::connection(), isLeave ? tc::BulkKind::Leave : tc::BulkKind::Corrections, path),
              before);
        // A line no code page reads whole is refused, never stored with U+FFFD.
        ASSERT_FALSE(snapshot().join('\n').contains(QChar(0xFFFD)));
        if (round % 100 == 99) exec("DELETE FROM Keyin");
    }
    EXPECT_GT(imported, 100);
}

TEST_F(MaintenanceFuzz, DamagedWorkbooksAlwaysReturnAndFailuresChangeNothing) {
    const QList<QByteArray> rows = {
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>1234</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>9</t></is></c>"
        "<c r=\"D1\" t=\"s\"><v>0</v></c><c r=\"F1\"><v>900</v></c><c r=\"G1\"><v>1800</v></c>"
        "<c r=\"H1\" s=\"1\"><v>46083</v></c><c r=\"I1\" s=\"1\"><v>46084</v></c></row>",
        "<row r=\"3\"><c r=\"B3\"><v>55</v></c><c r=\"D3\" t=\"str\"><v>Leave2</v></c><c r=\"F3\" t=\"str\"><v>0930</v></c>"
        "<c r=\"G3\"><v>1700</v></c><c r=\"H3\" t=\"str\"><v>2026/03/03</v></c><c r=\"I3\" t=\"str\"><v>2026/3/4</v></c></row>",
    };
    const auto parts = kva::test::smallWorkbookParts(rows);
    const QString path = site.path("in.xlsx");
    writeFile(path, kva::test::storedZip(parts));
    {
        QStringList names;
        QString error;
        ASSERT_TRUE(tc::listWorksheets(path, &names, &error)) << qPrintable(error);
        ASSERT_EQ(names, (QStringList{"Leave", "Two"}));
        const tc::ImportOutcome out = tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, path, "Leave");
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        ASSERT_EQ(out.added, 2);
    }
    kva::test::Mutator m(3443);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        writeFile(path, kva::test::damagedWorkbook(m, parts, round));
        QStringList names;
        QString error;
        if (!tc::listWorksheets(path, &names, &error)) {
            ASSERT_FALSE(error.isEmpty());
        }
        const QStringList before = snapshot();
        const bool isLeave = round % 3 != 2;
        check(tc::importSheet(kva::db::connection(), isLeave ? tc::BulkKind::Leave : tc::BulkKind::Corrections, path,
                              names.value(0, "Leave")),
              before);
        // A line no code page reads whole is refused, never stored with U+FFFD.
        ASSERT_FALSE(snapshot().join('\n').contains(QChar(0xFFFD)));
        if (round % 100 == 99) exec("DELETE FROM Keyin");
    }
    // Most damage breaks a workbook's XML; a few records must still come through.
    EXPECT_GT(imported, 5);
}

TEST_F(MaintenanceFuzz, NumbersBeyondAnyIntegerInASheetAreReadAsText) {
    // Row 1 a record whose card is the number 1e20; then each row one value
    // out of the integers' range in every number column.
    const char* extremes[] = {"1e20", "-1e20", "nan", "inf", "-inf", "1e308", "9.3e18", "1e-300"};
    QList<QByteArray> rows = {
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>1e20</v></c><c r=\"D1\" t=\"str\"><v>Leave1</v>"
        "</c><c r=\"F1\"><v>900</v></c><c r=\"G1\"><v>1800</v></c><c r=\"H1\" s=\"1\"><v>46083</v></c>"
        "<c r=\"I1\" s=\"1\"><v>46083</v></c></row>"};
    int r = 1;
    for (const char* x : extremes) {
        ++r;
        const QByteArray n = QByteArray::number(r), v = x;
        rows << "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + v + "</v></c><c r=\"B" + n + "\"><v>" + v +
                    "</v></c><c r=\"D" + n + "\" t=\"str\"><v>Leave1</v></c><c r=\"F" + n + "\"><v>" + v +
                    "</v></c><c r=\"G" + n + "\"><v>" + v + "</v></c><c r=\"H" + n + "\" s=\"1\"><v>" + v +
                    "</v></c><c r=\"I" + n + "\"><v>" + v + "</v></c></row>";
    }
    const QString path = site.path("far.xlsx");
    writeFile(path, kva::test::storedZip(kva::test::smallWorkbookParts(rows)));
    for (const tc::BulkKind kind : {tc::BulkKind::Leave, tc::BulkKind::Corrections}) {
        const QStringList before = snapshot();
        const tc::ImportOutcome out = tc::importSheet(kva::db::connection(), kind, path, "Leave");
        check(out, before);
        if (kind == tc::BulkKind::Leave) {
            ASSERT_TRUE(out.ok) << qPrintable(out.message);
            // A number keeps its own text, never the integer an undefined
            // conversion would make of it.
            EXPECT_FALSE(snapshot().join('\n').contains("9223372036854775808"));
        }
    }
}

} // namespace
