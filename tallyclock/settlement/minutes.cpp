#include "tallyclock/settlement/minutes.h"

#include <algorithm>
#include <limits>

namespace tc::settle {

std::optional<PlacedPeriods> placePeriods(const Shift& s, const QDate& day) {
    if (s.as.isEmpty() || s.ae.isEmpty() || s.bs.isEmpty() || s.be.isEmpty() || !s.cs.isEmpty() || !s.ce.isEmpty())
        return std::nullopt;
    const int as = mark(s.as), ae = mark(s.ae), bs = mark(s.bs), be = mark(s.be);
    int aStart = as, aEnd = ae, bStart = bs, bEnd = be;
    if (s.crosses) {
        // Each bound is the first time of its clock at or after the one before.
        auto onward = [](int from, int t) { return from + ((t - from) % 1440 + 1440) % 1440; };
        const int window = s.windowStart();
        aStart = onward(window, as);
        aEnd = onward(aStart, ae);
        bStart = onward(aEnd, bs);
        bEnd = onward(bStart, be);
        if (bEnd - window > 1440) return std::nullopt;
    } else if (!(ae <= bs)) {
        return std::nullopt;
    }
    if (!(aStart < aEnd && bStart < bEnd)) return std::nullopt;
    const qint64 midnight = minuteStamp(day, 0);
    return PlacedPeriods{midnight + aStart, midnight + aEnd, midnight + bStart, midnight + bEnd};
}

MinuteAccount accountMinutes(const PlacedPeriods& p, qint64 first, qint64 last, const QList<LeaveEntry>& entries) {
    struct Span {
        qint64 from, to;
    };
    // The period minutes no entry has taken yet; each entry splits a span
    // into two at most.
    QVarLengthArray<Span, 8> open{{p.aStart, p.aEnd}, {p.bStart, p.bEnd}};
    MinuteAccount a;
    for (const LeaveEntry& e : entries) {
        const qint64 from = minuteStamp(e.startDate, mark(e.sTime)), to = minuteStamp(e.endDate, mark(e.eTime));
        qint64 taken = 0;
        QVarLengthArray<Span, 8> rest;
        for (const Span& s : open) {
            const qint64 lo = std::max(s.from, from), hi = std::min(s.to, to);
            if (lo >= hi) {
                rest.append(s);
                continue;
            }
            taken += hi - lo;
            if (s.from < lo) rest.append({s.from, lo});
            if (hi < s.to) rest.append({hi, s.to});
        }
        if (taken == 0) continue;
        open = rest;
        a.leave.append({&e, int(taken)});
        a.leaveMinutes += int(taken);
    }

    auto openWithin = [&open](qint64 from, qint64 to) {
        qint64 sum = 0;
        for (const Span& s : open) sum += std::max<qint64>(0, std::min(s.to, to) - std::max(s.from, from));
        return int(sum);
    };
    constexpr qint64 kNever = std::numeric_limits<qint64>::min(), kEver = std::numeric_limits<qint64>::max();
    if (first < 0) {
        a.absent = openWithin(kNever, kEver);
    } else {
        a.late = openWithin(kNever, first);
        a.early = openWithin(last, kEver);
        a.worked = openWithin(first, last);
    }
    return a;
}

} // namespace tc::settle
