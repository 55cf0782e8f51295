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
// Process-wide and thread-safe; the link thread is its only writer.
#include "gatemind/records/doorcounter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
// stopped, once a run (then nothing): no one can read them any more (a TCP
// connection does not outlive the process; a serial line opened again lost
// what came while it was closed). Their counts go to 0 here.
// *errors: what could not be read or written.
QHash<QString, DoorCounter::OwedAnswers> takeKeptFromBefore(QStringList* errors);

// The notes of a line, taken out of the ledger (a download puts back what
// is left, putLine).
QList<OwedNote> takeLine(const QString& line);
// The notes of a line, left in the ledger.
QList<OwedNote> lineNotes(const QString& line);
// Whether the line owes answers.
bool lineOwes(const QString& line);
// The lines that owe answers.
QStringList owingLines();
// What a download leaves on its line (`kept`: how the line is told in the
// database) and, beside the counter of each door of `touched` whose count
// changed, its count. *errors: counters that could not be written.
void putLine(const QString& line, const QString& kept, const QList<OwedNote>& left, const QSet<QString>& touched,
             QStringList* errors);
// How many answers the lines owe the door.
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
