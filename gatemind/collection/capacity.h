#pragma once
// The record capacity of each controller and the record-memory commands:
// the model query ("GV"), the pointer query ("CI") with its follow-ups, the
// memory clear and the receive request.
//
// A capacity is learned only from a model reply that holds a model marker
// (R560, R710, R912, in that order; the letter after it: L 1000, M 10000,
// N 32000, P 8000, any other 1000). A query that gets no reply, or a reply
// without a marker, stores nothing: the door stays "not known" and is asked
// again at its next download; meanwhile the collectors work with 1000.
#include <QByteArray>
#include <QString>

#include <optional>

namespace gm {

struct JobContext;

namespace Module1 {

// Words of our own: %1 the door whose version cannot be asked before it is
// stored with an address.
inline constexpr int kWordVersionNeedsStoredDoor = 2240;
QString capacityWord(int n);

// The records of a memory letter (the character after the model marker).
int CapacityForLetter(const QString& letter);
// The capacity a model reply names: 0 when it holds no marker.
int CapacityFromModelReply(const QByteArray& reply);

// The model query over the door's socket. `address` receives the door's
// address. Shows word 1708, the description and the reply (status panel 1);
// with showVersion also the version (word 1628), or, for a door not stored
// with an address, that it must be stored first. Returns the learned
// capacity as text, "" when nothing was learned (no address, stop set, no
// reply, no marker).
QString ReadModel(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex, bool showVersion);

// Loads the door's capacity: with useSaved from the setting
// DI-Roriz\DooRevNum\DooRevNum<door> when above 0, else by asking the
// controller; without useSaved (a controller was added or changed) always by
// asking, over the door's own socket, forgetting the old value when the
// controller does not tell. Returns the capacity to work with now.
int LoadRevNum(JobContext& ctx, const QString& doorNo, bool useSaved);
// The door's known capacity, 0 when not known yet.
int DoorRevNum(JobContext& ctx, const QString& doorNo);
// The capacity to work with: the known one, else 1000.
int DoorCapacity(JobContext& ctx, const QString& doorNo);

// The pointer query, ACK "CI" address: up to four sends of 1000 ms while the
// controller's own reply has not come. Its wait ends at that reply (its
// whole frame, Connect::SendQuery), so that a memory clear it leads to
// follows at once and a swipe taken meanwhile is not wiped unread. Only the
// door's own reply counts (ReplyForm::Pointers): another controller's on a
// shared line, late or not, decides nothing here, above all no clear of this
// one's memory; what else came is set aside and named. The reply's frame,
// empty when none came.
QByteArray AskPointers(JobContext& ctx, const QString& address, int socketIndex);
// A pointer of a pointer reply: the five characters after the first
// `letter` ('W' or 'R') as a whole number of zero or more; nullopt when the
// letter is missing or they are no such number (a NUL among them too).
std::optional<int> ReplyPointer(const QByteArray& reply, char letter);

// The pointer query of a newer controller: ACK "CI" address (after the hub
// channel select where the link needs it); reads the write pointer W and
// the read pointer R; below 80 % of the capacity asks for the records when
// R is ahead of W; at 80 % or more, with W at least 800, clears the memory
// when every record has been read (R equal to W) and otherwise asks for the
// records first; logs one command-log row. A reply whose pointers cannot be
// read decides nothing about the memory.
void QueryPointers(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex);
inline void CheckMemory(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex) {
    QueryPointers(ctx, doorNo, address, socketIndex);
}
// BEL "BC" address "RAAAAAG" CR LF, up to three sends; a log row when showResult.
void ClearMemory(JobContext& ctx, const QString& address, const QString& label, int socketIndex, bool showResult);
// ENQ "DO" address with the pointer query's channel select; one log row.
void RequestRecords(JobContext& ctx, const QString& doorNo, QString& address, int socketIndex);

} // namespace Module1
} // namespace gm
