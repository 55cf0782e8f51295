// The rights work of the console (gatemind/core/cardrights) on a site of
// 1,000 and of 50,000 cards (each benchmark's argument): four
// doors (model 9, 8-digit cards, expiry check off), four groups with a row
// at every door (group 1, seven cards in ten, may pass all four; group 2 the
// first three; group 3 doors 1, 2 and 4; group 4 door 1 only), every card
// an employee with a PIN, and one card in ten (group 1's) past its disable
// date (5,000 at 50,000 cards; 100 at 1,000). Each figure is the time of one
// call through the path the console takes, over five rounds (the counters
// median_s, min_s and max_s; the site is put back between rounds, outside
// the time). Every call runs in one transaction of its own, so no other
// writer gets in while it runs: the call's time is the longest another
// writer (the collection's swipe store, Tallyclock) waits for it. (The
// deferred transactions take the write lock at their first write, so for
// them it is an upper bound.) Each round checks what the call did (the
// cards it lost, changed or handed back), or the benchmark stops with the
// difference.
//   - BM_DoorDescription: a door's save that changes only its description,
//     through gm::site::storeDoor with the columns its property sheet stores
//     (loadRow, then composeRow), as the sheet's OK does;
//   - BM_DoorExpiryOn: the same save turning the door's expiry check on
//     (Ruzividu character 2 "1"): every card its controller may hold now
//     goes with its disable date, so that door's cards are read (for
//     comparison with the description's save);
//   - BM_FirstDateLook: cardrights::lookAtCardDates with no earlier
//     look recorded: every card past its date owes its deletion at the four
//     doors;
//   - BM_OwedRegained: cardrights::owed() over an owed list of 0.8 rows per
//     card (40,000 at 50,000 cards) whose cards may all pass again: each row
//     is dropped and handed back;
//   - BM_GroupSave: gm::rights::storeGroup of a group every card is in (the
//     site's cards moved to group 1 first), one time slot of door 001
//     turned over: every card that may pass there changes;
//   - BM_NarrowSave/{cards}/{doors}: the same save narrowing the group's
//     right at the first `doors` doors (its first time slot there turned
//     off), the due list empty before each round: every card that may pass
//     there is held on older terms by those controllers, and its upload is
//     marked due at each of them in the save's own transaction (45,000 rows
//     a door at 50,000 cards);
//   - BM_PersonSave: gm::personnel::storeEmployee of one card, its PIN
//     changed (a change at each door it may pass);
//   - BM_LookAt: cardrights::lookAt, what every person frame reads before it
//     goes: the statements one look runs, by the engine's own trace through
//     StatementTally (statements; statements_at_1000 the same look on the
//     1,000-card site in the same run, and the run stops when the two ran
//     any statement a different number of times), the virtual machine steps
//     they took (vm_steps, vm_steps_at_1000, fullscan_steps), and the time of
//     one look (median_s over rounds of 1,000 looks at different cards).
#include "bench/bigsite.h"
#include "bench/sqltally.h"
#include "common/schema.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/personnel/employeerecord.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/site/doorrecord.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <vector>

namespace cr = gm::cardrights;

namespace {

constexpr int kRounds = 5;
constexpr int kLooks = 1000;
const char* const kDoors[] = {"001", "002", "003", "004"};
const QString kLive = QStringLiteral("2099-12-31 00:00:00");
const QString kPassed = QStringLiteral("2024-01-01 00:00:00");
const QString kCheckOff = QStringLiteral("000000000");
const QString kCheckOn = QStringLiteral("010000000");

void ensureApp() {
    static int argc = 1;
    static char name[] = "rights_bench";
    static char* argv[] = {name, nullptr};
    kva::pinLocalZone();
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    // A home of this run's own: the sites' settings stay out of the user's.
    static QTemporaryDir home;
    static const bool set = [] {
        qputenv("KVA_HOME", (home.path() + "/site").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        kva::resetSettingsCache();
        return QDir().mkpath(home.path() + "/site");
    }();
    (void)set;
}

QString card(int i) { return QString::number(10000000 + i); }
// Card i's group and whether its disable date has passed.
int groupOfCard(int i) { return i % 10 < 7 ? 1 : i % 10 - 5; }
bool passed(int i) { return i % 10 == 0; }
// Whether group g may pass door d (0-based).
bool mayPass(int g, int d) {
    switch (g) {
    case 1: return true;
    case 2: return d < 3;
    case 3: return d != 2;
    default: return d == 0;
    }
}

bool run(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    return kva::db::exec(db, sql, values, error);
}

// The site of `cards` cards, made once per size in this run and copied for
// each benchmark.
class Sites {
public:
    static QString path(int cards) {
        static Sites s;
        auto it = s.made_.find(cards);
        if (it != s.made_.end()) return it->second;
        const QString p = s.dir_.path() + QStringLiteral("/site-%1.db").arg(cards);
        make(p, cards);
        s.made_[cards] = p;
        return p;
    }

private:
    static void make(const QString& path, int cards) {
        kvabench::shapeSite(path);
        fill(kva::db::connection(), cards);
        kva::db::closeAll();
    }
    static void fill(const QSqlDatabase& db, int cards) {
        QString err;
        kva::db::Transaction tx(db);
        if (!tx.ok()) kvabench::fail("no transaction");
        for (int d = 0; d < 4; ++d)
            if (!run(db,
                     "INSERT INTO Door (DoorNo, Description, Channel, Address, ReaderType, CardDigits, AnT, Polling,"
                     " IPphone, MultiController, ShowName, Ruzividu, Holiday, IsElevator, Watch, DoorOpenSec,"
                     " UploadTimeOut, RevTimeOut) VALUES (?, ?, 'A01', ?, 9, 8, 1, 1, '127.0.0.1', 0, 1, ?, '20', 0,"
                     " '2000', '3', 400, 200)",
                     {kDoors[d], QStringLiteral("Door %1").arg(d + 1), QStringLiteral("%1").arg(d + 1, 2, 10, QChar('0')),
                      kCheckOff},
                     &err))
                kvabench::fail(err);
        for (int g = 1; g <= 4; ++g) {
            if (!run(db, "INSERT INTO TimeGroup (TGNo, Description) VALUES (?, ?)",
                     {QString::number(g), QStringLiteral("Group %1").arg(g)}, &err))
                kvabench::fail(err);
            for (int d = 0; d < 4; ++d) {
                const int legal = mayPass(g, d) ? 1 : 0;
                if (!run(db,
                         "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, Time2, Time3, Time4, Time5,"
                         " Time6, Time7, Time8) VALUES (?, ?, '00', ?, 0, ?, 0, 0, 0, 0, 0, 0, 0)",
                         {QString::number(g), kDoors[d], legal, legal}, &err))
                    kvabench::fail(err);
            }
        }
        QSqlQuery e(db), n(db);
        e.prepare("INSERT INTO Employee (ID, EmpID, Name, Department, \"Password\", DisableDate) VALUES (?, ?, ?, ?, ?, ?)");
        n.prepare("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)");
        for (int i = 0; i < cards; ++i) {
            const QVariantList ev{card(i), QStringLiteral("E%1").arg(i, 5, 10, QChar('0')), QStringLiteral("Name %1").arg(i),
                                  QStringLiteral("Dept %1").arg(i % 20), QStringLiteral("%1").arg(i % 10000, 4, 10, QChar('0')),
                                  passed(i) ? kPassed : kLive};
            for (int k = 0; k < ev.size(); ++k) e.bindValue(k, ev[k]);
            n.bindValue(0, card(i));
            n.bindValue(1, QString::number(groupOfCard(i)));
            if (!e.exec() || !n.exec()) kvabench::fail("fill: " + e.lastError().text() + n.lastError().text());
        }
        e.finish();
        n.finish();
        for (int d = 0; d < 20; ++d)
            if (!run(db, "INSERT INTO Department (Dep) VALUES (?)", {QStringLiteral("Dept %1").arg(d)}, &err))
                kvabench::fail(err);
        if (!tx.commit()) kvabench::fail("commit");
        // The owed list as a console makes it (with its index).
        if (!cr::stillOwed(db, card(1), kDoors[0], &err) || !cr::deletionConfirmed(db, card(1), kDoors[0], &err))
            kvabench::fail(err);
    }

    QTemporaryDir dir_;
    std::map<int, QString> made_;
};

// A benchmark's own copy of the site.
class Site {
public:
    explicit Site(int cards) : cards_(cards) {
        ensureApp();
        const QString from = Sites::path(cards);
        kva::db::closeAll();
        const QString path = dir_.path() + "/KVA.db";
        if (!QFile::copy(from, path)) kvabench::fail("copy " + from);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        kva::db::setDatabasePath(path);
    }
    ~Site() { kva::db::closeAll(); }
    QSqlDatabase db() const { return kva::db::connection(); }
    int cards() const { return cards_; }
    void exec(const QString& sql, const QVariantList& values = {}) const {
        QString err;
        if (!run(db(), sql, values, &err)) kvabench::fail(sql + ": " + err);
    }
    int count(const QString& sql, const QVariantList& values = {}) const {
        return kva::db::scalar(db(), sql, values).toInt();
    }
    // The cards that may pass door d (0-based) today.
    int mayPassAt(int d) const {
        int n = 0;
        for (int i = 0; i < cards_; ++i) n += !passed(i) && mayPass(groupOfCard(i), d);
        return n;
    }

private:
    int cards_;
    QTemporaryDir dir_;
};

// Runs `round` kRounds times: `prepare` before each (not timed), then the
// timed call, whose check (false: what went wrong in *why) stops the run.
void rounds(benchmark::State& state, const std::function<void(int)>& prepare,
            const std::function<bool(int, QString*)>& call) {
    std::vector<double> secs;
    int r = 0;
    for (auto _ : state) {
        prepare(r);
        QElapsedTimer t;
        t.start();
        QString why;
        const bool ok = call(r, &why);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        if (!ok) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        secs.push_back(s);
        ++r;
    }
    std::sort(secs.begin(), secs.end());
    state.counters["median_s"] = secs[secs.size() / 2];
    state.counters["min_s"] = secs.front();
    state.counters["max_s"] = secs.back();
    state.counters["cards"] = state.range(0);
}

QString changeText(const cr::Change& c) {
    return QStringLiteral("lost %1, changed %2, doors %3").arg(c.lost.size()).arg(c.changed.size()).arg(c.doorWhy.size());
}

// The columns door 001's property sheet stores, with its description (and
// expiry check) as given.
QList<gm::site::DoorColumn> sheetColumns(const QSqlDatabase& db, const QString& description, const QString& ruzividu) {
    bool found = false;
    const QSqlRecord row = gm::site::doorRow(db, kDoors[0], &found);
    if (!found) kvabench::fail("no door 001");
    gm::site::SheetValues v;
    gm::site::loadRow(v, row, 3);
    v.description = description;
    v.ruzividu = ruzividu;
    const gm::site::SheetSave save = gm::site::composeRow(v, kDoors[0], QStringLiteral("232"));
    if (save.stop != gm::site::SheetSave::None) kvabench::fail("the sheet stops: " + save.focus + " " + save.message);
    return save.columns;
}

void BM_DoorDescription(benchmark::State& state) {
    Site site(int(state.range(0)));
    const QList<gm::site::DoorColumn> columns[2] = {sheetColumns(site.db(), "Front door", kCheckOff),
                                                    sheetColumns(site.db(), "Main entrance", kCheckOff)};
    rounds(
        state, [](int) {},
        [&](int r, QString* why) {
            cr::Change c;
            if (!gm::site::storeDoor(site.db(), kDoors[0], false, columns[r % 2], why, &c)) return false;
            if (!c.lost.isEmpty() || !c.changed.isEmpty() || !c.doorWhy.isEmpty()) {
                *why = "a description's save changed rights: " + changeText(c);
                return false;
            }
            return true;
        });
}

void BM_DoorExpiryOn(benchmark::State& state) {
    Site site(int(state.range(0)));
    const QList<gm::site::DoorColumn> columns = sheetColumns(site.db(), "Door 1", kCheckOn);
    const int expected = site.mayPassAt(0);
    rounds(
        state, [&](int) { site.exec("UPDATE Door SET Ruzividu = ? WHERE DoorNo = ?", {kCheckOff, kDoors[0]}); },
        [&](int, QString* why) {
            cr::Change c;
            if (!gm::site::storeDoor(site.db(), kDoors[0], false, columns, why, &c)) return false;
            if (!c.lost.isEmpty() || c.changed.size() != expected || c.doorWhy.size() != 1) {
                *why = QStringLiteral("expected %1 changed at one door: ").arg(expected) + changeText(c);
                return false;
            }
            return true;
        });
}

void BM_FirstDateLook(benchmark::State& state) {
    Site site(int(state.range(0)));
    int expiredCards = 0, expiredRows = 0;
    for (int i = 0; i < site.cards(); ++i)
        if (passed(i)) {
            ++expiredCards;
            for (int d = 0; d < 4; ++d) expiredRows += mayPass(groupOfCard(i), d);
        }
    QString err;
    // The look's own table, as the console's first look leaves it.
    if (!cr::lookAtCardDates(site.db(), kva::appClock().now().date(), &err)) kvabench::fail(err);
    rounds(
        state,
        [&](int) {
            site.exec("DELETE FROM DisableDateLook");
            site.exec("DELETE FROM DelCode_Temp");
        },
        [&](int, QString* why) {
            const std::optional<cr::DatesLook> look = cr::lookAtCardDates(site.db(), kva::appClock().now().date(), why);
            if (!look) return false;
            const QStringList* owed = &look->owedCards;
            const int rows = site.count("SELECT COUNT(*) FROM DelCode_Temp");
            if (owed->size() != expiredCards || rows != expiredRows) {
                *why = QStringLiteral("expected %1 cards owed at %2 doors, got %3 at %4")
                           .arg(expiredCards).arg(expiredRows).arg(owed->size()).arg(rows);
                return false;
            }
            return true;
        });
    state.counters["expired_cards"] = expiredCards;
    state.counters["owed_rows"] = expiredRows;
}

void BM_OwedRegained(benchmark::State& state) {
    Site site(int(state.range(0)));
    // 0.8 rows a card: the doors of the live cards from the first on, each
    // where the card may pass.
    const int want = site.cards() * 8 / 10;
    QVariantList ids, doors;
    for (int i = 0; i < site.cards() && ids.size() < want; ++i) {
        if (passed(i)) continue;
        for (int d = 0; d < 4 && ids.size() < want; ++d)
            if (mayPass(groupOfCard(i), d)) {
                ids << card(i);
                doors << QString::fromLatin1(kDoors[d]);
            }
    }
    if (ids.size() != want) kvabench::fail("too few rows");
    rounds(
        state,
        [&](int) {
            kva::db::Transaction tx(site.db());
            site.exec("DELETE FROM DelCode_Temp");
            QSqlQuery q(site.db());
            q.prepare("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES (?, ?)");
            q.addBindValue(ids);
            q.addBindValue(doors);
            if (!q.execBatch() || !tx.commit()) kvabench::fail("owed rows: " + q.lastError().text());
        },
        [&](int, QString* why) {
            QList<cr::DoorOfCard> regained;
            const std::optional<QList<cr::Owed>> owed = cr::owed(site.db(), why, {}, {}, &regained);
            if (!owed) return false;
            const int left = site.count("SELECT COUNT(*) FROM DelCode_Temp");
            if (!owed->isEmpty() || regained.size() != want || left != 0) {
                *why = QStringLiteral("expected %1 rows handed back, got %2 (%3 still owed, %4 left)")
                           .arg(want).arg(regained.size()).arg(owed->size()).arg(left);
                return false;
            }
            return true;
        });
    state.counters["owed_rows"] = want;
}

void BM_GroupSave(benchmark::State& state) {
    Site site(int(state.range(0)));
    site.exec("UPDATE Encode SET TGNo = '1'");
    int live = 0;
    for (int i = 0; i < site.cards(); ++i) live += !passed(i);
    QString err;
    const QList<gm::rights::DoorRight> rights = gm::rights::groupRights(site.db(), "1", &err);
    if (rights.size() != 4) kvabench::fail("group 1's rights: " + err);
    rounds(
        state, [](int) {},
        [&](int r, QString* why) {
            QList<gm::rights::DoorRight> now = rights;
            now[0].times[1] = r % 2 == 0;  // Time2 at door 001, on then off
            cr::Change c;
            if (!gm::rights::storeGroup(site.db(), {"1", "Group 1"}, now, why, &c)) return false;
            if (!c.lost.isEmpty() || c.changed.size() != live) {
                *why = QStringLiteral("expected %1 changed: ").arg(live) + changeText(c);
                return false;
            }
            return true;
        });
    state.counters["members"] = site.cards();
}

void BM_NarrowSave(benchmark::State& state) {
    Site site(int(state.range(0)));
    const int doors = int(state.range(1));
    site.exec("UPDATE Encode SET TGNo = '1'");
    int live = 0;
    for (int i = 0; i < site.cards(); ++i) live += !passed(i);
    QString err;
    QList<gm::rights::DoorRight> narrowed = gm::rights::groupRights(site.db(), "1", &err);
    if (narrowed.size() != 4) kvabench::fail("group 1's rights: " + err);
    for (int d = 0; d < doors; ++d) narrowed[d].times[0] = false;
    rounds(
        state,
        [&](int) {
            site.exec("UPDATE TGSetting SET Time1 = 1 WHERE TGNo = '1'");
            if (kva::db::tableExists(site.db(), "UploadDue")) site.exec("DELETE FROM UploadDue");
        },
        [&](int, QString* why) {
            cr::Change c;
            if (!gm::rights::storeGroup(site.db(), {"1", "Group 1"}, narrowed, why, &c)) return false;
            const int due = site.count("SELECT COUNT(*) FROM UploadDue WHERE HeldOlder = 1");
            if (!c.lost.isEmpty() || c.changed.size() != live * doors || due != live * doors) {
                *why = QStringLiteral("expected %1 changed and due: ").arg(live * doors) + changeText(c) +
                       QStringLiteral(", %1 due").arg(due);
                return false;
            }
            return true;
        });
    state.counters["due_rows"] = live * doors;
}

void BM_PersonSave(benchmark::State& state) {
    Site site(int(state.range(0)));
    const QString id = card(site.cards() / 2 + 1);  // group 1, live
    gm::personnel::EmployeeValues v;
    QString err;
    if (!gm::personnel::loadEmployee(site.db(), id, &v, &err)) kvabench::fail("no employee " + id + " " + err);
    rounds(
        state, [](int) {},
        [&](int r, QString* why) {
            gm::personnel::EmployeeValues now = v;
            now.password = r % 2 == 0 ? QStringLiteral("9876") : v.password;
            cr::Change c;
            if (!gm::personnel::storeEmployee(site.db(), now, id, why, &c)) return false;
            if (!c.lost.isEmpty() || c.changed.size() != 4) {
                *why = "expected the card changed at four doors: " + changeText(c);
                return false;
            }
            return true;
        });
}

// The engine's steps of the statements one connection runs (each counted
// when it finishes or is reset).
class StepCount {
public:
    explicit StepCount(const QSqlDatabase& db) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) handle_ = *static_cast<sqlite3* const*>(h.constData());
        if (!handle_) return;
        // Kept statements carry their counts from earlier runs: each starts
        // from nought, and each run's are taken as it ends.
        for (sqlite3_stmt* s = sqlite3_next_stmt(handle_, nullptr); s; s = sqlite3_next_stmt(handle_, s)) {
            sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
            sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        }
        sqlite3_trace_v2(handle_, SQLITE_TRACE_PROFILE, &StepCount::onEnd, this);
    }
    ~StepCount() {
        if (handle_) sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
    }
    qint64 vmSteps = 0, fullscanSteps = 0;

private:
    static int onEnd(unsigned, void* self, void* stmt, void*) {
        auto* s = static_cast<sqlite3_stmt*>(stmt);
        static_cast<StepCount*>(self)->vmSteps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
        static_cast<StepCount*>(self)->fullscanSteps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        return 0;
    }
    sqlite3* handle_ = nullptr;
};

// One look of a card that may pass at a site of `cards` cards: the
// statements it runs and their steps.
struct LookCount {
    QMap<QString, qint64> tally;
    qint64 statements = 0, vmSteps = 0, fullscanSteps = 0;
};
LookCount countLook(int cards) {
    Site site(cards);
    const QSqlDatabase db = site.db();
    const QString one = card(cards / 2 + 1);
    QString err;
    LookCount out;
    {
        kvabench::StatementTally t(db);
        if (!t.active()) kvabench::fail("no statement trace");
        const std::optional<cr::CardAtDoor> a = cr::lookAt(db, one, kDoors[0], &err);
        if (!a || a->bar != cr::Bar::None) kvabench::fail("the look: " + err);
        out.tally = t.counts();
    }
    for (qint64 n : out.tally) out.statements += n;
    StepCount s(db);
    if (!cr::lookAt(db, one, kDoors[0], &err)) kvabench::fail(err);
    out.vmSteps = s.vmSteps;
    out.fullscanSteps = s.fullscanSteps;
    return out;
}

void BM_LookAt(benchmark::State& state) {
    const int cards = int(state.range(0));
    // The statements of one look here and at 1,000 cards: the same, as
    // often, or the run stops with the difference.
    const LookCount small = countLook(1000), here = countLook(cards);
    if (here.tally != small.tally)
        kvabench::fail("the look runs other statements than at 1,000 cards:\n" +
                       kvabench::tallyDifferences(here.tally, small.tally));
    std::fprintf(stderr, "one look at %d cards:\n%s\n", cards, qPrintable(kvabench::tallyText(here.tally)));
    Site site(cards);
    const QSqlDatabase db = site.db();
    rounds(
        state, [](int) {},
        [&](int r, QString* why) {
            for (int k = 0; k < kLooks; ++k) {
                const int i = (k * 7919 + r * 13) % site.cards();
                if (!cr::lookAt(db, card(i), kDoors[k % 4], why)) return false;
            }
            return true;
        });
    state.counters["statements"] = double(here.statements);
    state.counters["statements_at_1000"] = double(small.statements);
    state.counters["vm_steps"] = double(here.vmSteps);
    state.counters["vm_steps_at_1000"] = double(small.vmSteps);
    state.counters["fullscan_steps"] = double(here.fullscanSteps);
    // The time of one look.
    for (const char* c : {"median_s", "min_s", "max_s"})
        if (state.counters.count(c)) state.counters[c] = state.counters[c] / kLooks;
}

} // namespace

#define RIGHTS_BENCH(fn)                                                                                           \
    BENCHMARK(fn)->Arg(1000)->Arg(50000)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond)
RIGHTS_BENCH(BM_DoorDescription);
RIGHTS_BENCH(BM_DoorExpiryOn);
RIGHTS_BENCH(BM_FirstDateLook);
RIGHTS_BENCH(BM_OwedRegained);
RIGHTS_BENCH(BM_GroupSave);
BENCHMARK(BM_NarrowSave)
    ->Args({1000, 1})
    ->Args({50000, 1})
    ->Args({50000, 4})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
RIGHTS_BENCH(BM_PersonSave);
RIGHTS_BENCH(BM_LookAt);
