#pragma once
// The older controllers' record-by-record download: one ENQ "DO"/"GO"
// request per record, each answer's record put on its line in
// <DoorNo>original.txt before anything else happens to it, then stored.
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace gm {

struct JobContext;

namespace older {

constexpr char kStx = '\x02';

// One answer to a record request.
struct Answer {
    enum Kind { Record, Garbled, NoMore };
    Kind kind = Garbled;
    QByteArray bytes;  // a record as its line holds it; garbled: the bytes as they came
};

// Cuts an older model's answers out of what its line delivers, and counts
// the answers owed: the controller answers every request it gets, and hands
// a record out with the answer. A reply is mostly one answer; but an answer
// that left the controller after the receive time-out comes with the answer
// to the request sent again, in one read, in a later one or after the
// exchange has ended (then as input left over before the next send), and a
// record may be cut between two reads: its start waits here for the rest.
class AnswerReader {
public:
    AnswerReader(bool goRequest, const QString& address)
        : endMark_(goRequest ? "\r\n\n" : "G\r\n"), recordEnd_(goRequest ? "\r\n\n" : "G"),
          noMore_(QByteArray("T\x04") + address.toLatin1()), endInRecord_(!goRequest) {}

    // A request went out: its answer is owed until one is read.
    void sent() {
        ++owed_;
        asked_ = true;
    }
    // Requests whose answers have not been read.
    int owed() const { return owed_; }
    // The answers owed are not waited for any longer (a request the
    // controller never got, or an answer later than every wait): what is
    // begun of one is returned.
    QByteArray giveUp() {
        owed_ = 0;
        return unfinished();
    }

    // The answer is in: the record's end mark, or the answer that none is
    // left. The controller sends nothing after it, and a wait to the end of
    // the time-out would only widen the window in which a dying process
    // takes the record with it.
    bool whole(const QByteArray& reply) const {
        const QByteArray all = begun_ + markBegun_ + reply;
        return all.contains(endMark_) || all.contains(noMore_);
    }
    // Input left over before a send that is an answer or the rest of one:
    // the request is not sent, and that answer is read to its end. With
    // nothing left over, the rest of a record begun is waited for once.
    // Before this download's first request nothing on the line is its own:
    // an answer there is another door's on the same line (or one given up),
    // and is drained.
    bool underWay(const QByteArray& leftover) {
        if (leftover.isEmpty()) return !begun_.isEmpty() && !std::exchange(waited_, true);
        return !begun_.isEmpty() || owed_ > 0 || (asked_ && leftover.contains(kStx));
    }
    // The answers a reply completes, in order. Each answer read settles one
    // owed; so does a reply that holds none and begins none (an answer
    // garbled past reading), line breaks alone excepted (the end of an
    // answer read before).
    QList<Answer> take(const QByteArray& reply) {
        QByteArray buf = std::exchange(begun_, {}) + std::exchange(markBegun_, {}) + reply;
        waited_ = false;
        QList<Answer> out;
        int answers = 0;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = buf.indexOf(recordEnd_, pos);
            const qsizetype none = buf.indexOf(noMore_, pos);
            if (none >= 0 && (end < 0 || none < end)) {
                const QByteArray before = buf.mid(pos, none - pos);
                if (before.contains(kStx)) out << Answer{Answer::Garbled, before};  // a record never ended
                out << Answer{Answer::NoMore, {}};
                ++answers;
                pos = none + noMore_.size();
                continue;
            }
            if (end < 0) break;
            const qsizetype next = end + (buf.mid(end, endMark_.size()) == endMark_ ? endMark_ : recordEnd_).size();
            cut(buf.mid(pos, next - pos), out);
            ++answers;
            pos = next;
        }
        const qsizetype start = buf.indexOf(kStx, pos);
        if (start >= 0) {
            // A record longer than a line holds is no record.
            if (buf.size() - start <= kMaxStoredLine + 8) begun_ = buf.mid(start);
            else out << Answer{Answer::Garbled, buf.mid(start)};
        } else {
            // The answer that none is left, cut after its first bytes.
            for (qsizetype n = qMin(noMore_.size() - 1, buf.size() - pos); n > 0 && markBegun_.isEmpty(); --n)
                if (buf.endsWith(noMore_.left(n))) markBegun_ = noMore_.left(n);
        }
        const QByteArray unread = buf.mid(pos, buf.size() - pos - markBegun_.size());
        if (answers == 0 && begun_.isEmpty() && !lineBreaksOnly(unread)) answers = 1;
        owed_ = qMax(0, owed_ - answers);
        return out;
    }
    bool begun() const { return !begun_.isEmpty(); }
    // A record begun and never ended, at the download's end.
    QByteArray unfinished() {
        waited_ = false;
        markBegun_.clear();
        return std::exchange(begun_, {});
    }

private:
    static bool lineBreaksOnly(const QByteArray& bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    }

    // One answer ending at a record end. The record starts after the last
    // STX before that end (at the start without one); a record begun before
    // that STX was cut off by it. The record is the text up to its end ("G"
    // included), up to the first line break; a record with nothing in it
    // before its end is garbled.
    void cut(const QByteArray& frame, QList<Answer>& out) const {
        const qsizetype end = frame.indexOf(recordEnd_);
        const qsizetype stx = end > 0 ? frame.lastIndexOf(kStx, end - 1) : -1;
        const qsizetype first = frame.indexOf(kStx);
        if (first >= 0 && first < stx) out << Answer{Answer::Garbled, frame.mid(first, stx - first)};
        const qsizetype start = stx + 1;
        if (start >= end) {
            out << Answer{Answer::Garbled, frame.mid(qMax<qsizetype>(first, 0))};
            return;
        }
        QByteArray record = frame.mid(start, end - start + (endInRecord_ ? recordEnd_.size() : 0));
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (record[i] == '\r' || record[i] == '\n') {
                record.truncate(i);
                break;
            }
        }
        if (record.size() > kMaxStoredLine) out << Answer{Answer::Garbled, frame};
        else out << Answer{Answer::Record, record};
    }

    const QByteArray endMark_, recordEnd_, noMore_;
    const bool endInRecord_;
    QByteArray begun_;
    QByteArray markBegun_;  // the first bytes of the answer that none is left
    bool waited_ = false;
    int owed_ = 0;
    bool asked_ = false;  // a request of this download went out
};

} // namespace older

namespace Module1 {

// How long a record an older controller handed out waits at most, inside
// the door's turn, for the write lock another program holds; then the turn
// ends and the next one tries again.
inline constexpr qint64 kHeldRecordLockWaitMs = 1000;

// Downloads the stored records of one older controller, one ENQ "DO"/"GO"
// request per record, until it answers "T" EOT address (none left) or
// stops answering (24 sends, 4 for reader type 11; the door is then marked
// disconnected), or the door's turn ends (ctx.turn: one step a request).
// Each wait for a reply ends at the record's end (or the answer that none
// is left).
//
// The controller forgets a record once it is asked for the next one, so the
// record's line goes to <DoorNo>original.txt first, before anything else
// happens to it; the record is then stored and counted in a transaction of
// its own that also marks how much of that file is stored and which line
// ends there (DoorCounter::originalAt), then followed by its sequence. An
// answer that left the controller after the receive time-out comes with the
// answer to the request sent again, in one read or as input left over before
// the next send: every whole record that arrives is taken, in order, and no
// request goes out while one is still coming. The lines past the mark are
// the records handed out but not stored (a process that died in between, a
// database another program held locked): each download stores them first,
// exactly once, puts them and their commits on disk, and only then asks the
// controller for anything. A file that no longer holds the marked line where
// the mark says (replaced, cut, a line put in front), or whose lines past the
// mark repeat lines stored before it (copies appended), gets nothing more
// stored from it: that is reported and the mark goes to its end. A door
// whose record the database does not take waits so, turn after turn, told
// on the status panel and once in the error log, while the other doors go
// on; it keeps the records it waits with in memory as well, and writes
// their lines again when the file lost them. Garbled replies go to the
// month's errData.log and the History table (with the time they came).
// Each stored record is on disk before the next request; a record that
// cannot be put there ends the download, and the door's next download puts
// it there before its first request. A door that gives ten replies in a row
// without a record that could be stored (garbage, half records, endless
// data) is left for the next pass and reported. True only when the download
// stop (StopRev) was already raised at the call: nothing is sent then.
bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex);

// Whether the door's last download left it waiting for the database with a
// record its controller handed out.
bool IsWaitingOnDatabase(const QString& doorNo);
// Forgets what the doors wait with (tests: the console started afresh,
// with nothing but its files and database).
void ForgetWaitingDoors();
// The texts status panel 1 shows of the doors that wait for the database.
QStringList WaitingOnDatabaseTexts();

} // namespace Module1
} // namespace gm
