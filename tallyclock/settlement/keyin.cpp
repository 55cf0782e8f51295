#include "tallyclock/settlement/keyin.h"

#include <algorithm>
#include <tuple>

namespace tc::settle {

namespace {

QString num(double v) { return minutesText(v); }

bool isMarkText(const QString& t) {
    if (t.size() != 4) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return t.left(2).toInt() < 24 && t.mid(2).toInt() < 60;
}

// Date and minute on one scale.
qint64 at(const QDate& d, int minute) { return d.toJulianDay() * 1440 + minute; }

QString codeOf(const LeaveKinds& kinds, const QString& name) {
    bool known = false;
    const QString code = kinds.codeOf(name, &known);
    return known ? code : QString();
}

// Minutes of [a1, a2] that lie in [b1, b2].
int overlap(int a1, int a2, int b1, int b2) { return std::max(0, std::min(a2, b2) - std::max(a1, b1)); }

} // namespace

void leaveType(const QString& code, double minutes, DayResult* r) {
    const int column = leaveColumnOf(code);
    if (column >= 0) {
        r->leave[size_t(column)] += minutes;
        return;
    }
    const double sum = r->other + minutes;
    if (sum > 32767 || sum < -32768) {
        r->log << QStringLiteral("the Other leave total would leave its range (%1 + %2); the minutes are not added")
                      .arg(num(r->other), num(minutes));
        return;
    }
    r->other = sum;
}

double classMinutes(const Shift& s) {
    auto period = [&](const QString& from, const QString& to) {
        if (from.isEmpty() || to.isEmpty()) return 0;
        const int a = mark(from), b = mark(to);
        return (s.crosses && to < from) ? 1440 - a + b : b - a;
    };
    return period(s.as, s.ae) + period(s.bs, s.be);
}

QList<LeaveEntry> takeEntries(const QList<LeaveEntry>& all, DayResult* r) {
    QList<LeaveEntry> entries;
    for (const LeaveEntry& e : all) {
        if (!isMarkText(e.sTime) || !isMarkText(e.eTime) || !e.startDate.isValid() || !e.endDate.isValid()) {
            r->log << QStringLiteral("leave entry %1 has no valid start or end; it is left out").arg(e.number);
            continue;
        }
        if (at(e.endDate, mark(e.eTime)) < at(e.startDate, mark(e.sTime))) {
            r->log << QStringLiteral("leave entry %1 (%2 %3 to %4 %5) ends before it starts; it adds nothing")
                          .arg(e.number)
                          .arg(e.startDate.toString(Qt::ISODate), e.sTime, e.endDate.toString(Qt::ISODate), e.eTime);
            continue;
        }
        entries << e;
    }
    return inStartOrderOnce(entries);
}

// ---- a same-day shift ----

void keyin2(const QDate& day, int* firstSwipe, int last, const Shift& s, const QList<LeaveEntry>& all,
            const LeaveKinds& kinds, const Words& w, DayResult* r) {
    // -1 is an absent bound; it reads as 00:00 wherever it is compared.
    auto bound = [](const QString& m) { return m.isEmpty() ? -1 : mark(m); };
    int AS = bound(s.as), AE = bound(s.ae), BS = bound(s.bs), BE = bound(s.be);
    const int winStart = AS >= 0 ? AS : BS, winEnd = BE >= 0 ? BE : AE;
    if (winStart < 0 || winEnd < 0) {
        r->log << QStringLiteral("shift \"%1\" has no start or no end; its leave is not applied").arg(s.code);
        return;
    }
    if (AS < 0) AS = BS;
    if (BS < 0) BS = AE;
    if (AE < 0) AE = BS;
    if (BE < 0) BE = AE;
    if (AS < 0 && BS < 0) return;
    const int BRK = (AE >= 0 && BS >= 0) ? BS - AE : 0;
    auto v = [](int t) { return std::max(t, 0); };
    const int as = v(AS), ae = v(AE), bs = v(BS), be = v(BE);

    // A one-day entry that touches the shift without covering any of its
    // periods (08:00-09:00 before a 09:00 start) leaves the day as it is.
    auto coversWork = [&](const LeaveEntry& e) {
        if (e.startDate != e.endDate) return true;
        const int ls = mark(e.sTime), le = mark(e.eTime);
        if (AE < 0 || BS < 0) return overlap(ls, le, as, be) > 0;
        return overlap(ls, le, as, ae) > 0 || overlap(ls, le, bs, be) > 0;
    };
    QList<LeaveEntry> rows;
    const qint64 from = at(day, winStart), to = at(day, winEnd);
    for (const LeaveEntry& e : takeEntries(all, r))
        if (at(e.startDate, mark(e.sTime)) <= to && at(e.endDate, mark(e.eTime)) >= from && coversWork(e)) rows << e;
    if (rows.isEmpty()) return;

    const LeaveEntry& e = rows.first();
    const QString code = codeOf(kinds, e.name);
    const int LS = mark(e.sTime), LE = mark(e.eTime);
    int first = *firstSwipe;
    QString& status = r->status;

    if (e.startDate == e.endDate && rows.size() == 1) {
        // A: one entry within the day.
        bool earlyMark = false;
        int M = 0;
        if (LS <= ae) {
            int X = as;
            if (LS > as) {
                X = LS;
                if (first < as) earlyMark = true;
            }
            if (LE <= ae) M = LE - X;
            else if (LE < bs) M = ae - X;
            else if (LE <= be) M = (ae - X) + (LE - bs);
            else M = (ae - X) + (be - bs);
        } else if (LS <= bs) {
            M = (LE <= ae || LE < bs) ? 0 : std::min(LE, be) - bs;
        } else if (LS <= be) {
            M = (LE <= ae || LE < bs) ? 0 : std::min(LE, be) - LS;
        }

        int late = 0;
        if (as < first && first < LS) {
            late = (first - as) - s.allowLate;
        } else if (first > as) {
            late = LE > ae ? first - LE : first - bs;
        } else {
            status = w(211);
        }
        if (late > 0) {
            status = w(239) + num(late) + w(217);
        } else if (late < 0) {
            late = 0;
            status = w(211);
        }
        r->lateMinute = late;

        int early = 0;
        if (last == first) {
            status += w(215);
        } else if (last <= LS && last < be) {
            early = (LS - last) - s.allowEarly;
            if (last >= ae || LS >= ae) early -= BRK;
            if (early > 0) status += w(240) + num(early) + w(217);
            else early = 0;
        }
        r->earlyMinute = early;

        const int workStart = first < as ? as : first;
        const int workEnd = last > be ? be : (last >= bs && LS <= bs ? LS : last);
        bool workedSet = true;
        double worked = 0;
        if (workStart <= ae && workEnd >= bs) worked = (workEnd - workStart) - BRK;
        else if (workEnd > workStart) worked = workEnd - workStart;
        else workedSet = false;
        if (workedSet && workStart < LS && workEnd > LE) worked -= M;
        if (workedSet) r->wHour = worked;

        r->keyinName = e.name;
        if (M > 0) status += e.name + num(M) + w(217);
        if (workedSet && worked > 0 && !earlyMark && early == 0 && late == 0)
            status = w(214) + e.name + num(M) + w(217);
        if (M != 0) leaveType(code, M, r);
        return;
    }

    if (e.startDate == e.endDate) {
        // B: several entries within the day, each counted as keyed.
        int U = (first > as && LS > as) ? first - as : 0;
        for (const LeaveEntry& x : rows) {
            const int M = mark(x.eTime) - mark(x.sTime);
            status += x.name + num(M) + w(217);
            leaveType(codeOf(kinds, x.name), M, r);
        }
        const int lastEnd = mark(rows.last().eTime);
        if (last < be && lastEnd < be) U += last >= lastEnd ? be - last : be - lastEnd;
        r->wHour = (ae - as) + (be - bs) - U;
        return;
    }

    // C: the first entry spans several days; its times apply to this day.
    int M = 0, U = 0;
    if (as <= LE && LE <= bs) {
        r->keyinName = e.name;
        M = LE - as;
        if (first == 0 || last == 0) {
            U = (be - bs) - M;
            r->wHour = ae - as;
            status = w(220) + num(U) + w(217) + e.name + num(M) + w(217);
        } else {
            // The leave covers the morning up to its end: work counts from
            // there, and only what the day still lacks is late.
            if (first < LE) first = LE;
            *firstSwipe = first;
            double worked = (be - first) - (first < ae ? BRK : 0);
            const int late = std::max(0, int(roundEven(s.fullDay - (worked + M))));
            const int early = last < be ? processEarlyLate(last, false, s, true) : 0;
            if (early > 0) worked -= early;
            r->wHour = worked;
            r->lateMinute = late;
            r->earlyMinute = early;
            if (late == 0 && early == 0) {
                status = w(214) + e.name + num(M) + w(217);
            } else {
                if (late > 0) status = w(239) + num(late) + w(217);
                if (early > 0) status += w(240) + num(early) + w(217);
                status += e.name + num(M) + w(217);
            }
        }
    } else if (LS >= as && LE <= be) {
        r->keyinName = e.name;
        M = LE - bs;
        U = std::max(0, (be - bs) - M);
        r->wHour = last - as;
        status = e.name + num(M) + w(217);
    }
    if (M != 0) leaveType(code, M, r);
    r->totEmptyTime = U;
}

// ---- a shift that crosses midnight ----

namespace {

// The minutes an entry from `ls` to `le` covers: across midnight when it
// ends earlier in the day (or, running over several days, at the same
// time), less the part of the break [breakAt, breakAt + breakLength) it spans.
int nightLeave(int ls, int le, bool severalDays, int breakAt, int breakLength) {
    int L = le - ls;
    if (L < 0 || (severalDays && L == 0)) L += 1440;
    if (breakLength <= 0) return L;
    const int off = ((breakAt - ls) % 1440 + 1440) % 1440;
    const int spanned = overlap(0, L, off, off + breakLength) + overlap(0, L, off - 1440, off + breakLength - 1440);
    return L - spanned;
}

} // namespace

void keyin4(const QDate& day, int first, int last, const Shift& s, const QList<LeaveEntry>& all,
            const LeaveKinds& kinds, const Words& w, DayResult* r) {
    const int seg = midnightSegment(s.as, s.ae, s.bs, s.be, s.cs, s.ce);
    const QDate next = day.addDays(1);
    QList<LeaveEntry> rows;
    for (const LeaveEntry& e : takeEntries(all, r)) {
        // Periods that run past midnight take the entries that start on the
        // day and end on a later one; otherwise every entry over the day.
        const bool covers = (!s.crosses || seg == 4 || seg == 5) ? e.startDate <= day && e.endDate >= day
                                                                 : e.startDate == day && e.endDate >= next;
        if (covers) rows << e;
    }
    if (rows.isEmpty()) return;
    if (s.as.isEmpty() || s.be.isEmpty()) {
        r->log << QStringLiteral("shift \"%1\" has no start or no end; its leave is not applied").arg(s.code);
        return;
    }
    const int AsT = mark(s.as), AeT = mark(s.ae), BsT = mark(s.bs), BeT = mark(s.be);
    const int breakLength = (AeT != 0 && BsT != 0) ? ((BsT - AeT) % 1440 + 1440) % 1440 : 0;

    const LeaveEntry& e = rows.first();
    const bool severalDays = e.startDate != e.endDate;
    const int LS = e.startDate.daysTo(e.endDate) > 1 ? AsT : mark(e.sTime);
    const int LE = mark(e.eTime);
    const int late = processEarlyLate(AsT == LS ? LS : first, true, s, false);
    const int early = processEarlyLate(BeT == LE ? LE : last, true, s, true);
    r->lateMinute = late;
    r->earlyMinute = early;
    QString& status = r->status;

    if (rows.size() == 1) {
        r->keyinName = e.name;
        const int L = nightLeave(LS, LE, severalDays, AeT, breakLength);
        r->wHour = s.fullDay - (L + late + early);
        if (late > 0 || early > 0) {
            if (late > 0) status += w(210) + num(late) + w(217);
            if (early > 0) status += w(212) + num(early) + w(217);
            if (L > 0) status += e.name + num(L) + w(217);
        } else {
            status = w(214) + e.name + num(L) + w(217);
        }
        leaveType(codeOf(kinds, e.name), L, r);
        return;
    }

    int total = 0;
    for (const LeaveEntry& x : rows) {
        const int L = nightLeave(mark(x.sTime), mark(x.eTime), x.startDate != x.endDate, AeT, breakLength);
        total += L;
        status += x.name + num(L) + w(217);
        leaveType(codeOf(kinds, x.name), L, r);
    }
    r->keyinName.clear();
    if (first >= AsT && BsT != 0 && last >= BeT) r->wHour = s.fullDay - total;
}

// ---- a flexible day ----

void keyin3(const QDate& day, const Shift& s, double worked, int first, int last, const QList<LeaveEntry>& all,
            const LeaveKinds& kinds, const Words& w, DayResult* r) {
    const double E = s.fullDay;
    double T = 0;
    double between = 0;  // leave that lies between the swipes
    QString& status = r->status;
    for (const LeaveEntry& e : takeEntries(all, r)) {
        if (e.startDate > day || e.endDate < day) continue;
        const int st = mark(e.sTime), et = mark(e.eTime);
        double M = 0;
        int from = 0, to = 1440;
        if (e.startDate == e.endDate) {
            M = et - st;
            from = st;
            to = et;
        } else if (e.startDate == day) {
            M = (1439 - st) + 1;
            from = st;
        } else if (e.endDate == day) {
            M = et;
            to = et;
        } else {
            M = E;
        }
        M = std::min(M, E);
        leaveType(codeOf(kinds, e.name), roundEven(M), r);
        status += e.name + num(M) + w(217);
        T = roundEven(T + M);
        if (last > first) between += std::min(M, double(overlap(from, to, first, last)));
    }

    const double W = roundEven(worked);
    if (W == 0 && E > T) {
        r->totEmptyTime = int(roundEven(E - T));
        status += w(220) + num(E - T) + w(217);
    } else if (W > 0) {
        if (W + T >= E) {
            if (status != w(214)) status = w(214) + status;
            r->wHour = W - between;
        } else {
            r->totEmptyTime = int(roundEven(E - (W + T)));
            status = w(211) + w(220) + num(r->totEmptyTime) + w(217) + status;
        }
    }
}

} // namespace tc::settle
