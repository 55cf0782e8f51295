/*
 * Turns bit strings, code characters, reply numbers, dates and stored values into the text or
 * types the console works with. Bad input is reported through the result rather than an exception:
 * an empty string, nullopt, false, "0" from CharsToDec, or the Unreadable kind of a CardDate.
 * CardDate::read tries its text patterns in turn and lets QDate decide whether the numbers name a
 * real day. The functions share no state beyond the constant patterns, and the application clock
 * is consulted only when FormatDate gets an invalid date.
 */
#include "gatemind/core/conversions.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace gm::Module1 {

// Only a set bit has a weight to check, so leading zeros may make the string longer than 16
// characters: twenty zeros followed by "101" still give "5".
QString BinToDec(const QString& bits) {
    const qsizetype n = bits.size();
    qint32 sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = bits[i];
        if (c != u'0' && c != u'1') return QString();
        if (c == u'1') {
            const qsizetype power = n - 1 - i;
            // The sum is a 16-bit integer: 2^15 and up no longer fit.
            if (power >= 15) return QString();
            sum += 1 << power;
            if (sum > 32767) return QString();
        }
    }
    return QString::number(sum);
}

QString BinToChar(const QString& bits) {
    if (bits.size() != 4) return QString();
    int v = 0;
    for (QChar c : bits) {
        if (c != u'0' && c != u'1') return QString();
        v = v * 2 + (c == u'1');
    }
    // The sixteen codes run on from "0" without a gap, so 10 to 15 become ":" to "?" and not
    // letters: "1111" is 15, character 63, "?".
    return QString(QChar(48 + v));
}

QString CharToBin(const QString& ch) {
    if (ch.size() != 1) return QString();
    const int v = ch[0].unicode() - 48;
    if (v < 0 || v > 15) return QString();
    QString out;
    for (int b = 3; b >= 0; --b) out += (v >> b) & 1 ? u'1' : u'0';
    return out;
}

std::optional<qint64> WholeNumber(QByteArrayView text) {
    const QByteArrayView t = text.trimmed();
    qsizetype i = 0;
    const bool negative = !t.isEmpty() && t[0] == '-';
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) ++i;
    if (i == t.size()) return std::nullopt;
    quint64 v = 0;
    // A negative number may be one larger in magnitude than a positive one, so that the lowest
    // qint64 can be read too.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        const quint64 d = quint64(c - '0');
        // Tested before multiplying, because v * 10 + d could already have wrapped. With limit
        // 9223372036854775807 and d = 8 the quotient is 922337203685477579, so a v of
        // 922337203685477580 is refused.
        if (v > (limit - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    // The negation is done unsigned, since the magnitude 2^63 has no positive qint64 to negate.
    return negative ? qint64(0 - v) : qint64(v);
}

// Each character is a base-16 digit counted from "0": "63" is 16 * 6 + 3 = 99, halved to "49.5".
// Values outside 10 to 99, such as "09" or "64" (100), leave value at 0.
QString CharsToDec(const QString& code) {
    int value = 0;
    if (code.size() == 2) {
        const int hi = code[0].unicode() - 48, lo = code[1].unicode() - 48;
        if (hi >= 0 && hi <= 15 && lo >= 0 && lo <= 15) {
            const int v = 16 * hi + lo;
            if (v >= 10 && v <= 99) value = v;
        }
    }
    return value % 2 ? QString::number(value / 2) + ".5" : QString::number(value / 2);
}

QString ZeroPad(const QVariant& value, int width) {
    const QString text = value.isNull() ? QString() : value.toString();
    if (width <= 0) return text;
    if (width > text.size()) return QString(width - text.size(), u'0') + text;
    // The rightmost characters survive, so 12345 at width 3 gives "345".
    return text.right(width);
}

namespace {
// The date formatter for the tokens the text-format settings use.
QString formatPart(const QString& format, const QDate& d) {
    QString out;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype j = i;
        while (j < format.size() && format[j].toUpper() == c) ++j;
        return j - i;
    };
    while (i < format.size()) {
        const QChar c = format[i].toUpper();
        if (c == u'Y') {
            const qsizetype n = run(u'Y');
            if (n >= 4) {
                out += QString::number(d.year()).rightJustified(4, u'0');
                i += 4;
            } else if (n >= 2) {
                out += QString::number(d.year() % 100).rightJustified(2, u'0');
                i += 2;
            } else {
                out += QString::number(d.dayOfYear());
                i += 1;
            }
        } else if (c == u'M' || c == u'D') {
            const qsizetype n = std::min<qsizetype>(run(c), 2);
            const int v = c == u'M' ? d.month() : d.day();
            out += n == 2 ? QString::number(v).rightJustified(2, u'0') : QString::number(v);
            i += n;
        } else {
            out += format[i];
            ++i;
        }
    }
    return out;
}
} // namespace

QString FormatDate(const QString& format, QDate& date) {
    if (!date.isValid()) date = kva::appClock().now().date();
    const qsizetype at = format.indexOf(QLatin1String("CC"));
    if (at < 0) return formatPart(format, date);
    // For 2024 the token is 113, so "CC/MM/DD" on 5 March gives "113/03/05". The search is
    // case-sensitive, unlike the other tokens.
    const QString token = QString::number(date.year() - 1911);
    return formatPart(format.left(at), date) + token + formatPart(format.mid(at + 2), date);
}

bool AllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool IsIPAddress(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return false;
    for (const QString& p : parts) {
        // The length limit also keeps toInt below from overflowing. Leading zeros pass, as in
        // "001".
        if (p.isEmpty() || p.size() > 3) return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9') return false;
        if (p.toInt() > 255) return false;
    }
    return true;
}

QString GetPairItem(const QString& text, int part) {
    if (text.isEmpty()) return QString();
    const qsizetype comma = text.indexOf(u',');
    if (part == 1) return comma < 0 ? text : text.left(comma);
    if (part == 2) {
        if (comma < 0) return QString();
        const qsizetype next = text.indexOf(u',', comma + 1);
        // Part 2 ends at a second comma, so "a,b,c" gives "b".
        return next < 0 ? text.mid(comma + 1) : text.mid(comma + 1, next - comma - 1);
    }
    return QString();
}

QString StoredText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

bool StoredFlag(const QVariant& v) {
    const QString t = StoredText(v).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0;
}

namespace {
// The time after a day: hours and minutes, maybe seconds and their
// fraction, maybe a zone or a half of the day.
const QRegularExpression& timeAfterDay() {
    static const QRegularExpression re(QStringLiteral(
        "^[0-9]{1,2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,9})?)?\\s*(Z|[+-][0-9]{2}(:?[0-9]{2})?|[AaPp]\\.?[Mm]\\.?)?$"));
    return re;
}
const QRegularExpression& yearFirst() {
    // The \2 demands the same separator twice, so "2020-1/1" does not match. Group 5 holds
    // whatever follows the day, for timeAfterDay to judge.
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})(?:[ T]\\s*(.*))?$"));
    return re;
}
const QRegularExpression& wholeReal() {
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\.0*$"));
    return re;
}
const QRegularExpression& eightDigits() {
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
    return re;
}
} // namespace

CardDate CardDate::read(const QVariant& stored) {
    CardDate d;
    if (stored.isNull() || !stored.isValid()) return d;
    switch (stored.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime t = stored.toDateTime();
        d = onDay(t.date());
        // Replaces the day-only text set by onDay, so that the time stays visible in text().
        d.text_ = t.toString(Qt::ISODate);
        return d;
    }
    case QMetaType::QDate:
        d = onDay(stored.toDate());
        d.text_ = stored.toDate().toString(Qt::ISODate);
        return d;
    default:
        break;
    }
    d.text_ = stored.toString();
    QString t = d.text_.trimmed();
    if (t.isEmpty()) return d;
    // A whole number kept as a real one ("20270209.0": another program's
    // number in the text column) is its digits.
    if (const QRegularExpressionMatch w = wholeReal().match(t); w.hasMatch()) t = w.captured(1);
    // Set before the patterns are tried, so every early return below means unreadable; only a
    // valid day changes it.
    d.kind_ = Kind::Unreadable;
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = yearFirst().match(t); m.hasMatch()) {
        const QString time = m.captured(5).trimmed();
        if (!time.isEmpty() && !timeAfterDay().match(time).hasMatch()) return d;
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
    } else if (const QRegularExpressionMatch e = eightDigits().match(t); e.hasMatch()) {
        year = e.captured(1).toInt();
        month = e.captured(2).toInt();
        day = e.captured(3).toInt();
    } else {
        return d;
    }
    const QDate named(year, month, day);
    // The patterns check digits only; this turns away "2020-02-30" or month 13.
    if (named.isValid()) {
        d.kind_ = Kind::Day;
        d.day_ = named;
    }
    return d;
}

// An invalid day becomes Unreadable and never NoLimit, so a broken date value cannot pass for a
// card without an end.
CardDate CardDate::onDay(const QDate& day) {
    CardDate d;
    d.kind_ = day.isValid() ? Kind::Day : Kind::Unreadable;
    d.day_ = day;
    d.text_ = day.toString(Qt::ISODate);
    return d;
}

QDate CardDate::day() const { return kind_ == Kind::Day ? day_ : QDate(); }

// An ordinary day to CardDate::read: stored as "2100-12-31" it comes back as Kind::Day, not
// NoLimit.
QDate NoEndDate() { return QDate(2100, 12, 31); }

} // namespace gm::Module1
