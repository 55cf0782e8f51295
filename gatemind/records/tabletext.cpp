#include "gatemind/records/tabletext.h"

#include "common/clocktext.h"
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
#include "platform/importfile.h"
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
#include <QStringDecoder>
#include <algorithm>
#include <deque>
#include <map>
#include <optional>

namespace gm {
namespace {

constexpr int kListed = 50;
// A longer line is no row of these tables; it is refused rather than held.
constexpr qint64 kMaxLine = 1 << 20;
// The lines a value in quotes, or a row cut by line breaks inside a value,
// may run over.
constexpr int kSpan = 64;
// The runs of row numbers an export names for one kind of value it cannot
// carry; the count names them all.
constexpr int kRunsNamed = 40;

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

// *date: the text is a stored date as the console shows it (which reads
// back as that date).
QString fieldText(const QVariant& v, const QString& column, bool* date = nullptr) {
    if (v.isNull()) return QStringLiteral(" ");
    if (isDateColumn(column)) {
        const QDateTime d = kva::schema::parseDateText(v);
        if (d.isValid()) {
            // A year the import reads no date of is read as it reads one.
            if (date)
                *date = d.date().year() >= kva::schema::kFirstFileYear && d.date().year() <= kva::schema::kLastFileYear;
            return kva::displayText(kva::schema::dateText(d));
        }
    }
    return v.toString();
}

void note(TableTextOutcome& out, const QString& text) {
    if (out.notes.size() < kListed) out.notes << text;
}

using kva::shownValue;

// The table as its lines are read: its columns, and the ones the import
// looks up or reads (the card, the door, the date, a card's group).
struct Shape {
    QString table;
    QStringList columns;
    bool employees = false, records = false, groups = false;
    bool doorTable = false;  // the doors themselves: DoorNo is the row's own key
    int idColumn = -1, doorColumn = -1, dateColumn = -1, groupColumn = -1;
    QSet<int> clockColumns;  // times of day "HHmm" (a leave's, a receive window's, a card mode switch's)
    QSet<int> textColumns;   // columns of text but dates: the ones a value with a line break may stand in
    QSet<QString> doors;  // the site's doors, case-folded
    int cardWidth = 0;
    bool keyField(int i) const { return i >= 0 && (i == idColumn || i == doorColumn || i == groupColumn); }
};

std::optional<Shape> shapeOf(const QSqlDatabase& db, const QString& table, int cardWidth, QString* error) {
    Shape s;
    s.table = table;
    s.cardWidth = cardWidth;
    const QSqlRecord record = db.record(table);
    for (int i = 0; i < record.count(); ++i) {
        s.columns << record.fieldName(i);
        if (record.field(i).metaType().id() == QMetaType::QString && !isDateColumn(s.columns.last()))
            s.textColumns.insert(i);
    }
    if (s.columns.isEmpty()) {
        *error = QStringLiteral("no table %1").arg(table);
        return std::nullopt;
    }
    auto is = [&](const char* name) { return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    auto column = [&](const char* name) {
        for (int i = 0; i < s.columns.size(); ++i)
            if (s.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    s.employees = is("Employee");
    s.records = is("Access");
    s.doorTable = is("Door");
    s.idColumn = column("ID");
    // A record of a door the site does not have belongs to no door any
    // inquiry or report lists: such lines are refused.
    s.doorColumn = s.employees ? -1 : column("DoorNo");
    s.dateColumn = s.records ? column("Date") : -1;
    // A card has one group: a line that would give it a second is refused.
    s.groups = is("Encode");
    s.groupColumn = s.groups ? column("TGNo") : -1;
    // The times of day the settlement, the collection and the switches read
    // as "HHmm".
    const struct {
        const char* table;
        std::initializer_list<const char*> columns;
    } clocks[] = {{"Keyin", {"STime", "ETime"}}, {"OnTimeRev", {"starttime", "endtime"}}, {"SwitchCard", {"ttime"}}};
    for (const auto& c : clocks)
        if (is(c.table))
            for (const char* name : c.columns)
                if (const int i = column(name); i >= 0) s.clockColumns.insert(i);
    if ((s.employees || s.records) && s.idColumn < 0) {
        *error = QStringLiteral("%1 has no ID column").arg(table);
        return std::nullopt;
    }
    if (s.records && (s.doorColumn < 0 || s.dateColumn < 0)) {
        *error = QStringLiteral("%1 has no DoorNo or Date column").arg(table);
        return std::nullopt;
    }
    if (s.doorColumn >= 0 && !s.doorTable && kva::db::tableExists(db, QStringLiteral("Door"))) {
        QList<QSqlRecord> rows;
        if (!kva::db::selectRows(db, QStringLiteral("SELECT DoorNo FROM Door"), {}, &rows, error)) return std::nullopt;
        for (const QSqlRecord& r : rows) s.doors.insert(r.value(0).toString().trimmed().toCaseFolded());
    }
    return s;
}

// Why a line's fields (the part after a final comma left out) make no row
// of the table, by what they hold alone and the site's doors; empty when
// they make one. `kind` says the same without the values, for counting.
struct Refusal {
    QString text, kind;
    bool isEmpty() const { return text.isEmpty(); }
};

QString cardOf(const Shape& s, const QList<kva::CommaField>& fields) {
    const QString card = s.idColumn >= 0 && s.idColumn < fields.size() ? fields[s.idColumn].text.trimmed() : QString();
    return card.isEmpty() ? QString() : QStringLiteral("card %1").arg(card);
}

// The field i as the import reads a field it looks up: without the blanks
// around it; empty when the line has no field i.
QString keyText(const QList<kva::CommaField>& fields, int i) {
    return i >= 0 && i < fields.size() ? fields[i].text.trimmed() : QString();
}
// Whether a field is the layout's Null (one blank as it stands).
bool isNull(const kva::CommaField& f) { return !f.quoted && f.text == QLatin1String(" "); }

// The dates of a line known to read (the export's own, written from stored
// dates): by column, not read again.
using KnownDates = QSet<int>;

// *key: the card as the employee's row keeps it.
Refusal fieldsRefusal(const Shape& s, const QList<kva::CommaField>& fields, QString* key = nullptr,
                      const KnownDates& known = {}) {
    const QString card = cardOf(s, fields);
    const QString named = card.isEmpty() ? QString() : card + QStringLiteral(": ");
    auto columnName = [&](qsizetype i) {
        return i < s.columns.size() ? s.columns[i] : QStringLiteral("field %1").arg(i + 1);
    };
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].quoted && !kva::needsQuotes(fields[i].text))
            return {named + QStringLiteral("%1 stands in quotes it does not need (\"%2\"): a spreadsheet that quotes "
                                           "every text, or a value that began and ended with a quote, cannot be told "
                                           "apart; nothing of the line is stored")
                                .arg(columnName(i), shownValue(fields[i].text)),
                    columnName(i) + QStringLiteral(" stands in quotes it does not need")};
    if (fields.size() > s.columns.size())
        return {named + QStringLiteral("%1 fields, the table has %2 columns; nothing of the line is stored")
                            .arg(fields.size())
                            .arg(s.columns.size()),
                QStringLiteral("more fields than the table has columns")};
    // Bytes that are no text (a binary file, a damaged one) make no row.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (kva::holdsNoText(fields[i]))
            return {QStringLiteral("%1 holds a control character").arg(s.columns[i]),
                    QStringLiteral("%1 holds a control character the import refuses (a NUL)").arg(s.columns[i])};
    if (s.employees) {
        QString k = keyText(fields, s.idColumn);
        QString why = PersonCardRefusal(k);
        // A longer card is cut to its last cardWidth digits, as a reader of
        // that width sends it; the cut must still be a card.
        if (why.isEmpty() && s.cardWidth > 0) why = PersonCardRefusal(k = Module1::ZeroPad(k, s.cardWidth));
        if (!why.isEmpty()) return {why, QStringLiteral("ID is no card number a person can be given")};
        if (key) *key = k;
    } else if (s.records) {
        if (const QString why = RecordCardRefusal(keyText(fields, s.idColumn)); !why.isEmpty())
            return {why, QStringLiteral("ID is no card number a swipe can carry")};
    }
    if (s.doorTable && s.doorColumn >= 0) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        const QString door = keyText(fields, s.doorColumn);
        if (!digits.match(door).hasMatch())
            return {door.isEmpty() ? QStringLiteral("no door number")
                                   : QStringLiteral("door number \"%1\" is not one to three digits").arg(door),
                    QStringLiteral("DoorNo is no door number")};
    } else if (s.doorColumn >= 0) {
        const QString door = keyText(fields, s.doorColumn);
        if (s.records && door.isEmpty()) return {QStringLiteral("no door"), QStringLiteral("no door")};
        if (!door.isEmpty() && !s.doors.contains(door.toCaseFolded()))
            return {QStringLiteral("door %1 is no door of this site").arg(door),
                    QStringLiteral("DoorNo names a door this site does not have")};
    }
    if (s.records && !known.contains(s.dateColumn)) {
        // A swipe happened at a time: a day alone, or no date, is no record.
        const QString when = keyText(fields, s.dateColumn);
        if (!kva::schema::readFileDate(when).isValid() || !when.contains(u':'))
            return {when.isEmpty() ? QStringLiteral("no date")
                                   : QStringLiteral("%1 \"%2\" is no date and time").arg(s.columns[s.dateColumn], when),
                    QStringLiteral("%1 is no date and time").arg(s.columns[s.dateColumn])};
    }
    return {};
}

// Why a date or a time of day the line gives cannot be read; empty when each
// can (or none is given). A time of day is "HHmm" in digits of any script
// (stored in ASCII ones).
Refusal datesRefusal(const Shape& s, const QList<kva::CommaField>& fields, const KnownDates& known = {}) {
    for (const int i : s.clockColumns) {
        if (i >= fields.size() || isNull(fields[i])) continue;
        const QString text = fields[i].text.trimmed();
        if (!text.isEmpty() && kva::readHHmm(text).isEmpty())
            return {QStringLiteral("%1 \"%2\" is no time of day").arg(s.columns[i], text),
                    QStringLiteral("%1 is no time of day").arg(s.columns[i])};
    }
    for (int i = 0; i < fields.size() && i < s.columns.size(); ++i) {
        // A record's date was read with the card and the door.
        if (s.keyField(i) || i == s.dateColumn || known.contains(i) || isCounterColumn(s.columns[i]) ||
            !isDateColumn(s.columns[i]) || isNull(fields[i]))
            continue;
        const QString text = fields[i].text.trimmed();
        if (!text.isEmpty() && !kva::schema::readFileDate(text).isValid())
            return {QStringLiteral("%1 \"%2\" is no date").arg(s.columns[i], text),
                    QStringLiteral("%1 is no date").arg(s.columns[i])};
    }
    return {};
}

// The fields of a split without the empty part after a final comma.
QList<kva::CommaField> rowFields(const kva::CommaSplit& split) {
    QList<kva::CommaField> f = split.fields;
    if (split.endsWithComma()) f.removeLast();
    return f;
}

// Whether fields read as a row of the table by themselves.
bool isRow(const Shape& s, const QList<kva::CommaField>& fields) {
    return fieldsRefusal(s, fields).isEmpty() && datesRefusal(s, fields).isEmpty();
}
// The same for a line of the file alone (a quote that does not close on it
// read as it stands).
bool isRowLine(const Shape& s, const QString& text) {
    return isRow(s, rowFields(kva::splitCommaText(text, kva::Unclosed::AsIs)));
}

// Rows an export writes that do not read back as they are, by kind: how many
// and which.
class Unreadable {
public:
    void add(const QString& kind, int row, const QString& example) {
        auto [it, made] = kinds_.try_emplace(kind);
        Kind& k = it->second;
        if (made) {
            order_ << kind;
            k.example = example;
            k.exampleRow = row;
        }
        if (!k.runs.isEmpty() && k.runs.last().second == row) return;  // a row counts once a kind
        if (!k.runs.isEmpty() && k.runs.last().second + 1 == row) k.runs.last().second = row;
        else k.runs << qMakePair(row, row);
    }
    QStringList lines() const {
        QStringList out;
        for (const QString& name : order_) {
            const Kind& k = kinds_.at(name);
            QStringList runs;
            qsizetype named = 0;
            for (; named < k.runs.size() && named < kRunsNamed; ++named) {
                const auto& r = k.runs[named];
                runs << (r.first == r.second ? QString::number(r.first)
                                             : QStringLiteral("%1-%2").arg(r.first).arg(r.second));
            }
            int rest = 0;
            for (qsizetype i = named; i < k.runs.size(); ++i) rest += k.runs[i].second - k.runs[i].first + 1;
            // Put together, not through arg(): a value may hold "%1".
            const int rows = rowsCount(k);
            out << name + QStringLiteral(": ") + QString::number(rows) +
                       (rows == 1 ? QStringLiteral(" row (") : QStringLiteral(" rows (")) +
                       runs.join(QStringLiteral(", ")) +
                       (rest > 0 ? QStringLiteral(" and %1 more").arg(rest) : QString()) + QStringLiteral("); row ") +
                       QString::number(k.exampleRow) + QStringLiteral(": \"") + shownValue(k.example) +
                       QLatin1Char('"');
        }
        return out;
    }

private:
    struct Kind {
        QList<QPair<int, int>> runs;  // of rows, each run first to last
        QString example;
        int exampleRow = 0;
    };
    static int rowsCount(const Kind& k) {
        int n = 0;
        for (const auto& r : k.runs) n += r.second - r.first + 1;
        return n;
    }
    std::map<QString, Kind> kinds_;
    QStringList order_;
};

// The lines of the file a line the export writes makes, as the import reads
// each (without its line end): a value's line break ends a line to the
// import, which reads the lines as one row only while none of them after
// the first is a row by itself.
QStringList fileLinesOf(const QString& line) {
    QStringList parts = line.split(u'\n');
    for (QString& p : parts)
        while (p.endsWith(u'\r')) p.chop(1);
    return parts;
}

// Whether a line's bytes (its line end's CRs included) in the code page
// read as UTF-8, and so as other text than `part`, the line as written.
bool readsAsOtherUtf8(QByteArray bytes, const QString& part) {
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; })) return false;
    while (bytes.endsWith('\r')) bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString read = utf8.decode(bytes);
    return !utf8.hasError() && read != part;
}

} // namespace

TableTextOutcome ExportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 bool legacy, const StopCheck& stop, const ProgressCheck& progress) {
    TableTextOutcome out;
    const std::optional<Shape> shape = shapeOf(db, table, 0, &out.error);
    if (!shape) return out;
    const QStringList& columns = shape->columns;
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
    // The bytes of a line; *lacking counts the characters the code page lacks.
    auto encode = [&](const QString& line, int* lacking = nullptr) {
        int ignored = 0;
        return legacy ? kva::encodeLegacy(line, codePage, lacking ? lacking : &ignored) : line.toUtf8();
    };
    Unreadable unreadable;
    QSet<int> unreadableRows;
    // What the import will make of a row's line (read as the import reads
    // it), and of each value the code page cannot hold.
    auto check = [&](const QString& line, const QByteArray& bytes, const QSqlRecord& r, const QStringList& values,
                     const KnownDates& known, bool lacking) {
        const int row = out.rows + 1;
        auto add = [&](const QString& kind, const QString& example) {
            unreadable.add(kind, row, example);
            unreadableRows.insert(row);
        };
        const QStringList parts = fileLinesOf(line);
        for (const QString& part : parts)
            if (qint64(part.size()) * (legacy ? 2 : 3) + 2 > kMaxLine && encode(part).size() + 2 > kMaxLine) {
                add(QStringLiteral("longer than the %1 bytes a line may hold").arg(kMaxLine), line.left(40));
                break;
            }
        // The import reads a row over several lines only up to kSpan lines
        // and kMaxLine characters in all.
        if (parts.size() > kSpan)
            add(QStringLiteral("a row over more than the %1 lines the import reads as one").arg(kSpan), line.left(40));
        else if (parts.size() > 1 && line.size() > kMaxLine)
            add(QStringLiteral("a row over several lines longer than the %1 characters the import reads as one")
                    .arg(kMaxLine),
                line.left(40));
        // The import takes a line whose bytes are UTF-8 for UTF-8: text in
        // the code page whose bytes happen to be UTF-8 too reads back as
        // other text.
        if (legacy)
            for (qsizetype i = 0, from = 0; i < parts.size(); ++i) {
                qsizetype to = bytes.indexOf('\n', from);
                if (to < 0) to = bytes.size();
                if (readsAsOtherUtf8(bytes.mid(from, to - from), parts[i])) {
                    add(QStringLiteral("text in %1 whose bytes read back as other text in UTF-8").arg(codePage),
                        line.left(40));
                    break;
                }
                from = to + 1;
            }
        for (qsizetype i = 1; i < parts.size(); ++i)
            if (isRowLine(*shape, parts[i])) {
                add(QStringLiteral("a line break in a value is followed by what reads as a row of its own"), line);
                break;
            }
        const kva::CommaSplit back = kva::splitCommaText(line);
        const QList<kva::CommaField> fields = rowFields(back);
        for (qsizetype i = 0; i < values.size(); ++i) {
            const bool same = i < fields.size() &&
                              (r.value(int(i)).isNull() ? isNull(fields[i]) : !isNull(fields[i]) && fields[i].text == values[i]);
            if (!same) add(QStringLiteral("%1 does not read back as written").arg(r.fieldName(int(i))), values[i]);
        }
        // A NUL is named with its value; any other refusal with its reason.
        bool nul = false;
        for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i)
            if (kva::holdsNoText(fields[i])) {
                add(QStringLiteral("%1 holds a control character the import refuses (a NUL)").arg(r.fieldName(int(i))),
                    values[i]);
                nul = true;
            }
        if (!nul) {
            if (const Refusal f = fieldsRefusal(*shape, fields, nullptr, known); !f.isEmpty()) add(f.kind, f.text);
            else if (const Refusal d = datesRefusal(*shape, fields, known); !d.isEmpty()) add(d.kind, d.text);
        }
        // The fields the import looks up lose the blanks around them.
        for (qsizetype i = 0; i < values.size(); ++i)
            if (shape->keyField(int(i)) && !r.value(int(i)).isNull() && values[i] != values[i].trimmed())
                add(QStringLiteral("%1 has blanks around it, which the import leaves out").arg(r.fieldName(int(i))),
                    values[i]);
        // A date column holding an empty text reads back as no value.
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!r.value(int(i)).isNull() && values[i].isEmpty() && isDateColumn(r.fieldName(int(i))))
                add(QStringLiteral("%1 is empty, which reads back as no value").arg(r.fieldName(int(i))), QString());
        if (!lacking) return;
        for (qsizetype i = 0; i < values.size(); ++i) {
            int missing = 0;
            encode(values[i], &missing);
            if (missing > 0)
                add(QStringLiteral("%1 holds characters %2 lacks, written as \"?\"").arg(r.fieldName(int(i)), codePage),
                    values[i]);
        }
    };
    // A write that fails takes back what this export appended; rows says
    // what stays of it should that fail too.
    const int headerLines = withHeader ? 1 : 0;
    auto failed = [&](const QString& cause) {
        out.error = failedWriteText(file, path, cause, headerLines);
        out.rows = int(std::max<qint64>(0, file.piecesWritten() - headerLines));
    };
    auto write = [&](const QByteArray& bytes) {
        if (file.write(bytes + "\r\n", &why)) return true;
        failed(why);
        return false;
    };
    if (withHeader && !write(encode(columns.join(u',') + u','))) return out;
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
                QStringList values;
                KnownDates known;
                for (int i = 0; i + 1 < r.count(); ++i) {
                    bool date = false;
                    const QString v = fieldText(r.value(i), r.fieldName(i), &date);
                    values << v;
                    if (date) known.insert(i);
                    line += (r.value(i).isNull() ? v : kva::commaField(v)) + u',';
                }
                int lacking = 0;
                const QByteArray bytes = encode(line, &lacking);
                check(line, bytes, r, values, known, lacking > 0);
                if (!write(bytes)) return false;
                ++out.rows;
                if (progress) progress(out.rows, total);
            }
            if (rows.size() < page) return true;
            lastKey = rows.last().value(rows.last().count() - 1);
        }
    };
    const bool written = rowsOut();
    out.unreadable = int(unreadableRows.size());
    out.notes = unreadable.lines();
    if (!written) return out;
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

namespace {

// A line of the file as read.
struct FileLine {
    qint64 number = 0;  // from 1
    enum Kind { Text, Cut, Unreadable, TooLong } kind = Text;
    QString text;  // Text: the line without its line end
    QString end;   // its line end as it stood ("\r\n", "\n"; "" for a last line without one)
};

// The lines of an import file, read as far ahead as a row needs.
class LineSource {
public:
    LineSource(kva::ImportFile& file, const kva::ImportFile::Wait& wait) : file_(file), wait_(wait) {}
    enum Status { Reading, End, Stopped, Failed };
    // The line `ahead` places after the first one not yet taken (0: that
    // one); nullptr past the file's end, or once reading ended (status()).
    // What it points to stays until it is taken.
    const FileLine* peek(int ahead) {
        while (int(lines_.size()) <= ahead)
            if (!readLine()) return nullptr;
        return &lines_[size_t(ahead)];
    }
    void take(int lines) {
        for (int i = 0; i < lines && !lines_.empty(); ++i) lines_.pop_front();
    }
    Status status() const { return status_; }
    const QString& error() const { return error_; }

private:
    // More bytes into buf_; false at the end (or a stop or a failure).
    bool more() {
        if (status_ != Reading) return false;
        if (at_ > 0) {
            buf_.remove(0, at_);
            at_ = 0;
        }
        char chunk[65536];
        qint64 got = 0;
        switch (file_.read(chunk, sizeof chunk, &got, wait_, &error_)) {
        case kva::ImportFile::Read::Data: buf_.append(chunk, got); return true;
        case kva::ImportFile::Read::End: status_ = End; return false;
        case kva::ImportFile::Read::Stopped: status_ = Stopped; return false;
        case kva::ImportFile::Read::Failed: status_ = Failed; return false;
        }
        return false;
    }
    bool readLine() {
        FileLine line;
        line.number = ++number_;
        qsizetype nl = -1;
        for (;;) {
            nl = buf_.indexOf('\n', at_);
            if (nl >= 0 || buf_.size() - at_ > kMaxLine) break;
            if (!more()) break;
        }
        if (nl < 0 && buf_.size() - at_ > kMaxLine) {
            // The rest of an over-long line is passed over; a stop is heard
            // meanwhile (a pipe fed without a line end never ends).
            line.kind = FileLine::TooLong;
            for (;;) {
                buf_.clear();
                at_ = 0;
                if (wait_.stop && wait_.stop()) {
                    status_ = Stopped;
                    return false;
                }
                if (!more()) break;
                if (const qsizetype e = buf_.indexOf('\n'); e >= 0) {
                    at_ = e + 1;
                    break;
                }
            }
            if (status_ != Reading && status_ != End) return false;
            lines_.push_back(line);
            return true;
        }
        // Nothing left, or a stop or a failure: no line (a stopped read's
        // bytes are no last line).
        if (nl < 0 && (at_ >= buf_.size() || status_ != End)) {
            --number_;
            return false;
        }
        QByteArray bytes = buf_.mid(at_, (nl >= 0 ? nl : buf_.size()) - at_);
        at_ = nl >= 0 ? nl + 1 : buf_.size();
        // The line end: LF, with the CRs before it (one as the export writes
        // it, more as a transfer that turned each LF into CR LF again
        // leaves it); a last line that ends in a CR has its end too.
        qsizetype cr = 0;
        while (cr < bytes.size() && bytes.at(bytes.size() - 1 - cr) == '\r') ++cr;
        line.end = QString(cr, u'\r') + (nl >= 0 ? QStringLiteral("\n") : QString());
        bytes.chop(cr);
        const bool ended = !line.end.isEmpty();
        switch (kva::readCommaLine(bytes, ended, &line.text)) {
        case kva::CommaLine::Text: line.kind = FileLine::Text; break;
        case kva::CommaLine::Cut: line.kind = FileLine::Cut; break;
        case kva::CommaLine::Unreadable: line.kind = FileLine::Unreadable; break;
        }
        lines_.push_back(line);
        return true;
    }

    kva::ImportFile& file_;
    kva::ImportFile::Wait wait_;
    std::deque<FileLine> lines_;
    QByteArray buf_;
    qsizetype at_ = 0;
    qint64 number_ = 0;
    Status status_ = Reading;
    QString error_;
};

// What the import takes from the file next: a row, lines refused, a line
// passed over, or the end.
struct Item {
    enum Kind { Row, Refused, Skipped, End } kind = End;
    qint64 line = 0;  // the row's first line
    QList<kva::CommaField> fields;  // a row's, the part after a final comma left out
    QList<QPair<qint64, QString>> refused;  // each line refused and why
};

// The rows of the file, each from the line or lines that hold it.
//
// A value in quotes may hold line breaks: its row runs on over the lines
// up to its closing quote, as long as none of them is a row by itself. A
// quote that no quote closes before such a line (or the file's end) is no
// quoting: the field is read as it stands, as an earlier export wrote it;
// but when the line after it is no row by itself either, the two cannot be
// told apart from a value in quotes cut short, and the line is refused.
//
// A value in quotes that holds a comma makes its line one field shorter
// than the same line read at every comma, as an earlier export wrote it (a
// value beginning with a quote and a later one ending with one, such as two
// ditto marks). A line that reads as a whole row so, and as a shorter one in
// quotes, cannot be told: it is refused, never stored with its fields moved
// left.
//
// A line with fewer fields than the table has columns that does not end in
// the comma after its last field is a short row (a spreadsheet's: the
// columns it does not reach are left as a new row leaves them) when the
// line after it is a row by itself that does not end in that comma either
// (the next row of the same spreadsheet), or when nothing but rows by
// themselves, blank lines and the file's end follows it. Otherwise it is
// the first line of a row an earlier export cut with line breaks inside a
// value, and it and the rest of that row are refused by line and named,
// nothing of them stored (never the first line as a short row with its
// defaults): the rest runs over the lines after it (blank ones among them,
// the value's own) up to the one that ends in the comma after the row's
// last field or brings it to every field, whether or not they make a row of
// the table. A line that is a row by itself and ends in that comma is the
// rest only when the join makes a whole row of the table with it: the lines
// then read both as one row and as rows of their own, which cannot be told,
// and they are refused all the same.
//
// Once the file has shown a row of every field and the comma after the
// last (as an export writes each), a line of text that falls short is no
// row at all: one that ends in the comma before a value of text (a break at
// the value's start), one of every field without the final comma (a break
// in the last), one cut short as above. Its rest runs up to the comma after
// every field; a line after it that reads as a row by itself is refused with
// it, as which cannot be told. The file's last line, without its line end,
// ending before the last field is the file cut inside a row: refused.
class RowReader {
public:
    RowReader(LineSource& lines, const Shape& shape, bool withHeader)
        : lines_(lines), shape_(shape), withHeader_(withHeader) {}
    Item next() {
        Item item;
        const FileLine* first = lines_.peek(0);
        if (!first) return item;
        item.line = first->number;
        auto refuse = [&](const QString& why) {
            item.kind = Item::Refused;
            item.refused << qMakePair(first->number, why);
            lines_.take(1);
            return item;
        };
        if ((withHeader_ && first->number == 1) || (first->kind == FileLine::Text && first->text.isEmpty())) {
            item.kind = Item::Skipped;
            lines_.take(1);
            return item;
        }
        if (first->kind == FileLine::TooLong) return refuse(QStringLiteral("longer than %1 bytes").arg(kMaxLine));
        if (first->kind == FileLine::Cut)
            return refuse(QStringLiteral("the file ends inside this line (no line end, no comma after its last field)"));
        if (first->kind == FileLine::Unreadable)
            return refuse(QStringLiteral("neither UTF-8 nor %1 reads the whole line (mixed or damaged text)")
                              .arg(kva::legacyCodePage()));
        kva::CommaSplit split = kva::splitCommaText(first->text);
        int span = 1;
        // The line's refusal when a quote no quote closes leaves it no whole
        // row; unless it begins a row an earlier export cut (below).
        QString unclosed;
        if (split.open) {
            const qsizetype openField = split.fields.size();
            QString text = first->text;
            bool closed = false;
            for (int k = 1; k < kSpan && !closed; ++k) {
                const FileLine* line = lines_.peek(k);
                if (!line || line->kind != FileLine::Text || isRowLine(shape_, line->text)) break;
                text += lines_.peek(k - 1)->end + line->text;
                if (text.size() > kMaxLine) break;
                split = kva::splitCommaText(text);
                if (!split.open) {
                    closed = true;
                    span = k + 1;
                }
            }
            if (!closed) {
                // As it stands, as an earlier export wrote such a value:
                // only in a whole row (a row of every field), and before a
                // line that is a row by itself or none.
                const kva::CommaSplit asIs = kva::splitCommaText(first->text, kva::Unclosed::AsIs);
                const FileLine* after = lines_.peek(1);
                const bool rowAfter = !after || (after->kind == FileLine::Text &&
                                                 (after->text.isEmpty() || isRowLine(shape_, after->text)));
                if (!rowAfter || rowFields(asIs).size() != shape_.columns.size()) {
                    const QString card = cardOf(shape_, asIs.fields);
                    unclosed = (card.isEmpty() ? QString() : card + ": ") +
                               QStringLiteral("%1 begins with a double quote that no quote closes, on a line that "
                                              "is no whole row (a value in quotes cut short?); nothing of the line "
                                              "is stored")
                                   .arg(openField < shape_.columns.size() ? shape_.columns[openField]
                                                                          : QStringLiteral("field %1").arg(openField + 1));
                }
                split = asIs;
            }
        }
        wholeRows_ = wholeRows_ || (split.endsWithComma() && rowFields(split).size() == shape_.columns.size());
        const QString card = cardOf(shape_, split.fields);
        const QString named = card.isEmpty() ? QString() : " (" + card + ")";
        // Refuses the lines from the first to `lines`, the first for `why`,
        // each after it as the rest of its row (`rest`).
        auto refuseRow = [&](int lines, const QString& why, const QString& rest) {
            item.kind = Item::Refused;
            item.refused << qMakePair(first->number, (card.isEmpty() ? QString() : card + ": ") + why);
            for (int k = 1; k < lines; ++k)
                item.refused << qMakePair(lines_.peek(k)->number, rest.arg(first->number).arg(named));
            lines_.take(lines);
            return item;
        };
        if (const QString why = readsShorterInQuotes(span, split); !why.isEmpty())
            return refuseRow(span, why,
                             QStringLiteral("the rest of the row of line %1%2, read two ways; nothing of it is stored"));
        // The file ends inside a row: its last line, without its line end,
        // ends at a comma before the row's last field, in a file of whole
        // rows each with its comma (as an export writes them).
        if (span == 1 && first->end.isEmpty() && wholeRows_ && rowFields(split).size() < shape_.columns.size())
            return refuse(QStringLiteral("the file ends inside this line (no line end, before the row's last field)"));
        if (mayBeCut(split)) {
            if (const Cut cut = cutRow(split, span); cut.lines > 0)
                return refuseRow(
                    cut.lines,
                    rowFields(split).size() == shape_.columns.size()
                        ? QStringLiteral("the row's last field has no comma after it and goes on in the next line (a "
                                         "line break inside a value?); nothing of it is stored")
                    : split.endsWithComma()
                        ? QStringLiteral("the row ends before its last field, at a comma the next line goes on from "
                                         "(a line break at the start of a value?); nothing of it is stored")
                        : QStringLiteral("the row ends before its last field, with no comma after the one it ends in "
                                         "(a line break inside a value?); nothing of it is stored"),
                    cut.rowsOfTheirOwn
                        ? QStringLiteral("the rest of the row of line %1%2, cut by a line break inside a value, or a "
                                         "row of its own: which cannot be told; nothing of it is stored")
                        : QStringLiteral("the rest of the row of line %1%2, cut by a line break inside a value"));
        }
        if (!unclosed.isEmpty()) return refuse(unclosed);
        item.kind = Item::Row;
        item.fields = rowFields(split);
        lines_.take(span);
        return item;
    }

private:
    // Why a line read as `quoted` (values in quotes holding commas among its
    // fields) over `span` lines cannot be told from the same lines read at
    // every comma, as an earlier export wrote them: read with its quotes it
    // is a shorter row than the table's, read at every comma a whole one (or
    // a longer one ending in its comma). Empty when it can.
    QString readsShorterInQuotes(int span, const kva::CommaSplit& quoted) {
        const qsizetype columns = shape_.columns.size();
        if (rowFields(quoted).size() >= columns) return {};
        qsizetype commas = 0;
        for (int k = 0; k < span; ++k) commas += lines_.peek(k)->text.count(u',');
        const bool finalComma = lines_.peek(span - 1)->text.endsWith(u',');
        const qsizetype bare = commas + 1 - (finalComma ? 1 : 0);
        // Longer than the table only as an export wrote it, each field with
        // its comma (a spreadsheet's short row may quote a value of many).
        if (bare < columns || (bare > columns && !finalComma)) return {};
        return bare == columns
                   ? QStringLiteral("read at every comma the line is a whole row, read with its quotes a shorter one "
                                    "(a value that began and one that ended with a double quote, as an earlier "
                                    "export wrote them?): which cannot be told; nothing of the line is stored")
                   : QStringLiteral("read at every comma the line has more fields than the table has columns, read "
                                    "with its quotes fewer (a value that began and one that ended with a double "
                                    "quote, as an earlier export wrote them?): which cannot be told; nothing of the "
                                    "line is stored");
    }

    // Whether a line of the rest of a cut row reads as a row of its own. Of
    // a table whose rows are checked by their key (a card, a door), any row
    // so checked; of another table, in a file of whole rows, a whole one
    // only: a short line of text reads as a row of it whatever it holds (a
    // piece of a name). Elsewhere (a spreadsheet's) a short row is one.
    bool ownRow(const kva::CommaSplit& part) const {
        const QList<kva::CommaField> f = rowFields(part);
        const bool keyed = shape_.employees || shape_.records || shape_.doorTable || shape_.doorColumn >= 0;
        return isRow(shape_, f) && (keyed || f.size() == shape_.columns.size() || !wholeRows_);
    }

    // Whether a line read as split may be the first of a row cut by line
    // breaks inside a value: it has fewer fields than the table and no comma
    // after its last (a break before the end of its last value); or, where
    // that value is text (a number or a date holds no line break), it ends
    // in that comma (a break at the start of the value after it), or has
    // every field without the comma after the last (a break in the last).
    bool mayBeCut(const kva::CommaSplit& split) const {
        const qsizetype fields = rowFields(split).size(), columns = shape_.columns.size();
        if (fields > columns || (fields == columns && split.endsWithComma())) return false;
        if (!split.endsWithComma() && fields < columns) return true;
        return shape_.textColumns.contains(int(split.endsWithComma() ? fields : fields - 1));
    }

    // A row cut by line breaks inside a value: the lines it runs over, from
    // the first (0: the first line is no such row, but a row of its own),
    // and whether one of them after the first reads as a row by itself.
    struct Cut {
        int lines = 0;
        bool rowsOfTheirOwn = false;
    };
    // The row that begins with split (over `span` lines), which mayBeCut.
    // An earlier export wrote every field of a row, each with its comma: its
    // rest runs over the lines after it (blank ones among them, the value's
    // own) up to the one that ends in a comma with every field. A line that
    // is a row of its own ends the search: a line without the comma after
    // its last field is the next row of a spreadsheet (the first one was a
    // short row), one with it is the rest when the join makes a whole row
    // of the table with it (the lines then read both as one row and as rows
    // of their own, which cannot be told, and they are refused all the
    // same). In a file of whole rows a short line is no row: whatever
    // follows it, it is refused. Before any whole row (an older table's
    // file, a spreadsheet's), a first line that ends in a comma (a break at
    // a value's start) is a short row unless its rest makes exactly every
    // field, and one with every field is a whole row unless its rest ends
    // in the comma.
    Cut cutRow(const kva::CommaSplit& split, int span) {
        const qsizetype columns = shape_.columns.size();
        const bool whole = rowFields(split).size() >= columns;
        // A short line that ends in its comma, in a file of no whole rows so
        // far (an older table's, a spreadsheet's), is a row of its own unless
        // there is no telling; among whole rows it is read as any short line.
        const bool atComma = split.endsWithComma() && !wholeRows_;
        QList<kva::CommaField> joined = split.fields;
        QString end = lines_.peek(span - 1)->end;
        qsizetype size = 0;
        bool rest = false;     // a line of the rest was read
        bool ownRows = false;  // one of them reads as a row by itself, short or whole
        int through = span;    // the lines read as the rest so far end before this one
        for (int k = span; k < kSpan; ++k) {
            const FileLine* line = lines_.peek(k);
            // The file ends: what came so far ends no row. A line no code
            // page reads (or too long, or cut) may be the rest, unread.
            if (!line) break;
            if (line->kind != FileLine::Text) {
                rest = true;
                break;
            }
            if ((size += line->text.size() + end.size()) > kMaxLine) break;
            if (line->text.isEmpty()) {
                // A blank line inside the value (or after a short row).
                joined.last().text += end;
                end = line->end;
                through = k + 1;
                continue;
            }
            const kva::CommaSplit part = kva::splitCommaText(line->text, kva::Unclosed::AsIs);
            const bool own = ownRow(part);
            // The next row of a spreadsheet: the line before it was a short
            // row. Among whole rows a short line is none: it is refused, with
            // what was read as its rest, and the row is read as it stands.
            if (own && !part.endsWithComma()) return wholeRows_ ? Cut{through, ownRows} : Cut{};
            rest = true;
            ownRows = ownRows || own || isRow(shape_, rowFields(part));
            // The value as it was written, its line break and all (as a
            // value in quotes holds one).
            joined.last().text += end + part.fields.first().text;
            joined.last().quoted = true;
            joined += part.fields.mid(1);
            end = line->end;
            through = k + 1;
            const qsizetype fields = joined.size() - (part.endsWithComma() ? 1 : 0);
            // The rest of a row ends in the comma after its last field, and a
            // short row's next line that is no row of its own (an older
            // table's, a spreadsheet's) makes none: a whole row only when
            // there is no telling.
            const bool makesRow = part.endsWithComma() && fields == columns && isRow(shape_, joined.mid(0, fields));
            if (own || atComma) {
                // Among whole rows a short line is none: a line after it that
                // ends as a row does ends its rest, though it reads as a row too.
                if (makesRow || (own && wholeRows_)) return {k + 1, ownRows};
                if (own || fields >= columns) return {};
                continue;
            }
            // The row's end: every field and the comma after the last (in a
            // file of whole rows, each ends so); in a file of no whole rows
            // so far (an older table's, shorter), the first comma after a
            // last field.
            if (!part.endsWithComma() ? fields < columns || whole || wholeRows_ : fields < columns && wholeRows_)
                continue;
            return {k + 1, ownRows};
        }
        // No end came: after the start of a rest the first line is no short
        // row either; it is refused by itself and what follows is read as it
        // stands. In a file of whole rows the lines read as its rest go with
        // it (no row ends without its comma there: a whole one without it
        // was cut too). Elsewhere a whole row stays one, and so does a short
        // one that ends in its comma.
        if (!rest || atComma || (whole && !wholeRows_)) return {};
        return {wholeRows_ ? through : span, ownRows};
    }

    LineSource& lines_;
    const Shape& shape_;
    bool withHeader_;
    bool wholeRows_ = false;  // a line of every field and its final comma was read
};

} // namespace

TableTextOutcome ImportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 int cardWidth, const StopCheck& stop, const ProgressCheck& progress) {
    TableTextOutcome out;
    const std::optional<Shape> found = shapeOf(db, table, cardWidth, &out.error);
    if (!found) return out;
    const Shape& shape = *found;
    const QStringList& columns = shape.columns;
    kva::ImportFile f;
    if (QString why; !f.open(path, &why)) {
        out.error = path + ": " + why;
        return out;
    }
    const QDate today = kva::appClock().now().date();
    const qint64 size = f.size();

    // Every table is written in short chunks. A table with a counter (the
    // records) has them taken back by their counter values on a stop or a
    // failure; the employees, each with its Encode row, have no such counter:
    // their committed chunks stay (an import of the same file again skips
    // them) and the outcome says how many.
    QString counter;
    for (const QString& c : columns)
        if (!shape.employees && counter.isEmpty() && isCounterColumn(c)) counter = c;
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
    // While a pipe's writer keeps the import waiting, what it wrote is
    // committed: the wait holds no lock.
    QString idleError;
    kva::ImportFile::Wait wait;
    wait.stop = stop;
    wait.idle = [&] {
        if (w.inChunk() && idleError.isEmpty()) w.commit(&idleError);
    };
    LineSource lines(f, wait);
    RowReader reader(lines, shape, withHeader);
    int lineNo = 0;
    int present = 0;  // employees the site has already: rows of the file, though nothing to add
    auto reject = [&](const QString& why) {
        ++out.rejected;
        note(out, QStringLiteral("line %1: %2").arg(lineNo).arg(why));
    };
    for (;;) {
        const Item item = reader.next();
        if (!idleError.isEmpty()) return abandon(idleError);
        // A stop or a failure while reading ahead: the lines read are no
        // more taken than the rest.
        if (item.kind == Item::End || lines.status() == LineSource::Stopped || lines.status() == LineSource::Failed)
            break;
        // A full chunk is committed before the next row, so the stop check
        // runs without the write lock.
        if (QString err; !w.step(&err)) return abandon(err);
        if (stop && stop()) {
            out.stopped = true;
            return abandon(QString());
        }
        if (progress) progress(f.pos(), size);
        lineNo = int(item.line);
        if (item.kind == Item::Skipped) {
            ++out.skipped;
            continue;
        }
        if (item.kind == Item::Refused) {
            for (const auto& [line, why] : item.refused) {
                lineNo = int(line);
                reject(why);
            }
            continue;
        }
        const QList<kva::CommaField>& fields = item.fields;
        QString key;
        if (const Refusal r = fieldsRefusal(shape, fields, &key); !r.isEmpty()) {
            reject(r.text);
            continue;
        }
        if (shape.groups && shape.idColumn >= 0) {
            const QString card = keyText(fields, shape.idColumn), group = keyText(fields, shape.groupColumn);
            bool there = false;
            QSqlRecord row;
            QString err;
            if (!kva::db::selectFirst(db, "SELECT TGNo FROM Encode WHERE ID = ?", {card}, &row, &there, &err))
                return abandon(err);
            if (there) {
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
        if (shape.employees) {
            bool there = false;
            QSqlRecord row;
            QString err;
            if (!kva::db::selectFirst(db, "SELECT ID FROM Employee WHERE ID = ?", {key}, &row, &there, &err))
                return abandon(err);
            if (there) {
                ++out.skipped;
                ++present;
                continue;
            }
        }
        if (const Refusal r = datesRefusal(shape, fields); !r.isEmpty()) {
            reject(r.text);
            continue;
        }
        QStringList names;
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i) {
            const QString& col = columns[i];
            QVariant v;
            if (i < fields.size()) {
                if (isCounterColumn(col)) continue;
                if (isNull(fields[i])) {
                    v = QVariant(QMetaType::fromType<QString>());  // Null, as the export writes it
                } else {
                    const QString text = fields[i].text.trimmed();
                    if (shape.employees && i == shape.idColumn) v = key;
                    else if (shape.keyField(i)) v = text;
                    else if (isDateColumn(col))
                        v = text.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(kva::schema::dateText(kva::schema::readFileDate(text)));
                    else if (shape.clockColumns.contains(i) && !text.isEmpty())
                        v = kva::readHHmm(text);
                    else v = fields[i].text;
                }
            } else if (shape.employees) {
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
        } else if (shape.employees && !cardrights::joinFirstGroup(db, key, nullptr, &err)) {
            return abandon(err);
        } else {
            w.wrote();
            w.rowFrom(lineNo);
            ++out.rows;
        }
    }
    if (lines.status() == LineSource::Stopped) {
        out.stopped = true;
        return abandon(QString());
    }
    if (lines.status() == LineSource::Failed) return abandon(path + ": " + lines.error());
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
