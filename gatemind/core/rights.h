#pragma once
// Menu rights: an account's 27-character rights string (User.AccessItem2)
// turned into the enabled state of the main window's commands, and the
// controller-model menus of the controller windows.
//
// The rules are plain data over command names: every menu item and top menu
// is named as the console names it ("mnuFile", "mnuStartSetup", ...), toolbar
// buttons "tb_" + key. A window hands in its switches (CommandSwitches); the
// window side (gatemind/windows/rightsapply.h) switches its QActions by name.
#include "platform/db.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace gm {

// What the rights rules switch: a command's enabled and visible state, by
// name. An unknown name is passed over.
class CommandSwitches {
public:
    virtual ~CommandSwitches() = default;
    virtual void setEnabled(const QString& name, bool on) = 0;
    virtual void setVisible(const QString& name, bool on) = 0;
};

// Switches recorded by name (tests, and anything that wants the outcome as
// data): the last state set for each name.
class CommandStates : public CommandSwitches {
public:
    void setEnabled(const QString& name, bool on) override { enabled[name] = on; }
    void setVisible(const QString& name, bool on) override { visible[name] = on; }
    QHash<QString, bool> enabled;
    QHash<QString, bool> visible;
};

struct RightsItem {
    int position;         // 1..27, the character of the rights string
    const char* menu;     // the governed menu item
    const char* topMenu;  // the top menu it sits under
    int word;             // its caption word
    const char* button;   // the toolbar button that goes with it, or nullptr
};

// The 27 governed commands in the order of the rights string.
const QList<RightsItem>& RightsTable();
// The four top menus that a login opens.
QStringList TopMenus();
// The menu edition (DI-Roriz\Startup\Get_CPU_Type, default -1): -1 the
// time-zone edition (mnuTimeGroup), any other number the automatic-duty
// edition (mnuAutoCalss). *ok false when the stored value is not a number.
int MenuEdition(bool* ok = nullptr);

// Disables every governed command, the three toolbar buttons, mnuAutoCalss
// and the four top menus: the state before any rights are known.
void DisableGoverned(CommandSwitches& mainWindow);

// Applies a rights string: "1" at position i grants command i, anything else
// (also a short or null string) withholds it. Position 11 follows the
// edition. The four top menus are enabled last. Call DisableGoverned first.
void ApplyRightsString(CommandSwitches& mainWindow, const QVariant& accessItem2, int edition);

} // namespace gm

namespace gm::Module1 {

// Applies the rights of that account. Fails closed: everything governed is
// disabled first, and stays so when the account has no User row, its string
// cannot be read or the edition setting is not a number (false, with the
// reason in *error and in the error log). The four top menus open only
// through a string that was applied.
bool ApplyRights(CommandSwitches& mainWindow, const QString& loginId, const QSqlDatabase& db = kva::db::connection(),
                 QString* error = nullptr);

// The commands of the controller tree window (mnuTime, mnuFreeAccessTZ,
// mnuUploadCardTZsetting, mnuSetBlockCardNo) that a controller model
// supports, and whether tab 2 ("Time Zone Setting") of the property sheet
// shows (1), hides (-1) or stays as it is (0). Menus are only ever shown.
struct ReaderMenus {
    QStringList show;
    int timeZoneTab = 0;
};
ReaderMenus ReaderMenusOf(int readerType);

// Makes the site folder the current directory; never fails its caller.
void SetStartDir();

} // namespace gm::Module1
