// What a simulated controller keeps stays bounded however long a peer goes
// on sending: the blocked ranges and alarm codes keep their newest entries,
// reader settings are kept by reader position only, and a frame that never
// ends is handed on in pieces.
#include "ctlsim/calendarstore.h"
#include "ctlsim/doorstore.h"
#include "ctlsim/frame.h"

#include <gtest/gtest.h>

using namespace ctlsim;

TEST(StoreBounds, BlockedRangesAndAlarmCodesKeepTheirNewest) {
    CalendarStore store;
    const std::size_t sent = kMaxBlockedRanges + 500;
    for (std::size_t n = 0; n < sent; ++n) {
        char card[9];
        std::snprintf(card, sizeof card, "%08zu", n);
        store.observe(parseFrame(std::string(1, DC2) + "FE01" "6600" + card + "01" "9999" "GGGGG\r\n"));
    }
    ASSERT_EQ(store.state().blocked.size(), kMaxBlockedRanges);
    EXPECT_EQ(store.state().blocked.back().first, "00001499");
    EXPECT_EQ(store.state().blocked.front().first, "00000500");

    store.observe(parseFrame(std::string(1, HT) + "FE01" "2801" "G\r\n"));
    for (std::size_t n = 0; n < kMaxAlarmCodes + 50; ++n)
        store.observe(parseFrame(std::string(1, HT) + "FE01" "0023" "G\r\n"));
    EXPECT_EQ(store.state().alarmCodes.size(), kMaxAlarmCodes);
}

TEST(StoreBounds, AFrameThatNeverEndsIsHandedOnInPieces) {
    FrameSplitter s;
    std::string endless(3 * kMaxFrameBytes + 11, 'A');
    endless[0] = STX;
    s.feed(endless, 0);
    std::size_t frames = 0;
    while (auto f = s.next()) {
        EXPECT_LE(f->size(), kMaxFrameBytes);
        ++frames;
    }
    EXPECT_EQ(frames, 3u);
    EXPECT_TRUE(s.hasPartial());
}

TEST(StoreBounds, ReaderSettingsAreKeptByPositionOnly) {
    DoorStore store;
    const std::string fields = "05109930";
    store.readerParameters("0002" + fields + "GGGGGGG");
    store.readerParameters("000-1" + fields + "GGGGGGG");
    // Positions of any other width are no reader: they all land on "?".
    for (int n = 0; n < 200; ++n)
        store.readerParameters("000" + std::to_string(100 + n) + fields + "GGGGGGG");
    EXPECT_EQ(store.readers().size(), 3u);
    EXPECT_EQ(store.readers().at("2").release, "05");
    EXPECT_EQ(store.readers().at("-1").alarm, "99");
    EXPECT_EQ(store.readers().count("?"), 1u);
}
