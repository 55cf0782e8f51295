// gatemind-mdbreader FILE TABLE CHARSET PULSE: writes TABLE of the older
// database FILE to its standard output as frames, saying that it is still at
// work whenever it has been silent for PULSE milliseconds; the console starts
// it with a time and memory limit and reads the frames.
#include "gatemind/records/mdbsourcechild.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    // libmdb writes its complaints to either stream: the frames get a
    // descriptor of their own and standard output joins standard error.
    const int frames = dup(STDOUT_FILENO);
    if (frames < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 2;
    return gm::readMdbTable(frames, argv[1], argv[2], argv[3], std::atoi(argv[4]));
}
