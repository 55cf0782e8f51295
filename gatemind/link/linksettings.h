#pragma once
// The console's settings as the link runs on them. The settings owner is the
// one source: the link takes its values from applyLinkSettings, at start and
// again whenever the owner says a key changed; nothing else copies them.
class QObject;
class QString;

namespace gm {

class ConsoleSettings;
class Link;
class LinkSignals;

// Hands the link kind, serial port, its device, the adapter recorded for it
// and line settings, hub line kind, continuous polling and default reader
// type to the link: the one named by key (as stored), or all of them for an
// empty key.
void applyLinkSettings(Link& link, const ConsoleSettings& settings, const QString& key = QString());

// Applies now and on every later change of the owner while `context` lives
// (the object that owns the link); a setting the link changes itself
// (reported through the signals) goes back through the owner, on the UI
// thread, and one it records (the adapter of a line) is stored by it too. A link kind that turns to TCP while the console runs makes the
// controller sockets from the address book, as the start on TCP does.
void followLinkSettings(Link& link, ConsoleSettings& settings, LinkSignals* linkSignals, QObject* context);

// Makes the link's controller sockets afresh from the address book, one per
// address, left closed (a send opens its own), as a start on TCP does; also
// after the address book changed.
void loadControllerSockets(Link& link);

} // namespace gm
