#include "tallyclock/leave/maintenance.h"

#include "common/clocktext.h"
#include "common/codepage.h"
#include "common/commafile.h"
#include "common/commatext.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/importfile.h"
#include "platform/sitefile.h"
#include "platform/spreadsheet.h"
#include "platform/walltime.h"
#include "platform/wholefile.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace tc {

namespace {

// Every rejected line is named; a file that would name more than this many
// (no file anyone means to import) has the rest counted alone.
constexpr int kListedRejections = 100000;
// Values an export cannot write, named in its one refusal; the count covers the rest.
constexpr int kListedUnwritable = 100;
// A line longer than this is no record of these files; it is rejected
// without being held.
constexpr qsizetype kMaxLine = 64 * 1024;

const QStringList& columnsOf(BulkKind k) {
    static const QStringList leave{"KeyinEntryNbr", "CardNumber", "LeaveNumber", "LeaveName", "ClerkName",
                                   "STime",         "ETime",      "StartDate",   "EndDate"};
    static const QStringList corrections{"serial", "ID",     "EmpID", "Name",   "DoorNo", "DoorDsc",
                                         "Date",   "Status", "CarNo", "in_out", "AnT"};
    return k == BulkKind::Leave ? leave : corrections;
}

bool isDateColumn(const QString& c) {
    return c == QLatin1String("StartDate") || c == QLatin1String("EndDate") || c == QLatin1String("Date");
}

// The columns of names and descriptions, whose text a workbook cell may
// carry over several lines (an older database's names hold CR LF): the
// clerk's name; the person's name, the door's description, the department.
bool holdsLines(BulkKind kind, qsizetype i) {
    static const QStringList leave{"ClerkName"}, corrections{"Name", "DoorDsc", "CarNo"};
    return (kind == BulkKind::Leave ? leave : corrections).contains(columnsOf(kind).value(i));
}

// Whether a text's control characters are line breaks (CR, LF) alone.
bool onlyLineBreaks(QString text) {
    return !kva::holdsControl(text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
}

// Whether a workbook cell of column c holding text reads back as it: the
// import refuses a control character, a line break in a name's column
// excepted.
bool cellReadsBack(BulkKind kind, int c, const QString& text) {
    return !kva::holdsControl(text) || (holdsLines(kind, c) && onlyLineBreaks(text));
}

QString marks(qsizetype n) { return kva::db::placeholders(n); }
using kva::db::asValues;

// The rows of `kind` in the range (of one card when card is not null), as a
// WHERE clause with its values.
void rangeWhere(BulkKind kind, const QDate& first, const QDate& last, const QString& card, QString* where,
                QVariantList* values) {
    const QString from = first.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString to = last.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    if (kind == BulkKind::Leave) {
        *where = QStringLiteral("StartDate BETWEEN ? AND ?");
        *values = {from, to};
        if (!card.isNull()) {
            *where += QStringLiteral(" AND CardNumber = ?");
            *values << card;
        }
        return;
    }
    const QStringList st = correctionStatuses();
    *where = QStringLiteral("Date BETWEEN ? AND ? AND Status IN (") + marks(st.size()) + QStringLiteral(")");
    *values = QVariantList{from, to} + asValues(st);
    if (!card.isNull()) {
        *where += QStringLiteral(" AND ID = ?");
        *values << card;
    }
}

QString tableOf(BulkKind k) { return k == BulkKind::Leave ? QStringLiteral("Keyin") : QStringLiteral("Access"); }

bool stopped(const StopCheck& stop) { return stop && stop(); }

// The word a stopped run gives.
QString stopText() { return GetWord(205); }

// Reads "SELECT <what>" over the rows of `kind` in the range, once for all
// cards or once per marked card, handing each row to `row`; each read is
// finished before the next.
bool eachInRange(QSqlDatabase db, const RangeRequest& r, BulkKind kind, const QString& what,
                 const std::function<void(const QSqlQuery&)>& row, QString* error, const StopCheck& stop) {
    QStringList cards;
    if (r.allCards) cards << QString();
    else cards = r.cards;
    for (const QString& card : cards) {
        if (stopped(stop)) {
            if (error) *error = stopText();
            return false;
        }
        QString where;
        QVariantList values;
        rangeWhere(kind, r.first, r.last, r.allCards ? QString() : card, &where, &values);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!kva::db::exec(q, QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + tableOf(kind) +
                                  QStringLiteral(" WHERE ") + where,
                           values, error))
            return false;
        while (q.next()) row(q);
        if (q.lastError().isValid()) {
            if (error) *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// The rows' key column (first of the exported columns).
QString keyOf(BulkKind k) { return columnsOf(k).first(); }

// The counts of a deletion in chunks: what the open chunk deleted, and what
// committed chunks did.
struct DeletionCounts {
    RangeCounts open, committed;
    void chunkCommitted() {
        committed.leave += open.leave;
        committed.corrections += open.corrections;
        open = {};
    }
};

// Deletes the rows of `kind` with these keys that still lie in the range, a
// few hundred keys a statement, in the chunks of w.
bool deleteKeys(kva::db::ChunkedWrite& w, QSqlDatabase db, const RangeRequest& r, BulkKind kind,
                const QVector<qint64>& keys, DeletionCounts* counts, QString* error, const StopCheck& stop) {
    constexpr qsizetype kPerStatement = 500;
    QString where;
    QVariantList range;
    rangeWhere(kind, r.first, r.last, QString(), &where, &range);
    qint64& total = kind == BulkKind::Leave ? counts->open.leave : counts->open.corrections;
    for (qsizetype i = 0; i < keys.size(); i += kPerStatement) {
        if (stopped(stop)) {
            if (error) *error = stopText();
            return false;
        }
        if (!w.open(error)) return false;
        const QVector<qint64> part = keys.mid(i, kPerStatement);
        QVariantList values;
        for (const qint64 k : part) values << k;
        values += range;
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("DELETE FROM ") + tableOf(kind) + QStringLiteral(" WHERE ") +
                               kva::db::quoteIdent(keyOf(kind)) + QStringLiteral(" IN (") + marks(part.size()) +
                               QStringLiteral(") AND ") + where,
                           values, error))
            return false;
        total += std::max(0, q.numRowsAffected());
        q.finish();
        if (!w.step(error)) return false;
        if (!w.inChunk()) counts->chunkCommitted();
    }
    return true;
}

// ---- export ----

QString shownDate(const QDateTime& d) {
    return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy/MM/dd"))
                                   : d.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// A value's text in a line (" " for Null).
QString lineText(const QString& column, const QVariant& v) {
    if (v.isNull()) return QStringLiteral(" ");
    if (isDateColumn(column)) {
        const QDateTime d = readDate(v);
        if (d.isValid()) return shownDate(d);
    }
    return v.toString();
}

// A value for a sheet cell: dates as dates, the key and AnT as numbers,
// everything else as the text it is stored as.
QVariant cellValue(const QString& column, const QVariant& v) {
    if (v.isNull()) return {};
    if (isDateColumn(column)) {
        const QDateTime d = readDate(v);
        if (d.isValid()) return d.time() == QTime(0, 0) ? QVariant(d.date()) : QVariant(d);
    }
    if (column == QLatin1String("KeyinEntryNbr") || column == QLatin1String("serial") ||
        column == QLatin1String("AnT")) {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok) return double(n);
    }
    return v.toString();
}

bool openRange(QSqlQuery& q, BulkKind kind, const QDate& first, const QDate& last, QString* error) {
    QString where;
    QVariantList values;
    rangeWhere(kind, first, last, QString(), &where, &values);
    QStringList cols;
    for (const QString& c : columnsOf(kind)) cols << kva::db::quoteIdent(c);
    const QString order = kind == BulkKind::Leave ? QStringLiteral("StartDate") : QStringLiteral("Date");
    q.setForwardOnly(true);
    return kva::db::exec(q,
                         QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                             tableOf(kind) + QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY ") + order,
                         values, error);
}

ExportOutcome failedExport(const QString& message) { return {false, 0, message}; }

ExportOutcome stoppedExport(const QString& fileName) {
    ExportOutcome out = failedExport(stopText() + QLatin1Char(' ') + fileName);
    out.stopped = true;
    return out;
}

// The values an export cannot write as the import would read them back,
// each named with its row's key: one refusal names them all (the first
// kListedUnwritable of them, and how many more), so the operator puts every
// one right before exporting again.
class Unwritable {
public:
    explicit Unwritable(const QStringList& cols) : cols_(cols) {}
    void add(int c, const QString& t, const QVariant& key) {
        if (named_.size() < kListedUnwritable)
            named_ << cols_[c] + QStringLiteral(" = ") + kva::shownValue(t.left(200)) + QStringLiteral(" (") + cols_[0] +
                          QStringLiteral(" = ") + key.toString() + QLatin1Char(')');
        ++count_;
    }
    bool any() const { return count_ > 0; }
    ExportOutcome refusal() const {
        QString m = GetWord(3437);
        for (const QString& n : named_) m += QStringLiteral("\r\n") + n;
        if (count_ > named_.size()) m += QStringLiteral("\r\n") + GetWord(2342).arg(count_ - named_.size());
        return failedExport(m);
    }

private:
    const QStringList& cols_;
    QStringList named_;
    qint64 count_ = 0;
};

ExportOutcome exportSheet(QSqlDatabase db, BulkKind kind, const QDate& first, const QDate& last,
                          const QString& fileName, const StopCheck& stop) {
    const QStringList& cols = columnsOf(kind);
    QSqlQuery q(db);
    QString error;
    if (!openRange(q, kind, first, last, &error)) return failedExport(error);
    kva::XlsxWriter w;
    bool opened = false;
    qint64 rows = 0;
    // Once a value cannot be written the rest is only checked: the workbook
    // is not saved, and every such value is named.
    Unwritable unwritable(cols);
    while (q.next()) {
        if (stopped(stop)) {
            // The workbook is only saved by close(): the target stays as it was.
            if (opened) w.discard();
            return stoppedExport(fileName);
        }
        bool rowRefused = false;
        QVariantList cells;
        for (int c = 0; c < cols.size(); ++c) {
            cells << cellValue(cols[c], q.value(c));
            const QVariant& v = cells.last();
            if (v.typeId() == QMetaType::QString && !cellReadsBack(kind, c, v.toString())) {
                unwritable.add(c, v.toString(), q.value(0));
                rowRefused = true;
            }
        }
        if (rowRefused || unwritable.any()) {
            ++rows;
            continue;
        }
        if (!opened) {
            if (!w.open(fileName) || !w.addSheet())
                return failedExport(GetWord(3436) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") +
                                    w.errorString());
            opened = true;
        }
        // Row 1 stays empty: the records start in row 2.
        if (rows + 1 >= kva::XlsxWriter::kMaxRows) {
            w.discard();
            return failedExport(GetWord(3436) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") +
                                QStringLiteral("more than %1 rows").arg(kva::XlsxWriter::kMaxRows - 1));
        }
        for (int c = 0; c < cols.size(); ++c) {
            if (!w.write(int(rows + 1), c, cells[c])) {
                w.discard();
                return failedExport(GetWord(3436) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") +
                                    w.errorString());
            }
        }
        ++rows;
    }
    if (q.lastError().isValid()) {
        if (opened) w.discard();
        return failedExport(q.lastError().text());
    }
    if (unwritable.any()) {
        if (opened) w.discard();
        return unwritable.refusal();
    }
    if (!opened) return {};
    w.fitColumns();
    if (!w.close())
        return failedExport(GetWord(3436) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + w.errorString());
    return {true, rows, QString()};
}

// The bytes of a row's line without its line end, as the import counts them.
qsizetype lineBytes(const QStringList& cols, const QSqlQuery& q) {
    qsizetype n = 0;
    for (int c = 0; c < cols.size(); ++c) n += lineText(cols[c], q.value(c)).toUtf8().size() + 1;
    return n;
}

// The kinds' lines, one kind after the other, in one new file that takes
// the target's place once every line is written.
ExportOutcome exportLines(QSqlDatabase db, const QList<BulkKind>& kinds, const QDate& first, const QDate& last,
                          const QString& fileName, const StopCheck& stop) {
    QString error;
    // First pass: every value must fit a line, or nothing is written; each
    // that does not is named.
    qint64 rows = 0;
    for (const BulkKind kind : kinds) {
        const QStringList& cols = columnsOf(kind);
        Unwritable unwritable(cols);
        QSqlQuery q(db);
        if (!openRange(q, kind, first, last, &error)) return failedExport(error);
        while (q.next()) {
            if (stopped(stop)) return stoppedExport(fileName);
            ++rows;
            // The line's bytes at the most (three a character), and its
            // longest value.
            qsizetype most = 0;
            int longest = 0;
            QString longestText;
            bool refused = false;
            for (int c = 0; c < cols.size(); ++c) {
                const QString t = lineText(cols[c], q.value(c));
                if (t.contains(QLatin1Char(',')) || kva::holdsControl(t) || kva::beginsQuoted(t)) {
                    unwritable.add(c, t, q.value(0));
                    refused = true;
                }
                most += t.size() * 3 + 1;
                if (t.size() > longestText.size()) {
                    longest = c;
                    longestText = t;
                }
            }
            if (!refused && most > kMaxLine && lineBytes(cols, q) > kMaxLine)
                unwritable.add(longest, longestText, q.value(0));
        }
        if (q.lastError().isValid()) return failedExport(q.lastError().text());
        if (unwritable.any()) return unwritable.refusal();
    }
    if (rows == 0) return {};
    const bool existed = QFileInfo(fileName).isFile();
    kva::WholeFile f(fileName);
    auto cannotWrite = [&](const QString& why) {
        f.discard();
        return failedExport(GetWord(3436) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + why +
                            (existed ? QStringLiteral("\r\n") + GetWord(3482) : QString()));
    };
    if (!f.start(false, &error)) return cannotWrite(f.errorString());
    // A stop, or a write that fails, drops the new file: the target stays
    // as it was.
    qint64 written = 0;
    for (const BulkKind kind : kinds) {
        const QStringList& cols = columnsOf(kind);
        QSqlQuery q(db);
        if (!openRange(q, kind, first, last, &error)) return cannotWrite(error);
        while (q.next()) {
            if (stopped(stop)) {
                q.finish();
                f.discard();
                return stoppedExport(fileName);
            }
            QString line;
            for (int c = 0; c < cols.size(); ++c) line += lineText(cols[c], q.value(c)) + QLatin1Char(',');
            line += QStringLiteral("\r\n");
            const QByteArray bytes = line.toUtf8();
            if (f.write(bytes) != bytes.size()) return cannotWrite(f.errorString());
            ++written;
        }
        if (q.lastError().isValid()) return cannotWrite(q.lastError().text());
    }
    if (!f.commit(&error)) return cannotWrite(f.errorString());
    return {true, written, QString()};
}

// ---- import ----

QString fieldText(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == qMetaTypeId<kva::CellError>()) return v.value<kva::CellError>().code;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole number shows without a fraction; one beyond 64 bits (or NaN)
        // keeps its own text, since converting it to an integer is undefined.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
            return QString::number(qint64(d));
    }
    return v.toString();
}

bool isCorrectionStatus(const QString& s) {
    for (const QString& st : correctionStatuses())
        if (st.trimmed() == s.trimmed()) return true;
    return false;
}

bool prepareInsert(QSqlQuery& q, BulkKind kind, QString* error) {
    const QStringList cols = insertColumns(kind);
    QStringList quoted;
    for (const QString& c : cols) quoted << kva::db::quoteIdent(c);
    const QString sql = QStringLiteral("INSERT INTO ") + tableOf(kind) + QStringLiteral(" (") +
                        quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks(cols.size()) +
                        QStringLiteral(")");
    if (q.prepare(sql)) return true;
    if (error) *error = q.lastError().text();
    return false;
}

bool insertRow(QSqlQuery& q, const QVariantList& values, QString* error) {
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (q.exec()) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// Rows are added in short chunks (the collection stores its swipes between
// them) and told by their key, so a stop or a failure takes exactly the
// file's rows back.
class Importer {
public:
    // sheet: the worksheet read (empty: a text file); its rows count as lines.
    Importer(QSqlDatabase db, BulkKind kind, const QString& fileName, const StopCheck& stop,
             const QString& sheet = QString())
        : db_(db), kind_(kind), fileName_(fileName), stop_(stop),
          w_(db, tableOf(kind), keyOf(kind),
             {kind == BulkKind::Leave ? kLeaveImportRoad : kCorrectionImportRoad,
              kva::db::JobName::fileSource(fileName) +
                  (sheet.isEmpty() ? QString() : QStringLiteral(", sheet ") + sheet)}),
          q_(db) {}
    bool start() {
        QString error;
        if (kind_ == BulkKind::Leave && !readLeaveKindNames(db_, &kinds_, &error)) return fail(error);
        if (!prepareInsert(q_, kind_, &error)) return fail(error);
        return true;
    }
    void reject(qint64 line, const QString& why) {
        ++out.rejected;
        if (out.rejections.size() < kListedRejections) out.rejections << GetWord(3439).arg(line).arg(why);
    }
    // False when a stop was asked for: the whole file is then left out. A
    // full chunk is committed first, so the check runs without the lock.
    bool goOn() {
        if (QString error; !w_.step(&error)) return fail(error);
        return stillWanted();
    }
    // The same between lines, where no record was handled.
    bool stillWanted() {
        if (!idleError_.isEmpty()) return fail(idleError_);
        if (!stopped(stop_)) return true;
        return stopNow();
    }
    bool stopNow() {
        fail(stopText());
        out.stopped = true;
        return false;
    }
    // While the file keeps the import waiting (a pipe's writer), the rows
    // read so far are committed: the wait holds no lock.
    void idle() {
        if (w_.inChunk() && idleError_.isEmpty()) w_.commit(&idleError_);
    }
    // False once a write failed: the whole file is then left out.
    // namesInQuotes: a text file's record read in quotes, whose names may
    // hold their line breaks as a sheet's cells do.
    bool record(qint64 line, const QVariantList& fields, bool fromSheet, bool namesInQuotes = false) {
        const ParsedRow row =
            parseRecord(kind_, fields, fromSheet, kind_ == BulkKind::Leave ? &kinds_ : nullptr, namesInQuotes);
        if (!row.error.isEmpty()) {
            reject(line, row.error);
            return true;
        }
        QString error;
        if (!w_.open(&error)) return fail(error);
        // Its row from a run of this file that was taken back stays (changed since).
        if (w_.lineKept(line)) return true;
        const bool inserted = insertRow(q_, row.values, &error);
        q_.finish();
        if (!inserted) return fail(GetWord(3439).arg(line).arg(error));
        w_.rowFrom(line);
        ++out.added;
        return true;
    }
    ImportOutcome finish() {
        if (!out.ok) return out;
        if (QString error; !w_.finish(&error)) fail(error);
        return out;
    }
    // Ends the run: the file's rows are taken back (the message says how many
    // stay when that fails too).
    bool fail(const QString& why) {
        out.ok = false;
        const QString message = w_.abandon(why);
        out.added = w_.keptRows();
        out.message = GetWord(3446) + QLatin1Char(' ') + fileName_ + QStringLiteral("\r\n") + message;
        return false;
    }
    ImportOutcome out;

private:
    QSqlDatabase db_;
    BulkKind kind_;
    LeaveKindNames kinds_;
    QString fileName_;
    StopCheck stop_;
    kva::db::ChunkedWrite w_;
    QSqlQuery q_;
    QString idleError_;
};

} // namespace

QStringList leaveColumns() { return columnsOf(BulkKind::Leave); }
QStringList correctionColumns() { return columnsOf(BulkKind::Corrections); }
QStringList insertColumns(BulkKind kind) { return columnsOf(kind).mid(1); }

bool readLeaveKindNames(QSqlDatabase db, LeaveKindNames* names, QString* error) {
    return names->read(db, "Akind", "KindName", error);
}

QString rangeRefusal(const QDate& first, const QDate& last) {
    if (!first.isValid() || !last.isValid() || first > last) return GetWord(3433);
    return {};
}

bool countRange(QSqlDatabase db, const RangeRequest& r, RangeCounts* counts, QString* error, const StopCheck& stop) {
    *counts = {};
    auto count = [&](BulkKind kind, qint64* total) {
        return eachInRange(db, r, kind, QStringLiteral("COUNT(*)"),
                           [total](const QSqlQuery& q) { *total += q.value(0).toLongLong(); }, error, stop);
    };
    return (!r.leave || count(BulkKind::Leave, &counts->leave)) &&
           (!r.corrections || count(BulkKind::Corrections, &counts->corrections));
}

bool deleteRange(QSqlDatabase db, const RangeRequest& r, RangeCounts* deleted, QString* error,
                 const StopCheck& stop) {
    *deleted = {};
    if (const QString why = rangeRefusal(r.first, r.last); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    // The rows are found first, without the write lock (a range of years
    // reads much of Access), then deleted by their keys. A row added in the
    // range meanwhile stays.
    QVector<qint64> keys[2];
    auto find = [&](BulkKind kind, QVector<qint64>* out) {
        return eachInRange(db, r, kind, kva::db::quoteIdent(keyOf(kind)),
                           [out](const QSqlQuery& q) { out->append(q.value(0).toLongLong()); }, error, stop);
    };
    if ((r.leave && !find(BulkKind::Leave, &keys[0])) || (r.corrections && !find(BulkKind::Corrections, &keys[1])))
        return false;
    // In chunks of at most half a second each, so a range of years never
    // holds the collection off for long.
    kva::db::ChunkedWrite w(db, tableOf(BulkKind::Leave), kva::db::ChunkedWrite::KeepCommitted{});
    DeletionCounts counts;
    if (!deleteKeys(w, db, r, BulkKind::Leave, keys[0], &counts, error, stop) ||
        !deleteKeys(w, db, r, BulkKind::Corrections, keys[1], &counts, error, stop) || !w.commit(error)) {
        w.abandon(QString());
        *deleted = counts.committed;
        return false;
    }
    counts.chunkCommitted();
    *deleted = counts.committed;
    return true;
}

bool isSpreadsheetName(const QString& fileName) {
    const QString n = fileName.trimmed();
    return n.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ||
           n.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

QString exportTarget(const QString& typedName) {
    return isSpreadsheetName(typedName) ? typedName.trimmed() : typedName;
}

ExportOutcome exportRange(QSqlDatabase db, BulkKind kind, const QDate& first, const QDate& last,
                          const QString& fileName, const StopCheck& stop) {
    return exportRanges(db, {kind}, first, last, fileName, stop);
}

ExportOutcome exportRanges(QSqlDatabase db, const QList<BulkKind>& kinds, const QDate& first, const QDate& last,
                           const QString& fileName, const StopCheck& stop) {
    if (const QString why = rangeRefusal(first, last); !why.isEmpty()) return failedExport(why);
    const QString target = exportTarget(fileName);
    if (!isSpreadsheetName(target)) return exportLines(db, kinds, first, last, target, stop);
    // A workbook holds one kind: each replaces the one before.
    ExportOutcome all;
    for (const BulkKind kind : kinds) {
        const ExportOutcome out = exportSheet(db, kind, first, last, target, stop);
        if (!out.ok) return out;
        all.rows += out.rows;
    }
    return all;
}

bool listWorksheets(const QString& fileName, QStringList* names, QString* error) {
    names->clear();
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (error) *error = QStringLiteral("Can't find the file:") + fileName;
        return false;
    }
    if (isSpreadsheetName(fileName)) return kva::listXlsxSheets(fileName, names, error);
    *names << info.completeBaseName();
    return true;
}

QString normaliseCard(const QString& card, QString* why) {
    const QString c = card.trimmed();
    auto refuse = [&](int word) {
        if (why) *why = GetWord(word);
        return QString();
    };
    // A card is digits only: a sign or a control character would be padded
    // into a card no swipe ever carries.
    for (const QChar ch : c)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return refuse(3456);
    QString out;
    if (c.size() <= 8) {
        out = QString(8 - c.size(), QLatin1Char('0')) + c;
    } else {
        const QString cut = c.left(c.size() - 8);
        if (cut.count(QLatin1Char('0')) != cut.size()) return refuse(3443);
        out = c.right(8);
    }
    if (out.count(QLatin1Char('0')) == out.size()) return refuse(3442);
    return out;
}

QString normaliseTime(const QString& time) { return kva::readHHmm(time); }

QDateTime readDate(const QVariant& v) {
    if (v.isNull()) return {};
    return kva::schema::readFileDate(v, {"yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy/M/d", "yyyy-M-d H:mm:ss",
                                         "yyyy-M-d H:mm", "yyyy-M-d", "yyyy-M-dTH:mm:ss"});
}

namespace {

// The columns whose values are stored as the text they are (the card and
// the times, which take a number as its digits, among them). Not the key,
// which is never read, nor AnT, a number, nor a sheet's LeaveNumber, which
// is not read either (a sheet's leave is number 1).
bool isTextColumn(BulkKind kind, qsizetype i, bool fromSheet) {
    const QString& c = columnsOf(kind)[i];
    if (i == 0 || isDateColumn(c) || c == QLatin1String("AnT")) return false;
    return !(fromSheet && c == QLatin1String("LeaveNumber"));
}

// A workbook's date or date-and-time cell as a refusal shows it.
QString shownCell(const QVariant& v) {
    // The day and clock time as written: a local midnight or hour that a
    // clock change skips is shown as it stands, not moved past the change.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? shownDate(kva::wallTime(v.toDate(), QTime(0, 0))) : GetWord(3475);
    const QDateTime t = v.toDateTime();
    if (!t.date().isValid() || !t.time().isValid()) return GetWord(3475);
    return t.timeSpec() == Qt::LocalTime ? shownDate(kva::wallOf(t)) : t.toString(Qt::ISODate);
}

// Why a cell of a text column holds no text, "" when it does (numbers and
// empty cells among them): an error value, a boolean or a date would be
// stored as a name, a card or a time no one typed.
QString notTextRefusal(const QString& column, const QVariant& v) {
    if (v.typeId() == qMetaTypeId<kva::CellError>())
        return GetWord(3470).arg(column, v.value<kva::CellError>().code);
    if (v.typeId() == QMetaType::Bool)
        return GetWord(3471).arg(column, v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return GetWord(3472).arg(column, shownCell(v));
    return {};
}

// Why a date column's value is refused before it is read, "" when it is
// not: a serial day 60 of the 1900 date system (29 February 1900, which
// never was), and a date and time of a zone or offset (a typed date cell,
// or text as ISO 8601 writes it), which would be stored as its clock time.
QString dateRefusal(const QString& column, const QVariant& v) {
    if (v.typeId() == QMetaType::Double && kva::isPhantomLeapDay(v.toDouble()))
        return GetWord(3473).arg(column, fieldText(v));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        if (t.isValid() && t.timeSpec() != Qt::LocalTime) return GetWord(3474).arg(column, shownCell(v));
    } else if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
        if (t.isValid() && t.timeSpec() != Qt::LocalTime) return GetWord(3474).arg(column, text);
    }
    return {};
}

} // namespace

ParsedRow parseRecord(BulkKind kind, const QVariantList& fields, bool fromSheet, const LeaveKindNames* kinds,
                      bool namesInQuotes) {
    const qsizetype n = columnsOf(kind).size();
    ParsedRow out;
    if (fields.size() > n) {
        out.error = GetWord(3440);
        return out;
    }
    auto field = [&](int i) { return i < fields.size() ? fields[i] : QVariant(); };
    auto textOrNull = [&](int i) {
        const QVariant v = field(i);
        return v.isNull() ? QVariant() : QVariant(fieldText(v));
    };
    // A cell that holds no text in a column of text, and a date named in a
    // way no date is stored, are refused by their column and what they hold.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& column = columnsOf(kind)[i];
        QString why;
        if (isDateColumn(column)) why = dateRefusal(column, fields[i]);
        else if (isTextColumn(kind, i, fromSheet)) why = notTextRefusal(column, fields[i]);
        if (!why.isEmpty()) {
            out.error = why;
            return out;
        }
    }
    QString why;
    const QString card = normaliseCard(fieldText(field(1)), &why);
    if (card.isEmpty()) {
        out.error = why;
        return out;
    }
    // Bytes that are no text (a binary file, a damaged one) make no row. A
    // workbook cell of a name may hold its line breaks.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (kva::holdsControl(fieldText(fields[i])) &&
            !((fromSheet || namesInQuotes) && cellReadsBack(kind, int(i), fieldText(fields[i])))) {
            out.error = GetWord(3461).arg(columnsOf(kind)[i]);
            return out;
        }
    // A field that is no date or time: named, with its text (a long one cut).
    auto notRead = [&](int i, int word) {
        const QVariant v = field(i);
        const bool dateCell = v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
        const QString text = dateCell ? shownCell(v) : fieldText(v);
        constexpr qsizetype kShown = 40;
        return GetWord(word).arg(columnsOf(kind)[i],
                                 text.left(kShown) + (text.size() > kShown ? QStringLiteral("...") : QString()));
    };
    if (kind == BulkKind::Leave) {
        const QString s = normaliseTime(fieldText(field(5))), e = normaliseTime(fieldText(field(6)));
        const QDateTime start = readDate(field(7)), end = readDate(field(8));
        if (s.isEmpty() || e.isEmpty() || !start.isValid() || !end.isValid()) {
            out.error = s.isEmpty()        ? notRead(5, 3466)
                        : e.isEmpty()      ? notRead(6, 3466)
                        : !start.isValid() ? notRead(7, 3465)
                                           : notRead(8, 3465);
            return out;
        }
        // The entry screen's own rule: an end before the start (a same-day
        // 18:00 to 09:00 among them) is no leave anyone can take.
        const LeaveFields f{start.date(), end.date(), s.left(2), s.right(2), e.left(2), e.right(2), QString()};
        if (const QString why = leaveRefusal(f); !why.isEmpty()) {
            out.error = why;
            return out;
        }
        // Settlement finds an entry's kind by its name (names.h); a name
        // that names no kind, or several shown alike, would never be counted.
        if (kinds) {
            const QString name = fieldText(field(3));
            if (kinds->resolve(name).isNull()) {
                out.error = GetWord(3457).arg(name);
                return out;
            }
        }
        out.values = {card,
                      fromSheet ? QVariant(QStringLiteral("1")) : textOrNull(2),
                      textOrNull(3),
                      textOrNull(4),
                      s,
                      e,
                      kva::schema::dateText(start.date()),
                      kva::schema::dateText(end.date())};
        return out;
    }
    const QDateTime when = readDate(field(6));
    if (!when.isValid()) {
        out.error = notRead(6, 3465);
        return out;
    }
    bool antOk = false;
    const int ant = fieldText(field(10)).trimmed().toInt(&antOk);
    if (!isCorrectionStatus(fieldText(field(7))) || !antOk || ant != 0) {
        out.error = GetWord(3444);
        return out;
    }
    out.values = {card,       textOrNull(2), textOrNull(3), textOrNull(4),
                  textOrNull(5), kva::schema::dateText(when), GetWord(163), textOrNull(8),
                  textOrNull(9), 0};
    return out;
}

namespace {

// Whether a record's fields, split at a character, hold in a column the
// import reads what that column never holds (more fields than the kind has,
// a card that is not digits, a date or a time of day that is none): then
// that character stands inside values, not between fields (a comma list
// whose names hold semicolons). An empty or Null field refutes nothing.
bool refutes(BulkKind kind, const QList<kva::CommaField>& fields) {
    const QStringList& cols = columnsOf(kind);
    if (fields.size() > cols.size()) return true;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString text = fields[i].text.trimmed();
        if (text.isEmpty()) continue;
        const QString& c = cols[i];
        if (i == 1) {
            if (!std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
                return true;
        } else if (isDateColumn(c)) {
            if (!readDate(text).isValid()) return true;
        } else if (c == QLatin1String("STime") || c == QLatin1String("ETime")) {
            if (normaliseTime(text).isEmpty()) return true;
        }
    }
    return false;
}

} // namespace

ImportOutcome importText(QSqlDatabase db, BulkKind kind, const QString& fileName, const StopCheck& stop) {
    auto failed = [&](const QString& why) {
        ImportOutcome out;
        out.ok = false;
        out.message = why;
        return out;
    };
    kva::ImportFile f;
    if (QString why; !f.open(fileName, &why))
        return failed(GetWord(3445) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + why);
    // The whole file is read once to tell its form before anything of it is
    // stored (a pipe to its end, kept for the second reading).
    kva::ImportFile::Wait wait;
    wait.stop = [&stop] { return stopped(stop); };
    const QStringList& cols = columnsOf(kind);
    kva::CommaFileReader file(f, wait, {int(cols.size()), kMaxLine, [kind](const QList<kva::CommaField>& fields) {
                                            return refutes(kind, fields);
                                        }});
    if (!file.decide()) {
        if (file.status() != kva::CommaFileReader::Stopped)
            return failed(GetWord(3445) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + file.error());
        ImportOutcome out = failed(GetWord(3446) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + stopText());
        out.stopped = true;
        return out;
    }
    if (const char sep = file.otherSeparator())
        return failed(GetWord(3446) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") +
                      GetWord(sep == ';' ? 3493 : sep == '\t' ? 3483 : 3484));
    if (file.form() == kva::CommaForm::Neither)
        return failed(GetWord(3446) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + GetWord(3492) +
                      QStringLiteral("\r\n") + file.whereQuotedStops() + QStringLiteral("\r\n") +
                      file.whereBareStops());
    Importer imp(db, kind, fileName, stop);
    if (!imp.start()) return imp.out;
    for (;;) {
        if (!imp.goOn()) return imp.out;
        const kva::CommaPiece p = file.next();
        if (p.kind == kva::CommaPiece::End) break;
        switch (p.kind) {
        case kva::CommaPiece::Blank:
        case kva::CommaPiece::End: break;
        case kva::CommaPiece::Row: {
            // One blank as it stands is the layout's empty value.
            QVariantList fields;
            for (const kva::CommaField& c : p.fields)
                fields << (!c.quoted && c.text == QLatin1String(" ") ? QVariant() : QVariant(c.text));
            if (!imp.record(p.line, fields, false, file.form() == kva::CommaForm::Quoted)) return imp.out;
            break;
        }
        case kva::CommaPiece::TooLong: imp.reject(p.line, GetWord(3450)); break;
        case kva::CommaPiece::Unreadable: imp.reject(p.line, GetWord(3460).arg(kva::legacyCodePage())); break;
        case kva::CommaPiece::FileCut: imp.reject(p.line, GetWord(p.mayBeCut ? 3489 : 3459)); break;
        case kva::CommaPiece::OtherSeparator:
            imp.reject(p.line, GetWord(3485).arg(GetWord(p.separator == ';' ? 3486 : p.separator == '\t' ? 3487 : 3488)));
            break;
        case kva::CommaPiece::TwoWays:
            imp.reject(p.line, GetWord(3491).arg(p.quotedField < cols.size() ? cols[p.quotedField]
                                                                            : QString::number(p.quotedField + 1)));
            break;
        case kva::CommaPiece::Wider: imp.reject(p.line, GetWord(3440)); break;
        case kva::CommaPiece::CutRow:
            // Every line of a row a line break cut, each by its number.
            for (const kva::CommaLineRead& l : p.lines)
                if (!l.blank) imp.reject(l.number, GetWord(3440));
            for (qint64 n = p.lastLine - p.linesNotHeld + 1; n <= p.lastLine && p.linesNotHeld > 0; ++n)
                imp.reject(n, GetWord(3440));
            break;
        }
    }
    if (file.status() == kva::CommaFileReader::Stopped) {
        imp.stopNow();
        return imp.out;
    }
    if (file.status() == kva::CommaFileReader::Failed) {
        imp.fail(GetWord(3445) + QLatin1Char(' ') + file.error());
        return imp.out;
    }
    return imp.finish();
}

ImportOutcome importSheet(QSqlDatabase db, BulkKind kind, const QString& fileName, const QString& sheet,
                          const StopCheck& stop) {
    QList<kva::SheetData> sheets;
    QString error;
    // The workbook is read whole before its first row is taken: the stop is
    // asked while it is read too.
    bool readStopped = false;
    const std::function<bool()> readStop = [&] { return readStopped = stopped(stop); };
    if (!kva::readXlsx(fileName.trimmed(), &sheets, &error, kva::XlsxReadLimits(), readStop)) {
        ImportOutcome out;
        out.ok = false;
        out.stopped = readStopped;
        out.message = readStopped ? GetWord(3446) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + stopText()
                                  : GetWord(3445) + QLatin1Char(' ') + fileName + QStringLiteral("\r\n") + error;
        return out;
    }
    const kva::SheetData* data = nullptr;
    for (const kva::SheetData& s : sheets)
        if (s.name == sheet.trimmed()) data = &s;
    for (const kva::SheetData& s : sheets)
        if (!data && s.name.compare(sheet.trimmed(), Qt::CaseInsensitive) == 0) data = &s;
    if (!data) {
        ImportOutcome out;
        out.ok = false;
        out.message = GetWord(3448) + QLatin1Char(' ') + sheet;
        return out;
    }
    Importer imp(db, kind, fileName, stop, data->name);
    if (!imp.start()) return imp.out;
    for (qsizetype r = 0; r < data->rows.size(); ++r) {
        if (!imp.goOn()) return imp.out;
        QVariantList row(data->rows[r].begin(), data->rows[r].end());
        // A row of blank texts is no record; any other value makes one (an
        // unreadable typed date, whose text is empty, among them).
        bool empty = true;
        for (const QVariant& v : row)
            if (!v.isNull() && (v.typeId() != QMetaType::QString || !v.toString().trimmed().isEmpty())) empty = false;
        if (empty) continue;
        // A number in a date column counts its days as the workbook does.
        if (data->date1904)
            for (qsizetype c = 0; c < row.size() && c < columnsOf(kind).size(); ++c)
                if (isDateColumn(columnsOf(kind)[c]) && row[c].typeId() == QMetaType::Double)
                    row[c] = kva::dateFromSerial(row[c].toDouble(), true);
        if (!imp.record(r + 1, row, true)) return imp.out;
    }
    return imp.finish();
}

} // namespace tc
