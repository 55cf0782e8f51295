// The model's shared operations: close flags, paths relative to the disc
// folder, ordering and numbering, Modified, and the rules that load an
// object's files into its control.
#include "launchdeck/model/menu.h"
#include "launchdeck/model/menufile.h"
#include "platform/msgbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kva;
using namespace kva::launchdeck;

namespace {

// Tests the menu model's operations without a real window. ApplyObjectFiles is the centre of the
// later tests: it looks up an object's files under DiscFolder, keeps loaded pictures in the
// object, and tells the view it gets from the window what to show. FakeView notes those calls in
// order and PromptBoxes gathers the messages, so each case can be checked by the calls, the
// object's contents and the number of boxes. The earlier tests put small tables through the flag,
// path and name functions, and follow the order, numbers and Modified flag of the object list.
struct PromptBoxes {
    QStringList seen;
    PromptBoxes() {
        setMsgBoxHandler([this](const MsgBoxCall& c) {
            seen << c.prompt;
            return int(vbOK);
        });
    }
    // The handler holds the address of this object, so it must be gone before the object is.
    ~PromptBoxes() { setMsgBoxHandler({}); }
};

// Records what the rules asked of a control.
struct FakeView : ObjectView {
    QStringList calls;
    QImage shown;
    // The recognisable name lets a test see that the control's font was taken over into the
    // object.
    FontValue controlFont() const override {
        FontValue f;
        f.name = "ControlFont";
        return f;
    }
    void showDefaultGlyph() override { calls << "defaultGlyph"; }
    void showGlyph(const QImage& p) override { calls << "glyph", shown = p; }
    // A null image means that the picture is removed, and is noted as "clear" to tell it from a
    // real one.
    void showPicture(const QImage& p) override { calls << (p.isNull() ? "clear" : "picture"), shown = p; }
    void playClip(const QString&) override { calls << "clip"; }
    void navigate(const QString&) override { calls << "navigate"; }
    void loadDocument(const QString&) override { calls << "document"; }
    void attachTrackBar() override { calls << "trackBar"; }
    void openMedia(const QString&, bool) override { calls << "media"; }
    void giveSlideButtonPictures() override { calls << "slideButtons"; }
    void openSlideFolder(const QString&, bool) override { calls << "slideFolder"; }
};

struct FakeWindow : MenuWindow {
    FakeView view;
    void rebuildObjects() override {}
    // All objects share one view, so tests that apply several have to empty its calls in between.
    ObjectView* viewOf(const AutoObjectType&) override { return &view; }
    void attachHandlers() override {}
    void applyMenuWindow(const QString&) override {}
};

std::unique_ptr<AutoObjectType> object(quint8 kind) {
    auto o = std::make_unique<AutoObjectType>();
    o->Kind = kind;
    return o;
}

} // namespace

TEST(MenuModel, CloseFlag) {
    const struct {
        // The flag is the first letter of a longer text: setting it replaces that letter and keeps
        // the rest, "Nrest" becoming "Crest", and an empty text gets the one letter.
        QString before;
        bool close;
        QString after;
    } set[] = {{"", true, "C"}, {"", false, "N"}, {"Nrest", true, "Crest"}, {"Cx", false, "Nx"}, {"c", true, "C"}};
    for (const auto& c : set) {
        QString flag = c.before;
        SetCloseFlag(flag, c.close);
        EXPECT_EQ(flag, c.after) << c.before.toStdString();
    }
    const struct {
        QString flag;
        // Only a capital C in the very first place counts, so "c" and " C" are both unset.
        bool set;
    } test[] = {{"", false}, {"c", false}, {"C", true}, {"Cxyz", true}, {"N", false}, {" C", false}};
    for (const auto& c : test) {
        TCommand cmd;
        cmd.CloseFlag = c.flag;
        EXPECT_EQ(IsCloseFlagSet(cmd), c.set) << c.flag.toStdString();
    }
}

TEST(MenuModel, RelativeToDiscFolder) {
    // The folder is compared without regard to letter case and must end where a path part ends:
    // "D:\Disc2" begins with "D:\Disc" but is another folder. The result starts with a backslash
    // and uses backslashes even for a path with slashes. The folder itself, an empty folder and a
    // path elsewhere give an empty text.
    const struct {
        QString folder, path, result;
    } cases[] = {
        {"D:\\Disc", "d:\\disc\\Setup\\a.exe", "\\Setup\\a.exe"},
        {"D:\\Disc", "C:\\Other\\a.exe", ""},
        {"D:\\Disc", "D:\\Disc2\\a.exe", ""},
        {"D:\\Disc", "D:\\Disc", ""},
        {"", "D:\\Disc\\a.exe", ""},
        {"E:", "E:\\a.exe", "\\a.exe"},
        {"/media/disc", "/media/disc/Setup/a.exe", "\\Setup\\a.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeToDiscFolder(c.folder, c.path), c.result)
            << c.folder.toStdString() << " " << c.path.toStdString();
}

TEST(MenuModel, DisplayNames) {
    EXPECT_EQ(KindDisplayName(6), "MediaPlayer");
    // A number without a name gives an empty text, not an error.
    EXPECT_EQ(KindDisplayName(8), "");
    EXPECT_EQ(ActionDisplayName(8), "Speech");
    EXPECT_EQ(ActionDisplayName(9), "");
}

TEST(MenuModel, ObjectsReadBackOrderedByKindAndNumbered) {
    AutoFormType stored;
    // Written in mixed order on purpose. After the round trip the objects come back as label,
    // button, clip and page, and the tags 0 to 3 count that new order, not the one they were added
    // in.
    for (quint8 k : {kAvi, kLabel, kHtml, kButton}) stored.Objects.push_back(object(k));
    QByteArray bytes;
    ASSERT_TRUE(WriteDesignContent(stored, Filler{}, &bytes, nullptr));
    AutoFormType read;
    ASSERT_EQ(ReadDesignContent(bytes, &read, QSize(800, 600)), ReadResult::Ok);
    std::vector<int> kinds, tags;
    for (auto& o : read.Objects) kinds.push_back(o->Kind), tags.push_back(o->Tag);
    EXPECT_EQ(kinds, (std::vector<int>{kLabel, kButton, kAvi, kHtml}));
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3}));
}

TEST(MenuModel, ModifiedAfterDeleteAndClear) {
    MenuModel m;
    m.MenuData.Objects.push_back(object(kLabel));
    m.MenuData.Objects.push_back(object(kButton));
    // An object that is not in the list: deleting it must change neither the list nor Modified.
    AutoObjectType stranger;
    m.DeleteObject(&stranger);
    EXPECT_FALSE(m.Modified);
    EXPECT_EQ(m.MenuData.Objects.size(), 2u);

    m.DeleteObject(m.MenuData.Objects[0].get());
    EXPECT_TRUE(m.Modified);
    ASSERT_EQ(m.MenuData.Objects.size(), 1u);
    EXPECT_EQ(m.MenuData.Objects[0]->Kind, kButton);
    // The button stood second and has moved up, so its number follows its new place.
    EXPECT_EQ(m.MenuData.Objects[0]->Tag, 0);
    // Reset by hand before each further step, so that the next check shows what that step alone
    // did.
    m.Modified = false;
    m.DeleteObject(m.MenuData.Objects[0].get());
    EXPECT_TRUE(m.Modified);
    EXPECT_TRUE(m.MenuData.Objects.empty());

    m.Modified = false;
    m.ClearObjects();
    EXPECT_FALSE(m.Modified); // an empty list stays unmodified
    m.MenuData.Objects.push_back(object(kImage));
    m.ClearObjects();
    EXPECT_TRUE(m.Modified);
    EXPECT_TRUE(m.MenuData.Objects.empty());
}

// Gives each test its own disc folder with one good and one damaged picture, and a model joined to
// the fake window. The model gets a plain pointer to that window, which the fixture owns.
class ObjectFiles : public ::testing::Test {
protected:
    void SetUp() override {
        model.DiscFolder = disc.path();
        model.Window = &window;
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(QDir(disc.path()).mkdir("Pics"));
        ASSERT_TRUE(red.save(disc.path() + "/Pics/good.bmp", "BMP"));
        QFile bad(disc.path() + "/Pics/bad.bmp");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // Starts with the two letters that mark a bitmap, so the file looks like one at first and
        // fails on what follows.
        bad.write("BM not a bitmap");
    }
    QTemporaryDir disc;
    MenuModel model;
    FakeWindow window;
    PromptBoxes boxes;
};

// A missing file brings up a box, a damaged one does not, and either way the button falls back to
// the default glyph. A hover picture that fails is simply left out and does not disturb the glyph,
// so the view's calls stay the same as without it.
TEST_F(ObjectFiles, ButtonGlyphRules) {
    const struct {
        const char* what;
        QString glyph, hover;
        QStringList calls;
        bool hasGlyph, hasHover;
        int boxes;
    } cases[] = {
        {"no glyph file", "", "", {"defaultGlyph"}, false, false, 0},
        {"missing glyph file", "\\Pics\\none.bmp", "", {"defaultGlyph"}, false, false, 1},
        {"good glyph, in other letter case", "\\pics\\GOOD.BMP", "", {"glyph"}, true, false, 0},
        {"damaged glyph", "\\Pics\\bad.bmp", "", {"defaultGlyph"}, false, false, 0},
        {"good hover", "", "\\Pics\\good.bmp", {"defaultGlyph"}, false, true, 0},
        {"damaged hover", "\\Pics\\good.bmp", "\\Pics\\bad.bmp", {"glyph"}, true, false, 0},
        {"missing hover", "\\Pics\\good.bmp", "\\Pics\\none.bmp", {"glyph"}, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.view.calls.clear();
        boxes.seen.clear();
        auto o = object(kButton);
        o->GlyphFile = c.glyph;
        o->HoverGlyphFile = c.hover;
        // Stands for the result of an earlier load. In the rows that expect no glyph it must be
        // gone afterwards, not be kept because the new file failed.
        o->Glyph = QImage(1, 1, QImage::Format_RGB32); // a previous load goes
        model.ApplyObjectFiles(*o);
        EXPECT_EQ(window.view.calls, c.calls);
        EXPECT_EQ(o->Glyph.has_value(), c.hasGlyph);
        EXPECT_EQ(o->HoverGlyph.has_value(), c.hasHover);
        EXPECT_EQ(boxes.seen.size(), c.boxes);
        EXPECT_EQ(o->Font.name, "ControlFont");
        if (c.boxes) { EXPECT_TRUE(boxes.seen[0].startsWith("File \"")) << boxes.seen[0].toStdString(); }
    }
}

TEST_F(ObjectFiles, AFailedHoverPictureLeavesTheImagesOwn) {
    auto o = object(kImage);
    o->FileName = "\\Pics\\good.bmp";
    o->HoverFileName = "\\Pics\\bad.bmp";
    model.ApplyObjectFiles(*o);
    EXPECT_TRUE(o->Picture.has_value());
    EXPECT_FALSE(o->HoverPicture.has_value());
    // The old picture is cleared before the new one is loaded, so nothing stale stays on show if
    // the load fails.
    EXPECT_EQ(window.view.calls, QStringList({"clear", "picture"}));
    EXPECT_TRUE(boxes.seen.isEmpty());

    window.view.calls.clear();
    // Now the hover file is missing instead of damaged, which adds one box but again leaves the
    // image's own picture alone.
    o->HoverFileName = "\\Pics\\gone.bmp";
    model.ApplyObjectFiles(*o);
    EXPECT_TRUE(o->Picture.has_value());
    EXPECT_EQ(boxes.seen.size(), 1);

    window.view.calls.clear();
    o->FileName = "\\Pics\\bad.bmp";
    o->HoverFileName.clear();
    model.ApplyObjectFiles(*o);
    EXPECT_FALSE(o->Picture.has_value());
    // The first clear comes before the load, the second is the null image of the failed one. The
    // picture from the pass before is dropped from the object too.
    EXPECT_EQ(window.view.calls, QStringList({"clear", "clear"}));
}

// The file is missing in every row, so the box counts tell which kinds look for it. In the
// designer that is only the clip. In the player a page is opened without a check, a document is
// handed on in spite of its box, and the media player and the slide show get their slider or
// button pictures but are not told to open anything.
TEST_F(ObjectFiles, DesignerLoadsNoPageDocumentOrMedia) {
    const struct {
        quint8 kind;
        QStringList designer, player;
        int designerBoxes, playerBoxes;
    } cases[] = {
        {kHtml, {}, {"navigate"}, 0, 0},
        {kRtf, {}, {"document"}, 0, 1},
        {kMediaPlayer, {}, {"trackBar"}, 0, 1},
        {kAvi, {"clip"}, {"clip"}, 1, 1},
        {kSlideShow, {"slideButtons"}, {"slideButtons"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(KindDisplayName(c.kind).toStdString());
        for (bool designer : {true, false}) {
            // Set before the files are applied, since the same call behaves differently in the two
            // modes.
            model.DesignerMode = designer;
            window.view.calls.clear();
            boxes.seen.clear();
            auto o = object(c.kind);
            o->FileName = "\\missing.file";
            model.ApplyObjectFiles(*o);
            EXPECT_EQ(window.view.calls, designer ? c.designer : c.player) << designer;
            EXPECT_EQ(boxes.seen.size(), designer ? c.designerBoxes : c.playerBoxes) << designer;
        }
    }
}

TEST_F(ObjectFiles, MenuIconFallsBackToTheDiscIcon) {
    // With neither an icon named in the menu nor one on the disc, the path is empty.
    EXPECT_EQ(model.menuIconPath(), "");
    QFile ico(disc.path() + "/autorun.ICO");
    ASSERT_TRUE(ico.open(QIODevice::WriteOnly));
    ico.close();
    // The named icon does not exist, so the disc's own one is used, found in spite of its capital
    // letters. That file is empty, so what counts here is that it exists, not what it holds.
    model.MenuData.IconFile = "\\none.ico";
    EXPECT_EQ(model.menuIconPath(), disc.path() + "/autorun.ICO");
    // A named file that exists comes before the disc icon, even with the extension .bmp.
    model.MenuData.IconFile = "\\Pics\\good.bmp";
    EXPECT_EQ(model.menuIconPath(), disc.path() + "/Pics/good.bmp");
}
