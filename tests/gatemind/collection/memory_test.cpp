// The record-memory commands (the pointer query with its clear at 80 %),
// the sequence follow-up of the older controllers, and card enrolment.
#include "ctlsim/records.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/link/connect.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/collection/sequence.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/wirecodec/codec_loader.h"

using namespace coltest;
namespace M = gm::Module1;

namespace {

// Cards queued for enrolment are presented once the run has read out what
// the controller held before.
ctlsim::ControllerConfig ctl(const std::string& name, int type, int digits, const std::string& address = "01") {
    return {.name = name, .line = "net", .address = address, .readerType = type, .cardDigits = digits,
            .enrolAfterNoneLeft = true};
}

} // namespace

// At 80 % of the capacity the memory is cleared only once every record has
// been read; with records still waiting they are asked for instead, and a
// reply whose pointers cannot be read does neither.
TEST_F(CollectionTest, MemoryClearedAtEightyPercentOnlyWhenAllWasRead) {
    startSim({ctl("c", 9, 8)});
    useTcp();
    addDoor({});
    run([](gm::JobContext& ctx) { ctx.link.setDoorRevNum("001", 1000); });
    for (const auto& s : swipes(900, 0, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    auto query = [&] {
        run([](gm::JobContext& ctx) {
            QString address;
            M::QueryPointers(ctx, "001", address, 1);
        });
    };
    auto setRead = [&](const char* frame) {
        run([&](gm::JobContext& ctx) { gm::Connect(ctx).SendCommand(frame, "01", 500, 1); });
    };

    setRead("\x07" "BC01R00850GGG\r\n");  // W 900, R 850: fifty unread
    query();
    EXPECT_EQ(sim->state("c").writePointer, 900);
    EXPECT_EQ(framesOf("c", "DO").size(), 1u);  // asked for the records instead

    setRead("\x07" "BC01R00900GGG\r\n");  // all read
    // A write pointer cut short by NUL bytes ("009" NUL NUL) decides nothing.
    ASSERT_TRUE(sim->setFaults("c", {.nulPointerReplies = 1}));
    query();
    EXPECT_EQ(framesOf("c", "DO").size(), 1u);
    EXPECT_EQ(sim->state("c").writePointer, 900);
    query();
    EXPECT_EQ(sim->state("c").writePointer, 0);
    const auto bc = framesOf("c", "BC");
    EXPECT_EQ(bc.back().body, "RAAAAAG");
}

TEST_F(CollectionTest, SequenceIsFollowedPerDoorAndRepairedWhenOutOfOrder) {
    startSim({ctl("c", 9, 8)});
    useTcp();
    M::ResetSequences();
    run([](gm::JobContext& ctx) {
        bool inOrder = true;
        for (int seq : {5, 6, 7}) M::CheckSequence(ctx, "001", "01", "rec", seq, inOrder, 1);
        M::CheckSequence(ctx, "002", "02", "rec", 40, inOrder, 1);  // another door: its own sequence
        M::CheckSequence(ctx, "001", "01", "rec9", 9, inOrder, 1);   // a first mismatch changes nothing
        EXPECT_TRUE(inOrder);
        inOrder = false;                                              // the collector says it is out of order
        M::CheckSequence(ctx, "001", "01", "rec9", 9, inOrder, 1);
        EXPECT_FALSE(inOrder);
    });
    EXPECT_EQ(M::LastSequence("001"), 8);
    EXPECT_EQ(M::LastSequence("002"), 40);
    const auto bc = framesOf("c", "BC");
    ASSERT_EQ(bc.size(), 1u);
    EXPECT_EQ(bc[0].body, "R00008GGG");
    EXPECT_EQ(lines(site.path(site.clock().now().toString("yyyyMM") + "/ErrLog.txt")),
              QList<QByteArray>{"rec9"});
}

namespace {

class EnrolTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    }
    void TearDown() override {
        gm::Module1::ReleaseFrameBuilder();
        CollectionTest::TearDown();
    }
    M::EnrolResult enrol(const QString& doorNo, const QString& address, int cardLen, bool on = true) {
        M::EnrolResult r;
        std::atomic<bool> addCardOn{on};
        run([&](gm::JobContext& ctx) { r = M::AddPersonByCard(ctx, doorNo, address, 1, cardLen, addCardOn); });
        return r;
    }
};

} // namespace

// Every swiped card becomes an employee with the default PIN, valid from
// today, in group 1; a known card is left as it is; the controller's "T"
// (nothing left) ends the run.
TEST_F(EnrolTest, SwipedCardsBecomeEmployees) {
    startSim({ctl("c", 9, 8)});
    useTcp();
    addDoor({});
    exec("INSERT INTO Employee (ID, Name, Password) VALUES ('00054321', 'Known', '1111')");
    for (const char* card : {"12345678", "00054321", "87654321"}) ASSERT_TRUE(sim->enrolCard("c", card, 'D'));
    const M::EnrolResult r = enrol("001", "01", 8);
    EXPECT_EQ(r.added, 2);
    // The known card, and the last card again: the closing "T" reply names
    // no card, so the run takes the previous one once more.
    EXPECT_EQ(r.existing, 2);
    EXPECT_EQ(r.polls, 4);  // three cards, then "T"
    QSqlQuery q(db());
    ASSERT_TRUE(kva::db::exec(q, "SELECT Name, Password, EnableDate, DisableDate FROM Employee WHERE ID = '12345678'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "12345678");
    EXPECT_EQ(q.value(1).toString(), "7395");
    EXPECT_EQ(q.value(2).toString(), kva::schema::dateText(site.clock().now().date()));
    EXPECT_EQ(q.value(3).toString(), "2199-12-31 00:00:00");
    EXPECT_EQ(scalar("SELECT Password FROM Employee WHERE ID = '00054321'"), 1111);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Encode WHERE TGNo = '1'"), 3);
    // Enrolling the same cards again makes nothing twice.
    for (const char* card : {"12345678", "87654321"}) ASSERT_TRUE(sim->enrolCard("c", card, 'D'));
    EXPECT_EQ(enrol("001", "01", 8).added, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Encode"), 3);
}

TEST_F(EnrolTest, DefaultPinComesFromTheSettingAndSixDigitKinds) {
    kva::SaveSetting("DI-Roriz", "Startup", "DefaultPin", "2468");
    startSim({ctl("c", 5, 6)});
    useTcp();
    addDoor({.readerType = 5, .cardDigits = 6});
    ASSERT_TRUE(sim->enrolCard("c", "123456", 'I'));
    ASSERT_TRUE(sim->enrolCard("c", "654321", 'K'));
    EXPECT_EQ(enrol("001", "01", 6).added, 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ID IN ('00123456', '00654321') AND Password = '2468'"), 2);
}

TEST_F(EnrolTest, SixSilentPollsOrTheScreensStopEndTheRun) {
    startSim({ctl("c", 9, 8)});
    useTcp();
    addDoor({});
    sim->setFaults("c", {.silent = true});
    EXPECT_EQ(enrol("001", "01", 8).polls, 6);
    EXPECT_EQ(enrol("001", "01", 8, false).polls, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee"), 0);
}

// Doors 001 and 002 behind one converter, 002 enrolling: a record of door
// 001 and its answer that it holds no more records come on the connection
// right after the run's first frame to 002, ahead of 002's reply. Only 002's own records
// enrol cards and only its own "T" ends the run: no one is made of 001's
// card, and 001's frames are named, not taken. Older (type 3) and
// pointer-memory (type 9) controllers.
class EnrolBehindOneConverterTest : public EnrolTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnrolBehindOneConverterTest, TakesOnlyItsOwnDoorsRecords) {
    const int type = GetParam();
    startSim({ctl("a", type, 8, "01"), ctl("b", type, 8, "02")});
    useTcp();
    addDoor({.readerType = type});
    addDoor({.doorNo = "002", .address = "02", .readerType = type});
    for (const char* card : {"12345678", "87654321"}) ASSERT_TRUE(sim->enrolCard("b", card, 'D'));
    const std::string other = "01D---------10000050";
    ASSERT_TRUE(sim->sendAfterFrames("net", "02", "\x02" + other + "G\r\nT\x04" "01", 1));
    const M::EnrolResult r = enrol("002", "02", 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ID = '10000050'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Encode WHERE ID = '10000050'"), 0);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ID IN ('12345678', '87654321')"), 2);
    EXPECT_EQ(r.polls, 3);  // two cards, then 002's "T"
    // In the error data, or (an older controller's record owed no answer)
    // in the error log.
    QFile errData(site.path(site.clock().now().toString("yyyyMM") + "/errData.log"));
    const QByteArray named = (errData.open(QIODevice::ReadOnly) ? errData.readAll() : QByteArray()) + errorLog().toUtf8();
    EXPECT_TRUE(named.contains(QByteArray::fromStdString(other))) << named.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, EnrolBehindOneConverterTest, ::testing::Values(3, 9),
                         [](const ::testing::TestParamInfo<int>& i) { return "Type" + std::to_string(i.param); });

TEST(Enrolment, CardPlaceByLengthAndKind) {
    struct Case {
        const char* reply;
        int len;
        const char* card;
        const char* kind;
    };
    const Case cases[] = {
        {"\x02" "01D123456----", 6, "123456", "D"},   {"\x02" "01I-123456---", 6, "123456", "I"},
        {"\x02" "01K--123456--", 6, "123456", "K"},   {"\x02" "01M123456----", 6, "", "M"},
        {"\x02" "01D---------1234567890", 10, "1234567890", "D"},
        {"\x02" "01k12345678", 8, "12345678", "k"},   {"\x02" "01I---------12345678", 8, "", "I"},
        {"\x02" "01D123456----", 4, "", "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        QString kind = "x";
        EXPECT_EQ(M::EnrolCardOf(c.reply, c.len, kind), QString(c.card));
        EXPECT_EQ(kind, QString(c.kind));
    }
    QString kind = "D";
    M::EnrolCardOf("\x02" "0", 6, kind);  // too short: the kind stays
    EXPECT_EQ(kind, "D");
}

// A card presented for enrolment, as a record request's answer carries it,
// is told from a record of the door's that came damaged (a byte lost: still
// longer than a card read) and from a read of another kind.
TEST(Enrolment, AReadIsToldFromADamagedRecord) {
    const auto damaged = [](int type, int digits) {
        const QDateTime at(QDate(2026, 1, 5), QTime(8, 30));
        std::string r = ctlsim::layoutRecord({.card = "777", .time = at, .kind = 'D'},
                                             {.address = "01", .readerType = type, .cardDigits = digits});
        r.erase(10, 1);
        return "\x02" + r + (type == 3 || type == 11 ? "\r\n\n" : "G\r\n");
    };
    struct Case {
        std::string answer;
        int type, digits;
        const char* card;
    };
    const Case cases[] = {
        {ctlsim::enrolmentReply("01", "777", 'D', 6), 11, 6, "000777"},
        {ctlsim::enrolmentReply("01", "777", 'D', 8), 5, 8, "00000777"},
        {ctlsim::enrolmentReply("01", "777", 'D', 10), 3, 10, "0000000777"},
        {ctlsim::enrolmentReply("01", "777", 'I', 6), 11, 6, ""},
        {ctlsim::enrolmentReply("01", "777", 'D', 8), 5, 6, ""},
        {damaged(11, 6), 11, 6, ""},
        {damaged(5, 8), 5, 8, ""},
        {damaged(3, 10), 3, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(M::EnrolmentReadCard(QByteArray::fromStdString(c.answer), c.digits), QString(c.card));
    }
}
