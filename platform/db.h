#pragma once
// SQLite through Qt SQL: one connection per thread, WAL, a busy time-out.
// Values are always bound; identifiers go through quoteIdent. SQL stays
// portable (standard types, no SQLite-only functions).
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace kva::db {

// The database file every connection of this process opens (default: the
// site folder's KVA.db). Changing it closes nothing already open; call
// closeAll() first.
void setDatabasePath(const QString& path);
QString databasePath();

// This thread's connection to the site database, opened on first use.
QSqlDatabase connection();
// Opens a named connection to any SQLite file with the project's settings.
QSqlDatabase open(const QString& path, const QString& connectionName);
// Closes and removes every connection this module opened (all threads'
// connections must be idle).
void closeAll();
// Closes this thread's connection (a thread that ends calls it).
void closeThreadConnection();
// Tables were changed (columns added): every thread takes a fresh connection
// at its next connection(). A connection opened before the change keeps the
// old table layout and reads the rows of "SELECT *" into too few columns
// (the driver crashes on them). The old connections stay open for queries
// still running on them; closeAll() ends them.
void schemaChanged();

// "name" with embedded quotes doubled.
QString quoteIdent(const QString& name);

// Catalogue probes, by name, case-insensitively.
bool tableExists(const QSqlDatabase& db, const QString& table);
bool columnExists(const QSqlDatabase& db, const QString& table, const QString& column);
QStringList columnNames(const QSqlDatabase& db, const QString& table);

// Prepares and runs sql with positional values. On failure returns false and
// fills *error (when given) with the driver's text.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
// The first column of the first row, or def when there is no row or it fails.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
                const QVariant& def = QVariant());

// Scoped transaction: rolls back unless commit() succeeded.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    bool ok() const { return started_; }
    bool commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QSqlDatabase db_;
    bool started_ = false;
    bool done_ = false;
};

} // namespace kva::db
