#pragma once
// Reads the command-window jobs share: one row read whole (so no statement
// stays open across the sends that follow), a stored date, and a card at a
// door as the rule of what a controller may hold reads it, before a person
// frame goes.
#include "gatemind/core/cardrights.h"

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

// The card at the door as the database has it (cardrights::lookAt: the
// rule's answer and the rows its person frame is made of). A database that
// cannot be read sends nothing: a red row says so and nullopt comes back.
// A card met in more than one group gets a blue row that names the group
// that counts; a date of the card that names no day goes to the error log,
// naming the card and the text.
std::optional<cardrights::CardAtDoor> LookAtCard(JobContext& ctx, const QString& card, const QString& doorNo,
                                                 const char* place);

} // namespace gm::ViewJobs
