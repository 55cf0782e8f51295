#include "platform/db.h"

#include "platform/sitefolder.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <atomic>

namespace kva::db {
namespace {
QMutex g_mutex;
QString g_path;
QStringList g_names;   // every connection name opened here
std::atomic<int> g_generation{0};

QString threadConnectionName() {
    return QString("kva-%1-%2").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())).arg(g_generation.load());
}
} // namespace

void setDatabasePath(const QString& path) {
    QMutexLocker l(&g_mutex);
    g_path = path;
    ++g_generation;
}

void schemaChanged() { ++g_generation; }

QString databasePath() {
    QMutexLocker l(&g_mutex);
    return g_path.isEmpty() ? databaseFile() : g_path;
}

QSqlDatabase open(const QString& path, const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.databaseName() == path) {
            if (!db.isOpen()) db.open();
            return db;
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    {
        QMutexLocker l(&g_mutex);
        if (!g_names.contains(connectionName)) g_names << connectionName;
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

void closeThreadConnection() {
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void closeAll() {
    QStringList names;
    {
        QMutexLocker l(&g_mutex);
        names.swap(g_names);
        ++g_generation;
    }
    for (const QString& n : names) {
        if (!QSqlDatabase::contains(n)) continue;
        {
            QSqlDatabase db = QSqlDatabase::database(n, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(n);
    }
}

QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

bool tableExists(const QSqlDatabase& db, const QString& table) {
    for (const QString& t : db.tables(QSql::Tables))
        if (t.compare(table, Qt::CaseInsensitive) == 0) return true;
    return false;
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

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QVariant& def) {
    QSqlQuery q(db);
    if (!exec(q, sql, values) || !q.next()) return def;
    return q.value(0);
}

Transaction::Transaction(QSqlDatabase db) : db_(std::move(db)) { started_ = db_.transaction(); }
Transaction::~Transaction() {
    if (started_ && !done_) db_.rollback();
}
bool Transaction::commit() {
    if (!started_ || done_) return false;
    done_ = db_.commit();
    return done_;
}

} // namespace kva::db
