// The ways a pointer model's records could slip past the block rules: a
// console stopped inside a door's first block, a first block cut short, a
// stored pointer the database will not move right after a memory clear, and
// a power failure after a controller was told to forget what the console
// had committed but not yet put on disk.
#include "gatemind/collection/collect.h"
#include "gatemind/commands/doorjobs.h"
#include "gatemind/records/swipebatch.h"
#include "platform/sitefile.h"
#include "tests/gatemind/collection/collectfixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

using namespace coltest;
using ctlsim::BlockFault;
namespace M = gm::Module1;

namespace {

ctlsim::ControllerConfig lossModel(const std::string& name, const std::string& address = "01", int capacity = 0,
                                   int readerType = 9) {
    return {.name = name, .line = "net", .address = address, .readerType = readerType, .cardDigits = 8,
            .memoryLetter = 'M', .capacity = capacity};
}

} // namespace

class BlockLossTest : public CollectionTest {
protected:
    void TearDown() override {
        gm::SwipeBatch::setTestHook(nullptr);
        kva::db::setObserver(nullptr);
        kva::setSyncWatcher(nullptr);
        CollectionTest::TearDown();
    }
};

// One door driven through the three: the console stopped inside the door's
// first block; the first block after a memory clear cut after its header
// and a piece of record 0; another program holding the write lock past the
// busy time-out right after a clear, so the stored pointer cannot come down
// to 0. Every swipe lands once, and nothing is read while the database
// holds a pointer the controller's memory no longer matches.
TEST_F(BlockLossTest, NoRecordLostToAStoppedOrCutFirstBlockOrAPointerThatCannotBeSaved) {
    startSim({lossModel("c", "01", 100)});
    useTcp();
    const Door d;
    addDoor(d);
    restart(100);

    // A new door, stopped before the fourth insert of its first block.
    feed("c", 30);
    int inserts = 0;
    gm::SwipeBatch::setTestHook([&](gm::SwipeBatch::Point p, const QString&, int) {
        if (p == gm::SwipeBatch::Point::BeforeInsert && ++inserts == 4) throw KilledHere();
    });
    download(d);
    gm::SwipeBatch::setTestHook(nullptr);
    ASSERT_EQ(accessRows(d.doorNo), 0);
    ASSERT_EQ(sim->state("c").readPointer, 10);
    restart(100);
    download(d);
    EXPECT_EQ(accessRows(d.doorNo), 30);

    // Read out above half its size: cleared. The first block after the
    // clear is cut after 42 bytes.
    feed("c", 31);
    download(d);
    ASSERT_EQ(sim->state("c").clears.size(), 1u);
    feed("c", 15);
    ctlsim::Faults cut;
    cut.blockFaults = {{.kind = BlockFault::Kind::CutAfter, .slot = 0, .times = 1, .by = 42}};
    ASSERT_TRUE(sim->setFaults("c", cut));
    download(d);
    EXPECT_TRUE(sim->state("c").faults.blockFaults.empty());
    EXPECT_EQ(accessRows(d.doorNo), 76);

    // Read out and cleared again; then another program holds the write lock.
    feed("c", 40);
    download(d);
    ASSERT_EQ(sim->state("c").clears.size(), 2u);
    ASSERT_EQ(M::StoredPointer(d.doorNo), 55);
    feed("c", 20);
    const std::size_t blocksBefore = framesOf("c", "DU").size();
    {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
        QString err;
        ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE", {}, &err)) << err.toStdString();
        run([](gm::JobContext&) { kva::db::exec(kva::db::connection(), "PRAGMA busy_timeout = 200"); });
        download(d);
        kva::db::exec(other, "ROLLBACK");
        other.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    EXPECT_EQ(framesOf("c", "DU").size(), blocksBefore);
    EXPECT_EQ(sim->state("c").readPointer, 0);
    EXPECT_EQ(M::StoredPointer(d.doorNo), 55);
    EXPECT_TRUE(errorLog().contains("door 001: stored pointer not saved")) << errorLog().toStdString();
    download(d);

    EXPECT_EQ(accessRows(d.doorNo), 136);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(M::StoredPointer(d.doorNo), 20);
}

// A new door's first block cut after 40 to 44 bytes (its header and a piece
// of record 0) is a block the rules let pass; the read pointer it moved is
// set back and records 0 to 9 are fetched again.
TEST_F(BlockLossTest, AFirstBlockCutAfterItsHeaderIsFetchedAgain) {
    std::vector<ctlsim::ControllerConfig> cs;
    for (int i = 0; i < 5; ++i) cs.push_back(lossModel("c" + std::to_string(i), "0" + std::to_string(i + 1)));
    startSim(cs);
    useTcp();
    for (int i = 0; i < 5; ++i) {
        const int bytes = 40 + i;
        SCOPED_TRACE(bytes);
        const std::string name = "c" + std::to_string(i);
        const Door d{.doorNo = QString("00%1").arg(i + 1), .address = QString("0%1").arg(i + 1)};
        addDoor(d);
        feed(name, 15);
        ctlsim::Faults cut;
        cut.blockFaults = {{.kind = BlockFault::Kind::CutAfter, .slot = 0, .times = 1, .by = bytes}};
        ASSERT_TRUE(sim->setFaults(name, cut));
        download(d);
        EXPECT_TRUE(sim->state(name).faults.blockFaults.empty());
        EXPECT_EQ(accessRows(d.doorNo), 15);
        EXPECT_EQ(doubles(d.doorNo), 0);
        EXPECT_EQ(M::StoredPointer(d.doorNo), 15);
    }
}

// A console killed before each database write of a short download in turn
// (a new door, a first block of ten and a rest of two), then started afresh:
// every record is stored exactly once.
TEST_F(BlockLossTest, AKillBeforeAnyDatabaseWriteOfADownloadLosesAndDoublesNothing) {
    startSim({lossModel("c")});
    useTcp();
    const Door d;
    addDoor(d);
    constexpr int kRecords = 12;
    const int kills = killAtEachWrite([&] { newDoorAgain(d.doorNo, "c", kRecords); }, [&] { download(d); },
                                      [&] {
                                          restart();
                                          download(d);
                                          expectEachOnce(d.doorNo, kRecords);
                                      });
    // The first block alone writes two rows a record, its pointer and its commit.
    EXPECT_GT(kills, 2 * 10 + 2);
}

namespace {

enum class Forget {
    MemoryClear,
    MemoryReset,
    OlderModelsNextRequest,
    OlderModelsFirstRequestAfterRestart,
    CommandWindowClear
};

struct ForgetCase {
    Forget kind;
    const char* name;
};

// Whether every commit the database layer saw before frame `frame` reached
// the controller was followed by a sync before it; `line`: the sync of the
// door's record file (a power failure keeps only what was synced of the
// database and of that file).
struct Seen {
    kva::db::Event event;
    std::size_t frames;  // frames the controller had received by then
    bool line = false;
};

bool onDiskBefore(const std::vector<Seen>& seen, std::size_t frame) {
    bool unsynced = false;
    for (const Seen& s : seen) {
        if (s.frames > frame) break;
        if (s.line) continue;
        if (s.event == kva::db::Event::Commit) unsynced = true;
        if (s.event == kva::db::Event::Synced) unsynced = false;
    }
    return !unsynced;
}

bool lineSyncedBefore(const std::vector<Seen>& seen, std::size_t frame) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.line && s.frames <= frame; });
}

} // namespace

// Before a controller is told to forget records the console stored (the
// memory clear, the reset after garbled records, an older model's next
// request, which drops the record handed out last, also the first after a
// restart that stored a held record from its line), the commits that hold
// them are on disk: a power failure cannot take them back.
class ForgetOrderTest : public BlockLossTest, public ::testing::WithParamInterface<ForgetCase> {};

TEST_P(ForgetOrderTest, CommitsAreSyncedBeforeTheFrame) {
    const Forget kind = GetParam().kind;
    const bool restarted = kind == Forget::OlderModelsFirstRequestAfterRestart;
    const bool older = kind == Forget::OlderModelsNextRequest || restarted;
    startSim({lossModel("c", "01", kind == Forget::MemoryClear ? 100 : 0, older ? 3 : 9)});
    useTcp();
    const Door d{.readerType = older ? 3 : 9};
    addDoor(d);
    if (kind == Forget::MemoryClear) restart(100);
    feed("c", kind == Forget::MemoryClear ? 60 : older ? 5 : 20);
    if (kind == Forget::MemoryReset) {
        ctlsim::Faults f;
        for (long slot : {5, 6, 7})
            f.blockFaults.push_back({.kind = BlockFault::Kind::GarbledRecord, .slot = slot, .times = -1});
        ASSERT_TRUE(sim->setFaults("c", f));
    }
    const auto collectOlder = [&] {
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            M::CollectDoor(ctx, sc, d.doorNo);
        });
    };
    // Killed as the third record's rows go in (its line is written), then
    // started afresh.
    std::size_t framesBefore = 0;
    if (restarted) {
        int inserts = 0;
        gm::SwipeBatch::setTestHook([&](gm::SwipeBatch::Point p, const QString&, int) {
            if (p == gm::SwipeBatch::Point::BeforeInsert && ++inserts == 3) throw KilledHere();
        });
        collectOlder();
        gm::SwipeBatch::setTestHook(nullptr);
        ASSERT_EQ(accessRows(d.doorNo), 2);
        restart();
        framesBefore = sim->state("c").frames.size();
    }
    std::mutex m;
    std::vector<Seen> seen;
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e == kva::db::Event::Write) return;
        const std::size_t frames = sim->state("c").frames.size();
        std::lock_guard<std::mutex> l(m);
        seen.push_back({e, frames});
    });
    kva::setSyncWatcher([&](const QString& path) {
        if (!path.endsWith("original.txt")) return;
        const std::size_t frames = sim->state("c").frames.size();
        std::lock_guard<std::mutex> l(m);
        seen.push_back({kva::db::Event::Synced, frames, true});
    });
    if (older) {
        collectOlder();
    } else {
        download(d);
    }
    // The command window's record clear, after what the download stored.
    if (kind == Forget::CommandWindowClear)
        run([&](gm::JobContext& ctx) {
            gm::ViewJobs::DelRecord(ctx, d.doorNo, gm::Module1::GetSocketIndex(ctx, d.ip), 9);
        });
    kva::db::setObserver(nullptr);
    kva::setSyncWatcher(nullptr);

    std::vector<std::size_t> forgets;
    const auto frames = sim->state("c").frames;
    // Without a restart nothing is stored before the first request.
    bool firstRequest = !restarted;
    for (std::size_t i = framesBefore; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (older && f.command == "GO" && !std::exchange(firstRequest, false)) forgets.push_back(i);
        if (!older && f.command == "BC" && f.body.rfind("RAAAAA", 0) == 0) forgets.push_back(i);
    }
    ASSERT_FALSE(forgets.empty());
    ASSERT_NE(std::count_if(seen.begin(), seen.end(),
                            [&](const Seen& s) { return s.event == kva::db::Event::Commit && s.frames <= forgets[0]; }),
              0);
    for (std::size_t f : forgets) EXPECT_TRUE(onDiskBefore(seen, f)) << "frame " << f << ": " << frames[f].body;
    // The held record's line is on disk too before that first request.
    if (restarted) {
        EXPECT_TRUE(lineSyncedBefore(seen, forgets[0]));
    }
    EXPECT_EQ(accessRows(d.doorNo), older                                 ? 5
                                    : kind == Forget::MemoryClear        ? 60
                                    : kind == Forget::CommandWindowClear ? 20
                                                                         : 5);
}

INSTANTIATE_TEST_SUITE_P(Frames, ForgetOrderTest,
                         ::testing::Values(ForgetCase{Forget::MemoryClear, "MemoryClear"},
                                           ForgetCase{Forget::MemoryReset, "MemoryReset"},
                                           ForgetCase{Forget::OlderModelsNextRequest, "OlderModelsNextRequest"},
                                           ForgetCase{Forget::OlderModelsFirstRequestAfterRestart,
                                                      "OlderModelsFirstRequestAfterRestart"},
                                           ForgetCase{Forget::CommandWindowClear, "CommandWindowClear"}),
                         [](const ::testing::TestParamInfo<ForgetCase>& i) { return std::string(i.param.name); });
