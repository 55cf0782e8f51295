/*
 * Keeps an INI file as its raw lines, in code-page bytes without line ends, and edits them in
 * place, so comments, blank lines and the order of keys survive a load and save. Lookups find a
 * section header first, then a key between it and the next header, both ignoring case. Edits stay
 * in memory until save writes the lines out.
 */
#include "launchdeck/model/inifile.h"

#include "launchdeck/model/disctext.h"

#include <QFile>

namespace kva::launchdeck {
namespace {

// An INI file this size is not one; it is refused rather than held.
constexpr qint64 kMaxIniFile = 4 * 1024 * 1024;

// Text after the closing bracket is ignored: "[Main] x" has its bracket at index 5, so the four
// characters from index 1 give "Main".
bool isHeader(const QByteArray& line, QString* name) {
    const QByteArray t = line.trimmed();
    if (!t.startsWith('[')) return false;
    const qsizetype end = t.indexOf(']');
    if (end < 0) return false;
    if (name) *name = fromDiscText(t.mid(1, end - 1)).trimmed();
    return true;
}

// A line without "=", with nothing before it, or starting with ";" holds no key, so lookups pass
// over it.
bool keyOf(const QByteArray& line, QString* key) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) return false;
    const QByteArray k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(';')) return false;
    *key = fromDiscText(k);
    return true;
}

} // namespace

// Accepts decimal, or hexadecimal after "$" or "0x": "$FF" gives 255. Parsing in 64 bits lets
// values beyond 32 bits be refused rather than wrapped, so "$FFFFFFFF" fails. *value is untouched
// on failure.
bool TryParseInt(const QString& text, qint32* value) {
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) return false;
    *value = qint32(v);
    return true;
}

// A missing file counts as an empty one and succeeds. After a false return no lines are held, so a
// save would replace the file with only what was set since.
bool IniFile::load(const QString& path) {
    lines_.clear();
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxIniFile) return false;
    parse(f.readAll());
    return true;
}

void IniFile::parse(const QByteArray& bytes) {
    lines_.clear();
    if (bytes.isEmpty()) return;
    lines_ = bytes.split('\n');
    // A final newline leaves an empty last piece, which is not a line: "a\r\nb\r\n" becomes "a"
    // and "b".
    if (lines_.last().isEmpty()) lines_.removeLast();
    for (QByteArray& l : lines_)
        if (l.endsWith('\r')) l.chop(1);
}

// The first match wins; a later section of the same name is never reached.
int IniFile::findSection(const QString& section) const {
    QString name;
    for (int i = 0; i < lines_.size(); ++i)
        if (isHeader(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int IniFile::findKey(int header, const QString& key) const {
    QString k;
    for (int i = header + 1; i < lines_.size(); ++i) {
        if (isHeader(lines_[i], nullptr)) break;
        if (keyOf(lines_[i], &k) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int s = findSection(section);
    if (s < 0) return std::nullopt;
    const int k = findKey(s, key);
    if (k < 0) return std::nullopt;
    const QByteArray& line = lines_[k];
    // Only the first "=" separates, and spaces are kept: "Key= a=b" gives " a=b". A key with
    // nothing after it yields an empty string, not nullopt.
    return fromDiscText(line.mid(line.indexOf('=') + 1));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    return value(section, key).value_or(def);
}

qint32 IniFile::readInteger(const QString& section, const QString& key, qint32 def) const {
    qint32 v = def;
    if (auto t = value(section, key); t && TryParseInt(*t, &v)) return v;
    return def;
}

// Every check comes before the first change, so a false return leaves the lines as they were.
bool IniFile::setValue(const QString& section, const QString& key, const QString& value, QString* error) {
    // A line feed inside a value would split it into two lines at the next load.
    for (const QString* t : {&section, &key, &value})
        if (holdsLineBreak(*t)) {
            if (error) *error = lineBreakMessage(section + QLatin1Char('/') + key);
            return false;
        }
    QByteArray k, v, s;
    QString bad;
    if (!toDiscText(key, &k, &bad) || !toDiscText(value, &v, &bad) || !toDiscText(section, &s, &bad)) {
        if (error) *error = unstorableTextMessage(value, bad);
        return false;
    }
    int header = findSection(section);
    if (header < 0) {
        lines_.append('[' + s + ']');
        lines_.append(k + '=' + v);
        return true;
    }
    const int line = findKey(header, key);
    if (line >= 0) {
        // Keep the key as the file spells it.
        const QByteArray& old = lines_[line];
        lines_[line] = old.left(old.indexOf('=') + 1) + v;
        return true;
    }
    // After the section's last key line, before any blank lines that end it.
    int at = header + 1;
    // With the header at 4, "A=1" at 5, a blank at 6 and the next header at 7, the new line goes
    // in at 6, keeping the blank between the sections.
    for (int i = header + 1; i < lines_.size() && !isHeader(lines_[i], nullptr); ++i)
        if (!lines_[i].trimmed().isEmpty()) at = i + 1;
    lines_.insert(at, k + '=' + v);
    return true;
}

void IniFile::remove(const QString& section, const QString& key) {
    const int header = findSection(section);
    if (header < 0) return;
    // Each removal shifts the later lines, so the search starts again; this also clears duplicates
    // of the key within the section.
    for (int line = findKey(header, key); line >= 0; line = findKey(header, key)) lines_.removeAt(line);
}

void IniFile::setInteger(const QString& section, const QString& key, qint32 value) {
    setValue(section, key, QString::number(value));
}

QByteArray IniFile::bytes() const {
    QByteArray out;
    // Every line gets CRLF, so a file that used bare LF or lacked a final newline is normalised
    // when saved.
    for (const QByteArray& l : lines_) out += l + "\r\n";
    return out;
}

bool IniFile::save(const QString& path) const {
    return writeWholeFile(path, bytes());
}

} // namespace kva::launchdeck
