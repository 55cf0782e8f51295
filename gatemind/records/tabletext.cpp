#include "gatemind/records/tabletext.h"

#include "common/codepage.h"
#include "common/commatext.h"
#include "common/export.h"
#include "common/schema.h"
#include "gatemind/core/cardnumber.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "platform/appendfile.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/sitefile.h"
#include "platform/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

namespace gm {
namespace {

constexpr int kListed = 50;
// A longer line is no row of these tables; it is refused rather than held.
constexpr qint64 kMaxLine = 1 << 20;

// The columns the tables keep dates in (stored as date text).
bool isDateColumn(const QString& name) {
    static const QStringList dates{"Date", "Time", "Startdate", "EnableDate", "DisableDate", "LoginDate", "EndDate"};
    return dates.contains(name, Qt::CaseInsensitive);
}
// Columns that number themselves.
bool isCounterColumn(const QString& name) {
    return name.compare(QLatin1String("serial"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("KeyinEntryNbr"), Qt::CaseInsensitive) == 0;
}

QString fieldText(const QVariant& v, const QString& column) {
    if (v.isNull()) return QStringLiteral(" ");
    if (isDateColumn(column)) {
        const QDateTime d = kva::schema::parseDateText(v);
        if (d.isValid()) return kva::displayText(kva::schema::dateText(d));
    }
    return v.toString();
}

void note(TableTextOutcome& out, const QString& text) {
    if (out.notes.size() < kListed) out.notes << text;
}

// What the layout does to a value it cannot carry as it is; "" when the
// value reads back as written. text: the value as a field of the line.
QString lossOf(const QVariant& value, const QString& text) {
    if (value.isNull()) return QString();
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("holds a line break: the import refuses its row");
    if (text.contains(u',')) return QStringLiteral("holds a comma: the fields after it shift when read back");
    if (kva::beginsQuoted(text))
        return QStringLiteral("begins with a double quote, as a spreadsheet's quoted value does: the import "
                              "refuses its row");
    if (text == QLatin1String(" ")) return QStringLiteral("is one blank, which reads back as no value");
    return QString();
}

// A value as a note shows it: its line breaks as codes, so the note stays
// one line.
QString shownValue(QString text) {
    return text.replace(u'\r', QLatin1String("<CR>")).replace(u'\n', QLatin1String("<LF>"));
}

} // namespace

TableTextOutcome ExportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 bool legacy, const StopCheck& stop, const ProgressCheck& progress) {
    TableTextOutcome out;
    const QStringList columns = kva::db::columnNames(db, table);
    if (columns.isEmpty()) {
        out.error = QStringLiteral("no table %1").arg(table);
        return out;
    }
    if (path.trimmed().isEmpty()) {
        out.error = QStringLiteral("no file named");
        return out;
    }
    if (const QString refusal = kva::textAppendRefusal(path); !refusal.isEmpty()) {
        out.error = refusal;
        return out;
    }
    // A table that holds PINs or passwords goes to a file (and folders)
    // for its owner only.
    kva::AppendFile file(path);
    QString why;
    using Kind = kva::AppendFile::Kind;
    if (!file.open(kva::holdsSecret(columns) ? Kind::Site : Kind::PlainInFolders, &why)) {
        out.error = path + ": " + why;
        return out;
    }
    const QString codePage = legacy ? kva::legacyCodePage() : QString();
    // The bytes of a line; a value the code page cannot hold is noted.
    auto encode = [&](const QString& line, const QSqlRecord* row) {
        if (!legacy) return line.toUtf8();
        int lacking = 0;
        const QByteArray bytes = kva::encodeLegacy(line, codePage, &lacking);
        if (lacking > 0 && row)
            for (int i = 0; i + 1 < row->count(); ++i) {
                const QString v = fieldText(row->value(i), row->fieldName(i));
                if (kva::encodeLegacy(v, codePage, &lacking); lacking > 0)
                    note(out, QStringLiteral("row %1, %2: \"%3\": %4 of its characters %5 lacks, written as \"?\"")
                                  .arg(out.rows + 1)
                                  .arg(row->fieldName(i), shownValue(v))
                                  .arg(lacking)
                                  .arg(codePage));
            }
        return bytes;
    };
    // A write that fails takes back what this export appended; rows says
    // what stays of it should that fail too.
    const int headerLines = withHeader ? 1 : 0;
    auto failed = [&](const QString& cause) {
        out.error = failedWriteText(file, path, cause, headerLines);
        out.rows = int(std::max<qint64>(0, file.piecesWritten() - headerLines));
    };
    auto write = [&](const QString& line, const QSqlRecord* row) {
        if (file.write(encode(line, row) + "\r\n", &why)) return true;
        failed(why);
        return false;
    };
    if (withHeader && !write(columns.join(u',') + u',', nullptr)) return out;
    const qint64 total = kva::db::scalar(db, "SELECT COUNT(*) FROM " + kva::db::quoteIdent(table)).toLongLong();

    // Pages follow the rows in table order, each starting after the last
    // row of the one before by its rowid: a page costs its own rows however
    // far into the table it lies. False when a write failed.
    auto rowsOut = [&]() {
        kva::db::Transaction snapshot(db, kva::db::Transaction::Snapshot);
        if (!snapshot.ok()) {
            out.error = snapshot.error();
            return true;
        }
        const QString select = "SELECT *, rowid AS page_key FROM " + kva::db::quoteIdent(table);
        const int page = exportPageRows();
        QVariant lastKey;
        for (bool first = true;; first = false) {
            QList<QSqlRecord> rows;
            if (!kva::db::selectRows(db,
                                     first ? select + " ORDER BY rowid LIMIT ?"
                                           : select + " WHERE rowid > ? ORDER BY rowid LIMIT ?",
                                     first ? QVariantList{page} : QVariantList{lastKey, page}, &rows, &out.error))
                return true;
            for (const QSqlRecord& r : rows) {
                if (stop && stop()) {
                    out.stopped = true;
                    return true;
                }
                QString line;
                for (int i = 0; i + 1 < r.count(); ++i) {
                    const QString v = fieldText(r.value(i), r.fieldName(i));
                    if (const QString loss = lossOf(r.value(i), v); !loss.isEmpty())
                        note(out, QStringLiteral("row %1, %2: \"%3\" %4")
                                      .arg(out.rows + 1)
                                      .arg(r.fieldName(i), shownValue(v), loss));
                    line += v + u',';
                }
                if (!write(line, &r)) return false;
                ++out.rows;
                if (progress) progress(out.rows, total);
            }
            if (rows.size() < page) return true;
            lastKey = rows.last().value(rows.last().count() - 1);
        }
    };
    if (!rowsOut()) return out;
    // The rows written stay, a stopped export's too, and those before a
    // failure of the database.
    if (const QString before = out.error; !file.close(&why)) {
        failed(why);
        if (!before.isEmpty()) out.error = before + "; " + out.error;
        return out;
    }
    out.ok = out.error.isEmpty() && !out.stopped;
    return out;
}

TableTextOutcome ImportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 int cardWidth, const StopCheck& stop, const ProgressCheck& progress) {
    TableTextOutcome out;
    const QStringList columns = kva::db::columnNames(db, table);
    if (columns.isEmpty()) {
        out.error = QStringLiteral("no table %1").arg(table);
        return out;
    }
    out.error = kva::databaseFileRefusal(path);
    if (!out.error.isEmpty()) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = path + ": " + f.errorString();
        return out;
    }
    const bool employees = table.compare(QLatin1String("Employee"), Qt::CaseInsensitive) == 0;
    const bool records = table.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0;
    auto column = [&](const char* name) {
        return int(columns.indexOf(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(name)),
                                                      QRegularExpression::CaseInsensitiveOption)));
    };
    const int idColumn = column("ID");
    // A record of a door the site does not have belongs to no door any
    // inquiry or report lists: such lines are refused.
    const int doorColumn = employees ? -1 : column("DoorNo");
    const int dateColumn = records ? column("Date") : -1;
    // A card has one group: a line that would give it a second is refused.
    const bool groups = table.compare(QLatin1String("Encode"), Qt::CaseInsensitive) == 0;
    const int groupColumn = groups ? column("TGNo") : -1;
    if ((employees || records) && idColumn < 0) {
        out.error = QStringLiteral("%1 has no ID column").arg(table);
        return out;
    }
    if (records && (doorColumn < 0 || dateColumn < 0)) {
        out.error = QStringLiteral("%1 has no DoorNo or Date column").arg(table);
        return out;
    }
    const QDate today = kva::appClock().now().date();
    const qint64 size = f.size();
    QSet<QString> doors;
    if (doorColumn >= 0 && kva::db::tableExists(db, QStringLiteral("Door"))) {
        QList<QSqlRecord> rows;
        if (!kva::db::selectRows(db, QStringLiteral("SELECT DoorNo FROM Door"), {}, &rows, &out.error)) return out;
        for (const QSqlRecord& r : rows) doors.insert(r.value(0).toString().trimmed().toCaseFolded());
    }

    // Every table is written in short chunks. A table with a counter (the
    // records) has them taken back by their counter values on a stop or a
    // failure; the employees, each with its Encode row, have no such counter:
    // their committed chunks stay (an import of the same file again skips
    // them) and the outcome says how many.
    QString counter;
    for (const QString& c : columns)
        if (!employees && counter.isEmpty() && isCounterColumn(c)) counter = c;
    std::optional<kva::db::ChunkedWrite> chunks;
    if (counter.isEmpty()) chunks.emplace(db, table, kva::db::ChunkedWrite::KeepCommitted{});
    else
        chunks.emplace(db, table, counter,
                       kva::db::JobName{QString::fromLatin1(kTableImportRoad),
                                        table + QStringLiteral(" from ") + kva::db::JobName::fileSource(path)});
    kva::db::ChunkedWrite& w = *chunks;
    // Ends the run: nothing of it stays, or out says what does and why.
    auto abandon = [&](const QString& why) {
        out.error = w.abandon(why);
        out.rows = int(w.keptRows());
        return out;
    };
    int lineNo = 0;
    int present = 0;  // employees the site has already: rows of the file, though nothing to add
    auto reject = [&](const QString& why) {
        ++out.rejected;
        note(out, QStringLiteral("line %1: %2").arg(lineNo).arg(why));
    };
    // A row that ends before its last field, without the comma after the
    // field it ends in, was cut by a line break inside a value: the lines
    // after it, up to the one that ends in a comma or brings the row to
    // every field, are the rest of that row, and none of them is stored.
    int brokenAt = 0;           // the line the cut row began on (0: none)
    QString brokenCard;         // "card n" of that row, when it got that far
    qsizetype brokenFields = 0; // the fields of that row so far, the cut one counted once
    auto cardOf = [&](const QStringList& parts) {
        const QString card = idColumn >= 0 && idColumn + 1 < parts.size() ? parts[idColumn].trimmed() : QString();
        return card.isEmpty() ? QString() : QStringLiteral("card %1").arg(card);
    };
    while (!f.atEnd()) {
        // A full chunk is committed before the next line, so the stop check
        // and the reads run without the write lock.
        if (QString err; !w.step(&err)) return abandon(err);
        if (stop && stop()) {
            out.stopped = true;
            return abandon(QString());
        }
        QByteArray bytes = f.readLine(kMaxLine);
        ++lineNo;
        if (!bytes.endsWith('\n') && !f.atEnd()) {
            // The rest of an over-long line is passed over.
            while (!f.atEnd() && !bytes.endsWith('\n')) bytes = f.readLine(kMaxLine);
            reject(QStringLiteral("longer than %1 bytes").arg(kMaxLine));
            continue;
        }
        if (progress) progress(f.pos(), size);
        const bool ended = bytes.endsWith('\n') || bytes.endsWith('\r');
        while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
        if (withHeader && lineNo == 1) {
            ++out.skipped;
            continue;
        }
        if (bytes.isEmpty()) {
            ++out.skipped;
            continue;
        }
        QString text;
        const kva::CommaLine read = kva::readCommaLine(bytes, ended, &text);
        if (brokenAt > 0) {
            reject(QStringLiteral("the rest of the row of line %1%2, cut by a line break inside a value")
                       .arg(brokenAt)
                       .arg(brokenCard.isEmpty() ? QString() : " (" + brokenCard + ")"));
            // The row ends with the comma after its last field, or where it
            // has every field.
            brokenFields += text.count(u',') - (text.endsWith(u',') ? 1 : 0);
            if (read != kva::CommaLine::Text || text.endsWith(u',') || brokenFields >= columns.size()) brokenAt = 0;
            continue;
        }
        if (read == kva::CommaLine::Cut) {
            reject(QStringLiteral("the file ends inside this line (no line end, no comma after its last field)"));
            continue;
        }
        if (read == kva::CommaLine::Unreadable) {
            reject(QStringLiteral("neither UTF-8 nor %1 reads the whole line (mixed or damaged text)")
                       .arg(kva::legacyCodePage()));
            continue;
        }
        QStringList fields = text.split(u',');
        // Every field is followed by a comma. A line with fewer fields than
        // the table has columns that does not end in one was cut inside a
        // value (a short row keeps the comma after its last field); a line
        // of every field that leaves out only its last comma is whole.
        if (!text.endsWith(u',') && fields.size() < columns.size()) {
            brokenAt = lineNo;
            brokenCard = cardOf(fields);
            brokenFields = fields.size();
            reject((brokenCard.isEmpty() ? QString() : brokenCard + ": ") +
                   QStringLiteral("the row ends before its last field, with no comma after the one it ends in "
                                  "(a line break inside a value?); nothing of it is stored"));
            continue;
        }
        // A value a spreadsheet put in quotes (one holding a comma) would
        // move every field after it: a name into the department, a date
        // into the next date. Nothing of such a line is stored.
        const QString card = cardOf(fields);
        const QString named = card.isEmpty() ? QString() : card + QStringLiteral(": ");
        if (const qsizetype quoted = kva::firstQuotedField(fields); quoted >= 0) {
            reject(named + QStringLiteral("%1 begins with a double quote, as a spreadsheet quotes a value holding "
                                          "a comma; the layout has no quoting, so nothing of the line is stored")
                               .arg(quoted < columns.size() ? columns[quoted]
                                                            : QStringLiteral("field %1").arg(quoted + 1)));
            continue;
        }
        // The comma after the last field leaves one empty part.
        if (text.endsWith(u',')) fields.removeLast();
        if (fields.size() > columns.size()) {
            reject(named + QStringLiteral("%1 fields, the table has %2 columns; nothing of the line is stored")
                               .arg(fields.size())
                               .arg(columns.size()));
            continue;
        }
        // Bytes that are no text (a binary file, a damaged one) make no row.
        if (const auto at = std::find_if(fields.cbegin(), fields.cend(), kva::holdsControl); at != fields.cend()) {
            reject(QStringLiteral("%1 holds a control character").arg(columns[at - fields.cbegin()]));
            continue;
        }
        // The fields the import looks up or reads (the card, the door, the
        // group, a date) are read without the blanks around them; every
        // other field is stored as the file holds it.
        auto field = [&](int i) { return i >= 0 && i < fields.size() ? fields[i].trimmed() : QString(); };
        auto keyField = [&](int i) { return i >= 0 && (i == idColumn || i == doorColumn || i == groupColumn); };
        QString key;
        if (employees) {
            key = field(idColumn);
            QString why = PersonCardRefusal(key);
            // A longer card is cut to its last cardWidth digits, as a reader
            // of that width sends it; the cut must still be a card.
            if (why.isEmpty() && cardWidth > 0) why = PersonCardRefusal(key = Module1::ZeroPad(key, cardWidth));
            if (!why.isEmpty()) {
                reject(why);
                continue;
            }
        } else if (records) {
            if (const QString why = RecordCardRefusal(field(idColumn)); !why.isEmpty()) {
                reject(why);
                continue;
            }
        }
        if (doorColumn >= 0) {
            const QString door = field(doorColumn);
            if (records && door.isEmpty()) {
                reject(QStringLiteral("no door"));
                continue;
            }
            if (!door.isEmpty() && !doors.contains(door.toCaseFolded())) {
                reject(QStringLiteral("door %1 is no door of this site").arg(door));
                continue;
            }
        }
        if (records) {
            // A swipe happened at a time: a day alone, or no date, is no record.
            const QString when = field(dateColumn);
            if (!kva::schema::readFileDate(when).isValid() || !when.contains(u':')) {
                reject(when.isEmpty() ? QStringLiteral("no date")
                                      : QStringLiteral("%1 \"%2\" is no date and time").arg(columns[dateColumn], when));
                continue;
            }
        }
        if (groups && idColumn >= 0) {
            const QString card = field(idColumn), group = field(groupColumn);
            bool found = false;
            QSqlRecord row;
            QString err;
            if (!kva::db::selectFirst(db, "SELECT TGNo FROM Encode WHERE ID = ?", {card}, &row, &found, &err))
                return abandon(err);
            if (found) {
                // The group the card counts in, as every road reads it.
                const std::optional<cardrights::CardGroup> g = cardrights::groupOf(db, card, &err);
                if (!g) return abandon(err);
                const QString held = g->group;
                if (held.compare(group, Qt::CaseInsensitive) == 0) {
                    ++out.skipped;
                } else {
                    reject(QStringLiteral("card %1 is in group %2 already: a card has one group").arg(card, held));
                }
                continue;
            }
        }
        if (employees) {
            bool found = false;
            QSqlRecord row;
            QString err;
            if (!kva::db::selectFirst(db, "SELECT ID FROM Employee WHERE ID = ?", {key}, &row, &found, &err))
                return abandon(err);
            if (found) {
                ++out.skipped;
                ++present;
                continue;
            }
        }
        QStringList names;
        QVariantList values;
        bool bad = false;
        for (int i = 0; i < columns.size() && !bad; ++i) {
            const QString& col = columns[i];
            QVariant v;
            if (i < fields.size()) {
                if (isCounterColumn(col)) continue;
                if (fields[i] == QLatin1String(" ")) {
                    v = QVariant(QMetaType::fromType<QString>());  // Null, as the export writes it
                } else {
                    const QString text = fields[i].trimmed();
                    if (employees && i == idColumn) v = key;
                    else if (keyField(i)) v = text;
                    else if (isDateColumn(col)) {
                        if (text.isEmpty()) v = QVariant(QMetaType::fromType<QString>());
                        else {
                            const QDateTime d = kva::schema::readFileDate(text);
                            if (!d.isValid()) {
                                reject(QStringLiteral("%1 \"%2\" is no date").arg(col, text));
                                bad = true;
                                continue;
                            }
                            v = kva::schema::dateText(d);
                        }
                    } else v = fields[i];
                }
            } else if (employees) {
                // A short employee line: the person is valid from today on.
                if (col.compare(QLatin1String("Startdate"), Qt::CaseInsensitive) == 0 ||
                    col.compare(QLatin1String("EnableDate"), Qt::CaseInsensitive) == 0)
                    v = kva::schema::dateText(today);
                else if (col.compare(QLatin1String("DisableDate"), Qt::CaseInsensitive) == 0)
                    v = kva::schema::dateText(Module1::NoEndDate());
                else continue;
            } else continue;
            names << kva::db::quoteIdent(col);
            values << v;
        }
        if (bad) continue;
        if (names.isEmpty()) {
            ++out.skipped;
            continue;
        }
        QString err;
        if (!w.open(&err)) return abandon(err);
        // Its row from a run of this file that was taken back stays (changed since).
        if (w.lineKept(lineNo)) {
            ++out.skipped;
            continue;
        }
        if (!kva::db::exec(db,
                           "INSERT INTO " + kva::db::quoteIdent(table) + " (" + names.join(", ") + ") VALUES (" +
                               kva::db::placeholders(names.size()) + ")",
                           values, &err)) {
            reject(err);
        } else if (employees && !cardrights::joinFirstGroup(db, key, nullptr, &err)) {
            return abandon(err);
        } else {
            w.wrote();
            w.rowFrom(lineNo);
            ++out.rows;
        }
    }
    QString err;
    if (!w.finish(&err)) return abandon(err);
    // Lines there were, and not one of them a row: the file is none of this
    // table's (nothing was added).
    if (out.rows == 0 && present == 0 && out.rejected > 0) {
        out.error = QStringLiteral("no line of the file is a row of %1").arg(table);
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace gm
