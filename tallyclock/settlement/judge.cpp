#include "tallyclock/settlement/judge.h"

#include "tallyclock/settlement/keyin.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tc::settle {

namespace {

bool isMark(const QString& t) {
    if (t.size() != 4) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return t.left(2).toInt() < 24 && t.mid(2).toInt() < 60;
}

QString clockText(const QString& hhmm) { return hhmm.left(2) + u':' + hhmm.mid(2, 2); }

// Minutes from x to y across midnight: to 23:59, one more, then from 00:00.
int across(int x, int y) { return (1439 - x) + 1 + y; }

QString num(double v) { return minutesText(v); }

} // namespace

Words::Words(const std::function<QString(int)>& lookup) {
    for (int n : {169, 171, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 220, 239, 240})
        texts_.insert(n, lookup(n));
}

int Shift::windowStart() const { return mark(ts); }
int Shift::windowEnd() const { return mark(te); }

int mark(const QString& text) {
    if (text.size() < 4) return 0;
    // Read in place: the run reads marks thousands of times a day.
    const QChar* c = text.constData();
    const int colon = text.size() == 5 ? 1 : 0;
    auto digit = [c](int i) { return int(c[i].unicode()) - '0'; };
    return (digit(0) * 10 + digit(1)) * 60 + digit(2 + colon) * 10 + digit(3 + colon);
}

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
        if (v.isEmpty() || absent.contains(v)) continue;
        if (!isMark(v)) return fail(p.column, p.value);
        *p.to = v;
    }

    bool ok = false;
    out.wh = st.CsWh;
    out.fullDay = st.CsWh.trimmed().toDouble(&ok) * 60;
    if (!ok) return fail("CsWh", st.CsWh);
    out.allowLate = st.CsLm.trimmed().isEmpty() ? 0 : st.CsLm.trimmed().toInt(&ok);
    if (!ok) return fail("CsLm", st.CsLm);
    out.allowEarly = st.CsEm.trimmed().isEmpty() ? 0 : st.CsEm.trimmed().toInt(&ok);
    if (!ok) return fail("CsEm", st.CsEm);
    const QString flag = st.Cs2d.trimmed().toLower();
    out.crosses = !(flag.isEmpty() || flag == u"0" || flag == u"false" || flag == u"no");

    // A day that ends at midnight ends at its last minute; one that starts
    // there starts a minute later, so that 00:00 never stands for a time.
    if (out.be == u"0000") out.be = QStringLiteral("2359");
    else if (out.as == u"0000") out.as = QStringLiteral("0001");

    const bool a = !out.as.isEmpty() && !out.ae.isEmpty(), aNone = out.as.isEmpty() && out.ae.isEmpty();
    const bool b = !out.bs.isEmpty() && !out.be.isEmpty(), bNone = out.bs.isEmpty() && out.be.isEmpty();
    if (a && b) out.classWS = mark(out.as), out.classWE = mark(out.be);
    else if (a && bNone) out.classWS = mark(out.as), out.classWE = mark(out.ae);
    else if (aNone && b) out.classWS = mark(out.bs), out.classWE = mark(out.be);
    *s = out;
    return true;
}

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
    const int a = ae - as, b = be - bs;
    if (!early) {
        switch (seg) {
        case 1: {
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
            if (t > bs) return a + (t - bs);
            if (t <= be) return a + across(bs, t);
            return 0;
        case 4:
        case 5:
            if (as < t && t <= ae) return t - as;
            if (ae < t && t <= bs) return a;
            if (bs < t && t <= be) return a + (t - bs);
            if (be < t && t <= 1439) return a + b;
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
    const int allowance = early ? s.allowEarly : s.allowLate;
    if (allowance >= 1 && m >= 1 && m <= allowance) return 0;
    return m;
}

double roundEven(double v) { return std::nearbyint(v); }

QString minutesText(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString LeaveKinds::codeOf(const QString& name, bool* known) const {
    const auto it = codeByName.constFind(name.toCaseFolded());
    *known = it != codeByName.constEnd();
    return *known ? *it : QString();
}

const QStringList& leaveColumns() {
    static const QStringList c{"Sick",  "Personal",   "Special",   "Marry",    "Maternity",  "Firm",      "Injured",
                               "Funeral", "Firm2",   "Train",     "Maternity2", "Deferred1", "OverWork", "ForgetCard"};
    return c;
}

int leaveColumnOf(const QString& code) {
    static const QString codes = QStringLiteral("123456789ABCDE");
    if (code.size() != 1) return -1;
    return int(codes.indexOf(code.at(0), 0, Qt::CaseSensitive));
}

int processLate(int t1, int t2, double work, double* outside) {
    int h = t1 / 60 - t2 / 60;
    if (h < 0) h += 24;
    int m = t1 % 60 - t2 % 60;
    if (m < 0) {
        h -= 1;
        m += 60;
    } else if (h == 0 && m == 0) {
        return 0;
    }
    int r = h > 0 ? h * 60 + m : (h < 0 ? std::abs(h * 60) - m : m);
    *outside += r;
    if (*outside > work) {
        *outside = work;
        r = int(roundEven(work));
    }
    return r;
}

QList<LeaveEntry> inStartOrderOnce(QList<LeaveEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const LeaveEntry& x, const LeaveEntry& y) {
        return std::make_tuple(x.startDate, x.sTime, x.number) < std::make_tuple(y.startDate, y.sTime, y.number);
    });
    auto same = [](const LeaveEntry& x, const LeaveEntry& y) {
        return x.name == y.name && x.startDate == y.startDate && x.endDate == y.endDate && x.sTime == y.sTime &&
               x.eTime == y.eTime;
    };
    QList<LeaveEntry> unique;
    for (const LeaveEntry& e : entries)
        if (std::none_of(unique.cbegin(), unique.cend(), [&](const LeaveEntry& u) { return same(u, e); }))
            unique << e;
    return unique;
}

namespace {

// Date and minute on one scale, to compare entries with the shift's window.
qint64 at(const QDate& d, int minute) { return d.toJulianDay() * 1440 + minute; }

} // namespace

void keyinNoSwipe(const QDate& d, const Shift& s, const QList<LeaveEntry>& all, const LeaveKinds& kinds,
                  const Words& w, DayResult* r) {
    const double work = s.fullDay;
    const qint64 start = at(d, s.classWS);
    const qint64 end = at(s.crosses ? d.addDays(1) : d, s.classWE);

    // An entry that ends before it starts would count backwards here, as
    // negative leave and more absence than the day holds: it is left out.
    QList<LeaveEntry> unique;
    for (const LeaveEntry& e : takeEntries(all, r))
        if (at(e.startDate, mark(e.sTime)) <= end && at(e.endDate, mark(e.eTime)) >= start) unique << e;

    if (unique.isEmpty()) {
        r->totEmptyTime = int(roundEven(work));
        if (r->totEmptyTime > 0) r->status = w(220) + num(r->totEmptyTime) + w(217);
        return;
    }

    const double scheduled = classMinutes(s);
    const int S = s.classWS, E = s.classWE;
    const QDate d1 = d.addDays(1);
    const int n = int(unique.size());
    double outside = 0;
    double leaveSum = 0;
    double lm = 0;
    auto pl = [&](int a, int b) { return double(processLate(a, b, work, &outside)); };
    for (const LeaveEntry& e : unique) {
        const QDate sd = e.startDate, ed = e.endDate;
        const int st = mark(e.sTime), et = mark(e.eTime);
        bool fits = true, whole = false;
        double note = 0;
        bool noteIsLm = true;
        if (!s.crosses) {
            if (sd == d && ed != d) {
                if (S < st) lm = work - pl(st, S);
                else whole = true;
            } else if (ed == d && sd != d) {
                if (E > et) lm = work - pl(E, et);
                else whole = true;
            } else if (sd == d && ed == d && n == 1) {
                if (S > st && E > et) {
                    lm = work - pl(E, et);
                } else if (S < st && E < et) {
                    lm = work - pl(st, S);
                } else if (S <= st && E > et) {
                    const double late = pl(E, et);
                    lm = work - (late + pl(st, S));
                } else {
                    lm = pl(et, st);
                    if (!(work - lm > 0)) {
                        note = work;
                        noteIsLm = false;
                    }
                }
            } else if (sd == d && ed == d) {
                const int morningEnd = mark(s.ae), afternoonStart = mark(s.bs);
                const int lunch = (et > morningEnd && st < afternoonStart) ? afternoonStart - morningEnd : 0;
                lm = (et - st) - lunch;
            } else if (sd != d && ed != d) {
                whole = true;
            } else {
                fits = false;
            }
        } else {
            if (sd == d && ed == d1) {
                if (S > st && E > et) {
                    lm = work - pl(E, et);
                } else if (S < st && E < et) {
                    lm = work - pl(st, S);
                } else if (S < st && E > et) {
                    const double late = pl(E, et);
                    lm = work - (late + pl(st, S));
                } else {
                    whole = true;
                }
            } else if (sd == d && ed > d1) {
                if (S < st) lm = work - pl(st, S);
                else whole = true;
            } else if (sd < d && ed == d1) {
                if (E > et) lm = work - pl(E, et);
                else whole = true;
            } else if (sd == d && ed == d) {
                lm = pl(et, st) - s.allowEarly;
            } else if (sd == d1 && ed == d1) {
                lm = pl(et, st) - s.allowEarly + 1;
            } else if (sd < d && ed > d1) {
                whole = true;
            } else {
                fits = false;
            }
        }
        if (!fits) {
            r->log << QStringLiteral("leave entry %1 (%2 %3 to %4 %5) fits no case of the shift; it adds nothing")
                          .arg(e.number)
                          .arg(sd.toString(Qt::ISODate), e.sTime, ed.toString(Qt::ISODate), e.eTime);
            continue;
        }
        // The measure of time outside the leave is capped at the day's whole
        // minutes, so with fractional hours it can exceed what remains.
        if (lm < 0) lm = 0;
        if (whole) {
            lm = work;
            note = work;
        } else if (noteIsLm) {
            note = lm;
        }
        r->status += e.name + num(note) + w(217);
        r->keyinName += e.name;
        r->wHour = 0;
        const double minutes = roundEven(lm);
        bool known = false;
        const int column = leaveColumnOf(kinds.codeOf(e.name, &known));
        if (known && column >= 0) r->leave[column] += minutes;
        else r->other += minutes;
        leaveSum += minutes;
    }
    // What no leave covers of the scheduled periods is absence, and never
    // less than none.
    const int absence = int(roundEven(std::max(0.0, scheduled - leaveSum)));
    r->totEmptyTime = absence;
    if (absence > 0) r->status += w(220) + num(absence) + w(217);
}

DayResult evaluateDay(const QDate& day, const Shift& s, const Swipes& sw, const QList<LeaveEntry>& entries,
                      const LeaveKinds& kinds, const Words& w) {
    DayResult r;
    int rs = sw.rs;
    const int re = sw.re;
    if (rs == 0 && re == 0) {
        if (s.noPeriods()) {
            r.status = w(209);
            return r;
        }
        keyinNoSwipe(day, s, entries, kinds, w, &r);
        if (s.classWS == 0 && s.classWE == 0) r.status = w(171);
        return r;
    }

    const bool cross = s.crosses;
    const bool one = rs == re;
    const double full = s.fullDay;
    const int lateLimit = s.classWS + s.allowLate;
    const int earlyLimit = s.classWE + s.allowEarly;
    int& L = r.lateMinute;
    int& E = r.earlyMinute;
    QString& status = r.status;
    QString offDuty;
    auto late = [&](int t) { return processEarlyLate(t, cross, s, false); };
    auto early = [&](int t) { return processEarlyLate(t, cross, s, true); };
    auto lateText = [&](int m) { return w(210) + num(m) + w(217); };
    auto earlyText = [&](int m) { return w(212) + num(m) + w(217); };
    const QString blank = QStringLiteral(" ");

    if (!s.noPeriods() && !cross) {
        keyin2(day, &rs, re, s, entries, kinds, w, &r);
        if (rs != sw.rs) r.startTime = rs;
        if (status.isEmpty() && !one) {
            if (rs > lateLimit) {
                L = late(rs);
                if (L > 0) status = lateText(L);
                r.wHour = full - L;
            } else {
                status = w(211);
            }
            if (re < earlyLimit) {
                E = early(re);
                if (status != w(211)) status += E > 0 ? earlyText(E) : blank + w(213);
                else status = E > 0 ? status + blank + earlyText(E) : w(214);
                r.wHour = full - L - E;
            } else if (status != w(211) && status != w(214)) {
                status = lateText(L) + blank + w(213);
                r.wHour = full - L - E;
            } else {
                offDuty = w(213);
            }
            if ((status == w(211) && offDuty == w(213)) || status == w(214)) {
                status = w(214);
                r.wHour = full;
            }
        } else if (status.isEmpty()) {
            if (rs <= lateLimit) {
                status = w(211) + blank + w(215);
            } else if (rs >= earlyLimit) {
                status = w(216) + blank + w(213);
            } else {
                L = late(rs);
                E = early(rs);
                if (L > E) status = E > 0 ? w(216) + blank + earlyText(E) : w(216);
                else status = lateText(L) + blank + w(215);
            }
        }
    } else if (!s.noPeriods()) {
        keyin4(day, rs, re, s, entries, kinds, w, &r);
        const int otStart = mark(s.cs);
        if (!status.isEmpty()) {
            // The day's leave has judged it.
        } else if (!s.cs.isEmpty() && s.classWE > otStart) {
            // Periods A and B end before midnight and C starts after it:
            // the swipes are judged by their times of day alone.
            if (one) {
                if (rs <= s.classWS && rs < s.classWE) {
                    status = w(211) + blank + w(215);
                } else if (rs < s.classWE) {
                    L = late(rs);
                    if (L > 0) status = lateText(L) + blank + w(215);
                } else {
                    offDuty = w(216) + blank + w(213);
                }
            } else {
                L = late(rs);
                status = L > 0 ? lateText(L) : w(211);
                E = early(re);
                offDuty = E > 0 ? earlyText(E) : w(213);
            }
            r.wHour = full - L - E;
            if (status == w(211) && offDuty == w(213)) {
                status = w(214);
                r.wHour = full;
            } else {
                status = status + blank + offDuty;
            }
        } else if (sw.firstDate == day && sw.lastDate == day) {
            if (one && rs > earlyLimit) {
                L = late(rs);
                if (L > 0) {
                    status = lateText(L) + blank + w(215);
                    r.wHour = full - L - E;
                } else {
                    status = w(211) + blank + w(215);
                }
            } else if (one && rs <= s.classWS) {
                status = w(211) + blank + w(215);
            } else if (!one && rs <= s.classWS && re >= s.classWE) {
                L = late(rs);
                E = early(re);
                r.wHour = full - L - E;
                if (L > 0) status = lateText(L);
                if (E > 0) status += blank + earlyText(E);
                if (L == 0 && E == 0) status = w(214);
            } else {
                if (rs > earlyLimit) {
                    L = late(rs);
                    if (L > 0) status = lateText(L);
                    r.wHour = full - L - E;
                }
                if (re < earlyLimit) {
                    E = early(re);
                    if (E > 0) {
                        status += blank + earlyText(E);
                        r.wHour = full - L - E;
                    }
                }
            }
        } else if (sw.firstDate == sw.lastDate && sw.firstDate > day) {
            if (re < earlyLimit) {
                E = early(re);
                if (E > 0) {
                    status = w(216) + blank + earlyText(E);
                    r.wHour = full - L - E;
                }
            } else if (!one) {
                L = late(rs);
                status = lateText(L);
                r.wHour = full - L - E;
            } else if (rs >= s.classWE) {
                status = w(216) + blank + w(213);
            }
        } else if (sw.firstDate.isValid() && sw.firstDate < sw.lastDate) {
            L = late(rs);
            E = early(re);
            r.wHour = full - L - E;
            if (L > 0) status = lateText(L);
            if (E > 0) status += blank + earlyText(E);
            if (L == 0 && E == 0) status = w(214);
        }
    }

    // Overtime.
    if (!cross && !s.cs.isEmpty() && !s.ce.isEmpty()) {
        QString prefix;
        if (s.noPeriods()) {
            status.clear();
            prefix = w(169);
        }
        if (s.classWS == 0 && s.classWE == 0) {
            L = 0;
            E = 0;
            status.clear();
        }
        const int otStart = mark(s.cs), otEnd = mark(s.ce);
        if (re > otStart) {
            if (re > otEnd) r.overTime = rs < otStart ? processTime(otStart, otEnd) : processTime(rs, otEnd);
            else r.overTime = (rs < otStart || one) ? processTime(otStart, re) : processTime(rs, re);
            if (r.overTime > 0) status += prefix + w(218) + num(r.overTime) + w(217);
            else if (one && re >= otEnd) status += prefix + w(218) + w(216);
        }
    } else {
        const int seg = midnightSegment(s.as, s.ae, s.bs, s.be, s.cs, s.ce);
        if (!s.cs.isEmpty() && !s.ce.isEmpty() && !one) {
            r.overTime = segmentOverTime(seg, s, re);
            if (r.overTime > 0) status += blank + w(218) + num(r.overTime) + w(217);
        }
    }
    return r;
}

DayResult evaluateFlexible(const QDate& day, const Shift& s, const Swipes& sw, bool cardFound, bool anySwipe,
                           const QList<LeaveEntry>& entries, const LeaveKinds& kinds, const Words& w) {
    DayResult r;
    if (cardFound) {
        r.wHour = processTime(sw.rs, sw.re);
        keyin3(day, s, r.wHour, sw.rs, sw.re, entries, kinds, w, &r);
        return r;
    }
    keyin3(day, s, 0, 0, 0, entries, kinds, w, &r);
    // A day nobody swiped on is left as its leave has it.
    if (anySwipe && r.status.isEmpty()) {
        r.totEmptyTime = int(roundEven(s.fullDay));
        if (r.totEmptyTime > 0) r.status = w(220) + num(r.totEmptyTime) + w(217);
    }
    return r;
}

} // namespace tc::settle
