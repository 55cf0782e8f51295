#pragma once
// Jobs of the controller command window that other parts run as well. Each
// runs on the link thread inside a job and takes the job's context.
#include <QByteArray>
#include <QDateTime>
#include <QList>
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

// Reads one controller's time and then its date and logs them as one
// command-log row (word 1704): the reading, or word 395 when neither reply
// could be read. Selects the door's hub channel first where the link needs
// one. A set stop flag ends it before a send, without a row.
void GetTime(JobContext& ctx, const QString& doorNo, int socketIndex);

// --- the clock frames and replies -------------------------------------------
// The set-time frame of every reader type but 3, for the time `at`: BS "WP"
// (with seconds and five "G") for type 4 with a fixed time, BS "WS" with
// seconds, else the frame library's BEL "WS" without them. Empty when the
// frame library cannot be had (it reports that itself); throws the library's
// FrameArgumentError for an address it cannot put into a frame.
QByteArray ClockTimeFrame(int readerType, bool fixed, bool withSeconds, const QString& address,
                          const QDateTime& at);
// BEL "YS" address "yyMMdd" "G" CR LF.
QByteArray ClockDateFrame(const QString& address, const QDate& day);
// Reader type 3 keeps its clock in memory cells: ACK "MM" writes of the
// weekday, of hour and minute, of month and day (cell 1332) and of the year
// (cell 1331), in this order.
QList<QByteArray> ClockMemoryWrites(const QString& address, const QDateTime& at);
// The queries ACK "WI" address and ACK "YI" address (no trailer).
QByteArray TimeQueryFrame(const QString& address);
QByteArray DateQueryFrame(const QString& address);
// What a query's reply says, counted from its first STX; "" when there is no
// STX or no more than seven characters follow it. The time: characters 5-10
// as "HH:mm:ss" when they are six digits, else characters 5-8 as "HH:mm".
// The date: "20" and characters 3-8 as "yyyy/MM/dd".
QString ReadTimeReply(const QByteArray& reply);
QString ReadDateReply(const QByteArray& reply);
// The date and time read, joined, as a date-time written back in the general
// form ("yyyy/MM/dd HH:mm:ss"; the date alone at midnight, the time alone
// without a date); "" when the two do not make a valid date or time.
QString ClockReading(const QString& date, const QString& time);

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
