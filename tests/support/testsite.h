#pragma once
// A fresh site folder and settings folder for one test: sets KVA_HOME and
// XDG_CONFIG_HOME to new temporary folders, points the database at the new
// site's KVA.db and installs a fake clock. Everything is put back when it
// goes out of scope.
#include "platform/clock.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kva::test {

class TestSite {
public:
    TestSite();
    ~TestSite();
    QString folder() const { return site_.path(); }
    QString path(const QString& relative) const { return site_.path() + "/" + relative; }
    FakeClock& clock() { return clock_; }
    // Uses the real clock instead of the fake one (end-to-end tests with sockets).
    void useSystemClock();

private:
    QTemporaryDir site_;
    QTemporaryDir config_;
    FakeClock clock_;
    QByteArray oldHome_, oldConfig_;
};

// The folder with the built programs and libraries (the build's bin/).
QString binDir();
// The repository root.
QString sourceDir();

} // namespace kva::test
