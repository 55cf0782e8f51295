// Two programs on one site: the console collects from a controller while
// Tallyclock's settlement, a program of its own, settles a month again and
// again on the same KVA.db. The console is closed and started again between
// downloads, once with a compaction requested. Afterwards the database is
// sound, every swipe is stored once, every settled row is there, and the
// write-ahead log the settlement has open was never removed or replaced.
#include "tests/gatemind/collection/collectfixture.h"

#include "gatemind/core/compaction.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/login.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"

#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace coltest;

namespace {

const QDate kFirst(2025, 3, 1), kLast(2025, 3, 31);
constexpr int kEmployees = 20;

// Watches a file by stat(2) alone until stopped: whether it was ever
// missing, and every inode it had.
class FileWatch {
public:
    explicit FileWatch(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                struct stat st {};
                if (::stat(path_.constData(), &st) != 0) ++missing_;
                else inodes_.insert(st.st_ino);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~FileWatch() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int missing() const { return missing_; }
    std::size_t inodes() const { return inodes_.size(); }

private:
    QByteArray path_;
    std::atomic_bool stop_{false};
    std::atomic_int missing_{0};
    std::set<ino_t> inodes_;
    std::thread thread_;
};

class TwoPrograms : public CollectionTest {
protected:
    // Tallyclock's tables and defaults, employees on the default calendar
    // and a month of their swipes, as the attendance program finds them.
    void prepareAttendance() {
        {
            tc::Shell shell;
            ASSERT_TRUE(tc::Main(shell));
            ASSERT_TRUE(tc::SeedDefaults(shell, "TwoPrograms"));
        }
        kva::db::Transaction t(db(), kva::db::Transaction::Write);
        ASSERT_TRUE(t.ok());
        for (int e = 0; e < kEmployees; ++e) {
            const QString card = QString("9%1").arg(e, 7, 10, QChar('0'));
            exec("INSERT INTO Employee (EmpID, ID, Name, Department) VALUES (?, ?, ?, 'Works')",
                 {"E" + card, card, "Person " + card});
            for (QDate d = kFirst; d <= kLast; d = d.addDays(1))
                for (const char* time : {" 08:55:00", " 18:05:00"})
                    exec("INSERT INTO Access (ID, \"Date\", AnT) VALUES (?, ?, 0)",
                         {card, d.toString(Qt::ISODate) + QString::fromLatin1(time)});
        }
        ASSERT_TRUE(t.commit());
    }
    // The console ends: its link and every connection closed.
    void closeConsole() {
        link.reset();
        gm::DataKVA::instance().reset();
        kva::db::closeAll();
    }
    // The console starts again: a login's load (which compacts when asked)
    // and the link over TCP.
    void startConsole() {
        gm::LoginLoad();
        link = std::make_unique<gm::Link>(&obs);
        link->setCommMode(3);
        run([](gm::JobContext& ctx) { ctx.link.loadSockets({"127.0.0.1"}); });
    }
    // The simulator with one pointer-model controller on loopback TCP, and
    // its door on the site.
    Door pointerModelDoor() {
        ctlsim::ControllerConfig ctl{.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8,
                                     .memoryLetter = 'P'};
        startSim({ctl});
        useTcp();
        const Door door;
        addDoor(door);
        return door;
    }
    // Starts one of the tests' helper programs on this site and waits for
    // its "ready"; what it printed is kept in *out.
    static void startUntilReady(QProcess& program, const QString& name, const QStringList& args, QByteArray* out) {
        program.start(kva::test::binDir() + "/" + name, args);
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
        while (!out->contains("ready\n") && program.state() == QProcess::Running && program.waitForReadyRead(60000))
            *out += program.readAllStandardOutput();
        ASSERT_TRUE(out->contains("ready\n")) << program.readAllStandardError().toStdString();
    }
};

TEST_F(TwoPrograms, CollectionAndSettlementShareTheSite) {
    prepareAttendance();
    const Door door = pointerModelDoor();
    QStringList boxes;
    kva::setMsgBoxHandler([&boxes](const kva::MsgBoxCall& c) {
        boxes << c.prompt;
        return int(kva::vbOK);
    });

    QProcess settler;
    QByteArray out;
    startUntilReady(settler, "site_settler", {kFirst.toString(Qt::ISODate), kLast.toString(Qt::ISODate)}, &out);
    if (HasFatalFailure()) return;

    const QString file = kva::db::databasePath();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    FileWatch wal(file + "-wal");

    constexpr int kRounds = 5, kPerRound = 120;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (const auto& s : swipes(kPerRound, round * kPerRound, site.clock().now().addDays(-1)))
            ASSERT_TRUE(sim->addSwipe("c", s));
        download(door);
        ASSERT_EQ(accessRows(door.doorNo), (round + 1) * kPerRound);
        closeConsole();
        if (round == 2) gm::SetCompactRequested(true);
        startConsole();
        if (round == 2) {
            EXPECT_FALSE(gm::CompactRequested());
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
            EXPECT_FALSE(QFile::exists(gm::compactionAsideFile(file)));
        }
    }

    // The settlement's last connection removes the log as it ends: the
    // watch ends first.
    wal.finish();
    settler.closeWriteChannel();
    ASSERT_TRUE(settler.waitForFinished(60000));
    out += settler.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(settler.readAllStandardError());
    EXPECT_EQ(settler.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(settler.exitCode(), 0) << err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("runs (\\d+) rows (\\d+) failures (\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString() << err.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 2);  // it settled while the console collected
    EXPECT_EQ(m.captured(3).toInt(), 0);

    // The log the settlement had open stayed the one file all along, and
    // so did the database.
    EXPECT_EQ(wal.missing(), 0);
    EXPECT_EQ(wal.inodes(), 1u);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    EXPECT_EQ(kva::db::scalar(db(), "PRAGMA integrity_check").toString().toStdString(), "ok");
    EXPECT_EQ(accessRows(door.doorNo), kRounds * kPerRound);
    EXPECT_EQ(doubles(door.doorNo), 0);
    const int settled = scalar("SELECT COUNT(*) FROM Process WHERE ProcDate >= ? AND ProcDate <= ?",
                               {kva::schema::dateText(kFirst), kva::schema::dateText(kLast)});
    EXPECT_GT(settled, 0);
    EXPECT_EQ(settled, m.captured(2).toInt());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT ID, ProcDate FROM Process GROUP BY ID, ProcDate "
                     "HAVING COUNT(*) > 1) t"),
              0);
    kva::setMsgBoxHandler({});
}

// Two consoles on one site poll the same pointer-model controller at once,
// the second a program of its own started while the first collects, and
// swipes keep coming: the controller's one read pointer is never wound back
// by one console for records the other stored, so every swipe is stored
// once and none is skipped.
TEST_F(TwoPrograms, TwoConsolesCollectingOneDoorStoreEverySwipeOnce) {
    const Door door = pointerModelDoor();
    gm::Module1::InstallPointerDownload();
    feed("c", 25);
    download(door);

    QProcess other;
    QByteArray out;
    startUntilReady(other, "site_collector", {}, &out);
    if (HasFatalFailure()) return;

    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        feed("c", 3);
        download(door, false);
    }
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(120000));
    out += other.readAllStandardOutput();
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    const QRegularExpressionMatch m = QRegularExpression("passes (\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 1);  // it polled while this console collected

    // What the last swipes left is read once the other console has ended.
    download(door);
    expectEachOnce(door.doorNo, fed_);
    EXPECT_FALSE(errorLog().contains("skipped")) << errorLog().toStdString();
}

} // namespace
