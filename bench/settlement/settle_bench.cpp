// The settlement of a month on a real SQLite site: 1,000 employees x 31 days
// (March 2025), a few swipes a working day (February and March stored, in
// the order of their times), a tenth of the staff on a night shift, some
// days of leave without swipes and some leave on days with swipes. Beside
// it, only the reading of the run's input rows (employees, shifts, calendars,
// leave kinds once; each day's swipes and leave entries) by the run's own
// statements, every row stepped through, and only the writing of the rows
// the run writes, in its order and a day to a transaction.
// BM_SettleBesideReadWrite times the three in turns, round by round, in
// each of the six orders in turn, each side from an emptied log; the median
// of its per-round ratio is the figure to quote, and the program ends with
// it by order.
//
//   bin/settle_bench [--benchmark_filter=BM_SettleBesideReadWrite]
#include "common/calendar.h"
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "platform/db.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/seeding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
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

// One run of the month, as the settlement window starts it.
qint64 settleOnce() {
    const std::atomic_bool stop{false};
    const tc::settle::RunReport r = tc::settle::settleRange(kva::db::connection(), kFirst, kLast, stop);
    if (!r.failure.isEmpty() || !r.errors.isEmpty()) fail("the run failed: " + r.failure);
    return r.rowsWritten;
}

void BM_Settle(benchmark::State& state) {
    site();
    qint64 rows = 0;
    for (auto _ : state) rows = settleOnce();
    state.counters["rows"] = double(rows);
}

// The rows a run writes, as it writes them: a row holds only the columns it
// has (the others stay Null), rows with the same columns go in twenty to a
// statement, the ones left over one by one, in the order the run wrote them.
struct Insert {
    quint32 columns = 0;  // bit k: the table's column k
    int rows = 0;
    QVariantList values;  // row after row, the present columns in table order
};

struct Settled {
    QStringList columns;
    std::vector<std::vector<Insert>> days;  // by day of kFirst..kLast
    std::vector<bool> readsSwipes;          // the day has a shift for someone
};

const Settled& settled() {
    static const Settled s = [] {
        site();
        QSqlDatabase db = kva::db::connection();
        const std::atomic_bool stop{false};
        const tc::settle::RunReport r = tc::settle::settleRange(db, kFirst, kLast, stop);
        if (!r.failure.isEmpty() || !r.errors.isEmpty()) fail("the run failed: " + r.failure);
        Settled out;
        out.columns = kva::db::columnNames(db, "Process");
        QStringList quoted;
        for (const QString& c : out.columns) quoted << kva::db::quoteIdent(c);
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            QString err;
            if (!kva::db::exec(q,
                               "SELECT " + quoted.join(", ") +
                                   " FROM Process WHERE ProcDate >= ? AND ProcDate < ? ORDER BY rowid",
                               {d.toString(Qt::ISODate), d.addDays(1).toString(Qt::ISODate)}, &err))
                fail(err);
            std::vector<QVariantList> rows;
            bool shift = false;
            // The counters come back as numbers of the column's kind; the run
            // binds them as whole numbers.
            const int late = out.columns.indexOf("LateCounter"), early = out.columns.indexOf("EarlyCounter");
            const int ws = out.columns.indexOf("ClassWS");
            while (q.next()) {
                QVariantList v;
                for (int i = 0; i < out.columns.size(); ++i) {
                    const QVariant value = q.value(i);
                    v << ((i == late || i == early) && !value.isNull() ? QVariant(value.toInt()) : value);
                }
                shift = shift || !q.value(ws).isNull();
                rows.push_back(std::move(v));
            }
            auto columnsOf = [](const QVariantList& v) {
                quint32 m = 0;
                for (int k = 0; k < v.size(); ++k)
                    if (!v[k].isNull()) m |= 1u << k;
                return m;
            };
            std::vector<Insert> inserts;
            for (size_t at = 0; at < rows.size();) {
                const quint32 m = columnsOf(rows[at]);
                size_t end = at;
                while (end < rows.size() && columnsOf(rows[end]) == m) ++end;
                while (at < end) {
                    Insert ins{m, end - at >= 20 ? 20 : 1, {}};
                    for (int r = 0; r < ins.rows; ++r, ++at)
                        for (int k = 0; k < rows[at].size(); ++k)
                            if (m & (1u << k)) ins.values << rows[at][k];
                    inserts.push_back(std::move(ins));
                }
            }
            out.days.push_back(std::move(inserts));
            // A day on which nobody has a shift (every row a day off) asks for no swipes.
            out.readsSwipes.push_back(shift);
        }
        return out;
    }();
    return s;
}

// The run's input rows alone, by the same statements, every row stepped
// through and every column read as text; the rows read.
qint64 readInputOnce(const Settled& s) {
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
    static const QString calendars = [] {
        QStringList columns{"ID", kva::db::quoteIdent("Month")};
        for (const QString& c : kva::calendar::dayCells()) columns << kva::db::quoteIdent(c);
        return "SELECT " + columns.join(", ") + " FROM ClassType";
    }();
    benchmark::DoNotOptimize(tc::defaultCalendarName(db));
    step("SELECT ID, Name, Department, ClassID FROM Employee ORDER BY ID", {});
    step("SELECT CsNum, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe FROM ClassData", {});
    step(calendars, {});
    step("SELECT KindNbr, KindName FROM Akind", {});
    for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
        // The shifts' windows together: the day shift's from 01:00, the
        // night shift's to 08:00 the next morning.
        if (s.readsSwipes[size_t(kFirst.daysTo(d))])
            step("SELECT ID, \"Date\" FROM Access WHERE AnT = 0 AND \"Date\" >= ? AND \"Date\" <= ?",
                 {kva::schema::dateText(d).left(11) + "01:00:00", d.addDays(1).toString(Qt::ISODate) + " 08:00:00"});
        step("SELECT KeyinEntryNbr, CardNumber, LeaveName, StartDate, EndDate, STime, ETime FROM Keyin"
             " WHERE StartDate < ? AND EndDate >= ?",
             {d.addDays(2).toString(Qt::ISODate), d.toString(Qt::ISODate)});
    }
    return rows;
}

void BM_ReadInput(benchmark::State& state) {
    const Settled& s = settled();
    qint64 rows = 0;
    for (auto _ : state) rows = readInputOnce(s);
    state.counters["rows"] = double(rows);
    state.counters["site_swipes"] = kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Access").toDouble();
}

// The floor of the writing: the rows the run writes, by the statements it
// writes them with (each prepared once and kept), each day's old rows deleted
// first, a day to a transaction, with nothing read or judged.
class RowWriter {
public:
    explicit RowWriter(const Settled& s) : s_(s) {
        QSqlDatabase db = kva::db::connection();
        for (const auto& day : s.days)
            for (const Insert& ins : day) {
                auto& q = statements_[{ins.columns, ins.rows}];
                if (q) continue;
                QStringList cols;
                for (int k = 0; k < s.columns.size(); ++k)
                    if (ins.columns & (1u << k)) cols << kva::db::quoteIdent(s.columns[k]);
                QStringList tuples;
                for (int i = 0; i < ins.rows; ++i) tuples << "(" + kva::db::placeholders(cols.size()) + ")";
                q = std::make_unique<QSqlQuery>(db);
                if (!q->prepare("INSERT INTO Process (" + cols.join(", ") + ") VALUES " + tuples.join(", ")))
                    fail(q->lastError().text());
            }
    }
    // The rows written.
    qint64 writeOnce() {
        QSqlDatabase db = kva::db::connection();
        qint64 written = 0;
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            kva::db::Transaction tx(db, kva::db::Transaction::Write);
            QString err;
            if (!kva::db::exec(db, "DELETE FROM Process WHERE ProcDate >= ? AND ProcDate < ?",
                               {d.toString(Qt::ISODate), d.addDays(1).toString(Qt::ISODate)}, &err))
                fail(err);
            for (const Insert& ins : s_.days[size_t(kFirst.daysTo(d))]) {
                run(*statements_[{ins.columns, ins.rows}], ins.values);
                written += ins.rows;
            }
            if (!tx.commit()) fail(tx.error());
        }
        return written;
    }

private:
    const Settled& s_;
    std::map<std::pair<quint32, int>, std::unique_ptr<QSqlQuery>> statements_;
};

RowWriter& rowWriter() {
    static RowWriter w(settled());
    return w;
}

void BM_WriteRowsOnly(benchmark::State& state) {
    RowWriter& w = rowWriter();
    qint64 written = 0;
    for (auto _ : state) written = w.writeOnce();
    state.counters["rows"] = double(written);
}

template <class F>
double secondsOf(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// The six orders of the three sides (0 the settlement, 1 the reading, 2 the
// writing); round r runs them in order r % 6.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
const char* const kOrderNames[6] = {"settle read write", "settle write read", "read settle write",
                                    "read write settle", "write settle read", "write read settle"};

// Each side starts from the same log: everything the side before it
// committed is checkpointed into the database and the log emptied, outside
// the time. So a side never pays for (or gains from) what ran before it.
void emptyLog() {
    QSqlQuery q(kva::db::connection());
    if (!q.exec("PRAGMA wal_checkpoint(TRUNCATE)")) fail(q.lastError().text());
    q.finish();
}

// Each round's ratio with its order, for the figures by order.
struct Round {
    int order = 0;
    double ratio = 0;
};
std::vector<Round>& rounds() {
    static std::vector<Round> r;
    return r;
}

// One round: the settlement, the reading and the writing in turns, in the
// next of the six orders each round, so that each side meets each place in
// the round as often; ratio is the settlement over the reading and writing
// of the same round, and the median over the repetitions is the figure
// (main prints it by order as well).
void BM_SettleBesideReadWrite(benchmark::State& state) {
    const Settled& s = settled();
    RowWriter& writer = rowWriter();
    static int round = 0;
    const int order = round % 6;
    double settle = 0, read = 0, write = 0;
    for (auto _ : state) {
        for (int k : kOrders[round % 6]) {
            emptyLog();
            switch (k) {
            case 0: settle = secondsOf(settleOnce); break;
            case 1: read = secondsOf([&] { readInputOnce(s); }); break;
            default: write = secondsOf([&] { writer.writeOnce(); }); break;
            }
        }
        ++round;
    }
    state.counters["settle_s"] = settle;
    state.counters["read_s"] = read;
    state.counters["write_s"] = write;
    state.counters["ratio"] = settle / (read + write);
    state.counters["order"] = order;
    rounds().push_back({order, settle / (read + write)});
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

BENCHMARK(BM_ReadInput)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteRowsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Settle)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SettleBesideReadWrite)->Iterations(1)->Repetitions(18)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!rounds().empty()) {
        std::vector<double> all;
        for (const Round& r : rounds()) all.push_back(r.ratio);
        std::printf("settlement over reading and writing, %zu rounds: median %.3f (%.3f to %.3f)\n", all.size(),
                    medianOf(all), *std::min_element(all.begin(), all.end()),
                    *std::max_element(all.begin(), all.end()));
        for (int o = 0; o < 6; ++o) {
            std::vector<double> v;
            for (const Round& r : rounds())
                if (r.order == o) v.push_back(r.ratio);
            if (v.empty()) continue;
            std::printf("  order %-20s %zu rounds: median %.3f (%.3f to %.3f)\n", kOrderNames[o], v.size(),
                        medianOf(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
        }
    }
    return 0;
}
