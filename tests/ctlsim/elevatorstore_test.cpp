// Which "VM" frames an elevator controller keeps as floor frames: floor
// groups (DC3, eleven "G") and floors released by hand (DC4 "AAAA0010"),
// never a group-rights frame (seven "G") or a frame of the wrong length.
#include "ctlsim/elevatorstore.h"

#include <gtest/gtest.h>

using namespace ctlsim;

TEST(ElevatorStore, TakesOnlyTheFloorFrames) {
    const std::string code20 = "0199840000000000000?", code28 = code20 + "80000001";
    const struct {
        const char* what;
        std::string raw;
        bool taken;
    } cases[] = {
        {"floor group, 64 floors", "\x13VM0100" "07" + code20 + "GGGGGGGGGGG\r\n", true},
        {"floor group, 96 floors", "\x13VM0100" "08" + code28 + "GGGGGGGGGGG\r\n", true},
        {"group rights", "\x13VM0100" "0100??" + std::string(16, '3') + "GGGGGGG\r\n", false},
        {"floor code cut short", "\x13VM0100" "07" + code20.substr(1) + "GGGGGGGGGGG\r\n", false},
        {"release, 64 floors", "\x14VM01AAAA0010" "04" + std::string(14, '0') + "GGGGGGGGGGG\r\n", true},
        {"release, 96 floors", "\x14VM01AAAA0010" + std::string(23, '0') + "1GGGGGGGGGGG\r\n", true},
        {"release without its marker", "\x14VM01AAAA0011" "04" + std::string(14, '0') + "GGGGGGGGGGG\r\n", false},
        {"another command", "\x13ZM0100" "07" + code20 + "GGGGGGGGGGG\r\n", false},
    };
    ElevatorStore store;
    for (const auto& c : cases) EXPECT_EQ(store.take(parseFrame(c.raw), QDateTime()), c.taken) << c.what;
    EXPECT_EQ(store.floorGroups().at("07"), code20);
    EXPECT_EQ(store.floorGroups().at("08"), code28);
    EXPECT_EQ(store.floorGroups().size(), 2u);
    ASSERT_EQ(store.releases().size(), 2u);
    EXPECT_EQ(store.releases()[0].floors, std::vector<int>{6});
    EXPECT_EQ(store.releases()[1].floors, std::vector<int>{96});
    EXPECT_EQ(floorsOfMask("?8"), (std::vector<int>{1, 2, 3, 4, 5}));
}
