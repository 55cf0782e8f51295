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

// The most an acknowledgement holds between its "T" and its CR LF.
constexpr qsizetype kAckText = 8;

// Whether a controller's acknowledgement begins at the STX at `at`: STX,
// the two digits of its address, "T", a few more characters, CR LF. A
// record has its kind letter where an acknowledgement has its "T", and no
// record's kind is "T". Its length when it is there whole; -1 when the
// input ends before it can be told; 0 when it is none.
qsizetype ackAt(const QByteArray& buf, qsizetype at) {
    const qsizetype n = buf.size();
    for (qsizetype i = at + 1; i < qMin(n, at + 4); ++i)
        if (i < at + 3 ? !digit(buf[i]) : buf[i] != 'T') return 0;
    if (n < at + 4) return -1;
    for (qsizetype i = at + 4; i < n && i <= at + 4 + kAckText; ++i) {
        const char c = buf[i];
        if (c == '\r') {
            if (i + 1 == n) return -1;
            return buf[i + 1] == '\n' ? i + 2 - at : 0;
        }
        if (c == kStx || c == kEot || c == '\n') return 0;
    }
    return n <= at + 4 + kAckText ? -1 : 0;
}

// `buf` without the acknowledgements in it, each added to *acks (when
// given); *pending (when given): where one that may still turn out to be
// an acknowledgement begins at its end, in what is returned (-1: none).
QByteArray withoutAcks(const QByteArray& buf, QList<QByteArray>* acks, qsizetype* pending = nullptr) {
    QByteArray out;
    qsizetype kept = 0;
    if (pending) *pending = -1;
    for (qsizetype at = buf.indexOf(kStx); at >= 0; at = buf.indexOf(kStx, at + 1)) {
        const qsizetype length = ackAt(buf, at);
        if (length == 0) continue;
        out += buf.mid(kept, at - kept);
        if (length < 0) {
            if (pending) *pending = out.size();
            out += buf.mid(at);
            return out;
        }
        if (acks) *acks << buf.mid(at, length);
        kept = at + length;
        at = kept - 1;
    }
    out += buf.mid(kept);
    return out;
}

// Whether `bytes` begin a record's tail and have not ended it: after the
// line breaks of an answer before, the characters a record is written in,
// digits among them (a record's card, date and count), and no line break
// (no STX either: a record begun with one is waited for as such). Line
// noise, and an answer garbled into signs, is none.
bool tailBegun(const QByteArray& bytes) {
    qsizetype from = 0;
    while (from < bytes.size() && (bytes[from] == '\r' || bytes[from] == '\n')) ++from;
    if (from == bytes.size() || bytes.size() - from > kMaxStoredLine) return false;
    const auto text = [](char c) { return c >= 0x20 && c < 0x7f; };
    return std::all_of(bytes.begin() + from, bytes.end(), text) && std::any_of(bytes.begin() + from, bytes.end(), [](char c) { return digit(c); });
}

// Whether text holds a record from its start: the two digits of the
// reader address, then the record's kind letter.
bool recordShaped(const QByteArray& text) {
    return text.size() >= 3 && digit(text[0]) && digit(text[1]) &&
           ((text[2] >= 'A' && text[2] <= 'Z') || (text[2] >= 'a' && text[2] <= 'z'));
}

} // namespace

// An answer is whole once its record's text has ended and the CR behind it
// came: the models asked with "GO" end their text at that CR, the others at
// their "G". The line feeds that follow (one, or two for "GO") are no part
// of it and are not waited for: a converter or line that holds one back
// leaves the record whole all the same, and a line feed that comes later,
// alone, is a line break between answers.
const QString AnswerReader::kTail = QStringLiteral("the tail of a record, no record before it");

AnswerReader::AnswerReader(bool goRequest, const QString& address, bool longRecords)
    : endMark_(goRequest ? "\r" : "G\r"), recordEnd_(goRequest ? "\r" : "G"),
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
    // A controller's acknowledgement ends at CR LF too, and is no answer.
    const QByteArray all = withoutAcks(begun_ + markBegun_ + reply, nullptr);
    return all.contains(endMark_) || all.contains(noMore_);
}

bool AnswerReader::underWay(const QByteArray& leftover) {
    if (leftover.isEmpty()) return !begun_.isEmpty() && !std::exchange(waited_, true);
    // A record's tail begun is read to its end too, so that it is named
    // whole (it answers nothing).
    const QByteArray left = withoutAcks(leftover, nullptr);
    if (!begun_.isEmpty() || !markBegun_.isEmpty() || owed_ > 0) return true;
    if (!asked_ && !expect_) return false;
    if (left.contains(kStx) || tailBegun(left)) return true;
    // A record that lost its first bytes on the way, whole: an answer.
    AnswerReader probe(*this);
    const QList<Answer> got = probe.take(leftover);
    return std::any_of(got.begin(), got.end(), [](const Answer& a) { return a.kind == Answer::Record; });
}

QList<Answer> AnswerReader::take(const QByteArray& reply, int* beyond, const std::function<bool(const Answer&)>& mine) {
    // Acknowledgements are no answers: taken out first (one whose end has
    // not come waits, as a record begun does).
    QList<QByteArray> acks;
    qsizetype pendingAt = -1;
    QByteArray buf =
        withoutAcks(std::exchange(begun_, {}) + std::exchange(markBegun_, {}) + reply, &acks, &pendingAt);
    const QByteArray pending = pendingAt >= 0 ? buf.mid(pendingAt) : QByteArray();
    if (pendingAt >= 0) buf.truncate(pendingAt);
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
        if (out.last().kind != Answer::Aside && (!mine || mine(out.last()))) ++own;
        pos = next;
    }
    const qsizetype start = buf.indexOf(kStx, pos);
    if (start >= 0) {
        // A record longer than a line holds is no record.
        if (buf.size() - start <= kMaxStoredLine + 8) begun_ = buf.mid(start);
        else out << Answer{Answer::Garbled, buf.mid(start)};
    } else if (pending.isEmpty()) {
        // An answer that none is left, cut after its first bytes.
        for (qsizetype n = qMin<qsizetype>(3, buf.size() - pos); n > 0 && markBegun_.isEmpty(); --n) {
            const QByteArray tail = buf.right(n);
            const bool mark = tail[0] == 'T' && (n < 2 || tail[1] == kEot) && (n < 3 || digit(tail[2]));
            if (mark || noMore_.startsWith(tail)) markBegun_ = tail;
        }
    }
    const QByteArray unread = buf.mid(pos, buf.size() - pos - markBegun_.size());
    // Text without an STX that has not ended: the rest of a record (its
    // tail, or one whose STX was lost) still to come, waited for as a record
    // begun is, so that it is read whole.
    if (start < 0 && pending.isEmpty() && markBegun_.isEmpty() && tailBegun(unread)) begun_ = unread;
    const bool answers = std::any_of(out.begin(), out.end(), [](const Answer& a) { return a.kind != Answer::Aside; });
    if (!answers && begun_.isEmpty() && pending.isEmpty() && !lineBreaksOnly(unread)) {
        out << Answer{Answer::Unread, unread};
        own = 1;
    }
    begun_ += pending;
    for (const QByteArray& a : std::as_const(acks))
        out << Answer{.kind = Answer::Aside, .bytes = a, .why = QStringLiteral("an acknowledgement, no answer")};
    const int owedBefore = owed_;
    owed_ = qMax(0, owed_ - own);
    answered_ += own;
    if (beyond) *beyond = qMax(0, own - owedBefore);
    // What came besides acknowledgements, an acknowledgement begun included.
    qsizetype ackBegun = -1;
    const QByteArray came = withoutAcks(reply, nullptr, &ackBegun);
    silent_ = lineBreaksOnly(ackBegun >= 0 ? came.left(ackBegun) : came) ? silent_ + 1 : 0;
    return out;
}

QByteArray AnswerReader::unfinished() {
    waited_ = false;
    return std::exchange(begun_, {}) + std::exchange(markBegun_, {});
}

// Where the answer that runs on from `from` ends: at its record end, -1
// while none has come. An answer to "DO" ends at the first "G"; but the
// pointer-memory models' records (longRecords) may hold a "G" of their own
// at 29, with the record number behind it, and their answer ends at the "G"
// and the line break after that (CR LF, or one of them alone, or CR with
// its LF still to come): such a record is read whole, and one whose rest has
// not come yet (its answer cut between two reads, even just past that "G")
// is begun, not ended. Text past the first "G" that holds a line break, a
// new answer or the answer that none is left is no part of the record.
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
    // The answer's "G" and a line break close the text past the first "G".
    if (buf[i - 1] == 'G' && (buf[i] == '\r' || buf[i] == '\n')) return i - 1;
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
    // Without its STX an answer is a record only when it begins as one: what
    // else ends at a record end is the tail of a record that something cut
    // before it (a record's own "G", a line broken), and answers nothing.
    if (stx < 0) {
        qsizetype from = 0;
        while (from < end && (frame[from] == '\r' || frame[from] == '\n')) ++from;
        if (!recordShaped(frame.mid(from, end - from))) {
            QByteArray tail = frame.mid(from, end - from + (endInRecord_ ? recordEnd_.size() : 0));
            if (const qsizetype lb = tail.indexOf('\r'); lb >= 0) tail.truncate(lb);
            if (const qsizetype lb = tail.indexOf('\n'); lb >= 0) tail.truncate(lb);
            if (const QByteArray whole = rebuild_ ? rebuild_(tail) : QByteArray(); !whole.isEmpty()) {
                out << Answer{.kind = Answer::Record, .bytes = whole, .cameAs = tail};
                return;
            }
            out << Answer{.kind = Answer::Aside,
                          .bytes = frame.mid(from),
                          .why = kTail};
            return;
        }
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
