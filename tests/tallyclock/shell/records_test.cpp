// What the toolbar writes and reads on a real site: leave entries, swipe
// corrections, named calendars and their repair, and the report titles.
#include "common/calendar.h"
#include "platform/settings.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using tc::test::exec;
using tc::test::ForcedLanguage;
using tc::test::kZhtDefault;
using tc::test::rows;
using tc::test::scalar;

// The correction status as a site running in Traditional Chinese stores it. It is spelled out
// because GetWord(163) gives the text of the language in force, which is English in these tests.
const QString kZhtCorrection = QString::fromUtf8("補刷卡");


// Members are built in the order declared, so the site and the language are in place before SetUp
// calls tc::Main, and they outlive the shell when the fixture is torn down in reverse order. Keep
// shell last.
class Records : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a shell that did not
    // start.
    void SetUp() override { ASSERT_TRUE(tc::Main(shell)); }
    kva::test::TestSite site;
    // English is forced because many expectations are literal English texts, such as "Default" and
    // "Re-submit card " with its trailing blank.
    ForcedLanguage lang{"en"};
    tc::test::Boxes boxes;
    tc::Shell shell;
};

// ---- leave entries ----

TEST_F(Records, ACardWithoutLeaveShowsTodayNineToSixAndNoKindAndOneWithLeaveItsEarliest) {
    // A fixed day is passed in, so the expected defaults do not depend on the clock.
    const QDate today(2026, 3, 2);
    kva::Recordset rs;
    ASSERT_TRUE(tc::listLeave(rs, "0001"));
    EXPECT_EQ(tc::leaveFieldsOf(rs, today),
              (tc::LeaveFields{today, today, "09", "00", "18", "00", QString()}));

    // The later entry is inserted first, so taking the first row stored would give Sick instead of
    // Personal. The entry of card 0002 is older than both and would show in the count or the
    // fields if the card were not filtered.
    exec("INSERT INTO Keyin (CardNumber, LeaveName, StartDate, EndDate, STime, ETime) VALUES"
         " ('0001', 'Sick', '2026-02-10 00:00:00', '2026-02-11 00:00:00', '1330', '1745'),"
         " ('0001', 'Personal', '2026-01-20 00:00:00', '2026-01-20 00:00:00', '0815', '1200'),"
         " ('0002', 'Other', '2025-01-01 00:00:00', '2025-01-01 00:00:00', '0000', '0100')");
    ASSERT_TRUE(tc::listLeave(rs, "0001"));
    EXPECT_EQ(rs.RecordCount(), 2);
    // The stored STime "0815" comes back as hour "08" and minute "15".
    EXPECT_EQ(tc::leaveFieldsOf(rs, today),
              (tc::LeaveFields{QDate(2026, 1, 20), QDate(2026, 1, 20), "08", "15", "12", "00", "Personal"}));
}

TEST_F(Records, ALeaveEntryIsWrittenWithRealDatesOnlyWithAKindAndEditedAndDeletedByItsNumber) {
    tc::LeaveFields f{QDate(2026, 1, 5), QDate(2026, 1, 6), "09", "00", "18", "30", QString()};
    // Without a kind the entry is not an error but NothingToSave, and the count below proves that
    // no row was written.
    EXPECT_EQ(tc::addLeave("0001", "Lin Mei", f), tc::SaveOutcome::NothingToSave);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Keyin").toInt(), 0);

    f.kind = "Sick";
    ASSERT_EQ(tc::addLeave("0001", "Lin Mei", f), tc::SaveOutcome::Saved);
    // Dates are stored as text with a midnight time, and hour and minute are joined without a
    // separator: "18" and "30" become 1830.
    EXPECT_EQ(rows("SELECT CardNumber, ClerkName, LeaveName, StartDate, EndDate, STime, ETime FROM Keyin"),
              QStringList{"0001|Lin Mei|Sick|2026-01-05 00:00:00|2026-01-06 00:00:00|0900|1830"});

    // The table holds a single row here, so its number can be read without a condition. That
    // number is the handle for the update, the delete and the failing edit below.
    const QVariant nbr = scalar("SELECT KeyinEntryNbr FROM Keyin");
    f = {QDate(2026, 2, 1), QDate(2026, 2, 3), "08", "00", "12", "00", "Personal"};
    ASSERT_EQ(tc::updateLeave(nbr, "0001", f), tc::SaveOutcome::Saved);
    EXPECT_EQ(rows("SELECT LeaveName, StartDate, EndDate, STime, ETime FROM Keyin"),
              QStringList{"Personal|2026-02-01 00:00:00|2026-02-03 00:00:00|0800|1200"});

    // An apostrophe is a value like any other.
    ASSERT_EQ(tc::addLeave("O'Neil", "Dan O'Neil", f), tc::SaveOutcome::Saved);
    // Two entries exist by now, so the surviving O'Neil row shows that the delete went by number
    // and not by table.
    ASSERT_TRUE(tc::deleteLeave(nbr));
    EXPECT_EQ(rows("SELECT CardNumber FROM Keyin"), QStringList{"O'Neil"});

    // An edit of an entry deleted meanwhile writes nothing and says so.
    QString error;
    // nbr was deleted a few lines up. The update must notice that it matched no row, and its
    // message has to quote the number.
    EXPECT_EQ(tc::updateLeave(nbr, "0001", f, &error), tc::SaveOutcome::Failed);
    EXPECT_TRUE(error.contains(nbr.toString())) << error.toStdString();
    EXPECT_EQ(rows("SELECT CardNumber FROM Keyin"), QStringList{"O'Neil"});
}

// ---- swipe corrections ----

TEST_F(Records, ACorrectionIsRefusedOnlyWhereTheCardHasASwipeAtThatVerySecond) {
    // A correction for 8:00 has zero seconds. It therefore meets the swipe of 0001 at 08:00:00 and
    // is a duplicate, while the swipe of 0002 at 08:00:37 lies in the same minute but not at the
    // same second.
    exec("INSERT INTO Access (ID, Date, Status) VALUES ('0001', '2026-01-05 08:00:00', 'Legal Access'),"
         " ('0002', '2026-01-05 08:00:37', 'Legal Access')");
    const struct {
        const char* card;
        tc::SaveOutcome out;
    } cases[] = {{"0001", tc::SaveOutcome::Duplicate}, {"0002", tc::SaveOutcome::Saved}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(tc::addCorrection(c.card, "x", QDate(2026, 1, 5), 8, 0), c.out);
    }
    // Only the correction saved for 0002 carries word 163 as its status; the two swipes keep
    // theirs.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access WHERE Status = ?", {tc::GetWord(163)}).toInt(), 1);
}

// The boxes' hour and minute are one or two digits within the clock, of
// any script (full-width, Arabic-Indic); what is not is named with its box.
// A correction is stored with its date and time or not at all, whoever
// asks; one stored without a date is moved to one.
TEST_F(Records, ACorrectionIsStoredWithItsTimeOrNotAtAllAndOneWithoutADateIsMovedToOne) {
    // A superscript seven is refused although the full-width and Arabic-Indic sevens pass, because
    // it is not a decimal digit. "0821" fails on its length, so a whole time typed into the hour
    // box is not cut down to 08.
    const struct {
        const char *hour, *minute;
        int box;  // the word of the box refused; 0: a time (7 and 5 when read)
    } typed[] = {{"7", "5", 0},         {" 07", "05 ", 0},     {"٧", "٠٥", 0},         {"０７", "５", 0},
                 {"0821", "00", 124},  {"24", "00", 124},     {"２４", "00", 124},     {"", "00", 124},
                 {"-1", "00", 124},    {"⁷", "00", 124},      {"12", "60", 125},      {"12", "5a", 125}};
    for (const auto& t : typed) {
        SCOPED_TRACE(std::string(t.hour) + ":" + t.minute);
        // Both start outside the clock, so an accepted time that was never handed back cannot pass
        // for 7 and 5.
        int hour = -1, minute = -1;
        const QString why = tc::correctionTimeRefusal(QString::fromUtf8(t.hour), QString::fromUtf8(t.minute), &hour, &minute);
        if (t.box == 0) {
            EXPECT_EQ(why, QString());
            EXPECT_EQ(std::pair(hour, minute), std::pair(7, 5));
        } else {
            // The refusal is word 1518, a line break, the trimmed word of the box and the text as
            // typed, in quotes. For "12" and "60" it names word 125 and shows "60".
            EXPECT_EQ(why, tc::GetWord(1518) + "\r\n" + tc::GetWord(t.box).trimmed() + ": \"" +
                               QString::fromUtf8(t.box == 124 ? t.hour : t.minute) + "\"");
        }
    }
    // Here the numbers reach addCorrection directly, without the check of the typed text, so the
    // write has to refuse them itself. No box is known at this point and the message is word 1518
    // alone. The last case has a valid time but a null date.
    for (const auto& [day, hour, minute] : {std::tuple{QDate(2026, 1, 5), 24, 0}, std::tuple{QDate(2026, 1, 5), 821, 0},
                                            std::tuple{QDate(2026, 1, 5), 8, 60}, std::tuple{QDate(), 8, 0}}) {
        QString error;
        EXPECT_EQ(tc::addCorrection("0001", "Lin", day, hour, minute, &error), tc::SaveOutcome::Refused);
        EXPECT_EQ(error, tc::GetWord(1518));
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Access").toInt(), 0);
    // A correction without a date can be addressed only by an empty old date, as the two moves
    // below do.
    exec("INSERT INTO Access (ID, Name, Date, Status) VALUES ('0001', 'Lin', NULL, ?)", {tc::GetWord(163)});
    // The refused move must leave the row as it is, or the valid move after it would find no
    // undated correction to change.
    EXPECT_EQ(tc::moveCorrection("0001", "", QDate(2026, 1, 5), 24, 0), tc::SaveOutcome::Refused);
    EXPECT_EQ(tc::moveCorrection("0001", "", QDate(2026, 1, 5), 8, 0), tc::SaveOutcome::Saved);
    EXPECT_EQ(rows("SELECT Date FROM Access"), QStringList{"2026-01-05 08:00:00"});
}

TEST_F(Records, ACorrectionTakesTheLowestDoorOr001AndKeepsTheEnglishStatusBlank) {
    // No door is stored yet, so the row falls back to number 001 and the description "DoorNo". The
    // blanks around card and name are dropped before writing.
    ASSERT_EQ(tc::addCorrection(" 0001 ", " Lin Mei ", QDate(2026, 1, 5), 8, 5), tc::SaveOutcome::Saved);
    // Door 003 is inserted before 002, so picking the first row stored would give Lab instead of
    // Front.
    exec("INSERT INTO Door (DoorNo, Description) VALUES ('003', 'Lab'), ('002', 'Front')");
    ASSERT_EQ(tc::addCorrection("0002", "Tom", QDate(2026, 1, 5), 17, 30), tc::SaveOutcome::Saved);
    EXPECT_EQ(rows("SELECT ID, Name, Date, DoorNo, DoorDsc, Status, AnT FROM Access ORDER BY ID"),
              (QStringList{"0001|Lin Mei|2026-01-05 08:05:00|001|DoorNo|Re-submit card |0",
                           "0002|Tom|2026-01-05 17:30:00|002|Front|Re-submit card |0"}));
}

TEST_F(Records, CorrectionsWrittenInChineseAreListedMovedAndDeletedInEnglish) {
    // One correction in Chinese, one real swipe and one correction in the current language: the
    // list must find the first and the third, which makes two.
    exec("INSERT INTO Access (ID, Name, Date, Status) VALUES ('0001', 'Lin', '2026-01-05 08:00:00', ?),"
         " ('0001', 'Lin', '2026-01-06 08:00:00', 'Legal Access'), ('0001', 'Lin', '2026-01-07 18:00:00', ?)",
         {kZhtCorrection, tc::GetWord(163)});
    kva::Recordset rs;
    ASSERT_TRUE(tc::listCorrections(rs, "0001"));
    EXPECT_EQ(rs.RecordCount(), 2);

    // Saved unchanged: no duplicate of itself; the status is rewritten in the current language.
    EXPECT_EQ(tc::moveCorrection("0001", "2026-01-05 08:00:00", QDate(2026, 1, 5), 8, 0), tc::SaveOutcome::Saved);
    // The move kept the same time but still rewrote the row, so the Chinese text is gone.
    EXPECT_EQ(scalar("SELECT Status FROM Access WHERE Date = '2026-01-05 08:00:00'").toString(), "Re-submit card ");
    // Onto a real swipe: refused, nothing moves.
    EXPECT_EQ(tc::moveCorrection("0001", "2026-01-05 08:00:00", QDate(2026, 1, 6), 8, 0),
              tc::SaveOutcome::Duplicate);
    // This finds its row only if the refused move just before left the correction at 08:00:00.
    EXPECT_EQ(tc::moveCorrection("0001", "2026-01-05 08:00:00", QDate(2026, 1, 5), 9, 15), tc::SaveOutcome::Saved);
    ASSERT_TRUE(tc::deleteCorrection("0001", "2026-01-07 18:00:00"));
    EXPECT_EQ(rows("SELECT Date, Status FROM Access ORDER BY Date"),
              (QStringList{"2026-01-05 09:15:00|Re-submit card ", "2026-01-06 08:00:00|Legal Access"}));
}

// A status that lost its trailing blank on its way through another program
// ("Re-submit card") still marks a correction: it is listed, moved (written
// again with its blank) and deleted. A change that finds no row (a
// correction or a leave entry deleted meanwhile) writes nothing and says so.
TEST_F(Records, ACorrectionWhoseStatusLostItsBlankIsFoundAndAChangeOfNoRowSaysSo) {
    // Both corrections are stored without the trailing blank that GetWord(163) has, so an exact
    // comparison with that word would find neither.
    exec("INSERT INTO Access (ID, Name, Date, Status) VALUES ('0001', 'Lin', '2026-01-05 08:00:00', 'Re-submit card'),"
         " ('0001', 'Lin', '2026-01-06 08:00:00', 'Legal Access'),"
         " ('0001', 'Lin', '2026-01-07 18:00:00', 'Re-submit card')");
    kva::Recordset rs;
    ASSERT_TRUE(tc::listCorrections(rs, "0001"));
    EXPECT_EQ(rs.RecordCount(), 2);

    QString error;
    EXPECT_EQ(tc::moveCorrection("0001", "2026-01-05 08:00:00", QDate(2026, 1, 5), 9, 15, &error),
              tc::SaveOutcome::Saved)
        << error.toStdString();
    EXPECT_TRUE(tc::deleteCorrection("0001", "2026-01-07 18:00:00", &error)) << error.toStdString();
    // The real swipe between the two corrections is untouched, and the moved one has its blank
    // again.
    EXPECT_EQ(rows("SELECT Date, Status FROM Access ORDER BY Date"),
              (QStringList{"2026-01-05 09:15:00|Re-submit card ", "2026-01-06 08:00:00|Legal Access"}));

    // Gone already, or never a correction: nothing is done, and that is told.
    const struct {
        const char* what;
        // Deletes return bool and moves return a SaveOutcome; each lambda reduces its result to
        // true for a change that was made, so one loop can check them all.
        std::function<bool(QString*)> change;
    } none[] = {
        {"delete a deleted correction", [](QString* e) { return tc::deleteCorrection("0001", "2026-01-07 18:00:00", e); }},
        {"delete a real swipe", [](QString* e) { return tc::deleteCorrection("0001", "2026-01-06 08:00:00", e); }},
        {"move a deleted correction",
         [](QString* e) {
             return tc::moveCorrection("0001", "2026-01-07 18:00:00", QDate(2026, 1, 8), 8, 0, e) ==
                    tc::SaveOutcome::Saved;
         }},
        {"delete a deleted leave entry", [](QString* e) { return tc::deleteLeave(987654, e); }},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        // Cleared each time, so that the message of the case before cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(c.change(&error));
        EXPECT_TRUE(error.contains("no longer stored")) << error.toStdString();
    }
    // The swipe of 2026-01-06 is still there, although one case tried to delete it as if it were a
    // correction.
    EXPECT_EQ(rows("SELECT Date, Status FROM Access ORDER BY Date"),
              (QStringList{"2026-01-05 09:15:00|Re-submit card ", "2026-01-06 08:00:00|Legal Access"}));
}

// ---- named calendars ----

TEST_F(Records, ARenameMovesTheEmployeesAndTheTwelveMonths) {
    // A typed name is stored as the screens show it; an employee whose
    // ClassID has blanks around it (as a staff import stores it) follows it.
    ASSERT_TRUE(tc::createCalendar("Night's ").ok());
    // The name was given with a trailing blank and is looked up without it; a calendar always
    // consists of twelve rows, one for each month.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {"Night's"}).toInt(), 12);
    // Marks March, so that the check after the rename can tell moved months from freshly made
    // default ones, whose first cell is A.
    exec("UPDATE ClassType SET w1w1 = 'B' WHERE ID = ? AND \"Month\" = '3'", {"Night's"});
    exec("INSERT INTO Employee (ID, Name, ClassID) VALUES ('0001', 'a', ?), ('0002', 'b', 'Other'), ('0003', 'c', ?)",
         {"Night's", " Night's  "});

    // The new name has a leading blank and an apostrophe. It has to arrive trimmed in both tables,
    // Employee and ClassType.
    ASSERT_TRUE(tc::renameCalendar("Night's", " Late O'Clock").ok());
    EXPECT_EQ(rows("SELECT ID, ClassID FROM Employee ORDER BY ID"),
              (QStringList{"0001|Late O'Clock", "0002|Other", "0003|Late O'Clock"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {"Late O'Clock"}).toInt(), 12);
    EXPECT_EQ(scalar("SELECT w1w1 FROM ClassType WHERE ID = ? AND \"Month\" = '3'", {"Late O'Clock"}).toString(), "B");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {"Night's"}).toInt(), 0);

    ASSERT_TRUE(tc::deleteCalendar("Late O'Clock").ok());
    // Members of the deleted calendar stay as employees with an empty ClassID, not a Null one,
    // which rows would print as <null>. Employee 0002 keeps Other even though no such calendar is
    // stored.
    EXPECT_EQ(rows("SELECT ClassID FROM Employee ORDER BY ID"), (QStringList{"", "Other", ""}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ClassType WHERE ID = ?", {"Late O'Clock"}).toInt(), 0);
}

TEST_F(Records, EmptyTakenAndDefaultNamesAreRefusedAndChangeNothing) {
    // The default calendar is put in directly, since createCalendar refuses its name. The return
    // value is the number of months added.
    ASSERT_EQ(kva::calendar::addDefaultCalendar(kva::db::connection(), "Default"), 12);
    ASSERT_TRUE(tc::createCalendar("Night").ok());
    const QStringList before = rows("SELECT * FROM ClassType ORDER BY ID, \"Month\"");
    using K = tc::CalendarOutcome;
    // Names are compared without letter case and without the blanks around them, and the default
    // is recognised by its Chinese name too, although English is in force. No case may change the
    // table, so the order of the cases does not matter.
    const struct {
        const char* what;
        std::function<tc::CalendarOutcome()> run;
        K::Kind kind;
        int word;
    } cases[] = {
        {"create empty", [] { return tc::createCalendar("  "); }, K::Empty, 1516},
        {"create taken", [] { return tc::createCalendar("NIGHT"); }, K::Taken, 913},
        {"create taken but for blanks", [] { return tc::createCalendar(" Night "); }, K::Taken, 913},
        {"create default", [] { return tc::createCalendar("default"); }, K::Default, 916},
        {"create Chinese default", [] { return tc::createCalendar(kZhtDefault); }, K::Default, 916},
        {"rename to empty", [] { return tc::renameCalendar("Night", ""); }, K::Empty, 1516},
        {"rename to default", [] { return tc::renameCalendar("Night", "Default"); }, K::Default, 916},
        {"rename the default", [] { return tc::renameCalendar("Default", "Day"); }, K::Default, 916},
        {"delete the default", [] { return tc::deleteCalendar("Default"); }, K::Default, 916},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const tc::CalendarOutcome out = c.run();
        EXPECT_EQ(out.kind, c.kind);
        // Only the start of the message is compared, so text may follow the word.
        EXPECT_TRUE(out.message.startsWith(tc::GetWord(c.word))) << qPrintable(out.message);
    }
    EXPECT_EQ(rows("SELECT * FROM ClassType ORDER BY ID, \"Month\""), before);
    // A change of letter case only is the same calendar, not a taken name.
    EXPECT_TRUE(tc::renameCalendar("Night", "NIGHT").ok());
}

// ---- calendar repair ----

// ClassType rows of calendar `id`, months as given, cell w1w1 marked so a
// rewritten month shows.
void months(const QString& id, const QList<int>& ms) {
    // Default months have A in w1w1, so an X that survives a repair means the row was kept and an
    // A means it was written anew. The month is stored as text.
    for (int m : ms) exec("INSERT INTO ClassType (ID, \"Month\", w1w1) VALUES (?, ?, 'X')", {id, QString::number(m)});
}
QList<int> all12() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

// Per calendar: its row count and how many rows are default months ("n/d").
QStringList shape() {
    // A calendar left alone reads "12|0", one rebuilt from scratch "12|12", and one that was
    // mended in part lies between the two.
    return rows("SELECT ID, COUNT(*), SUM(CASE WHEN w1w1 = 'A' THEN 1 ELSE 0 END) FROM ClassType GROUP BY ID"
                " ORDER BY ID");
}

TEST_F(Records, TheRepairBringsEachFixtureToItsShape) {
    const QString D = "Default";
    // The expected lists follow the sort order of the query, not the order of insertion: "Day "
    // comes before "Default", and the Chinese default after X.
    const struct {
        const char* what;
        std::function<void()> fixture;
        QStringList after;
    } cases[] = {
        {"no employee: nothing changes",
         [&] { months("Odd", {1, 2}); },
         {"Odd|2|0"}},
        {"12 x (U + 1) spread wrongly is repaired",
         [&] {
             // With two calendars in use the total looks right: 11 rows of X, 13 of Y and 12 of
             // the default make 36, which is 12 x (2 + 1). A check of the total alone would miss
             // the fault, so the rows have to be counted per calendar.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X'), ('2', 'Y')");
             months("X", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
             months("Y", all12() + QList<int>{12});
             months(D, all12());
         },
         {"Default|12|0", "X|12|12", "Y|12|12"}},
        {"a used calendar of 11 months gets 12 default months",
         [&] {
             // All twelve months are written anew, not just the missing December; none of the
             // eleven marked rows survives.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
             months(D, all12());
         },
         {"Default|12|0", "X|12|12"}},
        {"an unassigned calendar of 13 rows goes",
         [&] {
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", all12());
             // May is stored twice, which gives 13 rows. Nobody is assigned to Spare, so it is
             // removed instead of repaired.
             months("Spare", all12() + QList<int>{5});
             months(D, all12());
         },
         {"Default|12|0", "X|12|0"}},
        {"two unassigned, one the default: the default stays as it was",
         [&] {
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", all12());
             // Spare is complete and still goes, because a default calendar is stored beside it.
             // In the next case there is none: Spare stays, and the default is created.
             months("Spare", all12());
             months(D, all12());
         },
         {"Default|12|0", "X|12|0"}},
        {"one unassigned complete calendar stays",
         [&] {
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", all12());
             months("Spare", all12());
         },
         {"Default|12|12", "Spare|12|0", "X|12|0"}},
        {"Null and empty ClassID create nothing",
         [&] {
             // Neither Null nor an empty text is a calendar name, so no calendar with an empty ID
             // may appear.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', NULL), ('2', ''), ('3', 'X')");
             months("X", all12());
             months(D, all12());
         },
         {"Default|12|0", "X|12|0"}},
        {"the default calendar in another language is neither deleted nor doubled",
         [&] {
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", all12());
             months("Spare", all12());
             // Under English the Chinese name must still count as the default: no calendar called
             // Default is added beside it, while Spare is removed.
             months(kZhtDefault, all12());
         },
         {"X|12|0", kZhtDefault + "|12|0"}},
        {"a faulty default calendar is mended, not deleted",
         [&] {
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X')");
             months("X", all12());
             // Thirteen rows with March doubled, December missing and a month 13. The result
             // "12|2" fits ten single months kept as they were, month 13 dropped, and March and
             // December written as default months.
             months(D, {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13});
         },
         {"Default|12|2", "X|12|0"}},
        {"a name with blanks around it is the calendar shown under it: none deleted, none made",
         [&] {
             // 'Night ' and ' night' both mean the stored Night, and 'Day' means the stored "Day
             // ", so both calendars count as used and keep their stored names. Only Spare has no
             // employee.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'Night '), ('2', ' night'), ('3', 'Day')");
             months("Night", all12());
             months("Day ", all12());  // kept under its blank by an older release
             months("Spare", all12());
             months(D, all12());
         },
         {"Day |12|0", "Default|12|0", "Night|12|0"}},
        {"an incomplete calendar shown under a padded name gets the default months under its name",
         [&] {
             // The padded name leads to the stored Night, which lacks December. It is rebuilt
             // under that name, and no second calendar with the blanks appears.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', ' Night ')");
             months("Night", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
             months(D, all12());
         },
         {"Default|12|0", "Night|12|12"}},
        {"a missing used calendar is created with the default months",
         [&] {
             // The doubled apostrophe is SQL's escape; the stored name is New's.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'New''s')");
             months(D, all12());
         },
         {"Default|12|0", "New's|12|12"}},
        {"a missing calendar named with blanks around it is made under the name shown",
         [&] {
             // The two spellings differ in a blank and in letter case but ask for a single
             // calendar, so twelve rows are made and not twenty-four.
             exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'Late '), ('2', 'late')");
             months(D, all12());
         },
         {"Default|12|0", "Late|12|12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share the site of one test, so both tables are emptied before each fixture
        // fills them.
        exec("DELETE FROM ClassType");
        exec("DELETE FROM Employee");
        c.fixture();
        QString error;
        // Passing a null pointer for the report is allowed; the next test asks for one.
        ASSERT_TRUE(tc::repairCalendars(nullptr, &error)) << qPrintable(error);
        EXPECT_EQ(shape(), c.after);
    }
}

TEST_F(Records, ARepairThatFailsChangesNothing) {
    // X has three months and boom has none, so the repair has work on both. Only the insert for
    // boom is refused by the trigger below, and anything already written for X has to be undone
    // with it.
    exec("INSERT INTO Employee (ID, ClassID) VALUES ('1', 'X'), ('2', 'boom')");
    months("X", {1, 2, 3});
    exec("CREATE TRIGGER refuse BEFORE INSERT ON ClassType WHEN NEW.ID = 'boom'"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QStringList before = rows("SELECT * FROM ClassType ORDER BY ID, \"Month\"");
    QString error;
    tc::RepairReport report;
    EXPECT_FALSE(tc::repairCalendars(&report, &error));
    // The text raised by the trigger reaches the caller, so the reason of the database is not
    // lost.
    EXPECT_TRUE(error.contains("refused")) << qPrintable(error);
    EXPECT_EQ(rows("SELECT * FROM ClassType ORDER BY ID, \"Month\""), before);
}

// ---- titles ----

TEST_F(Records, AMissingTitleKeyGivesTheDefaultWordAndAnEmptyOneAnEmptyTitle) {
    // One key is stored empty and one with a text, while the keys of the other two titles are not
    // written. An empty value is a choice to keep and must not be taken for a missing key.
    kva::SaveSetting("KVGatemind", "Startup", "rptKind", "");
    kva::SaveSetting("KVGatemind", "Startup", "rptQry", "Gate report");
    tc::loadReportTitles(shell);
    EXPECT_EQ(shell.TitleKeyin, tc::GetWord(303));
    // The literal pins the English text of word 303, including its trailing blank.
    EXPECT_EQ(shell.TitleKeyin, "Leave report ");
    EXPECT_EQ(shell.TitleKind, "");
    EXPECT_EQ(shell.TitleQry, "Gate report");
    EXPECT_EQ(shell.TitleSum, tc::GetWord(307));
    EXPECT_EQ(tc::reportTitle("RPTKIND", 301), "");  // keys match in any letter case
}

} // namespace
