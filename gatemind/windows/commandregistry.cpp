/*
 * Keeps command handlers in one hash by name; registration fills it and the lookups read it.
 */
#include "gatemind/windows/commandregistry.h"

#include <QHash>

namespace gm {

namespace {
// Built on first use, so it is ready even for registrations made during static initialisation.
QHash<QString, CommandHandler>& table() {
    static QHash<QString, CommandHandler> t;
    return t;
}
} // namespace

void registerCommand(const QString& name, CommandHandler handler) { table().insert(name, std::move(handler)); }

CommandHandler commandHandler(const QString& name) { return table().value(name); }

bool isCommandRegistered(const QString& name) { return bool(table().value(name)); }

QStringList registeredCommands() { return table().keys(); }

} // namespace gm
