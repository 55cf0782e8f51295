/*
 * Places dates on the 37 day cells of a month and writes the default months a calendar lacks.
 * dayCells() fixes the column order on which the default values, the INSERT and the position
 * lookups all rely. addDefaultCalendar() goes through addDefaultMonth() for each month, which asks
 * monthExists() before it inserts.
 */
#include "common/calendar.h"

#include "platform/db.h"

#include <QSqlQuery>

namespace kva::calendar {

const QStringList& dayCells() {
    static const QStringList cells = [] {
        QStringList c;
        for (int w = 1; w <= 5; ++w)
            for (int d = 1; d <= 7; ++d) c << QString("w%1w%2").arg(w).arg(d);
        c << "w6w1" << "w6w2";
        return c;
    }();
    return cells;
}

const QStringList& defaultMonth() {
    static const QStringList values = [] {
        QStringList v;
        for (const QString& cell : dayCells()) {
            // The last character is the weekday: "w2w6" gives 6 and so "H".
            const int weekday = cell.right(1).toInt();
            v << ((cell.startsWith("w6") || weekday <= 5) ? "A" : "H");
        }
        return v;
    }();
    return values;
}

int weekOfMonth(const QDate& day) {
    if (!day.isValid()) return 0;
    const QDate first(day.year(), day.month(), 1);
    // 1 March 2025 is a Saturday (6), so the 2nd gives 7 and week (7 + 6) / 7 = 1, the 3rd gives 8
    // and week 2, and the 31st gives 36 and week 6.
    const int a = first.dayOfWeek() + int(first.daysTo(day));  // 1..37
    return (a + 6) / 7;
}

QString dayCell(const QDate& day) {
    if (!day.isValid()) return QString();
    return QStringLiteral("w%1w%2").arg(weekOfMonth(day)).arg(day.dayOfWeek());
}

QString monthKey(const QDate& day) { return day.isValid() ? QString::number(day.month()) : QString(); }

bool monthExists(QSqlDatabase d, const QString& id, int month, QString* error) {
    if (error) error->clear();
    QSqlQuery q(d);
    // False alone does not tell a missing month from a failed query; the caller has to look at the
    // error text.
    if (!db::exec(q, "SELECT COUNT(*) FROM ClassType WHERE ID = ? AND \"Month\" = ?", {id, QString::number(month)},
                  error) ||
        !q.next())
        return false;
    return q.value(0).toLongLong() > 0;
}

namespace {
bool insertMonth(QSqlDatabase& d, const QString& id, int month, QString* error) {
    static const QString sql = [] {
        QStringList cols{"ID", "\"Month\""};
        QStringList marks{"?", "?"};
        for (const QString& c : dayCells()) {
            cols << db::quoteIdent(c);
            marks << "?";
        }
        return "INSERT INTO ClassType (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    }();
    // The values must follow the column list above: ID, Month, then the cells in dayCells() order.
    QVariantList values{id, QString::number(month)};
    for (const QString& v : defaultMonth()) values << v;
    return db::exec(d, sql, values, error);
}
} // namespace

bool addDefaultMonth(QSqlDatabase d, const QString& id, int month, bool* added, QString* error) {
    if (added) *added = false;
    QString err;
    // A local text is used because the caller's pointer may be null. A failed query must stop
    // here, or it would pass for a missing month and lead to an insert.
    const bool exists = monthExists(d, id, month, &err);
    if (!err.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    if (exists) return true;
    if (!insertMonth(d, id, month, error)) return false;
    if (added) *added = true;
    return true;
}

int addDefaultCalendar(QSqlDatabase d, const QString& id, QString* error) {
    db::Transaction tx(d);
    if (tx.busy()) {
        if (error) *error = tx.error();
        return -1;
    }
    int written = 0;
    for (int m = 1; m <= 12; ++m) {
        bool added = false;
        if (!addDefaultMonth(d, id, m, &added, error)) return -1;
        // Counts new rows only, so a complete calendar gives 0, which is success.
        if (added) ++written;
    }
    if (tx.ok() && !tx.commit()) {
        if (error) *error = "commit failed: " + tx.error();
        return -1;
    }
    return written;
}

// ---- where a date falls in a calendar ----

int cellColumn(const QString& cell) {
    // Case is ignored: "W1W3" gives 3. indexOf() returns -1 for an unknown name, which becomes 0.
    const int i = dayCells().indexOf(cell.toLower());
    return i < 0 ? 0 : i + 1;
}

QString cellName(int column) { return column >= 1 && column <= 37 ? dayCells().at(column - 1) : QString(); }

MonthLayout monthLayout(int year, int month) {
    const QDate first(year, month, 1);
    if (!first.isValid()) return {};
    // March 2025 gives offset 5 and 31 days, so its dates fill columns 6 to 36. The invalid month
    // above gets zero days, which leaves all columns greyed.
    return {first.dayOfWeek() - 1, first.daysInMonth()};
}

} // namespace kva::calendar
