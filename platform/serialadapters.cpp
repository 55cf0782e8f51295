#include "platform/serialadapters.h"

#include "platform/lockfolder.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva {

namespace {

const QString kNotesName = QStringLiteral("kva-serial-adapters");
// Whatever another program left in the file, a reader takes this much of it.
constexpr qint64 kNotesMostBytes = 256 * 1024;
// Each line of a console is one entry, each serial number seen twice one:
// more than a machine has; the oldest go first.
constexpr int kNotesMost = 400;
constexpr int kNotesLockWaitMs = 2000;

const QString kTwinsNote = QStringLiteral("twins");
const QString kLineNote = QStringLiteral("line");

// One entry: "twins <adapter less port>" or "line <holder> <hardware>", each
// field percent-encoded (no blank, tab or line end in it), blank-separated.
struct AdapterNote {
    QString kind;
    QString key;
    QString value;
    bool operator==(const AdapterNote& o) const { return kind == o.kind && key == o.key && value == o.value; }
};

QByteArray noteField(const QString& text) { return QUrl::toPercentEncoding(text); }
QString noteUnfield(const QByteArray& bytes) { return QUrl::fromPercentEncoding(bytes); }

QList<AdapterNote> parseNotes(const QByteArray& bytes) {
    QList<AdapterNote> out;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() == 2 && f[0] == kTwinsNote.toLatin1()) out.append({kTwinsNote, noteUnfield(f[1]), QString()});
        else if (f.size() == 3 && f[0] == kLineNote.toLatin1()) out.append({kLineNote, noteUnfield(f[1]), noteUnfield(f[2])});
    }
    return out;
}

QByteArray notesText(const QList<AdapterNote>& entries) {
    QByteArray out;
    for (const AdapterNote& e : entries) {
        out += e.kind.toLatin1() + ' ' + noteField(e.key);
        if (e.kind == kLineNote) out += ' ' + noteField(e.value);
        out += '\n';
    }
    return out;
}

// flock(2) within the wait, whoever holds it; false when it is not let go.
bool flockWithin(int fd, int how) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited.elapsed() > kNotesLockWaitMs) return false;
        QThread::msleep(5);
    }
}

// What the file open at `fd` holds, at most kNotesMostBytes; a file that is no
// plain file holds nothing.
QByteArray noteBytes(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    QByteArray bytes(qsizetype(qMin<qint64>(st.st_size, kNotesMostBytes)), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// What stands at the record's name `path` that keeps it from being read or
// written (`err`: the errno of the open or of the step that failed, 0 where
// the open succeeded on something other than a plain file), with the cure;
// empty when nothing does (nothing stands there).
QString recordTrouble(const QString& path, int err, bool writing) {
    const QString name = QStringLiteral("the machine's record of serial adapters %1 ").arg(path);
    if (err == ENOENT) return QString();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString what = S_ISLNK(st.st_mode)    ? QStringLiteral("a symbolic link")
                             : S_ISFIFO(st.st_mode) ? QStringLiteral("a named pipe")
                             : S_ISDIR(st.st_mode)  ? QStringLiteral("a folder")
                             : S_ISSOCK(st.st_mode) ? QStringLiteral("a socket")
                                                    : QStringLiteral("a device");
        return name + QStringLiteral("is %1, not a plain file: remove it (rm %2%3, as its owner or as root)")
                          .arg(what, S_ISDIR(st.st_mode) ? QStringLiteral("-r ") : QString(), path);
    }
    if (err == EWOULDBLOCK)
        return name +
               QStringLiteral("is held locked by another program for more than %1 s").arg(kNotesLockWaitMs / 1000);
    const QString why = QString::fromLocal8Bit(std::strerror(err));
    if (err == EACCES || err == EPERM || err == EROFS)
        return name + QStringLiteral("cannot be %1 (%2): let every user read and write it (chmod 666 %3, as its "
                                     "owner or as root), or remove it")
                          .arg(writing ? QStringLiteral("written") : QStringLiteral("read"), why, path);
    return name +
           QStringLiteral("cannot be %1 (%2)").arg(writing ? QStringLiteral("written") : QStringLiteral("read"), why);
}

// The record at `path` opened as a plain file, never through a link, never
// waiting on a named pipe; -1 and *trouble (recordTrouble's) otherwise.
int openNotes(const QString& path, int flags, QString* trouble) {
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (trouble) *trouble = recordTrouble(path, errno, writing);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (trouble) *trouble = recordTrouble(path, 0, writing);
        return -1;
    }
    return fd;
}

// The lock folders, each once (one folder may be reached by two paths:
// /var/lock leads to /run/lock), by their canonical paths.
QStringList notesFolders() {
    QStringList out;
    for (const QString& folder : lockFolders()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !out.contains(canonical)) out << canonical;
    }
    return out;
}

// Every entry of the record, in each of the lock folders; *trouble: why one
// of them that stands cannot be read (the first such).
QList<AdapterNote> readNotes(QString* trouble = nullptr) {
    QList<AdapterNote> out;
    for (const QString& folder : notesFolders()) {
        QString why;
        const int fd = openNotes(folder + QLatin1Char('/') + kNotesName, O_RDONLY, &why);
        if (fd < 0) {
            if (trouble && trouble->isEmpty()) *trouble = why;
            continue;
        }
        // A writer holding it past the wait: what stands is read all the
        // same.
        (void)flockWithin(fd, LOCK_SH);
        out += parseNotes(noteBytes(fd));
        ::close(fd);
    }
    return out;
}

// The adapter less its port that an entry names.
QString noteAdapter(const AdapterNote& e) { return e.kind == kTwinsNote ? e.key : adapterLessPort(e.value); }

} // namespace

QString adapterLessPort(const QString& hardware) {
    const qsizetype serial = hardware.indexOf(QLatin1String(" serial "));
    const qsizetype at = hardware.lastIndexOf(QLatin1String(" at "));
    return serial >= 0 && at > serial ? hardware.left(at) : hardware;
}

QString adapterPort(const QString& hardware) {
    const QString less = adapterLessPort(hardware);
    return less.size() < hardware.size() ? hardware.mid(less.size() + 4) : QString();
}

bool adapterHasSerial(const QString& hardware) {
    return hardware.startsWith(QLatin1String("usb ")) && hardware.contains(QLatin1String(" serial "));
}

QString lineHolder(const QString& line) {
    return QStringLiteral("%1 %2 %3").arg(QFileInfo(siteFolder()).absoluteFilePath(),
                                          QFileInfo(settingsFolder()).absoluteFilePath(), line);
}

QString noteAdapters(const AdapterRecords& records) {
    const auto& lines = records.lines;
    const auto& twins = records.twins;
    // Only adapters with a serial number are noted: no other has a twin.
    const bool adds = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return adapterHasSerial(l.second); }) ||
                      std::any_of(twins.begin(), twins.end(), adapterHasSerial);
    const QString path = lockFilePath(kNotesName);
    if (path.isEmpty()) {
        return adds ? QStringLiteral("no lock folder this user may write holds the machine's record of serial "
                                     "adapters (%1): let it write one (chmod 1777 it, as root)")
                          .arg(lockFolders().join(QStringLiteral(", ")))
                    : QString();
    }
    const QByteArray p = QFile::encodeName(path);
    // Nothing to add: only an existing record may have notes to take away.
    int fd = adds ? ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666) : -1;
    QString trouble;
    // Whatever the umask: the consoles of other users note theirs in it too.
    if (fd >= 0) (void)::fchmod(fd, 0666);
    else if (!adds || errno == EEXIST) fd = openNotes(path, O_RDWR, &trouble);
    else trouble = recordTrouble(path, errno, true);
    // Nothing of a serial number to note: what stands there (or not) costs
    // no judgement of this console's.
    if (!adds) trouble.clear();
    if (fd < 0) return trouble;
    // Taken before it is read: two consoles noting at once lose nothing.
    if (!flockWithin(fd, LOCK_EX)) {
        ::close(fd);
        return adds ? recordTrouble(path, EWOULDBLOCK, true) : QString();
    }
    const QList<AdapterNote> was = parseNotes(noteBytes(fd));
    QList<AdapterNote> now = was;
    for (const auto& [holder, hardware] : lines) {
        now.removeIf([&](const AdapterNote& e) { return e.kind == kLineNote && e.key == holder; });
        if (adapterHasSerial(hardware)) now.append({kLineNote, holder, hardware});
    }
    for (const QString& hardware : twins) {
        const AdapterNote twin{kTwinsNote, adapterLessPort(hardware), QString()};
        if (adapterHasSerial(hardware) && !now.contains(twin)) now.append(twin);
    }
    // A line moved to the end is the same record where it stood.
    bool changed = now.size() != was.size();
    for (const AdapterNote& e : now)
        if (!changed && !was.contains(e)) changed = true;
    int failed = 0;
    if (changed) {
        if (now.size() > kNotesMost) now.remove(0, now.size() - kNotesMost);
        const QByteArray bytes = notesText(now);
        // Written over, then cut; readers wait for the lock.
        qsizetype put = 0;
        while (failed == 0 && put < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.constData() + put, size_t(bytes.size() - put), off_t(put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed = n < 0 ? errno : ENOSPC;
            else put += n;
        }
        if (failed == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0) failed = errno;
    }
    ::close(fd);
    if (!adds) return QString();
    if (failed != 0) return recordTrouble(path, failed, true);
    // What the other lock folders hold is read too when a line is judged.
    (void)readNotes(&trouble);
    return trouble;
}

QString twinEvidence(const QString& hardware, const AdapterLine& line) {
    if (!adapterHasSerial(hardware)) return QString();
    const QString adapter = adapterLessPort(hardware), port = adapterPort(hardware);
    const QString serial = adapter.section(QLatin1String(" serial "), 1).section(QLatin1Char(' '), 0, 0);
    const QList<AdapterNote> machine = readNotes();
    for (const AdapterNote& e : machine)
        if (e.kind == kTwinsNote && e.key == adapter)
            return QStringLiteral("two adapters of serial number %1 were seen plugged in at once on this machine")
                .arg(serial);
    // The console's own records hold whether or not the machine's could be
    // read or written.
    for (const QString& twin : line.own.twins)
        if (adapterHasSerial(twin) && adapterLessPort(twin) == adapter)
            return QStringLiteral("this console's record of its lines says that a twin of its adapter of serial "
                                  "number %1 exists")
                .arg(serial);
    QList<AdapterNote> notes = machine;
    for (const auto& [holder, recorded] : line.own.lines)
        if (adapterHasSerial(recorded)) notes.append({kLineNote, holder, recorded});
    QString elsewhere;
    for (const AdapterNote& e : std::as_const(notes)) {
        if (e.kind != kLineNote || noteAdapter(e) != adapter) continue;
        const QString at = adapterPort(e.value);
        if (e.key != line.holder && (port.isEmpty() || at != port) && elsewhere.isEmpty())
            elsewhere = QStringLiteral("another line is recorded on an adapter of serial number %1 %2")
                            .arg(serial, at.isEmpty() ? QStringLiteral("in a port not recorded")
                                                      : QStringLiteral("in port ") + at);
    }
    return elsewhere;
}

} // namespace kva
