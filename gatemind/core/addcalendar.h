#pragma once
// The default personal calendar an imported card gets (table ClassType).
#include <QString>

namespace gm::Module1 {

// Adds to the data environment's rsClassType the default months (see
// kva::calendar::defaultMonth) that calendar ID lacks: a month the table
// already holds for ID, or one still pending in rsClassType, is not added
// again, so a card never gets a month twice.
// NoSave false: every pending row of rsClassType is written in one batch and
// the set is read again. NoSave true: the rows stay pending for the caller's
// own rsClassType.UpdateBatch().
// A failure goes to the error hook (Module1::ReportError); rows added before
// it stay pending.
void AddCalendar(const QString& ID, bool NoSave);

} // namespace gm::Module1
