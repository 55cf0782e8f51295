#pragma once
// What the link thread and the UI share of the controller link: the stop
// flags, the link settings (module state, read by the link at every send) and
// what the link thread publishes of its own state for the UI to read. The
// Link owns it; the link thread's session reads and publishes through it.
#include "gatemind/link/linkobserver.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <shared_mutex>

namespace gm {

// The stop requests of the running job (the toolbar's and the command
// window's stop buttons). StopFlag: senders test it before they send;
// StopRev: ends the record downloads and the polling pass. Whoever starts a
// job clears the flag that job's start clears.
struct StopFlags {
    std::atomic<bool> StopFlag{false};
    std::atomic<bool> StopRev{false};
};

// One socket element as the UI sees it (element 0 belongs to no controller).
struct SocketInfo {
    QString tag;  // the controller's IP address
    bool connected = false;
};

class LinkState {
public:
    // The observer must outlive the state, or be replaced before it goes
    // (nullptr: reports go nowhere).
    explicit LinkState(LinkObserver* observer = nullptr);
    ~LinkState();
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    // Reports go to `observer` from now on, those of the job running now
    // included; returns once no report to the one before is under way, so
    // that one may go as soon as this returns.
    void setObserver(LinkObserver* observer);
    // Where a job reports: each report goes to the observer set at that
    // moment (a job holds this for its whole run, never the observer itself).
    LinkObserver& observer() const;

    StopFlags& stop() { return stop_; }
    // The toolbar's stop: raises StopFlag and StopRev.
    void requestStop();

    // ---- link settings (module state, read by the link at every send)
    // CommMode: 1 serial line, 2 modem (its frames go to the serial line),
    // 3 TCP; anything else also means the serial line.
    int commMode() const { return commMode_.load(); }
    void setCommMode(int mode) {
        if (commMode_.exchange(mode) != mode) ++commModeChanges_;
    }
    // How often the link kind has changed in this run (a refusal the link
    // reports once is reported again after a change).
    quint64 commModeChanges() const { return commModeChanges_.load(); }
    int comPort() const { return comPort_.load(); }
    void setComPort(int port) { comPort_.store(port); }
    // Line kind "232", "485" or "422" ("422": every command goes after a
    // hub-channel selection).
    QString comInterface() const;
    void setComInterface(const QString& kind);
    // The serial settings text ("9600,n,8,1") applied when the port opens.
    QString serialSettings() const;
    void setSerialSettings(const QString& text);
    // The device the settings name behind COM<port> (empty: not given; see
    // comPortDevice() for what the port then opens).
    QString comDevice(int port) const;
    void setComDevice(int port, const QString& device);
    // The adapter COM<port>'s line was last opened on, as recorded
    // (lineAdapterText; empty: none). The link records a new one itself
    // (and reports it, settingRecorded) when it opens the line.
    QString comAdapter(int port) const;
    void setComAdapter(int port, const QString& record);
    int tcpLinkMode() const { return tcpLinkMode_.load(); }
    void setTcpLinkMode(int mode) { tcpLinkMode_.store(mode); }
    // Continuous polling (a reconnect that finds the address unusable turns it off).
    bool autoRev() const { return autoRev_.load(); }
    void setAutoRev(bool on) { autoRev_.store(on); }
    // The site's default reader type, the start value of JobContext::readerType.
    int defaultReaderType() const { return defaultReaderType_.load(); }
    void setDefaultReaderType(int type) { defaultReaderType_.store(type); }
    // The controllers' TCP port as the settings give it (0: not given; see
    // controllerPort() for what the sockets then use).
    int controllerPortSetting() const { return controllerPort_.load(); }
    void setControllerPortSetting(int port) { controllerPort_.store(port); }

    // ---- what the UI may read of the link thread's state
    QList<SocketInfo> sockets() const;
    bool serialOpen() const { return serialOpen_.load(); }
    // The TCP connection log, all lines of this run.
    QStringList tcpLog() const;

    // ---- for the link thread (LinkSession)
    // The Link is being destroyed: waits stop short so the running job ends.
    bool quitting() const { return quitting_.load(); }
    void publishSockets(const QList<SocketInfo>& sockets);
    void publishSerialOpen(bool open) { serialOpen_.store(open); }
    void appendTcpLog(const QString& line);

protected:
    void setQuitting() { quitting_.store(true); }
    StopFlags stop_;

private:
    class CurrentObserver;
    // A value of one serial port's (index port - 1), under stateMutex_.
    QString perPort(const QStringList& values, int port) const;
    void setPerPort(QStringList& values, int port, const QString& value);
    mutable std::shared_mutex observerMutex_;  // shared by each report, whole while it is replaced
    LinkObserver* observer_ = nullptr;
    std::unique_ptr<CurrentObserver> current_;
    std::atomic<int> commMode_{1};
    std::atomic<quint64> commModeChanges_{0};
    std::atomic<int> comPort_{1};
    std::atomic<int> tcpLinkMode_{0};
    std::atomic<bool> autoRev_{false};
    std::atomic<int> defaultReaderType_{1};
    std::atomic<int> controllerPort_{0};
    std::atomic<bool> serialOpen_{false};
    std::atomic<bool> quitting_{false};

    mutable QMutex stateMutex_;
    QString comInterface_ = "232";
    QString serialSettings_;
    QStringList comDevices_;  // index port - 1
    QStringList comAdapters_; // index port - 1
    QList<SocketInfo> sockets_;
    QStringList tcpLog_;
};

} // namespace gm
