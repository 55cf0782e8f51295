#include "gatemind/core/compaction.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <sys/stat.h>

namespace gm {

namespace {

// A private connection for one check, closed and removed when it ends.
class FileConnection {
public:
    FileConnection(const QString& path, bool readOnly) {
        name_ = "kva-compact-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        db_ = QSqlDatabase::addDatabase("QSQLITE", name_);
        db_.setDatabaseName(path);
        db_.setConnectOptions(readOnly ? "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"
                                       : "QSQLITE_BUSY_TIMEOUT=2000");
        db_.open();
    }
    ~FileConnection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// The file opens and the engine finds nothing wrong in it.
bool fileIsSound(const QString& path, QString* why) {
    if (!QFileInfo::exists(path)) {
        *why = path + " does not exist";
        return false;
    }
    FileConnection c(path, true);
    if (!c.db().isOpen()) {
        *why = "cannot open " + path + ": " + c.db().lastError().text();
        return false;
    }
    QSqlQuery q(c.db());
    if (!q.exec("PRAGMA integrity_check") || !q.next()) {
        *why = "cannot check " + path + ": " + q.lastError().text();
        return false;
    }
    const QString verdict = q.value(0).toString();
    if (verdict != QLatin1String("ok")) {
        *why = path + " fails its integrity check: " + verdict;
        return false;
    }
    return true;
}

void removeWithSidecars(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    QFile::remove(path + "-journal");
}

bool inUse(const QString& path) {
    // The last connection to close removes the write-ahead log; one that
    // stays means another connection (the other program) has the file open.
    return QFileInfo::exists(path + "-wal") || QFileInfo::exists(path + "-shm");
}

// A file of the folder whatever its letter case.
QString existingNoCase(const QString& path) {
    const QFileInfo fi(path);
    if (fi.exists()) return path;
    const QDir dir = fi.dir();
    for (const QString& e : dir.entryList(QDir::Files))
        if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return QString();
}

} // namespace

QString compactionAsideFile(const QString& databaseFile) {
    const QFileInfo fi(databaseFile);
    const QString suffix = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    return fi.dir().filePath(fi.completeBaseName() + "1" + suffix);
}

bool CompactDatabase(const QString& databaseFile, QString* error) {
    QString why;
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString path = existingNoCase(databaseFile).isEmpty() ? databaseFile : existingNoCase(databaseFile);
    const QString asideFound = existingNoCase(compactionAsideFile(path));
    const QString aside = asideFound.isEmpty() ? compactionAsideFile(path) : asideFound;
    const QString fresh = path + ".compact";

    // What an interrupted run left behind.
    const bool haveMain = QFileInfo::exists(path), haveAside = !asideFound.isEmpty();
    if (!haveMain && !haveAside) return fail(QFileInfo(path).fileName() + " does not exist");
    if (!haveMain && haveAside) {
        // Stopped after the old file was set aside: it is the good copy.
        if (!QFile::rename(aside, path)) return fail("cannot put " + aside + " back as " + path);
    } else if (haveAside) {
        // Stopped after the new file was in place: the old one may go once the
        // new one proves sound; otherwise both stay for a person to look at.
        if (!fileIsSound(path, &why))
            return fail(why + "; " + QFileInfo(aside).fileName() + " is kept");
        QFile::remove(aside);
    }

    removeWithSidecars(fresh);
    {
        FileConnection c(path, false);
        if (!c.db().isOpen()) return fail("cannot open " + path + ": " + c.db().lastError().text());
        // The compacted copy takes the place of the database, with its mode:
        // VACUUM INTO would create it readable by every user.
        struct stat st {};
        const int mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : 0600;
        QSqlQuery q(c.db());
        if (!q.prepare("VACUUM INTO ?")) return fail("cannot compact: " + q.lastError().text());
        if (!kva::db::createDatabaseFile(fresh, mode)) return fail("cannot create " + fresh);
        q.bindValue(0, fresh);
        if (!q.exec()) {
            const QString t = q.lastError().text();
            q = QSqlQuery();
            removeWithSidecars(fresh);
            return fail("cannot compact: " + t);
        }
    }
    if (inUse(path)) {
        removeWithSidecars(fresh);
        return fail(QFileInfo(path).fileName() + " is open in another program");
    }
    if (!fileIsSound(fresh, &why)) {
        removeWithSidecars(fresh);
        return fail("the compacted copy is not sound: " + why);
    }
    if (!QFile::rename(path, aside)) {
        removeWithSidecars(fresh);
        return fail("cannot set " + path + " aside as " + aside);
    }
    if (!QFile::rename(fresh, path)) {
        QFile::rename(aside, path);
        removeWithSidecars(fresh);
        return fail("cannot move the compacted copy into place");
    }
    {
        FileConnection c(path, false);
        QSqlQuery q(c.db());
        const bool opens = c.db().isOpen() && q.exec("SELECT COUNT(*) FROM sqlite_master") && q.next();
        if (!opens) {
            why = c.db().lastError().text();
            q = QSqlQuery();
            c.db().close();
            removeWithSidecars(path);
            QFile::rename(aside, path);
            return fail("the compacted database does not open: " + why);
        }
    }
    if (!QFile::remove(aside)) kva::logError("CompactDatabase", "cannot remove " + aside + "; the next compaction will");
    if (error) error->clear();
    return true;
}

bool CompactRequested() {
    const QString v = kva::GetSetting("DI-Roriz", "Startup", "Compact", "False").trimmed();
    if (v.compare("True", Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0.0;
}

void SetCompactRequested(bool on) { kva::SaveSetting("DI-Roriz", "Startup", "Compact", on ? "True" : "False"); }

} // namespace gm

namespace gm::Module1 {

bool MDBcompact() {
    // Nothing of this process may hold the file while it is replaced.
    DataKVA::instance().reset();
    CloseSharedConnection();
    kva::db::closeAll();
    QString why;
    const bool done = CompactDatabase(kva::db::databasePath(), &why);
    SetCompactRequested(false);
    const QSqlDatabase db = kva::db::connection();
    if (!db.isOpen()) why += (why.isEmpty() ? "" : "; ") + ("cannot open the database again: " + db.lastError().text());
    if (!why.isEmpty()) ShowErrorBox("frmLogin.MDBcompact", QString(), why, kva::vbExclamation);
    return done;
}

} // namespace gm::Module1
