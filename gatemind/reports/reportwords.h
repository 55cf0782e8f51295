#pragma once
// Words of our own that the inquiry dialogs and the reports use.
#include <QString>

namespace gm::reports {

inline constexpr int kWordChoosePersonColumn = 1912;  // the person filter with no column chosen
inline constexpr int kWordPdf = 1913;                 // the preview's PDF button
inline constexpr int kWordPageOf = 1914;              // "%1 of %2" pages in the preview
inline constexpr int kWordZoomIn = 1915;
inline constexpr int kWordZoomOut = 1916;
inline constexpr int kWordNotWritten = 1917;          // a PDF file or print that failed; the place and reason follow
inline constexpr int kWordReportFailed = 1918;        // a report whose rows could not be read; the reason follows

QString reportWord(int n);

} // namespace gm::reports
