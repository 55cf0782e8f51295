/*
 * Tells whether a path leads to the database or a file SQLite keeps beside it, and words the
 * refusal. The database paths are worked out afresh on each call, and nothing is cached here. Each
 * candidate is compared first by folder and name, then by device and inode number.
 */
#include "platform/dbfiles.h"

#include "platform/db.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace kva {
namespace {

const char* const kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

// One or two absolute paths: the second is left out when its cleaned text equals the first.
QStringList databasePaths() {
    QStringList paths{QDir::cleanPath(QFileInfo(db::databasePath()).absoluteFilePath())};
    const QString site = QDir::cleanPath(QFileInfo(databaseFile()).absoluteFilePath());
    if (!paths.contains(site)) paths << site;
    return paths;
}

// The folder with every symbolic link resolved, as far as it exists.
QString realFolder(const QString& folder) {
    // canonicalFilePath() is empty for a folder that does not exist, so the cleaned path stands in
    // and can still be compared.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(folder) : real;
}

// stat() only: opening the file would be the very fault this guards against.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    // A missing file has no inode to compare, so it never matches here; only the name test can
    // catch it.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

QStringList databaseFileNames() {
    QStringList names;
    for (const QString& db : databasePaths())
        for (const char* suffix : kSideSuffixes) {
            const QString name = QFileInfo(db).fileName() + QLatin1String(suffix);
            if (!names.contains(name, Qt::CaseInsensitive)) names << name;
        }
    return names;
}

bool isDatabaseFile(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    const QFileInfo target(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // A link names the file it points to.
    const QString real = target.canonicalFilePath();
    // A file yet to be made, such as an export's target, keeps the name it was given.
    const QFileInfo resolved(real.isEmpty() ? target.absoluteFilePath() : real);
    const QString folder = realFolder(resolved.absolutePath());
    for (const QString& db : databasePaths()) {
        const QString dbFolder = realFolder(QFileInfo(db).absolutePath());
        for (const char* suffix : kSideSuffixes) {
            const QString side = db + QLatin1String(suffix);
            const QString sideName = QFileInfo(side).fileName();
            // This refuses "KVA.db-WAL" beside KVA.db even before such a file exists; the inode
            // test below finds hard links under other names or folders.
            if (folder == dbFolder && resolved.fileName().compare(sideName, Qt::CaseInsensitive) == 0) return true;
            if (sameFile(resolved.absoluteFilePath(), side)) return true;
        }
    }
    return false;
}

QString databaseFileRefusal(const QString& path) {
    if (!isDatabaseFile(path)) return QString();
    return QStringLiteral("%1 is the site database or one of its working files; it cannot be used here. "
                          "Choose another file.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace kva
