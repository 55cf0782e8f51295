#include "gatemind/collection/collect.h"

#include "gatemind/collection/collectpanel.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/recordfiles.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <utility>
#include <vector>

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

struct DoorRow {
    QString doorNo, address, ip, channel;
    int readerType = 0;
};

DoorRow doorRowOf(const QSqlRecord& r) {
    DoorRow d;
    d.doorNo = text(r.value("DoorNo"));
    // As the frames carry it: "1" is "01".
    d.address = wireAddress(text(r.value("Address")));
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

// Turns round the doors until each has had a turn that read it to the end
// (a door left to another console, or one the link kind does not reach,
// counts as read); `stop` ends it after the door at hand. Every round gives
// every door a turn, done or not: while one door's swipes keep coming, the
// others are asked again for theirs since, and a door another console was
// collecting when it was first asked is taken over once that console let
// it go (died), as a polling pass would.
void inRounds(JobContext& ctx, SwipeContext& sc, const QList<DoorRow>& doors, const std::function<bool()>& stop) {
    std::vector<bool> wants(std::size_t(doors.size()), true);
    for (bool first = true; std::find(wants.begin(), wants.end(), true) != wants.end(); first = false) {
        for (qsizetype i = 0; i < doors.size(); ++i) {
            // A door refused by the link kind is named in the first round only.
            if (!collect(ctx, sc, doors[i], Turn::Shared, !first)) wants[std::size_t(i)] = false;
            if (stop()) return;
        }
    }
}

} // namespace

void ShowCollecting(JobContext& ctx, const SwipeSettings& settings) {
    ShowLineTrouble(ctx.link.serialTrouble());
    ctx.observer.runButtons(false);
    ctx.observer.status(1, CollectingText(settings.files));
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
    ShowCollecting(ctx, sc.settings);
    const QList<DoorRow> doors =
        doorsOf("SELECT * FROM Door WHERE Polling = 1 ORDER BY Channel, DoorNo", {}, "PollDoors");
    // Answers owed to a door no longer polled would be waited for by no one.
    QStringList polled;
    for (const DoorRow& d : doors) polled << d.doorNo;
    SettleUnpolled(ctx, sc.settings, polled);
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
    ShowCollecting(ctx, sc.settings);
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