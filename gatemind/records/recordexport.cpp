#include "gatemind/records/recordexport.h"

#include "common/schema.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "platform/db.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"
#include "platform/walltime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

namespace gm {
namespace {

constexpr int kPage = 500;
std::atomic<int> g_pageRows{kPage};
int pageRows() { return exportPageRows(); }
// The longest line the re-import takes as a record: a file that is no record
// file at all must not grow one line without end.
constexpr qint64 kMaxRawLine = 4096;
constexpr int kListedRejects = 50;

// Files appended to during one run, each opened once. Record files are
// opened as site files (their owner's only); a file the operator chose keeps
// the mode it has, but is never the database's own. Bytes go out as given,
// each piece at once.
class Appender {
public:
    explicit Appender(bool recordFiles) : recordFiles_(recordFiles) {}
    bool append(const QString& path, const QByteArray& bytes, QString* error) {
        auto it = files_.find(path);
        if (it == files_.end()) {
            if (files_.size() >= 16) files_.clear();
            auto f = std::make_unique<kva::AppendFile>(path);
            QString why;
            if (!f->open(recordFiles_ ? kva::AppendFile::Kind::Site : kva::AppendFile::Kind::PlainInFolders, &why)) {
                *error = path + ": " + why;
                return false;
            }
            it = files_.emplace(path, std::move(f)).first;
        }
        QString why;
        if (!it->second->write(bytes, &why) || !it->second->flush(&why)) {
            *error = path + ": " + why;
            files_.erase(it);
            return false;
        }
        return true;
    }

private:
    bool recordFiles_;
    std::map<QString, std::unique_ptr<kva::AppendFile>> files_;
};

// The rows of one table in a range of times, read in order of a total key:
// the time column, then a column unique to the row (ties in time keep the
// order the time index holds them in, which is that column's).
struct PagedRows {
    QStringList columns;  // the columns the row callback reads, by position
    QString table;
    QString time;     // the time column, compared with the range
    QString unique;   // rowid, or the counter that is the rowid
};

// Reads the rows of a range page by page inside one read transaction, so
// every page sees the same snapshot while collection goes on storing
// swipes, and no statement stays open between pages. Each page starts after
// the last row of the one before by its key (the rows of that row's time
// after it, then the later times), found through the time index: a page
// costs its own rows, however far into the range it lies and however many
// rows share a time.
template <class Row>
bool readPages(const QSqlDatabase& db, const PagedRows& p, const QVariantList& range, const StopCheck& stop,
               bool* stopped, QString* error, Row&& row) {
    kva::db::Transaction snapshot(db, kva::db::Transaction::Snapshot);
    if (!snapshot.ok()) {
        *error = snapshot.error();
        return false;
    }
    const QString select = QStringLiteral("SELECT %1, %2 AS page_time, %3 AS page_key FROM %4 WHERE ")
                               .arg(p.columns.join(QStringLiteral(", ")), p.time, p.unique, p.table);
    const QString order = QStringLiteral(" ORDER BY page_time, page_key LIMIT ?");
    const QString first = select + p.time + QStringLiteral(" BETWEEN ? AND ?") + order;
    // Two index ranges merged in key order; the engine stops both at the limit.
    const QString next = select + QStringLiteral("%1 = ? AND %2 > ? UNION ALL ").arg(p.time, p.unique) + select +
                         QStringLiteral("%1 > ? AND %1 <= ?").arg(p.time) + order;
    const int keyAt = int(p.columns.size());
    QVariant lastTime, lastKey;
    for (bool firstPage = true;; firstPage = false) {
        QList<QSqlRecord> rows;
        const QVariantList v = firstPage ? QVariantList{range.value(0), range.value(1), pageRows()}
                                         : QVariantList{lastTime, lastKey, lastTime, range.value(1), pageRows()};
        if (!kva::db::selectRows(db, firstPage ? first : next, v, &rows, error)) return false;
        for (const QSqlRecord& r : rows) {
            if (stop && stop()) {
                *stopped = true;
                return true;
            }
            if (!row(r)) return false;
        }
        if (rows.size() < pageRows()) return true;
        lastTime = rows.last().value(keyAt);
        lastKey = rows.last().value(keyAt + 1);
    }
}

} // namespace

int exportPageRows() { return g_pageRows.load(std::memory_order_relaxed); }
void setExportPageRows(int rows) { g_pageRows = rows > 0 ? rows : kPage; }

RecordRange RecordRange::day(const QDate& d) {
    return {kva::wallTime(d, QTime(0, 0)), kva::wallTime(d.addDays(1), QTime(0, 0))};
}

QString RecordFrame(const QString& history) {
    const int stx = history.indexOf(QChar(0x02));
    if (stx < 0) return history;
    const int end = history.indexOf(QStringLiteral("\r\n"), stx + 1);
    if (end < 0) return history;
    return history.mid(stx + 1, end - stx - 1);
}

QString DutyOfStatus(const QString& status) {
    return words().matches(status, 336) ? QStringLiteral("01") : QStringLiteral("81");
}

ExportOutcome ExportRecordsToText(const QSqlDatabase& db, const RecordFileSettings& files, const RecordRange& range,
                                  const StopCheck& stop, const ProgressCheck& progress) {
    ExportOutcome out;
    const QString saveFile = Module1::RecordFilePath(files.SaveFile, QStringLiteral("savefile.txt"));
    const QVariantList bounds{kva::schema::dateText(range.from), kva::schema::dateText(range.to)};
    Appender files_(true);
    const qint64 total = kva::db::scalar(db,
                                         files.UseFormat
                                             ? QStringLiteral("SELECT COUNT(*) FROM Access WHERE \"Date\" BETWEEN ? AND ?")
                                             : QStringLiteral("SELECT COUNT(*) FROM History WHERE \"Time\" BETWEEN ? AND ?"),
                                         bounds, 0)
                             .toLongLong();
    auto dayFile = [](const QDateTime& when) {
        return kva::sitePath(QStringLiteral("Backup/") + when.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
    };
    bool done = false;
    if (files.UseFormat) {
        done = readPages(
            db, {{QStringLiteral("ID"), QStringLiteral("\"Date\""), QStringLiteral("DoorNo"), QStringLiteral("Status")}, QStringLiteral("Access"), QStringLiteral("\"Date\""),
                 QStringLiteral("serial")},
            bounds, stop, &out.stopped, &out.error, [&](const QSqlRecord& r) {
                const int number = out.rows + 1;
                const QDateTime when = kva::schema::parseDateText(r.value(1));
                const QString address = Module1::GetDoorAddress(r.value(2).toString(), db);
                QString card = r.value(0).toString();
                QString err;
                const QString line = Module1::MakeTxtLine(files.layout, address, card, when,
                                                          DutyOfStatus(r.value(3).toString()), QString::number(number), &err);
                if (!err.isEmpty()) {
                    out.error = err;
                    return false;
                }
                const QByteArray bytes = line.toUtf8() + "\r\n";
                if (!files_.append(saveFile, bytes, &out.error)) return false;
                if (files.UseDateFile && !files_.append(dayFile(when), bytes, &out.error)) return false;
                out.rows = number;
                if (progress) progress(number, total);
                return true;
            });
    } else {
        done = readPages(db, {{QStringLiteral("History"), QStringLiteral("\"Time\"")}, QStringLiteral("History"), QStringLiteral("\"Time\""),
                              QStringLiteral("rowid")},
                         bounds, stop, &out.stopped, &out.error, [&](const QSqlRecord& r) {
                             const QByteArray text = RecordFrame(r.value(0).toString()).toUtf8();
                             const QDateTime when = kva::schema::parseDateText(r.value(1));
                             if (!files_.append(saveFile, "\x02" + text + "\n\r", &out.error)) return false;
                             if (files.UseDateFile && !files_.append(dayFile(when), text + "\r\n", &out.error))
                                 return false;
                             ++out.rows;
                             if (progress) progress(out.rows, total);
                             return true;
                         });
    }
    out.ok = done && out.error.isEmpty();
    return out;
}

ExportOutcome ExportEvents(const QSqlDatabase& db, const QString& path, const RecordRange& range,
                           const StopCheck& stop) {
    ExportOutcome out;
    // Made on the first row: a range without rows touches no file.
    kva::AppendFile file(path);
    QString why;
    auto failed = [&](const QString& cause) {
        out.error = failedWriteText(file, path, cause);
        out.rows = int(file.piecesWritten());
        return false;
    };
    const bool done = readPages(
        db, {{QStringLiteral("History")}, QStringLiteral("History"), QStringLiteral("\"Time\""), QStringLiteral("rowid")},
        {kva::schema::dateText(range.from), kva::schema::dateText(range.to)}, stop, &out.stopped, &out.error,
        [&](const QSqlRecord& r) {
            if (!file.isOpen() && !file.open(kva::AppendFile::Kind::PlainInFolders, &why)) {
                out.error = path + ": " + why;
                return false;
            }
            if (!file.write("\x02" + r.value(0).toString().toUtf8() + "\n\r", &why)) return failed(why);
            ++out.rows;
            return true;
        });
    // The rows written stay, a stopped run's too, and those before a failure
    // of the database.
    if (const QString before = out.error; !file.close(&why)) {
        failed(why);
        if (!before.isEmpty()) out.error = before + "; " + out.error;
    }
    out.ok = done && out.error.isEmpty();
    return out;
}

QString failedWriteText(kva::AppendFile& file, const QString& path, const QString& cause, int headerLines) {
    const QString failure = path + ": " + cause + ". ";
    const qint64 rows = std::max<qint64>(0, file.piecesWritten() - headerLines);
    const bool cutInside = file.endsInsidePiece();
    const bool nothing = file.bytesWritten() == 0;
    QString why;
    if (file.cutBack(&why))
        return failure + (file.made()  ? QStringLiteral("The file this export began was left empty (kept, not "
                                                        "removed, so that nothing another program writes to it "
                                                        "is lost).")
                          : nothing    ? QStringLiteral("Nothing of this export was written to it.")
                                       : QStringLiteral("The file was cut back to what it held before this export."));
    return failure + QStringLiteral("The file could not be cut back (%1) and was left cut: it holds %2 rows of "
                                    "this export%3; running the export again adds all its rows to it again.")
                         .arg(why)
                         .arg(rows)
                         .arg(cutInside ? QStringLiteral(" and ends inside the next") : QString());
}

bool PurgeRecords(const QSqlDatabase& db, const QDate& keepFrom, int* deleted, QString* error) {
    // The bound is the stored text of the day's midnight: the same under any
    // locale, and rows of the day itself stay.
    const QString bound = kva::schema::dateText(keepFrom);
    // Years of records go in short chunks, so the collection stores its
    // swipes meanwhile. What a chunk deleted stays deleted; a failure says
    // how much went before it.
    qint64 gone = 0;
    const struct {
        const char* table;
        const char* key;
        const char* where;
        bool counted;  // rows the operator is told of (the records kept beside the swipes go with them)
    } parts[] = {{"Access", "serial", "\"Date\" < ?", true},
                 // After their swipes: a swipe kept never loses its record.
                 // By their own date, so those whose swipes another
                 // program deleted go too.
                 {"AccessRecord", "serial", "\"Date\" < ?", false},
                 {"History", "Time", "\"Time\" < ?", true}};
    for (const auto& p : parts) {
        if (!p.counted && !kva::db::tableExists(db, QString::fromLatin1(p.table))) continue;
        kva::db::ChunkedWrite w(db, QString::fromLatin1(p.table), kva::db::ChunkedWrite::KeepCommitted{});
        qint64 n = 0;
        QString why;
        if (!w.deleteWhere(QString::fromLatin1(p.key), QString::fromLatin1(p.where), {bound}, &n, &why) ||
            !w.commit(&why)) {
            QString text = w.abandon(why);
            // The tables before this one were deleted in full.
            if (gone > 0) text += QStringLiteral("; %1 rows of Access were deleted before").arg(gone);
            if (error) *error = text;
            if (deleted) *deleted = int(gone + (p.counted ? w.keptRows() : 0));
            return false;
        }
        if (p.counted) gone += n;
    }
    if (deleted) *deleted = int(gone);
    return true;
}

bool ClearHistory(const QSqlDatabase& db, QString* error) {
    return kva::db::exec(db, QStringLiteral("DELETE FROM History"), {}, error);
}

ReimportOutcome ReimportRawRecords(const QString& path, const SwipeSettings& settings, const StopCheck& stop,
                                   const ProgressCheck& progress, LinkObserver* live) {
    ReimportOutcome out;
    out.error = kva::databaseFileRefusal(path);
    if (!out.error.isEmpty()) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = path + ": " + f.errorString();
        return out;
    }
    const qint64 size = f.size();
    const QSqlDatabase db = kva::db::connection();
    // A record names its door by the address its controller answers to, read
    // as every road reads a door's address (wireAddress: a door stored "1",
    // " 01" or "001" is "01"); of doors sharing an address the first in
    // door-number order takes the record.
    QList<LineDoor> doors;
    if (!readLineDoors(db, &doors, &out.error)) return out;
    QHash<QString, QString> doorOfAddress;
    for (const LineDoor& d : doors) {
        const QString address = wireAddress(d.address);
        if (!address.isEmpty() && !doorOfAddress.contains(address)) doorOfAddress.insert(address, d.doorNo);
    }
    // Each stored record moves the run's mark in its own transaction: a run
    // of the same file after a crash or a stop goes on after the last line
    // the mark names, and nothing before it is stored twice.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    kva::db::ResumeMark mark(
        db, {QString::fromLatin1(kRawReimportRoad),
             kva::db::JobName::fileSource(canonical.isEmpty() ? info.absoluteFilePath() : canonical)});
    kva::db::ResumeMark::Place earlier;
    bool found = false;
    if (!mark.start(&earlier, &found, &out.error)) return out;
    if (found && (earlier.offset > size || !f.seek(earlier.offset))) {
        out.error = path + ": the mark of an earlier run lies past the file's end";
        return out;
    }
    if (found) {
        out.wentOnAfterLine = earlier.line;
        out.earlierStored = earlier.stored;
    }
    SwipeContext sc;
    sc.settings = settings;
    sc.observer = live;
    // A record waits for the write lock as a collected one does.
    sc.storeWait.maxMs = kStoreLockWaitMs;
    sc.storeWait.stop = stop;
    qint64 lineNo = earlier.line;
    // Where the lines handled end, counted from the file's start and with
    // the earlier runs' counts.
    auto placeAt = [&](qint64 offset) {
        kva::db::ResumeMark::Place p = earlier;
        p.offset = offset;
        p.line = lineNo;
        p.stored += out.stored;
        p.skipped += out.skipped;
        p.refused += out.rejected;
        return p;
    };
    // The record being stored moves the mark past its line end.
    qint64 recordEnd = 0;
    sc.alsoWrite = [&](const QSqlDatabase&, QString* error) {
        kva::db::ResumeMark::Place p = placeAt(recordEnd);
        ++p.stored;
        return mark.move(p, error);
    };
    auto reject = [&](const QString& why) {
        ++out.rejected;
        if (out.rejectedLines.size() < kListedRejects)
            out.rejectedLines << QStringLiteral("%1: %2").arg(lineNo).arg(why);
    };
    auto handle = [&](QByteArray line, bool tooLong, qint64 lineEnd) {
        ++lineNo;
        if (tooLong) {
            reject(QStringLiteral("longer than %1 bytes").arg(kMaxRawLine));
            return;
        }
        // A record written by the event export is framed as STX, record, LF.
        const int stx = line.indexOf('\x02');
        if (stx >= 0) line = line.mid(stx + 1);
        line.replace('\n', QByteArray()).replace('\r', QByteArray());
        const QString record = QString::fromLatin1(line);
        if (record.trimmed().isEmpty()) {
            ++out.skipped;
            return;
        }
        const QString address = record.left(2);
        const QString door = doorOfAddress.value(wireAddress(address));
        if (door.isEmpty()) {
            reject(QStringLiteral("no door has the address \"%1\"").arg(address));
            return;
        }
        QString dateText;
        int left = 0;
        recordEnd = lineEnd;
        // A record the site holds already (the same door and the same raw
        // record: a file re-imported again, or a record a download stored
        // after it was kept there) is not stored again; it is counted and
        // named. The write lock is taken before the look, so that nothing
        // stores it in between.
        kva::db::Transaction tx(db, sc.storeWait);
        if (!tx.ok()) {
            reject(QStringLiteral("not stored (%1)").arg(tx.error()));
            return;
        }
        QString lookErr;
        if (Module1::JudgeSwipe(sc, door, record, nullptr, &lookErr) == Module1::SwipeNovelty::Stored) {
            ++out.held;
            if (out.heldLines.size() < kListedRejects)
                out.heldLines << QStringLiteral("%1: door %2 holds it already").arg(lineNo).arg(door);
            return;
        }
        const SaveOutcome r = Module1::SaveRecord(sc, door, address, record, dateText, left);
        QString commitErr;
        if (r.result == SaveResult::Stored && !tx.commit(&commitErr)) {
            reject(QStringLiteral("not stored (%1)").arg(commitErr));
            return;
        }
        if (r.result == SaveResult::Stored) ++out.stored;
        else if (r.result == SaveResult::Skipped) ++out.skipped;
        else reject(r.result == SaveResult::Failed ? QStringLiteral("not stored") : QStringLiteral("refused"));
    };

    QByteArray line;
    bool tooLong = false;
    // A mark lies just after a CR: an LF there ends that line.
    bool afterCr = earlier.offset > 0;
    qint64 read = earlier.offset;
    qint64 handled = earlier.offset;  // the end of the last line handled
    char buf[16384];
    auto keepMark = [&] {
        QString why;
        if (!mark.stop(placeAt(handled), &why)) out.error = path + ": " + why;
    };
    for (;;) {
        if (stop && stop()) {
            out.stopped = true;
            break;
        }
        const qint64 n = f.read(buf, sizeof buf);
        if (n < 0) {
            out.error = path + ": " + f.errorString();
            keepMark();
            return out;
        }
        if (n == 0) break;
        for (qint64 i = 0; i < n; ++i) {
            const char c = buf[i];
            const bool pairEnd = afterCr && c == '\n';
            afterCr = c == '\r';
            if (c == '\r') {
                handle(line, tooLong, read + i + 1);
                handled = read + i + 1;
                line.clear();
                tooLong = false;
                if (stop && stop()) {
                    out.stopped = true;
                    break;
                }
                continue;
            }
            // The LF of a CR LF pair belongs to the line end before it.
            if (pairEnd) continue;
            if (line.size() < kMaxRawLine) line += c;
            else tooLong = true;
        }
        read += n;
        if (out.stopped) break;
        if (progress) progress(read, size);
    }
    if (out.stopped) {
        // The next run of the file goes on after the last line handled.
        keepMark();
        out.ok = out.error.isEmpty();
        return out;
    }
    if (!line.isEmpty() || tooLong) handle(line, tooLong, size);
    QString why;
    if (!mark.finish(&why)) {
        out.error = path + ": " + why;
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace gm
