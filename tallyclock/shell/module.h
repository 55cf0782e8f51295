#pragma once
// The attendance program's shared state and its start-up. What every screen
// shares lives in one Shell object, made by the program and handed to each
// screen; its record sets are read when a screen first uses them, so the
// start reads no rows whatever the size of the site.
//
// The database is this thread's site connection (kva::db::connection()), the
// same file the console uses.
#include "common/clsaccu.h"
#include "common/recordset.h"
#include "tallyclock/shell/reportenv.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tc {

struct Shell {
    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // ---- the shared record sets ----
    kva::Recordset VactionRs;    // the leave rows of one card (opened by the leave screens)
    kva::Recordset EmployeeRs;   // every employee by card number
    kva::Recordset KeyinRs;      // every leave row; new leave rows are added through it
    kva::Recordset AkindRs;      // the leave kinds by code
    kva::Recordset PatchRs;      // the swipe corrections of one card (opened by the leave screens)
    kva::Recordset AccessRs;     // every swipe row
    kva::Recordset ClassDataRs;  // the shifts by code, edited by the shift screens
    kva::Recordset ClassGridRs;  // the same shifts for the shift grid, headed by ClassGridHeadings
    // The shift grid's column headings, one per field of ClassGridRs.
    QStringList ClassGridHeadings;
    kva::Recordset AkindAddRs;  // table Akind, for adding a leave kind

    // ---- the current export result and its label ----
    kva::Recordset ExportRs;
    QString ExportName;  // "Inquery", "Attendance", "Summary" or "Summary2"

    // ---- screens and reports ----
    int ScreenWidth = 0;   // layout width chosen from the screen size
    int HolidayMode = 0;   // rest-day fill: 1 weekends, 2 alternate Saturdays, 3 table Holiday
    int ActiveScreen = 0;  // which child screen the toolbar serves
    QString OldKindName;   // a leave kind's name before an edit
    QVariant RptStartDate;
    QDate RptEndDate;
    QString RptCardNumber;
    QString RptClerkName;
    QString TitleKeyin, TitleKind, TitlePatch, TitleClass, TitlePersonal, TitleSum, TitleQry;
    QString PatchID;    // card number of the selected swipe correction
    QString PatchDate;  // its date and time, "YYYY-MM-DD HH:mm:ss"

    ReportEnvironment DEreport;
    // The account of the last login; its PresentUser is the name as typed.
    kva::clsAccu CurrentAccount;
};

// The words that head the shift grid's columns, in the order of its fields.
QStringList classGridHeadings();

// The names this program's imports give their chunked writes (the maintenance
// window's leave and correction imports), as a crash's marks name them.
inline const QString kLeaveImportRoad = QStringLiteral("The leave import");
inline const QString kCorrectionImportRoad = QStringLiteral("The correction import");

// Start-up: opens the site database (creating a new site's tables), takes
// back what an import a crash cut had stored (before anything else writes:
// the error log and a box name each import to run again; one it cannot take
// back yet is named too, and its marks stay for the next start), brings it
// to shape with the upgrade both programs share, opens the shared sets
// without reading their rows and makes sure tables Summary2 and SettleMark
// exist; a range a settlement left half settled is named in the error log,
// and the lock file of a run killed before it noted its range goes
// (settlemark.h). A failure shows the error box titled word 905 + " Main"
// and gives false: the program then ends without a login.
bool Main(Shell& shell);

// Closes a set when it is open; anything else is left alone.
void CloseIt(kva::Recordset& rs);
// Opens a closed set again on the source it holds; an open one is left alone.
bool OpenIt(kva::Recordset& rs);

} // namespace tc
