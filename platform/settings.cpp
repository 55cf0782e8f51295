#include "platform/settings.h"

#include "platform/sitefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <map>

// A small INI store of our own rather than QSettings: QSettings rewrites the
// file through a save that syncs it to disk on every change, which made a
// collector that saves a record pointer per swipe wait on the disk for each
// record. Here a change rewrites the file (temporary file, then rename) with
// no sync, the way the registry it replaces flushes lazily: a crashed program
// loses nothing, a crashed machine at most the last moments. Each read checks
// the file's time stamp, so a value saved by the other program is seen.

namespace kva {
namespace {

struct Entry {
    QString key;
    QString value;
};
struct Section {
    QString name;
    QList<Entry> entries;
};
struct IniFile {
    QList<Section> sections;
    QDateTime stamp;
    qint64 size = -1;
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

// Names and values are written escaped so any text survives: backslash,
// line breaks, and in names also '=', '[' and ']'.
QString escape(const QString& s, bool name) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (name && c == '=') out += "\\e";
        else if (name && c == '[') out += "\\o";
        else if (name && c == ']') out += "\\c";
        else out += c;
    }
    return out;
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
        else out += n;
    }
    return out;
}

void parse(const QByteArray& bytes, IniFile& f) {
    f.sections.clear();
    Section* current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            f.sections.append({unescape(line.mid(1, line.size() - 2)), {}});
            current = &f.sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !current) continue;
        current->entries.append({unescape(line.left(eq)), unescape(line.mid(eq + 1))});
    }
}

bool write(const QString& path, const IniFile& f) {
    QByteArray out;
    for (const Section& s : f.sections) {
        if (s.entries.isEmpty()) continue;
        out += '[' + escape(s.name, true).toUtf8() + "]\n";
        for (const Entry& e : s.entries) out += escape(e.key, true).toUtf8() + '=' + escape(e.value, false).toUtf8() + '\n';
        out += '\n';
    }
    makePrivateFolder(configRoot());
    const QString tmp = path + ".tmp";
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(out) != out.size()) {
        file.close();
        QFile::remove(tmp);
        return false;
    }
    file.close();
    // rename(2) replaces the old file in one step; QFile::rename refuses to.
    return std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

IniFile& load(const QString& application, QString* pathOut = nullptr) {
    const QString path = fileFor(application);
    if (pathOut) *pathOut = path;
    IniFile& f = g_files[path];
    const QFileInfo info(path);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (stamp != f.stamp || size != f.size) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) parse(file.readAll(), f);
        else f.sections.clear();
        f.stamp = stamp;
        f.size = size;
    }
    return f;
}

void remember(const QString& path, IniFile& f) {
    const QFileInfo info(path);
    f.stamp = info.exists() ? info.lastModified() : QDateTime();
    f.size = info.exists() ? info.size() : -1;
}

Section* findSection(IniFile& f, const QString& name) {
    for (Section& s : f.sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

Entry* findEntry(Section& s, const QString& key) {
    for (Entry& e : s.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

} // namespace

QString settingsFolder() {
    makePrivateFolder(configRoot());
    return configRoot();
}

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QMutexLocker lock(&g_mutex);
    IniFile& f = load(application);
    Section* s = findSection(f, section);
    Entry* e = s ? findEntry(*s, key) : nullptr;
    return e ? e->value : defaultValue;
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QMutexLocker lock(&g_mutex);
    QString path;
    IniFile& f = load(application, &path);
    Section* s = findSection(f, section);
    if (!s) {
        f.sections.append({section, {}});
        s = &f.sections.last();
    }
    Entry* e = findEntry(*s, key);
    if (e && e->value == value) return;
    if (e) e->value = value;
    else s->entries.append({key, value});
    if (write(path, f)) remember(path, f);
}

void DeleteSetting(const QString& application, const QString& section, const QString& key) {
    QMutexLocker lock(&g_mutex);
    QString path;
    IniFile& f = load(application, &path);
    if (section.isEmpty()) {
        f.sections.clear();
    } else if (key.isEmpty()) {
        f.sections.removeIf([&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    } else if (Section* s = findSection(f, section)) {
        s->entries.removeIf([&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
    }
    if (write(path, f)) remember(path, f);
}

QList<QPair<QString, QString>> GetAllSettings(const QString& application, const QString& section) {
    QMutexLocker lock(&g_mutex);
    QList<QPair<QString, QString>> out;
    IniFile& f = load(application);
    if (Section* s = findSection(f, section))
        for (const Entry& e : s->entries) out.append({e.key, e.value});
    return out;
}

void resetSettingsCache() {
    QMutexLocker lock(&g_mutex);
    g_files.clear();
}

} // namespace kva
