// Swipes stored per second through Module1::SaveRecord on a site of 5,000
// employees whose site folder holds 1,000 other files: decoding, the door
// and employee look-ups, the History and Access rows and the door's stored
// pointer in one transaction, the record files and the live row, driven the
// way the collectors drive it:
//   - pointer models: one transaction per block of ten records (the stored
//     pointer moved past the ten in it), the door's facts and the record
//     files opened once per block;
//   - older models: one transaction per record (the controller forgets a
//     record once it has handed it out), the door's facts and the record
//     files opened once per download; each record put on disk (the log
//     synced) before the next would be asked for, and beside it the same
//     without the sync, to show what it costs.
// Beside it, in the same run and on the same kind of site, the bare Access
// insert (one bound statement per swipe, its own transaction, as
// bench/db_bench measures it): the counter of_bare is SaveRecord's rate over
// the bare rate measured just before it.
#include "common/schema.h"
#include "ctlsim/records.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/swipebatch.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// The bare insert of kSwipes Access rows on a fresh site: rows per second.
double bareInsertRate() {
    auto site = std::make_unique<Site>(5, 6, false);
    const QString insert = "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    QSqlDatabase d = kva::db::connection();
    const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kSwipes; ++i) {
        const QString id = card((i * 7) % kEmployees, 6);
        kva::db::exec(d, insert,
                      {id, "Name " + id, "001", "E" + id, "Lobby", kva::schema::dateText(base.addSecs(i * 7)),
                       "Legal Access", "in", 0, "Sales"});
    }
    const double rate = kSwipes * 1000.0 / qMax<qint64>(1, t.elapsed());
    d = QSqlDatabase();
    return rate;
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
    for (std::size_t at = 0; at < recs.size(); at += 10) {
        const gm::SwipeDoor door = gm::Module1::ReadSwipeDoor("001");
        gm::LineFiles files;
        gm::SwipeBatch batch("001", false);
        if (!batch.begin()) return false;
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
// them; synced: each on disk before the next.
bool storeOneByOne(gm::SwipeContext& sc, const std::vector<QString>& recs, bool synced) {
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
        if (synced && !kva::db::syncCommits(kva::db::connection())) return false;
    }
    gm::DoorCounter::flushMirror("001");
    return true;
}

// range(0): 1 = the per-day file and the attendance files too (four lines a
// swipe), 0 = the save file alone. range(1): the reader type: 5 an older
// model (6-digit cards, a transaction per record), 9 a pointer model
// (8-digit cards, a transaction per block of ten). range(2), older models:
// 1 = each record synced to disk before the next, as the download does;
// 0 = not (for the comparison).
void BM_SaveRecord(benchmark::State& state) {
    const bool allFiles = state.range(0) != 0;
    const int type = int(state.range(1));
    const bool synced = state.range(2) != 0;
    const int digits = type == 9 ? 8 : 6;
    const std::vector<QString> recs = records(type, digits);
    double bare = 0;
    double mine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare = bareInsertRate();
        auto site = std::make_unique<Site>(type, digits, allFiles);
        CountingObserver obs;
        gm::SwipeContext sc;
        sc.observer = &obs;
        sc.settings.files.UseDateFile = allFiles;
        sc.settings.files.UseDateFileTA = allFiles;
        QElapsedTimer t;
        state.ResumeTiming();
        t.start();
        const bool ok = type == 9 ? storeByBlocks(sc, recs) : storeOneByOne(sc, recs, synced);
        mine = kSwipes * 1000.0 / qMax<qint64>(1, t.elapsed());
        state.PauseTiming();
        if (!ok) state.SkipWithError("not stored");
        if (obs.swipes != kSwipes) state.SkipWithError("a swipe was not shown");
        site.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSwipes);
    state.counters["swipes_per_s"] = mine;
    state.counters["bare_per_s"] = bare;
    state.counters["of_bare"] = bare > 0 ? mine / bare : 0;
}
BENCHMARK(BM_SaveRecord)
    ->Args({1, 5, 1})
    ->Args({0, 5, 1})
    ->Args({0, 5, 0})
    ->Args({1, 9, 0})
    ->Args({0, 9, 0})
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

// The bare insert of the same number of Access rows on the same kind of site.
void BM_BareAccessInsert(benchmark::State& state) {
    double rate = 0;
    for (auto _ : state) rate = bareInsertRate();
    state.counters["rows_per_s"] = rate;
}
BENCHMARK(BM_BareAccessInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
