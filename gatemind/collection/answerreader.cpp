#include "gatemind/collection/answerreader.h"

#include <algorithm>

namespace gm {

namespace older {

namespace {

constexpr char kStx = '\x02';
constexpr char kEot = '\x04';

bool lineBreaksOnly(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The pointer-memory models' records: 41 characters, and a request or
// alarm of 6-digit cards holds a "G" of its own at 29.
constexpr qsizetype kLongRecord = 41;
// The most a record's own text runs on past its first "G"; text that runs
// on further is none of the record.
constexpr qsizetype kPastFirstG = 32;

} // namespace

AnswerReader::AnswerReader(bool goRequest, const QString& address, bool longRecords)
    : endMark_(goRequest ? "\r\n\n" : "G\r\n"), recordEnd_(goRequest ? "\r\n\n" : "G"),
      noMore_(QByteArray("T") + kEot + address.toLatin1()), endInRecord_(!goRequest), longRecords_(longRecords) {}

void AnswerReader::sent() {
    ++requests_;
    ++owed_;
    asked_ = true;
}

void AnswerReader::owe(int answers) {
    owed_ += qMax(0, answers);
    asked_ = asked_ || answers > 0;
}

QByteArray AnswerReader::giveUp() {
    owed_ = 0;
    return unfinished();
}

bool AnswerReader::whole(const QByteArray& reply) const {
    const QByteArray all = begun_ + markBegun_ + reply;
    return all.contains(endMark_) || all.contains(noMore_);
}

bool AnswerReader::underWay(const QByteArray& leftover) {
    if (leftover.isEmpty()) return !begun_.isEmpty() && !std::exchange(waited_, true);
    return !begun_.isEmpty() || !markBegun_.isEmpty() || owed_ > 0 ||
           ((asked_ || expect_) && leftover.contains(kStx));
}

QList<Answer> AnswerReader::take(const QByteArray& reply, int* beyond, const std::function<bool(const Answer&)>& mine) {
    QByteArray buf = std::exchange(begun_, {}) + std::exchange(markBegun_, {}) + reply;
    waited_ = false;
    QList<Answer> out;
    int own = 0;
    qsizetype pos = 0;
    // The next whole answer that none is left from `from` on: this
    // controller's ("T" EOT and its address) or another's on the same line
    // ("T" EOT and two digits).
    const auto noMoreAt = [&](qsizetype from, qsizetype* length, QString* address) -> qsizetype {
        for (qsizetype i = buf.indexOf(QByteArray("T") + kEot, from); i >= 0;
             i = buf.indexOf(QByteArray("T") + kEot, i + 1)) {
            if (buf.mid(i, noMore_.size()) == noMore_) {
                *length = noMore_.size();
                *address = QString::fromLatin1(noMore_.mid(2));
                return i;
            }
            if (i + 4 <= buf.size() && digit(buf[i + 2]) && digit(buf[i + 3])) {
                *length = 4;
                *address = QString::fromLatin1(buf.mid(i + 2, 2));
                return i;
            }
        }
        return -1;
    };
    for (;;) {
        const qsizetype end = recordEndAt(buf, pos);
        qsizetype length = 0;
        QString named;
        const qsizetype none = noMoreAt(pos, &length, &named);
        if (none >= 0 && (end < 0 || none < end)) {
            const QByteArray before = buf.mid(pos, none - pos);
            if (before.contains(kStx)) out << Answer{Answer::Garbled, before};  // a record never ended
            out << Answer{Answer::NoMore, {}, named};
            if (mine ? mine(out.last()) : buf.mid(none, length) == noMore_) ++own;
            pos = none + length;
            continue;
        }
        if (end < 0) break;
        const qsizetype next = end + (buf.mid(end, endMark_.size()) == endMark_ ? endMark_ : recordEnd_).size();
        cut(buf.mid(pos, next - pos), end - pos, out);
        if (!mine || mine(out.last())) ++own;
        pos = next;
    }
    const qsizetype start = buf.indexOf(kStx, pos);
    if (start >= 0) {
        // A record longer than a line holds is no record.
        if (buf.size() - start <= kMaxStoredLine + 8) begun_ = buf.mid(start);
        else out << Answer{Answer::Garbled, buf.mid(start)};
    } else {
        // An answer that none is left, cut after its first bytes.
        for (qsizetype n = qMin<qsizetype>(3, buf.size() - pos); n > 0 && markBegun_.isEmpty(); --n) {
            const QByteArray tail = buf.right(n);
            const bool mark = tail[0] == 'T' && (n < 2 || tail[1] == kEot) && (n < 3 || digit(tail[2]));
            if (mark || noMore_.startsWith(tail)) markBegun_ = tail;
        }
    }
    const QByteArray unread = buf.mid(pos, buf.size() - pos - markBegun_.size());
    if (out.isEmpty() && begun_.isEmpty() && !lineBreaksOnly(unread)) {
        out << Answer{Answer::Unread, unread};
        own = 1;
    }
    const int owedBefore = owed_;
    owed_ = qMax(0, owed_ - own);
    answered_ += own;
    if (beyond) *beyond = qMax(0, own - owedBefore);
    silent_ = lineBreaksOnly(reply) ? silent_ + 1 : 0;
    return out;
}

QByteArray AnswerReader::unfinished() {
    waited_ = false;
    markBegun_.clear();
    return std::exchange(begun_, {});
}

// Where the answer that runs on from `from` ends: at its record end, -1
// while none has come. An answer to "DO" ends at the first "G"; but the
// pointer-memory models' records (longRecords) may hold a "G" of their own
// at 29, with the record number behind it, and their answer ends at the "G"
// CR LF after that: such a record is read whole, and one whose rest has not
// come yet (its answer cut between two reads, even just past that "G") is
// begun, not ended. Text past the first "G" that holds a line break, a new
// answer or the answer that none is left is no part of the record.
qsizetype AnswerReader::recordEndAt(const QByteArray& buf, qsizetype from) const {
    const qsizetype end = buf.indexOf(recordEnd_, from);
    if (!longRecords_ || !endInRecord_ || end < 0) return end;
    const auto outside = [](char c) { return c == kStx || c == kEot || c == '\r' || c == '\n'; };
    const qsizetype stx = buf.lastIndexOf(kStx, end);  // the answer's beginning, when it is here
    const qsizetype limit = qMin(buf.size(), end + 1 + kPastFirstG);
    qsizetype i = end + 1;
    while (i < limit && !outside(buf[i])) ++i;
    if (i == buf.size()) {
        // Nothing has come past the "G" but the record's own text: a record
        // begun here that may run on waits for its rest.
        const bool runsOn = i > end + 1 || end - stx < kLongRecord;
        return stx >= from && runsOn ? -1 : end;
    }
    if (i == end + 1 || i == limit) return end;  // its line break follows, or more than a record holds
    // The answer's end mark closes the text past the first "G".
    if (buf.mid(i - 1, endMark_.size()) == endMark_) return i - 1;
    return end;
}

// One answer ending at a record end (at `end` in the frame). The record
// starts after the last STX before that end (at the start without one); a
// record begun before that STX was cut off by it. The record is the text up
// to its end ("G" included), up to the first line break; a record with
// nothing in it before its end is garbled.
void AnswerReader::cut(const QByteArray& frame, qsizetype end, QList<Answer>& out) const {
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

} // namespace older

} // namespace gm
