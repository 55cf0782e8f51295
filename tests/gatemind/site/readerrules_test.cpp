// The rules of the reader and door-PIN dialogs as tables: a reader's default
// name and number, the half-second fallbacks and the PIN checks.
#include "gatemind/site/readerrules.h"

#include <gtest/gtest.h>

using namespace gm::site;

// The typed name is trimmed first. A blank or the exact placeholder becomes "Reader" plus door and
// reader number, so 012 and 0100 give Reader0120100, while "System Default2" is kept.
TEST(ReaderRules, DefaultNameAndNumber) {
    const struct {
        const char *typed, *door, *reader, *stored;
    } names[] = {
        {"System Default", "001", "0003", "Reader0010003"},
        {"", "001", "0003", "Reader0010003"},
        {"   ", "012", "0100", "Reader0120100"},
        {"  Front gate ", "001", "0003", "Front gate"},
        {"System Default2", "001", "0003", "System Default2"},
    };
    for (const auto& n : names) EXPECT_EQ(readerName(n.typed, n.door, n.reader), n.stored) << n.typed;

    // The lowest free number wins whatever the order of the list: with 0004, 0001 and 0002 taken,
    // the next is 0003.
    const struct {
        QStringList taken;
        const char* next;
    } numbers[] = {
        {{}, "0001"},
        {{"0001", "0002", "0004"}, "0003"},
        {{"0004", "0001", "0002"}, "0003"},
        {{"0001", "0002", "0003"}, "0004"},
        {{"0002"}, "0001"},
    };
    for (const auto& n : numbers) EXPECT_EQ(nextReaderNumber(n.taken), n.next) << n.taken.join(",").toStdString();

    // Text that is blank or not a number falls back to "00"; a number is trimmed but not padded,
    // so "7" stays "7".
    for (const auto& [typed, stored] : {std::pair{"7", "7"}, {"", "00"}, {" ", "00"}, {"x1", "00"}, {" 12 ", "12"}})
        EXPECT_EQ(halfSeconds(typed), stored) << typed;
}

TEST(DoorPins, CheckStopsAtTheFirstBadBox) {
    const struct {
        // The expected bad is the zero-based index of the first refused box, or -1 with word 0
        // when all pass. Blank boxes pass, and values must lie in 1 to 9999.
        QStringList boxes;
        int bad, word;
    } cases[] = {
        {{"", "", "", "", "", "", "", ""}, -1, 0},
        {{"12", "9999", "0001", " 42", "", "", "", ""}, -1, 0},
        {{"1234", "0000"}, 1, 1716},
        {{"0"}, 0, 1716},
        {{"", "", "12a4"}, 2, 575},
        {{"", "x", "0"}, 1, 575},
        {{"10000"}, 0, 1716},
    };
    for (const auto& c : cases) {
        const PinCheck check = checkPins(c.boxes);
        EXPECT_EQ(check.bad, c.bad) << c.boxes.join("|").toStdString();
        EXPECT_EQ(check.word, c.word) << c.boxes.join("|").toStdString();
    }
}
