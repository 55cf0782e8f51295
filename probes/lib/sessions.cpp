#include "probes/lib/sessions.h"

#include "probes/lib/comports.h"
#include "probes/lib/frametext.h"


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
    device_ = comPortDevice(1);
    kva::LineSettings settings;
    settings.baud = 4800;
    port_.setSettings(settings);
    connect(&port_, &kva::SerialDevice::readyRead, this, [this] { collector_.add(port_.readAll()); });
    // Line errors are not the terminal's business, but a device that has gone
    // away (unplugged adapter, closed pseudo-terminal) is let go, and its
    // locks with it: a console or terminal may take the device that comes
    // under its number next.
    connect(&port_, &kva::SerialDevice::errorOccurred, this, [this](kva::SerialDevice::Error e) {
        if (e != kva::SerialDevice::Error::Gone && e != kva::SerialDevice::Error::HungUp) return;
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
    device_ = device;
    ++generation_;
    // The reason alone ("No such file or directory") does not say which of
    // the numbered ports or their overrides was meant.
    if (port_.open(device, port_.settings())) return true;
    if (error) *error = device + QStringLiteral(": ") + port_.errorString();
    port_.clearError();
    return false;
}

void SerialSession::close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool SerialSession::setBaudRate(qint32 baud, QString* error) {
    kva::LineSettings settings = port_.settings();
    settings.baud = baud;
    if (port_.setSettings(settings)) return true;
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
