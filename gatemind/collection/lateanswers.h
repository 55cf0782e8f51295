#pragma once
// Older controllers' answers to record requests that come on the serial
// line while another job waits for its own reply there: told from that
// reply, and counted where they come after the records they hand out were
// named as may be lost.
#include "gatemind/collection/answerreader.h"
#include "gatemind/link/linksession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace gm::older {

// An older controller on the serial line, as its answers are told: its door,
// its address as the frames carry it, and whether it is asked with "GO"
// (reader types 3 and 11: a record's text ends at its CR, sent as CR LF LF;
// the others' at "G", sent as "G" CR LF).
struct SerialAnswerer {
    QString doorNo, address;
    bool goRequest = false;
    // Its records are 41 characters long (HasLongRecords: on a serial line
    // that is read with "DO", type 13).
    bool longRecords = false;
};

// The shortest record an older controller hands out.
inline constexpr int kMinRecordLength = 20;

// The answers of `answerers` to record requests in `input`, cut out of it:
// a record answer is STX, a record that begins with the two-digit address of
// one of them and its kind letter, at least kMinRecordLength long and at
// most a line, on one line, then the end of that controller's records ("G"
// but for "GO") and a CR, with the line feeds behind it that came; the answer
// that it holds no more records is "T" EOT and its address. A reply to a
// command never has that shape (an acknowledgement is STX, the address,
// "TG"; a date reply holds digits only). Answers carrying `own` (the address
// a job asks for records itself: its answers are its reply) are left in, and
// so is an answer that has begun and not ended by the end of `input`. A
// record's tail that `input` begins with (no STX, a record's characters up
// to a CR: its beginning was read elsewhere or lost) is cut out too, first.
LinkSession::AnswersCut cutSerialAnswers(const QByteArray& input, const QList<SerialAnswerer>& answerers,
                                         const QString& own = {});
// Where in `input` an answer of `answerers` begins at its end whose end has
// not come (whoever asked); -1 when none.
qsizetype begunSerialAnswer(const QByteArray& input, const QList<SerialAnswerer>& answerers);
// Whether `input` may hold an answer (or a record's tail) to cut out, told
// without the answerers (false: cutSerialAnswers cuts nothing).
bool mayHoldAnswer(const QByteArray& input);
// Whether `input` may end within an answer, told without the answerers
// (false: begunSerialAnswer finds none).
bool mayEndInAnswer(const QByteArray& input);
// The addresses of the answers in `input` that their controller holds no
// more records, of `answerers`.
QStringList noMoreAddresses(const QByteArray& input, const QList<SerialAnswerer>& answerers);

// The address a frame asks records of: ENQ "DO" or "GO" and the address
// (as the frames carry it); "" for any other frame.
QString recordRequestAddress(const QByteArray& frame);

// Records named as may be lost at a door that may still come (on a serial
// line its controller answers whenever it has made the answer), counted
// against the answers its controller owes: the requests sent to it less
// the answers read from it. While it owes fewer answers than are named, at
// least the difference came after all (whatever order they came in, and
// without taking a request its controller never heard for one that came):
// as records, as many as the answers that came with one allow, the others
// as answers that handed out no record (a request answered that none is
// left lost nothing). Process-wide and thread-safe.
// `at`: when they went out, on the app clock's monotonic milliseconds (-1:
// not known, as for those counted from an earlier run's notes).
void requested(const QString& door, int requests, qint64 at = -1);
// `answers` read, `records` of them with a record that is kept.
void answered(const QString& door, int answers, int records = 0);
// When the oldest request the door's controller still owes an answer went
// out (see requested): the next answer read is to it or to one after it,
// so its controller handed that answer's record out no earlier. -1 when
// that is not known (a request of an earlier run) or none is owed.
qint64 oldestAsked(const QString& door);
// The answers the door's controller owes: requests sent to it (and those
// of the console's run before, counted at the start) less the answers read
// from it. A record answer beyond them is none it was asked for (a copy, a
// frame of another device): it is not stored.
int owedAnswers(const QString& door);
// Of those, the answers its controller may still hand a record out with: a
// controller answers its requests in order, so its answer that none is left
// to the last request it was sent (answeredNoneLeft) shows that any owed
// before it were never heard, or their answers lost on the way; they count
// no more here (they still do in owedAnswers, where a record that comes
// after all is told as come).
int answersToCome(const QString& door);
void answeredNoneLeft(const QString& door);
// `answers` of those were owed over the TCP connection of a console that
// stopped: they went with that connection, and none can come to this one.
void wentWithConnection(const QString& door, int answers);
// `answers` of those are to requests its controller never heard (it
// answered the request before them, and nothing came for them): they hold
// back no card's answer, and a record that comes for one after all is still
// one it owes.
void neverHeard(const QString& door, int answers);
// `records` named as may be lost: `mayStillCome` when they may still come
// (else they are written off the answers owed: a connection closed, a
// device given up). Those that may still come are never counted beyond the
// answers owed, however often they are named. Returns how many are named
// now at the door (those that may still come; else `records`).
int namedMayBeLost(const QString& door, int records, bool mayStillCome);
// How many of those named came after all as records since the last call
// (with those answered without a record: *withoutRecord), each told as it
// came: whenever the controller owed fewer answers than were named, the
// difference came, whatever was asked of it later; *stillNamed: how many
// named may still come.
int takeCameAfterAll(const QString& door, int* stillNamed = nullptr, int* withoutRecord = nullptr);
// Whether a record begun on `line` (its bytes so far: `bytes`, on the
// line's connection `connection`), whose rest has not come, may be left on
// the line for its next reader: a record left there before whose end was
// not read since (nothing read on the line: readOn) is this one left again,
// kept as long as no more than `windowMs` passed since it was first left
// (`nowMs` and the window on the console's clock); any other is a record of
// its own, left afresh, whatever bytes it begins with.
bool keepBegun(const QString& line, quint64 connection, const QByteArray& bytes, qint64 nowMs, qint64 windowMs);
// What a reader took off `line` was read (an answer to its end, or a piece
// named, or input dropped): the record begun left there is no longer.
void readOn(const QString& line);

// A record whose beginning came over TCP and whose rest has not (the path
// stalled in the middle of it, or lost the rest): the controller answered
// its request, and only the rest of its bytes may still be on the way. Its
// door and the converter's other doors go on meanwhile; the rest, whenever
// it comes on that connection, is joined to it. One a door: a controller
// sends its answers one after another. Process-wide and thread-safe.
struct RestOwed {
    QString door;
    QString line;  // the line it came on (lineKey)
    RecordShape shape;  // how that door's records read
    QByteArray bytes;   // its beginning, from its STX
    int socket = 0;
    quint64 connection = 0;
    qint64 since = 0;  // when it was left (the console's monotonic clock)
};
void leaveRest(const RestOwed& rest);
std::optional<RestOwed> restOwed(const QString& door);
// Whether a record begun waits for its rest on `line`.
bool restOwedOn(const QString& line);
// Those begun on `line`; on every line when it is empty.
QList<RestOwed> restsOn(const QString& line);
// The record `tail` completes (a piece of a record that came with no record
// before it on `line`, over `connection`): the one record begun there that
// it joins into a record its door's records are as long as and end as; it
// is taken out of the table and its door put in *door. Nothing when none,
// or more than one, joins so.
std::optional<Answer> joinRest(const QString& line, quint64 connection, const QByteArray& tail, QString* door);
// Where in `input` (what a job read on `line` over `connection`) the rest
// of a record begun there starts, when the input ends with it: the bytes
// from there to the input's last CR complete exactly one record waiting
// for its rest into a whole record of its door (it came behind the job's
// own reply, in the same read). -1 when they complete none, or more than
// one. Nothing is taken out of the table: the rest is read where it is
// left, as one that came at the start of the input is.
qsizetype restAtEnd(const QString& line, quint64 connection, const QByteArray& input);
// Takes the door's record begun out (its rest can come no more).
std::optional<RestOwed> takeRest(const QString& door);

// Forgets what the door's controller owes and what was named of it (another
// console took it over).
void forgetOwes(const QString& door);
// Forgets it all (tests: the console started afresh).
void forgetLate();

} // namespace gm::older
