/*
 * Switches process-wide state (environment, database, settings cache, clock) over to one test's
 * temporary folders and back again.
 */
#include "tests/support/testsite.h"

#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>

namespace kva::test {

TestSite::TestSite() {
    oldHome_ = qgetenv("KVA_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    db::closeAll();
    qputenv("KVA_HOME", site_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    resetSettingsCache();
    db::setDatabasePath(QString());
    setClock(&clock_);
}

TestSite::~TestSite() {
    // The clock is a member and dies after this body, so its address must be withdrawn first.
    setClock(nullptr);
    db::closeAll();
    resetSettingsCache();
    qputenv("KVA_HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
}

void TestSite::useSystemClock() { setClock(nullptr); }

// Without KVA_BIN_DIR this needs a live application object.
QString binDir() {
    const QString env = qEnvironmentVariable("KVA_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

// Empty when KVA_SOURCE_DIR is unset.
QString sourceDir() { return qEnvironmentVariable("KVA_SOURCE_DIR"); }

} // namespace kva::test
