#include "gatemind/link/commandlog.h"

#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QSqlQuery>

namespace gm {

namespace Module1 {

QString KeepRetryList(JobContext& ctx, const QString& doorNo, const QString& id, bool failed, bool refused) {
    QString lastError;
    const QSqlDatabase db = kva::db::connection();
    if (failed) {
        QSqlQuery q(db);
        QString err;
        bool listed = false;
        if (kva::db::exec(q, "SELECT COUNT(*) FROM Upload_Temp WHERE ID = ? AND DoorNo = ?", {id, doorNo}, &err)) {
            listed = q.next() && q.value(0).toInt() > 0;
        } else {
            lastError = err; // an unreadable list counts as "not listed yet"
        }
        q.finish();
        if (!listed) {
            if (kva::db::exec(db, "INSERT INTO Upload_Temp (ID, DoorNo) VALUES (?, ?)", {id, doorNo}, &err))
                ctx.observer.retryList(id, doorNo, true);
            else
                lastError = err;
        }
    } else {
        QSqlQuery q(db);
        QString err;
        if (kva::db::exec(q, "DELETE FROM Upload_Temp WHERE ID = ? AND DoorNo = ?", {id, doorNo}, &err)) {
            if (q.numRowsAffected() > 0) ctx.observer.retryList(id, doorNo, false);
        } else {
            lastError = err;
        }
        // The controller now holds the card as the database has it: a
        // deletion owed there from an earlier loss of rights is void, where
        // the database lets the card pass (anywhere else it stays owed).
        if (!cardrights::uploadTaken(db, id, doorNo, &err, refused)) lastError = err;
    }
    return lastError;
}

namespace {
// The row, about `rowDoor`; with a card the retry list follows the verdict there.
void addRow(JobContext& ctx, const QString& eventText, Verdict verdict, const QString& rowDoor, const QString& id,
            const QString& resultText, const QString& barredWhy = QString(), bool barredSent = false) {
    const bool failed = isFailure(verdict);
    QString lastError;
    // A frame that makes the controller refuse the card, taken, is a
    // refusal it confirmed.
    if (!rowDoor.isEmpty() && !id.isEmpty())
        lastError = KeepRetryList(ctx, rowDoor, id, failed, !barredWhy.isEmpty() && barredSent);
    LogRow row;
    row.event = eventText;
    row.time = kva::appClock().now();
    row.result = resultText.isEmpty() ? verdictWord(verdict) : resultText;
    row.failed = failed;
    row.doorNo = rowDoor;
    row.barredWhy = barredWhy;
    row.barredSent = barredSent;
    ctx.observer.logRow(row);
    if (!lastError.isEmpty()) ctx.observer.message(GetWord(209) + "\r" + lastError, kva::vbExclamation, QString());
}
} // namespace

void AddResult(JobContext& ctx, const QString& eventText, Verdict verdict, const QString& doorNo,
               const QString& id, const QString& resultText) {
    addRow(ctx, eventText, verdict, doorNo, id, resultText);
}

void AddBarredResult(JobContext& ctx, const QString& eventText, Verdict verdict, const QString& doorNo,
                     const QString& id, const QString& resultText, const QString& why, bool sent) {
    addRow(ctx, eventText, verdict, doorNo, id, resultText, why, sent);
}

QString RefusedDoorText() { return linkWord(kWordDoorOnTcp).arg(GetWord(105)); }

bool RefuseDoor(JobContext& ctx, int socketIndex, const QString& doorNo, const QString& event, const QString& id) {
    if (socketIndex != kRefusedSocket) return false;
    QString text = event;
    if (text.isEmpty()) text = linkdb::doorText(doorNo, QStringLiteral("Description"));
    if (text.isEmpty()) text = doorNo;
    addRow(ctx, text, Verdict::Failed, doorNo, id, RefusedDoorText());
    return true;
}

} // namespace Module1

} // namespace gm
