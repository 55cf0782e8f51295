/*
 * Answers single-value questions about doors, readers, employees, time groups and accounts, and
 * keeps the state of the shared connection and of the door selection. The lookups go through
 * firstRow, which separates a missing row from a failed query; a missing row quietly yields a
 * default, while a failure yields a default plus an error text, either in the caller's
 * out-parameter or through ReportError. Column and table names are quoted into the SQL and values
 * are bound. SelDoorByIP leaves a tag that later SelDoorNumbers calls filter by; that state and
 * the connection's open flag share one mutex.
 */
#include "gatemind/core/lookups.h"

#include "common/cipher.h"
#include "gatemind/core/errorhook.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace gm::Module1 {

using kva::db::quoteIdent;

namespace {

enum class Row { Found, None, Failed };

// Runs sql and leaves q on its first row. On failure fills *why.
Row firstRow(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* why) {
    QString err;
    // The substitute text keeps *why from being empty after a failure: GetEmpName, GetEmpField and
    // GetDoorAddress recognise a failure by a non-empty text alone.
    if (!kva::db::exec(q, sql, values, &err)) {
        *why = err.isEmpty() ? QStringLiteral("query failed") : err;
        return Row::Failed;
    }
    return q.next() ? Row::Found : Row::None;
}

// A lookup whose failure its caller handles: given an error out-parameter the
// caller gets the text, otherwise it goes to the error hook so it is never
// lost.
void handOver(const QString& place, const QString& why, QString* error) {
    if (error)
        *error = why;
    else
        ReportError(QString(), why, place);
}

// Run on entry by the lookups that take an error parameter, so a text left from an earlier call
// cannot pass for a failure of this one.
void clear(QString* error) {
    if (error) error->clear();
}

// A column always qualified by its table: an unknown column is then an
// error, never read as a text literal (which a bare quoted name can be).
QString col(const QString& table, const QString& column) { return quoteIdent(table) + "." + quoteIdent(column); }

// A null field and an empty one both come back as an empty string; a caller that must tell them
// apart needs the QVariant, as GetDoorDesc does.
QString asText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// SELECT "field" FROM "table" WHERE "key" = ? [AND "key2" = ?]: the first
// row's field as text.
QString fieldLookup(const QString& place, const QString& table, const QString& field,
                    const QStringList& keys, const QVariantList& values, QString* error,
                    const QSqlDatabase& db) {
    clear(error);
    QStringList where;
    // keys and values run in parallel: the nth value binds to the nth key. GetTGField's {"DoorNo",
    // "TGNo"} with {doorNo, tgNo} gives two comparisons joined by AND, so swapping one list alone
    // would look up the wrong row.
    for (const QString& k : keys) where << col(table, k) + " = ?";
    const QString sql = "SELECT " + col(table, field) + " FROM " + quoteIdent(table) + " WHERE " +
                        where.join(" AND ");
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, sql, values, &why)) {
    case Row::Found: return asText(q.value(0));
    case Row::None: return QString();
    case Row::Failed: handOver(place, why, error); return QString();
    }
    return QString();
}

} // namespace

// The range is tested after ToInt32 has rounded: 32767.4 becomes 32767 and passes, 32767.5 becomes
// 32768 and is refused. On false, *out is left untouched.
bool ToInt16(const QVariant& v, qint16* out) {
    qint32 w = 0;
    if (!ToInt32(v, &w) || w < -32768 || w > 32767) return false;
    *out = qint16(w);
    return true;
}

// Null, text that is no number, infinities and NaN are refused and leave *out as it was, so a
// caller can tell "no number" from a stored 0.
bool ToInt32(const QVariant& v, qint32* out) {
    if (v.isNull() || !v.isValid()) return false;
    bool ok = false;
    // Text is trimmed before parsing, so " 12 " counts as 12, while an empty text fails through
    // ok.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The limits are checked while
    // the value is still a double, because converting one outside the qint32 range is undefined in
    // C++.
    const double r = std::nearbyint(d);  // half to even, as the runtime rounded
    if (r < -2147483648.0 || r > 2147483647.0) return false;
    *out = qint32(r);
    return true;
}

QString GetDoorField(const QString& doorNo, const QString& fieldName, QString* error, const QSqlDatabase& db) {
    return fieldLookup("Module1.GetDoorField", "Door", fieldName, {"DoorNo"}, {doorNo}, error, db);
}

// The reverse of GetDoorField: fieldName is the column searched. The query has no ORDER BY, so
// when several doors share the value, which of them is returned is up to the database.
QString FindDoorNo(const QString& value, const QString& fieldName, QString* error, const QSqlDatabase& db) {
    return fieldLookup("Module1.FindDoorNo", "Door", "DoorNo", {fieldName}, {value}, error, db);
}

// False also covers a missing door and a failed query; only the error text tells the failure
// apart. A null Holiday counts as not a number and is reported.
bool IsHolidayDoor(const QString& doorNo, QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, "SELECT Holiday FROM Door WHERE DoorNo = ?", {doorNo}, &why)) {
    case Row::None: return false;
    case Row::Failed: handOver("Module1.IsHolidayDoor", why, error); return false;
    case Row::Found: break;
    }
    qint16 v = 0;
    if (!ToInt16(q.value(0), &v)) {
        handOver("Module1.IsHolidayDoor", "Door " + doorNo + ": Holiday is not a number", error);
        return false;
    }
    return v != 0;
}

// True needs a stored zero. A missing door, a null and a text that is no number give false without
// an error, so false does not prove that AnT holds another value. Nothing is rounded here: 0.4 is
// not zero, whereas IsHolidayDoor would round it to 0.
bool IsAnTZero(const QString& doorNo, QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, "SELECT AnT FROM Door WHERE DoorNo = ?", {doorNo}, &why)) {
    case Row::None: return false;
    case Row::Failed: handOver("Module1.IsAnTZero", why, error); return false;
    case Row::Found: break;
    }
    const QVariant v = q.value(0);
    if (v.isNull()) return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 0.0;
}

QString GetTGField(const QString& tgNo, const QString& doorNo, const QString& fieldName, QString* error,
                   const QSqlDatabase& db) {
    return fieldLookup("Module1.GetTGField", "TGSetting", fieldName, {"DoorNo", "TGNo"}, {doorNo, tgNo}, error, db);
}

QString LookupField(const QString& table, const QString& value, const QString& keyField, const QString& field,
                    QString* error, const QSqlDatabase& db) {
    return fieldLookup("Module1.LookupField", table, field, {keyField}, {value}, error, db);
}

// fieldIndex counts from 0 in the table's own column order, since the query selects *; adding or
// moving a column shifts what callers get. The index is checked only once a row is found, so a bad
// one goes unreported when no row matches.
QString LookupField(const QString& table, const QString& value, const QString& keyField, int fieldIndex,
                    QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    const QString sql = "SELECT * FROM " + quoteIdent(table) + " WHERE " + col(table, keyField) + " = ?";
    switch (firstRow(q, sql, {value}, &why)) {
    case Row::None: return QString();
    case Row::Failed: handOver("Module1.LookupField", why, error); return QString();
    case Row::Found: break;
    }
    if (fieldIndex < 0 || fieldIndex >= q.record().count()) {
        handOver("Module1.LookupField", QString("%1 has no column %2").arg(table).arg(fieldIndex), error);
        return QString();
    }
    return asText(q.value(fieldIndex));
}

// Falls back to the address on every path without a usable RdsNo. A reader that is not listed does
// so silently; a listed one whose RdsNo is null is reported as well.
QString GetRdsNo(const QString& doorNo, const QString& address, QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, "SELECT RdsNo FROM Reader WHERE DoorNo = ? AND Address = ?", {doorNo, address}, &why)) {
    case Row::None: return address;
    case Row::Failed: handOver("Module1.GetRdsNo", why, error); return address;
    case Row::Found: break;
    }
    if (q.value(0).isNull()) {
        handOver("Module1.GetRdsNo", "Reader " + doorNo + "/" + address + " has no RdsNo", error);
        return address;
    }
    return q.value(0).toString();
}

QString GetReaderField(const QString& rdsNo, const QString& fieldName, QString* error, const QSqlDatabase& db) {
    return fieldLookup("Module1.GetReaderField", "Reader", fieldName, {"RdsNo"}, {rdsNo}, error, db);
}

// There is no error parameter: a failure goes to ReportError and the caller gets the same empty
// string as for an employee that does not exist.
QString GetEmpName(const QString& fieldName, const QString& value, const QSqlDatabase& db) {
    QString err;
    const QString name = fieldLookup("Module1.GetEmpName", "Employee", "Name", {fieldName}, {value}, &err, db);
    if (!err.isEmpty()) ReportError(QString(), err, "Module1.GetEmpName");
    return name;
}

QString GetEmpField(const QString& id, const QString& fieldName, const QSqlDatabase& db) {
    QString err;
    const QString v = fieldLookup("Module1.GetEmpField", "Employee", fieldName, {"ID"}, {id}, &err, db);
    if (!err.isEmpty()) ReportError(QString(), err, "Module1.GetEmpField");
    return v;
}

QString GetEmpPassword(const QString& id, QString* error, const QSqlDatabase& db) {
    return fieldLookup("Module1.GetEmpPassword", "Employee", "Password", {"ID"}, {id}, error, db);
}

// Three outcomes can be told apart: an invalid QVariant for a missing door or a failed query, a
// valid but null string for a door whose Description is null, and otherwise the text.
QVariant GetDoorDesc(const QString& doorNo, const QSqlDatabase& db) {
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, "SELECT Description FROM Door WHERE DoorNo = ?", {doorNo}, &why)) {
    case Row::None: return QVariant();
    case Row::Failed: ReportError(QString(), why, "Module1.GetDoorDesc"); return QVariant();
    case Row::Found: break;
    }
    const QVariant v = q.value(0);
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
}

QString GetDoorAddress(const QString& doorNo, const QSqlDatabase& db) {
    QString err;
    const QString v = fieldLookup("Module1.GetDoorAddress", "Door", "Address", {"DoorNo"}, {doorNo}, &err, db);
    if (!err.isEmpty()) ReportError(QString(), err, "Module1.GetDoorAddress");
    return v;
}

namespace {
// 0 stands for a missing door, a null field, a failed query and a value that does not fit, as well
// as for a stored 0. The last two failures are reported under place, the public function's name:
// 40000, for example, is reported and returned as 0.
qint16 doorInt16(const QString& place, const QString& doorNo, const QString& field, const QSqlDatabase& db) {
    QSqlQuery q(db);
    QString why;
    const QString sql = "SELECT " + col("Door", field) + " FROM \"Door\" WHERE DoorNo = ?";
    switch (firstRow(q, sql, {doorNo}, &why)) {
    case Row::None: return 0;
    case Row::Failed: ReportError(QString(), why, place); return 0;
    case Row::Found: break;
    }
    const QVariant v = q.value(0);
    if (v.isNull()) return 0;
    qint16 r = 0;
    if (!ToInt16(v, &r)) {
        ReportError("6", "Door " + doorNo + ": " + field + " is not a 16-bit number (overflow)", place);
        return 0;
    }
    return r;
}
} // namespace

qint16 GetDoorTimeout(const QString& doorNo, const QString& fieldName, const QSqlDatabase& db) {
    return doorInt16("Module1.GetDoorTimeout", doorNo, fieldName.isEmpty() ? QStringLiteral("UploadTimeOut") : fieldName,
                     db);
}

qint16 GetMultiController(const QString& doorNo, const QSqlDatabase& db) {
    return doorInt16("Module1.GetMultiController", doorNo, "MultiController", db);
}

// Compares the digest of the password first and the stored text itself only when that fails. A
// missing row, a null ShiftFlex and a failed query all refuse; only the failed query sets an
// error.
bool VerifyPatchSlide(const QString& userName, const QString& password, QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    // The user name matches whatever its letter case, as the original engine
    // compared text; the password must match exactly.
    switch (firstRow(q, "SELECT ShiltAlias, ShiftFlex FROM PatchSlide WHERE UPPER(ShiltAlias) = UPPER(?)", {userName},
                     &why)) {
    case Row::None: return false;
    case Row::Failed: handOver("Module1.VerifyPatchSlide", why, error); return false;
    case Row::Found: break;
    }
    const QVariant stored = q.value(1);
    if (stored.isNull()) return false;
    const QString flex = stored.toString();
    if (flex == kva::Hash(password)) return true;
    // Older databases hold the password itself. It still admits, once: the
    // row is rewritten with the digest so the clear text does not stay.
    if (flex != password) return false;
    // Read before finish(), which discards the current row. This is the spelling stored in the
    // table, which the UPDATE below needs because it compares ShiltAlias without UPPER.
    const QString alias = q.value(0).toString();
    q.finish();
    // A digest is no password: whoever reads a copy of the database would
    // log in with it, and the rewrite would make the row the digest of the
    // digest. A value of the digest's form, or one that an account of the
    // main table holds as its digest (the accounts window writes the same to
    // both), is never compared as clear text.
    if (kva::IsDigestShaped(flex)) return false;
    // Only a clean "no such row" lets the clear text through. A failed check refuses the login
    // too, as the stored value could then still be an account's digest.
    switch (firstRow(q, "SELECT 1 FROM \"User\" WHERE Password = ?", {flex}, &why)) {
    case Row::None: break;
    case Row::Failed: handOver("Module1.VerifyPatchSlide", why, error); return false;
    case Row::Found: return false;
    }
    q.finish();
    QString err;
    // The old ShiftFlex in the WHERE clause limits the rewrite to a row that still holds the value
    // just compared, so a password changed in between is not overwritten. A failed rewrite is
    // reported, yet the user is admitted; the next login then takes this path again.
    if (!kva::db::exec(db, "UPDATE PatchSlide SET ShiftFlex = ? WHERE ShiltAlias = ? AND ShiftFlex = ?",
                       {kva::Hash(password), alias, flex}, &err))
        ReportError(QString(), "PatchSlide password of " + alias + " not rewritten as a digest: " + err,
                    "Module1.VerifyPatchSlide");
    return true;
}

// 0 is returned for an unknown user, a failed query and a Rights value that is null or no 32-bit
// number. Only the unknown user leaves the error empty, just as a stored 0 does.
qint32 GetRights(const QString& loginId, QString* error, const QSqlDatabase& db) {
    clear(error);
    QSqlQuery q(db);
    QString why;
    switch (firstRow(q, "SELECT Rights FROM \"User\" WHERE UPPER(LoginID) = UPPER(?)", {loginId}, &why)) {
    case Row::None: return 0;
    case Row::Failed: handOver("Module1.GetRights", why, error); return 0;
    case Row::Found: break;
    }
    qint32 r = 0;
    if (!ToInt32(q.value(0), &r)) {
        handOver("Module1.GetRights", "User " + loginId + ": Rights is not a number", error);
        return 0;
    }
    return r;
}

// ---- Connections -----------------------------------------------------------

namespace {
const char kSharedName[] = "kva-SharedConnection";
// Guards the three variables below. It is not recursive, so nothing that may call back into these
// functions can run while it is held.
QMutex g_stateMutex;
bool g_sharedOpen = false;
QString g_linkTag;
bool g_narrowed = false;
} // namespace

bool OpenSharedConnection() {
    QMutexLocker l(&g_stateMutex);
    // The flag alone is not enough: the connection must still be registered and open. Passing
    // false asks Qt for the connection without opening it as a side effect.
    if (g_sharedOpen && QSqlDatabase::contains(kSharedName) && QSqlDatabase::database(kSharedName, false).isOpen())
        return true;
    g_sharedOpen = false;
    const QString path = kva::db::databasePath();
    QString why;
    // SQLite would make an empty file of a missing one; the inquiries need
    // the site's own.
    if (!QFileInfo::exists(path)) {
        why = "Could not find file '" + path + "'.";
    } else {
        QSqlDatabase db = kva::db::open(path, kSharedName);
        if (db.isOpen()) {
            g_sharedOpen = true;
            return true;
        }
        why = db.lastError().text();
    }
    // Released before the box is shown: a message box may run an event loop, and a handler that
    // calls one of these functions would otherwise wait on this mutex forever.
    l.unlock();
    kva::logError("Module1.OpenSharedConnection", why);
    kva::MsgBox(why, kva::vbOKOnly);
    return false;
}

// Returns an invalid QSqlDatabase when no connection of that name is registered, and never opens
// one itself; OpenSharedConnection has to come first.
QSqlDatabase SharedConnection() {
    if (!QSqlDatabase::contains(kSharedName)) return QSqlDatabase();
    return QSqlDatabase::database(kSharedName, false);
}

void CloseSharedConnection() {
    QMutexLocker l(&g_stateMutex);
    g_sharedOpen = false;
    if (!QSqlDatabase::contains(kSharedName)) return;
    {
        // The inner scope destroys this handle before removeDatabase, which Qt requires: removing
        // a connection while a copy of it or a query on it is alive leaves those unusable.
        QSqlDatabase db = QSqlDatabase::database(kSharedName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kSharedName);
}

// The flag, not the text, switches the filter on, so an empty ipPhone also narrows the selection,
// to doors whose IPphone is an empty string. Nothing in this file sets the flag back.
void SelDoorByIP(const QString& ipPhone) {
    QMutexLocker l(&g_stateMutex);
    g_linkTag = ipPhone;
    g_narrowed = true;
}

QString CurrentLinkTag() {
    QMutexLocker l(&g_stateMutex);
    return g_linkTag;
}

QStringList SelDoorNumbers(QString* error, const QSqlDatabase& db) {
    clear(error);
    bool narrowed;
    QString ip;
    {
        // Tag and flag are copied under one lock so that they belong together, and the lock is
        // gone before the query runs.
        QMutexLocker l(&g_stateMutex);
        narrowed = g_narrowed;
        ip = g_linkTag;
    }
    QSqlQuery q(db);
    QString err;
    // The equality test leaves out doors whose IPphone is null. Both forms sort by Channel and
    // then DoorNo, so narrowing does not change the relative order of the doors that remain.
    const bool ok = narrowed ? kva::db::exec(q, "SELECT DoorNo FROM Door WHERE IPphone = ? ORDER BY Channel, DoorNo",
                                             {ip}, &err)
                             : kva::db::exec(q, "SELECT DoorNo FROM Door ORDER BY Channel, DoorNo", {}, &err);
    QStringList out;
    if (!ok) {
        handOver("Module1.SelDoorNumbers", err, error);
        return out;
    }
    while (q.next()) out << q.value(0).toString();
    return out;
}

} // namespace gm::Module1
