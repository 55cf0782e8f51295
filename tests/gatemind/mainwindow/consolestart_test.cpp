// The console started as a newcomer starts it: a new site, the splash, then
// the main window with its menus closed, then a login with the seeded
// account that opens them.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmsplash.h"
#include "gatemind/mainwindow/frmmain.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/login.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool enabled(QWidget* w, const char* name) {
    auto* a = w->findChild<QAction*>(name);
    return a && a->isEnabled();
}

TEST(ConsoleStart, SplashThenMainWindowThenLoginWithTheSeededAccount) {
    // An earlier test may have closed a main window, which asks the
    // application to quit; that leaves every later event loop returning at
    // once until the application's own loop has run.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();

    kva::test::TestSite site;
    qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
    QStringList boxes;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();

    std::unique_ptr<gm::frmMain> main;
    gm::frmSplash* splash = gm::frmSplash::start([&] {
        main = std::make_unique<gm::frmMain>();
        main->show();
    }, 100);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(main); // the window waits for the splash
    ASSERT_TRUE(kva::test::waitUntil([&] { return bool(main); }));

    QWidget* w = main.get();
    EXPECT_TRUE(enabled(w, "mnuLogin"));
    for (const char* closed : {"mnuFile", "mnuBasic", "tb_user"}) EXPECT_FALSE(enabled(w, closed)) << closed;

    // The name as typed with a blank after it.
    ASSERT_TRUE(kva::test::logInThrough(w->findChild<QAction*>("mnuLogin"), "corvane "))
        << boxes.join(" | ").toStdString();

    EXPECT_TRUE(enabled(w, "mnuFile"));
    EXPECT_TRUE(enabled(w, "mnuBasic"));
    EXPECT_FALSE(enabled(w, "mnuLogin"));
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM LoginData WHERE LoginID = ?", {"corvane"})
                  .toInt(), 1);
    main.reset();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_COM1");
}

} // namespace
