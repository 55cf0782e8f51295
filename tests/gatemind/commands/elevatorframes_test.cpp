// The elevator frames and floor-group rules as tables: the stored forms of
// a group's boxes, the next free group number, a person's floor-rights
// frame by card width, group, date flag and model, the floor-group frame by
// model and floor count, and the floor-release mask and frame.
#include "gatemind/commands/elevatorframes.h"
#include "gatemind/core/conversions.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace gm::ViewJobs;

namespace {

// Boxes 1..104 ticked as listed (97..104 the time boxes 1..8).
FloorBoxes ticked(std::initializer_list<int> boxes) {
    FloorBoxes b{};
    for (int n : boxes) b[size_t(n - 1)] = true;
    return b;
}

QString zeros(int n) { return QString(n, QLatin1Char('0')); }

} // namespace

TEST(ElevatorFrames, FloorGroupAccessAndUploadCode) {
    const struct {
        std::initializer_list<int> boxes;
        const char* code;
    } cases[] = {
        {{1, 6, 97}, "0199840000000000000000000000"},
        {{96, 104}, "8099000000000000000000000001"},
        {{1, 3}, "0099:00000000000000000000000"},
        {{97, 98, 99, 100, 101, 102, 103, 104}, "??99000000000000000000000000"},
        {{}, "0099000000000000000000000000"},
        {{61, 62, 63, 64, 65}, "0099000000000000000?80000000"},
    };
    for (const auto& c : cases) {
        const FloorBoxes b = ticked(c.boxes);
        const QString access = FloorAccess(b);
        SCOPED_TRACE(c.code);
        ASSERT_EQ(access.size(), 104);
        for (int i = 1; i <= 104; ++i)
            EXPECT_EQ(access.at(i - 1) == QLatin1Char('1'), std::count(c.boxes.begin(), c.boxes.end(), i) == 1) << i;
        EXPECT_EQ(FloorUploadCode(b), QString::fromLatin1(c.code));
        EXPECT_EQ(FloorBoxesOf(access), b);  // read back as stored
    }
    // A shorter stored Access shows the missing boxes unticked and saves back whole.
    const FloorBoxes shortOne = FloorBoxesOf("101");
    EXPECT_EQ(shortOne, ticked({1, 3}));
    EXPECT_EQ(FloorAccess(shortOne), "101" + zeros(101));
}

TEST(ElevatorFrames, NewFloorGroupIdIsTheLowestFreeNumberWithout39) {
    auto range = [](int from, int to) {
        QStringList ids;
        for (int i = from; i <= to; ++i) ids << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        return ids;
    };
    const struct {
        QStringList ids;
        const char* next;
    } cases[] = {
        {{}, "01"},
        {{"01", "02", "04"}, "03"},
        {{"02"}, "01"},
        {range(1, 37), "38"},
        {range(1, 38), "40"},
        {range(1, 38) << "41", "40"},
        {range(1, 38) << range(40, 98), "99"},
        {range(1, 38) << range(40, 99), ""},  // every number in use: none left
    };
    for (const auto& c : cases) EXPECT_EQ(NewFloorGroupId(c.ids), c.next) << c.ids.join(",").toStdString();
}

TEST(ElevatorFrames, PersonFrameByWidthGroupDateAndModel) {
    const QDate end(2027, 3, 9);
    const struct {
        int digits, type;
        const char* group;
        bool limits, dateFlag;
        const char* frame;
    } cases[] = {
        // Six digits: characters 3 to 6 of the card; "00" goes out as "99".
        {6, 4, "00", true, false, "\x08PM01345699001234G\r\n"},
        {6, 4, "99", false, true, "\x08PM01345699001234G\r\n"},
        {6, 4, "05", true, false, "\x08PM0134560519" "1234G\r\n"},
        {6, 8, "05", true, false, "\x08PM0134560510" "1234G\r\n"},
        // No floors: the "00" form, the long one only with the date flag.
        {8, 4, "00", true, false, "\x12PM011234567899001234G\r\n"},
        {8, 8, "99", false, false, "\x12PM011234567899001234G\r\n"},
        {8, 4, "00", false, true, "\x14PM0112345678990012340027030912345678GGGGGGGGGG\r\n"},
        // A floor group: types 8, 9 and 12 always carry the date, limits give "0" there and "9" elsewhere.
        {8, 4, "07", true, false, "\x12PM0112345678071912" "34G\r\n"},
        {8, 4, "07", false, false, "\x12PM0112345678071012" "34G\r\n"},
        {8, 4, "07", true, true, "\x14PM011234567807191234" "0027030912345678GGGGGGGGGG\r\n"},
        {8, 8, "07", true, false, "\x14PM011234567807101234" "0027030912345678GGGGGGGGGG\r\n"},
        {8, 9, "07", false, false, "\x14PM011234567807101234" "0027030912345678GGGGGGGGGG\r\n"},
        {8, 12, "07", true, false, "\x14PM011234567807101234" "0027030912345678GGGGGGGGGG\r\n"},
        {8, 13, "07", true, false, "\x12PM0112345678071912" "34G\r\n"},
    };
    for (const auto& c : cases) {
        ElevatorPersonValues v;
        v.address = "01";
        v.card = c.digits == 6 ? "123456" : "12345678";
        v.cardDigits = c.digits;
        v.readerType = c.type;
        v.floorGroup = c.group;
        v.pin = "1234";
        v.limits = c.limits;
        v.dateFlag = c.dateFlag;
        v.disableDate = end;
        EXPECT_EQ(ElevatorPersonFrame(v), QByteArray(c.frame))
            << c.digits << " type " << c.type << " group " << c.group << " limits " << c.limits << " date "
            << c.dateFlag;
    }
    // The field holds two digits of the year: the console's "no end" and any
    // later day go as the furthest day it can say, and so does no date.
    EXPECT_EQ(ValidityField(QDate(2099, 12, 31)), "00991231");
    EXPECT_EQ(ValidityField(gm::Module1::NoEndDate()), "00991231");
    EXPECT_EQ(ValidityField(QDate(2150, 6, 1)), "00991231");
    EXPECT_EQ(ValidityField(QDate()), "00991231");
}

TEST(ElevatorFrames, FloorGroupFrameByModelAndFloorCount) {
    const QString code = "0199840000000000000000000001";
    const QByteArray head = QByteArray("\x13VM0300") + "07";
    const QByteArray tail = "GGGGGGGGGGG\r\n";
    const struct {
        int type;
        const char* ruzividu;
        QByteArray frame;
    } cases[] = {
        {4, "000000004", head + code.left(20).toLatin1() + tail},
        {8, "000000004", head + code.toLatin1() + tail},
        {9, "000000004", head + code.toLatin1() + tail},
        {8, "000000002", head + code.left(20).toLatin1() + tail},
        {9, "", head + code.left(20).toLatin1() + tail},
        {1, "000000004", {}},
        {12, "000000004", {}},
    };
    for (const auto& c : cases) {
        const QByteArray f = FloorGroupFrame("03", "07", code, c.type, c.ruzividu);
        EXPECT_EQ(f, c.frame) << c.type << " " << c.ruzividu;
        if (!f.isEmpty()) {
            EXPECT_EQ(f.size(), HasNinetySixFloors(c.ruzividu) && c.type != 4 ? 50 : 42);
        }
    }
}

TEST(ElevatorFrames, FloorReleaseMaskAndFrame) {
    const struct {
        int floor;
        const char* ruzividu;
        QString mask;
        int length;
    } cases[] = {
        {1, "000000004", "8" + zeros(23), 50},
        {6, "000000003", "04" + zeros(14), 42},
        {6, "", "04" + zeros(14), 42},
        {64, "000000001", zeros(15) + "1", 42},
        {96, "000000004", zeros(23) + "1", 50},
        {65, "000000002", zeros(16), 42},  // beyond what a 64-floor controller takes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floor);
        EXPECT_EQ(FloorReleaseMask(c.floor, HasNinetySixFloors(c.ruzividu)), c.mask);
        const QByteArray f = FloorReleaseFrame("12", c.floor, c.ruzividu);
        EXPECT_EQ(f.size(), c.length);
        EXPECT_EQ(f, QByteArray("\x14VM12AAAA0010") + c.mask.toLatin1() + "GGGGGGGGGGG\r\n");
    }
}
