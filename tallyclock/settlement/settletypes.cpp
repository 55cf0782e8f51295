/*
 * Turns a stored shift's texts into a checked Shift, then measures swipes against it in minutes.
 * readShift comes first: the arithmetic after it relies on mark(), which checks no digits, so the
 * texts must already have passed isMark(). For a day-crossing shift, processEarlyLate asks
 * midnightSegment where the clock wraps and hands that segment to segmentLateEarly; a same-day
 * shift is worked out in place. The rest maps leave names to kind codes and Process columns, and
 * puts leave entries in a fixed order without repeats. Apart from a LeaveKinds being filled, no
 * state is kept between calls.
 */
#include "tallyclock/settlement/settletypes.h"

#include "tallyclock/shell/names.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tc::settle {

namespace {

QString clockText(const QString& hhmm) { return hhmm.left(2) + u':' + hhmm.mid(2, 2); }

// Minutes from x to y across midnight: to 23:59, one more, then from 00:00.
int across(int x, int y) { return (1439 - x) + 1 + y; }

} // namespace

// Each number listed must lie in 169..240, the span of texts_, since the index is not checked
// here. A number left out of the list reads as "", so a newly used word has to be added.
Words::Words(const std::function<QString(int)>& lookup) {
    for (int n : {169, 171, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 220, 239, 240})
        texts_[size_t(n - kFirst)] = lookup(n);
}

int Shift::windowStart() const { return mark(ts); }
int Shift::windowEnd() const { return mark(te); }

int mark(const QString& text) {
    if (text.size() < 4) return 0;
    // Read in place: the run reads marks thousands of times a day.
    const QChar* c = text.constData();
    // The colon of "HH:MM" moves the minute digits one place on: "08:30" and "0830" both give 510.
    const int colon = text.size() == 5 ? 1 : 0;
    auto digit = [c](int i) { return int(c[i].unicode()) - '0'; };
    return (digit(0) * 10 + digit(1)) * 60 + digit(2 + colon) * 10 + digit(3 + colon);
}

// The shift is built in a local copy, so *s keeps its old value when a text is refused. The error
// quotes the text as stored, before trimming.
bool readShift(const StoredShift& st, const QStringList& absentTexts, Shift* s, QString* error) {
    auto fail = [&](const char* column, const QString& value) {
        if (error) *error = QStringLiteral("shift \"%1\": %2 \"%3\" is not valid").arg(st.CsNum, column, value);
        return false;
    };
    Shift out;
    out.code = st.CsNum;
    if (!isMark(st.CsTs.trimmed())) return fail("CsTs", st.CsTs);
    if (!isMark(st.CsTe.trimmed())) return fail("CsTe", st.CsTe);
    out.ts = clockText(st.CsTs.trimmed());
    out.te = clockText(st.CsTe.trimmed());

    QStringList absent;
    for (const QString& a : absentTexts) absent << a.trimmed();
    const struct {
        const char* column;
        const QString& value;
        QString* to;
    } periods[] = {{"CsAs", st.CsAs, &out.as}, {"CsAe", st.CsAe, &out.ae}, {"CsBs", st.CsBs, &out.bs},
                   {"CsBe", st.CsBe, &out.be}, {"CsCs", st.CsCs, &out.cs}, {"CsCe", st.CsCe, &out.ce}};
    for (const auto& p : periods) {
        const QString v = p.value.trimmed();
        // An absent period stays "" in the Shift, which midnightSegment and the tests below depend
        // on.
        if (v.isEmpty() || absent.contains(v)) continue;
        if (!isMark(v)) return fail(p.column, p.value);
        *p.to = v;
    }

    bool ok = false;
    out.wh = st.CsWh;
    out.fullDay = st.CsWh.trimmed().toDouble(&ok) * 60;
    if (!ok) return fail("CsWh", st.CsWh);
    // An empty allowance counts as 0 and leaves ok as the work hours set it, which is true by this
    // point.
    out.allowLate = st.CsLm.trimmed().isEmpty() ? 0 : st.CsLm.trimmed().toInt(&ok);
    if (!ok) return fail("CsLm", st.CsLm);
    out.allowEarly = st.CsEm.trimmed().isEmpty() ? 0 : st.CsEm.trimmed().toInt(&ok);
    if (!ok) return fail("CsEm", st.CsEm);
    const QString flag = st.Cs2d.trimmed().toLower();
    out.crosses = !(flag.isEmpty() || flag == u"0" || flag == u"false" || flag == u"no");

    // A day that ends at midnight ends at its last minute; one that starts
    // there starts a minute later, so that 00:00 never stands for a time.
    if (out.be == u"0000") {
        out.be = QStringLiteral("2359");
        out.endsAtMidnight = true;
    } else if (out.as == u"0000") {
        out.as = QStringLiteral("0001");
        out.startsAtMidnight = true;
    }

    // A period counts when both its ends are there. With half a period, as and no ae for example,
    // none of the branches below applies and classWS and classWE stay 0.
    const bool a = !out.as.isEmpty() && !out.ae.isEmpty(), aNone = out.as.isEmpty() && out.ae.isEmpty();
    const bool b = !out.bs.isEmpty() && !out.be.isEmpty(), bNone = out.bs.isEmpty() && out.be.isEmpty();
    if (a && b) out.classWS = mark(out.as), out.classWE = mark(out.be);
    else if (a && bNone) out.classWS = mark(out.as), out.classWE = mark(out.ae);
    else if (aNone && b) out.classWS = mark(out.bs), out.classWE = mark(out.be);
    // A night whose one period is an afternoon that runs past midnight reads
    // as if its morning were an empty period at the afternoon's start. Read
    // as stored, its midnight would fall in the gap after the afternoon,
    // with a morning of no length: a swipe late into the night would miss
    // nothing.
    if (out.crosses && aNone && b && out.be < out.bs) out.as = out.ae = out.bs;
    *s = out;
    return true;
}

// Finds the first place where the marks run backwards, so the order of the tests matters. A from
// 2000 to 2300 with B from 0100 to 0500 passes the first test and gives 2, because "2000" >
// "0100". An absent text sorts lowest: with no period C, a shift that does not wrap earlier gives
// 4, since be > "".
int midnightSegment(const QString& as, const QString& ae, const QString& bs, const QString& be, const QString& cs,
                     const QString& ce) {
    if (as > ae) return 1;
    if (as > bs) return 2;
    if (as > be) return 3;
    if (be > cs) return 4;
    if (cs > ce) return 5;
    return 0;
}

int segmentLateEarly(int seg, int ts, int te, int as, int ae, int bs, int be, int t, bool early) {
    // A period that wraps gives a negative length here (2200 to 0200 is 120 - 1320), so segments 1
    // and 3 measure their wrapping period with across() instead.
    const int a = ae - as, b = be - bs;
    if (!early) {
        switch (seg) {
        case 1: {
            // With A from 2200 to 0200 and B from 0300 to 0700, aAcross is 119 + 1 + 120 = 240. A
            // first swipe at 00:30 is 119 + 1 + 30 = 150 late, and one at 03:20 is 240 + 20 = 260,
            // the break not counted.
            const int aAcross = across(as, ae);
            if (t > as) return t - as;
            if (t < ae) return across(as, t);
            if (ae < t && t < bs) return aAcross;
            if (bs < t && t < be) return aAcross + (t - bs);
            return 0;
        }
        case 2:
            if (as < t && t < ae) return t - as;
            if (t > ae) return a;
            if (t < bs) return a;
            if (bs < t && t < be) return a + (t - bs);
            return 0;
        case 3:
            if (as < t && t <= ae) return t - as;
            if (ae < t && t <= bs) return a;
            // Before midnight the part of B missed is a plain difference; after it, t is smaller
            // than bs and across() is needed. For B from 2000 to 0400, 21:00 adds 60 and 01:00
            // adds 300.
            if (t > bs) return a + (t - bs);
            if (t <= be) return a + across(bs, t);
            return 0;
        case 4:
        case 5:
            if (as < t && t <= ae) return t - as;
            if (ae < t && t <= bs) return a;
            if (bs < t && t <= be) return a + (t - bs);
            if (be < t && t <= 1439) return a + b;
            // The window's end lies past midnight here, so a small t belongs to the night after B,
            // with both periods already missed.
            if (0 <= t && t <= te) return a + b;
            return 0;
        default:
            return 0;
        }
    }
    switch (seg) {
    case 1:
        if (bs < t && t < be) return be - t;
        if (ae < t && t < bs) return b;
        if (t < ae) return (ae - t) + b;
        // This test must stand before the last return: what remains after it lies between as and
        // midnight. With the 2200 to 0200 shift above, leaving at 23:00 misses 180 minutes of A
        // and then the whole of B.
        if (t <= as) return 0;
        return across(t, ae) + b;
    case 2:
        if (bs < t && t < be) return be - t;
        if (t < bs) return b;
        if (t > ae) return b;
        if (as < t && t < ae) return b + (ae - t);
        return 0;
    case 3: {
        const int bAcross = across(bs, be);
        if (t < be) return be - t;
        if (t > bs) return across(t, be);
        if (ae < t && t < bs) return bAcross;
        if (as < t && t < ae) return bAcross + (ae - t);
        return 0;
    }
    case 4:
        // A last swipe between the window's start and as misses both periods. A minute below ts is
        // taken as past midnight, after the work ended, and falls through to 0.
        if (ts <= t && t < as) return a + b;
        if (as <= t && t < ae) return b + (ae - t);
        if (ae <= t && t < bs) return b;
        if (bs <= t && t < be) return be - t;
        return 0;
    case 5:
        if (t < as || t >= be) return 0;
        if (as <= t && t < ae) return b + (ae - t);
        if (ae <= t && t <= bs) return b;
        if (bs < t && t < be) return be - t;
        return 0;
    default:
        return 0;
    }
}

int segmentOverTime(int seg, const Shift& s, int t) {
    if (s.cs.isEmpty() || s.ce.isEmpty()) return 0;
    const int ts = mark(s.ts), te = mark(s.te), cs = mark(s.cs), ce = mark(s.ce);
    switch (seg) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Overtime lies after midnight in these segments, so a swipe at or after the window's
        // start belongs to the evening before and earns none. With ts 20:00 and C from 0500 to
        // 0700, a swipe at 06:30 gives 90 and one at 08:00 is capped at 120.
        if (t >= ts) return 0;
        if (t > ce) return ce - cs;
        if (t > cs) return t - cs;
        return 0;
    case 5:
        if (ts <= t) return 0;
        if (t > cs) return t - cs;
        if (t > te) return 0;
        if (t < ce) return across(cs, t);
        return across(cs, ce);
    default:
        return 0;
    }
}

// Lateness counts the work before t and earliness the work after it, with the break left out. On a
// same-day shift of 0800 to 1200 and 1300 to 1700, a first swipe at 13:20 is 240 + 20 = 260 late,
// and a last swipe at 12:20 is 240 early.
int processEarlyLate(int t, bool dayCross, const Shift& s, bool early) {
    const int ts = mark(s.ts), te = mark(s.te);
    const int as = mark(s.as), ae = mark(s.ae), bs = mark(s.bs), be = mark(s.be);
    int m = 0;
    if (dayCross) {
        m = segmentLateEarly(midnightSegment(s.as, s.ae, s.bs, s.be, s.cs, s.ce), ts, te, as, ae, bs, be, t, early);
    } else {
        const int a = ae - as, b = be - bs;
        if (!early) {
            if (as < t && t < ae) m = t - as;
            else if (ae < t && t < bs) m = a;
            else if (bs < t && t < be) m = a + (t - bs);
            // From the shift's start: the afternoon's when it has no morning.
            else if (t > as) m = t - (s.as.isEmpty() ? bs : as);
        } else {
            if (bs < t && t < be) m = be - t;
            else if (ae < t && t < bs) m = b;
            else if (as < t && t < ae) m = b + (ae - t);
            else if (t < be) m = be - t;
        }
    }
    // A shift without its break reads the missing bounds as 00:00, so a
    // swipe before its start would count backwards.
    m = std::max(0, m);
    // With an allowance of 10, a count of 10 returns 0 and a count of 11 returns 11, not 1.
    const int allowance = early ? s.allowEarly : s.allowLate;
    if (allowance >= 1 && m >= 1 && m <= allowance) return 0;
    return m;
}

// nearbyint follows the thread's rounding mode, which is half to even by default: 2.5 gives 2 and
// 3.5 gives 4.
double roundEven(double v) { return std::nearbyint(v); }

QString minutesText(double v) {
    // Whole counts go through an integer so that no exponent can appear. The size check also keeps
    // infinity out of the cast.
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

void LeaveKinds::add(const QString& name, const QString& code) {
    // The code is stored only when names_ takes the name, since insert() would otherwise replace
    // the code of an earlier row.
    if (names_.add(name)) codes_.insert(name, code);
}

// known must not be null. It tells an unknown name from a kind whose stored code is empty, as both
// return "".
QString LeaveKinds::codeOf(const QString& name, bool* known) const {
    const QString stored = names_.resolve(name);
    const auto it = stored.isNull() ? codes_.constEnd() : codes_.constFind(stored);
    *known = it != codes_.constEnd();
    return *known ? *it : QString();
}

const QStringList& leaveColumns() {
    // The order is a contract: position n here, the nth character in leaveColumnOf and
    // DayResult::leave[n] mean the same column.
    static const QStringList c{"Sick",  "Personal",   "Special",   "Marry",    "Maternity",  "Firm",      "Injured",
                               "Funeral", "Firm2",   "Train",     "Maternity2", "Deferred1", "OverWork", "ForgetCard"};
    return c;
}

int leaveColumnOf(const QString& code) {
    static const QString codes = QStringLiteral("123456789ABCDE");
    // The length check is needed because just the first character is looked up: "12" would
    // otherwise pass as "1". "3" gives 2, "A" gives 9 and "a" gives -1.
    if (code.size() != 1) return -1;
    return int(codes.indexOf(code.at(0), 0, Qt::CaseSensitive));
}

QList<LeaveEntry> inStartOrderOnce(QList<LeaveEntry> entries) {
    // Most employee-days have no entry, and one is in order already.
    if (entries.size() < 2) return entries;
    // The number comes last in the key, so of entries that are otherwise alike the lowest number
    // is the one kept.
    std::sort(entries.begin(), entries.end(), [](const LeaveEntry& x, const LeaveEntry& y) {
        return std::make_tuple(x.startDate, x.sTime, x.number) < std::make_tuple(y.startDate, y.sTime, y.number);
    });
    auto same = [](const LeaveEntry& x, const LeaveEntry& y) {
        return x.name == y.name && x.startDate == y.startDate && x.endDate == y.endDate && x.sTime == y.sTime &&
               x.eTime == y.eTime;
    };
    QList<LeaveEntry> unique;
    // Each entry is compared with all those kept, not just the previous one, because a different
    // leave with the same start can sort between two copies.
    for (const LeaveEntry& e : entries)
        if (std::none_of(unique.cbegin(), unique.cend(), [&](const LeaveEntry& u) { return same(u, e); }))
            unique << e;
    return unique;
}

// Accepts ASCII digits only, as mark() subtracts '0' from each character. "2359" passes and "2400"
// does not.
bool isMark(const QString& t) {
    if (t.size() != 4) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    auto digit = [&t](int i) { return t[i].unicode() - u'0'; };
    return digit(0) * 10 + digit(1) < 24 && digit(2) * 10 + digit(3) < 60;
}

// Stamps subtract across dates: 00:30 less 23:30 of the day before is 1440 + 30 - 1410 = 60. The
// date must be valid, since a null date's day number would overflow the product.
qint64 minuteStamp(const QDate& day, int minute) { return day.toJulianDay() * 1440 + minute; }

} // namespace tc::settle
