#include "platform/settings.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace kva {
namespace {

QMutex g_mutex;
std::map<QString, std::unique_ptr<QSettings>> g_files; // by file path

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

QSettings& open(const QString& application) {
    const QString path = fileFor(application);
    auto it = g_files.find(path);
    if (it == g_files.end()) {
        QDir().mkpath(configRoot());
        auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
        it = g_files.emplace(path, std::move(s)).first;
    }
    return *it->second;
}

// QSettings treats '/' and '\\' as group separators; a key of ours never
// holds them, but values built from user input could.
QString clean(const QString& s) {
    QString r = s;
    r.replace('/', '_').replace('\\', '_');
    return r;
}

QString matchChild(const QStringList& names, const QString& wanted) {
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) return n;
    return QString();
}

// Finds the stored spelling of section and key (case-insensitive).
QString storedKey(QSettings& s, const QString& section, const QString& key) {
    const QString sec = matchChild(s.childGroups(), clean(section));
    if (sec.isEmpty()) return QString();
    s.beginGroup(sec);
    const QString k = matchChild(s.childKeys(), clean(key));
    s.endGroup();
    if (k.isEmpty()) return QString();
    return sec + "/" + k;
}

} // namespace

QString settingsFolder() {
    QDir().mkpath(configRoot());
    return configRoot();
}

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QMutexLocker lock(&g_mutex);
    QSettings& s = open(application);
    const QString k = storedKey(s, section, key);
    if (k.isEmpty()) return defaultValue;
    return s.value(k).toString();
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QMutexLocker lock(&g_mutex);
    QSettings& s = open(application);
    QString k = storedKey(s, section, key);
    if (k.isEmpty()) {
        QString sec = matchChild(s.childGroups(), clean(section));
        if (sec.isEmpty()) sec = clean(section);
        k = sec + "/" + clean(key);
    }
    s.setValue(k, value);
    s.sync();
}

void DeleteSetting(const QString& application, const QString& section, const QString& key) {
    QMutexLocker lock(&g_mutex);
    QSettings& s = open(application);
    if (section.isEmpty()) {
        s.clear();
    } else if (key.isEmpty()) {
        const QString sec = matchChild(s.childGroups(), clean(section));
        if (!sec.isEmpty()) s.remove(sec);
    } else {
        const QString k = storedKey(s, section, key);
        if (!k.isEmpty()) s.remove(k);
    }
    s.sync();
}

QList<QPair<QString, QString>> GetAllSettings(const QString& application, const QString& section) {
    QMutexLocker lock(&g_mutex);
    QSettings& s = open(application);
    QList<QPair<QString, QString>> out;
    const QString sec = matchChild(s.childGroups(), clean(section));
    if (sec.isEmpty()) return out;
    s.beginGroup(sec);
    for (const QString& k : s.childKeys()) out.append({k, s.value(k).toString()});
    s.endGroup();
    return out;
}

void resetSettingsCache() {
    QMutexLocker lock(&g_mutex);
    g_files.clear();
}

} // namespace kva
