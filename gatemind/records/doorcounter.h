#pragma once
// Each door's stored record pointer: the pointer of the next record the
// console expects to store (for the older models, which hand out records
// one by one, simply the count of records stored). It lives in our table
// DoorCounter and moves in the same transaction as the rows of the records
// it counts (SwipeBatch), so a process that dies at any instruction leaves
// either the rows and the pointer or neither: no record is lost for a
// pointer that ran ahead, none is fetched twice for a pointer left behind.
//
// The setting DI-Roriz\Rev\GetCounter<door> mirrors the pointer for other
// programs that read it: after a download, but while records keep coming
// (continuous polling downloads once per swipe) at most once every
// kMirrorEveryMs a door, and every mirror left waiting at the end of a
// collection job and when the console closes. The console never reads it back,
// except once for a door that has no DoorCounter row yet (a site from before
// the table): that door starts from the setting's value. A door with neither
// gets its row with its first pointer.
//
// The door's doorStates() entry keeps a memory copy, loaded on first use and
// changed only after a commit; a reset of that table, or reload(), makes the
// next use read the database again. Another program on the site (a second
// console) may move the pointer meanwhile, so nothing moves it unless the
// database still holds the value it was judged against: every write names
// the pointer it moves from, under the write lock of its transaction, and
// one the database no longer holds writes nothing (Moved::Elsewhere) and
// has the memory copy read again. Everything runs on the calling thread's
// connection.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace gm::DoorCounter {

// The stored pointer of the door. False (and *error) when the database
// could not be read; *value is then the memory copy or 0.
bool get(const QString& doorNo, qint32* value, QString* error = nullptr);
// Reads the door's stored pointer from the database again: another program
// on the site (a second console) may have moved it since the memory copy
// was made. False (and *error) when it could not be read.
bool reload(const QString& doorNo, QString* error = nullptr);
qint32 value(const QString& doorNo);

// False for a door that never had a stored pointer: no row, and no setting
// from an older site (a new door). A pointer of 0 is a pointer: a door right
// after a memory clear, or one whose first records never committed, is owed
// every record from 0.
bool hasPointer(const QString& doorNo);

// The record the pointer counted last, as the memory copy has it (empty:
// not known); a record as it is kept so (its first kLastRecordChars).
QByteArray lastRecord(const QString& doorNo);
inline constexpr int kLastRecordChars = 120;
inline QByteArray lastRecordOf(const QByteArray& record) { return record.left(kLastRecordChars); }

enum class Moved {
    Yes,        // the pointer moved
    Elsewhere,  // the database holds another pointer by now: nothing written
    Failed,     // the database refused (*error)
};
// Inside the caller's open transaction: the pointer moves from `from` (the
// value the records were judged against; none: the door had no pointer) to
// `to`, with the record it counted last (empty: none, or not known). The
// memory copy and the mirror wait for committed().
Moved write(const QSqlDatabase& db, const QString& doorNo, std::optional<qint32> from, qint32 to,
            const QByteArray& lastRecord, QString* error = nullptr);
// After the commit of write(): the memory copy, and the setting mirror now
// (mirrorNow) or when flushMirror() runs.
void committed(const QString& doorNo, qint32 value, const QByteArray& lastRecord, bool mirrorNow);
// A rewrite of the settings file costs more than storing a swipe.
inline constexpr qint64 kMirrorEveryMs = 5000;
// Writes the mirror of a door whose mirror was left for later, unless the
// door's last one was written less than kMirrorEveryMs ago (it stays due).
void flushMirror(const QString& doorNo);
// Writes every mirror left waiting, however recent the last.
void flushAllMirrors();

// Moves the pointer by itself, without a record (a new door adopting the
// controller's read pointer, a memory that started again, a skipped record,
// a memory reset), from `from` (none: the door had no pointer) to `to`, in
// a transaction of its own; then memory and mirror. The record counted
// last stays known only when the pointer moves on past a record skipped.
Moved move(const QString& doorNo, std::optional<qint32> from, qint32 to, QString* error = nullptr);
// move() from the memory copy's value (none for a door without a pointer).
bool set(const QString& doorNo, qint32 value, QString* error = nullptr);

// The numbering base learnt for the door's controller: 0 or 1, -1 not yet.
int recordBase(const QString& doorNo);
bool setRecordBase(const QString& doorNo, int base, QString* error = nullptr);

// An older model's record file <door>original.txt is the write-ahead copy
// of the record it handed out: the line goes there before anything else,
// and its end is marked here in the transaction that stores the record, so
// the lines past the mark are exactly the records not yet stored. The mark
// keeps the line that ends there (its length and a hash of its bytes), by
// which a file changed since it was marked (replaced, cut, a line put in
// front) is told from the file marked.
//
// The mark also counts how many lines past it are the download's own: the
// records its controller handed out that it writes there before their
// commit (the most one request and the answers owed with it can bring,
// until the download ends with everything stored). After a process died in
// between, those lines are stored whatever they hold; a line beyond them
// that repeats one before it is taken for a copy put into the file.
//
// The lines a download counts as its own are that download's to store: the
// mark names the process it runs in (kva::db::thisJobOwner()) while it
// counts any. No other process stores them while that one runs.
struct OriginalMark {
    qint64 at = 0;           // the file's length up to which its records are stored
    qint64 lineLength = -1;  // the line ending at `at`; -1: not kept (a mark from before)
    qint64 lineHash = 0;
    int own = 0;             // lines past `at` that the download wrote itself
    QString owner{};         // the process of that download (empty: none named)
};
// *marked false: the door's file was never marked (a new door, or a site
// from before the mark). False (and *error) when it could not be read.
// *pointer (when given): the door's stored pointer, read with the mark
// (none: the door has no row).
bool originalAt(const QString& doorNo, OriginalMark* mark, bool* marked, QString* error = nullptr,
                std::optional<qint32>* pointer = nullptr);
// Writes the mark inside the caller's open transaction; a door without a row
// gets one with `pointer` as its stored pointer.
bool writeOriginalAt(const QSqlDatabase& db, const QString& doorNo, const OriginalMark& mark, qint32 pointer,
                     QString* error = nullptr);

// Answers an older controller still owes to record requests, kept beside
// its counter so that a start finds them: the records it hands out with
// them are read first, or named as records that may be lost.
struct OwedAnswers {
    int answers = 0;
    QString on;       // the line they are owed on: "serial", "serial <channel>", "tcp <address>"
    QDateTime until;  // looked for until then (the system clock)
};
// Every door's answers owed (doors that owe none left out). False (and
// *error) when they could not be read.
bool allOwedAnswers(QHash<QString, OwedAnswers>* owed, QString* error = nullptr);
// Keeps a door's answers owed (0: none), committed at once; a door without
// a row gets one with its pointer.
bool setOwedAnswers(const QString& doorNo, const OwedAnswers& owed, QString* error = nullptr);
// Within the caller's open transaction: the door's count of answers owed
// becomes `answers` (the line and time they are owed on stay as they are).
bool writeOwedCount(const QSqlDatabase& db, const QString& doorNo, int answers, QString* error = nullptr);

// Records an older controller handed out that repeat a swipe the door
// holds already, and whose fate waits for what its controller answers
// next (a copy that came ahead of an answer still owed, or the same swipe
// handed out again): kept here in the transaction that moves the record
// file's mark past their lines, so that no process that stops meanwhile
// loses one. At most kHeldRepeats records of at most kLastRecordChars.
inline constexpr int kHeldRepeats = 8;
// False (and *error) when they could not be read.
bool heldRepeats(const QString& doorNo, QList<QByteArray>* records, QString* error = nullptr);
bool heldRepeats(const QSqlDatabase& db, const QString& doorNo, QList<QByteArray>* records, QString* error = nullptr);
// Within the caller's open transaction, on the door's row (it has one).
bool writeHeldRepeats(const QSqlDatabase& db, const QString& doorNo, const QList<QByteArray>& records,
                      QString* error = nullptr);

// The lengths an older door's records are written in and the records held
// until its next ones tell (the collection's book of them, as text): read
// and written inside the caller's open transaction, on the door's row (it
// has one). *found false: the door never had a book.
bool recordLengths(const QSqlDatabase& db, const QString& doorNo, QString* book, bool* found,
                   QString* error = nullptr);
bool writeRecordLengths(const QSqlDatabase& db, const QString& doorNo, const QString& book, QString* error = nullptr);

// Within the caller's open transaction: the door's row goes, with all it
// holds (see older::letGoOf, which lets its undecided records go first).
bool removeRow(const QSqlDatabase& db, const QString& doorNo, QString* error = nullptr);

// How far the door's record file was looked through for records kept apart
// on lines of their own (0: not yet).
qint64 notesSweptAt(const QString& doorNo);
bool setNotesSweptAt(const QString& doorNo, qint64 at, QString* error = nullptr);

// The setting key of the mirror (GetCounter<door>).
QString mirrorKey(const QString& doorNo);

} // namespace gm::DoorCounter
