#include "gatemind/records/mdbsourcechild.h"

#include "gatemind/records/mdbsourceframes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <mdbtools.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace gm {
namespace {

using mdbframe::Field;

// libmdb hands every value as text in a bound buffer of this size; a longer
// value is cut there, so a value that fills it is not taken. A memo too long
// for it is read whole here from its long-value pages instead.
constexpr int kBind = 4096;

// Row offsets on a page: the low 13 bits place the row; the two high ones
// mark a row that is deleted or that only points to where the row is kept
// now (readers of the format disagree which bit is which; neither row is
// one to read in its place).
constexpr unsigned kOffsetMask = 0x1fff, kNotHere = 0xC000;
// A long value's header: its length (low 30 bits) and how it is kept.
constexpr std::uint32_t kInline = 0x80000000u, kOnePage = 0x40000000u, kLengthMask = 0x3fffffffu;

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

long long nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

class Writer {
public:
    // `pulseMs`: the longest the reader stays silent while it works (0: it
    // never says that it is at work).
    Writer(int fd, int pulseMs) : fd_(fd), pulse_(std::max(pulseMs, 0)), last_(nowMs()) {
#ifdef KVA_MDBREADER_SLOW_STEPS
        // The tests' own build of the reader: each step of its work takes
        // this much longer. The reader the console starts has no such switch.
        if (const char* pause = std::getenv("KVA_MDBREADER_PAUSE_MS")) pauseMs_ = std::clamp(std::atoi(pause), 0, 1000);
#endif
    }
    bool send(mdbframe::Kind kind, const std::vector<Field>& fields) {
        last_ = nowMs();
        return ok_ = ok_ && writeAll(fd_, mdbframe::encode(kind, fields));
    }
    // A step of work done (a page, a piece of a long value, a stretch of a
    // long text): when the reader has said nothing for a pulse, it says that
    // it is still at work. Only steps that move the read on call it, so a
    // reader that goes round for ever stays silent and is ended.
    void working() {
        if (pauseMs_ > 0) ::usleep(useconds_t(pauseMs_) * 1000);
        if (pulse_ > 0 && ok_ && nowMs() - last_ >= pulse_) send(mdbframe::Working, {});
    }
    int refuse(const std::string& why) {
        send(mdbframe::Refused, {why});
        return status();
    }
    int status() const { return ok_ ? 0 : 1; }

private:
    int fd_;
    long long pulse_, last_;
    int pauseMs_ = 0;
    bool ok_ = true;
};

struct Handle {
    MdbHandle* mdb = nullptr;
    MdbTableDef* def = nullptr;
    int fd = -1;
    ~Handle() {
        if (def) mdb_free_tabledef(def);
        if (mdb) mdb_close(mdb);
        if (fd >= 0) ::close(fd);
    }
};

unsigned u16(const unsigned char* p, size_t at) { return unsigned(p[at]) | unsigned(p[at + 1]) << 8; }
std::uint32_t u32(const unsigned char* p, size_t at) { return std::uint32_t(u16(p, at)) | std::uint32_t(u16(p, at + 2)) << 16; }

std::string pageText(long long page) { return "page " + std::to_string(page); }
std::string rowText(unsigned row, long long page) { return "row " + std::to_string(row) + " of " + pageText(page); }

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

// ------------------------------------------------------------- definition
//
// libmdb takes a table's definition as it comes: a column whose name, type,
// size or place cannot be right is read all the same, as Null or as other
// values. The definition is read here again from its own bytes and each
// column checked against what the format allows.

// A column as the table's definition keeps it.
struct ColumnEntry {
    int type = 0;
    unsigned number = 0;    // its bit in a row's null mask
    unsigned varPlace = 0;  // its place among the variable columns
    bool fixed = false;
    unsigned offset = 0, size = 0;  // where a fixed column lies in the row
    bool named = false;     // its name can be read
    std::string damage;     // why its definition cannot be right ("" when it can)
    void damaged(const std::string& why) {
        if (damage.empty()) damage = why;
    }
};

// The bytes of a type that keeps its values at one width; 0 for the others.
unsigned typeWidth(int type) {
    using namespace mdbframe;
    switch (type) {
    case Byte: return 1;
    case Integer: return 2;
    case LongInteger: case Single: case Complex: return 4;
    case Currency: case Double: case DateTime: return 8;
    case ReplicationId: return 16;
    case Decimal: return 17;
    default: return 0;
    }
}

bool knownType(int type) {
    return (type >= mdbframe::Boolean && type <= mdbframe::Memo) || type == mdbframe::ReplicationId ||
           type == mdbframe::Decimal || type == mdbframe::Complex;
}

// The table's definition as libmdb reads it: its first page whole, then each
// page it goes on in (named at byte 4) from byte 8 on. *onePage: it has no
// page after the first.
std::vector<unsigned char> definitionBytes(int fd, long long first, long long pageSize, long long pages, bool* onePage) {
    std::vector<unsigned char> out, page(static_cast<size_t>(pageSize));
    std::set<long long> seen;
    *onePage = true;
    // A definition of the most columns a table holds takes a few pages.
    for (long long pg = first; pg > 0 && pg < pages && seen.size() < 64 && seen.insert(pg).second;) {
        if (::pread(fd, page.data(), page.size(), off_t(pg * pageSize)) != ssize_t(pageSize) || page[0] != MDB_PAGE_TABLE)
            break;
        out.insert(out.end(), page.begin() + (out.empty() ? 0 : 8), page.end());
        pg = u32(page.data(), 4);
        if (pg != 0) *onePage = false;
    }
    return out;
}

std::string columnText(size_t i) { return "column " + std::to_string(i + 1); }

// Checks the definition `def` of table `t` (whose columns libmdb has read):
// "" and each column of the definition, in its order, with its own damage
// in `columns`; or why the definition as a whole cannot be right.
std::string checkDefinition(const std::vector<unsigned char>& def, bool onePage, MdbHandle* mdb, MdbTableDef* t,
                            std::vector<ColumnEntry>* columns) {
    const MdbFormatConstants& f = *mdb->fmt;
    const bool jet3 = IS_JET3(mdb);
    const unsigned n = t->num_cols;
    const size_t entry = f.tab_col_entry_size;
    const size_t start = size_t(f.tab_cols_start_offset) + size_t(t->num_real_idxs) * f.tab_ridx_entry_size;
    if (t->num_real_idxs > 1000 || start + n * entry > def.size()) return "it is cut short";
    // The most columns and variable columns a row of the table may hold
    // (neither ever goes down when a column is deleted).
    const unsigned maxCols = u16(def.data(), size_t(f.tab_num_cols_offset) - 4), maxVars = t->num_var_cols;
    if (n > maxCols) return "it lists " + std::to_string(n) + " columns but counts at most " + std::to_string(maxCols);
    columns->assign(n, ColumnEntry());
    unsigned vars = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char* e = def.data() + start + i * entry;
        ColumnEntry& c = (*columns)[i];
        c.type = e[0];
        c.number = u16(e, f.col_num_offset);
        c.varPlace = u16(e, f.tab_col_offset_var);
        c.fixed = e[f.col_flags_offset] & 0x01;
        c.offset = u16(e, f.tab_col_offset_fixed);
        c.size = u16(e, f.col_size_offset);
        if (!c.fixed) ++vars;
        const std::string type = mdbframe::typeName(c.type);
        const unsigned width = typeWidth(c.type);
        const unsigned longest = jet3 ? 255 : 510;
        if (!knownType(c.type)) c.damaged("its type " + std::to_string(c.type) + " is unknown");
        if ((c.type == mdbframe::Memo || c.type == mdbframe::OleObject) && c.fixed)
            c.damaged("its type " + type + " is kept in the fixed part of the row");
        if (width && c.size != width)
            c.damaged("its size " + std::to_string(c.size) + " does not fit its type " + type + " (" +
                      std::to_string(width) + (width == 1 ? " byte)" : " bytes)"));
        // Text of the newer format is kept in two-byte units.
        if ((c.type == mdbframe::Text || c.type == mdbframe::Binary) &&
            (c.size == 0 || c.size > longest || (!jet3 && c.type == mdbframe::Text && c.size % 2 != 0)))
            c.damaged("its size " + std::to_string(c.size) + " does not fit its type " + type + " (1 to " +
                      std::to_string(longest) + " bytes" + (!jet3 && c.type == mdbframe::Text ? ", even)" : ")"));
        // libmdb takes the number's low byte: a table holds at most 255 columns.
        if (c.number >= std::min(maxCols, 256u))
            c.damaged("its number " + std::to_string(c.number) + " lies past the " + std::to_string(maxCols) +
                      " columns the table counts");
        if (!c.fixed && c.varPlace >= maxVars)
            c.damaged("its place among the variable columns (" + std::to_string(c.varPlace) + ") lies past the " +
                      std::to_string(maxVars) + " the table counts");
        if (c.fixed && width && c.offset + width > f.pg_size)
            c.damaged("its place in the row (bytes " + std::to_string(c.offset) + " to " +
                      std::to_string(c.offset + width - 1) + ") lies past the longest row");
    }
    if (vars > maxVars)
        return "it lists " + std::to_string(vars) + " columns of variable length but counts at most " +
               std::to_string(maxVars);
    // What two columns cannot share: a bit of the null mask, a place among
    // the variable columns, bytes of the fixed part of the row (a Yes/No
    // keeps its value in the null mask).
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            if (i == j) continue;
            const ColumnEntry &a = (*columns)[i], &b = (*columns)[j];
            ColumnEntry& c = (*columns)[i];
            if (a.number == b.number) c.damaged("its number " + std::to_string(a.number) + " is also " + columnText(j) + "'s");
            if (!a.fixed && !b.fixed && a.varPlace == b.varPlace)
                c.damaged("its place among the variable columns (" + std::to_string(a.varPlace) + ") is also " +
                          columnText(j) + "'s");
            const unsigned wa = a.fixed && a.type != mdbframe::Boolean ? (typeWidth(a.type) ? typeWidth(a.type) : a.size) : 0;
            const unsigned wb = b.fixed && b.type != mdbframe::Boolean ? (typeWidth(b.type) ? typeWidth(b.type) : b.size) : 0;
            if (wa && wb && a.offset < b.offset + wb && b.offset < a.offset + wa)
                c.damaged("its place in the row (bytes " + std::to_string(a.offset) + " to " +
                          std::to_string(a.offset + wa - 1) + ") overlaps " + columnText(j) + "'s");
        }

    // The names follow the columns, each with its length (in bytes) first.
    // Past one whose length cannot be right no name can be found. A name
    // holds at most 64 characters, two bytes each in the newer format.
    // A definition of one page ends where its length (byte 8) says.
    const size_t end = onePage && !jet3 ? std::min<size_t>(def.size(), u32(def.data(), 8)) : def.size();
    size_t at = start + n * entry;
    std::string lost;
    for (unsigned i = 0; i < n; ++i) {
        ColumnEntry& c = (*columns)[i];
        if (!lost.empty()) {
            c.damaged("its name cannot be found (" + lost + ")");
            continue;
        }
        const size_t lengthSize = jet3 ? 1 : 2;
        const unsigned length = at + lengthSize > end ? 0 : jet3 ? def[at] : u16(def.data(), at);
        at += lengthSize;
        std::string why;
        if (at > end) why = "its name lies past the end of the table's definition";
        else if (length == 0 || length > (jet3 ? 64u : 128u) || (!jet3 && length % 2 != 0))
            why = "its name is " + std::to_string(length) + " bytes long";
        else if (at + length > end) why = "its name lies past the end of the table's definition";
        if (!why.empty()) {
            c.damaged(why);
            lost = "the name of " + columnText(i) + " before it cannot be read";
            continue;
        }
        bool control = false;
        for (size_t k = 0; k < length; k += lengthSize)
            control = control || (jet3 ? def[at + k] : u16(def.data(), at + k)) < 0x20;
        at += length;
        if (control) c.damaged("its name holds a control character");
        else c.named = true;
    }
    return std::string();
}

// Whether two names are one to a reader that ignores letter case.
bool sameName(const char* a, const char* b) { return g_ascii_strcasecmp(a, b) == 0; }

// The file's pages as they are, read beside libmdb: long values are checked
// here before libmdb is let near them.
class Pages {
public:
    Pages(int fd, long long size, long long count, int rowCountAt, Writer& w)
        : fd_(fd), size_(size), count_(count), rowCountAt_(rowCountAt), w_(w) {}
    long long count() const { return count_; }
    long long size() const { return size_; }
    int rowCountAt() const { return rowCountAt_; }

    // Where row `row` of the page in `p` lies: "" and its start and end, or
    // why it cannot be read.
    std::string place(const unsigned char* p, unsigned row, long long page, unsigned* start, unsigned* end) const {
        const unsigned rows = u16(p, size_t(rowCountAt_));
        const unsigned first = unsigned(rowCountAt_) + 2 + 2 * rows;  // the first byte after the offsets
        if (first > size_) return pageText(page) + " counts more rows than it can hold";
        if (row >= rows) return rowText(row, page) + " does not exist";
        const unsigned entry = u16(p, size_t(rowCountAt_) + 2 + 2 * row);
        *start = entry & kOffsetMask;
        *end = row == 0 ? unsigned(size_) : u16(p, size_t(rowCountAt_) + 2 * row) & kOffsetMask;
        if (*start < first || *start >= *end || *end > size_) return rowText(row, page) + " lies outside its page";
        return std::string();
    }

    // The data of the long-value row `pgRow` (page << 8 | row): "" and its
    // bytes in `page` from *start to *end, or why it cannot be read.
    std::string longValue(std::uint32_t pgRow, std::vector<unsigned char>& page, unsigned* start, unsigned* end) const {
        w_.working();
        const long long pg = pgRow >> 8;
        const unsigned row = pgRow & 0xff;
        if (pg == 0 || pg >= count_) return "its " + pageText(pg) + " lies past the end of the file";
        page.resize(size_t(size_));
        if (::pread(fd_, page.data(), size_t(size_), off_t(pg * size_)) != ssize_t(size_))
            return "its " + pageText(pg) + " cannot be read";
        if (page[0] != MDB_PAGE_DATA || std::memcmp(page.data() + 4, "LVAL", 4) != 0)
            return "its " + pageText(pg) + " holds no long values";
        if (const std::string why = place(page.data(), row, pg, start, end); !why.empty()) return "its " + why;
        if (u16(page.data(), size_t(rowCountAt_) + 2 + 2 * row) & kNotHere)
            return "its " + rowText(row, pg) + " is deleted";
        return std::string();
    }

    // A step of work done (see Writer::working).
    void working() const { w_.working(); }

private:
    int fd_;
    long long size_, count_;
    int rowCountAt_;
    Writer& w_;
};

// Why the long value (memo) whose header lies in `field` (`size` bytes)
// cannot be read as whole; "" and its bytes in `text` when it can. Its
// pieces are followed here and their lengths must add up to the length it
// declares. *place: the damage shows that the field does not lie where the
// row's offsets say (the field's size does not fit its header).
std::string longValueDamage(const Pages& pages, const unsigned char* field, int size, std::string* text, bool* place) {
    *place = true;
    if (size < MDB_MEMO_OVERHEAD) return "its header is cut short";
    const std::uint32_t head = u32(field, 0);
    const std::uint32_t length = head & kLengthMask;
    if (head & kInline) {
        if (std::uint32_t(size - MDB_MEMO_OVERHEAD) != length) return "its length does not match its text";
        text->assign(reinterpret_cast<const char*>(field) + MDB_MEMO_OVERHEAD, length);
        *place = false;
        return std::string();
    }
    // Kept elsewhere, the field holds the header only.
    if (size != MDB_MEMO_OVERHEAD) return "its header is not where its row says";
    *place = false;
    std::vector<unsigned char> page;
    unsigned start = 0, end = 0;
    std::uint32_t pgRow = u32(field, 4);
    if (head & kOnePage) {
        if (std::string why = pages.longValue(pgRow, page, &start, &end); !why.empty()) return why;
        if (end - start != length) return "its length does not match its text";
        text->assign(reinterpret_cast<const char*>(page.data()) + start, length);
        return std::string();
    }
    if (head >> 24) return "it is kept in a way that cannot be read";
    // Kept in pieces: each names the next (0 after the last) before its data.
    // What is read never passes the length it declares, which can be no more
    // than the file holds nor more than a row's memos may take together.
    if (length > pages.count() * pages.size())
        return "its length (" + std::to_string(length) + " bytes) is more than the file holds";
    if (length > mdbframe::kLongValues) return "it is longer than " + std::to_string(mdbframe::kLongValues) + " bytes";
    std::set<std::uint32_t> seen;
    text->clear();
    text->reserve(length);
    while (pgRow) {
        if (!seen.insert(pgRow).second) return "its pieces go round in a circle";
        if (std::string why = pages.longValue(pgRow, page, &start, &end); !why.empty()) return why;
        if (end - start < 4) return "a piece of it is cut short";
        if (text->size() + (end - start - 4) > length) return "its length does not match its text";
        text->append(reinterpret_cast<const char*>(page.data()) + start + 4, end - start - 4);
        pgRow = u32(page.data(), start);
    }
    if (text->size() != length) return "its length does not match its text";
    return std::string();
}

// ------------------------------------------------------------------ texts
//
// libmdb converts a text as best it can: half of a character (a surrogate
// without its other half) and a character past U+FFFF become "?", a NUL ends
// the text, a byte its code page lacks becomes "?". The text is read here
// again from its bytes, and libmdb's is taken only when it is exactly that
// text: a field whose text would come back other than its bytes say is
// named, never handed on changed. A text that holds a character past U+FFFF
// (which libmdb cannot give) is handed on as read here, as is a memo too
// long for libmdb's bound buffer.

// The characters of a long text a step of work takes (see Writer::working).
constexpr size_t kTextStep = size_t(1) << 16;

// Whether `text` holds no character past U+FFFF (the last that libmdb gives).
bool withinBmp(const std::u32string& text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 0xFFFF; });
}

std::string hex(char32_t c) {
    char out[16];
    std::snprintf(out, sizeof out, "U+%04X", unsigned(c));
    return out;
}

// A text of the newer format, character by character (a surrogate without
// its other half stays as it is): two bytes a character, or, when it starts
// with FF FE, packed, in runs of one byte a character (its high byte 0) and
// of two bytes a character, each run ended by a 0 byte. "" and the text in
// `out`, or why the bytes are no text.
std::string unicodeText(const unsigned char* p, size_t n, std::u32string* out, Writer* w = nullptr) {
    std::u16string units;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        units.reserve(n - 2);
        bool packed = true;
        for (size_t at = 2; at < n;) {
            if (p[at] == 0) {
                packed = !packed;
                ++at;
            } else if (packed) {
                units.push_back(p[at++]);
            } else if (n - at >= 2) {
                units.push_back(char16_t(u16(p, at)));
                at += 2;
            } else {
                return "its text is cut";
            }
        }
    } else {
        if (n % 2 != 0) return "its text is cut";
        units.reserve(n / 2);
        for (size_t at = 0; at < n; at += 2) units.push_back(char16_t(u16(p, at)));
    }
    out->clear();
    out->reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        if (w && i % kTextStep == kTextStep - 1) w->working();
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out->push_back(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            out->push_back(u);
        }
    }
    return std::string();
}

size_t utf8Size(const std::u32string& text) {
    size_t n = 0;
    for (const char32_t c : text) n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    return n;
}

void appendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Why `given` (libmdb's text, UTF-8, `length` bytes) is not the text `kept`
// that the bytes hold, or holds what does not come through as it is; "" when
// it is that text. Without `given` only `kept` itself is checked, and
// `utf8` (when asked) gets it as UTF-8. U+FEFE, which no character is, is
// what a packed text's mark FF FE turns into when its first byte is damaged.
std::string textDamage(const std::u32string& kept, const char* given, size_t length, std::string* utf8 = nullptr,
                       Writer* w = nullptr) {
    std::string expected;
    expected.reserve(utf8Size(kept));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (w && i % kTextStep == kTextStep - 1) w->working();
        const char32_t c = kept[i];
        const auto which = [i] { return "character " + std::to_string(i + 1) + " of its text"; };
        if (c == 0) return which() + " is a NUL";
        if (c >= 0xD800 && c <= 0xDFFF) return which() + " is half of a character (" + hex(c) + ")";
        if (c == 0xFFFE || c == 0xFFFF || c == 0xFEFE) return which() + " is " + hex(c) + ", which is no character";
        const size_t at = expected.size();
        appendUtf8(expected, c);
        if (given &&
            (length < expected.size() || std::memcmp(given + at, expected.data() + at, expected.size() - at) != 0))
            return which() + " (" + hex(c) + ") would be read as another";
    }
    if (given && length != expected.size()) return "its text would be read as another";
    if (utf8) *utf8 = std::move(expected);
    return std::string();
}

// The texts of a file of the oldest format, kept in the code page libmdb
// reads them in (MDB_JET3_CHARSET, else its default).
class CodePageText {
public:
    CodePageText() : name_(codePage()), cd_(::iconv_open("UTF-32LE", name_.c_str())) {}
    ~CodePageText() {
        if (cd_ != iconv_t(-1)) ::iconv_close(cd_);
    }
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;

    // "" and the text of `n` bytes at `p` in `out`, or why they are no text.
    std::string read(const unsigned char* p, size_t n, std::u32string* out) {
        if (cd_ == iconv_t(-1)) return "its code page " + name_ + " is unknown";
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string wide(8 * n + 16, '\0');
        char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
        char* to = wide.data();
        size_t left = n, room = wide.size();
        if (::iconv(cd_, &in, &left, &to, &room) == size_t(-1) ||
            ::iconv(cd_, nullptr, nullptr, &to, &room) == size_t(-1)) {
            if (errno == EINVAL) return "its text is cut";
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", left > 0 ? unsigned(p[n - left]) : 0u);
            return "byte " + std::to_string(n - left + 1) + " of its text (" + byte + ") is no character of code page " +
                   name_;
        }
        out->clear();
        for (size_t at = 0; at + 4 <= wide.size() - room; at += 4)
            out->push_back(char32_t(u32(reinterpret_cast<const unsigned char*>(wide.data()), at)));
        return std::string();
    }

private:
    static std::string codePage() {
        const char* name = std::getenv("MDB_JET3_CHARSET");
        return name && *name ? name : "CP1252";
    }
    std::string name_;
    iconv_t cd_;
};

// A date and time kept as days since 1899-12-30 (the time as the fraction,
// counted forward also before that day), as "YYYY-MM-DD HH:MM:SS"; false for
// a value outside the years 100 to 9999 that the format holds. libmdb writes
// every date outside 1899-12-30 to about 4637 as 1900-01-00.
bool dateText(double value, std::string* out) {
    if (!std::isfinite(value) || value < -657434.0 || value >= 2958466.0) return false;
    long long day = (long long)value;  // towards zero
    long long seconds = std::llround(std::fabs(value - double(day)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    // Days from 1970-01-01 to a civil date (proleptic Gregorian).
    const long long z = day - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    if (y < 100 || y > 9999) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(y), int(m), int(d), int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    *out = text;
    return true;
}

// One table read row by row, each row checked before libmdb's values are
// taken: a value that cannot be read whole (a long value whose pointer leads
// nowhere, a field outside its row, a date outside the years a date holds,
// a text that libmdb would give other than its bytes say) is named with
// why, never handed on as another value or as Null. A field that does not
// lie where the row's offsets place it puts those offsets in doubt: the
// variable fields beside it, which share them, are named with it. The
// columns of `unusable` (their definition cannot be right, as the table's
// first frame said) are not read at all: their fields go as Null.
class TableReader {
public:
    TableReader(MdbHandle* mdb, MdbTableDef* def, const Pages& pages, Writer& w, std::vector<bool> unusable)
        : mdb_(mdb), def_(def), pages_(pages), w_(w), n_(def->num_cols), buffers_(n_, std::vector<char>(kBind + 1, 0)),
          lengths_(n_, 0), cracked_(n_), unusable_(std::move(unusable)), texts_(n_), hasText_(n_), own_(n_) {
        jet3_ = mdb->f->jet_version == MDB_VER_JET3;
        if (jet3_) codePage_ = std::make_unique<CodePageText>();
        for (unsigned i = 0; i < n_; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            columns_.push_back(col);
            if (!unusable_[i]) {
                mdb_bind_column(def, int(i + 1), buffers_[i].data(), &lengths_[i]);
                continue;
            }
            // Taken apart as a variable column the row does not hold: no
            // byte of it is read, and it takes no place from the others.
            col->is_fixed = 0;
            col->var_col_num = ~0u;
        }
    }

    // Every row of the table's data pages; false when the output broke.
    // `damage` gains what tells that pages did not read whole.
    bool readAll(std::string* damage) {
        guint32 at = 0;
        for (;;) {
            const gint32 pg = mdb_map_find_next(mdb_, def_->usage_map, guint(def_->map_sz), at);
            // The map was checked: its pages grow; one past the end ends the table.
            if (pg <= 0 || pg >= pages_.count()) return true;
            at = guint32(pg);
            pages_.working();
            if (mdb_read_pg(mdb_, guint32(pg)) != pages_.size()) return true;
            // A page of the map that holds another table's rows is passed
            // over, as libmdb does; rows lost so show in the table's count.
            if (mdb_->pg_buf[0] != MDB_PAGE_DATA || u32(mdb_->pg_buf, 4) != std::uint32_t(def_->entry->table_pg)) continue;
            const unsigned rows = u16(mdb_->pg_buf, size_t(pages_.rowCountAt()));
            if (unsigned(pages_.rowCountAt()) + 2 + 2 * rows > pages_.size()) {
                addDamage(damage, pageText(pg) + " counts more rows than it can hold");
                continue;
            }
            for (unsigned r = 0; r < rows; ++r)
                if (!row(unsigned(pg), r)) return false;
        }
    }

private:
    static void addDamage(std::string* damage, const std::string& why) {
        if (!damage->empty()) *damage += "; ";
        *damage += why;
    }

    // A row none of whose fields can be read is still one of the table's.
    bool unreadableRow(const std::string& why) {
        return w_.send(mdbframe::Unreadable, std::vector<Field>(n_, Field(why))) &&
               w_.send(mdbframe::Row, std::vector<Field>(n_));
    }

    bool row(unsigned pg, unsigned r) {
        const unsigned entry = u16(mdb_->pg_buf, size_t(pages_.rowCountAt()) + 2 + 2 * r);
        // A deleted row is none of the table's; a row that only points to
        // where the row is kept now is read where that is.
        if (entry & kNotHere) return true;
        unsigned start = 0, end = 0;
        if (std::string why = pages_.place(mdb_->pg_buf, r, pg, &start, &end); !why.empty()) return unreadableRow(why);
        std::vector<std::string> why(n_);
        if (std::string bad = layout(start, end); !bad.empty()) return unreadableRow(rowText(r, pg) + ": " + bad);
        longRoom_ = mdbframe::kLongValues;
        std::vector<bool> misplaced(n_);
        for (unsigned i = 0; i < n_; ++i) {
            bool place = false;
            why[i] = fieldDamage(i, &place);
            misplaced[i] = place && !why[i].empty();
        }
        // The field before a misplaced one ends where it starts, the one
        // after it starts where it ends: neither can be read as placed.
        for (unsigned i = 0; i < n_; ++i)
            for (unsigned j = 0; misplaced[i] && j < n_; ++j)
                if (why[j].empty() && besides(i, j))
                    why[j] = "it lies beside " + name(i) + ", whose place in the row cannot be right (" + why[i] + ")";
        // libmdb is let near no field found damaged: it would follow a long
        // value's pointer wherever it leads. Nor near a memo read here whole.
        for (unsigned i = 0; i < n_; ++i)
            if (!why[i].empty() || own_[i]) columns_[i]->bind_ptr = nullptr, columns_[i]->len_ptr = nullptr;
        for (auto& b : buffers_) b[0] = 0;
        std::fill(lengths_.begin(), lengths_.end(), 0);
        const int read = mdb_read_row(def_, r);
        for (unsigned i = 0; i < n_; ++i)
            if (!unusable_[i]) columns_[i]->bind_ptr = buffers_[i].data(), columns_[i]->len_ptr = &lengths_[i];
        if (!read) return unreadableRow(rowText(r, pg) + " cannot be taken apart");

        std::vector<Field> fields, reasons(n_);
        bool damaged = false;
        for (unsigned i = 0; i < n_; ++i) {
            const MdbField& f = cracked_[i];
            const int type = columns_[i]->col_type;
            std::string value;
            if (why[i].empty() && !f.is_null && type == MDB_DATETIME && !dateText(mdb_get_double(mdb_->pg_buf, f.start), &value))
                why[i] = "its date lies outside the years 100 to 9999";
            if (why[i].empty() && !own_[i] && lengths_[i] >= kBind - 1)
                why[i] = "it is longer than " + std::to_string(kBind - 2) + " bytes";
            if (why[i].empty() && hasText_[i])
                why[i] = textDamage(texts_[i], buffers_[i].data(), size_t(std::max(lengths_[i], 0)));
            if (unusable_[i]) {
                fields.emplace_back();
            } else if (!why[i].empty()) {
                reasons[i] = why[i];
                damaged = true;
                fields.emplace_back();
            } else if (own_[i]) {
                fields.emplace_back(std::move(own_[i]));
            } else if (type == MDB_OLE || type == MDB_BINARY || (type != MDB_BOOL && f.is_null)) {
                fields.emplace_back();
            } else if (type == MDB_DATETIME) {
                fields.emplace_back(value);
            } else if (lengths_[i] <= 0) {
                fields.emplace_back();
            } else {
                fields.emplace_back(std::string(buffers_[i].data(), size_t(lengths_[i])));
            }
        }
        return (!damaged || w_.send(mdbframe::Unreadable, reasons)) && w_.send(mdbframe::Row, fields);
    }

    // Takes the row apart as libmdb does and checks the parts against each
    // other: "" when every field lies inside the row's data, else why not.
    std::string layout(unsigned start, unsigned end) {
        const unsigned char* p = mdb_->pg_buf;
        const unsigned size = end - start, last = end - 1;
        const unsigned countSize = jet3_ ? 1 : 2;
        if (size < countSize + 1) return "it is cut short";
        const unsigned cols = jet3_ ? p[start] : u16(p, start);
        const unsigned mask = (cols + 7) / 8;
        if (mask + countSize + 1 > size) return "it is cut short";
        // The table's variable-length columns: their offsets (the last one
        // the end of their data) lie before the null mask.
        std::vector<unsigned> offsets;
        unsigned dataEnd = size - mask;  // relative to the row's start
        rowVars_ = 0;
        if (def_->num_var_cols > 0) {
            const unsigned vars = jet3_ ? p[last - mask] : u16(p, last - mask - 1);
            if (vars > cols) return "it counts more variable columns than columns";
            rowVars_ = vars;
            if (jet3_) {
                // Offsets of one byte each; past 255 a jump table counts the pages of 256.
                unsigned jumps = (size - 1) / 256;
                if (mask + jumps + 2 + vars > size) return "it is cut short";
                unsigned ptr = last - mask - jumps - 1;
                if ((ptr - start - vars) / 256 < jumps) --jumps, ptr = last - mask - jumps - 1;
                unsigned used = 0;
                for (unsigned i = 0; i <= vars; ++i) {
                    while (used < jumps && i == p[last - mask - used - 1]) ++used;
                    offsets.push_back(p[ptr - i] + used * 256);
                }
                dataEnd = ptr - vars - start;
            } else {
                if (mask + 2 + 2 * (vars + 1) > size) return "it is cut short";
                for (unsigned i = 0; i <= vars; ++i) offsets.push_back(u16(p, last - mask - 3 - 2 * i));
                dataEnd = size - mask - 2 - 2 * (vars + 1);
            }
        }
        if (mdb_crack_row(def_, int(start), size, cracked_.data()) < 0) return "it cannot be taken apart";
        unsigned fixedEnd = countSize;
        for (unsigned i = 0; i < n_; ++i)
            if (cracked_[i].is_fixed && cracked_[i].value)
                fixedEnd = std::max(fixedEnd, unsigned(cracked_[i].start) - start + unsigned(cracked_[i].siz));
        const unsigned varStart = offsets.empty() ? dataEnd : offsets.front();
        if (fixedEnd > varStart) return "its fixed columns run into the others";
        for (size_t i = 1; i < offsets.size(); ++i)
            if (offsets[i] < offsets[i - 1]) return "its column offsets are out of order";
        // Jet 4 ends the data where the offsets begin (Jet 3 rows may carry
        // a filler byte there).
        if (!offsets.empty() && (offsets.back() > dataEnd || (!jet3_ && offsets.back() != dataEnd)))
            return "its columns do not end where their offsets begin";
        return std::string();
    }

    // Whether variable fields `i` and `j` share an offset: they lie next to
    // each other among the variable fields the row holds.
    bool besides(unsigned i, unsigned j) const {
        const MdbColumn *a = columns_[i], *b = columns_[j];
        if (unusable_[i] || unusable_[j] || a->is_fixed || b->is_fixed) return false;
        const unsigned p = a->var_col_num, q = b->var_col_num;
        return p < rowVars_ && q < rowVars_ && (p + 1 == q || q + 1 == p);
    }

    std::string name(unsigned i) const {
        return std::string(columns_[i]->name, strnlen(columns_[i]->name, sizeof columns_[i]->name));
    }

    // The characters of `n` bytes of text at `p`: "" and the text in `out`,
    // or why the bytes are no text.
    std::string readText(const unsigned char* p, size_t n, std::u32string* out) const {
        return jet3_ ? codePage_->read(p, n, out) : unicodeText(p, n, out, &w_);
    }

    // Field `i`'s text (in texts_[i]), handed on as read here: "" and it in
    // own_[i], or why it cannot come through as it is.
    std::string ownText(unsigned i) {
        std::string utf8;
        const std::string why = textDamage(texts_[i], nullptr, 0, &utf8, &w_);
        std::u32string().swap(texts_[i]);
        if (why.empty()) own_[i] = std::move(utf8);
        return why;
    }

    // Why field `i` of the row just taken apart cannot be read; "" when it
    // can, and a text's characters then in texts_[i]. *place: the damage
    // shows that the field does not lie where the row's offsets say.
    std::string fieldDamage(unsigned i, bool* place) {
        const MdbField& f = cracked_[i];
        const MdbColumn* col = columns_[i];
        hasText_[i] = false;
        own_[i].reset();
        *place = true;
        // A Null of variable length keeps no data: data under a Null mark
        // is a damaged mark, or offsets that moved.
        if (f.is_null && !f.is_fixed && f.value && f.siz > 0) return "it is marked Null but holds a value";
        if (f.is_null || !f.value) return std::string();
        const auto* bytes = mdb_->pg_buf + f.start;
        switch (col->col_type) {
        case MDB_TEXT: {
            if (f.siz > col->col_size) return "its text is longer than its column";
            // Text that does not read whole ends or starts elsewhere than
            // its offsets say, as far as can be told.
            std::string why = readText(bytes, size_t(std::max(f.siz, 0)), &texts_[i]);
            if (!why.empty() || withinBmp(texts_[i])) {
                hasText_[i] = why.empty();
                return why;
            }
            // It read whole where its offsets place it: a character that
            // cannot come through tells nothing of where it lies.
            *place = false;
            return ownText(i);
        }
        case MDB_BINARY:
            return f.siz > col->col_size ? "its value is longer than its column" : std::string();
        case MDB_MEMO: {
            std::string text;
            // Its length agrees with its place (*place is false now): a text
            // that does not read whole is damaged in itself.
            if (std::string why = longValueDamage(pages_, bytes, f.siz, &text, place); !why.empty()) return why;
            std::string why = readText(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &texts_[i]);
            if (!why.empty()) return why;
            const bool isLong = utf8Size(texts_[i]) >= size_t(kBind - 1);
            if (!isLong && withinBmp(texts_[i])) {
                hasText_[i] = true;
                return why;
            }
            // Longer than libmdb's bound buffer holds, or with a character
            // libmdb cannot give: handed on as read here.
            if (why = ownText(i); !why.empty() || !isLong) return why;
            const size_t size = own_[i]->size();
            if (size > longRoom_) {
                own_[i].reset();
                return longRoom_ == mdbframe::kLongValues
                           ? "it is longer than " + std::to_string(mdbframe::kLongValues) + " bytes"
                           : "with the row's other memos it is longer than " + std::to_string(mdbframe::kLongValues) +
                                 " bytes";
            }
            longRoom_ -= std::uint32_t(size);
            return std::string();
        }
        default:
            return std::string();
        }
    }

    MdbHandle* mdb_;
    MdbTableDef* def_;
    const Pages& pages_;
    Writer& w_;
    unsigned n_;
    bool jet3_ = false;
    std::vector<MdbColumn*> columns_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
    std::vector<MdbField> cracked_;
    std::vector<bool> unusable_;
    std::vector<std::u32string> texts_;  // the characters of each text field of the row, as its bytes hold them
    std::vector<bool> hasText_;
    // Each memo of the row too long for libmdb's bound buffer, as read here
    // (UTF-8), and the room the row's such memos have left.
    std::vector<std::optional<std::string>> own_;
    std::uint32_t longRoom_ = mdbframe::kLongValues;
    unsigned rowVars_ = 0;               // the variable fields the row holds
    std::unique_ptr<CodePageText> codePage_;
};

} // namespace

int readMdbTable(int out, const char* path, const char* table, const char* charset, int pulseMs) {
    Writer w(out, pulseMs);
    const std::string file(path);
    const std::string cannot = file + ": cannot be read: ";
    // Files of the oldest format keep their texts in a code page, which
    // libmdb takes from this variable when it opens a file.
    if (charset && *charset) setenv("MDB_JET3_CHARSET", charset, 1);
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return w.refuse(cannot + "no such file");
    Handle h;
    h.mdb = mdb_open(path, MDB_NOFLAGS);
    if (!h.mdb || !h.mdb->fmt || h.mdb->fmt->pg_size <= 0 || h.mdb->fmt->pg_size > MDB_PGSIZE)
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
    if (!mdb_read_columns(def) || !def->columns || def->num_cols == 0 || def->num_cols > mdbframe::kMaxColumns ||
        def->columns->len != def->num_cols)
        return w.refuse(cannot + "the column list of table " + name + " is damaged");
    bool broken = false;
    std::string damage = pageMapDamage(h.mdb, def, pages, &broken);
    if (broken) return w.refuse(cannot + damage + " (table " + name + ")");
    h.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (h.fd < 0) return w.refuse(cannot + std::strerror(errno));

    bool onePage = true;
    std::vector<ColumnEntry> entries;
    const std::string wrong = checkDefinition(definitionBytes(h.fd, (long long)def->entry->table_pg, page, pages, &onePage),
                                              onePage, h.mdb, def, &entries);
    if (!wrong.empty()) return w.refuse(cannot + "the definition of table " + name + " cannot be right: " + wrong);
    // libmdb orders the columns by number, as they lie in the null mask;
    // the definition lists them in an order of its own.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return (entries[a].number & 0xff) < (entries[b].number & 0xff); });
    std::vector<MdbColumn*> cols;
    for (unsigned i = 0; i < def->num_cols; ++i) {
        cols.push_back(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i)));
        if (!cols.back()) return w.refuse(cannot + "the column list of table " + name + " is damaged");
    }
    // A name libmdb could not read, or one that two columns share, names neither.
    std::vector<bool> nameless(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        ColumnEntry& c = entries[order[i]];
        if (!c.named) continue;
        if (!cols[i]->name[0]) {
            c.damaged("its name cannot be read");
            nameless[i] = true;
        }
        for (size_t j = 0; j < cols.size(); ++j)
            if (j != i && entries[order[j]].named && sameName(cols[i]->name, cols[j]->name)) {
                c.damaged("its name is also " + columnText(order[j]) + "'s");
                nameless[i] = true;
            }
    }
    std::vector<Field> fields{std::to_string(def->num_rows)}, types, why;
    std::vector<bool> unusable;
    for (size_t i = 0; i < cols.size(); ++i) {
        const ColumnEntry& c = entries[order[i]];
        fields.emplace_back(c.named && !nameless[i]
                                ? Field(std::string(cols[i]->name, strnlen(cols[i]->name, sizeof cols[i]->name)))
                                : Field());
        types.emplace_back(std::to_string(c.type));
        why.emplace_back(c.damage.empty() ? Field() : Field(columnText(order[i]) + " of the table's definition: " + c.damage));
        unusable.push_back(!c.damage.empty());
    }
    fields.insert(fields.end(), types.begin(), types.end());
    fields.insert(fields.end(), why.begin(), why.end());
    if (!w.send(mdbframe::Table, fields)) return w.status();
    const Pages filePages(h.fd, page, pages, h.mdb->fmt->row_count_offset, w);
    TableReader reader(h.mdb, def, filePages, w, unusable);
    if (!reader.readAll(&damage)) return w.status();
    w.send(mdbframe::End, {damage});
    return w.status();
}

} // namespace gm
