// Generated settlement days (a fixed seed): same-day, night and
// day-crossing shifts, none to four swipes and up to three leave entries,
// several-day ones among them, judged without a site. Whatever the day, its
// result holds: no negative minutes in a column or the status, absence
// within the day's work, work and absence within the day's minutes, no
// entry counting more than it runs or more than a day, leave within the
// day's work where it is cut to the shift, late and early within the
// stretch they measure, and the same result for the same entries in any
// order. On the shifts of a morning and an afternoon, every minute of the
// periods counts once, as counted here minute by minute.
#include "tallyclock/settlement/judge.h"
#include "tallyclock/settlement/keyin.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <random>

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
        k.codeByName.insert(QString::fromUtf8("病假").toCaseFolded(), "1");
        k.codeByName.insert(QString::fromUtf8("事假").toCaseFolded(), "2");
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
    if (s.ae.isEmpty() && s.bs.isEmpty()) return span(s.as, s.be);
    return span(s.as, s.ae) + span(s.bs, s.be);
}

// What the invariants find wrong with one result, "" when nothing. Work and
// overtime below zero are not written (the row leaves them Null); every
// other amount counts as it is.
QString faultsOf(const GeneratedDay& g, const QDate& day, const DayResult& r) {
    QStringList faults;
    static const QRegularExpression negative("-\\d");
    if (r.status.contains(negative)) faults << "a negative number in the status";
    if (r.lateMinute < 0 || r.earlyMinute < 0 || r.totEmptyTime < 0 || r.other < 0 ||
        std::any_of(r.leave.cbegin(), r.leave.cend(), [](double v) { return v < 0; }))
        faults << "negative minutes";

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

// The four shifts of a morning and an afternoon, the hours owed those of
// their periods: a day shift, an afternoon into the evening, an evening and
// a night marked as crossing. Their periods in minutes from the settled
// day's 00:00, written out here.
struct TwoPeriods {
    StoredShift stored;
    int a1, a2, b1, b2;
};
const TwoPeriods kTwoPeriodShifts[] = {
    {{"D", "0100", "2359", "8", "0", "0", "0", "0900", "1200", "1300", "1800", "", ""}, 540, 720, 780, 1080},
    {{"E", "0100", "2359", "8", "0", "0", "0", "1400", "1800", "1830", "2230", "", ""}, 840, 1080, 1110, 1350},
    {{"V", "1600", "0200", "4", "0", "0", "1", "1800", "2000", "2100", "2300", "", ""}, 1080, 1200, 1260, 1380},
    {{"N", "2000", "0800", "8", "0", "0", "1", "2200", "0200", "0300", "0700", "", ""}, 1320, 1560, 1620, 1860},
};

// Over generated days with swipes and leave on those shifts, every minute
// of the periods counts once, as counted minute by minute here: on a day
// with two different swipes or with leave and no swipe, the work written,
// the leave, late, early and absence add up to the periods' minutes, each
// is the count of its minutes, the leave of a kind lies within what that
// kind's entries cover, and the work never passes the hours owed. On a day
// with one swipe and leave, the leave is the minutes the entries cover,
// and the rest never adds up to more than the minutes they leave.
TEST(SettlementDay, EveryMinuteOfTwoPeriodsCountsOnce) {
    const LeaveKinds kinds = [] {
        LeaveKinds k;
        k.codeByName.insert(QString::fromUtf8("病假").toCaseFolded(), "1");
        k.codeByName.insert(QString::fromUtf8("事假").toCaseFolded(), "2");
        return k;
    }();
    const QStringList names{QString::fromUtf8("病假"), QString::fromUtf8("事假"), "Picnic"};
    const Words words([](int n) { return QString("<%1>").arg(n); });
    Draw d(76);
    int failures = 0;
    for (int i = 0; i < 400 && failures < 10; ++i) {
        const QDate day = kDayOfDraw.addDays(i % 10);
        const TwoPeriods& tp = kTwoPeriodShifts[d.in(0, 3)];
        Shift shift;
        QString error;
        ASSERT_TRUE(readShift(tp.stored, {}, &shift, &error)) << error.toStdString();
        const int a[2] = {tp.a1, tp.b1}, b[2] = {tp.a2, tp.b2};

        // Swipes in the window, most near a bound of the periods; two or
        // more, one or none on a day with leave.
        const int ts = shift.windowStart(), te = shift.windowEnd() + (shift.crosses ? 1440 : 0);
        QList<int> swipes;
        for (int n = d.chance(20) ? 0 : d.chance(25) ? 1 : d.in(2, 4); n > 0; --n)
            swipes << std::clamp(d.chance(60) ? QList<int>{a[0], b[0], a[1], b[1]}[d.in(0, 3)] + d.in(-45, 45)
                                              : d.in(ts, te),
                                 ts, te);
        // Entries near the day, of minutes or of days, many from or to a bound.
        QList<LeaveEntry> entries;
        for (int n = swipes.size() < 2 ? d.in(1, 3) : d.in(0, 3), number = 1; n > 0; --n, ++number) {
            const int near = QList<int>{a[0], b[0], a[1], b[1]}[d.in(0, 3)];
            const int from = d.chance(50) ? near + d.in(-1, 1) * 30 : d.in(-1440, 2 * 1440);
            const int to = from + (d.chance(70) ? d.in(1, 16) * 30 : d.in(1, 3000));
            auto dateOf = [&](int m) { return day.addDays(m >= 0 ? m / 1440 : -((-m + 1439) / 1440)); };
            auto timeOf = [&](int m) { return hhmm(((m % 1440) + 1440) % 1440); };
            entries << LeaveEntry{number, names[d.in(0, 2)], dateOf(from), dateOf(to), timeOf(from), timeOf(to)};
        }

        Swipes sw;
        if (!swipes.isEmpty()) {
            const int first = *std::min_element(swipes.cbegin(), swipes.cend());
            const int last = *std::max_element(swipes.cbegin(), swipes.cend());
            sw.firstDate = day.addDays(first / 1440), sw.lastDate = day.addDays(last / 1440);
            sw.rs = first % 1440, sw.re = last % 1440;
            sw.firstAt = minuteStamp(day, first), sw.lastAt = minuteStamp(day, last);
            if (shift.crosses) {
                if (sw.re == 0) sw.re = 1;
                if (sw.rs == 0) sw.rs = sw.re;
            }
        }
        const DayResult r = evaluateDay(day, shift, sw, entries, kinds, words);

        // Minute by minute.
        auto minuteOf = [&](const QDate& date, const QString& t) { return int(day.daysTo(date)) * 1440 + mark(t); };
        int late = 0, early = 0, worked = 0, absent = 0, leave = 0, periods = 0;
        std::array<int, 3> ofKind{};  // the minutes each kind's entries cover
        for (int p = 0; p < 2; ++p)
            for (int m = a[p]; m < b[p]; ++m) {
                ++periods;
                bool covered = false;
                std::array<bool, 3> kindCovers{};
                for (const LeaveEntry& e : entries)
                    if (minuteOf(e.startDate, e.sTime) <= m && m < minuteOf(e.endDate, e.eTime)) {
                        covered = true;
                        kindCovers[size_t(names.indexOf(e.name))] = true;
                    }
                for (size_t k = 0; k < 3; ++k) ofKind[k] += kindCovers[k];
                if (covered) ++leave;
                else if (swipes.isEmpty()) ++absent;
                else if (m < *std::min_element(swipes.cbegin(), swipes.cend())) ++late;
                else if (m >= *std::max_element(swipes.cbegin(), swipes.cend())) ++early;
                else ++worked;
            }

        // A day whose entries cover no minute of the periods is judged as
        // without them: the steps' own day.
        const bool one = !swipes.isEmpty() && *std::min_element(swipes.cbegin(), swipes.cend()) ==
                                                  *std::max_element(swipes.cbegin(), swipes.cend());
        if ((swipes.isEmpty() || one) && leave == 0) continue;
        QStringList faults;
        const double written = r.wHour > 0 ? r.wHour : 0;
        const double leaveOf[3] = {r.leave[0], r.leave[1], r.other};
        const double leaveWritten = leaveOf[0] + leaveOf[1] + leaveOf[2];
        if (one) {
            // The lone swipe is a clock-in or a clock-out, a leave may stand
            // for the other: what is not leave is never more than the minutes
            // the entries leave, nor is any of it below none.
            if (written + r.lateMinute + r.earlyMinute + r.totEmptyTime > periods - leave)
                faults << "work, late and early beyond the minutes no leave covers";
            if (written < 0 || r.lateMinute < 0 || r.earlyMinute < 0 || r.totEmptyTime != 0)
                faults << "figures below none, or an absence on a day with a swipe";
        } else {
            if (written + leaveWritten + r.lateMinute + r.earlyMinute + r.totEmptyTime != periods)
                faults << "the figures do not add up to the periods' minutes";
            if (r.lateMinute != late) faults << QString("late %1, counted %2").arg(r.lateMinute).arg(late);
            if (r.earlyMinute != early) faults << QString("early %1, counted %2").arg(r.earlyMinute).arg(early);
            if (written != worked) faults << QString("work %1, counted %2").arg(written).arg(worked);
            if (r.totEmptyTime != absent) faults << QString("absence %1, counted %2").arg(r.totEmptyTime).arg(absent);
        }
        if (leaveWritten != leave) faults << QString("leave %1, counted %2").arg(leaveWritten).arg(leave);
        for (size_t k = 0; k < 3; ++k)
            if (leaveOf[k] > ofKind[k]) faults << "leave of " + names[int(k)] + " beyond what its entries cover";
        if (r.wHour > shift.fullDay) faults << "work beyond the hours owed";
        if (!faults.isEmpty()) {
            ++failures;
            GeneratedDay g;
            g.what = tp.stored.CsNum;
            g.shift = shift;
            for (int m : swipes) g.swipes << m;
            g.entries = entries;
            ADD_FAILURE() << "day " << i << ": " << faults.join("; ").toStdString() << "\n  " << describe(g, r);
        }
    }
}

} // namespace
