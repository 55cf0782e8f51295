// The attendance program's long jobs killed for real: each runs as a process
// of its own (tc_cut) killed by SIGKILL, and what it leaves is read after.
// An export killed at moments spread over its writing leaves its target as
// it was, or no file, and nothing else in the folder; the next export's
// file imports each row once. A settlement killed between its days leaves
// its range named at the next start and login, and settling it again equals
// a run that was never cut.
#include "common/calendar.h"
#include "common/clsaccu.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/spreadsheet.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/login.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/settlemark.h"
#include "tallyclock/shell/words.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::rows;
using tc::test::scalar;

const QDate kFirst(2026, 3, 2), kLast(2026, 3, 13);

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a file holds: a workbook's cells (its parts carry the time it was
// written), other files' bytes.
QByteArray content(const QString& path) {
    if (!path.endsWith(".xlsx")) return readFile(path);
    QList<kva::SheetData> sheets;
    if (!kva::readXlsx(path, &sheets)) return "not a workbook";
    QByteArray out;
    for (const kva::SheetData& sheet : sheets)
        for (const QVector<QVariant>& row : sheet.rows) {
            for (const QVariant& cell : row) out += cell.toString().toUtf8() + '|';
            out += '\n';
        }
    return out;
}

// The bytes a process has written so far (its write calls), -1 once gone.
qint64 bytesWritten(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

class Crash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        ASSERT_TRUE(kva::clsAccu().NewUser("Ada", "Secret Pass9", kva::kAllRights));
    }

    QProcess* start(const QStringList& args, int killAtWrite = 0) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (killAtWrite > 0) env.insert("KVA_KILL_AT_WRITE", QString::number(killAtWrite));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kva::test::binDir() + "/tc_cut", args);
        EXPECT_TRUE(p->waitForStarted(kva::test::longEnough()));
        return p;
    }
    // Waits for its end; true when SIGKILL ended it.
    static bool killed(QProcess* p) {
        // (It may have ended already, seen while it was watched.)
        if (p->state() != QProcess::NotRunning) {
            EXPECT_TRUE(p->waitForFinished(kva::test::patienceMs(120000)));
        }
        const bool k = p->exitStatus() == QProcess::CrashExit;
        delete p;
        return k;
    }

    // The ranges noted as half settled, and the lock files beside the database.
    static QList<tc::SettleMark> marks() {
        QList<tc::SettleMark> m;
        EXPECT_TRUE(tc::readSettleMarks(kva::db::connection(), &m));
        return m;
    }
    QStringList lockFiles() const { return QDir(site.folder()).entryList({"kva-job-*"}, QDir::Files | QDir::Hidden); }

    ForcedLanguage lang{"en"};
    kva::test::TestSite site;
    tc::Shell shell;
};

// Leave entries on every day of the range, enough that writing them takes a
// while, and the export kinds to kill.
TEST_F(Crash, AnExportKilledAnywhereLeavesItsTargetAsItWasOrNoneAndTheNextImportsEachRowOnce) {
    exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000)"
         " INSERT INTO Keyin (KeyinEntryNbr, CardNumber, LeaveNumber, LeaveName, ClerkName, STime, ETime,"
         " StartDate, EndDate) SELECT x, printf('%08d', x), '1', 'Leave1', 'Lin Mei-ling of the night shift',"
         " '0900', '1800', printf('2026-03-%02d 00:00:00', 2 + x % 12), printf('2026-03-%02d 00:00:00', 2 + x % 12)"
         " FROM n");
    const QString folder = site.path("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray earlier = "an earlier export,\r\n";
    const struct {
        const char* road;
        const char* name;
    } roads[] = {{"lines", "leave.txt"}, {"sheet", "leave.xlsx"}, {"result", "result.csv"},
                 {"csv", "table.csv"},   {"workbook", "table.xlsx"}};
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const QString target = folder + "/" + r.name;
        const QStringList args{"export", r.road, target, kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)};
        // The whole export, as the kills meet it.
        QFile::remove(target);
        ASSERT_FALSE(killed(start(args)));
        const QByteArray complete = content(target);
        const qint64 size = QFileInfo(target).size();
        ASSERT_GT(size, 20000);
        for (const bool before : {true, true, false}) {
            {
                QFile::remove(target);
                if (before) writeFile(target, earlier);
                QProcess* p = start(args);
                ASSERT_TRUE(p->waitForReadyRead(kva::test::longEnough()));
                ASSERT_TRUE(p->readLine().startsWith("ready"));
                // Killed once it has written a share of the file, anywhere.
                const qint64 from = bytesWritten(p->processId());
                const qint64 at = from + qint64(random.bounded(quint32(size)));
                while (p->state() == QProcess::Running) {
                    const qint64 now = bytesWritten(p->processId());
                    if (now < 0 || now >= at) break;
                    p->waitForFinished(1);
                }
                if (p->state() == QProcess::Running) ::kill(pid_t(p->processId()), SIGKILL);
                const bool cut = killed(p);
                // As it was, or none; or, killed after its rename, the whole.
                const bool asBefore = before ? readFile(target) == earlier : !QFile::exists(target);
                EXPECT_TRUE(asBefore || content(target) == complete) << cut << " " << QFileInfo(target).size();
                if (!cut) {
                    EXPECT_EQ(content(target), complete);
                }
                // Nothing beside it: no part, no file without a name. Killed
                // between naming the whole new file and its rename, that
                // file stands beside the target, whole, until the next
                // write of the target takes it away.
                QStringList beside = QDir(folder).entryList(QDir::Files | QDir::Hidden);
                beside.removeOne(QFileInfo(target).fileName());
                for (const QString& name : std::as_const(beside)) {
                    EXPECT_TRUE(cut && name.startsWith(QFileInfo(target).fileName() + ".kva-") && name.endsWith(".new"))
                        << name.toStdString();
                    // Read as the kind of file it will be named.
                    const QString copy = site.path(QStringLiteral("whole-") + r.name);
                    QFile::remove(copy);
                    ASSERT_TRUE(QFile::copy(folder + "/" + name, copy));
                    EXPECT_EQ(content(copy), complete) << name.toStdString();
                }
                EXPECT_LE(beside.size(), 1);
            }
        }
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder + "/" + name);
    }
    // The next export over what a kill left, read back into an empty table:
    // each entry once.
    writeFile(folder + "/leave.txt", earlier);
    QProcess* cut = start({"export", "lines", folder + "/leave.txt", kFirst.toString(Qt::ISODate),
                           kLast.toString(Qt::ISODate)});
    ASSERT_TRUE(cut->waitForReadyRead(kva::test::longEnough()));
    ::kill(pid_t(cut->processId()), SIGKILL);
    killed(cut);
    QProcess* last = start({"export", "lines", folder + "/leave.txt", kFirst.toString(Qt::ISODate),
                            kLast.toString(Qt::ISODate)});
    ASSERT_FALSE(killed(last));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"leave.txt"});
    exec("DELETE FROM Keyin");
    const tc::ImportOutcome in = tc::importText(kva::db::connection(), tc::BulkKind::Leave, folder + "/leave.txt");
    ASSERT_TRUE(in.ok) << qPrintable(in.message);
    EXPECT_EQ(in.added, 3000);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT CardNumber) FROM Keyin").toInt(), 3000);
}

// Six people's swipes on every day of the range, settled by shift "A".
void addPeople() {
    for (int e = 1; e <= 6; ++e)
        exec("INSERT INTO Employee (ID, EmpID, Name, Department) VALUES (?, ?, ?, 'Works')",
             {QString("0000%1").arg(e), QString("E%1").arg(e), QString("Person %1").arg(e)});
    for (QDate d = kFirst; d <= kLast; d = d.addDays(1))
        for (int e = 1; e <= 6; ++e) {
            exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, 0)",
                 {QString("0000%1").arg(e), d.toString(Qt::ISODate) + QString(" 08:%1:00").arg(40 + e, 2, 10, QChar('0'))});
            exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, 0)",
                 {QString("0000%1").arg(e), d.toString(Qt::ISODate) + QString(" 17:%1:00").arg(50 + e, 2, 10, QChar('0'))});
        }
}

void shift(const char* start) {
    exec("UPDATE ClassData SET CsAs = ?, CsBe = '1800' WHERE CsNum = 'A'", {QString::fromLatin1(start)});
}

QStringList processRows() {
    return rows("SELECT ID, ProcDate, Status, wHour, LateMinute, EarlyMinute FROM Process ORDER BY ProcDate, ID");
}

// Twelve days settled by shift "A"; the shift then changes, and the run that
// settles the days again is killed between them.
TEST_F(Crash, ASettlementKilledMidwayIsNamedUntilSettledAgainAndThenEqualsAnUnbrokenRun) {
    addPeople();
    const std::atomic_bool never{false};
    auto settle = [&] {
        const tc::settle::RunReport r = tc::settle::settleRange(kva::db::connection(), kFirst, kLast, never);
        ASSERT_TRUE(r.ran && r.failure.isEmpty()) << qPrintable(r.failure);
    };
    // The days by the shift before and after the change, each run unbroken.
    shift("0900");
    settle();
    const QStringList before = processRows();
    shift("0830");
    int writes = 0;
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e != kva::db::Event::Synced) ++writes;
    });
    settle();
    kva::db::setObserver(nullptr);
    const QStringList after = processRows();
    ASSERT_NE(before, after);
    ASSERT_GT(writes, 20);

    for (const int at : {writes / 3, writes / 2, writes * 4 / 5}) {
        SCOPED_TRACE(at);
        shift("0900");
        settle();
        shift("0830");
        ASSERT_TRUE(killed(start({"settle", kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)}, at)));
        const QStringList half = processRows();
        EXPECT_NE(half, before);
        EXPECT_NE(half, after);

        // The next start names the range in the error log, the login in a box.
        QFile::remove(kva::errorLogFile());
        tc::Shell next;
        tc::test::Boxes boxes;
        ASSERT_TRUE(tc::Main(next));
        const QString range = "2026/03/02 to 2026/03/13";
        EXPECT_TRUE(QString::fromUtf8(readFile(kva::errorLogFile())).contains(range));
        int failures = 0;
        ASSERT_EQ(tc::CheckLogin(next, "Ada", "Secret Pass9", failures), tc::LoginOutcome::Accepted);
        ASSERT_EQ(boxes.prompts().size(), 1);
        EXPECT_TRUE(boxes.prompts()[0].startsWith(tc::GetWord(3496))) << qPrintable(boxes.prompts()[0]);
        EXPECT_TRUE(boxes.prompts()[0].contains(range)) << qPrintable(boxes.prompts()[0]);

        EXPECT_EQ(lockFiles().size(), 1);
        settle();
        EXPECT_EQ(processRows(), after);
        EXPECT_TRUE(marks().isEmpty());
        // The lock file the killed run left went with its note.
        EXPECT_EQ(lockFiles(), QStringList());
    }
}

// A run killed while it writes its first day leaves that day as it was and
// nothing noted; the lock it took goes at the next start, which has nothing
// to name.
TEST_F(Crash, ARunKilledInItsFirstDayLeavesNoLockFileAfterTheNextStart) {
    addPeople();
    for (int at = 1; at <= 3; ++at)
        ASSERT_TRUE(killed(start({"settle", kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)}, at)));
    ASSERT_TRUE(processRows().isEmpty());
    tc::Shell next;
    ASSERT_TRUE(tc::Main(next));
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_EQ(lockFiles(), QStringList());
}

// Another workstation settles part of the range, by the shift as changed
// meanwhile, while this one settles it all by the shift as it read it, and
// is killed after a day: the days it wrote are not this run's, so when this
// run ends the other's range is still named, until settled again.
TEST_F(Crash, ARunCutWhileAnotherRanStaysNamedWhenTheOtherEnds) {
    addPeople();
    const QDate from(2026, 3, 3), to(2026, 3, 5);
    const std::atomic_bool never{false};
    // The other run's writes, unbroken, to kill it in its second day.
    int writes = 0;
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e != kva::db::Event::Synced) ++writes;
    });
    ASSERT_TRUE(tc::settle::settleRange(kva::db::connection(), from, to, never).failure.isEmpty());
    kva::db::setObserver(nullptr);
    shift("0900");
    struct Meanwhile : tc::settle::RunObserver {
        std::function<void(const QDate&)> at;
        void dayStarted(const QDate& day) override { at(day); }
    } meanwhile;
    meanwhile.at = [&](const QDate& day) {
        if (day != QDate(2026, 3, 9)) return;
        shift("0830");
        EXPECT_TRUE(killed(start({"settle", from.toString(Qt::ISODate), to.toString(Qt::ISODate)}, writes / 2)));
    };
    const tc::settle::RunReport run = tc::settle::settleRange(kva::db::connection(), kFirst, kLast, never, &meanwhile);
    ASSERT_TRUE(run.failure.isEmpty()) << qPrintable(run.failure);
    const QList<tc::SettleMark> left = marks();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].first, from);
    EXPECT_EQ(left[0].last, to);
    // Settled again, it is named no more and equals a run never cut.
    ASSERT_TRUE(tc::settle::settleRange(kva::db::connection(), kFirst, kLast, never).failure.isEmpty());
    EXPECT_TRUE(marks().isEmpty());
    const QStringList again = processRows();
    exec("DELETE FROM Process");
    ASSERT_TRUE(tc::settle::settleRange(kva::db::connection(), kFirst, kLast, never).failure.isEmpty());
    EXPECT_EQ(processRows(), again);
}

} // namespace
