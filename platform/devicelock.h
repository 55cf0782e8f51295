#pragma once
// A serial line's device, whatever name reaches it, and the locks that keep
// it to one program at a time.
//
// Many names reach one device: its node (/dev/ttyUSB0), a udev link
// (/dev/serial/by-id/...), a link of the operator's, a relative path, a path
// with "..". The device is known by what they lead to: the node with every
// link and ".." resolved, and its device number. When its node was made tells
// a device that came (back) from one that was there all along.
//
// Lock files. A program that holds a serial line marks it with a lock file in
// the system's lock folder (/var/lock, /run/lock):
//   - "LCK..<name>" after the name it opened the line by, less "/dev/", with
//     '/' as '_' (Qt's serial port and every earlier console lock so, and so
//     do the terminal programs that lock /dev/ttyS0 as "LCK..ttyS0");
//   - "LCK.<major>.<minor>" after the device number (the form lockdev uses
//     beside the name), which no second name of the device escapes.
// The first line of a lock file is its owner's process id. A file with more
// lines (ours: pid, program, host, machine id and boot id, as Qt writes
// them) is held through flock(2) by its owner for as long as that process
// lives, stopped or not: a file that nobody holds is stale, whatever process
// its id names now (ids are used again). A file with one line (UUCP-style
// locks of other programs, which hold no flock) is held while the process
// it names lives.
#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace kva {

struct DeviceId {
    QString node;        // the device node, every link and ".." resolved; empty: no character device
    quint64 number = 0;  // its device number (st_rdev)
    qint64 madeNs = 0;   // when its node was made (its status change time), ns since the epoch
    bool found() const { return !node.isEmpty(); }
    // The same node with the same number (made again or not: an adapter
    // plugged back in comes back so).
    bool sameNode(const DeviceId& o) const { return node == o.node && number == o.number; }
    // "/dev/pts/5 (136:5)".
    QString text() const;
};

// The path a serial port opens for the device name `name`: a path as it
// stands when it starts with "/", "./" or "../" (the last two from the
// working folder), else the node of that name in /dev ("ttyUSB0").
QString serialLocation(const QString& name);

// The character device that `path` leads to now; none (found() false) when
// it leads nowhere or to something else. stat(2) only: nothing is opened.
DeviceId deviceAt(const QString& path);

// The time now on the clock that a node's times are taken from (the
// kernel's coarse real time), ns since the epoch: a node made after this
// reading has a time no earlier than it.
qint64 nodeClockNs();

// "LCK..<path less a leading /dev/, '/' as '_'>": the lock file of a program
// that locks a line by the path it opens it by.
QString lineLockName(const QString& path);
// "LCK.<major>.<minor>", each of three digits at least.
QString deviceLockName(quint64 number);
// Where the lock file `name` lives: the first of the system's lock folders
// that holds it already or may be written (the folders and the order Qt's
// serial port keeps, so both look in one place); empty when none may.
QString lockFilePath(const QString& name);

// One lock file held, released (removed) when destroyed.
class LockFile {
public:
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    // Takes the lock file at `path`: made anew, or a stale one taken over
    // where it stands. Null when another program holds it (*held; *why names
    // its owner and the file: "process 1234, Gatemind; lock file <path>") or
    // when it cannot be made (*why says why).
    static std::unique_ptr<LockFile> take(const QString& path, QString* why, bool* held = nullptr);
    QString path() const { return path_; }

private:
    LockFile(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    QString path_;
    int fd_ = -1;
};

// The locks of one device: by its number, and by its node's name unless
// the caller's own open takes that one (a line opened by its node's path).
// Taken in that order by every console, let go when destroyed.
class DeviceLock {
public:
    // Null and *why (naming the device, the lock file and its owner) when
    // another program holds the device or no lock can be made.
    static std::unique_ptr<DeviceLock> take(const DeviceId& id, bool byNodeName, QString* why);

private:
    std::vector<std::unique_ptr<LockFile>> held_;
};

} // namespace kva
