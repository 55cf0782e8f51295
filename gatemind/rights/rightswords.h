#pragma once
// Words of the rights windows that the console's table does not hold (the
// checks and notes these windows make that the console never made). Each
// has a number of its own; once the word table carries that number, or
// table Lang replaces it, that text wins over the built-in one here.
#include <QString>

namespace gm::rights {

inline constexpr int kWordZoneExists = 1955;     // a new time zone whose code is taken: %1
inline constexpr int kWordBadTime = 1956;        // period %1 holds no time 0000-2359
inline constexpr int kWordNoGroup = 1957;        // a command that needs a group, none chosen
inline constexpr int kWordBadDutyLines = 1958;   // AutoClass.txt lines %1 unreadable, shown empty
inline constexpr int kWordNoDepartment = 1959;   // the check-list item of employees without a department
inline constexpr int kWordFreeAccess = 1961;     // title of the free-access periods
inline constexpr int kWordMembers = 1962;        // the member list's caption
inline constexpr int kWordNoEmployee = 1963;     // a personal mode with no card chosen
inline constexpr int kWordNoDoor = 1964;         // a personal mode with no controller chosen
inline constexpr int kWordLegal = 1965;          // column: the group may pass the door
inline constexpr int kWordLimits = 1966;         // column: at any time (no time-zone limit)
inline constexpr int kWordPickMembers = 1967;    // the member picker's button and title
inline constexpr int kWordRemoveMembers = 1968;  // remove the ticked members
inline constexpr int kWordMonthFull = 1969;      // the month of a refused holiday: %1
inline constexpr int kWordFloorGroupColumn = 2360;   // column: the floor group at an elevator door
inline constexpr int kWordFloorGroupNone = 2361;     // the floor-group list's entry for none
inline constexpr int kWordFloorGroupMissing = 2362;  // a stored floor group no longer defined: %1 its ID

// The text of one of the numbers above in the user's language.
QString rightsWord(int n);

} // namespace gm::rights
