// Storing and showing one swipe: the rows, the employee look-up, the
// records that are refused, a store that fails, the in/out and duty rules,
// the count memory, the photo and the record files.
#include "ctlsim/records.h"
#include "gatemind/core/words.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/menucommands.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/statustext.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "platform/walltime.h"
#include "tests/support/localzone.h"
#include "tests/gatemind/records/recordsfixture.h"

#include <QDir>

#include <unistd.h>

using namespace gm;
using rectest::DoorSpec;
using rectest::RecordsTest;

namespace {

const QDateTime kWhen(QDate(2008, 3, 15), QTime(7, 42, 5));

QString record(const ctlsim::Swipe& s, const QString& address, int type, int digits, long count = 42) {
    return QString::fromStdString(
        ctlsim::layoutRecord(s, {.address = address.toStdString(), .readerType = type, .cardDigits = digits, .count = count}));
}

struct Saved {
    bool ok;
    QString dateText;
    int left;
};

} // namespace

class SaveRecordTest : public RecordsTest {
protected:
    Saved save(const QString& doorNo, const QString& address, const QString& rec) {
        SwipeContext sc;
        sc.settings = settings;
        sc.observer = &obs;
        Saved s{false, "unchanged", -1};
        s.ok = Module1::SaveRecord(sc, doorNo, address, rec, s.dateText, s.left);
        return s;
    }
    QString errorLog() const {
        QFile f(kva::errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    SwipeSettings settings;
    RecordingObserver obs;
};

TEST_F(SaveRecordTest, AStoredSwipeHasItsRowsCountersFilesAndLiveRow) {
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6, .ant = 0, .description = "Lobby"});
    QDir().mkpath(site.path("photos"));
    QFile photo(site.path("photos/ann.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpg");
    photo.close();
    addEmployee("123456", "Ann", "E1", "Sales", "photos\\ann.jpg");
    settings.files.UseDateFile = true;
    settings.files.UseFormatTA = true;
    settings.files.UseDateFileTA = true;
    settings.files.layout.CheckCardNo = true;
    settings.files.layout.CheckTxtDate = true;

    const QString rec = record({.card = "123456", .time = kWhen, .kind = 'D', .status = "00"}, "01", 5, 6);
    const Saved s = save("001", "01", rec);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.dateText, "2008/03/15 07:42");
    EXPECT_EQ(s.left, 42);

    const auto access = rows("SELECT * FROM Access");
    ASSERT_EQ(access.size(), 1);
    const QSqlRecord& a = access[0];
    EXPECT_EQ(a.value("ID").toString(), "123456");
    EXPECT_EQ(a.value("Name").toString(), "Ann");
    EXPECT_EQ(a.value("DoorNo").toString(), "001");
    EXPECT_EQ(a.value("EmpID").toString(), "E1");
    EXPECT_EQ(a.value("DoorDsc").toString(), "Lobby");
    EXPECT_EQ(a.value("Date").toString(), "2008-03-15 07:42:00");
    EXPECT_EQ(a.value("Status").toString(), Module1::GetWord(336));
    EXPECT_EQ(a.value("in_out").toString(), "in");
    EXPECT_EQ(a.value("AnT").toInt(), 0);
    EXPECT_EQ(a.value("CarNo").toString(), "Sales");
    const auto history = rows("SELECT * FROM History");
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].value("History").toString(), rec);
    EXPECT_EQ(history[0].value("Time").toString(), "2008-03-15 07:42:00");

    // The stored pointer is the collector's to count (in its batch):
    // SaveRecord alone moves none.
    EXPECT_EQ(DoorCounter::value("001"), 0);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Rev", "GetCounter001"), "");
    EXPECT_EQ(Module1::RecCount(), 1);

    const auto live = obs.swipes();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].card, "123456");
    EXPECT_EQ(live[0].name, "Ann");
    EXPECT_EQ(live[0].door, "Lobby");
    EXPECT_EQ(live[0].dateText, "2008/03/15 07:42");
    EXPECT_EQ(live[0].recordsLeft, "0042");
    EXPECT_EQ(live[0].color, kSwipeBlue);
    // The stored path; the window that shows it finds the file.
    EXPECT_EQ(live[0].photoPath, "photos\\ann.jpg");
    EXPECT_EQ(QFileInfo(Module1::ResolvePhotoPath(live[0].photoPath)).canonicalFilePath(),
              QFileInfo(site.path("photos/ann.jpg")).canonicalFilePath());

    // Raw in the save file and the day of the record (not of today); the
    // attendance copies in the custom layout.
    EXPECT_EQ(lines("savefile.txt"), QList<QByteArray>{rec.toLatin1()});
    EXPECT_EQ(lines("Backup/20080315.txt"), QList<QByteArray>{rec.toLatin1()});
    const QList<QByteArray> ta = lines("savefileTA.txt");
    ASSERT_EQ(ta.size(), 1);
    EXPECT_EQ(ta[0].size(), 200);
    EXPECT_EQ(ta[0].mid(2, 7), "123456,");
    EXPECT_EQ(ta[0].mid(27, 11), "2008/03/15,");
    EXPECT_EQ(lines("TA/20080315.txt"), ta);

}

TEST_F(SaveRecordTest, TheExactCardFirstThenOnlyAnUnambiguousSuffix) {
    addDoor({.doorNo = "004", .address = "04", .readerType = 1, .cardDigits = 4});
    auto storedId = [&](const char* card) {
        exec("DELETE FROM Access");
        save("004", "04", record({.card = card, .time = kWhen, .kind = 'D', .status = "00"}, "04", 1, 4));
        const auto r = rows("SELECT ID, Name FROM Access");
        return r.isEmpty() ? QString("-") : r[0].value(0).toString() + "/" + r[0].value(1).toString();
    };
    addEmployee("10042", "Suffix");
    EXPECT_EQ(storedId("0042"), "10042/Suffix");
    addEmployee("20042", "Other");
    EXPECT_EQ(storedId("0042"), "0042/");
    EXPECT_TRUE(errorLog().contains("0042")) << errorLog().toStdString();
    addEmployee("0042", "Exact");
    EXPECT_EQ(storedId("0042"), "0042/Exact");

    // A 6-digit "k" record looks up by its characters 3-6.
    addDoor({.doorNo = "006", .address = "06", .readerType = 1, .cardDigits = 6});
    addEmployee("997788", "Kay");
    exec("DELETE FROM Access");
    save("006", "06", record({.card = "117788", .time = kWhen, .kind = 'k', .status = "00"}, "06", 1, 6));
    EXPECT_EQ(rows("SELECT ID FROM Access").value(0).value(0).toString(), "997788");
}

// The employee each card finds, on doors of four to ten digits, among cards
// stored with leading zeros, shorter and longer than the door's, with a
// letter in front and with ends that two cards share: the exact card first,
// else the one card that ends in the record's (for a 6-digit "k" record, in
// its characters 3-6), else none, and the swipe is shown with the card the
// record has. (A card with a letter is shown and not stored.)
TEST_F(SaveRecordTest, EachCardFindsItsEmployeeByItsWholeCardOrItsEnd) {
    for (const char* id : {"00001234", "1234", "5678", "99995678", "123456789012", "A00007777", "0000042", "300099",
                           "55550099", "6688"})
        addEmployee(id, QString("N%1").arg(id));
    for (int digits : {4, 6, 8, 10})
        addDoor({.doorNo = QString("D%1").arg(digits, 2, 10, QChar('0')), .address = "01", .readerType = 5,
                 .cardDigits = digits});
    struct Case {
        int digits;
        const char* card;
        char kind;
        const char* found;  // the employee's card; "" none
    } cases[] = {
        {8, "00001234", 'D', "00001234"},      // exact, leading zeros
        {8, "77771234", 'D', ""},              // only its last four digits are a card's
        {8, "99995678", 'D', "99995678"},      // exact; "5678" ends it as well
        {8, "56789012", 'D', "123456789012"},  // the end of a longer card
        {8, "00007777", 'D', "A00007777"},     // the end of a card with a letter in front
        {8, "00000042", 'D', ""},              // "0000042" is one digit short of it
        {4, "1234", 'D', "1234"},              // exact, though "00001234" ends in it too
        {4, "0042", 'D', "0000042"},           // the one card ending in it
        {4, "9012", 'D', "123456789012"},
        {4, "0099", 'D', ""},                  // two cards end in it
        {4, "4321", 'D', ""},
        {6, "995678", 'D', "99995678"},
        {6, "005678", 'D', ""},                // no card ends in all six
        {6, "110042", 'k', "0000042"},         // a "k" record: characters 3-6
        {6, "116688", 'k', "6688"},
        {6, "115678", 'k', ""},                // "5678" and "99995678"
        {10, "0000001234", 'D', ""},           // longer than every card ending in 1234
        {10, "0123456789012", 'D', "123456789012"},  // the record keeps the last ten digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " on " + std::to_string(c.digits) + " digits");
        obs.clear();
        const QString doorNo = QString("D%1").arg(c.digits, 2, 10, QChar('0'));
        save(doorNo, "01", record({.card = c.card, .time = kWhen, .kind = c.kind, .status = "00"}, "01", 5, c.digits));
        const auto live = obs.swipes();
        ASSERT_EQ(live.size(), 1);
        EXPECT_EQ(live[0].card, *c.found ? QString(c.found) : QString(c.card).right(c.digits));
        EXPECT_EQ(live[0].name, *c.found ? QString("N%1").arg(c.found) : QString());
    }
}

TEST_F(SaveRecordTest, RefusedRecordsAreLoggedAndShownButNotStoredOrCounted) {
    addDoor({.doorNo = "011", .address = "11", .readerType = 9, .cardDigits = 11});
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6});
    addEmployee("J123456789", "Letter");

    // A letter card is no number, employee or not: the site's errData.log.
    const QString letter = record({.card = "J123456789", .time = kWhen, .kind = 'D'}, "11", 9, 11);
    Saved s = save("011", "11", letter);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(lines("errData.log"), QList<QByteArray>{letter.toLatin1()});

    // A date that is none: the month's errData.log (the month of the clock).
    QString bad = record({.card = "123456", .time = kWhen, .kind = 'D'}, "01", 5, 6);
    bad.replace(13, 2, "13");
    s = save("001", "01", bad);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.dateText, "2008/13/15 07:42");
    EXPECT_EQ(lines(site.clock().now().toString("yyyyMM") + "/errData.log"), QList<QByteArray>{bad.toLatin1()});

    EXPECT_EQ(count("Access"), 0);
    EXPECT_EQ(count("History"), 0);
    EXPECT_EQ(Module1::RecCount(), 0);
    EXPECT_FALSE(QFile::exists(site.path("savefile.txt")));
    EXPECT_EQ(obs.swipes().size(), 2);

    // Too short to decode: not stored, counted or shown, and the outputs keep
    // their values; but not lost unseen: the month's errData.log keeps it as
    // it came and the error log names its door.
    s = save("001", "01", "01D123456");
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.dateText, "unchanged");
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(obs.swipes().size(), 2);
    EXPECT_EQ(lines(site.clock().now().toString("yyyyMM") + "/errData.log"),
              (QList<QByteArray>{bad.toLatin1(), "01D123456"}));
    const QStringList named = errorLog().split('\n').filter("01D123456");
    ASSERT_EQ(named.size(), 1) << errorLog().toStdString();
    EXPECT_TRUE(named[0].contains("door 001")) << named[0].toStdString();
    EXPECT_EQ(count("Access"), 0);
    EXPECT_EQ(count("History"), 0);
}

TEST_F(SaveRecordTest, AFailedStoreLeavesNoRowNoCounterAndIsReported) {
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6, .ant = 0});
    // Access accepts the row, History does not: neither may stay.
    exec("CREATE TRIGGER no_history BEFORE INSERT ON History BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QString rec = record({.card = "123456", .time = kWhen, .kind = 'D'}, "01", 5, 6);
    const Saved s = save("001", "01", rec);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(count("Access"), 0);
    EXPECT_EQ(Module1::RecCount(), 0);
    EXPECT_FALSE(QFile::exists(site.path("savefile.txt")));
    EXPECT_EQ(lines(site.clock().now().toString("yyyyMM") + "/errData.log"), QList<QByteArray>{rec.toLatin1()});
    EXPECT_TRUE(errorLog().contains("disk full")) << errorLog().toStdString();
    EXPECT_EQ(obs.swipes().size(), 1);
}

TEST_F(SaveRecordTest, InOutDutyWordsDoorKindAndTheCountMemory) {
    addDoor({.doorNo = "006", .address = "06", .readerType = 5, .cardDigits = 6});
    addDoor({.doorNo = "004", .address = "04", .readerType = 4, .cardDigits = 4});
    addDoor({.doorNo = "007", .address = "07", .readerType = 5, .cardDigits = 6, .ant = 0, .elevator = 1});
    struct Case {
        const char* door;
        int inoutSetting, cpuType, duty;
        QString rec;
        QString inOut;
        quint32 color;
    };
    auto six = [](const char* status) { return record({.card = "1", .time = kWhen, .kind = 'D', .status = status}, "06", 5, 6); };
    auto four = [](const char* status, bool exit) {
        return record({.card = "1", .time = kWhen, .kind = 'k', .status = status, .exit = exit}, "04", 4, 4);
    };
    const QList<Case> cases = {
        {"006", 0, -1, 0, six("91"), "in", kSwipeRed},
        {"006", 0, -1, 0, six("90"), "exit", kSwipeBlue},
        {"006", 0, -1, 0, six("81"), "in", kSwipeRed},
        {"006", 1, -1, 0, six("91"), "exit", kSwipeRed},
        {"006", 1, -1, 0, six("81"), "exit", kSwipeRed},
        {"006", 0, -1, 0, six("78"), "exit", kSwipeBlue}, // push button
        {"004", 1, -1, 0, four("00", false), "in", kSwipeBlue},
        {"004", 0, 0, 0, four("83", false), Module1::GetWord(1379), kSwipeBlue},
        {"004", 0, 0, 0, four("84", false), "in", kSwipeBlue},
        {"006", 0, 0, 0, six("05"), Module1::GetWord(1380), kSwipeBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec.toStdString());
        exec("DELETE FROM Access");
        obs.clear();
        settings.InoutSetting = c.inoutSetting;
        settings.CpuType = c.cpuType;
        settings.DutyR520Fmt = c.duty;
        save(c.door, c.rec.left(2), c.rec);
        EXPECT_EQ(rows("SELECT in_out FROM Access").value(0).value(0).toString(), c.inOut);
        ASSERT_EQ(obs.swipes().size(), 1);
        EXPECT_EQ(obs.swipes()[0].color, c.color);
    }

    // An elevator door stores AnT 2 yet is copied to the attendance file by its AnT column.
    exec("DELETE FROM Access");
    settings = {};
    save("007", "07", record({.card = "1", .time = kWhen}, "07", 5, 6, 123));
    EXPECT_EQ(rows("SELECT AnT FROM Access").value(0).value(0).toInt(), 2);
    EXPECT_EQ(lines("savefileTA.txt").size(), 1);

    // A record without a count reports the last one shown; another controller's
    // address stores no description. (The download hands such a record over
    // with its closing "G".)
    addDoor({.doorNo = "008", .address = "08", .readerType = 5, .cardDigits = 6, .description = "Gate"});
    const Saved s = save("008", "99", record({.card = "1", .time = kWhen, .kind = 'I'}, "08", 5, 6) + "G");
    EXPECT_EQ(s.left, 123);
    EXPECT_EQ(rows("SELECT DoorDsc FROM Access WHERE DoorNo = '008'").value(0).value(0).toString(), "");
}

// The count of records left, each time after a record that showed 0123: a
// count field that is there but empty (a short record) counts 0 and shows
// empty; a record without one keeps the last count and shows it.
TEST_F(SaveRecordTest, TheCountLeftAgainstThePreviousRecord) {
    addDoor({.doorNo = "011", .address = "11", .readerType = 11, .cardDigits = 8});
    addDoor({.doorNo = "006", .address = "06", .readerType = 5, .cardDigits = 6});
    const QString counted = record({.card = "1", .time = kWhen, .kind = 'D'}, "11", 11, 8, 123);
    struct Case {
        const char* name;
        QString doorNo, rec;
        int left;
        QString shown;
        bool countless;
    };
    const Case cases[] = {
        {"short record", "011", counted.left(36), 0, "", false},
        {"no count field", "006", record({.card = "1", .time = kWhen, .kind = 'I'}, "06", 5, 6) + "G", 123, "0123", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(save("011", "11", counted).left, 123);
        obs.clear();
        EXPECT_EQ(save(c.doorNo, c.rec.left(2), c.rec).left, c.left);
        ASSERT_EQ(obs.swipes().size(), 1);
        EXPECT_EQ(obs.swipes()[0].recordsLeft, c.shown);
        EXPECT_EQ(obs.swipes()[0].countless, c.countless);
    }
}

TEST_F(SaveRecordTest, PhotoPathsStayInsideTheSiteFolder) {
    QDir().mkpath(site.path("Pics"));
    QFile f(site.path("Pics/Bob.JPG"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(Module1::ResolvePhotoPath("pics\\bob.jpg").isEmpty());
    EXPECT_EQ(Module1::ResolvePhotoPath(f.fileName()), f.fileName());
    EXPECT_EQ(Module1::ResolvePhotoPath("../" + QFileInfo(site.folder()).fileName() + "/Pics/Bob.JPG"), "");
    EXPECT_EQ(Module1::ResolvePhotoPath("Pics/none.jpg"), "");
    EXPECT_EQ(Module1::ResolvePhotoPath("Pics"), "");
    EXPECT_EQ(Module1::ResolvePhotoPath(""), "");
}

TEST_F(SaveRecordTest, StatusTextsOfCodesKindsAndLetters) {
    struct Case {
        QString kind, status, record;
        bool letter;
        int word;
        quint32 color;
    };
    const QList<Case> cases = {
        {"D", "81", "", false, 475, kSwipeRed},     {"I", "81", "", false, 475, kSwipeRed},
        {"M", "81", "", false, 475, kSwipeRed},     {"D", "86", "", false, 479, kSwipeRed},
        {"D", "89", "", false, 479, kSwipeRed},     {"D", "9;", "", false, 1723, kSwipeRed},
        {"D", "8A", "", false, 336, kSwipeBlue},    {"D", "", "", false, 336, kSwipeBlue},
        {"D", "00", "", false, 336, kSwipeBlue},    {"E", "81", "01E478", false, 1698, kSwipeBlue},
        {"E", "81", "01E4", false, 336, kSwipeBlue}, {"D", "K", "", true, 481, kSwipeBlue},
        {"D", "B", "", true, 1225, kSwipeBlue},     {"D", "9", "", true, 531, kSwipeBlue},
        {"D", "C", "", true, 336, kSwipeBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + "/" + c.status + "/" + c.record).toStdString());
        quint32 color = 1;
        EXPECT_EQ(Module1::GetStatusText(c.kind, c.status, c.status, c.record, color, c.letter), Module1::GetWord(c.word));
        EXPECT_EQ(color, c.color);
    }
}

TEST_F(SaveRecordTest, TheCustomRecordLine) {
    TxtLayout l;
    QString card = "12345678";
    const QDateTime when(QDate(2024, 5, 6), QTime(14, 3, 9));
    EXPECT_EQ(Module1::MakeTxtLine(l, "01", card, when, "5", "0123"), QString(200, u' '));

    l.Separate = "";
    l.CheckStart = l.CheckEnd = l.CheckCardNo = l.CheckDuty = l.CheckReaderAdr = l.CheckDataNum = l.CheckTxtDate =
        l.CheckTxtTime = true;
    l.StartPos = 1, l.EndPos = 45, l.CardNoPos = 3, l.DutyPos = 15, l.ReaderAdrPos = 17, l.DataNumPos = 20,
    l.DatePos = 25, l.TimePos = 36;
    kva::SaveSetting("DI-Roriz", "TxtFormat", "OutputIDlen", "8");
    QString expect(200, u' ');
    expect.replace(0, 1, QChar(2));
    expect.replace(2, 8, "12345678");
    expect.replace(14, 2, "05");
    expect.replace(16, 2, "01");
    expect.replace(19, 4, "0123");
    expect.replace(24, 10, "2024/05/06");
    expect.replace(35, 8, "14:03:09");
    expect.replace(44, 3, "G\r\n");
    EXPECT_EQ(Module1::MakeTxtLine(l, "01", card, when, "5", "0123"), expect);

    // The card width is read at every line; the card comes back padded.
    kva::SaveSetting("DI-Roriz", "TxtFormat", "OutputIDlen", "6");
    l.DateFormat = "CC/MM/DD";
    l.Separate = Module1::GetWord(1316);
    const QString line = Module1::MakeTxtLine(l, "01", card, when, "5", "0123");
    EXPECT_EQ(card, "345678");
    EXPECT_EQ(line.mid(2, 6), "345678");
    EXPECT_EQ(line.mid(24, 10), "113/05/06 ");

    QString err;
    l.TimePos = 201;
    EXPECT_EQ(Module1::MakeTxtLine(l, "01", card, when, "5", "0123", &err), "");
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(SaveRecordTest, RecordFilesByDoorKindAndALineThatCannotBeWritten) {
    RecordFileSettings files;
    const QDateTime when(QDate(2008, 3, 15), QTime(7, 42));
    EXPECT_TRUE(Module1::WriteRecordFiles(files, false, "01", "1", when, "00", "", "raw1"));
    EXPECT_EQ(lines("savefile.txt"), QList<QByteArray>{"raw1"});
    EXPECT_FALSE(QFile::exists(site.path("savefileTA.txt")));

    // UseFormat off, UseFormatTA on: raw in one, the line in the other.
    files.UseFormatTA = true;
    files.layout.CheckCardNo = true;
    EXPECT_TRUE(Module1::WriteRecordFiles(files, true, "01", "42", when, "00", "", "raw2"));
    EXPECT_EQ(lines("savefile.txt").last(), "raw2");
    EXPECT_EQ(lines("savefileTA.txt").value(0).mid(2, 7), "000042,");

    // A save file that cannot be opened: reported, the other files still written.
    files.SaveFile = site.path("no-such-folder-file");
    QDir().mkpath(site.path("no-such-folder-file"));
    EXPECT_FALSE(Module1::WriteRecordFiles(files, true, "01", "43", when, "00", "", "raw3"));
    EXPECT_EQ(lines("savefileTA.txt").size(), 2);
    EXPECT_TRUE(errorLog().contains("record of card 43 not written")) << errorLog().toStdString();
}

// A collector's lines wait for the end of the block, and its files stay
// open for the next block only while their paths still name them.
TEST_F(SaveRecordTest, BlockLinesGoOutAtTheEndAndMovedFilesAreOpenedAfresh) {
    const QString path = site.path("trace/door.txt");
    auto block = [&](const QByteArray& line, QString* err = nullptr) {
        LineFiles files;
        if (!files.append(path, line, err)) return false;
        EXPECT_FALSE(QFile::exists(path) && lines("trace/door.txt").contains(line));  // not yet
        return files.flush(err);
    };
    ASSERT_TRUE(block("one"));
    ASSERT_TRUE(block("two"));
    EXPECT_EQ(lines("trace/door.txt"), (QList<QByteArray>{"one", "two"}));

    // Moved away: the next block starts a new file, the moved one keeps its lines.
    ASSERT_TRUE(QFile::rename(path, site.path("trace/old.txt")));
    ASSERT_TRUE(block("three"));
    EXPECT_EQ(lines("trace/door.txt"), QList<QByteArray>{"three"});
    EXPECT_EQ(lines("trace/old.txt"), (QList<QByteArray>{"one", "two"}));
    // Deleted, then made read-only: noticed, not written past.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(block("four"));
    EXPECT_EQ(lines("trace/door.txt"), QList<QByteArray>{"four"});
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QString err;
        EXPECT_FALSE(block("five", &err));
        EXPECT_TRUE(err.contains("door.txt")) << err.toStdString();
        EXPECT_EQ(lines("trace/door.txt"), QList<QByteArray>{"four"});
    }

    // More than 64 KB waiting goes out before the block ends.
    LineFiles files;
    const QByteArray big(1000, 'b');
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    for (int i = 0; i < 70; ++i) ASSERT_TRUE(files.append(path, big));
    EXPECT_GE(lines("trace/door.txt").size(), 60);
}

// One History row and one errData.log line hold at most 4 KiB of what a
// peer sent, marked as cut: a controller on a wrong baud rate sends without end.
TEST_F(SaveRecordTest, AnEndlessReplyIsCutInTheHistoryAndTheErrorFile) {
    const QByteArray endless(20000, 'x');
    EXPECT_TRUE(Module1::AddHistory(QString::fromLatin1(endless), QDateTime()));
    EXPECT_TRUE(Module1::AppendMonthErrData(endless));
    EXPECT_EQ(rows("SELECT History FROM History").value(0).value(0).toString(),
              QString(kMaxStoredLine, 'x') + "[cut: 20000 bytes]");
    EXPECT_EQ(lines(site.clock().now().toString("yyyyMM") + "/errData.log"),
              QList<QByteArray>{QByteArray(kMaxStoredLine, 'x') + "[cut: 20000 bytes]"});
    // What fits is kept as it came.
    EXPECT_EQ(Module1::CapLine(QByteArray(kMaxStoredLine, 'y')), QByteArray(kMaxStoredLine, 'y'));
}

// The road's steps run one by one: decoding, classifying and answering
// write nothing; store writes the rows and nothing else; count and show do
// the rest.
TEST_F(SaveRecordTest, TheStepsOfTheRoadRunOneByOne) {
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6, .ant = 0});
    addEmployee("123456", "Ann", "E1", "Sales");
    SwipeContext sc;
    sc.settings = settings;
    sc.observer = &obs;
    Swipe s;
    ASSERT_TRUE(SwipeSteps::decode(sc, s, "001", "01",
                                   record({.card = "123456", .time = kWhen, .kind = 'D', .status = "91"}, "01", 5, 6)));
    EXPECT_EQ(s.inOut, "in");
    EXPECT_EQ(s.dateText(), "2008/03/15 07:42");
    SwipeSteps::classify(sc, s);
    EXPECT_EQ(s.card, "123456");
    EXPECT_EQ(s.name, "Ann");
    EXPECT_EQ(s.doorDsc, "Lobby");
    EXPECT_EQ(s.recordsLeft, 42);
    SwipeSteps::answer(sc, s);
    EXPECT_EQ(count("Access"), 0);
    EXPECT_EQ(count("History"), 0);
    EXPECT_TRUE(obs.swipes().isEmpty());

    EXPECT_EQ(SwipeSteps::store(sc, s), SaveResult::Stored);
    EXPECT_EQ(count("Access"), 1);
    EXPECT_EQ(count("History"), 1);
    EXPECT_FALSE(QFile::exists(site.path("savefile.txt")));
    EXPECT_EQ(Module1::RecCount(), 0);

    SwipeSteps::count(sc, s);
    EXPECT_EQ(Module1::RecCount(), 1);
    EXPECT_EQ(lines("savefile.txt").size(), 1);
    EXPECT_TRUE(obs.swipes().isEmpty());
    SwipeSteps::show(sc, s);
    ASSERT_EQ(obs.swipes().size(), 1);
    EXPECT_EQ(obs.swipes()[0].name, "Ann");

    // A record too short to decode stops at the first step.
    Swipe shortOne;
    EXPECT_FALSE(SwipeSteps::decode(sc, shortOne, "001", "01", "01D123456"));
}

// Called inside a transaction of its caller, SaveRecord still writes both
// rows or neither (a savepoint), and leaves the caller's transaction open.
TEST_F(SaveRecordTest, InsideACallersTransactionTheRowsStayTogether) {
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6});
    kva::db::Transaction outer(db());
    ASSERT_TRUE(outer.ok());
    EXPECT_TRUE(save("001", "01", record({.card = "123456", .time = kWhen, .kind = 'D'}, "01", 5, 6)).ok);
    exec("CREATE TRIGGER no_history BEFORE INSERT ON History BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(save("001", "01", record({.card = "123457", .time = kWhen, .kind = 'D'}, "01", 5, 6)).ok);
    EXPECT_EQ(count("Access"), 1);
    exec("DROP TRIGGER no_history");
    ASSERT_TRUE(outer.commit());
    EXPECT_EQ(count("Access"), 1);
    EXPECT_EQ(count("History"), 1);
}

// Swipes a controller stamps in the hour a clock change skips or repeats,
// and at a midnight that is skipped: each stored with its date, found by the
// day's inquiry and written by the raw and the custom-line record exports,
// as under UTC.
TEST_F(SaveRecordTest, SwipesOfAClockChangeNightAreStoredFoundAndExported) {
    addDoor({.doorNo = "001", .address = "01", .readerType = 5, .cardDigits = 6, .ant = 0, .description = "Lobby"});
    struct Night {
        const char* zone;
        QDate day;
        QList<QTime> times;
    };
    const Night nights[] = {
        {"Europe/Berlin", {2025, 3, 30}, {QTime(2, 0), QTime(2, 30), QTime(2, 30), QTime(2, 45), QTime(3, 0)}},
        {"Europe/Berlin", {2025, 10, 26}, {QTime(2, 0), QTime(2, 30), QTime(2, 30), QTime(2, 45)}},
        {"America/Santiago", {2025, 9, 7}, {QTime(0, 0), QTime(0, 45), QTime(1, 0)}},
    };
    RecordFileSettings custom;
    custom.SaveFile = "custom.txt";
    custom.UseFormat = true;
    custom.layout.Separate = "";
    custom.layout.CheckTxtDate = true;
    custom.layout.DatePos = 1;
    custom.layout.CheckTxtTime = true;
    custom.layout.TimePos = 12;
    RecordFileSettings raw;
    raw.SaveFile = "raw.txt";
    raw.UseDateFile = true;
    for (const Night& n : nights) {
        QStringList underUtc;
        for (const char* zone : {"UTC", n.zone}) {
            SCOPED_TRACE(std::string(zone) + " " + n.day.toString(Qt::ISODate).toStdString());
            LocalZone z(zone);
            exec("DELETE FROM Access");
            exec("DELETE FROM History");
            QDir(site.path("Backup")).removeRecursively();
            QFile::remove(site.path("custom.txt"));
            QFile::remove(site.path("raw.txt"));
            QStringList seen;
            for (int i = 0; i < n.times.size(); ++i) {
                const QDateTime when = kva::wallTime(n.day, n.times[i]);
                const Saved s = save("001", "01", record({.card = QString::number(100001 + i).toStdString(), .time = when,
                                                          .kind = 'D', .status = "00"},
                                                         "01", 5, 6));
                EXPECT_TRUE(s.ok);
                EXPECT_EQ(s.dateText, when.toString("yyyy/MM/dd HH:mm"));
                seen << when.toString("yyyy-MM-dd HH:mm:ss");
            }
            QStringList access, history, inquiry;
            for (const QSqlRecord& r : rows("SELECT \"Date\" FROM Access ORDER BY \"Date\"")) access << r.value(0).toString();
            for (const QSqlRecord& r : rows("SELECT \"Time\" FROM History ORDER BY \"Time\"")) history << r.value(0).toString();
            EXPECT_EQ(access, seen);
            EXPECT_EQ(history, seen);
            const QuickInquiry q = inquiryToday(n.day);
            for (const QSqlRecord& r : rows(q.sql, q.values)) inquiry << r.value("Date").toString();
            EXPECT_EQ(inquiry, seen);

            const ExportOutcome c = ExportRecordsToText(db(), custom, RecordRange::day(n.day));
            ASSERT_TRUE(c.ok) << c.error.toStdString();
            QStringList written;
            for (const QByteArray& l : lines("custom.txt")) written << QString::fromLatin1(l.left(19));
            QStringList shown;
            for (const QString& t : seen) shown << QString(t).replace(u'-', u'/');
            EXPECT_EQ(written, shown);
            const ExportOutcome e = ExportRecordsToText(db(), raw, RecordRange::day(n.day));
            ASSERT_TRUE(e.ok) << e.error.toStdString();
            EXPECT_EQ(e.rows, n.times.size());
            EXPECT_EQ(lines("Backup/" + n.day.toString("yyyyMMdd") + ".txt").size(), n.times.size());

            const QStringList all = access + history + inquiry + written;
            if (underUtc.isEmpty()) underUtc = all;
            else EXPECT_EQ(all, underUtc);
        }
    }
}
