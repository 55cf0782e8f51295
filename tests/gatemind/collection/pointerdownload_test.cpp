// The pointer download of the newer controllers against the simulator: every
// record stored exactly once, whatever the memory size, the link, and the
// damaged blocks, read-ahead pointers and cut connections along the way.
#include "gatemind/link/connect.h"
#include "tests/gatemind/collection/collectfixture.h"

#include <random>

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
    // The controller heard three read-pointer sets.
    EXPECT_EQ(framesOf("c", "BC").size(), 3u);
}

// Three garbled records skipped in a row reset the controller's memory; the
// stored pointer starts again from 0, and the reset is in the error log.
TEST_F(CollectionTest, ThirdGarbledSkipInARowResetsTheMemory) {
    startSim({newer("c", "net", 'M')});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(20, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));
    ctlsim::Faults f;
    for (long slot : {5, 6, 7}) f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = slot, .times = -1});
    ASSERT_TRUE(sim->setFaults("c", f));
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
                                    const QByteArray& record) {
        if (record.contains("10000004")) {
            ++refusals;
            EXPECT_EQ(M::StoredPointer(doorNo), 4);
            return false;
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
