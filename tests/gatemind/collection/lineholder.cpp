// Another console's hold on a serial line, as a program of its own: it opens
// the device named by its argument as the console opens its line (the
// system's lock file for the device included), prints "ready", and keeps the
// line until it is killed or its standard input closes.
#include "tests/gatemind/collection/helperprogram.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: line_holder <device>\n");
        return 2;
    }
    QSerialPort line(QString::fromLocal8Bit(argv[1]));
    if (!line.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(line.errorString()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    coltest::InputWatch input;
    while (!input.ended()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
