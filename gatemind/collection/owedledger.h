#pragma once
// The ledger of answers owed to older controllers' record requests. Such a
// controller answers every request it gets and hands a record out with each
// answer, whenever it makes it: answers a download stopped waiting for are
// still owed on its line (over TCP, on the connection they were asked on),
// and whoever reads that line next must take them. The ledger keeps them by
// line, door by door, in memory, and each door's count beside its counter
// in the database, so that a start finds what the last run was owed and
// names it.
//
// The count kept beside a door's counter (DoorCounter.OwedAnswers) is what
// its record requests are owed and not stored: the answers still to come and
// the records that came with them and wait on their lines past the mark of
// its record file. A request sent while answers are owed (sent again, while
// the door's count is kept, or while another door on its line owes some) is
// counted before it goes out; each record of the door stored while its
// count is kept takes one off in the transaction that stores it (settleIn);
// an answer that brings no record, and answers given up, take theirs off at
// once. So a process that dies at any write from the first request sent
// again on leaves the count of what may be lost, beyond the records on its
// lines, which the next download stores.
//
// A request that goes out while the door's count is not kept (nothing owed:
// each request of a download that goes well) is not counted in the
// database; it is noted, before it goes, in a small file of the site folder
// of its own (noteAsked): how many such requests are out, the line, and how
// long the door's record file was then. The note says none once their
// answers are on their lines (before anything else is written), once they
// are given up and named, or once the count beside the door's counter
// covers them; a start that finds one names those whose records are not on
// the record file's lines written since. So a process that dies while such
// a request waits for its answer leaves it named, and one that dies once
// an answer without a record came names nothing.
//
// Process-wide and thread-safe; the link thread is its only writer.
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/swipebatch.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm::older {

// Answers a door was given up with, still owed on its line.
struct OwedNote {
    QString door, address;
    int answers = 0;
    qint64 until = 0;        // on the clock: looked for until then
    quint64 connection = 0;  // the connection they are owed on (LinkSession::connectionId; 0: of an earlier start)
    qint64 forMs = 0;        // how long they are looked for in all
};

// How a line is known in the ledger: "tcp <socket>" over TCP, else
// "serial", with the hub channel where one is selected ("serial 2").
QString lineKey(bool tcp, int socket, bool hub, const QString& channel);

// What the doors' counters kept of answers owed when the console last
// stopped, once a run (then nothing), less the records that came with them
// and wait on their lines past the mark of the door's record file (the
// door's next download stores those): the rest no one can read any more (a
// TCP connection does not outlive the process; a serial line opened again
// lost what came while it was closed). A door whose counter kept none
// gives what its note of requests out says (noteAsked), less the records
// on its record file's lines written since. Doors left with none are left
// out. Their counts go to 0 and the notes away here. *errors: what could
// not be read or written. *unsure (when given): by door, a request a note
// counts on a serial line that may not have gone out (noted and killed before it was
// written): not among the answers, as nothing need be lost for it, but its
// answer is taken if it comes. `mayTake` (when given) tells by the line
// they are owed on which are this console's to take now: the others stay,
// counted and noted, for whoever holds their line (takeOverLine).
QHash<QString, DoorCounter::OwedAnswers> takeKeptFromBefore(
    QStringList* errors, QHash<QString, int>* unsure = nullptr,
    const std::function<bool(const QString& on)>& mayTake = {});

// What another console that stopped (a count beside the door's counter, or
// a note of requests out) was owed at the door over TCP, taken by the
// console that holds the door's turn now, before it asks anything, as
// takeKeptFromBefore takes it: nothing before that ran, nor where this
// process owes answers there itself, or another console that runs does
// (they may still come to it). A TCP connection does not outlive its
// process: what was owed on it is named by whoever collects the door next.
QHash<QString, DoorCounter::OwedAnswers> takeLeftAt(const QString& door, QStringList* errors,
                                                    QHash<QString, int>* unsure);

// The serial line was opened and is not this console's line going on (its
// first open, or one after another program held it): what was owed on it
// is to be taken over (LinkSession::setLineTakenHook).
void serialLineTaken();
// What the counts and notes owe on the serial line (lines "serial...") and
// this process did not write, once after serialLineTaken: another
// console's, which held the line and stopped or let it go (or a start's,
// where takeKeptFromBefore left them). As takeKeptFromBefore gives them,
// and taken the same way. A door whose count or note is not what this
// process last wrote is taken whole, and what this process kept of it is
// forgotten (*superseded: those doors): whoever held the line since took
// it over.
QHash<QString, DoorCounter::OwedAnswers> takeOverSerialLine(QStringList* errors, QHash<QString, int>* unsure,
                                                            QStringList* superseded);
// Forgets the notes of the door on serial lines (superseded).
void dropSerialNotes(const QString& door);

// The note of the door's requests out that its count does not cover:
// `answers` owed to them on `on` (how the line is told in the database),
// with the length of its record file now; 0: none. Written through to the
// system before it returns (a process killed from there on leaves it);
// nothing is written when it says that already. The note stays open for
// the next until closeAsked(), at the end of the download's turn, which
// takes notes of none away.
bool noteAsked(const QString& door, int answers, const QString& on, QString* error);
// The same, for a request about to go out: `answers` count it, and the note
// says it has not gone out until requestWentOut() (on a serial line a start
// owes nothing to a request that never went out; over TCP it names it, as
// it may have). The link calls requestWentOut() as soon
// as a frame is written; notAsking() when the request did not go.
bool noteAsking(const QString& door, int answers, const QString& on, QString* error);
void requestWentOut();
void notAsking();
void closeAsked();
// Tests: called after each note of requests out is written (a test kills
// the process there).
void setNoteWrittenHook(std::function<void()> hook);
// Where the note of the door's requests out is kept: noteAsked's error
// begins with it, then ": " and why the note could not be written.
QString askedNotePath(const QString& door);

// The count kept beside the door's counter (0 before takeKeptFromBefore).
int keptCount(const QString& door);
// Counts `answers` more for the door, owed on `on` (how the line is told in
// the database) and looked for until `until`, committed at once (waiting a
// second at most for another program's write).
bool countMore(const QString& door, int answers, const QString& on, const QDateTime& until, QString* error);
// Takes `answers` off the door's count (not below 0), committed at once (the
// same).
bool countLess(const QString& door, int answers, QString* error);
// Within the transaction that stores one of the door's records: one answer
// fewer, when its count is kept; then true, and settled() follows the
// commit.
bool settleIn(SwipeBatch& batch, const QString& door);
void settled(const QString& door);

// The notes of a line, taken out of the ledger (a download puts back what
// is left, putLine).
QList<OwedNote> takeLine(const QString& line);
// The notes of a line, left in the ledger.
QList<OwedNote> lineNotes(const QString& line);
// Whether the line owes answers.
bool lineOwes(const QString& line);
// The lines that owe answers.
QStringList owingLines();
// What a download leaves on its line.
void putLine(const QString& line, const QList<OwedNote>& left);
// How many answers the lines owe the door (those still looked for).
int answersOwed(const QString& door);
// The notes of doors not among `polled`, taken out of the ledger with their
// counters set to 0; *closing: the TCP sockets left kept for nothing.
QList<OwedNote> takeUnpolled(const QStringList& polled, QSet<int>* closing, QStringList* errors);

// When a door's controller last answered (on the clock), -1: not in this run.
void noteAnswer(const QString& door, qint64 at);
qint64 lastAnswer(const QString& door);

// Forgets everything (tests: the console started afresh).
void forget();

} // namespace gm::older
