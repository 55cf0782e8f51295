#include "gatemind/reports/reportcommands.h"

#include "gatemind/records/menucommands.h"
#include "gatemind/reports/frminquirereader.h"
#include "gatemind/reports/frmsetreport.h"
#include "gatemind/reports/inquirydialogs.h"
#include "gatemind/reports/recordfilecommands.h"
#include "gatemind/reports/swipereports.h"
#include "gatemind/windows/windowcontext.h"

namespace gm {

void registerReportCommands() {
    using namespace reports;
    registerCommand("mnuInquiry", [](CommandContext& c) { frmInquiry::showModal(c.window); });
    registerCommand("mnuInquiryDep", [](CommandContext& c) { frmInquiryDep::showModal(c.window); });
    // The date dialog serves the date and the period inquiry by the kind
    // stored before it opens.
    registerCommand("mnuInquirydate", [](CommandContext& c) {
        setInquiryMode(QStringLiteral("Date"));
        frmInquiryDate::showModal(c.window);
    });
    registerCommand("mnuInquiryPeriod", [](CommandContext& c) {
        setInquiryMode(QStringLiteral("Period"));
        frmInquiryDate::showModal(c.window);
    });
    registerCommand("mnuLoginData", [](CommandContext& c) { frmInquiryDate::showModal(c.window, QStringLiteral("login")); });
    registerCommand("mnuInquiryID", [](CommandContext& c) {
        setInquiryMode(QStringLiteral("ID"));
        frmInquiryID::showModal(c.window);
    });
    registerCommand("mnuInquireReader", [](CommandContext& c) { frmInquireReader::showModal(c.window); });
    registerCommand("mnuSetReport",
                    [](CommandContext& c) { frmSetReport::showModal(WindowContext::of(c).values(), c.window); });
    setReportOpener([](const QString& report, QWidget* parent) { reports::openReport(report, parent); });
    registerRecordFileCommands();
}

} // namespace gm
