// The ledger of answers owed to older controllers' record requests: the
// notes of each line, door by door, and each door's count beside its counter
// in the database, as a start finds it.
#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/owedledger.h"
#include "gatemind/records/swipebatch.h"
#include "platform/sitefolder.h"
#include "tests/gatemind/collection/collectfixture.h"

#include <QFile>
#include <memory>
#include <algorithm>

namespace older = gm::older;
using older::OwedNote;

namespace {

// A fresh site (the collection tests' fixture: the ledger forgotten, as at a
// start).
class OwedLedgerTest : public coltest::CollectionTest {
protected:
    static int kept(const QString& door) {
        return scalar("SELECT OwedAnswers FROM DoorCounter WHERE DoorNo = ?", {door});
    }
    static void count(const QString& door, int answers, const QString& on = "tcp 127.0.0.1") {
        QString err;
        ASSERT_TRUE(older::countMore(door, answers, on, QDateTime(), &err)) << err.toStdString();
    }
    // One of the door's records stored, in its own transaction, or rolled
    // back.
    static void store(const QString& door, bool commit = true) {
        gm::SwipeBatch batch(door, false);
        ASSERT_TRUE(batch.begin());
        const bool settles = older::settleIn(batch, door);
        if (!commit) return batch.rollback();
        ASSERT_TRUE(batch.commit());
        if (settles) older::settled(door);
    }
    // Another console's count and note: written without this process's
    // ledger.
    static void countAsAnother(const QString& door, int answers, const QString& on) {
        gm::DoorCounter::OwedAnswers o;
        o.answers = answers;
        o.on = on;
        QString err;
        ASSERT_TRUE(gm::DoorCounter::setOwedAnswers(door, o, &err)) << err.toStdString();
    }
    static void noteAsAnother(const QString& door, const QByteArray& text) {
        QFile note(kva::sitePath("kva-asked-" + door));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(text.leftJustified(63, ' ') + "\n");
    }
    // Lines in the door's record file, the mark after the first `marked`.
    void recordFile(const QString& door, const QList<QByteArray>& lines, int marked) {
        const QString path = gm::OriginalFile::path(door);
        gm::DoorCounter::OriginalMark mark;
        for (int i = 0; i < lines.size(); ++i) {
            qint64 end = -1;
            QString err;
            ASSERT_TRUE(gm::OriginalFile::append(path, lines[i], &end, &err)) << err.toStdString();
            if (i + 1 == marked) mark = gm::OriginalFile::markOf(end, gm::OriginalFile::lineOf(lines[i]));
        }
        QString err;
        ASSERT_TRUE(gm::DoorCounter::writeOriginalAt(db(), door, mark, 0, &err)) << err.toStdString();
    }
};

OwedNote note(const QString& door, int answers, quint64 connection = 7) {
    return OwedNote{door, door.right(2), answers, 1000, connection, 600000};
}

} // namespace

// Each line keeps its own notes: taking one line's leaves the others', a
// line left with none owes nothing, and a door's answers owed add up over
// every line that owes it some.
TEST_F(OwedLedgerTest, NotesAreKeptByLine) {
    older::putLine("tcp 1", {note("001", 3), note("002", 2)});
    older::putLine("serial 2", {note("001", 4, 0)});
    EXPECT_TRUE(older::lineOwes("tcp 1"));
    EXPECT_FALSE(older::lineOwes("tcp 2"));
    EXPECT_EQ(older::answersOwed("001"), 7);
    EXPECT_EQ(older::answersOwed("002"), 2);
    EXPECT_EQ(older::lineNotes("tcp 1").size(), 2);

    const QList<OwedNote> taken = older::takeLine("tcp 1");
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].door, "001");
    EXPECT_EQ(taken[1].answers, 2);
    EXPECT_FALSE(older::lineOwes("tcp 1"));
    EXPECT_EQ(older::answersOwed("001"), 4);
    EXPECT_EQ(older::answersOwed("002"), 0);

    older::putLine("tcp 1", {note("002", 1)});
    EXPECT_EQ(older::answersOwed("002"), 1);
    older::putLine("tcp 1", {});
    EXPECT_FALSE(older::lineOwes("tcp 1"));
    EXPECT_TRUE(older::lineOwes("serial 2"));
    EXPECT_EQ(older::lineKey(false, 0, true, " 2 "), "serial 2");
    EXPECT_EQ(older::lineKey(true, 3, false, {}), "tcp 3");
}

// The count beside a door's counter: counted more before requests go out,
// one less with each record stored in that record's transaction (not with
// one rolled back, and never below 0), less by the answers given up.
TEST_F(OwedLedgerTest, TheCountMovesWithTheWritesThatOweAndSettleIt) {
    count("001", 2);
    count("001", 1);
    EXPECT_EQ(older::keptCount("001"), 3);
    EXPECT_EQ(kept("001"), 3);
    EXPECT_EQ(kva::db::scalar(db(), "SELECT OwedOn FROM DoorCounter WHERE DoorNo = '001'").toString(), "tcp 127.0.0.1");

    store("001", false);
    EXPECT_EQ(older::keptCount("001"), 3);
    EXPECT_EQ(kept("001"), 3);
    store("001");
    EXPECT_EQ(older::keptCount("001"), 2);
    EXPECT_EQ(kept("001"), 2);

    QString err;
    ASSERT_TRUE(older::countLess("001", 5, &err)) << err.toStdString();
    EXPECT_EQ(older::keptCount("001"), 0);
    EXPECT_EQ(kept("001"), 0);
    // A door whose count is not kept: its records change nothing.
    store("001");
    store("002");
    EXPECT_EQ(kept("001"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DoorCounter WHERE DoorNo = '002'"), 0);
}

// What a start finds, once a run: each door's count less the records on its
// lines past the mark of its record file (its next download stores those;
// lines that keep a record apart are none of them), the whole count where
// the file no longer holds its marked line; a door without a count, what
// its note of requests out says less the records on lines written since
// (a note the count covers is passed over); doors with nothing beyond are
// left out. Every count is 0 and every note gone afterwards, and a second
// look finds nothing.
TEST_F(OwedLedgerTest, AStartFindsWhatIsNotOnItsLines) {
    const auto noteAsked = [](const QString& door, int answers, const QString& on) {
        QString err;
        ASSERT_TRUE(older::noteAsked(door, answers, on, &err)) << err.toStdString();
    };
    // 005: one request out, nothing came; 006: two, one record came since;
    // 007: a note its count covers; 008: noted, then its answer without a
    // record came.
    recordFile("005", {"05A"}, 1);
    noteAsked("005", 1, "serial");
    recordFile("006", {"06A"}, 1);
    noteAsked("006", 2, "tcp 10.0.0.6");
    recordFile("006", {"06B", gm::OriginalFile::noteOf("no door", "07D")}, 1);
    noteAsked("007", 1, "tcp 10.0.0.7");
    count("007", 2);
    noteAsked("008", 1, "serial");
    noteAsked("008", 0, "serial");
    // The turn's end keeps the notes of requests out, and only those.
    older::closeAsked();
    EXPECT_TRUE(QFile::exists(kva::sitePath("kva-asked-005")));
    EXPECT_FALSE(QFile::exists(kva::sitePath("kva-asked-008")));
    count("001", 4, "tcp 10.0.0.5");
    count("002", 2, "serial");
    count("003", 3);
    count("004", 2);
    // 001: two records past the mark and a line that keeps one apart.
    recordFile("001", {"01A", "01B", "01C", gm::OriginalFile::noteOf("no door", "07D")}, 1);
    // 002: as many records past the mark as its count.
    recordFile("002", {"02A", "02B", "02C"}, 1);
    // 003: its file cut before the marked line's end.
    recordFile("003", {"03A", "03B", "03C"}, 3);
    {
        QFile f(gm::OriginalFile::path("003"));
        ASSERT_TRUE(f.resize(f.size() - 3));
    }
    // 004: no record file.

    // The console started afresh.
    older::forget();
    QStringList errors;
    const QHash<QString, gm::DoorCounter::OwedAnswers> found = older::takeKeptFromBefore(&errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(found.size(), 6);
    EXPECT_EQ(found.value("001").answers, 2);
    EXPECT_EQ(found.value("001").on, "tcp 10.0.0.5");
    EXPECT_FALSE(found.contains("002"));
    EXPECT_EQ(found.value("003").answers, 3);
    EXPECT_EQ(found.value("004").answers, 2);
    EXPECT_EQ(found.value("005").answers, 1);
    EXPECT_EQ(found.value("005").on, "serial");
    EXPECT_EQ(found.value("006").answers, 1);
    EXPECT_EQ(found.value("006").on, "tcp 10.0.0.6");
    EXPECT_EQ(found.value("007").answers, 2);
    EXPECT_FALSE(found.contains("008"));
    for (const QString door : {"001", "002", "003", "004", "005", "006", "007", "008"}) {
        EXPECT_EQ(kept(door), 0) << door.toStdString();
        EXPECT_EQ(older::keptCount(door), 0);
        EXPECT_FALSE(QFile::exists(kva::sitePath("kva-asked-" + door))) << door.toStdString();
    }
    EXPECT_TRUE(older::takeKeptFromBefore(&errors).isEmpty());
    // Nor does the next start.
    older::forget();
    EXPECT_TRUE(older::takeKeptFromBefore(&errors).isEmpty());
}

// The notes of doors no longer polled are taken out of every line with
// their counts set to 0; a TCP connection kept for them alone is to close,
// one kept for a door still polled is not, and a serial line closes nothing.
TEST_F(OwedLedgerTest, UnpolledDoorsAreTakenOut) {
    older::putLine("tcp 1", {note("001", 3)});
    older::putLine("tcp 2", {note("002", 2), note("003", 1)});
    older::putLine("serial", {note("004", 2, 0)});
    for (const QString door : {"001", "002", "003", "004"}) count(door, 2);

    QSet<int> closing;
    QStringList errors;
    QList<OwedNote> given = older::takeUnpolled({"003"}, &closing, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    std::sort(given.begin(), given.end(), [](const OwedNote& a, const OwedNote& b) { return a.door < b.door; });
    ASSERT_EQ(given.size(), 3);
    EXPECT_EQ(given[0].door, "001");
    EXPECT_EQ(given[0].answers, 3);
    EXPECT_EQ(given[1].door, "002");
    EXPECT_EQ(given[2].door, "004");
    EXPECT_EQ(closing, QSet<int>{1});
    EXPECT_FALSE(older::lineOwes("tcp 1"));
    EXPECT_FALSE(older::lineOwes("serial"));
    EXPECT_EQ(older::answersOwed("003"), 1);
    for (const QString door : {"001", "002", "004"}) EXPECT_EQ(kept(door), 0) << door.toStdString();
    EXPECT_EQ(kept("003"), 2);
    EXPECT_EQ(older::keptCount("003"), 2);
}

// What is owed on the serial line is the console's that holds the line. A
// start that does not hold it leaves what is counted and noted there; once
// the line opens and is taken (another console held it), what this
// process did not write there is taken over, once: another console's count
// and note (a request it noted as not gone out is taken as one whose answer
// may come, nothing named for it), and a count of this process's that
// another wrote over since. What this process wrote itself, and what is
// owed on a TCP connection, stay.
TEST_F(OwedLedgerTest, ASerialLineTakenOverTakesWhatAnotherConsoleLeftThere) {
    countAsAnother("001", 2, "serial");
    noteAsAnother("002", "~1 0 serial");
    countAsAnother("003", 1, "tcp 10.0.0.3");
    QStringList errors, superseded;
    QHash<QString, int> unsure;
    const QHash<QString, gm::DoorCounter::OwedAnswers> atStart =
        older::takeKeptFromBefore(&errors, &unsure, [](const QString& on) { return !on.startsWith("serial"); });
    EXPECT_EQ(atStart.keys(), QStringList{"003"});
    EXPECT_EQ(kept("001"), 2);
    EXPECT_TRUE(QFile::exists(kva::sitePath("kva-asked-002")));
    EXPECT_TRUE(older::takeOverSerialLine(&errors, &unsure, &superseded).isEmpty());

    // This process's own on the line.
    QString err;
    ASSERT_TRUE(older::noteAsked("004", 1, "serial", &err)) << err.toStdString();
    older::closeAsked();
    count("005", 2, "serial");

    older::serialLineTaken();
    const QHash<QString, gm::DoorCounter::OwedAnswers> over = older::takeOverSerialLine(&errors, &unsure, &superseded);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(over.keys(), QStringList{"001"});
    EXPECT_EQ(over.value("001").answers, 2);
    EXPECT_EQ(unsure.value("002"), 1);
    superseded.sort();
    EXPECT_EQ(superseded, (QStringList{"001", "002"}));
    EXPECT_EQ(kept("001"), 0);
    EXPECT_FALSE(QFile::exists(kva::sitePath("kva-asked-002")));
    EXPECT_TRUE(QFile::exists(kva::sitePath("kva-asked-004")));
    EXPECT_EQ(kept("005"), 2);
    EXPECT_EQ(kept("003"), 0);

    // Another console held the line meanwhile and counted over this one's.
    countAsAnother("005", 7, "serial");
    EXPECT_TRUE(older::takeOverSerialLine(&errors, &unsure, &superseded).isEmpty());  // not taken again yet
    older::serialLineTaken();
    const QHash<QString, gm::DoorCounter::OwedAnswers> again = older::takeOverSerialLine(&errors, &unsure, &superseded);
    EXPECT_EQ(again.keys(), QStringList{"005"});
    EXPECT_EQ(again.value("005").answers, 7);
    EXPECT_EQ(older::keptCount("005"), 0);
    EXPECT_EQ(kept("005"), 0);
    EXPECT_TRUE(QFile::exists(kva::sitePath("kva-asked-004")));
}

// What another console that still runs owes over TCP (it holds the door's
// owed lock while it does) stays with it, at a start and at the door's
// turn: its answers may still come to it. Once that console has stopped
// (the system let its lock go), the console that takes the door's turn
// takes it, with a request the other noted as about to go out: over TCP
// its answer went with the connection, and it may have gone out.
TEST_F(OwedLedgerTest, WhatARunningConsoleOwesOverTcpStaysWithIt) {
    countAsAnother("001", 2, "tcp 10.0.0.1");
    noteAsAnother("002", "~1 0 tcp 10.0.0.2");
    auto other = std::make_unique<kva::db::JobLock[]>(2);  // the other console's owed locks
    bool busy = false;
    QString err;
    ASSERT_TRUE(other[0].take(db(), "owed-door-1", &busy, &err)) << err.toStdString();
    ASSERT_TRUE(other[1].take(db(), "owed-door-2", &busy, &err)) << err.toStdString();

    older::forget();
    QStringList errors;
    QHash<QString, int> unsure;
    EXPECT_TRUE(older::takeKeptFromBefore(&errors, &unsure).isEmpty());
    for (const QString door : {"001", "002"}) EXPECT_TRUE(older::takeLeftAt(door, &errors, &unsure).isEmpty());
    EXPECT_EQ(kept("001"), 2);
    EXPECT_TRUE(QFile::exists(kva::sitePath("kva-asked-002")));

    other.reset();
    EXPECT_EQ(older::takeLeftAt("001", &errors, &unsure).value("001").answers, 2);
    EXPECT_EQ(older::takeLeftAt("002", &errors, &unsure).value("002").answers, 1);
    EXPECT_EQ(kept("001"), 0);
    EXPECT_FALSE(QFile::exists(kva::sitePath("kva-asked-002")));
    EXPECT_TRUE(unsure.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    // Taken once.
    EXPECT_TRUE(older::takeLeftAt("001", &errors, &unsure).isEmpty());
}
