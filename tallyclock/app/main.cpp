// Tallyclock, the attendance program: opens the site database it shares with
// the console, admits an administrator and opens its main frame.
#include "common/version.h"
#include "platform/errorlog.h"
#include "platform/ui/widgetboxes.h"
#include "tallyclock/shiftform/frmclasssetup.h"
#include "tallyclock/shifts/frmnewclasssetup.h"
#include "tallyclock/settlement/frmproccess.h"
#include "tallyclock/leave/register.h"
#include "tallyclock/reports/register.h"
#include "tallyclock/windows/program.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tallyclock");
    QApplication::setApplicationVersion(KVA_VERSION_TEXT);
    kva::ui::installWidgetBoxes();
    tc::registerShiftScreen();
    tc::registerClassForm();
    tc::registerSettlementScreen();
    tc::registerLeaveWindows();
    tc::registerReportWindows();
    int rc = 1;
    {
        tc::Program program;
        if (program.start()) rc = app.exec();
    }
    kva::flushRepeatedErrors();
    return rc;
}
