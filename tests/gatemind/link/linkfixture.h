#pragma once
// A fresh site with the tables the link reads, a Link with a recording
// observer, a raw loopback peer that keeps the exact bytes it receives, and
// readers of the trace files.
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "tests/support/testsite.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

// A TCP server on a loopback address, served by its own thread: keeps every
// byte it receives and answers each received chunk through `reply`. It is a
// local peer (kva::addLocalPeer): a wait on the fake clock waits for its
// answer.
class RawPeer {
public:
    using ReplyFn = std::function<std::string(const std::string& chunk)>;
    RawPeer(const std::string& host, int port, ReplyFn reply);
    ~RawPeer();
    bool ok() const { return listen_ >= 0; }
    int port() const { return port_; }
    std::string received() const;
    int connections() const { return connections_.load(); }
    // Replies written so far (each counted once the write has returned).
    int replies() const { return replies_.load(); }
    // Called by `reply` when it holds its answer back on purpose (it comes
    // after its exchange): no wait waits for that answer.
    void answerLater() { late_ = true; }

private:
    void serve();
    // Still at work on what it was sent (a connection not taken, input not
    // read, an answer not written).
    bool busy() const;
    int listen_ = -1;
    int port_ = 0;
    ReplyFn reply_;
    std::atomic<bool> quit_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> replies_{0};
    mutable std::mutex mutex_;
    std::string received_;
    mutable std::mutex clientsMutex_;  // clients_ and the start of handling_
    std::vector<int> clients_;
    std::atomic<bool> handling_{false}, late_{false};
    int peerKey_ = 0;
    std::thread thread_;
};

// Points the link's controller port at `port` for one test.
class PortOverride {
public:
    explicit PortOverride(int port);
    ~PortOverride();
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fn as one job on the link thread and waits for it.
    void run(const std::function<void(gm::JobContext&)>& fn);
    // Door row with the columns the link reads.
    void addDoor(const QString& doorNo, const QString& address, const QString& ip = QString(),
                 const QString& channel = QString(), int multiController = 0, const QString& description = QString());
    void addIp(const QString& ip);
    // Over TCP to a peer on 127.0.0.1:port, the model query to address 01
    // once, with a one-second wait: the reply.
    QByteArray askModelOnce(int port);
    // The lines of a trace file in the site folder.
    QList<QByteArray> lines(const QString& file) const;
    QList<QByteArray> sendTrace() const;
    QList<QByteArray> onCommTrace() const;
    int outputLines() const;
    // Waits (letting events run) until cond holds.
    static bool waitUntil(const std::function<bool()>& cond, int ms = 5000);

    kva::test::TestSite site;
    QSqlDatabase db;
    gm::RecordingObserver obs;
    std::unique_ptr<gm::Link> link;
};

} // namespace linktest
