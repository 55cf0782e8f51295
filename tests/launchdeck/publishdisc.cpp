// A publish as a program of its own, for the test of what a killed one
// leaves in the disc folder.
//
//   publish_disc FOLDER PROGRAM   publishes a menu into FOLDER, with PROGRAM
//                                 copied in as AutoRun.exe
//
// PUBLISH_HOLD_AT=NAME   the new file of NAME written, before the rename that
//                        puts it in its place, prints "held" and waits for a
//                        signal (the test kills it there)
#include "launchdeck/designer/publish.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Every rename of this program comes here first (the libraries are linked
// in, so their calls reach this definition).
extern "C" int rename(const char* from, const char* to) {
    static const QByteArray hold = qgetenv("PUBLISH_HOLD_AT");
    if (!hold.isEmpty() && QByteArray(to).endsWith("/" + hold)) {
        std::printf("held\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: publish_disc FOLDER PROGRAM\n");
        return 2;
    }
    kva::launchdeck::MenuModel model;
    model.DiscFolder = args[1];
    model.OwnProgramPath = args[2];
    model.MenuData.Window.Caption = QStringLiteral("Demo disc");
    return kva::launchdeck::PublishMenu(model, args[1], kva::launchdeck::BuiltVersion()) ? 0 : 1;
}
