// The parameter upload and the function-code sender against the simulator:
// which codes a controller gets for its Door row, in which order, under
// which captions, which of them are logged, and how each code is sent.
#include "gatemind/commands/parameterupload.h"
#include "gatemind/link/linkops.h"
#include "tests/gatemind/commands/commandsfixture.h"

using namespace cmdtest;
using gm::ViewJobs::SetupEnv;

namespace {

// One code the controller must receive. A code that is not logged still has to arrive, in its
// place in the order, but the job writes no row for it.
struct Sent {
    const char* code;
    QString caption;
    bool logged = true;
};
// The caption of a quiet code is never compared; it only tells the reader which setting the code
// belongs to.
Sent quiet(const char* code, const QString& caption = QString()) { return {code, caption, false}; }

// The constructor lets a case leave out the last two values, which few of them need.
struct Case {
    Case(const char* n, int t, Columns d, QString c, int cpu, std::vector<Sent> s, bool clear = false,
         QString refusedColumn = QString())
        : name(n), type(t), door(std::move(d)), code(std::move(c)), cpuType(cpu), sent(std::move(s)),
          bufferClear(clear), refused(std::move(refusedColumn)) {}
    const char* name;
    int type;
    Columns door;
    // "0000", "0850", "0072" and the like ask for one command in place of the whole series. Type 3
    // is the exception in the table: it gets its series with "0000" too.
    QString code;  // the code argument
    // -1 in all cases but the type 2 one, which passes 0 and gets the duty-code edition's codes.
    int cpuType;
    std::vector<Sent> sent;
    // Kept apart from sent because the clear is no function code: it arrives as a "BC" frame and
    // has a row of its own shape.
    bool bufferClear;  // the record memory is cleared at the end
    // The refused row's result must begin with this name. Such a case lists no codes, as nothing
    // may go out.
    QString refused;   // the column refused before anything is sent
};

// In a code the first two digits name the setting and the last two its value: "2199" sets 21 to
// 99. Some columns feed two codes: Holiday "15" gives "3901" from its first digit and "8305" from
// its second. The lists are compared whole, so a code in the wrong place fails as surely as a
// missing one.
std::vector<Case> cases() {
    // Two codes go out for a door opened by card alone, but the job logs just the first.
    const Sent cardOnly[] = {{"3200", w(292)}, quiet("3400", w(292))};
    // The same code twice is meant: it goes out once under each caption, and both the frame and
    // the row must be there twice.
    const Sent exitButton[] = {{"8400", w(527)}, {"8400", w(1666)}};
    // Puts the parts together in the order given. The first list is taken by value, so the shared
    // parts stay as they are for the next case.
    auto with = [](std::vector<Sent> v, std::initializer_list<std::vector<Sent>> more) {
        for (const auto& m : more) v.insert(v.end(), m.begin(), m.end());
        return v;
    };
    const std::vector<Sent> card(std::begin(cardOnly), std::end(cardOnly));
    const std::vector<Sent> exit(std::begin(exitButton), std::end(exitButton));
    // Types 3 and 11 get the monitoring time doubled: Y 15 gives "2330", and Y 60 gives 120, of
    // which the last two digits go out as "2320". A bad value is refused only where a code needs
    // it: "ab" as release time stops type 1, but "zz" does not stop type 3, whose series has no
    // release code, nor does "no" stop a "0000", which sends that one code alone.
    return {
        {"type 1 as a new controller", 1, {}, "", -1,
         with({quiet("8900"), {"2103", w(291)}, {"1100", w(290)}},
              {card, {{"2300", w(555)}, {"3900", w(545)}, {"1600", w(297)}, {"8300", w(533)}, {"1500", w(295)}}, exit,
               {{"1200", w(1718)}}})},
        {"type 1 with every switch on", 1,
         {{"ConnectMode", 1}, {"DoorOpenSec", "99"}, {"Watch", "1101"}, {"Password", 1}, {"Holiday", "15"},
          {"CompareTG", 1}, {"CompareID", 1}, {"X", 2}, {"Safety", 1}, {"Y", "7"}},
         "", -1,
         {quiet("8903"), {"2199", w(1568)}, {"1101", w(289)}, {"3300", w(293)}, quiet("3401", w(1349)),
          {"2307", w(555)}, {"3901", w(544)}, {"1601", w(296)}, {"8305", w(533)}, {"1501", w(294)},
          {"8402", w(1665)}, {"1201", w(1717)}}},
        {"type 2 of the duty-code edition, card number and PIN keyed in", 2,
         {{"Password", 2}, {"Watch", "1100"}, {"X", 3}}, "", 0,
         {quiet("8900"), {"2103", w(291)}, {"1101", w(289)}, {"3401", w(1349)}, quiet("3200", w(292)),
          {"1801", w(549)}, {"3900", w(545)}, {"1600", w(297)}, {"8300", w(533)}, {"1500", w(295)},
          {"8403", w(526)}, {"8403", w(1665)}, {"1200", w(1718)}}},
        {"type 4 with its advanced options on an elevator door", 4,
         {{"Password", 3}, {"Watch", "2010"}, {"ShowName", 1}, {"8700", 1}, {"Ruzividu", "011101131"},
          {"IsElevator", 1}},
         "", -1,
         with({quiet("8900"), {"2103", w(291)}, {"1100", w(290)}, {"3402", w(1646)}, quiet("3200", w(292)),
               {"3801", w(551)}, {"1400", w(554)}, {"2300", w(555)}, {"3900", w(545)}, {"1600", w(297)},
               {"8300", w(533)}, {"9601", w(1387)}, {"8701", w(1569)}, {"2601", w(1509)}, {"2701", w(1506)},
               {"2801", w(1511)}, quiet("2900", w(1526)), {"3501", w(1508)}, {"3801", w(1521)},
               {"9806", w(1736, 1730)}, {"2708", w(1608) + ":8F"}, {"1500", w(295)}},
              {exit, {{"1200", w(1718)}}})},
        {"type 8 with empty advanced options on an elevator door", 8, {{"IsElevator", 1}, {"TrialError", "3"}}, "",
         -1,
         with({quiet("8900"), {"2103", w(291)}, {"1100", w(290)}},
              {card,
               {{"2300", w(555)}, {"3900", w(545)}, {"1600", w(297)}, {"8300", w(533)}, {"1500", w(295)},
                {"2403", w(1024) + ":03"}, {"9600", w(1388)}, quiet("8700", w(1570)), {"2600", w(1524)},
                {"2700", w(1505)}, {"2800", w(1525)}, quiet("2900", w(1526)), {"3500", w(1507)},
                {"8623", w(1608) + ":24F"}},
               exit, {{"1200", w(1718)}}})},
        {"type 13: card format and the floor codes of type 4", 13, {{"Ruzividu", "000000053"}, {"IsElevator", 1}},
         "", -1,
         with({quiet("8900"), {"2103", w(291)}, {"1100", w(290)}},
              {card,
               {{"2300", w(555)}, {"3900", w(545)}, {"1600", w(297)}, {"8300", w(533)}, {"1500", w(295)},
                {"2400", w(1024) + ":00"}, quiet("9101"), {"9600", w(1388)}, quiet("8700", w(1570)),
                {"2600", w(1524)}, {"2700", w(1505)}, {"2800", w(1525)}, quiet("2900", w(1526)),
                {"3500", w(1507)}, {"3800", w(1548)}, {"9835", w(1732)}, {"2706", w(1608) + ":64F"}},
               exit, {{"1200", w(1718)}}})},
        {"type 10: no open-door mode, repeat reading or exit-button codes", 10,
         {{"Ruzividu", "010000060"}, {"X", 1}, {"Password", 2}}, "", -1,
         {quiet("8900"), {"2103", w(291)}, {"1100", w(290)}, {"2300", w(555)}, {"3900", w(545)}, {"1600", w(297)},
          {"1500", w(295)}, {"9813", w(1736, 1733)}, {"2601", w(1509)}, {"8401", w(526)}, {"1200", w(1718)}}},
        {"type 6: its own anti-passback code, no event storage", 6, {{"Holiday", "12"}, {"X", "x"}}, "", -1,
         with({quiet("8900"), {"2103", w(291)}, {"1100", w(290)}},
              {card,
               {{"2300", w(555)}, {"1901", w(544)}, {"1600", w(297)}, {"8302", w(533)}, {"1500", w(295)},
                {"1200", w(1718)}}})},
        {"type 3 gets the set-mode series even for DelPAM", 3,
         {{"ConnectMode", 1}, {"Watch", "1000"}, {"Y", "15"}, {"DoorOpenSec", "zz"}}, "0000", -1,
         {{"8201", w(137)}, quiet("8903"), {"1101", w(289)}, {"2330", w(555)}, {"1200", w(1229)}}},
        {"type 11: doubled monitoring time cut to two digits, release toggle", 11,
         {{"Watch", "1000"}, {"Y", "60"}, {"DoorOpenSec", "99"}, {"CompareID", 1}}, "", -1,
         {{"8200", w(136)}, quiet("8900"), {"1101", w(289)}, {"2320", w(555)}, {"1201", w(1228)},
          {"2199", w(1568)}}},
        {"type 7 gets nothing", 7, {}, "", -1, {}},
        {"an unknown reader type gets nothing", 0, {}, "", -1, {}},
        {"ReSetBatch on type 1", 1, {}, "0850", -1, {{"0850", w(436)}}},
        {"ReSetBatch on type 6", 6, {}, "0850", -1, {{"0750", w(436)}, {"8900", w(436)}}},
        {"ReSetBatch on type 10 ends with the record-memory clear", 10, {}, "0850", -1,
         {{"0850", w(436)}, {"8700", w(1570)}}, true},
        {"ReSetRealTime", 9, {}, "0750", -1, {{"0750", w(436)}}},
        {"DelPAM", 1, {{"DoorOpenSec", "no"}}, "0000", -1, {{"0000", w(542)}}},
        {"VM", 8, {}, "0072", -1, {{"0072", w(1684)}}},
        {"ZM", 8, {}, "0016", -1, {{"0016", w(1683)}}},
        {"HM", 8, {}, "0018", -1, {{"0018", w(1682)}}},
        {"a release time that is no number", 1, {{"DoorOpenSec", "ab"}}, "", -1, {}, false, "DoorOpenSec"},
        {"an event-storage switch that is missing", 9, {{"X", QVariant()}}, "", -1, {}, false, "X"},
        {"a repeat-reading digit that is no digit", 9, {{"Holiday", "2x"}}, "", -1, {}, false, "Holiday"},
    };
}

} // namespace

// For each reader type and Door row: the codes the controller receives in
// order (the mode frame included), the rows the job writes in that order,
// and a refused row before anything goes out for a value that is no number.
TEST_F(CommandsTest, ParameterUploadSendsTheCodesOfTheDoorRow) {
    // Built once: the controllers and the cases are matched by their index, and the loop keeps
    // references into this list.
    const std::vector<Case> all = cases();
    std::vector<ctlsim::ControllerConfig> ctls;
    // Each case has a controller to itself, so its list of received codes starts empty. The
    // simulator has no type 0, so a type 1 stands in its place, while the Door row keeps the 0
    // that the case is about.
    for (std::size_t i = 0; i < all.size(); ++i)
        ctls.push_back(ctl("c" + std::to_string(i), all[i].type ? all[i].type : 1,
                           QString("%1").arg(i + 1, 2, 10, QChar('0')).toStdString()));
    startSim(ctls);
    useTcp();

    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        SCOPED_TRACE(c.name);
        const QString doorNo = QString("%1").arg(i + 1, 3, 10, QChar('0'));
        // Must be made just as the controller's address above, or the frames would go to another
        // case's controller. Case 4 has door "005" and address "05".
        const QString address = QString("%1").arg(i + 1, 2, 10, QChar('0'));
        addSetupDoor(doorNo, address, c.type, c.door);
        // All cases share one observer, and the rows are compared as a whole list.
        obs.clear();
        run([&](gm::JobContext& ctx) {
            gm::ViewJobs::Setup(ctx, SetupEnv{0, c.cpuType}, doorNo, c.code, gm::Module1::GetSocketIndex(ctx, "127.0.0.1"));
        });

        const ctlsim::ControllerState st = sim->state("c" + std::to_string(i));
        std::vector<std::string> codes;
        QStringList events;
        // Both expectations come from one list: every code for the frames, but only the logged
        // ones for the rows.
        for (const Sent& s : c.sent) {
            codes.push_back(s.code);
            if (s.logged) events << s.caption + ":Door " + doorNo;
        }
        // The clear comes last, and its row has the caption straight before the door, without the
        // colon of the other rows.
        if (c.bufferClear) events << w(345) + "Door " + doorNo;
        EXPECT_EQ(st.functionCodes, codes);
        // Checked in every case, so a clear sent where none belongs fails too; it would erase
        // stored swipes.
        EXPECT_EQ(framesOf("c" + std::to_string(i), "BC").size(), c.bufferClear ? 1u : 0u);

        const QList<gm::LogRow> rows = obs.logRows();
        if (!c.refused.isEmpty()) {
            // Stronger than an empty code list: no frame of any kind may have gone out, the mode
            // frame included.
            EXPECT_TRUE(st.frames.empty());
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].event, "Door " + doorNo);
            // The blank after the name keeps a longer column name from passing; the rest of the
            // text is left open.
            EXPECT_TRUE(rows[0].result.startsWith(c.refused + " ")) << rows[0].result.toStdString();
            EXPECT_TRUE(rows[0].failed);
            // The checks below want no red row, which is just what a refused door must have.
            continue;
        }
        QStringList got;
        for (const gm::LogRow& r : rows) {
            got << r.event;
            EXPECT_FALSE(r.failed) << r.event.toStdString();
        }
        // For type 7 and the unknown type both lists are empty: they are passed over without a row
        // to say so.
        EXPECT_EQ(got, events);
    }
}

// The monitoring-time code of the FE series: type 4 takes a one-digit time
// only and gets a longer one as "23" alone, widened to "0023"; the other
// models get the time as two digits.
TEST_F(CommandsTest, MonitoringTimeCodeByModel) {
    // The type, the Y column and the one code that must come of it.
    const struct {
        int type;
        const char* y;
        const char* code;
    } cases[] = {
        {4, "7", "2307"}, {4, "15", "0023"}, {4, "60", "0023"}, {1, "15", "2315"}, {9, "15", "2315"},
    };
    std::vector<ctlsim::ControllerConfig> ctls;
    // Addresses run from 10 and door numbers from 100, so both have their full width without
    // padding.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ctls.push_back(ctl("m" + std::to_string(i), cases[i].type, QString::number(10 + i).toStdString()));
    startSim(ctls);
    useTcp();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::to_string(c.type) + " Y " + c.y);
        const QString doorNo = QString::number(100 + i);
        addSetupDoor(doorNo, QString::number(10 + i), c.type, {{"Y", c.y}});
        run([&](gm::JobContext& ctx) { gm::ViewJobs::Setup(ctx, SetupEnv{0, -1}, doorNo, "", 1); });
        const std::vector<std::string> sent = sim->state("m" + std::to_string(i)).functionCodes;
        // All four spellings are counted for each case, and only the expected one may appear,
        // once. "2360" is expected nowhere: it would mean that type 4 had been sent the two-digit
        // time after all.
        for (const std::string code : {"2307", "2315", "2360", "0023"})
            EXPECT_EQ(std::count(sent.begin(), sent.end(), code), code == c.code ? 1 : 0) << code;
    }
}

// What the controller holds afterwards: the settings of its Door row.
TEST_F(CommandsTest, TheControllerHoldsTheParametersItWasTold) {
    startSim({ctl("c", 9)});
    useTcp();
    // Numbers are given short on purpose, such as "5" and "3", to show that they are widened to
    // the two digits of a code.
    addSetupDoor("001", "01", 9,
                 {{"ConnectMode", 1}, {"DoorOpenSec", "5"}, {"Watch", "1000"}, {"Y", "12"}, {"Holiday", "14"},
                  {"TrialError", "3"}, {"ShowName", 1}, {"Ruzividu", "00000002"}});
    run([&](gm::JobContext& ctx) { gm::ViewJobs::Setup(ctx, SetupEnv{}, "001", "", 1); });
    const std::map<std::string, std::string> p = sim->state("c").parameters;
    // Settings by their first two digits. "2105" from the release time leaves 05 under 21, and
    // Holiday "14" is split into 01 under 39 and 04 under 83. Settings not listed here are not
    // checked.
    const std::map<std::string, std::string> want{{"89", "03"}, {"21", "05"}, {"11", "01"}, {"23", "12"},
                                                  {"39", "01"}, {"83", "04"}, {"24", "03"}, {"96", "01"},
                                                  {"98", "08"}, {"34", "00"}};
    // A setting the controller never got reads "-", so it fails by name where at() would throw and
    // end the test.
    for (const auto& [setting, value] : want) EXPECT_EQ(p.count(setting) ? p.at(setting) : "-", value) << setting;
}

// How one code is sent: how often, how long each send waits, and what the
// row says, by reader type, the picker's controller count and the reply.
TEST_F(CommandsTest, SettingSendsByReaderTypeAndJudgesTheReply) {
    // What goes in (the type, the count of controllers, the faults, whether an answer is expected)
    // and what must come out.
    struct Row {
        const char* name;
        int type;
        int controllers;
        bool silent, garbled, noAnswer;
        int sends;
        qint64 waitMs;  // each send
        // The timeout is handed over by reference and written back. It starts at 500 and must
        // equal the wait that was used: 1500 for type 6, but 800 once there are several
        // controllers, even for type 6.
        qint64 timeoutAfter;
        gm::Verdict verdict;
    };
    // A send takes its full wait even when the answer is there at once, so the time is always
    // sends times wait: 1 * 500 in the first row, 4 * 500 = 2000 in the second, 1 * 1500 for type
    // 6. Silence with no answer expected still costs four sends and ends as Complete.
    const Row table[] = {
        {"answered at once", 1, 0, false, false, false, 1, 500, 500, gm::Verdict::Succeed},
        {"silent: four sends", 1, 0, true, false, false, 4, 500, 500, gm::Verdict::NoResponse},
        {"silent, no answer expected", 1, 0, true, false, true, 4, 500, 500, gm::Verdict::Complete},
        {"type 5 sends once", 5, 0, true, false, false, 1, 500, 500, gm::Verdict::NoResponse},
        {"type 11 stops at its own reply", 11, 0, false, false, false, 1, 500, 500, gm::Verdict::Succeed},
        // Line noise is no reply of the controller's: the tries go on.
        {"type 11: a garbled reply is none", 11, 0, false, true, false, 4, 500, 500, gm::Verdict::NoResponse},
        {"type 3: a reply without T is sent again", 3, 0, false, true, false, 4, 500, 500, gm::Verdict::NoResponse},
        {"type 6 waits 1500 ms", 6, 0, false, false, false, 1, 1500, 1500, gm::Verdict::Succeed},
        {"several controllers: 800 ms", 6, 2, false, false, false, 1, 800, 800, gm::Verdict::Succeed},
    };
    std::vector<ctlsim::ControllerConfig> ctls;
    for (std::size_t i = 0; i < std::size(table); ++i)
        ctls.push_back(ctl("s" + std::to_string(i), table[i].type, QString::number(10 + i).toStdString()));
    startSim(ctls);
    useTcp();
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& r = table[i];
        SCOPED_TRACE(r.name);
        const std::string name = "s" + std::to_string(i);
        ctlsim::Faults f;
        f.silent = r.silent;
        // The garbling has to outlast all four tries, or a later one would get a good answer and
        // the count of sends would be wrong.
        f.garbleReplies = r.garbled ? -1 : 0;
        sim->setFaults(name, f);
        obs.clear();
        // Set anew for each row, as the call before may have changed it.
        qint64 timeout = 500;
        qint64 took = 0;
        run([&](gm::JobContext& ctx) {
            // Set by hand because Setting is called directly here, without Setup and without a
            // Door row to take the type from.
            ctx.readerType = r.type;
            // Read inside the job, so that only the time spent in Setting is counted.
            const qint64 t0 = kva::appClock().monotonicMs();
            gm::ViewJobs::Setting(ctx, SetupEnv{r.controllers, -1}, QString::number(10 + i), "1101", "Cap",
                                  r.noAnswer, "Door", timeout, 1, true);
            took = kva::appClock().monotonicMs() - t0;
        });
        // A silent controller keeps no frames: the clock tells the sends.
        EXPECT_EQ(took, r.sends * r.waitMs);
        if (!r.silent) {
            EXPECT_EQ(sim->state(name).frames.size(), std::size_t(r.sends));
        }
        EXPECT_EQ(timeout, r.timeoutAfter);
        const QList<gm::LogRow> rows = obs.logRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].event, "Cap:Door");
        // The verdict gives both the word and whether the row is red, so the table does not repeat
        // either.
        EXPECT_EQ(rows[0].result, gm::verdictWord(r.verdict));
        EXPECT_EQ(rows[0].failed, gm::isFailure(r.verdict));
    }
}

// A clear of the personal access map that gets no answer says so in red,
// though its result carries the note about the wait; the record-memory clear
// tries three times while nothing comes back.
TEST_F(CommandsTest, SilentClearsAreRedAndTheBufferClearTriesThreeTimes) {
    // Only "c" gets a Door row. ClearBuffer is given the address and the name to show, so "b"
    // needs none.
    startSim({ctl("c", 1), ctl("b", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 1);
    ctlsim::Faults silent;
    silent.silent = true;
    sim->setFaults("c", silent);
    sim->setFaults("b", silent);
    qint64 clearPam = 0, clearBuffer = 0;
    run([&](gm::JobContext& ctx) {
        const qint64 t0 = kva::appClock().monotonicMs();
        gm::ViewJobs::Setup(ctx, SetupEnv{}, "001", "0000", 1);
        const qint64 t1 = kva::appClock().monotonicMs();
        gm::ViewJobs::ClearBuffer(ctx, "02", "Lab", 1);
        clearPam = t1 - t0;
        clearBuffer = kva::appClock().monotonicMs() - t1;
    });
    const QList<gm::LogRow> rows = obs.logRows();
    ASSERT_EQ(rows.size(), 2);
    // The result is more than the bare no-response word, so a test for equality with that word
    // would miss the failure; the red mark has to come from the verdict.
    EXPECT_EQ(rows[0].result, w(395) + "," + w(1693));
    EXPECT_TRUE(rows[0].failed);
    // Four sends of 500 ms, the same as any other code to a silent controller of this type.
    EXPECT_EQ(clearPam, 4 * 500);
    EXPECT_EQ(rows[1].event, w(345) + "Lab");
    EXPECT_TRUE(rows[1].failed);
    // The clear has its own count and wait: three tries of 1000 ms each.
    EXPECT_EQ(clearBuffer, 3 * 1000);

    // Only "b" answers again; "c" stays silent but is not used any more.
    sim->setFaults("b", {});
    run([&](gm::JobContext& ctx) { gm::ViewJobs::ClearBuffer(ctx, "02", "Lab", 1); });
    // The silent tries left no frames, so this one is from the last call, and the answer ended the
    // tries after one send.
    EXPECT_EQ(framesOf("b", "BC").size(), 1u);
    EXPECT_EQ(framesOf("b", "BC")[0].body, "RAAAAAG");
}

// A stop ends the series at its next code, and a batch reset stopped before
// its end never clears the controller's stored swipes.
TEST_F(CommandsTest, StopEndsTheSeriesAndNeverClearsRecords) {
    // Raises the stop flag once the n-th row has been written, as the Stop
    // button does while the job runs.
    class StopAfter : public gm::RecordingObserver {
    public:
        // Points to the link's own flags and must be set before a job runs.
        gm::StopFlags* stop = nullptr;
        int after = 0;
        void logRow(const gm::LogRow& row) override {
            // The row is stored first, so that it is counted in the comparison below.
            RecordingObserver::logRow(row);
            // Raised at exactly that count and not again after it, so the test can lower the flag
            // between jobs.
            if (logRows().size() == after) stop->StopFlag = true;
        }
    };
    StopAfter stopping;
    stopping.stop = &link->stop();
    link->setObserver(&stopping);

    startSim({ctl("a", 1), ctl("r", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 1);
    addSetupDoor("002", "02", 9);
    // Stored swipes for the second half to lose, if the clear went out.
    for (const auto& s : coltest::swipes(5, 0, site.clock().now())) ASSERT_TRUE(sim->addSwipe("r", s));

    // The mode code "8900" writes no row, so the second row belongs to the third code, "1100". The
    // flag is seen before the next one, "3200".
    stopping.after = 2;
    run([&](gm::JobContext& ctx) { gm::ViewJobs::Setup(ctx, SetupEnv{}, "001", "", 1); });
    EXPECT_EQ(sim->state("a").functionCodes, (std::vector<std::string>{"8900", "2103", "1100"}));

    // Left up, the flag would stop the second job before its first code.
    link->stop().StopFlag = false;
    // The count must start from zero again, or the first row of the second job would be the third
    // in the list.
    stopping.clear();
    stopping.after = 1;
    run([&](gm::JobContext& ctx) { gm::ViewJobs::Setup(ctx, SetupEnv{}, "002", "0850", 1); });
    // Left to run, a batch reset can go on after this code: the type 10 case above sends "8700"
    // and then clears the record memory.
    EXPECT_EQ(sim->state("r").functionCodes, (std::vector<std::string>{"0850"}));
    EXPECT_TRUE(framesOf("r", "BC").empty());
    // All five swipes are still counted, so the controller kept them.
    EXPECT_EQ(sim->state("r").writePointer, 5);
    // The stop writes no row of its own, and none tells of a clear that was not made.
    EXPECT_EQ(stopping.logRows().size(), 1);
    // The local observer ends with this test body, so the link is given the fixture's own again.
    link->setObserver(&obs);
}
