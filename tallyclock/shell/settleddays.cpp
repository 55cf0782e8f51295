/*
 * Reads settled days from the database into a result table, turning the stored day and swipe times
 * into display text on the way, and remembers the range of the last settlement in the program's
 * settings. fetchSettledDays is readSettledDays on a worker's connection, with the result handed
 * to a callback. The column positions are fixed in the code, so the SQL has to deliver them in
 * that order.
 */
#include "tallyclock/shell/settleddays.h"

#include "common/schema.h"

#include "platform/db.h"
#include "platform/settings.h"

#include <QDate>
#include <QSqlQuery>

namespace tc {

// "2024-05-01 00:00:00", a Wednesday, becomes "2024/05/01 3". Null stays Null, and text that is no
// date is shown as stored instead of being lost.
QVariant dayWithWeekday(const QVariant& v) {
    if (v.isNull()) return v;
    const QDate d = kva::schema::parseDateText(v).date();
    if (!d.isValid()) return v.toString();
    return d.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + QString::number(d.dayOfWeek());
}

QVariant clockText(const QVariant& v) {
    if (v.isNull()) return v;
    const QString text = v.toString();
    // In "2024-05-01 08:57:00" the time starts at index 11, giving "08:57". Text under 16
    // characters has no complete minute part and is returned whole.
    return text.size() >= 16 ? text.mid(11, 5) : text;
}

bool readSettledDays(QSqlDatabase db, const QString& sql, const QVariantList& values, const QStringList& names,
                     kva::ResultTable* table, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q, sql, values, error)) return false;
    table->setFieldNames(names);
    const int fields = int(names.size());
    kva::ResultPageBuilder page(fields);
    QVector<QVariant> row(fields);
    while (q.next()) {
        for (int i = 0; i < fields; ++i) row[i] = q.value(i);
        // Indexes count from 0: 4 is the day, 6 and 7 the swipes. names must therefore have at
        // least eight entries, as the row is sized by it.
        row[4] = dayWithWeekday(row[4]);
        row[6] = clockText(row[6]);
        row[7] = clockText(row[7]);
        page.addRow(row);
        // Rows go over in pages: 9000 rows make two of 4000 here and one of 1000 after the loop.
        if (page.rowCount() >= 4000) table->append(page.take());
    }
    if (page.rowCount() > 0) table->append(page.take());
    table->setComplete(true);
    return true;
}

kva::QueryHandle fetchSettledDays(const QString& sql, const QVariantList& values, const QStringList& names,
                                  QObject* context, SettledDaysRead then) {
    struct Read {
        std::shared_ptr<kva::ResultTable> table;
        QString error;
    };
    return kva::runQuery(
        [sql, values, names](kva::QueryTask& task) {
            Read r;
            r.table = std::make_shared<kva::ResultTable>();
            // A null table is how the callback learns of a failure; a query that finds no rows
            // still hands over a table.
            if (!readSettledDays(task.db(), sql, values, names, r.table.get(), &r.error)) r.table.reset();
            return r;
        },
        context, [then = std::move(then)](Read r) { then(std::move(r.table), r.error); });
}

namespace {
const QString kSettledApp = QStringLiteral("Tallyclock");
const QString kSettledSection = QStringLiteral("Settlement");
} // namespace

SettledRange lastSettledRange() {
    SettledRange r;
    r.first = QDate::fromString(kva::GetSetting(kSettledApp, kSettledSection, QStringLiteral("LastFirst")), Qt::ISODate);
    r.last = QDate::fromString(kva::GetSetting(kSettledApp, kSettledSection, QStringLiteral("LastLast")), Qt::ISODate);
    // The two dates are stored as separate settings, so a missing, unreadable or reversed pair is
    // possible; it is given back as an empty range, not as half of one.
    return r.isValid() ? r : SettledRange{};
}

void saveLastSettledRange(const SettledRange& range) {
    if (!range.isValid()) return;
    kva::SaveSetting(kSettledApp, kSettledSection, QStringLiteral("LastFirst"), range.first.toString(Qt::ISODate));
    kva::SaveSetting(kSettledApp, kSettledSection, QStringLiteral("LastLast"), range.last.toString(Qt::ISODate));
}

} // namespace tc
