// scripts/demo.sh deletes and makes its demo folder afresh: only a folder it
// made itself (marked with .kva-demo) may go. The programs it starts are
// stand-ins here, so nothing is built, listened on or shown; the site step is
// the real one where the site folder it makes is looked at.
#include "common/schema.h"
#include "platform/errorlog.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

class DemoScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stubs.isValid() && scratch.isValid());
        const QString bin = stubs.filePath("bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        // The simulator stand-in makes the serial line's link the script waits
        // for and stays until the script ends it.
        writeFile(bin + "/ctlsim", "#!/bin/sh\n: > \"$(dirname \"$2\")/com1\"\nexec sleep 60\n", true);
        // Both programs make the site folder when it is not there.
        writeFile(bin + "/Gatemind", "#!/bin/sh\nmkdir -p \"$KVA_HOME\"\n: > \"$KVA_HOME/console-ran\"\n", true);
        // The site step uploads the persons: it says what it could reach, and
        // ends as $SITE_EXIT says.
        writeFile(bin + "/kva-demo-site",
                  "#!/bin/sh\nmkdir -p \"$KVA_HOME\"\n"
                  "[ -e \"$KVA_COM1\" ] && echo \"$1 $KVA_CTL_PORT $KVA_COM1\" > \"$KVA_HOME/site-made\"\n"
                  "exit ${SITE_EXIT:-0}\n",
                  true);
        writeFile(bin + "/kva-regsvr", "#!/bin/sh\n", true);
    }

    // Runs the script on this demo folder; its exit code, and its output in *out.
    int run(const QString& demoDir, QString* out, const QString& siteExit = "0", const QStringList& args = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVA_BUILD_DIR", stubs.path());
        env.insert("KVA_DEMO_DIR", demoDir);
        env.insert("SITE_EXIT", siteExit);
        env.remove("KVA_DEMO_PORT");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", QStringList{kva::test::sourceDir() + "/scripts/demo.sh"} + args);
        if (!p.waitForFinished(kva::test::longEnough())) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir stubs, scratch;
};

} // namespace

TEST_F(DemoScript, RefusesAFolderItDidNotMake) {
    // A folder of someone's files, a plain file, and a link to such a folder.
    const QString own = scratch.filePath("own"), file = scratch.filePath("file"), link = scratch.filePath("link");
    ASSERT_TRUE(QDir().mkpath(own));
    writeFile(own + "/thesis.txt", "keep me");
    writeFile(file, "keep me too");
    ASSERT_TRUE(QFile::link(own, link));
    struct Case {
        QString demoDir;
        const char* says;
    } cases[] = {
        {own, "was not made by this demo"},
        {file, "not a folder"},
        {link, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demoDir.toStdString());
        QString out;
        EXPECT_EQ(run(c.demoDir, &out), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
        EXPECT_TRUE(out.contains("KVA_DEMO_DIR")) << "says what to do instead";
    }
    EXPECT_TRUE(QFile::exists(own + "/thesis.txt"));
    EXPECT_FALSE(QFile::exists(own + "/.kva-demo"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(DemoScript, MakesItsFolderAfreshAndSaysWhenSwipesCome) {
    const QString demo = scratch.filePath("demo");
    QString out;
    // New, then again over what the last run left (marked), then in an empty folder.
    ASSERT_EQ(run(demo, &out), 0) << out.toStdString();
    EXPECT_TRUE(QFile::exists(demo + "/.kva-demo"));
    EXPECT_TRUE(QFile::exists(demo + "/site/console-ran"));
    EXPECT_TRUE(out.contains("15 seconds after it starts")) << out.toStdString();
    writeFile(demo + "/site/left-over", "from the last demo");
    ASSERT_EQ(run(demo, &out), 0) << out.toStdString();
    EXPECT_FALSE(QFile::exists(demo + "/site/left-over"));
    EXPECT_TRUE(QFile::exists(demo + "/ctlsim.conf"));

    const QString empty = scratch.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_EQ(run(empty, &out), 0) << out.toStdString();
    EXPECT_TRUE(QFile::exists(empty + "/.kva-demo"));
}

// The demo's first screen shows named swipes: the site step, which uploads
// the persons, runs once the simulator is up, with the console's way to it.
// A failed upload lets the demo go on; a site that could not be made ends it.
TEST_F(DemoScript, UploadsThePersonsToTheRunningSimulatorFirst) {
    const QString demo = scratch.filePath("demo");
    QString out;
    ASSERT_EQ(run(demo, &out), 0) << out.toStdString();
    QFile made(demo + "/site/site-made");
    ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << "the site step ran before the simulator's line was there";
    EXPECT_EQ(QString::fromUtf8(made.readAll()).trimmed(), "tcp 14001 " + demo + "/com1");
    EXPECT_TRUE(out.contains("Uploading the demo persons")) << out.toStdString();

    ASSERT_EQ(run(demo, &out, "3"), 0) << out.toStdString();
    EXPECT_TRUE(QFile::exists(demo + "/site/console-ran"));
    EXPECT_EQ(run(demo, &out, "1"), 1) << out.toStdString();
    EXPECT_FALSE(QFile::exists(demo + "/site/console-ran"));
}

// The demo's site is made by the real site step, as the console makes a site
// folder: its owner's only, so the console's first start writes no advice to
// close it. (The serial line is the stand-in simulator's plain file: the
// upload fails at once and the demo goes on.)
TEST_F(DemoScript, TheSiteFolderIsItsOwnersOnly) {
    const QString bin = stubs.filePath("bin");
    ASSERT_TRUE(QFile::remove(bin + "/kva-demo-site"));
    ASSERT_TRUE(QFile::link(kva::test::binDir() + "/kva-demo-site", bin + "/kva-demo-site"));
    const QString demo = scratch.filePath("demo"), site = demo + "/site";
    QString out;
    // A newcomer's usual umask, which lets everyone read what mkdir makes.
    const mode_t umask = ::umask(022);
    const int status = run(demo, &out, "0", {"--serial"});
    ::umask(umask);
    ASSERT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("demo site ready in " + site)) << out.toStdString();
    EXPECT_TRUE(QFile::exists(site + "/console-ran"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(site).constData(), &st), 0);
    EXPECT_EQ(QString::number(st.st_mode & 07777, 8), "700");

    // What the console says of the folder at its start.
    const QByteArray home = qgetenv("KVA_HOME");
    qputenv("KVA_HOME", QFile::encodeName(site));
    EXPECT_FALSE(kva::schema::noteOpenSiteFolder());
    QFile log(kva::errorLogFile());
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    qputenv("KVA_HOME", home);
    EXPECT_FALSE(logged.contains("chmod")) << logged.toStdString();
}
