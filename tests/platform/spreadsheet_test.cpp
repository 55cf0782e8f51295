// The .xlsx writer and reader: value types survive a round trip, a failed
// write leaves the target as it was, and broken files are refused cleanly.
#include "platform/spreadsheet.h"
#include "tests/support/localzone.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <zlib.h>

namespace {

// A file that can't be opened gives the same empty array as an empty file. The callers compare the
// result with non-empty contents or build further files from it, so a failed open shows up there
// and not here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because gtest's ASSERT macros return from the function they stand in; a failed open
// therefore ends this helper but not the calling test. WriteOnly empties an existing file, so a
// short case written over a longer one leaves no old tail. The QFile closes as it goes out of
// scope, so the bytes are on disk before the reader opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Zip numbers are stored low byte first: 0x0102 becomes the bytes 02 01.
void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
// Built from two put16() calls with the low half first, which keeps the whole number low byte
// first: 0x04034b50 comes out as 50 4b 03 04, the "PK" mark a zip's parts begin with.
void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
// Low half first again, as zip64 fields need it.
void put64(QByteArray& b, quint64 v) {
    put32(b, quint32(v & 0xFFFFFFFF));
    put32(b, quint32(v >> 32));
}

// A zip holding the given parts, stored without packing.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
    // Two buffers grow side by side: out takes each part's local header and data, dir the matching
    // directory record. The directory has to follow the last part, so it is appended to out once
    // the loop is done.
    QByteArray out, dir;
    for (const auto& [name, data] : parts) {
        const QByteArray n = name.toUtf8();
        // Zip keeps the checksum of the unpacked bytes; stored parts have no other form, so the
        // data is summed as it is.
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // Taken before the header is appended, since the directory record must point at the
        // header's first byte.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        // Version 2.0 (20) needed, no flags, method 0 for stored, then time and date left at zero.
        put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
        // Checksum, packed size, unpacked size. Without packing the last two are the same number.
        put32(out, crc), put32(out, quint32(data.size())), put32(out, quint32(data.size()));
        // The name's length is counted in UTF-8 bytes, not in characters; the zero says that no
        // extra field follows the name.
        put16(out, quint16(n.size())), put16(out, 0);
        out += n + data;
        // The directory record repeats the local header's numbers and adds the part's offset. It
        // has one more version field at the start, and after the name's length the lengths of
        // extra field and comment, the disk number and the attributes, all zero here.
        put32(dir, 0x02014b50);
        put16(dir, 20), put16(dir, 20), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, crc), put32(dir, quint32(data.size())), put32(dir, quint32(data.size()));
        put16(dir, quint16(n.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, 0), put32(dir, offset);
        dir += n;
    }
    // Must be read before dir is appended: at this moment out ends just where the directory will
    // begin.
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    put32(out, 0x06054b50);
    // Disk numbers zero, then the entry count twice: the entries on this disk and those of the
    // whole archive, which agree for an archive in one piece.
    put16(out, 0), put16(out, 0), put16(out, quint16(parts.size())), put16(out, quint16(parts.size()));
    put32(out, quint32(dir.size())), put32(out, dirOffset), put16(out, 0);
    writeFile(path, out);
}

// Writes one value of each kind over two sheets, closes the writer, then reads the file back and
// checks type as well as value. Reading has to wait for close() to succeed.
TEST(Spreadsheet, ValuesSurviveARoundTripOnSeveralSheets) {
    kva::test::TestSite site;
    const QString path = site.path("out.xlsx");
    kva::XlsxWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.addSheet("First"));
    // A leap day two seconds before midnight is a hard case for a date kept as a fraction of a
    // day: the serial is about 45351.99998, and careless rounding would lose a second or reach the
    // next day.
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
    // Nothing is written to the rows above or the columns before it, so the reader must keep the
    // gap: the text has to come back at (3, 2), with (0, 0) empty.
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
    // The type is checked on its own because toDateTime() would also convert other kinds, such as
    // a plain date or a text, and so hide a cell that came back as the wrong one.
    EXPECT_EQ(s.cell(1, 1).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(s.cell(1, 1).toDateTime(), when);
    // The int 42 comes back as a double: a number cell doesn't record which C++ type it was
    // written from.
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
    // The listing names the same sheets without reading a cell.
    QStringList names;
    ASSERT_TRUE(kva::listXlsxSheets(path, &names, &err)) << err.toStdString();
    EXPECT_EQ(names, (QStringList{"First", "Second"}));
    // names still holds the two sheets of the call before, so the check that follows shows that a
    // failed listing empties the caller's list.
    EXPECT_FALSE(kva::listXlsxSheets(site.path("missing.xlsx"), &names, &err));
    EXPECT_TRUE(names.isEmpty());
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(site.folder()).entryList(QDir::Files), QStringList{"out.xlsx"});
}

// One good write is followed by two that must be refused, and close() must then fail as well: an
// error sticks to the writer, and the file under the target's name keeps its old bytes.
TEST(Spreadsheet, AFailedWriteLeavesTheTargetAsItWas) {
    kva::test::TestSite site;
    const QString path = site.path("keep.xlsx");
    writeFile(path, "old contents");
    kva::XlsxWriter w;
    ASSERT_TRUE(w.open(path));
    // No addSheet() comes first; a write straight after open() has to work on its own.
    ASSERT_TRUE(w.write(0, 0, "fine"));
    // One character over the longest text, the smallest excess there is.
    EXPECT_FALSE(w.write(1, 0, QString(kva::XlsxWriter::kMaxText + 1, 'a')));
    // Rows count from 0, so the last valid index is kMaxRows - 1 and kMaxRows itself is the first
    // one outside.
    EXPECT_FALSE(w.write(kva::XlsxWriter::kMaxRows, 0, "beyond"));
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.errorString().isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(site.folder()).entryList(QDir::Files), QStringList{"keep.xlsx"});

    kva::XlsxWriter nowhere;
    // With no folder to write into, the failure must come from open() already, before a caller has
    // spent time writing cells.
    EXPECT_FALSE(nowhere.open(site.path("no/such/folder/x.xlsx")));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

// The cases share sheets and err. From the second call on err is cleared beforehand, since a text
// left by the case before would otherwise pass for a reason given by this one.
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
        // Enough rows to give the file some body before it is halved. A zip's directory and end
        // record stand at its end, so the first half has lost both.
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

    // The smallest set of parts that makes a workbook: the sheet's r:id in the workbook names a
    // Relationship, whose Target, relative to xl/, names the sheet part. Each case below keeps
    // this chain whole and goes wrong only at the sheet part.
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // In turn: no sheet part at all, a <c> left open when its row ends, shared text 7 with no
    // table of shared texts in the file, a reference with its digits before its letters, and a row
    // number above the 1048576 rows a sheet can have.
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
        // An empty sheet text stands for a part that isn't in the archive, not for one that is
        // there with no bytes.
        if (!c.sheet.isEmpty()) parts.append({"xl/worksheets/sheet1.xml", c.sheet});
        // The difference of the two pointers is the case's index, giving case-0.xlsx to
        // case-4.xlsx. This works only while c is a reference into the array; a copy would lie
        // elsewhere.
        const QString p = site.path(QString("case-%1.xlsx").arg(&c - cases));
        writeZip(p, parts);
        err.clear();
        EXPECT_FALSE(kva::readXlsx(p, &sheets, &err)) << c.name;
        EXPECT_FALSE(err.isEmpty()) << c.name;
    }
}

// A workbook as other programs write it: shared texts with rich runs and
// phonetic hints, date styles by built-in and custom formats, cells without
// references, a formula's text result, inline texts kept in <v> (read as
// text whatever their style).
TEST(Spreadsheet, ReadsSharedTextsAndDateStylesOfOtherWriters) {
    kva::test::TestSite site;
    // The leading slash makes the target a path from the root of the archive, not one relative to
    // xl/. Neither the id rId7 nor the name data.xml follows from the sheet's position, so the
    // reader has to go by the relationship.
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Target=\"/xl/worksheets/data.xml\"/></Relationships>";
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Staff\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>";
    // Text 1 is two runs joined to "rich "; the space at its end must survive and the phonetic
    // HINT stay out. Text 2 must be decoded in a single pass: _x005F_ gives an underscore, and the
    // x0041_ after it stays as it is. A second pass would see _x0041_ and turn it into an A.
    const QByteArray shared =
        "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
        "<rPh><t>HINT</t></rPh></si><si><t>Ann_x000D_\nLee_x005F_x0041_</t></si></sst>";
    // A cell's s attribute is a position in cellXfs, counted from 0: 1 is the built-in date format
    // 14, 2 a custom format with day and time, 3 a number format. The d in the last one stands in
    // quotes, so it is plain text and must not make the format a date.
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\\ hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>"
        "</styleSheet>";
    // Without references the cells take the columns in order, so the n-th <c>, counted from 0, is
    // checked at cell(1, n). The empty <c s="1"/> still uses up column 7; if it were skipped,
    // "Lin" and the cells after it would move one place to the left.
    const QByteArray sheet =
        "<worksheet><sheetData>"
        "<row r=\"2\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c s=\"1\"><v>45292</v></c>"
        "<c s=\"2\"><v>45292.75</v></c><c s=\"3\"><v>1.5</v></c><c t=\"b\"><v>0</v></c>"
        "<c t=\"str\"><f>A2</f><v>plain</v></c><c s=\"1\"/>"
        "<c t=\"inlineStr\"><v>Lin</v></c><c t=\"inlineStr\" s=\"1\"><v>45292</v></c><c t=\"s\"><v>2</v></c>"
        "<c t=\"inlineStr\"><is><t>A_x0009_B</t></is></c></row>"
        "</sheetData></worksheet>";
    // There is no [Content_Types].xml in this archive, and the read is expected to succeed all the
    // same.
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
    // The one row given is number 2, yet there are two entries: rows are found by their number, so
    // the absent first row has an empty place at index 0.
    EXPECT_EQ(s.rows.size(), 2);
    EXPECT_TRUE(s.cell(0, 0).isNull());
    EXPECT_EQ(s.cell(1, 0), QVariant("plain"));
    EXPECT_EQ(s.cell(1, 1), QVariant("rich "));
    EXPECT_EQ(s.cell(1, 2), QVariant(QDate(2024, 1, 1)));
    // The fraction is the part of the day gone by: 0.75 of 24 hours is 18:00.
    EXPECT_EQ(s.cell(1, 3), QVariant(QDateTime(QDate(2024, 1, 1), QTime(18, 0))));
    EXPECT_EQ(s.cell(1, 4), QVariant(1.5));
    EXPECT_EQ(s.cell(1, 5), QVariant(false));
    EXPECT_EQ(s.cell(1, 6), QVariant("plain"));
    EXPECT_TRUE(s.cell(1, 7).isNull());
    EXPECT_EQ(s.cell(1, 8), QVariant("Lin"));
    // The style is a date format and 45292 would be 2024-01-01, but the cell's type says text, and
    // the type wins.
    EXPECT_EQ(s.cell(1, 9), QVariant("45292"));
    // A character the format escapes, as spreadsheet programs write a
    // carriage return, and an escaped underscore.
    EXPECT_EQ(s.cell(1, 10), QVariant("Ann\r\nLee_x0041_"));
    EXPECT_EQ(s.cell(1, 11), QVariant("A\tB"));
}

// Texts come back as they were written: control characters the format
// escapes (a carriage return of a name's CR LF), and texts that look like
// such an escape.
TEST(Spreadsheet, TextsWithControlCharactersAndEscapeLookalikesReadBack) {
    kva::test::TestSite site;
    const QString path = site.path("out.xlsx");
    // An XML parser turns a raw carriage return into a line feed, and character 1 isn't allowed in
    // XML 1.0 at all, so both come back only if they were written as escapes. "A_x000D_B" has the
    // opposite need: stored as it stands it would be read as a carriage return. "_x00411_" and
    // "_xA_" don't have exactly four hex digits, so they are no escapes and must stay untouched.
    const QStringList texts{"Ann\r\nLee", "A\rB", "A\tB", "A\nB", QString("A") + QChar(1) + "B",
                            "A_x000D_B", "_x005F_", "_x00411_", "_xA_", "x_x0000_"};
    kva::XlsxWriter w;
    ASSERT_TRUE(w.open(path));
    for (int i = 0; i < texts.size(); ++i) ASSERT_TRUE(w.write(i, 0, texts[i]));
    ASSERT_TRUE(w.close()) << w.errorString().toStdString();
    QList<kva::SheetData> sheets;
    QString err;
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &err)) << err.toStdString();
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(sheets[0].cell(i, 0).toString(), texts[i]) << i;
}

// Each cell keeps the kind of what it holds: an error value is no text, a
// number in a date format that names no day (day 60 of the 1900 system)
// stays a number, and a typed date keeps the zone it names.
TEST(Spreadsheet, CellsKeepTheKindOfWhatTheyHold) {
    // Each case puts a single cell into an otherwise fixed workbook, reads it and compares the
    // value's type name and text in one string. The type has to be part of it: an error value #N/A
    // and a formula's text "#N/A" would look the same without it.
    kva::test::TestSite site;
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    // Style 1 is a date format and style 2 one with date and time; a cell without s gets style 0,
    // which is neither.
    const QByteArray styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
                              "</cellXfs></styleSheet>";
    const struct {
        const char* what;
        QByteArray cell;  // <c ...>...</c> of cell A1
        // The same serial names different days in the two systems: 60 is 1904-03-01 in the 1904
        // system, but no real day in the 1900 system, where the cell must stay the number 60.
        bool date1904;
        const char* read;  // the value's type and text
        const char* zone = nullptr;  // the local zone read under, where it matters
    } cases[] = {
        {"an error value", "<c t=\"e\"><v>#N/A</v></c>", false, "kva::CellError #N/A"},
        {"a broken reference", "<c t=\"e\"><v>#REF!</v></c>", false, "kva::CellError #REF!"},
        {"a formula's text that looks like an error", "<c t=\"str\"><f>A2</f><v>#N/A</v></c>", false,
         "QString #N/A"},
        {"a boolean", "<c t=\"b\"><v>1</v></c>", false, "bool true"},
        {"day 60 in a date format", "<c s=\"1\"><v>60</v></c>", false, "double 60"},
        {"day 60 and a time in a date-time format", "<c s=\"2\"><v>60.5</v></c>", false, "double 60.5"},
        {"day 61 in a date format", "<c s=\"1\"><v>61</v></c>", false, "QDate 1900-03-01"},
        {"1904: day 60 in a date format", "<c s=\"1\"><v>60</v></c>", true, "QDate 1904-03-01"},
        {"1904: half a day in a date-time format", "<c s=\"2\"><v>0.5</v></c>", true,
         "QDateTime 1904-01-01T12:00:00"},
        {"1904: the last day", "<c s=\"1\"><v>2957003</v></c>", true, "QDate 9999-12-31"},
        {"a typed date of UTC", "<c t=\"d\"><v>2026-03-10T08:00:00Z</v></c>", false, "QDateTime 2026-03-10T08:00:00Z"},
        {"a typed date eight hours east", "<c t=\"d\"><v>2026-03-10T08:00:00+08:00</v></c>", false,
         "QDateTime 2026-03-10T08:00:00+08:00"},
        {"a typed date of local time", "<c t=\"d\"><v>2026-03-10T08:00:00</v></c>", false,
         "QDateTime 2026-03-10T08:00:00"},
        {"a typed date that is none", "<c t=\"d\"><v>2026-02-30</v></c>", false, "QDateTime "},
        // A day or a clock time that a clock change skips is read as written.
        {"a date on a midnight the zone skips", "<c s=\"1\"><v>45907</v></c>", false, "QDate 2025-09-07",
         "America/Santiago"},
        {"a time in the hour the zone skips", "<c s=\"2\"><v>45746.104166666667</v></c>", false,
         "QDateTime 2025-03-30T02:30:00", "Europe/Berlin"},
        {"a typed date in the hour the zone skips", "<c t=\"d\"><v>2025-03-30T02:30:00</v></c>", false,
         "QDateTime 2025-03-30T02:30:00", "Europe/Berlin"},
    };
    // Turns a value into "type text", the form of the read column. For bool and double the text is
    // QVariant's own, such as "true" or "60"; the other kinds need the branches below.
    auto shown = [](const QVariant& v) {
        QString text = v.toString();
        if (v.typeId() == qMetaTypeId<kva::CellError>()) text = v.value<kva::CellError>().code;
        else if (v.typeId() == QMetaType::QDateTime) {
            // A local time by its fields: one a clock change skips is no
            // valid QDateTime but holds its day and time.
            const QDateTime t = v.toDateTime();
            // A time that names a zone is printed with it, as Z or +08:00. A local one is put
            // together from its date and time, and one without a real date gives an empty text, so
            // the typed date 2026-02-30 is expected as "QDateTime " with nothing behind the space.
            text = t.timeSpec() != Qt::LocalTime ? t.toString(Qt::ISODate)
                   : t.date().isValid()         ? t.date().toString(Qt::ISODate) + "T" + t.time().toString("HH:mm:ss")
                                                : QString();
        }
        else if (v.typeId() == QMetaType::QDate) text = v.toDate().toString(Qt::ISODate);
        return QString::fromLatin1(v.typeName()) + " " + text;
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a zone set for one case is gone again before the next one,
        // which may rely on the machine's own.
        std::optional<LocalZone> zone;
        if (c.zone) zone.emplace(c.zone);
        // date1904 is written out as "0" too, so the reader must look at its value and not just at
        // its presence. The r prefix is bound to the made-up name urn:r, and the sheet's id has to
        // be found even so.
        const QByteArray book = QByteArray("<workbook><workbookPr date1904=\"") + (c.date1904 ? "1" : "0") +
                                "\"/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\" "
                                "xmlns:r=\"urn:r\"/></sheets></workbook>";
        // The replacement gives the case's cell the reference A1. The space in "<c " matters, as
        // it marks the start of a <c> tag with attributes; a cell written as a bare <c> would be
        // left without a reference.
        writeZip(site.path("kinds.xlsx"),
                 {{"xl/workbook.xml", book},
                  {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/styles.xml", styles},
                  {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">" +
                                                   QByteArray(c.cell).replace("<c ", "<c r=\"A1\" ") +
                                                   "</row></sheetData></worksheet>"}});
        QList<kva::SheetData> sheets;
        QString err;
        ASSERT_TRUE(kva::readXlsx(site.path("kinds.xlsx"), &sheets, &err)) << c.what << ": " << err.toStdString();
        EXPECT_EQ(shown(sheets[0].cell(0, 0)).toStdString(), c.read) << c.what;
        // The date system is handed on with the sheet, so a caller who gets a bare number can
        // still tell which calendar it counts in.
        EXPECT_EQ(sheets[0].date1904, c.date1904) << c.what;
    }
}


// Serial days in both date systems: day 60 of the 1900 system is the
// 29 February 1900 that never was (a date of no day, whatever its time or
// rounding), while the 1904 system's day 60 is a day like any other.
TEST(Spreadsheet, SerialDaysAndReferences) {
    // Builds the expected value in local time, with midnight as the default.
    auto at = [](int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    // The times show how rounding and limits meet: 59.75 is 18:00 on 28 February, 59.9999999999
    // rounds up to day 60 and so names no day, while 60.9999999999 rounds up to 61 and is 1 March.
    // The upper limit is exact: 2958466 is midnight of 10000-01-01 and still accepted, half a day
    // later is not. The 1904 system counts 1462 days fewer, so its 2957003 is the 1900 system's
    // 2958465, 9999-12-31.
    const struct {
        const char* what;
        double serial;
        bool date1904;
        QDateTime date;  // invalid: none
        bool phantom = false;  // names the 1900 system's day 60
    } cases[] = {
        {"day 1", 1, false, at(1900, 1, 1)},
        {"day 59", 59.75, false, at(1900, 2, 28, 18)},
        {"day 60", 60, false, {}, true},
        {"day 60 at noon", 60.5, false, {}, true},
        {"day 59 rounded up to day 60", 59.9999999999, false, {}, true},
        {"day 60 rounded up to day 61", 60.9999999999, false, at(1900, 3, 1)},
        {"day 61", 61, false, at(1900, 3, 1)},
        {"a leap day", 45351.5, false, at(2024, 2, 29, 12)},
        {"10000-01-01", 2958466, false, at(10000, 1, 1)},
        {"past 10000-01-01", 2958466.5, false, {}},
        {"below day 0", -1, false, {}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false, {}},
        {"1904: day 0", 0, true, at(1904, 1, 1)},
        {"1904: day 59, a leap day", 59, true, at(1904, 2, 29)},
        {"1904: day 60", 60.25, true, at(1904, 3, 1, 6)},
        {"1904: the last afternoon", 2957003.5, true, at(9999, 12, 31, 12)},
        {"1904: past 10000-01-01", 2957004.5, true, {}},
        {"1904: below day 0", -0.5, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kva::dateFromSerial(c.serial, c.date1904), c.date) << c.what;
        // The question makes sense only for the 1900 system; 60 in the 1904 system is an ordinary
        // day, and isPhantomLeapDay() isn't told which system its number belongs to.
        if (!c.date1904) {
            EXPECT_EQ(kva::isPhantomLeapDay(c.serial), c.phantom) << c.what;
        }
    }
    {
        // The clock time as written, also on the day the clocks go forward.
        const LocalZone zone("America/New_York");
        // Serial 45361 is 2024-03-10, when New York's clocks jump from 2:00 to 3:00. Adding ten
        // elapsed hours to midnight would give 11:00, so the time has to be set as a clock time.
        // The next line is the same day in the 1904 system: 43899 + 1462 = 45361.
        EXPECT_EQ(kva::dateFromSerial(45361 + 10 / 24.0).time(), QTime(10, 0));
        EXPECT_EQ(kva::dateFromSerial(43899 + 10 / 24.0, true).time(), QTime(10, 0));
    }
    // Both results count from 0 while references count from 1. AB is 1 * 26 + 2 = 28, so index 27;
    // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column, so index 16383. XFE is one too far,
    // and "12" has no letters: both give -1.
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

// ------------------------------------------------------------ hostile files

namespace {

// Packs data as a zip part with method 8 holds it. It calls deflate() just once, which works
// because the output buffer is made large enough beforehand.
QByteArray rawDeflate(const QByteArray& data) {
    z_stream z{};
    // The negative window size makes zlib leave out its own header and checksum; a zip part holds
    // the bare deflate stream.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound() gives the largest size the result can have under the settings just made, so
    // it has to come after deflateInit2(). With that much room one call with Z_FINISH reaches the
    // end of the stream.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    // next_in may be declared without const, hence the cast; zlib doesn't write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from the bound down to the bytes really written; the zeros left over would
    // otherwise count as part of the packed data.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

quint32 crcOf(const QByteArray& data) {
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// One part of a hand-built zip; the optional fields put other numbers into
// its central directory record than the true ones.
struct ZipPart {
    QString name;
    QByteArray data;
    bool deflate = false;
    std::optional<quint16> method = {};  // another packing method named in the directory
    // Written to the directory record alone; bit 0 marks a part as encrypted, which one of the
    // cases below uses.
    quint16 flags = 0;
    // Unpacked size, packed size and offset of the local header; an unset one gets its true value.
    // They are 64 bits wide so that they can carry zip64 numbers; without zip64 just the low 32
    // bits are written.
    std::optional<quint64> size = {}, compressed = {}, local = {};
    // Writes size, packed size and offset as zip64 fields (0xFFFFFFFF in
    // the record, the true numbers in a zip64 extra field).
    bool zip64 = false;
};

// What the records at the end of the archive claim. A default ZipShape gives a correct file, so a
// case names only the fields it lies about, in the order they are declared, as designated
// initializers require.
struct ZipShape {
    std::optional<quint16> count = {};  // the end record's entry count
    std::optional<quint32> dirSize = {}, dirOffset = {};
    bool zip64End = false;              // a zip64 end record and its locator
    // These have an effect only together with zip64End. zip64RecordAt is the position that the
    // locator gives for the zip64 end record.
    std::optional<quint64> zip64Count = {}, zip64DirSize = {}, zip64DirOffset = {}, zip64RecordAt = {};
    qsizetype cutTo = -1;                  // the file ends after this many bytes
};

// Like writeZip(), but able to pack parts, add zip64 records and misstate its numbers. The lies go
// into the directory and the end records; local headers, checksums and data stay true, so a
// refusal comes from the one field a case has changed.
QByteArray buildZip(const QList<ZipPart>& parts, const ZipShape& shape = {}) {
    QByteArray out, dir;
    for (const ZipPart& p : parts) {
        const QByteArray n = p.name.toUtf8();
        const QByteArray packed = p.deflate ? rawDeflate(p.data) : p.data;
        const quint16 method = p.deflate ? 8 : 0;
        const quint32 crc = crcOf(p.data);
        const quint64 offset = quint64(out.size());
        put32(out, 0x04034b50);
        put16(out, 20), put16(out, 0), put16(out, method), put16(out, 0), put16(out, 0);
        // Here the two sizes can differ: the packed one comes first, then the unpacked one.
        put32(out, crc), put32(out, quint32(packed.size())), put32(out, quint32(p.data.size()));
        put16(out, quint16(n.size())), put16(out, 0);
        out += n + packed;
        const quint64 size = p.size.value_or(quint64(p.data.size()));
        const quint64 comp = p.compressed.value_or(quint64(packed.size()));
        const quint64 local = p.local.value_or(offset);
        QByteArray extra;
        // The extra field has the id 1 and a length of 24, three numbers of 8 bytes. Their order
        // is fixed by the format and differs from the record's: here the unpacked size comes
        // before the packed one.
        if (p.zip64) {
            put16(extra, 0x0001), put16(extra, 24);
            put64(extra, size), put64(extra, comp), put64(extra, local);
        }
        put32(dir, 0x02014b50);
        // Version 4.5 (45) is the one that brought zip64. A method given by the case replaces the
        // true one here but not in the local header.
        put16(dir, 45), put16(dir, 45), put16(dir, p.flags), put16(dir, p.method.value_or(method)), put16(dir, 0),
            put16(dir, 0);
        put32(dir, crc);
        // 0xFFFFFFFF sends the reader to the extra field for the true number. All three fields are
        // marked, which is why the extra field has to hold all three.
        put32(dir, p.zip64 ? 0xFFFFFFFF : quint32(comp));
        put32(dir, p.zip64 ? 0xFFFFFFFF : quint32(size));
        put16(dir, quint16(n.size())), put16(dir, quint16(extra.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, 0), put32(dir, p.zip64 ? 0xFFFFFFFF : quint32(local));
        dir += n + extra;
    }
    const quint64 dirOffset = quint64(out.size());
    out += dir;
    // The zip64 record and its locator belong between the directory and the ordinary end record.
    // That end record keeps its 32-bit numbers, true unless the case changes them, so the cases
    // that lie in the zip64 record alone are refused only if the reader takes its numbers from
    // there.
    if (shape.zip64End) {
        const quint64 recordAt = quint64(out.size());
        // 44 is the length of what follows the length field: 2 + 2 + 4 + 4 bytes here and four
        // numbers of 8 bytes below. With the 12 bytes before it the record is 56 bytes long.
        put32(out, 0x06064b50), put64(out, 44), put16(out, 45), put16(out, 45), put32(out, 0), put32(out, 0);
        put64(out, shape.zip64Count.value_or(quint64(parts.size())));
        put64(out, shape.zip64Count.value_or(quint64(parts.size())));
        put64(out, shape.zip64DirSize.value_or(quint64(dir.size())));
        put64(out, shape.zip64DirOffset.value_or(dirOffset));
        // The locator: its mark, the disk number, the position of the zip64 record and the number
        // of disks.
        put32(out, 0x07064b50), put32(out, 0), put64(out, shape.zip64RecordAt.value_or(recordAt)), put32(out, 1);
    }
    // With no comment behind it this record is 22 bytes long, which is what the case that keeps
    // just right(22) of the file relies on.
    put32(out, 0x06054b50);
    const quint16 count = shape.count.value_or(quint16(parts.size()));
    put16(out, 0), put16(out, 0), put16(out, count), put16(out, count);
    put32(out, shape.dirSize.value_or(quint32(dir.size())));
    put32(out, shape.dirOffset.value_or(quint32(dirOffset)));
    put16(out, 0);
    // Comes last, so cutTo counts bytes of the finished file. A cut to 0 bytes is possible too,
    // which is why -1 stands for no cut.
    if (shape.cutTo >= 0) out.truncate(shape.cutTo);
    return out;
}

const QByteArray kRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
const QByteArray kBook =
    "<?xml version=\"1.0\"?><workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// Has no XML declaration, so a case may put blanks before it and the text is still well formed.
// Others replace the literal "<worksheet>" to add a range, so that tag has to stay free of
// attributes.
const QByteArray kSheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\">"
                          "<is><t>two</t></is></c></row></sheetData></worksheet>";

// A workbook whose sheet part is given (and packed or not).
QList<ZipPart> workbook(const QByteArray& sheet, bool deflate = false) {
    // The sheet part comes last, at index 2; the cases below change it by that number, so a part
    // added before it would send their damage elsewhere.
    return {{"xl/workbook.xml", kBook}, {"xl/_rels/workbook.xml.rels", kRels},
            {"xl/worksheets/sheet1.xml", sheet, deflate}};
}

// Builds a sheet of rows numbered from 1, each with the same cells; a # in them becomes the row's
// number, so "XFD#" gives XFD1, XFD2 and so on. The cells are copied for each row because
// replace() changes the array it is called on.
QByteArray rowsOf(int rows, const QByteArray& cell) {
    QByteArray x = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r)
        x += "<row r=\"" + QByteArray::number(r) + "\">" + QByteArray(cell).replace("#", QByteArray::number(r)) +
             "</row>";
    return x + "</sheetData></worksheet>";
}

} // namespace

// Small hand-built files that lie in every field a reader trusts: each is
// refused with a reason (or read within bounds), never a crash or a huge
// allocation. The sanitizer build (scripts/sanitize.sh) runs these too.
TEST(Spreadsheet, HostileFilesAreRefusedOrReadWithinBounds) {
    // Each case is one file, whether it may be read, and a word its error must name. Good files
    // and files at the edge of a limit stand among the broken ones, so a reader that simply
    // refused more would fail here too.
    kva::test::TestSite site;
    // Offsets and sizes near 2^64: added to a small number they wrap round
    // to a small one, so a check that adds before it compares lets them
    // through, and they then point just before the buffer.
    const quint64 huge = 0xFFFFFFFFFFFFFFF0ull;
    // Gives 2^64 - small. A local header is at least 30 bytes long, so wrapsTo(29) + 30 wraps
    // round to 1, and the directory offset wrapsTo(40) plus its size of 100 to 60: both look as if
    // they lay inside the file.
    auto wrapsTo = [](qint64 small) { return quint64(0) - quint64(small); };
    // 600 KB of blanks pack down to very little, so the file is small and only its unpacked size
    // meets a limit. It is used twice: refused under a cap of 512 KB and read under one of 1 MB.
    QList<ZipPart> bigSheet = workbook(QByteArray(600 * 1024, ' ') + kSheet, true);
    QList<ZipPart> lyingSize = workbook(kSheet, true);
    lyingSize[2].size = 10;  // inflates to more than it says
    // A sheet that names a range of 5,200,000 cells and says it unpacks to
    // 100 MB: refused from its first bytes, before the stream (which holds
    // far less) is unpacked and found short.
    QList<ZipPart> declaredHuge =
        workbook(QByteArray(kSheet).replace("<worksheet>", "<worksheet><dimension ref=\"A1:Z200000\"/>"), true);
    declaredHuge[2].size = 100'000'000;
    // A range from the first to the last cell over a small part: the range
    // alone is no reason, what is stored is counted.
    const QList<ZipPart> farRange = workbook(
        "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row></sheetData></worksheet>");
    struct Case {
        const char* name;
        QByteArray file;
        bool reads;                   // read (within bounds) rather than refused
        // An empty word is found in every text, so for those cases the check asks no more than
        // that there is an error.
        const char* errorHas = "";    // a word the error names
        // Default caps unless a case sets smaller ones. maxUnpacked covers the parts together: a
        // sheet of 132 + 300 = 432 bytes fits under 500 by itself, but not with the workbook and
        // its relationships. maxCells is met by 100 rows of 2 values against 150, and by 1000
        // empty shared texts against 500.
        kva::XlsxReadLimits limits = {};
    };
    // Takes the list by value, so each case damages a copy of its own and the good workbook stays
    // good.
    auto part = [](QList<ZipPart> parts, int i, auto change) {
        change(parts[i]);
        return parts;
    };
    // Rows and cells without a reference follow the one before them. After row 2 and then row 1 an
    // unnumbered row is row 2 again, and after B1 and A1 a bare <c> is B1 again. XFC leaves room
    // for one bare cell, XFD, and the next is past the last column. 3000 values in column XFD
    // would need 3000 * 16384, about 49 million places, while 30000 empty cells there need none.
    const QList<Case> cases = {
        {"a normal stored file", buildZip(workbook(kSheet)), true},
        {"a normal packed file", buildZip(workbook(kSheet, true)), true},
        {"empty", QByteArray(), false},
        {"only an end record", buildZip({}, {}), false, "part"},
        {"cut in the end record", buildZip(workbook(kSheet), {.cutTo = 20}), false},
        {"end record without its directory", buildZip(workbook(kSheet)).right(22), false},
        {"directory past the end", buildZip(workbook(kSheet), {.dirOffset = 0xFFFFFF00u}), false, "directory"},
        {"directory size past the end", buildZip(workbook(kSheet), {.dirSize = 0xFFFFFFF0u}), false, "directory"},
        {"a count that lies", buildZip(workbook(kSheet), {.count = 0xFFFF}), false, "directory"},
        {"a count one too many", buildZip(workbook(kSheet), {.count = 4}), false, "directory"},
        {"a count too few", buildZip(workbook(kSheet), {.count = 2}), false, "missing"},
        {"zip64 locator past the end", buildZip(workbook(kSheet), {.zip64End = true, .zip64RecordAt = wrapsTo(56)}),
         false},
        {"zip64 directory offset wraps",
         buildZip(workbook(kSheet), {.zip64End = true, .zip64DirSize = 100, .zip64DirOffset = wrapsTo(40)}), false},
        {"zip64 directory size wraps", buildZip(workbook(kSheet), {.zip64End = true, .zip64DirSize = huge}), false},
        {"zip64 count that lies", buildZip(workbook(kSheet), {.zip64End = true, .zip64Count = huge}), false},
        {"zip64 end record that is fine", buildZip(workbook(kSheet), {.zip64End = true}), true},
        {"zip64 fields that are fine", buildZip(part(workbook(kSheet, true), 2, [](ZipPart& p) { p.zip64 = true; })),
         true},
        {"zip64 local offset wraps",
         buildZip(part(workbook(kSheet), 2, [&](ZipPart& p) { p.zip64 = true, p.local = wrapsTo(29); })), false,
         "damaged"},
        {"zip64 packed size wraps",
         buildZip(part(workbook(kSheet), 2, [&](ZipPart& p) { p.zip64 = true, p.compressed = wrapsTo(8); })), false,
         "cut short"},
        {"zip64 size far too large",
         buildZip(part(workbook(kSheet, true), 2, [&](ZipPart& p) { p.zip64 = true, p.size = huge; })), false,
         "unpacks to more"},
        {"a size past the default cap",
         buildZip(part(workbook(kSheet, true), 2, [&](ZipPart& p) { p.size = 300u << 20; })), false, "unpacks to more"},
        {"local header past the end", buildZip(part(workbook(kSheet), 2, [](ZipPart& p) { p.local = 0xFFFFFFF0u; })),
         false, "damaged"},
        {"local header at the last byte", buildZip(part(workbook(kSheet), 2, [](ZipPart& p) { p.local = 10; })), false,
         "damaged"},
        {"stored part longer than the file",
         buildZip(part(workbook(kSheet), 2, [](ZipPart& p) { p.compressed = 0xFFFFFF00u, p.size = 0xFFFFFF00u; })),
         false},
        {"stream longer than it says", buildZip(lyingSize), false, "damaged"},
        {"stream shorter than it says", buildZip(part(workbook(kSheet, true), 2, [](ZipPart& p) { p.size = 100000; })),
         false, "damaged"},
        {"stream cut short", buildZip(part(workbook(kSheet, true), 2, [](ZipPart& p) { p.compressed = 10; })), false,
         "damaged"},
        {"inflates past the cap", buildZip(bigSheet), false, "unpacks to more", {.maxUnpacked = 512 * 1024}},
        {"a declared range past the cap", buildZip(declaredHuge), false, "range A1:Z200000"},
        {"a declared range of far cells", buildZip(farRange), true},
        {"inflates within the cap", buildZip(bigSheet), true, "", {.maxUnpacked = 1024 * 1024}},
        {"parts together past the cap",
         buildZip(workbook(kSheet + QByteArray(300, ' '))),
         false,
         "unpacks to more",
         {.maxUnpacked = 500}},
        {"an unknown packing", buildZip(part(workbook(kSheet), 2, [](ZipPart& p) { p.method = 12; })), false,
         "unknown"},
        {"an encrypted part", buildZip(part(workbook(kSheet), 2, [](ZipPart& p) { p.flags = 1; })), false, "encrypted"},
        // Sheets that would make the reader store far more than they hold.
        {"an empty last cell", buildZip(workbook(rowsOf(1, "<c r=\"XFD1048576\"/>"))), true},
        {"thousands of empty far cells", buildZip(workbook(rowsOf(30000, "<c r=\"XFD#\" s=\"1\"/>"), true)), true},
        {"one value in the last cell", buildZip(workbook(rowsOf(1, "<c r=\"XFD1048576\"><v>1</v></c>"))), true},
        {"values in far cells past the cap", buildZip(workbook(rowsOf(3000, "<c r=\"XFD#\"><v>1</v></c>"), true)),
         false, "cells"},
        {"cells past the last column", buildZip(workbook(rowsOf(1, "<c r=\"XFC1\"/><c/><c/><c/>"))), false, "column"},
        {"thousands of cells without references",
         buildZip(workbook(rowsOf(1, QByteArray("<c/>").repeated(20000)), true)), false, "column"},
        {"values past a small cap",
         buildZip(workbook(rowsOf(100, "<c><v>1</v></c><c><v>2</v></c>"))),
         false,
         "cells",
         {.maxCells = 150}},
        {"shared texts past a small cap",
         buildZip({{"xl/workbook.xml", kBook},
                   {"xl/_rels/workbook.xml.rels", kRels},
                   {"xl/sharedStrings.xml", "<sst>" + QByteArray("<si/>").repeated(1000) + "</sst>"},
                   {"xl/worksheets/sheet1.xml", kSheet}}),
         false,
         "cells",
         {.maxCells = 500}},
        // A row or cell given twice: which of the two holds would be a guess.
        {"a row given twice",
         buildZip(workbook("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\">"
                           "<c r=\"A2\"><v>1002</v></c></row><row r=\"2\"><c r=\"A2\"><v>1003</v></c></row>"
                           "</sheetData></worksheet>")),
         false, "sheet1.xml: row 2 is given twice"},
        {"a row given twice by its place", buildZip(workbook("<worksheet><sheetData><row r=\"2\"/><row r=\"1\"/><row>"
                                                              "<c><v>1</v></c></row></sheetData></worksheet>")),
         false, "row 2 is given twice"},
        {"a cell given twice, once empty",
         buildZip(workbook(rowsOf(1, "<c r=\"B1\"><v>1</v></c><c r=\"B1\" s=\"1\"/>"))), false,
         "sheet1.xml: cell B1 is given twice"},
        {"a cell given twice without references",
         buildZip(workbook(rowsOf(1, "<c r=\"B1\"><v>1</v></c><c r=\"A1\"/><c><v>2</v></c>"))), false,
         "cell B1 is given twice"},
        {"a cell given twice in rows apart",
         buildZip(workbook("<worksheet><sheetData><row r=\"1\"><c r=\"A2\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"
                           "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row></sheetData></worksheet>")),
         false, "cell A2 is given twice"},
        {"rows and cells out of order, each once",
         buildZip(workbook("<worksheet><sheetData><row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>"
                           "<row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"A3\"><v>4</v></c></row>"
                           "<row r=\"3\"><c r=\"B3\"><v>5</v></c></row></sheetData></worksheet>")),
         true},
        {"a 1904 date far out",
         buildZip({{"xl/workbook.xml", QByteArray(kBook).replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>")},
                   {"xl/_rels/workbook.xml.rels", kRels},
                   {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
                   {"xl/worksheets/sheet1.xml", rowsOf(1, "<c s=\"0\"><v>1e300</v></c><c s=\"0\"><v>-5</v></c>")}}),
         true},
    };
    for (const Case& c : cases) {
        const QString path = site.path("hostile.xlsx");
        writeFile(path, c.file);
        QList<kva::SheetData> sheets;
        QString err;
        const bool ok = kva::readXlsx(path, &sheets, &err, c.limits);
        EXPECT_EQ(ok, c.reads) << c.name << ": " << err.toStdString();
        if (!ok) {
            EXPECT_FALSE(err.isEmpty()) << c.name;
            EXPECT_TRUE(err.contains(QLatin1String(c.errorHas))) << c.name << ": " << err.toStdString();
            // A read that fails late must not leave the sheets it had finished in the caller's
            // list.
            EXPECT_TRUE(sheets.isEmpty()) << c.name;
        }
    }
}

// The caller's stop ends a read wherever it comes: at once, among the cells,
// or at the last question; nothing read is handed back. The sheet is stored
// unpacked, so every question but a few comes from its cells.
TEST(Spreadsheet, AReadEndsWhenItsStopIsSet) {
    kva::test::TestSite site;
    const QString path = site.path("long.xlsx");
    writeFile(path, buildZip(workbook(rowsOf(25000, "<c><v>1</v></c><c><v>2</v></c>"))));
    QList<kva::SheetData> sheets;
    QString err;
    int asked = 0;
    // This stop counts the questions but never says yes, since asked stays above 0. The count of
    // the whole read then tells where the middle and the last question lie.
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &err, {}, [&] { return ++asked < 0; })) << err.toStdString();
    ASSERT_EQ(sheets.value(0).rows.size(), 25000);
    const int whole = asked;
    // Asked along the 50,000 cells, not only before them.
    ASSERT_GT(whole, 8);
    for (const int stopAt : {1, whole / 2, whole}) {
        SCOPED_TRACE(stopAt);
        asked = 0;
        // Says yes from question stopAt on, so a reader that asked again would get the same
        // answer, and the count would give it away.
        EXPECT_FALSE(kva::readXlsx(path, &sheets, &err, {}, [&] { return ++asked >= stopAt; }));
        EXPECT_EQ(err, "stopped");
        EXPECT_TRUE(sheets.isEmpty());
        EXPECT_EQ(asked, stopAt);  // nothing more was read once it said stop
    }
}

TEST(Spreadsheet, FarCellsAreStoredWithinBounds) {
    kva::test::TestSite site;
    const QString path = site.path("far.xlsx");
    QList<kva::SheetData> sheets;
    QString err;
    // Empty cells take no room at all.
    writeFile(path, buildZip(workbook(rowsOf(20000, "<c r=\"XFD#\" s=\"1\"/><c r=\"A#\"/>"), true)));
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &err)) << err.toStdString();
    ASSERT_EQ(sheets.size(), 1);
    // A style alone is no content: cells without a value create neither places nor rows, however
    // far out they lie.
    EXPECT_TRUE(sheets[0].rows.isEmpty());
    // A value in the last cell there is: one row of 16384 places.
    writeFile(path, buildZip(workbook("<worksheet><sheetData><row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c>"
                                      "</row></sheetData></worksheet>")));
    ASSERT_TRUE(kva::readXlsx(path, &sheets, &err)) << err.toStdString();
    // Rows are indexed by number, so the list is as long as the sheet, but the rows before the
    // last are empty. Only the last has 16384 places; filling them all would take 2^20 * 2^14 =
    // 2^34.
    ASSERT_EQ(sheets[0].rows.size(), 1048576);
    EXPECT_EQ(sheets[0].rows.last().size(), 16384);
    EXPECT_EQ(sheets[0].cell(1048575, 16383), QVariant(7.0));
    EXPECT_TRUE(sheets[0].rows[5].isEmpty());
}

namespace {

// Random damage to a file's bytes: overwritten bytes, flipped bits, numbers
// a reader might trust (0, 0xFF.., a size), a cut, a stretch repeated.
QByteArray mutate(QByteArray b, std::mt19937& rng) {
    // A random number from 0 to n - 1, and 0 when there is nothing to pick from; pick(2) is thus a
    // coin toss.
    auto pick = [&](qsizetype n) {
        return n <= 0 ? 0 : qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(rng));
    };
    const int count = 1 + pick(6);
    // One to six damages, each made to the result of the one before. A cut at 0 leaves no bytes,
    // and the loop must end there, as there is no position left to write to.
    for (int i = 0; i < count && !b.isEmpty(); ++i) {
        // Half of the damage goes to the last quarter, where the directory is.
        const qsizetype at = pick(2) ? b.size() * 3 / 4 + pick(b.size() - b.size() * 3 / 4) : pick(b.size());
        // at is below b.size() on either path: for a non-empty array the last quarter, size - size
        // * 3 / 4, is at least one byte long. That makes b[at] valid in the cases below.
        switch (pick(7)) {
        case 0: b[at] = char(pick(256)); break;
        case 1: b[at] = char(b[at] ^ (1 << pick(8))); break;
        case 2:
            for (qsizetype k = at; k < std::min(b.size(), at + 4); ++k) b[k] = char(0xFF);
            break;
        case 3:
            for (qsizetype k = at; k < std::min(b.size(), at + 4); ++k) b[k] = 0;
            break;
        case 4: {
            // Either a number from 63 below the file's size up to the size itself, which is where
            // offsets and lengths go wrong by a little, or one below 2^20. It is stored low byte
            // first, as the archive's own numbers are, and stops at the end of the array.
            const quint32 v = quint32(pick(2) ? b.size() - pick(64) : pick(1 << 20));
            for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = char(v >> (8 * k));
            break;
        }
        case 5: b.truncate(at); break;
        // Inserts a copy of 1 to 64 bytes, fewer if the source lies near the end. What follows
        // moves back, so the offsets in the directory no longer fit.
        case 6: b.insert(at, b.mid(pick(b.size()), 1 + pick(64))); break;
        }
    }
    return b;
}

} // namespace

// A fuzz-style run: a few thousand randomly damaged copies of good files
// (one packed by the writer, one stored, so the damage also reaches the XML),
// each read without a crash; a fixed seed makes a failure repeatable.
TEST(Spreadsheet, RandomlyDamagedFilesNeverCrashTheReader) {
    kva::test::TestSite site;
    QList<QByteArray> seeds;
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(site.path("seed.xlsx")));
        ASSERT_TRUE(w.write(0, 0, "Name", kva::XlsxWriter::Style::Header));
        ASSERT_TRUE(w.write(1, 0, QString::fromUtf8("陳大文")));
        ASSERT_TRUE(w.write(1, 1, QDateTime(QDate(2024, 2, 29), QTime(12, 0))));
        ASSERT_TRUE(w.write(1, 2, 42));
        ASSERT_TRUE(w.write(2, 3, true));
        ASSERT_TRUE(w.close());
        seeds << readAll(site.path("seed.xlsx"));
    }
    // The second seed has shared texts, a date style and a cell C3 that stands in row 1, so the
    // damage can also reach the code for these.
    seeds << buildZip(
        {{"xl/workbook.xml", kBook},
         {"xl/_rels/workbook.xml.rels", kRels},
         {"xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
         {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>"
                                      "<c r=\"B1\" s=\"1\"><v>45000</v></c><c r=\"C3\"><v>2.5</v></c></row>"
                                      "</sheetData></worksheet>"}});
    // Both seeds must be readable undamaged; otherwise the refusals counted below would say
    // nothing about the damage.
    for (const QByteArray& seed : seeds) {
        writeFile(site.path("fuzz.xlsx"), seed);
        QList<kva::SheetData> sheets;
        QString err;
        ASSERT_TRUE(kva::readXlsx(site.path("fuzz.xlsx"), &sheets, &err)) << err.toStdString();
    }
    // KVA_FUZZ_SEED and KVA_FUZZ_ITERATIONS run another or a longer round by hand.
    bool ok = false;
    // An unset variable or one that is no number leaves ok false, and the fixed seed is used.
    const uint seed = qEnvironmentVariable("KVA_FUZZ_SEED").toUInt(&ok);
    std::mt19937 rng(ok ? seed : 20240229);
    const int iterations = qEnvironmentVariableIsSet("KVA_FUZZ_ITERATIONS")
                               ? qEnvironmentVariableIntValue("KVA_FUZZ_ITERATIONS")
                               : 4000;
    // A slower machine gets as much more time as its scale gives every test.
    const qint64 budgetMs = qEnvironmentVariableIsSet("KVA_FUZZ_ITERATIONS") ? std::numeric_limits<qint64>::max()
                                                                             : kva::test::patienceMs(60000);
    QElapsedTimer timer;
    timer.start();
    int read = 0, refused = 0;
    // When the time is used up the loop ends early without a failure, so a slow machine does fewer
    // rounds. If KVA_FUZZ_ITERATIONS is set there is no such limit and the full number is run.
    for (int i = 0; i < iterations && timer.elapsed() < budgetMs; ++i) {
        // The seeds take turns, even rounds the writer's file and odd ones the stored one. The
        // generator runs on from round to round, so repeating round i means running the rounds
        // before it from the same seed as well.
        const QByteArray damaged = mutate(seeds[i % seeds.size()], rng);
        writeFile(site.path("fuzz.xlsx"), damaged);
        QList<kva::SheetData> sheets;
        QString err;
        // Reading a damaged file is no failure, since the damage may hit bytes that don't matter.
        // What counts is that the call returns and that a refusal gives a reason.
        if (kva::readXlsx(site.path("fuzz.xlsx"), &sheets, &err)) {
            ++read;
        } else {
            ++refused;
            EXPECT_FALSE(err.isEmpty()) << "iteration " << i;
        }
    }
    // If not one file was refused, the damage never reached anything the reader looks at.
    EXPECT_GT(refused, 0);
    // The counts go into gtest's report, where a shift between read and refused files can be seen
    // though the test passes.
    RecordProperty("read", read);
    RecordProperty("refused", refused);
}
