// The older controllers' record-by-record download: a controller that drops
// the record it handed out at the next request loses none of them, whether
// the console dies at any step, its answers come late, another program holds
// the database for long, or the door's record file is touched meanwhile;
// and the pointer models' reset after garbled records counts only garbled
// records skipped in a row.
#include "gatemind/collection/collect.h"
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/collection/owedledger.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/doorjobs.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/commands/parameterupload.h"
#include "gatemind/commands/schedules.h"
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/records/swipebatch.h"
#include "tests/gatemind/collection/collectfixture.h"
#include "tests/gatemind/collection/layoutrecords.h"
#include "tests/gatemind/collection/stallrelay.h"
#include "tests/support/dbpace.h"
#include "tests/support/localzone.h"
#include "tests/wirecodec/codec_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QRegularExpression>
#include <QThread>
#include <optional>
#include <random>
#include <set>
#include <ostream>
#include <atomic>
#include <sstream>
#include <thread>

using namespace coltest;
using ctlsim::BlockFault;
namespace M = gm::Module1;

namespace {

// What the error log says of records that may be lost: how many it names
// as may be lost, how many of those it says came after all and are stored,
// and how many requests named it says were answered with no record (a line
// the log says is repeated counts as often).
struct LossTally {
    int named = 0, came = 0, none = 0;
};
LossTally tallyOf(const QString& log) {
    static const QRegularExpression named("Up to (\\d+) record\\(s\\) may be lost[^\\n]*?(?: \\(repeated (\\d+) times\\))?$",
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression came(
        "(\\d+) record\\(s\\) named as may be lost at door \\d+ came after all[^\\n]*?(?: \\(repeated (\\d+) times\\))?$",
        QRegularExpression::MultilineOption);
    static const QRegularExpression none(
        "(?:came after all[^\\n]*?; (\\d+) named|(\\d+) request\\(s\\) named as may be lost at door \\d+) were "
        "answered with no record[^\\n]*?(?: \\(repeated (\\d+) times\\))?$",
        QRegularExpression::MultilineOption);
    // The count in the first group that matched, times the repeats in the last.
    const auto sum = [&](const QRegularExpression& re) {
        int n = 0;
        for (auto it = re.globalMatch(log); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString count;
            for (int g = 1; g < re.captureCount() && count.isEmpty(); ++g) count = m.captured(g);
            const QString times = m.captured(re.captureCount());
            n += count.toInt() * (times.isEmpty() ? 1 : times.toInt());
        }
        return n;
    };
    return {sum(named), sum(came), sum(none)};
}

// The records the error log names as may be lost and does not say came or
// were answered with no record.
int namedAsLost(const QString& log) {
    const LossTally t = tallyOf(log);
    return t.named - t.came - t.none;
}

// The cards the error log names as having asked to pass at `doorNo` and not
// been answered, as numbers (the log has them as the door stores them).
QList<qlonglong> namedUnanswered(const QString& log, const QString& doorNo) {
    static const QRegularExpression re("door (\\d+): card (\\d+), swiped [^,]+, asked to pass and was not answered");
    QList<qlonglong> out;
    for (auto it = re.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == doorNo) out << m.captured(2).toLongLong();
    }
    return out;
}

// Every card of `cards` that asked to pass at `doorNo` (its controller's
// state `st`) was answered once, the simulator applying the answer to the
// card it handed out last, or is named in `log` as not answered; never both,
// never twice. An answer is the one decided for the card it landed on: "DO"
// for the cards of `open`, "NG" for the others.
// How long a controller waits for the answer to a card that asks to pass.
constexpr qint64 kControllerWaitsMs = 3000;

void expectAnsweredOrNamed(const ctlsim::ControllerState& st, const QString& doorNo,
                           const std::vector<std::string>& cards, const QString& log,
                           const std::set<std::string>& open = {}) {
    const QList<qlonglong> named = namedUnanswered(log, doorNo);
    for (const ctlsim::OnlineAnswer& a : st.onlineAnswers)
        EXPECT_NE(std::find(cards.begin(), cards.end(), a.card), cards.end()) << "an answer for card " << a.card;
    for (const std::string& card : cards) {
        SCOPED_TRACE(card);
        int answers = 0;
        for (const ctlsim::OnlineAnswer& a : st.onlineAnswers) {
            if (a.card != card) continue;
            ++answers;
            EXPECT_EQ(a.answer, open.count(card) ? "DO" : "NG");
            // Only while its controller still waits for it (three seconds
            // from handing the card out): later it opens the door for nobody.
            EXPECT_LE(a.msAfterRequest, kControllerWaitsMs) << "answer for card " << a.card;
        }
        const auto n = named.count(QString::fromStdString(card).toLongLong());
        EXPECT_EQ(answers + n, 1) << log.toStdString();
    }
}

enum class LateLine { Tcp, Serial };

// Reader type 3 is asked with ENQ "GO" and needs no frame library.
ctlsim::ControllerConfig olderModel(const std::string& name, const std::string& address) {
    return {.name = name, .line = "net", .address = address, .readerType = 3, .cardDigits = 8};
}

} // namespace

class OlderDownloadTest : public CollectionTest {
protected:
    void TearDown() override {
        kva::db::setObserver(nullptr);
        gm::SwipeBatch::setTestHook(nullptr);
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
        pollPass();
        link->setAutoRev(false);
    }
    // The same with cards that ask to pass answered.
    void pollOnline() {
        link->setAutoRev(true);
        run([](gm::JobContext& ctx) {
            gm::SwipeSettings settings;
            settings.Online = true;
            gm::SwipeContext sc{&ctx, settings};
            M::PollDoors(ctx, sc);
        });
        link->setAutoRev(false);
    }
    std::size_t requests(const std::string& controller) const { return framesOf(controller, "GO").size(); }
    // Door 001's older controller "c" (address 01) alone on the serial line
    // (38,400 Bd) or over TCP, with `faults` (lasting on the console's clock
    // with `faultsOnConsoleClock`); the door added, its replies read as soon
    // as they are quiet.
    Door oneOlderDoor(LateLine line, int readerType, int cardDigits, const ctlsim::Faults& faults = {},
                      bool faultsOnConsoleClock = false) {
        const bool serial = line == LateLine::Serial;
        startSim({{.name = "c", .line = serial ? "com" : "net", .address = "01", .readerType = readerType,
                   .cardDigits = cardDigits, .faults = faults}},
                 serial ? 38400 : 0, faultsOnConsoleClock);
        if (serial) useSerial();
        else useTcp();
        const Door d{.readerType = readerType, .cardDigits = cardDigits, .ip = serial ? "" : "127.0.0.1"};
        addDoor(d);
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        return d;
    }
    // Door `d`'s older controller "c" behind a converter whose path stalls
    // after the fifth request for `stallMs`, with 20 records, asked once:
    // answers are owed. Null when the relay did not start.
    std::unique_ptr<StallRelay> owedBehindAStall(const Door& d, qint64 stallMs) {
        startSim({olderModel("c", d.address.toStdString())}, 0, true);
        auto relay = std::make_unique<StallRelay>(sim->tcpEndpoint("net").port,
                                                  [this] { return site.clock().monotonicMs(); });
        if (!relay->start()) return nullptr;
        relay->stallAfter(5, stallMs);
        qputenv("KVA_CTL_PORT", QByteArray::number(relay->port()));
        useTcp();
        addDoor(d);
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        feed("c", 20);
        pollOnce();
        return relay;
    }
    // Polling passes, the polling timer's ticks 2 s apart, until every
    // record is handed out (`handedOutAll`), no answer is owed to `doors`
    // any more and a pass that began with every answer the controllers made
    // gone out stores nothing more; or until a kill.
    void passesUntilDone(const std::function<bool()>& handedOutAll, const QStringList& doors) {
        for (int pass = 0, stored = -1; pass < 200 && !killed(); ++pass) {
            const bool allOut = sim->repliesWaiting("com") == 0 && sim->repliesWaiting("net") == 0;
            pollOnce();
            site.clock().advance(2000);
            bool done = allOut && handedOutAll();
            for (const QString& door : doors) done = done && M::AnswersOwed(door) == 0;
            const int now = scalar("SELECT COUNT(*) FROM Access");
            if (done && now == stored) break;
            stored = now;
        }
    }
    // Two older controllers over TCP, "a" at door 001 and "b" at door 002.
    std::pair<Door, Door> twoDoors() {
        startSim({olderModel("a", "01"), olderModel("b", "02")});
        useTcp();
        const Door a{.doorNo = "001", .address = "01", .readerType = 3};
        const Door b{.doorNo = "002", .address = "02", .readerType = 3};
        addDoor(a);
        addDoor(b);
        return {a, b};
    }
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

namespace {

struct OlderKillCase {
    int lateRecords;  // ctlsim::Faults::lateRecords
    const char* name;
};

void PrintTo(const OlderKillCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A console killed at each database write of an older controller's download
// in turn (the controller has already dropped what it handed out), then
// started afresh: the record whose line reached the door's record file is
// stored from it, and every record is stored exactly once; also when every
// other answer leaves the controller after the receive time-out and comes
// with the answer to the request sent again, two records in one read.
class OlderKillTest : public OlderDownloadTest, public ::testing::WithParamInterface<OlderKillCase> {};

TEST_P(OlderKillTest, AKillAtAnyWriteLosesAndDoublesNoRecord) {
    startSim({olderModel("c", "01")});
    useTcp();
    const Door d{.readerType = 3};
    addDoor(d);
    // A late answer costs its request's wait for a first byte in real time.
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    ctlsim::Faults late;
    late.lateRecords = GetParam().lateRecords;
    constexpr int kRecords = 5;
    const int kills = killAtEachWrite(
        [&] {
            newDoorAgain(d.doorNo, "c", kRecords);
            ASSERT_TRUE(sim->setFaults("c", late));
        },
        [&] { collect(d); },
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

INSTANTIATE_TEST_SUITE_P(Answers, OlderKillTest,
                         ::testing::Values(OlderKillCase{0, "OnTime"}, OlderKillCase{-1, "EveryOtherLate"}),
                         [](const ::testing::TestParamInfo<OlderKillCase>& i) { return std::string(i.param.name); });

namespace {

enum class Late {
    // Every other answer leaves only with the answer to the request sent
    // again, in one piece (ctlsim's lateRecords).
    EveryOtherInOnePiece,
    // Two answers of a download longer than a turn leave late, one mid-turn
    // and one at the turn's last request, each in a write of its own, and the
    // answers to the requests sent again meanwhile follow one by one, each
    // on its own (ctlsim's lateAnswers).
    OwnWritesNearTheTurnsEnd,
    // The same, but the controller, busy, does not hear the requests sent
    // meanwhile: the answers counted as owed never come. The door waits
    // for them as long as the asking may wait for one record, says so, and
    // leaves the rest for the next pass.
    RequestsSentAgainUnheard,
    // The network path stalls after the console's `at`th request, for `ms`
    // of the console's clock: a relay holds every byte both ways, then
    // delivers it in order, as TCP does once the path carries again. The
    // stall outlasts the whole asking for a record.
    PathStalls,
    // The same, but once the path is back the console's connection is reset
    // (a router that forgot it): the controller answers the requests sent
    // into the stall to no one. The records that may be lost are counted
    // in the error log and on status panel 1.
    PathStallsThenResets,
    // The answer that hands out slot `at` leaves `ms` after its request, later
    // than the whole asking for it, and the answers to the requests sent again
    // meanwhile follow it `gapMs` apart: a controller that answered a moment
    // ago is waited for before the next door on the line is asked, as long
    // again as the asking; later than that, its answers come while the next
    // door is asked.
    LaterThanTheAsking,
    // The same within the asking, but each answer owed comes `gapMs` after
    // the one before, a little more than two receive time-outs.
    EachSlowerThanAWait,
    // PathStalls, and while the connection is kept for the answers owed a
    // job of the command window reads door 001's clock on it.
    PathStallsThenAJob,
    // PathStalls, and while the connection is kept the console is started
    // again: what it was owed there is named, the rest stored.
    PathStallsThenRestart,
    // PathStalls, and the console dies while it waits for the answer to the
    // first request sent into the stall, before anything is counted: the
    // console started again names that request's record.
    PathStallsKilledInTheFirstWait,
    // LaterThanTheAsking on the serial line, and the console is started
    // again while the answers are owed: what it was owed is named, and what
    // comes after all is stored and said to have come.
    LaterThanTheAskingThenRestart,
};

// A job other than a download that sends on the line while answers are
// owed there (or, on the serial line, after they were no longer waited for
// but came): the command window's clock reading through its dispatcher, the
// elevator's floor released by hand, the owed card deletions sent, the
// start-up clock pass (every door), enrolment's poll.
enum class Road { None, ClockReading, FloorRelease, OwedDeletions, ClockPass, Enrolment, ParameterUpload, LineOpened };

struct LateCase {
    LateLine line;
    int baud;  // of the serial line (0 over TCP)
    Late late;
    const char* name;
    int at = 0;     // PathStalls: requests before the stall; else the late slot
    int ms = 0;     // on the console's clock
    int gapMs = 0;  // between the answers owed
    // The next door on the line answers this much late itself (on the
    // console's clock: after the console's wait, as a slow controller's).
    int nextDelayMs = 0;
    // Over TCP: a second door (address 02) behind the same converter.
    bool secondDoor = false;
    // Before the fault, a first part of the records goes through and then
    // the console hears nothing for this long: the fault is at the first
    // request (or slot) after that part.
    int quietMs = 0;
    // Records that may be lost are named in the error log and on panel 1.
    bool named = false;
    // PathStalls: once the path is back it carries one answer and stalls
    // again this long.
    int againMs = 0;
    // The job that sends on the line after the first pass, `roadAfterMs`
    // later on the console's clock (once the controller has sent all it
    // answered by then).
    Road road = Road::None;
    int roadAfterMs = 0;
    // Instead: the job starts this long before the late answers are due
    // (`ms` after the first pass began), so that they come while it waits
    // for its own replies.
    int roadBeforeAnswersMs = 0;
    const char* roadDoor = "001";  // the door it works on (the clock pass and the deletions: every door)
    // The late answers are named as may be lost when the look for them
    // ends, and said to have come after all once they are stored.
    bool comeAfterAll = false;
    // Real time a silent wait is given (the controller is busy with
    // nothing meanwhile: its answers wait on the console's clock).
    int silentMs = 60;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

// The cards fed to the first controller are numbered from 10000000 on, those
// of the second after them.
constexpr int kFirstCard = 10000000;

} // namespace

// An older controller's answers come after the receive time-out, and the
// console asks again meanwhile. In one piece with the next answer: over TCP
// in one read; on a 9600-baud serial line trailing the first past the end of
// its exchange, so that it is read as input left over before the next send,
// cut between two reads, or with the next reply. In writes of their own,
// one late near the end of the door's turn: the answer to the request sent
// again is still owed when the late one is in; the turn does not end (and
// the socket does not close) before it is read, and on a serial line it is
// never read by the next door on the line. When the requests sent again go
// unheard, the answers counted as owed are waited for no longer than the
// asking waits for one record; the error log says so and the door goes on
// at the next pass. A network stall far longer than the asking loses
// nothing: what the controller hands out when the path carries again is read
// on the connection it was asked on. Answers each slower than one wait are
// read while they keep coming. Every record the controller handed out is
// stored once and written once to its door's record file, in the order the
// controller handed them out.
//
// Answers later than the whole asking, on a shared serial line or behind one
// converter, come while the next door is asked: each goes to the door whose
// address it carries, and none is ever stored under a door that did not
// send it. A stall longer than the connection is kept, a restart, or a job
// of the command window on the connection lose nothing without a word: what
// cannot be read any more is named in the error log and on status panel 1.
// On a serial line answers later than the look for them that come while
// any job waits for its own replies are cut out of them and stored under
// their door; the error log, which named them as may be lost, then says
// that they came after all.
class LateAnswerTest : public OlderDownloadTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateAnswerTest, EveryRecordHandedOutIsStoredOnceInOrder) {
    const LateCase& c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const bool turns = c.late != Late::EveryOtherInOnePiece;
    const bool unheard = c.late == Late::RequestsSentAgainUnheard;
    const bool reset = c.late == Late::PathStallsThenResets;
    const bool job = c.road != Road::None;
    const bool killedInTheWait = c.late == Late::PathStallsKilledInTheFirstWait;
    const bool restarts = c.late == Late::PathStallsThenRestart || killedInTheWait ||
                          c.late == Late::LaterThanTheAskingThenRestart;
    // The faults of these last on the console's own (fake) clock.
    const bool stalls = c.late == Late::PathStalls || reset || c.late == Late::PathStallsThenAJob ||
                        c.late == Late::PathStallsThenRestart || killedInTheWait;
    const bool later = c.late == Late::LaterThanTheAsking || c.late == Late::LaterThanTheAskingThenRestart;
    const bool onConsoleClock = stalls || later || c.late == Late::EachSlowerThanAWait;
    const std::string line = serial ? "com" : "net";
    const QString ip = serial ? "" : "127.0.0.1";
    struct Peer {
        std::string controller;
        Door door;
        int records;
    };
    // The first part, before a quiet time, and the rest.
    const int first = c.quietMs > 0 ? 20 : 0;
    std::vector<Peer> peers{{"c", {.readerType = 3, .ip = ip}, turns ? 120 : 7}};
    // The next door on the same serial line (or behind the same converter);
    // slow to answer itself when the first door's answers are to come while
    // it is asked.
    if ((serial && turns) || c.secondDoor)
        peers.push_back({"n", {.doorNo = "002", .address = "02", .readerType = 3, .ip = ip},
                         onConsoleClock || c.secondDoor ? 40 : 3});
    std::vector<ctlsim::ControllerConfig> controllers;
    for (const Peer& p : peers)
        controllers.push_back({.name = p.controller, .line = line, .address = p.door.address.toStdString(),
                               .readerType = 3, .cardDigits = 8});
    startSim(controllers, c.baud, onConsoleClock);
    std::unique_ptr<StallRelay> relay;
    if (stalls) {
        relay = std::make_unique<StallRelay>(sim->tcpEndpoint("net").port, [this] { return site.clock().monotonicMs(); });
        ASSERT_TRUE(relay->start());
        // The first part's requests, and the one that finds it has no more.
        relay->stallAfter(c.at + (first > 0 ? first + 1 : 0), c.ms, reset);
        if (c.againMs > 0) relay->stallAgainAfter(1, c.againMs);
        qputenv("KVA_CTL_PORT", QByteArray::number(relay->port()));
    }
    if (serial) useSerial();
    else useTcp();
    for (const Peer& p : peers) addDoor(p.door);
    gm::LinkSession::setFakeSettle({c.silentMs, 4, 3000});
    ctlsim::Faults late;
    switch (c.late) {
    case Late::EveryOtherInOnePiece:
        late.lateRecords = -1;
        break;
    case Late::OwnWritesNearTheTurnsEnd:
    case Late::RequestsSentAgainUnheard:
        late.lateAnswers = {49, gm::Module1::kTurnRecords - 1};
        late.lateAnswerMs = 200;
        late.lateAnswerGapMs = 80;
        late.deafWhileLate = unheard;
        break;
    case Late::LaterThanTheAsking:
    case Late::LaterThanTheAskingThenRestart:
    case Late::EachSlowerThanAWait:
        late.lateAnswers = {c.at + first};
        late.lateAnswerMs = c.ms;
        late.lateAnswerGapMs = c.gapMs;
        break;
    case Late::PathStalls:
    case Late::PathStallsThenResets:
    case Late::PathStallsThenAJob:
    case Late::PathStallsThenRestart:
    case Late::PathStallsKilledInTheFirstWait:
        break;
    }
    ASSERT_TRUE(sim->setFaults("c", late));
    if (c.nextDelayMs > 0) {
        ASSERT_TRUE(sim->setFaults("n", {.delayMs = c.nextDelayMs}));
    }
    int all = 0;
    if (first > 0) {
        // The first part goes through; then nothing is heard for a while.
        feed("c", first);
        all += first;
        pollOnce();
        ASSERT_EQ(accessRows("001"), first);
        site.clock().advance(c.quietMs);
    }
    for (const Peer& p : peers) {
        feed(p.controller, p.records);
        all += p.records;
    }
    const auto handedOutAll = [&] {
        bool out = true;
        for (const Peer& p : peers)
            out = out && sim->state(p.controller).readPointer == p.records + (p.controller == "c" ? first : 0);
        return out;
    };

    // The console dies as it waits, once the request that meets the stall
    // is in the relay.
    std::atomic<bool> killedThere{false};
    const int killer = !killedInTheWait ? 0 : kva::addLocalPeer([&] {
        if (!killedThere && relay->requestsIn() > c.at) {
            killedThere = true;
            throw KilledHere();
        }
        return false;
    });
    const auto dropKiller = qScopeGuard([killer] {
        if (killer) kva::removeLocalPeer(killer);
    });
    if (turns) {
        const qint64 passStart = site.clock().monotonicMs();
        pollOnce();
        ASSERT_EQ(killedThere.load(), killedInTheWait);
        if (c.late == Late::OwnWritesNearTheTurnsEnd) {
            ASSERT_LT(accessRows("001"), peers[0].records) << "the first turn ends with records left";
        }
        if (job) {
            if (c.roadBeforeAnswersMs > 0) {
                site.clock().advance(passStart + c.ms - c.roadBeforeAnswersMs - site.clock().monotonicMs());
                ASSERT_GT(sim->repliesWaiting(line), 0u);
            } else if (c.roadAfterMs > 0) {
                site.clock().advance(c.roadAfterMs);
                // What the controller answered by now has gone out on the line.
                kva::test::waitUntilIdle([&] { return sim->repliesWaiting(line) == 0; });
                ASSERT_EQ(sim->repliesWaiting(line), 0u);
            } else {
                // The connection is kept for the answers owed.
                ASSERT_GT(M::AnswersOwed("001"), 0);
            }
            if (c.road == Road::OwedDeletions) {
                QString err;
                ASSERT_TRUE(gm::cardrights::stillOwed(kva::db::connection(), "19999999", "001", &err))
                    << err.toStdString();
            }
            const Road road = c.road;
            const QString door = c.roadDoor;
            const qsizetype filed = lines(site.path("001original.txt")).size();
            // Enrolment's poll asks with the frame library's "DO".
            if (road == Road::Enrolment) {
                gm::Module1::ReleaseFrameBuilder();
                ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
            }
            const auto release = qScopeGuard([road] {
                if (road == Road::Enrolment) gm::Module1::ReleaseFrameBuilder();
            });
            gm::Module1::EnrolResult enrolled;
            run([road, ip, door, &enrolled](gm::JobContext& ctx) {
                switch (road) {
                case Road::ClockReading: {
                    // Through the command window's dispatcher.
                    gm::ViewJobs::ViewRequest r;
                    r.word = "GetTime";
                    gm::Controller k;
                    k.KeyName = "001";
                    k.IPphone = ip;
                    k.Use = true;
                    r.controllers << k;
                    gm::ViewJobs::ViewOutcome outcome;
                    gm::ViewJobs::RunViewCommand(ctx, r, gm::ViewJobs::findViewCommand("GetTime"), outcome);
                    break;
                }
                case Road::FloorRelease: gm::ViewJobs::ReleaseFloor(ctx, door, 1); break;
                case Road::OwedDeletions: gm::ViewJobs::SendOwedDeletions(ctx); break;
                case Road::ClockPass: gm::Module1::SyncAllClocks(ctx); break;
                case Road::ParameterUpload:
                    gm::ViewJobs::Setup(ctx, gm::ViewJobs::SetupEnv{}, door, QString(), 0);
                    break;
                case Road::LineOpened:
                    // As the connection window's close opens the line again.
                    gm::Module1::OpenPort(ctx, ctx.link.owner().comPort(), true);
                    break;
                case Road::Enrolment: {
                    const std::atomic<bool> on{true};
                    enrolled = gm::Module1::AddPersonByCard(ctx, door, gm::Module1::GetDoorField(door, "Address"),
                                                            0, 8, on);
                    break;
                }
                case Road::None: break;
                }
            });
            if (c.roadBeforeAnswersMs > 0) {
                // Door 001's answers came while the job waited, and went to its
                // record file, none to the job.
                EXPECT_GT(lines(site.path("001original.txt")).size(), filed);
                EXPECT_EQ(enrolled.added + enrolled.existing, 0);
            }
        }
        if (restarts) {
            if (!killedInTheWait) {
                ASSERT_GT(M::AnswersOwed("001"), 0);
            }
            restart();
            if (serial) useSerial();
        }
        QStringList doors;
        for (const Peer& p : peers) doors << p.door.doorNo;
        passesUntilDone(handedOutAll, doors);
    } else {
        collect(peers[0].door);
    }
    if (relay) {
        EXPECT_TRUE(relay->stallOver());
    }
    EXPECT_TRUE(handedOutAll());

    kva::flushRepeatedErrors();
    const QString log = errorLog();
    // Records named as lost in the error log (and not come after all).
    const int lost = namedAsLost(log);
    // The records said to have come after all and be stored are never more
    // than were handed out: a request named that was answered that none
    // was left is said to be that.
    EXPECT_LE(tallyOf(log).came, all) << log.toStdString();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Peer& p = peers[i];
        SCOPED_TRACE(p.controller);
        // Each card stored under the door whose controller handed it out,
        // none twice, none kept apart.
        const int from = kFirstCard + (i == 0 ? 0 : peers[0].records + first);
        const int count = p.records + (i == 0 ? first : 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND (CAST(ID AS INTEGER) < ? OR "
                         "CAST(ID AS INTEGER) >= ?)",
                         {p.door.doorNo, from, from + count}),
                  0);
        EXPECT_EQ(doubles(p.door.doorNo), 0);
        for (const QByteArray& l : lines(site.path(p.door.doorNo + "original.txt")))
            EXPECT_FALSE(l.startsWith("# not stored")) << l.toStdString();
        if (c.named) continue;
        // Nothing lost: every record written once to its door's record file,
        // in the order it was handed out, and stored once. (A record tells
        // how many its controller held when it went out: a first part
        // handed out before the rest was fed counts fewer.)
        std::string handedOut, written;
        for (const std::string& r : sim->state(p.controller).records)
            handedOut += (c.quietMs > 0 ? r.substr(0, 24) : r) + "\n";
        for (const QByteArray& l : lines(site.path(p.door.doorNo + "original.txt")))
            written += (c.quietMs > 0 ? l.left(24) : l).toStdString() + "\n";
        EXPECT_EQ(written, handedOut);
        EXPECT_EQ(accessRows(p.door.doorNo), count);
    }
    // Stored or named as lost, every record handed out is there once, and
    // nothing is left counted that a start would name. (Requests that went
    // unheard handed nothing out: what is named for them is at most lost.)
    const int lostOfHandedOut = unheard ? 0 : lost;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access") + lostOfHandedOut, all) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COALESCE(SUM(OwedAnswers), 0) FROM DoorCounter"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), all - lostOfHandedOut);
    EXPECT_FALSE(log.contains("without a record")) << log.toStdString();
    bool shown = false;
    for (const auto& st : obs.statuses()) shown = shown || (st.panel == 1 && st.text.contains("may be lost"));
    if (c.named) {
        EXPECT_GT(lost, 0);
        EXPECT_TRUE(shown);
    } else {
        EXPECT_EQ(lost, 0) << log.toStdString();
    }
    if (c.comeAfterAll) {
        // The give-up says what panel 1 says, count first; the log's last
        // word is that they came after all.
        const qsizetype named = log.indexOf("record(s) may be lost at door 001");
        const qsizetype came = log.lastIndexOf("record(s) named as may be lost at door 001 came after all and are stored");
        EXPECT_GE(named, 0) << log.toStdString();
        EXPECT_GT(came, named) << log.toStdString();
        EXPECT_TRUE(shown);
        // Once all of them came, panel 1 names them no more.
        QString panel;
        for (const auto& st : obs.statuses())
            if (st.panel == 1) panel = st.text;
        EXPECT_FALSE(panel.contains("may be lost at door 001")) << panel.toStdString();
    }
    if (unheard) {
        // Its controller answered the request before them after they went
        // out: they handed out nothing, and nothing is named as lost.
        EXPECT_TRUE(log.contains("went unheard")) << log.toStdString();
        EXPECT_FALSE(shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LateAnswerTest,
    ::testing::Values(
        LateCase{LateLine::Tcp, 0, Late::EveryOtherInOnePiece, "TcpInOnePiece"},
        LateCase{LateLine::Serial, 9600, Late::EveryOtherInOnePiece, "SlowSerialInOnePiece"},
        LateCase{LateLine::Tcp, 0, Late::OwnWritesNearTheTurnsEnd, "TcpOwnWritesAtTheTurnsEnd"},
        LateCase{LateLine::Serial, 38400, Late::OwnWritesNearTheTurnsEnd, "SerialOwnWritesAtTheTurnsEnd"},
        LateCase{LateLine::Serial, 38400, Late::RequestsSentAgainUnheard, "SerialRequestsSentAgainUnheard"},
        LateCase{LateLine::Tcp, 0, Late::PathStalls, "TcpStall14sAfterThe50th", 50, 14000},
        LateCase{LateLine::Tcp, 0, Late::PathStalls, "TcpStall30sAtTheTurnsEnd", 99, 30000},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsThenResets, .name = "TcpStall14sThenReset", .at = 50,
                 .ms = 14000, .named = true},
        LateCase{LateLine::Serial, 38400, Late::LaterThanTheAsking, "SerialAnswer14sLate", 50, 14000, 30, 200},
        LateCase{LateLine::Serial, 38400, Late::LaterThanTheAsking, "SerialAnswer30sLate", 50, 30000, 30},
        LateCase{LateLine::Serial, 38400, Late::EachSlowerThanAWait, "SerialAnswersEachSlowerThanTwoWaits", 50, 11000,
                 1100, 200},
        // A stall longer than two minutes: the connection is kept for the
        // answers owed, and what the controller hands out once the path is
        // back is stored.
        LateCase{LateLine::Tcp, 0, Late::PathStalls, "TcpStall150s", 50, 150000},
        // The path carries one answer and stalls again: the connection still
        // stands, and the answers owed are waited for on it.
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStalls, .name = "TcpStall20sOneAnswerStall20s",
                 .at = 50, .ms = 20000, .againMs = 20000},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStalls,
                 .name = "TcpTwoDoorsStall20sOneAnswerStall45s", .at = 50, .ms = 20000, .secondDoor = true,
                 .againMs = 45000},
        // A stall at the first request, the console just started, or after
        // two and a half minutes without an answer.
        LateCase{LateLine::Tcp, 0, Late::PathStalls, "TcpStall20sAtTheFirstRequest", 0, 20000},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStalls, .name = "TcpStall45sAfterAQuietGap", .at = 0,
                 .ms = 45000, .quietMs = 150000},
        // A serial door's first answer 300 s late, the door asked again at
        // every pass meanwhile: every request is answered in the end, the
        // first with the records, the rest that none is left. What is
        // named may be lost is counted once, and only records are said
        // to have come.
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialFirstAnswer300sLate", .at = 0, .ms = 300000, .gapMs = 30, .comeAfterAll = true,
                 .silentMs = 15},
        // A serial door's first answer 13 s late, cold or after a quiet gap.
        LateCase{LateLine::Serial, 38400, Late::LaterThanTheAsking, "SerialFirstAnswer13sLate", 0, 13000, 30},
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialFirstAnswer13sLateAfterAQuietGap", .at = 0, .ms = 13000, .gapMs = 30,
                 .quietMs = 150000},
        // Two doors behind one converter.
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStalls, .name = "TcpTwoDoorsStall30s", .at = 50,
                 .ms = 30000, .secondDoor = true},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStalls, .name = "TcpTwoDoorsStall150s", .at = 50,
                 .ms = 150000, .secondDoor = true},
        // Jobs on the connection kept for answers: through the command
        // window's dispatcher, and by two roads that are not.
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsThenAJob, .name = "TcpStall30sThenAJob",
                 .at = 50, .ms = 30000, .road = Road::ClockReading},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsThenAJob,
                 .name = "TcpStall30sThenAFloorRelease", .at = 50, .ms = 30000, .road = Road::FloorRelease},
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsThenAJob,
                 .name = "TcpStall30sThenOwedDeletions", .at = 50, .ms = 30000, .road = Road::OwedDeletions},
        // Answers later than the serial line's look for them, read by the
        // next job that sends on the line, not drained by it.
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswer60sLateThenAJob", .at = 50, .ms = 60000, .gapMs = 30,
                 .road = Road::ClockReading, .roadAfterMs = 65000, .comeAfterAll = true},
        // Answers later than that look that come while a job waits for its
        // own replies on the line, by roads other than the dispatcher: the
        // clock pass (door 001, then door 002), the owed deletions (both),
        // the floor release and enrolment's poll at door 002.
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers90sLateDuringTheClockPass", .at = 50, .ms = 90000, .gapMs = 200,
                 .road = Road::ClockPass, .roadBeforeAnswersMs = 500, .comeAfterAll = true},
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers90sLateDuringOwedDeletions", .at = 50, .ms = 90000, .gapMs = 200,
                 .road = Road::OwedDeletions, .roadBeforeAnswersMs = 500, .comeAfterAll = true},
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers90sLateDuringAFloorReleaseAtTheOtherDoor", .at = 50, .ms = 90000,
                 .gapMs = 200, .road = Road::FloorRelease, .roadBeforeAnswersMs = 500, .roadDoor = "002",
                 .comeAfterAll = true},
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers90sLateDuringEnrolmentAtTheOtherDoor", .at = 50, .ms = 90000,
                 .gapMs = 200, .road = Road::Enrolment, .roadBeforeAnswersMs = 500, .roadDoor = "002",
                 .comeAfterAll = true},
        // The parameter upload opens the line it runs on again, and so does
        // the connection window's close: the answers on the line and those
        // still owed are not given up.
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers300sLateDuringAParameterUploadAtTheOtherDoor", .at = 50, .ms = 300000,
                 .gapMs = 200, .road = Road::ParameterUpload, .roadBeforeAnswersMs = 500, .roadDoor = "002",
                 .comeAfterAll = true},
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAsking,
                 .name = "SerialAnswers300sLateOnTheLineWhenItIsOpenedAgain", .at = 50, .ms = 300000, .gapMs = 30,
                 .road = Road::LineOpened, .roadAfterMs = 305000, .comeAfterAll = true},
        // The console started again while a minute's late answers are owed
        // on the serial line: they come after all, and are said to.
        LateCase{.line = LateLine::Serial, .baud = 38400, .late = Late::LaterThanTheAskingThenRestart,
                 .name = "SerialAnswers60sLateThenRestart", .at = 50, .ms = 60000, .gapMs = 30,
                 .comeAfterAll = true},
        // The console started again while the connection was kept.
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsThenRestart, .name = "TcpStall30sThenRestart",
                 .at = 50, .ms = 30000, .named = true},
        // The console killed as it waits for the first answer owed.
        LateCase{.line = LateLine::Tcp, .baud = 0, .late = Late::PathStallsKilledInTheFirstWait,
                 .name = "TcpStall30sKilledInTheFirstWait", .at = 50, .ms = 30000, .named = true}),
    [](const ::testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

// Panel 1 names records that may be lost first, with the count and "may be
// lost" first, then the door; its note adds why: a window that cuts the
// panel's text keeps its point.
TEST_F(OlderDownloadTest, PanelNoteOfALossLeadsWithItsCount) {
    const QString cause = "the console stopped while 5 answer(s) to its record requests were owed on its connection";
    EXPECT_EQ(M::MayBeLostNote("001", 5, cause), "Up to 5 record(s) may be lost at door 001: " + cause);
    M::ShowMayBeLost("001", 5, cause, site.clock().monotonicMs() + 1000);
    const gm::PanelText panel = M::CollectingText({});
    EXPECT_EQ(panel.text, "Up to 5 record(s) may be lost at door 001\n" + M::GetWord(369));
    const qsizetype point = panel.note.indexOf("Up to 5 record(s) may be lost at door 001: the console stopped");
    ASSERT_GE(point, 0) << panel.note.toStdString();
    EXPECT_LE(point + 41, 60) << panel.note.toStdString();
    site.clock().advance(1000);
    EXPECT_EQ(M::CollectingText({}).text, M::GetWord(369));
    EXPECT_EQ(M::CollectingText({}).note, QString());
}

// Two doors with one address on one line (behind one converter, or on the
// serial line): each controller answers the other door's requests, and
// whose record is whose cannot be told. Records go under the other door,
// never twice; where they are collected, the error log names the sharing
// once, not at every pass, and status panel 1 says it for as long as it
// lasts.
class SharedAddressTest : public OlderDownloadTest, public ::testing::WithParamInterface<LateLine> {};

TEST_P(SharedAddressTest, IsNamedWhereRecordsAreCollected) {
    const bool serial = GetParam() == LateLine::Serial;
    const std::string line = serial ? "com" : "net";
    const QString ip = serial ? "" : "127.0.0.1";
    startSim({{.name = "a", .line = line, .address = "01", .readerType = 3, .cardDigits = 8},
              {.name = "b", .line = line, .address = "01", .readerType = 3, .cardDigits = 8}},
             serial ? 38400 : 0);
    if (serial) useSerial();
    else useTcp();
    addDoor({.doorNo = "001", .address = "01", .readerType = 3, .ip = ip});
    addDoor({.doorNo = "002", .address = "1", .readerType = 3, .ip = ip});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kEach = 80;
    feed("a", kEach);
    feed("b", kEach);
    // Passes until both have handed everything out and a pass stores
    // nothing more; three at least, each of which collects there.
    for (int pass = 0, stored = -1; pass < 100; ++pass) {
        pollOnce();
        site.clock().advance(2000);
        const int now = scalar("SELECT COUNT(*) FROM Access");
        if (pass >= 2 && sim->state("a").readPointer == kEach && sim->state("b").readPointer == kEach && now == stored)
            break;
        stored = now;
    }
    const QString log = errorLog();
    EXPECT_EQ(log.count("Doors 001, 002 share the address 01"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(serial ? "on the serial line" : "behind the converter 127.0.0.1")) << log.toStdString();
    const auto lastPanel = [&] {
        QString text;
        for (const auto& st : obs.statuses())
            if (st.panel == 1) text = st.text;
        return text;
    };
    EXPECT_TRUE(lastPanel().contains("share the address 01")) << lastPanel().toStdString();
    // Every card stored is one handed out, none twice; some went under the
    // door that did not ask for it.
    const int cards = kFirstCard + 2 * kEach;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE CAST(ID AS INTEGER) < ? OR CAST(ID AS INTEGER) >= ?",
                     {kFirstCard, cards}),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID FROM Access GROUP BY ID HAVING COUNT(*) > 1) t"), 0);
    const int stored = scalar("SELECT COUNT(*) FROM Access");
    EXPECT_LE(stored, 2 * kEach);
    EXPECT_GT(stored, kEach);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = '001' AND CAST(ID AS INTEGER) >= ?",
                     {kFirstCard + kEach}) +
                  scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = '002' AND CAST(ID AS INTEGER) < ?",
                         {kFirstCard + kEach}),
              0);
    // Once door 002 has an address of its own, the panel says no more of it.
    exec("UPDATE Door SET Address = '02' WHERE DoorNo = '002'");
    pollOnce();
    EXPECT_FALSE(lastPanel().contains("share the address")) << lastPanel().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, SharedAddressTest, ::testing::Values(LateLine::Tcp, LateLine::Serial),
                         [](const ::testing::TestParamInfo<LateLine>& i) {
                             return std::string(i.param == LateLine::Tcp ? "BehindOneConverter" : "OnTheSerialLine");
                         });

// The notes of record requests out cannot be written: a folder stands in
// their files' way, then they lead to a full disk. Through several passes
// of two doors the error log names each reason once, not at each request,
// pass or door, and status panel 1 says it with both doors while it lasts;
// the requests are counted beside the doors' counters instead, so every
// record is stored once. Once the notes are written again, the panel says
// no more of them.
TEST_F(OlderDownloadTest, ANoteOfRequestsThatCannotBeWrittenIsNamedOnce) {
    const auto [a, b] = twoDoors();
    const auto notePath = [](const Door& d) { return kva::sitePath("kva-asked-" + d.doorNo); };
    for (const Door& d : {a, b}) ASSERT_TRUE(QDir().mkpath(notePath(d)));
    const auto lastPanel = [&] {
        QString text;
        for (const auto& st : obs.statuses())
            if (st.panel == 1) text = st.text;
        return text;
    };
    // The error log's lines that name a note of requests.
    const auto noteLines = [&] {
        QStringList out;
        for (const QString& l : errorLog().split('\n'))
            if (l.contains("kva-asked-")) out << l;
        return out;
    };
    int fedA = 0, fedB = 0;
    const auto feedBoth = [&] {
        feed("a", 4);
        feed("b", 4);
        fedA += 4;
        fedB += 4;
    };
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        feedBoth();
        pollOnce();
        site.clock().advance(2000);
        const QStringList named = noteLines();
        ASSERT_EQ(named.size(), 1) << named.join('\n').toStdString();
        EXPECT_TRUE(named[0].contains("Is a directory")) << named[0].toStdString();
        EXPECT_TRUE(lastPanel().contains("Record requests of door(s) 001, 002 not noted: Is a directory"))
            << lastPanel().toStdString();
    }
    EXPECT_EQ(accessRows(a.doorNo), fedA);
    EXPECT_EQ(accessRows(b.doorNo), fedB);
    // Another reason: named once more.
    for (const Door& d : {a, b}) {
        ASSERT_TRUE(QDir().rmdir(notePath(d)));
        ASSERT_TRUE(QFile::link("/dev/full", notePath(d)));
    }
    feedBoth();
    pollOnce();
    site.clock().advance(2000);
    QStringList named = noteLines();
    ASSERT_EQ(named.size(), 2) << named.join('\n').toStdString();
    EXPECT_TRUE(named[1].contains("No space left on device")) << named[1].toStdString();
    EXPECT_TRUE(lastPanel().contains("not noted: No space left on device")) << lastPanel().toStdString();
    EXPECT_FALSE(lastPanel().contains("Is a directory")) << lastPanel().toStdString();
    // Nothing in the way any more (a note of none goes, and its link with it).
    for (const Door& d : {a, b}) QFile::remove(notePath(d));
    feedBoth();
    pollOnce();
    site.clock().advance(2000);
    EXPECT_FALSE(lastPanel().contains("not noted")) << lastPanel().toStdString();
    EXPECT_EQ(noteLines().size(), 2);
    EXPECT_EQ(errorLog().count("The notes of record requests out are written again"), 1) << errorLog().toStdString();
    for (const auto& [d, fed] : {std::pair{a, fedA}, std::pair{b, fedB}}) {
        SCOPED_TRACE(d.doorNo.toStdString());
        EXPECT_EQ(accessRows(d.doorNo), fed);
        EXPECT_EQ(doubles(d.doorNo), 0);
        EXPECT_FALSE(QFileInfo::exists(notePath(d)));
    }
    EXPECT_EQ(scalar("SELECT COALESCE(SUM(OwedAnswers), 0) FROM DoorCounter"), 0);
}

// While neither the note of a request nor the count beside its door's
// counter can be written (the note's file is in the way and another
// program holds the database), the request is not sent: the controller
// keeps its record, and a process that died then would lose none unnamed.
// Once either can be written, every record is stored once.
TEST_F(OlderDownloadTest, ARequestNeitherNotedNorCountedIsNotSent) {
    kva::test::ScopedBusyTimeout shortWait(100);
    const auto [a, b] = twoDoors();
    run([](gm::JobContext&) { kva::db::exec(kva::db::connection(), "PRAGMA busy_timeout = 100"); });
    pollOnce();  // nothing to fetch yet
    ASSERT_EQ(requests("a"), 1u);
    ASSERT_TRUE(QDir().mkpath(kva::sitePath("kva-asked-" + a.doorNo)));
    feed("a", 3);
    {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
        QString err;
        ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE", {}, &err)) << err.toStdString();
        pollOnce();
        pollOnce();
        EXPECT_EQ(requests("a"), 1u);
        EXPECT_EQ(sim->state("a").readPointer, 0);
        kva::db::exec(other, "ROLLBACK");
        other.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    pollOnce();
    EXPECT_GT(requests("a"), 1u);
    EXPECT_EQ(accessRows(a.doorNo), 3);
    EXPECT_EQ(doubles(a.doorNo), 0);
    EXPECT_EQ(scalar("SELECT COALESCE(SUM(OwedAnswers), 0) FROM DoorCounter"), 0);
}

namespace {

struct OneDigitCase {
    int readerType;
    const char* request;  // the request's command
    const char* name;
};

void PrintTo(const OneDigitCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// The older download with the frame library loaded from bin/: the "DO"
// request of every model but 3 and 11 comes from it.
class FrameLibraryTest : public OlderDownloadTest {
protected:
    // The second between two passes of the polling timer goes by with the
    // line live: what a controller sends meanwhile is on the line, at the
    // time it sends it, when the next pass begins.
    void betweenPasses() { site.clock().sleepMs(1000); }
    void SetUp() override {
        OlderDownloadTest::SetUp();
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    }
    void TearDown() override {
        gm::Module1::ReleaseFrameBuilder();
        OlderDownloadTest::TearDown();
    }
    // Polls online a second apart, at most `passes` times, until controller
    // "c" has handed out `swipes` records, door `doorNo` holds as many and
    // nothing is left on `line`; then once more. The error log.
    QString pollUntilStored(const QString& doorNo, int swipes, const std::string& line, int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            pollOnline();
            betweenPasses();
            if (sim->state("c").readPointer >= swipes && accessRows(doorNo) >= swipes &&
                sim->repliesWaiting(line) == 0)
                break;
        }
        pollOnline();
        return errorLog();
    }
};

// A door stored with the address "1" (another program, an import): its
// controller is asked at "01", as the frames carry an address, its answer
// that none is left ends the download, and every record is stored once,
// under the door with its description.
class OneDigitAddressTest : public FrameLibraryTest, public ::testing::WithParamInterface<OneDigitCase> {};

TEST_P(OneDigitAddressTest, IsAskedAndAnsweredAsTwoDigits) {
    const OneDigitCase& c = GetParam();
    startSim({{.name = "c", .line = "net", .address = "01", .readerType = c.readerType, .cardDigits = 8}});
    useTcp();
    const Door d{.address = "1", .readerType = c.readerType, .description = "Gate"};
    addDoor(d);
    feed("c", 8);
    for (int turn = 0; turn < 2; ++turn) collect(d);
    expectEachOnce(d.doorNo, 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorDsc = 'Gate'"), 8);
    // Each record asked once, and one request each turn finds none left.
    const auto asked = framesOf("c", c.request);
    EXPECT_EQ(asked.size(), 10u);
    const QString log = errorLog();
    EXPECT_FALSE(log.contains("without a record")) << log.toStdString();
    EXPECT_FALSE(log.contains("did not come")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, OneDigitAddressTest,
                         ::testing::Values(OneDigitCase{3, "GO", "GoRequest"}, OneDigitCase{5, "DO", "FrameLibrary"}),
                         [](const ::testing::TestParamInfo<OneDigitCase>& i) { return std::string(i.param.name); });

namespace {

struct ConverterCase {
    const char* name;
    // How the converter fails each connection: refused (nothing listens),
    // or taken and closed by the converter (`resets`: reset), at once or
    // once the request came on it.
    std::optional<StallRelay::Closing> closes;
    bool resets = false;
    std::string greeting{};  // bytes it sends on each connection first
};

void PrintTo(const ConverterCase& c, std::ostream* os) { *os << c.name; }

// The most connection attempts that the pace lets a converter failing each
// of them take within `ms` of the console's clock: the first at once, each
// next one at least kReconnectPaceMs after the one before, the pace
// doubling up to kReconnectPaceMaxMs.
int attemptsThePaceAllows(qint64 ms) {
    int n = 1;
    qint64 pace = gm::LinkSession::kReconnectPaceMs;
    for (qint64 at = pace; at <= ms; at += pace) {
        ++n;
        pace = std::min(2 * pace, gm::LinkSession::kReconnectPaceMaxMs);
    }
    return n;
}

} // namespace

// After the connection kept for answers owed is given up (named once), the
// converter fails every connection: it refuses them, or takes each and
// closes or resets it at once (whether the console's socket finds that
// while connecting, on its first frame's write or on a read) or as soon as
// the request came on it. Each failure costs no wait and the receive
// time-out is short, yet a polling pass tries it once at most, and the
// polling tries it no more often than the pace allows on the console's
// clock (a connection made is not one that carries), also after a
// connect-all (the operator's, a daily schedule's) tried it once more on
// the way; the error log names the converter once. Bytes it sends that make
// no frame (a greeting) are not a connection that carries. A request whose
// connection ended so is not owed, and no record is named as maybe lost
// for it, in the error log or on status panel 1. Once it carries again,
// every record is stored once.
class ConverterFailsTest : public OlderDownloadTest, public ::testing::WithParamInterface<ConverterCase> {};

TEST_P(ConverterFailsTest, IsTriedAtAPaceAndNamedOnce) {
    const ConverterCase& c = GetParam();
    const Door d{.readerType = 3};
    auto relay = owedBehindAStall(d, 20 * 60 * 1000);
    ASSERT_TRUE(relay);
    const int owed = M::AnswersOwed(d.doorNo);
    ASSERT_GT(owed, 0);
    site.clock().advance(10 * 60 * 1000 + 1000);
    // The converter fails from here on; its receive time-out is short.
    if (c.closes) relay->closeEachConnection(*c.closes, c.resets, c.greeting);
    else relay.reset();
    exec("UPDATE Door SET RevTimeOut = 10");
    // Nothing answers from here on: a wait costs little real time.
    gm::LinkSession::setFakeSettle({15, 4, 3000});
    // The connection attempts that reached the converter, or were refused.
    const auto attempts = [&] {
        if (c.closes) return relay->connectionsClosed();
        int n = 0;
        for (const QString& l : obs.tcpLines()) n += l.contains("refused", Qt::CaseInsensitive);
        return n;
    };
    const qint64 from = site.clock().monotonicMs();
    const int atFirst = attempts();
    int most = 0, passes = 0;
    bool connectedAll = false;
    for (; site.clock().monotonicMs() - from < 5 * 60000; ++passes) {
        if (!connectedAll && site.clock().monotonicMs() - from >= 150000) {
            connectedAll = true;
            run([](gm::JobContext& ctx) { M::ConnectNow(ctx); });
        }
        const int before = attempts();
        pollOnce();
        most = std::max(most, attempts() - before);
        site.clock().advance(1000);
    }
    const int total = attempts() - atFirst;
    EXPECT_GT(passes, 100);
    EXPECT_GT(total, 2);
    EXPECT_LE(most, 1);
    EXPECT_LE(total, attemptsThePaceAllows(site.clock().monotonicMs() - from) + 1);
    const QString log = errorLog();
    EXPECT_EQ(log.count("the converter 127.0.0.1"), 1) << log.toStdString();
    // Named as maybe lost: only the answers the kept connection was given
    // up with.
    static const QRegularExpression mayBeLost("Up to (\\d+) record\\(s\\) may be lost");
    QStringList named;
    for (auto m = mayBeLost.globalMatch(log); m.hasNext();) named << m.next().captured(1);
    EXPECT_EQ(named, QStringList{QString::number(owed)}) << log.toStdString();
    for (const auto& st : obs.statuses()) {
        if (st.panel == 1 && st.text.contains("may be lost")) {
            EXPECT_TRUE(st.text.contains(QString("Up to %1 record(s)").arg(owed))) << st.text.toStdString();
        }
    }
    EXPECT_EQ(M::AnswersOwed(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT COALESCE(SUM(OwedAnswers), 0) FROM DoorCounter"), 0);
    // The converter carries again: the records are collected.
    relay.reset();
    qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("net").port));
    site.clock().advance(gm::LinkSession::kReconnectPaceMaxMs);
    pollOnce();
    pollOnce();
    EXPECT_EQ(accessRows(d.doorNo), 20);
    EXPECT_EQ(doubles(d.doorNo), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, ConverterFailsTest,
    ::testing::Values(ConverterCase{"Refuses", std::nullopt},
                      ConverterCase{"TakesAndClosesAtOnce", StallRelay::Closing::AtOnce},
                      ConverterCase{"TakesAndClosesOnTheRequest", StallRelay::Closing::OnTheRequest},
                      ConverterCase{"TakesAndResetsAtOnce", StallRelay::Closing::AtOnce, true},
                      ConverterCase{"TakesAndResetsOnTheRequest", StallRelay::Closing::OnTheRequest, true},
                      ConverterCase{"SendsBytesThenResetsOnTheRequest", StallRelay::Closing::OnTheRequest, true,
                                    "\x02" "01"}),
    [](const ::testing::TestParamInfo<ConverterCase>& i) { return std::string(i.param.name); });

namespace {

struct OwedKillCase {
    const char* name;
    int ms;  // the stall, on the console's clock
    // Once the path is back it carries one answer and stalls again this long.
    int againMs = 0;
    // Door 002 (address 02) behind the same converter, its controller
    // holding records too.
    bool secondDoor = false;
};

void PrintTo(const OwedKillCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// The path stalls at the first request, for 20 s of the console's clock:
// the requests sent into it are answered once it carries again. A console
// killed at each database write from there on (the asking's silent waits
// and what follows them, the turns that look for the answers on the
// connection kept for them, the answers stored once they come), then
// started afresh, names exactly the records its controllers handed out
// that the database does not hold: never one it holds, and none lost
// without a word.
class OwedKillTest : public OlderDownloadTest, public ::testing::WithParamInterface<OwedKillCase> {};

TEST_P(OwedKillTest, ARestartNamesExactlyWhatIsNotStored) {
    const OwedKillCase& c = GetParam();
    struct Peer {
        std::string controller;
        QString doorNo;
    };
    std::vector<Peer> peers{{"c", "001"}};
    if (c.secondDoor) peers.push_back({"n", "002"});
    // Reader type 11: the asking for a record sends 4 requests (type 3: 24),
    // so that a kill comes at every write of every record they hand out.
    std::vector<ctlsim::ControllerConfig> controllers;
    for (const Peer& p : peers) {
        controllers.push_back(olderModel(p.controller, p.doorNo == "001" ? "01" : "02"));
        controllers.back().readerType = 11;
    }
    startSim(controllers, 0, true);
    useTcp();
    for (const Peer& p : peers)
        addDoor({.doorNo = p.doorNo, .address = p.doorNo == "001" ? "01" : "02", .readerType = 11});
    gm::LinkSession::setFakeSettle({20, 4, 3000});
    // More than the asking's requests, so that the door is asked again once
    // the answers owed are in.
    constexpr int kRecords = 5;
    std::unique_ptr<StallRelay> relay;
    qsizetype logFrom = 0;
    QStringList doors;
    for (const Peer& p : peers) doors << p.doorNo;
    const auto handedOutAll = [&] {
        bool out = true;
        for (const Peer& p : peers) out = out && sim->state(p.controller).readPointer == kRecords;
        return out;
    };
    // The record requests the controllers have received.
    const auto requestsAt = [&] {
        int n = 0;
        for (const Peer& p : peers) n += int(requests(p.controller));
        return n;
    };
    int requestsBefore = 0;
    const int kills = killAtEachWrite(
        [&] {
            relay.reset();
            relay = std::make_unique<StallRelay>(sim->tcpEndpoint("net").port,
                                                 [this] { return site.clock().monotonicMs(); });
            ASSERT_TRUE(relay->start());
            relay->stallAfter(0, c.ms);
            if (c.againMs > 0) relay->stallAgainAfter(1, c.againMs);
            qputenv("KVA_CTL_PORT", QByteArray::number(relay->port()));
            // New doors again, and the console started afresh.
            for (const char* table : {"Access", "History", "DoorCounter", "DoorConnect"})
                exec(QString("DELETE FROM %1").arg(table));
            for (const Peer& p : peers) {
                kva::DeleteSetting("DI-Roriz", "Rev", "GetCounter" + p.doorNo);
                QFile::remove(site.path(p.doorNo + "original.txt"));
                ASSERT_TRUE(sim->clearMemory(p.controller));
                for (const auto& w : swipes(kRecords, p.doorNo == "001" ? 0 : kRecords, site.clock().now().addDays(-1)))
                    ASSERT_TRUE(sim->addSwipe(p.controller, w));
            }
            restart();
            logFrom = errorLog().size();
            requestsBefore = requestsAt();
        },
        [&] { passesUntilDone(handedOutAll, doors); },
        [&] {
            // Once the path is back, what the console sent before it died
            // reaches the controllers, which answer it (to no one) before
            // the console started afresh asks them anything.
            site.clock().advance(std::max(c.ms, c.againMs));
            kva::test::waitUntilIdle([&] { return requestsAt() - requestsBefore >= relay->requestsIn(); },
                                     kva::test::kLongEnoughMs, 1);
            ASSERT_EQ(requestsAt() - requestsBefore, relay->requestsIn());
            restart();
            passesUntilDone(handedOutAll, doors);
            ASSERT_TRUE(handedOutAll());
            const QString log = errorLog().mid(logFrom);
            const int named = namedAsLost(log);
            const int stored = scalar("SELECT COUNT(*) FROM Access");
            const int all = int(peers.size()) * kRecords;
            EXPECT_GE(stored + named, all) << log.toStdString();
            EXPECT_LE(stored + named, all) << log.toStdString();
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), stored);
            for (const Peer& p : peers) {
                EXPECT_EQ(doubles(p.doorNo), 0);
                const int from = kFirstCard + (p.doorNo == "001" ? 0 : kRecords);
                EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND (CAST(ID AS INTEGER) < ? OR "
                                 "CAST(ID AS INTEGER) >= ?)",
                                 {p.doorNo, from, from + kRecords}),
                          0);
            }
        });
    EXPECT_GT(kills, 4 * kRecords);
}

INSTANTIATE_TEST_SUITE_P(Stalls, OwedKillTest,
                         ::testing::Values(OwedKillCase{"Stall5s", 5000},
                                           OwedKillCase{"Stall5sOneAnswerStall5s", 5000, 5000},
                                           OwedKillCase{"TwoDoorsStall5s", 5000, 0, true}),
                         [](const ::testing::TestParamInfo<OwedKillCase>& i) { return std::string(i.param.name); });

// Another program holds the write lock far longer than the busy time-out
// (ten minutes on the fake clock): each older controller's handed-out record
// waits, its door is asked for nothing more, the panel says which door
// waits for as long as it does, and the passes go on over the other doors. Once the lock is let go
// the next pass stores the held records first and then the rest, each once.
TEST_F(OlderDownloadTest, ARecordHandedOutWaitsForTheDatabaseHoweverLongItIsHeld) {
    kva::test::ScopedBusyTimeout shortWait(100);
    const auto [a, b] = twoDoors();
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

// A connection kept for answers owed to a door that is then no longer
// polled: the next pass gives them up, names the records that may be lost
// in the error log and on status panel 1, and keeps no count of them.
TEST_F(OlderDownloadTest, AnswersOwedToADoorNoLongerPolledAreNamed) {
    const Door d{.readerType = 3};
    const auto relay = owedBehindAStall(d, 600000);
    ASSERT_TRUE(relay);
    const int owed = M::AnswersOwed(d.doorNo);
    ASSERT_GT(owed, 0);
    EXPECT_EQ(scalar("SELECT OwedAnswers FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), owed);
    exec("UPDATE Door SET Polling = 0");
    pollOnce();
    EXPECT_EQ(M::AnswersOwed(d.doorNo), 0);
    EXPECT_EQ(scalar("SELECT OwedAnswers FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), 0);
    EXPECT_TRUE(errorLog().contains(QString("Up to %1 record(s) may be lost at door %2").arg(owed).arg(d.doorNo)))
        << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains("no longer polled"));
    bool shown = false;
    for (const auto& st : obs.statuses()) shown = shown || (st.panel == 1 && st.text.contains("may be lost"));
    EXPECT_TRUE(shown);
}

// Records an earlier version kept apart on lines of door 001's record file
// that start "# not stored", because it could not tell whose they were, are
// stored under the door whose address they carry (two doors behind one
// converter), once: not again at the next downloads or after a start, and
// not at all where that door holds the record already. One whose address is
// no door's on the line stays kept apart.
TEST_F(OlderDownloadTest, RecordsKeptApartBeforeAreStoredUnderTheirDoorOnce) {
    const auto [a, b] = twoDoors();
    feed("a", 1);
    feed("b", 1);
    collect(a);
    collect(b);
    ASSERT_EQ(accessRows(a.doorNo), 1);
    ASSERT_EQ(accessRows(b.doorNo), 1);
    const QByteArray model = lines(site.path(a.doorNo + "original.txt")).first();
    const QByteArray heldByB = lines(site.path(b.doorNo + "original.txt")).first();
    auto record = [&](const char* address, int card) {
        QByteArray r = model;
        r.replace(0, 2, address);
        r.replace("10000000", QByteArray::number(card));
        return r;
    };
    {
        QFile f(site.path(a.doorNo + "original.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const QByteArray& r : {record("02", 30000001), record("01", 30000002), heldByB, record("07", 30000003)})
            f.write("# not stored (it came beyond what door 001 was asked: whose it is cannot be told): " + r + "\r\n");
    }
    auto rows = [&](const QString& doorNo, int card) {
        return scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND ID = ?", {doorNo, QString::number(card)});
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) restart();
        collect(a);
        collect(b);
        EXPECT_EQ(rows(b.doorNo, 30000001), 1);
        EXPECT_EQ(rows(a.doorNo, 30000002), 1);
        EXPECT_EQ(accessRows(b.doorNo), 2);  // the one it held, once
        EXPECT_EQ(accessRows(a.doorNo), 2);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '30000003'"), 0);
    }
    EXPECT_TRUE(errorLog().contains("record(s) of door 002 kept apart in")) << errorLog().toStdString();
}

// Records a door's controller handed out and the database did not take wait
// on their lines past the mark, many of them (a backup of the record file
// put back): they are stored in the turns a live download takes, so the
// next door's records wait no longer than one turn of them.
TEST_F(OlderDownloadTest, HeldLinesAreStoredInTurns) {
    const auto [a, b] = twoDoors();
    feed("a", 1);
    collect(a);
    ASSERT_EQ(accessRows(a.doorNo), 1);
    // Lines past the mark, each a record never stored.
    const QByteArray model = lines(site.path(a.doorNo + "original.txt")).first();
    constexpr int kHeld = 2 * M::kTurnRecords + 50;
    {
        QFile f(site.path(a.doorNo + "original.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        for (int i = 0; i < kHeld; ++i) {
            QByteArray l = model;
            l.replace("10000000", QByteArray::number(20000000 + i));
            f.write(l + "\r\n");
        }
    }
    feed("b", 5);
    run([&](gm::JobContext& ctx) {
        gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
        M::CollectDoors(ctx, sc, {a.doorNo, b.doorNo});
    });

    EXPECT_EQ(accessRows(a.doorNo), 1 + kHeld);
    EXPECT_EQ(accessRows(b.doorNo), 5);
    EXPECT_EQ(doubles(a.doorNo), 0);
    // Door 002's first record came after one turn of door 001's.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND serial < (SELECT MIN(serial) FROM Access "
                     "WHERE DoorNo = ?)",
                     {a.doorNo, b.doorNo}),
              1 + M::kTurnRecords);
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

namespace {

enum class FileChange {
    DeletedWhileWaiting,  // while its record waits for the database
    RenamedWhileWaiting,
    CopiedLineOnTop,          // a stored line copied to the top
    LastLinesAppendedAgain,   // the last stored lines appended once more
    OldLinesAppendedAgain,    // the first lines appended again, 400 lines (18 KB) later
    CopiesAroundANewLine,     // stored lines appended again around a line never stored
    HeldLineUnderAMarkFromBefore,  // a held line, the mark from before the line was kept
    // The controller, its memory cleared, hands out a record whose text is
    // that of the first line stored (the same card in the same second, the
    // same count left), then new ones; they come in one late cycle, and the
    // console is killed as the first of them goes in.
    RealRecordRepeatsAnOldLine,
};

struct FileChangeCase {
    FileChange change;
    const char* told;  // what the error log says of it
    const char* name;
    int first = 3;     // records stored before the change
    int added = 2;     // records stored after it
    int doubled = 0;   // cards stored twice (a real record that repeats one)
};

void PrintTo(const FileChangeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A door's record file touched between two downloads: deleted or renamed
// while a record waits for the database (the record waits on in memory, its
// line is written again, and it is said to be stored only once it is), a
// stored line copied to the top, the last lines or lines from far back
// appended again (none of them is stored again, and the log says why), such
// copies around a line never stored (that line alone is stored), a held line
// under a mark from a site of before (stored as ever). And lines the
// download wrote itself before a kill, the first of them a real record whose
// text repeats an old line: each is stored, as the download would have
// stored it. Every record is stored once.
class RecordFileChangeTest : public OlderDownloadTest, public ::testing::WithParamInterface<FileChangeCase> {};

TEST_P(RecordFileChangeTest, EveryRecordIsStoredOnce) {
    const FileChange change = GetParam().change;
    kva::test::ScopedBusyTimeout shortWait(100);
    startSim({olderModel("c", "01")}, 0, true);
    useTcp();
    const Door d{.readerType = 3};
    addDoor(d);
    const QString file = site.path(d.doorNo + "original.txt");
    const int first = GetParam().first;
    const int added = GetParam().added;
    const auto at = site.clock().now().addDays(-1);
    if (change == FileChange::RealRecordRepeatsAnOldLine) {
        for (const auto& w : swipes(first, 0, at)) ASSERT_TRUE(sim->addSwipe("c", w));
        fed_ = first;
    } else {
        feed("c", first);
    }
    collect(d);
    ASSERT_EQ(accessRows(d.doorNo), first);
    const QList<QByteArray> stored = lines(file);
    feed("c", 2);
    const auto write = [&](const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile f(file);
        ASSERT_TRUE(f.open(mode));
        f.write(bytes);
    };

    switch (change) {
    case FileChange::DeletedWhileWaiting:
    case FileChange::RenamedWhileWaiting: {
        QSqlDatabase other = kva::db::open(kva::db::databasePath(), "other-program");
        QString err;
        ASSERT_TRUE(kva::db::exec(other, "BEGIN IMMEDIATE", {}, &err)) << err.toStdString();
        run([](gm::JobContext&) { kva::db::exec(kva::db::connection(), "PRAGMA busy_timeout = 100"); });
        collect(d);
        ASSERT_TRUE(M::IsWaitingOnDatabase(d.doorNo));
        const QByteArray waiting = lines(file).last();
        if (change == FileChange::DeletedWhileWaiting) ASSERT_TRUE(QFile::remove(file));
        else ASSERT_TRUE(QFile::rename(file, file + ".old"));
        collect(d);
        EXPECT_EQ(lines(file), QList<QByteArray>{waiting});
        EXPECT_TRUE(M::IsWaitingOnDatabase(d.doorNo));
        EXPECT_FALSE(errorLog().contains("waited with are stored")) << errorLog().toStdString();
        kva::db::exec(other, "ROLLBACK");
        other.close();
        QSqlDatabase::removeDatabase("other-program");
        break;
    }
    case FileChange::CopiedLineOnTop: {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        f.close();
        write(stored.last() + "\r\n" + all, QIODevice::WriteOnly | QIODevice::Truncate);
        break;
    }
    case FileChange::LastLinesAppendedAgain:
        write(stored[1] + "\r\n" + stored[2] + "\r\n", QIODevice::WriteOnly | QIODevice::Append);
        break;
    case FileChange::OldLinesAppendedAgain: {
        ASSERT_GT(QFileInfo(file).size(), 18000);
        QByteArray old;
        for (int i = 0; i < 10; ++i) old += stored[i] + "\r\n";
        write(old, QIODevice::WriteOnly | QIODevice::Append);
        break;
    }
    case FileChange::CopiesAroundANewLine: {
        QByteArray never = stored[0];
        never.replace("10000000", "10009999");
        ASSERT_NE(never, stored[0]);
        write(stored[1] + "\r\n" + never + "\r\n" + stored[2] + "\r\n", QIODevice::WriteOnly | QIODevice::Append);
        break;
    }
    case FileChange::RealRecordRepeatsAnOldLine: {
        // Memory cleared: the first swipe again, then two new ones, the
        // first answer late enough that the requests sent again are
        // answered with the rest in the same cycle.
        ASSERT_TRUE(sim->clearMemory("c"));
        std::vector<ctlsim::Swipe> again = swipes(1, 0, at);
        for (const auto& w : swipes(2, 100, at.addSecs(3600))) again.push_back(w);
        for (const auto& w : again) ASSERT_TRUE(sim->addSwipe("c", w));
        ctlsim::Faults late;
        late.lateAnswers = {0};
        late.lateAnswerMs = 1600;
        ASSERT_TRUE(sim->setFaults("c", late));
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        gm::SwipeBatch::setTestHook([](gm::SwipeBatch::Point p, const QString&, int) {
            if (p == gm::SwipeBatch::Point::BeforeInsert) throw KilledHere();
        });
        collect(d);
        gm::SwipeBatch::setTestHook(nullptr);
        ASSERT_EQ(accessRows(d.doorNo), first);
        // The three records are on their lines, past the stored part; the
        // first repeats the first line stored.
        const QList<QByteArray> now = lines(file);
        ASSERT_EQ(now.size(), first + 3);
        ASSERT_EQ(now[first], stored[0]);
        restart();
        break;
    }
    case FileChange::HeldLineUnderAMarkFromBefore:
        // Killed as the fourth record's rows go in: its line is there.
        gm::SwipeBatch::setTestHook([](gm::SwipeBatch::Point p, const QString&, int) {
            if (p == gm::SwipeBatch::Point::BeforeInsert) throw KilledHere();
        });
        collect(d);
        gm::SwipeBatch::setTestHook(nullptr);
        ASSERT_EQ(lines(file).size(), 4);
        restart();
        exec("UPDATE DoorCounter SET OriginalLineLength = NULL, OriginalLineHash = NULL");
        break;
    }
    collect(d);

    EXPECT_EQ(accessRows(d.doorNo), first + added);
    EXPECT_EQ(doubles(d.doorNo), GetParam().doubled);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), first + added);
    EXPECT_FALSE(M::IsWaitingOnDatabase(d.doorNo));
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(GetParam().told)) << log.toStdString();
    // The file as it is now is the file marked: the next download stores
    // what comes and says nothing more of it.
    feed("c", 1);
    collect(d);
    EXPECT_EQ(accessRows(d.doorNo), first + added + 1);
    EXPECT_EQ(errorLog().mid(log.size()).count(GetParam().told), 0) << errorLog().mid(log.size()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RecordFileChangeTest,
    ::testing::Values(
        FileChangeCase{FileChange::DeletedWhileWaiting, "the 1 record(s) it waited with are stored", "Deleted"},
        FileChangeCase{FileChange::RenamedWhileWaiting, "the 1 record(s) it waited with are stored", "Renamed"},
        FileChangeCase{FileChange::CopiedLineOnTop, "no longer holds the records stored from it", "CopiedLineOnTop"},
        FileChangeCase{FileChange::LastLinesAppendedAgain, "repeats a record stored from it before",
                       "LastLinesAppendedAgain"},
        FileChangeCase{FileChange::OldLinesAppendedAgain, "repeats a record stored from it before",
                       "OldLinesAppendedAgain", 410},
        FileChangeCase{FileChange::CopiesAroundANewLine, "repeats a record stored from it before",
                       "CopiesAroundANewLine", 3, 3},
        FileChangeCase{FileChange::HeldLineUnderAMarkFromBefore, "record(s) it had handed out were stored from",
                       "HeldLineUnderAMarkFromBefore"},
        FileChangeCase{FileChange::RealRecordRepeatsAnOldLine, "3 record(s) it had handed out were stored from",
                       "RealRecordRepeatsAnOldLine", 3, 3, 1}),
    [](const ::testing::TestParamInfo<FileChangeCase>& i) { return std::string(i.param.name); });

// A record-shaped frame of door 001 on the serial line while its controller
// owes no answer (every request answered, every record stored) is none it
// was asked for: an exact copy of the last record it handed out, the same
// with another card, or with one byte damaged. Whether it waits on the line
// before another job's frame or comes while that job waits for its reply,
// it is named in the error log with its door and text and stored nowhere,
// and the job gets its own reply; door 001's next download stores nothing
// more. So is the tail of a record whose beginning another console read.
TEST_F(OlderDownloadTest, ARecordNoRequestIsOwedForIsNamedAndNotStored) {
    startSim({{.name = "c", .line = "com", .address = "01", .readerType = 3, .cardDigits = 8},
              {.name = "n", .line = "com", .address = "02", .readerType = 3, .cardDigits = 8}},
             38400, true);
    useSerial();
    const Door first{.readerType = 3, .ip = ""};
    addDoor(first);
    addDoor({.doorNo = "002", .address = "02", .readerType = 3, .ip = ""});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kRecords = 3;
    feed("c", kRecords);
    collect(first);
    ASSERT_EQ(accessRows("001"), kRecords);
    const std::string last = sim->state("c").records.at(kRecords - 1);
    std::string otherCard = last, damaged = last;
    ASSERT_GT(last.size(), 20u);
    otherCard[14] = otherCard[14] == '9' ? '8' : '9';  // a digit of the card
    damaged[last.size() - 2] = damaged[last.size() - 2] == '1' ? '2' : '1';
    const struct {
        const char* what;
        std::string record;
        bool whileWaiting;  // it comes during the job's wait, else before its frame
    } frames[] = {
        {"an exact copy of the last record, before the job's frame", last, false},
        {"an exact copy, during the job's wait", last, true},
        {"another card", otherCard, false},
        {"another card, during the job's wait", otherCard, true},
        {"a damaged byte", damaged, false},
    };
    // A job of its own at door 002: its clock read.
    const auto readClock002 = [this] {
        run([](gm::JobContext& ctx) {
            gm::ViewJobs::ViewRequest r;
            r.word = "GetTime";
            gm::Controller k;
            k.KeyName = "002";
            k.Use = true;
            r.controllers << k;
            gm::ViewJobs::ViewOutcome outcome;
            gm::ViewJobs::RunViewCommand(ctx, r, gm::ViewJobs::findViewCommand("GetTime"), outcome);
        });
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        const std::string frame = "\x02" + f.record + "\r\n\n";
        // The clock reading at door 002, answered late on the console's
        // clock when the frame is to come during its wait.
        ASSERT_TRUE(sim->setFaults("n", {.delayMs = f.whileWaiting ? 300 : 0}));
        if (!f.whileWaiting) {
            ASSERT_TRUE(sim->sendOnLine("com", frame));
            kva::test::waitUntilIdle([&] { return sim->repliesWaiting("com") == 0; });
        }
        const std::size_t askedBefore = framesOf("n", "WI").size();
        std::atomic<bool> sent{false};
        const int peer = !f.whileWaiting ? 0 : kva::addLocalPeer([&] {
            if (!sent && framesOf("n", "WI").size() > askedBefore) {
                sent = true;
                sim->sendOnLine("com", frame);
            }
            return false;
        });
        const auto dropPeer = qScopeGuard([peer] {
            if (peer) kva::removeLocalPeer(peer);
        });
        obs.clear();
        readClock002();
        EXPECT_EQ(sent.load(), f.whileWaiting);
        const QList<gm::LogRow> rows = obs.logRows();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_FALSE(rows[0].failed) << rows[0].result.toStdString();
        EXPECT_EQ(accessRows("001"), kRecords);
        EXPECT_EQ(doubles("001"), 0);
        const QString log = errorLog();
        EXPECT_TRUE(log.contains("door 001: a record came on the line while its controller owed no answer"))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromStdString(f.record))) << log.toStdString();
        collect(first);
        EXPECT_EQ(accessRows("001"), kRecords);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access"), kRecords);
    }
    // The tail of a record whose beginning another console read, waiting on
    // the line before the job's frame: named with its text, the job answered.
    const std::string tail = last.substr(10);
    ASSERT_TRUE(sim->setFaults("n", {}));
    ASSERT_TRUE(sim->sendOnLine("com", tail + "\r\n\n"));
    kva::test::waitUntilIdle([&] { return sim->repliesWaiting("com") == 0; });
    obs.clear();
    readClock002();
    ASSERT_FALSE(obs.logRows().isEmpty());
    EXPECT_FALSE(obs.logRows()[0].failed);
    const QString log = errorLog();
    EXPECT_EQ(log.count("the tail of a record came on the serial line without its beginning"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromStdString(tail))) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access"), kRecords);
}

// A console killed just after each write of the door's note of requests out
// (noted before a request goes out, and again once it has), then started
// afresh, names every record its controller handed out that the database
// does not hold, and at most the one request out at the kill: over TCP one
// noted as not gone out yet may have gone (the kill can fall between its
// write and the note's), and its answer went with the connection.
TEST_F(OlderDownloadTest, ARestartNamesOnlyTheRequestsThatMayHaveGoneOut) {
    startSim({olderModel("c", "01")});
    useTcp();
    const Door d{.readerType = 3};
    addDoor(d);
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kRecords = 3;
    std::atomic<int> writes{0}, killAt{0};
    std::atomic<bool> killedThere{false}, notGoneOut{false};
    gm::older::setNoteWrittenHook([&] {
        if (++writes != killAt.load()) return;
        killedThere = true;
        // Whether the note counts a request that has not gone out.
        QFile note(site.path("kva-asked-001"));
        notGoneOut = note.open(QIODevice::ReadOnly) && note.read(1) == "~";
        throw KilledHere();
    });
    const auto unhook = qScopeGuard([] { gm::older::setNoteWrittenHook({}); });
    int kills = 0, requestsNotGoneOut = 0;
    for (killAt = 1; killAt < 100; ++killAt) {
        SCOPED_TRACE(killAt.load());
        newDoorAgain(d.doorNo, "c", kRecords);
        const qsizetype logFrom = errorLog().size();
        writes = 0;
        killedThere = false;
        collect(d);
        if (!killedThere) break;
        ++kills;
        killAt = -killAt;  // no more kills in this run
        restart();
        for (int i = 0; i < 5 && sim->state("c").readPointer < kRecords; ++i) collect(d);
        collect(d);
        killAt = -killAt;
        ASSERT_EQ(sim->state("c").readPointer, kRecords);
        const QString log = errorLog().mid(logFrom);
        const int named = namedAsLost(log);
        // Nothing lost without a word; at most the request out at the kill
        // named (its answer may have held no record).
        EXPECT_GE(accessRows(d.doorNo) + named, kRecords) << log.toStdString();
        EXPECT_LE(named, 1) << log.toStdString();
        EXPECT_EQ(doubles(d.doorNo), 0);
        requestsNotGoneOut += notGoneOut ? 1 : 0;
    }
    EXPECT_GT(kills, 2 * kRecords);
    EXPECT_GT(requestsNotGoneOut, kRecords);
}

namespace {

// The older download behind a relay, online answers on.
class OwedAnswerTest : public FrameLibraryTest {
protected:
    // One controller "c" over TCP behind a relay on the console's clock.
    std::unique_ptr<StallRelay> behindARelay(const ctlsim::ControllerConfig& c) {
        startSim({c}, 0, true);
        auto relay = std::make_unique<StallRelay>(sim->tcpEndpoint("net").port,
                                                  [this] { return site.clock().monotonicMs(); });
        if (!relay->start()) return nullptr;
        qputenv("KVA_CTL_PORT", QByteArray::number(relay->port()));
        useTcp();
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        return relay;
    }
    // Door 001's controller "c" of `readerType` over TCP, `records` of its
    // swipes collected and stored (the door added unless it is there).
    void storedFirst(int readerType, int records) {
        startSim({{.name = "c", .line = "net", .address = "01", .readerType = readerType, .cardDigits = 8}});
        useTcp();
        if (scalar("SELECT COUNT(*) FROM Door WHERE DoorNo = '001'") == 0) addDoor({.readerType = readerType});
        gm::LinkSession::setFakeSettle({60, 4, 3000});
        feed("c", records);
        const int before = accessRows("001");
        collect({.readerType = readerType});
        ASSERT_EQ(accessRows("001") - before, records);
    }
    void collectOnline(const Door& d) {
        run([&](gm::JobContext& ctx) {
            gm::SwipeSettings settings;
            settings.Online = true;
            gm::SwipeContext sc{&ctx, settings};
            M::CollectDoor(ctx, sc, d.doorNo);
        });
    }
};

struct ModelCell {
    int readerType, cardDigits;
};

void PrintTo(const ModelCell& c, std::ostream* os) { *os << c.readerType << "x" << c.cardDigits; }

std::vector<ModelCell> olderModelCells() {
    std::vector<ModelCell> out;
    for (int type : {1, 2, 3, 4, 5, 6, 7, 11, 13})
        for (int digits : {4, 6, 8, 10}) out.push_back({type, digits});
    return out;
}

} // namespace

// Cards that ask to pass, online: the controller's acknowledgement of the
// console's first answer is held 1.2 s on the way (a converter's hiccup),
// and everything behind it with it, so that it comes in one read with the
// answers to the requests sent meanwhile. The acknowledgement answers no
// record request: every record is stored once and every card that asked is
// answered once, or named where its controller was asked again before the
// answer could go out, on every older model and card length.
class LateAcknowledgementTest : public OwedAnswerTest, public ::testing::WithParamInterface<ModelCell> {};

TEST_P(LateAcknowledgementTest, TakesNoRecordAnswersPlace) {
    const ModelCell c = GetParam();
    auto relay = behindARelay({.name = "c", .line = "net", .address = "03", .readerType = c.readerType,
                               .cardDigits = c.cardDigits});
    ASSERT_TRUE(relay);
    relay->stallAfter(0, 1200, false, '\x06');
    const Door d{.doorNo = "003", .address = "03", .readerType = c.readerType, .cardDigits = c.cardDigits};
    addDoor(d);
    constexpr int kCards = 3;
    for (int i = 0; i < kCards; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(1230 + i), .time = site.clock().now().addSecs(-600 + 60 * i),
                                        .kind = 'I'}));
    for (int turn = 0; turn < 3 && sim->state("c").readPointer < kCards; ++turn) collectOnline(d);
    collectOnline(d);
    EXPECT_TRUE(relay->stallOver());
    EXPECT_EQ(accessRows(d.doorNo), kCards);
    EXPECT_EQ(doubles(d.doorNo), 0);
    const QString log = errorLog();
    // Each card's request got its one answer, or (the answer behind the
    // acknowledgement late, the request sent again, so that its controller
    // handed out the next card) none, and is named.
    std::vector<std::string> cards;
    for (int i = 0; i < kCards; ++i) cards.push_back(std::to_string(1230 + i));
    expectAnsweredOrNamed(sim->state("c"), d.doorNo, cards, log);
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, LateAcknowledgementTest, ::testing::ValuesIn(olderModelCells()),
                         [](const ::testing::TestParamInfo<ModelCell>& i) {
                             return "Type" + std::to_string(i.param.readerType) + "Digits" +
                                    std::to_string(i.param.cardDigits);
                         });

// The same late acknowledgement, the controller's answers 550 ms late,
// where a plain swipe follows each card that asks to pass and the cards are
// valid: what came behind a card settles nothing, so every card is let in
// while its controller still waits on it, and no answer goes to another
// card.
class LateAcknowledgementPlainBehindTest : public OwedAnswerTest, public ::testing::WithParamInterface<ModelCell> {};

TEST_P(LateAcknowledgementPlainBehindTest, LeavesNoCardItStillWaitsOnUnanswered) {
    const ModelCell c = GetParam();
    auto relay = behindARelay({.name = "c", .line = "net", .address = "03", .readerType = c.readerType,
                               .cardDigits = c.cardDigits, .faults = {.delayMs = 550}});
    ASSERT_TRUE(relay);
    relay->stallAfter(0, 1200, false, '\x06');
    const Door d{.doorNo = "003", .address = "03", .readerType = c.readerType, .cardDigits = c.cardDigits};
    addDoor(d);
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', '003', 1, 1)");
    constexpr int kCards = 4;
    std::vector<std::string> cards;
    const char plain = c.cardDigits == 4 && c.readerType != 1 && c.readerType != 5 ? 'k' : 'D';
    for (int i = 0; i < kCards; ++i) {
        const std::string card = std::to_string(1230 + i);
        cards.push_back(card);
        const QString id = QString::fromStdString(card).rightJustified(c.cardDigits, '0');
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
        exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {id});
        const QDateTime at = site.clock().now().addSecs(-600 + 120 * i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .time = at, .kind = 'I'}));
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(1240 + i), .time = at.addSecs(60), .kind = plain}));
    }
    for (int turn = 0; turn < 4 && sim->state("c").readPointer < 2 * kCards; ++turn) collectOnline(d);
    collectOnline(d);
    EXPECT_TRUE(relay->stallOver());
    EXPECT_EQ(accessRows(d.doorNo), 2 * kCards);
    EXPECT_EQ(doubles(d.doorNo), 0);
    const QString log = errorLog();
    const ctlsim::ControllerState st = sim->state("c");
    expectAnsweredOrNamed(st, d.doorNo, cards, log, {cards.begin(), cards.end()});
    EXPECT_TRUE(namedUnanswered(log, d.doorNo).isEmpty()) << log.toStdString();
    EXPECT_EQ(st.onlineAnswers.size(), std::size_t(kCards)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, LateAcknowledgementPlainBehindTest, ::testing::ValuesIn([] {
                             std::vector<ModelCell> out;
                             for (int type : {1, 3, 5, 11, 13})
                                 for (int digits : {4, 6, 8}) out.push_back({type, digits});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<ModelCell>& i) {
                             return "Type" + std::to_string(i.param.readerType) + "Digits" +
                                    std::to_string(i.param.cardDigits);
                         });

namespace {

struct OwnAnswerCase {
    int readerType;
    LateLine line;
    int lateMs;  // every answer of the controller leaves this much after its request
};

void PrintTo(const OwnAnswerCase& c, std::ostream* os) {
    *os << "Type" << c.readerType << (c.line == LateLine::Tcp ? "Tcp" : "Serial") << c.lateMs << "ms";
}

} // namespace

// Two cards that ask to pass, one without rights and then a valid one, each
// with a plain swipe behind it, on every kind of door, on time and late:
// the older models hand them out one a request (late: the request sent
// again hands out the next record before the first has come), the pointer
// models in one block. The controller applies an answer to the card that
// asked to pass it handed out last: no card ever gets the answer decided
// for another, and the valid card, which the controller still waits on
// (only a plain swipe came behind it), is let in.
// With the pointer download of the newer models installed.
class WithPointerDownload : public OwedAnswerTest {
protected:
    void SetUp() override {
        OwedAnswerTest::SetUp();
        M::InstallPointerDownload();
    }
    void TearDown() override {
        gm::setCounterCollector(nullptr);
        OwedAnswerTest::TearDown();
    }
};

class OwnAnswerTest : public WithPointerDownload, public ::testing::WithParamInterface<OwnAnswerCase> {};

TEST_P(OwnAnswerTest, NoCardIsOpenedByAnotherCardsAnswer) {
    const OwnAnswerCase c = GetParam();
    const Door d = oneOlderDoor(c.line, c.readerType, 8, {.delayMs = c.lateMs}, true);
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {d.doorNo});
    const std::string refused = "00000101", valid = "00000100";
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {QString::fromStdString(valid)});
    exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {QString::fromStdString(valid)});
    const QDateTime at = site.clock().now().addSecs(-600);
    constexpr int kSwipes = 4;
    ASSERT_TRUE(sim->addSwipe("c", {.card = refused, .time = at, .kind = 'I'}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "00000102", .time = at.addSecs(60), .kind = 'D'}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = valid, .time = at.addSecs(120), .kind = 'I'}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "00000103", .time = at.addSecs(180), .kind = 'D'}));
    const std::string lineName = c.line == LateLine::Serial ? "com" : "net";
    for (int pass = 0; pass < 10; ++pass) {
        pollOnline();
        site.clock().advance(1000);
        if (sim->state("c").readPointer >= kSwipes && accessRows(d.doorNo) >= kSwipes &&
            sim->repliesWaiting(lineName) == 0)
            break;
    }
    const QString log = errorLog();
    EXPECT_EQ(accessRows(d.doorNo), kSwipes) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    const ctlsim::ControllerState st = sim->state("c");
    expectAnsweredOrNamed(st, d.doorNo, {refused, valid}, log, {valid});
    EXPECT_TRUE(std::any_of(st.onlineAnswers.begin(), st.onlineAnswers.end(),
                            [&](const ctlsim::OnlineAnswer& a) { return a.card == valid && a.answer == "DO"; }))
        << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = ? AND Status = ?",
                     {QString::fromStdString(valid), M::GetWord(336)}),
              1);
}

INSTANTIATE_TEST_SUITE_P(Doors, OwnAnswerTest, ::testing::ValuesIn([] {
                             std::vector<OwnAnswerCase> out;
                             for (int type : {1, 3, 5, 8, 9, 10, 11, 12, 13})
                                 for (LateLine line : {LateLine::Tcp, LateLine::Serial})
                                     for (int lateMs : {0, 550, 1500}) out.push_back({type, line, lateMs});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<OwnAnswerCase>& i) {
                             std::ostringstream os;
                             PrintTo(i.param, &os);
                             return os.str();
                         });

namespace {
struct NeighbourTypes {
    int late, door;
};
void PrintTo(const NeighbourTypes& t, std::ostream* os) { *os << "Type" << t.door << "BesideLate" << t.late; }
} // namespace

// A pointer-model door on a serial line shared with a controller whose
// replies all come 1.5 s late: the neighbour's late reply (a pointer answer,
// or an older model's acknowledgement of its online answer) often comes in
// the middle of this door's block, behind its record. It hands out nothing
// there. Every card that asked to pass, one a block, is answered for itself
// at both doors: a valid card let in, a card without rights refused.
class LateNeighbourTest : public WithPointerDownload, public ::testing::WithParamInterface<NeighbourTypes> {};

TEST_P(LateNeighbourTest, TakesNothingOfTheNeighboursReplyForARecord) {
    const NeighbourTypes t = GetParam();
    const LocalZone zone("Asia/Taipei");
    startSim({{.name = "late", .line = "com", .address = "01", .readerType = t.late, .cardDigits = 8,
               .faults = {.delayMs = 1500}},
              {.name = "c", .line = "com", .address = "02", .readerType = t.door, .cardDigits = 8}},
             38400, true);
    useSerial();
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    addDoor({.address = "01", .readerType = t.late, .ip = ""});
    addDoor({.doorNo = "002", .address = "02", .readerType = t.door, .ip = ""});
    for (const char* door : {"001", "002"})
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {door});
    // Each controller: a valid card, one without rights, a plain swipe, and
    // again; one a round, each round a pass.
    constexpr int kRounds = 6;
    std::map<std::string, std::vector<std::string>> valid, refused;
    for (int j = 0; j < kRounds; ++j) {
        for (const std::string name : {"late", "c"}) {
            const std::string card = (name == "c" ? "2" : "1") + std::to_string(1000000 + j);
            const char kind = j % 3 == 2 ? 'D' : 'I';
            if (j % 3 == 0) {
                valid[name].push_back(card);
                exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {QString::fromStdString(card)});
                exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {QString::fromStdString(card)});
            } else if (kind == 'I') {
                refused[name].push_back(card);
            }
            ASSERT_TRUE(sim->addSwipe(name, {.card = card, .kind = kind}));
        }
        pollOnline();
        site.clock().advance(1000);
    }
    const QString log = errorLog();
    EXPECT_EQ(accessRows("001"), kRounds);
    EXPECT_EQ(accessRows("002"), kRounds);
    for (const std::string name : {"late", "c"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> cards = valid[name];
        cards.insert(cards.end(), refused[name].begin(), refused[name].end());
        expectAnsweredOrNamed(sim->state(name), name == "c" ? "002" : "001", cards, log,
                              std::set<std::string>(valid[name].begin(), valid[name].end()));
        EXPECT_TRUE(namedUnanswered(log, name == "c" ? "002" : "001").isEmpty()) << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, LateNeighbourTest,
                         ::testing::Values(NeighbourTypes{8, 9}, NeighbourTypes{12, 10}, NeighbourTypes{5, 12}),
                         [](const ::testing::TestParamInfo<NeighbourTypes>& i) {
                             std::ostringstream os;
                             PrintTo(i.param, &os);
                             return os.str();
                         });

// The long records of type 13 (six-digit cards: a request and an alarm hold
// a "G" of their own at 29) whose line feed comes 700 ms late: each is read
// whole, never cut at that "G", and every record is stored once.
TEST_F(OwedAnswerTest, ALongRecordsLateLineFeedDoesNotCutIt) {
    auto relay = behindARelay({.name = "c", .line = "net", .address = "03", .readerType = 13, .cardDigits = 6});
    ASSERT_TRUE(relay);
    relay->holdLineFeeds(700);
    const Door d{.doorNo = "003", .address = "03", .readerType = 13, .cardDigits = 6};
    addDoor(d);
    constexpr int kRecords = 8;
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(123450 + i),
                                        .time = site.clock().now().addSecs(-600 + 60 * i), .kind = 'I'}));
    for (int turn = 0; turn < 4 && sim->state("c").readPointer < kRecords; ++turn) collect(d);
    collect(d);
    expectEachOnce(d.doorNo, kRecords);
    // Each on its line whole, as the controller handed it out (up to the
    // "G" that ends its answer).
    std::vector<std::string> written, handedOut;
    for (const QByteArray& l : lines(site.path(d.doorNo + "original.txt"))) written.push_back(l.toStdString());
    for (const std::string& r : sim->state("c").records) handedOut.push_back(r + "G");
    EXPECT_EQ(written, handedOut);
    const QString log = errorLog();
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

// An older door whose controller's answers meet `faults` on their way,
// collected turn after turn until the controller has handed out every
// record, each is stored and nothing waits on the line, then once more.
class FaultyWayTest : public OlderDownloadTest {
protected:
    // The door (type `readerType`, `cardDigits`, `records` swipes: distinct
    // cards, or `cards`), collected at most `passes` turns, the console's
    // clock moved `stepMs` after each; with `untilQuiet` also until nothing
    // waits on the line. Every record is stored once.
    void collectThrough(LateLine line, int readerType, const ctlsim::Faults& faults, int records, int passes,
                        int stepMs, bool untilQuiet, int cardDigits = 8, const std::vector<ctlsim::Swipe>& cards = {}) {
        const bool serial = line == LateLine::Serial;
        const Door d = oneOlderDoor(line, readerType, cardDigits, faults, true);
        if (cards.empty()) feed("c", records);
        for (const ctlsim::Swipe& card : cards) ASSERT_TRUE(sim->addSwipe("c", card));
        const std::string on = serial ? "com" : "net";
        for (int pass = 0; pass < passes && (sim->state("c").readPointer < records ||
                                             accessRows(d.doorNo) < records || (untilQuiet && sim->repliesWaiting(on) > 0));
             ++pass) {
            collect(d);
            site.clock().advance(stepMs);
        }
        collect(d);
        if (cards.empty()) return expectEachOnce(d.doorNo, records);
        // One card more than once: each of its records once all the same.
        EXPECT_EQ(accessRows(d.doorNo), records) << errorLog().toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), records);
        EXPECT_EQ(scalar("SELECT GetCounter FROM DoorCounter WHERE DoorNo = ?", {d.doorNo}), records);
    }
    // Two type 11 doors behind one converter: 003 (controller "c") and 004
    // ("n"); the rest of c's second answer, after its first 15 bytes, comes
    // `restMs` late (below 0: never).
    void restOfTheSecondRecordLate(int restMs, int readerType = 11, int neighbourType = 11, int afterBytes = 15,
                                   int answerLateMs = 0) {
        ctlsim::Faults late;
        if (answerLateMs > 0) {
            late.lateAnswers = {1};
            late.lateAnswerMs = answerLateMs;
        }
        late.pausedAnswers = {1};
        late.pauseMs = restMs;
        late.pauseAfterBytes = afterBytes;
        startSim({{.name = "c", .line = "net", .address = "03", .readerType = readerType, .faults = late},
                  {.name = "n", .line = "net", .address = "04", .readerType = neighbourType}},
                 0, true);
        useTcp();
        addDoor({.doorNo = "003", .address = "03", .readerType = readerType});
        addDoor({.doorNo = "004", .address = "04", .readerType = neighbourType});
        gm::LinkSession::setFakeSettle({60, 4, 3000});
    }
    QByteArray errData() {
        QFile f(site.path(site.clock().now().toString("yyyyMM") + "/errData.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Doors 001 and 002 on `line` polled, passes `stepMs` apart, until each
    // holds `records` and nothing waits on the line, then once more: each
    // holds them. Returns the error log.
    // Two type 11 doors of 6-digit cards on one serial line; each of the
    // first six answers of door 001 stalls 4 s after its first ten bytes.
    void twoType11DoorsOneStalling() {
        ctlsim::Faults pause;
        pause.pausedAnswers = {0, 1, 2, 3, 4, 5};
        pause.pauseMs = 4000;
        pause.pauseAfterBytes = 10;
        startSim({{.name = "c", .line = "com", .address = "01", .readerType = 11, .cardDigits = 6, .faults = pause},
                  {.name = "n", .line = "com", .address = "02", .readerType = 11, .cardDigits = 6}},
                 38400, true);
        useSerial();
        addDoor({.readerType = 11, .cardDigits = 6, .ip = ""});
        addDoor({.doorNo = "002", .address = "02", .readerType = 11, .cardDigits = 6, .ip = ""});
        gm::LinkSession::setFakeSettle({60, 4, 3000});
    }

    // rows001: the rows door 001 ends with (-1: `records`).
    QString pollTwoDoors(const std::string& line, int records, int stepMs, int rows001 = -1) {
        if (rows001 < 0) rows001 = records;
        for (int pass = 0; pass < 40 && (accessRows("001") < rows001 || accessRows("002") < records ||
                                         sim->repliesWaiting(line) > 0);
             ++pass) {
            pollOnce();
            site.clock().advance(stepMs);
        }
        pollOnce();
        const QString log = errorLog();
        EXPECT_EQ(accessRows("001"), rows001) << log.toStdString();
        EXPECT_EQ(accessRows("002"), records) << log.toStdString();
        return log;
    }
};

namespace {

struct LateLineFeedCase {
    LateLine line;
    int readerType;
    int ms;  // how late the last line feed of every answer comes (console's clock)
    const char* name;
};

void PrintTo(const LateLineFeedCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// The models asked with "GO" (types 3 and 11, eight-digit cards) end each
// answer CR LF LF; on every answer the last line feed comes late, from a
// little more than two receive time-outs to far longer than the asking
// waits, on the serial line and over TCP. The record's text came whole
// with its CR: each is stored once, none goes to the error data as
// garbled, and none is named as may be lost.
class LateLineFeedTest : public FaultyWayTest, public ::testing::WithParamInterface<LateLineFeedCase> {};

TEST_P(LateLineFeedTest, EveryRecordIsStoredOnce) {
    const LateLineFeedCase c = GetParam();
    collectThrough(c.line, c.readerType, {.lastLineFeedMs = c.ms}, 8, 12, c.ms, false);
    const QByteArray garbled = errData();
    EXPECT_FALSE(garbled.contains("1000000")) << garbled.toStdString();
    const QString log = errorLog();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, LateLineFeedTest,
    ::testing::Values(LateLineFeedCase{LateLine::Serial, 11, 1200, "Type11Serial1200ms"},
                      LateLineFeedCase{LateLine::Serial, 11, 5000, "Type11Serial5s"},
                      LateLineFeedCase{LateLine::Serial, 3, 15000, "Type3Serial15s"},
                      LateLineFeedCase{LateLine::Tcp, 11, 3000, "Type11Tcp3s"},
                      LateLineFeedCase{LateLine::Tcp, 3, 15000, "Type3Tcp15s"}),
    [](const ::testing::TestParamInfo<LateLineFeedCase>& i) { return std::string(i.param.name); });

namespace {

// What comes on the line right after the first request, ahead of the
// controller's own answer: a copy of the answer that carried an old swipe.
struct CopyCase {
    bool longAgo;   // the swipe was stored long before, its line now more than 64 KiB back in the record file
    bool cut;       // the copy lacks its last two characters ("*G")
    int fresh;      // new swipes the controller holds (0: its answer is that none is left)
    bool restarts;  // the console is started again before the download
    bool late;      // the controller's answer comes late, at the request sent again
    const char* name;
    int copies = 1;  // the copy comes that many times, one behind the other
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A door with swipes stored; minutes later new swipes (or none), and right
// after the first request a copy of the answer that carried one stored
// before comes on the line ahead of the real one: exact, of a swipe stored
// so long ago that its line is far back in the record file, cut short,
// after a restart, with the real answer late enough to come only at the
// request sent again, or twice (the second beyond any answer owed). The copy is told by the swipe it decodes to, which
// the database holds (one cut short is no whole record at all): it is set
// aside and named once with its text, never stored again, and the answer
// behind it takes the place it held, so every new swipe is stored once.
class CopyAheadTest : public OwedAnswerTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    // 1,400 swipes of door 001 stored long ago (at least 64 KiB of its
    // record file), before anything else: their lines written, each
    // stored. Returns them.
    QList<QByteArray> storedLongAgo() {
        QList<QByteArray> old;
        QByteArray file;
        for (int i = 0; i < 1400; ++i) {
            old << QByteArray("01D0--------") + QByteArray::number(20000000 + i) + "----2511032009000012-00*G";
            file += old.last() + "\r\n";
        }
        QFile f(site.path("001original.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        run([&](gm::JobContext& ctx) {
            gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
            for (const QByteArray& r : old) {
                QString date;
                int left = 0;
                EXPECT_TRUE(M::SaveRecord(sc, "001", "01", QString::fromLatin1(r), date, left).stored());
            }
        });
        return old;
    }
};

TEST_P(CopyAheadTest, TakesNoAnswersPlace) {
    const CopyCase c = GetParam();
    const Door d{.readerType = 3};
    constexpr int kStored = 40;
    QList<QByteArray> old;
    if (c.longAgo) {
        addDoor(d);
        old = storedLongAgo();
    }
    storedFirst(d.readerType, kStored);
    std::string copy = c.longAgo ? old.at(5).toStdString() : sim->state("c").records.at(5);
    const QString card = QString::fromStdString(copy.substr(12, 8));
    ASSERT_EQ(card, c.longAgo ? "20000005" : "10000005");
    if (c.longAgo) {
        ASSERT_GT(QFileInfo(site.path("001original.txt")).size() - 47 * 6, 64 * 1024);
    }
    if (c.cut) copy.resize(copy.size() - 2);
    site.clock().advance(5 * 60 * 1000);
    if (c.restarts) restart();
    feed("c", c.fresh);
    if (c.late) {
        ctlsim::Faults late;
        late.lateAnswers = {kStored};
        late.lateAnswerMs = 1200;
        ASSERT_TRUE(sim->setFaults("c", late));
    }
    const qsizetype logFrom = errorLog().size();
    std::string copies;
    for (int i = 0; i < c.copies; ++i) copies += "\x02" + copy + "\r\n\n";
    ASSERT_TRUE(sim->sendAfterFrames("net", "01", copies, 1));
    collect(d);
    collect(d);
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(accessRows(d.doorNo), old.size() + kStored + c.fresh) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = ?", {card}), 1) << log.toStdString();
    EXPECT_EQ(sim->state("c").readPointer, kStored + c.fresh);
    // A copy cut short past its fields still reads the swipe stored: it is
    // named as a copy, with its text, and not stored.
    const QString named = "a copy of a swipe stored from it before came";
    EXPECT_EQ(log.count("a copy of a swipe stored from it before came ahead of the answer"), 1) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromStdString(copy)), c.copies) << log.toStdString();
    EXPECT_EQ(log.count(named), c.copies) << log.toStdString();
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyAheadTest,
    ::testing::Values(CopyCase{false, false, 2, false, false, "InOneRun"},
                      CopyCase{false, false, 2, true, false, "AfterARestart"},
                      CopyCase{true, false, 2, false, false, "OfASwipeStoredLongAgo"},
                      CopyCase{false, true, 2, false, false, "CutShort"},
                      CopyCase{false, true, 2, true, true, "CutShortAfterARestartAheadOfALateAnswer"},
                      CopyCase{false, false, 2, false, true, "AheadOfALateAnswer"},
                      CopyCase{false, false, 0, false, false, "AheadOfTheAnswerThatNoneIsLeft"},
                      CopyCase{false, false, 2, false, false, "Twice", 2}),
    [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

// The controller itself hands out a record the door holds already (its
// memory cleared, the same swipe made again: the same second, the same
// count of records held), and nothing comes in its place: a real swipe can
// repeat a stored one to the letter, and when in doubt it is kept as the
// controller's answer, stored again and named once with its text.
TEST_F(OwedAnswerTest, ARepeatWithNothingBehindItIsKept) {
    const Door d{.readerType = 3};
    startSim({{.name = "c", .line = "net", .address = "01", .readerType = d.readerType, .cardDigits = 8}});
    useTcp();
    addDoor(d);
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    const auto swipe = swipes(1, 0, site.clock().now().addDays(-1)).front();
    ASSERT_TRUE(sim->addSwipe("c", swipe));
    collect(d);
    ASSERT_EQ(accessRows(d.doorNo), 1);
    ASSERT_TRUE(sim->clearMemory("c"));
    ASSERT_TRUE(sim->addSwipe("c", swipe));
    const qsizetype logFrom = errorLog().size();
    collect(d);
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(accessRows(d.doorNo), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000000'"), 2);
    EXPECT_EQ(sim->state("c").readPointer, 1);
    EXPECT_EQ(log.count("and no other answer came in its place"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromStdString(sim->state("c").records.at(0)))) << log.toStdString();
    EXPECT_FALSE(log.contains("a copy of a swipe")) << log.toStdString();
}

// The same, while the door still owes an answer at the end of its turn
// (the controller's next answer late), and the console is started again
// before that answer comes: the repeat's fate waited in the database, not
// in the memory of the console that stopped. Nothing came in its place:
// stored again and named once; the late answer is stored once.
TEST_F(OwedAnswerTest, ARepeatLeftUndecidedOutlivesARestart) {
    const Door d{.readerType = 3, .ip = ""};
    startSim({{.name = "c", .line = "com", .address = "01", .readerType = d.readerType, .cardDigits = 8}}, 38400,
             true);
    useSerial();
    addDoor(d);
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    // The repeat is handed out with the same count of records held after it.
    const auto three = swipes(3, 0, site.clock().now().addDays(-1));
    ASSERT_TRUE(sim->addSwipe("c", three[0]));
    ASSERT_TRUE(sim->addSwipe("c", three[2]));
    collect(d);
    ASSERT_EQ(accessRows(d.doorNo), 2);
    ASSERT_TRUE(sim->clearMemory("c"));
    ASSERT_TRUE(sim->addSwipe("c", three[0]));
    ASSERT_TRUE(sim->addSwipe("c", three[1]));
    ctlsim::Faults late;
    late.lateAnswers = {1};
    late.lateAnswerMs = 30000;  // past the asking and the look for a busy controller's answers
    ASSERT_TRUE(sim->setFaults("c", late));
    const qsizetype logFrom = errorLog().size();
    collect(d);
    ASSERT_GT(M::AnswersOwed(d.doorNo), 0) << errorLog().mid(logFrom).toStdString();
    // The console stops and starts again.
    link.reset();
    gm::doorStates().reset({});
    gm::Module1::resetGoBackStates();
    gm::Module1::ForgetWaitingDoors();
    link = std::make_unique<gm::Link>(&obs);
    useSerial();
    for (int pass = 0; pass < 10 && (accessRows(d.doorNo) < 4 || sim->repliesWaiting("com") > 0); ++pass) {
        site.clock().advance(5000);
        collect(d);
    }
    collect(d);
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000000'"), 2) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '10000001'"), 1) << log.toStdString();
    EXPECT_EQ(log.count("and no other answer came in its place"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("a copy of a swipe")) << log.toStdString();
}

// A damaged frame that comes on the line right after a request, ahead of the
// answer (line noise that ends at a "G"), counts as an answer all the same;
// the record the controller hands out behind it is stored, not refused as
// unasked.
TEST_F(OwedAnswerTest, ARecordBehindADamagedFrameIsStored) {
    const Door d{.readerType = 5};
    storedFirst(d.readerType, 3);
    feed("c", 2);
    ASSERT_TRUE(sim->sendAfterFrames("net", "01", "\x02G\r\n", 1));
    collect(d);
    // Every record once; the damaged frame is in the event log as one.
    EXPECT_EQ(accessRows(d.doorNo), 5);
    EXPECT_EQ(doubles(d.doorNo), 0);
    const QString log = errorLog();
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
}

namespace {

struct PairCase {
    LateLine line;
    int readerType, cardDigits;
    // Its controller is busy: each answer comes 2.5 s (five receive
    // time-outs) after its request, so the door's turns end with answers
    // owed (to the requests sent again meanwhile).
    bool late;
    // The console is started afresh after every turn (with nothing but its
    // database and files).
    bool restarts;
    const char* name;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Cards each swiped twice within one minute at an older door, half a minute
// apart (the records apart in their seconds and in the controller's count
// of records held): the second swipe is a swipe of its own, stored beside
// the first, whether the door's turns end owed answers or not and whether
// the console is started again between them; it is named neither as a copy
// nor as a swipe handed out again after a memory clear.
class SecondSwipeTest : public OwedAnswerTest, public ::testing::WithParamInterface<PairCase> {
protected:
    void restartOn(bool serial) {
        if (!serial) return restart();
        link.reset();
        gm::doorStates().reset({});
        gm::Module1::resetGoBackStates();
        gm::Module1::ForgetWaitingDoors();
        link = std::make_unique<gm::Link>(&obs);
        useSerial();
    }
};

TEST_P(SecondSwipeTest, IsStoredBesideTheFirst) {
    const PairCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits, {}, true);
    constexpr int kCards = 3;
    const QDateTime at = QDateTime(site.clock().now().date().addDays(-1), QTime(8, 0));
    const auto card = [&](int i) { return std::to_string((c.cardDigits == 4 ? 1000 : 300000) + i); };
    for (int i = 0; i < kCards; ++i)
        for (int s : {5, 35})
            ASSERT_TRUE(sim->addSwipe("c", {.card = card(i), .time = at.addSecs(60 * i + s)}));
    if (c.late) {
        ASSERT_TRUE(sim->setFaults("c", {.delayMs = 2500}));
    }
    const qsizetype logFrom = errorLog().size();
    for (int pass = 0; pass < 40 && (sim->state("c").readPointer < 2 * kCards ||
                                     accessRows(d.doorNo) < 2 * kCards || sim->repliesWaiting(serial ? "com" : "net") > 0);
         ++pass) {
        collect(d);
        if (c.restarts) restartOn(serial);
        site.clock().advance(2000);
    }
    collect(d);
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(sim->state("c").readPointer, 2 * kCards);
    for (int i = 0; i < kCards; ++i)
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND ID LIKE ?",
                         {d.doorNo, "%" + QString::fromStdString(card(i))}),
                  2)
            << i << "\n" << log.toStdString();
    EXPECT_EQ(accessRows(d.doorNo), 2 * kCards) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), 2 * kCards) << log.toStdString();
    EXPECT_FALSE(log.contains("its memory was cleared")) << log.toStdString();
    EXPECT_FALSE(log.contains("a copy of a swipe")) << log.toStdString();
    // A restart names the answers still owed (to requests sent again) as
    // records that may be lost.
    if (!c.restarts) {
        EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SecondSwipeTest,
    ::testing::Values(PairCase{LateLine::Tcp, 2, 6, false, false, "Type2Tcp"},
                      PairCase{LateLine::Serial, 2, 6, false, false, "Type2Serial"},
                      PairCase{LateLine::Tcp, 3, 8, true, false, "Type3TcpLate"},
                      PairCase{LateLine::Serial, 2, 6, true, false, "Type2SerialLate"},
                      PairCase{LateLine::Serial, 3, 6, true, true, "Type3SerialLateRestarts"},
                      PairCase{LateLine::Tcp, 5, 4, true, true, "Type5TcpLateRestarts"}),
    [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

namespace {

struct OnlineWaitCase {
    int doors;         // type 11 controllers on the serial line
    int delayMs;       // each answer comes this much after its request (busy)
    int lineFeedMs;    // each answer's last line feed comes this much after it
    const char* name;
    int cardDigits = 8;
    // The second door is of this type instead (asked with "DO", its records
    // ending at their "G"; its swipes ask nothing), and the first door's
    // answers to the second, fourth and sixth requests come `lateMs` late:
    // past its asking, so that they come in the neighbour's download.
    int neighbour = 0;
    int lateMs = 0;
    LateLine line = LateLine::Serial;
};

void PrintTo(const OnlineWaitCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Type 11 on the serial line or over TCP, every swipe a card that asks to
// pass (every other one a card that may), the controllers' answers late
// (busy, or a converter holding each answer's last line feed): several
// requests are out when a card's record is in, and the answers to them come
// while the console waits for its own online answer's acknowledgement. Each
// is a whole record of the line, read by the door's download as any other
// (a card of another door's there answered as it comes): every record is
// stored once and nothing that came is left named as may be lost. The
// answer names no card, and a controller applies it to the card it handed
// out last: a card is answered once while its request is its controller's
// last, else named as not answered, and no card gets the answer decided
// for another. So too where the
// type 11 door's late answers come in the download of a neighbour of type
// 2 or 5 on its line (or behind its converter), whose records end at a
// "G" that type 11's records at 4 and 6 digits do not have: each record is
// read by the door its address names.
class OnlineWaitTest : public FrameLibraryTest, public ::testing::WithParamInterface<OnlineWaitCase> {};

TEST_P(OnlineWaitTest, LosesNoRecordThatComesInIt) {
    const OnlineWaitCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const std::string line = serial ? "com" : "net";
    const auto typeOf = [&](int i) { return i == 1 && c.neighbour > 0 ? c.neighbour : 11; };
    std::vector<ctlsim::ControllerConfig> controllers;
    std::vector<Door> doors;
    for (int i = 0; i < c.doors; ++i) {
        const std::string address = "0" + std::to_string(i + 1);
        ctlsim::Faults faults{.delayMs = c.delayMs, .lastLineFeedMs = c.lineFeedMs};
        if (i == 0 && c.lateMs > 0) {
            faults.lateAnswers = {1, 3, 5};
            faults.lateAnswerMs = c.lateMs;
        }
        controllers.push_back({.name = "c" + std::to_string(i), .line = line, .address = address,
                               .readerType = typeOf(i), .cardDigits = c.cardDigits, .faults = faults});
        doors.push_back({.doorNo = "00" + QString::number(i + 1), .address = QString::fromStdString(address),
                         .readerType = typeOf(i), .cardDigits = c.cardDigits, .ip = serial ? "" : "127.0.0.1"});
    }
    startSim(controllers, serial ? 38400 : 0, true);
    if (serial) useSerial();
    else useTcp();
    for (const Door& d : doors) {
        addDoor(d);
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {d.doorNo});
    }
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kCards = 6;
    std::vector<std::vector<std::string>> cards(c.doors);
    std::set<std::string> open;  // every other card may pass
    for (int i = 0; i < c.doors; ++i)
        for (int n = 0; n < kCards; ++n) {
            const std::string card = std::to_string((c.cardDigits == 4 ? 1000 : 100000) + 100 * i + n);
            cards[i].push_back(card);
            if (typeOf(i) == 11 && n % 2 == 0) {
                open.insert(card);
                const QString id = QString::fromStdString(card).rightJustified(c.cardDigits, '0');
                exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
                exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {id});
            }
            ASSERT_TRUE(sim->addSwipe("c" + std::to_string(i), {.card = card,
                                                                .time = site.clock().now().addSecs(-600 + 60 * n),
                                                                .kind = typeOf(i) == 11 ? 'I' : 'k'}));
        }
    const auto done = [&] {
        for (int i = 0; i < c.doors; ++i)
            if (sim->state("c" + std::to_string(i)).readPointer < kCards || accessRows(doors[i].doorNo) < kCards)
                return false;
        return sim->repliesWaiting(line) == 0;
    };
    // The polling timer's passes, a second apart.
    for (int pass = 0; pass < 30 && !done(); ++pass) {
        pollOnce();
        site.clock().advance(1000);
    }
    pollOnce();
    const QString log = errorLog();
    for (int i = 0; i < c.doors; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(accessRows(doors[i].doorNo), kCards) << log.toStdString();
        EXPECT_EQ(doubles(doors[i].doorNo), 0);
        const ctlsim::ControllerState st = sim->state("c" + std::to_string(i));
        if (typeOf(i) != 11) {
            EXPECT_EQ(st.onlineAnswers.size(), 0u);
            continue;
        }
        // A card whose request its controller moved past before the answer
        // could go out is named, not answered; no card gets the answer
        // decided for another.
        expectAnsweredOrNamed(st, doors[i].doorNo, cards[i], log, open);
        EXPECT_FALSE(st.onlineAnswers.empty());  // the last card of an asking is its own
        // A card not answered is stored once, never as let in, and status
        // panel 1 names it.
        for (const qlonglong card : namedUnanswered(log, doors[i].doorNo)) {
            bool shown = false;
            for (const auto& p : obs.statuses())
                shown = shown || (p.panel == 1 && p.text.contains(QString("Card %1 not answered at door %2")
                                                                      .arg(card, c.cardDigits, 10, QChar('0'))
                                                                      .arg(doors[i].doorNo)));
            EXPECT_TRUE(shown) << card;
            const QString rows = "SELECT COUNT(*) FROM Access WHERE DoorNo = ? AND CAST(ID AS INTEGER) = ?";
            EXPECT_EQ(scalar(rows, {doors[i].doorNo, card}), 1) << card;
            EXPECT_EQ(scalar(rows + " AND Status = ?", {doors[i].doorNo, card, M::GetWord(336)}), 0) << card;
        }
    }
    // A controller busier than type 11's asking of 2 s gets its answers
    // named as may be lost at every silent asking, and said to have come
    // once they did: all but those of the last asking, still to come.
    if (c.delayMs == 0) {
        EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    } else {
        EXPECT_LE(namedAsLost(log), 4) << log.toStdString();
    }
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_FALSE(log.contains("came on its line damaged")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Waits, OnlineWaitTest,
    ::testing::Values(OnlineWaitCase{1, 2500, 0, "Busy2500ms"}, OnlineWaitCase{2, 2500, 0, "TwoDoorsBusy2500ms"},
                      OnlineWaitCase{1, 550, 0, "Busy550ms"}, OnlineWaitCase{2, 1500, 0, "TwoDoorsBusy1500ms"},
                      OnlineWaitCase{.doors = 1, .delayMs = 550, .lineFeedMs = 0, .name = "TcpBusy550ms",
                                     .line = LateLine::Tcp},
                      OnlineWaitCase{.doors = 1, .delayMs = 1500, .lineFeedMs = 0, .name = "TcpBusy1500ms",
                                     .line = LateLine::Tcp},
                      OnlineWaitCase{.doors = 2, .delayMs = 2500, .lineFeedMs = 0, .name = "TcpTwoDoorsBusy2500ms",
                                     .line = LateLine::Tcp},
                      OnlineWaitCase{1, 2100, 0, "Busy2100msSixDigits", 6},
                      OnlineWaitCase{2, 0, 3000, "TwoDoorsLineFeedHeld3sFourDigits", 4},
                      OnlineWaitCase{.doors = 2, .delayMs = 400, .lineFeedMs = 0,
                                     .name = "SerialSixDigitsBusyLate4500msBehindAType5Neighbour", .cardDigits = 6,
                                     .neighbour = 5, .lateMs = 4500},
                      OnlineWaitCase{.doors = 2, .delayMs = 400, .lineFeedMs = 0,
                                     .name = "SerialFourDigitsBusyLate4500msBehindAType2Neighbour", .cardDigits = 4,
                                     .neighbour = 2, .lateMs = 4500},
                      OnlineWaitCase{.doors = 2, .delayMs = 0, .lineFeedMs = 0,
                                     .name = "TcpSixDigitsLate2300msBehindAType5Neighbour", .cardDigits = 6,
                                     .neighbour = 5, .lateMs = 2300, .line = LateLine::Tcp},
                      OnlineWaitCase{.doors = 2, .delayMs = 0, .lineFeedMs = 0,
                                     .name = "TcpFourDigitsLate2300msBehindAType2Neighbour", .cardDigits = 4,
                                     .neighbour = 2, .lateMs = 2300, .line = LateLine::Tcp}),
    [](const ::testing::TestParamInfo<OnlineWaitCase>& i) { return std::string(i.param.name); });

namespace {

struct LateBesideCase {
    LateLine line;
    int neighbour;  // the reader type of door 002, asked on the same line
    int lateMs;     // how late door 001's answers to its cards' requests leave
    const char* name;
    bool busy = false;  // every answer of door 001 leaves lateMs after its request
    // Whether every card is answered; where not (every answer 2.5 s late:
    // the answers to the requests sent again after a card come past its
    // controller's wait), a card is refused and named, never another's.
    bool everyAnswered = true;
};

void PrintTo(const LateBesideCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A type 11 door (001) beside a neighbour on its line or behind its
// converter; each valid card that asks to pass at 001 has plain swipes
// behind it, and the answer that hands a card out leaves `lateMs` after its
// request (past the door's own asking), or every answer does (busy): the
// requests sent again meanwhile are answered with plain swipes, in door
// 001's download or the neighbour's. Every record of both doors is stored
// once and no answer goes to another card, nor one after its controller's
// wait. The answers owed are read while a card may wait in them, so every
// card is let in and none is named; where they cannot all be in within the
// wait (everyAnswered false), a card may be refused and named, as an
// answer could reach a card handed out behind it.
class LateBesideANeighbourTest : public FrameLibraryTest, public ::testing::WithParamInterface<LateBesideCase> {};

TEST_P(LateBesideANeighbourTest, EveryValidCardIsLetIn) {
    const LateBesideCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const std::string on = serial ? "com" : "net";
    const QString ip = serial ? "" : "127.0.0.1";
    constexpr int kCards = 3, kPlain = 3, kRecords = kCards * (1 + kPlain);
    ctlsim::Faults late;
    if (c.busy) {
        late.delayMs = c.lateMs;
    } else {
        for (int i = 0; i < kCards; ++i) late.lateAnswers.push_back(i * (1 + kPlain));
        late.lateAnswerMs = c.lateMs;
    }
    startSim({{.name = "c", .line = on, .address = "01", .readerType = 11, .cardDigits = 8, .faults = late},
              {.name = "n", .line = on, .address = "02", .readerType = c.neighbour, .cardDigits = 8}},
             serial ? 38400 : 0, true);
    if (serial) useSerial();
    else useTcp();
    addDoor({.readerType = 11, .ip = ip});
    addDoor({.doorNo = "002", .address = "02", .readerType = c.neighbour, .ip = ip});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', '001', 1, 1)");
    std::vector<std::string> cards;
    const QDateTime from = site.clock().now().addSecs(-3600);
    for (int i = 0; i < kCards; ++i) {
        const std::string card = std::to_string(10000100 + i);
        cards.push_back(card);
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {QString::fromStdString(card)});
        exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {QString::fromStdString(card)});
        const QDateTime at = from.addSecs(600 * i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .time = at, .kind = 'I'}));
        for (int j = 0; j < kPlain; ++j)
            ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(10000200 + 10 * i + j),
                                            .time = at.addSecs(60 * (j + 1)), .kind = 'D'}));
    }
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(sim->addSwipe("n", {.card = std::to_string(20000000 + i), .time = from.addSecs(60 * i)}));
    for (int pass = 0; pass < 40; ++pass) {
        pollOnline();
        site.clock().advance(1000);
        if (accessRows("001") >= kRecords && accessRows("002") >= kRecords && sim->repliesWaiting(on) == 0) break;
    }
    pollOnline();
    const QString log = errorLog();
    EXPECT_EQ(accessRows("001"), kRecords) << log.toStdString();
    EXPECT_EQ(accessRows("002"), kRecords) << log.toStdString();
    EXPECT_EQ(doubles("001"), 0);
    EXPECT_EQ(doubles("002"), 0);
    const ctlsim::ControllerState st = sim->state("c");
    expectAnsweredOrNamed(st, "001", cards, log, {cards.begin(), cards.end()});
    if (!c.everyAnswered) return;
    EXPECT_TRUE(namedUnanswered(log, "001").isEmpty()) << log.toStdString();
    EXPECT_EQ(st.onlineAnswers.size(), std::size_t(kCards)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LateBesideANeighbourTest,
    ::testing::Values(LateBesideCase{LateLine::Tcp, 5, 2300, "TcpBesideType5Late2300ms"},
                      LateBesideCase{LateLine::Tcp, 2, 2300, "TcpBesideType2Late2300ms"},
                      LateBesideCase{LateLine::Tcp, 11, 2300, "TcpBesideType11Late2300ms"},
                      LateBesideCase{LateLine::Serial, 5, 2300, "SerialBesideType5Late2300ms"},
                      LateBesideCase{LateLine::Serial, 2, 2300, "SerialBesideType2Late2300ms"},
                      LateBesideCase{LateLine::Serial, 11, 2300, "SerialBesideType11Late2300ms"},
                      LateBesideCase{LateLine::Tcp, 5, 2500, "TcpBesideType5Busy2500ms", true, false},
                      LateBesideCase{LateLine::Serial, 5, 2500, "SerialBesideType5Busy2500ms", true, false}),
    [](const ::testing::TestParamInfo<LateBesideCase>& i) { return std::string(i.param.name); });

// "Add person by card" at a type 11 door whose controller still holds two
// swipes, the first a card that asks to pass: both are stored as the swipes
// they are (on the door's record file, the card answered), and only the card
// presented once they are out is enrolled.
class EnrolHeldSwipesTest : public FrameLibraryTest, public ::testing::WithParamInterface<LateLine> {};

TEST_P(EnrolHeldSwipesTest, StoresThemAndEnrolsOnlyTheCardPresented) {
    const bool serial = GetParam() == LateLine::Serial;
    startSim({{.name = "c", .line = serial ? "com" : "net", .address = "03", .readerType = 11, .cardDigits = 6,
               .enrolAfterNoneLeft = true}},
             serial ? 38400 : 0);
    if (serial) useSerial();
    else useTcp();
    const Door d{.doorNo = "003", .address = "03", .readerType = 11, .cardDigits = 6, .ip = serial ? "" : "127.0.0.1"};
    addDoor(d);
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', '003', 1, 1)");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('000104', '1')");
    exec("INSERT INTO Employee (ID, Name) VALUES ('000104', 'Ann')");
    const QDateTime at = site.clock().now().addSecs(-120);
    ASSERT_TRUE(sim->addSwipe("c", {.card = "000104", .time = at, .kind = 'I'}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "000105", .time = at.addSecs(60)}));
    ASSERT_TRUE(sim->enrolCard("c", "000777", 'D'));
    M::EnrolResult r;
    const auto enrol = [&] {
        run([&](gm::JobContext& ctx) {
            const std::atomic<bool> on{true};
            gm::SwipeSettings settings;
            settings.Online = true;
            r = M::AddPersonByCard(ctx, d.doorNo, d.address, M::GetSocketIndex(ctx, d.ip), 6, on, settings);
        });
    };
    {
        // While another console collects the door (it holds the door's
        // collection lock), the enrolment neither downloads nor polls: the
        // records the controller holds are that console's to store.
        OtherConsoleAtDoor other(3);
        ASSERT_TRUE(other.holds()) << other.why().toStdString();
        enrol();
        EXPECT_EQ(r.polls, 0);
        EXPECT_EQ(r.added, 0);
        EXPECT_EQ(accessRows("003"), 0);
        EXPECT_TRUE(errorLog().contains("door 003: not polled for cards to enrol while another console collects it"))
            << errorLog().toStdString();
        ASSERT_TRUE(other.letGo());
    }
    enrol();
    const QString log = errorLog();
    EXPECT_EQ(r.added, 1) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ID = '00000777'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee"), 2);  // Ann and the card presented
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Encode WHERE ID LIKE '%105'"), 0);
    EXPECT_EQ(accessRows("003"), 2) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '000104' AND Status = ?", {M::GetWord(336)}), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '000105'"), 1);
    EXPECT_EQ(lines(site.path("003original.txt")).size(), 2);
    const ctlsim::ControllerState st = sim->state("c");
    ASSERT_EQ(st.onlineAnswers.size(), 1u);
    EXPECT_EQ(st.onlineAnswers[0].card, "000104");
    EXPECT_EQ(st.onlineAnswers[0].answer, "DO");
    EXPECT_TRUE(st.pendingEnrolment.empty());
    EXPECT_EQ(doubles("003"), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, EnrolHeldSwipesTest, ::testing::Values(LateLine::Serial, LateLine::Tcp),
                         [](const ::testing::TestParamInfo<LateLine>& i) {
                             return std::string(i.param == LateLine::Tcp ? "Tcp" : "Serial");
                         });

// "Add person by card" at a type 11 door whose requests went unheard a
// moment ago (its first record came 1.5 s late, the requests sent meanwhile
// unheard): while an answer to them may still come the door is asked
// nothing, so the enrolment polls nothing either (its polls would take the
// swipe the controller still holds for a card). Once that is over the
// swipe is stored as the swipe it is, and no one was enrolled.
TEST_F(FrameLibraryTest, AnEnrolmentPollsNoDoorThatWaitsForUnheardAnswers) {
    ctlsim::Faults late;
    late.lateAnswers = {0};
    late.lateAnswerMs = 1500;
    late.deafWhileLate = true;
    const Door d = oneOlderDoor(LateLine::Tcp, 11, 6, late, true);
    const QDateTime at = site.clock().now().addSecs(-120);
    ASSERT_TRUE(sim->addSwipe("c", {.card = "000104", .time = at}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "000105", .time = at.addSecs(60)}));
    pollOnline();
    ASSERT_TRUE(errorLog().contains("went unheard")) << errorLog().toStdString();
    M::EnrolResult r;
    run([&](gm::JobContext& ctx) {
        const std::atomic<bool> on{true};
        r = M::AddPersonByCard(ctx, d.doorNo, d.address, M::GetSocketIndex(ctx, d.ip), 6, on);
    });
    EXPECT_EQ(r.polls, 0);
    EXPECT_EQ(r.added, 0);
    EXPECT_TRUE(errorLog().contains("door 001: not polled for cards to enrol while requests its controller did not "
                                    "hear a moment ago may still be answered"))
        << errorLog().toStdString();
    betweenPasses();
    for (int pass = 0; pass < 8 && accessRows(d.doorNo) < 2; ++pass) {
        pollOnline();
        betweenPasses();
    }
    EXPECT_EQ(accessRows(d.doorNo), 2) << errorLog().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee"), 0);
}

// "Add person by card" at a door whose controller holds three swipes: a
// card presented before the run starts, and one presented while the run's
// download reads those swipes out, come out of that download (the
// controller hands a card presented ahead of its records). They belong to
// the enrolment, never to the damaged records: both are enrolled, every
// swipe is stored once, and nothing is named as damaged. One that an
// ordinary download meets is named, and enrols no one.
class EnrolDuringDownloadTest : public FrameLibraryTest,
                                public ::testing::WithParamInterface<std::pair<LateLine, ModelCell>> {};

TEST_P(EnrolDuringDownloadTest, EnrolsBothCardsAndStoresEverySwipe) {
    const ModelCell c = GetParam().second;
    const Door d = oneOlderDoor(GetParam().first, c.readerType, c.cardDigits);
    constexpr int kSwipes = 3;
    const QDateTime at = site.clock().now().addSecs(-600);
    for (int i = 0; i < kSwipes; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(104 + i), .time = at.addSecs(60 * i)}));
    ASSERT_TRUE(sim->enrolCard("c", "777", 'D'));
    // The second card is presented once the download has read a swipe,
    // however fast or slow the machine runs it.
    ASSERT_TRUE(sim->enrolCard("c", "778", 'D', 1));
    M::EnrolResult r;
    run([&](gm::JobContext& ctx) {
        const std::atomic<bool> on{true};
        r = M::AddPersonByCard(ctx, d.doorNo, d.address, M::GetSocketIndex(ctx, d.ip), c.cardDigits, on);
    });
    const QString log = errorLog();
    EXPECT_EQ(r.added, 2) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee WHERE ID IN ('00000777', '00000778')"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee"), 2);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_TRUE(sim->state("c").pendingEnrolment.empty());
    EXPECT_FALSE(log.contains("damaged")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    // A card presented while no enrolment runs, met by an ordinary
    // download: named, not enrolled, and no swipe behind it is lost.
    ASSERT_TRUE(sim->enrolCard("c", "779", 'D'));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "110", .time = at.addSecs(300)}));
    collect(d);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes + 1) << errorLog().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Employee"), 2);
    EXPECT_TRUE(errorLog().contains(QString("card %1 was presented for enrolment and came in a record download while "
                                            "no enrolment ran")
                                        .arg(QString("779").rightJustified(c.cardDigits, '0'))))
        << errorLog().toStdString();
    EXPECT_FALSE(errorLog().contains("damaged")) << errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Doors, EnrolDuringDownloadTest,
                         ::testing::Values(std::pair{LateLine::Serial, ModelCell{11, 6}},
                                           std::pair{LateLine::Tcp, ModelCell{11, 6}},
                                           std::pair{LateLine::Serial, ModelCell{5, 8}},
                                           std::pair{LateLine::Tcp, ModelCell{3, 10}}),
                         [](const ::testing::TestParamInfo<std::pair<LateLine, ModelCell>>& i) {
                             return "Type" + std::to_string(i.param.second.readerType) + "Digits" +
                                    std::to_string(i.param.second.cardDigits) +
                                    (i.param.first == LateLine::Tcp ? "Tcp" : "Serial");
                         });

namespace {

struct StallCase {
    LateLine line;
    int readerType;
    int pauseMs;  // between an answer's first bytes and its rest (console's clock)
    const char* name;
    int afterBytes = 15;  // the first bytes, STX included
    // Every record's answer stalls, one a turn, turns `stepMs` apart (more
    // than the door's look for its late answers), else the second and the
    // fourth, turns a second apart.
    bool every = false;
    int stepMs = 1000;
    int cardDigits = 8;
    bool oneCard = false;  // one card swiped again and again, a minute apart (else cards 10000000 on)
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// An answer that stalls on its way, its first bytes come and then nothing
// for longer than the door waits for it, then its rest: the record begun
// stays on its line (on the connection kept for the answers owed) and is
// completed from what the line brings next, whoever reads it. Also when
// every record stalls so, after bytes that every record of the door begins
// with (one card swiped again and again, or cards that share their leading
// digits, cut after them), long after the last one stalled: a record that
// stalls is never taken for an earlier one that began alike. Every record
// is stored once; none goes to the error data as garbled, none is named as
// a tail that cannot be stored, and none is left named as may be lost.
class StalledAnswerTest : public FaultyWayTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledAnswerTest, IsCompletedFromWhatComesNext) {
    const StallCase c = GetParam();
    constexpr int kEvery = 6;
    ctlsim::Faults pause;
    pause.pausedAnswers = c.every ? std::vector<long>{0, 1, 2, 3, 4, 5} : std::vector<long>{1, 3};
    pause.pauseMs = c.pauseMs;
    pause.pauseAfterBytes = c.afterBytes;
    std::vector<ctlsim::Swipe> cards;
    for (int i = 0; c.oneCard && i < kEvery; ++i)
        cards.push_back({.card = "123456", .time = site.clock().now().addSecs(-3600 + 60 * i)});
    collectThrough(c.line, c.readerType, pause, c.every ? kEvery : 5, 30, c.stepMs, true, c.cardDigits, cards);
    const QByteArray garbled = errData();
    EXPECT_FALSE(garbled.contains("01D0")) << garbled.toStdString();
    const QString log = errorLog();
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StalledAnswerTest,
    ::testing::Values(StallCase{LateLine::Serial, 11, 3000, "Type11Serial3s"},
                      StallCase{LateLine::Serial, 11, 4000, "Type11Serial4s"},
                      StallCase{LateLine::Serial, 3, 13500, "Type3Serial13500ms"},
                      StallCase{LateLine::Tcp, 3, 13500, "Type3Tcp13500ms"},
                      StallCase{LateLine::Tcp, 11, 4000, "Type11Tcp4s"},
                      StallCase{.line = LateLine::Serial, .readerType = 11, .pauseMs = 4000,
                                .name = "Type11SerialOneCardEveryRecordCutAfterTheCard", .afterBytes = 10,
                                .every = true, .stepMs = 10000, .cardDigits = 6, .oneCard = true},
                      StallCase{.line = LateLine::Serial, .readerType = 11, .pauseMs = 4000,
                                .name = "Type11SerialCardsSharingTheirLeadingDigitsEveryRecordCutAfterThem",
                                .afterBytes = 19, .every = true, .stepMs = 10000},
                      StallCase{.line = LateLine::Tcp, .readerType = 11, .pauseMs = 4000,
                                .name = "Type11TcpOneCardEveryRecordCutAfterTheCard", .afterBytes = 10, .every = true,
                                .stepMs = 150000, .cardDigits = 6, .oneCard = true}),
    [](const ::testing::TestParamInfo<StallCase>& i) { return std::string(i.param.name); });

// Two type 11 doors on one serial line, every swipe a card that asks to
// pass; every record of door 001 stalls 4 s after the card it begins with
// (the same card each time), past the door's waits and its controller's
// wait for the answer, and the polling passes come ten seconds apart: each
// record begun is read to its end by whichever download reads the line
// next (door 002's, here) and goes to door 001. Every record of both doors
// is stored once; door 002's cards are answered, and door 001's, whose
// controller waits no more when their records end, are named, never
// answered late.
TEST_F(FaultyWayTest, AStalledCardIsReadWhileItsNeighbourIsAskedAndNotAnsweredLate) {
    twoType11DoorsOneStalling();
    constexpr int kCards = 6;
    for (int i = 0; i < kCards; ++i) {
        const QDateTime at = site.clock().now().addSecs(-3600 + 60 * i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = "123456", .time = at, .kind = 'I'}));
        ASSERT_TRUE(sim->addSwipe("n", {.card = "654321", .time = at, .kind = 'I'}));
    }
    const QString log = pollTwoDoors("com", kCards, 10000);
    EXPECT_TRUE(sim->state("c").onlineAnswers.empty()) << log.toStdString();
    EXPECT_EQ(namedUnanswered(log, "001").size(), kCards) << log.toStdString();
    EXPECT_GE(log.count("wait for the answer"), kCards - 1) << log.toStdString();
    EXPECT_EQ(sim->state("n").onlineAnswers.size(), std::size_t(kCards)) << log.toStdString();
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_FALSE(errData().contains("01I123456")) << errData().toStdString();
}

// The same stalled door, one of its records a character longer than its
// door's (a byte gained past the card on the way, so that it still reads):
// read in door 002's download, its card is not answered there; its door's
// next record refuses it (named, kept), and no card of door 001 gets an
// answer its controller no longer waits for.
TEST_F(FaultyWayTest, ANeighboursCardOfAnotherLengthIsNotAnswered) {
    twoType11DoorsOneStalling();
    constexpr int kCards = 6, kOdd = 3;
    std::string odd;
    for (int i = 0; i < kCards; ++i) {
        const QDateTime at = site.clock().now().addSecs(-3600 + 60 * i);
        if (i == kOdd) {
            const std::string whole = sim->state("c").records.back();
            odd = whole.substr(0, 3) + "123457" + whole.substr(9, 11) + "-" + whole.substr(20);
            ASSERT_TRUE(sim->addSwipe("c", {.card = "1", .kind = 'I', .text = odd}));
        } else {
            ASSERT_TRUE(sim->addSwipe("c", {.card = "123456", .time = at, .kind = 'I'}));
        }
        ASSERT_TRUE(sim->addSwipe("n", {.card = "654321", .time = at, .kind = 'I'}));
    }
    const QString log = pollTwoDoors("com", kCards, 10000, kCards - 1);
    const ctlsim::ControllerState st = sim->state("c");
    EXPECT_TRUE(st.onlineAnswers.empty()) << odd << "\n" << log.toStdString();
    EXPECT_EQ(sim->state("n").onlineAnswers.size(), std::size_t(kCards)) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID LIKE '%123457'"), 0) << log.toStdString();
    const QStringList all = log.split('\n');
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [&](const QString& l) {
                                return l.contains("came on its line damaged") && l.contains(QString::fromStdString(odd));
                            }),
              1)
        << log.toStdString();
}

// Two type 11 doors behind one converter, every swipe at door 003 a card
// that asks to pass. Door 003's controller starts its second record's
// answer and the rest of it never comes (fault: pauseMs below 0): the door
// is asked again at its next turns, its next swipes are stored and their
// cards answered, and a door open at door 004 goes out meanwhile; the
// record begun is named once, and nothing is stored of it. Also when the
// console starts afresh after the door open (it knows only its files and
// database): it names the answer as may be lost.
class NeverComingRestTest : public FaultyWayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NeverComingRestTest, StopsNeitherItsDoorNorItsConverter) {
    const bool restart = GetParam();
    const LocalZone zone("Asia/Taipei");
    // The door open is built by the frame library.
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const auto release = qScopeGuard([] { gm::Module1::ReleaseFrameBuilder(); });
    restOfTheSecondRecordLate(-1);
    constexpr int kCards = 5;
    for (int i = 0; i < kCards; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(10000000 + i),
                                        .time = site.clock().now().addSecs(-3600 + 60 * i),
                                        .kind = 'I'}));
    for (int pass = 0; pass < 10 && sim->state("c").readPointer < 2; ++pass) {
        pollOnce();
        site.clock().advance(2000);
    }
    ASSERT_EQ(accessRows("003"), 1) << errorLog().toStdString();
    ASSERT_TRUE(errorLog().contains("its rest has not come")) << errorLog().toStdString();
    // The neighbour's job while the rest is owed.
    run([](gm::JobContext& ctx) { gm::ViewJobs::OpenDoor(ctx, "004", M::GetSocketIndex(ctx, "127.0.0.1"), 0); });
    EXPECT_EQ(sim->state("n").doorOpenings.size(), 1u) << errorLog().toStdString();
    if (restart) M::ForgetWaitingDoors();
    for (int pass = 0; pass < 20 && accessRows("003") < kCards - 1; ++pass) {
        pollOnce();
        site.clock().advance(2000);
    }
    pollOnce();
    const QString log = errorLog();
    EXPECT_EQ(accessRows("003"), kCards - 1) << log.toStdString();
    EXPECT_EQ(doubles("003"), 0);
    EXPECT_EQ(accessRows("004"), 0);
    EXPECT_EQ(sim->state("c").onlineAnswers.size(), std::size_t(kCards - 1)) << log.toStdString();
    EXPECT_EQ(log.count("its rest never came"), restart ? 0 : 1) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), restart ? 1 : 0) << log.toStdString();
    EXPECT_FALSE(log.contains("kept for")) << log.toStdString();
    if (!restart) {
        EXPECT_TRUE(errData().contains("03I")) << errData().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rests, NeverComingRestTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "AfterARestart" : "InOneRun");
                         });

// The rest of door 003's record comes while a door open at door 004 waits
// for its reply (after door 003's turn gave up waiting for it, before door
// 003 is asked again), ahead of the job's reply or behind it: the job's
// reply is its own, the door opens, and the rest is left on the connection
// for the next download, which joins it to its beginning. Every record is
// stored once, none set aside or named.
class RestInANeighboursJobTest : public FaultyWayTest, public ::testing::WithParamInterface<int> {};

TEST_P(RestInANeighboursJobTest, IsJoinedAfterIt) {
    const LocalZone zone("Asia/Taipei");
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const auto release = qScopeGuard([] { gm::Module1::ReleaseFrameBuilder(); });
    restOfTheSecondRecordLate(10000);
    feed("c", 3);
    for (int pass = 0; pass < 10 && sim->state("c").readPointer < 2; ++pass) {
        pollOnce();
        site.clock().advance(1000);
    }
    ASSERT_TRUE(errorLog().contains("its rest has not come")) << errorLog().toStdString();
    // How long before the job the console's clock runs on: at 10 s the rest
    // has come ahead of the job's frame, at 6 s it comes behind its reply.
    site.clock().advance(GetParam());
    run([](gm::JobContext& ctx) { gm::ViewJobs::OpenDoor(ctx, "004", M::GetSocketIndex(ctx, "127.0.0.1"), 0); });
    EXPECT_EQ(sim->state("n").doorOpenings.size(), 1u) << errorLog().toStdString();
    for (int pass = 0; pass < 10 && (accessRows("003") < 3 || sim->repliesWaiting("net") > 0); ++pass) {
        pollOnce();
        site.clock().advance(1000);
    }
    const QString log = errorLog();
    EXPECT_EQ(accessRows("003"), 3) << log.toStdString();
    EXPECT_EQ(doubles("003"), 0);
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_FALSE(log.contains("its rest never came")) << log.toStdString();
    EXPECT_FALSE(errData().contains("03D")) << errData().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rests, RestInANeighboursJobTest, ::testing::Values(10000, 6000),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 10000 ? "AheadOfItsReply" : "BehindItsReply");
                         });

namespace {

struct LateRestCase {
    int ms;  // how late the rest of the record comes (console's clock)
    const char* name;
    int readerType = 11, neighbourType = 11;
    int stepMs = 2000;  // between the passes (console's clock)
    int afterBytes = 15;  // of the record before its pause
    int answerLateMs = 0;  // how late the record's answer begins (console's clock)
};

void PrintTo(const LateRestCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Two doors behind one converter (type 11, or the types the case names),
// six swipes at each; the rest of door 003's second record comes long after
// its beginning (its controller's later answers behind it), while both
// doors are polled (every two seconds, or as the case says):
// the rest is joined to its beginning wherever it is read, and every record
// of both doors is stored once, none set aside or named.
class LateRestTest : public FaultyWayTest, public ::testing::WithParamInterface<LateRestCase> {};

TEST_P(LateRestTest, IsJoinedToItsBeginning) {
    const LateRestCase c = GetParam();
    const LocalZone zone("Asia/Taipei");
    // Requests other than "GO" and the pointer downloads come from the
    // frame library.
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const auto release = qScopeGuard([] { gm::Module1::ReleaseFrameBuilder(); });
    restOfTheSecondRecordLate(c.ms, c.readerType, c.neighbourType, c.afterBytes, c.answerLateMs);
    constexpr int kEach = 6;
    for (int i = 0; i < kEach; ++i) {
        const QDateTime at = site.clock().now().addSecs(-3600 + 60 * i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(10000000 + i), .time = at}));
        ASSERT_TRUE(sim->addSwipe("n", {.card = std::to_string(20000000 + i), .time = at}));
    }
    for (int pass = 0; pass < 60 && (accessRows("003") < kEach || accessRows("004") < kEach ||
                                     sim->repliesWaiting("net") > 0);
         ++pass) {
        pollOnce();
        site.clock().advance(c.stepMs);
    }
    pollOnce();
    const QString log = errorLog();
    EXPECT_EQ(accessRows("003"), kEach) << log.toStdString();
    EXPECT_EQ(accessRows("004"), kEach) << log.toStdString();
    EXPECT_EQ(doubles("003"), 0);
    EXPECT_EQ(doubles("004"), 0);
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_FALSE(log.contains("its rest never came")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    EXPECT_FALSE(errData().contains("03D")) << errData().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rests, LateRestTest,
                         ::testing::Values(LateRestCase{10000, "TenSecondsLate"},
                                           LateRestCase{30000, "ThirtySecondsLate"},
                                           // Beside the neighbour's pointer download, or its
                                           // "DO" download, the record cut elsewhere.
                                           LateRestCase{10000, "TenSecondsLateBesideABlockDownload", 5, 9, 1000},
                                           LateRestCase{30000, "ThirtySecondsLateBesideADoDownload", 3, 5, 2000, 8},
                                           // The record's answer itself begins 1.2 s late:
                                           // the request was sent again meanwhile.
                                           LateRestCase{10000, "TenSecondsLateAfterALateStart", 11, 11, 2000, 15,
                                                        1200}),
                         [](const ::testing::TestParamInfo<LateRestCase>& i) { return std::string(i.param.name); });

namespace {

struct UnheardCase {
    LateLine line;
    int readerType;  // of door 001, whose controller hears none of the requests sent while it is late
    const char* name;
};

void PrintTo(const UnheardCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Three doors on one line (behind one converter, or on the serial line),
// four swipes each, every other card asking to pass. Door 001's controller
// answers its first request 1.5 s late and hears none of the requests sent
// meanwhile: it never owes their answers. They cost at most their own wait:
// every swipe of every door is stored within a minute of the console's
// clock and nothing is named as may be lost. The other doors' cards are all
// answered; door 001's, read while its written-off requests could still be
// answered (a record for one would come first, and read as a later
// request's answer its card's answer would reach the card that request
// handed out), are answered or named, never given another's answer.
class UnheardRequestTest : public FaultyWayTest, public ::testing::WithParamInterface<UnheardCase> {};

TEST_P(UnheardRequestTest, CostsAtMostItsOwnWait) {
    const UnheardCase c = GetParam();
    const LocalZone zone("America/New_York");
    const bool serial = c.line == LateLine::Serial;
    const std::string on = serial ? "com" : "net";
    const QString ip = serial ? "" : "127.0.0.1";
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    const auto release = qScopeGuard([] { gm::Module1::ReleaseFrameBuilder(); });
    ctlsim::Faults deaf;
    deaf.lateAnswers = {0};
    deaf.lateAnswerMs = 1500;
    deaf.deafWhileLate = true;
    startSim({{.name = "c", .line = on, .address = "01", .readerType = c.readerType, .cardDigits = 8, .faults = deaf},
              {.name = "n", .line = on, .address = "02", .readerType = 3, .cardDigits = 8},
              {.name = "m", .line = on, .address = "03", .readerType = 5, .cardDigits = 8}},
             serial ? 38400 : 0, true);
    if (serial) useSerial();
    else useTcp();
    addDoor({.readerType = c.readerType, .ip = ip});
    addDoor({.doorNo = "002", .address = "02", .readerType = 3, .ip = ip});
    addDoor({.doorNo = "003", .address = "03", .readerType = 5, .ip = ip});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kEach = 4;
    const std::vector<std::string> controllers{"c", "n", "m"};
    for (int i = 0; i < kEach; ++i)
        for (std::size_t d = 0; d < controllers.size(); ++d)
            ASSERT_TRUE(sim->addSwipe(controllers[d], {.card = std::to_string(10000000 * (d + 1) + i),
                                                       .time = site.clock().now().addSecs(-3600 + 60 * i),
                                                       .kind = i % 2 ? 'I' : 'D'}));
    const qint64 start = site.clock().monotonicMs();
    const auto all = [&] { return accessRows("001") + accessRows("002") + accessRows("003"); };
    // Polled on for a minute: past every wait for answers owed.
    qint64 doneAt = -1;
    while (site.clock().monotonicMs() - start < 60000) {
        pollOnline();
        if (doneAt < 0 && all() == 3 * kEach) doneAt = site.clock().monotonicMs() - start;
        site.clock().advance(2000);
    }
    const QString log = errorLog();
    EXPECT_EQ(all(), 3 * kEach) << log.toStdString();
    // Within the wait for the unheard requests' answers (24 waits of
    // 500 ms) and the passes behind it.
    EXPECT_GE(doneAt, 0);
    EXPECT_LE(doneAt, 30000) << log.toStdString();
    for (const QString door : {"001", "002", "003"}) EXPECT_EQ(doubles(door), 0);
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    EXPECT_FALSE(log.contains("may be lost")) << log.toStdString();
    EXPECT_FALSE(log.contains("kept for")) << log.toStdString();
    std::vector<std::string> asking;
    for (int i = 1; i < kEach; i += 2) asking.push_back(std::to_string(10000000 + i));
    expectAnsweredOrNamed(sim->state("c"), "001", asking, log);
    EXPECT_EQ(sim->state("n").onlineAnswers.size(), std::size_t(kEach / 2)) << log.toStdString();
    EXPECT_EQ(sim->state("m").onlineAnswers.size(), std::size_t(kEach / 2)) << log.toStdString();
    EXPECT_TRUE(namedUnanswered(log, "002").isEmpty()) << log.toStdString();
    EXPECT_TRUE(namedUnanswered(log, "003").isEmpty()) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, UnheardRequestTest,
                         ::testing::Values(UnheardCase{LateLine::Tcp, 3, "TcpGo"}, UnheardCase{LateLine::Tcp, 5, "TcpDo"},
                                           UnheardCase{LateLine::Serial, 3, "SerialGo"},
                                           UnheardCase{LateLine::Serial, 5, "SerialDo"}),
                         [](const ::testing::TestParamInfo<UnheardCase>& i) { return std::string(i.param.name); });

namespace {

struct NeighbourCase {
    LateLine line;
    int pauseMs;
    int neighbourTimeoutMs;  // the neighbour's receive time-out (0: as set up)
    const char* name;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Door 001 (type 3) has its second record stall after its first 15 bytes,
// for longer than its own download and its neighbour's (door 002, type 11,
// on the same line or behind the same converter) wait for it, though within
// the time door 001's answers are looked for: the record begun is left on
// the line by whichever download reads it meanwhile, the neighbour's
// included, for as long as door 001's would leave it, and is completed when
// its rest comes. Every record of both doors is stored once; none is
// garbled, named as a tail that cannot be stored, or named as may be lost.
class NeighbourLeavesABegunRecordTest : public FaultyWayTest, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourLeavesABegunRecordTest, ForAsLongAsItsOwnDoorWould) {
    const NeighbourCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const std::string on = serial ? "com" : "net";
    ctlsim::Faults pause;
    pause.pausedAnswers = {1};
    pause.pauseMs = c.pauseMs;
    pause.pauseAfterBytes = 15;
    startSim({{.name = "c", .line = on, .address = "01", .readerType = 3, .cardDigits = 8, .faults = pause},
              {.name = "n", .line = on, .address = "02", .readerType = 11, .cardDigits = 6}},
             serial ? 38400 : 0, true);
    if (serial) useSerial();
    else useTcp();
    const QString ip = serial ? "" : "127.0.0.1";
    addDoor({.readerType = 3, .cardDigits = 8, .ip = ip});
    addDoor({.doorNo = "002", .address = "02", .readerType = 11, .cardDigits = 6, .ip = ip});
    if (c.neighbourTimeoutMs > 0) exec("UPDATE Door SET RevTimeOut = ? WHERE DoorNo = '002'", {c.neighbourTimeoutMs});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    constexpr int kRecords = 3;
    feed("c", kRecords);
    feed("n", kRecords);
    const QString log = pollTwoDoors(on, kRecords, 2000);
    EXPECT_EQ(doubles("001"), 0);
    EXPECT_FALSE(errData().contains("01D")) << errData().toStdString();
    EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NeighbourLeavesABegunRecordTest,
    ::testing::Values(NeighbourCase{LateLine::Tcp, 25000, 0, "TcpStall25s"},
                      NeighbourCase{LateLine::Serial, 40000, 80, "SerialStall40sTheNeighbourAsked80msAPiece"}),
    [](const ::testing::TestParamInfo<NeighbourCase>& i) { return std::string(i.param.name); });

namespace {

struct HeadCase {
    LateLine line;
    int readerType, cardDigits;
    int lost;  // the record's first bytes that never reach the console (1: its STX alone)
    const char* name;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// An answer that reaches the console without its first bytes (another
// console read them and stopped; the line lost them). Without its STX alone
// it still names its door and is whole by the door's records: it is stored
// once, as the record it is. Without its STX, address and kind it names no
// door: it is named once with its text and stored under none (its card,
// read by guess, could be any door's), and the door's other records are
// stored once.
class HeadlessRecordTest : public FrameLibraryTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadlessRecordTest, IsStoredOnlyWhileItNamesItsDoor) {
    const HeadCase c = GetParam();
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits);
    feed("c", 2);
    collect(d);
    ASSERT_EQ(accessRows(d.doorNo), 2);
    ASSERT_TRUE(sim->setFaults("c", {.damagedReplies = 1,
                                     .damage = ctlsim::FrameDamage::LostHead,
                                     .damagedInstead = true,
                                     .lostHeadBytes = c.lost}));
    feed("c", 2);
    collect(d);
    collect(d);
    const QString log = errorLog();
    if (c.lost == 1) {
        expectEachOnce(d.doorNo, 4);
        EXPECT_FALSE(log.contains("cannot be stored")) << log.toStdString();
        return;
    }
    EXPECT_EQ(accessRows(d.doorNo), 3) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM History"), 3) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(sim->state("c").readPointer, 4);
    const QString piece = QString::fromStdString(sim->state("c").records.at(2).substr(c.lost - 1));
    EXPECT_EQ(log.count("the tail of a record came on its line without its beginning"), 1) << log.toStdString();
    EXPECT_EQ(log.count(piece), 1) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HeadlessRecordTest,
    ::testing::Values(HeadCase{LateLine::Serial, 2, 6, 1, "Type2SerialWithoutItsStx"},
                      HeadCase{LateLine::Serial, 2, 6, 4, "Type2SerialWithoutItsFirstFourBytes"},
                      HeadCase{LateLine::Serial, 11, 6, 4, "Type11SerialWithoutItsFirstFourBytes"},
                      HeadCase{LateLine::Tcp, 3, 8, 4, "Type3TcpWithoutItsFirstFourBytes"}),
    [](const ::testing::TestParamInfo<HeadCase>& i) { return std::string(i.param.name); });

namespace {

enum class PieceOf { OtherDoor, OwnEarlier };

struct PieceCase {
    LateLine line;
    int readerType, cardDigits;
    PieceOf of;
    // Ahead of every frame to the door, its controller's answers late;
    // else ahead of the first only.
    bool everyFrame;
    const char* name;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Bytes of exactly a record's rest that come on the line just ahead of door
// 003's answer, with nothing of a record before them: the neighbour's record
// (door 004's card 501) or door 003's own stored before, each without its
// STX, address and kind. They name no door: they are named with their text,
// stored under none, and answer no request, so door 003's own answers
// behind them are stored, each card that asks to pass there is answered
// once (or named as not answered where its answer came late), and nothing is answered for the piece (whose card a guess would let
// in at a door where nobody asked).
class PieceAheadOfAnAnswerTest : public OwedAnswerTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceAheadOfAnAnswerTest, StoresNothingAndLosesNothing) {
    const PieceCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const std::string line = serial ? "com" : "net";
    const bool go = c.readerType == 3 || c.readerType == 11;
    startSim({{.name = "c", .line = line, .address = "03", .readerType = c.readerType, .cardDigits = c.cardDigits},
              {.name = "o", .line = line, .address = "04", .readerType = c.readerType, .cardDigits = c.cardDigits}},
             serial ? 38400 : 0, true);
    if (serial) useSerial();
    else useTcp();
    const QString ip = serial ? "" : "127.0.0.1";
    addDoor({.doorNo = "003", .address = "03", .readerType = c.readerType, .cardDigits = c.cardDigits, .ip = ip});
    addDoor({.doorNo = "004", .address = "04", .readerType = c.readerType, .cardDigits = c.cardDigits, .ip = ip});
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    const auto at = [&](int minute) { return site.clock().now().addSecs(-3600 + 60 * minute); };
    ASSERT_TRUE(sim->addSwipe("c", {.card = "102", .time = at(0), .kind = 'I'}));
    ASSERT_TRUE(sim->addSwipe("o", {.card = "501", .time = at(1), .kind = 'I'}));
    pollOnline();
    ASSERT_EQ(accessRows("003"), 1);
    ASSERT_EQ(accessRows("004"), 1);
    const std::string source = sim->state(c.of == PieceOf::OtherDoor ? "o" : "c").records.at(0);
    const std::string rest = source.substr(3) + (go || source.back() == 'G' ? "" : "G");
    constexpr int kCards = 3;
    for (int i = 0; i < kCards; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(103 + i), .time = at(10 + i), .kind = 'I'}));
    if (c.everyFrame) {
        ASSERT_TRUE(sim->setFaults("c", {.lateAnswers = {2}, .lateAnswerMs = 1200}));
    }
    ASSERT_TRUE(sim->sendAfterFrames(line, "03", rest + (go ? "\r\n\n" : "\r\n"), c.everyFrame ? -1 : 1));
    const qsizetype logFrom = errorLog().size();
    for (int pass = 0; pass < 10 && (accessRows("003") < 1 + kCards || sim->repliesWaiting(line) > 0); ++pass) {
        pollOnline();
        site.clock().advance(2000);
    }
    ASSERT_TRUE(sim->sendAfterFrames(line, "03", ""));
    pollOnline();
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(accessRows("003"), 1 + kCards) << log.toStdString();
    EXPECT_EQ(doubles("003"), 0) << log.toStdString();
    EXPECT_EQ(accessRows("004"), 1) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID LIKE '%501'"), 1) << log.toStdString();
    // Each card that asked at door 003 answered once (or, its answer late,
    // named as not answered); none for the piece.
    expectAnsweredOrNamed(sim->state("c"), "003", {"102", "103", "104", "105"}, errorLog());
    EXPECT_EQ(sim->state("o").onlineAnswers.size(), 1u) << log.toStdString();
    const QString text = QString::fromStdString(rest);
    EXPECT_TRUE(log.contains("the tail of a record came on its line without its beginning")) << log.toStdString();
    EXPECT_TRUE(log.contains("it cannot be stored: " + text)) << log.toStdString();
    if (!c.everyFrame) {
        EXPECT_EQ(log.count(text), 1) << log.toStdString();
    }
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceAheadOfAnAnswerTest,
    ::testing::Values(PieceCase{LateLine::Tcp, 5, 8, PieceOf::OtherDoor, false, "Type5TcpTheNeighboursRecord"},
                      PieceCase{LateLine::Serial, 3, 8, PieceOf::OtherDoor, false, "Type3SerialTheNeighboursRecord"},
                      PieceCase{LateLine::Serial, 11, 6, PieceOf::OwnEarlier, false, "Type11SerialItsOwnEarlierRecord"},
                      PieceCase{LateLine::Tcp, 2, 8, PieceOf::OwnEarlier, true,
                                "Type2TcpItsOwnEarlierRecordAheadOfEveryFrameLate"},
                      PieceCase{LateLine::Serial, 5, 8, PieceOf::OtherDoor, true,
                                "Type5SerialTheNeighboursRecordAheadOfEveryFrameLate"}),
    [](const ::testing::TestParamInfo<PieceCase>& i) { return std::string(i.param.name); });

namespace {

struct DamageCell {
    LateLine line;
    int readerType, cardDigits;
};

void PrintTo(const DamageCell& c, std::ostream* os) {
    *os << (c.line == LateLine::Serial ? "Serial" : "Tcp") << c.readerType << "x" << c.cardDigits;
}

std::vector<DamageCell> damageCells() {
    std::vector<DamageCell> out;
    for (int type : {1, 2, 3, 4, 5, 6, 7, 11, 13})
        for (int digits : {4, 6, 8}) out.push_back({LateLine::Tcp, type, digits});
    for (int type : {2, 3, 11}) out.push_back({LateLine::Serial, type, 6});
    return out;
}

} // namespace

// Records that lose a byte inside them on the way, or gain one (a card that
// asks to pass and a swipe that does not), on every older model at 4, 6 and 8
// digits: read by position, their time or card would be others than the
// controller wrote. Neither is stored; each is named in the error log with
// its text, and the records around them are stored once.
class DamagedRecordTest : public OwedAnswerTest, public ::testing::WithParamInterface<DamageCell> {};

TEST_P(DamagedRecordTest, IsNamedAndNotStored) {
    const DamageCell c = GetParam();
    using Kind = ctlsim::RecordDamage::Kind;
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits,
                                {.recordDamages = {{Kind::LostByte, 1, 13}, {Kind::AddedByte, 2, 8, '7'}}});
    const QDateTime from = site.clock().now().addSecs(-3600);
    // Swipes that do not ask to pass are "k": every model decodes it at every card length.
    // Each damaged one comes behind one of its kind: the short layouts read
    // their dates from the clock, and only the length the door writes
    // records of the kind in tells a byte lost past their card.
    // A record of the door's length that reads is held until the next of
    // its kind: the fifth tells.
    const char kinds[] = {'I', 'I', 'k', 'k', 'I'};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(
            sim->addSwipe("c", {.card = std::to_string(2301 + i), .time = from.addSecs(60 * i), .kind = kinds[i]}));
    collect(d);
    collect(d);
    const QString log = errorLog();
    const std::vector<std::string> records = sim->state("c").records;
    EXPECT_EQ(sim->state("c").readPointer, 5);
    EXPECT_EQ(accessRows(d.doorNo), 3) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    for (int slot : {0, 3, 4})
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID LIKE ?", {"%" + QString::number(2301 + slot)}), 1)
            << slot << "\n" << log.toStdString();
    const std::string lost = std::string(records[1]).erase(12, 1);
    const std::string gained = std::string(records[2]).insert(7, 1, '7');
    EXPECT_EQ(log.count("came on its line damaged"), 2) << log.toStdString();
    // Each named damaged once, with its text (one held first is named held too).
    const auto namedDamaged = [&](const std::string& text) {
        const QStringList all = log.split('\n');
        return std::count_if(all.begin(), all.end(), [&](const QString& l) {
            return l.contains("came on its line damaged") && l.contains(QString::fromStdString(text));
        });
    };
    EXPECT_EQ(namedDamaged(lost), 1) << log.toStdString();
    EXPECT_EQ(namedDamaged(gained), 1) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedRecordTest, ::testing::ValuesIn(damageCells()),
                         [](const ::testing::TestParamInfo<DamageCell>& i) {
                             return std::string(i.param.line == LateLine::Serial ? "Serial" : "Tcp") + "Type" +
                                    std::to_string(i.param.readerType) + "Digits" +
                                    std::to_string(i.param.cardDigits);
                         });

namespace {

using layoutrec::storedSwipes;
using layoutrec::swipeText;

struct LayoutCell {
    LateLine line;
    int readerType, cardDigits, longer;
};

void PrintTo(const LayoutCell& c, std::ostream* os) {
    *os << (c.line == LateLine::Serial ? "Serial" : "Tcp") << c.readerType << "x" << c.cardDigits << "by"
        << c.longer;
}

} // namespace

// A controller whose firmware writes its records a character or two longer
// or shorter than another's, its fields where the layouts read them, on
// every older model at 4, 6 and 8 digits, over TCP and the serial line:
// every record is stored once with the card and time its fields give, and
// nothing is named damaged.
class LayoutRecordTest : public OwedAnswerTest, public ::testing::WithParamInterface<LayoutCell> {};

TEST_P(LayoutRecordTest, EveryRecordIsStoredOnceWithItsCardAndTime) {
    const LayoutCell c = GetParam();
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits);
    bool fed = false;
    const QStringList expected = layoutrec::feed(*sim, "c", c.readerType, c.cardDigits, c.longer,
                                                 site.clock().now().addSecs(-3600), 3, &fed);
    ASSERT_TRUE(fed);
    collect(d);
    collect(d);
    const QString log = errorLog();
    EXPECT_EQ(storedSwipes(d.doorNo), expected.join(';')) << log.toStdString();
    EXPECT_EQ(sim->state("c").readPointer, 3);
    EXPECT_FALSE(log.contains("damaged")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Firmwares, LayoutRecordTest,
    ::testing::Values(LayoutCell{LateLine::Tcp, 1, 4, -2}, LayoutCell{LateLine::Tcp, 2, 8, 1},
                      LayoutCell{LateLine::Tcp, 3, 6, -1}, LayoutCell{LateLine::Tcp, 5, 4, 2},
                      LayoutCell{LateLine::Tcp, 7, 8, -2}, LayoutCell{LateLine::Tcp, 11, 8, 2},
                      LayoutCell{LateLine::Tcp, 13, 6, 1}, LayoutCell{LateLine::Tcp, 2, 6, -2},
                      LayoutCell{LateLine::Tcp, 5, 8, -1}, LayoutCell{LateLine::Tcp, 13, 4, -1},
                      LayoutCell{LateLine::Serial, 3, 4, 1}, LayoutCell{LateLine::Serial, 11, 6, -2},
                      LayoutCell{LateLine::Serial, 2, 8, -1}, LayoutCell{LateLine::Serial, 13, 8, 2},
                      LayoutCell{LateLine::Serial, 1, 6, 2}, LayoutCell{LateLine::Serial, 7, 4, -1}),
    [](const ::testing::TestParamInfo<LayoutCell>& i) {
        return std::string(i.param.line == LateLine::Serial ? "Serial" : "Tcp") + "Type" +
               std::to_string(i.param.readerType) + "Digits" + std::to_string(i.param.cardDigits) +
               (i.param.longer < 0 ? "Shorter" : "Longer") + std::to_string(std::abs(i.param.longer));
    });

namespace {

// The swipes a door's Access rows hold, each as swipeText writes one, sorted.
QStringList storedSorted(const QString& doorNo) {
    QStringList out = storedSwipes(doorNo).split(';', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

struct SwapCell {
    LateLine line;
    int readerType, cardDigits, longer;
    bool restarted;  // a console started after the swap (else the one that collected the old controller)
};

void PrintTo(const SwapCell& c, std::ostream* os) {
    *os << (c.line == LateLine::Serial ? "Serial" : "Tcp") << c.readerType << "x" << c.cardDigits << "by"
        << c.longer << (c.restarted ? "Restarted" : "Running");
}

std::vector<SwapCell> swapCells() {
    std::vector<SwapCell> out;
    for (int type : {2, 5, 11})
        for (int digits : {4, 6, 8})
            for (int longer : {-2, -1, 1, 2}) out.push_back({LateLine::Tcp, type, digits, longer, longer == -1 || longer == 2});
    out.push_back({LateLine::Serial, 2, 8, -2, false});
    out.push_back({LateLine::Serial, 5, 4, 1, true});
    out.push_back({LateLine::Serial, 11, 6, 2, false});
    out.push_back({LateLine::Serial, 11, 8, -1, true});
    return out;
}

} // namespace

// Door 001's controller replaced at its address by one whose firmware
// writes its records a character or two longer or shorter than the old
// one's (fields where the layouts read them), with the console that
// collected the old one running on, or one started after the swap: the new
// controller's thirty records are stored, each once, none is named damaged,
// and the old one's eight stay as they were.
class ReplacedControllerTest : public OwedAnswerTest, public ::testing::WithParamInterface<SwapCell> {
protected:
    void collectAll(const Door& d) {
        for (int i = 0; i < 10; ++i) {
            const ctlsim::ControllerState st = sim->state("c");
            if (i > 0 && st.readPointer >= st.writePointer) return;
            collect(d);
        }
    }
};

TEST_P(ReplacedControllerTest, StoresEveryRecordOfTheNewFirmwareOnce) {
    const SwapCell c = GetParam();
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits);
    bool fed = false;
    const QDateTime from = site.clock().now().addSecs(-7200);
    QStringList expected = layoutrec::feed(*sim, "c", c.readerType, c.cardDigits, 0, from, 8, &fed);
    ASSERT_TRUE(fed);
    collectAll(d);
    ASSERT_EQ(accessRows(d.doorNo), 8) << errorLog().toStdString();
    ASSERT_TRUE(sim->clearMemory("c"));
    expected += layoutrec::feed(*sim, "c", c.readerType, c.cardDigits, c.longer, from.addSecs(3600), 30, &fed);
    ASSERT_TRUE(fed);
    if (c.restarted) {
        // At 6 digits the old controller's records were stored by a console
        // that kept no book of lengths: the new one learns them from the
        // record file.
        if (c.cardDigits == 6) exec("UPDATE DoorCounter SET RecordLengths = NULL");
        restart();
        if (c.line == LateLine::Serial) useSerial();
    }
    collectAll(d);
    const QString log = errorLog();
    expected.sort();
    EXPECT_EQ(storedSorted(d.doorNo), expected) << log.toStdString();
    EXPECT_EQ(sim->state("c").readPointer, 30);
    EXPECT_FALSE(log.contains("came on its line damaged")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(site.path("001damaged.txt")));
}

INSTANTIATE_TEST_SUITE_P(Firmwares, ReplacedControllerTest, ::testing::ValuesIn(swapCells()),
                         [](const ::testing::TestParamInfo<SwapCell>& i) {
                             const SwapCell& c = i.param;
                             return std::string(c.line == LateLine::Serial ? "Serial" : "Tcp") + "Type" +
                                    std::to_string(c.readerType) + "Digits" + std::to_string(c.cardDigits) +
                                    (c.longer < 0 ? "Shorter" : "Longer") + std::to_string(std::abs(c.longer)) +
                                    (c.restarted ? (c.cardDigits == 6 ? "RestartedWithoutBook" : "Restarted")
                                                 : "Running");
                         });

// A record held for its length (a character longer than the door's) comes
// again, as a copy ahead of the controller's next answer: the copy takes
// no answer's place, the whole record behind it is stored once, and the
// held one is decided once, by that record (as long as the door's stored
// records: refused, named and kept), never stored twice.
TEST_F(OwedAnswerTest, ACopyOfAHeldRecordTakesNoAnswersPlace) {
    const Door d = oneOlderDoor(LateLine::Tcp, 2, 8);
    const QDateTime from = site.clock().now().addSecs(-7200);
    bool fed = false;
    layoutrec::feed(*sim, "c", 2, 8, 0, from, 8, &fed);
    ASSERT_TRUE(fed);
    for (int i = 0; i < 4 && sim->state("c").readPointer < sim->state("c").writePointer; ++i) collect(d);
    ASSERT_EQ(accessRows(d.doorNo), 8) << errorLog().toStdString();
    const std::string held = layoutrec::build({.readerType = 2, .cardDigits = 8, .card = layoutrec::digitsOf(4001, 8),
                                               .time = from.addSecs(3600), .count = 0, .longer = 1});
    ASSERT_TRUE(sim->addSwipe("c", {.card = "1", .kind = 'k', .text = held}));
    collect(d);
    collect(d);
    ASSERT_EQ(accessRows(d.doorNo), 8) << errorLog().toStdString();
    const std::string whole = layoutrec::build({.readerType = 2, .cardDigits = 8, .card = layoutrec::digitsOf(4002, 8),
                                                .time = from.addSecs(3720), .count = 0});
    ASSERT_TRUE(sim->addSwipe("c", {.card = "1", .kind = 'k', .text = whole}));
    const qsizetype logFrom = errorLog().size();
    ASSERT_TRUE(sim->sendAfterFrames("net", "01", "\x02" + held + "G\r\n", 1));
    for (int i = 0; i < 3; ++i) collect(d);
    const QString log = errorLog().mid(logFrom);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID LIKE ?", {"%4002"}), 1) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID LIKE ?", {"%4001"}), 0) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(sim->state("c").readPointer, 10);
    EXPECT_FALSE(log.contains("owed no answer")) << log.toStdString();
    const QStringList all = log.split('\n');
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [&](const QString& l) {
                                return l.contains("came on its line damaged") &&
                                       l.contains(QString::fromStdString(held));
                            }),
              1)
        << log.toStdString();
}

namespace {

struct FirstLossCell {
    int readerType, cardDigits;
    bool before;  // the door's record file holds records stored before the console started
};

void PrintTo(const FirstLossCell& c, std::ostream* os) {
    *os << c.readerType << "x" << c.cardDigits << (c.before ? "AfterEarlierRecords" : "FirstEver");
}

// A whole record of layoutrec's at the door's reader type and card length.
std::string wholeRecord(int type, int digits, int card, const QDateTime& t, int count) {
    return layoutrec::build({.readerType = type,
                             .cardDigits = digits,
                             .card = layoutrec::digitsOf(card, digits),
                             .time = t,
                             .count = count});
}

} // namespace

// A console started afresh (its learned lengths gone) whose first record
// lost a byte of its filler on the way, so that its fields still read, with
// whole records behind it; at a door whose record file holds records stored
// before, and at one that never stored any. The whole ones are stored, each
// once, and the damaged one is named with its text, kept in the door's
// damaged.txt and stored nowhere.
class FirstRecordLostAByteTest : public OwedAnswerTest, public ::testing::WithParamInterface<FirstLossCell> {};

TEST_P(FirstRecordLostAByteTest, StoresTheWholeOnesAndNamesTheDamagedOne) {
    const FirstLossCell c = GetParam();
    const Door d = oneOlderDoor(LateLine::Tcp, c.readerType, c.cardDigits);
    const QDateTime from = site.clock().now().addSecs(-7200);
    QStringList expected;
    int card = 2301;
    const auto put = [&](const std::string& text, const QDateTime& t, bool whole) {
        ASSERT_TRUE(sim->addSwipe("c", {.card = "1", .kind = 'k', .text = text}));
        if (whole) expected << swipeText(layoutrec::digitsOf(card, c.cardDigits), t);
        ++card;
    };
    if (c.before) {
        for (int i = 0; i < 3; ++i) put(wholeRecord(c.readerType, c.cardDigits, card, from.addSecs(61 * i), 2 - i), from.addSecs(61 * i), true);
        collect(d);
        ASSERT_EQ(accessRows(d.doorNo), 3) << errorLog().toStdString();
    }
    restart();
    // The first "-" past the fields: 26 with 4 and 6 digits, 41 with 8.
    const QDateTime t = from.addSecs(600);
    const std::string damaged = wholeRecord(c.readerType, c.cardDigits, card, t, 6).erase(c.cardDigits >= 8 ? 40 : 25, 1);
    put(damaged, t, false);
    for (int i = 1; i <= 6; ++i) put(wholeRecord(c.readerType, c.cardDigits, card, t.addSecs(61 * i), 6 - i), t.addSecs(61 * i), true);
    for (int i = 0; i < 4 && sim->state("c").readPointer < sim->state("c").writePointer; ++i) collect(d);
    const QString log = errorLog();
    expected.sort();
    EXPECT_EQ(storedSorted(d.doorNo), expected) << log.toStdString();
    EXPECT_EQ(log.count("came on its line damaged"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromStdString(damaged))) << log.toStdString();
    // As it came: the models asked with "DO" end it at a "G".
    const bool go = c.readerType == 3 || c.readerType == 11;
    const std::string came = damaged + (go || damaged.back() == 'G' ? "" : "G");
    EXPECT_EQ(lines(site.path("001damaged.txt")), QList<QByteArray>{QByteArray::fromStdString(came)});
}

INSTANTIATE_TEST_SUITE_P(Consoles, FirstRecordLostAByteTest,
                         ::testing::Values(FirstLossCell{2, 4, false}, FirstLossCell{2, 8, true},
                                           FirstLossCell{5, 4, true}, FirstLossCell{5, 8, false},
                                           FirstLossCell{11, 4, false}, FirstLossCell{11, 8, true}),
                         [](const ::testing::TestParamInfo<FirstLossCell>& i) {
                             return "Type" + std::to_string(i.param.readerType) + "Digits" +
                                    std::to_string(i.param.cardDigits) +
                                    (i.param.before ? "AfterEarlierRecords" : "FirstEver");
                         });

// A record that lost one byte, or two, at any one place among whole records
// (three whole ones behind each), at types 2, 5 and 11 with 4 and 8 digits
// over TCP: none is stored with a card or time its controller did not
// write, and every whole one is stored once.
class DamagedAtEveryPlaceTest : public OwedAnswerTest, public ::testing::WithParamInterface<ModelCell> {};

TEST_P(DamagedAtEveryPlaceTest, NoRecordIsStoredWithAnotherCardOrTime) {
    const ModelCell c = GetParam();
    const Door d = oneOlderDoor(LateLine::Tcp, c.readerType, c.cardDigits);
    const QDateTime from = site.clock().now().addSecs(-12 * 3600);
    QStringList whole;
    QSet<QString> written;  // every swipe the controller wrote, the damaged ones' too
    int n = 0;
    const auto put = [&](bool damage, int at, int lost) {
        const QDateTime t = from.addSecs(61 * n);
        const std::string card = layoutrec::digitsOf(damage ? 5000 + n : 2301 + n, c.cardDigits);
        std::string text = wholeRecord(c.readerType, c.cardDigits, damage ? 5000 + n : 2301 + n, t, n % 1000);
        if (damage) text.erase(std::size_t(at), std::size_t(lost));
        ASSERT_TRUE(sim->addSwipe("c", {.card = "1", .kind = 'k', .text = text}));
        written << swipeText(card, t);
        if (!damage) whole << swipeText(card, t);
        ++n;
    };
    for (int i = 0; i < 2; ++i) put(false, 0, 0);
    const int length = int(wholeRecord(c.readerType, c.cardDigits, 1, from, 0).size());
    int damagedRecords = 0;
    for (int lost : {1, 2}) {
        for (int at = 0; at + lost <= length; ++at) {
            put(true, at, lost);
            ++damagedRecords;
            for (int i = 0; i < 3; ++i) put(false, 0, 0);
        }
    }
    for (int i = 0; i < 40 && sim->state("c").readPointer < sim->state("c").writePointer; ++i) collect(d);
    ASSERT_EQ(sim->state("c").readPointer, sim->state("c").writePointer);
    const QString log = errorLog();
    const QStringList stored = storedSorted(d.doorNo);
    QStringList foreign;
    for (const QString& s : stored)
        if (!written.contains(s)) foreign << s;
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join("\n").toStdString();
    for (const QString& w : whole) EXPECT_EQ(stored.count(w), 1) << w.toStdString();
    std::cout << "[          ] " << damagedRecords << " damaged records, " << stored.size() - whole.size()
              << " of them stored with the card and time their controller wrote, "
              << log.count("came on its line damaged") << " named damaged\n";
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedAtEveryPlaceTest,
                         ::testing::Values(ModelCell{2, 4}, ModelCell{2, 8}, ModelCell{5, 4}, ModelCell{5, 8},
                                           ModelCell{11, 4}, ModelCell{11, 8}),
                         [](const ::testing::TestParamInfo<ModelCell>& i) {
                             return "Type" + std::to_string(i.param.readerType) + "Digits" +
                                    std::to_string(i.param.cardDigits);
                         });

namespace {

// A record of ctlsim's layouts (text of its own, as the door's controller
// wrote it) at a door with controller address "01".
std::string writtenRecord(int type, int digits, char kind, const std::string& card, const QDateTime& t, int left) {
    return ctlsim::layoutRecord({.card = card, .time = t, .kind = kind},
                                {.address = "01", .readerType = type, .cardDigits = digits, .count = left});
}

// The records a test put into door 001's controller: the swipes they
// were written as, and those that came on the line damaged, as they came.
struct WrittenRecords {
    QSet<QString> swipes;
    QStringList whole;
    QList<std::pair<QString, QString>> damaged;  // as it came, and the swipe it was

    void add(const std::string& card, const QDateTime& t, const std::string& text, bool isDamaged) {
        swipes << swipeText(card, t);
        if (isDamaged) damaged << std::pair{QString::fromStdString(text), swipeText(card, t)};
        else whole << swipeText(card, t);
    }
    // No row of the door holds a card or time its controller did not
    // write, each whole record is stored once, and each damaged one not
    // stored is named: in the error log, an error-data log or the door's
    // damaged.txt. Returns the rows stored of damaged records.
    qsizetype expectStoredOrNamed(kva::test::TestSite& site, const QString& log) const {
        const QStringList stored = storedSorted("001");
        QStringList foreign;
        for (const QString& s : stored)
            if (!swipes.contains(s)) foreign << s;
        EXPECT_TRUE(foreign.isEmpty()) << "made up: " << foreign.join(", ").toStdString() << "\n" << log.toStdString();
        for (const QString& w : whole) EXPECT_EQ(stored.count(w), 1) << w.toStdString() << "\n" << log.toStdString();
        QString named = log;
        for (const QString& name : {site.clock().now().toString("yyyyMM") + "/errData.log", QString("errData.log"),
                                    QString("001damaged.txt")}) {
            QFile f(site.path(name));
            if (f.open(QIODevice::ReadOnly)) named += QString::fromLatin1(f.readAll());
        }
        for (const auto& [text, swipe] : damaged)
            EXPECT_TRUE(named.contains(text) || stored.contains(swipe))
                << "neither stored nor named: " << text.toStdString() << "\n" << log.toStdString();
        return stored.size() - whole.size();
    }
};

struct AlikeCase {
    const char* name;
    int readerType;
    char kind;       // of the records that lose bytes ("k" swipes, "I" cards that ask to pass)
    int at, lost;    // the bytes each loses: `lost` from position `at` (counted from 1)
    int inARow;      // records in a row that lose them alike
    int secondsApart;
    int daysBack = 0;             // the first record's day, before the console's
    QTime from = QTime(6, 0, 25);  // and its time
    int cardDigits = 4;
    bool between = false;  // a whole record of the other kind after each damaged one
};

void PrintTo(const AlikeCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Records of one kind in a row that lose the same bytes on the way at a
// 4-digit door of type 2 or 5 between whole records of both kinds: two or
// three records of one new length, whose fields read another card, another
// year or a minute a little off. None is stored with a card or time its
// controller did not write; each not stored is named and kept; every whole
// record is stored once.
class DamagedAlikeTest : public OwedAnswerTest, public ::testing::WithParamInterface<AlikeCase> {};

TEST_P(DamagedAlikeTest, NoneConfirmsAnother) {
    const AlikeCase c = GetParam();
    const Door d = oneOlderDoor(LateLine::Tcp, c.readerType, c.cardDigits);
    QDateTime t(site.clock().now().date().addDays(-c.daysBack), c.from);
    WrittenRecords written;
    int card = 100;
    const auto put = [&](char kind, bool damage) {
        const std::string digits = layoutrec::digitsOf(card, c.cardDigits);
        std::string text = writtenRecord(c.readerType, c.cardDigits, kind, digits, t, 99 - card % 100);
        if (damage) text.erase(std::size_t(c.at - 1), std::size_t(c.lost));
        ASSERT_TRUE(sim->addSwipe("c", {.card = digits, .time = t, .kind = kind, .text = text}));
        written.add(digits, t, text, damage);
        card += 10;
        t = t.addSecs(c.secondsApart);
    };
    const char other = c.kind == 'I' ? 'k' : 'I';
    for (int i = 0; i < 4; ++i) put(i % 2 ? c.kind : other, false);
    for (int i = 0; i < c.inARow; ++i) {
        put(c.kind, true);
        if (c.between) put(other, false);
    }
    for (int i = 0; i < 4; ++i) put(i % 2 ? other : c.kind, false);
    for (int i = 0; i < 6 && sim->state("c").readPointer < sim->state("c").writePointer; ++i) collect(d);
    ASSERT_EQ(sim->state("c").readPointer, sim->state("c").writePointer);
    written.expectStoredOrNamed(site, errorLog());
}

INSTANTIATE_TEST_SUITE_P(
    Losses, DamagedAlikeTest,
    ::testing::Values(AlikeCase{"Type2RequestsLoseTheirHour", 2, 'I', 27, 2, 2, 120},
                      AlikeCase{"Type5RequestsLoseTheirHour", 5, 'I', 27, 2, 2, 120},
                      AlikeCase{"Type2RequestsLoseTheirHourFourTimes", 2, 'I', 27, 2, 4, 120},
                      // Cards 1400 and 1500 in the year 2060.
                      AlikeCase{"Type2SwipesLoseACardDigit", 2, 'k', 6, 1, 2, 61, 3, QTime(10, 8, 21)},
                      AlikeCase{"Type5SwipesLoseTheirYear", 5, 'k', 12, 2, 2, 61},
                      AlikeCase{"Type2SwipesLoseAMinuteDigitThrice", 2, 'k', 23, 1, 3, 61},
                      AlikeCase{"Type5RequestsLoseAMinuteDigitThrice", 5, 'I', 31, 1, 3, 61},
                      AlikeCase{"Type2RequestsLoseTheirHourBetweenSwipes", 2, 'I', 27, 2, 3, 61, 0, QTime(6, 0, 25), 4, true}),
    [](const ::testing::TestParamInfo<AlikeCase>& i) { return std::string(i.param.name); });

namespace {

struct RandomLossCell {
    int readerType, cardDigits;
    int percent;       // of the records that lose one or two bytes
    char damagedKind;  // the kind whose records lose them ("k", "I"; 0: both)
    unsigned seed;
};

void PrintTo(const RandomLossCell& c, std::ostream* os) {
    *os << c.readerType << "x" << c.cardDigits << " " << c.percent << "% " << (c.damagedKind ? c.damagedKind : '*')
        << " seed " << c.seed;
}

std::vector<RandomLossCell> randomLossCells() {
    // A seed of its own a cell, the same every run.
    unsigned seed = 165;
    std::vector<RandomLossCell> out;
    for (int type : {2, 5, 11})
        for (int digits : {4, 8})
            for (int percent : {1, 5, 20})
                for (char kind : {'\0', 'k', 'I'}) out.push_back({type, digits, percent, kind, seed += 7919});
    return out;
}

} // namespace

// A converter that loses one or two bytes at random places in 1, 5 or 20 %
// of the records it carries (of both kinds, or of one kind alone), at types
// 2, 5 and 11 with 4 and 8 digits over TCP: "k" swipes and "I" cards that
// ask to pass, a half to two and a half minutes apart. No row is stored
// with a card or time its controller did not write, every whole record is
// stored once, and every record not stored is named and kept.
class RandomLossTest : public OwedAnswerTest, public ::testing::WithParamInterface<RandomLossCell> {};

TEST_P(RandomLossTest, StoresNoCardOrTimeItsControllerDidNotWrite) {
    const RandomLossCell c = GetParam();
    const Door d = oneOlderDoor(LateLine::Tcp, c.readerType, c.cardDigits);
    std::mt19937 rng(c.seed);
    constexpr int kRecords = 100;
    QDateTime t = site.clock().now().addSecs(-4 * 3600);
    WrittenRecords written;
    for (int i = 0; i < kRecords; ++i) {
        const char kind = rng() % 3 == 0 ? 'I' : 'k';
        const std::string card = layoutrec::digitsOf(long(rng() % 100000000), c.cardDigits);
        std::string text = writtenRecord(c.readerType, c.cardDigits, kind, card, t, kRecords - 1 - i);
        // The door's first records and its last come whole.
        const bool damage = i >= 3 && i < kRecords - 3 && (c.damagedKind == 0 || c.damagedKind == kind) &&
                            int(rng() % 100) < c.percent;
        if (damage)
            for (int lost = 1 + int(rng() % 2); lost > 0; --lost) text.erase(rng() % text.size(), 1);
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .time = t, .kind = kind, .text = text}));
        written.add(card, t, text, damage);
        t = t.addSecs(30 + int(rng() % 120));
    }
    for (int i = 0; i < 8 && sim->state("c").readPointer < sim->state("c").writePointer; ++i) collect(d);
    ASSERT_EQ(sim->state("c").readPointer, sim->state("c").writePointer);
    const qsizetype storedDamaged = written.expectStoredOrNamed(site, errorLog());
    std::cout << "[          ] " << written.damaged.size() << " of " << kRecords << " records damaged, "
              << storedDamaged << " of them stored with the card and time written\n";
}

INSTANTIATE_TEST_SUITE_P(Converters, RandomLossTest, ::testing::ValuesIn(randomLossCells()),
                         [](const ::testing::TestParamInfo<RandomLossCell>& i) {
                             const RandomLossCell& c = i.param;
                             return "Type" + std::to_string(c.readerType) + "Digits" + std::to_string(c.cardDigits) +
                                    "Lose" + std::to_string(c.percent) + "Percent" +
                                    (c.damagedKind == 'k' ? "OfSwipes" : c.damagedKind == 'I' ? "OfRequests" : "OfAll");
                         });

namespace {

// A type-2 record of 8-digit cards as a firmware of its own writes it: 43
// characters and its "G" (no "*"), as "01D9010000001895925500002304020707560001149G".
std::string shortFirmwareRecord(const std::string& card, const QDateTime& t, int count) {
    return "01D901000000" + card + "0000" + t.toString("yyMMdd").toStdString() + "07" +
           t.toString("HHmm").toStdString() + layoutrec::digitsOf(count, 4) + "149G";
}

} // namespace

// Thirty records of that firmware at a type-2 door with 8-digit cards over
// TCP: thirty stored, each once. Then one that lost a byte in its card and
// one that gained a digit in its minute (it still reads as a time, a minute
// later: only the length the door writes tells it) are named, kept in the
// door's damaged.txt and not stored; the record behind them is.
TEST_F(OwedAnswerTest, EveryRecordOfAFirmwareOfItsOwnIsStoredOnce) {
    const Door d = oneOlderDoor(LateLine::Tcp, 2, 8);
    const QDateTime from = site.clock().now().addSecs(-7200);
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
        const std::string card = std::to_string(18959255 + i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .text = shortFirmwareRecord(card, from.addSecs(60 * i), 29 - i)}));
        expected << swipeText(card, from.addSecs(60 * i));
    }
    collect(d);
    EXPECT_EQ(accessRows(d.doorNo), 30) << errorLog().toStdString();
    EXPECT_EQ(storedSwipes(d.doorNo), expected.join(';'));
    EXPECT_FALSE(errorLog().contains("damaged")) << errorLog().toStdString();

    const QDateTime later = from.addSecs(3600);
    const std::string lost = std::string(shortFirmwareRecord("20000001", later, 2)).erase(14, 1);
    const std::string gained = std::string(shortFirmwareRecord("20000002", later, 1)).insert(34, 1, '5');
    for (const std::string& text : {lost, gained}) ASSERT_TRUE(sim->addSwipe("c", {.card = "2", .text = text}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "20000003", .text = shortFirmwareRecord("20000003", later, 0)}));
    collect(d);
    const QString log = errorLog();
    EXPECT_EQ(accessRows(d.doorNo), 31) << log.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE ID = '20000003'"), 1);
    EXPECT_EQ(log.count("came on its line damaged"), 2) << log.toStdString();
    EXPECT_EQ(lines(site.path("001damaged.txt")),
              (QList<QByteArray>{QByteArray::fromStdString(lost), QByteArray::fromStdString(gained)}));
    EXPECT_EQ(sim->state("c").readPointer, 33);
}

// A door set to other cards than its controller writes (6 digits for its
// 8-digit records): none of its records can be read. Each is named and
// kept, and status panel 1 says once that the door's records cannot be
// read, until a record of it is stored.
TEST_F(OwedAnswerTest, ADoorNoneOfWhoseRecordsCanBeReadIsSaidOnThePanel) {
    const Door d = oneOlderDoor(LateLine::Tcp, 2, 6);
    const QDateTime from = site.clock().now().addSecs(-7200);
    for (int i = 0; i < 4; ++i) {
        const std::string card = std::to_string(18959255 + i);
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .text = shortFirmwareRecord(card, from.addSecs(60 * i), 3 - i)}));
    }
    const auto panelSays = [this] {
        const auto st = obs.statuses();
        for (auto it = st.rbegin(); it != st.rend(); ++it)
            if (it->panel == 1) return it->text.contains("Door 001: none of its records can be read");
        return false;
    };
    collect(d);
    collect(d);
    QString log = errorLog();
    EXPECT_EQ(accessRows(d.doorNo), 0);
    EXPECT_EQ(log.count("came on its line damaged"), 4) << log.toStdString();
    EXPECT_EQ(lines(site.path("001damaged.txt")).size(), 4);
    EXPECT_TRUE(panelSays());
    EXPECT_EQ(log.count("Door 001: none of its records can be read"), 1) << log.toStdString();

    exec("UPDATE Door SET CardDigits = 8 WHERE DoorNo = '001'");
    ASSERT_TRUE(sim->addSwipe("c", {.card = "20000001", .text = shortFirmwareRecord("20000001", from, 0)}));
    collect(d);
    EXPECT_EQ(accessRows(d.doorNo), 1) << errorLog().toStdString();
    EXPECT_FALSE(panelSays());
}

namespace {

struct StallAtEndCase {
    LateLine line;
    int readerType;
    int cardDigits;
    const char* name;
};

void PrintTo(const StallAtEndCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// A converter that stalls 3 s before the last byte of each of its
// controller's answers (records, the answer that none is left, the
// acknowledgement of an online answer), everything behind it waiting and
// nothing reordered: the answers to the requests sent meanwhile come long
// after the waits for them. Six swipes, cards asking to pass (valid and
// not) among plain ones, polled online a second apart: every record is
// stored once, none is written off and lost, and no card gets the answer
// decided for another.
class StallBeforeAnswersEndTest : public FrameLibraryTest, public ::testing::WithParamInterface<StallAtEndCase> {};

TEST_P(StallBeforeAnswersEndTest, StoresEveryRecordOnce) {
    const StallAtEndCase c = GetParam();
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits, {.lastByteMs = 3000}, true);
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {d.doorNo});
    constexpr int kSwipes = 6;
    std::vector<std::string> asking;
    std::set<std::string> open;
    const QDateTime at = site.clock().now().addSecs(-900);
    for (int i = 0; i < kSwipes; ++i) {
        const std::string card = std::to_string((c.cardDigits == 4 ? 1000 : 10000000) + i);
        const char kind = i % 3 == 2 ? (c.cardDigits == 4 && c.readerType != 5 ? 'k' : 'D') : 'I';
        if (kind == 'I') asking.push_back(card);
        if (i % 3 == 0) {
            open.insert(card);
            const QString id = QString::fromStdString(card).rightJustified(c.cardDigits, '0');
            exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
            exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {id});
        }
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .time = at.addSecs(60 * i), .kind = kind}));
    }
    const std::string on = c.line == LateLine::Serial ? "com" : "net";
    const QString log = pollUntilStored(d.doorNo, kSwipes, on, 60);
    EXPECT_EQ(sim->state("c").readPointer, kSwipes);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
    EXPECT_FALSE(log.contains("came on its line damaged")) << log.toStdString();
    expectAnsweredOrNamed(sim->state("c"), d.doorNo, asking, log, open);
}

INSTANTIATE_TEST_SUITE_P(Converters, StallBeforeAnswersEndTest,
                         ::testing::Values(StallAtEndCase{LateLine::Tcp, 11, 8, "Type11Tcp"},
                                           StallAtEndCase{LateLine::Tcp, 5, 8, "Type5Tcp"},
                                           StallAtEndCase{LateLine::Tcp, 2, 4, "Type2TcpFourDigits"},
                                           StallAtEndCase{LateLine::Serial, 11, 8, "Type11Serial"},
                                           StallAtEndCase{LateLine::Serial, 5, 8, "Type5Serial"},
                                           StallAtEndCase{LateLine::Serial, 2, 8, "Type2Serial"}),
                         [](const ::testing::TestParamInfo<StallAtEndCase>& i) { return std::string(i.param.name); });

// A controller answers a request 700 ms late, after the request was sent
// again, and its answer to the request sent again follows 2.5 s later
// still: past the wait for it (type 11), so that request is written off as
// unheard and the door's turn ends, and the record comes on the line or
// the converter's connection before the door's next request. It is the controller's answer
// all the same: every record is stored once, and none is lost unnamed.
TEST_P(StallBeforeAnswersEndTest, ARecordForARequestWrittenOffIsStored) {
    const StallAtEndCase c = GetParam();
    ctlsim::Faults late;
    late.lateAnswers = {1};
    late.lateAnswerMs = 700;
    late.lateAnswerGapMs = 2500;
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits, late, true);
    constexpr int kSwipes = 6;
    const QDateTime at = site.clock().now().addSecs(-900);
    for (int i = 0; i < kSwipes; ++i)
        ASSERT_TRUE(sim->addSwipe(
            "c", {.card = std::to_string((c.cardDigits == 4 ? 1000 : 10000000) + i), .time = at.addSecs(60 * i)}));
    const QString log = pollUntilStored(d.doorNo, kSwipes, c.line == LateLine::Serial ? "com" : "net", 30);
    EXPECT_EQ(sim->state("c").readPointer, kSwipes);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(namedAsLost(log), 0) << log.toStdString();
}

// A request written off as unheard that its controller heard after all,
// its record coming 4.3 s behind the answer before it (type 11 over TCP),
// where the console ends before that record comes: its connection goes with
// it, and the record with that. The console started after it names the
// record as one that may be lost, and stores every other record once.
TEST_F(FrameLibraryTest, ARecordForARequestWrittenOffIsNamedWhenTheConsoleEnds) {
    ctlsim::Faults late;
    late.lateAnswers = {1};
    late.lateAnswerMs = 700;
    late.lateAnswerGapMs = 4300;
    const Door d = oneOlderDoor(LateLine::Tcp, 11, 8, late, true);
    constexpr int kSwipes = 6;
    const QDateTime at = site.clock().now().addSecs(-900);
    for (int i = 0; i < kSwipes; ++i)
        ASSERT_TRUE(sim->addSwipe("c", {.card = std::to_string(10000000 + i), .time = at.addSecs(60 * i)}));
    pollOnline();
    ASSERT_TRUE(errorLog().contains("went unheard")) << errorLog().toStdString();
    restart();
    const QString log = pollUntilStored(d.doorNo, kSwipes, "net", 12);
    EXPECT_EQ(sim->state("c").readPointer, kSwipes);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes - 1) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(namedAsLost(log), 1) << log.toStdString();
}

// The same written-off request where every swipe is a valid card that asks
// to pass, its record coming 2.5 to 5.5 s behind (at 4.3 s, were the door
// asked again after a second, within the first wait of that request): read
// after the door's next request went out, it would be that request's answer
// or the written-off one's, and nothing the controller sends tells which.
// With a receive time-out of 200 ms several requests go out while the first
// answer is late, the controller answers each in turn that far apart, and
// the last comes long after the first. No card gets the answer decided for
// another: each is answered once or named.
class WrittenOffCardTest : public FrameLibraryTest,
                           public ::testing::WithParamInterface<std::tuple<StallAtEndCase, int, int>> {};

TEST_P(WrittenOffCardTest, GetsNoOtherCardsAnswer) {
    const auto [c, gapMs, receiveTimeoutMs] = GetParam();
    ctlsim::Faults late;
    late.lateAnswers = {1};
    late.lateAnswerMs = 700;
    late.lateAnswerGapMs = gapMs;
    const Door d = oneOlderDoor(c.line, c.readerType, c.cardDigits, late, true);
    if (receiveTimeoutMs > 0) exec("UPDATE Door SET RevTimeOut = ?", {receiveTimeoutMs});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {d.doorNo});
    constexpr int kSwipes = 6;
    std::vector<std::string> cards;
    const QDateTime at = site.clock().now().addSecs(-900);
    for (int i = 0; i < kSwipes; ++i) {
        const std::string card = std::to_string(10000000 + i);
        cards.push_back(card);
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {QString::fromStdString(card)});
        exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {QString::fromStdString(card)});
        ASSERT_TRUE(sim->addSwipe("c", {.card = card, .time = at.addSecs(60 * i), .kind = 'I'}));
    }
    const std::string on = c.line == LateLine::Serial ? "com" : "net";
    const QString log = pollUntilStored(d.doorNo, kSwipes, on, 30);
    EXPECT_EQ(accessRows(d.doorNo), kSwipes) << log.toStdString();
    EXPECT_EQ(doubles(d.doorNo), 0);
    expectAnsweredOrNamed(sim->state("c"), d.doorNo, cards, log, {cards.begin(), cards.end()});
}

std::string writtenOffCellName(const ::testing::TestParamInfo<std::tuple<StallAtEndCase, int, int>>& i) {
    const int timeoutMs = std::get<2>(i.param);
    return std::string(std::get<0>(i.param).name) + "After" + std::to_string(std::get<1>(i.param)) + "ms" +
           (timeoutMs > 0 ? "Waiting" + std::to_string(timeoutMs) + "ms" : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, WrittenOffCardTest,
    ::testing::Combine(::testing::Values(StallAtEndCase{LateLine::Tcp, 11, 8, "Type11Tcp"},
                                         StallAtEndCase{LateLine::Serial, 11, 8, "Type11Serial"}),
                       ::testing::Values(2500, 3500, 4300, 4500, 5500), ::testing::Values(0)),
    writtenOffCellName);
INSTANTIATE_TEST_SUITE_P(
    ShortWaits, WrittenOffCardTest,
    ::testing::Combine(::testing::Values(StallAtEndCase{LateLine::Tcp, 11, 8, "Type11Tcp"},
                                         StallAtEndCase{LateLine::Serial, 11, 8, "Type11Serial"},
                                         StallAtEndCase{LateLine::Tcp, 5, 8, "Type5Tcp"}),
                       ::testing::Values(3250, 5500), ::testing::Values(200)),
    writtenOffCellName);

namespace {

struct BusyHubCase {
    LateLine line;
    // Every controller's first record comes 1.5 s late; else only door
    // 001's, every fifth of its records 2.5 s late.
    bool firstLate;
    const char* name;
};

void PrintTo(const BusyHubCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Eight online doors on one line (a serial hub, a channel each, or one
// converter), valid cards asking to pass while the console polls. A
// controller busy with a late answer hears none of the requests sent
// meanwhile, and they are written off as unheard once nothing comes for
// them. Only a card in a late answer itself may be refused (the requests
// sent behind it were still out), no more than the release before refused:
// at the door whose every fifth record is late, with a card every 3.5 s,
// at most those three of its fifteen cards; with each door's first record
// late, and its next card 3.5 s behind, at most that first card a door; at
// every other door none. Every record is stored once, and no card gets
// another card's answer.
class BusyHubTest : public FrameLibraryTest, public ::testing::WithParamInterface<BusyHubCase> {};

TEST_P(BusyHubTest, RefusesOnlyTheCardInALateAnswer) {
    const BusyHubCase c = GetParam();
    const bool serial = c.line == LateLine::Serial;
    const std::string on = serial ? "com" : "net";
    const std::vector<int> types = c.firstLate ? std::vector<int>{11, 5, 3, 2, 1, 6, 7, 11}
                                               : std::vector<int>{5, 11, 5, 11, 5, 11, 5, 11};
    // How many cards door i gets, and when its k-th is swiped (ms from the
    // start): with each first record late, a door's cards begin 16 s after
    // the door's before it, so that each late first record comes in a pass
    // of its own; else a card every 3.5 s at the late door and fewer at the
    // others (each answer holds the line two seconds).
    const auto cardsOf = [&](std::size_t i) { return c.firstLate ? 4 : i == 0 ? 15 : 3; };
    const auto swipedAt = [&](std::size_t i, int k) -> qint64 {
        if (c.firstLate) return 500 + 16000 * qint64(i) + 3500 * k;
        return i == 0 ? 500 + 3500 * k : 2000 + 2000 * qint64(i) + 17500 * k;
    };
    std::vector<ctlsim::ControllerConfig> controllers;
    std::vector<Door> doors;
    std::vector<std::vector<std::string>> cards(types.size());
    std::vector<std::set<std::string>> late(types.size());  // the cards handed out in a late answer
    for (std::size_t i = 0; i < types.size(); ++i) {
        const int digits = i / 2 % 2 ? 8 : 4;
        ctlsim::Faults faults;
        faults.deafWhileLate = true;
        if (c.firstLate) {
            faults.lateAnswers = {0};
            faults.lateAnswerMs = 1500;
        } else if (i == 0) {
            faults.lateAnswers = {4, 9, 14};
            faults.lateAnswerMs = 2500;
        }
        const std::string name = "c" + std::to_string(i);
        const std::string address = "0" + std::to_string(i + 1);
        controllers.push_back({.name = name, .line = on, .address = address, .readerType = types[i],
                               .cardDigits = digits, .channel = serial ? int(i) : -1, .faults = faults});
        doors.push_back({.doorNo = "00" + QString::number(i + 1), .address = QString::fromStdString(address),
                         .readerType = types[i], .cardDigits = digits, .ip = serial ? "" : "127.0.0.1",
                         .channel = serial ? QString("%1A").arg(i, 2, 10, QChar('0')) : QString()});
        for (int k = 0; k < cardsOf(i); ++k) {
            const std::string card = std::to_string((digits == 4 ? 1000 : 10000000) + 100 * int(i) + k);
            cards[i].push_back(card);
            for (const long slot : faults.lateAnswers)
                if (slot == k) late[i].insert(card);
        }
    }
    startSim(controllers, serial ? 38400 : 0, true);
    if (serial) {
        useSerial();
        link->setComInterface("422");
    } else {
        useTcp();
    }
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    const qint64 start = site.clock().monotonicMs();
    qint64 last = start;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        addDoor(doors[i]);
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {doors[i].doorNo});
        for (int k = 0; k < cardsOf(i); ++k) {
            const QString id = QString::fromStdString(cards[i][k]);
            exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
            exec("INSERT INTO Employee (ID, Name) VALUES (?, 'Ann')", {id});
            const qint64 at = start + swipedAt(i, k);
            last = qMax(last, at);
            ASSERT_TRUE(sim->planSwipe(controllers[i].name, {.card = cards[i][k], .kind = 'I'}, at));
        }
    }
    const auto allIn = [&] {
        for (std::size_t i = 0; i < doors.size(); ++i)
            if (accessRows(doors[i].doorNo) < cardsOf(i)) return false;
        return sim->repliesWaiting(on) == 0;
    };
    // The polling timer's passes, a second apart, until every card is in.
    while (site.clock().monotonicMs() < last || (!allIn() && site.clock().monotonicMs() < last + 120000)) {
        pollOnline();
        betweenPasses();
    }
    pollOnline();
    const QString log = errorLog();
    for (std::size_t i = 0; i < doors.size(); ++i) {
        SCOPED_TRACE(doors[i].doorNo.toStdString());
        EXPECT_EQ(accessRows(doors[i].doorNo), cardsOf(i)) << log.toStdString();
        EXPECT_EQ(doubles(doors[i].doorNo), 0);
        expectAnsweredOrNamed(sim->state(controllers[i].name), doors[i].doorNo, cards[i], log,
                              {cards[i].begin(), cards[i].end()});
        const QList<qlonglong> refused = namedUnanswered(log, doors[i].doorNo);
        for (const qlonglong card : refused)
            EXPECT_TRUE(late[i].count(std::to_string(card))) << card << " refused\n" << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, BusyHubTest,
                         ::testing::Values(BusyHubCase{LateLine::Serial, false, "SerialEveryFifthLate"},
                                           BusyHubCase{LateLine::Tcp, false, "TcpEveryFifthLate"},
                                           BusyHubCase{LateLine::Serial, true, "SerialFirstLate"},
                                           BusyHubCase{LateLine::Tcp, true, "TcpFirstLate"}),
                         [](const ::testing::TestParamInfo<BusyHubCase>& i) { return std::string(i.param.name); });
