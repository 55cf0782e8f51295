/*
 * Builds the employee query for the ticked departments, one placeholder and one bound value per
 * item, and gathers the names a check-list can offer from two tables.
 */
#include "common/departmentfilter.h"

#include "platform/db.h"

#include <QSqlQuery>
#include <algorithm>

namespace kva {

DepartmentFilter departmentFilter(const QStringList& ticked, const QString& noDepartment) {
    DepartmentFilter f;
    if (ticked.isEmpty()) {
        f.sql = QStringLiteral("select * from Employee ");
        return f;
    }
    QStringList marks;
    bool withoutDepartment = false;
    for (const QString& text : ticked) {
        marks << QStringLiteral("?");
        // The no-department item still adds a mark and a value, so both lists stay equal in
        // length. The null test is appended apart because SQL's "in" does not match a null.
        if (!noDepartment.isEmpty() && text == noDepartment) {
            withoutDepartment = true;
            f.values << QString(QLatin1String(""));
        } else {
            f.values << text;
        }
    }
    f.sql = QStringLiteral("select * from Employee Where Department in (") + marks.join(QStringLiteral(", ")) +
            QStringLiteral(")");
    if (withoutDepartment) f.sql += QStringLiteral(" or Department is null");
    return f;
}

DepartmentFilter cancelledDepartmentFilter() {
    DepartmentFilter f;
    f.cancelled = true;
    return f;
}

QStringList departmentNames(const QSqlDatabase& db, QString* error) {
    QStringList out;
    QStringList seen;  // lower-case
    for (const char* sql : {"SELECT Dep FROM Department", "SELECT DISTINCT Department FROM Employee"}) {
        QSqlQuery q(db);
        // If the second query fails, the names from the first are returned as read, unsorted.
        if (!db::exec(q, QString::fromLatin1(sql), {}, error)) return out;
        while (q.next()) {
            const QString name = q.value(0).toString().trimmed();
            // The first spelling met wins, so table Department decides the letter case over
            // Employee.
            if (name.isEmpty() || seen.contains(name.toLower())) continue;
            seen << name.toLower();
            out << name;
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

} // namespace kva
