/*
 * Learns how many records a door's controller can hold and uses that figure to decide when its
 * memory is asked for or cleared. LoadRevNum takes the capacity from the saved setting or through
 * ReadModel, which writes what the controller tells to both the link state and the setting.
 * DoorCapacity looks at the link state alone, so a door not loaded before counts with the
 * fallback. QueryPointers holds the write pointer against that capacity and goes on to
 * RequestRecords or ClearMemory. Queries that can change a capacity or lead to a clear go through
 * askOwn, which takes only the door's own frame.
 */
#include "gatemind/collection/capacity.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/link/ownreply.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

namespace gm::Module1 {

namespace {
constexpr int kFallbackCapacity = 1000;

const OwnWord kWords[] = {
    {kWordVersionNeedsStoredDoor, "%1：請先儲存控制器的位址，才能讀取版本。", "%1：请先保存控制器的地址，才能读取版本。",
     "%1: store the controller with its address first; the version is asked at the stored address."},
};

// The setting is written, read and deleted under this key, so a change here leaves the values
// already saved unfound.
QString revKey(const QString& doorNo) { return "DooRevNum" + doorNo; }

// The memory letter after the first model marker found, in marker order.
bool findMemoryLetter(const QByteArray& reply, QString* letter) {
    for (const char* marker : {"R560", "R710", "R912"}) {
        // The order of the list decides, not the place in the reply: with R710 early and R560
        // later, the letter after R560 is taken.
        const int at = int(reply.indexOf(marker));
        if (at < 0) continue;
        *letter = QString::fromLatin1(reply.mid(at + 4, 1)).trimmed();
        // True even when nothing follows the marker: the letter is then empty and
        // CapacityForLetter gives 1000, which ReadModel stores as a known capacity.
        return true;
    }
    return false;
}

// Unlike askOwn, the first reply that is not empty ends the sends, whatever it holds; judging it
// is left to the caller.
QByteArray ask(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex, int sends) {
    Connect conn(ctx);
    QByteArray reply;
    for (int i = 0; i < sends && reply.isEmpty(); ++i)
        reply = conn.SendCommand(frame, address, 1000, socketIndex);
    return reply;
}

// A query up to four sends of 1000 ms while the door's own reply of the
// form has not come; the wait ends at it. What else came is set aside and
// named. The reply's frame, empty when none came.
QByteArray askOwn(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex,
                  ReplyForm form) {
    const QString own = wireAddress(address);
    const auto ownReply = [&](const QByteArray& came) { return ReadOwnReply(came, own, form); };
    Connect conn(ctx);
    for (int i = 0; i < 4; ++i) {
        const QByteArray came = conn.SendQuery(frame, address, 1000, socketIndex,
                                               [&](const QByteArray& r) { return !ownReply(r).frame.isEmpty(); });
        ctx.link.pump();
        const OwnReply reply = ownReply(came);
        // The wait's test only says when to stop; the bytes are read again here to get the frames
        // set aside, which are named even when the door's own reply came too.
        for (const SetAside& s : reply.setAside) NameSetAside(ctx, address, s);
        if (!reply.frame.isEmpty()) return reply.frame;
    }
    return {};
}

struct DoorFacts {
    bool found = false;
    QString description, address;
    bool holiday = false;
};

DoorFacts doorFacts(const QString& doorNo) {
    DoorFacts f;
    const QSqlRecord r = linkdb::doorRow(doorNo, &f.found);
    if (!f.found) return f;
    f.description = r.value("Description").toString();
    f.address = wireAddress(r.value("Address").toString());
    f.holiday = r.value("Holiday").toString().trimmed().toInt() != 0;
    return f;
}

// The pointer query's and the receive request's common start: the door, its
// channel where the link needs one, the stop test. False: nothing to send.
bool prepareDoor(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex, DoorFacts& f) {
    // Filled before any test, so the caller has the address and the description even when this
    // returns false.
    f = doorFacts(doorNo);
    address = f.address;
    if (address.isEmpty()) return false;
    if (NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!SelectChannel(ctx, address, channel, doorNo, socketIndex)) {
            AddResult(ctx, GetWord(306) + ":" + f.description, Verdict::Failed, QString(), QString(), GetWord(1200));
            return false;
        }
    }
    // Tested after the channel select, so a stop set during it still keeps the command from going
    // out.
    return !ctx.stop.StopFlag.load();
}
} // namespace

QByteArray AskPointers(JobContext& ctx, const QString& address, int socketIndex) {
    // The literal is split because C is a hex digit: written in one piece, \x06C would be read as
    // a single character. The frames with "BC" and "DO" are split for the same reason.
    return askOwn(ctx, "\x06" "CI" + address.toLatin1(), address, socketIndex, ReplyForm::Pointers);
}

std::optional<int> ReplyPointer(const QByteArray& reply, char letter) {
    const qsizetype at = reply.indexOf(letter);
    if (at < 0) return std::nullopt;
    // For a reply holding W00812R00790, 'W' gives 812 and 'R' gives 790.
    const std::optional<qint64> v = WholeNumber(reply.mid(at + 1, 5));
    if (!v || *v < 0) return std::nullopt;
    return int(*v);
}

int CapacityForLetter(const QString& letter) {
    if (letter == "L") return 1000;
    if (letter == "M") return 10000;
    if (letter == "N") return 32000;
    if (letter == "P") return 8000;
    return kFallbackCapacity;
}

int CapacityFromModelReply(const QByteArray& reply) {
    QString letter;
    return findMemoryLetter(reply, &letter) ? CapacityForLetter(letter) : 0;
}

QString ReadModel(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex, bool showVersion) {
    const DoorFacts f = doorFacts(doorNo);
    address = f.address;
    if (address.trimmed().isEmpty()) {
        // Asked for by the operator: a silent button would look like a
        // controller that does not answer.
        if (showVersion)
            ctx.observer.message(capacityWord(kWordVersionNeedsStoredDoor).arg(f.found ? f.description : doorNo),
                                 kva::vbOKOnly | kva::vbExclamation, GetWord(1626));
        return QString();
    }
    if (ctx.stop.StopFlag.load()) return QString();
    const QByteArray reply = askOwn(ctx, "\x06GV" + address.toLatin1(), address, socketIndex, ReplyForm::Model);
    ctx.observer.status(1, GetWord(1708) + f.description + ":" + QString::fromLatin1(reply.mid(7)));
    const int capacity = CapacityFromModelReply(reply);
    // Without a marker both stores keep their old value; forgetting it is left to LoadRevNum.
    if (capacity > 0) {
        ctx.link.setDoorRevNum(doorNo, capacity);
        kva::SaveSetting("DI-Roriz", "DooRevNum", revKey(doorNo), QString::number(capacity));
    }
    if (showVersion) {
        const int t = int(reply.indexOf('T'));
        // The version is the eight characters that start seven places after the first T: with T at
        // 10, those at 17 to 24. Without a T the message still appears, with no version.
        const QString version = t >= 0 ? QString::fromLatin1(reply.mid(t + 7, 8)) : QString();
        ctx.observer.message(GetWord(1628) + ":" + version, kva::vbOKOnly, GetWord(1626));
    }
    return capacity > 0 ? QString::number(capacity) : QString();
}

QString capacityWord(int n) { return wordOrOwn(n, kWords); }

int DoorRevNum(JobContext& ctx, const QString& doorNo) { return ctx.link.doorRevNum(doorNo); }

int DoorCapacity(JobContext& ctx, const QString& doorNo) {
    const int known = ctx.link.doorRevNum(doorNo);
    return known > 0 ? known : kFallbackCapacity;
}

int LoadRevNum(JobContext& ctx, const QString& doorNo, bool useSaved) {
    if (doorNo.isEmpty()) return kFallbackCapacity;
    const int socketIndex = GetSocketIndex(ctx, linkdb::doorText(doorNo, "IPphone"));
    if (useSaved) {
        // A missing setting, or one that is no number, comes out as 0 and leads to the query.
        const int saved = kva::GetSetting("DI-Roriz", "DooRevNum", revKey(doorNo), "0").trimmed().toInt();
        if (saved > 0) {
            ctx.link.setDoorRevNum(doorNo, saved);
        } else {
            QString address;
            ReadModel(ctx, doorNo, address, socketIndex, false);
        }
        return DoorCapacity(ctx, doorNo);
    }
    bool found = false;
    linkdb::doorRow(doorNo, &found);
    if (found) {
        QString address;
        // Empty also when the door has no address or a stop was set, so the old capacity is
        // dropped in those cases too.
        if (ReadModel(ctx, doorNo, address, socketIndex, false).isEmpty()) {
            // The controller was added or changed and did not tell its model:
            // its old capacity may be wrong, so it is asked again next time.
            ctx.link.setDoorRevNum(doorNo, 0);
            // The setting has to go along with the link state, or the next load with useSaved
            // would bring the old capacity back.
            kva::DeleteSetting("DI-Roriz", "DooRevNum", revKey(doorNo));
        }
    }
    ctx.observer.status(1, QString());
    return DoorCapacity(ctx, doorNo);
}

void QueryPointers(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex) {
    DoorFacts f;
    if (!prepareDoor(ctx, doorNo, address, socketIndex, f)) return;
    const QByteArray reply = AskPointers(ctx, address, socketIndex);
    const std::optional<int> W = ReplyPointer(reply, 'W'), R = ReplyPointer(reply, 'R');
    if (W && R) {
        const int w = *W, r = *R;
        const int capacity = DoorCapacity(ctx, doorNo);
        // With a capacity of 1000 the limit is 800: W at 799 can only lead to a request, W at 800
        // with R at 800 to a clear. For 10000 the limit is 8000. The test for 800 below matters
        // only when the capacity is under 1000: at 500, a W of 400 to 799 does nothing.
        if (capacity * 0.8 > w) {
            // RequestRecords prepares the door again, channel select included, and adds its own
            // row ahead of the one below.
            if (r > w) RequestRecords(ctx, doorNo, address, socketIndex);
        } else if (w >= 800) {
            // A memory is cleared only when every record in it has been
            // read; records still waiting are fetched first.
            if (r == w) ClearMemory(ctx, address, QString(), socketIndex, false);
            else RequestRecords(ctx, doorNo, address, socketIndex);
        }
    }
    // The row judges the pointer reply alone; a clear made above leaves no row, as it is called
    // with showResult false.
    AddResult(ctx, GetWord(306) + ":" + f.description, ReplyVerdict(reply, f.holiday));
}

// Neither the pointers nor the hub channel are looked at here: the caller must have made sure that
// every record was read and that the channel is selected, as QueryPointers does.
void ClearMemory(JobContext& ctx, const QString& address, const QString& label, int socketIndex, bool showResult) {
    // What the clear wipes was stored: it goes to disk first.
    if (!RecordsOnDisk("controller " + address + ": memory not cleared")) {
        if (showResult) AddResult(ctx, GetWord(345) + label, Verdict::Failed);
        return;
    }
    const QByteArray frame = "\x07" "BC" + address.toLatin1() + "RAAAAAG\r\n";
    const QByteArray reply = SendForAckAgain(ctx, frame, address, socketIndex, 3);
    if (showResult) AddResult(ctx, GetWord(345) + label, ReplyVerdict(reply, false));
}

void RequestRecords(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex) {
    DoorFacts f;
    if (!prepareDoor(ctx, doorNo, address, socketIndex, f)) return;
    const QByteArray reply = ask(ctx, "\x05" "DO" + address.toLatin1(), address, socketIndex, 4);
    AddResult(ctx, GetWord(306) + ":" + f.description, ReplyVerdict(reply, f.holiday));
}

} // namespace gm::Module1
