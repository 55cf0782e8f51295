/*
 * Turns a QueryChoice into one SQL text with its list of values, and runs that into a result
 * table. buildQuery starts from a fixed SELECT and appends the range, the marks and the order in
 * turn, adding values in step with the question marks. runQueryText then hands the text, the
 * values and the column names to readSettledDays.
 */
#include "tallyclock/reports/query.h"

#include "tallyclock/shell/settleddays.h"
#include "tallyclock/shell/words.h"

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
    // An empty text would become the pattern "%%" in buildQuery, which matches every status that
    // is not Null.
    all.removeAll(QString());
    all.removeDuplicates();
    return all;
}

QueryText buildQuery(const QueryChoice& c, const QStringList& missingSwipe) {
    QueryText t;
    t.sql = QStringLiteral(
        "SELECT e.Department, p.ID, e.EmpID, p.Name, p.ProcDate, p.Status, p.StartTime, p.EndTime"
        " FROM Employee e LEFT JOIN Process p ON e.ID = p.ID WHERE p.ProcDate >= ? AND p.ProcDate < ?");
    // The end is the day after, compared with "<", so the whole last day counts even if ProcDate
    // carries a time: 1 to 31 March binds 03-01 and 04-01.
    t.values << c.start.toString(Qt::ISODate) << c.end.addDays(1).toString(Qt::ISODate);

    switch (c.range) {
    case QueryChoice::Card: t.sql += QStringLiteral(" AND p.ID BETWEEN ? AND ?"); break;
    case QueryChoice::Department: t.sql += QStringLiteral(" AND p.Dep BETWEEN ? AND ?"); break;
    case QueryChoice::StaffNo: t.sql += QStringLiteral(" AND e.EmpID BETWEEN ? AND ?"); break;
    case QueryChoice::NoRange: break;
    }
    // Values are bound by position, so the range's ends must join the list after the two dates and
    // before the status patterns below.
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
            // With no words to look for, mark 4 matches nothing; an empty pair of parentheses
            // would not be valid SQL.
            if (likes.isEmpty()) likes << QStringLiteral("1 = 0");
            any << QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        // The outer parentheses keep the ORs from escaping the period and range: marks 1 and 5
        // give " AND (p.LateCounter <> 0 OR p.OverTime <> 0)".
        if (!any.isEmpty()) t.sql += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    t.sql += orderClause(c.sort);
    return t;
}

// The names follow buildQuery's SELECT list, with StartTime and EndTime as sTime and eTime.
// RptQuery prints its fields by these names, so the three change together.
QStringList queryColumns() {
    return {QStringLiteral("Department"), QStringLiteral("ID"),     QStringLiteral("EmpID"), QStringLiteral("Name"),
            QStringLiteral("procdate"),   QStringLiteral("Status"), QStringLiteral("sTime"), QStringLiteral("eTime")};
}

bool runQueryText(QSqlDatabase db, const QueryText& text, kva::ResultTable* table, QString* error) {
    return readSettledDays(db, text.sql, text.values, queryColumns(), table, error);
}

} // namespace tc::reports
