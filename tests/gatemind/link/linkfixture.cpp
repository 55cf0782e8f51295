/*
 * Gives link tests a site with tables, a running link and a loopback server that plays the
 * controller's side. SetUp builds the tables and then the Link; a test adds rows, points the link
 * at a port through PortOverride, and hands work to the link thread with run, which blocks until
 * the job has ended. RawPeer's own thread reads and answers while other threads ask for its state,
 * so mutexes and atomics guard what they share. The trace readers then show what went over the
 * line.
 */
#include "tests/gatemind/link/linkfixture.h"
#include "tests/support/patience.h"

#include "gatemind/link/linkops.h"

#include "common/schema.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace linktest {

RawPeer::RawPeer(const std::string& host, int port, ReplyFn reply) : reply_(std::move(reply)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0) return;
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    // A failed bind or listen leaves listen_ at -1, so ok() is false, no thread starts and the
    // destructor finds nothing to undo.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0) {
        ::close(listen_);
        listen_ = -1;
        return;
    }
    // With port 0 the system picks a free port; reading the address back gives port_ the real
    // number.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
    peerKey_ = kva::addLocalPeer([this] { return busy(); });
}

RawPeer::~RawPeer() {
    // The peer is taken off the list first, so that waits stop asking busy before the object goes;
    // the listening socket closes only after the thread that polls it has ended.
    if (peerKey_) kva::removeLocalPeer(peerKey_);
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
}

std::string RawPeer::received() const {
    std::lock_guard<std::mutex> l(mutex_);
    return received_;
}

void RawPeer::serve() {
    while (!quit_) {
        // Rebuilt each round, since connections come and go; the listener stays at index 0 and the
        // clients follow from 1. The 20 ms limit on poll lets quit_ be noticed on an idle line.
        std::vector<pollfd> fds;
        fds.push_back({listen_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> l(clientsMutex_);
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        {
            // At work from before the first read until the answers are out.
            std::lock_guard<std::mutex> l(clientsMutex_);
            // busy holds the same lock for its whole check. Without it, busy could see handling_
            // still false, then find no unread bytes because they had just been read, and report
            // idle with an answer outstanding.
            handling_ = true;
        }
        if (fds[0].revents & POLLIN) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c >= 0) {
                std::lock_guard<std::mutex> l(clientsMutex_);
                clients_.push_back(c);
                ++connections_;
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // 0 is a closed connection, less is an error. Closing under the lock keeps busy from
            // querying a descriptor that is already closed.
            if (n <= 0) {
                std::lock_guard<std::mutex> l(clientsMutex_);
                ::close(fds[i].fd);
                std::erase(clients_, fds[i].fd);
                continue;
            }
            const std::string chunk(buf, std::size_t(n));
            {
                std::lock_guard<std::mutex> l(mutex_);
                received_ += chunk;
            }
            const std::string out = reply_ ? reply_(chunk) : std::string();
            if (!out.empty()) {
                (void)!::write(fds[i].fd, out.data(), out.size());
                ++replies_;
            }
            // Cleared after each chunk, so answerLater covers only the exchange that called it.
            late_ = false;
        }
        handling_ = false;
    }
    std::lock_guard<std::mutex> l(clientsMutex_);
    for (int c : clients_) ::close(c);
    clients_.clear();
}

bool RawPeer::busy() const {
    std::lock_guard<std::mutex> l(clientsMutex_);
    if (handling_ && !late_) return true;
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) return true;
    for (int c : clients_) {
        int unread = 0;
        if (::ioctl(c, FIONREAD, &unread) == 0 && unread > 0) return true;
    }
    return false;
}

PortOverride::PortOverride(int port) { qputenv("KVA_CTL_PORT", QByteArray::number(port)); }
PortOverride::~PortOverride() { qunsetenv("KVA_CTL_PORT"); }

void LinkTest::SetUp() {
    db = kva::db::connection();
    QString err;
    ASSERT_TRUE(kva::schema::createBaseTables(db, &err)) << err.toStdString();
    ASSERT_TRUE(kva::schema::ensureLoginTables(db, &err)) << err.toStdString();
    // What the login-time upgrade adds and the link reads.
    for (const char* ddl :
         {"ALTER TABLE Door ADD MultiController INTEGER", "ALTER TABLE Door ADD ReaderType INTEGER",
          "CREATE TABLE DoorConnect (DoorNo VARCHAR(3) NOT NULL, DoorName VARCHAR(50), State INTEGER,"
          " StartTime VARCHAR(19))",
          "CREATE UNIQUE INDEX DoorNoKey ON DoorConnect (DoorNo)"}) {
        // The base tables may already have this column, and adding it twice would fail.
        if (QString(ddl).contains("ReaderType") && kva::db::columnExists(db, "Door", "ReaderType")) continue;
        ASSERT_TRUE(kva::db::exec(db, ddl, {}, &err)) << ddl << " " << err.toStdString();
    }
    link = std::make_unique<gm::Link>(&obs);
}

// Ends the link's thread while site, db and obs, which its jobs use, still exist.
void LinkTest::TearDown() { link.reset(); }

void LinkTest::run(const std::function<void(gm::JobContext&)>& fn) {
    const quint64 id = link->submit("test", [&fn](gm::JobContext& c) { fn(c); });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(link->waitFor(id, kva::test::longEnough()));
}

void LinkTest::addDoor(const QString& doorNo, const QString& address, const QString& ip, const QString& channel,
                       int multiController, const QString& description) {
    QString err;
    ASSERT_TRUE(kva::db::exec(db,
                              "INSERT INTO Door (DoorNo, Description, Address, IPphone, Channel, MultiController,"
                              " ReaderType, Holiday) VALUES (?, ?, ?, ?, ?, ?, 9, '00')",
                              {doorNo, description.isEmpty() ? "Door " + doorNo : description, address, ip,
                               channel.isEmpty() ? QVariant() : QVariant(channel), multiController},
                              &err))
        << err.toStdString();
}

QByteArray LinkTest::askModelOnce(int port) {
    // Must stay in scope through the run below, where ConnectAll connects; a failed connection is
    // reported there and leaves reply empty.
    PortOverride over(port);
    addIp("127.0.0.1");
    link->setCommMode(3);
    QByteArray reply;
    run([&](gm::JobContext& ctx) {
        if (!gm::Module1::ConnectAll(ctx)) ADD_FAILURE() << "no connection to port " << port;
        else reply = gm::Connect(ctx).SendCommand(QByteArray("\x06GV01"), "01", 1000, 1);
    });
    return reply;
}

void LinkTest::addIp(const QString& ip) {
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES (?, 'x')", {ip}));
}

QList<QByteArray> LinkTest::lines(const QString& file) const {
    QFile f(site.path(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out = f.readAll().split('\n');
    // A file that ends in a line end splits into its lines plus one empty part; dropping that part
    // makes the size the number of lines, and 0 for an empty file.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

QList<QByteArray> LinkTest::sendTrace() const {
    return lines(kva::appClock().now().toString("yyyyMMdd") + "-SendCommand.txt");
}

QList<QByteArray> LinkTest::onCommTrace() const {
    return lines(kva::appClock().now().toString("yyyyMMdd") + "-OnComm.txt");
}

int LinkTest::outputLines() const {
    int n = 0;
    for (const QByteArray& l : sendTrace())
        if (l.contains("-[Output]-")) ++n;
    return n;
}

bool LinkTest::waitUntil(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time limit, so one that turns true during the last sleep
    // still passes. processEvents delivers what is queued for this thread, which sleeping alone
    // would not.
    while (!cond()) {
        if (t.elapsed() > kva::test::patienceMs(ms)) return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

} // namespace linktest
