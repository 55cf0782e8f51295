// Collection end to end: polling passes against the controller simulator
// over TCP and over a pseudo-terminal, on the fake clock.
#include "ctlsim/simulator.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linkobserver.h"
#include "platform/settings.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "gatemind/collection/sequence.h"
#include "gatemind/records/swipebatch.h"
#include "gatemind/records/tabletext.h"
#include "platform/errorlog.h"
#include "tests/support/dbpace.h"
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace gm;
using rectest::DoorSpec;
using rectest::RecordsTest;

namespace {

enum class Line { Tcp, Pty };

// Records every call; can act once on the first swipe.
class Observer : public RecordingObserver {
public:
    std::function<void()> onFirstSwipe;
    void swipe(const SwipeRow& row) override {
        RecordingObserver::swipe(row);
        if (onFirstSwipe) {
            auto f = std::move(onFirstSwipe);
            onFirstSwipe = nullptr;
            f();
        }
    }
};

constexpr int kComPort = 7;
const char* const kHost = "127.0.0.1";

} // namespace

class CollectionTest : public RecordsTest, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
        Module1::ReleaseFrameBuilder();
        Module1::ResetSequences();
        link = std::make_unique<Link>(&obs);
    }
    void TearDown() override {
        link.reset();
        sim.reset();
        qunsetenv("KVA_CTL_PORT");
        qunsetenv(qPrintable(QString("KVA_COM%1").arg(kComPort)));
    }

    bool tcp() const { return GetParam() == Line::Tcp; }

    // Starts the simulator with these controllers on the line under test and
    // points the link at it.
    void start(std::vector<ctlsim::ControllerConfig> controllers) {
        ctlsim::SimConfig cfg;
        if (tcp()) cfg.addTcpLine("line", kHost, 0);
        else cfg.addPtyLine("line");
        for (auto& c : controllers) {
            c.line = "line";
            cfg.addController(c);
        }
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        if (tcp()) {
            qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("line").port));
            exec("INSERT INTO IPAddress (IPAddress, Description) VALUES (?, 'controllers')", {kHost});
            link->setCommMode(3);
            run([](JobContext& ctx) { ASSERT_TRUE(Module1::ConnectAll(ctx)); });
        } else {
            qputenv(qPrintable(QString("KVA_COM%1").arg(kComPort)), QByteArray::fromStdString(sim->ptyPath("line")));
            link->setCommMode(1);
            run([](JobContext& ctx) { ASSERT_TRUE(Module1::OpenPort(ctx, kComPort)); });
        }
    }

    // On the serial line a door has no IP address: one with an address is on TCP/IP.
    DoorSpec door(const QString& doorNo, const QString& address, int type, int digits) const {
        return {.doorNo = doorNo, .address = address, .readerType = type, .cardDigits = digits,
                .ip = tcp() ? kHost : QString()};
    }

    void run(const std::function<void(JobContext&)>& fn) {
        const quint64 id = link->submit("test", [&fn](JobContext& c) { fn(c); });
        ASSERT_TRUE(link->waitFor(id, kva::test::longEnough()));
    }
    // One polling pass with continuous polling on.
    void pollOnce() {
        link->setAutoRev(true);
        run([this](JobContext& ctx) {
            SwipeContext sc{&ctx, settings};
            Module1::PollDoors(ctx, sc);
        });
        link->setAutoRev(false);
    }

    int framesTo(const std::string& controller, const std::string& command, char lead) const {
        int n = 0;
        for (const auto& f : sim->state(controller).frames)
            if (f.command == command && f.lead == lead) ++n;
        return n;
    }
    int sendsInTrace(const QByteArray& frameText) const {
        int n = 0;
        for (const QByteArray& l : lines(kva::appClock().now().toString("yyyyMMdd") + "-SendCommand.txt"))
            if (l.contains("-[Output]-" + frameText)) ++n;
        return n;
    }
    QString errorLog() const {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int doorState(const QString& doorNo) {
        return rows("SELECT State FROM DoorConnect WHERE DoorNo = ?", {doorNo}).value(0).value(0).toInt();
    }

    Observer obs;
    std::unique_ptr<Link> link;
    std::unique_ptr<ctlsim::Simulator> sim;
    SwipeSettings settings;
};

TEST_P(CollectionTest, AnOlderControllersFiftyRecordsInOnePass) {
    DoorSpec d = door("001", "01", 5, 6);
    d.ant = 0;
    addDoor(d);
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6}});
    const QDateTime day1(QDate(2026, 1, 3), QTime(8, 0));
    for (int i = 0; i < 50; ++i) {
        const QString card = QString("1000%1").arg(i, 2, 10, QChar('0'));
        if (i % 2 == 0) addEmployee(card, QString("Emp %1").arg(i), QString("E%1").arg(i), "Ops");
        const QDateTime t = i < 25 ? day1.addSecs(60 * i) : day1.addDays(1).addSecs(60 * i);
        ASSERT_TRUE(sim->addSwipe("d1", {.card = card.toStdString(), .time = t, .kind = 'D', .status = "00"}));
    }
    const std::vector<std::string> held = sim->state("d1").records;
    ASSERT_EQ(held.size(), 50u);
    settings.files.UseDateFile = true;
    settings.files.UseFormatTA = true;
    settings.files.UseDateFileTA = true;
    settings.files.layout.CheckCardNo = true;
    settings.files.layout.CheckTxtDate = true;
    // This controller forgets a record once it is handed out: each is in the
    // door's original file before it is stored (a door's first record ever
    // is stored with the one after it, which tells its length).
    int seen = 0, notOnFile = 0;
    SwipeBatch::setTestHook([&](SwipeBatch::Point p, const QString& doorNo, int) {
        if (p != SwipeBatch::Point::BeforeInsert) return;
        ++seen;
        if (lines(doorNo + "original.txt").size() < seen) ++notOnFile;
    });

    pollOnce();
    SwipeBatch::setTestHook(nullptr);
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(notOnFile, 0);

    EXPECT_EQ(framesTo("d1", "DO", '\x05'), 51); // one request per record and the last "none left"
    const auto access = rows("SELECT * FROM Access ORDER BY serial");
    ASSERT_EQ(access.size(), 50);
    EXPECT_EQ(count("History"), 50);
    const auto live = obs.swipes();
    ASSERT_EQ(live.size(), 50);
    QList<QByteArray> raw;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const QSqlRecord& a = access[i];
        const QString card = QString("1000%1").arg(i, 2, 10, QChar('0'));
        const QDateTime t = i < 25 ? day1.addSecs(60 * i) : day1.addDays(1).addSecs(60 * i);
        EXPECT_EQ(a.value("ID").toString(), card);
        EXPECT_EQ(a.value("Name").toString(), i % 2 == 0 ? QString("Emp %1").arg(i) : QString());
        EXPECT_EQ(a.value("EmpID").toString(), i % 2 == 0 ? QString("E%1").arg(i) : QString());
        EXPECT_EQ(a.value("CarNo").toString(), i % 2 == 0 ? QString("Ops") : QString());
        EXPECT_EQ(a.value("DoorNo").toString(), "001");
        EXPECT_EQ(a.value("DoorDsc").toString(), "Lobby");
        EXPECT_EQ(a.value("Date").toString(), t.toString("yyyy-MM-dd HH:mm:00"));
        EXPECT_EQ(a.value("Status").toString(), Module1::GetWord(336));
        EXPECT_EQ(a.value("in_out").toString(), "in");
        EXPECT_EQ(a.value("AnT").toInt(), 0);
        EXPECT_EQ(live[i].card, card);
        EXPECT_EQ(live[i].dateText, t.toString("yyyy/MM/dd HH:mm"));
        EXPECT_EQ(live[i].recordsLeft, QString("%1").arg(49 - i, 4, 10, QChar('0')));
        raw << QByteArray::fromStdString(held[std::size_t(i)]) + "G";
    }
    EXPECT_EQ(lines("savefile.txt"), raw);
    EXPECT_EQ(lines("Backup/20260103.txt"), raw.mid(0, 25));
    EXPECT_EQ(lines("Backup/20260104.txt"), raw.mid(25));
    EXPECT_EQ(lines("1original.txt").size(), 0);
    EXPECT_EQ(lines("001original.txt"), raw);
    const QList<QByteArray> ta = lines("savefileTA.txt");
    ASSERT_EQ(ta.size(), 50);
    EXPECT_EQ(ta[7].mid(2, 7), "100007,");
    EXPECT_EQ(ta[30].mid(27, 11), "2026/01/04,");
    EXPECT_EQ(lines("TA/20260103.txt"), ta.mid(0, 25));
    EXPECT_EQ(lines("TA/20260104.txt"), ta.mid(25));
    EXPECT_EQ(doorState("001"), 1);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Rev", "GetCounter001"), "50");
    EXPECT_EQ(rows("SELECT GetCounter FROM DoorCounter WHERE DoorNo = '001'").value(0).value(0).toInt(), 50);
    // The sequence follow-up saw every record: the first one's number
    // started it and the others, counting down, left it there.
    EXPECT_EQ(Module1::LastSequence("001"), 49);
}

// Another program writes the database all through a manual download (a
// second connection commits every few milliseconds): every record is stored
// all the same, and the link thread never held a read open across an
// exchange (which would keep a stale snapshot that makes each later write
// fail).
TEST_P(CollectionTest, ADownloadWhileAnotherConnectionCommitsStoresEveryRecord) {
    addDoor(door("001", "01", 5, 6));
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(sim->addSwipe("d1", {.card = std::to_string(300000 + i),
                                         .time = QDateTime(QDate(2026, 1, 4), QTime(9, 0)).addSecs(60 * i)}));
    std::atomic<bool> done{false};
    std::atomic<int> commits{0};
    const QString path = kva::db::databasePath();
    std::thread other([&] {
        {
            QSqlDatabase w = kva::db::open(path, "other-program");
            while (!done.load()) {
                if (kva::db::exec(w, "INSERT INTO Employee (ID, Name) VALUES (?, 'x')",
                                  {QString::number(900000 + commits.load())}))
                    ++commits;
                // Each record is taken as soon as it is in: the whole
                // download lasts a fraction of a second.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            w.close();
        }
        QSqlDatabase::removeDatabase("other-program");
    });
    while (commits.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = commits.load();

    run([this](JobContext& ctx) {
        SwipeContext sc{&ctx, settings};
        Module1::CollectDoor(ctx, sc, "001");
    });
    const int during = commits.load() - before;
    done = true;
    other.join();

    EXPECT_GT(during, 5);
    EXPECT_EQ(count("Access"), 30);
    EXPECT_EQ(rows("SELECT GetCounter FROM DoorCounter WHERE DoorNo = '001'").value(0).value(0).toInt(), 30);
    EXPECT_FALSE(errorLog().contains("locked")) << errorLog().toStdString();
    EXPECT_FALSE(errorLog().contains("left open")) << errorLog().toStdString();
}

// A large table import runs while an older controller's records are
// collected one by one (about every 50 ms): the import holds the write lock
// only in short chunks, a record that meets one waits for it, and every
// record reaches the database, none only the error file. The busy time-out
// is cut to 100 ms, far below the import's length, as 10 s is below that of
// a site's largest imports; the import is drawn out by a pause per line for
// as long as the collection runs.
TEST_P(CollectionTest, RecordsCollectedDuringALargeImportAllReachTheDatabase) {
    constexpr int kRecords = 40, kLines = 2000;
    kva::test::ScopedBusyTimeout shortWait(100);
    kva::db::ChunkPace pace = kva::db::chunkPace();
    pace.ms = 100;
    kva::test::ScopedChunkPace shortChunks(pace);
    addDoor(door("001", "01", 5, 6));
    addDoor(door("009", "09", 5, 6));  // the imported records' door
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(sim->addSwipe("d1", {.card = std::to_string(300000 + i),
                                         .time = QDateTime(QDate(2026, 1, 4), QTime(9, 0)).addSecs(60 * i)}));
    {
        QFile f(site.path("big.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < kLines; ++i)
            f.write(QStringLiteral(" ,9%1,E,Imported,009,Old door,2020/01/01 08:00:00,ok,\r\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .toLatin1());
    }

    std::atomic<bool> importing{false}, collected{false}, imported{false};
    TableTextOutcome outcome;
    std::thread importer([&] {
        outcome = ImportTableText(kva::db::connection(), "Access", site.path("big.txt"), false, 0, {},
                                  [&](qint64, qint64) {
                                      importing = true;
                                      if (!collected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  });
        imported = true;
        kva::db::closeThreadConnection();
    });
    while (!importing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run([this](JobContext& ctx) {
        SwipeContext sc{&ctx, settings};
        Module1::CollectDoor(ctx, sc, "001");
    });
    const bool overlapped = !imported;
    collected = true;
    importer.join();

    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(outcome.rows, kLines);
    EXPECT_TRUE(overlapped) << "the import ended before the collection";
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Access WHERE DoorNo = '001'").value(0).value(0).toInt(), kRecords);
    EXPECT_EQ(count("Access"), kLines + kRecords);
    EXPECT_EQ(rows("SELECT GetCounter FROM DoorCounter WHERE DoorNo = '001'").value(0).value(0).toInt(), kRecords);
    EXPECT_TRUE(lines(site.clock().now().toString("yyyyMM") + "/errData.log").isEmpty());
    EXPECT_TRUE(lines("SaveErr.TXT").isEmpty());
}

// A controller that answers nothing but garbage (a line on the wrong baud
// rate) gives the link up after a bounded number of replies, reported; the
// door beside it is read in the same pass.
TEST_P(CollectionTest, AGarbageAnsweringDoorYieldsToTheNextDoor) {
    addDoor(door("001", "01", 5, 6));
    addDoor(door("002", "02", 5, 6));
    start({{.name = "bad", .address = "01", .readerType = 5, .cardDigits = 6},
           {.name = "good", .address = "02", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < 5; ++i) {
        const QDateTime t = QDateTime(QDate(2026, 1, 4), QTime(9, i));
        ASSERT_TRUE(sim->addSwipe("bad", {.card = std::to_string(100000 + i), .time = t}));
        ASSERT_TRUE(sim->addSwipe("good", {.card = std::to_string(200000 + i), .time = t}));
    }
    sim->setFaults("bad", {.garbleReplies = -1});

    pollOnce();

    EXPECT_EQ(rows("SELECT COUNT(*) FROM Access WHERE DoorNo = '002'").value(0).value(0).toInt(), 5);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Access WHERE DoorNo = '001'").value(0).value(0).toInt(), 0);
    EXPECT_TRUE(errorLog().contains("door 001 sent 10 replies")) << errorLog().toStdString();
}

TEST_P(CollectionTest, ASilentControllerIsMarkedDisconnectedAfterTwentyFourSends) {
    addDoor(door("001", "01", 5, 6));
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6}});
    sim->setFaults("d1", {.silent = true});
    const qint64 before = site.clock().totalSleptMs();

    pollOnce();

    EXPECT_EQ(sendsInTrace("<05>DO01"), 24);
    EXPECT_GE(site.clock().totalSleptMs() - before, 24 * 500); // each send waits the whole receive time-out
    EXPECT_EQ(doorState("001"), 0);
    const auto states = obs.linkStates();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().doorNo, "001");
    EXPECT_FALSE(states.last().up);
    EXPECT_EQ(count("Access"), 0);
}

TEST_P(CollectionTest, AGarbledReplyGoesToTheErrorFileAndTheNextRecordIsAskedFor) {
    addDoor(door("001", "01", 5, 6));
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < 6; ++i)
        sim->addSwipe("d1", {.card = std::to_string(200000 + i), .time = QDateTime(QDate(2026, 1, 4), QTime(9, i))});
    // Four garbled answers in a row: the asking gives up on that reply.
    sim->setFaults("d1", {.garbleReplies = 4});

    pollOnce();

    // The reply is logged as it came, its own line end included.
    QList<QByteArray> err = lines(site.clock().now().toString("yyyyMM") + "/errData.log");
    err.removeAll(QByteArray());
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith("????")) << err[0].constData();
    EXPECT_EQ(count("Access"), 2);
    const auto history = rows("SELECT History, \"Time\" FROM History WHERE History LIKE '?%'");
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(kva::schema::parseDateText(history[0].value(1)).date(), site.clock().now().date());
    EXPECT_EQ(rows("SELECT ID FROM Access ORDER BY serial").value(1).value(0).toString(), "200005");
}

TEST_P(CollectionTest, AnOnlineRequestGetsExactlyOneAnswer) {
    addDoor(door("002", "02", 5, 8));
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00001111', '1')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', '002', 1, 1)");
    addEmployee("00001111", "Ann");
    addEmployee("00002222", "Bob");
    start({{.name = "d2", .address = "02", .readerType = 5, .cardDigits = 8}});
    const QDateTime t(QDate(2026, 1, 5), QTime(8, 30));
    sim->addSwipe("d2", {.card = "00001111", .time = t, .kind = 'I'});
    sim->addSwipe("d2", {.card = "00002222", .time = t.addSecs(60), .kind = 'I'});
    settings.Online = true;

    pollOnce();

    const auto answers = sim->state("d2").onlineAnswers;
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].answer, "DO");
    EXPECT_EQ(answers[0].card, "00001111");
    EXPECT_EQ(answers[1].answer, "NG");
    EXPECT_EQ(answers[1].card, "00002222");
    const auto access = rows("SELECT ID, Status FROM Access ORDER BY serial");
    ASSERT_EQ(access.size(), 2);
    EXPECT_EQ(access[0].value(1).toString(), Module1::GetWord(336));
    EXPECT_EQ(access[1].value(1).toString(), Module1::GetWord(478));
    const auto live = obs.swipes();
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0].color, 0x0000FFu);
    EXPECT_EQ(live[1].color, 0xFF0000u);
}

// Reader type 11 answers every card that asks to pass; the answered record
// carries no count, so the count shown stays the one of the record before.
TEST_P(CollectionTest, AnAnsweredRequestKeepsTheCountShown) {
    addDoor(door("011", "11", 11, 8));
    start({{.name = "d", .address = "11", .readerType = 11, .cardDigits = 8}});
    const QDateTime t(QDate(2026, 1, 5), QTime(8, 30));
    sim->addSwipe("d", {.card = "00001111", .time = t, .kind = 'D'});
    sim->addSwipe("d", {.card = "00002222", .time = t.addSecs(60), .kind = 'I'});

    pollOnce();

    EXPECT_EQ(sim->state("d").onlineAnswers.size(), 1u);
    const auto live = obs.swipes();
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live[0].recordsLeft, "0001");
    EXPECT_FALSE(live[0].countless);
    EXPECT_EQ(live[1].recordsLeft, "0001");
    EXPECT_TRUE(live[1].countless);
}

TEST_P(CollectionTest, StopEndsThePassAtTheNextDoor) {
    addDoor(door("001", "01", 5, 6));
    addDoor(door("002", "02", 5, 6));
    start({{.name = "d1", .address = "01", .readerType = 5, .cardDigits = 6},
           {.name = "d2", .address = "02", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < 3; ++i) {
        sim->addSwipe("d1", {.card = std::to_string(100 + i), .time = QDateTime(QDate(2026, 1, 4), QTime(9, i))});
        sim->addSwipe("d2", {.card = std::to_string(200 + i), .time = QDateTime(QDate(2026, 1, 4), QTime(9, i))});
    }
    obs.onFirstSwipe = [this] { link->requestStop(); };

    pollOnce();

    // A door's first record ever is stored with the one after it, which
    // tells its length: both are in when the first is shown.
    EXPECT_EQ(count("Access"), 2);
    EXPECT_EQ(framesTo("d1", "DO", '\x05'), 2);
    EXPECT_EQ(framesTo("d2", "DO", '\x05'), 0);
    EXPECT_EQ(doorState("001"), 1); // a stopped download is no lost link
}

TEST_P(CollectionTest, ReaderType13IsReadRecordByRecordWhereverItStands) {
    // Channel order puts door 013 first, then 009, then 113.
    DoorSpec first = door("013", "13", 13, 8);
    first.channel = "A01";
    addDoor(first);
    DoorSpec pointer = door("009", "09", 9, 8);
    pointer.channel = "A02";
    addDoor(pointer);
    DoorSpec later = door("113", "14", 13, 8);
    later.channel = "A03";
    addDoor(later);
    start({{.name = "a", .address = "13", .readerType = 13, .cardDigits = 8},
           {.name = "b", .address = "09", .readerType = 9, .cardDigits = 8},
           {.name = "c", .address = "14", .readerType = 13, .cardDigits = 8}});
    QStringList byCounter;
    setCounterCollector([&](JobContext&, SwipeContext&, const QString& doorNo, QString&, int) {
        byCounter << doorNo;
        return false;
    });

    pollOnce();
    setCounterCollector(nullptr);

    EXPECT_EQ(byCounter, QStringList{"009"});
    EXPECT_EQ(framesTo("a", "DO", '\x05'), 1);
    EXPECT_EQ(framesTo("c", "DO", '\x05'), 1);
    EXPECT_EQ(framesTo("b", "DO", '\x05'), 0);
}

// Every reader type with 4-, 6- and 8-digit cards, one controller each on
// one line: a plain swipe, an alarm, two cards asking to pass (one with
// rights, one unknown) and a card asking with the other request kind, in one
// polling pass. Every request is answered as the online rule says (valid
// cards open, the unknown one is refused) when online verification is on,
// and always by reader type 11; none is answered otherwise. Every record is
// stored once under its own card and door (an alarm where its layout gives
// it a card and date) and nothing else is; every alarm is logged to the
// month's error data, as it came, and nothing else lands there.
namespace {

struct LayoutCell {
    int type, digits;
    QString doorNo, address;
    QString plain, alarm, valid, validKey, unknown;
    bool pointer() const { return type == 8 || type == 9 || type == 10 || type == 12; }
    // The alarm's layout gives it a card and a date: the multi-reader
    // model's, and the 6-digit alarms of types 1-3.
    bool alarmStored() const { return type == 10 || (digits == 6 && type <= 3); }
    // Alarms of the 4- and 6-digit layouts are logged as they come, and any
    // alarm without a layout is logged when it is refused.
    bool alarmLogged() const { return !(type == 10 && digits == 8); }
};

QList<LayoutCell> layoutCells() {
    QList<LayoutCell> cells;
    int n = 0;
    for (int type = 1; type <= 13; ++type) {
        for (const int digits : {4, 6, 8}) {
            ++n;
            const auto card = [digits](char first, char fill, char last) {
                return QString(QChar(first)) + QString(digits - 2, QChar(fill)) + QChar(last);
            };
            const char lead = char('0' + digits);
            cells << LayoutCell{.type = type,
                                .digits = digits,
                                .doorNo = QString("1%1").arg(n, 2, 10, QChar('0')),
                                .address = QString("%1").arg(n, 2, 10, QChar('0')),
                                .plain = card(lead, '0', '1'),
                                .alarm = card(lead, '0', '2'),
                                .valid = card(lead, '1', '1'),
                                .validKey = card(lead, '2', '2'),
                                .unknown = card(lead, '9', '9')};
        }
    }
    return cells;
}

} // namespace

class EveryLayoutTest : public CollectionTest {
protected:
    // The newer models are read through their record pointers, as the
    // console's main loop has them read.
    void SetUp() override {
        CollectionTest::SetUp();
        Module1::InstallPointerDownload();
    }
    void TearDown() override {
        setCounterCollector(nullptr);
        CollectionTest::TearDown();
    }

    void collectEveryLayout(bool online) {
        const QList<LayoutCell> cells = layoutCells();
        std::vector<ctlsim::ControllerConfig> controllers;
        QSet<QString> employees;
        for (const LayoutCell& c : cells) {
            addDoor(door(c.doorNo, c.address, c.type, c.digits));
            exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits) VALUES ('1', ?, 1, 1)", {c.doorNo});
            for (const QString& card : {c.valid, c.validKey}) {
                if (employees.contains(card)) continue;
                employees << card;
                addEmployee(card, "Holder " + card);
                exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {card});
            }
            controllers.push_back({.name = c.doorNo.toStdString(),
                                   .address = c.address.toStdString(),
                                   .readerType = c.type,
                                   .cardDigits = c.digits});
        }
        start(controllers);
        const QDateTime t = site.clock().now().addSecs(-3600);
        for (const LayoutCell& c : cells) {
            const char plainKind = c.digits == 4 && !(c.type == 1 || c.type == 2 || c.type == 5 || c.type == 6) ? 'k'
                                                                                                                  : 'D';
            const std::string name = c.doorNo.toStdString();
            const QList<QPair<QString, char>> swipes = {
                {c.plain, plainKind}, {c.alarm, 'M'}, {c.valid, 'I'}, {c.unknown, 'I'}, {c.validKey, 'K'}};
            for (int i = 0; i < swipes.size(); ++i)
                ASSERT_TRUE(sim->addSwipe(name, {.card = swipes[i].first.toStdString(),
                                                 .time = t.addSecs(60 * i),
                                                 .kind = swipes[i].second,
                                                 .status = "00"}));
        }
        settings.Online = online;

        pollOnce();

        QMap<QString, int> stored;  // door and card: rows
        for (const QSqlRecord& r : rows("SELECT DoorNo, ID FROM Access"))
            ++stored[r.value(0).toString() + " " + r.value(1).toString()];
        QMap<QString, int> expected;
        QSet<QString> alarmsLogged;
        for (const LayoutCell& c : cells) {
            SCOPED_TRACE(QString("reader type %1, %2 digits").arg(c.type).arg(c.digits).toStdString());
            for (const QString& card : {c.plain, c.valid, c.unknown, c.validKey}) expected[c.doorNo + " " + card] = 1;
            if (c.alarmStored()) expected[c.doorNo + " " + c.alarm] = 1;
            if (c.alarmLogged()) alarmsLogged << c.address;
            for (const QString& card : {c.plain, c.alarm, c.valid, c.unknown, c.validKey}) {
                const QString key = c.doorNo + " " + card;
                EXPECT_EQ(stored.value(key), expected.value(key)) << card.toStdString();
            }

            std::vector<std::string> answers, cards;
            for (const auto& a : sim->state(c.doorNo.toStdString()).onlineAnswers) {
                answers.push_back(a.answer);
                cards.push_back(a.card);
            }
            if ((online || c.type == 11) && !c.pointer()) {
                // Records handed out one by one: each card is answered for itself.
                EXPECT_EQ(answers, (std::vector<std::string>{"DO", "NG", "DO"}));
                EXPECT_EQ(cards, (std::vector<std::string>{c.valid.toStdString(), c.unknown.toStdString(),
                                                           c.validKey.toStdString()}));
            } else if (online) {
                // A block hands its records out at once, and the controller
                // applies an answer to the card that asked to pass last: only
                // that card is answered; the two before it are named.
                EXPECT_EQ(answers, (std::vector<std::string>{"DO"}));
                EXPECT_EQ(cards, (std::vector<std::string>{c.validKey.toStdString()}));
                for (const QString& card : {c.valid, c.unknown})
                    EXPECT_TRUE(errorLog().contains(QString("door %1: card %2, swiped").arg(c.doorNo, card)))
                        << card.toStdString();
            } else {
                EXPECT_TRUE(answers.empty());
            }
        }
        EXPECT_EQ(stored, expected);
        // The error data holds the alarms, and the alarms the newer models'
        // decoder refuses as they came when each was given up, nothing else.
        QSet<QString> logged;
        int givenUp = 0;
        static const QRegularExpression kGivenUp(
            "^Record \\d+ of door \\d{3} given up after three go-backs .*: <02>DU(\\d\\d)T.*<02>\\1M");
        for (const QByteArray& l : lines(site.clock().now().toString("yyyyMM") + "/errData.log")) {
            if (l.isEmpty()) continue;
            if (l.startsWith("Record ")) {
                ++givenUp;
                EXPECT_TRUE(kGivenUp.match(QString::fromUtf8(l)).hasMatch()) << l.constData();
                continue;
            }
            EXPECT_EQ(l.mid(2, 1), "M") << l.constData();
            logged << QString::fromLatin1(l.left(2));
        }
        EXPECT_EQ(logged, alarmsLogged);
        // Nothing was passed over or set aside: the error log names only the
        // alarms the newer models' decoder refuses, each given up after its
        // go-backs (and the cards not answered).
        int skipped = 0;
        for (const QString& l : errorLog().split('\n', Qt::SkipEmptyParts)) {
            if (online && l.contains("asked to pass and was not answered")) continue;
            EXPECT_TRUE(l.contains("Module1.GoBack") && l.contains("skipped after three go-backs")) << l.toStdString();
            ++skipped;
        }
        EXPECT_EQ(givenUp, skipped);
    }
};

TEST_P(EveryLayoutTest, OnlineOnAnswersNoCardWithAnotherCardsAnswer) { collectEveryLayout(true); }
TEST_P(EveryLayoutTest, OnlineOffStoresEveryRecordOnce) { collectEveryLayout(false); }

INSTANTIATE_TEST_SUITE_P(Lines, EveryLayoutTest, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });

INSTANTIATE_TEST_SUITE_P(Lines, CollectionTest, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const ::testing::TestParamInfo<Line>& i) { return i.param == Line::Tcp ? "Tcp" : "Pty"; });
