/*
 * Drives one non-blocking descriptor, a TCP socket or a pseudo-terminal, as if it blocked, with
 * every wait a poll that has a time limit. connectTcp or openPty sets fd_, which send and the
 * reads then share; the public reads are one readLoop with different stop rules. The wire
 * functions only build strings, for the caller to pass to send or exchange.
 */
#include "ctlsim/testclient.h"

#include "ctlsim/frame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace ctlsim {

namespace {
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TestClient::~TestClient() { close(); }

// The source is left with -1, so its destructor does not close the descriptor this object now
// owns.
TestClient::TestClient(TestClient&& o) noexcept : fd_(o.fd_), closed_(o.closed_) { o.fd_ = -1; }

TestClient& TestClient::operator=(TestClient&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        closed_ = o.closed_;
        o.fd_ = -1;
    }
    return *this;
}

void TestClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Any earlier connection is closed first, and fd_ is set only on success, so after a failure
// isOpen() is false.
bool TestClient::connectTcp(const std::string& host, int port, int timeoutMs) {
    close();
    closed_ = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        ::close(fd);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        // The connect is still under way. The socket turns writable when it fails as well as when
        // it succeeds, so SO_ERROR has to tell which.
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err) {
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    return true;
}

bool TestClient::openPty(const std::string& path) {
    close();
    closed_ = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Without raw mode the terminal could echo bytes or translate CR and LF, and frames would
    // arrive altered.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIFLUSH);
    fd_ = fd;
    return true;
}

bool TestClient::send(std::string_view bytes) {
    if (fd_ < 0) return false;
    std::size_t off = 0;
    // Two seconds for the whole call, however many partial writes it takes.
    const long long end = nowMs() + 2000;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + off, bytes.size() - off);
        if (n > 0) {
            off += std::size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && nowMs() < end) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        return false;
    }
    return true;
}

std::string TestClient::readLoop(int timeoutMs, int quietMs, std::string_view end) {
    std::string got;
    if (fd_ < 0) return got;
    const long long deadline = nowMs() + timeoutMs;
    char buf[4096];
    for (;;) {
        const long long now = nowMs();
        long long wait = deadline - now;
        // With timeoutMs 2000 and quietMs 60, a first byte at 300 ms cuts the next wait from 1700
        // to 60 ms. The deadline still holds, so a line that never goes quiet ends the read at
        // 2000 ms.
        if (quietMs > 0 && !got.empty()) wait = std::min<long long>(wait, quietMs);
        if (wait <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(wait));
        if (r <= 0) {
            if (quietMs > 0 && !got.empty()) break;  // the line went quiet
            continue;
        }
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, std::size_t(n));
            // Searches all of `got`, as `end` may be split between two reads. Bytes that came
            // after it stay in the result.
            if (!end.empty() && got.find(end) != std::string::npos) break;
            continue;
        }
        // Zero is the end of the stream; other errors mean a dead line. What had arrived before is
        // still returned.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed_ = true;
            break;
        }
    }
    return got;
}

std::string TestClient::readFor(int ms) { return readLoop(ms, 0, {}); }

std::string TestClient::readUntil(std::string_view end, int timeoutMs) { return readLoop(timeoutMs, 0, end); }

std::string TestClient::readReply(int timeoutMs, int quietMs) { return readLoop(timeoutMs, quietMs, {}); }

std::string TestClient::exchange(std::string_view frame, int timeoutMs, int quietMs) {
    // A failed send and a reply that never came both give an empty string.
    if (!send(frame)) return {};
    return readReply(timeoutMs, quietMs);
}

namespace wire {

std::string query(char lead, std::string_view command, std::string_view address) {
    std::string f(1, lead);
    f += command;
    f += address;
    return f;
}

std::string setting(char lead, std::string_view command, std::string_view address, std::string_view fields,
                    std::string_view trailer) {
    std::string f = query(lead, command, address);
    f += fields;
    f += trailer;
    f += "\r\n";
    return f;
}

// Keeps the field five characters wide: 42 gives "00042", 123456 keeps its last five digits,
// "23456".
static std::string five(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05ld", v);
    std::string s(buf);
    return s.substr(s.size() - 5);
}

std::string gv(std::string_view a) { return query(ACK, "GV", a); }
std::string ci(std::string_view a) { return query(ACK, "CI", a); }
std::string receive(std::string_view a) { return query(ENQ, "DO", a); }
std::string receiveGo(std::string_view a) { return query(ENQ, "GO", a); }
// du("01", 42) gives BS, then "DU01R00042GGG" and CR LF.
std::string du(std::string_view a, long end) { return setting(BS, "DU", a, "R" + five(end), "GGG"); }
std::string duRest(std::string_view a) { return setting(BS, "DU", a, "RTTTTT", "GGG"); }
std::string bcSet(std::string_view a, long p) { return setting(BEL, "BC", a, "R" + five(p), "GGG"); }
std::string bcReset(std::string_view a) { return setting(BEL, "BC", a, "RAAAAA", "GGG"); }
std::string openDoor(std::string_view a) { return query(ACK, "DO", a); }
std::string refuse(std::string_view a) { return query(ACK, "NG", a); }

} // namespace wire

} // namespace ctlsim
