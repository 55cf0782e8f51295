#include "gatemind/commands/dueuploads.h"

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

int UploadDueCards(JobContext& ctx, const QStringList& doorNos, const QStringList& cards, bool heldOlderToo) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QHash<QString, qint64> marks;
    std::optional<QList<cardrights::DoorOfCard>> rows = cardrights::dueUploads(db, &err, heldOlderToo, &marks);
    if (!rows) {
        linkdb::reportError("frmMain.UploadDueCards", err);
        return cardrights::dueCount(db);
    }
    const QSet<QString> onlyDoors(doorNos.cbegin(), doorNos.cend()), onlyCards(cards.cbegin(), cards.cend());
    // Door by door (the list comes in door order), each door's cards as a
    // driver sends its persons there.
    QList<QPair<QString, QStringList>> byDoor;
    QList<cardrights::DoorOfCard> sending;
    for (const cardrights::DoorOfCard& d : *rows) {
        if ((!onlyDoors.isEmpty() && !onlyDoors.contains(d.doorNo)) || (!onlyCards.isEmpty() && !onlyCards.contains(d.card)))
            continue;
        if (byDoor.isEmpty() || byDoor.last().first != d.doorNo) byDoor.append({d.doorNo, {}});
        byDoor.last().second << d.card;
        sending << d;
    }
    rows.reset();
    if (byDoor.isEmpty()) return cardrights::dueCount(db);
    const int before = cardrights::dueCount(db);
    const PersonEnv env = PersonEnv::fromSettings();
    int socket = 0;
    // The rows the controllers settle go a chunk at a time.
    std::optional<cardrights::DueSettling> settling(std::in_place, db);
    settling->expect(sending, marks);
    sending.clear();
    for (const auto& [doorNo, doorCards] : byDoor) {
        if (ctx.stopped()) break;
        const int next = Module1::GetSocketIndex(ctx, linkdb::doorText(doorNo, "IPphone"));
        if (socket > 0 && next != socket) Module1::CloseSocket(ctx, socket);
        socket = next;
        const QString description = linkdb::doorText(doorNo, "Description");
        {
            QMutexLocker l(&g_triedMutex);
            g_tried.insert(doorNo, {Module1::DoorAnswered(doorNo), kva::appClock().monotonicMs()});
        }
        if (socket == Module1::kRefusedSocket) {
            // Each card waits on the retry list for a link that reaches the door.
            for (const QString& card : doorCards)
                Module1::RefuseDoor(ctx, socket, doorNo, Module1::GetWord(327) + ":" + card + ":" + description, card);
            continue;
        }
        const int left = EncodeCardsAt(ctx, doorNo, socket, doorCards, env);
        if (left > 0)
            Module1::AddResult(ctx, Module1::GetWord(327) + ":" + description, Verdict::NoResponse, QString(), QString(),
                               cardrights::cardRightsWord(cardrights::kWordDueNotTried).arg(left));
    }
    if (socket > 0) Module1::CloseSocket(ctx, socket);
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

bool DueTriedWithin(const QString& doorNo, qint64 ms) {
    QMutexLocker l(&g_triedMutex);
    const auto it = g_tried.constFind(doorNo);
    return it != g_tried.constEnd() && kva::appClock().monotonicMs() - it->atMs < ms;
}

} // namespace gm::ViewJobs
