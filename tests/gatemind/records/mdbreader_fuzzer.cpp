// libFuzzer's entry over the older database's reader, the code that runs in
// the child process, in-process so that the sanitizers see it:
// scripts/fuzz-mdbreader.sh builds it with clang, ASan and UBSan and runs it
// from the fixture. A hang shows as libFuzzer's time-out (the console's
// limits end such a reader).
#include "gatemind/records/mdbsourcechild.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static char path[] = "/tmp/mdbreader-fuzz-XXXXXX";
    static const int file = mkstemp(path);
    static const int sink = open("/dev/null", O_WRONLY);
    if (file < 0 || sink < 0) std::abort();
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size)) std::abort();
    gm::readMdbTable(sink, path, "DateTest", "", 1000);
    return 0;
}
