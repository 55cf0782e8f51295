// Randomized damage to .xlsx files against the reader and the sheet lister:
// every case returns, a failure comes with a text, and what is read stays
// within the caps.
#include "platform/spreadsheet.h"
#include "tests/support/mutate.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kva::test::Mutator;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads path both ways; a failure must say why. Adds one to *parsed when
// the workbook was read or refused by an XML parser (not by the archive).
void readBothWays(const QString& path, int* parsed = nullptr) {
    QList<kva::SheetData> sheets;
    QString error;
    // Small caps, so a damaged size or cell reference meets them quickly.
    kva::XlsxReadLimits limits;
    limits.maxUnpacked = 1 << 20;
    limits.maxCells = 1 << 16;
    if (!kva::readXlsx(path, &sheets, &error, limits)) {
        ASSERT_FALSE(error.isEmpty());
        ASSERT_TRUE(sheets.isEmpty());
    }
    if (parsed && (error.isEmpty() || error.contains(QLatin1String(", line ")))) ++*parsed;
    QStringList names;
    error.clear();
    if (!kva::listXlsxSheets(path, &names, &error, limits)) {
        ASSERT_FALSE(error.isEmpty());
    }
}

TEST(SpreadsheetFuzz, ValidFixturesRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("stored.xlsx");
    writeFile(path, kva::test::storedZip(kva::test::smallWorkbookParts()));
    QList<kva::SheetData> sheets;
    QString error;
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].cell(1, 0).toString(), "Leave1");
    EXPECT_EQ(sheets[0].cell(1, 1).toDouble(), 12.5);
    EXPECT_EQ(sheets[0].cell(1, 4).toString(), "in");
    EXPECT_EQ(sheets[1].cell(0, 1).toString(), "t");
}

TEST(SpreadsheetFuzz, DamagedWrittenWorkbooksAlwaysReturn) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.xlsx");
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(good));
        ASSERT_TRUE(w.addSheet("Leave"));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(w.write(r, c, c == 0 ? QVariant("text") : c == 1 ? QVariant(r * 1.5) : QVariant(QDate(2026, 3, r + 1))));
        ASSERT_TRUE(w.close()) << w.errorString().toStdString();
    }
    const QByteArray valid = readFile(good);
    ASSERT_FALSE(valid.isEmpty());
    Mutator m(1900);
    const QString path = dir.filePath("bad.xlsx");
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE(round);
        QByteArray b = m.mutate(valid);
        // The archive's directory and end record lie at the end: damage them often.
        if (round % 3 == 0) {
            const qsizetype tail = qMin<qsizetype>(b.size(), 400);
            b = b.left(b.size() - tail) + m.mutate(b.right(tail));
        }
        writeFile(path, b);
        readBothWays(path);
    }
}

TEST(SpreadsheetFuzz, DamagedPartsReachTheParsersAndAlwaysReturn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.xlsx");
    const auto parts = kva::test::smallWorkbookParts();
    Mutator m(1904);
    int parsed = 0;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        writeFile(path, kva::test::damagedWorkbook(m, parts, round));
        readBothWays(path, &parsed);
    }
    // Half the cases damage a part's text: most of those must get past the archive.
    EXPECT_GT(parsed, 300);
}

TEST(SpreadsheetFuzz, FarCellsDeepNestingAndManyEntriesAreRefusedOrRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.xlsx");
    QByteArray deep;
    for (int i = 0; i < 20000; ++i) deep += "<is>";
    const QList<QList<QByteArray>> sheets = {
        {"<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"},
        {"<row r=\"1048577\"><c><v>1</v></c></row>"},
        {"<row r=\"-1\"><c><v>1</v></c></row>"},
        {"<row><c r=\"XFE1\"><v>1</v></c><c r=\"ZZZZZZZZZZZZ1\"><v>1</v></c></row>"},
        {"<row><c r=\"A99999999999\"><v>1</v></c></row>"},
        {"<row><c t=\"s\"><v>2147483647</v></c><c t=\"s\"><v>-1</v></c></row>"},
        {"<row><c s=\"2147483647\"><v>1e308</v></c><c s=\"1\"><v>-1e308</v></c><c s=\"1\"><v>nan</v></c></row>"},
        {"<row><c t=\"inlineStr\">" + deep + "</c></row>"},
        {"<row><c t=\"d\"><v>99999-99-99T99:99:99</v></c></row>"},
    };
    for (const auto& rows : sheets) {
        writeFile(path, kva::test::storedZip(kva::test::smallWorkbookParts(rows)));
        readBothWays(path);
    }
}

} // namespace
