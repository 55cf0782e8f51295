// report_pictures SWIPES.png PERIOD.png: the print preview of the swipe list
// and of the period report over a demo site's week of swipes, drawn on a
// scratch site and settings folder for the manual (docs/). Run it under a display
// server, e.g.
//   xvfb-run -a build/bin/report_pictures docs/report-swipes.png docs/report-period.png
#include "common/recordset.h"
#include "common/report/preview.h"
#include "common/schema.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/reports/inquirysql.h"
#include "gatemind/reports/swipereports.h"
#include "tests/support/pictures.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char* const kPeople[][4] = {
    {"00012345", "Lin Mei", "E0012", "Sales"},   {"00054321", "Chen Wei", "E0031", "Stores"},
    {"00077777", "Sara Holm", "E0044", "Lab"},   {"00123456", "Tom Berg", "E0051", "Stores"},
    {"00234567", "Ana Ruiz", "E0060", "Office"}, {"00088888", "Kim Park", "E0072", "Office"},
};
const char* const kDoors[] = {"Front door", "Loading bay", "Office"};

bool seed(QString* e) {
    if (!kva::schema::ensureSiteDatabase(e) || !gm::Module1::UpgradeDb(e) || !gm::UpgradeAtLogin(e)) return false;
    QSqlDatabase db = kva::db::connection();
    bool ok = true;
    auto run = [&](const QString& sql, const QVariantList& values = {}) { ok = ok && kva::db::exec(db, sql, values, e); };
    for (const auto& p : kPeople)
        run("INSERT INTO Employee (ID, Name, EmpID, Department) VALUES (?, ?, ?, ?)", {p[0], p[1], p[2], p[3]});
    // A working week: each person in at the front door in the morning, a
    // few trips through the other doors, out in the evening.
    kva::db::Transaction tx(db);
    for (int day = 0; day < 5; ++day)
        for (int i = 0; i < int(std::size(kPeople)); ++i) {
            const QDate d = QDate(2026, 1, 5).addDays(day);
            const auto& p = kPeople[i];
            const QTime times[] = {QTime(7, 41 + i * 3, 12 + i), QTime(10, 5 + i * 7, 40), QTime(13, 20 + i * 4, 3),
                                   QTime(17, 2 + i * 5, 55 - i)};
            for (int k = 0; k < 4; ++k) {
                if ((k == 1 || k == 2) && (i + day + k) % 3 == 0) continue;
                const char* door = k == 0 || k == 3 ? kDoors[0] : kDoors[1 + (i + k) % 2];
                run("INSERT INTO Access (ID, Name, EmpID, DoorNo, DoorDsc, Date, Status, in_out) VALUES"
                    " (?, ?, ?, '001', ?, ?, ?, ?)",
                    {p[0], p[1], p[2], door, kva::schema::dateText(QDateTime(d, times[k])),
                     QString(k == 2 && i == 3 ? "Card Error" : "Legal Access"), QString(k == 3 ? "Out" : "In")});
            }
        }
    return ok && tx.commit();
}

bool grab(const kva::report::Report& r, const QString& file) {
    kva::report::Preview p(r, gm::reports::previewTexts());
    p.resize(900, 760);
    p.show();
    QApplication::processEvents();
    return p.grab().save(file);
}

std::shared_ptr<const kva::report::Data> rows(const gm::QuickInquiry& q) {
    kva::Recordset rs;
    rs.Open(q.sql, q.values);
    return kva::report::recordsetData(rs);
}

} // namespace

int main(int argc, char** argv) {
    return kva::test::runPictureProgram(argc, argv, 2, "report_pictures SWIPES.png PERIOD.png", seed, [](const QStringList& files) {
        gm::consoleSettings().load();
        const QDateTime from(QDate(2026, 1, 5), QTime(0, 0)), to(QDate(2026, 1, 9), QTime(23, 59, 59));
        bool saved = grab(gm::reports::DataReport1(gm::consoleSettings(), rows(gm::reports::dateInquiry(from, to))),
                          files[0]);
        saved = grab(gm::reports::DataReport4(gm::consoleSettings(), rows(gm::reports::periodInquiry(from, to))),
                     files[1]) && saved;
        kva::db::closeAll();
        return saved ? 0 : 1;
    });
}
