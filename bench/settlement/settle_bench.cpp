// The settlement of a month on a real SQLite site: 1,000 employees x 31 days
// (March 2025), a few swipes a working day (February and March stored, in
// the order of their times), a tenth of the staff on a night shift, some
// days of leave without swipes and some leave on days with swipes. Beside
// it, only the reading of the run's input rows (employees, shifts, calendars,
// leave kinds once; each day's swipes and leave entries), every row stepped
// through, and only the writing of as many rows.
//
//   bin/settle_bench [--benchmark_repetitions=5]
#include "common/calendar.h"
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "platform/db.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/seeding.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int kEmployees = 1000;
const QDate kFirst(2025, 3, 1), kLast(2025, 3, 31);

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "settle_bench: %s\n", qPrintable(why));
    std::exit(1);
}

void run(QSqlQuery& q, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) fail(q.lastError().text());
}

// The site, made once per process.
class Site {
public:
    Site() {
        if (!dir_.isValid()) fail("no temporary folder");
        qputenv("KVA_HOME", dir_.path().toUtf8());
        qputenv("KVA_LANG", "zht");
        kva::db::setDatabasePath(dir_.path() + "/KVA.db");
        QString err;
        if (!kva::schema::ensureSiteDatabase(&err)) fail(err);
        if (!kva::schema::upgradeSite(kva::db::connection(), "settle_bench", nullptr, &err)) fail(err);
        QSqlDatabase db = kva::db::connection();
        if (!tc::seedCalendar(db, nullptr, &err) || !tc::seedShifts(db, nullptr, &err) ||
            !tc::seedLeaveKinds(db, nullptr, &err))
            fail(err);
        fill(db);
    }

private:
    void fill(QSqlDatabase db) {
        kva::db::Transaction tx(db);
        QString err;
        if (!kva::db::exec(
                db,
                "INSERT INTO ClassData (CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs,"
                " CsBe, CsCs, CsCe) VALUES ('N', 'night', '2000', '0800', '8', '0', '0', '1', '2200', '0200',"
                " '0300', '0600', '0630', '0730')",
                {}, &err))
            fail(err);
        if (kva::calendar::addDefaultCalendar(db, "night", &err) < 0) fail(err);
        if (!kva::db::exec(db, "UPDATE ClassType SET " + [] {
                QStringList sets;
                for (const QString& c : kva::calendar::dayCells())
                    sets << kva::db::quoteIdent(c) + " = CASE " + kva::db::quoteIdent(c) + " WHEN 'A' THEN 'N' ELSE " +
                                kva::db::quoteIdent(c) + " END";
                return sets.join(", ");
            }() + " WHERE ID = 'night'", {}, &err))
            fail(err);

        QSqlQuery emp(db), acc(db), lv(db);
        emp.prepare("INSERT INTO Employee (EmpID, ID, Name, Department, ClassID) VALUES (?, ?, ?, ?, ?)");
        acc.prepare("INSERT INTO Access (ID, \"Date\", AnT, DoorNo) VALUES (?, ?, ?, '1')");
        lv.prepare(
            "INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES (?, ?, ?, ?, ?, ?)");
        std::mt19937 rng(7);
        auto minute = [&](int from, int span) { return from + int(rng() % unsigned(span)); };
        auto at = [](const QDate& d, int m) {
            return d.toString(Qt::ISODate) +
                   QString(" %1:%2:%3").arg(m / 60, 2, 10, QChar('0')).arg(m % 60, 2, 10, QChar('0')).arg(17);
        };
        auto cardOf = [](int e) { return QString("%1").arg(10000 + e, 8, 10, QChar('0')); };
        for (int e = 0; e < kEmployees; ++e)
            run(emp, {"E" + cardOf(e), cardOf(e), QString("Staff %1").arg(e), QString("Dep %1").arg(e % 12),
                      e % 10 == 9 ? QString("night") : QString()});
        // Swipes go in as the console stores them, in the order of their
        // times, a month before and a day after the settled one included.
        std::vector<std::tuple<QString, QString, int>> swipes;  // date text, card, AnT
        for (QDate d = kFirst.addMonths(-1); d <= kLast.addDays(1); d = d.addDays(1)) {
            for (int e = 0; e < kEmployees; ++e) {
                if (d.dayOfWeek() > 5) continue;
                const QString card = cardOf(e);
                const bool night = e % 10 == 9;
                if (rng() % 50 == 0) {  // a day of leave, no swipe
                    run(lv, {card, QString::fromUtf8(rng() % 2 ? "病假" : "事假"), kva::schema::dateText(d),
                             kva::schema::dateText(d), night ? "2200" : "1300", night ? "0600" : "1800"});
                    continue;
                }
                if (rng() % 20 == 0) {  // leave on a day with swipes: an afternoon, or a night's first half
                    run(lv, {card, QString::fromUtf8(rng() % 2 ? "病假" : "事假"), kva::schema::dateText(d),
                             kva::schema::dateText(night ? d.addDays(1) : d), night ? "2200" : "1400",
                             night ? "0200" : "1800"});
                    if (rng() % 4 == 0)  // and a second one
                        run(lv, {card, QString::fromUtf8("特休"), kva::schema::dateText(d),
                                 kva::schema::dateText(night ? d.addDays(1) : d), night ? "0300" : "0900",
                                 night ? "0400" : "1000"});
                }
                if (night) {
                    swipes.emplace_back(at(d, minute(21 * 60 + 40, 40)), card, 0);
                    swipes.emplace_back(at(d.addDays(1), minute(6 * 60 - 10, 60)), card, 0);
                } else {
                    swipes.emplace_back(at(d, minute(8 * 60 + 30, 45)), card, 0);
                    if (rng() % 3 == 0) swipes.emplace_back(at(d, minute(12 * 60, 60)), card, 0);
                    swipes.emplace_back(at(d, minute(17 * 60 + 45, 60)), card, 0);
                    if (rng() % 4 == 0) swipes.emplace_back(at(d, minute(10 * 60, 300)), card, 2);  // a door
                }
            }
        }
        std::sort(swipes.begin(), swipes.end());
        for (const auto& [when, card, ant] : swipes) run(acc, {card, when, ant});
        if (!tx.commit()) fail(tx.error());
    }

    QTemporaryDir dir_;
};

Site& site() {
    static Site s;
    return s;
}

void BM_Settle(benchmark::State& state) {
    site();
    const std::atomic_bool stop{false};
    qint64 rows = 0;
    for (auto _ : state) {
        const tc::settle::RunReport r = tc::settle::settleRange(kva::db::connection(), kFirst, kLast, stop);
        if (!r.failure.isEmpty() || !r.errors.isEmpty()) fail("the run failed: " + r.failure);
        rows = r.rowsWritten;
    }
    state.counters["rows"] = double(rows);
}

// The run's input rows alone, by the same statements.
void BM_ReadInput(benchmark::State& state) {
    site();
    QSqlDatabase db = kva::db::connection();
    qint64 rows = 0;
    auto step = [&](const QString& sql, const QVariantList& values) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        if (!q.exec()) fail(q.lastError().text());
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.value(i).toString());
            ++rows;
        }
    };
    for (auto _ : state) {
        rows = 0;
        step("SELECT ID, Name, Department, ClassID FROM Employee ORDER BY ID", {});
        step("SELECT * FROM ClassData", {});
        step("SELECT * FROM ClassType", {});
        step("SELECT KindNbr, KindName FROM Akind", {});
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            step("SELECT ID, \"Date\" FROM Access WHERE AnT = 0 AND \"Date\" >= ? AND \"Date\" <= ?",
                 {kva::schema::dateText(d) .left(11) + "01:00:00", d.addDays(1).toString(Qt::ISODate) + " 08:00:00"});
            step("SELECT KeyinEntryNbr, CardNumber, LeaveName, StartDate, EndDate, STime, ETime FROM Keyin"
                 " WHERE StartDate < ? AND EndDate >= ?",
                 {d.addDays(2).toString(Qt::ISODate), d.toString(Qt::ISODate)});
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["site_swipes"] = kva::db::scalar(db, "SELECT COUNT(*) FROM Access").toDouble();
}

// The floor of the writing: each day's old rows deleted and 1,000 rows of a
// shift day's usual ten columns put in through one kept insert, a day to a
// transaction, with nothing read or judged.
void BM_WriteRowsOnly(benchmark::State& state) {
    site();
    QSqlDatabase db = kva::db::connection();
    const QString name = QStringLiteral("Staff"), dep = QStringLiteral("Dep"), status = QString::fromUtf8("正常上下班");
    for (auto _ : state) {
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            kva::db::Transaction tx(db, kva::db::Transaction::Write);
            QString err;
            if (!kva::db::exec(db, "DELETE FROM Process WHERE ProcDate >= ? AND ProcDate < ?",
                               {d.toString(Qt::ISODate), d.addDays(1).toString(Qt::ISODate)}, &err))
                fail(err);
            QSqlQuery q(db);
            q.prepare("INSERT INTO Process (ID, Name, Dep, Status, ProcDate, ClassWS, ClassWE, StartTime, EndTime,"
                      " wHour) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const QString day = kva::schema::dateText(d);
            for (int e = 0; e < kEmployees; ++e)
                run(q, {QString("%1").arg(10000 + e, 8, 10, QChar('0')), name, dep, status, day, "09:00:00",
                        "18:00:00", day.left(11) + "08:51:00", day.left(11) + "18:02:00", 540.0});
            if (!tx.commit()) fail(tx.error());
        }
    }
}

BENCHMARK(BM_ReadInput)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteRowsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Settle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
