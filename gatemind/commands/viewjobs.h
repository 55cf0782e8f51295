#pragma once
// Jobs of the controller command window that other parts run as well. Each
// runs on the link thread inside a job and takes the job's context.
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// What the clock dialog leaves for the clock commands.
struct ClockRequest {
    // Empty: the computer's clock at the moment each frame is built. Else a
    // fixed "yyyy/MM/dd HH:mm:ss" that every controller of the job gets.
    QString timeToSet;
    // Set the time with seconds (the "WS" frame with seconds) or without.
    bool checkTime = false;
};

// Sets one controller's time and then its date, with the frames of the
// door's reader type; selects the door's hub channel first where the link
// needs one. `channel` is accepted and not used (the door's own is taken).
// Without `quiet` one command-log row for the time (word 438) and one for
// the date (word 439). Sets ctx.readerType to the door's type. A set stop
// flag ends it before a send.
void Time(JobContext& ctx, const QString& doorNo, int socketIndex, const QString& channel, bool quiet,
          const ClockRequest& request);

// The command word the command window runs at its next opening, left there
// by jobs that run without it (the scheduled clock adjustment leaves
// "TimeAdjust"). takePendingWord() hands it over once.
void setPendingWord(const QString& word);
// The fixed time the clock dialog leaves for the clock words of the command
// window (TimeToSet; empty: the computer's clock). UI thread.
void setTimeToSet(const QString& time);
QString timeToSet();
QString pendingWord();
QString takePendingWord();

} // namespace ViewJobs
} // namespace gm
