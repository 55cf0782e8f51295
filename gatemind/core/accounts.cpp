/*
 * Adds, changes and deletes operator accounts and reads their rights back. An account lives in two
 * tables, User and PatchSlide, and SaveAccount changes both inside one transaction so that they
 * stay in step. Duplicate names and the loss of the last administrator are turned away before that
 * transaction starts. The ticked rights are kept in AccessItem2 as a text of ones and zeros, which
 * RightsString and RightsTicks convert from and to a list of ticks.
 */
#include "gatemind/core/accounts.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "platform/msgbox.h"

#include <QSqlQuery>

namespace gm {

namespace {
// Upper case on both sides makes Anna and ANNA one account. The clause ends the statement, so the
// name must be the last value bound.
const char kUserWhere[] = " WHERE UPPER(LoginID) = UPPER(?)";
const char kPatchWhere[] = " WHERE UPPER(ShiltAlias) = UPPER(?)";

// Returns false so that a step can be written as work || fail(...), which turns ok false and keeps
// the reason in one expression. A null error is accepted.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Runs one statement that must touch exactly one row.
bool writeOne(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& what,
              QString* error) {
    QSqlQuery q(db);
    QString why;
    if (!kva::db::exec(q, sql, values, &why)) return fail(error, what + ": " + why);
    // Zero rows is not an SQL error, so without this check a name that matches nothing would pass
    // as stored.
    if (q.numRowsAffected() != 1) return fail(error, what + ": the account was not found");
    return true;
}

bool lastAdministrator(const QString& name, const QSqlDatabase& db) {
    QString why;
    // An account that is not an administrator needs no count; for one that is, fewer than two
    // means it is the one left.
    if (Module1::GetRights(name, &why, db) != kva::kAllRights) return false;
    return kva::clsAccu(db).CountAdmins() < 2;
}

void refuseLastAdministrator() { kva::MsgBox(kva::clsAccu::word(240), kva::vbOKOnly); }
} // namespace

qint32 LevelRights(bool administrator) { return administrator ? kva::kAllRights : 0; }

QString RightsString(const QList<bool>& ticked) {
    QString s;
    // Ticks beyond kRightsCount are ignored and missing ones become 0: true, false, true gives 101
    // and then zeros up to the full length.
    for (int i = 0; i < kRightsCount; ++i) s += i < ticked.size() && ticked[i] ? u'1' : u'0';
    return s;
}

QList<bool> RightsTicks(const QString& accessItem2) {
    QList<bool> t;
    // The reverse of RightsString; a short text or a character other than 1 reads as not ticked.
    for (int i = 0; i < kRightsCount; ++i) t << (i < accessItem2.size() && accessItem2[i] == u'1');
    return t;
}

QStringList AccountNames(const QSqlDatabase& db) { return kva::clsAccu(db).NewEnum(); }

std::optional<bool> StoredAdministrator(const QString& name, const QSqlDatabase& db) {
    QSqlQuery q(db);
    // No value means the account was not found or the query failed; a NULL in Rights counts as not
    // an administrator.
    if (!kva::db::exec(q, QString("SELECT Rights FROM \"User\"") + kUserWhere, {name}) || !q.next()) return std::nullopt;
    return !q.value(0).isNull() && q.value(0).toLongLong() == kva::kAllRights;
}

bool StoredRights(const QString& name, QString* accessItem2, const QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!kva::db::exec(q, QString("SELECT AccessItem2 FROM \"User\"") + kUserWhere, {name}) || !q.next()) return false;
    if (accessItem2) *accessItem2 = q.value(0).isNull() ? QString() : q.value(0).toString();
    return true;
}

AccountResult SaveAccount(const AccountForm& form, const QSqlDatabase& db, QString* error) {
    kva::clsAccu::setWordSource(&Module1::GetWord);
    if (error) error->clear();
    const QString mode = form.mode;
    if (mode != "add" && mode != "edit" && mode != "del") return AccountResult::Done;
    const QString name = kva::TrimSpaces(form.name);
    if (name.isEmpty()) {
        fail(error, "no user name");
        return AccountResult::Failed;
    }
    // An edit with no level chosen keeps the account's level: a password
    // change alone never touches it.
    const bool levelChosen = form.administrator.has_value() || mode == "add";
    const bool administrator = form.administrator.value_or(false);
    const qint32 rights = LevelRights(administrator);
    const QString level = administrator ? QStringLiteral("admin") : QStringLiteral("user");
    const QString rightsText = form.rights.left(kRightsCount).leftJustified(kRightsCount, u'0');
    kva::clsAccu accu(db);

    if (mode == "add") {
        QSqlQuery q(db);
        // A name in either table is enough to refuse, since the add inserts into both.
        const bool inUser = kva::db::exec(q, QString("SELECT 1 FROM \"User\"") + kUserWhere, {name}) && q.next();
        const bool inPatch = kva::db::exec(q, QString("SELECT 1 FROM PatchSlide") + kPatchWhere, {name}) && q.next();
        if (inUser || inPatch) return AccountResult::Duplicate;
    } else {
        QString stored;
        if (!StoredRights(name, &stored, db)) {
            fail(error, "there is no account " + name);
            return AccountResult::Failed;
        }
        // Deleting counts as losing the level. An edit without a chosen level does not, so the
        // last administrator can still change a password.
        const bool demotes = mode == "del" || (levelChosen && rights != kva::kAllRights);
        if (demotes && lastAdministrator(name, db)) {
            refuseLastAdministrator();
            return AccountResult::Refused;
        }
    }

    kva::db::Transaction t(db);
    if (!t.ok()) {
        fail(error, "cannot start a transaction: " + t.error());
        return AccountResult::Failed;
    }
    bool ok = true;
    if (mode == "add") {
        QSqlQuery q(db);
        QString why;
        ok = kva::db::exec(q, "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES (?, ?, ?)",
                           {name, kva::Hash(form.password), level}, &why) ||
             fail(error, "PatchSlide: " + why);
        // The leading ok && skips the remaining steps after a failure, so the error text keeps the
        // first reason.
        ok = ok && (accu.NewUser(name, form.password, rights) || fail(error, "User: the account was not created"));
        ok = ok && writeOne(db, QString("UPDATE \"User\" SET AccessItem2 = ?") + kUserWhere, {rightsText, name},
                            "User rights", error);
    } else if (mode == "edit") {
        const bool newPassword = !form.password.isEmpty();
        if (newPassword || levelChosen)
            ok = accu.Modify(name, newPassword ? std::optional<QString>(form.password) : std::nullopt,
                             levelChosen ? std::optional<qint32>(rights) : std::nullopt) ||
                 fail(error, "User: the account was not changed");
        // Clauses and values grow together, and the name is added last for the WHERE. With both
        // changes the values are the hash, the level and the name, in that order.
        QStringList sets;
        QVariantList values;
        if (newPassword) {
            sets << QStringLiteral("ShiftFlex = ?");
            values << kva::Hash(form.password);
        }
        if (levelChosen) {
            sets << QStringLiteral("ShiftLevel = ?");
            values << level;
        }
        if (ok && !sets.isEmpty()) {
            QSqlQuery q(db);
            QString why;
            values << name;
            ok = kva::db::exec(q, "UPDATE PatchSlide SET " + sets.join(", ") + kPatchWhere, values, &why) ||
                 fail(error, "PatchSlide: " + why);
        }
        // Runs even when neither password nor level changed. The form must bring the full rights,
        // since an empty text is stored as zeros.
        ok = ok && writeOne(db, QString("UPDATE \"User\" SET AccessItem2 = ?") + kUserWhere, {rightsText, name},
                            "User rights", error);
    } else {  // del
        ok = accu.DelUser(name) || fail(error, "User: the account was not deleted");
        if (ok) {
            QSqlQuery q(db);
            QString why;
            ok = kva::db::exec(q, QString("DELETE FROM PatchSlide") + kPatchWhere, {name}, &why) ||
                 fail(error, "PatchSlide: " + why);
        }
    }
    if (!ok) return AccountResult::Failed;  // the transaction rolls back
    if (!t.commit()) {
        fail(error, "the changes could not be stored: " + t.error());
        return AccountResult::Failed;
    }
    return AccountResult::Done;
}

} // namespace gm
