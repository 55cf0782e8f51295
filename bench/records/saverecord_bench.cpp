// Swipes stored per second through Module1::SaveRecord on a site of 5,000
// employees (8-digit cards, as a site's are) whose site folder holds 1,000
// other files: decoding, the door and employee look-ups, the History and
// Access rows, the record kept beside the Access row, and the door's stored
// pointer in one transaction, the record
// files and the live row, driven the way the collectors drive it:
//   - pointer models (BM_StorePointer): one transaction per block of ten
//     records (the stored pointer moved past the ten in it, from the value
//     they were judged against, with the record counted last), the door's
//     facts and the record files opened once per block;
//   - older models (BM_StoreOlder): the real download (Module1::CollectDoor)
//     of 1,000 records from a simulated controller on loopback TCP, one
//     request per record: each record's line written to <door>original.txt,
//     the door's link state written, the record stored in a transaction of
//     its own with its count and the file's mark (with the lines past it the
//     download vouches for as its own, and its process), the mark read with
//     the pointer under the transaction's write lock first, and put on disk
//     before the next request (each answer first looked for among the
//     door's stored swipes, as a copy would be, and in the door's book of
//     record lengths); the book read under the same write lock, the record
//     judged by it and the book written back in the transaction (the site's
//     door has no book yet: its first record is held until the second, and
//     both are stored with it); the mark also moved alone (read first as
//     well) before the first request (the lines to come are its own) and
//     after the last (none are any more), the held records looked for once
//     more between them;
//   - continuous polling (BM_LivePoll): a download of one record, everything
//     the pointer download does for it: the stored pointer checked (its
//     memory copy), the door's facts read, the block's trace files, the
//     batch, the commit and the pointer's setting mirror.
// Beside each, in the same round and on a fresh site of the same kind, its
// references (of_ref and of_ref_with_lookups are the path's rate over
// theirs in the same round; the median over the rounds is the figure):
//   - pointer models and continuous polling: the very rows the path wrote
//     (History, Access, the record beside it and the door's pointer)
//     inserted again by statements prepared once and kept, in the same
//     transactions (of_ref); and the
//     same with the path's reads (the door's row per transaction, the
//     employee per swipe) read as the path reads them, value by value by
//     position (of_ref_with_lookups, the pointer models' goal). For the
//     pointer models a check run counts the statements the engine runs on
//     each side: the path and that reference run the same statements, as
//     often, or the benchmark stops with the difference;
//   - older models: the same requests over the same link to the same
//     controller, each answer's line written to a file kept open, and the
//     same statements as the path runs, kept, with the same syncs and the
//     same values, the book's text after each record included, and the
//     same rows read (every row of the look-up for a copy among the door's
//     swipes of the minute, which the path compares one by one) (of_ref;
//     the check run holds it to the same statements as well); beside them
//     the requests alone (exchange_s: what the link's transport takes of
//     both sides).
// The sides of a round run in one of the six orders of three, the next
// order each round (the counter `order` names it), so that no side always
// meets the machine first.
//
// BM_StoreUnknown: the pointer models' blocks with a share of cards no
// employee holds (each looked up by its card, then by the suffix match) on
// 5,000 and on 100,000 employees: swipes/s, the slowest block of ten in ms
// (its wait is 2,000 ms), and with every card unknown the µs per swipe. The
// unknown cards are random (from a fixed seed, so every run swipes the same
// ones), as a site's are: cards in order would find the index pages of their
// last four digits where the swipe before left them.
#include "bench/sqltally.h"
#include "common/schema.h"
#include "common/wordtable.h"
#include "ctlsim/records.h"
#include "ctlsim/simulator.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/owedledger.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/collection/recordlengths.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/swipebatch.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kEmployees = 5000;
constexpr int kSwipes = 5000;
constexpr int kOlderRecords = 1000;
constexpr int kSiteFiles = 1000;

// Employee i's card: digits wide, from 1 followed by zeros.
QString card(int i, int digits) { return QString::number(i).rightJustified(digits, u'0').replace(0, 1, "1"); }
// A card no employee holds: 2 followed by random digits.
QString unknownCard(std::mt19937_64& random, int digits) {
    qint64 end = 1;
    for (int i = 1; i < digits; ++i) end *= 10;
    const qint64 n = std::uniform_int_distribution<qint64>(0, end - 1)(random);
    return "2" + QString::number(n).rightJustified(digits - 1, u'0');
}

void ensureApp() {
    static int argc = 1;
    static char name[] = "saverecord_bench";
    static char* argv[] = {name, nullptr};
    // As the console's main does.
    kva::pinLocalZone();
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Counts the live rows; shows nothing. Told on the link thread.
class CountingObserver : public gm::LinkObserver {
public:
    void swipe(const gm::SwipeRow&) override { ++swipes; }
    std::atomic<long> swipes{0};
};

// The processor time of the calling thread, in seconds: beside the wall
// clock, what a side cost whatever else the machine was running.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The six orders of three sides: round r runs them in order r % 6.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

void inOrder(int round, const std::array<std::function<void()>, 3>& sides) {
    for (int k : kOrders[round % 6]) sides[size_t(k)]();
}

// A fresh site folder (holding 1,000 files besides the database) and
// settings folder with an upgraded database, one door of that reader type
// and card length, which has been read before (its stored pointer, the mark
// of its record file and its link state have their rows), and `employees`
// employees. onLoopback: the door is reached over TCP on 127.0.0.1.
struct Site {
    QTemporaryDir dir;
    Site(int readerType, int digits, bool attendance, int employees = kEmployees, bool onLoopback = false) {
        ensureApp();
        qputenv("KVA_HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        kva::resetSettingsCache();
        kva::db::closeAll();
        kva::db::setDatabasePath(dir.path() + "/KVA.db");
        for (int i = 0; i < kSiteFiles; ++i) {
            QFile f(dir.path() + QString("/photo%1.jpg").arg(i));
            if (f.open(QIODevice::WriteOnly)) f.write("x");
        }
        QString err;
        if (!kva::schema::ensureSiteDatabase(&err) || !gm::UpgradeAtLogin(&err)) qFatal("%s", qPrintable(err));
        gm::Module1::UpgradeDb(&err);
        QSqlDatabase d = kva::db::connection();
        auto exec = [&](const QString& sql, const QVariantList& values) {
            if (!kva::db::exec(d, sql, values, &err)) qFatal("%s: %s", qPrintable(sql), qPrintable(err));
        };
        exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, Polling, IsElevator, "
             "IPphone, MultiController, Holiday) VALUES ('001', '01', ?, ?, ?, 'Lobby', 1, 0, ?, 0, '00')",
             {readerType, digits, attendance ? 0 : 1, onLoopback ? QVariant("127.0.0.1") : QVariant()});
        if (onLoopback) exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')", {});
        // An empty record file, marked as stored to its end.
        exec("INSERT INTO DoorCounter (DoorNo, GetCounter, OriginalAt, OriginalLineLength, OriginalLineHash) "
             "VALUES ('001', 0, 0, 0, ?)",
             {gm::OriginalFile::markOf(0, {}).lineHash});
        exec("INSERT INTO DoorConnect (DoorNo, DoorName, State, StartTime) VALUES ('001', 'Lobby', 1, "
             "'2026-01-05 08:00:00')",
             {});
        kva::db::Transaction tx(d);
        for (int i = 0; i < employees; ++i) {
            const QString id = card(i, digits);
            exec("INSERT INTO Employee (ID, Name, EmpID, Department, PhotoPath) VALUES (?, ?, ?, ?, ?)",
                 {id, "Name " + id, "E" + id, "Sales", "photos/" + id + ".jpg"});
        }
        tx.commit();
        gm::doorStates().reset({1});
    }
    ~Site() { kva::db::closeAll(); }
};

// unknownEvery: every so many swipes one of a card no employee holds (0:
// none), the same random cards at every call.
std::vector<QString> records(int readerType, int digits, int count = kSwipes, int employees = kEmployees,
                             int unknownEvery = 0) {
    std::vector<QString> out;
    const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
    std::mt19937_64 random(20260105);
    for (int i = 0; i < count; ++i) {
        const bool unknown = unknownEvery > 0 && i % unknownEvery == 0;
        const QString c = unknown ? unknownCard(random, digits) : card((i * 7) % employees, digits);
        ctlsim::Swipe s{.card = c.toStdString(), .time = base.addSecs(i * 7)};
        out.push_back(QString::fromStdString(ctlsim::layoutRecord(
            s, {.address = "01", .readerType = readerType, .cardDigits = digits, .count = i})));
    }
    return out;
}

bool store(gm::SwipeContext& sc, const QString& r) {
    QString dateText;
    int left = 0;
    const gm::SaveOutcome out = gm::Module1::SaveRecord(sc, "001", "01", r, dateText, left);
    if (out.stored() && sc.batch) sc.batch->countRecord(r.toLatin1());
    return out.stored();
}

// Blocks of ten in one transaction each, as the pointer download stores
// them; *slowestMs (when given): the longest block.
bool storeByBlocks(gm::SwipeContext& sc, const std::vector<QString>& recs, double* slowestMs = nullptr) {
    const kva::WordScope words;  // as the download holds one
    QElapsedTimer t;
    for (std::size_t at = 0; at < recs.size(); at += 10) {
        t.start();
        gm::LineFiles files;
        gm::SwipeBatch batch("001", false);
        if (!batch.begin()) return false;
        const gm::SwipeDoor door = gm::Module1::ReadSwipeDoor("001");
        gm::SwipeContext bsc = sc;
        bsc.door = &door;
        bsc.files = &files;
        bsc.batch = &batch;
        for (std::size_t i = at; i < qMin(recs.size(), at + 10); ++i)
            if (!store(bsc, recs[i])) return false;
        if (!batch.commit()) return false;
        if (slowestMs) *slowestMs = qMax(*slowestMs, t.nsecsElapsed() / 1e6);
    }
    gm::DoorCounter::flushMirror("001");
    return true;
}

// Continuous polling: each record is a download of its own (a block of
// one), with what the pointer download does around it.
bool storeLive(gm::SwipeContext& sc, const std::vector<QString>& recs) {
    for (const QString& r : recs) {
        const kva::WordScope words;
        // The controller's read pointer judged against the stored one (its
        // memory copy: the same as the controller's, nothing is read).
        if (gm::Module1::StoredPointer("001") < 0) return false;
        gm::LineFiles files;
        const QByteArray raw = r.toLatin1();
        if (!files.append(gm::Module1::OriginalFile("001"), "\x02" + raw)) return false;
        gm::SwipeContext bsc = sc;
        bsc.files = &files;
        if (!files.append(gm::Module1::SaveDataFile("001"), raw)) return false;
        gm::SwipeBatch batch("001", false);
        if (!batch.begin()) return false;
        const gm::SwipeDoor door = gm::Module1::ReadSwipeDoor("001");  // inside the transaction, as the download
        bsc.door = &door;
        bsc.batch = &batch;
        if (!store(bsc, r) || !batch.commit()) return false;
        gm::DoorCounter::flushMirror("001");
    }
    return true;
}

enum class Road { Pointer, Live };

// The rows a road wrote: History and Access in their order.
struct Rows {
    std::vector<QVariantList> history, access;
    // The older path's lines in the site's record file (savefile.txt), in
    // their order.
    std::vector<QByteArray> saveLines;
};

Rows rowsAfter(qint64 historyFrom, qint64 accessFrom) {
    Rows out;
    QSqlQuery q(kva::db::connection());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT History, \"Time\" FROM History WHERE rowid > %1 ORDER BY rowid").arg(historyFrom));
    while (q.next()) out.history.push_back({q.value(0), q.value(1)});
    q.exec(QStringLiteral("SELECT ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo FROM Access "
                          "WHERE rowid > %1 ORDER BY rowid")
               .arg(accessFrom));
    while (q.next()) {
        QVariantList v;
        for (int i = 0; i < 10; ++i) v << q.value(i);
        out.access.push_back(v);
    }
    q.finish();
    return out;
}

qint64 maxRowid(const char* table) {
    return kva::db::scalar(kva::db::connection(), QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1").arg(table))
        .toLongLong();
}

using Tally = QMap<QString, qint64>;

// One run of the path on a fresh site: its rate, the rows it wrote and
// (when asked) the statements it ran.
// *cpu: the processor seconds it took.
double runPath(Road road, const std::vector<QString>& recs, Rows* rows, QString* why, Tally* tally = nullptr,
               double* cpu = nullptr) {
    auto site = std::make_unique<Site>(9, 8, false);
    const qint64 h0 = maxRowid("History"), a0 = maxRowid("Access");
    CountingObserver obs;
    gm::SwipeContext sc;
    sc.observer = &obs;
    auto counting = tally ? std::make_unique<kvabench::StatementTally>(kva::db::connection()) : nullptr;
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuSeconds();
    const bool ok = road == Road::Pointer ? storeByBlocks(sc, recs) : storeLive(sc, recs);
    const double rate = recs.size() * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
    if (cpu) *cpu = threadCpuSeconds() - cpu0;
    if (counting) *tally = counting->counts();
    if (!ok) *why = "not stored";
    else if (counting && !counting->active()) *why = "the engine's statements cannot be counted";
    else if (obs.swipes != long(recs.size())) *why = "a swipe was not shown";
    if (rows) *rows = rowsAfter(h0, a0);
    if (rows && (rows->access.size() != recs.size() || rows->history.size() != recs.size()))
        *why = "rows written: " + QString::number(rows->access.size());
    return rate;
}

// Runs a kept statement with its values; a SELECT's first row, if any, is
// read as the path reads it: `columns` values by position (-1: all of them);
// everyRow: each of its rows, as the path reads a look-up it judges row by
// row. *inserted (when given): the key of the row an INSERT added.
bool runKept(QSqlQuery& q, const QVariantList& v, int columns = 0, QVariant* inserted = nullptr,
             bool everyRow = false) {
    for (int i = 0; i < v.size(); ++i) q.bindValue(i, v[i]);
    bool ok = q.exec();
    if (ok && columns < 0) columns = q.record().count();
    while (ok && columns > 0 && q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row.append(q.value(c));
        benchmark::DoNotOptimize(row);
        if (!everyRow) break;
    }
    if (inserted) *inserted = q.lastInsertId();
    q.finish();
    return ok;
}

// The path's own statements, as it words them.
const QString kDoorSql = "SELECT CardDigits, ReaderType, Description, AnT, IsElevator FROM Door WHERE DoorNo = ?";
const QString kEmployeeSql = "SELECT ID, Name, EmpID, Department, PhotoPath FROM Employee WHERE ID = ?";
const QString kHistorySql = "INSERT INTO History (History, \"Time\") VALUES (?, ?)";
const QString kAccessSql = "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, "
                           "CarNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The pointer moves only from the value the records were judged against,
// with the record it counted last.
const QString kPointerSql =
    "UPDATE DoorCounter SET GetCounter = ?, LastRecord = ? WHERE DoorNo = ? AND GetCounter = ?";
const QString kCounterSql = "SELECT GetCounter, RecordBase, LastRecord FROM DoorCounter WHERE DoorNo = ?";
// The record each row is stored from, kept beside it by its serial.
const QString kRecordSql = "INSERT INTO AccessRecord (serial, DoorNo, \"Date\", Record) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (serial) DO UPDATE SET DoorNo = excluded.DoorNo, \"Date\" = "
                           "excluded.\"Date\", Record = excluded.Record";
// The older download's look for a swipe the door holds already.
const QString kJudgeSql = "SELECT a.ID, r.Record FROM Access a LEFT JOIN AccessRecord r ON r.serial = a.serial AND "
                          "r.DoorNo = a.DoorNo AND r.\"Date\" = a.\"Date\" WHERE a.DoorNo = ? AND a.\"Date\" = ?";

// The History and Access rows of a swipe and the record kept beside it, by
// the kept statements `history`, `access` and `record`.
bool insertSwipe(QSqlQuery& history, QSqlQuery& access, QSqlQuery& record, const QVariantList& historyRow,
                 const QVariantList& accessRow) {
    QVariant serial;
    return runKept(history, historyRow) && runKept(access, accessRow, 0, &serial) &&
           runKept(record, {serial, accessRow[2], accessRow[5], historyRow[0]});
}
// The record counted last, as the pointer keeps it.
QVariant lastRecordOf(const QVariantList& historyRow) {
    return QString::fromLatin1(gm::DoorCounter::lastRecordOf(historyRow[0].toString().toLatin1()));
}

// The reference: the same rows on a fresh site of the same kind, by
// statements prepared once, in the road's transactions: blocks of ten with
// the pointer moved at the end of each, or one row and its pointer per
// transaction.
// lookUps: also the path's reads, by kept statements and read as the path
// reads them: the door's stored pointer once, the door's row once per
// transaction and the employee of each swipe by card (the goal's
// reference: the same statements as the path's, through Qt SQL).
double runReference(Road road, const Rows& rows, QString* why, bool lookUps = false, Tally* tally = nullptr,
                    double* cpu = nullptr) {
    auto site = std::make_unique<Site>(9, 8, false);
    QSqlDatabase d = kva::db::connection();
    QSqlQuery begin(d), commit(d), history(d), access(d), record(d), pointer(d), door(d), employee(d), counter(d);
    for (QSqlQuery* q : {&door, &employee, &counter}) q->setForwardOnly(true);
    const bool prepared = door.prepare(kDoorSql) && employee.prepare(kEmployeeSql) && counter.prepare(kCounterSql) &&
                          begin.prepare("BEGIN IMMEDIATE") && commit.prepare("COMMIT") &&
                          history.prepare(kHistorySql) && access.prepare(kAccessSql) && record.prepare(kRecordSql) &&
                          pointer.prepare(kPointerSql);
    if (!prepared) {
        *why = "reference not prepared";
        return 0;
    }
    const std::size_t block = road == Road::Pointer ? 10 : 1;
    const std::size_t n = rows.access.size();
    auto counting = tally ? std::make_unique<kvabench::StatementTally>(d) : nullptr;
    bool ok = true;
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuSeconds();
    if (lookUps) ok = runKept(counter, {QStringLiteral("001")}, 3);
    for (std::size_t at = 0; ok && at < n; at += block) {
        const std::size_t end = qMin(n, at + block);
        ok = runKept(begin, {});
        if (ok && lookUps) ok = runKept(door, {QStringLiteral("001")}, 5);
        for (std::size_t i = at; ok && i < end; ++i)
            ok = (!lookUps || runKept(employee, {rows.access[i][0]}, 5)) &&
                 insertSwipe(history, access, record, rows.history[i], rows.access[i]);
        ok = ok && runKept(pointer, {qint32(end), lastRecordOf(rows.history[end - 1]), QStringLiteral("001"), qint32(at)}) &&
             runKept(commit, {});
    }
    const double rate = n * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
    if (cpu) *cpu = threadCpuSeconds() - cpu0;
    if (counting) *tally = counting->counts();
    if (!ok) *why = "reference: " + d.lastError().text();
    return rate;
}

// The rounds' counters: round r's sides in order r % 6.
void measureRoad(benchmark::State& state, Road road) {
    std::vector<QString> recs = records(9, 8);
    // A transaction per record: a thousand of them tell as much.
    if (road == Road::Live) recs.resize(1000);
    // Once per road: warms up, yields the rows and counts the statements of
    // each side.
    static Rows byRoad[2];
    static QString whyByRoad[2];
    static bool ready[2] = {false, false};
    Rows& rows = byRoad[int(road)];
    QString why;
    if (!ready[int(road)]) {
        ready[int(road)] = true;
        Tally pathTally, refTally;
        runPath(road, recs, &rows, &why, &pathTally);
        if (why.isEmpty() && road == Road::Pointer) {
            runReference(road, rows, &why, true, &refTally);
            const QString diff = kvabench::tallyDifferences(pathTally, refTally);
            if (!diff.isEmpty()) {
                std::fprintf(stderr, "statements run (path, reference):\n%s\n", qPrintable(diff));
                why = "the reference runs other statements than the path";
            }
        }
        whyByRoad[int(road)] = why;
    }
    why = whyByRoad[int(road)];
    if (!why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    static int round = 0;
    const int order = round % 6;
    double mine = 0, ref = 0, withLookUps = 0, mineCpu = 0, withLookUpsCpu = 0;
    for (auto _ : state) {
        inOrder(round++, {[&] { mine = runPath(road, recs, nullptr, &why, nullptr, &mineCpu); },
                          [&] { ref = runReference(road, rows, &why); },
                          [&] { withLookUps = runReference(road, rows, &why, true, nullptr, &withLookUpsCpu); }});
        if (!why.isEmpty()) state.SkipWithError(qPrintable(why));
    }
    state.counters["swipes_per_s"] = mine;
    state.counters["ref_per_s"] = ref;
    state.counters["of_ref"] = ref > 0 ? mine / ref : 0;
    state.counters["of_ref_with_lookups"] = withLookUps > 0 ? mine / withLookUps : 0;
    // The same by processor time (the reference's over the path's).
    state.counters["cpu_of_ref_with_lookups"] = mineCpu > 0 ? withLookUpsCpu / mineCpu : 0;
    state.counters["order"] = order;
}

void BM_StorePointer(benchmark::State& state) { measureRoad(state, Road::Pointer); }
void BM_LivePoll(benchmark::State& state) { measureRoad(state, Road::Live); }
BENCHMARK(BM_StorePointer)->Iterations(1)->Repetitions(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePoll)->Iterations(1)->Repetitions(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------ older models

// The door's controller: an older model (reader type 3, asked with ENQ "GO"
// and its address) on a loopback TCP line of the simulator.
ctlsim::Simulator& olderController() {
    static ctlsim::Simulator* sim = [] {
        ctlsim::SimConfig cfg;
        cfg.addTcpLine("net", "127.0.0.1", 0);
        cfg.addController({.name = "c", .line = "net", .address = "01", .readerType = 3, .cardDigits = 8,
                           .capacity = 4 * kOlderRecords});
        auto* s = new ctlsim::Simulator(cfg);
        std::string err;
        if (!s->start(&err)) qFatal("simulator: %s", err.c_str());
        qputenv("KVA_CTL_PORT", QByteArray::number(s->tcpEndpoint("net").port));
        return s;
    }();
    return *sim;
}

// The controller's memory holds these swipes, and nothing else.
void fill(const std::vector<ctlsim::Swipe>& swipes) {
    ctlsim::Simulator& sim = olderController();
    sim.clearMemory("c");
    for (const ctlsim::Swipe& s : swipes)
        if (!sim.addSwipe("c", s)) qFatal("the controller's memory is full");
}

std::vector<ctlsim::Swipe> olderSwipes() {
    std::vector<ctlsim::Swipe> out;
    const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
    for (int i = 0; i < kOlderRecords; ++i)
        out.push_back({.card = card((i * 7) % kEmployees, 8).toStdString(), .time = base.addSecs(i * 7)});
    return out;
}

// A link over TCP to the loopback controller, as the console's: its own
// thread and connection to the site's database.
struct OlderLink {
    CountingObserver obs;
    std::unique_ptr<gm::Link> link;
    OlderLink() {
        link = std::make_unique<gm::Link>(&obs);
        link->setCommMode(3);
        run([](gm::JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); });
    }
    void run(const std::function<void(gm::JobContext&)>& fn) {
        const quint64 id = link->submit("bench", [&fn](gm::JobContext& c) { fn(c); });
        if (id == 0 || !link->waitFor(id, 600000)) qFatal("the link job did not end");
    }
};

struct Timed {
    double seconds = 0;
    QString why;
};

// The path: the door downloaded to its end as a collection job does it.
// *book: the door's book of record lengths it left.
Timed olderPath(Rows* rows = nullptr, Tally* tally = nullptr, QString* book = nullptr) {
    auto site = std::make_unique<Site>(3, 8, false, kEmployees, true);
    const qint64 h0 = maxRowid("History"), a0 = maxRowid("Access");
    fill(olderSwipes());
    OlderLink l;
    Timed out;
    l.run([&](gm::JobContext& ctx) {
        auto counting = tally ? std::make_unique<kvabench::StatementTally>(kva::db::connection()) : nullptr;
        QElapsedTimer t;
        t.start();
        gm::SwipeContext sc{&ctx, gm::SwipeSettings{}};
        gm::Module1::CollectDoor(ctx, sc, "001");
        out.seconds = t.nsecsElapsed() / 1e9;
        if (counting) *tally = counting->counts();
        if (counting && !counting->active()) out.why = "the engine's statements cannot be counted";
    });
    l.link.reset();
    if (l.obs.swipes != kOlderRecords) out.why = QString("older path: %1 swipes shown").arg(l.obs.swipes.load());
    if (rows) *rows = rowsAfter(h0, a0);
    if (rows && (rows->access.size() != size_t(kOlderRecords) || rows->history.size() != size_t(kOlderRecords)))
        out.why = "older path: rows written: " + QString::number(rows->access.size());
    if (rows) {
        QFile saved(kva::sitePath("savefile.txt"));
        if (saved.open(QIODevice::ReadOnly))
            for (QByteArray line : saved.readAll().split('\n'))
                if (!line.isEmpty()) rows->saveLines.push_back(line + '\n');
        if (rows->saveLines.size() != size_t(kOlderRecords))
            out.why = "older path: record file lines: " + QString::number(rows->saveLines.size());
    }
    if (book)
        *book = kva::db::scalar(kva::db::connection(), "SELECT RecordLengths FROM DoorCounter WHERE DoorNo = '001'")
                    .toString();
    return out;
}

// The lines past its mark a download vouches for as its own while it asks
// (olderdownload.cpp's kOwnLinesAhead).
constexpr int kOwnLinesAhead = 64;

// The answer to a GO request is in: a record's end, or none left.
bool wholeAnswer(const QByteArray& reply) { return reply.contains("\r\n\n") || reply.contains("T\x04" "01"); }

// The door's book of record lengths after each record the path stored (in
// their order), as the path writes it: the reference writes the same text
// with each record.
std::vector<QString> bookAfterEach(const Rows& rows) {
    gm::older::LengthBook book;
    book.setLayout(3, 8);
    // Read as the path reads the door's records (its address "01").
    const gm::older::Reader read = [now = kva::appClock().now()](const QByteArray& r) {
        return gm::older::ReadRecord(r, 8, 3, "01", now);
    };
    std::vector<QString> out;
    for (const QVariantList& h : rows.history) {
        book.judge(h[0].toString().toLatin1(), read);
        out.push_back(book.text());
    }
    return out;
}

// The reference: the same requests to the same controller over the same
// link; each answer's record line written to a file kept open, then the
// path's statements, kept, with the path's values (stored: true) or the
// requests alone (stored: false).
Timed olderReference(const Rows& rows, bool stored, Tally* tally = nullptr) {
    auto site = std::make_unique<Site>(3, 8, false, kEmployees, true);
    fill(olderSwipes());
    OlderLink l;
    Timed out;
    l.run([&](gm::JobContext& ctx) {
        QSqlDatabase d = kva::db::connection();
        QFile original(site->dir.path() + "/001reference.txt"), saved(site->dir.path() + "/savereference.txt");
        if (!original.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
            !saved.open(QIODevice::WriteOnly | QIODevice::Append)) {
            out.why = "reference: no record file";
            return;
        }
        // The path's statements, as it words them.
        const QString connectState = "SELECT State FROM DoorConnect WHERE DoorNo = ?";
        const QString connected = "UPDATE DoorConnect SET State = 1, StartTime = ? WHERE DoorNo = ?";
        const QString doorName = "SELECT DoorName FROM DoorConnect WHERE DoorNo = ?";
        const QString timeoutNow = "PRAGMA busy_timeout";
        const QString mark = "UPDATE DoorCounter SET OriginalAt = ?, OriginalLineLength = ?, OriginalLineHash = ?, "
                             "OriginalOwnLines = ?, OriginalOwner = ? WHERE DoorNo = ?";
        // Each transaction reads the mark with the pointer under its write
        // lock before it writes them.
        const QString markRead = "SELECT OriginalAt, OriginalLineLength, OriginalLineHash, OriginalOwnLines, "
                                 "OriginalOwner, GetCounter FROM DoorCounter WHERE DoorNo = ?";
        // The door's book of record lengths, beside its counter.
        const QString bookSql = "SELECT RecordLengths FROM DoorCounter WHERE DoorNo = ?";
        const QString bookWriteSql = "UPDATE DoorCounter SET RecordLengths = ? WHERE DoorNo = ?";
        QSqlQuery state(d), up(d), name(d), timeout(d), timeoutTry(d), timeoutBack(d), begin(d), commit(d),
            rollback(d), employee(d), history(d), access(d), record(d), marked(d), pointer(d), markAt(d), judged(d),
            book(d), bookWrite(d);
        for (QSqlQuery* q : {&state, &name, &timeout, &employee, &markAt, &judged, &book}) q->setForwardOnly(true);
        int configured = 0;
        {
            QSqlQuery q(d);
            if (q.exec(timeoutNow) && q.next()) configured = q.value(0).toInt();
        }
        const bool prepared = state.prepare(connectState) && up.prepare(connected) && name.prepare(doorName) &&
                              timeout.prepare(timeoutNow) && timeoutTry.prepare("PRAGMA busy_timeout = 100") &&
                              timeoutBack.prepare(QString("PRAGMA busy_timeout = %1").arg(configured)) &&
                              begin.prepare("BEGIN IMMEDIATE") && commit.prepare("COMMIT") &&
                              rollback.prepare("ROLLBACK") && employee.prepare(kEmployeeSql) &&
                              history.prepare(kHistorySql) && access.prepare(kAccessSql) &&
                              record.prepare(kRecordSql) && marked.prepare(mark) && pointer.prepare(kPointerSql) &&
                              markAt.prepare(markRead) && judged.prepare(kJudgeSql) && book.prepare(bookSql) &&
                              bookWrite.prepare(bookWriteSql);
        if (!prepared) {
            out.why = "reference not prepared";
            return;
        }
        // What the path reads once per download: the door's row, reader
        // type, time-out and facts, its stored pointer and record file mark,
        // and the records its last turn left undecided.
        const char* const onceSql[] = {
            "SELECT * FROM Door WHERE DoorNo = ?",
            "SELECT * FROM Door WHERE DoorNo = ?",
            "SELECT \"Door\".\"ReaderType\" FROM \"Door\" WHERE \"Door\".\"DoorNo\" = ?",
            "SELECT \"Door\".\"RevTimeOut\" FROM \"Door\" WHERE DoorNo = ?",
            "SELECT CardDigits, ReaderType, Description, AnT, IsElevator FROM Door WHERE DoorNo = ?",
            "SELECT GetCounter, RecordBase, LastRecord FROM DoorCounter WHERE DoorNo = ?",
            "SELECT OriginalAt, OriginalLineLength, OriginalLineHash, OriginalOwnLines, OriginalOwner, GetCounter "
            "FROM DoorCounter WHERE DoorNo = ?",
            "SELECT HeldRepeats FROM DoorCounter WHERE DoorNo = ?",
        };
        // And without a door: the doors of its line (to tell each answer's
        // door by its address and read it by that door's records), and, once
        // after a start, the answers owed kept beside the counters.
        const char* const onceAllSql[] = {
            "SELECT DoorNo, Description, Address, IPphone, Channel, MultiController, ReaderType, CardDigits FROM Door "
            "ORDER BY DoorNo",
            "SELECT DoorNo, OwedAnswers, OwedOn, OwedUntil FROM DoorCounter WHERE OwedAnswers > 0",
        };
        std::vector<std::unique_ptr<QSqlQuery>> once, onceAll;
        auto prepareAll = [&](std::vector<std::unique_ptr<QSqlQuery>>& to, const auto& sqls) {
            for (const char* sql : sqls) {
                to.push_back(std::make_unique<QSqlQuery>(d));
                to.back()->setForwardOnly(true);
                if (!to.back()->prepare(sql)) return false;
            }
            return true;
        };
        if (!prepareAll(once, onceSql) || !prepareAll(onceAll, onceAllSql)) {
            out.why = "reference not prepared";
            return;
        }
        const int socket = gm::Module1::GetSocketIndex(ctx, "127.0.0.1");
        const QByteArray frame = "\x05GO01";
        const QString door = "001", now = "2026-01-05 08:00:00";
        const std::vector<QString> books = bookAfterEach(rows);
        auto counting = tally ? std::make_unique<kvabench::StatementTally>(d) : nullptr;
        QElapsedTimer t;
        t.start();
        // The record file's mark as the site has it (an empty file, stored
        // to its end); the path writes each mark with the lines past it that
        // are its own: as many as it vouches for while it asks, none once
        // everything it wrote is stored.
        gm::DoorCounter::OriginalMark at = gm::OriginalFile::markOf(0, {});
        const QString owner = kva::db::thisJobOwner();
        auto markBound = [&] {
            return QVariantList{at.at, at.lineLength, at.lineHash, at.own, at.own > 0 ? QVariant(owner) : QVariant(),
                                door};
        };
        // A mark moved without a record: a transaction of its own, not synced.
        auto markAlone = [&](int own) {
            at.own = own;
            return runKept(timeout, {}, 1) && runKept(timeoutTry, {}) && runKept(begin, {}) &&
                   runKept(timeoutBack, {}) && runKept(markAt, {door}, 6) && runKept(marked, markBound()) &&
                   runKept(commit, {});
        };
        bool ok = true;
        if (stored) {
            for (auto& q : once) ok = ok && runKept(*q, {door}, -1);
            for (auto& q : onceAll) ok = ok && runKept(*q, {}, -1);
            // Before the first request: the lines it writes from now on are its own.
            ok = ok && markAlone(kOwnLinesAhead);
        }
        // A record's rows: the employee looked up by the card, History and
        // Access, and the record kept beside the Access row; its line in the
        // site's record file, written with the commit.
        auto rowsOf = [&](std::size_t i) {
            return runKept(employee, {rows.access[i][0]}, 5) &&
                   insertSwipe(history, access, record, rows.history[i], rows.access[i]) &&
                   saved.write(rows.saveLines[i]) == rows.saveLines[i].size();
        };
        // The note of the door's request out, as the path writes it: about
        // to go out, gone out (the link says so), answered.
        const QString on = "tcp 127.0.0.1";
        QString noteWhy;
        auto answered = [&] { return gm::older::noteAsked(door, 0, on, &noteWhy); };
        for (std::size_t i = 0; ok; ++i) {
            if (stored) ok = gm::older::noteAsking(door, 1, on, &noteWhy);
            const QByteArray reply = gm::Connect(ctx).SendQuery(frame, "01", 500, socket, wholeAnswer);
            const qsizetype stx = reply.indexOf('\x02');
            if (stx < 0 || i >= rows.access.size()) {
                // None left: the door's link state read and written once more;
                // the records its book holds looked for under the write lock
                // (none: nothing to decide); everything it wrote is stored
                // (the file ends at the mark): the lines put there from now on
                // are no longer its own.
                if (stored)
                    ok = runKept(state, {door}, 1) && runKept(state, {door}, 1) && runKept(up, {now, door}) &&
                         runKept(name, {door}, 1) && runKept(timeout, {}, 1) && runKept(timeoutTry, {}) &&
                         runKept(begin, {}) && runKept(timeoutBack, {}) && runKept(markAt, {door}, 6) &&
                         runKept(book, {door}, 1) && runKept(rollback, {}) &&
                         (original.size() != at.at || markAlone(0)) && answered();
                break;
            }
            if (!stored) continue;
            // Whether the swipe is one the door holds already (a copy): among
            // its stored swipes of that minute (each row read, as the path
            // compares each), and in its book (looked at twice, as the path
            // does).
            ok = runKept(judged, {door, rows.access[i][5]}, 2, nullptr, true) && runKept(book, {door}, 1) &&
                 runKept(book, {door}, 1);
            QByteArray line = reply.mid(stx + 1);
            line.truncate(line.indexOf('\r'));
            line += "\r\n";
            ok = ok && original.write(line) == line.size();
            at = gm::OriginalFile::markOf(at.at + line.size(), line);
            at.own = kOwnLinesAhead;
            ok = ok && runKept(state, {door}, 1) && runKept(up, {now, door}) && runKept(name, {door}, 1) &&
                 runKept(timeout, {}, 1) && runKept(timeoutTry, {}) && runKept(begin, {}) &&
                 runKept(timeoutBack, {}) && runKept(markAt, {door}, 6) && runKept(book, {door}, 1);
            // The door's first record is held (the mark read again, with the
            // pointer it leaves where it is); the second stores both and
            // moves the pointer past them.
            if (i == 0)
                ok = ok && runKept(markAt, {door}, 6);
            else
                ok = ok && (i > 1 || rowsOf(0)) && rowsOf(i) &&
                     runKept(pointer, {qint32(i + 1), lastRecordOf(rows.history[i]), door, qint32(i == 1 ? 0 : i)});
            ok = ok && runKept(marked, markBound()) && runKept(bookWrite, {books[i], door}) && runKept(commit, {}) &&
                 saved.flush() && kva::db::syncCommits(d) && answered();
        }
        gm::older::closeAsked();
        out.seconds = t.nsecsElapsed() / 1e9;
        if (counting) *tally = counting->counts();
        if (!ok) out.why = "reference: " + d.lastError().text() + noteWhy;
    });
    return out;
}

void BM_StoreOlder(benchmark::State& state) {
    // Once: warms up, yields the rows and counts the statements of each side.
    static Rows rows;
    static const Timed warm = [] {
        Tally pathTally, refTally;
        QString book;
        Timed w = olderPath(&rows, &pathTally, &book);
        if (w.why.isEmpty() && bookAfterEach(rows).back() != book) {
            std::fprintf(stderr, "the door's book (path, reference):\n%s\n%s\n", qPrintable(book),
                         qPrintable(bookAfterEach(rows).back()));
            w.why = "the reference writes another book of lengths than the path";
        }
        if (w.why.isEmpty()) {
            w = olderReference(rows, true, &refTally);
            const QString diff = kvabench::tallyDifferences(pathTally, refTally);
            if (!diff.isEmpty()) {
                std::fprintf(stderr, "statements run (path, reference):\n%s\n", qPrintable(diff));
                w.why = "the reference runs other statements than the path";
            }
        }
        return w;
    }();
    if (!warm.why.isEmpty()) {
        state.SkipWithError(qPrintable(warm.why));
        return;
    }
    static int round = 0;
    const int order = round % 6;
    Timed mine, ref, exchanges;
    for (auto _ : state) {
        inOrder(round++, {[&] { mine = olderPath(); }, [&] { ref = olderReference(rows, true); },
                          [&] { exchanges = olderReference(rows, false); }});
        for (const Timed* t : {&mine, &ref, &exchanges})
            if (!t->why.isEmpty()) state.SkipWithError(qPrintable(t->why));
    }
    state.counters["swipes_per_s"] = kOlderRecords / qMax(1e-9, mine.seconds);
    state.counters["ref_per_s"] = kOlderRecords / qMax(1e-9, ref.seconds);
    state.counters["of_ref"] = ref.seconds / qMax(1e-9, mine.seconds);
    state.counters["exchange_ms"] = exchanges.seconds * 1000 / kOlderRecords;
    state.counters["order"] = order;
}
BENCHMARK(BM_StoreOlder)->Iterations(1)->Repetitions(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each side once, for counting the instructions each takes, a figure no
// load changes (not part of the goals; run on request):
//   valgrind --tool=callgrind --toggle-collect='*countPointerPath*'
//     --toggle-collect='*countPointerReference*' --toggle-collect='*olderPath*lambda*operator()*'
//     --toggle-collect='*olderReference*lambda*operator()*' saverecord_bench --benchmark_filter=BM_StoreCounted
//   callgrind_annotate --inclusive=yes callgrind.out.<pid>
// (one command line; a pattern with a brace in it, such as "{lambda", collects nothing).
// The pointer models' sides run on the calling thread; the older models'
// download runs inside a job of the link thread, the lambdas named above
// (the reference with the path's statements). Each side runs once after
// the rows it repeats were made; the pointer path's making run is not
// counted, the older path's is (its lambda shows two calls of the same
// work: half of it is one download).
Q_NEVER_INLINE double countPointerPath(const std::vector<QString>& recs, QString* why) {
    return runPath(Road::Pointer, recs, nullptr, why);
}
Q_NEVER_INLINE double countPointerReference(const Rows& rows, QString* why) {
    return runReference(Road::Pointer, rows, why, true);
}
void BM_StoreCounted(benchmark::State& state) {
    const std::vector<QString> recs = records(9, 8);
    Rows pointerRows, olderRows;
    QString why;
    runPath(Road::Pointer, recs, &pointerRows, &why);
    const Timed made = olderPath(&olderRows);
    if (!why.isEmpty() || !made.why.isEmpty()) {
        state.SkipWithError(qPrintable(why.isEmpty() ? made.why : why));
        return;
    }
    for (auto _ : state) {
        countPointerPath(recs, &why);
        countPointerReference(pointerRows, &why);
        const Timed path = olderPath(), ref = olderReference(olderRows, true);
        for (const QString& w : {why, path.why, ref.why})
            if (!w.isEmpty()) state.SkipWithError(qPrintable(w));
    }
}
BENCHMARK(BM_StoreCounted)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------ unknown cards

// Pointer models' blocks on a site of range(0) employees, one swipe in
// range(1) of a card no employee holds (1: every one).
void BM_StoreUnknown(benchmark::State& state) {
    const int employees = int(state.range(0)), every = int(state.range(1));
    const std::vector<QString> recs = records(9, 8, 1000, employees, every);
    double rate = 0, slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>(9, 8, false, employees);
        CountingObserver obs;
        gm::SwipeContext sc;
        sc.observer = &obs;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        slowest = 0;
        if (!storeByBlocks(sc, recs, &slowest)) state.SkipWithError("not stored");
        rate = recs.size() * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
        state.PauseTiming();
        site.reset();
        state.ResumeTiming();
    }
    state.counters["swipes_per_s"] = rate;
    state.counters["us_per_swipe"] = 1e6 / qMax(1e-9, rate);
    state.counters["slowest_block_ms"] = slowest;
}
BENCHMARK(BM_StoreUnknown)
    ->ArgNames({"employees", "unknown_every"})
    ->Args({5000, 10})
    ->Args({100000, 10})
    ->Args({5000, 1})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A pointer model's memory clear waits for one sync of everything committed
// since the last checkpoint: here after 1,000 records stored by blocks (a
// 1000-record memory read out), the milliseconds of that one sync.
void BM_SyncBeforeClear(benchmark::State& state) {
    const std::vector<QString> recs = records(9, 8);
    const std::vector<QString> memory(recs.begin(), recs.begin() + 1000);
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>(9, 8, false);
        CountingObserver obs;
        gm::SwipeContext sc;
        sc.observer = &obs;
        if (!storeByBlocks(sc, memory)) state.SkipWithError("not stored");
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (!kva::db::syncCommits(kva::db::connection())) state.SkipWithError("not synced");
        ms = t.nsecsElapsed() / 1e6;
        state.PauseTiming();
        site.reset();
        state.ResumeTiming();
    }
    state.counters["sync_ms"] = ms;
}
BENCHMARK(BM_SyncBeforeClear)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
