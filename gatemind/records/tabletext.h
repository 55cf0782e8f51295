#pragma once
// A table as comma text, the layout sites exchange with older programs: one
// line per row ended by CR LF, every field followed by a comma (so a line
// ends in one), Null written as one blank, an optional first line of column
// names. Dates are written as the console shows them ("YYYY/MM/DD
// HH:mm:ss") and read back in any stored form.
//
// A value the layout cannot hold as it stands (one holding a comma or a
// line break, one blank, one beginning with a double quote that would read
// as quoting) is written in double quotes, as a spreadsheet does
// (kva::commaField); every other value as it is, so the files older programs
// wrote and read keep their form. The import reads such quotes back, a
// value's line breaks included, and a spreadsheet's comma text with them.
//
// The import reads a file by the one form the whole file is in
// (kva::CommaFileReader): comma text in quotes, as a spreadsheet and this
// export write it, or the bare lines earlier releases' exports wrote. What
// the export writes that still does not read back (a NUL, characters the
// legacy code page lacks, a row the import refuses: a card that is none, a
// door the site does not have, a date that is none; a row longer than the
// import holds) it counts and names by kind, with its rows.
#include "gatemind/records/recordexport.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace gm {

struct TableTextOutcome {
    bool ok = false;
    bool stopped = false;  // stopped by the operator (an import is then taken back)
    int rows = 0;          // exported rows, or imported (added) rows that stay in the table
    int held = 0;          // import: rows the table holds already (a person of the card and staff
                           // number, a card in the group the line gives)
    bool looksForHeld = false;  // import: the table's rows are looked for among those held (the
                                // employees, the groups); any other line is added as a new row
    int skipped = 0;       // import: empty lines, the header, a row a taken-back run left
    int rejected = 0;      // import: lines refused
    QStringList notes;     // import: "line n: why" (or "lines n-m: why") of every refused line;
                           // a file that fits neither form: where it stops fitting each;
                           // export: each kind of value that does not read back as it
                           // is, with how many rows and which
    int unreadable = 0;    // export: the rows that do not read back as they are
    QString remark;        // import: what the operator is to know of the rows stored, however the run
                           // ended (people whose cards were stored as written, no door's width known)
    QString error;         // why the run failed as a whole
};

// Appends every row of table to path (made when missing), in table (rowid)
// order. A table that holds a secret (kva::holdsSecret: the employees' PINs,
// the doors' and accounts' passwords) is written as a site file: the file
// and the folders made for it for their owner only. legacy: the site's
// legacy code page instead of UTF-8; a value with characters it lacks
// (written as "?") is counted. A stop keeps the rows written; a write that
// fails (a full disk, a file size limit) takes back what this export
// appended, and error names the cause and what became of the file
// (failedWriteText).
TableTextOutcome ExportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 bool legacy = false, const StopCheck& stop = {}, const ProgressCheck& progress = {});

// Imports comma text into table in short chunks (kva::db::ChunkedWrite), so
// the record collection stores its swipes meanwhile. The file is read whole
// first, to tell its form (kva::CommaFileReader), holding no lock: a file
// that fits neither form adds nothing and fails (notes say where it stops
// fitting each), and so does one whose rows have their fields between
// semicolons (a spreadsheet's save where the comma is the decimal sign),
// tabs or "|", decided from the whole file whatever title or total row it
// holds, never read at the commas its values hold; error names the file
// and the separator. Which character a row's fields stand between is told
// by the table first: split at it, the fields hold in the columns the
// import reads (the card, the door, a date, a time of day) nothing those
// columns never hold, split at the other they do; so a comma list whose
// descriptions hold semicolons is a comma list. The rows are read from the bytes the form was decided
// on: what another program appends meanwhile is not read, and a file
// rewritten in place meanwhile fails the import (error says so) before a
// row of the changed bytes is stored. Then every row is read by that form
// alone: in quotes, a value's line breaks are its own and a row with fewer
// fields than the table is a row, but for an export's line without its
// comma before rows that end in one (a line break inside a value cut it);
// bare, a row a line break in a value cut over lines, a line that reads two
// ways and a line of more fields than the file's rows are refused by line.
// A row whose fields stand between another separator, and a last line
// without the line end the file's other lines have (it may be cut inside
// its last field) unless the file's form shows it whole (it ends in the
// comma the row before it ends in, with as many fields, or in the quote
// closing its last value), are refused by line. A file of one row is read
// as it stands. For a table with a counter column (the records) a stop or a
// failure of the database takes back what the import added and leaves what
// others stored meanwhile; should that fail too, rows says how many imported
// rows stay and error why. The employees' committed chunks stay on a stop or
// a failure: rows says how many, and error says so (a stop that kept some is
// no clean stop). Field i goes to column i of the table; a row that a column
// refuses (a date that is none, a control character but a tab in a field as
// it stands, a NUL in quotes) or the table refuses is rejected, counted and
// noted with its line (or lines); the rest go in. A file of which no line is
// a row (every line refused, none of an employee already there) adds nothing
// and fails (error names the file; notes name the lines).
//
// Fields are stored as the file holds them, blanks around them included;
// the ones the import looks up or reads (the card, the door, a card's group,
// a date) are read without those blanks. One blank as it stands is Null.
//
// Employee (employees): the card number (field 2) must be one a person can
// be given (PersonCardRefusal); it is normalised once to cardWidth digits
// (0: as written; a longer card keeps its last digits, which must still be a
// card) for both the look-up and the new row. kDoorsCardWidth: the width the
// site's doors are set to (Door.CardDigits), as they read a card: where they
// are set to several, a card of one of those widths is read as written and
// one of any other length is refused (which it is cannot be told); where no
// door's width is set (a site without doors yet), a card is stored as
// written, a person held under the same digits but for leading zeros is the
// card's, and remark says that a card a spreadsheet saved without its
// leading zeros is stored shorter than the doors will read it. A card
// already present is held (counted in held) when the staff number (EmpID)
// the line gives is the person's, or either is not given (digits alike but
// for leading zeros are one number); one held by another staff number is
// refused and named. Each new employee gets its Encode row in time group
// "1", and a line without the date fields gets Startdate and EnableDate
// today and DisableDate 2100/12/31. Access (records): the card must be one a swipe
// can carry (RecordCardRefusal), DoorNo a door of the Door table and Date a
// date with its time. Door (the doors themselves): DoorNo is one to three
// digits. Any other table: every line is a new row (a counter column
// numbers itself); a line whose DoorNo names no door of the Door table is
// refused. A time of day "HHmm" (Keyin's STime and ETime, OnTimeRev's
// starttime and endtime, SwitchCard's ttime) is one to four digits of any
// script (kva::readHHmm), stored as its four ASCII digits; any other text
// there is refused. A row is read as UTF-8, or in the legacy code page when it
// is not UTF-8; one neither reads whole is refused, and so is a row the file
// ends inside.
//
// path is a file or a named pipe (kva::ImportFile: read until its writer
// closes it, the stop heard while it waits); a device, a socket or a folder
// is refused.
// The road of ImportTableText into a table with a counter (the records), as
// the start names it when a crash cut it.
inline constexpr char kTableImportRoad[] = "The table text import";
// ImportTableText's cardWidth: the card width of the site's doors.
inline constexpr int kDoorsCardWidth = -1;
TableTextOutcome ImportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 int cardWidth = 0, const StopCheck& stop = {}, const ProgressCheck& progress = {});

} // namespace gm
