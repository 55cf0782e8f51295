// The manual's picture of a menu being played: a demo disc written through
// the menu's own writers, played by the menu window with a desktop that
// opens nothing, and the window saved once the start has run.
#include "launchdeck/player/autorunform.h"
#include "playerfixture.h"
#include "tests/support/pictures.h"

#include <QDate>
#include <QPainter>

using namespace kva::launchdeck;

namespace {

QImage badge(QColor color, const QString& letter) {
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(color);
    g.setPen(QPen(Qt::white, 2));
    g.drawRect(QRect(1, 1, 46, 46));
    g.setFont(QFont("DejaVu Sans", 20, QFont::Bold));
    g.drawText(img.rect(), Qt::AlignCenter, letter);
    return img;
}

std::unique_ptr<AutoObjectType> object(quint8 kind, int x, int y, int w, int h) {
    auto o = std::make_unique<AutoObjectType>();
    o->Kind = kind;
    o->Left = x, o->Top = y, o->Width = w, o->Height = h;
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
    return kva::test::runPictureProgram(argc, argv, 1, "player_pictures MENU.png", [](QString*) { return true; },
                                        [](const QStringList& files) {
        QTemporaryDir dir;
        const QString disc = dir.path();
        badge(QColor(0, 120, 200), "S").save(disc + "/setup.bmp", "BMP");
        badge(QColor(200, 90, 0), "M").save(disc + "/manual.bmp", "BMP");
        badge(QColor(40, 150, 60), "W").save(disc + "/web.bmp", "BMP");
        kva::launchdeck::test::writeFile(disc + "/welcome.htm",
            "<h3>Welcome</h3><p>This disc holds the controller software, its manual and the "
            "latest release notes.</p><p><a href='CMD_OPEN=\\manual.pdf'>Open the manual</a></p>");
        const bool written = kva::launchdeck::test::writeMenu(disc, [](MenuModel& m) {
            m.MenuData.Window.Caption = "Demo disc";
            m.MenuData.Window.Width = 560;
            m.MenuData.Window.Height = 340;
            m.MenuData.BackColor = 0x00603010;     // dark blue
            m.MenuData.GradientColor = 0x00F0C080; // light blue
            m.MenuData.GradientStyle = 0;
            auto title = object(kLabel, 24, 16, 500, 40);
            title->Caption = "Access Control Suite";
            title->ControlFont = font(20, 1, 0x00FFFFFF);
            title->Transparent = true;
            m.MenuData.Objects.push_back(std::move(title));
            const char* captions[] = {"Install the software", "Read the manual", "Visit the web site"};
            const char* pictures[] = {"\\setup.bmp", "\\manual.bmp", "\\web.bmp"};
            for (int i = 0; i < 3; ++i) {
                auto icon = object(kImage, 24, 80 + i * 70, 48, 48);
                icon->FileName = pictures[i];
                icon->Transparent = true;
                icon->Link.Action = 1;
                m.MenuData.Objects.push_back(std::move(icon));
                auto label = object(kLabel, 84, 92 + i * 70, 200, 24);
                label->Caption = captions[i];
                label->ControlFont = font(11, 0, 0x00FFFFFF);
                label->Font = label->ControlFont;
                label->HoverFont = font(11, 4, 0x0000FFFF);
                label->Transparent = true;
                label->Link.Action = 1;
                m.MenuData.Objects.push_back(std::move(label));
            }
            auto page = object(kHtml, 300, 80, 236, 190);
            page->FileName = "\\welcome.htm";
            m.MenuData.Objects.push_back(std::move(page));
            auto exit = object(kButton, 436, 290, 100, 30);
            exit->Caption = "Exit";
            exit->ControlFont = font(9, 0, qint32(0x80000012));
            exit->Link.Action = 7;
            m.MenuData.Objects.push_back(std::move(exit));
        });
        if (!written) return 1;
        kva::launchdeck::test::Recorder desktop;
        kva::launchdeck::test::RecordingSound sound;
        MenuModel model;
        model.DesignerMode = false;
        model.DiscFolder = disc;
        TAutoRunForm form(model, desktop, sound, {}, QDate::currentDate().day());
        form.PlayFilePath = disc + "/AutoRun.rdt";
        form.endApplication = [](int) {};
        if (form.Timer1Timer() != TAutoRunForm::StartResult::Playing) return 1;
        form.ObjectMouseMove(4); // the second label hovered
        QCoreApplication::processEvents();
        return form.grab().save(files[0]) ? 0 : 1;
    });
}
