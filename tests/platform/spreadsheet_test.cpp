// The .xlsx writer and reader: value types survive a round trip, a failed
// write leaves the target as it was, and broken files are refused cleanly.
#include "platform/spreadsheet.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <zlib.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// A zip holding the given parts, stored without packing.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
    QByteArray out, dir;
    for (const auto& [name, data] : parts) {
        const QByteArray n = name.toUtf8();
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
        put32(out, crc), put32(out, quint32(data.size())), put32(out, quint32(data.size()));
        put16(out, quint16(n.size())), put16(out, 0);
        out += n + data;
        put32(dir, 0x02014b50);
        put16(dir, 20), put16(dir, 20), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, crc), put32(dir, quint32(data.size())), put32(dir, quint32(data.size()));
        put16(dir, quint16(n.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, 0), put32(dir, offset);
        dir += n;
    }
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0), put16(out, quint16(parts.size())), put16(out, quint16(parts.size()));
    put32(out, quint32(dir.size())), put32(out, dirOffset), put16(out, 0);
    writeFile(path, out);
}

TEST(Spreadsheet, ValuesSurviveARoundTripOnSeveralSheets) {
    kva::test::TestSite site;
    const QString path = site.path("out.xlsx");
    kva::XlsxWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.addSheet("First"));
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    ASSERT_TRUE(w.write(0, 0, "Name", kva::XlsxWriter::Style::Header));
    ASSERT_TRUE(w.write(0, 1, "When", kva::XlsxWriter::Style::Header));
    ASSERT_TRUE(w.write(1, 0, QString::fromUtf8("陳大文, \"Tai\"\nline 2")));
    ASSERT_TRUE(w.write(1, 1, when));
    ASSERT_TRUE(w.write(1, 2, 42));
    ASSERT_TRUE(w.write(1, 3, 2.5));
    ASSERT_TRUE(w.write(1, 4, true));
    ASSERT_TRUE(w.write(1, 5, QDate(1999, 12, 31)));
    ASSERT_TRUE(w.write(1, 6, QVariant()));  // stays empty
    ASSERT_TRUE(w.write(1, 7, "0012345"));   // a card number stays text
    ASSERT_TRUE(w.addSheet("Second"));
    ASSERT_TRUE(w.write(3, 2, "far"));
    ASSERT_TRUE(w.close()) << w.errorString().toStdString();

    QList<kva::SheetData> sheets;
    QString err;
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &err)) << err.toStdString();
    ASSERT_EQ(sheets.size(), 2);
    const kva::SheetData& s = sheets[0];
    EXPECT_EQ(s.name, "First");
    EXPECT_EQ(s.cell(0, 0).toString(), "Name");
    EXPECT_EQ(s.cell(1, 0).toString(), QString::fromUtf8("陳大文, \"Tai\"\nline 2"));
    EXPECT_EQ(s.cell(1, 1).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(s.cell(1, 1).toDateTime(), when);
    EXPECT_EQ(s.cell(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(s.cell(1, 2).toDouble(), 42.0);
    EXPECT_EQ(s.cell(1, 3).toDouble(), 2.5);
    EXPECT_EQ(s.cell(1, 4), QVariant(true));
    EXPECT_EQ(s.cell(1, 5), QVariant(QDate(1999, 12, 31)));
    EXPECT_TRUE(s.cell(1, 6).isNull());
    EXPECT_EQ(s.cell(1, 7), QVariant("0012345"));
    EXPECT_EQ(sheets[1].name, "Second");
    EXPECT_EQ(sheets[1].cell(3, 2).toString(), "far");
    EXPECT_TRUE(sheets[1].cell(0, 0).isNull());
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(site.folder()).entryList(QDir::Files), QStringList{"out.xlsx"});
}

TEST(Spreadsheet, AFailedWriteLeavesTheTargetAsItWas) {
    kva::test::TestSite site;
    const QString path = site.path("keep.xlsx");
    writeFile(path, "old contents");
    kva::XlsxWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.write(0, 0, "fine"));
    EXPECT_FALSE(w.write(1, 0, QString(kva::XlsxWriter::kMaxText + 1, 'a')));
    EXPECT_FALSE(w.write(kva::XlsxWriter::kMaxRows, 0, "beyond"));
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.errorString().isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(site.folder()).entryList(QDir::Files), QStringList{"keep.xlsx"});

    kva::XlsxWriter nowhere;
    EXPECT_FALSE(nowhere.open(site.path("no/such/folder/x.xlsx")));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

TEST(Spreadsheet, BrokenFilesAreRefusedWithAReason) {
    kva::test::TestSite site;
    QList<kva::SheetData> sheets;
    QString err;

    EXPECT_FALSE(kva::readXlsx(site.path("missing.xlsx"), &sheets, &err));
    EXPECT_FALSE(err.isEmpty());

    writeFile(site.path("text.xlsx"), "this is no zip at all");
    err.clear();
    EXPECT_FALSE(kva::readXlsx(site.path("text.xlsx"), &sheets, &err));
    EXPECT_FALSE(err.isEmpty());

    // A good file cut in half.
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(site.path("good.xlsx")));
        for (int r = 0; r < 2000; ++r) ASSERT_TRUE(w.write(r, 0, QString("row %1").arg(r)));
        ASSERT_TRUE(w.close());
        const QByteArray all = readAll(site.path("good.xlsx"));
        writeFile(site.path("cut.xlsx"), all.left(all.size() / 2));
    }
    err.clear();
    EXPECT_FALSE(kva::readXlsx(site.path("cut.xlsx"), &sheets, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(sheets.isEmpty());

    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    struct Case {
        const char* name;
        QByteArray sheet;
    } cases[] = {
        {"sheet part missing", QByteArray()},
        {"bad xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row>"},
        {"shared text out of range", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"
                                     "</sheetData></worksheet>"},
        {"bad reference", "<worksheet><sheetData><row r=\"1\"><c r=\"1A\"><v>1</v></c></row></sheetData></worksheet>"},
        {"row beyond a sheet", "<worksheet><sheetData><row r=\"99999999\"><c><v>1</v></c></row></sheetData></worksheet>"},
    };
    for (const Case& c : cases) {
        QList<QPair<QString, QByteArray>> parts{{"xl/workbook.xml", book}, {"xl/_rels/workbook.xml.rels", rels}};
        if (!c.sheet.isEmpty()) parts.append({"xl/worksheets/sheet1.xml", c.sheet});
        const QString p = site.path(QString("case-%1.xlsx").arg(&c - cases));
        writeZip(p, parts);
        err.clear();
        EXPECT_FALSE(kva::readXlsx(p, &sheets, &err)) << c.name;
        EXPECT_FALSE(err.isEmpty()) << c.name;
    }
}

// A workbook as other programs write it: shared texts with rich runs and
// phonetic hints, date styles by built-in and custom formats, cells without
// references, a formula's text result.
TEST(Spreadsheet, ReadsSharedTextsAndDateStylesOfOtherWriters) {
    kva::test::TestSite site;
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Target=\"/xl/worksheets/data.xml\"/></Relationships>";
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Staff\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>";
    const QByteArray shared =
        "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
        "<rPh><t>HINT</t></rPh></si></sst>";
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\\ hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>"
        "</styleSheet>";
    const QByteArray sheet =
        "<worksheet><sheetData>"
        "<row r=\"2\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c s=\"1\"><v>45292</v></c>"
        "<c s=\"2\"><v>45292.75</v></c><c s=\"3\"><v>1.5</v></c><c t=\"b\"><v>0</v></c>"
        "<c t=\"str\"><f>A2</f><v>plain</v></c><c s=\"1\"/></row>"
        "</sheetData></worksheet>";
    writeZip(site.path("other.xlsx"), {{"xl/workbook.xml", book},
                                       {"xl/_rels/workbook.xml.rels", rels},
                                       {"xl/sharedStrings.xml", shared},
                                       {"xl/styles.xml", styles},
                                       {"xl/worksheets/data.xml", sheet}});
    QList<kva::SheetData> sheets;
    QString err;
    ASSERT_TRUE(kva::readXlsx(site.path("other.xlsx"), &sheets, &err)) << err.toStdString();
    ASSERT_EQ(sheets.size(), 1);
    const kva::SheetData& s = sheets[0];
    EXPECT_EQ(s.name, "Staff");
    EXPECT_EQ(s.rows.size(), 2);
    EXPECT_TRUE(s.cell(0, 0).isNull());
    EXPECT_EQ(s.cell(1, 0), QVariant("plain"));
    EXPECT_EQ(s.cell(1, 1), QVariant("rich "));
    EXPECT_EQ(s.cell(1, 2), QVariant(QDate(2024, 1, 1)));
    EXPECT_EQ(s.cell(1, 3), QVariant(QDateTime(QDate(2024, 1, 1), QTime(18, 0))));
    EXPECT_EQ(s.cell(1, 4), QVariant(1.5));
    EXPECT_EQ(s.cell(1, 5), QVariant(false));
    EXPECT_EQ(s.cell(1, 6), QVariant("plain"));
    EXPECT_TRUE(s.cell(1, 7).isNull());
}

TEST(Spreadsheet, SerialDaysAndReferences) {
    EXPECT_EQ(kva::dateFromSerial(1), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(kva::dateFromSerial(61), QDateTime(QDate(1900, 3, 1), QTime(0, 0)));
    EXPECT_EQ(kva::dateFromSerial(45351.5), QDateTime(QDate(2024, 2, 29), QTime(12, 0)));
    EXPECT_FALSE(kva::dateFromSerial(-1).isValid());
    int row = -1;
    EXPECT_EQ(kva::columnFromReference("A1", &row), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(kva::columnFromReference("AB12", &row), 27);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(kva::columnFromReference("XFD1048576", &row), 16383);
    EXPECT_EQ(kva::columnFromReference("XFE1", &row), -1);
    EXPECT_EQ(kva::columnFromReference("12", &row), -1);
}

} // namespace
