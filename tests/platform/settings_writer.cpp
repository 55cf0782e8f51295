// A second program for the settings tests: saves keys into a settings file
// the way another KVA program would, through its own copy of the store.
//
//   settings_writer <config folder> <application> <section> <prefix> <count>
//
// Waits for one line on standard input before it starts, so that several
// writers begin at once; saves "<prefix><n>" = "<n>" for n = 0 .. count-1,
// one SaveSetting each. Exit code 0 when every key reads back.
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: settings_writer <config folder> <application> <section> <prefix> <count>\n");
        return 2;
    }
    qputenv("XDG_CONFIG_HOME", argv[1]);
    const QString app = QString::fromLocal8Bit(argv[2]);
    const QString section = QString::fromLocal8Bit(argv[3]);
    const QString prefix = QString::fromLocal8Bit(argv[4]);
    const int count = std::atoi(argv[5]);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    for (int n = 0; n < count; ++n) kva::SaveSetting(app, section, prefix + QString::number(n), QString::number(n));
    int missing = 0;
    for (int n = 0; n < count; ++n)
        if (kva::GetSetting(app, section, prefix + QString::number(n)) != QString::number(n)) ++missing;
    if (missing) std::fprintf(stderr, "settings_writer: %d of its own keys missing\n", missing);
    return missing ? 1 : 0;
}
