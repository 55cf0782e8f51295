// The command window's dispatcher: every command word reaches its step with
// the doors it names, with the sockets closed after each controller, and a
// word without a step yet says so without sending anything.
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/link/connect.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <QSet>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

struct Call {
    QString doorNo, channel, reader;
    int readerType = 0;
};

// OwnList: no target, and the job finds its doors itself (not in the picker).
enum Kind { Selected, ReaderDoor, Picked, Every, NoTarget, OwnList, Nothing };

// The words as the console's callers use them, with the doors each one acts on.
const std::map<QString, Kind>& expected() {
    static const std::map<QString, Kind> m = [] {
        std::map<QString, Kind> k;
        for (const char* w : {"AutoClass", "DelPAM", "DelRecord", "HM", "ZM", "VM", "ReSetBatch", "ReSetRealTime",
                              "Setup", "Search", "tz", "cardtz", "FreeAccesstz", "alarmtz", "Time", "opendoor",
                              "SetHoliday", "UploadPin", "ClearPin", "SetBlockCardNo", "DelRetryDoor"})
            k[w] = Selected;
        for (const char* w : {"FreeAccessTZbyReader", "OpenReader", "UploadReaderParameter"}) k[w] = ReaderDoor;
        for (const char* w : {"SetupAll", "SearchAll", "tzAll", "TimeAll", "OpenDoorAll", "GetTime", "BlockID",
                              "SetHolidayAll", "Encode", "UploadElevator", "DelEncode", "DelOwed", "ReplaceCard", "DoorInquire"})
            k[w] = Picked;
        k["TimeAdjust"] = Every;
        for (const char* w : {"EncodeSelect", "EncodeAll", "EncodeTG"}) k[w] = NoTarget;
        k["Recall"] = Nothing;
        k["DelRetry"] = OwnList;
        return k;
    }();
    return m;
}

class DispatchTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        startSim({ctl("a", 9, "01"), ctl("b", 9, "02"), ctl("c", 9, "03"), ctl("d", 9, "04")});
        useTcp();
        for (int i = 1; i <= 4; ++i)
            addSetupDoor(QString("00%1").arg(i), QString("0%1").arg(i), 9, {{"Channel", QString("A0%1").arg(i)}});
        exec("INSERT INTO Reader (DoorNo, RdsNo, Address) VALUES ('003', '0007', '1')");
        request.selectedDoor = "002";
        request.selectedReader = "0007";
        for (int i = 1; i <= 4; ++i) {
            gm::Controller c;
            c.KeyName = QString("00%1").arg(i);
            c.IPphone = "127.0.0.1";
            c.ReaderType = 9;
            c.Use = i == 1 || i == 3;
            request.controllers.append(c);
        }
    }
    int closes() const {
        int n = 0;
        for (const QString& l : link->tcpLog()) n += l.endsWith(w(326));
        return n;
    }
    ViewRequest request;
};

} // namespace

TEST_F(DispatchTest, EveryWordReachesItsStepWithItsDoors) {
    QSet<QString> words;
    for (const ViewCommand& table : viewCommands()) {
        const QString word = table.word;
        SCOPED_TRACE(word.toStdString());
        words << word;
        ASSERT_TRUE(expected().count(word)) << "a word no caller uses";
        const Kind kind = expected().at(word);

        std::vector<Call> calls;
        // Every word but the one that runs nothing has its step in place.
        ASSERT_EQ(bool(table.step), kind != Nothing);
        ViewCommand c = table;
        if (c.step)
            c.step = [&](gm::JobContext& ctx, const Target& t, StepEnv& env) {
                calls.push_back({t.doorNo, t.channel, t.reader, t.readerType});
                // Something goes out, so the socket has something to close.
                gm::Connect(ctx).SendCommand("\x06" "GV01", "01", 100, t.socketIndex);
                if (c.missingZoneCheck) env.missingZones += "Door " + t.doorNo + "  ";
            };
        exec("INSERT INTO Upload_Temp (ID, DoorNo) VALUES ('1', '001')");
        obs.clear();
        const int closedBefore = closes();
        ViewOutcome outcome;
        request.word = word;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, c, outcome); });

        std::vector<QString> doors;
        for (const Call& k : calls) doors.push_back(k.doorNo);
        switch (kind) {
        case Selected:
            EXPECT_EQ(doors, std::vector<QString>{"002"});
            EXPECT_EQ(calls[0].readerType, 9);
            break;
        case ReaderDoor:
            EXPECT_EQ(doors, std::vector<QString>{"003"});
            EXPECT_EQ(calls[0].reader, "0007");
            break;
        case Picked:
            EXPECT_EQ(doors, (std::vector<QString>{"001", "003"}));
            EXPECT_EQ(calls[0].readerType, word == "OpenDoorAll" ? 1 : 9);
            // Each controller's socket is closed after it, but for the blocked cards.
            EXPECT_EQ(closes() - closedBefore, word == "BlockID" ? 1 : 2);
            break;
        case Every:
            EXPECT_EQ(doors, (std::vector<QString>{"001", "002", "003", "004"}));
            EXPECT_EQ(calls[3].channel, "A04");
            EXPECT_EQ(closes() - closedBefore, 4);
            break;
        case NoTarget:
        case OwnList:
            EXPECT_EQ(doors, std::vector<QString>{QString()});
            break;
        case Nothing:
            EXPECT_TRUE(calls.empty());
            break;
        }
        // Every step was answered: no hint about unanswered steps.
        for (const gm::LogRow& r : obs.logRows()) EXPECT_NE(r.event, w(1366));
        EXPECT_EQ(usesPickedControllers(word), kind == Picked || kind == NoTarget);
        // The stand-in steps of the batch uploads send on no socket.
        EXPECT_EQ(outcome.sentNothing, kind == NoTarget || kind == OwnList);
        EXPECT_FALSE(outcome.noController);
        EXPECT_EQ(outcome.missingZones.isEmpty(), !table.missingZoneCheck);
        EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(*) FROM Upload_Temp").toInt(), table.emptiesRetryList ? 0 : 1);
        exec("DELETE FROM Upload_Temp");
    }
    EXPECT_EQ(std::size_t(words.size()), expected().size());
    EXPECT_FALSE(findViewCommand("main"));
    EXPECT_FALSE(findViewCommand("setup"));  // words are exact
}

// A word for picked controllers with none picked runs no step: one red row
// says why, and the window is told that nothing was sent for want of them.
TEST_F(DispatchTest, PickedWordsWithNonePickedSendNothingAndSaySo) {
    for (gm::Controller& c : request.controllers) c.Use = false;
    for (const auto& [word, kind] : expected()) {
        if (kind != Picked && kind != NoTarget) continue;
        SCOPED_TRACE(word.toStdString());
        int steps = 0;
        ViewCommand c = *findViewCommand(word);
        c.step = [&](gm::JobContext&, const Target&, StepEnv&) { ++steps; };
        obs.clear();
        ViewOutcome outcome;
        request.word = word;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, c, outcome); });
        EXPECT_EQ(steps, 0);
        ASSERT_EQ(obs.logRows().size(), 1);
        EXPECT_TRUE(obs.logRows()[0].failed);
        EXPECT_EQ(obs.logRows()[0].result, dispatchWord(kWordNoControllerPicked));
        EXPECT_TRUE(outcome.sentNothing);
        EXPECT_TRUE(outcome.noController);
    }
}

// The parameter upload words send their codes to the picked controllers.
TEST_F(DispatchTest, SetupAllSendsItsCodesToThePickedControllers) {
    ViewOutcome outcome;
    request.word = "SetupAll";
    run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand("SetupAll"), outcome); });
    EXPECT_FALSE(sim->state("a").functionCodes.empty());
    EXPECT_TRUE(sim->state("b").functionCodes.empty());  // not picked
    EXPECT_EQ(sim->state("c").functionCodes, sim->state("a").functionCodes);
}
