// Launchdeck: the disc menu's designer, and its player when the file is
// named AutoRun.exe beside a menu.
#include "launchdeck/app/start.h"
#include "platform/errorlog.h"
#include "platform/ui/widgetboxes.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kva::ui::installWidgetBoxes();
    const QString startedAs = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    const kva::launchdeck::StartMode mode =
        kva::launchdeck::ChooseMode(startedAs, QCoreApplication::applicationFilePath(), QDir::currentPath());
    const int rc = mode.DesignerMode ? kva::launchdeck::runDesigner(app, mode)
                                     : kva::launchdeck::runPlayer(app, mode, app.arguments().mid(1));
    kva::flushRepeatedErrors();
    return rc;
}
