// tallyclock_pictures MAIN.png LEAVE.png KINDS.png CORRECTIONS.png MAINTAIN.png: the attendance program's main window on a demo site, and
// the leave form's three tabs and the maintenance window, drawn on a scratch
// site and settings folder for the README. Run it under a display server, e.g.
//   xvfb-run -a build/bin/tallyclock_pictures docs/tallyclock-main.png
//     docs/tallyclock-leave.png docs/tallyclock-kinds.png
//     docs/tallyclock-corrections.png docs/tallyclock-maintain.png
// (one command line).
#include "platform/db.h"
#include "tallyclock/leave/frmmaintain.h"
#include "tallyclock/leave/frmvactiontype.h"
#include "tallyclock/leave/register.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/pictures.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>

int main(int argc, char** argv) {
    tc::Shell* shell = nullptr;
    return kva::test::runPictureProgram(
        argc, argv, 5, "tallyclock_pictures MAIN.png LEAVE.png KINDS.png CORRECTIONS.png MAINTAIN.png",
        [&](QString* e) {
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
            QSqlDatabase db = kva::db::connection();
            const bool ok =
                kva::db::exec(db,
                              "INSERT INTO Employee (ID, EmpID, Name) VALUES ('00012345', 'A01', 'Lin Mei'),"
                              " ('00054321', 'A02', 'Chen Wei')",
                              {}, e) &&
                kva::db::exec(db,
                              "INSERT INTO Keyin (CardNumber, LeaveName, ClerkName, StartDate, EndDate, STime, ETime)"
                              " VALUES ('00012345', 'Leave1', 'Lin Mei', '2026-03-02 00:00:00', '2026-03-02 00:00:00',"
                              " '0900', '1800'), ('00012345', 'Leave3', 'Lin Mei', '2026-03-09 00:00:00',"
                              " '2026-03-11 00:00:00', '1330', '1800')",
                              {}, e) &&
                kva::db::exec(db,
                              "INSERT INTO Access (ID, Name, Date, DoorNo, DoorDsc, Status, AnT) VALUES"
                              " ('00012345', 'Lin Mei', '2026-03-04 08:00:00', '001', 'Front door', ?, 0),"
                              " ('00012345', 'Lin Mei', '2026-03-04 17:30:00', '001', 'Front door', ?, 0)",
                              {tc::GetWord(163), tc::GetWord(163)}, e);
            if (ok) s.EmployeeRs.Requery();
            return ok;
        },
        [&](const QStringList& files) {
            tc::registerLeaveWindows();
            tc::MDIMain m(*shell, nullptr, QSize(1024, 768));
            m.resize(1024, 640);
            m.show();
            QApplication::processEvents();
            if (!m.grab().save(files[0])) return 1;
            // The leave form on each of its tabs, then the maintenance window.
            m.menuAction("Vaction")->trigger();
            auto* leave = dynamic_cast<tc::frmVactionType*>(m.openScreen(tc::kLeaveWindow));
            if (!leave) return 1;
            for (int tab = 0; tab < 3; ++tab) {
                leave->SSTVaction->setCurrentIndex(tab);
                QApplication::processEvents();
                if (!m.grab().save(files[1 + tab])) return 1;
            }
            qobject_cast<QMdiSubWindow*>(leave->parentWidget())->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            m.menuAction("Maintain")->trigger();
            auto* maintain = qobject_cast<tc::frmMaintain*>(m.openWindow(tc::kMaintainWindow));
            if (!maintain) return 1;
            maintain->SSTab1->setCurrentIndex(2);
            QApplication::processEvents();
            return m.grab().save(files[4]) ? 0 : 1;
        });
}
