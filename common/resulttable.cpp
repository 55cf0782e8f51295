/*
 * Runs a query on a worker thread and packs its rows into pages of tagged bytes, which are read
 * back one value at a time. In a fetch the worker alone fills the builder, and each finished page
 * is posted to the context's thread, where the table takes it in. The table is thus changed by
 * posted calls only, and their order matters: field names first, then pages, then the completion
 * mark. A read finds the page by binary search, then the row by its offset, then walks the row's
 * values up to the field.
 */
#include "common/resulttable.h"

#include "platform/db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstring>

namespace kva {
namespace {

// The byte before each packed value. put() and putText() write it, skip() and unpack() must agree
// on the payload that follows.
enum Tag : char { TNull = 0, TInt = 1, TReal = 2, TText = 3, TBytes = 4, TDate = 5 };

// The first page is small so that a window shows its first rows at once;
// the others are large enough that a million rows make a few hundred pages.
constexpr int kFirstPageRows = 256;
constexpr int kPageRows = 4096;
constexpr qsizetype kPageBytes = 1 << 20;

// Seven bits a byte, lowest first; a set top bit says that more follow. 300 becomes 0xAC 0x02.
void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Leaves p just past the number. p must stand on one that putVarint wrote, as only a byte with a
// clear top bit ends the loop.
quint64 getVarint(const char*& p) {
    quint64 v = 0;
    int shift = 0;
    while (true) {
        const quint8 b = quint8(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
        shift += 7;
    }
}

// "YYYY-MM-DD HH:MM:SS": the 14 digits, two to a byte.
bool packDate(const QString& s, char out[7]) {
    // Only the shape is checked, not the calendar: "2024-99-99 99:99:99" packs too and comes back
    // unchanged, since each pair of digits is kept as 0 to 99.
    if (s.size() != 19) return false;
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    const QChar* c = s.constData();
    for (int i = 0; i < 19; ++i) {
        const char want = shape[i];
        if (want == 'd') {
            if (c[i] < QLatin1Char('0') || c[i] > QLatin1Char('9')) return false;
        } else if (c[i] != QLatin1Char(want)) {
            return false;
        }
    }
    // Where each pair of digits starts; the year takes two, so 2024 is kept as 20 and 24.
    static const int pos[] = {0, 2, 5, 8, 11, 14, 17};
    for (int k = 0; k < 7; ++k) out[k] = char((c[pos[k]].unicode() - '0') * 10 + (c[pos[k] + 1].unicode() - '0'));
    return true;
}

QString unpackDate(const char* p) {
    char buf[19];
    static const int pos[] = {0, 2, 5, 8, 11, 14, 17};
    std::memcpy(buf, "0000-00-00 00:00:00", 19);
    for (int k = 0; k < 7; ++k) {
        const int v = quint8(p[k]);
        buf[pos[k]] = char('0' + v / 10);
        buf[pos[k] + 1] = char('0' + v % 10);
    }
    return QString::fromLatin1(buf, 19);
}

// Skips one packed value.
void skip(const char*& p) {
    switch (*p++) {
    case TNull: return;
    case TInt: getVarint(p); return;
    case TReal: p += 8; return;
    case TDate: p += 7; return;
    // Texts and bytes alike: a length in bytes, then that many bytes.
    default: {
        const quint64 n = getVarint(p);
        p += n;
    }
    }
}

QVariant unpack(const char* p) {
    switch (*p++) {
    case TNull: return QVariant(QMetaType::fromType<QString>());
    case TInt: {
        const quint64 z = getVarint(p);
        // Undoes the sign folding of put(): an odd z flips all bits of its half, so 5 gives 2 and
        // then -3.
        return QVariant(qlonglong((z >> 1) ^ (~(z & 1) + 1)));
    }
    case TReal: {
        double d;
        // Copied because a packed double may lie at any address, aligned or not.
        std::memcpy(&d, p, 8);
        return QVariant(d);
    }
    case TDate: return QVariant(unpackDate(p));
    case TText: {
        const quint64 n = getVarint(p);
        return QVariant(QString::fromUtf8(p, qsizetype(n)));
    }
    default: {
        const quint64 n = getVarint(p);
        return QVariant(QByteArray(p, qsizetype(n)));
    }
    }
}

} // namespace

// ------------------------------------------------------------------ page

QVariant ResultPage::value(int row, int field) const {
    if (row < 0 || row >= rowCount() || field < 0 || field >= fields_) return {};
    const char* p = data_.constData() + offsets_[size_t(row)];
    // Values differ in length and only row starts are recorded, so the fields before this one must
    // be stepped over.
    for (int f = 0; f < field; ++f) skip(p);
    return unpack(p);
}

ResultPageBuilder::ResultPageBuilder(int fields) : fields_(fields), page_(std::make_shared<ResultPage>()) {
    page_->fields_ = fields;
    page_->bytesIn_.assign(size_t(fields), false);
}

void ResultPageBuilder::reserve(qsizetype bytes, int rows) {
    page_->data_.reserve(bytes);
    page_->offsets_.reserve(size_t(rows) + 1);
}

void ResultPageBuilder::put(const QVariant& v, int field) {
    QByteArray& out = page_->data_;
    // Tested before the type, or a Null of a number column would be packed as 0.
    if (v.isNull() || !v.isValid()) {
        out.append(char(TNull));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort: {
        const qint64 i = v.toLongLong();
        out.append(char(TInt));
        // Folds the sign into the lowest bit so that small negative numbers stay short too: 3
        // becomes 6 and -3 becomes 5, one byte each.
        putVarint(out, (quint64(i) << 1) ^ quint64(i >> 63));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        char b[8];
        std::memcpy(b, &d, 8);
        out.append(char(TReal));
        out.append(b, 8);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        out.append(char(TBytes));
        putVarint(out, quint64(b.size()));
        out.append(b);
        page_->bytesIn_[size_t(field)] = true;
        return;
    }
    default: break;
    }
    // Texts, and whatever else as its text.
    if (v.typeId() == QMetaType::QString) putText(*static_cast<const QString*>(v.constData()));
    else putText(v.toString());
}

void ResultPageBuilder::putText(const QString& s) {
    QByteArray& out = page_->data_;
    char packed[7];
    // Eight bytes with the tag instead of 21, and unpacking gives the same text.
    if (packDate(s, packed)) {
        out.append(char(TDate));
        out.append(packed, 7);
        return;
    }
    // Most stored texts are plain ASCII, whose UTF-8 is a byte a character:
    // written straight into the page, without a UTF-8 copy first.
    const qsizetype n = s.size();
    const QChar* c = s.constData();
    qsizetype ascii = 0;
    while (ascii < n && c[ascii].unicode() < 0x80) ++ascii;
    out.append(char(TText));
    if (ascii < n) {
        // One character beyond ASCII sends the whole text this way; the length written is that of
        // the UTF-8, not the count of characters.
        const QByteArray u = s.toUtf8();
        putVarint(out, quint64(u.size()));
        out.append(u);
        return;
    }
    putVarint(out, quint64(n));
    const qsizetype at = out.size();
    out.resize(at + n);
    // Taken after the resize, which may move the buffer.
    char* d = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) d[i] = char(c[i].unicode());
}

// The end of this row is the start of the next, so there is one offset more than rows: rows of 10
// and 14 bytes give 0, 10, 24.
void ResultPageBuilder::endRow() { page_->offsets_.push_back(quint32(page_->data_.size())); }

void ResultPageBuilder::addRow(const QSqlQuery& q) {
    for (int f = 0; f < fields_; ++f) put(q.value(f), f);
    endRow();
}

void ResultPageBuilder::addRow(const QVector<QVariant>& values) {
    // A list shorter than the fields yields invalid values past its end, packed as Null, so the
    // row still has every field.
    for (int f = 0; f < fields_; ++f) put(values.value(f), f);
    endRow();
}

std::shared_ptr<const ResultPage> ResultPageBuilder::take() {
    // The move leaves the builder without a page, so a new one must be in place before the next
    // row. Room reserved earlier does not carry over to it.
    std::shared_ptr<ResultPage> done = std::move(page_);
    done->data_.squeeze();
    done->offsets_.shrink_to_fit();
    page_ = std::make_shared<ResultPage>();
    page_->fields_ = fields_;
    page_->bytesIn_.assign(size_t(fields_), false);
    return done;
}

// ------------------------------------------------------------------ table

void ResultTable::setFieldNames(const QStringList& names) {
    names_ = names;
    // Clears the marks and sizes them to the names; append() can mark only fields that have a
    // place here, so the names must come first.
    bytesIn_.assign(size_t(names.size()), false);
}

void ResultTable::append(std::shared_ptr<const ResultPage> page) {
    if (!page || page->rowCount() == 0) return;
    for (int f = 0; f < page->fieldCount() && f < int(bytesIn_.size()); ++f)
        if (page->holdsBytes(f)) bytesIn_[size_t(f)] = true;
    starts_.push_back(rows_);
    rows_ += page->rowCount();
    pages_.push_back(std::move(page));
}

QVariant ResultTable::value(int row, int field) const {
    if (row < 0 || row >= rows_) return {};
    // The first page starting after the row, so the one before it holds the row. With starts 0 and
    // 256, row 300 is row 44 of the second page.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    const size_t i = size_t(it - starts_.begin()) - 1;
    return pages_[i]->value(row - starts_[i], field);
}

bool ResultTable::holdsBytes(int field) const {
    return field >= 0 && field < int(bytesIn_.size()) && bytesIn_[size_t(field)];
}

// ------------------------------------------------------------------ fetch

QueryHandle fetchInto(std::shared_ptr<ResultTable> table, const QString& sql, const QVariantList& values,
                      QObject* context, std::function<void()> columns, std::function<void()> rows,
                      std::function<void(const FetchOutcome&)> then) {
    auto job = [table, sql, values, columns, rows](QueryTask& task) {
        FetchOutcome out;
        QSqlDatabase d = task.db();
        if (!d.isOpen()) {
            out.error = d.lastError().text();
            if (out.error.trimmed().isEmpty()) out.error = QStringLiteral("the database cannot be opened");
            return out;
        }
        QSqlQuery q(d);
        // Must be set before the query runs; rows are read once, in order, so the driver need not
        // keep those already passed.
        q.setForwardOnly(true);
        if (!db::exec(q, sql, values, &out.error)) return out;
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
        task.post([table, names, columns] {
            table->setFieldNames(names);
            if (columns) columns();
        });
        auto hand = [&](std::shared_ptr<const ResultPage> page) {
            task.post([table, page = std::move(page), rows] {
                table->append(page);
                if (rows) rows();
            });
        };
        ResultPageBuilder b(int(names.size()));
        int target = kFirstPageRows;
        while (q.next()) {
            b.addRow(q);
            ++out.rows;
            // Checked after a row is added, so a page has at least one row and may exceed the byte
            // limit by part of its last.
            if (b.rowCount() >= target || b.byteSize() >= kPageBytes) {
                hand(b.take());
                target = kPageRows;
                // Room for a whole page at once: a page grown step by step
                // is copied over and over on the way.
                b.reserve(kPageBytes, kPageRows);
            }
            // Rows packed since the last hand-over are not delivered on a stop, though out.rows
            // has counted them.
            if (task.stopRequested()) {
                out.stopped = true;
                return out;
            }
        }
        // next() returns false at the end and on a failure alike; only the error tells them apart.
        // Pages already handed over stay in the table.
        if (q.lastError().isValid()) {
            out.error = q.lastError().text();
            return out;
        }
        // The last, partly filled page. An empty result hands over none, so rows() does not run,
        // yet the outcome is ok.
        if (b.rowCount() > 0) hand(b.take());
        out.ok = true;
        return out;
    };
    return runQuery(std::move(job), context, [table, then](const FetchOutcome& o) {
        // Set before then() runs, so that it already sees whether the table is complete.
        table->setComplete(o.ok);
        if (then) then(o);
    });
}

} // namespace kva
