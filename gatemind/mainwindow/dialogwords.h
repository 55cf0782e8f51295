#pragma once
// Words of the main window's dialogs that the console's table does not hold
// yet (the checks these dialogs make that it never made). Each has a number
// of its own; once the word table carries that number, or table Lang
// replaces it, that text wins over the built-in one here.
#include <QString>

namespace gm {

inline constexpr int kWordGroupHasMembers = 1901;  // removal of a group that still has members
inline constexpr int kWordMinutes0059 = 1902;      // an alarm minute outside 00~59
inline constexpr int kWordCodeExists = 1903;       // a new alarm plan whose code exists
inline constexpr int kWordValue1To9999 = 1904;     // a schedule count outside 1~9999
inline constexpr int kWordValue1To31 = 1905;       // a day of the month outside 1~31
inline constexpr int kWordPollingOff = 2156;       // idle status: continuous polling is off; %1 where it is turned on

// The text of one of the numbers above in the user's language.
QString dialogWord(int n);

} // namespace gm
