// Another console's hold on a serial line, as a program of its own: it opens
// the device named by its argument as the console opens its line, prints
// "ready", and keeps the line until it is killed or its standard input
// closes. As an earlier console did, it locks the name it was given (the
// serial port's lock file); with --device-lock, as a console of this release
// does, it first locks the device that name leads to (its number and its
// node's name).
#include "platform/devicelock.h"
#include "tests/gatemind/collection/helperprogram.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <memory>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool deviceLock = args.contains("--device-lock");
    if (args.size() != (deviceLock ? 2 : 1)) {
        std::fprintf(stderr, "usage: line_holder [--device-lock] <device path>\n");
        return 2;
    }
    const QString path = args.last();
    std::unique_ptr<kva::DeviceLock> lock;
    if (deviceLock) {
        const kva::DeviceId id = kva::deviceAt(path);
        QString why = "no device";
        if (id.found()) lock = kva::DeviceLock::take(id, kva::lineLockName(id.node) != kva::lineLockName(path), &why);
        if (!lock) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(why));
            return 1;
        }
    }
    QSerialPort line(path);
    if (!line.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(line.errorString()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    coltest::InputWatch input;
    while (!input.ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
