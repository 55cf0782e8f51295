// The pointer download of the newer controllers against the simulator: every
// record stored exactly once, whatever the memory size, the link, and the
// damaged blocks, read-ahead pointers and cut connections along the way.
#include "gatemind/collection/collect.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/link/connect.h"
#include "gatemind/records/swipebatch.h"
#include "platform/sitefolder.h"
#include "platform/walltime.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/gatemind/collection/layoutrecords.h"
#include "tests/support/databasenames.h"
#include "tests/support/sitelocks.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>

using namespace coltest;
using ctlsim::BlockFault;
namespace M = gm::Module1;

namespace {

ctlsim::ControllerConfig newer(const std::string& name, const std::string& line, char letter,
                               const std::string& address = "01") {
    return {.name = name, .line = line, .address = address, .readerType = 9, .cardDigits = 8, .memoryLetter = letter};
}

QDateTime yesterday(kva::test::TestSite& site) { return site.clock().now().addDays(-1); }

} // namespace

// The third go-back at one garbled record skips it; the skip is on file
// (three GOBACK entries) and in the error log, and every other record is kept.
TEST_F(CollectionTest, ThirdGoBackAtOneRecordSkipsItAndSaysSo) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(30, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ctlsim::Faults f;
    f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = 12, .times = -1});
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);

    EXPECT_EQ(accessRows(d.doorNo), 29);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000012'"), 0);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "30");
    const QList<QByteArray> gb = lines(M::GoBackFile(d.doorNo));
    ASSERT_EQ(gb.size(), 6);  // three entries of two lines
    for (int i : {0, 2}) EXPECT_EQ(gb[i], QByteArray("\x07" "BC01R00012GGG"));
    EXPECT_EQ(gb[4], QByteArray("\x07" "BC01R00013GGG"));  // the third sets the pointer past it
    for (int i : {1, 3, 5}) EXPECT_TRUE(gb[i].endsWith(("whygo:" + M::GoBackReason::Garbled).toUtf8())) << gb[i].toStdString();
    EXPECT_TRUE(errorLog().contains("record 12 skipped")) << errorLog().toStdString();
    // The controller heard three read-pointer sets; the third go-back came
    // after the record was asked for alone.
    EXPECT_EQ(framesOf("c", "BC").size(), 3u);
    std::vector<std::string> bodies;
    for (const auto& fr : framesOf("c", "DU")) bodies.push_back(fr.body);
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "R00013GGG"), 1) << ::testing::PrintToString(bodies);
    // What came for the record given up is named with its door and pointer.
    const QByteArray named = lines(kva::sitePath(site.clock().now().toString("yyyyMM") + "/errData.log")).join('\n');
    EXPECT_TRUE(named.contains("Record 12 of door 001 given up")) << named.toStdString();
    EXPECT_TRUE(named.contains("????????????????")) << named.toStdString();
}

namespace {

// A controller that spoils every block holding record 12 the same way.
struct ForEverCase {
    const char* name;
    BlockFault::Kind kind;
    bool givenUp;  // the record cannot be had: given up, and named
};

void PrintTo(const ForEverCase& c, std::ostream* os) { *os << c.name; }

class DamagedForEver : public CollectionTest, public ::testing::WithParamInterface<ForEverCase> {};

} // namespace

// The door still moves on: after two go-backs the record is asked for
// alone; one that comes whole from its slot then is stored, whatever end
// its block gives, and one that does not is given up, what came for it
// named with the door and the pointer. Every other record is stored once.
TEST_P(DamagedForEver, TheDoorMovesOnAndLosesNothingUnnamed) {
    const ForEverCase c = GetParam();
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    feed("c", 30);
    ctlsim::Faults f;
    f.blockFaults.push_back({.kind = c.kind, .slot = 12, .times = -1});
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);

    EXPECT_EQ(M::StoredPointer(d.doorNo), 30);
    EXPECT_EQ(accessRows(d.doorNo), c.givenUp ? 29 : 30);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000012'"), c.givenUp ? 0 : 1);
    const QByteArray named = lines(kva::sitePath(site.clock().now().toString("yyyyMM") + "/errData.log")).join('\n');
    EXPECT_EQ(named.contains("Record 12 of door 001 given up"), c.givenUp) << named.toStdString();
    EXPECT_EQ(errorLog().contains("record 12 skipped"), c.givenUp) << errorLog().toStdString();
    std::vector<std::string> bodies;
    for (const auto& fr : framesOf("c", "DU")) bodies.push_back(fr.body);
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "R00013GGG"), bodies.end()) << ::testing::PrintToString(bodies);
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedForEver,
                         ::testing::Values(ForEverCase{"LeftOut", BlockFault::Kind::MissingRecord, true},
                                           ForEverCase{"WrongEnd", BlockFault::Kind::WrongEnd, false}),
                         [](const ::testing::TestParamInfo<ForEverCase>& i) { return std::string(i.param.name); });

namespace {

// Another reader at the controller (a second console) moves its read
// pointer between this console's pointer query and its block request, at
// the same stored pointer again and again.
struct OtherReaderCase {
    const char* name;
    int records;       // records waiting past the stored pointer 10
    long to;           // where it leaves the read pointer (-1: every record fetched)
    int times;         // pointer queries it follows
    int garbledFirst;  // blocks that bring record 10 garbled before it comes
};

void PrintTo(const OtherReaderCase& c, std::ostream* os) { *os << c.name; }

class OtherReaderAtTheDoor : public CollectionTest, public ::testing::WithParamInterface<OtherReaderCase> {};

} // namespace

// The blocks that come then tell nothing of the record at the stored
// pointer, so no go-back for them counts toward its skip, not even at the
// read of that record alone that a skip waits for: once the other reader
// leaves the controller alone, every record is stored once.
TEST_P(OtherReaderAtTheDoor, NoRecordIsSkippedForIt) {
    const OtherReaderCase c = GetParam();
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    feed("c", 10);
    download(d);
    ASSERT_EQ(M::StoredPointer(d.doorNo), 10);
    feed("c", c.records);
    ctlsim::Faults f;
    if (c.garbledFirst > 0)
        f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = 10, .times = c.garbledFirst});
    f.otherReaderAfterCi = c.times;
    f.otherReaderFromCi = c.garbledFirst;
    f.otherReaderTo = c.to;
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);
    EXPECT_EQ(sim->state("c").faults.otherReaderAfterCi, 0);
    expectEachOnce(d.doorNo, fed_);
    EXPECT_EQ(M::StoredPointer(d.doorNo), fed_);
    EXPECT_FALSE(errorLog().contains("skipped")) << errorLog().toStdString();
    if (c.garbledFirst > 0) {
        // Record 10 was asked for alone twice: the read the other reader
        // moved, and the one that brought it.
        std::vector<std::string> bodies;
        for (const auto& fr : framesOf("c", "DU")) bodies.push_back(fr.body);
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "R00011GGG"), 2) << ::testing::PrintToString(bodies);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, OtherReaderAtTheDoor,
    ::testing::Values(OtherReaderCase{"FetchesTheRest", 5, -1, 4, 0}, OtherReaderCase{"FetchesTheBlock", 25, -1, 4, 0},
                      OtherReaderCase{"FetchesPartOfTheBlock", 25, 13, 4, 0},
                      OtherReaderCase{"SetsItBack", 25, 5, 4, 0},
                      OtherReaderCase{"AtTheReadOfTheRecordAlone", 5, -1, 1, 2}),
    [](const ::testing::TestParamInfo<OtherReaderCase>& i) { return std::string(i.param.name); });

// Twenty records of which 5, 6 and 7 always come garbled: the third skip
// in a row resets the memory, unless the controller ignores `ignoreBody`.
class GarbledRunTest : public CollectionTest {
protected:
    void garbledThreeInARow(const Door& d, const std::string& ignoreBody = {}) {
        startSim({newer("c", "net", 'M')});
        useTcp();
        addDoor(d);
        for (const auto& s : swipes(20, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
        ctlsim::Faults f;
        for (long slot : {5, 6, 7})
            f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = slot, .times = -1});
        f.ignoreBody = ignoreBody;
        ASSERT_TRUE(sim->setFaults("c", f));
    }
};

// Three garbled records skipped in a row reset the controller's memory; the
// stored pointer starts again from 0, and the reset is in the error log.
TEST_F(GarbledRunTest, ThirdGarbledSkipInARowResetsTheMemory) {
    const Door d;
    garbledThreeInARow(d);
    download(d);

    EXPECT_EQ(accessRows(d.doorNo), 5);  // 0..4; the reset gave the rest up
    EXPECT_EQ(sim->state("c").writePointer, 0);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "0");
    const QList<QByteArray> gb = lines(M::GoBackFile(d.doorNo));
    ASSERT_FALSE(gb.isEmpty());
    EXPECT_TRUE(gb.contains(QByteArray("\x07" "BC01RAAAAAGGG")));
    EXPECT_TRUE(gb.last().endsWith(("whygo:" + M::GoBackReason::Reset).toUtf8()));
    EXPECT_TRUE(errorLog().contains("record memory reset")) << errorLog().toStdString();
    const auto bc = framesOf("c", "BC");
    ASSERT_FALSE(bc.empty());
    EXPECT_EQ(bc.back().body, "RAAAAAGGG");
}

// A reset the controller never heard moves no stored pointer: the records
// already stored are not fetched a second time. Another controller's
// acknowledgement on the line after the reset is no answer of this one.
class UnansweredResetTest : public GarbledRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnansweredResetTest, KeepsTheStoredPointer) {
    const Door d;
    garbledThreeInARow(d, "RAAAAAGGG");
    if (GetParam()) {
        ASSERT_TRUE(sim->sendAfterFrames("net", "01", "\x02" "02TG\r\n"));
    }
    download(d);
    download(d);

    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_NE(rev("GetCounter" + d.doorNo), "0");
    EXPECT_GT(sim->state("c").writePointer, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, UnansweredResetTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "AnotherControllersAcknowledgement" : "Silence");
                         });

// A record left out of a block, a block whose end is wrong and a block cut
// short are each fetched again: nothing is lost, nothing doubled.
TEST_F(CollectionTest, MissingRecordWrongEndAndCutBlockAreFetchedAgain) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(60, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ctlsim::Faults f;
    f.blockFaults = {{.kind = BlockFault::Kind::MissingRecord, .slot = 10},  // the first of its block
                     {.kind = BlockFault::Kind::MissingRecord, .slot = 24},  // inside its block
                     {.kind = BlockFault::Kind::WrongEnd, .slot = 33},
                     {.kind = BlockFault::Kind::DropInBlock, .slot = 45}};
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 60);
    EXPECT_EQ(doubles(d.doorNo), 0);
    const QByteArray gb = lines(M::GoBackFile(d.doorNo)).join('\n');
    EXPECT_TRUE(gb.contains(("whygo:" + M::GoBackReason::Missing).toUtf8()));
    EXPECT_TRUE(gb.contains(("whygo:" + M::GoBackReason::Incomplete).toUtf8()));
    EXPECT_TRUE(gb.contains(("whygo:" + M::GoBackReason::ReadAhead).toUtf8()));
}

// A read pointer ahead of the stored one is set back with the stored pointer.
TEST_F(CollectionTest, ReadPointerAheadIsSetBack) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(25, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ctlsim::Faults f;
    f.blockFaults = {{.kind = BlockFault::Kind::ReadAhead, .slot = 3, .times = 1, .by = 4}};
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 25);
    const QList<QByteArray> gb = lines(M::GoBackFile(d.doorNo));
    ASSERT_EQ(gb.size(), 2);
    EXPECT_EQ(gb[0], QByteArray("\x07" "BC01R00010GGG"));
    EXPECT_TRUE(gb[1].endsWith(("whygo:" + M::GoBackReason::ReadAhead).toUtf8()));
    EXPECT_TRUE(gb[1].startsWith(site.clock().now().toString("yyyy/MM/dd").toLatin1()));
}

// The block requests: ten records ("R" + R + 10) while more than ten wait,
// the rest ("RTTTTT") for ten or fewer; a new door starts at the controller's
// read pointer and never fetches what lies below it.
TEST_F(CollectionTest, BlockRequestsAndANewDoorsStart) {
    startSim({newer("c", "net", 'M'), newer("c2", "net", 'M', "02")});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(20, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    std::vector<std::string> bodies;
    for (const auto& f : framesOf("c", "DU")) bodies.push_back(f.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"R00010GGG", "RTTTTTGGG"}));
    EXPECT_EQ(accessRows(d.doorNo), 20);

    // A second door whose controller has handed out 7 of its 17 records
    // already: the console takes up at 7.
    const Door d2{.doorNo = "002", .address = "02"};
    addDoor(d2);
    for (const auto& s : swipes(17, 100, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c2", s));
    run([&](gm::JobContext& ctx) { gm::Connect(ctx).SendCommand("\x07" "BC02R00007GGG\r\n", "02", 500, 1); });
    ASSERT_EQ(sim->state("c2").readPointer, 7);
    download(d2);
    EXPECT_EQ(accessRows("002"), 10);
    EXPECT_EQ(rev("GetCounter002"), "17");
}

// A write pointer cut short by NUL bytes ("001" NUL NUL for 105) is no
// pointer: the cycle asks for no block, and the next download reads all.
TEST_F(CollectionTest, APointerCutShortByNulBytesFetchesNothing) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(105, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ASSERT_TRUE(sim->setFaults("c", {.nulPointerReplies = 1}));
    download(d);
    EXPECT_TRUE(framesOf("c", "DU").empty());
    EXPECT_EQ(accessRows(d.doorNo), 0);
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 105);
}

// W = R above half the capacity and beyond 0: one clear "RAAAAA" "G", one
// line pair in the day's BC file; at or below half, no clear.
TEST_F(CollectionTest, ReadOutMemoryIsClearedAboveHalfItsSize) {
    auto small = newer("c", "net", 'L');
    small.capacity = 100;  // a 1000-record model would need 501 records
    startSim({small});
    useTcp();
    const Door d;
    addDoor(d);
    gm::Module1::setRecordSaver(nullptr);
    run([&](gm::JobContext& ctx) { ctx.link.setDoorRevNum(d.doorNo, 100); });
    for (const auto& s : swipes(50, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    EXPECT_EQ(sim->state("c").writePointer, 50);  // 50 is not above half of 100
    EXPECT_TRUE(lines(M::ClearFile(d.doorNo)).isEmpty());

    for (const auto& s : swipes(11, 50, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 61);
    EXPECT_EQ(sim->state("c").writePointer, 0);
    const QList<QByteArray> bc = lines(M::ClearFile(d.doorNo));
    ASSERT_EQ(bc.size(), 2);
    EXPECT_EQ(bc[0], site.clock().now().toString("yyyy/MM/dd HH:mm:ss").toLatin1() + " \x07" "BC01RAAAAAG");
    EXPECT_EQ(bc[1], QByteArray());
    // The next download finds W = R = 0 and stores 0.
    download(d);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "0");
    for (const auto& s : swipes(3, 61, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 64);
    EXPECT_EQ(doubles(d.doorNo), 0);
}

// Another controller's pointer reply on the line, one that shows its
// memory read out above half, comes ahead of the door's own: it is set
// aside and named, no clear goes to this door, and every swipe the door
// holds is stored.
TEST_F(CollectionTest, AnotherControllersPointerReplyClearsNothingHere) {
    auto small = newer("c", "net", 'L', "02");
    small.capacity = 100;
    startSim({small});
    useTcp();
    const Door d{.doorNo = "002", .address = "02"};
    addDoor(d);
    run([&](gm::JobContext& ctx) { ctx.link.setDoorRevNum(d.doorNo, 100); });
    for (const auto& s : swipes(40, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ASSERT_TRUE(sim->sendAfterFrames("net", "02", "\x02" "CI01T0000W00060R00060G\r\n", 1));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 40);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(sim->state("c").writePointer, 40);
    EXPECT_TRUE(framesOf("c", "BC").empty());
    EXPECT_TRUE(lines(M::ClearFile(d.doorNo)).isEmpty());
    const QByteArray named = lines(kva::sitePath(site.clock().now().toString("yyyyMM") + "/errData.log")).join('\n');
    EXPECT_TRUE(named.contains("Reply from controller 02 set aside (another controller's address, 01)")) << named.toStdString();
}

// A record the decoder refuses is never counted: it is asked for again, and
// the third refusal in a row skips it (and says so).
TEST_F(CollectionTest, RefusedRecordIsNotCountedAndSkippedAtTheThirdGoBack) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(12, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    int refusals = 0;
    gm::Module1::setRecordSaver([&](gm::SwipeContext& sc, const QString& doorNo, const QString& address,
                                    const QByteArray& record) -> gm::SaveOutcome {
        if (record.contains("10000004")) {
            ++refusals;
            // Records 0 to 3 wait in the block's transaction.
            EXPECT_EQ(M::StoredPointer(doorNo) + sc.batch->count(), 4);
            return {gm::SaveResult::Refused};
        }
        QString date;
        int left = 0;
        return gm::Module1::SaveRecord(sc, doorNo, address, QString::fromLatin1(record), date, left);
    });
    download(d);
    EXPECT_EQ(refusals, 3);
    EXPECT_EQ(accessRows(d.doorNo), 11);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "12");
    EXPECT_TRUE(errorLog().contains("record 4 skipped")) << errorLog().toStdString();
    const QByteArray gb = lines(M::GoBackFile(d.doorNo)).join('\n');
    EXPECT_EQ(gb.count(("whygo:" + M::GoBackReason::Missing).toUtf8()), 3);
}

// The stop flags end a download at its next cycle; nothing is sent then.
TEST_F(CollectionTest, StopEndsTheDownload) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(40, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    link->stop().StopRev = true;
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 0);
    EXPECT_TRUE(framesOf("c", "CI").empty());
    link->stop().StopRev = false;
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 40);
}

namespace {

// What a process killed at that instruction leaves: the job ends there and
// its open transaction is rolled back.
struct Killed : std::runtime_error {
    Killed() : std::runtime_error("killed by the test") {}
};

struct KillCase {
    gm::SwipeBatch::Point point;
    int hit;  // killed at this passage of the point (records pass the first, blocks the others)
    const char* name;
};

} // namespace

// A console killed before a record's insert, between its rows and the
// pointer, or after the commit (before the setting mirror), then started
// afresh with nothing but what is in the database: every record is stored
// exactly once.
class KillPointTest : public CollectionTest, public ::testing::WithParamInterface<KillCase> {
protected:
    void TearDown() override {
        gm::SwipeBatch::setTestHook(nullptr);
        CollectionTest::TearDown();
    }
};

TEST_P(KillPointTest, EveryRecordOnceAfterARestart) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(25, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    int hits = 0;
    gm::SwipeBatch::setTestHook([&](gm::SwipeBatch::Point p, const QString&, int) {
        if (p == GetParam().point && ++hits == GetParam().hit) throw Killed();
    });
    download(d);
    gm::SwipeBatch::setTestHook(nullptr);
    ASSERT_EQ(hits, GetParam().hit);
    const int rowsBefore = accessRows(d.doorNo);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), rowsBefore);

    // The restart: a new link, every memory copy forgotten.
    link.reset();
    gm::doorStates().reset({});
    gm::Module1::resetGoBackStates();
    link = std::make_unique<gm::Link>(&obs);
    link->setCommMode(3);
    run([](gm::JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); });
    download(d);

    EXPECT_EQ(accessRows(d.doorNo), 25);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), 25);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), 25);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "25");
}

INSTANTIATE_TEST_SUITE_P(
    Points, KillPointTest,
    ::testing::Values(KillCase{gm::SwipeBatch::Point::BeforeInsert, 13, "BeforeInsert"},
                      KillCase{gm::SwipeBatch::Point::BetweenInsertAndPointer, 2, "BetweenInsertAndPointer"},
                      KillCase{gm::SwipeBatch::Point::AfterCommit, 2, "AfterCommit"},
                      // The door's first block: its stored pointer is 0, the
                      // controller's read pointer stands at 10 after it.
                      KillCase{gm::SwipeBatch::Point::BeforeInsert, 1, "FirstBlockBeforeInsert"},
                      KillCase{gm::SwipeBatch::Point::BeforeInsert, 7, "FirstBlockBeforeSeventhInsert"},
                      KillCase{gm::SwipeBatch::Point::BetweenInsertAndPointer, 1, "FirstBlockBetweenInsertAndPointer"},
                      KillCase{gm::SwipeBatch::Point::AfterCommit, 1, "FirstBlockAfterCommit"}),
    [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

// The stored pointer lives in the database; the setting only mirrors it. A
// door without a row takes the setting's value once, and from then on the
// row wins over whatever the setting says.
TEST_F(CollectionTest, TheDatabaseHoldsTheStoredPointerTheSettingMirrorsIt) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(12, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    // An older site: the pointer in the setting only, the controller there too.
    kva::SaveSetting("DI-Roriz", "Rev", "GetCounter" + d.doorNo, "7");
    run([&](gm::JobContext& ctx) { gm::Connect(ctx).SendCommand("\x07" "BC01R00007GGG\r\n", "01", 500, 1); });
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 5);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), 12);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "12");

    // A stale setting changes nothing after a restart.
    kva::SaveSetting("DI-Roriz", "Rev", "GetCounter" + d.doorNo, "3");
    gm::doorStates().reset({});
    for (const auto& s : swipes(2, 12, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 7);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "14");
}

// Continuous polling downloads once per swipe: the mirror follows at most
// every few seconds, and a job's end writes what waits.
TEST_F(CollectionTest, WhilePollingTheMirrorFollowsEveryFewSeconds) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    int added = 0;
    auto swipeAndPoll = [&](int n, bool jobEnd = false) {
        for (const auto& s : swipes(n, added, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
        added += n;
        download(d, jobEnd);
    };
    swipeAndPoll(5, true);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "5");
    swipeAndPoll(3);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "5");
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), 8);
    site.clock().advance(gm::DoorCounter::kMirrorEveryMs);
    swipeAndPoll(0);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "8");
    swipeAndPoll(2);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "8");
    download(d);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), "10");
    EXPECT_EQ(accessRows(d.doorNo), 10);
    EXPECT_EQ(doubles(d.doorNo), 0);
}

// Controllers that number their records from 0 or from 1, read clean or
// with a damaged first block: the base is learnt and every record arrives
// once.
struct BaseCase {
    int base;
    bool damaged;
};

class RecordBaseTest : public CollectionTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(RecordBaseTest, EveryRecordOnce) {
    auto c = newer("c", "net", 'M');
    c.recordBase = GetParam().base;
    startSim({c});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(25, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    if (GetParam().damaged) {
        ctlsim::Faults f;
        f.blockFaults = {{.kind = BlockFault::Kind::MissingRecord, .slot = 0, .times = 1}};
        ASSERT_TRUE(sim->setFaults("c", f));
    }
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 25);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(M::StoredPointer(d.doorNo), 25);
    EXPECT_EQ(scalar("SELECT RecordBase FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), GetParam().base);
    // Read on later, the learnt base holds.
    for (const auto& s : swipes(3, 25, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 28);
    EXPECT_EQ(doubles(d.doorNo), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, RecordBaseTest,
                         ::testing::Values(BaseCase{0, false}, BaseCase{0, true}, BaseCase{1, false},
                                           BaseCase{1, true}),
                         [](const ::testing::TestParamInfo<BaseCase>& i) {
                             return "From" + std::to_string(i.param.base) + (i.param.damaged ? "Damaged" : "Clean");
                         });

// A door whose blocks always lack their first record (it skips records)
// lets no record be stored: its turn gives the link to the next door, whose
// records all arrive, and once its cycles without a stored record reach the
// limit, over its turns, it is reported.
TEST_F(CollectionTest, ADoorThatSkipsRecordsYieldsToTheNextDoor) {
    startSim({newer("bad", "net", 'M', "01"), newer("good", "net", 'M', "02")});
    useTcp();
    const Door bad{.doorNo = "001", .address = "01"};
    const Door good{.doorNo = "002", .address = "02"};
    addDoor(bad);
    addDoor(good);
    for (const auto& s : swipes(200, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("bad", s));
    for (const auto& s : swipes(15, 500, yesterday(site))) ASSERT_TRUE(sim->addSwipe("good", s));
    ctlsim::Faults f;
    for (long slot = 0; slot < 200; ++slot)
        f.blockFaults.push_back({.kind = BlockFault::Kind::MissingRecord, .slot = slot, .times = -1});
    ASSERT_TRUE(sim->setFaults("bad", f));
    M::InstallPointerDownload();
    link->setAutoRev(true);
    pollPass();
    EXPECT_EQ(accessRows(good.doorNo), 15);
    static_assert(M::kTurnCycles < M::kIdleCycleLimit && M::kIdleCycleLimit % M::kTurnCycles == 0);
    for (int i = 1; i < M::kIdleCycleLimit / M::kTurnCycles; ++i) pollPass();
    link->setAutoRev(false);
    gm::setCounterCollector(nullptr);

    EXPECT_EQ(accessRows(bad.doorNo), 0);
    EXPECT_EQ(framesOf("bad", "DU").size(), std::size_t(M::kIdleCycleLimit));
    EXPECT_TRUE(errorLog().contains(QString("door 001 gave no record that could be stored in %1 cycles")
                                        .arg(M::kIdleCycleLimit)))
        << errorLog().toStdString();
}

// A turnstile at rush hour beside a quiet older-model door: the busy door has
// a long backlog and takes a new swipe after every pointer query, and still
// the quiet door is asked at every polling pass, its swipe stored while the
// busy door's records wait. No turn of the busy door lasts more than the
// protocol's waits of its cycles (pointer query 1 s, block 2 s); its next turn goes
// on from its stored pointer, and every swipe of both doors is stored once.
TEST_F(CollectionTest, ABusyDoorLeavesTheLinkToTheOthersAfterItsTurn) {
    ctlsim::ControllerConfig turnstile = newer("busy", "net", 'M', "01");
    for (int i = 0; i < 1000; ++i) turnstile.demoCards.push_back(std::to_string(20000000 + i));
    startSim({turnstile, {.name = "quiet", .line = "net", .address = "02", .readerType = 3, .cardDigits = 8}});
    useTcp();
    const Door busy{.doorNo = "001", .address = "01"};
    const Door quiet{.doorNo = "002", .address = "02", .readerType = 3};
    addDoor(busy);
    addDoor(quiet);
    constexpr int kBacklog = 600;  // more than five turns' worth of blocks
    for (const auto& s : swipes(kBacklog, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("busy", s));
    ASSERT_TRUE(sim->setSwipeAfterCi("busy", 0));
    ASSERT_TRUE(sim->addSwipe("quiet", {.card = "30000001", .time = yesterday(site)}));
    M::InstallPointerDownload();
    link->setAutoRev(true);

    // The simulator stamps what it is sent with the wall clock.
    const QDateTime start = kva::wallOf(site.clock().now());
    pollPass();
    EXPECT_EQ(accessRows(quiet.doorNo), 1);
    EXPECT_EQ(framesOf("busy", "CI").size(), std::size_t(M::kTurnCycles));
    // While the busy door still has records, the quiet door is asked at
    // every pass, after the busy door's turn at most.
    for (int i = 0; i < 4; ++i) {
        const std::size_t before = framesOf("quiet", "GO").size();
        pollPass();
        EXPECT_GT(framesOf("quiet", "GO").size(), before);
    }
    EXPECT_LT(accessRows(busy.doorNo), kBacklog);
    const std::vector<ctlsim::ReceivedFrame> asked = framesOf("quiet", "GO");
    constexpr qint64 kTurnMs = M::kTurnCycles * (1000 + 2000);
    qint64 longest = start.msecsTo(asked[0].at);
    for (std::size_t i = 1; i < asked.size(); ++i) longest = qMax(longest, asked[i - 1].at.msecsTo(asked[i].at));
    EXPECT_LE(longest, kTurnMs) << "the quiet door waited " << longest << " ms for its turn";
    RecordProperty("LongestWaitForTurnMs", std::to_string(longest));

    // The rush hour ends: the busy door's memory is read to the end.
    ASSERT_TRUE(sim->setSwipeAfterCi("busy", -1));
    for (int i = 0; i < 40 && accessRows(busy.doorNo) < sim->state("busy").writePointer; ++i) pollPass();
    link->setAutoRev(false);
    gm::setCounterCollector(nullptr);
    const long made = sim->state("busy").writePointer;
    ASSERT_LE(made - kBacklog, 1000);  // every swipe a card of its own
    EXPECT_EQ(accessRows(busy.doorNo), made);
    EXPECT_EQ(doubles(busy.doorNo), 0);
    EXPECT_EQ(M::StoredPointer(busy.doorNo), made);
    EXPECT_EQ(accessRows(quiet.doorNo), 1);
}

namespace {

// The fake clock, with one action at the first wait that moves it after
// being armed: "meanwhile", for a test.
class ActingClock : public kva::FakeClock {
public:
    using kva::FakeClock::FakeClock;
    std::function<void()> action;
    std::atomic<bool> armed{false};
    void sleepMs(qint64 ms) override {
        kva::FakeClock::sleepMs(ms);
        if (armed.exchange(false) && action) action();
    }
};

} // namespace

// The pointer query that finds every record read ends at its reply and the
// memory clear follows at once: a swipe taken in what would have been the
// rest of the query's wait is not wiped, and the next download stores it.
TEST_F(CollectionTest, ASwipeAfterThePointerReplyIsNotWipedByTheClear) {
    auto small = newer("c", "net", 'L');
    small.capacity = 100;
    startSim({small});
    useTcp();
    const Door d;
    addDoor(d);
    run([&](gm::JobContext& ctx) { ctx.link.setDoorRevNum(d.doorNo, 100); });
    for (const auto& s : swipes(60, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    // Everything read already: the controller's and the console's pointers at 60.
    run([&](gm::JobContext& ctx) { gm::Connect(ctx).SendCommand("\x07" "BC01R00060GGG\r\n", "01", 500, 1); });
    M::SaveStoredPointer(d.doorNo, 60);

    ActingClock clock(site.clock().now());
    clock.action = [&] { sim->addSwipe("c", swipes(1, 60, yesterday(site)).front()); };
    kva::setClock(&clock);
    clock.armed = true;
    download(d);
    kva::setClock(&site.clock());

    ASSERT_FALSE(clock.armed.load());  // the swipe came while the job ran
    EXPECT_EQ(framesOf("c", "BC").back().body, "RAAAAAG");
    EXPECT_EQ(sim->state("c").writePointer, 1);
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000060'"), 1);
}

// The database refuses record k of the second block: nothing of that block
// stays, the stored pointer and the controller's read pointer stand at its
// start, and the next download fetches exactly the records that are missing.
class FailingBlockTest : public CollectionTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingBlockTest, NoRowOfTheBlockAndExactlyTheMissingRecordsAgain) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(30, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    const int failing = 10 + GetParam() - 1;  // the slot of record k of the block 10..19
    exec(QString("CREATE TRIGGER fail_k BEFORE INSERT ON Access WHEN NEW.ID = '%1' "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
             .arg(10000000 + failing));
    download(d);

    EXPECT_EQ(accessRows(d.doorNo), 10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), 10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID >= '10000010'"), 0);
    EXPECT_EQ(M::StoredPointer(d.doorNo), 10);
    EXPECT_EQ(sim->state("c").readPointer, 10);
    EXPECT_TRUE(errorLog().contains("disk full")) << errorLog().toStdString();
    EXPECT_TRUE(lines(M::SaveDataFile(d.doorNo)).size() >= 10);
    EXPECT_EQ(lines(site.path("savefile.txt")).size(), 10);

    exec("DROP TRIGGER fail_k");
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 30);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(lines(site.path("savefile.txt")).size(), 30);
    std::vector<std::string> bodies;
    for (const auto& f : framesOf("c", "DU")) bodies.push_back(f.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"R00010GGG", "R00020GGG", "R00020GGG", "RTTTTTGGG"}));
    // No go-back was counted for the database's failure.
    EXPECT_EQ(M::goBackState(d.doorNo).goBackTimes, 0);
}

INSTANTIATE_TEST_SUITE_P(RecordK, FailingBlockTest, ::testing::Values(1, 5, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "Record" + std::to_string(i.param); });

// A record file whose path, edited by hand in the settings, leads to the
// database's own files (by its name in any letter case or spelling, through a
// link, or the -wal, -shm and -journal beside it): every swipe is stored in
// the database as always and its line goes to the day file, which is allowed;
// nothing is added to the database's files, none missing is made, and the
// engine keeps its locks. The refusal is said once, in one error-log line
// with its note, not at each swipe, and stays on the status panel at every
// pass while the settings name the file; another file chosen ends it.
TEST_F(CollectionTest, ARecordFileThatLeadsToTheDatabaseIsRefusedOnceAndNoSwipeIsLost) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    M::InstallPointerDownload();
    link->setAutoRev(true);
    struct Notes {
        Notes() {
            kva::setErrorNoteSink([this](const QString& n) {
                QMutexLocker l(&mutex);
                texts << n;
            });
        }
        ~Notes() { kva::setErrorNoteSink({}); }
        qsizetype count(const QString& part) {
            QMutexLocker l(&mutex);
            return std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
        }
        QMutex mutex;
        QStringList texts;
    } notes;
    auto settingsNaming = [](const QString& saveFile) {
        kva::SaveSetting("DI-Roriz", "Startup", "SaveFile", saveFile);
        kva::SaveSetting("DI-Roriz", "Startup", "UseDateFile", "True");
        gm::ConsoleSettings s;
        s.load();
        return gm::SwipeSettings::fromSettings(s);
    };
    int fed = 0;
    auto pass = [&](const gm::SwipeSettings& s) {
        feed("c", 5);
        fed += 5;
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, s};
            M::PollDoors(ctx, sc);
        });
    };
    auto dayLines = [&] {
        qsizetype n = 0;
        for (const QString& f : QDir(site.path("Backup")).entryList({"*.txt"}, QDir::Files))
            n += lines(site.path("Backup/" + f)).size();
        return n;
    };
    auto panelSince = [&](qsizetype from) {
        QStringList out;
        for (const auto& s : obs.statuses().mid(from))
            if (s.panel == 1) out << s.text;
        return out;
    };
    // Whole pages in each of the database's files: a line appended to one
    // would leave a piece of a page at its end.
    const qint64 page = scalar("PRAGMA page_size");
    const QString file = kva::databaseFile();
    auto wholePages = [&] {
        const qint64 db = QFileInfo(file).size(), wal = QFileInfo(file + "-wal").size(),
                     shm = QFileInfo(file + "-shm").size();
        return db % page == 0 && (wal == 0 || (wal - 32) % (24 + page) == 0) && shm % 32768 == 0;
    };
    const kva::test::SiteLocks locks = kva::test::siteLocks();

    int refused = 0;
    for (const kva::test::DatabaseName& name : kva::test::databaseNames(site)) {
        if (!name.database) continue;
        SCOPED_TRACE(name.path.toStdString());
        ++refused;
        const bool there = QFile::exists(name.path);
        const gm::SwipeSettings s = settingsNaming(name.path);
        ASSERT_EQ(s.files.SaveFile, name.path);
        pass(s);
        const qsizetype secondPass = obs.statuses().size();
        pass(s);

        EXPECT_EQ(accessRows(d.doorNo), fed);
        EXPECT_EQ(doubles(d.doorNo), 0);
        EXPECT_EQ(dayLines(), fed);
        EXPECT_EQ(QFile::exists(name.path), there);
        EXPECT_TRUE(wholePages());
        EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), locks);
        // Said once: one error-log line and its note, for ten swipes.
        const QString refusal = name.path + ": this is the site database's own file";
        EXPECT_EQ(errorLog().count(refusal), 1) << errorLog().toStdString();
        EXPECT_EQ(errorLog().count("not written"), refused) << errorLog().toStdString();
        EXPECT_EQ(notes.count(refusal), 1);
        // And kept on the panel while the file is named.
        const QStringList panel = panelSince(secondPass);
        EXPECT_TRUE(std::any_of(panel.begin(), panel.end(), [&](const QString& t) { return t.contains(name.path); }))
            << panel.join(" | ").toStdString();
    }
    ASSERT_GE(refused, 6);

    // Another record file chosen: its lines from the next swipe on, nothing
    // more said, and the panel says only that collection runs.
    const gm::SwipeSettings good = settingsNaming("records.txt");
    const qsizetype from = obs.statuses().size();
    pass(good);
    EXPECT_EQ(lines(site.path("records.txt")).size(), 5);
    EXPECT_EQ(accessRows(d.doorNo), fed);
    EXPECT_EQ(errorLog().count("not written"), refused);
    for (const QString& t : panelSince(from)) EXPECT_TRUE(t.isEmpty() || t == M::GetWord(369)) << t.toStdString();
    link->setAutoRev(false);
    gm::setCounterCollector(nullptr);
}

// While another console on the site collects a door (another process holds
// the door's collection lock), this console asks its controller nothing,
// stores nothing and says so once; once the other lets go it collects the
// door from the pointer the database holds.
TEST_F(CollectionTest, ADoorAnotherConsoleCollectsIsLeftToIt) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    feed("c", 12);
    OtherConsoleAtDoor other(1);
    ASSERT_TRUE(other.holds()) << other.why().toStdString();

    download(d);
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 0);
    EXPECT_TRUE(framesOf("c", "CI").empty());
    EXPECT_EQ(errorLog().count("door 001 is being collected by another console"), 1) << errorLog().toStdString();

    ASSERT_TRUE(other.letGo());
    download(d);
    expectEachOnce(d.doorNo, 12);
}

// The scheduled download goes round the doors while one door's swipes keep
// coming (more than a turn's worth, and one more after every pointer query:
// that door is never read to its end). A door read to its end in the first round, and one another
// console was collecting then (it let go since, as a console killed lets
// go), are asked again in the rounds that follow: their swipes are stored
// while the busy door still goes on, each once.
TEST_F(CollectionTest, ADownloadThatGoesOnAsksEveryDoorInEveryRound) {
    startSim({newer("busy", "net", 'M'), newer("quiet", "net", 'M', "02"), newer("held", "net", 'M', "03")});
    useTcp();
    const Door busy, quiet{.doorNo = "002", .address = "02"}, held{.doorNo = "003", .address = "03"};
    for (const Door& d : {busy, quiet, held}) addDoor(d);
    M::InstallPointerDownload();
    // More than one turn of records, and one more after each pointer query.
    feed("busy", 2 * 10 * M::kTurnCycles);
    ASSERT_TRUE(sim->setSwipeAfterCi("busy", 0));
    feed("held", 4);
    OtherConsoleAtDoor other(3);
    ASSERT_TRUE(other.holds()) << other.why().toStdString();
    const quint64 job = link->submit("receiveAll", [](gm::JobContext& ctx) {
        gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
        M::ReceiveAll(ctx, sc);
    });
    ASSERT_NE(job, 0u);
    // The first round is over: the quiet door was asked, the busy one has
    // its second turn.
    EXPECT_TRUE(kva::test::waitUntil(
        [&] { return !framesOf("quiet", "CI").empty() && framesOf("busy", "CI").size() > M::kTurnCycles + 1; }));
    EXPECT_TRUE(framesOf("held", "CI").empty());
    ASSERT_TRUE(other.letGo());
    feed("quiet", 3);
    const bool taken =
        kva::test::waitUntil([&] { return accessRows(quiet.doorNo) == 3 && accessRows(held.doorNo) == 4; });
    link->requestStop();
    ASSERT_TRUE(link->waitFor(job, kva::test::patienceMs(60000)));
    EXPECT_TRUE(taken) << "quiet " << accessRows(quiet.doorNo) << ", held " << accessRows(held.doorNo);
    // The busy door went on meanwhile (its swipes after the queries all carry one card).
    EXPECT_GT(accessRows(busy.doorNo), 10 * M::kTurnCycles);
    EXPECT_EQ(accessRows(busy.doorNo), scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {busy.doorNo}));
    for (const Door& d : {quiet, held}) EXPECT_EQ(doubles(d.doorNo), 0) << d.doorNo.toStdString();
    gm::setCounterCollector(nullptr);
}

namespace {

// A controller found below the stored pointer: set back by another program
// (a terminal, another console), near the pointer or far below it, or with
// its memory started again and filled past the pointer since, its record
// counted last near or beyond the first block.
struct BelowCase {
    const char* name;
    int before;     // records stored first
    int setBackTo;  // the read pointer set by hand (-1: the memory cleared instead)
    int after;      // records swiped after that
};

void PrintTo(const BelowCase& c, std::ostream* os) { *os << c.name; }

class BelowTheStoredPointer : public CollectionTest, public ::testing::WithParamInterface<BelowCase> {};

} // namespace

// Whichever it was, every record is stored once: those it held before, set
// back, are passed over; a memory started again is stored whole from where
// it stands, however far it has filled.
TEST_P(BelowTheStoredPointer, EveryRecordOnce) {
    const BelowCase c = GetParam();
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    feed("c", c.before);
    download(d);
    ASSERT_EQ(accessRows(d.doorNo), c.before);
    if (c.setBackTo >= 0) {
        run([&](gm::JobContext& ctx) {
            gm::Connect(ctx).SendCommand("\x07" "BC01R" + QByteArray::number(c.setBackTo).rightJustified(5, '0') +
                                             "GGG\r\n",
                                         "01", 500, 1);
        });
        ASSERT_EQ(sim->state("c").readPointer, c.setBackTo);
    } else {
        ASSERT_TRUE(sim->clearMemory("c"));
    }
    feed("c", c.after);
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), c.before + c.after);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}),
              (c.setBackTo >= 0 ? c.before : 0) + c.after);
    EXPECT_FALSE(errorLog().contains("skipped")) << errorLog().toStdString();
    // One whose record counted last lies beyond its first block is looked at there first.
    const int from = qMax(0, c.setBackTo);
    EXPECT_EQ(lines(M::GoBackFile(d.doorNo)).join('\n').contains(("whygo:" + M::GoBackReason::Behind).toUtf8()),
              c.before - 1 > from + 9);
}

INSTANTIATE_TEST_SUITE_P(Controllers, BelowTheStoredPointer,
                         ::testing::Values(BelowCase{"SetBackABlock", 25, 18, 4}, BelowCase{"SetBackFar", 45, 3, 4},
                                           BelowCase{"StartedAgainPastThePointer", 12, -1, 30},
                                           BelowCase{"StartedAgainFarPastThePointer", 35, -1, 60}),
                         [](const ::testing::TestParamInfo<BelowCase>& i) { return std::string(i.param.name); });

namespace {

struct PointerLayoutCell {
    int readerType, cardDigits, longer;
    bool serial = false;
};

void PrintTo(const PointerLayoutCell& c, std::ostream* os) {
    *os << c.readerType << "x" << c.cardDigits << "by" << c.longer << (c.serial ? "Serial" : "Tcp");
}

} // namespace

// A pointer-memory controller whose firmware writes its records a character
// or two longer or shorter than another's (at 4 and 6 digits only longer:
// their record number fills 37-41 and a record is at least 40 long), its
// fields where the layouts read them: every record stored once with the
// card and time its fields give.
class PointerLayoutTest : public CollectionTest, public ::testing::WithParamInterface<PointerLayoutCell> {};

TEST_P(PointerLayoutTest, EveryRecordIsStoredOnceWithItsCardAndTime) {
    const PointerLayoutCell c = GetParam();
    startSim({{.name = "c", .line = c.serial ? "com" : "net", .address = "01", .readerType = c.readerType,
               .cardDigits = c.cardDigits, .memoryLetter = 'M'}});
    if (c.serial) useSerial();
    else useTcp();
    const Door d{.readerType = c.readerType, .cardDigits = c.cardDigits, .ip = c.serial ? "" : "127.0.0.1"};
    addDoor(d);
    bool fed = false;
    const QStringList expected =
        layoutrec::feed(*sim, "c", c.readerType, c.cardDigits, c.longer, yesterday(site), 3, &fed);
    ASSERT_TRUE(fed);
    download(d);
    download(d);
    EXPECT_EQ(layoutrec::storedSwipes(d.doorNo), expected.join(';')) << errorLog().toStdString();
    EXPECT_EQ(M::StoredPointer(d.doorNo), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Firmwares, PointerLayoutTest,
    ::testing::Values(PointerLayoutCell{9, 8, -2}, PointerLayoutCell{9, 8, -1}, PointerLayoutCell{9, 8, 1},
                      PointerLayoutCell{9, 8, 2}, PointerLayoutCell{9, 6, 1}, PointerLayoutCell{9, 6, 2},
                      PointerLayoutCell{9, 4, 1}, PointerLayoutCell{9, 4, 2}, PointerLayoutCell{8, 8, -2},
                      PointerLayoutCell{8, 6, 2}, PointerLayoutCell{8, 4, 1}, PointerLayoutCell{9, 8, -1, true}),
    [](const ::testing::TestParamInfo<PointerLayoutCell>& i) {
        return "Type" + std::to_string(i.param.readerType) + "Digits" + std::to_string(i.param.cardDigits) +
               (i.param.longer < 0 ? "Shorter" : "Longer") + std::to_string(std::abs(i.param.longer)) +
               (i.param.serial ? "Serial" : "Tcp");
    });
