#pragma once
// Small pure conversions for controller frames, export dates, typed IP
// addresses and form tags. None touches the database or a controller.
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace gm::Module1 {

// Decimal text of a bit string ("101" gives "5", "" gives "0"); "" when a
// character is not 0 or 1 or the value does not fit 16 bits.
QString BinToDec(const QString& bits);
// The four-bit code character ("0".."9", ":".."?") of a four-character bit
// form ("1010" gives ":"); "" for anything else.
QString BinToChar(const QString& bits);
// The four-character bit form of a four-bit code character; "" otherwise.
QString CharToBin(const QString& ch);
// A whole number read strictly from a controller's reply: blanks around
// it, an optional sign and decimal digits, nothing else; nullopt for any
// other byte (a NUL too: Qt's own conversions stop there and read "4" NUL
// as 4, a value the reply does not hold), for no digit at all and for a
// value beyond 64 bits.
std::optional<qint64> WholeNumber(QByteArrayView text);
// Half the two-character code number 10..99 ("0:" gives "5", "0;" gives
// "5.5", "63" gives "49.5"); "0" for any other text.
QString CharsToDec(const QString& code);
// value as text, left-filled with "0" or cut from the left to width
// characters; width 0 or less leaves it unchanged. A null value is "".
QString ZeroPad(const QVariant& value, int width);
// date formatted with the tokens YYYY, YY, MM, DD (also M and D without the
// leading zero), with "CC" (the first one only) standing for the year minus
// 1911. A null date is replaced by today, also in the caller's variable.
QString FormatDate(const QString& format, QDate& date);
// True for exactly four dot-separated decimal parts, each 0 to 255.
bool IsIPAddress(const QString& text);
// True when text holds at least one character and only the digits 0-9.
bool AllDigits(QStringView text);
// Part 1 or 2 of a comma-separated pair ("pro,003": "pro", "003").
QString GetPairItem(const QString& text, int part);

// A stored value as text: Null (or no value at all) is "".
QString StoredText(const QVariant& v);
// A stored yes/no: "True" (any case) or any number but 0; Null, empty and
// any other text are no. Older databases hold -1 and "True" where newer
// ones hold 1.
bool StoredFlag(const QVariant& v);
// A card's enable or disable date as stored (Employee.EnableDate,
// Employee.DisableDate), read the one way every road reads it: the rule,
// the person frames, the online answer, the daily look and the employee
// editor. It is one of three things, and no reader may take one for another:
//  - no limit: Null, or a text of blanks only;
//  - a day: a date or date-time value, or a text that names one day for
//    certain: the year first, then a one- or two-digit month and day, all
//    split by "-" or all by "/" ("2020-1-1", "2020/01/01"), with or without a
//    time after a blank or "T" ("2020/1/1 0:00:00", "2020-01-01T08:00:00Z");
//    or eight digits yyyymmdd ("20200101", as a text or a number);
//  - unreadable: any other text ("20-01-01", "01/01/2020", "2020-02-30",
//    "soon"), which names no day for certain. A card with such a date is
//    barred at every door, as one whose date has passed.
class CardDate {
public:
    enum class Kind { NoLimit, Day, Unreadable };
    CardDate() = default;  // no limit
    static CardDate read(const QVariant& stored);
    Kind kind() const { return kind_; }
    bool isDay() const { return kind_ == Kind::Day; }
    bool noLimit() const { return kind_ == Kind::NoLimit; }
    bool unreadable() const { return kind_ == Kind::Unreadable; }
    // The day of a date that is one; asking it of any other kind is a
    // fault (an invalid date).
    QDate day() const;
    // The stored value as text, for a note that names it.
    const QString& text() const { return text_; }

private:
    static CardDate onDay(const QDate& day);  // a valid day, else unreadable
    Kind kind_ = Kind::NoLimit;
    QDate day_;
    QString text_;
};

// The last day the console gives a card that has no end: what it writes for
// an employee without a disable date, and what it sends where a frame must
// carry a date for a card without an end (CardDate::noLimit).
QDate NoEndDate();

} // namespace gm::Module1
