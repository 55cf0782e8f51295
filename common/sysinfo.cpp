/*
 * Finds the first installed graphical system-information tool and starts it detached, or tells the
 * user that none can be offered.
 */
#include "common/sysinfo.h"

#include "platform/msgbox.h"

#include <QProcess>
#include <QStandardPaths>

namespace kva {

QStringList sysInfoCandidates() {
    // Graphical tools only: a console tool started without a terminal would
    // show nothing.
    return {"hardinfo2", "hardinfo", "kinfocenter", "lshw-gtk", "gnome-system-monitor", "mate-system-monitor"};
}

QString findSysInfoTool() {
    for (const QString& name : sysInfoCandidates()) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path;
    }
    return QString();
}

bool startSysInfo(QWidget* parent) {
    const QString tool = findSysInfoTool();
    // Only the first tool found is tried: if it does not start, the note is shown without going on
    // to the next candidate.
    if (!tool.isEmpty() && QProcess::startDetached(tool, {})) return true;
    MsgBox(QString::fromUtf8("目前無法提供系統資訊"), vbOKOnly, QString(), parent);
    return false;
}

} // namespace kva
