#include "gatemind/commands/dueuploads.h"

#include "gatemind/commands/personenv.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "platform/db.h"

namespace gm::ViewJobs {

int UploadDueCards(JobContext& ctx) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    const std::optional<QList<cardrights::DoorOfCard>> rows = cardrights::dueUploads(db, &err);
    if (!rows) {
        linkdb::reportError("frmMain.UploadDueCards", err);
        return cardrights::dueCount(db);
    }
    if (rows->isEmpty()) return 0;
    const PersonEnv env = PersonEnv::fromSettings();
    int socket = 0;
    for (const cardrights::DoorOfCard& d : *rows) {
        if (ctx.stopped()) break;
        const int next = Module1::GetSocketIndex(ctx, linkdb::doorText(d.doorNo, "IPphone"));
        if (socket > 0 && next != socket) Module1::CloseSocket(ctx, socket);
        socket = next;
        const QString event = Module1::GetWord(327) + ":" + d.card + ":" + linkdb::doorText(d.doorNo, "Description");
        if (Module1::RefuseDoor(ctx, socket, d.doorNo, event, d.card)) continue;
        EncodeOne(ctx, d.doorNo, socket, d.card, env);
    }
    if (socket > 0) Module1::CloseSocket(ctx, socket);
    const int left = cardrights::dueCount(db);
    const int sent = int(rows->size()) - left;
    QStringList said;
    if (sent > 0) said << cardrights::cardRightsWord(cardrights::kWordDueSent).arg(sent);
    if (left > 0) said << cardrights::cardRightsWord(cardrights::kWordDueLeft).arg(left);
    ctx.observer.status(1, said.join(QStringLiteral("; ")), QString());
    return left;
}

} // namespace gm::ViewJobs
