// tallyclock_pictures MAIN.png SHIFTS.png CALENDARS.png SETTLE.png LEAVE.png
// KINDS.png CORRECTIONS.png MAINTAIN.png SUMMARY.png QUERY.png: the
// attendance program's main window on a demo site before any screen is
// registered, the shift screen's two tabs, the settlement window after a
// run, the leave form's three tabs, the maintenance window, the statistics
// tab after a run and the attendance query after a run, drawn on a scratch
// site and settings folder for the manual (docs/). Each
// screen's pictures come from a main window made after the screen registered,
// as the program's own main window is. Run it under a display server, e.g.
//   xvfb-run -a build/bin/tallyclock_pictures docs/tallyclock-main.png
//     docs/tallyclock-shifts.png docs/tallyclock-calendars.png
//     docs/tallyclock-settlement.png docs/tallyclock-leave.png
//     docs/tallyclock-kinds.png docs/tallyclock-corrections.png
//     docs/tallyclock-maintain.png docs/tallyclock-summary.png
//     docs/tallyclock-query.png
// (one command line).
#include "common/calendar.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "tallyclock/leave/frmmaintain.h"
#include "tallyclock/leave/frmvactiontype.h"
#include "tallyclock/leave/register.h"
#include "tallyclock/reports/frmquery.h"
#include "tallyclock/reports/register.h"
#include "tallyclock/reports/summarytab.h"
#include "tallyclock/settlement/frmproccess.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/shifts/frmnewclasssetup.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>

// Draws ten pictures of the attendance program in one pass: a scratch site is filled with demo
// rows, then one main window after another is opened on it and grabbed. The first lambda prepares
// the shell and its database and returns false to stop the run; the second drives the windows and
// gives the exit code, 0 once the tenth picture is saved. Screens are registered between the
// windows, so a main window is made after the screens it has to show. The order matters: the
// statistics and the query at the end cover the days that the settlement run in the middle has
// worked out.
int main(int argc, char** argv) {
    // Set by the first lambda and read by the second; both capture it by reference, so the setup
    // has to run first.
    tc::Shell* shell = nullptr;
    return kva::test::runPictureProgram(
        argc, argv, 10,
        "tallyclock_pictures MAIN.png SHIFTS.png CALENDARS.png SETTLE.png LEAVE.png KINDS.png CORRECTIONS.png MAINTAIN.png"
        " SUMMARY.png QUERY.png",
        [&](QString* e) {
            // Static, because the second lambda still uses the shell through the pointer after
            // this lambda has returned.
            static tc::Shell s;
            shell = &s;
            if (!tc::Main(s)) {
                *e = "the site could not be opened";
                return false;
            }
            if (!tc::SeedDefaults(s, "pictures")) {
                *e = "the defaults could not be seeded";
                return false;
            }
            QSqlDatabase d = kva::db::connection();
            // The statements run from top to bottom and the first one that fails ends the chain.
            // Both cards belong to class Night, the name that the default calendar, the two fills
            // and the demo cells use as well. The last punch of card 00012345 on 4 March 2025 is
            // at 12:58:02 and its leave entry runs from 1300 to 1800, so the settled days hold a
            // half day of leave beside full days. The leave entries of March 2026, one of a single
            // day and one from 9 to 11 March, lie outside those days.
            if (!kva::db::exec(d,
                               "INSERT INTO Employee (ID, Name, EmpID, Department, ClassID) VALUES"
                               " ('00012345', 'Lin Mei', 'E01', 'Sales', 'Night'),"
                               " ('00054321', 'Chen Wei', 'E02', 'Lab', 'Night')",
                               {}, e) ||
                !kva::db::exec(d, "INSERT INTO Holiday (Holiday) VALUES ('0101'), ('1010'), ('1225')", {}, e) ||
                !kva::db::exec(d,
                               "INSERT INTO Access (ID, \"Date\", AnT) VALUES"
                               " ('00012345', '2025-03-03 08:52:10', 0), ('00012345', '2025-03-03 18:04:40', 0),"
                               " ('00054321', '2025-03-03 09:12:05', 0), ('00054321', '2025-03-03 17:31:00', 0),"
                               " ('00012345', '2025-03-04 08:47:33', 0), ('00012345', '2025-03-04 12:58:02', 0),"
                               " ('00054321', '2025-03-04 08:58:41', 0), ('00054321', '2025-03-04 18:20:19', 0)",
                               {}, e) ||
                !kva::db::exec(d,
                               "INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
                               " ('00012345', ?, '2025-03-04 00:00:00', '2025-03-04 00:00:00', '1300', '1800')",
                               {tc::GetWord(225)}, e) ||
                !kva::db::exec(d,
                               "INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime)"
                               " VALUES ('00012345', 'Leave1', 'Lin Mei', '2026-03-02 00:00:00', '2026-03-02 00:00:00',"
                               " '0900', '1800'), ('00012345', 'Leave3', 'Lin Mei', '2026-03-09 00:00:00',"
                               " '2026-03-11 00:00:00', '1330', '1800')",
                               {}, e) ||
                !kva::db::exec(d,
                               "INSERT INTO Access (ID, Name, Date, DoorNo, DoorDsc, Status, AnT) VALUES"
                               " ('00012345', 'Lin Mei', '2026-03-04 08:00:00', '001', 'Front door', ?, 0),"
                               " ('00012345', 'Lin Mei', '2026-03-04 17:30:00', '001', 'Front door', ?, 0)",
                               {tc::GetWord(163), tc::GetWord(163)}, e) ||
                kva::calendar::addDefaultCalendar(d, "Night", e) < 0)
                return false;
            // Works on calendar Night, which the last call of the chain above has put in place.
            // The two single cells are written after the fills, so a fill cannot overwrite them.
            // The general message replaces whatever writeCell left in e.
            if (!tc::fillAlternateSaturdays("Night", "C").ok || !tc::fillHolidays("Night", 2025).ok ||
                !tc::writeCell("Night", 3, 10, "G", e) || !tc::writeCell("Night", 3, 11, "B", e)) {
                *e = "the demo calendar could not be filled";
                return false;
            }
            // The employees went in by direct SQL after the shell was opened, so its recordset has
            // to read the table again to hold them.
            s.EmployeeRs.Requery();
            return true;
        },
        [&](const QStringList& files) {
            tc::MDIMain m(*shell, nullptr, QSize(1024, 768));
            m.resize(1024, 640);
            m.show();
            QApplication::processEvents();
            if (!m.grab().save(files[0])) return 1;
            // The shift screen, in the year its demo calendar was filled for.
            static kva::FakeClock clock(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
            // The clock is static because setClock is given its address and the windows made later
            // still run under it. From here on the program sees 15 June 2025, 9:00; the first main
            // window was drawn before the change.
            kva::setClock(&clock);
            tc::registerShiftScreen();
            tc::MDIMain w(*shell, nullptr, QSize(1280, 1024));
            w.resize(1100, 760);
            w.show();
            w.menuAction("ClassSetup")->trigger();
            QApplication::processEvents();
            if (!w.grab().save(files[1])) return 1;
            w.menuAction("PersonalClass")->trigger();
            // The menu entry has been triggered already; openScreen is called for the pointer to
            // the screen, whose widgets are set directly. A screen of another type gives null and
            // ends the program with 1.
            auto* s = dynamic_cast<tc::frmNewClassSetup*>(w.openScreen(tc::kShiftWindow));
            if (!s) return 1;
            // findText gives -1 when the list holds no Night, and setCurrentIndex(-1) would leave
            // the box without a selection.
            s->cboEmployee->setCurrentIndex(s->cboEmployee->findText("Night"));
            QApplication::processEvents();
            if (!w.grab().save(files[2])) return 1;
            w.hide();

            // The settlement window after a run over three days of March.
            tc::registerSettlementScreen();
            tc::MDIMain p(*shell, nullptr, QSize(1024, 768));
            p.resize(1024, 640);
            p.show();
            p.menuAction("Process")->trigger();
            auto* run = dynamic_cast<tc::settle::frmProccess*>(p.openScreen(tc::kSettlementWindow));
            if (!run) return 1;
            // The range covers the demo punches of 3 and 4 March and one further day, 5 March, for
            // which the setup enters none.
            run->DTSdate->setDate(QDate(2025, 3, 3));
            run->DTEdate->setDate(QDate(2025, 3, 5));
            QEventLoop settled;
            // Connected before the run starts, so the signal is not missed. It has to arrive after
            // cmdProccess_Click has returned: a quit sent before exec has no effect, and exec
            // would then go on waiting.
            QObject::connect(run, &tc::settle::frmProccess::settled, &settled, &QEventLoop::quit);
            run->cmdProccess_Click();
            settled.exec();
            QApplication::processEvents();
            if (!p.grab().save(files[3])) return 1;
            p.hide();

            // The leave form on each of its tabs, then the maintenance window.
            tc::registerLeaveWindows();
            tc::MDIMain l(*shell, nullptr, QSize(1024, 768));
            l.resize(1024, 640);
            l.show();
            l.menuAction("Vaction")->trigger();
            auto* leave = dynamic_cast<tc::frmVactionType*>(l.openScreen(tc::kLeaveWindow));
            if (!leave) return 1;
            // Tabs 0, 1 and 2 go to files 4, 5 and 6, which are LEAVE, KINDS and CORRECTIONS in
            // the usage line.
            for (int tab = 0; tab < 3; ++tab) {
                leave->SSTVaction->setCurrentIndex(tab);
                QApplication::processEvents();
                if (!l.grab().save(files[4 + tab])) return 1;
            }
            // The form's parent is its frame in the MDI area, so closing the parent takes away the
            // whole window. The pointer leave must not be used after this.
            qobject_cast<QMdiSubWindow*>(leave->parentWidget())->close();
            // A deletion may stay queued until control returns to an event loop. Delivering the
            // queued ones here removes the old window before the next is opened in the same main
            // window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            l.menuAction("Maintain")->trigger();
            auto* maintain = qobject_cast<tc::frmMaintain*>(l.openWindow(tc::kMaintainWindow));
            if (!maintain) return 1;
            maintain->SSTab1->setCurrentIndex(2);
            QApplication::processEvents();
            if (!l.grab().save(files[7])) return 1;
            l.hide();

            // The statistics over the settled days, then the query of the
            // same days.
            tc::registerReportWindows();
            tc::MDIMain r(*shell, nullptr, QSize(1024, 768));
            r.resize(1024, 640);
            r.show();
            r.menuAction("Summary")->trigger();
            auto* sum = dynamic_cast<tc::settle::frmProccess*>(r.openScreen(tc::kSettlementWindow));
            // The statistics tab is looked up as a child of the settlement window. The conditional
            // keeps findChild off a null window, so the one test below covers a missing window and
            // a missing tab.
            auto* tab = sum ? sum->findChild<tc::reports::frmSummary*>() : nullptr;
            if (!tab) return 1;
            // The statistics have their own pair of date boxes, apart from the DTSdate and DTEdate
            // of the settlement run. They get the same three days, 3 to 5 March.
            sum->DTSDate2->setDate(QDate(2025, 3, 3));
            sum->DTEDate2->setDate(QDate(2025, 3, 5));
            QEventLoop summarized;
            QObject::connect(tab, &tc::reports::frmSummary::summarized, &summarized, &QEventLoop::quit);
            tab->cmdSummary_Click();
            summarized.exec();
            QApplication::processEvents();
            if (!r.grab().save(files[8])) return 1;
            qobject_cast<QMdiSubWindow*>(sum->parentWidget())->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            r.menuAction("Query")->trigger();
            auto* query = dynamic_cast<tc::reports::frmQuery*>(r.openScreen(tc::kQueryWindow));
            if (!query) return 1;
            query->DTSdate->setDate(QDate(2025, 3, 3));
            query->DTEdate->setDate(QDate(2025, 3, 5));
            QEventLoop queried;
            // The same waiting rule as for the settlement run: connect first, then start, then
            // enter the loop.
            QObject::connect(query, &tc::reports::frmQuery::queried, &queried, &QEventLoop::quit);
            query->cmdProccess_Click();
            queried.exec();
            QApplication::processEvents();
            return r.grab().save(files[9]) ? 0 : 1;
        });
}
