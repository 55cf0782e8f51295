#pragma once
// Menu rights: an account's 27-character rights string (User.AccessItem2)
// turned into the enabled state of the main window's commands, and the
// controller-model menus of the controller windows.
//
// The main window is reached only through object names: every menu item and
// top menu is a QAction named as the console names it ("mnuFile",
// "mnuStartSetup", ...), toolbar buttons are QActions named "tb_" + key.
#include "platform/db.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace gm {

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
void DisableGoverned(QWidget* mainWindow);

// Applies a rights string: "1" at position i grants command i, anything else
// (also a short or null string) withholds it. Position 11 follows the
// edition. The four top menus are enabled last. Call DisableGoverned first.
void ApplyRightsString(QWidget* mainWindow, const QVariant& accessItem2, int edition);

} // namespace gm

namespace gm::Module1 {

// Applies the rights of that account. Fails closed: everything governed is
// disabled first, and stays so when the account has no User row, its string
// cannot be read or the edition setting is not a number (false, with the
// reason in *error and in the error log). The four top menus open only
// through a string that was applied.
bool ApplyRights(QWidget* mainWindow, const QString& loginId, const QSqlDatabase& db = kva::db::connection(),
                 QString* error = nullptr);

// Shows the commands of the controller tree window (mnuTime,
// mnuFreeAccessTZ, mnuUploadCardTZsetting, mnuSetBlockCardNo) that the
// controller model supports, and shows or hides tab 2 ("Time Zone Setting")
// of the property sheet's SSTab1. It only ever makes menus visible. Either
// window may be null.
void SetReaderMenus(int readerType, QWidget* ctrWindow, QWidget* propertySheet);

// Makes the site folder the current directory; never fails its caller.
void SetStartDir();

} // namespace gm::Module1
