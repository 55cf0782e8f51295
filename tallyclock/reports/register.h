#pragma once
// This folder's windows (the statistics tab, the query, the export and the
// report titles) registered with the main window by name. The program calls
// this before the main window opens.
namespace tc {

void registerReportWindows();

} // namespace tc
