#pragma once
// The daily traces of controller traffic in the site folder:
//   YYYYMMDD-SendCommand.txt  every frame sent ("-[Output]-") and every
//                             reply received ("-[Input ]-"), in time order;
//   YYYYMMDD-OnComm.txt       the replies of the serial line alone.
// A line: "YYYY/MM/DD HH:mm:ss" "." tick "-[Output]-" bytes CR LF, the tick
// being the link clock's millisecond count as a signed 32-bit number and
// control bytes written as "<" two digits ">". A reply cut at the cap of
// what one reply may hold is followed by one "-[Note  ]-" line that says how
// many bytes were dropped, and bytes a job set aside as no reply of its own
// by one such line each. The files hold bytes: a name in the site's code
// page is written as it went out.
#include <QByteArray>
#include <QList>
#include <QString>

namespace gm {

// A byte range of a frame that must not reach a trace (a PIN).
struct TraceSpan {
    int offset = 0;
    int length = 0;
};
using TraceMask = QList<TraceSpan>;

namespace linktrace {

// Output escaping: bytes 0..32 and 127 as "<" + two upper-case hex digits + ">".
QByteArray escapeOutput(const QByteArray& bytes);
// Input escaping: bytes 0..2 and 4..9 as "<" + two decimal digits + ">",
// 10..32 and 127 as "<" + two upper-case hex digits + ">", ETX (3) and every
// other byte as itself.
QByteArray escapeInput(const QByteArray& bytes);

// The frame as it may be traced: the explicit spans blanked with '*', or,
// with no spans given, the PIN fields of the person and door-PIN frames whose
// layout fixes them (BS "PM", DC2 "PM", FF "FE" "460"); DC3/DC4 "PM" frames,
// whose PIN place depends on the card length, get every field between the
// address and the trailer blanked unless the sender names the PIN span.
QByteArray maskSecrets(const QByteArray& frame, const TraceMask& spans = {});

// One complete trace line (without reading any file).
QByteArray line(const QByteArray& escaped, bool input);

// Appends one output line for a frame to the day's SendCommand trace.
void traceOutput(const QByteArray& frame, const TraceMask& spans = {});
// Appends one input line for received bytes: to the SendCommand trace and,
// for the serial line, to the OnComm trace as well.
void traceInput(const QByteArray& bytes, bool serial);

// Appends one note that `dropped` bytes of a reply were thrown away beyond
// the `cap` bytes a reply may hold (to both files for the serial line).
void traceDropped(qint64 dropped, qint64 cap, bool serial);
// Appends one note that these bytes of a reply were set aside, and why (a
// frame cut short, one without its end mark, another controller's): not
// taken for the reply (to both files for the serial line).
void traceSetAside(const QByteArray& bytes, const QString& why, bool serial);

// The day's trace files (by the link clock).
QString sendCommandFile();
QString onCommFile();

// Appends bytes and CR LF to a file below the site folder, creating the
// file and its folder. A failed write goes to the error log (once until the
// next write to that file succeeds). Returns false on failure.
bool appendLine(const QString& path, const QByteArray& bytes);

} // namespace linktrace
} // namespace gm
