// The built console, started on a site of its own on the offscreen platform
// and ended by SIGTERM or SIGINT as a service manager or a terminal ends it:
// it closes as its window closes (the zoom stored), stops its link and exits
// with 0. A damaged database is named at start-up without any SQL and is left
// as it was. A site folder whose path is too long for the database stops
// either program at its start, with the file and the reason.
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct Case {
    int signal;
    bool damagedDatabase;
};

TEST(ConsoleEnd, SignalEndsTheConsoleLikeClosingItsWindow) {
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal == SIGTERM ? "SIGTERM" : "SIGINT") + (c.damagedDatabase ? " damaged" : ""));
        QTemporaryDir home, config;
        ASSERT_TRUE(home.isValid() && config.isValid());
        QByteArray damaged;
        if (c.damagedDatabase) {
            damaged = QByteArray(16384, 'x');
            QFile db(home.filePath("KVA.db"));
            ASSERT_TRUE(db.open(QIODevice::WriteOnly));
            db.write(damaged);
        }
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVA_HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KVA_COM1", home.filePath("no-such-tty"));
        console.setProcessEnvironment(env);
        console.start(kva::test::binDir() + "/Gatemind", {});
        ASSERT_TRUE(console.waitForStarted(kva::test::longEnough())) << console.errorString().toStdString();
        // The main window writes the default duty schedule while it loads.
        kva::test::waitUntilIdle([&] { return QFile::exists(home.filePath("AutoClass.txt")); },
                                 kva::test::kLongEnoughMs, 20);
        ASSERT_TRUE(QFile::exists(home.filePath("AutoClass.txt")));
        ASSERT_EQ(::kill(pid_t(console.processId()), c.signal), 0);
        ASSERT_TRUE(console.waitForFinished(kva::test::longEnough()));
        EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.exitCode(), 0);

        QFile ini(config.filePath("kva/DI-Roriz.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("PhotoSlider=0"));

        const QString err = QString::fromLocal8Bit(console.readAllStandardError());
        if (c.damagedDatabase) {
            EXPECT_TRUE(err.contains("The database " + home.filePath("KVA.db") + " cannot be read or written: "))
                << err.toStdString();
            EXPECT_FALSE(err.contains("CREATE")) << err.toStdString();
            QFile db(home.filePath("KVA.db"));
            ASSERT_TRUE(db.open(QIODevice::ReadOnly));
            EXPECT_EQ(db.readAll(), damaged);
        }
    }
}

TEST(ConsoleEnd, ASiteFolderTooLongForTheDatabaseStopsEitherProgram) {
    QTemporaryDir root, config;
    ASSERT_TRUE(root.isValid() && config.isValid());
    QString site = root.path();
    while (site.size() < 800) site += "/" + QString(100, 'd');
    for (const char* program : {"Gatemind", "Tallyclock"}) {
        SCOPED_TRACE(program);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVA_HOME", site);
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KVA_COM1", root.filePath("no-such-tty"));
        env.insert("KVA_LANG", "en");
        p.setProcessEnvironment(env);
        p.start(kva::test::binDir() + "/" + program, {});
        ASSERT_TRUE(p.waitForStarted(kva::test::longEnough())) << p.errorString().toStdString();
        if (!p.waitForFinished(kva::test::longEnough())) {
            p.kill();
            p.waitForFinished();
            FAIL() << "still running";
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(site + "/KVA.db")) << err.toStdString();
        EXPECT_TRUE(err.contains("unable to open database file")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(site + "/KVA.db-wal"));
    }
}

} // namespace
