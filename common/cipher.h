#pragma once
// The password scrambler and the salted digest kept in User.Password.
//
// The digest must stay bit-exact with the one the Windows programs stored, so
// the pseudo-random generator of the old forms runtime is reproduced here
// exactly (its 24-bit state, its reseed from a negative single and its mixing
// of a double into the state). Each Cipher owns its own generator, so digests
// on different threads do not disturb each other.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kva {

// The forms runtime's random generator.
class RuntimeRandom {
public:
    // The state the runtime starts a process with.
    static constexpr std::uint32_t kInitialState = 0x50000;

    // Rnd(): steps the state and returns state / 2^24, a single in [0, 1).
    float next();
    // Rnd(x): x < 0 first reseeds from x's single-precision bit pattern, then
    // steps; x > 0 steps; x = 0 returns the last value without a step.
    float next(float x);
    // Randomize d: mixes the high word of d's double pattern into the state.
    void mix(double d);

    std::uint32_t state() const { return state_; }
    void setState(std::uint32_t s) { state_ = s & 0xFFFFFF; }

private:
    void step();
    std::uint32_t state_ = kInitialState;
    float last_ = float(kInitialState) / 16777216.0f;
};

// The scrambler: a keyed exclusive-or against the generator's sequence and a
// packing of every 3 characters into 4 printable ones. Characters are handled
// as codes of the single-byte code page (see charCode).
class Cipher {
public:
    // Stores the key and seeds the generator from it.
    void KeyString(const QString& key);
    // The working text that every operation transforms in place.
    void Text(const QString& text);
    QString Text() const;
    // Each character XOR the next random byte, kept to 7 bits.
    void DoXor();
    // 3 characters into 4 printable ones (codes 59..122).
    void Stretch();
    // The inverse of Stretch.
    void Shrink();

    // The byte-level forms, for callers that already hold codes.
    void setTextBytes(const QByteArray& codes) { text_ = codes; }
    QByteArray textBytes() const { return text_; }

    // The code of one character: ASCII and Latin-1 keep their value; a
    // character the single-byte code page cannot hold becomes "?" (63), as the
    // Windows conversion of such a character did.
    static unsigned char charCode(QChar c);
    static QByteArray toCodes(const QString& s);

private:
    void seed();
    QByteArray key_;
    QByteArray text_;
    RuntimeRandom rnd_;
};

// Leading and trailing blanks removed (only the space character, as the
// runtime's Trim did; tabs and line ends stay).
QString TrimSpaces(const QString& s);

// The 11-character salted digest (codes 59..122) of the trimmed password, as
// User.Password holds it. Both programs and older databases agree on it.
QString Hash(const QString& password);

// True when `text` has the form of every digest Hash makes: 11 characters of
// codes 59..122 whose fourth, eighth and last characters carry only the high
// bits of their group. A stored value of that form is taken for a digest,
// never for a password kept in clear.
bool IsDigestShaped(const QString& text);

} // namespace kva
