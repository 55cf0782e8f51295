#pragma once
// A terminal program of another maker on a serial line (the tests' own
// other_terminal, built in tests/platform): "--flock" locks the device
// itself, "--lock-file" writes a lock file of one line under the name it was
// given the device by (by its place in the device folder, or its base
// name), "--base-name" under the base name alone (as cu), "--open" locks it
// in no way at all.
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace kva::test {

class OtherTerminal {
public:
    OtherTerminal() = default;
    OtherTerminal(const OtherTerminal&) = delete;
    OtherTerminal& operator=(const OtherTerminal&) = delete;
    ~OtherTerminal() { end(); }
    // Starts it on `device`, as the user (and group) `asUser` when not 0,
    // in the working folder `folder` when one is given: true once it has
    // the line, false when it found it busy (said() tells why).
    bool start(const char* mode, const QString& device, uid_t asUser = 0, const QString& folder = QString()) {
        if (!folder.isEmpty()) p_.setWorkingDirectory(folder);
        p_.setChildProcessModifier([asUser] {
            if (asUser != 0 && (::setgid(gid_t(asUser)) != 0 || ::setuid(asUser) != 0)) ::_exit(126);
        });
        p_.start(binDir() + "/other_terminal", {QString::fromLatin1(mode), device});
        if (!p_.waitForStarted(longEnough())) return false;
        while (!said_.contains('\n') && p_.state() == QProcess::Running && p_.waitForReadyRead(longEnough()))
            said_ += p_.readAllStandardOutput();
        said_ += p_.readAllStandardOutput();
        return said_.startsWith("ready\n");
    }
    qint64 pid() const { return p_.processId(); }
    QByteArray said() const { return said_; }
    // It quits: the line and its lock file are let go.
    void end() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.closeWriteChannel();
        if (!p_.waitForFinished(longEnough())) p_.kill();
        p_.waitForFinished(longEnough());
    }
    // It is killed: what it left stays.
    void kill() {
        p_.kill();
        p_.waitForFinished(longEnough());
    }

private:
    QProcess p_;
    QByteArray said_;
};

} // namespace kva::test
