// The command window's person uploads to one simulated controller (model
// R710, the group form with names) on loopback TCP, every wait of the
// protocol scaled down by a ScaledClock.
//
// BM_EncodeAllOneController: persons uploaded per second by the "EncodeAll"
// driver with each send waiting its whole upload time-out (3000 ms:
// Module1::CardFramesWaitWhole, as every frame did before a card's frame
// came to end with its acknowledgement) and a 1 ms pause, so the waits alone
// allow factor * 1000 / 3001 persons a second (bound_per_s); what the
// measured rate falls short of it is what a person costs besides its waits:
// the database reads, the frame, the exchange, the log row and the
// retry-list keeping (overhead_ms).
//
// BM_OwedSendBesideUploadAll/{cards}: "Send Owed Card Deletions" with an
// upload due to every card at the door (the group's zone there changed
// while the controller was silent: each card held on older terms), beside
// its reference, "upload all" of the same persons to the same door: the
// same person frames and the group's rights once, the same due list made
// afresh before each side and settled as the controller takes each card. The protocol's waits run
// on a fake clock (the door's upload time-out short, so each takes one step
// of it), and an exchange lasts in real time until the simulator's answer is
// in: both sides wait alike. Each round times both, in turns: their real
// time (owed_s, all_s, the medians) and the console's own work in it, the
// link thread's processor time (owed_cpu_s, all_cpu_s), which neither the
// simulator nor the rest of a busy machine adds to. ratio is the owed
// sends' processor time over the uploads' over four rounds, two in each
// order (ratio_min and ratio_max those of single rounds; wall_ratio the
// same of the real times); owed_ms_per_card is the owed send's processor
// time a card in its median round, which must not grow with the cards. The check: every card's
// due row gone after each side, every person held, no failed row.
//
// BM_LookDeletionsBesideOwedSend/{expiring}: a site of 50,000 cards where
// `expiring` of them had their last day yesterday, all held by the door's
// controller. The day's look owes their deletions there, and the console
// sends them by itself (the job its tick submits, SendDueByThemselves),
// beside its reference, "Send Owed Card Deletions" of the same deletions to
// the same door: before each side, the controller is given the expiring
// cards again (on their last day) and the look makes the list afresh, both
// outside the time. Timed and compared as above (ratio: the processor time
// of the console's own send over the owed send's, over four rounds, two in
// each order); look_ms_per_card is the look's own processor time a card
// owed (on the thread that runs it), and with_look_ratio the ratio with the
// look counted on the console's side. The check: no deletion left owed and
// none of the expiring cards held after each side, the others held, no
// failed row.
//
// BM_DayDeletionsBesideWholeWaits/{cards}: a site whose side door (model
// R810, group rights) and lift (model R910, floor group 03), two simulated
// controllers on loopback TCP that answer at once, each hold `cards` cards
// whose last day was yesterday. The day's look owes their deletions at both
// doors, and the console sends them by itself (the job its tick submits,
// SendDueByThemselves). Beside it, its reference: the same job sending the
// same frames to the same doors, every card frame waiting its whole time-out
// (Module1::CardFramesWaitWhole), as every frame did before a card's frame
// ended with its acknowledgement. Before each side the controllers are given
// the cards again and the look makes the list afresh, outside the time. What
// a side costs is the console's time: the real time the job took plus what
// its waits let pass on the fake clock (the time-outs a real clock would
// wait out), console_s; ratio is the path's over the reference's, the median
// of the rounds (one in each order), with ratio_min and ratio_max. The
// check: after each side no deletion owed, none of the expiring cards held,
// the staying ones held, no failed row.
//
// BM_UploadAllBesideWholeWaits/{cards}: "upload all" of the same cards,
// valid, to both doors (EncodeEveryone: each card's person, the group's
// rights once at the side door, the floor group's person frames at the
// lift), timed the same way beside the same upload with whole waits. The
// check: every card held at both, no failed row.
#include "common/schema.h"
#include "ctlsim/simulator.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/dueuploads.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "person_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// A new site folder and database in `home`, brought up to date as a log-in
// leaves them.
bool newSite(const QTemporaryDir& home, QString* err) {
    qputenv("KVA_HOME", (home.path() + "/site").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    kva::resetSettingsCache();
    QDir().mkpath(home.path() + "/site");
    kva::db::setDatabasePath(home.path() + "/site/KVA.db");
    if (!kva::schema::ensureSiteDatabase(err) || !gm::UpgradeAtLogin(err) ||
        !kva::schema::ensureLoginTables(kva::db::connection(), err))
        return false;
    gm::Module1::UpgradeDb(err);
    return true;
}

// A site of its own in `home`: one door (model R710 at address 01 on
// loopback; its upload time-out `uploadTimeOut` ms, 0 for none set) and
// `persons` employees in group 1, which may pass it.
bool makeSite(const QTemporaryDir& home, int persons, QString* err, int uploadTimeOut = 0) {
    if (!newSite(home, err)) return false;
    const QSqlDatabase db = kva::db::connection();
    kva::db::exec(db,
                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, AnT, Polling, IPphone, "
                  "MultiController, ShowName, Ruzividu, Holiday, IsElevator) "
                  "VALUES ('001', 'Bench', '01', 9, 8, 1, 1, '127.0.0.1', 0, 1, '010000000', '00', 0)");
    if (uploadTimeOut > 0) kva::db::exec(db, "UPDATE Door SET UploadTimeOut = ?", {uploadTimeOut});
    kva::db::exec(db, "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '001', '00', 1, 0, 1)");
    kva::db::Transaction t(db);
    for (int i = 0; i < persons; ++i) {
        const QString id = QString::number(40000000 + i);
        kva::db::exec(db, "INSERT INTO Employee (ID, Name, \"Password\", EmpID, DisableDate) VALUES (?, ?, ?, ?, ?)",
                      {id, QString::fromUtf8("陳大文"), "1234", QString::number(i), "2030-12-31 00:00:00"});
        kva::db::exec(db, "INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
    }
    return t.commit(err);
}

// The controller of the site's door, and a link connected to it.
struct Bench {
    gm::RecordingObserver observer;
    std::unique_ptr<ctlsim::Simulator> sim;
    std::unique_ptr<gm::Link> link;
    gm::Controller door;

    bool start() {
        ctlsim::SimConfig cfg;
        cfg.addTcpLine("net", "127.0.0.1", 0);
        cfg.addController({.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8});
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        if (!sim->start()) return false;
        qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("net").port));
        link = std::make_unique<gm::Link>(&observer);
        link->setCommMode(3);
        link->waitFor(link->submit("setup", [](gm::JobContext& ctx) {
            ctx.link.loadSockets({"127.0.0.1"});
            ctx.link.connectSocket(1, false);
        }));
        door.KeyName = "001";
        door.IPphone = "127.0.0.1";
        door.Use = true;
        return true;
    }
    // Runs `fn` as a job on the link and hands back its time in seconds;
    // in *cpu (when given) the link thread's processor time for it: the
    // console's own work, without the simulator's and whatever else the
    // machine runs meanwhile.
    double timed(const std::function<void(gm::JobContext&)>& fn, double* cpu = nullptr) {
        QElapsedTimer real;
        real.start();
        link->waitFor(link->submit("bench",
                                   [fn, cpu](gm::JobContext& ctx) {
                                       const double from = threadCpuSeconds();
                                       fn(ctx);
                                       if (cpu) *cpu = threadCpuSeconds() - from;
                                   }),
                      3600000);
        return double(real.nsecsElapsed()) / 1e9;
    }
    static double threadCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    int failedRows() const {
        int failed = 0;
        for (const gm::LogRow& row : observer.logRows()) failed += row.failed;
        return failed;
    }
    ~Bench() {
        link.reset();
        qunsetenv("KVA_CTL_PORT");
    }
};

void BM_EncodeAllOneController(benchmark::State& state) {
    app();
    const double factor = double(state.range(0));
    const int persons = int(state.range(1));
    QTemporaryDir home;
    QString err;
    if (!makeSite(home, persons, &err)) {
        state.SkipWithError(qPrintable("site database: " + err));
        return;
    }

    kva::ScaledClock clock(factor);
    kva::setClock(&clock);
    {
        Bench b;
        if (!b.start()) {
            state.SkipWithError("simulator did not start");
            kva::setClock(nullptr);
            return;
        }
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();

        long sent = 0;
        double seconds = 0, clockSeconds = 0;
        for (auto _ : state) {
            const qint64 t0 = kva::appClock().monotonicMs();
            seconds += b.timed([&](gm::JobContext& ctx) {
                const gm::Module1::CardFramesWaitWhole waits;
                gm::ViewJobs::EncodeEveryone(ctx, {b.door}, env);
            });
            clockSeconds += double(kva::appClock().monotonicMs() - t0) / 1000.0;
            sent += persons;
        }
        if (b.failedRows() || b.sim->state("c").persons.size() != size_t(persons))
            state.SkipWithError("persons were not all stored");
        const double rate = seconds > 0 ? double(sent) / seconds : 0;
        const double bound = factor * 1000.0 / 3001.0;
        state.counters["persons_per_s"] = rate;
        state.counters["bound_per_s"] = bound;
        state.counters["overhead_ms"] = rate > 0 ? 1000.0 / rate - 1000.0 / bound : 0;
        // The same run on the clock the waits are counted on: the rate with
        // the protocol's waits unscaled, beside the 1000 / 3001 they allow.
        state.counters["unscaled_per_s"] = clockSeconds > 0 ? double(sent) / clockSeconds : 0;
        state.counters["unscaled_bound_per_s"] = 1000.0 / 3001.0;
    }
    kva::setClock(nullptr);
    kva::db::closeAll();
}

// The group's zone at the door changed while its controller was silent: an
// upload is due to every card there, held on older terms.
bool owedToEveryCard(int cards, int turn, QString* why) {
    const QSqlDatabase db = kva::db::connection();
    QStringList ids;
    for (int i = 0; i < cards; ++i) ids << QString::number(40000000 + i);
    kva::db::Transaction tx(db);
    if (!tx.ok(why)) return false;
    gm::cardrights::Change change;
    const QString zone = QStringLiteral("%1").arg(turn % 2 + 1, 2, 10, QLatin1Char('0'));
    if (!gm::cardrights::trackChange(
            db, ids, ids, [&] { return kva::db::exec(db, "UPDATE TGSetting SET ZZ = ?", {zone}, why); }, &change, why) ||
        !tx.commit(why))
        return false;
    if (gm::cardrights::dueCount(db, true) != cards) {
        *why = QStringLiteral("%1 uploads due, not %2").arg(gm::cardrights::dueCount(db, true)).arg(cards);
        return false;
    }
    return true;
}

constexpr int kUploadTimeOutMs = 10;

// Two sides timed in turns, round by round: each side's real time and the
// link thread's processor time for it (the console's own work).
struct Sides {
    std::vector<double> path, ref, pathCpu, refCpu;

    // The side under test, then its reference, in this round's order:
    // whichever runs first in a round pays the same, over as many rounds in
    // each order.
    static void inTurns(int round, const std::function<void()>& path, const std::function<void()>& ref) {
        if (round % 2 == 0) {
            path();
            ref();
        } else {
            ref();
            path();
        }
    }
    void add(double pathS, double refS, double pathCpuS, double refCpuS) {
        path.push_back(pathS);
        ref.push_back(refS);
        pathCpu.push_back(pathCpuS);
        refCpu.push_back(refCpuS);
    }
    bool empty() const { return path.empty(); }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
    // The medians of each side under its name (<name>_s, <name>_cpu_s); ratio,
    // the processor times over every round, ratio_min and ratio_max those
    // of single rounds, wall_ratio the same of the real times.
    void count(benchmark::State& state, const char* pathName, const char* refName) const {
        state.counters[std::string(pathName) + "_s"] = median(path);
        state.counters[std::string(refName) + "_s"] = median(ref);
        state.counters[std::string(pathName) + "_cpu_s"] = median(pathCpu);
        state.counters[std::string(refName) + "_cpu_s"] = median(refCpu);
        std::vector<double> ratios;
        for (std::size_t i = 0; i < path.size(); ++i) ratios.push_back(pathCpu[i] / refCpu[i]);
        state.counters["ratio"] = sum(pathCpu) / sum(refCpu);
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["wall_ratio"] = sum(path) / sum(ref);
    }
};

// Runs `body` with the door's controller and a link to it, the protocol's
// waits on `clock`: an exchange lasts in real time until the simulator has
// answered, whatever else the machine runs, and no longer; the
// controller's time-outs pass on the fake clock alone, a step of it each
// (the door's short upload time-out), alike on both sides.
void onFakeClock(benchmark::State& state, kva::FakeClock& clock, const std::function<void(Bench&)>& body) {
    kva::setClock(&clock);
    const gm::LinkSession::Settle settle = gm::LinkSession::fakeSettle();
    gm::LinkSession::setFakeSettle({40, 0, 3000});
    {
        Bench b;
        if (b.start()) body(b);
        else state.SkipWithError("simulator did not start");
    }
    kva::setClock(nullptr);
    gm::LinkSession::setFakeSettle(settle);
    kva::db::closeAll();
}

void BM_OwedSendBesideUploadAll(benchmark::State& state) {
    app();
    const int cards = int(state.range(0));
    QTemporaryDir home;
    QString err;
    if (!makeSite(home, cards, &err, kUploadTimeOutMs)) {
        state.SkipWithError(qPrintable("site database: " + err));
        return;
    }
    kva::FakeClock clock;
    onFakeClock(state, clock, [&](Bench& b) {
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
        Sides sides;
        int round = 0, changes = 0;
        for (auto _ : state) {
            QString why;
            b.observer.clear();
            double o = 0, a = 0, oc = 0, ac = 0;
            // Both sides meet the same list: an upload due to every card,
            // made afresh before each outside its time, and settled by the
            // controller taking the card.
            bool owing = true;
            auto settled = [&](const char* side) {
                const int left = gm::cardrights::dueCount(kva::db::connection());
                if (left != 0) why = QStringLiteral("%1 uploads still due after %2").arg(left).arg(QLatin1String(side));
                return left == 0;
            };
            auto owedSend = [&] {
                owing = owing && owedToEveryCard(cards, changes++, &why);
                if (owing) o = b.timed([](gm::JobContext& ctx) { gm::ViewJobs::SendOwedDeletions(ctx); }, &oc);
                owing = owing && settled("the owed send");
            };
            auto uploadAll = [&] {
                owing = owing && owedToEveryCard(cards, changes++, &why);
                if (owing)
                    a = b.timed([&](gm::JobContext& ctx) { gm::ViewJobs::EncodeEveryone(ctx, {b.door}, env); }, &ac);
                owing = owing && settled("upload all");
            };
            Sides::inTurns(round, owedSend, uploadAll);
            if (!owing) {
                state.SkipWithError(qPrintable(why));
                break;
            }
            if (b.failedRows() != 0 || b.sim->state("c").persons.size() != size_t(cards)) {
                state.SkipWithError(qPrintable(QStringLiteral("%1 failed rows, %2 persons held")
                                                   .arg(b.failedRows())
                                                   .arg(b.sim->state("c").persons.size())));
                break;
            }
            state.SetIterationTime(o + a);
            sides.add(o, a, oc, ac);
            ++round;
        }
        if (!sides.empty()) {
            sides.count(state, "owed", "all");
            // The median round's: one round that the rest of the machine
            // slowed moves it no more than it moves the other lines.
            state.counters["owed_ms_per_card"] = Sides::median(sides.pathCpu) * 1000.0 / cards;
            state.counters["cards"] = cards;
        }
    });
}

void BM_LookDeletionsBesideOwedSend(benchmark::State& state) {
    app();
    constexpr int kCards = 50000;
    const int expiring = int(state.range(0));
    QTemporaryDir home;
    QString err;
    if (!makeSite(home, kCards, &err, kUploadTimeOutMs)) {
        state.SkipWithError(qPrintable("site database: " + err));
        return;
    }
    const QDate day(2026, 3, 9);
    QStringList leaving;
    for (int i = 0; i < expiring; ++i) leaving << QString::number(40000000 + i * (kCards / expiring));
    {
        kva::db::Transaction tx(kva::db::connection());
        for (const QString& card : leaving)
            kva::db::exec(kva::db::connection(), "UPDATE Employee SET DisableDate = ? WHERE ID = ?",
                          {day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00", card});
        if (!tx.commit(&err)) {
            state.SkipWithError(qPrintable("site database: " + err));
            return;
        }
    }
    kva::FakeClock clock(QDateTime(day.addDays(-1), QTime(12, 0)));
    onFakeClock(state, clock, [&](Bench& b) {
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
        // A few of the others, held by the controller throughout.
        const QStringList staying{"40000001", "40000003", QString::number(40000000 + kCards - 1)};
        Sides sides;
        std::vector<double> lookCpu, ownLookCpu;
        int round = 0;
        for (auto _ : state) {
            QString why;
            b.observer.clear();
            double o = 0, r = 0, oc = 0, rc = 0;
            // The expiring cards held again, on their last day; then the
            // look of the next day owes their deletions afresh.
            auto owing = [&] {
                clock.setNow(QDateTime(day.addDays(-1), QTime(12, 0)));
                b.timed([&](gm::JobContext& ctx) {
                    gm::ViewJobs::EncodeCardsAt(ctx, "001", gm::Module1::GetSocketIndex(ctx, "127.0.0.1"),
                                                leaving + staying, env);
                });
                clock.setNow(QDateTime(day, QTime(0, 0, 1)));
                const QSqlDatabase db = kva::db::connection();
                kva::db::exec(db, "DELETE FROM DisableDateLook");
                const double from = Bench::threadCpuSeconds();
                const std::optional<gm::cardrights::DatesLook> look = gm::cardrights::lookAtCardDates(db, day, &why);
                lookCpu.push_back(Bench::threadCpuSeconds() - from);
                if (!look) return false;
                if (gm::cardrights::owedCount(db) != expiring) {
                    why = QStringLiteral("%1 deletions owed, not %2").arg(gm::cardrights::owedCount(db)).arg(expiring);
                    return false;
                }
                return true;
            };
            auto sent = [&](const char* side) {
                const auto held = b.sim->state("c").persons;
                int left = 0;
                for (const QString& card : leaving) left += int(held.count(card.toStdString()));
                const int owed = gm::cardrights::owedCount(kva::db::connection());
                bool kept = true;
                for (const QString& card : staying) kept = kept && held.count(card.toStdString()) > 0;
                if (left || owed || !kept)
                    why = QStringLiteral("after %1: %2 expiring cards held, %3 deletions owed, the others %4")
                              .arg(QLatin1String(side))
                              .arg(left)
                              .arg(owed)
                              .arg(kept ? "held" : "not all held");
                return !left && !owed && kept;
            };
            bool ok = true;
            auto byItself = [&] {
                ok = ok && owing();
                if (ok) ownLookCpu.push_back(lookCpu.back());
                if (ok) o = b.timed([](gm::JobContext& ctx) { gm::ViewJobs::SendDueByThemselves(ctx); }, &oc);
                ok = ok && sent("the console's own send");
            };
            auto owedSend = [&] {
                ok = ok && owing();
                if (ok) r = b.timed([](gm::JobContext& ctx) { gm::ViewJobs::SendOwedDeletions(ctx); }, &rc);
                ok = ok && sent("the owed send");
            };
            Sides::inTurns(round, byItself, owedSend);
            if (!ok || b.failedRows() != 0) {
                state.SkipWithError(qPrintable(ok ? QStringLiteral("%1 failed rows").arg(b.failedRows()) : why));
                break;
            }
            state.SetIterationTime(o + r);
            sides.add(o, r, oc, rc);
            ++round;
        }
        if (!sides.empty()) {
            sides.count(state, "own", "owed");
            const double looks = Sides::sum(std::vector<double>(ownLookCpu.begin(), ownLookCpu.begin() + sides.path.size()));
            state.counters["with_look_ratio"] = (Sides::sum(sides.pathCpu) + looks) / Sides::sum(sides.refCpu);
            state.counters["look_ms_per_card"] = Sides::median(lookCpu) * 1000.0 / expiring;
            state.counters["own_ms_per_card"] = Sides::median(sides.pathCpu) * 1000.0 / expiring;
            state.counters["owed_ms_per_card"] = Sides::median(sides.refCpu) * 1000.0 / expiring;
            state.counters["cards"] = kCards;
            state.counters["expiring"] = expiring;
        }
    });
}

// A site of its own in `home` with two doors, the side door 001 (model 8 at
// 127.0.0.2) and the lift 002 (model 9 at 127.0.0.3, floor group 03), both
// on loopback port `port`, and `cards` cards in group 1, which may pass
// both, whose last day is `lastDay`, and two that stay.
bool makeTwoDoorSite(const QTemporaryDir& home, int cards, const QDate& lastDay, int port, QString* err) {
    qputenv("KVA_CTL_PORT", QByteArray::number(port));
    if (!newSite(home, err)) return false;
    const QSqlDatabase db = kva::db::connection();
    kva::db::exec(db,
                  "INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, AnT, Polling, IPphone, "
                  "MultiController, ShowName, Ruzividu, Holiday, IsElevator) VALUES "
                  "('001', 'Side', '01', 8, 8, 1, 1, '127.0.0.2', 0, 1, '', '00', 0), "
                  "('002', 'Lift', '01', 9, 8, 2, 1, '127.0.0.3', 0, 1, '', '00', 1)");
    kva::db::exec(db, "INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
    kva::db::exec(db, "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, EID) VALUES "
                      "('1', '001', '00', 1, 0, 1, ''), ('1', '002', '00', 1, 0, 1, '03')");
    kva::db::Transaction t(db);
    for (int i = 0; i < cards + 2; ++i) {
        const QString id = QString::number(40000000 + i);
        const QDate last = i < cards ? lastDay : QDate(2030, 12, 31);
        kva::db::exec(db, "INSERT INTO Employee (ID, Name, \"Password\", EmpID, DisableDate) VALUES (?, ?, ?, ?, ?)",
                      {id, QString::fromUtf8("陳大文"), "1234", QString::number(i), last.toString("yyyy-MM-dd") + " 00:00:00"});
        kva::db::exec(db, "INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
    }
    return t.commit(err);
}

// The two controllers and a link to them, every wait on `clock`.
struct TwoDoors {
    gm::RecordingObserver observer;
    std::unique_ptr<ctlsim::Simulator> sim;
    std::unique_ptr<gm::Link> link;
    QList<gm::Controller> doors;
    int port = 0;

    bool simulate() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress("127.0.0.2"), 0)) return false;
        port = probe.serverPort();
        probe.close();
        ctlsim::SimConfig cfg;
        cfg.addTcpLine("side", "127.0.0.2", port);
        cfg.addTcpLine("lift", "127.0.0.3", port);
        cfg.addController({.name = "side", .line = "side", .address = "01", .readerType = 8, .cardDigits = 8});
        cfg.addController({.name = "lift", .line = "lift", .address = "01", .readerType = 9, .cardDigits = 8});
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        return sim->start();
    }
    void connect() {
        link = std::make_unique<gm::Link>(&observer);
        link->setCommMode(3);
        link->waitFor(link->submit("setup", [](gm::JobContext& ctx) {
            ctx.link.loadSockets({"127.0.0.2", "127.0.0.3"});
            ctx.link.connectSocket(1, false);
            ctx.link.connectSocket(2, false);
        }));
        for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
            gm::Controller c;
            c.KeyName = ip == QLatin1String("127.0.0.2") ? "001" : "002";
            c.IPphone = ip;
            c.Use = true;
            doors << c;
        }
    }
    // Runs `fn` as a job: the console's time for it in seconds (the real
    // time it took and what its waits let pass on the fake clock).
    double consoleSeconds(kva::FakeClock& clock, const std::function<void(gm::JobContext&)>& fn) {
        const qint64 slept = clock.totalSleptMs();
        QElapsedTimer real;
        real.start();
        link->waitFor(link->submit("bench", fn), 3600000);
        return double(real.nsecsElapsed()) / 1e9 + double(clock.totalSleptMs() - slept) / 1000.0;
    }
    int failedRows() const {
        int failed = 0;
        for (const gm::LogRow& row : observer.logRows()) failed += row.failed;
        return failed;
    }
    int heldOf(const QStringList& cards) const {
        int n = 0;
        for (const char* c : {"side", "lift"}) {
            const auto persons = sim->state(c).persons;
            for (const QString& card : cards) n += int(persons.count(card.toStdString()));
        }
        return n;
    }
    ~TwoDoors() {
        link.reset();
        qunsetenv("KVA_CTL_PORT");
    }
};

// The path's console time beside its reference's, round by round.
struct ConsoleTimes {
    std::vector<double> path, ref;
    void count(benchmark::State& state) const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < path.size(); ++i) ratios.push_back(path[i] / ref[i]);
        state.counters["path_console_s"] = Sides::median(path);
        state.counters["ref_console_s"] = Sides::median(ref);
        state.counters["ratio"] = Sides::median(ratios);
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    }
};

// Both doors' sides of a benchmark on a fake clock: `round` runs one round
// (false and *why when its check failed).
void twoDoorRounds(benchmark::State& state, int cards, const QDate& lastDay, const QDateTime& start,
                   const std::function<bool(TwoDoors&, kva::FakeClock&, int round, ConsoleTimes&, QString*)>& round) {
    app();
    QTemporaryDir home;
    QString err;
    TwoDoors b;
    if (!b.simulate() || !makeTwoDoorSite(home, cards, lastDay, b.port, &err)) {
        state.SkipWithError(qPrintable("site: " + err));
        return;
    }
    kva::FakeClock clock(start);
    kva::setClock(&clock);
    const gm::LinkSession::Settle settle = gm::LinkSession::fakeSettle();
    gm::LinkSession::setFakeSettle({40, 0, 3000});
    b.connect();
    ConsoleTimes times;
    int n = 0;
    for (auto _ : state) {
        QString why;
        if (!round(b, clock, n++, times, &why)) {
            state.SkipWithError(qPrintable(why));
            break;
        }
        state.SetIterationTime(times.path.back() + times.ref.back());
    }
    if (!times.path.empty()) {
        times.count(state);
        state.counters["cards"] = cards;
    }
    b.link.reset();
    kva::setClock(nullptr);
    gm::LinkSession::setFakeSettle(settle);
    kva::db::closeAll();
}

QStringList benchCards(int from, int count) {
    QStringList out;
    for (int i = from; i < from + count; ++i) out << QString::number(40000000 + i);
    return out;
}

void BM_DayDeletionsBesideWholeWaits(benchmark::State& state) {
    const int cards = int(state.range(0));
    const QDate day(2026, 3, 9);
    const QStringList expiring = benchCards(0, cards), staying = benchCards(cards, 2);
    twoDoorRounds(state, cards, day.addDays(-1), QDateTime(day.addDays(-1), QTime(12, 0)),
                  [&](TwoDoors& b, kva::FakeClock& clock, int round, ConsoleTimes& times, QString* why) {
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
        // The cards held again on their last day; the next day's look owes
        // their deletions afresh.
        auto owing = [&] {
            clock.setNow(QDateTime(day.addDays(-1), QTime(12, 0)));
            b.consoleSeconds(clock, [&](gm::JobContext& ctx) { gm::ViewJobs::EncodeEveryone(ctx, b.doors, env); });
            clock.setNow(QDateTime(day, QTime(0, 0, 1)));
            const QSqlDatabase db = kva::db::connection();
            kva::db::exec(db, "DELETE FROM DisableDateLook");
            if (b.heldOf(expiring + staying) != 2 * (cards + 2)) {
                *why = QStringLiteral("%1 cards held before the look").arg(b.heldOf(expiring + staying));
                return false;
            }
            if (!gm::cardrights::lookAtCardDates(db, day, why)) return false;
            if (gm::cardrights::owedCount(db) != 2 * cards) {
                *why = QStringLiteral("%1 deletions owed, not %2").arg(gm::cardrights::owedCount(db)).arg(2 * cards);
                return false;
            }
            b.observer.clear();
            return true;
        };
        auto sent = [&](const char* side) {
            const int left = b.heldOf(expiring), kept = b.heldOf(staying);
            const int owed = gm::cardrights::owedCount(kva::db::connection());
            if (left || owed || kept != 4 || b.failedRows())
                *why = QStringLiteral("after %1: %2 expiring held, %3 owed, %4 staying held, %5 failed rows")
                           .arg(QLatin1String(side)).arg(left).arg(owed).arg(kept).arg(b.failedRows());
            return !left && !owed && kept == 4 && !b.failedRows();
        };
        bool ok = true;
        double path = 0, ref = 0;
        auto ends = [&] {
            ok = ok && owing();
            if (ok) path = b.consoleSeconds(clock, [](gm::JobContext& ctx) { gm::ViewJobs::SendDueByThemselves(ctx); });
            ok = ok && sent("the send ending with each acknowledgement");
        };
        auto whole = [&] {
            ok = ok && owing();
            if (ok) ref = b.consoleSeconds(clock, [](gm::JobContext& ctx) {
                const gm::Module1::CardFramesWaitWhole waits;
                gm::ViewJobs::SendDueByThemselves(ctx);
            });
            ok = ok && sent("the send waiting every time-out");
        };
        Sides::inTurns(round, ends, whole);
        if (!ok) return false;
        times.path.push_back(path);
        times.ref.push_back(ref);
        return true;
    });
}

void BM_UploadAllBesideWholeWaits(benchmark::State& state) {
    const int cards = int(state.range(0));
    const QDate day(2026, 3, 9);
    const QStringList all = benchCards(0, cards + 2);
    twoDoorRounds(state, cards, QDate(2030, 12, 31), QDateTime(day, QTime(12, 0)),
                  [&](TwoDoors& b, kva::FakeClock& clock, int round, ConsoleTimes& times, QString* why) {
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
        auto held = [&](const char* side) {
            const int n = b.heldOf(all);
            if (n != 2 * all.size() || b.failedRows())
                *why = QStringLiteral("after %1: %2 of %3 held, %4 failed rows")
                           .arg(QLatin1String(side)).arg(n).arg(2 * all.size()).arg(b.failedRows());
            b.observer.clear();
            return n == 2 * all.size() && why->isEmpty();
        };
        bool ok = true;
        double path = 0, ref = 0;
        auto ends = [&] {
            if (!ok) return;
            path = b.consoleSeconds(clock, [&](gm::JobContext& ctx) { gm::ViewJobs::EncodeEveryone(ctx, b.doors, env); });
            ok = held("upload all ending with each acknowledgement");
        };
        auto whole = [&] {
            if (!ok) return;
            ref = b.consoleSeconds(clock, [&](gm::JobContext& ctx) {
                const gm::Module1::CardFramesWaitWhole waits;
                gm::ViewJobs::EncodeEveryone(ctx, b.doors, env);
            });
            ok = held("upload all waiting every time-out");
        };
        Sides::inTurns(round, ends, whole);
        if (!ok) return false;
        times.path.push_back(path);
        times.ref.push_back(ref);
        return true;
    });
}

} // namespace

BENCHMARK(BM_DayDeletionsBesideWholeWaits)->Arg(3000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_UploadAllBesideWholeWaits)->Arg(3000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_LookDeletionsBesideOwedSend)->Arg(5000)->Iterations(4)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_OwedSendBesideUploadAll)->Arg(5000)->Arg(20000)->Iterations(4)->UseManualTime()->Unit(benchmark::kSecond);

// {scale factor, persons}: at factor 100 the protocol's waits for a person last
// 30 ms, at 1000 3 ms; the rights of the one group go first (one more send).
BENCHMARK(BM_EncodeAllOneController)
    ->Args({100, 200})
    ->Args({1000, 500})
    ->Args({100000, 500})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
