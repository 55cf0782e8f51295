// The record imports of both programs cut by a real crash: each road runs as
// a process of its own (cut_road) that is killed by SIGKILL before one of
// its database writes, at points spread over the road; the owning program's
// start then runs as a new process and takes back what the road had stored
// (or, for the raw re-import, keeps it to go on from) and names the cut; the
// road run again stores every record once. A live import whose lock file was
// deleted by hand is never taken for a cut one. A cut import whose database
// was taken to another machine without its lock file is held for the
// operator's word, and a start killed around its notice of a cut leaves it
// to the next, as one killed while it holds a cut leaves the hold. An import
// running on another machine (a host name of its own, the site's locks
// locking nothing across machines) is never taken back by a start here, and
// one whose rows were decided on under it never ends as done. Rows an
// operator changed after a cut stay when it is taken back, and the import
// run again leaves their lines out.
#include "common/schema.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "platform/db.h"
#include "platform/heldcuts.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/module.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <utility>

namespace {

struct Ran {
    bool killed = false;  // by SIGKILL
    int code = -1;        // the exit code when it ended by itself
    QStringList lines;    // what it printed
    bool says(const QString& text) const {
        for (const QString& l : lines)
            if (l.contains(text)) return true;
        return false;
    }
};

QProcessEnvironment environment(const QList<std::pair<const char*, QString>>& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : extra) env.insert(QString::fromLatin1(name), value);
    return env;
}

Ran run(const QStringList& args, const QList<std::pair<const char*, QString>>& extra = {}) {
    QProcess p;
    p.setProcessEnvironment(environment(extra));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kva::test::binDir() + "/cut_road", args);
    Ran r;
    if (!p.waitForStarted(kva::test::longEnough()) || !p.waitForFinished(kva::test::patienceMs(300000))) {
        p.kill();
        p.waitForFinished();
        r.lines << "did not end";
        return r;
    }
    r.killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

struct Road {
    const char* road;     // cut_road's name of it
    const char* program;  // whose start takes it back
    QString named;        // as the start names it
    const char* count;    // its records stored
    const char* distinct; // ... each counted once
    bool goesOn;          // the records stay and the next run goes on after them
    const char* also = "SELECT COUNT(*) FROM Access";  // a second table the road writes, once a record
    // An operator's change to two of the rows the road stored.
    const char* edit = "UPDATE Access SET Name = 'Edited' WHERE rowid IN (SELECT rowid FROM Access ORDER BY rowid "
                       "LIMIT 2)";
};

const Road kRoads[] = {
    {"conversion", "console", gm::kRecordConversionRoad, "SELECT COUNT(*) FROM Access",
     "SELECT COUNT(DISTINCT ID || '|' || \"Date\") FROM Access", false},
    {"table", "console", gm::kTableImportRoad, "SELECT COUNT(*) FROM Access",
     "SELECT COUNT(DISTINCT ID || '|' || \"Date\") FROM Access", false},
    {"reimport", "console", gm::kRawReimportRoad, "SELECT COUNT(*) FROM Access", "SELECT COUNT(DISTINCT ID) FROM Access",
     true, "SELECT COUNT(DISTINCT History) FROM History"},
    {"leave", "tallyclock", tc::kLeaveImportRoad, "SELECT COUNT(*) FROM Keyin",
     "SELECT COUNT(DISTINCT CardNumber) FROM Keyin", false, "SELECT COUNT(*) FROM Keyin",
     "UPDATE Keyin SET ClerkName = 'Edited' WHERE rowid IN (SELECT rowid FROM Keyin ORDER BY rowid LIMIT 2)"},
    {"corrections", "tallyclock", tc::kCorrectionImportRoad, "SELECT COUNT(*) FROM Access",
     "SELECT COUNT(DISTINCT ID) FROM Access", false},
};

constexpr int kRecords = 20;

// A program of another workstation of the site (a host name of its own),
// or this one's, on a file system whose locks lock nothing across machines
// (a stand-in for flock preloaded into it) or as the system gives them.
QList<std::pair<const char*, QString>> workstation(bool another, bool locksNothing) {
    QList<std::pair<const char*, QString>> env;
    if (!another && !locksNothing) return env;
    env.emplace_back("LD_PRELOAD", kva::test::binDir() + "/libkva_flockstub.so");
    if (locksNothing) env.emplace_back("KVA_FLOCK", "nothing");
    if (another) env.emplace_back("KVA_HOSTNAME", "elsewhere");
    // An instrumented program would refuse a library loaded before its runtime.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    return env;
}

class CrashCut : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    }
    int count(const char* sql) { return kva::db::scalar(kva::db::connection(), QString::fromLatin1(sql)).toInt(); }
    int marks() {
        QSqlDatabase db = kva::db::connection();
        int n = kva::db::tableExists(db, "ImportMark") ? count("SELECT COUNT(*) FROM ImportMark") : 0;
        if (kva::db::tableExists(db, "ResumeMark")) n += count("SELECT COUNT(*) FROM ResumeMark");
        return n;
    }
    void empty() {
        QSqlDatabase db = kva::db::connection();
        for (const char* t : {"Access", "History", "Keyin", "ResumeMark"})
            if (kva::db::tableExists(db, t)) {
                ASSERT_TRUE(kva::db::exec(db, QString("DELETE FROM %1").arg(t)));
            }
    }
    QStringList args(const char* verb, const Road& r) {
        return {verb, r.road, site.path("input.txt"), QString::number(kRecords)};
    }
    // The road's database writes, counted on a whole run after one that
    // made its tables (its input prepared).
    int writesOf(const Road& r) {
        int writes = 0;
        for (int i = 0; i < 2; ++i) {
            empty();
            const Ran whole = run(args("run", r), {{"KVA_COUNT_WRITES", "1"}});
            EXPECT_EQ(whole.code, 0) << whole.lines.join(" | ").toStdString();
            for (const QString& l : whole.lines)
                if (l.startsWith("writes ")) writes = l.mid(7).toInt();
        }
        return writes;
    }
    // The site's database as a machine of another name finds it when it was
    // copied there alone: the marks name a process of the machine they came
    // from, and their lock files stayed behind. (field 2: the same machine's
    // name, its process not to be asked: a boot that cannot be told.)
    void takenToAnotherMachine(int field = 3, const QString& value = "elsewhere") {
        for (const QString& l : QDir(site.folder()).entryList({"kva-job-*.lock"}, QDir::Files))
            ASSERT_TRUE(QFile::remove(site.path(l)));
        QSqlDatabase db = kva::db::connection();
        for (const QString table : {"ImportMark", "ResumeMark"}) {
            if (!kva::db::tableExists(db, table)) continue;
            QList<QSqlRecord> owners;
            ASSERT_TRUE(kva::db::selectRows(db, "SELECT DISTINCT Owner FROM " + table, {}, &owners));
            for (const QSqlRecord& o : owners) {
                QStringList fields = o.value(0).toString().split('|');
                ASSERT_EQ(fields.size(), 4);
                fields[field] = value;
                ASSERT_TRUE(kva::db::exec(db, "UPDATE " + table + " SET Owner = ? WHERE Owner = ?",
                                          {fields.join('|'), o.value(0)}));
            }
        }
    }
    // The error logs the programs wrote in the site folder.
    QString errorLogs() {
        QString all;
        for (const QString& name : QDir(site.folder()).entryList({"kva-errors-*.log"}, QDir::Files)) {
            QFile f(site.path(name));
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    void dropErrorLogs() {
        for (const QString& name : QDir(site.folder()).entryList({"kva-errors-*.log"}, QDir::Files))
            ASSERT_TRUE(QFile::remove(site.path(name)));
    }
    // The road run as a program of its own that stops after its second
    // commit (and after each of `holds`), as `env` says, until
    // live.write("\n"): *out holds what it printed by then.
    void startHeld(QProcess& live, const Road& r, QList<std::pair<const char*, QString>> env, QByteArray* out,
                   const QString& holds = "2") {
        env.emplace_back("KVA_HOLD_AFTER_COMMIT", holds);
        live.setProcessEnvironment(environment(env));
        live.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        live.start(kva::test::binDir() + "/cut_road", args("run", r));
        while (!out->contains("held\n") &&
               live.waitForReadyRead(kva::test::longEnough()))
            *out += live.readAllStandardOutput();
        ASSERT_TRUE(out->contains("held\n")) << out->toStdString();
    }
    // Lets a held road go on to its end: what it printed.
    static QByteArray goOn(QProcess& live, QByteArray out) {
        live.write("\n");
        EXPECT_TRUE(live.waitForFinished(kva::test::patienceMs(300000)));
        return out + live.readAllStandardOutput();
    }
    // Lets a held road go on to its next hold.
    static void toNextHold(QProcess& live, QByteArray* out) {
        const qsizetype before = out->count("held\n");
        live.write("\n");
        while (out->count("held\n") == before &&
               live.waitForReadyRead(kva::test::longEnough()))
            *out += live.readAllStandardOutput();
        ASSERT_GT(out->count("held\n"), before) << out->toStdString();
    }
    kva::test::TestSite site;
};

} // namespace

// Killed before its first write, before its last, and at three points
// between: the start in a new process names the cut once and leaves nothing
// of it to double; the road run again stores each record once.
TEST_F(CrashCut, EveryRoadKilledAtPointsSpreadOverItIsTakenBackOrGoesOnAndStoresEachRecordOnce) {
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.road);
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        // The road's writes, counted on a run after one that made its tables.
        int writes = 0;
        for (int i = 0; i < 2; ++i) {
            empty();
            const Ran whole = run(args("run", r), {{"KVA_COUNT_WRITES", "1"}});
            ASSERT_EQ(whole.code, 0) << whole.lines.join(" | ").toStdString();
            ASSERT_EQ(count(r.count), kRecords);
            for (const QString& l : whole.lines)
                if (l.startsWith("writes ")) writes = l.mid(7).toInt();
        }
        ASSERT_GT(writes, 5);
        std::set<int> points{1, writes};
        for (int k = 1; k < 4; ++k) points.insert(writes * k / 4);
        for (const int at : points) {
            SCOPED_TRACE(at);
            empty();
            const Ran cut = run(args("run", r), {{"KVA_KILL_AT_WRITE", QString::number(at)}});
            ASSERT_TRUE(cut.killed) << cut.lines.join(" | ").toStdString();
            const int stored = count(r.count);
            EXPECT_EQ(stored > 0, marks() > 0);

            const Ran start = run({"start", r.program});
            ASSERT_EQ(start.code, 0) << start.lines.join(" | ").toStdString();
            if (r.goesOn) {
                EXPECT_EQ(count(r.count), stored);
                if (stored > 0) {
                    EXPECT_TRUE(start.says(QString("the %1 records it had stored stay").arg(stored)))
                        << start.lines.join(" | ").toStdString();
                }
            } else {
                EXPECT_EQ(count(r.count), 0);
                if (stored > 0) {
                    EXPECT_TRUE(start.says(QString("was cut: %1 records it had stored were taken back").arg(stored)))
                        << start.lines.join(" | ").toStdString();
                }
            }
            EXPECT_EQ(start.says(r.named), stored > 0) << start.lines.join(" | ").toStdString();
            EXPECT_FALSE(run({"start", r.program}).says(r.named));  // named once

            const Ran again = run(args("run", r));
            ASSERT_EQ(again.code, 0) << again.lines.join(" | ").toStdString();
            EXPECT_EQ(count(r.count), kRecords);
            EXPECT_EQ(count(r.distinct), kRecords);
            EXPECT_EQ(count(r.also), kRecords);
            EXPECT_EQ(marks(), 0);
            EXPECT_FALSE(run({"start", r.program}).says(r.named));
        }
        empty();
    }
}

// An import at work whose lock file somebody deleted: the owning program's
// start (another process) takes back nothing and names nothing, a second
// run of a re-import is refused, and the import ends with every record.
TEST_F(CrashCut, ALiveImportWhoseLockFileWasDeletedIsNeverTakenForACutOne) {
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.road);
        empty();
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        QProcess live;
        live.setProcessEnvironment(environment({{"KVA_HOLD_AFTER_COMMIT", "2"}}));
        live.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        live.start(kva::test::binDir() + "/cut_road", args("run", r));
        QByteArray out;
        while (!out.contains("held\n") &&
               live.waitForReadyRead(kva::test::longEnough()))
            out += live.readAllStandardOutput();
        ASSERT_TRUE(out.contains("held\n")) << out.toStdString();
        const int stored = count(r.count);
        ASSERT_GT(stored, 0);
        ASSERT_GT(marks(), 0);
        const QStringList locks = QDir(site.folder()).entryList({"kva-job-*.lock"}, QDir::Files);
        ASSERT_FALSE(locks.isEmpty());
        for (const QString& l : locks) ASSERT_TRUE(QFile::remove(site.path(l)));

        const Ran start = run({"start", r.program});
        EXPECT_EQ(start.code, 0);
        EXPECT_FALSE(start.says(r.named)) << start.lines.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), stored);
        if (r.goesOn) {
            const Ran second = run(args("run", r));
            EXPECT_NE(second.code, 0);
            EXPECT_TRUE(second.says("already at work")) << second.lines.join(" | ").toStdString();
            EXPECT_EQ(count(r.count), stored);
        }

        live.write("\n");
        ASSERT_TRUE(live.waitForFinished(kva::test::patienceMs(300000)));
        out += live.readAllStandardOutput();
        EXPECT_EQ(live.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.endsWith("ok\n")) << out.toStdString();
        EXPECT_EQ(count(r.count), kRecords);
        EXPECT_EQ(count(r.distinct), kRecords);
        EXPECT_EQ(marks(), 0);
    }
}

// A road killed midway, then the site's database taken alone to a machine
// of another name: the owning program's start there cannot tell whether
// the import still runs where it began. It takes nothing back and names the
// cut once, with the machine and the rows that stay; the import is refused
// until the operator has decided on them, and runs once they are taken back
// (or kept, for the corrections). Two rows the operator changed meanwhile
// stay when the rest are taken back, and the run again leaves their lines
// out: each record once. The raw re-import is named and goes on after the
// records it had stored.
TEST_F(CrashCut, ACutImportOfADatabaseTakenToAnotherMachineIsHeldNamedOnceAndDecidedOn) {
    int answer = kva::vbYes;
    QStringList asked;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        asked << c.prompt;
        return answer;
    });
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.road);
        empty();
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        const int writes = writesOf(r);
        empty();
        ASSERT_TRUE(run(args("run", r), {{"KVA_KILL_AT_WRITE", QString::number(writes / 2)}}).killed);
        const int stored = count(r.count);
        ASSERT_GT(stored, 0);
        ASSERT_LT(stored, kRecords);
        takenToAnotherMachine();

        const Ran start = run({"start", r.program});
        ASSERT_EQ(start.code, 0) << start.lines.join(" | ").toStdString();
        EXPECT_TRUE(start.says(r.named) && start.says("on machine elsewhere")) << start.lines.join(" | ").toStdString();
        EXPECT_TRUE(start.says(r.goesOn ? QString("the %1 records it had stored stay").arg(stored)
                                        : QString("(%1 rows there now) stay").arg(stored)))
            << start.lines.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), stored);
        EXPECT_FALSE(run({"start", r.program}).says(r.named));  // named once

        const Ran again = run(args("run", r));
        if (r.goesOn) {
            ASSERT_EQ(again.code, 0) << again.lines.join(" | ").toStdString();
            EXPECT_EQ(count(r.count), kRecords);
            EXPECT_EQ(count(r.distinct), kRecords);
            EXPECT_EQ(marks(), 0);
            continue;
        }
        EXPECT_NE(again.code, 0);
        EXPECT_TRUE(again.says("is refused until")) << again.lines.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), stored);

        const bool keep = QString(r.road) == "corrections";
        answer = keep ? kva::vbNo : kva::vbYes;
        if (!keep) {
            ASSERT_TRUE(kva::db::exec(kva::db::connection(), r.edit));
        }
        asked.clear();
        ASSERT_TRUE(kva::settleHeldCuts(kva::db::connection(), r.named, QString()));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QString("(%1 rows there now)").arg(stored))) << asked[0].toStdString();
        EXPECT_EQ(count(r.count), keep ? stored : 2);
        if (!keep) {
            EXPECT_TRUE(asked[0].contains("running it again on the same file leaves its line out"))
                << asked[0].toStdString();
            EXPECT_TRUE(errorLogs().contains("2 rows changed since stay (lines 1, 2 of its source)"))
                << errorLogs().toStdString();
        }
        EXPECT_EQ(marks(), 0);
        const Ran last = run(args("run", r));
        ASSERT_EQ(last.code, 0) << last.lines.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), kRecords + (keep ? stored : 0));
        // Its run done, the lines it left out are forgotten: the next run
        // of the file stores every line.
        if (!keep) {
            EXPECT_EQ(count(r.distinct), kRecords);
            ASSERT_EQ(run(args("run", r)).code, 0);
            EXPECT_EQ(count(r.count), 2 * kRecords);
        }
    }
    kva::setMsgBoxHandler({});
}

// The console's start killed around its notice of a cut: before each of its
// last three database writes (those that store the notice with what it
// names, and the one that takes it for told), once it has
// written the error log, and while its box is up. The cut is in the error
// log and on the screen of that start or the next one; after that, no start
// names it again.
TEST_F(CrashCut, AStartKilledAroundItsNoticeOfACutLeavesItToTheNext) {
    for (const Road& r : {kRoads[0], kRoads[2]}) {  // taken back; named to go on
        SCOPED_TRACE(r.road);
        empty();
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        const int writes = writesOf(r);
        auto cut = [&] {
            empty();
            dropErrorLogs();
            ASSERT_TRUE(run(args("run", r), {{"KVA_KILL_AT_WRITE", QString::number(writes / 2)}}).killed);
            ASSERT_GT(count(r.count), 0);
        };
        cut();
        int startWrites = 0;
        for (const QString& l : run({"start", r.program}, {{"KVA_COUNT_WRITES", "1"}}).lines)
            if (l.startsWith("writes ")) startWrites = l.mid(7).toInt();
        ASSERT_GT(startWrites, 3);
        QList<std::pair<const char*, QString>> kills{{"KVA_KILL_AFTER_LOG", "1"}, {"KVA_KILL_AT_SHOW", "1"}};
        for (const int at : {startWrites - 2, startWrites - 1, startWrites})
            kills.append({"KVA_KILL_AT_WRITE", QString::number(at)});
        for (const auto& kill : kills) {
            SCOPED_TRACE(std::string(kill.first) + "=" + kill.second.toStdString());
            cut();
            const int stored = count(r.count);
            const Ran killed = run({"start", r.program}, {kill});
            ASSERT_TRUE(killed.killed) << killed.lines.join(" | ").toStdString();
            const Ran next = run({"start", r.program});
            ASSERT_EQ(next.code, 0);
            EXPECT_TRUE(killed.says(r.named) || next.says(r.named)) << next.lines.join(" | ").toStdString();
            EXPECT_TRUE(errorLogs().contains(r.named)) << errorLogs().toStdString();
            EXPECT_FALSE(run({"start", r.program}).says(r.named));
            EXPECT_EQ(count(r.count), r.goesOn ? stored : 0);
        }
    }
}

// An import at work on a workstation of another name, and a start of the
// owning program here. Where the site's locks lock nothing across machines,
// the start cannot tell that it runs: it takes back nothing, holds it and
// names it with its machine, and the import ends with every record. With
// the system's locks, or on this machine with locks that lock nothing, the
// start leaves it alone.
TEST_F(CrashCut, AnImportAtWorkOnAnotherMachineIsNeverTakenBack) {
    const struct {
        const char* what;
        bool another, locksNothing;
        bool named;  // held and named by the start here
    } cases[] = {
        {"another machine, locks that lock nothing", true, true, true},
        {"another machine, the system's locks", true, false, false},
        {"this machine, locks that lock nothing", false, true, false},
    };
    for (const Road& r : {kRoads[1], kRoads[3]}) {  // the table import, the leave import
        SCOPED_TRACE(r.road);
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            empty();
            QProcess live;
            QByteArray out;
            startHeld(live, r, workstation(c.another, c.locksNothing), &out);
            if (HasFatalFailure()) return;
            const int stored = count(r.count);
            ASSERT_GT(stored, 0);

            const Ran start = run({"start", r.program}, workstation(false, c.locksNothing));
            ASSERT_EQ(start.code, 0) << start.lines.join(" | ").toStdString();
            EXPECT_EQ(start.says(r.named), c.named) << start.lines.join(" | ").toStdString();
            if (c.named) {
                EXPECT_TRUE(start.says("on machine elsewhere, was cut, or still runs there"))
                    << start.lines.join(" | ").toStdString();
                EXPECT_TRUE(start.says(QString("(%1 rows there now) stay").arg(stored)))
                    << start.lines.join(" | ").toStdString();
            }
            EXPECT_FALSE(start.says("were taken back")) << start.lines.join(" | ").toStdString();
            EXPECT_EQ(count(r.count), stored);

            out = goOn(live, out);
            EXPECT_EQ(live.exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.endsWith("ok\n")) << out.toStdString();
            EXPECT_EQ(count(r.count), kRecords);
            EXPECT_EQ(count(r.distinct), kRecords);
            EXPECT_EQ(marks(), 0);
            // Ended whole: nothing is left to decide.
            QList<kva::db::HeldCut> held;
            ASSERT_TRUE(kva::db::heldCuts(kva::db::connection(), r.named, QString(), &held));
            EXPECT_TRUE(held.isEmpty());
            EXPECT_FALSE(run({"start", r.program}).says(r.named));
        }
    }
}

// The operator here takes back the rows of a held import that still runs on
// the other machine (locks that lock nothing across machines, and the
// import stopped between two chunks). Once it has stored rows after the
// hold, the operator's word is refused; when it has not (held again by the
// next start), the rows go, and the import, going on, never ends as done:
// it stores nothing more, takes back what it still had and says so. Run
// again, it stores each record once.
TEST_F(CrashCut, AnImportWhoseRowsWereTakenBackUnderItNeverEndsAsDone) {
    QStringList boxes;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbYes);
    });
    for (const Road& r : {kRoads[1], kRoads[3]}) {
        SCOPED_TRACE(r.road);
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        empty();
        QProcess live;
        QByteArray out;
        startHeld(live, r, workstation(true, true), &out, "2,4");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(run({"start", r.program}, workstation(false, true)).says(r.named));
        toNextHold(live, &out);
        if (HasFatalFailure()) return;
        const int stored = count(r.count);
        boxes.clear();
        EXPECT_FALSE(kva::settleHeldCuts(kva::db::connection(), r.named, QString()));
        EXPECT_TRUE(boxes.join(" | ").contains("it is at work on machine elsewhere")) << boxes.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), stored);

        const Ran start = run({"start", r.program}, workstation(false, true));
        ASSERT_TRUE(start.says(r.named)) << start.lines.join(" | ").toStdString();
        ASSERT_TRUE(kva::settleHeldCuts(kva::db::connection(), r.named, QString()));
        EXPECT_EQ(count(r.count), 0);
        EXPECT_EQ(marks(), 0);
        out = goOn(live, out);
        EXPECT_NE(live.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.endsWith("ok\n")) << out.toStdString();
        EXPECT_TRUE(out.contains("it was taken for a cut run")) << out.toStdString();
        EXPECT_EQ(count(r.count), 0);
        EXPECT_EQ(marks(), 0);

        const Ran again = run(args("run", r));
        ASSERT_EQ(again.code, 0) << again.lines.join(" | ").toStdString();
        EXPECT_EQ(count(r.count), kRecords);
        EXPECT_EQ(count(r.distinct), kRecords);
    }
    kva::setMsgBoxHandler({});
}

// A cut import's database taken alone to a machine of another name (or left
// on this one with marks whose process cannot be asked), and the start there
// killed right after it made the missing lock file, at its first and then
// its second database write: the start after them still cannot tell whether
// the import ended, and holds it for the operator; nothing is taken back.
TEST_F(CrashCut, AHoldSurvivesTheStartKilledWhileItHoldsACut) {
    const struct {
        const char* what;
        int field;
        const char* value;
    } cases[] = {
        {"taken to another machine", 3, "elsewhere"},
        {"on this machine, its boot not to be told", 2, "-"},
    };
    for (const Road& r : {kRoads[1], kRoads[3]}) {
        SCOPED_TRACE(r.road);
        ASSERT_EQ(run(args("prepare", r)).code, 0);
        const int writes = writesOf(r);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            empty();
            ASSERT_TRUE(run(args("run", r), {{"KVA_KILL_AT_WRITE", QString::number(writes / 2)}}).killed);
            const int stored = count(r.count);
            ASSERT_GT(stored, 0);
            takenToAnotherMachine(c.field, c.value);
            for (const char* at : {"1", "2"}) {
                const Ran killed = run({"start", r.program}, {{"KVA_KILL_AT_WRITE", at}});
                ASSERT_TRUE(killed.killed) << at << killed.lines.join(" | ").toStdString();
                EXPECT_EQ(count(r.count), stored);
            }
            const Ran start = run({"start", r.program});
            ASSERT_EQ(start.code, 0) << start.lines.join(" | ").toStdString();
            EXPECT_TRUE(start.says(r.named) && start.says(QString("(%1 rows there now) stay").arg(stored)))
                << start.lines.join(" | ").toStdString();
            EXPECT_FALSE(start.says("were taken back")) << start.lines.join(" | ").toStdString();
            EXPECT_EQ(count(r.count), stored);
            QList<kva::db::HeldCut> held;
            ASSERT_TRUE(kva::db::heldCuts(kva::db::connection(), r.named, QString(), &held));
            EXPECT_EQ(held.size(), 1);
            // Decided here, the run again stores each record once.
            kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbYes); });
            ASSERT_TRUE(kva::settleHeldCuts(kva::db::connection(), r.named, QString()));
            kva::setMsgBoxHandler({});
            ASSERT_EQ(run(args("run", r)).code, 0);
            EXPECT_EQ(count(r.count), kRecords);
            EXPECT_EQ(count(r.distinct), kRecords);
        }
    }
}

// The operator here takes back a held import that still runs on the other
// machine, in steps (a pause between them), and the import, let go on at the
// first step, writes its last chunks and ends between two steps: it finds
// its rows going and never ends as done; run again, it stores each record
// once.
TEST_F(CrashCut, AnImportEndingWhileItsRowsAreTakenBackInStepsNeverEndsAsDone) {
    const Road& r = kRoads[1];
    ASSERT_EQ(run(args("prepare", r)).code, 0);
    empty();
    QProcess live;
    QByteArray out;
    startHeld(live, r, workstation(true, true), &out);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run({"start", r.program}, workstation(false, true)).says(r.named));
    const kva::db::ChunkPace pace = kva::db::chunkPace();
    kva::db::setChunkPace({.rows = 3, .ms = 3600000, .pauseMs = 2000, .realMs = 3600000});
    bool goneOn = false;
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e != kva::db::Event::Commit || std::exchange(goneOn, true)) return;
        live.write("\n");
        live.waitForBytesWritten(kva::test::longEnough());
    });
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbYes); });
    kva::settleHeldCuts(kva::db::connection(), r.named, QString());
    kva::setMsgBoxHandler({});
    kva::db::setObserver({});
    kva::db::setChunkPace(pace);
    ASSERT_TRUE(goneOn);
    EXPECT_TRUE(live.waitForFinished(kva::test::patienceMs(300000)));
    out += live.readAllStandardOutput();
    EXPECT_NE(live.exitCode(), 0) << out.toStdString();
    EXPECT_FALSE(out.endsWith("ok\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("it was taken for a cut run")) << out.toStdString();
    EXPECT_EQ(count(r.count), 0);
    EXPECT_EQ(marks(), 0);

    ASSERT_EQ(run(args("run", r)).code, 0);
    EXPECT_EQ(count(r.count), kRecords);
    EXPECT_EQ(count(r.distinct), kRecords);
}
