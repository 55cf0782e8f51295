#pragma once
// The small kit every console dialog is built with: controls created with the
// object names behaviour and tests refer to, the OK/Cancel row, and the
// add/edit/delete toolbar of the list editors.
#include <QString>

class QAction;
class QHBoxLayout;
class QPushButton;
class QToolBar;
class QWidget;

namespace gm::kit {

// A control of type W under parent, named as the console names it.
template <class W>
W* named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The right-aligned OK and Cancel buttons (OK the default button), named
// cmdOK and cmdCancel unless told otherwise; the caller places `layout`.
struct OkCancelRow {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* layout = nullptr;
};
OkCancelRow okCancelRow(QWidget* parent, const char* okName = "cmdOK", const char* cancelName = "cmdCancel");

// The add, edit and delete commands of a list editor as a toolbar; the
// actions carry the given object names (the editor's menu names).
struct EditToolbar {
    QToolBar* bar = nullptr;
    QAction* add = nullptr;
    QAction* edit = nullptr;
    QAction* remove = nullptr;
};
EditToolbar editToolbar(QWidget* parent, const char* addName = "mnuAddNew", const char* editName = "mnuEdit",
                        const char* removeName = "mnuDelete");

} // namespace gm::kit
