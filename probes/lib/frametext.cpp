/*
 * Converts between operator text and frame bytes, and reads numbers out of free text. HexPad adds
 * "<hh>" escapes to a command text, cutCommand() splits such text and decodes it through
 * escapeByte() and plainBytes(), and showReceived() writes incoming bytes in the same notation.
 * leadingNumber() gives a finite double whatever was typed, which nearestLong() can then narrow or
 * refuse. The digit HexPad holds is the only state one call leaves for the next to act on.
 */
#include "probes/lib/frametext.h"

#include "probes/lib/module1.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace probes {

namespace {
bool isBlank(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(QChar c) {
    if (c >= '0' && c <= '9') return c.unicode() - '0';
    if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c.unicode() - 'a' + 10;
    return -1;
}
} // namespace

QString trimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return text.mid(b, e - b);
}

char escapeByte(QStringView afterLessThan) {
    int value = 0;
    const QStringView two = afterLessThan.left(2);
    // A character that is neither blank nor a digit, the closing ">" included, ends the loop:
    // "<4>" gives 4, "< A>" 10 and "<>" 0. Two digits reach at most 255, so the value fits one
    // byte.
    for (QChar c : two) {
        if (isBlank(c)) continue;
        const int v = hexValue(c);
        if (v < 0) break;
        value = value * 16 + v;
    }
    return char(value);
}

QByteArray plainBytes(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() <= 0xFF) {
            out.append(char(c.unicode()));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Both halves of a surrogate pair are encoded together, since neither has UTF-8 of its
            // own; the extra step of i then skips the second half.
            out.append(text.mid(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QString(c).toUtf8());
        }
    }
    return out;
}

CutCommand cutCommand(const QString& text) {
    CutCommand cut;
    const QString trimmed = trimBlanks(text);
    QStringView rest(trimmed);
    // Each pass takes off either one escape or the plain run before the next "<", so the loop
    // ends: "A<0D>B" gives "A", byte 13 and "B".
    while (rest.contains(QChar('<'))) {
        if (rest.startsWith(QChar('<'))) {
            const qsizetype close = rest.indexOf(QChar('>'), 1);
            // No ">" to end the escape: the rest is plain text.
            if (close < 0) break;
            // Only two characters after "<" count, but everything up to ">" is consumed: "<1234>"
            // gives the single byte 0x12.
            cut.pieces.append(QByteArray(1, escapeByte(rest.mid(1))));
            rest = rest.mid(close + 1);
        } else {
            const qsizetype open = rest.indexOf(QChar('<'));
            cut.pieces.append(plainBytes(rest.left(open)));
            rest = rest.mid(open);
        }
    }
    if (!rest.isEmpty()) cut.pieces.append(plainBytes(rest));
    for (const QByteArray& p : cut.pieces) cut.frame.append(p);
    return cut;
}

namespace {
// A byte shown as "<hh>" or as its own character.
bool shownAsEscape(unsigned char code) { return code <= 32 || code >= 127; }
} // namespace

QString showReceived(const QByteArray& data) {
    return showReceived(data, std::numeric_limits<qsizetype>::max(), nullptr);
}

QString showReceived(const QByteArray& data, qsizetype maxChars, qsizetype* leftOut) {
    QString out;
    out.reserve(qMin(data.size(), maxChars));
    qsizetype i = 0;
    for (; i < data.size(); ++i) {
        const auto code = static_cast<unsigned char>(data[i]);
        // The first byte that does not fit ends the text, even if a shorter one follows: with
        // maxChars 3, the bytes "A", 13, "B" show as "A" and leave out 5 characters, 4 for "<0D>"
        // and 1 for "B".
        if (out.size() + (shownAsEscape(code) ? 4 : 1) > maxChars) break;
        if (shownAsEscape(code))
            out += "<" + Module1::ZeroPad(QString::number(code, 16).toUpper(), 2) + ">";
        else
            out += QChar(code);
    }
    qsizetype rest = 0;
    for (; i < data.size(); ++i) rest += shownAsEscape(static_cast<unsigned char>(data[i])) ? 4 : 1;
    if (leftOut) *leftOut = rest;
    return out;
}

QString socketStateName(int state) {
    switch (state) {
    case sckClosed: return QStringLiteral("Closed");
    case sckOpen: return QStringLiteral("Open");
    case sckListening: return QStringLiteral("Listening....");
    case sckConnectionPending: return QStringLiteral("Connection Pending");
    case sckResolvingHost: return QStringLiteral("ResolvingHost");
    case sckHostResolved: return QStringLiteral("HostResolved");
    case sckConnecting: return QStringLiteral("Connectin");
    case sckConnected: return QStringLiteral("Connected");
    case sckClosing: return QStringLiteral("這台電腦正在關閉連線");
    case sckError: return QStringLiteral("Error");
    default: return QString();
    }
}

QString connectStateLine(int state) { return QStringLiteral("Connect State:") + socketStateName(state); }

double leadingNumber(const QString& text) {
    QString s;
    for (QChar c : text)
        if (!isBlank(c)) s += c;
    if (s.startsWith("&H", Qt::CaseInsensitive)) {
        // Summed in a double: any number of digits gives their value (rounded
        // past 2^53, far beyond any port or baud rate) and never overflows an
        // integer. Past the largest double it is kept far outside any range,
        // as a decimal exponent too large is below.
        double v = 0;
        for (qsizetype i = 2; i < s.size(); ++i) {
            const int h = hexValue(s[i]);
            if (h < 0) break;
            v = v * 16 + h;
        }
        return std::isfinite(v) ? v : std::numeric_limits<double>::max();
    }
    // Blanks are already gone, so "9600 8" reads as 96008. An exponent without digits is left
    // unmatched: "12e" gives 12.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eEdD][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(s);
    if (!m.hasMatch()) return 0.0;
    QString n = m.captured(0);
    n.replace('d', 'e').replace('D', 'e');
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (ok && std::isfinite(v)) return v;
    // An exponent too large for a double: keep its sign, far outside any range.
    return n.startsWith('-') ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

std::optional<qint32> nearestLong(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::nearbyint(value);  // default rounding mode: halves to even
    // Checked while still a double, because converting one outside the range to an integer is
    // undefined. 2147483647.5 rounds to 2147483648 and gives nothing.
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

QString HexPad::digit(int index) {
    if (index < 0 || index > 15) return QString();
    return QString::number(index, 16).toUpper();
}

// Keys 4 and 10 pressed on "AB" return "AB" and then "AB<4A>". An index outside 0 to 15 changes
// nothing, and a held digit stays held.
QString HexPad::press(int index, const QString& commandText) {
    const QString d = digit(index);
    if (d.isEmpty()) return commandText;
    if (pending_.isEmpty()) {
        pending_ = d;
        return commandText;
    }
    const QString out = commandText + "<" + pending_ + d + ">";
    pending_.clear();
    return out;
}

} // namespace probes
