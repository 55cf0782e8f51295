#pragma once
// What the terminals do with text, without any port or screen: the command
// text the operator types becomes frame bytes, received bytes become a log
// line, and the small parsing rules of the baud box and the hex pad.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace probes {

// Leading and trailing blanks (spaces only, as the text box's trim did) removed.
QString trimBlanks(const QString& text);

// A command text cut into pieces: each escape "<hh>" is one piece of one byte,
// each run of plain characters around escapes is one piece. The frame is all
// pieces joined. A "<" with no ">" anywhere after it is plain text, and there
// is no limit on the number of pieces.
struct CutCommand {
    QList<QByteArray> pieces;
    QByteArray frame;
};
// Trims the text first.
CutCommand cutCommand(const QString& text);
// The byte an escape stands for, from the text after its "<": of the first two
// characters (blanks skipped) the leading run of hexadecimal digits, 0 if none.
char escapeByte(QStringView afterLessThan);
// Plain characters as frame bytes: a character up to U+00FF is its one byte;
// anything beyond that single-byte range goes out as its UTF-8 bytes.
QByteArray plainBytes(QStringView text);

// Received bytes as the log shows them: codes 0 to 32 and 127 (and every byte
// from 0x80 up, which has no meaning of its own without a code page) as "<hh>"
// in uppercase hexadecimal; every other byte as its character.
QString showReceived(const QByteArray& data);
// The same, stopping before the first byte whose shown form would take the
// text past maxChars characters, so an escape is never cut in two;
// *leftOut gets how many characters the bytes not shown would have taken.
QString showReceived(const QByteArray& data, qsizetype maxChars, qsizetype* leftOut);

// The names of the socket states, numbered as the terminal's log names them.
enum SocketState : int {
    sckClosed = 0, sckOpen = 1, sckListening = 2, sckConnectionPending = 3, sckResolvingHost = 4,
    sckHostResolved = 5, sckConnecting = 6, sckConnected = 7, sckClosing = 8, sckError = 9,
};
QString socketStateName(int state);
// "Connect State:" + the state's name.
QString connectStateLine(int state);

// The leading numeric part of a text, blanks ignored, 0 when there is none
// ("96abc" -> 96, "1.5e2" -> 150, "&H10" -> 16, "x" -> 0). However many digits
// there are, the result is their value (rounded) or, beyond a double, the
// largest double of that sign: always finite.
double leadingNumber(const QString& text);
// The nearest whole number, halves to even; nothing when it lies outside the
// signed 32-bit range.
std::optional<qint32> nearestLong(double value);

// The hex pad: the first key is held, the second appends "<" + both + ">".
class HexPad {
public:
    // Key index 0..15 ("0".."9", "A".."F"); returns the command text after the key.
    QString press(int index, const QString& commandText);
    QString pendingDigit() const { return pending_; }
    static QString digit(int index);

private:
    QString pending_;
};

} // namespace probes
