#include "gatemind/commands/jobrows.h"

#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/linkdb.h"
#include "platform/db.h"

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

QDate dateOf(const QVariant& v) { return Module1::StoredDate(v); }

bool CardMayGo(JobContext& ctx, const QString& event, const QString& doorNo, const QString& card) {
    QString err;
    const std::optional<cardrights::Bar> bar = cardrights::barAt(kva::db::connection(), card, doorNo, &err);
    if (!bar) {
        linkdb::reportError("frmView.CardMayGo", err);
        Module1::AddResult(ctx, event, Verdict::Failed, doorNo, QString(), Module1::GetWord(299) + err);
        return false;
    }
    if (*bar == cardrights::Bar::None) return true;
    Module1::AddResult(ctx, event, Verdict::Complete, doorNo, card,
                       cardrights::cardRightsWord(cardrights::kWordNotSent).arg(cardrights::barText(*bar)));
    return false;
}

} // namespace gm::ViewJobs
