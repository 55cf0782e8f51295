#pragma once
// The start every program that draws the manual's pictures shares: a
// throw-away site and settings folder, English unless KVA_LANG says
// otherwise, every box answered OK and the demo rows seeded; then `draw`
// gets the picture files named on the command line and returns the exit
// code. 2: too few files named; 1: the site could not be seeded.
#include "platform/msgbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace kva::test {

inline int runPictureProgram(int argc, char** argv, int files, const char* usage,
                             const std::function<bool(QString*)>& seed,
                             const std::function<int(const QStringList& files)>& draw) {
    QTemporaryDir site, config;
    qputenv("KVA_HOME", site.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!qEnvironmentVariableIsSet("KVA_LANG")) qputenv("KVA_LANG", "en");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < files + 1) {
        err << "usage: " << usage << "\n";
        return 2;
    }
    kva::setMsgBoxHandler([](const kva::MsgBoxCall&) { return int(kva::vbOK); });
    QString e;
    if (!seed(&e)) {
        err << "cannot seed the demo site: " << e << "\n";
        return 1;
    }
    QStringList names;
    for (int i = 1; i <= files; ++i) names << QString::fromLocal8Bit(argv[i]);
    return draw(names);
}

} // namespace kva::test
