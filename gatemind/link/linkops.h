#pragma once
// The small link routines every controller job uses around Connect: the
// reply verdict, the hub-channel select, the socket helpers, the serial-port
// opener, the waits and the run buttons. All of them run on the link thread
// inside a job and take the job's context.
#include "gatemind/link/doorlines.h"
#include "gatemind/link/linktrace.h"
#include "gatemind/link/ownreply.h"

#include <QByteArray>
#include <QString>

namespace gm {

struct JobContext;

// The verdict on one step. The command log colours by it and keeps the
// retry list by it; the word shown is verdictWord() unless the step names
// its own text.
enum class Verdict {
    Succeed,     // word 313 "Succeed"
    Complete,    // word 433 "complete" (no answer expected)
    NoResponse,  // word 395 "No Response"
    Failed,      // word 314 "Failed"
};
QString verdictWord(Verdict v);
inline bool isFailure(Verdict v) { return v == Verdict::NoResponse || v == Verdict::Failed; }

namespace Module1 {

// "T" anywhere (upper case) accepts; else `finished` gives Complete; else NoResponse.
Verdict ReplyVerdict(const QByteArray& reply, bool finished);
// The verdict's word.
QString ReplyResult(const QByteArray& reply, bool finished);

// One exchange of a frame whose reply is one frame of `form` from the
// controller at `address` (Connect::SendCommand, its whole wait): the
// door's own whole frame (ReadOwnReply), empty when none came. Whatever
// else came is set aside, each piece noted in the trace after the input it
// came in and in the month's errData.log: a frame cut short, one without
// its end mark or one of another controller's is no reply, before the
// door's own or in its place, and a job that sends again while the reply
// is empty waits on for its own to its time-out.
// `mask`: as Connect::SendCommand's (a PIN kept out of the trace).
QByteArray SendForOwnReply(JobContext& ctx, const QByteArray& frame, const QString& address, ReplyForm form,
                           qint64 timeoutMs, int socketIndex, const TraceMask& mask = {});
// The same for a frame the controller acknowledges: its own whole
// acknowledgement (STX, its address, CR LF), empty when none came. Every
// job whose step a reply "holds T" (or "G") decides reads it so: another
// controller's acknowledgement, "T" or an answer that none is left outside
// any frame, or a frame cut short are no reply of this controller.
QByteArray SendForAck(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                      int socketIndex, const TraceMask& mask = {});
// The frame of a card at one controller (its person, its group's rights
// at a controller that keeps them, its deletion): as SendForAck, but the
// wait ends as soon as the controller's own whole acknowledgement is in, so
// a controller that answers sets the pace of a long list of cards. One that
// answers nothing, part of a frame or another controller's frame waits the
// whole time-out, as every frame did. Whatever else came in the wait is set
// aside and named as SendForAck names it, and so is what came on the line
// after the frame before had its reply and before this one went out (the
// rest of that wait): bytes that are no reply of this frame are never taken
// for it. The older controllers' answers on the serial line are cut out and
// handed to their download before and after every wait, whenever they come.
// An acknowledgement is taken only where it can be this frame's own: one
// that did not come within the wait is listened for through a second wait
// (nothing else at that controller waits for one then: it is still this
// frame's, late); a frame with none in both waits is not taken, and the
// next frame of another card at that controller goes only once a third
// wait of it has passed, what came meanwhile set aside, so a still later
// acknowledgement is never read as the next card's. The same frame sent
// again may take the acknowledgement of either (the controller took it),
// and has no second wait of its own.
QByteArray SendCardFrame(JobContext& ctx, const QByteArray& frame, const QString& address, qint64 timeoutMs,
                         int socketIndex, const TraceMask& mask = {});
// While one lives, on any thread, every card frame waits its whole
// time-out again (a benchmark's reference: the same frames as every frame
// waited them before).
class CardFramesWaitWhole {
public:
    CardFramesWaitWhole();
    ~CardFramesWaitWhole();
    CardFramesWaitWhole(const CardFramesWaitWhole&) = delete;
    CardFramesWaitWhole& operator=(const CardFramesWaitWhole&) = delete;
};
// SendForAck sent up to `sends` times, 1000 ms each, while the
// controller's own acknowledgement has not come (the memory clear and the
// read-pointer set): its frame, empty when none came.
QByteArray SendForAckAgain(JobContext& ctx, const QByteArray& frame, const QString& address, int socketIndex,
                           int sends);
// Bytes that came while the controller at `address` was asked and are none
// of its replies (nor answers): noted in the trace after the input they
// came in, and in the month's errData.log with why.
void NameSetAside(JobContext& ctx, const QString& address, const SetAside& s);

// Whether a command to this door goes after a hub-channel select: on the
// serial line (CommMode 1) when the line kind is "422"; on any other link
// when the door's MultiController is 1 (channelSelected, doorlines.h).
bool NeedsChannel(JobContext& ctx, const QString& doorNo);
// Switches the RS-422 hub to the door's channel: sends the channel code alone
// (200 ms, up to four sends while nothing comes back); an empty `channel`
// takes the door's Door.Channel and hands it back. Over TCP a hub that stays
// silent gets its socket reconnected. True when the reply holds the code; a
// wrong reply goes to the month's errData.log.
bool SelectChannel(JobContext& ctx, const QString& address, QString& channel, const QString& doorNo,
                   int socketIndex);

// ---- the link kind a door is set up for (OnTcpIp, doorlines.h)
// Whether the link kind in force may reach a door with this IPphone. Over
// TCP/IP every door is tried (one without an address has no socket and
// reads "No Response", as ever); on the serial line a door on TCP/IP is
// not: a frame for it would go to whichever controller on that line has
// the same address.
bool DoorReachable(JobContext& ctx, const QString& ipPhone);
// What GetSocketIndex hands out for a door the link kind in force does not
// reach: every exchange on it returns an empty reply at once, nothing sent.
inline constexpr int kRefusedSocket = -1;

// The socket element serving this IP address (the last of several), 0 for
// none; kRefusedSocket for a door the link kind in force does not reach
// (DoorReachable). Every job finds its door's socket here, so none can send
// to such a door; the job's per-door step says why (RefuseDoor). Over TCP
// an IP address no element serves (saved since the sockets were loaded)
// gets one of its own, unless element 0 serves an address connected alone.
int GetSocketIndex(JobContext& ctx, const QString& ip);
// Closes the element and starts connecting it again, logging the attempt;
// paced as every job's reconnect (LinkSession::reconnectSocket): a
// converter whose last attempt failed is not tried again before its pace
// has passed on the console's clock.
void ReopenSocket(JobContext& ctx, int socketIndex);
// Unless StopFlag is set or the pace holds it back (as ReopenSocket):
// reconnects the element and counts it ("Connected <count> Times" in status
// panel 2); count grows by one.
void Reconnect(JobContext& ctx, int socketIndex, int& count);
// Over TCP: closes a connected element after a job and logs tag + word 326.
void CloseSocket(JobContext& ctx, int socketIndex);

// The link dialog's socket commands, run as jobs:
// one element per row of table IPAddress, each starting to connect.
bool ConnectAll(JobContext& ctx);
// Closes elements 1..n-1, one "Off -lined" log line each.
void DisconnectAll(JobContext& ctx);
// Connects one address on its own element (element 0 when it has none).
void ConnectOne(JobContext& ctx, const QString& ip);
// The main window's start-up connect (and the link dialog's, after the
// address book changed): every listed address gets its element, each
// connection is let finish for up to kConnectWaitMs (the log then shows it
// made, or the reason it was not, or that it did not finish in time), then
// the elements are closed again, quietly; each send reopens its own on demand.
inline constexpr int kConnectWaitMs = 3000;
bool ConnectNow(JobContext& ctx);

// Words of our own: %1 the seconds a connection was given (after the address).
inline constexpr int kWordNoConnection = 2241;
// A door on TCP/IP while the console is on the serial line; %1 word 105 ("Local").
inline constexpr int kWordDoorOnTcp = 2242;
QString linkWord(int n);

// Closes the serial line when open and opens COM port `port`. A failure
// leaves the line closed and is logged (the status bar shows the note) once
// until the line opens; the text names the device and the variable or
// setting that chose it. tellOperator (the operator chose the port just now)
// also shows it in a box (word 299) every time, and opens another device
// that the port's name leads to now, which the console does not open by
// itself (LinkSession::openPort).
bool OpenPort(JobContext& ctx, int port, bool tellOperator = false);

// The waits: the whole time, on the link clock, with the link thread's events
// running (replies are read meanwhile). Never ends early.
void Delay(JobContext& ctx, qint64 ms);
void WaitReceive(JobContext& ctx, qint64 ms);
// A short pause of tenths of a second that lets no events run.
void Pause(int tenths);

// Start/stop buttons of the main window and the "Data collecting" text.
void SetRunButtons(JobContext& ctx, bool idle);

// Appends a line to the current month's errData.log (YYYYMM\errData.log).
void AppendErrData(const QByteArray& line);

} // namespace Module1
} // namespace gm
