/*
 * Forces the database's committed records to disk over the shared connection, and turns a refusal
 * into an error report and false.
 */
#include "gatemind/collection/recordsondisk.h"

#include "gatemind/core/errorhook.h"
#include "platform/db.h"

namespace gm::Module1 {

bool RecordsOnDisk(const QString& what) {
    QString err;
    if (kva::db::syncCommits(kva::db::connection(), &err)) return true;
    ReportError(QString(), what + ": stored records not on disk: " + err, "Module1.RecordsOnDisk");
    return false;
}

} // namespace gm::Module1
