#include "gatemind/collection/recordlengths.h"

#include "common/schema.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/records/swipedecode.h"
#include "platform/walltime.h"

#include <QStringList>

#include <algorithm>
#include <charconv>

namespace gm::older {

namespace {

// How far a controller's clock may run ahead of the console's, which sets
// it every day: a record read later than that is not one it wrote.
constexpr qint64 kClockAheadSecs = 10 * 60;

bool printableText(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool allDigits(const QByteArray& bytes) {
    return !bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char kindOf(const QByteArray& record) { return record.size() >= 3 ? record[2] : '\0'; }

// The length most of `lengths` share (the latest of as many).
qsizetype mostShared(const QList<qsizetype>& lengths) {
    qsizetype best = -1;
    qsizetype most = 0;
    for (const qsizetype n : lengths) {
        const qsizetype c = lengths.count(n);
        if (c >= most) {
            most = c;
            best = n;
        }
    }
    return best;
}

} // namespace

namespace {
// yyyyMMddHHmm of the wall time, from the schema's stored date text.
QString minuteDigits(const QDateTime& at) {
    const QString stored = kva::schema::dateText(at);  // yyyy-MM-dd HH:mm:ss
    if (stored.size() != 19) return at.toString(QStringLiteral("yyyyMMddHHmm"));
    const QStringView t(stored);
    QString out;
    out.reserve(12);
    out.append(t.left(4)).append(t.mid(5, 2)).append(t.mid(8, 2)).append(t.mid(11, 2)).append(t.mid(14, 2));
    return out;
}
} // namespace

Reading ReadRecord(const QByteArray& record, int cardDigits, int readerType, const QString& address,
                   const QDateTime& now) {
    Reading r;
    const QString text = QString::fromLatin1(record);
    if (!ReadsByLayout(text, cardDigits, readerType, now)) return r;
    const SwipeFields f = DecodeSwipe(text, cardDigits, readerType, false, now);
    // A kind its layout reads no field of (an alarm at most models) holds
    // no card or time to misread: it is whole as it reads, with no time.
    if (!f.laidOut) {
        r.whole = true;
        return r;
    }
    QDateTime at;
    if (!ParseSwipeDate(f.dateText(), &at)) return r;
    if (!f.address.isEmpty() && f.address != address) return r;
    if (!f.clockDate) {
        if (at > kva::wallOf(now).addSecs(kClockAheadSecs)) return r;
        r.at = minuteDigits(at);
    }
    r.whole = true;
    return r;
}

void LengthBook::learnInto(Kind& k, qsizetype length) {
    k.lengths << length;
    while (k.lengths.size() > kLearned) k.lengths.removeFirst();
    // A length its kind's last records all share is settled: no record of
    // the one before undoes it any more.
    if (k.former >= 0 && k.lengths.size() == kLearned && k.lengths.count(length) == kLearned) k.former = -1;
}

// The layout's line ("T", reader type and card digits), the time of the
// door's last record stored ("S" and the time), one line a kind's lengths
// ("L" and the kind, then the lengths), one its former length ("F", the
// kind, a blank and the length), kinds in order, then one line a held
// record ("H" and the record) in the order they came.
QString LengthBook::text() const {
    // Written with every record stored: built in one buffer.
    QString out;
    qsizetype size = layout_.size() + lastAt_.size() + 4 + kinds_.size() * (kLearned * 4 + 16);
    for (const QByteArray& r : held_) size += r.size() + 2;
    out.reserve(size);
    const auto number = [&out](qsizetype n) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        out.append(QLatin1StringView(digits, end - digits));
    };
    if (!layout_.isEmpty()) out.append(u'T').append(QLatin1StringView(layout_)).append(u'\n');
    if (!lastAt_.isEmpty()) out.append(u'S').append(lastAt_).append(u'\n');
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) {
        if (!it->lengths.isEmpty()) {
            out.append(u'L').append(QLatin1Char(it.key()));
            for (const qsizetype n : it->lengths) {
                out.append(u' ');
                number(n);
            }
            out.append(u'\n');
        }
        if (it->former >= 0) {
            out.append(u'F').append(QLatin1Char(it.key())).append(u' ');
            number(it->former);
            out.append(u'\n');
        }
    }
    for (const QByteArray& r : held_) out.append(u'H').append(QLatin1StringView(r)).append(u'\n');
    return out;
}

LengthBook LengthBook::parse(const QString& text, bool* ok) {
    LengthBook book;
    bool good = true;
    const auto lengthOf = [](const QByteArray& n, int* v) {
        bool isNumber = false;
        *v = n.toInt(&isNumber);
        return isNumber && *v >= 3 && *v <= kMaxStoredLine;
    };
    for (const QByteArray& line : text.toLatin1().split('\n')) {
        if (line.isEmpty()) continue;
        if (line[0] == 'T' && line.size() <= 12 && printableText(line)) {
            book.layout_ = line.mid(1);
            continue;
        }
        if (line[0] == 'S' && line.size() == 13 && allDigits(line.mid(1))) {
            book.lastAt_ = QString::fromLatin1(line.mid(1));
            continue;
        }
        if (line[0] == 'H' && line.size() >= 4 && line.size() <= kMaxStoredLine + 1 && printableText(line)) {
            // Every held record read is kept, however many: none is lost
            // with a book that holds more than a kind should.
            book.held_ << line.mid(1);
            continue;
        }
        if (line[0] == 'F' && line.size() >= 4 && line[1] >= 0x20 && line[1] < 0x7f && line[2] == ' ') {
            int v = 0;
            if (lengthOf(line.mid(3), &v)) {
                book.kinds_[line[1]].former = v;
                continue;
            }
        } else if (line[0] == 'L' && line.size() >= 2 && line[1] >= 0x20 && line[1] < 0x7f) {
            QList<qsizetype> lengths;
            for (const QByteArray& n : line.mid(2).split(' ')) {
                if (n.isEmpty()) continue;
                int v = 0;
                if (!lengthOf(n, &v)) {
                    lengths.clear();
                    break;
                }
                lengths << v;
            }
            if (!lengths.isEmpty()) {
                Kind& k = book.kinds_[line[1]];
                for (const qsizetype n : lengths) {
                    k.lengths << n;
                    while (k.lengths.size() > kLearned) k.lengths.removeFirst();
                }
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
        for (Kind& k : kinds_) k = Kind{};
        letGo = std::exchange(held_, {});
        lastAt_.clear();
    }
    layout_ = layout;
    return letGo;
}

QList<QByteArray> LengthBook::heldOf(char kind) const {
    QList<QByteArray> out;
    for (const QByteArray& h : held_)
        if (kindOf(h) == kind) out << h;
    return out;
}

QList<QByteArray> LengthBook::heldOfUnknownKinds() const {
    QList<QByteArray> out;
    for (const QByteArray& h : held_)
        if (kinds_.value(kindOf(h)).lengths.isEmpty()) out << h;
    return out;
}

bool LengthBook::holds(const QByteArray& record) const {
    return std::any_of(held_.cbegin(), held_.cend(), [&](const QByteArray& h) {
        return kindOf(h) == kindOf(record) && Module1::SameHandout(h, record);
    });
}

bool LengthBook::wouldStore(const QByteArray& record, const Reader& read) const {
    LengthBook probe(*this);
    return probe.judge(record, read, true).store;
}

bool LengthBook::knowsNothing() const {
    return std::all_of(kinds_.cbegin(), kinds_.cend(), [](const Kind& k) { return k.lengths.isEmpty(); });
}

QString LengthBook::lastHeldAt(const Reader& read) const {
    if (!read) return {};
    for (auto it = held_.crbegin(); it != held_.crend(); ++it)
        if (const QString at = read(*it).at; !at.isEmpty()) return at;
    return {};
}

bool LengthBook::inOrder(const QString& at, const Reader& read) const {
    if (at.isEmpty()) return true;
    if (!lastAt_.isEmpty() && at < lastAt_) return false;
    if (!read) return true;
    const QString held = lastHeldAt(read);
    return held.isEmpty() || at >= held;
}

void LengthBook::refuse(const QByteArray& record, Doubt why, qsizetype doorLength, Verdict& v) {
    v.refused << Refusal{record, why, doorLength};
}

void LengthBook::noteStored(const QString& at) {
    if (!at.isEmpty()) lastAt_ = at;
}

LengthBook::Verdict LengthBook::judge(const QByteArray& record, const Reader& read, bool answersNow) {
    Verdict v = judgeIn(record, read, answersNow);
    // A kind that knows nothing is kept as none (the book reads back alike).
    kinds_.removeIf([](const auto& it) { return it.value() == Kind{}; });
    return v;
}

LengthBook::Verdict LengthBook::judgeIn(const QByteArray& record, const Reader& read, bool answersNow) {
    Verdict v;
    if (record.size() < 3) {
        v.store = true;
        return v;
    }
    const char kind = kindOf(record);
    // At a door's first records, those held of other kinds are told by
    // what their own kind's records share, or alone: no other record says
    // anything of them.
    if (knowsNothing() && heldOf(kind).isEmpty()) decideUnknownKinds(v, read);
    if (holds(record)) {
        v.again = true;
        return v;
    }
    const bool firstRecords = knowsNothing();
    Kind& k = kinds_[kind];
    const qsizetype length = record.size();
    const Reading reading = read ? read(record) : Reading{};
    // (In order with the records stored: those held may be what is damaged.)
    if (k.former == length && reading.whole && inOrder(reading.at, {})) {
        // The records that made its kind's length another were damaged
        // alike: its controller writes this one still.
        k.lengths = {length};
        k.former = -1;
        v.undone = true;
    }
    const QList<QByteArray> ofKind = heldOf(kind);
    const bool sharedByHeld =
        std::any_of(ofKind.cbegin(), ofKind.cend(), [&](const QByteArray& h) { return h.size() == length; });
    if (k.lengths.isEmpty() && ofKind.isEmpty() && !firstRecords && !(reading.whole && inOrder(reading.at, {}))) {
        // The first of its kind at a door that knows others: nothing tells
        // its length, and its fields or time tell it is damaged.
        refuse(record, reading.whole ? Doubt::Order : Doubt::Fields, -1, v);
        return v;
    }
    if (k.lengths.contains(length) ||
        (k.lengths.isEmpty() && (sharedByHeld || (ofKind.isEmpty() && !firstRecords)))) {
        // Its length is its controller's (or, at a door's first records,
        // shared by one held before).
        storedNow(kind, length, reading.at, read, v);
        learnInto(kinds_[kind], length);
        v.store = true;
        return v;
    }
    if (answersNow && firstRecords && ofKind.isEmpty()) {
        learnInto(k, length);
        noteStored(reading.at);
        v.store = true;
        return v;
    }
    if (!k.lengths.isEmpty()) {
        // A length its kind's stored records do not have.
        if (!reading.whole) {
            refuse(record, Doubt::Fields, -1, v);
            return v;
        }
        if (!inOrder(reading.at, read)) {
            refuse(record, Doubt::Order, -1, v);
            return v;
        }
        v.newLength = true;
    }
    held_ << record;
    v.held = true;
    if (!k.lengths.isEmpty()) {
        const auto shown = std::count_if(held_.cbegin(), held_.cend(), [&](const QByteArray& h) {
            return kindOf(h) == kind && h.size() == length;
        });
        if (shown >= kShown) {
            // Records that each read whole, in order, as long: its
            // controller's length now. They are stored once a record after
            // them shows their time in order; the kind's others held are
            // refused.
            k.former = mostShared(k.lengths);
            k.lengths = {length};
            v.shown = true;
            QList<QByteArray> keep;
            for (const QByteArray& h : std::as_const(held_)) {
                if (kindOf(h) == kind && h.size() != length) refuse(h, Doubt::Length, length, v);
                else keep << h;
            }
            held_ = keep;
        }
    }
    const QList<QByteArray> nowOfKind = heldOf(kind);
    if (nowOfKind.size() > kMostHeld) {
        held_.removeOne(nowOfKind.first());
        refuse(nowOfKind.first(), Doubt::Length, -1, v);
    }
    return v;
}

void LengthBook::storedNow(char kind, qsizetype length, const QString& at, const Reader& read, Verdict& v) {
    QList<QByteArray> keep;
    for (const QByteArray& h : std::as_const(held_)) {
        const char hk = kindOf(h);
        const QString hAt = read ? read(h).at : QString();
        const bool later = !at.isEmpty() && !hAt.isEmpty() && hAt > at;
        if (hk == kind && h.size() != length) {
            // Its neighbours share a length it does not have.
            refuse(h, Doubt::Length, length, v);
        } else if (later) {
            // Handed out before this record, it reads a later time.
            refuse(h, Doubt::Order, -1, v);
        } else if (hk == kind || (kinds_.value(hk).lengths.contains(h.size()) &&
                                  (kinds_.value(hk).former < 0 || kinds_.value(kind).former >= 0))) {
            // A kind whose length its held records just made another is
            // shown by its own next record, or by a kind that moved too (a
            // controller replaced moves them all): a record of a kind whose
            // length stayed tells nothing of damage alike.
            v.confirmed << h;
            if (kinds_.value(hk).former >= 0) v.confirmedNew = true;
            learnInto(kinds_[hk], h.size());
            noteStored(hAt);
        } else {
            keep << h;
        }
    }
    held_ = keep;
    noteStored(at);
}

void LengthBook::learn(const QByteArray& record) {
    if (record.size() >= 3) learnInto(kinds_[kindOf(record)], record.size());
}

LengthBook::Verdict LengthBook::downloadEnded(const Reader& read) {
    Verdict v;
    decideUnknownKinds(v, read);
    kinds_.removeIf([](const auto& it) { return it.value() == Kind{}; });
    return v;
}

void LengthBook::decideUnknownKinds(Verdict& v, const Reader& read) {
    QMap<char, qsizetype> told;
    QList<char> unknown;
    for (const QByteArray& h : std::as_const(held_))
        if (kinds_.value(kindOf(h)).lengths.isEmpty() && !unknown.contains(kindOf(h))) unknown << kindOf(h);
    for (const char kind : std::as_const(unknown)) {
        const QList<QByteArray> ofKind = heldOf(kind);
        // The length most of them share; of as many, none is told.
        qsizetype best = -1, most = 0;
        bool tie = false;
        for (const QByteArray& h : ofKind) {
            const auto n = std::count_if(ofKind.cbegin(), ofKind.cend(),
                                         [&](const QByteArray& o) { return o.size() == h.size(); });
            if (n > most) {
                most = n;
                best = h.size();
                tie = false;
            } else if (n == most && h.size() != best) {
                tie = true;
            }
        }
        if (!tie) told.insert(kind, best);
    }
    if (told.isEmpty()) return;
    QList<QByteArray> keep;
    for (const QByteArray& h : std::as_const(held_)) {
        const auto t = told.constFind(kindOf(h));
        if (t == told.cend()) {
            keep << h;
        } else if (h.size() == *t) {
            v.confirmed << h;
            learnInto(kinds_[kindOf(h)], h.size());
            noteStored(read ? read(h).at : QString());
        } else {
            refuse(h, Doubt::Length, *t, v);
        }
    }
    held_ = keep;
}

QList<QByteArray> LengthBook::held() const { return held_; }

} // namespace gm::older
