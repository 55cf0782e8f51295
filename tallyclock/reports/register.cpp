/*
 * Ties each window name to a small factory that creates the window only when called, so
 * registering builds nothing. frmQuery goes in through registerScreen because it implements
 * Screen; the export and title windows are handed over as plain widgets.
 */
#include "tallyclock/reports/register.h"

#include "tallyclock/reports/frmexport.h"
#include "tallyclock/reports/frmquery.h"
#include "tallyclock/reports/frmreportname.h"
#include "tallyclock/reports/summarytab.h"
#include "tallyclock/windows/screens.h"

namespace tc {

void registerReportWindows() {
    reports::registerSummaryTab();
    registerScreen(QString::fromLatin1(kQueryWindow), [](MDIMain& m) -> Screen* { return new reports::frmQuery(m); });
    registerWindow(QString::fromLatin1(kExportWindow),
                   [](MDIMain& m) -> QWidget* { return new reports::frmExport(m); });
    registerWindow(QString::fromLatin1(kReportNameWindow),
                   [](MDIMain& m) -> QWidget* { return new reports::frmReportName(m); });
}

} // namespace tc
