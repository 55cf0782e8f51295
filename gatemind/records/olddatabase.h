#pragma once
// The conversion of a database of the system's older version: its employee
// table ClerkData becomes Employee rows (each new person with the default
// calendar and time group "1"), its record table HistoryData becomes Access
// rows. The older file is only read, through OldDatabase, so tests hand in
// rows of their own; openMdbDatabase (mdbsource.h) reads a real .mdb file.
#include "gatemind/records/recordexport.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace gm {

// One row of an older table: column name (lower case) to value; a Null is
// a null QVariant.
using OldRow = QHash<QString, QVariant>;

// What a column of an older table holds, as its definition gives it.
enum class OldKind { Text, Integer, Date, Other };

// A column of an older table as its definition gives it.
struct OldColumn {
    QString name;  // lower case; empty when the definition's name for it cannot be read
    OldKind kind = OldKind::Other;
    QString type;    // its type's name, as messages give it
    QString damage;  // why its definition cannot be right ("" when it can)
};

// A table of the older file, read forward once.
class OldTable {
public:
    virtual ~OldTable() = default;
    // The rows the table declares (its own count, not the rows read).
    virtual qint64 rowCount() const = 0;
    // The next row; false at the end or on a failure (error() says which).
    virtual bool next(OldRow* row) = 0;
    virtual QString error() const { return QString(); }
    // Once next() found no more: what tells that the rows read are not the
    // whole table though no read failed (a page of it past the end of the
    // file, a file that ends inside a page); empty when nothing does.
    virtual QString damage() const { return QString(); }
    // The fields of the row next() gave last that could not be read, by
    // column (lower case): why each could not. Their values in the row are
    // Null, which then means nothing.
    virtual QHash<QString, QString> unreadable() const { return {}; }
    // The table's columns as its definition gives them, in its order; empty
    // when the source gives none (its rows are then taken as they come).
    // The values of a column whose definition cannot be right are Null,
    // which then means nothing.
    virtual QList<OldColumn> definition() const { return {}; }
};

class OldDatabase {
public:
    virtual ~OldDatabase() = default;
    // The table by name; nullptr and *error when the file has none.
    virtual std::unique_ptr<OldTable> table(const QString& name, QString* error) = 0;
    // The file, as the operator is told of it (kva::db::JobName::fileSource).
    virtual QString source() const { return {}; }
};

// What opens an older file (openMdbDatabase of mdbsource.h; tests hand in
// their own).
using OldDatabaseOpener = std::function<std::unique_ptr<OldDatabase>(const QString& path, QString* error)>;

// A table of the older file that did not read whole: fewer or more rows
// than it declares, damage() said why, or fields the conversion takes could
// not be read.
struct DamagedTable {
    QString table;
    qint64 read = 0;
    qint64 declared = 0;
    QString why;
    // The rows with fields that could not be read: how many, and the first
    // of them as "row n: Column cannot be read (why)".
    qint64 unreadableRows = 0;
    QStringList unreadable;
};

struct ConversionOutcome {
    bool ok = false;
    bool stopped = false;   // stopped by the operator: taken back, nothing kept
    // A table read was damaged and taking it was not agreed: taken back,
    // nothing kept; `damaged` says which.
    bool heldBack = false;
    QList<DamagedTable> damaged;  // every damaged table read (also when taken)
    int added = 0;          // new employees, or records (after a stop or failure: those that stay)
    int updated = 0;        // employees already present, updated in place
    int skipped = 0;        // records without a card number, or kept from a run taken back
    int rejected = 0;       // rows that could not be converted
    QStringList notes;      // "row n: why" (first 50)
    QStringList withoutPin; // cards of converted people that got no PIN
    QStringList pinChanged; // cards whose stored PIN it replaced: the controllers hold the old one
    QString error;          // why the run failed as a whole
};

// The most a batch of rows read ahead holds (see below) before its last row.
inline constexpr qint64 kOldBatchBytes = qint64(16) << 20;

// Both conversions read the older table a batch of rows at a time with no
// transaction open (its reader may take its time over a row) and write each
// batch in short chunks (kva::db::ChunkedWrite), so the collection and other
// programs store their writes meanwhile. A batch keeps the values of the
// columns a conversion takes only, and ends once they come to kOldBatchBytes
// (texts counted as kept, two bytes a UTF-16 unit): whatever a row holds, a
// batch holds at most that and one row more.
//
// A row with a field the conversion takes that could not be read (see
// OldTable::unreadable) makes its table damaged, as above; when taking the
// damaged table was agreed, that row is refused and named, never converted
// with the field empty.
//
// ClerkData to Employee, all taken back on a stop or a failure: the persons
// it added go with the calendar months and time group rows it gave them,
// the ones it updated get their earlier values again. Card numbers are
// normalised to cardWidth digits (0: as stored) for the look-up and the new
// row alike. A damaged table is converted only with takeDamaged (the
// operator agreed to the rows that could be read); otherwise nothing of it
// is kept.
ConversionOutcome ConvertClerkData(const QSqlDatabase& db, OldDatabase& old, int cardWidth = 0,
                                   const StopCheck& stop = {}, const ProgressCheck& progress = {},
                                   bool takeDamaged = false);
// HistoryData to Access, all taken back on a stop or a failure (exactly its
// own rows: see ChunkedWrite); EmpID from the older
// file's ClerkData when it names one for the card. A damaged HistoryData, or
// a damaged ClerkData that the numbers come from, as for ConvertClerkData.
// The road of ConvertHistoryData, as the start names it when a crash cut it.
inline constexpr char kRecordConversionRoad[] = "The older database's record conversion";
ConversionOutcome ConvertHistoryData(const QSqlDatabase& db, OldDatabase& old, int cardWidth = 0,
                                     const StopCheck& stop = {}, const ProgressCheck& progress = {},
                                     bool takeDamaged = false);

// The status text of an older record: the status word of its kind and
// code, else by the kind alone ("D" word 336, "I" word 1225, "M" word 338).
QString OldStatusText(const QString& kind, const QString& duty);
// The date and time of an older record (seconds dropped), as a wall time
// (platform/walltime.h); invalid when the
// date text is none a file's date may be (schema::readFileDate: no sign, a
// year from 100 to 9999; after its day a time of day or nothing) or the time
// text is not the digits of hours and minutes, and of seconds or nothing
// (of any script: kva::asciiDigits).
// *why then names the field and its text ("Datestring \"…\" is no date").
QDateTime OldRecordTime(const QString& dateString, const QString& timeString, QString* why = nullptr);

} // namespace gm
