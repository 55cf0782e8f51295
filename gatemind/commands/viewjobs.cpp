/*
 * Sets and reads the clocks of door controllers, one controller per call, and holds the two values
 * that the clock words pass between parts of the program. Time and GetTime look up the door's row,
 * select its hub channel where one is needed, and send the frames of the builder functions through
 * sendOnce. GetTime passes the replies through ReadTimeReply and ReadDateReply to ClockReading,
 * which makes one text of them. The time comes before the date both when setting and when reading.
 */
#include "gatemind/commands/viewjobs.h"

#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/walltime.h"

#include <QDateTime>
#include <QMutex>
#include <algorithm>
#include <exception>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

// Guards g_pendingWord, which a job on the link thread may leave while the window reads it.
// g_timeToSet is not covered: it belongs to the UI thread, and a job gets its value through
// ClockRequest.
QMutex g_wordMutex;
QString g_pendingWord;
QString g_timeToSet;

QByteArray text(const QDateTime& t, const char* format) { return t.toString(QString::fromLatin1(format)).toLatin1(); }

// The controller's own reply of `form` to a frame sent once (1000 ms), the
// receive buffer emptied first; empty when none came whole (what else came
// is set aside: Module1::SendForOwnReply).
QByteArray sendOnce(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex,
                    ReplyForm form = ReplyForm::Ack) {
    return Module1::SendForOwnReply(ctx, frame, address, form, 1000, socketIndex);
}

// Reader type 3: the four memory writes, each sent once; the time row after
// the second, the date row after the fourth.
void timeByMemoryCells(JobContext& ctx, const QString& address, int socketIndex, const QString& description,
                       bool quiet, const QDateTime& when) {
    const QList<QByteArray> writes = ClockMemoryWrites(address, when);
    for (int i = 0; i < writes.size(); ++i) {
        if (ctx.stop.StopFlag.load()) return;
        const QByteArray reply = sendOnce(ctx, writes[i], address, socketIndex);
        if (quiet) continue;
        // The indexes follow the order of ClockMemoryWrites: 1 is hour and minute, 3 is the year.
        // Changing the order there would put these rows after the wrong writes.
        if (i == 1) Module1::AddResult(ctx, GetWord(438) + ":" + description, Module1::ReplyVerdict(reply, false));
        if (i == 3) Module1::AddResult(ctx, GetWord(439) + ":" + description, Module1::ReplyVerdict(reply, false));
    }
}

// The reply's characters after its first STX, or nothing when fewer than
// eight follow it.
QByteArray afterStx(const QByteArray& reply) {
    // Index 0 of the result is the character after STX. Eight characters cover the callers' reads
    // up to index 7; the seconds at 8 and 9 may still be missing.
    const qsizetype p = reply.indexOf('\x02');
    if (p < 0) return {};
    const QByteArray rest = reply.mid(p + 1);
    return rest.size() > 7 ? rest : QByteArray();
}

bool allDigits(const QByteArray& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QByteArray ClockTimeFrame(int readerType, bool fixed, bool withSeconds, const QString& address,
                          const QDateTime& at) {
    const QByteArray addr = address.toLatin1();
    const QByteArray weekday = QByteArray::number(at.date().dayOfWeek());
    // Wednesday 14:05:09 at address 001 gives BS, WP001, 3, 0, 140509, GGGGG, CR LF; Qt counts
    // weekdays from 1 for Monday to 7 for Sunday. Type 4 without a fixed time falls through to the
    // forms below.
    if (readerType == 4 && fixed) return "\x08" "WP" + addr + weekday + "0" + text(at, "HHmmss") + "GGGGG\r\n";
    if (withSeconds) return "\x08" "WS" + addr + weekday + "0" + text(at, "HHmmss") + "G\r\n";
    const kva::wire::IPotocol* codec = Module1::FrameBuilder();
    if (!codec) return {};
    return codec->clock(address, QString::number(at.date().dayOfWeek()), QString::number(at.time().hour()),
                        QString::number(at.time().minute()));
}

QByteArray ClockDateFrame(const QString& address, const QDate& day) {
    return "\x07" "YS" + address.toLatin1() + day.toString(QStringLiteral("yyMMdd")).toLatin1() + "G\r\n";
}

QList<QByteArray> ClockMemoryWrites(const QString& address, const QDateTime& at) {
    // One pairing of cells whatever the time source: month and day in 1332,
    // the year in 1331, month and day first.
    const QByteArray head = "\x06" "MM" + address.toLatin1();
    // Each item is a four-digit cell number and four digits of data. The weekday is filled up with
    // zeros, so a Wednesday is 12210003, and 14:05 is 12221405.
    const QByteArray items[4] = {"1221000" + QByteArray::number(at.date().dayOfWeek()), "1222" + text(at, "HHmm"),
                                 "1332" + text(at, "MMdd"), "1331" + text(at, "yyyy")};
    QList<QByteArray> out;
    for (const QByteArray& item : items) out << head + item + "G\r\n";
    return out;
}

QByteArray TimeQueryFrame(const QString& address) { return "\x06" "WI" + address.toLatin1(); }

QByteArray DateQueryFrame(const QString& address) { return "\x06" "YI" + address.toLatin1(); }

QString ReadTimeReply(const QByteArray& reply) {
    const QByteArray r = afterStx(reply);
    if (r.isEmpty()) return {};
    // mid() gives fewer characters when the reply is short, so the length tells whether seconds
    // came: abcd140509 after STX reads as 14:05:09, abcd1405 as 14:05. Hour and minute are not
    // checked for digits here; ClockReading turns down what does not parse.
    const QByteArray digits = r.mid(4, 6);
    QString out = QString::fromLatin1(r.mid(4, 2)) + ":" + QString::fromLatin1(r.mid(6, 2));
    if (digits.size() == 6 && allDigits(digits)) out += ":" + QString::fromLatin1(r.mid(8, 2));
    return out;
}

QString ReadDateReply(const QByteArray& reply) {
    const QByteArray r = afterStx(reply);
    if (r.isEmpty()) return {};
    return "20" + QString::fromLatin1(r.mid(2, 2)) + "/" + QString::fromLatin1(r.mid(4, 2)) + "/" +
           QString::fromLatin1(r.mid(6, 2));
}

QString ClockReading(const QString& date, const QString& time) {
    const QString d = date.trimmed(), t = time.trimmed();
    QTime tm;
    if (!t.isEmpty()) {
        // Tried with seconds first, then without, since ReadTimeReply gives either form. A time
        // that fits neither discards a good date as well.
        tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!tm.isValid()) tm = QTime::fromString(t, QStringLiteral("HH:mm"));
        if (!tm.isValid()) return {};
    }
    // tm is still invalid when no time was given, so two empty texts give an empty result. A time
    // alone comes back with seconds: 14:05 becomes 14:05:00.
    if (d.isEmpty()) return tm.isValid() ? tm.toString(QStringLiteral("HH:mm:ss")) : QString();
    const QDate day = QDate::fromString(d, QStringLiteral("yyyy/MM/dd"));
    if (!day.isValid()) return {};
    if (!tm.isValid() || tm == QTime(0, 0)) return day.toString(QStringLiteral("yyyy/MM/dd"));
    return kva::wallTime(day, tm).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

void Time(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& /*channel*/, bool quiet,
          const ClockRequest& request) {
    try {
        bool found = false;
        const QSqlRecord door = linkdb::doorRow(doorNo, &found);
        const QString description = door.value("Description").toString();
        const QString address = wireAddress(door.value("Address").toString());
        const int readerType = door.value("ReaderType").toString().trimmed().toInt();
        ctx.readerType = readerType;
        ctx.doorNo = doorNo;

        // The hub must be switched to this door before a clock frame goes out. When that fails no
        // clock frame is sent, and with quiet set no row is added here.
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
            // A bad text is reported even when quiet is set, and before a clock frame has gone
            // out, so this controller's clock stays as it was.
            T = kva::parseWall(request.timeToSet.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            if (!T.isValid()) {
                kva::logError("frmView.Time", "not a time to set: " + request.timeToSet);
                ctx.observer.message(GetWord(299) + " " + request.timeToSet, kva::vbOKOnly, QString());
                return;
            }
        }
        auto when = [&] { return fixed ? T : kva::appClock().now(); };

        if (readerType == 3) {
            timeByMemoryCells(ctx, address, socketIndex, description, quiet, when());
            return;
        }

        const QByteArray frame = ClockTimeFrame(readerType, fixed, request.checkTime, address, when());
        if (frame.isEmpty()) return;  // reported by the frame builder

        // The replies are the controller's own whole frames: anything else
        // that came is set aside, and the sends go on as if nothing had.
        QByteArray reply;
        // With a fixed time, a reply without a T does not end the sends: an empty first reply and
        // a second one with a T mean two sends. Four replies without one use up the loop, and the
        // last of them is judged.
        for (int sends = 0; sends < 4; ++sends) {
            if (reply.contains('T')) break;
            // With the computer's clock a reply that holds its address ends the sends.
            if (!fixed && !reply.isEmpty()) break;
            if (ctx.stop.StopFlag.load()) return;
            reply = sendOnce(ctx, frame, address, socketIndex);
            if (readerType == 5) break;
        }
        if (!quiet) Module1::AddResult(ctx, GetWord(438) + ":" + description, Module1::ReplyVerdict(reply, false));

        if (readerType == 10) kva::appClock().sleepMs(1000);

        const QByteArray dateFrame = ClockDateFrame(address, (fixed ? T : kva::appClock().now()).date());
        if (!fixed && ctx.stop.StopFlag.load()) return;
        reply.clear();
        // The date goes out even when the time got no answer. Here the first reply ends the sends,
        // with or without a T.
        for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends)
            reply = sendOnce(ctx, dateFrame, address, socketIndex);
        if (!quiet) Module1::AddResult(ctx, GetWord(439) + ":" + description, Module1::ReplyVerdict(reply, false));
    } catch (const std::exception& e) {
        // An address that cannot go into a frame: the job goes on with the next controller.
        kva::logError("frmView.Time", doorNo + ": " + QString::fromLocal8Bit(e.what()));
        ctx.observer.message(GetWord(299) + " " + QString::fromLocal8Bit(e.what()), kva::vbOKOnly, QString());
    }
}

void GetTime(JobContext& ctx, const QString& doorNo, int socketIndex) {
    bool found = false;
    const QSqlRecord door = linkdb::doorRow(doorNo, &found);
    const QString description = door.value("Description").toString();
    const QString address = wireAddress(door.value("Address").toString());
    ctx.doorNo = doorNo;

    if (Module1::NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!Module1::SelectChannel(ctx, address, channel, doorNo, socketIndex)) {
            Module1::AddResult(ctx, description, Verdict::Failed, QString(), QString(), GetWord(1200));
            return;
        }
    }

    // Up to four sends of a query, each waiting its whole second, until the
    // controller's own whole reply of `form` is in (what else came is set
    // aside); false when stopped before a send.
    auto ask = [&](const QByteArray& frame, ReplyForm form, QByteArray& reply) {
        // Both queries share one reply buffer; without the clear, the time's reply would end the
        // date query before its first send.
        reply.clear();
        for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends) {
            if (ctx.stop.StopFlag.load()) return false;
            reply = sendOnce(ctx, frame, address, socketIndex, form);
        }
        return true;
    };
    QByteArray reply;
    // False means stopped. A query left unanswered returns true with an empty reply, so the date
    // is still asked for when the time stayed silent.
    if (!ask(TimeQueryFrame(address), ReplyForm::TimeOfDay, reply)) return;
    const QString time = ReadTimeReply(reply);
    if (!ask(DateQueryFrame(address), ReplyForm::Date, reply)) return;
    const QString date = ReadDateReply(reply);

    // One half can be enough for a row: no time but the date 2024/03/09 logs the date alone.
    const QString reading = ClockReading(date, time);
    const QString event = GetWord(1704) + ":" + description;
    if (reading.isEmpty()) Module1::AddResult(ctx, event, Verdict::NoResponse);
    else Module1::AddResult(ctx, event, Verdict::Succeed, QString(), QString(), GetWord(1705) + reading);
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
    // Reading and clearing happen under one lock, so two callers cannot both get the same word.
    // With none left the result is empty.
    QMutexLocker l(&g_wordMutex);
    return std::exchange(g_pendingWord, QString());
}

} // namespace gm::ViewJobs
