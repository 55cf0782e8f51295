#include "platform/settings.h"

#include "platform/sitefolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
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

// A file is kept as its lines, so that a save writes every line it does not
// change back byte for byte, in its place: comments, blank lines, hand-written
// lines this reader takes for no key, their line ends, and bytes in a legacy
// code page. Only a line whose value the program changes is written anew.

// One line of a section: a key with its value, or a line this reader takes
// for no key (a comment, a blank line, a line without '=', any line before
// the first heading).
struct Line {
    bool isKey = false;
    QString key, value;      // as the program sees them (see fieldText)
    bool legacyKey = false;  // the key's bytes are not UTF-8
    QByteArray lead;         // a key's line up to its value (indent, key, '=', blanks); any other line whole
    QByteArray valueBytes;   // the value as it stands in the file, with any blanks after it
    QByteArray eol;          // "\n", "\r\n" or "\r"; none on a last line that has none
    bool blank() const;
};
struct Section {
    QString name;
    bool legacy = false;         // the name's bytes are not UTF-8
    bool head = false;           // the lines before the first heading
    QByteArray header, headerEol; // the heading as read (with any comment after it); empty when this program adds it
    QList<Line> lines;
};
struct Document {
    QByteArray bom;              // a byte order mark an editor put first
    QByteArray eol = "\n";       // the file's own line end, for lines this program adds
    QList<Section> sections;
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
    Document doc;
    bool known = false;               // doc comes from a read of the file (or its absence)
    FileId id;                        // of the version read
    quint64 counter = kNoCounter;     // the lock file's change counter at that read
    QList<Change> pending;            // changes not yet written (already in doc)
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
// A line whose first character other than blanks is ';' or '#' is a comment,
// and so is what follows a heading's ']' (the heading "[Rev] ; revision" is
// the section Rev). Blanks (spaces and tabs) around a key and around its
// value are not part of them, as in the INI files users edit by hand
// ("J = 1" is the key J with the value 1). Lines end with LF, CR LF or CR.
//
// Names and values are written escaped so any text survives: "\\"
// backslash, "\n" and "\r" line breaks, in names also "\e" '=', "\o" '[' and
// "\c" ']'; a key starting with ';' or '#' is written "\;" or "\#", an empty
// key "\&" (which stands for nothing), a blank at either end of a key or
// value "\u0020" or "\u0009", other control characters and unpaired
// surrogates "\uXXXX". Unknown escapes stand for the character after the
// backslash, so every file the earlier writer made reads as before.
//
// This program writes UTF-8. A byte order mark counts as one as the file's
// first bytes and as a line's first bytes (where one stands when two files
// are joined): there it is no text, the line reads as it would without it,
// and a save keeps it where it stands. A U+FEFF anywhere else is part of the
// text: after a heading's '[' it begins the section's name, after a key
// line's indent the key, after '=' the value. A key line with no indent
// begins at the line's start, so this program writes a key that begins with
// U+FEFF as "\ufeff".
//
// A name or value whose bytes are not UTF-8 was
// written by hand in a legacy code page (a site name in Big5 or GBK): it
// reads one character per byte (Latin-1) and without escapes (a byte of a
// legacy character may be a backslash), so that its text tells its bytes
// apart, and its line is written back as it stood.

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
        } else if ((u < 0x20 && u != '\t') || u == 0x7F || c.isSurrogate() ||
                   (field != Field::Section && (u == ' ' || u == '\t') && (i == 0 || i + 1 == s.size())) ||
                   (field == Field::Key && i == 0 && u == 0xFEFF)) {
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

bool isBlank(char c) { return c == ' ' || c == '\t'; }

qsizetype firstNonBlank(const QByteArray& b, qsizetype from = 0) {
    while (from < b.size() && isBlank(b[from])) ++from;
    return from;
}

QByteArray trimBlanks(const QByteArray& b) {
    const qsizetype start = firstNonBlank(b);
    qsizetype end = b.size();
    while (end > start && isBlank(b[end - 1])) --end;
    return b.mid(start, end - start);
}

// Where a line's text starts: after a byte order mark that starts it (see
// the top).
qsizetype textStart(const QByteArray& line) { return line.startsWith("\xEF\xBB\xBF") ? 3 : 0; }

bool Line::blank() const { return !isKey && firstNonBlank(lead, textStart(lead)) == lead.size(); }

// The text of a name or value as it stands in the file (see the top).
QString fieldText(const QByteArray& bytes, bool* legacy) {
    *legacy = !bytes.isValidUtf8();
    if (*legacy) return QString::fromLatin1(bytes);
    // A U+FEFF that begins a name or value is part of it: QString::fromUtf8
    // would take it for a byte order mark and drop it.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return unescape(QString(utf8.decode(bytes)));
}

// What a name read from the file matches another read name by: its text
// without letter case when it is UTF-8; a legacy name its bytes, with only
// the case of ASCII letters left out (a byte of a legacy character is no
// letter). The two kinds never match each other.
QString identity(const QString& name, bool legacy) {
    if (!legacy) return u'U' + name.toCaseFolded();
    QString id = u'L' + name;
    for (qsizetype i = 1; i < id.size(); ++i)
        if (id[i] >= u'A' && id[i] <= u'Z') id[i] = QChar(id[i].unicode() + ('a' - 'A'));
    return id;
}

// Whether a name the program asks for is a stored one: for a legacy name
// only by its text as read, ASCII letters without case.
bool nameMatches(const QString& stored, bool legacy, const QString& asked) {
    if (!legacy) return stored.compare(asked, Qt::CaseInsensitive) == 0;
    return identity(stored, true) == identity(asked, true);
}

// The heading's name when the line is a heading: '[', the name, ']', and
// after it nothing but blanks or a comment. The name runs to the first ']'
// that is so followed, so a legacy name may hold a ']' byte.
bool headingName(const QByteArray& line, QByteArray* name) {
    const qsizetype open = firstNonBlank(line, textStart(line));
    if (open == line.size() || line[open] != '[') return false;
    for (qsizetype close = line.indexOf(']', open + 1); close >= 0; close = line.indexOf(']', close + 1)) {
        const qsizetype rest = firstNonBlank(line, close + 1);
        if (rest == line.size() || line[rest] == ';' || line[rest] == '#') {
            *name = line.mid(open + 1, close - open - 1);
            return true;
        }
    }
    return false;
}

// One line that is no heading. keys: whether a key may stand here (not
// before the first heading).
Line readLine(const QByteArray& body, const QByteArray& eol, bool keys) {
    Line l;
    l.lead = body;
    l.eol = eol;
    const qsizetype from = textStart(body);
    const qsizetype start = firstNonBlank(body, from);
    if (!keys || start == body.size() || body[start] == ';' || body[start] == '#') return l;
    const qsizetype eq = body.indexOf('=', from);
    if (eq < 0) return l;
    const QByteArray keyBytes = trimBlanks(body.mid(from, eq - from));
    if (keyBytes.isEmpty()) return l;
    const qsizetype valueAt = firstNonBlank(body, eq + 1);
    bool legacyValue = false;
    l.isKey = true;
    l.key = fieldText(keyBytes, &l.legacyKey);
    l.value = fieldText(trimBlanks(body.mid(valueAt)), &legacyValue);
    l.lead = body.left(valueAt);
    l.valueBytes = body.mid(valueAt);
    return l;
}

// Where lines go that are added at the end of a section: after its last line
// that is not blank (blank lines part it from the next one).
qsizetype endOfText(const Section& s) {
    qsizetype at = s.lines.size();
    while (at > 0 && s.lines[at - 1].blank()) --at;
    return at;
}

// Where a new key goes: after the section's last key, else at its end.
qsizetype newKeyAt(const Section& s) {
    for (qsizetype at = s.lines.size(); at > 0; --at)
        if (s.lines[at - 1].isKey) return at;
    return endOfText(s);
}

// The file's sections as they stand, each with its own heading and lines:
// a section or key written twice (a hand edit, a file pasted together) stays
// written twice, and a save leaves every line it does not change where it
// stands. How such a file reads is up to the look-ups below.
Document parse(const QByteArray& bytes) {
    Document d;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) { // a byte order mark from an editor
        d.bom = data.left(3);
        data.remove(0, 3);
    }
    bool eolSeen = false;
    for (qsizetype at = 0; at < data.size();) {
        qsizetype end = at;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
        qsizetype next = end;
        if (next < data.size())
            next += (data[next] == '\r' && next + 1 < data.size() && data[next + 1] == '\n') ? 2 : 1;
        const QByteArray body = data.mid(at, end - at);
        const QByteArray eol = data.mid(end, next - end);
        at = next;
        if (!eolSeen && !eol.isEmpty()) {
            d.eol = eol;
            eolSeen = true;
        }
        QByteArray name;
        if (headingName(body, &name)) {
            Section s;
            s.name = fieldText(name, &s.legacy);
            s.header = body;
            s.headerEol = eol;
            d.sections.append(std::move(s));
            continue;
        }
        if (d.sections.isEmpty()) {
            d.sections.append(Section{});
            d.sections.last().head = true;
        }
        d.sections.last().lines.append(readLine(body, eol, !d.sections.last().head));
    }
    return d;
}

QByteArray serialize(const Document& d) {
    QByteArray out;
    bool open = false; // the last line written has no line end (the file's last line had none)
    const auto put = [&](const QByteArray& a, const QByteArray& b, const QByteArray& eol) {
        if (open) out += d.eol;
        out += a;
        out += b;
        out += eol;
        open = eol.isEmpty();
    };
    for (const Section& s : d.sections) {
        if (!s.head) {
            if (s.header.isEmpty()) put('[' + escape(s.name, Field::Section).toUtf8() + ']', {}, d.eol);
            else put(s.header, {}, s.headerEol);
        }
        for (const Line& l : s.lines) put(l.lead, l.valueBytes, l.eol);
    }
    if (!out.isEmpty()) out.prepend(d.bom);
    return out;
}

// How a file with a section or key written twice reads, as the INI readers
// users know read it: the sections of one name are one section, and of the
// lines of one key the last one holds its value. A save changes that line.

// The sections the program's name stands for, in file order: the UTF-8 ones
// so named, else the legacy ones read as that text. Empty when there is none.
QList<qsizetype> sectionsNamed(const Document& d, const QString& name) {
    QList<qsizetype> found;
    for (const bool legacy : {false, true}) {
        for (qsizetype i = 0; i < d.sections.size(); ++i) {
            const Section& s = d.sections[i];
            if (!s.head && s.legacy == legacy && nameMatches(s.name, legacy, name)) found.append(i);
        }
        if (!found.isEmpty()) break;
    }
    return found;
}

struct LineAt {
    qsizetype section, line;
};

// The lines of the key the program names in those sections, in file order:
// the UTF-8 ones, else the legacy ones read as that text.
QList<LineAt> linesOfKey(const Document& d, const QList<qsizetype>& sections, const QString& key) {
    QList<LineAt> found;
    for (const bool legacy : {false, true}) {
        for (const qsizetype si : sections) {
            const QList<Line>& lines = d.sections[si].lines;
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].isKey && lines[i].legacyKey == legacy && nameMatches(lines[i].key, legacy, key))
                    found.append({si, i});
        }
        if (!found.isEmpty()) break;
    }
    return found;
}

// The line that holds the value of section \ key; null when there is none.
const Line* findEntry(const Document& d, const QString& section, const QString& key) {
    const QList<LineAt> lines = linesOfKey(d, sectionsNamed(d, section), key);
    return lines.isEmpty() ? nullptr : &d.sections[lines.last().section].lines[lines.last().line];
}

// Every key of the section with the value it reads, each once, in the order
// of their first lines.
QList<QPair<QString, QString>> entriesOf(const Document& d, const QString& section) {
    QList<QPair<QString, QString>> out;
    QHash<QString, qsizetype> at;  // a key's identity to its place in out
    for (const qsizetype si : sectionsNamed(d, section))
        for (const Line& l : d.sections[si].lines) {
            if (!l.isKey) continue;
            const QString id = identity(l.key, l.legacyKey);
            if (const auto it = at.constFind(id); it != at.constEnd()) {
                out[*it].second = l.value;
            } else {
                at.insert(id, out.size());
                out.append({l.key, l.value});
            }
        }
    return out;
}

Line blankLine(const QByteArray& eol) {
    Line l;
    l.eol = eol;
    return l;
}

void apply(const Change& c, Document& d) {
    switch (c.kind) {
    case Change::Save: {
        QList<qsizetype> named = sectionsNamed(d, c.section);
        if (named.isEmpty()) {
            // A blank line before a new section, as this program writes them.
            if (!d.sections.isEmpty()) {
                Section& last = d.sections.last();
                if (last.lines.isEmpty() || !last.lines.last().blank()) last.lines.append(blankLine(d.eol));
            }
            Section s;
            s.name = c.section;
            s.lines.append(blankLine(d.eol));
            named.append(d.sections.size());
            d.sections.append(std::move(s));
        }
        const QByteArray value = escape(c.value, Field::Value).toUtf8();
        if (const QList<LineAt> lines = linesOfKey(d, named, c.key); !lines.isEmpty()) {
            // The line that reads keeps its key as written and the blanks
            // before its value; the key's other lines stay as they are.
            Line& l = d.sections[lines.last().section].lines[lines.last().line];
            l.value = c.value;
            l.valueBytes = value;
            break;
        }
        Line l;
        l.isKey = true;
        l.key = c.key;
        l.value = c.value;
        l.lead = escape(c.key, Field::Key).toUtf8() + '=';
        l.valueBytes = value;
        l.eol = d.eol;
        // After the section's last key (in whichever of its headings that
        // stands), else at the end of its first heading's lines.
        qsizetype si = named.first(), at = -1;
        for (const qsizetype n : named) {
            const qsizetype after = newKeyAt(d.sections[n]);
            if (after > 0 && d.sections[n].lines[after - 1].isKey) {
                si = n;
                at = after;
            }
        }
        if (at < 0) at = endOfText(d.sections[si]);
        d.sections[si].lines.insert(at, std::move(l));
        break;
    }
    case Change::DeleteKey: {
        // Every line of the key goes, so no earlier value comes back.
        const QList<LineAt> lines = linesOfKey(d, sectionsNamed(d, c.section), c.key);
        for (qsizetype i = lines.size(); i-- > 0;) {
            Section& s = d.sections[lines[i].section];
            s.lines.removeAt(lines[i].line);
            // A section left with no key and nothing else written in it goes.
            const bool sectionDone = i == 0 || lines[i - 1].section != lines[i].section;
            if (sectionDone && std::all_of(s.lines.cbegin(), s.lines.cend(), [](const Line& l) { return l.blank(); }))
                d.sections.removeAt(lines[i].section);
        }
        break;
    }
    case Change::DeleteSection: {
        const QList<qsizetype> named = sectionsNamed(d, c.section);
        for (qsizetype i = named.size(); i-- > 0;) d.sections.removeAt(named[i]);
        break;
    }
    case Change::DeleteAll:
        d.sections.clear();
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
    f.doc = parse(bytes);
    f.id = read;
    f.counter = counter;
    f.known = true;
    // This program's unwritten changes stay visible to it.
    for (const Change& c : f.pending) apply(c, f.doc);
    return true;
}

// Writes the pending changes over a fresh read of the file, under its lock.
bool flush(const QString& path, IniFile& f, std::chrono::milliseconds wait) {
    if (f.pending.isEmpty()) return true;
    if (f.lockFd < 0 && !makePrivateFolder(configRoot())) return false;
    FileLock lock(path, f, wait);
    if (!lock.held()) return false;
    if (!refresh(path, f, lock.fd())) return false;
    if (!writeFile(path, f.id, serialize(f.doc))) return false;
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
    apply(c, f.doc);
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
    const Line* e = findEntry(f.doc, section, key);
    return e ? e->value : defaultValue;
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QMutexLocker lock(&g_mutex);
    const QString path = fileFor(application);
    IniFile& f = load(path);
    // Unchanged values cost no write (a collector saves its pointer often).
    if (f.known) {
        const Line* e = findEntry(f.doc, section, key);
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
    return entriesOf(load(fileFor(application)).doc, section);
}

void resetSettingsCache() {
    QMutexLocker lock(&g_mutex);
    for (auto& [path, f] : g_files) closeLock(f);
    g_files.clear();
}

} // namespace kva
