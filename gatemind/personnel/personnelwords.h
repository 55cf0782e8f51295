#pragma once
// Words of the personnel windows that the console's table does not hold
// (the checks and notes these windows make that the console never made).
// Each has a number of its own; once the word table carries that number, or
// table Lang replaces it, that text wins over the built-in one here.
#include <QString>

namespace gm::personnel {

inline constexpr int kWordCardDigits = 1975;     // a card number that is no digits: %1 the most digits
inline constexpr int kWordCardTaken = 1976;      // %1 card number, %2 the employee who has it
inline constexpr int kWordDatesReversed = 1977;  // the invalid date before the initial date
inline constexpr int kWordDeleteEmployees = 1978;  // delete question: %1 how many, %2 the cards
inline constexpr int kWordEnrolDone = 1979;      // the card collection ended: %1 new employees
inline constexpr int kWordEnrolNoDoor = 1980;    // the card collection needs a controller
inline constexpr int kWordEnrolRunning = 1981;   // collecting cards at %1
inline constexpr int kWordSearch = 1982;         // the search box's hint
inline constexpr int kWordNoGroupItem = 1983;    // the group list's entry for no group
inline constexpr int kWordNoLink = 1984;         // the controller link is not running

// The text of one of the numbers above in the user's language.
QString personnelWord(int n);

} // namespace gm::personnel
