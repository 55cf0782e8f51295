#pragma once
// Registers the main window's command that opens the employee window
// (mnuEmployee).
namespace gm {

void registerPersonnelCommands();

} // namespace gm
