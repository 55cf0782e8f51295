#pragma once
// The per-model rules of the controller tree and the property sheet as data:
// which controller commands a model enables, which picture its node shows,
// and which sheet controls a model shows, enables or captions. The windows
// apply them by object name.
#include <QHash>
#include <QString>
#include <QStringList>

namespace gm::site {

// The picture key of a controller node by model ("ctr" for any other number).
QString pictureKey(int model);

// The controller menu items the enable matrix sets, in menu order.
QStringList controllerCommands();
// The enabled state of the controller commands after a controller click
// (enabled true, the row's model) or after a controller pop-up has closed
// (enabled false, model 0). Items absent from the result keep their state.
QHash<QString, bool> menuStates(bool enabled, int model);

// How the sheet looks for a model. Absent names keep their state.
struct SheetLayout {
    QHash<QString, bool> enabled;   // controls and groups by object name
    QHash<QString, bool> shown;     // cmdAdvanced, CmdVersion
    int timeZoneTab = 0;            // tab 2: 1 shown, -1 hidden, 0 as it is
    int chkIdCaption = 0;           // word of chkID; 0 unchanged
    bool clearReceiver = false;     // chkReceiver cleared (and disabled)
};
// adding: the sheet adds a controller (the door-PIN button is then off).
SheetLayout sheetLayout(int model, bool adding);

} // namespace gm::site
