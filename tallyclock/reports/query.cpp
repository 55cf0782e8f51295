#include "tallyclock/reports/query.h"

#include "platform/db.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>

namespace tc::reports {

QString orderClause(int sort) {
    static const char* const orders[] = {
        " ORDER BY p.ID, p.ProcDate",
        " ORDER BY e.EmpID, p.ProcDate",
        " ORDER BY p.Name, p.ProcDate",
        " ORDER BY e.Department, p.ID, p.ProcDate",
        " ORDER BY p.ProcDate, p.ID",
    };
    return sort >= 0 && sort < 5 ? QString::fromLatin1(orders[sort]) : QString();
}

QStringList missingSwipeWords() {
    QStringList all = words().allTexts(518);
    all.removeAll(QString());
    all.removeDuplicates();
    return all;
}

QueryText buildQuery(const QueryChoice& c, const QStringList& missingSwipe) {
    QueryText t;
    t.sql = QStringLiteral(
        "SELECT e.Department, p.ID, e.EmpID, p.Name, p.ProcDate, p.Status, p.StartTime, p.EndTime"
        " FROM Employee e LEFT JOIN Process p ON e.ID = p.ID WHERE p.ProcDate >= ? AND p.ProcDate < ?");
    t.values << c.start.toString(Qt::ISODate) << c.end.addDays(1).toString(Qt::ISODate);

    switch (c.range) {
    case QueryChoice::Card: t.sql += QStringLiteral(" AND p.ID BETWEEN ? AND ?"); break;
    case QueryChoice::Department: t.sql += QStringLiteral(" AND p.Dep BETWEEN ? AND ?"); break;
    case QueryChoice::StaffNo: t.sql += QStringLiteral(" AND e.EmpID BETWEEN ? AND ?"); break;
    case QueryChoice::NoRange: break;
    }
    if (c.range != QueryChoice::NoRange) t.values << c.from << c.to;

    // Without "all" the ticked marks are alternatives; with none ticked the
    // query is "all" (the range still holds).
    if (!c.conditions[0]) {
        QStringList any;
        static const char* const marks[] = {nullptr, "p.LateCounter <> 0", "p.EarlyCounter <> 0",
                                            "p.TotEmptyTime <> 0", nullptr, "p.OverTime <> 0"};
        for (int i = 1; i <= 5; ++i) {
            if (!c.conditions[i]) continue;
            if (i != 4) {
                any << QString::fromLatin1(marks[i]);
                continue;
            }
            // Statuses keep the language they were settled in.
            QStringList likes;
            for (const QString& w : missingSwipe) {
                likes << QStringLiteral("p.Status LIKE ?");
                t.values << QStringLiteral("%") + w + QStringLiteral("%");
            }
            if (likes.isEmpty()) likes << QStringLiteral("1 = 0");
            any << QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        if (!any.isEmpty()) t.sql += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    t.sql += orderClause(c.sort);
    return t;
}

QStringList queryColumns() {
    return {QStringLiteral("Department"), QStringLiteral("ID"),     QStringLiteral("EmpID"), QStringLiteral("Name"),
            QStringLiteral("procdate"),   QStringLiteral("Status"), QStringLiteral("sTime"), QStringLiteral("eTime")};
}

namespace {

// A stored day as the date, a blank and its weekday (Monday = 1).
QVariant dayWithWeekday(const QVariant& v) {
    if (v.isNull()) return v;
    const QString text = v.toString();
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid()) return text;
    return d.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + QString::number(d.dayOfWeek());
}

// A stored time of day as "HH:mm".
QVariant clockText(const QVariant& v) {
    if (v.isNull()) return v;
    const QString text = v.toString();
    return text.size() >= 16 ? text.mid(11, 5) : text;
}

} // namespace

bool runQueryText(QSqlDatabase db, const QueryText& text, kva::ResultTable* table, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q, text.sql, text.values, error)) return false;
    const QStringList cols = queryColumns();
    table->setFieldNames(cols);
    kva::ResultPageBuilder page(int(cols.size()));
    QVector<QVariant> row(cols.size());
    while (q.next()) {
        for (int i = 0; i < 8; ++i) row[i] = q.value(i);
        row[4] = dayWithWeekday(row[4]);
        row[6] = clockText(row[6]);
        row[7] = clockText(row[7]);
        page.addRow(row);
        if (page.rowCount() >= 4000) table->append(page.take());
    }
    if (page.rowCount() > 0) table->append(page.take());
    table->setComplete(true);
    return true;
}

} // namespace tc::reports
