#pragma once
// Long queries off the calling thread. runQuery(job, context, then) starts a
// worker thread for the job, which runs there with the worker's own
// connection to the site database (task.db(), one connection per thread).
// That connection is closed when the job returns, before anything else: by
// the time `then` runs, the worker holds no database handle any more. `then`
// receives the job's return value queued on the context object's thread.
//
// Nothing reaches a context that was deleted meanwhile; deleting the context
// also asks the job to stop (task.stopRequested()). The calling thread never
// waits and never pumps events: it just goes on with its own event loop.
//
// Job and then are copied into the worker's function, so they must be
// copyable; the job's result type must be movable.
#include <QObject>
#include <QSqlDatabase>
#include <functional>
#include <memory>
#include <type_traits>

namespace kva {

namespace detail {
struct QueryState;
}

// What a job is handed on its worker thread.
class QueryTask {
public:
    explicit QueryTask(std::shared_ptr<detail::QueryState> state) : state_(std::move(state)) {}
    // This worker's connection to the site database, opened on first use.
    QSqlDatabase db() const;
    // True once the caller asked the job to stop or the context was deleted.
    bool stopRequested() const;
    // Progress for the context's thread. Reports are folded: at most one
    // waits in the queue, and it shows the latest value when it runs.
    void progress(qint64 value, qint64 maximum);
    // Runs f on the context's thread, queued in order with the job's other
    // deliveries and before `then`; dropped when the context is gone.
    void post(std::function<void()> f);

private:
    std::shared_ptr<detail::QueryState> state_;
};

// The caller's side of a running job.
class QueryHandle {
public:
    QueryHandle() = default;
    explicit QueryHandle(std::shared_ptr<detail::QueryState> state) : state_(std::move(state)) {}
    // Asks the job to stop; it ends at its next look at the request.
    void requestStop() const;
    // The worker has not ended yet.
    bool isRunning() const;
    // Blocks until the worker has ended (shut-down and tests only).
    void wait() const;

private:
    std::shared_ptr<detail::QueryState> state_;
};

using QueryProgress = std::function<void(qint64 value, qint64 maximum)>;

namespace detail {
// body runs on the worker and returns what is to run on the context's thread.
QueryHandle startQuery(QObject* context, QueryProgress progress,
                       std::function<std::function<void()>(QueryTask&)> body);
} // namespace detail

template <class Job, class Then>
QueryHandle runQuery(Job job, QObject* context, Then then, QueryProgress progress = {}) {
    using R = std::invoke_result_t<Job&, QueryTask&>;
    auto body = [job = std::move(job), then = std::move(then)](QueryTask& task) mutable -> std::function<void()> {
        if constexpr (std::is_void_v<R>) {
            job(task);
            return [then]() mutable { then(); };
        } else {
            auto result = std::make_shared<R>(job(task));
            return [then, result]() mutable { then(std::move(*result)); };
        }
    };
    return detail::startQuery(context, std::move(progress), std::move(body));
}

// Asks every running job to stop and waits until their workers have ended
// (when the program ends: no worker outlives the application object).
void stopAllQueries();
// Waits until every worker started so far has ended (tests).
void waitForQueries();
// Whether any worker has not ended, or a hand-over it queued (its result or
// a progress report) has not run yet.
bool queriesRunning();

} // namespace kva
