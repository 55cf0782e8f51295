#pragma once
// What the designer's windows (the edit window, the object manager, the
// wizard) reach of the main window: the state they read and the menu
// commands they run. The main window implements it, so none of them needs
// the main window's class.
#include "launchdeck/designer/surface.h"

#include <QString>

class QAction;

namespace kva::launchdeck {

class TAutoRunForm;
class TEditForm;

class DesignerHost {
public:
    virtual ~DesignerHost() = default;

    // A menu or tool action by its name; nullptr when unknown.
    virtual QAction* action(const QString& name) const = 0;
    virtual const GridSettings& grid() const = 0;
    // A menu is being opened: the objects are not clamped to the window yet.
    virtual bool loading() const = 0;
    // The program is ending: the edit window may close.
    virtual bool closeAllowed() const = 0;
    virtual bool clipboardHasObjects() const = 0;
    // The kind of the add tool that is down, or -1 for the select tool.
    virtual int addToolKind() const = 0;
    virtual void putSelectToolDown() = 0;
    virtual TAutoRunForm* menuForm() const = 0;
    virtual TEditForm* editForm() const = 0;

    // The main window's commands.
    virtual void Open1Click() = 0;
    virtual void est1Click() = 0;
    virtual void SelectCDIcon1Click() = 0;
    virtual void Edit1Click() = 0;
    virtual void DisplayGrid1Click() = 0;
    virtual void Configuration1Click() = 0;
    virtual void SetStartLink1Click() = 0;
    virtual void ReloadObjectManager() = 0;
};

} // namespace kva::launchdeck
