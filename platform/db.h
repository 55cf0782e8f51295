#pragma once
// SQLite through Qt SQL: one connection per thread, WAL, a busy time-out.
// Values are always bound; identifiers go through quoteIdent. SQL stays
// portable (standard types, no SQLite-only functions).
#include <QElapsedTimer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace kva::db {

// The database file every connection of this process opens (default: the
// site folder's KVA.db). Changing it closes nothing already open (call
// closeAll() first) but drops every kept statement (below).
void setDatabasePath(const QString& path);
QString databasePath();

// Creates an empty file at path with exactly `mode` (whatever the umask);
// false when something is there already or it cannot be made. SQLite takes
// an empty file for a new database and gives the side files it makes
// (-wal, -shm, -journal) the database file's mode, so the database and its
// side files stay their owner's. open() makes every new database this way.
bool createDatabaseFile(const QString& path, int mode = 0600);

// How long a statement waits for a lock that another connection holds
// before it fails with "database is locked" (10 s): for the connections
// opened from now on. Tests shorten it.
void setBusyTimeoutMs(int ms);
int busyTimeoutMs();

// This thread's connection to the site database, opened on first use.
QSqlDatabase connection();
// Opens a named connection to any SQLite file with the project's settings.
QSqlDatabase open(const QString& path, const QString& connectionName);
// A connection belongs to the thread that opened it: only that thread may
// use or close it.
// Closes and removes every connection the calling thread opened here (its
// connection() of every generation and the named ones), with their kept
// statements, and those that threads which have ended left open. The
// connections of other running threads stay: such a thread lets go of its
// own (the controller link does through a job of its own).
void closeAll();
// Closes every connection the calling thread opened here and drops their
// kept statements (a thread that ends calls it, and one that lets go of the
// database for a while); the next connection() opens a fresh one.
void closeThreadConnection();
// Tables were changed (columns added): every thread takes a fresh connection
// at its next connection(). A connection opened before the change keeps the
// old table layout and reads the rows of "SELECT *" into too few columns
// (the driver crashes on them). The old connections stay open for queries
// still running on them; their thread's closeThreadConnection() or
// closeAll() ends them.
void schemaChanged();

// "name" with embedded quotes doubled.
QString quoteIdent(const QString& name);

// "?, ?, ?": the marks for n bound values.
QString placeholders(qsizetype n);
// Texts as values to bind.
QVariantList asValues(const QStringList& texts);

// Catalogue probes, by name, case-insensitively.
bool tableExists(const QSqlDatabase& db, const QString& table);
bool columnExists(const QSqlDatabase& db, const QString& table, const QString& column);
QStringList columnNames(const QSqlDatabase& db, const QString& table);

// Prepares and runs sql with positional values. On failure returns false and
// fills *error (when given) with the driver's text.
bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
// The first column of the first row, or def when there is no row or it fails
// (then *error, when given, says why; the connection's lastError() does not).
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
                const QVariant& def = QVariant(), QString* error = nullptr);

// Kept statements: the same SQL run again and again on one connection (a
// swipe's look-ups and inserts) is prepared once and kept, keyed by the
// connection's name and the SQL text, and only bound and run afterwards.
// A SELECT is read to its end and reset at once, so a kept statement never
// holds a read open. The statements of a connection are dropped when it is
// closed (closeThreadConnection, closeAll, open with another file) and all
// of them when the database path changes. For fixed SQL texts only: at most
// kMaxKept per connection (beyond that the connection's are dropped and
// prepared afresh).
inline constexpr int kMaxKept = 64;
// Binds `value` at `index` of a statement prepared once and run again,
// unless the very same value (its type, its nullness, its text or bits) is
// bound there from the run before: Qt's bookkeeping of a value bound by
// position costs more than a short insert's own step, and what the driver
// binds at the next exec is the same either way.
void bindChanged(QSqlQuery& q, int index, const QVariant& value);
// Whether binding `value` where `bound` is bound binds the very same thing
// (the rule bindChanged follows), for a caller that keeps what it bound.
bool bindsSame(const QVariant& bound, const QVariant& value);

bool execCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
                QString* error = nullptr, int* rowsAffected = nullptr);
// execCached with values that lie where the caller made them (a swipe's row
// on the stack): bound from there, with no list made of them. *insertedId
// (when given): the key of the row an INSERT added (its counter).
bool execCachedIn(const QSqlDatabase& db, const QString& sql, std::span<const QVariant> values,
                  QString* error = nullptr, int* rowsAffected = nullptr, QVariant* insertedId = nullptr);
bool selectRowsCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                      QList<QSqlRecord>* rows, QString* error = nullptr);
// selectRowsCached with each row's first `columns` values by position, for
// a look-up made once per swipe that reads every row it finds.
bool selectValueRowsCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                           QList<QVariantList>* rows, QString* error = nullptr);
bool selectFirstCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QSqlRecord* row,
                       bool* found, QString* error = nullptr);
// The first row's first `columns` values, without the record of field names
// selectFirstCached builds (for look-ups made once per swipe).
bool selectValuesCached(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                        QVariantList* row, bool* found, QString* error = nullptr);
// Kept statements of one connection (empty name: of all).
int cachedStatementCount(const QString& connectionName = QString());

// A SELECT read to its end: every row, then the statement is finished, so
// the connection keeps no read (and no snapshot of the database) open after
// the call. A read left open while the same connection later writes makes
// that write fail as soon as another connection has committed ("database
// is locked", not retried by the busy time-out).
bool selectRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QList<QSqlRecord>* rows,
                QString* error = nullptr);
// The first row only (found false when there is none), statement finished.
bool selectFirst(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QSqlRecord* row,
                 bool* found, QString* error = nullptr);

// The statements of this connection that are still reading (stepped but
// not finished), as their SQL. Empty when none, or when the engine cannot
// tell.
QStringList openReads(const QSqlDatabase& db);
// The same for this thread's connection, without opening one.
QStringList openReadsOfThread();

// The failure was the engine's "busy"/"locked": another connection held the
// database for longer than the busy time-out, or this connection's snapshot
// was stale. Worth one more try once nothing is held open.
bool isBusy(const QSqlError& error);
bool isBusyText(const QString& error);

// Puts every transaction committed so far on the database file on disk
// (the write-ahead log synced; with synchronous=NORMAL a commit reaches the
// disk only at the next checkpoint, so a power failure can take the last
// ones back). For the moment before a peer is told to forget what those
// commits hold. True when there was nothing to sync (no log: nothing is
// waiting in it). False with *error when the disk refused.
bool syncCommits(const QSqlDatabase& db, QString* error = nullptr);

// Watches the database layer on every thread, for tests that must place a
// write, a commit or a sync among other events. Write and Commit are told
// before the statement runs, so a watcher may throw there to stop the caller
// as a process killed at that instruction would stop (an open transaction
// is then rolled back); Synced after a sync succeeded. Rollbacks are not
// told. An empty function stops the watching.
enum class Event { Write, Commit, Synced };
using Observer = std::function<void(Event, const QString& sql)>;
void setObserver(Observer observer);

// How a transaction waits for the write lock that another connection holds.
// maxMs 0: the busy time-out once, as a plain Transaction waits.
// Otherwise it goes on trying until about maxMs have gone by, in short tries
// of tryMs each (at most the busy time-out; early in a wait the engine looks
// at the lock every few milliseconds, so a lock let go for a moment between
// another job's chunks is taken), and asks stop between tries: true ends
// the wait (stop may let the caller's events run).
struct LockWait {
    qint64 maxMs = 0;
    int tryMs = 100;
    std::function<bool()> stop;
    // One short try and no more.
    static LockWait once() { return {1, 1, {}}; }
};

// Scoped transaction: rolls back unless commit() succeeded.
// The rule: a transaction that writes takes the write lock at its start.
// Write, the default, waits out other writers within the busy time-out (or
// as a LockWait says) before it reads or writes anything, so what it reads
// is the latest data and no other connection can commit between its reads
// and its writes. (A transaction that took the lock only at its first write
// would read a snapshot that another connection's commit, a swipe stored by
// collection, makes stale, and that write would fail at once, whatever the
// busy time-out: there is no such mode.)
// Snapshot is for reads only (an export reading page by page): every read in
// it sees the database as it stood at the first one, and it keeps no writer
// waiting. A write in it fails at once, whoever else is writing: the
// connection refuses writes until the snapshot ends.
// On a connection that is inside a transaction already neither starts: ok()
// false and busy() false (a caller that means to join the open transaction
// goes on; busy() true means the lock was not to be had: write nothing).
// BEGIN, COMMIT and ROLLBACK are kept statements. Engines other than SQLite
// get their plain transaction in both modes.
class Transaction {
public:
    enum Mode { Write, Snapshot };
    explicit Transaction(QSqlDatabase db, Mode mode = Write);
    // A Write transaction that waits for the lock as `wait` says.
    Transaction(QSqlDatabase db, const LockWait& wait);
    ~Transaction();
    bool ok() const { return started_; }
    const QSqlDatabase& database() const { return db_; }
    bool commit();
    void rollback();
    // Why the start or the commit failed ("database is locked", "database
    // or disk is full", ...). The connection's lastError() does not hold it
    // (BEGIN and COMMIT run as kept statements).
    QString error() const { return error_; }
    // ok() and commit() that put error() in *error (when given) on failure,
    // so a store that refuses hands on the reason in the call that finds it.
    bool ok(QString* error) const;
    bool commit(QString* error);
    // The start or the commit failed because another connection held the
    // database past the busy time-out (isBusy, by the engine's code).
    bool busy() const { return busy_; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    void begin(Mode mode);
    void end(const char* sql);
    QSqlDatabase db_;
    bool kept_ = false;
    bool readOnly_ = false;  // Snapshot: the connection refuses writes until the end
    bool started_ = false;
    bool done_ = false;
    bool busy_ = false;
    QString error_;
};

// The pace of a long job's writes (ChunkedWrite): a chunk is committed once
// it has taken `rows` rows or held the write lock for `ms` milliseconds of
// the program's clock (appClock(), which tests fake) or `realMs` of real
// time (0: `ms` again), and the next one begins no sooner than `pauseMs`
// later, in real time: long enough for a connection waiting in a LockWait's
// tries to take the lock (and most often one waiting the plain busy
// time-out). A chunk (and a transaction that takes the job's rows back)
// waits for the write lock that another writer holds for up to
// `lockWaitMs`, in a LockWait's short tries, so the lock is taken in the
// moments another writer's short transactions (a swipe stored each) leave
// between them, however slowly a busy machine runs them; after that the
// job fails with the engine's "database is locked". Tests change it: one
// that counts chunks on its own clock gives the real time room, so a
// loaded machine does not end a chunk early.
struct ChunkPace {
    int rows = 50000;
    int ms = 500;
    int pauseMs = 40;
    int realMs = 0;
    int lockWaitMs = 30000;
    int realBound() const { return realMs > 0 ? realMs : ms; }
};
ChunkPace chunkPace();
void setChunkPace(const ChunkPace& pace);

// A long job's writes in short transactions, so the record collection (and
// any other writer) gets the write lock between them. The job calls open()
// before each write, step() once per record (it commits the open chunk once
// that is full, so the stop check and look-ups after it run without the
// lock), commit() at its end, and abandon() when it is stopped or fails.
//
// The rows a chunk adds to `table` are told by its counter column: the chunk
// holds the write lock, so every row above the largest counter value before
// it is its own. Before it commits, the chunk reads its rows back and keeps
// their counter values (in runs of consecutive ones) with a digest of each
// row's values: eight bytes a row, the same in every process. abandon() takes back exactly those rows,
// a few thousand a transaction: a counter value whose row is gone (purged
// meanwhile) is passed over, and so is one whose row no longer holds what the
// job wrote. The engine gives a freed counter value out again once the rows
// above it are gone, so after a purge another program's new row may carry a
// value the job's row had; the digest tells it apart and it stays. A table
// without a counter (counter empty) cannot be taken back that way: the whole
// job is then one transaction, as are updates, which no counter tells.
//
// A job that takes its rows back by their counter names itself (JobName):
// each chunk it commits writes, in the same transaction, a mark row into
// ImportMark with that chunk's counter runs and digests and the process that
// runs the job (thisJobOwner()), so a process that dies midway leaves behind
// what abandon() needs. finish() at the job's end
// and abandon() delete the job's marks with their last write: a job that
// ended leaves none. takeBackCutJobs() takes back what every mark left tells
// of, as abandon() would have, for every job that is gone (JobLock::judge).
// A job whose end cannot be told, or whose rows cannot be told apart, is
// held instead: its rows stay and the job refuses to run again (its first
// open() fails) until the operator has decided on them (settleHeldCuts()).
// A job that finds, at a chunk or at its end, that its marks were decided on
// elsewhere meanwhile (a start took it for cut while it ran on another
// machine) fails there and stores nothing more: it never ends as if whole,
// and its abandon() takes back what it still had.
//
// Writes that nothing could take back (rows without a counter, deletions,
// updates) are chunked all the same when the job asks for it (KeepCommitted):
// every chunk it has committed stays, a failure or a stop rolls back only the
// open one, and abandon() says how many rows the committed chunks wrote. The
// job tells those rows with wrote().
// What a job is, for the operator told that a crash cut it: the road (as
// the program names it) and its source (a file with its size and time).
struct JobName {
    QString road;
    QString source;
    // A file as a source: its path, size and time of its last change.
    static QString fileSource(const QString& path);
};

// The process that runs a job, as the job's marks name it: its id and the
// kernel's start time of it (an id given out again comes with another), the
// machine's boot and the machine. A start that finds a job's marks asks
// whether that process still runs, as well as whether the job's lock is
// held: a lock file deleted by hand must not make a live job look cut.
const QString& thisJobOwner();
enum class JobOwnerState {
    Running,    // the process runs (in this process: the job's lock is held here)
    Gone,       // it ended, or the machine has started again since
    Unknown,    // this machine's, but it cannot be asked (or a mark that names none)
    Elsewhere,  // another machine's: no process there can be asked from here
};
JobOwnerState jobOwnerState(const QString& owner, const QString& jobId);

// What a start may make of a job whose marks it found.
enum class JobCut {
    AtWork,   // its process runs, or its lock is held: the marks are its own
    Cut,      // a crash cut it: its own lock file was let go, or its process is known gone
    Unknown,  // whether it ended cannot be told: its process is another machine's
              // (where a lock file may lock nothing for this one), or cannot be
              // asked and its own lock file is missing
};

// A job's lock: a file of its own beside the database, held while the job
// runs and let go by the system when the process ends however it ends, so
// a start can tell a job still at work from one a crash cut. Deleted when
// let go.
class JobLock {
public:
    JobLock() = default;
    ~JobLock() { release(); }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    // Takes job `id`'s lock, making its file (once held, true at once).
    // False with *error; *busy: another process holds it.
    bool take(const QSqlDatabase& db, const QString& id, bool* busy, QString* error);
    // take(), and the file then names this process (thisJobOwner()) before
    // the job writes its first mark: the file a job's marks name is the
    // job's own, told apart from one a start made to judge it.
    bool takeAsOwner(const QSqlDatabase& db, const QString& id, bool* busy, QString* error);
    // Judges a job whose marks a start found (`owner`: the process they
    // name), taking its lock unless it is at work. Never cut while its
    // process runs or its lock is held, nor when its process is another
    // machine's (a lock had on a share may lock nothing across machines).
    // Cut when its own file (one that names its process) was let go, or when
    // its process is known to be gone; otherwise Unknown. A file missing is
    // made afresh (naming nobody), so two starts judge the job once and a
    // start killed meanwhile leaves the next one what it found.
    JobCut judge(const QSqlDatabase& db, const QString& id, const QString& owner);
    void release();

private:
    void held(const QString& id);
    int fd_ = -1;
    QString path_, id_;
};

// The ids of the jobs whose lock files lie beside the database, of those
// whose id begins with `prefix` (held or not).
QStringList jobLockIds(const QSqlDatabase& db, const QString& prefix);

class ChunkedWrite {
public:
    struct KeepCommitted {};
    ChunkedWrite(QSqlDatabase db, const QString& table, const QString& counter, const JobName& job);
    ChunkedWrite(QSqlDatabase db, const QString& table, KeepCommitted);
    ~ChunkedWrite();  // an open chunk is rolled back
    ChunkedWrite(const ChunkedWrite&) = delete;
    ChunkedWrite& operator=(const ChunkedWrite&) = delete;

    // Begins a chunk unless one is open (waiting for the lock as the pace says).
    bool open(QString* error = nullptr);
    // One record handled: commits the open chunk when it is full (in one
    // transaction: never).
    bool step(QString* error = nullptr);
    // Deletes the rows of the table that `where` selects (with its values), a
    // thousand a statement, in chunks. key: the counter, or a column whose
    // every row with a selected value is itself selected (the very column
    // `where` bounds). *deleted counts the rows gone, committed or not.
    // Leaves the last chunk open: commit() it, or abandon().
    bool deleteWhere(const QString& key, const QString& where, const QVariantList& values, qint64* deleted,
                     QString* error = nullptr);
    // Whether a chunk is open (step() has just committed one when not).
    bool inChunk() const { return bool(tx_); }
    // Rows the open chunk wrote (KeepCommitted: counted as kept once it commits).
    void wrote(qint64 rows = 1) { pending_ += rows; }
    // The row just written came from line `line` (1 on) of the job's source
    // (a record's number in it). A take-back that finds that row changed
    // since keeps it and remembers its line for the next run of the same
    // source (lineKept()). A chunk whose rows were not each told so keeps no
    // lines.
    void rowFrom(qint64 line) { linesTold_.append(line); }
    // Line `line` of the source is not to be stored again: a run of the same
    // road and source into the same table was taken back but for that
    // line's row, changed since, which stays. Known once open() succeeded;
    // finish() forgets those lines (the run stored the rest).
    bool lineKept(qint64 line) const { return keptLines_.contains(line); }
    // Commits the open chunk, if any: the job goes on.
    bool commit(QString* error = nullptr);
    // The job has ended: commits the open chunk, if any, and deletes the
    // job's marks in the same transaction. What it wrote stays.
    bool finish(QString* error = nullptr);
    // Rolls the open chunk back and takes back the committed ones. Returns
    // why the job ended (`why`, empty for a stop), with how many rows stay
    // and why added when some could not be taken back.
    QString abandon(const QString& why);
    // Rows committed chunks added and abandon() did not take back (with
    // KeepCommitted: the rows wrote() told of committed chunks).
    qint64 keptRows() const;

private:
    friend struct CutJobs;
    // A transaction that has waited for the write lock as the pace says.
    std::unique_ptr<Transaction> begin() const;
    bool finishChunk(QString* error, bool last = false);
    bool markChunk(qsizetype digestsBefore, QString* error);
    bool dropMarks(QString* error);
    // Whether every mark this job wrote is still there (inside the chunk's
    // transaction): false with *error when another program decided on them.
    bool marksStand(QString* error);
    // The lines kept by earlier runs of this road and source into this table.
    bool readKeptLines(QString* error);
    // Remembers, in the transaction that ends a take-back, the lines whose
    // rows the take-back kept.
    bool keepLines(QString* error);
    // Takes back every row kept, newest first, in short transactions; the
    // last one deletes the job's marks and runs lastStep (with every row
    // taken back) before it commits. *taken counts the rows deleted.
    bool takeBackAll(qint64* taken, QString* error,
                     const std::function<bool(qint64 taken, QString* error)>& lastStep = {});
    bool readBack(QString* error);
    bool takeBack(qint64 skip, qint64 most, qint64* handled, qint64* deleted, QString* error);
    void dropTop(qint64 rows);
    QSqlDatabase db_;
    QString table_, counter_;
    bool keep_ = false;
    ChunkPace pace_;
    std::unique_ptr<Transaction> tx_;
    QElapsedTimer clock_;  // the pause between chunks, in real time
    qint64 chunkStartMs_ = 0;      // appClock()'s monotonic time
    qint64 chunkStartRealMs_ = 0;  // clock_'s
    qint64 pending_ = 0, committed_ = 0;
    qint64 lastCommitMs_ = -1;
    int chunkRows_ = 0;
    qint64 before_ = 0;  // the largest counter value when the open chunk began
    // The rows committed chunks added and abandon() has not taken back: their
    // counter values, runs of consecutive ones in the order they were read
    // back, and the digest of each row (digests_ follows runs_ key by key).
    struct KeyRun {
        qint64 first = 0;
        qint64 count = 0;
    };
    QVector<KeyRun> runs_;
    QVector<quint64> digests_;
    QVector<qint64> lines_;      // each row's line of the source (0: not told), as digests_
    QVector<qint64> linesTold_;  // rowFrom() in the open chunk
    QSet<qint64> keptLines_;     // lineKept()
    // A take-back's rows changed since (they stay): their lines where told,
    // and how many of them had none.
    QVector<qint64> changedLines_;
    qint64 changedUntold_ = 0;
    qint64 marksWritten_ = 0;    // mark rows this process wrote for the job
    qint64 marksRead_ = -1;      // mark rows a start read for a take-back (-1: its own job)
    JobName job_;
    QString jobId_;       // the job's marks (empty: it leaves none)
    QString started_;     // when the job began (appClock())
    bool marked_ = false; // a mark of the job's may be in the database
    bool heldLooked_ = false;  // no held run of the job's road stands in its way
    // Held while the job runs: a start takes back only the marks of a job
    // whose lock is free.
    JobLock lock_;
};

// A job that, run again on the same source, goes on where a run of it was
// cut. Each step moves the job's mark inside the transaction that stores the
// step's rows (move()), so however the process ends the mark says exactly
// how far the stored rows went. When the run is stopped or fails the mark
// stays where it got (stop()), for the next run to go on from; when the run
// ends it goes (finish()). While a run is at work it holds the job's lock: a
// second run of the same source is refused meanwhile, and a start names only
// a mark whose lock is free and that was still moving (a crash cut its run).
class ResumeMark {
public:
    struct Place {
        qint64 offset = 0;  // bytes of the source handled
        qint64 line = 0;    // lines handled
        qint64 stored = 0, skipped = 0, refused = 0;
        QString started;    // when the first run of the job began
    };
    ResumeMark(QSqlDatabase db, const JobName& job);
    ResumeMark(const ResumeMark&) = delete;
    ResumeMark& operator=(const ResumeMark&) = delete;

    // Takes the job's lock and reads where an earlier run stopped (*found
    // false: nowhere, start at the beginning). False with *error when another
    // run of the job is at work or the mark cannot be read.
    bool start(Place* from, bool* found, QString* error);
    // Moves the mark to `at` inside the caller's open transaction.
    bool move(const Place& at, QString* error);
    // The run stopped or failed at `at`: the mark stays there, not cut.
    bool stop(const Place& at, QString* error);
    // The run ended: its mark goes.
    bool finish(QString* error);

private:
    bool write(const Place& at, bool moving, QString* error);
    QSqlDatabase db_;
    JobName job_;
    QString id_, started_;
    bool marked_ = false;      // a mark of the job's may be in the database
    bool tableThere_ = false;  // the mark table was there when the run began
    bool ownerThere_ = false;  // ... with its owner column (written once so)
    JobLock lock_;
};

// Takes back, as abandon() does, the rows of every job of the given roads
// that a process left unfinished (its marks still there), newest row first
// in short transactions; the one that finishes a job deletes its marks, so a
// process that dies meanwhile leaves them for the next call. For the start
// of the program that owns those roads, before anything else writes: the
// marks of another program's roads stay (its job may be running). Each job
// taken back is named once (its road, source, start and the rows taken
// back). A ResumeMark of those roads that was still moving is named too
// (where its run got; the rows stay, and the next run of the same source
// goes on from there), once, also when whether it still runs elsewhere
// cannot be told. A job of ImportMark that cannot be taken back safely, an
// earlier version's (whose digests fit no row), one run by a process of
// another machine (which cannot be asked from here, whatever its lock
// says), or one whose own lock file is gone while its process cannot be
// asked, is held: its rows stay, it is named once with the rows (their
// counter ranges), and runs of its road into its table are refused until
// the operator decides (settleHeldCuts()). False with *error (the jobs that
// could not be taken back named) when one failed: its marks stay. A job
// taken back names the rows changed since, which stay (JobName's source
// lines: see ChunkedWrite::rowFrom()).
//
// What is named is kept in the database, written with the change it names,
// until the teller has returned: `tell` gets the lines (and the failures)
// and puts them out (the error log, the screen). A process that dies before
// tell returns names them again at its next start: twice, never not at all.
using CutTeller = std::function<void(const QStringList& named, const QString& failure)>;
bool takeBackCutJobs(QSqlDatabase db, const QStringList& roads, const CutTeller& tell, QString* error = nullptr);
// The same, the lines added to *named (taken for told once they are there).
bool takeBackCutJobs(QSqlDatabase db, const QStringList& roads, QStringList* named, QString* error = nullptr);

// A run that a start held: its rows stay until the operator decides.
struct HeldCut {
    QString job;
    QString what;   // the run: road, source, start (and where it ran)
    QString rows;   // which rows: "Access rows with serial 101 to 6387"
    qint64 count = 0;  // the rows of those ranges there now
    // The run told each row's line: a row changed since that a take-back
    // keeps has its line left out by the next run of the same source.
    bool linesTold = false;
};
// The held runs of `road` into `table` (every table when empty).
bool heldCuts(const QSqlDatabase& db, const QString& road, const QString& table, QList<HeldCut>* cuts,
              QString* error = nullptr);
// The operator's word on a held run: its rows taken back (only those still
// as they were when the run was held: a row changed or given out again since
// stays, and *stays says so; where the run told their lines, the next run of
// the same source leaves those lines out), or kept. Either way its marks go
// and its road runs again. False with *error when it failed (its marks
// stay) or the run is at work: its lock held, its process known to run, or
// a mark of it written since it was held.
bool takeBackHeldCut(const QSqlDatabase& db, const QString& job, qint64* taken, QString* error = nullptr,
                     QString* stays = nullptr);
bool keepHeldCut(const QSqlDatabase& db, const QString& job, QString* error = nullptr);

} // namespace kva::db
