#pragma once
// What the accounts dialog does with an account, as plain functions over
// the database: an account lives in User (digest, level, rights string) and
// in the fallback table PatchSlide (digest, level word), kept in step.
#include "platform/db.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace gm {

inline constexpr int kRightsCount = 27;

// What OK reads from the dialog.
struct AccountForm {
    QString mode;                // "add", "edit", "del" or "" (no mode yet)
    QString name;                // as typed; blanks around it are dropped
    QString password;            // as typed
    // The level list: "Administrator" (true), "General user" (false) or
    // nothing selected. Nothing selected adds a general user and leaves an
    // edited account's level as it is.
    std::optional<bool> administrator;
    QString rights;              // the 27 ticks as "1"/"0"
};

enum class AccountResult {
    Done,       // written (or nothing to do for no mode)
    Duplicate,  // add: the name exists in User or PatchSlide; nothing written
    Refused,    // the last all-rights account would lose its level or go (box shown)
    Failed,     // a write failed or the account is missing; nothing changed
};

// Rights of a level: 2147483647 for an administrator, else 0.
qint32 LevelRights(bool administrator);
// The rights string of the ticks, "1" for a ticked row; always 27 characters.
QString RightsString(const QList<bool>& ticked);
// The ticks of a stored rights string (a missing position is not ticked).
QList<bool> RightsTicks(const QString& accessItem2);

// The login names of every account, in table order.
QStringList AccountNames(const QSqlDatabase& db = kva::db::connection());
// The stored rights string of an account; false when there is no such account.
bool StoredRights(const QString& name, QString* accessItem2, const QSqlDatabase& db = kva::db::connection());
// An account's level: true for all rights (the administrator level), false
// for any other; nullopt when there is no such account or it cannot be read.
std::optional<bool> StoredAdministrator(const QString& name, const QSqlDatabase& db = kva::db::connection());

// Carries out OK for the mode (the delete is asked for before). All writes of
// one run go in one transaction: a failure (with *error) changes nothing.
// Add refuses a name that User or PatchSlide holds in any letter case. Edit
// with an empty password keeps the stored one. Demoting or deleting the last
// all-rights account is refused with word 240.
AccountResult SaveAccount(const AccountForm& form, const QSqlDatabase& db = kva::db::connection(),
                          QString* error = nullptr);

} // namespace gm
