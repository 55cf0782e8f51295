#include "launchdeck/designer/publish.h"

#include "launchdeck/model/disctext.h"
#include "launchdeck/model/inifile.h"
#include "launchdeck/model/menufile.h"
#include "launchdeck/model/settingsfile.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefile.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef LAUNCHDECK_VERSION
#define LAUNCHDECK_VERSION "1.0.0.0"
#endif

namespace kva::launchdeck {

namespace {

// The marker is kept in one array only, so the program's bytes hold its
// opening exactly once: the scan below takes its needle from this array.
[[gnu::used]] const char kVersionMarker[] = "\x7fLaunchdeckFileVersion=" LAUNCHDECK_VERSION;
constexpr int kMarkerOpening = 23; // "\x7fLaunchdeckFileVersion="
constexpr int kMaxVersionText = 64;
constexpr qint64 kChunk = 1 << 20;

QByteArray markerOpening() { return QByteArray(kVersionMarker, kMarkerOpening); }

bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kChunk), y = fb.read(kChunk);
        if (x != y) return false;
    }
    return true;
}

// A byte copy into a new file that then replaces the name, so a failed copy
// leaves the old file, and a link of that name is replaced: neither the
// copy nor its execute bits reach the file a link leads to.
bool copyProgram(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const auto copy = [&](QIODevice& out) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError) return false;
            if (out.write(chunk) != chunk.size()) return false;
        }
        return in.error() == QFileDevice::NoError;
    };
    QString error;
    if (replaceFile(to, copy,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther,
                    &error))
        return true;
    logError(QStringLiteral("AutoRun.exe"), error);
    return false;
}

// The folder's program is kept only when it is a file of its own (not a
// link to one elsewhere, nor anything else) holding this very program.
bool programIsCurrent(const QString& exe, const QString& own, const QString& ownVersion) {
    const QFileInfo info(exe);
    if (info.isSymLink() || !info.isFile()) return false;
    // Linux keeps no version resource: a build of the same version with other
    // bytes is a different program, and is replaced as well.
    return ReadFileVersionText(exe) == ownVersion && sameBytes(exe, own);
}

bool writeNamed(const QString& path, const QByteArray& bytes) {
    if (writeWholeFile(path, bytes)) return true;
    ShowErrorBox(QStringLiteral("Cannot write file \"%1\"").arg(path));
    return false;
}

bool mediaCheckPasses(const ObjectList& objects) {
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Kind != kMediaPlayer) continue;
        for (size_t j = i + 1; j < objects.size(); ++j) {
            const AutoObjectType& later = *objects[j];
            if (later.Kind != kMediaPlayer || later.FileName.isEmpty()) continue;
            if (later.FileName.compare(objects[i]->FileName, Qt::CaseInsensitive) != 0) continue;
            const int answer = MsgBox(QStringLiteral("The same file name \"%1\" is specified for two or more "
                                                     "MediaPlay Objects, only one can work. Continue ? ")
                                          .arg(objects[i]->FileName),
                                      vbYesNo | vbInformation, QStringLiteral("Information"));
            return answer == vbYes;
        }
    }
    return true;
}

} // namespace

QString BuiltVersion() { return QString::fromLatin1(kVersionMarker + kMarkerOpening); }

QByteArray FileVersionMarker(const QString& version) {
    return markerOpening() + version.toLatin1() + QByteArray(1, '\0');
}

QString ReadFileVersionText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray needle = markerOpening();
    const qint64 keep = needle.size() + kMaxVersionText;
    QByteArray window;
    while (!f.atEnd()) {
        window += f.read(kChunk);
        const int at = window.indexOf(needle);
        if (at >= 0) {
            QByteArray rest = window.mid(at + needle.size(), kMaxVersionText + 1);
            if (rest.size() <= kMaxVersionText && !f.atEnd()) rest += f.read(kMaxVersionText + 1 - rest.size());
            const int end = rest.indexOf('\0');
            return end >= 0 ? QString::fromLatin1(rest.left(end)) : QString();
        }
        // Only a tail that could hold the start of a marker carries over.
        if (window.size() > keep) window = window.right(keep);
    }
    return {};
}

QString ProgramFolder(const MenuModel& model) {
    QString f = QFileInfo(model.OwnProgramPath).absolutePath();
    while (f.endsWith(QLatin1Char('/'))) f.chop(1);
    return f;
}

QString DesignerSettingsPath(const QString& programFolder) {
    const QString path = kva::settingsFolder() + QStringLiteral("/Launchdeck.ini");
    if (QFileInfo::exists(path)) return path;
    const QString old = resolvePath(programFolder + QStringLiteral("/Launchdeck.ini"));
    if (!QFileInfo(old).isFile()) return path;
    IniFile ini;
    if (!ini.load(old))
        logError(QStringLiteral("Launchdeck.ini"),
                 QStringLiteral("\"%1\" cannot be read; the designer's settings start from their defaults").arg(old));
    else if (!ini.save(path))
        logError(QStringLiteral("Launchdeck.ini"),
                 QStringLiteral("\"%1\" cannot be written; the settings of \"%2\" are not taken over").arg(path, old));
    return path;
}

QString DesignerSettingsPath(const MenuModel& model) { return DesignerSettingsPath(ProgramFolder(model)); }

QString ReadDefaultPath(const QString& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return {};
    return ini.value(QStringLiteral("START"), QStringLiteral("DefaultPath")).value_or(QString());
}

bool PublishMenu(MenuModel& model, const QString& folder, const QString& ownVersion) {
    if (!mediaCheckPasses(model.MenuData.Objects)) return false;
    const QString programFolder = ProgramFolder(model);
    if (!QFileInfo(folder).isDir()) {
        ReportDirectoryNotFound(folder);
        return false;
    }
    // A publish cut short (its program killed) leaves the new file it was
    // writing beside the name it was for; on the disc it would only be in
    // the way. Those of the disc's own files go; nothing else in the folder.
    for (const char* name : {"AutoRun.exe", "AutoRun.ico", "autorun.spl", "AutoRun.ext", "autorun.inf", "AutoRun.ard",
                             "AutoRun.rdt"})
        removeCutReplacements(folder + QLatin1Char('/') + QLatin1String(name), true);
    const QString exe = resolvePath(folder + QStringLiteral("/AutoRun.exe"));
    if (!programIsCurrent(exe, model.OwnProgramPath, ownVersion)) {
        if (!copyProgram(model.OwnProgramPath, exe)) {
            ShowErrorBox(QStringLiteral("IO Error"));
            return false;
        }
    }
    const QString icon = resolvePath(folder + QStringLiteral("/AutoRun.ico"));
    if (!QFileInfo::exists(icon)) {
        const QString source = resolvePath(programFolder + QStringLiteral("/Default.ico"));
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly) || in.size() > 16 * 1024 * 1024 || !writeWholeFile(icon, in.readAll())) {
            ShowErrorBox(QStringLiteral("IO Error"));
            return false;
        }
    }
    bool ok = false;
    QString error;
    const QByteArray splash = splashFileBytes(model.MenuData, &ok, &error);
    if (!ok) {
        ShowErrorBox(error);
        return false;
    }
    if (!writeNamed(resolvePath(folder + QStringLiteral("/autorun.spl")), splash)) return false;
    if (!SaveSettingsFile(model)) return false;
    if (!writeNamed(resolvePath(folder + QStringLiteral("/autorun.inf")), QByteArray(kAutorunInf))) return false;
    if (!SaveDesignFile(model, resolvePath(folder + QStringLiteral("/AutoRun.ard")))) return false;
    if (!SavePlayFile(model, resolvePath(folder + QStringLiteral("/AutoRun.rdt")))) return false;

    const QString iniPath = DesignerSettingsPath(model);
    IniFile ini;
    if (holdsLineBreak(folder)) {
        // A line of the settings file cannot hold it: the disc is complete,
        // only the next start does not open on it.
        logError(QStringLiteral("Launchdeck.ini"),
                 QStringLiteral("the disc folder's name holds a line break; it is not kept as the folder to open next"));
    } else if (!ini.load(iniPath) || !ini.setValue(QStringLiteral("START"), QStringLiteral("DefaultPath"), folder, &error) ||
        !ini.save(iniPath)) {
        ShowErrorBox(QStringLiteral("Cannot write file \"%1\"").arg(iniPath));
        return false;
    }
    model.Modified = false;
    return true;
}

DesignerSettings LoadDesignerSettings(const QString& iniPath) {
    DesignerSettings s;
    IniFile ini;
    if (!ini.load(iniPath)) return s;
    const QString sec = QStringLiteral("SETTINGS");
    s.grid.ShowGrid = ini.readInteger(sec, QStringLiteral("DISPLAYGRID"), 1) != 0;
    s.grid.SnapToGrid = ini.readInteger(sec, QStringLiteral("SNAPTOGRID"), 1) != 0;
    s.grid.GridSizeX = ClampGridStep(ini.readInteger(sec, QStringLiteral("GRIDSIZEX"), 8));
    s.grid.GridSizeY = ClampGridStep(ini.readInteger(sec, QStringLiteral("GRIDSIZEY"), 8));
    s.InspectorOnTop = ini.readInteger(sec, QStringLiteral("INSPECTORONTOP"), 1) != 0;
    return s;
}

bool SaveDesignerSettings(const QString& iniPath, const DesignerSettings& s) {
    IniFile ini;
    if (!ini.load(iniPath)) {
        logError(QStringLiteral("Launchdeck.ini"), QStringLiteral("\"%1\" cannot be read; it is left as it is").arg(iniPath));
        return false;
    }
    const QString sec = QStringLiteral("SETTINGS");
    ini.setInteger(sec, QStringLiteral("DISPLAYGRID"), s.grid.ShowGrid ? 1 : 0);
    ini.setInteger(sec, QStringLiteral("SNAPTOGRID"), s.grid.SnapToGrid ? 1 : 0);
    ini.setInteger(sec, QStringLiteral("GRIDSIZEX"), s.grid.GridSizeX);
    ini.setInteger(sec, QStringLiteral("GRIDSIZEY"), s.grid.GridSizeY);
    ini.setInteger(sec, QStringLiteral("INSPECTORONTOP"), s.InspectorOnTop ? 1 : 0);
    if (ini.save(iniPath)) return true;
    logError(QStringLiteral("Launchdeck.ini"), QStringLiteral("\"%1\" cannot be written").arg(iniPath));
    return false;
}

QString ReadStoredVersion(const QString& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return {};
    return ini.readString(QStringLiteral("SYSTEM"), QStringLiteral("Version"), QString());
}

bool WriteStoredVersion(const QString& iniPath, const QString& version) {
    IniFile ini;
    if (!ini.load(iniPath) || !ini.setValue(QStringLiteral("SYSTEM"), QStringLiteral("Version"), version) ||
        !ini.save(iniPath)) {
        logError(QStringLiteral("Launchdeck.ini"), QStringLiteral("\"%1\" cannot be written").arg(iniPath));
        return false;
    }
    return true;
}

} // namespace kva::launchdeck
