// The pointer query ("CI") and the memory clear ("BC" "RAAAAA") that it
// decides: an immediate reply, swipes planned after the reply, and what a
// clear wipes.
#include "simrig.h"
#include "tests/support/patience.h"

#include <chrono>
#include <thread>

using namespace ctlsim;
using namespace ctlsim::test;

namespace {

// Every rig in these tests sits at address 01, so one clear frame serves them all.
const std::string kClear = wire::setting(BEL, "BC", "01", "RAAAAA");

// Tests the condition before the deadline, so it runs at least once even with a limit of zero. The
// steady clock keeps the limit unaffected by changes to the system time.
bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kva::test::patienceMs(ms));
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A controller that has handed out all of its three records.
SimRig readOut(ControllerConfig c) {
    SimRig rig({c});
    // Cards 20000000 to 20000002 take the write pointer to 3, and the download below brings the
    // read pointer level with it. With nothing left unread, any unread record a later clear
    // reports must be a swipe the test added.
    for (int i = 0; i < 3; ++i) rig.sim->addSwipe("p", {.card = std::to_string(20000000 + i)});
    rig.ask(wire::duRest("01"));
    EXPECT_EQ(rig.sim->state("p").readPointer, 3);
    return rig;
}

} // namespace

TEST(CtlsimPointerQuery, AnImmediateReplyIgnoresTheDelayFault) {
    // The 3000 ms delay is twice the 1500 ms allowed for the first reply, so only a reply that
    // skips the delay can pass.
    SimRig rig({{.name = "p", .address = "01", .readerType = 9, .ciImmediate = true, .faults = {.delayMs = 3000}}});
    ASSERT_TRUE(rig.client.send(wire::ci("01")));
    EXPECT_EQ(rig.client.readUntil("G\r\n", 1500), kStx + "CI01T0000W00000R00000G\r\n");
    ASSERT_TRUE(rig.client.send(wire::gv("01")));
    EXPECT_EQ(rig.client.readReply(1000), "") << "other replies keep their delay";
    // Takes the delayed reply off the line, or the silence check after the next query could read
    // it instead.
    rig.client.readUntil("G\r\n", 3000);

    ASSERT_TRUE(rig.sim->setCiImmediate("p", false));
    ASSERT_TRUE(rig.client.send(wire::ci("01")));
    EXPECT_EQ(rig.client.readReply(1000), "") << "now the pointer query waits too";
}

TEST(CtlsimPointerQuery, ASwipeBetweenQueryAndClearIsWipedAndCounted) {
    SimRig rig = readOut({.name = "p", .address = "01", .readerType = 9, .ciImmediate = true});
    // The swipe lands as soon as the reply has left, before the clear is read.
    ASSERT_TRUE(rig.sim->addSwipeAfterCi("p", {.card = "55555555"}, 0));
    // The reply still shows W00003 because the planned swipe is stored only once it has left; the
    // state then shows 4.
    EXPECT_EQ(rig.ask(wire::ci("01")), kStx + "CI01T0000W00003R00003G\r\n");
    EXPECT_EQ(rig.sim->state("p").writePointer, 4);
    EXPECT_NE(rig.ask(kClear).find('T'), std::string::npos);

    const ControllerState st = rig.sim->state("p");
    EXPECT_EQ(st.writePointer, 0) << "the clear wipes all it holds, as the controller does";
    ASSERT_EQ(st.clears.size(), 1u);
    const MemoryClear& m = st.clears[0];
    EXPECT_EQ(m.writePointer, 4);
    EXPECT_EQ(m.readPointer, 3);
    // Write pointer 4 less read pointer 3 leaves one unread record.
    EXPECT_EQ(m.wipedUnread, 1);
    EXPECT_EQ(m.storedAfterCiReply, 1);
    EXPECT_GE(m.msAfterCiReply, 0);
    EXPECT_EQ(st.wipedUnread, 1);
}

TEST(CtlsimPointerQuery, AClearRightAfterTheReplyLeavesALaterSwipe) {
    SimRig rig = readOut({.name = "p", .address = "01", .readerType = 9, .ciImmediate = true});
    ASSERT_TRUE(rig.sim->addSwipeAfterCi("p", {.card = "66666666"}, 2000));
    ASSERT_TRUE(rig.client.send(wire::ci("01")));
    ASSERT_EQ(rig.client.readUntil("G\r\n"), kStx + "CI01T0000W00003R00003G\r\n");
    ASSERT_TRUE(rig.client.send(kClear));
    ASSERT_NE(rig.client.readUntil("G\r\n").find('T'), std::string::npos);

    ControllerState st = rig.sim->state("p");
    ASSERT_EQ(st.clears.size(), 1u);
    EXPECT_EQ(st.clears[0].wipedUnread, 0);
    EXPECT_EQ(st.clears[0].storedAfterCiReply, 0);
    // Shows that the clear beat the swipe planned for 2000 ms; without this, the zero counts would
    // not prove the intended order.
    EXPECT_LT(st.clears[0].msAfterCiReply, 2000);
    // The clear took only what existed: the swipe lands afterwards and stays.
    ASSERT_TRUE(waitFor([&] { return rig.sim->state("p").writePointer == 1; }));
    st = rig.sim->state("p");
    // The clear put the write pointer back to 0, so the late swipe takes slot 0.
    EXPECT_EQ(st.records[0].substr(12, 8), "66666666");
    EXPECT_EQ(st.wipedUnread, 0);
}

TEST(CtlsimPointerQuery, ASwipeAfterEveryReplyUntilSwitchedOff) {
    SimRig rig({{.name = "p", .address = "01", .readerType = 9, .demoCards = {"00011111", "00022222"}}});
    ASSERT_TRUE(rig.sim->setSwipeAfterCi("p", 0));
    EXPECT_EQ(rig.ask(wire::ci("01")), kStx + "CI01T0000W00000R00000G\r\n");
    // Counts the swipe that followed the first reply; its own swipe comes after it.
    EXPECT_EQ(rig.ask(wire::ci("01")), kStx + "CI01T0001W00001R00000G\r\n");
    ASSERT_TRUE(rig.sim->setSwipeAfterCi("p", -1));
    // Two replies have each added a swipe; this third one must add none, so the write pointer
    // stays at 2.
    rig.ask(wire::ci("01"));
    const ControllerState st = rig.sim->state("p");
    ASSERT_EQ(st.writePointer, 2);
    EXPECT_EQ(st.records[0].substr(12, 8), "00011111");
    EXPECT_EQ(st.records[1].substr(12, 8), "00022222") << "the demo cards in turn";
}
