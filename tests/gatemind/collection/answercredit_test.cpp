// An older controller's answer goes to the door on its line whose address
// it carries, whichever door was asked when it came; one that no door there
// can be told by is kept apart. The reader counts only the asked door's
// answers against its requests.
#include "gatemind/collection/answercredit.h"
#include "gatemind/collection/olderdownload.h"

#include <gtest/gtest.h>

using gm::older::Answer;
using gm::older::AnswerReader;
using gm::older::Credit;
using gm::LineDoor;

namespace {

LineDoor at(const char* doorNo, const char* address) { return LineDoor{.doorNo = doorNo, .address = address}; }

QByteArray record(const char* address, const char* card = "10000000") {
    return QByteArray(address) + "D0--------" + card + "----2601047009000119-00*G";
}

} // namespace

TEST(AnswerCredit, EachAnswerGoesToTheDoorWhoseAddressItCarries) {
    // Door 003 has address "1" as typed: its records carry "01". Doors 004
    // and 005 share "05".
    const QList<LineDoor> line{at("001", "02"), at("002", "03"), at("003", "1"), at("004", "05"), at("005", "05")};
    const struct {
        const char* what;
        Answer answer;
        const char* asker;
        Credit::To to;
        const char* door;
    } cases[] = {
        {"the asker's record", {Answer::Record, record("02")}, "001", Credit::Asker, "001"},
        {"another door's record", {Answer::Record, record("03")}, "001", Credit::Door, "002"},
        {"an address written as one digit", {Answer::Record, record("01")}, "001", Credit::Door, "003"},
        {"an address no door on the line has", {Answer::Record, record("07")}, "001", Credit::Apart, ""},
        {"an address two other doors share", {Answer::Record, record("05")}, "001", Credit::Apart, ""},
        {"an address the asker shares", {Answer::Record, record("05")}, "004", Credit::Asker, "004"},
        {"a record without an address", {Answer::Record, "  D0--------10000000"}, "001", Credit::Asker, "001"},
        {"a garbled answer", {Answer::Garbled, "\x02" "0?D0"}, "002", Credit::Asker, "002"},
        {"an answer read past reading", {Answer::Unread, "xx"}, "002", Credit::Asker, "002"},
        {"another door's none-left", {Answer::NoMore, {}, "03"}, "001", Credit::Door, "002"},
        {"the asker's none-left", {Answer::NoMore, {}, "02"}, "001", Credit::Asker, "001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Credit got = gm::older::credit(c.answer, line, c.asker);
        EXPECT_EQ(got.to, c.to);
        EXPECT_EQ(got.doorNo, QString(c.door));
    }
}

// Answers of another door on the line come with the asked door's: they are
// returned with them, and only the asked door's settle its requests.
TEST(AnswerCredit, OnlyTheAskersAnswersSettleItsRequests) {
    const QList<LineDoor> line{at("001", "01"), at("002", "02")};
    AnswerReader r(false, "01");
    r.sent();
    r.sent();
    const auto mine = [&](const Answer& a) { return gm::older::credit(a, line, "001").to == Credit::Asker; };
    int beyond = -1;
    const QByteArray reply = "\x02" + record("02", "20000000") + "\r\n\x02" + record("01") + "\r\n\x02" +
                             record("02", "20000001") + "\r\nT\x04" "02";
    const QList<Answer> got = r.take(reply, &beyond, mine);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[1].bytes, record("01"));
    EXPECT_EQ(got[3].kind, Answer::NoMore);
    EXPECT_EQ(r.owed(), 1);
    EXPECT_EQ(r.answered(), 1);
    EXPECT_EQ(beyond, 0);
    // Its own second answer settles the last request; one more is beyond.
    r.take("\x02" + record("01", "10000001") + "\r\n\x02" + record("01", "10000002") + "\r\n", &beyond, mine);
    EXPECT_EQ(r.owed(), 0);
    EXPECT_EQ(beyond, 1);
}
