// A job that a controller's acknowledgement ends reads that controller's own
// whole acknowledgement and nothing else. Two controllers on one line (the
// serial line, or one converter), the second silent: whatever else comes on
// the line during its waits (the first one's acknowledgement, its own cut
// short, "T" alone, an
// answer that no records are left naming no door's address or cut short, a
// record of the first with a byte turned "T" and no end mark) leaves every
// road's row unsuccessful and a deletion owed, and each of its frames waits
// its whole time-out; the same roads read done when the controller answers,
// the first one's acknowledgement coming first, and a card's frames (its
// person, its deletion) go on as soon as its own acknowledgement is in,
// while the other frames wait their whole time-outs as ever.
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/doorjobs.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/commands/parameterupload.h"
#include "gatemind/commands/personupload.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <functional>
#include <ostream>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

enum class Road { Deletion, BarredDeletion, Person, Holidays, Parameters, OpenDoor, FloorRelease, PinClear };
// The roads whose frames are a card's: they end with its acknowledgement.
bool cardRoad(Road r) { return r == Road::Deletion || r == Road::BarredDeletion || r == Road::Person; }

const struct {
    Road road;
    const char* name;
} kRoads[] = {
    {Road::Deletion, "card deletion"},    {Road::BarredDeletion, "a barred card's deletion"},
    {Road::Person, "person upload"},      {Road::Holidays, "holidays"},
    {Road::Parameters, "parameter upload"}, {Road::OpenDoor, "door open"},
    {Road::FloorRelease, "floor release"}, {Road::PinClear, "PIN clear"},
};

const struct {
    const char* name;
    QByteArray bytes;
} kStrays[] = {
    {"door 001's acknowledgement", "\x02" "01TG\r\n"},
    {"door 002's own acknowledgement without its end", "\x02" "02TG"},
    {"\"T\" alone", "T"},
    {"no records left at an address no door has", "T\x04" "09"},
    {"no records left, cut short", "T\x04" "0"},
    {"a record of door 001 with a byte turned \"T\" and no end mark",
     "\x02" "01D0T-------10000050----2601047009500069-00*"},
};

enum class Line { Serial, Tcp };

void PrintTo(Line l, std::ostream* os) { *os << (l == Line::Serial ? "Serial" : "Tcp"); }

const QString kHeld = "10000007";    // on controller "b" from before; its deletion is the one sent
const QString kUpload = "10000008";  // the person uploaded

class ForeignReplyTest : public CommandsTest, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        const bool serial = GetParam() == Line::Serial;
        const std::string line = serial ? "com" : "net";
        ip_ = serial ? "" : "127.0.0.1";
        startSim({ctl("a", 3, "01", line), ctl("b", 3, "02", line)}, serial ? 38400 : 0);
        if (serial) useSerial();
        else useTcp();
        addSetupDoor("001", "01", 3, {}, ip_);
        addSetupDoor("002", "02", 3, {}, ip_);
        // Nothing answers late here: a silent wait costs little real time.
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, 'Kim', '1111')", {kHeld});
        exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, 'Lee', '2222')", {kUpload});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {kUpload});
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, Time2, Time3, Time4, Time5, Time6, "
             "Time7, Time8) VALUES ('1', '002', '00', 1, 1, 0, 0, 0, 0, 0, 0, 0, 0)");
        exec("INSERT INTO Holiday (Holiday) VALUES ('0501')");
        QString err;
        ASSERT_TRUE(gm::cardrights::stillOwed(db(), kHeld, "002", &err)) << err.toStdString();
        line_ = line;
    }

    // The road at door 002, with its rows; in *tookMs (when given) how long
    // it took on the console's clock.
    QList<gm::LogRow> runRoad(Road road, qint64* tookMs = nullptr) {
        obs.clear();
        const qint64 from = site.clock().monotonicMs();
        run([&](gm::JobContext& ctx) {
            const int socket = gm::Module1::GetSocketIndex(ctx, ip_);
            switch (road) {
            case Road::Deletion: DelCode(ctx, kHeld, "002", socket); break;
            case Road::BarredDeletion: RefuseByDeletion(ctx, kHeld, "002", socket, "barred"); break;
            case Road::Person: {
                qint64 uploadMs = 3000;
                Encode(ctx, PersonEnv::fromSettings(), kUpload, "2222", "002", socket, uploadMs);
                break;
            }
            case Road::Holidays: UploadHolidays(ctx, "002", socket); break;
            case Road::Parameters: gm::ViewJobs::Setup(ctx, SetupEnv{}, "002", QString(), socket); break;
            case Road::OpenDoor: OpenDoor(ctx, "002", socket, 0); break;
            case Road::FloorRelease: ReleaseFloor(ctx, "002", 1); break;
            case Road::PinClear: ClearPin(ctx, "002", socket); break;
            }
        });
        if (tookMs) *tookMs = site.clock().monotonicMs() - from;
        return obs.logRows();
    }

    // What controller "b" holds that the road changes.
    std::string held() const {
        const ctlsim::ControllerState s = sim->state("b");
        std::string out = "persons:";
        for (const auto& [card, p] : s.persons) out += " " + card;
        out += " holidays:" + std::to_string(s.holidays.size());
        out += " codes:" + std::to_string(s.functionCodes.size());
        out += " opened:" + std::to_string(s.doorOpenings.size());
        out += " floors:" + std::to_string(s.floorReleases.size());
        return out;
    }

    bool owed() const {
        return scalar("SELECT COUNT(*) FROM DelCode_Temp WHERE ID = ? AND DoorNo = '002'", {kHeld}) > 0;
    }

    QString ip_;
    std::string line_;
};

} // namespace

TEST_P(ForeignReplyTest, OnlyTheDoorsOwnAcknowledgementReadsDone) {
    // Controller "b" holds the card whose deletion is owed.
    run([&](gm::JobContext& ctx) {
        gm::Connect(ctx).SendCommand("\x12" "PM02" + kHeld.toLatin1() + "01111111G\r\n", "02", 300,
                                     gm::Module1::GetSocketIndex(ctx, ip_));
    });
    ASSERT_EQ(sim->state("b").persons.count(kHeld.toStdString()), 1u);

    ASSERT_TRUE(sim->setFaults("b", {.silent = true}));
    for (const auto& r : kRoads) {
        for (const auto& s : kStrays) {
            SCOPED_TRACE(std::string(r.name) + ", the line bringing " + s.name);
            ASSERT_TRUE(sim->sendAfterFrames(line_, "02", s.bytes.toStdString()));
            const std::string before = held();
            qint64 took = 0;
            const QList<gm::LogRow> rows = runRoad(r.road, &took);
            ASSERT_FALSE(rows.isEmpty());
            for (const gm::LogRow& row : rows)
                EXPECT_NE(row.result, w(313)) << row.event.toStdString() << ": " << row.result.toStdString();
            EXPECT_TRUE(rows.last().failed) << rows.last().result.toStdString();
            EXPECT_EQ(held(), before);
            EXPECT_TRUE(owed());
            // Each send its whole time-out (2 s at the least).
            if (cardRoad(r.road)) {
                EXPECT_GE(took, 2000);
            }
        }
    }

    // Answering, the controller's own acknowledgement reads done, door 001's
    // coming before it.
    ASSERT_TRUE(sim->setFaults("b", {}));
    ASSERT_TRUE(sim->sendAfterFrames(line_, "02", "\x02" "01TG\r\n"));
    for (const auto& r : kRoads) {
        SCOPED_TRACE(r.name);
        if (r.road == Road::BarredDeletion) {
            // The deletion went with the first road: the card is back.
            run([&](gm::JobContext& ctx) {
                gm::Connect(ctx).SendCommand("\x12" "PM02" + kHeld.toLatin1() + "01111111G\r\n", "02", 300,
                                             gm::Module1::GetSocketIndex(ctx, ip_));
            });
        }
        const std::string before = held();
        qint64 took = 0;
        const QList<gm::LogRow> rows = runRoad(r.road, &took);
        ASSERT_FALSE(rows.isEmpty());
        for (const gm::LogRow& row : rows)
            EXPECT_FALSE(row.failed) << row.event.toStdString() << ": " << row.result.toStdString();
        EXPECT_NE(held(), before);
        // A card's frame goes on with its own acknowledgement; any other
        // waits its whole time-out (a second at the least).
        if (cardRoad(r.road)) EXPECT_LT(took, 1000);
        else EXPECT_GE(took, 1000);
    }
    EXPECT_FALSE(owed());
    EXPECT_EQ(sim->state("b").persons.count(kHeld.toStdString()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ForeignReplyTest, ::testing::Values(Line::Serial, Line::Tcp),
                         [](const ::testing::TestParamInfo<Line>& i) {
                             return std::string(i.param == Line::Serial ? "Serial" : "Tcp");
                         });
