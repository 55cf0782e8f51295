// What the leave form, the finder and the maintenance window decide, on a
// real site without a screen: the leave refusals, the kind rename, the
// finder's keys and literal search, and the maintenance deletion, export and
// import.
#include "common/codepage.h"
#include "platform/spreadsheet.h"
#include "platform/errorlog.h"
#include "tests/support/fileopens.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/killpoint.h"
#include "tests/support/mutate.h"
#include "tests/support/patience.h"
#include "tests/support/pipewatch.h"
#include "tallyclock/leave/leavework.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tests/support/dbpace.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <sys/stat.h>
#include <gtest/gtest.h>


namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::rows;
using tc::test::scalar;


void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Leave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
    }
    QString correction() const { return tc::GetWord(163); }
    kva::test::TestSite site;
    ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
};

// ---- leave entries and kinds ----

// Two digits an hour and a minute, of any script (a full-width input
// method commits "１３", a site of another script types "٠٩"), stored in
// ASCII digits; anything else is refused naming its box and what it holds.
TEST_F(Leave, EntriesTakeTwoDigitHoursAndMinutesAndNoEndBeforeTheStart) {
    const QDate d(2026, 3, 2);
    const QString endFirst = tc::GetWord(3431);
    // Word 1518, the box (start or end time, hour or minute) and its text.
    auto badTime = [](int time, int unit, const char* text) {
        return tc::GetWord(1518) + "\r\n" + tc::GetWord(time).trimmed() + " " + tc::GetWord(unit).trimmed() +
               ": \"" + QString::fromUtf8(text) + "\"";
    };
    const struct {
        tc::LeaveFields f;
        QString refusal;
        const char* stored;  // STime|ETime when stored
    } cases[] = {
        {{d, d, "09", "00", "18", "00", "Leave1"}, "", "0900|1800"},
        {{d, d, "09", "00", "09", "00", "Leave1"}, "", "0900|0900"},            // an empty span is no end before the start
        {{d, d.addDays(1), "18", "00", "09", "00", "Leave1"}, "", "1800|0900"},  // overnight
        {{d, d, "１３", "００", "１８", "３０", "Leave1"}, "", "1300|1830"},      // full-width
        {{d, d, "٠٩", "٠٠", "1٨", "00", "Leave1"}, "", "0900|1800"},           // Arabic-Indic
        {{d, d, "9", "00", "18", "00", "Leave1"}, badTime(119, 124, "9"), nullptr},
        {{d, d, "24", "00", "18", "00", "Leave1"}, badTime(119, 124, "24"), nullptr},
        {{d, d, "２４", "00", "18", "00", "Leave1"}, badTime(119, 124, "２４"), nullptr},
        {{d, d, "09", "60", "18", "00", "Leave1"}, badTime(119, 125, "60"), nullptr},
        {{d, d, "09", "00", "1²", "00", "Leave1"}, badTime(121, 124, "1²"), nullptr},  // no decimal digit
        {{d, d, "09", "00", "18", "5a", "Leave1"}, badTime(121, 125, "5a"), nullptr},
        {{d, d, "09", "00", "08", "59", "Leave1"}, endFirst, nullptr},
        {{d, d.addDays(-1), "09", "00", "18", "00", "Leave1"}, endFirst, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.f.startHour + c.f.startMinute + "-" + c.f.endHour + c.f.endMinute));
        exec("DELETE FROM Keyin");
        EXPECT_EQ(tc::leaveRefusal(c.f), c.refusal);
        QString error;
        const auto out = tc::addLeave("00000001", "Lin", c.f, &error);
        EXPECT_EQ(out, c.refusal.isEmpty() ? tc::SaveOutcome::Saved : tc::SaveOutcome::Refused);
        EXPECT_EQ(error, c.refusal);
        EXPECT_EQ(rows("SELECT STime, ETime FROM Keyin"), c.stored ? QStringList{c.stored} : QStringList());
    }
    exec("DELETE FROM Keyin");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(tc::addLeave("00000001", "Lin", cases[i].f), tc::SaveOutcome::Saved);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 3);
    // An edit is refused alike and leaves the row as it was.
    const QVariant nbr = scalar("SELECT MIN(KeyinEntryNbr) FROM Keyin");
    QString error;
    EXPECT_EQ(tc::updateLeave(nbr, "00000001", {d, d, "18", "00", "09", "00", "Leave2"}, &error),
              tc::SaveOutcome::Refused);
    EXPECT_EQ(scalar("SELECT LeaveName FROM Keyin WHERE KeyinEntryNbr = ?", {nbr}).toString(), "Leave1");
}

TEST_F(Leave, AKindRenameCarriesItsEntriesAndARefusedOrFailedOneChangesNothing) {
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
         " ('1', 'Leave1', '2026-01-02 00:00:00', '2026-01-02 00:00:00', '0900', '1800'),"
         " ('2', 'Leave1', '2026-01-03 00:00:00', '2026-01-03 00:00:00', '0900', '1800'),"
         " ('1', 'Leave2', '2026-01-04 00:00:00', '2026-01-04 00:00:00', '0900', '1800'),"
         " ('1', 'Leave10', '2026-01-05 00:00:00', '2026-01-05 00:00:00', '0900', '1800'),"
         " ('1', 'Nothing', '2026-01-06 00:00:00', '2026-01-06 00:00:00', '0900', '1800'),"
         " ('3', ' Leave1 ', '2026-01-07 00:00:00', '2026-01-07 00:00:00', '0900', '1800')");
    const QString entries = "SELECT LeaveName FROM Keyin ORDER BY StartDate";
    const QString kinds = "SELECT KindNbr, KindName, KindMone FROM Akind WHERE KindNbr IN ('1', '2') ORDER BY KindNbr";

    // An entry that names the kind with blanks around it is the kind's too;
    // the new name is stored as shown.
    EXPECT_TRUE(tc::renameKind("1", "Sick ", "paid").ok());
    EXPECT_EQ(rows(entries), (QStringList{"Sick", "Sick", "Leave2", "Leave10", "Nothing", "Sick"}));
    EXPECT_EQ(rows(kinds), (QStringList{"1|Sick|paid", "2|Leave2|<null>"}));

    const QStringList before = rows(entries), kindsBefore = rows(kinds);
    EXPECT_EQ(tc::renameKind("1", "  ", "").kind, tc::KindOutcome::Empty);
    EXPECT_EQ(tc::renameKind("1", "Leave2", "").kind, tc::KindOutcome::Taken);
    EXPECT_EQ(tc::renameKind("1", "leave2", "").kind, tc::KindOutcome::Taken);  // names compare without case
    EXPECT_EQ(tc::renameKind("1", " Leave2", "").kind, tc::KindOutcome::Taken);  // nor the blanks around them
    EXPECT_TRUE(tc::renameKind("1", "Sick", "unpaid").ok());                    // its own name is no clash
    // The entries' rename fails: the kind keeps its name too.
    exec("CREATE TRIGGER no_rename BEFORE UPDATE ON Keyin BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const tc::KindOutcome failed = tc::renameKind("1", "Illness", "x");
    EXPECT_EQ(failed.kind, tc::KindOutcome::Failed);
    EXPECT_TRUE(failed.message.contains("locked")) << qPrintable(failed.message);
    EXPECT_EQ(rows(entries), before);
    EXPECT_EQ(rows(kinds), (QStringList{"1|Sick|unpaid", "2|Leave2|<null>"}));
    EXPECT_EQ(kindsBefore.size(), 2);
}

// ---- the finder ----

TEST_F(Leave, FinderKeysSearchTheTextBeforeThemAndOnlyDigitsSpaceAndEnterSearch) {
    const struct {
        int key;
        const char* before;
        std::optional<QString> search;
    } cases[] = {
        {Qt::Key_1, "", QString("")},     {Qt::Key_2, "1", QString("1")},   {Qt::Key_Return, "12", QString("12")},
        {Qt::Key_Enter, "12", QString("12")}, {Qt::Key_Space, "Lin", QString("Lin")}, {Qt::Key_0, "Lin ", QString("Lin ")},
        {Qt::Key_9, "x", QString("x")},    {Qt::Key_L, "", std::nullopt},   {Qt::Key_A, "Li", std::nullopt},
        {Qt::Key_Backspace, "12", std::nullopt}, {Qt::Key_Percent, "1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tc::finderSearchText(c.key, c.before), c.search);
    }
}

TEST_F(Leave, FinderMatchesQuotesPercentAndUnderscoreLiterally) {
    exec("INSERT INTO Employee (ID, EmpID, Name) VALUES ('00000001', 'E1', 'O''Neil'), ('00000002', 'E2', '100%'),"
         " ('00000003', 'E_3', 'a_b'), ('00000004', 'E4', 'axb'), ('00000005', 'E5', '100x'),"
         " ('00000012', 'E12', 'Lin Mei')");
    const struct {
        tc::FinderColumn col;
        const char* text;
        QStringList ids;
    } cases[] = {
        {tc::FinderColumn::Name, "'", {"00000001"}},
        {tc::FinderColumn::Name, "%", {"00000002"}},
        {tc::FinderColumn::Name, "_", {"00000003"}},
        {tc::FinderColumn::Name, "0%", {"00000002"}},
        {tc::FinderColumn::Name, "lin m", {"00000012"}},
        {tc::FinderColumn::Staff, "_", {"00000003"}},
        {tc::FinderColumn::Card, "12", {"00000012"}},
        {tc::FinderColumn::Card, "   ", {"00000001", "00000002", "00000003", "00000004", "00000005", "00000012"}},
        {tc::FinderColumn::Card, "9", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kva::Recordset rs;
        ASSERT_TRUE(tc::finderSearch(rs, c.col, c.text)) << qPrintable(rs.lastError());
        QStringList ids;
        for (int r = 0; r < rs.RecordCount(); ++r) ids << rs.valueAt(r, 0).toString();
        EXPECT_EQ(ids, c.ids);
    }
}

// ---- maintenance: deletion ----

class Maintenance : public Leave {
protected:
    void SetUp() override {
        Leave::SetUp();
        // Leave entries starting before, on the first, on the last and after
        // the last day of 2026-03-02..2026-03-04, for two cards.
        for (const char* card : {"00000001", "00000002"})
            for (const char* day : {"2026-03-01", "2026-03-02", "2026-03-04", "2026-03-05"})
                exec("INSERT INTO Keyin (CardNumber, LeaveNumber, LeaveName, ClerkName, StartDate, EndDate, STime,"
                     " ETime) VALUES (?, NULL, 'Leave1', 'Lin', ?, ?, '0900', '1800')",
                     {card, QString(day) + " 00:00:00", QString(day) + " 00:00:00"});
        // Corrections at the edges of the range, one written in Chinese, and
        // a real swipe inside it.
        for (const char* card : {"00000001", "00000002"}) {
            for (const char* when : {"2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-04 23:59:59",
                                     "2026-03-05 00:00:00"})
                exec("INSERT INTO Access (ID, EmpID, Name, DoorNo, DoorDsc, Date, Status, AnT) VALUES"
                     " (?, '7', 'Lin', '001', 'Front', ?, ?, 0)",
                     {card, when, correction()});
            exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES (?, 'Lin', '2026-03-03 08:00:00', ?, 0)",
                 {card, QString::fromUtf8("補刷卡")});
            exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES (?, 'Lin', '2026-03-03 09:00:00', 'Normal', 0)",
                 {card});
        }
    }
    tc::RangeRequest range(bool all, QStringList cards = {}) const {
        tc::RangeRequest r;
        r.first = QDate(2026, 3, 2);
        r.last = QDate(2026, 3, 4);
        r.leave = r.corrections = true;
        r.allCards = all;
        r.cards = cards;
        return r;
    }
    QStringList leaveLeft() { return rows("SELECT CardNumber, substr(StartDate, 1, 10) FROM Keyin ORDER BY 1, 2"); }
    QStringList swipesLeft() { return rows("SELECT ID, Date, Status FROM Access ORDER BY 1, 2"); }
    // The console's collection on a connection of its own that waits for no
    // lock: it stores a swipe only while no one holds the write lock.
    bool collect() {
        if (!collector_.isValid()) {
            kva::test::ScopedBusyTimeout none(0);
            collector_ = kva::db::open(kva::db::databasePath(), "collection");
        }
        return kva::db::exec(collector_, "INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000099', "
                                         "'Col', '2026-03-03 10:00:00', 'Normal', 0)");
    }
    static constexpr const char* kCollected = "00000099|2026-03-03 10:00:00|Normal";
    void TearDown() override { collector_ = QSqlDatabase(); }

private:
    QSqlDatabase collector_;
};

TEST_F(Maintenance, DeletionTakesWholeDaysOfAllOrMarkedCardsAndKeepsOtherStatuses) {
    tc::RangeCounts counts;
    QString error;
    ASSERT_TRUE(tc::countRange(kva::db::connection(), range(false, {"00000002"}), &counts, &error)) << qPrintable(error);
    EXPECT_EQ(counts.leave, 2);
    EXPECT_EQ(counts.corrections, 3);

    tc::RangeCounts deleted;
    ASSERT_TRUE(tc::deleteRange(kva::db::connection(), range(false, {"00000002"}), &deleted, &error)) << qPrintable(error);
    EXPECT_EQ(deleted.leave, 2);
    EXPECT_EQ(deleted.corrections, 3);
    EXPECT_EQ(leaveLeft(), (QStringList{"00000001|2026-03-01", "00000001|2026-03-02", "00000001|2026-03-04",
                                        "00000001|2026-03-05", "00000002|2026-03-01", "00000002|2026-03-05"}));
    const QStringList card2 = swipesLeft().filter("00000002|");
    EXPECT_EQ(card2, (QStringList{"00000002|2026-03-01 23:59:59|" + correction(),
                                  "00000002|2026-03-03 09:00:00|Normal",
                                  "00000002|2026-03-05 00:00:00|" + correction()}));

    ASSERT_TRUE(tc::deleteRange(kva::db::connection(), range(true), &deleted, &error)) << qPrintable(error);
    EXPECT_EQ(deleted.leave, 2);
    EXPECT_EQ(deleted.corrections, 3);
    EXPECT_EQ(swipesLeft().filter("00000001|").size(), 3);

    // Only leave entries, only what was asked for.
    tc::RangeRequest onlyLeave = range(true);
    onlyLeave.corrections = false;
    onlyLeave.first = QDate(2026, 3, 1);
    ASSERT_TRUE(tc::deleteRange(kva::db::connection(), onlyLeave, &deleted, &error));
    EXPECT_EQ(deleted.leave, 2);
    EXPECT_EQ(deleted.corrections, 0);
    EXPECT_EQ(swipesLeft().size(), 6);
}

// The rows to delete are found without the write lock: the collection
// stores its swipes meanwhile, and they stay.
TEST_F(Maintenance, ADeletionFindsItsRowsWithoutHoldingTheWriteLock) {
    int asked = 0, stored = 0;
    tc::RangeCounts deleted;
    QString error;
    ASSERT_TRUE(tc::deleteRange(kva::db::connection(), range(false, {"00000001", "00000002"}), &deleted, &error, [&] {
        // The first four checks come while the rows are found, one per kind and card.
        if (++asked <= 4 && collect()) ++stored;
        return false;
    })) << qPrintable(error);
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(deleted.leave, 4);
    EXPECT_EQ(deleted.corrections, 6);
    EXPECT_EQ(swipesLeft().filter(kCollected).size(), 4);
}

TEST_F(Maintenance, ARangeStartingAfterItsEndIsRefusedAndAFailedDeletionRemovesNothing) {
    tc::RangeRequest r = range(true);
    std::swap(r.first, r.last);
    tc::RangeCounts deleted;
    QString error;
    EXPECT_FALSE(tc::deleteRange(kva::db::connection(), r, &deleted, &error));
    EXPECT_EQ(error, tc::GetWord(3433));

    const QStringList leave = leaveLeft(), swipes = swipesLeft();
    exec("CREATE TRIGGER no_delete BEFORE DELETE ON Access BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_FALSE(tc::deleteRange(kva::db::connection(), range(true), &deleted, &error));
    EXPECT_TRUE(error.contains("locked"));
    EXPECT_EQ(leaveLeft(), leave);  // the leave entries went back too
    EXPECT_EQ(swipesLeft(), swipes);
}

// A long deletion commits whenever half a second has gone since its chunk
// began; stopped midway, what the committed chunks deleted stays deleted and
// is told, and the open chunk goes back.
TEST_F(Maintenance, ALongDeletionCommitsInChunksAndAStopTellsWhatWent) {
    kva::test::ScopedChunkPace pace({.rows = 50000, .ms = 500, .pauseMs = 0, .realMs = 60000});
    exec("BEGIN");
    for (int i = 0; i < 1200; ++i)
        exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
             " ('00000003', 'Leave1', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800')");
    exec("COMMIT");
    const qint64 before = rows("SELECT KeyinEntryNbr FROM Keyin").size();
    // Each delete statement (500 keys) takes 300 ms.
    kva::db::setObserver([&](kva::db::Event e, const QString& sql) {
        if (e == kva::db::Event::Write && sql.startsWith("DELETE")) site.clock().advance(300);
    });
    int asked = 0;
    tc::RangeCounts deleted;
    QString error;
    // Checks 1 and 2 come while the rows are found, 3 to 5 before the leave
    // statements (500, 500, 204 rows), 6 before the first correction one.
    const bool ok = tc::deleteRange(kva::db::connection(), range(true), &deleted, &error, [&] { return ++asked >= 6; });
    kva::db::setObserver({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, tc::GetWord(205));
    EXPECT_EQ(deleted.leave, 1000);
    EXPECT_EQ(deleted.corrections, 0);
    EXPECT_EQ(rows("SELECT KeyinEntryNbr FROM Keyin").size(), before - 1000);
    EXPECT_EQ(swipesLeft().size(), 12);
}

// ---- maintenance: export and import ----

TEST_F(Maintenance, TextAndSheetExportsImportBackToTheSameRowsExceptKeys) {
    const QString leaveRows = "SELECT CardNumber, LeaveNumber, LeaveName, ClerkName, STime, ETime, StartDate, EndDate"
                              " FROM Keyin ORDER BY StartDate, CardNumber";
    const QString swipeRows = "SELECT ID, EmpID, Name, DoorNo, DoorDsc, Date, CarNo, in_out, AnT FROM Access"
                              " WHERE Status <> 'Normal' ORDER BY Date, ID";
    exec("UPDATE Keyin SET LeaveNumber = '3' WHERE StartDate LIKE '2026-03-02%'");
    const QStringList leave = rows(leaveRows), swipes = rows(swipeRows);
    const QDate first(2026, 3, 1), last(2026, 3, 5);

    for (const char* ext : {".txt", ".XLSX"}) {
        SCOPED_TRACE(ext);
        const bool sheet = QString(ext) == ".XLSX";
        const QString lf = site.path(QString("leave") + ext), cf = site.path(QString("swipes") + ext);
        const tc::ExportOutcome a = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, first, last, lf);
        const tc::ExportOutcome b = tc::exportRange(kva::db::connection(), tc::BulkKind::Corrections, first, last, cf);
        ASSERT_TRUE(a.ok && b.ok) << qPrintable(a.message + b.message);
        EXPECT_EQ(a.rows, 8);
        EXPECT_EQ(b.rows, 10);  // the Chinese corrections are corrections too
        exec("DELETE FROM Keyin");
        exec("DELETE FROM Access WHERE Status <> 'Normal'");

        QStringList sheets;
        QString error;
        ASSERT_TRUE(tc::listWorksheets(lf, &sheets, &error)) << qPrintable(error);
        ASSERT_EQ(sheets.size(), 1);
        const tc::ImportOutcome x = sheet ? tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, lf, sheets[0])
                                          : tc::importText(kva::db::connection(), tc::BulkKind::Leave, lf);
        const tc::ImportOutcome y = sheet ? tc::importSheet(kva::db::connection(), tc::BulkKind::Corrections, cf, sheets[0])
                                          : tc::importText(kva::db::connection(), tc::BulkKind::Corrections, cf);
        ASSERT_TRUE(x.ok && y.ok) << qPrintable(x.message + y.message);
        EXPECT_EQ(x.added, 8);
        EXPECT_EQ(y.added, 10);
        EXPECT_EQ(x.rejected + y.rejected, 0) << qPrintable(x.rejections.join("\n") + y.rejections.join("\n"));
        QStringList expected = leave;
        // A sheet's third column is not read: its leave number is "1".
        if (sheet)
            for (QString& r : expected) {
                QStringList c = r.split('|');
                c[1] = "1";
                r = c.join('|');
            }
        EXPECT_EQ(rows(leaveRows), expected);
        EXPECT_EQ(rows(swipeRows), swipes);
        // Corrections come back in the current language.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE Status = ?", {QString::fromUtf8("補刷卡")}).toInt(), 0);
    }
    // The text lines: values each followed by ",", Null as " ,", CR LF.
    const QByteArray text = readFile(site.path("leave.txt"));
    EXPECT_TRUE(text.endsWith(",\r\n"));
    EXPECT_TRUE(text.contains(",00000001, ,Leave1,Lin,0900,1800,2026/03/01,2026/03/01,\r\n")) << text.constData();
    EXPECT_TRUE(text.contains(",00000001,3,Leave1,Lin,0900,1800,2026/03/02,2026/03/02,\r\n")) << text.constData();
    const QByteArray swipeText = readFile(site.path("swipes.txt"));
    EXPECT_TRUE(swipeText.contains(",00000001,7,Lin,001,Front,2026/03/02,Re-submit card , , ,0,\r\n"))
        << swipeText.constData();
}

// One refusal names every value the export cannot write, each with its
// row's key, in text and in a workbook alike: the operator puts them all
// right before exporting again.
TEST_F(Maintenance, ExportRefusesCommasAndReportsAFileItCannotWrite) {
    exec("UPDATE Keyin SET ClerkName = 'Lin, Mei' WHERE StartDate LIKE '2026-03-04%' AND CardNumber = '00000002'");
    exec("UPDATE Keyin SET ClerkName = ? WHERE StartDate LIKE '2026-03-02%' AND CardNumber = '00000001'",
         {QString("Lin\tMei")});
    exec("UPDATE Keyin SET LeaveName = ? WHERE StartDate LIKE '2026-03-05%' AND CardNumber = '00000001'",
         {QString("Leave\r\n1")});
    auto key = [](const char* where) {
        return scalar(QString("SELECT KeyinEntryNbr FROM Keyin WHERE ") + where).toString();
    };
    const QString tabbed = key("ClerkName LIKE 'Lin_Mei'"), comma = key("ClerkName = 'Lin, Mei'"),
                  broken = key("LeaveName <> 'Leave1'");
    const QString path = site.path("leave.txt");
    tc::ExportOutcome out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 1), QDate(2026, 3, 5), path);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message.split("\r\n"), (QStringList{tc::GetWord(3437),
                                                      "ClerkName = Lin\tMei (KeyinEntryNbr = " + tabbed + ")",
                                                      "ClerkName = Lin, Mei (KeyinEntryNbr = " + comma + ")",
                                                      "LeaveName = Leave<CR><LF>1 (KeyinEntryNbr = " + broken + ")"}));
    EXPECT_FALSE(QFile::exists(path));  // nothing half-written
    // A workbook carries the comma; the tab, and a line break outside a
    // name, are named alike, and no workbook is written.
    const QString book = site.path("leave.xlsx");
    out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 1), QDate(2026, 3, 5), book);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message.split("\r\n"), (QStringList{tc::GetWord(3437),
                                                      "ClerkName = Lin\tMei (KeyinEntryNbr = " + tabbed + ")",
                                                      "LeaveName = Leave<CR><LF>1 (KeyinEntryNbr = " + broken + ")"}));
    EXPECT_FALSE(QFile::exists(book));
    exec("UPDATE Keyin SET LeaveName = 'Leave1' WHERE StartDate LIKE '2026-03-05%'");

    exec("UPDATE Keyin SET ClerkName = 'Lin' ");
    // A named pipe is refused at once, never waited on for a reader.
    const QString pipe = site.path("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        kva::test::PipeWatch watch(pipe);
        out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 1), QDate(2026, 3, 5), pipe);
        EXPECT_FALSE(watch.rescued()) << "the export waited for the pipe's reader";
    }
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, tc::GetWord(3436) + " " + pipe + "\r\nit is a named pipe, not a file; choose a file");
    for (const char* name : {"no/such/folder/leave.txt", "no/such/folder/leave.xls"}) {
        out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 1), QDate(2026, 3, 5), site.path(name));
        EXPECT_FALSE(out.ok) << name;
        EXPECT_TRUE(out.message.startsWith(tc::GetWord(3436))) << qPrintable(out.message);
    }
    // Nothing is added to a file: a second export replaces the first's
    // lines, and both kinds to one file hold the leave lines, then the
    // corrections'.
    ASSERT_TRUE(tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 2), QDate(2026, 3, 2), path).ok);
    const QByteArray once = readFile(path);
    ASSERT_TRUE(tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 2), QDate(2026, 3, 2), path).ok);
    EXPECT_EQ(readFile(path), once);
    EXPECT_EQ(once.count("\r\n"), 2);
    const QString corrections = site.path("corrections.txt");
    ASSERT_TRUE(tc::exportRange(kva::db::connection(), tc::BulkKind::Corrections, QDate(2026, 3, 2), QDate(2026, 3, 2),
                                corrections).ok);
    const tc::ExportOutcome both = tc::exportRanges(kva::db::connection(), {tc::BulkKind::Leave, tc::BulkKind::Corrections},
                                                    QDate(2026, 3, 2), QDate(2026, 3, 2), path);
    ASSERT_TRUE(both.ok) << qPrintable(both.message);
    EXPECT_EQ(readFile(path), once + readFile(corrections));
    // An empty range touches no file.
    out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2020, 1, 1), QDate(2020, 1, 1), site.path("none.txt"));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.rows, 0);
    EXPECT_FALSE(QFile::exists(site.path("none.txt")));
}

// Values real sites hold, through the text lines and back. Blanks around a
// value are data; characters of every plane come back as they are. A
// correction whose status lost its trailing blank on its way through the
// console's table export and import ("Re-submit card") is still exported as
// one. One blank is the layout's Null and reads back as no value. A line
// break refuses the text export before anything is written, naming the
// value; a workbook carries it in a name's cell (CR LF, as an older
// database's names hold it) and reads it back, and refuses a tab.
TEST_F(Maintenance, TextExportsRoundTripAwkwardValues) {
    exec("DELETE FROM Keyin");
    exec("DELETE FROM Access");
    const QDate day(2026, 3, 2);
    enum Sheet { kNoSheet, kSheetRefuses, kSheetBack };
    const struct {
        const char* what;
        QString name;    // the correction's Name and the leave entry's ClerkName
        QString carNo;   // the correction's CarNo (the department)
        QString status;  // the correction's status
        QString back;    // Name|CarNo of the correction read back; "" when the export refuses
        Sheet sheet = kNoSheet;  // what a workbook export does with it
    } cases[] = {
        {"blanks around", " Padded ", "Ops ", correction(), " Padded |Ops "},
        {"a status without its trailing blank", "Lin", "Ops", correction().trimmed(), "Lin|Ops"},
        {"a department of one blank", "Lin", " ", correction(), "Lin|<null>"},
        {"characters of every plane", "Zoë 😀 𠀀", "總務", correction(), "Zoë 😀 𠀀|總務"},
        {"a line break", "Conv\r\nBreak", "Ops\nEast", correction(), "", kSheetBack},
        {"a double quote first", "\"Conv\" Lin", "Ops", correction(), ""},
        // What the import refuses as a control character, or as a line too long.
        {"a tab", "Conv\tLin", "Ops", correction(), "", kSheetRefuses},
        {"a line too long", "Conv" + QString(70000, u'n'), "Ops", correction(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("INSERT INTO Access (ID, EmpID, Name, DoorNo, DoorDsc, Date, Status, CarNo, AnT) VALUES"
             " ('00000001', '7', ?, '001', 'Front', '2026-03-02 08:00:00', ?, ?, 0)",
             {c.name, c.status, c.carNo});
        exec("INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime) VALUES"
             " ('00000001', 'Leave1', ?, '2026-03-02 00:00:00', '2026-03-02 00:00:00', '0900', '1800')",
             {c.name});
        const QString cf = site.path("swipes.txt"), lf = site.path("leave.txt");
        const QString cs = site.path("swipes.xlsx"), ls = site.path("leave.xlsx");
        for (const QString& f : {cf, lf, cs, ls}) QFile::remove(f);
        const tc::ExportOutcome a = tc::exportRange(kva::db::connection(), tc::BulkKind::Corrections, day, day, cf);
        const tc::ExportOutcome b = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, day, day, lf);
        QList<tc::ExportOutcome> sheets;
        if (c.sheet != kNoSheet)
            sheets << tc::exportRange(kva::db::connection(), tc::BulkKind::Corrections, day, day, cs)
                   << tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, day, day, ls);
        exec("DELETE FROM Keyin");
        exec("DELETE FROM Access");
        if (c.back.isEmpty()) {
            QList<tc::ExportOutcome> refused{a, b};
            if (c.sheet == kSheetRefuses) refused += sheets;
            for (const tc::ExportOutcome& o : refused) {
                EXPECT_FALSE(o.ok);
                EXPECT_TRUE(o.message.startsWith(tc::GetWord(3437))) << qPrintable(o.message);
                EXPECT_TRUE(o.message.contains("Conv")) << qPrintable(o.message);
            }
            EXPECT_FALSE(QFile::exists(cf) || QFile::exists(lf));
            if (c.sheet == kSheetRefuses) {
                EXPECT_FALSE(QFile::exists(cs) || QFile::exists(ls));
            }
            if (c.sheet != kSheetBack) continue;
            // The workbook takes the value and gives it back.
            ASSERT_TRUE(sheets[0].ok && sheets[1].ok) << qPrintable(sheets[0].message + sheets[1].message);
            const tc::ImportOutcome x = tc::importSheet(kva::db::connection(), tc::BulkKind::Corrections, cs, "Sheet1");
            const tc::ImportOutcome y = tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, ls, "Sheet1");
            ASSERT_TRUE(x.ok && y.ok) << qPrintable(x.message + y.message);
            EXPECT_EQ(x.added + y.added, 2) << qPrintable(x.rejections.join("\n") + y.rejections.join("\n"));
            EXPECT_EQ(rows("SELECT Name, CarNo FROM Access WHERE Status = ?", {correction()}),
                      QStringList{c.name + "|" + c.carNo});
            EXPECT_EQ(rows("SELECT ClerkName FROM Keyin"), QStringList{c.name});
            exec("DELETE FROM Keyin");
            exec("DELETE FROM Access");
            continue;
        }
        ASSERT_TRUE(a.ok && b.ok) << qPrintable(a.message + b.message);
        EXPECT_EQ(a.rows, 1);
        EXPECT_EQ(b.rows, 1);
        const tc::ImportOutcome x = tc::importText(kva::db::connection(), tc::BulkKind::Corrections, cf);
        const tc::ImportOutcome y = tc::importText(kva::db::connection(), tc::BulkKind::Leave, lf);
        ASSERT_TRUE(x.ok && y.ok) << qPrintable(x.message + y.message);
        EXPECT_EQ(x.added + y.added, 2) << qPrintable(x.rejections.join("\n") + y.rejections.join("\n"));
        EXPECT_EQ(rows("SELECT Name, CarNo FROM Access WHERE Status = ?", {correction()}), QStringList{c.back});
        EXPECT_EQ(rows("SELECT ClerkName FROM Keyin"), QStringList{c.back.section('|', 0, 0)});
        exec("DELETE FROM Keyin");
        exec("DELETE FROM Access");
    }
}

// A disk that fills up in the middle of a text export (a file size limit):
// the export fails naming the cause and leaves the file as it was, or no
// file where there was none, never a shorter whole; the run again, once
// there is room, writes one whole export. A device is no file to replace.
TEST_F(Maintenance, ATextExportThatFailsPartWayLeavesItsFileAsItWas) {
    exec("UPDATE Keyin SET ClerkName = 'Lin Mei-ling of the night shift'");
    const QDate first(2026, 3, 1), last(2026, 3, 5);
    auto run = [&](const QString& path) {
        return tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, first, last, path);
    };
    const QString wholeFile = site.path("whole.txt");
    ASSERT_TRUE(run(wholeFile).ok);
    const QByteArray one = readFile(wholeFile);
    ASSERT_EQ(one.count("\r\n"), 8);
    for (const auto& c : kva::test::fullDisks(site.path("out.txt"), site.path("new.txt"))) {
        SCOPED_TRACE(c.what);
        const bool device = c.device();
        const QByteArray before = c.earlier ? QByteArray("an earlier file,\r\n") : QByteArray();
        if (c.earlier) writeFile(c.path, before);
        tc::ExportOutcome out;
        {
            kva::test::FileSizeLimit limit(one.size() / 3);
            ASSERT_TRUE(limit.ok());
            out = run(c.path);
        }
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.message.startsWith(tc::GetWord(3436))) << qPrintable(out.message);
        EXPECT_TRUE(out.message.contains(device ? "it is a device, not a file" : c.cause)) << qPrintable(out.message);
        EXPECT_FALSE(out.message.contains("Unknown error")) << qPrintable(out.message);
        if (device) continue;
        EXPECT_EQ(out.message.endsWith(tc::GetWord(3482)), c.earlier) << qPrintable(out.message);
        EXPECT_EQ(QFile::exists(c.path), c.earlier);
        EXPECT_EQ(readFile(c.path), before);
        EXPECT_EQ(QDir(site.folder()).entryList({QFileInfo(c.path).fileName() + "*"}, QDir::Files | QDir::Hidden).size(),
                  c.earlier ? 1 : 0);
        // Run again with room: the whole export, in the file's place.
        ASSERT_TRUE(run(c.path).ok);
        EXPECT_EQ(readFile(c.path), one);
    }
}

TEST_F(Maintenance, CardsAndTimesAreNormalisedAndBadLinesRejectedByNumber) {
    const struct {
        const char* card;
        const char* normal;
    } cards[] = {{"1234", "00001234"}, {"0012345678", "12345678"}, {"1012345678", ""}, {"", ""},
                 {"0000", ""},         {"00000000000", ""},        {" 42 ", "00000042"}, {"12345678", "12345678"}};
    for (const auto& c : cards) EXPECT_EQ(tc::normaliseCard(c.card), c.normal) << c.card;
    const struct {
        const char* time;
        const char* normal;
    } times[] = {{"900", "0900"}, {"0", "0000"},  {"2359", "2359"}, {"2400", ""},      {"0960", ""},
                 {"12345", ""},   {"9a", ""},     {"１３００", "1300"}, {"٠٩٠٠", "0900"}, {" ９００ ", "0900"},
                 {"２４００", ""},  {"¹²⁰⁰", ""},    {"0９:00", ""}};
    for (const auto& t : times) EXPECT_EQ(tc::normaliseTime(t.time), t.normal) << t.time;

    exec("DELETE FROM Keyin");
    // LF, CR LF and CR line ends alike; line 3 has one comma too many; line
    // 8 lacks the comma after its last field, as an export's row cut by a
    // line break does; line 10, a whole row of its own after it, has no line
    // end where every other line has one, but ends in the comma after its
    // last field as the file's rows do: whole.
    const QByteArray file = "1,1234,2,Leave1,Lin,900,1800,2026/03/02,2026/03/02,\n"
                            "2,0012345678, ,Leave2,Lin,0900,1800,2026-03-03,2026-03-03,\r\n"
                            "3,1234,2,Leave1,Lin,900,1800,2026/03/02,2026/03/02,,\r"
                            "4,1012345678,2,Leave1,Lin,900,1800,2026/03/02,2026/03/02,\n"
                            "5,0,2,Leave1,Lin,900,1800,2026/03/02,2026/03/02,\n"
                            "6,77,2,Leave1,Lin,9:00,1800,2026/03/02,2026/03/02,\n"
                            "7,77,2,Leave1,Lin,0900,1800,2026/13/02,2026/03/02,\n"
                            "8,77,2,Leave1,Lin,0900,1800,2026/03/02,2026/03/02\n"
                            "\n"
                            "10,77,2,Leave1,Lin,0900,1800,2026/03/05 00:00:00,2026/03/05,";
    writeFile(site.path("in.txt"), file);
    const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("in.txt"));
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.added, 3);
    EXPECT_EQ(out.rejected, 6);
    EXPECT_EQ(out.rejections,
              (QStringList{"Line 3: " + tc::GetWord(3440), "Line 4: " + tc::GetWord(3443),
                           "Line 5: " + tc::GetWord(3442), "Line 6: " + tc::GetWord(3466).arg("STime", "9:00"),
                           "Line 7: " + tc::GetWord(3465).arg("StartDate", "2026/13/02"),
                           "Line 8: " + tc::GetWord(3440)}));
    EXPECT_EQ(rows("SELECT CardNumber, LeaveNumber, STime, StartDate FROM Keyin ORDER BY StartDate"),
              (QStringList{"00001234|2|0900|2026-03-02 00:00:00", "12345678|<null>|0900|2026-03-03 00:00:00",
                           "00000077|2|0900|2026-03-05 00:00:00"}));
}

// Rows no one could use are refused by line with their reason: a card that is
// not digits, a kind settlement would never find, a leave that ends before it
// starts. A leave over midnight into the next day is a leave.
TEST_F(Maintenance, LeaveRowsThatCannotBeUsedAreRefusedWithTheirReason) {
    auto noDate = [](const char* field, const char* text) { return tc::GetWord(3465).arg(field, text); };
    const struct {
        QByteArray line;
        QString refusal;  // empty: stored
    } cases[] = {
        {"1,-1234,2,Leave1,Lin,0900,1800,2026/03/02,2026/03/02,", tc::GetWord(3456)},
        {QByteArray("2,12") + '\0' + "34,2,Leave1,Lin,0900,1800,2026/03/02,2026/03/02,", tc::GetWord(3456)},
        {"3,1234,2,Holiday on Mars,Lin,0900,1800,2026/03/02,2026/03/02,", tc::GetWord(3457).arg("Holiday on Mars")},
        {"4,1234,2,Leave1,Lin,0900,1800,2026/03/03,2026/03/02,", tc::GetWord(3431)},
        {"5,1234,2,Leave1,Lin,1800,0900,2026/03/02,2026/03/02,", tc::GetWord(3431)},
        {"6,1234,2,leave1,Lin,1800,0900,2026/03/02,2026/03/03,", QString()},
        {"7,1234,2,Leave2,Lin,0900,0900,2026/03/04,2026/03/04,", QString()},
        // A sign before a year, a year outside 100 to 9999, or text after a
        // date is no date: refused naming the field and its text.
        {"8,1234,2,Leave1,Lin,0900,1800,-2026-03-10,2026-03-10,", noDate("StartDate", "-2026-03-10")},
        {"9,1234,2,Leave1,Lin,0900,1800,-2026/03/10,2026/03/10,", noDate("StartDate", "-2026/03/10")},
        {"10,1234,2,Leave1,Lin,0900,1800,2026/03/10,+2026/03/10,", noDate("EndDate", "+2026/03/10")},
        {"11,1234,2,Leave1,Lin,0900,1800,0050/03/10,0050/03/10,", noDate("StartDate", "0050/03/10")},
        {"12,1234,2,Leave1,Lin,0900,1800,0099-12-31,0099-12-31,", noDate("StartDate", "0099-12-31")},
        {"13,1234,2,Leave1,Lin,0900,1800,0000/01/01,2026/03/10,", noDate("StartDate", "0000/01/01")},
        {"14,1234,2,Leave1,Lin,0900,1800,2026/03/10,10000/01/01,", noDate("EndDate", "10000/01/01")},
        {"15,1234,2,Leave1,Lin,0900,1800,2026/03/10 junk,2026/03/10,", noDate("StartDate", "2026/03/10 junk")},
        {"16,1234,2,Leave1,Lin,0900,1800,2026/03/10,2026/03/10 08:00 junk,",
         noDate("EndDate", "2026/03/10 08:00 junk")},
        {"17,1234,2,Leave1,Lin,0900,18:00,2026/03/10,2026/03/10,", tc::GetWord(3466).arg("ETime", "18:00")},
        {"18,1234,2,Leave1,Lin,0900,1800,0100-01-01,0100/01/01,", QString()},
        {"19,1234,2,Leave1,Lin,0900,1800,9999/12/31,9999-12-31,", QString()},
        // A NUL in a name: bytes that are no text.
        {QByteArray("20,1234,2,Leave1,Li") + '\0' + "n,0900,1800,2026/03/05,2026/03/05,",
         tc::GetWord(3461).arg("ClerkName")},
        {QByteArray("21,1234,2,Lea") + '\0' + "ve1,Lin,0900,1800,2026/03/05,2026/03/05,",
         tc::GetWord(3461).arg("LeaveName")},
        // Values in quotes as a spreadsheet saves them: the comma and the
        // quotes in the name are the name's own.
        {"22,1234,2,Leave1,\"Lin, Mei\",0900,1800,2026/03/05,2026/03/05,", QString()},
        {"23,1234,2,Leave1,\"Lin \"\"Mei\"\"\",0900,1800,2026/03/05,2026/03/05,", QString()},
        // Times in digits of any script are those times; anything else is no time.
        {"24,1234,2,Leave1,Lin,１３００,١٨٠٠,2026/03/06,2026/03/06,", QString()},
        {"25,1234,2,Leave1,Lin,２５００,1800,2026/03/06,2026/03/06,", tc::GetWord(3466).arg("STime", "２５００")},
        // A kind named with blanks around it is the kind of that name.
        {"26,1234,2, Leave2 ,Lin,0900,1800,2026/03/07,2026/03/07,", QString()},
    };
    exec("DELETE FROM Keyin");
    QByteArray file;
    QStringList refusals;
    int stored = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        file += cases[i].line + "\r\n";
        if (cases[i].refusal.isEmpty()) ++stored;
        else refusals << tc::GetWord(3439).arg(i + 1).arg(cases[i].refusal);
    }
    ASSERT_EQ(file.count('\0'), 3);
    writeFile(site.path("bad.txt"), file);
    const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("bad.txt"));
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.added, stored);
    EXPECT_EQ(out.rejections, refusals);
    EXPECT_EQ(rows("SELECT CardNumber, LeaveName, STime, ETime FROM Keyin ORDER BY StartDate"),
              (QStringList{"00001234|Leave1|0900|1800", "00001234|leave1|1800|0900", "00001234|Leave2|0900|0900",
                           "00001234|Leave1|0900|1800", "00001234|Leave1|0900|1800", "00001234|Leave1|1300|1800",
                           "00001234| Leave2 |0900|1800", "00001234|Leave1|0900|1800"}));
    EXPECT_EQ(rows("SELECT ClerkName FROM Keyin WHERE StartDate LIKE '2026-03-05%' ORDER BY ClerkName"),
              (QStringList{"Lin \"Mei\"", "Lin, Mei"}));
    EXPECT_EQ(rows("SELECT StartDate, EndDate FROM Keyin ORDER BY StartDate").first(),
              "0100-01-01 00:00:00|0100-01-01 00:00:00");
    EXPECT_EQ(rows("SELECT StartDate, EndDate FROM Keyin ORDER BY StartDate").last(),
              "9999-12-31 00:00:00|9999-12-31 00:00:00");
}

// Leave entries and corrections as the console's previous release exported
// them, every value bare: a name's CR LF cuts its row over two lines, a
// ditto mark's quote stands as it is. Each line is stored as the file says
// or refused by its number, never stored short or with its fields moved.
TEST_F(Maintenance, FilesTheLastReleaseWroteAreStoredAsWrittenOrRefusedByLine) {
    const QString st = correction();
    const struct {
        tc::BulkKind kind;
        QByteArray file;
        QStringList refused;
        QStringList stored;
    } cases[] = {
        {tc::BulkKind::Leave,
         "5,00100005,1,Leave1,Ann\r\nLee,0800,1700,2026/03/02,2026/03/02,\r\n"
         "6,00100006,1,Leave1,\"Bo\",0900,1700,2026/03/02,2026/03/02,\r\n"
         "7,00100007,1,Leave1,Cy,0900,1700,2026/03/02,2026/03/02,\r\n",
         {"Line 1: " + tc::GetWord(3440), "Line 2: " + tc::GetWord(3440),
          "Line 3: " + tc::GetWord(3491).arg("ClerkName")},
         {"00100007|Cy|0900|1700"}},
        // A clerk in quotes over two lines, each line a whole leave as it
        // stands: neither line is stored.
        {tc::BulkKind::Leave,
         "5,00100005,1,Leave1,\"Ann,0800,1700,2026/03/02,2026/03/02,\r\n"
         "9,00100099,1,Leave1,Bo\",0800,1700,2026/03/02,2026/03/02,\r\n"
         "7,00100007,1,Leave1,Cy,0900,1700,2026/03/02,2026/03/02,\r\n",
         {"Line 1: " + tc::GetWord(3491).arg("ClerkName"), "Line 2: " + tc::GetWord(3491).arg("ClerkName")},
         {"00100007|Cy|0900|1700"}},
        {tc::BulkKind::Corrections,
         "1,00001234,7,Ann\r\nLee,001,Front,2026/03/02 08:00:00," + st.toUtf8() + ", , ,0,\r\n"
         "2,00001234,7,\",001,\",2026/03/02 09:00:00," + st.toUtf8() + ", , ,0,\r\n"
         "3,00001234,7,Cy,001,Front,2026/03/02 10:00:00," + st.toUtf8() + ", , ,0,\r\n",
         {"Line 1: " + tc::GetWord(3440), "Line 2: " + tc::GetWord(3440), "Line 3: " + tc::GetWord(3491).arg("Name")},
         {"00001234|Cy|2026-03-02 10:00:00|Front"}},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM Keyin");
        exec("DELETE FROM Access");
        writeFile(site.path("old.txt"), c.file);
        const tc::ImportOutcome out = tc::importText(kva::db::connection(), c.kind, site.path("old.txt"));
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        EXPECT_EQ(out.rejections, c.refused);
        EXPECT_EQ(c.kind == tc::BulkKind::Leave ? rows("SELECT CardNumber, ClerkName, STime, ETime FROM Keyin")
                                               : rows("SELECT ID, Name, Date, DoorDsc FROM Access"),
                  c.stored);
    }
}

TEST_F(Maintenance, ImportsReadTheLegacyCodePageAndTakeOnlyCorrections) {
    exec("DELETE FROM Access");
    const QString name = QString::fromUtf8("陳大文");
    QByteArray line = "1,1234,7," + kva::encodeLegacy(name, "BIG5") + ",001,Front,2026/03/02 08:00:00," +
                      kva::encodeLegacy(QString::fromUtf8("補刷卡"), "BIG5") + ", , ,0,\r\n";
    line += "2,1234,7,Lin,001,Front,2026/03/02 09:00:00,Normal, , ,0,\r\n";
    line += "3,1234,7,Lin,001,Front,2026/03/02 10:00:00,Re-submit card , , ,1,\r\n";
    line += "4,1234,7,Lin,001,Front,2026/03/02 11:00:00,Re-submit card , , , ,\r\n";
    writeFile(site.path("big5.txt"), line);
    const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Corrections, site.path("big5.txt"));
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.added, 1);
    EXPECT_EQ(out.rejections, (QStringList{"Line 2: " + tc::GetWord(3444), "Line 3: " + tc::GetWord(3444),
                                           "Line 4: " + tc::GetWord(3444)}));
    EXPECT_EQ(rows("SELECT ID, Name, Date, Status, AnT FROM Access"),
              (QStringList{"00001234|" + name + "|2026-03-02 08:00:00|" + correction() + "|0"}));
}

// A last line without its line end and its final comma is where the file was
// cut: refused as such. A line UTF-8 does not read whole is read in the
// legacy code page only when that reads every byte of it; a line of both is
// refused, never stored with U+FFFD in it.
TEST_F(Maintenance, ACutLastLineAndALineNoCodePageReadsWholeAreRefused) {
    const QByteArray big5Status = kva::encodeLegacy(QString::fromUtf8("補刷卡"), "BIG5");
    const QByteArray utf8Status = QString::fromUtf8("補刷卡").toUtf8();
    auto line = [](const QByteArray& name, const QByteArray& status) {
        return "2,1234,7," + name + ",001,Front,2026/03/02 09:00:00," + status + ", , ,0,";
    };
    const QString cut = "Line 2: " + tc::GetWord(3459);
    const QString mixed = "Line 2: " + tc::GetWord(3460).arg("BIG5");
    const struct {
        const char* what;
        QByteArray last;
        QString stored;  // the second row's Name; empty: none
        QString refusal;
    } cases[] = {
        {"cut after a field", line("Lin", utf8Status).chopped(1), "", cut},
        {"cut inside a letter", line("Lin", utf8Status).chopped(8), "", cut},
        // The comma after its last field, as the line before it: whole.
        {"whole without its line end", line("Lin", utf8Status), "Lin", ""},
        {"fields in two encodings", line("Łukasz", big5Status) + "\r\n", "", mixed},
        {"all Big5", line(kva::encodeLegacy(QString::fromUtf8("陳大文"), "BIG5"), big5Status) + "\r\n",
         QString::fromUtf8("陳大文"), ""},
        {"all UTF-8", line("Łukasz", utf8Status) + "\r\n", QString::fromUtf8("Łukasz"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Access");
        writeFile(site.path("in.txt"), line("Ann", utf8Status).replace("09:00", "08:00") + "\r\n" + c.last);
        const tc::ImportOutcome out =
            tc::importText(kva::db::connection(), tc::BulkKind::Corrections, site.path("in.txt"));
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        EXPECT_EQ(out.rejections.join(" / ").toStdString(), c.refusal.toStdString());
        EXPECT_EQ(rows("SELECT Name FROM Access ORDER BY Date").join(" / ").toStdString(),
                  ("Ann" + (c.stored.isEmpty() ? QString() : " / " + c.stored)).toStdString());
    }
    // A spreadsheet's list (no comma after a row's last field) cut inside its
    // last row: the row is named, not stored.
    exec("DELETE FROM Access");
    writeFile(site.path("in.txt"),
              line("Ann", utf8Status).replace("09:00", "08:00").chopped(1) + "\r\n2,1234,7,Lin,00");
    tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Corrections, site.path("in.txt"));
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.rejections, QStringList{cut});
    EXPECT_EQ(rows("SELECT Name FROM Access"), QStringList{"Ann"});
    // A list with semicolons between its fields, a decimal comma in one:
    // refused whole.
    exec("DELETE FROM Access");
    writeFile(site.path("in.txt"), line("Ann", utf8Status).replace(',', ';') + "\r\n" +
                                       line("Lin", utf8Status).replace(',', ';').replace("Front", "12,5") + "\r\n");
    out = tc::importText(kva::db::connection(), tc::BulkKind::Corrections, site.path("in.txt"));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.message.endsWith(tc::GetWord(3493))) << qPrintable(out.message);
    EXPECT_TRUE(rows("SELECT Name FROM Access").isEmpty());
}

// Leave lists saved with tabs, "|" or semicolons between fields (made by
// LibreOffice: see tests/gatemind/records/fixtures/README.md) are refused
// whole, naming the separator; a row of another separator among comma rows
// is refused by line. A writer killed (SIGKILL) inside the last field of a
// list, into a file or a pipe: the last line ("2026/12/3" of "2026/12/31")
// is named and not stored, every whole line is. A list rewritten while it is
// read stores nothing.
// A leave list of one row without its line end, as a text editor or a
// one-line script writes it, is read as it stands, whatever its form; a
// comma list whose clerks' names hold semicolons is a comma list (split at
// its semicolons, its cards would be none).
TEST_F(Maintenance, ALeaveListOfOneRowOrWithSemicolonsInItsNamesIsStored) {
    const QStringList before = leaveLeft();
    const struct {
        QByteArray file;
        QStringList stored;  // CardNumber|ClerkName|StartDate of the leaves stored
    } files[] = {
        {"1,41,2,Leave1,Lin,0900,1800,2026/12/01,2026/12/02", {"00000041|Lin|2026-12-01"}},
        {"1,41,2,Leave1,Lin,0900,1800,2026/12/01,2026/12/02,", {"00000041|Lin|2026-12-01"}},
        {"\"1\",\"41\",\"2\",\"Leave1\",\"Lin\",\"0900\",\"1800\",\"2026/12/01\",\"2026/12/02\"",
         {"00000041|Lin|2026-12-01"}},
        {"1,41,2,Leave1,\"Lin\r\nWu\",0900,1800,2026/12/01,2026/12/02", {"00000041|Lin\r\nWu|2026-12-01"}},
        // More semicolons in a row than commas.
        {"1,41,2,Leave1,Lin; Wu; Bo; Ann; Lee; Cy; Di; Ed; Fay; Gu,0900,1800,2026/12/01,2026/12/02\r\n"
         "2,42,2,Leave1,Ann; Lee; Bo; Cy; Di; Ed; Fay; Gu; Hu; Ivy,0900,1800,2026/12/03,2026/12/04\r\n",
         {"00000041|Lin; Wu; Bo; Ann; Lee; Cy; Di; Ed; Fay; Gu|2026-12-01",
          "00000042|Ann; Lee; Bo; Cy; Di; Ed; Fay; Gu; Hu; Ivy|2026-12-03"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file.toStdString());
        writeFile(site.path("one.txt"), f.file);
        const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("one.txt"));
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        EXPECT_EQ(out.rejections, QStringList{});
        EXPECT_EQ(rows("SELECT CardNumber, ClerkName, substr(StartDate, 1, 10) FROM Keyin WHERE CardNumber IN "
                       "('00000041', '00000042') ORDER BY 1"),
                  f.stored);
        exec("DELETE FROM Keyin WHERE CardNumber IN ('00000041', '00000042')");
    }
    EXPECT_EQ(leaveLeft(), before);
}

TEST_F(Maintenance, ALeaveListOfAnotherSeparatorOrCutInItsLastFieldStoresNoLeaveItDoesNotHold) {
    const QString fixtures = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/";
    const QStringList before = leaveLeft();
    const struct {
        const char* file;
        int word;
    } lists[] = {{"leave-tab.txt", 3483}, {"leave-pipe.txt", 3484}, {"leave-semicolon.csv", 3493}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.file);
        const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, fixtures + l.file);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, tc::GetWord(3446) + " " + fixtures + l.file + "\r\n" + tc::GetWord(l.word));
        EXPECT_EQ(leaveLeft(), before);
    }

    const QByteArray first = "1,41,2,Leave1,Lin,0900,1800,2026/12/01,2026/12/01\r\n";
    writeFile(site.path("mixed.txt"), first + "1;42;2;Leave1;Lin;0900;1800;2026/12/01;2026/12/02\r\n" +
                                          QByteArray(first).replace(",41,", ",43,"));
    tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("mixed.txt"));
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.rejections, QStringList{"Line 2: " + tc::GetWord(3485).arg(tc::GetWord(3486))});
    EXPECT_EQ(leaveLeft().size(), before.size() + 2);
    exec("DELETE FROM Keyin WHERE CardNumber IN ('00000041', '00000043')");

    writeFile(site.path("list.txt"), first + "1,42,2,Leave1,Lin,0900,1800,2026/12/01,2026/12/3");
    const QString file = site.path("written.txt"), pipe = site.path("written.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const bool intoPipe : {false, true}) {
        SCOPED_TRACE(intoPipe ? "into a pipe" : "into a file");
        const QString target = intoPipe ? pipe : file;
        QProcess writer;
        writer.start("/bin/sh", {"-c", "exec > \"$0\"; cat \"$1\"; kill -KILL $$", target, site.path("list.txt")});
        ASSERT_TRUE(writer.waitForStarted());
        if (!intoPipe) ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
        out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, target);
        if (intoPipe) ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        EXPECT_EQ(out.added, 1);
        EXPECT_EQ(out.rejections, QStringList{"Line 2: " + tc::GetWord(3489)});
        EXPECT_EQ(rows("SELECT CardNumber, substr(StartDate, 1, 10), substr(EndDate, 1, 10) FROM Keyin WHERE "
                       "CardNumber IN ('00000041', '00000042')"),
                  QStringList{"00000041|2026-12-01|2026-12-01"});
        exec("DELETE FROM Keyin WHERE CardNumber IN ('00000041', '00000042')");
    }

    // A list rewritten in place with semicolons once its first leave is
    // stored: the import stops, says why, and takes its leaves back.
    QByteArray many;
    for (int i = 0; i < 3000; ++i)
        many += "1," + QByteArray::number(50000 + i) + ",2,Leave1,Lin,0900,1800,2026/12/01,2026/12/01\r\n";
    writeFile(site.path("many.txt"), many);
    bool rewritten = false;
    out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("many.txt"), [&] {
        if (!rewritten && leaveLeft().size() > before.size()) {
            rewritten = true;
            QFile again(site.path("many.txt"));
            EXPECT_TRUE(again.open(QIODevice::ReadWrite));
            again.write(QByteArray(many).replace(',', ';'));
        }
        return false;
    });
    EXPECT_TRUE(rewritten);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.message.startsWith(tc::GetWord(3446) + " " + site.path("many.txt"))) << qPrintable(out.message);
    EXPECT_TRUE(out.message.contains("another program rewrote it meanwhile")) << qPrintable(out.message);
    EXPECT_EQ(leaveLeft(), before);
}

TEST_F(Maintenance, ASheetIsReadFromItsFirstToItsLastUsedRowSkippingEmptyRows) {
    exec("DELETE FROM Keyin");
    const QString path = site.path("typed.xlsx");
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(path));
        ASSERT_TRUE(w.addSheet("Other"));
        ASSERT_TRUE(w.addSheet("Leave"));
        // Row 1: a record at once; row 2 empty; row 3 a card that is too long;
        // row 4 a number card and time, dates as dates.
        const QVariantList r1{1, "1234", "9", "Leave1", "Lin", "900", "1800", "2026/03/02", "2026/03/02"};
        const QVariantList r3{3, "1012345678", "9", "Leave1", "Lin", "900", "1800", "2026/03/02", "2026/03/02"};
        const QVariantList r4{4, 55, 9, "Leave2", QVariant(), 930, 1700, QDate(2026, 3, 3), QDate(2026, 3, 4)};
        for (int c = 0; c < r1.size(); ++c) ASSERT_TRUE(w.write(0, c, r1[c]));
        for (int c = 0; c < r3.size(); ++c) ASSERT_TRUE(w.write(2, c, r3[c]));
        for (int c = 0; c < r4.size(); ++c) ASSERT_TRUE(w.write(3, c, r4[c]));
        ASSERT_TRUE(w.close()) << qPrintable(w.errorString());
    }
    QStringList sheets;
    QString error;
    ASSERT_TRUE(tc::listWorksheets(path, &sheets, &error));
    EXPECT_EQ(sheets, (QStringList{"Other", "Leave"}));
    const tc::ImportOutcome out = tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, path, "Leave");
    ASSERT_TRUE(out.ok) << qPrintable(out.message);
    EXPECT_EQ(out.added, 2);
    EXPECT_EQ(out.rejections, (QStringList{"Line 3: " + tc::GetWord(3443)}));
    EXPECT_EQ(rows("SELECT CardNumber, LeaveNumber, LeaveName, ClerkName, STime, ETime, StartDate, EndDate FROM Keyin"
                   " ORDER BY StartDate"),
              (QStringList{"00001234|1|Leave1|Lin|0900|1800|2026-03-02 00:00:00|2026-03-02 00:00:00",
                           "00000055|1|Leave2|<null>|0930|1700|2026-03-03 00:00:00|2026-03-04 00:00:00"}));
    EXPECT_FALSE(tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, path, "Missing").ok);
    EXPECT_FALSE(tc::listWorksheets(site.path("missing.txt"), &sheets, &error));
    EXPECT_TRUE(error.startsWith("Can't find the file:"));
}

// A corrected swipe's date is read as a leave's: a sign before its year, a
// year outside 100 to 9999 or text after it is refused naming the field and
// its text, and a field holding a control character is named, in a text file
// and a workbook alike (a workbook's serial day number among its dates).
TEST_F(Maintenance, CorrectionsInTextAndSheetsRefuseSignedAndFarDatesAndControlCharacters) {
    enum { kText = 1, kSheet = 2, kBoth = 3 };
    auto noDate = [](const char* text) { return tc::GetWord(3465).arg("Date", text); };
    const struct {
        const char* what;
        QVariant name, when;  // the sheet's cells; the text line writes them as text
        int in;               // kText, kSheet or both
        QString refusal;      // empty: stored
        const char* stored;
    } cases[] = {
        {"a minus before the year", "Lin", "-2026/03/10 08:10:00", kBoth, noDate("-2026/03/10 08:10:00"), nullptr},
        {"a plus before the year", "Lin", "+2026-03-10 08:10:00", kBoth, noDate("+2026-03-10 08:10:00"), nullptr},
        {"the year 50", "Lin", "0050/03/10 08:10:00", kBoth, noDate("0050/03/10 08:10:00"), nullptr},
        {"the year 0", "Lin", "0000-01-01 08:10:00", kBoth, noDate("0000-01-01 08:10:00"), nullptr},
        {"text after the time", "Lin", "2026/03/10 08:10:00 junk", kBoth, noDate("2026/03/10 08:10:00 junk"),
         nullptr},
        {"the year 100", "Lin", "0100/01/01 08:10:00", kBoth, QString(), "0100-01-01 08:10:00"},
        {"the year 9999", "Lin", "9999-12-31 23:59:59", kBoth, QString(), "9999-12-31 23:59:59"},
        {"a NUL in the name", QString("Li") + QChar(0) + "n", "2026/03/10 08:10:00", kText,
         tc::GetWord(3461).arg("Name"), nullptr},
        {"a serial day of the year 10000", "Lin", 2958466.0, kSheet, noDate("2958466"), nullptr},
        {"a serial day of the year 9999", "Lin", 2958465.5, kSheet, QString(), "9999-12-31 12:00:00"},
        {"a date cell", "Lin", QDateTime(QDate(2026, 3, 10), QTime(8, 10)), kSheet, QString(), "2026-03-10 08:10:00"},
        // A name's cell may hold its line breaks; a tab is no line break.
        {"a line break in a name cell", "Lin\r\nMei", QDateTime(QDate(2026, 3, 10), QTime(9, 10)), kSheet,
         QString(), "2026-03-10 09:10:00"},
        {"a tab in a name cell", "Lin\tMei", QDateTime(QDate(2026, 3, 10), QTime(8, 10)), kSheet,
         tc::GetWord(3461).arg("Name"), nullptr},
        // A time of a zone would be stored as its clock time, eight hours
        // apart alike; the serial day of 1900/02/29 names a day that never was.
        {"a time of UTC", "Lin", "2026-03-10T08:10:00Z", kBoth, tc::GetWord(3474).arg("Date", "2026-03-10T08:10:00Z"),
         nullptr},
        {"a time eight hours east", "Lin", "2026-03-10T08:10:00+08:00", kBoth,
         tc::GetWord(3474).arg("Date", "2026-03-10T08:10:00+08:00"), nullptr},
        {"serial day 60", "Lin", 60.0, kSheet, tc::GetWord(3473).arg("Date", "60"), nullptr},
    };
    const QString sheetPath = site.path("in.xlsx"), textPath = site.path("in.txt");
    QByteArray text;
    QStringList textRefusals, sheetRefusals, textStored, sheetStored;
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(sheetPath));
        ASSERT_TRUE(w.addSheet("Swipes"));
        int sheetRow = 0, textLine = 0;
        for (const auto& c : cases) {
            if (c.in & kSheet) {
                const QVariantList cells{1, "1234", "7", c.name, "001", "Front", c.when, correction(), QVariant(),
                                         QVariant(), 0};
                for (int col = 0; col < cells.size(); ++col)
                    ASSERT_TRUE(w.write(sheetRow, col, cells[col])) << c.what;
                ++sheetRow;
                if (c.refusal.isEmpty()) sheetStored << c.stored;
                else sheetRefusals << tc::GetWord(3439).arg(sheetRow).arg(c.refusal);
            }
            // A NUL cuts a workbook's text short: it is tried in a text file only.
            if (!(c.in & kText)) continue;
            text += "1,1234,7," + c.name.toString().toUtf8() + ",001,Front," + c.when.toString().toUtf8() + "," +
                    correction().toUtf8() + ", , ,0,\r\n";
            ++textLine;
            if (c.refusal.isEmpty()) textStored << c.stored;
            else textRefusals << tc::GetWord(3439).arg(textLine).arg(c.refusal);
        }
        ASSERT_TRUE(w.close()) << qPrintable(w.errorString());
    }
    writeFile(textPath, text);
    textStored.sort();
    sheetStored.sort();
    auto dates = [&] {
        QStringList out = rows("SELECT Date FROM Access WHERE ID = '00001234' ORDER BY Date");
        exec("DELETE FROM Access WHERE ID = '00001234'");
        return out;
    };
    const tc::ImportOutcome fromText = tc::importText(kva::db::connection(), tc::BulkKind::Corrections, textPath);
    ASSERT_TRUE(fromText.ok) << qPrintable(fromText.message);
    EXPECT_EQ(fromText.rejections, textRefusals);
    EXPECT_EQ(dates(), textStored);
    const tc::ImportOutcome fromSheet =
        tc::importSheet(kva::db::connection(), tc::BulkKind::Corrections, sheetPath, "Swipes");
    ASSERT_TRUE(fromSheet.ok) << qPrintable(fromSheet.message);
    EXPECT_EQ(fromSheet.rejections, sheetRefusals);
    EXPECT_EQ(dates(), sheetStored);
}

// A cell of the inline-text kind that keeps its text in <v> rather than in
// <is> (as some writers make it) reads as that text in every column: the
// name is stored as it is, and a card or a date in such a cell is taken.
TEST_F(Maintenance, InlineTextCellsWithTheirTextInAValueAreReadAsThatText) {
    const char* const values[] = {"1", "1234", "9", "Leave1", "Lin", "0900", "1800", "2026/03/02", "2026/03/03"};
    const struct {
        const char* what;
        int column;  // the cell of the inline kind, from 0
    } cases[] = {{"the name", 4}, {"the card", 1}, {"the start date", 7}, {"the end date", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Keyin");
        QByteArray row = "<row r=\"1\">";
        for (int i = 0; i < int(std::size(values)); ++i)
            row += QByteArray("<c t=\"") + (i == c.column ? "inlineStr" : "str") + "\"><v>" + values[i] + "</v></c>";
        writeFile(site.path("inline.xlsx"), kva::test::storedZip(kva::test::smallWorkbookParts({row + "</row>"})));
        const tc::ImportOutcome out =
            tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, site.path("inline.xlsx"), "Leave");
        ASSERT_TRUE(out.ok) << qPrintable(out.message);
        EXPECT_EQ(out.rejections, QStringList());
        EXPECT_EQ(rows("SELECT CardNumber, LeaveName, ClerkName, STime, ETime, StartDate, EndDate FROM Keyin"),
                  QStringList{"00001234|Leave1|Lin|0900|1800|2026-03-02 00:00:00|2026-03-03 00:00:00"});
    }
}

// A workbook's cells as the leave and correction imports read them. A cell
// that holds no text (an error value, a boolean, a date) in a column of text
// is refused by its column and what it holds, and so are the 1900 date
// system's serial day 60 (1900/02/29, which never was) and a date of a time
// zone in a date column. A number stays the text it reads as, and a 1904
// workbook's numbers count its days.
TEST_F(Maintenance, SheetCellsThatHoldNoTextOrNoDayAreRefusedByName) {
    enum Role { kCard, kName, kOther, kTime, kDate };
    const struct {
        const char* what;
        Role role;
        QByteArray attributes, content;  // the cell's, beside its reference
        int word;                        // the refusal's word; 0: stored
        QString shown;                   // what the refusal names, or the value stored
        bool date1904 = false;
    } cases[] = {
        {"an error value in a name", kName, "t=\"e\"", "<v>#N/A</v>", 3470, "#N/A"},
        {"a broken reference as a card", kCard, "t=\"e\"", "<v>#REF!</v>", 3470, "#REF!"},
        {"TRUE in a name", kName, "t=\"b\"", "<v>1</v>", 3471, "TRUE"},
        {"FALSE in another text", kOther, "t=\"b\"", "<v>0</v>", 3471, "FALSE"},
        {"a date in a name", kName, "s=\"1\"", "<v>46091</v>", 3472, "2026/03/10"},
        {"a typed date as a card", kCard, "t=\"d\"", "<v>2026-03-10T08:00:00</v>", 3472, "2026/03/10 08:00:00"},
        {"a typed date that is none, in a name", kName, "t=\"d\"", "<v>2026-02-30</v>", 3472, tc::GetWord(3475)},
        {"a time of day", kTime, "s=\"2\"", "<v>0.375</v>", 3472, "1899/12/31 09:00:00"},
        {"a number in a name", kName, "", "<v>42</v>", 0, "42"},
        {"a number as a card", kCard, "", "<v>1234</v>", 0, "00001234"},
        {"serial day 60 in a date format", kDate, "s=\"1\"", "<v>60</v>", 3473, "60"},
        {"serial day 60 and a time, a number", kDate, "", "<v>60.25</v>", 3473, "60.25"},
        {"serial day 59 in a date format", kDate, "s=\"1\"", "<v>59</v>", 0, "1900-02-28 00:00:00"},
        {"serial day 61 and a time, a number", kDate, "", "<v>61.5</v>", 0, "1900-03-01 12:00:00"},
        {"a typed date of UTC", kDate, "t=\"d\"", "<v>2026-03-10T08:00:00Z</v>", 3474, "2026-03-10T08:00:00Z"},
        {"a typed date eight hours east", kDate, "t=\"d\"", "<v>2026-03-10T08:00:00+08:00</v>", 3474,
         "2026-03-10T08:00:00+08:00"},
        {"a date of UTC as inline text", kDate, "t=\"inlineStr\"", "<is><t>2026-03-10T08:00:00Z</t></is>", 3474,
         "2026-03-10T08:00:00Z"},
        {"a typed date of local time", kDate, "t=\"d\"", "<v>2026-03-10T08:00:00</v>", 0, "2026-03-10 08:00:00"},
        {"1904: serial day 60 in a date format", kDate, "s=\"1\"", "<v>60</v>", 0, "1904-03-01 00:00:00", true},
        {"1904: serial day 60 and a time, a number", kDate, "", "<v>60.5</v>", 0, "1904-03-01 12:00:00", true},
    };
    const struct {
        tc::BulkKind kind;
        const char* table;
        QStringList values;            // the row's other cells, as text ("": none)
        QMap<Role, QList<int>> roles;  // the columns of each role
    } kinds[] = {
        {tc::BulkKind::Leave, "Keyin", {"1", "1234", "9", "Leave1", "Lin", "0900", "1800", "2026/03/02", "2026/03/03"},
         {{kCard, {1}}, {kName, {4}}, {kOther, {3}}, {kTime, {5}}, {kDate, {7, 8}}}},
        {tc::BulkKind::Corrections, "Access",
         {"1", "1234", "7", "Lin", "001", "Front", "2026/03/02 08:00:00", correction(), "", "", "0"},
         {{kCard, {1}}, {kName, {3}}, {kOther, {5}}, {kTime, {4}}, {kDate, {6}}}},
    };
    for (const auto& k : kinds) {
        const QStringList columns =
            k.kind == tc::BulkKind::Leave ? tc::leaveColumns() : tc::correctionColumns();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.table) + ": " + c.what);
            exec(QString("DELETE FROM ") + k.table);
            QByteArray row = "<row r=\"1\">";
            for (int i = 0; i < k.values.size(); ++i) {
                const QByteArray ref = QByteArray(1, char('A' + i)) + "1";
                if (k.roles[c.role].contains(i))
                    row += "<c r=\"" + ref + "\" " + c.attributes + ">" + c.content + "</c>";
                else if (!k.values[i].isEmpty())
                    row += "<c r=\"" + ref + "\" t=\"str\"><v>" + k.values[i].toUtf8() + "</v></c>";
            }
            auto parts = kva::test::smallWorkbookParts({row + "</row>"});
            for (auto& [name, data] : parts) {
                if (c.date1904) data.replace("date1904=\"0\"", "date1904=\"1\"");
                data.replace("<xf numFmtId=\"164\"/></cellXfs>", "<xf numFmtId=\"164\"/><xf numFmtId=\"20\"/></cellXfs>");
            }
            writeFile(site.path("cells.xlsx"), kva::test::storedZip(parts));
            const tc::ImportOutcome out = tc::importSheet(kva::db::connection(), k.kind, site.path("cells.xlsx"), "Leave");
            ASSERT_TRUE(out.ok) << qPrintable(out.message);
            const QString column = columns[k.roles[c.role].first()];
            const QStringList stored = rows(QString("SELECT %1 FROM %2").arg(column, k.table));
            if (c.word) {
                EXPECT_EQ(out.rejections, QStringList{tc::GetWord(3439).arg(1).arg(tc::GetWord(c.word).arg(column, c.shown))});
                EXPECT_EQ(stored, QStringList());
                continue;
            }
            EXPECT_EQ(out.rejections, QStringList());
            // A leave keeps the day of its dates.
            const QString value =
                c.role == kDate && k.kind == tc::BulkKind::Leave ? c.shown.left(10) + " 00:00:00" : c.shown;
            EXPECT_EQ(stored, QStringList{value});
        }
    }
}

TEST_F(Maintenance, AStoppedImportRollsItsFileBackAndSaysSo) {
    const QString text = site.path("in.txt"), sheet = site.path("in.xlsx");
    QByteArray lines;
    for (const char* card : {"11", "12", "13"})
        lines += QByteArray("1,") + card + ",2,Leave1,Lin,0900,1800,2026/03/03,2026/03/03,\r\n";
    writeFile(text, lines);
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(sheet));
        ASSERT_TRUE(w.addSheet("Leave"));
        for (int r = 0; r < 3; ++r) {
            const QVariantList row{1, 11 + r, "2", "Leave1", "Lin", "0900", "1800", "2026/03/03", "2026/03/03"};
            for (int c = 0; c < row.size(); ++c) ASSERT_TRUE(w.write(r, c, row[c]));
        }
        ASSERT_TRUE(w.close()) << qPrintable(w.errorString());
    }
    const QStringList before = leaveLeft();
    for (const bool fromSheet : {false, true}) {
        SCOPED_TRACE(fromSheet ? "sheet" : "text");
        // The stop comes at its second check: in the text after the first
        // record went in, in the workbook while it is read.
        int asked = 0;
        const tc::StopCheck stop = [&asked] { return ++asked > 1; };
        const QString file = fromSheet ? sheet : text;
        const tc::ImportOutcome out =
            fromSheet ? tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, file, "Leave", stop)
                      : tc::importText(kva::db::connection(), tc::BulkKind::Leave, file, stop);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.added, 0);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(out.message, tc::GetWord(3446) + " " + file + "\r\n" + tc::GetWord(205));
        EXPECT_EQ(leaveLeft(), before);
        // Without the stop the same file goes in whole.
        const tc::ImportOutcome whole =
            fromSheet ? tc::importSheet(kva::db::connection(), tc::BulkKind::Leave, file, "Leave")
                      : tc::importText(kva::db::connection(), tc::BulkKind::Leave, file);
        EXPECT_TRUE(whole.ok) << qPrintable(whole.message);
        EXPECT_EQ(whole.added, 3);
        exec("DELETE FROM Keyin WHERE CardNumber IN ('00000011', '00000012', '00000013')");
    }
}

// A text import from a named pipe reads what its writer sends, to its end;
// one from a pipe fed for ever without a line end (or from a writer that
// never comes) ends at its stop, holding at most a line's bytes. A device,
// which never ends (/dev/zero), is refused at once.
TEST_F(Maintenance, ATextImportReadsAPipeStopsOnOneThatNeverEndsAndRefusesADevice) {
    const tc::ImportOutcome zero = tc::importText(kva::db::connection(), tc::BulkKind::Leave, "/dev/zero");
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.message, tc::GetWord(3445) +
                                " /dev/zero\r\nit is a device, not a file (a device has no end to read to); choose a file");
    const QStringList before = leaveLeft();
    const QString pipe = site.path("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray lines;
    for (const char* card : {"31", "32", "33"})
        lines += QByteArray("1,") + card + ",2,Leave1,Lin,0900,1800,2026/03/03,2026/03/03,\r\n";
    writeFile(site.path("in.txt"), lines);
    const struct {
        const char* what;
        QString writer;  // the shell's words, $0 the pipe and $1 the file of lines; empty: none
        bool stops;
    } cases[] = {
        {"lines", "exec cat \"$1\" > \"$0\"", false},
        {"no line end ever", "exec cat /dev/zero > \"$0\"", true},
        {"no writer", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess writer;
        if (!c.writer.isEmpty()) {
            writer.start("/bin/sh", {"-c", c.writer, pipe, site.path("in.txt")});
            ASSERT_TRUE(writer.waitForStarted());
        }
        int asked = 0;
        const tc::ImportOutcome out =
            tc::importText(kva::db::connection(), tc::BulkKind::Leave, pipe, [&] { return c.stops && ++asked > 5; });
        EXPECT_EQ(out.stopped, c.stops) << qPrintable(out.message);
        EXPECT_EQ(out.ok, !c.stops) << qPrintable(out.message);
        EXPECT_EQ(out.added, c.stops ? 0 : 3);
        EXPECT_EQ(leaveLeft().size(), before.size() + (c.stops ? 0 : 3));
        if (c.writer.isEmpty()) continue;
        if (c.stops) writer.kill();
        ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
        if (!c.stops) {
            EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(writer.exitCode(), 0);
        }
        exec("DELETE FROM Keyin WHERE CardNumber IN ('00000031', '00000032', '00000033')");
    }
}

TEST_F(Maintenance, AStoppedExportLeavesItsFileAsItWas) {
    // The range holds 8 leave entries; a text export reads them twice (the
    // check of every value, then the writing), a sheet once.
    const struct {
        const char* name;
        QByteArray before;  // empty: no file before the export
        int checksBeforeStop;
    } cases[] = {
        {"old.txt", "kept,\r\n", 8},    // stopped in the check: nothing written
        {"old2.txt", "kept,\r\n", 9},   // stopped after one line was written
        {"new.txt", "", 9},
        {"new.xlsx", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = site.path(c.name);
        if (!c.before.isEmpty()) writeFile(path, c.before);
        int asked = 0;
        const tc::StopCheck stop = [&] { return ++asked > c.checksBeforeStop; };
        const tc::ExportOutcome out = tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, QDate(2026, 3, 1),
                                                      QDate(2026, 3, 5), path, stop);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.message, tc::GetWord(205) + " " + path);
        EXPECT_EQ(asked, c.checksBeforeStop + 1);
        EXPECT_EQ(QFile::exists(path), !c.before.isEmpty());
        EXPECT_EQ(readFile(path), c.before);
    }
    // Nothing was left beside them.
    EXPECT_EQ(QDir(site.folder()).entryList({"old*", "new*"}, QDir::Files | QDir::Hidden),
              QStringList({"old.txt", "old2.txt"}));
}

TEST_F(Maintenance, AFileThatFailsToStoreAddsNothing) {
    exec("DELETE FROM Keyin");
    writeFile(site.path("in.txt"), "1,1,2,Leave1,Lin,0900,1800,2026/03/02,2026/03/02,\r\n"
                                   "2,2,2,Leave1,Lin,0900,1800,2026/03/03,2026/03/03,\r\n");
    exec("CREATE TRIGGER no_second BEFORE INSERT ON Keyin WHEN NEW.CardNumber = '00000002'"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // In one chunk, and with the first record committed in a chunk of its own.
    for (const int rows : {kva::db::ChunkPace().rows, 1}) {
        SCOPED_TRACE(rows);
        kva::test::ScopedChunkPace pace({.rows = rows, .ms = 60000, .pauseMs = 0});
        const tc::ImportOutcome out = tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("in.txt"));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.added, 0);
        EXPECT_TRUE(out.message.contains("refused")) << qPrintable(out.message);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);
    }
    EXPECT_FALSE(tc::importText(kva::db::connection(), tc::BulkKind::Leave, site.path("missing.txt")).ok);
}

// Between the chunks of an import of corrections the collection stores its
// swipes at once; a stop takes back exactly the file's rows.
TEST_F(Maintenance, AnImportLetsTheCollectionStoreBetweenChunksAndAStopTakesBackOnlyItsRows) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0});
    QByteArray lines;
    for (const char* card : {"21", "22", "23", "24"})
        lines += QByteArray("1,") + card + ",7,Lin,001,Front,2026/03/02 08:00:00," + correction().toUtf8() + ", , ,0,\r\n";
    writeFile(site.path("c.txt"), lines);
    const QStringList before = swipesLeft();
    int asked = 0, stored = 0;
    const tc::ImportOutcome out =
        tc::importText(kva::db::connection(), tc::BulkKind::Corrections, site.path("c.txt"), [&] {
            // From the second line on, the line before it is committed at the check.
            if (++asked > 1 && collect()) ++stored;
            return asked > 3;
        });
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.added, 0);
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(swipesLeft(), before + QStringList(3, kCollected));
}

// Each import (corrections from text and from a sheet, leave from text), a
// record a chunk, killed before each of its database writes in turn, as a
// crash would end it: no record it stored is ever without its mark; the next
// start, itself killed before each of its writes until one runs through,
// takes back exactly what the import stored (a row another program added
// after the cut stays), names the import and its file once in a box and in
// the error log; the file run again then stores each record once. An import
// that ended leaves no mark, and the start after it finds nothing.
TEST_F(Maintenance, AnImportACrashCutIsTakenBackAtTheNextStartAndRunsAgainOnce) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0, .realMs = 60000});
    const QStringList cards{"00000041", "00000042", "00000043", "00000044"};
    QByteArray corrections, leave;
    for (const QString& card : cards) {
        corrections += "1," + card.toUtf8() + ",7,Lin,001,Front,2026/03/02 08:00:00," + correction().toUtf8() +
                       ", , ,0,\r\n";
        leave += "1," + card.toUtf8() + ",2,Leave1,Lin,0900,1800,2026/03/03,2026/03/03,\r\n";
    }
    writeFile(site.path("c.txt"), corrections);
    writeFile(site.path("l.txt"), leave);
    {
        kva::XlsxWriter w;
        ASSERT_TRUE(w.open(site.path("c.xlsx")));
        ASSERT_TRUE(w.addSheet("Patch"));
        for (int r = 0; r < cards.size(); ++r) {
            const QVariantList row{1, cards[r], "7", "Lin", "001", "Front", "2026/03/02 08:00:00", correction(),
                                   QVariant(), QVariant(), 0};
            for (int c = 0; c < row.size(); ++c) ASSERT_TRUE(w.write(r, c, row[c]));
        }
        ASSERT_TRUE(w.close()) << qPrintable(w.errorString());
    }
    const struct {
        const char* file;
        tc::BulkKind kind;
        const char* sheet;  // "": a text file
        QString road;
        const char* stored;  // the cards of the file's rows, as stored
        const char* other;   // a row another program adds after the cut
    } cases[] = {
        {"c.txt", tc::BulkKind::Corrections, "", tc::kCorrectionImportRoad,
         "SELECT ID FROM Access WHERE ID BETWEEN '00000041' AND '00000044' AND Status <> 'Normal' ORDER BY ID",
         "INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000042', 'Col', '2026-03-02 08:00:00', "
         "'Normal', 0)"},
        {"c.xlsx", tc::BulkKind::Corrections, "Patch", tc::kCorrectionImportRoad,
         "SELECT ID FROM Access WHERE ID BETWEEN '00000041' AND '00000044' AND Status <> 'Normal' ORDER BY ID",
         "INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000099', 'Col', '2026-03-03 10:00:00', "
         "'Normal', 0)"},
        {"l.txt", tc::BulkKind::Leave, "", tc::kLeaveImportRoad,
         "SELECT CardNumber FROM Keyin WHERE CardNumber BETWEEN '00000041' AND '00000044' ORDER BY 1",
         "INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES ('00000098', "
         "'Leave1', '2026-03-03 00:00:00', '2026-03-03 00:00:00', '0900', '1800')"},
    };
    // A job of the console's, cut after a chunk (or still running): its row
    // and its mark are the console's to take back, never this program's.
    {
        kva::db::ChunkedWrite w(kva::db::connection(), "Access", "serial", {"The Access table import", "a.txt"});
        ASSERT_TRUE(w.open());
        exec("INSERT INTO Access (ID, Name, Date, Status, AnT) VALUES ('00000097', 'Con', '2026-03-03 10:00:00', "
             "'Normal', 0)");
        ASSERT_TRUE(w.step());
        ASSERT_FALSE(w.inChunk());
    }
    const QStringList consoles = rows("SELECT * FROM Access WHERE ID = '00000097'");
    auto consoleMarks = [] { return scalar("SELECT COUNT(*) FROM ImportMark WHERE Road = 'The Access table import'").toInt(); };
    ASSERT_EQ(consoles.size(), 1);
    ASSERT_EQ(consoleMarks(), 1);
    auto marks = [] {
        return scalar("SELECT COUNT(*) FROM ImportMark WHERE Road IN (?, ?)",
                      {tc::kLeaveImportRoad, tc::kCorrectionImportRoad})
            .toInt();
    };
    auto log = [] {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    kva::test::KillPoint killer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = site.path(c.file);
        const QString table = c.kind == tc::BulkKind::Leave ? "Keyin" : "Access";
        auto import = [&] {
            return *c.sheet ? tc::importSheet(kva::db::connection(), c.kind, path, c.sheet)
                            : tc::importText(kva::db::connection(), c.kind, path);
        };
        auto everyRow = [&] { return rows("SELECT * FROM " + table + " ORDER BY 1"); };
        int kills = 0, named = 0;
        for (int at = 1; killer.run(at, [&] { import(); }); ++at, ++kills) {
            SCOPED_TRACE(at);
            const int stored = rows(c.stored).size();
            EXPECT_EQ(stored > 0, marks() > 0);
            const QStringList before = everyRow();
            exec(c.other);
            const QStringList withOther = everyRow();
            // The start, killed before its first write, then its second, ...
            boxes.calls.clear();
            bool started = false;
            for (int again = 1; killer.run(again, [&] {
                     tc::Shell s;
                     started = tc::Main(s);
                 });
                 ++again)
                EXPECT_TRUE(marks() > 0 || rows(c.stored).isEmpty());
            ASSERT_TRUE(started);
            EXPECT_TRUE(rows(c.stored).isEmpty());
            EXPECT_EQ(marks(), 0);
            EXPECT_EQ(everyRow().size(), withOther.size() - stored);
            EXPECT_EQ(before.size() + 1, withOther.size());
            if (stored > 0) {
                ++named;
                // A start killed once it had shown the box names the cut
                // again: the one that went through always does.
                ASSERT_GE(boxes.calls.size(), 1);
                const QString prompt = boxes.calls.last().prompt;
                EXPECT_TRUE(prompt.startsWith(tc::GetWord(3480))) << qPrintable(prompt);
                EXPECT_TRUE(prompt.contains(c.road + " of " + path)) << qPrintable(prompt);
                // (The log writes a line that repeats the one before it once, with a count.)
                EXPECT_TRUE(log().contains(c.road + " of " + path)) << qPrintable(log());
            } else {
                EXPECT_TRUE(boxes.calls.isEmpty()) << qPrintable(boxes.prompts().join("\n"));
            }
            // Run again: each record once.
            const tc::ImportOutcome out = import();
            ASSERT_TRUE(out.ok) << qPrintable(out.message);
            EXPECT_EQ(out.added, cards.size());
            EXPECT_EQ(rows(c.stored), cards);
            EXPECT_EQ(marks(), 0);
            exec("DELETE FROM " + table + " WHERE " + (c.kind == tc::BulkKind::Leave ? "CardNumber" : "ID") +
                 " IN ('00000041', '00000042', '00000043', '00000044', '00000098', '00000099')");
        }
        // The last run went through: it left no mark, and the start finds nothing.
        EXPECT_EQ(rows(c.stored), cards);
        EXPECT_EQ(marks(), 0);
        boxes.calls.clear();
        tc::Shell s;
        ASSERT_TRUE(tc::Main(s));
        EXPECT_TRUE(boxes.calls.isEmpty());
        EXPECT_EQ(rows(c.stored), cards);
        EXPECT_GE(kills, 2 * cards.size());
        EXPECT_GE(named, cards.size() - 1);
        exec("DELETE FROM " + table + " WHERE " + (c.kind == tc::BulkKind::Leave ? "CardNumber" : "ID") +
             " IN ('00000041', '00000042', '00000043', '00000044')");
    }
    EXPECT_EQ(rows("SELECT * FROM Access WHERE ID = '00000097'"), consoles);
    EXPECT_EQ(consoleMarks(), 1);
}

} // namespace

namespace {

// The database's own files given as the file to import: refused before they
// are opened (closing a descriptor of them would end the engine's locks).
TEST_F(Maintenance, TheDatabasesOwnFilesAreNeverImported) {
    const QString file = kva::db::databasePath();
    const qint64 rows = kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Keyin").toLongLong();
    kva::test::FileOpens opens({file, file + "-shm"});
    ASSERT_TRUE(opens.ok());
    for (const QString& name : {file, file + "-shm", file + "-wal"}) {
        SCOPED_TRACE(name.toStdString());
        const tc::ImportOutcome text = tc::importText(kva::db::connection(), tc::BulkKind::Leave, name);
        EXPECT_FALSE(text.ok);
        EXPECT_TRUE(text.message.contains("the site database's own file")) << text.message.toStdString();
        QStringList sheets;
        QString error;
        EXPECT_FALSE(kva::listXlsxSheets(name, &sheets, &error));
        EXPECT_TRUE(error.contains("the site database's own file")) << error.toStdString();
        EXPECT_EQ(opens.count(), 0);
    }
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Keyin").toLongLong(), rows);
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "PRAGMA integrity_check").toString().toStdString(), "ok");
}

} // namespace
