// A swipe made on command is judged by what was uploaded to the controller,
// kept in the form the console reads its status from, and what a controller
// holds can be printed.
#include "ctlsim/commands.h"
#include "tests/ctlsim/simrig.h"

#include <gtest/gtest.h>

namespace ctlsim::test {
namespace {

constexpr qint64 kHour = 3600 * 1000;

// What the console uploads, as the controllers of the test receive it: an
// access zone 01 of Monday to Friday 08:00-17:00 ("3>": Monday bit 1 to
// Friday bit 5), and one person.
std::string zone01(const std::string& address) {
    return std::string(1, DC2) + "ZM" + address + "00" + "01" + "0800" + "1700" + "3>" + "1100G\r\n";
}
// Group 02 may use zone 01 ("01"); limits "??" admits at any time.
std::string groupRights(const std::string& limits) {
    return std::string(1, DC3) + "VM01" + "00" + "02" + "01" + limits + "0101010101010101" + "GGGGGGG\r\n";
}
// Group form of the models that keep groups: card, group, legal and limits,
// PIN, end date, name, seven "G".
const std::string kGroupPerson =
    std::string(1, DC4) + "PM01" + "00012345" + "02" + "10" + "1234" + "20301231" + "Ann     " + "GGGGGGG\r\n";
// The short form of the older models: card, zone, legal and "at any time", PIN.
std::string zonePerson(const std::string& flags) {
    return std::string(1, DC2) + "PM02" + "345678" + "01" + flags + "1234" + "G\r\n";
}

TEST(CtlsimCommands, SwipesFollowWhatWasUploaded) {
    // Monday 09:00 on the rig's clock.
    SimRig rig({{.name = "g", .address = "01", .readerType = 9, .cardDigits = 8},
                {.name = "z", .address = "02", .readerType = 5, .cardDigits = 6}});
    for (const std::string& f : {zone01("01"), groupRights("00"), kGroupPerson, zone01("02"), zonePerson("10")})
        ASSERT_NE(rig.ask(f).find('T'), std::string::npos);

    struct Case {
        const char* what;
        const char* controller;
        const char* card;
        const char* status;  // chosen, "" judged
        qint64 clockOffsetMs;
        const char* wantStatus;
    } cases[] = {
        {"a card it does not hold", "g", "00099999", "", 0, "82"},
        {"inside the group's zone", "g", "00012345", "", 0, "00"},
        {"after the zone's end", "g", "00012345", "", 9 * kHour, "83"},
        {"on a Sunday", "g", "00012345", "", -24 * kHour, "83"},
        {"a chosen status wins", "g", "00099999", "00", 0, "00"},
        {"the person's zone, inside", "z", "345678", "", 0, "00"},
        {"the person's zone, outside", "z", "345678", "", -2 * kHour, "83"},
        {"an unknown card, short layout", "z", "111111", "", 0, "82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.sim->setClockOffsetMs(c.controller, c.clockOffsetMs);
        Swipe made;
        ASSERT_TRUE(rig.sim->swipeCard(c.controller, c.card, c.status, 0, &made));
        EXPECT_EQ(made.status, c.wantStatus);
        const std::string rec = rig.sim->state(c.controller).records.back();
        if (std::string(c.controller) == "g") {
            // A long card's swipe record holds one status character: a
            // refusal is kept as an event whose code stands at 5-6.
            const bool refused = std::string(c.wantStatus) != "00";
            EXPECT_EQ(rec[2], refused ? 'E' : 'D');
            if (refused) {
                EXPECT_EQ(rec.substr(4, 2), c.wantStatus);
            }
            EXPECT_EQ(rec.substr(12, 8), c.card);
        } else {
            EXPECT_EQ(rec.substr(9, 2), c.wantStatus);
        }
    }

    // "At any time" admits outside every zone; a person taken off no longer passes.
    rig.sim->setClockOffsetMs("g", 9 * kHour);
    ASSERT_NE(rig.ask(groupRights("??")).find('T'), std::string::npos);
    Swipe made;
    ASSERT_TRUE(rig.sim->swipeCard("g", "00012345", "", 0, &made));
    EXPECT_EQ(made.status, "00");
    rig.sim->setClockOffsetMs("z", 9 * kHour);
    ASSERT_NE(rig.ask(zonePerson("11")).find('T'), std::string::npos);
    ASSERT_TRUE(rig.sim->swipeCard("z", "345678", "", 0, &made));
    EXPECT_EQ(made.status, "00");
    // Held as not legal, it is refused whatever its time flag says.
    ASSERT_NE(rig.ask(zonePerson("01")).find('T'), std::string::npos);
    ASSERT_TRUE(rig.sim->swipeCard("z", "345678", "", 0, &made));
    EXPECT_EQ(made.status, "83");
    ASSERT_NE(rig.ask(std::string(1, DC2) + "PM02" + "345678" + "00" + "00" + "1234" + "G\r\n").find('T'),
              std::string::npos);
    ASSERT_TRUE(rig.sim->swipeCard("z", "345678", "", 0, &made));
    EXPECT_EQ(made.status, "82");
}

TEST(CtlsimCommands, CommandLinesSwipeAndShowWhatIsHeld) {
    SimRig rig({{.name = "g", .address = "01", .readerType = 9, .cardDigits = 8}});
    for (const std::string& f : {zone01("01"), groupRights("00"), kGroupPerson})
        ASSERT_NE(rig.ask(f).find('T'), std::string::npos);
    Simulator& sim = *rig.sim;
    struct Case {
        const char* line;
        const char* wantIn;  // a piece of the answer
    } cases[] = {
        {"swipe g 00099999", "status 82 (refused)"},
        {"swipe g 00012345", "status 00 (legal)"},
        {"swipe g 00012345 83 1", "status 83 (refused)"},
        {"swipe g 1 8", "STATUS is two characters"},
        {"swipe g 1 00 7", "READER is 0 to 3"},
        {"swipe nosuch 1", "no controller nosuch"},
        {"show g persons", "00012345 form group zone/group 02 status 10 pin 1234"},
        {"show g rights", "group 02 legal 01 limits 00 masks 0101010101010101"},
        {"show g zones", "01 0800-1700 days 3>"},
        {"show g records", "3 to fetch"},
        {"show g clock", "2026-01-05 09:00"},
        {"show g", "door pins 0"},
        {"show g colours", "nothing called colours"},
        {"list", "g: address 01, reader type 9, 8-digit cards"},
        {"jump", "not a command: jump"},
        {"help", "show CONTROLLER [WHAT]"},
    };
    for (const Case& c : cases) {
        const std::string answer = runCommand(sim, c.line);
        EXPECT_NE(answer.find(c.wantIn), std::string::npos) << c.line << " -> " << answer;
    }
    EXPECT_EQ(runCommand(sim, "   "), "");
    EXPECT_EQ(sim.state("g").writePointer, 3);
}

} // namespace
} // namespace ctlsim::test
