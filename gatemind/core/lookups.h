#pragma once
// One-value lookups of the console and its connection helpers. Each lookup
// runs one bound query, reads the first row and returns at once; nothing is
// cached. Field and table names go through the identifier quoting, values
// are always bound, so a key holding a quote is just another key.
//
// Failures: the lookups whose errors the callers handle themselves take an
// optional `error` (filled with the failure text, emptied on success); when
// none is given the failure goes to the error hook. The lookups that always
// trapped their failures hand them to the error hook and return the default.
#include "platform/db.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace gm::Module1 {

// The first row's FieldName of the door, as text; "" for no row or null.
QString GetDoorField(const QString& doorNo, const QString& fieldName, QString* error = nullptr,
                     const QSqlDatabase& db = kva::db::connection());
// DoorNo of the first door whose FieldName equals value; "" for no row.
QString FindDoorNo(const QString& value, const QString& fieldName, QString* error = nullptr,
                   const QSqlDatabase& db = kva::db::connection());
// True when the door's Holiday, as a 16-bit integer, is not 0. A null value
// is a failure (False).
bool IsHolidayDoor(const QString& doorNo, QString* error = nullptr,
                   const QSqlDatabase& db = kva::db::connection());
// True when the door's AnT is 0 (a null is not 0).
bool IsAnTZero(const QString& doorNo, QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());
// FieldName of the TGSetting row of that time group and door.
QString GetTGField(const QString& tgNo, const QString& doorNo, const QString& fieldName, QString* error = nullptr,
                   const QSqlDatabase& db = kva::db::connection());
// Column field (a name) of the first row of table whose keyField equals value.
QString LookupField(const QString& table, const QString& value, const QString& keyField, const QString& field,
                    QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());
// The same with the column given by its position, from 0.
QString LookupField(const QString& table, const QString& value, const QString& keyField, int fieldIndex,
                    QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());
// RdsNo of the reader at that address behind the door, or the address
// itself when no reader matches.
QString GetRdsNo(const QString& doorNo, const QString& address, QString* error = nullptr,
                 const QSqlDatabase& db = kva::db::connection());
// FieldName of the reader with that RdsNo.
QString GetReaderField(const QString& rdsNo, const QString& fieldName, QString* error = nullptr,
                       const QSqlDatabase& db = kva::db::connection());
// Name of the first employee whose FieldName equals value; failures go to
// the error hook and give "".
QString GetEmpName(const QString& fieldName, const QString& value, const QSqlDatabase& db = kva::db::connection());
// FieldName of the employee with that card ID; failures to the error hook.
QString GetEmpField(const QString& id, const QString& fieldName, const QSqlDatabase& db = kva::db::connection());
// The employee's Password (the four-character PIN) as text.
QString GetEmpPassword(const QString& id, QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());
// The door's Description: an invalid QVariant when there is no such door,
// a null one when the description is null. Failures to the error hook.
QVariant GetDoorDesc(const QString& doorNo, const QSqlDatabase& db = kva::db::connection());
// The door's Address as text; failures to the error hook.
QString GetDoorAddress(const QString& doorNo, const QSqlDatabase& db = kva::db::connection());
// The door's fieldName (UploadTimeOut when empty) as a 16-bit integer; 0
// for no row, null or a failure (to the error hook).
qint16 GetDoorTimeout(const QString& doorNo, const QString& fieldName = QString(),
                      const QSqlDatabase& db = kva::db::connection());
// The door's MultiController as a 16-bit integer; 0 for no row, null or a
// failure (to the error hook).
qint16 GetMultiController(const QString& doorNo, const QSqlDatabase& db = kva::db::connection());
// True when the PatchSlide row of that user name (letter case ignored) holds
// the salted digest of that password (letter case counts). A row an older
// program stored with the password in clear still admits with exactly that
// password, and is rewritten with the digest on the spot.
bool VerifyPatchSlide(const QString& userName, const QString& password, QString* error = nullptr,
                      const QSqlDatabase& db = kva::db::connection());
// Rights of the User row of that login name (letter case ignored); 0 for no row.
qint32 GetRights(const QString& loginId, QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());

// The second connection the inquiry runner uses, opened once and kept for
// the run. On failure shows the driver's description and returns false; the
// next call tries again.
bool OpenSharedConnection();
QSqlDatabase SharedConnection();
// Drops the shared connection (before compaction, and in tests).
void CloseSharedConnection();

// Narrows the door list of the link dialog to the controllers behind one IP
// address (or telephone number) and records it as the current link.
void SelDoorByIP(const QString& ipPhone);
// The address SelDoorByIP recorded ("" until it is called).
QString CurrentLinkTag();
// The doors of the current narrowing, in channel and door-number order (all
// doors until SelDoorByIP is called).
QStringList SelDoorNumbers(QString* error = nullptr, const QSqlDatabase& db = kva::db::connection());

// A value read from the database as the runtime's 16-bit integer conversion
// does: numbers and numeric text rounded half to even; false when null,
// not numeric or out of range.
bool ToInt16(const QVariant& v, qint16* out);
// The same for 32 bits.
bool ToInt32(const QVariant& v, qint32* out);

} // namespace gm::Module1
