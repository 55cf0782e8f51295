/*
 * Finds the device behind a COM port number and the controllers' TCP port, and reads the serial
 * settings text. Both lookups try the environment variable, the value handed in, the stored
 * setting and a fixed default, in that order. The settings text has two readers that share
 * isSerialRate(): parseSerialSettings() replaces each bad part by its default, while
 * acceptSerialSettings() refuses the whole text.
 */
#include "gatemind/link/serialline.h"

#include "platform/settings.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace gm {

namespace {
// The setting as the owner handed it over, else as stored.
QString configuredDevice(int port, const QString& configured) {
    // A value of blanks alone counts as not given, so the stored setting is then asked.
    const QString given = configured.trimmed();
    if (!given.isEmpty()) return given;
    return kva::GetSetting("DI-Roriz", "Startup", QStringLiteral("ComDevice%1").arg(port)).trimmed();
}
} // namespace

// COM ports count from 1 and ttyS devices from 0: COM1 is /dev/ttyS0.
QString defaultComDevice(int port) { return QStringLiteral("/dev/ttyS%1").arg(port - 1); }

QString forcedComDevice(int port) { return qEnvironmentVariable(qPrintable(QStringLiteral("KVA_COM%1").arg(port))); }

QString comPortDevice(int port, const QString& configured) {
    const QString env = forcedComDevice(port);
    if (!env.isEmpty()) return env;
    const QString set = configuredDevice(port, configured);
    if (!set.isEmpty()) return set;
    return defaultComDevice(port);
}

// Tests the sources in the order comPortDevice() does; if one order changes, the other must
// follow, or the message names the wrong source.
QString comPortOrigin(int port, const QString& configured) {
    const QString var = QStringLiteral("KVA_COM%1").arg(port);
    const QString setting = QStringLiteral("DI-Roriz\\Startup\\ComDevice%1").arg(port);
    if (!forcedComDevice(port).isEmpty()) return QStringLiteral("the variable ") + var;
    if (!configuredDevice(port, configured).isEmpty()) return QStringLiteral("the setting ") + setting;
    return QStringLiteral("the default; the variable %1 or the setting %2 chooses another device").arg(var, setting);
}

namespace {
const QLatin1String kTwinsMark("twins");
} // namespace

// The tab after the device is written even when the hardware is empty, so the mark is still the
// third part for parseLineAdapter().
QString lineAdapterText(const QString& device, const QString& hardware, bool twins) {
    return device + QLatin1Char('\t') + hardware + (twins ? QStringLiteral("\t") + kTwinsMark : QString());
}

LineAdapter parseLineAdapter(const QString& text) {
    if (text.isEmpty()) return {};
    // For "/dev/ttyUSB0", "A" and "B" joined by tabs, the third part is not the mark, so the
    // hardware becomes "A", tab, "B". Without any tab, value(1) yields an empty hardware text.
    const QStringList parts = text.split(QLatin1Char('\t'));
    // A text without the tab names a device the system knew nothing of.
    LineAdapter out{true, parts[0], parts.value(1), false};
    // A third part is the mark; any other is part of the hardware text, as
    // it was read.
    if (parts.size() == 3 && parts[2] == kTwinsMark) out.twins = true;
    else if (parts.size() > 2) out.hardware = text.mid(parts[0].size() + 1);
    return out;
}

SerialSettings parseSerialSettings(const QString& text) {
    SerialSettings s;
    const QStringList parts = text.split(',');
    // A missing part reads as empty, which matches no test below and so leaves the default in
    // place.
    auto part = [&](int i) { return i < parts.size() ? parts[i].trimmed().toLower() : QString(); };
    bool ok = false;
    const int baud = part(0).toInt(&ok);
    // In "19,200" the 19 is no serial rate, so the baud stays 9600, and "200" matches no parity
    // letter.
    if (ok && isSerialRate(baud)) s.baud = baud;
    const QString p = part(1);
    if (p == "e") s.parity = QSerialPort::EvenParity;
    else if (p == "o") s.parity = QSerialPort::OddParity;
    else if (p == "m") s.parity = QSerialPort::MarkParity;
    else if (p == "s") s.parity = QSerialPort::SpaceParity;
    const int bits = part(2).toInt(&ok);
    // The enum's values are the bit counts themselves, so the range test is what makes the cast
    // valid.
    if (ok && bits >= 5 && bits <= 8) s.dataBits = static_cast<QSerialPort::DataBits>(bits);
    const QString st = part(3);
    if (st == "2") s.stopBits = QSerialPort::TwoStop;
    else if (st == "1.5") s.stopBits = QSerialPort::OneAndHalfStop;
    return s;
}

kva::LineSettings lineSettings(const SerialSettings& s) {
    kva::LineSettings out;
    out.baud = s.baud;
    // Uses the same letters parseSerialSettings() reads; a parity without a case of its own goes
    // out as 'n'.
    switch (s.parity) {
    case QSerialPort::EvenParity: out.parity = 'e'; break;
    case QSerialPort::OddParity: out.parity = 'o'; break;
    case QSerialPort::MarkParity: out.parity = 'm'; break;
    case QSerialPort::SpaceParity: out.parity = 's'; break;
    default: out.parity = 'n'; break;
    }
    out.dataBits = int(s.dataBits);
    out.stopBits = s.stopBits == QSerialPort::TwoStop ? 2 : 1;
    return out;
}

bool isSerialRate(qint64 baud) {
    static const qint64 kRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,  19200, 28800,
                                    38400, 56000, 57600, 115200, 128000, 230400, 256000, 460800, 921600};
    return std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates);
}

bool acceptSerialSettings(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    const QStringList parts = t.split(QLatin1Char(','));
    // Also bounds the loop below: i reaches 3 at most, the last of the three allowed lists.
    if (parts.size() > 4) return false;
    const QString rate = parts[0].trimmed();
    // The highest rate, 921600, has six digits; the cap keeps the number far from overflowing.
    if (rate.isEmpty() || rate.size() > 7) return false;
    // Needed besides the conversion, which would take a sign: "+9600" is refused here.
    for (const QChar c : rate)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    if (!isSerialRate(rate.toLongLong())) return false;
    static const QStringList kParity{"n", "e", "o", "m", "s"}, kData{"5", "6", "7", "8"}, kStop{"1", "1.5", "2"};
    const QStringList* allowed[] = {&kParity, &kData, &kStop};
    // An empty part is in none of the lists, so "9600,,8" is refused although
    // parseSerialSettings() would read it.
    for (int i = 1; i < parts.size(); ++i)
        if (!allowed[i - 1]->contains(parts[i].trimmed().toLower())) return false;
    return true;
}

quint16 controllerPort(int configured) {
    bool ok = false;
    // An unreadable or out-of-range value does not end the search: with the variable at 70000 and
    // `configured` at 5000, the result is 5000.
    int port = qEnvironmentVariable("KVA_CTL_PORT").toInt(&ok);
    if (ok && port > 0 && port < 65536) return static_cast<quint16>(port);
    if (configured > 0 && configured < 65536) return static_cast<quint16>(configured);
    port = kva::GetSetting("DI-Roriz", "Startup", "ControllerPort").toInt(&ok);
    if (ok && port > 0 && port < 65536) return static_cast<quint16>(port);
    return 4001;
}

} // namespace gm
