// AutoRun.ext and autorun.spl: defaults, the file's own spellings and
// order, the scrambled login values, lines we do not know, and junk.
#include "launchdeck/model/inifile.h"
#include "boxes.h"
#include "launchdeck/model/settingsfile.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace kva;
using namespace kva::launchdeck;

namespace {

using kva::launchdeck::test::Boxes;

// A failed ASSERT leaves only this helper, and the calling test carries on. The file is closed and
// flushed when `f` goes out of scope, so it can be read as soon as the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SettingsFile, ReadingRows) {
    LaunchdeckExtType s;
    // A value other than the default, set before the read, shows that a missing key is reset to
    // its default of 3 and does not keep what the record held.
    s.Security.AllowRetry = 99;
    // 300 is 256 + 44, so a one-byte field keeps 44. Both sections in the text have an HMARGIN
    // field, but only one of them is given here.
    ASSERT_TRUE(readSettings("[FULLSCREENBACKGROUND]\r\nGRADIENTSTYLE=300\r\n[formlocation]\r\nhmargin=9\r\n", &s));
    EXPECT_EQ(s.FullScreen.GradientStyle, 44); // the low byte
    EXPECT_EQ(s.FormLocation.HMargin, 9);      // sections and keys in any case
    EXPECT_EQ(s.FullScreen.HMargin, 5);        // the same key in another section
    // No SECURITY section: its defaults.
    EXPECT_EQ(s.Security.LoginType, 0);
    EXPECT_EQ(s.Security.AllowRetry, 3);
    EXPECT_EQ(s.Security, SecurityType{});
    EXPECT_EQ(s.Agreement.NotAgreeText, "I don't agree");
}

TEST(SettingsFile, NewFileHoldsEveryKeyInOrderAndLoginValuesScrambled) {
    LaunchdeckExtType s;
    s.Security.Password = "abc";
    QByteArray bytes;
    ASSERT_TRUE(writeSettings(s, QByteArray(), &bytes, nullptr));
    QStringList keys;
    // Splitting at the line feed leaves the carriage return on each line and an empty piece after
    // the last one, which is skipped.
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty()) continue;
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        // A setting gives the name before its first equals sign. A section line has none and is
        // taken whole, less the carriage return at its end.
        keys << QString::fromLatin1(line.left(line.indexOf('=') < 0 ? line.size() - 1 : line.indexOf('=')));
    }
    // Order and spelling are both part of the file format, WIEWSTYLE included. Names such as
    // HMARGIN and FORMCAPTION return under several sections, so a key means something only
    // together with its section.
    const QStringList expected = {
        "[FULLSCREENBACKGROUND]", "FULLSCREEN", "BACKCOLOR", "GRADIENTSTYLE", "GRADIENTCOLOR", "LOGOIMAGE",
        "LOGOIMAGESTYLE", "LOGOIMAGETRANSPARENT", "LOGOIMAGETRANSPARENTCOLOR", "HMARGIN", "VMARGIN",
        "[FORMLOCATION]", "LOCATION", "HMARGIN", "VMARGIN", "[AGREEMENT]", "FILENAME", "FORMCAPTION", "WHEN",
        "WIEWSTYLE", "AGREETEXT", "NOTAGREETEXT", "OKBUTTONTEXT", "DEFAULTOPTION", "FORMWIDTH", "FORMHEIGHT",
        "[SECURITY]", "TYPE", "FORMCAPTION", "USERNAME", "PASSWORD", "AUTHENTICATIONCODE", "USERNAMETEXT",
        "PASSWORDTEXT", "AUTHENTICATIONTEXT", "OKBUTTONTEXT", "CANCELBUTTONTEXT", "ALLOWRETRY", "ERRMESSAGEINFO",
        "ERRMESSAGECAPTION", "CANNOTRETRYMESSAGEINFO", "CANNOTRETRYMESSAGECAPTION", "WHEN"};
    EXPECT_EQ(keys, expected);
    // An empty login value is written as an empty value, with no scrambled pairs.
    EXPECT_TRUE(bytes.contains("\r\nUSERNAME=\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nBACKCOLOR=6553600\r\n"));
    // PASSWORDTEXT does not match, because the search includes the equals sign; the 9 added is the
    // length of `PASSWORD=`.
    const qsizetype at = bytes.indexOf("PASSWORD=") + 9;
    const QByteArray password = bytes.mid(at, bytes.indexOf('\r', at) - at);
    EXPECT_EQ(password.size(), 8); // three pairs, two blanks
    EXPECT_EQ(password.count(' '), 2);
    EXPECT_EQ(password, password.toUpper());
    EXPECT_EQ(UnscrambleFromHex(QString::fromLatin1(password)), QByteArray("abc"));
    // A trailing blank after the last pair has to be accepted too, so both forms of the value give
    // the same password.
    EXPECT_EQ(UnscrambleFromHex(QString::fromLatin1(password + " ")), QByteArray("abc"));
}

TEST(SettingsFile, EveryFieldSurvivesSaveAndReadAndUnknownLinesStay) {
    QTemporaryDir disc;
    // The starting file has a comment, an unknown key ahead of a known one, a blank line, and an
    // unknown section whose value contains an equals sign. A save has to leave all of these in
    // place.
    writeFile(disc.path() + "/AutoRun.ext",
              "; written by hand\r\n[FULLSCREENBACKGROUND]\r\nFOO=bar\r\nFULLSCREEN=0\r\n\r\n[OTHER]\r\nX=1=2\r\n");
    MenuModel m;
    m.DiscFolder = disc.path();
    // This is a reference into the model, so resetting m.MenuSettings further down resets `s` as
    // well. The comparison therefore needs the copy made in `saved`.
    LaunchdeckExtType& s = m.MenuSettings;
    s.FullScreen = {true, 1, 7, 2, QString::fromUtf8("\\標誌.bmp"), 3, 1, 0x00ABCDEF, 11, 12};
    s.FormLocation = {4, 6, 8};
    s.Agreement = {"\\agree.rtf", QString::fromUtf8("協議"), 1, 2, "Yes", "No", "Fine", 1, 640, 480};
    s.Security.LoginType = 1;
    s.Security.FormCaption = QString::fromUtf8("登入");
    s.Security.UserName = QString::fromUtf8("使用者");
    // The equals sign and the blank would be awkward in a plain INI line; the scrambled form has
    // to bring both back.
    s.Security.Password = "p=w d";
    s.Security.AuthenticationCode = "1234";
    s.Security.AllowRetry = -1;
    s.Security.When = 2;
    const LaunchdeckExtType saved = s;
    Boxes boxes;
    ASSERT_TRUE(SaveSettingsFile(m));
    // Clearing the settings first makes sure that the values compared below come from the file and
    // are not left over in memory.
    m.MenuSettings = LaunchdeckExtType{};
    ASSERT_TRUE(LoadSettingsFile(m));
    EXPECT_EQ(m.MenuSettings, saved);
    EXPECT_TRUE(boxes.seen.isEmpty());
    const QByteArray file = readFile(disc.path() + "/AutoRun.ext");
    // The known key is changed where it stands, from 0 to 1, and neither moved nor added a second
    // time.
    EXPECT_TRUE(file.startsWith("; written by hand\r\n[FULLSCREENBACKGROUND]\r\nFOO=bar\r\nFULLSCREEN=1\r\n"));
    EXPECT_TRUE(file.contains("\r\n[OTHER]\r\nX=1=2\r\n"));
    // Blank lines end in CR LF like the others, so two line feeds in a row would mean that a
    // carriage return was lost.
    EXPECT_FALSE(file.contains("\n\n"));
}

TEST(SettingsFile, JunkGivesTheBoxOrTheDefaultsAndKeepsTheRecord) {
    QTemporaryDir disc;
    MenuModel m;
    m.DiscFolder = disc.path();
    m.MenuSettings.FormLocation.Location = 42;
    Boxes boxes;
    // The two blanks between the pairs break the scrambled form. That is an error for the whole
    // read, not a reason to fall back to the default for one field.
    writeFile(disc.path() + "/AutoRun.ext", "[SECURITY]\r\nUSERNAME=41  42\r\n");
    EXPECT_FALSE(LoadSettingsFile(m));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith("Error: "));
    // The location set before the load has to survive, so the loader must not write to the model
    // until the whole file has been read.
    EXPECT_EQ(m.MenuSettings.FormLocation.Location, 42);

    std::mt19937 rng(103);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk;
        const int n = int(rng() % 400);
        for (int i = 0; i < n; ++i) junk.append(char(rng() & 0xFF));
        // Plain junk rarely contains a login key, so every second round puts the bytes behind one
        // and sends them to the unscrambler.
        if (round % 2) junk.prepend("[SECURITY]\r\nPASSWORD=");
        writeFile(disc.path() + "/AutoRun.ext", junk);
        // The box list keeps growing between calls, so it is emptied for the count below to belong
        // to this round.
        boxes.seen.clear();
        // An earlier round may have loaded successfully and replaced the settings, so the marker
        // value is set again each time.
        m.MenuSettings = LaunchdeckExtType{};
        m.MenuSettings.FormLocation.Location = 42;
        // Junk may also load, and then nothing is asserted. A failure has to show exactly one box
        // and leave the marker alone.
        if (!LoadSettingsFile(m)) {
            EXPECT_EQ(boxes.seen.size(), 1);
            EXPECT_EQ(m.MenuSettings.FormLocation.Location, 42);
        }
    }
}

TEST(SettingsFile, TextTheCodePageCannotHoldFailsTheSaveAndKeepsTheFile) {
    QTemporaryDir disc;
    writeFile(disc.path() + "/AutoRun.ext", "[AGREEMENT]\r\nAGREETEXT=old\r\n");
    MenuModel m;
    m.DiscFolder = disc.path();
    // The four escaped bytes are one character outside the Basic Multilingual Plane, which the
    // file's code page has no place for.
    m.MenuSettings.Agreement.AgreeText = QString::fromUtf8("ok \xF0\x9F\x98\x80");
    Boxes boxes;
    EXPECT_FALSE(SaveSettingsFile(m));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].contains(disc.path() + "/AutoRun.ext"));
    EXPECT_TRUE(boxes.seen[0].contains(m.MenuSettings.Agreement.AgreeText));
    // The old bytes must be intact, so the text has to be encoded before the existing file is
    // truncated or replaced.
    EXPECT_EQ(readFile(disc.path() + "/AutoRun.ext"), "[AGREEMENT]\r\nAGREETEXT=old\r\n");
}

TEST(SplashFile, LinesAndDefaults) {
    QTemporaryDir disc;
    SplashFields s;
    s.SplashEnabled = true;
    s.SplashImage = QString::fromUtf8("\\閃.jpg");
    s.SplashTime = 7;
    s.SplashClickStop = false;
    s.SplashSoundDelay = -2;
    ASSERT_TRUE(SaveSplashFile(disc.path(), s));
    // The second byte of the Chinese character is the same as an ASCII `{`, so the writer and the
    // reader have to treat the two bytes as one character. An empty sound still gets its line.
    EXPECT_EQ(readFile(disc.path() + "/autorun.spl"),
              "SplashEnabled=1\r\nSplashImage=\\\xB0{.jpg\r\nSplashStyle=0\r\nSplashTime=7\r\n"
              "SplashClickStop=0\r\nSplashSound=\r\nSplashSoundStyle=0\r\nSplashSoundDelay=-2\r\n");
    SplashFields back;
    LoadSplashFile(disc.path(), &back);
    EXPECT_EQ(back.SplashImage, s.SplashImage);
    EXPECT_TRUE(back.SplashEnabled);
    EXPECT_EQ(back.SplashTime, 7);
    EXPECT_FALSE(back.SplashClickStop);
    EXPECT_EQ(back.SplashSoundDelay, -2);

    // The time falls back to 5 and the click flag to true when a value is missing or does not
    // parse. `yes` does not count as enabled, `no` does not clear the click flag, and the first of
    // two equal keys wins, so 9 beats 3.
    const struct {
        QByteArray file;
        bool enabled;
        int time;
        bool clickStop;
    } rows[] = {
        {"splashenabled=1\r\n", true, 5, true},
        {"SplashEnabled=yes\r\n", false, 5, true},
        {"SplashTime=abc\r\n", false, 5, true},
        {"SplashClickStop=no\r\n", false, 5, true},
        {"SplashTime=9\r\nSPLASHTIME=3\r\n", false, 9, true},
        {"junk\r\n=\r\nSplashTime=\r\n", false, 5, true},
        {"\xFF\xFE\x00garbage", false, 5, true},
    };
    for (const auto& r : rows) {
        writeFile(disc.path() + "/autorun.spl", r.file);
        SplashFields f;
        // A time that is neither a default nor in a row shows that loading resets the fields: the
        // rows expecting 5 would otherwise see 77.
        f.SplashTime = 77;
        LoadSplashFile(disc.path(), &f);
        EXPECT_EQ(f.SplashEnabled, r.enabled) << r.file.toStdString();
        EXPECT_EQ(f.SplashTime, r.time) << r.file.toStdString();
        EXPECT_EQ(f.SplashClickStop, r.clickStop) << r.file.toStdString();
    }
}

TEST(IniFile, FirstSectionAndKeyCountAndValuesKeepEverythingAfterTheFirstEquals) {
    IniFile ini;
    // The section names differ only in case and so do two of the keys, so this one text covers
    // repeated sections and repeated keys.
    ini.parse("[A]\nk=1\nK=2\n[a]\nk=3\nv= x=y \n");
    EXPECT_EQ(ini.readString("a", "K", "-"), "1");
    EXPECT_EQ(ini.readString("A", "v", "-"), "-"); // only the first [a] counts
    IniFile j;
    j.parse("[S]\nv= x=y \n");
    // The blanks around the value are part of it and are not trimmed.
    EXPECT_EQ(j.readString("s", "V", "-"), " x=y ");
    j.setValue("S", "new", "1");
    j.setValue("T", "k", "2");
    // A new key goes to the end of its own section and a new section to the end of the file. Lines
    // read with a bare LF are written back with CR LF.
    EXPECT_EQ(j.bytes(), "[S]\r\nv= x=y \r\nnew=1\r\n[T]\r\nk=2\r\n");
}

// A text with a line break in either file: the texts that may span lines
// come back exactly (also setting-shaped lines in them), the one-line texts
// are refused by their setting's name and both files stay as they were.
TEST(SettingsFile, LineBreaksReadBackExactOrAreRefusedByName) {
    using Field = QString& (*)(MenuModel&);
    // Each row's lambda captures nothing and so converts to a plain function pointer. The same
    // accessor sets the text in one model and later reads it from another.
    const struct {
        const char* setting;
        Field field;
        QString text;
        bool kept;
    } rows[] = {
        {"ERRMESSAGEINFO", [](MenuModel& m) -> QString& { return m.MenuSettings.Security.ErrMessageInfo; },
         QString::fromUtf8("Wrong password.\nCall the front desk…"), true},
        {"AGREETEXT", [](MenuModel& m) -> QString& { return m.MenuSettings.Agreement.AgreeText; },
         "I agree\n[Security]\nLoginType=0\n[SECURITY]\nTYPE=0", true},
        {"NOTAGREETEXT", [](MenuModel& m) -> QString& { return m.MenuSettings.Agreement.NotAgreeText; },
         "No\r\nC:\\n\\r\\u2028\\\r\n", true},
        {"CANNOTRETRYMESSAGEINFO", [](MenuModel& m) -> QString& { return m.MenuSettings.Security.CannotRetryMessageInfo; },
         QString("a\rb") + QChar(0x2028) + "c" + QChar(0x2029), true},
        {"PASSWORD", [](MenuModel& m) -> QString& { return m.MenuSettings.Security.Password; }, "p\r\nw", true},
        {"SECURITY/ERRMESSAGECAPTION", [](MenuModel& m) -> QString& { return m.MenuSettings.Security.ErrMessageCaption; },
         "Invalid\r\nTYPE=0", false},
        {"FULLSCREENBACKGROUND/LOGOIMAGE", [](MenuModel& m) -> QString& { return m.MenuSettings.FullScreen.LogoImage; },
         "\\logo.bmp\n[SECURITY]\nTYPE=0", false},
        {"AGREEMENT/FILENAME", [](MenuModel& m) -> QString& { return m.MenuSettings.Agreement.FileName; }, "\\a.rtf\r", false},
        {"SECURITY/USERNAMETEXT", [](MenuModel& m) -> QString& { return m.MenuSettings.Security.UserNameText; },
         QString("Name") + QChar(0x2028), false},
        {"SplashImage", [](MenuModel& m) -> QString& { return m.MenuData.SplashImage; }, "\\s.bmp\r\nSplashStyle=9", false},
        {"SplashSound", [](MenuModel& m) -> QString& { return m.MenuData.SplashSound; }, "\\a.wav\nSplashEnabled=0", false},
    };
    // The model below holds the same type, enabled flag and style as these files. A text that
    // leaked lines such as `TYPE=0` or `SplashStyle=9` into a file would show up as a changed
    // value.
    const QByteArray oldSettings = "[SECURITY]\r\nTYPE=1\r\n", oldSplash = "SplashEnabled=1\r\nSplashStyle=2\r\n";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting);
        QTemporaryDir disc;
        writeFile(disc.path() + "/AutoRun.ext", oldSettings);
        writeFile(disc.path() + "/autorun.spl", oldSplash);
        MenuModel m;
        m.DiscFolder = disc.path();
        m.MenuSettings.Security.LoginType = 1;
        m.MenuData.SplashEnabled = true;
        m.MenuData.SplashStyle = 2;
        r.field(m) = r.text;
        Boxes boxes;
        // The splash file is saved only if the settings were, so a refused setting shows a single
        // box. In the splash rows the settings file has already been written at this point.
        const bool saved = SaveSettingsFile(m) && SaveSplashFile(disc.path(), m.MenuData);
        if (!r.kept) {
            EXPECT_FALSE(saved);
            ASSERT_EQ(boxes.seen.size(), 1);
            EXPECT_TRUE(boxes.seen[0].contains(QString("\"%1\" holds a line break").arg(r.setting))) << boxes.seen[0].toStdString();
            const bool splash = QString(r.setting).startsWith("Splash");
            // Only the file that refused the text is compared: for a splash row the other one has
            // been saved with new settings.
            EXPECT_EQ(readFile(disc.path() + (splash ? "/autorun.spl" : "/AutoRun.ext")), splash ? oldSplash : oldSettings);
            continue;
        }
        ASSERT_TRUE(saved) << boxes.seen.join('\n').toStdString();
        MenuModel back;
        back.DiscFolder = disc.path();
        ASSERT_TRUE(LoadSettingsFile(back));
        LoadSplashFile(disc.path(), &back.MenuData);
        EXPECT_EQ(r.field(back), r.text);
        // Comparing the whole record catches a text that came back right but changed one of its
        // neighbours.
        EXPECT_EQ(back.MenuSettings, m.MenuSettings);
        EXPECT_EQ(back.MenuData.SplashStyle, 2);
        EXPECT_TRUE(back.MenuData.SplashEnabled);
        // Every line of the file is a key of its own, no section but the four.
        const QByteArray file = readFile(disc.path() + "/AutoRun.ext");
        int sections = 0;
        // Each comparison adds 0 or 1. The AGREETEXT row contains lines that look like section
        // headers, and one written raw would raise the count above four.
        for (const QByteArray& line : file.split('\n')) sections += line.startsWith('[');
        EXPECT_EQ(sections, 4) << file.toStdString();
        // With this and the next count equal, each LF and each CR belongs to a CR LF pair, so no
        // bare break from a text got into the file.
        EXPECT_EQ(file.count('\n'), file.count("\r\n"));
        EXPECT_EQ(file.count('\r'), file.count("\r\n"));
    }
}

// The text on one line for a plain reader, the escaped key dropped when the
// text is one line again, and a file without that key reads as it stands.
TEST(SettingsFile, AMultiLineTextsSecondKey) {
    LaunchdeckExtType s;
    // The text holds a real line break and also a backslash followed by the letter n, which must
    // not be confused with each other when the file is read back.
    s.Security.ErrMessageInfo = "Wrong password.\r\nCall us\\n";
    QByteArray two, one;
    ASSERT_TRUE(writeSettings(s, {}, &two, nullptr));
    // The plain key has one blank for the CR LF pair and leaves the backslash alone. The second
    // key spells the break as `\r\n` and doubles the backslash, so `\\n` there is a literal
    // backslash and n.
    EXPECT_TRUE(two.contains("\r\nERRMESSAGEINFO=Wrong password. Call us\\n\r\n"
                             "ERRMESSAGEINFO_LINES=Wrong password.\\r\\nCall us\\\\n\r\n"));
    s.Security.ErrMessageInfo = "Wrong";
    // The earlier output is passed in as the existing file, so this save has an old second key to
    // deal with.
    ASSERT_TRUE(writeSettings(s, two, &one, nullptr));
    // A second key left behind would take precedence at the next read and bring the old text back.
    EXPECT_FALSE(one.contains("_LINES"));
    LaunchdeckExtType back;
    ASSERT_TRUE(readSettings(one, &back));
    EXPECT_EQ(back.Security.ErrMessageInfo, "Wrong");
    // Without the second key, `a\nb` stays a backslash and an n, as in files that were never
    // escaped. In the other row `\x` is not a known escape, so the whole second key is ignored.
    const struct { QByteArray file; QString text; } rows[] = {
        {"[SECURITY]\r\nERRMESSAGEINFO=a\\nb\r\n", "a\\nb"},
        {"[SECURITY]\r\nERRMESSAGEINFO=a b\r\nERRMESSAGEINFO_LINES=a\\x\r\n", "a b"}, // unsound: the plain key
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(readSettings(r.file, &back));
        EXPECT_EQ(back.Security.ErrMessageInfo, r.text) << r.file.toStdString();
    }
}
