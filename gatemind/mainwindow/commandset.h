#pragma once
// The console's command set: every folder's commands registered once.
namespace gm {

// Registers the commands of the main window's own menus and of every
// subsystem's windows (each from its own folder). Safe to call again.
void registerConsoleCommands();

} // namespace gm
