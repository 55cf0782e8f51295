// A second console's collection as a program of its own, for the tests where
// two consoles share one site: it opens the site of $KVA_HOME on its own
// connection, reaches the controllers over loopback TCP (the simulator's port
// in $KVA_CTL_PORT) and runs the console's polling passes over the site's
// doors, one after another, until its standard input closes. It prints
// "ready" after its first pass; at the end "passes <n>", then "panel " and
// what status panel 1 said last (its lines joined by " | "), and ends with 0.
//
// --fast: the protocol's waits pass ten times as fast.
// --online: cards that ask to pass are answered (online verification on).
// --serial: it collects over the serial line COM1 ($KVA_COM1 names its
// device) instead, the line opened at the start (or, held by another
// program, at its passes, as the console tries it again), the adapter it
// was recorded on as the settings (DI-Roriz\Startup\ComAdapter1) hold it;
// at the end it prints "adapter " and that record as it stands then.
// --passes <n>: it ends by itself after n passes, whatever its input does.
// --stop-before-store <door>: the first time a record of that door, its line
// on the door's record file already, is about to be stored, it prints
// "stopping" and stops itself (SIGSTOP), as a console the system stops
// between the two would; it goes on when continued.
// SIGTERM and SIGINT end it as closing the console's window does: the stop
// is raised, the job at hand ends after its step, and the link stops.
#include "gatemind/collection/collect.h"
#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/records/swipebatch.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/gatemind/collection/helperprogram.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {
std::atomic_bool g_terminated{false};
void onTerm(int) { g_terminated = true; }
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    struct sigaction term = {};
    term.sa_handler = onTerm;
    sigemptyset(&term.sa_mask);
    ::sigaction(SIGTERM, &term, nullptr);
    ::sigaction(SIGINT, &term, nullptr);
    if (!coltest::openTestSite()) return 2;
    const QStringList args = app.arguments();
    const qsizetype stopAt = args.indexOf("--stop-before-store");
    if (stopAt > 0 && stopAt + 1 < args.size()) {
        const QString door = args.at(stopAt + 1);
        gm::SwipeBatch::setTestHook([door](gm::SwipeBatch::Point p, const QString& doorNo, int) {
            static std::atomic_bool stopped{false};
            if (p != gm::SwipeBatch::Point::BeforeBegin || doorNo != door || stopped.load()) return;
            if (QFileInfo(gm::OriginalFile::path(door)).size() == 0) return;
            stopped = true;
            std::printf("stopping\n");
            std::fflush(stdout);
            ::raise(SIGSTOP);
        });
    }
    // --fast: the protocol's waits pass ten times as fast (replies from
    // loopback come at once).
    kva::ScaledClock fast(10);
    if (args.contains("--fast")) kva::setClock(&fast);
    coltest::InputWatch input;
    // Replies from loopback come at once, as in the tests' own console.
    gm::LinkSession::setFakeSettle({300, 4, 3000});
    gm::Module1::InstallPointerDownload();
    gm::RecordingObserver obs;
    int passes = 0;
    QString adapter;
    {
        gm::Link link(&obs);
        const bool serial = args.contains("--serial");
        link.setCommMode(serial ? 1 : 3);
        link.setComAdapter(1, kva::GetSetting("DI-Roriz", "Startup", "ComAdapter1"));
        link.setSerialSettings("9600,n,8,1");
        link.setAutoRev(true);
        auto run = [&link](const std::function<void(gm::JobContext&)>& fn) {
            const quint64 id = link.submit("collector", [&fn](gm::JobContext& c) { fn(c); });
            if (id == 0) return false;
            for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
                 !link.waitFor(id, 20);) {
                if (g_terminated.load()) link.requestStop();
                if (std::chrono::steady_clock::now() > until) return false;
            }
            return true;
        };
        if (!run([serial](gm::JobContext& ctx) {
                if (serial) gm::Module1::OpenPort(ctx, 1);
                else ctx.link.loadSockets({"127.0.0.1"});
            }))
            return 2;
        const bool online = args.contains("--online");
        const qsizetype passesAt = args.indexOf("--passes");
        const int most = passesAt > 0 && passesAt + 1 < args.size() ? args.at(passesAt + 1).toInt() : 0;
        do {
            if (!run([online](gm::JobContext& ctx) {
                    gm::SwipeSettings settings;
                    settings.Online = online;
                    gm::SwipeContext sc{&ctx, settings};
                    gm::Module1::PollDoors(ctx, sc);
                }))
                return 2;
            if (++passes == 1) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            // On the serial line a pass is over at once while another
            // program holds it: the passes come at the polling timer's pace.
            if (serial && !g_terminated.load()) kva::appClock().sleepMs(1000);
        } while ((most > 0 ? passes < most : !input.ended()) && !g_terminated.load());
        adapter = link.comAdapter(1);
    }
    QString panel;
    for (const auto& s : obs.statuses())
        if (s.panel == 1) panel = s.text;
    std::printf("passes %d\npanel %s\nadapter %s\n", passes, qPrintable(panel.replace('\n', " | ")),
                qPrintable(adapter.replace('\t', "\\t")));
    kva::setClock(nullptr);
    return 0;
}
