#include "platform/wholefile.h"

#include "platform/appendfile.h"
#include "platform/sitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva {

namespace {

// What is gathered before it is written.
constexpr qsizetype kGathered = 64 * 1024;

// The file a name leads to: every link followed as far as it goes, so a
// link to a file not there yet names the file to make.
QString followed(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    QString at = info.absoluteFilePath();
    for (int hops = 0; hops < 40 && QFileInfo(at).isSymLink(); ++hops) at = QFileInfo(at).symLinkTarget();
    return at;
}

// Why a file of this kind is not replaced; "" for a regular file.
QString kindRefusal(mode_t mode) {
    if (S_ISREG(mode)) return QString();
    if (S_ISDIR(mode)) return QStringLiteral("a folder has this name");
    if (S_ISFIFO(mode)) return QStringLiteral("it is a named pipe, not a file; choose a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file; choose a file");
    return QStringLiteral("it is a device, not a file; choose a file");
}

// The name of a new file beside the target, while it has one.
QByteArray newName(const QByteArray& target) {
    return target + ".kva-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
}

} // namespace

WholeFile::WholeFile(const QString& path) : path_(path) {}

WholeFile::~WholeFile() { discard(); }

bool WholeFile::fail(QString* error, const QString& why) {
    if (error) *error = (target_.isEmpty() ? path_ : target_) + QStringLiteral(": ") + why;
    setErrorString(why);
    return false;
}

bool WholeFile::start(bool ownerOnly, QString* error) {
    discard();
    failed_ = 0;
    if (path_.isEmpty()) return fail(error, QStringLiteral("no file name"));
    target_ = followLinks_ ? followed(path_) : QFileInfo(path_).absoluteFilePath();
    if (isDatabaseFile(path_) || isDatabaseFile(target_))
        return fail(error, QStringLiteral("this is the site database's own file, which only the database engine "
                                          "opens; choose another file"));
    const QByteArray target = QFile::encodeName(target_);
    struct stat old {};
    bool exists = ::lstat(target.constData(), &old) == 0;
    // A link replaced itself leaves no mode to keep.
    if (exists && S_ISLNK(old.st_mode)) exists = false;
    if (exists) {
        if (const QString why = kindRefusal(old.st_mode); !why.isEmpty()) return fail(error, why);
        // The file the name leads to is what is written: one its user may
        // not write is refused, as writing it in place would be, though its
        // folder would let a new file take its name.
        if (followLinks_ && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            return fail(error, errorText(errno));
    }
    const QString folder = QFileInfo(target_).absolutePath();
    if (!QFileInfo(folder).isDir()) return fail(error, QStringLiteral("folder does not exist: ") + folder);
    mode_ = wantedMode_ != 0 ? wantedMode_ : ownerOnly ? 0600u : exists ? unsigned(old.st_mode & 07777) : 0u;

    // A new file of the previous run's, cut before its rename, goes first.
    removeCutReplacements(target_);
    const QByteArray dir = QFile::encodeName(folder);
    do fd_ = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    while (fd_ < 0 && errno == EINTR);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
        const int why = errno;
        // Only a file system without unnamed files gets a named one.
        if (why != EOPNOTSUPP && why != EISDIR && why != EINVAL && why != ENOENT)
            return fail(error, errorText(why));
        for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
            named_ = newName(target);
            do fd_ = ::open(named_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            ownerOnly ? 0600 : 0666);
            while (fd_ < 0 && errno == EINTR);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            const int err = errno;
            named_.clear();
            return fail(error, errorText(err));
        }
        // Held while written: removeCutReplacements() leaves it alone.
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    // The umask may have taken bits a file of the owner's only needs.
    if (ownerOnly && ::fchmod(fd_, 0600) != 0) {
        const int err = errno;
        discard();
        return fail(error, errorText(err));
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

QString WholeFile::contentPath() const {
    if (fd_ < 0) return QString();
    return unnamed_ ? QStringLiteral("/proc/self/fd/%1").arg(fd_) : QFile::decodeName(named_);
}

qint64 WholeFile::readData(char*, qint64) { return -1; }

bool WholeFile::flushOut() {
    const bool whole = writeAll(fd_, buffer_.constData(), buffer_.size(), &failed_) == buffer_.size();
    buffer_.clear();
    if (!whole) setErrorString(errorText(failed_));
    return whole;
}

qint64 WholeFile::writeData(const char* data, qint64 size) {
    if (fd_ < 0 || failed_ != 0) {
        setErrorString(errorText(failed_ != 0 ? failed_ : EBADF));
        return -1;
    }
    buffer_.append(data, qsizetype(size));
    if (buffer_.size() >= kGathered && !flushOut()) return -1;
    return size;
}

bool WholeFile::commit(QString* error) {
    if (fd_ < 0) return fail(error, QStringLiteral("the file is not open"));
    if (failed_ != 0 || !flushOut()) {
        const QString why = errorText(failed_);
        discard();
        return fail(error, why);
    }
    int err = 0;
    if (mode_ != 0 && ::fchmod(fd_, mode_t(mode_)) != 0) err = errno;
    if (err == 0) {
        int rc = 0;
        do rc = ::fsync(fd_);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) err = errno;
    }
    const QByteArray target = QFile::encodeName(target_);
    if (err == 0 && unnamed_) {
        // The unnamed file gets a name beside the target, then the target's.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            named_ = newName(target);
            int rc = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named_.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc, the descriptor itself (a right root has).
            if (rc != 0 && errno == ENOENT) rc = ::linkat(fd_, "", AT_FDCWD, named_.constData(), AT_EMPTY_PATH);
            if (rc == 0) {
                err = 0;
                break;
            }
            err = errno;
            named_.clear();
            if (err != EEXIST) break;
        }
        // Locked as a named new file is, for the moment it has a name.
        if (err == 0) ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    if (err == 0 && ::rename(named_.constData(), target.constData()) != 0) err = errno;
    if (err != 0) {
        discard();
        return fail(error, errorText(err));
    }
    named_.clear();
    ::close(fd_);
    fd_ = -1;
    QIODevice::close();
    // The rename on disk too: a new name lives in its folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void WholeFile::discard() {
    buffer_.clear();
    if (!named_.isEmpty()) ::unlink(named_.constData());
    named_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (isOpen()) QIODevice::close();
}

bool replaceFile(const QString& path, const std::function<bool(QIODevice& out)>& fill,
                 std::optional<QFileDevice::Permissions> mode, QString* error) {
    WholeFile out(path);
    out.replaceLinkItself();
    if (mode) {
        const QFileDevice::Permissions p = *mode;
        out.setMode(((p & QFileDevice::ReadOwner) ? S_IRUSR : 0) | ((p & QFileDevice::WriteOwner) ? S_IWUSR : 0) |
                    ((p & QFileDevice::ExeOwner) ? S_IXUSR : 0) | ((p & QFileDevice::ReadGroup) ? S_IRGRP : 0) |
                    ((p & QFileDevice::WriteGroup) ? S_IWGRP : 0) | ((p & QFileDevice::ExeGroup) ? S_IXGRP : 0) |
                    ((p & QFileDevice::ReadOther) ? S_IROTH : 0) | ((p & QFileDevice::WriteOther) ? S_IWOTH : 0) |
                    ((p & QFileDevice::ExeOther) ? S_IXOTH : 0));
    }
    if (!out.start(false, error)) return false;
    if (!fill(out)) {
        const QString why = out.errorString();
        out.discard();
        if (error)
            *error = path + QStringLiteral(": ") +
                     (why.isEmpty() || why == QLatin1String("Unknown error") ? QStringLiteral("the content could not be written")
                                                                               : why);
        return false;
    }
    return out.commit(error);
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error) {
    return replaceFile(
        path, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); }, std::nullopt, error);
}

int removeCutReplacements(const QString& path, bool earlier) {
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    // newName()'s: ".kva-", a random number in base 36, ".new"; the earlier
    // writer's: '.', the number, ".new".
    static const QRegularExpression ours(QStringLiteral("^\\.kva-[0-9a-z]{1,7}\\.new$")),
        older(QStringLiteral("^\\.[0-9a-z]{1,7}\\.new$"));
    int removed = 0;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (entry.size() <= name.size() || entry.left(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString tail = entry.mid(name.size());
        if (!ours.match(tail).hasMatch() && !(earlier && older.match(tail).hasMatch())) continue;
        const QByteArray file = QFile::encodeName(folder.filePath(entry));
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Held: a process writes it now. A folder that gives no locks at
        // all cannot tell; such a file is taken for left.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat opened {}, named {};
        if (!held && ::fstat(fd, &opened) == 0 && ::lstat(file.constData(), &named) == 0 &&
            S_ISREG(opened.st_mode) && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev &&
            ::unlink(file.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace kva
