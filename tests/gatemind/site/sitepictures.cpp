// site_pictures TREE.png SHEET.png: the controller tree and the property
// sheet of a demo site (the doors of gatemind/demo/demosite.cpp and a
// multi-reader controller), drawn on a scratch site and settings folder for
// the manual (docs/). Run it under a display server, e.g.
//   xvfb-run -a build/bin/site_pictures docs/site-tree.png docs/property-sheet.png
#include "common/schema.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmctrproperty.h"
#include "tests/support/pictures.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

#include <QApplication>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

namespace {

// Fills a scratch site database and then draws two windows from it into PNG files.
// runPictureProgram receives seed together with the drawing lambda and the number of file
// arguments, and the windows read the rows that seed inserted. Schema and upgrade come first
// because the inserts need the tables. Door numbers tie the parts together: "001" is selected in
// the tree and opened in the sheet, and the readers hang on "005".
bool seed(QString* e) {
    if (!kva::schema::ensureSiteDatabase(e) || !gm::UpgradeAtLogin(e)) return false;
    QSqlDatabase db = kva::db::connection();
    const struct {
        const char* doorNo;
        const char* description;
        const char* address;
        const char* ip;
        int model;
        int digits;
    } doors[] = {
        {"001", "Front door", "01", "127.0.0.2", 9, 8},
        {"002", "Loading bay", "01", "127.0.0.3", 5, 6},
        {"003", "Office", "01", "127.0.0.4", 8, 8},
        {"004", "Workshop", "02", "127.0.0.4", 2, 6},
        {"005", "Lift lobby", "03", "127.0.0.4", 10, 8},
    };
    // Once an insert fails, the && chain skips the remaining ones, so no later call can overwrite
    // the error text in e.
    bool ok = true;
    // The fixed values are digit codes: Holiday 13 decodes as anti-passback on with 3 minutes, and
    // X 3 sets both event flags.
    for (const auto& d : doors)
        ok = ok && kva::db::exec(db,
                                 "INSERT INTO Door (DoorNo, Description, Channel, Address, IPphone, ReaderType,"
                                 " CardDigits, Polling, AnT, IsElevator, Watch, Holiday, X, Y, DoorOpenSec, Password,"
                                 " ConnectMode, UploadTimeOut, RevTimeOut, TimeZone, FreeAccessTZ, TrialError)"
                                 " VALUES (?, ?, 'A01', ?, ?, ?, ?, 1, 1, 0, 1001, 13, 3, 10, '6', 0, 0, 400, 200,"
                                 " '01', '02', '03')",
                                 {d.doorNo, d.description, d.address, d.ip, d.model, d.digits}, e);
    for (const char* ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        ok = ok && kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES (?, 'Demo')", {ip}, e);
    // "0001,Lobby east" splits into RdsNo "0001" and the description; the address is the last two
    // digits of the number, "01".
    for (const char* r : {"0001,Lobby east", "0002,Lobby west"}) {
        const QStringList p = QString(r).split(',');
        ok = ok && kva::db::exec(db, "INSERT INTO Reader (DoorNo, RdsNo, Address, Description) VALUES ('005', ?, ?, ?)",
                                 {p[0], p[0].right(2), p[1]}, e);
    }
    for (const char* z : {"01", "02"})
        ok = ok && kva::db::exec(db, "INSERT INTO TimeZone (TimeZone) VALUES (?)", {z}, e);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    return kva::test::runPictureProgram(argc, argv, 2, "site_pictures TREE.png SHEET.png", seed, [](const QStringList& files) {
        // ctx keeps a pointer to settings, so settings is declared before the windows and outlives
        // them.
        gm::ConsoleSettings settings;
        settings.CommMode = 3;
        gm::site::SiteContext ctx;
        ctx.settings = &settings;

        gm::site::frmCtr tree(ctx);
        tree.show();
        tree.TreeView1_NodeClick(tree.doorNode("001"));
        tree.TreeView1->setCurrentItem(tree.doorNode("001"));
        // Pending layout and paint events must run before grab, or the picture could show an
        // unfinished window.
        QApplication::processEvents();
        const bool treeSaved = tree.grab().save(files[0]);

        // The sheet's first two pages side by side.
        gm::site::frmCtrProperty sheet(ctx, "pro,001", &tree);
        sheet.LoadValue("001");
        sheet.show();
        QApplication::processEvents();
        QList<QPixmap> pages;
        for (int tab : {0, 1}) {
            sheet.SSTab1->setCurrentIndex(tab);
            QApplication::processEvents();
            pages << sheet.grab();
        }
        // The 12 extra pixels are the gap between the pages: with a first page 600 wide, the
        // second starts at x = 612.
        QPixmap both(pages[0].width() + pages[1].width() + 12, qMax(pages[0].height(), pages[1].height()));
        // A new QPixmap has undefined content, so the gap and the area under a shorter page need
        // filling.
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawPixmap(0, 0, pages[0]);
        p.drawPixmap(pages[0].width() + 12, 0, pages[1]);
        // The painter must let go of the pixmap before it is saved.
        p.end();
        const bool sheetSaved = both.save(files[1]);
        sheet.close();
        tree.close();
        kva::db::closeAll();
        return treeSaved && sheetSaved ? 0 : 1;
    });
}
