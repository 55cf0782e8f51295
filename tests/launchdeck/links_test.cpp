// Links against a recorder on a folder of test files: what reaches the
// desktop, the failure texts, the close flag, the page commands, and that
// nothing off the disc is opened.
#include "launchdeck/player/links.h"
#include "playerfixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kva::launchdeck;
using namespace kva::launchdeck::test;

namespace {

// Runs menu links and page commands against a temporary disc folder, with recorders in place of
// the desktop and the sound output, so that no program is started. RunLink turns an action and a
// target into a path or address, refuses what lies off the disc, and passes the rest to the
// desktop, whose numeric answer decides between success and an error box. Page addresses enter
// through BrowserBeforeNavigate, which runs the command words of disc pages and judges ordinary
// addresses. The tests compare the recorded calls, the box texts and the number of closes;
// MakeLinkArguments and ParseNavigationCommand are also tested alone, without a disc.
struct Disc {
    QTemporaryDir root;
    QString disc;
    Recorder desktop;
    RecordingSound sound;
    Boxes boxes;
    int closes = 0;
    // Created at the end of the constructor, once the disc path is known and the files exist. As
    // the last member it is destroyed first, while the recorders it was given are still alive.
    std::unique_ptr<LinkRunner> links;
    Disc() {
        // The temporary path is resolved first, because the expected texts are compared letter by
        // letter with paths in which links have been followed. The disc is a subfolder, which
        // leaves room beside it for a file that is off the disc yet is removed together with the
        // root.
        disc = QFileInfo(root.path()).canonicalFilePath() + "/CD";
        writeFile(disc + "/setup.exe", "#!/bin/sh\n", true);
        writeFile(disc + "/readme.txt");
        writeFile(disc + "/Docs/Manual.txt");
        writeFile(disc + "/tune.wav");
        writeFile(disc + "/page.htm", "<a href='x'>x</a>");
        QDir().mkpath(disc + "/tools");
        writeFile(root.path() + "/outside.txt");
        // The link's own path lies inside the disc and its target outside, so a check of the path
        // text alone would let it through; it has to be followed to be refused.
        QFile::link(root.path() + "/outside.txt", disc + "/sneaky.txt");
        // The callback counts closes in this very object, so a Disc must not be copied or moved
        // after construction.
        links = std::make_unique<LinkRunner>(disc, desktop, sound, [this] { ++closes; });
    }
    bool run(quint8 action, const QString& target, const QString& parameters = {}, const QString& folder = {},
             bool close = false) {
        return links->RunLink(action, target, parameters, folder, 1, close);
    }
};

} // namespace

// Works on text alone, so /media/cd need not exist. A target is put behind the disc folder with
// its backslashes turned, "\setup.exe" becoming "/media/cd/setup.exe", and an empty working folder
// means the disc folder. A web address drops both parameters and folder; mail, print and browse
// keep the parameters and drop the folder. Actions that make no shell call, and unknown numbers
// such as 99, give nullopt.
TEST(Links, ShellArgumentsByAction) {
    const QString d = "/media/cd";
    struct Case {
        quint8 action;
        QString target, parameters, folder;
        std::optional<LinkArguments> expected;
    } cases[] = {
        {laOpenFile, "\\setup.exe", "-q", "\\tools", LinkArguments{"open", d + "/setup.exe", "-q", d + "/tools"}},
        {laOpenFile, "\\setup.exe", "", "", LinkArguments{"open", d + "/setup.exe", "", d}},
        {laOpenUrl, "http://example.invalid/a", "-q", "\\x", LinkArguments{"open", "http://example.invalid/a", "", ""}},
        {laMailTo, "ann@example.invalid", "?subject=hi", "\\x",
         LinkArguments{"open", "mailto:ann@example.invalid", "?subject=hi", ""}},
        {laPrint, "\\doc.txt", "-p", "\\x", LinkArguments{"print", d + "/doc.txt", "-p", ""}},
        {laBrowseCd, "", "-p", "", LinkArguments{"explore", d, "-p", ""}},
        {laNone, "\\a", "", "", std::nullopt},
        {laPlaySound, "\\a", "", "", std::nullopt},
        {laExit, "", "", "", std::nullopt},
        {laSpeech, "\\a", "", "", std::nullopt},
        {99, "\\a", "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLinkArguments(c.action, c.target, c.parameters, c.folder, d), c.expected) << int(c.action);
}

// Covers the way from RunLink to the desktop. The parameters -a "b c" arrive as two arguments,
// recorded as [-a|b c]. "\docs\manual.TXT" is found in any letter case and passed on with its real
// name, Docs/Manual.txt. A missing file and a missing working folder have different texts. Leaving
// the disc by "..", through a link or by the working folder is refused with one and the same text,
// and so is a local path given as a web address.
TEST(Links, WhatReachesTheDesktop) {
    Disc t;
    const QString d = t.disc;
    struct Case {
        quint8 action;
        QString target, parameters, folder;
        QString call; // empty: nothing reaches the desktop
        QString box;  // empty: no box
    } cases[] = {
        {laOpenFile, "\\setup.exe", "-a \"b c\"", "\\tools", "start " + d + "/setup.exe [-a|b c] in " + d + "/tools", ""},
        {laOpenFile, "\\setup.exe", "", "", "start " + d + "/setup.exe [] in " + d, ""},
        {laOpenFile, "\\docs\\manual.TXT", "", "", "open " + d + "/Docs/Manual.txt", ""},
        {laOpenFile, "\\missing.exe", "", "", "", "The specified file was not found."},
        {laOpenFile, "\\setup.exe", "", "\\nowhere", "", "The specified path was not found."},
        {laOpenFile, "\\..\\outside.txt", "", "", "", "The operating system denied access to the specified file."},
        {laOpenFile, "\\sneaky.txt", "", "", "", "The operating system denied access to the specified file."},
        {laOpenFile, "\\setup.exe", "", "\\..", "", "The operating system denied access to the specified file."},
        {laOpenUrl, "http://example.invalid/x", "-q", "", "url http://example.invalid/x", ""},
        {laOpenUrl, "file:///etc/passwd", "", "", "", "The operating system denied access to the specified file."},
        {laOpenUrl, "/etc/passwd", "", "", "", "The operating system denied access to the specified file."},
        {laMailTo, "ann@example.invalid", "", "", "url mailto:ann@example.invalid", ""},
        {laPrint, "\\readme.txt", "", "", "print " + d + "/readme.txt", ""},
        {laPrint, "\\..\\outside.txt", "", "", "", "The operating system denied access to the specified file."},
        {laBrowseCd, "", "", "", "browse " + d, ""},
        {laNone, "\\setup.exe", "", "", "", ""},
        {laSpeech, "\\setup.exe", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // One Disc serves all rows, so both records are emptied before each. The lists are
        // compared whole, which also catches a second call or an additional box.
        t.desktop.calls.clear();
        t.boxes.seen.clear();
        t.run(c.action, c.target, c.parameters, c.folder);
        EXPECT_EQ(t.desktop.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.target.toStdString();
        EXPECT_EQ(t.boxes.seen, c.box.isEmpty() ? QStringList() : QStringList{"Error: " + c.box})
            << c.target.toStdString();
    }
    EXPECT_EQ(t.closes, 0);
}

// The number in answer is what the desktop reports back to the runner. For mail, both 31 and 2
// give the text about the email program. For the other actions 31 adds a second line that depends
// on the action and names the file, address or folder, while 4, 12 and -1 end in the plain
// "Operation Error".
TEST(Links, DesktopFailuresAndTheCloseFlag) {
    Disc t;
    struct Case {
        quint8 action;
        QString target;
        int answer;
        QString box;
    } cases[] = {
        {laMailTo, "ann@example.invalid", 31, "Default email program not found on your system."},
        {laMailTo, "ann@example.invalid", 2, "Default email program not found on your system."},
        {laOpenFile, "\\readme.txt", 31,
         "There is no application associated with the given filename extension.\nNo program on this computer is "
         "set up to open the document \"" + t.disc + "/readme.txt\"."},
        {laPrint, "\\readme.txt", 31,
         "There is no application associated with the given filename extension.\nNo print command (lp or lpr) was "
         "found to print \"" + t.disc + "/readme.txt\"."},
        {laOpenUrl, "http://example.invalid/", 31,
         "There is no application associated with the given filename extension.\nNo program on this computer is "
         "set up to open web addresses: \"http://example.invalid/\"."},
        {laBrowseCd, "", 31,
         "There is no application associated with the given filename extension.\nNo program on this computer is "
         "set up to show the folder \"" + t.disc + "\"."},
        {laOpenUrl, "http://example.invalid/", 4, "Operation Error"},
        {laBrowseCd, "", 12, "Operation Error"},
        {laOpenFile, "\\setup.exe", -1, "Operation Error"},
    };
    for (const Case& c : cases) {
        t.boxes.seen.clear();
        t.desktop.answer = c.answer;
        // The close flag is set in each of these runs, so that the count of 0 after the loop
        // proves that failure outweighs the flag.
        EXPECT_FALSE(t.run(c.action, c.target, {}, {}, true));
        EXPECT_EQ(t.boxes.seen, QStringList{"Error: " + c.box}) << c.target.toStdString();
    }
    EXPECT_EQ(t.closes, 0); // a failed link leaves the menu open whatever its flag says
    // 42 counts as success, and from here on the flag alone decides whether opening a file closes
    // the menu: off leaves the count at 0, on raises it to 1.
    t.desktop.answer = 42;
    EXPECT_TRUE(t.run(laOpenFile, "\\readme.txt", {}, {}, false));
    EXPECT_EQ(t.closes, 0);
    EXPECT_TRUE(t.run(laOpenFile, "\\readme.txt", {}, {}, true));
    EXPECT_EQ(t.closes, 1);
    // Exit closes the menu although the flag is off, and still returns false, so a caller must not
    // take false to mean that nothing happened.
    EXPECT_FALSE(t.run(laExit, "", {}, {}, false));
    EXPECT_EQ(t.closes, 2);
}

TEST(Links, SoundsPlayFromTheDiscOnly) {
    Disc t;
    // The file is called tune.wav, so this also shows that sounds are looked up without regard to
    // letter case and played under their real name.
    EXPECT_TRUE(t.run(laPlaySound, "\\TUNE.wav", {}, {}, true));
    EXPECT_EQ(t.sound.played, QStringList{t.disc + "/tune.wav"});
    EXPECT_EQ(t.closes, 0); // the close flag is not applied to a sound
    EXPECT_FALSE(t.run(laPlaySound, "\\gone.wav"));
    // PlaySoundFile takes a full path, not one relative to the disc, and here one with mixed
    // slashes; the rule against leaving the disc holds for it as well.
    EXPECT_FALSE(t.links->PlaySoundFile(t.disc + "\\..\\outside.txt"));
    EXPECT_EQ(t.boxes.seen, (QStringList{"Error: The specified file was not found.",
                                         "Error: The operating system denied access to the specified file."}));
    // Still the one sound from the first call: the two failures ended in a box before anything was
    // played.
    EXPECT_EQ(t.sound.played.size(), 1);
}

// A command word counts wherever it stands in the address, but only in capitals, and the text
// behind it becomes the argument. File arguments get a leading backslash unless they have one, so
// "setup.exe" and "\setup.exe" both end as "\setup.exe"; mail and browse arguments stay as
// written. In "CMD_EXIT&CMD_OPEN=" the open command wins although it comes second.
TEST(Links, PageCommandWords) {
    // Longer than the 1000 letters that are kept. The backslash is added after the cut, so the
    // expected argument has 1001 characters.
    const QString thousand(1200, QLatin1Char('a'));
    struct Case {
        QString url;
        std::optional<quint8> action;
        QString argument;
    } cases[] = {
        {"file:///cd/page.htm?CMD_OPEN=setup.exe", laOpenFile, "\\setup.exe"},
        {"CMD_OPEN=\\setup.exe", laOpenFile, "\\setup.exe"},
        {"x/CMD_EMAIL=ann@example.invalid?subject=a%20b", laMailTo, "ann@example.invalid?subject=a%20b"},
        {"CMD_SOUND=tune.wav", laPlaySound, "\\tune.wav"},
        {"CMD_PRINT=a%20b.txt", laPrint, "\\a%20b.txt"}, // escapes stay as they are
        {"CMD_BROWSEnow", laBrowseCd, "now"},
        {"CMD_EXIT", laExit, ""},
        {"CMD_EXIT&CMD_OPEN=", laOpenFile, ""}, // the fixed order decides; an empty argument has no backslash
        {"CMD_SPEECH=hello", laSpeech, "\\hello"},
        {"CMD_OPEN=" + thousand, laOpenFile, "\\" + thousand.left(1000)},
        {"cmd_open=setup.exe", std::nullopt, ""},
        {"http://example.invalid/page.htm", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto command = ParseNavigationCommand(c.url);
        // This has to be an ASSERT: the lines below read both the command and the expected action,
        // which is possible only if the two agree on being present.
        ASSERT_EQ(command.has_value(), c.action.has_value()) << c.url.left(60).toStdString();
        if (!command) continue;
        EXPECT_EQ(command->action, *c.action) << c.url.left(60).toStdString();
        EXPECT_EQ(command->argument, c.argument) << c.url.left(60).toStdString();
    }
}

TEST(Links, PageCommandsRunFromDiscPagesOnly) {
    Disc t;
    const QUrl discPage = QUrl::fromLocalFile(t.disc + "/page.htm");
    const QUrl webPage("http://example.invalid/page.htm");
    using N = LinkRunner::Navigation;
    // A command word gives Cancel whether it was carried out or refused, because the view must not
    // load it as a page. What really happened can be seen only in the desktop calls and the close
    // count.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_OPEN=setup.exe", discPage), N::Cancel);
    EXPECT_EQ(t.desktop.calls, QStringList{"start " + t.disc + "/setup.exe [] in " + t.disc});
    t.desktop.calls.clear();
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_EMAIL=ann@example.invalid", discPage), N::Cancel);
    EXPECT_EQ(t.desktop.calls, QStringList{"url mailto:ann@example.invalid"});
    t.desktop.calls.clear();
    // Four commands without effect: an empty speech command, a path that leaves the disc, and two
    // that come from a web page. The same "CMD_OPEN=setup.exe" started the program when the disc
    // page sent it, so the page decides, not the command.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_SPEECH=", discPage), N::Cancel);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_OPEN=\\..\\..\\x", discPage), N::Cancel);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_OPEN=setup.exe", webPage), N::Cancel);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_EXIT", webPage), N::Cancel);
    EXPECT_TRUE(t.desktop.calls.isEmpty());
    EXPECT_EQ(t.closes, 0);
    // The empty argument makes the target the disc folder, which is why the recorded call opens
    // the disc path itself.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("CMD_EXIT&CMD_OPEN=", discPage), N::Cancel);
    EXPECT_EQ(t.closes, 0); // Open File (of the disc folder itself), not Exit
    EXPECT_EQ(t.desktop.calls, QStringList{"open " + t.disc});

    // Ordinary addresses: disc and web pages open in the view, mail goes to
    // the desktop, anything off the disc nowhere.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("readme.txt", discPage), N::OpenInView);
    // Relative addresses are completed from the page they stand on: seen from page.htm in the disc
    // folder this is the file beside the disc, while "readme.txt" is one inside it.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("../outside.txt", discPage), N::Cancel);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("file:///etc/passwd", discPage), N::Cancel);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("https://example.invalid/b", discPage), N::OpenInView);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("other.htm", webPage), N::OpenInView);
    EXPECT_EQ(t.links->BrowserBeforeNavigate("mailto:ann@example.invalid", discPage), N::ToDesktop);
    // An address that is neither a web page, a disc file nor mail is turned down.
    EXPECT_EQ(t.links->BrowserBeforeNavigate("javascript:alert(1)", discPage), N::Cancel);
}
