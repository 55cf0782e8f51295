#pragma once
// Menu and toolbar commands by name. Each subsystem registers the commands of
// its own windows from its own folder ("mnuEmployee" opens the employee
// editor); the main window only builds its menus, asks the registry which
// commands exist and runs them. A name without a handler is a command whose
// window is not part of the console yet: its item stays disabled.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace gm {

class ConsoleSettings;
class Link;

// What a command runs with: the main window (as owner of the dialogs it
// opens), the controller link and the console's settings owner.
struct CommandContext {
    QWidget* window = nullptr;
    Link* link = nullptr;
    ConsoleSettings* settings = nullptr;
};

using CommandHandler = std::function<void(CommandContext&)>;

// Registers (or replaces) the handler of a command name: a menu item's name
// ("mnuEmployee") or "tb_" + a toolbar key ("tb_ctr"). UI thread only.
void registerCommand(const QString& name, CommandHandler handler);
// The handler of a name; empty when none is registered.
CommandHandler commandHandler(const QString& name);
bool isCommandRegistered(const QString& name);
QStringList registeredCommands();

} // namespace gm
