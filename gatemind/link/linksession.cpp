#include "gatemind/link/linksession.h"

#include "gatemind/core/consolesettings.h"
#include "gatemind/core/words.h"
#include "gatemind/link/linkstate.h"
#include "gatemind/link/serialline.h"
#include "gatemind/link/tcpconnect.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/serialadapters.h"
#include "platform/serialdevice.h"
#include "platform/sitefile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

namespace gm {

struct LinkSession::Slot {
    QString tag;
    QTcpSocket* sock = nullptr;
    TcpConnect* connector = nullptr;  // makes each connection, which sock then takes
    QString endpoint;                 // where the last attempt went: its converter's pace (paces_)
    int port = 0;                     // and the port it went to
    QByteArray buf;      // what this socket delivered since it was last drained
    qsizetype kept = 0;  // its first bytes are kept on the connection (keepOnLine)
    qint64 dropped = 0;  // bytes beyond kReplyCap, thrown away since then
    QByteArray pending;  // a frame waiting for the connection
    bool hasPending = false;
    quint64 connection = 0;  // LinkSession::connectionId
    // A connection attempt under way: from connectSocket until the
    // connection is made or has failed.
    bool attempting = false;
    // The connection in force: whether a frame came whole on it (carriesFrame),
    // how many frames went out on it, and whether it counted as a failed
    // attempt; the last bytes that came on it (a frame's end may be cut
    // between two reads).
    bool carried = false;
    QByteArray lastBytes;
    int written = 0;
    bool failed = false;
};

namespace {
// How long a wait sleeps on its thread's events before it looks again. A
// line's bytes, a connection made or ended and a quit wake it at once; this
// bounds only how late anything else that ends a wait is seen.
constexpr qint64 kEventSliceMs = 20;

// Waits up to `ms` of the clock's time (at most a slice of real time) for
// this thread's next events and handles them: the thread sleeps in its event
// dispatcher, so an answer is read as it comes and an idle line costs no
// wake-ups. A clock that passes only when slept, or a wait shorter than a
// real millisecond, sleeps the clock's own way.
void awaitEvents(kva::Clock& clock, qint64 ms) {
    double pace = 1.0; // the clock's milliseconds in a real one
    if (auto* scaled = dynamic_cast<kva::ScaledClock*>(&clock)) pace = scaled->factor();
    else if (typeid(clock) != typeid(kva::SystemClock)) pace = 0;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    const qint64 realMs = pace > 0 ? qint64(double(qMax<qint64>(ms, 1)) / pace) : 0;
    if (!d || realMs < 1) {
        clock.sleepMs(qBound<qint64>(1, ms, qint64(qMax(1.0, pace))));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(int(qMin(realMs, kEventSliceMs)));
    d->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

QMutex g_settleMutex;
LinkSession::Settle g_settle;
std::atomic<quint64> g_connections{0};  // the last connection id handed out, in any session

quint64 newConnection() { return ++g_connections; }

// Whether `in` (with `before`, the bytes that came just before it) ends a
// frame: a line end (every reply and record ends in CR LF), or a
// controller's answer that it holds no more records ("T" EOT and two
// digits). Bytes that make no frame (a converter's greeting, line noise, a
// frame cut short) do not show that anything is carried.
bool endsAFrame(const QByteArray& before, const QByteArray& in) {
    const QByteArray all = before + in;
    if (all.contains("\r\n")) return true;
    for (qsizetype at = all.indexOf("T\x04"); at >= 0; at = all.indexOf("T\x04", at + 1))
        if (at + 4 <= all.size() && std::isdigit(uchar(all[at + 2])) && std::isdigit(uchar(all[at + 3]))) return true;
    return false;
}

// Keeps what fits under the cap and counts the rest.
void keep(QByteArray& buf, qint64& dropped, const QByteArray& in) {
    const qint64 room = qMax<qint64>(0, LinkSession::kReplyCap - buf.size());
    if (in.size() <= room) {
        buf += in;
        return;
    }
    buf += in.left(room);
    dropped += in.size() - room;
}
} // namespace

void LinkSession::setFakeSettle(const Settle& s) {
    QMutexLocker l(&g_settleMutex);
    g_settle = s;
}

LinkSession::Settle LinkSession::fakeSettle() {
    QMutexLocker l(&g_settleMutex);
    return g_settle;
}

LinkSession::LinkSession(LinkState& owner) : owner_(owner) {
    slots_.push_back(std::unique_ptr<Slot>(makeSlot(QString())));
    publish();
}

LinkSession::~LinkSession() {
    for (auto& s : slots_) dropSlot(s.get());
    slots_.clear();
    closePort();
    owner_.publishSockets({});
}

LinkObserver& LinkSession::observer() const { return owner_.observer(); }
StopFlags& LinkSession::stop() const { return owner_.stop(); }
int LinkSession::commMode() const { return owner_.commMode(); }
QString LinkSession::comInterface() const { return owner_.comInterface(); }

// ---------------------------------------------------------------- serial line

namespace {
LinkSession::SerialAnswersFor& serialAnswers() {
    static LinkSession::SerialAnswersFor reader;
    return reader;
}

std::function<void()>& lineTakenHook() {
    static std::function<void()> hook;
    return hook;
}

// A read or a write that finds the device gone: the adapter was pulled out
// (a tty that hung up reads as at its end) or the pseudo-terminal closed.
bool deviceFailed(kva::SerialDevice::Error e) {
    return e == kva::SerialDevice::Error::Gone || e == kva::SerialDevice::Error::HungUp;
}
} // namespace

QString LinkSession::lineName(int port) const {
    const QString configured = owner_.comDevice(port);
    return QStringLiteral("COM%1 (%2, from %3)")
        .arg(port)
        .arg(comPortDevice(port, configured), comPortOrigin(port, configured));
}

bool LinkSession::openPort(int port, QString* error, bool operatorChose) {
    wantedPort_ = port;
    if (lettingGo_) letLineGo();
    const QString device = comPortDevice(port, owner_.comDevice(port));
    const SerialSettings s = parseSerialSettings(owner_.serialSettings());
    if (portOpen() && device == serialDevice_) {
        // The line open already: its settings change in place. What came on
        // it stays to be read, and the answers its controllers owe to
        // record requests still come on it.
        serial_->clearError();
        if (serial_->setSettings(lineSettings(s))) return true;
        // A device that went away takes no settings: it is let go and
        // opened afresh below.
        if (!deviceFailed(serial_->error())) {
            if (error)
                *error = QStringLiteral("%1 cannot take the settings %2: %3")
                             .arg(lineName(port), owner_.serialSettings(), serial_->errorString());
            return false;
        }
        letLineGo();
    }
    // Another device: what waits on the line it leaves is read first, and
    // the answers still owed there are looked for on the new one (the same
    // controllers, most often, moved to another port). A line that went
    // away goes on the same way, with what came on it before it went.
    const bool wasOpen = portOpen();
    if (wasOpen) handOverSerialInput();
    const quint64 keptConnection = wasOpen || keepConnection_ ? serialConnection_ : 0;
    QByteArray keptInput = wasOpen ? QByteArray() : serialBuf_;
    const qint64 keptDropped = wasOpen ? 0 : serialDropped_;
    closePort();
    const auto keepLine = [&] {
        if (keptConnection != 0) serialConnection_ = keptConnection;
        serialBuf_ = std::move(keptInput);
        serialDropped_ = keptDropped;
    };
    if (!serial_) {
        serial_ = std::make_unique<kva::SerialDevice>();
        serial_->setReadBufferSize(kReplyCap);
        connect(serial_.get(), &kva::SerialDevice::readyRead, this, [this] {
            keep(serialBuf_, serialDropped_, serial_->readAll());
            ++activity_;
            lineAlive();
        });
        // A device gone keeps signalling until it is closed; it is let go
        // once the signal has returned.
        connect(serial_.get(), &kva::SerialDevice::errorOccurred, this, [this](kva::SerialDevice::Error e) {
            if (!deviceFailed(e) || !portOpen() || std::exchange(lettingGo_, true)) return;
            const quint64 opening = portOpenings_;
            QMetaObject::invokeMethod(
                this, [this, opening] { if (lettingGo_ && opening == portOpenings_) letLineGo(); },
                Qt::QueuedConnection);
        });
    }
    serialDevice_ = device;
    serial_->clearError();
    // A device path is typed or stored like any other path: one that leads to
    // the database's files is never opened (opening and closing it as a line
    // would end this process's locks on the database).
    QString cause = kva::databaseFileRefusal(serialDevice_);
    lockedDevice_ = {};
    deviceTrouble_ = {};
    bool other = false;
    if (cause.isEmpty()) cause = judgeDevice(port, device, operatorChose, &deviceTrouble_, &other);
    // The line locks its device (every name of it) and opens what it locked.
    if (cause.isEmpty() &&
        !serial_->open(device, lineSettings(s), lockedDevice_.found() ? &lockedDevice_ : nullptr)) {
        cause = serial_->errorString();
        if (other && serial_->error() == kva::SerialDevice::Error::Held) {
            const QString line = lineName(port);
            deviceTrouble_ = {line + QStringLiteral(" leads to another device, held by another program: ") +
                                  lockedDevice_.node,
                              line + QStringLiteral(" leads to another device now, %1, not %2 that it was open on, "
                                                    "and %3: the console does not open it while it is held")
                                         .arg(lockedDevice_.text(), lineDevice_.text(), cause)};
            cause = QStringLiteral("it leads to another device now, %1, not %2 that it was open on, and %3")
                        .arg(lockedDevice_.text(), lineDevice_.text(), cause);
        }
    }
    if (!cause.isEmpty()) {
        const QString why = QStringLiteral("%1 cannot be opened: %2").arg(lineName(port), cause);
        if (error) *error = why;
        keepLine();
        keepConnection_ = keptConnection != 0;
        portRetryAt_ = kva::appClock().monotonicMs() + kPortRetryMs;
        // A line that went away and is not back yet: its note says so already.
        const bool away = !portTrouble_.text.isEmpty() && serial_->error() == kva::SerialDevice::Error::NotFound;
        if (firstPortFailure(why) && !away)
            kva::logError("Module1.OpenPort",
                          why + QStringLiteral("; it is tried again at most every %1 s while there are frames for it")
                                    .arg(kPortRetryMs / 1000));
        if (QFileInfo::exists(device)) lineHeldElsewhere_ = true;
        owner_.publishSerialOpen(false);
        return false;
    }
    keepLine();
    ++portOpenings_;
    keepConnection_ = false;
    portRetryAt_ = 0;
    serialFailNoted_ = false;
    // A line whose trouble was named is said to be open, and so is a line
    // that is on another device than before.
    const bool otherDevice = lineDevice_.found() && lockedDevice_.found() && lineDeviceName_ == device &&
                             !lockedDevice_.sameNode(lineDevice_);
    if (!portFailure_.isEmpty() || !portTrouble_.text.isEmpty() || otherDevice) {
        QString said = lineName(port) + (keptConnection != 0 ? QStringLiteral(" is open again")
                                                              : QStringLiteral(" is open now"));
        if (otherDevice)
            said += QStringLiteral(", on another device than before: %1, not %2")
                        .arg(lockedDevice_.text(), lineDevice_.text());
        kva::logError("Module1.OpenPort", said);
    }
    if (lockedDevice_.found()) {
        lineDevice_ = lockedDevice_;
        lineDeviceName_ = device;
        // The adapter the line is on now is the line's, for this run and
        // the next start, where it is recorded anew: a line never recorded
        // or recorded by another name, and a line the operator opened. The
        // line's adapter taken back in another port than recorded leaves
        // the record as it is: only the operator moves it to another port.
        const LineAdapter recorded = parseLineAdapter(owner_.comAdapter(port));
        const QString hardware = operatorChose || !recorded.recorded || recorded.device != device
                                     ? lockedDevice_.hardware
                                     : recorded.hardware;
        // That a twin of it exists is kept with it, for after a boot.
        const bool twins =
            recorded.twins || lockedDevice_.twinned ||
            (kva::adapterHasSerial(hardware) && !kva::twinEvidence(hardware, adapterLine(port)).isEmpty());
        const QString adapter = lineAdapterText(device, hardware, twins && kva::adapterHasSerial(hardware));
        if (owner_.comAdapter(port) != adapter) {
            owner_.setComAdapter(port, adapter);
            observer().settingRecorded(QStringLiteral("ComAdapter%1").arg(port), adapter);
        }
        shareAdapterRecords(port);
    }
    // Lock files it could not keep where terminal programs look: said on
    // the panel while the line is open, and in the log once for each cause.
    const QString lockNote = serial_->lockNote();
    lockTrouble_ = {};
    if (!lockNote.isEmpty()) {
        lockTrouble_ = {lineName(port) + QStringLiteral(" is open without lock files where terminal programs look"),
                        lineName(port) + QStringLiteral(" is open, but ") + lockNote};
        if (std::exchange(lockNoteSaid_, lockNote) != lockNote) kva::logError("Module1.OpenPort", lockTrouble_.note);
    }
    lineAlive();
    portFailure_.clear();
    portTrouble_ = {};
    if ((std::exchange(lineHeldElsewhere_, false) || keptConnection == 0) && lineTakenHook()) lineTakenHook()();
    owner_.publishSerialOpen(true);
    return true;
}

QString LinkSession::judgeDevice(int port, const QString& device, bool operatorChose, PanelText* trouble,
                                 bool* other) {
    const QString location = kva::serialLocation(device);
    lockedDevice_ = kva::deviceAt(location);
    const kva::DeviceId& now = lockedDevice_;
    const QString line = lineName(port);
    const QString byOperator = QStringLiteral(": the console opens it only when the operator opens the line in the "
                                              "connection window");
    const QString notByItself = QStringLiteral(", and the console does not open it by itself: if it is this site's "
                                               "line, open the line in the connection window");
    const auto known = [](const QString& hardware) {
        return hardware.isEmpty() ? QStringLiteral("nothing known of it") : hardware;
    };
    if (!now.found()) return QString();
    const bool sameName = lineDevice_.found() && lineDeviceName_ == device;
    if (sameName) *other = !now.sameNode(lineDevice_);
    // The operator opening the line: whatever the name leads to is the line.
    if (operatorChose) return QString();
    // What this console's records say of adapters, the machine's record
    // has too (it forgets at a boot), before it is asked.
    shareAdapterRecords(port);
    const kva::AdapterLine identity = adapterLine(port);
    // Adapters of one serial number: only the port tells them apart where
    // a twin is known to exist (then one in another port is not taken for
    // the line's own moved), and the refusal says why.
    const auto twinNote = [&](const QString& before) {
        if (!kva::adapterHasSerial(before) || kva::adapterLessPort(before) != kva::adapterLessPort(now.hardware))
            return QString();
        const QString evidence = now.twinned ? QStringLiteral("another of its serial number is plugged in beside it")
                                             : kva::twinEvidence(before, identity);
        return evidence.isEmpty() ? QString()
                                  : QStringLiteral(" (adapters of one serial number are told apart by their port "
                                                   "alone, and %1)")
                                        .arg(evidence);
    };
    if (!sameName) {
        // The line's first device in this run, or another name: the line is
        // the adapter recorded for that name when it was last open (at an
        // earlier start too), or whatever the name leads to when none was.
        const LineAdapter recorded = parseLineAdapter(owner_.comAdapter(port));
        if (!recorded.recorded || recorded.device != device || kva::sameHardware(recorded.hardware, now, identity))
            return QString();
        const QString which = QStringLiteral(" %1, which is another adapter (%2), not the line's (%3) that it was last "
                                             "open on%4")
                                  .arg(now.text(), known(now.hardware), known(recorded.hardware),
                                       twinNote(recorded.hardware));
        *trouble = {line + QStringLiteral(" leads to another device: ") + now.node,
                    line + QStringLiteral(" leads to") + which + notByItself};
        return QStringLiteral("it leads to") + which + byOperator;
    }
    // The very node the line was open on, or its adapter back under any node.
    if (now.sameMaking(lineDevice_) || now.knownSame(lineDevice_, identity)) return QString();
    const QString lead = *other ? QStringLiteral("it leads to another device now, %1, not %2 that it was open on")
                                      .arg(now.text(), lineDevice_.text())
                                : QStringLiteral("it leads to another device now: %1 was made again since the line "
                                                 "was open on it")
                                      .arg(now.text());
    const QString before = line + lead.mid(2);
    QString cause, note;
    if (now.madeNs < lineAliveNs_) {
        // There already while the line still worked on its own.
        cause = lead + QStringLiteral("; %1 was there while the line still worked on %2, so it is not the line's "
                                      "adapter put back in (it may be another site's line)")
                           .arg(now.text(), lineDevice_.text());
        note = before + QStringLiteral("; it was there while the line still worked, so it is not the line's "
                                       "adapter put back in");
    } else if (now.knownOther(lineDevice_, identity)) {
        // Another adapter: one meant for another console, most often.
        const QString which = QStringLiteral("; it is another adapter (%1), not the line's (%2)%3")
                                  .arg(known(now.hardware), known(lineDevice_.hardware), twinNote(lineDevice_.hardware));
        cause = lead + which;
        note = before + which;
    } else if (kva::linkMadeNs(location) < lineAliveNs_) {
        // Nothing known of either (a pseudo-terminal): the line's own comes
        // back under a name made again for it (as udev or a program that
        // makes pseudo-terminals for a line make their links), not under a
        // node that took the number of the one that went.
        cause = lead + QStringLiteral("; nothing the system knows of it says it is the line's adapter put back in "
                                      "(it has no serial number or port, and the name was not made again for it)");
        note = before + QStringLiteral("; nothing the system knows of it says it is the line's adapter put back in");
    } else {
        return QString();
    }
    *trouble = {line + QStringLiteral(" leads to another device: ") + now.node, note + notByItself};
    return cause + byOperator;
}

QString LinkSession::adapterHolder(int port) { return kva::lineHolder(QStringLiteral("COM%1").arg(port)); }

kva::AdapterLine LinkSession::adapterLine(int port) const {
    kva::AdapterLine out{adapterHolder(port), {}};
    for (int p = 1; p <= kComPorts; ++p) {
        const LineAdapter recorded = parseLineAdapter(owner_.comAdapter(p));
        out.own.lines.append({adapterHolder(p), recorded.hardware});
        if (recorded.twins) out.own.twins << recorded.hardware;
    }
    return out;
}

void LinkSession::shareAdapterRecords(int port) {
    const QString trouble = kva::noteAdapters(adapterLine(port).own);
    if (trouble.isEmpty()) {
        adaptersTrouble_ = {};
        adaptersSaid_.clear();
        return;
    }
    const QString line = lineName(port);
    adaptersTrouble_ = {line + QStringLiteral(": the machine's record of serial adapters cannot be used; the line is "
                                              "judged by this console's own records"),
                        line + QStringLiteral(": ") + trouble +
                            QStringLiteral("; until it can be used, the console judges the line's adapter by its own "
                                           "records of its lines alone (an adapter of a serial number they know to "
                                           "have a twin is not taken for the line's own in another port), without "
                                           "what other consoles on this machine noted there")};
    if (std::exchange(adaptersSaid_, trouble) != trouble) kva::logError("Module1.OpenPort", adaptersTrouble_.note);
}

void LinkSession::lineAlive() { lineAliveNs_ = kva::nodeClockNs(); }

void LinkSession::letLineGo() {
    lettingGo_ = false;
    if (!portOpen()) return;
    const kva::SerialDevice::Error e = serial_->error();
    const QString why =
        e == kva::SerialDevice::Error::HungUp ? QStringLiteral("its device hung up") : serial_->errorString();
    // What came before it went is read by the next exchange on the line.
    if (serial_->bytesAvailable() > 0) keep(serialBuf_, serialDropped_, serial_->readAll());
    serial_->close();
    serial_->clearError();
    keepConnection_ = true;
    portRetryAt_ = 0;
    portFailure_.clear();
    owner_.publishSerialOpen(false);
    const QString line = lineName(wantedPort_);
    portTrouble_ = {line + QStringLiteral(" went away"),
                    QStringLiteral("%1 went away (%2): the console let it go and opens it again when it is back")
                        .arg(line, why)};
    kva::logError("Connect.SendCommand", portTrouble_.note);
}

bool LinkSession::serialUsable() {
    if (lettingGo_) letLineGo();
    if (portOpen()) {
        // A lock file of one of its names that another device's holder had.
        serial_->takeLeftLocks();
        return true;
    }
    if (wantedPort_ == 0 || kva::appClock().monotonicMs() < portRetryAt_) return false;
    return openPort(wantedPort_);
}

PanelText LinkSession::serialTrouble() const {
    if (tcp() || wantedPort_ == 0) return {};
    const PanelText& line = portOpen()                       ? lockTrouble_
                            : deviceTrouble_.text.isEmpty() ? portTrouble_
                                                            : deviceTrouble_;
    // The machine's record of adapters out of use: said after the line's own.
    if (adaptersTrouble_.text.isEmpty()) return line;
    if (line.text.isEmpty()) return adaptersTrouble_;
    const auto noteOf = [](const PanelText& p) { return p.note.isEmpty() ? p.text : p.note; };
    return {line.text + QLatin1Char('\n') + adaptersTrouble_.text,
            noteOf(line) + QLatin1Char('\n') + noteOf(adaptersTrouble_)};
}

// What came on the serial line and has not been read: the answers of older
// controllers in it go to their reader (as in an exchange), before the line
// is closed; the rest is traced and dropped.
void LinkSession::handOverSerialInput() {
    if (!portOpen()) return;
    QByteArray input = leftoverOf(nullptr);
    if (guardOff_ != 0 || !serialAnswers()) return;
    const std::unique_ptr<SerialAnswers> answers = serialAnswers()(*this, QByteArray(), 0, nullptr);
    if (!answers) return;
    // An answer under way is let finish, at most a second.
    input = replyEnds(nullptr, 0, answers.get(), true, false, input, 1000);
    dropKept(nullptr, "the line was closed");
}

bool LinkSession::firstPortFailure(const QString& error) {
    if (error == portFailure_) return false;
    portFailure_ = error;
    return true;
}

void LinkSession::closePort() {
    if (portOpen()) dropKept(nullptr, "the line was closed");
    if (serial_ && serial_->isOpen()) serial_->close();
    serialConnection_ = newConnection();
    serialBuf_.clear();
    serialDropped_ = 0;
    owner_.publishSerialOpen(false);
}

bool LinkSession::portOpen() const { return serial_ && serial_->isOpen(); }
QString LinkSession::portDevice() const { return serialDevice_; }

// ---------------------------------------------------------------- sockets

LinkSession::Slot* LinkSession::makeSlot(const QString& tag) {
    auto* s = new Slot;
    s->tag = tag;
    s->connection = newConnection();
    s->sock = new QTcpSocket;
    s->connector = new TcpConnect;
    connect(s->connector, &TcpConnect::made, this, [this, s](qintptr fd) { connectionMade(s, fd); });
    connect(s->connector, &TcpConnect::failed, this,
            [this, s](const QString& why, int error, bool reset) { attemptFailed(s, why, error, reset); });
    QTcpSocket* sock = s->sock;
    // Qt's own buffer stays small too: what it holds is moved to buf (and
    // counted beyond the cap) at every readiness.
    sock->setReadBufferSize(kReplyCap);
    connect(sock, &QTcpSocket::readyRead, this, [this, s] {
        const QByteArray in = s->sock->readAll();
        if (in.isEmpty()) return;
        keep(s->buf, s->dropped, in);
        ++activity_;
        // A frame came through the converter: the pace of its reconnects
        // starts afresh.
        if (!s->carried && endsAFrame(s->lastBytes, in)) {
            s->carried = true;
            paces_.remove(s->endpoint);
        }
        s->lastBytes = (s->lastBytes + in).right(3);
    });
    connect(sock, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        const QString why = s->sock->errorString();
        owner_.appendTcpLog(s->tag + why);
        if (s->sock->state() != QAbstractSocket::UnconnectedState) s->sock->abort();
        // A converter that takes a connection and ends it (closed or reset)
        // before a frame came on it, whether before or after the console's
        // frames went out on it and whether a read or a write found it
        // ended, fails as one that refuses: it is paced the same way.
        if (!s->carried && !std::exchange(s->failed, true)) connectFailed(s, why, true);
        publish();
    });
    connect(sock, &QTcpSocket::disconnected, this, [this] { publish(); });
    return s;
}

void LinkSession::dropSlot(Slot* s) {
    if (!s || !s->sock) return;
    QObject::disconnect(s->connector, nullptr, this, nullptr);
    delete s->connector;
    s->connector = nullptr;
    QObject::disconnect(s->sock, nullptr, this, nullptr);
    s->sock->abort();
    delete s->sock;
    s->sock = nullptr;
}

void LinkSession::publish() {
    QList<SocketInfo> out;
    out.reserve(int(slots_.size()));
    for (const auto& s : slots_)
        out.append({s->tag, s->sock && s->sock->state() == QAbstractSocket::ConnectedState});
    owner_.publishSockets(out);
}

QString LinkSession::socketTag(int index) const {
    if (index < 0 || index >= socketCount()) return QString();
    return slots_[index]->tag;
}

void LinkSession::setSocketTag(int index, const QString& tag) {
    if (index < 0 || index >= socketCount()) return;
    slots_[index]->tag = tag;
    publish();
}

bool LinkSession::socketConnected(int index) const {
    if (index < 0 || index >= socketCount()) return false;
    return slots_[index]->sock->state() == QAbstractSocket::ConnectedState;
}

quint64 LinkSession::connectionId(int index) const {
    if (!tcp()) return serialConnection_;
    if (index < 0 || index >= socketCount()) return 0;
    return slots_[index]->connection;
}

int LinkSession::getSocketIndex(const QString& ip) const {
    int found = 0;
    for (int i = 1; i < socketCount(); ++i)
        if (slots_[i]->tag == ip) found = i;
    return found;
}

void LinkSession::loadSockets(const QStringList& tags) {
    while (slots_.size() > 1) {
        dropSlot(slots_.back().get());
        slots_.pop_back();
    }
    for (const QString& t : tags) slots_.push_back(std::unique_ptr<Slot>(makeSlot(t)));
    publish();
}

int LinkSession::addSocket(const QString& tag) {
    slots_.push_back(std::unique_ptr<Slot>(makeSlot(tag)));
    publish();
    return socketCount() - 1;
}

// The connection is made: the socket takes it, and a frame waiting for it
// goes out.
void LinkSession::connectionMade(Slot* s, qintptr fd) {
    s->attempting = false;
    if (!s->sock->setSocketDescriptor(fd)) {
        ::close(int(fd));
        attemptFailed(s, s->sock->errorString(), 0, false);
        return;
    }
    s->sock->setReadBufferSize(kReplyCap);
    if (s->hasPending) {
        s->hasPending = false;
        writeTo(s, std::exchange(s->pending, {}));
    }
    owner_.appendTcpLog(Module1::GetWord(330) + s->tag);
    observer().status(3, Module1::GetWord(244));
    publish();
}

void LinkSession::attemptFailed(Slot* s, const QString& why, int error, bool reset) {
    s->attempting = false;
    s->failed = true;
    owner_.appendTcpLog(s->tag + why);
    // An address the system cannot use at all ends continuous polling (it
    // would fail the same way at every door).
    if (error == EADDRNOTAVAIL) {
        owner_.setAutoRev(false);
        observer().settingChanged(QStringLiteral("AutoRev"), QStringLiteral("False"));
    }
    connectFailed(s, why, reset);
    publish();
}

// A connection attempt failed (refused, or `closed`: taken and ended before
// a frame came on it): the jobs try the converter again only after the
// pace (reconnectSocket).
void LinkSession::connectFailed(Slot* s, const QString& why, bool closed) {
    kva::Clock& clock = kva::appClock();
    Pace& p = paces_[s->endpoint];
    if (p.failures++ == 0) p.firstFailure = clock.now();
    qint64 pace = kReconnectPaceMs;
    for (int i = 1; i < p.failures && pace < kReconnectPaceMaxMs; ++i) pace *= 2;
    p.retryAt = clock.monotonicMs() + qMin(pace, kReconnectPaceMaxMs);
    if (p.failures < kRefusalsNamed || std::exchange(p.named, true)) return;
    const QString what = closed ? QStringLiteral("ended %3 connections in a row as soon as they were made, before "
                                                 "a frame came on them, since %4 (%5); the collection tries it "
                                                 "again at most every %6 s until a connection carries")
                                : QStringLiteral("refused %3 connection attempts in a row since %4 (%5); the "
                                                 "collection tries it again at most every %6 s until it takes a "
                                                 "connection");
    kva::logError("Connect.SendCommand",
                  (QStringLiteral("the converter %1 (port %2) ") + what)
                      .arg(s->tag)
                      .arg(s->port)
                      .arg(p.failures)
                      .arg(p.firstFailure.toString("yyyy/MM/dd HH:mm:ss"), why)
                      .arg(kReconnectPaceMaxMs / 1000));
}

bool LinkSession::reconnectSocket(int index, bool logConnecting) {
    if (index < 0 || index >= socketCount()) return false;
    if (paceLeftMs(index) > 0) return false;
    connectSocket(index, logConnecting);
    return true;
}

QString LinkSession::endpoint(const QString& tag) const {
    return tag + QLatin1Char(' ') + QString::number(controllerPort(owner_.controllerPortSetting()));
}

qint64 LinkSession::paceLeftMs(int index) const {
    if (index < 0 || index >= socketCount()) return 0;
    const auto p = paces_.constFind(endpoint(slots_[index]->tag));
    if (p == paces_.cend() || p->failures == 0) return 0;
    return qMax<qint64>(0, p->retryAt - kva::appClock().monotonicMs());
}

void LinkSession::connectSocket(int index, bool logConnecting) {
    if (index < 0 || index >= socketCount()) return;
    Slot* s = slots_[index].get();
    s->connector->cancel();
    s->sock->abort();
    s->attempting = true;
    dropKept(s, "its connection was made afresh");
    s->buf.clear();
    s->dropped = 0;
    s->carried = false;
    s->lastBytes.clear();
    s->written = 0;
    s->failed = false;
    s->connection = newConnection();
    if (logConnecting) owner_.appendTcpLog(s->tag + Module1::GetWord(329));
    s->port = controllerPort(owner_.controllerPortSetting());
    s->endpoint = endpoint(s->tag);
    s->connector->start(s->tag, quint16(s->port));
    publish();
}

bool LinkSession::closeSocket(int index) {
    if (index < 0 || index >= socketCount()) return false;
    Slot* s = slots_[index].get();
    const bool was = s->sock->state() == QAbstractSocket::ConnectedState;
    s->connector->cancel();
    s->sock->abort();
    s->attempting = false;
    s->connection = newConnection();
    publish();
    return was;
}

bool LinkSession::socketConnecting(int index) const {
    return index >= 0 && index < socketCount() && slots_[index]->attempting;
}

QList<int> LinkSession::awaitConnects(qint64 ms) {
    auto pending = [this] {
        QList<int> out;
        for (int i = 1; i < socketCount(); ++i)
            if (socketConnecting(i)) out << i;
        return out;
    };
    kva::Clock& clock = kva::appClock();
    if (dynamic_cast<kva::FakeClock*>(&clock)) {
        const Settle cfg = fakeSettle();
        QElapsedTimer t;
        t.start();
        for (pump(); !pending().isEmpty() && t.elapsed() < cfg.capMs && !owner_.quitting(); pump())
            QThread::usleep(1000);
        return pending();
    }
    const qint64 start = clock.monotonicMs();
    for (pump(); !pending().isEmpty() && clock.monotonicMs() - start < ms && !owner_.quitting(); pump())
        awaitEvents(clock, ms - (clock.monotonicMs() - start));
    return pending();
}

bool LinkSession::writeTo(Slot* s, const QByteArray& frame) {
    if (frame.isEmpty()) return true;
    const qint64 n = s->sock->write(frame);
    s->sock->flush();
    // A connection that a write found reset or closed (the socket is
    // aborted then): the frame did not go out.
    if (n != frame.size() || s->sock->state() != QAbstractSocket::ConnectedState) return false;
    ++framesWritten_;
    ++s->written;
    tellWritten();
    return true;
}

namespace {
std::function<void()>& writtenHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void LinkSession::setWrittenHook(std::function<void()> hook) { writtenHook() = std::move(hook); }

void LinkSession::setLineTakenHook(std::function<void()> hook) { lineTakenHook() = std::move(hook); }

void LinkSession::tellWritten() {
    if (writtenHook()) writtenHook()();
}

// ---------------------------------------------------------------- exchange

void LinkSession::checkOpenReads() {
    for (const QString& sql : kva::db::openReadsOfThread()) {
        if (openReadsNoted_.contains(sql)) continue;
        openReadsNoted_ << sql;
        kva::logError("Connect.SendCommand", "a database read was left open across an exchange: " + sql);
    }
}

QByteArray LinkSession::drain(Slot* s, qint64* dropped) {
    pump();
    s->kept = 0;
    if (s->sock->bytesAvailable() > 0) keep(s->buf, s->dropped, s->sock->readAll());
    *dropped = std::exchange(s->dropped, 0);
    return std::exchange(s->buf, {});
}

QByteArray LinkSession::drainSerial(qint64* dropped) {
    pump();
    serialKept_ = 0;
    if (serial_ && serial_->isOpen() && serial_->bytesAvailable() > 0)
        keep(serialBuf_, serialDropped_, serial_->readAll());
    *dropped = std::exchange(serialDropped_, 0);
    return std::exchange(serialBuf_, {});
}

QByteArray LinkSession::leftoverOf(Slot* s) {
    const qsizetype kept = s ? s->kept : serialKept_;
    qint64 dropped = 0;
    const QByteArray in = s ? drain(s, &dropped) : drainSerial(&dropped);
    traceReply(in.mid(kept), dropped, !s);
    return in;
}

void LinkSession::keepOnLine(int socketIndex, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    if (tcp()) {
        if (socketIndex <= 0 || socketIndex >= socketCount()) return;
        Slot* s = slots_[socketIndex].get();
        s->buf.prepend(bytes);
        s->kept += bytes.size();
        return;
    }
    serialBuf_.prepend(bytes);
    serialKept_ += bytes.size();
}

void LinkSession::dropKept(Slot* s, const char* why) {
    qsizetype& kept = s ? s->kept : serialKept_;
    if (kept <= 0) return;
    const QByteArray bytes = (s ? s->buf : serialBuf_).left(kept);
    kept = 0;
    kva::logError("Connect.SendCommand",
                  QStringLiteral("%1: what a reader left on it for the next one (an answer whose rest was still to "
                                 "come) is dropped unread: %2")
                      .arg(QString::fromLatin1(why), QString::fromLatin1(linktrace::escapeInput(bytes.left(300)))));
}

void LinkSession::traceReply(const QByteArray& bytes, qint64 dropped, bool serial) {
    linktrace::traceInput(bytes, serial);
    if (dropped > 0) linktrace::traceDropped(dropped, kReplyCap, serial);
}

bool LinkSession::firstRefusal(const QString& doorNo) {
    const quint64 changes = owner_.commModeChanges();
    if (changes != refusalsAt_) {
        refusals_.clear();
        refusalsAt_ = changes;
    }
    if (refusals_.contains(doorNo)) return false;
    refusals_.insert(doorNo);
    return true;
}

namespace {
LinkSession::SendGuard& sendGuard() {
    static LinkSession::SendGuard guard;
    return guard;
}
} // namespace

void LinkSession::setSendGuard(SendGuard guard) { sendGuard() = std::move(guard); }

namespace {
LinkSession::KeepGuard& keepGuard() {
    static LinkSession::KeepGuard guard;
    return guard;
}
} // namespace

void LinkSession::setKeepGuard(KeepGuard guard) { keepGuard() = std::move(guard); }

void LinkSession::setSerialAnswers(SerialAnswersFor reader) { serialAnswers() = std::move(reader); }

bool LinkSession::keptForAnswers(int socketIndex) const {
    return tcp() && guardOff_ == 0 && keepGuard() && keepGuard()(socketIndex);
}

QByteArray LinkSession::pendingInput(int socketIndex) {
    pump();
    if (tcp()) {
        if (socketIndex <= 0 || socketIndex >= socketCount()) return {};
        Slot* s = slots_[socketIndex].get();
        if (s->sock->bytesAvailable() > 0) keep(s->buf, s->dropped, s->sock->readAll());
        return s->buf;
    }
    if (serial_ && serial_->isOpen() && serial_->bytesAvailable() > 0)
        keep(serialBuf_, serialDropped_, serial_->readAll());
    return serialBuf_;
}

QByteArray LinkSession::listen(qint64 timeoutMs, int socketIndex, const ReplyComplete& complete, JobContext* job) {
    if (guardOff_ == 0 && sendGuard()) {
        GuardOff off(*this);
        if (!sendGuard()(*this, socketIndex, job)) return {};
    }
    return exchange(QByteArray(), timeoutMs, socketIndex, {}, complete, {}, job);
}

QByteArray LinkSession::exchange(const QByteArray& frame, qint64 timeoutMs, int socketIndex,
                                 const TraceMask& mask, const ReplyComplete& complete, const ReplyComplete& claim,
                                 JobContext* job) {
    checkOpenReads();
    if (socketIndex == kRefusedSocket) {
        // Whoever asked should have told the operator why; this keeps the
        // frame off a line where another controller may take it as its own.
        if (!std::exchange(refusedSendNoted_, true))
            kva::logError("Connect.SendCommand",
                          "a frame for a controller on TCP/IP was not sent: the console is set to the serial line");
        return {};
    }
    if (!frame.isEmpty() && guardOff_ == 0 && sendGuard()) {
        GuardOff off(*this);
        if (!sendGuard()(*this, socketIndex, job)) return {};
    }
    const ReplyComplete* done = complete ? &complete : nullptr;
    // Inside a download that holds the line, an exchange that is not its
    // own leaves the older controllers' answers it meets to it.
    const bool keeping = holdsLine_ > 0 && !claim;
    if (tcp()) {
        if (socketIndex <= 0 || socketIndex >= socketCount()) return {};
        Slot* s = slots_[socketIndex].get();
        qint64 dropped = 0;
        // Another job's exchange, too, leaves them for the download (the
        // reader is made only where a download looks for them).
        const std::unique_ptr<SerialAnswers> answers =
            (keeping || !claim) && serialAnswers() ? serialAnswers()(*this, frame, socketIndex, job) : nullptr;
        QByteArray leftover = leftoverOf(s);
        QByteArray keptBack;  // the answers in it, kept for the download
        if (answers) {
            const AnswersCut cut = answers->cut(leftover);
            for (const QByteArray& a : cut.answers) keptBack += a;
            leftover = cut.rest;
            if (const qsizetype b = answers->begun(leftover); b >= 0) {
                keptBack += leftover.mid(b);
                leftover.truncate(b);
            }
        }
        if (claim && claim(leftover)) {
            // A reply under way: nothing is sent, and what comes now follows
            // the leftover (no event ran since the drain, so buf is empty).
            s->buf = leftover;
            waitImpl(timeoutMs, true, nullptr, &s->buf, done);
            const QByteArray reply = drain(s, &dropped);
            traceReply(reply.mid(leftover.size()), dropped, false);
            return reply;
        }
        // A closed (or dropped) socket is reopened; one still connecting is
        // given the time-out to finish.
        if (!s->attempting && (s->sock->state() == QAbstractSocket::UnconnectedState ||
                               s->sock->state() == QAbstractSocket::ClosingState))
            reconnectSocket(socketIndex, true);
        Slot* connecting = nullptr;
        const quint64 connection = s->connection;
        const bool first = s->written == 0 && !s->carried;
        if (s->sock->state() == QAbstractSocket::ConnectedState) {
            if (!writeTo(s, frame)) {
                // The socket refuses the frame: start it afresh for the next send.
                keepOnLine(socketIndex, keptBack);
                reconnectSocket(socketIndex, false);
                return {};
            }
        } else {
            s->pending = frame;
            s->hasPending = true;
            connecting = s;
        }
        linktrace::traceOutput(frame, mask);
        waitImpl(timeoutMs, true, connecting, &s->buf, done);
        // A frame whose connection never came is dropped, never sent late.
        s->hasPending = false;
        s->pending.clear();
        // The first frame on a connection that the converter closed within
        // its wait, before a frame came on it (taken and closed at once),
        // reached no controller: it does not count as sent.
        if (first && s->written > 0 && s->connection == connection && !s->carried &&
            s->sock->state() != QAbstractSocket::ConnectedState)
            --framesWritten_;
        const QByteArray reply = drain(s, &dropped);
        traceReply(reply, dropped, false);
        if (!answers) return reply;
        const QByteArray own = replyEnds(s, socketIndex, answers.get(), true, true, reply, timeoutMs);
        if (s->connection == connection) keepOnLine(socketIndex, keptBack);
        return own;
    }

    if (!serialUsable()) {
        // A line whose trouble is named already is not named again here.
        if (portFailure_.isEmpty() && portTrouble_.text.isEmpty() && !std::exchange(serialFailNoted_, true))
            kva::logError("Connect.SendCommand", "the serial line is not open; nothing is sent");
        return {};
    }
    // Answers that are no job's reply (an older controller's late record
    // answers): cut out of what this job reads, never taken for its reply.
    const std::unique_ptr<SerialAnswers> answers =
        serialAnswers() ? serialAnswers()(*this, frame, socketIndex, job) : nullptr;
    const bool cutting = answers && (guardOff_ == 0 || keeping);
    qint64 dropped = 0;
    QByteArray leftover = leftoverOf(nullptr);
    QByteArray keptBack;  // keeping: the answers in it, kept for the download
    if (cutting) {
        AnswersCut cut = answers->cut(leftover);
        if (keeping)
            for (const QByteArray& a : cut.answers) keptBack += a;
        else answers->take(cut.answers);
        leftover = cut.rest;
    }
    if (claim && claim(leftover)) {
        serialBuf_ = leftover;
        waitImpl(timeoutMs, true, nullptr, &serialBuf_, done);
        const QByteArray reply = drainSerial(&dropped);
        traceReply(reply.mid(leftover.size()), dropped, true);
        return replyEnds(nullptr, socketIndex, answers.get(), cutting, false, reply, timeoutMs);
    }
    // An answer begun at the end of the leftover: its rest comes with the
    // reply, and so does its start.
    const qsizetype begunAt = answers ? answers->begun(leftover) : -1;
    const QByteArray begun = begunAt >= 0 ? leftover.mid(begunAt) : QByteArray();
    if (!frame.isEmpty()) {
        // Only a frame the device took is sent: one whose write failed (a
        // device gone takes it into Qt's buffer and fails at the flush) is
        // owed no answer.
        serial_->clearError();
        bool wrote = serial_->write(frame) == frame.size();
        if (wrote) {
            serial_->flush();
            wrote = serial_->error() == kva::SerialDevice::Error::None;
        }
        if (!wrote) {
            keepOnLine(socketIndex, keptBack);
            if (deviceFailed(serial_->error())) {
                letLineGo();
            } else {
                kva::logError("Connect.SendCommand", serialDevice_ + ": " + serial_->errorString());
                // What the port still holds of it is dropped: it must not
                // go out later, when no answer is owed to it.
                serial_->clearOutput();
            }
            return {};
        }
        ++framesWritten_;
        lineAlive();
        tellWritten();
    }
    linktrace::traceOutput(frame, mask);
    // The job's own reply is complete without the answers that are not its.
    const ReplyComplete ownComplete = [&](const QByteArray& input) { return complete(answers->cut(input).rest); };
    serialBuf_ = begun;
    waitImpl(timeoutMs, true, nullptr, &serialBuf_, cutting && done ? &ownComplete : done);
    const QByteArray reply = drainSerial(&dropped);
    traceReply(reply.mid(begun.size()), dropped, true);
    const QByteArray own = replyEnds(nullptr, socketIndex, answers.get(), cutting, keeping, reply, timeoutMs);
    keepOnLine(socketIndex, keptBack);
    return own;
}

// The end of a reply on the serial line (s: null) or a socket: an answer
// begun when the wait ended is waited for, at most `waitMs`, in a wait that
// ends as soon as it has ended (its bytes follow at the line's pace: a
// controller sends an answer whole), with the cap of one reply; then,
// `cutting`, the answers that are not the job's are cut out and taken, or,
// `keeping`, kept on the line for the download that holds it, with an
// answer still begun at the end.
QByteArray LinkSession::replyEnds(Slot* s, int socketIndex, SerialAnswers* answers, bool cutting, bool keeping,
                                  QByteArray reply, qint64 waitMs) {
    if (!answers) return reply;
    QByteArray& buf = s ? s->buf : serialBuf_;
    const ReplyComplete ended = [&](const QByteArray& input) { return answers->begun(input) < 0; };
    if (answers->begun(reply) >= 0 && waitMs > 0 && !owner_.quitting()) {
        const qsizetype had = reply.size();
        buf = reply;
        waitImpl(waitMs, true, nullptr, &buf, &ended);
        qint64 dropped = 0;
        reply = s ? drain(s, &dropped) : drainSerial(&dropped);
        traceReply(reply.mid(had), dropped, !s);
    }
    if (!cutting) return reply;
    AnswersCut cut = answers->cut(reply);
    if (!keeping) {
        answers->take(cut.answers);
        return cut.rest;
    }
    QByteArray kept;
    for (const QByteArray& a : std::as_const(cut.answers)) kept += a;
    if (const qsizetype b = answers->begun(cut.rest); b >= 0) {
        kept += cut.rest.mid(b);
        cut.rest.truncate(b);
    }
    keepOnLine(socketIndex, kept);
    return cut.rest;
}

// ---------------------------------------------------------------- waits

void LinkSession::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void LinkSession::wait(qint64 ms) { waitImpl(ms, false, nullptr); }

void LinkSession::settle(Slot* connecting, const QByteArray* watched, const ReplyComplete* complete) {
    const Settle cfg = fakeSettle();
    QElapsedTimer t;
    t.start();
    qint64 sentAt = connecting ? -1 : 0; // when the frame went out (real ms)
    qint64 lastData = -1;
    qint64 busyAt = -1; // when a local peer was last seen at work (real ms)
    quint64 seen = activity_;
    for (;;) {
        // Asked before the events run, so what a peer wrote before it went
        // idle is read in this turn.
        const bool busy = sentAt >= 0 && kva::localPeerBusy();
        pump();
        const qint64 now = t.elapsed();
        if (sentAt < 0 && !connecting->hasPending) sentAt = now;
        if (activity_ != seen) {
            seen = activity_;
            lastData = now;
        }
        if (busy) busyAt = now;
        if (owner_.quitting() || (busy ? now >= cfg.busyCapMs : now - qMax<qint64>(busyAt, 0) >= cfg.capMs)) break;
        if (sentAt < 0 && !connecting->attempting) break; // the connection failed
        if (sentAt >= 0 && complete && (*complete)(*watched)) break;
        if (sentAt >= 0 && !busy) {
            // The times run from the moment the peers were last at work:
            // what a peer wrote is on its way then.
            if (lastData >= 0 ? now - qMax(lastData, busyAt) >= cfg.quietMs
                              : now - qMax(sentAt, busyAt) >= cfg.firstByteMs)
                break;
        }
        QThread::usleep(1000);
    }
}

void LinkSession::waitImpl(qint64 ms, bool afterSend, Slot* connecting, const QByteArray* watched,
                           const ReplyComplete* complete) {
    kva::Clock& clock = kva::appClock();
    const qint64 start = clock.monotonicMs();
    const bool fake = dynamic_cast<kva::FakeClock*>(&clock) != nullptr;
    auto isComplete = [&] {
        return complete && (!connecting || !connecting->hasPending) && (*complete)(*watched);
    };
    if (fake && afterSend) settle(connecting, watched, complete);
    do {
        pump();
        if (isComplete()) return;
        const qint64 left = ms - (clock.monotonicMs() - start);
        if (fake)
            clock.sleepMs(qBound(qint64(1), left, qint64(10)));
        else
            awaitEvents(clock, left);
        // What a peer inside this process holds back until the clock has
        // passed a time (a fault's delay) reaches the line within the wait
        // that passes it, as it would in real time.
        if (fake && afterSend && kva::localPeerBusy()) settle(nullptr, watched, complete);
    } while (clock.monotonicMs() - start < ms && !owner_.quitting());
    pump();
}

// ---------------------------------------------------------------- capacity

int LinkSession::doorRevNum(const QString& doorNo) const { return doorRevNum_.value(doorNo, 0); }

void LinkSession::setDoorRevNum(const QString& doorNo, int records) { doorRevNum_.insert(doorNo, records); }

} // namespace gm
