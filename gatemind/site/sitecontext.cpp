#include "gatemind/site/sitecontext.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/windows/commandregistry.h"

#include <QPointer>
#include <QWidget>

namespace gm::site {

namespace {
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

namespace gm {

void registerSiteCommands() {
    using site::frmCtr;
    using site::SiteContext;
    const CommandHandler tree = [](CommandContext& c) {
        SiteContext ctx;
        ctx.settings = c.settings;
        ctx.link = c.link;
        // The main window's status bar (panel 1), reached by its slot.
        QPointer<QWidget> window(c.window);
        ctx.status = [window](const QString& text) {
            if (window) QMetaObject::invokeMethod(window, "setStatusText", Q_ARG(QString, text));
        };
        frmCtr::showModal(ctx, c.window);
    };
    registerCommand("mnuCtr", tree);
    registerCommand("tb_ctr", tree);
}

} // namespace gm
