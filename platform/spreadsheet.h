#pragma once
// Spreadsheet files: an .xlsx writer over libxlsxwriter and a small .xlsx
// reader (zlib for the archive, Qt's XML stream reader for the parts).
//
// The writer never leaves a half-written file under the target name: it
// writes a temporary file beside it and renames it over the target only
// when the whole workbook was written. Every failure gives false and a text
// in errorString().
//
// The reader returns every worksheet as rows of cell values: text as
// QString, numbers as double, booleans as bool, error values ("#N/A") as
// CellError, cells whose number format is a date format as QDateTime (or
// QDate for whole days), empty cells as a null QVariant. A number in a date
// format that names no day stays a number: one beyond 9999, and day 60 of the
// 1900 date system (see dateFromSerial). A typed date cell (t="d") gives a
// QDateTime as ISO 8601 reads it, with the zone it names (Qt::UTC for "Z",
// Qt::OffsetFromUTC for "+08:00"), local time without one, and an invalid
// QDateTime when its text is no date. The sheet says which date system its
// workbook counts in. A broken or foreign file gives false and a text, never a
// crash; so does a sheet that gives one row number or one cell twice (the
// text names the row or cell), since keeping either of the two would be a
// guess. What one file may cost is capped (XlsxReadLimits): the file itself
// at 512 MiB, the parts it unpacks to at 256 MiB together, the cells stored
// at 4,194,304 places, the lists of sheets, relationships and styles at
// 65,536 entries each; a file beyond a cap is refused with a text naming it.
// A sheet whose declared range (its <dimension>) and unpacked size both say
// it holds more cells than the cap is refused before it is unpacked. A read
// asks its caller's stop between the parts, while it reads the file and
// unpacks a part, and every few thousand cells.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace kva {

class XlsxWriter {
public:
    // Capacity of one worksheet in the .xlsx format.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxCols = 16384;
    // Longest text one cell holds.
    static constexpr int kMaxText = 32767;

    enum class Style {
        Plain,
        // A column heading: bold, light blue fill, a thin border around it.
        Header,
    };

    XlsxWriter();
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Starts a workbook that close() saves as path (an existing file is
    // replaced only then).
    bool open(const QString& path);
    // Before open(): the workbook holds a secret and is written for its
    // owner only (0600 whatever the umask), from its first byte on.
    void setOwnerOnly(bool ownerOnly);
    // Adds a worksheet and makes it current (name empty: "Sheet1", ...).
    bool addSheet(const QString& name = QString());
    int sheetCount() const;

    // Writes one cell of the current sheet (row and col from 0; rows are
    // streamed out, so write them top to bottom): numbers
    // stay numbers, QDateTime/QDate become dates shown "yyyy/mm/dd hh:mm:ss"
    // or "yyyy/mm/dd", bool a boolean, anything else text. A null value
    // leaves the cell empty. A text's control characters but a tab and a
    // line feed (a carriage return among them) are written as the format
    // escapes them ("_x000D_"), and a text that looks like such an escape is
    // escaped itself ("_x005F_x000D_"), as spreadsheet programs write them:
    // readXlsx reads every text back as it was.
    bool write(int row, int col, const QVariant& value, Style style = Style::Plain);
    // Sets the width of every written column of the current sheet from the
    // longest text it holds (a cell's shown text; wide characters count twice).
    void fitColumns();

    // Writes the file and renames it over the target; false with a text when
    // anything failed (the target is then left as it was).
    bool close();
    // Drops the workbook without writing the target.
    void discard();
    QString errorString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What a cell holds when it holds an error value rather than a value
// ("#N/A", "#REF!", "#DIV/0!"): a type of its own, so that no reader of the
// cells takes the code for a text someone typed.
struct CellError {
    QString code;
    friend bool operator==(const CellError&, const CellError&) = default;
};

struct SheetData {
    QString name;
    // The workbook counts its serial days in the 1904 date system.
    bool date1904 = false;
    // rows[r][c]; a row runs to its last cell with a value (empty cells are
    // not stored, so short rows are not padded and rows.size() is one past
    // the last row with a value).
    QVector<QVector<QVariant>> rows;
    // The value at row r, column c (from 0), or a null QVariant.
    QVariant cell(int r, int c) const;
};

// What readXlsx may spend on one file. The defaults take any workbook a
// person would make and bound what a broken or hostile one can cost.
struct XlsxReadLimits {
    // Bytes all the parts read from the file may unpack to together.
    qint64 maxUnpacked = qint64(256) * 1024 * 1024;
    // Cell places stored over all sheets, plus the shared texts. A row's
    // places run from column A to its last cell with a value, and a sheet's
    // rows from row 1 to its last row with a value (each row one place), so
    // one value in cell XFD1048576 takes 1,064,960 of them; a QVariant is 32
    // bytes, so the default keeps the cells under about 128 MiB.
    qint64 maxCells = qint64(4) * 1024 * 1024;
    // Sheets, relationships, number formats and cell styles (each list).
    static constexpr int kMaxListed = 65536;
};

// Reads every worksheet of an .xlsx file in workbook order; a text's
// escaped characters ("_x000D_" a carriage return, "_x005F_" an underscore)
// are read as the characters they stand for. stop (when
// given) is asked as the read goes on; once it says true the read ends:
// false, no sheets, error "stopped".
bool readXlsx(const QString& path, QList<SheetData>* sheets, QString* error = nullptr,
              const XlsxReadLimits& limits = XlsxReadLimits(), const std::function<bool()>& stop = {});

// The names of an .xlsx file's worksheets in workbook order, read from its
// workbook part alone (no cell is read). Capped as readXlsx.
bool listXlsxSheets(const QString& path, QStringList* names, QString* error = nullptr,
                    const XlsxReadLimits& limits = XlsxReadLimits());

// Why text lines must not be appended to the file at path, "" when they may:
// it is one of the site database's files (databaseFileRefusal; never
// opened), or a workbook (.xlsx or .xls by its first bytes, whatever its
// name), which lines of text would only damage. A missing file may be made.
QString textAppendRefusal(const QString& path);

// The date and time (local time) of a spreadsheet serial day number, its
// fraction the time of day. The 1900 date system counts day 1 as 1900-01-01
// and day 60 as 29 February 1900, a day that never was (kept from an early
// spreadsheet that took 1900 for a leap year): day 61 is 1 March. The 1904 system
// counts day 0 as 1904-01-01. Invalid for a number below 0, one past
// 10000-01-01, and day 60 of the 1900 system at any time of it.
QDateTime dateFromSerial(double serial, bool date1904 = false);
// Whether serial names day 60 of the 1900 date system (at any time of it,
// after rounding to the millisecond): the 29 February 1900 that never was.
bool isPhantomLeapDay(double serial);
// The column of a cell reference: 0, 1, ... 25, 26 for "A", "B", ... "Z", "AA"
// (its row, counted from 0, through row when asked); -1 for a bad reference.
int columnFromReference(const QString& cellRef, int* row = nullptr);

} // namespace kva

Q_DECLARE_METATYPE(kva::CellError)
