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

// Whether a field (or a value about to be written as one) begins with a
// double quote. The layout has no quoting, but a spreadsheet saving comma
// text puts a value holding a comma, a quote or a line break in quotes:
// split at every comma, the quoted name "Lee, Ann" gives two fields, `"Lee`
// and ` Ann"`, and every field after them moves one column on (a name into the department, a
// start date into the end date). A value of ours that begins with a quote
// cannot be told from such a field. Both programs' imports refuse the row,
// naming the column; their exports refuse or list such a value.
bool beginsQuoted(const QString& field);
// The first field of a line split at its commas that beginsQuoted, -1 when
// none does.
qsizetype firstQuotedField(const QStringList& fields);

} // namespace kva
