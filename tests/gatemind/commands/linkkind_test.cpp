// A door is reached only over the link kind it is set up for. One simulator
// holds a controller on TCP ("front") and one on a pseudo-terminal ("lift"),
// both at address 01; the console is set to Local or TCP/IP and the door has
// an IP address or none. A person goes to the door and is deleted again:
// only the door's own controller gets the frames, "Succeed" is logged only
// where it answered, and a door nothing reached keeps its deletion owed.
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/link/commandlog.h"
#include "tests/gatemind/commands/commandsfixture.h"

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

struct LinkCase {
    const char* name;
    bool tcp;
    bool withIp;
    std::string own;  // the controller that answers for the door; "" none
};

class LinkKindTest : public CommandsTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    // The job's rows, without the hint row; the window's outcome.
    QList<gm::LogRow> runWord(const QString& word, const gm::Controller& door, ViewOutcome* outcome) {
        ViewRequest r;
        r.word = word;
        r.controllers << door;
        r.persons.group = "1";
        r.persons.ticked = {{kCard, "1111"}};
        obs.clear();
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, r, findViewCommand(word), *outcome); });
        QList<gm::LogRow> out = obs.logRows();
        out.erase(std::remove_if(out.begin(), out.end(), [](const gm::LogRow& row) { return row.event == w(1366); }),
                  out.end());
        return out;
    }
    static inline const QString kCard = "10000001";
};

} // namespace

TEST_P(LinkKindTest, OnlyTheDoorsOwnControllerGetsItsFrames) {
    const LinkCase& c = GetParam();
    startSim({ctl("front", 9, "01", "net"), ctl("lift", 9, "01", "com")});
    useTcp();
    useSerial();  // both lines open; the link kind alone decides
    link->setCommMode(c.tcp ? 3 : 1);
    const QString ip = c.withIp ? "127.0.0.1" : "";
    addSetupDoor("001", "01", 9, {{"Description", "Front door"}}, ip);
    exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, 'Ann', '1111')", {kCard});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {kCard});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, Time2, Time3, Time4, Time5, Time6, Time7, "
         "Time8) VALUES ('1', '001', '00', 1, 0, 1, 1, 1, 1, 1, 1, 1, 1)");
    gm::Controller door;
    door.KeyName = "001";
    door.Description = "Front door";
    door.IPphone = ip;  // as the picker has it from the door's row
    door.ReaderType = 9;
    door.Use = true;
    // Why the door's rows fail when nothing reaches it.
    const QString why = c.tcp ? w(395) : gm::Module1::RefusedDoorText();

    // The ticked person goes out through the person driver, then its deletion
    // through the per-door dispatch.
    gm::Module1::setDelCodeIDs({kCard});
    for (const char* word : {"EncodeSelect", "DelEncode"}) {
        SCOPED_TRACE(word);
        ViewOutcome outcome;
        const QList<gm::LogRow> rows = runWord(word, door, &outcome);
        ASSERT_FALSE(rows.isEmpty());
        for (const char* k : {"front", "lift"})
            EXPECT_EQ(framesOf(k, "PM").empty(), c.own != k) << k;
        bool succeeded = false, told = false;
        for (const gm::LogRow& row : rows) {
            succeeded |= row.result == w(313);
            told |= row.result == why;
            if (c.own.empty()) {
                EXPECT_TRUE(row.failed) << row.event.toStdString() << " " << row.result.toStdString();
            }
        }
        EXPECT_EQ(succeeded, !c.own.empty());
        EXPECT_EQ(told, c.own.empty());
        // Nothing went anywhere: the window says so instead of "Complete setting".
        EXPECT_EQ(outcome.sentNothing, c.own.empty());
        if (!c.own.empty()) {
            const bool held = sim->state(c.own).persons.count(kCard.toStdString()) == 1;
            EXPECT_EQ(held, std::string(word) == "EncodeSelect");
        }
    }
    // A deletion that reached no controller stays owed to the door.
    EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), c.own.empty() ? 1 : 0);
    if (!c.tcp && c.withIp) {
        // The card leaves the site, so the database bars it there: asked
        // again while the console stays on Local, refused again, still owed.
        exec("DELETE FROM Encode WHERE ID = ?", {kCard});
        exec("DELETE FROM Employee WHERE ID = ?", {kCard});
        obs.clear();
        run([&](gm::JobContext& ctx) { SendOwedDeletions(ctx); });
        EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), 1);
        EXPECT_TRUE(framesOf("front", "PM").empty());
        EXPECT_TRUE(framesOf("lift", "PM").empty());
        ASSERT_EQ(obs.logRows().size(), 1);
        EXPECT_EQ(obs.logRows()[0].result, why);
        // Over TCP/IP the owed deletion reaches the front door.
        link->setCommMode(3);
        run([&](gm::JobContext& ctx) { SendOwedDeletions(ctx); });
        EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), 0);
        EXPECT_EQ(framesOf("front", "PM").size(), 1u);
        EXPECT_TRUE(framesOf("lift", "PM").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(LinkKinds, LinkKindTest,
                         ::testing::Values(LinkCase{"LocalDoorWithIp", false, true, ""},
                                           LinkCase{"LocalDoorWithoutIp", false, false, "lift"},
                                           LinkCase{"TcpDoorWithIp", true, true, "front"},
                                           LinkCase{"TcpDoorWithoutIp", true, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });
