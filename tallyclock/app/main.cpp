// Tallyclock, the attendance program: opens the site database it shares with
// the console, admits an administrator and opens its main frame.
#include "common/version.h"
#include "platform/clock.h"
#include "platform/endsignals.h"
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
    kva::pinLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tallyclock");
    QApplication::setApplicationVersion(KVA_VERSION_TEXT);
    kva::ui::installWidgetBoxes();
    tc::registerShiftScreen();
    tc::registerClassForm();
    tc::registerSettlementScreen();
    tc::registerLeaveWindows();
    tc::registerReportWindows();
    // SIGTERM and SIGINT end the program as answering Yes to its exit question
    // does, without asking: the loop ends and the windows go below, each
    // stopping its run (a settlement, a maintenance import) between steps.
    kva::installEndSignals(&app, [] { QCoreApplication::exit(0); });
    int rc = 1;
    {
        tc::Program program;
        if (program.start()) rc = app.exec();
    }
    kva::flushRepeatedErrors();
    return rc;
}
