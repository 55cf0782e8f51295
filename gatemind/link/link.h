#pragma once
// The controller link: one thread that owns the serial line and the
// controller sockets and runs controller jobs on them, one at a time, in
// the order they were submitted.
//
// A job is a plain sequential function `void(JobContext&)`. It sends frames
// through gm::Connect, waits through ctx.link.wait() (the whole time the
// protocol gives each wait, on kva::appClock(), blocking only the link
// thread), reports through ctx.observer and checks ctx.stop where the
// system checks its stop flags.
// It asks the operator nothing; questions come before it is submitted or
// after it has ended.
//
// The UI thread owns the Link object and only submits jobs, sets the link
// settings and raises the stop flags; it never waits on the link thread
// (but for the bounded wait of LinkDatabaseRelease, at a compaction).
#include "gatemind/link/linkstate.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <memory>

namespace gm {

class LinkSession;
class Link;

// The share of the link a door's download gets while a pass goes round
// several doors. The download counts its steps (a pointer query with its
// block, or one record request) and, once the turn is used up, gives the
// link to the next door between two steps: what the door still holds is
// read at its next turn, from the point the database keeps.
struct DoorTurn {
    int steps = 0;     // steps the door may take; 0: as many as its records need
    int used = 0;
    bool cut = false;  // the turn ended before the door's records were all read
    // Counts one step; true when it used the turn up (the turn is then cut).
    bool spend() {
        ++used;
        if (steps > 0 && used >= steps) cut = true;
        return cut;
    }
};

// What one job gets. The state the console once kept in module variables
// for "the door at hand" lives here, per job, and is passed to each step.
struct JobContext {
    LinkSession& link;       // waits, sockets, serial line (link thread only)
    LinkObserver& observer;  // where to report
    StopFlags& stop;
    int readerType = 1;      // the reader type of the door at hand
    int cardLen = 0;         // the card length of the door at hand
    QString doorNo;          // the selected door
    DoorTurn turn;           // the door at hand's turn (no limit outside a pass)
    bool stopped() const { return stop.StopFlag.load(); }
};

class Link : public LinkState {
public:
    using JobFn = std::function<void(JobContext&)>;

    // The observer must outlive the Link or be replaced (setObserver) before
    // it goes (nullptr: reports go nowhere).
    explicit Link(LinkObserver* observer = nullptr);
    // Drops the queued jobs, raises both stop flags, cuts the running job's
    // waits short, lets the job end and stops the thread.
    ~Link();

    // Queues a job; returns its id (ids grow with submission order).
    quint64 submit(const QString& kind, JobFn fn);
    // Queues a job only when no job of this kind is queued or running;
    // returns 0 when it was not queued. Timers use this so nothing piles up.
    quint64 submitUnique(const QString& kind, JobFn fn);
    // A job of this kind is queued or running.
    bool busy(const QString& kind) const;
    // Some job is queued or running: one submitted now waits for it.
    bool busy() const;
    // Blocks until the job has ended or realMs pass, letting the calling
    // thread's events run meanwhile. For tests and shut-down; the UI never
    // calls it while the console runs.
    bool waitFor(quint64 id, int realMs = 60000);
    bool waitIdle(int realMs = 60000);

private:
    class Thread;
    struct Job {
        quint64 id = 0;
        QString kind;
        JobFn fn;
    };
    friend class Thread;

    quint64 enqueue(const QString& kind, JobFn fn, bool unique);

    mutable QMutex queueMutex_;
    QWaitCondition done_;
    QList<Job> queue_;
    QString runningKind_;
    bool running_ = false;
    bool quit_ = false;
    quint64 nextId_ = 1;
    quint64 lastDone_ = 0;
    std::unique_ptr<Thread> thread_;
};

} // namespace gm
