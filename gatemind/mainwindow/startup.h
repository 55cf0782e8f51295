#pragma once
// The start-up steps of the main window that need no screen.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace gm::startup {

// Empties the failed-upload list of the previous run, adds Door.MultiController
// when it is missing, creates the tables the main loop reads and the person
// upload's retry lists (which the login creates too: the console uploads by
// itself before anyone logs in) when missing, and the per-door counters from
// table Door. A fresh database without the other tables is passed over (the
// login's schema upgrade creates them); any other failure is logged and
// start-up goes on.
void prepareDatabase(const QSqlDatabase& db);

// Takes back what the console's record imports and conversions that a crash
// cut had stored (kva::db::takeBackCutJobs), before the collection or
// anything else writes. Each is named in the error log and the text for the
// operator, naming them all, goes to `show` (the start's box); it is
// returned too (empty when there were none). A start that ends before show
// returned names them again next time.
QString takeBackCutImports(const QSqlDatabase& db, const std::function<void(const QString& text)>& show = {});

// The default duty schedule: AutoClass.txt in the site folder (found whatever
// its letter case) is written with its three default rows only when missing.
// Returns true when it was written; a failed write is logged.
bool createDefaultAutoClass();
// The three default rows, each ended by CR LF.
QByteArray defaultAutoClassText();

} // namespace gm::startup
