#pragma once
// Serial ports by number, as the operator picks them: COM port n is the device
// /dev/ttyS(n-1) unless the environment variable KVA_COM<n> names another
// device path (tests point it at a pseudo-terminal). Ports the machine reports
// that none of the numbers reach are offered after them, by name.
#include <QList>
#include <QString>

namespace probes {

constexpr int kNumberedPorts = 16;

struct PortEntry {
    QString text;    // what the port list shows and the log names: "1".."16", or the device's name
    QString device;  // the path that is opened
};

// The device of COM port n (1-based).
QString comPortDevice(int number);
// "1".."16" and then the machine's other serial ports.
QList<PortEntry> listPorts();

} // namespace probes
