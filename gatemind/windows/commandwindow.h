#pragma once
// How any window starts a command-window job: the command word (the window's
// Tag: "Setup", "tz", "TimeAll", ...) and the door it targets (empty for the
// words that work on the picked controllers). The command window registers
// itself as the opener; until it does, opening runs nothing and returns
// false, and the caller tells the operator (status bar), never a dead click.
#include "gatemind/windows/commandregistry.h"

#include <QString>
#include <functional>

class QWidget;

namespace gm {

using CommandWindowOpener = std::function<void(const QString& word, const QString& doorNo, QWidget* parent)>;

void setCommandWindowOpener(CommandWindowOpener opener);
// True when a command window took the word.
bool openCommandWindow(const QString& word, const QString& doorNo = QString(), QWidget* parent = nullptr);
// Whether a command window would take a word now.
bool commandWindowAvailable();

// The reader words work on one reader of a multi-reader controller: they
// carry the reader (Reader.RdsNo) beside its door.
struct CommandTarget {
    QString doorNo;
    QString reader;
};
using CommandTargetOpener = std::function<void(const QString& word, const CommandTarget& target, QWidget* parent)>;
// Replaces the opener with one that takes the reader too; an opener set
// through setCommandWindowOpener gets the door alone.
void setCommandWindowTargetOpener(CommandTargetOpener opener);
bool openCommandWindow(const QString& word, const CommandTarget& target, QWidget* parent = nullptr);

// What the command window runs its jobs with: the console's link and
// settings owner. The main window hands over its own when it is built
// (context.window: that window); the hand-over ends when that window goes.
void setCommandWindowContext(const CommandContext& context);
// The context handed over; link and settings are null when there is none.
CommandContext commandWindowContext();

} // namespace gm
