// The rules behind the object manager, the dialogs, the colour picker, the
// object list and the wizard, as tables without a screen.
#include "launchdeck/designer/objectrules.h"
#include "playerfixture.h"

#include <gtest/gtest.h>

using namespace kva;
using namespace kva::launchdeck;
using kva::launchdeck::test::Boxes;

namespace {

// A menu with one object of each kind, the label linked to a web page.
MenuModel menuOfEveryKind() {
    MenuModel m;
    for (quint8 k = 0; k < 8; ++k) {
        auto o = NewObject(k);
        o->Selected = false;
        o->Left = 10 + k, o->Top = 20, o->Width = 100, o->Height = 30;
        m.MenuData.Objects.push_back(std::move(o));
    }
    auto& label = *m.MenuData.Objects[0];
    label.Caption = "Start";
    label.Color = 0x00FFFFFF;
    label.Link.Action = 2;
    label.Link.Target = "https://example.com/";
    auto& image = *m.MenuData.Objects[2];
    image.Center = image.Stretch = true;
    m.MenuData.Objects[7]->Interval = 2500;
    return m;
}

QStringList names(const std::vector<PropertyRow>& rows) {
    QStringList l;
    for (const auto& r : rows) l << r.name;
    return l;
}

QStringList disabled(const std::vector<PropertyRow>& rows) {
    QStringList l;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].used) l << QString::number(i + 1);
    return l;
}

} // namespace

TEST(ObjectRows, EachKindHasItsRowsAndValues) {
    MenuModel m = menuOfEveryKind();
    const auto& o = m.MenuData.Objects;
    const QStringList link = {"Click Action", "File, URL or Email", "Parameter(s)", "StartDirectory", "Close"};
    const QStringList bounds = {"Left", "Top", "Width", "Height"};
    struct Case { int index; QStringList rows; };
    const Case cases[] = {
        {0, QStringList{"Caption", "Alignment", "Layout", "BackColor", "Font", "HotTrackFont", "Transparent"} + bounds + link},
        {1, QStringList{"Caption", "Layout", "Font", "HotTrackFont", "Bitmap", "HotTrackBitmap", "Margin", "Spacing", "Flat",
                        "Transparent"} + bounds + link},
        {2, QStringList{"DisplayStyle", "Image", "HotTrackImage", "Transparent"} + bounds + link},
        {3, QStringList{"AVI File"} + bounds},
        {4, QStringList{"HTML File"} + bounds},
        {5, QStringList{"RTF File"} + bounds},
        {6, QStringList{"FileName", "Play", "Repeat", "Control Bar"} + bounds},
        {7, QStringList{"Folder", "DisplayStyle", "Interval", "Slide Show", "Repeat", "Control Bar"} + bounds},
    };
    for (const Case& c : cases) {
        const auto rows = ObjectRows(*o[size_t(c.index)]);
        EXPECT_EQ(names(rows), c.rows) << c.index;
        EXPECT_EQ(rows[size_t(FirstBoundsRow(c.index + 1, m) - 1)].name, "Left") << c.index;
        if (const int a = FirstLinkRow(c.index + 1, m)) { EXPECT_EQ(rows[size_t(a - 1)].name, "Click Action"); }
    }
    const auto label = ObjectRows(*o[0]);
    EXPECT_EQ(label[0].value, "Start");
    EXPECT_EQ(label[3].value, "White");
    EXPECT_EQ(label[3].editor, RowEditor::Dialog);
    EXPECT_EQ(label[7].value, "10");
    EXPECT_EQ(label[11].value, "OpenURL");
    // An OpenURL link: parameters and start directory do not apply.
    EXPECT_EQ(disabled(label), QStringList({"14", "15"}));
    EXPECT_EQ(label[12].editor, RowEditor::Text);
    EXPECT_EQ(ObjectRows(*o[2])[0].value, "Center");       // centred and stretched
    EXPECT_EQ(ObjectRows(*o[7])[2].value, "2");            // 2500 ms
    EXPECT_EQ(ObjectRows(*o[1])[6].value, "-1");           // the margin
    EXPECT_EQ(ObjectRows(*o[0])[1].choices, QStringList({"Left", "Center", "Right"}));

    const auto form = FormRows(m, QRect(5, 6, 600, 420));
    EXPECT_EQ(names(form), QStringList({"General Settings", "Left", "Top", "Width", "Height", "Start Action",
                                        "File, URL or Email", "Parameter(s)", "StartDirectory", "Close"}));
    EXPECT_EQ(form[0].value, "Properties");
    EXPECT_EQ(form[3].value, "600");
    EXPECT_EQ(disabled(form), QStringList({"2", "3", "7", "8", "9", "10"}));
}

TEST(ObjectRows, SpeechShowsItsKeywordButIsNotOffered) {
    AutoObjectType o;
    o.Link.Action = 8;
    o.Link.Target = "hello";
    const auto rows = ObjectRows(o);
    EXPECT_EQ(rows[11].value, "Speech");
    EXPECT_EQ(rows[12].editor, RowEditor::TextDialog);
    EXPECT_EQ(disabled(rows), QStringList({"14", "15", "16"}));
    EXPECT_FALSE(rows[11].choices.contains("Speech"));
    EXPECT_EQ(rows[11].choices.size(), 8);
    o.Link.Action = 0x81; // the top bit is ignored
    EXPECT_EQ(ActionKeyword(o.Link.Action), "OpenFile");
    EXPECT_EQ(ActionKeyword(40), "None");
    EXPECT_EQ(ActionFromKeyword("Speech"), 8);
    EXPECT_EQ(ActionFromKeyword("openfile"), 0);
}

TEST(ObjectRows, LinkRowUsedTable) {
    // Offsets 1 to 4 per action: target, parameters, start folder, close.
    const char* expected[] = {"----", "TTTT", "T--T", "T--T", "T---", "T--T", "---T", "----", "T---"};
    for (quint8 a = 0; a <= 8; ++a) {
        TCommand link;
        link.Action = a;
        QString got;
        for (int off = 1; off <= 4; ++off) got += LinkRowUsed(12, 12 + off, link) ? 'T' : '-';
        EXPECT_EQ(got, expected[a]) << int(a);
        EXPECT_TRUE(LinkRowUsed(12, 12, link));
    }
}

TEST(ObjectRows, StatusAndEntryForSelection) {
    MenuModel m = menuOfEveryKind();
    auto& o = m.MenuData.Objects;
    EXPECT_EQ(EntryForSelection(o), 0);
    EXPECT_EQ(ObjectManagerStatus(0, 8), "Form, Splash Screen and Start Action");
    o[1]->Selected = true;
    EXPECT_EQ(EntryForSelection(o), 2);
    EXPECT_EQ(ObjectManagerStatus(2, 5), "Object 2 / 5");
    o[4]->Selected = true;
    EXPECT_EQ(EntryForSelection(o), -1);
    EXPECT_EQ(ObjectManagerStatus(-1, 8), "Multi- Selected");
}

TEST(ObjectRows, ColourNames) {
    const struct { qint32 v; const char* name; } cases[] = {
        {0x00FFFFFF, "White"}, {0x000000FF, "Red"}, {0x00800000, "Navy"}, {0x00C0DCC0, "Money Green"},
        {qint32(0xFF00000F), "Button Face"}, {qint32(0x8000000F), "Button Face"}, {qint32(0xFF000018), "Tip Background"},
        {0x00123456, "Custom"}, {qint32(0x80000042), "Custom"}, {qint32(0xFF000042), "Custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorName(c.v), c.name) << c.v;
}

TEST(RowEditing, Parsers) {
    Boxes boxes;
    const struct { const char* text; std::optional<qint32> coordinate, size; } cases[] = {
        {" 12", 12, 12}, {"12 ", {}, {}}, {"$10", 16, 16}, {"0x10", 16, 16}, {"X1f", 31, 31}, {"+7", 7, 7},
        {"abc", {}, {}}, {"-5", -5, {}}, {"40000", 32000, 32000}, {"-40000", -32000, {}}, {"", {}, {}},
        {"0100", 100, 100}, {"99999999999", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCoordinate(c.text), c.coordinate) << c.text;
        EXPECT_EQ(ParseSize(c.text), c.size) << c.text;
    }
    ParseCoordinate("abc");
    EXPECT_EQ(boxes.seen.last(), "Information: \"abc\" is not a valid value.");
}

TEST(RowEditing, FolderPartAndTypedFiles) {
    const struct { const char* target, *folder; } cases[] = {
        {"\\setup\\setup.exe", "\\setup"}, {"\\setup.exe", "\\"}, {"setup.exe", ""}, {"C:\\setup.exe", "C:\\"},
        {"\\\\server\\a.exe", "\\\\server"}, {"a\\\\b", "a\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderPartOfTarget(c.target), c.folder) << c.target;

    QString field = "\\old.bmp";
    EXPECT_FALSE(ApplyTypedFile(field, "\\old.bmp"));
    EXPECT_TRUE(ApplyTypedFile(field, "pics\\a.bmp"));
    EXPECT_EQ(field, "\\pics\\a.bmp");
    EXPECT_TRUE(ApplyTypedFile(field, ""));
    EXPECT_EQ(field, "");
}

TEST(RowEditing, LinkRows) {
    Boxes boxes;
    TCommand link;
    link.Action = 1;
    link.Target = "\\a.exe";
    link.Parameters = "-x";
    link.StartFolder = "\\";
    SetCloseFlag(link.CloseFlag, true);
    const TCommand before = link;

    // The action: fields and close flag cleared.
    auto e = ApplyLinkRow(link, false, 0, "OpenURL");
    EXPECT_TRUE(e.actionChanged && e.marked);
    EXPECT_EQ(link.Action, 2);
    EXPECT_TRUE(link.Target.isEmpty() && link.Parameters.isEmpty() && link.StartFolder.isEmpty());
    EXPECT_FALSE(IsCloseFlagSet(link));
    EXPECT_EQ(link.ShowMode, before.ShowMode);

    // OpenFile: the target also sets the start folder.
    ApplyLinkRow(link, false, 0, "OpenFile");
    e = ApplyLinkRow(link, false, 1, "\\setup\\setup.exe");
    EXPECT_EQ(link.StartFolder, "\\setup");
    EXPECT_EQ(e.folderCell, QString("\\setup"));

    // The start link refuses AutoRun.exe in any case; a button's stores it.
    TCommand start = link;
    for (const char* t : {"autorun.EXE", "\\AUTORUN.exe"}) {
        e = ApplyLinkRow(start, true, 1, t);
        EXPECT_TRUE(e.refused);
        EXPECT_FALSE(e.marked);
        EXPECT_EQ(start.Target, "\\setup\\setup.exe");
    }
    EXPECT_EQ(boxes.seen.last(), "Information: The value can not be \"AutoRun.exe\"");
    e = ApplyLinkRow(link, false, 1, "autorun.EXE");
    EXPECT_FALSE(e.refused);
    EXPECT_EQ(link.Target, "autorun.EXE");

    ApplyLinkRow(link, false, 4, "True");
    EXPECT_TRUE(IsCloseFlagSet(link));
    ApplyLinkRow(link, false, 4, "true");
    EXPECT_FALSE(IsCloseFlagSet(link));
}

TEST(DialogRules, Ampersands) {
    const struct { const char* in, *escaped; } esc[] = {{"a&b", "a&&b"}, {"&", "&&"}, {"", ""}};
    for (const auto& c : esc) EXPECT_EQ(EscapeAmpersands(c.in), c.escaped);
    const struct { const char* in, *plain; } unesc[] = {{"a&&b", "a&b"}, {"&&&", "&&"}, {"a&b", "a&b"}, {"&&&&", "&&"}};
    for (const auto& c : unesc) EXPECT_EQ(UnescapeAmpersands(c.in), c.plain) << c.in;
    EXPECT_EQ(UnescapeAmpersands(EscapeAmpersands("x & y")), "x & y");
}

TEST(DialogRules, LinkEditorLoadAndStore) {
    TCommand link;
    link.Action = 8;
    link.ShowMode = 3;
    EXPECT_EQ(LoadLinkFields(link).action, -1); // no item
    EXPECT_EQ(LinkFieldsEnabled(-1), (std::array<bool, 5>{false, false, false, false, false}));
    EXPECT_EQ(LinkFieldsEnabled(1), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(LinkFieldsEnabled(4), (std::array<bool, 5>{true, false, false, true, false}));

    LinkFields f;
    f.action = 1;
    f.target = " setup\\a.exe ";
    f.startFolder = "setup";
    f.parameters = " -q ";
    f.close = true;
    StoreLinkFields(f, link);
    EXPECT_EQ(link.Target, "\\setup\\a.exe");
    EXPECT_EQ(link.StartFolder, "\\setup");
    EXPECT_EQ(link.Parameters, "-q");
    EXPECT_EQ(link.CloseFlag, "C");
    EXPECT_EQ(link.ShowMode, 3);
    f.action = 2;
    f.target = " www.example.com ";
    f.close = false;
    StoreLinkFields(f, link);
    EXPECT_EQ(link.Target, "www.example.com");
    EXPECT_EQ(link.CloseFlag, "N");
}

TEST(DialogRules, GeneralSettingsStoring) {
    MenuModel m;
    m.MenuSettings.FullScreen.LogoImageTransparent = 1;
    m.MenuData.Window.Position = 6; // some other placement
    GeneralFields f = LoadGeneralFields(m);
    EXPECT_EQ(f.placement, 0);
    f.icon = " disc.ico ";
    f.music = "";
    f.splashImage = "  ";
    f.splashSound = " s.wav ";
    f.fullScreen.LogoImage = " logo.bmp ";
    f.fullScreen.LogoImageTransparent = 0;
    StoreGeneralFields(f, m);
    EXPECT_EQ(m.MenuData.IconFile, "\\disc.ico");
    EXPECT_EQ(m.MenuData.StartMusic, "");
    EXPECT_FALSE(m.MenuData.SplashEnabled);
    EXPECT_EQ(m.MenuData.SplashSound, "s.wav");
    EXPECT_EQ(m.MenuSettings.FullScreen.LogoImage, " logo.bmp ");
    EXPECT_EQ(m.MenuSettings.FullScreen.LogoImageTransparent, 1);
    EXPECT_EQ(m.MenuData.Window.Position, 4); // centred once confirmed
    f.splashImage = " pics\\s.bmp ";
    f.placement = 1;
    StoreGeneralFields(f, m);
    EXPECT_TRUE(m.MenuData.SplashEnabled);
    EXPECT_EQ(m.MenuData.SplashImage, "pics\\s.bmp");
    EXPECT_EQ(m.MenuData.Window.Position, 0);
    EXPECT_EQ(LoadGeneralFields(m).placement, 1);

    // A list that shows no item for a stored value keeps that value.
    m.MenuData.GradientStyle = 12;
    m.MenuSettings.Security.When = 7;
    f = LoadGeneralFields(m);
    f.gradientStyle = -1;
    f.security.When = -1;
    f.panel.BevelInner = quint8(-1);
    StoreGeneralFields(f, m);
    EXPECT_EQ(m.MenuData.GradientStyle, 12);
    EXPECT_EQ(m.MenuSettings.Security.When, 7);
    EXPECT_EQ(m.MenuData.Panel.BevelInner, 0);
}

TEST(DialogRules, ImageDisplayType) {
    AutoObjectType o;
    o.Kind = kImage;
    o.Center = o.Stretch = true;
    EXPECT_EQ(ImageDisplayIndex(o), 1);
    SetImageDisplayIndex(o, ImageDisplayIndex(o));
    EXPECT_TRUE(o.Center);
    EXPECT_FALSE(o.Stretch || o.AutoSize);
}

TEST(ObjectList, Describe) {
    AutoObjectType exitLabel;
    exitLabel.Caption = "Bye";
    exitLabel.Link.Action = 7;
    EXPECT_EQ(DescribeObjectItem(exitLabel), (std::array<QString, 3>{"Label", "Exit", "Caption: Bye"}));
    AutoObjectType image;
    image.Kind = kImage;
    image.FileName = "\\a.bmp";
    EXPECT_EQ(DescribeObjectItem(image), (std::array<QString, 3>{"Image", "None", "File: \\a.bmp | "}));
    AutoObjectType button;
    button.Kind = kButton;
    button.Caption = "Home";
    button.Link.Action = 2;
    button.Link.Target = "https://www.example.com/";
    EXPECT_EQ(DescribeObjectItem(button),
              (std::array<QString, 3>{"Button", "Open URL: https://www.example.com/", "Caption: Home"}));
    AutoObjectType slides;
    slides.Kind = kSlideShow;
    slides.FileName = "\\pics";
    slides.Link.Action = 40;
    EXPECT_EQ(DescribeObjectItem(slides), (std::array<QString, 3>{"SlideShow", "", "Folder: \\pics"}));
    EXPECT_EQ(ObjectCountText(0), " 0 Object(s)");
    EXPECT_EQ(DiscRootName("/tmp/x/disc"), "disc");
    EXPECT_EQ(DiscRootName("/"), "/");
}

TEST(Wizard, CreatesTheStandardObjects) {
    MenuModel m = menuOfEveryKind();
    auto rows = DefaultWizardRows();
    GridSettings grid;
    grid.SnapToGrid = false;
    CreateWizardObjects(m, rows, false, grid);
    auto& o = m.MenuData.Objects;
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(QPoint(o[0]->Left, o[0]->Top), QPoint(20, 20));
    EXPECT_EQ(QPoint(o[1]->Left, o[1]->Top), QPoint(20, 70));
    EXPECT_EQ(o[0]->Caption, "瀏覽本片光碟");
    EXPECT_EQ(o[0]->Link.Action, 6);
    EXPECT_EQ(o[1]->Link.Action, 7);
    for (const auto& x : o) {
        EXPECT_EQ(x->ControlFont.color, 0x00FFFFFF);
        EXPECT_EQ(x->HoverFont.color, 0x0000FFFF);
        EXPECT_FALSE(IsCloseFlagSet(x->Link));
    }
    EXPECT_TRUE(m.Modified);
    EXPECT_EQ(rows[2].target.left(8), "support@"); // the placeholder mail address
    EXPECT_FALSE(rows[3].target.startsWith('\\'));

    grid.SnapToGrid = true;
    CreateWizardObjects(m, rows, false, grid);
    ASSERT_EQ(o.size(), 2u); // a second press leaves one set
    EXPECT_EQ(QPoint(o[1]->Left, o[1]->Top), QPoint(24, 72));

    // Unticked rows leave no gap; "Readme.txt" gets its backslash even unticked.
    rows = DefaultWizardRows();
    rows[0].target = "Readme.txt";
    rows[1].ticked = rows[4].ticked = true;
    rows[4].caption = "A&B";
    grid.SnapToGrid = false;
    CreateWizardObjects(m, rows, true, grid);
    EXPECT_EQ(rows[0].target, "\\Readme.txt");
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[2]->Top, 120);
    EXPECT_EQ(o[1]->Caption, "A&B");
    EXPECT_EQ(o[0]->Kind, kButton);
    EXPECT_EQ(o[0]->ControlFont, NewObject(kButton)->ControlFont); // buttons keep their fonts

    rows = DefaultWizardRows();
    for (auto& r : rows) r.ticked = false;
    CreateWizardObjects(m, rows, false, grid);
    EXPECT_TRUE(o.empty());
}

TEST(Palette, FindsAndPicks) {
    const QImage p = PaletteImage();
    ASSERT_EQ(p.size(), QSize(209, 187));
    EXPECT_EQ(p.pixel(0, 0), qRgb(212, 208, 200));
    EXPECT_EQ(FindColourInPalette(p, 0x00FFFFFF)->kind, PaletteSpot::White);
    EXPECT_EQ(FindColourInPalette(p, 0)->kind, PaletteSpot::Black);
    // 000080 (red 0, green 0, blue 0x80) is in rows 0 and 1: the upper one wins.
    const auto navy = FindColourInPalette(p, 0x00800000);
    ASSERT_TRUE(navy);
    EXPECT_EQ(navy->at.y(), 6);
    EXPECT_EQ(p.pixel(navy->at), qRgb(0, 0, 0x80));
    EXPECT_EQ(FindColourInPalette(p, 0x00008000)->at.y(), 127); // 008000 in rows 11 and 12
    EXPECT_FALSE(FindColourInPalette(p, 0x00C8D0D4));          // the background
    EXPECT_FALSE(FindColourInPalette(p, qint32(0xFF00000F)));   // a system colour
    EXPECT_FALSE(FindColourInPalette(p, 0x00123456));
    const auto grey = FindColourInPalette(p, 0x00C0C0C0);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->at.y(), 176);
    // Every table colour is found where it is drawn.
    for (int y : {6, 72, 138, 163})
        for (int x = 0; x < p.width(); ++x) {
            const QRgb c = p.pixel(x, y);
            if (c == p.pixel(0, 0) || c == qRgb(255, 255, 255) || c == qRgb(0, 0, 0)) continue;
            const auto s = FindColourInPalette(p, qint32(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16));
            ASSERT_TRUE(s);
            EXPECT_EQ(p.pixel(s->at), c);
        }

    // Clicks on the line between rows 6 (to y 76) and 7 (from y 79).
    EXPECT_EQ(PaletteClickColour(p, {40, 78}), PaletteClickColour(p, {40, 79}));
    EXPECT_EQ(PaletteClickColour(p, {40, 77}), PaletteClickColour(p, {40, 76}));
    EXPECT_NE(PaletteClickColour(p, {40, 77}), PaletteClickColour(p, {40, 79}));
    EXPECT_FALSE(PaletteClickColour(p, {2, 2}));
    EXPECT_EQ(ColourHex(0x000000FF), "000000FF");
    EXPECT_EQ(ColourHex(qint32(0xFF00000F)), "FF00000F");
}
