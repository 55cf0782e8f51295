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
// A stored date (date-time, date, or text "yyyy-MM-dd ..." / "yyyy/MM/dd
// ..."): its day; an invalid date for Null and anything else.
QDate StoredDate(const QVariant& v);
// The last day the console gives a card that has no end: what it writes for
// an employee without a disable date, and what it sends where a frame must
// carry a date. Every road reads a card without a date (Null, an empty text,
// or a text StoredDate cannot read) as a card without an end.
QDate NoEndDate();

} // namespace gm::Module1
