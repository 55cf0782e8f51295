#pragma once
// The built console as a program of its own on the test's site: its clock
// set by the preloaded clock shift, as a console started at another time of
// day (or on a machine whose clock is wrong) would find it, never logged
// into; the serial port named by KVA_COM1 is one that does not exist.
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "ctlsim/simulator.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDateTime>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTime>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace gmtest {

// Started so that its clock shows `at` (the shift is taken from the real
// clock now). `env`: further variables, "NAME=value" (KVA_HOSTNAME for
// another machine's name, TZ for another zone).
inline void startConsole(QProcess& p, const QDateTime& at, const QString& missingTty, const QStringList& env = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("KVA_COM1", missingTty);
    e.insert("LD_PRELOAD", kva::test::binDir() + "/libkva_flockstub.so");
    e.insert("KVA_CLOCK_SHIFT", QString::number(at.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()));
    // An instrumented program would refuse a library loaded before its runtime.
    const QString asan = e.value("ASAN_OPTIONS");
    e.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    for (const QString& v : env) e.insert(v.section('=', 0, 0), v.section('=', 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kva::test::binDir() + "/Gatemind", {"--splash-ms", "0"});
}

// A port free on `host` now; 0 (and a test failure) when none was had.
inline int freePort(const char* host) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QString::fromLatin1(host)), 0)) {
        ADD_FAILURE() << "no free port on " << host;
        return 0;
    }
    return probe.serverPort();
}

// The simulator with its controllers on `port` (its TCP lines' port),
// started, with KVA_CTL_PORT set for the console; nullptr (and a test
// failure) when it could not be.
inline std::unique_ptr<ctlsim::Simulator> startOnPort(const ctlsim::SimConfig& cfg, int port) {
    auto sim = std::make_unique<ctlsim::Simulator>(cfg);
    std::string why;
    if (!sim->start(&why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    qputenv("KVA_CTL_PORT", QByteArray::number(port));
    return sim;
}

// The site's database as the log-ins of earlier runs left it, the console
// on TCP.
inline void upToDateSiteOnTcp() {
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
    ASSERT_TRUE(kva::schema::upgradeSite(kva::db::connection(), "test", nullptr, &err)) << err.toStdString();
    ASSERT_TRUE(kva::schema::ensureLoginTables(kva::db::connection(), &err)) << err.toStdString();
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
}

// Another console on the site whose day comes before this one's: its clock
// ahead by 3 minutes, an hour or a day, or right but read in a zone ahead;
// the site's zone Europe/Dublin or Asia/Taipei.
struct AheadCell {
    const char* name;
    const char* siteZone;
    const char* otherZone;  // nullptr: the site's
    QTime at;               // this console's clock when the other starts
    qint64 aheadSecs;       // how far the other's clock is ahead of this one's
    const char* zoneOfOther() const { return otherZone ? otherZone : siteZone; }
};
inline const AheadCell kAheadCells[] = {
    {"Dublin3Minutes", "Europe/Dublin", nullptr, QTime(23, 57), 180},
    {"Dublin1Hour", "Europe/Dublin", nullptr, QTime(23, 0), 3600},
    {"Dublin1Day", "Europe/Dublin", nullptr, QTime(10, 0), 86400},
    {"DublinBesideTaipei", "Europe/Dublin", "Asia/Taipei", QTime(17, 0), 0},
    {"Taipei3Minutes", "Asia/Taipei", nullptr, QTime(23, 57), 180},
    {"Taipei1Hour", "Asia/Taipei", nullptr, QTime(23, 0), 3600},
    {"Taipei1Day", "Asia/Taipei", nullptr, QTime(10, 0), 86400},
    {"TaipeiBesideKiritimati", "Asia/Taipei", "Pacific/Kiritimati", QTime(20, 0), 0},
};
inline void PrintTo(const AheadCell& c, std::ostream* os) { *os << c.name; }
inline std::string aheadCellName(const testing::TestParamInfo<AheadCell>& i) { return i.param.name; }

} // namespace gmtest
