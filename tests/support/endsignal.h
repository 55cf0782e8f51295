#pragma once
// Ending a built program by SIGTERM or SIGINT, as a service manager or a
// terminal ends it, once the program catches them.
#include "tests/support/patience.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace kva::test {

// True once the process catches both signals (its handlers are installed, as
// /proc tells); false when it never does or ends first.
inline bool catchesEndSignals(qint64 pid) {
    const quint64 wanted = (quint64(1) << (SIGTERM - 1)) | (quint64(1) << (SIGINT - 1));
    // A ceiling against a program that never gets there, not a measurement.
    QDeadlineTimer guard(longEnough());
    while (!guard.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) & wanted) == wanted)
                return true;
        QThread::msleep(10);
    }
    return false;
}

// Sends `signal` to the started program once it catches it and waits for
// its end: its exit code, or -1 when a signal killed it or it did not end.
inline int endBySignal(QProcess& program, int signal) {
    const qint64 pid = program.processId();
    if (pid <= 0 || !catchesEndSignals(pid) || ::kill(pid_t(pid), signal) != 0) return -1;
    if (!program.waitForFinished(longEnough())) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

} // namespace kva::test
