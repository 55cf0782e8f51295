#include "platform/db.h"
#include "tests/support/dbpace.h"
#include "tests/support/killpoint.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kva;

TEST(Db, ProbesBindsAndQuotes) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(d.isOpen());
    ASSERT_TRUE(db::exec(d, "CREATE TABLE \"Door\" (\"DoorNo\" VARCHAR(3) COLLATE NOCASE, \"Description\" VARCHAR(50) COLLATE NOCASE)"));
    EXPECT_TRUE(db::tableExists(d, "door"));
    EXPECT_TRUE(db::columnExists(d, "DOOR", "doorno"));
    EXPECT_FALSE(db::columnExists(d, "Door", "Polling"));
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo, Description) VALUES (?, ?)", {"001", "O'Brien's door"}));
    EXPECT_EQ(db::scalar(d, "SELECT DoorNo FROM Door WHERE Description = ?", {"o'brien's DOOR"}).toString(), "001");
    EXPECT_EQ(db::quoteIdent("a\"b"), "\"a\"\"b\"");
    QString err;
    EXPECT_FALSE(db::exec(d, "SELECT nope FROM Door", {}, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(Db, OneConnectionPerThreadAndTransactions) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
    {
        db::Transaction t(d);
        ASSERT_TRUE(t.ok());
        db::exec(d, "INSERT INTO T VALUES (1)");
    } // rolled back
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), 0);
    QString otherName;
    int seen = -1;
    QThread* th = QThread::create([&] {
        QSqlDatabase o = db::connection();
        otherName = o.connectionName();
        db::exec(o, "INSERT INTO T VALUES (2)");
        seen = db::scalar(o, "SELECT COUNT(*) FROM T").toInt();
        db::closeThreadConnection();
    });
    th->start();
    th->wait();
    delete th;
    EXPECT_NE(otherName, d.connectionName());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), 1);
}

// Kept statements belong to their connection and to the site's file: closing
// the connection or changing the site drops them, and the next statement
// runs on the new file. A kept SELECT holds no read open.
TEST(Db, KeptStatementsGoWithTheirConnectionAndTheSite) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    const QString oldFile = d.databaseName();
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
    ASSERT_TRUE(db::execCached(d, "INSERT INTO T VALUES (?)", {1}));
    ASSERT_TRUE(db::execCached(d, "INSERT INTO T VALUES (?)", {2}));
    QSqlRecord row;
    bool found = false;
    ASSERT_TRUE(db::selectFirstCached(d, "SELECT v FROM T ORDER BY v", {}, &row, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(row.value(0).toInt(), 1);
    EXPECT_EQ(db::cachedStatementCount(d.connectionName()), 2);
    EXPECT_TRUE(db::openReads(d).isEmpty());

    db::closeThreadConnection();
    EXPECT_EQ(db::cachedStatementCount(), 0);

    d = db::connection();
    ASSERT_TRUE(db::execCached(d, "INSERT INTO T VALUES (?)", {3}));
    EXPECT_EQ(db::cachedStatementCount(), 1);
    QTemporaryDir other;
    db::setDatabasePath(other.path() + "/KVA.db");
    EXPECT_EQ(db::cachedStatementCount(), 0);
    QSqlDatabase n = db::connection();
    EXPECT_EQ(n.databaseName(), other.path() + "/KVA.db");
    ASSERT_TRUE(db::exec(n, "CREATE TABLE T (v INTEGER)"));
    ASSERT_TRUE(db::execCached(n, "INSERT INTO T VALUES (?)", {4}));
    EXPECT_EQ(db::scalar(n, "SELECT COUNT(*) FROM T").toInt(), 1);
    EXPECT_EQ(db::scalar(db::open(oldFile, "old-site"), "SELECT COUNT(*) FROM T").toInt(), 3);

    db::closeAll();
    EXPECT_EQ(db::cachedStatementCount(), 0);
}

// A kept statement run again binds each run's own values, whatever the run
// before bound: an empty text after a null one and back, a number after the
// same digits as text, the same value twice, another number after it.
TEST(Db, AKeptStatementBindsEachRunsOwnValues) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v)"));
    const QVariant runs[] = {QString("a"), QString("a"), QString(""),   QString(),       QString(),
                             QString(""),  QString("1"), 1,             1,               qlonglong(1),
                             QString("1"), QByteArray(""), QByteArray(), QByteArray("x"), QVariant(),
                             true,         2.5,           2.5,           3.5,             QString("a")};
    const char* expected[] = {"text:a",    "text:a",    "text:",     "null:",    "null:",    "text:",
                              "text:1",    "integer:1", "integer:1", "integer:1", "text:1",  "blob:",
                              "null:",     "blob:x",    "null:",     "integer:1", "real:2.5", "real:2.5",
                              "real:3.5",  "text:a"};
    for (const QVariant& v : runs) ASSERT_TRUE(db::execCached(d, "INSERT INTO T VALUES (?)", {v}));
    QSqlQuery q(d);
    ASSERT_TRUE(q.exec("SELECT typeof(v), v FROM T ORDER BY rowid"));
    QStringList got, want;
    while (q.next()) got << q.value(0).toString() + ":" + q.value(1).toString();
    for (const char* e : expected) want << e;
    EXPECT_EQ(got.join(u' ').toStdString(), want.join(u' ').toStdString());
}

// The database holds account digests and door PINs: a new one and the side
// files the engine makes beside it are their owner's only, whatever the
// umask, while a file that is there already keeps the mode it has.
TEST(Db, ANewDatabaseAndItsSideFilesAreTheOwnersOnly) {
    test::TestSite site;
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t oldMask = ::umask(0);
    struct Case {
        const char* what;
        QString file;
        int before;  // -1: no file yet
        int after;
    };
    const Case cases[] = {
        {"the site's new database", db::databasePath(), -1, 0600},
        {"a new database of a named connection", site.path("other.db"), -1, 0600},
        {"a database that is there already", site.path("kept.db"), 0640, 0640},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before >= 0) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            ::chmod(QFile::encodeName(c.file).constData(), mode_t(c.before));
        }
        QSqlDatabase d = c.file == db::databasePath() ? db::connection() : db::open(c.file, QString("mode-%1").arg(++n));
        ASSERT_TRUE(d.isOpen());
        ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
        ASSERT_TRUE(db::exec(d, "INSERT INTO T VALUES (1)"));
        for (const char* side : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(c.file + side), c.after) << side;
    }
    ::umask(oldMask);
}

// A write lock held past the busy time-out: a plain write transaction gives
// up at the time-out; one that waits with a LockWait tries again until the
// lock is let go, and ends at once when its stop says so.
TEST(Db, ALockWaitOutlastsTheBusyTimeOutAndEndsAtAStop) {
    test::TestSite site;
    test::ScopedBusyTimeout shortWait(50);
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
    std::atomic<bool> ready{false}, held{false}, release{false};
    QThread* holder = QThread::create([&] {
        {
            QSqlDatabase h = db::connection();
            held = db::exec(h, "BEGIN IMMEDIATE");
            ready = true;
            while (held && !release) QThread::msleep(1);
            db::exec(h, "COMMIT");
        }
        db::closeThreadConnection();
    });
    holder->start();
    while (!ready) QThread::msleep(1);
    ASSERT_TRUE(held);

    {
        db::Transaction plain(d, db::Transaction::Write);
        EXPECT_FALSE(plain.ok());
        EXPECT_TRUE(db::isBusyText(plain.error())) << plain.error().toStdString();
        EXPECT_TRUE(plain.busy());
    }
    int asked = 0;
    {
        db::Transaction stopped(d, db::LockWait{60000, 100, [&] { return ++asked > 0; }});
        EXPECT_FALSE(stopped.ok());
        EXPECT_TRUE(db::isBusyText(stopped.error()));
        EXPECT_TRUE(stopped.busy());
        EXPECT_EQ(asked, 1);
    }
    asked = 0;
    {
        // Let go only after three tries, well past the busy time-out.
        db::Transaction waited(d, db::LockWait{60000, 100, [&] {
                                   if (++asked == 3) release = true;
                                   return false;
                               }});
        EXPECT_TRUE(waited.ok()) << waited.error().toStdString();
        EXPECT_FALSE(waited.busy());
        EXPECT_GE(asked, 3);
        EXPECT_TRUE(db::exec(d, "INSERT INTO T VALUES (1)"));
        EXPECT_TRUE(waited.commit());
        EXPECT_FALSE(waited.busy());
    }
    release = true;
    holder->wait();
    delete holder;
    // The connection's own busy time-out is back.
    EXPECT_EQ(db::scalar(d, "PRAGMA busy_timeout").toInt(), 50);
    // A start that fails for another reason is no lock.
    db::Transaction outer(d, db::Transaction::Write);
    ASSERT_TRUE(outer.ok());
    db::Transaction inner(d, db::Transaction::Write);
    EXPECT_FALSE(inner.ok());
    EXPECT_FALSE(inner.busy()) << inner.error().toStdString();
}

// A transaction takes the write lock at its start unless it is a snapshot,
// so no other connection commits between its reads and its writes. A
// snapshot goes on seeing what it first read while another connection
// writes, refuses a write of its own whoever else writes, and leaves its
// connection writable once it ends, committed or rolled back.
TEST(Db, TransactionsTakeTheLockFirstAndSnapshotsOnlyRead) {
    test::TestSite site;
    test::ScopedBusyTimeout shortWait(50);
    {
        QSqlDatabase d = db::connection();
        QSqlDatabase other = db::open(db::databasePath(), "other");
        ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
        {
            db::Transaction t(d);
            ASSERT_TRUE(t.ok()) << t.error().toStdString();
            db::Transaction refused(other, db::LockWait::once());
            EXPECT_FALSE(refused.ok());
            EXPECT_TRUE(refused.busy()) << refused.error().toStdString();
            EXPECT_TRUE(db::exec(d, "INSERT INTO T VALUES (1)"));
            EXPECT_TRUE(t.commit()) << t.error().toStdString();
        }
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(commit ? "committed" : "rolled back");
            {
                db::Transaction s(d, db::Transaction::Snapshot);
                ASSERT_TRUE(s.ok()) << s.error().toStdString();
                const int seen = db::scalar(d, "SELECT COUNT(*) FROM T").toInt();
                EXPECT_TRUE(db::exec(other, "INSERT INTO T VALUES (2)"));
                EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), seen);
                QString err;
                EXPECT_FALSE(db::exec(d, "INSERT INTO T VALUES (3)", {}, &err));
                EXPECT_FALSE(db::isBusyText(err)) << err.toStdString();
                if (commit) {
                    EXPECT_TRUE(s.commit()) << s.error().toStdString();
                }
            }
            EXPECT_TRUE(db::exec(d, "INSERT INTO T VALUES (4)"));
        }
        EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T WHERE v = 3").toInt(), 0);
        EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), 5);
    }
    db::closeAll();
}

// A commit the engine refuses (a full disk at the commit, or here a
// constraint checked only then) gives its reason to the store that asks,
// and leaves nothing written.
TEST(Db, ARefusedCommitSaysWhy) {
    test::TestSite site;
    {
        QSqlDatabase d = db::connection();
        ASSERT_TRUE(db::exec(d, "PRAGMA foreign_keys = ON"));
        ASSERT_TRUE(db::exec(d, "CREATE TABLE P (id INTEGER PRIMARY KEY)"));
        ASSERT_TRUE(db::exec(d, "CREATE TABLE C (p INTEGER REFERENCES P (id) DEFERRABLE INITIALLY DEFERRED)"));
        QString why;
        {
            db::Transaction t(d);
            ASSERT_TRUE(t.ok(&why)) << why.toStdString();
            ASSERT_TRUE(db::exec(d, "INSERT INTO C VALUES (1)"));
            EXPECT_FALSE(t.commit(&why));
        }
        EXPECT_TRUE(why.contains("FOREIGN KEY constraint failed")) << why.toStdString();
        EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM C").toInt(), 0);
        ASSERT_TRUE(db::exec(d, "PRAGMA foreign_keys = OFF"));
    }
    db::closeAll();
}

// A job of chunks killed before each of its writes in turn: the next start
// takes back exactly the rows its committed chunks left, says which job it
// was, and leaves no mark; a kill while it takes them back leaves the mark
// for the start after it. A job that ended or was stopped leaves none.
TEST(Db, AChunkedJobCutByACrashIsTakenBackAtTheNextStart) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    test::ScopedChunkPace pace({.rows = 3, .ms = 1000000, .pauseMs = 0, .realMs = 1000000});
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (serial INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"));
    ASSERT_TRUE(db::exec(d, "INSERT INTO T (v) VALUES ('before')"));
    const db::JobName name{"The test import", "rows.txt"};
    const QStringList roads{name.road};
    // 10 rows; ends with finish(), or with abandon() after `stopAt` rows.
    auto job = [&](int stopAt = -1) {
        db::ChunkedWrite w(d, "T", "serial", name);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(w.step());
            if (i == stopAt) {
                EXPECT_EQ(w.abandon(QString()), QString());
                return;
            }
            ASSERT_TRUE(w.open());
            ASSERT_TRUE(db::exec(d, "INSERT INTO T (v) VALUES (?)", {QString::number(i)}));
        }
        ASSERT_TRUE(w.finish());
    };
    auto rows = [&] { return db::scalar(d, "SELECT COUNT(*) FROM T").toInt(); };
    auto marks = [&] {
        return db::tableExists(d, "ImportMark") ? db::scalar(d, "SELECT COUNT(*) FROM ImportMark").toInt() : 0;
    };
    // What a start named and has not yet put out.
    auto notices = [&] {
        return db::tableExists(d, "CutNotice") ? db::scalar(d, "SELECT COUNT(*) FROM CutNotice").toInt() : 0;
    };
    auto fresh = [&] { ASSERT_TRUE(db::exec(d, "DELETE FROM T WHERE v <> 'before'")); };
    test::KillPoint killer;
    int kills = 0, cutsNamed = 0;
    for (int at = 1; killer.run(at, [&] { job(); }); ++at, ++kills) {
        SCOPED_TRACE(at);
        const int left = rows() - 1;
        EXPECT_EQ(left > 0, marks() > 0);
        // The take-back killed at its first write, then at its second (of
        // what the first left), ..., until a start runs it to its end.
        QStringList named;
        QString err;
        bool ok = false;
        for (int again = 1; killer.run(again, [&] { ok = db::takeBackCutJobs(d, roads, &named, &err); }); ++again) {
            EXPECT_GT(marks() + notices(), 0);
            named.clear();
        }
        ASSERT_TRUE(ok) << err.toStdString();
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(marks(), 0);
        EXPECT_EQ(notices(), 0);
        if (left > 0) {
            ASSERT_EQ(named.size(), 1);
            EXPECT_TRUE(named[0].startsWith("The test import of rows.txt, started ")) << named[0].toStdString();
            ++cutsNamed;
        } else EXPECT_TRUE(named.isEmpty());
        // Run again: every row once.
        job();
        EXPECT_EQ(rows(), 11);
        EXPECT_EQ(db::scalar(d, "SELECT COUNT(DISTINCT v) FROM T").toInt(), 11);
        fresh();
    }
    EXPECT_GT(kills, 6);
    EXPECT_GT(cutsNamed, 2);
    // Ended, stopped after committed chunks: no mark, nothing taken back.
    for (int stopAt : {-1, 7}) {
        SCOPED_TRACE(stopAt);
        fresh();
        job(stopAt);
        EXPECT_EQ(marks(), 0);
        QStringList named;
        ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
        EXPECT_TRUE(named.isEmpty());
        EXPECT_EQ(rows(), stopAt < 0 ? 11 : 1);
    }
    // Another program's job: its marks stay for that program's start.
    fresh();
    ASSERT_TRUE(killer.run(9, [&] {
        db::ChunkedWrite w(d, "T", "serial", {"Another program's import", "other.txt"});
        for (int i = 0;; ++i) {
            w.step();
            w.open();
            db::exec(d, "INSERT INTO T (v) VALUES (?)", {QString::number(i)});
        }
    }));
    const int cut = rows();
    ASSERT_GT(cut, 1);
    QStringList named;
    ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
    EXPECT_TRUE(named.isEmpty());
    EXPECT_EQ(rows(), cut);
    ASSERT_TRUE(db::takeBackCutJobs(d, {"Another program's import"}, &named));
    EXPECT_EQ(named.size(), 1);
    EXPECT_EQ(rows(), 1);

    // A job still at work (a second instance of the program starting
    // meanwhile) keeps its rows and marks; once it is gone without an end,
    // the next start takes them back.
    fresh();
    {
        db::ChunkedWrite live(d, "T", "serial", name);
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(live.step());
            ASSERT_TRUE(live.open());
            ASSERT_TRUE(db::exec(d, "INSERT INTO T (v) VALUES (?)", {QString::number(i)}));
        }
        ASSERT_GT(marks(), 0);
        named.clear();
        ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
        EXPECT_TRUE(named.isEmpty());
        EXPECT_GT(rows(), 1);
        EXPECT_GT(marks(), 0);
    }
    named.clear();
    ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
    EXPECT_EQ(named.size(), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(marks(), 0);

    // A mark an earlier version left after a crash (it names no process,
    // and its digests fit no row in any other process): nothing is taken
    // back, the cut is named once with its rows and held. The job's road
    // refuses to run into its table until the operator has decided; taking
    // back then takes only the rows unchanged since they were named.
    ASSERT_TRUE(db::exec(d, "INSERT INTO T (v) VALUES ('old 1'), ('old 2'), ('old 3')"));
    const qint64 first = db::scalar(d, "SELECT MIN(serial) FROM T WHERE v LIKE 'old%'").toLongLong();
    QByteArray runs(16, '\0'), digests(24, '\x5a');
    qToLittleEndian<qint64>(first, runs.data());
    qToLittleEndian<qint64>(3, runs.data() + 8);
    ASSERT_TRUE(db::exec(d, "DROP TABLE ImportMark"));
    ASSERT_TRUE(db::exec(d, "CREATE TABLE ImportMark (Job VARCHAR(40), Road TEXT, Source TEXT, Started VARCHAR(19), "
                            "TableName TEXT, Counter TEXT, Runs BLOB, Digests BLOB)"));
    ASSERT_TRUE(db::exec(d,
                         "INSERT INTO ImportMark (Job, Road, Source, Started, TableName, Counter, Runs, Digests) "
                         "VALUES ('an-older-job', ?, ?, '2026-01-05 10:00:00', 'T', 'serial', ?, ?)",
                         {name.road, name.source, runs, digests}));
    QFile lockLeft(QFileInfo(d.databaseName()).absolutePath() + "/kva-job-an-older-job.lock");
    ASSERT_TRUE(lockLeft.open(QIODevice::WriteOnly));
    lockLeft.close();
    named.clear();
    ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
    ASSERT_EQ(named.size(), 1);
    EXPECT_TRUE(named[0].contains("was cut while an earlier version ran it")) << named[0].toStdString();
    EXPECT_TRUE(named[0].contains(QString("T rows with serial %1 to %2 (3 rows there now) stay").arg(first).arg(first + 2)))
        << named[0].toStdString();
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(marks(), 1);
    named.clear();
    ASSERT_TRUE(db::takeBackCutJobs(d, roads, &named));
    EXPECT_TRUE(named.isEmpty());
    {
        db::ChunkedWrite again(d, "T", "serial", name);
        QString why;
        EXPECT_FALSE(again.open(&why));
        EXPECT_TRUE(why.contains("is refused until")) << why.toStdString();
        EXPECT_EQ(again.abandon(why), why);
    }
    QList<db::HeldCut> held;
    ASSERT_TRUE(db::heldCuts(d, name.road, "T", &held));
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].count, 3);
    ASSERT_TRUE(db::exec(d, "UPDATE T SET v = 'changed since' WHERE serial = ?", {first + 1}));
    qint64 taken = 0;
    ASSERT_TRUE(db::takeBackHeldCut(d, held[0].job, &taken));
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T WHERE v = 'changed since'").toInt(), 1);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(marks(), 0);
    ASSERT_TRUE(db::heldCuts(d, name.road, "T", &held));
    EXPECT_TRUE(held.isEmpty());
    db::closeAll();
}

// A job cut after two chunks whose rows told their source lines, one row
// then changed by hand, another deleted: the next start takes back the rest
// and names the changed row's line; the run again leaves that line out
// (each line once, the deleted one stored again), and the run after it,
// done, stores every line. A chunk whose rows told no lines keeps none: its
// changed row is named as one whose line a run stores again.
TEST(Db, ARowChangedAfterACutStaysAndTheRunAgainLeavesItsLineOut) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    test::ScopedChunkPace pace({.rows = 3, .ms = 1000000, .pauseMs = 0, .realMs = 1000000});
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (serial INTEGER PRIMARY KEY, v TEXT)"));
    const db::JobName name{"The test import", "lines.txt"};
    // Lines 1..n, each a row (told as `tell` says), those lineKept() passed over.
    auto job = [&](int n, bool tell, bool end) {
        db::ChunkedWrite w(d, "T", "serial", name);
        for (int line = 1; line <= n; ++line) {
            ASSERT_TRUE(w.step());
            ASSERT_TRUE(w.open());
            if (w.lineKept(line)) continue;
            ASSERT_TRUE(db::exec(d, "INSERT INTO T (v) VALUES (?)", {QString("line %1").arg(line)}));
            if (tell) w.rowFrom(line);
        }
        // Not ended: the lock goes with the job (as with its process), its
        // marks stay.
        if (end) {
            ASSERT_TRUE(w.finish());
        }
    };
    auto rows = [&](const QString& where = "1 = 1") {
        return db::scalar(d, "SELECT COUNT(*) FROM T WHERE " + where).toInt();
    };
    for (const bool tell : {true, false}) {
        SCOPED_TRACE(tell);
        ASSERT_TRUE(db::exec(d, "DELETE FROM T"));
        job(7, tell, false);  // two chunks committed, the third rolled back
        ASSERT_EQ(rows(), 6);
        ASSERT_TRUE(db::exec(d, "UPDATE T SET v = 'changed' WHERE v = 'line 2'"));
        ASSERT_TRUE(db::exec(d, "DELETE FROM T WHERE v = 'line 5'"));
        QStringList named;
        ASSERT_TRUE(db::takeBackCutJobs(d, {name.road}, &named));
        ASSERT_EQ(named.size(), 1);
        EXPECT_TRUE(named[0].contains("4 records it had stored were taken back")) << named[0].toStdString();
        EXPECT_TRUE(named[0].contains(tell ? "1 rows changed since stay (lines 2 of its source), and running it again "
                                             "on the same source leaves those lines out"
                                           : "1 rows changed since stay, and running it again stores their lines "
                                             "again"))
            << named[0].toStdString();
        EXPECT_EQ(rows(), 1);
        job(10, true, true);
        EXPECT_EQ(rows(), tell ? 10 : 11);
        EXPECT_EQ(rows("v = 'line 2'"), tell ? 0 : 1);
        EXPECT_EQ(rows("v = 'line 5'"), 1);
        job(10, true, true);
        EXPECT_EQ(rows(), tell ? 20 : 21);
    }
    db::closeAll();
}
