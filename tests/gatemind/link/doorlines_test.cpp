// Which doors share an address on one line: over TCP/IP by converter, on the
// serial line as a whole or by hub channel, with the address read as the
// frames carry it.
#include "gatemind/link/doorlines.h"

#include <QStringList>
#include <string>
#include <gtest/gtest.h>

using namespace gm;

namespace {

// The defaults describe a door on the serial line: no IP address, channel A01, reached without a
// select. A case then names just what it changes.
LineDoor door(const char* no, const char* address, const char* ip = "", const char* channel = "A01",
              bool multi = false) {
    return LineDoor{no, QString(), address, ip, channel, multi};
}

// Joins the door numbers in result order, so an expected "002 004" checks the order too, and an
// empty string means that no door shares the address.
std::string numbers(const QList<LineDoor>& doors) {
    QStringList out;
    for (const LineDoor& d : doors) out << d.doorNo;
    return out.join(' ').toStdString();
}

// The first value sets the way to the doors (3 TCP/IP, 1 serial, 2 modem); on the serial port
// "422" instead of "232" makes channels count as separate lines.
const LineKind kTcp{3, "232"};
const LineKind kSerial{1, "232"};
const LineKind kHub{1, "422"};
const LineKind kModem{2, "232"};

TEST(DoorLines, DoorsSharingAnAddressOnTheirLine) {
    struct Case {
        const char* what;
        LineKind kind;
        LineDoor door;
        QList<LineDoor> others;
        std::string expected;  // door numbers, blank-separated
    };
    const Case cases[] = {
        {"same converter, same address", kTcp, door("001", "01", "10.0.0.5"),
         {door("002", "01", " 10.0.0.5 "), door("003", "02", "10.0.0.5")}, "002"},
        {"another converter", kTcp, door("001", "01", "10.0.0.5"), {door("002", "01", "10.0.0.6")}, ""},
        {"over TCP/IP, no IP address: no socket", kTcp, door("001", "01"), {door("002", "01")}, ""},
        {"serial line: every door that is not on TCP/IP", kSerial, door("001", "01"),
         {door("002", "01"), door("003", "01", "10.0.0.5"), door("004", "01", "", "A07")}, "002 004"},
        {"a door on TCP/IP is not on the serial line", kSerial, door("001", "01", "10.0.0.5"), {door("002", "01")},
         ""},
        {"modem: a phone number is on the serial line", kModem, door("001", "01", "0223456789"), {door("002", "01")},
         "002"},
        {"422 hub: other channels are other lines", kHub, door("001", "01", "", "A02"),
         {door("002", "01", "", "A03"), door("003", "01", "", " a02")}, "003"},
        {"behind a hub on TCP/IP: by channel", kTcp, door("001", "01", "10.0.0.5", "A02", true),
         {door("002", "01", "10.0.0.5", "A03", true), door("003", "01", "10.0.0.5", "A02", true)}, "003"},
        {"a door reached without a select hears every channel", kTcp, door("001", "01", "10.0.0.5", "A02", true),
         {door("002", "01", "10.0.0.5", "A03", false)}, "002"},
        {"MultiController means nothing on the serial port", kSerial, door("001", "01", "", "A02", true),
         {door("002", "01", "", "A03", true)}, "002"},
        {"no address: asked nothing", kSerial, door("001", ""), {door("002", ""), door("003", " ")}, ""},
        {"\"1\" is \"01\" on the wire", kSerial, door("001", "1"), {door("002", "01"), door("003", "001")},
         "002 003"},
        {"\"10\" is not \"01\"", kSerial, door("001", "01"), {door("002", "10"), door("003", "00")}, ""},
        {"the door's own stored row is not another door", kSerial, door("001", "01"), {door("001", "01")}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numbers(doorsSharingAddress(c.others, c.door, c.kind)), c.expected) << c.what;
}

TEST(DoorLines, WireAddressIsTheFramesTwoDigitForm) {
    const struct {
        // Digits lose blanks and extra leading zeros and are filled up to two places, so '001' and
        // '1' both give '01'. '100' keeps its three digits, 'A1' passes unchanged, and a blank
        // address becomes empty.
        const char *stored, *wire;
    } cases[] = {{"1", "01"}, {" 01 ", "01"}, {"001", "01"}, {"0", "00"}, {"99", "99"}, {"100", "100"},
                 {"", ""},    {"  ", ""},     {"A1", "A1"}};
    for (const auto& c : cases) EXPECT_EQ(wireAddress(c.stored), QString(c.wire)) << c.stored;
}

} // namespace
