/*
 * Opens, creates and syncs files that are kept for their owner only, and refuses any path that
 * leads to the site database or its side files. openSiteFile turns Qt open modes into open(2)
 * flags and passes them to openSiteDescriptor, which checks the path, makes its folder, lets
 * openOrMake do the open and then corrects the mode bits. syncSiteFile makes the same database
 * check before it opens anything. Reasons for a failure travel back as text through an error
 * pointer. The only state kept between calls is the sync watcher, under its own mutex.
 */
#include "platform/sitefile.h"

#include "platform/db.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kva {

namespace {

// The empty suffix stands for the database itself, so one loop covers it and its side files.
const char* const kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

QStringList databasePaths() {
    QStringList paths{QDir::cleanPath(QFileInfo(db::databasePath()).absoluteFilePath())};
    const QString site = QDir::cleanPath(QFileInfo(databaseFile()).absoluteFilePath());
    // Both settings often lead to one path; listing it once spares every caller a second round of
    // stat calls.
    if (!paths.contains(site)) paths << site;
    return paths;
}

// The folder with every symbolic link resolved, as far as it exists.
QString realFolder(const QString& folder) {
    // canonicalFilePath() is empty for a folder that does not exist, so the cleaned text path
    // stands in for it.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(folder) : real;
}

// stat() only: opening the file would be the very fault this guards against.
bool sameFile(const QString& a, const QString& b) {
    // Device and inode together identify a file, so hard links match under any name. A file
    // missing on either side counts as different.
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why a file of this type is not written to; "" for a file or a device.
QString notAFileRefusal(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("it is a named pipe, not a file; choose a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file; choose a file");
    return QString();
}

QMutex g_syncWatcherMutex;
std::function<void(const QString&)> g_syncWatcher;

// fsync(2) of what path leads to, through a read-only descriptor of our own;
// 0 or the error number.
int syncPath(const QString& path, int extraFlags) {
    int fd = -1;
    do fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | extraFlags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int rc = 0;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    // Kept before close(), which may set errno itself.
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

} // namespace

QStringList databaseFileNames() {
    QStringList names;
    for (const QString& db : databasePaths())
        for (const char* suffix : kSideSuffixes) {
            const QString name = QFileInfo(db).fileName() + QLatin1String(suffix);
            // Two databases with the same file name in different folders give four names here, not
            // eight.
            if (!names.contains(name, Qt::CaseInsensitive)) names << name;
        }
    return names;
}

bool isDatabaseFile(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    const QFileInfo target(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // A link names the file it points to.
    const QString real = target.canonicalFilePath();
    // With nothing there yet there is no canonical path. The name test below can still match then,
    // while sameFile() cannot.
    const QFileInfo resolved(real.isEmpty() ? target.absoluteFilePath() : real);
    const QString folder = realFolder(resolved.absolutePath());
    for (const QString& db : databasePaths()) {
        const QString dbFolder = realFolder(QFileInfo(db).absolutePath());
        for (const char* suffix : kSideSuffixes) {
            const QString side = db + QLatin1String(suffix);
            const QString sideName = QFileInfo(side).fileName();
            // With a database /data/KVA.db, the path /data/kva.db-WAL matches the suffix -wal
            // here, whether or not that file exists.
            if (folder == dbFolder && resolved.fileName().compare(sideName, Qt::CaseInsensitive) == 0) return true;
            // Catches a hard link that lies in another folder or has another name.
            if (sameFile(resolved.absoluteFilePath(), side)) return true;
        }
    }
    return false;
}

QString databaseFileRefusal(const QString& path) {
    if (!isDatabaseFile(path)) return QString();
    return path + QStringLiteral(": this is the site database's own file, which only the database engine opens; "
                                 "choose another file");
}

bool openSiteFile(QFile& file, QIODevice::OpenMode mode, QString* error) {
    const QString path = file.fileName();
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!(mode & QIODevice::WriteOnly)) return fail(QStringLiteral("not opened for writing"));

    // WriteOnly alone becomes O_WRONLY with O_TRUNC, as QFile itself treats it. ReadWrite becomes
    // O_RDWR and keeps the content unless Truncate is given. Append wins over Truncate.
    int flags = O_CLOEXEC | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    if (mode & QIODevice::Append) flags |= O_APPEND;
    else if ((mode & QIODevice::Truncate) || !(mode & QIODevice::ReadOnly)) flags |= O_TRUNC;
    bool created = false;
    const int fd = openSiteDescriptor(path, flags, &created, error);
    if (fd < 0) return false;
    // QFile keeps the descriptor and closes it with itself.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        const QString why = file.errorString();
        ::close(fd);
        return fail(why);
    }
    return true;
}

int openOrMake(const QString& path, int flags, int mode, bool* made, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    const QByteArray name = QFile::encodeName(path);
    const int wanted = flags | O_NONBLOCK;
    int fd = -1;
    // O_EXCL makes the answer in *made exact: success means this call created the file, EEXIST
    // means something already had the name.
    do fd = ::open(name.constData(), wanted | O_CREAT | O_EXCL, mode);
    while (fd < 0 && errno == EINTR);
    *made = fd >= 0;
    if (!*made && errno == EEXIST) {
        // Without O_CREAT, a file removed between the two opens ends as an error instead of being
        // made while *made says false.
        do fd = ::open(name.constData(), wanted & ~(O_CREAT | O_EXCL), mode);
        while (fd < 0 && errno == EINTR);
    }
    struct stat st {};
    if (fd < 0) {
        // The stat() below may overwrite errno, and the reason for the failed open is the one to
        // report.
        const int err = errno;
        // A pipe without a reader (and a socket) gives "No such device or
        // address": say what the name leads to instead.
        if (::stat(name.constData(), &st) == 0)
            if (const QString why = notAFileRefusal(st.st_mode); !why.isEmpty()) return fail(why);
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    // Asks the descriptor, not the path, so the answer holds for what was opened even if the name
    // has since been given to another file.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    if (const QString why = notAFileRefusal(st.st_mode); !why.isEmpty()) {
        ::close(fd);
        return fail(why);
    }
    // O_NONBLOCK was added here for the open alone. A caller that asked for it in flags keeps it.
    if (S_ISREG(st.st_mode) && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openSiteDescriptor(const QString& path, int flags, bool* created, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return -1;
    };
    if (isDatabaseFile(path))
        return fail(QStringLiteral("this is the site database's own file, which only the database engine opens"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(folder)) return fail(QStringLiteral("cannot make the folder ") + folder);
    QString why;
    const int fd = openOrMake(path, flags, 0600, created, &why);
    if (fd < 0) return fail(why);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The umask may have taken the owner's bits from a new file; an old
        // file of ours keeps its owner's bits and loses the others'.
        const mode_t wanted = *created ? mode_t(0600) : mode_t(st.st_mode & 07700);
        // An old file with mode 0644 gives 0644 & 07700 = 0600 and is changed; one with 0600
        // already matches and is left. A file of another user is not touched, as only its owner or
        // a privileged process may change its mode.
        if ((st.st_mode & 07777) != wanted && (*created || st.st_uid == ::geteuid())) ::fchmod(fd, wanted);
    }
    return fd;
}

bool syncSiteFile(const QString& path, QString* error) {
    if (isDatabaseFile(path)) {
        if (error)
            *error = path + QStringLiteral(": the site database's own file, which only the database engine opens");
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // The file goes first, then the folder that holds its name. The first failure ends the loop,
    // so a file that could not be synced leaves its folder unsynced too.
    for (const auto& [what, flags] : {std::pair{path, 0}, std::pair{folder, int(O_DIRECTORY)}}) {
        if (const int err = syncPath(what, flags)) {
            if (error)
                *error = what + QStringLiteral(": not put on disk: ") + QString::fromLocal8Bit(std::strerror(err));
            return false;
        }
    }
    std::function<void(const QString&)> watcher;
    {
        // The watcher is copied under the lock and called after it is released. Called under the
        // lock, a watcher that used setSyncWatcher() would wait for ever, as this mutex is not
        // recursive.
        QMutexLocker l(&g_syncWatcherMutex);
        watcher = g_syncWatcher;
    }
    if (watcher) watcher(path);
    return true;
}

void setSyncWatcher(std::function<void(const QString& path)> watcher) {
    // A sync on another thread that has already taken its copy may still call the old watcher
    // after this returns.
    QMutexLocker l(&g_syncWatcherMutex);
    g_syncWatcher = std::move(watcher);
}

} // namespace kva
