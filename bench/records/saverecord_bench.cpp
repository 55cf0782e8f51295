// Swipes stored per second through Module1::SaveRecord on a site of 5,000
// employees (8-digit cards, as a site's are) whose site folder holds 1,000
// other files: decoding, the door and employee look-ups, the History and
// Access rows and the door's stored pointer in one transaction, the record
// files and the live row, driven the way the collectors drive it:
//   - pointer models (BM_StorePointer): one transaction per block of ten
//     records (the stored pointer moved past the ten in it), the door's
//     facts and the record files opened once per block;
//   - older models (BM_StoreOlder): one transaction per record, the door's
//     facts and the record files opened once per download; each record put
//     on disk (the log synced) before the next would be asked for;
//   - continuous polling (BM_LivePoll): a download of one record, everything
//     the pointer download does for it: the stored pointer checked, the
//     door's facts read, the block's trace files, the batch, the commit and
//     the pointer's setting mirror.
// Beside each, in the same round and on a fresh site of the same kind, its
// reference: the very rows the path wrote (History, Access and the door's
// pointer) inserted again by statements prepared once and kept, in the same
// transactions (and syncs). The two run in turns, in changing order; the
// counter of_ref is the path's rate over the reference's of the same round,
// and the median over the repetitions is the figure to quote. A second
// reference also makes the path's reads (the door's row per transaction, the
// employee per swipe), through Qt SQL as the path does: of_ref_with_lookups,
// the path beside the same reads and writes, is the figure the goal is set on.
#include "common/schema.h"
#include "common/wordtable.h"
#include "ctlsim/records.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/swipebatch.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kEmployees = 5000;
constexpr int kSwipes = 5000;
constexpr int kSiteFiles = 1000;

// Employee i's card: digits wide, from 1 followed by zeros.
QString card(int i, int digits) { return QString::number(i).rightJustified(digits, u'0').replace(0, 1, "1"); }

void ensureApp() {
    static int argc = 1;
    static char name[] = "saverecord_bench";
    static char* argv[] = {name, nullptr};
    // As the console's main does.
    kva::pinLocalZone();
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Counts the live rows; shows nothing.
class CountingObserver : public gm::LinkObserver {
public:
    void swipe(const gm::SwipeRow&) override { ++swipes; }
    long swipes = 0;
};

// A fresh site folder (holding 1,000 files besides the database) and
// settings folder with an upgraded database, one door of that reader type
// and card length, and 5,000 employees.
struct Site {
    QTemporaryDir dir;
    Site(int readerType, int digits, bool attendance) {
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
        kva::db::exec(d, "INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, Polling) "
                         "VALUES ('001', '01', ?, ?, ?, 'Lobby', 1)",
                      {readerType, digits, attendance ? 0 : 1});
        kva::db::Transaction tx(d);
        for (int i = 0; i < kEmployees; ++i) {
            const QString id = card(i, digits);
            kva::db::exec(d, "INSERT INTO Employee (ID, Name, EmpID, Department, PhotoPath) VALUES (?, ?, ?, ?, ?)",
                          {id, "Name " + id, "E" + id, "Sales", "photos/" + id + ".jpg"});
        }
        tx.commit();
        gm::doorStates().reset({1});
    }
    ~Site() { kva::db::closeAll(); }
};

std::vector<QString> records(int readerType, int digits) {
    std::vector<QString> out;
    const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
    for (int i = 0; i < kSwipes; ++i) {
        ctlsim::Swipe s{.card = card((i * 7) % kEmployees, digits).toStdString(), .time = base.addSecs(i * 7)};
        out.push_back(QString::fromStdString(ctlsim::layoutRecord(
            s, {.address = "01", .readerType = readerType, .cardDigits = digits, .count = i})));
    }
    return out;
}

bool store(gm::SwipeContext& sc, const QString& r) {
    QString dateText;
    int left = 0;
    const gm::SaveOutcome out = gm::Module1::SaveRecord(sc, "001", "01", r, dateText, left);
    if (out.stored() && sc.batch) sc.batch->countRecord();
    return out.stored();
}

// Blocks of ten in one transaction each, as the pointer download stores them.
bool storeByBlocks(gm::SwipeContext& sc, const std::vector<QString>& recs) {
    const kva::WordScope words;  // as the download holds one
    for (std::size_t at = 0; at < recs.size(); at += 10) {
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
    }
    gm::DoorCounter::flushMirror("001");
    return true;
}

// One transaction per record, as the older controllers' download stores
// them, each on disk before the next.
bool storeOneByOne(gm::SwipeContext& sc, const std::vector<QString>& recs) {
    const kva::WordScope words;
    const gm::SwipeDoor door = gm::Module1::ReadSwipeDoor("001");
    gm::LineFiles files;
    gm::SwipeContext dsc = sc;
    dsc.door = &door;
    dsc.files = &files;
    for (const QString& r : recs) {
        gm::SwipeBatch batch("001", false);
        if (!batch.begin()) return false;
        dsc.batch = &batch;
        if (!store(dsc, r) || !batch.commit()) return false;
        if (!kva::db::syncCommits(kva::db::connection()) || !files.flush()) return false;
    }
    gm::DoorCounter::flushMirror("001");
    return true;
}

// Continuous polling: each record is a download of its own (a block of
// one), with what the pointer download does around it.
bool storeLive(gm::SwipeContext& sc, const std::vector<QString>& recs) {
    for (const QString& r : recs) {
        const kva::WordScope words;
        if (!gm::Module1::SaveStoredPointer("001", gm::Module1::StoredPointer("001"))) return false;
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

enum class Road { Pointer, Older, Live };

// The rows a road wrote: History and Access in their order, and the
// pointer each of its transactions left.
struct Rows {
    std::vector<QVariantList> history, access;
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

// One run of the path on a fresh site: its rate, and the rows it wrote.
double runPath(Road road, const std::vector<QString>& recs, Rows* rows, QString* why) {
    auto site = std::make_unique<Site>(road == Road::Older ? 5 : 9, 8, false);
    const qint64 h0 = maxRowid("History"), a0 = maxRowid("Access");
    CountingObserver obs;
    gm::SwipeContext sc;
    sc.observer = &obs;
    QElapsedTimer t;
    t.start();
    const bool ok = road == Road::Pointer ? storeByBlocks(sc, recs)
                    : road == Road::Older ? storeOneByOne(sc, recs)
                                          : storeLive(sc, recs);
    const double rate = recs.size() * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
    if (!ok) *why = "not stored";
    else if (obs.swipes != long(recs.size())) *why = "a swipe was not shown";
    if (rows) *rows = rowsAfter(h0, a0);
    if (rows && (rows->access.size() != recs.size() || rows->history.size() != recs.size()))
        *why = "rows written: " + QString::number(rows->access.size());
    return rate;
}

// The reference: the same rows on a fresh site of the same kind, by
// statements prepared once, in the road's transactions: blocks of ten with
// the pointer moved at the end of each, or one row and its pointer per
// transaction (older models: synced after each).
// lookUps: also the path's reads, by kept statements: the door's row once
// per transaction and the employee of each swipe by card (the goal's
// reference: the same reads and writes as the path's, through Qt SQL).
double runReference(Road road, const Rows& rows, QString* why, bool lookUps = false) {
    auto site = std::make_unique<Site>(road == Road::Older ? 5 : 9, 8, false);
    QSqlDatabase d = kva::db::connection();
    kva::db::exec(d, "INSERT OR IGNORE INTO DoorCounter (DoorNo, GetCounter) VALUES ('001', 0)");
    QSqlQuery begin(d), commit(d), history(d), access(d), pointer(d), door(d), employee(d);
    door.setForwardOnly(true);
    employee.setForwardOnly(true);
    const bool prepared =
        door.prepare("SELECT CardDigits, ReaderType, Description, AnT, IsElevator FROM Door WHERE DoorNo = ?") &&
        employee.prepare("SELECT ID, Name, EmpID, Department, PhotoPath FROM Employee WHERE ID = ?") &&
        begin.prepare("BEGIN IMMEDIATE") && commit.prepare("COMMIT") &&
        history.prepare("INSERT INTO History (History, \"Time\") VALUES (?, ?)") &&
        access.prepare("INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") &&
        pointer.prepare("UPDATE DoorCounter SET GetCounter = ? WHERE DoorNo = ?");
    if (!prepared) {
        *why = "reference not prepared";
        return 0;
    }
    auto run = [](QSqlQuery& q, const QVariantList& v) {
        for (int i = 0; i < v.size(); ++i) q.bindValue(i, v[i]);
        bool ok = q.exec();
        if (ok && q.isSelect() && q.next())
            for (int c = 0; c < q.record().count(); ++c) ok = ok && q.value(c).isValid();
        q.finish();
        return ok;
    };
    const std::size_t block = road == Road::Pointer ? 10 : 1;
    const std::size_t n = rows.access.size();
    bool ok = true;
    QElapsedTimer t;
    t.start();
    for (std::size_t at = 0; ok && at < n; at += block) {
        const std::size_t end = qMin(n, at + block);
        ok = run(begin, {});
        if (ok && lookUps) ok = run(door, {QStringLiteral("001")});
        for (std::size_t i = at; ok && i < end; ++i)
            ok = (!lookUps || run(employee, {rows.access[i][0]})) && run(history, rows.history[i]) &&
                 run(access, rows.access[i]);
        ok = ok && run(pointer, {qint32(end), QStringLiteral("001")}) && run(commit, {});
        if (ok && road == Road::Older) ok = kva::db::syncCommits(d);
    }
    const double rate = n * 1e9 / qMax<qint64>(1, t.nsecsElapsed());
    if (!ok) *why = "reference: " + d.lastError().text();
    return rate;
}

// One round: the reference and the path in turns, the first of them
// changing from round to round.
void measureRoad(benchmark::State& state, Road road, int readerType) {
    std::vector<QString> recs = records(readerType, 8);
    // A transaction (and for older models a sync) per record: a thousand
    // of them tell as much.
    if (road != Road::Pointer) recs.resize(1000);
    Rows rows;
    QString why;
    runPath(road, recs, &rows, &why);  // warms up and yields the rows
    if (!why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    static int round = 0;
    double mine = 0, ref = 0, withLookUps = 0;
    for (auto _ : state) {
        if (round++ % 2) {
            ref = runReference(road, rows, &why);
            mine = runPath(road, recs, nullptr, &why);
            withLookUps = runReference(road, rows, &why, true);
        } else {
            withLookUps = runReference(road, rows, &why, true);
            mine = runPath(road, recs, nullptr, &why);
            ref = runReference(road, rows, &why);
        }
        if (!why.isEmpty()) state.SkipWithError(qPrintable(why));
    }
    state.counters["swipes_per_s"] = mine;
    state.counters["ref_per_s"] = ref;
    state.counters["of_ref"] = ref > 0 ? mine / ref : 0;
    state.counters["of_ref_with_lookups"] = withLookUps > 0 ? mine / withLookUps : 0;
}

void BM_StorePointer(benchmark::State& state) { measureRoad(state, Road::Pointer, 9); }
void BM_StoreOlder(benchmark::State& state) { measureRoad(state, Road::Older, 5); }
void BM_LivePoll(benchmark::State& state) { measureRoad(state, Road::Live, 9); }
BENCHMARK(BM_StorePointer)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreOlder)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePoll)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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
