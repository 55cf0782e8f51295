#include "common/cipher.h"

#include <bit>
#include <cmath>

namespace kva {

namespace {
const char kSalt[] = "~+=!?;:@";
constexpr float kScale = 1.0f / 16777216.0f;  // 2^-24, exact in single precision
} // namespace

// ---- RuntimeRandom ---------------------------------------------------------

void RuntimeRandom::step() {
    // state * 0xFD43FD + 0xC39EC3, modulo 2^24 (the runtime writes it as
    // 0xFFC39EC3 - state * 0x2BC03, which is the same modulo 2^24).
    state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    last_ = float(state_) * kScale;
}

float RuntimeRandom::next() {
    step();
    return last_;
}

float RuntimeRandom::next(float x) {
    if (x == 0.0f) return last_;
    if (x < 0.0f) {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
        state_ = ((b >> 24) + b) & 0xFFFFFFu;
    }
    step();
    return last_;
}

void RuntimeRandom::mix(double d) {
    const std::uint32_t h = std::uint32_t(std::bit_cast<std::uint64_t>(d) >> 32);
    const std::uint32_t mixed = ((h & 0xFFFFu) << 8) ^ ((h >> 8) & 0xFFFF00u);
    state_ = (mixed | (state_ & 0xFF0000FFu)) & 0xFFFFFFu;
}

// ---- Cipher ----------------------------------------------------------------

unsigned char Cipher::charCode(QChar c) {
    const char16_t u = c.unicode();
    return u < 256 ? static_cast<unsigned char>(u) : static_cast<unsigned char>('?');
}

QByteArray Cipher::toCodes(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) out.append(static_cast<char>(charCode(c)));
    return out;
}

void Cipher::KeyString(const QString& key) {
    key_ = toCodes(key);
    seed();
}

void Cipher::Text(const QString& text) { text_ = toCodes(text); }

QString Cipher::Text() const { return QString::fromLatin1(text_); }

void Cipher::seed() {
    // The reseed by -1 replaces the whole state, so the result depends on the
    // key alone, never on what the generator did before.
    rnd_.mix(double(rnd_.next(-1.0f)));
    for (char ch : key_) {
        const int c = static_cast<unsigned char>(ch);
        const float r = rnd_.next();
        // The product is exact in double; it is rounded once to single.
        const float x = static_cast<float>(-(double(r) * double(c)));
        rnd_.mix(double(rnd_.next(x)));
    }
}

void Cipher::DoXor() {
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const int c = static_cast<unsigned char>(text_[i]);
        const int k = int(std::floor(double(rnd_.next()) * 256.0));
        text_[i] = static_cast<char>((c ^ k) & 0x7F);
    }
}

void Cipher::Stretch() {
    const qsizetype n = text_.size();
    QByteArray out;
    out.reserve(n + (n + 2) / 3);
    for (qsizetype g = 0; g < n; g += 3) {
        int top = 0;
        static const int weight[3] = {16, 4, 1};
        for (int j = 0; j < 3 && g + j < n; ++j) {
            const int c = static_cast<unsigned char>(text_[g + j]);
            out.append(static_cast<char>((c & 63) + 59));
            top += ((c / 64) & 1) * weight[j];
        }
        out.append(static_cast<char>(59 + top));
    }
    text_ = out;
}

void Cipher::Shrink() {
    const qsizetype n = text_.size();
    if (n < 2) {
        text_.clear();
        return;
    }
    const qsizetype len = (n - 1) - ((n - 1) / 4);
    QByteArray out;
    out.reserve(len);
    for (qsizetype i = 0; i < len; ++i) {
        const qsizetype g = i / 3;  // group, from 0
        const int j = int(i % 3);
        const qsizetype topPos = std::min<qsizetype>(4 * g + 3, n - 1);
        const qsizetype pos = 4 * g + j;
        const int b = static_cast<unsigned char>(text_[topPos]) - 59;
        const int bit = j == 0 ? (b / 16) & 1 : j == 1 ? (b / 4) & 1 : b & 1;
        const int code = (static_cast<unsigned char>(text_[pos]) - 59) + 64 * bit;
        out.append(static_cast<char>(code & 0x7F));
    }
    text_ = out;
}

// ---- Hash ------------------------------------------------------------------

QString TrimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString Hash(const QString& password) {
    const QString salt = QString::fromLatin1(kSalt);
    const QString text = TrimSpaces(password);
    Cipher c;
    c.KeyString(text + salt);
    c.Text(text + salt);
    c.DoXor();
    c.Stretch();
    c.KeyString(c.Text());
    c.Text(salt);
    c.DoXor();
    c.Stretch();
    return c.Text();
}

bool IsDigestShaped(const QString& text) {
    // The salt alone is stretched last, so every digest has its length: two
    // groups of three characters and their high-bit character, then two and
    // theirs.
    constexpr qsizetype kLength = (sizeof(kSalt) - 1) + (sizeof(kSalt) - 1 + 2) / 3;
    if (text.size() != kLength) return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 59 || c > 122) return false;
        const bool last = i == kLength - 1;
        if (i % 4 != 3 && !last) continue;
        // High bits weigh 16, 4 and 1 in a full group; 16 and 4 in the last.
        const int top = c - 59;
        if (top & ~(last ? 0x14 : 0x15)) return false;
    }
    return true;
}

} // namespace kva
