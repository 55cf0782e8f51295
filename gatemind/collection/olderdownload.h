#pragma once
// The older controllers' record-by-record download: one ENQ "DO"/"GO"
// request per record, each answer's record put on its line in
// <DoorNo>original.txt before anything else happens to it, then stored.
#include "gatemind/collection/answerreader.h"
#include "gatemind/collection/recordlengths.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm {

struct JobContext;


namespace Module1 {

// How long a record an older controller handed out waits at most, inside
// the door's turn, for the write lock another program holds; then the turn
// ends and the next one tries again.
inline constexpr qint64 kHeldRecordLockWaitMs = 1000;

// Downloads the stored records of one older controller, one ENQ "DO"/"GO"
// request per record, until it answers "T" EOT address (none left) or
// stops answering (24 sends, 4 for reader type 11; the door is then marked
// disconnected), or the door's turn ends (ctx.turn: one step a request, or
// a record stored from before). Each wait for a reply ends at the record's
// end (or the answer that none is left).
//
// The controller forgets a record once it is asked for the next one, so the
// record's line goes to <DoorNo>original.txt first, before anything else
// happens to it; the record is then stored and counted in a transaction of
// its own that also marks how much of that file is stored and which line
// ends there (DoorCounter::originalAt), then followed by its sequence.
//
// Answers owed. The controller answers every request it gets, each with a
// record it hands out. An answer that left the controller after the receive
// time-out comes with the answer to the request sent again, in one read or
// as input left over before the next send: every whole record that arrives
// is taken, in order, and no request goes out while one is still coming.
// The answers still owed are read before the door's turn ends, waiting as
// many receive time-outs in a row without an answer as the asking sends. A
// controller that answered a moment ago and then goes silent is busy, or
// its path stalled: on a serial line it is waited for as long again before
// the next door is asked, and the answers it still owes are looked for on
// the line for a while (its own next download takes those that come before
// its first request; another door's takes none as its own: whatever comes
// beyond its own answers, or with them, is kept on lines of its record file
// that start "# not stored" and say why, and the error log counts them).
// Over TCP the connection they are owed on is kept for them while it stands,
// whether or not some came meanwhile (a stalled path delivers every request
// sent into it once it carries again, and the controller answers each), and
// read at the door's next downloads before it is asked for anything; a
// connection that closes with answers owed, or is kept ten minutes in vain,
// is named with the records that may be lost in the error log and on status
// panel 1. A record whose beginning came over TCP and whose rest has
// not is no answer still owed there: its controller answered, and only the
// rest of its bytes may be on the way. The door and the other doors behind
// its converter go on (their turns, online answers and jobs), the
// connection stays open for the rest, and the rest is joined to the
// beginning wherever it is read on that connection (any door's download
// there; another job leaves it on the connection for one), whole only at
// the length its door's records have, and stored once. A rest that can
// come no more (its controller's next answer came whole, the connection
// closed, it waited ten minutes, or the door is no longer polled) is named
// once, its beginning in the error data, and nothing of it is stored; until
// then the door's note of requests out counts it. A request sent while answers are owed is counted beside the
// door's counter before it goes out, and each record takes its answer off
// that count in the transaction that stores it (older::keptCount); any
// other request is noted before it goes, in a note that its answer takes
// away once on its line (older::noteAsked). So a start names what a process
// that died left owed, beyond the records on its lines, wherever it died.
//
// Copies. An answer that took an owed place without a new swipe (garbled,
// cut past reading, or a record that decodes to a swipe the door holds
// already, however long ago it was stored) leaves its place to an answer
// that comes behind it beyond those owed in the door's turn: a repeat with
// a new swipe or the controller's answer that none is left behind it was a
// copy that came ahead, and is named and never stored. A repeat nothing
// came behind is kept as its controller's answer (a controller hands a
// swipe out again after its memory was cleared) and stored again, named;
// one still waiting for what comes behind it when the door's turn ends
// waits in the database, never in memory alone. A record repeats a
// stored swipe only when it is the record that swipe was stored from (its
// seconds and its controller's count of records held alike): a second
// swipe of a card within the minute is a swipe of its own.
//
// Held records. The lines past the mark are the records handed out but not
// stored (a process that died in between, a database another program held
// locked): each download stores them first, exactly once, in the same turns
// as it downloads, puts them and their commits on disk, and only then asks
// the controller for anything. The lines a download writes itself are
// counted with the mark, and stored whatever they hold; a line beyond them
// that repeats one before it (a copy put into the file) is skipped and
// reported, every other line is stored. A file that no longer holds the
// marked line where the mark says (replaced, cut, a line put in front) gets
// nothing more stored from it: that is reported and the mark goes to its
// end. A door whose record the database does not take waits so, turn after
// turn, told on the status panel and once in the error log, while the other
// doors go on; it keeps the records it waits with in memory as well, and
// writes their lines again when the file lost them. Garbled replies go to
// the month's errData.log and the History table (with the time they came).
// Each stored record is on disk before the next request; a record that
// cannot be put there ends the download, and the door's next download puts
// it there before its first request. A door that gives ten replies in a row
// without a record that could be stored (garbage, half records, endless
// data) is left for the next pass and reported. True only when the download
// stop (StopRev) was already raised at the call: nothing is sent then.
bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex);

// The answers the lines of `doorNos` owe to record requests (a connection
// kept for them over TCP, a serial line where a controller answers late),
// read before a job other than a download sends those lines anything: they
// would come with its replies, or be drained before its sends. Each record
// goes to the record file of the door whose address it carries, where that
// door's next download stores it first. What does not come within one
// asking: on the serial line it is given up and named; over TCP the
// connection stays kept for it, and the doors of `doorNos` behind it come
// back (the job sends them nothing, so that nothing is lost; their next
// download reads the answers). Every other road is held to the same rule
// by the link's send guard, which this unit installs: before any job sends
// a frame on a line that owes answers, or on the serial line while input
// with a record waits there, that is read first, and a TCP connection still
// kept for answers gets no frame. On the serial line the answers that come
// while a job waits for its own reply are cut out of that reply by the
// link's reader of them, which this unit installs too: each goes to the
// record file of the door whose address it carries, and the job waits on
// for its own. Records named as may be lost that come after all are said
// in the error log once they are stored.
QStringList TakeOwedAnswers(JobContext& ctx, const SwipeSettings& settings, const QStringList& doorNos);
// How many answers the lines owe to the door's record requests.
int AnswersOwed(const QString& doorNo);
// Answers to record requests (each STX, a record and its end, or "T" EOT and
// an address, as they came) that came to a job of door `doorNo` and carry
// the address of another older door on its line (behind the same
// converter, or on the serial line): each goes to that door as a late
// answer that came while another job waited does, stored once by its next
// download where its controller owed it, else named and not stored. The
// connection stays as it is. Returns those no one older door there carries.
QList<QByteArray> HandOverAnswers(JobContext& ctx, const QString& doorNo, int socketIndex,
                                  const QList<QByteArray>& answers);
// The answers owed to doors that are not among `polled` (no longer polled,
// or deleted) are given up and named, and a connection kept for them alone
// closes.
void SettleUnpolled(JobContext& ctx, const SwipeSettings& settings, const QStringList& polled);

// Whether the door's last download left it waiting for the database with a
// record its controller handed out.
bool IsWaitingOnDatabase(const QString& doorNo);
// Whether the door is asked for no record now: requests of it written off
// as unheard a moment ago may still be answered, and a record that came
// for one after a new request would read as that request's answer.
bool WaitsForUnheardAnswers(const QString& doorNo);
// Forgets what the doors wait with and the answers owed on the lines
// (tests: the console started afresh, with nothing but its files and
// database, where the answers owed are kept).
void ForgetWaitingDoors();

} // namespace Module1
} // namespace gm
