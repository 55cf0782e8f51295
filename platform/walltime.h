#pragma once
// Wall-clock times: a date and a time of day as the clock on the wall shows
// them, with no zone and no clock-change rules. Controllers stamp swipes this
// way, clerks key times this way, and schedules and shift windows name them
// this way; the database stores them as that text. A local QDateTime cannot
// hold a time of the hour a clock change skips (02:30 on a spring night in
// Europe, 00:xx on a night Santiago skips midnight): it comes out invalid,
// and its text empty. A wall time holds every real minute of the calendar.
//
// A wall time is a QDateTime in Qt::UTC, used as "no zone": always valid for
// a valid date and time. Its arithmetic (addSecs, secsTo, daysTo) is the
// wall's arithmetic: no jump at a change, the repeated autumn hour simply
// read twice. Compare wall times only with wall times: against a local
// QDateTime Qt compares instants, and the hours differ by the zone's offset.
#include <QDateTime>
#include <QString>

namespace kva {

// The wall time of that date and time; invalid only when either is invalid.
QDateTime wallTime(const QDate& date, const QTime& time);

// The date and time of day `any` shows, as a wall time: a local now becomes
// the time the wall clock reads. A local QDateTime built in a skipped hour
// is invalid but still holds its fields, and reads as written. Null in, null
// out.
QDateTime wallOf(const QDateTime& any);

// The clock in force's local now, as a wall time.
QDateTime wallNow();

// As QDateTime::fromString(text, format), but as a wall time: a text naming
// a minute of the hour a clock change skips reads as written. A text that
// does not match the format gives an invalid QDateTime. A format with a zone
// ('t') reads the fields as the text shows them, whatever its zone.
QDateTime parseWall(const QString& text, const QString& format);

} // namespace kva
