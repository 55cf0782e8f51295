#include "platform/db.h"

#include "platform/clock.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QSysInfo>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <span>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kva::db {
namespace {
// A thread that opened connections here. Qt lets only the thread that
// opened a connection use or close it; `ended` is set as the thread ends.
// The serial names the thread's connections: a thread's id is given again
// to a later thread, and a connection its thread left open would then be
// taken for the new thread's own.
struct ThreadMark {
    quint64 serial = 0;
    std::atomic<bool> ended{false};
};
std::atomic<quint64> g_threadSerial{0};

const std::shared_ptr<ThreadMark>& threadMark() {
    struct Holder {
        std::shared_ptr<ThreadMark> mark = std::make_shared<ThreadMark>();
        Holder() { mark->serial = ++g_threadSerial; }
        ~Holder() { mark->ended = true; }
    };
    thread_local Holder holder;
    return holder.mark;
}

QMutex g_mutex;
QString g_path;
QHash<QString, std::shared_ptr<ThreadMark>> g_owners;  // every connection opened here, with its thread
std::atomic<int> g_generation{0};
std::atomic<int> g_busyTimeoutMs{10000};
QMutex g_paceMutex;
ChunkPace g_pace;

QString threadConnectionName() {
    thread_local int generation = -1;
    thread_local QString name;
    const int g = g_generation.load();
    if (g != generation) {
        name = QString("kva-%1-%2").arg(threadMark()->serial).arg(g);
        generation = g;
    }
    return name;
}

QMutex g_observerMutex;
Observer g_observer;
std::atomic<bool> g_observed{false};

void tell(Event e, const QString& sql) {
    Observer o;
    {
        QMutexLocker l(&g_observerMutex);
        o = g_observer;
    }
    if (o) o(e, sql);
}

// Tells the observer about a statement that writes or commits.
void watch(const QString& sql) {
    if (!g_observed.load(std::memory_order_relaxed)) return;
    const QString t = sql.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n].isLetter()) ++n;
    const QString word = t.left(n).toUpper();
    static const QStringList writes = {"INSERT", "UPDATE", "DELETE", "REPLACE", "CREATE", "DROP", "ALTER"};
    if (writes.contains(word)) tell(Event::Write, sql);
    else if (word == QLatin1String("COMMIT") || word == QLatin1String("END")) tell(Event::Commit, sql);
}

// connection name -> SQL -> prepared statement
using Kept = QHash<QString, std::shared_ptr<QSqlQuery>>;
QMutex g_keptMutex;
QHash<QString, Kept> g_kept;

// Statements are finalised outside the lock.
void dropKept(const QString& name) {
    Kept gone;
    {
        QMutexLocker l(&g_keptMutex);
        gone = g_kept.take(name);
    }
}

void dropAllKept() {
    QHash<QString, Kept> gone;
    {
        QMutexLocker l(&g_keptMutex);
        gone.swap(g_kept);
    }
}

// The statements this thread took last, in front of the map: a swipe runs
// the same statements record after record (an older model's download some
// twenty of them in turn), and finding each by its text's hash under the
// map's lock cost more than binding its values. An
// entry holds its statement weakly: one the map dropped (its connection
// closed, the connection's statements too many, the database path changed)
// has ended, and is looked for in the map again.
struct RecentKept {
    QString name, sql;
    std::weak_ptr<QSqlQuery> query;
};
constexpr int kRecentKept = 32;
thread_local std::array<RecentKept, kRecentKept> t_recentKept;
thread_local int t_recentNext = 0;

std::shared_ptr<QSqlQuery> recentKept(const QString& name, const QString& sql) {
    for (const RecentKept& r : t_recentKept)
        if (r.sql.size() == sql.size() && r.sql == sql && r.name == name) return r.query.lock();
    return nullptr;
}

void rememberKept(const QString& name, const QString& sql, const std::shared_ptr<QSqlQuery>& q) {
    for (RecentKept& r : t_recentKept) {
        if (r.sql == sql && r.name == name) {
            r.query = q;
            return;
        }
    }
    RecentKept& r = t_recentKept[size_t(t_recentNext)];
    t_recentNext = (t_recentNext + 1) % kRecentKept;
    r = {name, sql, q};
}

std::shared_ptr<QSqlQuery> kept(const QSqlDatabase& db, const QString& sql, QString* error,
                                QSqlError* sqlError = nullptr) {
    const QString name = db.connectionName();
    if (auto q = recentKept(name, sql)) return q;
    {
        QMutexLocker l(&g_keptMutex);
        const auto c = g_kept.constFind(name);
        if (c != g_kept.constEnd()) {
            const auto q = c->constFind(sql);
            if (q != c->constEnd()) {
                const std::shared_ptr<QSqlQuery> found = *q;
                l.unlock();
                rememberKept(name, sql, found);
                return found;
            }
        }
    }
    auto q = std::make_shared<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        if (error) *error = q->lastError().text();
        if (sqlError) *sqlError = q->lastError();
        return nullptr;
    }
    Kept gone;
    QMutexLocker l(&g_keptMutex);
    Kept& c = g_kept[name];
    if (c.size() >= kMaxKept) gone.swap(c);
    c.insert(sql, q);
    l.unlock();
    rememberKept(name, sql, q);
    return q;
}

// Whether binding b where a is bound binds the very same thing: the same
// type, and for text the same characters and the same nullness (the driver
// binds a null text as NULL, an empty one as ''). Other types are bound
// again.
bool sameBinding(const QVariant& a, const QVariant& b) {
    // A typed null (an int's, from a record) holds 0 but binds NULL.
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull()) return false;
    switch (a.metaType().id()) {
    case QMetaType::QString: {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::QByteArray: {
        const QByteArray& x = *static_cast<const QByteArray*>(a.constData());
        const QByteArray& y = *static_cast<const QByteArray*>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::Int: return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) == *static_cast<const qlonglong*>(b.constData());
    case QMetaType::Bool: return *static_cast<const bool*>(a.constData()) == *static_cast<const bool*>(b.constData());
    case QMetaType::Double:
        // The same bits: -0.0 is bound as itself, not as the 0.0 before it.
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    default: return false;
    }
}

// A kept statement keeps the values it ran with: only those that differ
// are bound again, for Qt's bookkeeping of a value bound by position costs
// more than a short insert's own step. What the driver binds at exec is the
// same either way.
bool runKept(QSqlQuery& q, const QString& sql, std::span<const QVariant> values, QString* error,
             QSqlError* sqlError = nullptr) {
    watch(sql);
    for (std::size_t i = 0; i < values.size(); ++i) bindChanged(q, int(i), values[i]);
    if (q.exec()) return true;
    if (error) *error = q.lastError().text();
    if (sqlError) *sqlError = q.lastError();
    q.finish();
    return false;
}

// A kept statement without values or rows (BEGIN, COMMIT), with the
// driver's error when it fails.
bool runKeptCommand(const QSqlDatabase& db, const QString& sql, QString* error, QSqlError* sqlError) {
    const auto q = kept(db, sql, error, sqlError);
    if (!q || !runKept(*q, sql, {}, error, sqlError)) return false;
    q->finish();
    return true;
}

// Closes and removes this thread's connections (every one it opened here)
// with their kept statements; leftToo: and the connections of threads that
// ended without closing theirs. Another running thread's connections are
// its own to close: Qt refuses them to any other thread, and that thread
// may be in the middle of a statement on them.
void closeOwnConnections(bool leftToo) {
    const std::shared_ptr<ThreadMark>& me = threadMark();
    QStringList mine, left;
    {
        QMutexLocker l(&g_mutex);
        for (auto it = g_owners.begin(); it != g_owners.end();) {
            if (it.value() == me) mine << it.key();
            else if (leftToo && it.value()->ended.load()) left << it.key();
            else {
                ++it;
                continue;
            }
            it = g_owners.erase(it);
        }
    }
    for (const QString& n : std::as_const(mine)) {
        dropKept(n);
        if (!QSqlDatabase::contains(n)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(n, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(n);
    }
    // Nothing uses these any more; they are removed without asking Qt for
    // them (which only their own thread may), and the engine's connection
    // closes with the last reference.
    for (const QString& n : std::as_const(left)) {
        dropKept(n);
        QSqlDatabase::removeDatabase(n);
    }
}

// A name opened on a thread that has ended since: forgotten, so that this
// thread may open it again.
void forgetIfLeft(const QString& name) {
    {
        QMutexLocker l(&g_mutex);
        const auto it = g_owners.constFind(name);
        if (it == g_owners.constEnd() || it.value() == threadMark() || !it.value()->ended.load()) return;
        g_owners.erase(it);
    }
    dropKept(name);
    QSqlDatabase::removeDatabase(name);
}
} // namespace

bool bindsSame(const QVariant& bound, const QVariant& value) { return sameBinding(bound, value); }

void bindChanged(QSqlQuery& q, int index, const QVariant& value) {
    if (!sameBinding(q.boundValue(index), value)) q.bindValue(index, value);
}

void setDatabasePath(const QString& path) {
    {
        QMutexLocker l(&g_mutex);
        g_path = path;
        ++g_generation;
    }
    dropAllKept();
}

void schemaChanged() { ++g_generation; }

void setBusyTimeoutMs(int ms) { g_busyTimeoutMs.store(qMax(0, ms)); }
int busyTimeoutMs() { return g_busyTimeoutMs.load(); }

QString databasePath() {
    QMutexLocker l(&g_mutex);
    return g_path.isEmpty() ? databaseFile() : g_path;
}

bool createDatabaseFile(const QString& path, int mode) {
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return false;
    // Exactly this mode, whatever the umask.
    const bool ok = ::fchmod(fd, mode_t(mode)) == 0;
    ::close(fd);
    return ok;
}

QSqlDatabase open(const QString& path, const QString& connectionName) {
    forgetIfLeft(connectionName);
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.databaseName() == path) {
            if (!db.isOpen()) db.open();
            return db;
        }
        dropKept(connectionName);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    // SQLite would create a missing file readable by every user (0644 less
    // the umask), and the database holds account digests and door PINs.
    const bool named = !path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"));
    if (named && !QFile::exists(path)) createDatabaseFile(path);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs()));
    {
        QMutexLocker l(&g_mutex);
        g_owners.insert(connectionName, threadMark());
    }
    if (db.open()) {
        QSqlQuery q(db);
        q.exec("PRAGMA journal_mode=WAL");
        q.exec("PRAGMA synchronous=NORMAL");
        q.exec("PRAGMA foreign_keys=OFF");
    }
    return db;
}

QSqlDatabase connection() {
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen()) db.open();
        return db;
    }
    return open(databasePath(), name);
}

void closeThreadConnection() { closeOwnConnections(false); }

void closeAll() { closeOwnConnections(true); }

QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

QString placeholders(qsizetype n) { return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")); }

QVariantList asValues(const QStringList& texts) {
    QVariantList v;
    v.reserve(texts.size());
    for (const QString& t : texts) v << t;
    return v;
}

bool tableExists(const QSqlDatabase& db, const QString& table) {
    // Asked of one name at a time, often once a card: looked up, not the
    // whole list of tables made each time. Not a kept statement: any
    // connection asks it, those opened and removed again included.
    QSqlRecord row;
    bool found = false;
    return selectFirst(db,
                       "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE "
                       "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                       {table, table}, &row, &found) &&
           found;
}

QStringList columnNames(const QSqlDatabase& db, const QString& table) {
    QStringList out;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i) out << r.fieldName(i);
    return out;
}

bool columnExists(const QSqlDatabase& db, const QString& table, const QString& column) {
    for (const QString& c : columnNames(db, table))
        if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    watch(sql);
    if (!q.prepare(sql)) {
        if (error) *error = q.lastError().text();
        return false;
    }
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery q(db);
    return exec(q, sql, values, error);
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QVariant& def,
                QString* error) {
    QSqlQuery q(db);
    if (!exec(q, sql, values, error)) return def;
    if (!q.next()) {
        if (error && q.lastError().isValid()) *error = q.lastError().text();
        return def;
    }
    return q.value(0);
}

bool execCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error,
                int* rowsAffected) {
    return execCachedIn(db, sql, values, error, rowsAffected);
}

bool execCachedIn(const QSqlDatabase& db, const QString& sql, std::span<const QVariant> values, QString* error,
                  int* rowsAffected, QVariant* insertedId) {
    const auto q = kept(db, sql, error);
    if (!q || !runKept(*q, sql, values, error)) return false;
    if (rowsAffected) *rowsAffected = q->numRowsAffected();
    if (insertedId) *insertedId = q->lastInsertId();
    q->finish();
    return true;
}

bool selectRowsCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                      QList<QSqlRecord>* rows, QString* error) {
    const auto q = kept(db, sql, error);
    if (!q || !runKept(*q, sql, values, error)) return false;
    while (q->next()) rows->append(q->record());
    q->finish();
    return true;
}

bool selectValueRowsCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                           QList<QVariantList>* rows, QString* error) {
    const auto q = kept(db, sql, error);
    if (!q || !runKept(*q, sql, values, error)) return false;
    while (q->next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row.append(q->value(i));
        rows->append(std::move(row));
    }
    q->finish();
    return true;
}

bool selectFirstCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QSqlRecord* row,
                       bool* found, QString* error) {
    *found = false;
    const auto q = kept(db, sql, error);
    if (!q || !runKept(*q, sql, values, error)) return false;
    if (q->next()) {
        *row = q->record();
        *found = true;
    }
    q->finish();
    return true;
}

bool selectValuesCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                        QVariantList* row, bool* found, QString* error) {
    *found = false;
    row->clear();
    const auto q = kept(db, sql, error);
    if (!q || !runKept(*q, sql, values, error)) return false;
    if (q->next()) {
        row->reserve(columns);
        for (int i = 0; i < columns; ++i) row->append(q->value(i));
        *found = true;
    }
    q->finish();
    return true;
}

int cachedStatementCount(const QString& connectionName) {
    QMutexLocker l(&g_keptMutex);
    if (!connectionName.isEmpty()) return int(g_kept.value(connectionName).size());
    int n = 0;
    for (const Kept& c : std::as_const(g_kept)) n += int(c.size());
    return n;
}

bool selectRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QList<QSqlRecord>* rows,
                QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!exec(q, sql, values, error)) return false;
    while (q.next()) rows->append(q.record());
    q.finish();
    return true;
}

bool selectFirst(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QSqlRecord* row,
                 bool* found, QString* error) {
    *found = false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!exec(q, sql, values, error)) return false;
    if (q.next()) {
        *row = q.record();
        *found = true;
    }
    q.finish();
    return true;
}

QStringList openReads(const QSqlDatabase& db) {
    QStringList out;
    if (!db.isOpen() || db.driverName() != QLatin1String("QSQLITE")) return out;
    // The engine's own list of prepared statements; this query is one of
    // them and is left out.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec("SELECT sql FROM sqlite_stmt WHERE busy")) return out;
    while (q.next()) {
        const QString sql = q.value(0).toString();
        if (!sql.contains(QLatin1String("sqlite_stmt"))) out << sql;
    }
    q.finish();
    return out;
}

QStringList openReadsOfThread() {
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name)) return {};
    return openReads(QSqlDatabase::database(name, false));
}

bool isBusyText(const QString& error) {
    return error.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("database is busy"), Qt::CaseInsensitive);
}

bool isBusy(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt();
    return (code & 0xFF) == 5 || (code & 0xFF) == 6 || isBusyText(error.text());
}

void setObserver(Observer observer) {
    QMutexLocker l(&g_observerMutex);
    g_observed = bool(observer);
    g_observer = std::move(observer);
}

namespace {

QString osError(const QString& what, const QString& path, int err) {
    return what + " " + path + ": " + QString::fromLocal8Bit(std::strerror(err));
}

int syncFd(int fd, bool folder = false) {
    int rc = 0;
    do rc = folder ? ::fsync(fd) : ::fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Logs whose folder entry has been synced, by device and inode: a log made
// since must have its name on disk too, or a power failure loses the file.
QMutex g_syncedLogsMutex;
QSet<QPair<quint64, quint64>> g_syncedLogs;

} // namespace

bool syncCommits(const QSqlDatabase& db, QString* error) {
    const QString path = db.databaseName();
    if (db.driverName() != QLatin1String("QSQLITE") || path.isEmpty() || path == QLatin1String(":memory:"))
        return true;
    // The engine's own handle on the log is out of reach through Qt; a
    // descriptor of our own syncs the same file. The database file itself is
    // never opened here: closing a descriptor of it would drop the engine's
    // locks on it, and a checkpoint syncs it before the log starts over.
    const QString log = path + "-wal";
    const int fd = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // No log: not in WAL mode, or every commit checkpointed and synced.
        if (err == ENOENT) return true;
        if (error) *error = osError("cannot open", log, err);
        return false;
    }
    const int err = syncFd(fd);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (err != 0) {
        if (error) *error = osError("cannot sync", log, err);
        return false;
    }
    const QPair<quint64, quint64> id(quint64(st.st_dev), quint64(st.st_ino));
    bool folderDue = true;
    if (known) {
        QMutexLocker l(&g_syncedLogsMutex);
        folderDue = !g_syncedLogs.contains(id);
    }
    if (folderDue) {
        const QString folder = QFileInfo(log).absolutePath();
        const int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int derr = dfd < 0 ? errno : syncFd(dfd, true);
        if (dfd >= 0) ::close(dfd);
        if (derr != 0) {
            if (error) *error = osError("cannot sync", folder, derr);
            return false;
        }
        if (known) {
            QMutexLocker l(&g_syncedLogsMutex);
            g_syncedLogs.insert(id);
        }
    }
    if (g_observed.load(std::memory_order_relaxed)) tell(Event::Synced, log);
    return true;
}

Transaction::Transaction(QSqlDatabase db, Mode mode) : db_(std::move(db)) { begin(mode); }

void Transaction::begin(Mode mode) {
    if (db_.driverName() == QLatin1String("QSQLITE")) {
        kept_ = true;
        QSqlError e;
        started_ = runKeptCommand(db_, mode == Write ? "BEGIN IMMEDIATE" : "BEGIN", &error_, &e);
        busy_ = !started_ && isBusy(e);
        // A snapshot that wrote would be a writer that read first: the
        // engine refuses its writes outright, not only when another
        // connection has committed meanwhile.
        if (started_ && mode == Snapshot) {
            readOnly_ = runKeptCommand(db_, "PRAGMA query_only = 1", &error_, &e);
            if (!readOnly_) {
                execCached(db_, "ROLLBACK");
                started_ = false;
            }
        }
        return;
    }
    started_ = db_.transaction();
    if (!started_) {
        error_ = db_.lastError().text();
        busy_ = isBusy(db_.lastError());
    }
}

namespace {
// The engine binds no value in a PRAGMA; the number is our own. Kept, as
// every older-model record passes here twice.
void setConnectionBusyTimeout(const QSqlDatabase& db, int ms) {
    execCached(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}
} // namespace

Transaction::Transaction(QSqlDatabase db, const LockWait& wait) : db_(std::move(db)) {
    if (wait.maxMs <= 0 || db_.driverName() != QLatin1String("QSQLITE")) {
        begin(Write);
        return;
    }
    kept_ = true;
    QVariantList row;
    bool found = false;
    const int configured = selectValuesCached(db_, QStringLiteral("PRAGMA busy_timeout"), {}, 1, &row, &found) && found
                               ? row[0].toInt()
                               : busyTimeoutMs();
    const int tryMs = int(std::clamp<qint64>(std::min<qint64>(wait.tryMs, wait.maxMs), 1, std::max(1, configured)));
    const qint64 tries = (wait.maxMs + tryMs - 1) / tryMs;
    setConnectionBusyTimeout(db_, tryMs);
    for (qint64 i = 1;; ++i) {
        error_.clear();
        QSqlError e;
        started_ = runKeptCommand(db_, QStringLiteral("BEGIN IMMEDIATE"), &error_, &e);
        busy_ = !started_ && isBusy(e);
        if (!busy_ || i >= tries || (wait.stop && wait.stop())) break;
    }
    setConnectionBusyTimeout(db_, configured);
}

Transaction::~Transaction() { rollback(); }
bool Transaction::commit() {
    if (!started_ || done_) return false;
    if (!kept_) watch(QStringLiteral("COMMIT"));
    QSqlError e;
    done_ = kept_ ? runKeptCommand(db_, QStringLiteral("COMMIT"), &error_, &e) : db_.commit();
    if (!done_ && !kept_) {
        e = db_.lastError();
        error_ = e.text();
    }
    busy_ = !done_ && isBusy(e);
    if (done_) end(nullptr);
    return done_;
}
bool Transaction::ok(QString* error) const {
    if (started_) return true;
    if (error) *error = error_;
    return false;
}
bool Transaction::commit(QString* error) {
    if (commit()) return true;
    if (error) *error = error_;
    return false;
}
void Transaction::rollback() {
    if (started_ && !done_) {
        if (kept_) end("ROLLBACK");
        else db_.rollback();
    }
    done_ = true;
}
// Ends the transaction with sql (none: it has ended) and gives the
// connection its writes back after a snapshot.
void Transaction::end(const char* sql) {
    if (sql) execCached(db_, QLatin1String(sql));
    if (readOnly_) execCached(db_, QStringLiteral("PRAGMA query_only = 0"));
    readOnly_ = false;
}

ChunkPace chunkPace() {
    QMutexLocker l(&g_paceMutex);
    return g_pace;
}

void setChunkPace(const ChunkPace& pace) {
    QMutexLocker l(&g_paceMutex);
    g_pace = pace;
}

// What a start makes of the marks of jobs a crash cut, and the operator's
// word on the runs it held (the friends of ChunkedWrite that take back).
struct CutJobs {
    static bool run(QSqlDatabase db, const QStringList& roads, const CutTeller& tell, QString* error);
    static bool held(const QSqlDatabase& db, const QString& road, const QString& table, QList<HeldCut>* cuts,
                     QString* error);
    // Why a run of `road` into `table` may not begin now (empty: it may).
    static bool refusal(const QSqlDatabase& db, const QString& road, const QString& table, QString* refusal,
                        QString* error);
    static bool decide(const QSqlDatabase& db, const QString& job, bool takeBack, qint64* taken, QString* stays,
                       QString* error);

private:
    static bool takeBackMarks(const QSqlDatabase& db, const QStringList& roads, QStringList* failed, QString* error);
    static std::unique_ptr<ChunkedWrite> writeOf(const QSqlDatabase& db, const QList<QSqlRecord>& marks,
                                                 bool* readable);
    static bool hold(const QSqlDatabase& db, ChunkedWrite& w, const QList<QSqlRecord>& marks, const QString& what,
                     QString* why);
    static QString rangesText(const ChunkedWrite& w);
    // What a take-back left of the job's rows (empty: nothing).
    static QString staysText(const ChunkedWrite& w);
    static bool rowsThere(const QSqlDatabase& db, const ChunkedWrite& w, qint64* rows, QString* error);
};

ChunkedWrite::ChunkedWrite(QSqlDatabase db, const QString& table, const QString& counter, const JobName& job)
    : db_(std::move(db)), table_(table), counter_(counter), pace_(chunkPace()), job_(job),
      jobId_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      started_(kva::appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) {
    clock_.start();
}

ChunkedWrite::ChunkedWrite(QSqlDatabase db, const QString& table, KeepCommitted)
    : db_(std::move(db)), table_(table), keep_(true), pace_(chunkPace()) {
    clock_.start();
}

namespace {
// The lock file of job `id` beside the database (never the database or its
// -shm: the engine alone opens those).
QString jobLockPath(const QSqlDatabase& db, const QString& id) {
    return QFileInfo(db.databaseName()).absolutePath() + QStringLiteral("/kva-job-") + id + QStringLiteral(".lock");
}

bool takeJobLock(const QString& path, bool create, int* fd) {
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        *fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (*fd < 0) return false;
        const bool locked = ::flock(*fd, LOCK_EX | LOCK_NB) == 0;
        const int why = errno;
        // The holder deletes the file as it lets go: a lock taken on a file
        // no longer under that name locks nothing another run can see.
        struct stat held {}, named {};
        if (locked && ::fstat(*fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return true;
        ::close(*fd);
        *fd = -1;
        errno = locked ? ENOENT : why;
        if (!locked || !create) return false;
    }
    return false;
}

} // namespace

namespace {

// The jobs whose lock this process holds, by id (with how many locks of
// each): within the process that ran a job, the lock held is what tells a
// live job from a cut one.
QMutex g_heldJobsMutex;
QHash<QString, int> g_heldJobs;

// The kernel's start time of process `pid` (field 22 of /proc/<pid>/stat, in
// ticks since boot): a process id given out again comes with another. Empty
// when there is no such process; "?" when it is there but cannot be read.
QString processStart(qint64 pid) {
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    QFile f(dir + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly)) return QFileInfo::exists(dir) ? QStringLiteral("?") : QString();
    const QByteArray stat = f.read(4096);
    // The command name in parentheses may itself hold blanks and ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return QStringLiteral("?");
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');  // from field 3 on
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QStringLiteral("?");
}

QString bootId() {
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QString id = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    return id.isEmpty() || id.contains(QLatin1Char('|')) ? QStringLiteral("-") : id;
}

// Pid, start, boot and machine, kept apart by "|".
QStringList ownerFields(const QString& owner) { return owner.split(QLatin1Char('|')); }

} // namespace

const QString& thisJobOwner() {
    static const QString owner = [] {
        const qint64 pid = qint64(::getpid());
        QString host = QSysInfo::machineHostName();
        host.replace(QLatin1Char('|'), QLatin1Char('_'));
        return QStringList{QString::number(pid), processStart(pid), bootId(), host}.join(QLatin1Char('|'));
    }();
    return owner;
}

JobOwnerState jobOwnerState(const QString& owner, const QString& jobId) {
    const QStringList f = ownerFields(owner), me = ownerFields(thisJobOwner());
    if (f.size() != 4 || me.size() != 4) return JobOwnerState::Unknown;
    if (f[3] != me[3]) return JobOwnerState::Elsewhere;
    if (f[2] != me[2] || f[2] == QLatin1String("-")) {
        // The machine has started again since (or cannot say which boot this is).
        return f[2] == QLatin1String("-") ? JobOwnerState::Unknown : JobOwnerState::Gone;
    }
    if (f[0] == me[0] && f[1] == me[1]) {
        QMutexLocker l(&g_heldJobsMutex);
        return g_heldJobs.value(jobId) > 0 ? JobOwnerState::Running : JobOwnerState::Gone;
    }
    bool ok = false;
    const qint64 pid = f[0].toLongLong(&ok);
    if (!ok || pid <= 0) return JobOwnerState::Unknown;
    const QString start = processStart(pid);
    if (start.isEmpty()) return JobOwnerState::Gone;
    if (start == QLatin1String("?")) return JobOwnerState::Unknown;
    return start == f[1] ? JobOwnerState::Running : JobOwnerState::Gone;
}

bool JobLock::take(const QSqlDatabase& db, const QString& id, bool* busy, QString* error) {
    *busy = false;
    if (fd_ >= 0) return true;
    path_ = jobLockPath(db, id);
    if (takeJobLock(path_, true, &fd_)) {
        held(id);
        return true;
    }
    const int why = errno;
    *busy = why == EWOULDBLOCK;
    if (error) *error = QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(why)));
    return false;
}

bool JobLock::takeAsOwner(const QSqlDatabase& db, const QString& id, bool* busy, QString* error) {
    if (fd_ >= 0) return true;
    if (!take(db, id, busy, error)) return false;
    // Emptied first: a file a killed start (or run) left may name another.
    const QByteArray owner = thisJobOwner().toUtf8();
    if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, owner.constData(), size_t(owner.size()), 0) == owner.size())
        return true;
    const int why = errno;
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(why)));
    release();
    return false;
}

namespace {
// The process a held lock file names (empty: none, as a start's is).
QString lockOwner(int fd) {
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? QString::fromUtf8(buf, qsizetype(n)) : QString();
}
} // namespace

QStringList jobLockIds(const QSqlDatabase& db, const QString& prefix) {
    // The name of every such file, with the place of its id.
    const QFileInfo pattern(jobLockPath(db, prefix + QLatin1Char('*')));
    const QString name = pattern.fileName();
    const qsizetype head = name.indexOf(QLatin1Char('*')) - prefix.size(), tail = name.size() - head - prefix.size() - 1;
    QStringList ids;
    for (const QString& n : pattern.absoluteDir().entryList({name}, QDir::Files | QDir::Hidden))
        ids << n.mid(head, n.size() - head - tail);
    return ids;
}

JobCut JobLock::judge(const QSqlDatabase& db, const QString& id, const QString& owner) {
    release();
    const JobOwnerState state = jobOwnerState(owner, id);
    // A job whose process still runs is never cut, whatever became of its
    // lock file.
    if (state == JobOwnerState::Running) return JobCut::AtWork;
    path_ = jobLockPath(db, id);
    // Whether the file let go is the job's own: one the job made names its
    // process before its first mark. A run that ended leaves no marks; one a
    // crash cut leaves its file. Marks without that file mean it was
    // deleted, or the database came without it (copied from another
    // machine), or a start that made one to judge the job was killed: the
    // file tells nothing then. It is made afresh, so that two starts judge
    // the job once.
    bool own = false;
    if (QFileInfo::exists(path_)) {
        if (!takeJobLock(path_, false, &fd_)) return JobCut::AtWork;  // held: at work elsewhere
        own = !owner.isEmpty() && lockOwner(fd_) == owner;
    } else if (!takeJobLock(path_, true, &fd_)) {
        return JobCut::AtWork;
    }
    held(id);
    // Another machine's process cannot be asked from here, and its lock
    // may lock nothing for this one (a share that passes no locks on): a
    // lock had here never says that it ended.
    if (state == JobOwnerState::Elsewhere) return JobCut::Unknown;
    return own || state == JobOwnerState::Gone ? JobCut::Cut : JobCut::Unknown;
}

void JobLock::held(const QString& id) {
    id_ = id;
    QMutexLocker l(&g_heldJobsMutex);
    ++g_heldJobs[id];
}

void JobLock::release() {
    if (fd_ < 0) return;
    {
        QMutexLocker l(&g_heldJobsMutex);
        if (--g_heldJobs[id_] <= 0) g_heldJobs.remove(id_);
    }
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

ChunkedWrite::~ChunkedWrite() {
    if (tx_) tx_->rollback();
}

namespace {
bool largestCounter(const QSqlDatabase& db, const QString& table, const QString& counter, qint64* value,
                    QString* error) {
    QSqlRecord r;
    bool found = false;
    if (!selectFirst(db, "SELECT MAX(" + quoteIdent(counter) + ") FROM " + quoteIdent(table), {}, &r, &found,
                     error))
        return false;
    *value = found ? r.value(0).toLongLong() : 0;  // an empty table gives Null: 0
    return true;
}
} // namespace

std::unique_ptr<Transaction> ChunkedWrite::begin() const {
    LockWait wait;
    wait.maxMs = std::max(1, pace_.lockWaitMs);
    return std::make_unique<Transaction>(db_, wait);
}

bool ChunkedWrite::open(QString* error) {
    if (tx_) return true;
    if (lastCommitMs_ >= 0) {
        const qint64 rest = pace_.pauseMs - (clock_.elapsed() - lastCommitMs_);
        if (rest > 0) QThread::msleep(quint64(rest));
    }
    std::unique_ptr<Transaction> tx = begin();
    if (!tx->ok()) {
        if (error) *error = tx->error();
        return false;
    }
    // A run of this road into this table that a start held has rows the
    // operator has not decided on: run again now, it would store them a
    // second time.
    if (!jobId_.isEmpty() && !heldLooked_) {
        QString refusal;
        if (!CutJobs::refusal(db_, job_.road, table_, &refusal, error)) return false;
        if (!refusal.isEmpty()) {
            if (error) *error = refusal;
            return false;
        }
        if (!readKeptLines(error)) return false;
        heldLooked_ = true;
    }
    before_ = 0;
    if (!counter_.isEmpty() && !largestCounter(db_, table_, counter_, &before_, error)) return false;
    tx_ = std::move(tx);
    chunkStartMs_ = kva::appClock().monotonicMs();
    chunkStartRealMs_ = clock_.elapsed();
    chunkRows_ = 0;
    pending_ = 0;
    linesTold_.clear();
    return true;
}

bool ChunkedWrite::step(QString* error) {
    if (!tx_) return true;
    ++chunkRows_;
    // Without a counter nothing committed could be taken back: one
    // transaction, unless the job keeps what it committed.
    if (counter_.isEmpty() && !keep_) return true;
    // The lock is held in real time whatever clock the program runs on (a
    // test's stands still unless moved): a chunk ends when either says so.
    const bool full = kva::appClock().monotonicMs() - chunkStartMs_ >= pace_.ms ||
                      clock_.elapsed() - chunkStartRealMs_ >= pace_.realBound();
    if (chunkRows_ < pace_.rows && !full) return true;
    return finishChunk(error);
}

bool ChunkedWrite::commit(QString* error) { return !tx_ || finishChunk(error); }

QString JobName::fileSource(const QString& path) {
    const QFileInfo f(path);
    if (!f.exists()) return path;
    return QStringLiteral("%1 (%2 bytes, changed %3)")
        .arg(path)
        .arg(f.size())
        .arg(f.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

bool ChunkedWrite::finish(QString* error) {
    // Marks of chunks committed before, and the lines an earlier run kept: a
    // transaction of its own deletes them.
    if (!tx_ && (marked_ || !keptLines_.isEmpty()) && !open(error)) return false;
    return !tx_ || finishChunk(error, true);
}

namespace {
const QString kMarkTable = QStringLiteral("ImportMark");

// The column naming a mark's process (thisJobOwner()), added to a mark table
// an earlier version made without it.
const QString kOwnerColumn = QStringLiteral("Owner");
// When a start held the job (Null while it is not held): its rows wait for
// the operator's word.
const QString kHeldColumn = QStringLiteral("Held");
// Held's value on the marks of a job whose rows are being taken back: a run
// still at work (another machine's) stops at its next chunk or at its end.
const QString kTakingBack = QStringLiteral("taking back");
// The line of the source each of the mark's rows came from (ChunkedWrite::
// rowFrom()), in runs; Null where they were not told.
const QString kLinesColumn = QStringLiteral("Lines");
// Lines of a source whose rows a take-back kept (changed since), by road,
// source and table, until a run of them ends.
const QString kKeptTable = QStringLiteral("KeptLines");

bool ensureColumn(const QSqlDatabase& db, const QString& table, const QString& column, const QString& type,
                  QString* error) {
    return columnExists(db, table, column) ||
           exec(db, "ALTER TABLE " + quoteIdent(table) + " ADD " + quoteIdent(column) + " " + type, {}, error);
}

bool ensureOwnerColumn(const QSqlDatabase& db, const QString& table, QString* error) {
    return ensureColumn(db, table, kOwnerColumn, QStringLiteral("TEXT"), error);
}

// A column of `table` as a select list names it: Null where the table has
// none (made by an earlier version).
QString columnOf(const QSqlDatabase& db, const QString& table, const QString& column) {
    return columnExists(db, table, column) ? quoteIdent(column) : QStringLiteral("NULL");
}

QString ownerColumnOf(const QSqlDatabase& db, const QString& table) { return columnOf(db, table, kOwnerColumn); }

bool ensureMarkTable(const QSqlDatabase& db, QString* error) {
    return exec(db,
                QStringLiteral("CREATE TABLE IF NOT EXISTS \"ImportMark\" (\"Job\" VARCHAR(40), \"Road\" TEXT, "
                               "\"Source\" TEXT, \"Started\" VARCHAR(19), \"TableName\" TEXT, \"Counter\" TEXT, "
                               "\"Runs\" BLOB, \"Digests\" BLOB, \"Owner\" TEXT, \"Held\" VARCHAR(19), "
                               "\"Lines\" BLOB)"),
                {}, error) &&
           ensureOwnerColumn(db, kMarkTable, error) &&
           ensureColumn(db, kMarkTable, kLinesColumn, QStringLiteral("BLOB"), error);
}

// A text to compare with "=": never Null (a null QString binds as Null,
// which equals nothing).
QString textKey(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Line numbers as runs of consecutive ones (first, count, ...); a run of
// lines not told (0) is (0, count).
QVector<qint64> lineRuns(const qint64* lines, qsizetype n) {
    QVector<qint64> runs;
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 v = lines[i];
        const qsizetype last = runs.size() - 2;
        if (last >= 0 && ((runs[last] == 0 && v == 0) || (runs[last] != 0 && v == runs[last] + runs[last + 1])))
            ++runs[last + 1];
        else runs << v << 1;
    }
    return runs;
}

template <typename T> QByteArray packed(const QVector<T>& values) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (const T& v : values) out << v;
    return bytes;
}

template <typename T> bool unpacked(const QByteArray& bytes, QVector<T>* values) {
    if (bytes.size() % qsizetype(sizeof(T)) != 0) return false;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(T)); ++i) {
        T v{};
        in >> v;
        values->append(v);
    }
    return in.status() == QDataStream::Ok;
}

} // namespace

// The chunk's own rows (those readBack() added) in one mark row.
bool ChunkedWrite::markChunk(qsizetype digestsBefore, QString* error) {
    qint64 rows = digests_.size() - digestsBefore;
    if (rows == 0) return true;
    // The chunk's counter runs, from the top down to its first row (its first
    // run may go on one that an earlier chunk began).
    QVector<qint64> runs;
    for (qsizetype at = runs_.size() - 1; rows > 0; --at) {
        const qint64 n = std::min(rows, runs_[at].count);
        runs.prepend(n);
        runs.prepend(runs_[at].first + runs_[at].count - n);
        rows -= n;
    }
    if (!marked_ && !ensureMarkTable(db_, error)) return false;
    if (!marksStand(error)) return false;
    bool busy = false;
    if (!lock_.takeAsOwner(db_, jobId_, &busy, error)) return false;
    QVector<quint64> digests(digests_.cbegin() + digestsBefore, digests_.cend());
    if (!exec(db_,
              QStringLiteral("INSERT INTO \"ImportMark\" (\"Job\", \"Road\", \"Source\", \"Started\", "
                             "\"TableName\", \"Counter\", \"Runs\", \"Digests\", \"Owner\", \"Lines\") "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {jobId_, job_.road, job_.source, started_, table_, counter_, packed(runs), packed(digests),
               thisJobOwner(),
               packed(lineRuns(lines_.constData() + digestsBefore, lines_.size() - digestsBefore))},
              error))
        return false;
    marked_ = true;
    ++marksWritten_;
    return true;
}

bool ChunkedWrite::marksStand(QString* error) {
    if (marksWritten_ == 0) return true;
    QSqlRecord r;
    bool found = false;
    const QString held = columnOf(db_, kMarkTable, kHeldColumn);
    if (!selectFirst(db_,
                     QStringLiteral("SELECT COUNT(*) FROM \"ImportMark\" WHERE \"Job\" = ? AND (%1 IS NULL OR %1 <> ?)")
                         .arg(held),
                     {jobId_, kTakingBack}, &r, &found, error))
        return false;
    if (found && r.value(0).toLongLong() >= marksWritten_) return true;
    // A start that took this run for a cut one (a process on another machine
    // cannot be asked whether it still runs) held it, and the operator
    // decided there; or it took the rows back. Whatever of them is left, the
    // run is no longer whole: it stores nothing more.
    if (error)
        *error = QStringLiteral("while %1 of %2 ran, it was taken for a cut run and the %3 rows it had stored were "
                                "decided on elsewhere (taken back, or kept, at the operator's word): it stored "
                                "nothing more, and what it still had stored is taken back; run it again")
                     .arg(job_.road, job_.source)
                     .arg(digests_.size());
    return false;
}

bool ChunkedWrite::dropMarks(QString* error) {
    if (!marked_) return true;
    return exec(db_, QStringLiteral("DELETE FROM \"ImportMark\" WHERE \"Job\" = ?"), {jobId_}, error);
}

bool ChunkedWrite::readKeptLines(QString* error) {
    keptLines_.clear();
    if (!tableExists(db_, kKeptTable)) return true;
    QList<QSqlRecord> rows;
    if (!selectRows(db_,
                    QStringLiteral("SELECT \"Lines\" FROM \"KeptLines\" WHERE \"Road\" = ? AND \"Source\" = ? "
                                   "AND \"TableName\" = ?"),
                    {job_.road, textKey(job_.source), table_}, &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        QVector<qint64> lines;
        if (!unpacked(r.value(0).toByteArray(), &lines)) continue;
        for (const qint64 l : lines) keptLines_.insert(l);
    }
    return true;
}

bool ChunkedWrite::keepLines(QString* error) {
    if (changedLines_.isEmpty()) return true;
    return exec(db_,
                QStringLiteral("CREATE TABLE IF NOT EXISTS \"KeptLines\" (\"Road\" TEXT, \"Source\" TEXT, "
                               "\"TableName\" TEXT, \"Lines\" BLOB, \"Kept\" VARCHAR(19))"),
                {}, error) &&
           exec(db_,
                QStringLiteral("INSERT INTO \"KeptLines\" (\"Road\", \"Source\", \"TableName\", \"Lines\", "
                               "\"Kept\") VALUES (?, ?, ?, ?, ?)"),
                {job_.road, textKey(job_.source), table_, packed(changedLines_),
                 kva::appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                error);
}

bool ChunkedWrite::finishChunk(QString* error, bool last) {
    const qsizetype runs = runs_.size(), digests = digests_.size();
    const bool wasMarked = marked_;
    const qint64 marksBefore = marksWritten_;
    QString why;
    bool ok = counter_.isEmpty() || readBack(&why);
    if (ok && !counter_.isEmpty()) {
        // The rows read back come in the order they were written: each gets
        // the line rowFrom() told for it, unless the chunk told not one a row.
        const qsizetype added = digests_.size() - digests;
        if (linesTold_.size() == added) lines_ += linesTold_;
        else lines_.resize(digests_.size(), 0);
    }
    if (ok && !jobId_.isEmpty()) {
        if (!last) ok = markChunk(digests, &why);
        else ok = marksStand(&why) && dropMarks(&why);
        // A run of the source that ended stored every line but those kept.
        if (ok && last && !keptLines_.isEmpty())
            ok = exec(db_,
                      QStringLiteral("DELETE FROM \"KeptLines\" WHERE \"Road\" = ? AND \"Source\" = ? AND "
                                     "\"TableName\" = ?"),
                      {job_.road, textKey(job_.source), table_}, &why);
    }
    if (!ok || !tx_->commit()) {
        marked_ = wasMarked;
        marksWritten_ = marksBefore;
        if (why.isEmpty()) why = tx_->error();
        tx_.reset();
        linesTold_.clear();
        // The chunk is rolled back: none of its rows are there to take back.
        runs_.resize(runs);
        digests_.resize(digests);
        lines_.resize(digests);
        if (error) *error = why;
        return false;
    }
    tx_.reset();
    linesTold_.clear();
    if (last) {
        marked_ = false;
        keptLines_.clear();
    }
    committed_ += pending_;
    pending_ = 0;
    lastCommitMs_ = clock_.elapsed();
    return true;
}

namespace {
// What tells a row apart from another one with the same counter value: its
// values, each with its length (a Null apart from an empty text). The same
// in every process and on every machine (a cryptographic digest, not Qt's
// hash, whose seed a process picks at random): a start after a crash must
// find the rows the cut process marked.
quint64 rowDigest(const QSqlQuery& q, int columns) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int i = 0; i < columns; ++i) {
        const QVariant v = q.value(i);
        if (v.isNull()) {
            h.addData(QByteArrayView("\0", 1));
            continue;
        }
        const QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        h.addData(QByteArrayView("\1", 1));
        h.addData(QByteArray::number(b.size()) + ':');
        h.addData(b);
    }
    const QByteArray d = h.result();
    return qFromLittleEndian<quint64>(d.constData());
}

// Each row of `table` whose counter lies in low..high, by its counter value
// and its digest.
bool eachRowDigest(const QSqlDatabase& db, const QString& table, const QString& counter, qint64 low, qint64 high,
                   const std::function<void(qint64 key, quint64 digest)>& row, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString c = quoteIdent(counter);
    if (!exec(q, "SELECT * FROM " + quoteIdent(table) + " WHERE " + c + " >= ? AND " + c + " <= ?", {low, high},
              error))
        return false;
    const int columns = q.record().count(), keyAt = q.record().indexOf(counter);
    while (q.next()) {
        const qint64 key = q.value(keyAt).toLongLong();
        if (key >= low && key <= high) row(key, rowDigest(q, columns));
    }
    if (q.lastError().isValid()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}
} // namespace

bool ChunkedWrite::readBack(QString* error) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    const QString c = quoteIdent(counter_);
    if (!exec(q, "SELECT * FROM " + quoteIdent(table_) + " WHERE " + c + " > ? ORDER BY " + c, {before_}, error))
        return false;
    const int columns = q.record().count(), keyAt = q.record().indexOf(counter_);
    while (q.next()) {
        const qint64 key = q.value(keyAt).toLongLong();
        if (runs_.isEmpty() || key != runs_.last().first + runs_.last().count) runs_.append({key, 0});
        ++runs_.last().count;
        digests_.append(rowDigest(q, columns));
    }
    if (q.lastError().isValid()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    return true;
}

bool ChunkedWrite::deleteWhere(const QString& key, const QString& where, const QVariantList& values,
                               qint64* deleted, QString* error) {
    constexpr int kPerStatement = 1000;
    const QString k = quoteIdent(key), t = quoteIdent(table_);
    // A bounded statement each time: one DELETE of every selected row would
    // hold the lock for as long as the whole deletion takes.
    const QString sql = "DELETE FROM " + t + " WHERE " + k + " IN (SELECT " + k + " FROM " + t + " WHERE " + where +
                        " LIMIT " + QString::number(kPerStatement) + ")";
    for (;;) {
        if (!open(error)) return false;
        QSqlQuery q(db_);
        if (!exec(q, sql, values, error)) return false;
        const qint64 n = std::max(0, q.numRowsAffected());
        q.finish();
        wrote(n);
        *deleted += n;
        if (n == 0) return true;
        if (!step(error)) return false;
    }
}

qint64 ChunkedWrite::keptRows() const { return keep_ ? committed_ : digests_.size(); }

// Takes back what is still the job's of at most `most` rows, going down from
// the one `skip` places below the top of what is kept, within one run.
// *handled: how many rows it went through.
bool ChunkedWrite::takeBack(qint64 skip, qint64 most, qint64* handled, qint64* deleted, QString* error) {
    qsizetype at = runs_.size() - 1;
    qsizetype end = digests_.size();  // where the digests of runs_[at] end
    while (skip >= runs_[at].count) {
        skip -= runs_[at].count;
        end -= runs_[at].count;
        --at;
    }
    const KeyRun& run = runs_[at];
    const qint64 n = std::min(most, run.count - skip);
    const qint64 high = run.first + run.count - 1 - skip, low = high - n + 1;
    const qsizetype lowDigest = end - skip - n;
    const QString t = quoteIdent(table_), c = quoteIdent(counter_);
    QVector<qint64> ours, changed;
    if (!eachRowDigest(
            db_, table_, counter_, low, high,
            [&](qint64 key, quint64 digest) { (digest == digests_[lowDigest + (key - low)] ? ours : changed).append(key); },
            error))
        return false;
    // A row changed since stays, and so does its line for the next run of
    // the source (where the job told it).
    for (const qint64 key : changed) {
        const qint64 line = lowDigest + (key - low) < lines_.size() ? lines_[lowDigest + (key - low)] : 0;
        if (line > 0) changedLines_.append(line);
        else ++changedUntold_;
    }
    QSqlQuery del(db_);
    if (!del.prepare("DELETE FROM " + t + " WHERE " + c + " = ?")) {
        if (error) *error = del.lastError().text();
        return false;
    }
    for (qint64 key : ours) {
        del.bindValue(0, key);
        if (!del.exec()) {
            if (error) *error = del.lastError().text();
            return false;
        }
    }
    *handled = n;
    *deleted += ours.size();
    return true;
}

void ChunkedWrite::dropTop(qint64 rows) {
    while (rows > 0) {
        KeyRun& run = runs_.last();
        const qint64 n = std::min(rows, run.count);
        run.count -= n;
        digests_.resize(digests_.size() - n);
        lines_.resize(std::min(lines_.size(), digests_.size()));
        if (run.count == 0) runs_.removeLast();
        rows -= n;
    }
}

QString ChunkedWrite::abandon(const QString& why) {
    tx_.reset();
    pending_ = 0;
    if (keep_) {
        if (committed_ == 0) return why;
        const QString kept =
            QStringLiteral("%1 rows of %2 were committed before this and stay so").arg(committed_).arg(table_);
        return why.isEmpty() ? kept : why + "; " + kept;
    }
    qint64 taken = 0;
    QString failure;
    if (!takeBackAll(&taken, &failure)) {
        const QString left = QStringLiteral("%1 rows it added stay in %2 (%3)").arg(keptRows()).arg(table_, failure);
        return why.isEmpty() ? left : why + "; " + left;
    }
    return why;
}

bool ChunkedWrite::takeBackAll(qint64* taken, QString* error,
                               const std::function<bool(qint64 taken, QString* error)>& lastStep) {
    // Newest first, each transaction at the pace of the chunks: the lock is
    // held about as long as a chunk's inserts held it.
    constexpr qint64 kPerStatement = 1000;
    while (!digests_.isEmpty() || marked_) {
        const qint64 rest = lastCommitMs_ < 0 ? 0 : pace_.pauseMs - (clock_.elapsed() - lastCommitMs_);
        if (rest > 0) QThread::msleep(quint64(rest));
        const std::unique_ptr<Transaction> t = begin();
        QString failure = t->error();
        bool ok = t->ok();
        // Another's marks, in the transaction that takes the first rows: they
        // are as they were read (a run at work has added none and has not
        // ended meanwhile), and a run still at work is told that its rows go.
        if (ok && marksRead_ >= 0 && columnExists(db_, kMarkTable, kHeldColumn)) {
            QSqlQuery q(db_);
            ok = exec(q, QStringLiteral("UPDATE \"ImportMark\" SET \"Held\" = ? WHERE \"Job\" = ?"),
                      {kTakingBack, jobId_}, &failure);
            if (ok && q.numRowsAffected() != marksRead_) {
                ok = false;
                failure = QStringLiteral("its marks changed since they were read: it is at work, or it ended");
            }
            if (ok) marksRead_ = -1;
        }
        const qint64 began = clock_.elapsed();
        qint64 done = 0, deleted = 0;
        while (ok && done < digests_.size() && done < std::max(1, pace_.rows) &&
               (done == 0 || clock_.elapsed() - began < pace_.realBound())) {
            qint64 n = 0;
            ok = takeBack(done, std::min<qint64>(kPerStatement, std::max(1, pace_.rows) - done), &n, &deleted,
                          &failure);
            done += n;
        }
        // The transaction that takes back the last rows deletes the marks,
        // and remembers the lines of the rows that stay.
        const bool last = done == digests_.size();
        if (ok && last) ok = dropMarks(&failure) && keepLines(&failure);
        if (ok && last && lastStep) ok = lastStep(*taken + deleted, &failure);
        if (!(ok && t->commit())) {
            if (failure.isEmpty()) failure = t->error();
            if (error) *error = failure;
            return false;
        }
        if (last) marked_ = false;
        *taken += deleted;
        dropTop(done);
        lastCommitMs_ = clock_.elapsed();
    }
    return true;
}

namespace {
const QString kResumeTable = QStringLiteral("ResumeMark");

QString resumeId(const JobName& job) {
    return QString::fromLatin1(
        QCryptographicHash::hash((job.road + QLatin1Char('\n') + job.source).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}
} // namespace

ResumeMark::ResumeMark(QSqlDatabase db, const JobName& job) : db_(std::move(db)), job_(job), id_(resumeId(job)) {}

bool ResumeMark::start(Place* from, bool* found, QString* error) {
    *from = {};
    *found = false;
    bool busy = false;
    if (!lock_.takeAsOwner(db_, id_, &busy, error)) {
        if (busy && error) *error = QStringLiteral("%1 of %2 is already at work").arg(job_.road, job_.source);
        return false;
    }
    // The table is made by the first write, which holds the write lock.
    tableThere_ = tableExists(db_, kResumeTable);
    if (!tableThere_) {
        started_ = kva::appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        from->started = started_;
        return true;
    }
    QSqlRecord r;
    if (!selectFirst(db_,
                     QStringLiteral("SELECT \"Offset\", \"Line\", \"Stored\", \"Skipped\", \"Refused\", "
                                    "\"Started\", \"Cut\", %1 FROM \"ResumeMark\" WHERE \"Job\" = ?")
                         .arg(ownerColumnOf(db_, kResumeTable)),
                     {id_}, &r, found, error))
        return false;
    // A run still moving the mark whose process runs is at work, though
    // its lock file was deleted (the lock just taken is a new file's).
    if (*found && r.value(6).toLongLong() != 0 &&
        jobOwnerState(r.value(7).toString(), id_) == JobOwnerState::Running && r.value(7).toString() != thisJobOwner()) {
        lock_.release();
        *found = false;
        if (error) *error = QStringLiteral("%1 of %2 is already at work").arg(job_.road, job_.source);
        return false;
    }
    if (*found) {
        *from = {r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toLongLong(),
                 r.value(3).toLongLong(), r.value(4).toLongLong(), r.value(5).toString()};
        if (from->offset < 0 || from->line < 0) {
            if (error) *error = QStringLiteral("the mark of %1 of %2 is damaged").arg(job_.road, job_.source);
            return false;
        }
    }
    marked_ = *found;
    started_ = *found ? from->started : kva::appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    from->started = started_;
    return true;
}

bool ResumeMark::write(const Place& at, bool moving, QString* error) {
    if (!ownerThere_) {
        if (!tableThere_ &&
            !exec(db_,
                  QStringLiteral("CREATE TABLE IF NOT EXISTS \"ResumeMark\" (\"Job\" VARCHAR(40) PRIMARY KEY, "
                                 "\"Road\" TEXT, \"Source\" TEXT, \"Started\" VARCHAR(19), \"Offset\" INTEGER, "
                                 "\"Line\" INTEGER, \"Stored\" INTEGER, \"Skipped\" INTEGER, \"Refused\" INTEGER, "
                                 "\"Cut\" INTEGER, \"Owner\" TEXT)"),
                  {}, error))
            return false;
        if (!ensureOwnerColumn(db_, kResumeTable, error)) return false;
        ownerThere_ = true;
    }
    marked_ = true;
    return execCached(db_,
                QStringLiteral("INSERT OR REPLACE INTO \"ResumeMark\" (\"Job\", \"Road\", \"Source\", "
                               "\"Started\", \"Offset\", \"Line\", \"Stored\", \"Skipped\", \"Refused\", "
                               "\"Cut\", \"Owner\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id_, job_.road, job_.source, started_, at.offset, at.line, at.stored, at.skipped, at.refused,
                 moving ? 1 : 0, thisJobOwner()},
                error);
}

bool ResumeMark::move(const Place& at, QString* error) { return write(at, true, error); }

bool ResumeMark::stop(const Place& at, QString* error) { return at.offset == 0 || write(at, false, error); }

bool ResumeMark::finish(QString* error) {
    return !marked_ || exec(db_, QStringLiteral("DELETE FROM \"ResumeMark\" WHERE \"Job\" = ?"), {id_}, error);
}

namespace {
const QString kNoticeTable = QStringLiteral("CutNotice");

QString nowText() { return kva::appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A transaction of a start's (or the operator's) writes on the marks, that
// waits for the write lock as a job's chunk does.
std::unique_ptr<Transaction> markTransaction(const QSqlDatabase& db) {
    LockWait wait;
    wait.maxMs = std::max(1, chunkPace().lockWaitMs);
    return std::make_unique<Transaction>(db, wait);
}

// What a start names stays in CutNotice, written in the transaction of the
// change it names, until it has been put out (takeBackCutJobs' teller
// returned): a start that dies in between names it again.
bool addNotice(const QSqlDatabase& db, const QString& road, const QString& text, QString* error) {
    return exec(db,
                QStringLiteral("CREATE TABLE IF NOT EXISTS \"CutNotice\" (\"Id\" VARCHAR(40), \"Road\" TEXT, "
                               "\"Notice\" TEXT)"),
                {}, error) &&
           exec(db, QStringLiteral("INSERT INTO \"CutNotice\" (\"Id\", \"Road\", \"Notice\") VALUES (?, ?, ?)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), road, text}, error);
}

// Where the process that ran a job ran, for a line naming the job.
QString ranWhere(const QString& owner) {
    if (owner.isEmpty()) return QStringLiteral("by an earlier version");
    const QStringList f = ownerFields(owner), me = ownerFields(thisJobOwner());
    if (f.size() == 4 && me.size() == 4 && f[3] != me[3]) return QStringLiteral("on machine %1").arg(f[3]);
    return QStringLiteral("on this machine");
}

// Names each mark of `roads` whose run a crash cut, once: also one whose
// end cannot be told (its rows stay either way, and its next run goes on
// after them).
bool nameCutResumes(const QSqlDatabase& db, const QStringList& roads, QString* error) {
    if (!tableExists(db, kResumeTable)) return true;
    QList<QSqlRecord> rows;
    if (!selectRows(db,
                    QStringLiteral("SELECT \"Job\", \"Road\", \"Source\", \"Started\", \"Line\", "
                                   "\"Stored\", %1 FROM \"ResumeMark\" WHERE \"Cut\" <> 0 ORDER BY rowid")
                        .arg(ownerColumnOf(db, kResumeTable)),
                    {}, &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        const QString road = r.value(1).toString();
        if (!roads.contains(road)) continue;
        const QString id = r.value(0).toString(), owner = r.value(6).toString();
        JobLock idle;
        // At work, here or elsewhere: its mark is its own.
        const JobCut cut = idle.judge(db, id, owner);
        if (cut == JobCut::AtWork) continue;
        const std::unique_ptr<Transaction> t = markTransaction(db);
        if (!t->ok(error)) return false;
        int changed = 0;
        {
            QSqlQuery q(db);
            if (!exec(q, QStringLiteral("UPDATE \"ResumeMark\" SET \"Cut\" = 0 WHERE \"Job\" = ? AND \"Cut\" <> 0"),
                      {id}, error))
                return false;
            changed = q.numRowsAffected();
        }
        if (changed != 1) continue;  // named meanwhile
        const QString text =
            cut == JobCut::Cut
                ? QStringLiteral("%1 of %2, started %3, was cut after line %4: the %5 records it had stored "
                                 "stay; run it again on the same file to go on from there")
                      .arg(road, r.value(2).toString(), r.value(3).toString())
                      .arg(r.value(4).toLongLong())
                      .arg(r.value(5).toLongLong())
                : QStringLiteral("%1 of %2, started %3 %4, stopped after line %5, and whether it still runs "
                                 "cannot be told (%7): the %6 records it had stored stay; once it no longer runs, "
                                 "run it again on the same file to go on from there")
                      .arg(road, r.value(2).toString(), r.value(3).toString(), ranWhere(owner))
                      .arg(r.value(4).toLongLong())
                      .arg(r.value(5).toLongLong())
                      .arg(jobOwnerState(owner, id) == JobOwnerState::Elsewhere
                               ? QStringLiteral("a process of another machine cannot be asked from here")
                               : QStringLiteral("its own lock file is missing: the site may have been copied "
                                                "from there"));
        if (!addNotice(db, road, text, error) || !t->commit(error)) return false;
    }
    return true;
}

// The columns of a mark row as markSelect() reads them.
enum MarkColumn { mJob, mRoad, mSource, mStarted, mTable, mCounter, mRuns, mDigests, mOwner, mHeld, mLines, mRow };

QString markSelect(const QSqlDatabase& db) {
    return QStringLiteral("SELECT \"Job\", \"Road\", \"Source\", \"Started\", \"TableName\", \"Counter\", \"Runs\", "
                          "\"Digests\", %1, %2, %3, rowid FROM \"ImportMark\"")
        .arg(ownerColumnOf(db, kMarkTable), columnOf(db, kMarkTable, kHeldColumn),
             columnOf(db, kMarkTable, kLinesColumn));
}

// One mark row's counter runs (first, count, ...) and digests; false: damaged.
bool readMark(const QSqlRecord& m, QVector<qint64>* runs, QVector<quint64>* digests) {
    if (!unpacked(m.value(mRuns).toByteArray(), runs) || !unpacked(m.value(mDigests).toByteArray(), digests) ||
        runs->size() % 2 != 0)
        return false;
    qint64 count = 0;
    for (qsizetype i = 0; i < runs->size(); i += 2) {
        if ((*runs)[i + 1] <= 0) return false;
        count += (*runs)[i + 1];
    }
    return count == digests->size();
}

// Each of a mark row's `rows` rows' line of the source (0 where not told).
QVector<qint64> markLines(const QSqlRecord& m, qsizetype rows) {
    QVector<qint64> runs, lines;
    if (unpacked(m.value(mLines).toByteArray(), &runs) && runs.size() % 2 == 0) {
        for (qsizetype i = 0; i < runs.size() && lines.size() <= rows; i += 2)
            for (qint64 k = 0; k < runs[i + 1] && lines.size() <= rows; ++k) lines << (runs[i] == 0 ? 0 : runs[i] + k);
    }
    if (lines.size() != rows) lines.fill(0, rows);
    return lines;
}

// The digests of the rows that the counter runs name as they are now, one a
// counter value: 0 for a value no row has (no row's digest is 0 but by a
// chance of one in 2^64).
bool digestsNow(const QSqlDatabase& db, const QString& table, const QString& counter, const QVector<qint64>& runs,
                QVector<quint64>* digests, QString* error) {
    for (qsizetype i = 0; i < runs.size(); i += 2) {
        const qint64 low = runs[i], high = runs[i] + runs[i + 1] - 1;
        QVector<quint64> run(runs[i + 1], 0);
        if (!eachRowDigest(db, table, counter, low, high, [&](qint64 key, quint64 digest) { run[key - low] = digest; },
                           error))
            return false;
        *digests += run;
    }
    return true;
}

// A job's marks grouped by job, each job's in the order its chunks wrote them.
void groupMarks(const QList<QSqlRecord>& rows, QStringList* order, QHash<QString, QList<QSqlRecord>>* jobs) {
    for (const QSqlRecord& r : rows) {
        const QString id = r.value(mJob).toString();
        if (!jobs->contains(id)) *order << id;
        (*jobs)[id].append(r);
    }
}
} // namespace

std::unique_ptr<ChunkedWrite> CutJobs::writeOf(const QSqlDatabase& db, const QList<QSqlRecord>& marks,
                                               bool* readable) {
    const QSqlRecord& first = marks.first();
    auto w = std::make_unique<ChunkedWrite>(db, first.value(mTable).toString(), first.value(mCounter).toString(),
                                            JobName{first.value(mRoad).toString(), first.value(mSource).toString()});
    w->jobId_ = first.value(mJob).toString();
    w->marked_ = true;
    w->started_ = first.value(mStarted).toString();
    w->marksRead_ = marks.size();
    *readable = true;
    for (const QSqlRecord& m : marks) {
        QVector<qint64> runs;
        QVector<quint64> digests;
        if (!readMark(m, &runs, &digests)) {
            *readable = false;
            continue;
        }
        for (qsizetype i = 0; i < runs.size(); i += 2) {
            if (!w->runs_.isEmpty() && w->runs_.last().first + w->runs_.last().count == runs[i])
                w->runs_.last().count += runs[i + 1];
            else w->runs_.append({runs[i], runs[i + 1]});
        }
        w->digests_ += digests;
        w->lines_ += markLines(m, digests.size());
    }
    return w;
}

// The rows of a job's counter runs, for the operator to find them.
QString CutJobs::rangesText(const ChunkedWrite& w) {
    constexpr qsizetype kNamed = 4;
    QStringList ranges;
    for (qsizetype i = 0; i < w.runs_.size() && i < kNamed; ++i) {
        const ChunkedWrite::KeyRun& r = w.runs_[i];
        ranges << (r.count == 1 ? QString::number(r.first)
                                : QStringLiteral("%1 to %2").arg(r.first).arg(r.first + r.count - 1));
    }
    QString text = QStringLiteral("%1 rows with %2 %3").arg(w.table_, w.counter_, ranges.join(QStringLiteral(", ")));
    if (w.runs_.size() > kNamed) text += QStringLiteral(" and %1 more ranges").arg(w.runs_.size() - kNamed);
    return text;
}

QString CutJobs::staysText(const ChunkedWrite& w) {
    QString text;
    if (!w.changedLines_.isEmpty()) {
        QVector<qint64> lines = w.changedLines_;
        std::sort(lines.begin(), lines.end());
        constexpr qsizetype kNamed = 8;
        QStringList named;
        for (qsizetype i = 0; i < lines.size() && i < kNamed; ++i) named << QString::number(lines[i]);
        if (lines.size() > kNamed) named << QStringLiteral("%1 more").arg(lines.size() - kNamed);
        text = QStringLiteral("%1 rows changed since stay (lines %2 of its source), and running it again on the same "
                              "source leaves those lines out")
                   .arg(lines.size())
                   .arg(named.join(QStringLiteral(", ")));
    }
    if (w.changedUntold_ > 0) {
        if (!text.isEmpty()) text += QStringLiteral("; ");
        text += QStringLiteral("%1 rows changed since stay, and running it again stores their lines again")
                    .arg(w.changedUntold_);
    }
    return text;
}

bool CutJobs::rowsThere(const QSqlDatabase& db, const ChunkedWrite& w, qint64* rows, QString* error) {
    *rows = 0;
    const QString sql = "SELECT COUNT(*) FROM " + quoteIdent(w.table_) + " WHERE " + quoteIdent(w.counter_) +
                        " >= ? AND " + quoteIdent(w.counter_) + " <= ?";
    for (const ChunkedWrite::KeyRun& r : w.runs_) {
        QSqlRecord found;
        bool any = false;
        if (!selectFirst(db, sql, {r.first, r.first + r.count - 1}, &found, &any, error)) return false;
        if (any) *rows += found.value(0).toLongLong();
    }
    return true;
}

// A job whose rows cannot be taken back safely now: its marks not yet held
// are held, and the transaction that holds the last names it: which run,
// where it ran, which rows stay. This version's marks are held in one
// transaction, so a mark not held beside held ones was written since (the
// run is at work); an earlier version's each in a transaction of its own
// (it gets the digests of its rows as they are now, so the operator's
// take-back later takes only rows unchanged since). A job with none of its
// rows left goes, named so.
bool CutJobs::hold(const QSqlDatabase& db, ChunkedWrite& w, const QList<QSqlRecord>& marks, const QString& what,
                   QString* why) {
    QList<qsizetype> waiting;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].value(mHeld).isNull()) waiting << i;
    if (waiting.isEmpty()) return true;  // held and named before: it waits for the operator
    if (!ensureColumn(db, kMarkTable, kHeldColumn, QStringLiteral("VARCHAR(19)"), why)) return false;
    const QString owner = marks.first().value(mOwner).toString();
    const QString when = nowText();
    std::unique_ptr<Transaction> t;
    for (const qsizetype k : waiting) {
        const QSqlRecord& m = marks[k];
        if (!t) t = markTransaction(db);
        if (!t->ok(why)) return false;
        QByteArray digests = m.value(mDigests).toByteArray();
        if (m.value(mOwner).toString().isEmpty()) {
            QVector<qint64> runs;
            QVector<quint64> old, now;
            if (!readMark(m, &runs, &old)) {
                if (why) *why = QStringLiteral("its mark is damaged");
                return false;
            }
            if (!digestsNow(db, w.table_, w.counter_, runs, &now, why)) return false;
            digests = packed(now);
        }
        {
            QSqlQuery q(db);
            if (!exec(q,
                      QStringLiteral("UPDATE \"ImportMark\" SET \"Held\" = ?, \"Digests\" = ? WHERE \"Job\" = ? "
                                     "AND rowid = ? AND \"Held\" IS NULL"),
                      {when, digests, w.jobId_, m.value(mRow)}, why))
                return false;
            // Gone since it was read: the job ended after all (its lock file
            // deleted while it ran elsewhere), or another start held it.
            if (q.numRowsAffected() != 1) return true;
        }
        if (k == waiting.last()) {
            qint64 there = 0;
            if (!rowsThere(db, w, &there, why)) return false;
            QString text;
            if (there == 0) {
                if (!w.dropMarks(why)) return false;
                text = QStringLiteral("%1 %2, was cut: none of the %3 records it had stored is there any more (%4), "
                                      "so there is nothing to take back; run it again")
                           .arg(what, ranWhere(owner))
                           .arg(w.digests_.size())
                           .arg(rangesText(w));
            } else if (owner.isEmpty()) {
                text = QStringLiteral("%1, was cut while an earlier version ran it. Its mark cannot tell the rows it "
                                      "had stored from others, so nothing was taken back: %2 (%3 rows there now) "
                                      "stay. Look at them before running it again: running it again asks first "
                                      "whether they are taken back or kept")
                           .arg(what, rangesText(w))
                           .arg(there);
            } else if (jobOwnerState(owner, w.jobId_) == JobOwnerState::Elsewhere) {
                text = QStringLiteral("%1 %2, was cut, or still runs there: whether a process of another machine "
                                      "still runs cannot be told from here (its lock may lock nothing for this "
                                      "one), so nothing was taken back: %3 (%4 rows there now) stay. If it still "
                                      "runs, it ends as it would have. Look at them before running it again: "
                                      "running it again asks first whether they are taken back or kept")
                           .arg(what, ranWhere(owner), rangesText(w))
                           .arg(there);
            } else {
                text = QStringLiteral("%1 %2, was cut, or still runs there: its own lock file is missing (the site "
                                      "may have been copied from there), so nothing was taken back: %3 (%4 rows there "
                                      "now) stay. Look at them before running it again: running it again asks "
                                      "first whether they are taken back or kept")
                           .arg(what, ranWhere(owner), rangesText(w))
                           .arg(there);
            }
            if (!addNotice(db, w.job_.road, text, why)) return false;
        }
        if (!owner.isEmpty() && k != waiting.last()) continue;
        if (!t->commit(why)) return false;
        t.reset();
    }
    return true;
}

bool CutJobs::takeBackMarks(const QSqlDatabase& db, const QStringList& roads, QStringList* failed, QString* error) {
    if (!tableExists(db, kMarkTable)) return true;
    QList<QSqlRecord> rows;
    if (!selectRows(db, markSelect(db) + QStringLiteral(" ORDER BY rowid"), {}, &rows, error)) return false;
    QList<QSqlRecord> ours;
    for (const QSqlRecord& r : rows)
        if (roads.contains(r.value(mRoad).toString())) ours << r;
    QStringList order;
    QHash<QString, QList<QSqlRecord>> jobs;
    groupMarks(ours, &order, &jobs);
    for (const QString& id : order) {
        const QList<QSqlRecord>& marks = jobs[id];
        const QString owner = marks.first().value(mOwner).toString();
        JobLock idle;
        // At work, here or elsewhere: its marks are its own.
        const JobCut cut = idle.judge(db, id, owner);
        if (cut == JobCut::AtWork) continue;
        // It may have ended (and taken its marks) since they were read.
        QList<QSqlRecord> still;
        if (!selectRows(db, QStringLiteral("SELECT COUNT(*) FROM \"ImportMark\" WHERE \"Job\" = ?"), {id}, &still,
                        error))
            return false;
        if (still.isEmpty() || still.first().value(0).toLongLong() == 0) continue;
        bool readable = true;
        const std::unique_ptr<ChunkedWrite> w = writeOf(db, marks, &readable);
        const QString what = (w->job_.source.isEmpty() ? w->job_.road : w->job_.road + " of " + w->job_.source) +
                             ", started " + w->started_;
        bool held = false;
        // (A take-back that a crash cut is no hold: it goes on.)
        for (const QSqlRecord& m : marks)
            held = held || (!m.value(mHeld).isNull() && m.value(mHeld).toString() != kTakingBack);
        QString why;
        if (!readable) why = QStringLiteral("its mark is damaged");
        else if (!tableExists(db, w->table_)) why = QStringLiteral("no table %1").arg(w->table_);
        // A mark of an earlier version names no process and its digests were
        // made with a seed its own process picked: no row can be told for the
        // job's. One whose end cannot be told may still be at work. Neither
        // is taken back (a row may be another's): they are held.
        else if (held || cut == JobCut::Unknown || owner.isEmpty()) {
            if (hold(db, *w, marks, what, &why)) continue;
        } else {
            qint64 taken = 0;
            const QString road = w->job_.road;
            if (w->takeBackAll(&taken, &why, [&](qint64 all, QString* e) {
                    const QString stays = staysText(*w);
                    return addNotice(db, road,
                                     QStringLiteral("%1, was cut: %2 records it had stored were taken back%3; run it "
                                                    "again")
                                         .arg(what)
                                         .arg(all)
                                         .arg(stays.isEmpty() ? QString() : QStringLiteral(" (") + stays + ')'),
                                     e);
                }))
                continue;
        }
        w->marked_ = false;  // its marks stay for the next start
        *failed << QStringLiteral("%1: %2").arg(what, why);
    }
    return true;
}

bool CutJobs::run(QSqlDatabase db, const QStringList& roads, const CutTeller& tell, QString* error) {
    QStringList failed;
    QString why;
    bool ok = nameCutResumes(db, roads, &why) && takeBackMarks(db, roads, &failed, &why);
    if (!ok) failed << why;
    else if (!failed.isEmpty()) {
        ok = false;
        failed = QStringList{QStringLiteral("could not take back ") + failed.join(QStringLiteral("; "))};
    }
    // What is named goes out, also what an earlier start named and could not
    // put out before it ended; then, and only then, it is taken for told.
    QList<QSqlRecord> notices;
    if (tableExists(db, kNoticeTable) &&
        !selectRows(db, QStringLiteral("SELECT \"Id\", \"Road\", \"Notice\" FROM \"CutNotice\" ORDER BY rowid"), {},
                    &notices, &why)) {
        ok = false;
        failed << why;
        notices.clear();
    }
    QStringList lines;
    QVariantList ids;
    for (const QSqlRecord& n : notices)
        if (roads.contains(n.value(1).toString())) {
            ids << n.value(0);
            lines << n.value(2).toString();
        }
    const QString failure = failed.join(QStringLiteral("; "));
    if ((!lines.isEmpty() || !failure.isEmpty()) && tell) tell(lines, failure);
    if (!ids.isEmpty()) {
        const std::unique_ptr<Transaction> t = markTransaction(db);
        bool told = t->ok(&why);
        for (const QVariant& id : ids)
            told = told && exec(db, QStringLiteral("DELETE FROM \"CutNotice\" WHERE \"Id\" = ?"), {id}, &why);
        if (!(told && t->commit(&why))) {
            ok = false;
            failed << QStringLiteral("what was named stays to be named again: ") + why;
        }
    }
    if (!ok && error) *error = failed.join(QStringLiteral("; "));
    return ok;
}

bool CutJobs::held(const QSqlDatabase& db, const QString& road, const QString& table, QList<HeldCut>* cuts,
                   QString* error) {
    cuts->clear();
    if (!tableExists(db, kMarkTable) || !columnExists(db, kMarkTable, kHeldColumn)) return true;
    QList<QSqlRecord> rows;
    if (!selectRows(db,
                    markSelect(db) + QStringLiteral(" WHERE \"Road\" = ? AND \"Job\" IN (SELECT \"Job\" FROM "
                                                    "\"ImportMark\" WHERE \"Held\" IS NOT NULL) ORDER BY rowid"),
                    {road}, &rows, error))
        return false;
    QStringList order;
    QHash<QString, QList<QSqlRecord>> jobs;
    groupMarks(rows, &order, &jobs);
    for (const QString& id : order) {
        const QList<QSqlRecord>& marks = jobs[id];
        if (!table.isEmpty() && marks.first().value(mTable).toString().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        bool readable = true;
        const std::unique_ptr<ChunkedWrite> w = writeOf(db, marks, &readable);
        HeldCut c;
        c.job = id;
        c.what = (w->job_.source.isEmpty() ? w->job_.road : w->job_.road + " of " + w->job_.source) + ", started " +
                 w->started_ + " " + ranWhere(marks.first().value(mOwner).toString());
        c.rows = readable ? rangesText(*w) : QStringLiteral("rows its damaged mark cannot name");
        c.linesTold = readable && !w->lines_.contains(0);
        if (readable && tableExists(db, w->table_) && !rowsThere(db, *w, &c.count, error)) return false;
        *cuts << c;
    }
    return true;
}

bool CutJobs::refusal(const QSqlDatabase& db, const QString& road, const QString& table, QString* refusal,
                      QString* error) {
    QList<HeldCut> cuts;
    if (!held(db, road, table, &cuts, error)) return false;
    if (cuts.isEmpty()) return true;
    *refusal = QStringLiteral("%1 into %2 is refused until what a cut run of it left is decided on: %3, was cut "
                              "and %4 (%5 rows there now) stay; starting it again from its window asks whether "
                              "they are taken back or kept")
                   .arg(road, table, cuts.first().what, cuts.first().rows)
                   .arg(cuts.first().count);
    return true;
}

bool CutJobs::decide(const QSqlDatabase& db, const QString& job, bool takeBack, qint64* taken, QString* stays,
                     QString* error) {
    *taken = 0;
    if (stays) stays->clear();
    JobLock lock;
    bool busy = false;
    if (!lock.take(db, job, &busy, error)) {
        if (busy && error) *error = QStringLiteral("the cut run is at work again");
        return false;
    }
    QList<QSqlRecord> marks;
    if (!tableExists(db, kMarkTable)) return true;
    if (!selectRows(db, markSelect(db) + QStringLiteral(" WHERE \"Job\" = ? ORDER BY rowid"), {job}, &marks, error))
        return false;
    if (marks.isEmpty()) return true;  // decided meanwhile
    // A mark written since the run was held, or a process of this machine
    // that still runs it: it was not cut, it is at work (where its lock
    // locks nothing for this process).
    const QString owner = marks.last().value(mOwner).toString();
    bool since = false;
    for (const QSqlRecord& m : marks) since = since || (!owner.isEmpty() && m.value(mHeld).isNull());
    if (since || jobOwnerState(owner, job) == JobOwnerState::Running) {
        if (error)
            *error = QStringLiteral("it is at work %1: it has stored rows since it was held; decide once it has "
                                    "ended (if it ends, it leaves nothing to decide)")
                         .arg(ranWhere(owner));
        return false;
    }
    if (!takeBack) return exec(db, QStringLiteral("DELETE FROM \"ImportMark\" WHERE \"Job\" = ?"), {job}, error);
    bool readable = true;
    const std::unique_ptr<ChunkedWrite> w = writeOf(db, marks, &readable);
    QString why;
    if (!readable) why = QStringLiteral("its mark is damaged");
    else if (!tableExists(db, w->table_)) why = QStringLiteral("no table %1").arg(w->table_);
    else if (w->takeBackAll(taken, &why)) {
        if (stays) *stays = staysText(*w);
        return true;
    }
    w->marked_ = false;
    if (error) *error = why;
    return false;
}

bool takeBackCutJobs(QSqlDatabase db, const QStringList& roads, const CutTeller& tell, QString* error) {
    return CutJobs::run(std::move(db), roads, tell, error);
}

bool takeBackCutJobs(QSqlDatabase db, const QStringList& roads, QStringList* named, QString* error) {
    return CutJobs::run(
        std::move(db), roads,
        [named](const QStringList& lines, const QString&) {
            if (named) *named << lines;
        },
        error);
}

bool heldCuts(const QSqlDatabase& db, const QString& road, const QString& table, QList<HeldCut>* cuts,
              QString* error) {
    return CutJobs::held(db, road, table, cuts, error);
}

bool takeBackHeldCut(const QSqlDatabase& db, const QString& job, qint64* taken, QString* error, QString* stays) {
    return CutJobs::decide(db, job, true, taken, stays, error);
}

bool keepHeldCut(const QSqlDatabase& db, const QString& job, QString* error) {
    qint64 taken = 0;
    return CutJobs::decide(db, job, false, &taken, nullptr, error);
}

} // namespace kva::db
