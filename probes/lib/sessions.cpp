#include "probes/lib/sessions.h"

#include "probes/lib/comports.h"
#include "probes/lib/frametext.h"

#include <sys/stat.h>

namespace probes {

ReplyCollector::ReplyCollector(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kReplyWaitMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (buffer_.isEmpty()) return;
        const QByteArray data = std::exchange(buffer_, QByteArray());
        Q_EMIT collected(data, std::exchange(dropped_, 0));
    });
}

void ReplyCollector::add(const QByteArray& data) {
    if (data.isEmpty()) return;
    const qsizetype room = kReplyCap - buffer_.size();
    if (data.size() <= room) {
        buffer_.append(data);
    } else {
        buffer_.append(data.first(room));
        dropped_ += data.size() - room;
    }
    timer_.start();
}

// ---------------------------------------------------------------------------

TcpSession::TcpSession(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, [this] { Q_EMIT connected(); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A peer that hangs up is not a fault of the link: the socket just
        // waits to be closed on this side.
        if (e == QAbstractSocket::RemoteHostClosedError) {
            peerClosed_ = true;
            return;
        }
        error_ = true;
        Q_EMIT failed(socket_.errorString());
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { collector_.add(socket_.readAll()); });
    connect(&collector_, &ReplyCollector::collected, this, &TcpSession::received);
}

int TcpSession::state() const {
    if (error_) return sckError;
    if (peerClosed_) return sckClosing;
    switch (socket_.state()) {
    case QAbstractSocket::UnconnectedState: return sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
    }
    return sckClosed;
}

void TcpSession::connectTo(const QString& host, quint16 port) {
    close();
    socket_.connectToHost(host, port);
}

void TcpSession::close() {
    socket_.abort();
    error_ = false;
    peerClosed_ = false;
}

bool TcpSession::send(const QByteArray& frame) {
    if (state() != sckConnected) return false;
    if (!frame.isEmpty()) socket_.write(frame);
    return true;
}

// ---------------------------------------------------------------------------

SerialSession::SerialSession(QObject* parent) : QObject(parent) {
    port_.setPortName(comPortDevice(1));
    port_.setBaudRate(4800);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port_, &QSerialPort::readyRead, this, [this] { collector_.add(port_.readAll()); });
    // Line errors are not the terminal's business, but a device that has gone
    // away (unplugged adapter, closed pseudo-terminal) would keep signalling:
    // let go of it.
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError) return;
        const int opened = generation_;
        QMetaObject::invokeMethod(
            this, [this, opened] { if (opened == generation_ && port_.isOpen()) port_.close(); },
            Qt::QueuedConnection);
    });
    connect(&collector_, &ReplyCollector::collected, this, &SerialSession::received);
}

SerialSession::~SerialSession() { close(); }

bool SerialSession::open(const QString& device, QString* error) {
    close();
    port_.setPortName(device);
    ++generation_;
    // The reason alone ("No such file or directory") does not say which of
    // the numbered ports or their overrides was meant.
    const auto fail = [&](const QString& why) {
        if (error) *error = device + QStringLiteral(": ") + why;
        port_.clearError();
        lock_.reset();
        return false;
    };
    // The serial port locks the name it opens; the device itself is locked
    // here first, by its number and its node's name.
    const QString location = kva::serialLocation(device);
    const kva::DeviceId id = kva::deviceAt(location);
    if (id.found()) {
        QString why;
        lock_ = kva::DeviceLock::take(id, kva::lineLockName(id.node) != kva::lineLockName(location), &why);
        if (!lock_) return fail(why);
    }
    if (!port_.open(QIODevice::ReadWrite)) return fail(port_.errorString());
    // The name may have been pointed elsewhere between the lock and the open.
    struct stat st {};
    if (id.found() && (::fstat(int(port_.handle()), &st) != 0 || quint64(st.st_rdev) != id.number)) {
        port_.close();
        return fail(QStringLiteral("its name was pointed at another device while it was being opened"));
    }
    return true;
}

void SerialSession::close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
    lock_.reset();
}

bool SerialSession::setBaudRate(qint32 baud, QString* error) {
    if (port_.setBaudRate(baud)) return true;
    if (error) *error = port_.errorString();
    port_.clearError();
    return false;
}

bool SerialSession::send(const QByteArray& frame, QString* error) {
    if (!port_.isOpen()) {
        if (error) *error = QStringLiteral("The port is not open");
        return false;
    }
    if (frame.isEmpty()) return true;
    if (port_.write(frame) == frame.size()) return true;
    if (error) *error = port_.errorString();
    port_.clearError();
    return false;
}

} // namespace probes
