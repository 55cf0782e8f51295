/*
 * Makes a TCP connection without blocking the event loop and hands the connected descriptor over
 * through made(). start() goes straight to connectTo() for a literal address, or looks the name up
 * and tries its addresses one after another. The socket notifier or the timer then leads to
 * ready() or fail(), and fail() either moves to the next address or emits failed(). A running flag
 * and an attempt number turn callbacks left from an earlier start into no-ops.
 */
#include "gatemind/link/tcpconnect.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace gm {

TcpConnect::TcpConnect(QObject* parent) : QObject(parent) {}

TcpConnect::~TcpConnect() { clear(true); }

void TcpConnect::start(const QString& host, quint16 port) {
    cancel();
    running_ = true;
    port_ = port;
    // Captured by the callbacks: after a cancel() or a second start() the numbers differ, and a
    // late result is dropped.
    const quint64 attempt = ++attempt_;
    QHostAddress address;
    if (address.setAddress(host)) {
        connectTo(address);
        return;
    }
    lookup_ = QHostInfo::lookupHost(host, this, [this, attempt](const QHostInfo& info) {
        if (attempt != attempt_ || !running_) return;
        lookup_ = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            fail(0, info.errorString());
            return;
        }
        // Only a name fills this list; a literal address leaves it empty, so its first failure is
        // final.
        next_ = info.addresses();
        connectTo(next_.takeFirst());
    });
}

void TcpConnect::cancel() {
    clear(true);
    running_ = false;
    next_.clear();
    // Outdates calls already queued, which clear() cannot take back. No signal is emitted for a
    // cancelled attempt.
    ++attempt_;
}

void TcpConnect::connectTo(const QHostAddress& address) {
    const quint16 port = port_;
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&sa);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // toIPv4Address() gives host byte order, hence htonl(); the IPv6 bytes below are already
        // in network order and are copied as they are.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, a.c, sizeof a.c);
        in6->sin6_scope_id = address.scopeId().toUInt();
        len = sizeof(sockaddr_in6);
    }
    // Failures found at once are told from the event loop too, as the
    // others are.
    const auto failLater = [this](int error) {
        QMetaObject::invokeMethod(
            this, [this, error, attempt = attempt_] { if (attempt == attempt_ && running_) fail(error); },
            Qt::QueuedConnection);
    };
    if (len == 0) return failLater(EAFNOSUPPORT);
    fd_ = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return failLater(errno);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), len) < 0 && errno != EINPROGRESS) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(std::exchange(fd_, -1));
        return failLater(error);
    }
    // Made at once or under way: the socket turns writable when it is made
    // or has failed.
    note_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, this);
    connect(note_, &QSocketNotifier::activated, this, &TcpConnect::ready);
    // One timer per address: a name with three silent addresses takes about three times kTimeoutMs
    // to fail.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { fail(ETIMEDOUT); });
    timer_->start(kTimeoutMs);
}

void TcpConnect::ready() {
    if (fd_ < 0) return;
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it. Zero means only that no error is pending, so getpeername()
    // below has to confirm the connection.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    if (error == 0) {
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) {
            // Taken out of fd_ before clearing, so the descriptor stays open and belongs to
            // whoever receives made(). All state is settled before the signal, so a slot may call
            // start() again.
            const int fd = std::exchange(fd_, -1);
            clear(false);
            running_ = false;
            emit made(qintptr(fd));
            return;
        }
        error = errno;
        if (error == ENOTCONN) {
            // Not made yet (a wake-up too early), or made and ended without
            // an error left to read: taken as a reset.
            tcp_info info{};
            socklen_t infoLen = sizeof info;
            if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &infoLen) == 0 && info.tcpi_state == TCP_SYN_SENT)
                return;
            error = ECONNRESET;
        }
    }
    fail(error);
}

// A refusal or timeout moves on to the next address, but a reset ends the whole attempt even with
// addresses left. clear() must come first, because connectTo() overwrites the descriptor, notifier
// and timer members.
void TcpConnect::fail(int error, const QString& why) {
    clear(true);
    const bool reset = error == ECONNRESET || error == EPIPE;
    if (!reset && !next_.isEmpty()) {
        connectTo(next_.takeFirst());
        return;
    }
    next_.clear();
    running_ = false;
    emit failed(why.isEmpty() ? qt_error_string(error) : why, error, reset);
}

// Drops what belongs to one address and the pending lookup, but not next_ or running_, so fail()
// can carry on. Each member is reset, so a repeated call does nothing. Pass false only once the
// descriptor has been taken out of fd_.
void TcpConnect::clear(bool closeDescriptor) {
    if (note_) {
        // It may be the one whose signal runs now.
        note_->setEnabled(false);
        note_->deleteLater();
        note_ = nullptr;
    }
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    if (lookup_ >= 0) QHostInfo::abortHostLookup(std::exchange(lookup_, -1));
    if (closeDescriptor && fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace gm
