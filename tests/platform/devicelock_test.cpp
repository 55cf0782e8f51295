// Serial lines' lock files as other programs leave them, and what the system
// tells of the hardware behind a device.
#include "platform/devicelock.h"
#include "platform/serialadapters.h"
#include "platform/serialdevice.h"
#include "tests/support/envfor.h"
#include "tests/support/fakesys.h"
#include "tests/support/otherterminal.h"
#include "tests/support/ownpty.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kva;

namespace {

// The id of a process that ended.
qint64 goneProcess() {
    QProcess p;
    p.start("true");
    if (!p.waitForStarted(kva::test::longEnough())) return 0;
    const qint64 pid = p.processId();
    p.waitForFinished(kva::test::longEnough());
    return pid;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What `run` says (*said) and its exit code, run in a child process as the
// user (and group) `user`; -1 when the child did not end by itself, 126 when
// it could not become that user.
struct ChildSaid {
    int code = -1;
    QByteArray said;
};
ChildSaid runAs(uid_t user, const std::function<int(QByteArray*)>& run) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgid(gid_t(user)) != 0 || ::setuid(user) != 0) ::_exit(126);
        QByteArray said;
        const int code = run(&said);
        (void)!::write(out[1], said.constData(), size_t(said.size()));
        ::_exit(code);
    }
    ::close(out[1]);
    ChildSaid r;
    char buf[1024];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.said.append(buf, n);
    ::close(out[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    return r;
}

// A lock file as the program that wrote it left it.
enum class Form { TenDigits, WithProgramName, Binary };
QByteArray classicLock(Form form, qint64 pid) {
    switch (form) {
    case Form::TenDigits: return QString("%1\n").arg(pid, 10).toLatin1();
    case Form::WithProgramName: return QString("%1 minicom root\n").arg(pid, 10).toLatin1();
    case Form::Binary: {
        const qint32 id = qint32(pid);
        return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
    }
    }
    return {};
}

} // namespace

// A lock of a program that holds no flock (UUCP-style: the id alone, as ten
// digits, with its program's name, or as four bytes of binary) stands while
// its process lives, and is then neither removed nor written over; once its
// process is gone it is taken over where it stands.
TEST(LockFiles, AClassicLockStandsWhileItsProcessLivesAndIsNeverTouched) {
    QTemporaryDir dir;
    const qint64 gone = goneProcess();
    ASSERT_GT(gone, 0);
    for (Form form : {Form::TenDigits, Form::WithProgramName, Form::Binary}) {
        for (bool lives : {true, false}) {
            SCOPED_TRACE(testing::Message() << "form " << int(form) << (lives ? ", process lives" : ", gone"));
            const QString path = dir.filePath("LCK..ttyS4");
            const QByteArray left = classicLock(form, lives ? 1 : gone);
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(left);
            }
            const ino_t inode = inodeOf(path);
            EXPECT_EQ(LockFile::holder(path), lives ? "process 1; lock file " + path : QString());
            QString why;
            bool held = false;
            std::unique_ptr<LockFile> lock = LockFile::take(path, &why, &held);
            if (lives) {
                EXPECT_FALSE(lock);
                EXPECT_TRUE(held);
                EXPECT_EQ(why, "process 1; lock file " + path);
                EXPECT_EQ(contentOf(path), left);
                EXPECT_EQ(inodeOf(path), inode);
                QFile::remove(path);
            } else {
                ASSERT_TRUE(lock) << why.toStdString();
                EXPECT_TRUE(contentOf(path).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
                lock.reset();
                EXPECT_FALSE(QFile::exists(path));
            }
        }
    }
}

// A console's lock file may be taken over by a console of another user once
// its owner is gone: the lock folder is sticky, so the file is made writable
// by everyone whatever the umask. A stale file of another user that may not
// be written (an earlier console's, a terminal program's) is not taken: it
// would go on naming its dead owner, and the next program to look would take
// the line. The refusal names the file, its owner and how to clear it.
TEST(LockFiles, AreLeftForAnotherUsersConsole) {
    QTemporaryDir dir;
    // Sticky and open to all, as the system's lock folder is.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString path = dir.filePath("LCK.188.000");
    const mode_t before = ::umask(022);
    std::unique_ptr<LockFile> lock = LockFile::take(path, nullptr);
    ::umask(before);
    ASSERT_TRUE(lock);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    // Held through flock: another taker (another descriptor) is refused.
    bool held = false;
    EXPECT_FALSE(LockFile::take(path, nullptr, &held));
    EXPECT_TRUE(held);
    EXPECT_FALSE(LockFile::holder(path).isEmpty());
    lock.reset();
    EXPECT_FALSE(QFile::exists(path));

    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to be made";
    // Stale files of another user, 0644: an earlier console's, and a
    // terminal program's of one line.
    const qint64 gone = goneProcess();
    for (const QByteArray& left : {QByteArray::number(gone) + "\nGatemind\nhost\n\n\n", classicLock(Form::TenDigits, gone)}) {
        SCOPED_TRACE(left.toStdString());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(left);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        // A third user is refused.
        const ChildSaid third = runAs(65533, [&](QByteArray* why) {
            QString text;
            bool heldThere = true;
            if (LockFile::take(path, &text, &heldThere)) return 1;
            *why = text.toUtf8();
            return heldThere ? 2 : 0;
        });
        const QByteArray& said = third.said;
        EXPECT_EQ(third.code, 0) << said.toStdString();
        EXPECT_TRUE(said.startsWith("the lock file " + QFile::encodeName(path) + " is stale (process " +
                                    QByteArray::number(gone)))
            << said.toStdString();
        EXPECT_TRUE(said.contains("belongs to user nobody")) << said.toStdString();
        EXPECT_TRUE(said.contains("remove it as nobody or as root (rm " + QFile::encodeName(path) + ")"))
            << said.toStdString();
        EXPECT_EQ(contentOf(path), left);
        // A console of root takes it over: it may write it.
        std::unique_ptr<LockFile> taken = LockFile::take(path, nullptr);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(contentOf(path).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
        taken.reset();
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A live lock of the same name in another of the system's lock folders (a
// program that may not write /var/lock keeps its locks in /tmp) is honoured.
TEST(LockFiles, ALiveLockInAnotherOfTheSystemsFoldersIsHonoured) {
    const QByteArray own = qgetenv("KVA_LOCK_DIR");
    qunsetenv("KVA_LOCK_DIR");
    const QStringList folders = lockFolders();
    qputenv("KVA_LOCK_DIR", own);
    const QString first = QFileInfo(lockFilePath("LCK..")).path();
    QString other;
    for (const QString& f : folders)
        if (QFileInfo(f).isWritable() && QFileInfo(f).canonicalFilePath() != QFileInfo(first).canonicalFilePath()) {
            other = f;
            break;
        }
    if (first.isEmpty() || other.isEmpty()) GTEST_SKIP() << "no second lock folder may be written here";
    // A device no machine has: its lock names are this test's own.
    const DeviceId id{QStringLiteral("/dev/kva-test-%1").arg(::getpid()), quint64(makedev(4000, ::getpid() % 1000000)),
                      0, QString()};
    const QString elsewhere = other + "/" + deviceLockName(id.number);
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(classicLock(Form::TenDigits, 1));
    }
    qunsetenv("KVA_LOCK_DIR");
    QString why;
    bool held = false;
    std::unique_ptr<DeviceLock> lock = DeviceLock::take(id, id.node, &why, &held);
    const bool lockedWhileHeld = lock != nullptr;
    lock.reset();
    QFile::remove(elsewhere);
    std::unique_ptr<DeviceLock> free = DeviceLock::take(id, id.node, nullptr);
    const bool lockedOnceFree = free != nullptr;
    free.reset();
    qputenv("KVA_LOCK_DIR", own);
    EXPECT_FALSE(lockedWhileHeld);
    EXPECT_TRUE(held);
    EXPECT_TRUE(why.contains("process 1; lock file " + elsewhere)) << why.toStdString();
    EXPECT_TRUE(lockedOnceFree);
    EXPECT_FALSE(QFile::exists(first + "/" + deviceLockName(id.number)));
}

namespace {
using kva::test::FakeSys;
using kva::test::OtherTerminal;
quint64 dev(int major, int minor) { return quint64(makedev(major, minor)); }
} // namespace

// An adapter is known by its serial number wherever it is plugged in and
// under whichever node; one without a serial number by the hub port it is
// in; each port of a multi-port adapter is its own; a pseudo-terminal is
// nothing the system knows. Adapters of one batch of clones share their
// serial number: while two of them are plugged in, only the hub port tells
// them apart, and a record of one made without its port is neither.
TEST(DeviceHardware, TellsOneAdapterFromAnother) {
    // The machine's record of adapters of this test's own.
    QTemporaryDir locks;
    const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
    FakeSys sys;
    sys.usbPort("1-2", "0403", "6001", "A10K3XQ5", "1.0", 0, "ttyUSB0", 0);
    sys.usbPort("1-3", "0403", "6001", "B77Q0PZ1", "1.0", 0, "ttyUSB2", 2);  // another of its kind
    sys.usbPort("1-5.1", "1a86", "7523", "", "1.0", 0, "ttyUSB3", 3);        // no serial number
    sys.usbPort("1-5.2", "1a86", "7523", "", "1.0", 0, "ttyUSB4", 4);        // another in the next port
    sys.usbPort("1-6", "0403", "6011", "FT4X01", "1.1", 0, "ttyUSB5", 5);    // two ports of one adapter
    sys.usbPort("1-6", "0403", "6011", "FT4X01", "1.2", 0, "ttyUSB6", 6);
    sys.builtIn("pnp0/00:05", "ttyS0", 64);
    const auto at = [&](int minor, int major = 188) {
        DeviceId id{QString("/dev/x%1").arg(minor), dev(major, minor), 0, QString()};
        id.hardware = hardwareOf(id.number, sys.root(), &id.twinned);
        return id;
    };

    const DeviceId first = at(0);
    EXPECT_EQ(first.hardware, "usb 0403:6001 serial A10K3XQ5 interface 1.0 port 0 at 1-2");
    EXPECT_FALSE(first.twinned);
    EXPECT_TRUE(at(2).knownOther(first, AdapterLine{}));
    EXPECT_EQ(at(3).hardware, "usb 1a86:7523 at 1-5.1 interface 1.0 port 0");
    EXPECT_TRUE(at(4).knownOther(at(3), AdapterLine{}));
    EXPECT_TRUE(at(6).knownOther(at(5), AdapterLine{}));
    EXPECT_EQ(at(64, 4).hardware, "at pnp0/00:05 ttyS0");
    EXPECT_EQ(at(5, 136).hardware, "");
    // Put back elsewhere, under another node: the same adapter, and so it
    // is by a record made before records held the hub port.
    const QString recordedWithoutPort = "usb 0403:6001 serial A10K3XQ5 interface 1.0 port 0";
    sys.unplug("1-2");
    sys.usbPort("1-4", "0403", "6001", "A10K3XQ5", "1.0", 0, "ttyUSB1", 1);
    const DeviceId moved = at(1);
    EXPECT_TRUE(moved.knownSame(first, AdapterLine{}));
    EXPECT_TRUE(sameHardware(recordedWithoutPort, moved, AdapterLine{}));

    // A clone of the same number plugged in: each is known by its port.
    sys.usbPort("1-7", "0403", "6001", "A10K3XQ5", "1.0", 0, "ttyUSB7", 7);
    const DeviceId clone = at(7), original = at(1);
    EXPECT_TRUE(clone.twinned);
    EXPECT_TRUE(original.twinned);
    EXPECT_TRUE(original.knownSame(moved, AdapterLine{}));
    EXPECT_TRUE(clone.knownOther(moved, AdapterLine{}));
    EXPECT_TRUE(clone.knownOther(first, AdapterLine{}));
    EXPECT_TRUE(original.knownOther(first, AdapterLine{}));
    EXPECT_FALSE(sameHardware(recordedWithoutPort, original, AdapterLine{}));
    EXPECT_FALSE(sameHardware(recordedWithoutPort, clone, AdapterLine{}));
    // The two swapped between their ports: neither is taken for the other.
    sys.unplug("1-4");
    sys.unplug("1-7");
    sys.usbPort("1-7", "0403", "6001", "A10K3XQ5", "1.0", 0, "ttyUSB1", 1);
    sys.usbPort("1-4", "0403", "6001", "A10K3XQ5", "1.0", 0, "ttyUSB7", 7);
    EXPECT_TRUE(at(1).knownOther(original, AdapterLine{}));
    EXPECT_TRUE(at(7).knownOther(clone, AdapterLine{}));
    EXPECT_TRUE(at(7).knownSame(original, AdapterLine{}));

    // The machine's own pseudo-terminals.
    const kva::test::OwnPty own;
    ASSERT_FALSE(own.node.isEmpty());
    const DeviceId pty = deviceAt(own.node);
    ASSERT_TRUE(pty.found());
    EXPECT_EQ(pty.hardware, "");
}

// Adapters of one serial number on one machine. One found in another port
// than a line's record names is that line's adapter moved only where nothing
// says a twin of it exists: two seen plugged in at once (noted by whoever
// looked, and kept after both were let go), or another line recorded on one
// in another port. The line's own note, and another line's on the very port
// recorded, say nothing of a twin.
TEST(DeviceHardware, AMovedAdapterIsTheLinesOnlyWhileNoTwinOfItIsKnown) {
    const QString a = "usb 0403:6001 serial A50285BI interface 1.0 port 0";
    const QString atA = a + " at 1-2", atB = a + " at 1-3", moved = a + " at 1-4";
    const QString lineA = "siteA COM1", lineB = "siteB COM1", lineA2 = "siteA COM2";
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> lines;  // noted before
        QString recorded;                      // lineA's record
        bool same;
    };
    const Case cases[] = {
        {"nothing noted", {}, atA, true},
        {"its own line's note alone", {{lineA, atA}}, atA, true},
        {"another line on the very port recorded", {{lineA, atA}, {lineB, atA}}, atA, true},
        {"another site's line in another port", {{lineA, atA}, {lineB, atB}}, atA, false},
        {"another COM port's line in another port", {{lineA2, atB}}, atA, false},
        {"another line in a port not recorded", {{lineB, a}}, atA, false},
        {"a record without the port, nothing noted", {}, a, true},
        {"a record without the port, another line on one", {{lineB, atA}}, a, false},
        {"another serial number elsewhere", {{lineB, "usb 0403:6001 serial B0000001 interface 1.0 port 0 at 1-3"}},
         atA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir locks;
        const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
        if (!c.lines.isEmpty()) {
            ASSERT_EQ(noteAdapters({c.lines, {}}), "");
        }
        const DeviceId now{"/dev/ttyUSB0", dev(188, 0), 0, moved};
        EXPECT_EQ(sameHardware(c.recorded, now, {lineA, {}}), c.same);
        const AdapterLine line{lineA, {}};
        EXPECT_EQ(twinEvidence(c.recorded, line).isEmpty(), c.same) << twinEvidence(c.recorded, line).toStdString();
        // The adapter where its record says is its own whatever is noted.
        EXPECT_TRUE(sameHardware(c.recorded, DeviceId{"/dev/ttyUSB0", dev(188, 0), 0, c.recorded}, line));
    }

    // Seen plugged in together by whoever looked at one of them (a real
    // node, its number the adapter's in the system's tree), then one of them
    // gone: neither is taken for the other in another port, by a record
    // with its port or without, even for a line noted nowhere.
    QTemporaryDir locks;
    const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
    FakeSys sys;
    const kva::test::EnvFor tree("KVA_SYS_DIR", sys.root());
    const kva::test::OwnPty own;
    ASSERT_FALSE(own.node.isEmpty());
    const DeviceId pty = deviceAt(own.node);
    ASSERT_TRUE(pty.found());
    const int maj = int(major(dev_t(pty.number))), min = int(minor(dev_t(pty.number)));
    sys.usbPort("1-2", "0403", "6001", "A50285BI", "1.0", 0, "ttyUSB0", min, maj);
    const DeviceId lone = deviceAt(own.node);
    EXPECT_EQ(lone.hardware, atA);
    EXPECT_FALSE(lone.twinned);
    EXPECT_EQ(twinEvidence(atA, AdapterLine{lineA, {}}), "");
    sys.usbPort("1-3", "0403", "6001", "A50285BI", "1.0", 0, "ttyUSB1", min + 1, maj);
    EXPECT_TRUE(deviceAt(own.node).twinned);
    sys.unplug("1-2");
    sys.unplug("1-3");
    sys.usbPort("1-3", "0403", "6001", "A50285BI", "1.0", 0, "ttyUSB0", min, maj);
    const DeviceId other = deviceAt(own.node);
    EXPECT_EQ(other.hardware, atB);
    EXPECT_FALSE(other.twinned);
    EXPECT_FALSE(sameHardware(atA, other, AdapterLine{lineA, {}}));
    EXPECT_FALSE(sameHardware(a, other, AdapterLine{lineA, {}}));
    EXPECT_FALSE(sameHardware(atA, other, AdapterLine{}));
    EXPECT_EQ(twinEvidence(atA, AdapterLine{lineA, {}}),
              "two adapters of serial number A50285BI were seen plugged in at once on this machine");
    EXPECT_TRUE(sameHardware(atB, other, AdapterLine{lineA, {}}));
}

// Whatever stands at the machine's record's name (any user may put
// something there in the lock folder), a twin the console's own records
// know of keeps a moved adapter of that serial number off the line, and so
// does another of its lines recorded in another port; nothing there is
// followed, waited on, written or cut, and the note says why it failed and
// the cure. Without such a record of its own, a lone adapter moved is the
// line's own as before.
TEST(DeviceHardware, TheConsolesOwnRecordsOfItsLinesCountWhereTheMachinesRecordCannotBeUsed) {
    const QString a = "usb 0403:6001 serial A50285BI interface 1.0 port 0";
    const QString atA = a + " at 1-2", atB = a + " at 1-3";
    const QString lineA = "siteA COM1", lineA2 = "siteA COM2";
    const DeviceId moved{"/dev/ttyUSB0", dev(188, 0), 0, a + " at 1-4"};
    enum class At { Nothing, Link, Pipe, Folder, HeldLock };
    struct Case {
        const char* what;
        At at;
        QString said;  // what the note says after the record's path ("" where it is written)
    };
    const Case cases[] = {
        {"nothing there", At::Nothing, ""},
        {"a symbolic link", At::Link,
         "is a symbolic link, not a plain file: remove it (rm %1, as its owner or as root)"},
        {"a named pipe", At::Pipe, "is a named pipe, not a plain file: remove it (rm %1, as its owner or as root)"},
        {"a folder", At::Folder, "is a folder, not a plain file: remove it (rm -r %1, as its owner or as root)"},
        {"its lock held by another program", At::HeldLock, "is held locked by another program for more than 2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir locks, elsewhere;
        const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
        const QString path = locks.path() + "/kva-serial-adapters";
        const QByteArray p = QFile::encodeName(path);
        // What a link leads to: a file of another's that nothing may touch.
        const QString target = elsewhere.path() + "/someones-file";
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep\n");
        }
        int held = -1;
        switch (c.at) {
        case At::Nothing: break;
        case At::Link: ASSERT_TRUE(QFile::link(target, path)); break;
        case At::Pipe: ASSERT_EQ(::mkfifo(p.constData(), 0666), 0); break;
        case At::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
        case At::HeldLock:
            ASSERT_EQ(noteAdapters({{{"siteB COM1", atB}}, {}}), "");
            // Read under it, not written.
            held = ::open(p.constData(), O_RDONLY);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_SH), 0);
            break;
        }
        const AdapterRecords marked{{{lineA, atA}}, {atA}};
        const QString note = noteAdapters(marked);
        const QString said = c.said.contains("%1") ? c.said.arg(path) : c.said;
        EXPECT_EQ(note, said.isEmpty() ? QString() : "the machine's record of serial adapters " + path + " " + said);
        EXPECT_FALSE(sameHardware(atA, moved, {lineA, marked}));
        EXPECT_NE(twinEvidence(atA, {lineA, marked}), "");
        EXPECT_FALSE(sameHardware(atA, moved, {lineA, {{{lineA, atA}, {lineA2, atB}}, {}}}));
        if (held >= 0) ::close(held);
        // Nothing of its own says a twin exists: the lone adapter moved.
        if (c.at != At::Nothing && c.at != At::HeldLock) {
            EXPECT_TRUE(sameHardware(atA, moved, {lineA, {{{lineA, atA}}, {}}}));
        }
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "keep\n");
        struct stat st {};
        ASSERT_EQ(::lstat(p.constData(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.at == At::Link);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.at == At::Pipe);
        EXPECT_EQ(S_ISDIR(st.st_mode), c.at == At::Folder);
    }
}

// The machine's record of adapters is a file any program may write: what
// it holds is read at most in part, whatever its size, and a note replaces
// what cannot be read; another program holding its lock past the wait is
// named by a failed note, never waited on for ever.
TEST(DeviceHardware, TheMachinesRecordOfAdaptersStaysBounded) {
    QTemporaryDir locks;
    const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
    const QString path = locks.path() + "/kva-serial-adapters";
    {
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray(1000, 'x') + "\n";
        for (int i = 0; i < 4096; ++i) junk.write(line);
    }
    const QString atA = "usb 0403:6001 serial A50285BI interface 1.0 port 0 at 1-2";
    EXPECT_EQ(twinEvidence(atA, AdapterLine{"siteA COM1", {}}), "");
    // Hundreds of lines of consoles: the oldest go first.
    for (int i = 0; i < 1000; i += 100) {
        QList<QPair<QString, QString>> lines;
        for (int j = i; j < i + 100; ++j)
            lines.append({QString("site%1 COM1").arg(j), QString("usb 0403:6001 serial S%1 interface 1.0 port 0 at 1-2").arg(j)});
        ASSERT_EQ(noteAdapters({lines, {}}), "");
    }
    EXPECT_LT(QFileInfo(path).size(), 256 * 1024);
    EXPECT_NE(twinEvidence("usb 0403:6001 serial S999 interface 1.0 port 0 at 1-3", AdapterLine{"x", {}}), "");
    EXPECT_EQ(twinEvidence("usb 0403:6001 serial S0 interface 1.0 port 0 at 1-3", AdapterLine{"x", {}}), "");

    // Held by another program (a lock of another opening is another's to
    // flock): the note fails after its wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(noteAdapters({{{"siteZ COM1", atA}}, {}}), "the machine's record of serial adapters " + path +
                                                             " is held locked by another program for more than 2 s");
    ::close(fd);
    EXPECT_EQ(noteAdapters({{{"siteZ COM1", atA}}, {}}), "");
    EXPECT_NE(twinEvidence("usb 0403:6001 serial A50285BI interface 1.0 port 0 at 1-4", {"siteA COM1", {}}), "");
}

namespace {

// A folder any user may read.
QString openFolder(const QTemporaryDir& dir) {
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    return dir.path();
}

} // namespace

// A serial line is never had by this suite and a terminal program of
// another maker at once, whichever locks it first, by whichever of the names
// that lead to it each uses (the node, a udev by-id link in the device
// folder, a site's link elsewhere, a link a udev rule of the site's makes
// beside the nodes, a relative name from inside the by-id folder): one that
// locks the device itself, one that writes a lock file of one line under
// the name it was given (by its place in the device folder, as minicom), and
// one that writes it under the base name of that name alone (as cu), run as
// root and as a user; and, as a user, one that locks it in no way at all or
// by a link the console was never given, which the console's exclusive open
// keeps off. Once it quits the line opens at once; one that was killed
// leaves a stale lock file, which a console of root takes over. A console
// run as a user is refused beside one of root's too.
TEST(OtherTerminals, NeverHaveALineThisSuiteHas) {
    kva::test::OwnPty pty;
    ASSERT_FALSE(pty.node.isEmpty());
    QTemporaryDir devices, site;
    const QString byId = openFolder(devices) + "/serial/by-id/usb-KVA_Test_Adapter_T0001-if00-port0";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(byId).path()));
    ASSERT_TRUE(QFile::link(pty.node, byId));
    const QString siteLink = openFolder(site) + "/door-line";
    ASSERT_TRUE(QFile::link(pty.node, siteLink));
    const QString ruleLink = devices.path() + "/door-rule";
    ASSERT_TRUE(QFile::link(pty.node, ruleLink));
    // A lock folder as the system's, sticky and open to every user.
    QTemporaryDir locks;
    ASSERT_EQ(::chmod(QFile::encodeName(locks.path()).constData(), 01777), 0);
    const kva::test::EnvFor deviceFolder("KVA_DEV_DIR", devices.path()), lockFolder("KVA_LOCK_DIR", locks.path());
    const QStringList names{pty.node, byId, siteLink, ruleLink};
    const QString byIdFolder = QFileInfo(byId).path(), relative = "./" + QFileInfo(byId).fileName();
    struct Way {
        const char* mode;
        QString name;
        QString folder{};  // its working folder; empty: this process's
    };
    const Way ways[] = {{"--flock", pty.node},          {"--flock", siteLink},
                        {"--lock-file", pty.node},      {"--lock-file", byId},
                        {"--lock-file", siteLink},      {"--lock-file", ruleLink},
                        {"--lock-file", relative, byIdFolder},
                        {"--base-name", pty.node},      {"--base-name", byId},
                        {"--base-name", ruleLink},      {"--base-name", relative, byIdFolder},
                        {"--open", pty.node},           {"--open", siteLink}};
    const auto lockless = [](const Way& way) { return std::strcmp(way.mode, "--open") == 0; };
    std::vector<uid_t> users{0};
    if (::geteuid() == 0) {
        users.push_back(64123);  // no account has it: the rights of the device's and the lock folder's modes
        ASSERT_EQ(::chmod(QFile::encodeName(pty.node).constData(), 0666), 0);
    }
    for (uid_t user : users) {
        int next = 0;
        for (const Way& way : ways) {
            if (lockless(way)) continue;
            SCOPED_TRACE(testing::Message() << way.mode << " " << way.name.toStdString() << " as " << user);
            // It first: refused by every name, and the program named.
            OtherTerminal other;
            ASSERT_TRUE(other.start(way.mode, way.name, user, way.folder)) << other.said().toStdString();
            for (const QString& name : names) {
                SerialDevice line;
                EXPECT_FALSE(line.open(name, LineSettings{})) << "by " << name.toStdString();
                EXPECT_EQ(line.error(), SerialDevice::Error::Held) << line.errorString().toStdString();
                EXPECT_TRUE(line.errorString().contains(QString("(process %1").arg(other.pid())))
                    << line.errorString().toStdString();
            }
            other.end();
            SerialDevice line;
            EXPECT_TRUE(line.open(names[next++ % names.size()], LineSettings{})) << line.errorString().toStdString();
        }
        // This suite first, by each name: the program is refused by each of
        // its. A lock file under a link elsewhere that this suite was not
        // given is one it cannot know of, and a program that locks not at
        // all looks for none: as root (whom an exclusive open does not keep
        // off) either has the line beside it.
        for (int by = 0; by < names.size(); ++by) {
            const QString& name = names[by];
            SerialDevice line;
            ASSERT_TRUE(line.open(name, LineSettings{})) << line.errorString().toStdString();
            for (const Way& way : ways) {
                const bool unknownLink = way.name == siteLink && by != 2 && std::strcmp(way.mode, "--flock") != 0;
                if (user == 0 && (unknownLink || lockless(way))) continue;
                OtherTerminal other;
                EXPECT_FALSE(other.start(way.mode, way.name, user, way.folder))
                    << "this suite by " << name.toStdString() << ", it " << way.mode << " by "
                    << way.name.toStdString() << " as " << user;
                EXPECT_TRUE(other.said().startsWith("busy: ")) << other.said().toStdString();
            }
        }
        // Killed, it leaves its lock file naming a gone process: stale.
        OtherTerminal killed;
        ASSERT_TRUE(killed.start("--lock-file", siteLink, user)) << killed.said().toStdString();
        killed.kill();
        const QString left = lockFilePath("LCK..door-line");
        ASSERT_TRUE(QFile::exists(left));
        {
            SerialDevice line;
            EXPECT_TRUE(line.open(siteLink, LineSettings{})) << line.errorString().toStdString();
            EXPECT_TRUE(contentOf(left).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
        }
        EXPECT_FALSE(QFile::exists(left));
    }
    if (::geteuid() != 0) return;
    // A console run as a user beside a program of root's given the line by
    // the site's link: the user may not see what root's process has open,
    // but its command line names the link its lock file is for.
    OtherTerminal rootsTerminal;
    ASSERT_TRUE(rootsTerminal.start("--lock-file", siteLink)) << rootsTerminal.said().toStdString();
    for (const QString& name : names) {
        const ChildSaid user = runAs(64123, [&](QByteArray* why) {
            QString text;
            if (DeviceLock::take(deviceAt(name), name, &text)) return 1;
            *why = text.toUtf8();
            return 0;
        });
        EXPECT_EQ(user.code, 0) << "by " << name.toStdString() << ": " << user.said.toStdString();
        EXPECT_TRUE(user.said.contains("(process " + QByteArray::number(rootsTerminal.pid()) + "; lock file "))
            << user.said.toStdString();
    }
}

namespace {

// A console of this suite on another line, as a process of its own: it
// locks its device by the name it is given, says so, and keeps the lock
// until it is let go (or fails to lock it, and says why).
class ConsoleElsewhere {
public:
    explicit ConsoleElsewhere(const QString& name) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            QString why;
            const std::unique_ptr<DeviceLock> lock = DeviceLock::take(deviceAt(name), name, &why);
            const QByteArray said = lock ? QByteArray("ready") : why.toUtf8();
            (void)!::write(up[1], said.constData(), size_t(said.size()));
            ::close(up[1]);
            char c;
            while (lock && ::read(down[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        release_ = down[1];
        char buf[1024];
        for (ssize_t n; (n = ::read(up[0], buf, sizeof buf)) > 0;) said_.append(buf, n);
        ::close(up[0]);
    }
    ~ConsoleElsewhere() { end(); }
    bool holds() const { return said_ == "ready"; }
    QByteArray said() const { return said_; }
    qint64 pid() const { return pid_; }
    // It lets its line go and ends.
    void end() {
        if (release_ >= 0) ::close(std::exchange(release_, -1));
        if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    QByteArray said_;
};

QByteArray firstLine(const QString& path) { return contentOf(path).split('\n').value(0).trimmed(); }

} // namespace

// Two sites' lines on two devices named by links of one name in two folders
// ("A/door-line", "B/door-line") share that name's lock file. It is the
// device's whose holder has it: a console of the other line (which writes
// its device into it) or a terminal program given the other line's link
// does not keep this line closed, and this console takes the file once they
// let it go; whichever opens first, each has its own line, a console run
// as a user beside one of root's too. A lock of that
// name whose program was given this line's link, or one nothing is known
// of, keeps it closed.
TEST(LockFiles, ANameSharedByTwoDevicesIsItsHoldersDevices) {
    const kva::test::OwnPty a, b;
    ASSERT_FALSE(a.node.isEmpty());
    ASSERT_FALSE(b.node.isEmpty());
    QTemporaryDir site, locks;
    ASSERT_EQ(::chmod(QFile::encodeName(locks.path()).constData(), 01777), 0);
    const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", locks.path());
    ASSERT_TRUE(QDir(site.path()).mkpath("A") && QDir(site.path()).mkpath("B"));
    const QString lineA = site.filePath("A/door-line"), lineB = site.filePath("B/door-line");
    ASSERT_TRUE(QFile::link(a.node, lineA));
    ASSERT_TRUE(QFile::link(b.node, lineB));
    const QString shared = locks.filePath("LCK..door-line");
    const QByteArray self = QByteArray::number(qint64(::getpid()));

    // The other line's console first.
    {
        ConsoleElsewhere other(lineB);
        ASSERT_TRUE(other.holds()) << other.said().toStdString();
        ASSERT_EQ(firstLine(shared), QByteArray::number(other.pid()));
        SerialDevice line;
        ASSERT_TRUE(line.open(lineA, LineSettings{})) << line.errorString().toStdString();
        EXPECT_EQ(line.lockNote(), "");
        EXPECT_EQ(firstLine(shared), QByteArray::number(other.pid()));
        other.end();
        line.takeLeftLocks();
        EXPECT_EQ(firstLine(shared), self);
        // This one first: the other line's console has its own line.
        ConsoleElsewhere second(lineB);
        EXPECT_TRUE(second.holds()) << second.said().toStdString();
    }
    EXPECT_FALSE(QFile::exists(shared));
    // A console run as a user beside root's console of the other line,
    // whose descriptors it may not see: the file says whose device it is.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(a.node).constData(), 0666), 0);
        openFolder(site);
        ConsoleElsewhere roots(lineB);
        ASSERT_TRUE(roots.holds()) << roots.said().toStdString();
        const ChildSaid user = runAs(64123, [&](QByteArray* why) {
            SerialDevice line;
            if (line.open(lineA, LineSettings{})) return 0;
            *why = line.errorString().toUtf8();
            return 1;
        });
        EXPECT_EQ(user.code, 0) << user.said.toStdString();
        EXPECT_EQ(firstLine(shared), QByteArray::number(roots.pid()));
    }

    // Terminal programs' locks of that name, and one nothing is known of.
    QProcess unknown;
    unknown.start("sleep", {"60"});
    ASSERT_TRUE(unknown.waitForStarted(kva::test::longEnough()));
    struct Holder {
        const char* what;
        QString given;  // empty: the process nothing is known of
        bool keepsOff;
    };
    for (const Holder& h : {Holder{"a program given the other line", lineB, false},
                            Holder{"a program given this line", lineA, true},
                            Holder{"a process nothing is known of", QString(), true}}) {
        SCOPED_TRACE(h.what);
        OtherTerminal program;
        if (!h.given.isEmpty()) {
            ASSERT_TRUE(program.start("--lock-file", h.given)) << program.said().toStdString();
        } else {
            QFile f(shared);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(classicLock(Form::TenDigits, unknown.processId()));
        }
        const QByteArray left = contentOf(shared);
        SerialDevice line;
        EXPECT_EQ(line.open(lineA, LineSettings{}), !h.keepsOff) << line.errorString().toStdString();
        if (h.keepsOff) {
            EXPECT_EQ(line.error(), SerialDevice::Error::Held);
            EXPECT_TRUE(line.errorString().contains("; lock file " + shared)) << line.errorString().toStdString();
        }
        EXPECT_EQ(contentOf(shared), left);
        line.close();
        program.end();
        QFile::remove(shared);
    }
    unknown.kill();
    unknown.waitForFinished(kva::test::longEnough());
}

// A lock folder this user may not keep lock files in (missing, or root's
// alone for a console run as a user): the line is opened all the same, held
// by the lock on the device and its exclusive open, and lockNote() names the
// folder and the cure.
TEST(LockFiles, AFolderThatMayNotBeWrittenIsNamed) {
    kva::test::OwnPty pty;
    ASSERT_FALSE(pty.node.isEmpty());
    QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-folder");
    const kva::test::EnvFor lockFolder("KVA_LOCK_DIR", missing);
    {
        SerialDevice line;
        ASSERT_TRUE(line.open(pty.node, LineSettings{})) << line.errorString().toStdString();
        EXPECT_TRUE(line.lockNote().startsWith(QString("its lock files cannot be kept where terminal programs look for "
                                                       "them: the lock folder %1 is missing: make it (mkdir -m 1777 "
                                                       "%1). Meanwhile no lock file keeps those programs off it")
                                                   .arg(missing)))
            << line.lockNote().toStdString();
        OtherTerminal other;
        EXPECT_FALSE(other.start("--flock", pty.node));
    }
    if (::geteuid() != 0) return;
    // Root's folder, and a console run as a user.
    const QString rootsOnly = openFolder(dir);
    const kva::test::EnvFor rootsFolder("KVA_LOCK_DIR", rootsOnly);
    ASSERT_EQ(::chmod(QFile::encodeName(pty.node).constData(), 0666), 0);
    const ChildSaid user = runAs(64123, [&](QByteArray* note) {
        SerialDevice line;
        if (!line.open(pty.node, LineSettings{})) {
            *note = line.errorString().toUtf8();
            return 1;
        }
        *note = line.lockNote().toUtf8();
        // A program of that user that locks it in no way is kept off.
        return ::open(QFile::encodeName(pty.node).constData(), O_RDWR | O_NOCTTY) < 0 && errno == EBUSY ? 0 : 2;
    });
    EXPECT_EQ(user.code, 0) << user.said.toStdString();
    EXPECT_TRUE(user.said.contains(QString("this user (64123) may not write the lock folder %1 (user root's, mode 0755): "
                                           "let every user write it (chmod 1777 %1), or add 64123 to a group that may")
                                       .arg(rootsOnly)
                                       .toUtf8()))
        << user.said.toStdString();
}
