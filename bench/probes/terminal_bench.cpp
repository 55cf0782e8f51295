// The Netprobe window while a peer sends long replies: a loopback peer on a
// thread of its own sends replies of 64 KiB (every byte value, so most show
// as escapes and each line is cut), each once the line of the one before is
// in the list, to a window whose list already holds nearly its 1,000 lines.
// Figures: the longest stall of the window's event loop and its median gap
// (the gaps of a 0-ms timer from the first reply's sending until the last
// reply's line is in and drawn), and the peak memory of the run. Each run is
// a child process on the offscreen platform; median of the runs (three
// unless told). Ends with one line per goal, as scripts/bench.sh prints them:
//   ratio <name> <median> goal < <value> holds|missed (<low> to <high> over <n> runs)
//
//   bin/terminal_bench [runs]
#include "platform/msgbox.h"
#include "probes/lib/frmmain.h"
#include "probes/lib/terminal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <semaphore>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBursts = 30;
constexpr double kStallGoalMs = 500;
constexpr double kPeakGoalMb = 100;

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "terminal_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// Reply k: its number first, then every byte value in turn up to 64 KiB.
QByteArray burst(int k) {
    QByteArray b = "B" + QByteArray::number(k) + "|";
    while (b.size() < probes::kReplyCap) b.append(char(b.size() % 256));
    return b;
}

// A loopback listener; once a client is in, send(k) has the peer's thread
// write reply k to it whole.
class Peer {
public:
    Peer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            fail("no loopback listener");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Peer() {
        next_ = kBursts;  // nothing more to send
        go_.release();
        thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    void send(int k) {
        next_ = k;
        go_.release();
    }

private:
    void run() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        for (;;) {
            go_.acquire();
            if (next_ >= kBursts) break;
            const QByteArray b = burst(next_);
            for (qsizetype sent = 0; sent < b.size();) {
                const ssize_t n = ::send(client, b.constData() + sent, size_t(b.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
        }
        ::close(client);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::binary_semaphore go_{0};
    std::atomic<int> next_{0};
};

// One run: prints "<longest gap ms> <median gap ms> <peak MB> <ticks>".
int child(int argc, char** argv) {
    QApplication app(argc, argv);
    kva::setMsgBoxHandler([](const kva::MsgBoxCall& c) -> int { fail("a message box: " + c.prompt); });
    Peer peer;
    probes::frmMain form(probes::ProbeKind::Netprobe);
    form.show();
    form.txtIP->setText("127.0.0.1");
    form.txtPortNo->setText(QString::number(peer.port()));
    form.CmdConnect->click();
    QElapsedTimer wait;
    wait.start();
    while (!form.terminal().log().contains("Connect Succeed")) {
        if (wait.elapsed() > 10000) fail("no connection: " + form.terminal().log().join(" / "));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The list nearly full of short lines (an empty command sends nothing).
    form.txtChar->clear();
    while (form.LB->count() < probes::kLogLines - 3) form.Command3->click();

    // The gaps, counted by microseconds (a busy loop ticks some hundred
    // thousand times a run: kept as counts, not one by one).
    std::array<qint64, 20000> counts{};  // the last one: 20 ms and longer
    qint64 ticks = 0;
    double longestMs = 0;
    QElapsedTimer sinceTick;
    int sent = 0;        // replies sent
    int shown = 0;       // their lines in the list
    bool drawn = false;  // the loop came round once more after the last line
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { fail(QStringLiteral("reply %1 not shown").arg(shown)); });
    auto sendNext = [&] {
        watchdog.start(20000);
        peer.send(sent++);
    };
    QObject::connect(&form.terminal(), &probes::ProbeTerminal::lineAdded, [&](const QString& line) {
        if (line.startsWith(QStringLiteral("[Input]------B%1|").arg(shown))) ++shown;
    });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double ms = sinceTick.nsecsElapsed() / 1e6;
        sinceTick.restart();
        longestMs = std::max(longestMs, ms);
        ++counts[std::min<size_t>(size_t(ms * 1000), counts.size() - 1)];
        ++ticks;
        if (shown < sent) return;
        // The tick after a line came: its layout and drawing are in the gaps.
        if (sent < kBursts) {
            sendNext();
        } else if (!drawn) {
            drawn = true;
        } else {
            tick.stop();
            app.quit();
        }
    });

    sinceTick.start();
    sendNext();
    tick.start();
    app.exec();
    if (form.LB->count() != probes::kLogLines || form.terminal().log().size() != probes::kLogLines)
        fail(QStringLiteral("%1 lines in the list").arg(form.LB->count()));
    double medianMs = 0;
    for (qint64 i = 0, seen = 0; i < qint64(counts.size()); ++i) {
        seen += counts[i];
        if (2 * seen >= ticks) {
            medianMs = i / 1000.0;
            break;
        }
    }

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%.3f %.3f %.1f %lld\n", longestMs, medianMs, u.ru_maxrss / 1024.0, ticks);
    return 0;
}

struct Run {
    double longestMs = 0, medianMs = 0, peakMb = 0;
};

Run runChild() {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--child"});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail("a run failed: " + QString::fromUtf8(p.readAllStandardError()));
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 4) fail("a run printed no figures");
    return {f[0].toDouble(), f[1].toDouble(), f[2].toDouble()};
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void goalLine(const char* name, const std::vector<double>& v, double goal, const char* extra = "") {
    const double m = medianOf(v);
    std::printf("ratio %s %.1f goal < %.0f %s (%s%.1f to %.1f over %zu runs)\n", name, m, goal,
                m < goal ? "holds" : "missed", extra, *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()), v.size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && QByteArray(argv[1]) == "--child") return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, "3").toInt());
    std::vector<double> longest, median, peak;
    std::printf("%-4s %18s %15s %10s\n", "run", "longest stall (ms)", "median gap (ms)", "peak (MB)");
    for (int i = 0; i < runs; ++i) {
        const Run r = runChild();
        std::printf("%-4d %18.1f %15.3f %10.1f\n", i + 1, r.longestMs, r.medianMs, r.peakMb);
        std::fflush(stdout);
        longest.push_back(r.longestMs);
        median.push_back(r.medianMs);
        peak.push_back(r.peakMb);
    }
    const QByteArray medianGap = QStringLiteral("median gap %1 ms; ").arg(medianOf(median), 0, 'f', 3).toUtf8();
    goalLine("terminal-longest-stall-ms", longest, kStallGoalMs, medianGap.constData());
    goalLine("terminal-peak-mb", peak, kPeakGoalMb);
    return 0;
}
