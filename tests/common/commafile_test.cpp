// The comma text reader both programs' imports share: the form a whole file
// is read in, the pieces it hands out by that form, and its bounds.
#include "common/commafile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kva::CommaForm;
using kva::CommaPiece;

// A file read whole: its form and its pieces, each as "line: kind fields"
// (a row's fields joined by "|", a quoted one in brackets).
struct Read {
    CommaForm form = CommaForm::Neither;
    QStringList pieces;
    QString quotedStops, bareStops, separator;
};

QString kindName(CommaPiece::Kind k) {
    switch (k) {
    case CommaPiece::Row: return "row";
    case CommaPiece::Blank: return "blank";
    case CommaPiece::TooLong: return "too long";
    case CommaPiece::Unreadable: return "unreadable";
    case CommaPiece::FileCut: return "cut";
    case CommaPiece::CutRow: return "cut row";
    case CommaPiece::TwoWays: return "two ways";
    case CommaPiece::Wider: return "wider";
    case CommaPiece::OtherSeparator: return "other separator";
    case CommaPiece::End: return "end";
    }
    return "?";
}

Read readFile(const QByteArray& bytes, int columns, qint64 maxRow = 1 << 20,
              const std::function<bool(const QList<kva::CommaField>&)>& refuted = {}) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    kva::ImportFile file;
    QString why;
    EXPECT_TRUE(file.open(path, &why)) << why.toStdString();
    kva::CommaFileReader reader(file, {}, {columns, maxRow, refuted});
    EXPECT_TRUE(reader.decide());
    Read out;
    out.form = reader.form();
    out.quotedStops = reader.whereQuotedStops();
    out.bareStops = reader.whereBareStops();
    out.separator = reader.separatorRefusal();
    if (out.form == CommaForm::Neither) return out;
    for (CommaPiece p = reader.next(); p.kind != CommaPiece::End; p = reader.next()) {
        QString s = QString::number(p.line) + (p.lastLine != p.line ? "-" + QString::number(p.lastLine) : "") + ": " +
                    kindName(p.kind);
        QStringList fields;
        for (const kva::CommaField& c : p.fields) fields << (c.quoted ? "[" + c.text + "]" : c.text);
        if (p.kind == CommaPiece::Row) s += " " + fields.join('|');
        if (p.kind == CommaPiece::TwoWays) s += " " + QString::number(p.quotedField);
        if (p.kind == CommaPiece::OtherSeparator) s += p.separator == '\t' ? " <TAB>" : " " + QString(QChar(p.separator));
        if (p.kind == CommaPiece::FileCut && p.mayBeCut) s += " (its last field perhaps)";
        out.pieces << s.replace("\r", "<CR>").replace("\n", "<LF>");
    }
    return out;
}

TEST(CommaFile, AFileIsReadWholeByTheOneFormItIsIn) {
    const struct {
        const char* what;
        QByteArray file;
        CommaForm form;
        QStringList pieces;
    } cases[] = {
        {"an export: a value's line break and comma in quotes", "1,\"Ann\r\nLee\",x,y,\r\n2,\"Lee, Bo\",x,y,\r\n",
         CommaForm::Quoted, {"1-2: row 1|[Ann<CR><LF>Lee]|x|y", "3: row 2|[Lee, Bo]|x|y"}},
        {"a spreadsheet's cell whose rest reads as a row", "S1,\"Chen Wei\r\nmobile,0912345678,home\",Sales\r\nS2,Bo,Ops\r\n",
         CommaForm::Quoted, {"1-2: row S1|[Chen Wei<CR><LF>mobile,0912345678,home]|Sales", "3: row S2|Bo|Ops"}},
        {"a sheet that stops padding", "a,b,c,\r\nd,e,f,\r\ng,h\r\n", CommaForm::Quoted,
         {"1: row a|b|c", "2: row d|e|f", "3: row g|h"}},
        {"an older export's row a name's line break cut", "1,2,3,4,\r\n5,Ann\r\nLee,7,8,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2-3: cut row", "4: row 9|10|11|12"}},
        // Read in quotes, each pair of ditto marks would take the rows between
        // them into one value.
        {"an older export's ditto marks", "1,\",3,4,\r\n5,\",7,8,\r\n", CommaForm::Bare,
         {"1: row 1|\"|3|4", "2: row 5|\"|7|8"}},
        {"an odd ditto mark before a cut row", "1,\",3,4,\r\n5,Bo\r\nLee,\",7,\r\n9,10,11,12,\r\n", CommaForm::Bare,
         {"1: row 1|\"|3|4", "2-3: cut row", "4: row 9|10|11|12"}},
        {"two ditto marks across a cut row", "1,\",3,4,\r\n5,Bo\r\nLee,\",7,\r\n9,10,11,12,\r\n", CommaForm::Bare,
         {"1: row 1|\"|3|4", "2-3: cut row", "4: row 9|10|11|12"}},
        {"ditto marks in the first field", "\",2,3,4,\r\n\",6,7,8,\r\n", CommaForm::Bare,
         {"1: row \"|2|3|4", "2: row \"|6|7|8"}},
        // Read in quotes one row with a value over two lines; read as they
        // stand, two rows: neither line is taken as a row.
        {"a value over lines each a whole row as it stands", "1,2,3,4,\r\n5,\"a,b,c,\r\nd,e\",7,8,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2: two ways 1", "3: two ways 1", "4: row 9|10|11|12"}},
        {"quotes no value needs, either way", "1,\"x\",3,4,\r\n", CommaForm::Bare, {"1: two ways 1"}},
        {"an older export's comma in a value", "1,2,3,4,\r\n1,2,3,4,\r\n1,2,x,y,4,\r\n", CommaForm::Bare,
         {"1: row 1|2|3|4", "2: row 1|2|3|4", "3: wider"}},
        {"CR, CR CR LF and LF line ends", "a,b,\rc,d,\r\r\ne,f,\n", CommaForm::Bare,
         {"1: row a|b", "2: row c|d", "3: row e|f"}},
        {"a file cut in its last row", "1,2,3,4,\r\n5,6", CommaForm::Bare, {"1: row 1|2|3|4", "2: cut"}},
        {"an export cut inside a value in quotes", "1,\"a,b\",3,4,\r\n5,\"Lee, A", CommaForm::Quoted,
         {"1: row 1|[a,b]|3|4", "2: cut"}},
        // A spreadsheet writes no comma after a row's last field: a last line
        // without its line end and with fewer fields than the rows is cut.
        {"a spreadsheet's list cut inside its last row", "a,b,c,d\r\ne,\"f, g\",h,i\r\nE3,3000", CommaForm::Quoted,
         {"1: row a|b|c|d", "2: row e|[f, g]|h|i", "3: cut"}},
        // Where the file's other lines end, a last line without its end may
        // be cut inside its last field ("h" of "hat"): nothing tells.
        {"a spreadsheet's last row without its line end", "a,b,c,d\r\ne,\"f\",g,h", CommaForm::Quoted,
         {"1: row a|b|c|d", "2: cut (its last field perhaps)"}},
        // Whole by the file's own form: the comma after its last field, as
        // the rows before it; the quote closing its last value.
        {"an export's last row without its line end", "1,2,3,4,\r\n5,6,7,8,", CommaForm::Bare,
         {"1: row 1|2|3|4", "2: row 5|6|7|8"}},
        {"a spreadsheet's last row closing in quotes", "a,b,c,\"d\"\r\ne,f,g,\"h, i\"", CommaForm::Quoted,
         {"1: row a|b|c|[d]", "2: row e|f|g|[h, i]"}},
        {"a spreadsheet's last row ending in a blank cell's comma", "a,\"b, x\",c,\r\nd,e,f,", CommaForm::Quoted,
         {"1: row a|[b, x]|c", "2: row d|e|f"}},
        {"a last row closing in quotes before its last field", "a,b,\"c\",d\r\ne,f,\"g\"", CommaForm::Quoted,
         {"1: row a|b|[c]|d", "2: cut"}},
        {"a last row ending in a comma before its last field", "a,\"b, x\",c,d,\r\ne,f,", CommaForm::Quoted,
         {"1: row a|[b, x]|c|d", "2: cut"}},
        {"an export of one line without its end", "1,2,3,4,", CommaForm::Bare, {"1: row 1|2|3|4"}},
        // Among lines that end in their comma, as an export writes them, a
        // line without it is a row a line break cut; a whole row after it is
        // no rest of it. A line that ends in it is a short row.
        {"a short row without its comma between whole ones", "1,2,3,4,\r\n5,6,7\r\n9,10,11,12,\r\n",
         CommaForm::Quoted, {"1: row 1|2|3|4", "2: cut row", "3: row 9|10|11|12"}},
        {"a short row with its comma between whole ones", "1,2,3,4,\r\n5,6,7,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2: row 5|6|7", "3: row 9|10|11|12"}},
        // A title of one field over an earlier export's rows reads as that
        // export's row cut in its first value.
        {"a title over whole rows", "Staff\r\n1,2,3,4,\r\n5,6,7,8,\r\n", CommaForm::Bare,
         {"1-2: cut row", "3: row 5|6|7|8"}},
        {"a title over a spreadsheet's rows", "Staff\r\n1,2,3,4\r\n5,6,7,8\r\n", CommaForm::Quoted,
         {"1: row Staff", "2: row 1|2|3|4", "3: row 5|6|7|8"}},
        // Lists pasted one after another: rows without their comma, then rows
        // that end in it (a blank last cell).
        {"short rows without their comma before whole ones", "1,2\r\n3,4\r\n5,6,7,8,\r\n9,10,11,12,\r\n",
         CommaForm::Quoted, {"1: row 1|2", "2: row 3|4", "3: row 5|6|7|8", "4: row 9|10|11|12"}},
        {"a row cut in a value whose rest held a comma", "1,2,3,4,\r\n5,Ann\r\nLee, Jr,7,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2-3: cut row", "4: row 9|10|11|12"}},
        // Rows of another separator among comma rows: refused by line.
        {"a semicolon row among comma rows", "1,2,3,4\r\nE1;300001;Chen;Ops;12,50\r\n5,6,7,8\r\n",
         CommaForm::Quoted, {"1: row 1|2|3|4", "2: other separator ;", "3: row 5|6|7|8"}},
        {"a tab row among an export's rows", "1,2,3,4,\r\nE1\t300001\tChen\tOps\t12,50\r\n5,6,7,8,\r\n",
         CommaForm::Quoted, {"1: row 1|2|3|4", "2: other separator <TAB>", "3: row 5|6|7|8"}},
        {"tabs in a value among more commas", "1,a\tb\tc,3,4,\r\n5,6,7,8,\r\n", CommaForm::Bare,
         {"1: row 1|a\tb\tc|3|4", "2: row 5|6|7|8"}},
        // Rows that end in their comma with fewer fields than others are rows;
        // the one whose next line brings it to the width exactly is cut.
        {"short rows ending in their comma around whole ones", "1,2,\r\n3,4,5,6,\r\n7,8,9,10,\r\n11,12,13,\r\n",
         CommaForm::Quoted, {"1: row 1|2", "2: row 3|4|5|6", "3: row 7|8|9|10", "4: row 11|12|13"}},
        {"a blank last column padded up to a row, not after", "1,2,3,,\r\n4,5,6,,\r\n7,8,9,\r\n10,11,12,\r\n",
         CommaForm::Quoted, {"1: row 1|2|3|", "2: row 4|5|6|", "3: row 7|8|9", "4: row 10|11|12"}},
        // Lists pasted one after another, each of its own width: row by row.
        {"lists of two widths, each row ending in a comma", "1,2,\r\n3,4,\r\n5,6,7,\r\n8,9,10,\r\n",
         CommaForm::Quoted, {"1: row 1|2", "2: row 3|4", "3: row 5|6|7", "4: row 8|9|10"}},
        {"a list without commas after its rows before an export's",
         "a,b\r\nc,d\r\n1,2,3,4,\r\n5,6,7,8,\r\n9,10,11,12,\r\n", CommaForm::Quoted,
         {"1: row a|b", "2: row c|d", "3: row 1|2|3|4", "4: row 5|6|7|8", "5: row 9|10|11|12"}},
        // A row of another width alone between rows of one is no list's: a
        // value in quotes that took the row's commas, read bare.
        {"a value in quotes taking a row's commas", "1,2,3,4,\r\n5,\"6,7\",8,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2: two ways 1", "3: row 9|10|11|12"}},
        // Cut in a value whose rest held a comma: the rest reads as a row of
        // another width after it.
        {"a row cut in a value whose rest reads as a row of another width",
         "1,2,3,4,\r\n5,Ann\r\nLee, Jr,7,8,9,\r\n10,11,12,13,\r\n", CommaForm::Bare,
         {"1: row 1|2|3|4", "2-3: cut row", "4: row 10|11|12|13"}},
        {"a short row the next line brings to the width", "1,2,3,4,\r\n5,6,\r\n7,8,\r\n9,10,11,12,\r\n",
         CommaForm::Bare, {"1: row 1|2|3|4", "2-3: cut row", "4: row 9|10|11|12"}},
        {"a list with a semicolon in each row's name", "1,Chen; Li,3,4,\r\n2,Bo; Wu,3,4,\r\n", CommaForm::Bare,
         {"1: row 1|Chen; Li|3|4", "2: row 2|Bo; Wu|3|4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readFile(c.file, 4);
        EXPECT_EQ(int(r.form), int(c.form)) << r.quotedStops.toStdString() << " / " << r.bareStops.toStdString();
        EXPECT_EQ(r.pieces, c.pieces) << r.pieces.join("\n").toStdString();
    }
}

// A file of one row without its line end, as a text editor or a one-line
// script writes it, is read as it stands, whatever the table's width: nothing
// in it tells it was cut.
TEST(CommaFile, AFileOfOneRowIsReadAsItStands) {
    const struct {
        QByteArray file;
        const char* row;
    } files[] = {
        {"E1,300001,Chen,Ops", "1: row E1|300001|Chen|Ops"},
        {"\"E1\",\"300001\",\"Chen\",\"Ops\"", "1: row [E1]|[300001]|[Chen]|[Ops]"},
        {"E1,300001,Chen,Ops,", "1: row E1|300001|Chen|Ops"},
        {"E1,300001", "1: row E1|300001"},
        {"\xEF\xBB\xBF" "101,Gate,1,11", "1: row 101|Gate|1|11"},
        {"\r\n\r\nE1,300001,\"Chen\r\nWei\",Ops", "3-4: row E1|300001|[Chen<CR><LF>Wei]|Ops"},
    };
    for (const int columns : {4, 10})
        for (const auto& f : files) {
            SCOPED_TRACE(QString("%1 columns: %2").arg(columns).arg(QString::fromUtf8(f.file)).toStdString());
            const Read r = readFile(f.file, columns);
            EXPECT_EQ(r.pieces.filter("row"), QStringList{f.row}) << r.pieces.join("\n").toStdString();
        }
}

// A file that fits neither form is not read, and where each stops fitting
// is named.
TEST(CommaFile, AFileOfNeitherFormIsNamedWhereEachStopsFitting) {
    const Read r = readFile("a,b\r\nc,\"d\r\ne,f\r\n", 4);
    EXPECT_EQ(int(r.form), int(CommaForm::Neither));
    EXPECT_EQ(r.quotedStops.toStdString(), "line 2: a value in quotes begins here that no quote closes");
    EXPECT_TRUE(r.bareStops.startsWith("line 1: no comma ends this line")) << r.bareStops.toStdString();
}

// A list whose rows split at semicolons (a spreadsheet's where the comma is
// the decimal sign), tabs or "|" is read in no form: never at the commas its
// values hold, whatever title, total or one-cell row it holds.
TEST(CommaFile, AListSplitAtAnotherCharacterIsReadInNoForm) {
    const struct {
        QByteArray file;
        const char* separator;
    } files[] = {
        {"E1;300001;Chen;Ops;12,50\r\nE2;300002;Bo;Sales;7,25\r\n", "semicolons"},
        {"S1;300001;\"Chen Wei\nmobile,0912345678,home\";Sales\nS2;300002;Bo;Ops\n", "semicolons"},
        {"\"E1\";\"300001\";\"Chen\";\"Ops\";12,50\n", "semicolons"},
        {"E1;300001;Chen;Ops\nE2;3000", "semicolons"},
        {"Staff\nE1;300001;Chen;Ops;12,50\nE2;300002;Bo;Sales;7,25\n", "semicolons"},
        {"E1;300001;Chen;Ops;12,50\nE2;300002;Bo;Sales;7,25\nTotal;;;;19,75\n", "semicolons"},
        {"E1;300001;Chen;Ops;12,50\nE2;300002;Bo;Sales;7,25\nS3\nE4;300004;Di;Ops;1,00\n", "semicolons"},
        {"E1\t300001\tChen\tOps\t12,50\r\nE2\t300002\tBo\tSales\t7,25\r\n", "tabs"},
        {"\xEF\xBB\xBFStaff\rE1\t300001\tChen\tOps\t12,50\rE2\t300002\tBo\tSales\t7,25\r", "tabs"},
        {"E1|300001|Chen|Ops|12,50\nE2|300002|Bo|Sales|7,25\n", "\"|\""},
        {"E1|300001|\"Chen, Wei\"|Ops\nE2|300002|Bo|Sales\n", "\"|\""},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.file.toStdString());
        const Read r = readFile(c.file, 10);
        EXPECT_EQ(int(r.form), int(CommaForm::Neither));
        EXPECT_TRUE(r.separator.startsWith(QString("the rows of the file have their fields separated by ") +
                                           c.separator + ", not commas"))
            << r.separator.toStdString();
    }
    // As many rows or more with commas between fields: comma text, each row
    // of another separator refused on its own.
    Read r = readFile("E1;300001;Chen;Ops\nE2,300002,Bo,Ops\n", 10);
    EXPECT_TRUE(r.separator.isEmpty());
    EXPECT_EQ(r.pieces, (QStringList{"1: other separator ;", "2: row E2|300002|Bo|Ops"}));
    EXPECT_TRUE(readFile("E1,3;1,a,b,c,\nE2,3;2,d,e,f,\n", 10).separator.isEmpty());
    EXPECT_TRUE(readFile("1,Chen; Li,3,4,\r\n2,Bo|Wu,3,4,\r\n", 10).separator.isEmpty());
    r = readFile("S1,300001,\"R\tD\tE\tF\",Ops\r\n", 10);
    EXPECT_TRUE(r.separator.isEmpty());
    EXPECT_EQ(r.pieces, (QStringList{"1: row S1|300001|[R\tD\tE\tF]|Ops"}));
}

// Where the table tells which fields it can hold, a row votes for the
// character its fields stand in the table's columns at: a comma list whose
// descriptions hold semicolons is comma text; a semicolon list whose numbers
// hold decimal commas, or whose rows hold one semicolon and one comma, is
// not.
TEST(CommaFile, TheTableTellsWhichCharacterARowsFieldsStandBetween) {
    // A door list: its first field a door number, its third an address.
    const auto doors = [](const QList<kva::CommaField>& f) {
        static const QRegularExpression digits("^[0-9]{1,3}$");
        return (!f.isEmpty() && !f[0].text.trimmed().isEmpty() && !digits.match(f[0].text.trimmed()).hasMatch()) ||
               (f.size() > 2 && !f[2].text.trimmed().isEmpty() && !digits.match(f[2].text.trimmed()).hasMatch());
    };
    const QByteArray described = "101,Lobby; B1; east\r\n102,Yard; north; gate\r\n103,Store; B2\r\n";
    Read r = readFile(described, 33, 1 << 20, doors);
    EXPECT_TRUE(r.separator.isEmpty()) << r.separator.toStdString();
    EXPECT_EQ(r.pieces,
              (QStringList{"1: row 101|Lobby; B1; east", "2: row 102|Yard; north; gate", "3: row 103|Store; B2"}));
    // Told nothing, the counts decide: more semicolons than commas.
    EXPECT_FALSE(readFile(described, 33).separator.isEmpty());
    // One such row among others: a row, not another separator's.
    r = readFile("101,Gate,1,11\r\n102,Lobby; B1; east,1,12\r\n", 33, 1 << 20, doors);
    EXPECT_EQ(r.pieces, (QStringList{"1: row 101|Gate|1|11", "2: row 102|Lobby; B1; east|1|12"}));
    for (const QByteArray& semicolons :
         {QByteArray("101;Gate;1;11\r\n102;Yard;1;12\r\n"), QByteArray("101;1,50\r\n102;2,25\r\n"),
          QByteArray("101;Gate, east;1;11\r\n")}) {
        SCOPED_TRACE(semicolons.toStdString());
        EXPECT_TRUE(readFile(semicolons, 33, 1 << 20, doors)
                        .separator.startsWith("the rows of the file have their fields separated by semicolons"));
    }
    // A row's own verdict, as the export names a row that will not read back.
    EXPECT_EQ(kva::commaRowSeparator("101,Lobby; B1; east", doors), 0);
    EXPECT_EQ(kva::commaRowSeparator("101,Lobby; B1; east"), ';');
    EXPECT_EQ(kva::commaRowSeparator("101;1,50", doors), ';');
}

// The second reading reads the bytes the decision was made on: what another
// program appends meanwhile is not read, and a file cut or rewritten in place
// meanwhile (the same form, or another separator) fails before any row of
// the bytes it changed is handed out.
TEST(CommaFile, TheSecondReadingReadsWhatTheFormWasDecidedOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.txt");
    // Rows past the first block the reading checks, so that a change after it
    // is met once rows were handed out.
    QByteArray whole;
    for (int i = 0; i < 4000; ++i) whole += QByteArray::number(300000 + i) + ",Name " + QByteArray::number(i) + ",x,y,\r\n";
    const struct {
        const char* what;
        QByteArray (*change)(const QByteArray&);
        bool append;
        const char* error;  // empty: read whole
    } changes[] = {
        {"appended", [](const QByteArray&) { return QByteArray("9,\"Ann\r\n300099,x\",y,z,\r\n"); }, true, ""},
        {"cut", [](const QByteArray&) { return QByteArray("1,2,"); }, false, "another program cut or replaced it"},
        {"a name made longer",
         [](const QByteArray& b) { return QByteArray(b).replace("Name 7,", "Name 7abc,"); }, false,
         "another program rewrote it meanwhile"},
        {"a late name changed in place",
         [](const QByteArray& b) { return QByteArray(b).replace("Name 3999,", "Name 39,9,"); }, false,
         "another program rewrote it meanwhile"},
        {"saved with semicolons", [](const QByteArray& b) { return QByteArray(b).replace(',', ';'); }, false,
         "another program rewrote it meanwhile"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole);
        f.close();
        kva::ImportFile file;
        QString why;
        ASSERT_TRUE(file.open(path, &why));
        kva::CommaFileReader reader(file, {}, {4, 1 << 20, {}});
        ASSERT_TRUE(reader.decide());
        ASSERT_EQ(int(reader.form()), int(CommaForm::Bare));
        // Rewritten in place: the same file, from its first byte.
        ASSERT_TRUE(f.open(c.append ? QIODevice::Append : QIODevice::ReadWrite));
        if (!c.append) {
            const QByteArray now = c.change(whole);
            f.write(now);
            if (now.size() < whole.size()) f.resize(now.size());
        } else {
            f.write(c.change(whole));
        }
        f.close();
        QStringList rows;
        qint64 handed = 0;
        for (CommaPiece p = reader.next(); p.kind != CommaPiece::End; p = reader.next()) {
            ++handed;
            // Every row handed out is one the file held when it was decided on.
            ASSERT_EQ(int(p.kind), int(CommaPiece::Row)) << p.line;
            ASSERT_EQ(p.fields.size(), 4);
            EXPECT_EQ(p.fields[0].text, QString::number(300000 + p.line - 1));
            EXPECT_EQ(p.fields[1].text, "Name " + QString::number(p.line - 1));
        }
        if (*c.error) {
            EXPECT_EQ(int(reader.status()), int(kva::CommaFileReader::Failed));
            EXPECT_TRUE(reader.error().contains(c.error)) << reader.error().toStdString();
            EXPECT_LT(handed, 4000);
        } else {
            EXPECT_EQ(int(reader.status()), int(kva::CommaFileReader::Reading));
            EXPECT_EQ(handed, 4000);
        }
    }
}

// A value in quotes longer than a row may be is refused whole without being
// held, and the row after it is read; a quote that never closes ends the
// quoted reading of a file of any length.
TEST(CommaFile, ALongValueIsRefusedWithoutBeingHeld) {
    QByteArray file = "1,\"";
    for (int i = 0; i < 2000; ++i) file += QByteArray(100, 'x') + "\r\n";
    file += "\",3,4,\r\n5,6,7,8,\r\n";
    Read r = readFile(file, 4, 64 * 1024);
    EXPECT_EQ(int(r.form), int(CommaForm::Quoted));
    EXPECT_EQ(r.pieces, (QStringList{"1-2001: too long", "2002: row 5|6|7|8"}));

    QByteArray open = "1,\"2,3,4,\r\n";
    for (int i = 0; i < 20000; ++i) open += "5,6,7,8,\r\n";
    r = readFile(open, 4);
    EXPECT_EQ(int(r.form), int(CommaForm::Bare));
    EXPECT_EQ(r.pieces.size(), 20001);
    // Bare, the quote is a character of the line like any other.
    EXPECT_EQ(r.pieces.first(), "1: row 1|\"2|3|4");
}

} // namespace
