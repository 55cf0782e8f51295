#pragma once
// The elevator controllers' uploads of the command window: a person's floor
// rights ("PM") in place of the person upload wherever the target door is an
// elevator door, and the floor groups ticked in the floor-group chooser
// ("VM") for the word "UploadElevator". Each runs on the link thread inside a
// command-window job and takes the job's context.
#include "gatemind/commands/personenv.h"

#include <QString>
#include <QStringList>

namespace gm {

struct JobContext;

namespace ViewJobs {

// Words of our own for the elevator uploads.
inline constexpr int kWordFloorGroupGone = 2062;   // a ticked floor group deleted since the chooser read it
QString elevatorWord(int n);

// One person's floor rights at one elevator controller. The floor group
// and the limit character both come from the person's own rights group at
// that door (its TGSetting row's EID and Limits). Sends up to four times
// (`uploadTimeMs` each, 3000 when below 1) until the reply holds "G"; when the reply is then
// still empty, 2000 ms and up to seven more. One row (word 327, the card,
// the door's description), "Succeed" or "No Response", that keeps the
// retry list. Rows outside the retry list, nothing sent: no floor group, a
// needed end date missing, no address. A door whose card digits are no
// number sends nothing and lists the person (RefuseCardDigits), and so
// does a hub channel that does not answer (word 1200), selected where the
// door's line needs one. A stop before a send or before the row ends it
// without a row. *silent (when given): the frame went and nothing at all
// came back, or the hub channel did not answer.
void ElevatorPerson(JobContext& ctx, const PersonEnv& env, const QString& id, const QString& pin,
                    const QString& doorNo, int socketIndex, qint64 uploadTimeMs, bool* silent = nullptr);

// One floor group at one elevator controller: up to four sends (2000 ms on
// the serial line, else 2800) until any reply, "Succeed" for a reply with
// "T"; one row (word 1587, the group, the description), then a 2000 ms
// pause. A model that takes no floor-group frame gets a red row and nothing
// sent; so does a hub channel that does not answer (word 1200), selected
// where the door's line needs one.
void ElevatorSet(JobContext& ctx, const QString& id, const QString& uploadCode, const QString& doorNo,
                 int socketIndex);

// "UploadElevator" at one picked controller: every group of `groups` (the
// ticked ones, in list order) that is still stored, each followed by
// events let through.
void UploadElevatorGroups(JobContext& ctx, const QStringList& groups, const QString& doorNo, int socketIndex);

// One floor released by hand at one elevator controller (the release
// panel): after the hub channel where the door's link needs one (a channel
// that does not answer: a row with word 1200, nothing sent), up to four
// sends of 1000 ms until any reply; one row (word 306, the description)
// judged by the door's own reader type. The retry list is never touched;
// a stop before the send ends it without a row.
void ReleaseFloor(JobContext& ctx, const QString& doorNo, int floor);

// The groups ticked in the floor-group chooser while it hands the word on;
// empty when no chooser is open. UI thread.
QStringList TickedFloorGroups();
void setTickedFloorGroups(const QStringList& ids);

} // namespace ViewJobs
} // namespace gm
