#pragma once
// A card's deletion at one controller (the frame library's person form with
// zone and status "00"), the door a command-window step is at, and the
// deletion retry list those deletions keep: what the card-deletion words,
// the owed-deletion send and a person upload that finds a card barred all
// share.
#include "gatemind/core/cardrights.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <optional>

namespace gm {

struct JobContext;

namespace ViewJobs {

// The door a step is at, read whole from its row.
struct JobDoor {
    bool found = false;
    QString address, description;
    int readerType = 0;
    QSqlRecord row;
};
JobDoor jobDoor(const QString& doorNo);

// Selects the door's hub channel where the line needs one (NeedsChannel),
// before each frame that goes to a controller behind a hub: true when the
// hub answered. A channel that does not answer logs one row (word 1200)
// under `event`, with `card` (which then waits on the retry list), and
// nothing may go to the door: the hub still listens to the channel selected
// before, and that channel's controller would take the frame.
bool channelReady(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& event,
                  const QString& card = QString());

// Deletions a controller has not confirmed wait in the retry list until it
// does, also across sessions: a card left on a controller keeps opening its
// door. A confirmed deletion (`failed` false) takes its row away; any other
// outcome keeps it, as tried at the controller unless `tried` is false (a
// stop came first), and, when it adds the row, as one the console sends by
// itself (cardrights::stillOwed). A database failure is told to the
// operator.
void keepDeletion(JobContext& ctx, const QString& card, const QString& doorNo, bool failed, bool tried = true);

// What became of a card's deletion at its controller.
enum class Deleted {
    Confirmed,  // the controller confirmed it
    Refused,    // it answered without confirming it
    NoAnswer,   // nothing came back, or nothing could reach it (no address, a link kind that does not
                // reach it, a hub channel that did not answer)
    Stopped,    // a stop came first
};

// Removes the card from the controller: up to four sends until its own
// acknowledgement holds "T" (Module1::SendCardFrame: another controller's,
// or "T" outside a frame, is none; each send's wait ends with the
// acknowledgement); one row (word 1313). An unanswered deletion is kept on
// the deletion retry list, an answered one leaves it. A controller without an address is
// refused with a row and nothing is sent. A stop ends it without a row.
// Sent as it is: the operator's own pick ("DelEncode"); every other
// deletion goes through SendOwedDeletion.
Deleted DelCode(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex);

// A person upload that finds the card barred at a controller whose frame
// cannot carry a refusal: the card's deletion, sent as DelCode sends it,
// its row (word 1313, the verdict and `why`) keeping the upload retry list
// for the card, so the retry sends it again. A confirmed deletion settles
// one owed there; one that was not confirmed (or not sent: a stop, a link
// kind that does not reach the door, a hub channel that does not answer)
// is owed there like any other (the deletion retry list). Nothing is sent
// to a door without an address, one the link kind in force does not
// reach, or one whose hub channel does not answer (each with its row). A
// deletion left owed goes by itself when the controller answers.
void RefuseByDeletion(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex,
                      const QString& why);

// One owed deletion as the owed-deletion send sends it (calendarupload's
// SendOwedDeletions), read once more against the rule right before its
// frame (a change saved while the job ran may have given the card its right
// back): what became of it, or nullopt when it was not sent (no longer
// owed, owed for a later day than this clock reads, which a row says, or
// the list could not be read).
std::optional<Deleted> SendOwedDeletion(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex);
// A blue row for each owed deletion not sent: the database lets the card
// pass there again.
void SayPassesAgain(JobContext& ctx, const QList<cardrights::DoorOfCard>& back);

// Words of our own.
inline constexpr int kWordPassesAgain = 2009;  // an owed deletion not sent: the database lets the card pass there again
inline constexpr int kWordWaitsForItsDay = 2010;  // an owed deletion not sent yet: it is owed for a later day than the clock's
QString deletionWord(int n);

} // namespace ViewJobs
} // namespace gm
