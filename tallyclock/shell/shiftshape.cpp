#include "tallyclock/shell/shiftshape.h"

#include <algorithm>

namespace tc {

namespace {

// The caption word of each period column (CsAs .. CsCe).
constexpr int kColumnWords[6] = {149, 150, 151, 152, 153, 154};
const char* const kColumnNames[6] = {"CsAs", "CsAe", "CsBs", "CsBe", "CsCs", "CsCe"};

// The first time of clock `t` at or after `from` (both in minutes).
int onward(int from, int t) { return from + ((t - from) % 1440 + 1440) % 1440; }

} // namespace

ShiftShape shapeOf(const PeriodMarks& m, int windowStart, bool crosses) {
    ShiftShape shape;
    auto fail = [&shape](ShiftShape::Fault f, const PlacedPeriod& a, const PlacedPeriod* b = nullptr) {
        shape.fault = f;
        shape.first[0] = a.fromColumn, shape.first[1] = a.toColumn;
        if (b) shape.second[0] = b->fromColumn, shape.second[1] = b->toColumn;
        shape.periods.clear();
        return shape;
    };

    struct Stored {
        std::optional<int> from, to;
        PlacedPeriod at;
    };
    QVarLengthArray<Stored, 3> stored;
    // A start of the morning and an end of the afternoon, with neither bound
    // of the break: one period.
    if (m.as && !m.ae && !m.bs && m.be) {
        stored.append({m.as, m.be, {0, 0, false, kColAs, kColBe}});
    } else {
        stored.append({m.as, m.ae, {0, 0, false, kColAs, kColAe}});
        stored.append({m.bs, m.be, {0, 0, false, kColBs, kColBe}});
    }
    stored.append({m.cs, m.ce, {0, 0, true, kColCs, kColCe}});

    for (const Stored& p : stored)
        if (p.from.has_value() != p.to.has_value()) return fail(ShiftShape::HalfPeriod, p.at);

    for (const Stored& p : stored) {
        if (!p.from) continue;
        PlacedPeriod at = p.at;
        if (crosses) {
            at.from = onward(windowStart, *p.from);
            at.to = onward(at.from, *p.to);
            // A period that would run past a day from the window's start
            // starts before it: it lies on the window's date, ahead of the
            // rest (an overtime period from 19:00 to 21:00 on a night whose
            // window opens at 20:00).
            if (at.to - windowStart > 1440) at.from -= 1440, at.to -= 1440;
        } else {
            at.from = *p.from;
            at.to = *p.to == 0 && *p.from > 0 ? 1440 : *p.to;
            if (at.to < at.from) return fail(ShiftShape::EndsBeforeStart, at);
        }
        if (at.to > at.from) shape.periods.append(at);
    }
    std::stable_sort(shape.periods.begin(), shape.periods.end(),
                     [](const PlacedPeriod& a, const PlacedPeriod& b) { return a.from < b.from; });
    for (qsizetype i = 1; i < shape.periods.size(); ++i)
        if (shape.periods[i].from < shape.periods[i - 1].to) {
            const PlacedPeriod later = shape.periods[i];
            return fail(ShiftShape::Overlap, shape.periods[i - 1], &later);
        }
    // A night's periods that share a time of the clock a day apart cannot lie
    // within one day: the first and the one that runs into its next day.
    if (crosses && !shape.periods.isEmpty()) {
        const PlacedPeriod first = shape.periods.front();
        for (const PlacedPeriod& p : shape.periods)
            if (p.to - first.from > 1440) return fail(ShiftShape::Overlap, first, &p);
    }
    return shape;
}

QString shapeMessage(const ShiftShape& s, WordFn w) {
    // The captions as the field checks join them, and trimmed where a text
    // places them.
    auto joined = [w](int column) { return w(kColumnWords[column]); };
    auto caption = [w](int column) { return w(kColumnWords[column]).trimmed(); };
    switch (s.fault) {
    case ShiftShape::None: break;
    case ShiftShape::HalfPeriod:
        return w(3462).arg(caption(s.first[0]), caption(s.first[1]), w(171).trimmed());
    case ShiftShape::EndsBeforeStart: return joined(s.first[1]) + w(1519) + joined(s.first[0]);
    case ShiftShape::Overlap:
        return w(3463).arg(caption(s.first[0]), caption(s.first[1]), caption(s.second[0]), caption(s.second[1]));
    }
    return QString();
}

QString shapeLogText(const ShiftShape& s) {
    auto period = [](const int (&p)[2]) {
        return QStringLiteral("%1-%2").arg(QLatin1String(kColumnNames[p[0]]), QLatin1String(kColumnNames[p[1]]));
    };
    switch (s.fault) {
    case ShiftShape::None: break;
    case ShiftShape::HalfPeriod: return QStringLiteral("the period %1 has one bound").arg(period(s.first));
    case ShiftShape::EndsBeforeStart: return QStringLiteral("the period %1 ends before it starts").arg(period(s.first));
    case ShiftShape::Overlap:
        return QStringLiteral("the periods %1 and %2 overlap").arg(period(s.first), period(s.second));
    }
    return QString();
}

} // namespace tc
