// The object manager wired to the surface, the settings, link, property and
// colour dialogs answered in process, the object list's browser on a
// temporary disc folder, and the wizard's pages and objects.
#include "launchdeck/designer/browse.h"
#include "launchdeck/designer/colourpicker.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/inspector.h"
#include "launchdeck/designer/mainform.h"
#include "launchdeck/designer/objectmanager.h"
#include "launchdeck/designer/settingsforms.h"
#include "launchdeck/designer/wizard.h"
#include "launchdeck/player/autorunform.h"
#include "playerfixture.h"
#include "tests/support/modal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kva;
using namespace kva::launchdeck;
using kva::launchdeck::test::Boxes;
using kva::launchdeck::test::Recorder;

namespace {

// A designer started on a temporary disc folder, its platform dialogs
// answered by the test.
struct FormsDesigner {
    // Declared first and so destroyed last: the folder outlives the model and the forms that work
    // in it.
    QTemporaryDir tmp;
    QString bin, disc;
    MenuModel model;
    // Like model, declared before main because the main form is built on both and must not outlive
    // them.
    Recorder desktop;
    std::unique_ptr<TMainForm> main;
    QString nextFile, nextFolder; // what the file and folder dialogs answer
    // Copied when the object is created, before the constructor body replaces the entries, so the
    // destructor can put the former dialogs back.
    DesignerDialogs saved = designerDialogs();
    // Passing false leaves out the five Wizard texts, which gives the state needed to test a
    // failed opening of the wizard.
    explicit FormsDesigner(bool wizardFiles = true) {
        bin = tmp.path() + "/bin";
        disc = tmp.path() + "/disc";
        QDir().mkpath(bin);
        QDir().mkpath(disc);
        // The built program and its wizard texts come from the folder named by this environment
        // variable. The program is linked and the texts are copied into the temporary bin folder.
        const QString built = qEnvironmentVariable("KVA_BIN_DIR");
        QFile::link(built + "/Launchdeck", bin + "/Launchdeck");
        if (wizardFiles)
            for (int n = 1; n <= 5; ++n) QFile::copy(built + QString("/Wizard%1.rtf").arg(n), bin + QString("/Wizard%1.rtf").arg(n));
        model.OwnProgramPath = bin + "/Launchdeck";
        model.DiscFolder = disc;
        main = std::make_unique<TMainForm>(model, desktop);
        // An empty answer stands for a cancelled folder choice, so no dialog blocks the test.
        main->chooseFolder = [](const QString&) { return QString(); };
        // An interval of one hour keeps the timer from firing in the middle of a test.
        main->Timer1->setInterval(3600 * 1000);
        // The dialog table is shared by the process and this lambda holds a pointer to the
        // fixture. It reads nextFile when called, so a test can change the answer between two
        // clicks.
        designerDialogs().openFile = [this](const QString&, const QString&, const QString&) { return nextFile; };
        designerDialogs().chooseFolder = [this](const QString&, const QString&) { return nextFolder; };
        designerDialogs().chooseFont = [](FontValue& f) {
            f.name = "Serif";
            return true;
        };
        // Colours carry red in the lowest byte and blue in the third, so this is pure red.
        designerDialogs().chooseColour = [](qint32& c) {
            c = 0x000000FF;
            return true;
        };
        main->show();
        main->FormShow();
    }
    ~FormsDesigner() {
        // Put back first, because the lambdas in the table point to this object and must not be
        // reachable once it is gone.
        designerDialogs() = saved;
        main->CloseAllowed = true;
        main.reset();
    }
    TEditForm& edit() { return *main->EditForm; }
    TPropertyForm& om() { return *main->PropertyForm; }
    ObjectList& objects() { return model.MenuData.Objects; }
    // One object of each kind, none selected; then the manager is reloaded.
    void everyKind() {
        // Kind and index agree, so objects()[0] is the label and objects()[7] the slide show. Left
        // runs from 10 to 150 in steps of 20 with a width of 60: neighbours overlap, and x below
        // 30 belongs to the first object alone.
        for (quint8 k = 0; k < 8; ++k) {
            auto o = NewObject(k);
            o->Left = 10 + 20 * k, o->Top = 100, o->Width = 60, o->Height = 30;
            objects().push_back(std::move(o));
        }
        model.NumberObjects();
        SelectAll(objects(), false);
        // Objects were put into the model directly, so the surface and then the manager's list
        // have to be rebuilt from it. Modified is cleared last, so that a test sees just its own
        // changes.
        edit().RebuildControls();
        main->ReloadObjectManager();
        model.Modified = false;
    }
    // Entry 0 is the form and entry n is object n - 1. The handler is called by hand because a
    // change of index made by code is not a user's choice to QComboBox, which sends no activated
    // signal for it.
    void choose(int entry) {
        om().ComboBox1->setCurrentIndex(entry);
        om().ComboBox1Change();
    }
};

} // namespace

TEST(ObjectManager, FollowsAndDrivesTheSurface) {
    FormsDesigner d;
    EXPECT_TRUE(d.om().isVisible());
    EXPECT_EQ(d.om().ComboBox1->count(), 1);
    EXPECT_EQ(d.om().StatusBar1->currentMessage(), "Form, Splash Screen and Start Action");
    d.everyKind();
    // Eight objects plus the entry for the form.
    ASSERT_EQ(d.om().ComboBox1->count(), 9);
    EXPECT_EQ(d.om().ComboBox1->itemText(8), "SlideShow");

    // Choosing entry 2 selects that object alone.
    d.objects()[4]->Selected = true;
    d.choose(2);
    // The earlier selection of object 4 must be gone and index 1, which is entry 2, selected
    // instead.
    for (size_t i = 0; i < d.objects().size(); ++i) EXPECT_EQ(d.objects()[i]->Selected, i == 1) << i;
    EXPECT_EQ(d.om().StatusBar1->currentMessage(), "Object 2 / 8");
    EXPECT_EQ(d.om().cell(1), d.objects()[1]->Caption);
    // cell() counts rows from 1 while the table's items count from 0, so cell(1) and item(0, 0)
    // are the same row; column 0 holds the name and column 1 the value.
    EXPECT_EQ(d.om().ValueEdit->item(0, 0)->text(), "Caption");

    // A band over several objects hides the grid; a click on one brings its rows.
    d.edit().pressAt({5, 90}, Qt::LeftButton, {});
    // The band runs from (5, 90) to (300, 140) and so encloses all eight objects, which end at x =
    // 210 and y = 130.
    d.edit().moveTo({300, 140}, Qt::LeftButton);
    d.edit().releaseAt({300, 140}, Qt::LeftButton, {});
    // -1 means that no single entry fits the selection.
    EXPECT_EQ(d.om().entry(), -1);
    EXPECT_TRUE(d.om().ValueEdit->isHidden());
    EXPECT_EQ(d.om().StatusBar1->currentMessage(), "Multi- Selected");
    // A click at (500, 400) hits no object, which clears the selection and brings the manager back
    // to the form's entry.
    d.edit().pressAt({500, 400}, Qt::LeftButton, {});
    d.edit().releaseAt({500, 400}, Qt::LeftButton, {});
    EXPECT_EQ(d.om().entry(), 0);
    // At x = 15 only the first object is hit, as the second begins at 30.
    d.edit().pressAt({15, 110}, Qt::LeftButton, {});
    d.edit().releaseAt({15, 110}, Qt::LeftButton, {});
    EXPECT_EQ(d.om().entry(), 1);
    EXPECT_FALSE(d.om().ValueEdit->isHidden());

    // Adding an object reloads the list with the new one chosen.
    d.edit().AddObject(kImage, 300, 300);
    // Nine objects and the form's entry.
    EXPECT_EQ(d.om().ComboBox1->count(), 10);
    EXPECT_EQ(d.om().ComboBox1->currentText(), "Image");
}

TEST(ObjectManager, LinkRowsFollowTheAction) {
    FormsDesigner d;
    Boxes boxes;
    d.everyKind();
    AutoObjectType& label = *d.objects()[0];
    // The link is filled in before the entry is chosen, because choosing is what loads the rows.
    // Action 1 reads as "OpenFile" and 2 as "OpenURL".
    label.Link.Action = 1;
    label.Link.Target = "\\a.exe";
    label.Link.Parameters = "-x";
    SetCloseFlag(label.Link.CloseFlag, true);
    d.choose(1);
    EXPECT_EQ(d.om().cell(12), "OpenFile");
    // Item 13 counts from 0 and is therefore row 14, the parameters, which can be edited for
    // OpenFile but not for OpenURL.
    EXPECT_TRUE(d.om().ValueEdit->item(13, 1)->flags() & Qt::ItemIsEditable);

    d.om().typeInto(12, "OpenURL");
    EXPECT_EQ(label.Link.Action, 2);
    // A change of action empties the target, the parameters and the start folder and takes the
    // close flag away, so nothing meant for the old action is carried into the new one.
    EXPECT_EQ(label.Link.Target, "");
    EXPECT_FALSE(IsCloseFlagSet(label.Link));
    EXPECT_EQ(QStringList({d.om().cell(13), d.om().cell(14), d.om().cell(15), d.om().cell(16)}),
              QStringList({"", "", "", "False"}));
    EXPECT_FALSE(d.om().rowInfo(14).used);
    EXPECT_FALSE(d.om().rowInfo(15).used);
    EXPECT_FALSE(d.om().ValueEdit->item(13, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(d.om().rowInfo(16).used);
    EXPECT_TRUE(d.model.Modified);

    // OpenFile: each keystroke stores the target and its folder part.
    d.om().typeInto(12, "OpenFile");
    // A half-typed path comes first, to show that the folder part follows later input and is not
    // fixed by the first.
    d.om().typeInto(13, "\\setup\\s");
    d.om().typeInto(13, "\\setup\\setup.exe");
    EXPECT_EQ(label.Link.StartFolder, "\\setup");
    EXPECT_EQ(d.om().cell(15), "\\setup");

    // A Speech link: its keyword, a button on the target, three rows disabled.
    label.Link.Action = 8;
    // The action was changed in the model behind the grid's back, so the rows have to be refreshed
    // before they are read.
    d.om().RefreshObjectRows();
    EXPECT_EQ(d.om().cell(12), "Speech");
    EXPECT_EQ(d.om().rowInfo(13).editor, RowEditor::TextDialog);
    EXPECT_FALSE(d.om().rowInfo(14).used || d.om().rowInfo(15).used || d.om().rowInfo(16).used);
    // An existing Speech link is displayed by its keyword, but the list does not offer it as a
    // choice.
    EXPECT_FALSE(d.om().rowInfo(12).choices.contains("Speech"));

    // The start link refuses AutoRun.exe, typed or picked; a button stores it.
    d.model.MenuData.StartLink.Action = 1;
    d.model.MenuData.StartLink.Target = "\\go.exe";
    d.choose(0);
    // The spelling differs from AutoRun.exe in case, so the comparison has to ignore case. The
    // cell goes back to the stored target after the refusal.
    d.om().typeInto(7, "autorun.EXE");
    EXPECT_EQ(d.om().cell(7), "\\go.exe");
    EXPECT_EQ(d.model.MenuData.StartLink.Target, "\\go.exe");
    EXPECT_EQ(boxes.seen.last(), "Information: The value can not be \"AutoRun.exe\"");
    d.nextFile = d.disc + "/AutoRun.exe";
    d.om().ValueEditEditButtonClick(7);
    EXPECT_EQ(d.om().cell(7), "\\go.exe");
    // The picked file is refused with a message of its own, the second one so far.
    EXPECT_EQ(boxes.seen.size(), 2);
    d.nextFile = d.disc + "/docs/x.exe";
    d.om().ValueEditEditButtonClick(7);
    // A picked file is stored from the disc folder's root with backslashes: docs/x.exe on the disc
    // becomes \docs\x.exe, and its start folder \docs.
    EXPECT_EQ(d.model.MenuData.StartLink.Target, "\\docs\\x.exe");
    EXPECT_EQ(d.model.MenuData.StartLink.StartFolder, "\\docs");
    d.nextFile = d.tmp.path() + "/outside.exe";
    d.om().ValueEditEditButtonClick(7);
    // A file outside the disc folder changes nothing; the target of the last valid choice stays.
    EXPECT_EQ(d.model.MenuData.StartLink.Target, "\\docs\\x.exe");
    EXPECT_TRUE(boxes.seen.last().endsWith("Selected file should be in \"" + d.disc + "\" directory or its subdirectory directory"));

    d.choose(2);
    d.om().typeInto(15, "OpenFile");
    d.om().typeInto(16, "autorun.EXE");
    // The ban on AutoRun.exe holds for the start link; an object's link takes the same name and
    // keeps it as typed. This kind of object has its action at row 15 and target at row 16, not at
    // 12 and 13 as the label does.
    EXPECT_EQ(d.objects()[1]->Link.Target, "autorun.EXE");
}

TEST(ObjectManager, NumbersFilesAndTheFormsWidth) {
    FormsDesigner d;
    Boxes boxes;
    d.everyKind();
    AutoObjectType& label = *d.objects()[0];
    d.choose(1);
    // The stored value is the surface's after it kept the object inside the
    // menu window (-5 and 32000 come back in); the cell keeps what was applied.
    struct Case { int row; const char* text; qint32 AutoObjectType::*field; qint32 stored; const char* cell; bool box, marks; };
    // The rows build on each other. "0100" does not mark the menu because Top is still 100, while
    // " 12" is read without its space and does. "40000" is first cut to 32000, which the cell
    // shows, and the surface then holds the object 5 pixels inside the panel's right edge.
    const Case cases[] = {
        {8, "abc", &AutoObjectType::Left, 10, "10", true, false},
        {10, "-5", &AutoObjectType::Width, 60, "60", true, false},
        {9, "0100", &AutoObjectType::Top, 100, "0100", false, false},
        {9, " 12", &AutoObjectType::Top, 12, "12", false, true},
        {8, "-5", &AutoObjectType::Left, 0, "-5", false, true},
        {8, "40000", &AutoObjectType::Left, d.edit().Panel1->width() - 5, "32000", false, true},
    };
    for (const Case& c : cases) {
        const qsizetype before = boxes.seen.size();
        // Cleared for every case, so that marks tells whether this input alone changed the menu.
        d.model.Modified = false;
        d.om().typeInto(c.row, c.text);
        // A value is settled when the row is left, so cell, field and messages are read after
        // that.
        d.om().leave(c.row);
        EXPECT_EQ(label.*c.field, c.stored) << c.text;
        EXPECT_EQ(d.om().cell(c.row), c.cell) << c.text;
        EXPECT_EQ(boxes.seen.size() > before, c.box) << c.text;
        EXPECT_EQ(d.model.Modified, c.marks) << c.text;
    }
    EXPECT_EQ(boxes.seen.first(), "Information: \"abc\" is not a valid value.");

    d.om().typeInto(2, "Center");
    EXPECT_EQ(label.Alignment, 2);

    // A typed picture name is stored from the disc folder's root.
    d.choose(2);
    d.om().typeInto(5, "pics\\a.bmp");
    // Leaving the row adds the leading backslash to both the cell and the stored name.
    d.om().leave(5);
    EXPECT_EQ(d.objects()[1]->GlyphFile, "\\pics\\a.bmp");
    EXPECT_EQ(d.om().cell(5), "\\pics\\a.bmp");

    // Slide intervals in seconds.
    d.choose(8);
    EXPECT_EQ(d.om().cell(3), "1");
    d.om().typeInto(3, "5");
    d.om().leave(3);
    // The cell is in seconds and the field in milliseconds, so 5 becomes 5000.
    EXPECT_EQ(d.objects()[7]->Interval, 5000);
    d.om().typeInto(3, "1500");
    d.om().leave(3);
    // 1500 seconds is above the limit and is cut to 999, hence 999000 in the model and "999" in
    // the cell.
    EXPECT_EQ(d.objects()[7]->Interval, 999000);
    EXPECT_EQ(d.om().cell(3), "999");
    // The disc folder itself is not accepted as the slide folder; it has to be a folder below it,
    // and the refused choice leaves FileName empty.
    d.nextFolder = d.disc;
    d.om().ValueEditEditButtonClick(1);
    EXPECT_TRUE(boxes.seen.last().contains("Selected folder should be subdirectory in"));
    EXPECT_EQ(d.objects()[7]->FileName, "");

    // The form's width resizes the design and menu windows, and never marks the menu.
    d.model.Modified = false;
    d.choose(0);
    d.om().typeInto(4, "480");
    d.om().leave(4);
    // Both windows follow the typed width, and Modified stays false because the width is not
    // treated as a change to the menu's data.
    EXPECT_EQ(d.edit().width(), 480);
    EXPECT_EQ(d.main->MenuForm->width(), 480);
    EXPECT_EQ(d.om().cell(4), "480");
    EXPECT_FALSE(d.model.Modified);
}

TEST(ObjectManager, ColourFontAndDelete) {
    FormsDesigner d;
    d.everyKind();
    d.choose(1);
    // The manager has a colour hook of its own, apart from the shared dialog table, so replacing
    // it keeps the picker from opening.
    d.om().pickColour = [](qint32& c) {
        c = 0x00FF0000;
        return true;
    };
    d.om().ValueEditEditButtonClick(4);
    EXPECT_EQ(d.objects()[0]->Color, 0x00FF0000);
    // 0x00FF0000 has its bits in the third byte, which is blue, and a known colour is displayed by
    // name.
    EXPECT_EQ(d.om().cell(4), "Blue");
    d.om().ValueEditEditButtonClick(5);
    // The font comes from the fixture's chooseFont; its name lands both in the object and in the
    // cell.
    EXPECT_EQ(d.objects()[0]->ControlFont.name, "Serif");
    EXPECT_EQ(d.om().cell(5), "Serif");
    EXPECT_TRUE(d.model.Modified);

    // While the manager is active the Delete key belongs to the grid.
    QAction* del = d.main->action("Delete1");
    // Activation is simulated by calling the handlers directly, so the test does not depend on the
    // desktop handing out focus. The shortcut must come back on deactivation, or the designer
    // would be left without its Delete key.
    d.om().FormActivate();
    EXPECT_TRUE(del->shortcut().isEmpty());
    d.om().FormDeactivate();
    EXPECT_EQ(del->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST(SettingsDialogs, GeneralSettingsFlags) {
    FormsDesigner d;
    Boxes boxes;
    bool up = false;
    // Opens the dialog with act waiting for it. The callback has to be registered first, since
    // EditGeneralSettings does not return until the dialog is closed; up then proves that the
    // dialog did appear.
    const auto run = [&](std::function<void(TFormPropertyForm*)> act) {
        up = false;
        kva::test::whenUp("TFormPropertyForm", [act](QDialog* dlg) { act(static_cast<TFormPropertyForm*>(dlg)); }, &up);
        const bool r = EditGeneralSettings(&d.model, d.main.get());
        EXPECT_TRUE(up);
        return r;
    };
    const QString caption = d.model.MenuData.Window.Caption;
    // OK without any edit reports no change, so a caller does not mark the menu for it.
    EXPECT_FALSE(run([](TFormPropertyForm* f) { f->OkButton->click(); }));
    EXPECT_FALSE(run([](TFormPropertyForm* f) {
        f->Edit4->setText("Other");
        f->CancelButton->click();
    }));
    EXPECT_EQ(d.model.MenuData.Window.Caption, caption);
    // Changed and changed back still counts; the secrets are masked.
    EXPECT_TRUE(run([](TFormPropertyForm* f) {
        EXPECT_EQ(f->Edit14->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f->Edit16->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(f->ComboBox3->isHidden());
        const QString t = f->Edit4->text();
        f->Edit4->setText("x");
        f->Edit4->setText(t);
        f->Edit1->setText("disc.ico");
        f->OkButton->click();
    }));
    // A typed icon name gets the leading backslash of a path from the disc's root.
    EXPECT_EQ(d.model.MenuData.IconFile, "\\disc.ico");
    // A file outside the disc folder is refused; one inside is stored relative.
    EXPECT_TRUE(run([&](TFormPropertyForm* f) {
        d.nextFile = d.tmp.path() + "/x.bmp";
        f->Button8->click();
        // The refused file must not reach the edit box; the next pick in the same dialog still
        // works.
        EXPECT_EQ(f->Edit3->text(), "");
        d.nextFile = d.disc + "/pics/s.bmp";
        f->Button8->click();
        EXPECT_EQ(f->Edit3->text(), "\\pics\\s.bmp");
        f->OkButton->click();
    }));
    EXPECT_TRUE(d.model.MenuData.SplashEnabled);
    EXPECT_TRUE(boxes.seen.first().contains("directory or its subdirectory directory"));

    // Through the main window's command the menu becomes modified.
    d.model.Modified = false;
    // The helper left up set, so it is cleared before the dialog is opened by another way.
    up = false;
    kva::test::whenUp("TFormPropertyForm", [](QDialog* dlg) {
        static_cast<TFormPropertyForm*>(dlg)->Edit4->setText("New title");
        static_cast<TFormPropertyForm*>(dlg)->OkButton->click();
    }, &up);
    d.main->action("Configuration1")->trigger();
    EXPECT_TRUE(up);
    EXPECT_TRUE(d.model.Modified);
    // The open menu window takes the new caption as soon as the command ends.
    EXPECT_EQ(d.main->MenuForm->windowTitle(), "New title");
}

TEST(SettingsDialogs, LinkEditor) {
    FormsDesigner d;
    TCommand link;
    // Action 8, the Speech link, has no entry in this dialog's list. The index is therefore -1 and
    // the fields are disabled.
    link.Action = 8;
    link.Target = "hello";
    link.ShowMode = 3;
    bool up = false;
    kva::test::whenUp("TLinkForm", [](QDialog* dlg) {
        auto* f = static_cast<TLinkForm*>(dlg);
        EXPECT_EQ(f->ComboBox1->currentIndex(), -1);
        EXPECT_FALSE(f->Edit1->isEnabled() || f->Button3->isEnabled() || f->CheckBox1->isEnabled());
        // setText works on a disabled box too, so this shows that OK stores nothing for an action
        // the dialog cannot edit.
        f->Edit1->setText("changed");
        f->OkButton->click();
    }, &up);
    EXPECT_FALSE(EditLink(&link, d.disc));
    EXPECT_TRUE(up);
    EXPECT_EQ(link.Target, "hello");

    // Switching the action unticks the close box; a browsed file sets the start folder.
    link.Action = 1;
    SetCloseFlag(link.CloseFlag, true);
    kva::test::whenUp("TLinkForm", [&](QDialog* dlg) {
        auto* f = static_cast<TLinkForm*>(dlg);
        EXPECT_TRUE(f->CheckBox1->isChecked());
        f->ComboBox1->setCurrentIndex(2);
        // Going to another action and back does not bring the tick back: the change itself clears
        // it, just as in the manager's rows.
        f->ComboBox1->setCurrentIndex(1);
        EXPECT_FALSE(f->CheckBox1->isChecked());
        d.nextFile = d.disc + "/setup/setup.exe";
        f->Button3->click();
        EXPECT_EQ(f->Edit3->text(), "\\setup");
        f->Edit2->setText(" -q ");
        f->OkButton->click();
    }, &up);
    EXPECT_TRUE(EditLink(&link, d.disc));
    EXPECT_EQ(link.Target, "\\setup\\setup.exe");
    // The spaces around the parameters are dropped when they are stored.
    EXPECT_EQ(link.Parameters, "-q");
    EXPECT_EQ(link.CloseFlag, "N");
    // The show mode is not touched in this dialog and must come through the edit unchanged.
    EXPECT_EQ(link.ShowMode, 3);
}

TEST(SettingsDialogs, PropertyDialogs) {
    FormsDesigner d;
    d.everyKind();
    bool up = false;
    AutoObjectType& label = *d.objects()[0];
    kva::test::whenUp("TLabelPropertyForm", [](QDialog* dlg) {
        static_cast<TLabelPropertyForm*>(dlg)->Edit1->setText("a&b");
        static_cast<TLabelPropertyForm*>(dlg)->OkButton->click();
    }, &up);
    EXPECT_TRUE(EditLabel(&label));
    // In a caption a single & marks the shortcut letter, so a literal one is stored doubled. The
    // dialog turns it back, and the user sees "a&b" when it opens again.
    EXPECT_EQ(label.Caption, "a&&b");
    kva::test::whenUp("TLabelPropertyForm", [](QDialog* dlg) {
        EXPECT_EQ(static_cast<TLabelPropertyForm*>(dlg)->Edit1->text(), "a&b");
        static_cast<TLabelPropertyForm*>(dlg)->CancelButton->click();
    }, &up);
    EXPECT_FALSE(EditLabel(&label));

    AutoObjectType& image = *d.objects()[2];
    image.Center = image.Stretch = true;
    kva::test::whenUp("TImagePropertyForm", [](QDialog* dlg) {
        auto* f = static_cast<TImagePropertyForm*>(dlg);
        // Index 1 goes with Center and the check box with Stretch: one click on the box takes
        // Stretch away and leaves Center set.
        EXPECT_EQ(f->ComboBox1->currentIndex(), 1);
        f->CheckBox1->click();
        f->OkButton->click();
    }, &up);
    EXPECT_TRUE(EditImage(&image, d.disc));
    EXPECT_TRUE(image.Center);
    EXPECT_FALSE(image.Stretch);

    AutoObjectType& slides = *d.objects()[7];
    slides.Interval = 1500;
    kva::test::whenUp("TSlideShowPropertyForm", [](QDialog* dlg) {
        auto* f = static_cast<TSlideShowPropertyForm*>(dlg);
        // The dialog works in whole seconds, so 1500 ms is shown as 1. OK writes the shown value
        // back, which makes it 1000 although the interval was not edited.
        EXPECT_EQ(f->SpinEdit1->value(), 1);
        f->CheckBox1->click();
        f->OkButton->click();
    }, &up);
    EXPECT_TRUE(EditSlideShow(&slides, d.disc));
    EXPECT_EQ(slides.Interval, 1000);
    EXPECT_FALSE(EditSlideShow(&image, d.disc)); // another kind: nothing shown

    // The properties command on a selected label marks the menu.
    const bool transparent = label.Transparent;
    d.model.Modified = false;
    // The properties command works on the selection, so the label has to be chosen first.
    d.choose(1);
    kva::test::whenUp("TLabelPropertyForm", [](QDialog* dlg) {
        static_cast<TLabelPropertyForm*>(dlg)->CheckBox1->click();
        static_cast<TLabelPropertyForm*>(dlg)->OkButton->click();
    }, &up);
    d.main->action("SetProperties1")->trigger();
    EXPECT_TRUE(up);
    EXPECT_TRUE(d.model.Modified);
    EXPECT_NE(label.Transparent, transparent);
}

TEST(ColourPicker, MarkersAndResult) {
    // Lists the markers by isHidden and not isVisible, because the form is never shown here and
    // every child of an unshown window reports itself invisible.
    const auto markers = [](TSelectColorForm& f) {
        QStringList shown;
        for (QLabel* m : {f.Image2, f.Image3, f.Image4, f.Image5})
            if (!m->isHidden()) shown << m->objectName();
        return shown;
    };
    TSelectColorForm white(0x00FFFFFF);
    // A colour may be marked at more than one place: white has two markers, navy has one.
    EXPECT_EQ(markers(white), QStringList({"Image2", "Image4"}));
    EXPECT_EQ(white.ColorBox1->currentText(), "White");
    TSelectColorForm navy(0x00800000);
    EXPECT_EQ(markers(navy), QStringList({"Image2"}));
    // Adding 7 to the marker's top gives its centre, which must lie 6 pixels below the top of the
    // palette picture.
    EXPECT_EQ(navy.Image2->y() + 7 - navy.Image1->y(), 6); // centred on row 0
    // The cast is needed because the value is above the largest qint32; the bit pattern stays. A
    // system colour like this has no place in the palette, so it is shown by its hex value and
    // name alone.
    TSelectColorForm system(qint32(0xFF00000F));
    EXPECT_TRUE(markers(system).isEmpty());
    EXPECT_EQ(system.Label2->text(), "FF00000F");
    EXPECT_EQ(system.ColorBox1->currentText(), "Button Face");
    system.paletteClicked({0, 0}); // the background picks nothing
    EXPECT_EQ(system.current(), qint32(0xFF00000F));
    system.paletteClicked({103, 72});
    EXPECT_EQ(system.current(), 0x00FFFFFF);

    bool up = false;
    qint32 c = 0x000000FF;
    kva::test::whenUp("TSelectColorForm", [](QDialog* dlg) {
        auto* f = static_cast<TSelectColorForm*>(dlg);
        f->paletteClicked({103, 72});
        // The result depends on the final colour, not on the clicks: returning to the starting
        // colour counts as no change, unlike the general settings, where an edit that is undone
        // still counts.
        f->ShowColour(0x000000FF); // back to the start colour
        f->OkButton->click();
    }, &up);
    EXPECT_FALSE(PickColour(c));
    kva::test::whenUp("TSelectColorForm", [](QDialog* dlg) {
        static_cast<TSelectColorForm*>(dlg)->paletteClicked({103, 72});
        static_cast<TSelectColorForm*>(dlg)->OkButton->click();
    }, &up);
    EXPECT_TRUE(PickColour(c));
    EXPECT_EQ(c, 0x00FFFFFF);
}

TEST(ObjectList, TableAndDiscFolder) {
    FormsDesigner d;
    QDir(d.disc).mkpath("docs");
    TInspectorForm form(d.model);
    // The list, the status texts and the tree's root are filled here, so they are read after this
    // call.
    form.FillObjectList();
    EXPECT_EQ(form.StatusPanel0->text(), " 0 Object(s)");
    EXPECT_EQ(form.StatusPanel1->text(), " CD-ROM Base Folder - " + d.disc);
    const QModelIndex root = form.tree()->rootIndex();
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), "disc");
    // The disc folder at the root must not be renamed, as the model's path refers to it; folders
    // below it may be.
    EXPECT_FALSE(form.tree()->flags(root) & Qt::ItemIsEditable);

    // A sub-folder renamed in place.
    const QModelIndex docs = form.files()->index(d.disc + "/docs");
    ASSERT_TRUE(docs.isValid());
    EXPECT_TRUE(form.files()->flags(docs) & Qt::ItemIsEditable);
    // Setting the name through the file model renames the folder on the disk, which the next two
    // checks confirm there.
    EXPECT_TRUE(form.files()->setData(docs, "papers"));
    EXPECT_TRUE(QFileInfo(d.disc + "/papers").isDir());
    EXPECT_FALSE(QFileInfo::exists(d.disc + "/docs"));

    d.everyKind();
    // The list is a picture of the model at the time of filling, so objects added later need
    // another call.
    form.FillObjectList();
    EXPECT_EQ(form.StatusPanel0->text(), " 8 Object(s)");
    EXPECT_EQ(form.ListView1->topLevelItem(0)->text(0), "Label");
}

TEST(Wizard, PagesAndObjects) {
    FormsDesigner d;
    TWizardForm form(*d.main, d.model);
    ASSERT_TRUE(form.LoadPages(d.bin));
    // Pages are indexed from 0, so the fourth step is at index 3 and the last page at index 4.
    EXPECT_TRUE(form.RichEdit[3]->toPlainText().contains("Step 4"));
    EXPECT_FALSE(form.BackButton->isEnabled());
    EXPECT_TRUE(form.NextButton->isEnabled());
    form.PageControl1->setCurrentIndex(4);
    EXPECT_TRUE(form.BackButton->isEnabled());
    EXPECT_FALSE(form.NextButton->isEnabled());
    EXPECT_EQ(form.Targets[2]->text(), "support@example.com");

    d.main->Grid.SnapToGrid = true;
    // Eight objects are put in beforehand to show that the wizard replaces the existing ones
    // instead of adding to them.
    d.everyKind();
    form.Button7->click();
    ASSERT_EQ(d.objects().size(), 2u);
    // With the grid switched on, the two objects stand in one column at x = 24, 48 pixels apart.
    EXPECT_EQ(QPoint(d.objects()[0]->Left, d.objects()[0]->Top), QPoint(24, 24));
    EXPECT_EQ(QPoint(d.objects()[1]->Left, d.objects()[1]->Top), QPoint(24, 72));
    EXPECT_EQ(d.om().ComboBox1->count(), 3);
    EXPECT_TRUE(d.model.Modified);
    form.Targets[0]->setText("Readme.txt");
    form.Button7->click();
    // A target typed without a root gets its leading backslash when the button is pressed, and the
    // box shows the corrected form.
    EXPECT_EQ(form.Targets[0]->text(), "\\Readme.txt");
    // Pressing again builds the objects anew, so there are still two and not four.
    EXPECT_EQ(d.objects().size(), 2u);
}

TEST(Wizard, AMissingPageTextFailsTheOpening) {
    FormsDesigner d(false);
    Boxes boxes;
    TWizardForm form(*d.main, d.model);
    EXPECT_FALSE(form.LoadPages(d.bin));
    // All five texts are absent, yet one message appears and names the first: loading stops at the
    // first failure.
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith("Error: ")) << boxes.seen[0].toStdString();
    EXPECT_TRUE(boxes.seen[0].contains("Wizard1.rtf"));
}
