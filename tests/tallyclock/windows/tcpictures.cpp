// tallyclock_pictures MAIN.png [SETTLE.png]: the attendance program's main
// window on a demo site, and its settlement window after a run, drawn on a
// scratch site and settings folder for the README.
// Run it under a display server, e.g.
//   xvfb-run -a build/bin/tallyclock_pictures docs/tallyclock-main.png docs/tallyclock-settlement.png
#include "platform/db.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/settlement/frmproccess.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tallyclock/windows/mdimain.h"
#include "tallyclock/windows/screens.h"
#include "tests/support/pictures.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QMenuBar>

int main(int argc, char** argv) {
    tc::Shell* shell = nullptr;
    return kva::test::runPictureProgram(
        argc, argv, 1, "tallyclock_pictures MAIN.png",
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
            return kva::db::exec(kva::db::connection(),
                                 "INSERT INTO Employee (ID, Name) VALUES ('00012345', 'Lin Mei'),"
                                 " ('00054321', 'Chen Wei')",
                                 {}, e) &&
                   kva::db::exec(kva::db::connection(),
                                 "INSERT INTO Access (ID, \"Date\", AnT) VALUES"
                                 " ('00012345', '2025-03-03 08:52:10', 0), ('00012345', '2025-03-03 18:04:40', 0),"
                                 " ('00054321', '2025-03-03 09:12:05', 0), ('00054321', '2025-03-03 17:31:00', 0),"
                                 " ('00012345', '2025-03-04 08:47:33', 0), ('00012345', '2025-03-04 12:58:02', 0),"
                                 " ('00054321', '2025-03-04 08:58:41', 0), ('00054321', '2025-03-04 18:20:19', 0)",
                                 {}, e) &&
                   kva::db::exec(kva::db::connection(),
                                 "INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
                                 " ('00012345', ?, '2025-03-04 00:00:00', '2025-03-04 00:00:00', '1300', '1800')",
                                 {tc::GetWord(225)}, e);
        },
        [&](const QStringList& files) {
            tc::MDIMain m(*shell, nullptr, QSize(1024, 768));
            m.resize(1024, 640);
            m.show();
            QApplication::processEvents();
            if (!m.grab().save(files[0])) return 1;
            if (argc < 3) return 0;

            // A second frame, which sees the settlement window registered.
            m.hide();
            tc::registerSettlementScreen();
            tc::MDIMain s(*shell, nullptr, QSize(1024, 768));
            s.resize(1024, 640);
            s.show();
            s.menuAction("Process")->trigger();
            auto* w = dynamic_cast<tc::settle::frmProccess*>(s.openScreen(tc::kSettlementWindow));
            if (!w) return 1;
            w->DTSdate->setDate(QDate(2025, 3, 3));
            w->DTEdate->setDate(QDate(2025, 3, 5));
            QEventLoop settled;
            QObject::connect(w, &tc::settle::frmProccess::settled, &settled, &QEventLoop::quit);
            w->cmdProccess_Click();
            settled.exec();
            QApplication::processEvents();
            return s.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
        });
}
