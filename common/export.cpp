/*
 * Writes a record set or a result table to an xlsx, CSV, tab-separated or HTML file, the format
 * being picked by a numeric code. Both inputs are read through TableSource, and writeTable feeds
 * them to the TableWriter that writerFor supplies: begin, then row for each record, then finish,
 * or abandon when begin or a row fails. The direct functions do this on the caller's thread; the
 * Later ones pass it to a worker through runQuery and hand the result to a callback. Progress goes
 * to the caller's display or to the one registered with setMainProgress.
 */
#include "common/export.h"

#include "common/runquery.h"
#include "platform/spreadsheet.h"
#include "platform/sitefile.h"
#include "platform/walltime.h"
#include "platform/wholefile.h"

#include <QDate>
#include <QFileInfo>
#include <memory>

namespace kva {
namespace {

// Rows written between two moves of the progress display.
constexpr int kChunkRows = 200;

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other files. setMainProgress assigns into the object, so references returned by mainProgress
// stay valid.
ProgressDisplay& mainProgressRef() {
    static ProgressDisplay d;
    return d;
}

// The stored date form "YYYY-MM-DD HH:MM:SS", read digit by digit: a grid
// or an export formats every date cell it shows, so this stays cheap. False
// for any other text and for a date or time that does not exist.
bool storedDateParts(const QString& s, int p[6]) {
    // The loop below reads exactly 19 characters through a raw pointer, so the length has to be
    // settled first.
    if (s.size() != 19) return false;
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    const QChar* c = s.constData();
    for (int i = 0; i < 19; ++i) {
        if (shape[i] == 'd') {
            if (c[i] < QLatin1Char('0') || c[i] > QLatin1Char('9')) return false;
        } else if (c[i] != QLatin1Char(shape[i])) {
            return false;
        }
    }
    // Builds a number from n digits at a fixed place: for "2024", v goes 2, 20, 202, 2024. The
    // shape check above guarantees that these are digits.
    auto num = [c](int at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v * 10 + (c[at + i].unicode() - '0');
        return v;
    };
    p[0] = num(0, 4);
    p[1] = num(5, 2);
    p[2] = num(8, 2);
    p[3] = num(11, 2);
    p[4] = num(14, 2);
    p[5] = num(17, 2);
    // p is already filled when this test fails, so a caller may use it only after true.
    // "2023-02-30 10:00:00" has the right shape and is refused here.
    return QDate::isValid(p[0], p[1], p[2]) && QTime::isValid(p[3], p[4], p[5]);
}

// Only text is examined. Any other type, a QDateTime included, gives an invalid result, which
// XlsxTableWriter::row takes to mean "write the value as it is".
QDateTime storedDate(const QVariant& v) {
    if (v.typeId() != QMetaType::QString) return QDateTime();
    int p[6];
    if (!storedDateParts(v.toString(), p)) return QDateTime();
    return kva::wallTime(QDate(p[0], p[1], p[2]), QTime(p[3], p[4], p[5]));
}

// What a writer reads: a record set on the caller's thread, or a result
// table (a copy sharing its pages) on a worker.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual bool isOpen() const = 0;
    virtual int rows() const = 0;
    virtual int fields() const = 0;
    virtual QString name(int f) const = 0;
    virtual QVariant value(int r, int f) const = 0;
    virtual bool holdsBytes(int f) const = 0;
};

// Keeps a reference, so the record set must outlive the source. The exporters build the source as
// a temporary that lasts for one writeTable call.
class RecordsetSource : public TableSource {
public:
    explicit RecordsetSource(const Recordset& rs) : rs_(rs) {}
    bool isOpen() const override { return rs_.isOpen(); }
    int rows() const override { return rs_.RecordCount(); }
    int fields() const override { return rs_.fieldCount(); }
    QString name(int f) const override { return rs_.fieldName(f); }
    QVariant value(int r, int f) const override { return rs_.valueAt(r, f); }
    bool holdsBytes(int f) const override {
        // Shared rows answer for the whole column themselves. Without them each row is looked at
        // until a byte array turns up, so a column without bytes costs a full pass.
        if (const auto shared = rs_.sharedRows()) return shared->holdsBytes(f);
        const int n = rs_.RecordCount();
        for (int r = 0; r < n; ++r)
            if (rs_.valueAt(r, f).typeId() == QMetaType::QByteArray) return true;
        return false;
    }

private:
    const Recordset& rs_;
};

class ResultSource : public TableSource {
public:
    explicit ResultSource(const ResultTable& t) : t_(t) {}
    // A result table has no open or closed state here, so writeTable's check passes for it and an
    // empty table still yields a file.
    bool isOpen() const override { return true; }
    int rows() const override { return t_.rowCount(); }
    int fields() const override { return t_.fieldCount(); }
    QString name(int f) const override { return t_.fieldNames().value(f); }
    QVariant value(int r, int f) const override { return t_.value(r, f); }
    bool holdsBytes(int f) const override { return t_.holdsBytes(f); }

private:
    const ResultTable& t_;
};

// Where a write reports its progress: set(value, maximum) while it runs.
using ProgressSink = std::function<void(int value, int maximum)>;

// ---- table writers: one per kind, fed with field names and then rows ----

class TableWriter {
public:
    virtual ~TableWriter() = default;
    virtual bool begin(const QString& path, const QStringList& fields, bool withHeader) = 0;
    virtual bool row(const QVector<QVariant>& values) = 0;
    virtual bool finish() = 0;
    // Called after a failed begin or row, so it can arrive before a file was opened; that is why
    // SaveFileWriter tests file_ first.
    virtual void abandon() = 0;
    QString error;
    // Read while the file is being opened, so a value set after begin() has no effect on the
    // file's access.
    bool ownerOnly = false;  // set before begin(): the file holds a secret
};

// The text writers: everything goes to a new file that takes the target's
// place only when the whole result was written (WholeFile).
class SaveFileWriter : public TableWriter {
public:
    // Uses file_ without a test, so it may be called only once begin() has succeeded.
    bool finish() override { return file_->commit(&error); }
    void abandon() override {
        if (file_) file_->discard();
    }

protected:
    bool open(const QString& path) {
        file_ = std::make_unique<WholeFile>(path);
        return file_->start(ownerOnly, &error);
    }
    bool put(const QString& text) {
        const QByteArray b = text.toUtf8();
        // The count is compared with the UTF-8 bytes, not the characters, which can be fewer: "é"
        // is one character and two bytes. A short write counts as a failure.
        if (file_->write(b) != b.size()) {
            error = file_->errorString();
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<WholeFile> file_;
};

// CSV and tab-separated text: fields quoted as RFC 4180 says when they hold
// the separator, a quote or a line break.
class DelimitedWriter : public SaveFileWriter {
public:
    explicit DelimitedWriter(QChar sep) : sep_(sep) {}
    bool begin(const QString& path, const QStringList& fields, bool withHeader) override {
        if (!open(path)) return false;
        if (withHeader) {
            // The headings go through row(), so a heading that holds the separator or a quote is
            // quoted by the same rule as a value.
            QVector<QVariant> names;
            for (const QString& f : fields) names << f;
            return row(names);
        }
        return true;
    }
    bool row(const QVector<QVariant>& values) override {
        QString line;
        for (int i = 0; i < values.size(); ++i) {
            if (i) line += sep_;
            // A null value becomes empty text but keeps its place between separators: "a", null,
            // "c" gives a,,c in a CSV file.
            line += quoted(displayText(values[i]));
        }
        return put(line + QStringLiteral("\r\n"));
    }

    QString quoted(const QString& field) const {
        if (!field.contains(sep_) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
            !field.contains(QLatin1Char('\r')))
            return field;
        // Inner quotes are doubled before the outer pair is added, otherwise the outer ones would
        // be doubled too. In CSV, Lee, "Ace" becomes "Lee, ""Ace""". The tab writer leaves a field
        // alone when a comma is its one special character.
        QString q = field;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }

private:
    QChar sep_;
};

class HtmlWriter : public SaveFileWriter {
public:
    bool begin(const QString& path, const QStringList& fields, bool withHeader) override {
        if (!open(path)) return false;
        QString head = QStringLiteral(
            "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
            "<style>th{font-weight:bold;background:#00CCFF;border:1px solid #000}"
            "td,th{padding:2px 6px}table{border-collapse:collapse}</style>\r\n</head>\r\n<body>\r\n<table>\r\n")
                           .arg(QFileInfo(path).completeBaseName().toHtmlEscaped());
        if (withHeader) {
            head += QStringLiteral("<tr>");
            for (const QString& f : fields) head += QStringLiteral("<th>") + f.toHtmlEscaped() + QStringLiteral("</th>");
            head += QStringLiteral("</tr>\r\n");
        }
        return put(head);
    }
    bool row(const QVector<QVariant>& values) override {
        QString line = QStringLiteral("<tr>");
        for (const QVariant& v : values) {
            // Escaping comes first, or the <br> tags added below would be escaped as well. CR LF
            // is replaced before a lone LF, so that no CR is left in front of the tag.
            QString t = displayText(v).toHtmlEscaped();
            t.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
            t.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            line += QStringLiteral("<td>") + t + QStringLiteral("</td>");
        }
        return put(line + QStringLiteral("</tr>\r\n"));
    }
    bool finish() override {
        // The closing tags must be written before the base class commits, since the commit puts
        // the file in its final place.
        if (!put(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"))) return false;
        return SaveFileWriter::finish();
    }
};

// .xlsx: numbers stay numbers and stored dates become dates; a result longer
// than one worksheet goes on in the next one, headed again.
class XlsxTableWriter : public TableWriter {
public:
    bool begin(const QString& path, const QStringList& fields, bool withHeader) override {
        fields_ = fields;
        withHeader_ = withHeader;
        // Checked before the file is opened. Surplus rows can go on in another sheet, but surplus
        // columns have nowhere to go, so the export is refused as a whole.
        if (fields.size() > XlsxWriter::kMaxCols) {
            error = QStringLiteral("%1 columns; a worksheet holds %2").arg(fields.size()).arg(XlsxWriter::kMaxCols);
            return false;
        }
        w_.setOwnerOnly(ownerOnly);
        if (!w_.open(path) || !newSheet()) {
            error = w_.errorString();
            return false;
        }
        return true;
    }
    bool row(const QVector<QVariant>& values) override {
        // next_ counts from zero within the current sheet, so reaching kMaxRows means the sheet is
        // full. The heading takes one of those rows, which leaves kMaxRows - 1 for records.
        if (next_ >= XlsxWriter::kMaxRows && !newSheet()) {
            error = w_.errorString();
            return false;
        }
        for (int c = 0; c < values.size(); ++c) {
            const QVariant& v = values[c];
            // Text such as "2024-03-05 08:00:00" is written as a date; everything else passes
            // through with its own type.
            const QDateTime d = storedDate(v);
            if (!w_.write(next_, c, d.isValid() ? QVariant(d) : v)) {
                error = w_.errorString();
                return false;
            }
        }
        ++next_;
        return true;
    }
    bool finish() override {
        if (!w_.close()) {
            error = w_.errorString();
            return false;
        }
        return true;
    }
    void abandon() override { w_.discard(); }

private:
    // Starts a sheet and sets next_ to its first free row: 0 without a heading, 1 with one. On
    // false the reason stays in w_, and both callers copy it into error.
    bool newSheet() {
        if (!w_.addSheet()) return false;
        next_ = 0;
        if (withHeader_) {
            // An empty heading gets no cell, but c still advances, so the later headings stay
            // above their own columns.
            for (int c = 0; c < fields_.size(); ++c)
                if (!fields_[c].isEmpty() && !w_.write(0, c, fields_[c], XlsxWriter::Style::Header)) return false;
            next_ = 1;
        }
        return true;
    }
    XlsxWriter w_;
    QStringList fields_;
    bool withHeader_ = false;
    int next_ = 0;
};

// Unsupported gives null, which writeTable turns into an error result before it touches any file.
std::unique_ptr<TableWriter> writerFor(ExportKind kind) {
    switch (kind) {
    case ExportKind::Xlsx: return std::make_unique<XlsxTableWriter>();
    case ExportKind::Csv: return std::make_unique<DelimitedWriter>(QLatin1Char(','));
    case ExportKind::Text: return std::make_unique<DelimitedWriter>(QLatin1Char('\t'));
    case ExportKind::Html: return std::make_unique<HtmlWriter>();
    case ExportKind::Unsupported: break;
    }
    return nullptr;
}

// Fields that hold binary data anywhere get no column.
QVector<int> exportedFields(const TableSource& src) {
    // Holds source field numbers, not output positions. With bytes in field 2 of four, the result
    // is 0, 1, 3, and the third output column reads source field 3.
    QVector<int> out;
    for (int f = 0; f < src.fields(); ++f)
        if (!src.holdsBytes(f)) out << f;
    return out;
}

// Writes every row through the writer; the progress moves per chunk (set
// only when there is more than one chunk). It runs on whichever thread
// calls it and never looks at an event loop.
ExportResult writeTable(const TableSource& src, const QString& path, ExportKind kind, bool withHeader,
                        const HeadingCaption& caption, const ProgressSink& progress) {
    ExportResult res;
    res.path = path;
    std::unique_ptr<TableWriter> w = writerFor(kind);
    if (!w) {
        res.error = QStringLiteral("this file format is not offered");
        return res;
    }
    if (!src.isOpen()) {
        res.error = QStringLiteral("the record set is not open");
        return res;
    }
    const QVector<int> fields = exportedFields(src);
    QStringList names, columns;
    // Two lists are kept because a caption may reword a heading: columns has the source names that
    // holdsSecret compares, names has what the file shows.
    for (int f : fields) {
        columns << src.name(f);
        names << (caption ? caption(src.name(f)) : src.name(f));
    }
    // Has to be set before begin(), which opens the file with this restriction.
    w->ownerOnly = holdsSecret(columns);
    if (!w->begin(path, names, withHeader)) {
        res.error = w->error;
        w->abandon();
        return res;
    }
    const int total = src.rows();
    // 200 rows or fewer report nothing. 450 rows report 0, 200 and 400; no report follows for the
    // last 50, so ending the display is left to the caller.
    const bool showBar = progress && total > kChunkRows;
    if (showBar) progress(0, total);
    // One vector serves all rows and is overwritten each time, so a writer must finish with the
    // values before row() returns.
    QVector<QVariant> values(fields.size());
    bool ok = true;
    for (int r = 0; r < total; ++r) {
        for (int i = 0; i < fields.size(); ++i) values[i] = src.value(r, fields[i]);
        if (!w->row(values)) {
            ok = false;
            break;
        }
        res.rows = r + 1;
        if (showBar && (r + 1) % kChunkRows == 0) progress(r + 1, total);
    }
    // finish() runs only when each row was accepted; after a failed row the partial output is
    // given up instead.
    if (ok) ok = w->finish();
    else w->abandon();
    if (!ok) {
        res.error = w->error;
        // The count is cleared so that a failed export does not report the rows it got through
        // before the failure.
        res.rows = 0;
        return res;
    }
    res.ok = true;
    return res;
}

ExportResult unsupported(const QString& target, int fileFormat) {
    ExportResult res;
    res.path = target;
    res.error = QStringLiteral("files of type .%1 are not written here").arg(extensionOfCode(fileFormat));
    return res;
}

// Writes on a worker; the display (the given one, copied, or the main
// window's as registered when each report arrives) moves meanwhile and is
// ended on this thread, before `then`. Nothing can cancel it, so `then`
// always runs.
void writeLater(ResultTable rows, const QString& target, ExportKind kind, bool withHeader, HeadingCaption caption,
                std::function<void(const ExportResult&)> then, const ProgressDisplay* progress) {
    std::shared_ptr<const ProgressDisplay> own;
    // The callbacks run after this function has returned, when the caller's display may be gone,
    // so they share a copy. Without one, mainProgress() is looked up at each use.
    if (progress) own = std::make_shared<const ProgressDisplay>(*progress);
    auto display = [own]() -> const ProgressDisplay& { return own ? *own : mainProgress(); };
    if (display().busy) display().busy(true);
    // Shared by the two callbacks: the progress one sets it, and the completion one calls end only
    // if a report was shown.
    auto shown = std::make_shared<bool>(false);
    // Has no parent, so the completion callback must release it. deleteLater waits for the event
    // loop, which keeps the object alive until that callback has returned.
    auto* run = new QObject();
    runQuery(
        [rows = std::move(rows), target, kind, withHeader, caption](QueryTask& task) {
            // The source refers to the rows captured by this lambda, so the table lives as long as
            // the job whatever the caller does with its own.
            return writeTable(ResultSource(rows), target, kind, withHeader, caption,
                              [&task](int value, int maximum) { task.progress(value, maximum); });
        },
        run,
        [run, display, shown, then](const ExportResult& res) {
            if (*shown && display().end) display().end();
            // The display is ended and the busy state cleared before then runs, so a callback that
            // shows a message or starts another export does not begin under the old busy state.
            if (display().busy) display().busy(false);
            if (then) then(res);
            run->deleteLater();
        },
        [display, shown](qint64 value, qint64 maximum) {
            *shown = true;
            if (display().set) display().set(int(value), int(maximum));
        });
}

} // namespace

// The codes given out by formatCodeOfFileName and kFilters (43, 6, 19 and 44) must stay listed
// here, or a name or filter on offer would lead to a refusal. Codes not listed, 0 among them, are
// Unsupported.
ExportKind exportKindOfCode(int fileFormat) {
    switch (fileFormat) {
    case 27: case 29: case 33: case 35: case 39: case 43: case -4143: case 51:
        return ExportKind::Xlsx;
    case 6: case 22: case 23:
        return ExportKind::Csv;
    case 19: case 20: case 42: case -4158:
        return ExportKind::Text;
    case 44:
        return ExportKind::Html;
    default:
        return ExportKind::Unsupported;
    }
}

QString extensionOfCode(int fileFormat) {
    switch (exportKindOfCode(fileFormat)) {
    case ExportKind::Xlsx: return QStringLiteral("xlsx");
    case ExportKind::Csv: return QStringLiteral("csv");
    case ExportKind::Text: return QStringLiteral("txt");
    case ExportKind::Html: return QStringLiteral("htm");
    case ExportKind::Unsupported: break;
    }
    // Reached only for unsupported codes. The endings still matter, because the refused result
    // names its target path and file type with them.
    switch (fileFormat) {
    case 2: return QStringLiteral("slk");
    case 4: return QStringLiteral("wks");
    case 5: case 30: case 31: return QStringLiteral("wk1");
    case 7: case 8: case 11: return QStringLiteral("dbf");
    case 36: return QStringLiteral("prn");
    default: return QStringLiteral("dat");
    }
}

// The name is lower-cased first, so "LIST.CSV" gives 6. An unknown ending gives 0, which
// exportKindOfCode treats as Unsupported.
int formatCodeOfFileName(const QString& path) {
    const QString name = QFileInfo(path).fileName().toLower();
    if (name.endsWith(QLatin1String(".xlsx")) || name.endsWith(QLatin1String(".xls"))) return 43;
    if (name.endsWith(QLatin1String(".csv"))) return 6;
    if (name.endsWith(QLatin1String(".txt"))) return 19;
    if (name.endsWith(QLatin1String(".htm")) || name.endsWith(QLatin1String(".html"))) return 44;
    return 0;
}

QString exportPath(const QString& path, int fileFormat) {
    if (path.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + extensionOfCode(fileFormat);
}

// Looks for a dot in the file name alone, where exportPath looks at the whole path: "out.d/list"
// with code 6 becomes "out.d/list.csv".
QString exportPathOfName(const QString& path, int fileFormat) {
    if (QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + extensionOfCode(fileFormat);
}

namespace {
struct FilterEntry {
    const char* filter;
    int code;
};
// Each entry is a shown text and a pattern parted by "|". exportFilter joins them with the same
// sign, and formatCodeOfFilter relies on the part before it.
const FilterEntry kFilters[] = {
    {"*.xlsx|*.xlsx", 43}, {"*.csv|*.csv", 6}, {"*.txt|*.txt", 19}, {"*.htm|*.htm", 44}};
} // namespace

QString exportFilter() {
    QStringList parts;
    for (const FilterEntry& f : kFilters) parts << QString::fromLatin1(f.filter);
    return parts.join(QLatin1Char('|'));
}

int formatCodeOfFilter(const QString& selectedFilter) {
    for (const FilterEntry& f : kFilters) {
        const QString pattern = QString::fromLatin1(f.filter).section(QLatin1Char('|'), 0, 0);
        // A containing match in any letter case, so both "*.csv" and "Lists (*.CSV)" give 6. The
        // first entry that matches wins.
        if (selectedFilter.contains(pattern, Qt::CaseInsensitive)) return f.code;
    }
    return 0;
}

void setMainProgress(const ProgressDisplay& display) { mainProgressRef() = display; }

const ProgressDisplay& mainProgress() { return mainProgressRef(); }

QString displayText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: a stored 0.30000000000000004 is shown as
    // 0.3.
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString: {
        QString s = value.toString();
        int p[6];
        // "2024-03-05 08:00:00" becomes "2024/03/05 08:00:00". Text that merely looks like a date
        // but names no real day is returned unchanged.
        if (storedDateParts(s, p)) {
            // Same digits, the shown separators.
            s[4] = QLatin1Char('/');
            s[7] = QLatin1Char('/');
        }
        return s;
    }
    default: return value.toString();
    }
}

// Compares whole names in any letter case: "PASSWORD" counts, "PasswordHint" does not. Pass source
// column names, not captions; writeTable makes the file owner-only on the answer.
bool holdsSecret(const QStringList& columns) {
    return columns.contains(QLatin1String("Password"), Qt::CaseInsensitive);
}

ExportResult ExportRs(const Recordset& rs, const QString& path, int fileFormat, bool withHeader,
                      const ProgressDisplay* progress, const HeadingCaption& caption) {
    const ExportKind kind = exportKindOfCode(fileFormat);
    const QString target = exportPath(path, fileFormat);
    if (kind == ExportKind::Unsupported) return unsupported(target, fileFormat);
    if (!progress) progress = &mainProgress();
    if (progress->busy) progress->busy(true);
    bool shown = false;
    ProgressSink sink;
    // Without a set function the sink stays empty, and writeTable then skips reporting. Capturing
    // by reference is sound because the sink is used only during the call below.
    if (progress->set)
        sink = [&](int value, int maximum) {
            shown = true;
            progress->set(value, maximum);
        };
    ExportResult res = writeTable(RecordsetSource(rs), target, kind, withHeader, caption, sink);
    if (shown && progress->end) progress->end();
    if (progress->busy) progress->busy(false);
    return res;
}

void ExportLater(const ResultTable& rows, const QString& path, int fileFormat, bool withHeader,
                 std::function<void(const ExportResult&)> then, const ProgressDisplay* progress,
                 const HeadingCaption& caption) {
    const ExportKind kind = exportKindOfCode(fileFormat);
    const QString target = exportPath(path, fileFormat);
    if (kind == ExportKind::Unsupported) {
        // For an unsupported format the callback runs before this function returns, so the caller
        // must have everything it needs ready beforehand. Otherwise it runs when the worker is
        // done.
        if (then) then(unsupported(target, fileFormat));
        return;
    }
    writeLater(rows, target, kind, withHeader, caption, std::move(then), progress);
}

// Uses the path as given, without adding an ending, and reports no progress.
ExportResult WriteCsv(const QString& path, const Recordset& rs) {
    return writeTable(RecordsetSource(rs), path, ExportKind::Csv, true, {}, nullptr);
}

void WriteCsvLater(const ResultTable& rows, const QString& path, std::function<void(const ExportResult&)> then) {
    // The null display selects the main one, so unlike WriteCsv this shows busy state and progress
    // there.
    writeLater(rows, path, ExportKind::Csv, true, {}, std::move(then), nullptr);
}

} // namespace kva
