#include "tallyclock/settlement/keyin.h"

#include <algorithm>
#include <tuple>

namespace tc::settle {

namespace {

QString codeOf(const LeaveKinds& kinds, const QString& name) {
    bool known = false;
    const QString code = kinds.codeOf(name, &known);
    return known ? code : QString();
}

// Minutes of [a1, a2] that lie in [b1, b2].
int overlap(int a1, int a2, int b1, int b2) { return std::max(0, std::min(a2, b2) - std::max(a1, b1)); }

// The part of an entry that falls on `day`, in minutes of the day: from its
// start, or 00:00 when it began on an earlier date, to its end, or 24:00
// (1440) when it goes on into a later date.
int leaveFromOnDay(const LeaveEntry& e, const QDate& day) { return e.startDate < day ? 0 : mark(e.sTime); }
int leaveToOnDay(const LeaveEntry& e, const QDate& day) { return e.endDate > day ? 1440 : mark(e.eTime); }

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
                      .arg(minutesText(r->other), minutesText(minutes));
        return;
    }
    r->other = sum;
}

QList<LeaveEntry> takeEntries(const QList<LeaveEntry>& all, DayResult* r) {
    QList<LeaveEntry> entries;
    for (const LeaveEntry& e : all) {
        if (!isMark(e.sTime) || !isMark(e.eTime) || !e.startDate.isValid() || !e.endDate.isValid()) {
            r->log << QStringLiteral("leave entry %1 has no valid start or end; it is left out").arg(e.number);
            continue;
        }
        if (minuteStamp(e.endDate, mark(e.eTime)) < minuteStamp(e.startDate, mark(e.sTime))) {
            r->log << QStringLiteral("leave entry %1 (%2 %3 to %4 %5) ends before it starts; it adds nothing")
                          .arg(e.number)
                          .arg(e.startDate.toString(Qt::ISODate), e.sTime, e.endDate.toString(Qt::ISODate), e.eTime);
            continue;
        }
        entries << e;
    }
    return inStartOrderOnce(entries);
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
        const int from = leaveFromOnDay(e, day), to = leaveToOnDay(e, day);
        // A day inside a longer leave owes its hours; any other counts its part.
        double M = (e.startDate < day && e.endDate > day) ? E : to - from;
        M = std::min(M, E);
        leaveType(codeOf(kinds, e.name), roundEven(M), r);
        status += e.name + minutesText(M) + w(217);
        T = roundEven(T + M);
        if (last > first) between += std::min(M, double(overlap(from, to, first, last)));
    }

    const double W = roundEven(worked);
    if (W == 0 && E > T) {
        r->totEmptyTime = int(roundEven(E - T));
        status += w(220) + minutesText(E - T) + w(217);
    } else if (W > 0) {
        if (W + T >= E) {
            if (status != w(214)) status = w(214) + status;
            r->wHour = W - between;
        } else {
            r->totEmptyTime = int(roundEven(E - (W + T)));
            status = w(211) + w(220) + minutesText(r->totEmptyTime) + w(217) + status;
        }
    }
}

} // namespace tc::settle
