// When the clock-adjust and download schedules are due: every kind, the
// weeks of a month, at most once per slot, and a slot missed while the
// console was not running made up once.
#include "gatemind/commands/schedules.h"
#include "gatemind/core/consolesettings.h"
#include "platform/walltime.h"
#include "tests/support/localzone.h"

#include <gtest/gtest.h>

using gm::Schedule;

namespace {

// January 2026: the 5th is a Monday.
QDateTime at(int month, int day, int h, int m) { return QDateTime(QDate(2026, month, day), QTime(h, m, 17)); }

// Fills only the fields the kinds share; everyday, wWeek and the month fields keep their defaults
// until a test sets them. last is the day of the last run, and a null date stands for a schedule
// that has never run.
Schedule kind(int style, const QDate& last, QTime start = QTime(9, 0)) {
    Schedule s;
    s.timeStyle = style;
    s.startTime = start;
    s.completeDate = last;
    return s;
}

// One question to gm::DueSlot: is s due at now, and for which day? The what text becomes the trace
// message, so it has to tell the rows apart when one fails.
struct Case {
    const char* what;
    Schedule s;
    QDateTime now;
    bool due;
    QDate slotDay = {};  // when due: the slot's day (default: today)
};

} // namespace

// DueSlot answers with the slot's date and time, or an invalid QDateTime when nothing is due. When
// several slots were missed it gives the latest: last run on the 5th and asked on the 8th at
// 07:00, the daily schedule yields the 7th, not the 6th.
TEST(Schedules, DueSlotsOfEveryKind) {
    const QDate mon5(2026, 1, 5);
    // Counted from the last run: 5 + 3 = 8, so the 7th is too early, the 8th is due from 09:00,
    // and the 9th still yields the 8th.
    Schedule n3 = kind(0, mon5);
    n3.everyday = 3;
    Schedule weekly = kind(1, mon5);
    weekly.wWeek = "1000000";  // Monday
    Schedule fortnight = weekly;
    // For the weekly kind everyday counts weeks: with the last run on Monday the 5th, the 12th is
    // skipped and the 19th is due.
    fortnight.everyday = 2;
    Schedule everyFlagged = kind(1, mon5);
    everyFlagged.everyday = 0;
    everyFlagged.wWeek = "1010100";  // Monday, Wednesday, Friday
    Schedule byDay = kind(2, QDate(2026, 1, 5));
    // With monthChoise set the day comes from monthDate; secondMonday below leaves it unset and is
    // matched by monthWeek and monthWeekday instead.
    byDay.monthChoise = true;
    byDay.monthDate = "5";
    Schedule byDayZero = byDay;
    byDayZero.monthDate = "05";
    // The last run is put on the 1st so that both the 5th and the 12th lie after it; only the 12th
    // falls in days 8 to 14.
    Schedule secondMonday = kind(2, QDate(2026, 1, 1));
    secondMonday.monthWeek = 2;
    secondMonday.monthWeekday = "1";
    Schedule lastMonday = secondMonday;
    // Week 5 means the last seven days of the month, even where no fifth Monday exists: 25 to 31
    // January gives the 26th, 22 to 28 February the 23rd.
    lastMonday.monthWeek = 5;
    // With January's slot already run there is nothing to make up, so 16 February tests the week
    // alone. The same question to lastMonday yields the missed 26 January.
    Schedule lastMondayRan = lastMonday;
    lastMondayRan.completeDate = QDate(2026, 1, 26);
    // Without a last run there is no day to count missed slots from, so only the start minute
    // itself is due, even with no weekday flagged.
    Schedule never = kind(1, QDate());

    const std::vector<Case> cases = {
        {"never run: its start minute, any kind", never, at(1, 7, 9, 0), true},
        {"never run: not the minute after", never, at(1, 7, 9, 1), false},
        {"every day: before the start time", kind(0, mon5), at(1, 6, 8, 59), false},
        {"every day: at the start time", kind(0, mon5), at(1, 6, 9, 0), true},
        {"every day: later in the day", kind(0, mon5), at(1, 6, 17, 30), true},
        {"every day: not twice in one day", kind(0, QDate(2026, 1, 6)), at(1, 6, 17, 30), false},
        {"every day: a missed day is made up before today's start", kind(0, mon5), at(1, 8, 7, 0), true,
         QDate(2026, 1, 7)},
        {"every 3 days: the second day", n3, at(1, 7, 12, 0), false},
        {"every 3 days: the third day", n3, at(1, 8, 9, 0), true},
        {"every 3 days: the fourth day makes up the third", n3, at(1, 9, 8, 0), true, QDate(2026, 1, 8)},
        {"every week: Monday a week on", weekly, at(1, 12, 9, 0), true},
        {"every week: that Monday before the start", weekly, at(1, 12, 8, 0), false},
        {"every week: Sunday before", weekly, at(1, 11, 10, 0), false},
        {"every week: missed Monday made up on Tuesday", weekly, at(1, 13, 8, 0), true, QDate(2026, 1, 12)},
        {"every 2 weeks: one week on", fortnight, at(1, 12, 9, 0), false},
        {"every 2 weeks: two weeks on", fortnight, at(1, 19, 9, 0), true},
        {"every flagged day (0 weeks): Wednesday", everyFlagged, at(1, 7, 9, 0), true},
        {"every flagged day (0 weeks): Tuesday", everyFlagged, at(1, 6, 9, 0), false},
        {"by day 5: the 5th of the next month", byDay, at(2, 5, 9, 0), true},
        {"by day 5: the 4th", byDay, at(2, 4, 9, 0), false},
        {"by day 5: the 6th makes up the 5th", byDay, at(2, 6, 8, 0), true, QDate(2026, 2, 5)},
        {"by day 05: the text never equals a day", byDayZero, at(2, 5, 9, 0), false},
        {"second Monday: the 12th", secondMonday, at(1, 12, 9, 0), true},
        {"second Monday: the 5th is the first week", secondMonday, at(1, 5, 9, 0), false},
        {"last Monday of January: the 26th", lastMonday, at(1, 26, 9, 0), true},
        {"last Monday of February: the 23rd", lastMonday, at(2, 23, 9, 0), true},
        {"last week in February: the 16th is not in it", lastMondayRan, at(2, 16, 9, 0), false},
        {"a missed last Monday is made up weeks later", lastMonday, at(2, 16, 9, 0), true, QDate(2026, 1, 26)},
        {"an unknown kind never runs", kind(7, mon5), at(1, 20, 9, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime slot = gm::DueSlot(c.s, c.now);
        EXPECT_EQ(slot.isValid(), c.due);
        // The day and time are compared only when a slot was both expected and returned; a
        // mismatch has already failed above.
        if (c.due && slot.isValid()) {
            EXPECT_EQ(slot.date(), c.slotDay.isValid() ? c.slotDay : c.now.date());
            // at() puts 17 seconds into every now, so this also shows that the slot carries the
            // start time and not the moment of asking.
            EXPECT_EQ(slot.time(), QTime(c.s.startTime.hour(), c.s.startTime.minute()));
        }
    }
}

TEST(Schedules, WeeksOfTheMonth) {
    // Week k is days 7(k-1)+1 .. 7k; the last week the month's last seven days.
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 1, 1), 1));
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 1, 7), 1));
    EXPECT_FALSE(gm::InMonthWeek(QDate(2026, 1, 8), 1));
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 1, 8), 2));
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 1, 28), 4));
    // Days 29 to 31 lie past week 4 and belong only to week 5.
    EXPECT_FALSE(gm::InMonthWeek(QDate(2026, 1, 29), 4));
    // In a 31-day month week 5 starts on the 25th, so days 25 to 28 are in both week 4 and week 5.
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 1, 25), 5));
    EXPECT_FALSE(gm::InMonthWeek(QDate(2026, 1, 24), 5));
    EXPECT_TRUE(gm::InMonthWeek(QDate(2026, 2, 22), 5));  // February: 22..28
    // The 3rd would be in week 1; a week number of 0 matches no day.
    EXPECT_FALSE(gm::InMonthWeek(QDate(2026, 1, 3), 0));
}

// The two schedules share one settings object but read separate fields, so each gets different
// values here and a mix-up would show.
TEST(Schedules, ReadFromTheSettings) {
    gm::ConsoleSettings s;
    s.AdTimeStyle = 2;
    // Only the time of day matters to the schedule; the date part is just the zero day.
    s.AdStartTime = QDateTime(gm::ConsoleSettings::zeroDate().date(), QTime(6, 30));
    s.AdMonthWeek = 3;
    s.AdMonthWeekday = "4";
    s.AdRevTimeStyle = 1;
    s.AdRevWWeek = "0000011";
    s.RevCompleteDate = QDateTime(QDate(2026, 1, 2), QTime(0, 0));
    const Schedule clock = Schedule::clockAdjust(s);
    EXPECT_EQ(clock.timeStyle, 2);
    EXPECT_EQ(clock.startTime, QTime(6, 30));
    EXPECT_EQ(clock.monthWeek, 3);
    EXPECT_EQ(clock.monthWeekday, "4");
    EXPECT_FALSE(clock.completeDate.isValid());  // the zero day: never run
    const Schedule rev = Schedule::download(s);
    EXPECT_EQ(rev.timeStyle, 1);
    EXPECT_EQ(rev.wWeek, "0000011");
    EXPECT_EQ(rev.completeDate, QDate(2026, 1, 2));
}

// A slot at 02:30 on a night the clock skips that hour (or 00:30 on a night
// Santiago skips midnight) runs that day once, when the clock first reads
// past it; on the night the hour repeats it runs once; as under UTC. The
// day that ran goes through the settings as the console keeps it.
TEST(Schedules, ASlotOfAClockChangeNightRunsOnce) {
    // flags is read according to style: weekday flags for 1, the day of the month for 2, unused
    // for 0.
    struct Row {
        const char* what;
        const char* zone;
        QDate day;
        QTime start;
        int style;
        QDate last;
        const char* flags;  // weekly days, or the month's day
    };
    const QDate spring(2025, 3, 30), autumn(2025, 10, 26), santiago(2025, 9, 7);
    // February has no 30th, so a last run on 28 February makes 30 March the next monthly slot.
    const Row rows[] = {
        {"spring, every day", "Europe/Berlin", spring, QTime(2, 30), 0, spring.addDays(-1), ""},
        {"spring, weekly on Sunday", "Europe/Berlin", spring, QTime(2, 30), 1, spring.addDays(-7), "0000001"},
        {"spring, monthly on the 30th", "Europe/Berlin", spring, QTime(2, 30), 2, QDate(2025, 2, 28), "30"},
        {"autumn, every day", "Europe/Berlin", autumn, QTime(2, 30), 0, autumn.addDays(-1), ""},
        {"autumn, weekly on Sunday", "Europe/Berlin", autumn, QTime(2, 30), 1, autumn.addDays(-7), "0000001"},
        {"Santiago, every day", "America/Santiago", santiago, QTime(0, 30), 0, santiago.addDays(-1), ""},
        {"Santiago, monthly on the 7th", "America/Santiago", santiago, QTime(0, 0), 2, QDate(2025, 8, 7), "7"},
    };
    for (const Row& r : rows) {
        for (const char* zone : {r.zone, "UTC"}) {
            SCOPED_TRACE(std::string(r.what) + " under " + zone);
            // Has to come before the local date-times below are built, since they are interpreted
            // in the zone in force.
            LocalZone z(zone);
            Schedule s = kind(r.style, r.last, r.start);
            s.everyday = 1;
            if (r.style == 1) s.wWeek = r.flags;
            if (r.style == 2) {
                s.monthChoise = true;
                s.monthDate = r.flags;
            }
            // The console's tick, once a minute from 22:00 the day before to
            // 06:00, on the computer's local clock.
            QDateTime now(r.day.addDays(-1), QTime(22, 0, 17));
            ASSERT_TRUE(now.isValid());
            int runs = 0;
            QDate ranOn;
            // The date test carries the loop through the evening before, when the time is already
            // past 06:00. addSecs counts elapsed time, so in Berlin's spring 01:59:17 is followed
            // by 03:00:17, and in autumn the minutes from 02:00 to 02:59 come twice.
            for (; now.date() < r.day || now.time() < QTime(6, 0); now = now.addSecs(60)) {
                if (!gm::IsDue(s, now)) continue;
                ++runs;
                ranOn = now.date();
                // Kept as the main loop keeps it, and read back.
                QDateTime kept;
                // Midnight does not exist on the Santiago night, which is why the day's start is
                // taken from kva::wallTime.
                ASSERT_TRUE(gm::ConsoleSettings::toDate(
                    gm::ConsoleSettings::fromDate(kva::wallTime(now.date(), QTime(0, 0))), &kept));
                // Must give back the very day that ran: a day earlier would make the slot due
                // again at the next tick.
                s.completeDate = gm::CompleteDay(kept);
                EXPECT_EQ(s.completeDate, r.day);
            }
            // Zero would mean the skipped slot was lost, two that the repeated hour ran it again.
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(ranOn, r.day);
        }
    }
}
