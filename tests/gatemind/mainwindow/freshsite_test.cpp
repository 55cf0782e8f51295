// A new site as a newcomer starts it: the database just created, a serial
// line that opens, no login. The start-up clock pass and the ticks after it
// must run without a single trapped error.
#include "common/schema.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/link/link.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/mainloop.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(FreshSite, ClockPassAndTicksBeforeAnyLoginLogNoError) {
    kva::test::TestSite site;
    // COM1 is a pseudo-terminal, so the serial line opens as on a machine
    // whose first port is usable.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    qputenv("KVA_COM1", name);
    QStringList boxes;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    gm::DataKVA::instance().reset();
    {
        gm::ConsoleSettings settings;
        gm::frmMain w(nullptr, &settings);
        ASSERT_TRUE(w.link().waitIdle(kva::test::longEnough()));
        EXPECT_TRUE(w.link().serialOpen());
        // Past the start-up clock pass at 15 s, then a minute of ticks.
        for (int s = 0; s < 75; ++s) {
            site.clock().advance(1000);
            w.mainLoop().heartbeat();
            ASSERT_TRUE(w.link().waitIdle(kva::test::longEnough()));
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(w.mainLoop().timer2Enabled());
        EXPECT_TRUE(w.mainLoop().timer1Enabled());
    }
    kva::flushRepeatedErrors();
    const QString log = readAll(kva::errorLogFile());
    EXPECT_TRUE(log.isEmpty()) << log.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    gm::DataKVA::instance().reset();
    kva::setMsgBoxHandler({});
    qunsetenv("KVA_COM1");
    ::close(slave);
    ::close(master);
}

} // namespace
