#pragma once
// The shape of the site database KVA.db that Gatemind and Tallyclock share.
//
// Storage conventions every writer keeps:
//  - text columns compare without regard to case (COLLATE NOCASE);
//  - dates and times are text "YYYY-MM-DD HH:MM:SS" (dateText below), so they
//    sort and compare as text in any engine;
//  - flags are 0/1 integers;
//  - counters (Access.serial, Keyin.KeyinEntryNbr) number themselves.
// The DDL is kept here and in the login-time upgrade only, in types that a
// server engine understands as well (VARCHAR, INTEGER, DOUBLE PRECISION).
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace kva::schema {

// Column types used by the DDL.
inline constexpr const char* kText = "VARCHAR(255) COLLATE NOCASE";  // text of unfixed width
inline constexpr const char* kInt = "INTEGER";
inline constexpr const char* kFlag = "INTEGER";                      // 0/1
inline constexpr const char* kDate = "VARCHAR(19)";                  // "YYYY-MM-DD HH:MM:SS"
inline constexpr const char* kNumber = "DOUBLE PRECISION";
// "VARCHAR(n) COLLATE NOCASE"
QString varchar(int width);

// The tables a new site's database is created with (the base tables).
QStringList baseTableNames();

// Creates every base table that is missing, with its columns (not the ones
// the login-time upgrade adds), and the indexes of Access
// (ensureAccessIndexes). All or nothing: one transaction. Safe on a
// database that already holds some or all of them.
bool createBaseTables(QSqlDatabase db, QString* error = nullptr);

// The indexes of Access, made when missing: Date, ID and DoorNo, and
// (ID, Date), on which the per-person inquiries read a card's swipes of a
// range alone.
bool ensureAccessIndexes(QSqlDatabase db, QString* error = nullptr);

// Employees are also found by the end of their card (a record that carries
// only a card's last digits): the index Employee_CardTail holds the last
// kCardTail characters of each Employee.ID, without regard to case as the
// column compares, so a look-up by an end of at least that many characters
// reads only the cards that end alike instead of every card. cardTailSql()
// is the indexed expression, collation included: compare it with "= ?"
// bound to the last kCardTail characters of the end looked for. (For a card
// shorter than kCardTail it yields some part of the card, never an end that
// such a look-up matches.) Made when missing.
inline constexpr int kCardTail = 4;
QString cardTailSql();
bool ensureEmployeeIndexes(QSqlDatabase db, QString* error = nullptr);

// Opens this thread's connection to the site's KVA.db (kva::db::connection())
// and, when the file is new or holds no table at all, creates the base
// tables; then the tables of our own (ensureOwnTables). False (with *error) when the database cannot be opened or created.
bool ensureSiteDatabase(QString* error = nullptr);

// Says, through the error log and its note (the console's status bar), when
// the site folder lets users other than its owner list or enter it: the
// database holds account digests and door PINs. Each program calls it once
// at its start. True when it said so.
bool noteOpenSiteFolder();

// The tables of the console's own, beside the system's schema, created when
// missing:
//   DoorCounter (DoorNo key, GetCounter, RecordBase): each door's stored
//   record pointer, the pointer of the next record to store, which moves in
//   the same transaction as the rows of the records it counts; RecordBase is
//   the number the door's controller gives the record in slot 0 (0 or 1;
//   Null until learnt); OriginalAt is, for an older model, the length of its
//   <door>original.txt up to which the records written there are stored
//   (Null until its first download marks it), OriginalLineLength and
//   OriginalLineHash the length and a hash of the line that ends there
//   (Null in a mark from before they were kept), OriginalOwner the process
//   whose download writes the lines past it (while it counts some as its
//   own); LastRecord is the record the pointer counted last (a pointer
//   model's, by which a controller set back is told from one whose memory
//   started again; Null when not known).
//   AccessRecord (serial key, DoorNo, Date, Record): the raw record an Access
//   row was stored from, written in the transaction of that row with its
//   serial, door and date (a row another road wrote has none; one whose
//   row another program deleted names no row). The event log's History rows
//   may be cleared; these go only with their swipes, by the purge's date.
// ensureSiteDatabase runs it for every database it opens.
bool ensureOwnTables(QSqlDatabase db, QString* error = nullptr);

// The three tables the login dialog's OK creates when missing (Upload_Temp,
// Upload_Error, Person). Each is probed by name; a failed creation is logged
// and the others still run. False when any creation failed.
bool ensureLoginTables(QSqlDatabase db, QString* error = nullptr);

// Tallyclock's per-category totals table, created at its start-up when missing.
bool ensureSummary2(QSqlDatabase db, QString* error = nullptr);

// Tallyclock's per-employee totals (Summary) keep the hours texts as they
// are written. A site whose Summary has any of its totals' columns of a
// numeric type (which read "1.0" back as 1) has it made again at
// Tallyclock's start, in one transaction: the same table with those columns
// made text, every other column, constraint, index and trigger as the site
// has them, the totals' columns it lacks added, and every row kept, each
// value as stored (a number made text in its digits, or the shortest text
// that reads back as it). Nothing changes when those columns are text
// already or the table is missing. Call it while the connection reads
// nothing.
bool ensureSummaryTexts(QSqlDatabase db, QString* error = nullptr);

// Date and time as stored: "YYYY-MM-DD HH:MM:SS", the date and time of day
// the value shows (a wall time, platform/walltime.h; a local time of an hour
// a clock change skips as written). A value without a valid date and time
// gives a null QVariant from toDbValue and an empty text here.
QString dateText(const QDateTime& when);
QString dateText(const QDate& day);   // midnight of that day
// Reads a stored date ("YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD", also with "T" or
// "/" separators) as a wall time (platform/walltime.h), a time of an hour a
// clock change skips as written; an invalid QDateTime when it is none of
// these.
QDateTime parseDateText(const QVariant& stored);

// The years a date read from a file may lie in: those a date of the older
// database holds. A date outside them is no date any importer stores.
inline constexpr int kFirstFileYear = 100;
inline constexpr int kLastFileYear = 9999;

// A date as every importer reads it from a file an operator gives: a date or
// date-and-time value (a workbook's date cell) of local time, a number (a
// workbook's serial day of the 1900 date system, as dateFromSerial reads it:
// day 60, a day that never was, is none), or text in a stored form
// (parseDateText's) or else in one of `forms` (QDateTime::fromString formats,
// tried in order on the trimmed text). Invalid when it is none of these (a
// date-and-time value of a zone or offset among them), when the text holds a
// sign (a "+" anywhere, a "-" other than between two digits: the date reader
// would take "-2024" for a year before Christ), or when its year lies outside
// kFirstFileYear to kLastFileYear. Each importer refuses such a date as it
// refuses one it cannot read. A date read is a wall time (platform/walltime.h).
QDateTime readFileDate(const QVariant& value, std::initializer_list<const char*> forms = {});

// A value as it is bound to a statement: dates and times become date text,
// booleans 0/1; everything else unchanged.
QVariant toDbValue(const QVariant& v);

} // namespace kva::schema
