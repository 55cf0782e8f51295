/*
 * Holds the process-wide hooks the site windows share: the two editor openers and the selected
 * reader number. Opening an editor before its opener is set does nothing and returns false, so
 * openers have to be registered first.
 */
#include "gatemind/site/sitecontext.h"

#include "gatemind/core/consolesettings.h"

#include <QWidget>

namespace gm::site {

namespace {
// A function-local static is built on first use, so a setter works however early it is called.
AlarmEditorOpener& alarmOpener() {
    static AlarmEditorOpener o;
    return o;
}
TimeZoneEditorOpener& timeZoneOpener() {
    static TimeZoneEditorOpener o;
    return o;
}
QString& selReader() {
    static QString s;
    return s;
}
} // namespace

ConsoleSettings& SiteContext::values() const { return settings ? *settings : consoleSettings(); }

void setAlarmEditorOpener(AlarmEditorOpener opener) { alarmOpener() = std::move(opener); }

bool openAlarmEditor(const QString& tzNo, QWidget* parent) {
    if (!alarmOpener()) return false;
    alarmOpener()(tzNo, parent);
    return true;
}

void setTimeZoneEditorOpener(TimeZoneEditorOpener opener) { timeZoneOpener() = std::move(opener); }

bool openTimeZoneEditor(int mode, const QString& code, QWidget* parent) {
    if (!timeZoneOpener()) return false;
    timeZoneOpener()(mode, code, parent);
    return true;
}

QString SelReader() { return selReader(); }
void setSelReader(const QString& rdsNo) { selReader() = rdsNo; }

} // namespace gm::site
