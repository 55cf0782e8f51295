#include "gatemind/commands/jobrows.h"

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

QDate dateOf(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = v.toString().trimmed().left(10);
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    return d;
}

} // namespace gm::ViewJobs
