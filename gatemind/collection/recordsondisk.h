#pragma once
#include <QString>

namespace gm::Module1 {

// Puts every stored record on disk before a controller is told to forget
// records (a memory clear or reset; an older model's next request, which
// drops the record it handed out last): a power failure must not take back
// what no controller holds any more. False, reported to the error hook with
// `what` (what the caller leaves undone), when the disk refused: the caller
// then tells the controller nothing.
bool RecordsOnDisk(const QString& what);

} // namespace gm::Module1
