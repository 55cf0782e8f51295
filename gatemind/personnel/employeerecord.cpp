/*
 * Checks, loads, stores and deletes card holders in table Employee, together with the card's
 * access group in Encode, and builds the query behind the searchable list. An edit runs from
 * loadEmployee through checkEmployee to storeEmployee, all passing the same EmployeeValues; the
 * number the card had when loaded goes along as originalId, and an empty one means a new card.
 * Storing and deleting run inside a transaction and through cardrights::trackChange, which fills
 * the Change handed back to the caller.
 */
#include "gatemind/personnel/employeerecord.h"

#include "gatemind/core/conversions.h"
#include "common/schema.h"
#include "platform/db.h"

#include <QSqlQuery>

namespace gm::personnel {

namespace {

QString (&text)(const QVariant&) = Module1::StoredText;

// An invalid date becomes a null value, so the column is stored as NULL.
QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(kva::schema::dateText(d)) : QVariant(); }
// A card's limit date: the day chosen, else the text that names no day as
// it was stored (the card stays barred), else none.
QVariant limitValue(const QDate& d, const QString& unread) {
    return d.isValid() || unread.isEmpty() ? dateValue(d) : QVariant(unread);
}

// The PIN's four characters.
bool digitsOnly(const QString& s) {
    // Accepts the characters 0 to 9 alone, not the digits of other scripts. An empty string
    // passes, so the caller tests the length as well.
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// "%" and "_" typed into the search box are meant as themselves.
QString likePattern(const QString& typed) {
    QString p = typed;
    // The backslash is doubled first; done last, it would also double the ones put before "%" and
    // "_". Typing a_1% gives the pattern %A\_1\%%, where just the outer two "%" are wildcards.
    p.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    p.replace(QLatin1String("%"), QLatin1String("\\%"));
    p.replace(QLatin1String("_"), QLatin1String("\\_"));
    return QStringLiteral("%") + p.toUpper() + QStringLiteral("%");
}

} // namespace

// The tests run in order and the first that objects decides the answer: its kind, the name of the
// field at fault and, for a number already taken, the name of the card's holder. For a new card
// originalId is empty, so the number is always tested.
EmployeeCheck checkEmployee(const QSqlDatabase& db, const EmployeeValues& v, const QString& originalId) {
    EmployeeCheck c;
    const QString id = v.id.trimmed();
    if (id.isEmpty()) return {EmployeeCheck::NoCard, QStringLiteral("txtID"), {}};
    // A card stored before these checks stays editable as it is; a new or
    // changed number must be digits.
    if (id != originalId) {
        if (!IsPersonCard(id))
            return {EmployeeCheck::CardNotDigits, QStringLiteral("txtID"), {}};
        QSqlQuery q(db);
        if (kva::db::exec(q, QStringLiteral("SELECT Name FROM Employee WHERE ID = ?"), {id}) && q.next())
            return {EmployeeCheck::CardTaken, QStringLiteral("txtID"), text(q.value(0))};
    }
    if (v.password.size() != 4 || !digitsOnly(v.password))
        return {EmployeeCheck::BadPin, QStringLiteral("txtPassword"), {}};
    // Compared when both days are set; equal days pass, so a card may be valid for a single day.
    if (v.enableDate.isValid() && v.disableDate.isValid() && v.disableDate < v.enableDate)
        return {EmployeeCheck::DatesReversed, QStringLiteral("dtpDisable"), {}};
    return c;
}

// False with an empty error means there is no such card; false with a text means a query failed.
// The group is read last, so v may already be partly filled when false comes back and counts only
// on true.
bool loadEmployee(const QSqlDatabase& db, const QString& id, EmployeeValues* v, QString* error) {
    if (error) error->clear();
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT * FROM Employee WHERE ID = ?"), {id}, error) || !q.next())
        return false;
    v->id = text(q.value(QStringLiteral("ID")));
    v->empId = text(q.value(QStringLiteral("EmpID")));
    v->name = text(q.value(QStringLiteral("Name")));
    v->department = text(q.value(QStringLiteral("Department")));
    v->password = text(q.value(QStringLiteral("Password")));
    v->photoPath = text(q.value(QStringLiteral("PhotoPath")));
    // Read as every road reads a card's dates.
    auto date = [&](const char* column, QString* unread = nullptr) {
        const Module1::CardDate d = Module1::CardDate::read(q.value(QLatin1String(column)));
        // The raw text is kept just for a date that cannot be read, so that limitValue can write
        // it back unchanged. A readable or missing date empties it.
        if (unread) *unread = d.unreadable() ? d.text() : QString();
        return d.day();
    };
    v->startDate = date("Startdate");
    v->enableDate = date("EnableDate", &v->enableUnread);
    v->disableDate = date("DisableDate", &v->disableUnread);
    // Ends the SELECT before groupOf queries the same connection.
    q.finish();
    const std::optional<cardrights::CardGroup> g = cardrights::groupOf(db, id, error);
    if (!g) return false;
    v->group = g->group;
    v->otherGroups = g->others;
    return true;
}

namespace {
// Writes the row, the department and the group as separate statements and stops at the first
// failure. It undoes nothing itself: storeEmployee's transaction must be open around it.
bool writeEmployee(const QSqlDatabase& db, const EmployeeValues& v, const QString& id, const QString& originalId,
                   QString* error) {
    // The order must match the placeholders of both statements below; the UPDATE adds originalId
    // at the end for its WHERE.
    const QVariantList values{id,         v.empId,         v.name,           v.department,
                              v.password, v.photoPath,     dateValue(v.startDate),
                              limitValue(v.enableDate, v.enableUnread), limitValue(v.disableDate, v.disableUnread)};
    QSqlQuery q(db);
    if (originalId.isEmpty()) {
        if (!kva::db::exec(q,
                           QStringLiteral("INSERT INTO Employee (ID, EmpID, Name, Department, \"Password\", PhotoPath,"
                                          " Startdate, EnableDate, DisableDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           values, error))
            return false;
    } else {
        if (!kva::db::exec(q,
                           QStringLiteral("UPDATE Employee SET ID = ?, EmpID = ?, Name = ?, Department = ?,"
                                          " \"Password\" = ?, PhotoPath = ?, Startdate = ?, EnableDate = ?,"
                                          " DisableDate = ? WHERE ID = ?"),
                           values + QVariantList{originalId}, error))
            return false;
        // An UPDATE that matches no row is no database error, so a card deleted since it was
        // loaded is caught here, before its group is written.
        if (q.numRowsAffected() < 1) {
            if (error) *error = QStringLiteral("card %1 is no longer in table Employee").arg(originalId);
            return false;
        }
        if (id != originalId) {
            // What belongs to the card moves with it.
            for (const char* table : {"Encode", "Person", "ClassType"}) {
                // When 1001 becomes 1002, the rows stored under 1001 would otherwise stay behind
                // with a number no employee has. A table this database lacks is passed over.
                if (!kva::db::tableExists(db, QLatin1String(table))) continue;
                if (!kva::db::exec(db, QStringLiteral("UPDATE %1 SET ID = ? WHERE ID = ?").arg(QLatin1String(table)),
                                   {id, originalId}, error))
                    return false;
            }
        }
    }
    // A department not yet in table Department is added there; a blank one adds nothing.
    const QString dep = v.department.trimmed();
    if (!dep.isEmpty()) {
        const QVariant known =
            kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Department WHERE Dep = ?"), {dep}, {}, error);
        if (!known.isValid()) return false;
        if (known.toInt() == 0 &&
            !kva::db::exec(db, QStringLiteral("INSERT INTO Department (Dep) VALUES (?)"), {dep}, error))
            return false;
    }
    // The card's groups are replaced, not merged: it ends up in v.group alone, or in none when
    // that is empty. The delete uses the new number, so it must come after the rename above.
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM Encode WHERE ID = ?"), {id}, error)) return false;
    if (!v.group.isEmpty() &&
        !kva::db::exec(db, QStringLiteral("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)"), {id, v.group}, error))
        return false;
    return true;
}
} // namespace

bool storeEmployee(const QSqlDatabase& db, const EmployeeValues& v, const QString& originalId, QString* error,
                   cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    const QString id = v.id.trimmed();
    // The cards to track are the old number and the new one. For 1001 renamed to 1002, before
    // holds 1001, the second list 1001 and 1002, and renamed maps 1002 back to 1001.
    const QStringList before = originalId.isEmpty() ? QStringList() : QStringList{originalId};
    QHash<QString, QString> renamed;
    if (!originalId.isEmpty() && id != originalId) renamed.insert(id, originalId);
    // The write is handed over as a callback and runs within this transaction; on failure the
    // return comes before the commit.
    if (!cardrights::trackChange(db, before, before + QStringList{id},
                                 [&] { return writeEmployee(db, v, id, originalId, error); }, change, error, renamed))
        return false;
    if (!tx.commit(error)) return false;
    return true;
}

// The whole list goes in one transaction: if one card cannot be deleted, none is.
bool deleteEmployees(const QSqlDatabase& db, const QStringList& ids, QString* error, cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    QStringList tables{QStringLiteral("Employee"), QStringLiteral("Encode")};
    // These two tables may be missing from a database, and a DELETE on a missing table would fail
    // the whole batch.
    for (const char* t : {"Person", "Upload_Temp"})
        if (kva::db::tableExists(db, QLatin1String(t))) tables << QLatin1String(t);
    auto erase = [&] {
        for (const QString& id : ids)
            for (const QString& t : tables)
                if (!kva::db::exec(db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(kva::db::quoteIdent(t)),
                                   {id}, error))
                    return false;
        return true;
    };
    if (!cardrights::trackChange(db, ids, ids, erase, change, error)) return false;
    if (!tx.commit(error)) return false;
    return true;
}

QString defaultEmployeeSql() { return QStringLiteral("SELECT Name,EmpID, Department,ID FROM Employee order by Name"); }

// Both queries return the same columns in the same order, so the grid can show either. Blank input
// lists everybody.
GridQuery employeeQuery(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {defaultEmployeeSql(), {}};
    GridQuery g;
    // UPPER on the columns matches the upper-cased pattern, so case does not count, and ESCAPE
    // names the character likePattern puts before wildcards. The one pattern is bound four times,
    // once for each column searched.
    g.sql = QStringLiteral("SELECT Name,EmpID, Department,ID FROM Employee WHERE UPPER(ID) LIKE ? ESCAPE '\\'"
                           " OR UPPER(Name) LIKE ? ESCAPE '\\' OR UPPER(EmpID) LIKE ? ESCAPE '\\'"
                           " OR UPPER(Department) LIKE ? ESCAPE '\\' order by Name");
    const QString p = likePattern(t);
    g.values = {p, p, p, p};
    return g;
}

} // namespace gm::personnel
