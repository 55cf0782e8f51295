#include "gatemind/collection/olderdownload.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/doorlock.h"
#include "gatemind/collection/doorchange.h"
#include "gatemind/collection/enrolmentread.h"
#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/heldlines.h"
#include "gatemind/collection/lateanswers.h"
#include "gatemind/collection/owedledger.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/collection/sequence.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/swipebatch.h"
#include "gatemind/records/swipedecode.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSqlRecord>
#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace gm {

// ---------------------------------------------------------------- the download

namespace Module1 {

namespace {

using older::Answer;
using older::AnswerReader;
using older::OwedNote;
using older::Held;
using older::HeldLine;
using older::kMaxHeldBytes;
using older::lineKey;

// Replies in a row without a stored record after which an older controller
// gives the link to the next door.
constexpr int kIdleReplyLimit = 10;

// Records that came damaged in one download, none stored, after which a
// door is said on status panel 1 as one whose records cannot be read.
constexpr int kUnreadableAfter = 3;

// How many lines past its mark a download vouches for as its own before the
// next commit: more than one request and the answers owed with it can bring.
constexpr int kOwnLinesAhead = 64;

// How long answers a door was given up with are still looked for on its
// line, in askings for one record (its waits of the receive time-out): on a
// serial line a controller busy far longer than its waits answers while
// the next door is asked; over TCP the connection they are owed on is kept
// for them, since a path that stalls carries them once it is back.
constexpr int kSerialOwedAskings = 3;
// Over TCP the connection they are owed on is kept for them this long, as
// long as it stands (a path that stalls longer is as good as gone: TCP itself
// gives it up within minutes more); the door's turns meanwhile only look
// for them, a wait or two each, and ask for nothing new.
constexpr qint64 kTcpKeptMs = 10 * 60 * 1000;
constexpr int kKeptWaits = 2;

// How long a controller waits for the console's answer to a card that asks
// to pass, from when it handed the card out (the on-line wait the console
// sets with real-time mode, function code "89" "03": three seconds), and
// how much of it an answer is given to reach the controller. A card is
// answered only while that wait still runs, counted from when the request
// that handed its record out went out (the controller handed it out no
// earlier); answers owed to requests that may have handed such a card out
// are read as long as that wait may run.
constexpr qint64 kOnlineWaitMs = 3000;
constexpr qint64 kAnswerLeadMs = 250;

// How long after the last of a door's requests written off as unheard
// went out an answer to one of them may still come (older::neverHeard),
// counted as a card's answer is, from the request that would have handed
// it out: a controller that heard it answers it once it is done with the
// card it handed out before, which it waits on for an answer for its
// on-line wait at most; as long again is left for the answer's way. Past
// that, whatever it answers is the answer to a request sent since, unless
// an answer to one of them came meanwhile: then it heard them, and the
// next may come as long after that one (a short receive time-out sends
// several while one answer is late, and each waits behind the card the one
// before it handed out).
constexpr qint64 kUnheardMayComeMs = 2 * kOnlineWaitMs;

// How long status panel 1 names records that may be lost.
constexpr qint64 kLossShownMs = 10 * 60 * 1000;

constexpr int kWordWaitsOnDatabase = 2090;  // %1 the door: its handed-out record waits for the database
const OwnWord kOlderWords[] = {
    {kWordWaitsOnDatabase, "門 %1 等待資料庫儲存控制器已交出的記錄，在此之前不再向它索取記錄",
     "门 %1 等待数据库存储控制器已交出的记录，在此之前不再向它索取记录",
     "Door %1 waits for the database to store the record its controller handed out, and is asked for no other "
     "until then"},
};


void MayBeLost(JobContext& ctx, const RecordFileSettings& files, const QString& door, int records,
               const QString& cause, bool mayStillCome);

// The answers owed kept beside the doors' counters and in the notes of
// requests out, read once after a start: what a door was owed when the
// console last stopped no one can read any more; each is named as records
// that may be lost. Those owed on the serial line are taken only by the
// console that holds the line (another that runs may be owed them), and
// taken over when it opens a line another held, before anything of its
// own is written there (OlderDownload::exchange): that console stopped, or
// let the line go, with them owed.
// Names what a console that stopped was owed (`owed`, by door) as records
// that may be lost, for `cause` (%1 the answers, %2 the line); they are
// stored as they come all the same.
void NameOwed(JobContext& ctx, const RecordFileSettings& files, const QHash<QString, DoorCounter::OwedAnswers>& owed,
              const QString& cause) {
    for (auto it = owed.cbegin(); it != owed.cend(); ++it) {
        const bool tcp = it->on.startsWith(QLatin1String("tcp"));
        older::requested(it.key(), it->answers);
        MayBeLost(ctx, files, it.key(), it->answers,
                  cause.arg(it->answers).arg(tcp ? QString("its connection") : QString("its line")), true);
        // Owed on that console's connection, they hold back no card's answer
        // here: its controller's next answers are to this console's requests.
        if (tcp) older::wentWithConnection(it.key(), it->answers);
    }
}

void loadOwed(JobContext& ctx, const RecordFileSettings& files) {
    QStringList errors;
    QHash<QString, int> unsure;
    const bool lineHeld = ctx.link.tcp() || ctx.link.portOpen();
    const QHash<QString, DoorCounter::OwedAnswers> kept = older::takeKeptFromBefore(
        &errors, &unsure, [lineHeld](const QString& on) { return lineHeld || !on.startsWith(QLatin1String("serial")); });
    QStringList superseded;
    const QHash<QString, DoorCounter::OwedAnswers> over =
        lineHeld && !ctx.link.tcp() ? older::takeOverSerialLine(&errors, &unsure, &superseded)
                                    : QHash<QString, DoorCounter::OwedAnswers>();
    for (const QString& e : std::as_const(errors)) ReportError(QString(), e, "Module1.ReceiveOld / answers owed");
    for (const QString& door : std::as_const(superseded)) {
        older::dropSerialNotes(door);
        older::forgetOwes(door);
    }
    // They may still come: a controller answers whenever it has made the
    // answer, on its serial line, or through its converter on whatever
    // connection the console has made to it since. Owed still, they are
    // stored as they come and told as come after all; so is the answer of a
    // request noted that may not have gone out, though nothing is named.
    for (auto it = unsure.cbegin(); it != unsure.cend(); ++it) older::requested(it.key(), it.value());
    NameOwed(ctx, files, kept, "the console stopped while %1 answer(s) to its record requests were owed on %2");
    NameOwed(ctx, files, over,
             "the console that held the serial line before this one stopped or let it go while %1 answer(s) to "
             "its record requests were owed on %2");
}

// What another console that stopped was owed at the door over TCP, taken
// as the door's turn begins here (older::takeLeftAt) and named as loadOwed
// names what a start finds.
void TakeOwedLeftAt(JobContext& ctx, const RecordFileSettings& files, const QString& door) {
    QStringList errors;
    QHash<QString, int> unsure;
    const QHash<QString, DoorCounter::OwedAnswers> left = older::takeLeftAt(door, &errors, &unsure);
    for (const QString& e : std::as_const(errors)) ReportError(QString(), e, "Module1.ReceiveOld / answers owed");
    for (auto it = unsure.cbegin(); it != unsure.cend(); ++it) older::requested(it.key(), it.value());
    NameOwed(ctx, files, left,
             "the console that collected the door before this one stopped while %1 answer(s) to its record "
             "requests were owed on %2");
}

// The notes of a line, taken for one download.
QList<OwedNote> TakeLineNotes(JobContext& ctx, const RecordFileSettings& files, const QString& line) {
    loadOwed(ctx, files);
    return older::takeLine(line);
}


bool stopped(const JobContext& ctx) { return ctx.stop.StopRev.load() || ctx.stop.StopFlag.load(); }

// How the records of an older controller with this address, reader type
// and card length are read (older::AnswerReader).
older::RecordShape recordShape(const QString& address, int readerType, int cardDigits) {
    return {address, readerType == 3 || readerType == 11, HasLongRecords(readerType), readerType, cardDigits};
}

bool lineBreaksOnlyIn(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
}

qint64 clockMs() { return kva::appClock().monotonicMs(); }

// When a door last had requests written off as unheard, and until when an
// answer to one may still come (kUnheardMayComeMs from the last of them
// going out, or from the last answer to one seen since; the console's
// clock): till then the door is not asked again, and its connection stays
// open for the records that may still come. Then, before it is asked, what
// came meanwhile is looked at once (unheardSeen).
QMutex g_writtenOffMutex;
struct WrittenOff {
    qint64 at = 0;
    qint64 until = 0;
    int mayCome = 0;      // unheardLeft when no answer to them was seen yet
    int before = 0;       // of those, the ones written off before these
    bool looked = false;  // what came since `until` was set has been looked at
};
QHash<QString, WrittenOff> g_writtenOff;
// Those its controller may still send beyond the answers it is counted to
// (older::neverHeard).
int unheardLeft(const QString& door) { return qMax(0, older::owedAnswers(door) - older::answersToCome(door)); }
void noteWrittenOff(const QString& door, qint64 lastAsked, int requests) {
    const int left = unheardLeft(door);
    QMutexLocker l(&g_writtenOffMutex);
    g_writtenOff.insert(door, {clockMs(), lastAsked + kUnheardMayComeMs, left, qMax(0, left - requests)});
}
bool writtenOffWithin(const QString& door, qint64 ms) {
    QMutexLocker l(&g_writtenOffMutex);
    const auto it = g_writtenOff.constFind(door);
    return it != g_writtenOff.constEnd() && clockMs() - it->at <= ms;
}
// Whether an answer to a request of the door written off as unheard may
// still come: its controller may owe more answers than it is counted to
// send (those written off, not all of which came since), and the time one
// may take (noteWrittenOff, unheardSeen) has not run out.
bool unheardMayCome(const QString& door) {
    if (unheardLeft(door) <= 0) return false;
    QMutexLocker l(&g_writtenOffMutex);
    const auto it = g_writtenOff.constFind(door);
    return it != g_writtenOff.constEnd() && clockMs() < it->until;
}
// Whether what came from the door since that time was set is still to be
// looked at before it is asked again.
bool unheardToLook(const QString& door) {
    if (unheardLeft(door) <= 0) return false;
    QMutexLocker l(&g_writtenOffMutex);
    const auto it = g_writtenOff.constFind(door);
    return it != g_writtenOff.constEnd() && !it->looked;
}
// It has been looked at (whatever of it was read is counted, here or in a
// neighbour's download): when answers to those requests came since, its
// controller heard them and works through them, and the rest may come as
// long after; true then (the door is not asked yet).
bool unheardSeen(const QString& door) {
    const int left = unheardLeft(door);
    QMutexLocker l(&g_writtenOffMutex);
    const auto it = g_writtenOff.find(door);
    if (it == g_writtenOff.end()) return false;
    it->looked = true;
    if (left <= 0 || left >= it->mayCome) return false;
    *it = {it->at, clockMs() + kUnheardMayComeMs, left, it->before};
    return true;
}
// Of the door's requests written off last, those its note of requests out
// (and the count beside its counter) still holds: until an answer to them
// can come no more and what came for them was looked at. The connection or
// line they would come on may go meanwhile (the console ends): the console
// that takes the door over then names them as records that may be lost.
int unheardNoted(const QString& door) {
    const int left = unheardLeft(door);
    QMutexLocker l(&g_writtenOffMutex);
    const auto it = g_writtenOff.constFind(door);
    if (it == g_writtenOff.constEnd() || (it->looked && clockMs() >= it->until)) return 0;
    return qMax(0, left - it->before);
}

// A record another door's controller handed out: it goes on a line of that
// door's record file, past its mark, where that door's next download stores
// it before it asks for anything (a file never marked is marked at its end
// first: its lines before are old downloads). `vouched`: a record just
// handed out, whose line counts as that door's own (stored whatever it
// repeats) where every line past the mark does; otherwise a line that
// repeats one the file holds is taken for a record stored before, and
// passed over. The line is on disk when this returns true.
bool handToDoor(const QString& door, const QByteArray& record, bool vouched, QString* error) {
    const QString p = OriginalFile::path(door);
    {
        // The mark is read and moved under one write lock: a download of
        // the door by another console may move it meanwhile.
        SwipeBatch batch(door, false);
        kva::db::LockWait wait;
        wait.maxMs = kHeldRecordLockWaitMs;
        DoorCounter::OriginalMark m;
        bool marked = false;
        std::optional<qint32> pointer;
        QString why;
        bool ok = batch.begin(&why, wait) && DoorCounter::originalAt(door, &m, &marked, &why, &pointer);
        bool moved = false;
        if (ok) {
            QFile f(p);
            if (f.exists()) f.open(QIODevice::ReadOnly);
            if (!marked) {
                m = OriginalFile::endMark(f);
                moved = true;
            }
            if (vouched) {
                const int past = OriginalFile::linesFrom(f, m.at);
                if (m.own >= past) {
                    m.own = past + 1;
                    moved = true;
                }
            }
        }
        if (ok && moved) {
            batch.alsoWrite([door, m, at = pointer.value_or(batch.startPointer())](const QSqlDatabase& db, QString* e) {
                return DoorCounter::writeOriginalAt(db, door, m, at, e);
            });
            ok = batch.commit(&why);
        }
        // A mark that could not move leaves the line unvouched: it is still
        // stored, unless it repeats an earlier line.
        if (!ok) ReportError(QString(), why, "Module1.ReceiveOld / door " + door);
    }
    qint64 end = -1;
    return OriginalFile::append(p, record, &end, error) && OriginalFile::sync(p, error);
}

// Records a controller may have handed out with answers owed that no one
// can read now: named in the error log and on status panel 1 (for
// kLossShownMs) in the same words, leading with how many may be lost.
// Every way answers owed are given up comes here. On a serial line an
// answer given up may still come: it is then stored by the address it
// carries, and the log says so once it is (tellCame): `mayStillCome`.
void MayBeLost(JobContext& ctx, const RecordFileSettings& files, const QString& door, int records,
               const QString& cause, bool mayStillCome) {
    if (records <= 0) return;
    const int named = older::namedMayBeLost(door, records, mayStillCome);
    ReportError(QString(), MayBeLostNote(door, records, cause), "Module1.ReceiveOld");
    ShowMayBeLost(door, named, cause, clockMs() + kLossShownMs);
    ctx.observer.status(1, CollectingText(files));
}

// A record begun over TCP whose rest can come no more (a later answer of
// its controller came whole, its connection closed, or it waited in vain):
// named once, its beginning in the error data and the History table as a
// garbled reply is, and taken off what its controller owes. Nothing of it is
// stored.
void NameRest(const older::RestOwed& r, const QString& why) {
    AppendMonthErrData(r.bytes);
    AddHistory(QString::fromLatin1(CapLine(r.bytes)), kva::appClock().now());
    older::answered(r.door, 1, 0);
    QString err;
    if (older::keptCount(r.door) > 0 && !older::countLess(r.door, 1, &err))
        ReportError(QString(), "door " + r.door + ": " + err, "Module1.ReceiveOld");
    ReportError(QString(),
                QString("door %1: a record began to come over its connection and its rest never came (%2); it "
                        "cannot be stored, and its beginning is in the error data: %3")
                    .arg(r.door, why, QString::fromLatin1(CapLine(r.bytes.mid(1)))),
                "Module1.ReceiveOld");
}

// The note of a door's requests out (older::noteAsked), `answers` owed on
// `on`. One that cannot be written is named in the error log once for its
// reason, whichever doors it fails for and however many requests it fails
// for: again only for another reason, or once notes were written since;
// and status panel 1 says it, with its doors, until the door's note is
// written again (a note of requests: a note of none that says none already
// writes nothing, and tells nothing). `goingOut`: its last request is about
// to go out (older::noteAsking). False when it was not written.
bool NoteAsked(JobContext& ctx, const RecordFileSettings& files, const QString& door, int answers,
               const QString& on, bool goingOut = false) {
    QString err;
    if (goingOut ? older::noteAsking(door, answers, on, &err) : older::noteAsked(door, answers, on, &err)) {
        QString over;
        if (answers > 0 && EndUnwrittenNote(door, &over)) {
            ctx.observer.status(1, CollectingText(files));
            if (!over.isEmpty())
                ReportError(QString(),
                            QString("The notes of record requests out are written again (they could not be: %1)")
                                .arg(over),
                            "Module1.ReceiveOld");
        }
        return true;
    }
    const QString path = older::askedNotePath(door);
    const QString why = err.startsWith(path + ": ") ? err.mid(path.size() + 2) : err;
    bool fresh = false;
    if (ShowUnwrittenNote(door, why, &fresh)) ctx.observer.status(1, CollectingText(files));
    if (fresh)
        ReportError(QString(),
                    QString("door %1: the note of its record requests out cannot be written: %2; its requests are "
                            "counted beside its counter in the database instead (a door whose count cannot be "
                            "written either is asked for no record until one of them can). Named once for every "
                            "door while this lasts, on status panel 1 too")
                        .arg(door, err),
                    "Module1.ReceiveOld");
    return false;
}

// A door's receive time-out: what its row sets, 500 ms where it sets none.
qint64 receiveTimeoutOf(const QString& doorNo) {
    const qint64 ms = GetDoorTimeout(doorNo, "RevTimeOut");
    return ms > 0 ? ms : 500;
}

// One download of an older controller, step by step as its protocol goes:
// what it handed out before is stored first, then it is asked for one record
// at a time, each answer's record put on its line and stored before the next
// request (which makes the controller drop it), until it has none left,
// stops answering, or the database makes it wait.
class OlderDownload {
public:
    OlderDownload(JobContext& c, const SwipeContext& base, const QString& door, const QString& adr, int socket,
                  int readerType)
        : ctx(c), doorNo(door), address(wireAddress(adr)), socketIndex(socket), type(readerType), tcp(c.link.tcp()),
          path(OriginalFile::path(door)),
          swipeDoor(ReadSwipeDoor(door)), sc(base), reader(recordShape(address, readerType, swipeDoor.cardLen)) {
        sc.files = &files;
        sc.door = &swipeDoor;
    }
    OlderDownload(const OlderDownload&) = delete;
    OlderDownload& operator=(const OlderDownload&) = delete;

    void run() {
        // What the counters kept from before is read before anything of
        // this run is stored or counted.
        loadOwed(ctx, sc.settings.files);
        recordsLeft = kva::GetSetting("DI-Roriz", "Startup", "LastNum" + doorNo, "1").trimmed().toInt();
        readLine();
        sweepNotes();
        QString err;
        repeatsKnown = DoorCounter::heldRepeats(doorNo, &repeatsKept, &err);
        if (!repeatsKnown) failures << err;
        const Held stored = held.store();
        held.tellStored();
        if (stored == Held::Elsewhere) {
            leftToOther();
            return endTurn();
        }
        if (stored == Held::Waits) {
            waits();
            return endTurn();
        }
        if (stored == Held::TurnEnds) {
            keepHeld();
            heldOnDisk();
            return endTurn();
        }
        // While an answer to a request written off as unheard may still come,
        // the door is asked nothing: a record that came for one after a new
        // request went out would read as that request's answer, and a card in
        // it, answered, would have its answer reach the card the new request
        // handed out. Its records wait in its controller meanwhile (their
        // cards wait for no answer before they are handed out), and a record
        // that comes for one after all is stored as its answer.
        const bool holdsOff = connects() && unheardMayCome(doorNo);
        const bool asks = connects() && !holdsOff;
        const QByteArray frame = asks ? requestFrame() : QByteArray();
        // What it writes from here on is its own, and its process's to
        // store; no request goes out when another console's download counts
        // the lines as its own by now. (A database that does not take the
        // mark leaves the lines to be judged as any others: whoever stores
        // one first, the other finds the mark past it.) That goes to disk
        // with the records stored before the first request.
        const bool claimed = frame.isEmpty() || vouch(kOwnLinesAhead) != Held::Elsewhere;
        if (!heldOnDisk()) return endTurn();
        doneWaiting();
        if (!claimed && taken) leftToOther();
        if (holdsOff) return endTurn();
        if (!asks || !claimed) return finish();
        timeout = receiveTimeoutOf(doorNo);
        if (!frame.isEmpty()) {
            takeNotes();
            takeCarried();
            if (firstOwed(frame) && !unheardCame()) {
                while (cycle(frame) == Turn::Goes) {
                }
            }
            if (reader.owed() > 0) settleOwed();
            lookBehind();
            keepRepeats();
            tellApart();
            leaveNotes();
            if (ownNoneLeft) decideUnknownLengths();
        }
        if (const QByteArray rest = reader.unfinished(); !rest.isEmpty()) leaveBegun(rest);
        revoke();
        checkMemory();
        endTurn();
    }

    // Only what the line owes this door (and, `pending`, whatever is on the
    // line already), read before another job sends the line anything: a
    // frame would drain it unread, or bring it back with its reply. Nothing
    // is asked and nothing stored here: each record goes to the record file
    // of the door whose address it carries, past that door's mark, where its
    // next download stores it first, once. What does not come within one
    // asking: over TCP the connection stays kept for it (true: nothing may
    // be sent on it now); on the serial line, which the job cannot do
    // without, it is given up and named.
    bool runOwed(bool pending = false) {
        handOverBegins();
        QList<Line> lines;
        reader.countSilenceAfresh();
        bool look = pending;
        while (std::exchange(look, false) ||
               ((reader.owed() > 0 || ownLate > 0 || reader.begun()) && reader.silentInARow() < owedWaits())) {
            if (tcp && reader.owed() > 0 && !connectionStands()) {
                connectionGone(lines);
                break;
            }
            exchange({}, true, &lines);
        }
        handedOver(lines);
        if (tcp && ownLate == 0 && reader.owed() == 1 && connectionStands()) leaveRest();
        const int left = reader.owed() + ownLate;
        bool keeps = false;
        if (left > 0 && tcp && connectionStands()) {
            // Still kept for them: the note goes back as it was.
            note = OwedNote{doorNo, address, reader.owed(), ownUntil, connection, kTcpKeptMs};
            if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) leaveBegun(rest);
            keeps = true;
        } else if (left > 0) {
            if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) leaveBegun(rest);
            ownLate = 0;
            kept = false;
            mayBeLost(left,
                      QString("%1 answer(s) to its record requests were still owed when another job needed its %2")
                          .arg(left)
                          .arg(tcp ? QString("connection") : QString("line")),
                      !tcp);
        }
        if (const QByteArray rest = reader.unfinished(); !rest.isEmpty()) leaveBegun(rest);
        if (handedOwn > 0)
            ReportError(QString(),
                        QString("door %1: %2 record(s) its controller handed out came before another job used its "
                                "%3; they are on its record file, and its next download stores them first")
                            .arg(doorNo)
                            .arg(handedOwn)
                            .arg(tcp ? QString("connection") : QString("line")),
                        "Module1.ReceiveOld");
        tellApart();
        leaveNotes();
        endTurn();
        return keeps;
    }

    // This door's record answers that came on the serial line while another
    // job waited for its own reply there, cut out of that reply: each goes
    // to the record file as in runOwed (nothing is read from the line here),
    // and settles what the line owes the door as it would in its download.
    // The connection the job uses stays as it is.
    void takeArrived(const QByteArray& answers) {
        handOverBegins();
        handedOver(read(answers, false));
        if (const QByteArray rest = reader.unfinished(); !rest.isEmpty()) garbled(rest);
        tellApart();
        leaveNotes();
        finish();
        older::closeAsked();
    }

private:
    enum class Turn { Goes, Ends };

    enum class Put { Stored, Waits, NotOnDisk };
    // Whose an answer is, by the address it carries: this door's, another
    // door's on the line (it goes to that door's record file, and its next
    // download stores it), or no door's that can be told (kept apart). A
    // record of a door whose controller owes no answer (none of its
    // requests is waiting for one) is none it was asked for: a copy of a
    // record, another device's frame; it is named and not stored. Repeat: a
    // record of this door that took an owed place and decodes to a swipe
    // the database holds already (SwipeNovelty::Stored): its line is
    // written, and what becomes of it waits for what comes behind it in the
    // door's turn (keepRepeats). Copy: such a record whose place an answer
    // behind it took, or one that came beyond the answers owed; named and
    // not stored.
    enum class Fate { Own, Other, Apart, Unowed, Copy, Repeat };

    // ---- the line

    // The doors that answer on this door's line, by address: over TCP those
    // behind the same converter (one connection), on the serial line the
    // doors it reaches (on a hub, those of the same channel).
    void readLine() {
        QList<LineDoor> site;
        QString err;
        if (!readLineDoors(kva::db::connection(), &site, &err)) failures << err;
        const LineKind kind{ctx.link.commMode(), ctx.link.comInterface()};
        LineDoor me{doorNo, QString(), address, QString(), QString(), false};
        for (const LineDoor& d : site)
            if (d.doorNo == doorNo) me = d;
        ipPhone = me.ipPhone.trimmed();
        lineDoors.clear();
        bool self = false;
        for (const LineDoor& d : doorsOnLine(site, me, kind)) {
            self = self || d.doorNo == doorNo;
            lineDoors << d;
        }
        if (!self) lineDoors << LineDoor{.doorNo = doorNo, .address = address};
        // Each answer on the line is read by the controller its address
        // names, whichever door is asked.
        QList<older::RecordShape> shapes;
        for (const LineDoor& d : std::as_const(lineDoors))
            if (d.doorNo != doorNo) shapes << recordShape(wireAddress(d.address), d.readerType, d.cardDigits);
        reader.setLine(shapes);
        const bool hub = !tcp && channelSelected(kind, me.multiController);
        line = lineKey(tcp, socketIndex, hub, me.channel);
        lineOn = tcp ? "tcp " + ipPhone : line;
        tellShared(doorsSharingAddress(site, me, kind), hub ? me.channel.trimmed() : QString());
    }

    // Doors on this door's line with its address: their controllers answer
    // each other's requests, and their records carry one address, so whose
    // each is cannot be told. Named in the error log once for each such
    // sharing, and on status panel 1 for as long as it lasts.
    void tellShared(const QList<LineDoor>& same, const QString& channel) {
        QString key;
        if (!same.isEmpty()) {
            QStringList doors{doorNo};
            for (const LineDoor& d : same) doors << d.doorNo;
            doors.sort();
            const QString where = tcp                 ? QString("behind the converter %1").arg(ipPhone)
                                  : channel.isEmpty() ? QString("on the serial line")
                                                      : QString("on channel %1 of the serial line").arg(channel);
            const QString text =
                QString("Doors %1 share the address %2 %3: each controller answers the other's requests and "
                        "whose record is whose cannot be told, so a record may be stored under the other door "
                        "or lost; give each controller on the line an address of its own")
                    .arg(doors.join(", "), address, where);
            key = lineKept() + " " + address + " " + doors.join(",");
            if (ShowSharedAddress(key, doors, address, text)) {
                ReportError(QString(), text, "Module1.ReceiveOld");
                ctx.observer.status(1, CollectingText(sc.settings.files));
            }
        }
        if (EndSharedAddress(doorNo, key)) ctx.observer.status(1, CollectingText(sc.settings.files));
    }

    // Records kept apart on lines of their own ("# not stored") in this
    // door's record file by an earlier version, which could not tell whose
    // they were: each goes to the door on the line whose address it carries
    // (this one included), past that door's mark, where it is stored once (a
    // record that door's file holds already is taken for one stored before).
    // The file is looked through from where the last look ended.
    void sweepNotes() {
        QFile f(path);
        if (!f.exists()) return;
        qint64 from = DoorCounter::notesSweptAt(doorNo);
        if (from > f.size()) from = 0;  // a file replaced since
        if (from == f.size()) return;
        if (!f.open(QIODevice::ReadOnly)) {
            failures << path + ": " + f.errorString();
            return;
        }
        QList<QByteArray> records;
        qint64 end = from;
        QString err;
        if (!OriginalFile::notesFrom(f, from, &records, &end, &err)) {
            failures << err;
            return;
        }
        f.close();
        QMap<QString, int> handed;
        for (const QByteArray& r : std::as_const(records)) {
            if (r.isEmpty()) continue;
            const older::Credit c = older::credit(Answer{Answer::Record, r}, lineDoors, doorNo);
            if (c.to == older::Credit::Apart) continue;
            // Stopped here: the next look starts again before it, and a
            // record handed twice is passed over as one stored before.
            if (!handToDoor(c.doorNo, r, false, &err)) {
                failures << err;
                return;
            }
            ++handed[c.doorNo];
        }
        if (!DoorCounter::setNotesSweptAt(doorNo, end, &err)) failures << err;
        for (auto it = handed.cbegin(); it != handed.cend(); ++it)
            ReportError(QString(),
                        QString("door %1: %2 record(s) of door %3 kept apart in %4 are handed to door %3 by the "
                                "address they carry, to be stored once")
                            .arg(doorNo)
                            .arg(it.value())
                            .arg(it.key(), path),
                        "Module1.ReceiveOld");
    }

    // ---- what was handed out before

    // The records a turn that ended left in memory wait there for the next.
    void keepHeld() {
        ShowWaitingDoor(doorNo, {});
        if (waiting.isEmpty()) older::dropFromMemory(doorNo);
        else older::keepInMemory(doorNo, waiting);
    }

    // Records stored before the first request are on disk before it goes
    // out, their lines and then their commits: that request drops the
    // controller's copy. So is a door whose last stored records could not be
    // put there.
    bool heldOnDisk() {
        if (!held.storedAny() && !older::unsynced(doorNo)) return true;
        QString err;
        if (held.storedAny() && !OriginalFile::sync(path, &err)) failures << err;
        const bool onDisk = RecordsOnDisk("door " + doorNo + ": not asked for more records");
        older::setUnsynced(doorNo, !onDisk);
        return onDisk;
    }

    // The lines this download may write past its mark before its next
    // commit are its own (`lines`), or none any more (0, once everything it
    // wrote is stored). Nothing waits on it: a database that does not take
    // it leaves the lines to be judged as any others.
    Held vouch(int lines) {
        if (markAt.own == lines && (lines == 0 || markAt.owner == kva::db::thisJobOwner())) return Held::Done;
        DoorCounter::OriginalMark m = markAt;
        m.own = lines;
        const Held h = mark(m);
        return taken ? Held::Elsewhere : h;
    }
    // Owed nothing, with every line it wrote to the record file stored.
    bool settledUp() const {
        if (reader.owed() > 0 || ownLate > 0 || note) return false;
        const QFileInfo fi(path);
        return (fi.exists() ? fi.size() : 0) == markAt.at;
    }
    // At the end of a download that is settled up: lines put into the file
    // from now on are not its own.
    void revoke() {
        if (markAt.own != 0 && settledUp()) vouch(0);
    }

    // ---- one record in the database

    // One record in one transaction: its rows, the door's count and the mark
    // of its line in the record file (`after`). live: it came just now (its
    // sequence followed, and a card that asks to pass answered while its
    // request is its controller's last: `lastRequest`); otherwise a line
    // stored after the fact. *stored: its rows are in.
    Held store(const QByteArray& record, const DoorCounter::OriginalMark& after, bool live, bool* stored,
               bool lastRequest = false, qint64 answerBy = std::numeric_limits<qint64>::min()) {
        *stored = false;
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        if (const std::optional<Held> h = notOurs(batch, after)) return *h;
        SwipeContext rsc = sc;
        rsc.batch = &batch;
        // A record stored after the fact answers no request its controller
        // is still at: a card of it that asks to pass gets no answer now (it
        // is stored as one refused, and named).
        rsc.lastRequest = live && lastRequest;
        rsc.answerBy = answerBy;
        // Its length, judged by the door's records around it (a record that
        // reads by no layout is the decoder's to judge).
        older::LengthBook book;
        older::LengthBook::Verdict verdict;
        verdict.store = true;
        const bool byLength = readsByLayout(record);
        QList<QByteArray> letGo;
        if (byLength) {
            if (!openBook(book, &letGo)) {
                batch.rollback();
                return Held::Waits;
            }
            verdict = book.judge(record, readsWhole(), rsc.lastRequest && AsksToPass(record));
        }
        if (!storeConfirmed(batch, verdict)) return Held::Waits;
        QString dateText;
        SaveOutcome out;
        if (verdict.store) {
            out = SaveRecord(rsc, doorNo, address, QString::fromLatin1(record), dateText, recordsLeft);
            if (out.result == SaveResult::Failed) {
                batch.rollback();
                why = "its rows were not written";
                return Held::Waits;
            }
            if (out.stored()) batch.countRecord(record);
        }
        QStringList refusedKept;
        if (!keepRefused(verdict, letGo, &refusedKept)) {
            batch.rollback();
            return Held::Waits;
        }
        markIn(batch, after);
        if (byLength) bookIn(batch, book);
        const QList<QByteArray> keep = repeatsIn(batch, after);
        // An answer owed that its record settles comes off the door's count
        // with it.
        const bool settles = older::settleIn(batch, doorNo);
        if (!batch.commit(&why)) return Held::Waits;
        if (settles) older::settled(doorNo);
        repeatsKept = keep;
        markAt = ownMark(after);
        marked = true;
        // A record held is in the database from this commit on: it goes to
        // disk before the next request as a stored one does.
        *stored = out.stored() || verdict.held;
        tellLengths(record, verdict, letGo, refusedKept, rsc.lastRequest && AsksToPass(record));
        nameHeldUnanswered();
        if (out.unanswered) nameUnanswered(out.card, dateText, live, out.late);
        if (live) {
            // The sequence follows every record stored, held ones in their place.
            QList<std::pair<QByteArray, int>> followed;
            for (qsizetype i = 0; i < verdict.confirmed.size(); ++i)
                followed << std::pair{verdict.confirmed[i], confirmedLeft.value(i)};
            if (verdict.store && out.result != SaveResult::Skipped) followed << std::pair{record, recordsLeft};
            for (const auto& [r, left] : std::as_const(followed)) {
                bool seqInOrder = true;
                for (int i = 0; i < 4 && (i == 0 || !seqInOrder); ++i)
                    CheckSequence(ctx, doorNo, address, QString::fromLatin1(r), left, seqInOrder, socketIndex);
            }
        }
        return Held::Done;
    }

    // ---- the lengths the door's records are written in (older::LengthBook)

    bool readsByLayout(const QByteArray& record) const {
        return ReadsByLayout(QString::fromLatin1(record), swipeDoor.cardLen, type, kva::appClock().now());
    }
    // How the door's layout reads a record (its own address, its clock now).
    older::Reader readsWhole() const {
        return [cardLen = swipeDoor.cardLen, type = type, address = address,
                now = kva::appClock().now()](const QByteArray& r) {
            return older::ReadRecord(r, cardLen, type, address, now);
        };
    }

    // A door's book as the database holds it (*found false: it never had
    // one; *whole false: lines of no book were left out).
    static bool readBook(const QString& door, older::LengthBook* book, bool* found, bool* whole, QString* error) {
        QString text;
        if (!DoorCounter::recordLengths(kva::db::connection(), door, &text, found, error)) return false;
        // Read again with each record and mostly as it was: the text last
        // read on this thread is parsed once.
        thread_local struct {
            QString text;
            older::LengthBook book;
            bool whole = true;
            bool parsed = false;
        } last;
        if (!last.parsed || last.text != text) {
            last.book = older::LengthBook::parse(text, &last.whole);
            last.text = text;
            last.parsed = true;
        }
        *book = last.book;
        *whole = last.whole;
        return true;
    }
    // A door that never had a book starts it from the records stored before
    // (its record file's last lines before the mark), at its layout.
    static void startBook(const QString& door, int readerType, int cardDigits, older::LengthBook* book) {
        DoorCounter::OriginalMark mark;
        bool isMarked = false;
        book->setLayout(readerType, cardDigits);
        if (!DoorCounter::originalAt(door, &mark, &isMarked) || !isMarked) return;
        constexpr qint64 kTail = 4096;
        QFile f(OriginalFile::path(door));
        if (!f.open(QIODevice::ReadOnly)) return;
        const qint64 end = qMin(mark.at, f.size());
        const qint64 from = qMax<qint64>(0, end - kTail);
        if (!f.seek(from)) return;
        QList<QByteArray> lines = f.read(end - from).split('\n');
        if (from > 0 && !lines.isEmpty()) lines.removeFirst();  // begun before the tail
        const QDateTime now = kva::appClock().now();
        for (const QByteArray& l : std::as_const(lines)) {
            if (!l.endsWith('\r') || OriginalFile::isNote(l)) continue;
            const QByteArray r = OriginalFile::recordOf(l);
            if (ReadsByLayout(QString::fromLatin1(r), cardDigits, readerType, now)) book->learn(r);
        }
    }
    // The door's book, read under the batch's write lock; *letGo: what it
    // held under another layout.
    bool openBook(older::LengthBook& book, QList<QByteArray>* letGo) {
        letGo->clear();
        bool found = false, whole = true;
        if (!readBook(doorNo, &book, &found, &whole, &why)) return false;
        if (!whole && !bookTold) {
            bookTold = true;
            ReportError(QString(),
                        QString("door %1: the lengths its records are written in, kept beside its counter, hold "
                                "lines that are none of them; those are left out, and the lengths learned again")
                            .arg(doorNo),
                        "Module1.ReceiveOld");
        }
        if (!found) startBook(doorNo, type, swipeDoor.cardLen, &book);
        *letGo = book.setLayout(type, swipeDoor.cardLen);
        return true;
    }
    // Whether the door holds `record` in its book (read as it stands).
    bool heldInBook(const QByteArray& record) {
        older::LengthBook book;
        bool found = false, whole = true;
        QString err;
        return readBook(doorNo, &book, &found, &whole, &err) && book.holds(record);
    }
    // Whether a card that asks to pass in `record`, of door `door` on the
    // line, may be answered now by its length: its door's book would store
    // it at once. One it would hold is not answered (its fields may be
    // misread); it is named when its door stores it.
    static bool answerableByLength(const LineDoor& door, const QByteArray& record) {
        if (!ReadsByLayout(QString::fromLatin1(record), door.cardDigits, door.readerType, kva::appClock().now()))
            return true;  // the decoder judges it
        older::LengthBook book;
        bool found = false, whole = true;
        QString err;
        if (!readBook(door.doorNo, &book, &found, &whole, &err)) return false;
        if (!found) startBook(door.doorNo, door.readerType, door.cardDigits, &book);
        book.setLayout(door.readerType, door.cardDigits);
        return book.wouldStore(record, [&](const QByteArray& r) {
            return older::ReadRecord(r, door.cardDigits, door.readerType, wireAddress(door.address),
                                     kva::appClock().now());
        });
    }
    void bookIn(SwipeBatch& batch, const older::LengthBook& book) const {
        batch.alsoWrite([door = doorNo, text = book.text()](const QSqlDatabase& db, QString* e) {
            return DoorCounter::writeRecordLengths(db, door, text, e);
        });
    }
    // The held records the verdict shows whole, stored in the batch after
    // the fact (their requests are long past: no card of them is answered).
    bool storeConfirmed(SwipeBatch& batch, const older::LengthBook::Verdict& verdict) {
        heldUnanswered.clear();
        confirmedLeft.clear();
        for (const QByteArray& h : verdict.confirmed) {
            SwipeContext hsc = sc;
            hsc.batch = &batch;
            hsc.lastRequest = false;
            QString dateText;
            int left = recordsLeft;
            const SaveOutcome o = SaveRecord(hsc, doorNo, address, QString::fromLatin1(h), dateText, left);
            if (o.result == SaveResult::Failed) {
                batch.rollback();
                why = "the rows of a record held for its length were not written";
                return false;
            }
            if (o.stored()) batch.countRecord(h);
            confirmedLeft << left;
            if (o.unanswered) heldUnanswered << std::pair{o.card, dateText};
        }
        return true;
    }
    // The cards that asked to pass in held records now stored: named once
    // their batch committed (none is answered this late).
    void nameHeldUnanswered() {
        for (const auto& [card, when] : std::exchange(heldUnanswered, {})) nameUnanswered(card, when, false);
    }
    // The held records the verdict shows damaged, and those let go with an
    // earlier layout, go to the door's damaged.txt, on disk before the
    // commit that lets them go (*kept: the file, in that order). False when
    // one cannot be put there: nothing of the batch is to be committed, and
    // the door waits as for the database.
    bool keepRefused(const older::LengthBook::Verdict& verdict, const QList<QByteArray>& letGo, QStringList* kept) {
        kept->clear();
        const QString file = OriginalFile::damagedPath(doorNo);
        QList<QByteArray> records;
        for (const older::LengthBook::Refusal& r : verdict.refused) records << r.record;
        for (const QByteArray& r : records + letGo) {
            QString err;
            qint64 end = 0;
            if (!OriginalFile::append(file, r, &end, &err) || !OriginalFile::sync(file, &err)) {
                why = "a record held for its length and shown damaged could not be kept: " + err;
                failures << err;
                return false;
            }
            *kept << file;
        }
        return true;
    }
    // What the verdict did, in the error log once committed.
    void tellLengths(const QByteArray& record, const older::LengthBook::Verdict& v, const QList<QByteArray>& letGo,
                     const QStringList& kept, bool asksNow) {
        if (v.again)
            ReportError(QString(),
                        QString("door %1: a record it holds for its length came again (a copy, or handed out "
                                "again); it is held once: %2")
                            .arg(doorNo, QString::fromLatin1(CapLine(record))),
                        "Module1.ReceiveOld");
        if (!letGo.isEmpty())
            older::nameLetGo(doorNo, older::DoorChange::Layout, {letGo, {}, kept.value(v.refused.size())});
        if (v.undone)
            ReportError(QString(),
                        QString("door %1: a record came %2 characters long, whole and in order: the length of its "
                                "kind before the records held last made theirs its kind's. Those were damaged alike "
                                "and are refused; this length is its controller's still")
                            .arg(doorNo)
                            .arg(record.size()),
                        "Module1.ReceiveOld");
        if (v.held && v.newLength)
            ReportError(QString(),
                        QString("door %1: a record came %2 characters long, a length its door's stored records of "
                                "its kind do not have; it reads whole and in order, and is held beside the door's "
                                "counter until the records after it show whether its controller writes that length "
                                "(a controller replaced, another firmware: %3 records of the length, each whole and "
                                "in order, make it its kind's, and each is stored once a record after it is) or "
                                "bytes were lost or gained on the way%4: %5")
                            .arg(doorNo)
                            .arg(record.size())
                            .arg(older::LengthBook::kShown)
                            .arg(asksNow ? QStringLiteral("; a card in it that asks to pass is not answered")
                                         : QString(),
                                 QString::fromLatin1(CapLine(record))),
                        "Module1.ReceiveOld");
        if (v.shown)
            ReportError(QString(),
                        QString("door %1: %2 records of a kind held, each whole and in order, are %3 characters "
                                "long: that is its controller's length now (a controller replaced, another firmware)")
                            .arg(doorNo)
                            .arg(older::LengthBook::kShown)
                            .arg(record.size()),
                        "Module1.ReceiveOld");
        if (!v.confirmed.isEmpty() && v.confirmedNew)
            ReportError(QString(),
                        QString("door %1: %2 record(s) held for their length are stored: their length is their "
                                "controller's, and the record after them reads a time in order with theirs")
                            .arg(doorNo)
                            .arg(v.confirmed.size()),
                        "Module1.ReceiveOld");
        for (qsizetype i = 0; i < v.refused.size(); ++i) {
            const older::LengthBook::Refusal& r = v.refused[i];
            QString why;
            switch (r.why) {
            case older::LengthBook::Doubt::Length:
                why = QString("the door's records around it are %1: bytes lost or gained on the way")
                          .arg(r.doorLength >= 0 ? QString::number(r.doorLength) : QStringLiteral("of other lengths"));
                break;
            case older::LengthBook::Doubt::Fields:
                why = QStringLiteral("no record of its kind its door stored is as long, and its fields do not read as "
                                     "its controller writes them: the door's address, the card's digits, a real date "
                                     "and time not after its clock");
                break;
            case older::LengthBook::Doubt::Order:
                why = QStringLiteral("no record of its kind its door stored is as long, and the time it reads is out "
                                     "of order with the records its controller handed out around it");
                break;
            }
            ReportError(QString(),
                        QString("door %1: a record came on its line damaged (it is %2 characters long, %3); its "
                                "fields may read another card or time than its controller wrote, so it is not "
                                "stored%4, kept in %5: %6")
                            .arg(doorNo)
                            .arg(r.record.size())
                            .arg(why,
                                 asksNow && r.record == record
                                     ? QStringLiteral(" and a card in it that asks to pass is not answered")
                                     : QString(),
                                 kept.value(i), QString::fromLatin1(CapLine(r.record))),
                        "Module1.ReceiveOld");
            ++damaged;
        }
    }
    // A door's first records of a kind that share no length more than
    // another wait for the next of their kind: named at the download's end.
    void tellTied(const QList<QByteArray>& records) const {
        if (records.isEmpty()) return;
        QStringList texts;
        for (const QByteArray& r : records) texts << QString::fromLatin1(CapLine(r));
        ReportError(QString(),
                    QString("door %1: %2 of its first records of a kind are of different lengths, as many of "
                            "each; they are held beside the door's counter, not stored yet, until the door's next "
                            "record of their kind shows its length: %3")
                        .arg(doorNo)
                        .arg(records.size())
                        .arg(texts.join(QStringLiteral("; "))),
                    "Module1.ReceiveOld");
    }
    // The download ends with its controller holding no more: the held
    // records of kinds whose length the door knows nothing of yet are
    // decided by the length most of them share (one alone is stored).
    void decideUnknownLengths() {
        if (taken || !marked) return;
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return;
        if (notOurs(batch, markAt)) return;
        older::LengthBook book;
        QList<QByteArray> letGo;
        if (!openBook(book, &letGo) || (book.held().isEmpty() && letGo.isEmpty())) {
            batch.rollback();
            return;
        }
        const older::LengthBook::Verdict verdict = book.downloadEnded(readsWhole());
        const QList<QByteArray> stillHeld = book.heldOfUnknownKinds();
        if (verdict.confirmed.isEmpty() && verdict.refused.isEmpty() && letGo.isEmpty()) {
            batch.rollback();
            tellTied(stillHeld);
            return;
        }
        QStringList kept;
        if (!storeConfirmed(batch, verdict)) return;
        if (!keepRefused(verdict, letGo, &kept)) {
            batch.rollback();
            return;
        }
        bookIn(batch, book);
        if (!batch.commit(&why)) return;
        tellLengths({}, verdict, letGo, kept, false);
        tellTied(stillHeld);
        nameHeldUnanswered();
        if (!verdict.confirmed.isEmpty()) RecordsOnDisk("door " + doorNo + ": records held for their length stored");
    }

    // Another program's long write is waited for a moment at most: the
    // door's turn ends while it lasts, and the rest of the link goes on.
    bool begin(SwipeBatch& batch) {
        kva::db::LockWait wait;
        wait.maxMs = kHeldRecordLockWaitMs;
        wait.stop = [this] {
            ctx.link.pump();
            return stopped(ctx);
        };
        return batch.begin(&why, wait);
    }

    // The mark as this download writes it: the lines past it it counts as
    // its own are named as its process's.
    static DoorCounter::OriginalMark ownMark(DoorCounter::OriginalMark m) {
        m.owner = m.own > 0 ? kva::db::thisJobOwner() : QString();
        return m;
    }

    // The mark moves to `after` with the batch's commit.
    void markIn(SwipeBatch& batch, const DoorCounter::OriginalMark& after) const {
        batch.alsoWrite([door = doorNo, m = ownMark(after), pointer = batch.startPointer()](const QSqlDatabase& db,
                                                                                           QString* e) {
            return DoorCounter::writeOriginalAt(db, door, m, pointer, e);
        });
    }

    // The repeats whose fate waits for what their controller answers next
    // (keepRepeats), as the mark at `after` leaves them: those whose lines
    // it passes, and those kept from before, written with it when they
    // changed. Returns them.
    QList<QByteArray> repeatsIn(SwipeBatch& batch, const DoorCounter::OriginalMark& after) {
        if (!repeatsKnown) return repeatsKept;
        const QList<QByteArray> keep = keptRepeats(after.at);
        if (keep != repeatsKept)
            batch.alsoWrite([door = doorNo, keep](const QSqlDatabase& db, QString* e) {
                return DoorCounter::writeHeldRepeats(db, door, keep, e);
            });
        return keep;
    }
    // The repeats this turn has decided to keep in the database so far,
    // with those kept from before that it has not taken up.
    qsizetype heldNow() const {
        qsizetype n = carriedTaken ? 0 : repeatsKept.size();
        for (const Repeat& r : std::as_const(repeats)) n += r.held && r.carried && !r.copy ? 1 : 0;
        return n;
    }
    QList<QByteArray> keptRepeats(qint64 markAtByte) const {
        QList<QByteArray> keep = carriedTaken ? QList<QByteArray>() : repeatsKept;
        for (const Repeat& r : std::as_const(repeats))
            if (!r.copy && (!r.held || r.carried) && (r.end < 0 || r.end <= markAtByte) &&
                keep.size() < DoorCounter::kHeldRepeats)
                keep << r.record;
        return keep;
    }

    // Moves the mark without a record.
    Held mark(const DoorCounter::OriginalMark& after) {
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        if (const std::optional<Held> h = notOurs(batch, after)) return *h;
        markIn(batch, after);
        const QList<QByteArray> keep = repeatsIn(batch, after);
        if (!batch.commit(&why)) return Held::Waits;
        repeatsKept = keep;
        markAt = ownMark(after);
        marked = true;
        return Held::Done;
    }

    // Whether the mark, as the database holds it under the batch's write
    // lock (read with the door's pointer, which the batch starts from),
    // still leaves the line ending at `after` to this download: it stands
    // where this download last left or found it, no other download has
    // named its lines since, and no other process that runs counts the
    // lines past it as its own. Else the record is not stored here: a mark
    // another program moved past its line stored it already (it took over
    // lines it judged left behind: Done, nothing stored); any other way the
    // line is left to that program (Elsewhere), and so is everything this
    // download would still store or write. Nothing when the line is ours.
    std::optional<Held> notOurs(SwipeBatch& batch, const DoorCounter::OriginalMark& after) {
        if (taken) {
            batch.rollback();
            return Held::Elsewhere;
        }
        DoorCounter::OriginalMark now;
        bool nowMarked = false;
        std::optional<qint32> pointer;
        if (!DoorCounter::originalAt(doorNo, &now, &nowMarked, &why, &pointer)) {
            batch.rollback();
            return Held::Waits;
        }
        if (pointer) batch.readPointer(pointer);
        const bool inPlace = nowMarked == marked && (!marked || (now.at == markAt.at && now.lineLength == markAt.lineLength &&
                                                                 now.lineHash == markAt.lineHash));
        const bool named = now.own == 0 || now.owner == markAt.owner || now.owner == kva::db::thisJobOwner();
        if (inPlace && named && !older::ownedElsewhere(now, doorNo)) return std::nullopt;
        batch.rollback();
        taken = true;
        why = QString("another program moved the mark of %1 meanwhile").arg(path);
        if (nowMarked && after.at > markAt.at && now.at >= after.at) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && OriginalFile::holds(f, after) && OriginalFile::holds(f, now)) {
                markAt = now;
                marked = true;
                return Held::Done;
            }
        }
        return Held::Elsewhere;
    }

    // The door is left to another console's download, which counts the
    // lines past its record file's mark as its own.
    void leftToOther() {
        DoorCounter::OriginalMark m;
        bool isMarked = false;
        DoorCounter::originalAt(doorNo, &m, &isMarked);
        TellLeftToOther(doorNo,
                        QString("door %1: another console that runs (%2) downloads it and stores the records its "
                                "controller handed out there, on %3 past the part stored; the door is left to it "
                                "meanwhile")
                            .arg(doorNo, older::ownerText(m.owner), path),
                        "Module1.ReceiveOld");
    }

    // ---- the requests

    // Reader type 11 is asked only while its door is set to connect.
    bool connects() const {
        if (type != 11) return true;
        const QString mode = GetDoorField(doorNo, "ConnectMode").trimmed();
        return mode.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && mode != QLatin1String("0");
    }

    // ENQ "GO" and the address for reader types 3 and 11, the frame
    // library's ENQ "DO" for the others; empty (and noted) without it.
    QByteArray requestFrame() {
        if (type == 3 || type == 11) return QByteArray("\x05GO") + address.toLatin1();
        const kva::wire::IPotocol* codec = FrameBuilder();
        if (!codec) {
            failures << "no frame builder";
            return {};
        }
        try {
            return codec->ReceiverData(address);
        } catch (const std::exception& e) {
            failures << QString::fromLocal8Bit(e.what());
            return {};
        }
    }

    // An answer, whose it is, and where its line ended up in this door's
    // record file (its record, or the line that keeps it apart).
    struct Line {
        Answer answer;
        Fate fate = Fate::Own;
        QString door{};  // Other: the door it goes to; Apart: why none
        qint64 end = -1;  // -1: no line, or it could not be written
        QByteArray written{};  // that line as written
        QString error{};
        int repeat = -1;  // Repeat: its place among the turn's repeats
        // When the oldest request its door still owed an answer to when it
        // came went out (older::oldestAsked; -1: not known): its record was
        // handed out no earlier.
        qint64 askedAt = -1;
    };

    struct Asked {
        QList<Line> lines;
        QByteArray reply;  // the last reply as it came
    };

    // What the line owes is read, each record to a record file, nothing
    // stored: the line and its notes taken, the receive time-out known.
    void handOverBegins() {
        loadOwed(ctx, sc.settings.files);
        handOver = true;
        readLine();
        timeout = receiveTimeoutOf(doorNo);
        takeNotes();
    }
    // The answers read so: the door answers; the garbled ones are logged.
    void handedOver(const QList<Line>& lines) {
        if (!lines.isEmpty()) MarkDoorConnected(ctx, doorNo);
        for (const Line& l : lines)
            if (l.answer.kind == Answer::Garbled || l.answer.kind == Answer::Unread) garbled(l.answer.bytes);
    }

    // The waits an owed answer gets in a row, as many as the asking for one
    // record may spend on a silent controller (of reader type `readerType`);
    // and that asking's length.
    static int owedWaitsOf(int readerType) { return readerType == 11 ? 4 : 24; }
    static qint64 askingOf(int readerType, qint64 timeoutMs) { return qint64(owedWaitsOf(readerType)) * timeoutMs; }
    int owedWaits() const { return owedWaitsOf(type); }
    qint64 askingMs() const { return askingOf(type, timeout); }

    // Over TCP: the connection the requests went out on still stands, so the
    // answers owed can still come on it.
    bool connectionStands() const {
        return ctx.link.socketConnected(socketIndex) && ctx.link.connectionId(socketIndex) == connection;
    }

    // Asks: up to six passes of up to four sends, until an answer is in; a
    // pass ends early on any reply (reader type 11: the first pass ends the
    // asking). An answer that came late is read before the request is sent
    // again, and then the request is not sent. Over TCP a request sent again
    // on the connection that still stands is one more answer owed on it (the
    // connection repeats what the path lost: one that stalled delivers every
    // request once it carries again, and the controller answers each); on a
    // connection made afresh the answers owed on the one that closed are
    // given up, and named as records that may be lost.
    Asked ask(const QByteArray& frame) {
        Asked a;
        // A reply without an answer's end is asked again within the pass;
        // only the last such reply is kept (and logged).
        const auto answered = [&] {
            return std::any_of(a.lines.begin(), a.lines.end(),
                               [](const Line& l) { return l.answer.kind != Answer::Unread; });
        };
        for (int pass = 0; pass < 6; ++pass) {
            for (int send = 0; send < 4 && !answered(); ++send) {
                ctx.link.pump();
                if (ctx.stop.StopRev.load()) return a;
                if (tcp && reader.owed() > 0 && !connectionStands()) {
                    connectionGone(a.lines);
                    if (answered()) break;
                }
                a.lines.clear();
                a.reply = exchange(frame, false, &a.lines);
                if (heldBack) return a;
                if (type == 11 && !a.reply.isEmpty()) break;
            }
            if (type == 11 || !a.reply.isEmpty() || !a.lines.isEmpty()) break;
        }
        return a;
    }

    // The connection the answers were owed on has closed: what it delivered
    // before is read, and the answers still owed are given up, each a record
    // its controller may have handed out to it.
    void connectionGone(QList<Line>& lines) {
        exchange({}, true, &lines);
        lostWithConnection();
    }
    // The answers still owed on a connection that closed are given up.
    void lostWithConnection() {
        if (reader.owed() == 0) return;
        const int owed = reader.owed();
        if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) garbled(rest);
        mayBeLost(owed, QString("its connection closed with %1 answer(s) to its record requests owed").arg(owed),
                  false);
    }

    // One exchange of the request (or, `sendNothing`, a wait for an answer
    // owed), its answers added to *lines, each on its line as it comes; the
    // reply as it came. While another door on the line owes answers, a wait
    // runs to its end: what comes with this door's answer is then read with
    // it, and told apart as far as the count allows.
    QByteArray exchange(const QByteArray& frame, bool sendNothing, QList<Line>* lines) {
        // A record that repeats a stored swipe is no reason to stop waiting:
        // the answer it may stand in for may be on its way.
        const auto whole = [this](const QByteArray& r) {
            if (!others.isEmpty()) return false;
            QList<Answer> got;
            return reader.whole(r, &got) && !repeatsOnly(got);
        };
        const auto claim = [this, sendNothing](const QByteArray& leftover) {
            if (sendNothing || reader.underWay(leftover) || holdsRest(leftover)) return true;
            drained(leftover);
            return false;
        };
        // A record on the line is told by its address: on a serial line
        // whatever comes is taken (another door's late answer included);
        // over TCP while answers are owed on the connection, or the door's
        // controller may still answer requests it was sent (those written
        // off as unheard included: a record that comes for one is its
        // answer after all).
        reader.expectAnswers(!tcp || !others.isEmpty() || ownLate > 0 || older::restOwedOn(line) ||
                             older::owedAnswers(doorNo) > 0);
        const bool asking = !frame.isEmpty() && !sendNothing;
        // On the serial line a request is noted only on a line this console
        // holds, and what another console left owed there is taken over
        // first: a note written now must not be written over what that
        // one left. A line that cannot be had now is asked nothing.
        if (asking && !tcp) {
            if (!ctx.link.serialReady()) return {};
            loadOwed(ctx, sc.settings.files);
        }
        bool counted = asking && countRequest();
        // A request that no count covers is noted before it goes, and as
        // gone out once it is written (the link tells it at once); one whose
        // note cannot be written is counted instead, and one that neither
        // covers is not sent: the controller keeps its record for a later
        // turn, and a process that dies meanwhile loses nothing unnamed.
        if (asking && !noteAsking(owedNow() + 1) && !counted) {
            counted = countRequest(true);
            if (!counted) {
                heldBack = true;
                return {};
            }
        }
        const quint64 framesBefore = ctx.link.framesWritten();
        const qint64 sendAt = clockMs();
        const QByteArray reply = Connect(ctx).SendQuery(frame, address, timeout, socketIndex, whole, claim);
        older::notAsking();
        const bool sent = ctx.link.framesWritten() != framesBefore;
        if (sent) {
            while (outAt.size() > reader.owed()) outAt.removeFirst();
            reader.sent();
            outAt << sendAt;
            // Every controller on the line with the address asked hears the
            // request and answers it (doors that share an address).
            older::requested(doorNo, qMax(1, int(doorsWith(address).size())), sendAt);
            connection = ctx.link.connectionId(socketIndex);
        }
        *lines += read(reply, counted && !sent);
        return reply;
    }

    // The answers of what came on the line, on their lines (see exchange);
    // `unsent`: a request counted and not sent.
    QList<Line> read(const QByteArray& reply, bool unsent) {
        int beyond = 0;
        const int answeredBefore = reader.answered();
        int owedBefore = older::owedAnswers(doorNo);
        const auto own = [this](const Answer& a) {
            return older::credit(a, lineDoors, doorNo).to == older::Credit::Asker;
        };
        QList<Answer> got = reader.take(reply, &beyond, own);
        int joinedOwn = 0;
        if (tcp) owedBefore -= joinRests(got, &joinedOwn);
        // What was read of the line's input ends the record begun left on it.
        const auto read = [](const Answer& a) { return a.kind != Answer::Aside || a.why == AnswerReader::kTail; };
        if (std::any_of(got.begin(), got.end(), read)) older::readOn(begunLine());
        // A card presented for enrolment answered a request as a record
        // does, and is no damaged record: it goes to the enrolment, and is
        // on no line as an answer that is read.
        QSet<QByteArray> enrolment;
        for (const Answer& a : std::as_const(got)) {
            if (a.kind != Answer::Garbled || a.address.isEmpty()) continue;
            if (metEnrolment(a)) enrolment << a.bytes;
            else nameDamaged(a);
        }
        // What came among the answers and is none of them (an
        // acknowledgement, a record's tail) answers no request: named, and
        // on no line.
        got.removeIf([this](const Answer& a) {
            if (a.kind != Answer::Aside) return false;
            NameSetAside(ctx, address, SetAside{a.bytes, a.why});
            if (a.why == AnswerReader::kTail) nameTail(a.bytes);
            return true;
        });
        QList<Line> lines = onLines(tell(got, beyond, owedBefore));
        ownNoneLeft = ownNoneLeft || noneLeft(lines);
        for (Line& l : lines)
            if (l.answer.kind == Answer::Garbled && enrolment.contains(l.answer.bytes)) {
                l.answer.kind = Answer::Aside;
                l.answer.why = QStringLiteral("a card presented for enrolment");
            }
        judged.clear();  // the database takes more before the next reply
        const auto kept = std::count_if(lines.begin(), lines.end(), [](const Line& l) {
            return l.answer.kind == Answer::Record && (l.fate == Fate::Own || l.fate == Fate::Repeat);
        });
        older::answered(doorNo, reader.answered() - answeredBefore + joinedOwn, int(kept));
        timeAnswers(reader.answered() - answeredBefore);
        // Only once the records are on their lines: the notes of requests
        // out say what is still owed (before anything more is written), and
        // this door's answers without a record settle what they were counted
        // for (a record does when it is stored), and so does a request
        // counted and not sent.
        noteAsked();
        const auto records = std::count_if(got.begin(), got.end(),
                                           [&](const Answer& a) { return a.kind == Answer::Record && own(a); });
        countLess(doorNo, reader.answered() - answeredBefore + joinedOwn - int(records) + (unsent ? 1 : 0));
        for (auto it = withoutRecord.cbegin(); it != withoutRecord.cend(); ++it) countLess(it.key(), it.value());
        withoutRecord.clear();
        return lines;
    }

    // Over TCP, the records begun on this connection whose rest was still to
    // come: a piece of a record with no record before it that joins one into
    // a whole record of its door becomes that record (*joinedOwn: this
    // door's), and is read as its controller's answer wherever it came; an
    // answer its controller sent after it, whole, says its rest comes no
    // more, and it is named. Returns how many of this door's were named.
    int joinRests(QList<Answer>& got, int* joinedOwn) {
        int named = 0;
        const quint64 on = ctx.link.connectionId(socketIndex);
        for (Answer& a : got) {
            if (a.kind == Answer::Aside && a.why == AnswerReader::kTail) {
                QString door;
                if (const std::optional<Answer> joined = older::joinRest(line, on, a.bytes, &door)) {
                    a = *joined;
                    if (door == doorNo) ++*joinedOwn;
                }
                continue;
            }
            if (a.kind != Answer::Record && a.kind != Answer::NoMore) continue;
            const older::Credit c = older::credit(a, lineDoors, doorNo);
            const QString door = c.to == older::Credit::Asker  ? doorNo
                                 : c.to == older::Credit::Door ? c.doorNo
                                                               : QString();
            if (door.isEmpty()) continue;
            if (const std::optional<older::RestOwed> r = older::takeRest(door)) {
                NameRest(*r, "its controller's next answer came whole");
                if (door == doorNo) ++named;
            }
        }
        return named;
    }

    // Whether input left over holds a piece of a record with no record before
    // it while a record begun on the line waits for its rest: it is read
    // (joinRests), not drained.
    bool holdsRest(const QByteArray& leftover) const {
        if (!tcp || !older::restOwedOn(line)) return false;
        AnswerReader probe(reader);
        const QList<Answer> got = probe.take(leftover);
        return std::any_of(got.begin(), got.end(), [](const Answer& a) {
            return a.kind == Answer::Aside && a.why == AnswerReader::kTail;
        });
    }

    // A record of this door whose beginning came and whose rest has not,
    // its request the only one owed: the controller answered it, so
    // nothing more is owed on the connection, and the door and the others
    // behind its converter go on. The beginning is left for the rest
    // (older::leaveRest), which is joined to it wherever it comes on that
    // connection; the answer stays counted in the door's note of requests
    // out until it is (owedNow), so a process that dies meanwhile leaves it
    // named. False when what is begun is no record of this door's.
    bool leaveRest() {
        if (!reader.begun()) return false;
        AnswerReader probe(reader);
        const QByteArray bytes = probe.unfinished();
        if (!bytes.startsWith('\x02') || older::recordAddress(bytes.mid(1)) != address) return false;
        reader.giveUp();
        older::leaveRest({.door = doorNo,
                          .line = line,
                          .shape = recordShape(address, type, swipeDoor.cardLen),
                          .bytes = bytes,
                          .socket = socketIndex,
                          .connection = ctx.link.connectionId(socketIndex),
                          .since = clockMs()});
        ReportError(QString(),
                    QString("door %1: a record began to come over its connection and its rest has not come; the "
                            "door and the others behind its converter go on, and the rest is joined to it when it "
                            "comes: %2")
                        .arg(doorNo, QString::fromLatin1(CapLine(bytes.mid(1)))),
                    "Module1.ReceiveOld");
        return true;
    }

    // Input left over that this download does not take is dropped; an
    // answer in it that a controller on the line holds no more records (one
    // that came behind answers it handed out late) is counted as its answer
    // all the same.
    void drained(const QByteArray& leftover) {
        if (!lineBreaksOnlyIn(leftover)) older::readOn(begunLine());
        // The tail of a record whose beginning this console never read (a
        // console that stopped read it, or the line lost it) is named.
        if (!leftover.contains('\x02')) {
            AnswerReader probe(reader);
            for (const Answer& a : probe.take(leftover))
                if (a.kind == Answer::Aside && a.why == AnswerReader::kTail) nameTail(a.bytes);
        } else {
            // A record that comes when no request of its door waits for an
            // answer is not stored; it is named, with its text, as one that
            // may be lost (its controller may have handed it out), and kept
            // in the error data.
            AnswerReader probe(reader);
            for (const Answer& a : probe.take(leftover)) {
                if (a.kind != Answer::Record) continue;
                AppendMonthErrData(a.bytes);
                const QStringList same = doorsWith(older::answerAddress(a));
                MayBeLost(ctx, sc.settings.files, same.size() == 1 ? same.first() : doorNo, 1,
                          QString("a record came on its connection when no request of its door waited for an answer, "
                                  "and is not stored: %1")
                              .arg(QString::fromLatin1(CapLine(a.bytes))),
                          false);
            }
        }
        if (!leftover.contains("T\x04")) return;
        QList<older::SerialAnswerer> doors;
        for (const LineDoor& d : lineDoors) doors << older::SerialAnswerer{d.doorNo, wireAddress(d.address)};
        for (const QString& a : older::noMoreAddresses(leftover, doors)) {
            const QStringList same = doorsWith(a);
            if (same.size() == 1) older::answered(same.first(), 1);
        }
    }

    // Whose the answers of one reply are, by the address each carries:
    // this door's settle its requests owed (those beyond them settle the
    // answers it was given up with before); another door's on the line
    // settle what that door owes; one whose address is no door's on the
    // line (or more than one's besides this door) is kept apart. Another
    // controller's answer that it holds no records settles one it owes and
    // makes no line. An answer of this door that took an owed place without
    // bringing a new swipe (garbled, cut past reading, or a record that
    // repeats a stored swipe) leaves that place to an answer that comes
    // behind it in the door's turn beyond the answers owed: a record with a
    // new swipe, or the answer that none is left, takes it. A repeat's
    // place goes first: a controller answers each request once, so a
    // repeat with another answer behind it is a copy that came ahead of
    // the real one, never the swipe it stood in for.
    QList<Line> tell(const QList<Answer>& got, int beyond, int ownOwed) {
        QList<Line> out;
        const qint64 ownAsked = older::oldestAsked(doorNo);
        bool ownAnswer = false;
        int repeatsTaken = 0;
        for (const Answer& a : got) {
            const older::Credit c = older::credit(a, lineDoors, doorNo);
            switch (c.to) {
            case older::Credit::Asker: {
                ownAnswer = true;
                const bool record = a.kind == Answer::Record;
                const SwipeNovelty n = judge(a);
                if (ownOwed <= 0 && (record || a.kind == Answer::NoMore)) {
                    // A record beyond the answers owed that repeats a stored
                    // swipe answers no request and adds nothing: a copy.
                    if (record && n == SwipeNovelty::Stored) {
                        nameCopy(a.bytes, "when no request of its was waiting for an answer");
                        out << Line{.answer = a, .fate = Fate::Copy};
                        break;
                    }
                    int taken = -1;
                    if (!record || n == SwipeNovelty::New) {
                        taken = takePlace(record, out);
                        if (taken >= 0) ++repeatsTaken;
                    }
                    if (!record) {
                        --ownOwed;
                        out << Line{.answer = a, .fate = Fate::Own, .askedAt = ownAsked};
                    } else if (taken != kNoPlace) {
                        takenKeys[keyOf(a)] << a.bytes;
                        out << Line{.answer = a, .fate = Fate::Own, .askedAt = ownAsked};
                    } else {
                        out << Line{.answer = a, .fate = Fate::Unowed, .door = doorNo};
                    }
                    break;
                }
                --ownOwed;
                if (record && n == SwipeNovelty::Stored) {
                    repeats << Repeat{a.bytes};
                    places << int(repeats.size() - 1);
                    out << Line{.answer = a, .fate = Fate::Repeat, .repeat = int(repeats.size() - 1)};
                    break;
                }
                if (record && n == SwipeNovelty::New) takenKeys[keyOf(a)] << a.bytes;
                if ((record && n == SwipeNovelty::Unreadable) || a.kind == Answer::Garbled ||
                    a.kind == Answer::Unread)
                    places << kNoSwipe;
                out << Line{.answer = a, .fate = Fate::Own, .askedAt = ownAsked};
                break;
            }
            case older::Credit::Door: {
                if (a.kind == Answer::Record && older::owedAnswers(c.doorNo) <= 0) {
                    out << Line{.answer = a, .fate = Fate::Unowed, .door = c.doorNo};
                    break;
                }
                const qint64 asked = older::oldestAsked(c.doorNo);
                older::answered(c.doorNo, 1, a.kind == Answer::Record ? 1 : 0);
                settleOther(c.doorNo, a.kind == Answer::Record);
                if (a.kind != Answer::NoMore)
                    out << Line{.answer = a, .fate = Fate::Other, .door = c.doorNo, .askedAt = asked};
                break;
            }
            case older::Credit::Apart: {
                const QStringList same = doorsWith(c.address);
                out << Line{.answer = a,
                            .fate = Fate::Apart,
                            .door = same.isEmpty()
                                        ? QString("its address %1 is no door's on this line").arg(c.address)
                                        : QString("doors %1 on this line share its address %2: whose it is cannot "
                                                  "be told")
                                              .arg(same.join(", "), c.address)};
                break;
            }
            }
        }
        const int lateBefore = ownLate;
        ownLate = qMax(0, ownLate - qMax(0, beyond - repeatsTaken));
        // Some of the answers it was given up with came: its controller is
        // working through them, and the rest are looked for a whole window
        // from now (they come behind these).
        if (ownLate > 0 && ownLate < lateBefore) ownUntil = clockMs() + kSerialOwedAskings * askingMs();
        if (ownAnswer) older::noteAnswer(doorNo, clockMs());
        return out;
    }

    void nameCopy(const QByteArray& record, const char* when) const {
        ReportError(QString(),
                    QString("door %1: a copy of a swipe stored from it before came %2; it is set aside and not "
                            "stored again: %3")
                        .arg(doorNo, QLatin1String(when), QString::fromLatin1(CapLine(record))),
                    "Module1.ReceiveOld");
    }

    // The places left by answers without a new swipe: kNoSwipe, or a
    // repeat's index.
    static constexpr int kNoSwipe = -1;
    static constexpr int kNoPlace = -2;
    // An answer beyond those owed takes a place left in this turn: a
    // repeat's first (it becomes a copy, named, and its line in this reply,
    // if any, is none), else, for a record, one an answer without a swipe
    // left. The repeat's index, kNoSwipe, or kNoPlace when none is left.
    int takePlace(bool record, QList<Line>& lines) {
        for (qsizetype i = 0; i < places.size(); ++i) {
            if (places[i] == kNoSwipe) continue;
            const int r = places.takeAt(i);
            repeats[r].copy = true;
            for (Line& l : lines)
                if (l.fate == Fate::Repeat && l.repeat == r) l.fate = Fate::Copy;
            nameCopy(repeats[r].record, "ahead of the answer to its request");
            return r;
        }
        if (!record) return kNoPlace;
        const qsizetype i = places.indexOf(kNoSwipe);
        if (i < 0) return kNoPlace;
        places.removeAt(i);
        return kNoSwipe;
    }

    void answerForOther(const QString& door, const QByteArray& record, bool lastRequest, qint64 by) {
        const LineDoor* d = lineDoorOf(door);
        if (!d) return;
        SwipeContext osc = sc;
        osc.batch = nullptr;
        osc.lastRequest = lastRequest && answerableByLength(*d, record);
        osc.answerBy = by;
        AnswerAsItCame(osc, door, wireAddress(d->address), QString::fromLatin1(record));
    }

    // The last moment a card in the record of `l` may be answered: its
    // controller's wait for the answer runs from when it handed the record
    // out, no earlier than the request it answered went out. Not known
    // (a request of an earlier run): already past.
    static qint64 deadlineOf(const Line& l) {
        return l.askedAt < 0 ? std::numeric_limits<qint64>::min() : l.askedAt + kOnlineWaitMs - kAnswerLeadMs;
    }

    // Door `door` of the line; null when it is none of them.
    const LineDoor* lineDoorOf(const QString& door) const {
        const auto d = std::find_if(lineDoors.begin(), lineDoors.end(),
                                    [&](const LineDoor& l) { return l.doorNo == door; });
        return d == lineDoors.end() ? nullptr : &*d;
    }

    QStringList doorsWith(const QString& adr) const {
        QStringList out;
        for (const LineDoor& d : lineDoors)
            if (wireAddress(d.address) == adr) out << d.doorNo;
        return out;
    }

    // One answer another door owed came; a door owed none is no longer
    // looked for. One without a record (`record` false) settles what it was
    // counted for once the reply's records are on their lines; a record
    // does when that door stores it.
    void settleOther(const QString& door, bool record) {
        for (qsizetype i = 0; i < others.size(); ++i) {
            if (others[i].door != door) continue;
            if (!record) ++withoutRecord[door];
            if (--others[i].answers <= 0) others.removeAt(i);
            return;
        }
    }

    // Whether a card asking to pass may be answered (AnswerReachesCard):
    // what came of its controller behind its record (`lines` from i on, in
    // the order they came; another door's answers do not count), and
    // whether answers of it are still to come: owed to this download's
    // requests, to those it was given up with, or by the count of every
    // request sent to it and answer read (answers that came late are taken
    // for this download's first).
    bool answersLastRequest(const QList<Line>& lines, qsizetype i) const {
        QList<QByteArray> behind;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const Line& l = lines[j];
            if (l.fate == Fate::Other) continue;
            if (l.fate == Fate::Apart && older::answerAddress(l.answer) != address) continue;
            behind << handedOut(l.answer);
        }
        return AnswerReachesCard(behind,
                                 owedNow() > 0 || older::answersToCome(doorNo) > 0 || unheardMayCome(doorNo));
    }
    // The same for another door's record on the line (`l`, among `lines`).
    bool othersLastRequest(const QList<Line>& lines, const Line& l) const {
        QList<QByteArray> behind;
        bool after = false;
        for (const Line& o : lines) {
            if (&o == &l) after = true;
            else if (after && o.fate == Fate::Other && o.door == l.door) behind << handedOut(o.answer);
        }
        return AnswerReachesCard(behind, owedToOther(l.door) > 0 || older::answersToCome(l.door) > 0 ||
                                             unheardMayCome(l.door));
    }
    // What an answer handed out, as AnswerReachesCard reads it: a record's
    // text; nothing for the answer that none is left, or what is no answer
    // (an acknowledgement, a card presented for enrolment); an unreadable
    // mark for a garbled one.
    static QList<QByteArray> handedOut(const Answer& a) {
        switch (a.kind) {
        case Answer::Record: return {a.bytes};
        case Answer::Garbled:
        case Answer::Unread: return {QByteArray()};
        case Answer::NoMore:
        case Answer::Aside: return {};
        }
        return {QByteArray()};
    }

    // A card that asked to pass got no answer (`live`: its request was
    // moved past; else its record is stored after the fact): named once, in
    // the error log and on status panel 1, with its door, card and time.
    void nameUnanswered(const QString& card, const QString& when, bool live, bool late = false) {
        const QString why =
            late ? QString("its controller's wait for the answer (%1 s from when the request that handed it out "
                           "went out) had run out before the console could know an answer reaches this card")
                       .arg(kOnlineWaitMs / 1000)
            : live ? QString("its controller handed out a later card that asks to pass, or may have, before the "
                           "answer could go out, and an answer now would settle that card")
                 : QString("its record is stored after its controller was asked for more");
        NameUnanswered(ctx.observer, sc.settings.files, doorNo, card, when, why, "Module1.ReceiveOld");
    }

    // Answers on their lines: each record goes to a line before anything
    // else is done with it, in the order they came. This door's go to its
    // record file; another door's to that door's (past its mark: its next
    // download stores them before anything else); one whose door cannot be
    // told to this door's file on a line that keeps it apart and says why.
    // The last two are put on disk before the next request: they are the
    // records' only copies.
    QList<Line> onLines(QList<Line> got) {
        for (Line& l : got) {
            if (l.answer.kind != Answer::Record) continue;
            switch (l.fate) {
            case Fate::Own:
                if (handOver) {
                    // Stored by the door's next download, as another door's is.
                    QString err;
                    if (handToDoor(doorNo, l.answer.bytes, true, &err)) ++handedOwn;
                    else failures << err;
                    break;
                }
                l.written = OriginalFile::lineOf(l.answer.bytes);
                if (!original.append(l.answer.bytes, &l.end, &l.error)) l.end = -1;
                break;
            case Fate::Repeat:
                // On its line as any record handed out: a process that dies
                // before its turn ends leaves it to be stored (when in
                // doubt, kept).
                l.written = OriginalFile::lineOf(l.answer.bytes);
                if (!original.append(l.answer.bytes, &l.end, &l.error)) l.end = -1;
                repeats[l.repeat].end = l.end;
                repeats[l.repeat].written = l.written;
                break;
            case Fate::Other: {
                QString err;
                if (handToDoor(l.door, l.answer.bytes, true, &err)) ++credited[l.door];
                else failures << err;
                // A card asking to pass there waits for its answer now, not
                // until that door's next download stores the record.
                if (!handOver) answerForOther(l.door, l.answer.bytes, othersLastRequest(got, l), deadlineOf(l));
                break;
            }
            case Fate::Copy:
                break;  // named as it was told (takePlace)
            case Fate::Unowed:
                ReportError(QString(),
                            QString("door %1: a record came on the line while its controller owed no answer to a "
                                    "record request; it is none it was asked for (a copy, or another device's), and "
                                    "it is not stored: %2")
                                .arg(l.door, QString::fromLatin1(CapLine(l.answer.bytes))),
                            "Module1.ReceiveOld");
                break;
            case Fate::Apart: {
                const QByteArray kept = OriginalFile::noteOf(l.door, l.answer.bytes);
                QString err;
                if (original.append(kept, &l.end, &l.error)) l.written = OriginalFile::lineOf(kept);
                else failures << l.error;
                if (!OriginalFile::sync(path, &err)) failures << err;
                ++apart;
                apartWhy = l.door;
                break;
            }
            }
        }
        return got;
    }

    // The answers still owed once an answer is in: the requests sent again
    // while an answer was late are answered too, each with a record the
    // controller hands out. They are read before anything else goes to the
    // door (a frame sent now would drain them unread) and before its turn
    // ends, its socket closes or the next door on the line is asked: nothing
    // is sent meanwhile, each record goes to its line as it comes, and a
    // wait ends as soon as an answer is in. The wait for them ends after as
    // many waits of the receive time-out in a row without an answer as the
    // asking allows (owedWaits); an answer that comes starts the count
    // again. Over TCP, a connection that closed ends it at once. False when
    // answers are still owed (settleOwed says what becomes of them).
    bool readOwed(const QByteArray& frame, QList<Line>& lines, int waits = 0) {
        if (waits <= 0) waits = owedWaits();
        while (reader.owed() > 0 || reader.begun()) {
            if (tcp && reader.owed() > 0 && !connectionStands()) {
                connectionGone(lines);
                return reader.owed() == 0;
            }
            if (reader.silentInARow() >= waits && !cardMayWait()) return false;
            exchange(frame, true, &lines);
        }
        return true;
    }

    // Whether a card that asks to pass may be among the answers owed and
    // its controller still wait for the answer: the door's cards ask (reader
    // type 11, or the console answers online) and the oldest request owed
    // went out within the controller's wait. Those answers are read on
    // while it runs, so that such a card can still be let in. Not while
    // requests written off as unheard a moment ago may still be answered:
    // a record that comes for one would be read as the answer to a request
    // sent since, and its card's answer reach the card that request handed
    // out.
    bool cardMayWait() const {
        if (type != 11 && !sc.settings.Online) return false;
        if (unheardMayCome(doorNo)) return false;
        const qint64 oldest = older::oldestAsked(doorNo);
        return oldest >= 0 && clockMs() < oldest + kOnlineWaitMs - kAnswerLeadMs;
    }

    // Whether a record of this door adds a swipe to what the database
    // holds (Module1::JudgeSwipe), or repeats one this turn took already.
    // Records handed on to be stored later are not looked at.
    SwipeNovelty judge(const Answer& a) {
        if (handOver || a.kind != Answer::Record) return SwipeNovelty::New;
        auto it = judged.find(a.bytes);
        if (it == judged.end()) {
            QString key, err;
            const SwipeNovelty n = JudgeSwipe(sc, doorNo, QString::fromLatin1(a.bytes), &key, &err);
            if (!err.isEmpty()) failures << "door " + doorNo + ": " + err;
            it = judged.insert(a.bytes, {n, key});
        }
        if (it->first == SwipeNovelty::New) {
            const QList<QByteArray> taken = takenKeys.value(it->second);
            if (std::any_of(taken.begin(), taken.end(), [&](const QByteArray& t) { return SameHandout(t, a.bytes); }))
                return SwipeNovelty::Stored;
            // A record the door holds for its length is handed out already:
            // one that comes again is a repeat as a stored one is.
            if (heldInBook(a.bytes)) it->first = SwipeNovelty::Stored;
        }
        return it->first;
    }
    QString keyOf(const Answer& a) const { return judged.value(a.bytes).second; }

    // Whether the records of this door among the answers a reply completes
    // all repeat stored swipes: then the answer one stands in for may still
    // be on its way, and the wait goes on to its end.
    bool repeatsOnly(const QList<Answer>& got) {
        bool any = false;
        for (const Answer& a : got) {
            if (a.kind != Answer::Record || older::credit(a, lineDoors, doorNo).to != older::Credit::Asker) continue;
            if (judge(a) != SwipeNovelty::Stored) return false;
            any = true;
        }
        return any;
    }

    // Whether a garbled answer is a card presented for enrolment at the door
    // whose address it carries (EnrolmentReadCard): then that door's
    // enrolment has it (MetEnrolmentRead).
    bool metEnrolment(const Answer& a) const {
        const older::Credit c = older::credit(a, lineDoors, doorNo);
        if (c.to == older::Credit::Apart) return false;
        int cardLen = swipeDoor.cardLen;
        if (c.to == older::Credit::Door) {
            const LineDoor* d = lineDoorOf(c.doorNo);
            if (!d) return false;
            cardLen = d->cardDigits;
        }
        const QString card = EnrolmentReadCard(a.bytes, cardLen);
        if (card.isEmpty()) return false;
        MetEnrolmentRead(c.doorNo, card, a.bytes);
        return true;
    }

    // A record of the line that came damaged: its address and kind came, but
    // its fields do not stand where its door's layout puts them, or it was
    // cut short (bytes
    // lost or gained on the way). Its fields, read by position, would be
    // others than the controller wrote: it is not stored, and it is named
    // with its text and kept on a line of its door's damaged.txt (the
    // controller forgets it at the next request). A door whose records all
    // come so is said on status panel 1 (sayUnreadable).
    void nameDamaged(const Answer& a) {
        const older::Credit c = older::credit(a, lineDoors, doorNo);
        const QString door = c.to == older::Credit::Apart ? doorNo : c.doorNo;
        const QByteArray text = a.bytes.mid(a.bytes.startsWith('\x02') ? 1 : 0);
        const QString kept = OriginalFile::damagedPath(door);
        QString err;
        qint64 end = 0;
        const bool written = OriginalFile::append(kept, text, &end, &err) && OriginalFile::sync(kept, &err);
        if (!written) failures << err;
        ReportError(QString(),
                    QString("door %1: a record came on its line damaged (its fields do not stand where its layout "
                            "puts them: bytes lost or gained on the way); it cannot be read and is not stored, %3: %2")
                        .arg(door, QString::fromLatin1(CapLine(text)),
                             written ? "kept in " + kept : "and could not be kept (" + err + ")"),
                    "Module1.ReceiveOld");
        if (door == doorNo) ++damaged;
    }

    // The tail of a record that came without its beginning: it answers no
    // request and cannot be stored; it is named with its text.
    void nameTail(const QByteArray& bytes) const {
        ReportError(QString(),
                    QString("door %1: the tail of a record came on its line without its beginning (read by a "
                            "console that stopped, or lost on the line); it cannot be stored: %2")
                        .arg(doorNo, QString::fromLatin1(CapLine(bytes))),
                    "Module1.ReceiveOld");
    }

    // While another door on the line owes answers and some of them came
    // with this door's, the rest are read before this door is asked again,
    // so that they do not come with its next answer. Until a wait brings
    // none.
    void readForeign(QList<Line>& lines) {
        while (!others.isEmpty()) {
            QList<Line> got;
            exchange({}, true, &got);
            lines += got;
            if (got.isEmpty() && !reader.begun()) break;
        }
    }

    // The answers this door was given up with at its last download, still
    // owed on the connection it keeps for them, are read before it is asked
    // for anything. False when they do not come in this turn either.
    bool firstOwed(const QByteArray& frame) {
        if (reader.owed() == 0) return true;
        QList<Line> lines;
        // A connection kept for them delivers them once its path carries
        // again, into its buffer meanwhile: a wait or two each turn is
        // enough to find them.
        const bool read = readOwed(frame, lines, kept ? kKeptWaits : owedWaits());
        // Every answer the connection was kept for came: an answer this turn
        // is owed later is kept for a window of its own, not for what is
        // left of theirs.
        if (read && tcp) {
            ownUntil = 0;
            kept = false;
        }
        bool stored = false;
        if (!lines.isEmpty()) MarkDoorConnected(ctx, doorNo);
        if (!read) settleOwed();
        if (noneLeft(lines) && owedNow() == 0) older::answeredNoneLeft(doorNo);
        if (putAway(lines, &stored) != Put::Stored) return false;
        if (noneLeft(lines)) return false;
        if (!read && lines.isEmpty()) {
            GetDoorConnectState(ctx, doorNo);
            MarkDoorDisconnected(ctx, doorNo);
        }
        return read;
    }

    // Before the door is asked again after requests written off as unheard:
    // what came on its line meanwhile is read first, sending nothing, and
    // stored. An answer to one of them among it (or read meanwhile in a
    // neighbour's download) shows its controller heard them: the door is
    // then not asked until the next can come no more (unheardSeen), since a
    // record that came for one after a new request would read as that
    // request's answer, and a card in it answered would have its answer
    // reach the card the new request handed out. True then.
    bool unheardCame() {
        if (!unheardToLook(doorNo)) return false;
        QList<Line> lines;
        exchange({}, true, &lines);
        if (!lines.isEmpty()) MarkDoorConnected(ctx, doorNo);
        bool stored = false;
        const bool away = putAway(lines, &stored) == Put::Stored;
        return unheardSeen(doorNo) || !away;
    }

    bool noneLeft(const QList<Line>& lines) const {
        return std::any_of(lines.begin(), lines.end(), [this](const Line& l) {
            return l.answer.kind == Answer::NoMore && older::answerAddress(l.answer) == address;
        });
    }

    // One request and its answers, with those owed. Each record goes to its
    // line as it comes, then they are stored in the order they came; garbled
    // answers go to the month's errData.log and the History table. An answer
    // that none is left, or no answer, ends the download; so does a record
    // that must wait for the database, and owed answers that do not come.
    Turn cycle(const QByteArray& frame) {
        Asked asked = ask(frame);
        // A request neither noted nor counted was not sent: the turn ends
        // (what is owed is settled after it, as at any end).
        if (heldBack) return Turn::Ends;
        QList<Line>& lines = asked.lines;
        bool silent = lines.isEmpty() && !reader.begun();
        bool owedRead = true;
        if (silent && !tcp && reader.owed() > 0 && ownUntil == 0 && answering(kSerialOwedAskings)) {
            // On a serial line a controller that answered a moment ago and
            // then went silent through the whole asking is busy: its answers
            // are read before the next door on the line is asked, as many
            // waits in a row as the asking (once: not again while they are
            // still looked for from its last download).
            reader.countSilenceAfresh();
            owedRead = readOwed(frame, lines);
            silent = lines.isEmpty() && !reader.begun();
        } else if (silent && reader.owed() > 0 && cardMayWait()) {
            // A card its controller waits on may be among them: read on
            // while that wait runs.
            owedRead = readOwed(frame, lines);
            silent = lines.isEmpty() && !reader.begun();
        } else if (!silent) {
            owedRead = readOwed(frame, lines);
        }
        const bool foreign = std::any_of(lines.begin(), lines.end(), [](const Line& l) {
            return l.fate != Fate::Own && l.fate != Fate::Copy && l.fate != Fate::Repeat;
        });
        if (foreign) readForeign(lines);
        // The link's events are let in before a pause or the turn's end;
        // records read go to the database first (the next request lets
        // them in before it goes out).
        const bool pauses = asked.reply.contains('M');
        if (pauses || silent) ctx.link.pump();
        if (pauses) {
            for (int i = 0; i < 6; ++i) Pause(1);
        }
        if (silent) {
            // Nothing came: the answers owed are noted or given up (a
            // controller that stopped answering is reconnected over TCP
            // unless its connection is kept for them).
            settleOwed();
            if (recordsLeft > 0 && tcp && !note) Reconnect(ctx, socketIndex, reconnects);
            GetDoorConnectState(ctx, doorNo);
            MarkDoorDisconnected(ctx, doorNo);
            return Turn::Ends;
        }
        const bool none = noneLeft(lines);
        if (none) GetDoorConnectState(ctx, doorNo);
        if (none && owedNow() == 0) older::answeredNoneLeft(doorNo);
        MarkDoorConnected(ctx, doorNo);
        bool stored = false;
        switch (putAway(lines, &stored)) {
        case Put::Waits:
            waits();
            return Turn::Ends;
        case Put::NotOnDisk:
            return Turn::Ends;
        case Put::Stored:
            break;
        }
        storedAny = storedAny || stored;
        if (!owedRead) settleOwed();
        // Another program took over the record file meanwhile: it asks.
        if (none || !owedRead || taken) return Turn::Ends;
        if (leftIdle(stored)) return Turn::Ends;
        // The door's turn may end here: the controller drops the record
        // just stored at the next request, which its next turn makes. The
        // link's events are let in before it (the next request lets them in
        // first thing).
        if (!ctx.turn.spend()) return Turn::Goes;
        ctx.link.pump();
        return Turn::Ends;
    }

    // Stores this door's records in order, each in its own transaction with
    // the mark at its line's end (past the lines before it that keep records
    // apart); the next request drops the last of them from the controller,
    // so they are on disk before it goes out.
    Put putAway(const QList<Line>& lines, bool* stored) {
        // The lines of this door's record file after each: still its own.
        QList<int> after(lines.size(), 0);
        for (qsizetype i = lines.size() - 1, n = 0; i >= 0; --i) {
            after[i] = int(n);
            if (!lines[i].written.isEmpty()) ++n;
        }
        bool apartLast = false;
        DoorCounter::OriginalMark apartMark;
        // The link's events were let in as the answers were read; they are
        // again between one record stored and the next.
        bool first = true;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.answer.kind == Answer::Garbled || l.answer.kind == Answer::Unread) garbled(l.answer.bytes);
            if (l.fate == Fate::Apart && !l.written.isEmpty()) {
                apartLast = true;
                apartMark = OriginalFile::markOf(l.end, l.written);
                apartMark.own = kOwnLinesAhead + after[i];
            }
            if (l.answer.kind != Answer::Record || l.fate != Fate::Own) continue;
            if (!std::exchange(first, false)) ctx.link.pump();
            // A record whose line could not be written is stored from memory.
            if (l.end < 0) failures << l.error;
            DoorCounter::OriginalMark m = l.end >= 0 ? OriginalFile::markOf(l.end, l.written) : markAt;
            m.own = kOwnLinesAhead + after[i];
            bool one = false;
            if (const Held h = store(l.answer.bytes, m, true, &one, answersLastRequest(lines, i), deadlineOf(l));
                h == Held::Waits || h == Held::Elsewhere) {
                // Never given up: it and the records after it wait, in memory
                // and on their lines, and the door is asked nothing more
                // until a later turn has stored them; so do the repeats of
                // this turn whose lines the mark has not passed (kept: no
                // answer behind them took their place by now).
                for (Repeat& r : repeats) {
                    if (r.copy || r.held || r.end < 0 || r.end <= markAt.at) continue;
                    r.held = true;
                    if (r.end < l.end || l.end < 0) waiting << HeldLine{r.written, r.end};
                }
                for (qsizetype j = i; j < lines.size(); ++j) {
                    if (lines[j].answer.kind == Answer::Record &&
                        (lines[j].fate == Fate::Own || lines[j].fate == Fate::Repeat))
                        waiting << HeldLine{lines[j].written, lines[j].end};
                    else if (j > i && (lines[j].answer.kind == Answer::Garbled ||
                                       lines[j].answer.kind == Answer::Unread))
                        garbled(lines[j].answer.bytes);
                }
                return Put::Waits;
            }
            apartLast = false;
            *stored = *stored || one;
        }
        // Lines that keep records apart at the end: the mark goes past them.
        if (apartLast) mark(apartMark);
        QString err;
        if (!files.flush(&err)) failures << err;
        if (*stored && !RecordsOnDisk("door " + doorNo + ": download stopped")) {
            older::setUnsynced(doorNo, true);
            return Put::NotOnDisk;
        }
        return Put::Stored;
    }

    // A repeat with no answer behind it when the door's asking ends: a
    // controller answers each request once, so a copy that came ahead of
    // an answer leaves one answer more than the requests, still to come,
    // most often right behind the last one read. It is looked for as long
    // as an answer owed is (owedWaits in a row without one), and what comes
    // is read and stored as any answer.
    void lookBehind() {
        const auto pending = [this] {
            return std::any_of(repeats.begin(), repeats.end(), [](const Repeat& r) { return !r.held && !r.copy; });
        };
        if (taken || heldBack || note || ownLate > 0 || !waiting.isEmpty() || !pending()) return;
        reader.countSilenceAfresh();
        while (pending() && reader.silentInARow() < owedWaits() && !stopped(ctx)) {
            if (tcp && !connectionStands()) return;
            QList<Line> lines;
            exchange({}, true, &lines);
            if (lines.isEmpty()) continue;
            bool stored = false;
            if (putAway(lines, &stored) != Put::Stored) return;
        }
    }

    // At the end of the door's turn, the repeats whose place no answer
    // behind them took: each is its controller's answer as far as can be
    // told (a controller hands a swipe out again after its memory was
    // cleared, and one whose clock stopped stamps swipes alike), so it is
    // kept and stored again, and named. A copy whose line is the next past
    // the record file's mark has the mark moved past it, so that it is
    // never stored as a record handed out.
    //
    // While the door still owes answers (late ones, looked for at its next
    // turns), the answer behind a repeat may still come: the repeat waits
    // for it until a turn of the door ends owed nothing, kept in the
    // database beside the door's counter (written with the mark in the
    // transaction that passes its line, see repeatsIn), so that a process
    // that stops meanwhile, or another console that takes the door over,
    // decides it as this one would have.
    void keepRepeats() {
        const bool owes = note.has_value() || ownLate > 0;
        bool waitsNow = false;
        for (Repeat& r : repeats) {
            if (r.held || taken) continue;
            const bool past = r.end >= 0 && r.end > markAt.at;
            const bool next = past && r.end - r.written.size() == markAt.at && waiting.isEmpty();
            // A line behind others not stored yet is stored with them.
            if (past && !next && !r.copy) continue;
            r.held = true;
            DoorCounter::OriginalMark after = next ? OriginalFile::markOf(r.end, r.written) : markAt;
            if (next) after.own = qMax(0, markAt.own - 1);
            // One whose answer behind it may still come is kept in the
            // database (with the mark, where the mark passes its line) for
            // the door's next turn: it never lives in memory alone.
            // Beyond what the counter keeps, it is decided now as below
            // (stored again and named), never dropped.
            const bool keep = !r.copy && owes && r.record.size() <= DoorCounter::kLastRecordChars &&
                              heldNow() < DoorCounter::kHeldRepeats;
            r.carried = keep;
            if (r.copy || keep) {
                if (next) mark(after);
                continue;
            }
            ReportError(QString(),
                        QString("door %1: a record repeats a swipe stored from it before, and no other answer came "
                                "in its place: it is taken for its controller's answer (a controller hands a swipe "
                                "out again after its memory was cleared) and stored again: %2")
                            .arg(doorNo, QString::fromLatin1(CapLine(r.record))),
                        "Module1.ReceiveOld");
            bool stored = false;
            if (const Held h = store(r.record, after, false, &stored); h == Held::Waits) {
                // Its line is written again where the mark has passed it.
                waiting << HeldLine{r.written, past ? r.end : -1};
                waitsNow = true;
            }
        }
        if (waitsNow) waits();
        // Those kept from before that this turn settled, or carries on, as
        // the database is to hold them now.
        if (!taken && marked && repeatsKnown && keptRepeats(markAt.at) != repeatsKept) mark(markAt);
    }

    // The repeats a turn of the door left waiting for what comes behind
    // them (kept in the database), taken up again: their places are open
    // to the answers of this turn.
    void takeCarried() {
        carriedTaken = true;
        for (const QByteArray& r : std::as_const(repeatsKept)) {
            repeats << Repeat{r};
            repeats.last().carried = true;
            places << int(repeats.size() - 1);
        }
    }

    // What a record begun, whose rest has not come, is when the door stops
    // waiting for it: left on its line (or on the connection kept for the
    // answers owed there) for whatever reads the line next, which completes
    // it from what the line brings then, for as long as the line is looked
    // at for this door's late answers from when it was first left; after
    // that, or where its connection is not kept, it goes to the error data
    // as garbled. A record left before is this one left again only while
    // nothing was read on the line since (older::keepBegun): a record read
    // to its end, or named, ends it, so a new one that begins with the same
    // bytes (the same card again) is a record of its own. It is the record
    // of the door whose address it carries, whichever door's download read
    // it: a neighbour's leaves it for as long as that door's would (over
    // TCP, on the connection while that is kept for the answers any door on
    // it is owed).
    void leaveBegun(const QByteArray& bytes) {
        if (bytes.isEmpty()) return;
        const quint64 now = ctx.link.connectionId(socketIndex);
        const bool keptHere = (note.has_value() && connectionStands()) ||
                              (ctx.link.socketConnected(socketIndex) &&
                               std::any_of(others.begin(), others.end(),
                                           [&](const OwedNote& n) { return n.connection == now; }));
        const bool onLine = tcp ? keptHere : ctx.link.portOpen();
        const qint64 window = tcp ? kTcpKeptMs : kSerialOwedAskings * askingMsOf(bytes);
        if (onLine && older::keepBegun(begunLine(), now, bytes, clockMs(), window))
            ctx.link.keepOnLine(socketIndex, bytes);
        else garbled(bytes);
    }
    // The asking of the door on the line whose record `bytes` begin (this
    // door's when none other there has its address).
    qint64 askingMsOf(const QByteArray& bytes) const {
        const QString of = older::recordAddress(bytes.startsWith('\x02') ? bytes.mid(1) : bytes);
        for (const LineDoor& d : lineDoors) {
            if (of.isEmpty() || d.doorNo == doorNo || wireAddress(d.address) != of) continue;
            return askingOf(d.readerType, receiveTimeoutOf(d.doorNo));
        }
        return askingMs();
    }
    // The line a record begun is left on: the TCP converter (the socket's
    // connection), or the serial line, whatever its hub channel.
    QString begunLine() const { return tcp ? "tcp " + ipPhone : QStringLiteral("serial"); }

    void garbled(const QByteArray& bytes) {
        AppendMonthErrData(bytes);
        AddHistory(QString::fromLatin1(CapLine(bytes)), kva::appClock().now());
    }

    // A controller that only answers garbage, half records or endless data
    // (a line on the wrong baud rate) would keep the link for ever: it waits
    // for the next pass.
    bool leftIdle(bool stored) {
        idle = stored ? 0 : idle + 1;
        if (idle < kIdleReplyLimit) return false;
        ReportError(QString(),
                    QString("door %1 sent %2 replies in a row without a record that could be stored; left for the "
                            "next pass")
                        .arg(doorNo)
                        .arg(idle),
                    "Module1.ReceiveOld");
        return true;
    }

    // ---- answers owed on the line

    // What the line owes from before: this door's own answers (over TCP,
    // on the connection kept for them: waited for first; on a serial line:
    // answers beyond what this download asks are its own) and other doors'
    // (settled by the answers that carry their addresses). A note whose
    // connection closed, or (TCP) whose time is up, is given up and named;
    // on a serial line a note whose time is up is no longer counted (its
    // answers are still taken by their address whenever they come).
    void takeNotes() {
        const QList<OwedNote> notes = TakeLineNotes(ctx, sc.settings.files, line);
        const qint64 now = clockMs();
        for (const OwedNote& n : notes)
            if (n.door != doorNo) othersNoted.insert(n.door);
        for (const OwedNote& n : notes) {
            const bool gone = n.connection != ctx.link.connectionId(socketIndex);
            if (gone || (tcp && now > n.until)) {
                givenUp(n, gone);
                continue;
            }
            if (now > n.until) {
                mayBeLost(n.answers,
                          QString("%1 answer(s) owed to its record requests did not come in %2 s; they are no longer "
                                  "waited for")
                              .arg(n.answers)
                              .arg(n.forMs / 1000),
                          true, n.door);
                continue;
            }
            if (n.door != doorNo) {
                others << n;
            } else if (tcp) {
                reader.owe(n.answers);
                for (int i = 0; i < n.answers; ++i) outAt << -1;
                connection = n.connection;
                ownUntil = n.until;
                kept = true;
            } else {
                ownLate = n.answers;
                ownUntil = n.until;
            }
        }
        // A record begun whose connection closed, or that waited as long as a
        // connection is kept for answers, is given up.
        for (const older::RestOwed& r : tcp ? older::restsOn(line) : QList<older::RestOwed>()) {
            const bool gone = r.connection != ctx.link.connectionId(socketIndex) ||
                              !ctx.link.socketConnected(socketIndex);
            if (!gone && now - r.since <= kTcpKeptMs) continue;
            if (older::takeRest(r.door))
                NameRest(r, gone ? QString("its connection closed")
                                 : QString("it did not come in %1 s").arg(kTcpKeptMs / 1000));
        }
        // A connection kept for answers that is now given up closes.
        if (tcp && reader.owed() == 0 && others.isEmpty() && !notes.isEmpty()) CloseSocket(ctx, socketIndex);
    }

    // A note given up: its connection closed (or the serial line was opened
    // again), or its time is up on a connection kept for it.
    void givenUp(const OwedNote& n, bool connectionClosed) {
        const QString cause =
            connectionClosed
                ? (tcp ? QString("its connection closed with %1 answer(s) to its record requests owed").arg(n.answers)
                       : QString("the serial line was opened again with %1 answer(s) to its record requests owed")
                             .arg(n.answers))
                : QString("%1 answer(s) to its record requests did not come on the connection kept for them for "
                          "%2 s, which is closed now")
                      .arg(n.answers)
                      .arg(n.forMs / 1000);
        mayBeLost(n.answers, cause, false, n.door);
    }

    // A request that goes out while answers are owed (it is sent again, the
    // door's count is kept, or another door on the line owes answers) is
    // counted beside the door's counter before it goes, with the answers
    // owed before it that are not counted yet: a process that dies from here
    // on leaves them counted, and the next start names those whose records
    // are not on their lines. `uncovered`: a request whose note could not
    // be written, counted so whatever is owed. True when counted.
    bool countRequest(bool uncovered = false) {
        const int counted = older::keptCount(doorNo);
        if (!uncovered && counted == 0 && reader.owed() == 0 && ownLate == 0 && others.isEmpty()) return false;
        const int answers = counted > 0 ? 1 : reader.owed() + ownLate + 1;
        const qint64 forMs = tcp ? kTcpKeptMs : kSerialOwedAskings * askingMs();
        QString err;
        if (older::countMore(doorNo, answers, lineKept(), kva::appClock().now().addMSecs(forMs), &err)) return true;
        failures << "door " + doorNo + ": " + err;
        return false;
    }
    // Answers owed no more come off the door's count: given up, or come
    // without a record (a record's comes off with its store).
    void countLess(const QString& door, int answers) {
        QString err;
        if (!older::countLess(door, answers, &err)) failures << "door " + door + ": " + err;
    }

    // Records a controller may have handed out that no one can read now:
    // taken off the door's count, then named in the error log and on status
    // panel 1 (`mayStillCome`: see MayBeLost). Every way answers owed are
    // given up comes here.
    void mayBeLost(int records, const QString& cause, bool mayStillCome, const QString& door = {}) {
        const QString of = door.isEmpty() ? doorNo : door;
        countLess(of, records);
        MayBeLost(ctx, sc.settings.files, of, records, cause, mayStillCome);
        // Its note of requests out goes only once they are named.
        noteAsked(of, of == doorNo ? notedNow() : owedToOther(of));
    }

    // This door's answers owed: to the requests of this download, and those
    // it was given up with (on a serial line, at its last download; here).
    // And the answer whose record's rest is still to come.
    int owedNow() const {
        return reader.owed() + ownLate + (note ? note->answers : 0) + (tcp && older::restOwed(doorNo) ? 1 : 0);
    }
    // Those and the requests written off that its note still holds.
    int notedNow() const { return owedNow() + unheardNoted(doorNo); }
    // Another door's on the line, as this download leaves them.
    int owedToOther(const QString& door) const {
        int n = 0;
        for (const OwedNote& o : others)
            if (o.door == door) n += o.answers;
        return n;
    }
    // The note of the door's requests out that no count beside its counter
    // covers (older::noteAsked): none while its count is kept. One that
    // cannot be written is named once (NoteAsked), not with each request;
    // false then.
    bool noteAsked(const QString& door, int answers) {
        return NoteAsked(ctx, sc.settings.files, door, older::keptCount(door) > 0 ? 0 : answers, lineKept());
    }
    // This door's note, counting a request about to go out.
    bool noteAsking(int answers) {
        if (older::keptCount(doorNo) > 0) return noteAsked(doorNo, 0);
        return NoteAsked(ctx, sc.settings.files, doorNo, answers, lineKept(), true);
    }
    // The notes of this door and of the other doors whose answers owed this
    // download reads, as they stand.
    void noteAsked() {
        noteAsked(doorNo, notedNow());
        for (const QString& door : std::as_const(othersNoted)) noteAsked(door, owedToOther(door));
    }

    // The answers still owed when the door stops waiting for them in this
    // turn. Over TCP, while the connection they are owed on stands, it is
    // kept for them, whether or not answers came since they were asked (a
    // path that stalls delivers every request sent into it once it carries
    // again, and the controller answers each; one that carries a moment and
    // stalls again does the same): the door's next downloads read them first
    // and ask for nothing until they have come, for up to kTcpKeptMs from
    // when they were first kept; a connection that closes, or that time
    // running out, gives the rest up, named as records that may be lost. On
    // a serial line, where its controller answered a moment ago (busy: the
    // doors asked meanwhile tell its answers by their address), they are
    // counted a while; any that comes later is taken by its address all the
    // same. They stay counted beside the door's counter while they are kept
    // or counted, and come off it when they are not.
    void settleOwed() {
        if (reader.owed() == 0) return;
        if (unheard()) return writeOffUnheard();
        const int owed = reader.owed();
        const qint64 now = clockMs();
        const QString notIn = QString("%1 answer(s) to its record requests did not come within %2 waits in a row "
                                      "of %3 ms")
                                  .arg(owed)
                                  .arg(owedWaits())
                                  .arg(timeout);
        const QString didNotCome = QString("door %1: ").arg(doorNo) + notIn;
        if (tcp) {
            if (!connectionStands()) {
                lostWithConnection();
                return;
            }
            if (owed == 1 && leaveRest()) return;
            const qint64 until = ownUntil > 0 ? ownUntil : now + kTcpKeptMs;
            note = OwedNote{doorNo, address, owed, until, ctx.link.connectionId(socketIndex), kTcpKeptMs};
            // Said once: the turns that only look for them say nothing more.
            if (ownUntil == 0)
                ReportError(QString(),
                            didNotCome + QString("; its connection is kept for them another %1 s, and its next "
                                                 "downloads read them first")
                                             .arg((until - now) / 1000),
                            "Module1.ReceiveOld");
            if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) leaveBegun(rest);
            return;
        }
        if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) leaveBegun(rest);
        if (!answering(kSerialOwedAskings)) {
            mayBeLost(owed, notIn, true);
            return;
        }
        // The requests of this download are looked for a whole window from
        // now; while answers it was given up with before are still to come,
        // ahead of them, not longer than those are.
        const qint64 window = kSerialOwedAskings * askingMs();
        note = OwedNote{doorNo, address, owed + ownLate, ownLate > 0 && ownUntil > 0 ? ownUntil : now + window,
                        ctx.link.connectionId(socketIndex), window};
        ownLate = 0;
        if (ownUntil == 0)
            ReportError(QString(),
                    didNotCome + QString("; they are looked for another %1 s: at door %2's next download as its "
                                         "own, and while another door on the line is asked or another job waits "
                                         "there, by their address")
                                     .arg((note->until - now) / 1000)
                                     .arg(doorNo),
                    "Module1.ReceiveOld");
    }

    // `answers` of this door's were read just now: the requests they answer
    // (a controller answers in the order it was asked) are no longer out.
    void timeAnswers(int answers) {
        if (answers > 0) lastOwnAt = clockMs();
        while (outAt.size() > reader.owed()) {
            const qint64 at = outAt.takeFirst();
            if (answers > 0) lastPrompt = at >= 0 && lastOwnAt - at <= askingMs();
        }
    }

    // Whether the answers still owed are to requests its controller never
    // heard: it answered the request before them within an asking, after
    // every one of them had gone out (the line carried, and the controller
    // was at work on its requests), and then nothing came for them through
    // the whole wait for answers owed; nothing of an answer is begun. A
    // path that stalled answers the request before them later than an
    // asking: those are still waited for as before.
    bool unheard() const {
        if (reader.begun() || !lastPrompt || outAt.size() != reader.owed() || outAt.isEmpty()) return false;
        if (std::any_of(outAt.begin(), outAt.end(), [](qint64 at) { return at < 0; })) return false;
        return lastOwnAt >= outAt.last();
    }

    // Requests its controller never heard handed nothing out: they are owed
    // no more and hold back neither the door's turns, its cards' answers
    // nor its line. Still counted among the answers its controller may send
    // (older::neverHeard), a record that comes for one after all is taken
    // as any. Said once in the error log; nothing is named as lost. While an
    // answer to one may still come they stay counted and noted, for a
    // console that ends meanwhile (unheardNoted).
    void writeOffUnheard() {
        const int owed = reader.owed();
        reader.giveUp();
        const qint64 lastAsked = outAt.last();
        outAt.clear();
        // Counted and noted still while an answer to them may come.
        older::neverHeard(doorNo, owed);
        noteWrittenOff(doorNo, lastAsked, owed);
        noteAsked(doorNo, notedNow());
        const qint64 holdMs = lastAsked + kUnheardMayComeMs - clockMs();
        ReportError(QString(),
                    QString("door %1: %2 request(s) for its records went unheard: its controller answered the "
                            "request before them after they had gone out, and nothing came for them within %3 "
                            "waits in a row of %4 ms; they are taken to have handed out nothing and the door is "
                            "asked on%5, and a record that still comes for them is stored as its answer")
                        .arg(doorNo)
                        .arg(owed)
                        .arg(owedWaits())
                        .arg(timeout)
                        .arg(holdMs > 0 ? QString(" once an answer to them can no longer come (in %1 ms)").arg(holdMs)
                                        : QString()),
                    "Module1.ReceiveOld");
    }

    // Whether the door's controller answered within that many askings.
    bool answering(int askings) const {
        const qint64 last = older::lastAnswer(doorNo);
        return last >= 0 && clockMs() - last <= askings * askingMs();
    }

    // The records kept apart and those handed to other doors in this
    // download, in the error log; the kept ones on status panel 1 too.
    void tellApart() {
        for (auto it = credited.cbegin(); it != credited.cend(); ++it)
            ReportError(QString(),
                        QString("door %1: %2 record(s) of door %3 came on the line while door %1 was asked; they "
                                "are on door %3's record file, and its next download stores them first")
                            .arg(doorNo)
                            .arg(it.value())
                            .arg(it.key()),
                        "Module1.ReceiveOld");
        if (apart == 0) return;
        const QString text =
            QString("door %1: %2 record(s) came on its line that no door there can be told by (the last: %3); they "
                    "are not stored, and %4 keeps them on lines of their own that start \"# not stored\"")
                .arg(doorNo)
                .arg(apart)
                .arg(apartWhy, path);
        ReportError(QString(), text, "Module1.ReceiveOld");
        ShowKeptApart(doorNo, apart, text, clockMs() + kLossShownMs);
        ctx.observer.status(1, CollectingText(sc.settings.files));
    }

    // What the line still owes goes back to it for the doors after this one.
    // A download that ends owed nothing, with everything it read stored,
    // keeps no count beside the door's counter.
    void leaveNotes() {
        QList<OwedNote> left = others;
        if (note) left << *note;
        else if (ownLate > 0)
            left << OwedNote{doorNo, address, ownLate, ownUntil, ctx.link.connectionId(socketIndex),
                             kSerialOwedAskings * askingMs()};
        older::putLine(line, left);
        if (waiting.isEmpty() && marked && older::keptCount(doorNo) > 0 && settledUp() && unheardNoted(doorNo) == 0)
            countLess(doorNo, older::keptCount(doorNo));
        noteAsked();
    }

    // How the line is told apart in the database: the TCP converter's
    // address, or the serial line (with its hub channel).
    const QString& lineKept() const { return lineOn; }

    // ---- the end of the turn

    // Reader types 8, 9 and 12 whose memory is filling.
    void checkMemory() {
        const bool memoryModel = type == 8 || type == 9 || type == 12;
        if (memoryModel && recordsLeft >= 800 && recordsLeft >= 0.8 * DoorCapacity(ctx, doorNo)) {
            QString adr = address;
            CheckMemory(ctx, doorNo, adr, socketIndex);
        }
    }

    void finish() {
        tellCame();
        sayUnreadable();
        QString err;
        if (!files.flush(&err)) failures << err;
        if (!failures.isEmpty()) {
            const QString text = QString::number(recordsLeft) + GetWord(299) + failures.join("; ") + " " +
                                 GetWord(213) + ": " + kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss");
            if (!AppendRecordLine(kva::sitePath("SaveErr.TXT"), text.toUtf8(), &err))
                ReportError(QString(), err, "SaveErr.TXT");
            ReportError(QString(), failures.join("; "), "ReceiveOld / door " + doorNo);
        }
        DoorCounter::flushMirror(doorNo);
    }

    // A door whose records all came damaged, none stored (kUnreadableAfter
    // of them at least, in one download), is a door the console cannot
    // read: said on status panel 1 until a record of it is stored, and in
    // the error log once.
    void sayUnreadable() {
        bool changed = false;
        if (storedAny) {
            changed = EndUnreadableDoor(doorNo);
        } else if (damaged >= kUnreadableAfter) {
            const QString text =
                QString("Door %1: none of its records can be read: %2 came with their fields not where the layout "
                        "of its card length (%3) and reader type (%4) puts them (or with a date, time or card that "
                        "is none), or not as long as its controller writes them, and none was stored; they are "
                        "kept in %5. Check the door's card length and reader type, and its controller's clock")
                    .arg(doorNo)
                    .arg(damaged)
                    .arg(swipeDoor.cardLen)
                    .arg(type)
                    .arg(OriginalFile::damagedPath(doorNo));
            if (ShowUnreadableDoor(doorNo, text)) ReportError(QString(), text, "Module1.ReceiveOld");
            changed = true;
        }
        if (changed) ctx.observer.status(1, CollectingText(sc.settings.files));
    }

    // Records named as may be lost at this door that came after all, said
    // once they are stored (every line of the record file is, and none
    // waits): the log's last word on them. Panel 1 stops naming the loss
    // once all of them came.
    void tellCame() {
        if (!marked || !waiting.isEmpty() || QFileInfo(path).size() != markAt.at) return;
        int still = 0, without = 0;
        const int came = older::takeCameAfterAll(doorNo, &still, &without);
        if (came <= 0 && without <= 0) return;
        // Only records that came are said to have come; a request answered
        // that none was left lost nothing.
        QString text =
            came > 0 ? QString("%1 record(s) named as may be lost at door %2 came after all and are stored")
                           .arg(came)
                           .arg(doorNo)
                     : QString("%1 request(s) named as may be lost at door %2 were answered with no record")
                           .arg(without)
                           .arg(doorNo);
        if (came > 0 && without > 0) text += QString("; %1 named were answered with no record").arg(without);
        // The last word on the door says what may still be lost, and so
        // does panel 1.
        if (still > 0) text += QString("; %1 may still be lost").arg(still);
        ReportError(QString(), text, "Module1.ReceiveOld");
        QStringList cause;
        if (came > 0) cause << QString("%1 of the records named came after all and are stored").arg(came);
        if (without > 0) cause << QString("%1 of the requests named were answered with no record").arg(without);
        ShowMayBeLost(doorNo, still, cause.join(", "), still > 0 ? clockMs() + kLossShownMs : clockMs());
        ctx.observer.status(1, CollectingText(sc.settings.files));
    }

    // Over TCP the socket closes at the end of the turn, unless answers are
    // owed on it: then it is kept for them. So it is while requests written
    // off as unheard a moment ago may still be answered on it (a path that
    // stalls delivers them late, a controller busy with a card answers them
    // behind it), and until what came for them is looked at: a record its
    // controller hands out for one comes to the door's next download, which
    // takes it as its answer; on a closed connection it would be lost.
    void endTurn() {
        finish();
        older::closeAsked();
        const bool unheardLately =
            tcp && older::owedAnswers(doorNo) > 0 &&
            (writtenOffWithin(doorNo, askingMs() * kSerialOwedAskings) || unheardToLook(doorNo));
        if (!(tcp && (older::lineOwes(line) || older::restOwedOn(line) || unheardLately)))
            CloseSocket(ctx, socketIndex);
    }

    // ---- waiting for the database

    // The door waits on the database with `waiting`: their lines go to disk
    // (while they wait they are the records' only copy on disk: the
    // controller drops its own at the first request after a restart), the
    // panel and the error log say so (the log once a wait).
    void waits() {
        QString err;
        if (!OriginalFile::sync(path, &err)) failures << err;
        const QString text = wordOrOwn(kWordWaitsOnDatabase, kOlderWords).arg(doorNo) + ": " + why;
        QList<HeldLine> kept;
        qsizetype bytes = 0;
        for (const HeldLine& h : std::as_const(waiting)) {
            if ((bytes += h.line.size()) > kMaxHeldBytes) break;
            kept << h;
        }
        const bool told = older::keepInMemory(doorNo, kept);
        ShowWaitingDoor(doorNo, text);
        ctx.observer.status(1, CollectingText(sc.settings.files));
        if (!told) ReportError(QString(), text, "Module1.ReceiveOld");
    }
    void doneWaiting() {
        ShowWaitingDoor(doorNo, {});
        if (!older::dropFromMemory(doorNo)) return;
        ctx.observer.status(1, CollectingText(sc.settings.files));
        ReportError(QString(),
                    "Door " + doorNo +
                        (held.storedCount() > 0 ? QString(": the %1 record(s) it waited with are stored").arg(held.storedCount())
                                        : QString(": the database takes its records again")),
                    "Module1.ReceiveOld");
    }

    JobContext& ctx;
    // The address as the frames carry it and its answers name it
    // (wireAddress: "1" is "01").
    const QString doorNo, address;
    const int socketIndex;
    const int type;
    const bool tcp;
    QString line;  // the line the door answers on, with the doors that share it
    QList<LineDoor> lineDoors;         // those doors
    QString ipPhone;                   // the door's converter address
    QString lineOn;                    // the line as the database tells it (lineKept)
    const QString path;  // the door's record file
    OriginalFile::Appender original{path};  // its lines, one descriptor while the file stays
    LineFiles files;
    const SwipeDoor swipeDoor;
    SwipeContext sc;  // with the door's facts and record files
    AnswerReader reader;
    qint64 timeout = 500;  // the receive time-out
    int recordsLeft = 0;
    int reconnects = 0;
    int idle = 0;  // replies in a row without a stored record
    int damaged = 0;         // records of this door that came damaged
    bool ownNoneLeft = false;  // its controller answered that it holds no more records
    bool bookTold = false;     // a book of lengths with lines of no book was named
    QList<std::pair<QString, QString>> heldUnanswered;  // cards and times of held records stored, not answered
    QList<int> confirmedLeft;  // the counts of records left the held records stored last carried
    bool storedAny = false;  // a record of this door was stored
    QStringList failures;
    QString why;  // why the last record waits
    DoorCounter::OriginalMark markAt;  // the mark of the record file as stored
    bool marked = false;
    QList<HeldLine> waiting;  // what the door waits with when the database makes it wait
    // Answers owed on the line.
    quint64 connection = 0;     // over TCP: the connection this door's requests are owed on
    QList<OwedNote> others;     // other doors' on the line
    QSet<QString> othersNoted;  // the doors those were of, when this download took them
    QHash<QString, int> withoutRecord;  // their answers without a record in the reply at hand
    int ownLate = 0;            // on a serial line: this door's, given up at its last download
    qint64 ownUntil = 0;        // when the note of those runs out
    std::optional<OwedNote> note;  // this door's, given up in this download
    bool kept = false;             // over TCP: its connection was kept for answers owed
    // When each request whose answer has not been read went out, oldest
    // first (-1: owed from an earlier download, when unknown); and whether
    // the last answer read came within an asking of its request, and when.
    QList<qint64> outAt;
    bool lastPrompt = false;
    qint64 lastOwnAt = -1;
    QMap<QString, int> credited;   // records handed to other doors on the line, by door
    int apart = 0;                 // records kept apart
    QString apartWhy;              // why the last was
    bool handOver = false;         // the records read go to the doors' record files, to be stored later
    int handedOwn = 0;             // this door's records so handed
    bool heldBack = false;         // a request neither noted nor counted was not sent
    bool taken = false;            // the record file's mark was found another program's: nothing more is written
    // This turn's answers of this door that took an owed place without a
    // new swipe (tell): a repeat's index, or kNoSwipe.
    QList<int> places;
    // Records that repeat a stored swipe and took an owed place, in order.
    struct Repeat {
        QByteArray record;
        qint64 end = -1;       // where its line ends in the record file (-1: none)
        QByteArray written{};  // that line
        bool copy = false;     // an answer behind it took its place
        bool held = false;     // settled: waits with the door's held records, or kept or passed at the turn's end
        bool carried = false;  // kept in the database for the door's next turn (from before, or now)
    };
    QList<Repeat> repeats;
    // The repeats as the database keeps them for the door (loaded at the
    // start of its turn), and whether this turn took them up.
    QList<QByteArray> repeatsKept;
    bool repeatsKnown = false;  // read from the database: only then written
    bool carriedTaken = false;
    // Records of the reply at hand, judged while it came and as it is read.
    QHash<QByteArray, std::pair<SwipeNovelty, QString>> judged;
    QHash<QString, QList<QByteArray>> takenKeys;  // the swipes this turn took as new, with their records
    // The download reads its line itself: nothing it sends is held back.
    LinkSession::GuardOff guardOff{ctx.link};
    // The records handed out before, stored first.
    older::HeldRecords held{doorNo, path,
                            {[this](const QByteArray& r, const DoorCounter::OriginalMark& after, bool* stored) {
                                 return store(r, after, false, stored);
                             },
                             [this](const DoorCounter::OriginalMark& after) { return mark(after); },
                             [this] { return ctx.turn.spend(); }},
                            {markAt, marked, why, failures, waiting}};
};

} // namespace

bool IsWaitingOnDatabase(const QString& doorNo) { return older::waitsOnDatabase(doorNo); }

bool WaitsForUnheardAnswers(const QString& doorNo) { return unheardMayCome(doorNo); }

void ForgetWaitingDoors() {
    older::forgetHeld();
    older::forget();
    older::forgetLate();
    ForgetPanelTexts();
    QMutexLocker l(&g_writtenOffMutex);
    g_writtenOff.clear();
}

namespace {
// The key of a door's line in the ledger of answers owed (lineKey), and its
// socket.
QString lineKeyOf(JobContext& ctx, const QString& doorNo, int* socket) {
    *socket = GetSocketIndex(ctx, GetDoorField(doorNo, "IPphone").trimmed());
    const bool tcp = ctx.link.tcp(), hub = !tcp && NeedsChannel(ctx, doorNo);
    return lineKey(tcp, *socket, hub, hub ? GetDoorField(doorNo, "Channel") : QString());
}
} // namespace

namespace {

// The settings the last download or job of answers owed ran with: the send
// guard, asked by whatever job sends, tells the panel with them.
QMutex g_settingsMutex;
std::optional<SwipeSettings> g_lastSettings;
void noteSettings(const SwipeSettings& s) {
    QMutexLocker l(&g_settingsMutex);
    g_lastSettings = s;
}
SwipeSettings lastSettings() {
    QMutexLocker l(&g_settingsMutex);
    return g_lastSettings.value_or(SwipeSettings{});
}

// What the door's line owes it, read (with what is on the line already,
// `pending`); true when its connection stays kept for what did not come.
bool readOwedOf(JobContext& ctx, const SwipeSettings& settings, const QString& door, int socket, bool pending) {
    const int type = GetDoorField(door, "ReaderType").trimmed().toInt();
    SwipeContext sc{&ctx, settings};
    return OlderDownload(ctx, sc, door, GetDoorField(door, "Address"), socket, type).runOwed(pending);
}

// The older controllers on the serial line (or, `converter`, behind that
// TCP converter) whose answers can be told by the address they carry: an
// address that a newer model on the line has too is left to the jobs (its
// replies carry records as well).
QList<older::SerialAnswerer> lineAnswerers(const QString& converter = {}) {
    QList<QSqlRecord> rows;
    QString err;
    if (!kva::db::selectRowsCached(kva::db::connection(),
                                   "SELECT DoorNo, Address, IPphone, ReaderType FROM Door ORDER BY DoorNo", {}, &rows,
                                   &err)) {
        ReportError(QString(), err, "Module1.ReceiveOld / serial line");
        return {};
    }
    QList<older::SerialAnswerer> out;
    QSet<QString> newer;
    for (const QSqlRecord& r : std::as_const(rows)) {
        const QString ip = StoredText(r.value(2)).trimmed();
        if (converter.isEmpty() ? OnTcpIp(ip) : ip != converter) continue;
        const QString address = wireAddress(StoredText(r.value(1)));
        const int type = StoredText(r.value(3)).trimmed().toInt();
        if (address.isEmpty()) continue;
        if (IsPointerModel(type)) newer.insert(address);
        else if (std::none_of(out.begin(), out.end(), [&](const auto& a) { return a.address == address; }))
            out << older::SerialAnswerer{StoredText(r.value(0)), address, type == 3 || type == 11, HasLongRecords(type)};
    }
    out.removeIf([&](const older::SerialAnswerer& a) { return newer.contains(a.address); });
    return out;
}

// The link's reader of older controllers' record answers that come on the
// serial line while another job waits for its own reply there (a download
// given up on them, its look at the line over, or a controller busy far
// longer than its waits): cut out of that reply, each goes to the record
// file of the door whose address it carries (takeArrived), where that
// door's next download stores it first, and the job waits on for its own.
class LateSerialAnswers : public LinkSession::SerialAnswers {
public:
    // converter: over TCP, the converter the exchange goes to (its answers
    // are only cut out and left on its connection for the download that
    // holds it, never taken here).
    LateSerialAnswers(LinkSession& link, const QByteArray& frame, JobContext* job, const QString& converter = {},
                      int socket = 0)
        : link_(link), job_(job), own_(older::recordRequestAddress(frame)), converter_(converter), socket_(socket) {}

    LinkSession::AnswersCut cut(const QByteArray& input) override {
        LinkSession::AnswersCut out =
            older::mayHoldAnswer(input) ? older::cutSerialAnswers(input, answerers(), own_)
                                        : LinkSession::AnswersCut{input, {}};
        // Over TCP the rest of a record begun on the connection may come
        // behind the job's own reply, in the same read: it is left on the
        // connection for the download that joins it, never read as part of
        // that reply.
        if (!converter_.isEmpty()) {
            const QString line = lineKey(true, socket_, false, {});
            if (older::restOwedOn(line)) {
                if (const qsizetype at = older::restAtEnd(line, link_.connectionId(socket_), out.rest); at >= 0) {
                    out.answers << out.rest.mid(at);
                    out.rest.truncate(at);
                }
            }
        }
        return out;
    }

    qsizetype begun(const QByteArray& input) override {
        if (!older::mayEndInAnswer(input)) return -1;
        return older::begunSerialAnswer(input, answerers());
    }

    void take(const QList<QByteArray>& answers) override {
        if (answers.isEmpty()) return;
        QMap<QString, QByteArray> byDoor;  // in the order of the door numbers
        for (const QByteArray& a : answers) {
            QString address;
            if (a.startsWith('\x02') || a.startsWith('T')) {
                address = QString::fromLatin1(a.mid(a.startsWith('T') ? 2 : 1, 2));
            } else {
                // A record's tail: one that lost only its STX still names
                // its door (whose download reads it by that door's records);
                // one that lost its address too names none, and is never
                // taken for any door's record: it is named with its text.
                const QByteArray text = a.trimmed();
                address = older::recordAddress(text);
                if (address.isEmpty() || text.size() < 3 || !std::isalpha(uchar(text[2]))) {
                    older::readOn(QStringLiteral("serial"));
                    ReportError(QString(),
                                QString("the tail of a record came on the serial line without its beginning (read "
                                        "by a console that stopped, or lost on the line); it cannot be stored: %1")
                                    .arg(QString::fromLatin1(CapLine(text))),
                                "Module1.ReceiveOld");
                    continue;
                }
            }
            for (const older::SerialAnswerer& d : answerers())
                if (d.address == address) byDoor[d.doorNo] += a;
        }
        JobContext own{link_, link_.observer(), link_.stop(), 1, 0, QString(), {}};
        JobContext& ctx = job_ ? *job_ : own;
        SwipeContext sc{&ctx, lastSettings()};
        for (auto it = byDoor.cbegin(); it != byDoor.cend(); ++it) {
            const int type = GetDoorField(it.key(), "ReaderType").trimmed().toInt();
            OlderDownload(ctx, sc, it.key(), GetDoorField(it.key(), "Address"), 0, type).takeArrived(it.value());
        }
    }

private:
    const QList<older::SerialAnswerer>& answerers() {
        if (!answerers_) answerers_ = lineAnswerers(converter_);
        return *answerers_;
    }

    LinkSession& link_;
    JobContext* job_;
    const QString own_;  // the address the job asks records of itself
    const QString converter_;
    const int socket_;  // over TCP: the converter's socket
    std::optional<QList<older::SerialAnswerer>> answerers_;
};

// The older controller on the serial line whose record the input left
// there begins with, by the address it carries; "" when it carries none or
// no older controller's on the line (a newer model's late reply is drained
// as before).
QString serialDoorOf(const QByteArray& input) {
    const qsizetype stx = input.indexOf('\x02');
    const QString address = older::recordAddress(stx >= 0 ? input.mid(stx + 1) : QByteArray());
    if (address.isEmpty()) return {};
    QList<LineDoor> site;
    if (!readLineDoors(kva::db::connection(), &site)) return {};
    for (const LineDoor& d : std::as_const(site)) {
        if (OnTcpIp(d.ipPhone) || wireAddress(d.address) != address) continue;
        if (IsPointerModel(GetDoorField(d.doorNo, "ReaderType").trimmed().toInt())) return {};
        return d.doorNo;
    }
    return {};
}

// Lines found kept for answers owed in the job that runs: its further
// frames there are held back at once.
QMutex g_heldMutex;
quint64 g_heldJob = 0;
QSet<QString> g_heldLines;

// The send guard: before a job sends a frame on a line that owes answers to
// older controllers' record requests, or on the serial line while input
// with a record waits there, that is read first (runOwed). Over TCP a
// connection still kept for answers that did not come gets nothing: the
// frame is held back (its step finds no reply), and the job's log says
// why, once a job. A download of an older controller reads its line itself
// and holds the guard off.
bool guardOwedLines(LinkSession& link, int socketIndex, JobContext* job) {
    const bool tcp = link.tcp();
    QStringList owing;
    if (tcp) {
        const QString key = lineKey(true, socketIndex, false, {});
        if (older::lineOwes(key)) owing << key;
    } else {
        for (const QString& key : older::owingLines())
            if (key.startsWith(QLatin1String("serial"))) owing << key;
    }
    const QByteArray input = tcp ? QByteArray() : link.pendingInput(socketIndex);
    const bool pending = input.contains('\x02');
    if (owing.isEmpty() && !pending) return true;
    {
        QMutexLocker l(&g_heldMutex);
        if (g_heldJob != link.jobSerial()) {
            g_heldJob = link.jobSerial();
            g_heldLines.clear();
        }
        if (tcp && g_heldLines.contains(owing.value(0))) return false;
    }
    JobContext own{link, link.observer(), link.stop(), 1, 0, QString(), {}};
    JobContext& ctx = job ? *job : own;
    const SwipeSettings settings = lastSettings();
    loadOwed(ctx, settings.files);
    QStringList keptFor;
    QSet<QString> read;
    for (const QString& key : std::as_const(owing))
        for (const OwedNote& n : older::lineNotes(key)) {
            if (read.contains(n.door)) continue;
            read.insert(n.door);
            if (readOwedOf(ctx, settings, n.door, socketIndex, false)) keptFor << n.door;
        }
    if (pending && !tcp) {
        const QString door = serialDoorOf(input);
        if (!door.isEmpty()) readOwedOf(ctx, settings, door, socketIndex, true);
    }
    if (keptFor.isEmpty()) return true;
    {
        QMutexLocker l(&g_heldMutex);
        g_heldLines.insert(owing.value(0));
    }
    for (const QString& door : std::as_const(keptFor)) {
        const QString why =
            QString("its connection is kept for %1 answer(s) to record requests still owed: nothing is sent "
                    "on it now, so that their records are not lost; its next download reads them first")
                .arg(older::answersOwed(door));
        AddResult(ctx, GetDoorDesc(door).toString(), Verdict::Failed, door, QString(), why);
        // Once a job: a job whose steps log nothing of their own (a card
        // read from a reader) is told so too.
        ReportError(QString(),
                    QString("a frame of the job at hand was not sent to %1: door %2's %3")
                        .arg(link.socketTag(socketIndex), door, why),
                    "Module1.ReceiveOld");
    }
    return false;
}

const bool g_guardInstalled = [] {
    LinkSession::setSendGuard(&guardOwedLines);
    LinkSession::setWrittenHook(&older::requestWentOut);
    LinkSession::setLineTakenHook(&older::serialLineTaken);
    LinkSession::setKeepGuard([](int socket) {
        const QString line = lineKey(true, socket, false, {});
        return older::lineOwes(line) || older::restOwedOn(line);
    });
    LinkSession::setSerialAnswers([](LinkSession& link, const QByteArray& frame, int socket, JobContext* job) {
        if (!link.tcp()) return std::unique_ptr<LinkSession::SerialAnswers>(new LateSerialAnswers(link, frame, job));
        const QString converter = link.socketTag(socket).trimmed();
        return std::unique_ptr<LinkSession::SerialAnswers>(
            (link.holdsLine() || older::restOwedOn(lineKey(true, socket, false, {}))) && !converter.isEmpty()
                ? new LateSerialAnswers(link, frame, job, converter, socket)
                : nullptr);
    });
    return true;
}();

} // namespace

QStringList TakeOwedAnswers(JobContext& ctx, const SwipeSettings& settings, const QStringList& doorNos) {
    noteSettings(settings);
    QHash<QString, bool> lines;  // whether each line's connection is still kept for answers
    QStringList kept;
    for (const QString& doorNo : doorNos) {
        int socket = 0;
        const QString line = lineKeyOf(ctx, doorNo, &socket);
        if (socket == kRefusedSocket) continue;
        if (!lines.contains(line)) {
            loadOwed(ctx, settings.files);
            QStringList owing;
            for (const OwedNote& n : older::lineNotes(line)) owing << n.door;
            bool keeps = false;
            for (const QString& door : owing) {
                if (stopped(ctx)) break;
                keeps = readOwedOf(ctx, settings, door, socket, false) || keeps;
            }
            lines.insert(line, keeps);
        }
        if (lines.value(line)) kept << doorNo;
    }
    return kept;
}

int AnswersOwed(const QString& doorNo) { return older::answersOwed(doorNo); }

QList<QByteArray> HandOverAnswers(JobContext& ctx, const QString& doorNo, int socketIndex,
                                  const QList<QByteArray>& answers) {
    if (answers.isEmpty()) return {};
    QList<LineDoor> site;
    QString err;
    if (!readLineDoors(kva::db::connection(), &site, &err)) {
        ReportError(QString(), err, "Module1.ReceiveOld / answers of other doors");
        return answers;
    }
    LineDoor me{.doorNo = doorNo};
    for (const LineDoor& d : std::as_const(site))
        if (d.doorNo == doorNo) me = d;
    const QList<LineDoor> line = doorsOnLine(site, me, LineKind{ctx.link.commMode(), ctx.link.comInterface()});
    QMap<QString, QByteArray> byDoor;  // in the order of the door numbers
    QList<QByteArray> left;
    for (const QByteArray& a : answers) {
        const QString address = a.startsWith('T') ? QString::fromLatin1(a.mid(2, 2)) : older::recordAddress(a.mid(1));
        QStringList doors;
        for (const LineDoor& d : line)
            if (d.doorNo != doorNo && wireAddress(d.address) == address &&
                !IsPointerModel(GetDoorField(d.doorNo, "ReaderType").trimmed().toInt()))
                doors << d.doorNo;
        if (doors.size() == 1) byDoor[doors.first()] += a;
        else left << a;
    }
    SwipeContext sc{&ctx, lastSettings()};
    for (auto it = byDoor.cbegin(); it != byDoor.cend(); ++it) {
        const int type = GetDoorField(it.key(), "ReaderType").trimmed().toInt();
        OlderDownload(ctx, sc, it.key(), GetDoorField(it.key(), "Address"), socketIndex, type).takeArrived(it.value());
    }
    return left;
}

void SettleUnpolled(JobContext& ctx, const SwipeSettings& settings, const QStringList& polled) {
    // The connections it gives up are closed here, kept for answers or not.
    const LinkSession::GuardOff off(ctx.link);
    noteSettings(settings);
    loadOwed(ctx, settings.files);
    QSet<int> closing;
    QStringList errors;
    const QList<OwedNote> given = older::takeUnpolled(polled, &closing, &errors);
    for (const QString& e : std::as_const(errors)) ReportError(QString(), e, "Module1.SettleUnpolled");
    for (const OwedNote& n : given) {
        MayBeLost(ctx, settings.files, n.door, n.answers,
                  QString("%1 answer(s) to its record requests were owed when the door was no longer polled")
                      .arg(n.answers),
                  !ctx.link.tcp());
        NoteAsked(ctx, settings.files, n.door, 0, {});
    }
    // So are the records begun whose rest such a door's connection is kept
    // open for.
    for (const older::RestOwed& r : older::restsOn({})) {
        if (polled.contains(r.door) || !older::takeRest(r.door)) continue;
        NameRest(r, "the door is no longer polled");
        NoteAsked(ctx, settings.files, r.door, 0, {});
        if (!older::lineOwes(r.line) && !older::restOwedOn(r.line)) closing.insert(r.socket);
    }
    older::closeAsked();
    for (const int socket : std::as_const(closing))
        if (socket > 0) CloseSocket(ctx, socket);
}

bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex) {
    if (ctx.stop.StopRev.load()) return true;
    DoorLock collecting;
    if (!collecting.take(ctx, sc.settings.files, doorNo)) return false;
    if (ctx.link.tcp()) TakeOwedLeftAt(ctx, sc.settings.files, doorNo);
    // One look at the words' language for the whole download.
    const kva::WordScope words;
    const int type = GetDoorField(doorNo, "ReaderType").trimmed().toInt();
    ctx.readerType = type;
    // The capacity serves only the memory check of the models that have one.
    const bool memoryModel = type == 8 || type == 9 || type == 12;
    if (memoryModel && DoorRevNum(ctx, doorNo) == 0) LoadRevNum(ctx, doorNo, true);
    ctx.link.pump();
    if (ctx.stop.StopRev.load()) return true;
    noteSettings(sc.settings);
    // What comes on the line while it waits for anything else of its own
    // (a card's online answer) is left on the line for it.
    const LinkSession::HoldsLine holds(ctx.link);
    OlderDownload(ctx, sc, doorNo, address, socketIndex, type).run();
    return false;
}

} // namespace Module1
} // namespace gm
