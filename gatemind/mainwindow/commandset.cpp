/*
 * Fills the console's command registry with handlers that open windows, and does so once per
 * process. The main window's dialogs go in first, then the registrars of the site, elevator,
 * rights, personnel and report folders run. Where a window of one folder must open a window of
 * another, the opener is handed over here as a callback, so the two folders meet only in this
 * place. Callbacks that refill a window later hold it through a guarded pointer.
 */
#include "gatemind/mainwindow/commandset.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/mainwindow/frmabout.h"
#include "gatemind/mainwindow/frmadjusttime.h"
#include "gatemind/mainwindow/frmalarmtimer.h"
#include "gatemind/mainwindow/frmrevschedule.h"
#include "gatemind/mainwindow/newtimegroup.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/personnel/personnelcommands.h"
#include "gatemind/records/menucommands.h"
#include "gatemind/reports/employeedialogs.h"
#include "gatemind/reports/reportcommands.h"
#include "gatemind/rights/frmtimezone.h"
#include "gatemind/rights/rightscommands.h"
#include "gatemind/site/elevatorcommands.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/site/sitecontext.h"
#include "gatemind/windows/commandregistry.h"
#include "gatemind/windows/frmconnect.h"
#include "gatemind/windows/frmuser.h"
#include "gatemind/windows/frmview.h"
#include "gatemind/windows/inquiry.h"
#include "platform/clock.h"

#include <QPointer>

namespace gm {

namespace {

// The mode is set in both places before the inquiry opens, because ShowInquiry is given only the
// SQL and its values.
void quickInquiry(const QString& mode, const QuickInquiry& q) {
    setInquiryMode(mode);
    Module1::setInquiryModeState(mode);
    Module1::ShowInquiry(q.sql, q.values);
}

void registerMainWindowCommands() {
    // One handler serves the menu key and the toolbar key, so both open the same dialog.
    const CommandHandler accounts = [](CommandContext& c) {
        frmUser dialog(c.window);
        dialog.exec();
    };
    registerCommand("mnuuser", accounts);
    registerCommand("tb_user", accounts);
    registerCommand("mnuConnet", [](CommandContext& c) {
        // The dialog stores the link kind, port and line speed through the
        // settings owner, which the link follows.
        frmConnect dialog(*c.link, nullptr, c.settings);
        dialog.exec();
    });
    registerCommand("mnuAutoAdjustTime", [](CommandContext& c) { frmAdjustTime::showModal(nullptr, c.settings); });
    registerCommand("mnuadjustRev", [](CommandContext&) { frmRevSchedule::showModal(nullptr); });
    registerCommand("mnuAutoAlarmTimer", [](CommandContext&) { FrmAlarmTimer::showModal(nullptr); });
    registerCommand("NewTimeGroup", [](CommandContext&) { NewTimeGroup_Click(nullptr); });
    // The date is read when the command runs, not when it is registered, so a console left on past
    // midnight asks for the new day.
    registerCommand("mnuInquiryToday",
                    [](CommandContext&) { quickInquiry("Today", inquiryToday(kva::appClock().now().date())); });
    const CommandHandler all = [](CommandContext&) { quickInquiry("All", inquiryAll()); };
    registerCommand("mnuInquiryAll", all);
    registerCommand("tb_access", all);
    registerCommand("mnuAbout", [](CommandContext&) {
        frmAbout about(nullptr);
        about.exec();
    });
}

} // namespace

void registerConsoleCommands() {
    // Raised before the work starts, so even a call from within a registrar returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    registerMainWindowCommands();
    registerCommandWindow();
    // Each subsystem's folder adds its own here as it joins the console.
    registerSiteCommands();
    registerElevatorCommands();
    // This overload takes a plan's code and opens on that plan ready for editing; the menu's
    // overload opens with its fields disabled.
    site::setAlarmEditorOpener([](const QString& tzNo, QWidget* parent) { FrmAlarmTimer::showModal(tzNo, parent); });
    registerRightsCommands();
    registerPersonnelCommands();
    registerReportCommands();
    // The employee window's person inquiry and search; the search refills
    // that window's list.
    personnel::setPersonInquiryOpener([](personnel::frmEmployee* w) { reports::frmPersonInqery::showModal(w); });
    personnel::setEmployeeSearchOpener([](personnel::frmEmployee* w) {
        // Becomes null if the employee window is destroyed before the search reports back; the
        // refill is then skipped.
        QPointer<personnel::frmEmployee> window(w);
        reports::frmSearch::showModal(
            [window](const QString& sql, const QVariantList& values) {
                if (window) window->EmpGridRefresh(sql, values);
            },
            w);
    });
    // The property sheet's time-zone buttons: the editor in the button's
    // mode, and every stored change read again into the sheet's lists.
    site::setTimeZoneEditorOpener([](int mode, const QString& code, QWidget* parent) {
        QPointer<QWidget> sheet(parent);
        rights::frmTimeZone::showModal(mode, code, parent, [sheet] {
            // qobject_cast gives null both for a destroyed sheet and for a parent that is no
            // property sheet, so neither is reloaded.
            if (auto* s = qobject_cast<site::frmCtrProperty*>(sheet.data())) s->LoadTz();
        });
    });
}

} // namespace gm
