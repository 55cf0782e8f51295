// The shift forms' checks and writes without a screen: the time check over
// its edge list, the Enter defaults, the code of a code-list text, and on a
// real site the cells, the rest-day fills, the members, the assignment and
// the copy of a calendar.
#include "common/calendar.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/shiftdata.h"
#include "tallyclock/shell/words.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::scalar;

QString en(int n) { return tc::GetWord(n); }

tc::ShiftFields shift(const char* ts, const char* te, const char* as, const char* ae, const char* bs, const char* be,
                      const char* cs, const char* ce, bool nextDay = false) {
    tc::ShiftFields s;
    s.CsNum = "A";
    s.CsName = "Day";
    s.CsWh = "8";
    s.CsLm = "0";
    s.CsEm = "0";
    s.CsTs = ts;
    s.CsTe = te;
    s.CsAs = as;
    s.CsAe = ae;
    s.CsBs = bs;
    s.CsBe = be;
    s.CsCs = cs;
    s.CsCe = ce;
    s.Cs2d = nextDay;
    return s;
}

TEST(ShiftCheck, TimesAreHHMMOrLeaveAndRiseThroughTheDay) {
    ForcedLanguage lang("en");
    const QString L = en(171);
    const QByteArray l = L.toUtf8();
    const char* off = l.constData();
    const QString format = en(1518);
    auto msg = [](int a, int b, int c) { return en(a) + en(b) + en(c); };
    const struct {
        tc::ShiftFields s;
        QString message;  // "" when the save may go on
    } cases[] = {
        {shift("0800", "1700", "0800", "1200", "1200", "1700", off, off), ""},
        {shift("0800", "1700", "0800", "0800", "1200", "1700", off, off), msg(150, 1519, 149)},
        // No morning end: Bs is not compared, but a period of one bound is refused.
        {shift("0000", "2359", "0900", off, "1300", "1800", off, off),
         en(3462).arg(en(149).trimmed(), en(150).trimmed(), "Leave")},
        {shift("0800", "1700", off, "1200", "1300", "1700", off, off), msg(150, 1519, 149)},  // 1200 < the marker
        {shift("2400", "1700", off, off, off, off, off, off), format},
        {shift("0960", "1700", off, off, off, off, off, off), format},
        {shift("930", "1700", off, off, off, off, off, off), format},
        {shift("09001", "1700", off, off, off, off, off, off), format},  // refused now
        {shift(" 0900", "1700", off, off, off, off, off, off), format},  // refused now
        {shift("0900", "0900", off, off, off, off, off, off), msg(144, 1519, 143)},
        {shift("0900", "1800", "0800", off, off, off, off, off), msg(149, 1521, 143)},
        {shift("0900", "1800", "1900", off, off, off, off, off), msg(149, 1522, 144)},
        {shift("0900", "1800", "0900", "1900", off, off, off, off), msg(150, 1522, 144)},
        {shift("0900", "1800", "0900", "1200", "1100", "1800", off, off), msg(151, 1521, 150)},
        {shift("0900", "1800", "0900", "1200", "1300", "1300", off, off), msg(152, 1519, 151)},
        {shift("0900", "2200", "0900", "1200", "1300", "1800", "1700", "2000"), msg(153, 1521, 152)},
        // The afternoon end absent: the overtime is not compared with it,
        // but an afternoon of one bound is refused; without an afternoon it saves.
        {shift("0900", "2200", "0900", "1200", "1300", off, "1700", "2000"),
         en(3462).arg(en(151).trimmed(), en(152).trimmed(), "Leave")},
        {shift("0900", "2200", "0900", "1200", off, off, "1700", "2000"), ""},
        {shift("0900", "2200", off, off, off, off, "1900", "2300"), msg(154, 1522, 144)},
        {shift("2200", "0600", "2300", "0100", off, off, off, off, true), ""},  // periods not ordered
        {shift("2200", "2200", off, off, off, off, off, off, true), msg(144, 1520, 143)},
        {shift("2200", "0600", "25xx", off, off, off, off, off, true), format},
        // Digits of any script are the digits they are; others are none.
        {shift("０９００", "١٨٠٠", "0900", "1200", "1300", "1800", off, off), ""},
        {shift("０９００", "0800", off, off, off, off, off, off), msg(144, 1519, 143)},
        {shift("２４００", "1700", off, off, off, off, off, off), format},
        {shift("0９00 ", "1700", off, off, off, off, off, off), format},
        {shift("09⁰0", "1700", off, off, off, off, off, off), format},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.s.CsTs + "-" + c.s.CsTe + " " + c.s.CsAs + "-" + c.s.CsAe + " " + c.s.CsBs + "-" + c.s.CsBe +
                      " " + c.s.CsCs + "-" + c.s.CsCe)
                         .toStdString());
        EXPECT_EQ(tc::checkShift(c.s, tc::GetWord), c.message);
    }
}

// Times that pass the field checks make a day only when each period has both
// its bounds (or is the morning's start to the afternoon's end without a
// break), no two share a minute and a night's all end within a day of its
// start; the periods lie in the order of the clock whichever columns hold
// them.
TEST(ShiftCheck, ShapesWithoutMeaningAreRefusedWithTheirReason) {
    ForcedLanguage lang("en");
    const QByteArray l = en(171).toUtf8();
    const char* off = l.constData();
    auto c = [](int n) { return en(n).trimmed(); };
    const QString half = en(3462).arg(c(149), c(150), "Leave");
    const struct {
        const char* what;
        tc::ShiftFields s;
        QString message;
    } cases[] = {
        {"an overtime start without its end",
         shift("0800", "2200", "0900", "1200", "1300", "1800", "1900", off),
         en(3462).arg(c(153), c(154), "Leave")},
        {"overtime inside the morning", shift("0800", "1800", "0900", "1200", off, off, "1000", "1100"),
         en(3463).arg(c(149), c(150), c(153), c(154))},
        {"overtime before the morning", shift("0500", "1800", "0900", "1200", off, off, "0600", "0800"), ""},
        {"a night, overtime before its periods",
         shift("1800", "0800", "2200", "0200", "0300", "0700", "1900", "2100", true), ""},
        {"a night, the afternoon stored before the morning",
         shift("2000", "0800", "0300", "0700", "2200", "0200", off, off, true), ""},
        {"a night without a break", shift("2000", "0800", "2200", off, off, "0600", off, off, true), ""},
        {"a night, the periods overlapping", shift("2000", "0800", "2200", "0200", "0100", "0600", off, off, true),
         en(3463).arg(c(149), c(150), c(151), c(152))},
        // Overtime that starts before the window's start lies on the
        // window's date, before the night's periods.
        {"a night, overtime before the window's start",
         shift("2000", "0800", "2200", "0200", "0300", "0700", "1900", "2100", true), ""},
        // It cannot lie within one day when a period reaches its time of
        // the clock on the next date.
        {"a night, overtime before the window's start that the night reaches again",
         shift("2000", "0800", "2100", "0200", "0300", "1930", "1900", "2100", true),
         en(3463).arg(c(153), c(154), c(151), c(152))},
        {"a night, a morning without its end", shift("2000", "0800", "2200", off, "0300", "0700", off, off, true),
         half},
    };
    for (const auto& k : cases) EXPECT_EQ(tc::checkShift(k.s, tc::GetWord), k.message) << k.what;
    // The shape is checked after the times, before the other fields.
    tc::ShiftFields late = shift("2000", "0800", "2200", off, "0300", "0700", off, off, true);
    late.CsName.clear();
    EXPECT_EQ(tc::checkShift(late, tc::GetWord), half);
}

TEST(ShiftCheck, EmptyFieldsAreNamedAndNumbersMustBeNumbers) {
    ForcedLanguage lang("en");
    const QByteArray l = en(171).toUtf8();
    const tc::ShiftFields good = shift("0900", "1800", l.constData(), l.constData(), l.constData(), l.constData(),
                                       l.constData(), l.constData());
    const struct {
        QString tc::ShiftFields::*field;
        const char* value;
        QString message;
    } cases[] = {
        {&tc::ShiftFields::CsName, "", en(142) + ": " + en(912)},
        {&tc::ShiftFields::CsEm, "", en(147) + ": " + en(912)},
        {&tc::ShiftFields::CsWh, "eight", en(145) + en(1521) + "0"},
        {&tc::ShiftFields::CsWh, "-1", en(145) + en(1521) + "0"},
        {&tc::ShiftFields::CsWh, "7.5", ""},
        {&tc::ShiftFields::CsLm, "1.5", en(146) + en(1521) + "0"},
        {&tc::ShiftFields::CsEm, "-3", en(147) + en(1521) + "0"},
        {&tc::ShiftFields::CsLm, "15", ""},
    };
    for (const auto& c : cases) {
        tc::ShiftFields s = good;
        s.*c.field = c.value;
        EXPECT_EQ(tc::checkShift(s, tc::GetWord), c.message) << c.value;
    }
}

TEST(ShiftCheck, EnterDefaultsAndTheCodeOfAChoice) {
    ForcedLanguage lang("en");
    const QStringList defaults{en(170), "0900", "1800", "8", "0", "0", en(171), en(171), en(171), en(171), en(171),
                               en(171)};
    for (int tab = 1; tab <= 12; ++tab) EXPECT_EQ(tc::enterDefault(tab, tc::GetWord), defaults[tab - 1]) << tab;
    const struct {
        QString text;
        const char* code;
    } codes[] = {
        {"A", "A"},         {"I", "I"},
        {"Holiday", "H"},   {"No calculate", "G"},
        {QString::fromUtf8("假日"), "H"},  // written in another language
        {QString::fromUtf8("不計算"), "G"},
        {"Lunch", "L"},     {"", ""},
    };
    for (const auto& c : codes) EXPECT_EQ(tc::codeOfChoice(c.text), c.code) << qPrintable(c.text);
    EXPECT_EQ(tc::colourOfCode("H"), 0xFFC0C0u);
    EXPECT_EQ(tc::colourOfCode("G"), 0xC0C0C0u);
    EXPECT_FALSE(tc::colourOfCode("I").has_value());
}

class ShiftSite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tc::Main(shell));
        ASSERT_TRUE(tc::SeedDefaults(shell, "test"));
        ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Night"), 12);
    }
    QString cell(const QString& id, int month, const QString& name) {
        return scalar("SELECT " + name + " FROM ClassType WHERE ID = ? AND \"Month\" = ?", {id, QString::number(month)})
            .toString();
    }
    // Every cell of every month, "month:cell=value" for the cells that differ
    // from the default month.
    QStringList changed(const QString& id) {
        QVector<QStringList> months;
        EXPECT_TRUE(tc::readCalendar(id, &months, nullptr));
        QStringList out;
        for (int m = 1; m <= 12; ++m)
            for (int c = 0; c < 37; ++c)
                if (months[m - 1].value(c) != kva::calendar::defaultMonth()[c])
                    out << QString("%1:%2=%3").arg(m).arg(kva::calendar::dayCells()[c], months[m - 1].value(c));
        return out;
    }
    kva::test::TestSite site;
    ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
};

TEST_F(ShiftSite, ACellIsWrittenOnlyWhereItsRowExists) {
    QString error;
    EXPECT_TRUE(tc::writeCell("Night", 3, 15, "I", &error));
    EXPECT_EQ(cell("Night", 3, "w3w1"), "I");
    exec("DELETE FROM ClassType WHERE ID = 'Night' AND \"Month\" = '4'");
    EXPECT_FALSE(tc::writeCell("Night", 4, 15, "I", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tc::writeCell("Night", 3, 38, "I", &error));
    EXPECT_TRUE(tc::writeAllCells("Night", "G", &error));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = 'Night' AND w1w1 = 'G' AND w6w2 = 'G'"), 11);
}

// A calendar is read and written by its stored name; a name not stored as
// given names the one calendar shown alike (one kept only under a form with
// blanks around it), none where two are: each of those is its own.
TEST_F(ShiftSite, ACalendarKeptUnderItsNameWithBlanksIsReadAndWrittenByTheNameShown) {
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Late "), 12);
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), " Night"), 12);
    QString error;
    EXPECT_TRUE(tc::writeCell("Late", 3, 15, "I", &error)) << qPrintable(error);
    EXPECT_EQ(cell("Late ", 3, "w3w1"), "I");
    EXPECT_EQ(changed("Late"), QStringList{"3:w3w1=I"});
    EXPECT_TRUE(tc::fillAlternateSaturdays("late", "B").ok);
    EXPECT_EQ(cell("Late ", 5, "w3w6"), "B");
    EXPECT_FALSE(tc::writeCell(" Night ", 3, 15, "K", &error));
    EXPECT_TRUE(error.contains("shown alike")) << qPrintable(error);
    EXPECT_TRUE(tc::writeCell(" Night", 3, 15, "K", &error)) << qPrintable(error);
    EXPECT_EQ(cell(" Night", 3, "w3w1"), "K");
    EXPECT_EQ(cell("Night", 3, "w3w1"), kva::calendar::defaultMonth()[14]);
    EXPECT_EQ(changed(" Night"), QStringList{"3:w3w1=K"});
    EXPECT_TRUE(tc::writeCell("Night", 3, 15, "J", &error)) << qPrintable(error);
    EXPECT_EQ(cell("Night", 3, "w3w1"), "J");
    EXPECT_EQ(cell(" Night", 3, "w3w1"), "K");
}

TEST_F(ShiftSite, TheFillsWriteTheirCellsOfEveryMonth) {
    auto saturdays = [](const char* odd) {
        QStringList out;
        for (int m = 1; m <= 12; ++m)
            for (const char* c : {"w1w6", "w3w6", "w5w6"}) out << QString("%1:%2=%3").arg(m).arg(c, odd);
        return out;
    };
    EXPECT_TRUE(tc::fillAlternateSaturdays("Night", "B").ok);
    EXPECT_EQ(changed("Night"), saturdays("B"));  // weeks 2 and 4 stay "H"
    EXPECT_TRUE(tc::fillAlternateSaturdays("Night", tc::codeOfChoice(en(169))).ok);
    EXPECT_TRUE(changed("Night").isEmpty());
    EXPECT_TRUE(tc::fillAlternateSaturdays("Night", tc::codeOfChoice(en(940))).ok);
    EXPECT_EQ(changed("Night"), saturdays("G"));
    exec("UPDATE ClassType SET w2w7 = 'A', w5w6 = 'A' WHERE ID = 'Night'");
    EXPECT_TRUE(tc::fillWeekends("Night").ok);
    EXPECT_TRUE(changed("Night").isEmpty());
    EXPECT_TRUE(changed(en(168)).isEmpty());  // another calendar untouched
}

TEST_F(ShiftSite, HolidaysLandByTheWeekRuleOfTheYearAndUndatedRowsAreSkipped) {
    exec("INSERT INTO Holiday (Holiday) VALUES ('1225'), ('0229'), (''), ('0101')");
    exec("UPDATE ClassType SET w4w4 = 'A', w5w3 = 'A' WHERE ID = 'Night'");
    tc::FillOutcome o = tc::fillHolidays("Night", 2025);
    ASSERT_TRUE(o.ok) << qPrintable(o.error);
    EXPECT_EQ(o.skipped, (QStringList{"0229", ""}));
    EXPECT_EQ(changed("Night"), (QStringList{"1:w1w3=H", "12:w4w4=H"}));
    o = tc::fillHolidays("Night", 2024);  // a leap year: 0229 has a date
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.skipped, QStringList{""});
    EXPECT_EQ(cell("Night", 12, "w5w3"), "H");
    EXPECT_EQ(cell("Night", 2, "w5w4"), "H");
    // A month the calendar lacks fails the whole fill, which writes nothing.
    exec("UPDATE ClassType SET w1w3 = 'A' WHERE ID = 'Night' AND \"Month\" = '1'");
    exec("DELETE FROM ClassType WHERE ID = 'Night' AND \"Month\" = '12'");
    o = tc::fillHolidays("Night", 2025);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(cell("Night", 1, "w1w3"), "A");
}

TEST_F(ShiftSite, MembersAssignmentAndTheDefaultCalendarsEmptyAndNullIDs) {
    exec("INSERT INTO Employee (ID, Name, EmpID, ClassID) VALUES ('0001', 'Ann', 'E1', ''), ('0002', NULL, ' ', NULL),"
         " ('0003', 'Cy', 'E3', 'Night'), ('0004', 'Di', 'E4', 'Default'), ('0005', 'Ed', 'E5', 'night'),"
         " ('0006', 'Fi', 'E6', 'Night '), ('0007', 'Gu', 'E7', '  Night'), ('0008', 'Ho', 'E8', ' Default ')");
    QList<QStringList> rows;
    ASSERT_TRUE(tc::calendarMembers(en(168), &rows, nullptr));
    EXPECT_EQ(rows, (QList<QStringList>{{"0001", "E1", "Ann", ""},
                                        {"0002", "", "", ""},
                                        {"0004", "E4", "Di", ""},
                                        {"0008", "E8", "Ho", ""}}));
    // The list compares as the database does, without letter case, and a
    // name stored with blanks around it is the name the picker shows.
    ASSERT_TRUE(tc::calendarMembers("Night", &rows, nullptr));
    QStringList cards;
    for (const QStringList& r : rows) cards << r[0];
    EXPECT_EQ(cards, (QStringList{"0003", "0005", "0006", "0007"}));
    using S = kva::picker::State;
    EXPECT_EQ(tc::calendarState("Night", "0001"), S::Free);
    EXPECT_EQ(tc::calendarState("Night", "0002"), S::Free);
    EXPECT_EQ(tc::calendarState("Night", "0003"), S::Assigned);
    EXPECT_EQ(tc::calendarState("Night", "0004"), S::Other);
    EXPECT_EQ(tc::calendarState("Night", "0005"), S::Other);  // the picker's colour: letter case counts
    EXPECT_EQ(tc::calendarState("Night", "0006"), S::Assigned);
    EXPECT_EQ(tc::calendarState("Night", "0007"), S::Assigned);
    EXPECT_EQ(tc::calendarState("Night", "0099"), S::Missing);
    QString error;
    EXPECT_TRUE(tc::setEmployeeCalendar("0001", " Night ", &error));
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0001'"), "Night");
    EXPECT_TRUE(tc::setEmployeeCalendar("0003", "", &error));
    EXPECT_EQ(scalar("SELECT ClassID FROM Employee WHERE ID = '0003'"), "");
    EXPECT_FALSE(tc::setEmployeeCalendar("0099", "Night", &error));
}

TEST_F(ShiftSite, ACopyMatchesMonthsAddsTheMissingOnesAndWritesNothingOnFailure) {
    exec("UPDATE ClassType SET w2w3 = 'K' WHERE ID = 'Night' AND \"Month\" = '5'");
    exec("INSERT INTO ClassType (ID, \"Month\", w1w1) VALUES ('0007', '5', 'Z'), ('0007', '12', 'Z')");
    QString error;
    ASSERT_TRUE(tc::copyCalendar("Night", "0007", &error)) << qPrintable(error);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = '0007'"), 12);
    EXPECT_EQ(changed("0007"), QStringList{"5:w2w3=K"});
    exec("DROP TABLE ClassType");
    EXPECT_FALSE(tc::copyCalendar("Night", "0007", &error));
}

} // namespace
