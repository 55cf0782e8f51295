#pragma once
// Record collection: the polling pass over the doors marked for polling,
// the receive-all pass over every door, and the plain record-by-record
// download of the older controllers. All of it runs as jobs on the link
// thread; each record goes to Module1::SaveRecord.
//
// The one-second tick of the main window submits one polling pass at a time
// (SubmitPollPass, a job of kind "poll") while continuous polling is on or
// a receive window of table OnTimeRev is open; other jobs run between
// passes. A stop (Link::requestStop) ends the pass after the door at hand.
#include "gatemind/collection/olderdownload.h"
#include "gatemind/records/saverecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm {

class Link;
struct JobContext;

// The pointer-based download of the newer models (reader types 8, 9, 10
// and 12) lives in its own module, which registers it here. Until one is
// registered those doors are read with the plain download as well.
using CounterCollector =
    std::function<bool(JobContext& ctx, SwipeContext& sc, const QString& doorNo, QString& address, int socketIndex)>;
void setCounterCollector(CounterCollector collector);
bool hasCounterCollector();

namespace Module1 {

// True when the time of day lies in a row of OnTimeRev: trimmed starttime
// <= HHmm <= trimmed endtime, as text, both ends included; a row whose end
// lies before its start spans midnight (from the start to the end of the
// next day). A failure to read the table is logged and gives false.
bool InRevTime(const QDateTime& now);
bool InRevTime();


// A door's turn when a pass goes round several doors: a busy door gives the
// link to the next one after this many cycles of a pointer model (a pointer
// query and one block of up to ten records each, about 2 s of the
// protocol's waits when it answers) or this many record requests of an older one (each
// ends at its record's end), and goes on from its stored point at its next
// turn. So no door waits for its turn longer than the others' turns last.
inline constexpr int kTurnCycles = 10;
inline constexpr int kTurnRecords = 100;

// One door downloaded to the end of its records (or a stop, or no reply):
// the door's socket and reader type, its hub channel where the link needs
// one (a door whose channel does not answer is skipped), then the pointer
// download for reader types 8, 9, 10 and 12 and the plain download for
// every other type. A door the link kind in force does not reach (on TCP/IP
// while the console is on the serial line) is asked nothing and gets a red
// row saying why.
void CollectDoor(JobContext& ctx, SwipeContext& sc, const QString& doorNo);

// These doors downloaded in turns, round after round, until each has been
// read to the end: a busy door holds the others back one turn at most, and
// every round asks every door again (a door read to the end once, or left
// to another console then, is not left out while a busy one goes on).
// The download stop (StopRev) ends it after the door at hand.
void CollectDoors(JobContext& ctx, SwipeContext& sc, const QStringList& doorNos);

// One polling pass over "Door WHERE Polling=1" in channel and door-number
// order, each door tested first against continuous polling and the receive
// windows, one turn each: a door whose turn ends with records left goes on
// at the next pass. Clears StopFlag at its start; a stop ends it after the
// door at hand. A door the link kind does not reach gets its row once, not
// at every pass, until the link kind changes. Returns whether polling goes
// on (continuous polling or an open window); the run buttons turn idle when
// it does not.
bool PollDoors(JobContext& ctx, SwipeContext& sc);

// Every door downloaded (the scheduled download): in channel and door
// order, by door number alone over TCP unless the sockets were loaded by a
// connect-all, in turns round after round until each has been read to the
// end, every door in every round (as CollectDoors). A stop ends it after the
// door at hand.
void ReceiveAll(JobContext& ctx, SwipeContext& sc);

// The run buttons turn busy and status panel 1 says what collection is
// doing (CollectingText), a serial line that went away and the record
// files of `settings` that are refused for being the database's own files
// included.
void ShowCollecting(JobContext& ctx, const SwipeSettings& settings);

// Whether the tick should submit a polling pass.
bool PollingDue(const Link& link);
// Queue a polling pass / a receive-all pass with a snapshot of the
// settings; 0 when one of its kind is already queued or running.
quint64 SubmitPollPass(Link& link, const SwipeSettings& settings);
quint64 SubmitReceiveAll(Link& link, const SwipeSettings& settings);

} // namespace Module1
} // namespace gm
