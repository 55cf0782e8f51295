#pragma once
// A query result held compactly, for results too large to keep as a record
// set (an inquiry over every swipe of a site): the rows live in pages of
// packed bytes, each value a tag and its payload (texts as UTF-8, whole
// numbers as variable-length integers, stored dates "YYYY-MM-DD HH:MM:SS" in
// seven bytes). Reading a value unpacks it; nothing is formatted ahead.
//
// A page never changes once built, so any thread may read it. A table is a
// list of shared pages: it grows on one thread (the one it was made on), and
// a copy, which shares the pages, can be handed to another thread to read.
#include "common/runquery.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class QSqlQuery;

namespace kva {

class ResultPage {
public:
    int rowCount() const { return int(offsets_.size()) - 1; }
    int fieldCount() const { return fields_; }
    // A value as the database driver gave it: Null as a null text, whole
    // numbers as qlonglong, reals as double, texts and dates as QString,
    // binary data as QByteArray. Other types were kept as their text.
    QVariant value(int row, int field) const;
    // Whether any row of the page holds binary data in that field.
    bool holdsBytes(int field) const { return field >= 0 && field < int(bytesIn_.size()) && bytesIn_[field]; }
    qsizetype byteSize() const { return data_.size() + qsizetype(offsets_.size() * sizeof(quint32)); }

private:
    friend class ResultPageBuilder;
    int fields_ = 0;
    QByteArray data_;
    std::vector<quint32> offsets_{0};
    std::vector<bool> bytesIn_;
};

class ResultPageBuilder {
public:
    explicit ResultPageBuilder(int fields);
    // One row from the query's current record (fields 0 .. fields-1).
    void addRow(const QSqlQuery& q);
    void addRow(const QVector<QVariant>& values);
    int rowCount() const { return int(page_->offsets_.size()) - 1; }
    qsizetype byteSize() const { return page_->byteSize(); }
    // Room for the page being built to grow to that many bytes and rows
    // without moving (take() gives back what it did not use).
    void reserve(qsizetype bytes, int rows);
    // The page built so far; the builder starts a new one.
    std::shared_ptr<const ResultPage> take();

private:
    void put(const QVariant& v, int field);
    void putText(const QString& s);
    void endRow();
    int fields_;
    std::shared_ptr<ResultPage> page_;
};

class ResultTable {
public:
    ResultTable() = default;

    void setFieldNames(const QStringList& names);
    const QStringList& fieldNames() const { return names_; }
    int fieldCount() const { return int(names_.size()); }
    int rowCount() const { return rows_; }
    // A value of any row (see ResultPage::value); a null QVariant outside.
    QVariant value(int row, int field) const;
    // Whether any row holds binary data in that field.
    bool holdsBytes(int field) const;

    void append(std::shared_ptr<const ResultPage> page);
    // Every row is in (the query ran to its end).
    bool isComplete() const { return complete_; }
    void setComplete(bool on) { complete_ = on; }

private:
    QStringList names_;
    std::vector<std::shared_ptr<const ResultPage>> pages_;
    std::vector<int> starts_;  // the first row of each page
    std::vector<bool> bytesIn_;
    int rows_ = 0;
    bool complete_ = false;
};

// How a fetch into a table ended.
struct FetchOutcome {
    bool ok = false;       // every row is in
    bool stopped = false;  // asked to stop before the end
    QString error;         // the database's description of a failure
    int rows = 0;
};

// Runs a SELECT (positional values) on a worker with its own connection and
// reads it to its end, handing the rows over page by page, queued on the
// context's thread: the table gets its field names first (then columns()
// runs), each page in turn (then rows() runs), and finally then() with the
// outcome, after the table was marked complete when every row is in. The
// first page is small so that the first rows show at once; later pages hold
// a few thousand rows. The table must belong to the context's thread.
QueryHandle fetchInto(std::shared_ptr<ResultTable> table, const QString& sql, const QVariantList& values,
                      QObject* context, std::function<void()> columns, std::function<void()> rows,
                      std::function<void(const FetchOutcome&)> then);

} // namespace kva
