// The calendar and rule uploads against simulated controllers: what two
// controllers hold after the holidays, the duty schedule, the four kinds of
// time zone and a blocked range went out; the zones a door lacks; the card
// inquiry and deletion, and the retry of deletions a silent controller
// never took; uploads refused before their first frame.
#include "gatemind/collection/collect.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/commands/treejobs.h"
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/link/connect.h"
#include "platform/msgbox.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <QFile>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

class CalendarTest : public CommandsTest {
protected:
    static gm::Controller picked(const QString& doorNo, bool use = true) {
        gm::Controller c;
        c.KeyName = doorNo;
        c.IPphone = "127.0.0.1";
        c.Use = use;
        return c;
    }
    ViewOutcome runWord(const QString& word, ViewRequest request = {}) {
        request.word = word;
        ViewOutcome outcome;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
        return outcome;
    }
    ViewOutcome runSelected(const QString& word, const QString& doorNo, const QString& reader = QString()) {
        ViewRequest r;
        r.selectedDoor = doorNo;
        r.selectedReader = reader;
        return runWord(word, r);
    }
    ViewRequest pickedRequest(const QStringList& doors) const {
        ViewRequest r;
        for (const QString& d : doors) r.controllers << picked(d);
        return r;
    }
    // Rows other than the hint row.
    QList<gm::LogRow> rows() const {
        QList<gm::LogRow> out = obs.logRows();
        out.erase(std::remove_if(out.begin(), out.end(), [](const gm::LogRow& r) { return r.event == w(1366); }),
                  out.end());
        return out;
    }
    static void addZone(const QString& code, const QString& times, const QString& week) {
        QVariantList v{code};
        for (int i = 0; i < 8; ++i) v << times;
        for (int i = 0; i < 8; ++i) v << week;
        exec("INSERT INTO TimeZone (TimeZone, time1, time2, time3, time4, time5, time6, time7, time8, week1, week2, "
             "week3, week4, week5, week6, week7, week8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             v);
    }
    void writeFile(const QString& name, const QByteArray& text) {
        QFile f(site.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

// Everything a site's calendar and rules give two controllers of two models,
// held by each exactly as the console has it.
TEST_F(CalendarTest, TwoControllersHoldTheCalendarAndRulesExactly) {
    startSim({ctl("a", 9, "01"), ctl("b", 13, "02")});
    useTcp();
    addSetupDoor("001", "01", 9, {{"TimeZone", "1"}, {"cardTZ", "2"}, {"alarmTZ", "A1"}, {"Holiday", "21"}});
    addSetupDoor("002", "02", 13, {{"TimeZone", "2"}, {"FreeAccessTZ", "1"}});
    exec("INSERT INTO Reader (DoorNo, RdsNo, Address, Description, FreeAccessTZ) VALUES ('002', '0009', '2', 'R', '2')");
    for (const char* h : {"1225", "0101", "0215", "0102", "0101"}) exec("INSERT INTO Holiday (Holiday) VALUES (?)", {h});
    writeFile("AutoClass.txt", "11,0800,1200,0000000,1\r\n12,1300,1700,1010100,2\r\n13,1800,2000,1111111,3\r\n");
    addZone("1", "08001700", "1111100");
    addZone("2", "00000000", "00000111");
    QString am(144, 'x'), pm(144, 'x');
    am.replace(12 * 7 + 2 * 2, 2, "15");
    pm.replace(12 * 11 + 2 * 5, 2, "59");
    exec("INSERT INTO AlarmTZ (TZno, tzData1, tzData2) VALUES ('A1', ?, ?)", {am, pm});

    runWord("SetHolidayAll", pickedRequest({"001", "002"}));
    runSelected("AutoClass", "001");
    runSelected("AutoClass", "002");
    EXPECT_TRUE(runWord("tzAll", pickedRequest({"001", "002"})).missingZones.isEmpty());
    runSelected("cardtz", "001");
    runSelected("FreeAccesstz", "002");
    runSelected("FreeAccessTZbyReader", "001", "0009");
    runSelected("alarmtz", "001");
    setBlockCardRange("12345000", "12351234");
    ViewRequest blocks = pickedRequest({"001", "002"});
    blocks.block = {"12345000", "12351234", false, false, false, 0};
    runWord("BlockID", blocks);

    for (const char* k : {"a", "b"}) {
        SCOPED_TRACE(k);
        const ctlsim::CalendarState s = sim->state(k).calendar;
        const std::map<std::string, std::string> holidays{
            {"011", "0101"}, {"012", "0102"}, {"021", "0215"}, {"121", "1225"}};
        EXPECT_EQ(s.holidays, holidays);
        ASSERT_EQ(s.duty.size(), 3u);
        EXPECT_EQ(s.duty.at("12").mask, "54");
        EXPECT_EQ(s.duty.at("12").duty, "2");
        EXPECT_EQ(s.duty.at("13").mask, "7?");
        EXPECT_EQ(s.emptyDutyRows, 5);
        ASSERT_EQ(s.blocked.size(), 2u);
        EXPECT_EQ(s.blocked[0].first, "12345000");
        EXPECT_EQ(s.blocked[0].lastLow, "9999");
        EXPECT_EQ(s.blocked[1].first, "12350000");
        EXPECT_EQ(s.blocked[1].lastLow, "1234");
    }
    const ctlsim::CalendarState a = sim->state("a").calendar;
    const ctlsim::CalendarState b = sim->state("b").calendar;
    for (int n = 1; n <= 8; ++n) {
        const std::string p = std::to_string(n);
        SCOPED_TRACE(p);
        EXPECT_EQ(a.zones.at("0" + p).start, "0800");
        EXPECT_EQ(a.zones.at("0" + p).weekCode, "3>");
        EXPECT_EQ(a.zones.at("0" + p).tail, "1100");
        EXPECT_EQ(a.zones.at("1" + p).start, "9999");  // card mode, zone 2
        EXPECT_EQ(a.zones.at("1" + p).weekCode, "41");
        EXPECT_EQ(a.zones.at("1" + p).tail, "1000");
        EXPECT_EQ(b.zones.at("0" + p).end, "9999");
        EXPECT_EQ(b.zones.at("1" + p).weekCode, "3>");  // free access, zone 1
        EXPECT_EQ(b.zones.at("1" + p).tail, "0000");
        EXPECT_EQ(b.zones.at("7" + p).weekCode, "41");  // the reader at position 2, zone 2
    }
    EXPECT_EQ(a.zones.count("71"), 0u);
    EXPECT_EQ(a.alarms, (std::map<std::string, std::string>{{"073", "15"}, {"236", "59"}}));
    EXPECT_EQ(a.alarmCodes, (std::vector<std::string>{"2801", "0023"}));
    for (const gm::LogRow& r : rows()) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
}

// "tzAll" with two doors lacking an access zone names both in one message
// and still serves the others; a zone row with a faulty period is refused
// whole before its first frame.
TEST_F(CalendarTest, MissingAndFaultyZones) {
    startSim({ctl("a", 9, "01"), ctl("b", 9, "02"), ctl("c", 9, "03"), ctl("d", 9, "04")});
    useTcp();
    addZone("1", "08001700", "1111100");
    addZone("9", "08001700", "1111100");
    exec("UPDATE TimeZone SET time5 = '0800' WHERE TimeZone = '9'");
    addSetupDoor("001", "01", 9, {{"TimeZone", "1"}});
    addSetupDoor("002", "02", 9, {{"Description", "East"}});
    addSetupDoor("003", "03", 9, {{"Description", "West"}});
    addSetupDoor("004", "04", 9, {{"TimeZone", "9"}});
    const ViewOutcome o = runWord("tzAll", pickedRequest({"001", "002", "003", "004"}));
    EXPECT_EQ(o.missingZones, "East  West  ");
    EXPECT_EQ(sim->state("a").calendar.zones.size(), 8u);
    EXPECT_TRUE(framesOf("b", "ZM").empty());
    EXPECT_TRUE(framesOf("c", "ZM").empty());
    EXPECT_TRUE(framesOf("d", "ZM").empty());
    const QList<gm::LogRow> r = rows();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_TRUE(r.last().failed);
    EXPECT_TRUE(r.last().result.contains("time5")) << r.last().result.toStdString();
}

// The inquiry reads back which ticked cards a controller admits; deletion
// takes them off; a silent controller's deletions wait on their list and
// go out when it answers again.
TEST_F(CalendarTest, InquiryAndDeletionWithRetry) {
    startSim({ctl("a", 9, "01"), ctl("b", 9, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 9);
    exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES ('10000001', 'Ann', '1111')");
    exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES ('10000002', 'Ben', '2222')");
    // Only the first is on controller a, with a right at any time.
    run([&](gm::JobContext& ctx) {
        gm::Connect(ctx).SendCommand("\x12" "PM01100000010111" "1111G\r\n", "01", 300,
                                     gm::Module1::GetSocketIndex(ctx, "127.0.0.1"));
    });
    ASSERT_EQ(sim->state("a").persons.count("10000001"), 1u);

    ViewRequest ask = pickedRequest({"001"});
    ask.persons.ticked = {{"10000001", "1111"}, {"10000002", "2222"}};
    obs.clear();
    runWord("DoorInquire", ask);
    QList<gm::LogRow> r = rows();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].event, w(327) + ":10000001:Door 001");
    EXPECT_EQ(r[0].result, w(1201));
    EXPECT_EQ(r[1].result, w(1202));

    gm::Module1::setDelCodeIDs({"10000001", "10000002"});
    sim->setFaults("b", {.silent = true});
    obs.clear();
    runWord("DelEncode", pickedRequest({"001", "002"}));
    EXPECT_EQ(sim->state("a").persons.count("10000001"), 0u);
    r = rows();
    ASSERT_EQ(r.size(), 4);
    EXPECT_FALSE(r[0].failed);
    EXPECT_EQ(r[2].result, w(395));
    EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), 2);
    EXPECT_EQ(framesOf("b", "PM").size(), 0u);  // silent: took nothing

    // A card the controller got meanwhile goes when the list is sent again.
    sim->setFaults("b", {});
    run([&](gm::JobContext& ctx) {
        gm::Connect(ctx).SendCommand("\x12" "PM02100000020100" "2222G\r\n", "02", 300,
                                     gm::Module1::GetSocketIndex(ctx, "127.0.0.1"));
    });
    ASSERT_EQ(sim->state("b").persons.count("10000002"), 1u);
    run([&](gm::JobContext& ctx) { SendOwedDeletions(ctx); });
    EXPECT_EQ(sim->state("b").persons.count("10000002"), 0u);
    EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), 0);
    // The deletion frame carries the person's PIN.
    EXPECT_EQ(framesOf("b", "PM").back().body, "100000020000" "2222G");

    // A controller without an address is never sent a deletion.
    addSetupDoor("003", "", 9);
    const std::size_t before = framesOf("a", "PM").size() + framesOf("b", "PM").size();
    obs.clear();
    run([&](gm::JobContext& ctx) { DelCode(ctx, "10000001", "003", gm::Module1::GetSocketIndex(ctx, "127.0.0.1")); });
    r = rows();
    ASSERT_EQ(r.size(), 1);
    EXPECT_TRUE(r[0].failed);
    EXPECT_EQ(framesOf("a", "PM").size() + framesOf("b", "PM").size(), before);
    EXPECT_EQ(gm::cardrights::owedCount(kva::db::connection()), 0);
}

// The read-back agrees with the controller itself on every model and card
// width: a card it holds with a right reads "Legal card", one it holds
// without a right or does not hold reads "Illegal card", as a swipe there
// is let through or refused.
TEST_F(CalendarTest, InquiryReadsWhatASwipeDoesOnEveryModelAndWidth) {
    struct Row {
        int type, digits;
        std::string name;
        QString doorNo, address;
    };
    std::vector<Row> table;
    std::vector<ctlsim::ControllerConfig> controllers;
    for (int type = 1; type <= 13; ++type) {
        for (int digits : {4, 6, 8, 10}) {
            const int n = int(table.size()) + 1;
            Row r{type, digits, "c" + std::to_string(n), QString("%1").arg(n, 3, 10, QChar('0')),
                  QString("%1").arg(n, 2, 10, QChar('0'))};
            controllers.push_back({.name = r.name, .line = "net", .address = r.address.toStdString(),
                                   .readerType = type, .cardDigits = digits});
            table.push_back(r);
        }
    }
    startSim(controllers);
    useTcp();
    // Held with a right at any time; held with its legal flag off; not held.
    // They go in as DC2 person frames: card at the door's width, zone,
    // status, PIN.
    const QString kept = "3000000101", barred = "3000000202", unknown = "3000000303";
    for (const Row& r : table) addSetupDoor(r.doorNo, r.address, r.type, {{"CardDigits", r.digits}});
    run([&](gm::JobContext& ctx) {
        const int socket = gm::Module1::GetSocketIndex(ctx, "127.0.0.1");
        for (const Row& r : table) {
            for (const auto& [card, zoneStatus] : {std::pair{kept, "0011"}, std::pair{barred, "0100"}}) {
                const QByteArray f = "\x12" "PM" + r.address.toLatin1() + card.right(r.digits).toLatin1() +
                                     zoneStatus + "1111G\r\n";
                gm::Connect(ctx).SendCommand(f, r.address, 300, socket);
            }
        }
    });
    ViewRequest ask;
    for (const Row& r : table) ask.controllers << picked(r.doorNo);
    ask.persons.ticked = {{kept, "1111"}, {barred, "1111"}, {unknown, "1111"}};
    obs.clear();
    runWord("DoorInquire", ask);
    std::map<QString, QString> read;
    for (const gm::LogRow& r : rows()) read[r.event] = r.result;
    EXPECT_EQ(read.size(), table.size() * 3);

    for (const Row& r : table) {
        SCOPED_TRACE("type " + std::to_string(r.type) + ", " + std::to_string(r.digits) + " digits");
        for (const QString& card : {kept, barred, unknown}) {
            ctlsim::Swipe s;
            ASSERT_TRUE(sim->swipeCard(r.name, card.right(r.digits).toStdString(), {}, 0, &s));
            EXPECT_EQ(s.status == "00", card == kept) << card.toStdString() << " " << s.status;
            const QString event = w(327) + ":" + card + ":Door " + r.doorNo;
            EXPECT_EQ(read[event].toStdString(), w(s.status == "00" ? 1201 : 1202).toStdString())
                << card.toStdString();
        }
    }
}

// The block range is checked against the door's card width before the
// question that may clear every person; a block without an answer reads
// "No Response" and the next one waits.
TEST_F(CalendarTest, BlockRangeCheckedFirstAndSilenceStopsTheBlocks) {
    startSim({ctl("a", 13, "01")});
    useTcp();
    addSetupDoor("001", "01", 13);
    ViewRequest r;
    r.word = "SetBlockCardNo";
    r.selectedDoor = "001";
    std::vector<QString> asked;
    auto ask = [&](const QString& text, int, const QString&) {
        asked.push_back(text);
        return int(kva::vbYes);
    };
    const struct {
        const char *start, *end;
        bool refused;
        QString message;
    } cases[] = {
        {"10000000", "10032001", true, w(1712)},
        {"20000000", "10000000", true, calendarWord(kWordBlockRange).arg("20000000 > 10000000")},
        {"1000000", "1000001", true, calendarWord(kWordBlockRange).arg("\"1000000\"")},
        {"10000000", "10032000", false, w(1713)},
    };
    for (const auto& c : cases) {
        asked.clear();
        setBlockCardRange(c.start, c.end);
        const BlockRequest b = PrepareBlockCards(r, ask);
        EXPECT_EQ(b.refused, c.refused) << c.start;
        EXPECT_EQ(asked, std::vector<QString>{c.message}) << c.start;
        EXPECT_EQ(b.clearFirst, !c.refused);
    }

    // The clear and the first block go; then the controller falls silent.
    setBlockCardRange("10009000", "10012000");
    r.block = PrepareBlockCards(r, ask);
    ASSERT_TRUE(r.block.clearFirst);
    obs.clear();
    BlockStop stop;
    int sent = 0;
    run([&](gm::JobContext& ctx) {
        const int socket = gm::Module1::GetSocketIndex(ctx, "127.0.0.1");
        gm::Connect(ctx).SendCommand("\x12" "PM01100000010100" "1111G\r\n", "01", 300, socket);
        UploadBlockCards(ctx, "001", socket, r.block, &stop);
        sent = int(sim->state("a").calendar.blocked.size());
    });
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(sim->state("a").persons.empty());  // cleared first
    EXPECT_TRUE(stop.doorNo.isEmpty());

    sim->setFaults("a", {.silent = true});
    obs.clear();
    run([&](gm::JobContext& ctx) {
        UploadBlockCards(ctx, "001", gm::Module1::GetSocketIndex(ctx, "127.0.0.1"), r.block, &stop);
    });
    const QList<gm::LogRow> rr = rows();
    ASSERT_EQ(rr.size(), 2);  // the clear, then the first block
    EXPECT_EQ(rr[0].result, w(395));
    EXPECT_TRUE(rr[1].failed);
    EXPECT_TRUE(rr[1].result.startsWith(w(395)));
    EXPECT_EQ(stop.doorNo, "001");
    EXPECT_EQ(stop.nextBlock, 0);
}

// A silent controller's holiday rows read "No Response" whatever the door's
// Holiday column holds.
TEST_F(CalendarTest, SilentHolidayUploadReadsNoResponse) {
    startSim({ctl("a", 9, "01")});
    useTcp();
    addSetupDoor("001", "01", 9, {{"Holiday", "11"}});
    exec("INSERT INTO Holiday (Holiday) VALUES ('0501')");
    sim->setFaults("a", {.silent = true});
    runSelected("SetHoliday", "001");
    const QList<gm::LogRow> r = rows();
    ASSERT_EQ(r.size(), 2);
    for (const gm::LogRow& row : r) EXPECT_EQ(row.result, w(395));
}

// The tree's receive collects one door at once, by the collector of its
// model, with the stop flags cleared and the run buttons busy meanwhile.
TEST_F(CalendarTest, ReceiveNowCollectsOneDoorByItsModel) {
    startSim({ctl("p", 9, "01"), ctl("q", 13, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 13);
    const QDateTime t = site.clock().now().addDays(-1);
    for (const auto& s : coltest::swipes(5, 0, t)) ASSERT_TRUE(sim->addSwipe("p", s));
    for (const auto& s : coltest::swipes(3, 100, t)) ASSERT_TRUE(sim->addSwipe("q", s));
    gm::Module1::InstallPointerDownload();
    link->stop().StopRev.store(true);
    obs.clear();
    for (const char* door : {"001", "002"})
        run([&](gm::JobContext& ctx) { ReceiveNow(ctx, gm::SwipeSettings{}, door); });
    gm::setCounterCollector(nullptr);
    EXPECT_EQ(accessRows("001"), 5);
    EXPECT_EQ(accessRows("002"), 3);
    EXPECT_FALSE(framesOf("p", "DU").empty());  // the pointer download
    EXPECT_TRUE(framesOf("q", "DU").empty());   // the plain one
    EXPECT_EQ(obs.runButtonStates(), (QList<bool>{false, true, false, true}));

    EXPECT_EQ(DefaultBlockEnd("66661234"), "66669999");
    EXPECT_EQ(DefaultBlockEnd("1234567890"), "1234569999");
}
