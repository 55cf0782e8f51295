#pragma once
// Records an older controller handed out that the database has not taken
// yet. The controller forgets a record once it is asked for the next one,
// so each record goes on its line of <DoorNo>original.txt first: the lines
// past the file's mark (DoorCounter::originalAt) are the records handed out
// and not stored (a process that died in between, a database another
// program held locked). A door whose record the database does not take
// keeps those records in memory as well, until they are stored, whatever
// becomes of their lines meanwhile. A door's next download stores them
// first, exactly once, before it asks the controller for anything. The
// lines a download writes are its process's while it counts them as its
// own (the mark names it): another process takes them over only once that
// one is gone.
#include "gatemind/records/doorcounter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace gm::older {

// A record handed out and not stored: its line as the record file holds
// it, and where that line ends there (-1: it could not be written).
struct HeldLine {
    QByteArray line;
    qint64 end = -1;
};

enum class Held {
    Done,       // stored, or refused by the decoder: its line is marked
    Waits,      // the database did not take it: its line stays unmarked
    TurnEnds,   // the door's turn is used up: the rest waits for the next
    Elsewhere,  // another console's download stores it: the door is left to it
};

// Whether the lines past the mark are another process's to store: it counts
// some as its download's own and still runs (on this machine; one on another
// is judged by the door's collection lock, which its download held).
bool ownedElsewhere(const DoorCounter::OriginalMark& mark, const QString& doorNo);
// The process a mark names, as the log says it ("process <pid> on <machine>").
QString ownerText(const QString& owner);

// What a door keeps in memory of its held records at most; the rest waits
// in its record file alone.
inline constexpr qsizetype kMaxHeldBytes = 64 * 1024;

// The doors that wait on the database, with the records they wait with
// (process-wide).
QList<HeldLine> heldInMemory(const QString& door);
// Keeps `lines` for the door (none: the door waits with nothing any more);
// true when the door waited with some before.
bool keepInMemory(const QString& door, const QList<HeldLine>& lines);
// The door waits no more; true when it did.
bool dropFromMemory(const QString& door);
bool waitsOnDatabase(const QString& door);
// Doors whose stored records could not be put on disk: they are put there
// before the door is asked for anything.
bool unsynced(const QString& door);
void setUnsynced(const QString& door, bool on);
// Forgets both (tests: the console started afresh).
void forgetHeld();

// Stores a door's held records, those in memory first, then the lines past
// its record file's mark. Each record is stored by `store` (its rows and the
// mark after its line, in one transaction) and the mark moves past lines
// that store nothing by `mark`; each record stored is a step of the door's
// turn (`spend`: true when the turn is used up). The door's mark, why it
// waits, what failed and what it waits with are the download's, held here
// by reference.
class HeldRecords {
public:
    struct Steps {
        std::function<Held(const QByteArray& record, const DoorCounter::OriginalMark& after, bool* stored)> store;
        std::function<Held(const DoorCounter::OriginalMark& after)> mark;
        std::function<bool()> spend;
    };
    struct State {
        DoorCounter::OriginalMark& markAt;  // the record file's mark as stored
        bool& marked;
        QString& why;              // why the last record waits
        QStringList& failures;
        QList<HeldLine>& waiting;  // what the door waits with when the database makes it wait
    };
    HeldRecords(const QString& doorNo, const QString& path, Steps steps, State state)
        : doorNo(doorNo), path(path), steps_(std::move(steps)), markAt(state.markAt), marked(state.marked),
          why(state.why), failures(state.failures), waiting(state.waiting) {}

    // The records handed out before, stored before the controller is asked
    // for anything (that request drops its copy). A file that no longer
    // holds the line its mark was made with (replaced, cut, edited) gets
    // nothing stored from it, and the mark goes to its end; a file never
    // marked starts at its end (its lines are old downloads). Lines another
    // process that runs counts as its own are its to store: nothing is
    // stored then (Elsewhere).
    Held store();
    // Records were stored: their lines and commits go to disk before the
    // first request.
    bool storedAny() const { return storedHeld_; }
    int storedCount() const { return heldStored_; }
    // The records stored, said once in the error log.
    void tellStored() const;

private:
    Held storeFromMemory(QList<HeldLine> held);
    Held storeLinesPast();
    Held storeHeldLine(const QByteArray& l, qint64 end, int own, bool* stored);
    Held markEnd();

    const QString doorNo, path;
    Steps steps_;
    DoorCounter::OriginalMark& markAt;
    bool& marked;
    QString& why;
    QStringList& failures;
    QList<HeldLine>& waiting;
    bool storedHeld_ = false;
    int heldStored_ = 0;
    std::pair<QByteArray, QString> firstHeld_;  // the first of them, and where from
};

} // namespace gm::older
