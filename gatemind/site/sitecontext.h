#pragma once
// What the site windows run with, and the editors of other subsystems they
// open. Those editors live in folders the site may not include (the alarm
// editor in the main window's folder, the time-zone editor in the rights
// folder), so the console hands in openers at its start.
#include <QString>
#include <functional>

class QWidget;

namespace gm {

class ConsoleSettings;
class Link;

namespace site {

struct SiteContext {
    ConsoleSettings* settings = nullptr;  // CommMode, ComInterface, CpuType, ReaderType, Online
    Link* link = nullptr;                 // controller traffic (version query, capacity)
    std::function<void(const QString&)> status;  // panel 1 of the main window's status bar
    void showStatus(const QString& text) const {
        if (status) status(text);
    }
    ConsoleSettings& values() const;  // settings, or the console's own
};

// The alarm time-zone editor on one code (modal).
using AlarmEditorOpener = std::function<void(const QString& tzNo, QWidget* parent)>;
void setAlarmEditorOpener(AlarmEditorOpener opener);
bool openAlarmEditor(const QString& tzNo, QWidget* parent);

// The time-zone editor in a mode (0 access, 1 card open-door mode, 2 free
// access) on one code (modal).
using TimeZoneEditorOpener = std::function<void(int mode, const QString& code, QWidget* parent)>;
void setTimeZoneEditorOpener(TimeZoneEditorOpener opener);
bool openTimeZoneEditor(int mode, const QString& code, QWidget* parent);

// The reader number (Reader.RdsNo) of the reader node clicked last in the
// controller tree; it outlives the tree window.
QString SelReader();
void setSelReader(const QString& rdsNo);

} // namespace site
} // namespace gm
