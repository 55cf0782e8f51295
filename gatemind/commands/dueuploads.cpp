#include "gatemind/commands/dueuploads.h"

#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/personenv.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace gm::ViewJobs {

namespace {
struct Tried {
    quint64 answer = 0;  // the door's last answer then (Module1::DoorAnswered)
    qint64 atMs = 0;     // on the clock
};
QMutex g_triedMutex;
QHash<QString, Tried> g_tried;  // by door
} // namespace

bool DueWaitsForAnswer(const QString& doorNo) {
    QMutexLocker l(&g_triedMutex);
    const auto it = g_tried.constFind(doorNo);
    if (it == g_tried.constEnd()) return false;
    return Module1::DoorAnswered(doorNo) <= it->answer ||
           kva::appClock().monotonicMs() - it->atMs < kDueRetryMs;
}

void ForgetDueTries() {
    QMutexLocker l(&g_triedMutex);
    g_tried.clear();
}

namespace {

using ByDoor = QList<QPair<QString, QStringList>>;

// The rows (in door order) of `doorNos` and `cards` only, when given, door
// by door; in *sending (when given) the rows kept.
ByDoor byDoor(const QList<cardrights::DoorOfCard>& rows, const QStringList& doorNos, const QStringList& cards,
              QList<cardrights::DoorOfCard>* sending = nullptr) {
    const QSet<QString> onlyDoors(doorNos.cbegin(), doorNos.cend()), onlyCards(cards.cbegin(), cards.cend());
    ByDoor out;
    for (const cardrights::DoorOfCard& d : rows) {
        if ((!onlyDoors.isEmpty() && !onlyDoors.contains(d.doorNo)) || (!onlyCards.isEmpty() && !onlyCards.contains(d.card)))
            continue;
        if (out.isEmpty() || out.last().first != d.doorNo) out.append({d.doorNo, {}});
        out.last().second << d.card;
        if (sending) *sending << d;
    }
    return out;
}

// A try at the door (DueWaitsForAnswer).
void noteTried(const QString& doorNo) {
    QMutexLocker l(&g_triedMutex);
    g_tried.insert(doorNo, {Module1::DoorAnswered(doorNo), kva::appClock().monotonicMs()});
}

// The doors of the rows that wait for a later day than the clock's (of
// `doorNos` and `cards` only, when given) count as tried: nothing can go
// there before that day or an operator's word, so a door that answers is
// not looked at again before kDueRetryMs.
void noteWaiting(const QList<cardrights::DoorOfCard>& rows, const QStringList& doorNos, const QStringList& cards) {
    for (const auto& [doorNo, doorCards] : byDoor(rows, doorNos, cards)) noteTried(doorNo);
}

// Each door's cards through `work` with the door's socket (the one before
// closed when the door is on another, the last one at the end), the try at
// the door noted first (DueWaitsForAnswer).
void doorByDoor(JobContext& ctx, const ByDoor& doors,
                const std::function<void(const QString& doorNo, int socket, const QStringList& cards)>& work) {
    int socket = 0;
    for (const auto& [doorNo, doorCards] : doors) {
        if (ctx.stopped()) break;
        const int next = Module1::GetSocketIndex(ctx, linkdb::doorText(doorNo, "IPphone"));
        if (socket > 0 && next != socket) Module1::CloseSocket(ctx, socket);
        socket = next;
        noteTried(doorNo);
        work(doorNo, socket, doorCards);
    }
    if (socket > 0) Module1::CloseSocket(ctx, socket);
}

} // namespace

int UploadDueCards(JobContext& ctx, const QStringList& doorNos, const QStringList& cards, bool heldOlderToo) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QHash<QString, qint64> marks;
    QList<cardrights::DoorOfCard> waiting;
    std::optional<QList<cardrights::DoorOfCard>> rows =
        cardrights::dueUploads(db, &err, heldOlderToo, &marks, &waiting);
    if (!rows) {
        linkdb::reportError("frmMain.UploadDueCards", err);
        return cardrights::dueCount(db);
    }
    noteWaiting(waiting, doorNos, cards);
    // Door by door (the list comes in door order), each door's cards as a
    // driver sends its persons there.
    QList<cardrights::DoorOfCard> sending;
    const ByDoor doors = byDoor(*rows, doorNos, cards, &sending);
    rows.reset();
    if (doors.isEmpty()) return cardrights::dueCount(db);
    const int before = cardrights::dueCount(db);
    const PersonEnv env = PersonEnv::fromSettings();
    // The rows the controllers settle go a chunk at a time.
    std::optional<cardrights::DueSettling> settling(std::in_place, db);
    settling->expect(sending, marks);
    sending.clear();
    doorByDoor(ctx, doors, [&](const QString& doorNo, int socket, const QStringList& doorCards) {
        const QString description = linkdb::doorText(doorNo, "Description");
        if (socket == Module1::kRefusedSocket) {
            // Each card waits on the retry list for a link that reaches the door.
            for (const QString& card : doorCards)
                Module1::RefuseDoor(ctx, socket, doorNo, Module1::GetWord(327) + ":" + card + ":" + description, card);
            return;
        }
        const int left = EncodeCardsAt(ctx, doorNo, socket, doorCards, env);
        if (left > 0)
            Module1::AddResult(ctx, Module1::GetWord(327) + ":" + description, Verdict::NoResponse, QString(), QString(),
                               cardrights::cardRightsWord(cardrights::kWordDueNotTried).arg(left));
    });
    if (!settling->flush(&err)) linkdb::reportError("frmMain.UploadDueCards / UploadDue", err);
    settling.reset();
    const int left = cardrights::dueCount(db);
    const int sent = qMax(0, before - left);
    QStringList said;
    if (sent > 0) said << cardrights::cardRightsWord(cardrights::kWordDueSent).arg(sent);
    if (left > 0) said << cardrights::cardRightsWord(cardrights::kWordDueLeft).arg(left);
    ctx.observer.status(1, said.join(QStringLiteral("; ")), QString());
    return left;
}

int SendDueDeletions(JobContext& ctx, const QStringList& doorNos) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QList<cardrights::DoorOfCard> back;
    const std::optional<QList<cardrights::Owed>> owed = cardrights::owed(db, &err, {}, QString(), &back);
    if (!owed) {
        linkdb::reportError("frmMain.SendDueDeletions", err);
        return 0;
    }
    SayPassesAgain(ctx, back);
    QList<cardrights::DoorOfCard> rows, waiting;
    // A deletion owed for a later day than this clock reads waits for it.
    for (const cardrights::Owed& o : *owed) (o.waits ? waiting : rows) << cardrights::DoorOfCard{o.card, o.doorNo};
    noteWaiting(waiting, doorNos, {});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const cardrights::DoorOfCard& a, const cardrights::DoorOfCard& b) { return a.doorNo < b.doorNo; });
    int left = 0;
    doorByDoor(ctx, byDoor(rows, doorNos, {}), [&](const QString& doorNo, int socket, const QStringList& cards) {
        qsizetype i = 0;
        while (i < cards.size() && !ctx.stopped()) {
            const std::optional<Deleted> d = SendOwedDeletion(ctx, cards[i++], doorNo, socket);
            if (!d || *d == Deleted::Confirmed) continue;
            ++left;
            if (*d != Deleted::NoAnswer) continue;
            // A controller that answers nothing gets none of the rest now:
            // they wait for it to answer again.
            const qsizetype rest = cards.size() - i;
            left += int(rest);
            if (rest == 0) break;
            if (!cardrights::deletionsTried(db, doorNo, &err)) linkdb::reportError("frmMain.SendDueDeletions", err);
            Module1::AddResult(ctx, Module1::GetWord(1313) + ":" + linkdb::doorText(doorNo, "Description"),
                               Verdict::NoResponse, QString(), QString(),
                               cardrights::cardRightsWord(cardrights::kWordDeletionsNotTried).arg(rest));
            break;
        }
    });
    return left;
}

void SendDueByThemselves(JobContext& ctx, const QStringList& doorNos) {
    SendDueDeletions(ctx, doorNos);
    // Every upload due goes, whatever an operator answered when it was
    // offered at once: "No" only left it to the console.
    if (!ctx.stopped()) UploadDueCards(ctx, doorNos, {}, true);
}

bool DueTriedWithin(const QString& doorNo, qint64 ms) {
    QMutexLocker l(&g_triedMutex);
    const auto it = g_tried.constFind(doorNo);
    return it != g_tried.constEnd() && kva::appClock().monotonicMs() - it->atMs < ms;
}

} // namespace gm::ViewJobs
