#pragma once
// Login accounts over table User: find by login name, check a password
// against the stored salted digest, log in, create, change and delete.
// Both programs link it; Gatemind's login and accounts dialogs use it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kva {

// Rights value of an account with all rights (the administrator level).
constexpr qint32 kAllRights = 2147483647;

struct UserRecord {
    QString LoginID;
    QString Password;  // the salted digest
    qint32 Rights = 0;
};

class clsAccu {
public:
    // db: the connection to use; an invalid one means this thread's site
    // connection (kva::db::connection()) at each call.
    explicit clsAccu(QSqlDatabase db = QSqlDatabase());

    void PresentUser(const QString& name) { presentUser_ = name; }
    QString PresentUser() const { return presentUser_; }

    // True when an account of that name exists (letter case ignored) and the
    // digest of password equals its stored digest (letter case counts). A
    // refusal costs the caller 700 ms on the application clock.
    bool Verify(const QString& name, const QString& password);
    // Verify; on success the account becomes the present account.
    bool Login(const QString& name, const QString& password);
    // The login names of every account, in table order.
    QStringList NewEnum();
    // Creates an account under the trimmed name with the digest of the
    // password. False for an empty name, an existing name or a failed write.
    bool NewUser(const QString& name, const QString& password, qint32 rights);
    // Changes the password, the level, or both. False when neither is given,
    // the account does not exist, the write fails, or the change would take
    // the last all-rights account down to a lower level (refused with a box).
    bool Modify(const QString& name, const std::optional<QString>& password,
                const std::optional<qint32>& rights = std::nullopt);
    // Deletes an account, but never the last one with all rights (refused
    // with a box).
    bool DelUser(const QString& name);

    void SetAdmin();
    UserRecord GetUser() const { return present_; }
    UserRecord FoundUser() const { return found_; }

    // The number of accounts with all rights.
    int CountAdmins();

    // The program's word table for the messages (word 240 and 227); without
    // one, or for a word it does not know, the English text is used.
    static void setWordSource(std::function<QString(int)> words);
    static QString word(int n);

private:
    QSqlDatabase db() const;
    bool FindUser(const QString& name);
    void refuseLastAdmin();

    QSqlDatabase db_;
    UserRecord found_;
    UserRecord present_;
    QStringList names_;
    QString presentUser_;
};

} // namespace kva
