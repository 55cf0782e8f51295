/*
 * Turns frames sent and bytes received into stamped one-line records and appends them to daily
 * files in the site folder. An outgoing frame is masked first, while its offsets still match the
 * raw layout, then escaped, stamped by line() and written by appendLine(). Notes about dropped or
 * set-aside bytes take the same last two steps. Writers share one mutex and one set of failing
 * paths, so lines from several threads stay whole.
 */
#include "gatemind/link/linktrace.h"

#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace gm::linktrace {
namespace {

// Held from opening a file to flushing it, so two lines never mix; it also guards g_failing.
QMutex g_fileMutex;
QSet<QString> g_failing; // files whose last write failed (reported once)

void appendHex(QByteArray& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += '<';
    out += digits[c >> 4];
    out += digits[c & 0x0F];
    out += '>';
}

constexpr char kSecret = '*';

// Clamps the range to the frame and keeps its length: 13 to 17 on a 15-byte frame blanks bytes 13
// and 14.
void blank(QByteArray& f, int from, int to) {
    from = qMax(from, 0);
    to = qMin(to, int(f.size()));
    for (int i = from; i < to; ++i) f[i] = kSecret;
}

// End of the fields of a frame: before CR LF and the run of trailer "G"s.
int fieldsEnd(const QByteArray& f) {
    // The limit of 5 keeps the lead byte, the two command characters and the two address
    // characters out of the trailer. A 20-byte frame ending in "GG" CR LF gives 18, then 16.
    int end = int(f.size());
    if (f.endsWith("\r\n")) end -= 2;
    while (end > 5 && f.at(end - 1) == 'G') --end;
    return end;
}

} // namespace

QByteArray escapeOutput(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and be
        // escaped as control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c == 127) appendHex(out, c);
        else out += ch;
    }
    return out;
}

QByteArray escapeInput(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // The notation changes at ten: byte 9 becomes "<09>", byte 10 becomes "<0A>".
        if (c <= 9 && c != 3) {
            out += '<';
            out += char('0' + c / 10);
            out += char('0' + c % 10);
            out += '>';
        } else if ((c >= 10 && c <= 32) || c == 127) {
            appendHex(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray maskSecrets(const QByteArray& frame, const TraceMask& spans) {
    QByteArray f = frame;
    // Spans given replace the layout rules below altogether, so a sender that names any must name
    // every range to be blanked.
    if (!spans.isEmpty()) {
        for (const TraceSpan& s : spans) blank(f, s.offset, s.offset + s.length);
        return f;
    }
    // Lead, command and address fill five bytes, so a shorter frame has no field to blank; the
    // test also keeps at(0) within the data.
    if (f.size() < 6) return f;
    const auto lead = static_cast<unsigned char>(f.at(0));
    const QByteArray cmd = f.mid(1, 2);
    if (cmd == "PM") {
        switch (lead) {
        case 0x08: // BS "PM" address card(4) zone(2) status(2) PIN(4) "G"
            blank(f, 13, 17);
            break;
        case 0x12: { // DC2 "PM" address card zone status PIN(4) "G" CR LF
            // The PIN is located from the end of the frame. With 30 bytes ending in "G" CR LF, g
            // goes from 30 to 28 to 27 and bytes 23 to 26 are blanked.
            int g = int(f.size());
            if (f.endsWith("\r\n")) g -= 2;
            if (g > 0 && f.at(g - 1) == 'G') --g;
            blank(f, qMax(5, g - 4), g);
            break;
        }
        case 0x13:
        case 0x14:
            blank(f, 5, fieldsEnd(f));
            break;
        default:
            break;
        }
    } else if (lead == 0x0C && cmd == "FE" && f.mid(5, 3) == "460") {
        // FF "FE" address "460" number PIN "GGGGGGG" CR LF
        int end = int(f.indexOf('G', 9));
        // The PIN starts at 9, after lead, command, address, "460" and one number character. With
        // no "G" behind it, everything up to the end of the fields is blanked.
        if (end < 0) end = fieldsEnd(f);
        blank(f, 9, end);
    }
    return f;
}

QByteArray line(const QByteArray& escaped, bool input) {
    kva::Clock& clock = kva::appClock();
    const QDateTime now = clock.now();
    // Keeps the low 32 bits, so the tick turns negative after 2147483647 and starts again from
    // -2147483648.
    const auto tick = static_cast<qint32>(static_cast<quint32>(clock.monotonicMs()));
    QByteArray out = now.toString("yyyy/MM/dd HH:mm:ss").toLatin1();
    out += '.';
    out += QByteArray::number(tick);
    out += input ? "-[Input ]-" : "-[Output]-";
    out += escaped;
    return out;
}

namespace {
void traceNote(const QByteArray& text, bool serial) {
    // The marker is swapped while the line is still empty of text, so a note that itself quotes
    // "-[Input ]-" is left as it is.
    QByteArray note = line(QByteArray(), true);
    note.replace("-[Input ]-", "-[Note  ]-");
    note += text;
    if (serial) appendLine(onCommFile(), note);
    appendLine(sendCommandFile(), note);
}
} // namespace

void traceDropped(qint64 dropped, qint64 cap, bool serial) {
    traceNote("reply cut at " + QByteArray::number(cap) + " bytes: " + QByteArray::number(dropped) +
                  " more bytes dropped",
              serial);
}

void traceSetAside(const QByteArray& bytes, const QString& why, bool serial) {
    traceNote("set aside, " + why.toUtf8() + ": " + escapeInput(bytes), serial);
}

QString sendCommandFile() {
    return kva::sitePath(kva::appClock().now().toString("yyyyMMdd") + "-SendCommand.txt");
}

QString onCommFile() {
    return kva::sitePath(kva::appClock().now().toString("yyyyMMdd") + "-OnComm.txt");
}

bool appendLine(const QString& path, const QByteArray& bytes) {
    QMutexLocker l(&g_fileMutex);
    QFile f(path);
    QString why;
    bool ok = kva::openSiteFile(f, QIODevice::WriteOnly | QIODevice::Append, &why);
    if (ok) {
        // The line end travels in the same write as the text, and the size check covers both.
        const QByteArray data = bytes + "\r\n";
        ok = f.write(data) == data.size();
        // QFile buffers, so an error may show only at the flush. The flush stands first in the
        // expression so that it runs even after a short write.
        ok = f.flush() && ok;
        if (!ok) why = f.errorString();
    }
    if (ok) {
        g_failing.remove(path);
    } else if (!g_failing.contains(path)) {
        g_failing.insert(path);
        // Released before logging: QMutex is not recursive, so a logger that came back to
        // appendLine() on this thread would deadlock.
        l.unlock();
        kva::logError("trace / append", QString("cannot write %1: %2").arg(path, why));
    }
    return ok;
}

void traceOutput(const QByteArray& frame, const TraceMask& spans) {
    appendLine(sendCommandFile(), line(escapeOutput(maskSecrets(frame, spans)), false));
}

void traceInput(const QByteArray& bytes, bool serial) {
    if (bytes.isEmpty()) return;
    const QByteArray escaped = escapeInput(bytes);
    if (serial) appendLine(onCommFile(), line(escaped, true));
    appendLine(sendCommandFile(), line(escaped, true));
}

} // namespace gm::linktrace
