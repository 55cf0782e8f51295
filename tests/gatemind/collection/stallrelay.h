#pragma once
// A TCP relay between the console and a controller, on loopback, that stands
// for a network path which stalls: once the console has sent a given number
// of requests (ENQ frames), every byte of every connection, both ways, is
// held for a while on the given clock, then delivered in order, as TCP
// delivers what it kept repeating once the path carries again. A side that
// closed meanwhile is closed on the other side only after the bytes it sent
// before its close have arrived there, as its FIN would. Or, cut: once the
// path is back the controller gets what was held, but the console's
// connection is reset (a router that forgot it), so the controller's
// answers to it are lost. Or, stalls again: once the path is back it carries
// a few of the controller's answers, then stalls once more.
//
// Or, closing: it stands for a converter that takes each connection and
// closes it (or resets it), at once or as soon as the console's first bytes
// came on it, passing nothing on (a few bytes of its own sent first, if
// asked).
//
// Or, holding line feeds: each LF the controller sends is held a while, and
// what follows it with it.
//
// The relay is a local peer of the console's clock: while bytes it may pass
// now are on their way through it, a wait of the console's waits for them,
// however slowly a loaded machine runs the relay; bytes the stall holds are
// not waited for (the console's clock has to move for them).
#include "platform/clock.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace coltest {

class StallRelay {
public:
    // Relays to 127.0.0.1:upstreamPort; `clock` in milliseconds (the
    // console's clock, so the stall lasts as many of its waits as it says).
    StallRelay(int upstreamPort, std::function<qint64()> clock) : upstream_(upstreamPort), clock_(std::move(clock)) {}
    ~StallRelay() { stop(); }
    StallRelay(const StallRelay&) = delete;
    StallRelay& operator=(const StallRelay&) = delete;

    bool start() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listen_ < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(listen_, 16) < 0) return false;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        live_ = {listen_};
        thread_ = std::thread([this] { run(); });
        peerKey_ = kva::addLocalPeer([this] { return busy(); });
        return true;
    }
    void stop() {
        if (peerKey_) kva::removeLocalPeer(std::exchange(peerKey_, 0));
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& p : pipes_) {
            if (p->down >= 0) ::close(p->down);
            if (p->up >= 0) ::close(p->up);
        }
        pipes_.clear();
        for (int fd : closers_) ::close(fd);
        closers_.clear();
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
    }
    int port() const { return port_; }

    // The stall starts at the console's request after the `requests`th and
    // lasts `ms` on the clock; `cut`: then the console's connection is reset.
    // A request is a frame that starts with `lead` (ENQ: a record request).
    void stallAfter(int requests, qint64 ms, bool cut = false, char lead = '\x05') {
        std::lock_guard l(m_);
        stallAfter_ = requests;
        stallMs_ = ms;
        cut_ = cut;
        lead_ = lead;
    }
    // Each LF the controller sends reaches the console `ms` on the clock
    // after it came, and what follows it waits behind it.
    void holdLineFeeds(qint64 ms) {
        std::lock_guard l(m_);
        lfHoldMs_ = ms;
    }
    // Once the stall is over the path carries `answers` of the controller's
    // answers (each begins with STX), then stalls again for `ms`, from the
    // first byte of the next.
    void stallAgainAfter(int answers, qint64 ms) {
        std::lock_guard l(m_);
        againAfter_ = answers;
        againMs_ = ms;
    }
    // The requests the console has sent into the relay, held or not.
    int requestsIn() const {
        std::lock_guard l(m_);
        return requestsIn_;
    }
    // From now on each connection the console makes is taken and closed,
    // AtOnce or OnTheRequest (once the console's first bytes came on it);
    // No: relayed again. With `reset` it is reset (RST) rather than closed.
    // `greeting`: bytes it sends on each connection as it takes it.
    enum class Closing { No, AtOnce, OnTheRequest };
    void closeEachConnection(Closing how, bool reset = false, std::string greeting = {}) {
        std::lock_guard l(m_);
        closing_ = how;
        reset_ = reset;
        greeting_ = std::move(greeting);
    }
    // The connections taken and closed so.
    int connectionsClosed() const {
        std::lock_guard l(m_);
        return closed_;
    }
    // Whether the stall (and the one after it) has come and gone.
    bool stallOver() const {
        std::lock_guard l(m_);
        return stallEnd_ >= 0 && !stalled_;
    }

private:
    struct Pipe {
        int down = -1, up = -1;       // the console's side, the controller's
        std::string toUp, toDown;     // held or not yet written
        bool downEof = false, upEof = false;
        bool upShut = false;
        bool dead = false;
    };

    // At work: bytes it may pass now are held in it, or unread on a socket.
    bool busy() {
        std::lock_guard w(work_);
        if (held_) {
            std::lock_guard l(m_);
            const bool lfPasses = lfHeldUntil_ < 0 || clock_() >= lfHeldUntil_;
            if ((!stalled_ || clock_() >= stallEnd_) && lfPasses) return true;
        }
        std::vector<pollfd> fds;
        for (int fd : live_) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0) return false;
        for (const pollfd& f : fds)
            if (f.revents & POLLIN) return true;
        return false;
    }

    static void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

    // Counts the console's requests in bytes about to go up; the stall
    // starts at the first byte of the request after the stallAfter_th, and
    // those bytes are held. Returns how many of `bytes` may pass now.
    std::size_t passing(const std::string& bytes) {
        std::lock_guard l(m_);
        if (stalled_ || stallAfter_ < 0 || stallEnd_ >= 0) return stalled_ ? 0 : bytes.size();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != lead_) continue;
            if (++requests_ > stallAfter_) {
                stalled_ = true;
                stallEnd_ = clock_() + stallMs_;
                return i;
            }
        }
        return bytes.size();
    }
    // The same for the controller's bytes about to go down: once the stall
    // is over, the answer after the againAfter_th starts the second stall.
    std::size_t passingDown(const std::string& bytes) {
        std::lock_guard l(m_);
        if (stalled_) return 0;
        return lineFeedsPassing(bytes, againPassing(bytes));
    }
    std::size_t againPassing(const std::string& bytes) {
        if (againMs_ <= 0 || stallEnd_ < 0 || again_) return bytes.size();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\x02') continue;
            if (++answersDown_ > againAfter_) {
                stalled_ = true;
                again_ = true;
                stallEnd_ = clock_() + againMs_;
                return i;
            }
        }
        return bytes.size();
    }
    // Of the first n bytes, those before the next LF held (the LF at the
    // front is let go once its time is up).
    std::size_t lineFeedsPassing(const std::string& bytes, std::size_t n) {
        if (lfHoldMs_ <= 0) return n;
        std::size_t from = 0;
        if (lfHeldUntil_ >= 0) {
            if (clock_() < lfHeldUntil_) return 0;
            lfHeldUntil_ = -1;
            from = 1;
        }
        for (std::size_t i = from; i < n; ++i) {
            if (bytes[i] != '\n') continue;
            lfHeldUntil_ = clock_() + lfHoldMs_;
            return i;
        }
        return n;
    }
    bool stalled() {
        std::lock_guard l(m_);
        if (stalled_ && clock_() >= stallEnd_) {
            stalled_ = false;
            cutNow_ = cut_;
        }
        return stalled_;
    }

    // Closes a connection the converter takes and drops: with a FIN, or
    // reset.
    void end(int fd) {
        bool reset = false;
        {
            std::lock_guard l(m_);
            reset = reset_;
        }
        if (reset) {
            linger l0{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l0, sizeof l0);
        }
        ::close(fd);
    }

    static bool writeOut(int fd, std::string& buf) {
        while (!buf.empty()) {
            const ssize_t n = ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            buf.erase(0, std::size_t(n));
        }
        return true;
    }

    void run() {
        char buf[4096];
        while (!stopping_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (auto& p : pipes_) {
                fds.push_back({p->down, short(p->downEof ? 0 : POLLIN), 0});
                fds.push_back({p->up, short(p->upEof ? 0 : POLLIN), 0});
            }
            const std::size_t closersAt = fds.size(), closersPolled = closers_.size();
            for (int fd : closers_) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 1);
            // What it does with what came is one step to busy().
            std::lock_guard w(work_);
            const std::size_t polled = pipes_.size();  // those accepted now are read next turn
            for (std::size_t i = closersPolled; i-- > 0;) {
                if (!(fds[closersAt + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                while (::recv(closers_[i], buf, sizeof buf, 0) > 0) {
                }
                {
                    std::lock_guard l(m_);
                    ++closed_;
                }
                end(closers_[i]);
                closers_.erase(closers_.begin() + long(i));
            }
            if (fds[0].revents & POLLIN) {
                for (;;) {
                    const int down = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (down < 0) break;
                    Closing how = Closing::No;
                    std::string greeting;
                    {
                        std::lock_guard l(m_);
                        how = closing_;
                        greeting = greeting_;
                        if (how == Closing::AtOnce) ++closed_;
                    }
                    if (how != Closing::No && !greeting.empty()) writeOut(down, greeting);
                    if (how == Closing::AtOnce) {
                        end(down);
                        continue;
                    }
                    if (how == Closing::OnTheRequest) {
                        closers_.push_back(down);
                        continue;
                    }
                    const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    a.sin_port = htons(uint16_t(upstream_));
                    if (up < 0 || ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
                        ::close(down);
                        if (up >= 0) ::close(up);
                        continue;
                    }
                    nonBlocking(up);
                    auto p = std::make_unique<Pipe>();
                    p->down = down;
                    p->up = up;
                    pipes_.push_back(std::move(p));
                }
            }
            // Read everything that came, both ways.
            for (std::size_t i = 0; i < polled; ++i) {
                Pipe& p = *pipes_[i];
                const auto readAll = [&](int fd, bool& eof, std::string& into, bool keep) {
                    for (;;) {
                        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                        if (n > 0) {
                            if (keep) into.append(buf, std::size_t(n));
                            continue;
                        }
                        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) eof = true;
                        break;
                    }
                };
                if (!p.downEof && (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const std::size_t before = p.toUp.size();
                    readAll(p.down, p.downEof, p.toUp, true);
                    std::lock_guard l(m_);
                    requestsIn_ += int(std::count(p.toUp.begin() + long(before), p.toUp.end(), '\x05'));
                }
                // What the controller sends to a console that has closed is lost.
                if (!p.upEof && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                    readAll(p.up, p.upEof, p.toDown, !p.downEof);
            }
            // Deliver what may pass.
            bool cutting = false;
            {
                std::lock_guard l(m_);
                cutting = std::exchange(cutNow_, false);
            }
            for (auto& pp : pipes_) {
                Pipe& p = *pp;
                if (cutting && !stalled()) {
                    // The controller gets what was held; the console's side
                    // is reset, and what the controller answers is lost.
                    writeOut(p.up, p.toUp);
                    p.toDown.clear();
                    linger l0{1, 0};
                    ::setsockopt(p.down, SOL_SOCKET, SO_LINGER, &l0, sizeof l0);
                    ::close(p.down);
                    p.down = -1;
                    p.downEof = true;
                    p.dead = false;
                    continue;
                }
                if (!stalled()) {
                    std::string now = p.toUp.substr(0, passing(p.toUp));
                    p.toUp.erase(0, now.size());
                    if (!writeOut(p.up, now)) p.dead = true;
                    p.toUp.insert(0, now);
                }
                if (!stalled()) {
                    if (p.downEof && p.toUp.empty() && !p.upShut) {
                        ::shutdown(p.up, SHUT_WR);
                        p.upShut = true;
                    }
                    if (!p.downEof) {
                        std::string now = p.toDown.substr(0, passingDown(p.toDown));
                        p.toDown.erase(0, now.size());
                        if (!writeOut(p.down, now)) p.dead = true;
                        p.toDown.insert(0, now);
                    }
                    if (p.downEof) p.toDown.clear();
                    if (p.upEof && p.toDown.empty() && !p.downEof) {
                        ::shutdown(p.down, SHUT_RDWR);
                        p.dead = true;
                    }
                    if (p.downEof && p.upEof) p.dead = true;
                }
            }
            for (auto& p : pipes_)
                if (p->dead || (p->down < 0 && p->upEof)) {
                    if (p->down >= 0) ::close(p->down);
                    ::close(p->up);
                    p->down = p->up = -1;
                    p->dead = true;
                }
            std::erase_if(pipes_, [](const std::unique_ptr<Pipe>& p) { return p->dead; });
            held_ = false;
            live_ = closers_;
            live_.push_back(listen_);
            for (const auto& p : pipes_) {
                held_ = held_ || !p->toUp.empty() || (!p->downEof && !p->toDown.empty());
                if (!p->downEof) live_.push_back(p->down);
                if (!p->upEof) live_.push_back(p->up);
            }
        }
    }

    const int upstream_;
    const std::function<qint64()> clock_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Pipe>> pipes_;  // the relay thread's
    int peerKey_ = 0;
    // Taken by the relay thread while it works on what came, and by busy().
    std::mutex work_;
    bool held_ = false;      // bytes in the relay, as it left them
    std::vector<int> live_;  // the sockets it reads
    mutable std::mutex m_;
    int stallAfter_ = -1;
    qint64 stallMs_ = 0;
    int requests_ = 0;
    bool stalled_ = false;
    qint64 stallEnd_ = -1;
    bool cut_ = false, cutNow_ = false;
    int requestsIn_ = 0;
    int againAfter_ = 0, answersDown_ = 0;
    qint64 againMs_ = 0;
    bool again_ = false;  // the second stall has begun
    Closing closing_ = Closing::No;
    bool reset_ = false;
    std::string greeting_;
    char lead_ = '\x05';
    qint64 lfHoldMs_ = 0;
    qint64 lfHeldUntil_ = -1;  // the LF at the front of what goes down waits until then
    int closed_ = 0;
    std::vector<int> closers_;  // the relay thread's: connections closed once bytes come on them
};

} // namespace coltest
