// The older controllers' record-by-record download: a controller that drops
// the record it handed out at the next request loses none of them, whether
// the console dies at any step or another program holds the database for
// long; and the pointer models' reset after garbled records counts only
// garbled records skipped in a row.
#include "gatemind/collection/collect.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/support/dbpace.h"

#include <QFileInfo>
#include <ostream>

using namespace coltest;
using ctlsim::BlockFault;
namespace M = gm::Module1;

namespace {

// Reader type 3 is asked with ENQ "GO" and needs no frame library.
ctlsim::ControllerConfig olderModel(const std::string& name, const std::string& address) {
    return {.name = name, .line = "net", .address = address, .readerType = 3, .cardDigits = 8};
}

} // namespace

class OlderDownloadTest : public CollectionTest {
protected:
    void TearDown() override {
        kva::db::setObserver(nullptr);
        CollectionTest::TearDown();
    }
    void collect(const Door& d) {
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            M::CollectDoor(ctx, sc, d.doorNo);
        });
    }
    void pollOnce() {
        link->setAutoRev(true);
        run([](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            M::PollDoors(ctx, sc);
        });
        link->setAutoRev(false);
    }
    std::size_t requests(const std::string& controller) const { return framesOf(controller, "GO").size(); }
};

// Each request's wait ends at the record's end: on the fake clock a download
// costs no receive time-out but the one of the controller's last, empty
// answer, and every record is stored once and written once to the door's
// record file.
TEST_F(OlderDownloadTest, EachRecordIsTakenAtItsEndAndWrittenOnce) {
    startSim({olderModel("c", "01")});
    useTcp();
    const Door d{.readerType = 3};
    addDoor(d);
    feed("c", 8);
    const qint64 before = site.clock().monotonicMs();
    collect(d);
    EXPECT_LT(site.clock().monotonicMs() - before, 500);
    EXPECT_EQ(accessRows(d.doorNo), 8);
    EXPECT_EQ(lines(site.path(d.doorNo + "original.txt")).size(), 8);
    // Its cards and times are the owner's only, as every site file.
    EXPECT_EQ(QFileInfo(site.path(d.doorNo + "original.txt")).permissions() & 0x0077, 0);
    EXPECT_EQ(requests("c"), 9u);
}

// A console killed at each database write of an older controller's download
// in turn (the controller has already dropped what it handed out), then
// started afresh: the record whose line reached the door's record file is
// stored from it, and every record is stored exactly once.
TEST_F(OlderDownloadTest, AKillAtAnyWriteLosesAndDoublesNoRecord) {
    startSim({olderModel("c", "01")});
    useTcp();
    const Door d{.readerType = 3};
    addDoor(d);
    constexpr int kRecords = 5;
    const int kills = killAtEachWrite([&] { newDoorAgain(d.doorNo, "c", kRecords); }, [&] { collect(d); },
                                      [&] {
                                          restart();
                                          collect(d);
                                          expectEachOnce(d.doorNo, kRecords);
                                          // A second start finds nothing more to store.
                                          restart();
                                          collect(d);
                                          ASSERT_EQ(accessRows(d.doorNo), kRecords);
                                      });
    // Each record writes its rows, its mark and its count, and commits.
    EXPECT_GT(kills, 4 * kRecords);
}

// Another program holds the write lock far longer than the busy time-out
// (ten minutes on the fake clock): each older controller's handed-out record
// waits, its door is asked for nothing more, the panel says which door
// waits for as long as it does, and the passes go on over the other doors. Once the lock is let go
// the next pass stores the held records first and then the rest, each once.
TEST_F(OlderDownloadTest, ARecordHandedOutWaitsForTheDatabaseHoweverLongItIsHeld) {
    kva::test::ScopedBusyTimeout shortWait(100);
    startSim({olderModel("a", "01"), olderModel("b", "02")});
    useTcp();
    const Door a{.doorNo = "001", .address = "01", .readerType = 3};
    const Door b{.doorNo = "002", .address = "02", .readerType = 3};
    addDoor(a);
    addDoor(b);
    run([](gm::JobContext&) { kva::db::exec(kva::db::connection(), "PRAGMA busy_timeout = 100"); });
    pollOnce();  // nothing to fetch yet
    ASSERT_EQ(requests("a"), 1u);
    feed("a", 4);
    feed("b", 3);
    {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
        QString err;
        ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE", {}, &err)) << err.toStdString();
        pollOnce();
        EXPECT_EQ(requests("a"), 2u);
        EXPECT_EQ(requests("b"), 2u);
        EXPECT_TRUE(M::IsWaitingOnDatabase(a.doorNo));
        EXPECT_TRUE(M::IsWaitingOnDatabase(b.doorNo));
        site.clock().advance(10 * 60 * 1000);
        pollOnce();
        // Not asked again while its record waits: that request would drop it.
        EXPECT_EQ(requests("a"), 2u);
        EXPECT_EQ(requests("b"), 2u);
        // Once told, the wait stays in view while it lasts: a pass that
        // starts does not say "Data collecting" over it.
        bool told = false, keptInView = true;
        for (const auto& s : obs.statuses()) {
            if (s.panel != 1) continue;
            const bool waitShown = s.text.contains("001") && s.text.contains("database");
            keptInView = keptInView && (waitShown || !told);
            told = told || waitShown;
        }
        EXPECT_TRUE(told);
        EXPECT_TRUE(keptInView);
        kva::db::exec(other, "ROLLBACK");
        other.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    pollOnce();

    EXPECT_FALSE(M::IsWaitingOnDatabase(a.doorNo));
    EXPECT_EQ(accessRows(a.doorNo), 4);
    EXPECT_EQ(accessRows(b.doorNo), 3);
    EXPECT_EQ(doubles(a.doorNo), 0);
    EXPECT_EQ(doubles(b.doorNo), 0);
    EXPECT_EQ(lines(site.path(a.doorNo + "original.txt")).size(), 4);
    EXPECT_FALSE(errorLog().contains("not stored")) << errorLog().toStdString();
}

namespace {

struct SkipRunCase {
    std::vector<long> garbled;  // records that always come garbled
    int records;
    bool reset;               // the memory is reset
    int stored;
    const char* name;
};

void PrintTo(const SkipRunCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Only garbled records skipped in a row reset the controller's memory: a
// record stored between two of them starts the count again.
class GarbledCountTest : public CollectionTest, public ::testing::WithParamInterface<SkipRunCase> {};

TEST_P(GarbledCountTest, OnlyThreeGarbledSkipsInARowReset) {
    const SkipRunCase& c = GetParam();
    startSim({{.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8, .memoryLetter = 'M'}});
    useTcp();
    const Door d;
    addDoor(d);
    for (const auto& s : swipes(c.records, 0, site.clock().now().addDays(-1))) ASSERT_TRUE(sim->addSwipe("c", s));
    ctlsim::Faults f;
    for (long slot : c.garbled) f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = slot, .times = -1});
    ASSERT_TRUE(sim->setFaults("c", f));
    download(d);
    download(d);

    bool reset = false;
    for (const auto& bc : framesOf("c", "BC")) reset = reset || bc.body == "RAAAAAGGG";
    EXPECT_EQ(reset, c.reset);
    EXPECT_EQ(accessRows(d.doorNo), c.stored);
    EXPECT_EQ(doubles(d.doorNo), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GarbledCountTest,
    ::testing::Values(SkipRunCase{{5, 15, 25}, 40, false, 37, "TenApart"},
                      SkipRunCase{{5, 6, 16}, 30, false, 27, "TwoInARowThenOneApart"},
                      SkipRunCase{{5, 6, 7}, 20, true, 5, "ThreeInARow"},
                      SkipRunCase{{5, 15, 16, 17}, 40, true, 14, "OneApartThenThreeInARow"}),
    [](const ::testing::TestParamInfo<SkipRunCase>& i) { return std::string(i.param.name); });
