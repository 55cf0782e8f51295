/*
 * Holds the rows of a SELECT in memory with a current position, and writes changed rows back to
 * the one table they came from. Opening reads the rows at once, reads the columns and leaves the
 * rows for later, or borrows a shared result table. Edits mark a row New or Modified and keep the
 * original values of a modified one, from which the write methods build their SQL. Under
 * Optimistic locking, leaving a changed row writes it; under BatchOptimistic changes wait for
 * UpdateBatch. Failures are reported through a false result and the text in error_.
 */
#include "common/recordset.h"

#include "common/schema.h"
#include "platform/db.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kva {
namespace {

// The table of "SELECT ... FROM <table> [WHERE ...] [ORDER BY ...]"; empty
// for joins, groups, unions and anything else that names no single table.
QString tableOfSelect(const QString& sql) {
    // Group 1 is the table name, group 2 the WHERE or ORDER BY tail. Nothing else may follow the
    // name, so the alias in "SELECT * FROM Doors d" already prevents a match.
    static const QRegularExpression re(
        R"(^\s*select\s+.+?\s+from\s+("[^"]+"|\[[^\]]+\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*)\s*(where\b.*|order\s+by\b.*)?;?\s*$)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return {};
    // The tail can still reach other tables: "WHERE id IN (SELECT ...)" is refused here. The test
    // looks at bare words, so a literal 'join' in a condition gives an empty name too.
    const QString rest = m.captured(2);
    static const QRegularExpression multi(R"(\b(join|union|group\s+by|select)\b)", QRegularExpression::CaseInsensitiveOption);
    if (multi.match(rest).hasMatch()) return {};
    QString t = m.captured(1);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '[' || t.front() == '`')) t = t.mid(1, t.size() - 2);
    return t;
}

bool isText(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Equality for Find. Null matches Null alone, text ignores letter case, and a number against text
// is compared as text, so 5 finds "5". Two numbers are compared as doubles, so an integer 2 equals
// 2.0.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (isText(a) || isText(b)) return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB) return x == y;
    return a == b;
}

// Exactly equal, for telling whether a field changed (letter case counts).
bool identical(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (isText(a) && isText(b)) return a.toString() == b.toString();
    return a == b && a.toString() == b.toString();
}

} // namespace

// Records the statement without running it; rows already open stay. The write plan is dropped
// because the target table may be derived from this text.
void Recordset::setSource(const QString& sql, const QVariantList& params, LockType lock) {
    sql_ = sql;
    params_ = params;
    lock_ = lock;
    planned_ = false;
}

// Columns given here must identify a single row: they take the place of the primary key, and
// runKeyed does not count the matches for them. An empty list leaves the choice to the table's
// primary index.
void Recordset::setTable(const QString& table, const QStringList& keyColumns) {
    table_ = table;
    keyCols_ = keyColumns;
    planned_ = false;
}

QString Recordset::table() const { return table_.isEmpty() ? tableOfSelect(sql_) : table_; }

// The connection is looked up by name at each use. With true, Qt opens a named connection that is
// not open yet.
QSqlDatabase Recordset::conn() const {
    if (connName_.isEmpty()) return db::connection();
    return QSqlDatabase::database(connName_, true);
}

bool Recordset::fail(const QString& text) const {
    error_ = text;
    return false;
}

// ---------------------------------------------------------------- open/close

bool Recordset::Open(const QString& sql, const QVariantList& params, LockType lock) {
    setSource(sql, params, lock);
    return Open();
}

// Close() leaves connName_ alone, so a later Requery and the writes go to the same connection.
bool Recordset::Open(const QSqlDatabase& d, const QString& sql, const QVariantList& params, LockType lock) {
    connName_ = d.connectionName();
    return Open(sql, params, lock);
}

void Recordset::setNames(const QStringList& names) {
    names_ = names;
    index_.clear();
    // Backwards, so the first of two equal names wins.
    for (int i = int(names_.size()) - 1; i >= 0; --i) index_.insert(names_[i].toLower(), i);
}

QStringList Recordset::recordNames(const QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    return names;
}

// Learns the column names by running the source as a subquery that yields no rows. A statement the
// database rejects fails here, before its rows are asked for.
bool Recordset::probe() {
    QSqlDatabase d = conn();
    if (!d.isOpen()) return fail("the database connection is not open");
    // A semicolon inside the parentheses would be a syntax error, so "SELECT a FROM T; " is
    // embedded as "SELECT a FROM T".
    QString source = sql_.trimmed();
    while (source.endsWith(QLatin1Char(';'))) source = source.chopped(1).trimmed();
    // A constant false condition ends the statement before its first row:
    // no table is scanned, however large.
    QSqlQuery q(d);
    q.setForwardOnly(true);
    QString err;
    if (!db::exec(q, "SELECT * FROM (" + source + ") AS probed WHERE 1 = 0", params_, &err)) return fail(err);
    setNames(recordNames(q));
    return true;
}

bool Recordset::Open() {
    // Closing first discards the old rows and any unwritten changes. open_ is set after the steps
    // that can fail, so a failed open leaves the set closed.
    Close();
    error_.clear();
    QSqlDatabase d = conn();
    if (!d.isOpen()) return fail("the database connection is not open");
    // An append-only set needs the columns but not the stored rows, so it starts empty.
    if (appendOnly_) {
        if (!probe()) return false;
        open_ = true;
        pos_ = 0;
        return true;
    }
    QSqlQuery q(d);
    // Each row is copied once, in order, so the driver need not keep a scrollable result.
    q.setForwardOnly(true);
    QString err;
    if (!db::exec(q, sql_, params_, &err)) return fail(err);
    setNames(recordNames(q));
    const int n = int(names_.size());
    while (q.next()) {
        Row r;
        r.v.resize(n);
        for (int i = 0; i < n; ++i) r.v[i] = q.value(i);
        rows_.push_back(std::move(r));
    }
    open_ = true;
    pos_ = 0;
    return true;
}

bool Recordset::OpenDeferred() {
    if (appendOnly_) return Open();
    Close();
    error_.clear();
    if (!probe()) return false;
    // Copies, because setSource may replace sql_ before the rows are fetched, and the fetch must
    // still run the statement that was probed here.
    deferredSql_ = sql_;
    deferredParams_ = params_;
    deferred_ = true;
    open_ = true;
    pos_ = 0;
    return true;
}

// Reads through the shared table without copying its rows, so rows_ stays empty and code that
// indexes rows_ has to test shared_ first. A null pointer leaves the set closed with no error
// text.
void Recordset::OpenShared(std::shared_ptr<const ResultTable> rows) {
    Close();
    error_.clear();
    if (!rows) return;
    shared_ = std::move(rows);
    setNames(shared_->fieldNames());
    open_ = true;
    pos_ = 0;
}

// Recordsets are never made const, so reading deferred rows from a const
// accessor changes an object that may be changed.
bool Recordset::readDeferred() const {
    if (!deferred_) return open_;
    auto* self = const_cast<Recordset*>(this);
    // Open() runs whatever sql_ holds, so the deferred statement is swapped in and the current one
    // put back afterwards, on failure too. Open() also clears deferred_ through Close(), so a
    // failed read is not retried: the set is then closed and error_ says why.
    const QString sql = sql_;
    const QVariantList params = params_;
    self->sql_ = deferredSql_;
    self->params_ = deferredParams_;
    const bool ok = self->Open();
    self->sql_ = sql;
    self->params_ = params;
    return ok;
}

// The first call on a deferred set runs its query. A failure there shows as 0 rows, with the
// reason in error_.
int Recordset::count() const {
    if (deferred_) readDeferred();
    if (!open_) return 0;
    return shared_ ? shared_->rowCount() : int(rows_.size());
}

// Does no range check; callers must pass a row below count() and a valid field.
QVariant Recordset::cell(int row, int field) const {
    return shared_ ? shared_->value(row, field) : rows_[size_t(row)].v[field];
}

// Drops rows, names and pending changes without writing them. The statement, its parameters, the
// lock type and the table choice stay, so Open() can run again.
void Recordset::Close() {
    open_ = false;
    deferred_ = false;
    deferredSql_.clear();
    deferredParams_.clear();
    shared_.reset();
    names_.clear();
    index_.clear();
    rows_.clear();
    deleted_.clear();
    pos_ = -1;
    planned_ = false;
}

bool Recordset::Requery() {
    // These sets go back to the first row, and the rows are fetched again when they are next
    // needed.
    if (deferred_ || shared_) return OpenDeferred();
    const int keep = pos_;
    if (!Open()) return false;
    // The position is kept by number, not by row content. At row 7 with 5 rows returned, the set
    // stays on row 0, where Open() put it.
    if (keep > 0 && keep < int(rows_.size())) pos_ = keep;
    return true;
}

// ---------------------------------------------------------------- position

bool Recordset::leaveRow() {
    // A false result keeps the caller on the row, so a change that cannot be written is not left
    // behind unnoticed. Batch sets pass straight through, since their changes wait for
    // UpdateBatch.
    if (lock_ != Optimistic || shared_ || !hasCurrent() || rows_[pos_].st == Unchanged) return true;
    return Update();
}

bool Recordset::MoveFirst() {
    if (!open_) return fail("the record set is closed");
    if (!leaveRow()) return false;
    pos_ = 0;
    return true;
}

bool Recordset::MoveLast() {
    if (!open_) return fail("the record set is closed");
    if (!leaveRow()) return false;
    // Counted after leaveRow(), which may have written and removed an append-only row.
    const int n = count();
    pos_ = n == 0 ? 0 : n - 1;
    return true;
}

bool Recordset::MoveNext() {
    if (!open_) return fail("the record set is closed");
    if (Eof()) return fail("no current row");
    if (!leaveRow()) return false;
    // Leaving an append-only row can already have put pos_ at the end. With one new row, the write
    // empties rows_ and pos_ is 0, equal to count(), so another step would overshoot.
    if (pos_ < count()) ++pos_;
    return true;
}

bool Recordset::MovePrevious() {
    if (!open_) return fail("the record set is closed");
    if (Bof()) return fail("no current row");
    if (!leaveRow()) return false;
    if (pos_ >= 0) --pos_;
    return true;
}

bool Recordset::setAbsolutePosition(int index) {
    if (!open_ || index < 0 || index >= count()) return fail("no such row");
    if (!leaveRow()) return false;
    pos_ = index;
    return true;
}

// ---------------------------------------------------------------- fields

int Recordset::fieldIndex(const QString& name) const { return index_.value(name.toLower(), -1); }

QVariant Recordset::value(int i) const {
    if (!hasCurrent()) {
        fail("no current row");
        return {};
    }
    if (i < 0 || i >= names_.size()) {
        fail("no such field");
        return {};
    }
    return cell(pos_, i);
}

QVariant Recordset::value(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) {
        fail("no field " + name);
        return {};
    }
    return value(i);
}

QString Recordset::text(const QString& name) const {
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

bool Recordset::setValue(const QString& name, const QVariant& v) {
    const int i = fieldIndex(name);
    if (i < 0) return fail("no field " + name);
    return setValue(i, v);
}

bool Recordset::setValue(int i, const QVariant& v) {
    if (readOnly()) return fail("the record set is read-only");
    if (!hasCurrent()) return fail("no current row");
    if (i < 0 || i >= names_.size()) return fail("no such field");
    Row& r = rows_[pos_];
    // The first change to a loaded row saves its values. Later changes must not overwrite that
    // copy, because it finds the row in the database and tells which columns differ. A New row has
    // nothing to save.
    if (r.st == Unchanged) {
        r.orig = r.v;
        r.st = Modified;
    }
    r.v[i] = schema::toDbValue(v);
    error_.clear();
    return true;
}

// ---------------------------------------------------------------- searching

bool Recordset::Find(const QString& field, const QVariant& value, int skip) {
    const int f = fieldIndex(field);
    if (f < 0) return fail("no field " + field);
    const QVariant want = schema::toDbValue(value);
    return Find([f, &want](const Recordset& rs) { return sameValue(rs.cell(rs.pos_, f), want); }, skip);
}

// Moves pos_ to each candidate so that match can read it as the current row. The leading
// leaveRow() writes a pending Optimistic change before the position moves.
bool Recordset::Find(const std::function<bool(const Recordset&)>& match, int skip) {
    if (!open_) return fail("the record set is closed");
    if (!leaveRow()) return false;
    // skip 0 tests the current row first, skip 1 goes on behind it. A negative position or skip
    // counts as 0.
    int i = std::max(pos_, 0) + std::max(skip, 0);
    const int n = count();
    for (; i < n; ++i) {
        pos_ = i;
        if (match(*this)) {
            error_.clear();
            return true;
        }
    }
    // No match leaves the position after the last row with an empty error_, which tells it from a
    // search that failed.
    pos_ = n;
    error_.clear();
    return false;
}

// ---------------------------------------------------------------- changes

Recordset::RowStatus Recordset::status() const { return hasCurrent() && !shared_ ? rows_[pos_].st : Unchanged; }

int Recordset::pendingCount() const {
    int n = int(deleted_.size());
    for (const Row& r : rows_)
        if (r.st != Unchanged) ++n;
    return n;
}

// New rows are appended, so they form the tail of rows_. Walking back from the end can stop at the
// first row that is not New; f sees the newest first and ends the walk by returning false.
void Recordset::forEachNewRow(const std::function<bool(int row)>& f) const {
    for (int i = int(rows_.size()) - 1; i >= 0 && rows_[i].st == New; --i)
        if (!f(i)) return;
}

QVariant Recordset::valueAt(int row, int field) const {
    if (row < 0 || row >= count() || field < 0 || field >= names_.size()) return {};
    return cell(row, field);
}

Recordset::Mark Recordset::mark() const {
    if (!hasCurrent()) return {};
    Mark m;
    m.row = pos_;
    for (int f = 0; f < names_.size(); ++f) m.values << cell(pos_, f);
    return m;
}

// Finds a marked row again by its full contents, for example after a requery. The old position is
// tried first, then the first identical row: a row marked at 4 is found at 3 when one before it
// has gone. A change in one field, even of letter case, makes the search fail.
bool Recordset::seat(const Mark& m) {
    if (!open_) return fail("the record set is closed");
    if (m.isNull()) return fail("no row was marked");
    auto reads = [&](int row) {
        if (m.values.size() != names_.size()) return false;
        for (int f = 0; f < names_.size(); ++f)
            if (!identical(cell(row, f), m.values[f])) return false;
        return true;
    };
    const int n = count();
    int at = m.row < n && reads(m.row) ? m.row : -1;
    for (int i = 0; at < 0 && i < n; ++i)
        if (reads(i)) at = i;
    if (at < 0) return fail("the entry was changed or deleted since it was opened");
    // Already being on the row skips the move, and with it the write that leaving a row can cause.
    if (at != pos_ && !setAbsolutePosition(at)) return false;
    error_.clear();
    return true;
}

bool Recordset::AddNew() {
    if (!open_) return fail("the record set is closed");
    // Deferred rows must be loaded before the append, because loading them later would clear rows_
    // and lose the new row.
    if (!readDeferred()) return false;  // lastError says why
    if (readOnly()) return fail("the record set is read-only");
    if (!leaveRow()) return false;
    Row r;
    r.v.resize(names_.size());
    r.st = New;
    rows_.push_back(std::move(r));
    pos_ = int(rows_.size()) - 1;
    error_.clear();
    return true;
}

// pos_ keeps its number when a new row is dropped, so the row behind it, or the end, becomes
// current.
void Recordset::CancelUpdate() {
    if (shared_ || !hasCurrent()) return;
    Row& r = rows_[pos_];
    if (r.st == New) {
        rows_.erase(rows_.begin() + pos_);
    } else if (r.st == Modified) {
        r.v = r.orig;
        r.orig.clear();
        r.st = Unchanged;
    }
}

// Undoes the pending changes in memory without touching the database. The index advances just for
// rows that stay, as an erase moves the next row into the same place.
void Recordset::CancelBatch() {
    for (size_t i = 0; i < rows_.size();) {
        Row& r = rows_[i];
        if (r.st == New) {
            rows_.erase(rows_.begin() + i);
            continue;
        }
        if (r.st == Modified) {
            r.v = r.orig;
            r.orig.clear();
            r.st = Unchanged;
        }
        ++i;
    }
    // Rows deleted in the batch come back at the end.
    for (auto& orig : deleted_) rows_.push_back(Row{orig, {}, Unchanged});
    deleted_.clear();
    if (pos_ > int(rows_.size())) pos_ = int(rows_.size());
}

// Works out once which fields can be written and how a row is found. The plan holds until
// setSource, setTable or Close clears planned_. Fields without a column of that name in the table,
// such as computed ones, are left out of writes.
bool Recordset::prepareWrites(QSqlDatabase& d) {
    if (planned_) return true;
    writeTable_ = table();
    if (writeTable_.isEmpty()) return fail("the record set names no single table to write to");
    const QStringList cols = db::columnNames(d, writeTable_);
    if (cols.isEmpty()) return fail("no table " + writeTable_);
    writable_.clear();
    writableNames_.clear();
    for (int i = 0; i < names_.size(); ++i) {
        for (const QString& c : cols) {
            if (c.compare(names_[i], Qt::CaseInsensitive) != 0) continue;
            // A field name given twice (a join's second Name) is written once.
            if (writableNames_.contains(c, Qt::CaseInsensitive)) break;
            writable_ << i;
            writableNames_ << c;
            break;
        }
    }
    keyFields_.clear();
    keyIsPrimary_ = false;
    counterField_ = -1;
    QStringList key = keyCols_;
    const QSqlIndex pk = d.primaryIndex(writeTable_);
    if (key.isEmpty())
        for (int i = 0; i < pk.count(); ++i) key << pk.fieldName(i);
    // The key is used whole or not at all: if one of its columns is not among the writable fields,
    // the rest could match several rows, so the whole key is dropped.
    for (const QString& k : key) {
        const int f = fieldIndex(k);
        if (f < 0 || !writable_.contains(f)) {
            keyFields_.clear();
            break;
        }
        keyFields_ << f;
    }
    if (!keyFields_.isEmpty()) {
        keyIsPrimary_ = true;
        // A primary key of one non-text column may be assigned by the database on insert. Its
        // field is remembered so that a new row can receive the generated value.
        if (pk.count() == 1 && keyFields_.size() == 1 && pk.field(0).metaType().id() != QMetaType::QString &&
            fieldIndex(pk.fieldName(0)) == keyFields_[0]) {
            counterField_ = keyFields_[0];
        }
    } else {
        keyFields_ = writable_;  // every column finds the row
    }
    planned_ = true;
    return true;
}

// Builds the condition from the original values, so a row whose key was edited is still found
// under its old key. With originals 5 and Null in key fields A and B, the result is A = ? AND B IS
// NULL, with 5 as the one value.
bool Recordset::whereClause(const QVector<QVariant>& orig, QString* where, QVariantList* values) const {
    QStringList parts;
    for (int f : keyFields_) {
        const QString col = db::quoteIdent(writableNames_[writable_.indexOf(f)]);
        // In SQL "= NULL" is not true for any row, so Null needs its own test and binds no value.
        if (orig[f].isNull()) {
            parts << col + " IS NULL";
        } else {
            parts << col + " = ?";
            *values << orig[f];
        }
    }
    if (parts.isEmpty()) return fail("the row has no column to find it by");
    *where = parts.join(" AND ");
    return true;
}

// Runs an UPDATE or DELETE that must end in the given WHERE: values fill the placeholders before
// it, whereValues those inside it.
bool Recordset::runKeyed(QSqlDatabase& d, const QString& sql, const QVariantList& values, const QString& where,
                         const QVariantList& whereValues) {
    QString err;
    if (!keyIsPrimary_) {
        // Without a key every column finds the row: it must be the only one.
        const QVariant n = db::scalar(d, "SELECT COUNT(*) FROM " + db::quoteIdent(writeTable_) + " WHERE " + where,
                                      whereValues);
        if (n.toInt() == 0) return fail("the row was changed or deleted by another user");
        if (n.toInt() > 1) return fail("the row cannot be told apart from an identical row");
    }
    QSqlQuery q(d);
    QVariantList all = values;
    all += whereValues;
    if (!db::exec(q, sql, all, &err)) return fail(err);
    // No affected row means the WHERE no longer finds it. A driver that cannot tell the number
    // gives -1, which passes.
    if (q.numRowsAffected() == 0) return fail("the row was changed or deleted by another user");
    return true;
}

// Sends the statement for one row but leaves its status alone; rowWritten updates that once the
// write counts. newKey is set just for an insert that left the counter field Null.
bool Recordset::writeRow(QSqlDatabase& d, Row& r, QVariant* newKey) {
    if (r.st == New) {
        QStringList cols, marks;
        QVariantList values;
        for (int k = 0; k < writable_.size(); ++k) {
            const QVariant& v = r.v[writable_[k]];
            if (v.isNull()) continue;  // the table's default applies
            cols << db::quoteIdent(writableNames_[k]);
            marks << "?";
            values << v;
        }
        const QString t = db::quoteIdent(writeTable_);
        // With each writable value Null there is no column to list, so the row is made from
        // defaults alone.
        const QString sql = cols.isEmpty() ? "INSERT INTO " + t + " DEFAULT VALUES"
                                           : "INSERT INTO " + t + " (" + cols.join(", ") + ") VALUES (" +
                                                 marks.join(", ") + ")";
        QSqlQuery q(d);
        QString err;
        if (!db::exec(q, sql, values, &err)) return fail(err);
        if (counterField_ >= 0 && r.v[counterField_].isNull()) *newKey = q.lastInsertId();
        return true;
    }
    if (r.st == Modified) {
        QStringList sets;
        QVariantList values;
        for (int k = 0; k < writable_.size(); ++k) {
            const int f = writable_[k];
            // Sends changed columns only, so a row {3, "A"} edited to {3, "B"} sets the second
            // column and leaves the other out of the SET list.
            if (identical(r.v[f], r.orig[f])) continue;
            sets << db::quoteIdent(writableNames_[k]) + " = ?";
            values << r.v[f];
        }
        // A value changed and then set back needs no statement, and the row still counts as
        // written.
        if (sets.isEmpty()) return true;
        QString where;
        QVariantList whereValues;
        if (!whereClause(r.orig, &where, &whereValues)) return false;
        return runKeyed(d, "UPDATE " + db::quoteIdent(writeTable_) + " SET " + sets.join(", ") + " WHERE " + where,
                        values, where, whereValues);
    }
    return true;
}

bool Recordset::deleteRow(QSqlDatabase& d, const QVector<QVariant>& orig) {
    QString where;
    QVariantList whereValues;
    if (!whereClause(orig, &where, &whereValues)) return false;
    return runKeyed(d, "DELETE FROM " + db::quoteIdent(writeTable_) + " WHERE " + where, {}, where, whereValues);
}

// Brings memory in line with a finished write. The generated key goes into the row, since later
// updates and deletes find it by that value.
void Recordset::rowWritten(int index, const QVariant& newKey) {
    Row& r = rows_[index];
    if (newKey.isValid() && counterField_ >= 0) r.v[counterField_] = newKey;
    const bool wasNew = r.st == New;
    r.st = Unchanged;
    r.orig.clear();
    if (wasNew && appendOnly_) {
        rows_.erase(rows_.begin() + index);
        // Written append-only rows leave memory, and the position moves to the end. With three
        // rows and pos_ 2, removal from the back gives 2, 1, then 0, each time the number of rows
        // left.
        if (pos_ > index || pos_ >= int(rows_.size())) pos_ = int(rows_.size());
    }
}

bool Recordset::Update() {
    if (!open_) return fail("the record set is closed");
    if (readOnly()) return fail("the record set is read-only");
    if (!hasCurrent()) return fail("no current row");
    error_.clear();
    // In batch mode the row stays pending and success is returned, although nothing has reached
    // the database yet.
    if (lock_ == BatchOptimistic || rows_[pos_].st == Unchanged) return true;
    QSqlDatabase d = conn();
    if (!prepareWrites(d)) return false;
    QVariant key;
    // A failed write keeps the row's status and values, so the caller can correct it and try again
    // or call CancelUpdate.
    if (!writeRow(d, rows_[pos_], &key)) return false;
    rowWritten(pos_, key);
    return true;
}

bool Recordset::Delete() {
    if (!open_) return fail("the record set is closed");
    if (readOnly()) return fail("the record set is read-only");
    if (!hasCurrent()) return fail("no current row");
    error_.clear();
    Row& r = rows_[pos_];
    // A New row exists in memory alone, so removing it needs no statement.
    if (r.st != New) {
        // The database still holds the values from before an unwritten edit, so those must be used
        // to find the row.
        const QVector<QVariant> orig = r.st == Modified ? r.orig : r.v;
        if (lock_ == BatchOptimistic) {
            deleted_.push_back(orig);
        } else {
            QSqlDatabase d = conn();
            if (!prepareWrites(d) || !deleteRow(d, orig)) return false;
        }
    }
    // pos_ is unchanged, so the next row is now current; a loop that deletes must not also call
    // MoveNext for it.
    rows_.erase(rows_.begin() + pos_);
    return true;
}

// Writes the pending changes, deletions first, so that a new row can take a key freed in the same
// batch. It stops at the first failure.
bool Recordset::UpdateBatch() {
    if (!open_) return fail("the record set is closed");
    if (readOnly()) return fail("the record set is read-only");
    error_.clear();
    if (pendingCount() == 0) return true;
    QSqlDatabase d = conn();
    if (!prepareWrites(d)) return false;
    db::Transaction tx(d);
    if (tx.busy()) return fail(tx.error());
    // Inside a caller's transaction nothing can be rolled back here, so each
    // row counts as written as soon as its statement succeeds.
    const bool atomic = tx.ok();
    // Rows are marked after the loop, not inside it: if the transaction fails, each must still be
    // New or Modified for another attempt.
    std::vector<std::pair<int, QVariant>> written;
    size_t deletesDone = 0;
    for (; deletesDone < deleted_.size(); ++deletesDone)
        if (!deleteRow(d, deleted_[deletesDone])) break;
    bool ok = deletesDone == deleted_.size();
    // Without a transaction of its own, deletions that went through must not be repeated. If the
    // second of three fails, deletesDone is 1 and two stay queued.
    if (!atomic) deleted_.erase(deleted_.begin(), deleted_.begin() + deletesDone);
    for (int i = 0; ok && i < int(rows_.size()); ++i) {
        if (rows_[i].st == Unchanged) continue;
        QVariant key;
        if (!writeRow(d, rows_[i], &key)) {
            ok = false;
            break;
        }
        written.emplace_back(i, key);
    }
    if (ok && atomic && !tx.commit()) ok = fail(tx.error());
    if (!ok && atomic) return false;  // rolled back: everything stays pending
    if (atomic) deleted_.clear();
    // Mark from the back so erasing appended rows keeps earlier indexes valid.
    for (auto it = written.rbegin(); it != written.rend(); ++it) rowWritten(it->first, it->second);
    // False is possible here without an own transaction: the rows before the failing one are
    // marked as written, and the others stay pending.
    return ok;
}

} // namespace kva
