#pragma once
// The far ends the terminal tests talk to: a TCP peer on loopback and a
// pseudo-terminal whose slave side stands in for a serial device.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace probes::test {

// Runs the event loop until cond() holds or ms have passed.
bool waitUntil(const std::function<bool()>& cond, int ms = 5000);

// A loopback TCP server that keeps what it receives and answers through a
// reply function (frame in, bytes out; empty: no answer).
class TcpPeer : public QObject {
    Q_OBJECT
public:
    explicit TcpPeer(std::function<QByteArray(const QByteArray&)> reply = {});
    quint16 port() const { return server_.serverPort(); }
    QByteArray received() const { return received_; }
    bool hasClient() const { return client_ != nullptr; }
    // Writes to the connected client now.
    void write(const QByteArray& data);
    // Hangs up on the client.
    void dropClient();

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray received_;
    std::function<QByteArray(const QByteArray&)> reply_;
};

// A pseudo-terminal. The terminal under test opens slavePath(); the test
// reads and writes the master side.
class Pty {
public:
    Pty();
    ~Pty();
    bool ok() const { return master_ >= 0; }
    QString slavePath() const { return slave_; }
    // What arrived on the master side so far (reads without blocking).
    QByteArray drain();
    // Runs the event loop until n bytes have arrived, returns them all.
    QByteArray readBytes(int n, int ms = 5000);
    // Writes all of it, waiting while the slave side's buffer is full; may
    // run on a thread of its own while the test reads the slave.
    void write(const QByteArray& data);
    // Closes the master side: the device goes away, as an adapter pulled out.
    void goAway();

private:
    int master_ = -1;
    QString slave_;
    QByteArray pending_;
};

} // namespace probes::test
