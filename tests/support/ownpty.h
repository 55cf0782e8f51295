#pragma once
// A pseudo-terminal of a test's own, as a serial device that appears: its
// master side held for as long as it lives, its node (/dev/pts/<n>) left for
// the code under test to open.
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kva::test {

struct OwnPty {
    int master = -1;
    QString node;  // empty: none could be made
    OwnPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
            ::ptsname_r(master, name, sizeof name) == 0)
            node = QString::fromLocal8Bit(name);
    }
    ~OwnPty() {
        if (master >= 0) ::close(master);
    }
    OwnPty(const OwnPty&) = delete;
    OwnPty& operator=(const OwnPty&) = delete;
};

} // namespace kva::test
