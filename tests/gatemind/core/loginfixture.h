#pragma once
// A fresh site with the schema a login sees, and a small main window that
// carries the console's named menu actions and toolbar buttons.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/rights.h"
#include "gatemind/core/upgrade.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <gtest/gtest.h>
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

class LoginSite : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return answer;
        });
        kva::setExitHook([this](int code) { exitCodes << code; });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        kva::setExitHook({});
        gm::DataKVA::instance().reset();
    }
    QStringList prompts() const {
        QStringList p;
        for (const auto& b : boxes) p << b.prompt;
        return p;
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
    int answer = kva::vbOK;
    QList<int> exitCodes;
};

} // namespace gmtest
