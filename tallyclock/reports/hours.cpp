#include "tallyclock/reports/hours.h"

namespace tc::reports {

HoursTexts hoursOf(qint64 minutes, const QString& hourWord, const QString& minuteWord) {
    HoursTexts t;
    const qint64 h = minutes / 60, r = minutes % 60;  // both truncated toward zero
    if (h != 0 && r != 0)
        t.hoursMinutes = QString::number(h) + QLatin1Char(' ') + hourWord + QString::number(r) + QLatin1Char(' ') +
                         minuteWord;
    else if (r != 0)
        t.hoursMinutes = QString::number(r) + QLatin1Char(' ') + minuteWord;
    else if (h != 0)
        t.hoursMinutes = QString::number(h) + QLatin1Char(' ') + hourWord;

    // QString::number never uses the locale, so the point stays a point.
    const QString oneDecimal = QString::number(double(minutes) / 60.0, 'f', 1);
    if (oneDecimal == QLatin1String("0.0") || oneDecimal == QLatin1String("-0.0"))
        t.hours = QStringLiteral("0");
    else if (r == 0)
        t.hours = QString::number(h);
    else
        t.hours = oneDecimal;
    return t;
}

} // namespace tc::reports
