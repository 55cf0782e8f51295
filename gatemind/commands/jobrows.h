#pragma once
// Reads the command-window jobs share: one row read whole (so no statement
// stays open across the sends that follow), and a stored date.
#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <optional>

namespace gm::ViewJobs {

// The first row of a bound query on this thread's connection, read whole;
// nullopt when there is none or the query fails (reported under `place`).
std::optional<QSqlRecord> firstRow(const QString& sql, const QVariantList& values, const QString& place);

// A stored date: a date or date-time value, or text as "yyyy-MM-dd" or
// "yyyy/MM/dd" (a time after it ignored); invalid when it is none of these.
QDate dateOf(const QVariant& v);

} // namespace gm::ViewJobs
