// Another console's hold on a serial line, as a program of its own: it opens
// the device named by its argument as the console opens its line, prints
// "ready", and keeps the line until it is killed or its standard input
// closes. As an earlier console did, it opens it through Qt's serial port,
// which locks the name it was given; with --device-lock it opens it as a
// console of this release does, its device locked first (its number, its
// node's name and the name given).
#include "platform/serialdevice.h"
#include "tests/gatemind/collection/helperprogram.h"

#include <QCoreApplication>
#include <QSerialPort>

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
    kva::SerialDevice device;
    QSerialPort earlier(path);
    if (deviceLock ? !device.open(path, kva::LineSettings{}) : !earlier.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path),
                     qPrintable(deviceLock ? device.errorString() : earlier.errorString()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    coltest::InputWatch input;
    while (!input.ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
