#include "gatemind/commands/parameterreply.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"

#include <optional>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

// How one row reads its positions.
enum class Reading {
    Bit,           // bit `bit` (1..8 over the pair at pos) set / clear
    HexPair,       // word + the pair read as a hex digit and a low nibble
    LowNibble,     // word + the low nibble of the character at pos
    Repeat,        // " " + n + 568; n = 0 gives `clear` when it is a word
    CardMode,      // block: field 15 bit 1 with field 13 bit 8
    OutputCode,    // block: bits 5-8 of field 6
    CheckSource,   // block: field 15 bits 6-8 all clear / any set
    Baud,          // block: field 0 as "96", "48" or "24"
    DigitRelease,  // type 4: (16 x digit + digit) / 2
    OnlineWaitBits,  // type 4: bits 6-8 of the pair
    Release,       // T and 0 forms: the door release time
    CardChar,      // T and 0 forms: "0" clear word, "1" set word
    OnlineWaitChar,  // T and 0 forms: the character itself
};

// What a bit of a character that gives no bits counts as.
enum class NoBits { Clear, Set, NoRow };

struct Row {
    Reading how;
    int pos;  // data position of the first character read (from 1)
    int bit = 0;
    int set = 0;    // word when set (or the row's word)
    int clear = 0;  // word when clear
    NoBits noBits = NoBits::Clear;
};

constexpr int field(int k) { return 2 * k + 1; }

// Reader types 8, 9 and 12: sixteen two-character fields after STX.
const Row kBlock[] = {
    {Reading::Bit, field(14), 5, 386, 385},
    {Reading::Bit, field(14), 4, 1228, 1229},
    {Reading::Bit, field(15), 4, 384, 383},
    {Reading::Bit, field(15), 3, 382, 381},
    {Reading::Bit, field(14), 3, 413, 414},
    {Reading::Bit, field(14), 4, 1546, 1547},  // the burglar bit once more
    {Reading::HexPair, field(9), 0, 392},
    {Reading::HexPair, field(7), 0, 1545},
    {Reading::HexPair, field(11), 0, 540},
    {Reading::LowNibble, field(12), 0, 1024},
    {Reading::LowNibble, field(12) + 1, 0, 1544},
    {Reading::Bit, field(14), 8, 1509, 1524},
    {Reading::Bit, field(15), 2, 549, 550},
    {Reading::CardMode, 0},
    {Reading::Bit, field(13), 7, 1655, 1656},
    {Reading::Bit, field(8), 2, 1646, 1668},
    {Reading::Bit, field(10), 1, 1508, 1507},
    {Reading::Bit, field(10), 8, 1658, 1659},
    {Reading::Bit, field(10), 7, 1660, 1661},
    {Reading::Bit, field(13), 3, 1521, 1527},
    {Reading::Bit, field(10), 3, 1669, 1670},
    {Reading::Bit, field(8), 1, 567, 1663},
    {Reading::Bit, field(10), 4, 544, 545},
    {Reading::Repeat, field(8) + 1, 0, 568, 1671},
    {Reading::Bit, field(6), 4, 526, 527},
    {Reading::Bit, field(6), 3, 1665, 1666},
    {Reading::OutputCode, field(6)},
    {Reading::CheckSource, field(15), 0, 1560, 1559},
    {Reading::Bit, field(15), 5, 1387, 1388},
    {Reading::Baud, field(0), 0, 1625},
};

// Reader type 4: a block after STX, read by data position.
const Row kType4[] = {
    {Reading::DigitRelease, 1, 0, 392},
    {Reading::Bit, 3, 1, 1508, 1507},
    {Reading::Bit, 3, 4, 544, 545},
    {Reading::LowNibble, 5, 0, 540},
    {Reading::Repeat, 6, 0, 568, 0},
    {Reading::LowNibble, 8, 0, 1544},
    {Reading::Bit, 9, 3, 1521, 1527, NoBits::NoRow},
    {Reading::Bit, 9, 8, 388, 387},
    {Reading::Bit, 11, 1, 526, 527},
    {Reading::Bit, 11, 2, 1506, 1505},
    {Reading::Bit, 11, 3, 413, 414},
    {Reading::Bit, 11, 4, 1546, 1547},
    {Reading::Bit, 11, 5, 386, 385},
    {Reading::Bit, 11, 8, 1509, 1524},
    {Reading::Bit, 13, 1, 1540, 1541},
    {Reading::Bit, 13, 2, 1542, 1543},
    {Reading::Bit, 13, 3, 382, 381},
    {Reading::Bit, 13, 4, 384, 383},
    {Reading::OnlineWaitBits, 13},
};

// Every other reader type, T-form positions (the "T" is position 1); the 0
// form holds the same fields kZeroFormShift places earlier.
const Row kTForm[] = {
    {Reading::Bit, 23, 3, 382, 381, NoBits::NoRow},
    {Reading::Bit, 23, 4, 384, 383, NoBits::NoRow},
    {Reading::Bit, 22, 1, 386, 385, NoBits::NoRow},
    {Reading::Release, 11},
    {Reading::CardChar, 20, 0, 388, 387},
    {Reading::OnlineWaitChar, 24},
};
constexpr int kZeroFormShift = 7;

// Reader type 3: labelled text; the value's two characters begin nine
// characters after the label.
struct Label {
    const char* label;
    int word;
};
const Label kType3[] = {{"Door", 392}, {"Monit", 540}};

// The output code of the block (X interface or printer, Y floors).
QString outputText(int x, int y) {
    static const int kInterface[] = {0, 1675, 1676, 1677};
    static const char* const kFloors[] = {"", "8F", "24F", "63F"};
    if (x == 0 && y == 0) return GetWord(1672);
    if (x == 0) return GetWord(1673) + GetWord(kInterface[y]);
    if (y == 0) return QString();
    return GetWord(1678) + QLatin1String(kFloors[y]) + GetWord(1674) + GetWord(kInterface[x]);
}

QString W(int n) { return GetWord(n); }

// A value halved, with ".5" only when a half remains.
QString halves(qint64 v) {
    const qint64 whole = v / 2;
    if (v % 2 == 0) return QString::number(whole);
    return (v < 0 && whole == 0 ? QStringLiteral("-0") : QString::number(whole)) + QStringLiteral(".5");
}

// One reply read by data position; every read is checked against the end.
class Reader {
public:
    Reader(const QByteArray& reply, int start) : r_(reply), start_(start) {}

    std::optional<char> at(int pos) const {
        const qsizetype i = qsizetype(start_) + pos - 1;
        if (pos < 1 || i < 0 || i >= r_.size()) return std::nullopt;
        return r_.at(i);
    }
    // The two characters at pos, as many as there are.
    QByteArray pair(int pos) const {
        QByteArray p;
        for (int k = 0; k < 2; ++k)
            if (auto c = at(pos + k)) p += *c;
        return p;
    }
    // Bit 1..8 of the byte at pos (bits 1-4 from pos, 5-8 from pos + 1).
    std::optional<bool> bit(int pos, int bit) const {
        const auto c = at(pos + (bit - 1) / 4);
        if (!c) return std::nullopt;
        const int v = static_cast<unsigned char>(*c) - 48;
        if (v < 0 || v > 15) return std::nullopt;
        return (v >> (3 - (bit - 1) % 4)) & 1;
    }
    std::optional<int> lowNibble(int pos) const {
        const auto c = at(pos);
        if (!c) return std::nullopt;
        return static_cast<unsigned char>(*c) & 0x0F;
    }

private:
    const QByteArray& r_;
    int start_;
};

// Data position 1 lies two characters after the first STX, or at the third
// character when there is none.
int blockStart(const QByteArray& reply) {
    const qsizetype stx = reply.indexOf('\x02');
    return stx >= 0 ? int(stx) + 3 : 2;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int digitValue(std::optional<char> c) { return c && *c >= '0' && *c <= '9' ? *c - '0' : 0; }

// The number a text starts with, 0 for none (the 0 form's reading).
qint64 leadingNumber(const QByteArray& t) {
    const QByteArray s = t.trimmed();
    int i = (s.startsWith('-') || s.startsWith('+')) ? 1 : 0;
    while (i < s.size() && s.at(i) >= '0' && s.at(i) <= '9') ++i;
    return s.left(i).toLongLong();
}

// Reads one row; false when a value it needs cannot be read.
bool readRow(const Row& row, const Reader& rd, bool zeroForm, QStringList& out) {
    const int pos = zeroForm ? row.pos - kZeroFormShift : row.pos;
    switch (row.how) {
    case Reading::Bit: {
        const auto b = rd.bit(pos, row.bit);
        const NoBits none = zeroForm ? NoBits::Set : row.noBits;
        if (!b && none == NoBits::NoRow) return true;
        const bool set = b ? *b : none == NoBits::Set;
        out << W(set ? row.set : row.clear);
        return true;
    }
    case Reading::HexPair: {
        const auto a = rd.at(pos);
        const auto lo = rd.lowNibble(pos + 1);
        if (!a || !lo) return false;
        const int hi = hexDigit(*a);
        out << W(row.set) + QString::number(hi < 0 ? 0 : 16 * hi + *lo);
        return true;
    }
    case Reading::LowNibble: {
        const auto n = rd.lowNibble(pos);
        if (!n) return false;
        out << W(row.set) + QString::number(*n);
        return true;
    }
    case Reading::Repeat: {
        const auto n = rd.lowNibble(pos);
        if (!n) return false;
        out << (*n == 0 && row.clear ? W(row.clear) : " " + QString::number(*n) + W(row.set));
        return true;
    }
    case Reading::CardMode: {
        const bool pinOrCard = rd.bit(field(15), 1).value_or(false);
        const bool keyCode = rd.bit(field(13), 8).value_or(false);
        out << W(pinOrCard ? (keyCode ? 1691 : 1692) : (keyCode ? 388 : 387));
        return true;
    }
    case Reading::OutputCode: {
        int code = 0;  // no bits read as "00"
        for (int b = 5; b <= 8; ++b) code = code * 2 + (rd.bit(pos, b).value_or(false) ? 1 : 0);
        const QString t = outputText(code >> 2, code & 3);
        if (!t.isEmpty()) out << t;
        return true;
    }
    case Reading::CheckSource: {
        bool anySet = false;
        for (int b = 6; b <= 8; ++b) anySet = anySet || rd.bit(pos, b).value_or(true);
        out << W(anySet ? row.set : row.clear);
        return true;
    }
    case Reading::Baud: {
        const QByteArray p = rd.pair(pos);
        for (const char* rate : {"96", "48", "24"})
            if (p == rate) out << W(row.set) + QLatin1String(rate) + QLatin1String("00");
        return true;
    }
    case Reading::DigitRelease:
        out << W(row.set) + halves(16 * digitValue(rd.at(pos)) + digitValue(rd.at(pos + 1)));
        return true;
    case Reading::OnlineWaitBits: {
        int n = 0;
        for (int b = 6; b <= 8; ++b) n = n * 2 + (rd.bit(pos, b).value_or(false) ? 1 : 0);
        out << (n == 0 ? W(390) : W(394) + " " + QString::number(n) + " " + W(393));
        return true;
    }
    case Reading::Release: {
        const QByteArray p = rd.pair(pos);
        QString t;
        if (p <= QByteArray("09")) {
            if (zeroForm) {
                t = halves(leadingNumber(p));
            } else {
                const auto v = Module1::WholeNumber(p);
                if (!v) return false;
                t = halves(*v);
            }
        } else {
            t = Module1::CharsToDec(QString::fromLatin1(p));
        }
        out << W(392) + " " + t + " " + W(393);
        return true;
    }
    case Reading::CardChar: {
        const auto c = rd.at(pos);
        if (c == '0') out << W(row.clear);
        else if (c == '1') out << W(row.set);
        return true;
    }
    case Reading::OnlineWaitChar: {
        const auto c = rd.at(pos);
        if (!c) return true;
        out << (*c == '0' ? W(390) : W(394) + " " + QChar::fromLatin1(*c) + " " + W(393));
        return true;
    }
    }
    return true;
}

template <std::size_t N>
QStringList walk(const Row (&table)[N], const Reader& rd, bool zeroForm) {
    QStringList out;
    for (const Row& row : table) {
        if (!readRow(row, rd, zeroForm, out)) {
            out << IncompleteText();
            break;
        }
    }
    return out;
}

QStringList type3(const QByteArray& reply) {
    QStringList out;
    const QByteArray lower = reply.toLower();
    for (const Label& l : kType3) {
        const qsizetype at = lower.indexOf(QByteArray(l.label).toLower());
        // A missing label counts as position 0: the value is read at 9-10.
        const qsizetype start = (at < 0 ? 0 : at + 1) + 9 - 1;
        const auto v = Module1::WholeNumber(start < reply.size() ? reply.mid(start, 2) : QByteArray());
        if (!v) {
            out << IncompleteText();
            break;
        }
        out << W(l.word) + " " + halves(*v) + " " + W(393);
    }
    return out;
}

} // namespace

QString IncompleteText() { return QString::fromUtf8("訊號不完整"); }

QByteArray TrimParameterReply(const QByteArray& reply, bool* ok) {
    if (ok) *ok = true;
    const qsizetype t = reply.indexOf('T');
    if (t >= 0) return reply.mid(t);
    const qsizetype zero = reply.indexOf('0');
    if (zero < 0) return reply;
    if (zero == 0) {
        // Nothing stands before it to become position 1.
        if (ok) *ok = false;
        return QByteArray();
    }
    return reply.mid(zero - 1);
}

ReplyForm JudgeParameterReply(int readerType, const QByteArray& r) {
    if (r.isEmpty()) return ReplyForm::NoResponse;
    if (readerType == 8 || readerType == 9 || readerType == 12)
        return r.size() < 30 ? ReplyForm::Incomplete : ReplyForm::Block;
    if (r.size() < 14) return ReplyForm::Incomplete;
    if (r.startsWith('T')) return ReplyForm::TForm;
    if (r.at(1) == '0') return ReplyForm::ZeroForm;
    if (r.count(' ') == r.size()) return ReplyForm::NoResponse;
    return ReplyForm::Unknown;
}

QStringList DecodeParameterBlock(const QByteArray& reply) {
    return walk(kBlock, Reader(reply, blockStart(reply)), false);
}

QStringList DecodeParameters(int readerType, const QString& firstChar, const QByteArray& reply) {
    if (readerType == 3) return type3(reply);
    if (readerType == 4) return walk(kType4, Reader(reply, blockStart(reply)), false);
    if (firstChar == QLatin1String("T")) return walk(kTForm, Reader(reply, 0), false);
    if (firstChar == QLatin1String("0")) return walk(kTForm, Reader(reply, 0), true);
    return {};
}

} // namespace gm::ViewJobs
