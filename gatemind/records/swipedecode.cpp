#include "gatemind/records/swipedecode.h"

#include "gatemind/core/conversions.h"
#include "platform/walltime.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace gm {

namespace {

// Where a field comes from.
enum class At {
    None,    // the layout does not set it
    Abs,     // start, width
    G,       // relative to the first "G" of the record
    StarG,   // relative to the first "*G" (44 when there is none), minus the card length when minusN
    Letter,  // the record's status letter (status code only)
    Clock,   // the computer's clock (date fields only)
};

struct Spot {
    At at = At::None;
    int off = 0;
    int width = 0;        // -1: the card length
    bool minusN = false;  // StarG: the position also steps back by the card length
};

constexpr Spot none() { return {}; }
constexpr Spot abs(int start, int width) { return {At::Abs, start, width, false}; }
constexpr Spot fromG(int off, int width) { return {At::G, off, width, false}; }
constexpr Spot fromStarG(int off, int width, bool minusN = false) { return {At::StarG, off, width, minusN}; }
constexpr Spot letter() { return {At::Letter, 0, 1, false}; }
constexpr Spot clock() { return {At::Clock, 0, 0, false}; }

// Reader-type sets as bit masks (bit t for type t).
constexpr unsigned types(std::initializer_list<int> ts) {
    unsigned m = 0;
    for (int t : ts) m |= 1u << t;
    return m;
}
constexpr unsigned kAll = ~0u;
constexpr unsigned allBut(std::initializer_list<int> ts) { return ~types(ts); }

enum Family { Six = 6, Four = 4, Long = 8 };

// One row of a layout table: the kinds and reader types it serves and where
// each field sits. A year at Abs, G or StarG is "20" followed by the two
// characters found there.
struct Row {
    Family family;
    const char* kinds;
    unsigned readerTypes;
    Spot status, address, card, year, monthDay, hourMinute, inOut, count;
    // Short layouts of reader types 3 and 11: the computer's clock when
    // online verification is on or the type is 11, else the decade date
    // and the record's month-day (12, 4) and hour-minute (16, 4).
    bool clockOrDecade = false;
};

// The layout tables. Count positions of card lengths 4 and 6 follow the
// family rule (see countStart below); the long-card rows carry their own.
const Row kRows[] = {
    // Card length 6.
    {Six, "M", types({1, 2}), abs(10, 2), abs(1, 2), abs(4, 6), fromG(-14, 2), fromG(-12, 4), fromG(-6, 4), none(), none()},
    {Six, "M", types({3}), letter(), abs(1, 2), abs(4, 6), clock(), clock(), clock(), none(), none()},
    {Six, "DI", types({3, 11}), letter(), abs(1, 2), abs(4, 6), none(), none(), none(), none(), none(), true},
    {Six, "D", allBut({3, 11}), abs(10, 2), abs(1, 2), abs(4, 6), abs(12, 2), abs(14, 4), abs(20, 4), none(), none()},
    {Six, "k", kAll, abs(10, 2), abs(1, 2), abs(4, 6), abs(12, 2), abs(14, 4), abs(20, 4), none(), none()},
    {Six, "I", allBut({3, 11}), abs(4, 1), abs(1, 2), abs(5, 6), fromG(-14, 2), fromG(-12, 4), fromG(-6, 4), none(), none()},
    {Six, "K", kAll, abs(4, 2), none(), abs(6, 6), abs(23, 2), abs(25, 4), abs(31, 4), none(), none()},
    // Card length 4.
    {Four, "D", types({1, 2, 5, 6}), abs(10, 2), abs(1, 2), abs(6, 4), abs(12, 2), abs(14, 4), abs(20, 4), abs(4, 1), none()},
    {Four, "k", kAll, abs(10, 2), abs(1, 2), abs(6, 4), abs(12, 2), abs(14, 4), abs(20, 4), abs(4, 1), none()},
    {Four, "I", types({3}), letter(), abs(1, 2), abs(6, 4), clock(), clock(), clock(), abs(4, 1), none()},
    {Four, "I", allBut({3}), abs(4, 2), abs(1, 2), abs(7, 4), abs(20, 2), abs(22, 4), abs(28, 4), abs(5, 1), none()},
    {Four, "K", kAll, abs(4, 2), none(), abs(8, 4), abs(23, 2), abs(25, 4), abs(31, 4), abs(6, 1), none()},
    // Card lengths 8, 10 and 11.
    {Long, "Dk", types({7}), abs(4, 1), abs(1, 2), abs(7, -1), abs(25, 2), abs(27, 4), abs(33, 4), none(), abs(37, 0)},
    {Long, "Dk", allBut({7}), abs(4, 1), abs(1, 2), none() /* by card length */, abs(25, 2), abs(27, 4), abs(33, 4), none(), abs(37, 0)},
    {Long, "EIK", kAll, fromStarG(-32, 1, true), abs(1, 2), fromStarG(-23, -1, true), fromStarG(-19, 2), fromStarG(-17, 4),
     fromStarG(-11, 4), none(), fromStarG(-7, 0)},
};

// The multi-reader controller's own layout, applied after the family's.
struct MultiReader {
    Spot kind = abs(3, 1), readerNo = abs(4, 1), status = abs(5, 2), inOutFlag = abs(7, 1), address = abs(1, 2),
         card = abs(13, -1), year = abs(25, 2), monthDay = abs(27, 4), hourMinute = abs(33, 4);
    int count = 37;
};

// The statements of one decoding: a field is written only when its cut could
// be made; a start below 1 (a marker too near the start) leaves it as it was.
class Cutter {
public:
    Cutter(const QString& record, int n, SwipeFields& out) : r_(record), n_(n), out_(out) {
        g_ = int(record.indexOf(u'G')) + 1;
        const int sg = int(record.indexOf(QLatin1String("*G"))) + 1;
        starG_ = sg > 0 ? sg : 44;
    }

    // The 1-based position a spot names (0 when it names none).
    int position(const Spot& s) const {
        switch (s.at) {
        case At::Abs: return s.off;
        case At::G: return g_ + s.off; // no "G": 0 + off, below 1
        case At::StarG: return starG_ + s.off - (s.minusN ? n_ : 0);
        default: return 0;
        }
    }

    // Mid(record, start, width); false (and an error noted) when the start
    // lies before the record.
    bool cut(int start, int width, QString& into, const char* what) {
        if (width < 0) width = n_;
        if (start < 1 || width < 0) {
            out_.errors << QStringLiteral("%1 at position %2").arg(QLatin1String(what)).arg(start);
            return false;
        }
        into = r_.mid(start - 1, width);
        return true;
    }

    bool take(const Spot& s, QString& into, const char* what) {
        if (s.at != At::Abs && s.at != At::G && s.at != At::StarG) return false;
        return cut(position(s), s.width, into, what);
    }

    void takeYear(const Spot& s, QString& into) {
        QString two;
        if (take(s, two, "year")) into = QStringLiteral("20") + two;
    }

private:
    const QString& r_;
    int n_;
    SwipeFields& out_;
    int g_ = 0;
    int starG_ = 44;
};

const Row* findRow(Family f, const QString& kind, int readerType) {
    if (kind.isEmpty()) return nullptr;
    const unsigned bit = (readerType >= 0 && readerType < 32) ? (1u << readerType) : 0u;
    for (const Row& row : kRows) {
        if (row.family != f) continue;
        if (!QString::fromLatin1(row.kinds).contains(kind[0])) continue;
        if (!(row.readerTypes & bit) && row.readerTypes != kAll) continue;
        return &row;
    }
    return nullptr;
}

// The year of a one-digit year: of the years ending in that digit in the
// clock's decade and the ones either side, the one that puts the record
// nearest the clock without lying ahead of it (a controller clock a little
// ahead is tolerated for a day). Only years where the date exists count (29
// February exists in one of three at most, now and then two): a leap day read
// years later keeps its own year, and one that exists only ahead is read
// there rather than in a year without it. No year with the date: the clock's
// decade, and the date is refused as it stands.
QString decadeYear(QChar digit, const QString& monthDay, const QString& hourMinute, const QDateTime& now) {
    const QString here = now.toString("yyyy").left(3) + digit;
    const QDateTime limit = kva::wallOf(now).addDays(1);
    const QString rest = "/" + monthDay.left(2) + "/" + monthDay.mid(2, 2) + " " + hourMinute.left(2) + ":" +
                         hourMinute.mid(2, 2);
    bool okYear = false;
    const int year = here.toInt(&okYear);
    if (!okYear) return here;
    int behind = 0, ahead = 0;  // the nearest years with the date, at or before the limit and after it
    QDateTime behindWhen, aheadWhen;
    for (const int y : {year - 10, year, year + 10}) {
        QDateTime when;
        if (!ParseSwipeDate(QString::number(y) + rest, &when)) continue;
        if (when <= limit) {
            if (!behind || when > behindWhen) behind = y, behindWhen = when;
        } else if (!ahead || when < aheadWhen) {
            ahead = y, aheadWhen = when;
        }
    }
    if (behind) return QString::number(behind);
    if (ahead) return QString::number(ahead);
    return here;
}

} // namespace

int MeasuredLength(const QString& record) { return int(record.size()) + (record.endsWith(u'G') ? 1 : 0); }

bool IsPointerModel(int readerType) {
    return readerType == 8 || readerType == 9 || readerType == 10 || readerType == 12;
}

bool HasLongRecords(int readerType) { return IsPointerModel(readerType) || readerType == 13; }

QString SwipeFields::dateText() const {
    const QStringView md(monthDay), hm(hourMinute);
    QString out;
    out.reserve(year.size() + 12);
    out.append(year).append(u'/').append(md.left(2)).append(u'/').append(md.mid(2, 2)).append(u' ');
    out.append(hm.left(2)).append(u':').append(hm.mid(2, 2));
    return out;
}

bool ParseSwipeDate(const QString& dateText, QDateTime* out) {
    // yyyy/M/d H:m with one or two digits after the year; read by hand, as
    // every swipe passes here.
    const QChar* c = dateText.constData();
    const QChar* const end = c + dateText.size();
    auto number = [&](int minDigits, int maxDigits, int* value) {
        int n = 0;
        *value = 0;
        while (c < end && n < maxDigits && c->unicode() >= u'0' && c->unicode() <= u'9') {
            *value = *value * 10 + (c->unicode() - u'0');
            ++c;
            ++n;
        }
        return n >= minDigits;
    };
    auto mark = [&](char16_t m) { return c < end && c->unicode() == m && ++c; };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (!(number(4, 4, &y) && mark(u'/') && number(1, 2, &mo) && mark(u'/') && number(1, 2, &d) && mark(u' ') &&
          number(1, 2, &h) && mark(u':') && number(1, 2, &mi) && c == end))
        return false;
    const QDate day(y, mo, d);
    const QTime time(h, mi);
    if (!day.isValid() || !time.isValid()) return false;
    if (out) *out = kva::wallTime(day, time);
    return true;
}

namespace {
SwipeFields decodeSwipeNow(const QString& record, int n, int readerType, bool online, const QDateTime& now) {
    SwipeFields f;
    f.kind = record.mid(2, 1);
    f.findText = record.mid(9, 1);
    Cutter cut(record, n, f);

    const QString statusLetter = Module1::GetStatusLetter(record);
    auto setFromLetter = [&] {
        f.findText = statusLetter;
        f.status = QStringLiteral("CKDRB").contains(statusLetter) && !statusLetter.isEmpty() ? statusLetter
                                                                                             : record.mid(9, 1);
        f.statusIsLetter = true;
    };
    auto setClock = [&] {
        f.year = now.toString("yyyy");
        f.monthDay = now.toString("MMdd");
        f.hourMinute = now.toString("HHmm");
        f.clockDate = true;
    };
    auto apply = [&](const Row& row) {
        f.laidOut = true;
        if (row.status.at == At::Letter) setFromLetter();
        else cut.take(row.status, f.status, "status");
        cut.take(row.address, f.address, "address");
        cut.take(row.card, f.card, "card");
        if (row.clockOrDecade) {
            if (online || readerType == 11) {
                setClock();
            } else {
                cut.take(abs(12, 4), f.monthDay, "month-day");
                cut.take(abs(16, 4), f.hourMinute, "hour-minute");
                f.year = decadeYear(record.size() >= 11 ? record[10] : QChar(), f.monthDay, f.hourMinute, now);
            }
        } else if (row.year.at == At::Clock) {
            setClock();
        } else {
            cut.takeYear(row.year, f.year);
            cut.take(row.monthDay, f.monthDay, "month-day");
            cut.take(row.hourMinute, f.hourMinute, "hour-minute");
        }
        cut.take(row.inOut, f.inOutDigit, "in/out digit");
    };
    const int firstStar = int(record.indexOf(u'*')) + 1;

    if (n == 6) {
        const int minimum = (readerType == 3 || readerType == 11) ? 25 : 30;
        if (MeasuredLength(record) < minimum) {
            f.skipped = true;
            return f;
        }
        f.alarmRecord = f.kind == "M";
        if (const Row* row = findRow(Six, f.kind, readerType)) {
            apply(*row);
            if (f.kind == "I" && !(readerType == 3 || readerType == 11)) {
                if (!f.card.isEmpty() && !f.card[0].isDigit()) f.card[0] = u'0';
                QString two;
                if (cut.take(fromG(-14, 2), two, "year") && !Module1::AllDigits(two)) f.year = now.toString("yyyy");
            }
        }
        f.countStart = (f.kind == "I" || f.kind == "M") ? 0 : firstStar + 2;
    } else if (n == 4) {
        const int minimum = readerType == 3 ? 25 : 30;
        if (MeasuredLength(record) < minimum) {
            f.skipped = true;
            return f;
        }
        f.alarmRecord = f.kind == "M";
        if (const Row* row = findRow(Four, f.kind, readerType)) apply(*row);
        f.countStart = firstStar + 2;
    } else if (n == 8 || n == 10 || n == 11) {
        if (const Row* row = findRow(Long, f.kind, readerType)) {
            apply(*row);
            if (row->card.at == At::None) cut.cut(n == 8 ? 13 : 11, n, f.card, "card");
            f.countStart = cut.position(row->count);
            if (row->card.at == At::StarG && f.card == QString(n, u'0')) cut.cut(5, n, f.card, "card");
        }
        if (n == 11) {
            cut.cut(9, 11, f.card, "card");
            const int code = Module1::HexPairToDec(f.card.left(2)).toInt();
            f.card = QString(QChar(code)) + f.card.mid(2);
        }
    }

    if (readerType == 10) {
        const MultiReader m;
        f.multiReader = true;
        f.laidOut = true;
        cut.take(m.kind, f.kind, "kind");
        cut.take(m.readerNo, f.readerNo, "reader");
        cut.take(m.status, f.status, "status");
        f.statusIsLetter = false;
        cut.take(m.inOutFlag, f.inOutFlag, "in/out flag");
        cut.take(m.address, f.address, "address");
        cut.take(m.card, f.card, "card");
        cut.takeYear(m.year, f.year);
        cut.take(m.monthDay, f.monthDay, "month-day");
        cut.take(m.hourMinute, f.hourMinute, "hour-minute");
        f.countStart = m.count;
    }
    return f;
}

// The minute of the wall clock `now` shows: all a record's reading takes of
// the clock (a date taken from it, the decade of a one-digit year, a record
// at most a day ahead of it).
qint64 wallMinute(const QDateTime& now) {
    const QTime t = now.time();
    return now.date().toJulianDay() * 1440 + t.hour() * 60 + t.minute();
}

// The last records read on this thread, with the minute they were read in.
// A record is read several times as its answer comes in (whether the reply
// is whole, whether it only repeats stored swipes, then taken), by the
// length book, when it is judged and when it is stored; within the same
// minute of the clock it reads the same.
struct Decoded {
    QString record;
    int cardLen = 0;
    int readerType = 0;
    bool online = false;
    qint64 minute = 0;
    SwipeFields fields;
};
constexpr int kDecoded = 8;
thread_local std::array<Decoded, kDecoded> t_decoded;
thread_local int t_nextDecoded = 0;
} // namespace

SwipeFields DecodeSwipe(const QString& record, int n, int readerType, bool online, const QDateTime& now) {
    if (!now.isValid()) return decodeSwipeNow(record, n, readerType, online, now);
    const qint64 minute = wallMinute(now);
    for (const Decoded& d : t_decoded)
        if (d.minute == minute && d.cardLen == n && d.readerType == readerType && d.online == online &&
            !d.record.isNull() && d.record == record)
            return d.fields;
    SwipeFields f = decodeSwipeNow(record, n, readerType, online, now);
    t_decoded[size_t(t_nextDecoded)] = {record, n, readerType, online, minute, f};
    t_nextDecoded = (t_nextDecoded + 1) % kDecoded;
    return f;
}

namespace {
bool readsByLayoutNow(const QString& record, int cardLen, int readerType, const QDateTime& now) {
    // A controller writes its records in printable characters: a control
    // byte (an acknowledgement's, a line's noise) is none of a record.
    if (std::any_of(record.begin(), record.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7e; }))
        return false;
    const SwipeFields f = DecodeSwipe(record, cardLen, readerType, false, now);
    if (f.skipped || !f.errors.isEmpty()) return false;
    // Every kind a layout names; any other letter at 3 is none a controller writes.
    if (f.kind.isEmpty() || !QStringLiteral("DkIKEM").contains(f.kind[0])) return false;
    if (!f.laidOut) return true;
    if (!ParseSwipeDate(f.dateText(), nullptr)) return false;
    if (!f.address.isEmpty() && !Module1::AllDigits(f.address)) return false;
    if (cardLen == 11) {
        // The code pair, then nine digits (positions 9-19).
        const QString card = record.mid(8, 11);
        const auto hex = [](QChar c) { return c.isDigit() || QStringLiteral("ABCDEFabcdef:;<=>?").contains(c); };
        return card.size() == 11 && hex(card[0]) && hex(card[1]) && Module1::AllDigits(QStringView(card).mid(2));
    }
    return f.card.size() == cardLen && Module1::AllDigits(f.card);
}

// The last records judged this way on this thread (as the records read
// above, within the same minute of the clock a record reads the same).
struct LayoutReading {
    QString record;
    int cardLen = 0;
    int readerType = 0;
    qint64 minute = 0;
    bool reads = false;
};
constexpr int kLayoutReadings = 8;
thread_local std::array<LayoutReading, kLayoutReadings> t_layoutReadings;
thread_local int t_nextLayoutReading = 0;
} // namespace

bool ReadsByLayout(const QString& record, int cardLen, int readerType, const QDateTime& now) {
    if (!now.isValid()) return readsByLayoutNow(record, cardLen, readerType, now);
    const qint64 minute = wallMinute(now);
    for (const LayoutReading& r : t_layoutReadings)
        if (r.minute == minute && r.cardLen == cardLen && r.readerType == readerType && !r.record.isNull() &&
            r.record == record)
            return r.reads;
    const bool reads = readsByLayoutNow(record, cardLen, readerType, now);
    t_layoutReadings[t_nextLayoutReading] = {record, cardLen, readerType, minute, reads};
    t_nextLayoutReading = (t_nextLayoutReading + 1) % kLayoutReadings;
    return reads;
}

namespace Module1 {

QString GetStatusLetter(const QString& record) {
    if (record.size() == 27) return record.mid(10, 1);
    return record.mid(9, 1);
}

namespace {
int hexDigit(QChar c, bool codeChars) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (codeChars && c >= u':' && c <= u'?') return c.unicode() - ':' + 10;
    return 0;
}
} // namespace

QString HexPairToDec(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("0");
    int value = hexDigit(text.back(), true);
    if (text.size() == 2) value += 16 * hexDigit(text.front(), false);
    return QString::number(value);
}

} // namespace Module1
} // namespace gm
