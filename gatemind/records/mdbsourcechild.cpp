#include "gatemind/records/mdbsourcechild.h"

#include "gatemind/records/mdbsourceframes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mdbtools.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gm {
namespace {

using mdbframe::Field;

// libmdb hands every value as text in a bound buffer of this size; a longer
// value (a memo) is cut there.
constexpr int kBind = 4096;

bool writeAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    bool send(mdbframe::Kind kind, const std::vector<Field>& fields) {
        return ok_ = ok_ && writeAll(fd_, mdbframe::encode(kind, fields));
    }
    int refuse(const std::string& why) {
        send(mdbframe::Refused, {why});
        return status();
    }
    int status() const { return ok_ ? 0 : 1; }

private:
    int fd_;
    bool ok_ = true;
};

struct Handle {
    MdbHandle* mdb = nullptr;
    MdbTableDef* def = nullptr;
    ~Handle() {
        if (def) mdb_free_tabledef(def);
        if (mdb) mdb_close(mdb);
    }
};

// What the table's page map tells before any row is read: "" when every page
// it names lies in the file; the first page past the end (libmdb reads such a
// page as empty and the table then just ends there); or, with *broken, that
// the map itself cannot be read (libmdb would follow it into a crash).
std::string pageMapDamage(MdbHandle* mdb, MdbTableDef* def, long long pages, bool* broken) {
    *broken = !def->usage_map || def->map_sz == 0;
    if (*broken) return "the table's page map cannot be read";
    guint32 at = 0;
    for (;;) {
        const gint32 pg = mdb_map_find_next(mdb, def->usage_map, guint(def->map_sz), at);
        if (pg < 0) {
            *broken = true;
            return "the table's page map cannot be read";
        }
        if (pg == 0) return std::string();
        if (pg >= pages) return "the file ends before page " + std::to_string(pg) + " of the table";
        // The pages of a map only ever grow; one that does not is a damaged map.
        if (guint32(pg) <= at) {
            *broken = true;
            return "the table's page map cannot be read";
        }
        at = guint32(pg);
    }
}

} // namespace

int readMdbTable(int out, const char* path, const char* table, const char* charset) {
    Writer w(out);
    const std::string file(path);
    const std::string cannot = file + ": cannot be read: ";
    // Files of the oldest format keep their texts in a code page, which
    // libmdb takes from this variable when it opens a file.
    if (charset && *charset) setenv("MDB_JET3_CHARSET", charset, 1);
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return w.refuse(cannot + "no such file");
    Handle h;
    h.mdb = mdb_open(path, MDB_NOFLAGS);
    if (!h.mdb || !h.mdb->fmt || h.mdb->fmt->pg_size <= 0)
        return w.refuse(file + ": not a database file that can be read");
    // A file cut inside a page sends libmdb's table list round for ever, so
    // it is refused before that list is read.
    const long long page = h.mdb->fmt->pg_size;
    const long long pages = (long long)st.st_size / page;
    if (st.st_size % page != 0)
        return w.refuse(cannot + "the file ends inside page " + std::to_string(pages) + ", cut short");
    mdb_set_bind_size(h.mdb, kBind);
    mdb_set_date_fmt(h.mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(h.mdb, MDB_TABLE)) return w.refuse(file + ": its table list cannot be read");
    if (!*table) {
        w.send(mdbframe::End, {std::string()});
        return w.status();
    }
    std::string name(table);
    h.def = mdb_read_table_by_name(h.mdb, name.data(), MDB_TABLE);
    if (!h.def) return w.refuse("the file holds no table " + name);

    // The column list and the page map are checked before any row: libmdb
    // reads rows through both without checking them.
    MdbTableDef* def = h.def;
    if (!mdb_read_columns(def) || !def->columns || def->num_cols == 0 || def->num_cols > mdbframe::kMaxFields - 1 ||
        def->columns->len != def->num_cols)
        return w.refuse(cannot + "the column list of table " + name + " is damaged");
    bool broken = false;
    const std::string damage = pageMapDamage(h.mdb, def, pages, &broken);
    if (broken) return w.refuse(cannot + damage + " (table " + name + ")");

    const unsigned n = def->num_cols;
    std::vector<std::vector<char>> buffers(n, std::vector<char>(kBind + 1, 0));
    std::vector<int> lengths(n, 0);
    std::vector<bool> binary(n, false);
    std::vector<Field> fields{std::to_string(def->num_rows)};
    for (unsigned i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        if (!col) return w.refuse(cannot + "the column list of table " + name + " is damaged");
        fields.emplace_back(std::string(col->name, strnlen(col->name, sizeof col->name)));
        binary[i] = col->col_type == MDB_OLE || col->col_type == MDB_BINARY;
    }
    if (!w.send(mdbframe::Table, fields)) return w.status();
    mdb_rewind_table(def);
    for (unsigned i = 0; i < n; ++i) mdb_bind_column(def, int(i + 1), buffers[i].data(), &lengths[i]);
    for (;;) {
        for (auto& b : buffers) b[0] = 0;
        for (int& l : lengths) l = 0;
        if (!mdb_fetch_row(def)) break;
        fields.clear();
        for (unsigned i = 0; i < n; ++i) {
            if (binary[i] || lengths[i] <= 0) fields.emplace_back();
            else fields.emplace_back(std::string(buffers[i].data(), size_t(std::min(lengths[i], kBind))));
        }
        if (!w.send(mdbframe::Row, fields)) return w.status();
    }
    w.send(mdbframe::End, {damage});
    return w.status();
}

} // namespace gm
