// Storing swipes: 100,000 Access rows, one statement per swipe and each its
// own transaction, as the collector stores them, on a site database with the
// indexes on Date, ID and DoorNo. Reported as rows per second.
#include "common/recordset.h"
#include "common/schema.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Times three ways of storing the same generated swipes, so the rates differ by the write path and
// not by the data. Each benchmark builds a new Site with the clock stopped, runs kRows inserts
// with it going, then stops it again to tear down. Building the row in swipe() falls inside the
// timed part of all three, a cost they share. Handles on the database have to be let go before the
// Site is destroyed, because its destructor closes the connections and its folder then goes.
constexpr int kRows = 100000;

// Qt loads its database driver through the application object.
void ensureApp() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static and not locals of the call.
    static int argc = 1;
    static char name[] = "db_bench";
    static char* argv[] = {name, nullptr};
    // Runs once, on the first call; an application object that already exists is left in use and
    // no second one is made.
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A fresh site database shaped as after the login-time upgrade.
struct Site {
    QTemporaryDir dir;
    Site() {
        ensureApp();
        kva::db::closeAll();
        kva::db::setDatabasePath(dir.path() + "/KVA.db");
        QString err;
        if (!kva::schema::ensureSiteDatabase(&err)) qFatal("%s", qPrintable(err));
        QSqlDatabase d = kva::db::connection();
        // kInsert and the record set's column list both name in_out and AnT, so the two columns
        // must be there before the first row is stored.
        kva::db::exec(d, "ALTER TABLE \"Access\" ADD COLUMN \"in_out\" CHAR(50) COLLATE NOCASE");
        kva::db::exec(d, "ALTER TABLE \"Access\" ADD COLUMN \"AnT\" INTEGER");
    }
    // The body runs before the member dir is destroyed, so the connections are closed by the time
    // the folder is removed.
    ~Site() { kva::db::closeAll(); }
};

const QString kInsert =
    "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The values stand in the column order of kInsert and of cols below; change all three together.
// For i = 5001 the card is 10000001, the door 010, the employee E00001, and the time 35,007 s
// after base, 17:43:27 on the same day.
QVariantList swipe(int i, const QDateTime& base) {
    const QString card = QString("%1").arg(10000000 + i % 5000, 8, 10, QChar('0'));
    return {card,
            "Name " + card,
            QString("%1").arg(1 + i % 32, 3, 10, QChar('0')),
            "E" + card.right(5),
            "Door",
            kva::schema::dateText(base.addSecs(i * 7)),
            "Normal Access",
            "In",
            0,
            "Sales"};
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kRows);
    // kIsRate divides the count by the measured time, which is wall time here because of
    // UseRealTime.
    state.counters["rows_per_s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}

// Prepares and runs one bound INSERT per swipe (kva::db::exec).
void BM_AccessInsertPerSwipe(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>();
        QSqlDatabase d = kva::db::connection();
        const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i)
            if (!kva::db::exec(d, kInsert, swipe(i, base))) state.SkipWithError("insert failed");
        state.PauseTiming();
        // Lets go of the local handle before the Site closes the connections.
        d = QSqlDatabase();
        site.reset();
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_AccessInsertPerSwipe)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with one statement prepared once and bound per swipe.
void BM_AccessInsertPrepared(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>();
        QSqlDatabase d = kva::db::connection();
        const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
        auto q = std::make_unique<QSqlQuery>(d);
        q->prepare(kInsert);
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) {
            const QVariantList v = swipe(i, base);
            // Positions count from 0 in the order of the question marks.
            for (int k = 0; k < v.size(); ++k) q->bindValue(k, v[k]);
            if (!q->exec()) state.SkipWithError("insert failed");
        }
        state.PauseTiming();
        // The query goes first, as it holds on to the connection that the next two lines release.
        q.reset();
        d = QSqlDatabase();
        site.reset();
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_AccessInsertPrepared)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through an append-only record set (AddNew, fields, Update), as rsAccess.
void BM_AccessInsertRecordset(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<Site>();
        kva::Recordset rs;
        // Cards from swipe() have eight digits and start at 10000000, so this filter matches none
        // of the rows stored here.
        rs.setSource("SELECT * FROM \"Access\" WHERE ID = '000000'", {}, kva::Recordset::Optimistic);
        rs.setAppendOnly(true);
        if (!rs.Open()) state.SkipWithError("open failed");
        const QDateTime base(QDate(2026, 1, 5), QTime(8, 0));
        static const char* const cols[] = {"ID", "Name", "DoorNo", "EmpID", "DoorDsc",
                                           "Date", "Status", "in_out", "AnT", "CarNo"};
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) {
            const QVariantList v = swipe(i, base);
            rs.AddNew();
            for (int k = 0; k < v.size(); ++k) rs.setValue(cols[k], v[k]);
            if (!rs.Update()) state.SkipWithError("insert failed");
        }
        state.PauseTiming();
        rs.Close();
        site.reset();
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_AccessInsertRecordset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
