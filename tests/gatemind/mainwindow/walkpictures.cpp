// walk_pictures CONNECT.png ADDRESSBOOK.png TIMEZONE.png SERIAL.png: the
// windows of a new site's first steps that have no picture of their own
// elsewhere: the link set-up dialog on TCP/IP with the simulator's address in
// the address book, the address book with its edit panel open, the time-zone
// editor on a weekday zone, and the link set-up dialog on a serial line
// through a USB adapter. Drawn on a scratch site and settings folder for the
// manual (docs/). Run it under a display server, e.g.
//   xvfb-run -a build/bin/walk_pictures docs/connect.png docs/address-book.png docs/time-zone.png \
//     docs/connect-serial.png
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/rights/frmtimezone.h"
#include "gatemind/windows/frmconnect.h"
#include "gatemind/windows/frmphone.h"
#include "tests/support/pictures.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>

namespace {

bool seedWalkSite(QString* e) {
    if (!kva::schema::ensureSiteDatabase(e) || !gm::UpgradeAtLogin(e)) return false;
    QSqlDatabase db = kva::db::connection();
    // The console on TCP/IP, the simulator's loopback address in the book,
    // and the office's weekday zone.
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
    return kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.2', 'Front door')", {},
                         e) &&
           kva::db::exec(db,
                         "INSERT INTO TimeZone (TimeZone, time1, week1, time2, week2) VALUES ('01', '07301800',"
                         " '1111100', '08001200', '0000010')",
                         {}, e);
}

} // namespace

int main(int argc, char** argv) {
    return kva::test::runPictureProgram(
        argc, argv, 4, "walk_pictures CONNECT.png ADDRESSBOOK.png TIMEZONE.png SERIAL.png", seedWalkSite,
        [](const QStringList& files) {
            bool saved = true;
            {
                gm::Link link;
                link.setCommMode(3);
                gm::frmConnect dialog(link);
                dialog.show();
                dialog.Combo1->setCurrentIndex(0);
                QApplication::processEvents();
                saved = dialog.grab().save(files[0]) && saved;
                // Closing stores the mode the dialog shows; the scratch settings take it.
                dialog.reject();
            }
            {
                gm::DataKVA& dk = gm::DataKVA::instance();
                dk.IPAddress();
                gm::frmPhone book;
                book.setTag("IP");
                book.setDataSource(&dk.rsIPAddress);
                book.setWindowTitle(gm::Module1::GetWord(324));
                book.show();
                book.mnuAddNew_Click();
                book.txtip->setText("127.0.0.3");
                book.txtPlace->setText("Loading bay");
                QApplication::processEvents();
                saved = book.grab().save(files[1]) && saved;
                book.reject();
                dk.reset();
            }
            {
                gm::rights::frmTimeZone editor;
                qint16 mode = 0;
                editor.ShowTZ(mode);
                editor.setTag("01");
                editor.show();
                QApplication::processEvents();
                saved = editor.grab().save(files[2]) && saved;
                editor.reject();
            }
            {
                gm::Link link;
                link.setCommMode(1);
                gm::frmConnect dialog(link);
                dialog.show();
                dialog.cmbComDevice->setEditText(QStringLiteral("/dev/ttyUSB0"));
                QApplication::processEvents();
                saved = dialog.grab().save(files[3]) && saved;
                dialog.reject();
            }
            kva::db::closeAll();
            return saved ? 0 : 1;
        });
}
