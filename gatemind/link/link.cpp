/*
 * Runs submitted jobs one at a time on a dedicated thread. Callers append to a queue under
 * queueMutex_ and wake the thread, which takes the first job, runs it with the lock released and
 * then records its id as the last one done. The same mutex guards the running flag, the quit flag
 * and the ids, so busy() and waitFor() see a consistent picture. Destruction sets the quit flag,
 * drops the queue and waits for the thread to end.
 */
#include "gatemind/link/link.h"

#include "gatemind/link/linksession.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <exception>

namespace gm {

// The link thread. Its loop runs the queued jobs one after the other; with
// nothing queued it sleeps in the thread's event dispatcher, so socket and
// serial events between jobs are still handled. Jobs are not events: a wait
// inside a job lets this thread's events run without ever starting the next
// job, so nothing re-enters.
class Link::Thread : public QThread {
public:
    explicit Thread(Link& owner) : owner_(owner) { setObjectName("kva-link"); }

    void wake() {
        // There is no dispatcher until the thread has started; nothing is lost then, as run()
        // looks at the queue before it sleeps.
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(this)) d->wakeUp();
    }

protected:
    void run() override {
        {
            // Built inside run() so that it lives on the link thread, and scoped so that it is
            // gone before the thread's database connection is closed.
            LinkSession session(owner_);
            for (;;) {
                Job job;
                {
                    QMutexLocker l(&owner_.queueMutex_);
                    if (owner_.quit_) break;
                    if (!owner_.queue_.isEmpty()) {
                        job = owner_.queue_.takeFirst();
                        // Set under the same lock that takes the job out, so busy() cannot find it
                        // neither queued nor running.
                        owner_.running_ = true;
                        owner_.runningKind_ = job.kind;
                    }
                }
                if (job.fn) {
                    runJob(session, job);
                    continue;
                }
                if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
                    d->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
                else
                    msleep(1);
            }
        }
        kva::db::closeThreadConnection();
    }

private:
    void runJob(LinkSession& session, Job& job) {
        JobContext ctx{session, owner_.observer(), owner_.stop(), owner_.defaultReaderType(), 0, QString(), {}};
        session.jobStarts();
        // An exception leaving run() would end the program. Caught here, it is logged and the job
        // still counts as done, so waiters are released.
        try {
            job.fn(ctx);
        } catch (const std::exception& e) {
            kva::logError("link job " + job.kind, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            kva::logError("link job " + job.kind, "unknown failure");
        }
        job.fn = nullptr; // captured state dies on the link thread, before the job counts as done
        QMutexLocker l(&owner_.queueMutex_);
        owner_.running_ = false;
        owner_.runningKind_.clear();
        owner_.lastDone_ = job.id;
        owner_.done_.wakeAll();
    }

    Link& owner_;
};

Link::Link(LinkObserver* observer) : LinkState(observer) {
    thread_ = std::make_unique<Thread>(*this);
    thread_->start();
}

Link::~Link() {
    {
        QMutexLocker l(&queueMutex_);
        quit_ = true;
        setQuitting();
        queue_.clear();
        stop_.StopFlag = true;
        stop_.StopRev = true;
        thread_->wake();
    }
    // Waits with the mutex released: the running job needs it to finish, and holding it here would
    // deadlock.
    thread_->wait();
}

quint64 Link::enqueue(const QString& kind, JobFn fn, bool unique) {
    QMutexLocker l(&queueMutex_);
    // An empty function is refused because run() takes a job without one to mean an empty queue.
    if (quit_ || !fn) return 0;
    if (unique) {
        if (running_ && runningKind_ == kind) return 0;
        for (const Job& j : queue_)
            if (j.kind == kind) return 0;
    }
    const quint64 id = nextId_++;
    queue_.append(Job{id, kind, std::move(fn)});
    thread_->wake();
    return id;
}

quint64 Link::submit(const QString& kind, JobFn fn) { return enqueue(kind, std::move(fn), false); }

quint64 Link::submitUnique(const QString& kind, JobFn fn) { return enqueue(kind, std::move(fn), true); }

bool Link::busy(const QString& kind) const {
    QMutexLocker l(&queueMutex_);
    if (running_ && runningKind_ == kind) return true;
    for (const Job& j : queue_)
        if (j.kind == kind) return true;
    return false;
}

bool Link::busy() const {
    QMutexLocker l(&queueMutex_);
    return running_ || !queue_.isEmpty();
}

bool Link::waitFor(quint64 id, int realMs) {
    QDeadlineTimer deadline(realMs);
    for (;;) {
        {
            QMutexLocker l(&queueMutex_);
            // Jobs run in id order, so a last id of 7 proves that 5 has ended too. An id of 0,
            // from a job that was not queued, returns true at once.
            if (lastDone_ >= id) return true;
            if (deadline.hasExpired()) return false;
            // Waits in slices of 2 ms so that the caller's events are handled in between.
            done_.wait(&queueMutex_, QDeadlineTimer(2));
            if (lastDone_ >= id) return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool Link::waitIdle(int realMs) {
    quint64 last;
    {
        QMutexLocker l(&queueMutex_);
        // The newest id handed out so far; jobs submitted during the wait are not waited for.
        last = nextId_ - 1;
    }
    return waitFor(last, realMs);
}

} // namespace gm
