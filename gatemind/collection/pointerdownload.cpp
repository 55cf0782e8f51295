#include "gatemind/collection/pointerdownload.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/answerreader.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/link/linktrace.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/collectpanel.h"
#include "gatemind/collection/doorlock.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/swipebatch.h"
#include "gatemind/records/saverecord.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QHash>
#include <QMutex>
#include <exception>

namespace gm::Module1 {

namespace {

constexpr char kApp[] = "DI-Roriz";
constexpr char kRev[] = "Rev";
constexpr char STX = '\x02';

QMutex g_mutex;
QHash<QString, int> g_behind;  // cycles in a row that found W behind R, per door
QHash<QString, int> g_idle;    // cycles in a row without a stored record of a door whose turn was cut
RecordSaver g_saver;
// Records stored by the cycle running on this thread.
thread_local int t_storedInCycle = 0;

int doorKey(const QString& doorNo) { return doorNo.trimmed().toInt(); }

void saveKey(const QString& key, const QString& doorNo, int value) {
    kva::SaveSetting(kApp, kRev, key + doorNo, QString::number(value));
}

bool stopped(JobContext& ctx) { return ctx.stop.StopFlag.load() || ctx.stop.StopRev.load(); }

// The numeric value of the leading digits (blanks before them skipped), 0
// when there are none.
int leadingValue(const QByteArray& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    qint64 v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        any = true;
        if (v > 1000000000) break;
    }
    return any ? int(v) : 0;
}

QByteArray pointerText(qint64 value) {
    QByteArray t = QByteArray::number(value).rightJustified(5, '0');
    return t.right(5);
}

QByteArray exchange(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex,
                    qint64 timeoutMs, int sends) {
    Connect conn(ctx);
    QByteArray reply;
    for (int i = 0; i < sends && reply.isEmpty(); ++i) {
        reply = conn.SendCommand(frame, address, timeoutMs, socketIndex);
        ctx.link.pump();
    }
    return reply;
}

QString now(const char* format) { return kva::appClock().now().toString(QString::fromLatin1(format)); }

SaveOutcome defaultSaver(SwipeContext& sc, const QString& doorNo, const QString& address, const QByteArray& record) {
    QString dateText;
    int recordsLeft = 0;
    return SaveRecord(sc, doorNo, address, QString::fromLatin1(record), dateText, recordsLeft);
}

RecordSaver currentSaver() {
    QMutexLocker l(&g_mutex);
    return g_saver ? g_saver : RecordSaver(defaultSaver);
}

bool isGarbled(const QByteArray& record) {
    return record.contains("????????????????") || record.contains("3333333333333333") ||
           record.contains("0000000000000000");
}

// Whether `line` (its STX at `stx`) is another controller's reply: STX, a
// command's two letters and a two-digit address that is not `address`. On
// a serial line shared with a controller that answers late, its answer may
// come in the middle of this door's block; it hands out nothing here (no
// record begins with letters: a record's first characters are its reader
// address).
bool anotherControllersReply(const QByteArray& line, qsizetype stx, const QByteArray& address) {
    const QByteArray head = line.mid(stx + 1, 4);
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return head.size() == 4 && upper(head[0]) && upper(head[1]) && digit(head[2]) && digit(head[3]) &&
           address.size() == 2 && head.mid(2) != address;
}

} // namespace

void setRecordSaver(RecordSaver saver) {
    QMutexLocker l(&g_mutex);
    g_saver = std::move(saver);
}

int StoredPointer(const QString& doorNo) { return DoorCounter::value(doorNo); }

bool SaveStoredPointer(const QString& doorNo, int pointer) {
    if (DoorCounter::hasPointer(doorNo) && DoorCounter::value(doorNo) == pointer) return true;
    QString err;
    if (DoorCounter::set(doorNo, pointer, &err)) return true;
    ReportError(QString(), "door " + doorNo + ": stored pointer not saved: " + err, "Module1.ReceiveBlock");
    return false;
}

GoBackState goBackState(const QString& doorNo) {
    const DoorState d = doorStates().value(doorKey(doorNo));
    GoBackState s;
    s.goBackCounter = d.GoBackCounter;
    s.goBackTimes = d.GoBackTimes;
    s.badDataTimes = d.BadDataTimes;
    QMutexLocker l(&g_mutex);
    s.behindCount = g_behind.value(doorNo);
    return s;
}

void resetGoBackStates() {
    QMutexLocker l(&g_mutex);
    g_behind.clear();
    g_idle.clear();
}

void InstallPointerDownload() {
    setCounterCollector([](JobContext& ctx, SwipeContext& sc, const QString& doorNo, QString& address,
                           int socketIndex) { return ReceiveByCounter(ctx, sc, doorNo, address, socketIndex); });
}

QString OriginalFile(const QString& doorNo) {
    return kva::sitePath(now("yyyyMM") + "/" + doorNo + "-" + now("yyyyMMdd") + "-original.txt");
}
QString SaveDataFile(const QString& doorNo) {
    return kva::sitePath(now("yyyyMM") + "/" + doorNo + "-" + now("yyyyMMdd") + "-saveData.txt");
}
QString GoBackFile(const QString& doorNo) {
    return kva::sitePath(now("yyyyMM") + "/" + doorNo + "-" + now("yyyyMM") + "-GOBACK.TXT");
}
QString ClearFile(const QString& doorNo) { return kva::sitePath(doorNo + "-" + now("yyyyMMdd") + "-BC.TXT"); }

bool ReceiveByCounter(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address,
                      int socketIndex) {
    DoorLock collecting;
    if (!collecting.take(ctx, sc.settings.files, doorNo)) return false;
    // Another console may have collected the door since this one last did:
    // the turn starts from the pointer the database holds.
    {
        QString err;
        if (!DoorCounter::reload(doorNo, &err)) {
            ReportError(QString(), "door " + doorNo + ": stored pointer not read: " + err,
                        "Module1.ReceiveByCounter");
            return false;
        }
    }
    // One look at the words' language for the whole download.
    const kva::WordScope words;
    int pointer = 0;
    QString error;
    try {
        if (DoorRevNum(ctx, doorNo) == 0) LoadRevNum(ctx, doorNo, true);
        int zeroCycles = 0;
        // A run of cycles without a stored record goes on across the door's
        // turns: the end of a turn does not hide a door that stores nothing.
        int idleCycles = 0;
        {
            QMutexLocker l(&g_mutex);
            idleCycles = g_idle.take(doorNo);
        }
        bool more = false;
        do {
            pointer = StoredPointer(doorNo);
            t_storedInCycle = 0;
            more = ReceiveBlock(ctx, sc, doorNo, address, socketIndex, pointer);
            ctx.link.pump();
            if (pointer == 0) ++zeroCycles;
            // Cycles that store nothing, whatever they do to the pointers
            // (a go-back, a skip), hold the link for nothing.
            idleCycles = t_storedInCycle > 0 ? 0 : idleCycles + 1;
            if (more && idleCycles >= kIdleCycleLimit) {
                ReportError(QString(), QString("door %1 gave no record that could be stored in %2 cycles; left for "
                                               "the next pass")
                                           .arg(doorNo)
                                           .arg(idleCycles),
                            "Module1.ReceiveByCounter");
                break;
            }
            // In a pass over several doors the door's turn may end here; its
            // next turn starts from the stored pointer.
            if (more && ctx.turn.spend()) {
                QMutexLocker l(&g_mutex);
                if (idleCycles > 0) g_idle.insert(doorNo, idleCycles);
                break;
            }
        } while (more && zeroCycles <= 3);
        // The setting mirrors the stored pointer once the door is done
        // (a rewrite of the settings file per block would cost more than
        // storing the block).
        DoorCounter::flushMirror(doorNo);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    CloseSocket(ctx, socketIndex);
    if (!error.isEmpty()) {
        // What the download could not finish is kept for the operator.
        const QString line = QString::number(pointer) + GetWord(299) + error + " Erl:0 " + GetWord(213) + ": ";
        linktrace::appendLine(kva::sitePath("SaveErr.TXT"),
                              (line.leftJustified(((line.size() / 14) + 1) * 14, ' ') + now("yyyy/MM/dd HH:mm:ss"))
                                  .toUtf8());
        ReportError(QString(), error, "Module1.ReceiveByCounter");
    }
    return false;
}

namespace {

struct BlockRecord {
    QByteArray record;  // the text after its STX
    int number = 0;     // characters 37 to 41
    // What the controller handed out in the block behind it, in order (a
    // line that holds no readable record is an empty one): an online answer
    // reaches the card that asked to pass last (AnswerReachesCard).
    QList<QByteArray> behind{};
};

// A block's header: the slot the controller handed out first (where its
// read pointer stood when it answered) and the slot after the last.
struct BlockHeader {
    qint64 start = 0;  // "D" and five digits, ten characters after the "T"
    qint64 end = 0;    // "E" and five digits, sixteen characters after it
};
std::optional<BlockHeader> headerOf(const QByteArray& block) {
    const int t = int(block.indexOf('T'));
    if (t < 0 || t + 21 >= block.size() || block[t + 10] != 'D' || block[t + 16] != 'E') return std::nullopt;
    const std::optional<qint64> D = WholeNumber(block.mid(t + 11, 5));
    const std::optional<qint64> E = WholeNumber(block.mid(t + 17, 5));
    if (!D || !E) return std::nullopt;
    return BlockHeader{*D, *E};
}

// The number the controller gives the record in slot 0, when this block
// shows it beyond doubt: as many records as its header says (end minus
// start), starting at the stored pointer R, numbered on from R or R + 1
// without a gap. -1 when the block does not tell (damaged, cut, empty).
int baseShownBy(const QByteArray& block, const QList<BlockRecord>& records, int R) {
    const std::optional<BlockHeader> h = headerOf(block);
    if (!h || h->start != R || records.isEmpty() || records.size() != h->end - h->start) return -1;
    const int base = records[0].number - R;
    if (base != 0 && base != 1) return -1;
    for (int i = 1; i < records.size(); ++i)
        if (records[i].number != records[0].number + i) return -1;
    return base;
}

void writeGoBackLine(const QString& doorNo, const QByteArray& frame, const QString& reason) {
    linktrace::appendLine(GoBackFile(doorNo),
                          frame + now("yyyy/MM/dd HH:mm:ss").toLatin1() + "whygo:" + reason.toUtf8());
}

// Sets the controller's read pointer, nothing counted: the GOBACK line and
// the frame.
void setReadPointerTo(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex, int pointer,
                      const QString& reason) {
    const QByteArray frame = "\x07" "BC" + address.toLatin1() + "R" + pointerText(pointer) + "GGG\r\n";
    writeGoBackLine(doorNo, frame, reason);
    SendForAckAgain(ctx, frame, address, socketIndex, 4);
}

// A record's slot in its controller's memory: its number less the door's
// numbering base.
int slotOf(const QByteArray& record, int base) { return leadingValue(record.mid(36, 5)) - base; }

// How a cycle that moved the stored pointer by itself goes on.
enum class Moving {
    Goes,   // it moved: the cycle goes on
    Again,  // another program moved it meanwhile: another cycle judges anew
    Ends,   // the database refused: the door waits for the next pass
};

// Moves the stored pointer without a record, from where this cycle judged
// it to stand (none: the door had none).
Moving movePointer(const QString& doorNo, std::optional<int> from, int to) {
    QString err;
    switch (DoorCounter::move(doorNo, from, to, &err)) {
    case DoorCounter::Moved::Yes:
        return Moving::Goes;
    case DoorCounter::Moved::Elsewhere:
        return Moving::Again;
    case DoorCounter::Moved::Failed:
        break;
    }
    ReportError(QString(), "door " + doorNo + ": stored pointer not saved: " + err, "Module1.ReceiveBlock");
    return Moving::Ends;
}

// Doors whose controller stood below the stored pointer while it was not
// told yet whether it had been set back, with the lowest read pointer seen
// (g_mutex): where its records are stored from if its memory started again.
QHash<QString, int> g_setBackFrom;

void noteSetBack(const QString& doorNo, int R) {
    QMutexLocker l(&g_mutex);
    const auto it = g_setBackFrom.find(doorNo);
    if (it == g_setBackFrom.end()) g_setBackFrom.insert(doorNo, R);
    else *it = qMin(*it, R);
}
// The lowest read pointer seen, R at least, forgotten.
int takeSetBack(const QString& doorNo, int R) {
    QMutexLocker l(&g_mutex);
    const auto it = g_setBackFrom.constFind(doorNo);
    const int from = it == g_setBackFrom.constEnd() ? R : qMin(*it, R);
    g_setBackFrom.remove(doorNo);
    return from;
}
void forgetSetBack(const QString& doorNo) {
    QMutexLocker l(&g_mutex);
    g_setBackFrom.remove(doorNo);
}

enum class SetBack {
    Yes,        // set back: the records below the stored pointer are those stored before
    Restarted,  // its memory started again: its records are new
    Look,       // the block does not reach the record counted last
    Moved,      // the block does not begin where the controller stood: moved meanwhile
};

// A controller below the stored pointer that has written as many records
// as the pointer counts, by the record counted last: where its memory still
// holds that record in its slot it was set back; another record there, it
// started again. One whose slot lies beyond the block is looked at first.
// When the record counted last is not known, or lies below where the
// controller stands (a record skipped there), it cannot be told: its
// records are kept (stored again, if they were), and the log says so.
SetBack judgeSetBack(const QString& doorNo, const QList<BlockRecord>& records, int base, int R, int stored) {
    // Another program moved the controller between its pointer query and
    // the block: nothing is told by the block.
    if (records.isEmpty() || records.first().number - base != R) return SetBack::Moved;
    const QByteArray last = DoorCounter::lastRecord(doorNo);
    if (!last.isEmpty()) {
        const int number = leadingValue(last.mid(36, 5));
        for (const BlockRecord& r : records)
            if (r.number == number) return DoorCounter::lastRecordOf(r.record) == last ? SetBack::Yes : SetBack::Restarted;
        if (number > records.last().number) return SetBack::Look;
    }
    ReportError(QString(),
                QString("door %1: its controller stands at %2, below the stored pointer %3, and whether it handed "
                        "out the records from there before cannot be told; they are stored from %2 on")
                    .arg(doorNo)
                    .arg(R)
                    .arg(stored),
                "Module1.ReceiveBlock");
    return SetBack::Restarted;
}

} // namespace

bool ReceiveBlock(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address,
                  int socketIndex, int& pointer) {
    const int capacity = DoorRevNum(ctx, doorNo);
    const int half = capacity > 0 ? qRound(capacity * 0.5) : 500;
    const QByteArray addr = address.toLatin1();

    if (stopped(ctx)) return false;
    const QByteArray ci = AskPointers(ctx, address, socketIndex);
    // A controller that keeps silent is shown among the lost links, and
    // leaves them when it answers again.
    NoteDoorAnswer(ctx, doorNo, !ci.isEmpty());
    if (ci.isEmpty()) {
        if (ctx.link.tcp()) ReopenSocket(ctx, socketIndex);
        return false;
    }
    const std::optional<int> pointerW = ReplyPointer(ci, 'W');
    if (!pointerW) return false;
    const std::optional<int> pointerR = ReplyPointer(ci, 'R');
    if (!pointerR) return false;
    const int W = *pointerW, R = *pointerR;

    qint32 stored = 0;
    QString readError;
    bool read = DoorCounter::get(doorNo, &stored, &readError);
    // The memory copy lags behind another program that collected the door
    // since: a controller that does not stand where it says is judged
    // against the pointer the database holds.
    if (read && (R != stored || !DoorCounter::hasPointer(doorNo)))
        read = DoorCounter::reload(doorNo, &readError) && DoorCounter::get(doorNo, &stored, &readError);
    if (!read) {
        ReportError(QString(), "door " + doorNo + ": stored pointer not read: " + readError, "Module1.ReceiveBlock");
        return false;
    }
    // Only a door that never had a stored pointer starts where its controller
    // stands. A stored 0 is owed every record from 0 (a door right after a
    // memory clear, or one whose first block never committed): a read
    // pointer ahead of it is set back like any other. Records are only ever
    // judged against the pointer the database holds: one that cannot be
    // moved ends the cycle (another program that moved it meanwhile gets
    // another; a database that refuses, the next pass).
    if (!DoorCounter::hasPointer(doorNo)) {
        if (const Moving t = movePointer(doorNo, std::nullopt, R); t != Moving::Goes) return t == Moving::Again;
        stored = R;
    }
    if (R > stored) {
        forgetSetBack(doorNo);
        QString reason = GoBackReason::ReadAhead;
        GoBack(ctx, doorNo, address, socketIndex, reason);
        return true;
    }
    // Below the stored pointer the controller was either set back (another
    // console's go-back, a terminal): the records there are those stored
    // before, passed over; or its memory started again (a clear, a reset,
    // another controller): they are new, and the pointer follows it. One
    // that has written fewer records than the stored pointer counts started
    // again for certain; any other is told by its records (setBack).
    bool setBack = false;
    // The slot of the last record seen: the block is judged against the
    // pointer the database holds, not the one the cycle was entered with
    // (another program may have moved it since this console last looked).
    int S = stored;
    if (R < stored && W < stored) {
        if (const Moving t = movePointer(doorNo, stored, R); t != Moving::Goes) return t == Moving::Again;
        stored = R;
        S = R;
    } else if (R < stored) {
        setBack = true;
    } else {
        forgetSetBack(doorNo);
    }

    if (W == R) {
        // The memory clear wipes what was read: the commits holding it go to
        // disk first; when the disk refuses them the memory stays as it is.
        if (W > half && R > 0 && RecordsOnDisk("door " + doorNo + ": memory not cleared")) {
            const QByteArray frame = "\x07" "BC" + addr + "RAAAAA" "G\r\n";
            Connect(ctx).SendCommand(frame, address, 500, socketIndex);
            linktrace::appendLine(ClearFile(doorNo), now("yyyy/MM/dd HH:mm:ss").toLatin1() + " " + frame);
        }
        QMutexLocker l(&g_mutex);
        g_behind.remove(doorNo);
        return false;
    }
    if (W < R) {
        QMutexLocker l(&g_mutex);
        int& behind = g_behind[doorNo];
        if (behind > 5) {
            behind = 0;
            return false;
        }
        ++behind;
        return true;
    }
    {
        QMutexLocker l(&g_mutex);
        g_behind.remove(doorNo);
    }

    // After two go-backs in a row at the stored pointer its record is asked
    // for alone: only what comes for it so decides whether the third gives
    // it up.
    const GoBackState counted = goBackState(doorNo);
    const bool alone = !setBack && counted.goBackTimes >= 2 && counted.goBackCounter == stored;
    const bool rest = !alone && W - R <= 10;
    const int asked = alone ? 1 : 10;
    const QByteArray request = "\x08" "DU" + addr +
                               (rest ? QByteArray("RTTTTT") : "R" + pointerText(qint64(R) + asked)) + "GGG\r\n";
    if (stopped(ctx)) return true;
    const QByteArray block = exchange(ctx, request, address, socketIndex, 2000, 4);

    // The block's trace files stay open for it; a failed write is reported
    // once a block.
    LineFiles files;
    bool traceFailed = false;
    auto trace = [&](const QString& path, const QByteArray& bytes) {
        QString err;
        if (files.append(path, bytes, &err) || traceFailed) return;
        traceFailed = true;
        ReportError(QString(), err, "Module1.ReceiveBlock");
    };
    trace(OriginalFile(doorNo), block);

    const int eAt = int(block.indexOf('E'));
    const int E = leadingValue(block.mid(eAt + 1, 5));
    // A controller that answered from another slot than its pointer query
    // gave was moved meanwhile (another console at the same door, a
    // terminal, a block asked for again whose first answer came late): a
    // block without the record at the stored pointer then tells nothing of
    // that record, and its go-back counts toward no skip.
    const std::optional<BlockHeader> header = headerOf(block);
    const bool movedUnder = header && header->start != R;
    // The block runs from where the controller stood. A record asked for
    // alone that came from its slot is judged by itself (its number, its
    // text), whatever end its block gives.
    const bool inStep = E == R + asked || stored == 0 || rest || (alone && header && header->start == R);
    bool recordCame = false;  // the go-back is for a record that came (garbled, or refused)

    QString reason;
    bool storeFailed = false;
    if (!inStep) {
        if (block.isEmpty()) return false;
        pointer = stored;
        reason = GoBackReason::Incomplete;
    } else if (block.size() >= 45) {
        QList<BlockRecord> records;
        bool headerSeen = false;
        for (QByteArray line : block.split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            const int stx = int(line.indexOf(STX));
            const bool isRecord = line.size() > 40 && stx >= 0;
            if (!headerSeen && stx >= 0 && line.mid(stx + 1, 2) == "DU") {
                headerSeen = true;
                continue;
            }
            // The block's end mark ("G" on a line of its own) hands nothing
            // out, nor does a neighbour's late reply, nor an acknowledgement
            // (an older neighbour's of its online answer, late).
            if (!isRecord && (line.trimmed().isEmpty() || line.trimmed() == "G")) continue;
            if (!isRecord && stx >= 0 &&
                (anotherControllersReply(line, stx, addr) || older::isAcknowledgement(line.mid(stx))))
                continue;
            // Whatever else the block holds was handed out behind the
            // records before it: a line cut or garbled may have been a card
            // that asks to pass.
            const QByteArray handed = isRecord && !isGarbled(line) ? line.mid(stx + 1) : QByteArray();
            for (BlockRecord& before : records) before.behind << handed;
            if (!isRecord) continue;
            BlockRecord r;
            r.record = line.mid(stx + 1);
            r.number = leadingValue(r.record.mid(36, 5));
            records << r;
        }
        const int shown = baseShownBy(block, records, R);
        if (shown >= 0 && shown != DoorCounter::recordBase(doorNo)) {
            QString err;
            if (!DoorCounter::setRecordBase(doorNo, shown, &err))
                ReportError(QString(), "door " + doorNo + ": record numbering not saved: " + err,
                            "Module1.ReceiveBlock");
        }
        // Until the door's numbering is known a record must carry its slot.
        const int base = qMax(0, DoorCounter::recordBase(doorNo));
        if (setBack) {
            switch (judgeSetBack(doorNo, records, base, R, stored)) {
            case SetBack::Yes:
                // The records below the stored pointer are passed over.
                forgetSetBack(doorNo);
                setBack = false;
                break;
            case SetBack::Moved:
                // Back to where it stood, and the next cycle looks again.
                setReadPointerTo(ctx, doorNo, address, socketIndex, R, GoBackReason::Behind);
                return true;
            case SetBack::Look:
                // The record counted last lies beyond this block: the
                // controller is set to it, and the next cycle looks.
                noteSetBack(doorNo, R);
                setReadPointerTo(ctx, doorNo, address, socketIndex,
                                 slotOf(DoorCounter::lastRecord(doorNo), base), GoBackReason::Behind);
                return true;
            case SetBack::Restarted: {
                // Stored from where the controller stood first below the
                // pointer: from there, if an earlier cycle saw it lower.
                const int from = takeSetBack(doorNo, R);
                if (const Moving t = movePointer(doorNo, stored, from); t != Moving::Goes) return t == Moving::Again;
                stored = from;
                S = from;
                setBack = false;
                if (from < R) {
                    SetReadPointer(ctx, doorNo, address, socketIndex, GoBackReason::Behind);
                    return true;
                }
                break;
            }
            }
        }

        // The block's records are stored in one transaction with the stored
        // pointer moved past them: all of them or none, judged against the
        // pointer the database holds under that transaction's write lock (a
        // record already stored is passed over, whoever stored it). The
        // door's facts are read once for the block, inside that transaction
        // (a read of its own would cost a continuous poll's one record as
        // much again).
        SwipeDoor door;
        SwipeContext bsc = sc;
        bsc.files = &files;
        SwipeBatch batch(doorNo, false);
        const RecordSaver saver = currentSaver();
        if (!records.isEmpty()) {
            QString err;
            if (batch.begin(&err)) {
                door = ReadSwipeDoor(doorNo);
                bsc.door = &door;
                bsc.batch = &batch;
            } else {
                ReportError(QString(), "door " + doorNo + ": no transaction for its records: " + err,
                            "Module1.ReceiveBlock");
                storeFailed = true;
            }
        }
        for (const BlockRecord& r : records) {
            if (storeFailed) break;
            const QByteArray& record = r.record;
            trace(SaveDataFile(doorNo), record);
            const int Y = r.number - base;  // the record's slot
            const int expected = batch.startPointer() + batch.count();
            if (Y > expected) {
                // Records before this one never came: fetch them again first.
                pointer = expected;
                reason = GoBackReason::Missing;
                break;
            }
            if (Y < expected) continue;  // stored already (a block sent twice)
            if (record.size() >= 40) {
                if (isGarbled(record)) {
                    pointer = expected;
                    reason = GoBackReason::Garbled;
                    recordCame = true;
                    break;
                }
                bsc.lastRequest = AnswerReachesCard(r.behind, false);
                const SaveOutcome out = saver(bsc, doorNo, QString::fromLatin1(record.left(2)), record);
                if (out.unanswered && out.result != SaveResult::Failed)
                    NameUnanswered(ctx.observer, sc.settings.files, doorNo, out.card, out.when,
                                   QStringLiteral("its controller handed out a later card that asks to pass in the "
                                                  "same block, and an answer would settle that card"),
                                   QStringLiteral("Module1.ReceiveBlock"));
                if (out.result == SaveResult::Failed) {
                    storeFailed = true;
                    break;
                }
                if (!out.stored()) {
                    // Refused: the records before it are kept; the go-back
                    // asks for it again, alone after two, and a refusal
                    // then gives it up, named.
                    pointer = expected;
                    reason = GoBackReason::Missing;
                    recordCame = true;
                    break;
                }
                batch.countRecord(record);
            }
            if (Y - S > 1 && S != 0) {
                pointer = S;
                reason = GoBackReason::Gap;
                break;
            }
            S = Y;
            pointer = Y;
        }
        if (storeFailed) {
            batch.rollback();
        } else if (batch.active()) {
            QString err;
            const int counted = batch.count();
            if (batch.commit(&err)) {
                t_storedInCycle += counted;
                // A record stored between garbled ones breaks their run:
                // only garbled records skipped in a row lead to the reset.
                if (counted > 0)
                    doorStates().modify(doorKey(doorNo), [](DoorState& d) { d.BadDataTimes = 0; });
            } else if (batch.moved()) {
                // Another program stored records of the door meanwhile:
                // nothing of the block stays, and the controller goes to the
                // pointer the other left (the records from there are to be
                // stored, whoever fetched them).
                SetReadPointer(ctx, doorNo, address, socketIndex, GoBackReason::Elsewhere);
                return true;
            } else {
                ReportError(QString(), "door " + doorNo + ": records not stored: " + err, "Module1.ReceiveBlock");
                storeFailed = true;
            }
        }
        if (!storeFailed && reason.isEmpty()) return true;
    } else if (block.size() >= 40) {
        return true;
    } else {
        const int tAt = int(block.indexOf('T'));
        int shortEnd = 0;
        if (tAt >= 0 && tAt + 16 < block.size() && block[tAt + 16] == 'E') shortEnd = E;
        if (shortEnd == R) return true;
        pointer = stored;
        reason = GoBackReason::TooShort;
    }
    if (setBack) {
        // Whether the controller's records below the stored pointer were
        // stored is not told yet: it goes back to where it stood, nothing
        // counted and nothing skipped.
        setReadPointerTo(ctx, doorNo, address, socketIndex, R, reason);
        return true;
    }
    if (storeFailed) {
        // The database refused the block, not the controller: nothing of it
        // is kept, the stored pointer stays at its start and the controller's
        // read pointer goes back there, so the next download fetches exactly
        // these records again. No go-back is counted (nothing may be skipped
        // for it); the door waits for the next pass.
        SetReadPointer(ctx, doorNo, address, socketIndex, GoBackReason::Missing);
        return false;
    }
    if (pointer >= 0) {
        GoBackCause cause;
        cause.tellsOfRecord = recordCame || !movedUnder;
        cause.at = pointer;
        if (alone) cause.alone = &block;
        GoBack(ctx, doorNo, address, socketIndex, reason, cause);
    }
    return true;
}

void SetReadPointer(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex,
                    const QString& reason) {
    setReadPointerTo(ctx, doorNo, address, socketIndex, StoredPointer(doorNo), reason);
}

void GoBack(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex, QString& reason,
            const GoBackCause& cause) {
    const QByteArray addr = address.toLatin1();
    // Judged against the pointer the database holds: another program may
    // have stored records of the door since this one last looked.
    DoorCounter::reload(doorNo);
    int P = StoredPointer(doorNo);
    GoBackState s = goBackState(doorNo);
    // Only what the controller showed of the record at the stored pointer
    // counts toward its skip. A controller ahead of the stored pointer tells
    // nothing of it (another console, or a terminal, read it meanwhile, and
    // may be storing it), nor does a block it answered from elsewhere, nor
    // one judged against a pointer the database no longer holds (another
    // program stored records meanwhile): the controller is set back, and
    // nothing is counted.
    const bool counts = reason != GoBackReason::ReadAhead && cause.tellsOfRecord && (!cause.at || *cause.at == P);
    // The record is given up only after two go-backs in a row at it and a
    // read of it alone that brought it no better, and only where the
    // database still holds the pointer at it: one another program stored
    // meanwhile is not skipped, nor is one whose skip the database refused
    // (the next go-back tries again).
    const bool skips = counts && cause.alone && s.goBackCounter == P && s.goBackTimes >= 2;
    if (skips && movePointer(doorNo, P, P + 1) != Moving::Goes) {
        P = StoredPointer(doorNo);
    } else if (skips) {
        ++P;
        s.goBackCounter = 0;
        s.goBackTimes = 0;
        saveKey("GoBackCounter", doorNo, 0);
        saveKey("GoBackTimes", doorNo, 0);
        s.badDataTimes = reason == GoBackReason::Garbled ? s.badDataTimes + 1 : 0;
        // What came for it is kept, named with its door and pointer, on one
        // line: its control bytes written as the input trace writes them.
        const QByteArray came = CapLine(linktrace::escapeInput(*cause.alone));
        AppendErrData("Record " + QByteArray::number(P - 1) + " of door " + doorNo.toLatin1() +
                      " given up after three go-backs (" + reason.toUtf8() + "), as it came when asked for alone: " +
                      came + " :" + now("yyyy/MM/dd HH:mm:ss").toLatin1());
        ReportError(QString(),
                    QString("door %1: record %2 skipped after three go-backs (%3); what came for it is in "
                            "errData.log: %4")
                        .arg(doorNo)
                        .arg(P - 1)
                        .arg(reason, QString::fromLatin1(came)),
                    "Module1.GoBack");
    }
    QByteArray frame;
    // The reset wipes the stored records too: they go to disk first.
    if (s.badDataTimes >= 3 && RecordsOnDisk("door " + doorNo + ": record memory not reset")) {
        frame = "\x07" "BC" + addr + "RAAAAAGGG\r\n";
        reason = GoBackReason::Reset;
        s.badDataTimes = 0;
        s.goBackCounter = 0;
        s.goBackTimes = 0;
        ReportError(QString(),
                    QString("door %1: record memory reset after garbled records at %2 (records from %3 on are "
                            "given up)")
                        .arg(doorNo)
                        .arg(P - 1)
                        .arg(P),
                    "Module1.GoBack");
        saveKey("GoBackCounter", doorNo, 0);
        saveKey("GoBackTimes", doorNo, 0);
    } else {
        // The controller always goes back to the stored pointer: a go-back
        // without its frame would leave it where the failed block left it.
        frame = "\x07" "BC" + addr + "R" + pointerText(P) + "GGG\r\n";
    }
    writeGoBackLine(doorNo, frame, reason);
    const bool answered = !SendForAckAgain(ctx, frame, address, socketIndex, 4).isEmpty();
    // The stored pointer follows the reset only once the controller answered
    // it (its own acknowledgement: another controller's on the line is none):
    // a stored 0 is owed every record from 0, so a reset that never arrived
    // would fetch the stored records again. One that arrived without its
    // answer shows a read pointer below the stored one, which is adopted.
    if (reason == GoBackReason::Reset && answered && movePointer(doorNo, P, 0) == Moving::Goes) P = 0;
    if (!counts) return;
    // Go-backs in a row at one pointer: one at another starts the count again.
    s.goBackTimes = s.goBackCounter == P ? s.goBackTimes + 1 : 1;
    s.goBackCounter = P;
    saveKey("GoBackCounter", doorNo, s.goBackCounter);
    saveKey("GoBackTimes", doorNo, s.goBackTimes);
    doorStates().modify(doorKey(doorNo), [&s](DoorState& d) {
        d.GoBackCounter = s.goBackCounter;
        d.GoBackTimes = qint16(s.goBackTimes);
        d.BadDataTimes = qint16(s.badDataTimes);
    });
}

} // namespace gm::Module1
