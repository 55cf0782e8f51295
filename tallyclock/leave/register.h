#pragma once
// The leave folder's windows (the leave form, the employee finder and the
// maintenance window) registered with the main window by name. The program
// calls this before the main window opens.
namespace tc {

void registerLeaveWindows();

} // namespace tc
