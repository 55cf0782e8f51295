#include "common/clocktext.h"

namespace kva {

QChar narrowForm(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) return QChar(char16_t(u - 0xFEE0));
    if (u == 0x3000) return QLatin1Char(' ');  // the ideographic space
    return c;
}

namespace {

// A decimal digit of any script as its ASCII digit; any other character
// narrowed. isDigit() is the decimal digits alone: digitValue() also gives
// the value of a superscript "²", which is no digit to type a time with.
QChar asciiDigit(QChar c) {
    if (c.isDigit()) return QChar(char16_t(u'0' + c.digitValue()));
    return narrowForm(c);
}

} // namespace

QString asciiDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) c = asciiDigit(c);
    return out;
}

std::optional<int> readClockNumber(const QString& text, int max, int minDigits, int maxDigits) {
    const QString t = asciiDigits(text).trimmed();
    if (t.size() < minDigits || t.size() > maxDigits) return std::nullopt;
    int v = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > max) return std::nullopt;
    return v;
}

QString readHHmm(const QString& text, bool padded) {
    const QString t = asciiDigits(text).trimmed();
    if (t.isEmpty() || t.size() > 4 || (!padded && t.size() != 4)) return {};
    const QString four = QString(4 - t.size(), u'0') + t;
    const std::optional<int> hour = readClockNumber(four.left(2), 23, 2, 2);
    const std::optional<int> minute = readClockNumber(four.right(2), 59, 2, 2);
    if (!hour || !minute) return {};
    return four;
}

} // namespace kva
