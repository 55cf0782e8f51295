#pragma once
// The serial line as the operator names it: COM port n and a settings text
// such as "9600" or "9600,n,8,1".
#include "platform/serialdevice.h"

#include <QSerialPort>
#include <QString>

namespace gm {

// The device of COM port n: $KVA_COM<n> when set, else the setting
// DI-Roriz\Startup\ComDevice<n> (`configured` when the settings owner handed
// it over, else as stored), else defaultComDevice(n).
QString comPortDevice(int port, const QString& configured = QString());
// Which of those chose the device, for a message about it: "the variable
// KVA_COM<n>", "the setting DI-Roriz\Startup\ComDevice<n>", or the default
// together with the two that would choose another.
QString comPortOrigin(int port, const QString& configured = QString());
// The device of COM port n when nothing names another: /dev/ttyS<n-1>.
QString defaultComDevice(int port);
// The device $KVA_COM<n> puts in force over the setting; empty when unset.
QString forcedComDevice(int port);

// The adapter a COM port's line was recorded on (the setting ComAdapter<n>):
// the device name it was opened by, what the system knew of the device
// (kva::hardwareOf; empty: nothing), and whether a twin of that adapter (one
// of its serial number) was known to exist, which the machine's record of
// adapters forgets at a boot (kva::twinEvidence).
struct LineAdapter {
    bool recorded = false;
    QString device;
    QString hardware;
    bool twins = false;
};
// "<device>\t<hardware>", and "\ttwins" after it when a twin is known.
QString lineAdapterText(const QString& device, const QString& hardware, bool twins = false);
// The stored text read back; an empty text is none recorded.
LineAdapter parseLineAdapter(const QString& text);

struct SerialSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Parses "baud[,parity[,data[,stop]]]"; a missing or unreadable part keeps
// its 8-N-1 / 9600 default, and so does a rate the line does not run at.
// Parity letters n, e, o, m, s; stop 1, 1.5, 2.
SerialSettings parseSerialSettings(const QString& text);
// The same settings as the line takes them.
kva::LineSettings lineSettings(const SerialSettings& s);

// Whether the serial line runs at `baud`: the rates of serial ports and
// their USB adapters, 110 to 921600 (4800, 9600, 19200, 56000, 115200, ...).
bool isSerialRate(qint64 baud);
// Whether `text` is settings an operator may store: empty (the defaults),
// or "baud[,parity[,data[,stop]]]" with every part given and readable — a
// rate isSerialRate takes, written in ASCII digits, parity n, e, o, m or s,
// 5 to 8 data bits, 1, 1.5 or 2 stop bits; blanks around a part are allowed.
// "19,200" is not 19200: it would run the line at 19.
bool acceptSerialSettings(const QString& text);

// The TCP port the controllers listen on: $KVA_CTL_PORT when set, else the
// setting DI-Roriz\Startup\ControllerPort (`configured` when the settings
// owner handed it over, else as stored), else 4001.
quint16 controllerPort(int configured = 0);

} // namespace gm
