// The design surface is rebuilt whole on every change (each drag step and
// arrow key): the menu window's panel is painted again and the overlay drawn
// over it. This measures one such redraw of a 200-object menu beside the
// bare render of the panel alone.
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/mainform.h"
#include "launchdeck/player/autorunform.h"
#include "launchdeck/player/links.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kva::launchdeck;

namespace {

struct NoDesktop : Desktop {
    int startProgram(const QString&, const QStringList&, const QString&) override { return 42; }
    int openFile(const QString&) override { return 42; }
    int openUrl(const QUrl&) override { return 42; }
    int printFile(const QString&) override { return 42; }
    int browseFolder(const QString&) override { return 42; }
};

// A designer on a new 800 x 600 menu with 200 objects of every kind, a
// quarter of them selected.
struct Bench {
    QTemporaryDir dir;
    MenuModel model;
    NoDesktop desktop;
    std::unique_ptr<TMainForm> main;
    Bench() {
        model.DiscFolder = dir.path();
        model.OwnProgramPath = dir.path() + "/Launchdeck";
        model.ScreenSize = {1024, 768};
        main = std::make_unique<TMainForm>(model, desktop);
        main->OpenMenu(dir.path() + "/AutoRun.ard");
        main->EditForm->resize(800, 600);
        for (int i = 0; i < 200; ++i) {
            auto o = NewObject(quint8(i % 8));
            o->Left = (i * 37) % 700;
            o->Top = (i * 53) % 520;
            o->Width = 60 + i % 40;
            o->Height = 30 + i % 30;
            o->Caption = QStringLiteral("Object %1").arg(i);
            o->Selected = i % 4 == 0;
            model.MenuData.Objects.push_back(std::move(o));
        }
        model.OrderObjectsByKind();
        main->EditForm->RebuildControls();
        main->EditForm->RedrawSurface();
    }
    ~Bench() { main->CloseAllowed = true; }
};

Bench* bench = nullptr;

void BM_SurfaceRedraw(benchmark::State& state) {
    for (auto _ : state) {
        bench->main->EditForm->RedrawSurface();
        benchmark::DoNotOptimize(bench->main->EditForm->surface().constBits());
    }
    state.counters["objects"] = double(bench->model.MenuData.Objects.size());
}
BENCHMARK(BM_SurfaceRedraw)->Unit(benchmark::kMillisecond);

void BM_BarePanelRender(benchmark::State& state) {
    QWidget* panel = bench->main->MenuForm->Panel1;
    QImage picture(panel->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        panel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_BarePanelRender)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench b;
    bench = &b;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench = nullptr;
    return 0;
}
