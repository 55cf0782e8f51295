#include "gatemind/collection/answerreader.h"

#include "gatemind/records/recordfiles.h"
#include "gatemind/records/swipedecode.h"
#include "platform/clock.h"


#include <algorithm>

namespace gm {

namespace older {

namespace {

constexpr char kStx = '\x02';
constexpr char kEot = '\x04';

bool lineBreak(char c) { return c == '\r' || c == '\n'; }

bool lineBreaksOnly(const QByteArray& bytes) { return std::all_of(bytes.begin(), bytes.end(), lineBreak); }

bool digit(char c) { return c >= '0' && c <= '9'; }

bool printable(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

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
    while (from < bytes.size() && lineBreak(bytes[from])) ++from;
    if (from == bytes.size() || bytes.size() - from > kMaxStoredLine) return false;
    const QByteArray text = bytes.mid(from);
    return printable(text) && std::any_of(text.begin(), text.end(), [](char c) { return digit(c); });
}

// Whether text holds a record from its start: the two digits of the
// reader address, then the record's kind letter.
bool recordShaped(const QByteArray& text) {
    return text.size() >= 3 && digit(text[0]) && digit(text[1]) &&
           ((text[2] >= 'A' && text[2] <= 'Z') || (text[2] >= 'a' && text[2] <= 'z'));
}

// Whether "T" EOT, the answer that none is left, begins at `i`.
bool noMoreMark(const QByteArray& buf, qsizetype i) {
    return buf[i] == 'T' && i + 1 < buf.size() && buf[i + 1] == kEot;
}

// The next answer's beginning at or after `from` (an STX, or "T" EOT); -1.
qsizetype nextAnswer(const QByteArray& buf, qsizetype from) {
    for (qsizetype i = from; i < buf.size(); ++i)
        if (buf[i] == kStx || noMoreMark(buf, i)) return i;
    return -1;
}

} // namespace

bool isAcknowledgement(const QByteArray& line) {
    return line.startsWith(kStx) && ackAt(line + "\r\n", 0) == line.size() + 2;
}

bool endsAtCount(const QByteArray& text) {
    constexpr qsizetype kCount = 4;
    if (text.size() < kCount) return false;
    for (qsizetype i = text.size() - kCount; i < text.size(); ++i)
        if (!digit(text[i])) return false;
    return text.size() < kCount + 2 || text[text.size() - kCount - 2] == '*';
}

// What one take() reads.
struct AnswerReader::Scan {
    QList<Answer> out;
    int own = 0;
    QByteArray noise;   // what is no answer and no piece of one
    bool pieces = false;  // a piece of a record was set aside
    bool ended = false;   // an answer read to its line's end, or the answer that none is left
    std::function<bool(const Answer&)> mine;
};

// An answer is whole once its record's text has ended and the CR behind it
// came: the models asked with "GO" end their text at that CR, the others at
// their "G". The line feeds that follow (one, or two for "GO") are no part
// of it and are not waited for: a converter or line that holds one back
// leaves the record whole all the same, and a line feed that comes later,
// alone, is a line break between answers.
const QString AnswerReader::kTail = QStringLiteral("the tail of a record, no record before it");

AnswerReader::AnswerReader(bool goRequest, const QString& address, bool longRecords)
    : AnswerReader(RecordShape{address, goRequest, longRecords}) {}

AnswerReader::AnswerReader(const RecordShape& own)
    : own_(own), noMore_(QByteArray("T") + kEot + own.address.toLatin1()) {}

void AnswerReader::setLine(const QList<RecordShape>& doors) {
    line_ = doors;
    lineKnown_ = true;
}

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
    QList<Answer> answers;
    return whole(reply, &answers);
}

bool AnswerReader::whole(const QByteArray& reply, QList<Answer>* answers) const {
    AnswerReader probe(*this);
    *answers = probe.take(reply);
    return probe.ended_;
}

bool AnswerReader::underWay(const QByteArray& leftover) {
    if (leftover.isEmpty()) return !begun_.isEmpty() && !std::exchange(waited_, true);
    // A record's tail begun is read to its end too, so that it is named
    // whole (it answers nothing).
    const QByteArray left = withoutAcks(leftover, nullptr);
    if (!begun_.isEmpty() || !markBegun_.isEmpty() || owed_ > 0) return true;
    if (!asked_ && !expect_) return false;
    if (left.contains(kStx) || tailBegun(left)) return true;
    // A record that lost only its STX on the way, whole: an answer.
    AnswerReader probe(*this);
    const QList<Answer> got = probe.take(leftover);
    return std::any_of(got.begin(), got.end(), [](const Answer& a) { return a.kind == Answer::Record; });
}

bool AnswerReader::isOwn(const Answer& a) const { return a.kind != Answer::NoMore || a.address == own_.address; }

const RecordShape* AnswerReader::shapeOf(const QByteArray& buf, qsizetype at) const {
    if (!lineKnown_) return &own_;
    const QString address = QString::fromLatin1(buf.mid(at, 2));
    if (address.size() < 2 || !digit(buf[at]) || !digit(buf[at + 1])) return nullptr;
    if (address == own_.address) return &own_;
    for (const RecordShape& s : line_)
        if (s.address == address) return &s;
    return nullptr;
}

bool AnswerReader::endsAsARecord(const QByteArray& text) const {
    if (text.endsWith('G')) return true;
    const bool goModels = own_.goRequest || std::any_of(line_.begin(), line_.end(), [](const RecordShape& s) {
                              return s.goRequest;
                          });
    return goModels && endsAtCount(text);
}

bool AnswerReader::readsAsItsDoorWrites(const QByteArray& text, const RecordShape& shape) {
    return ReadsByLayout(QString::fromLatin1(text), shape.cardDigits, shape.readerType, kva::appClock().now());
}

bool AnswerReader::wholeWithoutStx(const QByteArray& text) const {
    if (!recordShaped(text)) return false;
    const RecordShape* shape = shapeOf(text, 0);
    if (!shape || !readsAsItsDoorWrites(text, *shape)) return false;
    return shape->goRequest || text.endsWith('G');
}

// One answer from the STX at `at`, into `scan`. Its record runs to its
// line's end: its CR (or a line feed), or the next answer's STX or "T" EOT,
// which cut it short. It is read by the controller its address names: its
// record ends as that controller's records end (at "G" for those asked
// with "DO", at its CR for those asked with "GO"), however long its
// firmware writes it; a record whose fields do not stand where the layout
// of that controller's card length and reader type puts them lost or
// gained bytes on the way, and is a garbled answer that carries its
// address. Anything else that ended is a garbled answer (one that names a
// controller carries its address: it answered that one's request,
// damaged); one cut short by the next answer is garbled and answers
// nothing. Returns where reading goes on; -1 while the answer has not ended
// (it is waited for).
qsizetype AnswerReader::answerAt(const QByteArray& buf, qsizetype at, Scan& scan) const {
    const qsizetype n = buf.size();
    qsizetype lineEnd = -1;
    for (qsizetype i = at + 1; i < n && lineEnd < 0; ++i)
        if (lineBreak(buf[i]) || buf[i] == kStx || noMoreMark(buf, i)) lineEnd = i;
    const bool cut = lineEnd >= 0 && !lineBreak(buf[lineEnd]);
    const auto garbled = [&](qsizetype end) {
        Answer a{Answer::Garbled, buf.mid(at, end - at)};
        if (!cut) {
            if (recordShaped(a.bytes.mid(1))) a.address = QString::fromLatin1(a.bytes.mid(1, 2));
            if (scan.mine ? scan.mine(a) : isOwn(a)) ++scan.own;
            scan.ended = true;
        }
        scan.out << a;
        return end;
    };
    // A record whole by its frame: stored, or (its fields not where its
    // door's layout puts them) a damaged answer that names its controller.
    const auto record = [&](const QByteArray& text, bool ended, const RecordShape* shape) {
        Answer a{text.size() > kMaxStoredLine ? Answer::Garbled : Answer::Record, text};
        if (a.kind == Answer::Record && shape && !readsAsItsDoorWrites(text, *shape)) {
            a = Answer{Answer::Garbled, kStx + text, QString::fromLatin1(text.left(2))};
            ended = true;
        }
        if (scan.mine ? scan.mine(a) : isOwn(a)) ++scan.own;
        scan.ended = scan.ended || ended;
        scan.out << a;
    };
    // A record longer than a line holds is no record.
    if (lineEnd < 0 && n - at > kMaxStoredLine + 8) {
        scan.out << Answer{Answer::Garbled, buf.mid(at)};
        return n;
    }
    const QByteArray head = buf.mid(at + 1, 3);
    if (lineEnd >= 0 && lineEnd < at + 4) return garbled(lineEnd);
    if (head.size() < 3) return -1;
    if (!recordShaped(head)) return lineEnd < 0 ? -1 : garbled(lineEnd);
    const RecordShape* shape = shapeOf(buf, at + 1);
    if (!shape || shape->goRequest) {
        // No controller of the line has its address, or one asked with
        // "GO": it runs to its line's end.
        if (lineEnd < 0) return -1;
        if (cut) return garbled(lineEnd);
        record(buf.mid(at + 1, lineEnd - at - 1), true, shape);
        return lineEnd;
    }
    const qsizetype end = recordEndAt(buf, at, *shape);
    if (end < 0 || (lineEnd >= 0 && lineEnd < end)) return lineEnd < 0 ? -1 : garbled(lineEnd);
    record(buf.mid(at + 1, end - at), end + 1 < n && lineBreak(buf[end + 1]), shape);
    return end + 1;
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
    Scan scan;
    scan.mine = mine;
    const qsizetype n = buf.size();
    qsizetype pos = 0;
    while (pos < n) {
        while (pos < n && lineBreak(buf[pos])) ++pos;
        if (pos == n) break;
        const qsizetype next = nextAnswer(buf, pos);
        if (next != pos) {
            // Text with no STX before it, up to its line's end or the next
            // answer: a record that lost its STX alone (it still names its
            // controller and is whole by it), a piece of one (its tail, or
            // the rest of one that lost more of its first bytes: named, not
            // stored, and it answers nothing), or noise.
            qsizetype end = pos;
            const qsizetype limit = next < 0 ? n : next;
            while (end < limit && !lineBreak(buf[end])) ++end;
            const bool lineEnds = end < n && lineBreak(buf[end]);
            if (!lineEnds && next < 0) break;  // it has not ended: below
            const QByteArray text = buf.mid(pos, end - pos);
            if (wholeWithoutStx(text) && (lineEnds || !shapeOf(text, 0)->goRequest)) {
                Answer a{Answer::Record, text};
                if (mine ? mine(a) : isOwn(a)) ++scan.own;
                scan.ended = scan.ended || lineEnds;
                scan.out << a;
            } else if (text.size() <= kMaxStoredLine && tailBegun(text) && (!lineEnds || endsAsARecord(text))) {
                scan.out << Answer{.kind = Answer::Aside, .bytes = text, .why = kTail};
                scan.pieces = true;
            } else {
                scan.noise += text;
            }
            pos = end;
            continue;
        }
        if (buf[pos] == 'T') {
            // The answer that none is left: "T" EOT and two digits.
            if (pos + 4 > n) {
                if (pos + 2 < n && !digit(buf[pos + 2])) {
                    scan.noise += buf.mid(pos, 2);
                    pos += 2;
                    continue;
                }
                markBegun_ = buf.mid(pos);
                pos = n;
                break;
            }
            if (!digit(buf[pos + 2]) || !digit(buf[pos + 3])) {
                scan.noise += buf.mid(pos, 2);
                pos += 2;
                continue;
            }
            const Answer a{Answer::NoMore, {}, QString::fromLatin1(buf.mid(pos + 2, 2))};
            if (mine ? mine(a) : isOwn(a)) ++scan.own;
            scan.ended = true;
            scan.out << a;
            pos += 4;
            continue;
        }
        const qsizetype after = answerAt(buf, pos, scan);
        if (after < 0) {
            begun_ = buf.mid(pos);
            pos = n;
            break;
        }
        pos = after;
    }
    if (pos < n) {
        // Text without an STX that has not ended: the rest of a record (its
        // tail, or one whose STX was lost) still to come, waited for as a
        // record begun is, so that it is read whole; or the first byte of an
        // answer that none is left.
        QByteArray rest = buf.mid(pos);
        if (rest.endsWith('T')) {
            markBegun_ = "T";
            rest.chop(1);
        }
        if (pending.isEmpty() && markBegun_.isEmpty() && tailBegun(rest)) begun_ = rest;
        else if (!lineBreaksOnly(rest)) scan.noise += rest;
    }
    QList<Answer>& out = scan.out;
    int own = scan.own;
    const bool answers = std::any_of(out.begin(), out.end(), [](const Answer& a) { return a.kind != Answer::Aside; });
    if (!answers && !scan.pieces && begun_.isEmpty() && pending.isEmpty() && !scan.noise.isEmpty()) {
        out << Answer{Answer::Unread, scan.noise};
        own = 1;
    }
    ended_ = scan.ended;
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

// Where the answer from the STX at `from` ends, for a controller asked
// with "DO": at its record end, -1 while none has come.
// An answer to "DO" ends at the first "G"; but the pointer-memory models'
// records (longRecords) may hold a "G" of their own at 29, with the record
// number behind it, and their answer ends at the "G" and the line break
// after that (CR LF, or one of them alone, or CR with its LF still to
// come): such a record is read whole, and one whose rest has not come yet
// (its answer cut between two reads, even just past that "G") is begun,
// not ended. Text past the first "G" that holds a line break, a new answer
// or the answer that none is left is no part of the record.
qsizetype AnswerReader::recordEndAt(const QByteArray& buf, qsizetype from, const RecordShape& shape) const {
    const qsizetype end = buf.indexOf('G', from);
    if (!shape.longRecords || end < 0) return end;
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

} // namespace older

} // namespace gm
