#pragma once
// A tiny blocking client for tests: connect to a simulated controller over
// TCP or open its pseudo-terminal, send bytes, read the reply with a
// time-out. Plus builders for the frames the tests here send by hand.
#include <string>
#include <string_view>

namespace ctlsim {

class TestClient {
public:
    TestClient() = default;
    ~TestClient();
    TestClient(TestClient&& o) noexcept;
    TestClient& operator=(TestClient&& o) noexcept;
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connectTcp(const std::string& host, int port, int timeoutMs = 2000);
    // Opens the slave in raw mode and throws away input left from before.
    bool openPty(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    bool send(std::string_view bytes);
    // Everything that arrives within ms.
    std::string readFor(int ms);
    // Reads until what has arrived holds `end`, or timeoutMs has passed.
    std::string readUntil(std::string_view end, int timeoutMs = 2000);
    // Waits up to timeoutMs for the first byte, then reads until the line has
    // been quiet for quietMs.
    std::string readReply(int timeoutMs = 2000, int quietMs = 60);
    // send() then readReply().
    std::string exchange(std::string_view frame, int timeoutMs = 2000, int quietMs = 60);
    // True once a read has seen the other end close the connection.
    bool peerClosed() const { return closed_; }

private:
    std::string readLoop(int timeoutMs, int quietMs, std::string_view end);
    int fd_ = -1;
    bool closed_ = false;
};

// Frames as the console sends them, built here so the simulator's tests do
// not need the console's frame library.
namespace wire {
std::string query(char lead, std::string_view command, std::string_view address);  // no CR LF
std::string setting(char lead, std::string_view command, std::string_view address,
                    std::string_view fields, std::string_view trailer = "G");      // with CR LF
std::string gv(std::string_view address);        // ACK "GV"
std::string ci(std::string_view address);        // ACK "CI"
std::string receive(std::string_view address);   // ENQ "DO"
std::string receiveGo(std::string_view address); // ENQ "GO"
std::string du(std::string_view address, long end);  // BS "DU" address "R" + five digits "GGG"
std::string duRest(std::string_view address);        // BS "DU" address "RTTTTT" "GGG"
std::string bcSet(std::string_view address, long pointer);  // BEL "BC" address "R" + five digits "GGG"
std::string bcReset(std::string_view address);              // BEL "BC" address "RAAAAAGGG"
std::string openDoor(std::string_view address);  // ACK "DO"
std::string refuse(std::string_view address);    // ACK "NG"
} // namespace wire

} // namespace ctlsim
