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
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("KVA_HOME", (home.path() + "/site").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
