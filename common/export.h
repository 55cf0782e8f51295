#pragma once
// The table writers both programs export through: a record set or a result
// table written as a spreadsheet (.xlsx), a CSV file, tab-separated text or an
// HTML table. Widget-free; each program says the outcome in its own words.
//
// Format codes are the numbers callers have always passed (the spreadsheet
// application's own list): 43 and its kin write .xlsx, 6 CSV, 19 text, 44
// HTML. Codes of formats nothing here writes (.slk, .wks, .wk1, .dbf, .prn)
// are refused. A path that holds no "." anywhere gets the format's extension.
//
// Files are written whole or not at all (platform/wholefile.h): the target
// keeps its old contents when a write fails or the process dies meanwhile,
// and the result says why.
#include "common/recordset.h"
#include "common/resulttable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kva {

enum class ExportKind { Xlsx, Csv, Text, Html, Unsupported };

// The kind a format code writes.
ExportKind exportKindOfCode(int fileFormat);
// The extension a format code gives a path without a dot ("xlsx", "csv",
// "txt", "htm"; the refused formats keep their old names; others "dat").
QString extensionOfCode(int fileFormat);
// The format code of a file name the operator picked, by its ending:
// ".xlsx"/".xls" 43, ".csv" 6, ".txt" 19, ".htm"/".html" 44; 0 otherwise.
int formatCodeOfFileName(const QString& path);
// The path an export of that code writes: path unchanged when it holds a
// "." anywhere (a folder's dot counts), else path + "." + extension.
QString exportPath(const QString& path, int fileFormat);
// The same where only the file's own name counts: "x.y/e" gets the ending.
QString exportPathOfName(const QString& path, int fileFormat);
// The save-dialog filter of the offered formats, and the code of each
// filter entry in the same order.
QString exportFilter();
int formatCodeOfFilter(const QString& selectedFilter);

// Where a long data job shows its progress: the main window's bar unless a
// data window passes its own.
struct ProgressDisplay {
    std::function<void(int value, int maximum)> set{};  // shows the bar
    std::function<void()> end{};                        // hides it
    std::function<void(bool busy)> busy{};              // the wait cursor, when a window shows one
};
// The main window registers its bar here (empty functions drop it).
void setMainProgress(const ProgressDisplay& display);
const ProgressDisplay& mainProgress();

// The text a value is shown and exported as: Null "", stored dates
// ("YYYY-MM-DD HH:MM:SS") and date values as "YYYY/MM/DD HH:mm:ss", whole
// days as "YYYY/MM/DD", numbers in full.
QString displayText(const QVariant& value);

// True when one of the columns holds a secret: a door PIN or a password
// (the employees', the doors' and the accounts' "Password", in any letter
// case). Every export decides by it: a file that holds one is written for
// its owner only (0600, folders it makes 0700), as the site files are,
// whatever the umask; other exports keep the modes the umask gives.
bool holdsSecret(const QStringList& columns);

struct ExportResult {
    bool ok = false;
    QString path;   // the file written (or meant to be)
    int rows = 0;   // data rows written
    QString error;  // why it failed
};

// The heading of a column in the header row, from the field's name. Without
// one the heading is the field's name. An empty heading leaves a
// spreadsheet's cell empty.
using HeadingCaption = std::function<QString(const QString& field)>;

// Writes the record set in the format of fileFormat (see above) to
// exportPath(path, fileFormat), on the calling thread. withHeader puts the
// headings in the first row (styled as column headings in a spreadsheet);
// without it the data still start in the first row. Fields that hold binary
// data get no column, and the ones after them move left. A result longer
// than a worksheet goes on in the next sheet, headed again. The progress
// display moves every 200 rows when there are more, and the bar is hidden
// again at the end. Reports nothing itself.
ExportResult ExportRs(const Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                      const ProgressDisplay* progress = nullptr, const HeadingCaption& caption = {});
// ExportRs of a result table on a worker thread, reading a copy of the table
// that shares its rows. `then` gets the outcome on the calling thread, after
// the progress display was ended; it always runs, as an export once started
// cannot be cancelled (a window that is gone by then must not be reached
// from it). The display moves meanwhile (queued); its busy function runs at
// the start and before `then`. caption runs on the worker.
void ExportLater(const ResultTable& rows, const QString& path, int fileFormat, bool withHeader,
                 std::function<void(const ExportResult&)> then, const ProgressDisplay* progress = nullptr,
                 const HeadingCaption& caption = {});

// The record set as CSV at exactly path: a line of field names, then one
// line per row (RFC 4180: a field holding a comma, a quote or a line break
// is quoted, its quotes doubled; lines end in CR LF; UTF-8).
ExportResult WriteCsv(const QString& path, const Recordset& rs);
// WriteCsv of a result table on a worker thread, as ExportLater.
void WriteCsvLater(const ResultTable& rows, const QString& path, std::function<void(const ExportResult&)> then);

} // namespace kva
