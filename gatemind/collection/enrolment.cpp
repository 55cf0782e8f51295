#include "gatemind/collection/enrolment.h"

#include "common/schema.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/doorlock.h"
#include "gatemind/collection/olderdownload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <cctype>
#include <exception>

namespace gm::Module1 {

namespace {

constexpr int kSilentPollsEnd = 6;

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// Employee and rights row of one card; false when the card was there already.
bool enrol(const QString& card, const QString& pin, QString* error) {
    QSqlDatabase db = kva::db::connection();
    const QString today = kva::schema::dateText(kva::appClock().now().date());
    kva::db::Transaction tx(db);
    const bool known = kva::db::scalar(db, "SELECT COUNT(*) FROM Employee WHERE ID = ?", {card}).toInt() > 0;
    if (!known &&
        !kva::db::exec(db,
                       "INSERT INTO Employee (ID, Password, Name, StartDate, EnableDate, DisableDate)"
                       " VALUES (?, ?, ?, ?, ?, ?)",
                       {card, pin, card, today, today, kva::schema::dateText(QDate(2199, 12, 31))}, error))
        return false;
    if (!cardrights::joinFirstGroup(db, card, nullptr, error)) return false;
    if (!tx.commit(error)) return false;
    return !known;
}

// What one poll brought, told by the address each frame carries: the door's
// own frames (its records and its answer that it holds no more, "T" EOT and
// its address, or an acknowledgement of its own), and the rest: records and
// answers of other controllers on the line (answers: they may be owed to a
// download there), and what is no frame at all.
struct PollReply {
    QByteArray own;
    QList<QByteArray> answers;
    QList<SetAside> aside;
};

PollReply readPollReply(const QByteArray& reply, const QString& address) {
    constexpr char kStx = '\x02';
    const QByteArray own = address.toLatin1();
    const QByteArray noMore("T\x04");
    const auto digits = [](const QByteArray& b) {
        return b.size() == 2 && std::isdigit(uchar(b[0])) && std::isdigit(uchar(b[1]));
    };
    PollReply out;
    const qsizetype n = reply.size();
    // Where the next frame begins after `from`: an STX, or "T" EOT.
    const auto next = [&](qsizetype from) {
        const qsizetype stx = reply.indexOf(kStx, from), t = reply.indexOf(noMore, from);
        return stx < 0 ? (t < 0 ? n : t) : (t < 0 ? stx : qMin(stx, t));
    };
    for (qsizetype i = 0; i < n;) {
        if (reply[i] == '\r' || reply[i] == '\n') {
            ++i;
            continue;
        }
        if (reply.mid(i, 2) == noMore) {
            const QByteArray frame = reply.mid(i, 4);
            if (frame.mid(2) == own) out.own += frame;
            else if (digits(frame.mid(2))) out.answers << frame;
            else out.aside << SetAside{frame, QStringLiteral("cut short")};
            i += frame.size();
            continue;
        }
        if (reply[i] != kStx) {
            const qsizetype end = next(i);
            out.aside << SetAside{reply.mid(i, end - i), QStringLiteral("outside a frame")};
            i = end;
            continue;
        }
        // A frame runs to its line break (the line feeds behind it with it)
        // or to the next frame.
        qsizetype end = i + 1;
        while (end < n && reply[end] != kStx && reply[end] != '\r' && reply[end] != '\n' &&
               reply.mid(end, 2) != noMore)
            ++end;
        while (end < n && (reply[end] == '\r' || reply[end] == '\n')) ++end;
        const QByteArray frame = reply.mid(i, end - i);
        const QByteArray carried = frame.mid(1, 2);
        if (carried == own) out.own += frame;
        else if (digits(carried)) out.answers << frame;
        else out.aside << SetAside{frame, QStringLiteral("not of the form awaited")};
        i = end;
    }
    return out;
}

} // namespace

QString DefaultEnrolPin() { return kva::GetSetting("DI-Roriz", "Startup", "DefaultPin", "7395"); }

EnrolResult AddPersonByCard(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex,
                            int cardLen, const std::atomic<bool>& addCardOn, const SwipeSettings& settings) {
    EnrolResult result;
    bool found = false;
    linkdb::doorRow(doorNo, &found);
    if (!found) return result;
    if (RefuseDoor(ctx, socketIndex, doorNo)) return result;
    // A run stopped before it began asks the controller nothing.
    if (!addCardOn.load() || ctx.stop.StopFlag.load()) return result;
    // What the controller holds from before goes the download's way first:
    // the polls below take every record they read for a card presented. The
    // door's collection lock is held from before that download to the last
    // poll, so no other console's download runs between them (its records
    // would be read here as cards), and none left to another console, nor
    // to a download stopped part-way, is read so either.
    const auto notPolled = [&](const QString& why) {
        ReportError(QString(), QString("door %1: not polled for cards to enrol while %2").arg(doorNo, why),
                    "Module1.AddPersonByCard");
        return result;
    };
    DoorLock enrolling;
    if (!enrolling.take(ctx, settings.files, doorNo))
        return notPolled(QStringLiteral("another console collects it; try again once it has"));
    const QString pin = DefaultEnrolPin();
    const auto take = [&](const QString& card) {
        const QString id = card.rightJustified(8, '0').right(8);
        QString error;
        if (enrol(id, pin, &error)) ++result.added;
        else if (error.isEmpty()) ++result.existing;
        else ReportError(QString(), error, "Module1.AddPersonByCard");
    };
    SwipeContext sc{&ctx, settings};
    {
        // A card presented before the run or during its download comes out
        // of that download: it is this run's to enrol.
        ExpectEnrolmentReads(doorNo);
        auto forget = qScopeGuard([&] { TakeEnrolmentReads(doorNo); });
        CollectDoor(ctx, sc, doorNo);
        for (const QString& card : TakeEnrolmentReads(doorNo)) take(card);
    }
    if (ctx.stop.StopRev.load())
        return notPolled(QStringLiteral("record downloads are stopped: the records its controller holds would be "
                                        "read as cards"));
    if (IsWaitingOnDatabase(doorNo))
        return notPolled(QStringLiteral("a record its controller handed out waits for the database"));
    if (WaitsForUnheardAnswers(doorNo))
        return notPolled(QStringLiteral("requests its controller did not hear a moment ago may still be answered, "
                                        "and the records it holds would be read as cards; try again in a few "
                                        "seconds"));
    if (NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!SelectChannel(ctx, address, channel, doorNo, socketIndex)) return result;
    }
    const kva::wire::IPotocol* codec = FrameBuilder();
    if (!codec) return result;
    QByteArray frame;
    try {
        frame = codec->ReceiverData(address);
    } catch (const std::exception& e) {
        ReportError(QString(), QString::fromLocal8Bit(e.what()), "Module1.AddPersonByCard");
        return result;
    }
    Connect conn(ctx);
    QByteArray last;
    QString kind, card;
    int silent = 0;
    const QString own = wireAddress(address);
    while (!last.contains('T') && silent < kSilentPollsEnd && addCardOn.load() && !ctx.stop.StopFlag.load()) {
        // Only the door's own frames are its reply: another controller's
        // record on the line (another door behind the converter) enrols no
        // one here, and another's "T" ends nothing; they are named, and an
        // answer another door's download may be owed goes to that door.
        PollReply poll = readPollReply(conn.SendCommand(frame, address, 1000, socketIndex, false, true), own);
        for (const QByteArray& a : HandOverAnswers(ctx, doorNo, socketIndex, poll.answers))
            poll.aside << SetAside{a, QStringLiteral("another controller's frame")};
        for (const SetAside& a : std::as_const(poll.aside)) NameSetAside(ctx, own, a);
        last = poll.own;
        ++result.polls;
        ctx.link.pump();
        if (last.isEmpty()) {
            ++silent;
            continue;
        }
        const QString got = EnrolCardOf(last, cardLen, kind);
        if (!got.isEmpty()) card = got;
        if (!allDigits(card)) continue;
        take(card);
    }
    return result;
}

} // namespace gm::Module1
