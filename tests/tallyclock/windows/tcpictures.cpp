// tallyclock_pictures MAIN.png: the attendance program's main window on a
// demo site, drawn on a scratch site and settings folder for the README.
// Run it under a display server, e.g.
//   xvfb-run -a build/bin/tallyclock_pictures docs/tallyclock-main.png
#include "platform/db.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/windows/mdimain.h"
#include "tests/support/pictures.h"

#include <QApplication>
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
                                 {}, e);
        },
        [&](const QStringList& files) {
            tc::MDIMain m(*shell, nullptr, QSize(1024, 768));
            m.resize(1024, 640);
            m.show();
            QApplication::processEvents();
            return m.grab().save(files[0]) ? 0 : 1;
        });
}
