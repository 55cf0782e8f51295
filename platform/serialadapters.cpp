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

// Every entry of the record, in each of the lock folders (one folder may
// be reached by two paths: /var/lock leads to /run/lock).
QList<AdapterNote> readNotes() {
    QList<AdapterNote> out;
    QStringList seen;
    for (const QString& folder : lockFolders()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) continue;
        seen << canonical;
        const QByteArray path = QFile::encodeName(canonical + QLatin1Char('/') + kNotesName);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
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

bool noteAdapters(const QList<QPair<QString, QString>>& lines, const QStringList& twins) {
    const QString path = lockFilePath(kNotesName);
    if (path.isEmpty()) return false;
    const QByteArray p = QFile::encodeName(path);
    // Only adapters with a serial number are noted: no other has a twin.
    const bool adds = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return adapterHasSerial(l.second); }) ||
                      std::any_of(twins.begin(), twins.end(), adapterHasSerial);
    // Nothing to add: only an existing record may have notes to take away.
    int fd = adds ? ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666) : -1;
    // Whatever the umask: the consoles of other users note theirs in it too.
    if (fd >= 0) (void)::fchmod(fd, 0666);
    else if (!adds || errno == EEXIST) fd = ::open(p.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return !adds && errno == ENOENT;
    struct stat st {};
    // Taken before it is read: two consoles noting at once lose nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !flockWithin(fd, LOCK_EX)) {
        ::close(fd);
        return false;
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
    bool ok = true;
    if (changed) {
        if (now.size() > kNotesMost) now.remove(0, now.size() - kNotesMost);
        const QByteArray bytes = notesText(now);
        // Written over, then cut; readers wait for the lock.
        qsizetype put = 0;
        while (ok && put < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.constData() + put, size_t(bytes.size() - put), off_t(put));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) put += n;
        }
        ok = ok && ::ftruncate(fd, off_t(bytes.size())) == 0;
    }
    ::close(fd);
    return ok;
}

QString twinEvidence(const QString& hardware, const QString& holder) {
    if (!adapterHasSerial(hardware)) return QString();
    const QString adapter = adapterLessPort(hardware), port = adapterPort(hardware);
    const QString serial = adapter.section(QLatin1String(" serial "), 1).section(QLatin1Char(' '), 0, 0);
    QString elsewhere;
    for (const AdapterNote& e : readNotes()) {
        if (noteAdapter(e) != adapter) continue;
        if (e.kind == kTwinsNote)
            return QStringLiteral("two adapters of serial number %1 were seen plugged in at once on this machine")
                .arg(serial);
        const QString at = adapterPort(e.value);
        if (e.key != holder && (port.isEmpty() || at != port) && elsewhere.isEmpty())
            elsewhere = QStringLiteral("another line is recorded on an adapter of serial number %1 %2")
                            .arg(serial, at.isEmpty() ? QStringLiteral("in a port not recorded")
                                                      : QStringLiteral("in port ") + at);
    }
    return elsewhere;
}

} // namespace kva
