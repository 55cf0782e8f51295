#pragma once
// A static snapshot of a query's rows with a current row, the way the forms
// walk and edit their record sets: MoveFirst/MoveNext/Eof/Bof/RecordCount,
// fields by name without regard to case, Find, and AddNew/Update/Delete
// written back through keyed, bound statements.
//
// Writes go to one table (setTable, or the table of a plain
// "SELECT ... FROM <table> [WHERE ...] [ORDER BY ...]"). A row is found again
// by the table's primary key when the snapshot holds it, else by every
// column's original value; such a write must reach exactly one row, so
// identical rows are never changed together, and a row changed or deleted by
// someone else since the snapshot is reported instead of overwritten.
//
// Lock types: ReadOnly refuses every change; Optimistic writes each row on
// Update (and, as the forms expected, when the cursor leaves an edited row or
// AddNew starts another); BatchOptimistic keeps every change pending until
// UpdateBatch writes them all in one transaction.
//
// The snapshot holds no database handle between calls: an empty connection
// name (the default) means this thread's site connection at each call.
//
// Reading can wait or be left to others: OpenDeferred checks the source and
// reads its field names now and its rows when first asked for one; an
// append-only set never reads rows at all; OpenShared shows a result that a
// worker read (a ResultTable) without copying it.
#include "common/resulttable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QVariant>
#include <QVector>
#include <functional>
#include <vector>

namespace kva {

class Recordset {
public:
    enum LockType { ReadOnly, Optimistic, BatchOptimistic };
    enum RowStatus : quint8 { Unchanged, Modified, New };

    Recordset() = default;

    // ---- source ----
    // The query Open() runs (positional "?" values) and its lock type.
    void setSource(const QString& sql, const QVariantList& params = {}, LockType lock = ReadOnly);
    // The connection by name; empty = this thread's site connection.
    void setConnectionName(const QString& name) { connName_ = name; }
    // The table that changes are written to, and optionally its key columns
    // (default: the table's primary key, else every column).
    void setTable(const QString& table, const QStringList& keyColumns = {});
    // A set used only to append rows: opening it reads the field names and
    // no row, and rows added through it are written and then dropped from
    // the snapshot, so it never grows.
    void setAppendOnly(bool on) { appendOnly_ = on; }
    bool isAppendOnly() const { return appendOnly_; }
    void setLockType(LockType lock) { lock_ = lock; }
    LockType lockType() const { return lock_; }
    QString sql() const { return sql_; }
    QVariantList params() const { return params_; }
    QString table() const;

    // ---- open and close ----
    bool Open();  // runs the source set before
    bool Open(const QString& sql, const QVariantList& params = {}, LockType lock = ReadOnly);
    bool Open(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {}, LockType lock = ReadOnly);
    // Opens the set with its rows read on first use: the source is checked
    // now and its field names read, without fetching a row; the rows are
    // read when a row, a count or a position is first asked for, with the
    // source as it was here. False (closed) when the check fails. An
    // append-only set just opens.
    bool OpenDeferred();
    // Shows rows read elsewhere: open and read-only, counted and read from
    // the table, which may still be growing (it belongs to this thread).
    void OpenShared(std::shared_ptr<const ResultTable> rows);
    // The table an OpenShared set reads (nullptr otherwise).
    std::shared_ptr<const ResultTable> sharedRows() const { return shared_; }
    // Drops the snapshot and every pending change.
    void Close();
    // Runs the source again (pending changes are dropped); keeps the
    // position's index when it still exists. A set whose rows were not read
    // yet, or were read elsewhere, is checked again and reads its rows on
    // first use.
    bool Requery();
    // Open, whether or not its rows were read yet.
    bool isOpen() const { return open_; }
    // Open with its rows not read yet.
    bool isDeferred() const { return open_ && deferred_; }
    // The text of the last failure ("" after a success).
    const QString& lastError() const { return error_; }

    // ---- position ----
    int RecordCount() const { return count(); }
    bool Eof() const {
        const int n = count();
        return !open_ || n == 0 || pos_ >= n;
    }
    bool Bof() const { return !open_ || count() == 0 || pos_ < 0; }
    bool hasCurrent() const { return !Eof() && !Bof(); }
    // Moving off an edited row writes it first (Optimistic); when that write
    // fails the cursor stays and the move returns false.
    bool MoveFirst();
    bool MoveLast();
    bool MoveNext();
    bool MovePrevious();
    // 0-based index of the current row (-1 before the first, RecordCount() after the last).
    int AbsolutePosition() const {
        count();
        return pos_;
    }
    bool setAbsolutePosition(int index);

    // ---- fields (names compared without regard to case) ----
    int fieldCount() const { return int(names_.size()); }
    QStringList fieldNames() const { return names_; }
    QString fieldName(int i) const { return names_.value(i); }
    int fieldIndex(const QString& name) const;  // -1 when the set has no such field
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // The current row's value (a null QVariant for Null, for an unknown field
    // or without a current row; lastError tells the last two apart).
    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    // The value as text; Null gives "".
    QString text(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    // Assigns a field of the current row (dates become date text, booleans
    // 0/1). Refused on a read-only set, without a current row, or for an
    // unknown field.
    bool setValue(const QString& name, const QVariant& v);
    bool setValue(int i, const QVariant& v);

    // ---- searching ----
    // Moves forward from the current row (after skipping `skip` rows) to the
    // first row whose field equals value: text without regard to case,
    // numbers by value, Null only to Null. Not found: the cursor ends after
    // the last row and the result is false.
    bool Find(const QString& field, const QVariant& value, int skip = 0);
    bool Find(const std::function<bool(const Recordset&)>& match, int skip = 0);

    // ---- changes ----
    // Appends an empty row and makes it current.
    bool AddNew();
    // Writes the current row when it was added or changed (Optimistic), or
    // leaves it pending (BatchOptimistic).
    bool Update();
    // Undoes the current row's changes (an added row disappears).
    void CancelUpdate();
    // Deletes the current row (at once, or pending in batch mode); the cursor
    // then stands on the row that followed it.
    bool Delete();
    // Writes every pending change in one transaction; all or nothing.
    bool UpdateBatch();
    // Undoes every pending change.
    void CancelBatch();
    RowStatus status() const;
    // Rows added or changed and not written yet, plus pending deletes.
    int pendingCount() const;
    // The rows added and not written yet (always the last rows of the set),
    // newest first, without moving the cursor; f returns false to stop.
    void forEachNewRow(const std::function<bool(int row)>& f) const;
    // A value of any row by index, without moving the cursor.
    QVariant valueAt(int row, int field) const;

    // ---- coming back to a row ----
    // The row a form opened for editing, so that its save writes that row
    // whatever the list shows current meanwhile: its index and its values
    // as they read when it was marked.
    struct Mark {
        int row = -1;
        QVector<QVariant> values;
        bool isNull() const { return row < 0; }
    };
    // The current row (a null mark without one).
    Mark mark() const;
    // Makes the marked row current again: the row at the marked index when
    // it still reads as marked, else the first that does (the list was read
    // again and rows moved). False, with lastError, when no row does: the
    // entry was changed or deleted since, and writing another row in its
    // place would lose that row.
    bool seat(const Mark& m);

private:
    struct Row {
        QVector<QVariant> v;
        QVector<QVariant> orig;  // filled on the first change of an existing row
        RowStatus st = Unchanged;
    };

    QSqlDatabase conn() const;
    bool fail(const QString& text) const;
    // Rows of the snapshot or of the shared table, reading deferred rows first.
    int count() const;
    QVariant cell(int row, int field) const;
    bool readDeferred() const;
    bool probe();  // field names of the source, no row fetched
    void setNames(const QStringList& names);
    static QStringList recordNames(const QSqlQuery& q);
    bool readOnly() const { return lock_ == ReadOnly || shared_ != nullptr; }
    bool leaveRow();  // writes the current row before the cursor moves (Optimistic)
    bool prepareWrites(QSqlDatabase& db);
    bool writeRow(QSqlDatabase& db, Row& r, QVariant* newKey);
    bool deleteRow(QSqlDatabase& db, const QVector<QVariant>& orig);
    bool whereClause(const QVector<QVariant>& orig, QString* where, QVariantList* values) const;
    bool runKeyed(QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& where,
                  const QVariantList& whereValues);
    void rowWritten(int index, const QVariant& newKey);

    // source
    QString sql_;
    QVariantList params_;
    LockType lock_ = ReadOnly;
    QString connName_;
    QString table_;
    QStringList keyCols_;
    bool appendOnly_ = false;

    // snapshot
    bool open_ = false;
    bool deferred_ = false;  // rows not read yet
    QString deferredSql_;    // the source they are read from
    QVariantList deferredParams_;
    std::shared_ptr<const ResultTable> shared_;  // rows read elsewhere
    QStringList names_;
    QHash<QString, int> index_;  // lower-case name -> field index
    std::vector<Row> rows_;
    std::vector<QVector<QVariant>> deleted_;  // originals of pending deletes
    int pos_ = -1;
    mutable QString error_;

    // write plan, worked out on the first write
    bool planned_ = false;
    QString writeTable_;
    QVector<int> writable_;      // field indexes that are columns of the table
    QStringList writableNames_;  // their names as the table spells them
    QVector<int> keyFields_;     // field indexes that find a row again
    bool keyIsPrimary_ = false;
    int counterField_ = -1;      // a one-column integer key the engine numbers
};

} // namespace kva
