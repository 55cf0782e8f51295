// A second console's collection as a program of its own, for the tests where
// two consoles share one site: it opens the site of $KVA_HOME on its own
// connection, reaches the controllers over loopback TCP (the simulator's port
// in $KVA_CTL_PORT) and runs the console's polling passes over the site's
// doors, one after another, until its standard input closes. It prints
// "ready" after its first pass; at the end "passes <n>" and ends with 0.
#include "gatemind/collection/collect.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linksession.h"
#include "platform/db.h"
#include "tests/gatemind/collection/helperprogram.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!coltest::openTestSite()) return 2;
    coltest::InputWatch input;
    // Replies from loopback come at once, as in the tests' own console.
    gm::LinkSession::setFakeSettle({300, 4, 3000});
    gm::Module1::InstallPointerDownload();
    gm::RecordingObserver obs;
    int passes = 0;
    {
        gm::Link link(&obs);
        link.setCommMode(3);
        link.setAutoRev(true);
        auto run = [&link](const std::function<void(gm::JobContext&)>& fn) {
            const quint64 id = link.submit("collector", [&fn](gm::JobContext& c) { fn(c); });
            return id != 0 && link.waitFor(id, 600000);
        };
        if (!run([](gm::JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); })) return 2;
        do {
            if (!run([](gm::JobContext& ctx) {
                    gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
                    gm::Module1::PollDoors(ctx, sc);
                }))
                return 2;
            if (++passes == 1) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        } while (!input.ended());
    }
    std::printf("passes %d\n", passes);
    return 0;
}
