#include "platform/devicelock.h"
#include "platform/appendfile.h"
#include "platform/serialadapters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kva {

namespace {

// The owner a lock file names.
struct LockOwner {
    qint64 pid = 0;
    QString program;     // its second line; empty in a classic file
    bool classic = true; // one line, or the binary id: held while its process lives
    bool namesDevice = false; // a console's of this suite: the device it locks stands in it
    quint64 device = 0;       // that device's number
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
    const QByteArray bytes(buf, n);
    // The oldest form: the id as four bytes of binary (no id of a process
    // is large enough to be four digits or blanks that way).
    if (n == 4 && std::any_of(bytes.begin(), bytes.end(), [](char c) {
            return !(c == ' ' || c == '\n' || (c >= '0' && c <= '9'));
        })) {
        qint32 id = 0;
        std::memcpy(&id, buf, sizeof id);
        o.pid = id;
        return o;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    // The id stands first, padded or not ("%10d\n", "1234\n", "  1234 minicom root\n").
    const QByteArray first = lines.value(0).trimmed();
    qsizetype digits = 0;
    while (digits < first.size() && first[digits] >= '0' && first[digits] <= '9') ++digits;
    o.pid = first.left(digits).toLongLong();
    o.classic = lines.size() < 2 || (lines.size() == 2 && lines[1].isEmpty());
    if (!o.classic) o.program = QString::fromUtf8(lines[1]).trimmed();
    // A console of this suite adds the device the file is for, after the
    // lines Qt writes: "/dev/pts/5 (136:5)".
    const QByteArray device = lines.value(5).trimmed();
    const qsizetype open = device.lastIndexOf('(');
    if (open >= 0 && device.endsWith(')')) {
        const QList<QByteArray> parts = device.mid(open + 1, device.size() - open - 2).split(':');
        bool majorOk = false, minorOk = false;
        const uint maj = parts.value(0).toUInt(&majorOk), min = parts.value(1).toUInt(&minorOk);
        if (parts.size() == 2 && majorOk && minorOk) {
            o.namesDevice = true;
            o.device = quint64(makedev(maj, min));
        }
    }
    return o;
}

bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a file whose flock nobody holds stands by the process it names: a
// classic lock holds no flock, so it stands while its process lives, and
// so does every lock file where the system gives no flock at all
// (flockError). A file naming this process is its own.
bool standsByItsId(const LockOwner& owner, int flockError) {
    return (owner.classic || flockError != 0) && owner.pid != ::getpid() && processAlive(owner.pid);
}

// Whether the descriptor is still the file at `path` (not one removed and
// made again meanwhile).
bool stillAt(int fd, const QByteArray& path) {
    struct stat byFd {}, byPath {};
    if (::fstat(fd, &byFd) != 0 || ::lstat(path.constData(), &byPath) != 0) return false;
    return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

// A process id no process has: the kernel hands out ids below its limit of
// 4194304 (PID_MAX_LIMIT) whatever pid_max is set to.
constexpr qint64 kNoProcess = 4194304;

// What this process writes into its lock files: the lines Qt's lock files
// hold, so that a program reading them as Qt does (an earlier console) knows
// this one for alive while it runs, then the device the file is for (Qt
// reads no further), so that a console of another line whose name shares
// this file's name knows it is not its own. `pid`: the process the file
// names.
QByteArray lockContent(qint64 pid = ::getpid(), const DeviceId* device = nullptr) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QString program = n > 0 ? QFileInfo(QFile::decodeName(QByteArray(exe, n))).fileName() : QString();
    return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
           QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n' +
           (device && device->found() ? device->text().toUtf8() + '\n' : QByteArray());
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

// The name of the user `uid`, or its number when it has none.
QString userName(uid_t uid) {
    char buf[1024];
    passwd pw {}, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return QString::fromLocal8Bit(pw.pw_name);
    return QStringLiteral("%1").arg(uid);
}

// Why a stale lock file that this user may not write is not taken, and how
// it is cleared.
QString staleButNotWritable(int fd, const QString& path, const LockOwner& owner) {
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const QString user = known ? userName(st.st_uid) : QStringLiteral("another user");
    const QString as = known && st.st_uid == 0 ? QStringLiteral("as root") : QStringLiteral("as %1 or as root").arg(user);
    const QString stale = owner.pid <= 0  ? QStringLiteral("it names no process")
                          : owner.classic ? QStringLiteral("%1 that it names is gone").arg(owner.text())
                                          : QStringLiteral("%1 that it names holds it no more").arg(owner.text());
    return QStringLiteral("the lock file %1 is stale (%2), but it belongs to user %3 and this user (%4) may not write "
                          "it, so the next program to look would take the line from under this console; remove it %5 "
                          "(rm %1) and the line is opened at the next try")
        .arg(path, stale, user, userName(::geteuid()), as);
}

// Who holds a flock on the file `st` is: "process 1234, term", from the
// system's table of locks.
QString flockHolder(const struct stat& st) {
    QFile table(QStringLiteral("/proc/locks"));
    if (table.open(QIODevice::ReadOnly)) {
        const QByteArray file = QStringLiteral("%1:%2:%3")
                                    .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(quint64(st.st_ino))
                                    .toLatin1();
        // "1: FLOCK  ADVISORY  WRITE 1234 00:19:8 0 EOF"; a waiter's line
        // has "->" after the number. The table is read a bounded amount.
        for (const QByteArray& line : table.read(1 << 20).split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 6 || f[1] != "FLOCK" || f[5] != file) continue;
            const qint64 pid = f[4].toLongLong();
            if (pid <= 0) break;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.read(64)).trimmed()
                                                                 : QString();
            return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                  : QStringLiteral("process %1, %2").arg(pid).arg(name);
        }
    }
    return QStringLiteral("a program");
}

// Whether the process `pid` has the device `number` open, as far as this
// user may see its descriptors (its own processes, or every one for root):
// by the device each descriptor leads to, whatever node or name it was
// opened by.
bool holdsDevice(qint64 pid, quint64 number) {
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(fds.constData());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && quint64(st.st_rdev) == number) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The path `path` names, absolute and without "." and "..", its links
// left as they are.
QString plainPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The names a program that locks by name may give its lock file for the
// path it was given (as typed: `given`; from its working folder: `path`):
// by the place in a device folder, by the base name, and as Qt's serial
// port names it.
QStringList givenLockNames(const QString& given, const QString& path) {
    return {terminalLockName(path), baseLockName(path), lineLockName(given)};
}

// The arguments of the process `pid` for which it may have made its lock
// file `lockName`, each as a path from its working folder. A terminal
// program is given its line on its command line ("minicom -D <path>",
// "picocom <path>", "cu -l <path>"), which every user may read where only
// root sees the descriptors of another user's process. A path stands on its
// own or as an option's value joined to it ("-D/dev/x", "--device=/dev/x");
// a relative one is read from the process's working folder, where this user
// may see it.
QStringList givenInCommand(qint64 pid, const QString& lockName) {
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!command.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> args = command.read(64 * 1024).split('\0');
    const QString folder = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    QStringList out;
    for (const QByteArray& arg : args) {
        QString given = QFile::decodeName(arg);
        if (given.startsWith(QLatin1Char('-'))) {
            const qsizetype from = qMax(given.indexOf(QLatin1Char('=')) + 1, qsizetype(0));
            const qsizetype slash = given.indexOf(QLatin1Char('/'));
            given = given.indexOf(QLatin1Char('=')) >= 0 ? given.mid(from) : given.mid(qMax(slash, qsizetype(0)));
        }
        if (given.isEmpty() || given.startsWith(QLatin1Char('-'))) continue;
        QString path = given;
        if (!path.startsWith(QLatin1Char('/'))) {
            if (folder.isEmpty()) continue;
            path = folder + QLatin1Char('/') + path;
        }
        if (givenLockNames(given, path).contains(lockName)) out << path;
    }
    return out;
}

// How the process `pid`, whose lock file `lockName` stands, is known to hold
// the device `id`: it has it open, or it was given a name of it for that
// file; empty when neither is seen.
QString holdsAs(qint64 pid, const QString& lockName, const DeviceId& id) {
    if (holdsDevice(pid, id.number)) return QStringLiteral("it has the device open");
    for (const QString& path : givenInCommand(pid, lockName))
        if (const DeviceId at = deviceAt(path); at.found() && at.number == id.number)
            return QStringLiteral("it was given the device as %1").arg(path);
    return QString();
}

// Whether the live lock file `lockName` of `owner` is another device's: one
// a console of this suite took for another device, or one whose program is
// seen holding another device, or was given for it only names of other
// devices. A name is not the device's own: two sites' lines may be named
// by links of one name in two folders. A lock nothing tells of is this
// device's (the program may be about to open it).
bool anotherDevicesLock(const LockOwner& owner, const QString& lockName, const DeviceId& id) {
    if (owner.namesDevice) return owner.device != id.number;
    if (owner.pid <= 0 || !holdsAs(owner.pid, lockName, id).isEmpty()) return false;
    const QStringList given = givenInCommand(owner.pid, lockName);
    return !given.isEmpty() && std::all_of(given.begin(), given.end(), [&](const QString& path) {
        const DeviceId other = deviceAt(path);
        return other.found() && other.number != id.number;
    });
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
    DeviceId id{node, quint64(st.st_rdev), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, QString()};
    id.hardware = hardwareOf(id.number, QString(), &id.twinned);
    // Two of its serial number plugged in at once: every console on the
    // machine learns that a twin of it exists, whoever looked.
    if (id.twinned) (void)noteAdapters({{}, {id.hardware}});
    return id;
}

namespace {
// The first line of a small file under /sys, without blanks around it;
// empty when it is missing.
QString sysValue(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

namespace {
// Whether another USB device under the sysfs tree `root` than the one at
// `at` has the same maker's and product's ids and serial number (adapters
// of one batch of clones share theirs).
bool serialShared(const QString& root, const QString& at, const QString& serial) {
    QDirIterator it(root + QStringLiteral("/bus/usb/devices"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString other = QFileInfo(it.next()).canonicalFilePath();
        if (other.isEmpty() || other == at || sysValue(other + QStringLiteral("/serial")) != serial) continue;
        if (sysValue(other + QStringLiteral("/idVendor")) == sysValue(at + QStringLiteral("/idVendor")) &&
            sysValue(other + QStringLiteral("/idProduct")) == sysValue(at + QStringLiteral("/idProduct")))
            return true;
    }
    return false;
}

} // namespace

bool sameHardware(const QString& before, const DeviceId& now, const AdapterLine& line) {
    if (before == now.hardware) return true;
    // One adapter by its serial number, in whichever port it is now (or
    // recorded before records held the port), unless another of that number
    // is plugged in too, or was seen beside it, or another line is recorded
    // on one: then only its port tells which is which.
    return !now.twinned && !before.isEmpty() && adapterHasSerial(before) &&
           adapterLessPort(before) == adapterLessPort(now.hardware) && twinEvidence(before, line).isEmpty();
}

QString hardwareOf(quint64 number, const QString& sysRoot, bool* twinned) {
    if (twinned) *twinned = false;
    const QString given = sysRoot.isEmpty() ? qEnvironmentVariable("KVA_SYS_DIR") : sysRoot;
    const QString root = QFileInfo(given.isEmpty() ? QStringLiteral("/sys") : given).canonicalFilePath();
    if (root.isEmpty()) return QString();
    // The device's own entry, and the hardware it belongs to: none for a
    // pseudo-terminal or a console, which the system makes up.
    const QString entry =
        QFileInfo(QStringLiteral("%1/dev/char/%2:%3").arg(root).arg(major(dev_t(number))).arg(minor(dev_t(number))))
            .canonicalFilePath();
    if (entry.isEmpty()) return QString();
    const QString device = QFileInfo(entry + QStringLiteral("/device")).canonicalFilePath();
    const QString devices = root + QStringLiteral("/devices/");
    if (!device.startsWith(devices)) return QString();
    // A USB adapter: the USB device above it has the maker's and the
    // product's ids, and most have a serial number.
    for (QString at = device; at.startsWith(devices); at = QFileInfo(at).path()) {
        if (!QFileInfo::exists(at + QStringLiteral("/idVendor"))) continue;
        const QString serial = sysValue(at + QStringLiteral("/serial"));
        QString text = QStringLiteral("usb %1:%2").arg(sysValue(at + QStringLiteral("/idVendor")),
                                                       sysValue(at + QStringLiteral("/idProduct")));
        // Without a serial number, one adapter is told from another of its
        // kind by the hub port it is plugged into ("1-2.4").
        text += serial.isEmpty() ? QStringLiteral(" at ") + QFileInfo(at).fileName()
                                 : QStringLiteral(" serial ") + serial;
        // Which of its interfaces ("1-2.4:1.0"), and which port of a
        // multi-port adapter's interface.
        const QString iface = device.mid(at.size() + 1).section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 1);
        if (!iface.isEmpty()) text += QStringLiteral(" interface ") + iface;
        const QString port = sysValue(device + QStringLiteral("/port_number"));
        if (!port.isEmpty()) text += QStringLiteral(" port ") + port;
        // With one, the hub port it is in as well, which tells it from
        // another of the same number (sameHardware).
        if (!serial.isEmpty()) {
            text += QStringLiteral(" at ") + QFileInfo(at).fileName();
            if (twinned) *twinned = serialShared(root, at, serial);
        }
        return text;
    }
    // A port built into the machine: where it sits, and which of its ports.
    return QStringLiteral("at %1 %2").arg(device.mid(devices.size()), QFileInfo(entry).fileName());
}

qint64 linkMadeNs(const QString& path) {
    qint64 newest = 0;
    QString at = path;
    // The links on the way, each to the next (a site's link to a udev link
    // to the node); a loop of links ends the walk.
    for (int step = 0; step < 40; ++step) {
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        newest = qMax(newest, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
        const QString target = QFile::symLinkTarget(at);
        if (target.isEmpty()) break;
        at = target;
    }
    return newest;
}

qint64 nodeClockNs() {
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QStringList deviceFolders() {
    QStringList out;
    const QString own = qEnvironmentVariable("KVA_DEV_DIR");
    if (!own.isEmpty()) out << plainPath(own);
    out << QStringLiteral("/dev");
    return out;
}

QString lineLockName(const QString& path) {
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    return QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString terminalLockName(const QString& path) {
    const QString plain = plainPath(path);
    for (const QString& folder : deviceFolders()) {
        if (!plain.startsWith(folder + QLatin1Char('/')) || plain.size() <= folder.size() + 1) continue;
        return QStringLiteral("LCK..") + plain.mid(folder.size() + 1).replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    return QStringLiteral("LCK..") + QFileInfo(plain).fileName();
}

QString baseLockName(const QString& path) { return QStringLiteral("LCK..") + QFileInfo(plainPath(path)).fileName(); }

QString deviceLockName(quint64 number) {
    return QStringLiteral("LCK.%1.%2")
        .arg(major(dev_t(number)), 3, 10, QLatin1Char('0'))
        .arg(minor(dev_t(number)), 3, 10, QLatin1Char('0'));
}

QStringList deviceLockNames(const DeviceId& id, const QString& location) {
    QStringList names{deviceLockName(id.number), lineLockName(id.node), terminalLockName(id.node),
                      baseLockName(id.node)};
    // The udev links of the device: those under serial/, and those a rule of
    // the site's makes beside the nodes ("/dev/door-line"). A link into
    // /proc ("/dev/stdin") names a descriptor of whichever process reads it.
    QStringList links;
    const auto add = [&](const QFileInfo& entry) {
        if (entry.isSymLink() && !entry.symLinkTarget().startsWith(QLatin1String("/proc/")) &&
            entry.canonicalFilePath() == id.node)
            links << entry.filePath();
    };
    for (const QString& folder : deviceFolders()) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            add(entry);
        QDirIterator it(folder + QStringLiteral("/serial"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            add(it.fileInfo());
        }
    }
    links.sort();
    // Each by its place in the device folder, and by its base name as a
    // program that locks by the base name of what it was given (cu) names
    // it.
    for (const QString& link : links) names << terminalLockName(link) << baseLockName(link);
    // The name given, and each link on its way to the node (a site's link
    // to a udev link, say); a loop of links ends the walk.
    QString at = plainPath(location);
    for (int step = 0; step < 40 && !at.isEmpty(); ++step) {
        names << terminalLockName(at) << baseLockName(at);
        if (!QFileInfo(at).isSymLink()) break;
        at = plainPath(QFile::symLinkTarget(at));
    }
    names << lineLockName(location);
    names.removeDuplicates();
    return names;
}

LockFile::~LockFile() {
    if (fd_ < 0) return;
    const QByteArray p = QFile::encodeName(path_);
    // Removed while still held, so that nobody takes a file on its way out.
    // Another user's file in the sticky lock folder stays: it is left naming
    // a process id that no process has, which every program that locks by
    // such files reads as stale. Not emptied: a file that names no id at all
    // reads as held for good to some of them (minicom says the line is
    // locked until somebody removes it).
    if (stillAt(fd_, p) && ::unlink(p.constData()) != 0) {
        const QByteArray left = lockContent(kNoProcess);
        // Written over, then cut: never empty on the way.
        if (::pwrite(fd_, left.constData(), size_t(left.size()), 0) == ssize_t(left.size()))
            (void)!::ftruncate(fd_, off_t(left.size()));
    }
    ::close(fd_);
}

std::unique_ptr<LockFile> LockFile::take(const QString& path, QString* why, bool* held, const DeviceId* device) {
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
        int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const bool made = fd >= 0;
        bool writable = true;
        if (made) {
            // Whatever the umask: a console of another user takes the file
            // over once this process is gone.
            (void)::fchmod(fd, 0666);
        } else {
            if (errno != EEXIST)
                return fail(QStringLiteral("the lock file %1 cannot be made: %2").arg(path, errorText(errno)));
            fd = ::open(p.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && (errno == EACCES || errno == EPERM)) {
                // Another user's file that may not be written: looked at
                // only, through a reading descriptor.
                fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                writable = false;
            }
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
        const LockOwner owner = made ? LockOwner() : ownerIn(fd);
        if (!made && standsByItsId(owner, flockError)) {
            ::close(fd);
            return heldBy(owner);
        }
        if (!stillAt(fd, p)) {
            ::close(fd);
            continue;
        }
        if (!writable) {
            // Stale, but it would still name its dead owner while this
            // process held it: a program that locks by such files alone
            // would take it for stale and open the line beside this one.
            const QString text = staleButNotWritable(fd, path, owner);
            ::close(fd);
            return fail(text);
        }
        if (!writeWhole(fd, lockContent(::getpid(), device))) {
            const int err = errno;
            if (made) ::unlink(p.constData());
            ::close(fd);
            return fail(QStringLiteral("the lock file %1 cannot be written: %2").arg(path, errorText(err)));
        }
        return std::unique_ptr<LockFile>(new LockFile(path, fd));
    }
    return fail(QStringLiteral("the lock file %1 keeps being removed and made again").arg(path));
}

namespace {
// Whether another program holds the lock file at `path` now, by the rules
// of LockFile::take, and *owner the owner it names.
bool liveLock(const QString& path, LockOwner* owner) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int rc;
    do rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const int flockError = rc == 0 ? 0 : errno;
    *owner = ownerIn(fd);
    ::close(fd);
    return flockError == EWOULDBLOCK || standsByItsId(*owner, flockError);
}
} // namespace

QString LockFile::holder(const QString& path) {
    LockOwner owner;
    return liveLock(path, &owner) ? QStringLiteral("%1; lock file %2").arg(owner.text(), path) : QString();
}

bool lockDevice(int fd, QString* why) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno != EWOULDBLOCK) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) st = {};
    if (why) *why = flockHolder(st) + QStringLiteral("; a lock on the device itself");
    return false;
}

namespace {
// Why this user cannot keep lock files in the lock folder `folder`, with the
// cure; empty when it can.
QString folderTrouble(const QString& folder) {
    if (folder.isEmpty()) return QStringLiteral("no lock folder is set");
    const QByteArray f = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("the lock folder %1 is missing: make it (mkdir -m 1777 %1)").arg(folder);
    if (::faccessat(AT_FDCWD, f.constData(), W_OK | X_OK, AT_EACCESS) == 0) return QString();
    if (errno == EROFS)
        return QStringLiteral("the lock folder %1 is on a file system mounted read-only: mount a writable one there "
                              "(a tmpfs, as /run/lock is)")
            .arg(folder);
    return QStringLiteral("this user (%2) may not write the lock folder %1 (user %3's, mode %4): let every user write "
                          "it (chmod 1777 %1), or add %2 to a group that may")
        .arg(folder, userName(::geteuid()), userName(st.st_uid))
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}
} // namespace

std::unique_ptr<DeviceLock> DeviceLock::take(const DeviceId& id, const QString& location, QString* why, bool* held) {
    auto lock = std::unique_ptr<DeviceLock>(new DeviceLock);
    lock->id_ = id;
    if (held) *held = false;
    const QStringList folders = lockFolders();
    const QString numberName = deviceLockName(id.number);
    for (const QString& name : deviceLockNames(id, location)) {
        const QString path = lockFilePath(name);
        QString failure;
        bool heldHere = false;
        QString heldAt = path;
        std::unique_ptr<LockFile> file = path.isEmpty() ? nullptr : LockFile::take(path, &failure, &heldHere, &id);
        // A live lock of the same name in the other lock folders (one folder
        // may be reached by two paths: /var/lock leads to /run/lock).
        const QString taken = file ? QFileInfo(QFileInfo(path).path()).canonicalFilePath() : QString();
        for (const QString& folder : folders) {
            if (!file && !path.isEmpty()) break;
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            if (canonical.isEmpty() || canonical == taken) continue;
            const QString owner = LockFile::holder(canonical + QLatin1Char('/') + name);
            if (owner.isEmpty()) continue;
            file.reset();
            failure = owner;
            heldHere = true;
            heldAt = canonical + QLatin1Char('/') + name;
            break;
        }
        // A lock of a name: it is this device's only when what is known of
        // it does not say it is another device's.
        LockOwner owner;
        if (!file && heldHere && name != numberName && liveLock(heldAt, &owner) &&
            anotherDevicesLock(owner, name, id)) {
            // Taken once that device's holder lets it go.
            if (heldAt == path) lock->left_ << path;
            continue;
        }
        // Nowhere to keep it: the line goes on without it (note()).
        if (!file && path.isEmpty() && !heldHere) continue;
        if (!file) {
            if (held) *held = heldHere;
            if (why)
                *why = heldHere ? QStringLiteral("another program holds its device %1 (%2)").arg(id.text(), failure)
                                : QStringLiteral("its device %1 cannot be locked: %2").arg(id.text(), failure);
            return nullptr;
        }
        lock->held_.push_back(std::move(file));
    }
    // A program that locked the device by a name this one does not know (a
    // terminal program given a link in a folder of its own) is known by the
    // device it has open, where this user may see that, or by the name on
    // its command line that its lock file was made for; a console of this
    // suite by the device its file names.
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("LCK..*")}, QDir::Files | QDir::System)) {
            const QString path = dir.filePath(name);
            const bool ours = std::any_of(lock->held_.begin(), lock->held_.end(), [&](const auto& f) {
                return QFileInfo(f->path()).fileName() == name;
            });
            if (ours) continue;
            // Read without a lock of any kind, which would make the file
            // look held to its owner taking it at that moment.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            const LockOwner owner = ownerIn(fd);
            ::close(fd);
            if (owner.pid <= 0 || owner.pid == ::getpid()) continue;
            QString how;
            if (owner.namesDevice) {
                if (owner.device != id.number || LockFile::holder(path).isEmpty()) continue;
                how = QStringLiteral("it is that device's");
            } else {
                how = holdsAs(owner.pid, name, id);
                if (how.isEmpty()) continue;
            }
            if (held) *held = true;
            if (why)
                *why = QStringLiteral("another program holds its device %1 (%2; lock file %3, and %4)")
                           .arg(id.text(), owner.text(), path, how);
            return nullptr;
        }
    }
    // Where its lock files cannot be kept in the folder terminal programs
    // look in, it says so.
    if (const QString trouble = folderTrouble(folders.value(0)); !trouble.isEmpty()) {
        QStringList elsewhere;
        for (const auto& f : lock->held_) {
            const QString folder = QFileInfo(f->path()).path();
            if (!elsewhere.contains(folder)) elsewhere << folder;
        }
        lock->note_ =
            QStringLiteral("its lock files cannot be kept where terminal programs look for them: %1. Meanwhile %2; "
                           "the line is held by a lock on the device itself and by an exclusive open, which keep off "
                           "the programs of other users but not those run as root")
                .arg(trouble, elsewhere.isEmpty()
                                  ? QStringLiteral("no lock file keeps those programs off it")
                                  : QStringLiteral("its lock files are kept in %1, where they do not look (only "
                                                   "consoles do)")
                                        .arg(elsewhere.join(QStringLiteral(", "))));
    }
    return lock;
}

int DeviceLock::takeLeft() {
    for (qsizetype i = 0; i < left_.size();) {
        std::unique_ptr<LockFile> file = LockFile::take(left_[i], nullptr, nullptr, &id_);
        if (!file) {
            ++i;
            continue;
        }
        held_.push_back(std::move(file));
        left_.removeAt(i);
    }
    return int(left_.size());
}

} // namespace kva
