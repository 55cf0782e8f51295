#pragma once
// The link thread's side of the link: the serial line, the controller
// sockets with one receive buffer each, the exchange of one frame, and the
// waits. Lives on the link thread and is used only by jobs running there
// (through JobContext::link); nothing here is thread-safe.
//
// Sockets. The controllers' sockets form an array indexed as the console
// always indexed them: element 0 belongs to no controller (a door without a
// socket), elements 1..n-1 are loaded one per row of the IP address book by
// the connect-all; each element's tag is its controller's address and it
// connects to that address on controllerPort().
//
// Waits. A wait lasts its whole time on kva::appClock() and lets this
// thread's events run meanwhile (socket and serial readiness, connection
// events), so replies are read while it runs; it never ends early. It turns
// once per clock millisecond: with the system clock it sleeps 1 ms a turn,
// with a ScaledClock (benchmarks) the turns shrink with the clock.
// With a kva::FakeClock the wait first lets real I/O settle, then walks the
// fake clock in small steps to the end, reading whatever arrived:
//   - after a frame went out, it waits in real time until the line has been
//     quiet for quietMs after the last byte that arrived, or for
//     firstByteMs when nothing arrives (and, on a socket still connecting,
//     until the connection is made or has failed), never longer than
//     capMs; while a peer inside this process is at work on what it was
//     sent (kva::localPeerBusy), it waits for that peer (up to busyCapMs),
//     and these times count from when a peer was last seen at work; this
//     real time does not move the fake clock;
//   - the fake clock then moves by exactly the wait's time.
// So a test peer that answers at once is always read by the exchange that
// sent the frame, however slowly a loaded machine runs it, a silent one
// costs only firstByteMs of real time, and the fake clock shows exactly the
// controller's time-outs. A peer that holds its answer back on purpose (a
// fault's delay on the fake clock) is waited for, as after the frame, at the
// step of the clock that passes its time, so it is read by the exchange
// whose wait it falls in (one held back by real time longer than
// firstByteMs is read by the next exchange, as leftover input). Only the
// link's destruction cuts a wait short (the program ends).
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linktrace.h"
#include "platform/devicelock.h"
#include "platform/serialadapters.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kva {
class SerialDevice;
}
class QTcpSocket;

namespace gm {

class LinkState;
class LinkObserver;
struct StopFlags;
struct JobContext;

class LinkSession : public QObject {
    Q_OBJECT
public:
    // What one reply may hold, and what is kept of input left over between
    // exchanges: far more than any frame or block of records needs. A peer
    // that sends more (a fault, a flood) loses the rest, and the trace says
    // so once for that reply.
    static constexpr qint64 kReplyCap = 64 * 1024;

    explicit LinkSession(LinkState& owner);
    ~LinkSession() override;

    LinkState& owner() const { return owner_; }
    LinkObserver& observer() const;
    StopFlags& stop() const;

    // ---- settings in force (read from the owner at every use)
    int commMode() const;
    bool tcp() const { return commMode() == 3; }
    QString comInterface() const;

    // ---- the serial line
    // Opens COM port `port` with the settings text of the owner. A line open
    // on that device already stays open and takes the settings in place:
    // nothing that came on it, and no answer its controllers owe, is lost.
    // A line open on another device is read first (older controllers'
    // answers in it go to the serial answers' reader), then closed; the
    // new one goes on as the same line (connectionId unchanged), so answers
    // still owed are looked for there. On failure the line stays closed and
    // *error tells why, naming the device and what chose it; the error log
    // names a failure once (again only for another reason, or after the line
    // was open). A device path that leads to the site database's files is
    // refused without being opened.
    // The port asked for stays the console's line: while it is closed (it
    // could not be opened, or it went away) the next frame for it opens it
    // again, at most every kPortRetryMs on the console's clock, so a line
    // another program held is taken over once that program lets it go.
    // A line that goes away while open (a USB adapter pulled out, its
    // device gone) is let go at once, named once in the error log and by
    // serialTrouble() (its device missing meanwhile is not named again); it
    // goes on as the same line once it opens again (connectionId unchanged,
    // what came on it before kept for the next exchange). The error log says
    // when a line whose trouble it named opens.
    // One device, one holder: the device the name leads to is locked before
    // it is opened (kva::SerialDevice: by its number, its node's name and
    // the name as given, every live lock honoured in the classic forms too),
    // so a console that reaches it by another name (a udev link, the node, a
    // relative path) does not open it too; a device another program holds is
    // not opened (*error names the holder), and is taken over once that
    // program is gone.
    // A name that leads to another device than the one the line was open on
    // (or to its node made again) is opened by itself only when it is the
    // line's adapter put back in: the same hardware as far as the system
    // knows it (kva::DeviceId::hardware), or, where it knows nothing of
    // either (a pseudo-terminal), a device that came after the line was last
    // seen working under a name made again since. A device that was there
    // already while the line still worked (it may be another site's line),
    // another adapter (one plugged in for another console), or a node that
    // took the gone one's number is opened only when the operator opens the
    // port (operatorChose: the connection window); meanwhile the error log
    // names it once and serialTrouble() says it. When it is opened on
    // another node, the error log names the device it is on now.
    bool openPort(int port, QString* error = nullptr, bool operatorChose = false);
    static constexpr qint64 kPortRetryMs = 5000;
    void closePort();
    bool portOpen() const;
    QString portDevice() const;
    // The console's serial line went away and is not open again, or its name
    // leads to another device that it does not open, or it is open but its
    // lock files cannot be kept where terminal programs look for them (the
    // folder and the cure), said short (text) and whole (note); empty
    // otherwise, and over TCP.
    PanelText serialTrouble() const;

    // ---- the sockets
    int socketCount() const { return int(slots_.size()); }
    QString socketTag(int index) const;
    void setSocketTag(int index, const QString& tag);
    bool socketConnected(int index) const;
    // Which connection answers come on: over TCP, the element's, a number
    // that changes whenever the console closes, drops or replaces it (not
    // when the peer closes: what came before that can still be read); on the
    // serial line, the line as it was opened. Unique in the process (a new
    // session never repeats one); 0 for an index out of range.
    quint64 connectionId(int index) const;
    // The last element among 1..n-1 whose tag equals ip exactly; 0 when none.
    int getSocketIndex(const QString& ip) const;
    // Replaces elements 1..n-1 by one new (closed) element per tag.
    void loadSockets(const QStringList& tags);
    // One new (closed) element for the tag after the others, as a
    // connect-all would have loaded it; its index.
    int addSocket(const QString& tag);
    // Closes the element and starts connecting it to its tag (returns at
    // once; the outcome arrives as an event): one connection attempt, one
    // connection at most (TcpConnect). With logConnecting the connection
    // log gets the tag followed by word 329. Not paced: the connect-all (the
    // operator's, the start-up's, a daily schedule's) and the operator's
    // connect of one address call it; their attempts count in the pace all
    // the same.
    void connectSocket(int index, bool logConnecting);
    // A job's own reconnect (a closed element reopened for its frame, a
    // silent controller's socket started afresh): as connectSocket, but
    // paced. A converter whose last connection attempt failed costs no
    // wait, so a job that asked again at each send would try it hundreds of
    // times a pass: it is tried again only once kReconnectPaceMs has passed
    // on the console's clock since that failure, the pace doubling with each
    // failure in a row up to kReconnectPaceMaxMs, until a connection carries
    // a frame (a connection made is not enough, nor bytes that end no frame:
    // a greeting, noise, a frame cut short). Failed: refused, unreachable,
    // or taken and ended by the converter (closed or reset) before a frame
    // came on it, whenever that was and whichever of a connect, a write or a
    // read found it. The pace is the converter's (its
    // tag and the controllers' port): loading the sockets afresh keeps it,
    // a change of port starts it afresh. The error log names a
    // converter that failed kRefusalsNamed attempts in a row, once until one
    // carries. False: not tried now (its frame is not sent).
    bool reconnectSocket(int index, bool logConnecting);
    static constexpr qint64 kReconnectPaceMs = 3000;
    static constexpr qint64 kReconnectPaceMaxMs = 60000;
    static constexpr int kRefusalsNamed = 3;
    // Closes the element; true when it was connected.
    bool closeSocket(int index);
    // Lets the connections under way finish, with events running: until none
    // is still being made, or `ms` on the clock (on a fake clock: until none
    // is, in real time, never longer than the settle cap). Their outcomes
    // reach the connection log meanwhile. Returns the elements still being
    // made.
    QList<int> awaitConnects(qint64 ms);
    bool socketConnecting(int index) const;

    // ---- one exchange (Connect::SendCommand): drains and traces what is
    // left over on the line or socket, writes the frame (on a socket that is
    // not connected: reopens it and writes once it connects within the
    // time-out; a converter that failed is held back by reconnectSocket's
    // pace, and the frame is then not sent), traces it, waits the whole
    // time-out and returns what that line or socket delivered meanwhile.
    // Over TCP an index without a socket
    // (0 or out of range) gives an empty reply at once; so does a serial
    // line that is not open, and kRefusedSocket on any link: nothing is
    // written (the first such frame of the run is noted in the error log).
    // With `complete`, the wait ends as soon as what arrived satisfies it
    // (Connect::SendQuery; the exchanges allowed to end early).
    // With `claim`, the input left over (also when there is none) is first
    // offered to the caller: when claim(leftover) is true (an answer that
    // came after its exchange had ended, or the rest of one still coming,
    // which the caller reads as its own), nothing is sent; the leftover is
    // the start of the reply, the wait runs for the rest of it as above, and
    // the reply returned begins with the leftover. Leftover that is not
    // claimed is dropped (and traced) as always.
    // The thread's database connection must hold no read open across an
    // exchange (it would keep a stale snapshot that makes the next write
    // fail): one found open is noted in the error log with its SQL.
    // Before a frame goes out, the send guard (when one is installed and not
    // held off) is asked first: false keeps the frame back (nothing is
    // written, the reply is empty). `job`: the job that sends, when known.
    // On the serial line the answers of setSerialAnswers' reader are cut out
    // of the leftover and of the reply (`complete` sees the reply without
    // them).
    using ReplyComplete = std::function<bool(const QByteArray&)>;
    QByteArray exchange(const QByteArray& frame, qint64 timeoutMs, int socketIndex,
                        const TraceMask& mask = {}, const ReplyComplete& complete = {},
                        const ReplyComplete& claim = {}, JobContext* job = nullptr);
    // An exchange that sends nothing: what the line or socket delivers
    // within the time-out (ending early as `complete` says), for a reply
    // still to come. The send guard is asked first, as before a frame: a
    // line that owes answers to record requests is not listened to (empty
    // at once), so that no job takes their records.
    QByteArray listen(qint64 timeoutMs, int socketIndex, const ReplyComplete& complete = {},
                      JobContext* job = nullptr);

    // ---- the send guard
    // What a line still owes from before must be read before anything else
    // goes on it: answers an older controller owes to record requests come
    // whenever it makes them, and a frame sent meanwhile would drain them
    // unread (or bring them back with its reply). The collection installs
    // one guard for the whole process, asked before every frame any job
    // sends (socketIndex as exchange() has it): it reads what the line owes
    // and says whether the frame may go. The guard's own exchanges send
    // nothing; a download that reads its line itself holds the guard off.
    using SendGuard = std::function<bool(LinkSession& link, int socketIndex, JobContext* job)>;
    static void setSendGuard(SendGuard guard);
    // The same guard's word on a socket: true while its connection is kept
    // for answers owed there, so that a job's close (or reconnect) leaves it
    // standing; false while the guard is held off.
    using KeepGuard = std::function<bool(int socketIndex)>;
    static void setKeepGuard(KeepGuard guard);
    bool keptForAnswers(int socketIndex) const;
    class GuardOff {
    public:
        explicit GuardOff(LinkSession& link) : link_(link) { ++link_.guardOff_; }
        ~GuardOff() { --link_.guardOff_; }
        GuardOff(const GuardOff&) = delete;
        GuardOff& operator=(const GuardOff&) = delete;

    private:
        LinkSession& link_;
    };
    // ---- a frame gone out
    // Called on the link thread as soon as a frame has been written to the
    // line or socket, before anything else happens (the collection notes
    // there that a record request it noted before has gone out).
    static void setWrittenHook(std::function<void()> hook);

    // ---- a serial line taken over
    // Called on the link thread when the serial line opens and is not this
    // console's line going on: its first open in the session, or an open
    // after one that failed while the device was there (another program
    // held it). What its controllers owed to record requests was owed to
    // whoever held the line; the collection takes it over (the hook only
    // notes that, the collection takes it at its next look).
    static void setLineTakenHook(std::function<void()> hook);
    // Whether the serial line can carry a frame now: open, or opened now when
    // its pace allows (see openPort). A job that must write something down
    // before its frame goes out asks this first, so that what it writes is
    // never another console's to overwrite.
    bool serialReady() { return serialUsable(); }

    // ---- answers on the serial line that are no job's reply
    // An older controller answers a record request whenever it has made the
    // answer, also long after the download that asked stopped waiting: on
    // the serial line such an answer may come while any other job waits for
    // its own reply. The collection installs one reader of them for the
    // whole process (as it installs the send guard): every reply a job reads
    // on the serial line, and the input left over before its frame, passes
    // it; the answers it knows are cut out and handed to it, the rest is the
    // job's. A download reads its line itself (GuardOff): nothing is cut out
    // of what it reads. On every exchange an answer begun when the wait ends
    // is waited for (at most the exchange's time-out again), and one begun
    // at the end of input left over and not claimed comes with the reply, so
    // that no answer is cut in two between two readers. Traces keep every
    // byte as it came; the reply cap holds.
    struct AnswersCut {
        QByteArray rest;            // the input without the answers, in order
        QList<QByteArray> answers;  // each answer cut out, as it came
    };
    class SerialAnswers {
    public:
        virtual ~SerialAnswers() = default;
        // The answers in `input` that are not the job's (nothing is handed
        // over here: a wait asks it of what has come so far, turn after turn).
        virtual AnswersCut cut(const QByteArray& input) = 0;
        // Where an answer (the job's own too) begins at the end of `input`
        // whose end has not come; -1 when none.
        virtual qsizetype begun(const QByteArray& input) = 0;
        // Takes the answers cut out of what the job read.
        virtual void take(const QList<QByteArray>& answers) = 0;
    };
    // The reader for one exchange of `frame` on `socketIndex` (an answer to
    // the frame itself is the job's own); null: none. Over TCP it is asked
    // on every exchange but a download's own (one that claims), and what it
    // cuts out is kept on the connection (keepOnLine) for the download that
    // reads it: it gives one while a download holds the line (HoldsLine), or
    // while a download waits for the rest of a record on that connection.
    using SerialAnswersFor = std::function<std::unique_ptr<SerialAnswers>(LinkSession& link, const QByteArray& frame,
                                                                          int socketIndex, JobContext* job)>;
    static void setSerialAnswers(SerialAnswersFor reader);

    // ---- a download that holds the line
    // A download of older controllers reads its line itself: its own
    // exchanges claim what is left over before them (exchange's `claim`).
    // While it holds the line, an exchange made in the middle of it for
    // another purpose (the online answer to a card that asks to pass, a
    // sequence repair) leaves the older controllers' answers it meets on the
    // line, whole or begun, for the download to read next: they are cut out
    // of its leftover and of its reply (by the answers' reader above, on the
    // serial line and over TCP alike) and kept in front of what the line
    // delivers next. On the serial line every other exchange leaves an
    // answer still begun at its end on the line as well.
    class HoldsLine {
    public:
        explicit HoldsLine(LinkSession& link) : link_(link) { ++link_.holdsLine_; }
        ~HoldsLine() { --link_.holdsLine_; }
        HoldsLine(const HoldsLine&) = delete;
        HoldsLine& operator=(const HoldsLine&) = delete;

    private:
        LinkSession& link_;
    };
    bool holdsLine() const { return holdsLine_ > 0; }
    // Bytes a reader took from the line and leaves to the next one (an
    // answer begun whose rest is still to come, answers another reader
    // reads): kept in front of what the line or the socket's connection
    // delivers next, and not traced again (they were when they came). A
    // connection that closes, or is made afresh, drops them: the error log
    // names them with their text.
    void keepOnLine(int socketIndex, const QByteArray& bytes);

    // What has come on the line or socket and not been read yet (nothing is
    // taken from it).
    QByteArray pendingInput(int socketIndex);
    // The jobs run so far on this session (the link counts them as they
    // start): a job tells its own doings from an earlier job's by it.
    quint64 jobSerial() const { return jobSerial_; }
    void jobStarts() { ++jobSerial_; }
    // The socket index of a door the link kind in force does not reach (a
    // controller on TCP/IP while the console is on the serial line):
    // Module1::GetSocketIndex hands it out, and no frame goes out on it.
    static constexpr int kRefusedSocket = -1;
    // True the first time this door is refused since the link kind last
    // changed, so a polling pass (every second) tells it once.
    bool firstRefusal(const QString& doorNo);
    // Frames that went onto a line or socket since the session began (a job
    // compares two readings to tell whether it sent anything at all). A
    // frame that a write found its connection ended for did not go out; the
    // first frame on a connection that the converter ended (closed or
    // reset) within the frame's wait, before a frame came on it, is not
    // counted either: it reached no controller.
    quint64 framesWritten() const { return framesWritten_; }

    // ---- waits
    // The plain wait: the whole time, events running (see above).
    void wait(qint64 ms);
    // Lets this thread's pending events run once.
    void pump();

    // ---- record capacity per door (DoorRevNum); 0 = not known yet.
    int doorRevNum(const QString& doorNo) const;
    void setDoorRevNum(const QString& doorNo, int records);

    // Real-time settle of waits on a fake clock (see above).
    struct Settle {
        int firstByteMs = 200;
        int quietMs = 25;
        int capMs = 3000;
        int busyCapMs = 30000;
    };
    static void setFakeSettle(const Settle& s);
    static Settle fakeSettle();

private:
    struct Slot;
    void waitImpl(qint64 ms, bool afterSend, Slot* connecting, const QByteArray* watched = nullptr,
                  const ReplyComplete* complete = nullptr);
    void settle(Slot* connecting, const QByteArray* watched, const ReplyComplete* complete);
    void checkOpenReads();
    quint64 framesWritten_ = 0;
    quint64 serialConnection_ = 0;  // connectionId of the serial line
    bool lineHeldElsewhere_ = false;  // an open failed while the device was there
    int guardOff_ = 0;
    int holdsLine_ = 0;
    qsizetype serialKept_ = 0;  // the first bytes of serialBuf_ are kept on the line (keepOnLine)
    quint64 jobSerial_ = 0;
    Slot* makeSlot(const QString& tag);
    void dropSlot(Slot* s);
    void publish();
    QByteArray drain(Slot* s, qint64* dropped);
    QByteArray drainSerial(qint64* dropped);
    QByteArray replyEnds(Slot* s, int socketIndex, SerialAnswers* answers, bool cutting, bool keeping,
                         QByteArray reply, qint64 waitMs);
    // What the line or socket delivered since it was last drained, the
    // bytes kept on it first; the rest is traced.
    QByteArray leftoverOf(Slot* s);
    // Drops the bytes kept on the line or socket (it closes), naming them.
    void dropKept(Slot* s, const char* why);
    void handOverSerialInput();
    static void tellWritten();
    void traceReply(const QByteArray& bytes, qint64 dropped, bool serial);
    bool writeTo(Slot* s, const QByteArray& frame);
    // The serial line for a frame: a line that went away is let go, and a
    // wanted line that is closed is opened again when its pace allows.
    bool serialUsable();
    // Lets a line that went away go (see openPort).
    void letLineGo();
    // "COM<port> (<device>, from <what chose it>)".
    QString lineName(int port) const;
    // The device the line's name leads to (lockedDevice_), judged before the
    // line locks and opens it: empty, or why the line is not opened (another
    // device than the line's that it does not open by itself: *trouble then
    // says so for the panel). *other: it is on another node than before.
    QString judgeDevice(int port, const QString& device, bool operatorChose, PanelText* trouble, bool* other);
    // COM<port> as the machine's record of adapters names it.
    static QString adapterHolder(int port);
    // What this console's records of its lines say of their adapters (the
    // ComAdapter settings), and COM<port> among them as its adapter is
    // judged: they count whether or not the machine's record could be
    // read or written.
    kva::AdapterLine adapterLine(int port) const;
    // The adapters this console's lines are recorded on, each in the
    // machine's record of adapters, and the twins its records know of. A
    // record that cannot be written or read is named once for each cause
    // (the error log, with what the console then does) and said on panel 1
    // while it lasts.
    void shareAdapterRecords(int port);
    // The line is open on its device: it was seen working now.
    void lineAlive();
    // True the first time this failure to open the line comes since the line
    // last opened, so the same failure is reported once, not at every try.
    bool firstPortFailure(const QString& error);
    void connectionMade(Slot* s, qintptr fd);
    void attemptFailed(Slot* s, const QString& why, int error, bool reset);
    void connectFailed(Slot* s, const QString& why, bool closed);
    // How long the pace still holds the element's converter back (0: it
    // may be tried now).
    qint64 paceLeftMs(int index) const;
    // A converter as its pace knows it: the tag and the controllers' port
    // in force ("<tag> <port>").
    QString endpoint(const QString& tag) const;
    // A converter's connection attempts: the failures in a row since a
    // connection last carried something (and when the first of them came),
    // when a job may try it again (the console's clock), whether the error
    // log named it. By endpoint, not by element: the sockets are loaded
    // afresh from the address book, several elements may serve one
    // converter, and another port is another converter.
    struct Pace {
        int failures = 0;
        QDateTime firstFailure;
        qint64 retryAt = 0;
        bool named = false;
    };

    LinkState& owner_;
    std::unique_ptr<kva::SerialDevice> serial_;  // holds its device's locks while it is open
    QString serialDevice_;
    QByteArray serialBuf_;
    qint64 serialDropped_ = 0;
    bool serialFailNoted_ = false;
    QString portFailure_;
    int wantedPort_ = 0;          // the COM port asked for last; 0: none
    bool keepConnection_ = false; // closed, but the same line once it opens again
    bool lettingGo_ = false;      // the line went away: letLineGo is queued
    quint64 portOpenings_ = 0;    // the line's openings so far (a queued letLineGo is for one of them)
    qint64 portRetryAt_ = 0;      // console clock: a closed line is not tried before
    PanelText portTrouble_;       // serialTrouble(): the line went away
    PanelText deviceTrouble_;     // and its name leads to another device that is not opened
    PanelText lockTrouble_;       // open, but its lock files are not where terminal programs look
    QString lockNoteSaid_;        // why, as the error log said it last
    PanelText adaptersTrouble_;   // the machine's record of adapters cannot be written or read
    QString adaptersSaid_;        // why, as the error log said it last
    kva::DeviceId lineDevice_;    // the device the line was last open on
    QString lineDeviceName_;      // and the name it was reached by
    kva::DeviceId lockedDevice_;  // the device judgeDevice judged for the open under way
    qint64 lineAliveNs_ = 0;      // when the line was last seen working on it (kva::nodeClockNs)
    std::vector<std::unique_ptr<Slot>> slots_;
    quint64 activity_ = 0;
    QStringList openReadsNoted_;
    QHash<QString, int> doorRevNum_;
    QSet<QString> refusals_;
    quint64 refusalsAt_ = 0;
    bool refusedSendNoted_ = false;
    QHash<QString, Pace> paces_;
};

} // namespace gm
