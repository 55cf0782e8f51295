#pragma once
// A disk that fills up in the middle of a test: while a FileSizeLimit lives,
// a write that would make any file of this process longer than `bytes` stops
// short there, and the next one fails with EFBIG ("File too large"), as a
// full disk stops a write with ENOSPC. SIGXFSZ is ignored meanwhile, so the
// write fails instead of ending the process. Both are put back when it goes
// out of scope. Only the process's own writes are held: keep the stretch to
// the writes under test.
#include <QString>

#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace kva::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(bytes);
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (ok_) ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

// The ways a disk fills up under a text export, for a table of cases: a
// file size limit on a file that holds an earlier export, one on a file the
// export makes, and a device that takes nothing. `file` and `newFile` name
// files in the test's folder.
struct FullDisk {
    const char* what;
    QString path;
    bool earlier;       // the file holds a whole export before
    const char* cause;  // as the failure names it
    bool device() const { return path == QLatin1String("/dev/full"); }
};
inline std::vector<FullDisk> fullDisks(const QString& file, const QString& newFile) {
    return {{"a file size limit on a file of an earlier export", file, true, "File too large"},
            {"a file size limit on a new file", newFile, false, "File too large"},
            {"a device that is full", QStringLiteral("/dev/full"), false, "No space left on device"}};
}

} // namespace kva::test
