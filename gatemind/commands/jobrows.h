#pragma once
// Reads the command-window jobs share: one row read whole (so no statement
// stays open across the sends that follow), a stored date, and the rule of
// what a controller may hold, read before a person frame goes.
#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <optional>

namespace gm {
struct JobContext;
}

namespace gm::ViewJobs {

// The first row of a bound query on this thread's connection, read whole;
// nullopt when there is none or the query fails (reported under `place`).
std::optional<QSqlRecord> firstRow(const QString& sql, const QVariantList& values, const QString& place);

// A stored date: a date or date-time value, or text as "yyyy-MM-dd" or
// "yyyy/MM/dd" (a time after it ignored); invalid when it is none of these.
QDate dateOf(const QVariant& v);

// Whether `card` may go to the controller of `doorNo`: false, with one
// blue row under `event` that names why, when the database bars the card
// there (the controller would hold it, and admit it once its group's right
// came back or its date check went off). A database that cannot be read
// sends nothing either: a red row says so. The row leaves the card's upload
// retry row for that door; an owed deletion stays.
bool CardMayGo(JobContext& ctx, const QString& event, const QString& doorNo, const QString& card);

} // namespace gm::ViewJobs
