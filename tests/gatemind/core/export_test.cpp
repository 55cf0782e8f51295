// The shared file writers: every offered export format is read back, the
// extension rule, refused formats, failures reported (and the old file kept),
// large exports with progress, the CSV of the result window, and the line
// appenders of traces and record files.
#include "common/recordset.h"
#include "common/schema.h"
#include "gatemind/core/export.h"
#include "gatemind/core/words.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "platform/spreadsheet.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using gm::Module1::GetWord;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// RFC 4180 reading: quoted fields may hold the separator, doubled quotes and
// line breaks; records end in CR LF.
QList<QStringList> parseDelimited(const QByteArray& bytes, QChar sep) {
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote must be tested before a single one, or the first of the pair would
            // end the field. Inside quotes nothing else is special, so separators and line breaks
            // land in the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            row << field;
            // Only CR followed by LF ends a record. A lone CR or LF falls through and becomes part
            // of the field.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Delivers a last record that has no line end. After a closing CR LF both are empty, so
    // "a,b\r\n" gives one row and no empty second one.
    if (!field.isEmpty() || !row.isEmpty()) rows << (row << field);
    return rows;
}

// One value with everything a writer has to escape: the comma, quotes, a line break and text
// outside ASCII.
const QString kTricky = QString::fromUtf8("陳, \"Big\"\nTai");

// Gives each test a site database with two awkward rows and collects message boxes in place of
// showing them. The box handler refers to the fixture, so it must not outlive it.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        db = kva::db::connection();
        ASSERT_TRUE(kva::db::exec(db,
                                  "CREATE TABLE Sample (Name VARCHAR(50), Qty INTEGER, Price DOUBLE PRECISION,"
                                  " \"When\" VARCHAR(19), Pic BLOB, Note VARCHAR(255))"));
        // This row has a binary value, a date kept as text and an empty Note. The next has an
        // empty Qty, digits with leading zeros and a text that is no date in the date column.
        add({kTricky, 3, 2.5, "2024-01-05 08:00:00", QByteArray("\x01\x02", 2), QVariant()});
        add({"0012", QVariant(), 0.125, "not a date", QVariant(), "x"});
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return int(kva::vbOK);
        });
    }
    // The progress callbacks are cleared here as well, because a test may register ones that refer
    // to its own locals.
    void TearDown() override {
        kva::setMsgBoxHandler({});
        gm::setMainProgress({});
    }
    void add(const QVariantList& v) {
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Sample VALUES (?, ?, ?, ?, ?, ?)", v));
    }
    // Descending by name puts the row with the Chinese name before "0012", and the row checks
    // below rely on that order.
    kva::Recordset open(const QString& sql = "SELECT * FROM Sample ORDER BY Name DESC") {
        kva::Recordset rs;
        EXPECT_TRUE(rs.Open(sql)) << rs.lastError().toStdString();
        return rs;
    }
    QStringList prompts() const {
        QStringList p;
        for (const auto& b : boxes) p << b.prompt;
        return p;
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
};

TEST_F(Export, EachOfferedFormatReadsBack) {
    kva::Recordset rs = open();
    struct Case {
        int code;
        const char* ext;
    } cases[] = {{43, "xlsx"}, {-4143, "xlsx"}, {6, "csv"}, {19, "txt"}, {44, "htm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The name has no extension, so the writer must add the one of the format. A negative code
        // is named 0: -4143 writes result0.xlsx, apart from result43.xlsx.
        const QString base = site.path(QString("result%1").arg(c.code < 0 ? 0 : c.code));
        const gm::ExportResult res = gm::Module1::ExportRs(rs, base, c.code, true);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        EXPECT_EQ(res.path, base + "." + c.ext);
        EXPECT_EQ(res.rows, 2);
        const QString ext = c.ext;
        if (ext == "xlsx") {
            QList<kva::SheetData> sheets;
            QString err;
            ASSERT_TRUE(kva::readXlsx(res.path, &sheets, &err)) << err.toStdString();
            const kva::SheetData& s = sheets.at(0);
            // The binary column gets no column; the others keep their order.
            EXPECT_EQ(s.rows.at(0), (QVector<QVariant>{"Name", "Qty", "Price", "When", "Note"}));
            EXPECT_EQ(s.cell(1, 0), QVariant(kTricky));
            EXPECT_EQ(s.cell(1, 1), QVariant(3.0));
            EXPECT_EQ(s.cell(1, 2), QVariant(2.5));
            // Dates are recognised cell by cell: this text becomes a real date, while "not a date"
            // in the same column stays text.
            EXPECT_EQ(s.cell(1, 3), QVariant(QDateTime(QDate(2024, 1, 5), QTime(8, 0))));
            EXPECT_TRUE(s.cell(1, 4).isNull());
            // The digits must stay text; as a number, the leading zeros of a card or employee
            // number would be lost.
            EXPECT_EQ(s.cell(2, 0), QVariant("0012"));
            EXPECT_TRUE(s.cell(2, 1).isNull());
            EXPECT_EQ(s.cell(2, 3), QVariant("not a date"));
        } else if (ext == "htm") {
            const QString html = QString::fromUtf8(readAll(res.path));
            EXPECT_TRUE(html.contains("<th>Name</th><th>Qty</th><th>Price</th><th>When</th><th>Note</th>"));
            // Quotes are escaped, the line break becomes <br>, the date is written with slashes,
            // and an empty value still gets its cell so that later columns do not shift.
            EXPECT_TRUE(html.contains(QString::fromUtf8("<td>陳, &quot;Big&quot;<br>Tai</td><td>3</td><td>2.5</td>"
                                                        "<td>2024/01/05 08:00:00</td><td></td>")));
            EXPECT_FALSE(html.contains("Pic"));
        } else {
            const QList<QStringList> rows = parseDelimited(readAll(res.path), ext == "csv" ? ',' : '\t');
            ASSERT_EQ(rows.size(), 3);
            EXPECT_EQ(rows[0], (QStringList{"Name", "Qty", "Price", "When", "Note"}));
            // Text files cannot tell an empty value from an empty text, so NULL reads back as "".
            EXPECT_EQ(rows[1], (QStringList{kTricky, "3", "2.5", "2024/01/05 08:00:00", ""}));
            EXPECT_EQ(rows[2], (QStringList{"0012", "", "0.125", "not a date", "x"}));
        }
    }
    // Without the header the first row is the data.
    const gm::ExportResult bare = gm::Module1::ExportRs(rs, site.path("bare"), 6, false);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(parseDelimited(readAll(bare.path), ',').at(0).at(0), kTricky);
}

TEST_F(Export, FileNamesAndFormatCodes) {
    // The extension is added when the path has no dot; a name with its own extension keeps it,
    // even if the code belongs to another format.
    EXPECT_EQ(gm::exportPath("/x/report", 43), "/x/report.xlsx");
    EXPECT_EQ(gm::exportPath("/x.y/report", 43), "/x.y/report");  // a folder's dot counts
    EXPECT_EQ(gm::exportPath("/x/report.dat", 6), "/x/report.dat");
    // This table knows more codes than can be written: the extensions slk, wks and dbf appear here
    // although export refuses or does not offer them. An unknown code gives dat.
    for (auto [code, ext] : std::initializer_list<std::pair<int, const char*>>{
             {2, "slk"}, {4, "wks"}, {30, "wk1"}, {22, "csv"}, {8, "dbf"}, {42, "txt"}, {39, "xlsx"}, {36, "prn"},
             {44, "htm"}, {1234, "dat"}})
        EXPECT_EQ(gm::extensionOfCode(code), ext) << code;
    // The match ignores case, and 0 stands for a name from which no writable format follows.
    for (auto [name, code] : std::initializer_list<std::pair<const char*, int>>{
             {"a.XLS", 43}, {"a.xlsx", 43}, {"a.csv", 6}, {"a.txt", 19}, {"a.htm", 44}, {"a.html", 44},
             {"a.wks", 0}, {"a.dbf", 0}, {"noext", 0}})
        EXPECT_EQ(gm::formatCodeOfFileName(name), code) << name;
    EXPECT_EQ(gm::formatCodeOfFilter("*.csv (*.csv)"), 6);
    EXPECT_FALSE(gm::exportFilter().contains("wks"));
    EXPECT_FALSE(gm::exportFilter().contains("dbf"));

    // A folder with a dot: the exact path is written, still as a spreadsheet.
    ASSERT_TRUE(QDir().mkpath(site.path("out.d")));
    kva::Recordset rs = open();
    const gm::ExportResult res = gm::Module1::ExportRs(rs, site.path("out.d/report"), 43, true);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(res.path, site.path("out.d/report"));
    QList<kva::SheetData> sheets;
    EXPECT_TRUE(kva::readXlsx(res.path, &sheets));
}

TEST_F(Export, RefusedFormatsWriteNothingAndSaySo) {
    kva::Recordset rs = open();
    // The 0 is what formatCodeOfFileName gives for an unknown extension, so that result can be
    // passed on and is refused here.
    for (int code : {2, 4, 5, 11, 36, 0}) {
        SCOPED_TRACE(code);
        boxes.clear();
        const gm::ExportResult res = gm::Module1::ExportAndReport(rs, site.path(QString("r%1").arg(code)), code, true);
        EXPECT_FALSE(res.ok);
        EXPECT_FALSE(res.error.isEmpty());
        EXPECT_FALSE(QFile::exists(res.path));
        ASSERT_EQ(boxes.size(), 1);
        // A failure box opens with word 314, and what follows it may vary; word 1000 is the
        // success message and must not appear.
        EXPECT_TRUE(boxes[0].prompt.startsWith(GetWord(314)));
        EXPECT_NE(boxes[0].prompt, GetWord(1000));
    }
}

TEST_F(Export, SuccessIsShownOnlyWhenTheFileWasWritten) {
    kva::Recordset rs = open();
    // Written: word 1000.
    gm::ExportResult ok = gm::Module1::ExportAndReport(rs, site.path("good.xlsx"), 43, true);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(prompts(), QStringList{GetWord(1000)});

    // A cell too long for a worksheet: failure shown, the old file kept whole.
    QFile old(site.path("keep.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    // Closing writes the buffered bytes out, so the old content is on disk before the export tries
    // to replace it.
    old.close();
    // Five characters over the limit of a cell. In descending order "zzz" comes second, so the
    // export fails after a row has already been handled.
    add({"zzz", 1, 1.0, "", QVariant(), QString(kva::XlsxWriter::kMaxText + 5, 'n')});
    // Opened again after the insert, so that the set holds the long row.
    kva::Recordset big = open();
    boxes.clear();
    gm::ExportResult bad = gm::Module1::ExportAndReport(big, site.path("keep.xlsx"), 43, true);
    EXPECT_FALSE(bad.ok);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.contains(site.path("keep.xlsx")));
    EXPECT_EQ(readAll(site.path("keep.xlsx")), QByteArray("previous export"));
    // No partly written file may stay beside the old one either.
    EXPECT_EQ(QDir(site.folder()).entryList({"keep*"}, QDir::Files), QStringList{"keep.xlsx"});

    // A folder that does not exist, for each writer.
    for (int code : {43, 6, 19, 44}) {
        boxes.clear();
        gm::ExportResult none = gm::Module1::ExportAndReport(rs, site.path("no/such/out"), code, true);
        EXPECT_FALSE(none.ok) << code;
        ASSERT_EQ(boxes.size(), 1) << code;
        EXPECT_TRUE(boxes[0].prompt.startsWith(GetWord(314))) << code;
    }
    // The failure has to reach the error log too, with the path, and not just the box.
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("no/such/out"));
}

// Far more rows than 16 bits count, with the bar moving and hidden again.
TEST_F(Export, LargeExportsMoveTheProgressAndHaveNoSmallLimits) {
    {
        kva::db::Transaction tx(db);
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("INSERT INTO Sample (Name, Qty) VALUES (?, ?)"));
        for (int i = 0; i < 70000; ++i) {
            q.bindValue(0, QString("n%1").arg(i));
            q.bindValue(1, i);
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(tx.commit());
    }
    kva::Recordset rs = open("SELECT Name, Qty FROM Sample");
    // 70000 new rows and the two of the fixture, well past the 65535 that 16 bits can hold.
    ASSERT_EQ(rs.RecordCount(), 70002);
    QList<int> values;
    int maximum = 0, ends = 0;
    // The first callback gets the position and the maximum, the second marks the end. Both refer
    // to locals and are cleared in TearDown.
    gm::setMainProgress({[&](int v, int m) {
                             values << v;
                             maximum = m;
                         },
                         [&] { ++ends; }});
    const gm::ExportResult res = gm::Module1::ExportRs(rs, site.path("big.xlsx"), 43, true);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(res.rows, 70002);
    EXPECT_EQ(maximum, 70002);
    EXPECT_EQ(ends, 1);
    ASSERT_GT(values.size(), 10);
    // The bar may repeat a value but must not run backwards.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    QList<kva::SheetData> sheets;
    ASSERT_TRUE(kva::readXlsx(res.path, &sheets));
    ASSERT_EQ(sheets.size(), 1);
    // 70002 rows and the header make 70003. Row 0 is the header and the two fixture rows come
    // next, so n69999 stands at 1 + 2 + 69999 = 70002.
    EXPECT_EQ(sheets[0].rows.size(), 70003);
    EXPECT_EQ(sheets[0].cell(70002, 0), QVariant("n69999"));
    EXPECT_EQ(sheets[0].cell(70002, 1), QVariant(69999.0));
}

TEST_F(Export, SaveCsvQuotesWhatNeedsIt) {
    kva::Recordset rs = open("SELECT Name, Note FROM Sample ORDER BY Name DESC");
    gm::ExportResult res = gm::Module1::SaveCsv(site.path("list.csv"), rs);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(res.path, site.path("list.csv"));
    const QByteArray bytes = readAll(site.path("list.csv"));
    // Compared byte by byte: the break inside the quoted field stays a bare LF while records end
    // in CR LF, quotes are doubled, and the empty Note leaves nothing after the comma.
    EXPECT_EQ(bytes, QString::fromUtf8("Name,Note\r\n\"陳, \"\"Big\"\"\nTai\",\r\n0012,x\r\n").toUtf8());
    EXPECT_EQ(parseDelimited(bytes, ',').at(1), (QStringList{kTricky, ""}));
    EXPECT_TRUE(boxes.isEmpty());

    // No rows: no file, no box.
    kva::Recordset empty = open("SELECT Name FROM Sample WHERE Name = 'none'");
    res = gm::Module1::SaveCsv(site.path("empty.csv"), empty);
    EXPECT_FALSE(res.ok);
    // With nothing to export, ok is false but the error is empty; a caller can tell this from a
    // failure by the error text.
    EXPECT_TRUE(res.error.isEmpty());
    EXPECT_FALSE(QFile::exists(site.path("empty.csv")));
    EXPECT_TRUE(boxes.isEmpty());

    // A failure shows a warning.
    res = gm::Module1::SaveCsv(site.path("missing/list.csv"), rs);
    EXPECT_FALSE(res.ok);
    ASSERT_EQ(boxes.size(), 1);
    // vbExclamation is 48, two bits of the icon field, so the whole value is compared: a test for
    // nonzero would also pass for vbCritical (16).
    EXPECT_EQ(boxes[0].style & kva::vbExclamation, int(kva::vbExclamation));
}

TEST_F(Export, AppendedLinesAndRecords) {
    // An empty path is filled in by the call with the default file, so the next call with the same
    // variable appends to that file.
    QString path;
    ASSERT_TRUE(gm::Module1::AppendLine(path, "first"));
    EXPECT_EQ(path, kva::sitePath("SaveFile.TXT"));
    ASSERT_TRUE(gm::Module1::AppendLine(path, QString::fromUtf8("第二")));
    EXPECT_EQ(readAll(path), QString::fromUtf8("first\r\n第二\r\n").toUtf8());

    // A path naming the current month gets the site's month folder.
    site.clock().setNow(QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
    QString monthly = site.path("202403/errData.log");
    ASSERT_TRUE(gm::Module1::AppendLine(monthly, "x"));
    EXPECT_TRUE(QFileInfo(site.path("202403")).isDir());

    QString raw = site.path("raw.txt");
    ASSERT_TRUE(gm::Module1::AppendStx(raw, "ABC"));
    // The record is the STX byte, the text, LF CR, and then the CR LF of a line. The literal is
    // split because \x02 would otherwise take the hex digits A, B and C into the escape.
    EXPECT_EQ(readAll(raw), QByteArray("\x02" "ABC\n\r\r\n"));
    QString defaultRaw;
    ASSERT_TRUE(gm::Module1::AppendStx(defaultRaw, "Z"));
    EXPECT_EQ(defaultRaw, kva::sitePath("SaveFile.TXT"));

    // A line that cannot be written is reported, not lost silently.
    ASSERT_TRUE(QDir().mkpath(site.path("adir")));
    // A folder's path cannot be opened as a file, which forces the write to fail.
    QString dir = site.path("adir");
    EXPECT_FALSE(gm::Module1::AppendLine(dir, "lost"));
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("adir"));
}

TEST_F(Export, EndProgressEndsTheMainDisplay) {
    int ends = 0;
    // The callback for the position may be left empty: EndProgress needs just the one for the end.
    gm::setMainProgress({nullptr, [&] { ++ends; }});
    gm::Module1::EndProgress();
    EXPECT_EQ(ends, 1);
    gm::setMainProgress({});
    gm::Module1::EndProgress();  // nothing registered: nothing happens
    EXPECT_EQ(ends, 1);
}

} // namespace
