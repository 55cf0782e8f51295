#pragma once
// How the older-database reader (a child process) hands a table to the
// console over a pipe. Every frame is one kind byte, a 32-bit little-endian
// payload length and the payload; a payload is a 32-bit field count and each
// field as a 32-bit length (kNullField for a Null) and its bytes. The console
// checks every length against what is left and against the caps below, so a
// reader that goes wrong cannot make it hold more than one frame.
//
//   'T' the table opens: rows it declares (decimal text), then for each
//       column its name (Null when the definition's name cannot be read),
//       then each column's type (decimal, the numbers of ColumnType), then
//       for each column why its definition cannot be right (Null when it
//       can; such a column's values come as Null, which then means nothing)
//   'U' the fields of the next row that cannot be read: one field per
//       column, Null where it reads, else why not (sent only before a row
//       that has such a field, whose value there is then Null)
//   'R' one row: one field per column (a text exactly the characters
//       its bytes hold, in UTF-8)
//   'E' the end: what tells that the table did not read whole ("" none)
//   'X' the file cannot be read, or holds no such table: why
//   'W' no fields: the reader is still at work (on a long value, or on
//       pages that hold no row of the table). It says so at least every
//       pulse its command line gives while it works, so that the console's
//       wait measures its silence, not its work.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gm::mdbframe {

enum Kind : char { Table = 'T', Unreadable = 'U', Row = 'R', End = 'E', Refused = 'X', Working = 'W' };

// The types a column's definition gives, as the file keeps them.
enum ColumnType : int {
    Boolean = 1, Byte, Integer, LongInteger, Currency, Single, Double, DateTime, Binary, Text, OleObject, Memo,
    ReplicationId = 15, Decimal = 16, Complex = 18
};

// The name of a type as the program that made the file shows it.
inline std::string typeName(int type) {
    static const char* const names[] = {"Yes/No", "Byte",   "Integer",    "Long Integer", "Currency", "Single",
                                        "Double", "Date/Time", "Binary", "Text",         "OLE Object", "Memo"};
    if (type >= Boolean && type <= Memo) return names[type - 1];
    if (type == ReplicationId) return "Replication ID";
    if (type == Decimal) return "Decimal";
    if (type == Complex) return "Complex";
    return "type " + std::to_string(type);
}

constexpr std::uint32_t kNullField = 0xFFFFFFFFu;
// The reader binds values of 4 KiB and a Jet table has at most 255
// columns; the table's first frame gives three fields for each. A memo too
// long for that is read whole by the reader itself: such memos of one row
// take at most kLongValues bytes together, and none is read that declares
// more.
constexpr std::uint32_t kMaxColumns = 255;
constexpr std::uint32_t kMaxFields = 1 + 3 * kMaxColumns;
constexpr std::uint32_t kLongValues = 4u << 20;
constexpr std::uint32_t kMaxPayload = kLongValues + (2u << 20);
constexpr int kHeader = 5;

using Field = std::optional<std::string>;

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

// One whole frame, header included.
inline std::string encode(Kind kind, const std::vector<Field>& fields) {
    size_t size = 4;
    for (const Field& f : fields) size += 4 + (f ? f->size() : 0);
    std::string out(1, char(kind));
    out.reserve(kHeader + size);
    putU32(out, std::uint32_t(size));
    putU32(out, std::uint32_t(fields.size()));
    for (const Field& f : fields) {
        putU32(out, f ? std::uint32_t(f->size()) : kNullField);
        if (f) out += *f;
    }
    return out;
}

// The fields of a payload; false when its lengths do not add up or break a cap.
inline bool decode(const char* p, std::uint32_t size, std::vector<Field>* fields) {
    fields->clear();
    if (size < 4) return false;
    const std::uint32_t count = getU32(p);
    if (count > kMaxFields) return false;
    std::uint32_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return false;
        const std::uint32_t len = getU32(p + at);
        at += 4;
        if (len == kNullField) {
            fields->emplace_back();
            continue;
        }
        if (len > size - at) return false;
        fields->emplace_back(std::string(p + at, len));
        at += len;
    }
    return at == size;
}

} // namespace gm::mdbframe
