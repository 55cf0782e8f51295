// people_pictures EMPLOYEE.png TIMEGROUP.png: the employee window and the
// access-group window of a demo site (the doors and people of
// gatemind/demo/demosite.cpp, with groups, rights and members, and a lift
// whose row names the floor group the group rides with), drawn on a scratch
// site and settings folder for the manual (docs/). Run it under a display server,
// e.g.
//   xvfb-run -a build/bin/people_pictures docs/employee.png docs/time-group.png
#include "common/schema.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/rights/frmtimegroup.h"
#include "tests/support/pictures.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

namespace {

bool seed(QString* e) {
    if (!kva::schema::ensureSiteDatabase(e) || !gm::UpgradeAtLogin(e)) return false;
    QSqlDatabase db = kva::db::connection();
    bool ok = true;
    auto run = [&](const QString& sql, const QVariantList& values = {}) {
        ok = ok && kva::db::exec(db, sql, values, e);
    };
    const char* doors[][2] = {{"001", "Front door"}, {"002", "Loading bay"}, {"003", "Office"}, {"004", "Workshop"}};
    for (const auto& d : doors)
        run("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES (?, ?, '01', 9, 8)",
            {d[0], d[1]});
    run("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator) VALUES"
        " ('005', 'Lift A', '02', 9, 8, 1)");
    run("INSERT INTO Elevator (ID, Name) VALUES ('1', 'Ground floor'), ('2', 'Office floors')");
    const char* people[][4] = {
        {"00012345", "Lin Mei", "E0012", "Sales"},   {"00054321", "Chen Wei", "E0031", "Stores"},
        {"00077777", "Sara Holm", "E0044", "Lab"},   {"00123456", "Tom Berg", "E0051", "Stores"},
        {"00234567", "Ana Ruiz", "E0060", "Office"}, {"00088888", "Kim Park", "E0072", "Office"},
        {"00099999", "Ola Dahl", "E0080", "Workshop"}, {"00345678", "Mia Lund", "E0091", "Workshop"},
    };
    for (const auto& p : people)
        run("INSERT INTO Employee (ID, Name, EmpID, Department, Password, EnableDate, DisableDate) VALUES"
            " (?, ?, ?, ?, '0000', '2024-01-01 00:00:00', '2199-12-31 00:00:00')",
            {p[0], p[1], p[2], p[3]});
    run("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Office staff'), ('2', 'Stores'),"
        " ('3', 'Workshop'), ('4', 'Visitors')");
    run("INSERT INTO TimeZone (TimeZone, time1, week1, time2, week2) VALUES ('01', '07301800', '1111100',"
        " '08001200', '0000010')");
    // Office staff: every door on weekdays, the office at any time.
    const struct {
        const char* door;
        int legal, limits, t1, t2;
        const char* floors;  // the lift's floor group
    } rights[] = {{"001", 1, 0, 1, 1, nullptr}, {"002", 0, 0, 0, 0, nullptr}, {"003", 1, 1, 0, 0, nullptr},
                  {"004", 1, 0, 1, 0, nullptr}, {"005", 1, 1, 0, 0, "2"}};
    for (const auto& r : rights)
        run("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, Time2, Time3, Time4, Time5, Time6, Time7,"
            " Time8, EID) VALUES ('1', ?, '00', ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, ?)",
            {r.door, r.legal, r.limits, r.t1, r.t2, r.floors ? QVariant(r.floors) : QVariant()});
    for (const char* id : {"00012345", "00234567", "00088888", "00077777"})
        run("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
    for (const char* id : {"00054321", "00123456"}) run("INSERT INTO Encode (ID, TGNo) VALUES (?, '2')", {id});
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    return kva::test::runPictureProgram(argc, argv, 2, "people_pictures EMPLOYEE.png TIMEGROUP.png", seed, [](const QStringList& files) {
        gm::WindowContext ctx;
        bool saved = true;
        {
            gm::personnel::frmEmployee w(ctx);
            w.cboDoor->setCurrentIndex(0);
            w.show();
            w.selectCard("00077777");
            QApplication::processEvents();
            saved = w.grab().save(files[0]) && saved;
        }
        {
            gm::rights::frmTimeGroup w(ctx);
            w.resize(960, w.height());  // widened as a user would, so the floor-group column shows whole
            w.show();
            w.lsvEmployee->topLevelItem(1)->setCheckState(0, Qt::Checked);
            QApplication::processEvents();
            saved = w.grab().save(files[1]) && saved;
        }
        kva::db::closeAll();
        return saved ? 0 : 1;
    });
}
