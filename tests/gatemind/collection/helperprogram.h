#pragma once
// What the tests' helper programs (a second program on the test's site)
// share: the site of $KVA_HOME opened on their own connection, and the
// end of their standard input as the sign to stop.
#include "platform/db.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace coltest {

// The site's database, or a message and false.
inline bool openTestSite() {
    if (kva::db::connection().isOpen()) return true;
    std::fprintf(stderr, "cannot open %s\n", qPrintable(kva::db::databasePath()));
    return false;
}

// Watches standard input until it closes: the test's word to finish.
class InputWatch {
public:
    InputWatch()
        : thread_([this] {
              char c = 0;
              while (::read(STDIN_FILENO, &c, 1) > 0) {
              }
              ended_ = true;
          }) {}
    ~InputWatch() { thread_.join(); }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;
    bool ended() const { return ended_.load(); }

private:
    std::atomic_bool ended_{false};
    std::thread thread_;
};

} // namespace coltest
