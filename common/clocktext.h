#pragma once
// Hours and minutes as operators type them and files hold them. An input
// method in its full-width mode commits "１３", a site writing another script
// types "٠٩٠٠": every decimal digit of any script (QChar::digitValue) counts
// as the digit it is. The boxes and imports of both programs read an hour, a
// minute or a time of day "HHmm" ("HHMM") only through these, and store what
// they read in ASCII digits, the text the settlement, the uploads and the
// schedules read; what these refuse is no time and is refused naming its box
// or its line, never stored as typed. The date boxes read their digits by
// the same rule (common/ui/dateedit).
#include <QChar>
#include <QString>

#include <optional>

namespace kva {

// A full-width form (what an input method types in its full-width mode) as
// its ASCII form, the ideographic space as a blank; any other character as
// it is.
QChar narrowForm(QChar c);

// The text with each full-width form narrowed and each decimal digit of any
// script written as its ASCII digit; every other character as it is (a
// superscript or a circled number is no decimal digit and stays).
QString asciiDigits(const QString& text);

// One number of a clock (an hour, a minute) as typed or imported: minDigits
// to maxDigits decimal digits of any script with blanks around them, at most
// `max`. Nothing for anything else: no digit, a sign, a blank or a
// separator among the digits, more digits than maxDigits.
std::optional<int> readClockNumber(const QString& text, int max, int minDigits = 1, int maxDigits = 2);

// A time of day "HHmm" as files and tables hold it: four decimal digits of
// any script with blanks around them (padded: one to four, zeros put before
// them, "900" is 09:00), an hour of 00-23 and a minute of 00-59. Its text in
// ASCII digits ("0900"), or empty when it is no time of day.
QString readHHmm(const QString& text, bool padded = true);

} // namespace kva
