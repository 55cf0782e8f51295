#include "common/runquery.h"

#include "platform/db.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kva {
namespace detail {

// Hand-overs queued to a context's thread and not yet run or dropped, so
// that "nothing running" also means "nothing left to deliver".
std::atomic<int> g_undelivered{0};

struct Undelivered {
    Undelivered() { g_undelivered.fetch_add(1); }
    ~Undelivered() { g_undelivered.fetch_sub(1); }
    Undelivered(const Undelivered&) = delete;
    Undelivered& operator=(const Undelivered&) = delete;
};

struct QueryState {
    std::atomic<bool> stop{false};

    // The context, cleared (under the lock) when it is destroyed, so a
    // delivery never reaches a deleted object.
    QMutex contextMutex;
    QObject* context = nullptr;
    QMetaObject::Connection watch;

    QueryProgress progressFn;
    std::atomic<qint64> progressValue{0}, progressMax{0};
    std::atomic<bool> progressQueued{false};

    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;

    void post(std::function<void()> f) {
        QMutexLocker l(&contextMutex);
        if (!context) return;
        // The count drops when the call has run or Qt dropped it with its
        // receiver: the guard goes with the functor either way.
        QMetaObject::invokeMethod(
            context, [f = std::move(f), pending = std::make_shared<Undelivered>()] { f(); }, Qt::QueuedConnection);
    }
    void finish() {
        {
            std::lock_guard<std::mutex> l(doneMutex);
            done = true;
        }
        doneCv.notify_all();
    }
    void waitDone() {
        std::unique_lock<std::mutex> l(doneMutex);
        doneCv.wait(l, [this] { return done; });
    }
};

namespace {

std::mutex g_runningMutex;
std::vector<std::shared_ptr<QueryState>> g_running;

void track(const std::shared_ptr<QueryState>& s) {
    std::lock_guard<std::mutex> l(g_runningMutex);
    g_running.push_back(s);
}

void untrack(const QueryState* s) {
    std::lock_guard<std::mutex> l(g_runningMutex);
    for (auto it = g_running.begin(); it != g_running.end(); ++it) {
        if (it->get() == s) {
            g_running.erase(it);
            return;
        }
    }
}

std::vector<std::shared_ptr<QueryState>> running() {
    std::lock_guard<std::mutex> l(g_runningMutex);
    return g_running;
}

// No worker may outlive the application object (its connection and the
// driver it uses are gone then).
void watchApplicationEnd() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stopAllQueries(); });
    });
}

} // namespace

QueryHandle startQuery(QObject* context, QueryProgress progress,
                       std::function<std::function<void()>(QueryTask&)> body) {
    auto state = std::make_shared<QueryState>();
    state->context = context;
    state->progressFn = std::move(progress);
    if (context) {
        std::weak_ptr<QueryState> weak = state;
        state->watch = QObject::connect(context, &QObject::destroyed, [weak] {
            if (auto s = weak.lock()) {
                QMutexLocker l(&s->contextMutex);
                s->context = nullptr;
                s->stop = true;
            }
        });
    }
    watchApplicationEnd();
    track(state);

    QThread* worker = QThread::create([state, body = std::move(body)]() mutable {
        std::function<void()> deliver;
        {
            QueryTask task(state);
            deliver = body(task);
        }
        // The job's statements are gone with it; its connection goes now, so
        // a thread id the system reuses never finds a stale connection.
        db::closeThreadConnection();
        state->post(std::move(deliver));
        QObject::disconnect(state->watch);
        untrack(state.get());
        state->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return QueryHandle(state);
}

} // namespace detail

QSqlDatabase QueryTask::db() const { return kva::db::connection(); }

bool QueryTask::stopRequested() const { return state_->stop.load(std::memory_order_relaxed); }

void QueryTask::progress(qint64 value, qint64 maximum) {
    if (!state_->progressFn) return;
    state_->progressValue = value;
    state_->progressMax = maximum;
    if (state_->progressQueued.exchange(true)) return;
    // The report holds the state: the worker may be gone when it runs.
    state_->post([s = state_] {
        s->progressQueued = false;
        s->progressFn(s->progressValue.load(), s->progressMax.load());
    });
}

void QueryTask::post(std::function<void()> f) { state_->post(std::move(f)); }

void QueryHandle::requestStop() const {
    if (state_) state_->stop = true;
}

bool QueryHandle::isRunning() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> l(state_->doneMutex);
    return !state_->done;
}

void QueryHandle::wait() const {
    if (state_) state_->waitDone();
}

void stopAllQueries() {
    const auto all = detail::running();
    for (const auto& s : all) s->stop = true;
    for (const auto& s : all) s->waitDone();
}

bool queriesRunning() { return !detail::running().empty() || detail::g_undelivered.load() > 0; }

void waitForQueries() {
    for (const auto& s : detail::running()) s->waitDone();
}

} // namespace kva
