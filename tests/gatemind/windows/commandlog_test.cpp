// The command log: rows coloured by the verdict, newest first, and the retry
// list Upload_Temp kept by card and door.
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/link/linksignals.h"
#include "platform/db.h"
#include "tests/gatemind/link/linkfixture.h"

#include <QThread>

using namespace gm;
using linktest::LinkTest;

namespace {

// Follows the outcome of a command from the link job to the screen. Module1::AddResult runs inside
// a job, sends a LogRow to the link's observer and keeps Upload_Temp in step with the verdict;
// CommandLogModel shows the rows. The link tests read what `obs` collected and what the table
// holds once the job has run, while the model tests feed in rows built by this helper. The last
// test joins the two halves through LinkSignals. The log behind commandLog() is shared, so the
// test using it clears it first and closes it at the end.
LogRow logRow(const QString& event, const QDateTime& time, const QString& result, bool failed) {
    LogRow row;
    row.event = event;
    row.time = time;
    row.result = result;
    row.failed = failed;
    return row;
}
// Counts the rows of one exact card and door pair, so a retry listed twice would show up as 2.
int listed(const QSqlDatabase& db, const QString& id, const QString& door) {
    return kva::db::scalar(db, "SELECT COUNT(*) FROM Upload_Temp WHERE ID = ? AND DoorNo = ?", {id, door}).toInt();
}
} // namespace

TEST_F(LinkTest, FailedUploadIsListedOnceAndASuccessTakesItOff) {
    run([](JobContext& ctx) {
        Module1::AddResult(ctx, "Door 003 upload", Verdict::NoResponse, "003", "00012345");
        Module1::AddResult(ctx, "Door 003 upload", Verdict::NoResponse, "003", "00012345");
        Module1::AddResult(ctx, "Door 004 upload", Verdict::Failed, "004", "00012345");
    });
    // Two failures of the same card at the same door leave one entry.
    EXPECT_EQ(listed(db, "00012345", "003"), 1);
    EXPECT_EQ(listed(db, "00012345", "004"), 1);

    run([](JobContext& ctx) {
        Module1::AddResult(ctx, "Door 003 upload", Verdict::Succeed, "003", "00012345");
        // This result names neither door nor card, so it is logged but leaves the retry list
        // alone.
        Module1::AddResult(ctx, "Clock", Verdict::Complete);
    });
    EXPECT_EQ(listed(db, "00012345", "003"), 0);
    EXPECT_EQ(listed(db, "00012345", "004"), 1); // the same card at another door stays
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM Upload_Temp").toInt(), 1);

    const auto rows = obs.logRows();
    // Three rows from the first run and two from the second: the repeated failure gets its own log
    // row although it is listed only once.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].failed);
    // With no text given, the verdict picks the word: 395 for NoResponse, 314 for Failed, 313 for
    // Succeed and 433 for Complete.
    EXPECT_EQ(rows[0].result, Module1::GetWord(395));
    EXPECT_EQ(rows[2].result, Module1::GetWord(314));
    EXPECT_FALSE(rows[3].failed);
    EXPECT_EQ(rows[3].result, Module1::GetWord(313));
    EXPECT_EQ(rows[4].result, Module1::GetWord(433));
    EXPECT_FALSE(rows[4].failed);
    const auto retries = obs.retries();
    // Fewer than the five log rows, because the repeated failure and the Complete result change
    // nothing in the list and so report nothing.
    ASSERT_EQ(retries.size(), 3); // listed 003, listed 004, off 003
    EXPECT_TRUE(retries[0].listed);
    EXPECT_FALSE(retries[2].listed);
    EXPECT_TRUE(obs.messages().isEmpty());
}

TEST_F(LinkTest, RowColourComesFromTheVerdictNotFromTheText) {
    // A step that failed with its own text, and one that succeeded whose text
    // happens to read like a failure.
    run([](JobContext& ctx) {
        // The last argument replaces the verdict's own word; the two empty strings stand for no
        // door and no card.
        Module1::AddResult(ctx, "Hub", Verdict::Failed, QString(), QString(), Module1::GetWord(1200));
        Module1::AddResult(ctx, "Note", Verdict::Succeed, "001", "42", Module1::GetWord(395));
    });
    const auto rows = obs.logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].failed);
    EXPECT_EQ(rows[0].result, Module1::GetWord(1200));
    EXPECT_FALSE(rows[1].failed);
    // Listing follows the verdict as well: the text is the one for no response, but Succeed puts
    // nothing in Upload_Temp.
    EXPECT_EQ(listed(db, "42", "001"), 0);
}

TEST_F(LinkTest, RetryListThatCannotBeWrittenStillLogsTheRowAndTellsTheOperator) {
    // Without the table the retry entry cannot be written, while the log row does not depend on
    // it.
    ASSERT_TRUE(kva::db::exec(db, "DROP TABLE Upload_Temp"));
    run([](JobContext& ctx) { Module1::AddResult(ctx, "Door 001 upload", Verdict::NoResponse, "001", "7"); });
    ASSERT_EQ(obs.logRows().size(), 1);
    EXPECT_TRUE(obs.logRows()[0].failed);
    ASSERT_EQ(obs.messages().size(), 1);
    EXPECT_TRUE(obs.messages()[0].text.startsWith(Module1::GetWord(209)));
}

TEST(CommandLogModel, NewestRowOnTopUnderTheStandingRowWithItsColour) {
    CommandLogModel m;
    EXPECT_EQ(m.rowCount(), 1); // the standing row
    EXPECT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), Module1::GetWord(1564));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), Module1::GetWord(1565));
    const QDateTime t(QDate(2026, 1, 5), QTime(9, 0, 0));
    m.addRow(logRow("first", t, "ok", false));
    m.addRow(logRow("second", t, "no", true));
    m.addRow(logRow("third", t, "ok", false));
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.text(0, 0), "");
    // Row 0 is the standing row, so with three rows added the newest is at 1, the failed "second"
    // at 2 and the oldest at 3.
    EXPECT_EQ(m.text(1, 0), "third");
    EXPECT_EQ(m.text(3, 0), "first");
    EXPECT_EQ(m.text(3, 1), "2026/01/05 09:00:00");
    EXPECT_EQ(m.data(m.index(2, 2), Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
    EXPECT_EQ(m.data(m.index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    m.clearRows();
    EXPECT_EQ(m.rowCount(), 1);
}

// The console's one log: rows logged while no command window is open wait
// for the next one (the newest of them only), a window keeps every row,
// and the rows end when the last window closes.
TEST(CommandLogModel, RowsWaitForTheNextWindowAndEndWithIt) {
    CommandLogModel& log = commandLog();
    log.clearRows();
    // Five rows more than the limit, so "0" to "4" are dropped. The oldest one kept is "5", at the
    // bottom, and the newest is kWaitingLogRows + 4, in row 1.
    for (int i = 0; i < kWaitingLogRows + 5; ++i) log.addRow(logRow(QString::number(i), {}, "ok", false));
    ASSERT_EQ(log.entries().size(), kWaitingLogRows);
    EXPECT_EQ(log.text(1, 0), QString::number(kWaitingLogRows + 4));
    EXPECT_EQ(log.text(kWaitingLogRows, 0), "5");
    // Opening hands out the same log with the waiting rows still in it. From here the limit no
    // longer applies, so the ten rows added next all stay.
    EXPECT_EQ(&openCommandLog(), &log);
    for (int i = 0; i < 10; ++i) log.addRow(logRow("job", {}, "ok", false));
    EXPECT_EQ(log.entries().size(), kWaitingLogRows + 10);
    closeCommandLog();
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(LinkTest, SignalObserverHandsRowsToTheUiThread) {
    LinkSignals signalObserver;
    CommandLogModel model;
    QThread* seenOn = nullptr;
    // Passing the model as context makes Qt run the lambda in the model's thread: a signal emitted
    // from another thread is queued, so addRow does not touch the model from the emitting side.
    QObject::connect(&signalObserver, &LinkSignals::logRowAdded, &model, [&](const LogRow& row) {
        seenOn = QThread::currentThread();
        model.addRow(row);
    });
    link->setObserver(&signalObserver);
    run([](JobContext& ctx) { Module1::AddResult(ctx, "Door 001 clock", Verdict::NoResponse); });
    // A queued row arrives only when this thread processes events, hence the wait. Two rows means
    // the standing row plus the new one.
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 2; }));
    EXPECT_EQ(seenOn, QThread::currentThread());
    EXPECT_EQ(model.text(1, 0), "Door 001 clock");
    EXPECT_EQ(model.data(model.index(1, 2), Qt::ForegroundRole).value<QColor>(), CommandLogModel::failedColor());
    // signalObserver is a local, so the link must be given back `obs` before it is destroyed.
    link->setObserver(&obs);
}
