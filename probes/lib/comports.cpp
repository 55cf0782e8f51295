/*
 * Lists serial ports by joining the numbered ports, whose paths the environment may override, with
 * the others the machine reports.
 */
#include "probes/lib/comports.h"

#include <QSerialPortInfo>
#include <QSet>

namespace probes {

QString comPortDevice(int number) {
    const QString over = qEnvironmentVariable(qPrintable(QStringLiteral("KVA_COM%1").arg(number)));
    if (!over.isEmpty()) return over;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QList<PortEntry> listPorts() {
    QList<PortEntry> out;
    QSet<QString> numbered;
    for (int n = 1; n <= kNumberedPorts; ++n) {
        out.append({QString::number(n), comPortDevice(n)});
        numbered.insert(out.last().device);
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // With KVA_COM3 set to /dev/ttyUSB0, a reported /dev/ttyUSB0 appears only as "3", not
        // again by name.
        if (numbered.contains(info.systemLocation())) continue;
        out.append({info.portName(), info.systemLocation()});
    }
    return out;
}

} // namespace probes
