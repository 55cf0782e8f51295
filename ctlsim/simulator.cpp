#include "ctlsim/simulator.h"

#include "platform/clock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace ctlsim {

LineConfig& SimConfig::addTcpLine(std::string name, std::string host, int port) {
    LineConfig l;
    l.name = std::move(name);
    l.kind = LineConfig::Kind::Tcp;
    l.host = std::move(host);
    l.port = port;
    lines.push_back(l);
    return lines.back();
}

LineConfig& SimConfig::addPtyLine(std::string name, std::string link) {
    LineConfig l;
    l.name = std::move(name);
    l.kind = LineConfig::Kind::Pty;
    l.ptyLink = std::move(link);
    lines.push_back(l);
    return lines.back();
}

ControllerConfig& SimConfig::addController(ControllerConfig c) {
    controllers.push_back(std::move(c));
    return controllers.back();
}

namespace {

qint64 monoMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c <= 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct OutChunk {
    qint64 due = 0;
    qint64 heldUntil = -1;  // on the fault clock (SimConfig::faultClock); -1: not held
    std::string bytes;
    std::size_t off = 0;
    bool drop = false;  // close (TCP) or cut (pty) after dropAt bytes
    std::size_t dropAt = 0;
    long noiseLeft = 0;  // noise still to follow the bytes (-1: no end), drawn a piece at a time
    std::uint32_t noiseState = 0;
    std::function<void(qint64)> onSent{};
    const Controller* from = nullptr;  // the controller whose reply it is (none: the hub's)
    bool late = false;  // held back by a fault's delay: not under way until it is due
};

// Bytes one connection may write in one turn of the loop, so an endless
// stream to a fast reader never keeps the loop from its other lines.
constexpr std::size_t kWritePerTurn = 256 * 1024;

} // namespace

struct Line {
    LineConfig cfg;
    int listenFd = -1;
    int boundPort = 0;
    int ptyMaster = -1;
    int ptySlaveHeld = -1;
    // Opens and closes of the slave by clients (inotify), and how many of
    // their opens are still held: an open counts until the last descriptor
    // that shares it (a duplicate, a child's copy) is closed.
    int ptyWatch = -1;
    int ptyClients = 0;
    std::string slavePath;
    std::vector<Controller*> controllers;
    int channel = -1;
    std::set<int> silentChannels;  // hub channels that neither answer nor switch
    bool dropRequested = false;
    std::string sendRequested;  // bytes to put on the line toward the console (sendOnLine)
    struct After {
        std::string bytes;
        int times = -1;  // frames it still follows (-1: every one)
    };
    std::map<std::string, After> afterFrames;  // by address: bytes that follow each frame to it (sendAfterFrames)
    enum class Plug { None, Out, In };
    Plug plugRequested = Plug::None;  // unplugLine / plugLineIn, done at the end of a turn
    std::string plugError;
    double msPerByte() const { return cfg.baud > 0 ? 10000.0 / cfg.baud : 0.0; }
};

struct Conn {
    int fd = -1;
    bool pty = false;
    Line* line = nullptr;
    FrameSplitter split;
    std::deque<OutChunk> out;
    double nextByteAt = 0;  // paced lines: when the next byte may leave
    bool blocked = false;   // the last write would have blocked
    bool dead = false;
};

struct Simulator::Impl {
    SimConfig cfg;
    mutable std::mutex m;
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<std::unique_ptr<Controller>> controllers;
    std::map<std::string, Controller*> byName;
    std::vector<std::unique_ptr<Conn>> conns;  // touched by the loop thread only
    std::map<Controller*, qint64> nextGenerated;
    // Swipes planned on the fault clock (planSwipe), by when they land.
    std::multimap<qint64, std::pair<Controller*, Swipe>> planned;
    std::mt19937 rng{20260105};
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::condition_variable plugged;  // a plug request done (with m)

    QDateTime now() const { return cfg.now ? cfg.now() : kva::appClock().now(); }
    // The fault clock: the steady clock's `steady` unless the config names one.
    qint64 faultNow(qint64 steady) const { return cfg.faultClock ? cfg.faultClock() : steady; }
    void trace(const std::string& s) const {
        if (cfg.trace) cfg.trace(s);
    }
    Line* line(const std::string& name, std::optional<LineConfig::Kind> kind = std::nullopt) const {
        for (const auto& l : lines)
            if ((name.empty() || l->cfg.name == name) && (!kind || l->cfg.kind == *kind)) return l.get();
        return nullptr;
    }
    Controller* ctl(const std::string& name) const {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
    void wakeUp() const {
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] auto r = ::write(wake[1], &c, 1);
        }
    }

    bool openLine(Line& l, std::string* error);
    void addPtyConn(Line& l);
    void closePty(Line& l);
    bool readClientOpens(Line& l);
    void followClients(Line& l);
    void replug();
    bool plug(const std::string& name, Line::Plug how, std::string* error);
    void closeAll();
    void run();
    void dispatch(Conn& c, const std::string& raw, qint64 now);
    void enqueue(Conn& c, qint64 due, std::string bytes, bool drop = false, std::size_t dropAt = 0);
    void enqueue(Conn& c, qint64 due, Action&& a);
    void flushOut(Conn& c, qint64 now);
    void generate(qint64 now);
    void landPlanned(qint64 now);
    bool plannedDue(qint64 now) const { return !planned.empty() && planned.begin()->first <= faultNow(now); }
    qint64 nextDeadline(qint64 now) const;
    bool ready(const OutChunk& o, qint64 now) const {
        return o.due <= now && (o.heldUntil < 0 || o.heldUntil <= faultNow(now));
    }
    bool busy() const;
    int peerKey = 0;  // in kva's local peers while running
};

bool Simulator::Impl::openLine(Line& l, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + l.cfg.name + ": " + what + ": " + std::strerror(errno);
        return false;
    };
    if (l.cfg.kind == LineConfig::Kind::Tcp) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail("socket");
        l.listenFd = fd;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(l.cfg.port));
        if (::inet_pton(AF_INET, l.cfg.host.c_str(), &a.sin_addr) != 1) {
            errno = EINVAL;
            return fail("bad address " + l.cfg.host);
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0)
            return fail("bind " + l.cfg.host + ":" + std::to_string(l.cfg.port));
        if (::listen(fd, 16) < 0) return fail("listen");
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        l.boundPort = ntohs(a.sin_port);
        return true;
    }
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return fail("posix_openpt");
    l.ptyMaster = m;
    if (::grantpt(m) < 0 || ::unlockpt(m) < 0) return fail("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(m, name, sizeof name) != 0) return fail("ptsname");
    l.slavePath = name;
    // Holding the slave open keeps the master readable while no client has
    // it open, and lets its line settings be made raw once for every client.
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0) return fail("open " + l.slavePath);
    l.ptySlaveHeld = s;
    termios t{};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(s, TCSANOW, &t);
    setNonBlocking(m);
    // Made after the held slave, which it thus does not count.
    l.ptyWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (l.ptyWatch < 0) return fail("inotify_init1");
    if (::inotify_add_watch(l.ptyWatch, name, IN_OPEN | IN_CLOSE) < 0) return fail("inotify_add_watch " + l.slavePath);
    l.ptyClients = 0;
    if (!l.cfg.ptyLink.empty()) {
        struct stat st{};
        if (::lstat(l.cfg.ptyLink.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                return fail("link " + l.cfg.ptyLink + " exists and is no link");
            }
            ::unlink(l.cfg.ptyLink.c_str());
        }
        if (::symlink(name, l.cfg.ptyLink.c_str()) < 0) return fail("symlink " + l.cfg.ptyLink);
    }
    return true;
}

void Simulator::Impl::closeAll() {
    for (auto& c : conns)
        if (!c->pty && c->fd >= 0) ::close(c->fd);
    conns.clear();
    for (auto& l : lines) {
        if (l->listenFd >= 0) ::close(l->listenFd);
        l->listenFd = -1;
        closePty(*l);
    }
    for (int& fd : wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// The pseudo-terminal's side of the line, and its symbolic link while it
// still leads there.
void Simulator::Impl::closePty(Line& l) {
    if (l.ptyMaster >= 0) ::close(l.ptyMaster);
    if (l.ptyWatch >= 0) ::close(l.ptyWatch);
    if (l.ptySlaveHeld >= 0) ::close(l.ptySlaveHeld);
    if (!l.cfg.ptyLink.empty() && !l.slavePath.empty()) {
        char target[256] = {};
        const ssize_t n = ::readlink(l.cfg.ptyLink.c_str(), target, sizeof target - 1);
        if (n > 0 && l.slavePath == std::string(target, std::size_t(n))) ::unlink(l.cfg.ptyLink.c_str());
    }
    l.ptyMaster = l.ptySlaveHeld = l.ptyWatch = -1;
    l.ptyClients = 0;
    l.slavePath.clear();
}

// Reads what the line's clients did with its slave since the last look:
// true when one of their opens was let go (or the kernel dropped events, and
// none is known to be held).
bool Simulator::Impl::readClientOpens(Line& l) {
    alignas(inotify_event) char buf[4096];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(l.ptyWatch, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
            if (e->mask & IN_OPEN) ++l.ptyClients;
            if ((e->mask & IN_CLOSE) && l.ptyClients > 0) {
                --l.ptyClients;
                closed = true;
            }
            if (e->mask & IN_Q_OVERFLOW) {
                l.ptyClients = 0;
                closed = true;
            }
            i += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return closed;
}

// A client's exclusive use of the line (TIOCEXCL, which a serial-port
// client sets at its open) lasts while it holds the line and ends with its
// last descriptor, as it does at a real device's last close. A
// pseudo-terminal keeps it while any side is open, and this simulator holds
// the slave, so it is let go here once the last open of a client is.
void Simulator::Impl::followClients(Line& l) {
    if (l.ptyWatch < 0 || l.ptySlaveHeld < 0) return;
    bool closed = readClientOpens(l);
    while (closed && l.ptyClients == 0) {
        int exclusive = 0;
        if (::ioctl(l.ptySlaveHeld, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
        ::ioctl(l.ptySlaveHeld, TIOCNXCL);
        // A client that opened the line after the events were read may have
        // made it exclusive before it was let go: its open is read now, and
        // the line is its alone again, as it asked (the flag comes back only
        // for a client that did not ask it when one opens in that instant).
        closed = readClientOpens(l);
        if (l.ptyClients > 0) {
            ::ioctl(l.ptySlaveHeld, TIOCEXCL);
            return;
        }
    }
}

void Simulator::Impl::addPtyConn(Line& l) {
    auto c = std::make_unique<Conn>();
    c->fd = l.ptyMaster;
    c->pty = true;
    c->line = &l;
    conns.push_back(std::move(c));
}

// The plug requests, on the loop thread at the end of a turn (with m held),
// when no pointer into conns is kept.
void Simulator::Impl::replug() {
    for (auto& up : lines) {
        Line& l = *up;
        if (l.plugRequested == Line::Plug::None) continue;
        l.plugError.clear();
        if (l.plugRequested == Line::Plug::Out) {
            std::erase_if(conns, [&](const std::unique_ptr<Conn>& c) { return c->pty && c->line == &l; });
            closePty(l);
            trace(l.cfg.name + " unplugged");
        } else if (l.ptyMaster < 0) {
            if (openLine(l, &l.plugError)) {
                addPtyConn(l);
                trace(l.cfg.name + " plugged in at " + l.slavePath);
            } else {
                closePty(l);
            }
        }
        l.plugRequested = Line::Plug::None;
    }
    plugged.notify_all();
}

bool Simulator::Impl::plug(const std::string& name, Line::Plug how, std::string* error) {
    std::unique_lock lock(m);
    Line* l = line(name, LineConfig::Kind::Pty);
    if (!l || l->cfg.name != name) return false;
    l->plugRequested = how;
    wakeUp();
    plugged.wait(lock, [&] { return l->plugRequested == Line::Plug::None || stopping; });
    if (!l->plugError.empty()) {
        if (error) *error = l->plugError;
        return false;
    }
    return l->plugRequested == Line::Plug::None;
}

void Simulator::Impl::enqueue(Conn& c, qint64 due, std::string bytes, bool drop, std::size_t dropAt) {
    OutChunk o;
    o.due = due;
    o.bytes = std::move(bytes);
    o.drop = drop;
    o.dropAt = std::min(dropAt, o.bytes.size());
    c.out.push_back(std::move(o));
}

void Simulator::Impl::enqueue(Conn& c, qint64 due, Action&& a) {
    enqueue(c, due, std::move(a.reply), a.drop, a.dropAfter);
    OutChunk& o = c.out.back();
    o.noiseLeft = a.noiseBytes;
    o.noiseState = a.noiseState;
    o.onSent = std::move(a.onSent);
}

void Simulator::Impl::dispatch(Conn& c, const std::string& raw, qint64 now) {
    Line& l = *c.line;
    const Frame f = parseFrame(raw);
    trace(l.cfg.name + " <- " + escaped(raw));
    // On a paced line the reply cannot start before the frame has arrived.
    const qint64 arrived = now + qint64(std::ceil(l.msPerByte() * double(raw.size())));
    const qint64 faultNow = this->faultNow(now);
    if (f.hubChannel >= 0) {
        if (!l.cfg.hub) return;
        if (l.silentChannels.count(f.hubChannel)) {
            trace(l.cfg.name + " hub: channel " + std::to_string(f.hubChannel) + " silent");
            return;
        }
        l.channel = f.hubChannel;
        std::string code = raw;
        while (!code.empty() && (code.back() == CR || code.back() == LF)) code.pop_back();
        enqueue(c, arrived, code + "\r\n");
        trace(l.cfg.name + " hub -> " + escaped(code + "\r\n"));
        return;
    }
    if (l.cfg.hub && l.channel < 0) return;
    if (const auto after = l.afterFrames.find(f.address); after != l.afterFrames.end()) {
        trace(l.cfg.name + " -> " + escaped(after->second.bytes) + " (put on the line after the frame)");
        enqueue(c, arrived, after->second.bytes);
        if (after->second.times > 0 && --after->second.times == 0) l.afterFrames.erase(after);
    }
    for (Controller* ctl : l.controllers) {
        const ControllerConfig& cc = ctl->config();
        if (l.cfg.hub && cc.channel != l.channel) continue;
        if (cc.address != f.address) continue;
        Action a = ctl->handle(f, faultNow);
        if (a.answered) {
            if (!a.before.empty()) {
                trace(l.cfg.name + " " + cc.name + " -> " + escaped(a.before) + " (damaged, ahead of the reply)");
                enqueue(c, arrived, std::exchange(a.before, {}));
                c.out.back().from = ctl;
            }
            trace(l.cfg.name + " " + cc.name + " -> " + escaped(a.reply) +
                  (a.delayMs ? " (after " + std::to_string(a.delayMs) + " ms)" : std::string()) +
                  (a.drop ? " (dropped after " + std::to_string(a.dropAfter) + " bytes)" : std::string()) +
                  (a.noiseBytes < 0   ? std::string(" (then noise without end)")
                   : a.noiseBytes > 0 ? " (then " + std::to_string(a.noiseBytes) + " bytes of noise)"
                                      : std::string()));
            // On the fault clock a delay holds the reply until that clock
            // has passed it.
            const int delay = a.delayMs;
            // A rest the line loses: only the first bytes go out.
            if (a.pauseAfter > 0 && a.pauseMs < 0) {
                trace(l.cfg.name + " " + cc.name + " loses all but its first " + std::to_string(a.pauseAfter) +
                      " byte(s)");
                a.reply.resize(a.pauseAfter);
                a.pauseAfter = 0;
                a.pauseMs = 0;
            }
            // The rest of a reply that stalls on its way (its last byte, or
            // all after its first bytes), held behind it.
            const int lastByte = a.pauseAfter > 0 ? a.pauseMs : a.reply.size() > 1 ? a.lastByteMs : 0;
            std::string last;
            if (lastByte > 0) {
                const std::size_t keep = a.pauseAfter > 0 ? a.pauseAfter : a.reply.size() - 1;
                last = a.reply.substr(keep);
                a.reply.resize(keep);
            }
            enqueue(c, cfg.faultClock ? arrived : arrived + delay, std::move(a));
            c.out.back().from = ctl;
            c.out.back().late = delay > 0;
            if (cfg.faultClock && delay > 0) c.out.back().heldUntil = faultNow + delay;
            if (lastByte > 0) {
                // The held byte, with what follows it from this controller
                // behind it.
                trace(l.cfg.name + " " + cc.name + " holds its last " + std::to_string(last.size()) + " byte(s) " +
                      std::to_string(lastByte) + " ms");
                enqueue(c, cfg.faultClock ? arrived : arrived + delay + lastByte, std::move(last));
                c.out.back().from = ctl;
                c.out.back().late = true;
                if (cfg.faultClock) c.out.back().heldUntil = faultNow + delay + lastByte;
            }
        } else if (a.drop) {
            trace(l.cfg.name + " " + cc.name + " drops the connection");
            if (c.pty) continue;
            enqueue(c, cfg.faultClock ? arrived : arrived + a.delayMs, std::string(), true, 0);
            c.out.back().late = a.delayMs > 0;
            if (cfg.faultClock && a.delayMs > 0) c.out.back().heldUntil = faultNow + a.delayMs;
        }
    }
}

void Simulator::Impl::flushOut(Conn& c, qint64 now) {
    const double msPerByte = c.line->msPerByte();
    std::size_t written = 0;
    while (!c.out.empty() && !c.dead) {
        // A reply that waits does not hold up another controller's on the
        // same line: the first reply ready whose controller has nothing
        // before it goes first, unless one has begun to go out.
        const auto ready = [&](const OutChunk& o) { return this->ready(o, now); };
        if (!ready(c.out.front()) && c.out.front().off == 0) {
            std::set<const Controller*> waiting;
            for (std::size_t i = 0; i < c.out.size(); ++i) {
                const OutChunk& o = c.out[i];
                if (o.from && !waiting.count(o.from) && ready(o)) {
                    std::rotate(c.out.begin(), c.out.begin() + std::ptrdiff_t(i), c.out.begin() + std::ptrdiff_t(i) + 1);
                    break;
                }
                waiting.insert(o.from);
            }
        }
        OutChunk& o = c.out.front();
        if (!ready(o) && o.off == 0) return;
        if (o.off >= o.bytes.size() && o.noiseLeft != 0) {
            if (written >= kWritePerTurn) return;  // the next turn goes on
            const std::size_t n = o.noiseLeft < 0 ? 4096 : std::size_t(std::min(o.noiseLeft, 4096L));
            o.bytes = lineNoise(n, o.noiseState);
            o.off = 0;
            if (o.noiseLeft > 0) o.noiseLeft -= long(n);
        }
        const std::size_t limit = o.drop ? o.dropAt : o.bytes.size();
        std::size_t want = limit - std::min(limit, o.off);
        if (msPerByte > 0 && want > 0) {
            if (c.nextByteAt < double(o.due)) c.nextByteAt = double(o.due);
            const double allowed = std::floor((double(now) - c.nextByteAt) / msPerByte) + 1;
            if (allowed < 1) return;
            want = std::min(want, std::size_t(allowed));
        }
        if (want > 0) {
            const ssize_t n = ::write(c.fd, o.bytes.data() + o.off, want);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    c.blocked = true;
                    return;
                }
                c.dead = !c.pty;
                c.out.clear();
                return;
            }
            c.blocked = false;
            o.off += std::size_t(n);
            written += std::size_t(n);
            if (msPerByte > 0) c.nextByteAt += double(n) * msPerByte;
        }
        if (o.off < limit) {
            if (msPerByte == 0) c.blocked = true;
            return;
        }
        if (o.noiseLeft != 0) continue;
        const bool drop = o.drop;
        const auto sent = std::move(o.onSent);
        c.out.pop_front();
        if (sent) sent(now);
        if (drop && !c.pty) {
            c.dead = true;
            c.out.clear();
        }
    }
}

void Simulator::Impl::generate(qint64 now) {
    for (auto& up : controllers) {
        Controller* ctl = up.get();
        const ControllerConfig& cc = ctl->config();
        if (cc.generateEverySec <= 0) continue;
        auto it = nextGenerated.find(ctl);
        auto schedule = [&] {
            std::uniform_real_distribution<double> spread(0.5, 1.5);
            nextGenerated[ctl] = now + qint64(spread(rng) * cc.generateEverySec * 1000.0);
        };
        if (it == nextGenerated.end()) {
            if (cc.generateAfterSec >= 0) nextGenerated[ctl] = now + qint64(cc.generateAfterSec) * 1000;
            else schedule();
            continue;
        }
        if (it->second > now) continue;
        std::string card;
        const int n = cc.cardDigits;
        if (!cc.demoCards.empty()) {
            card = cc.demoCards[std::uniform_int_distribution<std::size_t>(0, cc.demoCards.size() - 1)(rng)];
        } else {
            std::uniform_int_distribution<int> digit(0, 9);
            for (int i = 0; i < std::max(n, 4); ++i) card += char('0' + digit(rng));
        }
        std::uniform_int_distribution<int> pct(0, 99);
        char kind = ctl->swipeKind();
        if (pct(rng) < cc.onlinePercent) kind = 'I';
        const int reader = pct(rng) % 4;
        const bool exit = pct(rng) % 2 == 1;
        // The controller judges the card by what was uploaded to it: a card
        // it does not hold, or one outside its time zones, is refused.
        const Swipe s = ctl->recordedSwipe(card, {}, kind, reader, exit);
        const bool stored = ctl->addSwipe(s);
        trace(cc.name + (stored ? " swipe " : " memory full, lost swipe ") + s.card + " kind " + s.kind +
              " status " + s.status);
        schedule();
    }
}

void Simulator::Impl::landPlanned(qint64 now) {
    while (plannedDue(now)) {
        auto [ctl, swipe] = std::move(planned.begin()->second);
        planned.erase(planned.begin());
        const bool stored = ctl->addSwipe(swipe);
        trace(ctl->config().name + (stored ? " planned swipe " : " memory full, lost planned swipe ") + swipe.card);
    }
}

qint64 Simulator::Impl::nextDeadline(qint64 now) const {
    qint64 next = now + 200;
    for (const auto& c : conns) {
        if (!c->out.empty() && !c->blocked) {
            // The first reply due that may go (as flushOut lets them: the
            // first, or the first of a controller with nothing before it,
            // unless the first has begun to go out); a clock that jumps is
            // looked at every millisecond while a reply waits on it. One
            // behind a reply that waits is not due before that one goes:
            // the turn would come round at once, again and again.
            qint64 due = std::numeric_limits<qint64>::max();
            std::vector<const Controller*> waiting;
            for (std::size_t i = 0; i < c->out.size(); ++i) {
                const OutChunk& o = c->out[i];
                const bool mayGo = i == 0 || (c->out.front().off == 0 && o.from &&
                                              std::find(waiting.begin(), waiting.end(), o.from) == waiting.end());
                if (mayGo) due = std::min(due, o.heldUntil >= 0 ? std::max(o.due, now + 1) : o.due);
                waiting.push_back(o.from);
            }
            if (c->line->msPerByte() > 0) due = std::max(due, qint64(std::ceil(c->nextByteAt)));
            next = std::min(next, due);
        }
        if (c->split.hasPartial()) next = std::min(next, c->split.lastByteMs() + cfg.idleFlushMs);
    }
    for (const auto& [ctl, t] : nextGenerated) next = std::min(next, t);
    // On the steady clock a planned swipe is a deadline; a fault clock of
    // its own wakes the loop when a peer's wait finds one due (busy).
    if (!planned.empty() && !cfg.faultClock) next = std::min(next, planned.begin()->first);
    for (const auto& ctl : controllers)
        if (const qint64 due = ctl->nextSwipeDue(); due >= 0) next = std::min(next, due);
    return std::max(next, now);
}

void Simulator::Impl::run() {
    std::vector<pollfd> pfds;
    std::vector<Conn*> pconn;
    std::vector<Line*> plisten;
    char buf[4096];
    while (!stopping) {
        pfds.clear();
        pconn.clear();
        plisten.clear();
        pfds.push_back({wake[0], POLLIN, 0});
        for (auto& l : lines)
            if (l->listenFd >= 0) {
                pfds.push_back({l->listenFd, POLLIN, 0});
                plisten.push_back(l.get());
            }
        const std::size_t connBase = pfds.size();
        for (auto& c : conns) {
            pfds.push_back({c->fd, short(POLLIN | (c->blocked ? POLLOUT : 0)), 0});
            pconn.push_back(c.get());
        }
        // A client's open or close of a pseudo-terminal line wakes the loop.
        for (auto& l : lines)
            if (l->ptyWatch >= 0) pfds.push_back({l->ptyWatch, POLLIN, 0});
        qint64 now = monoMs();
        int timeout;
        {
            std::lock_guard lock(m);
            timeout = int(nextDeadline(now) - now);
        }
        ::poll(pfds.data(), pfds.size(), timeout);
        if (stopping) break;
        now = monoMs();

        std::lock_guard lock(m);
        for (auto& l : lines) followClients(*l);
        if (pfds[0].revents & POLLIN)
            while (::read(wake[0], buf, sizeof buf) > 0) {
            }
        for (auto& l : lines) {
            if (!l->dropRequested) continue;
            l->dropRequested = false;
            for (auto& c : conns)
                if (c->line == l.get() && !c->pty) c->dead = true;
        }
        for (auto& l : lines) {
            if (l->sendRequested.empty()) continue;
            const std::string bytes = std::exchange(l->sendRequested, std::string());
            trace(l->cfg.name + " sent by the test: " + bytes);
            for (auto& c : conns)
                if (c->line == l.get() && !c->dead) enqueue(*c, now, bytes);
        }
        for (std::size_t i = 0; i < plisten.size(); ++i) {
            if (!(pfds[1 + i].revents & POLLIN)) continue;
            for (;;) {
                const int fd = ::accept4(plisten[i]->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                // Each write leaves as it is made, as a converter sends what
                // its controller hands it: a reply written behind another one
                // is not held back for the first one's acknowledgement.
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                auto c = std::make_unique<Conn>();
                c->fd = fd;
                c->line = plisten[i];
                trace(plisten[i]->cfg.name + " connected");
                conns.push_back(std::move(c));
            }
        }
        for (std::size_t i = 0; i < pconn.size(); ++i) {
            Conn& c = *pconn[i];
            const short re = pfds[connBase + i].revents;
            if (re & POLLOUT) c.blocked = false;
            if (!(re & (POLLIN | POLLHUP | POLLERR))) continue;
            for (;;) {
                const ssize_t n = ::read(c.fd, buf, sizeof buf);
                if (n > 0) {
                    c.split.feed(std::string_view(buf, std::size_t(n)), now);
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    if (!c.pty) {
                        c.dead = true;
                        trace(c.line->cfg.name + " disconnected");
                    }
                }
                break;
            }
            while (auto frame = c.split.next()) dispatch(c, *frame, now);
        }
        for (auto& c : conns)
            if (auto frame = c->split.flushIdle(now, cfg.idleFlushMs)) dispatch(*c, *frame, now);
        generate(now);
        landPlanned(now);
        for (auto& c : conns) flushOut(*c, now);
        // After the writes: a swipe due at once after a "CI" reply lands
        // before the next frame is read.
        for (auto& ctl : controllers)
            for (const std::string& card : ctl->landDueSwipes(now))
                trace(ctl->config().name + " planned swipe " + card);
        for (auto& c : conns)
            if (c->dead && !c->pty && c->fd >= 0) {
                ::close(c->fd);
                c->fd = -1;
            }
        std::erase_if(conns, [](const std::unique_ptr<Conn>& c) { return c->dead && !c->pty; });
        replug();
    }
    // A plug request that came as the loop stopped waits no longer.
    std::lock_guard lock(m);
    plugged.notify_all();
}

// At work on what it was sent: a connection waiting to be taken, input not
// read yet, a frame begun (taken as it is after the idle time), or a reply
// under way: one that is due (a fault's delay has passed) and not written
// yet. Noise without end is no reply under way. Called with m held.
bool Simulator::Impl::busy() const {
    // A swipe due lands before the console's clock moves on.
    if (plannedDue(monoMs())) {
        wakeUp();
        return true;
    }
    for (const auto& l : lines) {
        if (l->listenFd < 0) continue;
        pollfd p{l->listenFd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) return true;
    }
    const qint64 now = monoMs();
    for (const auto& c : conns) {
        if (c->dead || c->fd < 0) continue;
        // A poll, not a count of the bytes waiting: on a pseudo-terminal what
        // the other side wrote reaches us later, unless a poll fetches it.
        pollfd p{c->fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) return true;
        if (c->split.hasPartial()) return true;
        // A reply that waits behind one its controller holds back (or, the
        // hub's, behind any) is not under way yet (flushOut's order).
        std::set<const Controller*> held;
        for (const OutChunk& o : c->out) {
            const bool behind = o.from ? held.count(o.from) > 0 : !held.empty();
            const bool goes = o.off > 0 || ((!o.late || ready(o, now)) && !behind);
            if (goes && o.noiseLeft >= 0) return true;
            if (!goes) held.insert(o.from);
        }
    }
    return false;
}

Simulator::Simulator(SimConfig config) : d_(std::make_unique<Impl>()) { d_->cfg = std::move(config); }

Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string* error) {
    if (running_) return true;
    auto& d = *d_;
    d.lines.clear();
    d.controllers.clear();
    d.byName.clear();
    d.conns.clear();
    d.nextGenerated.clear();
    for (const LineConfig& lc : d.cfg.lines) {
        if (d.line(lc.name)) {
            if (error) *error = "line " + lc.name + " is named twice";
            return false;
        }
        auto l = std::make_unique<Line>();
        l->cfg = lc;
        d.lines.push_back(std::move(l));
    }
    for (ControllerConfig cc : d.cfg.controllers) {
        Line* l = d.line(cc.line);
        if (!l || cc.line.empty()) {
            if (error) *error = "controller " + cc.name + ": no line named \"" + cc.line + "\"";
            d.lines.clear();
            d.controllers.clear();
            d.byName.clear();
            return false;
        }
        if (d.byName.count(cc.name)) {
            if (error) *error = "controller " + cc.name + " is named twice";
            d.lines.clear();
            d.controllers.clear();
            d.byName.clear();
            return false;
        }
        if (cc.address.size() == 1) cc.address = "0" + cc.address;
        auto c = std::make_unique<Controller>(cc, [impl = &d] { return impl->now(); });
        l->controllers.push_back(c.get());
        d.byName[cc.name] = c.get();
        d.controllers.push_back(std::move(c));
    }
    if (::pipe2(d.wake, O_NONBLOCK | O_CLOEXEC) < 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    for (auto& l : d.lines) {
        if (!d.openLine(*l, error)) {
            d.closeAll();
            return false;
        }
        if (l->ptyMaster >= 0) d.addPtyConn(*l);
    }
    d.stopping = false;
    d.thread = std::thread([&d] { d.run(); });
    d.peerKey = kva::addLocalPeer([&d] {
        std::lock_guard lock(d.m);
        return d.busy();
    });
    running_ = true;
    return true;
}

void Simulator::stop() {
    if (!running_) return;
    kva::removeLocalPeer(d_->peerKey);
    d_->stopping = true;
    d_->wakeUp();
    if (d_->thread.joinable()) d_->thread.join();
    d_->closeAll();
    running_ = false;
}

std::string Simulator::ptyPath(const std::string& line) const {
    std::lock_guard lock(d_->m);
    const Line* l = d_->line(line, LineConfig::Kind::Pty);
    return l ? l->slavePath : std::string();
}

Endpoint Simulator::tcpEndpoint(const std::string& line) const {
    std::lock_guard lock(d_->m);
    const Line* l = d_->line(line, LineConfig::Kind::Tcp);
    return l ? Endpoint{l->cfg.host, l->boundPort} : Endpoint{};
}

std::vector<std::string> Simulator::lineNames() const {
    std::lock_guard lock(d_->m);
    std::vector<std::string> out;
    for (const auto& l : d_->cfg.lines) out.push_back(l.name);
    return out;
}

std::vector<std::string> Simulator::controllerNames() const {
    std::lock_guard lock(d_->m);
    std::vector<std::string> out;
    for (const auto& c : d_->cfg.controllers) out.push_back(c.name);
    return out;
}

bool Simulator::addSwipe(const std::string& name, const Swipe& s) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    return c && c->addSwipe(s);
}

bool Simulator::swipeCard(const std::string& name, const std::string& card, const std::string& status, int reader,
                          Swipe* made) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (!c) return false;
    const Swipe s = c->recordedSwipe(card, status, c->swipeKind(), reader);
    if (made) *made = s;
    const bool stored = c->addSwipe(s);
    d_->trace(name + (stored ? " swipe " : " memory full, lost swipe ") + s.card + " kind " + s.kind + " status " +
              s.status);
    return stored;
}

bool Simulator::enrolCard(const std::string& name, const std::string& card, char kind, long afterRead) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->enrol(card, kind, afterRead);
    return c != nullptr;
}

bool Simulator::clearMemory(const std::string& name) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->clearMemory();
    return c != nullptr;
}

bool Simulator::setFaults(const std::string& name, const Faults& f) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setFaults(f);
    return c != nullptr;
}

bool Simulator::setClockOffsetMs(const std::string& name, qint64 ms) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setClockOffsetMs(ms);
    return c != nullptr;
}

bool Simulator::setParameterBlock(const std::string& name, const std::string& block) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setParameterBlock(block);
    return c != nullptr;
}

bool Simulator::setRecordBase(const std::string& name, int base) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setRecordBase(base);
    return c != nullptr;
}

bool Simulator::setCiImmediate(const std::string& name, bool on) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setCiImmediate(on);
    return c != nullptr;
}

bool Simulator::setSwipeAfterCi(const std::string& name, int ms) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->setSwipeAfterCiMs(ms);
    return c != nullptr;
}

bool Simulator::addSwipeAfterCi(const std::string& name, const Swipe& swipe, int ms) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (c) c->addSwipeAfterCi(swipe, ms);
    return c != nullptr;
}

bool Simulator::planSwipe(const std::string& name, const Swipe& swipe, qint64 atMs) {
    std::lock_guard lock(d_->m);
    Controller* c = d_->ctl(name);
    if (!c) return false;
    d_->planned.emplace(atMs, std::pair{c, swipe});
    d_->wakeUp();
    return true;
}

bool Simulator::hasController(const std::string& name) const {
    std::lock_guard lock(d_->m);
    return d_->ctl(name) != nullptr;
}

ControllerState Simulator::state(const std::string& name) const {
    std::lock_guard lock(d_->m);
    const Controller* c = d_->ctl(name);
    return c ? c->snapshot() : ControllerState{};
}

int Simulator::hubChannel(const std::string& line) const {
    std::lock_guard lock(d_->m);
    const Line* l = d_->line(line);
    return l ? l->channel : -1;
}

bool Simulator::setChannelSilent(const std::string& line, int channel, bool silent) {
    std::lock_guard lock(d_->m);
    Line* l = d_->line(line);
    if (!l || !l->cfg.hub) return false;
    if (silent) l->silentChannels.insert(channel);
    else l->silentChannels.erase(channel);
    return true;
}

void Simulator::dropConnections(const std::string& line) {
    {
        std::lock_guard lock(d_->m);
        Line* l = d_->line(line);
        if (l) l->dropRequested = true;
    }
    d_->wakeUp();
}

bool Simulator::unplugLine(const std::string& line) {
    return running_ && d_->plug(line, Line::Plug::Out, nullptr);
}

bool Simulator::plugLineIn(const std::string& line, std::string* error) {
    return running_ && d_->plug(line, Line::Plug::In, error);
}

bool Simulator::sendOnLine(const std::string& line, const std::string& bytes) {
    {
        std::lock_guard lock(d_->m);
        Line* l = d_->line(line);
        if (!l) return false;
        l->sendRequested += bytes;
    }
    d_->wakeUp();
    return true;
}

bool Simulator::sendAfterFrames(const std::string& line, const std::string& address, const std::string& bytes,
                                int times) {
    std::lock_guard lock(d_->m);
    Line* l = d_->line(line);
    if (!l) return false;
    if (bytes.empty() || times == 0) l->afterFrames.erase(address);
    else l->afterFrames[address] = {bytes, times};
    return true;
}

int Simulator::connectionCount(const std::string& line) const {
    std::lock_guard lock(d_->m);
    int n = 0;
    for (const auto& c : d_->conns)
        if (c->line->cfg.name == line && !c->pty && !c->dead) ++n;
    if (const Line* l = d_->line(line, LineConfig::Kind::Pty)) n += l->ptyClients;
    return n;
}

std::size_t Simulator::repliesWaiting(const std::string& line) const {
    std::lock_guard lock(d_->m);
    std::size_t n = 0;
    for (const auto& c : d_->conns)
        if (c->line->cfg.name == line && !c->dead) n += c->out.size();
    return n;
}

QDateTime Simulator::now() const { return d_->now(); }

} // namespace ctlsim
