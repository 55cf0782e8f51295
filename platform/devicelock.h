#pragma once
// A serial line's device, whatever name reaches it, and the locks that keep
// it to one program at a time.
//
// Many names reach one device: its node (/dev/ttyUSB0), a udev link
// (/dev/serial/by-id/...), a link of the operator's, a relative path, a path
// with "..". The device is known by what they lead to: the node with every
// link and ".." resolved, and its device number. When its node was made tells
// a device that came (back) from one that was there all along; what the
// system knows of the hardware behind it (a USB adapter's serial number and
// the port it is plugged into) tells one adapter from another under one node.
//
// Lock files. A program that holds a serial line marks it with a lock file in
// the system's lock folder (/var/lock, /run/lock; $KVA_LOCK_DIR where a site
// keeps them elsewhere), and terminal programs look for theirs under the
// name they were given the line by. A console takes (and so honours) every
// one of them that leads to its device (deviceLockNames):
//   - "LCK.<major>.<minor>" after the device number (the form lockdev uses
//     beside the name), which no second name of the device escapes;
//   - "LCK..<name>" after each name that leads to the device as a terminal
//     program names it (terminalLockName), and by its base name alone as
//     one that keeps only that names it (baseLockName: cu): its node
//     (/dev/ttyUSB0 as "LCK..ttyUSB0"), each udev link under /dev/serial/
//     ("LCK..serial_by-id_usb-..." and "LCK..usb-...") and beside the nodes
//     in /dev (a site's udev rule's "/dev/door-line" as "LCK..door-line"),
//     and the name it was given (a relative one from the working folder)
//     with every link on its way to the node, a path outside /dev by its
//     base name;
//   - "LCK..<the name it was given, less /dev/, '/' as '_'>", as Qt's serial
//     port (so every earlier console) locks it.
// The number comes first, so of two consoles of this suite one gets no
// further than that.
// A name is not the device's own: two sites' lines may be links of one name
// in two folders ("/srv/a/door-line", "/srv/b/door-line"). A live lock of a
// name counts for the device unless it is known to be another device's: a
// console of this suite writes the device its file is for into it (after
// the lines Qt writes), and a terminal program is seen holding another
// device, or was given that name on its command line only for other
// devices. Such a lock is left to that device's holder, and taken once it
// is let go (DeviceLock::takeLeft). A lock nothing tells of counts.
// The first line of a lock file is its owner's process id, as text; the
// oldest programs write it as four bytes of binary instead. A file with more
// lines (ours: pid, program, host, machine id and boot id, as Qt writes
// them) is held through flock(2) by its owner for as long as that process
// lives, stopped or not: a file that nobody holds is stale, whatever process
// its id names now (ids are used again). A file with one line or a binary id
// (UUCP-style locks of other programs, which hold no flock) is held while
// the process it names lives; such a file is never removed nor rewritten
// while it stands.
// A stale file is taken over where it stands: rewritten to name this
// process. One that this user may not write is not taken at all (the next
// program to look would take it for stale and take the line from under the
// console): the line is refused, naming the file, its owner and how to clear
// it. So that a console of another user may take over a console's file once
// its owner is dead (the lock folder is sticky: only a file's owner removes
// it), files are made writable by everyone; one of another user's that this
// process took over stays when it lets it go, left naming a process id that
// no process has, so that every program reads it as stale.
//
// Terminal programs that write no lock file lock the device itself with
// flock(2) instead; a line held open is locked so too (lockDevice), and a
// device another program holds so is not used.
//
// Where this user may not keep lock files in the lock folder (missing,
// root's alone, read-only), the device is locked without them, in the next
// of the system's folders that may be written (where consoles look, not
// terminal programs) or in none, and DeviceLock::note() says so, naming the
// folder and the cure.
#include "platform/lockfolder.h"
#include "platform/serialadapters.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

#include <memory>
#include <utility>
#include <vector>

namespace kva {

struct DeviceId;
// Whether the hardware `before` (a DeviceId's, or as the line `holder`'s
// record has it) is the hardware of `now` as far as the system tells: the
// same text, or the same adapter by its serial number in another hub port
// (or recorded before records held the port) while nothing says that a twin
// of that serial number exists (adapters of one batch of clones share
// theirs: then only the port tells them apart): none plugged in beside it
// now, none seen beside it before, no other line recorded on one in another
// port, by the machine's record or by the line's console's own records
// (twinEvidence, for `line`).
bool sameHardware(const QString& before, const DeviceId& now, const AdapterLine& line);

struct DeviceId {
    QString node;        // the device node, every link and ".." resolved; empty: no character device
    quint64 number = 0;  // its device number (st_rdev)
    qint64 madeNs = 0;   // when its node was made (its status change time), ns since the epoch
    QString hardware;    // what the system knows of the hardware behind it (hardwareOf); empty: nothing
    bool twinned = false; // another adapter of its serial number is plugged in (hardwareOf)
    bool found() const { return !node.isEmpty(); }
    // The same node with the same number (made again or not: an adapter
    // plugged back in comes back so).
    bool sameNode(const DeviceId& o) const { return node == o.node && number == o.number; }
    // The very node the other was: never removed and made again since.
    bool sameMaking(const DeviceId& o) const { return sameNode(o) && madeNs == o.madeNs; }
    // Whether both are known by their hardware, and it is the same: one
    // adapter, under whichever node it came back (sameHardware, for the line
    // that was on `o`).
    bool knownSame(const DeviceId& o, const AdapterLine& line) const {
        return !hardware.isEmpty() && sameHardware(o.hardware, *this, line);
    }
    // Whether what the system knows of the two tells them apart.
    bool knownOther(const DeviceId& o, const AdapterLine& line) const { return !sameHardware(o.hardware, *this, line); }
    // "/dev/pts/5 (136:5)".
    QString text() const;
};

// The path a serial port opens for the device name `name`: a path as it
// stands when it starts with "/", "./" or "../" (the last two from the
// working folder), else the node of that name in /dev ("ttyUSB0").
QString serialLocation(const QString& name);

// The character device that `path` leads to now; none (found() false) when
// it leads nowhere or to something else. stat(2) and the device's entries
// under /sys only: nothing is opened.
DeviceId deviceAt(const QString& path);

// What the system (sysfs, mounted at `sysRoot`; empty: at $KVA_SYS_DIR when
// that is set, a container's or a test's tree, else at /sys) knows of the
// hardware behind
// the character device `number`, as a text that is the same for one piece
// of hardware whenever it comes back and differs for another: for a USB
// adapter "usb <vendor>:<product> serial <number> interface <n>" (and the
// port of a multi-port adapter), then " at <hub port>", the port it is
// plugged into, which tells it from another of its serial number
// (sameHardware), or, when it has no serial number, "usb <vendor>:<product>
// at <hub port> interface <n>"; for a port built into the machine, where it
// sits. Empty when the system knows nothing of it (a pseudo-terminal).
// *twinned: another adapter of its serial number is plugged in too (deviceAt
// notes that in the machine's record of adapters, serialadapters.h).
QString hardwareOf(quint64 number, const QString& sysRoot = QString(), bool* twinned = nullptr);

// When the newest of the symbolic links on the way from `path` to what it
// leads to was made (its status change time, as deviceAt's madeNs): a udev
// link is made again when its adapter comes back. 0 when `path` is no link.
qint64 linkMadeNs(const QString& path);

// The time now on the clock that a node's times are taken from (the
// kernel's coarse real time), ns since the epoch: a node made after this
// reading has a time no earlier than it.
qint64 nodeClockNs();

// The folders whose entries programs name by their path in them: /dev (the
// node /dev/ttyS0 is "ttyS0", the link /dev/serial/by-id/x "serial/by-id/x"),
// whose serial/ folder holds the udev links of serial devices, and
// $KVA_DEV_DIR first when it is set, where device names are kept in a folder
// of their own as well (a container's, a test's).
QStringList deviceFolders();

// "LCK..<path less a leading /dev/, '/' as '_'>": the lock file of a program
// that locks a line by the path it opens it by, as Qt's serial port names it.
QString lineLockName(const QString& path);
// The lock file a terminal program takes for the path it was given: a path
// in one of deviceFolders() by its place there, '/' as '_'
// ("LCK..serial_by-id_usb-x"), any other by its base name ("LCK..door-line").
QString terminalLockName(const QString& path);
// "LCK..<base name of the path>", a relative path from the working folder:
// the lock file of a program that keeps only the base name of the path it
// was given (cu: "LCK..usb-x" for /dev/serial/by-id/usb-x).
QString baseLockName(const QString& path);
// "LCK.<major>.<minor>", each of three digits at least.
QString deviceLockName(quint64 number);
// Every lock file name of the device `id` reached by `location`, in the
// order they are taken: its number's, then its node's, its udev links',
// those of `location` and the links on its way to the node as terminal
// programs name them, and `location`'s as Qt's serial port names it.
QStringList deviceLockNames(const DeviceId& id, const QString& location);

// Locks the opened device `fd` itself, as terminal programs that write no
// lock file do (flock(LOCK_EX | LOCK_NB), let go when the last descriptor of
// this opening closes, or with its process). False when another program
// holds it so: *why names it ("process 1234, term; a lock on the device
// itself"). A device that takes no such lock is used without it.
bool lockDevice(int fd, QString* why);

// One lock file held, released (removed) when destroyed.
class LockFile {
public:
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    // Takes the lock file at `path`: made anew, or a stale one taken over
    // where it stands. Null when another program holds it (*held; *why names
    // its owner and the file: "process 1234, Gatemind; lock file <path>"),
    // when it is stale but this user may not write it (*why names the file,
    // its owner and how to clear it), or when it cannot be made (*why says
    // why).
    // `device`: the device the file is for, written into it.
    static std::unique_ptr<LockFile> take(const QString& path, QString* why, bool* held = nullptr,
                                          const DeviceId* device = nullptr);
    // Whether another program holds the lock file at `path` now, by the same
    // rules, without taking it: its owner and the file as take() names them,
    // or empty when it is stale or missing.
    static QString holder(const QString& path);
    QString path() const { return path_; }

private:
    LockFile(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    QString path_;
    int fd_ = -1;
};

// The lock files of one device (deviceLockNames), taken by every console
// and terminal of this suite before it opens the device, each in the lock
// folder; a live lock of one of those names in another of the system's lock
// folders (where a program that may not write the first one keeps its
// locks) is honoured too. Let go when destroyed.
class DeviceLock {
public:
    // Null and *why (naming the device, the lock file and its owner; *held
    // when another program holds it) when another program holds the device
    // or no lock can be made.
    static std::unique_ptr<DeviceLock> take(const DeviceId& id, const QString& location, QString* why,
                                            bool* held = nullptr);
    // Takes the lock files of its names that another device's holder had
    // when it was taken, as far as they are let go now; how many are left.
    int takeLeft();
    // Why its lock files are not where terminal programs look for them, and
    // the cure; empty when they are.
    QString note() const { return note_; }

private:
    DeviceId id_;
    std::vector<std::unique_ptr<LockFile>> held_;
    QStringList left_;  // paths of lock files of its names that another device's holder has
    QString note_;
};

} // namespace kva
