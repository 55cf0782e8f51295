#pragma once
// The command log: one row per step of a controller job (event, time,
// result), newest first, coloured by the step's verdict; person uploads also
// keep the retry list Upload_Temp (a failed card/door pair is listed once, a
// later success takes it off).
//
// AddResult runs in the job (link thread): it keeps Upload_Temp and hands
// the row to the observer. The UI puts the rows into a CommandLogModel
// (gatemind/windows/commandlogmodel.h), which the command window shows.
#include "gatemind/link/linkobserver.h"
#include "gatemind/link/linkops.h"


namespace gm {

struct JobContext;

namespace Module1 {

// Logs one step. `resultText` empty: the verdict's own word. The row names
// `doorNo` as the controller it is about. With both doorNo and id given, a failure (NoResponse, Failed) lists the pair on the
// retry list unless it is there already, any other verdict removes it.
// A database failure is still logged as a row and then told to the operator
// (word 209) without holding the job.
void AddResult(JobContext& ctx, const QString& eventText, Verdict verdict, const QString& doorNo = QString(),
               const QString& id = QString(), const QString& resultText = QString());

// A row about a card the database bars at the door, as AddResult writes it,
// naming why (`why`) and whether a frame went that makes the controller
// refuse the card (`sent`): the end of the job counts them by reason.
void AddBarredResult(JobContext& ctx, const QString& eventText, Verdict verdict, const QString& doorNo,
                     const QString& id, const QString& resultText, const QString& why, bool sent);

// A door's socket index as GetSocketIndex handed it out: true when it is
// kRefusedSocket (the link kind in force does not reach the door); then one
// red row says why: the door is on TCP/IP and the console on the serial
// line. `event` empty: the door's description (its number without one).
// With `id` the card stays on the retry list, as any failure keeps it.
bool RefuseDoor(JobContext& ctx, int socketIndex, const QString& doorNo, const QString& event = QString(),
                const QString& id = QString());
// The result text of that row.
QString RefusedDoorText();

// Keeps the retry list for one card at one door as AddResult does, without
// a log row: `failed` lists the pair unless it is there already, otherwise
// takes it off, and the controller took the card's frame
// (cardrights::uploadTaken; `refused`: one that makes it refuse the card).
// Returns the database failure, "" when there was none.
QString KeepRetryList(JobContext& ctx, const QString& doorNo, const QString& id, bool failed, bool refused = false);

} // namespace Module1

} // namespace gm
