#include "gatemind/records/olddatabase.h"

#include "common/calendar.h"
#include "common/clocktext.h"
#include "common/schema.h"
#include "gatemind/core/cardnumber.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/records/statustext.h"
#include "platform/db.h"
#include "platform/walltime.h"

#include <QSet>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

namespace gm {
namespace {

constexpr int kListed = 50;

QString text(const OldRow& r, const char* column) {
    const QVariant v = r.value(QString::fromLatin1(column).toLower());
    return v.isNull() ? QString() : v.toString();
}
bool isNull(const OldRow& r, const char* column) {
    const QVariant v = r.value(QString::fromLatin1(column).toLower());
    return v.isNull();
}

void note(ConversionOutcome& out, qint64 row, const QString& why) {
    if (out.notes.size() < kListed) out.notes << QStringLiteral("row %1: %2").arg(row).arg(why);
}

QString card(const OldRow& r, int width) {
    const QString c = text(r, "CardNumber").trimmed();
    return width > 0 && !c.isEmpty() ? Module1::ZeroPad(c, width) : c;
}

// A row that is not converted (a card the site cannot hold, a field that
// could not be read): counted and named.
void refuseRow(ConversionOutcome& out, qint64 row, const QString& why) {
    ++out.rejected;
    note(out, row, why);
}

} // namespace

QString OldStatusText(const QString& kind, const QString& duty) {
    quint32 color = 0;
    const QString t = Module1::GetStatusText(kind, duty, QString(), QString(), color);
    if (!t.isEmpty()) return t;
    if (kind == QLatin1String("D")) return Module1::GetWord(336);
    if (kind == QLatin1String("I")) return Module1::GetWord(1225);
    if (kind == QLatin1String("M")) return Module1::GetWord(338);
    return QString();
}

namespace {

// A field's text as a refusal shows it: what cannot be printed as "?", long
// texts cut (a memo may hold megabytes, and up to kListed notes are kept).
QString shownText(const QString& text) {
    constexpr qsizetype kShown = 40;
    QString s = text.left(kShown);
    for (QChar& c : s)
        if (!c.isPrint()) c = u'?';
    return s + (text.size() > kShown ? QStringLiteral("...") : QString());
}

// The time of day a date text may carry after its day, as the date
// conversions write one: "8:15", "08:15:00" or "08:15:00.000", on a 12-hour
// clock with "AM"/"PM" (or 上午/下午) before or after it.
bool isTimeOfDay(QString t) {
    bool twelve = false;
    static const QString marks[] = {QStringLiteral("AM"), QStringLiteral("PM"), QStringLiteral("上午"),
                                    QStringLiteral("下午")};
    for (const QString& mark : marks) {
        if (t.startsWith(mark, Qt::CaseInsensitive)) t = t.mid(mark.size()).trimmed();
        else if (t.endsWith(mark, Qt::CaseInsensitive)) t = t.chopped(mark.size()).trimmed();
        else continue;
        twelve = true;
        break;
    }
    for (const char* form : {"H:mm:ss", "H:mm", "H:mm:ss.zzz"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(form));
        if (tm.isValid()) return !twelve || (tm.hour() >= 1 && tm.hour() <= 12);
    }
    return false;
}

bool digits(const QString& s, qsizetype from, qsizetype n) {
    for (qsizetype i = from; i < from + n; ++i)
        if (i >= s.size() || s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

} // namespace

QDateTime OldRecordTime(const QString& dateString, const QString& timeString, QString* why) {
    auto refuse = [why](const char* field, const QString& text, const char* what) {
        if (why)
            *why = QStringLiteral("%1 \"%2\" is no %3").arg(QLatin1String(field), shownText(text), QLatin1String(what));
        return QDateTime();
    };
    QString day = dateString.trimmed();
    // A date column read as date and time gives its day; the time is the
    // Timestring's. After the day comes a time of day or nothing: a day
    // followed by anything else is no date, never that day.
    const int blank = day.indexOf(u' ');
    if (blank > 0) {
        if (!isTimeOfDay(day.mid(blank + 1).trimmed())) return refuse("Datestring", dateString, "date");
        day = day.left(blank);
    }
    const QDate d = kva::schema::readFileDate(
                        day, {"yyyy/M/d", "yyyy-M-d", "M/d/yyyy", "MM/dd/yyyy", "M-d-yyyy", "yyyyMMdd", "yyyy.M.d"})
                        .date();
    if (!d.isValid()) return refuse("Datestring", dateString, "date");
    // Hours in characters 1-2, minutes in 3-4, then the seconds or nothing,
    // in digits of any script: a time that holds anything else (none,
    // "8:15", "0815 junk") is no time, never midnight or another hour.
    const QString t = kva::asciiDigits(timeString).trimmed();
    if (!digits(t, 0, 4) || !(t.size() == 4 || (t.size() == 6 && digits(t, 4, 2) && t.mid(4, 2).toInt() < 60)))
        return refuse("Timestring", timeString, "time");
    const QTime tm(t.mid(0, 2).toInt(), t.mid(2, 2).toInt());
    if (!tm.isValid()) return refuse("Timestring", timeString, "time");
    return kva::wallTime(d, tm);
}

namespace {

// The rows of a table with fields that could not be read.
struct Unreadable {
    qint64 rows = 0;
    QStringList named;  // the first kListed
};

// "" when no column has a reason in `lost` (by column, lower case); else
// the columns of `columns` (spelled as the older file does) that have one,
// with their reasons, those of one reason together.
QString cannotBeRead(const QStringList& columns, const QHash<QString, QString>& lost) {
    if (lost.isEmpty()) return QString();
    QStringList reasons;
    QList<QStringList> named;
    for (const QString& c : columns) {
        const auto it = lost.constFind(c.toLower());
        if (it == lost.constEnd()) continue;
        const qsizetype at = reasons.indexOf(*it);
        if (at >= 0) {
            named[at] << c;
        } else {
            reasons << *it;
            named.append(QStringList{c});
        }
    }
    QStringList parts;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        parts << QStringLiteral("%1 cannot be read (%2)").arg(named[i].join(QStringLiteral(", ")), reasons[i]);
    return parts.join(QStringLiteral("; "));
}

// The values a column the conversions take may hold: text, and for some a
// whole number or a date as well. A column of another type (a Double, a
// Yes/No) holds none of them: its values would come over as other values.
QList<OldKind> kindsOf(const QString& column) {
    static const QHash<QString, QList<OldKind>> kinds{
        {"cardnumber", {OldKind::Text, OldKind::Integer}}, {"clerknumber", {OldKind::Text, OldKind::Integer}},
        {"department", {OldKind::Text, OldKind::Integer}}, {"password", {OldKind::Text, OldKind::Integer}},
        {"doornumber", {OldKind::Text, OldKind::Integer}}, {"duty", {OldKind::Text, OldKind::Integer}},
        {"datestring", {OldKind::Text, OldKind::Date}},
    };
    return kinds.value(column.toLower(), {OldKind::Text});
}

// "no text", "neither text nor dates".
QString noneOf(const QList<OldKind>& kinds) {
    QStringList words;
    for (const OldKind k : kinds)
        words << (k == OldKind::Text      ? QStringLiteral("text")
                  : k == OldKind::Integer ? QStringLiteral("whole numbers")
                                          : QStringLiteral("dates"));
    return (words.size() == 1 ? QStringLiteral("no ") : QStringLiteral("neither ")) + words.join(QStringLiteral(" nor "));
}

// The columns a conversion takes (spelled as the older file does), checked
// against the older table's definition: a column the definition lacks,
// whose definition cannot be right, or whose type holds none of the values
// the conversion takes from it cannot be read in any row.
class TakenColumns {
public:
    TakenColumns(const OldTable& rows, QStringList columns) : columns_(std::move(columns)) {
        const QList<OldColumn> definition = rows.definition();
        if (definition.isEmpty()) return;
        QHash<QString, OldColumn> byName;
        QString unnamed;  // why the first column without a name has none
        for (const OldColumn& c : definition) {
            if (!c.name.isEmpty()) byName.insert(c.name, c);
            else if (unnamed.isEmpty()) unnamed = c.damage;
        }
        for (const QString& column : columns_) {
            const QString key = column.toLower();
            const auto it = byName.constFind(key);
            const QList<OldKind> kinds = kindsOf(key);
            QString why;
            if (it == byName.constEnd())
                why = unnamed.isEmpty() ? QStringLiteral("the table has no such column")
                                        : QStringLiteral("not among the column names that can be read; ") + unnamed;
            else if (!it->damage.isEmpty())
                why = it->damage;
            else if (!kinds.contains(it->kind))
                why = QStringLiteral("its column is of type %1, which holds %2").arg(it->type, noneOf(kinds));
            if (!why.isEmpty()) lost_.insert(key, why);
        }
    }

    // What the definition tells, "" when nothing: the columns that cannot
    // be read in any row, with why.
    QString definitionDamage() const { return cannotBeRead(columns_, lost_); }

    // Why the fields of the row `rows` gave last that cannot be read cannot:
    // "" when it read them all.
    QString why(const OldTable& rows) const { return cannotBeRead(columns_, reasons(rows)); }

    // Whether `column` of the row `rows` gave last could not be read.
    bool lost(const OldTable& rows, const QString& column) const { return reasons(rows).contains(column.toLower()); }

private:
    // By column (lower case): why each field of the row `rows` gave last
    // cannot be read.
    QHash<QString, QString> reasons(const OldTable& rows) const {
        QHash<QString, QString> out = rows.unreadable();
        out.insert(lost_);
        return out;
    }

    QStringList columns_;
    QHash<QString, QString> lost_;  // by column (lower case): why it cannot be read in any row
};

// Row n has fields that could not be read (`why`): named and counted.
void addUnreadable(Unreadable& u, qint64 n, const QString& why) {
    ++u.rows;
    if (u.named.size() < kListed) u.named << QStringLiteral("row %1: %2").arg(n).arg(why);
}

// After the last row of a table: its damage, when the rows read are not the
// rows it declares, the source or its definition tells of damage or fields
// could not be read, goes into `damaged`.
void checkWhole(const OldTable& rows, const TakenColumns& taken, const QString& table, qint64 read,
                const Unreadable& lost, QList<DamagedTable>& damaged) {
    QStringList why;
    if (const QString d = taken.definitionDamage(); !d.isEmpty()) why << QStringLiteral("its definition: ") + d;
    if (!rows.damage().isEmpty()) why << rows.damage();
    if (why.isEmpty() && read == rows.rowCount() && lost.rows == 0) return;
    damaged.append({table, read, rows.rowCount(), why.join(QStringLiteral("; ")), lost.rows, lost.named});
}

// What a conversion does with the rows of its table, and how it takes back
// what it wrote.
class TableCopy {
public:
    virtual ~TableCopy() = default;
    // The columns of the older table it takes, spelled as the file does.
    virtual QStringList columns() const = 0;
    // One row (n: its place in the older table), in the open chunk; false
    // ends the run, its error in `out`.
    virtual bool row(const OldRow& r, qint64 n, ConversionOutcome& out) = 0;
    // Every chunk so far is committed.
    virtual void committed() {}
    // Rolls the open chunk back and takes back the committed ones: out.error
    // says why the run ended (`why`), with what stays when some of it could
    // not be taken back; out.added and out.updated count what stays.
    virtual void takeBack(const QString& why, ConversionOutcome& out) = 0;
};

// Rows read ahead of their writing: at most this many, and no more once
// they hold kOldBatchBytes.
constexpr int kReadAhead = 2000;

// About the bytes a row read ahead holds: its texts and each value's keeping.
qint64 heldBytes(const OldRow& r) {
    constexpr qint64 perValue = 64;
    qint64 n = 0;
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
        n += perValue + it.key().size() * qint64(sizeof(QChar));
        if (it->metaType() == QMetaType::fromType<QString>()) n += it->toString().size() * qint64(sizeof(QChar));
    }
    return n;
}

// One row of the older table as read: its values, and why the fields it
// takes that could not be read could not ("" when none).
struct ReadRow {
    OldRow values;
    QString unreadable;
};

// Copies one table of the older file into the site: `copy` handles each row,
// and a read error of the older file fails the run. A row with a field it
// takes that could not be read is refused, and makes the table damaged. The rows are read a
// batch at a time with no transaction open, since the older file's reader
// may take its time over a row, and each batch is written in chunks of `w`
// (committed before the next read), so the collection and other programs
// write meanwhile. A stop or a failure takes back what the run wrote (out
// says what stays when that fails too). A damaged table (or one in
// `damaged` already) is kept only with takeDamaged; otherwise it is taken
// back likewise and the outcome held back.
ConversionOutcome copyTable(OldDatabase& old, const QString& table, kva::db::ChunkedWrite& w, TableCopy& copy,
                            const StopCheck& stop, const ProgressCheck& progress, bool takeDamaged,
                            QList<DamagedTable> damaged) {
    ConversionOutcome out;
    out.damaged = std::move(damaged);
    std::unique_ptr<OldTable> rows = old.table(table, &out.error);
    if (!rows) return out;
    const qint64 total = rows->rowCount();
    auto abandon = [&](const QString& why) {
        copy.takeBack(why, out);
        return out;
    };
    auto stopped = [&] {
        if (!stop || !stop()) return false;
        out.stopped = true;
        return true;
    };
    const TakenColumns columns(*rows, copy.columns());
    // A batch keeps only the columns the conversion takes: a memo it does
    // not take costs nothing.
    QStringList taken;
    for (const QString& c : copy.columns()) taken << c.toLower();
    QList<ReadRow> batch;
    qint64 n = 0;
    Unreadable lost;
    QString err;
    for (bool more = true; more;) {
        batch.clear();
        OldRow read;
        for (qint64 held = 0; batch.size() < kReadAhead && held < kOldBatchBytes && (more = rows->next(&read));) {
            ReadRow r;
            for (const QString& c : taken)
                if (const auto it = read.constFind(c); it != read.cend()) r.values.insert(c, *it);
            r.unreadable = columns.why(*rows);
            held += heldBytes(r.values) + r.unreadable.size() * qint64(sizeof(QChar));
            batch.append(std::move(r));
        }
        // A stop that ended a wait for the older file's next row.
        if (stopped()) return abandon(QString());
        for (const ReadRow& row : batch) {
            ++n;
            if (!w.step(&err)) return abandon(err);
            if (!w.inChunk()) copy.committed();
            if (stopped()) return abandon(QString());
            if (progress) progress(n, total);
            if (!row.unreadable.isEmpty()) {
                addUnreadable(lost, n, row.unreadable);
                refuseRow(out, n, row.unreadable);
                continue;
            }
            if (!w.open(&err)) return abandon(err);
            if (!copy.row(row.values, n, out)) return abandon(out.error);
        }
        if (!w.commit(&err)) return abandon(err);
        copy.committed();
    }
    if (!rows->error().isEmpty()) return abandon(rows->error());
    checkWhole(*rows, columns, table, n, lost, out.damaged);
    if (!out.damaged.isEmpty() && !takeDamaged) {
        out.heldBack = true;
        return abandon(QString());
    }
    if (!w.finish(&err)) return abandon(err);
    out.ok = true;
    return out;
}

// ClerkData to Employee. The persons it adds and the earlier values of those
// it updates are kept, so that a stop or a failure puts the table back as
// it found it: the added ones go with the calendar months and the time group
// they were given, the updated ones get their earlier values again.
class ClerkCopy final : public TableCopy {
public:
    ClerkCopy(const QSqlDatabase& db, kva::db::ChunkedWrite& w, int cardWidth)
        : db_(db), w_(w), cardWidth_(cardWidth) {}
    QStringList columns() const override {
        return {"CardNumber", "ClerkName", "ClerkNumber", "Department", "Password", "PhotoPath"};
    }

    bool row(const OldRow& r, qint64 n, ConversionOutcome& out) override {
        const QString id = card(r, cardWidth_);
        if (id.isEmpty()) {
            ++out.rejected;
            note(out, n, QStringLiteral("no card number"));
            return true;
        }
        if (const QString why = PersonCardRefusal(id); !why.isEmpty()) {
            refuseRow(out, n, why);
            return true;
        }
        const QString pin = text(r, "Password").trimmed();
        bool found = false;
        QSqlRecord before;
        if (!kva::db::selectFirst(db_, "SELECT Name, Password, EmpID, Department, PhotoPath FROM Employee WHERE ID = ?",
                                  {id}, &before, &found, &out.error))
            return false;
        QString err;
        bool ok = false;
        const QVariant nul(QMetaType::fromType<QString>());
        auto value = [&](const char* c) { return isNull(r, c) ? nul : QVariant(text(r, c)); };
        const bool first = !touched_.contains(id);
        if (found) {
            if (first) {
                Updated u{id, {}};
                for (int i = 0; i < before.count(); ++i) u.before << before.value(i);
                updated_.append(u);
            }
            // A person without a PIN in the older file keeps the one stored here.
            ok = pin.isEmpty()
                     ? kva::db::exec(db_, "UPDATE Employee SET Name = ?, EmpID = ?, Department = ?, PhotoPath = ? WHERE ID = ?",
                                     {value("ClerkName"), value("ClerkNumber"), value("Department"), value("PhotoPath"), id}, &err)
                     : kva::db::exec(db_, "UPDATE Employee SET Name = ?, Password = ?, EmpID = ?, Department = ?, "
                                          "PhotoPath = ? WHERE ID = ?",
                                     {value("ClerkName"), pin, value("ClerkNumber"), value("Department"),
                                      value("PhotoPath"), id}, &err);
        } else {
            Added a{id, 0, false};
            ok = kva::db::exec(db_, "INSERT INTO Employee (ID, Name, Password, EmpID, Department, PhotoPath) VALUES (?, ?, ?, "
                                    "?, ?, ?)",
                               {id, value("ClerkName"), pin.isEmpty() ? nul : QVariant(pin), value("ClerkNumber"),
                                value("Department"), value("PhotoPath")}, &err);
            for (int m = 1; ok && m <= 12; ++m) {
                bool monthAdded = false;
                ok = kva::calendar::addDefaultMonth(db_, id, m, &monthAdded, &err);
                if (monthAdded) a.months |= quint16(1u << (m - 1));
            }
            // A card has one group: one that another program left in a
            // group keeps it, and only a card without one joins group 1.
            if (ok) ok = cardrights::joinFirstGroup(db_, id, &a.encodeAdded, &err);
            if (ok) added_.append(a);
        }
        if (!ok) {
            // A half-written person would be worse than none: the failure ends
            // the run, and the open chunk is rolled back with it.
            out.error = QStringLiteral("row %1 (card %2): %3").arg(n).arg(id, err);
            return false;
        }
        touched_.insert(id);
        if (pin.isEmpty()) out.withoutPin << id;
        if (found && !pin.isEmpty() && pin != before.value(1).toString().trimmed() && !out.pinChanged.contains(id))
            out.pinChanged << id;
        if (found) ++out.updated;
        else ++out.added;
        return true;
    }

    void committed() override {
        addedKept_ = added_.size();
        updatedKept_ = updated_.size();
    }

    void takeBack(const QString& why, ConversionOutcome& out) override {
        w_.abandon(QString());  // nothing told as kept: only the open chunk goes
        added_.resize(addedKept_);
        updated_.resize(updatedKept_);
        kva::db::ChunkedWrite u(db_, QStringLiteral("Employee"), kva::db::ChunkedWrite::KeepCommitted{});
        // Newest first; what a committed chunk of this put back is off the lists.
        qsizetype addedLeft = added_.size(), updatedLeft = updated_.size();
        auto failed = [&](const QString& failure) {
            u.abandon(QString());
            out.added = int(addedLeft);
            out.updated = int(updatedLeft);
            const QString left = QStringLiteral("%1 employees it added and %2 it updated stay so (%3)")
                                     .arg(addedLeft)
                                     .arg(updatedLeft)
                                     .arg(failure);
            out.error = why.isEmpty() ? left : why + "; " + left;
        };
        qsizetype a = added_.size(), p = updated_.size();
        QString err;
        while (a > 0 || p > 0) {
            if (!u.step(&err)) return failed(err);
            if (!u.inChunk()) {
                addedLeft = a;
                updatedLeft = p;
            }
            if (!u.open(&err)) return failed(err);
            bool ok = true;
            if (p > 0) {
                const Updated& x = updated_[--p];
                ok = kva::db::exec(db_, "UPDATE Employee SET Name = ?, Password = ?, EmpID = ?, Department = ?, "
                                        "PhotoPath = ? WHERE ID = ?",
                                   x.before + QVariantList{x.id}, &err);
            } else {
                const Added& x = added_[--a];
                ok = kva::db::exec(db_, "DELETE FROM Employee WHERE ID = ?", {x.id}, &err) &&
                     (!x.encodeAdded ||
                      kva::db::exec(db_, "DELETE FROM Encode WHERE ID = ? AND TGNo = '1'", {x.id}, &err));
                for (int m = 1; ok && m <= 12; ++m)
                    if (x.months & (1u << (m - 1)))
                        ok = kva::db::exec(db_, "DELETE FROM ClassType WHERE ID = ? AND \"Month\" = ?",
                                           {x.id, QString::number(m)}, &err);
            }
            if (!ok) return failed(err);
        }
        if (!u.commit(&err)) return failed(err);
        out.added = 0;
        out.updated = 0;
        out.pinChanged.clear();  // every PIN is as it was
        out.error = why;
    }

private:
    struct Added {
        QString id;
        quint16 months;    // bit m - 1: month m of the calendar was added
        bool encodeAdded;  // the card had no group, and was put in group 1
    };
    struct Updated {
        QString id;
        QVariantList before;  // Name, Password, EmpID, Department, PhotoPath
    };
    QSqlDatabase db_;
    kva::db::ChunkedWrite& w_;
    int cardWidth_;
    QList<Added> added_;
    QList<Updated> updated_;
    qsizetype addedKept_ = 0, updatedKept_ = 0;  // entries of committed chunks
    QSet<QString> touched_;
};

// The employee numbers of the older file's ClerkData, by card: the first
// one given for each card, and the cards whose row with the first number
// could not be read.
struct ClerkNumbers {
    QHash<QString, QString> byCard;
    QSet<QString> unreadable;
};

// HistoryData to Access: the records have a counter, by which the chunks'
// own rows are taken back.
class RecordCopy final : public TableCopy {
public:
    RecordCopy(const QSqlDatabase& db, kva::db::ChunkedWrite& w, int cardWidth,
               const ClerkNumbers& numbers)
        : db_(db), w_(w), cardWidth_(cardWidth), numbers_(numbers) {}
    QStringList columns() const override {
        return {"CardNumber", "ClerkName", "DoorNumber", "DoorName", "Datestring", "Timestring", "StateCode", "Duty"};
    }
    bool row(const OldRow& r, qint64 n, ConversionOutcome& out) override {
        // Its row from a run of this file that was taken back stays (changed since).
        if (w_.lineKept(n)) {
            ++out.skipped;
            return true;
        }
        const QString id = card(r, cardWidth_);
        if (id.isEmpty()) {
            ++out.skipped;
            return true;
        }
        if (const QString why = RecordCardRefusal(id); !why.isEmpty()) {
            refuseRow(out, n, why);
            return true;
        }
        if (!numbers_.byCard.contains(id) && numbers_.unreadable.contains(id)) {
            refuseRow(out, n, QStringLiteral("the employee number of card %1 could not be read").arg(id));
            return true;
        }
        QString why;
        const QDateTime when = OldRecordTime(text(r, "Datestring"), text(r, "Timestring"), &why);
        if (!when.isValid()) {
            refuseRow(out, n, why);
            return true;
        }
        const QString door = text(r, "DoorNumber");
        QString doorName = text(r, "DoorName");
        if (doorName.isEmpty()) doorName = door;
        QString err;
        static const QString insert = QStringLiteral(
            "INSERT INTO Access (ID, EmpID, Name, DoorNo, DoorDsc, \"Date\", Status) VALUES (?, ?, ?, ?, ?, ?, ?)");
        if (!kva::db::execCached(db_, insert,
                                 {id, numbers_.byCard.value(id, id), text(r, "ClerkName"), door, doorName,
                                  kva::schema::dateText(when), OldStatusText(text(r, "StateCode"), text(r, "Duty"))},
                                 &err)) {
            ++out.rejected;
            note(out, n, err);
            return true;
        }
        w_.rowFrom(n);
        ++out.added;
        return true;
    }
    void takeBack(const QString& why, ConversionOutcome& out) override {
        out.error = w_.abandon(why);
        out.added = int(w_.keptRows());
        out.updated = 0;
    }

private:
    QSqlDatabase db_;
    kva::db::ChunkedWrite& w_;
    int cardWidth_;
    const ClerkNumbers& numbers_;
};

} // namespace

ConversionOutcome ConvertClerkData(const QSqlDatabase& db, OldDatabase& old, int cardWidth, const StopCheck& stop,
                                   const ProgressCheck& progress, bool takeDamaged) {
    kva::db::ChunkedWrite w(db, QStringLiteral("Employee"), kva::db::ChunkedWrite::KeepCommitted{});
    ClerkCopy copy(db, w, cardWidth);
    return copyTable(old, QStringLiteral("ClerkData"), w, copy, stop, progress, takeDamaged, {});
}

ConversionOutcome ConvertHistoryData(const QSqlDatabase& db, OldDatabase& old, int cardWidth, const StopCheck& stop,
                                     const ProgressCheck& progress, bool takeDamaged) {
    ClerkNumbers numbers;
    QList<DamagedTable> damaged;
    {
        ConversionOutcome out;
        const QString table = QStringLiteral("ClerkData");
        std::unique_ptr<OldTable> clerks = old.table(table, &out.error);
        if (!clerks) return out;
        const TakenColumns columns(*clerks, {"CardNumber", "ClerkNumber"});
        OldRow r;
        qint64 n = 0;
        Unreadable lost;
        while (clerks->next(&r)) {
            ++n;
            if (const QString why = columns.why(*clerks); !why.isEmpty()) {
                addUnreadable(lost, n, why);
                // A card read beside a number that was not: that card's
                // records get no number in its place.
                const QString id = columns.lost(*clerks, "CardNumber") ? QString() : card(r, cardWidth);
                if (!id.isEmpty() && !numbers.byCard.contains(id)) numbers.unreadable.insert(id);
                continue;
            }
            const QString id = card(r, cardWidth);
            if (!id.isEmpty() && !isNull(r, "ClerkNumber") && !numbers.byCard.contains(id) &&
                !numbers.unreadable.contains(id))
                numbers.byCard.insert(id, text(r, "ClerkNumber"));
        }
        if (stop && stop()) {
            out.stopped = true;
            return out;
        }
        if (!clerks->error().isEmpty()) {
            out.error = clerks->error();
            return out;
        }
        checkWhole(*clerks, columns, table, n, lost, damaged);
    }
    kva::db::ChunkedWrite w(db, QStringLiteral("Access"), QStringLiteral("serial"),
                            {QString::fromLatin1(kRecordConversionRoad), old.source()});
    RecordCopy copy(db, w, cardWidth, numbers);
    return copyTable(old, QStringLiteral("HistoryData"), w, copy, stop, progress, takeDamaged, std::move(damaged));
}

} // namespace gm
