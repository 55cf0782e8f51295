#pragma once
// The console's command set: every folder's commands registered once.
namespace gm {

// Registers the commands of the main window's menus that open windows of
// their own and of every subsystem's windows (each from its own folder); the
// main window registers its own methods itself. Safe to call again.
void registerConsoleCommands();

} // namespace gm
