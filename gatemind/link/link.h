#pragma once
// The controller link: one thread that owns the serial line and the
// controller sockets and runs controller jobs on them, one at a time, in
// the order they were submitted.
//
// A job is a plain sequential function `void(JobContext&)`. It sends frames
// through gm::Connect, waits through ctx.link.wait() (the whole prescribed
// time, on kva::appClock(), blocking only the link thread), reports through
// ctx.observer and checks ctx.stop where the system checks its stop flags.
// It asks the operator nothing; questions come before it is submitted or
// after it has ended.
//
// The UI thread owns the Link object and only submits jobs, sets the link
// settings and raises the stop flags; it never waits on the link thread.
#include "gatemind/link/linkobserver.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

namespace gm {

class LinkSession;
class Link;

// The stop requests of the running job (the toolbar's and the command
// window's stop buttons). StopFlag: senders test it before they send;
// StopRev: ends the record downloads and the polling pass. Whoever starts a
// job clears the flag that job's start clears.
struct StopFlags {
    std::atomic<bool> StopFlag{false};
    std::atomic<bool> StopRev{false};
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
    bool stopped() const { return stop.StopFlag.load(); }
};

// One socket element as the UI sees it (element 0 belongs to no controller).
struct SocketInfo {
    QString tag;  // the controller's IP address
    bool connected = false;
};

class Link {
public:
    using JobFn = std::function<void(JobContext&)>;

    // The observer must outlive the Link (nullptr: reports go nowhere).
    explicit Link(LinkObserver* observer = nullptr);
    // Drops the queued jobs, raises both stop flags, cuts the running job's
    // waits short, lets the job end and stops the thread.
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void setObserver(LinkObserver* observer);
    LinkObserver& observer() const;

    // Queues a job; returns its id (ids grow with submission order).
    quint64 submit(const QString& kind, JobFn fn);
    // Queues a job only when no job of this kind is queued or running;
    // returns 0 when it was not queued. Timers use this so nothing piles up.
    quint64 submitUnique(const QString& kind, JobFn fn);
    // A job of this kind is queued or running.
    bool busy(const QString& kind) const;
    // Blocks until the job has ended or realMs pass, letting the calling
    // thread's events run meanwhile. For tests and shut-down; the UI never
    // calls it while the console runs.
    bool waitFor(quint64 id, int realMs = 60000);
    bool waitIdle(int realMs = 60000);

    StopFlags& stop() { return stop_; }
    // The toolbar's stop: raises StopFlag and StopRev.
    void requestStop();

    // ---- link settings (module state, read by the link at every send)
    // CommMode: 1 serial line, 2 modem (its frames go to the serial line),
    // 3 TCP; anything else also means the serial line.
    int commMode() const { return commMode_.load(); }
    void setCommMode(int mode) { commMode_.store(mode); }
    int comPort() const { return comPort_.load(); }
    void setComPort(int port) { comPort_.store(port); }
    // Line kind "232", "485" or "422" ("422": every command goes after a
    // hub-channel selection).
    QString comInterface() const;
    void setComInterface(const QString& kind);
    // The serial settings text ("9600,n,8,1") applied when the port opens.
    QString serialSettings() const;
    void setSerialSettings(const QString& text);
    int tcpLinkMode() const { return tcpLinkMode_.load(); }
    void setTcpLinkMode(int mode) { tcpLinkMode_.store(mode); }
    // Continuous polling (a reconnect that finds the address unusable turns it off).
    bool autoRev() const { return autoRev_.load(); }
    void setAutoRev(bool on) { autoRev_.store(on); }
    // The site's default reader type, the start value of JobContext::readerType.
    int defaultReaderType() const { return defaultReaderType_.load(); }
    void setDefaultReaderType(int type) { defaultReaderType_.store(type); }
    // The controllers' TCP port as the settings give it (0: not given; see
    // controllerPort() for what the sockets then use).
    int controllerPortSetting() const { return controllerPort_.load(); }
    void setControllerPortSetting(int port) { controllerPort_.store(port); }

    // ---- what the UI may read of the link thread's state
    QList<SocketInfo> sockets() const;
    bool serialOpen() const { return serialOpen_.load(); }
    // The TCP connection log, all lines of this run.
    QStringList tcpLog() const;

    // ---- for the link thread (LinkSession)
    // The Link is being destroyed: waits stop short so the running job ends.
    bool quitting() const { return quitting_.load(); }
    void publishSockets(const QList<SocketInfo>& sockets);
    void publishSerialOpen(bool open) { serialOpen_.store(open); }
    void appendTcpLog(const QString& line);

private:
    class Thread;
    struct Job {
        quint64 id = 0;
        QString kind;
        JobFn fn;
    };
    friend class Thread;

    quint64 enqueue(const QString& kind, JobFn fn, bool unique);

    std::atomic<LinkObserver*> observer_{nullptr};
    StopFlags stop_;
    std::atomic<int> commMode_{1};
    std::atomic<int> comPort_{1};
    std::atomic<int> tcpLinkMode_{0};
    std::atomic<bool> autoRev_{false};
    std::atomic<int> defaultReaderType_{1};
    std::atomic<int> controllerPort_{0};
    std::atomic<bool> serialOpen_{false};
    std::atomic<bool> quitting_{false};

    mutable QMutex stateMutex_;
    QString comInterface_ = "232";
    QString serialSettings_;
    QList<SocketInfo> sockets_;
    QStringList tcpLog_;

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
