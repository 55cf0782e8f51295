#pragma once
// The function-code sender of the command window and the jobs built on it:
// a controller's whole parameter set from its Door row, the single clear and
// reset codes, and the record-memory clear that ends a batch reset. Each runs
// on the link thread inside a command-window job and takes the job's context;
// the frame form and the reading of a reply follow ctx.readerType, which
// Setup sets from the door it works on.
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// What the parameter upload reads of the console beyond the door's row,
// taken on the UI thread when the job is submitted.
struct SetupEnv {
    // How many controllers the controller picker listed the last time it
    // opened: with more than one, every function code waits 800 ms a send.
    int controllerCount = 0;
    // The edition (Startup\Get_CPU_Type): -1 time-zone controllers, 0 duty-code ones.
    int cpuType = -1;
};

// Sends one four-digit function code and writes its log row (when showLog):
// ACK "SM" for reader types 3 and 11, the frame library's HT "FE" for the
// others. Up to four sends of `timeoutMs` until the controller's own
// acknowledgement holds "T" (Module1::SendForAck: no other controller's
// reply, nor noise, is its); reader type 11 stops at its first own reply of
// any kind, type 5 sends once. Reader
// type 6 waits 1500 ms, type 10 2000 ms (and pauses 2000 ms after the code),
// and 800 ms applies whenever env lists several controllers; the time-out
// used is written back. The row is `events` ":" `dName` and the verdict
// (with noAnswer a silent controller reads "complete"); code "0000" adds the
// wait note to the result. The row is red exactly when the verdict is a
// failure. Returns false, having sent nothing and logged nothing, when the
// stop flag is set.
bool Setting(JobContext& ctx, const SetupEnv& env, const QString& adr, const QString& fCode,
             const QString& events, bool noAnswer, const QString& dName, qint64& timeoutMs, int socketIndex,
             bool showLog);

// Clears the controller's record memory (BEL "BC" address "RAAAAAG"): up to
// three sends of 1000 ms while nothing comes back, one log row.
void ClearBuffer(JobContext& ctx, const QString& adr, const QString& dName, int socketIndex);

// Whether the door is an elevator door; false for a door that does not exist.
bool IsElevatorDoor(const QString& doorNo);

// The parameter upload of one controller: with an empty `code` (or any code
// that names no single command) the door's whole parameter set, otherwise
// the clear or reset command "0000", "0016", "0018", "0072", "0750" or
// "0850". Reader types 3 and 11 always get their set-mode series, type 7
// and unknown types nothing. The door's hub channel is selected first where
// the line needs one. A value the series must read as a number that is not
// one (DoorOpenSec, X, Password, the Holiday digits, Y) is refused with one
// red row before anything goes to that controller. A stop ends it at the
// next code; after a stop the record memory is never cleared.
void Setup(JobContext& ctx, const SetupEnv& env, const QString& doorNo, const QString& code, int socketIndex);

} // namespace ViewJobs
} // namespace gm
