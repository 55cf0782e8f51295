#include "probes/lib/probemain.h"

#include "platform/ui/widgetboxes.h"
#include "probes/lib/frmmain.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace probes {

int runProbe(ProbeKind kind, int argc, char** argv) {
    QApplication app(argc, argv);
    kva::ui::installWidgetBoxes();
    app.setApplicationName(kind == ProbeKind::Serialprobe ? QStringLiteral("Serialprobe")
                                                          : QStringLiteral("Netprobe"));
    QString screenshot;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--screenshot"));
    if (at > 0 && at + 1 < args.size()) screenshot = args.at(at + 1);

    frmMain form(kind);
    form.show();
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(500, &form, [&] {
            const bool ok = form.grab().save(screenshot, "PNG");
            if (!ok) std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}

} // namespace probes
