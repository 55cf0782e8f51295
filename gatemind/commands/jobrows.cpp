/*
 * Reads the database for command-window jobs and turns failures into reports, so that callers only
 * test for an empty optional. firstRow reports a failed query to the log alone, while LookAtCard
 * also adds a result row for the operator.
 */
#include "gatemind/commands/jobrows.h"

#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/linkdb.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QSqlQuery>

namespace gm::ViewJobs {

std::optional<QSqlRecord> firstRow(const QString& sql, const QVariantList& values, const QString& place) {
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, sql, values, &err)) {
        linkdb::reportError(place, err);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return q.record();
}

std::optional<cardrights::CardAtDoor> LookAtCard(JobContext& ctx, const QString& card, const QString& doorNo,
                                                 const char* place) {
    QString err;
    const std::optional<cardrights::CardAtDoor> look = cardrights::lookAt(kva::db::connection(), card, doorNo, &err);
    // Built before the failure test because the failure row and the two-groups row both carry it.
    // Without a look there is no door record, so the description is fetched separately.
    const QString event = Module1::GetWord(327) + ":" + card + ":" +
                          (look ? Module1::StoredText(look->door.value("Description")) : linkdb::doorText(doorNo, "Description"));
    if (!look) {
        linkdb::reportError(QString::fromLatin1(place), err);
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, QString(), Module1::GetWord(299) + err);
        return std::nullopt;
    }
    if (look->group.twice())
        Module1::AddResult(ctx, event, Verdict::Complete, doorNo, QString(), cardrights::twoGroupsText(card, look->group));
    if (look->bar == cardrights::Bar::DateUnreadable)
        kva::logError(QString::fromLatin1(place), look->barWhy(card) + " (door " + doorNo + ")");
    // A barred card is returned too: the caller must test bar before using right, as
    // ElevatorPerson does.
    return look;
}

} // namespace gm::ViewJobs
