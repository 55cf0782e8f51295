#pragma once
// Words of our own for the record-file, export and maintenance windows:
// checks and outcomes the word table has no text for.
#include <QString>

namespace gm::reports {

inline constexpr int kWordColumnOutside = 2100;   // %1: the field and its column
inline constexpr int kWordChooseRange = 2101;     // neither by date nor by period chosen
inline constexpr int kWordFolderUnusable = 2102;  // %1: the folder
inline constexpr int kWordStopped = 2103;         // a run stopped by the operator
inline constexpr int kWordRowsWritten = 2104;     // %1 table or file, %2 rows
inline constexpr int kWordImported = 2105;        // %1 table, %2 added, %3 held already, %4 refused
inline constexpr int kWordRefusedLines = 2106;    // heading of the refused lines
inline constexpr int kWordCommaValues = 2107;     // %1 exported rows that do not read back as they are (heading)
inline constexpr int kWordWithoutPin = 2108;      // heading of converted people without a PIN
inline constexpr int kWordRejectedRecords = 2109; // %1 records refused
inline constexpr int kWordRolledBack = 2110;      // a stopped table taken back
inline constexpr int kWordConverted = 2111;       // %1 table, %2 added, %3 updated, %4 skipped, %5 refused
inline constexpr int kWordBusy = 2112;            // a run is still going
inline constexpr int kWordNotDone = 2113;         // a step failed; the reason follows
inline constexpr int kWordLegacyFile = 2114;      // write in the legacy code page: %1 its name
inline constexpr int kWordDamagedTable = 2115;    // %1 older table, %2 rows read, %3 rows it declares
inline constexpr int kWordTakeDamaged = 2116;     // convert what could be read of damaged tables?
inline constexpr int kWordHeldBack = 2117;        // nothing converted of a damaged table
inline constexpr int kWordTakenDamaged = 2118;    // heading of damaged tables converted as read
inline constexpr int kWordMoreRefused = 2119;     // %1 refused lines more than the ones named
inline constexpr int kWordUnreadableRows = 2120;  // %1 rows of a damaged table with fields that could not be read
inline constexpr int kWordMoreRows = 2121;        // %1 rows more than the ones named
inline constexpr int kWordWentOn = 2122;          // %1 the line an earlier run of the file stopped after, %2 records it stored
inline constexpr int kWordAlreadyHeld = 2123;    // %1 records the site holds already, not stored again (heading of their lines)
inline constexpr int kWordImportedAdded = 2124;  // %1 table, %2 added, %3 refused (lines added as they come)

QString recordWord(int n);

} // namespace gm::reports
