#include "gatemind/records/tabletext.h"

#include "common/clocktext.h"
#include "common/codepage.h"
#include "common/commafile.h"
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

// Every refused line is named; a file that would name more than this many
// (no file anyone means to import) has the rest counted alone.
constexpr int kListed = 100000;
// A note shows this much of what it names.
constexpr qsizetype kNoteChars = 400;
// A longer line is no row of these tables; it is refused rather than held.
constexpr qint64 kMaxLine = 1 << 20;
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
    if (out.notes.size() < kListed)
        out.notes << (text.size() > kNoteChars ? text.left(kNoteChars) + QStringLiteral("...") : text);
}

using kva::shownValue;

// The character a list's fields stand between, as a refusal names it.
QString separatorName(char sep) {
    return sep == ';' ? QStringLiteral("semicolons") : sep == '\t' ? QStringLiteral("tabs") : QStringLiteral("\"|\"");
}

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
    int empIdColumn = -1;    // the staff number beside the card
    int cardWidth = 0;       // a person's card is read at this many digits (0: as written)
    // The card widths of the site's doors where they are several: a card of
    // one of them is read as written, one of any other length is refused.
    QList<int> cardWidths;
    // No door's card width is known: a card is stored as written, and a
    // person is held under the same digits but for leading zeros.
    bool cardsAsWritten = false;
    bool keyField(int i) const { return i >= 0 && (i == idColumn || i == doorColumn || i == groupColumn); }
};

// The card widths the site's doors are set to (Door.CardDigits), each once,
// smallest first; doors whose width is not set, or is none a door can have,
// tell none.
bool doorCardWidths(const QSqlDatabase& db, QList<int>* widths, QString* error) {
    widths->clear();
    if (!kva::db::tableExists(db, QStringLiteral("Door"))) return true;
    QList<QSqlRecord> rows;
    if (!kva::db::selectRows(db, QStringLiteral("SELECT DISTINCT CardDigits FROM Door"), {}, &rows, error))
        return false;
    static const QList<int> kinds{4, 6, 8, 10, 11};
    for (const QSqlRecord& r : rows) {
        bool number = false;
        const int w = r.value(0).toString().trimmed().toInt(&number);
        if (number && kinds.contains(w) && !widths->contains(w)) *widths << w;
    }
    std::sort(widths->begin(), widths->end());
    return true;
}

// "8", "8 and 10", "6, 8 and 10".
QString widthsText(const QList<int>& widths) {
    QStringList w;
    for (const int n : widths) w << QString::number(n);
    const QString last = w.takeLast();
    return w.isEmpty() ? last : w.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Whether two staff numbers are one: either not given, the same text, or
// the same number (a spreadsheet writes "0012" as "12").
bool sameStaffNumber(const QString& held, const QString& given) {
    if (held.isEmpty() || given.isEmpty() || held.compare(given, Qt::CaseInsensitive) == 0) return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(held).hasMatch() || !digits.match(given).hasMatch()) return false;
    auto bare = [](const QString& n) {
        qsizetype i = 0;
        while (i + 1 < n.size() && n[i] == u'0') ++i;
        return n.mid(i);
    };
    return bare(held) == bare(given);
}

// The cards a person may be held under when cards are taken as written: the
// card, then its digits after any number of leading zeros a card can hold.
QVariantList sameDigitCards(const QString& card) {
    qsizetype i = 0;
    while (i + 1 < card.size() && card[i] == u'0') ++i;
    const QString bare = card.mid(i);
    QVariantList cards{card};
    for (qsizetype n = bare.size(); n <= kMaxCardDigits; ++n)
        if (n != card.size()) cards << QString(n - bare.size(), u'0') + bare;
    return cards;
}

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
    s.empIdColumn = s.employees ? column("EmpID") : -1;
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
        if (why.isEmpty() && !s.cardWidths.isEmpty() && !s.cardWidths.contains(int(k.size())))
            why = QStringLiteral("card %1 has %2 digits, and the site's doors read cards of %3 digits: which of them "
                                 "it is (a spreadsheet writes a card without its leading zeros) cannot be told; "
                                 "nothing of the line is stored")
                      .arg(k)
                      .arg(k.size())
                      .arg(widthsText(s.cardWidths));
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

// Whether fields, split at a character, hold in a column the import reads
// what that column never holds (more fields than the table has, a card that
// is none, a door the site does not have, a date or a time of day that is
// none): then that character stands inside values, not between fields. An
// empty or Null field refutes nothing.
bool refutes(const Shape& s, const QList<kva::CommaField>& fields) {
    if (fields.size() > s.columns.size()) return true;
    static const QRegularExpression doorDigits(QStringLiteral("^[0-9]{1,3}$"));
    for (int i = 0; i < fields.size(); ++i) {
        if (isNull(fields[i])) continue;
        const QString text = fields[i].text.trimmed();
        if (text.isEmpty()) continue;
        if (i == s.idColumn && (s.employees || s.records)) {
            if (!(s.employees ? PersonCardRefusal(text) : RecordCardRefusal(text)).isEmpty()) return true;
        } else if (i == s.doorColumn) {
            if (s.doorTable ? !doorDigits.match(text).hasMatch() : !s.doors.contains(text.toCaseFolded())) return true;
        } else if (isDateColumn(s.columns[i])) {
            if (!kva::schema::readFileDate(text).isValid()) return true;
        } else if (s.clockColumns.contains(i)) {
            if (kva::readHHmm(text).isEmpty()) return true;
        }
    }
    return false;
}

// Whether fields read as a row of the table by themselves.
bool isRow(const Shape& s, const QList<kva::CommaField>& fields) {
    return fieldsRefusal(s, fields).isEmpty() && datesRefusal(s, fields).isEmpty();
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
// each (without its line end): a line ends at LF with the CRs before it, or
// at a CR no LF follows.
QStringList fileLinesOf(const QString& line) {
    static const QRegularExpression end(QStringLiteral("\\r*\\n|\\r"));
    return line.split(end);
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
        // The import holds a row up to kMaxLine bytes, its line ends inside
        // values included.
        if (bytes.size() > kMaxLine)
            add(QStringLiteral("longer than the %1 bytes the import reads as one row").arg(kMaxLine), line.left(40));
        const QStringList parts = fileLinesOf(line);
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
        // A value whose line breaks leave every line of its row a whole row
        // of the layout read at every comma: a file of such rows reads as an
        // earlier export's bare lines, the value's quotes pairing across rows.
        if (parts.size() > 1 && std::all_of(parts.cbegin(), parts.cend(), [&](const QString& part) {
                return part.endsWith(u',') && part.count(u',') == columns.size();
            }))
            add(QStringLiteral("a value's line breaks leave each line of its row a whole row read without quotes"),
                line);
        // A row the import takes for one of a list saved with semicolons, tabs
        // or "|" (split at them, it holds in the table's columns what split at
        // commas it does not, or, the table telling neither, more of them
        // between its values than commas): refused.
        if (const char sep = kva::commaRowSeparator(bytes, [&](const QList<kva::CommaField>& f) {
                return refutes(*shape, f);
            }))
            add(QStringLiteral("its values hold more %1 than the row has commas, which the import reads as a row of "
                               "a list separated by them and refuses")
                    .arg(separatorName(sep)),
                line.left(40));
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

// What the import takes from the file next: a row, lines refused, a line
// passed over, or the end.
struct Item {
    enum Kind { Row, Refused, Skipped, End } kind = End;
    qint64 line = 0, lastLine = 0;  // the row's first and last line
    QList<kva::CommaField> fields;  // a row's, the part after a final comma left out
    QList<QPair<QString, QString>> refused;  // where ("line n", "lines n-m") and why, each refused
};

QString linesText(qint64 first, qint64 last) {
    return first == last ? QStringLiteral("line %1").arg(first) : QStringLiteral("lines %1-%2").arg(first).arg(last);
}

// The file's rows by the form the whole file is read in (kva::CommaFileReader),
// each refused piece worded for the table: by its line or lines, with the card
// its first line names.
class RowReader {
public:
    RowReader(kva::CommaFileReader& file, const Shape& shape, bool withHeader)
        : file_(file), shape_(shape), withHeader_(withHeader) {}
    Item next() {
        const kva::CommaPiece p = file_.next();
        Item item;
        item.line = p.line;
        item.lastLine = p.lastLine;
        if (p.kind == kva::CommaPiece::End) return item;
        const QString card = cardOf(shape_, p.fields);
        const QString named = card.isEmpty() ? QString() : card + QStringLiteral(": ");
        auto refuse = [&](const QString& why) {
            item.kind = Item::Refused;
            item.refused << qMakePair(linesText(p.line, p.lastLine), why);
            return item;
        };
        if ((withHeader_ && p.line == 1) || p.kind == kva::CommaPiece::Blank) {
            item.kind = Item::Skipped;
            return item;
        }
        switch (p.kind) {
        case kva::CommaPiece::Row:
            item.kind = Item::Row;
            item.fields = p.fields;
            return item;
        case kva::CommaPiece::TooLong:
            return refuse(QStringLiteral("longer than %1 bytes").arg(kMaxLine));
        case kva::CommaPiece::Unreadable:
            return refuse(QStringLiteral("neither UTF-8 nor %1 reads the whole %2 (mixed or damaged text)")
                              .arg(kva::legacyCodePage(), p.line == p.lastLine ? QStringLiteral("line")
                                                                                : QStringLiteral("row")));
        case kva::CommaPiece::FileCut:
            if (p.mayBeCut)
                return refuse(QStringLiteral("the file ends in this line without the line end its other "
                                                     "lines have: the line may have been cut inside its last "
                                                     "field (\"%1\"), and nothing tells; nothing of the row is "
                                                     "stored")
                                          .arg(shownValue(p.fields.isEmpty() ? QString()
                                                                             : p.fields.last().text.left(kShown))));
            if (file_.form() == kva::CommaForm::Quoted && p.width == 0)
                return refuse(QStringLiteral("the file ends inside a value in quotes begun on line %1; nothing of "
                                             "the row is stored")
                                  .arg(p.line));
            if (p.finalComma)
                return refuse(QStringLiteral("the file ends inside this line (no line end, before the row's last "
                                             "field)"));
            // Rows as a spreadsheet writes them, with no comma after their
            // last field: the cut row has fewer.
            if (file_.form() == kva::CommaForm::Quoted && !p.fields.isEmpty() && p.fields.size() < p.width)
                return refuse(QStringLiteral("the file ends inside this line (no line end, %1 fields where the "
                                             "file's rows have %2); nothing of the row is stored")
                                  .arg(p.fields.size())
                                  .arg(p.width));
            return refuse(QStringLiteral("the file ends inside this line (no line end, no comma after its last "
                                         "field)"));
        case kva::CommaPiece::TwoWays: {
            const qsizetype q = p.quotedField;
            if (p.valueLastLine > p.valueLine)
                return refuse(named + QStringLiteral("%1 of line %2 begins a value in quotes that line %3 ends: read "
                                                     "in quotes, as a spreadsheet writes a value over lines, lines "
                                                     "%2-%3 are one row; read as they stand, as an earlier export "
                                                     "wrote them, each is a row of its own; which cannot be told; "
                                                     "nothing of the line is stored")
                                          .arg(columnName(q))
                                          .arg(p.valueLine)
                                          .arg(p.valueLastLine));
            return refuse(named + QStringLiteral("%1 stands in quotes (\"%2\"): read in them, as a spreadsheet "
                                                 "writes a value, the line holds other values than read as it "
                                                 "stands, as an earlier export wrote them; which cannot be told; "
                                                 "nothing of the line is stored")
                                      .arg(columnName(q), shownValue(p.fields[q].text.left(kShown))));
        }
        case kva::CommaPiece::Wider:
            if (p.fields.size() > shape_.columns.size())
                return refuse(named + QStringLiteral("%1 fields, the table has %2 columns; nothing of the line is "
                                                     "stored")
                                          .arg(p.fields.size())
                                          .arg(shape_.columns.size()));
            return refuse(named + QStringLiteral("%1 fields, the file's rows have %2 (a comma inside a value, as an "
                                                 "earlier export wrote it?); nothing of the line is stored")
                                      .arg(p.fields.size())
                                      .arg(p.width));
        case kva::CommaPiece::CutRow: return cutRow(p);
        case kva::CommaPiece::OtherSeparator:
            return refuse(QStringLiteral("its fields are separated by %1, not by commas as the file's other rows' "
                                         "are: read at its commas, a value holding one would be cut in two and its "
                                         "halves taken for other fields; nothing of the line is stored")
                              .arg(separatorName(p.separator)));
        case kva::CommaPiece::Blank:
        case kva::CommaPiece::End: break;
        }
        item.kind = Item::Skipped;
        return item;
    }

private:
    static constexpr qsizetype kShown = 80;
    QString columnName(qsizetype i) const {
        return i < shape_.columns.size() ? shape_.columns[i] : QStringLiteral("field %1").arg(i + 1);
    }

    // A row a line break inside a value cut over lines, as an earlier export
    // wrote it: every line of it refused, the first for where its row ends,
    // the rest as its rest (one that reads as a row by itself too: which
    // cannot be told).
    Item cutRow(const kva::CommaPiece& p) const {
        Item item;
        item.kind = Item::Refused;
        item.line = p.line;
        item.lastLine = p.lastLine;
        if (p.lines.isEmpty()) return item;
        const kva::CommaLineRead& first = p.lines.first();
        const QString card = cardOf(shape_, first.fields);
        const QString named = card.isEmpty() ? QString() : " (" + card + ")";
        const QString why =
            !first.readable
                ? QStringLiteral("neither UTF-8 nor %1 reads the whole line (mixed or damaged text), and the row goes "
                                 "on in the next line; nothing of it is stored")
                      .arg(kva::legacyCodePage())
            : first.fields.size() == p.width && !first.finalComma
                ? QStringLiteral("the row's last field has no comma after it and goes on in the next line (a line "
                                 "break inside a value?); nothing of it is stored")
            : first.finalComma
                ? QStringLiteral("the row ends before its last field, at a comma the next line goes on from (a line "
                                 "break at the start of a value?); nothing of it is stored")
                : QStringLiteral("the row ends before its last field, with no comma after the one it ends in (a line "
                                 "break inside a value?); nothing of it is stored");
        item.refused << qMakePair(linesText(first.number, first.number),
                                  (card.isEmpty() ? QString() : card + QStringLiteral(": ")) + why);
        const QString rest = QStringLiteral("the rest of the row of line %1%2, cut by a line break inside a value")
                                 .arg(first.number)
                                 .arg(named);
        for (qsizetype i = 1; i < p.lines.size(); ++i) {
            const kva::CommaLineRead& l = p.lines[i];
            const bool own = l.readable && !l.blank && isRow(shape_, l.fields);
            item.refused << qMakePair(linesText(l.number, l.number),
                                      own ? rest + QStringLiteral(", or a row of its own: which cannot be told; "
                                                                  "nothing of it is stored")
                                          : rest);
        }
        if (p.linesNotHeld > 0)
            item.refused << qMakePair(linesText(p.lastLine - p.linesNotHeld + 1, p.lastLine), rest);
        return item;
    }

    kva::CommaFileReader& file_;
    const Shape& shape_;
    bool withHeader_;
};

} // namespace

TableTextOutcome ImportTableText(const QSqlDatabase& db, const QString& table, const QString& path, bool withHeader,
                                 int cardWidth, const StopCheck& stop, const ProgressCheck& progress) {
    TableTextOutcome out;
    std::optional<Shape> found = shapeOf(db, table, std::max(cardWidth, 0), &out.error);
    if (!found) return out;
    if (found->employees && cardWidth == kDoorsCardWidth) {
        // A card is read at the width of the doors that read it; where no
        // door's width is known, a card a spreadsheet wrote without its
        // leading zeros cannot be told from a shorter card: it is stored as
        // written, and the outcome says so.
        QList<int> widths;
        if (!doorCardWidths(db, &widths, &out.error)) return out;
        if (widths.isEmpty()) found->cardsAsWritten = true;
        else if (widths.size() == 1) found->cardWidth = widths.first();
        else found->cardWidths = widths;
    }
    const Shape& shape = *found;
    // Where people were stored with their cards as written, the outcome says
    // what the doors will make of them, however the run ends.
    auto remark = [&] {
        if (shape.cardsAsWritten && out.rows > 0)
            out.remark = QStringLiteral(
                "no door of the site has its card digits set, so the cards were stored as the list writes them (no "
                "leading zeros added): a card a spreadsheet saved without its leading zeros (12345 for 00012345) is "
                "stored shorter than the doors will read it; set the doors' card digits and correct those cards, or "
                "remove those people and import the list again");
    };
    out.looksForHeld = shape.employees || shape.groups;
    const QStringList& columns = shape.columns;
    kva::ImportFile f;
    if (QString why; !f.open(path, &why)) {
        out.error = path + ": " + why;
        return out;
    }
    const QDate today = kva::appClock().now().date();
    const qint64 size = f.size();

    // The file is read whole once to tell its form, before anything of it
    // is stored: a pipe is read to its end meanwhile (what it sends kept for
    // the second reading), holding no lock.
    kva::ImportFile::Wait wait;
    wait.stop = stop;
    kva::CommaFileReader file(f, wait, {int(columns.size()), kMaxLine, [&shape](const QList<kva::CommaField>& f) {
                                            return refutes(shape, f);
                                        }});
    if (!file.decide([&](qint64 at) {
            if (progress) progress(at, 2 * size);
        })) {
        if (file.status() == kva::CommaFileReader::Stopped) {
            out.stopped = true;
            return out;
        }
        out.error = path + ": " + file.error();
        return out;
    }
    if (const QString why = file.separatorRefusal(); !why.isEmpty()) {
        out.error = path + QStringLiteral(": ") + why + QStringLiteral("; nothing was imported");
        return out;
    }
    if (file.form() == kva::CommaForm::Neither) {
        out.error = QStringLiteral("%1: the file reads neither as comma text in quotes (a spreadsheet's, or an "
                                   "export's) nor as the bare lines of an earlier export; nothing was imported")
                        .arg(path);
        out.notes << QStringLiteral("read in quotes, ") + file.whereQuotedStops()
                  << QStringLiteral("read bare, ") + file.whereBareStops();
        return out;
    }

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
        remark();
        return out;
    };
    RowReader reader(file, shape, withHeader);
    int lineNo = 0;
    QString where;  // the line or lines of the row at hand
    int present = 0;  // employees the site has already: rows of the file, though nothing to add
    auto reject = [&](const QString& why) {
        ++out.rejected;
        note(out, where + QStringLiteral(": ") + why);
    };
    for (;;) {
        const Item item = reader.next();
        // A stop or a failure while reading ahead: the lines read are no
        // more taken than the rest.
        if (item.kind == Item::End || file.status() != kva::CommaFileReader::Reading) break;
        // A full chunk is committed before the next row, so the stop check
        // runs without the write lock.
        if (QString err; !w.step(&err)) return abandon(err);
        if (stop && stop()) {
            out.stopped = true;
            return abandon(QString());
        }
        if (progress) progress(size + file.pos(), 2 * size);
        lineNo = int(item.line);
        where = linesText(item.line, item.lastLine);
        if (item.kind == Item::Skipped) {
            ++out.skipped;
            continue;
        }
        if (item.kind == Item::Refused) {
            for (const auto& [at, why] : item.refused) {
                where = at;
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
                    ++out.held;
                } else {
                    reject(QStringLiteral("card %1 is in group %2 already: a card has one group").arg(card, held));
                }
                continue;
            }
        }
        if (shape.employees) {
            QString err;
            // The people of the card: where cards are taken as written, of
            // the same digits but for leading zeros too.
            const QVariantList cards = shape.cardsAsWritten ? sameDigitCards(key) : QVariantList{key};
            QList<QSqlRecord> held;
            if (!kva::db::selectRows(db,
                                     "SELECT ID, EmpID, Name FROM Employee WHERE ID IN (" +
                                         kva::db::placeholders(cards.size()) + ")",
                                     cards, &held, &err))
                return abandon(err);
            if (!held.isEmpty()) {
                // The person held already is the one of the card and the
                // staff number: a card held by another staff number is named
                // (the line's own card first).
                const QString givenStaff = keyText(fields, shape.empIdColumn);
                const bool same = std::any_of(held.begin(), held.end(), [&](const QSqlRecord& r) {
                    return sameStaffNumber(r.value(1).toString().trimmed(), givenStaff);
                });
                if (!same) {
                    const QSqlRecord& r = *std::min_element(held.begin(), held.end(), [&](const auto& a, const auto& b) {
                        return cards.indexOf(a.value(0)) < cards.indexOf(b.value(0));
                    });
                    const QString heldCard = r.value(0).toString();
                    reject(QStringLiteral("card %1 is held already%2 by staff number %3 (%4), and the line gives "
                                          "staff number %5; nothing of the line is stored")
                               .arg(key,
                                    heldCard == key ? QString() : QStringLiteral(" as %1").arg(heldCard),
                                    r.value(1).toString().trimmed(), shownValue(r.value(2).toString()), givenStaff));
                    continue;
                }
                ++out.held;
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
    if (file.status() == kva::CommaFileReader::Stopped) {
        out.stopped = true;
        return abandon(QString());
    }
    if (file.status() == kva::CommaFileReader::Failed) return abandon(path + ": " + file.error());
    QString err;
    if (!w.finish(&err)) return abandon(err);
    remark();
    // Lines there were, and not one of them a row: the file is none of this
    // table's (nothing was added).
    if (out.rows == 0 && present == 0 && out.rejected > 0) {
        out.error = QStringLiteral("%1: no line of the file is a row of %2").arg(path, table);
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace gm
