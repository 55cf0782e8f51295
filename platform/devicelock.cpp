#include "platform/devicelock.h"
#include "platform/appendfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kva {

namespace {

// The owner a lock file names.
struct LockOwner {
    qint64 pid = 0;
    QString program;  // its second line; empty in a one-line file
    bool oneLine = true;
    QString text() const {
        if (pid <= 0) return QStringLiteral("an owner it does not name");
        return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("process %1, %2").arg(pid).arg(program);
    }
};

LockOwner ownerIn(int fd) {
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    LockOwner o;
    if (n <= 0) return o;
    const QList<QByteArray> lines = QByteArray(buf, n).split('\n');
    // The id stands first, padded or not ("%10d\n", "1234\n", "  1234 minicom root\n").
    const QByteArray first = lines.value(0).trimmed();
    qsizetype digits = 0;
    while (digits < first.size() && first[digits] >= '0' && first[digits] <= '9') ++digits;
    o.pid = first.left(digits).toLongLong();
    o.oneLine = lines.size() < 2 || (lines.size() == 2 && lines[1].isEmpty());
    if (!o.oneLine) o.program = QString::fromUtf8(lines[1]).trimmed();
    return o;
}

bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether the descriptor is still the file at `path` (not one removed and
// made again meanwhile).
bool stillAt(int fd, const QByteArray& path) {
    struct stat byFd {}, byPath {};
    if (::fstat(fd, &byFd) != 0 || ::lstat(path.constData(), &byPath) != 0) return false;
    return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

// What this process writes into its lock files: the lines Qt's lock files
// hold, so that a program reading them as Qt does (an earlier console) knows
// this one for alive while it runs.
QByteArray lockContent() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QString program = n > 0 ? QFileInfo(QFile::decodeName(QByteArray(exe, n))).fileName() : QString();
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

bool writeWhole(int fd, const QByteArray& bytes) {
    if (::ftruncate(fd, 0) != 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}


} // namespace

QString DeviceId::text() const {
    return QStringLiteral("%1 (%2:%3)").arg(node).arg(major(dev_t(number))).arg(minor(dev_t(number)));
}

QString serialLocation(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
        name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
}

DeviceId deviceAt(const QString& path) {
    const QString node = QFileInfo(path).canonicalFilePath();
    if (node.isEmpty()) return {};
    struct stat st {};
    if (::stat(QFile::encodeName(node).constData(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
    return {node, quint64(st.st_rdev), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

qint64 nodeClockNs() {
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QString lineLockName(const QString& path) {
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    return QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString deviceLockName(quint64 number) {
    return QStringLiteral("LCK.%1.%2")
        .arg(major(dev_t(number)), 3, 10, QLatin1Char('0'))
        .arg(minor(dev_t(number)), 3, 10, QLatin1Char('0'));
}

QString lockFilePath(const QString& name) {
    static const QStringList folders{QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
                                     QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                                     QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
                                     QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
                                     QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QFileInfo dir(folder);
        const QString path = folder + QLatin1Char('/') + name;
        if (dir.isReadable() && (QFile::exists(path) || dir.isWritable())) return path;
    }
    return QString();
}

LockFile::~LockFile() {
    if (fd_ < 0) return;
    const QByteArray p = QFile::encodeName(path_);
    // Removed while still held, so that nobody takes a file on its way out.
    if (stillAt(fd_, p)) ::unlink(p.constData());
    ::close(fd_);
}

std::unique_ptr<LockFile> LockFile::take(const QString& path, QString* why, bool* held) {
    const QByteArray p = QFile::encodeName(path);
    if (held) *held = false;
    auto fail = [&](const QString& text) {
        if (why) *why = text;
        return std::unique_ptr<LockFile>();
    };
    auto heldBy = [&](const LockOwner& owner) {
        if (held) *held = true;
        return fail(QStringLiteral("%1; lock file %2").arg(owner.text(), path));
    };
    // A file removed or made again between two steps is looked at afresh.
    for (int round = 0; round < 8; ++round) {
        int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const bool made = fd >= 0;
        if (!made) {
            if (errno != EEXIST)
                return fail(QStringLiteral("the lock file %1 cannot be made: %2").arg(path, errorText(errno)));
            fd = ::open(p.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                return fail(QStringLiteral("the lock file %1 cannot be opened: %2").arg(path, errorText(errno)));
            }
        }
        int rc;
        do rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        const int flockError = rc == 0 ? 0 : errno;
        if (flockError == EWOULDBLOCK) {
            const LockOwner owner = ownerIn(fd);
            ::close(fd);
            return heldBy(owner);
        }
        if (!made) {
            // A one-line lock holds no flock: it stands while its process
            // lives. Where the system gives no flock at all, every lock file
            // is judged so.
            const LockOwner owner = ownerIn(fd);
            if ((owner.oneLine || flockError != 0) && owner.pid != ::getpid() && processAlive(owner.pid)) {
                ::close(fd);
                return heldBy(owner);
            }
        }
        if (!stillAt(fd, p)) {
            ::close(fd);
            continue;
        }
        if (!writeWhole(fd, lockContent())) {
            const int err = errno;
            if (made) ::unlink(p.constData());
            ::close(fd);
            return fail(QStringLiteral("the lock file %1 cannot be written: %2").arg(path, errorText(err)));
        }
        return std::unique_ptr<LockFile>(new LockFile(path, fd));
    }
    return fail(QStringLiteral("the lock file %1 keeps being removed and made again").arg(path));
}

std::unique_ptr<DeviceLock> DeviceLock::take(const DeviceId& id, bool byNodeName, QString* why) {
    auto lock = std::unique_ptr<DeviceLock>(new DeviceLock);
    QStringList names{deviceLockName(id.number)};
    if (byNodeName) names << lineLockName(id.node);
    for (const QString& name : names) {
        const QString path = lockFilePath(name);
        QString failure = QStringLiteral("no lock folder may be written");
        bool held = false;
        std::unique_ptr<LockFile> file = path.isEmpty() ? nullptr : LockFile::take(path, &failure, &held);
        if (!file) {
            if (why)
                *why = held ? QStringLiteral("another program holds its device %1 (%2)").arg(id.text(), failure)
                            : QStringLiteral("its device %1 cannot be locked: %2").arg(id.text(), failure);
            return nullptr;
        }
        lock->held_.push_back(std::move(file));
    }
    return lock;
}

} // namespace kva
