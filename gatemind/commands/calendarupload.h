#pragma once
// The command window's card inquiry and deletion, and the uploads of the
// site's calendar and rules: holidays, the duty schedule, the blocked-card
// range and the four kinds of time zone. Each runs on the link thread inside
// a command-window job and takes the job's context; what the operator is
// asked (the block range, whether to clear the persons first) is asked on
// the UI thread before the job starts.
#include "gatemind/commands/calendarframes.h"
#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/viewstep.h"

#include <QList>
#include <QString>
#include <functional>

namespace gm {

struct JobContext;

namespace ViewJobs {


// Words of our own for these jobs.
inline constexpr int kWordHolidayRefused = 2000;  // a stored holiday that cannot go out
inline constexpr int kWordBlockRange = 2001;      // %1 why the block range is refused
inline constexpr int kWordBlocksNotSent = 2002;   // %1 the blocks left unsent
inline constexpr int kWordZoneRefused = 2003;     // %1 the zone, %2 the faulty part
inline constexpr int kWordDutyFile = 2005;        // %1 why AutoClass.txt cannot be read
inline constexpr int kWordBlockGoOn = 2006;       // %1 the controller: go on with the blocks left?
inline constexpr int kWordReaderPosition = 2007;  // %1 the reader, %2 its description, %3 its stored position
QString calendarWord(int n);

// --- card inquiry and deletion ----------------------------------------------
// Asks the controller whether the card may pass and logs "Legal card",
// "Illegal card" or "No Response" (word 327, the card, the door's
// description), then pauses 2000 ms. The answer is read by the door's own
// reader type. A stop ends it without a row.
void GatemindSet(JobContext& ctx, const QString& card, const QString& doorNo, int socketIndex);
// The one way an owed deletion (cardrights) goes out: of `cards` only and at
// `doorNo` only, when given, each to the controller that still holds the
// card, in card and door order. Each is read against the rule of what a
// controller may hold right before its frame: a card the database lets pass
// there again is not deleted, its row leaves the list, and a blue row says
// so. With `socketIndex` (a picked controller) every frame goes through that
// socket, closed after each card when `closeEach`; without, each door's own
// socket, closed when the next door is on another, and the last one used.
// The uploads due to those cards and doors (UploadDueCards) follow.
void SendOwedDeletions(JobContext& ctx, const QStringList& cards = {}, const QString& doorNo = QString(),
                       int socketIndex = 0, bool closeEach = false);

// --- holidays and the duty schedule ------------------------------------------
// Switches the controller's holiday function on ("1801"), then sends the
// holidays of table Holiday in date order, each day once, at most six a
// month, one 2500 ms send each; a stored day that cannot go out gets a red
// row of its own.
void UploadHolidays(JobContext& ctx, const QString& doorNo, int socketIndex);
// The eight rows of AutoClass.txt in the site folder as eight "ZM" frames.
// A missing or unreadable file, or one of more than eight lines, is told to
// the operator before anything is sent.
void UploadAutoClass(JobContext& ctx, const QString& doorNo, int socketIndex);

// --- blocked cards ------------------------------------------------------------
// The range typed in the controller tree (BlockCardStart, BlockCardEnd).
// UI thread.
void setBlockCardRange(const QString& start, const QString& end);
QString blockCardStart();
QString blockCardEnd();

using Ask = std::function<int(const QString& text, int style, const QString& title)>;
// Checks the range against the card width of every door the word runs for
// (a refused range is told through `ask` and nothing further asked), then
// asks whether to clear the persons first. UI thread, before the job.
BlockRequest PrepareBlockCards(const ViewRequest& request, const Ask& ask);
// Where an unanswered block left a blocked-card job: the door and the block
// to go on with. Empty doorNo: every block went out.
struct BlockStop {
    QString doorNo;
    int nextBlock = 0;
};
// Loads the range into one controller in blocks of up to 10000 cards that
// share all but their last four digits, waiting after each while the
// controller stores it (on the link clock). A block without an answer
// reads "No Response" and ends the job for that controller; *stop says
// where, so the window can ask before the next block.
void UploadBlockCards(JobContext& ctx, const QString& doorNo, int socketIndex, const BlockRequest& request,
                      BlockStop* stop = nullptr);
// Where the blocked-card words' jobs stopped at an unanswered block, in
// order; handed over once, when the window asks after the job.
QList<BlockStop> TakeBlockStops();
// Goes on at the block where `stop` left the door (nothing cleared first).
void ResumeBlockCards(JobContext& ctx, BlockRequest request, const BlockStop& stop);

// --- time zones -------------------------------------------------------------------
// The access, card-mode or free-access zone of the door (or of the reader
// `rdsNo`, free access only) as eight "ZM" frames. A door without its zone
// code joins `missing` (description and two blanks; the free-access zone
// tells the operator instead); a zone row that cannot go out whole is
// refused with one row naming it before its first frame, and so is a reader
// whose stored position on its controller is not 0-3.
void UploadZone(JobContext& ctx, ZoneKind kind, const QString& doorNo, int socketIndex, QString& missing,
                const QString& rdsNo = QString());
// The door's alarm zone: function codes "2801" and "23" (as it always went,
// without its value), then one "HM" frame per alarm minute.
void UploadAlarmTZ(JobContext& ctx, const QString& doorNo, int socketIndex, QString& missing);

// The step these jobs provide for a command word; empty for a word of no
// calendar job.
Step calendarStep(const QString& word);

} // namespace ViewJobs
} // namespace gm
