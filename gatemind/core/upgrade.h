#pragma once
// The console's schema upgrade. There is no version number: each step probes
// a table or column by name and creates or adds what is missing, so running
// it again on an up-to-date database changes nothing. The table and column
// steps are shared with the attendance program (common/siteupgrade.h). Two
// entry points:
//  - Module1::UpgradeDb, run by the main window's load before any login;
//  - UpgradeAtLogin, run every time the login dialog is activated.
// A base-tables-only database gets every other table, column, unique index
// and seeded row from one run of both.
//
// Seeded accounts come from the settings of application "DI-Roriz", section
// "Seed" (defaults in brackets):
//   FirstUser ("corvane"), FirstPassword ("wumbat"): the all-rights account
//     created in table User when it has no row (stored as its salted digest);
//   PatchUser ("corvane"), PatchPassword ("wumbat"): the row put into an
//     empty PatchSlide with level "admin"; ShiftFlex holds the salted digest
//     of the password (kva::Hash), never the password itself.
#include "common/siteupgrade.h"

#include <QSqlDatabase>
#include <QString>

namespace gm {

using kva::schema::kSeedApp;
using kva::schema::kSeedSection;

// Every step of the login dialog's activation. Each failing step is logged
// (kva::logError) and the next one runs, except the first: when table User
// cannot be read nothing else is done and false is returned with the
// driver's description in *mainError (the dialog shows word 227, "(main):"
// and that text). Language rows are loaded from Language.txt (gm::LoadWord)
// when Lang is empty.
bool UpgradeAtLogin(QString* mainError = nullptr);

// The tables the main loop reads before anyone logs in (the receive windows,
// the door link states), created with the login's definitions when missing,
// so a new site's first ticks find them. Failures are logged; false then.
bool CreateMainLoopTables(const QSqlDatabase& db);

} // namespace gm

namespace gm::Module1 {

// The start-up part: adds Access.in_out when that column is missing, then
// opens the data environment's shared record sets that are closed, without
// reading their rows (see kva::Recordset::OpenDeferred). Failures
// are logged and the remaining steps still run; false (with the first
// failure in *error) when any step failed.
bool UpgradeDb(QString* error = nullptr);

} // namespace gm::Module1
