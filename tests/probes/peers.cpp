/*
 * Supplies the far ends of the terminal tests' links and the wait that drives them. The TCP peer
 * receives and answers from socket signals, so it needs a running event loop, which waitUntil
 * provides. The pseudo-terminal has no signals: readBytes polls its master side from inside
 * waitUntil, so the terminal under test keeps running meanwhile.
 */
#include "tests/probes/peers.h"
#include "tests/support/patience.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace probes::test {

bool waitUntil(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    // Tested before the clock, so a condition that already holds returns true without running any
    // events.
    while (!cond()) {
        if (t.elapsed() > kva::test::patienceMs(ms)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TcpPeer::TcpPeer(std::function<QByteArray(const QByteArray&)> reply) : reply_(std::move(reply)) {
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* s = server_.nextPendingConnection();
        if (client_) client_->deleteLater();
        client_ = s;
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            const QByteArray data = s->readAll();
            received_.append(data);
            if (reply_) {
                const QByteArray answer = reply_(data);
                if (!answer.isEmpty()) s->write(answer);
            }
        });
    });
}

void TcpPeer::write(const QByteArray& data) {
    if (client_) {
        client_->write(data);
        client_->flush();
    }
}

void TcpPeer::dropClient() {
    if (!client_) return;
    client_->disconnectFromHost();
    client_->deleteLater();
    client_ = nullptr;
}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slave_ = QString::fromLocal8Bit(ptsname(master_));
    // Without O_NONBLOCK, drain() would hang once the master has nothing left to read.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() { goAway(); }

void Pty::goAway() {
    if (master_ >= 0) ::close(master_);
    // Lets the destructor follow an earlier call without closing the descriptor twice.
    master_ = -1;
}

QByteArray Pty::drain() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, n);
            continue;
        }
        break;
    }
    return std::exchange(pending_, QByteArray());
}

QByteArray Pty::readBytes(int n, int ms) {
    QByteArray got;
    waitUntil([&] {
        // Each pass adds what came: a timeout returns fewer than n bytes, a large read may return
        // more.
        got.append(drain());
        return got.size() >= n;
    }, ms);
    return got;
}

void Pty::write(const QByteArray& data) {
    // Counts partial writes: if 4096 of 10000 bytes go, the next write starts at offset 4096 with
    // 5904 left.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(master_, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
        } else if (errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);  // the reader has not caught up
        } else if (errno != EINTR) {
            break;
        }
    }
}

} // namespace probes::test
