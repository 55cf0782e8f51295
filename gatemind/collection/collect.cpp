#include "gatemind/collection/collect.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/collection/sequence.h"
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
#include "platform/sitefolder.h"

#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <exception>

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

// One record of an older controller: stored and counted in one transaction
// (the controller forgets a record once it has handed it out, so each is
// committed before the next is asked for), then the sequence follow-up.
// While another connection holds the write lock (a long import) the record
// waits for it, the door's download paused, up to kStoreLockWaitMs or a
// stop; only then does it go to the error file.
// True when the record was stored.
bool saveOne(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address,
             const QByteArray& record, int socketIndex, int& recordsLeft, QStringList& failures) {
    SwipeBatch batch(doorNo, false);
    QString err;
    SwipeContext rsc = sc;
    kva::db::LockWait wait;
    wait.maxMs = kStoreLockWaitMs;
    wait.stop = [&ctx] {
        ctx.link.pump();
        return ctx.stop.StopRev.load() || ctx.stop.StopFlag.load();
    };
    if (batch.begin(&err, wait)) {
        rsc.batch = &batch;
    } else {
        failures << "record of door " + doorNo + " stored without its count: " + err;
        // It has waited for the lock already.
        if (kva::db::isBusyText(err)) rsc.storeWait = kva::db::LockWait::once();
    }
    QString dateText;
    const SaveOutcome out = SaveRecord(rsc, doorNo, address, QString::fromLatin1(record), dateText, recordsLeft);
    bool stored = out.stored();
    if (rsc.batch) {
        if (stored) batch.countRecord();
        if (out.result == SaveResult::Failed) {
            batch.rollback();
        } else if (!batch.commit(&err)) {
            stored = false;
            failures << "record of door " + doorNo + " not stored: " + err;
            AppendMonthErrData(record);
        }
    }
    if (out.result != SaveResult::Skipped) {
        bool seqInOrder = true;
        CheckSequence(ctx, doorNo, address, QString::fromLatin1(record), recordsLeft, seqInOrder, socketIndex);
        for (int i = 0; i < 3 && !seqInOrder; ++i)
            CheckSequence(ctx, doorNo, address, QString::fromLatin1(record), recordsLeft, seqInOrder, socketIndex);
    }
    return stored;
}

} // namespace

bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex) {
    QStringList failures;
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

    ctx.link.pump();
    if (ctx.stop.StopRev.load()) return true;

    qint64 timeout = GetDoorTimeout(doorNo, "RevTimeOut");
    if (timeout <= 0) timeout = 500;

    if (type == 11) {
        const QString mode = GetDoorField(doorNo, "ConnectMode").trimmed();
        if (mode.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || mode == QLatin1String("0"))
            return false;
    }
    QByteArray frame;
    if (goRequest) {
        frame = QByteArray("\x05GO") + address.toLatin1();
    } else if (const kva::wire::IPotocol* codec = FrameBuilder()) {
        try {
            frame = codec->ReceiverData(address);
        } catch (const std::exception& e) {
            failures << QString::fromLocal8Bit(e.what());
        }
    } else {
        failures << "no frame builder";
    }

    int recordsLeft = kva::GetSetting("DI-Roriz", "Startup", "LastNum" + doorNo, "1").trimmed().toInt();
    int reconnects = 0;
    // The door's facts and the files its records go to, once for the
    // download rather than once per record.
    LineFiles files;
    const SwipeDoor door = ReadSwipeDoor(doorNo);
    SwipeContext dsc = sc;
    dsc.files = &files;
    dsc.door = &door;
    int idle = 0;  // replies in a row without a stored record
    Connect conn(ctx);

    while (!frame.isEmpty()) {
        // Ask: up to six passes of up to four sends.
        QByteArray reply;
        bool over = false;
        for (int pass = 0; pass < 6 && !over; ++pass) {
            for (int send = 0; send < 4; ++send) {
                if (reply.contains(endMark) || reply.contains(noMore)) {
                    over = true;
                    break;
                }
                ctx.link.pump();
                if (ctx.stop.StopRev.load()) break;
                reply = conn.SendCommand(frame, address, timeout, socketIndex, false, true);
                if (type == 11 && !reply.isEmpty()) break;
            }
            if (type == 11 || !reply.isEmpty()) over = true;
        }
        if (reply.isEmpty() && recordsLeft > 0 && ctx.link.tcp()) Reconnect(ctx, socketIndex, reconnects);
        ctx.link.pump();
        if (reply.contains('M')) {
            for (int i = 0; i < 6; ++i) Pause(1);
        }

        if (reply.isEmpty() || reply.contains(noMore)) {
            GetDoorConnectState(ctx, doorNo);
            if (reply.isEmpty()) MarkDoorDisconnected(ctx, doorNo);
            else MarkDoorConnected(ctx, doorNo);
            break;
        }

        MarkDoorConnected(ctx, doorNo);
        const int start = int(reply.indexOf('\x02')) + 2; // the position after STX; 1 without one
        const int end = int(reply.indexOf(recordEnd)) + 1;
        bool stored = false;
        if (start < end) {
            QByteArray record = reply.mid(start - 1);
            if (record.size() > end) record = record.left(end);
            // The cut runs past the record end by the STX's place: line ends
            // picked up that way are no part of the record.
            while (record.endsWith('\r') || record.endsWith('\n')) record.chop(1);
            ctx.link.pump();
            QString err;
            // On disk before the record is stored: this controller forgets
            // a record once it is handed out, and a process that dies before
            // the commit leaves it only here.
            if (!files.append(kva::sitePath(doorNo + "original.txt"), record, &err) || !files.flush(&err))
                failures << err;
            stored = saveOne(ctx, dsc, doorNo, address, record, socketIndex, recordsLeft, failures);
            // The record's lines go out before the next request.
            if (!files.flush(&err)) failures << err;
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
    }

    if (memoryModel && recordsLeft >= 800 && recordsLeft >= 0.8 * DoorCapacity(ctx, doorNo)) {
        QString adr = address;
        CheckMemory(ctx, doorNo, adr, socketIndex);
    }
    if (!failures.isEmpty()) {
        const QString line = QString::number(recordsLeft) + GetWord(299) + failures.join("; ") + " " + GetWord(213) +
                             ": " + kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss");
        QString err;
        if (!AppendRecordLine(kva::sitePath("SaveErr.TXT"), line.toUtf8(), &err)) ReportError(QString(), err, "SaveErr.TXT");
        ReportError(QString(), failures.join("; "), "ReceiveOld / door " + doorNo);
    }
    DoorCounter::flushMirror(doorNo);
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

void collect(JobContext& ctx, SwipeContext& sc, const DoorRow& d) {
    const int socket = GetSocketIndex(ctx, d.ip);
    ctx.readerType = d.readerType;
    ctx.doorNo = d.doorNo;
    if (NeedsChannel(ctx, d.doorNo)) {
        QString channel = d.channel;
        if (!SelectChannel(ctx, d.address, channel, d.doorNo, socket)) return;
    }
    if (IsPointerModel(d.readerType)) {
        if (const CounterCollector byCounter = counterCollector()) {
            QString address = d.address;
            byCounter(ctx, sc, d.doorNo, address, socket);
            return;
        }
    }
    ReceiveOld(ctx, sc, d.doorNo, d.address, socket);
}

} // namespace

void CollectDoor(JobContext& ctx, SwipeContext& sc, const QString& doorNo) {
    const QList<DoorRow> doors = doorsOf("SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, "CollectDoor");
    if (!doors.isEmpty()) collect(ctx, sc, doors.first());
    DoorCounter::flushAllMirrors();
}

bool PollDoors(JobContext& ctx, SwipeContext& sc) {
    ctx.stop.StopFlag.store(false);
    SetRunButtons(ctx, false);
    const QList<DoorRow> doors =
        doorsOf("SELECT * FROM Door WHERE Polling = 1 ORDER BY Channel, DoorNo", {}, "PollDoors");
    auto due = [&] { return ctx.link.owner().autoRev() || InRevTime(); };
    for (const DoorRow& d : doors) {
        if (!due()) break;
        ctx.link.pump();
        collect(ctx, sc, d);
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
    SetRunButtons(ctx, false);
    const bool byChannel = ctx.link.owner().tcpLinkMode() == 2 || !ctx.link.tcp();
    const QList<DoorRow> doors = doorsOf(byChannel ? "SELECT * FROM Door ORDER BY Channel, DoorNo"
                                                   : "SELECT * FROM Door ORDER BY DoorNo",
                                         {}, "ReceiveAll");
    for (int i = 0; i < doors.size(); ++i) {
        if (i > 0 && ctx.stop.StopFlag.load()) break;
        collect(ctx, sc, doors[i]);
    }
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
