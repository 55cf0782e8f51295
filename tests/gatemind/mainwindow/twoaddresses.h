#pragma once
// Two simulated controllers of one model at address 01, each on a loopback
// address of its own (a front door on 127.0.0.2, a lift on 127.0.0.3) at
// one free port, which the console reaches through KVA_CTL_PORT.
#include "ctlsim/simulator.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

namespace gmtest {

// Started, with KVA_CTL_PORT set; nullptr (and a test failure) when it could not be.
inline std::unique_ptr<ctlsim::Simulator> startFrontAndLift(int type) {
    int port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress("127.0.0.2"), 0)) {
            ADD_FAILURE() << "no free port on 127.0.0.2";
            return nullptr;
        }
        port = probe.serverPort();
    }
    ctlsim::SimConfig cfg;
    cfg.addTcpLine("front", "127.0.0.2", port);
    cfg.addTcpLine("lift", "127.0.0.3", port);
    cfg.addController({.name = "front", .line = "front", .address = "01", .readerType = type, .cardDigits = 8});
    cfg.addController({.name = "lift", .line = "lift", .address = "01", .readerType = type, .cardDigits = 8});
    auto sim = std::make_unique<ctlsim::Simulator>(cfg);
    std::string why;
    if (!sim->start(&why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    qputenv("KVA_CTL_PORT", QByteArray::number(port));
    return sim;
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
