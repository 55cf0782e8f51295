#include "gatemind/commands/viewjobs.h"

#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QDateTime>
#include <QMutex>
#include <exception>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

QMutex g_wordMutex;
QString g_pendingWord;
QString g_timeToSet;

QByteArray text(const QDateTime& t, const char* format) { return t.toString(QString::fromLatin1(format)).toLatin1(); }

// The reply to a frame sent once (1000 ms), the receive buffer emptied first.
QByteArray sendOnce(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex) {
    return Connect(ctx).SendCommand(frame, address, 1000, socketIndex);
}

// Reader type 3 keeps its clock in memory cells: four "MM" writes.
void timeByMemoryCells(JobContext& ctx, const QString& address, int socketIndex, const QString& description,
                       bool quiet, const QDateTime& when, bool fixed) {
    const QByteArray addr = address.toLatin1();
    const QByteArray monthDay = text(when, "MMdd");
    const QByteArray year = text(when, "yyyy");
    // Which cell takes month and day and which the year differs with the
    // time source; month and day always go first.
    const QByteArray items[4] = {"1221000" + QByteArray::number(when.date().dayOfWeek()),
                                 "1222" + text(when, "HHmm"),
                                 (fixed ? "1331" : "1332") + monthDay, (fixed ? "1332" : "1331") + year};
    for (int i = 0; i < 4; ++i) {
        if (ctx.stop.StopFlag.load()) return;
        const QByteArray reply = sendOnce(ctx, "\x06" "MM" + addr + items[i] + "G\r\n", address, socketIndex);
        if (quiet) continue;
        if (i == 1) Module1::AddResult(ctx, GetWord(438) + ":" + description, Module1::ReplyVerdict(reply, false));
        if (i == 3) Module1::AddResult(ctx, GetWord(439) + ":" + description, Module1::ReplyVerdict(reply, false));
    }
}

} // namespace

void Time(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& /*channel*/, bool quiet,
          const ClockRequest& request) {
    try {
        bool found = false;
        const QSqlRecord door = linkdb::doorRow(doorNo, &found);
        const QString description = door.value("Description").toString();
        const QString address = door.value("Address").toString();
        const QByteArray addr = address.toLatin1();
        const int readerType = door.value("ReaderType").toString().trimmed().toInt();
        ctx.readerType = readerType;
        ctx.doorNo = doorNo;

        if (Module1::NeedsChannel(ctx, doorNo)) {
            QString channel;
            if (!Module1::SelectChannel(ctx, address, channel, doorNo, socketIndex)) {
                if (!quiet) Module1::AddResult(ctx, description, Verdict::Failed, QString(), QString(), GetWord(1200));
                return;
            }
        }

        const bool fixed = !request.timeToSet.trimmed().isEmpty();
        QDateTime T;
        if (fixed) {
            T = QDateTime::fromString(request.timeToSet.trimmed(), "yyyy/MM/dd HH:mm:ss");
            if (!T.isValid()) {
                ctx.observer.message(GetWord(299) + " " + request.timeToSet, kva::vbOKOnly, QString());
                return;
            }
        }
        auto when = [&] { return fixed ? T : kva::appClock().now(); };

        if (readerType == 3) {
            timeByMemoryCells(ctx, address, socketIndex, description, quiet, when(), fixed);
            return;
        }

        QByteArray frame;
        const QDateTime t = when();
        if (readerType == 4 && fixed) {
            frame = "\x08" "WP" + addr + QByteArray::number(t.date().dayOfWeek()) + "0" + text(t, "HHmmss") +
                    "GGGGG\r\n";
        } else if (request.checkTime) {
            frame = "\x08" "WS" + addr + QByteArray::number(t.date().dayOfWeek()) + "0" + text(t, "HHmmss") + "G\r\n";
        } else {
            const kva::wire::IPotocol* codec = Module1::FrameBuilder();
            if (!codec) return;  // reported by the frame builder
            frame = codec->clock(address, QString::number(t.date().dayOfWeek()), QString::number(t.time().hour()),
                                 QString::number(t.time().minute()));
        }

        Connect conn(ctx);
        QByteArray reply;
        for (int sends = 0; sends < 4; ++sends) {
            if (reply.contains('T')) break;
            if (!fixed && !addr.isEmpty() && reply.contains(addr)) break;
            if (ctx.stop.StopFlag.load()) return;
            reply = conn.SendCommand(frame, address, 1000, socketIndex);
            if (readerType == 5) break;
        }
        if (!quiet) Module1::AddResult(ctx, GetWord(438) + ":" + description, Module1::ReplyVerdict(reply, false));

        if (readerType == 10) kva::appClock().sleepMs(1000);

        const QByteArray dateFrame = "\x07" "YS" + addr + text(fixed ? T : kva::appClock().now(), "yyMMdd") + "G\r\n";
        if (!fixed && ctx.stop.StopFlag.load()) return;
        reply.clear();
        for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends)
            reply = conn.SendCommand(dateFrame, address, 1000, socketIndex);
        if (!quiet) Module1::AddResult(ctx, GetWord(439) + ":" + description, Module1::ReplyVerdict(reply, false));
    } catch (const std::exception& e) {
        // An address that cannot go into a frame: the job goes on with the next controller.
        ctx.observer.message(GetWord(299) + " " + QString::fromLocal8Bit(e.what()), kva::vbOKOnly, QString());
    }
}

void setPendingWord(const QString& word) {
    QMutexLocker l(&g_wordMutex);
    g_pendingWord = word;
}

QString pendingWord() {
    QMutexLocker l(&g_wordMutex);
    return g_pendingWord;
}

void setTimeToSet(const QString& time) { g_timeToSet = time; }

QString timeToSet() { return g_timeToSet; }

QString takePendingWord() {
    QMutexLocker l(&g_wordMutex);
    return std::exchange(g_pendingWord, QString());
}

} // namespace gm::ViewJobs
