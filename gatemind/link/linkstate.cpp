#include "gatemind/link/linkstate.h"

namespace gm {

namespace {
LinkObserver g_silentLinkObserver;
} // namespace

void LinkState::setObserver(LinkObserver* observer) { observer_.store(observer); }

LinkObserver& LinkState::observer() const {
    LinkObserver* o = observer_.load();
    return o ? *o : g_silentLinkObserver;
}

void LinkState::requestStop() {
    stop_.StopFlag = true;
    stop_.StopRev = true;
}

QString LinkState::comInterface() const {
    QMutexLocker l(&stateMutex_);
    return comInterface_;
}

void LinkState::setComInterface(const QString& kind) {
    QMutexLocker l(&stateMutex_);
    comInterface_ = kind;
}

QString LinkState::serialSettings() const {
    QMutexLocker l(&stateMutex_);
    return serialSettings_;
}

void LinkState::setSerialSettings(const QString& text) {
    QMutexLocker l(&stateMutex_);
    serialSettings_ = text;
}

QString LinkState::comDevice(int port) const {
    QMutexLocker l(&stateMutex_);
    return port >= 1 && port <= comDevices_.size() ? comDevices_.at(port - 1) : QString();
}

void LinkState::setComDevice(int port, const QString& device) {
    if (port < 1 || port > 256) return;
    QMutexLocker l(&stateMutex_);
    while (comDevices_.size() < port) comDevices_.append(QString());
    comDevices_[port - 1] = device;
}

QList<SocketInfo> LinkState::sockets() const {
    QMutexLocker l(&stateMutex_);
    return sockets_;
}

QStringList LinkState::tcpLog() const {
    QMutexLocker l(&stateMutex_);
    return tcpLog_;
}

void LinkState::publishSockets(const QList<SocketInfo>& sockets) {
    QMutexLocker l(&stateMutex_);
    sockets_ = sockets;
}

void LinkState::appendTcpLog(const QString& line) {
    {
        QMutexLocker l(&stateMutex_);
        tcpLog_.append(line);
    }
    observer().tcpLog(line);
}

} // namespace gm
