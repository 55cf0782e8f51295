/*
 * Runs the card inquiry, owed deletion, calendar, card-block and zone commands against
 * controllers. calendarStep turns a command word into a Step, which calls the matching function
 * with the target's door and socket. An upload reads the door row, sends its frames through the
 * retry helpers and adds result rows; a stop request ends it between sends. Card blocks take a
 * longer path: PrepareBlockCards fixes the range and the operator's answer, UploadBlockCards halts
 * at a failed block, and the stop waits in a locked list for TakeBlockStops, after which
 * ResumeBlockCards can go on from it.
 */
#include "gatemind/commands/calendarupload.h"

#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/dueuploads.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

// Callers fill the placeholders by number, so each language must keep the same ones:
// kWordReaderPosition takes the reader number, its description and the stored position, in that
// order.
const OwnWord kWords[] = {
    {kWordHolidayRefused, "不是有效日期，或當月已有六個假日：未傳送", "不是有效日期，或当月已有六个假日：未传送",
     "not a day of the year, or past six holidays in its month: not sent"},
    {kWordBlockRange, "連續卡號範圍不正確：%1", "连续卡号范围不正确：%1",
     "The block range must be two card numbers of the controller's width, the start not after the end, at most "
     "32000 apart: %1"},
    {kWordBlocksNotSent, "未回應，之後的區段未傳送：%1", "未回应，之后的区段未传送：%1",
     "no answer; these blocks were not sent: %1"},
    {kWordZoneRefused, "時區 %1 資料不正確，未傳送：%2", "时区 %1 数据不正确，未传送：%2",
     "time zone %1 is not sent, it holds a faulty value: %2"},
    {kWordDutyFile, "無法讀取 AutoClass.txt：%1", "无法读取 AutoClass.txt：%1", "AutoClass.txt cannot be read: %1"},
    {kWordBlockGoOn, "%1 未回應，是否繼續傳送其餘區段？", "%1 未回应，是否继续传送其余区段？",
     "%1 did not answer. Go on with the blocks left?"},
    {kWordReaderPosition, "讀卡機 %1 %2 的位置「%3」不是 0-3，未傳送", "读卡机 %1 %2 的位置“%3”不是 0-3，未传送",
     "reader %1 %2 has position \"%3\" on its controller, not 0-3: nothing sent"},
};

QString (&text)(const QVariant&) = Module1::StoredText;

bool tcp(JobContext& ctx) { return ctx.link.commMode() == 3; }

// The replies read here are the controller's own acknowledgements
// (Module1::SendForAck): what else comes is no answer of it.

// Up to four sends until the reply holds "T"; reader type 5 takes one.
// False when a stop came before a send.
bool sendUntilT(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs, int socketIndex,
                QByteArray& reply) {
    // Callers reuse one buffer for several frames. Without the clearing, a "T" left from the frame
    // before would end the loop with nothing sent.
    reply.clear();
    for (int sends = 0; sends < 4; ++sends) {
        // Tested ahead of the stop, so a good reply already in hand is still returned as such when
        // a stop arrives meanwhile.
        if (reply.contains('T')) break;
        if (ctx.stopped()) return false;
        reply = Module1::SendForAck(ctx, frame, address, timeoutMs, socketIndex);
        if (ctx.readerType == 5) break;
    }
    // True does not mean answered: after four sends the reply may be empty or lack the "T", and
    // the caller has to judge it.
    return true;
}

// Up to four sends while no reply comes.
bool sendUntilAny(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                  int socketIndex, QByteArray& reply) {
    // Cleared for the same reason as in sendUntilT; here a leftover reply of whatever kind would
    // suppress the send.
    reply.clear();
    for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends) {
        if (ctx.stopped()) return false;
        reply = Module1::SendForAck(ctx, frame, address, timeoutMs, socketIndex);
    }
    return true;
}

QByteArray functionCode(const QString& address, const QString& code) {
    return "\x09" "FE" + address.toLatin1() + Module1::ZeroPad(code, 4).toLatin1() + "G\r\n";
}

// --- blocked cards ---------------------------------------------------------------
struct BlockRange {
    QMutex mutex;
    QString start, end;
};
// The static is built at the first call, and C++ makes that construction safe between threads; the
// mutex guards the two texts after it.
BlockRange& blockRange() {
    static BlockRange r;
    return r;
}

// Filled by noteBlockStop when a block step halts, and by ResumeBlockCards when a resumed door
// halts again; emptied by TakeBlockStops.
struct BlockStops {
    QMutex mutex;
    QList<BlockStop> stops;
};
BlockStops& blockStops() {
    static BlockStops s;
    return s;
}

void noteBlockStop(const BlockStop& stop) {
    QMutexLocker lock(&blockStops().mutex);
    blockStops().stops.append(stop);
}

// A CardDigits value that is no number gives 0. PlanBlocks refuses widths below 5, so such a door
// ends as a refused range and gets no frame.
int cardWidth(const QString& doorNo) { return text(linkdb::doorRow(doorNo).value("CardDigits")).trimmed().toInt(); }

// --- time zones -------------------------------------------------------------------
std::optional<ZoneRow> zoneRow(const QString& code, QString* error) {
    QSqlQuery q(kva::db::connection());
    // A failed query and a zone code without a row both end as nullopt; UploadZone tells them
    // apart by whether the error text is filled.
    if (!kva::db::exec(q, "SELECT * FROM TimeZone WHERE TimeZone = ?", {code}, error) || !q.next())
        return std::nullopt;
    ZoneRow z;
    for (int i = 0; i < 8; ++i) {
        z.times[i] = text(q.value(QStringLiteral("time%1").arg(i + 1))).trimmed();
        z.weeks[i] = text(q.value(QStringLiteral("week%1").arg(i + 1))).trimmed();
    }
    return z;
}

const char* zoneColumn(ZoneKind kind) {
    switch (kind) {
    case ZoneKind::Access: return "TimeZone";
    case ZoneKind::CardMode: return "cardTZ";
    case ZoneKind::FreeAccess: return "FreeAccessTZ";
    }
    return "";
}

int zoneWord(ZoneKind kind) {
    switch (kind) {
    case ZoneKind::Access: return 305;
    case ZoneKind::CardMode: return 1364;
    case ZoneKind::FreeAccess: return 1523;
    }
    return 0;
}

} // namespace

QString calendarWord(int n) { return wordOrOwn(n, kWords); }

// Asks one controller about one card. The width decides both the frame and the place of the
// answer, so a door whose CardDigits is no number gets a message and no frame.
void GatemindSet(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex) {
    const JobDoor d = jobDoor(doorNo);
    bool ok = false;
    const int digits = text(d.row.value("CardDigits")).trimmed().toInt(&ok);
    if (!ok) {
        ctx.observer.message(GetWord(299) + " " + d.description + ": CardDigits \"" +
                                 text(d.row.value("CardDigits")) + "\"",
                             kva::vbCritical, QString());
        return;
    }
    const QString event = GetWord(327) + ":" + card + ":" + d.description;
    if (d.address.trimmed().isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(), personWord(kWordNoAddress));
        return;
    }
    // The answer sits where this controller's model puts it, whichever door
    // the job spoke to before.
    ctx.readerType = d.readerType;
    if (!channelReady(ctx, doorNo, socketIndex, event)) return;
    const QByteArray frame = CardInquiryFrame(d.address, card, digits);
    QByteArray reply;
    // Up to eight sends, ending at the first reply that is not empty, whatever it holds.
    for (int sends = 0; sends < 8 && reply.isEmpty(); ++sends) {
        if (ctx.stopped()) return;
        reply = Module1::SendForOwnReply(ctx, frame, d.address, ReplyForm::CardInquiry, 1500, socketIndex);
    }
    // A stop during the last send must not be written down as a controller that did not respond.
    if (ctx.stopped()) return;
    // '1' is recorded as Succeed. '0', and a reply that is too short or holds another character
    // there, is recorded as Complete with word 1202. Only an empty reply counts as no response.
    const char answer = CardInquiryAnswer(reply, digits, d.readerType);
    if (answer == '1') Module1::AddResult(ctx, event, Verdict::Succeed, QString(), QString(), GetWord(1201));
    else if (answer == '0' || !reply.isEmpty())
        Module1::AddResult(ctx, event, Verdict::Complete, QString(), QString(), GetWord(1202));
    else Module1::AddResult(ctx, event, Verdict::NoResponse);
    kva::appClock().sleepMs(2000);
}

// Works in two ways. With a socket from the caller, each row goes out on that link; with
// socketIndex 0, the function finds the socket of each row's door itself and closes what it used.
void SendOwedDeletions(JobContext& ctx, const QStringList& cards, const QString& doorNo, int socketIndex,
                       bool closeEach) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QList<cardrights::DoorOfCard> back;
    // One call yields both lists: the deletions to send, and in back the cards and doors handed to
    // SayPassesAgain before the first deletion goes out.
    const std::optional<QList<cardrights::Owed>> rows = cardrights::owed(db, &err, cards, doorNo, &back);
    if (!rows) {
        linkdb::reportError("frmView.SendOwedDeletions", err);
        return;
    }
    SayPassesAgain(ctx, back);
    int socket = 0;
    for (const cardrights::Owed& o : *rows) {
        // Leaves the loop rather than the function, so that the socket still open is closed below.
        if (ctx.stopped()) break;
        if (socketIndex != 0) {
            SendOwedDeletion(ctx, o.card, o.doorNo, socketIndex);
            // closeEach counts only on the caller's link, which is closed after each deletion and
            // used again for the next.
            if (closeEach) Module1::CloseSocket(ctx, socketIndex);
            continue;
        }
        const int next = Module1::GetSocketIndex(ctx, linkdb::doorText(o.doorNo, "IPphone"));
        // Neighbouring rows on one socket share it. For sockets 3, 3, 5 the 3 is closed once, when
        // the 5 comes up, and the 5 after the loop.
        if (socket > 0 && next != socket) Module1::CloseSocket(ctx, socket);
        socket = next;
        SendOwedDeletion(ctx, o.card, o.doorNo, socket);
    }
    if (socket > 0) Module1::CloseSocket(ctx, socket);
    // The uploads due there go with them: a controller that holds a card on
    // older terms (another floor group, a zone that lets more), or not at
    // all (a new card number, a door it gained, an enable day it missed),
    // takes the card's terms of now.
    if (!ctx.stopped() && cardrights::dueCount(db) > 0)
        UploadDueCards(ctx, doorNo.isEmpty() ? QStringList() : QStringList{doorNo}, cards, true);
}

void UploadHolidays(JobContext& ctx, const QString& doorNo, int socketIndex) {
    const JobDoor d = jobDoor(doorNo);
    // sendUntilT takes its number of sends from ctx.readerType, so this door's type must be in
    // place before the first frame.
    ctx.readerType = d.readerType;
    const QString event = GetWord(419) + ":" + d.description;
    if (!channelReady(ctx, doorNo, socketIndex, event)) return;

    QByteArray reply;
    // The verdict on "1801" gets its own row and decides nothing further: the holidays go out even
    // when it was not answered. Only a stop ends the upload here.
    if (!sendUntilT(ctx, functionCode(d.address, "1801"), d.address, 800, socketIndex, reply)) return;
    // Whatever the door's Holiday column says, silence is no success.
    Module1::AddResult(ctx, GetWord(523) + ":" + d.description, Module1::ReplyVerdict(reply, false));

    QStringList stored;
    {
        // The block ends the query before the slow sends begin; the holidays are worked on from
        // the list.
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, "SELECT Holiday FROM Holiday", {}, &err)) {
            linkdb::reportError("frmView.UploadHolidays", err);
            Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(), GetWord(299) + err);
            return;
        }
        while (q.next()) stored << text(q.value(0));
    }
    if (stored.isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Complete, QString(), QString(), GetWord(524));
        return;
    }
    const HolidayPlan plan = PlanHolidays(stored);
    // Refused days get their failed rows first and do not hold back the valid ones.
    for (const QString& bad : plan.refused)
        Module1::AddResult(ctx, event + ":" + bad, Verdict::Failed, QString(), QString(),
                           calendarWord(kWordHolidayRefused));
    for (const auto& [mmdd, counter] : plan.send) {
        if (ctx.stopped()) return;
        // Each holiday is sent once, without the repeats that "1801" gets, so one lost reply shows
        // as that day's verdict.
        reply = Module1::SendForAck(ctx, HolidayFrame(d.address, mmdd, counter), d.address, 2500, socketIndex);
        Module1::AddResult(ctx, event + ":" + mmdd, Module1::ReplyVerdict(reply, false));
    }
}

// Reads the whole file before sending, so an unreadable or overlong one leaves the controller
// untouched. Eight frames go out however short the file is: with three lines, the last five frames
// carry empty fields.
void UploadAutoClass(JobContext& ctx, const QString& doorNo, int socketIndex) {
    const JobDoor d = jobDoor(doorNo);
    ctx.readerType = d.readerType;
    QStringList lines;
    {
        QFile f(kva::findSiteFile(QStringLiteral("AutoClass.txt")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ctx.observer.message(GetWord(299) + " " + calendarWord(kWordDutyFile).arg(f.errorString()),
                                 kva::vbCritical, QString());
            return;
        }
        // More than eight lines is not a schedule this controller holds;
        // reading stops there, so a stray file cannot fill the memory.
        while (!f.atEnd()) {
            // A line above the 4096 limit comes back in pieces, and each piece counts as a line
            // towards the eight.
            QString line = QString::fromUtf8(f.readLine(4096));
            while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
            // Met only when a ninth line has been read; a file of exactly eight passes.
            if (lines.size() == 8) {
                ctx.observer.message(GetWord(299) + " " + calendarWord(kWordDutyFile).arg("> 8"), kva::vbCritical,
                                     QString());
                return;
            }
            lines << line;
        }
    }
    while (lines.size() < 8) lines << QString();
    const qint64 timeout = tcp(ctx) ? 2300 : 2000;
    for (const QString& line : lines) {
        QByteArray reply;
        // A stop ends the schedule here, and the rows already sent keep their results.
        if (!sendUntilT(ctx, DutyFrame(d.address, line), d.address, timeout, socketIndex, reply)) return;
        Module1::AddResult(ctx, GetWord(556) + ":" + d.description + GetWord(557) + DutyCode(line),
                           Module1::ReplyVerdict(reply, false));
    }
}

void setBlockCardRange(const QString& start, const QString& end) {
    QMutexLocker lock(&blockRange().mutex);
    blockRange().start = start;
    blockRange().end = end;
}

QString blockCardStart() {
    QMutexLocker lock(&blockRange().mutex);
    return blockRange().start;
}

QString blockCardEnd() {
    QMutexLocker lock(&blockRange().mutex);
    return blockRange().end;
}

// Settles everything about a block run before a controller is touched: the range, whether it fits
// each chosen door, and whether to clear first.
BlockRequest PrepareBlockCards(const ViewRequest& request, const Ask& ask) {
    BlockRequest b;
    // The job works on this copy, so a later setBlockCardRange does not change a run under way.
    b.start = blockCardStart();
    b.end = blockCardEnd();
    QStringList doors;
    if (request.word == QLatin1String("SetBlockCardNo")) doors << request.selectedDoor;
    else
        for (const Controller& k : request.controllers)
            if (k.Use) doors << k.KeyName;
    // Checked before the question: a refused range must not first cost the
    // controller all its persons.
    for (const QString& doorNo : doors) {
        QString why;
        // Planned only to learn whether the range fits this door's card width; UploadBlockCards
        // plans again for the sending.
        if (PlanBlocks(b.start, b.end, cardWidth(doorNo), &why)) continue;
        b.refused = true;
        // Chooses the wording only. 1 to 40000 is too many, as 32001 < 40000; 1 to 32001 is
        // exactly 32000 apart and is not, which matches the limit in PlanBlocks.
        const bool tooMany = b.start.trimmed().toLongLong() + 32000 < b.end.trimmed().toLongLong();
        if (ask) ask(tooMany ? GetWord(1712) : calendarWord(kWordBlockRange).arg(why), kva::vbOKOnly, QString());
        // One door that cannot take the range refuses the request for all the doors.
        return b;
    }
    // Without a way to ask, the request goes back with neither a clear nor a cancel decided here.
    if (doors.isEmpty() || !ask) return b;
    const int answer = ask(GetWord(1713), kva::vbYesNoCancel, QString());
    // Yes clears first, Cancel drops the run, and No leaves both flags false, so the blocks are
    // added to what the controller holds.
    b.cancelled = answer == kva::vbCancel;
    b.clearFirst = answer == kva::vbYes;
    return b;
}

void UploadBlockCards(JobContext& ctx, const QString& doorNo, int socketIndex, const BlockRequest& request,
                      BlockStop* stop) {
    // Reset before the first early return: callers read an empty doorNo as "nothing left to
    // resume".
    if (stop) *stop = {};
    const JobDoor d = jobDoor(doorNo);
    if (!channelReady(ctx, doorNo, socketIndex, d.description)) return;
    QString why;
    // The blocks depend on the door's own card width, so each door gets its own plan.
    const auto blocks = PlanBlocks(request.start, request.end, cardWidth(doorNo), &why);
    if (request.refused || !blocks) {
        Module1::AddResult(ctx, GetWord(1346) + ":" + d.description, Verdict::Failed, QString(), QString(),
                           calendarWord(kWordBlockRange).arg(why));
        return;
    }
    if (request.cancelled) {
        Module1::AddResult(ctx, GetWord(1346), Verdict::Complete, QString(), QString(), GetWord(113));
        return;
    }
    if (d.address.trimmed().isEmpty()) {
        Module1::AddResult(ctx, GetWord(1346) + ":" + d.description, Verdict::Failed, QString(), QString(),
                           personWord(kWordNoAddress));
        return;
    }
    QByteArray reply;
    // The clear belongs before block 0 only. In a resumed run it would wipe the blocks already
    // stored.
    if (request.clearFirst && request.firstBlock == 0) {
        if (!sendUntilAny(ctx, "\x09" "FE" + d.address.toLatin1() + "0000G\r\n", d.address, 1000, socketIndex, reply))
            return;
        Module1::AddResult(ctx, GetWord(542), Module1::ReplyVerdict(reply, false));
    }
    // If firstBlock lies past the last block, the loop does not run, and this start value keeps
    // the closing Succeed row from being written.
    Verdict last = Verdict::NoResponse;
    for (int n = request.firstBlock; n < blocks->size(); ++n) {
        const CardBlock& k = blocks->at(n);
        if (!sendUntilAny(ctx, BlockFrame(d.address, k), d.address, 1000, socketIndex, reply)) return;
        last = Module1::ReplyVerdict(reply, false);
        const QString event = GetWord(1346) + ":" + d.description + ":" + BlockText(k);
        if (isFailure(last)) {
            // A block the controller may not have taken: the next one waits
            // for the operator rather than going out on a guess.
            QStringList left;
            // Starts at the failed block itself: if the third of four fails, the row names the
            // third and the fourth.
            for (int m = n; m < blocks->size(); ++m) left << BlockText(blocks->at(m));
            Module1::AddResult(ctx, event, last, QString(), QString(),
                               verdictWord(last) + "," + calendarWord(kWordBlocksNotSent).arg(left.join(", ")));
            // Resuming repeats the failed block, since it is unknown whether the controller took
            // it.
            if (stop) *stop = {doorNo, n};
            return;
        }
        Module1::AddResult(ctx, event, last, QString(), QString(), verdictWord(last) + "," + GetWord(1711));
        // Gives the controller the time PlanBlocks worked out for storing this block before the
        // next frame arrives.
        if (k.waitMs > 0) Module1::Delay(ctx, k.waitMs);
    }
    if (last == Verdict::Succeed) Module1::AddResult(ctx, GetWord(1346), Verdict::Succeed);
}

QList<BlockStop> TakeBlockStops() {
    QMutexLocker lock(&blockStops().mutex);
    // Taking and emptying happen under one lock, so a stop is handed out once and one noted
    // meanwhile is not lost.
    return std::exchange(blockStops().stops, {});
}

// The request is a copy, so the changes made here do not reach the caller's own.
void ResumeBlockCards(JobContext& ctx, BlockRequest request, const BlockStop& stop) {
    request.clearFirst = false;
    request.firstBlock = stop.nextBlock;
    const int socket = Module1::GetSocketIndex(ctx, linkdb::doorText(stop.doorNo, "IPphone"));
    if (Module1::RefuseDoor(ctx, socket, stop.doorNo,
                            GetWord(1346) + ":" + linkdb::doorText(stop.doorNo, "Description")))
        return;
    BlockStop again;
    UploadBlockCards(ctx, stop.doorNo, socket, request, &again);
    // The door may halt again, at the same block or a later one; the new stop goes back to the
    // list and can be resumed in turn.
    if (!again.doorNo.isEmpty()) noteBlockStop(again);
    if (socket > 0) Module1::CloseSocket(ctx, socket);
}

// Sends the eight periods of one zone. The zone code comes from the door row, or from the Reader
// table for free access with a reader number. Whatever can be refused is refused before the first
// frame.
void UploadZone(JobContext& ctx, ZoneKind kind, const QString& doorNo, int socketIndex, QString& missing,
                const QString& rdsNo) {
    const JobDoor d = jobDoor(doorNo);
    ctx.readerType = d.readerType;
    QString code, description = d.description, storedPosition;
    // -2 stands for the controller itself, 0 to 3 for a reader's position, and -1 for a stored
    // position that is unusable.
    int position = -2;
    if (kind == ZoneKind::FreeAccess && !rdsNo.isEmpty()) {
        QSqlQuery q(kva::db::connection());
        if (kva::db::exec(q, "SELECT FreeAccessTZ, Address, Description FROM Reader WHERE RdsNo = ?", {rdsNo}) &&
            q.next()) {
            code = text(q.value(0)).trimmed();
            storedPosition = text(q.value(1)).trimmed();
            bool ok = false;
            position = storedPosition.toInt(&ok);
            if (!ok || position < 0 || position > 3) position = -1;
            description = text(q.value(2));
        }
    } else {
        const QVariant v = d.row.value(zoneColumn(kind));
        // A door without a zone of this kind is gathered in missing for the caller to show; free
        // access reports an empty code by itself further down.
        if (kind != ZoneKind::FreeAccess && d.found && v.isNull()) {
            missing += d.description + "  ";
            return;
        }
        code = text(v).trimmed();
    }
    if (kind == ZoneKind::FreeAccess && code.isEmpty()) {
        ctx.observer.message(description + " " + GetWord(521), kva::vbOKOnly, QString());
        return;
    }
    const QString event = GetWord(zoneWord(kind)) + ":" + d.description;
    // A reader's zones are numbered by its position 0-3 on the controller;
    // any other stored position would send them to zones of no reader.
    if (!rdsNo.isEmpty() && position == -1) {
        Module1::AddResult(ctx, GetWord(zoneWord(kind)) + ":" + description, Verdict::Failed, QString(), QString(),
                           calendarWord(kWordReaderPosition).arg(rdsNo, description, storedPosition));
        return;
    }
    if (rdsNo.isEmpty() && !channelReady(ctx, doorNo, socketIndex, d.description)) return;
    QString err;
    const auto row = zoneRow(code, &err);
    if (!row) {
        if (!err.isEmpty()) linkdb::reportError("frmView.UploadTZ", err);
        return;
    }
    // Checked whole first: a controller never keeps half a zone.
    if (const QString bad = CheckZoneRow(kind, *row); !bad.isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(),
                           calendarWord(kWordZoneRefused).arg(code, bad));
        return;
    }
    const qint64 timeout = tcp(ctx) ? 2300 : 2000;
    for (int n = 1; n <= 8; ++n) {
        const QByteArray frame =
            ZoneFrame(kind, d.address, ZoneNumber(kind, n, position), row->times[n - 1], row->weeks[n - 1]);
        QByteArray reply;
        // A stop in mid zone leaves the periods sent so far in place.
        if (!sendUntilT(ctx, frame, d.address, timeout, socketIndex, reply)) return;
        Module1::AddResult(ctx, event + GetWord(310) + QStringLiteral("%1").arg(n, 2, 10, QChar('0')),
                           reply.contains('G') ? Verdict::Succeed : Verdict::NoResponse);
        // Free access periods are spaced a second apart, on top of the wait for each reply.
        if (kind == ZoneKind::FreeAccess) kva::appClock().sleepMs(1000);
    }
}

// The order matters: "2801" goes first, then the stored row is read and checked whole, then "23",
// then one frame per used slot.
void UploadAlarmTZ(JobContext& ctx, const QString& doorNo, int socketIndex, QString& missing) {
    const JobDoor d = jobDoor(doorNo);
    ctx.readerType = d.readerType;
    const QVariant v = d.row.value("alarmTZ");
    // Only a door that exists and has no alarm zone is listed as missing; nothing is sent to it.
    if (d.found && v.isNull()) {
        missing += d.description + "  ";
        return;
    }
    const QString code = text(v).trimmed();
    if (!channelReady(ctx, doorNo, socketIndex, d.description)) return;
    QByteArray reply;
    // The reply to "2801" gets no row and no verdict; only a stop ends the upload here.
    if (!sendUntilT(ctx, functionCode(d.address, "2801"), d.address, 800, socketIndex, reply)) return;
    QString am, pm;
    {
        QSqlQuery q(kva::db::connection());
        QString err;
        if (!kva::db::exec(q, "SELECT tzData1, tzData2 FROM AlarmTZ WHERE TZno = ?", {code}, &err)) {
            linkdb::reportError("frmView.UploadAlarmTZ", err);
            return;
        }
        if (!q.next()) return;
        am = text(q.value(0));
        pm = text(q.value(1));
    }
    const QString event = GetWord(1522) + ":" + d.description + GetWord(310) + "00";
    QString why;
    const auto cells = AlarmCells(am, pm, &why);
    // One faulty cell in either half refuses the whole table, so no alarm frame goes out from a
    // half-read row.
    if (!cells) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(),
                           calendarWord(kWordZoneRefused).arg(code, why));
        return;
    }
    // "23" goes without its value, as installed controllers have always had it.
    if (!sendUntilT(ctx, functionCode(d.address, "23"), d.address, 800, socketIndex, reply)) return;
    for (const AlarmCell& c : *cells) {
        // The condition groups as (tcp or hour >= 12): 1000 ms for every slot in comm mode 3,
        // otherwise 2000 ms for hours 0 to 11 and 1000 ms from 12 on.
        const qint64 timeout = tcp(ctx) || c.hour >= 12 ? 1000 : 2000;
        if (!sendUntilT(ctx, AlarmFrame(d.address, c.hour, c.slot, c.minute), d.address, timeout, socketIndex, reply))
            return;
        Module1::AddResult(ctx, event, Module1::ReplyVerdict(reply, false));
    }
}

// Each Step adapts one upload to the common signature and takes what it needs from the target and
// the request.
Step calendarStep(const QString& word) {
    const Step inquire = [](JobContext& ctx, const Target& t, StepEnv& env) {
        for (const Module1::PickedCard& c : env.request.persons.ticked) {
            if (ctx.stopped()) return;
            GatemindSet(ctx, c.id, t.doorNo, t.socketIndex);
        }
    };
    // The operator's own pick: every card at every picked controller.
    const Step remove = [](JobContext& ctx, const Target& t, StepEnv&) {
        for (const QString& card : Module1::DelCodeIDs()) {
            if (ctx.stopped()) return;
            DelCode(ctx, card, t.doorNo, t.socketIndex);
            Module1::CloseSocket(ctx, t.socketIndex);
        }
    };
    // The deletions a change left owed for these cards, at each picked
    // controller that owes them.
    const Step owedPicked = [](JobContext& ctx, const Target& t, StepEnv&) {
        const QStringList cards = Module1::DelCodeIDs();
        // An empty list is how owedHere asks for the whole door, so with no card picked the call
        // must be left out, or it would reach beyond the pick.
        if (!cards.isEmpty()) SendOwedDeletions(ctx, cards, t.doorNo, t.socketIndex, true);
    };
    // A changed card number: the old card goes where it is owed, then the
    // person goes out again under the new one, door by door.
    const Step replace = [](JobContext& ctx, const Target& t, StepEnv& env) {
        const QStringList cards = Module1::DelCodeIDs();
        if (!cards.isEmpty()) SendOwedDeletions(ctx, cards, t.doorNo, t.socketIndex);
        // A stop after the deletion leaves the new card unsent at this door.
        if (ctx.stopped()) return;
        const PersonPicks& p = env.request.persons;
        EncodeOne(ctx, t.doorNo, t.socketIndex, p.encodeId, PersonEnv::fromSettings());
    };
    const Step holidays = [](JobContext& ctx, const Target& t, StepEnv&) {
        UploadHolidays(ctx, t.doorNo, t.socketIndex);
    };
    const Step duty = [](JobContext& ctx, const Target& t, StepEnv&) { UploadAutoClass(ctx, t.doorNo, t.socketIndex); };
    const Step blocks = [](JobContext& ctx, const Target& t, StepEnv& env) {
        if (ctx.stopped()) return;
        BlockStop stop;
        UploadBlockCards(ctx, t.doorNo, t.socketIndex, env.request.block, &stop);
        // The step does not wait for the operator: it notes where the door halted and leaves the
        // decision for later.
        if (!stop.doorNo.isEmpty()) noteBlockStop(stop);
    };
    auto zone = [](ZoneKind kind) {
        // The kind is captured by value, as the Step outlives the call that made it. A target with
        // a reader leads UploadZone to that reader's zone.
        return Step([kind](JobContext& ctx, const Target& t, StepEnv& env) {
            UploadZone(ctx, kind, t.doorNo, t.socketIndex, env.missingZones, t.reader);
        });
    };
    const Step alarm = [](JobContext& ctx, const Target& t, StepEnv& env) {
        UploadAlarmTZ(ctx, t.doorNo, t.socketIndex, env.missingZones);
    };
    // Ignores the target and names no card or door, so one run covers whatever is owed anywhere.
    const Step owed = [](JobContext& ctx, const Target&, StepEnv&) { SendOwedDeletions(ctx); };
    const Step owedHere = [](JobContext& ctx, const Target& t, StepEnv&) { SendOwedDeletions(ctx, {}, t.doorNo); };
    const QList<QPair<const char*, Step>> steps = {
        {"DoorInquire", inquire},
        {"DelEncode", remove},
        {"DelOwed", owedPicked},
        {"DelRetry", owed},
        {"DelRetryDoor", owedHere},
        {"ReplaceCard", replace},
        {"SetHoliday", holidays},
        {"SetHolidayAll", holidays},
        {"AutoClass", duty},
        {"SetBlockCardNo", blocks},
        {"BlockID", blocks},
        {"tz", zone(ZoneKind::Access)},
        {"tzAll", zone(ZoneKind::Access)},
        {"cardtz", zone(ZoneKind::CardMode)},
        {"FreeAccesstz", zone(ZoneKind::FreeAccess)},
        {"FreeAccessTZbyReader", zone(ZoneKind::FreeAccess)},
        {"alarmtz", alarm},
    };
    // The match is exact, including case. An unknown word gives an empty Step, which has to be
    // tested before it is run.
    for (const auto& [name, step] : steps)
        if (word == QLatin1String(name)) return step;
    return {};
}

} // namespace gm::ViewJobs
