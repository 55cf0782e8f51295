#pragma once
// A comma text file read whole by one form, the one both programs' table
// imports read.
//
// Such a file comes in one of two forms, and never mixes them:
// - in quotes: comma text as a spreadsheet saves it and as today's exports
//   write it. A field that begins with a double quote is a value in quotes
//   up to the quote that closes it (followed by a comma, the line's end or
//   the file's end), each doubled quote in it one; a line break inside the
//   quotes is the value's own. A field that begins with a quote closed on
//   its own line by other text than a comma (`"Ace" Lee`) is read as it
//   stands, as the exports write such a value. A row may end in the comma
//   after its last field (an export writes every row so; a spreadsheet where
//   its last cell is blank) or not; a row with fewer fields than the table
//   is a row (the columns it does not reach are left as a new row leaves
//   them), but in a file most of whose lines end in their comma (an
//   export's), a row without it, fewer fields than the rows with it and
//   one of them after it, is a row a line break inside a value cut (a
//   spreadsheet that stops padding its rows never starts again), unless a
//   row next to it has no comma and as many fields either: the rows of
//   another list pasted into the file. Lists of several widths pasted one
//   after another are read row by row, each row by its own fields.
// - bare: the lines the older releases' exports wrote, every value as it
//   stood and followed by a comma, so that every row ends in one. A quote is
//   a character like any other; a value's comma moved the fields after it
//   and its line break cut its row over lines, neither of which can be read
//   back. A line that ends in its comma with fewer fields than the file's
//   rows is a row (a spreadsheet that stops padding its rows, a person
//   without dates), unless the lines after it bring it to the file's width
//   exactly: then a line break at the start of a value cut it.
// A file whose rows have their fields between another character (a
// semicolon, as a spreadsheet saves a list where the comma is the decimal
// sign; a tab; "|") is read in neither form: read at its commas, values
// would be cut in two ("12,50") and their halves taken for other fields. It
// is decided from the whole file: each row votes for the character its
// fields stand in the table's columns at. Where the table is told
// (CommaFileLimits::refuted), a row split at one of them into fields a
// column the import reads never holds (a card that is no card, a door the
// site lacks), and at the other into fields that hold none such, votes for
// the other: a comma list's values may hold semicolons ("Lobby; B1; east"),
// a semicolon list's numbers commas ("12,50"). Else it votes for the other
// character when it holds more of it between fields than commas outside its
// values, for the comma when it holds as many commas or more, and a row of
// one field (a title, a row a spreadsheet stopped padding) for neither. The
// other character wins when more rows vote for it than for the comma, so
// one odd row (a title, a total) does not turn the decision
// (separatorRefusal() says why). In a file of comma text, a row that votes
// for another character is refused by line (OtherSeparator).
// Which one a file is, is decided once from the whole file (decide()):
// - read in quotes, the file must close every value in quotes it opens (the
//   file's last line may end inside one: the file was cut there); rows that
//   end in a comma, each short of the one that ends in a comma before them,
//   must not make together exactly as many fields as it (an older export's
//   row that line breaks at the start of values cut, each piece ending in
//   the comma before its break); rows without that comma right before such
//   a row must not make, joined to it as a line break inside a value would
//   have cut them, a row no wider than the table (an older export's row cut
//   in two);
// - read bare, every line must end in a comma, but for a line whose row a
//   line break cut (a later line ends it) and the file's last line (the file
//   was cut there).
// A file that fits only one form is read by it. One that fits both is read
// by the one that takes more of its lines as rows: read bare, a row cut over
// lines, a line of more or fewer fields than the file's rows and a line
// holding a value in quotes that needs them is no row; read in quotes, a row
// of more fields than the table is none, and neither is one holding a value
// that begins and ends with a comma or whose lines read bare as whole rows
// each: an older file's ditto marks (a double quote alone as a field) pairing
// up as quotes and taking the lines between them into one value. Where both
// take as many, it is read bare, where what reads two ways is refused: a
// line holding a value in quotes, and, where the file fits in quotes too,
// every line of a value in quotes over lines that are each a whole row as
// they stand (but for ditto marks pairing up: those lines are the older
// file's rows). A file that fits neither is not read at all: decide() names
// where it stops fitting each form.
//
// Then next() hands out the file piece by piece, read by that form alone:
// rows, and what is refused by line (every line of it named: a line too
// long or no code page reads, a row whose fields stand between another
// character, the file cut inside a row: its last line without the line end
// its other lines have (a writer stopped inside it, perhaps inside its last
// field: nothing tells), or in quotes that do not close; bare, a row cut
// over lines with its rest, a line read two ways, a line of more fields
// than the file's rows). A last row without its line end that shows by the
// file's own form that it is whole is a row: it ends in a comma as the row
// before it does, with as many commas (bare: as many fields as the file's
// rows), or in the quote that closes its last value, with as many fields as
// the row before it. Read bare, a row a line break cut ends before a whole
// row of the file's width that, joined to it, would be wider than the
// table: that row is no rest of it, and is read as a row. A file of one row
// (a line a text editor or a script wrote without its end) is read as it
// stands: nothing in it tells it was cut. The second
// reading reads the bytes the first one read and no more
// (kva::ImportFile::rewind): what another program appends meanwhile is not
// read by a form decided without it, and a file rewritten meanwhile fails
// the reading before any row of the bytes it changed is handed out. Memory
// stays bounded whatever the file holds: a row is held up to maxRowBytes, a
// cut row's lines up to a count.
#include "common/commatext.h"
#include "platform/importfile.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kva {

enum class CommaForm { Quoted, Bare, Neither };

struct CommaFileLimits {
    int columns = 0;               // the fields a row of the table holds at most
    qint64 maxRowBytes = 1 << 20;  // a line, or a row over several lines, at most
    // Whether fields (the part after a final separator left out), as a row
    // of the table, hold in a column the import reads what that column never
    // holds (a card that is no card, a door the site does not have): then
    // the character they were split at stands inside values, not between
    // fields. An empty or missing value refutes nothing. Empty: the table
    // tells nothing, and the counts of the characters decide.
    std::function<bool(const QList<CommaField>&)> refuted;
};

// A line of the file as read alone, by its number, as a refused row names
// each of its lines.
struct CommaLineRead {
    qint64 number = 0;
    bool blank = false;
    bool readable = true;            // a code page reads it whole
    QList<CommaField> fields;        // split at every comma, the part after a final comma left out
    bool finalComma = false;
};

struct CommaPiece {
    enum Kind {
        Row,         // fields: a row of the file
        Blank,       // an empty line, passed over
        TooLong,     // lines..: longer than maxRowBytes
        Unreadable,  // neither UTF-8 nor the legacy code page reads it whole
        FileCut,     // the file ends inside this row (bare: no comma after its last field, or fewer fields
                     // than the file's rows; in quotes: inside a value in quotes, or before the row's width)
        CutRow,      // bare: a row a line break cut over these lines (lines: each, the first first); in
                     // quotes: an export's row that ends short without its comma, its rest lost
        TwoWays,     // bare: a value in quotes as a spreadsheet writes it, or values as they stand (a
                     // value over lines: each of its lines on its own)
        Wider,       // bare: more fields than the file's rows (a comma inside a value)
        OtherSeparator,  // its fields stand between `separator`, not commas (fields: as read at commas)
        End,
    } kind = End;
    qint64 line = 0, lastLine = 0;  // its first and last line
    QList<CommaField> fields;       // Row (the part after a final comma left out); else as read, where read
    bool finalComma = false;
    qsizetype quotedField = -1;     // TwoWays: the first field that reads two ways (over lines: the one
                                    // the value begins in, on its first line)
    qint64 valueLine = 0, valueLastLine = 0;  // TwoWays over lines: the lines of the value in quotes
    QList<CommaLineRead> lines;     // CutRow: its lines as read alone (the first ones, up to a count; in quotes,
                                    // the first's fields only)
    qint64 linesNotHeld = 0;        // CutRow: its further lines, refused but not held
    int width = 0;                  // CutRow, Wider, FileCut: the fields of the file's rows (FileCut in
                                    // quotes: of the rows that end in a comma)
    bool mayBeCut = false;          // FileCut: as many fields as the file's rows, its last one perhaps cut
    char separator = 0;             // OtherSeparator: ';', '\t' or '|'
};

// The character a row's fields stand between when it is not the comma: the
// one of ';', tab and '|' that the row (its bytes, its line ends inside
// values included), read in quotes at it, holds more of between fields than
// commas outside its values (the most, of several), unless the table
// (refuted) tells the row's fields stand in its columns at commas and not
// at that character; or the one the table tells they stand at where at
// commas they do not; 0 when none. The reader refuses such a row; an export
// names it as one that does not read back.
char commaRowSeparator(QByteArrayView bytes, const std::function<bool(const QList<CommaField>&)>& refuted = {});

class CommaFileReader {
public:
    CommaFileReader(ImportFile& file, const ImportFile::Wait& wait, const CommaFileLimits& limits);
    ~CommaFileReader();
    CommaFileReader(const CommaFileReader&) = delete;
    CommaFileReader& operator=(const CommaFileReader&) = delete;

    enum Status { Reading, Stopped, Failed };
    // Reads the file to its end once and decides its form; false when it
    // was stopped or could not be read (status(), error()). progress: the
    // bytes read so far.
    bool decide(const std::function<void(qint64)>& progress = {});
    CommaForm form() const;
    // Where a file of neither form stops fitting each: "line n: why".
    QString whereQuotedStops() const;
    QString whereBareStops() const;
    // Why a file of neither form is read in none as a whole, its rows being
    // split at another character than the comma (a semicolon); empty when
    // they are not.
    QString separatorRefusal() const;
    // That character (';', '\t' or '|'); 0 when the file is not refused so.
    char otherSeparator() const;

    // The next piece by the decided form (after decide(), for Quoted or
    // Bare); End at the file's end, or once reading failed or was stopped.
    CommaPiece next();
    Status status() const;
    QString error() const;
    // The bytes of the second reading read so far.
    qint64 pos() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kva
