#pragma once
// The built console as a program of its own on the test's site: its clock
// set by the preloaded clock shift, as a console started at another time of
// day (or on a machine whose clock is wrong) would find it, never logged
// into; the serial port named by KVA_COM1 is one that does not exist.
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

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

} // namespace gmtest
