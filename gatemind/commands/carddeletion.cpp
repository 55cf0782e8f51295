#include "gatemind/commands/carddeletion.h"

#include "gatemind/commands/calendarframes.h"
#include "gatemind/commands/personenv.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QSqlQuery>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {
QString (&text)(const QVariant&) = Module1::StoredText;

const OwnWord kWords[] = {
    {kWordPassesAgain, "未傳送：資料庫又允許此卡號在此通行，不再待刪除", "未传送：数据库又允许此卡号在此通行，不再待删除",
     "not sent: the database lets this card pass here again; its deletion is no longer owed"},
    {kWordWaitsForItsDay, "尚未傳送：此刪除屬於比本機時鐘更晚的日期，到該日才傳送",
     "尚未传送：此删除属于比本机时钟更晚的日期，到该日才传送",
     "not sent yet: this deletion is owed for a later day than this console's clock reads; it goes on that day"},
};
} // namespace

QString deletionWord(int n) { return wordOrOwn(n, kWords); }

JobDoor jobDoor(const QString& doorNo) {
    JobDoor d;
    d.row = linkdb::doorRow(doorNo, &d.found);
    d.address = wireAddress(text(d.row.value("Address")));
    d.description = text(d.row.value("Description"));
    d.readerType = text(d.row.value("ReaderType")).trimmed().toInt();
    return d;
}

bool channelReady(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& event, const QString& card) {
    if (!Module1::NeedsChannel(ctx, doorNo)) return true;
    QString channel;
    if (Module1::SelectChannel(ctx, QString(), channel, doorNo, socketIndex)) return true;
    Module1::AddResult(ctx, event, Verdict::Failed, doorNo, card, GetWord(1200));
    return false;
}

void keepDeletion(JobContext& ctx, const QString& card, const QString& doorNo, bool failed, bool tried) {
    QString err;
    const QSqlDatabase db = kva::db::connection();
    const bool ok = failed ? cardrights::stillOwed(db, card, doorNo, &err, tried)
                           : cardrights::deletionConfirmed(db, card, doorNo, &err);
    if (!ok) {
        linkdb::reportError("frmView.DelCode / DelCode_Temp", err);
        ctx.observer.message(GetWord(209) + "\r" + err, kva::vbExclamation, QString());
    }
}

namespace {
// How a deletion frame went: sent (with the verdict of its reply), or not,
// and why (the row that says so is written).
enum class DeletionGone { Sent, NoAddress, Refused, NoChannel, Stopped };
struct DeletionSend {
    DeletionGone gone = DeletionGone::Stopped;
    Verdict verdict = Verdict::NoResponse;
};
// The deletion frame of `card` at one controller: up to four sends until
// its own acknowledgement holds "T" (whatever else comes is no answer of
// it). `retryId` goes on the rows that say nothing was sent.
DeletionSend sendDeletion(JobContext& ctx, const JobDoor& d, const QString& card, const QString& pin,
                          const QString& doorNo, int socketIndex, const QString& event, const QString& retryId) {
    DeletionSend out;
    if (d.address.trimmed().isEmpty()) {
        // Nothing can reach it: a frame without an address would go to
        // whichever controller reads it as its own.
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, QString(), personWord(kWordNoAddress));
        out.gone = DeletionGone::NoAddress;
        return out;
    }
    if (socketIndex == Module1::kRefusedSocket) {
        Module1::RefuseDoor(ctx, socketIndex, doorNo, event, retryId);
        out.gone = DeletionGone::Refused;
        return out;
    }
    ctx.readerType = d.readerType;
    if (!channelReady(ctx, doorNo, socketIndex, event, retryId)) {
        out.gone = DeletionGone::NoChannel;
        return out;
    }
    const int digits = text(d.row.value("CardDigits")).trimmed().toInt();
    const QByteArray frame = DeletionFrame(d.address, card, pin, digits);
    const qint64 timeout = ctx.link.commMode() == 1 ? 2000 : 2800;
    QByteArray reply;
    for (int sends = 0; sends < 4 && !reply.contains('T'); ++sends) {
        if (ctx.stopped()) return out;
        reply = Module1::SendCardFrame(ctx, frame, d.address, timeout, socketIndex);
    }
    if (ctx.stopped()) return out;
    out.gone = DeletionGone::Sent;
    out.verdict = Module1::ReplyVerdict(reply, false);
    return out;
}

QString employeePin(const QString& card) {
    QSqlQuery q(kva::db::connection());
    if (kva::db::exec(q, "SELECT \"Password\" FROM Employee WHERE ID = ?", {card}) && q.next())
        return text(q.value(0)).trimmed();
    return QString();
}
} // namespace

Deleted DelCode(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex) {
    const QString pin = employeePin(card);
    const JobDoor d = jobDoor(doorNo);
    const QString event = GetWord(1313) + ":" + card + ":" + d.description;
    const DeletionSend s = sendDeletion(ctx, d, card, pin, doorNo, socketIndex, event, QString());
    switch (s.gone) {
    case DeletionGone::NoAddress: return Deleted::NoAnswer;
    case DeletionGone::Stopped: return Deleted::Stopped;
    // A door the link kind in force does not reach, or whose hub channel did
    // not answer: the deletion is owed to it until it goes out.
    case DeletionGone::Refused:
    case DeletionGone::NoChannel: keepDeletion(ctx, card, doorNo, true); return Deleted::NoAnswer;
    case DeletionGone::Sent: break;
    }
    keepDeletion(ctx, card, doorNo, isFailure(s.verdict));
    Module1::AddResult(ctx, event, s.verdict, doorNo);
    if (!isFailure(s.verdict)) return Deleted::Confirmed;
    return s.verdict == Verdict::NoResponse ? Deleted::NoAnswer : Deleted::Refused;
}

void RefuseByDeletion(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex,
                      const QString& why) {
    const JobDoor d = jobDoor(doorNo);
    const QString event = GetWord(1313) + ":" + card + ":" + d.description;
    const DeletionSend s = sendDeletion(ctx, d, card, employeePin(card), doorNo, socketIndex, event, card);
    switch (s.gone) {
    case DeletionGone::NoAddress: return;  // no frame reaches it: nothing it holds can be changed
    // The controller may hold the card: its deletion is owed there until it
    // confirms one, whatever becomes of the upload retry list.
    case DeletionGone::Stopped: keepDeletion(ctx, card, doorNo, true, false); return;
    case DeletionGone::Refused:
    case DeletionGone::NoChannel: keepDeletion(ctx, card, doorNo, true, true); return;
    case DeletionGone::Sent: break;
    }
    // Confirmed: a deletion owed there is settled; else it is owed.
    keepDeletion(ctx, card, doorNo, isFailure(s.verdict), true);
    Module1::AddBarredResult(ctx, event, s.verdict, doorNo, card, verdictWord(s.verdict) + " (" + why + ")", why,
                             true);
}

void SayPassesAgain(JobContext& ctx, const QList<cardrights::DoorOfCard>& back) {
    for (const cardrights::DoorOfCard& r : back)
        Module1::AddResult(ctx, GetWord(1313) + ":" + r.card + ":" + linkdb::doorText(r.doorNo, "Description"),
                           Verdict::Complete, r.doorNo, QString(), deletionWord(kWordPassesAgain));
}

std::optional<Deleted> SendOwedDeletion(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex) {
    QString err;
    QList<cardrights::DoorOfCard> back;
    const std::optional<QList<cardrights::Owed>> still =
        cardrights::owed(kva::db::connection(), &err, {card}, doorNo, &back);
    if (!still) {
        linkdb::reportError("frmView.SendOwedDeletions", err);
        return std::nullopt;
    }
    SayPassesAgain(ctx, back);
    if (still->isEmpty()) return std::nullopt;
    // Decided on this console's own day: a deletion owed for a later one
    // stays owed and goes on that day.
    if (still->first().waits) {
        Module1::AddResult(ctx, GetWord(1313) + ":" + card + ":" + linkdb::doorText(doorNo, "Description"),
                           Verdict::Complete, doorNo, QString(), deletionWord(kWordWaitsForItsDay));
        return std::nullopt;
    }
    return DelCode(ctx, card, doorNo, socketIndex);
}

} // namespace gm::ViewJobs
