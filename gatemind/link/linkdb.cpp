/*
 * Looks up Door rows by door number; the text and number readers both go through doorRow, so each
 * call runs its own query and a failed one is reported there.
 */
#include "gatemind/link/linkdb.h"

#include "platform/db.h"
#include "gatemind/core/errorhook.h"

#include <QSqlQuery>

namespace gm::linkdb {

QSqlRecord doorRow(const QString& doorNo, bool* found, QString* error) {
    if (found) *found = false;
    // Read for each frame of a job: the statement is prepared once.
    QSqlRecord row;
    bool there = false;
    QString err;
    if (!kva::db::selectFirstCached(kva::db::connection(), QStringLiteral("SELECT * FROM Door WHERE DoorNo = ?"),
                                    {doorNo}, &row, &there, &err)) {
        // A failed query leaves found false just as a missing door does; only the error text tells
        // them apart.
        if (error) *error = err;
        reportError("link / door lookup", err);
        return {};
    }
    if (!there) return {};
    if (found) *found = true;
    return row;
}

QString doorText(const QString& doorNo, const QString& column) {
    const QSqlRecord r = doorRow(doorNo);
    // An empty record yields an invalid QVariant, which also counts as null.
    const QVariant v = r.value(column);
    return v.isNull() ? QString() : v.toString();
}

int doorInt(const QString& doorNo, const QString& column) {
    // " 1 " reads as 1, "1.5" as 0.
    return doorText(doorNo, column).trimmed().toInt();
}

void reportError(const QString& place, const QString& text) { Module1::ReportError(QString(), text, place); }

} // namespace gm::linkdb
