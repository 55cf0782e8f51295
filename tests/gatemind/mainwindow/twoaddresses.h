#pragma once
// Two simulated controllers of one model at address 01, each on a loopback
// address of its own (a front door on 127.0.0.2, a lift on 127.0.0.3) at
// one free port, which the console reaches through KVA_CTL_PORT.
#include "ctlsim/simulator.h"
#include "tests/gatemind/mainwindow/realconsole.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace gmtest {

// Started, with KVA_CTL_PORT set; nullptr (and a test failure) when it could not be.
inline std::unique_ptr<ctlsim::Simulator> startFrontAndLift(int type) {
    const int port = freePort("127.0.0.2");
    if (port == 0) return nullptr;
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("front", "127.0.0.2", port);
    cfg.addTcpLine("lift", "127.0.0.3", port);
    cfg.addController({.name = "front", .line = "front", .address = "01", .readerType = type, .cardDigits = 8});
    cfg.addController({.name = "lift", .line = "lift", .address = "01", .readerType = type, .cardDigits = 8});
    return startOnPort(cfg, port);
}

// The card swiped at the front door and at the lift: O opens, R refused.
inline QString frontAndLiftOpen(ctlsim::Simulator& sim, const QString& card) {
    QString out;
    for (const char* door : {"front", "lift"}) {
        ctlsim::Swipe made;
        EXPECT_TRUE(sim.swipeCard(door, card.toStdString(), {}, 0, &made));
        out += made.status == "00" ? 'O' : 'R';
    }
    return out;
}

} // namespace gmtest
