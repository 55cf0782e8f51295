#pragma once
// Each door's last known link state: table DoorConnect (DoorNo, DoorName,
// State 1 up / 0 down, StartTime of the last change) and the main window's
// list of disconnected doors, which the observer's linkState() keeps.
#include <QString>

namespace gm {

struct JobContext;

namespace Module1 {

// The door's DoorConnect.State; a door without a row gets one (State 0,
// its description, now) and 0.
int GetDoorConnectState(JobContext& ctx, const QString& doorNo);

// The door stopped answering: a row that was up turns down with the time
// now (a down row keeps its time); the door is shown as disconnected since
// that time, by the description in its Door row (else the row's name).
// Does nothing and returns false while a stop is raised: a download the
// operator stopped is no lost link.
bool MarkDoorDisconnected(JobContext& ctx, const QString& doorNo);

// The door answered: its row (made when missing) turns up with the time now
// and it leaves the list of disconnected doors.
void MarkDoorConnected(JobContext& ctx, const QString& doorNo);

// Polls in a row without an answer after which a door counts as lost.
inline constexpr int kSilentPollLimit = 3;

// What one poll of the door got: a door that took the connection but left
// kSilentPollLimit polls in a row unanswered is marked disconnected (once,
// not at every further poll); its next answer marks it connected again. A
// poll the operator stopped counts for nothing.
void NoteDoorAnswer(JobContext& ctx, const QString& doorNo, bool answered);
// Forgets every door's unanswered polls and answers (a new run; tests).
void ForgetDoorAnswers();

// When the door's controller last answered a poll or a download, as a
// number that grows with every answer in this run (0: not yet), and the
// last such number of any door: the main loop tells by them a door that
// answered again since it last looked.
quint64 DoorAnswered(const QString& doorNo);
quint64 LastDoorAnswer();

} // namespace Module1
} // namespace gm
