/*
 * Checks how ConsoleSettings carries the console's options between its fields and the settings
 * store. One helper gives the stored fields values unlike their defaults, and a macro compares two
 * objects field by field; together they drive the round trip through save() and load(). The other
 * tests cover an empty store, the saving of one key, stored texts that convert or fall back, and
 * the picture that load() picks. Each test creates its own TestSite before it touches the
 * settings, since the store and the default paths are expected to belong to that site.
 */
#include "gatemind/core/words.h"
#include "gatemind/core/consolesettings.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"
#include "platform/walltime.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

using gm::ConsoleSettings;

namespace {

// Sets every stored value to something other than its default.
void changeEverything(ConsoleSettings& s) {
    // A field left at its default would come back equal even if save() or load() skipped its key,
    // so a new stored field needs a differing value here as well as a line in the macro below.
    s.PhotoSlider = 77;
    s.PTitle = 0; s.PDate = 0; s.PPage = 0; s.TTitle = "Night shift";
    s.PName = 0; s.PID = 0; s.PAccess = 0; s.PEid = 0; s.PCtr = 0; s.SPDate = 0;
    s.SaveFile = "/data/rec.txt"; s.UseDateFile = true; s.SaveFileTA = "/data/ta.txt";
    s.CommMode = 3; s.ComPort = 4; s.Online = true; s.AutoRev = true; s.AutoUpload = true;
    s.InoutSetting = 1; s.DutyR520Fmt = 1; s.AutoAdjustTime = 0; s.AlowRevCard = true;
    s.ReaderType = 13; s.CpuType = 0; s.UploadStartEnable = "0630"; s.EnableRecall = true; s.AutoSwitchCard = true;
    // The serial is the default "01020304050607080910" with its two-digit groups in reverse order,
    // so it keeps the length and still differs.
    s.DataSerial = "10090807060504030201"; s.Separate = ";"; s.DBUseFormat = true; s.UseFormat = true;
    // StartPos, DataNumPos, DatePos and TimePos lie one past their defaults 1, 22, 28 and 38;
    // EndPos moves from 45 to 50.
    s.StartPos = 2; s.EndPos = 50; s.CardNoPos = 4; s.DutyPos = 16; s.ReaderAdrPos = 18; s.DataNumPos = 23;
    s.DatePos = 29; s.TimePos = 39; s.DateFormat = "DD-MM-YYYY"; s.TimeFormat = "HHmm";
    s.CheckStart = s.CheckEnd = s.CheckCardNo = s.CheckDuty = s.CheckReaderAdr = s.CheckTxtTime = true;
    s.CheckTxtDate = s.CheckDataNum = s.CheckName = s.CheckEmpID = s.CheckDoorName = true;
    s.ComInterface = "485"; s.LoadPic = "/pics/lobby.png";
    // The time lies on the zero day because load() puts a stored time without a date there. With
    // another day the comparison could fail although the time itself had survived.
    s.AdTimeStyle = 2; s.AdStartTime = kva::wallTime(ConsoleSettings::zeroDate().date(), QTime(23, 45, 0));
    s.AdEveryday = 3; s.AdMonthDate = "15"; s.AdMonthWeek = 2; s.AdMonthWeekday = "3"; s.AdWWeek = "1010101";
    // Midnight is what load() gives for a stored date without a time, so this value compares equal
    // even when only its date is kept.
    s.AdMonthChoise = true; s.CompleteDate = kva::wallTime(QDate(2026, 1, 4), QTime(0, 0, 0));
    s.AdRevTimeStyle = 1; s.AdRevStartTime = kva::wallTime(ConsoleSettings::zeroDate().date(), QTime(6, 5, 0));
    s.AdRevEveryday = 7; s.AdRevMonthDate = "28"; s.AdRevMonthWeek = 5; s.AdRevMonthWeekday = "7";
    s.AdRevWWeek = "0000011"; s.AdRevMonthChoise = true; s.RevCompleteDate = kva::wallTime(QDate(2025, 12, 31), QTime(0, 0, 0));
    // A negative and a fractional position are both covered. 120.5 has an exact binary form, so
    // the comparison for plain equality holds after the trip through text.
    s.CheckTime = true; s.UseFormatTA = true; s.UseDateFileTA = true; s.FrameLeft = -120.5f; s.FrameTop = 2340;
    s.MSC = "19200";
    s.ControllerPort = 14001;
    // Only the first and last of the 16 entries are filled, which catches a loop that starts or
    // stops one entry off.
    s.ComDevice[0] = "/dev/ttyUSB0";
    s.ComDevice[15] = "/dev/ttyACM1";
    s.ComAdapter[0] = "/dev/ttyUSB0\tusb 0403:6001 serial A10K3XQ5 interface 1.0 port 0";
    // Nothing follows the tab, so a store that trims trailing blanks would lose it and fail the
    // round trip.
    s.ComAdapter[15] = "/dev/pts/7\t";
}

// EQ is the comparison macro to apply, for example EXPECT_EQ. The expansion is many statements,
// the last without its semicolon, so it must not be the body of an if without braces. Both
// arguments are evaluated once per field and should be plain variables. The list is kept by hand:
// a field missing here goes unchecked. PicturePath is left out, as load() works it out from
// LoadPic and the site folder.
#define EXPECT_ALL_FIELDS(a, b, EQ)                                                                              \
    EQ(a.PhotoSlider, b.PhotoSlider); EQ(a.PTitle, b.PTitle); EQ(a.PDate, b.PDate); EQ(a.PPage, b.PPage);        \
    EQ(a.TTitle, b.TTitle); EQ(a.PName, b.PName); EQ(a.PID, b.PID); EQ(a.PAccess, b.PAccess); EQ(a.PEid, b.PEid); \
    EQ(a.PCtr, b.PCtr); EQ(a.SPDate, b.SPDate); EQ(a.SaveFile, b.SaveFile); EQ(a.UseDateFile, b.UseDateFile);     \
    EQ(a.SaveFileTA, b.SaveFileTA); EQ(a.CommMode, b.CommMode); EQ(a.ComPort, b.ComPort); EQ(a.Online, b.Online); \
    EQ(a.AutoRev, b.AutoRev); EQ(a.AutoUpload, b.AutoUpload); EQ(a.InoutSetting, b.InoutSetting);                \
    EQ(a.DutyR520Fmt, b.DutyR520Fmt); EQ(a.AutoAdjustTime, b.AutoAdjustTime); EQ(a.AlowRevCard, b.AlowRevCard);  \
    EQ(a.ReaderType, b.ReaderType); EQ(a.CpuType, b.CpuType); EQ(a.UploadStartEnable, b.UploadStartEnable);      \
    EQ(a.EnableRecall, b.EnableRecall); EQ(a.AutoSwitchCard, b.AutoSwitchCard); EQ(a.DataSerial, b.DataSerial);   \
    EQ(a.Separate, b.Separate); EQ(a.DBUseFormat, b.DBUseFormat); EQ(a.UseFormat, b.UseFormat);                  \
    EQ(a.StartPos, b.StartPos); EQ(a.EndPos, b.EndPos); EQ(a.CardNoPos, b.CardNoPos); EQ(a.DutyPos, b.DutyPos);   \
    EQ(a.ReaderAdrPos, b.ReaderAdrPos); EQ(a.DataNumPos, b.DataNumPos); EQ(a.DatePos, b.DatePos);                \
    EQ(a.TimePos, b.TimePos); EQ(a.DateFormat, b.DateFormat); EQ(a.TimeFormat, b.TimeFormat);                    \
    EQ(a.CheckStart, b.CheckStart); EQ(a.CheckEnd, b.CheckEnd); EQ(a.CheckCardNo, b.CheckCardNo);                \
    EQ(a.CheckDuty, b.CheckDuty); EQ(a.CheckReaderAdr, b.CheckReaderAdr); EQ(a.CheckTxtTime, b.CheckTxtTime);     \
    EQ(a.CheckTxtDate, b.CheckTxtDate); EQ(a.CheckDataNum, b.CheckDataNum); EQ(a.CheckName, b.CheckName);        \
    EQ(a.CheckEmpID, b.CheckEmpID); EQ(a.CheckDoorName, b.CheckDoorName); EQ(a.ComInterface, b.ComInterface);    \
    EQ(a.LoadPic, b.LoadPic); EQ(a.AdTimeStyle, b.AdTimeStyle); EQ(a.AdStartTime, b.AdStartTime);                \
    EQ(a.AdEveryday, b.AdEveryday); EQ(a.AdMonthDate, b.AdMonthDate); EQ(a.AdMonthWeek, b.AdMonthWeek);          \
    EQ(a.AdMonthWeekday, b.AdMonthWeekday); EQ(a.AdWWeek, b.AdWWeek); EQ(a.AdMonthChoise, b.AdMonthChoise);      \
    EQ(a.CompleteDate, b.CompleteDate); EQ(a.AdRevTimeStyle, b.AdRevTimeStyle);                                  \
    EQ(a.AdRevStartTime, b.AdRevStartTime); EQ(a.AdRevEveryday, b.AdRevEveryday);                                \
    EQ(a.AdRevMonthDate, b.AdRevMonthDate); EQ(a.AdRevMonthWeek, b.AdRevMonthWeek);                              \
    EQ(a.AdRevMonthWeekday, b.AdRevMonthWeekday); EQ(a.AdRevWWeek, b.AdRevWWeek);                                \
    EQ(a.AdRevMonthChoise, b.AdRevMonthChoise); EQ(a.RevCompleteDate, b.RevCompleteDate);                        \
    EQ(a.CheckTime, b.CheckTime); EQ(a.UseFormatTA, b.UseFormatTA); EQ(a.UseDateFileTA, b.UseDateFileTA);         \
    EQ(a.FrameLeft, b.FrameLeft); EQ(a.FrameTop, b.FrameTop); EQ(a.MSC, b.MSC);                                 \
    EQ(a.ControllerPort, b.ControllerPort); EQ(a.ComDevice, b.ComDevice); EQ(a.ComAdapter, b.ComAdapter)

} // namespace

TEST(ConsoleSettings, EmptyStoreGivesTheDefaults) {
    kva::test::TestSite site;
    ConsoleSettings s;
    s.load();
    // Serial line on port 1, kind "232"; reader type 1, time-zone edition;
    // clock adjustment on, polling off.
    EXPECT_EQ(s.CommMode, 1);
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.ComInterface, "232");
    EXPECT_EQ(s.ReaderType, 1);
    // The default is -1 and not 0, because 0 is a value that can be stored, as the round trip
    // shows.
    EXPECT_EQ(s.CpuType, -1);
    EXPECT_EQ(s.AutoAdjustTime, 1);
    EXPECT_FALSE(s.AutoRev);
    EXPECT_FALSE(s.Online);
    // Both default files lie in the site folder, so the expected paths are built at run time.
    EXPECT_EQ(s.SaveFile, kva::sitePath("savefile.txt"));
    EXPECT_EQ(s.SaveFileTA, kva::sitePath("savefileTA.txt"));
    // The default title comes from the word table; looking it up here keeps the test independent
    // of its wording.
    EXPECT_EQ(s.TTitle, gm::Module1::GetWord(402));
    EXPECT_TRUE(s.PicturePath.isEmpty()); // the built-in background
    EXPECT_EQ(s.PhotoSlider, 0);
    EXPECT_EQ(s.DataSerial, "01020304050607080910");
    EXPECT_EQ(s.Separate, ",");
    // This loader's own positions of the custom line (the text-format dialog keeps others).
    EXPECT_EQ(s.StartPos, 1);
    EXPECT_EQ(s.EndPos, 45);
    EXPECT_EQ(s.DataNumPos, 22);
    EXPECT_EQ(s.DatePos, 28);
    EXPECT_EQ(s.TimePos, 38);
    EXPECT_EQ(s.DateFormat, "YYYY/MM/DD");
    EXPECT_EQ(s.TimeFormat, "HH:mm:ss");
    EXPECT_EQ(s.UploadStartEnable, "0000");
    EXPECT_EQ(s.AdMonthDate, "1");
    EXPECT_EQ(s.AdMonthWeek, 1);
    EXPECT_EQ(s.AdMonthWeekday, "0");
    EXPECT_EQ(s.AdWWeek, "0000000");
    // The zero date stands for a schedule time or completion date that was never set.
    EXPECT_EQ(s.AdStartTime, ConsoleSettings::zeroDate());
    EXPECT_EQ(s.CompleteDate, ConsoleSettings::zeroDate());
    EXPECT_EQ(s.AdRevEveryday, 1);
    EXPECT_EQ(s.FrameLeft, 0.0f);
    EXPECT_EQ(s.FrameTop, 0.0f);
    EXPECT_TRUE(s.MSC.isEmpty());
    EXPECT_EQ(s.InoutSetting, 0);
    EXPECT_EQ(s.ControllerPort, 4001);
}

TEST(ConsoleSettings, EveryKeyRoundTrips) {
    kva::test::TestSite site;
    ConsoleSettings written;
    changeEverything(written);
    written.save();
    // Dropping the cache makes load() read what was really stored, not values still held in memory
    // from save().
    kva::resetSettingsCache();
    // A fresh object is needed: loading into the written one would hide a key that load() leaves
    // alone.
    ConsoleSettings read;
    read.load();
    EXPECT_ALL_FIELDS(read, written, EXPECT_EQ);

    // Every key is stored under the console's own spelling, section and application.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "SatrtPos"), "2");
    // The round trip alone would still pass if save() and load() changed a key's spelling
    // together, but values already stored on a site would no longer be found. These literal names,
    // odd spellings included, must therefore stay.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComInteface"), "485");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "admonthchoise"), "True");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UseMode"), "3");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "Get_CPU_Type"), "0");
    // This value and MSC below are stored under application names other than the one the remaining
    // keys checked here use.
    EXPECT_EQ(kva::GetSetting("KVGatemind", "Startup", "InoutSetting"), "1");
    EXPECT_EQ(kva::GetSetting("Tavrik", "Startup", "MSC"), "19200");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "TxtFormat", "UseFormatTA"), "True");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UseDateFileTA"), "True");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ControllerPort"), "14001");
    // Stored names count from 1 and the array from 0, so ComDevice[15] is found under ComDevice16.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice16"), "/dev/ttyACM1");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComAdapter16"), "/dev/pts/7\t");
    // Adding or removing a stored key means changing this count too.
    EXPECT_EQ(ConsoleSettings::keys().size(), 116);
    EXPECT_TRUE(ConsoleSettings::keys().contains("LoadPic"));
}

TEST(ConsoleSettings, SaveKeyStoresOneValue) {
    kva::test::TestSite site;
    ConsoleSettings s;
    s.PhotoSlider = 42;
    // Changed in memory but not saved, so that a saveKey() which wrote more than the named key
    // would show up in the last check.
    s.CommMode = 3;
    // The key is found although its case differs from the stored spelling; an unknown name gives
    // false.
    EXPECT_TRUE(s.saveKey("photoslider"));
    EXPECT_FALSE(s.saveKey("NoSuchKey"));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "PhotoSlider"), "42");
    // The fourth argument is what GetSetting returns when nothing is stored, so getting it back
    // proves that UseMode was not written.
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "UseMode", "absent"), "absent");
}

TEST(ConsoleSettings, StoredValuesConvertOrFallBack) {
    kva::test::TestSite site;
    const struct {
        const char* section;
        const char* key;
        const char* stored;
    } cases[] = {
        {"Startup", "UseMode", "3"},
        {"Startup", "iPort", "70000"},        // beyond 16 bits: default
        {"Startup", "Online", "-1"},          // numeric, not 0: True
        {"Startup", "AutoRev", "maybe"},      // not a Boolean: default
        {"Startup", "ReaderType", "9.5"},     // rounds to the even neighbour
        {"Startup", "SaveFile", ""},          // empty: the default file
        {"TxtFormat", "Separate", ""},        // an empty text stays empty
        {"Startup", "adstarttime", "07:30"},  // a time alone lies on the zero day
        {"Startup", "CompleteDate", "2026/01/04"},
        {"Startup", "RevCompleteDate", "garbage"},
        {"Startup", "FrameTop", "not a number"},
        {"Startup", "admonthweek", "2"},
        {"Startup", "admonthweekday", "3"},
    };
    // All rows go in before a single load(), so each key may appear only once in the table, and
    // only keys of this one application fit in it.
    for (const auto& c : cases) kva::SaveSetting("DI-Roriz", c.section, c.key, c.stored);
    ConsoleSettings s;
    s.load();
    EXPECT_EQ(s.CommMode, 3);
    // 70000 exceeds 65535, the largest 16-bit value, so the port falls back to 1 and is not cut
    // down to 4464.
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_TRUE(s.Online);
    EXPECT_FALSE(s.AutoRev);
    // 9.5 lies midway between 9 and 10, and 10 is the even one.
    EXPECT_EQ(s.ReaderType, 10);
    EXPECT_EQ(s.SaveFile, kva::sitePath("savefile.txt"));
    // Unlike SaveFile above, an empty separator counts as a real choice and does not bring back
    // the default comma.
    EXPECT_EQ(s.Separate, "");
    EXPECT_EQ(s.AdStartTime, kva::wallTime(ConsoleSettings::zeroDate().date(), QTime(7, 30)));
    EXPECT_EQ(s.CompleteDate, kva::wallTime(QDate(2026, 1, 4), QTime(0, 0)));
    EXPECT_EQ(s.RevCompleteDate, ConsoleSettings::zeroDate());
    EXPECT_EQ(s.FrameTop, 0.0f);
    // Week and weekday of a schedule stay apart.
    EXPECT_EQ(s.AdMonthWeek, 2);
    // The two keys differ only by their ending, and the values 2 and 3 differ so that a mix-up
    // would be seen.
    EXPECT_EQ(s.AdMonthWeekday, "3");
}

TEST(ConsoleSettings, BackgroundJpgWinsOverTheChosenPicture) {
    kva::test::TestSite site;
    kva::SaveSetting("DI-Roriz", "Startup", "LoadPic", "/somewhere/else.png");
    ConsoleSettings s;
    s.load();
    EXPECT_EQ(s.PicturePath, "/somewhere/else.png");

    // An empty file is enough: load() goes by the file being there and does not check that it
    // holds a picture.
    QFile f(site.path("BackGround.JPG"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Loading the same object again must replace the PicturePath left by the first load.
    s.load();
    EXPECT_EQ(s.PicturePath, site.path("BackGround.JPG"));
    EXPECT_EQ(s.LoadPic, "/somewhere/else.png"); // kept, not overwritten by a save
}
