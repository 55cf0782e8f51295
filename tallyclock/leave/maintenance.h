#pragma once
// The maintenance window's bulk work on leave entries (Keyin) and corrected
// swipes (Access rows whose Status is word 163 in any language), as plain
// functions over the connection they are given (the maintenance window runs
// them on a worker with its own): counting and deleting a date range,
// exporting it as comma-ended text lines or a spreadsheet, and importing
// those files back. A range covers whole days, both ends included.
//
// A long run asks its stop check between rows, lines and statements; a
// stopped run ends with word 205 ("Break off") and leaves the tables and the
// target file as they were, except what a long deletion's committed chunks
// removed (it says how much). Long runs hold the write lock only briefly, so
// the console's record collection stores its swipes meanwhile.
//
// Text lines: each value followed by ",", Null written " ,", CR LF at the
// end, no header; UTF-8. Leave lines hold KeyinEntryNbr,
// CardNumber, LeaveNumber, LeaveName, ClerkName, STime, ETime, StartDate,
// EndDate; correction lines the columns of correctionColumns(). The key
// comes first and is never imported. The import reads those lines, and the
// same records as a spreadsheet saves them as comma text (values in quotes),
// by the one form the whole file is in (kva::CommaFileReader). A sheet holds
// the same columns from column A, one record per row from row 2 (row 1 stays
// empty).
#include "tallyclock/shell/names.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace tc {

enum class BulkKind { Leave, Corrections };

// True once the run is to end (an empty check never stops).
using StopCheck = std::function<bool()>;

// The exported and imported columns of each kind, key first.
QStringList leaveColumns();
QStringList correctionColumns();

// ---- deletion ----

struct RangeRequest {
    QDate first, last;
    bool leave = false, corrections = false;
    bool allCards = true;
    QStringList cards;  // the marked cards when !allCards
};
struct RangeCounts {
    qint64 leave = 0, corrections = 0;
};
// Why a range cannot be used ("" when it can): a start after the end (word 3433).
QString rangeRefusal(const QDate& first, const QDate& last);
// The rows a deletion of `r` would remove. A stop gives false with word 205.
bool countRange(QSqlDatabase db, const RangeRequest& r, RangeCounts* counts, QString* error,
                const StopCheck& stop = {});
// Deletes them: found first without the write lock, then deleted by their
// keys in short chunks (a row added in the range meanwhile stays); *deleted
// tells what went. A failure or a stop (checked before each statement; word
// 205) gives false: the chunks committed before it stay deleted, and
// *deleted tells what they took.
bool deleteRange(QSqlDatabase db, const RangeRequest& r, RangeCounts* deleted, QString* error,
                 const StopCheck& stop = {});

// ---- export ----

struct ExportOutcome {
    bool ok = true;
    qint64 rows = 0;
    QString message;  // the reason for the operator when !ok
    bool stopped = false;  // the stop check ended it (then !ok, nothing written)
};
// Whether a file name gets a spreadsheet (".xls" or ".xlsx", any letter case).
bool isSpreadsheetName(const QString& fileName);
// The file an export to the typed name writes: a workbook's name without the
// blanks around it, a text file's as typed. The question before replacing a
// file and the write both go by it, so the file asked about is the one
// written.
QString exportTarget(const QString& typedName);
// Writes the rows of `kind` in [first, last] to fileName: text lines, or a
// workbook for a spreadsheet name, written whole to a new file that replaces
// the target only once complete (kva::WholeFile): a stop (checked between
// rows), a failure or the process's end midway leaves the target as it was,
// or no file, and nothing is ever added to a file. A range without rows
// touches no file. A value the import would not read back as it is refuses
// the export before anything is written: in a text line one holding a comma
// or a control character (a line break, a tab), beginning with a double
// quote (kva::beginsQuoted) or making its line longer than the import reads;
// in a workbook one holding a control character, but a line break in a
// name's cell (ClerkName; Name, DoorDsc, CarNo), which the workbook carries
// and its import reads back. One refusal names every such value with its
// row's key (the first 100, and how many more).
ExportOutcome exportRange(QSqlDatabase db, BulkKind kind, const QDate& first, const QDate& last,
                          const QString& fileName, const StopCheck& stop = {});
// The same for several kinds to one file: text lines of each kind in turn in
// one file; a workbook per kind, each replacing the one before.
ExportOutcome exportRanges(QSqlDatabase db, const QList<BulkKind>& kinds, const QDate& first, const QDate& last,
                           const QString& fileName, const StopCheck& stop = {});

// ---- import ----

// The worksheets an import file offers: a workbook's sheets, or for a text
// file one sheet named after the file. False with a reason when the file
// cannot be read.
bool listWorksheets(const QString& fileName, QStringList* names, QString* error);

// A card of 8 digits: a shorter one is padded with leading zeros, a longer
// one loses leading zeros only. Empty when the card is empty, all zeros, too
// long or holds anything but the digits 0-9 (*why says which).
QString normaliseCard(const QString& card, QString* why = nullptr);
// A time "HHMM" of 4 digits of any script, padded on the left ("900" gives
// "0900"), in ASCII digits (kva::readHHmm); empty when it is no time of day.
QString normaliseTime(const QString& time);
// A stored date from the forms a file or a sheet gives it: "yyyy/M/d" or
// "yyyy-M-d" with an optional time, a date value or a serial day number, read
// as every importer reads a file's date (schema::readFileDate). Invalid when
// unreadable, signed or outside the years 100 to 9999.
QDateTime readDate(const QVariant& v);

// One record of an import, its fields from position 0 (the key, never read)
// on; a null QVariant is an empty value. fromSheet: the leave number is "1"
// whatever the row holds (a sheet's third column is not read).
struct ParsedRow {
    QVariantList values;  // the insert's values, in insertColumns() order
    QString error;        // why the record is rejected ("" when it is not)
};
QStringList insertColumns(BulkKind kind);
// The names of the leave kinds (Akind.KindName) as stored; an entry's name
// names the kind StoredNames::resolve finds (names.h).
using LeaveKindNames = StoredNames;
bool readLeaveKindNames(QSqlDatabase db, LeaveKindNames* names, QString* error);
// A record is refused when a column of text holds a sheet's cell that is no
// text (an error value, a boolean, a date; a number reads as its digits),
// when a date column holds serial day 60 of the 1900 date system (the
// 1900/02/29 that never was) or a date and time of a zone or offset (a
// typed date cell, or ISO 8601 text ending in "Z" or "+08:00"), when its card
// holds anything but digits, and when another field holds a control
// character (a NUL among them; a line break in a name's cell of a sheet or a
// name in quotes of a text file (namesInQuotes), the clerk's, the person's,
// the door's description or the department, is the name's own); each by its
// column. A leave record
// is refused when it ends before it starts (on the same day: its end time
// before its start time), and, given the kinds, when its kind's name is none
// of them.
ParsedRow parseRecord(BulkKind kind, const QVariantList& fields, bool fromSheet,
                      const LeaveKindNames* kinds = nullptr, bool namesInQuotes = false);

struct ImportOutcome {
    bool ok = true;        // false: the file added nothing (message says why, and how
                           // many rows stay should they not all be taken back)
    qint64 added = 0;
    qint64 rejected = 0;
    QStringList rejections;  // "Line n: reason", of every rejected line
    QString message;
    bool stopped = false;  // the stop check ended it (then !ok: the file was taken back)
};
// Reads a text file into `kind` in short chunks (kva::db::ChunkedWrite). The
// file is read whole first to tell its form (kva::CommaFileReader: comma
// text in quotes, as a spreadsheet saves it, or the bare lines the exports
// write; lines ending in CR LF, CR or LF), and each record is then read by
// that form alone, UTF-8 or the site's legacy code page; a file that fits
// neither adds nothing and says where it stops fitting each; one whose rows
// have their fields between semicolons, tabs or "|" adds nothing and says so
// (words 3493, 3483, 3484). The records are read from the bytes the form was
// decided on: a file rewritten meanwhile fails the import, whose rows are
// then taken back. Rejected lines
// (a line neither code page reads whole, the file cut inside a record: its
// last line without the line end its other lines have among them, a line
// whose fields stand between another character than the comma, a
// record of more fields than the kind has; bare, a record a line break in a
// value cut over lines, and a line that reads two ways) are left out and
// listed. A stop, checked before each record and while the file is first
// read, or a failure of the database takes the file's rows back. fileName is
// a file or a named pipe (kva::ImportFile: read until its writer closes it,
// the stop heard while it waits); a device, a socket or a folder is refused.
ImportOutcome importText(QSqlDatabase db, BulkKind kind, const QString& fileName, const StopCheck& stop = {});
// Reads worksheet `sheet` of a workbook from its first to its last used row,
// empty rows skipped, in chunks; a number in a date column counts its days
// in the workbook's date system (1900 or 1904). A stop as for importText,
// asked while the workbook is read as well (nothing was added then).
ImportOutcome importSheet(QSqlDatabase db, BulkKind kind, const QString& fileName, const QString& sheet,
                          const StopCheck& stop = {});

} // namespace tc
