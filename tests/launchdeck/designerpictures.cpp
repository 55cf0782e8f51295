// The manual's pictures of the designer: a demo menu opened from its disc
// folder, two objects selected on the design surface, under the main
// window's menus and tools; the object manager on a label; the general
// settings dialog; the colour picker; the wizard's object page.
#include "launchdeck/designer/colourpicker.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/mainform.h"
#include "launchdeck/designer/objectmanager.h"
#include "launchdeck/designer/settingsforms.h"
#include "launchdeck/designer/wizard.h"
#include "launchdeck/model/menufile.h"
#include "playerfixture.h"
#include "tests/support/pictures.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>

using namespace kva::launchdeck;

namespace {

// Writes a demo menu to a temporary disc folder, opens it in the designer's main form and grabs
// five windows into files[0] to files[4]. One MenuModel only builds and saves the menu; a second
// one is filled from disc and shared by the main form and the dialogs. The order of steps counts,
// since each picture shows the state that the steps before it left in that second model and its
// windows. A failed menu save, start-up, wizard load or picture save ends in exit code 1.
std::unique_ptr<AutoObjectType> object(quint8 kind, int x, int y, int w, int h) {
    auto o = std::make_unique<AutoObjectType>();
    o->Kind = kind;
    o->Left = x, o->Top = y, o->Width = w, o->Height = h;
    o->Selected = false;
    return o;
}

FontValue font(int size, quint8 style, qint32 color) {
    FontValue f;
    f.name = "DejaVu Sans";
    f.size = size;
    f.style = style;
    f.color = color;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    return kva::test::runPictureProgram(argc, argv, 5,
                                        "designer_pictures DESIGNER.png OBJECT-MANAGER.png SETTINGS.png COLOURS.png WIZARD.png", [](QString*) { return true; },
                                        [](const QStringList& files) {
        QTemporaryDir dir;
        const QString bin = dir.path() + "/bin", disc = dir.path() + "/disc";
        QDir().mkpath(bin);
        QDir().mkpath(disc);
        // The wizard loads its pages from bin near the end, so they are put there first.
        for (int n = 1; n <= 5; ++n)
            QFile::copy(QCoreApplication::applicationDirPath() + QString("/Wizard%1.rtf").arg(n), bin + QString("/Wizard%1.rtf").arg(n));
        MenuModel m;
        m.DiscFolder = disc;
        m.MenuData.Window.Caption = "Demo disc";
        m.MenuData.Window.Width = 560;
        m.MenuData.Window.Height = 340;
        // Colours are 0x00BBGGRR: 0x00603010 is blue 0x60, green 0x30, red 0x10, a dark blue.
        m.MenuData.BackColor = 0x00603010;
        m.MenuData.GradientColor = 0x00F0C080;
        m.MenuData.GradientStyle = 0;
        auto title = object(kLabel, 24, 16, 400, 40);
        title->Caption = "Access Control Suite";
        title->ControlFont = font(20, 1, 0x00FFFFFF);
        title->Transparent = true;
        m.MenuData.Objects.push_back(std::move(title));
        const char* captions[] = {"Install the software", "Read the manual", "Visit the web site"};
        for (int i = 0; i < 3; ++i) {
            // Rows lie 72 pixels apart: images at y 80, 152 and 224, each label 16 lower.
            m.MenuData.Objects.push_back(object(kImage, 24, 80 + i * 72, 48, 48));
            auto label = object(kLabel, 88, 96 + i * 72, 176, 24);
            label->Caption = captions[i];
            label->ControlFont = font(11, 0, 0x00FFFFFF);
            label->Transparent = true;
            m.MenuData.Objects.push_back(std::move(label));
        }
        auto exit = object(kButton, 432, 288, 104, 32);
        exit->Caption = "Exit";
        m.MenuData.Objects.push_back(std::move(exit));
        m.MenuData.Objects.push_back(object(kHtml, 296, 80, 240, 184));
        // Without a design file the main form would start on an empty menu, and the object indices
        // used below would not exist.
        if (!SaveDesignFile(m, disc + "/AutoRun.ard") || !SaveSettingsFile(m)) return 1;

        QApplication::setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/Default.ico"));
        kva::launchdeck::test::Recorder desktop;
        MenuModel model;
        model.DiscFolder = disc;
        model.OwnProgramPath = bin + "/Launchdeck";
        model.ScreenSize = {800, 600};
        // The form works on model and desktop, so both are declared first and outlive it.
        TMainForm main(model, desktop);
        // One hour, so the start-up tips do not come up while the pictures are taken.
        main.Timer1->setInterval(3600 * 1000);
        main.resize(1000, main.sizeHint().height());
        main.show();
        if (!main.FormShow()) return 1;
        main.EditForm->move(0, 0);
        // The second and third labels selected, as after a band.
        model.MenuData.Objects[4]->Selected = true;
        // The title is object 0 and the image and label pairs are 1-2, 3-4 and 5-6, so the labels
        // wanted are 4 and 6.
        model.MenuData.Objects[6]->Selected = true;
        // The flags were set straight in the model, so the surface must be redrawn to show them.
        main.EditForm->RedrawSurface();
        QCoreApplication::processEvents();
        const QPixmap strip = main.grab();
        const QPixmap surface = main.EditForm->grab();
        // The surface sits 20 pixels in from each side; the 48 extra rows are 32 for the title
        // text above it and 16 of margin below.
        QPixmap picture(std::max(strip.width(), surface.width() + 40), strip.height() + surface.height() + 48);
        picture.fill(QColor(236, 236, 236));
        QPainter g(&picture);
        g.drawPixmap(0, 0, strip);
        g.setPen(QColor(80, 80, 80));
        g.drawText(QRect(20, strip.height() + 6, surface.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                   main.EditForm->windowTitle());
        g.drawPixmap(20, strip.height() + 32, surface);
        g.setPen(QColor(160, 160, 160));
        // The frame runs just outside the surface: at 560 wide the surface covers x 20 to 579 and
        // the frame lines fall on 19 and 580.
        g.drawRect(19, strip.height() + 31, surface.width() + 1, surface.height() + 1);
        // The painter must let go of the pixmap before it is saved.
        g.end();
        bool saved = picture.save(files[0]);

        // The object manager on the "Read the manual" label.
        SelectAll(model.MenuData.Objects, false);
        // Entry 0 is the form, so object 4 is entry 5.
        main.PropertyForm->ComboBox1->setCurrentIndex(5);
        main.PropertyForm->ComboBox1Change();
        main.PropertyForm->resize(260, 454);
        QCoreApplication::processEvents();
        // The save stands left of &&, so a picture is still written after an earlier one failed.
        saved = main.PropertyForm->grab().save(files[1]) && saved;

        TFormPropertyForm settings(model);
        settings.show();
        QCoreApplication::processEvents();
        saved = settings.grab().save(files[2]) && saved;
        settings.close();

        TSelectColorForm colours(0x00A0A0FF);
        colours.show();
        QCoreApplication::processEvents();
        saved = colours.grab().save(files[3]) && saved;
        colours.close();

        TWizardForm wizard(main, model);
        if (!wizard.LoadPages(bin)) return 1;
        wizard.PageControl1->setCurrentIndex(3);
        wizard.resize(620, 520);
        wizard.show();
        QCoreApplication::processEvents();
        saved = wizard.grab().save(files[4]) && saved;
        wizard.close();
        main.CloseAllowed = true;
        return saved ? 0 : 1;
    });
}
