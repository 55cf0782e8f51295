#pragma once
// The employee filter of the department check-list that both programs'
// employee pickers use: the departments ticked, in list order, become the
// query of the employees to show. The departments are bound values, never
// part of the text.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kva {

struct DepartmentFilter {
    // The operator cancelled the check-list: the picker keeps what it shows.
    bool cancelled = false;
    // "select * from Employee " (no department ticked) or
    // "select * from Employee Where Department in (?, ...)", with
    // " or Department is null" when the no-department item was ticked.
    QString sql;
    QVariantList values;  // one per "?", in order
    bool operator==(const DepartmentFilter&) const = default;
};

// The filter of the ticked item texts, in list order. An item whose text
// equals noDepartment stands for the employees without a department: it
// contributes the empty text and the " or Department is null" ending.
DepartmentFilter departmentFilter(const QStringList& ticked, const QString& noDepartment);

// The filter of a cancelled check-list.
DepartmentFilter cancelledDepartmentFilter();

// The site's departments: the rows of table Department and the departments
// employees are in, once each (letter case ignored), sorted; no empty name.
QStringList departmentNames(const QSqlDatabase& db, QString* error = nullptr);

} // namespace kva
