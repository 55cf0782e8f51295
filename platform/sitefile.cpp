#include "platform/sitefile.h"

#include "platform/db.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva {

namespace {

QStringList databaseNames() {
    const QString db = db::databasePath();
    return {db, db + "-wal", db + "-shm", db + "-journal"};
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

bool isDatabaseFile(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat target {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &target) == 0;
    const QString named = cleanAbsolute(path);
    for (const QString& own : databaseNames()) {
        struct stat st {};
        if (exists && ::stat(QFile::encodeName(own).constData(), &st) == 0) {
            if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
        } else if (named == cleanAbsolute(own)) {
            // Not there now, but the engine makes it under this name.
            return true;
        }
    }
    return false;
}

QString databaseFileRefusal(const QString& path) {
    if (!isDatabaseFile(path)) return QString();
    return path + QStringLiteral(": this is the site database's own file, which only the database engine opens");
}

bool openSiteFile(QFile& file, QIODevice::OpenMode mode, QString* error) {
    const QString path = file.fileName();
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (isDatabaseFile(path))
        return fail(QStringLiteral("this is the site database's own file, which only the database engine opens"));
    if (!(mode & QIODevice::WriteOnly)) return fail(QStringLiteral("not opened for writing"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(folder)) return fail(QStringLiteral("cannot make the folder ") + folder);

    int flags = O_CLOEXEC | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    if (mode & QIODevice::Append) flags |= O_APPEND;
    else if ((mode & QIODevice::Truncate) || !(mode & QIODevice::ReadOnly)) flags |= O_TRUNC;
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0600);
    while (fd < 0 && errno == EINTR);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        do fd = ::open(name.constData(), flags, 0600);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The umask may have taken the owner's bits from a new file; an old
        // file of ours keeps its owner's bits and loses the others'.
        const mode_t wanted = created ? mode_t(0600) : mode_t(st.st_mode & 07700);
        if ((st.st_mode & 07777) != wanted && (created || st.st_uid == ::geteuid())) ::fchmod(fd, wanted);
    }
    // QFile keeps the descriptor and closes it with itself.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        const QString why = file.errorString();
        ::close(fd);
        return fail(why);
    }
    return true;
}

} // namespace kva
