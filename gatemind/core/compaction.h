#pragma once
// Compaction of the site database, requested by the database maintenance
// dialog (DI-Roriz\Startup\Compact) and done by the next login dialog.
//
// The file is copied compacted (VACUUM INTO) beside itself, the copy is
// checked (PRAGMA integrity_check), the old file is set aside as KVA1.db, the
// copy takes its place, and only when the new file opens is the old one
// deleted. At no point is the only good copy removed; a run interrupted
// half-way is put right by the next one.
#include <QString>

namespace gm {

// The file set aside during compaction: "KVA1.db" beside "KVA.db".
QString compactionAsideFile(const QString& databaseFile);

// Compacts databaseFile. Every connection to it must be closed (a connection
// left open, here or in the other program, makes it refuse: false). Puts
// right what an interrupted run left. False with the reason in *error when
// the database was not compacted; the database is then as it was.
bool CompactDatabase(const QString& databaseFile, QString* error = nullptr);

// Whether a compaction is requested (the setting Compact, read as a Boolean).
bool CompactRequested();
void SetCompactRequested(bool on);

} // namespace gm

namespace gm::Module1 {

// The login dialog's compaction: closes every connection of this process
// (the shared connection and the data environment's record sets included),
// compacts the site database, reports a failure (error log and a box of word
// 227 with the reason), clears the request whether it worked or not, and
// opens this thread's connection again. True when it was compacted.
bool MDBcompact();

} // namespace gm::Module1
