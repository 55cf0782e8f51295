#pragma once
// One employee as the site keeps it (table Employee, with the rights group
// in Encode), the checks an employee must pass, and the table work of
// storing and deleting employees. No widgets: the windows only move
// EmployeeValues in and out of their controls.
#include "gatemind/core/cardnumber.h"
#include "gatemind/core/cardrights.h"
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace gm::personnel {

using gm::kMaxCardDigits;

struct EmployeeValues {
    QString id;          // the card number
    QString empId;       // the employee number
    QString name;
    QString department;
    QString password;    // the four-digit PIN
    QString photoPath;
    QDate startDate;     // card issued (invalid: none stored)
    QDate enableDate;    // valid from
    QDate disableDate;   // valid until
    // A stored enable or disable date that names no day (another program
    // wrote it), as stored: a save that leaves its box empty keeps it, so
    // the card stays barred at every door until a day is chosen.
    QString enableUnread, disableUnread;
    QString group;       // the rights group (Encode.TGNo); "" none
    QStringList otherGroups;  // further groups of rows another program left (only `group` counts; a save keeps it alone)
    bool operator==(const EmployeeValues&) const = default;
};

// What stops an employee from being stored.
struct EmployeeCheck {
    enum Problem { None, NoCard, CardNotDigits, CardTaken, BadPin, DatesReversed } problem = None;
    QString focus;     // the control to go to: "txtID", "txtPassword", "dtpDisable"
    QString holder;    // CardTaken: the name of the employee who has the card
};
// originalId: the card the employee had when the editor opened ("" adding);
// a card kept unchanged is not checked again.
EmployeeCheck checkEmployee(const QSqlDatabase& db, const EmployeeValues& v, const QString& originalId);

// The stored employee of a card; false when there is none.
bool loadEmployee(const QSqlDatabase& db, const QString& id, EmployeeValues* v, QString* error = nullptr);

// Stores the employee in one transaction: a new row, or the row of
// originalId changed. A new card number carries the card's rights group,
// personal modes and calendar rows along; a department not yet in table
// Department is added there; the rights group is set (a card has one).
// What the change does to the card's rights at the doors goes to `change`;
// doors the old card loses are kept as owed deletions in the same
// transaction.
bool storeEmployee(const QSqlDatabase& db, const EmployeeValues& v, const QString& originalId,
                   QString* error = nullptr, cardrights::Change* change = nullptr);

// Deletes the employees of these cards with their rights (Encode), personal
// modes (Person) and pending uploads (Upload_Temp) in one transaction; every
// door the cards could pass becomes an owed deletion in that transaction.
bool deleteEmployees(const QSqlDatabase& db, const QStringList& ids, QString* error = nullptr,
                     cardrights::Change* change = nullptr);

// The employee list's query: the default list, or the rows whose card,
// name, number or department holds the typed text (letter case ignored).
struct GridQuery {
    QString sql;
    QVariantList values;
};
GridQuery employeeQuery(const QString& typed);
// The list's text when the caller passes none.
QString defaultEmployeeSql();

} // namespace gm::personnel
