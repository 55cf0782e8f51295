#include "gatemind/collection/lateanswers.h"

#include <cctype>

#include "gatemind/collection/answerreader.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/records/recordfiles.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cctype>
#include <utility>

namespace gm::older {

namespace {

constexpr char kStxByte = '\x02';
constexpr char kEotByte = '\x04';
constexpr char kEnqByte = '\x05';

bool digitByte(char c) { return c >= '0' && c <= '9'; }
bool letterByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The answerer whose address `text` begins with (`text` may hold only its
// first characters: then *partial); null when none.
const SerialAnswerer* answererOf(const QByteArray& text, const QList<SerialAnswerer>& answerers, const QString& own,
                                 bool* partial) {
    *partial = text.size() < 2;
    const QString address = QString::fromLatin1(text.left(2));
    for (const SerialAnswerer& a : answerers) {
        if (a.address == own || a.address.size() != 2) continue;
        if (*partial ? a.address.startsWith(address) : a.address == address) return &a;
    }
    return nullptr;
}

enum class At { No, Answer, Begun };

// Whether an answer begins at the STX at `stx`; Answer: *end is where it
// ends (past its end mark).
At answerAt(const QByteArray& input, qsizetype stx, const QList<SerialAnswerer>& answerers, const QString& own,
            qsizetype* end) {
    const qsizetype from = stx + 1;
    bool partial = false;
    const SerialAnswerer* who = answererOf(input.mid(from, 2), answerers, own, &partial);
    if (!who) return At::No;
    if (partial) return At::Begun;
    // The answer is whole at its record's end and the CR behind it (see
    // AnswerReader): the line feeds that follow are taken with it when they
    // are there, and not waited for.
    const QByteArray mark = who->goRequest ? QByteArray("\r") : QByteArray("G\r");
    const QByteArray breaks = who->goRequest ? QByteArray("\n\n") : QByteArray("\n");
    for (qsizetype i = from; i < input.size(); ++i) {
        const char c = input[i];
        const qsizetype length = i - from;  // of the record before this byte
        if (length == 2 && !letterByte(c)) return At::No;  // its kind
        if (c == (who->goRequest ? '\r' : 'G')) {
            const qsizetype record = length + (who->goRequest ? 0 : 1);
            const QByteArray tail = input.mid(i, mark.size());
            if (!mark.startsWith(tail)) {
                if (who->longRecords && !who->goRequest) continue;  // a "G" of the record's own
                return At::No;
            }
            if (record < kMinRecordLength) return At::No;
            if (tail.size() < mark.size()) return At::Begun;
            qsizetype past = i + mark.size();
            for (qsizetype b = 0; b < breaks.size() && past < input.size() && input[past] == '\n'; ++b) ++past;
            *end = past;
            return At::Answer;
        }
        if (c == kStxByte || c == '\r' || c == '\n' || length >= kMaxStoredLine) return At::No;
    }
    return At::Begun;
}

// Whether an answer that its controller holds no more records ("T" EOT and
// its address) begins at `at` ("T" EOT, or "T" at the end of `input`).
At noMoreAt(const QByteArray& input, qsizetype at, const QList<SerialAnswerer>& answerers, const QString& own,
            qsizetype* end) {
    bool partial = false;
    if (at + 1 == input.size()) return answererOf({}, answerers, own, &partial) ? At::Begun : At::No;
    if (!answererOf(input.mid(at + 2, 2), answerers, own, &partial)) return At::No;
    if (partial) return At::Begun;
    *end = at + 4;
    return At::Answer;
}

// Where a record's tail that `input` begins with ends (past its CR and the
// line feeds behind it); -1 when it begins with none: after line breaks,
// a record's characters with digits among them, no STX, up to the "G" that
// ends an older controller's record and the CR behind it, or (`goModels`:
// models asked with "GO" answer on the line) up to the count that ends
// theirs and its CR (a hub's echo of its channel code is no tail). 0: one
// has begun (a record's characters, no line break yet) and its end is
// still to come (the line gives it in pieces).
qsizetype tailEnd(const QByteArray& input, bool goModels) {
    qsizetype from = 0;
    while (from < input.size() && (input[from] == '\r' || input[from] == '\n')) ++from;
    qsizetype cr = input.indexOf('\r', from);
    const bool begun = cr < 0;
    if (begun) cr = input.size();
    if (cr <= from || cr - from > kMaxStoredLine) return -1;
    bool digits = false;
    for (qsizetype i = from; i < cr; ++i) {
        const char c = input[i];
        if (c < 0x20 || c >= 0x7f) return -1;
        digits = digits || digitByte(c);
    }
    // Begun, its first bytes may be the record's fill alone.
    if (begun) return 0;
    if (!digits) return -1;
    if (input[cr - 1] != 'G' && !(goModels && endsAtCount(input.mid(from, cr - from)))) return -1;
    qsizetype end = cr + 1;
    for (int b = 0; b < 2 && end < input.size() && input[end] == '\n'; ++b) ++end;
    return end;
}

QMutex g_lateMutex;
struct Owes {
    int answers = 0;  // requests sent less answers read
    int named = 0;    // records named as may be lost that may still come
    int records = 0;  // answers with a record read while some were named, not yet counted as come
    int cameRecords = 0, cameWithout = 0;  // named ones that came, since the last look
    int unheard = 0;  // of `answers`, those its answer that none is left showed will not come
    // When each of the answers still to come (`answers` less `unheard`)
    // was asked for, oldest first (-1: not known). An answer read or given
    // up takes the oldest off, so the oldest left is never later than the
    // request the next answer is to; requests taken as never heard (the
    // newest when they are) take theirs off. A record that comes for one
    // of those after all would read as a later request's answer: the door
    // is asked nothing while one may come, and no card read meanwhile is
    // answered (the download's unheardMayCome).
    QList<qint64> askedAt{};
    void keepTimes() {
        const int toCome = qMax(0, answers - unheard);
        if (askedAt.size() > toCome) askedAt.remove(0, askedAt.size() - toCome);
        while (askedAt.size() < toCome) askedAt.prepend(-1);
    }
};
QHash<QString, Owes> g_owes;  // by door

} // namespace

namespace {
// cutSerialAnswers, and where in `input` the answer begun starts (*begunAt).
LinkSession::AnswersCut cut(const QByteArray& input, const QList<SerialAnswerer>& answerers, const QString& own,
                            qsizetype* begunAt) {
    LinkSession::AnswersCut out;
    *begunAt = -1;
    qsizetype kept = 0;  // input before this is in rest or among the answers
    // A record's tail the input begins with, whose beginning another read
    // (a console that stopped) or the line lost: no job's reply begins so.
    // One whose end has not come yet is an answer begun: it is carried into
    // what the job reads next, to be cut out there once whole.
    const bool goModels =
        std::any_of(answerers.begin(), answerers.end(), [](const SerialAnswerer& a) { return a.goRequest; });
    if (const qsizetype end = tailEnd(input, goModels); end > 0) {
        out.answers << input.left(end);
        kept = end;
    } else if (end == 0) {
        out.rest = input;
        *begunAt = 0;
        return out;
    }
    const auto next = [&](qsizetype from) {
        for (qsizetype i = from; i < input.size(); ++i)
            if (input[i] == kStxByte || (input[i] == 'T' && (i + 1 == input.size() || input[i + 1] == kEotByte)))
                return i;
        return qsizetype(-1);
    };
    for (qsizetype at = next(0); at >= 0;) {
        qsizetype end = -1;
        switch (input[at] == kStxByte ? answerAt(input, at, answerers, own, &end)
                                      : noMoreAt(input, at, answerers, own, &end)) {
        case At::Answer:
            out.rest += input.mid(kept, at - kept);
            out.answers << input.mid(at, end - at);
            kept = end;
            at = next(end);
            continue;
        case At::Begun:
            out.rest += input.mid(kept);
            *begunAt = at;
            return out;
        case At::No:
            at = next(at + 1);
            continue;
        }
    }
    out.rest += input.mid(kept);
    return out;
}
} // namespace

LinkSession::AnswersCut cutSerialAnswers(const QByteArray& input, const QList<SerialAnswerer>& answerers,
                                         const QString& own) {
    qsizetype begunAt = -1;
    return cut(input, answerers, own, &begunAt);
}

qsizetype begunSerialAnswer(const QByteArray& input, const QList<SerialAnswerer>& answerers) {
    qsizetype begunAt = -1;
    cut(input, answerers, {}, &begunAt);
    return begunAt;
}

bool mayHoldAnswer(const QByteArray& input) {
    return input.contains(kStxByte) || input.contains("T\x04") || tailEnd(input, true) >= 0;
}

bool mayEndInAnswer(const QByteArray& input) {
    if (tailEnd(input, true) == 0) return true;
    const qsizetype t = input.lastIndexOf('T');
    if (t >= 0 && t + 4 > input.size() && (t + 1 == input.size() || input[t + 1] == kEotByte)) return true;
    const qsizetype stx = input.lastIndexOf(kStxByte);
    if (stx < 0 || input.size() - stx > kMaxStoredLine + 4) return false;
    return !input.mid(stx).contains('\r');
}

QStringList noMoreAddresses(const QByteArray& input, const QList<SerialAnswerer>& answerers) {
    QStringList out;
    for (const QByteArray& a : cutSerialAnswers(input, answerers).answers)
        if (a.startsWith('T')) out << QString::fromLatin1(a.mid(2, 2));
    return out;
}

QString recordRequestAddress(const QByteArray& frame) {
    if (frame.size() < 4 || frame[0] != kEnqByte) return QString();
    const QByteArray command = frame.mid(1, 2);
    if (command != "DO" && command != "GO") return QString();
    QByteArray address = frame.mid(3);
    while (!address.isEmpty() && (address.endsWith('\r') || address.endsWith('\n'))) address.chop(1);
    for (const char c : std::as_const(address))
        if (!digitByte(c) && c != ' ') return QString();
    return wireAddress(QString::fromLatin1(address));
}

void requested(const QString& door, int requests, qint64 at) {
    if (requests <= 0) return;
    QMutexLocker l(&g_lateMutex);
    Owes& o = g_owes[door];
    o.keepTimes();
    o.answers += requests;
    for (int i = 0; i < requests; ++i) o.askedAt << at;
}

qint64 oldestAsked(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    const Owes o = g_owes.value(door);
    if (o.answers - o.unheard <= 0 || o.askedAt.isEmpty()) return -1;
    return o.askedAt.first();
}

void answered(const QString& door, int answers, int records) {
    if (answers <= 0) return;
    QMutexLocker l(&g_lateMutex);
    const auto it = g_owes.find(door);
    if (it == g_owes.end()) return;
    // Answers beyond every request sent in this run are none it owes.
    it->answers = qMax(0, it->answers - answers);
    it->unheard = qMin(it->unheard, it->answers);
    it->keepTimes();
    if (it->named <= 0) return;
    it->records += qBound(0, records, answers);
    // Fewer answers owed than are named: at least the difference came,
    // told as it comes (requests sent later would hide it again).
    if (it->named <= it->answers) return;
    const int came = it->named - it->answers;
    it->named -= came;
    // Of those that came, as many as records came are records (the rest
    // are kept for those still to come); none is counted twice.
    const int withRecord = qMin(came, it->records);
    it->records = it->named > 0 ? it->records - withRecord : 0;
    it->cameRecords += withRecord;
    it->cameWithout += came - withRecord;
}

int owedAnswers(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    return g_owes.value(door).answers;
}

int answersToCome(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    const Owes o = g_owes.value(door);
    return qMax(0, o.answers - o.unheard);
}

void answeredNoneLeft(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_owes.find(door);
    if (it == g_owes.end()) return;
    it->unheard = it->answers;
    it->keepTimes();
}

void wentWithConnection(const QString& door, int answers) { neverHeard(door, answers); }

void neverHeard(const QString& door, int answers) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_owes.find(door);
    if (it == g_owes.end()) return;
    const int before = it->unheard;
    it->unheard = qMin(it->answers, it->unheard + qMax(0, answers));
    // Those written off are the newest.
    const qsizetype off = qMin(it->askedAt.size(), qsizetype(it->unheard - before));
    it->askedAt.remove(it->askedAt.size() - off, off);
    it->keepTimes();
}

int namedMayBeLost(const QString& door, int records, bool mayStillCome) {
    if (records <= 0) return 0;
    QMutexLocker l(&g_lateMutex);
    Owes& o = g_owes[door];
    if (!mayStillCome) {
        o.answers = qMax(0, o.answers - records);
        o.named = qMin(o.named, o.answers);
        o.unheard = qMin(o.unheard, o.answers);
        o.keepTimes();
        return records;
    }
    // Named again (a later look gives the same answers up once more), they
    // are still those the controller owes: never more than that.
    o.named = qMin(o.named + records, o.answers);
    return o.named;
}

int takeCameAfterAll(const QString& door, int* stillNamed, int* withoutRecord) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_owes.find(door);
    if (stillNamed) *stillNamed = 0;
    if (withoutRecord) *withoutRecord = 0;
    if (it == g_owes.end()) return 0;
    if (stillNamed) *stillNamed = it->named;
    if (withoutRecord) *withoutRecord = std::exchange(it->cameWithout, 0);
    return std::exchange(it->cameRecords, 0);
}

namespace {
// The record begun left on each line (at most one: the line's last bytes).
constexpr int kMaxBegunKept = 64;
struct Begun {
    quint64 connection = 0;
    QByteArray bytes;
    qint64 since = 0;  // when it was first left
};
QHash<QString, Begun> g_begun;
} // namespace

bool keepBegun(const QString& line, quint64 connection, const QByteArray& bytes, qint64 nowMs, qint64 windowMs) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_begun.find(line);
    if (it != g_begun.end() && it->connection == connection && bytes.startsWith(it->bytes)) {
        // Left again with nothing read since: the window runs from when it
        // was first left.
        if (nowMs - it->since <= windowMs) {
            it->bytes = bytes;
            return true;
        }
        g_begun.erase(it);
        return false;
    }
    if (it == g_begun.end() && g_begun.size() >= kMaxBegunKept) return false;
    g_begun.insert(line, Begun{connection, bytes, nowMs});
    return true;
}

void readOn(const QString& line) {
    QMutexLocker l(&g_lateMutex);
    g_begun.remove(line);
}

namespace {
QHash<QString, RestOwed> g_rests;  // by door
} // namespace

void leaveRest(const RestOwed& rest) {
    QMutexLocker l(&g_lateMutex);
    g_rests.insert(rest.door, rest);
}

std::optional<RestOwed> restOwed(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_rests.constFind(door);
    if (it == g_rests.cend()) return std::nullopt;
    return *it;
}

bool restOwedOn(const QString& line) {
    QMutexLocker l(&g_lateMutex);
    return std::any_of(g_rests.cbegin(), g_rests.cend(), [&](const RestOwed& r) { return r.line == line; });
}

QList<RestOwed> restsOn(const QString& line) {
    QMutexLocker l(&g_lateMutex);
    QList<RestOwed> out;
    for (const RestOwed& r : std::as_const(g_rests))
        if (line.isEmpty() || r.line == line) out << r;
    return out;
}

namespace {
// The record `tail` completes the beginning `r` into, read as its door reads
// its records: whole only at the length and the end they have.
std::optional<Answer> joinedWith(const RestOwed& r, const QByteArray& tail) {
    AnswerReader probe(r.shape);
    const QList<Answer> got = probe.take(r.bytes + tail + "\r\n");
    if (got.size() != 1 || got.first().kind != Answer::Record || probe.begun() ||
        answerAddress(got.first()) != r.shape.address)
        return std::nullopt;
    return got.first();
}
} // namespace

namespace {
// Whether a frame of the line ends just before `at`: nothing before it, a
// line's end, an acknowledgement (ACK, two letters and the address) or the
// answer that none is left ("T", EOT and the address). A rest behind a job's
// reply begins only there, never inside it (a byte of the reply is never
// taken for one the rest lost).
bool frameEndsBefore(const QByteArray& input, qsizetype at) {
    if (at == 0 || input[at - 1] == '\r' || input[at - 1] == '\n') return true;
    if (at < 4) return false;
    const QByteArray last = input.mid(at - 4, 4);
    if (last[0] == 'T' && last[1] == '\x04') return true;
    return at >= 5 && input[at - 5] == '\x06' && std::isalpha(uchar(last[0])) && std::isalpha(uchar(last[1]));
}
} // namespace

qsizetype restAtEnd(const QString& line, quint64 connection, const QByteArray& input) {
    const qsizetype end = input.lastIndexOf('\r');
    // Only line breaks may follow: the record's end.
    if (end < 0 || !input.mid(end).trimmed().isEmpty()) return -1;
    QMutexLocker l(&g_lateMutex);
    qsizetype found = -1;
    for (const RestOwed& r : std::as_const(g_rests)) {
        if (r.line != line || r.connection != connection) continue;
        // A rest is shorter than any door's whole record (at most a few
        // dozen bytes): each start within that is tried.
        constexpr qsizetype kLongestRest = 128;
        for (qsizetype at = qMax<qsizetype>(0, end - kLongestRest); at < end; ++at) {
            if (!frameEndsBefore(input, at) || !joinedWith(r, input.mid(at, end - at))) continue;
            if (found >= 0 && found != at) return -1;
            found = at;
            break;
        }
    }
    return found;
}

std::optional<Answer> joinRest(const QString& line, quint64 connection, const QByteArray& tail, QString* door) {
    QMutexLocker l(&g_lateMutex);
    std::optional<Answer> joined;
    QString whose;
    int joins = 0;
    for (auto it = g_rests.cbegin(); it != g_rests.cend(); ++it) {
        if (it->line != line || it->connection != connection) continue;
        const std::optional<Answer> got = joinedWith(*it, tail);
        if (!got) continue;
        ++joins;
        joined = got;
        whose = it.key();
    }
    if (joins != 1) return std::nullopt;
    g_rests.remove(whose);
    if (door) *door = whose;
    return joined;
}

std::optional<RestOwed> takeRest(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    const auto it = g_rests.find(door);
    if (it == g_rests.end()) return std::nullopt;
    const RestOwed r = *it;
    g_rests.erase(it);
    return r;
}

void forgetOwes(const QString& door) {
    QMutexLocker l(&g_lateMutex);
    g_owes.remove(door);
}

void forgetLate() {
    QMutexLocker l(&g_lateMutex);
    g_owes.clear();
    g_begun.clear();
    g_rests.clear();
}

} // namespace gm::older
