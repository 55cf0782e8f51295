#pragma once
// Settled days (rows of Process) as a clerk reads them in the settlement
// grid, the attendance query and their export: eight columns, the fifth the
// settled day with its weekday (Monday = 1), the last two the first and last
// swipe as "HH:mm". The database only hands over the stored values; the
// texts are made here, so any engine gives the same.
#include "common/resulttable.h"
#include "common/runquery.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

namespace tc {

// A stored day "YYYY-MM-DD..." as "yyyy/MM/dd" and its weekday number.
QVariant dayWithWeekday(const QVariant& stored);
// A stored date and time as its "HH:mm".
QVariant clockText(const QVariant& stored);

// Runs `sql` (eight columns, the day fifth and the two swipes last) and reads
// every row into `table` under `names`, page by page.
bool readSettledDays(QSqlDatabase db, const QString& sql, const QVariantList& values, const QStringList& names,
                     kva::ResultTable* table, QString* error = nullptr);
// The same on a worker with its own connection; `then` runs on the context's
// thread with every row, or with nullptr and the database's description.
using SettledDaysRead = std::function<void(std::shared_ptr<kva::ResultTable> table, const QString& error)>;
kva::QueryHandle fetchSettledDays(const QString& sql, const QVariantList& values, const QStringList& names,
                                  QObject* context, SettledDaysRead then);

// The range the last settlement run covered, kept between runs of the
// program, so the statistics and the query open on it. Both dates invalid
// before the first run.
struct SettledRange {
    QDate first, last;
    bool isValid() const { return first.isValid() && last.isValid() && first <= last; }
};
SettledRange lastSettledRange();
void saveLastSettledRange(const SettledRange& range);

} // namespace tc
