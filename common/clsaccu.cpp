/*
 * Looks up, checks, creates, changes and deletes the accounts in the User table. FindUser() fills
 * found_, which Verify(), Login() and Modify() read right after it; present_ holds the logged-in
 * user and is set by Login() or SetAdmin(). Modify() and DelUser() refuse to take away the last
 * account with kAllRights, testing once beforehand for a quick answer and again inside the SQL
 * statement. Message texts come from a replaceable word source with English fallbacks.
 */
#include "common/clsaccu.h"

#include "common/cipher.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace kva {

namespace {
// Guards g_words, which all clsAccu objects share.
QMutex g_wordMutex;
std::function<QString(int)> g_words;

// Login names compare without regard to letter case, as the original
// engine did, whatever collation the table was created with.
const char kWhereName[] = " WHERE UPPER(LoginID) = UPPER(?)";

QString englishWord(int n) {
    switch (n) {
    case 227: return QStringLiteral("Error");
    case 240: return QStringLiteral("This is the last manager , not allow for deleting");
    default: return QString();
    }
}

// Leaves *out untouched on failure. The range test matters because a stored 4294967295 would
// otherwise narrow to -1 and pass for another level.
bool toRights(const QVariant& v, qint32* out) {
    if (v.isNull()) return false;
    bool ok = false;
    const qlonglong r = v.toLongLong(&ok);
    if (!ok || r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max()) return false;
    *out = qint32(r);
    return true;
}

// The error box of the account class: word 227, the number, the description
// and where it happened. Also kept in the error log.
void errorBox(const QString& place, const QSqlError& e) {
    // Without a native code from the driver, the number shown is Qt's own error type.
    const QString number = e.nativeErrorCode().isEmpty() ? QString::number(int(e.type())) : e.nativeErrorCode();
    const QString desc = e.text();
    logError(place, number + " " + desc);
    MsgBox(clsAccu::word(227) + number + "\r" + desc + "\r" + place, vbCritical);
}
} // namespace

void clsAccu::setWordSource(std::function<QString(int)> words) {
    QMutexLocker l(&g_wordMutex);
    g_words = std::move(words);
}

QString clsAccu::word(int n) {
    std::function<QString(int)> w;
    {
        // The function is copied under the lock and called after its release, so a word source
        // that itself calls word() or setWordSource() does not deadlock on this non-recursive
        // mutex.
        QMutexLocker l(&g_wordMutex);
        w = g_words;
    }
    QString t = w ? w(n) : QString();
    return t.isEmpty() ? englishWord(n) : t;
}

clsAccu::clsAccu(QSqlDatabase db) : db_(std::move(db)) {}

QSqlDatabase clsAccu::db() const { return db_.isValid() ? db_ : kva::db::connection(); }

bool clsAccu::FindUser(const QString& name) {
    // Cleared first, so that after a failed lookup found_ does not still hold the previous
    // account.
    found_ = UserRecord();
    if (name.isEmpty()) return false;
    QSqlQuery q(db());
    if (!kva::db::exec(q, QString("SELECT LoginID, Password, Rights FROM \"User\"") + kWhereName, {name}))
        return false;
    if (!q.next()) return false;
    // A row without a digest or level cannot be used, as before.
    if (q.value(1).isNull()) return false;
    qint32 rights = 0;
    if (!toRights(q.value(2), &rights)) return false;
    // Filled only once every check has passed, so found_ is either complete or blank.
    found_.LoginID = q.value(0).toString();
    found_.Password = q.value(1).toString();
    found_.Rights = rights;
    return true;
}

bool clsAccu::Verify(const QString& name, const QString& password) {
    // The && order matters: found_ is compared only after a successful lookup. A missing account
    // and a wrong password both end in the same wait and the same answer.
    if (FindUser(name) && Hash(password) == found_.Password) return true;
    appClock().sleepMs(700);
    return false;
}

bool clsAccu::Login(const QString& name, const QString& password) {
    // Cleared before the check, so a failed login also ends the earlier user's session in this
    // object.
    present_ = UserRecord();
    if (!Verify(name, password)) return false;
    present_ = found_;
    return true;
}

QStringList clsAccu::NewEnum() {
    names_.clear();
    QSqlQuery q(db());
    // A failed query gives the same empty list as an empty table.
    if (kva::db::exec(q, "SELECT LoginID FROM \"User\""))
        while (q.next()) names_ << q.value(0).toString();
    return names_;
}

bool clsAccu::NewUser(const QString& name, const QString& password, qint32 rights) {
    // The name is stored without its outer blanks, and one made of blanks alone is refused.
    const QString n = TrimSpaces(name);
    if (n.isEmpty()) return false;
    // One account per name, whether or not the table has a unique key.
    if (FindUser(n)) return false;
    QSqlQuery q(db());
    return kva::db::exec(q, "INSERT INTO \"User\" (LoginID, Password, Rights) VALUES (?, ?, ?)",
                         {n, Hash(password), rights});
}

int clsAccu::CountAdmins() {
    // The fallback of 0 is below the callers' limit of 2, so an unanswered count refuses the
    // change.
    return kva::db::scalar(db(), "SELECT COUNT(*) FROM \"User\" WHERE Rights = ?", {kAllRights}, 0).toInt();
}

void clsAccu::refuseLastAdmin() { MsgBox(word(240), vbOKOnly); }

bool clsAccu::Modify(const QString& name, const std::optional<QString>& password,
                     const std::optional<qint32>& rights) {
    // An absent optional means that the column stays as it is; with both absent there is nothing
    // to write.
    if ((!password && !rights) || name.isEmpty()) return false;
    if (!FindUser(name)) return false;
    // Only a real step down from kAllRights counts; writing kAllRights again needs no check.
    const bool demotes = rights && *rights != kAllRights && found_.Rights == kAllRights;
    if (demotes && CountAdmins() < 2) {
        refuseLastAdmin();
        return false;
    }
    // The placeholders are positional, so values must grow in step with the SQL: the set columns,
    // then the name, then the level for the count.
    QStringList sets;
    QVariantList values;
    if (password) {
        sets << "Password = ?";
        values << Hash(*password);
    }
    if (rights) {
        sets << "Rights = ?";
        values << *rights;
    }
    QString sql = "UPDATE \"User\" SET " + sets.join(", ") + kWhereName;
    values << name;
    if (demotes) {
        // Checked again inside the statement, so two demotions at once cannot
        // both pass.
        sql += " AND (SELECT COUNT(*) FROM \"User\" WHERE Rights = ?) >= 2";
        values << kAllRights;
    }
    QSqlQuery q(db());
    if (!kva::db::exec(q, sql, values)) {
        errorBox("clsAccu.Modify", q.lastError());
        return false;
    }
    // FindUser() has just seen the row, so an update that touched nothing is taken to mean that
    // the count inside the statement fell below 2.
    if (demotes && q.numRowsAffected() == 0) {
        refuseLastAdmin();
        return false;
    }
    return true;
}

bool clsAccu::DelUser(const QString& name) {
    if (name.isEmpty()) return false;
    qint32 rights = 0;
    {
        // Rights is read directly because FindUser() rejects a row without a digest, and such a
        // row must still be deletable. The braces end this query before the DELETE runs on the
        // same connection.
        QSqlQuery q(db());
        if (kva::db::exec(q, QString("SELECT Rights FROM \"User\"") + kWhereName, {name}) && q.next())
            toRights(q.value(0), &rights);
    }
    const bool admin = rights == kAllRights;
    if (admin && CountAdmins() < 2) {
        refuseLastAdmin();
        return false;
    }
    QString sql = QString("DELETE FROM \"User\"") + kWhereName;
    QVariantList values{name};
    if (admin) {
        // The same test as in Modify(), made by the statement itself: of two administrators
        // deleted at once, the second DELETE finds a count of 1 and removes nothing.
        sql += " AND (SELECT COUNT(*) FROM \"User\" WHERE Rights = ?) >= 2";
        values << kAllRights;
    }
    QSqlQuery q(db());
    if (!kva::db::exec(q, sql, values)) return false;
    // The row count is looked at only for administrators; for other accounts, a name that matches
    // no row also returns true.
    if (admin && q.numRowsAffected() == 0) {
        refuseLastAdmin();
        return false;
    }
    return true;
}

void clsAccu::SetAdmin() {
    // Changes present_ in memory only: the table is not read, and present_.Password keeps what it
    // held.
    present_.LoginID = QStringLiteral("admin");
    present_.Rights = kAllRights;
}

} // namespace kva
