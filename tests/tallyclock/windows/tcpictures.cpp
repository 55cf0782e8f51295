// tallyclock_pictures MAIN.png SHIFTS.png CALENDARS.png: the attendance
// program's main window on a demo site before any screen is registered, then
// the shift screen's two tabs, drawn on a scratch site and settings folder
// for the README. Run it under a display server, e.g.
//   xvfb-run -a build/bin/tallyclock_pictures docs/tallyclock-main.png \
//     docs/tallyclock-shifts.png docs/tallyclock-calendars.png
#include "common/calendar.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/shifts/frmnewclasssetup.h"
#include "tallyclock/windows/mdimain.h"
#include "tests/support/pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    tc::Shell* shell = nullptr;
    return kva::test::runPictureProgram(
        argc, argv, 3, "tallyclock_pictures MAIN.png SHIFTS.png CALENDARS.png",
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
            QSqlDatabase d = kva::db::connection();
            if (!kva::db::exec(d,
                               "INSERT INTO Employee (ID, Name, EmpID, Department, ClassID) VALUES"
                               " ('00012345', 'Lin Mei', 'E01', 'Sales', 'Night'),"
                               " ('00054321', 'Chen Wei', 'E02', 'Lab', 'Night')",
                               {}, e) ||
                !kva::db::exec(d, "INSERT INTO Holiday (Holiday) VALUES ('0101'), ('1010'), ('1225')", {}, e) ||
                kva::calendar::addDefaultCalendar(d, "Night", e) < 0)
                return false;
            if (!tc::fillAlternateSaturdays("Night", "C").ok || !tc::fillHolidays("Night", 2025).ok ||
                !tc::writeCell("Night", 3, 10, "G", e) || !tc::writeCell("Night", 3, 11, "B", e)) {
                *e = "the demo calendar could not be filled";
                return false;
            }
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
            kva::setClock(&clock);
            tc::registerShiftScreen();
            tc::MDIMain w(*shell, nullptr, QSize(1280, 1024));
            w.resize(1100, 760);
            w.show();
            w.menuAction("ClassSetup")->trigger();
            QApplication::processEvents();
            if (!w.grab().save(files[1])) return 1;
            w.menuAction("PersonalClass")->trigger();
            auto* s = dynamic_cast<tc::frmNewClassSetup*>(w.openScreen(tc::kShiftWindow));
            if (!s) return 1;
            s->cboEmployee->setCurrentIndex(s->cboEmployee->findText("Night"));
            QApplication::processEvents();
            return w.grab().save(files[2]) ? 0 : 1;
        });
}
