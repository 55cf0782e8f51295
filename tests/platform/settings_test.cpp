#include "platform/settings.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kva;
using namespace Qt::StringLiterals;

TEST(Settings, DefaultsRoundTripAndCaseInsensitiveNames) {
    test::TestSite site;
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "UseMode", "1"), "1");
    SaveSetting("DI-Roriz", "Startup", "ComInteface", "485");
    EXPECT_EQ(GetSetting("DI-Roriz", "startup", "cominteface"), "485");
    SaveSetting("DI-Roriz", "STARTUP", "COMINTEFACE", "422"); // overwrites, no second key
    EXPECT_EQ(GetAllSettings("DI-Roriz", "Startup").size(), 1);
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "ComInteface"), "422");
    // Applications are separate files.
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "ComInteface", "x"), "x");
    DeleteSetting("DI-Roriz", "Startup", "ComInteface");
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "ComInteface", "gone"), "gone");
}

TEST(Settings, ValuesKeepTheirText) {
    test::TestSite site;
    const QString tricky = "C:\\data\\save file.txt; a=b, \"q\" 中文";
    SaveSetting("DI-Roriz", "TxtFormat", "Path/With/Slash", tricky);
    EXPECT_EQ(GetSetting("DI-Roriz", "TxtFormat", "Path/With/Slash"), tricky);
    DeleteSetting("DI-Roriz", "TxtFormat");
    EXPECT_TRUE(GetAllSettings("DI-Roriz", "TxtFormat").isEmpty());
}

TEST(Settings, SeesChangesWrittenByAnotherProgram) {
    test::TestSite site;
    SaveSetting("KVGatemind", "Startup", "Title1", "first");
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "Title1"), "first");
    // Another process rewrites the file (same folder, same format).
    QFile f(settingsFolder() + "/KVGatemind.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Startup]\nTitle1=second line\\nwith a break\nInoutSetting=1\n");
    f.close();
    EXPECT_EQ(GetSetting("KVGatemind", "startup", "title1"), "second line\nwith a break");
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "InoutSetting"), "1");
}

// ------------------------------------------------------------ escaping

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString iniPath(const QString& application) { return settingsFolder() + "/" + application + ".ini"; }

} // namespace

TEST(Settings, AwkwardNamesAndValuesRoundTrip) {
    test::TestSite site;
    const QChar nul(u'\0');
    const QChar lone(char16_t(0xD800));
    struct Case {
        const char* why;
        QString section, key, value;
    } cases[] = {
        {"empty key", "S", "", "v"},
        {"empty value", "S", "empty value", ""},
        {"key that starts a comment", "S", ";not a comment", "v1"},
        {"key with a hash", "S", "#hash", "v2"},
        {"key with equals", "S", "a=b", "=c="},
        {"key that looks like a section", "S", "[Sec]", "[v]"},
        {"lone brackets", "S", "[", "]"},
        {"closing bracket", "S", "]x", "y["},
        {"line breaks", "S", "line\nbreak", "two\nlines\r\nand cr\r"},
        {"backslashes", "S", "back\\slash\\", "C:\\data\\new\\"},
        {"escape look-alikes", "S", "\\n \\e \\& \\u0041", "\\u0041\\&\\n"},
        {"spaces kept", "S", " spaced key ", "  value with spaces  "},
        {"tab", "S", "tab\tkey", "\tvalue"},
        {"control characters", "S", QString("bell") + QChar(7), QString("nul") + nul + "x" + QChar(0x7F)},
        {"unpaired surrogate", "S", QString("half") + lone, QString(lone) + "tail"},
        {"wide text", "S", QString::fromUtf8("中文鍵 😀"), QString::fromUtf8("ünïcödé 😀 中文")},
        {"semicolon inside", "S", "key;x", ";value"},
        {"only equals", "S", "=", "="},
        {"empty section", "", "k", "in the empty section"},
        {"section that starts a comment", ";sec", ";k", "v"},
        {"section with brackets", "a]b[c", "k", "v"},
        {"section with a line break", "two\nlines", "k", "v"},
        {"section with equals", "s=t", "#k", "v"},
        {"section of spaces", "  ", " ", " "},
        {"a leading U+FEFF", u"\uFEFFsec"_s, u"\uFEFFkey"_s, u"\uFEFFvalue"_s},
    };
    for (const Case& c : cases) SaveSetting("Awkward", c.section, c.key, c.value);
    // What this program holds, and what a fresh read of the file gives.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) resetSettingsCache();
        for (const Case& c : cases) {
            EXPECT_EQ(GetSetting("Awkward", c.section, c.key, "<missing>"), c.value) << c.why << " pass " << pass;
            bool listed = false;
            for (const auto& [k, v] : GetAllSettings("Awkward", c.section))
                if (k == c.key && v == c.value) listed = true;
            EXPECT_TRUE(listed) << c.why << " pass " << pass;
        }
    }
    EXPECT_EQ(GetAllSettings("Awkward", "S").size(), 18);
    // Each key is one line: nothing the format cannot hold is written raw.
    const QByteArray bytes = fileBytes(iniPath("Awkward"));
    for (const QByteArray& line : bytes.split('\n')) {
        EXPECT_FALSE(line.startsWith(';')) << line.constData();
        EXPECT_FALSE(line.startsWith('#')) << line.constData();
        EXPECT_FALSE(line.startsWith('=')) << line.constData();
        EXPECT_FALSE(line.contains('\r')) << line.constData();
        EXPECT_FALSE(line.contains('\0')) << line.constData();
    }
}

// Files the earlier writer made (and hand-edited ones) read as before, and a
// save rewrites their lines the way they were.
TEST(Settings, EarlierFilesReadUnchanged) {
    test::TestSite site;
    const QByteArray old = "[Startup]\n"
                           "Title1=first\\nsecond\n"
                           "Path=C:\\\\KVA\\\\data\n"
                           "Key\\eWith\\oBrackets\\c=a=b\n"
                           "Semi=;x\n"
                           "\n"
                           "[Sec\\oB\\c]\n"
                           "k=v\n"
                           "\n";
    writeBytes(iniPath("Legacy"), old);
    EXPECT_EQ(GetSetting("Legacy", "Startup", "Title1"), "first\nsecond");
    EXPECT_EQ(GetSetting("Legacy", "Startup", "Path"), "C:\\KVA\\data");
    EXPECT_EQ(GetSetting("Legacy", "Startup", "Key=With[Brackets]"), "a=b");
    EXPECT_EQ(GetSetting("Legacy", "Startup", "Semi"), ";x");
    EXPECT_EQ(GetSetting("Legacy", "Sec[B]", "k"), "v");
    SaveSetting("Legacy", "Other", "New", "1");
    EXPECT_EQ(fileBytes(iniPath("Legacy")), old + "[Other]\nNew=1\n\n");

    // Hand-edited: a byte order mark, Windows line ends, comments.
    writeBytes(iniPath("Edited"), "\xEF\xBB\xBF[Startup]\r\n; a comment\r\nComDevice1=/dev/ttyUSB0\r\n");
    EXPECT_EQ(GetSetting("Edited", "startup", "comdevice1"), "/dev/ttyUSB0");
}

// A section or key written twice in a hand-edited file reads as the INI
// readers users know read it: one section, the last value of a key. A save
// of anything else leaves the file as it stood.
TEST(Settings, SectionsAndKeysWrittenTwiceReadAsOne) {
    test::TestSite site;
    struct Case {
        const char* why;
        QByteArray file;
        QList<QPair<QString, QString>> rev;  // what section Rev holds, in order
    };
    const Case cases[] = {
        {"empty heading, then the same heading with the key", "[Rev]\n[Rev]\nGetCounter001=5\n",
         {{"GetCounter001", "5"}}},
        {"a section between, another letter case", "[Rev]\nA=1\nB=2\n[Other]\nX=9\n[rev]\nA=3\nC=4\n",
         {{"A", "3"}, {"B", "2"}, {"C", "4"}}},
        {"one key twice in one section", "[Rev]\nK=1\nk=2\n", {{"K", "2"}}},
    };
    for (const Case& c : cases) {
        resetSettingsCache();
        writeBytes(iniPath("Twice"), c.file);
        EXPECT_EQ(GetAllSettings("Twice", "Rev"), c.rev) << c.why;
        EXPECT_EQ(GetSetting("Twice", "REV", c.rev.last().first), c.rev.last().second) << c.why;
        SaveSetting("Twice", "Unrelated", "k", "v");
        resetSettingsCache();
        EXPECT_EQ(GetAllSettings("Twice", "Rev"), c.rev) << c.why;
        EXPECT_EQ(fileBytes(iniPath("Twice")), c.file + "\n[Unrelated]\nk=v\n\n") << c.why;
        // A key deleted is gone from every line, so no earlier value reads
        // again; a section deleted, under every heading.
        DeleteSetting("Twice", "Rev", c.rev.first().first);
        resetSettingsCache();
        EXPECT_EQ(GetSetting("Twice", "Rev", c.rev.first().first, "<gone>"), "<gone>") << c.why;
        EXPECT_EQ(GetAllSettings("Twice", "Rev"), c.rev.mid(1)) << c.why;
        DeleteSetting("Twice", "Rev");
        resetSettingsCache();
        EXPECT_TRUE(GetAllSettings("Twice", "Rev").isEmpty()) << c.why;
        EXPECT_EQ(GetSetting("Twice", "Unrelated", "k"), "v") << c.why;
    }
}

// A heading with a blank beside its brackets is still the heading, and a
// line this reader does not take for a key (a key before any section, a
// comment, a line without '=') is written back as it stood by an unrelated
// save, never dropped.
TEST(Settings, HeadingsWithBlanksAndLinesNotUnderstoodSurviveASave) {
    test::TestSite site;
    struct Case {
        const char* why;
        QByteArray file;
        QString rev;                 // Rev/K after the read
        QList<QByteArray> kept;      // lines the saved file still holds
    };
    const Case cases[] = {
        {"blank after the bracket", "[Rev] \nK=1\n", "1", {"K=1"}},
        {"blank before the bracket", " [Rev]\nK=2\n", "2", {"K=2"}},
        {"tab on both sides", "\t[Rev]\t\r\nK=3\r\n", "3", {"K=3\r"}}, // the line keeps its CR LF
        {"a key before any section", "Orphan=1\n[Rev]\nK=4\n", "4", {"Orphan=1", "K=4"}},
        {"a comment and a line without '='", "[Rev]\n; note\nK=5\nplain words\n=no key\n", "5",
         {"; note", "plain words", "=no key", "K=5"}},
    };
    for (const Case& c : cases) {
        resetSettingsCache();
        writeBytes(iniPath("Blanks"), c.file);
        EXPECT_EQ(GetSetting("Blanks", "Rev", "K"), c.rev) << c.why;
        SaveSetting("Blanks", "Unrelated", "k", "v");
        resetSettingsCache();
        EXPECT_EQ(GetSetting("Blanks", "Rev", "K"), c.rev) << c.why;
        const QByteArray saved = fileBytes(iniPath("Blanks"));
        for (const QByteArray& line : c.kept) EXPECT_TRUE(saved.contains(line + "\n")) << c.why << "\n" << saved.data();
        // A second save keeps them once.
        SaveSetting("Blanks", "Unrelated", "k", "w");
        for (const QByteArray& line : c.kept)
            EXPECT_EQ(fileBytes(iniPath("Blanks")).count(line + "\n"), 1) << c.why;
    }
}

namespace {

// Text as the store reads bytes that are not UTF-8: one character per byte.
QString bytesText(const char* bytes) { return QString::fromLatin1(bytes); }

bool nameIs(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// Lines written by hand read as such lines are meant, and a save of an
// unrelated key writes every line back byte for byte, in its place.
TEST(Settings, HandEditedLinesReadAsMeantAndSurviveASave) {
    test::TestSite site;
    struct Read {
        QString section, key, value;
    };
    struct Case {
        const char* why;
        QByteArray file;
        QList<Read> reads;
        QByteArray after;                   // the file after the save
        Read save{"Unrelated", "k", "v"};  // the save; the reads after it expect its value
    };
    const QString none = "<missing>";
    const QByteArray added = "\n[Unrelated]\nk=v\n\n";
    // Big5 台北, 台中, 功能; GBK 台北; Big5 bytes that read alike without case as Latin-1.
    const char* taipei = "\xA5\x78\xA5\x5F";
    const char* taichung = "\xA5\x78\xA4\xA4";
    const char* gbkTaipei = "\xCC\xA8\xB1\xB1";
    const Case cases[] = {
        {"a heading with a comment after it", "[A]\nX=0\n[Rev] ; reader revision\nK=1\n",
         {{"Rev", "K", "1"}, {"A", "K", none}, {"A", "X", "0"}},
         "[A]\nX=0\n[Rev] ; reader revision\nK=1\n" + added},
        {"a heading, a tab and a '#' comment", "[A]\nX=0\n[Rev]\t# note\nK=2\n",
         {{"Rev", "K", "2"}, {"A", "K", none}},
         "[A]\nX=0\n[Rev]\t# note\nK=2\n" + added},
        {"blanks beside '=' and around the value", "[Rev]\nJ = 1\n  L\t=\t two words \t\n",
         {{"Rev", "J", "1"}, {"Rev", "L", "two words"}},
         "[Rev]\nJ = 1\n  L\t=\t two words \t\n" + added},
        {"CR line ends", "[A]\rX=0\r[Rev]\rK=3\r", {{"Rev", "K", "3"}, {"A", "X", "0"}},
         "[A]\rX=0\r[Rev]\rK=3\r\r[Unrelated]\rk=v\r\r"},
        {"CR LF line ends", "[Rev]\r\nK=4\r\n; note\r\n", {{"Rev", "K", "4"}},
         "[Rev]\r\nK=4\r\n; note\r\n\r\n[Unrelated]\r\nk=v\r\n\r\n"},
        {"values in Big5, one with a backslash byte", QByteArray("[Rev]\nSite=") + taipei + "\nName=\xA5\x5C\xAF\xE0\n",
         {{"Rev", "Site", bytesText(taipei)}, {"Rev", "Name", bytesText("\xA5\x5C\xAF\xE0")}},
         QByteArray("[Rev]\nSite=") + taipei + "\nName=\xA5\x5C\xAF\xE0\n" + added},
        {"section names in Big5 and GBK stay apart",
         QByteArray("[") + taipei + "]\nK=1\n[" + taichung + "]\nK=2\n[" + gbkTaipei + "]\nK=3\n[台北]\nK=4\n",
         {{bytesText(taipei), "K", "1"}, {bytesText(taichung), "K", "2"}, {bytesText(gbkTaipei), "K", "3"},
          {"台北", "K", "4"}},
         QByteArray("[") + taipei + "]\nK=1\n[" + taichung + "]\nK=2\n[" + gbkTaipei + "]\nK=3\n[台北]\nK=4\n" +
             added},
        {"a Big5 section name with a ']' byte", "[\xA4\x5D\xA4\xA4]\nK=5\n",
         {{bytesText("\xA4\x5D\xA4\xA4"), "K", "5"}},
         "[\xA4\x5D\xA4\xA4]\nK=5\n" + added},
        {"Big5 keys whose bytes differ where Latin-1 letters differ in case", "[Rev]\n\xC0\xA1=1\n\xE0\xA1=2\n",
         {{"Rev", bytesText("\xC0\xA1"), "1"}, {"Rev", bytesText("\xE0\xA1"), "2"}},
         "[Rev]\n\xC0\xA1=1\n\xE0\xA1=2\n" + added},
        {"a blank beside a heading", " [Rev]\t\nK=6\n", {{"Rev", "K", "6"}}, " [Rev]\t\nK=6\n" + added},
        {"a key before any section", "Orphan=1\n[Rev]\nK=7\n", {{"Rev", "K", "7"}, {"Rev", "Orphan", none}},
         "Orphan=1\n[Rev]\nK=7\n" + added},
        {"comments and blank lines between keys", "[Rev]\nA=1\n; about B\n\nB=2\n\n\n[Next]\nC=3\n",
         {{"Rev", "B", "2"}, {"Next", "C", "3"}},
         "[Rev]\nA=1\n; about B\n\nB=2\n\n\n[Next]\nC=3\n" + added},
        {"no line end on the last line", "[Rev]\nK=8", {{"Rev", "K", "8"}}, "[Rev]\nK=8\n" + added},
        {"a byte order mark", "\xEF\xBB\xBF[Rev]\nK=9\n", {{"Rev", "K", "9"}}, "\xEF\xBB\xBF[Rev]\nK=9\n" + added},
        {"a section and a key written twice: only the saved key's line changes",
         "[Rev] ; first\nK=1\nA=1\n\n[Other]\nX=9\n\n; Rev again\n[rev] # second\nk=2\nA=3\nB=2\n",
         {{"Rev", "K", "2"}, {"REV", "A", "3"}, {"Rev", "B", "2"}, {"Other", "X", "9"}},
         "[Rev] ; first\nK=1\nA=1\n\n[Other]\nX=9\n\n; Rev again\n[rev] # second\nk=2\nA=5\nB=2\n",
         {"Rev", "a", "5"}},
        {"a section, key and value that begin with U+FEFF (the key's line indented)",
         "\xEF\xBB\xBF[\xEF\xBB\xBFRev]\n \xEF\xBB\xBFK=\xEF\xBB\xBFv\n[Rev]\nK=plain\n",
         {{u"\uFEFFRev"_s, u"\uFEFFK"_s, u"\uFEFFv"_s}, {u"\uFEFFRev"_s, "K", none}, {"Rev", "K", "plain"}},
         "\xEF\xBB\xBF[\xEF\xBB\xBFRev]\n \xEF\xBB\xBFK=\xEF\xBB\xBFv\n[Rev]\nK=plain\n" + added},
        // Two files joined: the second one's byte order mark starts a line.
        {"a byte order mark before a later heading", "[A]\nk=1\n\xEF\xBB\xBF[B]\nj=2\n",
         {{"B", "j", "2"}, {"A", "j", none}, {"A", "k", "1"}},
         "[A]\nk=1\n\xEF\xBB\xBF[B]\nj=3\n",
         {"B", "j", "3"}},
        {"a byte order mark before a key line", "[A]\nk=1\n\xEF\xBB\xBFj=2\n\xEF\xBB\xBF; a=note\n",
         {{"A", "j", "2"}, {"A", "k", "1"}, {"A", u"\uFEFFj"_s, none}, {"A", u"\uFEFF; a"_s, none}},
         "[A]\nk=1\n\xEF\xBB\xBFj=3\n\xEF\xBB\xBF; a=note\n",
         {"A", "j", "3"}},
    };
    for (const Case& c : cases) {
        resetSettingsCache();
        writeBytes(iniPath("Hand"), c.file);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Read& r : c.reads) {
                const bool saved = pass == 1 && nameIs(r.section, c.save.section) && nameIs(r.key, c.save.key);
                EXPECT_EQ(GetSetting("Hand", r.section, r.key, none), saved ? c.save.value : r.value)
                    << c.why << ": " << qPrintable(r.key) << " pass " << pass;
            }
            if (pass == 0) SaveSetting("Hand", c.save.section, c.save.key, c.save.value);
            EXPECT_EQ(fileBytes(iniPath("Hand")), c.after) << c.why;
            resetSettingsCache();
        }
    }
}

// A key the program changes keeps its line's place, its spelling and the
// blanks before its value; every other line stays as it was.
TEST(Settings, AChangedValueKeepsItsPlaceAndItsNeighbours) {
    test::TestSite site;
    const QByteArray big5 = "\xA5\x78\xA5\x5F";
    const auto file = [](const QByteArray& j, const QByteArray& siteName, const QByteArray& added) {
        return "[Rev] ; note\r\n  j = " + j + "\r\n; about Site\r\nSite=" + siteName + "\r\n" + added +
               "\r\n[Next]\r\nX=1\r\n";
    };
    writeBytes(iniPath("Hand"), file("1", big5, ""));
    SaveSetting("Hand", "Rev", "J", "2");
    EXPECT_EQ(fileBytes(iniPath("Hand")), file("2", big5, ""));
    SaveSetting("Hand", "Rev", "New", "n");
    EXPECT_EQ(fileBytes(iniPath("Hand")), file("2", big5, "New=n\r\n"));
    // The legacy value saved back as it was read writes nothing; a new one is UTF-8.
    SaveSetting("Hand", "Rev", "Site", GetSetting("Hand", "Rev", "Site"));
    EXPECT_EQ(fileBytes(iniPath("Hand")), file("2", big5, "New=n\r\n"));
    SaveSetting("Hand", "Rev", "Site", "台北");
    EXPECT_EQ(fileBytes(iniPath("Hand")), file("2", "台北", "New=n\r\n"));
    resetSettingsCache();
    EXPECT_EQ(GetAllSettings("Hand", "Rev"),
              (QList<QPair<QString, QString>>{{"j", "2"}, {"Site", "台北"}, {"New", "n"}}));
}

// ------------------------------------------------------------ two programs

// Two other programs save a few hundred keys each into one file while this
// one saves its own and keeps reading: no key is lost, and no read sees the
// file empty or cut short.
TEST(Settings, TwoProgramsSavingToOneFileKeepEveryKey) {
    test::TestSite site;
    const QString writer = test::binDir() + "/settings_writer";
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << qPrintable(writer);
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const int kEach = 300;
    SaveSetting("Shared", "Keys", "first", "0");

    QProcess a, b;
    for (auto [p, prefix] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(writer, {config, "Shared", "Keys", prefix, QString::number(kEach)});
        ASSERT_TRUE(p->waitForStarted(kva::test::longEnough()));
    }
    a.write("go\n");
    b.write("go\n");
    a.closeWriteChannel();
    b.closeWriteChannel();

    qsizetype seen = 1, seenInFile = 1;
    int mine = 0;
    auto running = [&] { return a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning; };
    const QDeadlineTimer ceiling(kva::test::longEnough());
    while (running() && !ceiling.hasExpired()) {
        if (mine < kEach) SaveSetting("Shared", "Keys", "c" + QString::number(mine++), "x");
        const qsizetype n = GetAllSettings("Shared", "Keys").size();
        EXPECT_GE(n, seen);
        seen = std::max(seen, n);
        // The raw file: whole, never empty, never fewer keys than before.
        const QByteArray bytes = fileBytes(iniPath("Shared"));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes.endsWith("\n\n"));
        const qsizetype lines = bytes.count('=');
        EXPECT_GE(lines, seenInFile);
        seenInFile = std::max(seenInFile, lines);
        a.waitForFinished(0);
        b.waitForFinished(0);
    }
    for (QProcess* p : {&a, &b}) {
        if (p->state() != QProcess::NotRunning) { ASSERT_TRUE(p->waitForFinished(kva::test::longEnough())); }
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    while (mine < kEach) SaveSetting("Shared", "Keys", "c" + QString::number(mine++), "x");

    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) resetSettingsCache();
        EXPECT_EQ(GetAllSettings("Shared", "Keys").size(), 1 + 3 * kEach) << "pass " << pass;
        int missing = 0;
        for (int n = 0; n < kEach; ++n) {
            missing += GetSetting("Shared", "Keys", "a" + QString::number(n)) != QString::number(n);
            missing += GetSetting("Shared", "Keys", "b" + QString::number(n)) != QString::number(n);
            missing += GetSetting("Shared", "Keys", "c" + QString::number(n)) != "x";
        }
        EXPECT_EQ(missing, 0) << "pass " << pass;
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(settingsFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Shared.ini", "Shared.ini.lock"}));
}

// A value another program saves is seen at once, even when the file keeps
// its size (a pointer that moves from 12 to 13).
TEST(Settings, SeesAnotherProgramsSaveOfTheSameSize) {
    test::TestSite site;
    const QString writer = test::binDir() + "/settings_writer";
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    for (int round = 0; round < 20; ++round) {
        // This program holds the file with k0 = <round>; the other saves k0 = 0.
        SaveSetting("Same", "S", "k0", QString::number(round % 10));
        ASSERT_EQ(GetSetting("Same", "S", "k0"), QString::number(round % 10));
        QProcess p;
        p.start(writer, {config, "Same", "S", "k", "1"});
        ASSERT_TRUE(p.waitForStarted(kva::test::longEnough()));
        p.write("go\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(kva::test::longEnough()));
        EXPECT_EQ(GetSetting("Same", "S", "k0"), "0") << "round " << round;
    }
}

// ------------------------------------------------------------ failed reads

namespace {

// Lowers the limit on open files so that no new one can be opened.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

// A read that fails (no descriptor left) keeps what the program holds, and
// the change saved meanwhile is written later over the whole file: the file
// never loses the keys the failed read could not see.
TEST(Settings, AReadThatFailsKeepsTheCacheAndLosesNoKey) {
    test::TestSite site;
    SaveSetting("Fail", "S", "a", "1");
    SaveSetting("Fail", "S", "b", "2");
    // Another program adds c.
    const QByteArray other = "[S]\na=1\nb=2\nc=3\n\n";
    writeBytes(iniPath("Fail"), other);
    {
        NoFreeDescriptors limit;
        EXPECT_EQ(GetSetting("Fail", "S", "a"), "1");
        EXPECT_EQ(GetSetting("Fail", "S", "b"), "2");
        SaveSetting("Fail", "S", "d", "4");
        EXPECT_EQ(GetSetting("Fail", "S", "d"), "4");
        EXPECT_EQ(GetAllSettings("Fail", "S").size(), 3);
    }
    // Nothing was written from the failed read.
    EXPECT_EQ(fileBytes(iniPath("Fail")), other);
    // The next call reads the file again and writes the waiting change.
    EXPECT_EQ(GetSetting("Fail", "S", "c"), "3");
    EXPECT_EQ(GetSetting("Fail", "S", "d"), "4");
    EXPECT_EQ(fileBytes(iniPath("Fail")), "[S]\na=1\nb=2\nc=3\nd=4\n\n");
    resetSettingsCache();
    EXPECT_EQ(GetAllSettings("Fail", "S").size(), 4);
}

// The same with a file that cannot be read at all for a while (here a folder
// in its place, which shuts out root as well as anyone).
TEST(Settings, AnUnreadableFileIsNotOverwritten) {
    test::TestSite site;
    SaveSetting("Gone", "S", "a", "1");
    const QString path = iniPath("Gone");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(GetSetting("Gone", "S", "a"), "1");
    SaveSetting("Gone", "S", "b", "2");
    EXPECT_EQ(GetSetting("Gone", "S", "b"), "2");
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Back, with a key of another program's.
    ASSERT_TRUE(QDir().rmdir(path));
    writeBytes(path, "[S]\na=1\nz=26\n\n");
    EXPECT_EQ(GetSetting("Gone", "S", "z"), "26");
    EXPECT_EQ(fileBytes(path), "[S]\na=1\nz=26\nb=2\n\n");

    if (geteuid() != 0) {
        // Unreadable by its mode (root reads it anyway).
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
        writeBytes(path + ".x", "[S]\na=1\nz=26\nb=2\ny=25\n\n");
        ASSERT_EQ(std::rename(QFile::encodeName(path + ".x").constData(), QFile::encodeName(path).constData()), 0);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
        SaveSetting("Gone", "S", "c", "3");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        EXPECT_EQ(fileBytes(path), "[S]\na=1\nz=26\nb=2\ny=25\n\n");
        EXPECT_EQ(GetSetting("Gone", "S", "y"), "25");
        EXPECT_EQ(fileBytes(path), "[S]\na=1\nz=26\nb=2\ny=25\nc=3\n\n");
    }
}

// ------------------------------------------------------------ the folder

TEST(Settings, ANewSettingsFolderIsTheOwnersOnly) {
    test::TestSite site;
    QTemporaryDir base;
    const mode_t oldMask = umask(0);
    qputenv("XDG_CONFIG_HOME", (base.path() + "/new/config").toUtf8());
    resetSettingsCache();
    SaveSetting("Perm", "S", "k", "v");
    umask(oldMask);
    for (const QString& dir : {base.path() + "/new", base.path() + "/new/config", base.path() + "/new/config/kva"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0) << qPrintable(dir);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << qPrintable(dir);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(base.path() + "/new/config/kva/Perm.ini").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A folder that exists keeps its mode.
    QDir().mkpath(base.path() + "/open/kva");
    ::chmod(QFile::encodeName(base.path() + "/open/kva").constData(), 0755);
    qputenv("XDG_CONFIG_HOME", (base.path() + "/open").toUtf8());
    resetSettingsCache();
    SaveSetting("Perm", "S", "k", "v");
    EXPECT_EQ(settingsFolder(), base.path() + "/open/kva");
    ASSERT_EQ(::stat(QFile::encodeName(base.path() + "/open/kva").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    resetSettingsCache();
}
