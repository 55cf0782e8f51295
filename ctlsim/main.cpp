// ctlsim: simulated door controllers on TCP and pseudo-terminal lines, for
// demos and for trying the console without hardware.
#include "ctlsim/commands.h"
#include "ctlsim/config.h"
#include "ctlsim/simulator.h"

#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

void usage() {
    std::printf(
        "usage: ctlsim [--config FILE] [--port N] [--trace]\n"
        "  --config FILE  lines and controllers (see ctlsim/README.md); without it one\n"
        "                 controller listens on 127.0.0.1:4001 and two share a pseudo-terminal\n"
        "  --port N       listen on port N on every TCP line (0 = any free port)\n"
        "  --trace        print every frame received and every reply sent\n"
        "While it runs it reads commands on standard input (\"help\" lists them): a swipe\n"
        "with a chosen card and status, and what a controller holds.\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string configPath;
    int port = -1;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--config" || a == "-c") && i + 1 < argc) {
            configPath = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "ctlsim: bad port %s\n", argv[i]);
                return 2;
            }
            port = int(p);
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "ctlsim: unknown argument %s\n", a.c_str());
            usage();
            return 2;
        }
    }

    ctlsim::SimConfig cfg;
    if (configPath.empty()) {
        cfg = ctlsim::defaultConfig();
    } else {
        std::string error;
        if (!ctlsim::loadConfig(configPath, cfg, &error)) {
            std::fprintf(stderr, "ctlsim: %s: %s\n", configPath.c_str(), error.c_str());
            return 2;
        }
    }
    if (port >= 0)
        for (auto& l : cfg.lines)
            if (l.kind == ctlsim::LineConfig::Kind::Tcp) l.port = port;
    static std::mutex out;
    if (trace) {
        cfg.trace = [](const std::string& s) {
            std::lock_guard lock(out);
            std::printf("%s %s\n", QDateTime::currentDateTime().toString("HH:mm:ss.zzz").toUtf8().constData(),
                        s.c_str());
            std::fflush(stdout);
        };
    }

    // Block the stop signals before the loop thread starts, so that only
    // sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ctlsim::Simulator sim(cfg);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "ctlsim: %s\n", error.c_str());
        return 1;
    }
    {
        std::lock_guard lock(out);
        for (const auto& l : cfg.lines) {
            if (l.kind == ctlsim::LineConfig::Kind::Tcp) {
                const auto ep = sim.tcpEndpoint(l.name);
                std::printf("line %s: tcp %s:%d%s\n", l.name.c_str(), ep.host.c_str(), ep.port,
                            l.hub ? " (hub)" : "");
            } else {
                std::printf("line %s: pty %s%s%s%s\n", l.name.c_str(), sim.ptyPath(l.name).c_str(),
                            l.ptyLink.empty() ? "" : " link ", l.ptyLink.c_str(), l.hub ? " (hub)" : "");
            }
            for (const auto& c : cfg.controllers) {
                if (c.line != l.name) continue;
                const auto st = sim.state(c.name);
                std::printf("  controller %s: address %s, reader type %d, %d-digit cards, %d records%s\n",
                            c.name.c_str(), st.config.address.c_str(), c.readerType, c.cardDigits, st.capacity,
                            c.channel >= 0 ? (", channel A" + std::string(c.channel < 10 ? "0" : "") +
                                              std::to_string(c.channel)).c_str()
                                           : "");
            }
        }
        std::printf("commands on standard input: help lists them\n");
        std::fflush(stdout);
    }
    // Commands on standard input, answered on standard output; the end of the
    // input ends only the commands (a simulator started in the background
    // reads an empty input and serves on). A command runs outside `out`: the
    // simulator traces what it does (a swipe) through the callback above,
    // which takes `out` itself, on this thread or on the simulator's.
    static std::mutex running;     // a command runs under it; the stop waits for it
    static bool stopping = false;  // under `running`: no command reaches a stopped simulator
    std::thread([&sim] {
        for (std::string line; std::getline(std::cin, line);) {
            std::lock_guard run(running);
            if (stopping) return;
            const std::string answer = ctlsim::runCommand(sim, line);
            std::lock_guard lock(out);
            std::fputs(answer.c_str(), stdout);
            std::fflush(stdout);
        }
    }).detach();
    int sig = 0;
    sigwait(&stopSignals, &sig);
    {
        std::lock_guard run(running);
        stopping = true;
    }
    sim.stop();
    return 0;
}
