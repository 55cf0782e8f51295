#include "platform/importfile.h"
#include "platform/appendfile.h"

#include "platform/sitefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva {

namespace {

// How long one wait for a pipe's writer lasts before the stop is asked again.
constexpr int kWaitStepMs = 100;
// The bytes of one block the first reading keeps a digest of.
constexpr qint64 kBlock = 64 * 1024;

QByteArray digest(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }


// Why a file of this type is no file to import; "" for a file or a pipe.
QString notReadableRefusal(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("it is a folder, not a file; choose a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file (a device has no end to read to); choose a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file; choose a file");
    return QString();
}

} // namespace

ImportFile::~ImportFile() { close(); }

void ImportFile::close() {
    if (fd_ >= 0) ::close(fd_);
    if (spool_ >= 0) ::close(spool_);
    fd_ = spool_ = -1;
    pipe_ = false;
    size_ = pos_ = 0;
    limit_ = -1;
    digests_.clear();
    blockBytes_.clear();
    checked_.clear();
    checkedAt_ = 0;
}

bool ImportFile::open(const QString& path, QString* error) {
    close();
    if (const QString refusal = databaseFileRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // The type is known before anything is opened: opening a device can
    // itself do something (a tape rewinds, a line hangs up).
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        *error = errorText(errno);
        return false;
    }
    if (QString refusal = notReadableRefusal(st.st_mode); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // Non-blocking: a pipe without a writer yet would hold the open.
    int fd = -1;
    do fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errorText(errno);
        return false;
    }
    // What was opened, should the name have changed hands since the look.
    if (::fstat(fd, &st) != 0) {
        *error = errorText(errno);
        ::close(fd);
        return false;
    }
    if (QString refusal = notReadableRefusal(st.st_mode); !refusal.isEmpty()) {
        *error = refusal;
        ::close(fd);
        return false;
    }
    pipe_ = S_ISFIFO(st.st_mode);
    // A file is read as usual; only a pipe is waited on by poll().
    if (!pipe_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (pipe_) {
        // What the pipe sends is kept for a second reading, in a file no one
        // else can open (it has no name).
        const QByteArray folder = QFile::encodeName(QDir::tempPath());
        do spool_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        while (spool_ < 0 && errno == EINTR);
        if (spool_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without nameless files: a named one, its name
            // removed at once.
            QByteArray name = folder + "/kva-pipe-XXXXXX";
            spool_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (spool_ >= 0) ::unlink(name.constData());
        }
        if (spool_ < 0) {
            *error = QStringLiteral("no temporary file for what the pipe sends (%1): %2")
                         .arg(QDir::tempPath(), errorText(errno));
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    size_ = pipe_ ? 0 : qint64(st.st_size);
    return true;
}

ImportFile::Read ImportFile::read(char* buf, qint64 size, qint64* got, const Wait& wait, QString* error) {
    *got = 0;
    if (fd_ < 0) {
        *error = QStringLiteral("the file is not open");
        return Read::Failed;
    }
    if (limit_ >= 0) return readChecked(buf, size, got, error);
    if (size <= 0) return Read::End;
    bool idled = false;
    for (;;) {
        if (pipe_) {
            // A pipe whose writer has not come yet reads as ended; poll()
            // tells data, or a writer that came and went (the end).
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, idled ? kWaitStepMs : 0);
            if (ready < 0) {
                if (errno == EINTR) continue;
                *error = errorText(errno);
                return Read::Failed;
            }
            if (ready == 0) {
                if (!idled) {
                    idled = true;
                    if (wait.idle) wait.idle();
                }
                if (wait.stop && wait.stop()) return Read::Stopped;
                continue;
            }
        }
        const ssize_t n = ::read(fd_, buf, size_t(size));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            *error = errorText(errno);
            return Read::Failed;
        }
        if (n == 0) return Read::End;
        if (pipe_ && spool_ >= 0) {
            // Kept whole or the read fails: a second reading must see it all.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(spool_, buf + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    *error = QStringLiteral("the temporary file for what the pipe sends (%1): %2")
                                 .arg(QDir::tempPath(), errorText(w < 0 ? errno : ENOSPC));
                    return Read::Failed;
                }
                done += w;
            }
        }
        keepDigest(buf, n);
        *got = n;
        pos_ += n;
        return Read::Data;
    }
}

void ImportFile::keepDigest(const char* buf, qint64 n) {
    for (qint64 done = 0; done < n;) {
        const qint64 take = std::min(n - done, kBlock - qint64(blockBytes_.size()));
        blockBytes_.append(buf + done, take);
        done += take;
        if (blockBytes_.size() == kBlock) {
            digests_.push_back(digest(blockBytes_));
            blockBytes_.clear();
        }
    }
}

// The second reading: a block at a time, each handed out only once its
// bytes are found to be the ones the first reading read there.
ImportFile::Read ImportFile::readChecked(char* buf, qint64 size, qint64* got, QString* error) {
    if (checkedAt_ >= checked_.size()) {
        checked_.clear();
        checkedAt_ = 0;
        const qint64 want = std::min(kBlock, limit_ - pos_);
        if (want <= 0 || size <= 0) return Read::End;
        checked_.resize(want);
        for (qint64 have = 0; have < want;) {
            const ssize_t n = ::read(fd_, checked_.data() + have, size_t(want - have));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *error = errorText(errno);
                checked_.clear();
                return Read::Failed;
            }
            if (n == 0) {
                // Fewer bytes than the first reading read: the file was cut or
                // replaced meanwhile, and what was decided on is gone.
                *error = QStringLiteral("the file ends after %1 bytes now, before the %2 it held when it was "
                                        "first read (another program cut or replaced it meanwhile); nothing more "
                                        "of it is read")
                             .arg(pos_ + have)
                             .arg(limit_);
                checked_.clear();
                return Read::Failed;
            }
            have += n;
        }
        const size_t block = size_t(pos_ / kBlock);
        if (block >= digests_.size() || digest(checked_) != digests_[block]) {
            *error = QStringLiteral("the file holds other bytes now than when it was first read, in bytes %1-%2 "
                                    "(another program rewrote it meanwhile): what was decided on it is no more "
                                    "what it holds; nothing more of it is read")
                         .arg(pos_ + 1)
                         .arg(pos_ + want);
            checked_.clear();
            return Read::Failed;
        }
    }
    const qint64 n = std::min(size, qint64(checked_.size() - checkedAt_));
    std::memcpy(buf, checked_.constData() + checkedAt_, size_t(n));
    checkedAt_ += n;
    *got = n;
    pos_ += n;
    return Read::Data;
}

bool ImportFile::rewind(QString* error) {
    if (fd_ < 0) {
        *error = QStringLiteral("the file is not open");
        return false;
    }
    if (pipe_) {
        // The pipe is done with: its bytes are read again from the spool.
        ::close(fd_);
        fd_ = spool_;
        spool_ = -1;
        pipe_ = false;
        struct stat st {};
        size_ = ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
    }
    if (::lseek(fd_, 0, SEEK_SET) < 0) {
        *error = errorText(errno);
        return false;
    }
    if (limit_ < 0) {
        limit_ = pos_;
        if (!blockBytes_.isEmpty()) digests_.push_back(digest(blockBytes_));
        blockBytes_.clear();
    }
    checked_.clear();
    checkedAt_ = 0;
    pos_ = 0;
    return true;
}

} // namespace kva
