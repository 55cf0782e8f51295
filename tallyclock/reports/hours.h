#pragma once
// A total of minutes as the statistics show it: the hours text (decimal
// hours, one decimal at most, always with a point) and the hours-and-minutes
// text of the per-category view.
#include <QString>

namespace tc::reports {

struct HoursTexts {
    QString hours;         // "7.5", "8", "0"
    QString hoursMinutes;  // "7 <hour>30 <min>"; "" for 0
};

// hourWord and minuteWord are words 219 and 217 of the caller's language.
HoursTexts hoursOf(qint64 minutes, const QString& hourWord, const QString& minuteWord);

} // namespace tc::reports
