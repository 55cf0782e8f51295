#include "platform/settings.h"

#include "platform/sitefolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A small INI store of our own rather than QSettings: QSettings rewrites the
// file through a save that syncs it to disk on every change, which made a
// collector that saves a record pointer per swipe wait on the disk for each
// record. Here a change rewrites the file (a temporary file of a unique name,
// then rename) with no sync, the way the registry it replaces flushes lazily:
// a crashed program loses nothing, a crashed machine at most the last
// moments.
//
// Several programs (Gatemind, Tallyclock, a second console) share one file.
// Each change is a read-modify-write under a lock on "<file>.lock" (flock, so
// a program that dies lets go of it): the file is read again under the lock
// when it changed, the change applied, and the whole file written out, so a
// save never drops a key another program saved. The lock file also holds a
// change counter that every save moves on; together with the file's identity
// (inode, size, time stamps, which a quick second save may leave alike) it
// tells a reader whether its copy is still current. Readers take no lock:
// rename replaces the file in one step, so a reader sees the old file or the
// new one, never a half or empty one.
//
// A read or write that fails (no file descriptor left, a file that cannot be
// read) keeps what the cache holds; the changes that could not be written
// wait in the cache and are written, over a fresh read of the file, on a
// later call.

namespace kva {
namespace {

struct Entry {
    QString key;
    QString value;
};
struct Section {
    QString name;
    QList<Entry> entries;
    // Lines this reader does not take for a key (comments, hand-written
    // lines without '='), written back as they stood: a save must not lose
    // what somebody put there. The head holds those before the first section.
    QStringList kept;
    bool head = false;
};

// What tells one version of the file from another.
struct FileId {
    bool exists = false;
    mode_t mode = 0;  // not part of the identity
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileId& o) const {
        if (exists != o.exists) return false;
        if (!exists) return true;
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileId idOf(const struct stat& st) {
    FileId id;
    id.exists = true;
    id.mode = st.st_mode & 07777;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// One change, kept until it is in the file.
struct Change {
    enum Kind { Save, DeleteKey, DeleteSection, DeleteAll } kind;
    QString section, key, value;
};

constexpr quint64 kNoCounter = ~quint64(0);

struct IniFile {
    QList<Section> sections;
    bool known = false;               // sections come from a read of the file (or its absence)
    FileId id;                        // of the version read
    quint64 counter = kNoCounter;     // the lock file's change counter at that read
    QList<Change> pending;            // changes not yet written (already in sections)
    int lockFd = -1;
    pid_t lockPid = 0;                // the process that opened lockFd (a forked child opens its own)
};

QMutex g_mutex;
std::map<QString, IniFile> g_files; // by path

QString configRoot() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/kva";
}

// The application name becomes a file name: keep it to safe characters so a
// name can never walk out of the settings folder.
QString fileFor(const QString& application) {
    QString safe;
    for (QChar c : application) safe += (c.isLetterOrNumber() || c == '-' || c == '_') ? c : QChar('_');
    if (safe.isEmpty()) safe = "_";
    return configRoot() + "/" + safe + ".ini";
}

// ------------------------------------------------------------ the format
//
//   [section]
//   key=value
//
// Lines starting with ';' are comments. Names and values are written escaped
// so any text survives: "\\" backslash, "\n" and "\r" line breaks, in names
// also "\e" '=', "\o" '[' and "\c" ']'; a key starting with ';' or '#' is
// written "\;" or "\#" (other programs take those lines for comments), an
// empty key "\&" (which stands for nothing), other control characters and
// unpaired surrogates "\uXXXX". Unknown escapes stand for the character after
// the backslash, so every file the earlier writer made reads as before.

enum class Field { Section, Key, Value };

QString escape(const QString& s, Field field) {
    const bool name = field != Field::Value;
    if (field == Field::Key && s.isEmpty()) return QStringLiteral("\\&");
    QString out;
    out.reserve(s.size() + 2);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (name && c == '=') {
            out += "\\e";
        } else if (name && c == '[') {
            out += "\\o";
        } else if (name && c == ']') {
            out += "\\c";
        } else if (field == Field::Key && i == 0 && (c == ';' || c == '#')) {
            out += '\\';
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
        } else if ((u < 0x20 && u != '\t') || u == 0x7F || c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar('0'));
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

QString unescape(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[++i];
        if (n == 'n') out += '\n';
        else if (n == 'r') out += '\r';
        else if (n == 'e') out += '=';
        else if (n == 'o') out += '[';
        else if (n == 'c') out += ']';
        else if (n == '&') continue;
        else if (n == 'u' && i + 4 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0 &&
                 hexDigit(s[i + 3]) >= 0 && hexDigit(s[i + 4]) >= 0) {
            out += QChar(char16_t((hexDigit(s[i + 1]) << 12) | (hexDigit(s[i + 2]) << 8) |
                                  (hexDigit(s[i + 3]) << 4) | hexDigit(s[i + 4])));
            i += 4;
        } else out += n;
    }
    return out;
}

// A section written twice (a hand edit, a file pasted together) reads as one
// at the place of its first heading, and a key written twice keeps its last
// value, as the INI readers users know do: a look-up finds the one section,
// and a save writes the merged one.
QList<Section> parse(const QByteArray& bytes) {
    QList<Section> sections;
    // Names as they match (without regard to case) to their places.
    QHash<QString, qsizetype> sectionAt;
    QList<QHash<QString, qsizetype>> keyAt;
    qsizetype current = -1;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1); // a byte order mark from an editor
    const auto keep = [&](QStringView line) {
        if (current < 0) {
            if (sections.isEmpty() || !sections.first().head) {
                Section head;
                head.head = true;
                sections.prepend(head);
                keyAt.prepend(QHash<QString, qsizetype>());
                for (qsizetype& at : sectionAt) ++at;
            }
            sections.first().kept.append(line.toString());
        } else {
            sections[current].kept.append(line.toString());
        }
    };
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        if (line.startsWith(u';')) {
            keep(line);
            continue;
        }
        // A blank beside the brackets is an editor's slip, not another kind of line.
        if (const QStringView h = line.trimmed(); h.startsWith(u'[') && h.endsWith(u']')) {
            const QString name = unescape(h.mid(1, h.size() - 2));
            const auto at = sectionAt.constFind(name.toCaseFolded());
            if (at != sectionAt.constEnd()) {
                current = *at;
            } else {
                current = sections.size();
                sectionAt.insert(name.toCaseFolded(), current);
                sections.append({name, {}, {}, false});
                keyAt.append(QHash<QString, qsizetype>());
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || current < 0) {
            keep(line);
            continue;
        }
        Section& s = sections[current];
        QString key = unescape(line.left(eq));
        QString value = unescape(line.mid(eq + 1));
        const QString folded = key.toCaseFolded();
        const auto at = keyAt[current].constFind(folded);
        if (at != keyAt[current].constEnd()) {
            s.entries[*at].value = std::move(value);
        } else {
            keyAt[current].insert(folded, s.entries.size());
            s.entries.append({std::move(key), std::move(value)});
        }
    }
    return sections;
}

QByteArray serialize(const QList<Section>& sections) {
    QByteArray out;
    for (const Section& s : sections) {
        if (s.entries.isEmpty() && s.kept.isEmpty()) continue;
        if (!s.head) out += '[' + escape(s.name, Field::Section).toUtf8() + "]\n";
        for (const Entry& e : s.entries)
            out += escape(e.key, Field::Key).toUtf8() + '=' + escape(e.value, Field::Value).toUtf8() + '\n';
        for (const QString& line : s.kept) out += line.toUtf8() + '\n';
        out += '\n';
    }
    return out;
}

Section* findSection(QList<Section>& sections, const QString& name) {
    for (Section& s : sections)
        if (!s.head && s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

Entry* findEntry(Section& s, const QString& key) {
    for (Entry& e : s.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

void apply(const Change& c, QList<Section>& sections) {
    switch (c.kind) {
    case Change::Save: {
        Section* s = findSection(sections, c.section);
        if (!s) {
            sections.append({c.section, {}, {}, false});
            s = &sections.last();
        }
        if (Entry* e = findEntry(*s, c.key)) e->value = c.value;
        else s->entries.append({c.key, c.value});
        break;
    }
    case Change::DeleteKey:
        if (Section* s = findSection(sections, c.section))
            s->entries.removeIf([&](const Entry& e) { return e.key.compare(c.key, Qt::CaseInsensitive) == 0; });
        break;
    case Change::DeleteSection:
        sections.removeIf(
            [&](const Section& s) { return !s.head && s.name.compare(c.section, Qt::CaseInsensitive) == 0; });
        break;
    case Change::DeleteAll:
        sections.clear();
        break;
    }
}

// ------------------------------------------------------------ the files

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The identity of the file at path; false when it cannot be told (the file
// may be there or not).
bool statPath(const QString& path, FileId* id) {
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) == 0) {
        *id = idOf(st);
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        *id = FileId{};
        return true;
    }
    return false;
}

// The whole file and the identity of the very version read; false when it
// could not be read (an absent file reads as empty).
bool readFile(const QString& path, QByteArray* bytes, FileId* id) {
    bytes->clear();
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) return false;
        *id = FileId{};
        return true;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        *id = idOf(st);
        bytes->reserve(qsizetype(st.st_size));
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) bytes->append(buf, qsizetype(n));
            else if (n == 0) break;
            else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok) bytes->clear();
    return ok;
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes the file through a temporary file of a unique name beside it and
// renames that over it. No sync (see the top of the file). The file keeps
// the mode it had (old: the file as last read); a new one is readable by its
// owner only, in a folder made the same way when it is missing.
bool writeFile(const QString& path, const FileId& old, const QByteArray& data) {
    QByteArray tmp = encoded(path) + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && makePrivateFolder(configRoot())) {
        tmp = encoded(path) + ".XXXXXX";
        fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    if (ok && old.exists && old.mode != 0600) ::fchmod(fd, old.mode);
    if (::close(fd) != 0) ok = false;
    // rename(2) replaces the old file in one step; QFile::rename refuses to.
    if (ok) ok = ::rename(tmp.constData(), encoded(path).constData()) == 0;
    if (!ok) ::unlink(tmp.constData());
    return ok;
}

// The lock file, opened once per process and file.
int lockFile(const QString& path, IniFile& f) {
    if (f.lockFd >= 0 && f.lockPid != ::getpid()) {
        // A forked child: the descriptor shares its lock with the parent's.
        ::close(f.lockFd);
        f.lockFd = -1;
    }
    if (f.lockFd < 0) {
        f.lockFd = ::open(encoded(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        f.lockPid = ::getpid();
    }
    return f.lockFd;
}

void closeLock(IniFile& f) {
    if (f.lockFd >= 0 && f.lockPid == ::getpid()) ::close(f.lockFd);
    f.lockFd = -1;
}

quint64 readCounter(int fd) {
    if (fd < 0) return kNoCounter;
    quint64 v = 0;
    const ssize_t n = ::pread(fd, &v, sizeof v, 0);
    if (n == 0) return 0;
    return n == ssize_t(sizeof v) ? v : kNoCounter;
}

// Holds the lock of one file for one change. wait: how long another program
// may hold it before the change is left for a later call.
class FileLock {
public:
    FileLock(const QString& path, IniFile& f, std::chrono::milliseconds wait) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + wait;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int fd = lockFile(path, f);
            if (fd < 0) return;
            auto pause = std::chrono::microseconds(50);
            int rc;
            while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
                if (Clock::now() >= deadline) return;
                QThread::usleep(quint64(pause.count()));
                pause = std::min(pause * 2, std::chrono::microseconds(2000));
            }
            if (rc != 0) return;
            // The lock counts only while the descriptor is the file the path
            // names: someone may have removed the lock file meanwhile.
            struct stat mine {}, named {};
            if (::fstat(fd, &mine) == 0 && ::stat(encoded(path + ".lock").constData(), &named) == 0 &&
                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
                fd_ = fd;
                return;
            }
            ::flock(fd, LOCK_UN);
            closeLock(f);
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Brings the cached copy up to the file when the file changed. counterFd: the
// lock file, whose counter tells changes the file's identity may not. False,
// with the cache left as it was, when the file could not be read.
bool refresh(const QString& path, IniFile& f, int counterFd) {
    // Counter first, file second: a save renames its file before it moves the
    // counter on, so a counter read here is never newer than the file below.
    const quint64 counter = readCounter(counterFd);
    FileId now;
    if (!statPath(path, &now)) return false;
    // Without a counter (no lock file at hand) the identity alone decides.
    if (f.known && now == f.id && counter == f.counter) return true;
    QByteArray bytes;
    FileId read;
    if (!readFile(path, &bytes, &read)) return false;
    f.sections = parse(bytes);
    f.id = read;
    f.counter = counter;
    f.known = true;
    // This program's unwritten changes stay visible to it.
    for (const Change& c : f.pending) apply(c, f.sections);
    return true;
}

// Writes the pending changes over a fresh read of the file, under its lock.
bool flush(const QString& path, IniFile& f, std::chrono::milliseconds wait) {
    if (f.pending.isEmpty()) return true;
    if (f.lockFd < 0 && !makePrivateFolder(configRoot())) return false;
    FileLock lock(path, f, wait);
    if (!lock.held()) return false;
    if (!refresh(path, f, lock.fd())) return false;
    if (!writeFile(path, f.id, serialize(f.sections))) return false;
    f.pending.clear();
    // The next counter, after the rename (see refresh).
    quint64 counter = readCounter(lock.fd());
    counter = counter == kNoCounter ? 1 : counter + 1;
    if (counter == kNoCounter) counter = 0;
    if (::pwrite(lock.fd(), &counter, sizeof counter, 0) != ssize_t(sizeof counter)) counter = kNoCounter;
    f.counter = counter;
    FileId written;
    if (statPath(path, &written)) f.id = written;
    else f.known = false;
    return true;
}

// The cached copy of a file, up to date as far as it can be.
IniFile& load(const QString& path) {
    IniFile& f = g_files[path];
    // Changes an earlier call could not write: try again, without waiting
    // long for the lock when another program holds it.
    if (!f.pending.isEmpty() && flush(path, f, std::chrono::milliseconds(0))) return f;
    // A missing folder holds no file, and a read creates nothing.
    int fd = -1;
    if (f.lockFd >= 0 || QFile::exists(configRoot())) fd = lockFile(path, f);
    refresh(path, f, fd);
    return f;
}

// Saves wait this long for another program's lock before leaving their
// change for a later call (a program holds it for a few milliseconds).
constexpr std::chrono::milliseconds kLockWait(5000);

void change(const QString& path, IniFile& f, Change c) {
    apply(c, f.sections);
    // A later save of the same key makes an earlier unwritten one moot.
    if (c.kind == Change::Save)
        f.pending.removeIf([&](const Change& p) {
            return p.kind == Change::Save && p.section.compare(c.section, Qt::CaseInsensitive) == 0 &&
                   p.key.compare(c.key, Qt::CaseInsensitive) == 0;
        });
    f.pending.append(std::move(c));
    flush(path, f, kLockWait);
}

} // namespace

QString settingsFolder() {
    makePrivateFolder(configRoot());
    return configRoot();
}

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QMutexLocker lock(&g_mutex);
    IniFile& f = load(fileFor(application));
    Section* s = findSection(f.sections, section);
    Entry* e = s ? findEntry(*s, key) : nullptr;
    return e ? e->value : defaultValue;
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QMutexLocker lock(&g_mutex);
    const QString path = fileFor(application);
    IniFile& f = load(path);
    // Unchanged values cost no write (a collector saves its pointer often).
    if (f.known) {
        Section* s = findSection(f.sections, section);
        Entry* e = s ? findEntry(*s, key) : nullptr;
        if (e && e->value == value) return;
    }
    change(path, f, {Change::Save, section, key, value});
}

void DeleteSetting(const QString& application, const QString& section, const QString& key) {
    QMutexLocker lock(&g_mutex);
    const QString path = fileFor(application);
    IniFile& f = load(path);
    if (section.isEmpty()) change(path, f, {Change::DeleteAll, {}, {}, {}});
    else if (key.isEmpty()) change(path, f, {Change::DeleteSection, section, {}, {}});
    else change(path, f, {Change::DeleteKey, section, key, {}});
}

QList<QPair<QString, QString>> GetAllSettings(const QString& application, const QString& section) {
    QMutexLocker lock(&g_mutex);
    QList<QPair<QString, QString>> out;
    IniFile& f = load(fileFor(application));
    if (Section* s = findSection(f.sections, section))
        for (const Entry& e : s->entries) out.append({e.key, e.value});
    return out;
}

void resetSettingsCache() {
    QMutexLocker lock(&g_mutex);
    for (auto& [path, f] : g_files) closeLock(f);
    g_files.clear();
}

} // namespace kva
