// The attendance program end to end on a real site: started as main() starts
// it, its login admits an administrator the console made, counts failures,
// and ends the program through the exit hook.
#include "common/clsaccu.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/frmlogin.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/program.h"
#include "tests/support/endsignal.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tc::test::ForcedLanguage;
using tc::test::scalar;

class TallyclockLogin : public ::testing::Test {
protected:
    void SetUp() override {
        kva::setExitHook([this](int code) { exits << code; });
    }
    void TearDown() override { kva::setExitHook({}); }

    // Starts the program; the login dialog is up.
    tc::frmLogin* start(tc::Program& p) {
        EXPECT_TRUE(p.start());
        tc::frmLogin* dlg = p.login();
        EXPECT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg && dlg->isVisible());
        return dlg;
    }
    void type(tc::frmLogin* dlg, const QString& name, const QString& password) {
        dlg->txtUserName->setText(name);
        dlg->txtPassword->setText(password);
    }
    bool loggedIn(tc::Program& p) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return p.mainFrame() && p.mainFrame()->isVisible() && !kva::test::anyVisible("frmLogin") && !p.login();
    }

    kva::test::TestSite site;
    tc::test::Boxes boxes;
    QList<int> exits;
};

TEST_F(TallyclockLogin, TheSeededAccountGetsInInEitherLanguage) {
    for (const char* lang : {"zht", "en"}) {
        SCOPED_TRACE(lang);
        kva::test::TestSite fresh;
        ForcedLanguage l(lang);
        tc::Program p;
        tc::frmLogin* dlg = start(p);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), tc::GetWord(607));
        EXPECT_EQ(dlg->lblusername->text(), tc::GetWord(601));
        EXPECT_EQ(dlg->cmdCancel->text(), tc::GetWord(604));
        EXPECT_EQ(dlg->txtPassword->echoMode(), QLineEdit::Password);
        type(dlg, "corvane", "wumbat");
        QTest::keyClick(dlg->txtPassword, Qt::Key_Return);  // Enter in the password box logs in
        ASSERT_TRUE(loggedIn(p)) << qPrintable(boxes.prompts().join("\n"));
        EXPECT_EQ(p.mainFrame()->windowTitle(), tc::GetWord(100));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassData").toInt(), 10);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {tc::GetWord(168)}).toInt(), 12);
        EXPECT_TRUE(boxes.calls.isEmpty());
        EXPECT_TRUE(exits.isEmpty());
    }
}

TEST_F(TallyclockLogin, AConsoleAccountGetsInAsTyped) {
    ForcedLanguage en("en");
    tc::Program p;
    tc::frmLogin* dlg = start(p);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(kva::clsAccu().NewUser("Ada", "Secret Pass9", kva::kAllRights));
    // Blanks around both, the name in another case, the password's capitals kept.
    type(dlg, "  aDA ", "  Secret Pass9  ");
    dlg->cmdOK->click();
    ASSERT_TRUE(loggedIn(p)) << qPrintable(boxes.prompts().join("\n"));
    EXPECT_EQ(p.shell().CurrentAccount.PresentUser(), "aDA");
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(TallyclockLogin, FailuresAreCountedAndTheFourthEndsTheProgram) {
    ForcedLanguage en("en");
    tc::Program p;
    tc::frmLogin* dlg = start(p);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(kva::clsAccu().NewUser("Ada", "Secret Pass9", kva::kAllRights));
    ASSERT_TRUE(kva::clsAccu().NewUser("clerk", "pw", 2147483646));
    const struct {
        const char* name;
        const char* password;
        const char* box;
        const char* nameAfter;  // what the boxes hold afterwards
        const char* passwordAfter;
    } tries[] = {
        {"Ada", "secret pass9", "Password error ! ! ", "Ada", ""},  // capitals count
        {"clerk", "pw", "Please use admin level to login ! ! ", "", ""},
        {"nobody", "x", "Password error ! ! ", "nobody", ""},
    };
    int n = 0;
    for (const auto& t : tries) {
        SCOPED_TRACE(t.name);
        boxes.calls.clear();
        type(dlg, t.name, t.password);
        dlg->cmdOK->click();
        ASSERT_EQ(boxes.calls.size(), 1);
        EXPECT_EQ(boxes.calls[0].prompt, t.box);
        EXPECT_EQ(boxes.calls[0].style & kva::vbCritical, int(kva::vbCritical));
        EXPECT_EQ(dlg->failCount(), ++n);
        EXPECT_EQ(dlg->txtUserName->text(), t.nameAfter);
        EXPECT_EQ(dlg->txtPassword->text(), t.passwordAfter);
    }
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(p.mainFrame(), nullptr);

    // The fourth: its box, then the end.
    boxes.calls.clear();
    type(dlg, "clerk", "pw");
    dlg->cmdOK->click();
    EXPECT_EQ(boxes.prompts(), QStringList{"Please use admin level to login ! ! "});
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(p.mainFrame(), nullptr);
}

TEST_F(TallyclockLogin, CancelEndsTheProgram) {
    ForcedLanguage en("en");
    tc::Program p;
    tc::frmLogin* dlg = start(p);
    ASSERT_TRUE(dlg);
    type(dlg, "corvane", "wumbat");
    dlg->cmdCancel->click();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(boxes.calls.isEmpty());
    EXPECT_EQ(p.mainFrame(), nullptr);
}

// The built program on the site folder `home`/site, offscreen, in English.
void startTallyclock(QProcess& proc, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVA_HOME", home + "/site");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KVA_LANG", "en");
    proc.setProcessEnvironment(env);
    proc.start(kva::test::binDir() + "/Tallyclock", {});
}

// The program itself on a site whose database cannot be opened: the error
// box titled "Procedure Main" (told on stderr without a screen) and the end.
TEST(TallyclockProgram, EndsWhenTheDatabaseCannotBeOpened) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/site/KVA.db"));
    QProcess proc;
    startTallyclock(proc, home.path());
    ASSERT_TRUE(proc.waitForFinished(kva::test::longEnough()));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(proc.exitCode(), 0);
    const QString err = QString::fromUtf8(proc.readAllStandardError());
    EXPECT_TRUE(err.contains("Procedure Main")) << qPrintable(err);
    EXPECT_TRUE(err.contains(home.path() + "/site/KVA.db")) << qPrintable(err);
}

// The program ended by SIGTERM or SIGINT (a service manager, Ctrl+C in a
// terminal) ends its loop as answering Yes to its exit question does: exit
// code 0, where the signal used to kill it.
TEST(TallyclockProgram, ASignalEndsItAsItsExitDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        QProcess proc;
        startTallyclock(proc, home.path());
        ASSERT_TRUE(proc.waitForStarted(kva::test::longEnough()));
        EXPECT_EQ(kva::test::endBySignal(proc, signal), 0);
        EXPECT_TRUE(QFile::exists(home.path() + "/site/KVA.db"));
    }
}

} // namespace
