#include "gatemind/collection/collect.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/collection/sequence.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlinkstate.h"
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
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cerrno>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace gm {

namespace {
QMutex g_collectorMutex;
CounterCollector g_counterCollector;

CounterCollector counterCollector() {
    QMutexLocker lock(&g_collectorMutex);
    return g_counterCollector;
}

QString (&text)(const QVariant&) = Module1::StoredText;
} // namespace

void setCounterCollector(CounterCollector collector) {
    QMutexLocker lock(&g_collectorMutex);
    g_counterCollector = std::move(collector);
}

bool hasCounterCollector() { return bool(counterCollector()); }

namespace Module1 {

bool InRevTime(const QDateTime& now) {
    QList<QSqlRecord> rows;
    QString err;
    if (!kva::db::selectRows(kva::db::connection(), "SELECT starttime, endtime FROM OnTimeRev", {}, &rows, &err)) {
        ReportError(QString(), err, "InRevTime");
        return false;
    }
    const QString hhmm = now.toString("HHmm");
    for (const QSqlRecord& r : rows) {
        const QString start = text(r.value(0)).trimmed();
        const QString end = text(r.value(1)).trimmed();
        if (start <= end) {
            if (start <= hhmm && hhmm <= end) return true;
        } else if (hhmm >= start || hhmm <= end) {
            return true; // over midnight
        }
    }
    return false;
}

bool InRevTime() { return InRevTime(kva::appClock().now()); }

namespace {

// Replies in a row without a stored record after which an older controller
// gives the link to the next door.
constexpr int kIdleReplyLimit = 10;

QString originalPath(const QString& doorNo) { return kva::sitePath(doorNo + "original.txt"); }

constexpr int kWordWaitsOnDatabase = 2090;  // %1 the door: its handed-out record waits for the database
const OwnWord kCollectWords[] = {
    {kWordWaitsOnDatabase, "門 %1 等待資料庫儲存控制器已交出的記錄，在此之前不再向它索取記錄",
     "门 %1 等待数据库存储控制器已交出的记录，在此之前不再向它索取记录",
     "Door %1 waits for the database to store the record its controller handed out, and is asked for no other "
     "until then"},
};

// Doors whose handed-out record waits for the database (told once a wait
// in the error log), with what the status panel says about each.
QMutex g_waitingMutex;
QMap<QString, QString> g_waiting;

// Status panel 1 while collection runs: the doors that wait for the
// database while any does (a pass that starts must not put "Data
// collecting" over a wait that lasts), else word 369.
QString collectingText() {
    QMutexLocker l(&g_waitingMutex);
    if (g_waiting.isEmpty()) return GetWord(369);
    return QStringList(g_waiting.values()).join("; ");
}

bool stopped(const JobContext& ctx) { return ctx.stop.StopRev.load() || ctx.stop.StopFlag.load(); }

// Appends one record as a line of the door's record file, flushed to the
// system before anything else happens to it: a process killed from here on
// leaves it there for the next download to store. *end: the file's length
// after it, the mark its store moves to. A file whose last line was cut by
// a crash gets a line break first, so the record is a line of its own. On
// failure nothing of it stays in the file.
bool appendOriginal(const QString& path, const QByteArray& record, qint64* end, QString* error) {
    QFile f(path);
    QString why;
    if (!kva::openSiteFile(f, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    const qint64 start = f.size();
    QByteArray line;
    if (start > 0) {
        char last = 0;
        if (!f.seek(start - 1) || f.read(&last, 1) != 1) {
            if (error) *error = path + ": " + f.errorString();
            return false;
        }
        if (last != '\n') line = "\r\n";
    }
    line += record + "\r\n";
    if (f.write(line) != line.size()) {
        if (error) *error = path + ": " + f.errorString();
        f.resize(start);
        return false;
    }
    *end = start + line.size();
    return true;
}

// Puts the door's record file on disk: while its record waits for the
// database, that line is the record's only copy, and the controller drops
// its own at the first request after a restart.
bool syncOriginal(const QString& path, QString* error) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && ::fsync(f.handle()) == 0) return true;
    if (error) *error = path + ": not put on disk: " + (f.isOpen() ? QString::fromLocal8Bit(strerror(errno)) : f.errorString());
    return false;
}

enum class Held {
    Done,   // stored, or refused by the decoder: its line is marked
    Waits,  // the database did not take it: its line stays unmarked
};

struct OlderDownload {
    JobContext& ctx;
    SwipeContext& sc;  // with the door's facts and record files
    QString doorNo, address;
    int socketIndex = 0;
    int recordsLeft = 0;
    QStringList failures;
    QString why;  // why the last record waits
    qint64 markAt = 0;  // the mark of the record file as stored

    // One record in one transaction: its rows, the door's count and the mark
    // of its line in the record file (at `end`). live: it came just now (a
    // card that asks to pass is answered, its sequence followed); otherwise
    // a line of the file stored after the fact. *stored: its rows are in.
    Held store(const QByteArray& record, qint64 end, bool live, bool* stored) {
        *stored = false;
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        SwipeContext rsc = sc;
        rsc.batch = &batch;
        if (!live) {
            // Its controller is asked nothing about it any more.
            rsc.job = nullptr;
            rsc.observer = &ctx.observer;
        }
        QString dateText;
        const SaveOutcome out = SaveRecord(rsc, doorNo, address, QString::fromLatin1(record), dateText, recordsLeft);
        if (out.result == SaveResult::Failed) {
            batch.rollback();
            why = "its rows were not written";
            return Held::Waits;
        }
        if (out.stored()) batch.countRecord();
        markIn(batch, end);
        if (!batch.commit(&why)) return Held::Waits;
        markAt = end;
        *stored = out.stored();
        if (live && out.result != SaveResult::Skipped) {
            bool seqInOrder = true;
            for (int i = 0; i < 4 && (i == 0 || !seqInOrder); ++i)
                CheckSequence(ctx, doorNo, address, QString::fromLatin1(record), recordsLeft, seqInOrder, socketIndex);
        }
        return Held::Done;
    }

    // The records whose lines reached the record file but not the database
    // (a process that died in between, a database that was locked), stored
    // before the controller is asked for anything. A door whose file was
    // never marked starts its mark at the file's end: lines from before are
    // old downloads, stored long ago.
    Held storeHeldLines() {
        const QString path = originalPath(doorNo);
        qint64 at = 0;
        bool marked = false;
        if (!DoorCounter::originalAt(doorNo, &at, &marked, &why)) return Held::Waits;
        markAt = at;
        QFile f(path);
        const qint64 size = f.exists() ? f.size() : 0;
        if (!marked || size < at) {
            if (marked)
                failures << QString("%1 is shorter than its stored part (%2 of %3 bytes): it was cut or replaced")
                                .arg(path)
                                .arg(size)
                                .arg(at);
            return mark(size);
        }
        if (size == at) return Held::Done;
        if (!f.open(QIODevice::ReadOnly) || !f.seek(at)) {
            why = path + ": " + f.errorString();
            return Held::Waits;
        }
        while (at < size) {
            // A line is one record; a longer one was never written here.
            QByteArray line = f.readLine(kMaxStoredLine + 2);
            if (line.isEmpty()) break;
            at += line.size();
            while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
            bool stored = false;
            if (line.isEmpty() ? mark(at) == Held::Waits : store(line, at, false, &stored) == Held::Waits)
                return Held::Waits;
            if (stored)
                ReportError(QString(),
                            QString("door %1: a record it had handed out was stored from %2: %3")
                                .arg(doorNo, path, QString::fromLatin1(line)),
                            "Module1.ReceiveOld");
        }
        return Held::Done;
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

    // The mark moves to `at` with the batch's commit.
    void markIn(SwipeBatch& batch, qint64 at) const {
        batch.alsoWrite([door = doorNo, at, pointer = batch.startPointer()](const QSqlDatabase& db, QString* e) {
            return DoorCounter::writeOriginalAt(db, door, at, pointer, e);
        });
    }

    // Moves the mark without a record.
    Held mark(qint64 at) {
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        markIn(batch, at);
        if (!batch.commit(&why)) return Held::Waits;
        markAt = at;
        return Held::Done;
    }

    // The door waits on the database: the line goes to disk, the panel and
    // the error log say so (the log once a wait).
    void waits() {
        QString err;
        if (!syncOriginal(originalPath(doorNo), &err)) failures << err;
        const QString text = wordOrOwn(kWordWaitsOnDatabase, kCollectWords).arg(doorNo) + ": " + why;
        QMutexLocker l(&g_waitingMutex);
        const bool first = !g_waiting.contains(doorNo);
        g_waiting.insert(doorNo, text);
        l.unlock();
        ctx.observer.status(1, collectingText());
        if (first) ReportError(QString(), text, "Module1.ReceiveOld");
    }
    void doneWaiting() {
        QMutexLocker l(&g_waitingMutex);
        if (!g_waiting.remove(doorNo)) return;
        l.unlock();
        ctx.observer.status(1, collectingText());
        ReportError(QString(), "Door " + doorNo + ": the record it waited with is stored", "Module1.ReceiveOld");
    }
};

} // namespace

bool IsWaitingOnDatabase(const QString& doorNo) {
    QMutexLocker l(&g_waitingMutex);
    return g_waiting.contains(doorNo);
}

bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex) {
    // One look at the words' language for the whole download.
    const kva::WordScope words;
    const int type = GetDoorField(doorNo, "ReaderType").trimmed().toInt();
    ctx.readerType = type;
    const bool goRequest = type == 3 || type == 11;
    const bool memoryModel = type == 8 || type == 9 || type == 12;
    // The capacity serves only the memory check of the models that have one.
    if (memoryModel && DoorRevNum(ctx, doorNo) == 0) LoadRevNum(ctx, doorNo, true);

    const QByteArray endMark = goRequest ? QByteArray("\r\n\n") : QByteArray("G\r\n");
    const QByteArray recordEnd = goRequest ? QByteArray("\r\n\n") : QByteArray("G");
    const QByteArray noMore = QByteArray("T\x04") + address.toLatin1();
    // The record is in once its end is: the controller sends nothing after
    // it, and a wait to the end of the time-out would only widen the window
    // in which a dying process takes the record with it.
    const auto replyComplete = [&](const QByteArray& r) { return r.contains(endMark) || r.contains(noMore); };

    ctx.link.pump();
    if (ctx.stop.StopRev.load()) return true;

    // The door's facts and the files its records go to, once for the
    // download rather than once per record.
    LineFiles files;
    const SwipeDoor door = ReadSwipeDoor(doorNo);
    SwipeContext dsc = sc;
    dsc.files = &files;
    dsc.door = &door;
    OlderDownload dl{.ctx = ctx, .sc = dsc, .doorNo = doorNo, .address = address, .socketIndex = socketIndex,
                     .recordsLeft = 0, .failures = {}, .why = {}, .markAt = 0};
    dl.recordsLeft = kva::GetSetting("DI-Roriz", "Startup", "LastNum" + doorNo, "1").trimmed().toInt();
    auto finish = [&] {
        QString err;
        if (!files.flush(&err)) dl.failures << err;
        if (!dl.failures.isEmpty()) {
            const QString line = QString::number(dl.recordsLeft) + GetWord(299) + dl.failures.join("; ") + " " +
                                 GetWord(213) + ": " + kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss");
            if (!AppendRecordLine(kva::sitePath("SaveErr.TXT"), line.toUtf8(), &err))
                ReportError(QString(), err, "SaveErr.TXT");
            ReportError(QString(), dl.failures.join("; "), "ReceiveOld / door " + doorNo);
        }
        DoorCounter::flushMirror(doorNo);
    };

    // What the controller handed out earlier is stored before it is asked
    // again: that request drops its copy.
    if (dl.storeHeldLines() == Held::Waits) {
        dl.waits();
        finish();
        CloseSocket(ctx, socketIndex);
        return false;
    }
    dl.doneWaiting();

    qint64 timeout = GetDoorTimeout(doorNo, "RevTimeOut");
    if (timeout <= 0) timeout = 500;

    if (type == 11) {
        const QString mode = GetDoorField(doorNo, "ConnectMode").trimmed();
        if (mode.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || mode == QLatin1String("0")) {
            finish();
            return false;
        }
    }
    QByteArray frame;
    if (goRequest) {
        frame = QByteArray("\x05GO") + address.toLatin1();
    } else if (const kva::wire::IPotocol* codec = FrameBuilder()) {
        try {
            frame = codec->ReceiverData(address);
        } catch (const std::exception& e) {
            dl.failures << QString::fromLocal8Bit(e.what());
        }
    } else {
        dl.failures << "no frame builder";
    }

    int reconnects = 0;
    int idle = 0;  // replies in a row without a stored record
    Connect conn(ctx);

    while (!frame.isEmpty()) {
        // Ask: up to six passes of up to four sends.
        QByteArray reply;
        bool over = false;
        for (int pass = 0; pass < 6 && !over; ++pass) {
            for (int send = 0; send < 4; ++send) {
                if (replyComplete(reply)) {
                    over = true;
                    break;
                }
                ctx.link.pump();
                if (ctx.stop.StopRev.load()) break;
                reply = conn.SendQuery(frame, address, timeout, socketIndex, replyComplete);
                if (type == 11 && !reply.isEmpty()) break;
            }
            if (type == 11 || !reply.isEmpty()) over = true;
        }
        // A good record goes to its line before anything else is done.
        const bool recordReply = !reply.isEmpty() && !reply.contains(noMore);
        const int start = int(reply.indexOf('\x02')) + 2; // the position after STX; 1 without one
        const int end = int(reply.indexOf(recordEnd)) + 1;
        const bool good = recordReply && start < end;
        QByteArray record;
        QString lineError;
        qint64 lineAt = -1;
        if (good) {
            record = reply.mid(start - 1);
            if (record.size() > end) record = record.left(end);
            // The cut runs past the record end by the STX's place: a line
            // break picked up that way, and what follows it, is no part of
            // the record (and a line of the record file holds one record).
            for (qsizetype i = 0; i < record.size(); ++i) {
                if (record[i] == '\r' || record[i] == '\n') {
                    record.truncate(i);
                    break;
                }
            }
            if (!appendOriginal(originalPath(doorNo), record, &lineAt, &lineError)) lineAt = -1;
        }

        if (reply.isEmpty() && dl.recordsLeft > 0 && ctx.link.tcp()) Reconnect(ctx, socketIndex, reconnects);
        ctx.link.pump();
        if (reply.contains('M')) {
            for (int i = 0; i < 6; ++i) Pause(1);
        }

        if (!recordReply) {
            GetDoorConnectState(ctx, doorNo);
            if (reply.isEmpty()) MarkDoorDisconnected(ctx, doorNo);
            else MarkDoorConnected(ctx, doorNo);
            break;
        }

        MarkDoorConnected(ctx, doorNo);
        bool stored = false;
        if (good) {
            ctx.link.pump();
            QString err;
            if (lineAt >= 0) {
                if (dl.store(record, lineAt, true, &stored) == Held::Waits) {
                    // Never given up: the door is asked nothing more until
                    // a later turn has stored it from its line.
                    dl.waits();
                    break;
                }
            } else {
                // The record is in memory only: stored without its line.
                dl.failures << lineError;
                if (dl.store(record, dl.markAt, true, &stored) == Held::Waits) {
                    dl.failures << "record of door " + doorNo + " not stored: " + dl.why;
                    AppendMonthErrData(record);
                }
            }
            // The record's lines go out before the next request.
            if (!files.flush(&err)) dl.failures << err;
            // The next request drops this record from the controller.
            if (stored && !RecordsOnDisk("door " + doorNo + ": download stopped")) break;
        } else {
            AppendMonthErrData(reply);
            AddHistory(QString::fromLatin1(CapLine(reply)), kva::appClock().now());
        }
        ctx.link.pump();
        // A controller that only answers garbage, half records or endless
        // data (a line on the wrong baud rate) would keep the link for ever:
        // it waits for the next pass.
        idle = stored ? 0 : idle + 1;
        if (idle >= kIdleReplyLimit) {
            ReportError(QString(),
                        QString("door %1 sent %2 replies in a row without a record that could be stored; left for "
                                "the next pass")
                            .arg(doorNo)
                            .arg(idle),
                        "Module1.ReceiveOld");
            break;
        }
        // The door's turn may end here: the controller drops the record
        // just stored at the next request, which its next turn makes.
        if (ctx.turn.spend()) break;
    }

    if (memoryModel && dl.recordsLeft >= 800 && dl.recordsLeft >= 0.8 * DoorCapacity(ctx, doorNo)) {
        QString adr = address;
        CheckMemory(ctx, doorNo, adr, socketIndex);
    }
    finish();
    CloseSocket(ctx, socketIndex);
    return false;
}

namespace {

struct DoorRow {
    QString doorNo, address, ip, channel;
    int readerType = 0;
};

DoorRow doorRowOf(const QSqlRecord& r) {
    DoorRow d;
    d.doorNo = text(r.value("DoorNo"));
    d.address = text(r.value("Address"));
    d.ip = text(r.value("IPphone"));
    d.channel = text(r.value("Channel"));
    d.readerType = text(r.value("ReaderType")).trimmed().toInt();
    return d;
}

// The doors are read to the end before the first of them is collected: a
// read left open on the link thread's connection would hold its snapshot of
// the database, and every write of the collection would fail once another
// connection commits.
QList<DoorRow> doorsOf(const QString& sql, const QVariantList& values, const char* place) {
    QList<DoorRow> out;
    QList<QSqlRecord> rows;
    QString err;
    if (!kva::db::selectRows(kva::db::connection(), sql, values, &rows, &err)) {
        ReportError(QString(), err, place);
        return out;
    }
    for (const QSqlRecord& r : rows) out << doorRowOf(r);
    return out;
}

enum class Turn {
    Whole,   // the door is read to the end of its records
    Shared,  // the door gives the link up after its turn (kTurnCycles, kTurnRecords)
};

// One door's download. A door the link kind in force does not reach is not
// asked anything: its records and its stored pointer wait for its own link
// (a serial controller with the same address would answer in its place).
// Its row comes once since the link kind last changed with `tellOnce` (the
// polling pass comes every second), else at each turn. True when a shared
// turn ended with records perhaps left: the door wants another turn.
bool collect(JobContext& ctx, SwipeContext& sc, const DoorRow& d, Turn turn, bool tellOnce = false) {
    const int socket = GetSocketIndex(ctx, d.ip);
    if (socket == kRefusedSocket) {
        if (!tellOnce || ctx.link.firstRefusal(d.doorNo)) RefuseDoor(ctx, socket, d.doorNo);
        return false;
    }
    ctx.readerType = d.readerType;
    ctx.doorNo = d.doorNo;
    if (NeedsChannel(ctx, d.doorNo)) {
        QString channel = d.channel;
        if (!SelectChannel(ctx, d.address, channel, d.doorNo, socket)) return false;
    }
    const CounterCollector byCounter = IsPointerModel(d.readerType) ? counterCollector() : CounterCollector();
    ctx.turn = DoorTurn{};
    if (turn == Turn::Shared) ctx.turn.steps = byCounter ? kTurnCycles : kTurnRecords;
    if (byCounter) {
        QString address = d.address;
        byCounter(ctx, sc, d.doorNo, address, socket);
    } else {
        ReceiveOld(ctx, sc, d.doorNo, d.address, socket);
    }
    const bool more = ctx.turn.cut;
    ctx.turn = DoorTurn{};
    return more;
}

// Turns round the doors until none wants another; `stop` ends it after the
// door at hand.
void inRounds(JobContext& ctx, SwipeContext& sc, QList<DoorRow> doors, const std::function<bool()>& stop) {
    while (!doors.isEmpty()) {
        QList<DoorRow> again;
        for (const DoorRow& d : doors) {
            if (collect(ctx, sc, d, Turn::Shared)) again << d;
            if (stop()) return;
        }
        doors = again;
    }
}

} // namespace

void ShowCollecting(JobContext& ctx) {
    ctx.observer.runButtons(false);
    ctx.observer.status(1, collectingText());
}

void CollectDoor(JobContext& ctx, SwipeContext& sc, const QString& doorNo) {
    const QList<DoorRow> doors = doorsOf("SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, "CollectDoor");
    if (!doors.isEmpty()) collect(ctx, sc, doors.first(), Turn::Whole);
    DoorCounter::flushAllMirrors();
}

void CollectDoors(JobContext& ctx, SwipeContext& sc, const QStringList& doorNos) {
    QList<DoorRow> doors;
    for (const QString& doorNo : doorNos)
        doors << doorsOf("SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, "CollectDoors");
    if (!ctx.stop.StopRev.load()) inRounds(ctx, sc, doors, [&] { return ctx.stop.StopRev.load(); });
    DoorCounter::flushAllMirrors();
}

bool PollDoors(JobContext& ctx, SwipeContext& sc) {
    ctx.stop.StopFlag.store(false);
    ShowCollecting(ctx);
    const QList<DoorRow> doors =
        doorsOf("SELECT * FROM Door WHERE Polling = 1 ORDER BY Channel, DoorNo", {}, "PollDoors");
    auto due = [&] { return ctx.link.owner().autoRev() || InRevTime(); };
    // One turn each: a door left with records goes on at the next pass, and
    // the link's other jobs run in between.
    for (const DoorRow& d : doors) {
        if (!due()) break;
        ctx.link.pump();
        collect(ctx, sc, d, Turn::Shared, true);
        if (ctx.stop.StopFlag.load() || ctx.stop.StopRev.load()) break;
    }
    const bool goOn = due();
    if (!goOn) {
        DoorCounter::flushAllMirrors();
        SetRunButtons(ctx, true);
    }
    return goOn;
}

void ReceiveAll(JobContext& ctx, SwipeContext& sc) {
    ctx.stop.StopFlag.store(false);
    ShowCollecting(ctx);
    const bool byChannel = ctx.link.owner().tcpLinkMode() == 2 || !ctx.link.tcp();
    const QList<DoorRow> doors = doorsOf(byChannel ? "SELECT * FROM Door ORDER BY Channel, DoorNo"
                                                   : "SELECT * FROM Door ORDER BY DoorNo",
                                         {}, "ReceiveAll");
    inRounds(ctx, sc, doors, [&] { return ctx.stop.StopFlag.load(); });
    DoorCounter::flushAllMirrors();
    SetRunButtons(ctx, true);
}

bool PollingDue(const Link& link) { return link.autoRev() || InRevTime(); }

quint64 SubmitPollPass(Link& link, const SwipeSettings& settings) {
    return link.submitUnique("poll", [settings](JobContext& ctx) {
        SwipeContext sc{&ctx, settings};
        PollDoors(ctx, sc);
    });
}

quint64 SubmitReceiveAll(Link& link, const SwipeSettings& settings) {
    return link.submitUnique("receiveAll", [settings](JobContext& ctx) {
        SwipeContext sc{&ctx, settings};
        ReceiveAll(ctx, sc);
    });
}

} // namespace Module1
} // namespace gm
