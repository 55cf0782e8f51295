// The designer's windows in process: start-up, a failed open, the Edit table,
// the grid, the close query, the end without questions and its recovery copy,
// the disc icon, save-and-test against a recorder, the surface driven through
// the edit window, the clipboard, and the three dialogs; and the built
// designer ended by a signal.
#include "launchdeck/designer/dialogs.h"
#include "boxes.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/mainform.h"
#include "launchdeck/designer/objectmanager.h"
#include "launchdeck/designer/publish.h"
#include "launchdeck/designer/settingsforms.h"
#include "launchdeck/model/inifile.h"
#include "launchdeck/model/menufile.h"
#include "launchdeck/player/autorunform.h"
#include "playerfixture.h"
#include "tests/support/endsignal.h"
#include "tests/support/filedialogs.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QMenuBar>
#include <QApplication>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kva;
using namespace kva::launchdeck;
using kva::launchdeck::test::Boxes;
using kva::launchdeck::test::Recorder;

namespace {

using kva::launchdeck::test::readAll;

// A program folder with the built program (by a link) and its files (`ini`:
// a Launchdeck.ini an earlier version kept there), a disc folder, a user
// settings folder of its own, and a designer started on them.
struct Designer {
    launchdeck::test::FreshUserSettings user;
    QTemporaryDir tmp;
    QString bin, disc;
    MenuModel model;
    Recorder desktop;
    std::unique_ptr<TMainForm> main;
    Designer(const QByteArray& ini = {}) {
        bin = tmp.path() + "/bin";
        disc = tmp.path() + "/disc";
        QDir().mkpath(bin);
        QDir().mkpath(disc);
        const QString built = qEnvironmentVariable("KVA_BIN_DIR");
        QFile::link(built + "/Launchdeck", bin + "/Launchdeck");
        QFile::copy(built + "/Default.ico", bin + "/Default.ico");
        if (!ini.isEmpty()) launchdeck::test::writeFile(bin + "/Launchdeck.ini", ini);
        model.OwnProgramPath = bin + "/Launchdeck";
        model.DiscFolder = disc;
        model.ScreenSize = {1024, 768};
        main = std::make_unique<TMainForm>(model, desktop);
        main->dayOfMonth = [] { return 7; };
        main->chooseFolder = [](const QString&) { return QString(); };
        main->Timer1->setInterval(3600 * 1000); // the tips at start are tested on their own
    }
    ~Designer() {
        main->CloseAllowed = true;
        main.reset();
        QGuiApplication::clipboard()->clear();
    }
    bool start() {
        main->show();
        return main->FormShow();
    }
    TEditForm& edit() { return *main->EditForm; }
    ObjectList& objects() { return model.MenuData.Objects; }
    AutoObjectType& add(quint8 kind, int x, int y) {
        main->action("ToolButton11")->setChecked(true);
        const bool snap = main->Grid.SnapToGrid;
        main->Grid.SnapToGrid = false;
        edit().AddObject(kind, x, y);
        main->Grid.SnapToGrid = snap;
        for (auto& o : objects())
            if (o->Left == x && o->Top == y && o->Kind == kind) return *o;
        return *objects().back();
    }
    void select(std::initializer_list<int> indices) {
        SelectAll(objects(), false);
        for (int i : indices) objects()[size_t(i)]->Selected = true;
        edit().RedrawSurface();
    }
    bool enabled(const char* name) { return main->action(name)->isEnabled(); }
};

} // namespace

TEST(DesignerStart, FirstStartAndANewMenu) {
    Designer d;
    ASSERT_TRUE(d.start());
    EXPECT_EQ(readAll(d.user.designerIni()), QByteArray("[SETTINGS]\r\nDISPLAYGRID=1\r\nSNAPTOGRID=1\r\nGRIDSIZEX=8\r\n"
                                                         "GRIDSIZEY=8\r\nINSPECTORONTOP=1\r\n"));
    EXPECT_FALSE(QFileInfo::exists(d.bin + "/Launchdeck.ini")) << "nothing is written beside the program";
    EXPECT_TRUE(d.main->action("DisplayGrid1")->isChecked());
    EXPECT_TRUE(d.main->action("SnaptoGrid1")->isChecked());
    EXPECT_TRUE(d.main->action("PropertyStayonTop1")->isChecked());
    const AutoFormType& m = d.model.MenuData;
    EXPECT_EQ(m.Window.Caption, "AutoRun");
    EXPECT_EQ(QSize(m.Window.Width, m.Window.Height), QSize(600, 420));
    EXPECT_EQ(QPoint(m.Window.Left, m.Window.Top), QPoint(212, 174));
    EXPECT_EQ(m.BackColor, 0x00FF0000);
    EXPECT_TRUE(m.Objects.empty());
    EXPECT_FALSE(d.model.Modified);
    EXPECT_EQ(d.edit().windowTitle(), "AutoRun [Design]");
    EXPECT_EQ(d.main->windowTitle(), "Launchdeck - " + d.disc);
    EXPECT_EQ(d.main->OwnVersion, BuiltVersion());
    // The blue menu with its grid dots is what the surface shows.
    const QImage& s = d.edit().surface();
    EXPECT_EQ(s.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(s.pixelColor(4, 4).blue(), 255);
    EXPECT_EQ(s.pixelColor(8, 8), QColor(Qt::black));

    // The commands of the settings, link and object windows are there by
    // name; those that need no selection are enabled.
    for (const char* name : {"Wizard1", "Configuration1", "SetStartLink1", "Property1", "Inspector1", "ToolButton2",
                             "ToolButton6", "ToolButton8", "ToolButton9"}) {
        ASSERT_NE(d.main->action(name), nullptr) << name;
        EXPECT_TRUE(d.enabled(name)) << name;
    }
    EXPECT_FALSE(d.enabled("SetProperties1"));
    EXPECT_FALSE(d.enabled("SetLink1"));
}

// An earlier version kept its settings beside the program: the user's own
// file takes them over at the first start, keeps their other lines at every
// write, and the file beside the program is never written nor read again.
TEST(DesignerStart, AnOldFileBesideTheProgramIsTakenOverOnce) {
    const QByteArray old = "; mine\r\n[START]\r\nDefaultPath=/elsewhere\r\n[SETTINGS]\r\nGRIDSIZEX=0\r\nINSPECTORONTOP=0\r\n";
    Designer d(old);
    ASSERT_TRUE(d.start());
    EXPECT_EQ(d.main->Grid.GridSizeX, 2) << "brought into 2 to 99";
    EXPECT_FALSE(d.main->action("PropertyStayonTop1")->isChecked());
    d.main->action("SnaptoGrid1")->trigger();
    EXPECT_EQ(readAll(d.user.designerIni()),
              QByteArray("; mine\r\n[START]\r\nDefaultPath=/elsewhere\r\n[SETTINGS]\r\nGRIDSIZEX=2\r\nINSPECTORONTOP=0\r\n"
                         "DISPLAYGRID=1\r\nSNAPTOGRID=0\r\nGRIDSIZEY=8\r\n"));
    EXPECT_EQ(readAll(d.bin + "/Launchdeck.ini"), old);

    launchdeck::test::writeFile(d.bin + "/Launchdeck.ini", "[SETTINGS]\r\nGRIDSIZEX=40\r\nSNAPTOGRID=1\r\n");
    const DesignerSettings again = LoadDesignerSettings(DesignerSettingsPath(d.model));
    EXPECT_EQ(again.grid.GridSizeX, 2);
    EXPECT_FALSE(again.grid.SnapToGrid);
}

TEST(DesignerStart, NoFolderChosenEndsTheProgram) {
    Designer d;
    d.model.DiscFolder.clear();
    bool asked = false;
    d.main->chooseFolder = [&](const QString&) {
        asked = true;
        return QString();
    };
    EXPECT_FALSE(d.start());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(d.main->isVisible());
}

namespace {

// The files a published disc folder holds for its menu.
const char* const kMenuFiles[] = {"AutoRun.ard", "AutoRun.rdt", "AutoRun.ext", "autorun.spl", "autorun.inf"};

QMap<QString, QByteArray> menuFiles(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const char* name : kMenuFiles) files[name] = readAll(folder + "/" + name);
    return files;
}

} // namespace

// A design file whose window, and a stretched picture in it, are larger
// than this screen shows: the edit window, the hidden menu window, the
// surface picture and the picture's control open within the limit; the
// object manager says what the file held; a width typed beyond the limit is
// held to it; a save stores the size shown and the note goes.
TEST(DesignerOpen, AWindowLargerThanTheScreenOpensBoundedAndSaysSo) {
    Designer d;
    const QSize limit = MenuWindowLimit();
    {
        QImage photo(16, 16, QImage::Format_RGB32);
        photo.fill(Qt::red);
        ASSERT_TRUE(photo.save(d.disc + "/photo.bmp", "BMP"));
        MenuModel m;
        m.MenuData.Window.Caption = "Wide";
        m.MenuData.Window.Width = m.MenuData.Window.Height = 30000;
        auto image = std::make_unique<AutoObjectType>();
        image->Kind = kImage;
        image->Stretch = true;
        image->FileName = "\\photo.bmp";
        image->Width = image->Height = 30000;
        m.MenuData.Objects.push_back(std::move(image));
        ASSERT_TRUE(SaveDesignFile(m, d.disc + "/AutoRun.ard"));
    }
    Boxes boxes;
    ASSERT_TRUE(d.start());
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
    EXPECT_EQ(d.edit().size(), limit);
    EXPECT_EQ(d.main->MenuForm->size(), limit);
    EXPECT_EQ(d.edit().surface().size().boundedTo(limit), d.edit().surface().size());
    ASSERT_NE(d.main->MenuForm->controlOf(0), nullptr);
    EXPECT_EQ(d.main->MenuForm->controlOf(0)->size(), limit);
    EXPECT_EQ(d.objects()[0]->Width, 30000) << "the object keeps its stored size";

    TPropertyForm& om = *d.main->PropertyForm;
    const QString form = "Form, Splash Screen and Start Action";
    EXPECT_EQ(om.StatusBar1->currentMessage(),
              form + QString(" - The menu file's window is 30000 x 30000, which cannot be shown here; it was opened "
                             "at %1 x %2, and a save stores the size shown.")
                         .arg(limit.width())
                         .arg(limit.height()));
    om.typeInto(4, "30000");
    om.leave(4);
    EXPECT_EQ(d.edit().width(), limit.width());
    EXPECT_EQ(om.cell(4), QString::number(limit.width()));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();

    ASSERT_TRUE(d.main->Save1Click());
    AutoFormType saved;
    ASSERT_EQ(ReadDesignContent(readAll(d.disc + "/AutoRun.ard"), &saved, QSize(1024, 768)), ReadResult::Ok);
    EXPECT_EQ(QSize(saved.Window.Width, saved.Window.Height), limit);
    EXPECT_FALSE(saved.Window.StoredSize);
    EXPECT_EQ(om.StatusBar1->currentMessage(), form);
}

// A copy of a published folder whose design file is cut (or emptied): opening
// it names the file and the cause and leaves the designer on its own menu, in
// its own folder, so a save goes there and the copy's files stay as they were.
TEST(DesignerOpen, AFailedOpenLeavesTheMenuItHad) {
    const struct {
        const char* what;
        bool empty; // else cut inside the last object, ahead of the reserved field and the filler
    } cases[] = {{"cut", false}, {"empty", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Designer d;
        ASSERT_TRUE(d.start());
        d.add(kLabel, 10, 10);
        d.add(kButton, 100, 100);
        ASSERT_TRUE(d.main->Save1Click());
        const QString copy = d.tmp.path() + "/copy";
        for (const char* name : kMenuFiles) launchdeck::test::writeFile(copy + "/" + name, readAll(d.disc + "/" + name));
        const qsizetype keep = c.empty ? 0 : readAll(d.disc + "/AutoRun.ard").size() - 84 - 3;
        const QString cause = c.empty ? QString("the file is empty")
                                      : QString("the file ends at byte %1, in the middle of object 2 of 2").arg(keep);
        launchdeck::test::writeFile(copy + "/AutoRun.ard", readAll(d.disc + "/AutoRun.ard").left(keep));
        const QMap<QString, QByteArray> copied = menuFiles(copy);
        d.add(kImage, 200, 100); // not saved yet

        d.main->chooseFolder = [&](const QString&) { return copy; };
        // "Save changes to file?" is answered OK: not saved, not cancelled;
        // the offer to rebuild from the copy's intact play file is declined.
        Boxes boxes;
        d.main->Open1Click();
        ASSERT_EQ(boxes.seen.size(), 3);
        EXPECT_EQ(boxes.seen[0], "Confirm: Save changes to file?");
        EXPECT_EQ(boxes.seen[1], "Error: IO Error\n\"" + copy + "/AutoRun.ard\" cannot be read: " + cause + ".");
        EXPECT_TRUE(boxes.seen[2].startsWith("Confirm: \"" + copy + "/AutoRun.ard\" could not be read, but the play file"));
        EXPECT_EQ(d.model.DiscFolder, d.disc);
        EXPECT_EQ(d.main->windowTitle(), "Launchdeck - " + d.disc);
        EXPECT_EQ(d.objects().size(), 3u);
        EXPECT_EQ(d.main->PropertyForm->ComboBox1->count(), 4) << "the form and the three objects";
        EXPECT_TRUE(d.model.Modified) << "the change is still unsaved";

        ASSERT_TRUE(d.main->Save1Click());
        EXPECT_EQ(menuFiles(copy), copied);
        MenuModel saved;
        ASSERT_TRUE(LoadDesignFile(saved, d.disc + "/AutoRun.ard"));
        EXPECT_EQ(saved.MenuData.Objects.size(), 3u);
    }

    // Open with unsaved changes: Cancel shows no folder browser.
    Designer d;
    ASSERT_TRUE(d.start());
    d.model.Modified = true;
    bool browsed = false;
    d.main->chooseFolder = [&](const QString&) {
        browsed = true;
        return QString();
    };
    setMsgBoxHandler([](const MsgBoxCall& c) { return c.title == "Confirm" ? int(vbCancel) : int(vbOK); });
    d.main->Open1Click();
    setMsgBoxHandler({});
    EXPECT_FALSE(browsed);
}

// Started on a folder whose design file cannot be read, the designer has no
// menu to stay on: a new one with the folder's own splash. A save asks before
// it writes over the unreadable file; No writes nothing at all.
TEST(DesignerOpen, AStartOnAnUnreadableMenuAsksBeforeSavingOverIt) {
    Designer d;
    launchdeck::test::writeFile(d.disc + "/AutoRun.ard", QByteArray("\x55\xAA\xAA\x55\x05", 5));
    launchdeck::test::writeFile(d.disc + "/AutoRun.rdt", "the play file");
    launchdeck::test::writeFile(d.disc + "/autorun.spl", "SplashTime=9\r\n");
    const QMap<QString, QByteArray> before = menuFiles(d.disc);
    QStringList asked;
    int answer = vbNo;
    setMsgBoxHandler([&](const MsgBoxCall& c) {
        asked << c.title + ": " + c.prompt;
        return c.title == "Confirm" ? answer : int(vbOK);
    });
    ASSERT_TRUE(d.start());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Error: IO Error\n\"" + d.disc + "/AutoRun.ard\" cannot be read: the file ends at byte 5"))
        << asked[0].toStdString();
    EXPECT_EQ(d.model.MenuData.Window.Caption, "AutoRun");
    EXPECT_EQ(d.model.MenuData.SplashTime, 9);
    d.add(kLabel, 10, 10);

    const QString question = "Confirm: \"" + d.disc + "/AutoRun.ard\" could not be read when its folder was opened. "
                             "Saving writes this menu over it and over the play file AutoRun.rdt beside it (copies of both are "
                             "kept as .damaged). Save anyway?";
    asked.clear();
    EXPECT_FALSE(d.main->Save1Click());
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(menuFiles(d.disc), before);
    EXPECT_TRUE(d.model.Modified);

    answer = vbYes;
    asked.clear();
    EXPECT_TRUE(d.main->Save1Click());
    EXPECT_EQ(asked, QStringList{question});
    MenuModel saved;
    ASSERT_TRUE(LoadDesignFile(saved, d.disc + "/AutoRun.ard"));
    EXPECT_EQ(saved.MenuData.Objects.size(), 1u);
    EXPECT_EQ(saved.MenuData.SplashTime, 9);
    asked.clear();
    d.add(kButton, 100, 100);
    EXPECT_TRUE(d.main->Save1Click());
    EXPECT_TRUE(asked.isEmpty()) << "the file it wrote is its own";
    setMsgBoxHandler({});
}

// A damaged design file beside an intact play file: the play file still
// holds the whole menu, so the designer offers to rebuild from it; either
// way the files that could not be read are kept aside before a save.
TEST(DesignerOpen, ADamagedDesignBesideAnIntactPlayFileCanBeRebuiltAndIsKeptAside) {
    QByteArray play;
    {
        Designer made;
        ASSERT_TRUE(made.start());
        made.add(kLabel, 10, 10);
        made.add(kButton, 100, 100);
        ASSERT_TRUE(made.main->Save1Click());
        play = readAll(made.disc + "/AutoRun.rdt");
    }
    const QByteArray broken("\x55\xAA\xAA\x55\x05", 5);
    for (const int answer : {int(vbYes), int(vbNo)}) {
        Designer d;
        launchdeck::test::writeFile(d.disc + "/AutoRun.ard", broken);
        launchdeck::test::writeFile(d.disc + "/AutoRun.rdt", play);
        QStringList asked;
        int reply = answer;  // to the offer; "Save anyway?" later gets Yes
        setMsgBoxHandler([&](const MsgBoxCall& c) {
            asked << c.title + ": " + c.prompt;
            return c.title == "Confirm" ? reply : int(vbOK);
        });
        ASSERT_TRUE(d.start());
        reply = vbYes;
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].startsWith("Confirm: \"" + d.disc + "/AutoRun.ard\" could not be read, but the play file"))
            << asked[1].toStdString();
        asked.clear();
        if (answer == vbYes) {
            EXPECT_EQ(d.objects().size(), 2u);
            EXPECT_TRUE(d.model.Modified) << "the rebuilt design is not saved yet";
            EXPECT_EQ(readAll(d.disc + "/AutoRun.ard.damaged"), broken);
            EXPECT_TRUE(d.main->Save1Click());
            EXPECT_TRUE(asked.isEmpty()) << "the rebuilt menu is the folder's own";
            MenuModel saved;
            ASSERT_TRUE(LoadDesignFile(saved, d.disc + "/AutoRun.ard"));
            EXPECT_EQ(saved.MenuData.Objects.size(), 2u);
        } else {
            EXPECT_TRUE(d.objects().empty());
            EXPECT_FALSE(QFileInfo::exists(d.disc + "/AutoRun.ard.damaged"));
            d.add(kLabel, 10, 10);
            EXPECT_TRUE(d.main->Save1Click());  // Yes to "Save anyway?"
            EXPECT_EQ(readAll(d.disc + "/AutoRun.ard.damaged"), broken);
            EXPECT_EQ(readAll(d.disc + "/AutoRun.rdt.damaged"), play) << "the last good copy of the menu";
        }
        setMsgBoxHandler({});
    }
}

// A play file holding a whole menu its design file does not (the design is
// missing, or a text in it was changed): the designer says so on open and
// offers to rebuild from the play file. Either way the save that follows
// first keeps aside, as .damaged, each file it writes over with what it held.
TEST(DesignerOpen, APlayFileHoldingAnotherMenuIsOfferedAndKeptAsideBeforeASave) {
    QByteArray design, play;
    {
        Designer made;
        ASSERT_TRUE(made.start());
        made.add(kLabel, 10, 10);
        made.add(kButton, 100, 100);
        ASSERT_TRUE(made.main->Save1Click());
        design = readAll(made.disc + "/AutoRun.ard");
        play = readAll(made.disc + "/AutoRun.rdt");
    }
    QByteArray changed = design; // one byte of the window's caption
    const qsizetype at = changed.indexOf("AutoRun");
    ASSERT_GT(at, 0);
    changed[at] = 'a';
    const struct {
        const char* what;
        bool withDesign;
        int answer;
        const char* told; // after the design file's name
        size_t objects;
        const char* caption;
    } cases[] = {
        {"no design, rebuilt", false, vbYes, "is missing, but the play file", 2, "AutoRun"},
        {"no design, a new menu", false, vbNo, "is missing, but the play file", 0, "AutoRun"},
        {"a changed design, rebuilt", true, vbYes, "and the play file", 2, "AutoRun"},
        {"a changed design, kept", true, vbNo, "and the play file", 2, "autoRun"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Designer d;
        if (c.withDesign) launchdeck::test::writeFile(d.disc + "/AutoRun.ard", changed);
        launchdeck::test::writeFile(d.disc + "/AutoRun.rdt", play);
        QStringList asked;
        setMsgBoxHandler([&](const MsgBoxCall& m) {
            asked << m.title + ": " + m.prompt;
            return m.title == "Confirm" ? c.answer : int(vbOK);
        });
        ASSERT_TRUE(d.start());
        ASSERT_EQ(asked.size(), 1) << asked.join("\n").toStdString();
        EXPECT_TRUE(asked[0].startsWith("Confirm: \"" + d.disc + "/AutoRun.ard\" " + c.told + " \"" + d.disc +
                                        "/AutoRun.rdt\""))
            << asked[0].toStdString();
        EXPECT_EQ(d.objects().size(), c.objects);
        EXPECT_EQ(d.model.MenuData.Window.Caption, c.caption);
        EXPECT_EQ(d.model.Modified, c.answer == vbYes) << "a rebuilt design is not saved yet";

        asked.clear();
        d.add(kImage, 200, 100);
        ASSERT_TRUE(d.main->Save1Click());
        EXPECT_TRUE(asked.isEmpty()) << "the author was told on open";
        setMsgBoxHandler({});
        EXPECT_EQ(readAll(d.disc + "/AutoRun.rdt.damaged"), play);
        if (c.withDesign)
            EXPECT_EQ(readAll(d.disc + "/AutoRun.ard.damaged"), changed);
        else
            EXPECT_FALSE(QFileInfo::exists(d.disc + "/AutoRun.ard.damaged"));
        EXPECT_EQ(ComparePlayFile(d.disc + "/AutoRun.rdt", d.disc + "/AutoRun.ard"), PlayFileAgreement::Same);
        // Saved again, the files are the folder's own: nothing more is kept.
        ASSERT_TRUE(d.main->Save1Click());
        EXPECT_FALSE(QFileInfo::exists(d.disc + "/AutoRun.rdt.damaged2"));
    }
}

TEST(DesignerEdit, EnablingTableOverSelectionAndClipboard) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.add(kLabel, 10, 10);
    d.add(kButton, 100, 100);
    const QStringList single = {"BringToFront1", "SendtoBack1"};
    const QStringList any = {"Delete1", "Copy1", "Clone1", "AligntoGrid1"};
    const QStringList several = {"Left1", "HCenter1", "Right1", "op1", "VCenter1", "Bottom1"};
    const struct { std::initializer_list<int> selected; bool clip; } cases[] = {
        {{}, false}, {{0}, false}, {{0, 1}, false}, {{}, true}, {{1}, true}, {{0, 1}, true},
    };
    for (const auto& c : cases) {
        if (c.clip) {
            auto* data = new QMimeData;
            data->setData(kObjectsMimeType, "x");
            QGuiApplication::clipboard()->setMimeData(data);
        } else {
            QGuiApplication::clipboard()->clear();
        }
        d.select(c.selected);
        d.main->Edit1Click();
        const int n = int(c.selected.size());
        for (const QString& name : single) EXPECT_EQ(d.main->action(name)->isEnabled(), n == 1) << name.toStdString() << n;
        const QMenu* align = d.main->findChild<QMenu*>("Align1");
        EXPECT_EQ(align->menuAction()->isEnabled(), n > 0) << n;
        for (const QString& name : any) {
            if (name == "AligntoGrid1") continue;
            EXPECT_EQ(d.main->action(name)->isEnabled(), n > 0) << name.toStdString() << n;
        }
        for (const QString& name : several) EXPECT_EQ(d.main->action(name)->isEnabled(), n > 1) << name.toStdString() << n;
        EXPECT_EQ(d.enabled("Paste1"), c.clip) << n;
        EXPECT_EQ(d.enabled("SetProperties1"), n == 1);
        EXPECT_EQ(d.enabled("SetLink1"), n == 1);
        EXPECT_TRUE(d.enabled("Clear1"));
        EXPECT_TRUE(d.enabled("SelectAll1"));
        // The popup offers the same.
        d.edit().PopupMenu1Popup();
        EXPECT_EQ(d.edit().PopupMenu1->findChild<QAction*>("Delete1")->isEnabled(), n > 0);
        EXPECT_EQ(d.edit().PopupMenu1->findChild<QAction*>("AlignMiddle1")->isEnabled(), n > 1);
        EXPECT_EQ(d.edit().PopupMenu1->findChild<QAction*>("Paste1")->isEnabled(), c.clip);
    }
}

TEST(DesignerOptions, ShowGridNeverMarksTheMenu) {
    Designer d;
    ASSERT_TRUE(d.start());
    for (const bool modified : {false, true}) {
        d.model.Modified = modified;
        const bool before = d.main->Grid.ShowGrid;
        d.main->action("DisplayGrid1")->trigger();
        EXPECT_EQ(d.main->Grid.ShowGrid, !before);
        EXPECT_EQ(d.main->action("DisplayGrid1")->isChecked(), !before);
        EXPECT_EQ(d.model.Modified, modified);
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(d.user.designerIni()));
    EXPECT_EQ(ini.value("SETTINGS", "DISPLAYGRID"), "1");
}

TEST(DesignerClose, CtrlXAsksAndCancelKeepsTheProgram) {
    const struct { int answer; bool closes, published; } cases[] = {
        {vbCancel, false, false}, {vbNo, true, false}, {vbYes, true, true},
    };
    for (const auto& c : cases) {
        Designer d;
        ASSERT_TRUE(d.start());
        QApplication::setActiveWindow(d.main.get());
        d.model.Modified = true;
        QStringList asked;
        setMsgBoxHandler([&](const MsgBoxCall& call) {
            asked << call.title + ": " + call.prompt;
            return c.answer;
        });
        QTest::keyClick(d.main.get(), Qt::Key_X, Qt::ControlModifier);
        setMsgBoxHandler({});
        EXPECT_EQ(asked, QStringList{"Confirm: Save changes to file?"}) << c.answer;
        EXPECT_EQ(d.main->isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(QFileInfo::exists(d.disc + "/AutoRun.ard"), c.published) << c.answer;
    }
}

// Ended without a chance to ask (SIGTERM, SIGINT), the designer asks nothing
// and keeps an unsaved design, with its splash and settings, beside the menu;
// the next start on that folder offers it. Only No lets the copy go.
TEST(DesignerEnd, AnUnsavedDesignIsKeptAndOfferedAtTheNextStart) {
    Designer first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.main->Save1Click());
    bool closed = false;
    QObject::connect(first.main.get(), &TMainForm::closed, [&] { closed = true; });
    {
        Boxes boxes;
        first.main->EndWithoutQuestions(); // nothing unsaved: nothing kept
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(first.main->isVisible());
    EXPECT_FALSE(QFile::exists(first.disc + "/AutoRun.recovery"));

    Designer edited;
    ASSERT_TRUE(edited.start());
    ASSERT_TRUE(edited.main->Save1Click());
    const QMap<QString, QByteArray> published = menuFiles(edited.disc);
    edited.add(kLabel, 10, 10);
    edited.model.MenuData.SplashTime = 9;
    edited.model.MenuSettings.FullScreen.FullScreen = true;
    {
        Boxes boxes;
        edited.main->EndWithoutQuestions();
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
    EXPECT_FALSE(edited.main->isVisible());
    EXPECT_EQ(menuFiles(edited.disc), published);
    const QByteArray recovery = readAll(edited.disc + "/AutoRun.recovery");
    ASSERT_FALSE(recovery.isEmpty());

    const struct {
        const char* what;
        int answer; // vbCancel stands for the box closed without an answer
        bool damaged, restored, kept;
    } cases[] = {
        {"Yes", vbYes, false, true, false},
        {"No", vbNo, false, false, false},
        {"box closed", vbCancel, false, false, true},
        {"Yes to a damaged copy", vbYes, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Designer next;
        for (const char* name : kMenuFiles) launchdeck::test::writeFile(next.disc + "/" + name, published[name]);
        const QString copy = next.disc + "/AutoRun.recovery";
        launchdeck::test::writeFile(copy, c.damaged ? recovery.left(recovery.size() - 90) : recovery);
        QStringList asked;
        setMsgBoxHandler([&](const MsgBoxCall& call) {
            asked << call.title + ": " + call.prompt;
            return call.title == "Confirm" ? c.answer : int(vbOK);
        });
        ASSERT_TRUE(next.start());
        setMsgBoxHandler({});
        ASSERT_EQ(asked.size(), c.damaged ? 2 : 1);
        EXPECT_TRUE(asked[0].startsWith("Confirm: Launchdeck was ended before changes to this menu were saved; they "
                                        "were kept in \"" + copy + "\""))
            << asked[0].toStdString();
        if (c.damaged) {
            EXPECT_TRUE(asked[1].startsWith("Error: IO Error\n\"" + copy + "\" cannot be read: ")) << asked[1].toStdString();
        }
        EXPECT_EQ(next.objects().size(), c.restored ? 1u : 0u);
        EXPECT_EQ(next.model.MenuData.SplashTime, c.restored ? 9 : 5);
        EXPECT_EQ(next.model.MenuSettings.FullScreen.FullScreen, c.restored);
        EXPECT_EQ(next.model.Modified, c.restored) << "a restored design is not saved yet";
        EXPECT_EQ(next.main->PropertyForm->ComboBox1->count(), c.restored ? 2 : 1);
        EXPECT_EQ(QFile::exists(copy), c.kept);
    }
}

// The built designer ended by SIGTERM or SIGINT: it asks nothing and exits
// with 0; with nothing unsaved, the menu's folder is left as it was. It
// starts on the disc named by the settings an earlier version left beside
// it, and stores its own in the user's settings folder, never beside itself.
TEST(DesignerProgram, ASignalEndsItWithoutAQuestion) {
    launchdeck::test::FreshUserSettings user;
    QTemporaryDir tmp;
    const QString bin = tmp.path() + "/bin", disc = tmp.path() + "/disc";
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(disc));
    ASSERT_TRUE(launchdeck::test::copyBuiltProgram(bin + "/Launchdeck"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KVA_BIN_DIR") + "/Default.ico", bin + "/Default.ico"));
    const QByteArray old = ("[START]\r\nDefaultPath=" + disc + "\r\n").toUtf8();
    launchdeck::test::writeFile(bin + "/Launchdeck.ini", old);
    ASSERT_TRUE(launchdeck::test::writeMenu(disc, [](MenuModel& m) { m.MenuData.Objects.push_back(std::make_unique<AutoObjectType>()); }));
    MenuModel menu;
    ASSERT_TRUE(LoadPlayFile(menu, disc + "/AutoRun.rdt"));
    ASSERT_TRUE(SaveDesignFile(menu, disc + "/AutoRun.ard"));
    const QMap<QString, QByteArray> before = menuFiles(disc);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess designer;
        launchdeck::test::startOffscreen(designer, bin + "/Launchdeck");
        ASSERT_TRUE(designer.waitForStarted(kva::test::longEnough()));
        EXPECT_EQ(kva::test::endBySignal(designer, signal), 0);
        EXPECT_EQ(menuFiles(disc), before);
        EXPECT_FALSE(QFile::exists(disc + "/AutoRun.recovery"));
        IniFile ini;
        ASSERT_TRUE(ini.load(user.designerIni()));
        EXPECT_EQ(ini.value("SETTINGS", "GRIDSIZEX"), "8");
        EXPECT_EQ(ini.value("START", "DefaultPath"), disc);
        EXPECT_EQ(readAll(bin + "/Launchdeck.ini"), old);
    }
}

// The disc icon's menu item asks through the one file dialog of every
// program, starting at the disc's icon; leaving it changes nothing.
TEST(DesignerIcon, TheIconIsChosenInTheOneFileDialog) {
    Designer d;
    ASSERT_TRUE(d.start());
    launchdeck::test::writeFile(d.disc + "/AutoRun.ico", readAll(d.bin + "/Default.ico"));
    const QByteArray icon = readAll(d.disc + "/AutoRun.ico");
    QString folder, name;
    kva::test::whenTrue([] { return kva::test::fileDialogUp() != nullptr; }, [&] {
        QDialog* dlg = kva::test::fileDialogUp();
        folder = kva::test::fileDialogModel(dlg)->rootPath();
        name = dlg->findChild<QLineEdit*>("fileNameEdit")->text();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    d.main->action("SelectCDIcon1")->trigger();
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath(), QFileInfo(d.disc).canonicalFilePath());
    EXPECT_EQ(name, "AutoRun.ico");
    EXPECT_EQ(readAll(d.disc + "/AutoRun.ico"), icon);
    EXPECT_FALSE(d.model.Modified);
}

TEST(DesignerIcon, TheDiscsOwnIconChangesNothing) {
    Designer d;
    ASSERT_TRUE(d.start());
    launchdeck::test::writeFile(d.disc + "/AutoRun.ico", readAll(d.bin + "/Default.ico"));
    const QDateTime before = QFileInfo(d.disc + "/AutoRun.ico").lastModified();
    Boxes boxes;
    d.main->chooseIconFile = [&](const QString& preset) {
        EXPECT_EQ(preset, d.disc + "/AutoRun.ico");
        return d.disc + "/AUTORUN.ICO"; // the same file in other letters
    };
    d.main->SelectCDIcon1Click();
    EXPECT_EQ(QFileInfo(d.disc + "/AutoRun.ico").lastModified(), before);
    EXPECT_FALSE(d.model.Modified);
    // Another icon replaces it; neither marks the menu.
    launchdeck::test::writeFile(d.tmp.path() + "/other.ico", "other");
    d.main->chooseIconFile = [&](const QString&) { return d.tmp.path() + "/other.ico"; };
    d.main->SelectCDIcon1Click();
    EXPECT_EQ(readAll(d.disc + "/AutoRun.ico"), QByteArray("other"));
    EXPECT_FALSE(d.model.Modified);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST(DesignerTest, SaveAndTestStartsThePublishedPlayerWithTheDay) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.add(kLabel, 10, 10);
    ASSERT_TRUE(d.model.Modified);
    d.main->action("est1")->trigger();
    EXPECT_FALSE(d.model.Modified);
    EXPECT_EQ(d.desktop.calls, QStringList{"start " + d.disc + "/AutoRun.exe [7] in " + d.disc});
    EXPECT_EQ(readAll(d.disc + "/AutoRun.exe"), readAll(d.bin + "/Launchdeck"));

    // A failed publish starts nothing.
    d.desktop.calls.clear();
    d.model.Modified = true;
    Boxes boxes;
    d.model.DiscFolder = d.tmp.path() + "/gone";
    d.main->est1Click();
    EXPECT_TRUE(d.desktop.calls.isEmpty());
    EXPECT_TRUE(d.model.Modified);
}

TEST(DesignerStart, TheMainWindowIsAStripAboveTheDesignWindow) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.edit().show();
    QCoreApplication::processEvents();
    const QWidget* bar = d.main->findChild<QToolBar*>("ToolBar1");
    ASSERT_TRUE(bar);
    // Menu bar and toolbar, nothing below them, whatever a resize asks.
    const int strip = d.main->menuBar()->height() + bar->height();
    EXPECT_EQ(d.main->height(), strip);
    d.main->resize(d.main->width(), 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.main->height(), strip);
    EXPECT_LT(d.main->frameGeometry().bottom(), d.edit().geometry().top());
    // A picked tool hands the keyboard and the top of the stack to the design window.
    QApplication::setActiveWindow(d.main.get());
    d.main->action("ToolButton12")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &d.edit());
    EXPECT_EQ(d.main->addToolKind(), kLabel);
}

TEST(DesignerSurface, AddSnapsAndTheToolGoesBack) {
    Designer d;
    ASSERT_TRUE(d.start());
    const struct { bool snap; QPoint at; } cases[] = {{true, {16, 24}}, {false, {13, 21}}};
    for (const auto& c : cases) {
        d.main->Grid.SnapToGrid = c.snap;
        d.main->action("ToolButton12")->setChecked(true);
        EXPECT_EQ(d.main->addToolKind(), kLabel);
        d.edit().pressAt({13, 21}, Qt::LeftButton, {});
        d.edit().releaseAt({13, 21}, Qt::LeftButton, {});
        const AutoObjectType& o = *d.objects().back();
        EXPECT_EQ(QPoint(o.Left, o.Top), c.at);
        EXPECT_EQ(QSize(o.Width, o.Height), QSize(65, 17));
        EXPECT_EQ(o.Caption, "New Label");
        EXPECT_TRUE(o.Selected);
        EXPECT_TRUE(d.main->action("ToolButton11")->isChecked());
        EXPECT_EQ(SelectedCount(d.objects()), 1);
        EXPECT_TRUE(d.model.Modified);
    }
    // Dragged out of the panel, the object comes back to its edges.
    d.edit().pressAt({20, 25}, Qt::LeftButton, {});
    d.edit().moveTo({-13, 25}, Qt::LeftButton);
    d.edit().releaseAt({-13, 25}, Qt::LeftButton, {});
    EXPECT_EQ(d.objects().back()->Left, 0);
    d.edit().pressAt({5, 25}, Qt::LeftButton, {});
    d.edit().moveTo({900, 25}, Qt::LeftButton);
    d.edit().releaseAt({900, 25}, Qt::LeftButton, {});
    EXPECT_EQ(d.objects().back()->Left, d.main->MenuForm->Panel1->width() - 5);
    EXPECT_EQ(d.main->MenuForm->controlOf(int(d.objects().size()) - 1)->x(), d.objects().back()->Left);
}

TEST(DesignerSurface, PlaceholderAndRestackOverAnHtmlObject) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.main->action("DisplayGrid1")->trigger(); // no dots in the way
    AutoObjectType& image = d.add(kImage, 100, 100);
    Q_UNUSED(image);
    // "[Image]" in red, 5 pixels in.
    const QImage& s = d.edit().surface();
    int red = 0;
    for (int y = 105; y < 125; ++y)
        for (int x = 105; x < 150; ++x)
            if (s.pixelColor(x, y).red() > 200 && s.pixelColor(x, y).green() < 60 && s.pixelColor(x, y).blue() < 60) ++red;
    EXPECT_GT(red, 10);
    int redBefore = 0;
    for (int y = 96; y < 104; ++y)
        for (int x = 96; x < 104; ++x)
            if (s.pixelColor(x, y).red() > 200 && s.pixelColor(x, y).blue() < 60) ++redBefore;
    EXPECT_EQ(redBefore, 0);

    d.add(kHtml, 300, 300);
    d.add(kLabel, 310, 310);
    // Objects: image, label, then the HTML object.
    ASSERT_EQ(d.objects()[2]->Kind, kHtml);
    d.select({1});
    d.main->Edit1Click();
    d.main->action("BringToFront1")->trigger();
    EXPECT_EQ(d.objects()[1]->Kind, kLabel);
    EXPECT_EQ(d.objects()[2]->Kind, kHtml) << "the label stays under the HTML object";
    EXPECT_EQ(d.objects()[1]->Tag, 1);
    d.select({1});
    d.main->Edit1Click();
    d.main->action("SendtoBack1")->trigger();
    EXPECT_EQ(d.objects()[0]->Kind, kLabel);

    // Align right of the first selected: A (L 10, W 100), B (W 40).
    AutoObjectType& a = d.add(kButton, 10, 400);
    a.Width = 100;
    AutoObjectType& b = d.add(kButton, 200, 300);
    b.Width = 40;
    SelectAll(d.objects(), false);
    a.Selected = b.Selected = true;
    d.main->Edit1Click();
    d.main->action("Right1")->trigger();
    EXPECT_EQ(b.Left, 70);
}

TEST(DesignerSurface, ObjectLinkOnAnAvi) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.add(kAvi, 10, 10);
    Boxes boxes;
    d.edit().EditObjectLink();
    EXPECT_EQ(boxes.seen, QStringList{"Information: AVI, HTML, RTF, MediaPlayer or SlideShow Object does not support link."});
}

TEST(DesignerClipboard, PasteStepsCopyResetsAndSelection) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.add(kLabel, 40, 40);
    d.select({0});
    d.main->Edit1Click();
    d.main->action("Copy1")->trigger();
    for (const int step : {8, 16, 24}) {
        d.main->Edit1Click();
        d.main->action("Paste1")->trigger();
        const AutoObjectType& o = *d.objects().back();
        EXPECT_EQ(QPoint(o.Left, o.Top), QPoint(40 + step, 40 + step));
        EXPECT_EQ(SelectedCount(d.objects()), 1);
        EXPECT_TRUE(o.Selected) << "one pasted object stays selected";
    }
    d.select({0});
    d.main->Copy1Click();
    d.main->Paste1Click();
    EXPECT_EQ(d.objects().back()->Left, 48) << "a new Copy resets the step";

    // Two cloned objects leave none selected; they lie 8 pixels on.
    d.select({0, 1});
    const size_t before = d.objects().size();
    d.main->Clone1Click();
    EXPECT_EQ(d.objects().size(), before + 2);
    EXPECT_EQ(SelectedCount(d.objects()), 0);
    EXPECT_TRUE(d.model.Modified);
}

TEST(DesignerClipboard, ADamagedBlockKeepsWhatWasReadBeforeIt) {
    Designer d;
    ASSERT_TRUE(d.start());
    d.add(kHtml, 10, 10);
    d.add(kLabel, 50, 50);
    ASSERT_EQ(d.objects()[1]->Kind, kHtml);
    std::vector<const AutoObjectType*> two = {d.objects()[1].get(), d.objects()[0].get()}; // HTML first
    QByteArray block;
    ASSERT_TRUE(EncodeObjectsBlock(two, &block, nullptr));
    // The second object gets a kind no reader knows.
    QByteArray first;
    ASSERT_TRUE(WriteObjectBlock(&first, *two[0], nullptr));
    block[4 + 4 + first.size()] = char(99);
    ASSERT_TRUE(PutObjectsOnClipboard(block));
    d.model.Modified = false;
    Boxes boxes;
    d.main->Paste1Click();
    ASSERT_EQ(d.objects().size(), 3u);
    EXPECT_EQ(d.objects()[2]->Kind, kHtml);
    EXPECT_EQ(d.objects()[2]->Left, 18);
    EXPECT_EQ(d.objects()[2]->Tag, 2);
    EXPECT_TRUE(d.model.Modified);
    EXPECT_EQ(boxes.seen, QStringList{"Error: IO Error"});
    d.main->Paste1Click();
    EXPECT_EQ(d.objects().back()->Left, 18) << "the step is not raised by a broken paste";
}

TEST(DesignerDialogs, GridSizeDialog) {
    const struct { QString x, y; int button; bool result; qint32 nx, ny; } cases[] = {
        {"1", "8", 1, true, 2, 8},   {"abc", "12", 1, true, 2, 12}, {"8", "8", 1, false, 8, 8},
        {"20", "30", 2, false, 8, 8}, {"99", "9", 1, true, 99, 9},
    };
    for (const auto& c : cases) {
        qint32 x = 8, y = 8;
        bool found = false;
        kva::test::whenUp("TGridSizeForm", [&](QDialog* dlg) {
            auto* form = static_cast<TGridSizeForm*>(dlg);
            form->SpinEdit1->findChild<QLineEdit*>()->setText(c.x);
            form->SpinEdit2->findChild<QLineEdit*>()->setText(c.y);
            (c.button == 1 ? form->Button1 : form->Button2)->click();
        }, &found);
        EXPECT_EQ(AskGridSize(x, y), c.result) << c.x.toStdString();
        EXPECT_TRUE(found);
        EXPECT_EQ(x, c.nx) << c.x.toStdString();
        EXPECT_EQ(y, c.ny) << c.y.toStdString();
    }
    TGridSizeForm form(150, 1);
    EXPECT_EQ(form.SpinEdit1->value(), 99);
    EXPECT_EQ(form.SpinEdit2->value(), 2);
    EXPECT_EQ(form.SpinEdit1->findChild<QLineEdit*>()->maxLength(), 2);
}

TEST(DesignerDialogs, WhatsNewShowsUntilDismissedForThisVersion) {
    QTemporaryDir tmp;
    const QString ini = tmp.path() + "/Launchdeck.ini";
    const QString tips = tmp.path() + "/Tips.rtf";
    launchdeck::test::writeFile(tips, "{\\rtf1\\ansi New things.\\par}");
    // Each start: whether the dialog showed, and what is clicked in it.
    const auto start = [&](const QString& version, int checkClicks) {
        bool found = false;
        const kva::test::Poll poll = kva::test::whenUp("TTipsForm", [&](QDialog* dlg) {
            auto* form = static_cast<TTipsForm*>(dlg);
            EXPECT_TRUE(form->RichEdit1->toPlainText().contains("New things."));
            for (int i = 0; i < checkClicks; ++i) form->CheckBox1->click();
            form->Button1->click();
        }, &found);
        ShowTipsOnStart(version, ini, tips, nullptr);
        poll.cancel();  // the poll ends before `found` goes
        return found;
    };
    EXPECT_TRUE(start("1.0", 0));
    EXPECT_TRUE(start("1.0", 0)) << "OK alone writes nothing";
    EXPECT_TRUE(start("1.0", 2)) << "ticked again, the click still counts";
    EXPECT_EQ(ReadStoredVersion(ini), "1.0");
    EXPECT_FALSE(start("1.0", 0));
    EXPECT_TRUE(start("1.1", 1)) << "a new version shows again";
    EXPECT_FALSE(start("1.1", 0));

    QTemporaryDir empty;
    EXPECT_FALSE([&] {
        bool found = false;
        const kva::test::Poll poll = kva::test::whenUp("TTipsForm", [](QDialog* dlg) { dlg->reject(); }, &found);
        ShowTipsOnStart(QString(), empty.path() + "/Launchdeck.ini", tips, nullptr);
        poll.cancel();
        return found;
    }()) << "an empty version equals a missing stored one";

    // From the Help menu after dismissal: shown, without the check box.
    bool found = false, boxShown = true;
    kva::test::whenUp("TTipsForm", [&](QDialog* dlg) {
        boxShown = static_cast<TTipsForm*>(dlg)->CheckBox1->isVisible();
        static_cast<TTipsForm*>(dlg)->Button1->click();
    }, &found);
    ShowWhatsNew("1.1", ini, tips, nullptr);
    EXPECT_TRUE(found);
    EXPECT_FALSE(boxShown);
}

TEST(DesignerDialogs, AboutShowsTheVersion) {
    Designer d;
    ASSERT_TRUE(d.start());
    bool found = false;
    QString line;
    kva::test::whenUp("TAboutForm", [&](QDialog* dlg) {
        line = static_cast<TAboutForm*>(dlg)->Label6->text();
        static_cast<TAboutForm*>(dlg)->Button1->click();
    }, &found);
    d.main->action("About1")->trigger();
    EXPECT_TRUE(found);
    EXPECT_EQ(line, "Version: " + BuiltVersion());
}

// Line breaks in the general settings' boxes, through the main window's
// commands: a box whose text may span lines comes back exactly after the
// menu is saved and opened again, setting-shaped lines in it changing no
// other setting; a one-line box is refused by its label, the window stays
// open on that box's page, and the menu keeps what it had.
TEST(DesignerSettings, LineBreaksInTheBoxesReadBackOrAreRefused) {
    using Box = QLineEdit* TFormPropertyForm::*;
    const struct {
        Box box;
        const char* refusedLabel; // null: kept
        QString text;
    } rows[] = {
        {&TFormPropertyForm::Edit20, nullptr, QString::fromUtf8("Wrong password.\nCall the front desk…")},
        {&TFormPropertyForm::Edit9, nullptr, "I agree\n[SECURITY]\nTYPE=0"},
        {&TFormPropertyForm::Edit22, nullptr, "Bye\r\nSplashStyle=0\\n"},
        {&TFormPropertyForm::Edit3, "圖片", "\\s.bmp\r\nSplashStyle=0"},
        {&TFormPropertyForm::Edit21, "錯誤訊息標題", "Invalid\n[SECURITY]\nTYPE=0"},
        {&TFormPropertyForm::Edit7, "授權檔案", "\\a.rtf\r"},
    };
    // Runs the general settings through the main window's command.
    const auto settings = [](Designer& d, std::function<void(TFormPropertyForm*)> act) {
        bool up = false;
        kva::test::whenUp("TFormPropertyForm", [act](QDialog* dlg) { act(static_cast<TFormPropertyForm*>(dlg)); }, &up);
        d.main->action("Configuration1")->trigger();
        EXPECT_TRUE(up);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        Designer d;
        ASSERT_TRUE(d.start());
        settings(d, [](TFormPropertyForm* f) {
            f->ComboBox15->setCurrentIndex(1); // user name and password
            f->ComboBox7->setCurrentIndex(1);  // the splash over the whole screen
            f->Edit3->setText("\\splash.bmp");
            f->OkButton->click();
        });
        ASSERT_TRUE(d.main->Save1Click());
        const LaunchdeckExtType settingsBefore = d.model.MenuSettings;
        const SplashFields splashBefore = d.model.MenuData;
        Boxes boxes;
        bool stayed = false, onItsPage = false;
        settings(d, [&](TFormPropertyForm* f) {
            (f->*r.box)->setText(r.text);
            f->OkButton->click();
            stayed = f->isVisible();
            onItsPage = f->PageControl1->currentWidget()->isAncestorOf(f->*r.box);
            if (stayed) f->CancelButton->click();
        });
        if (r.refusedLabel) {
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(onItsPage);
            EXPECT_EQ(boxes.seen, QStringList{"Error: The box \"" + QString::fromUtf8(r.refusedLabel) +
                                              "\" holds a line break, which this one-line setting cannot keep. "
                                              "Remove the line break."});
            EXPECT_EQ(d.model.MenuSettings, settingsBefore);
            EXPECT_EQ(d.model.MenuData.SplashImage, splashBefore.SplashImage);
            continue;
        }
        EXPECT_FALSE(stayed);
        ASSERT_TRUE(d.main->Save1Click());
        d.main->chooseFolder = [&](const QString&) { return d.disc; };
        d.model.MenuSettings = LaunchdeckExtType{};
        d.main->Open1Click();
        EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
        settings(d, [&](TFormPropertyForm* f) {
            EXPECT_EQ((f->*r.box)->text(), r.text);
            EXPECT_EQ(f->ComboBox15->currentIndex(), 1);
            EXPECT_EQ(f->ComboBox7->currentIndex(), 1);
            EXPECT_EQ(f->Edit3->text(), "\\splash.bmp");
            f->CancelButton->click();
        });
    }
}
