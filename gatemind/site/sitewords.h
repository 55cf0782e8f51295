#pragma once
// Words of the site windows that the console's table does not hold (the
// checks and notes these windows make that the console never made). Each has
// a number of its own; once the word table carries that number, or table
// Lang replaces it, that text wins over the built-in one here.
#include <QString>

namespace gm::site {

inline constexpr int kWordNumberRange = 1942;    // a box that takes a number in a range: %1, %2
inline constexpr int kWordDoorGone = 1943;       // the edited controller %1 is no longer stored
inline constexpr int kWordNotStored = 1944;      // a save that failed, the reason follows
inline constexpr int kWordDeleteController = 1945;  // delete question: %1 number, %2 description
inline constexpr int kWordNotDeleted = 1946;     // a delete that failed, the reason follows
inline constexpr int kWordSameDescription = 1947;  // other controllers named alike: %1 their numbers
inline constexpr int kWordNoFreeNumber = 1948;   // every door number 001..999 is taken
inline constexpr int kWordNoRow = 1949;          // the clicked controller is no longer stored: %1
inline constexpr int kWordAddressHint = 2155;    // no address field yet: %1 the link dialog's menu path, %2 its book button
inline constexpr int kWordDoorOwes = 2386;       // %1 number, %2 description, %3 the cards: send them before deleting?
inline constexpr int kWordDoorStillOwes = 2387;  // the same after the send: delete anyway?
inline constexpr int kWordDoorKeepsCards = 2388; // deleted anyway: %1 number, %2 description, %3 the cards it keeps
inline constexpr int kWordSharedAddress = 2410;     // one other door on the line has the address: %1 it, %2 the address
inline constexpr int kWordSharedAddressMany = 2411; // the same for several: %1 them, %2 the address
inline constexpr int kWordDoorNamed = 2412;         // a door in those: %1 word 356 and its number, %2 its description
inline constexpr int kWordSaveSharedAddress = 2413; // OK on such a door: store it anyway?

// The text of one of the numbers above in the user's language.
QString siteWord(int n);

} // namespace gm::site
