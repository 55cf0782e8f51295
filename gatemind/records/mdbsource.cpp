// The older database file, read by gatemind-mdbreader in a child process:
// started with a memory and processor-time limit, waited for frame by frame
// with a time-out and the job's stop, and every frame it sends checked
// before anything of it is used.
#include "gatemind/records/mdbsource.h"

#include "common/codepage.h"
#include "gatemind/records/mdbsourceframes.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gm {
namespace {

using mdbframe::Field;

QString fieldText(const Field& f) { return f ? QString::fromUtf8(f->data(), qsizetype(f->size())) : QString(); }

// What a column of a type holds, as the conversion asks for it.
OldKind kindOf(int type) {
    switch (type) {
    case mdbframe::Text: case mdbframe::Memo: return OldKind::Text;
    case mdbframe::Byte: case mdbframe::Integer: case mdbframe::LongInteger: return OldKind::Integer;
    case mdbframe::DateTime: return OldKind::Date;
    default: return OldKind::Other;
    }
}

// One run of the reader over one table (or none, to check the file).
class ReaderRun {
public:
    ReaderRun(QString file, StopCheck stop, const MdbReaderLimits& limits)
        : file_(std::move(file)), stop_(std::move(stop)), limits_(limits) {}
    ~ReaderRun() { end(); }
    ReaderRun(const ReaderRun&) = delete;
    ReaderRun& operator=(const ReaderRun&) = delete;

    bool start(const QString& table);
    // The next frame; false when the reader failed, was stopped or sent
    // what is no frame (error() says which).
    bool next(char* kind, std::vector<Field>* fields);
    const QString& error() const { return error_; }
    // Ends the reader (killed when it still runs) and collects it.
    void end();

private:
    bool fail(const QString& why) {
        error_ = file_ + QStringLiteral(": cannot be read: ") + why;
        end();
        return false;
    }
    bool readExactly(char* to, size_t n, const QDeadlineTimer& deadline);
    QString howItEnded();

    QString file_;
    StopCheck stop_;
    MdbReaderLimits limits_;
    pid_t pid_ = -1;
    int fd_ = -1;
    QString error_;
    std::string payload_;
};

bool ReaderRun::start(const QString& table) {
    const QString program = limits_.program.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/gatemind-mdbreader")
                                : limits_.program;
    const QByteArray prog = QFile::encodeName(program);
    if (::access(prog.constData(), X_OK) != 0) return fail(QStringLiteral("its reader %1 is missing").arg(program));
    QByteArray charset = qgetenv("MDB_JET3_CHARSET");
    if (charset.isEmpty()) charset = kva::legacyCodePage().toLatin1();
    // The reader says that it is at work ten times within the console's wait.
    QList<QByteArray> args{prog, QFile::encodeName(file_), table.toUtf8(), charset,
                           QByteArray::number(qMax(1, limits_.waitMs / 10))};
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const rlim_t memory = rlim_t(limits_.memoryBytes), cpu = rlim_t(limits_.cpuSeconds);
    const rlimit as{memory, memory}, cpuLimit{cpu, cpu + 1}, noCore{0, 0};

    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return fail(QString::fromLocal8Bit(strerror(errno)));
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = devnull < 0 ? -1 : ::fork();
    if (pid == 0) {
        // The child of a threaded program: only calls that are safe there.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(p[1], STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        if (p[1] == STDOUT_FILENO) ::fcntl(STDOUT_FILENO, F_SETFD, 0);
        // Nothing of the console's stays open in the reader, least of all
        // the site database.
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        if (kMdbReaderAddressLimit) ::setrlimit(RLIMIT_AS, &as);
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int err = errno;
    ::close(p[1]);
    if (devnull >= 0) ::close(devnull);
    if (pid < 0) {
        ::close(p[0]);
        return fail(QString::fromLocal8Bit(strerror(err)));
    }
    pid_ = pid;
    fd_ = p[0];
    return true;
}

bool ReaderRun::readExactly(char* to, size_t n, const QDeadlineTimer& deadline) {
    size_t at = 0;
    while (at < n) {
        if (stop_ && stop_()) {
            error_ = QStringLiteral("stopped");
            end();
            return false;
        }
        if (deadline.hasExpired())
            return fail(QStringLiteral("its reader sent nothing for %1 s").arg(limits_.waitMs / 1000.0));
        pollfd pfd{fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime()))));
        if (r < 0 && errno != EINTR) return fail(QString::fromLocal8Bit(strerror(errno)));
        if (r <= 0) continue;
        const ssize_t got = ::read(fd_, to + at, n - at);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return fail(got == 0 && at == 0 ? howItEnded() : QStringLiteral("its reader sent a cut frame; ") + howItEnded());
        at += size_t(got);
    }
    return true;
}

bool ReaderRun::next(char* kind, std::vector<Field>* fields) {
    if (pid_ < 0) return false;
    // The wait is for the reader's silence: each frame, that it is still at
    // work included, starts it anew.
    for (;;) {
        const QDeadlineTimer deadline(limits_.waitMs);
        char header[mdbframe::kHeader];
        if (!readExactly(header, sizeof header, deadline)) return false;
        const std::uint32_t size = mdbframe::getU32(header + 1);
        *kind = header[0];
        const bool known = *kind == mdbframe::Table || *kind == mdbframe::Unreadable || *kind == mdbframe::Row ||
                           *kind == mdbframe::End || *kind == mdbframe::Refused || *kind == mdbframe::Working;
        if (!known || size > mdbframe::kMaxPayload) return fail(QStringLiteral("its reader sent a damaged frame"));
        payload_.resize(size);
        if (!readExactly(payload_.data(), size, deadline)) return false;
        if (!mdbframe::decode(payload_.data(), size, fields)) return fail(QStringLiteral("its reader sent a damaged frame"));
        if (*kind != mdbframe::Working) return true;
        // Still at work: the wait goes on.
        if (!fields->empty()) return fail(QStringLiteral("its reader sent a damaged frame"));
    }
}

// After the reader's output ended without its last frame.
QString ReaderRun::howItEnded() {
    int status = 0;
    pid_t r = 0;
    // It has closed its output; give it a moment to be gone.
    for (int i = 0; i < 100 && (r = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
    if (r != pid_) return QStringLiteral("its reader stopped answering");
    pid_ = -1;
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return QStringLiteral("its reader ended on signal %1 (%2)")
            .arg(sig)
            .arg(sig == SIGXCPU   ? QStringLiteral("its time ran out")
                 : sig == SIGABRT ? QStringLiteral("it ran out of memory or gave up")
                                  : QStringLiteral("it crashed"));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127) return QStringLiteral("its reader could not be started");
    return QStringLiteral("its reader ended early (status %1)").arg(code);
}

void ReaderRun::end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

class ReaderTable final : public OldTable {
public:
    ReaderTable(std::unique_ptr<ReaderRun> run, qint64 declared, QList<OldColumn> columns)
        : run_(std::move(run)), declared_(declared), columns_(std::move(columns)) {
        for (const OldColumn& c : columns_) names_ << c.name;
    }
    qint64 rowCount() const override { return declared_; }
    bool next(OldRow* row) override {
        if (!run_) return false;
        char kind = 0;
        std::vector<Field> fields;
        unreadable_.clear();
        if (!run_->next(&kind, &fields)) return finish(run_->error());
        // The fields of the row that follows that could not be read.
        if (kind == mdbframe::Unreadable && fields.size() == size_t(names_.size())) {
            for (qsizetype i = 0; i < names_.size(); ++i)
                if (fields[size_t(i)] && !names_[i].isEmpty()) unreadable_.insert(names_[i], fieldText(fields[size_t(i)]));
            if (!run_->next(&kind, &fields)) return finish(run_->error());
            if (kind != mdbframe::Row) return finish(damagedFrame());
        }
        if (kind == mdbframe::Row && fields.size() == size_t(names_.size())) {
            row->clear();
            // A column without a name that can be read is no column the
            // conversion can ask for.
            for (qsizetype i = 0; i < names_.size(); ++i)
                if (!names_[i].isEmpty())
                    row->insert(names_[i], fields[size_t(i)] ? QVariant(fieldText(fields[size_t(i)]))
                                                             : QVariant(QMetaType::fromType<QString>()));
            return true;
        }
        if (kind == mdbframe::End && fields.size() == 1) {
            damage_ = fieldText(fields[0]);
            return finish(QString());
        }
        if (kind == mdbframe::Refused && fields.size() == 1) return finish(fieldText(fields[0]));
        return finish(damagedFrame());
    }
    QString error() const override { return error_; }
    QString damage() const override { return damage_; }
    QHash<QString, QString> unreadable() const override { return unreadable_; }
    QList<OldColumn> definition() const override { return columns_; }

private:
    static QString damagedFrame() {
        return QStringLiteral("the older file cannot be read: its reader sent a damaged frame");
    }
    bool finish(const QString& error) {
        error_ = error;
        unreadable_.clear();
        run_.reset();
        return false;
    }
    std::unique_ptr<ReaderRun> run_;
    qint64 declared_;
    QList<OldColumn> columns_;
    QStringList names_;
    QString error_, damage_;
    QHash<QString, QString> unreadable_;
};

class ReaderDatabase final : public OldDatabase {
public:
    ReaderDatabase(QString path, StopCheck stop, const MdbReaderLimits& limits)
        : path_(std::move(path)), stop_(std::move(stop)), limits_(limits) {}

    // Starts the reader over `table` and takes its first frame.
    std::unique_ptr<ReaderRun> open(const QString& table, char* kind, std::vector<Field>* fields, QString* error) {
        auto run = std::make_unique<ReaderRun>(path_, stop_, limits_);
        if (run->start(table) && run->next(kind, fields)) {
            if (*kind == mdbframe::Refused && fields->size() == 1) {
                if (error) *error = fieldText((*fields)[0]);
                return nullptr;
            }
            return run;
        }
        if (error) *error = run->error();
        return nullptr;
    }

    QString source() const override { return kva::db::JobName::fileSource(path_); }

    std::unique_ptr<OldTable> table(const QString& name, QString* error) override {
        char kind = 0;
        std::vector<Field> fields;
        std::unique_ptr<ReaderRun> run = open(name, &kind, &fields, error);
        if (!run) return nullptr;
        bool counted = false;
        const qint64 declared = fields.empty() ? -1 : fieldText(fields[0]).toLongLong(&counted);
        // The rows, then each column's name, type and damage.
        const size_t n = fields.size() / 3;
        QList<OldColumn> columns;
        for (size_t i = 0; counted && n > 0 && fields.size() == 1 + 3 * n && i < n; ++i) {
            bool typed = false;
            const int type = fieldText(fields[1 + n + i]).toInt(&typed);
            if (!typed) break;
            columns.append({fieldText(fields[1 + i]).toLower(), kindOf(type),
                            QString::fromStdString(mdbframe::typeName(type)), fieldText(fields[1 + 2 * n + i])});
        }
        if (kind != mdbframe::Table || !counted || declared < 0 || n == 0 || columns.size() != qsizetype(n)) {
            if (error) *error = path_ + QStringLiteral(": cannot be read: its reader sent a damaged frame");
            return nullptr;
        }
        return std::make_unique<ReaderTable>(std::move(run), declared, std::move(columns));
    }

private:
    QString path_;
    StopCheck stop_;
    MdbReaderLimits limits_;
};

} // namespace

std::unique_ptr<OldDatabase> openMdbDatabase(const QString& path, QString* error, const StopCheck& stop,
                                             const MdbReaderLimits& limits) {
    auto db = std::make_unique<ReaderDatabase>(path, stop, limits);
    // A first reader only checks that the file and its table list read.
    char kind = 0;
    std::vector<Field> fields;
    QString why;
    if (!db->open(QString(), &kind, &fields, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    if (kind != mdbframe::End) {
        if (error) *error = path + QStringLiteral(": cannot be read: its reader sent a damaged frame");
        return nullptr;
    }
    return db;
}

} // namespace gm
