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

} // namespace

AnswerReader::AnswerReader(bool goRequest, const QString& address)
    : endMark_(goRequest ? "\r\n\n" : "G\r\n"), recordEnd_(goRequest ? "\r\n\n" : "G"),
      noMore_(QByteArray("T") + kEot + address.toLatin1()), endInRecord_(!goRequest) {}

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
        const qsizetype end = buf.indexOf(recordEnd_, pos);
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
        cut(buf.mid(pos, next - pos), out);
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

// One answer ending at a record end. The record starts after the last STX
// before that end (at the start without one); a record begun before that
// STX was cut off by it. The record is the text up to its end ("G"
// included), up to the first line break; a record with nothing in it before
// its end is garbled.
void AnswerReader::cut(const QByteArray& frame, QList<Answer>& out) const {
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

} // namespace older

} // namespace gm
