#include "platform/appendfile.h"

#include "platform/sitefile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva {

namespace {

// Pieces are gathered up to this size before they are written.
constexpr qsizetype kBuffer = 64 * 1024;

bool failWith(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

QString errorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

qsizetype writeAll(int fd, const char* data, qsizetype size, int* failed) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A device that takes nothing without saying why is taken as full.
            *failed = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

AppendFile::AppendFile(const QString& path) : path_(path) {}

AppendFile::~AppendFile() {
    if (fd_ >= 0 && !close(nullptr) && fd_ >= 0) ::close(fd_);
}

bool AppendFile::open(Kind kind, QString* error) {
    if (isDatabaseFile(path_))
        return failWith(error, QStringLiteral("this is the site database's own file, which only the database engine "
                                             "opens; choose another file"));
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    if (kind == Kind::Site) {
        fd_ = openSiteDescriptor(path_, flags, &made_, error);
        if (fd_ < 0) return false;
    } else {
        const QString folder = QFileInfo(path_).absolutePath();
        if (kind == Kind::PlainInFolders && !QDir().mkpath(folder))
            return failWith(error, QStringLiteral("cannot make the folder ") + folder);
        fd_ = openOrMake(path_, flags, 0666, &made_, error);
        if (fd_ < 0) return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        return failWith(error, errorText(err));
    }
    regular_ = S_ISREG(st.st_mode);
    startSize_ = regular_ ? qint64(st.st_size) : 0;
    return true;
}

bool AppendFile::writeOut(QString* error) {
    const qsizetype done = writeAll(fd_, buffer_.constData(), buffer_.size(), &failed_);
    bytesWritten_ += done;
    qsizetype whole = 0;
    while (whole < qsizetype(pieceEnds_.size()) && pieceEnds_[size_t(whole)] <= done) ++whole;
    piecesWritten_ += whole;
    if (whole > 0) wholeBytes_ += pieceEnds_[size_t(whole - 1)];
    buffer_.clear();
    pieceEnds_.clear();
    return failed_ == 0 || failWith(error, errorText(failed_));
}

bool AppendFile::write(const QByteArray& piece, QString* error) {
    if (failed_ != 0) return failWith(error, errorText(failed_));
    if (fd_ < 0) return failWith(error, errorText(EBADF));
    buffer_ += piece;
    pieceEnds_.push_back(buffer_.size());
    return buffer_.size() < kBuffer || writeOut(error);
}

bool AppendFile::flush(QString* error) {
    if (failed_ != 0) return failWith(error, errorText(failed_));
    if (fd_ < 0) return failWith(error, errorText(EBADF));
    return buffer_.isEmpty() || writeOut(error);
}

bool AppendFile::close(QString* error) {
    if (fd_ < 0) return true;
    if (!flush(error)) return false;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || failWith(error, errorText(errno));
}

bool AppendFile::cutBack(QString* error) {
    buffer_.clear();
    pieceEnds_.clear();
    if (fd_ < 0) return failWith(error, QStringLiteral("the file is no longer open"));
    auto finish = [&](bool ok, const QString& why) {
        ::close(fd_);
        fd_ = -1;
        return ok || failWith(error, why);
    };
    if (bytesWritten_ == 0) return finish(true, QString());
    if (!regular_) return finish(false, QStringLiteral("what a device was given cannot be taken back"));
    // Only what this run added is taken: a file another program wrote to
    // meanwhile keeps everything. (A write landing between this look and
    // the cut, one system call apart, is the one a cut cannot tell apart.)
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return finish(false, errorText(errno));
    if (qint64(st.st_size) != startSize_ + bytesWritten_)
        return finish(false, QStringLiteral("another program wrote to the file meanwhile"));
    // A file this run made is emptied, never removed: another program may
    // hold it open without having written yet (a second export, a shell's
    // ">>"), and what it writes after an unlink would go to a file without a
    // name while it took the write for done. Emptied, the file takes those
    // writes as ever. startSize_ is what the file held when the run opened
    // it: nothing for a file it made.
    int rc = 0;
    do rc = ::ftruncate(fd_, off_t(startSize_));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return finish(false, errorText(errno));
    bytesWritten_ = wholeBytes_ = piecesWritten_ = 0;
    return finish(true, QString());
}

} // namespace kva
