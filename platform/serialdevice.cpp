#include "platform/serialdevice.h"

#include "platform/appendfile.h"
#include "platform/sitefile.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The kernel's own line settings (termios2): any rate, standard or not,
// which the C library's termios of this system does not set. <termios.h>
// is not included here, and this file is compiled on its own.
#include <asm/termbits.h>

namespace kva {

SerialDevice::SerialDevice(QObject* parent) : QObject(parent) {}

SerialDevice::~SerialDevice() { close(); }

void SerialDevice::fail(Error e, const QString& text) {
    error_ = e;
    errorString_ = text;
}

void SerialDevice::clearError() {
    error_ = Error::None;
    errorString_.clear();
}

SerialDevice::Error SerialDevice::errorOf(int errorNumber, Error otherwise) const {
    switch (errorNumber) {
    case ENOENT:
        return Error::NotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
        return Error::Permission;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EBADF:
        // An open that finds no hardware behind the node has none either.
        return isOpen() ? Error::Gone : Error::NotFound;
    default:
        return otherwise;
    }
}

bool SerialDevice::open(const QString& name, const LineSettings& settings, const DeviceId* expected) {
    close();
    clearError();
    settings_ = settings;
    const QString location = serialLocation(name);
    // A path is typed or stored like any other: one that leads to the site
    // database's files is never opened (closing it would end this process's
    // locks on the database).
    if (const QString refusal = databaseFileRefusal(location); !refusal.isEmpty()) {
        fail(Error::Other, refusal);
        return false;
    }
    const QByteArray path = QFile::encodeName(location);
    const DeviceId id = expected ? *expected : deviceAt(location);
    if (!id.found()) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            const int err = errno;
            fail(errorOf(err, Error::Other), errorText(err));
        } else {
            fail(Error::Other, QStringLiteral("it is no serial device"));
        }
        return false;
    }
    QString why;
    bool held = false;
    lock_ = DeviceLock::take(id, location, &why, &held);
    if (!lock_) {
        fail(held ? Error::Held : Error::Permission, why);
        return false;
    }
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        lock_.reset();
        // A terminal device refuses a second open while another program has
        // it exclusively.
        if (err == EBUSY)
            fail(Error::Held, QStringLiteral("another program holds its device %1 (it has it open exclusively: %2)")
                                  .arg(id.text(), errorText(err)));
        else
            fail(errorOf(err, Error::Other), errorText(err));
        return false;
    }
    // The name may have been pointed elsewhere between the lock and the
    // open: the line is what was locked, or it is not opened.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || quint64(st.st_rdev) != id.number) {
        ::close(fd);
        lock_.reset();
        fail(Error::Other, QStringLiteral("its name was pointed at another device while it was being opened"));
        return false;
    }
    // A terminal program that writes no lock file holds the device itself.
    if (!lockDevice(fd, &why)) {
        ::close(fd);
        lock_.reset();
        fail(Error::Held, QStringLiteral("another program holds its device %1 (%2)").arg(id.text(), why));
        return false;
    }
    // Exclusive: a program that opens the device without looking for any
    // lock (one of another user's) is refused while this one has it.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        lock_.reset();
        fail(Error::Settings, QStringLiteral("it cannot be made exclusive: %1").arg(errorText(err)));
        return false;
    }
    static_assert(sizeof(termios2) <= sizeof saved_, "room for the settings found at the open");
    termios2 found {};
    if (::ioctl(fd, TCGETS2, &found) != 0) {
        const int err = errno;
        (void)::ioctl(fd, TIOCNXCL);
        ::close(fd);
        lock_.reset();
        fail(Error::Settings, errorText(err));
        return false;
    }
    std::memcpy(saved_, &found, sizeof found);
    restore_ = true;
    fd_ = fd;
    if (!apply(settings_)) {
        const Error e = error_;
        const QString text = errorString_;
        close();
        fail(e, text);
        return false;
    }
    readNote_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(readNote_, &QSocketNotifier::activated, this, [this] { readNow(); });
    writeNote_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
    writeNote_->setEnabled(false);
    connect(writeNote_, &QSocketNotifier::activated, this, [this] { writeWaiting(); });
    return true;
}

void SerialDevice::close() {
    if (fd_ < 0) return;
    delete readNote_;
    delete writeNote_;
    readNote_ = writeNote_ = nullptr;
    if (restore_) (void)::ioctl(fd_, TCSETS2, saved_);
    // Open to others again (a pseudo-terminal keeps the flag past the last
    // close while its other side is open).
    (void)::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    restore_ = false;
    buffer_.clear();
    waiting_.clear();
    // Let go only once nothing here has it open.
    lock_.reset();
}

bool SerialDevice::setSettings(const LineSettings& settings) {
    settings_ = settings;
    if (!isOpen() || apply(settings_)) return true;
    if (error_ == Error::Gone) Q_EMIT errorOccurred(error_);
    return false;
}

bool SerialDevice::apply(const LineSettings& s) {
    termios2 t {};
    if (::ioctl(fd_, TCGETS2, &t) != 0) {
        const int err = errno;
        fail(errorOf(err, Error::Settings), errorText(err));
        return false;
    }
    // Raw bytes both ways, no flow control. A read returns what has come
    // (the descriptor never waits), and reads as at its end only when the
    // device hung up: with no byte asked for at least, a read of nothing
    // would read so too.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                           INPCK | IGNPAR);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    // A byte whose parity is wrong reads as 0.
    switch (s.parity) {
    case 'e': t.c_cflag |= PARENB; break;
    case 'o': t.c_cflag |= PARENB | PARODD; break;
    case 'm': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    t.c_iflag |= (t.c_cflag & PARENB) ? tcflag_t(INPCK) : tcflag_t(IGNPAR);
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    // The rate as a number; input at the output's rate.
    t.c_cflag |= BOTHER;
    t.c_ispeed = t.c_ospeed = speed_t(s.baud > 0 ? s.baud : 9600);
    if (::ioctl(fd_, TCSETS2, &t) != 0) {
        const int err = errno;
        fail(errorOf(err, Error::Settings), errorText(err));
        return false;
    }
    return true;
}

void SerialDevice::readNow() {
    bool came = false;
    Error failed = Error::None;
    int failure = 0;
    while (isOpen()) {
        const qint64 room = readCap_ > 0 ? readCap_ - buffer_.size() : qint64(4096);
        if (room <= 0) {
            // Read again once what came was read.
            readNote_->setEnabled(false);
            break;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, size_t(qMin<qint64>(room, qint64(sizeof chunk))));
        if (n > 0) {
            buffer_.append(chunk, n);
            came = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A tty that hung up reads as at its end; a device gone fails.
        failure = n == 0 ? 0 : errno;
        failed = n == 0 ? Error::HungUp : errorOf(failure, Error::Read);
        readNote_->setEnabled(false);
        break;
    }
    if (came) Q_EMIT readyRead();
    if (failed == Error::None || !isOpen()) return;
    fail(failed, failed == Error::HungUp ? QStringLiteral("the device hung up") : errorText(failure));
    Q_EMIT errorOccurred(failed);
}

QByteArray SerialDevice::readAll() {
    if (readNote_ && !readNote_->isEnabled() && error_ == Error::None) readNote_->setEnabled(true);
    return std::exchange(buffer_, QByteArray());
}

qint64 SerialDevice::write(const QByteArray& data) {
    if (!isOpen()) {
        fail(Error::Write, QStringLiteral("the device is not open"));
        return -1;
    }
    waiting_ += data;
    return writeWaiting() ? data.size() : -1;
}

bool SerialDevice::flush() { return isOpen() && writeWaiting(); }

bool SerialDevice::writeWaiting() {
    while (!waiting_.isEmpty()) {
        const ssize_t n = ::write(fd_, waiting_.constData(), size_t(waiting_.size()));
        if (n > 0) {
            waiting_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNote_->setEnabled(true);
            return true;
        }
        const int err = n < 0 ? errno : EIO;
        waiting_.clear();
        writeNote_->setEnabled(false);
        const Error e = errorOf(err, Error::Write);
        fail(e, errorText(err));
        Q_EMIT errorOccurred(e);
        return false;
    }
    if (writeNote_) writeNote_->setEnabled(false);
    return true;
}

void SerialDevice::clearOutput() {
    waiting_.clear();
    if (writeNote_) writeNote_->setEnabled(false);
    if (isOpen()) (void)::ioctl(fd_, TCFLSH, TCOFLUSH);
}

} // namespace kva
