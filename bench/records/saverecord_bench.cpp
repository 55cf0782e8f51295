// Swipes stored per second through Module1::SaveRecord on a site of 5,000
// employees: decoding, the door and employee look-ups, the History and
// Access rows in one transaction, the per-door counter and its setting, the
// record files and the live row. Beside it the bare Access insert (one bound
// statement per swipe, its own transaction, as bench/db_bench measures it)
// on the same kind of database, so the ratio comes from one run.
#include "common/schema.h"
#include "ctlsim/records.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/saverecord.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kEmployees = 5000;
constexpr int kSwipes = 5000;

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

// A fresh site folder and settings folder with an upgraded database, one
// attendance door of that reader type and card length, and 5,000 employees.
struct Site {
    QTemporaryDir dir;
    Site(int readerType, int digits) {
        ensureApp();
        qputenv("KVA_HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        kva::resetSettingsCache();
        kva::db::closeAll();
        kva::db::setDatabasePath(dir.path() + "/KVA.db");
        QString err;
        if (!kva::schema::ensureSiteDatabase(&err) || !gm::UpgradeAtLogin(&err)) qFatal("%s", qPrintable(err));
        gm::Module1::UpgradeDb(&err);
        QSqlDatabase d = kva::db::connection();
        kva::db::exec(d, "INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, Polling) "
                         "VALUES ('001', '01', ?, ?, 0, 'Lobby', 1)",
                      {readerType, digits});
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
            s, {.address = "01", .readerType = readerType, .cardDigits = digits, .count = kSwipes - 1 - i})));
    }
    return out;
}

void report(benchmark::State& state, int n) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["swipes_per_s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}

// range(0): 1 = the per-day file and the attendance files too (four lines a
// swipe), 0 = the save file alone. range(1): the reader type: 5 an older
// model (6-digit cards), 9 a pointer model (8-digit cards), whose stored-
// record counter setting is written with every record.
void BM_SaveRecord(benchmark::State& state) {
    const int type = int(state.range(1));
    const int digits = type == 9 ? 8 : 6;
    const std::vector<QString> recs = records(type, digits);
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>(type, digits);
        CountingObserver obs;
        gm::SwipeContext sc;
        sc.observer = &obs;
        sc.settings.files.UseDateFile = state.range(0) != 0;
        sc.settings.files.UseDateFileTA = state.range(0) != 0;
        if (state.range(0) == 0) kva::db::exec(kva::db::connection(), "UPDATE Door SET AnT = 1");
        state.ResumeTiming();
        for (const QString& r : recs) {
            QString dateText;
            int left = 0;
            if (!gm::Module1::SaveRecord(sc, "001", "01", r, dateText, left)) state.SkipWithError("not stored");
        }
        state.PauseTiming();
        if (obs.swipes != kSwipes) state.SkipWithError("a swipe was not shown");
        site.reset();
        state.ResumeTiming();
    }
    report(state, kSwipes);
}
BENCHMARK(BM_SaveRecord)->Args({1, 5})->Args({0, 5})->Args({1, 9})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare insert of the same number of Access rows on the same site.
void BM_BareAccessInsert(benchmark::State& state) {
    const QString insert = "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>(5, 6);
        QSqlDatabase d = kva::db::connection();
        const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
        state.ResumeTiming();
        for (int i = 0; i < kSwipes; ++i) {
            const QString id = card((i * 7) % kEmployees, 6);
            if (!kva::db::exec(d, insert,
                               {id, "Name " + id, "001", "E" + id, "Lobby",
                                kva::schema::dateText(base.addSecs(i * 7)), "Legal Access", "in", 0, "Sales"}))
                state.SkipWithError("insert failed");
        }
        state.PauseTiming();
        d = QSqlDatabase();
        site.reset();
        state.ResumeTiming();
    }
    report(state, kSwipes);
}
BENCHMARK(BM_BareAccessInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
