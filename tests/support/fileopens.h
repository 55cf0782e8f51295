#pragma once
// Counts the opens of files by anyone (this process included), through
// inotify: for tests that something never opens the site database's own
// files, whose POSIX locks a process loses when it closes any descriptor of
// them. Files already open stay as they are; only opens from now on count.
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kva::test {

class FileOpens {
public:
    explicit FileOpens(const QStringList& files) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& f : files)
            if (fd_ >= 0) ::inotify_add_watch(fd_, QFile::encodeName(f).constData(), IN_OPEN);
    }
    ~FileOpens() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Opens seen since the last call.
    int count() {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & IN_OPEN) ++n;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

private:
    int fd_;
};

} // namespace kva::test
