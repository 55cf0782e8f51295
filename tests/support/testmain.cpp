// The main of every test program: the site folder and settings in temporary
// folders so no test touches the user's own, and an application object —
// a GUI one on the offscreen platform, or a plain core one for the tests of
// the widget-free layers (built with KVA_TEST_CORE).
#ifdef KVA_TEST_CORE
#include <QCoreApplication>
using TestApp = QCoreApplication;
#else
#include <QApplication>
using TestApp = QApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// A test that crashes says which test it was and where: the name of the
// test running and the stack go to standard error before the signal takes
// the program down as it would have. (The sanitizers report crashes their
// own way, so their builds keep their handlers.)
char g_running[512] = "(no test running)";

class RecordRunning : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& t) override {
        std::snprintf(g_running, sizeof g_running, "%s.%s", t.test_suite_name(), t.name());
    }
};

void onCrash(int sig) {
    const auto say = [](const char* s) { (void)!::write(STDERR_FILENO, s, std::strlen(s)); };
    say("\n*** signal ");
    say(strsignal(sig));
    say(" in ");
    say(g_running);
    say("\n");
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void reportCrashes() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    void* warmUp[1];
    ::backtrace(warmUp, 1);  // loads what backtrace needs before any crash
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, onCrash);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new RecordRunning);
}

// The tests run in zones east and west of UTC (the ctest entries name
// them). A zone the machine lacks is UTC to the C library, without a word,
// and a run there would pass what it is meant to catch.
bool zoneKnown() {
    const QByteArray tz = qgetenv("TZ");
    if (tz.isEmpty() || !tz.contains('/') || tz.startsWith(':')) return true;
    if (QTimeZone(tz).isValid()) return true;
    std::fprintf(stderr, "the time zone TZ=%s is not installed here (package tzdata)\n", tz.constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (!zoneKnown()) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("KVA_HOME", (home.path() + "/site").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    // The serial lines' lock files in a folder of this run's own, sticky and
    // open to every user as the system's is: the programs a test starts look
    // there too, and no test meets the locks of another run, whose
    // pseudo-terminals' numbers come again. A test about the system's own
    // folder unsets it.
    const QString locks = home.path() + "/lock";
    if (!QDir().mkpath(locks) || ::chmod(QFile::encodeName(locks).constData(), 01777) != 0) return 2;
    qputenv("KVA_LOCK_DIR", locks.toUtf8());
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    reportCrashes();
    return RUN_ALL_TESTS();
}
