#pragma once
// One line of the comma text both programs import (each field followed by a
// comma, each line ended by CR LF) from a file an operator supplies: the text
// it holds, or why it holds nothing that may be stored. One rule for the
// console's table import and the attendance maintenance import alike.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kva {

enum class CommaLine {
    Text,        // *text holds the line
    Cut,         // the file ends inside it: no line end and no comma after its last field
    Unreadable,  // neither UTF-8 nor the legacy code page reads every byte of it
};

// bytes: the line without its line end; ended: whether a line end (CR or LF)
// followed it. Only a file's last line can lack one: it is whole when it ends
// in the comma after its last field, else the file was cut inside it (a
// short row or a letter cut in half), and the fields it has are not what the
// row said.
//
// A line is UTF-8 when its bytes are valid UTF-8 (a byte-order mark before
// them is dropped), else the site's legacy code page. A line that mixes the
// two (one field typed in each) or holds bytes neither knows is unreadable:
// U+FFFD in place of what it said would store text the file never held.
// An unknown code page reads as decodeLegacy does (Latin-1, logged).
CommaLine readCommaLine(const QByteArray& bytes, bool ended, QString* text);

// Whether a field holds a control character (a NUL, a tab, a line end among
// them), which no stored text holds: such bytes are no text (a binary file,
// a damaged one). Both programs' imports refuse the row and name the field
// ("<column> holds a control character").
bool holdsControl(const QString& field);

// Whether a value about to be written begins with a double quote. The
// attendance program's text export writes every value as it stands, and so
// refuses one its import would read as a value in quotes (a spreadsheet's,
// see CommaFileReader) rather than as itself.
bool beginsQuoted(const QString& field);

// A value as a note or a refusal names it: its line breaks and NULs as
// codes ("<CR>", "<LF>", "<NUL>"), so the note stays one line.
QString shownValue(QString text);

// ---- the console's table layout: the same lines, values in quotes where
// they need them ----
//
// A value holding a comma, a line break or another control character but a
// tab, a value of one blank (the layout's Null is one blank as it stands),
// and a value beginning with a double quote that would read back as a
// quoted one, is written in double quotes, each quote in it doubled, as a
// spreadsheet writes comma text; every other value is written as it is, as
// the layout always wrote it, so older files and the programs that read the
// layout by its commas alone see what they always saw.
//
// Read back, a field that begins with a double quote is a value in quotes
// when its closing quote is followed by the comma after the field or by the
// line's end (a line break inside the quotes is the value's own). Any other
// field is read as it stands, up to the next comma: `"Ace" Lee` (a quote
// closed inside the value) is an earlier export's value, as it was written.

// One field of a line as read: its text, and whether it stood in quotes
// (then `text` is what the quotes held, each doubled quote made one).
struct CommaField {
    QString text;
    bool quoted = false;
};

struct CommaSplit {
    QList<CommaField> fields;  // the empty part after a final comma included
    // The text ends inside a value in quotes: its line goes on in the file's
    // next one (or the quote was no quoting; see Unclosed).
    bool open = false;
    bool endsWithComma() const { return fields.size() > 1 && !fields.last().quoted && fields.last().text.isEmpty(); }
};
enum class Unclosed {
    Open,  // a quote that does not close ends the split, open
    AsIs,  // the field is read as it stands, up to the next comma
};
// Splits one line of the layout (line breaks inside quoted values included)
// into its fields. separator: the character between fields, when a row is
// read as a list saved with another one (a semicolon) would be.
CommaSplit splitCommaText(const QString& text, Unclosed unclosed = Unclosed::Open, QChar separator = u',');
// The value as a field of a line: as it is, or in quotes when it needs them.
QString commaField(const QString& value);
// Whether a field holds what no value read from a file holds: as it stands,
// a control character but a tab (tabs are text, older databases' names hold
// them); in quotes, a NUL (a line break and other control characters are
// then the value's own).
bool holdsNoText(const CommaField& field);

} // namespace kva
