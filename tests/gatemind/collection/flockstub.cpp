// A file system's word on flock(2), preloaded into a console for the tests
// of two workstations on one site (LD_PRELOAD): with KVA_FLOCK=none every
// lock of the site's job lock files (kva-job-*.lock) fails with ENOLCK, "No
// locks available", as on a share without a lock service; with
// KVA_FLOCK=nothing each succeeds and locks nothing, as on a share that
// passes no locks on to the other machines. Every other flock, and every
// one without the variable, is the system's own. With KVA_HOSTNAME set, the
// process takes that for its machine's name (uname(2)), as a program on
// another workstation of the site would. With KVA_CLOCK_SHIFT set (seconds,
// signed), its wall clock reads that much later (the real-time clocks of
// clock_gettime(2), gettimeofday(2), time(2)), as a program started at
// another time of day would find it; the monotonic clocks stay the
// system's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
bool isJobLock(int fd) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const char* name = std::strrchr(path, '/');
    return name && std::strncmp(name + 1, "kva-job-", 8) == 0;
}
} // namespace

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    const char* mode = std::getenv("KVA_FLOCK");
    if (mode && isJobLock(fd)) {
        if (std::strcmp(mode, "none") == 0) {
            errno = ENOLCK;
            return -1;
        }
        if (std::strcmp(mode, "nothing") == 0) return 0;
    }
    return real(fd, operation);
}

extern "C" int uname(struct utsname* name) {
    using Uname = int (*)(struct utsname*);
    static const Uname real = reinterpret_cast<Uname>(dlsym(RTLD_NEXT, "uname"));
    const int done = real(name);
    const char* host = std::getenv("KVA_HOSTNAME");
    if (done == 0 && host && *host) {
        std::strncpy(name->nodename, host, sizeof name->nodename - 1);
        name->nodename[sizeof name->nodename - 1] = '\0';
    }
    return done;
}

namespace {
long clockShift() {
    static const long shift = [] {
        const char* s = std::getenv("KVA_CLOCK_SHIFT");
        return s ? std::strtol(s, nullptr, 10) : 0L;
    }();
    return shift;
}
} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts) {
    using ClockGettime = int (*)(clockid_t, struct timespec*);
    static const ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int done = real(id, ts);
    if (done == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) ts->tv_sec += clockShift();
    return done;
}

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
    using Gettimeofday = int (*)(struct timeval*, void*);
    static const Gettimeofday real = reinterpret_cast<Gettimeofday>(dlsym(RTLD_NEXT, "gettimeofday"));
    const int done = real(tv, tz);
    // glibc declares tv non-null: a call that succeeded had one.
    if (done == 0) tv->tv_sec += clockShift();
    return done;
}

extern "C" time_t time(time_t* out) {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out) *out = ts.tv_sec;
    return ts.tv_sec;
}
