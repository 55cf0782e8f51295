// A terminal program of another maker holding a serial line, as a program of
// the tests' own (no code of this suite in it): it locks the line the way
// such programs do, opens the device, prints "ready" and keeps it until its
// standard input closes or SIGTERM comes, then lets it go. Killed, it leaves
// what it left.
//
//   other_terminal --flock <device>      locks the device itself
//                                        (flock(LOCK_EX | LOCK_NB)) and
//                                        writes no lock file;
//   other_terminal --lock-file <device>  writes a lock file of one line,
//                                        its process id in ten columns and
//                                        its name, under the name it was
//                                        given the device by: a path in
//                                        /dev (or $KVA_DEV_DIR) by its place
//                                        there with '/' as '_', any other by
//                                        its base name; in $KVA_LOCK_DIR, or
//                                        /var/lock. A file there that names
//                                        a live process, or no process at
//                                        all (empty), stops it; one that
//                                        names a gone one is stale, removed
//                                        and made anew;
//   other_terminal --base-name <device>  the same, under the base name of the
//                                        name it was given alone, wherever
//                                        that is (as cu names it);
//   other_terminal --open <device>       opens the device and locks it in no
//                                        way at all.
// A line it may not have prints "busy: <why>" and ends with 1.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_ended = 0;
void onTerm(int) { g_ended = 1; }

int busy(const std::string& why) {
    std::printf("busy: %s\n", why.c_str());
    return 1;
}

// The place of `path` in the device folder `folder`, '/' as '_'; empty
// when it is not in it.
std::string inFolder(const std::string& path, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || path.compare(0, folder.size() + 1, folder + "/") != 0) return {};
    std::string rest = path.substr(folder.size() + 1);
    for (char& c : rest)
        if (c == '/') c = '_';
    return rest;
}

std::string lockFileFor(const std::string& device, bool byBaseName) {
    const char* own = std::getenv("KVA_DEV_DIR");
    std::string name = own && !byBaseName ? inFolder(device, own) : std::string();
    if (name.empty() && !byBaseName) name = inFolder(device, "/dev");
    if (name.empty()) name = device.substr(device.find_last_of('/') + 1);
    const char* locks = std::getenv("KVA_LOCK_DIR");
    return std::string(locks && *locks ? locks : "/var/lock") + "/LCK.." + name;
}

bool alive(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--flock" && mode != "--lock-file" && mode != "--base-name" && mode != "--open") {
        std::fprintf(stderr, "usage: other_terminal --flock|--lock-file|--base-name|--open <device>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    struct sigaction term = {};
    term.sa_handler = onTerm;
    ::sigaction(SIGTERM, &term, nullptr);
    const std::string device = argv[2];
    const bool byFlock = mode == "--flock";

    std::string lockFile;
    if (mode == "--lock-file" || mode == "--base-name") {
        lockFile = lockFileFor(device, mode == "--base-name");
        if (FILE* f = std::fopen(lockFile.c_str(), "r")) {
            long pid = 0;
            const bool read = std::fscanf(f, "%ld", &pid) == 1;
            std::fclose(f);
            if (!read || pid <= 0) return busy(lockFile + " names no process");
            if (alive(pid)) return busy(lockFile + " names process " + std::to_string(pid));
            if (::unlink(lockFile.c_str()) != 0) return busy("cannot remove the stale " + lockFile);
        }
        const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return busy("cannot make " + lockFile + ": " + std::strerror(errno));
        (void)::fchmod(fd, 0644);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%10ld other_terminal\n", long(::getpid()));
        const bool written = ::write(fd, line, size_t(n)) == n;
        ::close(fd);
        if (!written) return busy("cannot write " + lockFile);
    }
    const int line = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line < 0) {
        if (!lockFile.empty()) ::unlink(lockFile.c_str());
        return busy(device + ": " + std::strerror(errno));
    }
    if (byFlock && ::flock(line, LOCK_EX | LOCK_NB) != 0) return busy(device + " is locked");
    std::printf("ready\n");
    char c;
    while (!g_ended && ::read(STDIN_FILENO, &c, 1) > 0) {
    }
    ::close(line);
    if (!lockFile.empty()) ::unlink(lockFile.c_str());
    return 0;
}
