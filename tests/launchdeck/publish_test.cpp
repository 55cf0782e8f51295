// Publishing into temporary folders with the built program, and the
// designer's settings file.
#include "launchdeck/designer/publish.h"
#include "boxes.h"
#include "launchdeck/model/inifile.h"
#include "launchdeck/model/menufile.h"
#include "launchdeck/model/settingsfile.h"
#include "playerfixture.h"
#include "tests/support/patience.h"

#include <QDateTime>
#include <QMap>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kva;
using namespace kva::launchdeck;
using kva::launchdeck::test::Boxes;

namespace {

using kva::launchdeck::test::readAll;

// Opening with WriteOnly empties a file that already exists and, where the name is a link, writes
// to its target. A failed ASSERT_TRUE returns from this helper only, so the calling test runs on.
// The QFile closes as it goes out of scope, so callers can read the bytes back at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A program folder holding the built program (by a link) and Default.ico,
// an empty disc folder and a user settings folder of its own.
struct Site {
    launchdeck::test::FreshUserSettings user;
    QTemporaryDir tmp;
    QString bin, disc;
    MenuModel model;
    Site() {
        bin = tmp.path() + "/bin";
        disc = tmp.path() + "/disc";
        QDir().mkpath(bin);
        QDir().mkpath(disc);
        // The tests need KVA_BIN_DIR in their environment. The results of the link and the copy
        // are not checked here, so a wrong folder shows up only later, for instance as an empty
        // version().
        const QString built = qEnvironmentVariable("KVA_BIN_DIR");
        QFile::link(built + "/Launchdeck", bin + "/Launchdeck");
        QFile::copy(built + "/Default.ico", bin + "/Default.ico");
        model.OwnProgramPath = bin + "/Launchdeck";
        model.DiscFolder = disc;
        model.MenuData.Window.Caption = "Demo disc";
        // Set so that a test can tell the outcomes apart: a full publish clears the flag and a
        // failed one leaves it true.
        model.Modified = true;
    }
    QString version() const { return ReadFileVersionText(model.OwnProgramPath); }
    // The version is read from the program file again on each call, so it belongs to the bytes
    // that model.OwnProgramPath leads to.
    bool publish() { return PublishMenu(model, disc, version()); }
    // The model owns the new object. The returned reference stays good when later calls grow the
    // list, because each object has its own heap allocation and only the pointers move.
    AutoObjectType& add(quint8 kind, const QString& file) {
        auto o = std::make_unique<AutoObjectType>();
        o->Kind = kind;
        o->FileName = file;
        o->Width = o->Height = 50;
        model.MenuData.Objects.push_back(std::move(o));
        model.NumberObjects();
        return *model.MenuData.Objects.back();
    }
};

} // namespace

TEST(Publish, WritesEveryFileOfTheDisc) {
    Site s;
    ASSERT_FALSE(s.version().isEmpty()) << "the built program carries its version";
    EXPECT_EQ(s.version(), BuiltVersion());
    Boxes boxes;
    ASSERT_TRUE(s.publish()) << boxes.seen.join('\n').toStdString();
    EXPECT_FALSE(s.model.Modified);
    // The file gives the names in capitals while the folder holds AutoRun.exe and AutoRun.ico;
    // Windows ignores case in file names, so they match there.
    EXPECT_EQ(readAll(s.disc + "/autorun.inf"), QByteArray("[autorun]\r\nOPEN=AUTORUN.EXE\r\nICON=AUTORUN.ICO\r\n"));
    EXPECT_EQ(readAll(s.disc + "/AutoRun.exe"), readAll(s.bin + "/Launchdeck"));
    EXPECT_TRUE(QFileInfo(s.disc + "/AutoRun.exe").isExecutable());
    EXPECT_EQ(readAll(s.disc + "/AutoRun.ico"), readAll(s.bin + "/Default.ico"));
    for (const char* f : {"autorun.spl", "AutoRun.ext", "AutoRun.ard", "AutoRun.rdt"})
        EXPECT_TRUE(QFileInfo::exists(s.disc + "/" + f)) << f;
    IniFile ini;
    ASSERT_TRUE(ini.load(s.user.designerIni()));
    EXPECT_EQ(ini.value("START", "DefaultPath"), s.disc);
    EXPECT_FALSE(QFileInfo::exists(s.bin + "/Launchdeck.ini")) << "the designer's settings are the user's";
    EXPECT_TRUE(boxes.seen.isEmpty());

    // The published folder plays: the player started by its own name.
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the player run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    player.setProcessEnvironment(env);
    // This changes the model after the first publish, so the second publish is needed to carry it
    // to the disc. The wait below counts on the player ending by itself.
    s.model.MenuData.StartLink.Action = laExit;
    ASSERT_TRUE(s.publish());
    player.start(s.disc + "/AutoRun.exe", {});
    // A guard against a hung player, not a measurement.
    ASSERT_TRUE(player.waitForFinished(kva::test::longEnough()));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
}

// A publish killed while it writes (SIGKILL from outside, its copy of the
// program written and not yet in its place) leaves a new file beside
// AutoRun.exe; the next whole publish removes it and nothing else: files of
// other names, and a new file another publish holds while it writes it,
// stay.
TEST(Publish, AWholePublishRemovesTheNewFileAKilledOneLeft) {
    Site s;
    // Reads the folder afresh on each call, so the same lambda serves before and after the second
    // publish. Sorting by name makes the joined list further down predictable.
    auto left = [&] { return QDir(s.disc).entryList({"*.new"}, QDir::Files, QDir::Name); };
    QProcess publish;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper program compares the end of each rename target with "/AutoRun.exe", so it stops
    // when the copy is complete but still under its temporary name.
    env.insert("PUBLISH_HOLD_AT", "AutoRun.exe");
    publish.setProcessEnvironment(env);
    publish.start(qEnvironmentVariable("KVA_BIN_DIR") + "/publish_disc", {s.disc, s.model.OwnProgramPath});
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the whole line is there. The loop also
    // ends when the helper exits or the wait runs out; the assertion below then prints what did
    // arrive.
    while (!out.contains("held\n") && publish.waitForReadyRead(kva::test::longEnough()))
        out += publish.readAllStandardOutput();
    ASSERT_TRUE(out.contains("held\n")) << out.toStdString();
    // SIGKILL cannot be caught, so the helper gets no chance to tidy up. CrashExit below confirms
    // that it died by the signal and did not return from main.
    publish.kill();
    ASSERT_TRUE(publish.waitForFinished());
    EXPECT_EQ(publish.exitStatus(), QProcess::CrashExit);
    // An assertion rather than an expectation, because the next lines index the first entry.
    ASSERT_EQ(left().size(), 1);
    EXPECT_TRUE(left()[0].startsWith("AutoRun.exe.")) << left()[0].toStdString();
    EXPECT_EQ(readAll(s.disc + "/" + left()[0]), readAll(s.bin + "/Launchdeck"));
    EXPECT_FALSE(QFileInfo::exists(s.disc + "/AutoRun.exe"));

    // Near misses that must survive: "readme.new" has the ending but not the name of a published
    // file, "AutoRun.exe.notes.txt" has the name but not the ending, and the other two have ".new"
    // in the middle only.
    for (const char* name : {"AutoRun.exe.notes.txt", "readme.new", "AutoRun.exe.bak.new.txt", "autorun.ard.1.new.old"})
        writeFile(s.disc + "/" + name, "mine");
    // By its name this one could be a leftover of AutoRun.ard, so only the lock taken below sets
    // it apart from one.
    writeFile(s.disc + "/AutoRun.ard.zz.new", "being written");
    QFile busy(s.disc + "/AutoRun.ard.zz.new");
    ASSERT_TRUE(busy.open(QIODevice::ReadOnly));
    // A flock lock belongs to the open file, not to the process, so it also holds against a second
    // open made by the publish in this same process. busy must stay open until the publish is
    // over.
    ASSERT_EQ(::flock(busy.handle(), LOCK_EX | LOCK_NB), 0);

    Boxes boxes;
    ASSERT_TRUE(s.publish()) << boxes.seen.join('\n').toStdString();
    EXPECT_EQ(left().join(' ').toStdString(), "AutoRun.ard.zz.new readme.new");
    for (const char* name : {"AutoRun.exe.notes.txt", "AutoRun.exe.bak.new.txt", "autorun.ard.1.new.old"})
        EXPECT_TRUE(QFileInfo::exists(s.disc + "/" + name)) << name;
    EXPECT_EQ(readAll(s.disc + "/AutoRun.exe"), readAll(s.bin + "/Launchdeck"));
}

// Publishes repeatedly into one folder to see when AutoRun.exe is written again, then checks how
// the version text is found inside a file, which the marker cases rest on.
TEST(Publish, ReplacesTheProgramOnlyWhenItDiffers) {
    Site s;
    Boxes boxes;
    // An icon of the author's own is never overwritten.
    writeFile(s.disc + "/AutoRun.ico", "mine");
    ASSERT_TRUE(s.publish());
    EXPECT_EQ(readAll(s.disc + "/AutoRun.ico"), QByteArray("mine"));

    // Two signs are compared: a new file renamed into place would have another inode, while a
    // rewrite in place would keep the inode but change the modification time.
    struct stat first {};
    ASSERT_EQ(stat(QFile::encodeName(s.disc + "/AutoRun.exe").constData(), &first), 0);
    ASSERT_TRUE(s.publish());
    struct stat second {};
    ASSERT_EQ(stat(QFile::encodeName(s.disc + "/AutoRun.exe").constData(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "the same program is left untouched";
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);

    // Another version, and the same version with other bytes, are replaced.
    for (const QByteArray& other : {QByteArray("old") + FileVersionMarker("0.0.1") + "tail",
                                    QByteArray("same") + FileVersionMarker(s.version())}) {
        // The second content carries the current version, so a check of the version alone would
        // take it for the same program and leave it there.
        writeFile(s.disc + "/AutoRun.exe", other);
        ASSERT_TRUE(s.publish());
        EXPECT_EQ(readAll(s.disc + "/AutoRun.exe"), readAll(s.bin + "/Launchdeck"));
    }
    EXPECT_EQ(ReadFileVersionText(s.disc + "/missing.exe"), QString());
    // 3 << 20 is 3 MiB of plain filler. A file without a marker gives an empty text, just as a
    // missing file does.
    writeFile(s.disc + "/plain", QByteArray(3 << 20, 'x'));
    EXPECT_EQ(ReadFileVersionText(s.disc + "/plain"), QString());
    // A marker across the edge of a read chunk is still found.
    writeFile(s.disc + "/edge", QByteArray((1 << 20) - 5, 'x') + FileVersionMarker("2.3.4.5"));
    EXPECT_EQ(ReadFileVersionText(s.disc + "/edge"), "2.3.4.5");
}

// A folder whose file names are links to files elsewhere (the program's to
// a copy of this very program) and the icon's a link to nothing: each name
// becomes a file of its own with the published content, and what the links
// lead to keeps its bytes and its mode; nothing is made where they point.
TEST(Publish, ReplacesLinksInTheFolderAndLeavesWhatTheyLeadTo) {
    Site s;
    const QString outside = s.tmp.path() + "/outside";
    QDir().mkpath(outside);
    const char* const names[] = {"AutoRun.exe", "AutoRun.ard", "AutoRun.rdt", "AutoRun.ext", "autorun.spl", "autorun.inf"};
    QMap<QString, QByteArray> before;
    for (const QString name : names) {
        const QString target = outside + "/" + name;
        // The program's target already has the right bytes, so comparing content through the link
        // would find nothing to do, yet the link must still go. The other targets carry a
        // [SECURITY] section whose lines would show up if old settings were read through the link
        // and kept.
        writeFile(target, name == "AutoRun.exe" ? readAll(s.bin + "/Launchdeck")
                                                : "outside " + name.toLatin1() + "\r\n[SECURITY]\r\nTYPE=1\r\n");
        // A fixed mode makes the later check independent of the umask. It has no execute bits, so
        // making AutoRun.exe executable through the link would be noticed.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        before[name] = readAll(target);
        ASSERT_TRUE(QFile::link(target, s.disc + "/" + name));
    }
    // A link can be made to a target that does not exist. Writing through it would create
    // outside/AutoRun.ico, which is checked for below.
    ASSERT_TRUE(QFile::link(outside + "/AutoRun.ico", s.disc + "/AutoRun.ico"));
    s.model.MenuSettings.Security.ErrMessageInfo = "Published";
    Boxes boxes;
    ASSERT_TRUE(s.publish()) << boxes.seen.join('\n').toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty());
    for (const QString name : names) {
        SCOPED_TRACE(name.toStdString());
        struct stat out {}, in {};
        // stat looks at the outside file itself, while lstat below does not follow links, so a
        // link still standing in the disc folder would fail the regular file check.
        ASSERT_EQ(::stat(QFile::encodeName(outside + "/" + name).constData(), &out), 0);
        EXPECT_EQ(readAll(outside + "/" + name), before[name]);
        EXPECT_EQ(out.st_mode & 07777, 0644u);
        ASSERT_EQ(::lstat(QFile::encodeName(s.disc + "/" + name).constData(), &in), 0);
        EXPECT_TRUE(S_ISREG(in.st_mode));
        // The program is left out because its target held the same bytes from the start, so old
        // and new content are equal.
        if (name != "AutoRun.exe") {
            EXPECT_NE(readAll(s.disc + "/" + name), before[name]);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(outside + "/AutoRun.ico"));
    EXPECT_FALSE(QFileInfo(s.disc + "/AutoRun.ico").isSymLink());
    EXPECT_EQ(readAll(s.disc + "/AutoRun.ico"), readAll(s.bin + "/Default.ico"));
    EXPECT_EQ(readAll(s.disc + "/AutoRun.exe"), readAll(s.bin + "/Launchdeck"));
    EXPECT_TRUE(QFileInfo(s.disc + "/AutoRun.exe").isExecutable());
    EXPECT_EQ(readAll(s.disc + "/autorun.inf"), QByteArray(kAutorunInf));
    // The settings file holds the menu's settings and none of the lines the link led to.
    EXPECT_FALSE(readAll(s.disc + "/AutoRun.ext").contains("outside"));
    // A fresh model reads the folder back, which shows that the new files are complete and not
    // merely different. DiscFolder is set first because LoadSettingsFile is given no path.
    MenuModel back;
    back.DiscFolder = s.disc;
    ASSERT_TRUE(LoadSettingsFile(back));
    EXPECT_EQ(back.MenuSettings, s.model.MenuSettings);
    ASSERT_TRUE(LoadDesignFile(back, s.disc + "/AutoRun.ard"));
    EXPECT_EQ(back.MenuData.Window.Caption, "Demo disc");
    ASSERT_TRUE(LoadPlayFile(back, s.disc + "/AutoRun.rdt"));
    EXPECT_EQ(back.MenuData.Window.Caption, "Demo disc");
}

// A disc folder whose name holds a line break is published, but not written
// into the designer's settings as the folder of the next start.
TEST(Publish, AFolderNameWithALineBreakIsNotKeptForTheNextStart) {
    Site s;
    // Written raw as an ini value, this name would continue as a new [START] section with
    // DefaultPath=/elsewhere. The slash in it is a separator, so mkpath makes a folder "elsewhere"
    // inside one whose name holds the line breaks.
    s.disc = s.tmp.path() + "/disc\n[START]\nDefaultPath=/elsewhere";
    ASSERT_TRUE(QDir().mkpath(s.disc));
    s.model.DiscFolder = s.disc;
    Boxes boxes;
    ASSERT_TRUE(s.publish()) << boxes.seen.join('\n').toStdString();
    EXPECT_EQ(readAll(s.disc + "/autorun.inf"), QByteArray(kAutorunInf));
    // Empty means that neither the true path, nor its first line, nor the planted "/elsewhere" was
    // stored.
    EXPECT_EQ(ReadDefaultPath(s.user.designerIni()), QString());
}

TEST(Publish, AsksOnceAboutMediaObjectsSharingAFile) {
    // asked is the number of questions expected, not of clashing objects: three equal names still
    // give one.
    const struct { const char* name; QStringList files; int asked; } cases[] = {
        {"letter case differs", {"\\a.mp3", "\\A.MP3"}, 1},
        {"three equal names", {"\\a.mp3", "\\a.mp3", "\\a.mp3"}, 1},
        {"empty names", {"", ""}, 0},
        {"different names", {"\\a.mp3", "\\b.mp3"}, 0},
    };
    for (const auto& c : cases) {
        // Each answer gets a new Site, so whether the disc folder is empty at the end tells
        // whether this one publish wrote anything.
        for (const int answer : {int(vbNo), int(vbYes)}) {
            Site s;
            for (const QString& f : c.files) s.add(kMediaPlayer, f);
            s.add(kLabel, c.files.value(0)); // other kinds never count
            int asked = 0;
            // The handler refers to locals of this loop body, so it is taken out again right after
            // the publish, before they go out of scope.
            setMsgBoxHandler([&](const MsgBoxCall& call) {
                if (call.title == "Information") {
                    ++asked;
                    // The question quotes the first object's spelling: for "\a.mp3" and "\A.MP3"
                    // it shows "\a.mp3".
                    EXPECT_EQ(call.prompt, "The same file name \"" + c.files[0] +
                                               "\" is specified for two or more MediaPlay Objects, only one can work. Continue ? ");
                }
                return answer;
            });
            const bool published = s.publish();
            setMsgBoxHandler({});
            EXPECT_EQ(asked, c.asked) << c.name;
            // Without a question the answer plays no part. With one, vbNo must stop the publish
            // before the first file is written, so the folder stays empty.
            const bool writes = c.asked == 0 || answer == vbYes;
            EXPECT_EQ(published, writes) << c.name;
            EXPECT_EQ(QDir(s.disc).isEmpty(), !writes) << c.name;
        }
    }
}

TEST(Publish, FailuresLeaveTheMenuModified) {
    {
        Site s;
        Boxes boxes;
        const QString gone = s.tmp.path() + "/gone";
        // Called directly because Site::publish passes the disc folder, which exists. The missing
        // folder must be reported, not created.
        EXPECT_FALSE(PublishMenu(s.model, gone, s.version()));
        EXPECT_FALSE(QFileInfo::exists(gone));
        EXPECT_EQ(boxes.seen, QStringList{"Error: Directory \"" + gone + "\" not found"});
        EXPECT_FALSE(QFileInfo::exists(s.user.designerIni()));
    }
    if (geteuid() != 0) { // the superuser writes into read-only folders
        Site s;
        Boxes boxes;
        // Read and execute without write: the folder can be listed and entered, but no file can be
        // made in it.
        QFile(s.disc).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(s.publish());
        QFile(s.disc).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(s.model.Modified);
        EXPECT_EQ(boxes.seen.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(s.user.designerIni())) << "DefaultPath only after full success";
    }
    // Each file that cannot be written stops publishing with a box naming it.
    for (const char* blocked : {"autorun.spl", "AutoRun.ext", "autorun.inf", "AutoRun.ard"}) {
        Site s;
        Boxes boxes;
        // A folder can neither be opened for writing nor be replaced by renaming a file over it.
        // That holds for the superuser too, so this part needs no check of the user.
        QDir().mkpath(s.disc + "/" + blocked); // a folder in the file's place
        EXPECT_FALSE(s.publish()) << blocked;
        EXPECT_TRUE(s.model.Modified);
        ASSERT_EQ(boxes.seen.size(), 1) << blocked;
        EXPECT_TRUE(boxes.seen[0].startsWith("Error: ")) << boxes.seen[0].toStdString();
        if (QString(blocked) != "AutoRun.ard") {
            EXPECT_TRUE(boxes.seen[0].contains(blocked)) << boxes.seen[0].toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(s.user.designerIni()));
    }
    {
        Site s;
        Boxes boxes;
        // Here the disc folder is writable and only the designer's settings file is blocked. That
        // alone makes the publish fail and keeps the menu modified.
        QDir().mkpath(s.user.designerIni());
        EXPECT_FALSE(s.publish());
        EXPECT_TRUE(s.model.Modified);
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_TRUE(boxes.seen[0].contains("Launchdeck.ini"));
    }
}

TEST(DesignerSettingsFile, DefaultsKeysAndOtherLines) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/Launchdeck.ini";
    // The file does not exist yet, so these are the built-in defaults; saving them creates the
    // file with every key written out.
    DesignerSettings s = LoadDesignerSettings(path);
    EXPECT_TRUE(s.grid.ShowGrid);
    EXPECT_TRUE(s.grid.SnapToGrid);
    EXPECT_EQ(s.grid.GridSizeX, 8);
    EXPECT_EQ(s.grid.GridSizeY, 8);
    EXPECT_TRUE(s.InspectorOnTop);
    ASSERT_TRUE(SaveDesignerSettings(path, s));
    EXPECT_EQ(readAll(path), QByteArray("[SETTINGS]\r\nDISPLAYGRID=1\r\nSNAPTOGRID=1\r\nGRIDSIZEX=8\r\nGRIDSIZEY=8\r\n"
                                        "INSPECTORONTOP=1\r\n"));

    // Covers values out of range, a foreign section, a comment and an unknown key. INSPECTORONTOP
    // is absent, so it takes its default of 1 and is added at the end on saving.
    writeFile(path, "; mine\r\n[START]\r\nDefaultPath=/x\r\n[SETTINGS]\r\nDISPLAYGRID=5\r\nSNAPTOGRID=0\r\n"
                    "GRIDSIZEX=1\r\nGRIDSIZEY=150\r\nOTHER=keep\r\n");
    s = LoadDesignerSettings(path);
    EXPECT_TRUE(s.grid.ShowGrid) << "any integer but 0 is true";
    EXPECT_FALSE(s.grid.SnapToGrid);
    // Sizes outside the limits are moved to the nearest one on loading: 1 becomes 2 and 150
    // becomes 99. The save below then writes the corrected numbers.
    EXPECT_EQ(s.grid.GridSizeX, 2);
    EXPECT_EQ(s.grid.GridSizeY, 99);
    s.grid.ShowGrid = false;
    // Known keys are changed where they stand, so the order of the lines, the comment, [START] and
    // OTHER=keep all survive.
    ASSERT_TRUE(SaveDesignerSettings(path, s));
    EXPECT_EQ(readAll(path), QByteArray("; mine\r\n[START]\r\nDefaultPath=/x\r\n[SETTINGS]\r\nDISPLAYGRID=0\r\nSNAPTOGRID=0\r\n"
                                        "GRIDSIZEX=2\r\nGRIDSIZEY=99\r\nOTHER=keep\r\nINSPECTORONTOP=1\r\n"));
    ASSERT_TRUE(WriteStoredVersion(path, "1.2"));
    EXPECT_EQ(ReadStoredVersion(path), "1.2");
    EXPECT_EQ(ReadStoredVersion(tmp.path() + "/none.ini"), QString());
}
