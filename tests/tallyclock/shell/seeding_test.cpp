// The defaults a login seeds: what an empty site gets, cell by cell; what is
// already there is kept; a second login and a change of language add
// nothing; a failure halfway leaves the table for the next login.
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::kZhtDefault;
using tc::test::rows;
using tc::test::scalar;



// The defaults' tables as text.
QStringList seededTables() {
    // Each table is sorted by its key, so two snapshots are equal when the contents are, whatever
    // order the rows were written in.
    return rows("SELECT * FROM ClassType ORDER BY ID, \"Month\"") + rows("SELECT * FROM ClassData ORDER BY CsNum") +
           rows("SELECT * FROM Akind ORDER BY KindNbr");
}

// The default month as the login's insert spells it: five weeks of A on
// Monday to Friday and H on Saturday and Sunday, then w6w1 and w6w2 A.
QString defaultMonthCells() {
    // Five weeks of seven cells and two more make 37, joined by the same bar that rows puts
    // between columns.
    QStringList cells;
    for (int w = 0; w < 5; ++w) cells << "A" << "A" << "A" << "A" << "A" << "H" << "H";
    cells << "A" << "A";
    return cells.join('|');
}

// The order must match defaultMonthCells cell for cell, since the two are compared as joined text:
// w1w1 to w5w7, then w6w1 and w6w2.
QStringList dayColumns() {
    QStringList c;
    for (int w = 1; w <= 5; ++w)
        for (int d = 1; d <= 7; ++d) c << QString("w%1w%2").arg(w).arg(d);
    return c << "w6w1" << "w6w2";
}

QString monthCells(const QString& id, int month) {
    QStringList quoted;
    for (const QString& c : dayColumns()) quoted << kva::db::quoteIdent(c);
    const QStringList r = rows("SELECT " + quoted.join(", ") + " FROM ClassType WHERE ID = ? AND \"Month\" = ?",
                               {id, QString::number(month)});
    // A month that is missing or doubled comes back as "0 rows" or "2 rows", which equals no cell
    // text and so fails the comparison with a readable count.
    return r.size() == 1 ? r.first() : QString("%1 rows").arg(r.size());
}

// Puts the same value in every cell. Columns, marks and values grow together and have to stay in
// step: ID, month and 37 cells make 39 of each.
void insertMonth(const QString& id, int month, const QString& cell) {
    QStringList cols{"ID", "\"Month\""}, marks{"?", "?"};
    QVariantList values{id, QString::number(month)};
    for (const QString& c : dayColumns()) {
        cols << kva::db::quoteIdent(c);
        marks << "?";
        values << cell;
    }
    exec("INSERT INTO ClassType (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")", values);
}

class Seeding : public ::testing::Test {
protected:
    void SetUp() override {
        // The forced language ends with SetUp, so each test sets its own before it logs in.
        ForcedLanguage zht("zht");
        ASSERT_TRUE(tc::Main(shell));
    }
    // The second argument turns up in the title of the error box, which the failure test checks.
    bool login() { return tc::SeedDefaults(shell, "cmdOK_Click"); }

    kva::test::TestSite site;
    tc::test::Boxes boxes;
    tc::Shell shell;
};

TEST_F(Seeding, AnEmptySiteGetsTheCalendarShiftsAndKinds) {
    ForcedLanguage zht("zht");
    // The set opened by tc::Main is empty before the login, so the ten rows it shows at the end
    // come from the seeding.
    ASSERT_EQ(shell.ClassGridRs.RecordCount(), 0);
    ASSERT_TRUE(login());
    EXPECT_TRUE(boxes.calls.isEmpty());

    EXPECT_EQ(rows("SELECT DISTINCT ID FROM ClassType"), QStringList{kZhtDefault});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 12);
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(monthCells(kZhtDefault, m), defaultMonthCells()) << m;

    QStringList shifts;
    // G and H are left out: in the shift forms these codes mean "No calculate" and "Holiday", not
    // a shift.
    for (const char* letter : {"A", "B", "C", "D", "E", "F", "I", "J", "K", "L"})
        shifts << QString::fromUtf8("%1|正常上班|0100|2359|9|0|0|0|0900|1200|1300|1800|休假|休假").arg(letter);
    EXPECT_EQ(rows("SELECT CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe"
                   " FROM ClassData ORDER BY CsNum"),
              shifts);

    const QStringList names = QString::fromUtf8("病假 事假 特休 婚假 產假 公假 公傷 喪假 公差 受訓 陪產假 補休 超時加班 忘帶卡")
                                  .split(' ');
    QStringList kinds;
    // Numbers run from 1 to 9 and go on with A to E, one character for each of the 14 kinds; index
    // 9 gives A. The last two columns stay Null.
    for (int i = 0; i < 14; ++i) kinds << QString("123456789ABCDE").mid(i, 1) + "|" + names[i] + "|<null>|<null>";
    EXPECT_EQ(rows("SELECT KindNbr, KindName, KindMone, Siralnum FROM Akind ORDER BY KindNbr"), kinds);

    // The shared sets show the new rows.
    EXPECT_EQ(shell.ClassGridRs.RecordCount(), 10);
    EXPECT_EQ(shell.ClassDataRs.RecordCount(), 10);
    EXPECT_EQ(shell.AkindRs.RecordCount(), 14);
}

// What a table already holds is kept, and only what is missing is added.
TEST_F(Seeding, WhatIsThereIsKept) {
    ForcedLanguage zht("zht");
    // The calendar is completed month by month, whereas a single row in ClassData or Akind is
    // enough for that table to be left alone.
    const struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> check;
    } cases[] = {
        {"months 1 to 5",
         [] {
             for (int m = 1; m <= 5; ++m) insertMonth(kZhtDefault, m, "X");
         },
         [] {
             EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 12);
             for (int m = 1; m <= 5; ++m) EXPECT_EQ(monthCells(kZhtDefault, m), QStringList(37, "X").join('|')) << m;
             for (int m = 6; m <= 12; ++m) EXPECT_EQ(monthCells(kZhtDefault, m), defaultMonthCells()) << m;
         }},
        {"one shift",
         [] { exec("INSERT INTO ClassData (CsNum, CsName) VALUES ('Z', 'night')"); },
         [] { EXPECT_EQ(rows("SELECT CsNum, CsName FROM ClassData"), QStringList{"Z|night"}); }},
        {"one leave kind",
         [] { exec("INSERT INTO Akind (KindNbr, KindName) VALUES ('9', 'own')"); },
         [] { EXPECT_EQ(rows("SELECT KindNbr, KindName FROM Akind"), QStringList{"9|own"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A login fills all three tables, so what the case before left has to go first.
        for (const char* t : {"ClassType", "ClassData", "Akind"}) exec(QString("DELETE FROM %1").arg(t));
        c.before();
        ASSERT_TRUE(login());
        c.check();
    }
}

TEST_F(Seeding, ASecondLoginChangesNothing) {
    ForcedLanguage zht("zht");
    ASSERT_TRUE(login());
    const QStringList first = seededTables();
    ASSERT_TRUE(login());
    EXPECT_EQ(seededTables(), first);
}

TEST_F(Seeding, AFailureHalfwayThroughTheShiftsLeavesThemForTheNextLogin) {
    ForcedLanguage zht("zht");
    // Refuses one shift in the middle of the set, so that the seeding breaks off inside a table
    // and not between two.
    exec("CREATE TRIGGER NoE BEFORE INSERT ON ClassData WHEN NEW.CsNum = 'E' BEGIN SELECT RAISE(ABORT, 'no E'); END");
    EXPECT_FALSE(login());
    // Zero, not a partial count: shifts written before the refused one are taken back. A partial
    // set would count as already there, and the next login would never complete it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassData").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType").toInt(), 12);  // seeded before
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Akind").toInt(), 0);       // not reached
    ASSERT_EQ(boxes.calls.size(), 1);
    EXPECT_EQ(boxes.calls[0].title, tc::GetWord(905) + " cmdOK_Click");
    EXPECT_TRUE(boxes.calls[0].prompt.contains("no E"));
    // The style is a set of flags, so the critical bit is masked out before it is compared.
    EXPECT_EQ(boxes.calls[0].style & kva::vbCritical, int(kva::vbCritical));

    exec("DROP TRIGGER NoE");
    ASSERT_TRUE(login());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassData").toInt(), 10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Akind").toInt(), 14);
}

// The default calendar is found under word 168 of any language, the current
// one first, so a change of language adds no second calendar.
TEST_F(Seeding, AChangeOfLanguageAddsNoSecondCalendar) {
    // Each case logs in under Traditional Chinese first and then under the language given; the
    // expected list holds after both logins.
    const struct Case {
        const char* what;
        std::function<void()> before;
        const char* lang;
        QStringList calendars;  // ID and number of months
    } cases[] = {
        {"Traditional Chinese, then English", [] {}, "en", {QString::fromUtf8("預設|12")}},
        {"English, then Simplified Chinese",
         [] { insertMonth("Default", 1, "A"); },
         "zhs", {"Default|12"}},
        {"the current language's calendar first",
         [] {
             // With both calendars stored, the first login finds its own complete and leaves
             // Default at one month. The English login then prefers Default and fills it up to
             // twelve.
             for (int m = 1; m <= 12; ++m) insertMonth(kZhtDefault, m, "A");
             insertMonth("Default", 4, "A");
         },
         "en", {"Default|12", QString::fromUtf8("預設|12")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM ClassType");
        {
            ForcedLanguage zht("zht");
            c.before();
            ASSERT_TRUE(login());
        }
        // The Chinese setting ended with the block above, so this login runs under the language of
        // the case alone.
        ForcedLanguage later(c.lang);
        ASSERT_TRUE(login());
        EXPECT_EQ(rows("SELECT ID, COUNT(*) FROM ClassType GROUP BY ID ORDER BY ID"), c.calendars);
    }
}

} // namespace
