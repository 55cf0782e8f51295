// The older download's answer reader counts what its controller owes: the
// requests that went out, the answers read (each settles one, those beyond
// are told), and the waits in a row that brought nothing, whatever way the
// answers are cut and joined on the line.
#include "ctlsim/records.h"
#include "tests/gatemind/collection/layoutrecords.h"
#include "gatemind/collection/olderdownload.h"
#include "gatemind/records/swipedecode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using gm::older::Answer;
using gm::older::AnswerReader;
using gm::older::RecordShape;

namespace {

const QByteArray kStx("\x02");
const QByteArray kRecord = kStx + "01D0--------10000000----2601047009000119-00*G";  // reader type 5: ends at "G"
const QByteArray kEnd = "\r\n";
const QByteArray kAck = kStx + "03TG\r\n";  // a controller's acknowledgement

// One step: a request sent, answers owed from before, or a reply taken;
// then what the reader counts.
struct Step {
    enum Kind { Send, Owe, Take } kind;
    QByteArray reply{};  // Take
    int owe = 0;         // Owe
    // After the step:
    int requests, answered, owed, silent;
    int answers = -1;  // Take: answers returned (-1: not checked)
    int beyond = 0;    // Take: how many came beyond those owed
};

struct ReaderCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

Step send(int requests, int answered, int owed, int silent) { return {Step::Send, {}, 0, requests, answered, owed, silent}; }
Step owe(int n, int requests, int answered, int owed, int silent) {
    return {Step::Owe, {}, n, requests, answered, owed, silent};
}
Step take(const QByteArray& reply, int answers, int beyond, int requests, int answered, int owed, int silent) {
    return {Step::Take, reply, 0, requests, answered, owed, silent, answers, beyond};
}

} // namespace

class AnswerReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(AnswerReaderTest, CountsRequestsAnswersAndSilentWaits) {
    AnswerReader r(false, "01");
    int i = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE(++i);
        switch (s.kind) {
        case Step::Send:
            r.sent();
            break;
        case Step::Owe:
            r.owe(s.owe);
            break;
        case Step::Take: {
            int beyond = -1;
            const QList<Answer> got = r.take(s.reply, &beyond);
            if (s.answers >= 0) {
                EXPECT_EQ(got.size(), s.answers);
            }
            EXPECT_EQ(beyond, s.beyond);
            break;
        }
        }
        EXPECT_EQ(r.requests(), s.requests);
        EXPECT_EQ(r.answered(), s.answered);
        EXPECT_EQ(r.owed(), s.owed);
        EXPECT_EQ(r.silentInARow(), s.silent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AnswerReaderTest,
    ::testing::Values(
        // Three requests, their answers one by one.
        ReaderCase{"OneAnswerEach",
                   {send(1, 0, 1, 0), send(2, 0, 2, 0), send(3, 0, 3, 0), take(kRecord + kEnd, 1, 0, 3, 1, 2, 0),
                    take(kRecord + kEnd + kRecord + kEnd, 2, 0, 3, 3, 0, 0)}},
        // A late answer with the answer to the request sent again, then one
        // more that nothing asked for: it is told as beyond.
        ReaderCase{"AnswersBeyondThoseOwed",
                   {send(1, 0, 1, 0), take({}, 0, 0, 1, 0, 1, 1), send(2, 0, 2, 1),
                    take(kRecord + kEnd + kRecord + kEnd + kRecord + kEnd, 3, 1, 2, 3, 0, 0)}},
        // Waits that bring nothing (or line breaks alone) count in a row; an
        // answer starts the count again.
        ReaderCase{"SilentWaitsInARow",
                   {send(1, 0, 1, 0), take({}, 0, 0, 1, 0, 1, 1), take({}, 0, 0, 1, 0, 1, 2),
                    take("\r\n", 0, 0, 1, 0, 1, 3), take(kRecord + kEnd, 1, 0, 1, 1, 0, 0), take({}, 0, 0, 1, 1, 0, 1)}},
        // A record cut between two reads: the first part is no answer, but
        // it is not silence either.
        ReaderCase{"RecordCutBetweenReads",
                   {send(1, 0, 1, 0), take(kRecord.left(20), 0, 0, 1, 0, 1, 0),
                    take(kRecord.mid(20) + kEnd, 1, 0, 1, 1, 0, 0)}},
        // The answer that none is left, cut after "T": this controller's
        // settles one; another's on the same line names it and settles none.
        ReaderCase{"NoneLeftOwnAndAnothers",
                   {send(1, 0, 1, 0), send(2, 0, 2, 0), take("T", 0, 0, 2, 0, 2, 0),
                    take("\x04" "01", 1, 0, 2, 1, 1, 0), take("T\x04" "02", 1, 0, 2, 1, 1, 0)}},
        // A reply garbled past reading is one garbled answer.
        ReaderCase{"GarbledReply", {send(1, 0, 1, 0), take("\x81\x82\x83", 1, 0, 1, 1, 0, 0)}},
        // A controller's acknowledgement (of an online answer, late) is no
        // answer, whole or cut between reads, alone or before records: it
        // settles nothing, and a wait that brought only it is silent.
        ReaderCase{"AcknowledgementIsNoAnswer",
                   {send(1, 0, 1, 0), send(2, 0, 2, 0), take(kAck, 1, 0, 2, 0, 2, 1),
                    take(kAck + kRecord + kEnd + kRecord + kEnd, 3, 0, 2, 2, 0, 0)}},
        ReaderCase{"AcknowledgementCutBetweenReads",
                   {send(1, 0, 1, 0), take(kAck.left(4), 0, 0, 1, 0, 1, 1),
                    take(kAck.mid(4) + kRecord + kEnd, 2, 0, 1, 1, 0, 0)}},
        // The tail of a record with no record before it answers nothing.
        ReaderCase{"RecordTailIsNoAnswer",
                   {send(1, 0, 1, 0), take("--------00123G\r\n", 1, 0, 1, 0, 1, 0),
                    take(kRecord + kEnd, 1, 0, 1, 1, 0, 0)}},
        // Cut between two reads, it is waited for to its end and is still
        // none; an answer garbled into signs, cut so, is one garbled answer.
        ReaderCase{"RecordTailCutBetweenReads",
                   {send(1, 0, 1, 0), take("\n--------001", 0, 0, 1, 0, 1, 0), take("23G\r\n", 1, 0, 1, 0, 1, 0),
                    take(kRecord + kEnd, 1, 0, 1, 1, 0, 0)}},
        ReaderCase{"GarbledIntoSigns", {send(1, 0, 1, 0), take("????", 1, 0, 1, 1, 0, 0)}},

        // Answers owed from before (a connection kept for them) count as
        // owed, not as requests of this download.
        ReaderCase{"OwedFromBefore",
                   {owe(2, 0, 0, 2, 0), take(kRecord + kEnd, 1, 0, 0, 1, 1, 0), send(1, 1, 2, 0),
                    take(kRecord + kEnd + kRecord + kEnd, 2, 0, 1, 3, 0, 0)}}),
    [](const ::testing::TestParamInfo<ReaderCase>& i) { return std::string(i.param.name); });

// Input on the line before this download's first request is another
// door's, unless answers are looked for there; answers owed from before
// claim it, and so does an answer begun.
TEST(AnswerReaderClaimTest, LeftoverIsClaimedOnlyWhereAnswersAreLookedFor) {
    const QByteArray leftover = kRecord + kEnd;
    AnswerReader fresh(false, "01");
    EXPECT_FALSE(fresh.underWay(leftover));
    AnswerReader looking(false, "01");
    looking.expectAnswers(true);
    EXPECT_TRUE(looking.underWay(leftover));
    AnswerReader owing(false, "01");
    owing.owe(1);
    EXPECT_TRUE(owing.underWay(leftover));
    // The rest of a record begun is waited for once when nothing is left over.
    AnswerReader begun(false, "01");
    begun.sent();
    begun.take(kRecord.left(10));
    EXPECT_TRUE(begun.underWay({}));
    EXPECT_FALSE(begun.underWay({}));
    // So is the beginning of a record's tail where answers are looked for:
    // it is read whole, and named whole.
    AnswerReader tail(false, "01");
    tail.expectAnswers(true);
    EXPECT_TRUE(tail.underWay("\n--------001"));
    EXPECT_FALSE(fresh.underWay("\n--------001"));
    // So is the rest of an answer that none is left, cut after "T" EOT.
    AnswerReader noneLeft(false, "01");
    noneLeft.sent();
    noneLeft.take(kRecord + kEnd + "T\x04");
    EXPECT_TRUE(noneLeft.underWay("01"));
}

// What one answer to "DO" hands on as its record, however the line cuts it:
// the record up to its "G", without the line break behind it. A controller
// that keeps the pointer-memory models' records (longRecords: 41
// characters, a request's "G" at 29 and the record number behind it) hands
// its record on whole, as one answer, also when a read ends just past that
// "G".
namespace {

const QByteArray kSixDigitRequest = "03I0123456----26010510083100G";            // 29 characters, "G" at 29
const QByteArray kPointerLayout = "03I0123456----26010510083100G--------00123";  // 41 characters
const QByteArray kSixDigitAlarm = "03M01234500---26010510083100G";

struct RecordCut {
    const char* name;
    bool longRecords;
    std::vector<QByteArray> reads;
    std::vector<QByteArray> records;  // the answers, each a record
};

void PrintTo(const RecordCut& c, std::ostream* os) { *os << c.name; }

} // namespace

class AnswerReaderCutTest : public ::testing::TestWithParam<RecordCut> {};

TEST_P(AnswerReaderCutTest, OneAnswerOneWholeRecord) {
    AnswerReader r(false, "03", GetParam().longRecords);
    r.sent();
    std::vector<QByteArray> records;
    for (const QByteArray& read : GetParam().reads) {
        for (const Answer& a : r.take(read)) {
            EXPECT_EQ(a.kind, Answer::Record) << a.bytes.constData();
            records.push_back(a.bytes);
        }
    }
    EXPECT_EQ(records, GetParam().records);
    EXPECT_EQ(r.answered(), 1);
    EXPECT_EQ(r.owed(), 0);
    EXPECT_FALSE(r.begun());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, AnswerReaderCutTest,
    ::testing::Values(
        RecordCut{"RequestEndingAtItsG", false, {kStx + kSixDigitRequest + kEnd}, {kSixDigitRequest}},
        RecordCut{"AlarmEndingAtItsG", false, {kStx + kSixDigitAlarm + kEnd}, {kSixDigitAlarm}},
        RecordCut{"RequestCutJustPastItsG", false, {kStx + kSixDigitRequest, kEnd}, {kSixDigitRequest}},
        RecordCut{"ShortRequestOfALongRecordModel", true, {kStx + kSixDigitRequest, kEnd}, {kSixDigitRequest}},
        RecordCut{"LongRecordWhole", true, {kStx + kPointerLayout + "G" + kEnd}, {kPointerLayout + "G"}},
        RecordCut{"LongRecordCutJustPastItsFirstG",
                  true,
                  {kStx + kPointerLayout.left(29), kPointerLayout.mid(29) + "G" + kEnd},
                  {kPointerLayout + "G"}},
        RecordCut{"LongRecordCutInItsNumber",
                  true,
                  {kStx + kPointerLayout.left(33), kPointerLayout.mid(33) + "G" + kEnd},
                  {kPointerLayout + "G"}},
        RecordCut{
            "LongRecordCutBeforeItsLineBreak", true, {kStx + kPointerLayout + "G", kEnd}, {kPointerLayout + "G"}}),
    [](const ::testing::TestParamInfo<RecordCut>& i) { return std::string(i.param.name); });

// A controller that keeps the long records: its records of every kind, two
// answers on the line ended by CR LF, CR alone or LF alone, read whatever
// way the line cuts them (two reads cut at every byte, or a byte a read):
// two answers, each a whole record, never one cut at a "G" of its own.
TEST(AnswerReaderCutTest, EveryCutOfTwoLongRecordAnswersReadsThemWhole) {
    for (const QByteArray& record : {kPointerLayout + "G", kSixDigitRequest, kSixDigitAlarm}) {
        for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
            const QByteArray line = kStx + record + end + kStx + record + end;
            std::vector<std::vector<QByteArray>> ways;
            for (qsizetype cut = 0; cut <= line.size(); ++cut) ways.push_back({line.left(cut), line.mid(cut)});
            std::vector<QByteArray> bytes;
            for (const char c : line) bytes.push_back(QByteArray(1, c));
            ways.push_back(bytes);
            for (const auto& reads : ways) {
                SCOPED_TRACE(record.toStdString() + " " + std::to_string(end.size()) + " " + reads[0].toStdString());
                AnswerReader r(false, "03", true);
                r.sent();
                r.sent();
                std::vector<QByteArray> records;
                for (const QByteArray& read : reads)
                    for (const Answer& a : r.take(read)) {
                        EXPECT_EQ(a.kind, Answer::Record) << a.bytes.constData();
                        records.push_back(a.bytes);
                    }
                EXPECT_EQ(records, (std::vector<QByteArray>{record, record}));
                EXPECT_EQ(r.owed(), 0);
                EXPECT_FALSE(r.begun());
            }
        }
    }
}

// The models asked with "GO" end each answer CR LF LF: two answers, read
// whatever way the line cuts them, and with the last line feed of each held
// back to the next read or lost: two whole records, read as soon as each
// CR is in, and a line feed that comes alone later is no answer and begins
// none.
TEST(AnswerReaderCutTest, AGoAnswerIsWholeAtItsCR) {
    const QByteArray record = "01D0--------10000050----2601047009500069-00*G";
    for (const QByteArray& end : {QByteArray("\r\n\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        const QByteArray line = kStx + record + end + kStx + record + end;
        std::vector<std::vector<QByteArray>> ways;
        for (qsizetype cut = 0; cut <= line.size(); ++cut) ways.push_back({line.left(cut), line.mid(cut), "\n"});
        for (const auto& reads : ways) {
            SCOPED_TRACE(std::to_string(end.size()) + " " + std::to_string(reads[0].size()));
            AnswerReader r(true, "01");
            r.sent();
            r.sent();
            std::vector<QByteArray> records;
            for (const QByteArray& read : reads) {
                const bool whole = r.whole(read);
                const QList<Answer> got = r.take(read);
                EXPECT_EQ(whole, !got.isEmpty()) << read.toStdString();
                for (const Answer& a : got) {
                    EXPECT_EQ(a.kind, Answer::Record) << a.bytes.constData();
                    records.push_back(a.bytes);
                }
            }
            EXPECT_EQ(records, (std::vector<QByteArray>{record, record}));
            EXPECT_EQ(r.owed(), 0);
            EXPECT_FALSE(r.begun());
        }
    }
}

// Every record an older model hands out, of every kind at every card length,
// as its answer comes on the line, read by the door asked and by a neighbour
// of type 5 on the same line (asked with "DO": its own records end at a "G"
// that those of the models asked with "GO" do not have): whole, it is one
// record, that record. With any one of its bytes lost on the way, or a byte
// put in front of any of them, at a door whose length is learned from its
// records before, it is never a record that reads another card or time than
// the controller wrote: where the layout reads, it is a garbled answer that
// names its controller, so that whoever reads it says whose; past the
// fields, a record that reads the same swipe (or a record cut at a "G"
// that came in it, and its tail).
TEST(AnswerReaderWholeTest, ARecordIsReadOnlyWhole) {
    const QDateTime at(QDate(2026, 1, 5), QTime(7, 33, 12));
    for (int type : {1, 2, 3, 4, 5, 6, 7, 11, 13}) {
        for (int digits : {4, 6, 8, 10, 11}) {
            const bool go = type == 3 || type == 11;
            const RecordShape own{"03", go, gm::HasLongRecords(type), type, digits};
            const RecordShape neighbour{"04", false, false, 5, digits};
            for (const char kind : std::string("DkIKEM")) {
                const std::string text =
                    ctlsim::layoutRecord({.card = "12345678901", .time = at, .kind = kind},
                                         {.address = "03", .readerType = type, .cardDigits = digits, .count = 12});
                const QByteArray reply = QByteArray::fromStdString(ctlsim::plainRecordReply(text, type));
                const QByteArray record = reply.mid(1, reply.indexOf('\r') - 1);
                SCOPED_TRACE(testing::Message() << "type " << type << ", " << digits
                                                << " digits: " << record.constData());
                const auto swipeOf = [&](const QByteArray& r) {
                    const gm::SwipeFields f = gm::DecodeSwipe(QString::fromLatin1(r), digits, type, false, at);
                    return f.card + " " + f.dateText();
                };
                const gm::older::Reader readAt = [&](const QByteArray& r) {
                    return gm::older::ReadRecord(r, digits, type, "03", at);
                };
                const auto read = [&](const QByteArray& bytes, bool byNeighbour) {
                    AnswerReader r(byNeighbour ? neighbour : own);
                    r.setLine({byNeighbour ? own : neighbour});
                    r.sent();
                    return r.take(bytes);
                };
                for (const bool byNeighbour : {false, true}) {
                    const QList<Answer> got = read(reply, byNeighbour);
                    ASSERT_EQ(got.size(), 1);
                    EXPECT_EQ(got[0].kind, Answer::Record);
                    EXPECT_EQ(got[0].bytes, record);
                    for (qsizetype i = 1; i <= record.size(); ++i) {
                        for (const QByteArray& damaged :
                             {QByteArray(reply).remove(i, 1), QByteArray(reply).insert(i, '5'),
                              QByteArray(reply).insert(i, 'G')}) {
                            gm::older::LengthBook book;
                            for (int learned = 0; learned < 2; ++learned) book.learn(record);
                            for (const Answer& a : read(damaged, byNeighbour)) {
                                if (a.kind == Answer::Record && a.bytes.startsWith("03") && book.judge(a.bytes, readAt).store) {
                                    EXPECT_EQ(swipeOf(a.bytes), swipeOf(record)) << i << ": " << a.bytes.constData();
                                }
                                if (a.kind == Answer::Garbled && i > 3) {
                                    EXPECT_EQ(a.address, "03") << i << ": " << a.bytes.constData();
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// Records of the layouts a firmware writes a character or two longer or
// shorter than another's (layoutrec::build), every older model at 4, 6 and
// 8 digits, framed as their answers come: read by the door's shape, each is
// one record, whole, with the card and time its fields give.
TEST(AnswerReaderWholeTest, ARecordOfAnyLengthIsReadByItsLayout) {
    const QDateTime at(QDate(2026, 1, 5), QTime(7, 33, 12));
    for (int type : {1, 2, 3, 5, 7, 11, 13}) {
        for (int digits : {4, 6, 8}) {
            for (int longer : {-2, -1, 1, 2}) {
                const bool go = type == 3 || type == 11;
                const std::string card = layoutrec::digitsOf(4321, digits);
                const QByteArray text = QByteArray::fromStdString(layoutrec::build(
                    {.readerType = type, .cardDigits = digits, .card = card, .time = at, .count = 5, .longer = longer}));
                const QByteArray record = go || text.endsWith('G') ? text : text + "G";
                const QByteArray reply = kStx + record + (go ? "\r\n\n" : "\r\n");
                SCOPED_TRACE(testing::Message() << "type " << type << ", " << digits << " digits: " << record.constData());
                AnswerReader r(RecordShape{"01", go, gm::HasLongRecords(type), type, digits});
                r.sent();
                const QList<Answer> got = r.take(reply);
                ASSERT_EQ(got.size(), 1);
                EXPECT_EQ(got[0].kind, Answer::Record);
                EXPECT_EQ(got[0].bytes, record);
                EXPECT_EQ(r.owed(), 0);
                const gm::SwipeFields f = gm::DecodeSwipe(QString::fromLatin1(got[0].bytes), digits, type, false, at);
                EXPECT_EQ(f.card.toStdString(), card);
                EXPECT_EQ(f.dateText(), "2026/01/05 07:33");
            }
        }
    }
}

namespace {

// A record of kind `kind` and `length` characters, ending at its "G" (the
// book reads no field); records of one fill differ in length alone.
QByteArray recordOf(int length, char kind = 'D', char fill = '0') {
    QByteArray r = QByteArray("01") + kind;
    while (r.size() < length - 1) r += fill;
    return r + 'G';
}

// Reads a record of recordOf by its fill: a capital letter reads no field;
// "0" reads 07:00, "1" 07:01, ..., "a" 07:10, "b" 07:11 and so on, each
// whole.
gm::older::Reading readFill(const QByteArray& r) {
    const char fill = r.size() > 3 ? r[3] : '0';
    if (fill >= 'A' && fill <= 'Z') return {};
    const int minute = fill >= 'a' && fill <= 'z' ? 10 + (fill - 'a') : fill >= '0' && fill <= '9' ? fill - '0' : 0;
    return {true, QStringLiteral("2026010507%1").arg(minute, 2, 10, QChar(u'0'))};
}

struct Came {
    int length;
    // 'w': reads whole, in order; 'x': its fields do not read; '<': reads a
    // time before the records before it; '>': one after the records after it.
    char read = 'w';
};

struct LengthCase {
    const char* name;
    QList<int> before;  // lengths of the door's stored records (none: its first records ever)
    QList<Came> came;   // the records that come, in order
    bool ends;          // the download ends after them
    QList<int> stored;  // the lengths stored, in order
    QList<int> refused;
    QList<int> held;  // still held at the end
};

} // namespace

// The book of a door's record lengths: a record of a length its door's
// records around it do not share is stored or refused only once the
// records after it tell; a new length is its controller's only when three
// records of it each read whole and in order (two damaged alike tell
// nothing), and nothing is stored before a record after it shows its time
// in order.
TEST(LengthBookTest, DecidesARecordByTheRecordsAfterIt) {
    const LengthCase cases[] = {
        {"new firmware shorter", {45, 45, 45}, {{43}, {43}, {43}, {43}}, false, {43, 43, 43, 43}, {}, {}},
        {"new firmware longer", {45}, {{47}, {47}, {47}, {47}, {47}}, false, {47, 47, 47, 47, 47}, {}, {}},
        {"two of a new length tell nothing", {45}, {{47}, {47}}, true, {}, {}, {47, 47}},
        {"a new length's three wait for one after them", {45}, {{43}, {43}, {43}}, true, {}, {}, {43, 43, 43}},
        {"lost a byte among whole", {45, 45}, {{44}, {45}, {45}}, false, {45, 45}, {44}, {}},
        {"lost two among whole", {45}, {{45}, {43}, {45}}, false, {45, 45}, {43}, {}},
        {"two damaged alike among whole", {45}, {{45}, {43}, {43}, {45}}, false, {45, 45}, {43, 43}, {}},
        {"three damaged alike, undone by a whole one",
         {45},
         {{43}, {43}, {43}, {45}, {45}},
         false,
         {45, 45},
         {43, 43, 43},
         {}},
        {"three damaged alike reading later times, a whole one after them",
         {45},
         {{43, '>'}, {43, '>'}, {43, '>'}, {45}, {45}},
         false,
         {45, 45},
         {43, 43, 43},
         {}},
        {"a new length whose fields do not read", {45}, {{43, 'x'}, {45}}, false, {45}, {43}, {}},
        {"four alike whose fields do not read",
         {45},
         {{43, 'x'}, {43, 'x'}, {43, 'x'}, {43, 'x'}, {45}},
         false,
         {45},
         {43, 43, 43, 43},
         {}},
        {"a new length out of order", {45}, {{45}, {43, '<'}, {45}}, false, {45, 45}, {43}, {}},
        {"four alike out of order",
         {45},
         {{45}, {43, '<'}, {43, '<'}, {43, '<'}, {43, '<'}, {45}},
         false,
         {45, 45},
         {43, 43, 43, 43},
         {}},
        {"a new length at the end waits", {45}, {{45}, {43}}, true, {45}, {}, {43}},
        {"damaged behind a new firmware's first",
         {45},
         {{43}, {44}, {43}, {43}, {43}},
         false,
         {43, 43, 43, 43},
         {44},
         {}},
        {"first ever, first lost a byte", {}, {{44}, {45}, {45}}, false, {45, 45}, {44}, {}},
        {"first ever, alone at the end", {}, {{45}}, true, {45}, {}, {}},
        {"first ever, a tie waits", {}, {{44}, {45}}, true, {}, {}, {44, 45}},
        {"first ever, most at the end", {}, {{44}, {45}, {46}, {45}}, true, {45, 45}, {44, 46}, {}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        gm::older::LengthBook book;
        book.setLayout(2, 8);
        for (int n : c.before) book.learn(recordOf(n));
        QList<int> stored, refused;
        const auto take = [&](const gm::older::LengthBook::Verdict& v, const QByteArray* record) {
            for (const QByteArray& r : v.confirmed) stored << int(r.size());
            if (record && v.store) stored << int(record->size());
            for (const gm::older::LengthBook::Refusal& r : v.refused) refused << int(r.record.size());
        };
        for (qsizetype i = 0; i < c.came.size(); ++i) {
            const char read = c.came[i].read;
            const char fill = read == 'x'   ? char('A' + i)
                              : read == '<' ? char('0' + i)
                              : read == '>' ? char('u' + i)
                                            : char('a' + i);
            const QByteArray r = recordOf(c.came[i].length, 'D', fill);
            take(book.judge(r, readFill), &r);
            // Kept as text after every record, and read back alike.
            bool ok = false;
            ASSERT_EQ(gm::older::LengthBook::parse(book.text(), &ok), book) << book.text().toStdString();
            EXPECT_TRUE(ok);
        }
        if (c.ends) take(book.downloadEnded(readFill), nullptr);
        QList<int> held;
        for (const QByteArray& r : book.held()) held << int(r.size());
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(held, c.held);
    }
}

// Kinds are judged apart, a record stored after a held one tells its time
// whatever its kind; a door set to another layout learns its lengths afresh
// and keeps what it holds; the records held are bounded; a book with lines
// of no book keeps what it can read.
TEST(LengthBookTest, KindsLayoutsAndBounds) {
    using gm::older::LengthBook;
    LengthBook book;
    book.setLayout(2, 8);
    book.learn(recordOf(45));
    // The first record of another kind at a door that knows its lengths:
    // stored when its fields read, refused when they do not.
    const LengthBook::Verdict unread = LengthBook(book).judge(recordOf(40, 'I', 'X'), readFill);
    ASSERT_EQ(unread.refused.size(), 1);
    EXPECT_EQ(unread.refused[0].why, LengthBook::Doubt::Fields);
    EXPECT_TRUE(book.judge(recordOf(40, 'I'), readFill).store);
    EXPECT_TRUE(book.judge(recordOf(45), readFill).store);
    // Another reader type: the lengths learned go, a record is held.
    book.setLayout(5, 8);
    EXPECT_TRUE(book.knowsNothing());
    EXPECT_TRUE(book.judge(recordOf(45), readFill).held);
    EXPECT_TRUE(book.setLayout(5, 8).isEmpty());
    EXPECT_EQ(book.held().size(), 1);
    // The same handout again (whole, or cut at its end) is held once.
    const LengthBook::Verdict again = book.judge(recordOf(45), readFill);
    EXPECT_TRUE(again.again);
    EXPECT_FALSE(again.store || again.held);
    EXPECT_TRUE(book.holds(recordOf(45).chopped(2)));
    EXPECT_EQ(book.held().size(), 1);
    // Back to the first layout: what was held under the other is let go.
    EXPECT_EQ(book.setLayout(2, 8), QList<QByteArray>{recordOf(45)});
    EXPECT_TRUE(book.held().isEmpty());

    // A card that asks to pass in a door's first record is answered: the
    // record is stored; one of a length its door's records do not share,
    // later, waits all the same.
    LengthBook first;
    EXPECT_TRUE(first.judge(recordOf(45, 'I'), readFill, true).store);
    EXPECT_TRUE(first.judge(recordOf(44, 'I', 'a'), readFill, true).held);

    // At a door's first records, one of another kind stores the one held.
    LengthBook fresh;
    EXPECT_TRUE(fresh.judge(recordOf(45), readFill).held);
    const LengthBook::Verdict other = fresh.judge(recordOf(40, 'I'), readFill);
    EXPECT_EQ(other.confirmed, QList<QByteArray>{recordOf(45)});
    EXPECT_TRUE(other.store);
    EXPECT_TRUE(fresh.held().isEmpty());

    // A record held is refused when a record of another kind stored after
    // it reads an earlier time; one no later waits on for its own kind.
    LengthBook kinds;
    kinds.learn(recordOf(45));
    kinds.learn(recordOf(40, 'I'));
    EXPECT_TRUE(kinds.judge(recordOf(43, 'D', 'c'), readFill).held);
    const LengthBook::Verdict earlier = kinds.judge(recordOf(40, 'I', 'b'), readFill);
    ASSERT_EQ(earlier.refused.size(), 1);
    EXPECT_EQ(earlier.refused[0].why, LengthBook::Doubt::Order);
    EXPECT_TRUE(kinds.judge(recordOf(43, 'D', 'd'), readFill).held);
    EXPECT_TRUE(kinds.judge(recordOf(40, 'I', 'e'), readFill).store);
    EXPECT_EQ(kinds.held(), QList<QByteArray>{recordOf(43, 'D', 'd')});
    // Three of one new length make it their kind's.
    EXPECT_TRUE(kinds.judge(recordOf(43, 'D', 'f'), readFill).held);
    const LengthBook::Verdict third = kinds.judge(recordOf(43, 'D', 'g'), readFill);
    EXPECT_TRUE(third.held && third.shown);
    const QList<QByteArray> shown{recordOf(43, 'D', 'd'), recordOf(43, 'D', 'f'), recordOf(43, 'D', 'g')};
    // A record after them of a kind that kept its length stores none of
    // them (damage alike moves one kind alone); a whole one of their kind's
    // length before undoes them.
    LengthBook alike(kinds);
    const LengthBook::Verdict kept = alike.judge(recordOf(40, 'I', 'h'), readFill);
    EXPECT_TRUE(kept.store);
    EXPECT_TRUE(kept.confirmed.isEmpty());
    EXPECT_EQ(alike.held(), shown);
    const LengthBook::Verdict undone = alike.judge(recordOf(45, 'D', 'i'), readFill);
    EXPECT_TRUE(undone.undone && undone.store);
    EXPECT_EQ(undone.refused.size(), 3);
    EXPECT_TRUE(alike.held().isEmpty());
    // A kind that moved too stores them before its record, as their own
    // kind's next record does.
    LengthBook moved(kinds);
    for (const char fill : {'h', 'i', 'j'}) EXPECT_TRUE(moved.judge(recordOf(38, 'I', fill), readFill).held);
    const LengthBook::Verdict after = moved.judge(recordOf(38, 'I', 'k'), readFill);
    EXPECT_EQ(after.confirmed,
              (shown + QList<QByteArray>{recordOf(38, 'I', 'h'), recordOf(38, 'I', 'i'), recordOf(38, 'I', 'j')}));
    EXPECT_TRUE(after.confirmedNew && after.store);
    const LengthBook::Verdict own = kinds.judge(recordOf(43, 'D', 'h'), readFill);
    EXPECT_EQ(own.confirmed, shown);
    EXPECT_TRUE(own.store);
    EXPECT_TRUE(kinds.judge(recordOf(43, 'D', 'i'), readFill).store);

    LengthBook full;
    full.learn(recordOf(45));
    QList<QByteArray> refused;
    for (int i = 0; i < LengthBook::kMostHeld + 2; ++i)
        for (const LengthBook::Refusal& r : full.judge(recordOf(30 + i, 'D', char('a' + i)), readFill).refused)
            refused << r.record;
    EXPECT_EQ(refused, (QList<QByteArray>{recordOf(30, 'D', 'a'), recordOf(31, 'D', 'b')}));
    EXPECT_EQ(full.held().size(), LengthBook::kMostHeld);

    bool ok = true;
    const LengthBook read = LengthBook::parse(
        "T2 8\nS20260105071\nLD 45 45\nFD 47\nLD x\nH01D99\nH\n" + QString::fromLatin1("H" + recordOf(44)), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read.held(), (QList<QByteArray>{"01D99", recordOf(44)}));
    EXPECT_FALSE(read.knowsNothing());
}

// A record as its door's layout reads it: whole only with the door's own
// address and a time not after the controller's clock (a few minutes
// ahead of the console's allowed); a layout that takes the time from the
// computer's clock gives none to keep order with, nor does a kind it reads
// no field of (whole: no card or time in it to misread).
TEST(LengthBookTest, ReadsARecordAsItsDoorsLayoutDoes) {
    const QDateTime t(QDate(2026, 1, 5), QTime(7, 33, 12));
    const auto record = [&](const char* address, int type, int digits) {
        return QByteArray::fromStdString(
            ctlsim::layoutRecord({.card = "1234", .time = t, .kind = 'k'},
                                 {.address = address, .readerType = type, .cardDigits = digits, .count = 3}));
    };
    const QByteArray own = record("01", 2, 4);
    const gm::older::Reading whole = gm::older::ReadRecord(own, 4, 2, "01", t.addSecs(3600));
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(whole.at, "202601050733");
    EXPECT_FALSE(gm::older::ReadRecord(record("02", 2, 4), 4, 2, "01", t.addSecs(3600)).whole);
    EXPECT_TRUE(gm::older::ReadRecord(own, 4, 2, "01", t.addSecs(-5 * 60)).whole);
    EXPECT_FALSE(gm::older::ReadRecord(own, 4, 2, "01", t.addSecs(-3600)).whole);
    EXPECT_FALSE(gm::older::ReadRecord(QByteArray(own).remove(6, 1), 4, 2, "01", t.addSecs(3600)).whole);
    const QByteArray clocked = QByteArray::fromStdString(ctlsim::layoutRecord(
        {.card = "123456", .time = t, .kind = 'D'}, {.address = "01", .readerType = 11, .cardDigits = 6, .count = 3}));
    const gm::older::Reading byClock = gm::older::ReadRecord(clocked, 6, 11, "01", t.addSecs(3600));
    EXPECT_TRUE(byClock.whole);
    EXPECT_TRUE(byClock.at.isEmpty());
    // An alarm, of which the 4-digit layouts read no field: whole, no time.
    const gm::older::Reading alarm = gm::older::ReadRecord(
        QByteArray::fromStdString(ctlsim::layoutRecord(
            {.card = "1234", .time = t, .kind = 'M'}, {.address = "01", .readerType = 2, .cardDigits = 4, .count = 3})),
        4, 2, "01", t.addSecs(3600));
    EXPECT_TRUE(alarm.whole);
    EXPECT_TRUE(alarm.at.isEmpty());
}
