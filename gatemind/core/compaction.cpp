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

// A private connection, closed and removed when it ends.
class FileConnection {
public:
    FileConnection(const QString& path, bool readOnly) {
        name_ = "kva-compact-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        db_ = QSqlDatabase::addDatabase("QSQLITE", name_);
        db_.setDatabaseName(path);
        const QString wait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kva::db::busyTimeoutMs());
        db_.setConnectOptions(readOnly ? "QSQLITE_OPEN_READONLY;" + wait : wait);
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

// Empty when the engine finds nothing wrong in the database, else why.
QString integrityProblem(const QSqlDatabase& db, const QString& path) {
    QSqlQuery q(db);
    if (!q.exec("PRAGMA integrity_check") || !q.next()) return "cannot check " + path + ": " + q.lastError().text();
    const QString verdict = q.value(0).toString();
    return verdict == QLatin1String("ok") ? QString() : path + " fails its integrity check: " + verdict;
}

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
    *why = integrityProblem(c.db(), path);
    return why->isEmpty();
}

// The copy and what the engine made beside it; never the database's own
// files, which other programs may hold open.
bool removeCopy(const QString& copy) {
    QFile::remove(copy + "-wal");
    QFile::remove(copy + "-shm");
    QFile::remove(copy + "-journal");
    return QFile::remove(copy) || !QFileInfo::exists(copy);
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

QString sqlError(const QSqlQuery& q) {
    const QString text = q.lastError().text();
    return kva::db::isBusy(q.lastError()) ? "the database is in use in another program (" + text + ")" : text;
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
    const QString found = existingNoCase(databaseFile);
    const QString path = found.isEmpty() ? databaseFile : found;
    const QString copyFound = existingNoCase(compactionAsideFile(path));
    const QString copy = copyFound.isEmpty() ? compactionAsideFile(path) : copyFound;
    const QString copyName = QFileInfo(copy).fileName();

    // What an interrupted run left behind.
    const bool haveMain = QFileInfo::exists(path), haveCopy = !copyFound.isEmpty();
    if (!haveMain && !haveCopy) return fail(QFileInfo(path).fileName() + " does not exist");
    if (!haveMain && haveCopy) {
        // The database was set aside and never came back: the copy is it.
        if (!QFile::rename(copy, path)) return fail("cannot put " + copy + " back as " + path);
    } else if (haveCopy) {
        // The copy of a run that stopped: it may go once the database
        // proves sound; otherwise both stay for a person to look at.
        if (!fileIsSound(path, &why)) return fail(why + "; " + copyName + " is kept");
        if (!removeCopy(copy)) return fail("cannot remove " + copy);
    }

    // The file is compacted where it is, on a connection of its own: the
    // engine's locks keep every other connection (the other program's) out
    // of the way meanwhile, and the file stays the one they have open.
    // Replacing it instead would leave them writing to a file set aside.
    FileConnection c(path, false);
    if (!c.db().isOpen()) return fail("cannot open " + path + ": " + c.db().lastError().text());
    why = integrityProblem(c.db(), path);
    if (!why.isEmpty()) return fail(why);

    // A copy first, made by the engine and checked, so that a compaction
    // that goes wrong leaves a sound file beside the database. It takes the
    // database's mode: the engine would make it readable by every user.
    struct stat st {};
    const int mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : 0600;
    {
        QSqlQuery q(c.db());
        if (!q.prepare("VACUUM INTO ?")) return fail("cannot copy the database: " + q.lastError().text());
        if (!kva::db::createDatabaseFile(copy, mode)) return fail("cannot create " + copy);
        q.bindValue(0, copy);
        if (!q.exec()) {
            const QString t = sqlError(q);
            q = QSqlQuery();
            removeCopy(copy);
            return fail("cannot copy the database: " + t);
        }
    }
    if (!fileIsSound(copy, &why)) {
        removeCopy(copy);
        return fail("the copy of the database is not sound: " + why);
    }

    {
        QSqlQuery q(c.db());
        if (!q.exec("VACUUM")) {
            // Nothing changed: the engine rolls a VACUUM that fails back.
            const QString t = sqlError(q);
            q = QSqlQuery();
            removeCopy(copy);
            return fail("cannot compact " + path + ": " + t);
        }
        // The log now holds the compacted pages; the file shrinks once they
        // are written back, here or at a later checkpoint of either program
        // when a reader holds this one up.
        q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    why = integrityProblem(c.db(), path);
    if (!why.isEmpty()) {
        const QString text = "the compacted database is not sound: " + why + "; " + copy +
                             " holds the database as it was before";
        kva::logError("CompactDatabase", text);
        return fail(text);
    }
    if (!removeCopy(copy)) kva::logError("CompactDatabase", "cannot remove " + copy + "; the next compaction will");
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

bool MDBcompact(DatabaseHolder* others) {
    // No statement or transaction of this process may stand in the way:
    // this thread closes its own connections, and the other threads that
    // hold the database let go of theirs (nothing else of this process
    // opens the database file).
    DataKVA::instance().reset();
    CloseSharedConnection();
    kva::db::closeAll();
    QString why;
    bool done = false;
    if (others && !others->letGo(kLetGoWaitMs, &why)) {
        why += "; the database was not compacted, and will be at the next log-in";
    } else {
        done = CompactDatabase(kva::db::databasePath(), &why);
        SetCompactRequested(false);
        if (others) others->takeBack();
    }
    const QSqlDatabase db = kva::db::connection();
    if (!db.isOpen()) why += (why.isEmpty() ? "" : "; ") + ("cannot open the database again: " + db.lastError().text());
    if (!why.isEmpty()) ShowErrorBox("frmLogin.MDBcompact", QString(), why, kva::vbExclamation);
    return done;
}

} // namespace gm::Module1
