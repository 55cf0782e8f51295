#pragma once
// The two links of the terminals: a TCP socket and a serial line. Both hold
// received bytes back until no more have arrived for the reply wait (300 ms)
// and then hand them over in one piece, so a reply that comes in several
// chunks shows as one log line. The wait runs on a timer; nothing blocks.
// One reply holds at most kReplyCap bytes: a peer that never stops sending
// (a wrong baud rate, a flood) has the rest counted and dropped.
#include "platform/serialdevice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace probes {

constexpr int kReplyWaitMs = 300;
// Far more than any controller frame or record block needs.
constexpr qsizetype kReplyCap = 64 * 1024;

class ReplyCollector : public QObject {
    Q_OBJECT
public:
    explicit ReplyCollector(QObject* parent = nullptr);
    void setWaitMs(int ms) { timer_.setInterval(ms); }
    int waitMs() const { return timer_.interval(); }
    // Keeps the bytes (up to kReplyCap, counting the rest as dropped) and
    // starts the wait again.
    void add(const QByteArray& data);
    qsizetype held() const { return buffer_.size(); }

Q_SIGNALS:
    // The reply, and how many bytes after its first kReplyCap were dropped.
    void collected(const QByteArray& data, qint64 dropped);

private:
    QTimer timer_;
    QByteArray buffer_;
    qint64 dropped_ = 0;
};

// A TCP client whose state is reported with the terminal's state numbers
// (SocketState): an error leaves it in sckError and a close by the peer in
// sckClosing until it is closed or connected again.
class TcpSession : public QObject {
    Q_OBJECT
public:
    explicit TcpSession(QObject* parent = nullptr);
    int state() const;
    // Closes any connection first; the outcome comes as connected() or failed().
    void connectTo(const QString& host, quint16 port);
    void close();
    // Sends the bytes when connected; false (nothing sent) otherwise.
    bool send(const QByteArray& frame);
    void setReplyWaitMs(int ms) { collector_.setWaitMs(ms); }
    quint16 localPort() const { return socket_.localPort(); }

Q_SIGNALS:
    void connected();
    void failed(const QString& description);
    void received(const QByteArray& data, qint64 dropped);

private:
    QTcpSocket socket_;
    ReplyCollector collector_;
    bool error_ = false;
    bool peerClosed_ = false;
};

// A serial line, no parity, 8 data bits, 1 stop bit, no flow control. Until a
// baud rate is chosen it runs at 4800 baud, on COM port 1.
class SerialSession : public QObject {
    Q_OBJECT
public:
    explicit SerialSession(QObject* parent = nullptr);
    ~SerialSession() override;
    bool isOpen() const { return port_.isOpen(); }
    QString device() const { return device_; }
    qint32 baudRate() const { return port_.settings().baud; }
    // Opens the device; on failure *error holds the device and the reason
    // ("/dev/ttyS0: Permission denied").
    bool open(const QString& device, QString* error);
    void close();
    // Applies at once when open, and otherwise at the next open.
    bool setBaudRate(qint32 baud, QString* error);
    // Writes the bytes; false with the reason when the port is closed or refuses them.
    bool send(const QByteArray& frame, QString* error);
    void setReplyWaitMs(int ms) { collector_.setWaitMs(ms); }

Q_SIGNALS:
    void received(const QByteArray& data, qint64 dropped);

private:
    // It holds the device's own locks while it is open, whatever name it was
    // opened by: a console or another terminal that reaches it by another
    // name never reads it too. They go with the device.
    kva::SerialDevice port_;
    QString device_;
    ReplyCollector collector_;
    int generation_ = 0;  // counts opens, so a late error of one device never closes the next
};

} // namespace probes
