// The elevator uploads against simulated controllers over loopback TCP:
// ticked floor groups reaching the picked elevator controllers in list
// order, the floor rights of persons (and the red rows of those that cannot
// go), a silent elevator controller's persons on the retry list, and a
// floor released by hand reaching the right controller.
#include "gatemind/commands/elevatorframes.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/commands/viewdispatch.h"
#include "tests/gatemind/commands/commandsfixture.h"

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

class ElevatorTest : public CommandsTest {
protected:
    static gm::Controller picked(const QString& doorNo, bool use = true) {
        gm::Controller c;
        c.KeyName = doorNo;
        c.IPphone = "127.0.0.1";
        c.Use = use;
        return c;
    }
    static void addGroup(const QString& id, std::initializer_list<int> boxes) {
        FloorBoxes b{};
        for (int n : boxes) b[size_t(n - 1)] = true;
        exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES (?, ?, ?, ?)",
             {id, "G" + id, FloorAccess(b), FloorUploadCode(b)});
    }
    static QString codeOf(const QString& id) {
        return kva::db::scalar(db(), "SELECT UploadCode FROM Elevator WHERE ID = ?", {id}).toString();
    }
    void runWord(const QString& word, ViewRequest request) {
        request.word = word;
        ViewOutcome outcome;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
    }
    // The floor groups a controller got, in order.
    std::vector<std::string> groupsSent(const std::string& controller) const {
        std::vector<std::string> out;
        for (const auto& f : framesOf(controller, "VM"))
            if (f.lead == 0x13) out.push_back(f.body.substr(2, 2));
        return out;
    }
    QList<gm::LogRow> rows() const {
        QList<gm::LogRow> out = obs.logRows();
        if (!out.isEmpty() && out.first().event == w(1366)) out.removeFirst();
        return out;
    }
    QStringList listed() const {
        QStringList out;
        QSqlQuery q(db());
        q.exec("SELECT ID, DoorNo FROM Upload_Temp ORDER BY DoorNo, ID");
        while (q.next()) out << q.value(0).toString() + "@" + q.value(1).toString();
        return out;
    }
};

} // namespace

// Two ticked groups to three picked elevator controllers: each controller
// gets both, in the list's order, in the length its model and floor count
// take; a group deleted since it was ticked and a model without a
// floor-group frame get a red row and send nothing.
TEST_F(ElevatorTest, TickedGroupsReachEveryPickedControllerInListOrder) {
    startSim({ctl("a", 4, "01"), ctl("b", 8, "02"), ctl("c", 9, "03"), ctl("d", 1, "04"), ctl("e", 9, "05")});
    useTcp();
    addSetupDoor("001", "01", 4, {{"IsElevator", 1}, {"Ruzividu", "000000004"}});
    addSetupDoor("002", "02", 8, {{"IsElevator", 1}, {"Ruzividu", "000000004"}});
    addSetupDoor("003", "03", 9, {{"IsElevator", 1}, {"Ruzividu", "000000002"}});
    addSetupDoor("004", "04", 1, {{"IsElevator", 1}});
    addSetupDoor("005", "05", 9, {{"IsElevator", 1}});
    addGroup("02", {1, 6, 97});
    addGroup("05", {96, 104});
    addGroup("07", {2});

    ViewRequest r;
    r.controllers << picked("001") << picked("005", false) << picked("002") << picked("003");
    r.floorGroups = {"05", "02"};  // the list's order, not the IDs'
    runWord("UploadElevator", r);
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(groupsSent(k), (std::vector<std::string>{"05", "02"})) << k;
    EXPECT_TRUE(groupsSent("e").empty());  // listed, not picked
    const auto b = sim->state("b").floorGroups;
    EXPECT_EQ(b.at("05"), codeOf("05").toStdString());  // 96 floors: the whole code
    EXPECT_EQ(sim->state("a").floorGroups.at("05"), codeOf("05").left(20).toStdString());
    EXPECT_EQ(sim->state("c").floorGroups.at("02"), codeOf("02").left(20).toStdString());
    EXPECT_EQ(sim->state("b").groupRights.size(), 0u);  // not taken for group rights
    const QList<gm::LogRow> ok = rows();
    ASSERT_EQ(ok.size(), 6);
    EXPECT_EQ(ok[0].event, w(1587) + "05:Door 001");
    for (const gm::LogRow& row : ok) EXPECT_EQ(row.result, w(313)) << row.event.toStdString();

    obs.clear();
    ViewRequest gone;
    gone.controllers << picked("004") << picked("002");
    gone.floorGroups = {"09", "07"};
    const std::size_t before = framesOf("b", "VM").size();
    runWord("UploadElevator", gone);
    EXPECT_TRUE(framesOf("d", "VM").empty());
    EXPECT_EQ(framesOf("b", "VM").size(), before + 1);  // "07" only
    QStringList results;
    for (const gm::LogRow& row : rows()) results << row.result + (row.failed ? " red" : "");
    EXPECT_EQ(results, (QStringList{elevatorWord(kWordFloorGroupGone).arg("09") + " red",
                                    personWord(kWordNotThisModel) + " red",
                                    elevatorWord(kWordFloorGroupGone).arg("09") + " red", w(313)}));

    // Nothing ticked: nothing sent.
    obs.clear();
    ViewRequest none;
    none.controllers << picked("002");
    runWord("UploadElevator", none);
    EXPECT_EQ(framesOf("b", "VM").size(), before + 1);
    EXPECT_TRUE(rows().isEmpty());
}

// Persons' floor rights: the floor group and the limit character come from
// the person's own group at each door; a person whose group names no floor
// group there is deleted there, its row saying why; a silent
// elevator controller's persons are listed for the retry, which sends them
// in the elevator form once it answers.
TEST_F(ElevatorTest, PersonsGetTheFloorGroupOfTheirOwnGroup) {
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    startSim({ctl("a", 8, "01"), ctl("b", 4, "02")});
    useTcp();
    addSetupDoor("001", "01", 8, {{"IsElevator", 1}});
    addSetupDoor("002", "02", 4, {{"IsElevator", 1}, {"Ruzividu", "0"}});
    const QString A = "10000001", B = "10000002", C = "10000003";
    for (const auto& [id, group] : {std::pair{A, "1"}, std::pair{B, "2"}, std::pair{C, "3"}}) {
        exec("INSERT INTO Employee (ID, Name, \"Password\", DisableDate) VALUES (?, 'P', '1234', '2027-03-09 00:00:00')",
             {id});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)", {id, group});
    }
    for (const char* door : {"001", "002"}) {
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits, EID) VALUES ('1', ?, 1, 1, '07')", {door});
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits, EID) VALUES ('2', ?, 1, 0, '00')", {door});
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits, EID) VALUES ('3', ?, 1, 1, NULL)", {door});
    }
    ViewRequest r;
    r.controllers << picked("001") << picked("002");
    runWord("EncodeAll", r);
    const auto a = sim->state("a").persons, b = sim->state("b").persons;
    ASSERT_EQ(a.count(A.toStdString()), 1u);
    EXPECT_EQ(a.at(A.toStdString()).form, "elevator");  // type 8 carries the date
    EXPECT_EQ(a.at(A.toStdString()).zone, "07");
    EXPECT_EQ(a.at(A.toStdString()).status, "10");  // limits at type 8: "0"
    EXPECT_EQ(a.at(A.toStdString()).number, "00270309");
    EXPECT_EQ(a.at(B.toStdString()).zone, "99");  // "00" goes out as "99"
    EXPECT_EQ(a.at(B.toStdString()).status, "00");
    ASSERT_EQ(b.count(A.toStdString()), 1u);
    EXPECT_EQ(b.at(A.toStdString()).form, "DC2");
    EXPECT_EQ(b.at(A.toStdString()).status, "19");  // limits at type 4: "9"
    EXPECT_EQ(a.count(C.toStdString()) + b.count(C.toStdString()), 0u);
    namespace cr = gm::cardrights;
    int noGroup = 0;
    for (const gm::LogRow& row : rows()) {
        EXPECT_FALSE(row.failed) << row.event.toStdString();
        if (!row.barredWhy.isEmpty()) {
            ++noGroup;
            EXPECT_EQ(row.barredWhy, cr::barText(cr::Bar::NoFloorGroup));
            EXPECT_EQ(row.result, w(313) + " (" + row.barredWhy + ")");
            EXPECT_TRUE(row.event.contains(C));
        } else {
            EXPECT_EQ(row.result, w(313)) << row.event.toStdString();
        }
    }
    EXPECT_EQ(noGroup, 2);
    EXPECT_TRUE(listed().isEmpty());

    // Silence: eleven sends, then "No Response" and the retry list.
    sim->setFaults("b", {.silent = true});
    const std::size_t sent = sim->state("b").frames.size();
    obs.clear();
    ViewRequest one;
    one.controllers << picked("002");
    one.persons.encodeId = A;
    runWord("Encode", one);
    EXPECT_EQ(listed(), QStringList{A + "@002"});
    EXPECT_EQ(sim->state("b").frames.size(), sent);  // a silent controller keeps nothing
    sim->setFaults("b", {});
    exec("UPDATE TGSetting SET EID = '05' WHERE DoorNo = '002' AND TGNo = '1'");
    obs.clear();
    run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(sim->state("b").persons.at(A.toStdString()).zone, "05");
}

// A floor released by hand reaches the controller of the chosen door, in
// the length its floor count takes; the other controller gets nothing.
TEST_F(ElevatorTest, ReleasedFloorReachesTheChosenController) {
    startSim({ctl("a", 8, "01"), ctl("b", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 8, {{"IsElevator", 1}, {"Ruzividu", "000000004"}});
    addSetupDoor("002", "02", 9, {{"IsElevator", 1}, {"Ruzividu", "000000002"}, {"Description", "Lift B"}});
    run([&](gm::JobContext& ctx) { ReleaseFloor(ctx, "002", 6); });
    run([&](gm::JobContext& ctx) { ReleaseFloor(ctx, "001", 1); });
    const auto b = sim->state("b").floorReleases;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].mask, "04" + std::string(14, '0'));
    EXPECT_EQ(b[0].floors, std::vector<int>{6});
    const auto a = sim->state("a").floorReleases;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].floors, std::vector<int>{1});
    EXPECT_EQ(a[0].mask.size(), 24u);
    ASSERT_EQ(obs.logRows().size(), 2);
    EXPECT_EQ(obs.logRows()[0].event, w(306) + ":Lift B");
    EXPECT_EQ(obs.logRows()[0].result, w(313));

    // A silent controller: four sends, then "No Response".
    sim->setFaults("b", {.silent = true});
    obs.clear();
    run([&](gm::JobContext& ctx) { ReleaseFloor(ctx, "002", 7); });
    ASSERT_EQ(obs.logRows().size(), 1);
    EXPECT_EQ(obs.logRows()[0].result, w(395));
    EXPECT_TRUE(obs.logRows()[0].failed);
}
