#include "gatemind/commands/elevatorupload.h"

#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/elevatorframes.h"
#include "gatemind/commands/personframes.h"
#include "gatemind/commands/jobrows.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace gm::ViewJobs {

using Module1::GetWord;

namespace {

const OwnWord kWords[] = {
    {kWordFloorGroupGone, "樓層群組 %1 已不存在", "楼层群组 %1 已不存在", "floor group %1 no longer exists"},
};

QString (&text)(const QVariant&) = Module1::StoredText;
bool (&flag)(const QVariant&) = Module1::StoredFlag;

// A CR LF or another control character typed into a PIN would end the frame early.
QString frameText(const QString& s) {
    QString t = s;
    for (QChar& c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return t;
}

QStringList& ticked() {
    static QStringList t;
    return t;
}

} // namespace

QString elevatorWord(int n) { return wordOrOwn(n, kWords); }

QStringList TickedFloorGroups() { return ticked(); }
void setTickedFloorGroups(const QStringList& ids) { ticked() = ids; }

void ElevatorPerson(JobContext& ctx, const PersonEnv& env, const QString& id, const QString& pinIn,
                    const QString& doorNo, int socketIndex, qint64 uploadTimeMs, bool* silent) {
    if (silent) *silent = false;
    const std::optional<cardrights::CardAtDoor> look = LookAtCard(ctx, id, doorNo, "frmView.ElevatorPerson");
    if (!look) return;
    const QSqlRecord& door = look->door;
    const QString description = text(door.value("Description"));
    const QString event = GetWord(327) + ":" + id + ":" + description;
    auto refuse = [&](const QString& why) { Module1::AddResult(ctx, event, Verdict::Failed, doorNo, QString(), why); };

    ElevatorPersonValues v;
    v.address = wireAddress(text(door.value("Address")));
    v.card = id;
    const QString cardDigits = text(door.value("CardDigits")).trimmed();
    bool cardLength = false;
    v.cardDigits = cardDigits.toInt(&cardLength);
    v.readerType = text(door.value("ReaderType")).trimmed().toInt();
    v.dateFlag = text(door.value("Ruzividu")).mid(1, 1) == QLatin1String("1");
    v.pin = pinIn.trimmed().isEmpty() ? env.defaultPin : frameText(pinIn.trimmed());

    if (v.address.trimmed().isEmpty()) {
        refuse(personWord(kWordNoAddress));
        return;
    }
    // A card the database bars at the lift (no right, no floor group, its
    // date passed, no one's card) is deleted there: whatever the lift holds
    // from before, it refuses the card from now on.
    if (look->bar != cardrights::Bar::None) {
        RefuseByDeletion(ctx, id, doorNo, socketIndex, look->barWhy(id));
        return;
    }
    // The floor group and its limits come from the same row: the person's
    // own rights group at this door.
    const QSqlRecord& right = *look->right;
    v.floorGroup = cardrights::floorGroupOf(right);
    // Any card length takes the card number; a door without one has none.
    if (!cardLength) {
        RefuseCardDigits(ctx, event, doorNo, id, cardDigits, "frmView.ElevatorPerson");
        return;
    }
    v.floorGroup = Module1::ZeroPad(v.floorGroup, 2);
    v.limits = flag(right.value("Limits"));
    // A card without a disable date has no end: where the frame must carry
    // a date it goes with the console's "no end", as the rule admits it.
    v.disableDate = look->sentEndDate();
    if (!v.disableDate.isValid()) v.disableDate = Module1::NoEndDate();
    // Behind a hub only after its channel answered: the person waits on the
    // retry list otherwise.
    if (!channelReady(ctx, doorNo, socketIndex, event, id)) {
        if (silent) *silent = true;
        return;
    }

    // The lift may hold the card from the first send on.
    QString err;
    if (!cardrights::mayHold(kva::db::connection(), id, doorNo, &err)) {
        // Not sent: it stays on the retry list, and due where it was.
        linkdb::reportError("frmView.ElevatorPerson / DelCode_Done", err);
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, id, GetWord(299) + err);
        return;
    }
    const QByteArray frame = ElevatorPersonFrame(v);
    // A door without an upload time-out would wait for nothing; it gets the
    // person upload's default.
    const qint64 timeout = uploadTimeMs < 1 ? 3000 : uploadTimeMs;
    const SendOutcome sent = RunSendRule(
        SendRule{4, 2000, 7}, [&] { return Module1::SendCardFrame(ctx, frame, v.address, timeout, socketIndex); },
        [](qint64 ms) { kva::appClock().sleepMs(ms); }, [&] { return ctx.stopped(); });
    if (sent.stopped || ctx.stopped()) return;
    if (silent) *silent = sent.reply.isEmpty();
    Module1::AddResult(ctx, event, sent.reply.contains('G') ? Verdict::Succeed : Verdict::NoResponse, doorNo, id);
}

void ElevatorSet(JobContext& ctx, const QString& id, const QString& uploadCode, const QString& doorNo,
                 int socketIndex) {
    const QSqlRecord door = linkdb::doorRow(doorNo);
    const QString description = text(door.value("Description"));
    const QString address = wireAddress(text(door.value("Address")));
    const QString event = GetWord(1587) + id + ":" + description;
    const QByteArray frame = FloorGroupFrame(address, id, uploadCode, text(door.value("ReaderType")).trimmed().toInt(),
                                             text(door.value("Ruzividu")));
    // Four empty sends would only end in "No Response"; say why instead.
    if (frame.isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(), personWord(kWordNotThisModel));
        return;
    }
    if (address.trimmed().isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(), personWord(kWordNoAddress));
        return;
    }
    if (!channelReady(ctx, doorNo, socketIndex, event)) return;
    const qint64 timeout = ctx.link.commMode() == 1 ? 2000 : 2800;
    QByteArray reply;
    for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends) {
        if (ctx.stopped()) return;
        reply = Module1::SendForAck(ctx, frame, address, timeout, socketIndex);
    }
    if (ctx.stopped()) return;
    Module1::AddResult(ctx, event, Module1::ReplyVerdict(reply, false));
    kva::appClock().sleepMs(2000);
}

void UploadElevatorGroups(JobContext& ctx, const QStringList& groups, const QString& doorNo, int socketIndex) {
    for (const QString& id : groups) {
        if (ctx.stopped()) return;
        const auto row = firstRow("SELECT ID, UploadCode FROM Elevator WHERE ID = ?", {id}, "frmView.UploadElevator");
        if (!row) {
            Module1::AddResult(ctx, GetWord(1587) + id + ":" + linkdb::doorText(doorNo, "Description"),
                               Verdict::Failed, QString(), QString(), elevatorWord(kWordFloorGroupGone).arg(id));
            continue;
        }
        ElevatorSet(ctx, text(row->value(0)), text(row->value(1)), doorNo, socketIndex);
        ctx.link.pump();
        kva::appClock().sleepMs(1);
    }
}

void ReleaseFloor(JobContext& ctx, const QString& doorNo, int floor) {
    const QSqlRecord door = linkdb::doorRow(doorNo);
    const QString address = wireAddress(text(door.value("Address")));
    const int readerType = text(door.value("ReaderType")).trimmed().toInt();
    const QString event = GetWord(306) + ":" + text(door.value("Description"));
    const int socketIndex = Module1::GetSocketIndex(ctx, text(door.value("IPphone")));
    if (Module1::RefuseDoor(ctx, socketIndex, doorNo, event)) return;
    ctx.readerType = readerType;
    ctx.doorNo = doorNo;
    const QByteArray frame = FloorReleaseFrame(address, floor, text(door.value("Ruzividu")));
    if (address.trimmed().isEmpty()) {
        Module1::AddResult(ctx, event, Verdict::Failed, QString(), QString(), personWord(kWordNoAddress));
        return;
    }
    if (!channelReady(ctx, doorNo, socketIndex, event)) return;
    QByteArray reply;
    for (int sends = 0; sends < 4 && reply.isEmpty(); ++sends) {
        if (ctx.stopped()) return;
        reply = Module1::SendForAck(ctx, frame, address, 1000, socketIndex);
    }
    Module1::AddResult(ctx, event, Module1::ReplyVerdict(reply, readerType == 6));
}

} // namespace gm::ViewJobs
