// The older database file through mdbtools' libmdb (read-only).
#include "gatemind/records/olddatabase.h"

#include "common/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <mdbtools.h>

#include <mutex>
#include <vector>

namespace gm {
namespace {

// libmdb hands every value as text in a bound buffer of this size; a longer
// value (a memo) is cut there.
constexpr size_t kBind = 4096;

// libmdb ends a table wherever a page of it cannot be read, as it ends at
// the table's last page, and reads a page past the end of a cut file as
// empty: neither tells the caller. The table's page map and the file's size
// do.
class MdbTable final : public OldTable {
public:
    // pages: how many whole pages the file holds; cut: the file ends inside
    // a page.
    MdbTable(std::shared_ptr<MdbHandle> mdb, MdbTableDef* def, qint64 pages, bool cut)
        : mdb_(std::move(mdb)), def_(def), pages_(pages), cut_(cut) {
        mdb_read_columns(def_);
        mdb_rewind_table(def_);
        const unsigned n = def_->num_cols;
        buffers_.assign(n, std::vector<char>(kBind + 1, 0));
        lengths_.assign(n, 0);
        for (unsigned i = 0; i < n; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def_->columns, i));
            names_ << QString::fromUtf8(col->name).toLower();
            types_.push_back(col->col_type);
            mdb_bind_column(def_, int(i + 1), buffers_[i].data(), &lengths_[i]);
        }
    }
    ~MdbTable() override { mdb_free_tabledef(def_); }
    qint64 rowCount() const override { return def_->num_rows; }
    bool next(OldRow* row) override {
        for (auto& b : buffers_) b[0] = 0;
        for (int& l : lengths_) l = 0;
        if (!mdb_fetch_row(def_)) return false;
        row->clear();
        for (int i = 0; i < names_.size(); ++i) {
            const bool binary = types_[size_t(i)] == MDB_OLE || types_[size_t(i)] == MDB_BINARY;
            if (binary || lengths_[size_t(i)] <= 0) row->insert(names_[i], QVariant(QMetaType::fromType<QString>()));
            else
                row->insert(names_[i], QString::fromUtf8(buffers_[size_t(i)].data(),
                                                         qMin(lengths_[size_t(i)], int(kBind))));
        }
        return true;
    }
    QString damage() const override {
        if (cut_) return QStringLiteral("the file ends inside page %1, cut short").arg(pages_);
        // Every page the table's map names must lie in the file.
        if (!def_->usage_map) return QStringLiteral("the table's page map cannot be read");
        guint32 at = 0;
        for (;;) {
            const gint32 pg = mdb_map_find_next(mdb_.get(), def_->usage_map, guint(def_->map_sz), at);
            if (pg < 0) return QStringLiteral("the table's page map cannot be read");
            if (pg == 0) return QString();
            if (qint64(pg) >= pages_) return QStringLiteral("the file ends before page %1 of the table").arg(pg);
            at = guint32(pg);
        }
    }

private:
    std::shared_ptr<MdbHandle> mdb_;
    MdbTableDef* def_;
    qint64 pages_;
    bool cut_;
    QStringList names_;
    std::vector<int> types_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
};

class MdbDatabase final : public OldDatabase {
public:
    MdbDatabase(std::shared_ptr<MdbHandle> mdb, qint64 size) : mdb_(std::move(mdb)) {
        const qint64 page = mdb_->fmt->pg_size;
        pages_ = size / page;
        cut_ = size % page != 0;
    }
    std::unique_ptr<OldTable> table(const QString& name, QString* error) override {
        QByteArray n = name.toUtf8();
        MdbTableDef* def = mdb_read_table_by_name(mdb_.get(), n.data(), MDB_TABLE);
        if (!def) {
            if (error) *error = QStringLiteral("the file holds no table %1").arg(name);
            return nullptr;
        }
        return std::make_unique<MdbTable>(mdb_, def, pages_, cut_);
    }

private:
    std::shared_ptr<MdbHandle> mdb_;
    qint64 pages_ = 0;
    bool cut_ = false;
};

} // namespace

std::unique_ptr<OldDatabase> openMdbDatabase(const QString& path, QString* error) {
    // Files of the oldest format keep their texts in a code page, which
    // libmdb takes from this variable (Windows-1252 without it): the site's.
    static std::once_flag charset;
    std::call_once(charset, [] {
        if (qEnvironmentVariableIsEmpty("MDB_JET3_CHARSET")) qputenv("MDB_JET3_CHARSET", kva::legacyCodePage().toLatin1());
    });
    const QByteArray p = QFile::encodeName(path);
    MdbHandle* h = mdb_open(p.constData(), MDB_NOFLAGS);
    if (!h) {
        if (error) *error = QStringLiteral("%1: not a database file that can be read").arg(path);
        return nullptr;
    }
    std::shared_ptr<MdbHandle> mdb(h, [](MdbHandle* m) { mdb_close(m); });
    mdb_set_bind_size(h, kBind);
    mdb_set_date_fmt(h, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(h, MDB_TABLE)) {
        if (error) *error = QStringLiteral("%1: its table list cannot be read").arg(path);
        return nullptr;
    }
    return std::make_unique<MdbDatabase>(std::move(mdb), QFileInfo(path).size());
}

} // namespace gm
