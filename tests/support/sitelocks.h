#pragma once
// The POSIX locks this process holds on the site database and its -shm, as
// /proc/locks lists them: whatever opened and closed one of those files in
// this process (a dialog guessing a type, a device opened by its path) has
// dropped them.
#include "platform/db.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kva::test {

// The locks this process holds on the file at path, as /proc/locks lists
// them (pid, then major:minor:inode of the file). The kernel lists them a
// page at a time, and a lock of any process let go between two pages moves
// the rest of the list back under the reader: a line can be missed. So the
// list is read a few times, and the most seen is taken.
inline int locksHeld(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    const QByteArray id = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(qulonglong(st.st_ino));
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    int most = 0;
    for (int reading = 0; reading < 4; ++reading) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly)) return most;
        int n = 0;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // "1: POSIX ADVISORY READ <pid> <dev:ino> <start> <end>"; a waiter's line has "->" after the number.
            const int at = f.size() > 1 && f[1] == "->" ? 5 : 4;
            if (f.size() > at + 1 && f[at] == pid && f[at + 1] == id) ++n;
        }
        most = std::max(most, n);
    }
    return most;
}

// The locks on the database file and on its -shm together.
struct SiteLocks {
    int database = 0;
    int shm = 0;
};
// For EXPECT_PRED2(keepsLocks, siteLocks(), before). Closing a descriptor of
// a file drops every lock the process holds on it, so a file that had locks
// and has none lost them; how many there are changes with the reads that
// other connections of the process happen to run.
inline bool keepsLocks(const SiteLocks& now, const SiteLocks& before) {
    return (before.database == 0 || now.database > 0) && (before.shm == 0 || now.shm > 0);
}
inline std::ostream& operator<<(std::ostream& os, const SiteLocks& l) {
    return os << "database " << l.database << ", shm " << l.shm;
}
inline SiteLocks siteLocks() {
    const QString db = kva::db::databasePath();
    return {locksHeld(db), locksHeld(db + QStringLiteral("-shm"))};
}

} // namespace kva::test
