/*
 * Keeps the link's shared state behind two locks: observerMutex_ guards the observer pointer,
 * stateMutex_ the settings texts, per-port lists, socket list and TCP log. Getters return values
 * rather than references, so a caller's result stays as it was when later writes come. Reports
 * pass through one forwarding object that looks up the present observer each time, so the observer
 * can be replaced while the link runs.
 */
#include "gatemind/link/linkstate.h"

namespace gm {

// Hands each report to the observer set at that moment, holding it in
// place while the report runs (reports never block, so a replacement waits
// for one report at most).
class LinkState::CurrentObserver : public LinkObserver {
public:
    explicit CurrentObserver(const LinkState& s) : s_(s) {}
    void status(int panel, const QString& text, const QString& note) override {
        to([&](LinkObserver& o) { o.status(panel, text, note); });
    }
    void logRow(const LogRow& row) override {
        to([&](LinkObserver& o) { o.logRow(row); });
    }
    void swipe(const SwipeRow& row) override {
        to([&](LinkObserver& o) { o.swipe(row); });
    }
    void progress(int value, int maximum) override {
        to([&](LinkObserver& o) { o.progress(value, maximum); });
    }
    void linkState(const DoorLinkState& state) override {
        to([&](LinkObserver& o) { o.linkState(state); });
    }
    void retryList(const QString& card, const QString& doorNo, bool listed) override {
        to([&](LinkObserver& o) { o.retryList(card, doorNo, listed); });
    }
    void tcpLog(const QString& line) override {
        to([&](LinkObserver& o) { o.tcpLog(line); });
    }
    void runButtons(bool idle) override {
        to([&](LinkObserver& o) { o.runButtons(idle); });
    }
    void message(const QString& text, int style, const QString& title) override {
        to([&](LinkObserver& o) { o.message(text, style, title); });
    }
    void settingChanged(const QString& key, const QString& value) override {
        to([&](LinkObserver& o) { o.settingChanged(key, value); });
    }
    void settingRecorded(const QString& key, const QString& value) override {
        to([&](LinkObserver& o) { o.settingRecorded(key, value); });
    }

private:
    template <class Report>
    void to(const Report& report) {
        // Held shared, so reports from several threads can run side by side while setObserver
        // waits. A report must not call setObserver itself, as it would wait for its own lock.
        // With no observer set the report is dropped.
        std::shared_lock l(s_.observerMutex_);
        if (s_.observer_) report(*s_.observer_);
    }
    const LinkState& s_;
};

LinkState::LinkState(LinkObserver* observer) : observer_(observer), current_(std::make_unique<CurrentObserver>(*this)) {}

LinkState::~LinkState() = default;

// Once this returns, no report is still running in the former observer and none will reach it
// again, so its owner may then destroy it. Null turns reporting off.
void LinkState::setObserver(LinkObserver* observer) {
    std::unique_lock l(observerMutex_);
    observer_ = observer;
}

// Gives the forwarder, not the observer that was set, so a kept reference follows later
// replacements and stays valid as long as this object lives.
LinkObserver& LinkState::observer() const { return *current_; }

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

// The list comes in by reference and is read only once the lock is held. A port outside the list,
// or never set, gives an empty string.
QString LinkState::perPort(const QStringList& values, int port) const {
    QMutexLocker l(&stateMutex_);
    return port >= 1 && port <= values.size() ? values.at(port - 1) : QString();
}

void LinkState::setPerPort(QStringList& values, int port, const QString& value) {
    // The upper bound also limits how far the list can grow. Setting port 5 on an empty list makes
    // five entries, with 1 to 4 left empty.
    if (port < 1 || port > 256) return;
    QMutexLocker l(&stateMutex_);
    while (values.size() < port) values.append(QString());
    values[port - 1] = value;
}

QString LinkState::comDevice(int port) const { return perPort(comDevices_, port); }
void LinkState::setComDevice(int port, const QString& device) { setPerPort(comDevices_, port, device); }
QString LinkState::comAdapter(int port) const { return perPort(comAdapters_, port); }
void LinkState::setComAdapter(int port, const QString& record) { setPerPort(comAdapters_, port, record); }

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
        // The inner scope frees the lock before the report, so an observer may call tcpLog() from
        // its handler without blocking on it.
        QMutexLocker l(&stateMutex_);
        tcpLog_.append(line);
    }
    observer().tcpLog(line);
}

} // namespace gm
