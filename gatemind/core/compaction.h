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

namespace gm {

// Another thread of this program that holds the site database on
// connections of its own (the controller link): only that thread may close
// them, so it is asked to let go for the compaction and takes them again
// afterwards.
class DatabaseHolder {
public:
    virtual ~DatabaseHolder() = default;
    // Lets go of every connection to the database, once what the thread is
    // doing has ended, and does nothing more with the database until
    // takeBack(). Waits at most maxMs (real time); false with the reason in
    // *why when the thread did not let go in that time.
    virtual bool letGo(int maxMs, QString* why) = 0;
    // The thread goes on, opening its connection again when it needs it.
    virtual void takeBack() = 0;
};

// How long the compaction waits for a holder to let go.
inline constexpr int kLetGoWaitMs = 30000;

} // namespace gm

namespace gm::Module1 {

// The login dialog's compaction: closes this thread's connections (the
// shared connection and the data environment's record sets included), has
// `others` (when given) let go of theirs, compacts the site database and
// lets them take their connections again. A holder that does not let go in
// time leaves the database as it is and the request standing for the next
// log-in. Reports a failure (error log and a box of word 227 with the
// reason), clears the request once a compaction ran, whether it worked or
// not, and opens this thread's connection again. True when it was compacted.
bool MDBcompact(DatabaseHolder* others = nullptr);

} // namespace gm::Module1
