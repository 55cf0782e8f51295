#pragma once
// A serial line held by this program: the device locked first, as every
// console and terminal of this suite locks it (kva::DeviceLock: its number
// and every name that leads to it, every live lock in the classic forms
// honoured), then opened, checked to be the device that was locked, and
// locked itself (kva::lockDevice) against the terminal programs that lock
// it so, and made exclusive (TIOCEXCL: no other open of it succeeds but
// one of root's) against those that lock it not at all. Closing it, or its
// device going away, lets every one of its locks go, the exclusive open
// with them (TIOCNXCL, as the kernel does at a real device's last close;
// a pseudo-terminal of a program killed while it held it stays exclusive
// while its other side is open).
//
// Qt's serial port is not used for the line: it takes its own lock file by
// the name it is given and judges another program's lock by rules of its own
// (a classic lock naming no program is stale to it, and it removes it), and
// it cannot take over a stale lock file another user left in the sticky lock
// folder.
//
// Reading and writing are those of a serial port of Qt's: what comes is read
// into a buffer as the event loop sees it (readyRead), a write goes out at
// once as far as the device takes it and the rest as it can, and a device
// that goes away (an adapter pulled out, a pseudo-terminal closed) is said
// by errorOccurred once, with Error::Gone or Error::HungUp.
#include "platform/devicelock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace kva {

struct LineSettings {
    qint32 baud = 9600;  // any rate the port runs at, standard or not
    char parity = 'n';   // n, e, o, m (mark), s (space)
    int dataBits = 8;    // 5 to 8
    int stopBits = 1;    // 1 or 2; 1.5 (a port's setting for 5 data bits) runs as 1
};

class SerialDevice : public QObject {
    Q_OBJECT
public:
    enum class Error {
        None,
        NotFound,    // no device under the name
        Permission,  // the device may not be opened, or a stale lock file of it may not be
                     // taken over
        Held,        // another program holds one of its locks, or the device itself (a lock
                     // on it, or an exclusive open: TIOCEXCL)
        Gone,        // the device went away (I/O error)
        HungUp,      // the device hung up (a read at its end)
        Read,
        Write,
        Settings,    // the settings were refused
        Other,
    };

    explicit SerialDevice(QObject* parent = nullptr);
    ~SerialDevice() override;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device `name` (serialLocation: "ttyUSB0" is /dev/ttyUSB0)
    // with `settings`. `expected`: the device the caller judged the name to
    // lead to; it is the one locked, and the line is not opened when the
    // name leads to another by the time it is opened. On failure error()
    // and errorString() say why (Held: "another program holds its device
    // ... (process 1234, Gatemind; lock file ...)").
    bool open(const QString& name, const LineSettings& settings, const DeviceId* expected = nullptr);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Why its lock files are not where terminal programs look for them, and
    // the cure (kva::DeviceLock::note); empty when they are, or when closed.
    QString lockNote() const { return lock_ ? lock_->note() : QString(); }
    // Takes the lock files of its device's names that another device's
    // holder had at the open, once they are let go.
    void takeLeftLocks() {
        if (lock_) lock_->takeLeft();
    }
    int handle() const { return fd_; }
    // The settings in force, and new ones applied at once while open.
    const LineSettings& settings() const { return settings_; }
    bool setSettings(const LineSettings& settings);

    // What has come and was not read yet; at most readBufferSize() bytes
    // (0: no bound) are kept, the device is read again once they are.
    qint64 bytesAvailable() const { return buffer_.size(); }
    QByteArray readAll();
    void setReadBufferSize(qint64 size) { readCap_ = size; }
    qint64 readBufferSize() const { return readCap_; }

    // Writes `data`: what the device does not take at once goes out as it
    // can. -1 on an error (error()).
    qint64 write(const QByteArray& data);
    // Writes what waits, as far as the device takes it now; false on an error.
    bool flush();
    // Drops what waits to go out, here and in the device.
    void clearOutput();

    Error error() const { return error_; }
    QString errorString() const { return errorString_; }
    void clearError();

Q_SIGNALS:
    void readyRead();
    void errorOccurred(kva::SerialDevice::Error error);

private:
    void fail(Error e, const QString& text);
    Error errorOf(int errorNumber, Error otherwise) const;
    void readNow();
    bool writeWaiting();
    bool apply(const LineSettings& s);

    int fd_ = -1;
    std::unique_ptr<DeviceLock> lock_;
    LineSettings settings_;
    QByteArray buffer_;
    QByteArray waiting_;  // written, not yet taken by the device
    qint64 readCap_ = 0;
    QSocketNotifier* readNote_ = nullptr;
    QSocketNotifier* writeNote_ = nullptr;
    bool restore_ = false;       // the settings found at the open are put back at the close
    unsigned char saved_[64] {}; // those settings (the kernel's termios2)
    Error error_ = Error::None;
    QString errorString_;
};

} // namespace kva
