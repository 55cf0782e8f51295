#include "gatemind/records/olddatabase.h"

#include "common/calendar.h"
#include "common/schema.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/records/statustext.h"
#include "platform/db.h"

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

// A card number is digits; anything else (a column read as raw bytes, a
// damaged row) would give a person a card no reader can send.
bool isCardNumber(const QString& id) {
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The card as a note shows it: what cannot be printed as "?", long ones cut.
QString shownCard(const QString& id) {
    QString s = id.left(24);
    for (QChar& c : s)
        if (!c.isPrint()) c = u'?';
    return s + (id.size() > 24 ? QStringLiteral("...") : QString());
}

void refuseCard(ConversionOutcome& out, qint64 row, const QString& id) {
    ++out.rejected;
    note(out, row, QStringLiteral("card number \"%1\" is not digits").arg(shownCard(id)));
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

QDateTime OldRecordTime(const QString& dateString, const QString& timeString) {
    QString day = dateString.trimmed();
    // A date column read as date and time keeps only its day.
    const int blank = day.indexOf(u' ');
    if (blank > 0) day = day.left(blank);
    QDate d = kva::schema::parseDateText(day).date();
    if (!d.isValid()) {
        for (const char* f : {"M/d/yyyy", "MM/dd/yyyy", "M-d-yyyy", "yyyyMMdd", "yyyy.M.d"}) {
            d = QDate::fromString(day, QString::fromLatin1(f));
            if (d.isValid()) break;
        }
    }
    if (!d.isValid()) return QDateTime();
    const QString t = timeString.trimmed();
    bool okH = false, okM = false;
    const int h = t.mid(0, 2).toInt(&okH);
    const int m = t.mid(2, 2).toInt(&okM);
    const QTime tm(okH ? h : 0, okM ? m : 0);
    if (!tm.isValid()) return QDateTime();
    return QDateTime(d, tm);
}

namespace {

// After the last row of a table: its damage, when the rows read are not the
// rows it declares or the source tells of damage, goes into `damaged`.
void checkWhole(const OldTable& rows, const QString& table, qint64 read, QList<DamagedTable>& damaged) {
    const QString why = rows.damage();
    if (why.isEmpty() && read == rows.rowCount()) return;
    damaged.append({table, read, rows.rowCount(), why});
}

// Copies one table of the older file into the site: `row` handles each row
// (false ends the run, its error in `out`), and a read error of the older
// file fails the run. Rows added to a target with a counter (the records)
// are committed in chunks, so the collection stores its swipes meanwhile;
// other targets are one transaction. A stop or a failure takes back what
// the run added (out says what stays when that fails too). A damaged table
// (or one in `damaged` already) is kept only with takeDamaged; otherwise
// it is taken back likewise and the outcome held back.
ConversionOutcome copyTable(const QSqlDatabase& db, OldDatabase& old, const QString& table, const QString& target,
                            const QString& counter, const StopCheck& stop, const ProgressCheck& progress,
                            bool takeDamaged, QList<DamagedTable> damaged,
                            const std::function<bool(const OldRow&, qint64, ConversionOutcome&)>& row) {
    ConversionOutcome out;
    out.damaged = std::move(damaged);
    std::unique_ptr<OldTable> rows = old.table(table, &out.error);
    if (!rows) return out;
    const qint64 total = rows->rowCount();
    kva::db::ChunkedWrite w(db, target, counter);
    auto abandon = [&](const QString& why) {
        out.error = w.abandon(why);
        out.added = int(w.keptRows());
        out.updated = 0;
        return out;
    };
    OldRow r;
    qint64 n = 0;
    QString err;
    while (rows->next(&r)) {
        ++n;
        if (!w.step(&err)) return abandon(err);
        if (stop && stop()) {
            out.stopped = true;
            return abandon(QString());
        }
        if (progress) progress(n, total);
        if (!w.open(&err)) return abandon(err);
        if (!row(r, n, out)) return abandon(out.error);
    }
    // A stop that ended a wait for the older file's next row.
    if (stop && stop()) {
        out.stopped = true;
        return abandon(QString());
    }
    if (!rows->error().isEmpty()) return abandon(rows->error());
    checkWhole(*rows, table, n, out.damaged);
    if (!out.damaged.isEmpty() && !takeDamaged) {
        out.heldBack = true;
        return abandon(QString());
    }
    if (!w.commit(&err)) return abandon(err);
    out.ok = true;
    return out;
}

} // namespace

ConversionOutcome ConvertClerkData(const QSqlDatabase& db, OldDatabase& old, int cardWidth, const StopCheck& stop,
                                   const ProgressCheck& progress, bool takeDamaged) {
    return copyTable(db, old, QStringLiteral("ClerkData"), QStringLiteral("Employee"), QString(), stop, progress,
                     takeDamaged, {},
                     [&](const OldRow& r, qint64 n, ConversionOutcome& out) {
        const QString id = card(r, cardWidth);
        if (id.isEmpty()) {
            ++out.rejected;
            note(out, n, QStringLiteral("no card number"));
            return true;
        }
        if (!isCardNumber(id)) {
            refuseCard(out, n, id);
            return true;
        }
        const QString pin = text(r, "Password").trimmed();
        bool found = false;
        QSqlRecord row;
        if (!kva::db::selectFirst(db, "SELECT ID FROM Employee WHERE ID = ?", {id}, &row, &found, &out.error))
            return false;
        QString err;
        bool ok = false;
        const QVariant nul(QMetaType::fromType<QString>());
        auto value = [&](const char* c) { return isNull(r, c) ? nul : QVariant(text(r, c)); };
        if (found) {
            // A person without a PIN in the older file keeps the one stored here.
            ok = pin.isEmpty()
                     ? kva::db::exec(db, "UPDATE Employee SET Name = ?, EmpID = ?, Department = ?, PhotoPath = ? WHERE ID = ?",
                                     {value("ClerkName"), value("ClerkNumber"), value("Department"), value("PhotoPath"), id}, &err)
                     : kva::db::exec(db, "UPDATE Employee SET Name = ?, Password = ?, EmpID = ?, Department = ?, "
                                         "PhotoPath = ? WHERE ID = ?",
                                     {value("ClerkName"), pin, value("ClerkNumber"), value("Department"),
                                      value("PhotoPath"), id}, &err);
        } else {
            ok = kva::db::exec(db, "INSERT INTO Employee (ID, Name, Password, EmpID, Department, PhotoPath) VALUES (?, ?, ?, "
                                   "?, ?, ?)",
                               {id, value("ClerkName"), pin.isEmpty() ? nul : QVariant(pin), value("ClerkNumber"),
                                value("Department"), value("PhotoPath")}, &err);
            for (int m = 1; ok && m <= 12; ++m) ok = kva::calendar::addDefaultMonth(db, id, m, nullptr, &err);
            if (ok) ok = kva::db::exec(db, "INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id}, &err);
        }
        if (!ok) {
            // A half-written person would be worse than none: the failure ends
            // the run and its one transaction takes everything back.
            out.error = QStringLiteral("row %1 (card %2): %3").arg(n).arg(id, err);
            return false;
        }
        if (pin.isEmpty()) out.withoutPin << id;
        if (found) ++out.updated;
        else ++out.added;
        return true;
    });
}

ConversionOutcome ConvertHistoryData(const QSqlDatabase& db, OldDatabase& old, int cardWidth, const StopCheck& stop,
                                     const ProgressCheck& progress, bool takeDamaged) {
    // The employee numbers of the older file, by card.
    QHash<QString, QString> numbers;
    QList<DamagedTable> damaged;
    {
        ConversionOutcome out;
        const QString table = QStringLiteral("ClerkData");
        std::unique_ptr<OldTable> clerks = old.table(table, &out.error);
        if (!clerks) return out;
        OldRow r;
        qint64 n = 0;
        while (clerks->next(&r)) {
            ++n;
            const QString id = card(r, cardWidth);
            if (!id.isEmpty() && !isNull(r, "ClerkNumber") && !numbers.contains(id)) numbers.insert(id, text(r, "ClerkNumber"));
        }
        if (stop && stop()) {
            out.stopped = true;
            return out;
        }
        if (!clerks->error().isEmpty()) {
            out.error = clerks->error();
            return out;
        }
        checkWhole(*clerks, table, n, damaged);
    }
    const QString insert = QStringLiteral(
        "INSERT INTO Access (ID, EmpID, Name, DoorNo, DoorDsc, \"Date\", Status) VALUES (?, ?, ?, ?, ?, ?, ?)");
    return copyTable(db, old, QStringLiteral("HistoryData"), QStringLiteral("Access"), QStringLiteral("serial"), stop,
                     progress, takeDamaged, std::move(damaged),
                     [&](const OldRow& r, qint64 n, ConversionOutcome& out) {
        const QString id = card(r, cardWidth);
        if (id.isEmpty()) {
            ++out.skipped;
            return true;
        }
        if (!isCardNumber(id)) {
            refuseCard(out, n, id);
            return true;
        }
        const QDateTime when = OldRecordTime(text(r, "Datestring"), text(r, "Timestring"));
        if (!when.isValid()) {
            ++out.rejected;
            note(out, n, QStringLiteral("\"%1 %2\" is no date").arg(text(r, "Datestring"), text(r, "Timestring")));
            return true;
        }
        const QString door = text(r, "DoorNumber");
        QString doorName = text(r, "DoorName");
        if (doorName.isEmpty()) doorName = door;
        QString err;
        if (!kva::db::execCached(db, insert,
                                 {id, numbers.value(id, id), text(r, "ClerkName"), door, doorName,
                                  kva::schema::dateText(when), OldStatusText(text(r, "StateCode"), text(r, "Duty"))},
                                 &err)) {
            ++out.rejected;
            note(out, n, err);
            return true;
        }
        ++out.added;
        return true;
    });
}

} // namespace gm
