#include "gatemind/link/linkops.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linksession.h"
#include "gatemind/link/linktrace.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <atomic>

namespace gm {

QString verdictWord(Verdict v) {
    switch (v) {
    case Verdict::Succeed: return Module1::GetWord(313);
    case Verdict::Complete: return Module1::GetWord(433);
    case Verdict::NoResponse: return Module1::GetWord(395);
    case Verdict::Failed: return Module1::GetWord(314);
    }
    return QString();
}

namespace {
const OwnWord kWords[] = {
    {Module1::kWordNoConnection, " %1 秒內未完成連線", " %1 秒内未完成连接", " not connected within %1 s"},
    {Module1::kWordDoorOnTcp, "此控制器以 TCP/IP 連線，主控台設為「%1」：未傳送",
     "此控制器以 TCP/IP 连接，主控台设为“%1”：未传送",
     "the controller is on TCP/IP; the console is set to %1: nothing sent"},
};
} // namespace

namespace Module1 {

QString linkWord(int n) { return wordOrOwn(n, kWords); }

Verdict ReplyVerdict(const QByteArray& reply, bool finished) {
    if (reply.contains('T')) return Verdict::Succeed;
    return finished ? Verdict::Complete : Verdict::NoResponse;
}

QString ReplyResult(const QByteArray& reply, bool finished) { return verdictWord(ReplyVerdict(reply, finished)); }

QByteArray SendForOwnReply(JobContext& ctx, const QByteArray& frame, const QString& address, ReplyForm form,
                           qint64 timeoutMs, int socketIndex, const TraceMask& mask) {
    const QByteArray came = Connect(ctx).SendCommand(frame, address, timeoutMs, socketIndex, false, false, mask);
    // The address as the controller's replies carry it ("1" is "01").
    const OwnReply reply = ReadOwnReply(came, wireAddress(address), form);
    for (const SetAside& s : reply.setAside) NameSetAside(ctx, address, s);
    return reply.frame;
}

void NameSetAside(JobContext& ctx, const QString& address, const SetAside& s) {
    linktrace::traceSetAside(s.bytes, s.why, !ctx.link.tcp());
    AppendErrData("Reply from controller " + address.toLatin1() + " set aside (" + s.why.toUtf8() + "): " + s.bytes +
                  " :" + kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss").toLatin1());
}

QByteArray SendForAck(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                      int socketIndex, const TraceMask& mask) {
    return SendForOwnReply(ctx, frame, address, ReplyForm::Ack, timeoutMs, socketIndex, mask);
}

namespace {
std::atomic<int> g_wholeWaits{0};

// The card frames that had no acknowledgement of their own within their two
// waits, by controller (its link, socket and address): when each went out
// and its wait. A frame's acknowledgement later than that is not looked
// for; one even later would be read as the next frame's, so the next frame
// of another card waits until a third wait of that frame has passed, the
// line listened to meanwhile. One entry a controller at the most.
struct Unanswered {
    QByteArray frame;
    qint64 sentAt = 0, waitMs = 0;
};
QMutex g_unansweredMutex;
QHash<QString, Unanswered> g_unanswered;

QString controllerKey(JobContext& ctx, int socketIndex, const QString& wire) {
    return QString::number(quintptr(&ctx.link), 16) + QLatin1Char(' ') + QString::number(socketIndex) +
           QLatin1Char(' ') + wire;
}
} // namespace

CardFramesWaitWhole::CardFramesWaitWhole() { ++g_wholeWaits; }
CardFramesWaitWhole::~CardFramesWaitWhole() { --g_wholeWaits; }

QByteArray SendCardFrame(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                         int socketIndex, const TraceMask& mask) {
    if (g_wholeWaits.load() > 0) return SendForAck(ctx, frame, address, timeoutMs, socketIndex, mask);
    const QString wire = wireAddress(address);
    const auto acknowledged = [&wire](const QByteArray& input) {
        return !ReadOwnReply(input, wire, ReplyForm::Ack).frame.isEmpty();
    };
    // What came after the frame before had its reply: none of this one's.
    const auto before = [&](const QByteArray& leftover) {
        const OwnReply earlier = ReadOwnReply(leftover, wire, ReplyForm::Ack);
        if (!earlier.frame.isEmpty())
            NameSetAside(ctx, address, {earlier.frame, QStringLiteral("came before its frame went out")});
        for (const SetAside& s : earlier.setAside)
            NameSetAside(ctx, address, {s.bytes, s.why + QStringLiteral(", before its frame went out")});
        return false;
    };
    const QString key = controllerKey(ctx, socketIndex, wire);
    Unanswered before_;
    {
        QMutexLocker l(&g_unansweredMutex);
        before_ = g_unanswered.value(key);
    }
    // Another card's frame had no acknowledgement: what comes until its
    // third wait has passed is set aside, never taken for this frame's. The
    // same frame sent again may take either's: the controller took it.
    if (!before_.frame.isEmpty() && before_.frame != frame) {
        const qint64 now = kva::appClock().monotonicMs();
        const qint64 quiet = before_.sentAt + 3 * before_.waitMs - now;
        // (A clock behind that frame is another run's: nothing of it comes.)
        if (now >= before_.sentAt && quiet > 0) {
            const QByteArray stray = ctx.link.listen(quiet, socketIndex, {}, &ctx);
            const OwnReply r = ReadOwnReply(stray, wire, ReplyForm::Ack);
            if (!r.frame.isEmpty())
                NameSetAside(ctx, address, {r.frame, QStringLiteral("came late, for a frame before")});
            for (const SetAside& s : r.setAside) NameSetAside(ctx, address, s);
        }
    }
    const qint64 sentAt = kva::appClock().monotonicMs();
    const quint64 written = ctx.link.framesWritten();
    const QByteArray came = Connect(ctx).SendQuery(frame, address, timeoutMs, socketIndex, acknowledged, before, mask);
    const OwnReply reply = ReadOwnReply(came, wire, ReplyForm::Ack);
    for (const SetAside& s : reply.setAside) NameSetAside(ctx, address, s);
    // (A frame that did not go out is owed nothing.)
    if (ctx.link.framesWritten() == written) return reply.frame;
    if (!reply.frame.isEmpty() || timeoutMs <= 0) {
        QMutexLocker l(&g_unansweredMutex);
        g_unanswered.remove(key);
        return reply.frame;
    }
    // No acknowledgement within the wait: the controller may still be at
    // work on the frame, and its acknowledgement, coming late, would be
    // read as the next card's, which the controller may never have taken
    // (or refused). The line is listened to (nothing sent) for the frame's
    // wait once more: an acknowledgement then is still this frame's own, as
    // every frame before it at this controller had its own or its two
    // waits. After that none is taken for it. The same frame sent again
    // within three waits of the one before has no second wait: the next
    // send's wait takes a late acknowledgement of either.
    const bool again = before_.frame == frame && sentAt < before_.sentAt + 3 * before_.waitMs;
    const qint64 left = again ? 0 : sentAt + 2 * timeoutMs - kva::appClock().monotonicMs();
    QByteArray own;
    if (left > 0) {
        const QByteArray late = ctx.link.listen(left, socketIndex, acknowledged, &ctx);
        const OwnReply lateReply = ReadOwnReply(late, wire, ReplyForm::Ack);
        for (const SetAside& s : lateReply.setAside) NameSetAside(ctx, address, s);
        own = lateReply.frame;
    }
    QMutexLocker l(&g_unansweredMutex);
    if (own.isEmpty()) g_unanswered.insert(key, {frame, sentAt, timeoutMs});
    else g_unanswered.remove(key);
    return own;
}

QByteArray SendForAckAgain(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex,
                           int sends) {
    QByteArray reply;
    for (int i = 0; i < sends && reply.isEmpty(); ++i) {
        reply = SendForAck(ctx, frame, address, 1000, socketIndex);
        ctx.link.pump();
    }
    return reply;
}

void AppendErrData(const QByteArray& line) {
    const QString month = kva::appClock().now().toString("yyyyMM");
    linktrace::appendLine(kva::sitePath(month + "/errData.log"), line);
}

bool NeedsChannel(JobContext& ctx, const QString& doorNo) {
    const LineKind kind{ctx.link.commMode(), ctx.link.comInterface()};
    // MultiController counts only off the serial port: not read there.
    return channelSelected(kind, kind.commMode != 1 && linkdb::doorInt(doorNo, "MultiController") == 1);
}

bool SelectChannel(JobContext& ctx, const QString& /*address*/, QString& channel, const QString& doorNo,
                   int socketIndex) {
    if (channel.isEmpty()) {
        bool found = false;
        QString err;
        const QSqlRecord r = linkdb::doorRow(doorNo, &found, &err);
        if (!err.isEmpty()) return false;
        if (found && !r.value("Channel").isNull()) channel = r.value("Channel").toString();
    }
    Connect conn(ctx);
    QByteArray reply;
    for (int i = 0; i < 4 && reply.isEmpty(); ++i)
        reply = conn.SendCommand(channel.toLatin1(), QString(), 200, socketIndex);
    if (ctx.link.tcp() && reply.isEmpty()) {
        int count = 0;
        Reconnect(ctx, socketIndex, count);
    }
    if (!reply.isEmpty() && reply.contains(channel.toLatin1())) return true;
    if (!reply.isEmpty()) {
        AppendErrData("Error Message From KCU516-X :" + reply + " :" +
                      kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss").toLatin1());
    }
    return false;
}

bool DoorReachable(JobContext& ctx, const QString& ipPhone) { return ctx.link.tcp() || !OnTcpIp(ipPhone); }

int GetSocketIndex(JobContext& ctx, const QString& ip) {
    static_assert(kRefusedSocket == LinkSession::kRefusedSocket);
    if (!DoorReachable(ctx, ip)) return kRefusedSocket;
    const int found = ctx.link.getSocketIndex(ip);
    // A converter saved at another workstation since the sockets were loaded
    // (a door added there, or moved behind it) gets its element now, as the
    // connect-all would have given it: the door is reached at its next job,
    // not only after a restart. Element 0 keeps serving an address the
    // operator connected alone.
    if (found == 0 && ctx.link.tcp() && OnTcpIp(ip) && ctx.link.socketTag(0).isEmpty())
        return ctx.link.addSocket(ip);
    return found;
}

void ReopenSocket(JobContext& ctx, int socketIndex) { ctx.link.reconnectSocket(socketIndex, true); }

void Reconnect(JobContext& ctx, int socketIndex, int& count) {
    if (ctx.stop.StopFlag.load()) return;
    // A connection kept for answers an older controller still owes stays:
    // they come on it, and on no other.
    if (ctx.link.keptForAnswers(socketIndex)) return;
    if (!ctx.link.reconnectSocket(socketIndex, false)) return;
    ctx.observer.status(2, QStringLiteral("Connected %1 Times").arg(count));
    ++count;
}

void CloseSocket(JobContext& ctx, int socketIndex) {
    if (!ctx.link.tcp()) return;
    if (!ctx.link.socketConnected(socketIndex)) return;
    if (ctx.link.keptForAnswers(socketIndex)) return;
    ctx.link.closeSocket(socketIndex);
    ctx.link.owner().appendTcpLog(ctx.link.socketTag(socketIndex) + GetWord(326));
}

bool ConnectAll(JobContext& ctx) {
    ctx.link.owner().setTcpLinkMode(2);
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT IPAddress FROM IPAddress", {}, &err)) {
        linkdb::reportError("frmConnect.ConnectAll", err);
        return false;
    }
    QStringList tags;
    while (q.next()) tags << (q.value(0).isNull() ? QString() : q.value(0).toString());
    ctx.link.loadSockets(tags);
    for (int j = 1; j < ctx.link.socketCount(); ++j) ctx.link.connectSocket(j, true);
    ctx.link.setSocketTag(0, QString());
    return true;
}

void DisconnectAll(JobContext& ctx) {
    for (int i = 1; i < ctx.link.socketCount(); ++i) {
        ctx.link.closeSocket(i);
        if (!ctx.link.socketConnected(i)) {
            ctx.link.owner().appendTcpLog(GetWord(398));
            ctx.observer.status(3, QString());
        }
    }
}

void ConnectOne(JobContext& ctx, const QString& ip) {
    const int k = ctx.link.getSocketIndex(ip);
    ctx.link.setSocketTag(k, ip);
    ctx.link.connectSocket(k, true);
}

bool ConnectNow(JobContext& ctx) {
    ctx.link.setSocketTag(0, "Connect");
    const bool ok = ConnectAll(ctx);
    // Each connection is let finish before the sockets close again, so the
    // log says whether it was made (or why not) rather than cutting it off
    // half made, as if the controller had not taken it.
    for (const int i : ctx.link.awaitConnects(kConnectWaitMs))
        ctx.link.owner().appendTcpLog(ctx.link.socketTag(i) +
                                      linkWord(kWordNoConnection).arg(kConnectWaitMs / 1000));
    // The log has said how each connection went; the sockets close without a
    // line each, which would read as those controllers lost again.
    for (int i = 1; i < ctx.link.socketCount(); ++i) ctx.link.closeSocket(i);
    ctx.observer.status(3, QString());
    return ok;
}

bool OpenPort(JobContext& ctx, int port, bool tellOperator) {
    QString error;
    // A port that cannot be opened at start-up (often the first port of a
    // machine, not open to a normal user) is noted by the link, not put in a
    // box at every start.
    if (ctx.link.openPort(port, &error, tellOperator)) return true;
    if (tellOperator) ctx.observer.message(GetWord(299) + " " + error, kva::vbOKOnly, QString());
    return false;
}

void Delay(JobContext& ctx, qint64 ms) { ctx.link.wait(ms); }

void WaitReceive(JobContext& ctx, qint64 ms) { ctx.link.wait(ms); }

void Pause(int tenths) { kva::appClock().sleepMs(qint64(qMax(tenths, 0)) * 100); }

void SetRunButtons(JobContext& ctx, bool idle) {
    ctx.observer.runButtons(idle);
    ctx.observer.status(1, idle ? QString() : GetWord(369));
}

} // namespace Module1
} // namespace gm
