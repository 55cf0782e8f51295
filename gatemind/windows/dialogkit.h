#pragma once
// The small kit every console dialog is built with: controls created with the
// object names behaviour and tests refer to, the OK/Cancel row, and the
// add/edit/delete toolbar of the list editors.
#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QToolBar>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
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

// PIN boxes masked while typed, as a keypad does, and the check box (named
// chkShowPin, caption "Show") that shows their digits while it is ticked;
// the caller places it. What the boxes hold is not changed.
QCheckBox* maskPins(QWidget* parent, const QList<QLineEdit*>& boxes);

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

// The most characters a search box takes. The engine refuses a LIKE pattern
// of more than 50,000 bytes (a pasted page, a long run of "%" doubled by its
// escapes), and no text column is wider than this.
inline constexpr int kMaxSearchText = 255;
// Caps box at kMaxSearchText characters; hint, hidden until then, says so
// while the text stands at the cap (typed, pasted or cut there).
void capSearchText(QLineEdit* box, QLabel* hint);

// Adds a menu (its action named menuName) to a window's menu bar with one
// action per command, named as the command, running run[name]; a command
// with a tool key also gets a toolbar button "tb_" + key that triggers it.
// Commands is any range of items with `name` and `toolKey` (C strings).
template <class Commands>
void addCommandMenu(QMenuBar* bar, QToolBar* tools, const char* menuName, const Commands& commands,
                    const QHash<QString, std::function<void()>>& run, QObject* context) {
    QMenu* m = bar->addMenu(QString());
    m->menuAction()->setObjectName(QString::fromLatin1(menuName));
    for (const auto& c : commands) {
        QAction* a = m->addAction(QString());
        a->setObjectName(QString::fromLatin1(c.name));
        QObject::connect(a, &QAction::triggered, context, run.value(QString::fromLatin1(c.name)));
        if (c.toolKey) {
            QAction* b = tools->addAction(QString());
            b->setObjectName(QStringLiteral("tb_") + QLatin1String(c.toolKey));
            QObject::connect(b, &QAction::triggered, a, &QAction::trigger);
        }
    }
}

} // namespace gm::kit
