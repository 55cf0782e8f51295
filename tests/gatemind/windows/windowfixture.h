#pragma once
// A bare main window carrying the console's named commands, for the rights
// and login tests.
#include "gatemind/core/rights.h"
#include "tests/gatemind/core/loginfixture.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <memory>

namespace gmtest {

// The top menus, the 27 governed items, mnuAutoCalss and mnuLogin as
// QActions; the toolbar's "ctr", "user", "access" and "view" as "tb_" + key.
inline std::unique_ptr<QMainWindow> namedMainWindow() {
    auto w = std::make_unique<QMainWindow>();
    QMenuBar* bar = w->menuBar();
    QHash<QString, QMenu*> tops;
    for (const QString& t : gm::TopMenus()) {
        QMenu* m = bar->addMenu(t);
        m->menuAction()->setObjectName(t);
        m->menuAction()->setEnabled(false);
        tops[t] = m;
    }
    for (const gm::RightsItem& r : gm::RightsTable()) {
        QAction* a = tops[r.topMenu]->addAction(QString("caption %1").arg(r.position));
        a->setObjectName(r.menu);
        if (r.position == 5 || r.position == 25) a->setVisible(false);
    }
    tops["mnuBasic"]->addAction("auto duty")->setObjectName("mnuAutoCalss");
    bar->addAction("Login")->setObjectName("mnuLogin");
    QToolBar* tb = w->addToolBar("tools");
    for (const char* key : {"ctr", "user", "access", "view"}) tb->addAction(key)->setObjectName(QString("tb_") + key);
    return w;
}

inline bool enabled(QWidget* w, const char* name) { return w->findChild<QAction*>(name)->isEnabled(); }
inline bool visible(QWidget* w, const char* name) { return w->findChild<QAction*>(name)->isVisible(); }

} // namespace gmtest
