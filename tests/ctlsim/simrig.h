#pragma once
// A simulator with one TCP line and a connected client, for the tests here.
#include "ctlsim/simulator.h"
#include "ctlsim/testclient.h"

#include <gtest/gtest.h>

#include <memory>

namespace ctlsim::test {

inline QDateTime fixedNow() { return QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0)); }  // a Monday

inline const std::string kStx(1, STX);

struct SimRig {
    std::unique_ptr<Simulator> sim;
    TestClient client;

    // Starts the controllers on a TCP line "net" (their line is set here) and
    // connects the client.
    explicit SimRig(std::vector<ControllerConfig> controllers, bool fixedClock = true) {
        SimConfig cfg;
        if (fixedClock) cfg.now = fixedNow;
        cfg.addTcpLine("net", "127.0.0.1", 0);
        for (auto& c : controllers) {
            c.line = "net";
            cfg.addController(c);
        }
        sim = std::make_unique<Simulator>(cfg);
        std::string err;
        EXPECT_TRUE(sim->start(&err)) << err;
        const Endpoint ep = sim->tcpEndpoint("net");
        EXPECT_TRUE(client.connectTcp(ep.host, ep.port));
    }
    std::string ask(const std::string& frame, int timeoutMs = 2000) { return client.exchange(frame, timeoutMs); }
};

} // namespace ctlsim::test
