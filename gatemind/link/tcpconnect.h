#pragma once
// One attempt to connect to a controller's converter: exactly one connect()
// per attempt, the connected descriptor handed over to be wrapped in a
// QTcpSocket. Qt's own connectToHost is not used for this: when the peer
// resets a connection it has just taken before Qt has looked at it, Qt reads
// the reset as a connection still under way and calls connect() again, which
// makes a new connection, and so on; a converter that takes connections and
// resets them at once got thousands of them within one attempt.
//
// Lives on the link thread; the outcome arrives from its events.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace gm {

class TcpConnect : public QObject {
    Q_OBJECT
public:
    // Longest a connection may take to be made, in real time (the time
    // Qt's socket gave one).
    static constexpr int kTimeoutMs = 30000;

    explicit TcpConnect(QObject* parent = nullptr);
    ~TcpConnect() override;

    // Ends any attempt under way and starts one to host:port (a name is
    // looked up first, and its addresses are tried in turn until one takes
    // the connection or resets it). The outcome comes as made() or
    // failed(), never from within start().
    void start(const QString& host, quint16 port);
    // Ends the attempt under way, if any: neither signal comes for it.
    void cancel();
    bool running() const { return running_; }

signals:
    // The connection is made: `descriptor` is the caller's from now on.
    void made(qintptr descriptor);
    // The attempt failed: why (the system's words), and the errno behind it
    // (0 for a name that was not found). `reset`: the peer took the
    // connection and reset it before it was handed over.
    void failed(const QString& why, int error, bool reset);

private:
    void connectTo(const QHostAddress& address);
    void ready();
    void fail(int error, const QString& why = {});
    void clear(bool closeDescriptor);

    bool running_ = false;
    int fd_ = -1;
    int lookup_ = -1;
    quint64 attempt_ = 0;  // the attempt a deferred outcome belongs to
    quint16 port_ = 0;
    QList<QHostAddress> next_;  // a name's addresses still to try
    QSocketNotifier* note_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace gm
