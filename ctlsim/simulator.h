#pragma once
// The controller simulator: lines (TCP listeners and pseudo-terminals) with
// controllers on them, served by one thread with its own poll loop, so a
// test's blocking client code can talk to it from the test thread.
//
//   ctlsim::SimConfig cfg;
//   cfg.addTcpLine("net", "127.0.0.1", 0);            // port 0: any free port
//   cfg.addController({.name = "door1", .line = "net", .address = "01", .readerType = 9});
//   ctlsim::Simulator sim(cfg);
//   ASSERT_TRUE(sim.start());
//   auto ep = sim.tcpEndpoint("net");                 // host and bound port
//   sim.addSwipe("door1", {.card = "12345678", .time = t});
#include "ctlsim/controller.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ctlsim {

struct LineConfig {
    enum class Kind { Tcp, Pty };
    std::string name{};
    Kind kind = Kind::Tcp;
    std::string host = "127.0.0.1";  // TCP: the address to listen on
    int port = 4001;                 // TCP: 0 = any free port
    std::string ptyLink{};             // pty: a symbolic link made to the slave (optional)
    int baud = 0;                    // pace the line at baud/10 bytes a second; 0 = unpaced
    bool hub = false;                // an RS-422 hub: controllers sit on channels 0..15
};

struct SimConfig {
    std::vector<LineConfig> lines;
    std::vector<ControllerConfig> controllers;
    // The simulator's notion of "now"; empty = kva::appClock().now().
    std::function<QDateTime()> now{};
    // The clock, in milliseconds, that the reply delays and late answers of
    // the fault switches run on (Faults::delayMs, lateAnswerMs,
    // lateAnswerGapMs and the window of deafWhileLate); empty = the steady
    // clock. A test whose console waits on a fake clock passes that clock
    // here, so that a fault lasts as many of the console's waits as its
    // length says. Line pacing and the idle flush stay on the steady clock.
    std::function<qint64()> faultClock{};
    // Each frame received and reply sent, as a readable line (optional).
    // Called on the loop thread with the simulator locked: it must not call
    // the simulator.
    std::function<void(const std::string&)> trace{};
    int idleFlushMs = 100;  // a partial frame is taken as it is after this quiet time

    LineConfig& addTcpLine(std::string name, std::string host = "127.0.0.1", int port = 0);
    LineConfig& addPtyLine(std::string name, std::string link = {});
    ControllerConfig& addController(ControllerConfig c);
};

struct Endpoint {
    std::string host{};
    int port = 0;
};

class Simulator {
public:
    explicit Simulator(SimConfig config);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens every line and starts the loop thread. False (and error) when a
    // line cannot be opened; nothing is left open then.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return running_; }

    // Endpoints; an empty line name means the first line of that kind.
    std::string ptyPath(const std::string& line = {}) const;
    Endpoint tcpEndpoint(const std::string& line = {}) const;
    std::vector<std::string> lineNames() const;
    std::vector<std::string> controllerNames() const;

    // Controllers, by name. Calls on an unknown name do nothing and return
    // false or an empty state.
    bool addSwipe(const std::string& controller, const Swipe& swipe);
    // A card swiped at a controller now, kept as that controller keeps it
    // (Controller::recordedSwipe): with `status` empty the controller judges
    // the card by what was uploaded to it. *made (when given) gets the swipe
    // as stored; false for an unknown controller or a full memory.
    bool swipeCard(const std::string& controller, const std::string& card, const std::string& status = {},
                   int reader = 0, Swipe* made = nullptr);
    // `afterRead`: the card is presented only once that many records were read.
    bool enrolCard(const std::string& controller, const std::string& card, char kind = 'D', long afterRead = 0);
    bool clearMemory(const std::string& controller);
    bool setFaults(const std::string& controller, const Faults& faults);
    bool setClockOffsetMs(const std::string& controller, qint64 ms);
    bool setParameterBlock(const std::string& controller, const std::string& block);
    // Pointer models: the record number slot 0 carries in its records (0 or 1).
    bool setRecordBase(const std::string& controller, int base);
    // "CI" replies leave at once, whatever the delay fault says.
    bool setCiImmediate(const std::string& controller, bool on);
    // A swipe lands ms after every "CI" reply has left (-1: off); its card
    // comes from the controller's demo cards in turn, else "1".
    bool setSwipeAfterCi(const std::string& controller, int ms);
    // This swipe lands ms after the next "CI" reply has left (0: before the
    // next frame is read).
    bool addSwipeAfterCi(const std::string& controller, const Swipe& swipe, int ms = 0);
    // This swipe lands once the fault clock (SimConfig::faultClock, else the
    // steady clock) reaches `atMs`: a card swiped at a set moment of the
    // console's time, whatever the console is doing then.
    bool planSwipe(const std::string& controller, const Swipe& swipe, qint64 atMs);
    bool hasController(const std::string& controller) const;
    ControllerState state(const std::string& controller) const;

    // Lines.
    int hubChannel(const std::string& line) const;    // -1 when none is selected
    // A hub that no longer serves one of its channels: it neither answers
    // that channel's code nor switches to it, so a frame sent after the code
    // reaches the channel selected before. False for a line without a hub.
    bool setChannelSilent(const std::string& line, int channel, bool silent);
    void dropConnections(const std::string& line);    // closes every TCP connection of the line
    // Puts `bytes` on the line toward the console now, as a device on it
    // would (a frame no controller sent: a copy, a damaged one, another
    // device's), after whatever its controllers' replies wait to go out.
    bool sendOnLine(const std::string& line, const std::string& bytes);
    // Puts `bytes` on the line right after each frame addressed to `address`
    // (two digits) has come, ahead of any controller's reply to it, as a
    // device on the line that answers in a controller's place would: after
    // the next `times` such frames (-1: every one); empty bytes: no more.
    bool sendAfterFrames(const std::string& line, const std::string& address, const std::string& bytes,
                         int times = -1);
    // A serial adapter pulled out and put back in: unplugLine closes the
    // line's pseudo-terminal (its device goes, and so does its symbolic
    // link; whoever has the device open finds it dead), plugLineIn opens a
    // new one and puts the symbolic link on it. The controllers keep their
    // state. Each returns once the loop has done it; false for a line that
    // is no pseudo-terminal (or, plugLineIn, when the new one cannot be
    // opened: *error says why).
    bool unplugLine(const std::string& line);
    bool plugLineIn(const std::string& line, std::string* error = nullptr);
    // A TCP line's connections; a pseudo-terminal line's opens of its
    // device that clients hold (an open counts until the last descriptor
    // sharing it is closed), as the loop has seen them so far.
    int connectionCount(const std::string& line) const;
    // Replies made on the line and not written yet (held back by a fault
    // included): 0 once everything its controllers answered has gone out.
    std::size_t repliesWaiting(const std::string& line) const;

    // The simulator's clock: what the controllers' clocks are offsets from.
    QDateTime now() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::atomic<bool> running_{false};
};

} // namespace ctlsim
