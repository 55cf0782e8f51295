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

    // Tenths of an hour are six minutes: rounded from the whole minutes, a
    // half away from zero, so 21 minutes show 0.4 as 27 show 0.5 (the binary
    // value of 21 / 60 lies below its half, that of 27 / 60 above).
    const qint64 tenths = (minutes < 0 ? -1 : 1) * ((qAbs(minutes) + 3) / 6);
    if (tenths == 0)
        t.hours = QStringLiteral("0");
    else if (r == 0)
        t.hours = QString::number(h);
    else
        // QString::number never uses the locale, so the point stays a point.
        t.hours = QLatin1String(tenths < 0 ? "-" : "") + QString::number(qAbs(tenths) / 10) + QLatin1Char('.') +
                  QString::number(qAbs(tenths) % 10);
    return t;
}

} // namespace tc::reports
