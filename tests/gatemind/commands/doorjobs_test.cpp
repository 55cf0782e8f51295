// The door jobs of the command window: their frames as tables, then each job
// against the controller simulator: doors opened (all four of the
// multi-reader model), records cleared only where asked and never after a
// stop, door PINs sent and forgotten (and kept out of the trace), and a
// reader's parameters from its row, refused when it has no door position.
#include "gatemind/commands/doorjobs.h"
#include "gatemind/link/connect.h"
#include "platform/sitefolder.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <QDir>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

QStringList events(const QList<gm::LogRow>& rows) {
    QStringList out;
    for (const gm::LogRow& r : rows) out << r.event;
    return out;
}

class DoorJobsTest : public CommandsTest {
protected:
    void addReader(const QString& doorNo, const QString& rdsNo, const QVariant& position, const QString& name,
                   const Columns& over = {}) {
        Columns c{{"DoorNo", doorNo}, {"RdsNo", rdsNo}, {"Address", position}, {"Description", name}};
        for (const auto& [k, v] : over) c[k] = v;
        QStringList names, marks;
        QVariantList values;
        for (const auto& [k, v] : c) {
            names << "\"" + k + "\"";
            marks << "?";
            values << v;
        }
        exec("INSERT INTO Reader (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values);
    }
    int socket() {
        int s = 0;
        run([&](gm::JobContext& ctx) { s = gm::Module1::GetSocketIndex(ctx, "127.0.0.1"); });
        return s;
    }
    bool anySocketConnected() const {
        for (const gm::SocketInfo& s : link->sockets())
            if (s.connected) return true;
        return false;
    }
    QByteArray trace() const {
        QByteArray all;
        for (const QFileInfo& f : QDir(kva::siteFolder()).entryInfoList({"*-SendCommand.txt"})) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }
};

} // namespace

TEST(DoorJobFrames, AreBuiltByteForByte) {
    const struct {
        QByteArray frame, expected;
    } cases[] = {
        {OpenReaderDoorFrame("2", "01"), "\x06" "D201"},
        {RecordClearFrame("07"), "\x07" "BC07RAAAAAGGG\r\n"},
        {DoorPinFrame("01", 3, "1234"), "\x0C" "FE014603" "1234" "GGGGGGG\r\n"},
        // A PIN stored as 12 goes out as two characters: two bytes shorter.
        {DoorPinFrame("01", 8, "12"), "\x0C" "FE014608" "12" "GGGGGGG\r\n"},
        {ClearPinsFrame("01"), "\x09" "FE014700G\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected);
    EXPECT_EQ(RecordClearFrame("01").size(), 16);
    EXPECT_EQ(DoorPinFrame("01", 1, "1234").size(), 22);
    EXPECT_EQ(ClearPinsFrame("01").size(), 12);
}

// The reader-parameter frame and the free-access code from stored rows.
TEST_F(DoorJobsTest, ReaderFrameComesFromTheReaderRow) {
    const struct {
        const char* what;
        Columns row;
        QByteArray frame;
        QString code;
    } cases[] = {
        {"every field set",
         {{"Address", "0"}, {"OpenDoorSec", "5"}, {"DoorMonitor", "10"}, {"Alarm", "99"}, {"SecurityZone", "1"},
          {"funWatch", "1"}, {"TrialErrorTimes", 2}, {"FreeAccess", 1}},
         "\x08" "DM01" "000" "0" "05" "10" "99" "3" "2" "GGGGGGG\r\n", "3811"},
        {"empty times, switches and count go out as zeros",
         {{"Address", "1"}, {"OpenDoorSec", ""}, {"DoorMonitor", QVariant()}, {"Alarm", ""},
          {"SecurityZone", QVariant()}, {"funWatch", QVariant()}, {"TrialErrorTimes", QVariant()}, {"FreeAccess", 0}},
         "\x08" "DM01" "000" "1" "00" "00" "00" "0" "0" "GGGGGGG\r\n", "3820"},
        {"a release of 123 keeps its last two digits; safety zone alone is 2",
         {{"Address", "3"}, {"OpenDoorSec", "123"}, {"DoorMonitor", "4"}, {"Alarm", "7"}, {"SecurityZone", "1"},
          {"funWatch", "0"}, {"TrialErrorTimes", 0}, {"FreeAccess", QVariant()}},
         "\x08" "DM01" "000" "3" "23" "04" "07" "2" "0" "GGGGGGG\r\n", "384"},
        {"monitoring alone is 1",
         {{"Address", "2"}, {"OpenDoorSec", " 9 "}, {"SecurityZone", "0"}, {"funWatch", "1"}, {"FreeAccess", 1}},
         "\x08" "DM01" "000" "2" "09" "00" "00" "1" "0" "GGGGGGG\r\n", "3831"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rdsNo = QString("%1").arg(++n, 4, 10, QChar('0'));
        Columns row = c.row;
        const QVariant position = row["Address"];
        row.erase("Address");
        addReader("001", rdsNo, position, "r", row);
        bool found = false;
        const ReaderParameters r = readerParameters(readerRow(rdsNo, &found));
        ASSERT_TRUE(found);
        EXPECT_EQ(ReaderParameterFrame("01", r), c.frame);
        EXPECT_EQ(FreeAccessCode(r), c.code);
    }
    ReaderParameters usual;
    usual.position = "0";
    EXPECT_EQ(ReaderParameterFrame("01", usual).size(), 26);
    // Blanks around a time never take a digit's place.
    ReaderParameters blanks = usual;
    blanks.release = " 7 ";
    blanks.monitor = "4 ";
    blanks.alarm = " 123";
    EXPECT_EQ(ReaderParameterFrame("01", blanks), "\x08" "DM01" "000" "0" "07" "04" "23" "0" "0" "GGGGGGG\r\n");
    for (const char* bad : {"-1", "4", "", "01", " 1"}) EXPECT_FALSE(validReaderPosition(bad)) << bad;
    for (const char* good : {"0", "1", "2", "3"}) EXPECT_TRUE(validReaderPosition(good)) << good;
}

// The multi-reader model opens all four positions, named by their readers
// (positions without one have nothing after the colon); a one-door
// controller gets its one frame.
TEST_F(DoorJobsTest, OpenDoorOpensEveryReaderPositionOfTheMultiReaderModel) {
    startSim({ctl("multi", 10, "01"), ctl("single", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 10);
    addSetupDoor("002", "02", 9);
    addReader("001", "0001", "0", "Front");
    addReader("001", "0002", "2", "Back");
    const int s = socket();
    obs.clear();
    int typeAfter = 0;
    run([&](gm::JobContext& ctx) {
        ctx.readerType = 1;
        OpenDoor(ctx, "001", s, 10);
        typeAfter = ctx.readerType;
    });
    EXPECT_EQ(typeAfter, 10);
    const QString open = w(306) + ":";
    EXPECT_EQ(events(obs.logRows()), (QStringList{open + "Front", open, open + "Back", open}));
    for (const gm::LogRow& r : obs.logRows()) EXPECT_EQ(r.result, w(313));
    std::vector<int> positions;
    for (const auto& o : sim->state("multi").doorOpenings) positions.push_back(o.position);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));

    obs.clear();
    run([&](gm::JobContext& ctx) { OpenDoor(ctx, "002", s, 1); });
    ASSERT_EQ(sim->state("single").doorOpenings.size(), 1u);
    EXPECT_EQ(sim->state("single").doorOpenings[0].position, -1);
    EXPECT_EQ(events(obs.logRows()), QStringList{open + "Door 002"});
}

// "OpenDoorAll" with the stop raised: no controller gets a frame or a row,
// and the sockets are closed all the same.
TEST_F(DoorJobsTest, OpenDoorAllAfterStopSendsNothingAndStillClosesTheSockets) {
    startSim({ctl("a", 9, "01"), ctl("b", 4, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 4);
    ViewRequest request;
    request.word = "OpenDoorAll";
    for (const char* door : {"001", "002"}) {
        gm::Controller c;
        c.KeyName = door;
        c.IPphone = "127.0.0.1";
        c.ReaderType = 9;
        c.Use = true;
        request.controllers.append(c);
    }
    // First without a stop: both doors open.
    ViewOutcome outcome;
    obs.clear();
    run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand("OpenDoorAll"), outcome); });
    EXPECT_EQ(sim->state("a").doorOpenings.size(), 1u);
    EXPECT_EQ(sim->state("b").doorOpenings.size(), 1u);
    EXPECT_FALSE(anySocketConnected());

    obs.clear();
    const std::size_t framesBefore = sim->state("a").frames.size() + sim->state("b").frames.size();
    run([&](gm::JobContext& ctx) {
        // A socket left open by an earlier exchange.
        gm::Connect(ctx).SendCommand("\x06" "GV01", "01", 200, gm::Module1::GetSocketIndex(ctx, "127.0.0.1"));
        ASSERT_TRUE(anySocketConnected());
        ctx.stop.StopFlag.store(true);
        RunViewCommand(ctx, request, findViewCommand("OpenDoorAll"), outcome);
        ctx.stop.StopFlag.store(false);
    });
    EXPECT_EQ(sim->state("a").doorOpenings.size(), 1u);
    EXPECT_EQ(sim->state("b").doorOpenings.size(), 1u);
    EXPECT_EQ(sim->state("a").frames.size() + sim->state("b").frames.size(), framesBefore + 1);  // the GV alone
    EXPECT_TRUE(events(obs.logRows()).isEmpty());
    EXPECT_FALSE(anySocketConnected());
}

// The record clear empties the memory of types 8 and 9 only, and after a
// stop it sends nothing.
TEST_F(DoorJobsTest, RecordClearEmptiesOnlyTypes8And9AndNothingAfterStop) {
    const struct {
        int type;
        bool stop;
        bool clears;
    } cases[] = {{8, false, true}, {9, false, true}, {10, false, false}, {4, false, false}, {9, true, false}};
    std::vector<ctlsim::ControllerConfig> ctls;
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        ctls.push_back(ctl("c" + std::to_string(n), c.type, "0" + std::to_string(n)));
    }
    startSim(ctls);
    useTcp();
    n = 0;
    for (const auto& c : cases) {
        ++n;
        const QString door = QString("00%1").arg(n);
        addSetupDoor(door, QString("0%1").arg(n), c.type);
        const std::string name = "c" + std::to_string(n);
        for (int k = 0; k < 3; ++k) sim->addSwipe(name, {.card = "12345678", .kind = 'D', .status = "00"});
        SCOPED_TRACE(n);
        obs.clear();
        run([&](gm::JobContext& ctx) {
            ctx.stop.StopFlag.store(c.stop);
            DelRecord(ctx, door, gm::Module1::GetSocketIndex(ctx, "127.0.0.1"), c.type);
            ctx.stop.StopFlag.store(false);
        });
        EXPECT_EQ(sim->state(name).writePointer, c.clears ? 0 : 3);
        EXPECT_EQ(events(obs.logRows()),
                  c.clears ? QStringList{w(1727) + ":Door " + door} : QStringList());
    }
}

// PINs 1 and 5 (one stored with blanks, one column Null) give two frames
// and two rows; the trace never shows a PIN; the clear goes out with or
// without stored PINs and the controller forgets them.
TEST_F(DoorJobsTest, DoorPinsAreUploadedThenCleared) {
    startSim({ctl("a", 9, "01"), ctl("b", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 9);
    exec("INSERT INTO DoorKey (DoorNo, Pincode1, Pincode2, Pincode3, Pincode4, Pincode5, Pincode6, Pincode7,"
         " Pincode8) VALUES ('001', '4711', '', '', '', ' 12 ', '', '', NULL)");
    const int s = socket();
    obs.clear();
    run([&](gm::JobContext& ctx) { UploadPin(ctx, "001", s); });
    EXPECT_EQ(events(obs.logRows()), (QStringList{w(1647) + "1:Door 001", w(1647) + "5:Door 001"}));
    EXPECT_EQ(sim->state("a").doorPins, (std::map<std::string, std::string>{{"1", "4711"}, {"5", "12"}}));
    const QByteArray traced = trace();
    EXPECT_TRUE(traced.contains("FE014601")) << traced.constData();
    EXPECT_FALSE(traced.contains("4711"));

    obs.clear();
    run([&](gm::JobContext& ctx) { ClearPin(ctx, "001", s); });
    EXPECT_EQ(events(obs.logRows()), QStringList{w(1715) + ":Door 001"});
    EXPECT_TRUE(sim->state("a").doorPins.empty());
    EXPECT_EQ(kva::db::scalar(db(), "SELECT Pincode1 FROM DoorKey WHERE DoorNo = '001'").toString(), "4711");

    // A door without PINs: the upload is silent, the clear still goes out.
    obs.clear();
    run([&](gm::JobContext& ctx) {
        UploadPin(ctx, "002", s);
        ClearPin(ctx, "002", s);
    });
    EXPECT_EQ(events(obs.logRows()), QStringList{w(1715) + ":Door 002"});
    EXPECT_EQ(sim->state("b").functionCodes, std::vector<std::string>{"4700"});
}

// Through the dispatcher as the tree starts them: the reader's settings and
// free access reach its position; a reader without a position is refused
// with a row and no door of another reader opens.
TEST_F(DoorJobsTest, ReaderJobsWorkOnTheReaderOrRefuseIt) {
    startSim({ctl("m", 10, "01")});
    useTcp();
    addSetupDoor("001", "01", 10);
    addReader("001", "0003", "2", "Side",
              {{"OpenDoorSec", "7"}, {"DoorMonitor", "20"}, {"Alarm", "00"}, {"SecurityZone", "0"},
               {"funWatch", "1"}, {"TrialErrorTimes", 3}, {"FreeAccess", 1}});
    addReader("001", "0004", "-1", "Lost");
    ViewRequest request;
    request.selectedDoor = "001";
    ViewOutcome outcome;

    request.word = "UploadReaderParameter";
    request.selectedReader = "0003";
    obs.clear();
    run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(request.word), outcome); });
    const ctlsim::ControllerState st = sim->state("m");
    ASSERT_TRUE(st.readers.count("2"));
    const ctlsim::ReaderSetting& r = st.readers.at("2");
    EXPECT_EQ(r.release + r.monitor + r.alarm + r.switches + r.trialErrors, "07200013");
    EXPECT_EQ(r.freeAccess, "1");
    EXPECT_EQ(events(obs.logRows()),
              (QStringList{w(117) + ":Door 001:Side", w(1521) + ":Door 001:Side"}));

    request.word = "OpenReader";
    obs.clear();
    run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(request.word), outcome); });
    ASSERT_EQ(sim->state("m").doorOpenings.size(), 1u);
    EXPECT_EQ(sim->state("m").doorOpenings[0].position, 2);

    for (const char* word : {"OpenReader", "UploadReaderParameter"}) {
        SCOPED_TRACE(word);
        request.word = word;
        request.selectedReader = "0004";
        obs.clear();
        const std::size_t frames = sim->state("m").frames.size();
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
        EXPECT_EQ(sim->state("m").frames.size(), frames);
        ASSERT_EQ(obs.logRows().size(), 1);
        EXPECT_TRUE(obs.logRows()[0].failed);
        EXPECT_EQ(obs.logRows()[0].result, doorJobWord(kWordNoReaderPosition));
    }

    // Behind a hub that does not answer, neither reader job sends a frame:
    // without its channel selected the frame would open another controller's door.
    addSetupDoor("002", "01", 10, {{"MultiController", 1}});
    addReader("002", "0005", "1", "Hub side");
    request.selectedDoor = "002";
    request.selectedReader = "0005";
    for (const char* word : {"OpenReader", "UploadReaderParameter"}) {
        SCOPED_TRACE(std::string("hub ") + word);
        request.word = word;
        obs.clear();
        const std::size_t openings = sim->state("m").doorOpenings.size();
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
        EXPECT_EQ(sim->state("m").doorOpenings.size(), openings);
        bool refused = false;
        for (const gm::LogRow& row : obs.logRows())
            if (row.failed && row.result == w(1200)) refused = true;
        EXPECT_TRUE(refused);
    }
}

// A silent R630 reads "complete" when opened as itself ("opendoor") and "No
// Response" when opened with model 1 ("OpenDoorAll"); other models always
// read "No Response".
TEST_F(DoorJobsTest, SilentDoorVerdictFollowsTheModelHandedOn) {
    startSim({ctl("six", 6, "01"), ctl("nine", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 6);
    addSetupDoor("002", "02", 9);
    sim->setFaults("six", {.silent = true});
    sim->setFaults("nine", {.silent = true});
    const struct {
        const char* door;
        int model;
        int word;
    } cases[] = {{"001", 6, 433}, {"001", 0, 433}, {"001", 1, 395}, {"002", 9, 395}, {"002", 6, 433}};
    const int s = socket();
    for (const auto& c : cases) {
        obs.clear();
        run([&](gm::JobContext& ctx) { OpenDoor(ctx, c.door, s, c.model); });
        ASSERT_EQ(obs.logRows().size(), 1) << c.door << " " << c.model;
        EXPECT_EQ(obs.logRows()[0].result, w(c.word)) << c.door << " " << c.model;
    }
}
