#pragma once
// The frames of the card inquiry and deletion, the holiday calendar, the
// duty schedule, the blocked-card range and the time zones, and the
// readings of their replies. Pure functions: the jobs that send them are in
// calendarupload.h.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace gm::ViewJobs {

// --- card inquiry and deletion ----------------------------------------------
// HT "PI" address, the card to width 4, "G" for a six-digit door; BS "PI"
// address, the card to width `cardDigits`, "GGGG" for the others. CR LF.
QByteArray CardInquiryFrame(const QString& address, const QString& card, int cardDigits);
// The answer character of an inquiry reply ('1' may pass, '0' may not), or
// 0 when the reply is too short. The reply is read from its first "T" unless
// the reader type is 5 or 6.
char CardInquiryAnswer(const QByteArray& reply, int cardDigits, int readerType);
// The person frame with zone and status "00": BS "PM" with the last four
// digits for a six-digit door, DC2 "PM" with the whole card otherwise; the
// address to two digits, the PIN to four.
QByteArray DeletionFrame(const QString& address, const QString& card, const QString& pin, int cardDigits);

// --- holidays --------------------------------------------------------------
// BEL "HM" address, month, "0", the counter, day, "G", CR LF.
QByteArray HolidayFrame(const QString& address, const QString& mmdd, int counter);
struct HolidayPlan {
    QList<QPair<QString, int>> send;  // "MMDD" and its counter within the month, in date order
    QStringList refused;              // stored texts that are no day of the year, or past six in a month
};
// The holidays in date order, each day once, at most six a month (the
// controller numbers a month's holidays 1 to 6).
HolidayPlan PlanHolidays(const QStringList& stored);

// --- duty schedule -----------------------------------------------------------
// One line of AutoClass.txt as DC2 "ZM" address "00", row code, start, end,
// weekday mask (Monday..Sunday under a leading 0, two code characters), duty
// code, "100", "G", CR LF. Positions count, separators are ignored; an empty
// or short line leaves its fields empty.
QByteArray DutyFrame(const QString& address, const QString& line);
// The duty code of a line (position 22), "" when the line is shorter.
QString DutyCode(const QString& line);

// --- blocked cards -----------------------------------------------------------
struct CardBlock {
    QString first;      // the first card of the block (the whole width)
    QString lastLow;    // the last four digits of its last card
    qint64 waitMs = 0;  // how long the controller takes to store it
};
// The range in blocks that share all but the last four digits. nullopt with
// *error set when the range is not two numbers of `width` digits, start
// after end, or more than 32000 cards apart.
std::optional<QList<CardBlock>> PlanBlocks(const QString& start, const QString& end, int width, QString* error);
// DC2 "FE" address "6600", first card, "01", last four digits, "GGGGG", CR LF.
QByteArray BlockFrame(const QString& address, const CardBlock& block);
// The block as the log row names it: first "~" last.
QString BlockText(const CardBlock& block);

// --- time zones ----------------------------------------------------------------
enum class ZoneKind { Access, CardMode, FreeAccess };
// The two-character code of a weekday set (Monday first in `week`): Sunday
// 1, Monday 2 ... Saturday 64, high four bits first. "" for a bad week.
QString WeekdayCode(const QString& week);
// Positions 8-9 of a "ZM" frame: period 1..8 of the kind; free access of a
// reader by its position (0..3, -1 for none), of the controller with -2.
QString ZoneNumber(ZoneKind kind, int period, int readerPosition = -2);
// One period of a time zone. `times` "HHmmHHmm" ("00000000" goes as
// "99999999"), `week` seven flags and, for the card mode, the open-door mode.
// The access frame takes the address to two digits, the others as stored.
QByteArray ZoneFrame(ZoneKind kind, const QString& address, const QString& zoneNo, const QString& times,
                     const QString& week);
struct ZoneRow {
    std::array<QString, 8> times;
    std::array<QString, 8> weeks;
};
// Why the row cannot go out as a whole, "" when it can: a period that is not
// two times of day, a week that is not seven flags, a card-mode week without
// its open-door mode.
QString CheckZoneRow(ZoneKind kind, const ZoneRow& row);
// BEL "HM" address, hour, "0", slot, the minute, "G", CR LF.
QByteArray AlarmFrame(const QString& address, int hour, int slot, const QString& minute);
struct AlarmCell {
    int hour, slot;
    QString minute;
};
// The alarm minutes of the two 144-character halves in hour and slot order;
// nullopt with *error set when a half has another length or a cell is
// neither "xx" nor a minute.
std::optional<QList<AlarmCell>> AlarmCells(const QString& am, const QString& pm, QString* error);

} // namespace gm::ViewJobs
