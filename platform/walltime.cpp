#include "platform/walltime.h"

#include "platform/clock.h"

namespace kva {

QDateTime wallTime(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallOf(const QDateTime& any) {
    return wallTime(any.date(), any.time());
}

QDateTime wallNow() {
    return wallOf(appClock().now());
}

QDateTime parseWall(const QString& text, const QString& format) {
    const QDateTime local = QDateTime::fromString(text, format);
    if (local.isValid()) return wallOf(local);
    // A text that matched but names a local time that does not exist still
    // comes back with its fields; a text that did not match has none.
    if (!local.date().isValid() || !local.time().isValid()) return {};
    // Read it again with a zone that has no changes, so the parser itself
    // says the text matched the format.
    const QDateTime utc = QDateTime::fromString(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
    return utc.isValid() ? wallOf(utc) : QDateTime();
}

} // namespace kva
