#pragma once
// Compaction of the site database, requested by the database maintenance
// dialog (DI-Roriz\Startup\Compact) and done by the next login dialog.
//
// The database is compacted in place (VACUUM), so the file other programs
// hold open stays the database. Before that the engine copies it (VACUUM
// INTO) to KVA1.db beside it and the copy is checked (PRAGMA
// integrity_check); the copy goes once the compacted database proves sound,
// and stays, with the failure told, when it does not.
#include <QString>

namespace gm {

// The copy made before compaction: "KVA1.db" beside "KVA.db".
QString compactionAsideFile(const QString& databaseFile);

// Compacts databaseFile in place. Other connections (this program's or
// another's) may stay open; one that holds the database busy for longer than
// the busy time-out makes it fail. Puts right what an interrupted run left.
// False with the reason in *error when the database was not compacted; it
// then holds what it held.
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
