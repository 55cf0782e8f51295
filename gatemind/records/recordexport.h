#pragma once
// Stored records written out and read back by hand: the manual export to the
// record files, the event-log export of raw records, their re-import through
// the record decoder, and the purge of old records. Each takes the database
// it works on (a worker's own connection), reads in pages so no read stays
// open between them, and looks at `stop` between rows: a long run ends when
// the operator stops it.
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "platform/appendfile.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm {

using StopCheck = std::function<bool()>;
using ProgressCheck = std::function<void(qint64 value, qint64 maximum)>;

// The range of a day (from its midnight to the next midnight, both
// included, as the system has always taken "by date") or of a period.
struct RecordRange {
    QDateTime from, to;
    static RecordRange day(const QDate& d);
    static RecordRange period(const QDateTime& from, const QDateTime& to) { return {from, to}; }
};

struct ExportOutcome {
    bool ok = false;
    bool stopped = false;
    int rows = 0;       // rows written
    QString error;      // why it ended early
};

// The part of a History text that is the record: the text between the
// first STX and the CR LF after it; the whole text when it holds no such
// frame.
QString RecordFrame(const QString& history);

// The duty code of a stored swipe for the custom line: "01" for an accepted
// swipe (word 336 in any language), "81" otherwise.
QString DutyOfStatus(const QString& status);

// The manual export: with files.UseFormat the Access rows of the range as
// custom lines (numbered from 1 in date order), otherwise the History texts
// (STX, the record, LF, CR); each also to its per-day file named by the
// row's own date when files.UseDateFile. Appends; never the attendance files.
ExportOutcome ExportRecordsToText(const QSqlDatabase& db, const RecordFileSettings& files, const RecordRange& range,
                                  const StopCheck& stop = {}, const ProgressCheck& progress = {});

// After a write to file failed with `cause`, what this run appended is
// taken back (kva::AppendFile::cutBack). The text for the operator: the
// file, the cause, and what became of the file: as it was before the run
// (a file the run made left empty), or, when it could not be cut back, left cut with the rows of this run it
// holds (its pieces less headerLines) and a warning that running the export
// again adds to it.
QString failedWriteText(kva::AppendFile& file, const QString& path, const QString& cause, int headerLines = 0);

// The rows a page of these exports and of the table export reads; tests
// set a small one (0: the usual page).
int exportPageRows();
void setExportPageRows(int rows);

// The event-log export: STX, the History text, LF, CR for every row of the
// range in time order, appended to path. A stop keeps the rows written; a
// write that fails takes them back (failedWriteText).
ExportOutcome ExportEvents(const QSqlDatabase& db, const QString& path, const RecordRange& range,
                           const StopCheck& stop = {});

// Deletes the Access rows dated before keepFrom's midnight and the History
// rows timed before it, in short chunks (the collection stores its swipes
// meanwhile). false and *error when it failed: the error says how many rows
// the chunks before the failure deleted, and they stay deleted. *deleted
// receives the Access and History rows gone.
bool PurgeRecords(const QSqlDatabase& db, const QDate& keepFrom, int* deleted = nullptr, QString* error = nullptr);
// Deletes every History row.
bool ClearHistory(const QSqlDatabase& db, QString* error = nullptr);

// The raw-record re-import: every line of the file (ended by CR; a CR LF
// pair is one end) without anything up to its first STX and without line
// ends is one record, whose first two characters name its door by address,
// read as the frames carry a door's address (wireAddress: a door stored
// "1", " 01" or "001" takes the records of "01"); where doors share that
// address, the first in door-number order. A line whose address matches no
// door is rejected (never handed to another door); a record the decoder
// does not store is counted as refused. The Door table that cannot be read
// ends it with the error before the first line. A
// record that meets another connection's write lock waits for it (up to
// kStoreLockWaitMs, or until stop). Each record
// decoded is shown on `live` as a collected swipe is (nullptr: shown
// nowhere); the observer must take calls from the thread that runs this.
// Each stored record moves the run's mark in its own transaction: a run cut
// by a crash or stopped leaves it, and the next run of the same file (same
// path, size and time) goes on after the line it names; a run that ends
// takes it away. A run of the file already at work refuses a second.
// A record the site holds already (its door holds the swipe, stored from
// the same raw record: JudgeSwipe, by the rows the database holds now) is
// not stored again, however often the file is run: it is counted and named
// by its line.
inline constexpr char kRawReimportRoad[] = "The raw record re-import";
struct ReimportOutcome {
    bool ok = false;
    bool stopped = false;
    qint64 wentOnAfterLine = 0;  // where an earlier run of the file stopped (0: from the start)
    qint64 earlierStored = 0;    // records the earlier runs stored
    int stored = 0;
    int skipped = 0;   // empty or too short to be a record
    int rejected = 0;  // no door with its address, or refused by the decoder
    QStringList rejectedLines;  // "line n: why", the first 50
    int held = 0;               // records the site holds already (the same door, the same raw record): not stored again
    QStringList heldLines;      // "line n: door d holds it already", the first 50
    QString error;
};
ReimportOutcome ReimportRawRecords(const QString& path, const SwipeSettings& settings, const StopCheck& stop = {},
                                   const ProgressCheck& progress = {}, LinkObserver* live = nullptr);

} // namespace gm
