// Generated settlement days (a fixed seed): same-day, night and
// day-crossing shifts, none to four swipes and up to three leave entries,
// several-day ones among them, judged without a site. Whatever the day, its
// result holds: no negative minutes in a column or the status, absence
// within the day's work, work and absence within the day's minutes, no
// entry counting more than it runs or more than a day, leave within the
// day's work where it is cut to the shift, late and early within the
// stretch they measure, and the same result for the same entries in any
// order. On shifts of fixed shapes (one period or two, with an overtime
// period or without, before, between or after them, on a day and at night,
// stored in every order the columns allow), every minute of the periods
// counts once, as counted here minute by minute, and overtime is what was
// swiped of its period and not on leave.
#include "tallyclock/settlement/judge.h"
#include "tallyclock/settlement/keyin.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <random>
#include <span>

namespace {

using namespace tc::settle;

const QDate kDayOfDraw(2025, 3, 4);

class Draw {
public:
    explicit Draw(unsigned seed) : rng_(seed) {}
    int in(int lo, int hi) { return lo + int(rng_() % unsigned(hi - lo + 1)); }
    bool chance(int percent) { return in(1, 100) <= percent; }
    template <class T>
    void shuffle(QList<T>& list) {
        for (qsizetype i = list.size() - 1; i > 0; --i) list.swapItemsAt(i, in(0, int(i)));
    }

private:
    std::mt19937 rng_;
};

QString hhmm(int minute) {
    minute = ((minute % 1440) + 1440) % 1440;
    return QStringLiteral("%1%2").arg(minute / 60, 2, 10, QChar('0')).arg(minute % 60, 2, 10, QChar('0'));
}

// A shift as an operator might set it up, of ten hours' periods at most and
// a window of two hours past its end at most; `kind` 0 same-day, 1 a night
// that crosses midnight, 2 a day shift marked as crossing.
StoredShift drawShift(Draw& d, int kind) {
    StoredShift st{"X", "", "", "", "0", "0", kind == 0 ? "0" : "1", "", "", "", "", "", ""};
    int as = kind == 1 ? d.in(36, 47) * 30 : d.in(10, 22) * 30;
    int ae = as + d.in(4, 9) * 30;
    int bs = ae + d.in(0, 2) * 30;
    int be = bs + d.in(4, 9) * 30;
    if (kind == 0 && d.chance(10)) {
        // A day shift that ends at midnight, or one that starts there.
        const int by = d.chance(50) ? 1440 - be : -as;
        as += by, ae += by, bs += by, be += by;
    }
    const int ts = std::max(0, as - d.in(0, 6) * 30);
    // A day-crossing shift's window ends on the next date, before it starts again.
    const int te = kind == 0 ? std::min(1439, be + d.in(0, 4) * 30)
                             : std::clamp(be + d.in(0, 4) * 30, 1440, ts + 1410);
    st.CsAs = hhmm(as), st.CsAe = hhmm(ae), st.CsBs = hhmm(bs), st.CsBe = hhmm(be);
    st.CsTs = hhmm(ts), st.CsTe = hhmm(te);
    if (d.chance(20) && (kind != 0 || be <= 1260)) {
        const int cs = be + d.in(1, 3) * 30;
        st.CsCs = hhmm(cs), st.CsCe = hhmm(kind == 0 ? std::min(cs + 120, 1439) : cs + 120);
    }
    // Now and then a period is absent or the break is gone.
    switch (d.in(0, 9)) {
    case 0: st.CsAs = st.CsAe = QString(); break;
    case 1: st.CsBs = st.CsBe = QString(); break;
    case 2: st.CsAe = st.CsBs = QString(); break;
    default: break;
    }
    const double scheduled = (ae - as) + (be - bs);
    const double hours[] = {scheduled / 60, 8, 9, 8.125, scheduled / 60 + 1};
    st.CsWh = QString::number(hours[d.in(0, 4)]);
    st.CsLm = QString::number(d.chance(70) ? 0 : d.in(1, 15));
    st.CsEm = QString::number(d.chance(70) ? 0 : d.in(1, 15));
    return st;
}

struct GeneratedDay {
    QString what;
    Shift shift;
    bool flexible = false;
    QList<qint64> swipes;  // minutes from the day's start
    QList<LeaveEntry> entries;
};

// The first and last swipe as the run looks them up.
Swipes swipesOf(const GeneratedDay& g, const QDate& day) {
    Swipes sw;
    if (g.swipes.isEmpty()) return sw;
    const qint64 first = *std::min_element(g.swipes.cbegin(), g.swipes.cend());
    const qint64 last = *std::max_element(g.swipes.cbegin(), g.swipes.cend());
    sw.firstDate = day.addDays(first / 1440), sw.lastDate = day.addDays(last / 1440);
    sw.rs = int(first % 1440), sw.re = int(last % 1440);
    if (g.shift.crosses) {
        if (sw.re == 0) sw.re = 1;
        if (sw.rs == 0) sw.rs = sw.re;
    }
    return sw;
}

GeneratedDay drawDay(Draw& d, const QDate& day) {
    GeneratedDay g;
    const int kind = d.in(0, 9) < 5 ? 0 : d.in(1, 3);  // 3: a flexible day
    StoredShift st;
    if (kind == 3) {
        st = {"L", "0000", "2359", d.chance(50) ? "9" : "8.5", "0", "0", "0", "", "", "", "", "", ""};
        g.flexible = true;
    } else {
        st = drawShift(d, kind);
    }
    QString error;
    if (!readShift(st, {}, &g.shift, &error)) ADD_FAILURE() << error.toStdString();
    g.what = QStringList{st.CsTs, st.CsTe, st.CsWh, st.CsLm, st.CsEm, st.Cs2d, st.CsAs, st.CsAe, st.CsBs, st.CsBe,
                         st.CsCs, st.CsCe}
                 .join('/');

    // Swipes inside the window, many of them near a bound of the shift.
    const int ts = g.shift.windowStart();
    const int te = g.shift.windowEnd() + (g.shift.crosses ? 1440 : 0);
    const QList<int> near{mark(g.shift.as), mark(g.shift.ae), mark(g.shift.bs), mark(g.shift.be)};
    for (int n = d.in(0, 4); n > 0; --n) {
        int t = d.chance(50) ? near[d.in(0, 3)] + d.in(-40, 40) : d.in(ts, te);
        if (g.shift.crosses && t < ts) t += 1440;
        if (d.chance(3)) t = ts;  // now and then the window's first minute, 00:00 too
        g.swipes << std::clamp(t, ts, te);
    }

    // Leave entries near the day: of one date, up to midnight, or of days.
    const QStringList names{QString::fromUtf8("病假"), QString::fromUtf8("事假"), "Picnic"};
    for (int n = d.in(0, 3), number = 1; n > 0; --n, ++number) {
        LeaveEntry e;
        e.number = number * 7;
        e.name = names[d.in(0, 2)];
        e.startDate = day.addDays(d.in(-2, 1));
        const int span = d.in(0, 9) < 5 ? 0 : d.in(1, 3);
        e.endDate = e.startDate.addDays(span);
        const int s = d.in(0, 47) * 30;
        e.sTime = hhmm(s);
        e.eTime = hhmm(span == 0 ? std::min(1439, s + d.in(1, 12) * 30) : d.in(0, 47) * 30);
        if (d.chance(15)) e.eTime = "0000";
        if (d.chance(5)) std::swap(e.sTime, e.eTime);  // now and then one that ends before it starts
        g.entries << e;
    }
    if (!g.entries.isEmpty() && d.chance(10)) {  // keyed in twice
        LeaveEntry twin = g.entries.first();
        twin.number = 99;
        g.entries << twin;
    }
    return g;
}

DayResult judge(const GeneratedDay& g, const QDate& day, const QList<LeaveEntry>& entries) {
    const LeaveKinds kinds = [] {
        LeaveKinds k;
        k.add(QString::fromUtf8("病假"), "1");
        k.add(QString::fromUtf8("事假"), "2");
        return k;
    }();
    static const Words words([](int n) { return QString("<%1>").arg(n); });
    const Swipes sw = swipesOf(g, day);
    if (g.flexible) return evaluateFlexible(day, g.shift, sw, !g.swipes.isEmpty(), true, entries, kinds, words);
    return evaluateDay(day, g.shift, sw, entries, kinds, words);
}

// Whether two of the entries cover the same minute (an entry keyed in twice
// counts once, so it does not).
bool overlapping(const QList<LeaveEntry>& entries) {
    auto at = [](const QDate& date, const QString& t) { return date.toJulianDay() * 1440 + mark(t); };
    const QList<LeaveEntry> once = inStartOrderOnce(entries);
    for (qsizetype i = 0; i < once.size(); ++i)
        for (qsizetype j = i + 1; j < once.size(); ++j)
            if (std::min(at(once[i].endDate, once[i].eTime), at(once[j].endDate, once[j].eTime)) >
                std::max(at(once[i].startDate, once[i].sTime), at(once[j].startDate, once[j].sTime)))
                return true;
    return false;
}

std::string describe(const GeneratedDay& g, const DayResult& r) {
    QStringList lines{"shift " + g.what};
    QStringList swipes;
    for (qint64 t : g.swipes) swipes << QStringLiteral("%1%2").arg(t >= 1440 ? "+" : "", hhmm(int(t)));
    lines << "swipes " + swipes.join(' ');
    for (const LeaveEntry& e : g.entries)
        lines << QStringLiteral("leave %1 %2 %3 to %4 %5")
                     .arg(e.name, e.startDate.toString(Qt::ISODate), e.sTime, e.endDate.toString(Qt::ISODate), e.eTime);
    QStringList leave;
    for (double v : r.leave) leave << minutesText(v);
    lines << QStringLiteral("gives \"%1\" work %2 late %3 early %4 absence %5 overtime %6 leave %7 other %8")
                 .arg(r.status, minutesText(r.wHour))
                 .arg(r.lateMinute)
                 .arg(r.earlyMinute)
                 .arg(r.totEmptyTime)
                 .arg(r.overTime)
                 .arg(leave.join(','), minutesText(r.other));
    return lines.join("\n  ").toStdString();
}

bool sameResult(const DayResult& a, const DayResult& b) {
    return a.status == b.status && a.keyinName == b.keyinName && a.wHour == b.wHour && a.overTime == b.overTime &&
           a.lateMinute == b.lateMinute && a.earlyMinute == b.earlyMinute && a.totEmptyTime == b.totEmptyTime &&
           a.startTime == b.startTime && a.leave == b.leave && a.other == b.other;
}

// The minutes a shift's periods hold; a shift without a break has one
// period from its start to its end.
double scheduledOf(const Shift& s) {
    auto span = [&](const QString& from, const QString& to) {
        if (from.isEmpty() || to.isEmpty()) return 0;
        const int m = mark(to) - mark(from);
        return s.crosses && m < 0 ? m + 1440 : m;
    };
    // A start or end stored "0000" holds its whole minute: the steps read it
    // a minute in (00:01, 23:59).
    const int whole = (s.startsAtMidnight ? 1 : 0) + (s.endsAtMidnight ? 1 : 0);
    if (s.ae.isEmpty() && s.bs.isEmpty()) return span(s.as, s.be) + whole;
    return span(s.as, s.ae) + span(s.bs, s.be) + whole;
}

// A negative number in a result's status or its columns. Work and overtime
// below zero are not written (the row leaves them Null); every other amount
// counts as it is.
QStringList negativesIn(const DayResult& r) {
    QStringList faults;
    static const QRegularExpression negative("-\\d");
    if (r.status.contains(negative)) faults << "a negative number in the status";
    if (r.lateMinute < 0 || r.earlyMinute < 0 || r.totEmptyTime < 0 || r.other < 0 ||
        std::any_of(r.leave.cbegin(), r.leave.cend(), [](double v) { return v < 0; }))
        faults << "negative minutes";
    return faults;
}

// What the invariants find wrong with one result, "" when nothing.
QString faultsOf(const GeneratedDay& g, const QDate& day, const DayResult& r) {
    QStringList faults = negativesIn(r);

    const Shift& s = g.shift;
    const double work = std::max(s.fullDay, scheduledOf(s));
    if (r.totEmptyTime > std::ceil(work)) faults << "absence beyond the day's work";
    double leave = r.other;
    for (double v : r.leave) leave += v;
    if (std::max(0.0, r.wHour) + r.totEmptyTime > 1440) faults << "work and absence beyond the day";

    // On a shift day with swipes, one entry on a same-day shift counts what
    // it covers of the day's periods; several count as keyed, and so does a
    // night's entry of a day at most: none more than it runs, nor more than
    // a day.
    const Swipes sw = swipesOf(g, day);
    const bool swiped = sw.rs != 0 || sw.re != 0;
    const QList<LeaveEntry> once = inStartOrderOnce(g.entries);
    const bool asKeyed = !g.flexible && swiped && (s.crosses || once.size() > 1);
    if (asKeyed) {
        double keyed = 0;
        for (const LeaveEntry& e : once)
            keyed += std::clamp<qint64>(
                minuteStamp(e.endDate, mark(e.eTime)) - minuteStamp(e.startDate, mark(e.sTime)), 0, 1440);
        if (leave > keyed) faults << "leave beyond what the entries run";
    } else if (!overlapping(g.entries)) {
        if (std::max(0.0, r.wHour) + r.totEmptyTime + leave > 1440) faults << "work, absence and leave beyond the day";
        if (!g.flexible && swiped && leave > std::ceil(work)) faults << "leave beyond the day's work";
    }

    // Late counts at most from the shift's start to the first swipe (as the
    // leave may have moved it), early at most from the last swipe to its end.
    if (!g.flexible && (sw.rs != 0 || sw.re != 0) && (s.classWS != 0 || s.classWE != 0)) {
        const int first = r.startTime >= 0 ? r.startTime : sw.rs;
        auto stretch = [&](int from, int to) { return s.crosses ? ((to - from) % 1440 + 1440) % 1440 : to - from; };
        // A start or end stored "0000" stands at 00:00 (the end at the next date's).
        const int ws = s.startsAtMidnight ? 0 : s.classWS;
        const int we = s.endsAtMidnight ? (s.crosses ? 0 : 1440) : s.classWE;
        if (r.lateMinute > std::max(0, stretch(ws, first))) faults << "late beyond the stretch it measures";
        if (r.earlyMinute > std::max(0, stretch(sw.re, we))) faults << "early beyond the stretch it measures";
    }
    return faults.join("; ");
}

TEST(SettlementDay, GeneratedDaysHoldTheInvariants) {
    Draw d(20250304);
    int failures = 0;
    for (int i = 0; i < 5000 && failures < 15; ++i) {
        const QDate day = kDayOfDraw.addDays(i % 30);
        const GeneratedDay g = drawDay(d, day);
        const DayResult r = judge(g, day, g.entries);
        const QString faults = faultsOf(g, day, r);
        if (!faults.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "day " << i << ": " << faults.toStdString() << "\n  " << describe(g, r);
            continue;
        }
        // The database gives the entries in no particular order.
        QList<LeaveEntry> shuffled = g.entries;
        d.shuffle(shuffled);
        const DayResult again = judge(g, day, shuffled);
        if (!sameResult(r, again)) {
            ++failures;
            ADD_FAILURE() << "day " << i << ": the entries in another order give another result\n  "
                          << describe(g, r) << "\n  against " << describe(g, again);
        }
    }
}

} // namespace

namespace {

// A shift of a fixed shape with its periods in minutes from the settled
// day's 00:00, written out here: the regular periods (one or two) and the
// overtime period (none when of no length). The hours owed are the regular
// periods' minutes, with no allowance.
struct Span {
    int from = 0, to = 0;
};
struct FixedShift {
    StoredShift stored;
    QList<Span> regular;
    Span overtime;
};

// The four shifts of a morning and an afternoon: a day shift, an afternoon
// into the evening, an evening and a night marked as crossing.
const FixedShift kTwoPeriodShifts[] = {
    {{"D", "0100", "2359", "8", "0", "0", "0", "0900", "1200", "1300", "1800", "", ""},
     {{540, 720}, {780, 1080}},
     {}},
    {{"E", "0100", "2359", "8", "0", "0", "0", "1400", "1800", "1830", "2230", "", ""},
     {{840, 1080}, {1110, 1350}},
     {}},
    {{"V", "1600", "0200", "4", "0", "0", "1", "1800", "2000", "2100", "2300", "", ""},
     {{1080, 1200}, {1260, 1380}},
     {}},
    {{"N", "2000", "0800", "8", "0", "0", "1", "2200", "0200", "0300", "0700", "", ""},
     {{1320, 1560}, {1620, 1860}},
     {}},
};

// The other shapes: one period (a morning, a day without a break, an
// afternoon alone, a night), two with an overtime period (a day, a night)
// and one with an overtime period.
const FixedShift kOtherShapes[] = {
    {{"M", "0600", "1400", "4", "0", "0", "0", "0800", "1200", "", "", "", ""}, {{480, 720}}, {}},
    {{"W", "0700", "2000", "9", "0", "0", "0", "0900", "1800", "", "", "", ""}, {{540, 1080}}, {}},
    {{"P", "1100", "2000", "5", "0", "0", "0", "", "", "1300", "1800", "", ""}, {{780, 1080}}, {}},
    {{"G", "2000", "0800", "8", "0", "0", "1", "2200", "0600", "", "", "", ""}, {{1320, 1800}}, {}},
    {{"O", "0700", "2300", "8", "0", "0", "0", "0900", "1200", "1300", "1800", "1900", "2100"},
     {{540, 720}, {780, 1080}},
     {1140, 1260}},
    {{"Q", "2000", "1000", "8", "0", "0", "1", "2200", "0200", "0300", "0700", "0730", "0930"},
     {{1320, 1560}, {1620, 1860}},
     {1890, 2010}},
    {{"T", "0600", "1700", "4", "0", "0", "0", "0800", "1200", "", "", "1300", "1500"}, {{480, 720}}, {780, 900}},
};

// Overtime before or between the regular periods: before a morning, in the
// break, before a night's periods, in a night's break, and before a lone
// afternoon.
const FixedShift kClockOrderShapes[] = {
    {{"B", "0500", "2359", "8", "0", "0", "0", "0900", "1200", "1300", "1800", "0600", "0800"},
     {{540, 720}, {780, 1080}},
     {360, 480}},
    {{"K", "0600", "2359", "8", "0", "0", "0", "0800", "1200", "1400", "1800", "1230", "1330"},
     {{480, 720}, {840, 1080}},
     {750, 810}},
    {{"Y", "1800", "0800", "8", "0", "0", "1", "2200", "0200", "0300", "0700", "1900", "2100"},
     {{1320, 1560}, {1620, 1860}},
     {1140, 1260}},
    {{"U", "2000", "0900", "8", "0", "0", "1", "2100", "0100", "0300", "0700", "0100", "0300"},
     {{1260, 1500}, {1620, 1860}},
     {1500, 1620}},
    {{"R", "0900", "2000", "5", "0", "0", "0", "1300", "1800", "", "", "1000", "1200"}, {{780, 1080}}, {600, 720}},
    // Overtime that starts before a night's window opens, on its date.
    {{"S", "2000", "0800", "8", "0", "0", "1", "2200", "0200", "0300", "0700", "1900", "2100"},
     {{1320, 1560}, {1620, 1860}},
     {1140, 1260}},
};

// Days off with an overtime period alone: on the day, at night, over
// midnight, and at night from before the window opens.
const FixedShift kDaysOff[] = {
    {{"H", "0800", "2000", "0", "0", "0", "0", "", "", "", "", "1200", "1300"}, {}, {720, 780}},
    {{"J", "2000", "0800", "0", "0", "0", "1", "", "", "", "", "2200", "0200"}, {}, {1320, 1560}},
    {{"F", "1800", "0600", "0", "0", "0", "1", "", "", "", "", "0100", "0400"}, {}, {1500, 1680}},
    {{"C", "2000", "0800", "0", "0", "0", "1", "", "", "", "", "1900", "2200"}, {}, {1140, 1320}},
};

// The shapes with their regular periods in every way the columns can hold
// them: two in either order, one as the morning, as the afternoon, or as the
// morning's start and the afternoon's end without a break. Each is named
// by its code and the way ("N/1").
QList<FixedShift> inEveryColumnOrder(std::span<const FixedShift> shapes) {
    QList<FixedShift> out;
    for (const FixedShift& fs : shapes) {
        const QString a = hhmm(fs.regular[0].from), b = hhmm(fs.regular[0].to);
        QList<QStringList> ways;  // CsAs, CsAe, CsBs, CsBe
        if (fs.regular.size() == 2) {
            const QString c = hhmm(fs.regular[1].from), d = hhmm(fs.regular[1].to);
            ways = {{a, b, c, d}, {c, d, a, b}};
        } else {
            ways = {{a, b, "", ""}, {"", "", a, b}, {a, "", "", b}};
        }
        for (qsizetype i = 0; i < ways.size(); ++i) {
            FixedShift v = fs;
            v.stored.CsNum = fs.stored.CsNum + "/" + QString::number(i);
            v.stored.CsAs = ways[i][0], v.stored.CsAe = ways[i][1];
            v.stored.CsBs = ways[i][2], v.stored.CsBe = ways[i][3];
            out << v;
        }
    }
    return out;
}

const QStringList& leaveNames() {
    static const QStringList names{QString::fromUtf8("病假"), QString::fromUtf8("事假"), "Picnic"};
    return names;
}

// Minutes from `day`'s 00:00 to a date and a time.
int minuteOf(const QDate& day, const QDate& date, const QString& t) { return int(day.daysTo(date)) * 1440 + mark(t); }

// A day on `fs`: none to four swipes in the window, many of them on or near
// a bound of a period (the overtime period's too); entries near the day, of
// minutes or of days, many from or to a bound, some over the one before.
// A day without swipes has an entry at least.
GeneratedDay drawOn(Draw& d, const FixedShift& fs, const Shift& shift, const QDate& day) {
    QList<int> bounds;
    for (const Span& p : fs.regular) bounds << p.from << p.to;
    if (fs.overtime.to > fs.overtime.from) bounds << fs.overtime.from << fs.overtime.to;
    auto bound = [&] { return bounds[d.in(0, int(bounds.size()) - 1)]; };

    GeneratedDay g;
    g.what = fs.stored.CsNum;
    g.shift = shift;
    const int ts = shift.windowStart(), te = shift.windowEnd() + (shift.crosses ? 1440 : 0);
    for (int n = d.chance(20) ? 0 : d.chance(25) ? 1 : d.in(2, 4); n > 0; --n) {
        const int roll = d.in(1, 100);
        g.swipes << std::clamp(roll <= 20 ? bound() : roll <= 60 ? bound() + d.in(-45, 45) : d.in(ts, te), ts, te);
    }
    auto dateOf = [&](int m) { return day.addDays(m >= 0 ? m / 1440 : -((-m + 1439) / 1440)); };
    for (int n = g.swipes.isEmpty() ? d.in(1, 3) : d.in(0, 3), number = 1; n > 0; --n, ++number) {
        int from = 0, to = 0;
        if (!g.entries.isEmpty() && d.chance(25)) {
            // Over the entry before: keyed again, or from inside it.
            const LeaveEntry& before = g.entries.last();
            const int bFrom = minuteOf(day, before.startDate, before.sTime);
            const int bTo = minuteOf(day, before.endDate, before.eTime);
            from = d.chance(40) ? bFrom : bFrom + d.in(0, bTo - bFrom - 1);
            to = d.chance(40) ? std::max(bTo, from + 1) : from + d.in(1, 16) * 30;
        } else {
            from = d.chance(50) ? bound() + d.in(-1, 1) * 30 : d.in(-1440, 2 * 1440);
            to = from + (d.chance(70) ? d.in(1, 16) * 30 : d.in(1, 3000));
        }
        g.entries << LeaveEntry{number, leaveNames()[d.in(0, 2)], dateOf(from), dateOf(to), hhmm(from), hhmm(to)};
    }
    return g;
}

// What the day's result gets wrong against the count of its minutes, one by
// one: a minute of a regular period an entry covers is leave (once, however
// many cover it); else, on a day without swipes, absent; else late before
// the first swipe, early from the last one on, worked between. A minute of
// the overtime period is none of these; it is overtime between the first
// and the last swipe where no entry covers it.
//
// On a day with two different swipes, or without swipes and with leave,
// the figures written add up to the regular minutes and each is the count
// of its minutes. On a day with one swipe and leave, the leave is the
// minutes the entries cover and the rest never more than the minutes they
// leave. On a day with one swipe and no leave, late and early never pass
// the regular minutes before the swipe and from it on (so the break never
// counts) and nothing is worked. Whatever the day, no figure is negative,
// no leave of a kind passes what its entries cover and no work passes the
// hours owed. A day without swipes or leave is not counted.
QStringList minuteFaults(const FixedShift& fs, const GeneratedDay& g, const QDate& day, const DayResult& r) {
    const bool swiped = !g.swipes.isEmpty();
    const qint64 first = swiped ? *std::min_element(g.swipes.cbegin(), g.swipes.cend()) : 0;
    const qint64 last = swiped ? *std::max_element(g.swipes.cbegin(), g.swipes.cend()) : 0;
    const bool one = swiped && first == last;
    auto covers = [&](int m, std::array<bool, 3>* kinds) {
        bool any = false;
        for (const LeaveEntry& e : g.entries)
            if (minuteOf(day, e.startDate, e.sTime) <= m && m < minuteOf(day, e.endDate, e.eTime)) {
                any = true;
                if (kinds) (*kinds)[size_t(leaveNames().indexOf(e.name))] = true;
            }
        return any;
    };
    int late = 0, early = 0, worked = 0, absent = 0, leave = 0, regular = 0, overtime = 0;
    std::array<int, 3> ofKind{};  // the regular minutes each kind's entries cover
    for (const Span& p : fs.regular)
        for (int m = p.from; m < p.to; ++m) {
            ++regular;
            std::array<bool, 3> kinds{};
            if (covers(m, &kinds)) ++leave;
            else if (!swiped) ++absent;
            else if (m < first) ++late;
            else if (m >= last) ++early;
            else ++worked;
            for (size_t k = 0; k < 3; ++k) ofKind[k] += kinds[k];
        }
    for (int m = fs.overtime.from; m < fs.overtime.to; ++m)
        overtime += swiped && first <= m && m < last && !covers(m, nullptr);

    QStringList faults = negativesIn(r);
    const double written = r.wHour > 0 ? r.wHour : 0;
    const int overtimeWritten = std::max(0, r.overTime);
    if (leave == 0 && (!swiped || one)) {
        // The entries cover no regular minute: the day is judged as without
        // them.
        if (one) {
            if (r.lateMinute > late)
                faults << QString("late %1 beyond the %2 minutes before the lone swipe").arg(r.lateMinute).arg(late);
            if (r.earlyMinute > early)
                faults << QString("early %1 beyond the %2 minutes from the lone swipe on")
                              .arg(r.earlyMinute)
                              .arg(early);
            if (written > 0) faults << "work on a day of one swipe";
            if (overtimeWritten != 0) faults << "overtime on a day of one swipe";
        }
        return faults;
    }
    const double leaveOf[3] = {r.leave[0], r.leave[1], r.other};
    const double leaveWritten = leaveOf[0] + leaveOf[1] + leaveOf[2];
    if (one) {
        // The lone swipe is a clock-in or a clock-out, a leave may stand
        // for the other.
        if (written + r.lateMinute + r.earlyMinute + r.totEmptyTime > regular - leave)
            faults << "work, late and early beyond the minutes no leave covers";
        if (r.totEmptyTime != 0) faults << "an absence on a day with a swipe";
    } else {
        if (written + leaveWritten + r.lateMinute + r.earlyMinute + r.totEmptyTime != regular)
            faults << "the figures do not add up to the regular minutes";
        if (r.lateMinute != late) faults << QString("late %1, counted %2").arg(r.lateMinute).arg(late);
        if (r.earlyMinute != early) faults << QString("early %1, counted %2").arg(r.earlyMinute).arg(early);
        if (written != worked) faults << QString("work %1, counted %2").arg(written).arg(worked);
        if (r.totEmptyTime != absent) faults << QString("absence %1, counted %2").arg(r.totEmptyTime).arg(absent);
    }
    if (overtimeWritten != overtime) faults << QString("overtime %1, counted %2").arg(overtimeWritten).arg(overtime);
    if (leaveWritten != leave) faults << QString("leave %1, counted %2").arg(leaveWritten).arg(leave);
    for (size_t k = 0; k < 3; ++k)
        if (leaveOf[k] > ofKind[k]) faults << "leave of " + leaveNames()[int(k)] + " beyond what its entries cover";
    if (r.wHour > g.shift.fullDay) faults << "work beyond the hours owed";
    return faults;
}

// Draws `perShape` days on each of `shapes` in turn and checks each against
// its minutes; shows the first failing days in full and then, by shape, how
// many days failed and how often each kind of fault came.
void checkEveryMinute(std::span<const FixedShift> shapes, unsigned seed, int perShape) {
    static const LeaveKinds kinds = [] {
        LeaveKinds k;
        k.add(leaveNames()[0], "1");
        k.add(leaveNames()[1], "2");
        return k;
    }();
    static const Words words([](int n) { return QString("<%1>").arg(n); });
    QList<Shift> shifts;
    for (const FixedShift& fs : shapes) {
        QString error;
        ASSERT_TRUE(readShift(fs.stored, {}, &shifts.emplace_back(), &error)) << error.toStdString();
    }
    Draw d(seed);
    static const QRegularExpression number("\\d+(\\.\\d+)?");
    QMap<QString, int> failingDays, byFault;
    int shown = 0;
    for (int i = 0; i < perShape * int(shapes.size()); ++i) {
        const size_t s = size_t(i) % shapes.size();
        const QDate day = kDayOfDraw.addDays(i % 10);
        const GeneratedDay g = drawOn(d, shapes[s], shifts[qsizetype(s)], day);
        Swipes sw = swipesOf(g, day);
        if (!g.swipes.isEmpty()) {
            sw.firstAt = minuteStamp(day, int(*std::min_element(g.swipes.cbegin(), g.swipes.cend())));
            sw.lastAt = minuteStamp(day, int(*std::max_element(g.swipes.cbegin(), g.swipes.cend())));
        }
        const DayResult r = evaluateDay(day, g.shift, sw, g.entries, kinds, words);
        const QStringList faults = minuteFaults(shapes[s], g, day, r);
        if (faults.isEmpty()) continue;
        ++failingDays[g.what];
        for (QString f : faults) ++byFault[g.what + ": " + f.replace(number, "#")];
        if (shown++ < 10)
            ADD_FAILURE() << "day " << i << ": " << faults.join("; ").toStdString() << "\n  " << describe(g, r);
    }
    if (failingDays.isEmpty()) return;
    QStringList summary;
    for (auto it = failingDays.cbegin(); it != failingDays.cend(); ++it) {
        summary << QString("shift %1: %2 of %3 days").arg(it.key()).arg(it.value()).arg(perShape);
        for (auto f = byFault.cbegin(); f != byFault.cend(); ++f)
            if (f.key().startsWith(it.key() + ": "))
                summary << QString("    %1 x %2").arg(f.value()).arg(f.key().mid(it.key().size() + 2));
    }
    ADD_FAILURE() << "failing days by shift and fault:\n  " << summary.join("\n  ").toStdString();
}

// Over generated days on the shifts of a morning and an afternoon, every
// minute of the periods counts once.
TEST(SettlementDay, EveryMinuteOfTwoPeriodsCountsOnce) { checkEveryMinute(kTwoPeriodShifts, 76, 500); }

// So it does on one period, alone or with an overtime period, on two with
// an overtime period, on a day and at night.
TEST(SettlementDay, EveryMinuteOfEveryShapeCountsOnce) { checkEveryMinute(kOtherShapes, 20250611, 1000); }

// On a day off with an overtime period alone, overtime is what was swiped
// of it and not on leave, and nothing else is counted.
TEST(SettlementDay, EveryOvertimeMinuteOfADayOffCountsOnce) { checkEveryMinute(kDaysOff, 20261215, 500); }

// And whichever columns hold the periods, the overtime period before,
// between or after the regular ones: the periods count in the order of the
// clock.
TEST(SettlementDay, EveryMinuteCountsOnceWhateverColumnsHoldThePeriods) {
    QList<FixedShift> shapes;
    for (std::span<const FixedShift> set : {std::span<const FixedShift>(kTwoPeriodShifts),
                                            std::span<const FixedShift>(kOtherShapes),
                                            std::span<const FixedShift>(kClockOrderShapes)})
        shapes << inEveryColumnOrder(set);
    checkEveryMinute(std::span<const FixedShift>(shapes.constData(), size_t(shapes.size())), 20250704, 200);
}

} // namespace
