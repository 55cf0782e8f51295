// The inquiries' SQL on a small site: which swipes each filter combination
// of the combined inquiry finds (ranges include both ends, texts match
// exactly after trimming, statuses in every language, the department of a
// card without an employee), the other swipe inquiries, the period's first
// and last swipe by time, the employee inquiry's date comparisons and the
// search, and the pass lists by time zone and by person.
#include "gatemind/core/words.h"
#include "gatemind/reports/inquirysql.h"
#include "gatemind/reports/reportwords.h"
#include "tests/gatemind/reports/reportsfixture.h"

namespace {

using namespace gm::reports;

class InquirySql : public reportstest::ReportsSite {
protected:
    // The swipes an inquiry finds, each as "card day time".
    QStringList swipes(const gm::QuickInquiry& q) {
        QStringList out;
        for (const QString& r : rows(q.sql, q.values)) {
            const QStringList c = r.split('|');
            out << c.value(2) + " " + c.value(3).mid(5);
        }
        return out;
    }
    static QDateTime at(const char* text) { return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss"); }
};

const QStringList kEverySwipe = {"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0002 03-01 09:00:00",
                                 "0001 03-01 17:30:00", "0002 03-02 07:59:59", "0009 03-02 08:00:00",
                                 "0001 03-03 10:00:00"};

TEST_F(InquirySql, CombinedFiltersInEveryCombination) {
    struct Case {
        const char* what;
        CombinedChoice choice;
        QStringList found;
    };
    auto door = [](const char* t) {
        CombinedChoice c;
        c.door = true;
        c.doorText = t;
        return c;
    };
    auto range = [](CombinedChoice c, const char* from, const char* to) {
        c.range = true;
        c.from = at(from);
        c.to = at(to);
        return c;
    };
    auto status = [](CombinedChoice c, const QString& t) {
        c.status = true;
        c.statusText = t;
        return c;
    };
    auto person = [](CombinedChoice c, int column, const char* t) {
        c.person = true;
        c.personColumn = column;
        c.personText = t;
        return c;
    };
    const Case cases[] = {
        {"nothing ticked: every swipe by date", {}, kEverySwipe},
        {"a door, trimmed", door("  Front "),
         {"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0001 03-01 17:30:00", "0009 03-02 08:00:00",
          "0001 03-03 10:00:00"}},
        {"a door's letter case as the database compares", door("lift"), {"0002 03-01 09:00:00"}},
        {"no wildcard in a door", door("Fr%"), {}},
        {"a range includes both ends", range({}, "2024-03-01 09:00:00", "2024-03-02 08:00:00"),
         {"0002 03-01 09:00:00", "0001 03-01 17:30:00", "0002 03-02 07:59:59", "0009 03-02 08:00:00"}},
        {"a range of one moment", range({}, "2024-03-01 17:30:00", "2024-03-01 17:30:00"), {"0001 03-01 17:30:00"}},
        {"a status in every language", status({}, gm::Module1::GetWord(336)),
         {"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0001 03-01 17:30:00", "0002 03-02 07:59:59",
          "0009 03-02 08:00:00"}},
        {"a status text of one's own, exactly", status({}, " Legal "), {}},
        {"door and status", status(door("Lift"), "Card Error"), {"0002 03-01 09:00:00"}},
        {"name as stored in the swipe, trimmed", person({}, 0, " Ann "),
         {"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0001 03-01 17:30:00", "0001 03-03 10:00:00"}},
        {"a card without an employee", person({}, 1, "0009"), {"0009 03-02 08:00:00"}},
        {"the employee number stored in the swipe", person({}, 2, "E0"), {"0001 03-03 10:00:00"}},
        {"the current department; a card without an employee never matches", person({}, 3, "Sales"),
         {"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0001 03-01 17:30:00", "0001 03-03 10:00:00"}},
        {"department, range and door", person(range(door("Front"), "2024-03-01 08:00:00", "2024-03-02 23:59:59"), 3, "Sales"),
         {"0001 03-01 08:00:00", "0001 03-01 17:30:00"}},
        {"a quote is only a value", person({}, 0, "O'Hara' OR '1'='1"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gm::QuickInquiry q;
        int refusal = 0;
        ASSERT_TRUE(combinedInquiry(c.choice, &q, &refusal));
        EXPECT_EQ(swipes(q), c.found);
    }
}

TEST_F(InquirySql, APersonFilterWithoutValueOrColumnIsRefused) {
    const struct {
        int column;
        const char* text;
        int word;
    } cases[] = {{0, "  ", 461}, {-1, "", 461}, {-1, "Ann", kWordChoosePersonColumn}};
    for (const auto& c : cases) {
        CombinedChoice choice;
        choice.person = true;
        choice.personColumn = c.column;
        choice.personText = c.text;
        gm::QuickInquiry q;
        int refusal = 0;
        EXPECT_FALSE(combinedInquiry(choice, &q, &refusal)) << c.text;
        EXPECT_EQ(refusal, c.word) << c.text;
    }
    EXPECT_FALSE(reportWord(kWordChoosePersonColumn).isEmpty());
}

TEST_F(InquirySql, DepartmentDateNumberAndLoginInquiries) {
    EXPECT_EQ(swipes(departmentInquiry("Stores")), QStringList({"0002 03-01 09:00:00", "0002 03-02 07:59:59"}));
    EXPECT_EQ(swipes(departmentInquiry("Nobody")), QStringList());
    EXPECT_EQ(swipes(dateInquiry(at("2024-03-02 07:59:59"), at("2024-03-03 10:00:00"))),
              QStringList({"0002 03-02 07:59:59", "0009 03-02 08:00:00", "0001 03-03 10:00:00"}));
    EXPECT_EQ(swipes(dateInquiry(at("2024-03-04 00:00:00"), at("2024-03-01 00:00:00"))), QStringList());
    EXPECT_EQ(swipes(idInquiry(true, "0002")), QStringList({"0002 03-01 09:00:00", "0002 03-02 07:59:59"}));
    EXPECT_EQ(swipes(idInquiry(false, "E1")),
              QStringList({"0001 03-01 07:00:00", "0001 03-01 08:00:00", "0001 03-01 17:30:00"}));
    // The day's midnight on: a login at 23:59:59 the day before is not listed.
    const gm::QuickInquiry logins = loginInquiry(QDate(2024, 3, 2));
    EXPECT_EQ(rows(logins.sql, logins.values),
              QStringList({"ann|2024-03-02 00:00:00", "bob|2024-03-03 12:00:00"}));
}

TEST_F(InquirySql, ThePeriodListsEachPersonsFirstAndLastSwipeOfEachDay) {
    const gm::QuickInquiry q = periodInquiry(at("2024-03-01 00:00:00"), at("2024-03-02 23:59:59"));
    // Name, employee number, card, last, first; ordered by card and day;
    // employees without a swipe in the range once with empty times; a card
    // without an employee not at all.
    EXPECT_EQ(rows(q.sql, q.values),
              QStringList({"Ann|E1|0001|2024-03-01 17:30:00|2024-03-01 07:00:00",
                           "Bob|E2|0002|2024-03-01 09:00:00|2024-03-01 09:00:00",
                           "Bob|E2|0002|2024-03-02 07:59:59|2024-03-02 07:59:59", "Cid|E3|0003||", "Dee|E4|0004||",
                           "Twin|E5|0005||", "Twin|E6|0006||", "Jo Ann|E7|0007||", "A%n_x|E8|0008||"}));
    QSqlQuery fields(db);
    ASSERT_TRUE(kva::db::exec(fields, q.sql, q.values));
    EXPECT_EQ(fields.record().fieldName(3), "Max_date");
    EXPECT_EQ(fields.record().fieldName(4), "min_date");
}

TEST_F(InquirySql, EmployeesByDepartmentAndDates) {
    struct Case {
        const char* what;
        PersonChoice choice;
        QStringList cards;
    };
    auto enable = [](const char* op, QDate day) {
        PersonChoice c;
        c.enable = true;
        c.enableOperator = op;
        c.enableDay = day;
        return c;
    };
    const QDate jan5(2024, 1, 5), feb1(2024, 2, 1);
    PersonChoice disabledBefore;
    disabledBefore.disable = true;
    disabledBefore.disableOperator = "<";
    disabledBefore.disableDay = QDate(2026, 1, 1);
    PersonChoice sales = enable(">=", QDate(2024, 1, 1));
    sales.department = true;
    sales.departmentText = " Sales ";
    PersonChoice blank;
    blank.department = true;
    blank.departmentText = "   ";
    PersonChoice emptyText;
    emptyText.department = true;
    const QStringList everyone = {"0008", "0001", "0002", "0003", "0004", "0007", "0005", "0006"};
    const Case cases[] = {
        {"nothing ticked: everyone by name", {}, everyone},
        {"= the day at midnight only", enable("=", jan5), {"0001"}},
        {"> the day: a time on it counts as later", enable(">", jan5), {"0002", "0003"}},
        {"<", enable("<", feb1), {"0001", "0002"}},
        {">=", enable(">=", feb1), {"0003"}},
        {"<=", enable("<=", jan5), {"0001"}},
        {"an empty disable date is never before", disabledBefore, {"0001"}},
        {"department and date", sales, {"0001"}},
        {"blanks filter on the empty department", blank, {"0004"}},
        {"no department text: no filter", emptyText, everyone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gm::QuickInquiry q;
        ASSERT_TRUE(personInquiry(c.choice, &q));
        QStringList cards;
        for (const QString& r : rows(q.sql, q.values)) cards << r.split('|').value(1);  // Employee: EmpID, ID, ...
        EXPECT_EQ(cards, c.cards);
    }
    EXPECT_FALSE(personInquiry(enable("<>", jan5), nullptr));
    EXPECT_FALSE(personInquiry(enable("= 1 OR 1 =", jan5), nullptr));
}

TEST_F(InquirySql, TheSearchFindsTheTextAnywhereAsTyped) {
    const struct {
        int column;
        const char* text;
        QStringList cards;
    } cases[] = {
        {2, "Ann", {"0001", "0007"}},
        {2, " Ann", {"0007"}},  // its blank is part of the text
        {2, "%", {"0008"}},     // "%" and "_" are letters here
        {2, "n_", {"0008"}},
        {2, "", {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008"}},
        {0, "00", {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008"}},
        {0, "6", {"0006"}},
        {1, "e2", {"0002"}},
        {2, "'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const gm::QuickInquiry q = employeeSearch(c.column, c.text);
        QStringList cards;
        for (const QString& r : rows(q.sql, q.values)) cards << r.split('|').value(3);
        cards.sort();
        EXPECT_EQ(cards, c.cards);
    }
}

TEST_F(InquirySql, PassListsByTimeZoneAndByPerson) {
    // Rows another program left, where group 10 passes Front at any time:
    // 0004 in groups 4 and 10 (4 counts: nowhere), 0007 in groups 10 and 2
    // (2 counts, numbers as numbers), 0008 twice in group 1 and once in 3.
    run("INSERT INTO Encode (ID, TGNo) VALUES ('0004', '10'), ('0007', '10'), ('0007', '2'), ('0008', '1'),"
        " ('0008', '1'), ('0008', '3')");
    run("INSERT INTO TimeGroup (TGNo, Description) VALUES ('10', 'Ten')");
    run("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Time1, Time2, Time3, Time4, Time5, Time6, Time7, Time8)"
        " VALUES ('10', '001', 1, 0, 0, 0, 0, 0, 0, 0, 0)");
    // Group 3 may pass the lift, at any time and in zone 1, but its row
    // there names no floor group (a blank): the lift refuses its cards.
    run("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Time1, Time2, Time3, Time4, Time5, Time6, Time7, Time8, EID)"
        " VALUES ('3', '002', 1, 1, 0, 0, 0, 0, 0, 0, 0, '  ')");
    // Name, employee number and card of the groups that pass the door, each
    // card once, by the group that counts for it.
    const struct {
        const char* door;
        int zone;
        QStringList found;
    } doors[] = {
        {"001", 0, {"Ann|E1|0001", "Cid|E3|0003", "Twin|E5|0005", "A%n_x|E8|0008", "||0009"}},  // -1 counts as set
        {"001", 3, {"Bob|E2|0002", "Twin|E6|0006", "Jo Ann|E7|0007"}},  // only zone 3's flag counts
        {"001", 1, {}},
        {"003", 0, {"Bob|E2|0002", "Twin|E6|0006", "Jo Ann|E7|0007"}},
        {"009", 0, {}},
        // The lift: group 1 with its floor group, not group 3.
        {"002", 0, {"Ann|E1|0001", "Twin|E5|0005", "A%n_x|E8|0008", "||0009"}},
        {"002", 1, {}},
    };
    for (const auto& d : doors) {
        SCOPED_TRACE(testing::Message() << d.door << " zone " << d.zone);
        QString err;
        const std::optional<gm::QuickInquiry> q = doorPassList(db, d.door, d.zone, &err);
        ASSERT_TRUE(q) << err.toStdString();
        EXPECT_EQ(rows(q->sql, q->values), d.found);
    }
    // The doors of a person's group at any time, elevator doors included
    // where the group has a floor group.
    const struct {
        int column;
        const char* person;
        QStringList doors;
    } people[] = {
        {0, "Ann", {"Front", "Lift"}},
        {2, "E2", {"Back"}},
        {1, "0003", {"Front"}},  // not the lift, without a floor group there
        {0, "Dee", {}},      // a group allowed nowhere
        {0, "Nobody", {}},   // no such person
        {0, "Twin", {"Front", "Lift"}},  // the first one found
        {0, "Ann ", {}},     // as typed
    };
    for (const auto& p : people) {
        SCOPED_TRACE(p.person);
        QString err;
        const std::optional<gm::QuickInquiry> q =
            groupDoors(db, groupOfCard(db, cardOfPerson(db, p.column, p.person)), &err);
        ASSERT_TRUE(q) << err.toStdString();
        EXPECT_EQ(rows(q->sql, q->values), p.doors);
    }
}

} // namespace
