/*
 * Finds the site folder, builds paths inside it and makes missing folders with access for their
 * owner only. siteFolder takes the root from the environment and makes it on first use; sitePath
 * and findSiteFile both start from that root. Relative paths may use either slash and are brought
 * to one form first, after which findFileNoCase matches them against the disk, one component at a
 * time.
 */
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <sys/stat.h>

namespace kva {

bool makePrivateFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    struct stat st {};
    // A folder that already exists is accepted with the mode it has; anything else under that name
    // gives false.
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0) return S_ISDIR(st.st_mode);
    // Walk down from the root; every component that is missing is made here.
    qsizetype at = 0;
    while (at < clean.size()) {
        qsizetype next = clean.indexOf(u'/', at + 1);
        // For /a/b/c, at becomes 2, 4 and 6, which gives /a, /a/b and /a/b/c in turn.
        if (next < 0) next = clean.size();
        at = next;
        const QByteArray part = QFile::encodeName(clean.left(at));
        if (part.isEmpty()) continue;
        if (::mkdir(part.constData(), 0700) == 0) {
            // The umask may have taken bits the owner needs.
            ::chmod(part.constData(), 0700);
            continue;
        }
        const int err = errno;
        // mkdir() fails for the upper folders that exist already, and for one that another process
        // has just made; both are fine.
        if (::stat(part.constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // stat() may have changed errno; the caller gets the one from mkdir().
        errno = err;
        return false;
    }
    return true;
}

QString siteFolder() {
    // KVA_HOME is used as it stands, while the other two get /kva added. An empty variable counts
    // as unset.
    QString root = qEnvironmentVariable("KVA_HOME");
    if (root.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
        root = data + "/kva";
    }
    root = QDir::cleanPath(root);
    // Made once per folder: every site path passes here, many per swipe.
    static QMutex mutex;
    static QString made;
    {
        QMutexLocker l(&mutex);
        // Only the last root is remembered, so a changed environment leads to a new
        // makePrivateFolder() call.
        if (made == root) return root;
    }
    makePrivateFolder(root);
    QMutexLocker l(&mutex);
    made = root;
    return root;
}

static QString normalise(const QString& relative) {
    QString r = relative;
    r.replace('\\', '/');
    while (r.startsWith('/')) r.remove(0, 1);
    return r;
}

QString sitePath(const QString& relative) {
    const QString r = normalise(relative);
    return r.isEmpty() ? siteFolder() : siteFolder() + "/" + r;
}

bool isSafeRelativePath(const QString& relative) {
    QString r = relative;
    r.replace('\\', '/');
    // The second test refuses drive forms such as C:/x.
    if (r.startsWith('/') || (r.size() > 1 && r[1] == ':')) return false;
    // Whole components are compared: a/../b is refused, a..b passes.
    for (const QString& part : r.split('/', Qt::SkipEmptyParts))
        if (part == "..") return false;
    return true;
}

QString findFileNoCase(const QString& folder, const QString& relative) {
    const QString r = normalise(relative);
    QString current = QDir::cleanPath(folder);
    const QStringList parts = r.split('/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString direct = current + "/" + parts[i];
        // The exact spelling wins over names that differ in case, and spares listing the folder.
        if (QFileInfo::exists(direct)) {
            current = direct;
            continue;
        }
        QString found;
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            if (e.compare(parts[i], Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        }
        // One component without a match gives back the path as asked, without the case corrections
        // found so far, so a new file gets the caller's spelling.
        if (found.isEmpty()) return QDir::cleanPath(folder) + (r.isEmpty() ? QString() : "/" + r);
        current += "/" + found;
    }
    return current;
}

QString findSiteFile(const QString& relative) {
    return findFileNoCase(siteFolder(), relative);
}

int openToOthers(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return 0;
    // 0750 comes back whole, 0700 gives 0, and so does a folder that cannot be examined.
    return (st.st_mode & (S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH)) ? int(st.st_mode & 07777) : 0;
}

QString databaseFile() {
    return sitePath("KVA.db");
}

} // namespace kva
