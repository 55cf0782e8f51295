/*
 * Picks the folder for a lock file by walking a fixed order of candidates and testing each against
 * the file system at every call.
 */
#include "platform/lockfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kva {

QStringList lockFolders() {
    const QString own = qEnvironmentVariable("KVA_LOCK_DIR");
    if (!own.isEmpty()) return {own};
    // Built once, on the first call without the override; the override itself is read anew each
    // time.
    static const QStringList folders{QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
                                     QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                                     QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
                                     QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
                                     QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    return folders;
}

QString lockFilePath(const QString& name) {
    for (const QString& folder : lockFolders()) {
        const QFileInfo dir(folder);
        const QString path = folder + QLatin1Char('/') + name;
        // Order decides: a writable earlier folder without the file wins over a later one that
        // holds it.
        if (dir.isReadable() && (QFile::exists(path) || dir.isWritable())) return path;
    }
    return QString();
}

} // namespace kva
