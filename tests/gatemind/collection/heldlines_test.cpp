// The records an older controller handed out that the database has not
// taken, stored from the door's record file (and from memory) before the
// controller is asked for anything: driven with steps that stand for the
// database, the file and the mark as the download keeps them.
#include "gatemind/collection/heldlines.h"
#include "gatemind/collection/originalfile.h"
#include "tests/gatemind/collection/collectfixture.h"

#include <QFileInfo>
#include <climits>

using namespace coltest;
namespace older = gm::older;
namespace OriginalFile = gm::OriginalFile;
using gm::DoorCounter::OriginalMark;
using older::Held;

namespace {

QByteArray record(int n) { return "01I" + QByteArray::number(10000000 + n) + "2601050900"; }

class HeldRecordsTest : public CollectionTest {
protected:
    const QString door = "001";
    QString path() const { return OriginalFile::path(door); }

    void append(const QList<QByteArray>& records) {
        for (const QByteArray& r : records) {
            qint64 end = -1;
            QString err;
            ASSERT_TRUE(OriginalFile::append(path(), r, &end, &err)) << err.toStdString();
        }
    }
    // The mark as a commit of the download leaves it.
    static void writeMark(const QString& doorNo, const OriginalMark& m) {
        QSqlDatabase db = kva::db::connection();
        ASSERT_TRUE(db.transaction());
        QString err;
        ASSERT_TRUE(gm::DoorCounter::writeOriginalAt(db, doorNo, m, 0, &err)) << err.toStdString();
        ASSERT_TRUE(db.commit());
    }
    // The file stored up to its end, `own` lines past it the download's.
    void markEnd(int own = 0) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        OriginalMark m = OriginalFile::endMark(f);
        m.own = own;
        writeMark(door, m);
    }
    OriginalMark storedMark() const {
        OriginalMark m;
        bool marked = false;
        gm::DoorCounter::originalAt(door, &m, &marked);
        return m;
    }

    struct Turn {
        Held held = Held::Done;
        QStringList failures;
        QList<older::HeldLine> waiting;
        QString why;
    };
    // One turn: the database takes `takes` records (then makes them wait),
    // and the turn lasts `steps` records stored.
    Turn turn(int takes = INT_MAX, int steps = INT_MAX) {
        Turn t;
        OriginalMark markAt;
        bool marked = false;
        int spent = 0;
        const auto moved = [&](const OriginalMark& after) {
            writeMark(door, after);
            markAt = after;
            marked = true;
        };
        older::HeldRecords held(door, path(),
                                {[&](const QByteArray& r, const OriginalMark& after, bool* done) {
                                     if (takes-- <= 0) {
                                         t.why = "the database is locked";
                                         return Held::Waits;
                                     }
                                     stored << r;
                                     moved(after);
                                     *done = true;
                                     return Held::Done;
                                 },
                                 [&](const OriginalMark& after) {
                                     moved(after);
                                     return Held::Done;
                                 },
                                 [&] { return ++spent >= steps; }},
                                {markAt, marked, t.why, t.failures, t.waiting});
        t.held = held.store();
        return t;
    }
    QList<QByteArray> stored;
};

} // namespace

// Lines past the mark are stored once, in order; a file never marked is
// marked at its end (its lines are downloads of before).
TEST_F(HeldRecordsTest, LinesPastTheMarkAreStoredOnceInOrder) {
    append({record(0), record(1)});
    EXPECT_EQ(turn().held, Held::Done);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(storedMark().at, QFileInfo(path()).size());
    append({record(2), record(3), record(4)});
    const Turn t = turn();
    EXPECT_EQ(t.held, Held::Done);
    EXPECT_EQ(stored, (QList<QByteArray>{record(2), record(3), record(4)}));
    EXPECT_TRUE(t.failures.isEmpty()) << t.failures.join("; ").toStdString();
    EXPECT_EQ(storedMark().at, QFileInfo(path()).size());
    turn();
    EXPECT_EQ(stored.size(), 3);
}

// The lines the download vouched for as its own are stored whatever they
// repeat (the same card twice in a second); a repeat beyond them is a copy
// put into the file: skipped, reported, the mark past it.
TEST_F(HeldRecordsTest, OwnLinesAreStoredWhateverTheyRepeatAndACopyBeyondThemIsSkipped) {
    append({record(0), record(1)});
    markEnd(2);
    append({record(0), record(0), record(1), record(5)});
    const Turn t = turn();
    EXPECT_EQ(t.held, Held::Done);
    EXPECT_EQ(stored, (QList<QByteArray>{record(0), record(0), record(5)}));
    ASSERT_EQ(t.failures.size(), 1);
    EXPECT_TRUE(t.failures.first().contains("1 line(s) past its stored part")) << t.failures.first().toStdString();
    EXPECT_EQ(storedMark().at, QFileInfo(path()).size());
    EXPECT_EQ(storedMark().own, 0);
}

// A file that no longer holds the line its mark was made with (replaced,
// cut, edited) gets nothing stored from it; the mark goes to its end.
TEST_F(HeldRecordsTest, AFileThatLostItsMarkedLineIsMarkedAtItsEnd) {
    append({record(0), record(1)});
    markEnd();
    ASSERT_TRUE(QFile::remove(path()));
    append({record(7), record(8), record(9)});
    const Turn t = turn();
    EXPECT_EQ(t.held, Held::Done);
    EXPECT_TRUE(stored.isEmpty());
    ASSERT_EQ(t.failures.size(), 1);
    EXPECT_TRUE(t.failures.first().contains("no longer holds the records stored from it"));
    EXPECT_EQ(storedMark().at, QFileInfo(path()).size());
}

// Each record stored is a step of the door's turn: a turn that is spent
// leaves the rest for the next, and every line is stored once.
TEST_F(HeldRecordsTest, ASpentTurnLeavesTheRestForTheNext) {
    append({record(0)});
    markEnd();
    append({record(1), record(2), record(3), record(4), record(5)});
    EXPECT_EQ(turn(INT_MAX, 2).held, Held::TurnEnds);
    EXPECT_EQ(turn(INT_MAX, 2).held, Held::TurnEnds);
    EXPECT_EQ(turn(INT_MAX, 2).held, Held::Done);
    EXPECT_EQ(stored, (QList<QByteArray>{record(1), record(2), record(3), record(4), record(5)}));
}

// The database makes a record wait: it and the lines after it wait in
// memory as well. The file lost meanwhile, the next turn writes their
// lines again and stores them from memory, each once.
TEST_F(HeldRecordsTest, WhatTheDatabaseMakesWaitWaitsInMemoryToo) {
    append({record(0)});
    markEnd();
    append({record(1), record(2), record(3)});
    const Turn waited = turn(1);
    EXPECT_EQ(waited.held, Held::Waits);
    EXPECT_EQ(waited.why, "the database is locked");
    EXPECT_EQ(stored, QList<QByteArray>{record(1)});
    ASSERT_EQ(waited.waiting.size(), 2);
    EXPECT_EQ(OriginalFile::recordOf(waited.waiting[0].line), record(2));
    EXPECT_EQ(OriginalFile::recordOf(waited.waiting[1].line), record(3));
    older::keepInMemory(door, waited.waiting);
    ASSERT_TRUE(QFile::remove(path()));
    const Turn t = turn();
    older::dropFromMemory(door);
    EXPECT_EQ(t.held, Held::Done);
    EXPECT_EQ(stored, (QList<QByteArray>{record(1), record(2), record(3)}));
    EXPECT_TRUE(t.failures.join("; ").contains("written there again")) << t.failures.join("; ").toStdString();
    EXPECT_EQ(lines(path()), (QList<QByteArray>{record(2), record(3)}));
    EXPECT_EQ(storedMark().at, QFileInfo(path()).size());
}

// A download's lines go through one descriptor, to the file the name leads
// to at each line: a file moved away keeps what it held and the name gets a
// new one; a line another writer left cut gets its line break first; the
// database's own file is never opened.
TEST_F(HeldRecordsTest, AppendedLinesFollowTheFileTheNameLeadsTo) {
    auto contents = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    OriginalFile::Appender a(path());
    qint64 end = -1;
    QString err;
    ASSERT_TRUE(a.append(record(1), &end, &err)) << err.toStdString();
    EXPECT_EQ(end, QFileInfo(path()).size());

    ASSERT_TRUE(QFile::rename(path(), path() + ".old"));
    ASSERT_TRUE(a.append(record(2), &end, &err)) << err.toStdString();
    EXPECT_EQ(contents(path() + ".old"), record(1) + "\r\n");
    EXPECT_EQ(contents(path()), record(2) + "\r\n");

    {
        QFile other(path());
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("01I1000");  // a writer killed in its line
    }
    ASSERT_TRUE(a.append(record(3), &end, &err)) << err.toStdString();
    EXPECT_EQ(contents(path()), record(2) + "\r\n01I1000\r\n" + record(3) + "\r\n");
    EXPECT_EQ(end, QFileInfo(path()).size());

    ASSERT_TRUE(QFile::remove(path()));
    {
        QFile fresh(path());
        ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
        fresh.write("x\r\n");
    }
    ASSERT_TRUE(a.append(record(4), &end, &err)) << err.toStdString();
    EXPECT_EQ(contents(path()), "x\r\n" + record(4) + "\r\n");

    // Opened to others meanwhile: the next line goes through the guard
    // again, which takes the others' rights back.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::permissions(path()) | QFile::ReadOther));
    ASSERT_TRUE(a.append(record(6), &end, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::permissions(path()) & QFile::ReadOther);
    EXPECT_EQ(contents(path()), "x\r\n" + record(4) + "\r\n" + record(6) + "\r\n");

    const qint64 databaseSize = QFileInfo(kva::databaseFile()).size();
    OriginalFile::Appender intoDatabase(kva::databaseFile());
    EXPECT_FALSE(intoDatabase.append(record(5), &end, &err));
    EXPECT_TRUE(err.contains("database")) << err.toStdString();
    EXPECT_EQ(QFileInfo(kva::databaseFile()).size(), databaseSize);
}
