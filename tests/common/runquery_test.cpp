// Queries on a worker: the result comes back on the caller's thread with the
// worker's connection already gone, a deleted context gets nothing and stops
// the job, and a result read in pages gives back every value as the driver
// gave it.
#include "common/recordset.h"
#include "common/resulttable.h"
#include "common/runquery.h"
#include "common/schema.h"
#include "platform/db.h"
#include "tests/support/testsite.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace kva;

namespace {

// Waits for the running queries, then handles this thread's events so that callbacks waiting on
// its event loop get to run. It loops because queries may still be running after the events have
// been handled.
void settle() {
    do {
        waitForQueries();
        QCoreApplication::processEvents();
    } while (queriesRunning());
}

class RunQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(schema::ensureSiteDatabase(&err)) << err.toStdString();
        d = db::connection();
    }
    // Runs while site and d still exist, so a test that an ASSERT ended early leaves no query
    // working on a site being torn down.
    void TearDown() override { settle(); }

    // Declared before d, so the connection handle is destroyed before the site.
    test::TestSite site;
    QSqlDatabase d;
};

struct Seen {
    Qt::HANDLE thread = nullptr;
    QString connection;
    int doors = -1;
};

} // namespace

TEST_F(RunQueryTest, TheResultComesBackOnTheCallersThreadWithTheWorkersConnectionGone) {
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo) VALUES ('001'), ('002')"));
    QObject context;
    std::optional<Seen> got;
    QThread* deliveredOn = nullptr;
    // Starts as true, so the check below passes only if the callback ran and found the connection
    // gone.
    bool connectionLeft = true;
    QList<qint64> progress;
    runQuery(
        [](QueryTask& task) {
            Seen s;
            s.thread = QThread::currentThreadId();
            // The handle is local to the job and only the connection's name travels back in Seen,
            // so the result itself does not keep the connection in use.
            QSqlDatabase w = task.db();
            s.connection = w.connectionName();
            s.doors = db::scalar(w, "SELECT COUNT(*) FROM Door").toInt();
            for (int i = 1; i <= 3; ++i) task.progress(i, 3);
            return s;
        },
        &context,
        [&](Seen s) {
            deliveredOn = QThread::currentThread();
            // Looked up inside the callback, since the connection must be gone at the moment of
            // delivery, not just by the end of the test.
            connectionLeft = QSqlDatabase::contains(s.connection);
            got = s;
        },
        [&](qint64 value, qint64) {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            EXPECT_FALSE(got.has_value());  // progress comes before the result
            progress << value;
        });
    // Holds however fast the worker is, because delivery needs this thread's event loop, which
    // does not run before settle().
    EXPECT_FALSE(got.has_value());  // the caller went on at once
    settle();
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(got->thread, QThread::currentThreadId());
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_NE(got->connection, d.connectionName());
    EXPECT_FALSE(connectionLeft);
    EXPECT_EQ(got->doors, 2);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 3);  // folded reports still end on the latest
}

TEST_F(RunQueryTest, ADeletedContextGetsNothingAndStopsTheJob) {
    auto context = std::make_unique<QObject>();
    // Atomic because the worker writes it; delivered can be a plain bool, as its callback would
    // run on this thread.
    std::atomic<bool> sawStop{false};
    bool delivered = false;
    QueryHandle h = runQuery(
        [&](QueryTask& task) {
            while (!task.stopRequested()) QThread::msleep(1);
            sawStop = true;
            return 0;
        },
        context.get(), [&](int) { delivered = true; });
    // Deleting the context is the only stop signal given here. The job loops until it sees one, so
    // without it the wait below would never return.
    context.reset();
    h.wait();
    // Gives a wrongly queued result its chance to arrive before delivered is checked.
    settle();
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(h.isRunning());
}

// Every kind of value the driver gives, and enough rows for several pages,
// read back exactly as a record set reads them; the record set can show the
// table itself.
TEST_F(RunQueryTest, AResultReadInPagesGivesBackEveryValue) {
    ASSERT_TRUE(db::exec(d, "CREATE TABLE Mixed (n INTEGER, r DOUBLE PRECISION, t VARCHAR(50), b BLOB)"));
    // The values go in column order n, r, t, b. The byte array states its length of 2 because it
    // begins with a zero byte, which would otherwise end it.
    const QVariantList cases[] = {
        {0, 0.0, QString(""), QByteArray("")},
        {-1, -2.5, QString("plain"), QByteArray("\x00\xff", 2)},
        {std::numeric_limits<qlonglong>::max(), 1e300, QString::fromUtf8("陳 \"q\"\n"), QVariant()},
        {std::numeric_limits<qlonglong>::min(), QVariant(), QString("2024-01-05 08:00:00"), QVariant()},
        {QVariant(), 0.1, QString("2024-13-45 99:99:99"), QVariant()},  // date-shaped, kept as written
        {300, 3.0, QString("2024-01-05 08:00"), QVariant()},
        {QVariant(), QVariant(), QString("0012"), QVariant()},
        // Texts at the edge of plain ASCII, and beyond it at the end only.
        {1, 1.0, QString("tab\t del\x7f"), QVariant()},
        {2, 2.0, QString::fromUtf8("caf\xc3\xa9"), QVariant()},
        {3, 3.0, QString::fromUtf8("euro \xe2\x82\xac"), QVariant()},
        {4, 4.0, QString::fromUtf8("smile \xf0\x9f\x98\x80"), QVariant()},
    };
    {
        db::Transaction tx(d);
        for (const QVariantList& c : cases) ASSERT_TRUE(db::exec(d, "INSERT INTO Mixed VALUES (?, ?, ?, ?)", c));
        // Large row numbers pass 32 bits: i = 5999 gives n = 5999017997. Even rows hold date text
        // one second per i after midnight, odd rows text such as "n5999"; r and b stay null.
        for (int i = 0; i < 6000; ++i)
            ASSERT_TRUE(db::exec(d, "INSERT INTO Mixed (n, t) VALUES (?, ?)",
                                 {i * 1000003LL, i % 2 ? QString("n%1").arg(i)
                                                       : schema::dateText(QDateTime(QDate(2024, 2, 1), QTime(0, 0)).addSecs(i))}));
        // Must come before the fetch, as the worker reads through its own connection and would not
        // see uncommitted rows.
        ASSERT_TRUE(tx.commit());
    }
    // No row holds -7, so all 6011 rows come back. The IS NULL part keeps the two rows whose n is
    // null, since NULL <> -7 is not true. The order by rowid lets both reads be compared row by
    // row.
    const QString sql = "SELECT * FROM Mixed WHERE n IS NULL OR n <> ? ORDER BY rowid";
    Recordset expected;
    ASSERT_TRUE(expected.Open(sql, {-7}));

    QObject context;
    auto table = std::make_shared<ResultTable>();
    std::optional<FetchOutcome> outcome;
    int pages = 0;
    fetchInto(table, sql, {-7}, &context, nullptr, [&] { ++pages; }, [&](const FetchOutcome& o) { outcome = o; });
    settle();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok) << outcome->error.toStdString();
    EXPECT_TRUE(table->isComplete());
    EXPECT_GT(pages, 1);
    EXPECT_EQ(table->fieldNames(), expected.fieldNames());
    ASSERT_EQ(table->rowCount(), expected.RecordCount());
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int f = 0; f < table->fieldCount(); ++f) {
            const QVariant want = expected.valueAt(r, f), got = table->value(r, f);
            // Null state and type are checked before the value, because QVariant equality converts
            // between number types: an integer 3 would equal a double 3.0.
            ASSERT_EQ(got.isNull(), want.isNull()) << r << "," << f;
            ASSERT_EQ(got.typeId(), want.typeId()) << r << "," << f;
            ASSERT_EQ(got, want) << r << "," << f << ": " << got.toString().toStdString();
        }
    }
    // Column 3 is b, where one row holds real bytes; column 2 is t, which holds only text.
    EXPECT_TRUE(table->holdsBytes(3));
    EXPECT_FALSE(table->holdsBytes(2));

    Recordset shown;
    shown.OpenShared(table);
    EXPECT_EQ(shown.RecordCount(), table->rowCount());
    ASSERT_TRUE(shown.MoveLast());
    // The last row is the one for i = 5999, so both sides should read "n5999".
    EXPECT_EQ(shown.value("t"), expected.valueAt(expected.RecordCount() - 1, 2));
    EXPECT_FALSE(shown.AddNew());  // read-only

    // A text the database refuses: the outcome says why, the table is not complete.
    auto broken = std::make_shared<ResultTable>();
    // Clears the earlier success, so the checks below can only see the outcome of the failing
    // query.
    outcome.reset();
    fetchInto(broken, "SELECT x FROM NoSuchTable", {}, &context, nullptr, nullptr,
              [&](const FetchOutcome& o) { outcome = o; });
    settle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->error.contains("NoSuchTable", Qt::CaseInsensitive)) << outcome->error.toStdString();
    EXPECT_FALSE(broken->isComplete());
}
