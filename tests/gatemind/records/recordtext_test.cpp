// Records as text: the custom layout's preview, checks and store; the manual
// export to the record files; the purge; the event export and its raw
// re-import; tables as comma text; the older database's conversion.
#include "common/codepage.h"
#include "common/export.h"
#include "common/recordset.h"
#include "common/schema.h"
#include "ctlsim/records.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/records/mdbsource.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "gatemind/records/txtlayout.h"
#include "platform/settings.h"
#include "platform/walltime.h"
#include "tests/gatemind/records/oldfake.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "tests/gatemind/records/stafflist.h"
#include "tests/support/localzone.h"
#include "tests/support/dbpace.h"
#include "tests/support/fileopens.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/killpoint.h"
#include "tests/support/patience.h"
#include "tests/support/pipewatch.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace gm;
using rectest::DoorSpec;
using rectest::RecordsTest;

namespace {

const QDate kToday(2024, 5, 6);
const QTime kNow(9, 8, 7);

TxtLayoutForm form(std::initializer_list<std::pair<TxtField, int>> ticked, const QString& sep = ",", int idLen = 6) {
    TxtLayoutForm f;
    f.pos = {1, 3, 15, 17, 20, 25, 36, 45, 41, 48, 55};
    f.dateFormat = "YYYY/MM/DD";
    f.timeFormat = "HH:mm:ss";
    f.separator = sep;
    f.idLen = idLen;
    for (auto [field, col] : ticked) {
        f.on(field) = true;
        f.at(field) = col;
    }
    return f;
}

// Column (1-based) where text first shows in the preview.
int shownAt(const QString& preview, const QString& text) { return int(preview.indexOf(text)) + 1; }

QString record(const std::string& card, const QDateTime& when, const QString& address = "01",
               const std::string& status = "00") {
    return QString::fromStdString(ctlsim::layoutRecord(
        {.card = card, .time = when, .kind = 'D', .status = status},
        {.address = address.toStdString(), .readerType = 5, .cardDigits = 6, .count = 42}));
}

} // namespace

// ---------------------------------------------------------------- layout

TEST(TxtLayoutPreview, PlacesTheSamplesAsTheDialogShowsThem) {
    EXPECT_EQ(BuildPreview(form({}), kToday, kNow), QString(100, u' '));
    EXPECT_EQ(BuildPreview(form({{TxtField::Start, 1}}), kToday, kNow), "<STX>," + QString(98, u' '));
    // Not ticked, the start mark at 1 still moves a card at 3 to 7.
    EXPECT_EQ(shownAt(BuildPreview(form({{TxtField::CardNo, 3}}), kToday, kNow), "123456,"), 7);
    // Both marks: the end mark placed after the time moves it a second time.
    const QString both =
        BuildPreview(form({{TxtField::Start, 1}, {TxtField::End, 45}, {TxtField::Time, 50}}), kToday, kNow);
    EXPECT_EQ(shownAt(both, "09:08:07,"), 66);
    const QString name =
        BuildPreview(form({{TxtField::Start, 1}, {TxtField::End, 45}, {TxtField::Name, 50}}), kToday, kNow);
    EXPECT_EQ(shownAt(name, "John,"), 60);
    EXPECT_EQ(BuildPreview(form({{TxtField::Duty, 0}}), kToday, kNow), QString(100, u' '));
    EXPECT_EQ(shownAt(BuildPreview(form({{TxtField::CardNo, 3}}, ",", 11), kToday, kNow), "1234567890,"), 7);
    EXPECT_EQ(shownAt(BuildPreview(form({{TxtField::Date, 3}}, ""), kToday, kNow), "2024/05/06 "), 7);
}

TEST(TxtLayoutCheck, EveryTickedFieldMustFitTheLine) {
    struct Case {
        TxtLayoutForm f;
        bool sound;
    };
    const Case cases[] = {
        {form({{TxtField::CardNo, 3}, {TxtField::End, 45}}), true},
        {form({{TxtField::CardNo, 0}}), false},
        {form({{TxtField::Duty, 201}}), false},
        {form({{TxtField::End, 198}}), true},
        {form({{TxtField::End, 199}}), false},       // G CR LF needs three columns
        {form({{TxtField::CardNo, 194}}), true},     // six digits and the separator end at 200
        {form({{TxtField::CardNo, 195}}), false},
        {form({{TxtField::Name, 250}}), false},      // never written, still within the line
        {form({{TxtField::Name, 250}, {TxtField::Name, 0}}), false},
        {form({{TxtField::Date, 190}}), true},
        {form({{TxtField::Date, 191}}), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(checkTxtLayout(cases[i].f).isEmpty(), cases[i].sound) << i;
    int w = 0;
    EXPECT_TRUE(parseCardWidth("PID", &w));
    EXPECT_EQ(w, 11);
    EXPECT_TRUE(parseCardWidth(" 8 ", &w));
    EXPECT_EQ(w, 8);
    EXPECT_FALSE(parseCardWidth("abc", &w));
    EXPECT_FALSE(parseCardWidth("-4", &w));
}

TEST(TxtLayoutStore, StoresEveryKeyAndReadsNoneInEveryLanguage) {
    kva::test::TestSite site;
    ConsoleSettings s;
    QStringList announced;
    QObject::connect(&s, &ConsoleSettings::changed, [&](const QString& k) { announced << k; });
    TxtLayoutForm f = form({{TxtField::CardNo, 5}, {TxtField::Name, 70}}, "");
    f.idLen = 11;
    storeTxtLayout(s, f);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "Separate", "x"), "");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "CardNoPos"), "5");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "NamePos"), "70");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "CheckName"), "True");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "CheckDuty"), "False");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "OutputIDlen"), "11");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "DataSerial"), "0102");
    EXPECT_TRUE(announced.contains("CardNoPos"));

    kva::SaveSetting("DI-Roriz", "TxtFormat", "OutputIDlen", "6");
    for (const char* none : {"無", "无", "No"}) {
        s.Separate = QString::fromUtf8(none);
        EXPECT_EQ(TxtLayoutForm::fromSettings(s).separator, "") << none;
        TxtLayout l;
        l.Separate = s.Separate;
        l.CheckCardNo = true;
        l.CheckDuty = true;
        l.DutyPos = 10;
        QString card = "42";
        const QString line = Module1::MakeTxtLine(l, "01", card, QDateTime(kToday, kNow), "1", "1");
        EXPECT_EQ(line.mid(2, 10), "000042 01 ") << none;
    }
}

// ---------------------------------------------------------------- manual export

class RecordTextTest : public RecordsTest {
protected:
    void addSwipe(const QString& card, const QDateTime& when, const QString& status, const QString& door = "001") {
        exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status, Name) VALUES (?, ?, ?, ?, 'x')",
             {card, door, kva::schema::dateText(when), status});
    }
    void addHistory(const QString& text, const QDateTime& when) {
        exec("INSERT INTO History (History, \"Time\") VALUES (?, ?)", {text, kva::schema::dateText(when)});
    }
    // Every person stored is one the sheet holds, whole (by card:
    // EmpID|Name|Department); then none is.
    static void expectOnlyPeopleOf(const QMap<QString, QString>& sheet) {
        for (const QSqlRecord& r : rows("SELECT ID, EmpID || '|' || Name || '|' || Department FROM Employee"))
            EXPECT_EQ(r.value(1).toString(), sheet.value(r.value(0).toString(), "none"))
                << r.value(0).toString().toStdString();
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
    }
    static RecordFileSettings layoutFiles(bool dayFiles) {
        RecordFileSettings f;
        f.SaveFile = "out.txt";
        f.UseFormat = true;
        f.UseDateFile = dayFiles;
        f.layout.Separate = "";
        f.layout.CheckCardNo = true;
        f.layout.CardNoPos = 1;
        f.layout.CheckDuty = true;
        f.layout.DutyPos = 8;
        f.layout.CheckDataNum = true;
        f.layout.DataNumPos = 11;
        return f;
    }
};

TEST_F(RecordTextTest, ManualExportNumbersTheRowsAndFillsTheDayFilesByTheirOwnDate) {
    addDoor({.doorNo = "001", .address = "07"});
    const QDate d(2024, 2, 28);
    addSwipe("1", QDateTime(d, QTime(8, 0)), Module1::GetWord(336));
    addSwipe("2", QDateTime(d.addDays(1), QTime(9, 0)), "正常進入");  // stored under another language
    addSwipe("3", QDateTime(d.addDays(2), QTime(0, 0)), "Password Error");
    addSwipe("4", QDateTime(d.addDays(3), QTime(0, 0, 1)), Module1::GetWord(336));  // outside

    const ExportOutcome o = ExportRecordsToText(
        db(), layoutFiles(true), RecordRange::period(QDateTime(d, QTime(0, 0)), QDateTime(d.addDays(3), QTime(0, 0))));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 3);
    const auto out = lines("out.txt");
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].left(12), "000001 01 1 ");
    EXPECT_EQ(out[1].left(12), "000002 01 2 ");
    EXPECT_EQ(out[2].left(12), "000003 81 3 ");
    EXPECT_EQ(out[0].size(), 200);
    EXPECT_EQ(lines("Backup/20240228.txt"), QList<QByteArray>{out[0]});
    EXPECT_EQ(lines("Backup/20240229.txt"), QList<QByteArray>{out[1]});
    EXPECT_EQ(lines("Backup/20240301.txt"), QList<QByteArray>{out[2]});

    // By date: the next midnight belongs to the day; the number starts again.
    ASSERT_TRUE(ExportRecordsToText(db(), layoutFiles(false), RecordRange::day(d.addDays(1))).ok);
    const auto again = lines("out.txt");
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(again[3].left(12), "000002 01 1 ");
    EXPECT_EQ(again[4].left(12), "000003 81 2 ");
}

TEST_F(RecordTextTest, ManualExportOfEventsWritesTheRecordBetweenStxAndCrLf) {
    const QDate d(2024, 2, 28);
    addHistory("01D123456", QDateTime(d, QTime(8, 0)));
    addHistory(QString("x") + QChar(2) + "01D654321\r\nG", QDateTime(d, QTime(9, 0)));
    RecordFileSettings f;
    f.SaveFile = "raw.txt";
    f.UseDateFile = true;
    ASSERT_TRUE(ExportRecordsToText(db(), f, RecordRange::day(d)).ok);
    EXPECT_EQ(fileBytes("raw.txt"), QByteArray("\x02" "01D123456\n\r\x02" "01D654321\n\r"));
    EXPECT_EQ(fileBytes("Backup/20240228.txt"), QByteArray("01D123456\r\n01D654321\r\n"));

    EXPECT_EQ(RecordFrame(QString(QChar(2)) + "abc\r\nrest"), "abc");
    EXPECT_EQ(RecordFrame("abc"), "abc");
    EXPECT_EQ(RecordFrame(QString(QChar(2)) + "abc"), QString(QChar(2)) + "abc");
    EXPECT_EQ(DutyOfStatus("正常进入"), "01");
    EXPECT_EQ(DutyOfStatus("Door Held Open"), "81");
}

// Pages start after the last row of the one before by (time, row): rows
// sharing a time across a page's end are written once each, in the order
// they are stored, by every paged export.
TEST_F(RecordTextTest, PagedExportsWriteEveryRowOnceInOrderWhereTimesRepeatAcrossPages) {
    struct PageRows {
        ~PageRows() { setExportPageRows(0); }
    } restore;
    setExportPageRows(7);
    addDoor({.doorNo = "001", .address = "07"});
    const QDate d(2024, 2, 28);
    // Runs of equal times (1, 9, 3, 7, 20, 2 rows), stored out of time order
    // and interleaved, so the row order is not the time order.
    const int runs[] = {1, 9, 3, 7, 20, 2};
    QList<std::pair<int, int>> stored;  // (run, number within it), as inserted
    for (int k = 0; k < 20; ++k)
        for (int run = 5; run >= 0; --run)
            if (k < runs[run]) stored.append({run, k});
    for (const auto& [run, k] : stored) {
        const QDateTime when(d, QTime(8, run));
        const QString card = QString::number(100000 + run * 100 + k);
        addSwipe(card, when, Module1::GetWord(336));
        addHistory(card, when);
    }
    addSwipe("999999", QDateTime(d.addDays(1), QTime(0, 0, 1)), Module1::GetWord(336));  // outside
    addHistory("999999", QDateTime(d.addDays(1), QTime(0, 0, 1)));
    // The stored order: by time, then as inserted.
    QList<QByteArray> expected;
    for (int run = 0; run < 6; ++run)
        for (const auto& [r, k] : stored)
            if (r == run) expected << QByteArray::number(100000 + run * 100 + k);
    ASSERT_EQ(expected.size(), 42);

    RecordFileSettings raw;
    raw.SaveFile = "raw.txt";
    ExportOutcome o = ExportRecordsToText(db(), raw, RecordRange::day(d));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 42);
    QByteArray want;
    for (const QByteArray& c : expected) want += "\x02" + c + "\n\r";
    EXPECT_EQ(fileBytes("raw.txt"), want);

    o = ExportEvents(db(), site.path("events.txt"), RecordRange::day(d));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(fileBytes("events.txt"), want);

    o = ExportRecordsToText(db(), layoutFiles(false), RecordRange::day(d));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    const auto out = lines("out.txt");
    ASSERT_EQ(out.size(), 42);
    for (int i = 0; i < out.size(); ++i)
        EXPECT_TRUE(out[i].startsWith(expected[i] + " 01 " + QByteArray::number(i + 1) + " ")) << i << " " << out[i].constData();

    // The table export, in stored order, with rows deleted between pages.
    exec("DELETE FROM History WHERE rowid IN (3, 7, 8, 15)");
    QByteArray table;
    for (const QSqlRecord& r : rows("SELECT History, \"Time\" FROM History ORDER BY rowid"))
        table += r.value(0).toByteArray() + "," + kva::displayText(r.value(1)).toUtf8() + ",\r\n";
    const TableTextOutcome t = ExportTableText(db(), "History", site.path("history.txt"), false);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    EXPECT_EQ(t.rows, 39);
    EXPECT_EQ(fileBytes("history.txt"), table);
}

// ---------------------------------------------------------------- purge

TEST_F(RecordTextTest, PurgeKeepsTheChosenDayUnderAnyLocale) {
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "zh_TW"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        exec("DELETE FROM AccessRecord");
        const QDate keep(2024, 3, 10);
        addSwipe("1", QDateTime(keep.addDays(-1), QTime(23, 59, 59)), "a");
        addSwipe("2", QDateTime(keep, QTime(0, 0)), "a");
        addSwipe("3", QDateTime(QDate(2024, 12, 1), QTime(0, 0)), "a");  // day 1 < 10 as text in d/m order
        // The records the swipes were stored from go with them, and by its
        // own date one whose swipe another program deleted (card 1's, moved
        // to a serial no swipe has).
        exec("INSERT INTO AccessRecord (serial, DoorNo, \"Date\", Record) SELECT serial, DoorNo, \"Date\", "
             "'01D' || ID FROM Access");
        exec("UPDATE AccessRecord SET serial = serial + 1000 WHERE Record = '01D1'");
        addHistory("old", QDateTime(keep.addDays(-40), QTime(12, 0)));
        addHistory("new", QDateTime(keep, QTime(0, 0)));
        int deleted = 0;
        QString err;
        ASSERT_TRUE(PurgeRecords(db(), keep, &deleted, &err)) << err.toStdString();
        EXPECT_EQ(deleted, 2);
        QStringList ids;
        for (const auto& r : rows("SELECT ID FROM Access ORDER BY ID")) ids << r.value(0).toString();
        EXPECT_EQ(ids, QStringList({"2", "3"}));
        EXPECT_EQ(rows("SELECT History FROM History").size(), 1);
        QStringList kept;
        for (const auto& r : rows("SELECT Record FROM AccessRecord ORDER BY Record")) kept << r.value(0).toString();
        EXPECT_EQ(kept, QStringList({"01D2", "01D3"}));
    }
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(ClearHistory(db()));
    EXPECT_EQ(count("History"), 0);
}

// A purge of many records deletes them in statements of bounded size and
// commits whenever half a second has gone since its chunk began; a failure
// midway says what went before it.
TEST_F(RecordTextTest, APurgeCommitsEveryHalfSecondAndAFailureSaysWhatWent) {
    kva::test::ScopedChunkPace pace({.rows = 50000, .ms = 500, .pauseMs = 0, .realMs = 60000});
    const QDate keep(2024, 3, 10);
    exec("BEGIN");
    for (int i = 0; i < 2500; ++i) addSwipe(QString::number(i), QDateTime(keep.addDays(-1 - i % 300), QTime(8, 0)), "a");
    // Each its own time: rows sharing a time go in the same statement.
    for (int i = 0; i < 1500; ++i) addHistory("old", QDateTime(keep.addDays(-1 - i % 300), QTime(8, 0)).addSecs(i));
    exec("COMMIT");
    addSwipe("kept", QDateTime(keep, QTime(0, 0)), "a");
    int commits = 0;
    // Each delete statement takes 300 ms.
    kva::db::setObserver([&](kva::db::Event e, const QString& sql) {
        if (e == kva::db::Event::Write && sql.startsWith("DELETE")) site.clock().advance(300);
        if (e == kva::db::Event::Commit) ++commits;
    });
    int deleted = 0;
    QString err;
    const bool ok = PurgeRecords(db(), keep, &deleted, &err);
    kva::db::setObserver({});
    ASSERT_TRUE(ok) << err.toStdString();
    EXPECT_EQ(deleted, 4000);
    EXPECT_EQ(count("Access"), 1);
    EXPECT_EQ(count("History"), 0);
    // Access: 1000 + 1000 rows, then 500 with the empty last statement;
    // the records kept beside the swipes (none here): the empty statement
    // alone; History: 1000 + 500, then the empty last statement alone.
    EXPECT_EQ(commits, 5);

    // History refuses its deletes: Access went in full and says so.
    for (int i = 0; i < 10; ++i) addSwipe(QString::number(i), QDateTime(keep.addDays(-1), QTime(8, 0)), "a");
    addHistory("old", QDateTime(keep.addDays(-1), QTime(8, 0)));
    exec("CREATE TRIGGER no_delete BEFORE DELETE ON History BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_FALSE(PurgeRecords(db(), keep, &deleted, &err));
    EXPECT_TRUE(err.contains("locked")) << err.toStdString();
    EXPECT_TRUE(err.contains("10 rows of Access were deleted before")) << err.toStdString();
    EXPECT_EQ(deleted, 10);
    EXPECT_EQ(count("Access"), 1);
    EXPECT_EQ(count("History"), 1);
    exec("DROP TRIGGER no_delete");
}

// ---------------------------------------------------------------- event export and re-import

TEST_F(RecordTextTest, EventExportReimportsToTheSameSwipes) {
    addDoor({.doorNo = "001", .address = "01", .ant = 1});
    addDoor({.doorNo = "002", .address = "02", .ant = 1, .description = "Yard"});
    addEmployee("123456", "Ann", "E1");
    SwipeContext sc;
    const QDateTime t0(QDate(2024, 4, 2), QTime(8, 15));
    int n = 0;
    for (const auto& [addr, card] : {std::pair{"01", "123456"}, {"02", "123456"}, {"02", "654321"}}) {
        QString date;
        int left = 0;
        ASSERT_TRUE(Module1::SaveRecord(sc, addr == QString("01") ? "001" : "002", addr,
                                        record(card, t0.addSecs(60 * n++), addr), date, left)
                        .stored());
    }
    const QString sql = "SELECT ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, CarNo FROM Access "
                        "ORDER BY \"Date\"";
    QList<QStringList> before;
    for (const auto& r : rows(sql)) {
        QStringList l;
        for (int i = 0; i < r.count(); ++i) l << r.value(i).toString();
        before << l;
    }
    ASSERT_EQ(before.size(), 3);

    const QString file = site.path("events.txt");
    const ExportOutcome e = ExportEvents(db(), file, RecordRange::day(t0.date()));
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.rows, 3);
    exec("DELETE FROM Access");
    exec("DELETE FROM History");
    // A record of a controller the site does not have is refused, not given
    // to the first door.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\x02" + record("111111", t0, "09").toLatin1() + "\n\r\r\n");
    f.close();

    const ReimportOutcome r = ReimportRawRecords(file, SwipeSettings{});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.rejected, 1);
    ASSERT_EQ(r.rejectedLines.size(), 1);
    EXPECT_TRUE(r.rejectedLines[0].startsWith("4:")) << r.rejectedLines[0].toStdString();
    QList<QStringList> after;
    for (const auto& row : rows(sql)) {
        QStringList l;
        for (int i = 0; i < row.count(); ++i) l << row.value(i).toString();
        after << l;
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(count("History"), 3);
}

// A record names its door by the address its controller answers to, read
// as every road reads a door's address: a door stored "1", " 01" or "001"
// takes the records of "01". Of doors that share the address the first in
// door-number order takes them; a record whose address no door has is
// rejected.
TEST_F(RecordTextTest, ReimportFindsTheDoorHoweverItsAddressIsStored) {
    const QDateTime t0(QDate(2024, 4, 2), QTime(8, 15));
    QFile f(site.path("raw.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 3; ++i) f.write(record("12345" + std::to_string(i), t0.addSecs(60 * i)).toLatin1() + "\r\n");
    f.write("\x02" + record("654321", t0.addSecs(600), "09").toLatin1() + "\n\r");
    f.close();
    const struct {
        std::vector<std::pair<QString, QString>> doors;  // number and stored address
        QString takes;                                   // the door the three records go to
    } cases[] = {
        {{{"001", "01"}, {"002", "02"}}, "001"},
        {{{"001", "1"}, {"002", "02"}}, "001"},
        {{{"001", " 01"}, {"002", "2"}}, "001"},
        {{{"001", "001"}, {"002", "002"}}, "001"},
        {{{"001", "02"}, {"002", " 1 "}}, "002"},
        {{{"003", "01"}, {"002", "1"}}, "002"},  // two doors with one address: the first by number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doors[0].second.toStdString() + "/" + c.doors[1].second.toStdString());
        exec("DELETE FROM Door");
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        for (const auto& [doorNo, address] : c.doors) addDoor({.doorNo = doorNo, .address = address});
        const ReimportOutcome r = ReimportRawRecords(site.path("raw.txt"), SwipeSettings{});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.stored, 3);
        EXPECT_EQ(r.rejected, 1) << r.rejectedLines.join(" | ").toStdString();
        EXPECT_EQ(r.rejectedLines.value(0), "4: no door has the address \"09\"");
        QStringList doors;
        for (const QSqlRecord& row : rows("SELECT DoorNo FROM Access")) doors << row.value(0).toString();
        EXPECT_EQ(doors, QStringList(3, c.takes));
    }
}

// A door's damaged.txt, which the error log names as the place to store a
// kept record from, re-imported again and again (by an operator unsure the
// last run took, and after more records were kept there on a later day):
// each record is stored once; what the site holds already is counted and
// named by its line, and a record truly damaged is refused every time. At
// reader types 5 and 2, records of 6 and 4 digits.
TEST_F(RecordTextTest, ARecordTheSiteHoldsIsNotStoredAgainByAReimport) {
    for (const auto& [type, digits] : std::vector<std::pair<int, int>>{{5, 6}, {2, 4}}) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", " << digits << " digits");
        exec("DELETE FROM Door");
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        addDoor({.doorNo = "001", .address = "01", .readerType = type, .cardDigits = digits});
        const QString file = site.path("001damaged.txt");
        QFile::remove(file);
        const auto keep = [&](int first, int n, const QDateTime& from) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            for (int i = first; i < first + n; ++i) {
                const std::string r = ctlsim::layoutRecord(
                    {.card = std::to_string(2301 + i), .time = from.addSecs(61 * i), .kind = 'D'},
                    {.address = "01", .readerType = type, .cardDigits = digits, .count = 40 - i});
                f.write(QByteArray::fromStdString(r) + "\r\n");
            }
        };
        const QDateTime day1(QDate(2026, 3, 2), QTime(7, 50, 5));
        keep(0, 5, day1);
        {
            // One truly damaged: a digit of its card came as a letter.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            const std::string r = ctlsim::layoutRecord({.card = "9999", .time = day1, .kind = 'D'},
                                                       {.address = "01", .readerType = type, .cardDigits = digits});
            f.write(QByteArray::fromStdString(std::string(r).replace(6, 1, "x")) + "\r\n");
        }
        const ReimportOutcome first = ReimportRawRecords(file, SwipeSettings{});
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_EQ(first.stored, 5);
        EXPECT_EQ(first.held, 0);
        EXPECT_EQ(first.rejected, 1);
        for (int run = 0; run < 2; ++run) {
            const ReimportOutcome again = ReimportRawRecords(file, SwipeSettings{});
            ASSERT_TRUE(again.ok) << again.error.toStdString();
            EXPECT_EQ(again.stored, 0);
            EXPECT_EQ(again.held, 5);
            EXPECT_EQ(again.rejected, 1);
            EXPECT_EQ(again.heldLines,
                      (QStringList{"1: door 001 holds it already", "2: door 001 holds it already",
                                   "3: door 001 holds it already", "4: door 001 holds it already",
                                   "5: door 001 holds it already"}));
        }
        EXPECT_EQ(count("Access"), 5);
        // More kept on a later day: those are stored, the first five not again.
        keep(5, 4, day1.addDays(1));
        const ReimportOutcome later = ReimportRawRecords(file, SwipeSettings{});
        ASSERT_TRUE(later.ok) << later.error.toStdString();
        EXPECT_EQ(later.stored, 4);
        EXPECT_EQ(later.held, 5);
        EXPECT_EQ(later.rejected, 1);
        EXPECT_EQ(count("Access"), 9);
        EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(DISTINCT ID || \"Date\") FROM Access").toInt(), 9);
    }
}

// Swipes stored before the records they came from were kept beside them
// (a site the last release wrote, its event log kept or cleared): a file
// holding such a swipe's record and a second swipe of the card within the
// minute is re-imported. The event log tells the two apart where it holds
// the minute; where it was cleared nothing does, and neither is stored
// (both are named).
TEST_F(RecordTextTest, SwipesStoredWithoutTheirRecordsAreJudgedByTheEventLog) {
    addDoor({.doorNo = "001", .address = "01"});
    const QDateTime t(QDate(2024, 4, 2), QTime(8, 15, 5));
    const QString first = record("123456", t), second = record("123456", t.addSecs(40)).replace("0042", "0041");
    ASSERT_NE(first, second);
    const QString file = site.path("both.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(first.toLatin1() + "\r\n" + second.toLatin1() + "\r\n");
    f.close();
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "event log cleared" : "event log kept");
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        SwipeContext sc;
        QString date;
        int left = 0;
        ASSERT_TRUE(Module1::SaveRecord(sc, "001", "01", first, date, left).stored());
        exec("DELETE FROM AccessRecord");
        if (cleared) ASSERT_TRUE(ClearHistory(db()));
        const ReimportOutcome r = ReimportRawRecords(file, SwipeSettings{});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.stored, cleared ? 0 : 1);
        EXPECT_EQ(r.heldLines, cleared ? QStringList({"1: door 001 holds it already", "2: door 001 holds it already"})
                                       : QStringList({"1: door 001 holds it already"}));
        EXPECT_EQ(count("Access"), cleared ? 1 : 2);
    }
}

TEST_F(RecordTextTest, ReimportStopsWhenAskedAndReportsAnUnreadableFile) {
    addDoor({.doorNo = "001", .address = "01"});
    QFile f(site.path("many.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5; ++i)
        f.write(record("12345" + std::to_string(i), QDateTime(QDate(2024, 1, 1), QTime(1, i))).toLatin1() + "\r\n");
    f.close();
    int seen = 0;
    const ReimportOutcome r = ReimportRawRecords(site.path("many.txt"), {}, [&] { return ++seen > 3; });
    EXPECT_TRUE(r.stopped);
    EXPECT_LT(r.stored, 5);
    EXPECT_FALSE(ReimportRawRecords(site.path("none.txt"), {}).ok);
    // Run again, the file goes on after the line the stop left it at; a stop
    // is no crash, so no start names it.
    QStringList named;
    ASSERT_TRUE(kva::db::takeBackCutJobs(db(), {kRawReimportRoad}, &named));
    EXPECT_TRUE(named.isEmpty()) << named.join("|").toStdString();
    const ReimportOutcome again = ReimportRawRecords(site.path("many.txt"), {});
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.wentOnAfterLine, r.stored);
    EXPECT_EQ(again.earlierStored, r.stored);
    EXPECT_EQ(again.stored, 5 - r.stored);
    EXPECT_EQ(count("Access"), 5);
    EXPECT_EQ(count("History"), 5);
}

// A re-import a crash cut keeps the records it stored, each with the mark
// its transaction moved: the next start names the cut once, and the same
// file run again goes on after the last record stored, so every record is
// stored once, in Access and History alike, wherever the kill fell (in the
// second run too). While a run of the file is at work a second is refused.
TEST_F(RecordTextTest, AReimportCutByACrashGoesOnAfterTheCutWhenRunAgain) {
    addDoor({.doorNo = "001", .address = "01"});
    const QString file = site.path("raw.txt");
    constexpr int kRecords = 12;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QDateTime t0(QDate(2024, 6, 3), QTime(7, 0));
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray r = record("2000" + std::to_string(10 + i), t0.addSecs(60 * i)).toLatin1();
            // Both ways a line ends: the event export's frame and CR LF.
            f.write(i % 2 ? "\x02" + r + "\n\r" : r + "\r\n");
            if (i == 4) f.write(record("300000", t0, "09").toLatin1() + "\r\n");  // no such door
        }
    }
    auto cutNamed = [&] {
        QStringList named;
        EXPECT_TRUE(kva::db::takeBackCutJobs(db(), {kRawReimportRoad}, &named));
        return named;
    };
    auto once = [&](const char* table, const char* key) {
        return kva::db::scalar(db(), QString("SELECT COUNT(DISTINCT %1) FROM %2").arg(key, table)).toInt();
    };
    kva::test::KillPoint killer;
    for (const auto& [at, againAt] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {4, 0}, {9, 0}, {20, 0}, {9, 5}}) {
        SCOPED_TRACE(testing::Message() << at << "/" << againAt);
        exec("DELETE FROM Access");
        exec("DELETE FROM History");
        if (kva::db::tableExists(db(), "ResumeMark")) exec("DELETE FROM ResumeMark");
        ASSERT_TRUE(killer.run(at, [&] { ReimportRawRecords(file, {}); }));
        int stored = count("Access");
        EXPECT_EQ(count("History"), stored);
        if (againAt > 0) {
            // Killed again on its way on: the earlier part stays once.
            ASSERT_TRUE(killer.run(againAt, [&] { ReimportRawRecords(file, {}); }));
            EXPECT_GE(count("Access"), stored);
            stored = count("Access");
        }
        const QStringList named = cutNamed();
        if (stored > 0) {
            ASSERT_EQ(named.size(), 1);
            EXPECT_TRUE(named[0].contains(kRawReimportRoad)) << named[0].toStdString();
            EXPECT_TRUE(named[0].contains(QString("the %1 records it had stored stay").arg(stored)))
                << named[0].toStdString();
        } else {
            EXPECT_TRUE(named.isEmpty()) << named.join("|").toStdString();
        }
        EXPECT_TRUE(cutNamed().isEmpty());  // named once

        const ReimportOutcome r = ReimportRawRecords(file, {});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.earlierStored, stored);
        EXPECT_EQ(r.wentOnAfterLine > 0, stored > 0);
        EXPECT_EQ(r.stored, kRecords - stored);
        EXPECT_EQ(count("Access"), kRecords);
        EXPECT_EQ(once("Access", "ID"), kRecords);
        EXPECT_EQ(count("History"), kRecords);
        EXPECT_EQ(once("History", "History"), kRecords);
        // It ended: no mark is left to go on from or to name.
        EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(*) FROM ResumeMark").toInt(), 0);
        EXPECT_TRUE(cutNamed().isEmpty());
    }

    kva::db::ResumeMark running(db(), {kRawReimportRoad, kva::db::JobName::fileSource(QFileInfo(file).canonicalFilePath())});
    kva::db::ResumeMark::Place from;
    bool found = true;
    QString why;
    ASSERT_TRUE(running.start(&from, &found, &why)) << why.toStdString();
    EXPECT_FALSE(found);
    const ReimportOutcome second = ReimportRawRecords(file, {});
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.error.contains("already at work")) << second.error.toStdString();
    EXPECT_EQ(count("Access"), kRecords);
}

// ---------------------------------------------------------------- comma text

namespace {

// Another program's connection that takes the write lock only when no one
// holds it (it waits for none).
QSqlDatabase impatientConnection(const QString& name) {
    kva::test::ScopedBusyTimeout none(0);
    return kva::db::open(kva::db::databasePath(), name);
}

bool storeCollected(const QSqlDatabase& other) {
    return kva::db::exec(other, "INSERT INTO Access (ID, DoorNo, \"Date\", Status) VALUES ('999999', '001', "
                                "'2024-06-01 08:00:00', 'collected')");
}

// Every value of a table as one snapshot, row by row in key order (the
// records' counter left out).
QList<QStringList> tableSnapshot(const QString& table, const QString& order) {
    QList<QStringList> out;
    QString err;
    QList<QSqlRecord> all;
    EXPECT_TRUE(kva::db::selectRows(kva::db::connection(), "SELECT * FROM " + table + " ORDER BY " + order, {}, &all,
                                    &err))
        << err.toStdString();
    for (const auto& r : all) {
        QStringList l;
        for (int i = 0; i < r.count(); ++i)
            if (r.fieldName(i) != "serial") l << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
        out << l;
    }
    return out;
}

} // namespace


TEST_F(RecordTextTest, TableExportWritesTheCommaLayout) {
    exec("CREATE TABLE T3 (A TEXT, B TEXT, C TEXT)");
    exec("INSERT INTO T3 VALUES ('1', 'x', 'y')");
    exec("INSERT INTO T3 VALUES ('2', NULL, 'a,b')");
    const QString file = site.path("t3.txt");
    TableTextOutcome o = ExportTableText(db(), "T3", file, false);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 2);
    // A value holding a comma goes in quotes; the rest as it stands.
    EXPECT_EQ(fileBytes("t3.txt"), QByteArray("1,x,y,\r\n2, ,\"a,b\",\r\n"));
    EXPECT_EQ(o.notes, QStringList());
    EXPECT_EQ(o.unreadable, 0);
    o = ExportTableText(db(), "T3", file, true);  // appends, with the header
    EXPECT_TRUE(fileBytes("t3.txt").endsWith("\r\nA,B,C,\r\n1,x,y,\r\n2, ,\"a,b\",\r\n"));
    EXPECT_FALSE(ExportTableText(db(), "T3", "", false).ok);
}

// A file that holds PINs or passwords, and the folders made for it, are
// their owner's only under the usual umask; other exports keep the umask's
// modes.
TEST_F(RecordTextTest, ExportsHoldingPinsAreTheOwnersOnlyWhateverTheUmask) {
    addEmployee("100001", "Ann", "E1");
    exec("UPDATE Employee SET \"Password\" = '4321'");
    exec("INSERT INTO Department (Dep) VALUES ('Yard')");
    const mode_t oldMask = ::umask(022);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{oldMask};
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    auto table = [this](const char* name) {
        return [this, name](const QString& path) {
            const TableTextOutcome o = ExportTableText(db(), name, path, true);
            return o.ok ? QString() : o.error;
        };
    };
    auto grid = [this](const char* sql, int format) {
        return [this, sql, format](const QString& path) {
            kva::Recordset rs;
            if (!rs.Open(db(), sql)) return rs.lastError();
            const kva::ExportResult r = kva::ExportRs(rs, path, format, true);
            return r.ok ? QString() : r.error;
        };
    };
    const struct {
        const char* what;
        std::function<QString(const QString&)> write;
        const char* folder;  // made by the export, or "" for the site folder
        const char* file;
        int mode, folderMode;
    } cases[] = {
        {"employee table", table("Employee"), "pins/new", "emp.txt", 0600, 0700},
        {"door table", table("Door"), "", "door.txt", 0600, -1},
        {"department table", table("Department"), "plain/new", "dep.txt", 0644, 0755},
        {"employees with PINs, workbook", grid("SELECT Name, ID, \"Password\" FROM Employee", 43), "", "emp.xlsx",
         0600, -1},
        {"employees with PINs, CSV", grid("SELECT Name, ID, \"Password\" FROM Employee", 6), "", "emp.csv", 0600, -1},
        {"employees without PINs, CSV", grid("SELECT Name, ID FROM Employee", 6), "", "names.csv", 0644, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = *c.folder ? site.path(c.folder) : site.path("");
        const QString path = QDir(folder).filePath(c.file);
        ASSERT_EQ(c.write(path), QString());
        EXPECT_EQ(modeOf(path), c.mode);
        if (c.folderMode >= 0) {
            EXPECT_EQ(modeOf(folder), c.folderMode);
            EXPECT_EQ(modeOf(QFileInfo(folder).absolutePath()), c.folderMode);  // every folder it made
        }
    }
    // An older file that holds PINs loses the others' bits when appended to.
    const QString old = site.path("old.txt");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(ExportTableText(db(), "Employee", old, false).ok);
    EXPECT_EQ(modeOf(old), 0600);
}

TEST_F(RecordTextTest, LegacyCodePageExportReadsBack) {
    addEmployee("100001", "王小明", "E1");
    const QString file = site.path("big5.txt");
    ASSERT_TRUE(ExportTableText(db(), "Employee", file, false, true).ok);
    EXPECT_TRUE(fileBytes("big5.txt").contains(kva::encodeLegacy("王小明")));
    EXPECT_FALSE(fileBytes("big5.txt").contains(QString("王小明").toUtf8()));
    exec("DELETE FROM Employee");
    ASSERT_TRUE(ImportTableText(db(), "Employee", file, false).ok);
    EXPECT_EQ(rows("SELECT Name FROM Employee WHERE ID = '100001'").value(0).value(0).toString(), "王小明");
}

TEST_F(RecordTextTest, EmployeeImportAddsNewPeopleOnceWithTheirGroup) {
    addEmployee("00001234", "Old");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00001234', '3')");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000088', '3')");
    // A spreadsheet's lines: each as long as its cells.
    const QByteArray text =
        "E1,1234,Known\r\n"                          // present once padded: held, no Encode row
        "E2,77,Bea,Dep,1111\r\n"                     // short: valid from today to 2100/12/31
        "E3,1234567890,Cy,Dep,2222,,2024/01/02,2024/01/03,,C1\r\n"  // cut to 8; DisableDate empty stays unset
        "E4,99,Di,Dep,3333,,2024/01/02,2024/01/03,2025/01/01,x,y,z\r\n"  // too many fields
        "E5,55,Ed,Dep,4444,,not a date\r\n"
        "E6,88,Fay,Dep,5555\r\n"                     // in group 3 already (another program's row): stays so
        "\r\n";
    QFile f(site.path("emp.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const TableTextOutcome o = ImportTableText(db(), "Employee", site.path("emp.txt"), false, 8);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 3);
    EXPECT_EQ(o.held, 1);
    EXPECT_EQ(o.skipped, 1);
    EXPECT_EQ(o.rejected, 2);
    ASSERT_EQ(o.notes.size(), 2);
    EXPECT_TRUE(o.notes[0].startsWith("line 4:"));
    EXPECT_TRUE(o.notes[1].startsWith("line 5:"));
    const auto bea = rows("SELECT EmpID, Startdate, EnableDate, DisableDate FROM Employee WHERE ID = '00000077'");
    ASSERT_EQ(bea.size(), 1);
    EXPECT_EQ(bea[0].value(1).toString(), "2024-06-01 00:00:00");
    EXPECT_EQ(bea[0].value(2).toString(), "2024-06-01 00:00:00");
    EXPECT_EQ(bea[0].value(3).toString(), "2100-12-31 00:00:00");
    const auto cy = rows("SELECT Startdate, DisableDate FROM Employee WHERE ID = '34567890'");
    ASSERT_EQ(cy.size(), 1);
    EXPECT_EQ(cy[0].value(0).toString(), "2024-01-02 00:00:00");
    EXPECT_TRUE(cy[0].value(1).isNull());
    EXPECT_EQ(rows("SELECT TGNo FROM Encode WHERE ID = '00001234'").size(), 1);
    EXPECT_EQ(rows("SELECT TGNo FROM Encode WHERE ID IN ('00000077', '34567890') AND TGNo = '1'").size(), 2);
    EXPECT_EQ(rows("SELECT Name FROM Employee WHERE ID = '00001234'")[0].value(0).toString(), "Old");
    // A card has one group: the one it had stays, no second comes.
    const auto fay = rows("SELECT TGNo FROM Encode WHERE ID = '00000088'");
    ASSERT_EQ(fay.size(), 1);
    EXPECT_EQ(fay[0].value(0).toString(), "3");
}

// A card has one group: a line of the Encode table that would give a card a
// second is refused and named; the same group again is passed over.
TEST_F(RecordTextTest, AnImportGivesNoCardASecondGroup) {
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000077', '1')");
    QFile f(site.path("enc.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("00000077,2\r\n00000055,4\r\n00000055,4\r\n00000055,5\r\n00000077,1\r\n");
    f.close();
    const TableTextOutcome o = ImportTableText(db(), "Encode", site.path("enc.txt"), false);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 1);
    EXPECT_EQ(o.held, 2);
    EXPECT_EQ(o.skipped, 0);
    EXPECT_EQ(o.rejected, 2);
    ASSERT_EQ(o.notes.size(), 2);
    EXPECT_TRUE(o.notes[0].startsWith("line 1: card 00000077 is in group 1 already")) << o.notes[0].toStdString();
    EXPECT_TRUE(o.notes[1].startsWith("line 4: card 00000055 is in group 4 already")) << o.notes[1].toStdString();
    const auto groups = rows("SELECT ID || ':' || TGNo FROM Encode ORDER BY ID");
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].value(0).toString(), "00000055:4");
    EXPECT_EQ(groups[1].value(0).toString(), "00000077:1");
}

TEST_F(RecordTextTest, TableExportImportRoundTripsAndAStoppedImportChangesNothing) {
    addDoor({.doorNo = "001"});
    addDoor({.doorNo = "002", .address = "02"});
    addEmployee("100001", "Ann", "E1", "Sales", "", "2024-01-01 00:00:00", "2030-12-31 00:00:00");
    addEmployee("100002", "Bo", QString(), "Ops");
    addSwipe("100001", QDateTime(QDate(2024, 1, 2), QTime(8, 0)), "Legal Access");
    addSwipe("100002", QDateTime(QDate(2024, 1, 2), QTime(9, 30, 5)), "Door Held Open", "002");
    const auto employees = tableSnapshot("Employee", "ID");
    const auto swipes = tableSnapshot("Access", "\"Date\"");
    ASSERT_TRUE(ExportTableText(db(), "Employee", site.path("e.txt"), false).ok);
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("a.txt"), false).ok);
    exec("DELETE FROM Employee");
    exec("DELETE FROM Access");
    exec("DELETE FROM Encode");

    // Stopped half-way: rolled back, the site as it was.
    int lines = 0;
    TableTextOutcome stopped = ImportTableText(db(), "Access", site.path("a.txt"), false, 0, [&] { return ++lines > 1; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(count("Access"), 0);

    TableTextOutcome e = ImportTableText(db(), "Employee", site.path("e.txt"), false);
    TableTextOutcome a = ImportTableText(db(), "Access", site.path("a.txt"), false);
    ASSERT_TRUE(e.ok && a.ok) << e.error.toStdString() << a.error.toStdString();
    EXPECT_EQ(e.rows, 2);
    EXPECT_EQ(a.rows, 2);
    EXPECT_EQ(tableSnapshot("Employee", "ID"), employees);
    EXPECT_EQ(tableSnapshot("Access", "\"Date\""), swipes);
}

// Values real sites hold, through the comma text and back. Blanks around a
// value are data; a line break (in the middle and at the end) and a value of
// one blank come back in quotes. Characters the legacy code page lacks are
// written as "?", and the export counts the row and names it.
TEST_F(RecordTextTest, TableTextRoundTripsAwkwardValuesAndListsWhatItCannotCarry) {
    const struct {
        const char* what;
        QString name, department;
        bool legacy;
        QString back;     // Name|Department of card 200002 read back; empty: no such row
        QString listed;   // the export's one note holds it; empty: no note
        QStringList refused;  // the import's notes start so
    } cases[] = {
        {"blanks around", " Padded ", "Ops ", false, " Padded |Ops ", "", {}},
        {"a department of one blank", "Ann", " ", false, "Ann| ", "", {}},
        {"a line break", "Conv\r\nBreak", "D", false, "Conv\r\nBreak|D", "", {}},
        {"a line break at the end", "Conv\r\n", "D", false, "Conv\r\n|D", "", {}},
        {"a name over 77 lines", QString("Ann\r\n").repeated(76) + "Lee", "D", false,
         QString("Ann\r\n").repeated(76) + "Lee|D", "", {}},
        // What follows the line break reads as a person of its own.
        {"a line break before a card", "Ann\r\n12,300099,Bo", "D", false, "Ann\r\n12,300099,Bo|D", "", {}},
        {"line feeds alone", "\nConv\n\nBreak", "D\r\r\n", false, "\nConv\n\nBreak|D\r\r\n", "", {}},
        {"outside the code page, in UTF-8", "Zoë 😀 𠀀", "Ops", false, "Zoë 😀 𠀀|Ops", "", {}},
        {"outside the code page, in it", "Zoë 😀 𠀀", "Ops", true, "Zo? ? ?|Ops",
         "Name holds characters BIG5 lacks, written as \"?\": 1 row (2); row 2: \"Zoë 😀 𠀀\"", {}},
        {"inside the code page, in it", "王小明 ", " 總務", true, "王小明 | 總務", "", {}},
        // Its bytes in the code page are UTF-8 too, which the import takes a
        // line for.
        {"in the code page, read as UTF-8", "簡禮", "Ops", true, "²§|Ops",
         "text in BIG5 whose bytes read back as other text in UTF-8: 1 row (2); row 2: \"E2,200002,簡禮,Ops, , , , , , ,\"",
         {}},
    };
    const QString file = site.path("emp.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        QFile::remove(file);
        addEmployee("200001", "Before", "E1", "Ops");
        addEmployee("200002", c.name, "E2", c.department);
        addEmployee("200003", "After", "E3", "Ops");
        const TableTextOutcome out = ExportTableText(db(), "Employee", file, false, c.legacy);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.rows, 3);
        EXPECT_EQ(out.notes, c.listed.isEmpty() ? QStringList() : QStringList{c.listed})
            << out.notes.join("\n").toStdString();
        EXPECT_EQ(out.unreadable, c.listed.isEmpty() ? 0 : 1);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        const TableTextOutcome in = ImportTableText(db(), "Employee", file, false);
        ASSERT_TRUE(in.ok) << in.error.toStdString();
        EXPECT_EQ(in.rejected, c.refused.size()) << in.notes.join(" / ").toStdString();
        for (int i = 0; i < c.refused.size() && i < in.notes.size(); ++i)
            EXPECT_TRUE(in.notes[i].startsWith(c.refused[i])) << in.notes[i].toStdString();
        const auto person = rows("SELECT Name, Department FROM Employee WHERE ID = '200002'");
        QString back;
        for (const QSqlRecord& r : person)
            back = r.value(0).toString() + "|" + (r.value(1).isNull() ? "<null>" : r.value(1).toString());
        EXPECT_EQ(back.toStdString(), c.back.toStdString());
        // The rows around it come back whole.
        EXPECT_EQ(rows("SELECT Name FROM Employee WHERE ID IN ('200001', '200003') AND Department = 'Ops'").size(), 2);
        EXPECT_EQ(count("Employee"), 3);
    }

    // A swipe's texts come back with their blanks: the attendance program
    // finds its corrections by their status, trailing blank and all.
    addDoor({.doorNo = "001"});
    addSwipe("200001", QDateTime(QDate(2024, 1, 2), QTime(8, 0)), "Re-submit card ");
    exec("UPDATE Access SET Name = ' Padded ', CarNo = ' Dep'");
    const QString swipe = "SELECT ID || '|' || Name || '|' || Status || '|' || CarNo FROM Access";
    ASSERT_EQ(rows(swipe).size(), 1);
    const QString before = rows(swipe)[0].value(0).toString();
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("a.txt"), false).ok);
    exec("DELETE FROM Access");
    const TableTextOutcome in = ImportTableText(db(), "Access", site.path("a.txt"), false);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    ASSERT_EQ(rows(swipe).size(), 1);
    EXPECT_EQ(rows(swipe)[0].value(0).toString().toStdString(), before.toStdString());
}

// Quotes, tabs, commas and line breaks as sites and older databases hold
// them (names, departments, PINs, door descriptions), through the comma text
// into a site that has none of these rows: every row of the door, employee
// and swipe tables comes back as it was, and the export names none. A value
// that needs no quotes is written as it stands, as the programs that split
// the layout at every comma read it.
TEST_F(RecordTextTest, SwipeEmployeeAndDoorTablesComeBackWholeWithQuotesTabsCommasAndLineBreaks) {
    const struct {
        const char* door;
        QString description;
    } doors[] = {{"001", "\"Lobby\" door"}, {"002", "Side\tdoor"}, {"003", "Back, east"}, {"004", "\"Yard\""}};
    for (const auto& d : doors) addDoor({.doorNo = d.door, .description = d.description});
    const struct {
        const char* card;
        QString name, empId, department, pin;
    } people[] = {
        {"100001", "\"Ace\" Lee", "\"E1", "\"Sales\"", "\"123"},
        {"100002", "Lee, Ann", "E2", "R\tD", " "},
        {"100003", "Lee \"Ann\"", "E3", "Night\r\nshift", "\"\""},
        {"100004", "\"", "E4", "\"Ace, Lee", "12,3"},
        {"100005", "Plain", "E5", "Ops", "1234"},
    };
    const QDateTime t0(QDate(2024, 1, 2), QTime(8, 0));
    int n = 0;
    for (const auto& p : people) {
        addEmployee(p.card, p.name, p.empId, p.department);
        exec("UPDATE Employee SET \"Password\" = ? WHERE ID = ?", {p.pin, p.card});
        for (const auto& d : doors)
            exec("INSERT INTO Access (ID, EmpID, Name, DoorNo, DoorDsc, \"Date\", Status, CarNo) VALUES (?, ?, ?, ?, ?, "
                 "?, 'Legal Access', ?)",
                 {p.card, p.empId, p.name, d.door, d.description, kva::schema::dateText(t0.addSecs(++n)),
                  p.department});
    }
    const QStringList tables{"Door", "Employee", "Access"};
    const QStringList orders{"DoorNo", "ID", "\"Date\""};
    QList<QList<QStringList>> before;
    for (int i = 0; i < tables.size(); ++i) {
        before << tableSnapshot(tables[i], orders[i]);
        const TableTextOutcome out = ExportTableText(db(), tables[i], site.path(tables[i] + ".txt"), false);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.notes, QStringList());
        EXPECT_EQ(out.unreadable, 0);
    }
    ASSERT_EQ(before[2].size(), 20);
    // Written as the layout always wrote them where they need no quotes.
    EXPECT_TRUE(fileBytes("Door.txt").startsWith("001,\"Lobby\" door,")) << fileBytes("Door.txt").constData();
    EXPECT_TRUE(fileBytes("Door.txt").contains("\n002,Side\tdoor,"));
    EXPECT_TRUE(fileBytes("Employee.txt").contains("\"\"\"E1\",100001,\"Ace\" Lee,\"\"\"Sales\"\"\",\"\"\"123\","))
        << fileBytes("Employee.txt").constData();
    EXPECT_TRUE(fileBytes("Employee.txt").contains("\nE5,100005,Plain,Ops,1234,"));
    for (const QString& t : tables) exec("DELETE FROM " + t);
    exec("DELETE FROM Encode");
    for (int i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(tables[i].toStdString());
        const TableTextOutcome in = ImportTableText(db(), tables[i], site.path(tables[i] + ".txt"), false);
        ASSERT_TRUE(in.ok) << in.error.toStdString();
        EXPECT_EQ(in.rejected, 0) << in.notes.join(" / ").toStdString();
        EXPECT_EQ(in.rows, before[i].size());
        EXPECT_EQ(tableSnapshot(tables[i], orders[i]), before[i]);
    }
}

// What the layout still cannot carry is named by the export before the file
// is relied on: each kind with how many rows and which, however many rows of
// another kind come first (a NUL, which no text of a file holds; swipes of a
// door the site no longer has, which the import refuses). The import then
// refuses exactly those rows.
TEST_F(RecordTextTest, AnExportCountsAndNamesEachKindOfRowThatDoesNotReadBack) {
    addDoor({.doorNo = "001"});
    const QDateTime t0(QDate(2024, 1, 2), QTime(8, 0));
    for (int i = 1; i <= 70; ++i)
        exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status, Name) VALUES ('100001', ?, ?, 'ok', ?)",
             {i <= 60 ? "009" : "001", kva::schema::dateText(t0.addSecs(i)),
              i == 65 || i == 68 ? QString("A") + QChar(0) + "nn" : QString("Ann")});
    // A row of as many lines as its value holds reads back; one of more
    // bytes than the import holds as one row does not, nor a date of a year
    // it reads no date of.
    const QString longPart(600000, u'x');
    const QString lines[] = {QString(64, u'\n'), longPart + "\n" + longPart};
    for (const QString& name : lines)
        exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status, Name) VALUES ('100001', '001', ?, 'ok', ?)",
             {kva::schema::dateText(t0.addSecs(name.size())), name});
    exec("INSERT INTO Access (ID, DoorNo, \"Date\", Status, Name) VALUES ('100001', '001', '0099-01-01 08:00:00', "
         "'ok', 'Ann')");
    const QString file = site.path("a.txt");
    const TableTextOutcome out = ExportTableText(db(), "Access", file, false);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.rows, 73);
    EXPECT_EQ(out.unreadable, 64);
    EXPECT_EQ(out.notes, (QStringList{
                             "DoorNo names a door this site does not have: 60 rows (1-60); row 1: \"door 009 is no "
                             "door of this site\"",
                             "Name holds a control character the import refuses (a NUL): 2 rows (65, 68); row 65: "
                             "\"A<NUL>nn\"",
                             // Shown by its first 40 characters.
                             "longer than the 1048576 bytes the import reads as one row: 1 row (72); row 72: "
                             "\"72,100001, ,\"" + QString(27, u'x') + "\"",
                             "Date is no date and time: 1 row (73); row 73: \"Date \"0099/01/01 08:00:00\" is no date "
                             "and time\"",
                         }))
        << out.notes.join("\n").toStdString();
    exec("DELETE FROM Access");
    const TableTextOutcome in = ImportTableText(db(), "Access", file, false);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    // The name of 64 line breaks among them, whole.
    EXPECT_EQ(in.rows, 9);
    EXPECT_EQ(rows("SELECT Name FROM Access WHERE Name = ?", {QString(64, u'\n')}).size(), 1);
    // The long row once, by its lines, and the old date's.
    EXPECT_EQ(in.rejected, 64) << in.notes.join("\n").toStdString();
    EXPECT_TRUE(in.notes.contains("lines 136-137: longer than 1048576 bytes")) << in.notes.join("\n").toStdString();
}

// A spreadsheet's staff list imports as the spreadsheet saved it: a row with
// fewer fields than the table (each person valid from today to 2100/12/31,
// in group 1), a value in quotes whole with its commas and line breaks
// (though what follows a line break reads as a row), a blank last column, a
// program that stops padding blank cells after row 16. A last line without
// the line end the others have is named, not stored. A row an earlier export
// cut with a line break inside a value is refused with its rest, naming its
// line and card; a whole row of the file's width after it is no rest of it,
// and is stored.
TEST_F(RecordTextTest, ASpreadsheetStaffListImportsAndAnEarlierExportsCutRowIsRefusedWithItsRest) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const qsizetype columns = kva::db::columnNames(db(), "Employee").size();
    // An earlier export's line from the department on: each field with its comma.
    auto from = [&](const QString& department) { return department + "," + QString(" ,").repeated(columns - 4); };
    const QByteArray whole = ("E3,200003,After," + from("Ops") + "\r\n").toUtf8();
    // Ten columns, the last (ClassID) blank: each line ends in its comma.
    const QByteArray tenColumns = "S1,300001,Ann,\"Sales, North\",1111,,2024/01/01,2024/01/01,2030/12/31,\r\n"
                                  "S2,300002,Bo,Ops,2222,,2024/01/01,2024/01/01,2030/12/31,\r\n"
                                  "S3,300003,Cy,\"Sales, North\",3333,,2024/01/01,2024/01/01,2030/12/31,\r\n"
                                  "S4,300004,Di,Ops,4444,,2024/01/01,2024/01/01,2030/12/31,\r\n"
                                  "S5,300005,Ed,Ops,5555,,2024/01/01,2024/01/01,2030/12/31,\r\n";
    // Six columns, PhotoPath blank: padded to row 16, not after.
    QByteArray unpadded;
    QStringList twenty;
    // The same, each row ending in its comma (PhotoPath an empty text): rows
    // 17-20 one field shorter than the rest, each a row.
    QByteArray unpaddedCommas;
    for (int i = 1; i <= 20; ++i) {
        unpadded += QString("S%1,3001%2,N%1,Ops,%1%3\r\n").arg(i).arg(i, 2, 10, QChar('0')).arg(i <= 16 ? "," : "").toUtf8();
        unpaddedCommas +=
            QString("S%1,3001%2,N%1,Ops,%1,%3\r\n").arg(i).arg(i, 2, 10, QChar('0')).arg(i <= 16 ? "," : "").toUtf8();
        twenty << QString("S%1|N%1|Ops").arg(i);
    }
    const struct {
        const char* what;
        QByteArray file;
        QStringList stored;   // EmpID|Name|Department of the people stored, by card
        QStringList refused;  // the import's notes begin so
    } cases[] = {
        {"a staff list of four columns",
         "S1,300001,Ann Lee,Sales\r\nS2,300002,\"Lee, Bo\",Ops\r\nS3,300003,Cy,Ops\nS4,300004,Di,Ops\r\n"
         "S5,300005,Ed,\"R&D, East\"\r\n",
         {"S1|Ann Lee|Sales", "S2|Lee, Bo|Ops", "S3|Cy|Ops", "S4|Di|Ops", "S5|Ed|R&D, East"},
         {}},
        {"a list quoting every text", "\"S1\",300001,\"Ann Lee\",\"Sales\"\r\n\"S2\",300002,\"\",\"Ops\"\r\n",
         {"S1|Ann Lee|Sales", "S2||Ops"}, {}},
        // Its last line may have been cut inside its last field ("Op" of "Ops").
        {"a list without a final line break", "S1,300001,Ann Lee,Sales\r\nS2,300002,Bo,Ops\r\nS3,300003,Cy,Ops",
         {"S1|Ann Lee|Sales", "S2|Bo|Ops"},
         {"line 3: the file ends in this line without the line end its other lines have: the line may have been cut "
          "inside its last field (\"Ops\"), and nothing tells; nothing of the row is stored"}},
        {"a blank last column and quoted commas", tenColumns,
         {"S1|Ann|Sales, North", "S2|Bo|Ops", "S3|Cy|Sales, North", "S4|Di|Ops", "S5|Ed|Ops"}, {}},
        {"padding that stops after row 16", unpadded, twenty, {}},
        {"padding that stops after row 16, every row ending in its comma", unpaddedCommas, twenty, {}},

        {"a name over lines whose rest reads as a row",
         "S1,300001,\"Chen Wei\r\nmobile,0912345678,home\",Sales\r\nS2,300002,Bo,Ops\r\n",
         {"S1|Chen Wei\r\nmobile,0912345678,home|Sales", "S2|Bo|Ops"}, {}},
        // Read in quotes one person; read as they stand, two, the second
        // a card of the first's name: neither is stored.
        {"a name over lines, each line a whole row as it stands",
         "S1,300001,\"Chen,a,b,c,d,e,f,\r\nS9,300099,Bo\",Ops,1111,p1,2024/01/01,2024/01/01,2030/12/31,\r\n"
         "S2,300002,Bo,Ops,2222,p2,2024/01/01,2024/01/01,2030/12/31,\r\n",
         {"S2|Bo|Ops"},
         {"line 1: card 300001: Name of line 1 begins a value in quotes that line 2 ends",
          "line 2: card 300099: Name of line 1 begins a value in quotes that line 2 ends"}},
        {"a short line with a card that is none, before whole ones",
         "S1,30000X,Ann,Sales\r\nS2,300002,Bo,Ops\r\nS3,300003,Cy,Ops\r\n", {"S2|Bo|Ops", "S3|Cy|Ops"},
         {"line 1: card number \"30000X\" is not digits"}},
        {"an earlier export's row cut in its name",
         ("E1,200001,Before," + from("Ops") + "\r\nE2,200002,Conv\r\nBreak," + from("D") + "\r\n").toUtf8() + whole,
         {"E1|Before|Ops", "E3|After|Ops"},
         {"line 2: card 200002: the row ends before its last field",
          "line 3: the rest of the row of line 2 (card 200002), cut by a line break inside a value"}},
        {"an earlier export's row cut twice, in its department",
         ("E2,200002,Conv,D1\r\nD2\r\nD3," + from("").mid(1) + "\r\n").toUtf8() + whole, {"E3|After|Ops"},
         {"line 1: card 200002: the row ends", "line 2: the rest of the row of line 1", "line 3: the rest"}},
        // Among lines that end in their comma, as an export writes them, a
        // short line without it is a row a line break cut; the whole rows of
        // the file's width around it are rows of their own, stored.
        {"a short line before a whole row", "S1,300001,Ann\r\n" + whole + QByteArray(whole).replace("E3,200003", "E4,200004"),
         {"E3|After|Ops", "E4|After|Ops"},
         {"line 1: card 300001: the row ends before its last field, with no comma after the one it ends in"}},
        {"a short line between whole rows", whole + "S2,300002,Short Line,Dep\r\n" +
                                                QByteArray(whole).replace("E3,200003", "E4,200004"),
         {"E3|After|Ops", "E4|After|Ops"},
         {"line 2: card 300002: the row ends before its last field, with no comma after the one it ends in"}},
        {"a short line between a spreadsheet's whole rows",
         "S1,300001,Ann,Ops,1111,,2024/01/01,2024/01/01,2030/12/31,1\r\nS2,300002,Short Line,Dep\r\n"
         "S3,300003,Cy,Ops,3333,,2024/01/01,2024/01/01,2030/12/31,1\r\n",
         {"S1|Ann|Ops", "S2|Short Line|Dep", "S3|Cy|Ops"}, {}},
        {"a short line ending in its comma between whole rows", whole + "S2,300002,Short Line,Dep,\r\n" +
                                                                     QByteArray(whole).replace("E3,200003", "E4,200004"),
         {"E3|After|Ops", "E4|After|Ops", "S2|Short Line|Dep"}, {}},
        {"an earlier export's row cut in its name, its rest holding a comma",
         whole + "E5,200005,Ann\r\nLee, Jr," + from("Ops").toUtf8() + "\r\n" +
             QByteArray(whole).replace("E3,200003", "E4,200004"),
         {"E3|After|Ops", "E4|After|Ops"},
         {"line 2: card 200005: the row ends before its last field",
          "line 3: the rest of the row of line 2 (card 200005), cut by a line break inside a value"}},
        // A bad line among the staff, blank lines at the end: no cut row.
        {"a short line before one with a card that is none",
         "S1,300001,Ann,Sales\r\nS2,30000X,Bo,Ops\r\nS3,300003,Cy,Ops\r\n\r\n\r\n", {"S1|Ann|Sales", "S3|Cy|Ops"},
         {"line 2: card number \"30000X\" is not digits"}},
        // Last: the short rows' dates are looked at below.
        {"short rows ending in their comma around whole ones",
         "E1,300005,Ann,Ops,1111,,2024/01/01,2024/01/01,2030/12/31,\r\nE2,300001,Bob,Sales,\r\n"
         "E3,300003,Cy,Ops,3333,,2024/01/01,2024/01/01,2030/12/31,\r\nE4,300004,Di,Ops,\r\n",
         {"E2|Bob|Sales", "E3|Cy|Ops", "E4|Di|Ops", "E1|Ann|Ops"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        QFile f(site.path("staff.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        const TableTextOutcome in = ImportTableText(db(), "Employee", site.path("staff.csv"), false, 6);
        ASSERT_TRUE(in.ok) << in.error.toStdString();
        EXPECT_EQ(in.rows, c.stored.size());
        EXPECT_EQ(in.rejected, c.refused.size()) << in.notes.join(" / ").toStdString();
        for (int i = 0; i < c.refused.size() && i < in.notes.size(); ++i)
            EXPECT_TRUE(in.notes[i].startsWith(c.refused[i])) << in.notes[i].toStdString();
        QStringList stored;
        for (const QSqlRecord& r : rows("SELECT EmpID, Name, Department FROM Employee ORDER BY ID"))
            stored << r.value(0).toString() + "|" + r.value(1).toString() + "|" +
                          (r.value(2).isNull() ? "<null>" : r.value(2).toString());
        EXPECT_EQ(stored, c.stored);
    }
    // The short rows: valid from today to 2100/12/31, in group 1.
    const auto ann = rows("SELECT Startdate, EnableDate, DisableDate, TGNo FROM Employee JOIN Encode USING (ID) "
                          "WHERE ID = '300001'");
    ASSERT_EQ(ann.size(), 1);
    EXPECT_EQ(ann[0].value(0).toString(), "2024-06-01 00:00:00");
    EXPECT_EQ(ann[0].value(1).toString(), "2024-06-01 00:00:00");
    EXPECT_EQ(ann[0].value(2).toString(), "2100-12-31 00:00:00");
    EXPECT_EQ(ann[0].value(3).toString(), "1");
    const auto di = rows("SELECT Startdate, DisableDate FROM Employee WHERE ID = '300004'");
    ASSERT_EQ(di.size(), 1);
    EXPECT_EQ(di[0].value(0).toString() + " " + di[0].value(1).toString(), "2024-06-01 00:00:00 2100-12-31 00:00:00");

    // A door list's description over two lines, the second reading as a door.
    QFile f(site.path("doors.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("101,\"Gate\r\n7,north side\",1,01\r\n102,Yard,1,02\r\n");
    f.close();
    const TableTextOutcome in = ImportTableText(db(), "Door", site.path("doors.csv"), false);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.rejected, 0) << in.notes.join(" / ").toStdString();
    EXPECT_EQ(rows("SELECT DoorNo || '|' || Description || '|' || Channel || '|' || Address FROM Door ORDER BY DoorNo")
                  .size(),
              2);
    EXPECT_EQ(rows("SELECT Description FROM Door WHERE DoorNo = '101'")[0].value(0).toString(),
              "Gate\r\n7,north side");
    EXPECT_TRUE(rows("SELECT DoorNo FROM Door WHERE DoorNo = '7'").isEmpty());
}

// Lists as a spreadsheet saves them where the comma is the decimal sign,
// with semicolons between fields (made by a spreadsheet program: see
// fixtures/README.md): refused whole, no card or door made up of their
// values' halves. A list whose writer stopped inside its last row (a file,
// or a pipe whose writer is killed) stores every whole row and names the
// cut one; lines another program appends while the import runs are not
// stored.
TEST_F(RecordTextTest, ASemicolonListIsRefusedWholeAndACutLastRowIsNamed) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const QString fixtures = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/";
    const struct {
        const char* file;
        const char* table;
    } semicolons[] = {{"staff-semicolon-decimal.csv", "Employee"},
                      {"staff-semicolon-quoted.csv", "Employee"},
                      {"staff-semicolon-multiline.csv", "Employee"},
                      {"doors-semicolon.csv", "Door"}};
    for (const auto& c : semicolons) {
        SCOPED_TRACE(c.file);
        const TableTextOutcome in = ImportTableText(db(), c.table, fixtures + c.file, false, 6);
        EXPECT_FALSE(in.ok);
        EXPECT_TRUE(in.error.contains("fields separated by semicolons, not commas")) << in.error.toStdString();
        EXPECT_EQ(in.rows, 0);
        EXPECT_EQ(count("Employee") + count("Encode") + count("Door"), 0);
    }

    const QByteArray whole = "E1,300001,Chen,Ops\r\nE2,300002,\"Bo, Li\",Sales\r\n";
    const QStringList cutNote{"line 3: the file ends inside this line (no line end, 2 fields where the file's rows "
                              "have 4); nothing of the row is stored"};
    auto stored = [&] {
        QStringList ids;
        for (const QSqlRecord& r : rows("SELECT ID FROM Employee ORDER BY ID")) ids << r.value(0).toString();
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        return ids;
    };
    // A file.
    const QString path = site.path("cut.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole + "E3,3000");
    f.close();
    TableTextOutcome in = ImportTableText(db(), "Employee", path, false, 6);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.notes, cutNote);
    EXPECT_EQ(stored(), (QStringList{"300001", "300002"}));

    // A pipe whose writer is killed inside the row.
    const QString pipe = site.path("cut.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess writer;
    writer.start("/bin/sh", {"-c", "exec > \"$0\"; cat \"$1\"; kill -KILL $$", pipe, path});
    ASSERT_TRUE(writer.waitForStarted());
    in = ImportTableText(db(), "Employee", pipe, false, 6);
    ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.notes, cutNote);
    EXPECT_EQ(stored(), (QStringList{"300001", "300002"}));

    // Another program appends while the rows are stored: a person, and the
    // rest of a name in quotes begun on the file's last line.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole + "E3,300003,\"Chen\r\n");
    f.close();
    bool appended = false;
    const qint64 size = f.size();
    in = ImportTableText(db(), "Employee", path, false, 6, {}, [&](qint64 at, qint64) {
        if (appended || at <= size) return;
        appended = true;
        QFile more(path);
        ASSERT_TRUE(more.open(QIODevice::Append));
        more.write("Wei\",Ops\r\nE9,300099,Nine,Ops\r\n");
    });
    EXPECT_TRUE(appended);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.notes, QStringList{"line 3: the file ends inside a value in quotes begun on line 3; nothing of the "
                                    "row is stored"});
    EXPECT_EQ(stored(), (QStringList{"300001", "300002"}));
}

// Lists a spreadsheet program saved with semicolons, tabs or "|" between
// their fields, an hours cell in the decimal-comma form among them (made by
// LibreOffice: see fixtures/README.md), bare, under a title, over a total, or
// with a one-cell row: refused whole, naming the file and the separator, and
// no card or door made of a value's halves is stored. Lists saved with
// commas and pasted one after another are stored row by row, in any order.
TEST_F(RecordTextTest, AListSavedWithAnotherSeparatorIsRefusedWholeWhateverOddRowsItHolds) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const QString fixtures = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/";
    QStringList lists;
    for (const char* sep : {"semicolon", "tab", "pipe"})
        for (const char* kind : {"", "-title", "-bare-title", "-total"})
            lists << QString("hours-%1%2.%3").arg(sep, kind, QString(sep) == "semicolon" ? "csv" : "txt");
    lists << "hours-semicolon-twenty.csv" << "hours-semicolon-twenty-unpadded.csv" << "doors-hours-semicolon.csv"
          << "doors-hours-tab.txt" << "doors-hours-pipe.txt";
    // Made by hand: tabs and "|", each line end, with and without a
    // byte-order mark.
    for (const char sep : {'\t', '|'})
        for (const QByteArray end : {"\r\n", "\r", "\n"})
            for (const bool bom : {false, true}) {
                const QString name = QString("hand-%1-%2%3.txt")
                                         .arg(sep == '|' ? "pipe" : "tab")
                                         .arg(end == "\r\n" ? "crlf" : end == "\r" ? "cr" : "lf")
                                         .arg(bom ? "-bom" : "");
                QByteArray bytes = bom ? "\xEF\xBB\xBF" : "";
                for (const QByteArrayList row : {QByteArrayList{"E1", "300001", "Chen", "Ops", "12,50"},
                                                 QByteArrayList{"E2", "300002", "Bo", "Sales", "7,25"},
                                                 QByteArrayList{"E3", "300003", "Cy", "Ops", "8,00"}})
                    bytes += row.join(sep) + end;
                QFile f(site.path(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes);
                lists << name;
            }
    for (const QString& list : lists) {
        SCOPED_TRACE(list.toStdString());
        const QString separator = list.contains("semicolon") ? "semicolons" : list.contains("tab") ? "tabs" : "\"|\"";
        const QString path = list.startsWith("hand") ? site.path(list) : fixtures + list;
        const TableTextOutcome in =
            ImportTableText(db(), list.startsWith("doors") ? "Door" : "Employee", path, false, 6);
        EXPECT_FALSE(in.ok);
        EXPECT_TRUE(in.error.startsWith(path + ": the rows of the file have their fields separated by " + separator +
                                        ", not commas"))
            << in.error.toStdString();
        EXPECT_TRUE(in.error.endsWith("nothing was imported")) << in.error.toStdString();
        EXPECT_EQ(in.rows, 0);
        EXPECT_EQ(count("Employee") + count("Encode") + count("Door"), 0);
    }

    // Three comma lists of twenty, pasted two at a time in each order.
    auto bytesOf = [&](const char* name) {
        QFile f(fixtures + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const QByteArray saves[] = {bytesOf("paste-four.csv"), bytesOf("paste-ten.csv"), bytesOf("paste-quoted.csv")};
    // Every person of the three, by card: EmpID|Name|Department.
    QMap<QString, QString> sheet;
    for (int i = 1; i <= 20; ++i) {
        sheet[QString("3002%1").arg(i, 2, 10, QChar('0'))] = QString("A%1|Ann %1|Ops").arg(i);
        sheet[QString("3003%1").arg(i, 2, 10, QChar('0'))] = QString("B%1|Bo %1|Sales").arg(i);
        sheet[QString("3004%1").arg(i, 2, 10, QChar('0'))] = QString("C%1|Cy %1|Sales, North").arg(i);
    }
    const QString pasted = site.path("pasted.csv");
    for (int first = 0; first < 3; ++first)
        for (int second = 0; second < 3; ++second) {
            if (first == second) continue;
            SCOPED_TRACE(QString("saves %1 and %2").arg(first).arg(second).toStdString());
            QFile f(pasted);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(saves[first] + saves[second]);
            f.close();
            const TableTextOutcome in = ImportTableText(db(), "Employee", pasted, false, 6);
            ASSERT_TRUE(in.ok) << in.error.toStdString();
            EXPECT_EQ(in.rows, 40) << in.notes.join("\n").toStdString();
            EXPECT_EQ(in.rows + in.rejected, 40);
            expectOnlyPeopleOf(sheet);
        }
}

// A person's card is read at the width the site's doors read cards, both to
// find the person held and to store a new one: padded with leading zeros or
// cut to its rightmost digits. Where the doors are set to several widths, a
// card of one of them is read as written and any other is refused. Where no
// door's width is set, a card is stored as written, a person is held under
// the same digits but for leading zeros, and the outcome says the cards may
// be shorter than the doors will read them. The person held is the one of
// the card and the staff number: a card held by another staff number is
// refused.
TEST_F(RecordTextTest, AStaffListsCardsAreReadAtTheDoorsWidth) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const QString path = site.path("staff.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("E1,12345,Ann\r\nE2,0012345678,Bo\r\nE3,123456789,Cy\r\nE4,54321000,Di\r\nE5,5432100000,Ed\r\n"
            "E7,77777,Gu Again\r\nE8,77777,Hu\r\n12,88888,Ivy Again\r\nE1,00012345,Ann Again\r\n");
    f.close();
    const QStringList asWritten{"00077777|E7|Gu", "00088888|0012|Ivy", "0012345678|E2|Bo", "12345|E1|Ann",
                                "123456789|E3|Cy", "54321000|E4|Di", "5432100000|E5|Ed"};
    const QString held77777 = "line 7: card 77777 is held already as 00077777 by staff number E7 (Gu), and the line "
                              "gives staff number E8";
    const struct {
        QList<QVariant> doors;  // the doors' CardDigits
        QStringList stored;     // the people after it (by card: EmpID|Name)
        int held;
        QStringList refused;    // the notes begin so
    } sites[] = {
        {{}, asWritten, 3, {held77777}},
        {{QVariant(), 0}, asWritten, 3, {held77777}},
        {{8, QVariant()},
         {"00012345|E1|Ann", "00077777|E7|Gu", "00088888|0012|Ivy", "12345678|E2|Bo", "23456789|E3|Cy",
          "32100000|E5|Ed", "54321000|E4|Di"},
         3,
         {"line 7: card 00077777 is held already by staff number E7 (Gu), and the line gives staff number E8"}},
        {{8, 10},
         {"00012345|E1|Ann Again", "00077777|E7|Gu", "00088888|0012|Ivy", "0012345678|E2|Bo", "54321000|E4|Di",
          "5432100000|E5|Ed"},
         0,
         {"line 1: card 12345 has 5 digits, and the site's doors read cards of 8 and 10 digits",
          "line 3: card 123456789 has 9 digits", "line 6: card 77777 has 5 digits", "line 7: card 77777 has 5 digits",
          "line 8: card 88888 has 5 digits"}},
    };
    for (const auto& c : sites) {
        QStringList doors;
        for (const QVariant& d : c.doors) doors << (d.isNull() ? "Null" : d.toString());
        SCOPED_TRACE(("doors of " + doors.join(", ")).toStdString());
        exec("DELETE FROM Door");
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        for (int i = 0; i < c.doors.size(); ++i)
            exec("INSERT INTO Door (DoorNo, Description, CardDigits) VALUES (?, 'Door', ?)",
                 {QString("00%1").arg(i + 1), c.doors[i]});
        addEmployee("00077777", "Gu", "E7");
        addEmployee("00088888", "Ivy", "0012");
        const TableTextOutcome in = ImportTableText(db(), "Employee", path, false, kDoorsCardWidth);
        ASSERT_TRUE(in.ok) << in.error.toStdString();
        EXPECT_EQ(in.held, c.held);
        // Only cards stored as written are said to be.
        EXPECT_EQ(in.remark.startsWith("no door of the site has its card digits set, so the cards were stored as "
                                       "the list writes them"),
                  c.stored == asWritten)
            << in.remark.toStdString();
        EXPECT_EQ(in.rejected, c.refused.size()) << in.notes.join("\n").toStdString();
        for (int i = 0; i < c.refused.size() && i < in.notes.size(); ++i)
            EXPECT_TRUE(in.notes[i].startsWith(c.refused[i])) << in.notes[i].toStdString();
        QStringList stored;
        for (const QSqlRecord& r : rows("SELECT ID || '|' || EmpID || '|' || Name FROM Employee ORDER BY ID"))
            stored << r.value(0).toString();
        EXPECT_EQ(stored, c.stored);
    }
}

// A list of one row without its line end, as a text editor, a printf or a
// one-line script writes it, is read as it stands: a person, a door, with
// or without quotes or the comma after its last field, a value over lines in
// quotes.
TEST_F(RecordTextTest, AListOfOneRowIsStoredAsItStands) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const struct {
        const char* table;
        QByteArray file;
        QString stored;  // Employee: ID|EmpID|Name|Department; Door: DoorNo|Description|Channel|Address
    } files[] = {
        {"Employee", "E1,300001,Chen,Ops", "300001|E1|Chen|Ops"},
        {"Employee", "\"E1\",\"300001\",\"Chen\",\"Ops\"", "300001|E1|Chen|Ops"},
        {"Employee", "E1,300001,Chen,Ops,", "300001|E1|Chen|Ops"},
        {"Employee", "E1,300001,Chen,Ops,1234, ,2024/01/02 00:00:00,2024/01/02 00:00:00,2100/12/31 00:00:00, ,",
         "300001|E1|Chen|Ops"},
        {"Employee", "E1,300001", "300001|E1||"},
        {"Employee", "E1,300001,\"Chen\r\nWei\",Ops", "300001|E1|Chen\r\nWei|Ops"},
        {"Employee", "E1,300001,\"Chen\nWei\",Ops", "300001|E1|Chen\nWei|Ops"},
        {"Door", "101,Gate,1,11", "101|Gate|1|11"},
        {"Door", "\"101\",\"Gate, east\",\"1\",\"11\"", "101|Gate, east|1|11"},
        {"Door", "101,Gate,1,11,", "101|Gate|1|11"},
    };
    const QString path = site.path("one.csv");
    for (const auto& c : files) {
        SCOPED_TRACE(c.file.toStdString());
        exec("DELETE FROM Employee");
        exec("DELETE FROM Door");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        const TableTextOutcome in = ImportTableText(db(), c.table, path, false);
        ASSERT_TRUE(in.ok) << in.error.toStdString() << " " << in.notes.join("\n").toStdString();
        EXPECT_EQ(in.rows, 1);
        EXPECT_EQ(in.rejected, 0);
        const QString sql = QString(c.table) == "Door"
                                ? "SELECT DoorNo || '|' || Description || '|' || Channel || '|' || Address FROM Door"
                                : "SELECT ID || '|' || EmpID || '|' || COALESCE(Name, '') || '|' || "
                                  "COALESCE(Department, '') FROM Employee";
        QStringList stored;
        for (const QSqlRecord& r : rows(sql)) stored << r.value(0).toString();
        EXPECT_EQ(stored, QStringList{c.stored});
    }
}

// A door list saved with commas whose descriptions hold semicolons is a
// comma list: split at its semicolons, its door numbers would be none.
TEST_F(RecordTextTest, ACommaDoorListWithSemicolonsInItsDescriptionsIsStored) {
    const QString path = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/doors-described.csv";
    const TableTextOutcome in = ImportTableText(db(), "Door", path, false);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.rows, 4);
    EXPECT_EQ(in.rejected, 0) << in.notes.join("\n").toStdString();
    QStringList stored;
    for (const QSqlRecord& r :
         rows("SELECT DoorNo || '|' || Description || '|' || COALESCE(Address, '-') FROM Door ORDER BY DoorNo"))
        stored << r.value(0).toString();
    EXPECT_EQ(stored, (QStringList{"101|Lobby; B1; east|-", "102|Yard; north; gate|-", "103|Store; B2; west|-",
                                   "104|Dock; loading; rear|-"}));
}

// A last row without its line end that shows by the file's form that it is
// whole (the export's comma after its last field, the comma of a blank last
// cell as the row before it, the quote closing its last value) is stored;
// one that may be cut inside its last field is named. Two saves of different
// forms pasted one after the other (an export's rows ending in a comma, a
// spreadsheet's without it or of another width) are stored row by row, in
// either order and whichever has more rows.
TEST_F(RecordTextTest, AWholeLastRowAndPastedSavesOfTwoFormsAreStoredRowByRow) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const QString fixtures = kva::test::sourceDir() + "/tests/gatemind/records/fixtures/";
    auto bytesOf = [&](const char* name) {
        QFile f(fixtures + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // Every person of the saves, by card as written: EmpID|Name|Department.
    QMap<QString, QString> sheet;
    for (int i = 1; i <= 20; ++i) {
        sheet[QString("3002%1").arg(i, 2, 10, QChar('0'))] = QString("A%1|Ann %1|Ops").arg(i);
        sheet[QString("3003%1").arg(i, 2, 10, QChar('0'))] = QString("B%1|Bo %1|Sales").arg(i);
        sheet[QString("3004%1").arg(i, 2, 10, QChar('0'))] = QString("C%1|Cy %1|Sales, North").arg(i);
    }
    for (const stafflist::Person& p : stafflist::kFourteen) {
        const QString name = QString(p.name) == "Bo Lin" ? "Bo Lin-Wu" : p.name;
        sheet[p.card] = QString("%1|%2|%3").arg(p.empId, p.name, p.department);
        // The spreadsheet's save: the card without its leading zeros.
        sheet[QString::number(QString(p.card).toLongLong())] = QString("%1|%2|%3").arg(p.empId, name, p.department);
    }
    for (int i = 0; i < 16; ++i)
        sheet[QString::number(stafflist::starterCard(i).toLongLong())] = stafflist::starterRow(i);
    const struct {
        const char* name;
        int rows;
        bool whole;  // its last row, without its line end, is whole by the file's form
    } saves[] = {
        {"staff-export.txt", 14, true},  {"staff-edited.csv", 30, true}, {"paste-ten.csv", 20, true},
        {"paste-quoted.csv", 20, true},  {"paste-four.csv", 20, false},
    };
    const QString path = site.path("list.csv");
    auto import = [&](const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return ImportTableText(db(), "Employee", path, false);
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        QByteArray bytes = bytesOf(save.name);
        while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
        const TableTextOutcome in = import(bytes);
        ASSERT_TRUE(in.ok) << in.error.toStdString();
        EXPECT_EQ(in.rows, save.whole ? save.rows : save.rows - 1);
        EXPECT_EQ(in.notes, save.whole ? QStringList{}
                                       : QStringList{QString("line %1: the file ends in this line without the line end "
                                                             "its other lines have: the line may have been cut inside "
                                                             "its last field (\"Ops\"), and nothing tells; nothing of "
                                                             "the row is stored")
                                                         .arg(save.rows)});
        expectOnlyPeopleOf(sheet);
    }
    // Pasted two by two: whole, or the first cut to its first eight rows.
    for (const auto& first : saves)
        for (const auto& second : saves) {
            if (&first == &second) continue;
            for (const int taken : {first.rows, 8}) {
                SCOPED_TRACE(QString("%1 (%2 rows), then %3").arg(first.name).arg(taken).arg(second.name).toStdString());
                const QList<QByteArray> lines = bytesOf(first.name).split('\n');
                const QByteArray head = lines.mid(0, taken).join('\n') + '\n';
                const TableTextOutcome in = import(head + bytesOf(second.name));
                ASSERT_TRUE(in.ok) << in.error.toStdString();
                // A card in both saves (12345678 has no zero to lose) is held the second time.
                EXPECT_EQ(in.rows + in.held, taken + second.rows) << in.notes.join("\n").toStdString();
                EXPECT_EQ(in.rejected, 0);
                expectOnlyPeopleOf(sheet);
            }
        }
}

// The console's own export, a department holding a line break and a name
// more semicolons than the row has commas, a short line typed into it
// without its comma: the values come back whole (split at its semicolons,
// the name's row would hold no card where the card stands), the line typed
// in is named as a row a line break cut and the rows around it are stored.
TEST_F(RecordTextTest, AnExportWithALineBreakInAValueKeepsItsRowsAroundALineWithoutItsComma) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    addEmployee("100001", "Ann", "E1", "Night\r\nshift");
    addEmployee("100002", "Bo", "E2", "Ops");
    addEmployee("100003", "a;b;c;d;e;f;g;h;i;j;k;l", "E3", "Ops");
    const QString file = site.path("staff.txt");
    const TableTextOutcome out = ExportTableText(db(), "Employee", file, false);
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    EXPECT_EQ(out.notes, QStringList{}) << out.notes.join("\n").toStdString();
    // A line typed in between the first person's two lines and the second's.
    QByteArray bytes = fileBytes("staff.txt");
    const qsizetype second = bytes.indexOf("E2,");
    ASSERT_GT(second, 0);
    bytes.insert(second, "E9,100009,Typed,Ops\r\n");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    exec("DELETE FROM Employee");
    exec("DELETE FROM Encode");
    const TableTextOutcome in = ImportTableText(db(), "Employee", file, false);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.notes, (QStringList{"line 3: card 100009: the row ends before its last field, with no comma after the "
                                     "one it ends in (a line break inside a value?); nothing of it is stored"}))
        << in.notes.join("\n").toStdString();
    QStringList stored;
    for (const QSqlRecord& r : rows("SELECT ID || '|' || Name || '|' || Department FROM Employee ORDER BY ID"))
        stored << r.value(0).toString();
    EXPECT_EQ(stored, (QStringList{"100001|Ann|Night\r\nshift", "100002|Bo|Ops", "100003|a;b;c;d;e;f;g;h;i;j;k;l|Ops"}));
}

// A writer killed (SIGKILL) inside the last field of a list, into a file or a
// named pipe: the file's other lines end, so the last one may have been cut
// anywhere, its last field too ("104,Store,2,1" of "104,Store,2,13"): it is
// named and not stored, and every whole row is.
TEST_F(RecordTextTest, AListWhoseWriterWasKilledInsideItsLastFieldStoresOnlyItsWholeRows) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const qsizetype columns = kva::db::columnNames(db(), "Employee").size();
    const QByteArray blanks = QByteArray(" ,").repeated(columns - 4);
    auto cutInside = [](const QString& last) {
        return "the file ends in this line without the line end its other lines have: the line may have been cut "
               "inside its last field (\"" + last + "\"), and nothing tells; nothing of the row is stored";
    };
    const struct {
        const char* what;
        const char* table;
        QByteArray whole, cut;
        const char* query;
        QStringList stored;
        QString note;
    } lists[] = {
        {"a door list", "Door", "101,Front,1,11\r\n102,Back,1,12\r\n", "104,Store,2,1",
         "SELECT DoorNo || '|' || Address FROM Door ORDER BY DoorNo", {"101|11", "102|12"}, cutInside("1")},
        {"a list of cards", "Employee", "E1,300001\r\nE2,300002\r\n", "E3,3000",
         "SELECT ID || '|' || DisableDate FROM Employee ORDER BY ID",
         {"300001|2100-12-31 00:00:00", "300002|2100-12-31 00:00:00"}, cutInside("3000")},
        {"an export's staff list", "Employee", "E1,300001,Ann,Ops," + blanks + "\r\nE2,300002,Bo,Ops," + blanks + "\r\n",
         "E3,300003,Cy,Op", "SELECT ID || '|' || Name FROM Employee ORDER BY ID", {"300001|Ann", "300002|Bo"},
         "the file ends inside this line (no line end, no comma after its last field)"},
    };
    const QString source = site.path("list.csv"), file = site.path("written.csv"), pipe = site.path("written.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const auto& l : lists)
        for (const bool intoPipe : {false, true}) {
            SCOPED_TRACE(std::string(l.what) + (intoPipe ? ", into a pipe" : ", into a file"));
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(l.whole + l.cut);
            f.close();
            const QString target = intoPipe ? pipe : file;
            QProcess writer;
            writer.start("/bin/sh", {"-c", "exec > \"$0\"; cat \"$1\"; kill -KILL $$", target, source});
            ASSERT_TRUE(writer.waitForStarted());
            if (!intoPipe) ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
            const TableTextOutcome in = ImportTableText(db(), l.table, target, false, 6);
            if (intoPipe) ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
            EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
            ASSERT_TRUE(in.ok) << in.error.toStdString();
            EXPECT_EQ(in.notes, QStringList{"line 3: " + l.note});
            QStringList stored;
            for (const QSqlRecord& r : rows(l.query)) stored << r.value(0).toString();
            EXPECT_EQ(stored, l.stored);
            exec("DELETE FROM Employee");
            exec("DELETE FROM Encode");
            exec("DELETE FROM Door");
        }

    // Another program appends a list in writes of 5 bytes while the import
    // reads it: whatever part of it the import met, every person stored is
    // one the list holds, whole.
    QByteArray list;
    QMap<QString, QString> people;
    for (int i = 1; i <= 2000; ++i) {
        const QString card = QString::number(310000 + i);
        list += QString("E%1,%2,Name %1,Ops\r\n").arg(i).arg(card).toUtf8();
        people[card] = QString("E%1|Name %1|Ops").arg(i);
    }
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(list);
    f.close();
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(QFile::resize(file, 0));
        QProcess writer;
        writer.start("/bin/sh", {"-c", "exec dd if=\"$1\" of=\"$0\" bs=5 oflag=append conv=notrunc status=none", file,
                                 source});
        ASSERT_TRUE(writer.waitForStarted());
        const TableTextOutcome in = ImportTableText(db(), "Employee", file, false, 6);
        ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
        for (const QString& note : in.notes)
            EXPECT_TRUE(note.contains("the file ends in")) << note.toStdString();
        expectOnlyPeopleOf(people);
    }
}

// A list rewritten in place once the import has begun to store it (one name
// made longer, so every byte after it moves; saved again with semicolons; cut
// and written again): what is stored is what the file held when its form was
// decided, and the import stops at the first change, naming it.
TEST_F(RecordTextTest, AListRewrittenWhileItIsStoredStoresNothingItDidNotHold) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    QByteArray list;
    QMap<QString, QString> people;
    constexpr int kPeople = 4000;
    for (int i = 1; i <= kPeople; ++i) {
        const QString card = QString::number(500000 + i);
        list += QString("E%1,%2,Name %1,Ops\r\n").arg(i).arg(card).toUtf8();
        people[card] = QString("E%1|Name %1|Ops").arg(i);
    }
    const struct {
        const char* what;
        QByteArray now;
        bool truncate;
    } changes[] = {
        {"a name made longer", QByteArray(list).replace("Name 1,", "Name 1abc,"), false},
        {"saved with semicolons", QByteArray(list).replace(',', ';'), false},
        {"cut and written again", QByteArray(list).replace("Name 2,", "Name 20,"), true},
    };
    const QString path = site.path("staff.csv");
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(list);
        f.close();
        bool rewritten = false;
        const TableTextOutcome in = ImportTableText(db(), "Employee", path, false, 6, {}, [&](qint64 at, qint64 all) {
            if (rewritten || at <= all / 2) return;  // the second reading has begun
            rewritten = true;
            QFile again(path);
            ASSERT_TRUE(again.open(c.truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
            again.write(c.now);
        });
        EXPECT_TRUE(rewritten);
        EXPECT_FALSE(in.ok);
        EXPECT_TRUE(in.error.contains(path + ": the file holds other bytes now than when it was first read") ||
                    in.error.contains(path + ": the file ends after"))
            << in.error.toStdString();
        EXPECT_LT(in.rows, kPeople);
        EXPECT_EQ(count("Employee"), in.rows);
        expectOnlyPeopleOf(people);
    }
}

// Files as the release before the last wrote them: every value bare, so a
// name's CR LF breaks its row over lines and a ditto mark's double quote
// stands as it is. Read bare, each line is stored as the file says (a ditto
// mark's quote and all), or refused and named by its line: never the first
// line of a cut row stored as a short row with the defaults, never a line
// read with its fields moved left, never text of one line in another's row.
// The whole rows around them are stored as written.
TEST_F(RecordTextTest, AFileTheLastReleaseWroteIsStoredAsWrittenOrRefusedByLine) {
    site.clock().setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    addDoor({.doorNo = "001"});
    // A person's dates and calendar as it wrote them, each with its comma.
    const QString dates = "2026/01/01 00:00:00,2026/01/01 00:00:00,2030/12/31 00:00:00, ,";
    const QString before = "E0,300000,Before,Ops,1111,p0," + dates, after = "E9,300009,After,Ops,9999,p9," + dates;
    // A door from its number on: description, channel and address, then
    // every other column Null.
    const qsizetype doorColumns = kva::db::columnNames(db(), "Door").size();
    auto door = [&](const QString& from) { return from + "," + QString(" ,").repeated(doorColumns - 4); };
    const QString swipeRest = "001,Lobby,2024/01/02 08:00:00,ok, ,";
    const QString leaveDates = "2025/03/30 00:00:00,2025/03/30 00:00:00,";
    const QString cut = "the row ends before its last field, with no comma after the one it ends in (a line break "
                        "inside a value?); nothing of it is stored";
    const QString atStart = "the row ends before its last field, at a comma the next line goes on from (a line "
                            "break at the start of a value?); nothing of it is stored";
    auto rest = [](int line, const QString& card) {
        return QString("the rest of the row of line %1%2, cut by a line break inside a value")
            .arg(line)
            .arg(card.isEmpty() ? QString() : " (" + card + ")");
    };
    const QString orOwn = ", or a row of its own: which cannot be told; nothing of it is stored";
    auto twoWays = [](const QString& card, const QString& column, const QString& value) {
        return card + ": " + column + " stands in quotes (\"" + value + "\"): read in them, as a spreadsheet writes a "
               "value, the line holds other values than read as it stands, as an earlier export wrote them; which "
               "cannot be told; nothing of the line is stored";
    };
    // A name of 76 line breaks as the release before the last wrote it: its
    // row's 77 lines refused, the first 64 one by one, the rest together,
    // and the person after it stored.
    QString longName = before + "\r\nE1,300001,";
    QStringList longNotes{"line 2: card 300001: " + cut};
    for (int i = 0; i < 76; ++i) longName += "Ann\r\n";
    longName += "Lee,Ops,1234,p1," + dates + "\r\n" + after;
    for (int line = 3; line <= 65; ++line) longNotes << QString("line %1: ").arg(line) + rest(2, "card 300001");
    longNotes << "lines 66-78: " + rest(2, "card 300001");
    const QString stored[] = {
        "SELECT ID || '|' || Name || '|' || Password || '|' || DisableDate FROM Employee ORDER BY ID",
        "SELECT DoorNo || '|' || COALESCE(Description, '') || '|' || COALESCE(Address, '') FROM Door ORDER BY DoorNo",
        "SELECT ID || '|' || Name || '|' || Date FROM Access ORDER BY Date",
        "SELECT CardNumber || '|' || ClerkName || '|' || STime || '|' || ETime FROM Keyin ORDER BY CardNumber",
        "SELECT ID || '|' || Date || '|' || COALESCE(CarNo, '') FROM Access ORDER BY Date"};
    enum { kEmployee, kDoor, kAccess, kKeyin, kSwipeDept };
    const QString persons = "300000|Before|1111|2030-12-31 00:00:00 300009|After|9999|2030-12-31 00:00:00";
    const struct {
        const char* what;
        int table;
        QString file;
        QString rows;     // what the table holds after, rows joined by a blank
        QStringList notes;
        bool ended = true;  // the file's last line has its line end
    } cases[] = {
        {"a name cut before a comma", kEmployee, before + "\r\nE1,300001,Ann\r\nLee, Jr,Ops,1234,p1," + dates + "\r\n" + after,
         persons, {"line 2: card 300001: " + cut, "line 3: " + rest(2, "card 300001")}},
        {"a blank line inside a name", kEmployee, before + "\r\nE1,300001,Ann\r\n\r\nLee,Ops,1234,p1," + dates + "\r\n" + after,
         persons,
         {"line 2: card 300001: " + cut, "line 3: " + rest(2, "card 300001"), "line 4: " + rest(2, "card 300001")}},
        {"a name cut, its rest with a date that is none", kEmployee,
         before + "\r\nE1,300001,Ann\r\nLee,Ops,1234,p1,2026/13/45 00:00:00,2026/01/01 00:00:00,2030/12/31 00:00:00, ,\r\n" + after,
         persons, {"line 2: card 300001: " + cut, "line 3: " + rest(2, "card 300001")}},
        {"a name cut twice, its rest over a comma", kEmployee,
         before + "\r\nE1,300001,Ann\r\nB.\r\nLee, Jr,Ops,1234,p1," + dates + "\r\n" + after, persons,
         {"line 2: card 300001: " + cut, "line 3: " + rest(2, "card 300001"), "line 4: " + rest(2, "card 300001")}},
        {"two ditto marks and a PIN between", kEmployee, before + "\r\nE5,300005,Ann Lee,\",1234,\"," + dates + "\r\n" + after,
         persons, {"line 2: " + twoWays("card 300005", "Department", ",1234,")}},
        {"doors with their descriptions cut", kDoor,
         door("100,Front,1,01") + "\r\n101,Ann\r\n" + door("Lee,1,01") + "\r\n102,Ann\r\n" + door("Lee,1,02"),
         "001|Lobby|01 100|Front|01", {"line 2: " + cut, "line 3: " + rest(2, ""), "line 4: " + cut, "line 5: " + rest(4, "")}},
        {"a swipe's name cut before a comma", kAccess,
         " ,300000, ,Bo," + swipeRest + "\r\n ,300001, ,Ann\r\nLee, Jr," + swipeRest,
         "300000|Bo|2024-01-02 08:00:00", {"line 2: card 300001: " + cut, "line 3: " + rest(2, "card 300001")}},
        // Its rest reads as a leave of its own: the two cannot be told apart.
        {"a leave's clerk cut", kKeyin, "5,00100005,1,Sick,Ann\r\nLee,0800,1700," + leaveDates,
         "", {"line 1: " + cut, "line 2: the rest of the row of line 1, cut by a line break inside a value, or a row of "
                                "its own: which cannot be told; nothing of it is stored"}},
        // A file cut short inside its last row, after a comma.
        {"the file ending inside a row", kEmployee,
         before + "\r\n" + after + "\r\nE1,300001,Ann,Ops,1234,p1,2026/01/01 00:00:00,", persons,
         {"line 3: the file ends inside this line (no line end, before the row's last field)"}, false},
        {"a break at the start of a name", kEmployee,
         before + "\r\nE1,300001,\r\nAnn,Ops,1234,p1," + dates + "\r\n" + after, persons,
         {"line 2: card 300001: " + atStart, "line 3: " + rest(2, "card 300001")}},
        {"a break at the start of a description", kDoor, door("100,Front,1,01") + "\r\n101,\r\n" + door("Ann,1,01"),
         "001|Lobby|01 100|Front|01", {"line 2: " + atStart, "line 3: " + rest(2, "")}},
        {"a break at the start of a clerk", kKeyin,
         "4,00100004,1,Sick,Bo,0800,1700," + leaveDates + "\r\n5,00100005,1,Sick,\r\nAnn,0800,1700," + leaveDates,
         "00100004|Bo|0800|1700", {"line 2: " + atStart, "line 3: " + rest(2, "") + orOwn}},
        {"a break in the last field", kEmployee,
         before + "\r\nE1,300001,Ann,Ops,1234,p1," + dates.chopped(3) + ",Day\r\nShift,\r\n" + after, persons,
         {"line 2: card 300001: the row's last field has no comma after it and goes on in the next line (a line "
          "break inside a value?); nothing of it is stored",
          "line 3: " + rest(2, "card 300001")}},
        {"a ditto mark's quote closed on the next line", kEmployee,
         before + "\r\nE5,300005,Ann Lee,\"Ops\r\nEast,x1,p\"," + dates + "\r\n" + after, persons,
         {"line 2: card 300005: " + cut, "line 3: " + rest(2, "card 300005")}},
        // Read in quotes a short row with its fields moved left; read at
        // every comma, one field too many.
        {"a name that began with a quote and held a comma", kEmployee,
         before + "\r\nE4,300004,\"Ann,,Ops,1234,p\"," + dates + "\r\n" + after, persons,
         {"line 2: " + twoWays("card 300004", "Name", "Ann,,Ops,1234,p")}},
        // Swipes with a lone ditto mark for a department, two of them of a
        // person whose name holds CR LF: read in quotes, the marks would pair
        // up and take the lines between into one department.
        {"ditto marks among cut rows", kSwipeDept,
         " ,300040, ,Ann,001,Lobby,2024/01/02 08:00:00,ok,\",\r\n ,300041, ,Bo\r\nLee,001,Lobby,2024/01/02 "
         "08:01:00,ok,\",\r\n ,300041, ,Bo\r\nLee,001,Lobby,2024/01/02 08:01:30,ok,\",\r\n ,300040, ,Ann,001,Lobby,"
         "2024/01/02 08:02:00,ok, ,",
         "300040|2024-01-02 08:00:00|\" 300040|2024-01-02 08:02:00|",
         {"line 2: card 300041: " + cut, "line 3: " + rest(2, "card 300041"), "line 4: card 300041: " + cut,
          "line 5: " + rest(4, "card 300041")}},
        {"ditto marks in whole rows", kSwipeDept,
         " ,300040, ,Ann,001,Lobby,2024/01/02 08:00:00,ok,\",\r\n ,300041, ,Bo,001,Lobby,2024/01/02 08:01:00,ok,\","
         "\r\n ,300042, ,Cy,001,Lobby,2024/01/02 08:02:00,ok, ,",
         "300040|2024-01-02 08:00:00|\" 300041|2024-01-02 08:01:00|\" 300042|2024-01-02 08:02:00|", {}},
        {"a name of 77 lines", kEmployee, longName, persons, longNotes},
        // An hour in other digits is that hour; one that is none is named.
        {"hours in other scripts' digits", kKeyin,
         "6,00100006,1,Sick,Bo,１３００,١٨٠٠," + leaveDates + "\r\n7,00100007,1,Sick,Cy,２５００,1800," + leaveDates,
         "00100006|Bo|1300|1800", {"line 2: STime \"２５００\" is no time of day"}},
    };
    const QString path = site.path("old.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QStringList{"Employee", "Door", "Access", "Keyin", "Access"}[c.table];
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((c.file + (c.ended ? "\r\n" : "")).toUtf8());
        f.close();
        const TableTextOutcome in = ImportTableText(db(), table, path, false);
        EXPECT_EQ(in.notes, c.notes) << in.notes.join("\n").toStdString();
        EXPECT_EQ(in.rejected, c.notes.size());
        QStringList held;
        for (const QSqlRecord& r : rows(stored[c.table])) held << r.value(0).toString();
        EXPECT_EQ(held.join(' ').toStdString(), c.rows.toStdString());
        exec("DELETE FROM " + table + (c.table == kDoor ? " WHERE DoorNo <> '001'" : ""));
        exec("DELETE FROM Encode");
    }
}

// An import from a named pipe reads what the pipe's writer sends, to its
// end, and the writer ends as it should. While the writer keeps it waiting,
// the import holds no lock (another program stores meanwhile), and a stop
// ends a wait for a writer that never comes. A device (/dev/zero, which never
// ends) is refused at once.
TEST_F(RecordTextTest, AnImportReadsANamedPipeToItsEndAndRefusesADevice) {
    addDoor({.doorNo = "001"});
    constexpr int kRows = 300;
    const QDateTime t0(QDate(2024, 1, 2), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) addSwipe(QString::number(100000 + i), t0.addSecs(i), "Legal Access");
    const QString file = site.path("a.txt");
    ASSERT_TRUE(ExportTableText(db(), "Access", file, false).ok);
    exec("DELETE FROM Access");
    const QString pipe = site.path("pipe.txt"), go = site.path("go");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The writer sends 100 lines, then waits for the word to send the rest.
    QProcess writer;
    writer.start("/bin/sh", {"-c",
                             "exec > \"$0\"; head -n 100 \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.02; done; "
                             "tail -n +101 \"$1\"",
                             pipe, file, go});
    ASSERT_TRUE(writer.waitForStarted());
    QSqlDatabase other = impatientConnection("pipe-other");
    bool storedWhileWaiting = false;
    QElapsedTimer since;
    since.start();
    const StopCheck stop = [&] {
        if (QFile::exists(go)) return false;
        // The import waits for the writer: the other program stores a swipe
        // of its own without waiting for any lock, and the writer goes on;
        // should it never, the writer goes on after a while and the test
        // fails.
        if (storeCollected(other)) storedWhileWaiting = true;
        if (storedWhileWaiting || since.elapsed() > kva::test::longEnough()) QFile(go).open(QIODevice::WriteOnly);
        return false;
    };
    const TableTextOutcome in = ImportTableText(db(), "Access", pipe, false, 0, stop);
    ASSERT_TRUE(in.ok) << in.error.toStdString();
    EXPECT_EQ(in.rows, kRows);
    EXPECT_TRUE(storedWhileWaiting);
    EXPECT_EQ(count("Access"), kRows + 1);
    ASSERT_TRUE(writer.waitForFinished(kva::test::longEnough()));
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer.exitCode(), 0);
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("pipe-other");

    // No writer ever comes: the stop ends the wait, nothing stored.
    const QString lonely = site.path("lonely.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lonely).constData(), 0600), 0);
    int asked = 0;
    const TableTextOutcome waited = ImportTableText(db(), "Access", lonely, false, 0, [&] { return ++asked > 3; });
    EXPECT_TRUE(waited.stopped);
    EXPECT_EQ(count("Access"), kRows + 1);

    const TableTextOutcome zero = ImportTableText(db(), "Access", "/dev/zero", false);
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.error.toStdString(),
              "/dev/zero: it is a device, not a file (a device has no end to read to); choose a file");
}

// A disk that fills up in the middle of an export (a file size limit, a
// device that takes nothing): the export fails naming the cause, and what it
// appended is taken back, so the file reads back as it was before it and
// never as a shorter whole; the run again, once there is room, appends one
// whole export. Should another program have written to the file meanwhile,
// the file is left as it is, and the message says it was left cut, with the
// rows of this export it holds, and that a run again adds them again. A
// file the export made is left empty, not removed: a second program that
// opened it meanwhile (a shell's ">>") writes on into it, and its row stays.
TEST_F(RecordTextTest, ExportsThatFailPartWayTakeBackWhatTheyWrote) {
    addDoor({.doorNo = "001"});
    constexpr int kRows = 200;
    const QDateTime t0(QDate(2024, 1, 2), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) {
        const QString card = QString::number(100000 + i);
        addEmployee(card, "Person " + card, "E" + card, "Ops");
        addSwipe(card, t0.addSecs(i), "Legal Access");
        addHistory("record " + card, t0.addSecs(i));
    }
    exec("UPDATE Employee SET \"Password\" = '1234'");
    const RecordRange day = RecordRange::day(t0.date());
    struct Export {
        const char* what;
        const char* table;  // the table a table export writes, "" for the event export
        const char* lineEnd;
    };
    const Export exports[] = {{"records as a table", "Access", "\r\n"},
                              {"employees, holding PINs", "Employee", "\r\n"},
                              {"the event log", "", "\n\r"}};
    // Runs the export; onRow is called before each row.
    auto run = [&](const Export& e, const QString& path, const std::function<void()>& onRow = {}) {
        const StopCheck stop = [&] {
            if (onRow) onRow();
            return false;
        };
        if (*e.table) {
            const TableTextOutcome o = ExportTableText(db(), e.table, path, false, false, stop);
            return std::pair{o.ok, o.error};
        }
        const ExportOutcome o = ExportEvents(db(), path, day, stop);
        return std::pair{o.ok, o.error};
    };
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    enum Failure { SizeLimit, DeviceFull, OtherWriter, SecondWriter };
    const struct {
        const char* what;
        Failure failure;
        bool earlier;  // the file holds a whole export before
        const char* cause;
        const char* outcome;
    } failures[] = {
        {"a file size limit on a file of an earlier export", SizeLimit, true, "File too large",
         "The file was cut back to what it held before this export."},
        {"a file size limit on a new file", SizeLimit, false, "File too large",
         "The file this export began was left empty"},
        {"a file size limit on a new file a second program opened", SecondWriter, false, "File too large",
         "The file this export began was left empty"},
        {"a device that is full", DeviceFull, false, "No space left on device", ""},
        {"a file size limit after another program wrote to the file", OtherWriter, true, "File too large",
         "The file could not be cut back (another program wrote to the file meanwhile) and was left cut: it holds "},
    };
    for (const Export& e : exports) {
        // One whole export, as a run with room writes it.
        const QString whole = site.path(QString("whole-%1.txt").arg(e.what));
        ASSERT_TRUE(run(e, whole).first);
        const QByteArray one = readAll(whole);
        ASSERT_EQ(one.count(e.lineEnd), kRows);
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(e.what) + ", " + f.what);
            if (f.failure == DeviceFull && QLatin1String(e.table) == QLatin1String("Employee")) continue;
            const QString path = f.failure == DeviceFull ? QStringLiteral("/dev/full") : site.path("out.txt");
            if (f.failure != DeviceFull) {
                QFile::remove(path);
                if (f.earlier) {
                    ASSERT_TRUE(run(e, path).first);
                }
            }
            const QByteArray before = f.failure == DeviceFull ? QByteArray() : readAll(path);
            const QByteArray other = "another program,\r\n";
            std::pair<bool, QString> failed;
            // The second program opens the file for appending as a shell
            // does, says so, and writes its row only when told to.
            QProcess second;
            const QByteArray secondRow = "second program,\r\n";
            {
                kva::test::FileSizeLimit limit(before.size() + other.size() + one.size() / 3);
                ASSERT_TRUE(limit.ok());
                int rowsSeen = 0;
                failed = run(e, path, [&] {
                    if (++rowsSeen != 10) return;
                    if (f.failure == SecondWriter) {
                        second.start("/bin/sh", {"-c", "exec 3>>\"$0\" && echo opened && read go && printf '%s\\r\\n' "
                                                        "'second program,' >&3",
                                                 path});
                        ASSERT_TRUE(second.waitForReadyRead(kva::test::longEnough()));
                        ASSERT_EQ(second.readAllStandardOutput(), "opened\n");
                    }
                    if (f.failure != OtherWriter) return;
                    QFile w(path);
                    ASSERT_TRUE(w.open(QIODevice::Append));
                    w.write(other);
                });
            }
            EXPECT_FALSE(failed.first);
            EXPECT_TRUE(failed.second.contains(f.cause)) << failed.second.toStdString();
            EXPECT_FALSE(failed.second.contains("Unknown error")) << failed.second.toStdString();
            EXPECT_TRUE(failed.second.contains(f.outcome)) << failed.second.toStdString();
            if (f.failure == DeviceFull) continue;
            if (f.failure == SecondWriter) {
                // Its row goes to the file under the name, which holds
                // nothing of the failed export.
                second.write("go\n");
                second.closeWriteChannel();
                ASSERT_TRUE(second.waitForFinished(kva::test::longEnough()));
                EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(second.exitCode(), 0);
                EXPECT_EQ(readAll(path), secondRow);
                continue;
            }
            const QByteArray left = readAll(path);
            if (f.failure == OtherWriter) {
                // Left as it is: the earlier export, the other program's
                // line, and this export's rows up to where the disk filled.
                ASSERT_TRUE(left.startsWith(before + other));
                const QByteArray cut = left.mid(before.size() + other.size());
                EXPECT_TRUE(one.startsWith(cut));
                EXPECT_TRUE(failed.second.contains(QString("it holds %1 rows of this export").arg(cut.count(e.lineEnd))))
                    << failed.second.toStdString();
                continue;
            }
            EXPECT_TRUE(QFile::exists(path));
            EXPECT_EQ(left, before);
            // What is left reads back as the earlier export, each row once.
            if (*e.table && f.earlier) {
                exec(QString("DELETE FROM %1").arg(e.table));
                exec("DELETE FROM Encode");
                const TableTextOutcome in = ImportTableText(db(), e.table, path, false);
                EXPECT_TRUE(in.ok) << in.error.toStdString();
                EXPECT_EQ(in.rows, kRows);
                EXPECT_EQ(count(e.table), kRows);
            }
            // Run again with room: one whole export more.
            const QString again = site.path("again.txt");
            QFile::remove(again);
            ASSERT_TRUE(run(e, again).first);
            ASSERT_TRUE(run(e, path).first);
            EXPECT_EQ(readAll(path), before + readAll(again));
        }
    }
}

// A named pipe as an export's target is refused at once, whether another
// program reads it or not: nothing waits for a reader, and nothing goes into
// a pipe, from which a failed export could take nothing back. A device and a
// link to a file are written as before.
TEST_F(RecordTextTest, AnExportToANamedPipeIsRefusedAndNeverWaits) {
    addEmployee("100001", "Ann", "E1", "Ops");
    const QString pipe = site.path("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString file = site.path("file.txt"), link = site.path("link.txt");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(file, link));
    const struct {
        const char* what;
        QString path;
        bool reader;  // another program holds the pipe open for reading
        bool ok;
    } cases[] = {
        {"a pipe no one reads", pipe, false, false},
        {"a pipe another program reads", pipe, true, false},
        {"a device", "/dev/null", false, true},
        {"a link to a file", link, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = c.reader ? ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(reader >= 0, c.reader);
        TableTextOutcome out;
        {
            kva::test::PipeWatch watch(pipe);
            out = ExportTableText(db(), "Employee", c.path, false);
            EXPECT_FALSE(watch.rescued()) << "the export waited for the pipe's reader";
        }
        EXPECT_EQ(out.ok, c.ok) << out.error.toStdString();
        if (!c.ok) {
            EXPECT_EQ(out.error.toStdString(), (pipe + ": it is a named pipe, not a file; choose a file").toStdString());
        }
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the export wrote into the pipe";
            ::close(reader);
        }
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("E1,100001,Ann,Ops,"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// A line is a row only when its card is a card the site can hold, and a
// record's too when it names a door of the site and a date with its time.
// Each refused line is counted and named by its number; the good lines
// beside it go in; a file with no good line adds nothing and fails.
TEST_F(RecordTextTest, ImportTakesOnlyLinesThatAreRowsOfTheTable) {
    addDoor({.doorNo = "001"});
    const QString path = site.path("in.txt");
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    auto stored = [&] { return QList<int>{count("Employee"), count("Encode"), count("Access")}; };
    auto swipe = [](const QString& card, const QString& door, const QString& when) {
        return QString(" ,%1, ,Ann,%2,Lobby,%3,ok, ,").arg(card, door, when);
    };
    const QString at = "2024/01/02 08:00:00";
    // Quotes no value needs, in a file that reads bare as well: a
    // spreadsheet quoting every text ("Ann Lee" is Ann Lee) or an earlier
    // export's value "Ann Lee", quotes and all.
    auto unneeded = [](const QString& card, const QString& column, const QString& value) {
        return card + ": " + column + " stands in quotes (\"" + value + "\"): read in them, as a spreadsheet writes a "
               "value, the line holds other values than read as it stands, as an earlier export wrote them; which "
               "cannot be told; nothing of the line is stored";
    };
    const qsizetype employeeColumns = kva::db::columnNames(db(), "Employee").size();
    struct Case {
        const char* what;
        const char* table;
        QString line;
        QString why;  // the note after "line n: "
    };
    const Case cases[] = {
        {"a negative card", "Employee", "E1,-1234,Ann,", "card number \"-1234\" is not digits"},
        {"letters in the card", "Employee", "E1,12a4,Ann,", "card number \"12a4\" is not digits"},
        {"a card of zeros", "Employee", "E1,0,Ann,", "card number \"0\" is no card (zeros only)"},
        {"full-width digits", "Employee", "E1,１２３,Ann,", "card number \"１２３\" is not digits"},
        {"a 40-digit card", "Employee", "E1," + QString(40, u'7') + ",Ann,",
         "card number \"777777777777777777777777...\" has more than 12 digits"},
        {"no card", "Employee", "E1, ,Ann,", "no card number"},
        {"a control character in the name", "Employee", "E1,1234,A\x01nn,", "Name holds a control character"},
        {"a record's card with letters", "Access", swipe("12a4", "001", at), "card number \"12a4\" is not digits"},
        {"a record of no door", "Access", swipe("100001", " ", at), "no door"},
        {"a record of a door the site lacks", "Access", swipe("100001", "009", at), "door 009 is no door of this site"},
        {"a record of a card alone", "Access", " ,100001" + QString(", ").repeated(7) + ",", "no door"},
        {"a record without a date", "Access", swipe("100001", "001", " "), "no date"},
        {"a record of a day alone", "Access", swipe("100001", "001", "2024/01/02"),
         "Date \"2024/01/02\" is no date and time"},
        {"a record of a day there is not", "Access", swipe("100001", "001", "2024/02/30 08:00:00"),
         "Date \"2024/02/30 08:00:00\" is no date and time"},
        {"a record of the year 0", "Access", swipe("100001", "001", "0000-01-01 08:00:00"),
         "Date \"0000-01-01 08:00:00\" is no date and time"},
        {"a record with a minus before its year", "Access", swipe("100001", "001", "-2026/03/10 08:10:00"),
         "Date \"-2026/03/10 08:10:00\" is no date and time"},
        {"a record with a plus before its year", "Access", swipe("100001", "001", "+2026-03-10 08:10:00"),
         "Date \"+2026-03-10 08:10:00\" is no date and time"},
        {"a record of the year 50", "Access", swipe("100001", "001", "0050/03/10 08:10:00"),
         "Date \"0050/03/10 08:10:00\" is no date and time"},
        {"a record of the year 99", "Access", swipe("100001", "001", "0099-12-31 23:59:59"),
         "Date \"0099-12-31 23:59:59\" is no date and time"},
        {"a record with text after its time", "Access", swipe("100001", "001", "2024/01/02 08:00:00 junk"),
         "Date \"2024/01/02 08:00:00 junk\" is no date and time"},
        {"a start date of the year 0", "Employee", "E1,1234,Ann,Dep,1111,,0000-01-01,",
         "Startdate \"0000-01-01\" is no date"},
        {"a start date with a minus before its year", "Employee", "E1,1234,Ann,Dep,1111,,-2024/01/02,",
         "Startdate \"-2024/01/02\" is no date"},
        {"an end date of the year 50", "Employee", "E1,1234,Ann,Dep,1111,,2024/01/02,2024/01/02,0050/01/02,",
         "DisableDate \"0050/01/02\" is no date"},
        {"a start date with text after its day", "Employee", "E1,1234,Ann,Dep,1111,,2024/01/02 junk,",
         "Startdate \"2024/01/02 junk\" is no date"},
        {"a name in quotes it does not need", "Employee", "E1,00001234,\"Ann Lee\",Sales,",
         unneeded("card 00001234", "Name", "Ann Lee")},
        {"a card in quotes", "Employee", "E1,\"00001234\",Ann,", unneeded("card 00001234", "ID", "00001234")},
        {"an empty value in quotes", "Employee", "E1,00001234,Ann,\"\",", unneeded("card 00001234", "Department", "")},
        {"a record's name in quotes it does not need", "Access", " ,100001, ,\"Ann\",001,Lobby," + at + ",ok, ,",
         unneeded("card 100001", "Name", "Ann")},
        {"more fields than the table", "Employee", "E1,00001234,Ann" + QString(",x").repeated(20) + ",",
         "card 00001234: 23 fields, the table has " + QString::number(employeeColumns) +
             " columns; nothing of the line is stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool employees = QLatin1String(c.table) == QLatin1String("Employee");
        const QByteArray line = c.line.toUtf8() + "\r\n";
        // Alone in its file: nothing goes in, and the run fails naming the line.
        write(line);
        TableTextOutcome o = ImportTableText(db(), c.table, path, false);
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.error.isEmpty());
        EXPECT_EQ(o.rows, 0);
        EXPECT_EQ(o.rejected, 1);
        EXPECT_EQ(o.notes, QStringList{"line 1: " + c.why});
        EXPECT_EQ(stored(), QList<int>({0, 0, 0}));
        // Between two good lines: they go in, it is refused by its number.
        // As wide as the line, as an earlier export's lines are (one wider
        // than the table is refused however wide they are).
        const qsizetype fields = std::min(c.line.count(u','), employeeColumns);
        const QByteArray pad = employees ? QByteArray(",").repeated(std::max<qsizetype>(0, fields - 3)) : QByteArray();
        const QByteArray good = employees ? QByteArray("E8,100001,Bea,") + pad + "\r\n"
                                          : swipe("100001", "001", at).toUtf8() + "\r\n";
        const QByteArray good2 = employees ? QByteArray("E9,100002,Cy,") + pad + "\r\n"
                                           : swipe("100002", "001", "2024/01/02 08:01").toUtf8() + "\r\n";
        write(good + line + good2);
        o = ImportTableText(db(), c.table, path, false);
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.rows, 2);
        EXPECT_EQ(o.rejected, 1);
        EXPECT_EQ(o.notes, QStringList{"line 2: " + c.why});
        EXPECT_EQ(stored(), employees ? QList<int>({2, 2, 0}) : QList<int>({0, 0, 2}));
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        exec("DELETE FROM Access");
    }
    // A value in quotes that no quote closes: the file ends inside it, or
    // (read bare, as such a file reads) the line's row runs on into the next.
    write("E1,00001234,\"Lee, Ann\r\n");
    TableTextOutcome o = ImportTableText(db(), "Employee", path, false);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.notes, QStringList{"line 1: the file ends inside a value in quotes begun on line 1; nothing of the row "
                                   "is stored"});
    write("E8,100001,Bea,\r\nE1,00001234,\"Lee, Ann\r\nE9,100002,Cy,\r\nE7,100003,Di,\r\n");
    o = ImportTableText(db(), "Employee", path, false);
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.notes, (QStringList{"line 2: card 00001234: the row ends before its last field, with no comma after "
                                    "the one it ends in (a line break inside a value?); nothing of it is stored",
                                    "line 3: the rest of the row of line 2 (card 00001234), cut by a line break "
                                    "inside a value, or a row of its own: which cannot be told; nothing of it is "
                                    "stored"}))
        << o.notes.join("\n").toStdString();
    EXPECT_EQ(stored(), QList<int>({2, 2, 0}));
    exec("DELETE FROM Employee");
    exec("DELETE FROM Encode");

    // Bytes that are no text at all: nothing is stored, and the run fails
    // naming what it refused (every line), or, as such bytes fit neither
    // form, where each stops fitting.
    QByteArray junk(20 * 1024, '\0');
    QRandomGenerator random(61);
    for (char& b : junk) b = char(random.bounded(256));
    write(junk);
    for (const char* table : {"Employee", "Access"}) {
        SCOPED_TRACE(table);
        o = ImportTableText(db(), table, path, false);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.rows, 0);
        ASSERT_FALSE(o.notes.isEmpty());
        EXPECT_TRUE(o.notes[0].startsWith("line") || o.notes[0].startsWith("read in quotes, line "))
            << o.notes[0].toStdString();
        EXPECT_EQ(o.notes.size(), o.rejected > 0 ? o.rejected : 2);
        EXPECT_EQ(stored(), QList<int>({0, 0, 0}));
    }
    // Nor a file of lines that fit neither form in whole: a spreadsheet's
    // (no comma at the lines' ends) with a quote no quote closes.
    write("E1,100001,Ann\r\nE2,100002,\"Bo\r\nE3,100003,Cy\r\n");
    o = ImportTableText(db(), "Employee", path, false);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.endsWith("the file reads neither as comma text in quotes (a spreadsheet's, or an export's) nor "
                                 "as the bare lines of an earlier export; nothing was imported"))
        << o.error.toStdString();
    EXPECT_EQ(o.notes, (QStringList{"read in quotes, line 2: a value in quotes begins here that no quote closes",
                                    "read bare, line 1: no comma ends this line, nor any line after it (rows of an "
                                    "earlier export each end in one)"}));
    EXPECT_EQ(stored(), QList<int>({0, 0, 0}));
}

// The first day of the year 100 and the last second of the year 9999 are
// dates as written, in the records and in a person's dates alike.
TEST_F(RecordTextTest, ImportStoresDatesAtTheEdgesOfTheYears100To9999) {
    addDoor({.doorNo = "001"});
    const QString path = site.path("in.txt");
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(" ,100001, ,Ann,001,Lobby,0100/01/01 00:00:00,ok, ,\r\n"
          " ,100002, ,Bea,001,Lobby,9999-12-31 23:59:59,ok, ,\r\n");
    TableTextOutcome o = ImportTableText(db(), "Access", path, false);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.notes, QStringList());
    QStringList stored;
    for (const QSqlRecord& r : rows("SELECT \"Date\" FROM Access ORDER BY \"Date\"")) stored << r.value(0).toString();
    EXPECT_EQ(stored, (QStringList{"0100-01-01 00:00:00", "9999-12-31 23:59:59"}));
    write("E1,1234,Ann,Dep,1111,,0100-01-01,0100/01/01,9999/12/31,\r\n");
    o = ImportTableText(db(), "Employee", path, false);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.notes, QStringList());
    const auto ann = rows("SELECT Startdate, EnableDate, DisableDate FROM Employee WHERE ID = '1234'");
    ASSERT_EQ(ann.size(), 1);
    EXPECT_EQ(ann[0].value(0).toString(), "0100-01-01 00:00:00");
    EXPECT_EQ(ann[0].value(1).toString(), "0100-01-01 00:00:00");
    EXPECT_EQ(ann[0].value(2).toString(), "9999-12-31 00:00:00");
}

// A file cut short ends in a line that lacks both its line end and the comma
// after its last field: that line is refused and named, never taken as a
// short row; a last line that has its comma is whole. A line that UTF-8 does
// not read whole is read in the legacy code page only when that reads every
// byte of it: a line of both (or a letter cut in half) is refused and named,
// never stored with U+FFFD in place of what it said.
TEST_F(RecordTextTest, ImportRefusesACutLastLineAndALineNoCodePageReadsWhole) {
    const QString path = site.path("emp.txt");
    const QByteArray first = "E1,100001,Ann,Ops,\r\n";
    const QByteArray big5Emp = kva::encodeLegacy("員二", "BIG5");
    const QString cut = "line 2: the file ends inside this line (no line end, no comma after its last field)";
    const QString mixed = "line 2: neither UTF-8 nor BIG5 reads the whole line (mixed or damaged text)";
    const struct {
        const char* what;
        QByteArray last;
        QString stored;  // EmpID|Name|Department of the second person; empty: none
        QString note;    // empty: nothing refused
    } cases[] = {
        {"cut after a field", "E2,100002,Bob,De", "", cut},
        {"cut inside a letter", "E2,100002,Bob,\xC5", "", cut},
        // Its comma after its last field, as the line before it: whole.
        {"whole without its line end", "E2,100002,Bob,Dev,", "E2|Bob|Dev", ""},
        {"fields in two encodings", big5Emp + ",100002,Łukasz,Ops,\r\n", "", mixed},
        {"all Big5", big5Emp + ",100002," + kva::encodeLegacy("王小明", "BIG5") + ",Ops,\r\n", "員二|王小明|Ops",
         ""},
        {"all UTF-8", "E2,100002,Łukasz,Ops,\r\n", "E2|Łukasz|Ops", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(first + c.last);
        f.close();
        const TableTextOutcome o = ImportTableText(db(), "Employee", path, false);
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        const int people = c.stored.isEmpty() ? 1 : 2;
        EXPECT_EQ(o.rows, people);
        EXPECT_EQ(o.rejected, 2 - people);
        EXPECT_EQ(o.notes.join(" / ").toStdString(), c.note.toStdString());
        const auto second = rows("SELECT EmpID || '|' || Name || '|' || Department FROM Employee WHERE ID = ?",
                                 {"100002"});
        EXPECT_EQ((second.isEmpty() ? QString() : second[0].value(0).toString()).toStdString(), c.stored.toStdString());
        EXPECT_EQ(count("Employee"), people);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
    }
}

// ---------------------------------------------------------------- older database

using namespace oldfake;

TEST_F(RecordTextTest, ConversionOfAFakeSourceCountsAndMapsItsRows) {
    addEmployee("7000", "Here", "H1");
    // Another program left card 5002 in group 3: it keeps that one group.
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('5002', '3')");
    exec("UPDATE Employee SET Password = '9999' WHERE ID = '7000'");
    FakeOld old = fakeOld();
    const ConversionOutcome c = ConvertClerkData(db(), old);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.updated, 2);  // the card already here, and the second row of one card
    EXPECT_EQ(c.withoutPin, QStringList({"5002", "7000"}));
    const auto ann = rows("SELECT Name, Password, EmpID, Department FROM Employee WHERE ID = '5001'");
    ASSERT_EQ(ann.size(), 1);
    EXPECT_EQ(ann[0].value(0).toString(), "Ann Two");
    EXPECT_EQ(ann[0].value(1).toString(), "4321");
    EXPECT_TRUE(rows("SELECT Password FROM Employee WHERE ID = '5002'")[0].value(0).isNull());  // no built-in PIN
    EXPECT_EQ(rows("SELECT Name, Password FROM Employee WHERE ID = '7000'")[0].value(1).toString(), "9999");
    EXPECT_EQ(rows("SELECT Month FROM ClassType WHERE ID = '5001'").size(), 12);
    EXPECT_EQ(rows("SELECT Month FROM ClassType WHERE ID = '7000'").size(), 0);
    EXPECT_EQ(rows("SELECT ID FROM Encode WHERE TGNo = '1'").size(), 1);
    EXPECT_EQ(rows("SELECT TGNo FROM Encode WHERE ID = '5002'").size(), 1);

    const ConversionOutcome h = ConvertHistoryData(db(), old);
    ASSERT_TRUE(h.ok) << h.error.toStdString();
    EXPECT_EQ(h.added, 2);
    EXPECT_EQ(h.skipped, 2);
    EXPECT_EQ(h.rejected, 1);
    ASSERT_EQ(h.notes.size(), 1);
    EXPECT_TRUE(h.notes[0].startsWith("row 3:"));
    const auto a = rows("SELECT ID, EmpID, Name, DoorNo, DoorDsc, \"Date\", Status FROM Access ORDER BY \"Date\"");
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].value(1).toString(), "A1");
    EXPECT_EQ(a[0].value(4).toString(), "Gate");
    EXPECT_EQ(a[0].value(5).toString(), "2003-05-06 08:15:00");
    EXPECT_EQ(a[1].value(1).toString(), "5002");  // the clerk has no number: the card
    EXPECT_EQ(a[1].value(4).toString(), "4");
    EXPECT_TRUE(words().matches(a[0].value(6).toString(), 336));
}

// An older record whose date has a sign before its year, a year outside 100
// to 9999, or text after its day that is no time of day, is refused naming
// the field and its text, as is a time that is not hours and minutes (and
// seconds); the years' own first and last days are records, and a day with a
// time of day after it is that day.
TEST_F(RecordTextTest, AnOlderRecordDatedWithASignOrOutsideTheYears100To9999IsNoRecord) {
    FakeOld old;
    old.tables["ClerkData"] = {};
    const struct {
        const char* day;
        const char* time;
        const char* stored;  // null: refused, naming why
        const char* why;
    } cases[] = {
        {"-2024-03-05", "0805", nullptr, "Datestring \"-2024-03-05\" is no date"},
        {"-2024/03/05", "0805", nullptr, "Datestring \"-2024/03/05\" is no date"},
        {"-20240305", "0805", nullptr, "Datestring \"-20240305\" is no date"},
        {"3/5/-2024", "0805", nullptr, "Datestring \"3/5/-2024\" is no date"},
        {"+2026-03-10", "0805", nullptr, "Datestring \"+2026-03-10\" is no date"},
        {"0050/03/10", "0805", nullptr, "Datestring \"0050/03/10\" is no date"},
        {"0000-01-01", "0805", nullptr, "Datestring \"0000-01-01\" is no date"},
        {"2026/03/10 junk", "0805", nullptr, "Datestring \"2026/03/10 junk\" is no date"},
        {"2026/03/10 08:15:00 junk", "0805", nullptr, "Datestring \"2026/03/10 08:15:00 junk\" is no date"},
        {"2026/03/10", "0805 junk", nullptr, "Timestring \"0805 junk\" is no time"},
        {"2026/03/10", "8:05", nullptr, "Timestring \"8:05\" is no time"},
        {"0100-01-01", "0805", "0100-01-01 08:05:00", nullptr},
        {"9999-12-31", "0805", "9999-12-31 08:05:00", nullptr},
        {"2026-03-11 00:00:00", "0805", "2026-03-11 08:05:00", nullptr},
        {"2026/3/12 下午 05:30:00", "080530", "2026-03-12 08:05:00", nullptr},
    };
    QStringList notes, stored;
    for (const auto& c : cases) {
        old.tables["HistoryData"] << row({{"CardNumber", "5001"}, {"ClerkName", "Ann"}, {"DoorNumber", "3"},
                                          {"DoorName", "Gate"}, {"Datestring", QString::fromUtf8(c.day)},
                                          {"Timestring", c.time}, {"StateCode", "D"}, {"Duty", "00"}});
        if (c.stored) stored << c.stored;
        else notes << QString("row %1: %2").arg(old.tables["HistoryData"].size()).arg(QString::fromUtf8(c.why));
    }
    stored.sort();
    const ConversionOutcome h = ConvertHistoryData(db(), old);
    ASSERT_TRUE(h.ok) << h.error.toStdString();
    EXPECT_EQ(h.rejected, notes.size());
    EXPECT_EQ(h.notes, notes);
    QStringList dates;
    for (const QSqlRecord& r : rows("SELECT \"Date\" FROM Access ORDER BY \"Date\"")) dates << r.value(0).toString();
    EXPECT_EQ(dates, stored);
}

TEST_F(RecordTextTest, AStoppedConversionKeepsNothingAndAMissingTableFails) {
    FakeOld old = fakeOld();
    int n = 0;
    const ConversionOutcome c = ConvertClerkData(db(), old, 0, [&] { return ++n > 2; });
    EXPECT_TRUE(c.stopped);
    EXPECT_EQ(count("Employee"), 0);
    EXPECT_EQ(count("ClassType"), 0);
    old.tables.remove("HistoryData");
    EXPECT_FALSE(ConvertHistoryData(db(), old).ok);

    QString err;
    QFile f(site.path("not.mdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no database");
    f.close();
    EXPECT_EQ(openMdbDatabase(site.path("not.mdb"), &err), nullptr);
    EXPECT_FALSE(err.isEmpty());
}

// A table that does not read whole (other rows than it declares, or damage
// the source tells of) keeps nothing unless taking it was agreed; either
// way the outcome names it with the rows read and declared.
TEST_F(RecordTextTest, ADamagedOlderTableIsHeldBackUnlessTakingItWasAgreed) {
    struct Case {
        const char* what;
        bool records;          // the record conversion, else the employees
        const char* table;     // the damaged one
        qint64 declared;       // -1: as many as it holds
        const char* damage;
        bool take;
        qint64 read;
    };
    const Case cases[] = {
        {"fewer rows than declared", false, "ClerkData", 91, "", false, 4},
        {"more rows than declared", true, "HistoryData", 2, "", false, 5},
        {"a page past the end of the file", false, "ClerkData", -1, "page 9 lies past the end", false, 4},
        {"the clerks the numbers come from", true, "ClerkData", 9, "", false, 4},
        {"taken as read", false, "ClerkData", 91, "", true, 4},
        {"records taken as read", true, "HistoryData", 2, "", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Employee");
        exec("DELETE FROM ClassType");
        exec("DELETE FROM Access");
        FakeOld old = fakeOld();
        if (c.declared >= 0) old.declared[c.table] = c.declared;
        old.damage[c.table] = c.damage;
        const ConversionOutcome o = c.records ? ConvertHistoryData(db(), old, 0, {}, {}, c.take)
                                              : ConvertClerkData(db(), old, 0, {}, {}, c.take);
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(o.ok, c.take);
        EXPECT_EQ(o.heldBack, !c.take);
        ASSERT_EQ(o.damaged.size(), 1);
        EXPECT_EQ(o.damaged[0].table, c.table);
        EXPECT_EQ(o.damaged[0].read, c.read);
        EXPECT_EQ(o.damaged[0].declared, c.declared >= 0 ? c.declared : c.read);
        EXPECT_EQ(o.damaged[0].why, c.damage);
        EXPECT_EQ(count(c.records ? "Access" : "Employee"), c.take ? (c.records ? 2 : 3) : 0);
        EXPECT_EQ(count("ClassType"), c.take && !c.records ? 36 : 0);
    }
    // A whole table is no damage.
    FakeOld whole = fakeOld();
    const ConversionOutcome o = ConvertClerkData(db(), whole);
    EXPECT_TRUE(o.ok && !o.heldBack && o.damaged.isEmpty());
}

// A clerk row whose number could not be read makes ClerkData damaged for
// the records too, and once taking it was agreed the records of that card
// are refused, not given the card (or a later row's number) as theirs.
TEST_F(RecordTextTest, AClerkNumberThatCouldNotBeReadGivesItsRecordsNoOtherNumber) {
    FakeOld old = fakeOld();
    old.unreadable["ClerkData"][0] = {{"clerknumber", "its page 9 lies past the end of the file"}};
    const QString named = "row 1: ClerkNumber cannot be read (its page 9 lies past the end of the file)";
    const ConversionOutcome held = ConvertHistoryData(db(), old);
    EXPECT_TRUE(held.heldBack);
    ASSERT_EQ(held.damaged.size(), 1);
    EXPECT_EQ(held.damaged[0].table, "ClerkData");
    EXPECT_EQ(held.damaged[0].unreadableRows, 1);
    EXPECT_EQ(held.damaged[0].unreadable, QStringList{named});
    EXPECT_EQ(count("Access"), 0);

    const ConversionOutcome taken = ConvertHistoryData(db(), old, 0, {}, {}, true);
    ASSERT_TRUE(taken.ok) << taken.error.toStdString();
    EXPECT_TRUE(taken.notes.contains("row 1: the employee number of card 5001 could not be read"))
        << taken.notes.join('\n').toStdString();
    const auto a = rows("SELECT ID, EmpID FROM Access");
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value(0).toString(), "5002");

    // The employees' own conversion takes that row's other fields for none.
    old.unreadable["ClerkData"][1] = {{"clerkname", "its text is cut"}, {"department", "its text is cut"}};
    const ConversionOutcome people = ConvertClerkData(db(), old, 0, {}, {}, true);
    ASSERT_TRUE(people.ok) << people.error.toStdString();
    EXPECT_EQ(people.notes, QStringList({named, "row 2: ClerkName, Department cannot be read (its text is cut)"}));
    EXPECT_EQ(rows("SELECT Name FROM Employee ORDER BY ID").size(), 2);  // 7000, and 5001 from its second row
    EXPECT_EQ(rows("SELECT * FROM Employee WHERE ID = '5002'").size(), 0);
}

namespace {

// The fixture's real Jet 4 file, read back as the conversion reads a table:
// rows read, rows declared, and the damage the reader tells of.
struct ReadBack {
    bool opened = false;
    qint64 read = 0, declared = 0;
    QString damage;
};

ReadBack readBack(const QString& path) {
    ReadBack b;
    QString err;
    std::unique_ptr<OldDatabase> old = openMdbDatabase(path, &err);
    if (!old) return b;
    std::unique_ptr<OldTable> t = old->table("DateTest", &err);
    if (!t) return b;
    b.opened = true;
    OldRow r;
    while (t->next(&r)) ++b.read;
    EXPECT_TRUE(t->error().isEmpty());
    b.declared = t->rowCount();
    b.damage = t->damage();
    return b;
}

} // namespace

// ---------------------------------------------------------------- long jobs beside the collection

// Damaged copies of a real Jet file: each tells that it did not read whole,
// by its rows or by the reader's damage; the intact file reads whole.
TEST_F(RecordTextTest, ADamagedJetFileDoesNotReadAsComplete) {
    QFile f(kva::test::sourceDir() + "/tests/gatemind/records/fixtures/DateTestDatabase.mdb");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray intact = f.readAll();
    constexpr int kPage = 4096, kDefinition = 18, kData = 20;
    // The layout the copies below rely on: the table's one data page points
    // at its definition, holds six rows, and the definition declares six.
    auto int16At = [](const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto int32At = [](const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    ASSERT_EQ(intact.size(), 67 * kPage);
    ASSERT_EQ(intact[kData * kPage], 1);
    ASSERT_EQ(int32At(intact, kData * kPage + 4), quint32(kDefinition));
    ASSERT_EQ(int16At(intact, kData * kPage + 12), 6);
    ASSERT_EQ(int32At(intact, kDefinition * kPage + 16), 6u);

    auto withInt = [&](int at, int bytes, quint32 value) {
        QByteArray b = intact;
        if (bytes == 2) qToLittleEndian<quint16>(quint16(value), b.data() + at);
        else qToLittleEndian<quint32>(value, b.data() + at);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole;
        const char* damage;  // what the reader's damage mentions ("" none)
    };
    const Case cases[] = {
        {"intact", intact, true, ""},
        {"cut at a page edge before its data page", intact.left(kData * kPage), false, "page 20"},
        {"its data page counts more rows", withInt(kData * kPage + 12, 2, 60), false, ""},
        {"its definition declares fewer rows", withInt(kDefinition * kPage + 16, 4, 3), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile out(site.path("copy.mdb"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        const ReadBack b = readBack(out.fileName());
        ASSERT_TRUE(b.opened);
        EXPECT_EQ(b.read == b.declared && b.damage.isEmpty(), c.whole) << b.read << " of " << b.declared;
        EXPECT_TRUE(b.damage.contains(QLatin1String(c.damage))) << b.damage.toStdString();
        EXPECT_EQ(b.damage.isEmpty(), QByteArray(c.damage).isEmpty()) << b.damage.toStdString();
        if (c.whole) {
            EXPECT_EQ(b.read, 6);
        }
    }
}

// Between the chunks of an import or a conversion of records another program
// stores its swipes at once; a stop takes back exactly the job's own rows.
TEST_F(RecordTextTest, LongJobsLetOthersWriteBetweenChunksAndAStopTakesBackOnlyTheirRows) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0});
    addDoor({});
    for (int i = 0; i < 6; ++i) addSwipe(QString::number(100000 + i), QDateTime(QDate(2024, 1, 2), QTime(8, i)), "ok");
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("a.txt"), false).ok);
    FakeOld old;
    old.tables["ClerkData"] = {};
    for (int i = 0; i < 6; ++i)
        old.tables["HistoryData"] << row({{"CardNumber", QString::number(5000 + i)}, {"DoorNumber", "3"},
                                          {"Datestring", "2003/05/06"}, {"Timestring", "0815"}, {"StateCode", "D"}});
    struct Run {
        bool stopped;
        int kept;
        QString error;
    };
    const std::pair<const char*, std::function<Run(const StopCheck&)>> jobs[] = {
        {"table import",
         [&](const StopCheck& stop) {
             const TableTextOutcome o = ImportTableText(db(), "Access", site.path("a.txt"), false, 0, stop);
             return Run{o.stopped, o.rows, o.error};
         }},
        {"conversion",
         [&](const StopCheck& stop) {
             const ConversionOutcome o = ConvertHistoryData(db(), old, 0, stop);
             return Run{o.stopped, o.added, o.error};
         }},
    };
    const QSqlDatabase other = impatientConnection("other-program");
    for (const auto& [name, run] : jobs) {
        SCOPED_TRACE(name);
        exec("DELETE FROM Access");
        int checks = 0, stored = 0;
        // From the second record on, the chunk before it is committed at the check.
        const Run r = run([&] {
            if (++checks > 1 && storeCollected(other)) ++stored;
            return checks > 4;
        });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.kept, 0);
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(stored, 4);
        EXPECT_EQ(count("Access"), 4);
        EXPECT_EQ(rows("SELECT ID FROM Access WHERE ID <> '999999'").size(), 0);
    }
}

// The engine gives a freed counter value out again once the rows above it
// are gone. An import of old records whose rows a purge removes meanwhile,
// after which the collection stores a swipe under the counter value of one
// of them, takes back on its stop its remaining rows, not the swipe.
TEST_F(RecordTextTest, AStoppedImportLeavesASwipeStoredUnderACounterValueOfItsPurgedRows) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0});
    addDoor({});
    for (int i = 0; i < 6; ++i) addSwipe(QString::number(200000 + i), QDateTime(QDate(2003, 1, 2), QTime(8, i)), "old");
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("old.txt"), false).ok);
    exec("DELETE FROM Access");
    addSwipe("100001", QDateTime(QDate(2024, 1, 2), QTime(8, 0)), "here");
    addSwipe("100002", QDateTime(QDate(2024, 1, 2), QTime(8, 1)), "here");
    const qint64 top = kva::db::scalar(db(), "SELECT MAX(serial) FROM Access").toLongLong();
    int checks = 0;
    qint64 swipeSerial = 0;
    const TableTextOutcome o = ImportTableText(db(), "Access", site.path("old.txt"), false, 0, [&] {
        // Before line 4, lines 1 to 3 committed: the purge takes them all,
        // and the swipe collected next takes the first one's counter value.
        if (++checks == 4) {
            int purged = 0;
            QString err;
            EXPECT_TRUE(PurgeRecords(db(), QDate(2010, 1, 1), &purged, &err)) << err.toStdString();
            EXPECT_EQ(purged, 3);
            SwipeContext sc;
            QString date;
            int left = 0;
            EXPECT_TRUE(Module1::SaveRecord(sc, "001", "01", record("123456", QDateTime(QDate(2024, 6, 1), QTime(8, 0))),
                                            date, left)
                            .stored());
            swipeSerial = kva::db::scalar(db(), "SELECT serial FROM Access WHERE ID = '123456'").toLongLong();
        }
        return checks > 5;
    });
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.rows, 0);
    EXPECT_EQ(o.error, QString());
    EXPECT_EQ(swipeSerial, top + 1);  // a counter value the import's first row had
    QStringList left;
    for (const QSqlRecord& r : rows("SELECT ID FROM Access ORDER BY serial")) left << r.value(0).toString();
    EXPECT_EQ(left, QStringList({"100001", "100002", "123456"}));
}

// A chunk that cannot begin (another program holds the write lock past the
// chunk's wait for it) ends the import; when the rows cannot be taken back
// either, the outcome says how many stay, and they are there.
TEST_F(RecordTextTest, AnImportThatFailsMidwaySaysWhichRowsStay) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0, .lockWaitMs = 50});
    addDoor({});
    for (int i = 0; i < 4; ++i) addSwipe(QString::number(100000 + i), QDateTime(QDate(2024, 1, 2), QTime(8, i)), "ok");
    ASSERT_TRUE(ExportTableText(db(), "Access", site.path("a.txt"), false).ok);
    exec("DELETE FROM Access");
    kva::test::ScopedBusyTimeout shortWait(50);
    const QSqlDatabase importer = kva::db::open(kva::db::databasePath(), "importer");
    const QSqlDatabase holder = kva::db::open(kva::db::databasePath(), "holder");
    int checks = 0;
    const TableTextOutcome o = ImportTableText(importer, "Access", site.path("a.txt"), false, 0, [&] {
        if (++checks == 3) {
            EXPECT_TRUE(kva::db::exec(holder, "BEGIN IMMEDIATE"));
        }
        return false;
    });
    EXPECT_TRUE(kva::db::exec(holder, "ROLLBACK"));
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(o.rows, 2);
    EXPECT_TRUE(o.error.contains("2 rows it added stay in Access")) << o.error.toStdString();
    EXPECT_TRUE(kva::db::isBusyText(o.error)) << o.error.toStdString();
    EXPECT_EQ(count("Access"), 2);
}

// A long employee import commits whenever half a second (of the program's
// clock) has gone since its chunk began, and another program writes between
// the chunks; a failure midway says how many employees the committed chunks
// added, and those stay.
TEST_F(RecordTextTest, AnEmployeeImportCommitsEveryHalfSecondAndAFailureSaysWhatStays) {
    addDoor({});
    // The chunks are counted on the test's clock; real time gets room.
    kva::test::ScopedChunkPace pace({.rows = 50000, .ms = 500, .pauseMs = 0, .realMs = 60000});
    QByteArray text;
    for (int i = 0; i < 12; ++i) text += "E,1000" + QByteArray::number(10 + i) + ",Name,Dep,,,\r\n";
    QFile f(site.path("emp.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const QSqlDatabase other = impatientConnection("other-program");
    int stored = 0;
    // Each line takes 200 ms: the chunk begun at a line is committed four
    // lines later, so the other program stores before lines 1, 5 and 9.
    TableTextOutcome o = ImportTableText(db(), "Employee", site.path("emp.txt"), false, 0, [&] {
        site.clock().advance(200);
        if (storeCollected(other)) ++stored;
        return false;
    });
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.rows, 12);
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(count("Employee"), 12);

    // Again into an empty table, with the write lock taken by another
    // program past the chunk's wait for it once lines 1 to 4 are committed:
    // the chunk of line 5 cannot begin, and lines 1 to 4 stay.
    exec("DELETE FROM Employee");
    exec("DELETE FROM Encode");
    kva::test::ScopedChunkPace shortLockWait(
        {.rows = 50000, .ms = 500, .pauseMs = 0, .realMs = 60000, .lockWaitMs = 50});
    kva::test::ScopedBusyTimeout shortWait(50);
    const QSqlDatabase importer = kva::db::open(kva::db::databasePath(), "importer");
    const QSqlDatabase holder = kva::db::open(kva::db::databasePath(), "holder");
    int checks = 0;
    o = ImportTableText(importer, "Employee", site.path("emp.txt"), false, 0, [&] {
        site.clock().advance(200);
        if (++checks == 5) {
            EXPECT_TRUE(kva::db::exec(holder, "BEGIN IMMEDIATE"));
        }
        return false;
    });
    EXPECT_TRUE(kva::db::exec(holder, "ROLLBACK"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.rows, 4);
    EXPECT_TRUE(o.error.contains("4 rows of Employee were committed before this and stay so")) << o.error.toStdString();
    EXPECT_EQ(count("Employee"), 4);
    EXPECT_EQ(count("Encode"), 4);
}

// A raw record re-imported while another program holds the write lock past
// the busy time-out waits for the lock rather than failing.
TEST_F(RecordTextTest, AReimportedRecordWaitsForTheWriteLock) {
    addDoor(DoorSpec{});  // door 001 at address 01
    QFile f(site.path("one.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(record("123456", QDateTime(QDate(2024, 1, 1), QTime(1, 0))).toLatin1() + "\r\n");
    f.close();
    kva::test::ScopedBusyTimeout shortWait(50);
    kva::db::closeThreadConnection();  // reopened with the short wait
    std::atomic<bool> ready{false}, held{false}, release{false};
    std::thread holder([&] {
        QSqlDatabase h = kva::db::connection();
        held = kva::db::exec(h, "BEGIN IMMEDIATE");
        ready = true;
        while (held && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kva::db::exec(h, "COMMIT");
        h = QSqlDatabase();
        kva::db::closeThreadConnection();
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(held);
    // The store asks the stop check between its tries for the lock: the
    // lock is let go only after three of them, well past the busy time-out.
    int checks = 0;
    const ReimportOutcome r = ReimportRawRecords(site.path("one.txt"), {}, [&] {
        if (++checks == 4) release = true;  // the first check comes before the file is read
        return false;
    });
    release = true;
    holder.join();
    EXPECT_EQ(r.stored, 1) << r.rejectedLines.join("; ").toStdString();
    EXPECT_GT(checks, 4);
}

// The conversion reads the older file's rows with no transaction open: while
// its reader is at work on a row, another program writes at once.
TEST_F(RecordTextTest, AConversionHoldsNoWriteLockWhileItsReaderWorks) {
    const QSqlDatabase other = impatientConnection("other-program");
    for (const bool records : {false, true}) {
        SCOPED_TRACE(records ? "HistoryData" : "ClerkData");
        FakeOld old = fakeOld();
        int asked = 0, stored = 0;
        old.reading = [&] {
            ++asked;
            if (storeCollected(other)) ++stored;
        };
        const ConversionOutcome o = records ? ConvertHistoryData(db(), old) : ConvertClerkData(db(), old);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_GE(asked, 5);
        EXPECT_EQ(stored, asked);
    }
}

// A conversion of the employees that ends after some of its chunks were
// committed (a stop, a damaged table held back) leaves the tables as it found
// them: the persons it added go with the calendar months and time group rows
// it gave them, the person it updated has the earlier values again, and
// rows it found stay.
TEST_F(RecordTextTest, AnEmployeeConversionEndedMidwayPutsTheTablesBack) {
    kva::test::ScopedChunkPace pace({.rows = 1, .ms = 60000, .pauseMs = 0});
    const QSqlDatabase other = impatientConnection("other-program");
    const QString snapshot =
        "SELECT 'E', ID, Name, Password, EmpID, Department, PhotoPath FROM Employee "
        "UNION ALL SELECT 'T', ID, TGNo, '', '', '', '' FROM Encode "
        "UNION ALL SELECT 'C', ID, \"Month\", '', '', '', '' FROM ClassType ORDER BY 1, 2, 3";
    auto tables = [&] {
        QStringList out;
        for (const QSqlRecord& r : rows(snapshot)) {
            QStringList l;
            for (int i = 0; i < r.count(); ++i) l << (r.value(i).isNull() ? "<null>" : r.value(i).toString());
            out << l.join('|');
        }
        return out;
    };
    struct Case {
        const char* what;
        int stopAt;       // the stop check that stops (0: none)
        qint64 declared;  // -1: as many rows as it holds
    };
    const Case cases[] = {
        {"stopped before the last row", 5, -1},
        {"damaged, held back", 0, 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM Employee");
        exec("DELETE FROM Encode");
        exec("DELETE FROM ClassType");
        addEmployee("7000", "Here", "H1", "Dep");
        exec("UPDATE Employee SET Password = '9999' WHERE ID = '7000'");
        exec("INSERT INTO Encode (ID, TGNo) VALUES ('5002', '1')");          // a time group row the card had already
        exec("INSERT INTO ClassType (ID, \"Month\") VALUES ('5001', '3')");  // and a calendar month
        const QStringList before = tables();
        FakeOld old = fakeOld();
        if (c.declared >= 0) old.declared["ClerkData"] = c.declared;
        // The first check follows the read; check 5 comes before row 4, once
        // rows 1 to 3 (two new persons and 7000) are committed.
        int checks = 0;
        qint64 committed = -1;
        const ConversionOutcome o = ConvertClerkData(db(), old, 0, [&] {
            if (++checks == 5) committed = kva::db::scalar(other, "SELECT COUNT(*) FROM Employee").toLongLong();
            return checks == c.stopAt;
        });
        EXPECT_EQ(committed, 3);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.stopped, c.stopAt > 0);
        EXPECT_EQ(o.heldBack, c.stopAt == 0);
        EXPECT_EQ(o.error, QString());
        EXPECT_EQ(o.added, 0);
        EXPECT_EQ(o.updated, 0);
        EXPECT_EQ(tables(), before);
    }
}

TEST(OldRecordTime, ReadsTheDayAndHoursAndMinutes) {
    EXPECT_EQ(OldRecordTime("2003/05/06", "081530"), kva::wallTime(QDate(2003, 5, 6), QTime(8, 15)));
    EXPECT_EQ(OldRecordTime("2003-05-06 00:00:00", "0815"), kva::wallTime(QDate(2003, 5, 6), QTime(8, 15)));
    EXPECT_EQ(OldRecordTime("5/6/2003", "2359"), kva::wallTime(QDate(2003, 5, 6), QTime(23, 59)));
    EXPECT_FALSE(OldRecordTime("junk", "0815").isValid());
    EXPECT_FALSE(OldRecordTime("2003/05/06", "2599").isValid());
    // Digits of any script are those digits; a superscript is none.
    EXPECT_EQ(OldRecordTime("2003/05/06", QString::fromUtf8("０８１５")), kva::wallTime(QDate(2003, 5, 6), QTime(8, 15)));
    EXPECT_FALSE(OldRecordTime("2003/05/06", QString::fromUtf8("08¹5")).isValid());
    // A time that is not four digits first, then two of seconds or none, is
    // no time, never midnight or the time its first four give.
    for (const char* t : {"", "8:15", "08:15", "815", "ab15", "\x01\x02", "0815 junk", "0815x", "08153", "081560",
                          "08153000"})
        EXPECT_FALSE(OldRecordTime("2003/05/06", t).isValid()) << t;
    // A sign before the year, or a year outside 100 to 9999, is no date in
    // any form the older file writes it.
    const struct {
        const char* day;
        QDate read;  // invalid: no date
    } days[] = {
        {"-2024-03-05", {}},        {"-2024/03/05", {}},        {"-20240305", {}},
        {"3/5/-2024", {}},          {"3-5--2024", {}},          {"+2026-03-10", {}},
        {"0050/03/10", {}},         {"0099-12-31", {}},         {"0000-01-01", {}},
        {"10000-01-01", {}},        {"0100-01-01", {100, 1, 1}}, {"9999-12-31", {9999, 12, 31}},
        {"20240305", {2024, 3, 5}}, {"2024.3.5", {2024, 3, 5}}, {"3-5-2024", {2024, 3, 5}},
        {"2024/3/5", {2024, 3, 5}}, {"2024-3-5", {2024, 3, 5}}, {"2024/3/32", {}},
        // After the day a time of day, whose own hour gives way to the
        // Timestring's; anything else makes the text no date.
        {"2024/03/05 08:15", {2024, 3, 5}},         {"3/5/2024 8:15:00 PM", {2024, 3, 5}},
        {"2024/3/5 上午 08:15:00", {2024, 3, 5}}, {"2024-03-05 23:59:59.000", {2024, 3, 5}},
        {"2024/03/05 junk", {}},                    {"2024/03/05 08:15 junk", {}},
        {"2024/03/05 24:00:00", {}},                {"3/5/2024 13:15 PM", {}},
        {"2024/03/05 AM", {}},                      {"2024/03/05 08:15:00 下午 上午", {}},
    };
    for (const auto& d : days)
        EXPECT_EQ(OldRecordTime(QString::fromUtf8(d.day), "0805"),
                  kva::wallTime(d.read, QTime(8, 5)))
            << d.day;
}

// An older database's record of a time that falls in the hour a clock
// change skips, or at a midnight skipped, converts as under UTC.
TEST(OldRecordTime, ATimeOfAClockChangeNightConverts) {
    const struct {
        const char* zone;
        const char* day;
        const char* time;
        const char* stored;
    } rows[] = {
        {"Europe/Berlin", "3/30/2025", "0230", "2025-03-30 02:30:00"},
        {"Europe/Berlin", "2025/10/26", "023015", "2025-10-26 02:30:00"},
        {"America/Santiago", "2025-09-07", "0000", "2025-09-07 00:00:00"},
    };
    for (const auto& r : rows)
        for (const char* zone : {r.zone, "UTC"}) {
            LocalZone z(zone);
            QString why;
            EXPECT_EQ(kva::schema::dateText(OldRecordTime(r.day, r.time, &why)), r.stored) << zone << " " << r.day;
            EXPECT_EQ(why, "") << zone << " " << r.day;
        }
}

// The database's own files typed as a source or a target: refused with the
// reason before anything opens them (closing a descriptor of them would end
// the engine's locks), and the site goes on.
TEST_F(RecordTextTest, TheDatabasesOwnFilesAreNeverReadOrWrittenAsText) {
    addHistory("raw record", QDateTime(QDate(2024, 1, 1), QTime(1, 0)));
    const QString file = kva::db::databasePath();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    kva::test::FileOpens opens({file, file + "-shm"});
    ASSERT_TRUE(opens.ok());
    const struct {
        const char* what;
        std::function<QString(const QString&)> run;  // the error it ended with
    } readers[] = {
        {"raw re-import", [](const QString& p) { return ReimportRawRecords(p, {}).error; }},
        {"comma-text import", [](const QString& p) { return ImportTableText(db(), "Employee", p, false).error; }},
        {"event export", [](const QString& p) {
             return ExportEvents(db(), p, RecordRange::day(QDate(2024, 1, 1))).error;
         }},
        {"manual record export", [](const QString& p) {
             RecordFileSettings f;
             f.SaveFile = p;
             return ExportRecordsToText(db(), f, RecordRange::day(QDate(2024, 1, 1))).error;
         }},
    };
    for (const auto& r : readers) {
        for (const QString& name : {file, file + "-shm", site.folder() + "/./KVA.db"}) {
            SCOPED_TRACE(std::string(r.what) + " " + name.toStdString());
            EXPECT_TRUE(r.run(name).contains("the site database's own file"));
            EXPECT_EQ(opens.count(), 0);
        }
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(kva::db::scalar(db(), "PRAGMA integrity_check").toString().toStdString(), "ok");
    EXPECT_EQ(kva::db::scalar(db(), "SELECT COUNT(*) FROM History").toInt(), 1);
}
