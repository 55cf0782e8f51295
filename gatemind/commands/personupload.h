#pragma once
// The person uploads of the command window: one person (card, PIN, name,
// validity, group) into one controller in the frame form its model takes,
// a group's rights at a controller, and the drivers that send every
// employee, the ticked persons or a group's members to each picked
// controller. Each runs on the link thread inside a command-window job and
// takes the job's context; the persons and the group come in as arguments,
// taken on the UI thread when the job was submitted.
//
// A person that gets no reply or a refusal goes on the retry list
// (Upload_Temp) through its log row; a later success takes it off.
#include "gatemind/commands/personenv.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/link/controllers.h"

#include <QList>
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

struct PersonPicks {
    QString group;                        // the group selected in the time-group window ("" none)
    QList<Module1::PickedCard> ticked;    // "EncodeSelect": the ticked persons with their PINs
    QString encodeId;                     // "Encode": the employee's card number
};

// One person into one controller: looks up the person's group and that
// group's right at the door, builds the frame of the door's model and card
// length, sends it by the send rule (each send waiting `uploadTimeMs`, 3000
// when below 1, written back, or until the controller's own whole
// acknowledgement is in: Module1::SendCardFrame), reads the reply and logs one row (word 327,
// the card number and the door's description) that keeps the retry list.
// A stop before a send ends it without a row. Rows that do not touch the
// retry list (resending would not help): a person without a rights group
// (word 431), a model without a person frame (types 7 and 11), a group
// without rights at the door, a controller without an address, a field the
// frame cannot take. A door whose card digits name no card length sends
// nothing and lists the person (RefuseCardDigits). A hub channel that does
// not answer logs word 1200 and lists the person; then, and only then, it
// returns false. A model without a person frame holds no persons: an upload
// due there (cardrights::dueVoid) is void. *silent (when given): the frame
// went and nothing at all came back, or the hub channel did not answer.
bool Encode(JobContext& ctx, const PersonEnv& env, const QString& id, const QString& pin, const QString& doorNo,
            int socketIndex, qint64& uploadTimeMs, bool* silent = nullptr);

// A group's rights at one controller as one "VM" frame: up to four sends of
// 3000 ms (each ending with the controller's own acknowledgement) until the
// reply holds "G", then up to four more; one row (word
// 1624, the group and the door's description) that leaves the retry list
// alone. The group is looked up as stored ("01" as "1"); a group without a
// row at the door is sent with no right at any time (its row says so); a
// door without an address sends nothing and logs a failure. Behind a hub it
// selects the door's channel itself, whatever its caller sent before: a
// channel that does not answer gets nothing (a row with word 1200,
// NotTaken). A stop before a send ends it without a row.
enum class RightsSent { Taken, NotTaken, CannotSend };
RightsSent UploadGroupRights(JobContext& ctx, const QString& tgNo, const QString& doorNo, int socketIndex);

// After persons went to a controller: where it takes group rights, the
// rights of the group each card counts in (the group its person frame
// names), each group's once; a card whose group's rights did not arrive
// stays on the retry list, whose retry sends both again.
void SendRightsOfPersons(JobContext& ctx, const QString& doorNo, int socketIndex, const QStringList& cards);

// The person's personal door mode at the door ("19", "39", "59", "79"), "" for none.
QString GetPersonMode(const QString& id, const QString& doorNo);
// The floor group (cardrights::floorGroupOf) of the person's rights group
// at an elevator door; "" when the person has no group or the group no row
// there. *noFloorGroup: the row is there but names no floor group.
QString GetElevatorGroup(const QString& doorNo, const QString& id, bool* noFloorGroup = nullptr);

// The drivers. Each walks the picked controllers in order (those in use);
// for each it selects the hub channel where the line needs one (a channel
// that does not answer: one row with word 1200, its persons listed for the
// retry, no rights sent), then sends its persons and the group rights of
// models 8, 9, 10, 12 and 13; an elevator controller gets each person's floor
// rights instead (ElevatorPerson). Every person sent to a controller that
// takes group rights is followed there by the rights of the group it counts
// in (unless that controller got them in this job already), and waits on
// the retry list while they did not arrive. A stop ends a driver before the
// next controller or person.
//
// Every employee, each behind the rights of its own group whenever the
// group changes from the one sent last to that controller.
void EncodeEveryone(JobContext& ctx, const QList<Controller>& controllers, const PersonEnv& env);
// The ticked persons, then the rights of `group` (the time-group window's
// choice, "01" when none) and of the persons' own groups; a controller
// whose channel does not answer gets neither.
void EncodeTicked(JobContext& ctx, const QList<Controller>& controllers, const QList<Module1::PickedCard>& ticked,
                  const QString& group, const PersonEnv& env);
// The rights of `group`, then its members.
void EncodeGroup(JobContext& ctx, const QList<Controller>& controllers, const QString& group, const PersonEnv& env);
// The given cards at one controller as a driver sends its persons there:
// each card (with its PIN), after it, where the controller takes group
// rights, the rights of the group it counts in (each group's once), and at
// an elevator its floor rights. A controller that answers nothing at all to
// a card (or whose hub channel does not answer) gets none of the cards
// after it: a silent controller would hold the link for the whole list.
// Hands back how many were left so (0 when each went, or a stop ended it).
int EncodeCardsAt(JobContext& ctx, const QString& doorNo, int socketIndex, const QStringList& cards,
                  const PersonEnv& env);
// "Encode" at one picked controller: the employee, then the rights of the
// group its card counts in.
void EncodeOne(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& id, const PersonEnv& env);

} // namespace ViewJobs
} // namespace gm
