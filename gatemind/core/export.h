#pragma once
// The console's shared file writers: one text line appended to a trace or
// record file, one raw record in its start-byte framing, a record set as a
// CSV file, and a record set exported as a spreadsheet (.xlsx), a CSV file,
// tab-separated text or an HTML table (the writers live in common/export.h).
//
// Format codes are the numbers callers have always passed (the spreadsheet
// application's own list): 43 and its kin write .xlsx, 6 CSV, 19 text, 44
// HTML. Codes of formats nothing here writes (.slk, .wks, .wk1, .dbf, .prn)
// are refused. A path that holds no "." anywhere gets the format's extension.
//
// A failed write is always reported (error log, and for the operator's own
// exports a message box); success is reported only when the file was
// written. Files are written whole or not at all: the target keeps its old
// contents when a write fails.
#include "common/export.h"
#include "common/recordset.h"
#include "common/resulttable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;

namespace gm {

// The writers themselves are shared with the attendance program.
using kva::displayText;
using kva::ExportKind;
using kva::exportFilter;
using kva::exportKindOfCode;
using kva::exportPath;
using kva::ExportResult;
using kva::extensionOfCode;
using kva::formatCodeOfFileName;
using kva::formatCodeOfFilter;
using kva::mainProgress;
using kva::ProgressDisplay;
using kva::setMainProgress;

} // namespace gm

namespace gm::Module1 {

// The default text file: SaveFile.TXT in the site folder.
QString DefaultTextFile();

// Appends text and CR LF to the file. An empty path means the default text
// file and is written back. A path that names the current month ("YYYYMM")
// gets the site's month folder made first; the file's own folder is made too.
// The file is opened once more when the first open fails. False when the line
// could not be written (logged once per file until it works again).
bool AppendLine(QString& path, const QString& text);
// Appends one record in its raw framing: STX, the text, LF, CR, CR, LF.
bool AppendStx(QString& path, const QString& text);

// Writes the record set as CSV: a line of field names, then one line per row
// (RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled; lines end in CR LF; UTF-8). With no row nothing is written
// and the result says so (ok false, rows 0, error empty). A failure shows a
// warning box naming the file and the reason, and is logged.
ExportResult SaveCsv(const QString& path, const kva::Recordset& rs, QWidget* parent = nullptr);
// SaveCsv of a result table on a worker thread, as ExportLater (the main
// display moves); with no row `then` runs at once with nothing written. Shows
// nothing itself: ShowExportFailure is the caller's.
void SaveCsvLater(const kva::ResultTable& rows, const QString& path, std::function<void(const ExportResult&)> then);

// Writes the record set in the format of fileFormat (see above) to
// exportPath(path, fileFormat), on the calling thread. withHeader puts the
// field names in the first row (styled as column headings in a
// spreadsheet). Fields that hold binary data get no column. The progress
// display moves every 200 rows when there are more, and the bar is hidden
// again at the end. Reports nothing itself: see ExportAndReport. A large
// result that a window shows goes through ExportLater instead, so the
// window keeps painting.
ExportResult ExportRs(const kva::Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                      const ProgressDisplay* progress = nullptr);
// ExportRs of a result table on a worker thread, reading a copy of the table
// that shares its rows. `then` gets the outcome on the calling thread, after
// the progress display was ended; it always runs, as an export once started
// cannot be cancelled (a window that is gone by then must not be reached
// from it). The display moves meanwhile (queued); its busy function runs at
// the start and before `then`.
void ExportLater(const kva::ResultTable& rows, const QString& path, int fileFormat, bool withHeader,
                 std::function<void(const ExportResult&)> then, const ProgressDisplay* progress = nullptr);
// ExportRs, then word 1000 "Export to Excel file completed!" when the file
// was written, or a warning naming the file and the reason when it was not
// (also logged).
ExportResult ExportAndReport(const kva::Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                             QWidget* parent = nullptr, const ProgressDisplay* progress = nullptr);
// The warning box of a failed export (word 349 "Export", word 314 "Failed").
void ShowExportFailure(const ExportResult& result, QWidget* parent = nullptr);

// Ends the progress display of a data job (the main window's end function).
void EndProgress();

} // namespace gm::Module1
