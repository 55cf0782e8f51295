#include "gatemind/collection/recordlengths.h"

#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"

#include <QStringList>

#include <algorithm>

namespace gm::older {

namespace {

bool printableText(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

char kindOf(const QByteArray& record) { return record.size() >= 3 ? record[2] : '\0'; }

} // namespace

void LengthBook::learnInto(Kind& k, qsizetype length) {
    k.lengths << length;
    while (k.lengths.size() > kLearned) k.lengths.removeFirst();
}

// The layout's line ("T", reader type and card digits), one line a kind's
// lengths ("L" and the kind, then the lengths), one line a held record ("H"
// and the record), kinds in order.
QString LengthBook::text() const {
    QByteArray out;
    if (!layout_.isEmpty()) out += 'T' + layout_ + '\n';
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) {
        if (!it->lengths.isEmpty()) {
            out += 'L';
            out += it.key();
            for (const qsizetype n : it->lengths) out += ' ' + QByteArray::number(n);
            out += '\n';
        }
        for (const QByteArray& r : it->held) out += 'H' + r + '\n';
    }
    return QString::fromLatin1(out);
}

LengthBook LengthBook::parse(const QString& text, bool* ok) {
    LengthBook book;
    bool good = true;
    for (const QByteArray& line : text.toLatin1().split('\n')) {
        if (line.isEmpty()) continue;
        if (line[0] == 'T' && line.size() <= 12 && printableText(line)) {
            book.layout_ = line.mid(1);
            continue;
        }
        if (line[0] == 'H' && line.size() >= 4 && line.size() <= kMaxStoredLine + 1 && printableText(line)) {
            // Every held record read is kept, however many: none is lost
            // with a book that holds more than a kind should.
            book.kinds_[line[3]].held << line.mid(1);
            continue;
        } else if (line[0] == 'L' && line.size() >= 2 && line[1] >= 0x20 && line[1] < 0x7f) {
            const QList<QByteArray> numbers = line.mid(2).split(' ');
            QList<qsizetype> lengths;
            for (const QByteArray& n : numbers) {
                if (n.isEmpty()) continue;
                bool isNumber = false;
                const int v = n.toInt(&isNumber);
                if (!isNumber || v < 3 || v > kMaxStoredLine) {
                    lengths.clear();
                    break;
                }
                lengths << v;
            }
            if (!lengths.isEmpty()) {
                Kind& k = book.kinds_[line[1]];
                for (const qsizetype n : lengths) learnInto(k, n);
                continue;
            }
        }
        good = false;
    }
    if (ok) *ok = good;
    return book;
}

QList<QByteArray> LengthBook::setLayout(int readerType, int cardDigits) {
    const QByteArray layout = QByteArray::number(readerType) + ' ' + QByteArray::number(cardDigits);
    QList<QByteArray> letGo;
    if (layout == layout_) return letGo;
    if (!layout_.isEmpty()) {
        for (Kind& k : kinds_) {
            k.lengths.clear();
            letGo += std::exchange(k.held, {});
        }
    }
    layout_ = layout;
    return letGo;
}

QList<QByteArray> LengthBook::heldOfUnknownKinds() const {
    QList<QByteArray> out;
    for (const Kind& k : kinds_)
        if (k.lengths.isEmpty()) out += k.held;
    return out;
}

bool LengthBook::holds(const QByteArray& record) const {
    const auto k = kinds_.constFind(kindOf(record));
    return k != kinds_.cend() && std::any_of(k->held.cbegin(), k->held.cend(), [&](const QByteArray& h) {
               return Module1::SameHandout(h, record);
           });
}

bool LengthBook::wouldStore(const QByteArray& record) const {
    LengthBook probe(*this);
    const Verdict v = probe.judge(record, true);
    return v.store;
}

bool LengthBook::knowsNothing() const {
    return std::all_of(kinds_.cbegin(), kinds_.cend(), [](const Kind& k) { return k.lengths.isEmpty(); });
}

LengthBook::Verdict LengthBook::judge(const QByteArray& record, bool answersNow) {
    Verdict v;
    if (record.size() < 3) {
        v.store = true;
        return v;
    }
    // At a door's first records, those held of other kinds are told by
    // what their own kind's records share, or alone: no other record says
    // anything of them.
    if (knowsNothing() && kinds_.value(kindOf(record)).held.isEmpty()) decideUnknownKinds(v);
    if (holds(record)) return v;
    const bool firstRecords = knowsNothing();
    Kind& k = kinds_[kindOf(record)];
    const qsizetype length = record.size();
    const bool sharedByHeld =
        std::any_of(k.held.cbegin(), k.held.cend(), [&](const QByteArray& h) { return h.size() == length; });
    v.newLength = !k.lengths.isEmpty() && !k.lengths.contains(length);
    if (sharedByHeld || k.lengths.contains(length) || (k.lengths.isEmpty() && k.held.isEmpty() && !firstRecords)) {
        // Its length is its controller's: the held records as long are too;
        // the others' neighbours share a length they do not.
        settle(k, length, v);
        learnInto(k, length);
        v.store = true;
        return v;
    }
    if (answersNow && firstRecords && k.held.isEmpty()) {
        learnInto(k, length);
        v.store = true;
        return v;
    }
    k.held << record;
    v.held = true;
    if (k.held.size() > kMostHeld) v.refused << k.held.takeFirst();
    return v;
}

void LengthBook::learn(const QByteArray& record) {
    if (record.size() >= 3) learnInto(kinds_[kindOf(record)], record.size());
}

LengthBook::Verdict LengthBook::downloadEnded() {
    Verdict v;
    decideUnknownKinds(v);
    return v;
}

void LengthBook::decideUnknownKinds(Verdict& v) {
    for (Kind& k : kinds_) {
        if (k.held.isEmpty() || !k.lengths.isEmpty()) continue;
        // The length most of them share; of as many, none is told.
        qsizetype best = -1, most = 0;
        bool tie = false;
        for (const QByteArray& h : std::as_const(k.held)) {
            const auto n = std::count_if(k.held.cbegin(), k.held.cend(),
                                         [&](const QByteArray& o) { return o.size() == h.size(); });
            if (n > most) {
                most = n;
                best = h.size();
                tie = false;
            } else if (n == most && h.size() != best) {
                tie = true;
            }
        }
        if (!tie) settle(k, best, v);
    }
}

void LengthBook::settle(Kind& k, qsizetype length, Verdict& v) {
    for (const QByteArray& h : std::as_const(k.held)) {
        if (h.size() == length) {
            v.confirmed << h;
            learnInto(k, length);
        } else {
            v.refused << h;
            v.doorLength = length;
        }
    }
    k.held.clear();
}

QList<QByteArray> LengthBook::held() const {
    QList<QByteArray> out;
    for (const Kind& k : kinds_) out += k.held;
    return out;
}

} // namespace gm::older
