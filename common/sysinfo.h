#pragma once
// The About boxes' launcher of a system-information tool. It looks for one of
// the usual graphical tools on PATH (the first found wins).
#include <QString>
#include <QStringList>

class QWidget;

namespace kva {

// The programs looked for, in order of preference.
QStringList sysInfoCandidates();
// The full path of the first candidate found on PATH, or "" when none is.
QString findSysInfoTool();
// Starts the tool on its own. When none is found or it does not start, shows
// the fixed note "目前無法提供系統資訊" and returns false.
bool startSysInfo(QWidget* parent = nullptr);

} // namespace kva
