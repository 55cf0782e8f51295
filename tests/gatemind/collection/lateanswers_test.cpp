// Older controllers' answers that come on the serial line while another job
// waits for its own reply there: told from that reply by their shape and
// the address they carry, whatever else the reply holds; and the records
// named as may be lost that came after all, counted against what the
// controller still owes.
#include "ctlsim/records.h"
#include "gatemind/collection/lateanswers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace older = gm::older;

namespace {

const QByteArray kRecord01 = "\x02" "01D0--------10000050----2601047009500069-00*G\r\n\n";  // reader type 3
const QByteArray kRecord02 = "\x02" "02D0--------10000120----2601047009000039-00*G\r\n";    // reader type 5
// Reader type 13, 6-digit cards: a request holds a "G" of its own at 29.
const QByteArray kRecord13 = "\x02" "13I0123456----26010510083100G--------00123G\r\n";
const QList<older::SerialAnswerer> kLine{{"001", "01", true}, {"002", "02", false}, {"013", "13", false, true}};

struct CutCase {
    const char* name;
    QByteArray input;
    QByteArray own;   // the address the job asks records of itself
    QByteArray rest;  // what the job gets
    int answers;      // cut out
    qsizetype begun;  // where an answer begun when the input ends starts (whoever asked); -1: none
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class SerialAnswerCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(SerialAnswerCutTest, OnlyOtherDoorsAnswersAreCutOut) {
    const CutCase& c = GetParam();
    const gm::LinkSession::AnswersCut cut = older::cutSerialAnswers(c.input, kLine, QString::fromLatin1(c.own));
    EXPECT_EQ(cut.rest, c.rest);
    EXPECT_EQ(cut.answers.size(), c.answers);
    EXPECT_EQ(cut.answers.join().size() + cut.rest.size(), c.input.size());
    EXPECT_EQ(older::begunSerialAnswer(c.input, kLine), c.begun);
    if (c.answers > 0 || c.begun >= 0) {
        EXPECT_TRUE(older::mayHoldAnswer(c.input));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SerialAnswerCutTest,
    ::testing::Values(
        // An acknowledgement with late record answers of both older models
        // around it, and their answers that none is left.
        CutCase{"AckAmongAnswers", kRecord01 + "\x02" "02TG\r\n" + kRecord02 + "T\x04" "01", "", "\x02" "02TG\r\n", 3,
                -1},
        // The job asks door 002 for records itself (enrolment): its answers
        // are its reply.
        CutCase{"OwnRecordRequest", kRecord01 + kRecord02 + "T\x04" "02", "02", kRecord02 + "T\x04" "02", 1, -1},
        // A date reply and a type-5 acknowledgement carry the address too,
        // but no record.
        CutCase{"CommandRepliesStay", "\x02" "01260105\r\n" "\x02" "02TG\r\n", "", "\x02" "01260105\r\n" "\x02" "02TG\r\n",
                0, -1},
        // Addresses no older door on the line has; a record broken by a line
        // end.
        CutCase{"OthersStay", "\x02" "07D0--------10000050----2601047009500069-00*G\r\n\nT\x04" "07" "\x02" "01D0--\r\n",
                "", "\x02" "07D0--------10000050----2601047009500069-00*G\r\n\nT\x04" "07" "\x02" "01D0--\r\n", 0, -1},
        // Answers begun when the input ends: a record, the mark that none is
        // left, its first byte.
        CutCase{"RecordBegun", "\x02" "02TG\r\n" + kRecord01.left(20), "", "\x02" "02TG\r\n" + kRecord01.left(20), 0, 7},
        // A record's text is whole at its CR: the line feeds behind it are
        // not waited for (one held back on the way comes later, alone).
        CutCase{"RecordWithoutItsLastLineFeed", kRecord01.chopped(1), "", "", 1, -1},
        CutCase{"RecordWithoutItsLineFeeds", kRecord01.chopped(2) + "\x02" "02TG\r\n", "", "\x02" "02TG\r\n", 1, -1},
        CutCase{"RecordBeforeItsCR", kRecord01.chopped(3), "", kRecord01.chopped(3), 0, 0},
        CutCase{"ShortRecordBeforeItsCRLF", kRecord02.chopped(2), "", kRecord02.chopped(2), 0, 0},
        CutCase{"NoneLeftBegun", kRecord02 + "T\x04", "", "T\x04", 1, kRecord02.size()},
        CutCase{"NoneLeftFirstByte", kRecord02 + "T", "", "T", 1, kRecord02.size()},
        // A record's tail the input begins with (its beginning read by a
        // console that stopped) is cut out to be named; signs are not.
        CutCase{"TailAtTheStart", "\n7----2601047009500069-00*G\r\n\n" "\x02" "02TG\r\n", "", "\x02" "02TG\r\n", 1,
                -1},
        // The models asked with "GO" end a record of 4- and 6-digit cards
        // at its count, with no "G": such a tail ends at its CR too, and so
        // does one cut inside the count; a record that lost only its STX
        // is cut out as well (its door's download takes it).
        CutCase{"GoTailAtItsCount", "\n" "0026121630135842---------*-0063\r\n\n" "\x02" "02TG\r\n", "",
                "\x02" "02TG\r\n", 1, -1},
        CutCase{"GoTailOfItsCountAlone", "0063\r\n\n", "", "", 1, -1},
        CutCase{"RecordWithoutItsStx", kRecord01.mid(1), "", "", 1, -1},
        // One whose CR is still to come is an answer begun, carried on.
        CutCase{"TailBegunAtTheStart", "\n7----2601047009500069-00*", "", "\n7----2601047009500069-00*", 0, 0},
        CutCase{"TailsFirstByte", "-", "", "-", 0, 0},
        // A hub's echo of its channel code stays the job's reply.
        CutCase{"HubEchoStays", "A02\r\n", "", "A02\r\n", 0, -1},
        CutCase{"SignsAtTheStartStay", "????\r\n" "\x02" "02TG\r\n", "", "????\r\n" "\x02" "02TG\r\n", 0, -1},
        // A record that runs on past a "G" of its own is one answer; cut
        // just past that "G" it is begun.
        CutCase{"RecordPastItsOwnG", kRecord13 + "\x02" "02TG\r\n", "", "\x02" "02TG\r\n", 1, -1},
        CutCase{"RecordBegunAtItsOwnG", kRecord13.left(30), "", kRecord13.left(30), 0, 0}),
    [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

TEST(SerialAnswerTest, RecordRequestsNameTheirAddress) {
    EXPECT_EQ(older::recordRequestAddress("\x05GO01"), "01");
    EXPECT_EQ(older::recordRequestAddress("\x05" "DO02"), "02");
    EXPECT_EQ(older::recordRequestAddress("\x05GO1"), "01");
    EXPECT_EQ(older::recordRequestAddress("\x07WS01"), "");
    EXPECT_EQ(older::recordRequestAddress("\x06GV01"), "");
}

// When the oldest request still owed went out: the next answer's record was
// handed out no earlier. Answers read, given up or taken as never coming
// take the oldest off; requests of an earlier run leave it unknown.
TEST(OldestAskedTest, IsNeverLaterThanTheRequestTheNextAnswerIsTo) {
    older::forgetLate();
    EXPECT_EQ(older::oldestAsked("001"), -1);
    older::requested("001", 1, 100);
    older::requested("001", 2, 600);
    EXPECT_EQ(older::oldestAsked("001"), 100);
    older::answered("001", 1, 1);
    EXPECT_EQ(older::oldestAsked("001"), 600);
    older::answered("001", 2, 2);
    EXPECT_EQ(older::oldestAsked("001"), -1);
    // Written off as never heard: the request sent after them is the next.
    older::requested("001", 2, 1000);
    older::neverHeard("001", 2);
    older::requested("001", 1, 9000);
    EXPECT_EQ(older::oldestAsked("001"), 9000);
    // The answer that none is left: nothing more is to come.
    older::answeredNoneLeft("001");
    EXPECT_EQ(older::oldestAsked("001"), -1);
    // Those written off are the newest: an older one still to come stays.
    older::requested("004", 1, 100);
    older::requested("004", 1, 500);
    older::neverHeard("004", 1);
    EXPECT_EQ(older::oldestAsked("004"), 100);
    // Given up with a closed connection.
    older::requested("002", 2, 50);
    older::requested("002", 1, 70);
    older::namedMayBeLost("002", 2, false);
    EXPECT_EQ(older::oldestAsked("002"), 70);
    // Counted from an earlier run's notes: not known until they are in.
    older::requested("003", 2);
    older::requested("003", 1, 500);
    EXPECT_EQ(older::oldestAsked("003"), -1);
    older::answered("003", 2);
    EXPECT_EQ(older::oldestAsked("003"), 500);
    older::forgetLate();
}

// Records named as may be lost come after all once the controller owes
// fewer answers than are named; requests it never heard keep them named;
// answers that can no longer come are written off what it owes.
TEST(CameAfterAllTest, CountsAgainstTheAnswersOwed) {
    older::forgetLate();
    older::requested("001", 24);
    older::namedMayBeLost("001", 24, true);
    older::requested("001", 2);  // a later download's requests
    older::answered("001", 10, 10);
    int still = -1;
    EXPECT_EQ(older::takeCameAfterAll("001", &still), 8);
    EXPECT_EQ(still, 16);
    older::answered("001", 16, 16);
    EXPECT_EQ(older::takeCameAfterAll("001", &still), 16);
    EXPECT_EQ(still, 0);
    // Answered that none was left: no record came, and none is lost.
    older::requested("005", 24);
    older::namedMayBeLost("005", 24, true);
    older::answered("005", 24, 3);
    int none = -1;
    EXPECT_EQ(older::takeCameAfterAll("005", &still, &none), 3);
    EXPECT_EQ(none, 21);
    EXPECT_EQ(still, 0);
    // Unheard: new requests answered at once, the named never.
    older::requested("002", 3);
    older::namedMayBeLost("002", 3, true);
    older::requested("002", 5);
    older::answered("002", 5);
    EXPECT_EQ(older::takeCameAfterAll("002"), 0);
    // A connection that closed: none may come, none is waited for.
    older::requested("003", 4);
    older::namedMayBeLost("003", 4, false);
    older::requested("003", 1);
    older::answered("003", 1);
    EXPECT_EQ(older::takeCameAfterAll("003", &still), 0);
    EXPECT_EQ(still, 0);
    // Named again by a later look, they are still the answers owed: never
    // said to have come more often than answers came, nor more than the
    // controller owed.
    older::requested("004", 5);
    EXPECT_EQ(older::namedMayBeLost("004", 5, true), 5);
    EXPECT_EQ(older::namedMayBeLost("004", 5, true), 5);
    EXPECT_EQ(older::owedAnswers("004"), 5);
    older::answered("004", 7, 7);  // two beyond every request: none owed
    EXPECT_EQ(older::owedAnswers("004"), 0);
    EXPECT_EQ(older::takeCameAfterAll("004", &still), 5);
    EXPECT_EQ(still, 0);
    older::forgetLate();
}

namespace {

// A type 11 door's record with 8-digit cards, as its controller answers it.
QByteArray type11Reply(const char* address, const std::string& card) {
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 0, 2));
    const std::string text = ctlsim::layoutRecord({.card = card, .time = at, .kind = 'I'},
                                                  {.address = address, .readerType = 11, .cardDigits = 8, .count = 3});
    return QByteArray::fromStdString(ctlsim::plainRecordReply(text, 11));
}

struct JoinCase {
    const char* name;
    // The beginnings left (door 003 at "03", door 004 at "04"), each the
    // first 15 bytes of its record; the tail that comes, from byte 15 of
    // door 003's record (its line breaks off).
    bool at003, at004;
    int tailCut;           // bytes taken off the tail's end (0: whole; -1: a digit more in its year)
    bool otherConnection;  // the tail comes on another connection
    const char* joins;  // the door it joins, "" none
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A piece of a record that comes over TCP with no record before it joins the
// record begun on that connection whose door's records it completes, only
// when the two read as one whole record of that door and no other beginning
// there could take it (records of one length carry no sign of whose tail
// is whose); a tail that stops short of the fields its layout reads, one
// that gained a byte among them, or one on another connection, joins
// nothing; and what joins nothing is left as it was.
class RestJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(RestJoinTest, JoinsOnlyTheOneBeginningItCompletes) {
    const JoinCase c = GetParam();
    older::forgetLate();
    const QByteArray mine = type11Reply("03", "12345678"), other = type11Reply("04", "12345678");
    const QString line = "tcp 1";
    const auto leave = [&](const char* door, const char* address, const QByteArray& reply) {
        older::leaveRest({.door = door,
                          .line = line,
                          .shape = {address, true, false, 11, 8},
                          .bytes = reply.left(15),
                          .socket = 1,
                          .connection = 7,
                          .since = 0});
    };
    if (c.at003) leave("003", "03", mine);
    if (c.at004) leave("004", "04", other);
    QByteArray tail = mine.mid(15, mine.indexOf('\r') - 15);
    if (c.tailCut >= 0) tail.chop(c.tailCut);
    else tail.insert(10, '5');  // record position 25
    QString door;
    const std::optional<older::Answer> joined = older::joinRest(line, c.otherConnection ? 8 : 7, tail, &door);
    if (QByteArray(c.joins).isEmpty()) {
        EXPECT_FALSE(joined.has_value());
        EXPECT_EQ(older::restOwed("003").has_value(), c.at003);
        EXPECT_EQ(older::restOwed("004").has_value(), c.at004);
    } else {
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->kind, older::Answer::Record);
        EXPECT_EQ(joined->bytes, mine.mid(1, mine.indexOf('\r') - 1));
        EXPECT_EQ(door, QString(c.joins));
        EXPECT_FALSE(older::restOwed(door).has_value());
    }
    older::forgetLate();
    EXPECT_FALSE(older::restOwedOn(line));
}

INSTANTIATE_TEST_SUITE_P(
    Rests, RestJoinTest,
    ::testing::Values(JoinCase{"ItsOwn", true, false, 0, false, "003"},
                      JoinCase{"NotWhileANeighboursBeginningCouldTakeItToo", true, true, 0, false, ""},
                      JoinCase{"NotShortOfItsFields", true, false, 12, false, ""},
                      JoinCase{"NotWithAByteGainedInItsFields", true, false, -1, false, ""},
                      JoinCase{"NotOnAnotherConnection", true, false, 0, true, ""}),
    [](const ::testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });

// The rest of a record begun on a connection that comes behind another job's
// own reply, in the same read, is found where it starts, so that it is left
// for the download that joins it: only when it completes the beginning into
// a whole record of its door, and only on its connection.
TEST(RestAtEndTest, FindsOnlyAWholeRestBehindAReply) {
    older::forgetLate();
    const QByteArray mine = type11Reply("03", "12345678");
    const QString line = "tcp 1";
    older::leaveRest({.door = "003",
                      .line = line,
                      .shape = {"03", true, false, 11, 8},
                      .bytes = mine.left(15),
                      .socket = 1,
                      .connection = 7,
                      .since = 0});
    const QByteArray ack = "\x06" "DO04", rest = mine.mid(15);
    const struct {
        const char* what;
        QByteArray input;
        quint64 connection;
        qsizetype at;
    } cases[] = {
        {"behind an acknowledgement", ack + rest, 7, ack.size()},
        {"alone", rest, 7, 0},
        {"the acknowledgement alone", ack, 7, -1},
        {"behind a line's end", "x\r\n" + rest, 7, 3},
        {"a byte short, the reply's last byte before it", ack + rest.mid(1), 7, -1},
        {"inside a reply", "\x02" "03ab" + rest, 7, -1},
        {"something after it", ack + rest + "x", 7, -1},
        {"on another connection", ack + rest, 8, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(older::restAtEnd(line, c.connection, c.input), c.at) << c.what;
    // Finding it takes nothing: the download that reads it joins it.
    EXPECT_TRUE(older::restOwed("003").has_value());
    older::forgetLate();
}
