#pragma once
// The operator's word on the runs of an import that a start held (their rows
// kept, see kva::db::takeBackCutJobs), asked before the import runs again.
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace kva {

// Before a run of `road` into `table`: each held run of it is put to the
// operator with its rows. Yes takes them back (a row changed since the start
// held them stays), No keeps them; either way the import may run, and the
// word is written to the error log. Cancel, or a failure (shown), ends here:
// false, and the import is not to run.
bool settleHeldCuts(const QSqlDatabase& db, const QString& road, const QString& table, QWidget* parent = nullptr);

} // namespace kva
