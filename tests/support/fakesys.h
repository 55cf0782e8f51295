#pragma once
// A sysfs tree of a test's own, as the kernel lays it out, for what the
// system knows of the hardware behind a device (kva::hardwareOf reads it
// where $KVA_SYS_DIR points).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace kva::test {

class FakeSys {
public:
    FakeSys() : root_(dir_.path()) {}
    QString root() const { return root_; }
    // A USB serial adapter's port, its tty at major:minor (a number taken
    // before is given to this adapter's port now).
    // unplug: the adapter in that hub port is gone.
    void unplug(const QString& hubPort) {
        QDir(root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + hubPort).removeRecursively();
        QFile::remove(root_ + "/bus/usb/devices/" + hubPort);
    }
    void usbPort(const QString& hubPort, const QString& vendor, const QString& product, const QString& serial,
                 const QString& iface, int portNumber, const QString& tty, int minor, int major = 188) {
        const QString usb = root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + hubPort;
        put(usb + "/idVendor", vendor);
        put(usb + "/idProduct", product);
        if (!serial.isEmpty()) put(usb + "/serial", serial);
        // The bus's list of its devices, as the kernel keeps it.
        QDir().mkpath(root_ + "/bus/usb/devices");
        QFile::remove(root_ + "/bus/usb/devices/" + hubPort);
        QFile::link(usb, root_ + "/bus/usb/devices/" + hubPort);
        const QString port = usb + "/" + hubPort + ":" + iface + "/" + tty;
        if (portNumber >= 0) put(port + "/port_number", QString::number(portNumber));
        entry(port, tty, major, minor);
    }
    // A port built into the machine.
    void builtIn(const QString& device, const QString& tty, int minor) {
        QDir().mkpath(root_ + "/devices/" + device);
        entry(root_ + "/devices/" + device, tty, 4, minor);
    }

private:
    static void put(const QString& path, const QString& value) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(value.toUtf8() + "\n");
    }
    void entry(const QString& device, const QString& tty, int major, int minor) {
        const QString cls = device + "/tty/" + tty;
        QDir().mkpath(cls);
        QFile::remove(cls + "/device");
        QFile::link(device, cls + "/device");
        QDir().mkpath(root_ + "/dev/char");
        const QString number = QString("%1/dev/char/%2:%3").arg(root_).arg(major).arg(minor);
        QFile::remove(number);
        QFile::link(cls, number);
    }
    QTemporaryDir dir_;
    QString root_;
};

} // namespace kva::test
