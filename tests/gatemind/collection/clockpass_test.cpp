// Setting a controller's clock and date (the command window's Time job) and
// the clock pass over every door, against the simulator.
#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/commands/schedules.h"
#include "platform/walltime.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/wirecodec/codec_loader.h"

using namespace coltest;
using gm::ViewJobs::ClockRequest;

namespace {

class ClockTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
        // 2026-01-05 09:05:30, a Monday.
        site.clock().setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 5, 30)));
    }
    void TearDown() override {
        gm::Module1::ReleaseFrameBuilder();
        CollectionTest::TearDown();
    }
    std::vector<std::string> bodies(const std::string& controller, const std::string& command) const {
        std::vector<std::string> out;
        for (const auto& f : framesOf(controller, command)) out.push_back(std::string(1, f.lead) + f.body);
        return out;
    }
    void time(const QString& doorNo, bool quiet, const ClockRequest& r) {
        run([&](gm::JobContext& ctx) { gm::ViewJobs::Time(ctx, doorNo, 1, QString(), quiet, r); });
    }
};

ctlsim::ControllerConfig ctl(const std::string& name, const std::string& address, int type) {
    return {.name = name, .line = "net", .address = address, .readerType = type, .cardDigits = 8};
}

} // namespace

// The computer's clock without seconds goes through the frame library's clock
// frame, with seconds as BS "WS"; the date follows as BEL "YS". Two log rows.
TEST_F(ClockTest, TimeThenDateFromTheComputersClock) {
    startSim({ctl("c", "01", 9)});
    useTcp();
    addDoor({.doorNo = "001", .address = "01", .readerType = 9, .description = "Lobby"});
    sim->setClockOffsetMs("c", -3600 * 1000);

    time("001", false, {QString(), false});
    EXPECT_EQ(bodies("c", "WS"), (std::vector<std::string>{"\x07" "100905G"}));
    EXPECT_EQ(bodies("c", "YS"), (std::vector<std::string>{"\x07" "260105G"}));
    EXPECT_LE(std::abs(sim->state("c").clock.secsTo(kva::wallOf(site.clock().now()))), 60);
    const QList<gm::LogRow> rows = obs.logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].event.endsWith(":Lobby"));
    EXPECT_FALSE(rows[0].failed);
    EXPECT_FALSE(rows[1].failed);

    time("001", true, {QString(), true});
    const std::string withSeconds = bodies("c", "WS").back();
    EXPECT_EQ(withSeconds.size(), 10u);
    EXPECT_EQ(withSeconds.substr(0, 6), "\x08" "10090");
    EXPECT_EQ(obs.logRows().size(), 2);  // quiet: no rows
    EXPECT_LE(std::abs(sim->state("c").clock.secsTo(kva::wallOf(site.clock().now()))), 5);
}

// Reader-type rules: type 4 with a fixed time gets "WP" with five "G"; type 5
// one time send even unanswered; type 3 four memory writes and no WS/YS.
TEST_F(ClockTest, FramesByReaderType) {
    startSim({ctl("t4", "01", 4), ctl("t3", "03", 3)});
    useTcp();
    addDoor({.doorNo = "001", .address = "01", .readerType = 4});
    addDoor({.doorNo = "003", .address = "03", .readerType = 3});
    addDoor({.doorNo = "005", .address = "05", .readerType = 5});  // nothing answers at 05

    time("001", true, {"2026/03/04 07:08:09", false});
    EXPECT_EQ(bodies("t4", "WP"), (std::vector<std::string>{"\x08" "30070809GGGGG"}));
    EXPECT_EQ(bodies("t4", "YS"), (std::vector<std::string>{"\x07" "260304G"}));

    time("003", false, {"2026/03/04 07:08:09", false});
    // Month and day in cell 1332, the year in 1331, whichever time source.
    EXPECT_EQ(bodies("t3", "MM"), (std::vector<std::string>{"\x06" "12210003G", "\x06" "12220708G",
                                                             "\x06" "13320304G", "\x06" "13312026G"}));
    EXPECT_EQ(sim->state("t3").clock.date(), QDate(2026, 3, 4));
    EXPECT_TRUE(bodies("t3", "WS").empty());
    EXPECT_TRUE(bodies("t3", "YS").empty());
    EXPECT_EQ(obs.logRows().size(), 2);

    const int before = int(lines(site.path(site.clock().now().toString("yyyyMMdd") + "-SendCommand.txt")).size());
    time("005", true, {QString(), true});
    int ws = 0, ys = 0;
    const auto trace = lines(site.path(site.clock().now().toString("yyyyMMdd") + "-SendCommand.txt"));
    for (int i = before; i < trace.size(); ++i) {
        if (trace[i].contains("<08>WS05")) ++ws;
        if (trace[i].contains("<07>YS05")) ++ys;
    }
    EXPECT_EQ(ws, 1);
    EXPECT_EQ(ys, 4);
}

// A set stop ends the job before it sends.
TEST_F(ClockTest, StopEndsTheTimeJob) {
    startSim({ctl("c", "01", 9)});
    useTcp();
    addDoor({.doorNo = "001", .address = "01"});
    link->stop().StopFlag = true;
    time("001", false, {QString(), true});
    EXPECT_TRUE(framesOf("c", "WS").empty());
    EXPECT_TRUE(obs.logRows().isEmpty());
}

// The start-up pass: every door in door-number order, first without seconds
// then with them, quietly.
TEST_F(ClockTest, SyncAllClocksSetsEveryDoorTwice) {
    startSim({ctl("a", "01", 9), ctl("b", "02", 8)});
    useTcp();
    addDoor({.doorNo = "002", .address = "02", .readerType = 8});
    addDoor({.doorNo = "001", .address = "01", .readerType = 9});
    run([](gm::JobContext& ctx) { gm::Module1::SyncAllClocks(ctx); });
    for (const std::string c : {"a", "b"}) {
        SCOPED_TRACE(c);
        const auto ws = bodies(c, "WS");
        ASSERT_EQ(ws.size(), 2u);
        EXPECT_EQ(ws[0][0], '\x07');
        EXPECT_EQ(ws[1][0], '\x08');
        EXPECT_EQ(bodies(c, "YS").size(), 2u);
    }
    EXPECT_LT(sim->state("a").frames.front().at, sim->state("b").frames.front().at);
    EXPECT_TRUE(obs.logRows().isEmpty());
}
