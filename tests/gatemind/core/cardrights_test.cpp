// Each card's counting Encode row, as the lists that name a card under its
// group read it: numbers as numbers, any other text after them, a card
// number in any letter case one card, a duplicate row once, and a site with
// many such cards read in one statement. Every card's group at once reads
// the same. And the day's look at the cards' dates.
#include "gatemind/core/cardrights.h"

#include "tests/gatemind/core/loginfixture.h"

#include <QSqlQuery>

namespace {

namespace cr = gm::cardrights;

class CountingRows : public gmtest::LoginSite {
protected:
    void run(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, values, &err)) << err.toStdString();
    }
    // The rows the table holds, each "card|group", by card.
    QStringList counting() {
        QString err;
        const std::optional<cr::CountingRows> t = cr::countingRows(db, "n", &err);
        EXPECT_TRUE(t) << err.toStdString();
        if (!t) return {};
        QSqlQuery q(db);
        EXPECT_TRUE(kva::db::exec(q, "SELECT n.ID, n.TGNo FROM " + t->sql + " ORDER BY n.ID, n.TGNo", t->values, &err))
            << err.toStdString();
        QStringList out;
        while (q.next()) out << q.value(0).toString() + '|' + q.value(1).toString();
        return out;
    }
};

TEST_F(CountingRows, EachCardOnceUnderTheGroupThatCounts) {
    const struct {
        const char* what;
        QList<QStringList> rows;  // card, group (an empty group: Null)
        QStringList counting;
    } cases[] = {
        {"one row a card", {{"0001", "3"}, {"0002", "A"}}, {"0001|3", "0002|A"}},
        {"10 after 9", {{"0001", "10"}, {"0001", "9"}}, {"0001|9"}},
        {"text after numbers", {{"0001", "A"}, {"0001", "20"}}, {"0001|20"}},
        {"a duplicate row", {{"0001", "1"}, {"0001", "1"}, {"0001", "3"}}, {"0001|1"}},
        {"a group without a number", {{"0001", ""}, {"0001", "2"}}, {"0001|2"}},
        {"a card number in two cases", {{"ab01", "2"}, {"AB01", "1"}}, {"AB01|1"}},
        // Without the separator "0001"+"12" would drop "00011"+"2".
        {"card and group kept apart", {{"0001", "12"}, {"0001", "3"}, {"00011", "2"}}, {"0001|3", "00011|2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM Encode");
        for (const QStringList& r : c.rows)
            run("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)", {r[0], r[1].isEmpty() ? QVariant() : QVariant(r[1])});
        EXPECT_EQ(counting(), c.counting);
        // The group every batch upload sends with a card is the one the
        // rule and the lists read, whichever spelling of the card is asked.
        QString err;
        const std::optional<cr::Groups> every = cr::everyGroup(db, &err);
        ASSERT_TRUE(every) << err.toStdString();
        for (const QStringList& r : c.rows)
            for (const QString& card : {r[0], r[0].toUpper(), r[0].toLower()}) {
                const std::optional<cr::CardGroup> one = cr::groupOf(db, card, &err);
                ASSERT_TRUE(one) << err.toStdString();
                EXPECT_EQ(every->of(card), *one) << card.toStdString();
                EXPECT_TRUE(c.counting.contains(r[0].toUpper() + '|' + one->group, Qt::CaseInsensitive))
                    << card.toStdString();
            }
    }
}

// Thousands of cards in two groups: one flat list, which the engine takes.
TEST_F(CountingRows, ManyCardsInTwoGroups) {
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    ASSERT_TRUE(tx.ok());
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        const QString card = QString::number(10000000 + i);
        run("INSERT INTO Encode (ID, TGNo) VALUES (?, '2'), (?, '1')", {card, card});
        expected << card + "|1";
    }
    ASSERT_TRUE(tx.commit());
    EXPECT_EQ(counting(), expected);
}

// The day's look at the cards' dates on a site whose last look was an older
// console's, which read disable dates alone: the cards it could have sent
// with a right (before their enable date, a date that names no day) are
// owed at their doors once; a card whose deletion its controller confirmed
// is not owed again. The next day a card's enable day comes: its upload is
// due until a controller takes it.
class DatesLook : public CountingRows {
protected:
    // The first column of `sql`'s rows, as text.
    QStringList rows(const char* sql) {
        QStringList out;
        QSqlQuery q(db);
        EXPECT_TRUE(kva::db::exec(q, sql)) << sql;
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // Door 001, the front door, where group 1 may pass.
    void frontDoor() {
        run("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator) VALUES "
            "('001', 'Front', '01', 9, 8, 0)");
        run("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1)");
    }
    // The owed deletions, "card|door".
    QStringList owedRows() { return rows("SELECT ID || '|' || DoorNo FROM DelCode_Temp ORDER BY 1"); }
};

TEST_F(DatesLook, OwesWhatAnOlderConsoleSentAndBringsACardInOnItsDay) {
    const QDate today = site.clock().now().date();
    frontDoor();
    const struct {
        const char* card;
        QVariant enable, disable;
    } cards[] = {
        {"00000001", today.addDays(1).toString("yyyy-MM-dd"), QVariant()},  // valid from tomorrow
        {"00000002", QVariant(), "20-01-01"},                                 // a date that names no day
        {"00000003", QVariant(), "2001/1/1"},                                 // its deletion confirmed
        {"00000004", "2001-01-01", "2099-12-31"},                             // valid
    };
    for (const auto& c : cards) {
        run("INSERT INTO Employee (ID, Name, EnableDate, DisableDate) VALUES (?, 'x', ?, ?)", {c.card, c.enable, c.disable});
        run("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {c.card});
    }
    run("CREATE TABLE IF NOT EXISTS DisableDateLook (LookedOn VARCHAR(10), Rule VARCHAR(20))");
    run("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door')", {today.addDays(-1).toString(Qt::ISODate)});
    QString err;
    ASSERT_TRUE(cr::deletionConfirmed(db, "00000003", "001", &err)) << err.toStdString();
    std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, today, &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->owedCards, (QStringList{"00000001", "00000002"}));
    EXPECT_EQ(look->due, 0);
    EXPECT_EQ(owedRows(), (QStringList{"00000001|001", "00000002|001"}));
    // Confirmed, they are owed no more: the same day's look again owes
    // nothing new.
    for (const char* card : {"00000001", "00000002"})
        ASSERT_TRUE(cr::deletionConfirmed(db, card, "001", &err)) << err.toStdString();
    look = cr::lookAtCardDates(db, today, &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_TRUE(look->owedCards.isEmpty());
    EXPECT_EQ(cr::dueCount(db), 0);

    // Tomorrow: card 1 comes in at the door.
    look = cr::lookAtCardDates(db, today.addDays(1), &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_TRUE(look->owedCards.isEmpty());
    EXPECT_EQ(look->due, 1);
    site.clock().setNow(QDateTime(today.addDays(1), QTime(0, 0, 1)));
    const std::optional<QList<cr::DoorOfCard>> due = cr::dueUploads(db, &err);
    ASSERT_TRUE(due) << err.toStdString();
    ASSERT_EQ(due->size(), 1);
    EXPECT_EQ(due->at(0).card, "00000001");
    EXPECT_EQ(due->at(0).doorNo, "001");
    // A controller that takes the card's upload takes its row off.
    ASSERT_TRUE(cr::uploadTaken(db, "00000001", "001", &err)) << err.toStdString();
    EXPECT_EQ(cr::dueCount(db), 0);
}

// Every owed deletion goes by itself, whoever listed it: rows an earlier
// release or another program wrote without the console's mark (a card past
// its last day, a valid card that lost the side door, a card whose person is
// gone), the deletion of a card whose date an edit set in the past, kept by
// the operator, and deletions sent by hand that did not arrive. A row whose
// card may pass its door today is not sent: it leaves the list, and the
// card's upload is due there.
TEST_F(DatesLook, SendsEveryOwedDeletionWhoeverListedIt) {
    const QDate today = site.clock().now().date();
    const QString yesterday = today.addDays(-1).toString("yyyy-MM-dd");
    run("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator) VALUES "
        "('001', 'Front', '01', 9, 8, 0), ('002', 'Side', '02', 9, 8, 0)");
    run("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1)");
    const struct {
        const char* card;
        QVariant disable;
    } cards[] = {
        {"00000001", "2001/1/1"},    // long past, owed by the earlier release
        {"00000002", "2099-12-31"},  // valid
        {"00000004", "2099-12-31"},  // valid until an edit sets yesterday
        {"00000005", "2001-01-01"},  // past, deleted by hand: the front door confirmed it
    };
    for (const auto& c : cards) {
        run("INSERT INTO Employee (ID, Name, DisableDate) VALUES (?, 'x', ?)", {c.card, c.disable});
        run("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {c.card});
    }
    // Card 3's person is gone; card 2 may pass the front door.
    run("CREATE TABLE DelCode_Temp (ID VARCHAR(50), DoorNo VARCHAR(10))");
    run("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES ('00000001', '001'), ('00000002', '002'), ('00000003', '001'), "
        "('00000002', '001')");
    QString err;
    std::optional<QStringList> doors = cr::dueDoors(db, &err);
    ASSERT_TRUE(doors) << err.toStdString();
    EXPECT_EQ(*doors, (QStringList{"001", "002"}));
    run("CREATE TABLE IF NOT EXISTS DisableDateLook (LookedOn VARCHAR(10), Rule VARCHAR(20))");
    run("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')",
        {today.addDays(-1).toString(Qt::ISODate)});
    ASSERT_TRUE(cr::deletionConfirmed(db, "00000005", "001", &err)) << err.toStdString();
    const std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, today, &err);
    ASSERT_TRUE(look) << err.toStdString();
    // Card 1, past its last day, is told as owed once.
    EXPECT_EQ(look->owedCards, QStringList{"00000001"});

    // An edit sets card 4's last day to yesterday; the operator keeps its
    // deletion (the change's own transaction).
    {
        kva::db::Transaction tx(db);
        ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
        cr::Change change;
        ASSERT_TRUE(cr::trackChange(
            db, {"00000004"}, {"00000004"},
            [&] { return kva::db::exec(db, "UPDATE Employee SET DisableDate = ? WHERE ID = '00000004'", {yesterday}, &err); },
            &change, &err))
            << err.toStdString();
        ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
        ASSERT_EQ(change.lostCards(), QStringList{"00000004"});
    }
    // A deletion by hand that did not arrive: card 5's (past).
    ASSERT_TRUE(cr::stillOwed(db, "00000005", "002", &err)) << err.toStdString();
    EXPECT_EQ(cr::owedCount(db), 6);
    // What the console sends by itself: every row but the one whose card may
    // pass its door, which leaves the list with its upload due.
    QList<cr::DoorOfCard> back;
    const std::optional<QList<cr::Owed>> sends = cr::owed(db, &err, {}, QString(), &back);
    ASSERT_TRUE(sends) << err.toStdString();
    QStringList sent;
    for (const cr::Owed& o : *sends) sent << o.card + "|" + o.doorNo;
    EXPECT_EQ(sent, (QStringList{"00000001|001", "00000002|002", "00000003|001", "00000004|001", "00000005|002"}));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().card + "|" + back.first().doorNo, "00000002|001");
    EXPECT_EQ(owedRows(), sent);
    doors = cr::dueDoors(db, &err);
    ASSERT_TRUE(doors) << err.toStdString();
    EXPECT_EQ(*doors, (QStringList{"001", "002"}));
}


// The look decides from each card as the database holds it today, whoever
// changed it and whenever: a last day another program moves to before the
// last look is owed at every door the card's group may pass, until that
// door confirms it; a door that confirmed is owed nothing more, and owes
// the card's upload by itself once its dates let it pass again (a due row
// the operator keeps stays the operator's).
TEST_F(DatesLook, OwesEachCardWhatItsDatesSayTodayWhateverMovedThem) {
    const QDate day = site.clock().now().date();
    auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    run("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator) VALUES "
        "('001', 'Front', '01', 9, 8, 0), ('002', 'Side', '02', 9, 8, 0)");
    run("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1), "
        "('1', '002', '00', 1, 1)");
    run("INSERT INTO Employee (ID, Name, DisableDate) VALUES ('00000001', 'x', ?), ('00000002', 'y', ?)",
        {date(1), date(-5)});
    run("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000002', '1')");
    QString err;
    // Card 2 was refused at both doors long ago; the operator keeps its
    // upload due at the side door (a change of its rights).
    for (const char* door : {"001", "002"}) ASSERT_TRUE(cr::deletionConfirmed(db, "00000002", door, &err));
    ASSERT_TRUE(cr::lookAtCardDates(db, day.addDays(1), &err)) << err.toStdString();
    ASSERT_EQ(cr::owedCount(db), 0);
    run("CREATE TABLE IF NOT EXISTS UploadDue (ID VARCHAR(50), DoorNo VARCHAR(10), HeldOlder INTEGER, Marked INTEGER)");
    run("INSERT INTO UploadDue (ID, DoorNo, HeldOlder) VALUES ('00000002', '002', 1)");

    // Card 1's last day, still to come at that look, is moved to before it.
    run("UPDATE Employee SET DisableDate = ? WHERE ID = '00000001'", {date(-1)});
    std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, day.addDays(2), &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->owedCards, QStringList{"00000001"});
    EXPECT_EQ(owedRows(), (QStringList{"00000001|001", "00000001|002"}));
    // The front door confirms: owed there no more, at that day's look or the next.
    ASSERT_TRUE(cr::deletionConfirmed(db, "00000001", "001", &err)) << err.toStdString();
    for (int d : {2, 3}) {
        look = cr::lookAtCardDates(db, day.addDays(d), &err);
        ASSERT_TRUE(look) << err.toStdString();
        EXPECT_TRUE(look->owedCards.isEmpty());
        EXPECT_EQ(owedRows(), QStringList{"00000001|002"});
        EXPECT_EQ(cr::dueCount(db), 1);
    }

    // Both cards valid again: each door that refuses one owes its upload by
    // itself; the side door's row for card 2 stays the operator's, and card
    // 1's deletion not confirmed there is the owed list's to settle.
    run("UPDATE Employee SET DisableDate = ?", {date(30)});
    look = cr::lookAtCardDates(db, day.addDays(4), &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->due, 2);
    EXPECT_EQ(rows("SELECT ID || '|' || DoorNo || '|' || COALESCE(HeldOlder, 0) FROM UploadDue ORDER BY 1"),
              (QStringList{"00000001|001|0", "00000002|001|0", "00000002|002|1"}));
    // Taken with a right, a card is refused there no more.
    ASSERT_TRUE(cr::uploadTaken(db, "00000002", "001", &err)) << err.toStdString();
    EXPECT_EQ(cr::refuses(db, "00000002", "001", &err), false);
    EXPECT_EQ(cr::refuses(db, "00000002", "002", &err), true);
}

// A last look dated after today is a clock that was wrong, now or then,
// and no one can tell which: the look does nothing and writes nothing, and
// while the rules hold to that day the lists take no card for valid or
// expired by the clock that went back. Once an operator says the clock is
// right, the look does what today asks, the cards a clock ahead took for
// expired included.
TEST_F(DatesLook, AClockBehindTheLastLookIsNotActedOnUntilAnOperatorSaysItIsRight) {
    const QDate last = site.clock().now().date();
    const QDate behind = last.addYears(-1).addDays(-1);
    auto date = [&](int days) { return last.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    frontDoor();
    // k valid from a month before the last look, old expired 100 days before it.
    run("INSERT INTO Employee (ID, Name, EnableDate, DisableDate) VALUES ('0000000k', 'k', ?, NULL), "
        "('000000old', 'o', NULL, ?)",
        {date(-30), date(-100)});
    run("INSERT INTO Encode (ID, TGNo) VALUES ('0000000k', '1'), ('000000old', '1')");
    QString err;
    ASSERT_TRUE(cr::lookAtCardDates(db, last, &err)) << err.toStdString();
    const QStringList owedAtLast{"000000old|001"};
    ASSERT_EQ(owedRows(), owedAtLast);

    std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, behind, &err);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->behind, last);
    EXPECT_EQ(cr::lastLookDay(db), last);
    EXPECT_EQ(owedRows(), owedAtLast);
    EXPECT_EQ(cr::dueCount(db), 0);
    // Read by the clock that went back, old may pass again: the owed list
    // would drop its deletion. Held to the last look's day, it keeps it.
    site.clock().setNow(QDateTime(behind, QTime(8, 0)));
    struct Held {
        explicit Held(const QDate& d) { cr::holdRuleDay(d); }
        ~Held() { cr::holdRuleDay(QDate()); }
    };
    {
        const Held held(last);
        EXPECT_EQ(cr::ruleDay(), last);
        const std::optional<QList<cr::Owed>> owed = cr::owed(db, &err);
        ASSERT_TRUE(owed) << err.toStdString();
        EXPECT_EQ(owed->size(), 1);
        EXPECT_EQ(owedRows(), owedAtLast);
        EXPECT_EQ(cr::barAt(db, "0000000k", "001", &err), cr::Bar::None);
    }

    // The operator says the clock is right: k is not valid yet, old is.
    look = cr::lookAtCardDates(db, behind, &err, {}, last);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_FALSE(look->behind.isValid());
    EXPECT_EQ(look->owedCards, QStringList{"0000000k"});
    EXPECT_EQ(look->due, 1);
    EXPECT_EQ(cr::lastLookDay(db), behind);
    const std::optional<QList<cr::DoorOfCard>> due = cr::dueUploads(db, &err);
    ASSERT_TRUE(due) << err.toStdString();
    ASSERT_EQ(due->size(), 1);
    EXPECT_EQ(due->at(0).card, "000000old");
}

// Another console whose clock passed midnight first looked at card dates
// for the next day; this clock still reads the day before, and holds no
// rule day. The lists stand for that look's day, every frame is decided on
// this clock's: a card the two days judge apart (its last day is today, its
// first day tomorrow) waits on its list, neither handed out nor dropped;
// one they judge alike is sent, or leaves its list, as before. Once this
// clock reaches that day, the waiting rows go.
TEST_F(DatesLook, RowsOfALookForALaterDayWaitForThisClockToReachIt) {
    const QDate today = site.clock().now().date();
    const QDate tomorrow = today.addDays(1);
    auto date = [&](const QDate& d) { return d.toString("yyyy-MM-dd") + " 00:00:00"; };
    frontDoor();
    run("INSERT INTO Employee (ID, Name, EnableDate, DisableDate) VALUES ('0000last', 'a', NULL, ?), "
        "('000first', 'b', ?, NULL), ('00000old', 'c', NULL, ?), ('000valid', 'd', NULL, NULL)",
        {date(today), date(tomorrow), date(today.addDays(-3))});
    run("INSERT INTO Encode (ID, TGNo) VALUES ('0000last', '1'), ('000first', '1'), ('00000old', '1'), "
        "('000valid', '1')");
    QString err;
    // The first-day card was refused at the door; today's look owes the old one.
    ASSERT_TRUE(cr::deletionConfirmed(db, "000first", "001", &err)) << err.toStdString();
    ASSERT_TRUE(cr::lookAtCardDates(db, today, &err)) << err.toStdString();
    ASSERT_EQ(owedRows(), QStringList{"00000old|001"});
    // Another console's look for tomorrow; another program lists the valid card.
    ASSERT_TRUE(cr::lookAtCardDates(db, tomorrow, &err)) << err.toStdString();
    run("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES ('000valid', '001')");
    ASSERT_EQ(owedRows(), (QStringList{"00000old|001", "0000last|001", "000valid|001"}));
    ASSERT_EQ(rows("SELECT ID || '|' || DoorNo FROM UploadDue ORDER BY 1"), QStringList{"000first|001"});
    ASSERT_EQ(cr::ruleDay(), today);

    auto owedNow = [&](QStringList* regained) {
        QList<cr::DoorOfCard> back;
        const std::optional<QList<cr::Owed>> o = cr::owed(db, &err, {}, QString(), &back);
        EXPECT_TRUE(o) << err.toStdString();
        QStringList out;
        for (const cr::Owed& r : o.value_or(QList<cr::Owed>{})) out << r.card + (r.waits ? "|waits" : "|goes");
        for (const cr::DoorOfCard& d : back) *regained << d.card;
        return out;
    };
    auto dueNow = [&](QStringList* waiting) {
        QList<cr::DoorOfCard> w;
        const std::optional<QList<cr::DoorOfCard>> d = cr::dueUploads(db, &err, true, nullptr, &w);
        EXPECT_TRUE(d) << err.toStdString();
        QStringList out;
        for (const cr::DoorOfCard& r : d.value_or(QList<cr::DoorOfCard>{})) out << r.card;
        for (const cr::DoorOfCard& r : w) *waiting << r.card;
        return out;
    };

    QStringList regained, waiting;
    EXPECT_EQ(owedNow(&regained), (QStringList{"00000old|goes", "0000last|waits"}));
    EXPECT_EQ(regained, QStringList{"000valid"});
    EXPECT_EQ(owedRows(), (QStringList{"00000old|001", "0000last|001"}));
    // The valid card's upload goes; the first-day card's waits.
    EXPECT_EQ(dueNow(&waiting), QStringList{"000valid"});
    EXPECT_EQ(waiting, QStringList{"000first"});
    ASSERT_TRUE(cr::uploadTaken(db, "000valid", "001", &err)) << err.toStdString();
    EXPECT_EQ(rows("SELECT ID || '|' || DoorNo FROM UploadDue ORDER BY 1"), QStringList{"000first|001"});

    site.clock().setNow(QDateTime(tomorrow, QTime(0, 0, 1)));
    regained.clear();
    waiting.clear();
    EXPECT_EQ(owedNow(&regained), (QStringList{"00000old|goes", "0000last|goes"}));
    EXPECT_TRUE(regained.isEmpty());
    EXPECT_EQ(dueNow(&waiting), QStringList{"000first"});
    EXPECT_TRUE(waiting.isEmpty());
}

// Two consoles on one site: B's clock is right, A's runs a day ahead (or
// reads its days in a zone ahead). A's look for tomorrow owes the deletion
// of the card whose last day is today and the upload of the one whose
// first day is tomorrow. B, asked, says its clock is right: only an answer
// about the site's day as it stands counts (the same answer again, or one
// about a day since moved on, changes nothing); then today is the site's
// day, confirmed at B, what a clock ahead sent is put back, and A, a day
// ahead, takes today rather than looking again, until B's next day's look
// (which keeps its confirmation) or its clock passes the days found ahead.
// An earlier release's look names no console and confirms nothing.
TEST_F(DatesLook, AClockAheadsLookIsUndoneOnlyOnAnOperatorsWordAndTheConfirmedDayHolds) {
    const QDate today = site.clock().now().date();
    const QDate tomorrow = today.addDays(1);
    auto date = [&](const QDate& d) { return d.toString("yyyy-MM-dd") + " 00:00:00"; };
    frontDoor();
    run("INSERT INTO Employee (ID, Name, EnableDate, DisableDate) VALUES ('0000last', 'a', NULL, ?), "
        "('000first', 'b', ?, NULL)",
        {date(today), date(tomorrow)});
    run("INSERT INTO Encode (ID, TGNo) VALUES ('0000last', '1'), ('000first', '1')");
    // An earlier release's look, the day before.
    run("CREATE TABLE IF NOT EXISTS DisableDateLook (LookedOn VARCHAR(10), Rule VARCHAR(20))");
    run("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')",
        {today.addDays(-1).toString(Qt::ISODate)});
    QString err;
    std::optional<cr::SiteDay> day = cr::readSiteDay(db, &err);
    ASSERT_TRUE(day) << err.toStdString();
    EXPECT_EQ(day->by.name(), cr::siteDayWord(cr::kWordAnotherConsole));
    EXPECT_FALSE(day->confirmed);

    const cr::LookConsole a{"desk-a", "Asia/Taipei"}, b{"DESK-B", "Europe/Dublin"}, c{"desk-c", "Europe/Dublin"};
    // The first-day card was refused at the door; B's look for today.
    ASSERT_TRUE(cr::deletionConfirmed(db, "000first", "001", &err)) << err.toStdString();
    ASSERT_TRUE(cr::lookAtCardDates(db, today, &err, {}, {}, b)) << err.toStdString();
    ASSERT_TRUE(cr::lookAtCardDates(db, tomorrow, &err, {}, {}, a)) << err.toStdString();
    ASSERT_EQ(owedRows(), QStringList{"0000last|001"});
    ASSERT_EQ(rows("SELECT ID || '|' || DoorNo FROM UploadDue ORDER BY 1"), QStringList{"000first|001"});
    // A sent both.
    ASSERT_TRUE(cr::deletionConfirmed(db, "0000last", "001", &err)) << err.toStdString();
    ASSERT_TRUE(cr::uploadTaken(db, "000first", "001", &err)) << err.toStdString();

    auto siteDay = [&] {
        const std::optional<cr::SiteDay> d = cr::readSiteDay(db, &err);
        EXPECT_TRUE(d) << err.toStdString();
        const cr::SiteDay s = d.value_or(cr::SiteDay{});
        return QStringList{s.day.toString(Qt::ISODate), s.by.host, s.by.zone, s.confirmed ? "confirmed" : "-",
                           s.aheadTo.toString(Qt::ISODate)}
            .join(' ');
    };
    const QString aheads = siteDay();
    EXPECT_EQ(aheads, tomorrow.toString(Qt::ISODate) + " desk-a Asia/Taipei - ");
    // B's look again, and B's word about a day that is not the site's: nothing.
    for (const QDate& told : {QDate(), tomorrow.addDays(1)}) {
        const std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, today, &err, {}, told, b);
        ASSERT_TRUE(look) << err.toStdString();
        EXPECT_EQ(look->stance, cr::DayStance::Behind);
        EXPECT_EQ(look->behind, tomorrow);
        EXPECT_EQ(look->site.by.host, "desk-a");
        EXPECT_EQ(siteDay(), aheads);
        EXPECT_EQ(cr::dueCount(db), 0);
    }
    // B's operator says B's clock is right against tomorrow.
    std::optional<cr::DatesLook> look = cr::lookAtCardDates(db, today, &err, {}, tomorrow, b);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->stance, cr::DayStance::Agrees);
    const QString confirmed =
        today.toString(Qt::ISODate) + " DESK-B Europe/Dublin confirmed " + tomorrow.toString(Qt::ISODate);
    EXPECT_EQ(siteDay(), confirmed);
    EXPECT_EQ(look->owedCards, QStringList{"000first"});
    EXPECT_EQ(owedRows(), QStringList{"000first|001"});
    EXPECT_EQ(rows("SELECT ID || '|' || DoorNo FROM UploadDue ORDER BY 1"), QStringList{"0000last|001"});
    // The same answer again, from B (in any letter case of its name) or C: today's look.
    for (const cr::LookConsole& again : {b, cr::LookConsole{"desk-b", "Europe/Dublin"}, c}) {
        look = cr::lookAtCardDates(db, today, &err, {}, tomorrow, again);
        ASSERT_TRUE(look) << err.toStdString();
        EXPECT_EQ(look->stance, cr::DayStance::Agrees);
        EXPECT_EQ(siteDay(), confirmed);
    }

    // A, a day ahead, looks again: it takes today, and writes nothing.
    site.clock().setNow(QDateTime(tomorrow, QTime(9, 0)));
    look = cr::lookAtCardDates(db, tomorrow, &err, {}, {}, a);
    ASSERT_TRUE(look) << err.toStdString();
    EXPECT_EQ(look->stance, cr::DayStance::Ahead);
    EXPECT_EQ(siteDay(), confirmed);
    // Its rules take today: what B owes the door waits there, neither sent
    // nor dropped.
    {
        cr::takeRuleDay(today, tomorrow);
        EXPECT_EQ(cr::ruleDay(), today);
        QList<cr::DoorOfCard> waits;
        const std::optional<QList<cr::DoorOfCard>> due = cr::dueUploads(db, &err, true, nullptr, &waits);
        ASSERT_TRUE(due) << err.toStdString();
        EXPECT_TRUE(due->isEmpty());
        ASSERT_EQ(waits.size(), 1);
        EXPECT_EQ(waits.first().card, "0000last");
        const std::optional<QList<cr::Owed>> owed = cr::owed(db, &err);
        ASSERT_TRUE(owed) << err.toStdString();
        ASSERT_EQ(owed->size(), 1);
        EXPECT_TRUE(owed->first().waits);
        cr::holdRuleDay(QDate());
        EXPECT_EQ(cr::ruleDay(), tomorrow);
    }
    EXPECT_EQ(rows("SELECT ID || '|' || DoorNo FROM UploadDue ORDER BY 1"), QStringList{"0000last|001"});
    EXPECT_EQ(owedRows(), QStringList{"000first|001"});

    // B's look for tomorrow keeps its confirmation, the days found ahead moved on with it.
    const std::optional<cr::DatesLook> next = cr::lookAtCardDates(db, tomorrow, &err, {}, {}, b);
    ASSERT_TRUE(next) << err.toStdString();
    EXPECT_EQ(siteDay(), tomorrow.toString(Qt::ISODate) + " DESK-B Europe/Dublin confirmed " +
                             tomorrow.addDays(1).toString(Qt::ISODate));
    const std::optional<cr::SiteDay> now = cr::readSiteDay(db, &err);
    ASSERT_TRUE(now) << err.toStdString();
    const struct {
        cr::LookConsole who;
        QDate clock;
        cr::DayStance stance;
    } judged[] = {
        {a, tomorrow.addDays(1), cr::DayStance::Ahead},    // still a day ahead
        {a, tomorrow.addDays(2), cr::DayStance::Agrees},   // past the days found ahead: a new day
        {cr::LookConsole{"DESK-B", "Asia/Taipei"}, tomorrow.addDays(1), cr::DayStance::Ahead},  // B's machine in another zone
        {b, tomorrow.addDays(1), cr::DayStance::Agrees},   // B's own next day
        {c, tomorrow, cr::DayStance::Agrees},
        {c, today, cr::DayStance::Behind},
    };
    for (const auto& j : judged)
        EXPECT_EQ(cr::stanceOf(*now, j.clock, j.who), j.stance) << j.who.host.toStdString() << " " << j.clock.toString(Qt::ISODate).toStdString();
    // A look by an earlier release after it: another console's, confirmed by nobody.
    run("DELETE FROM DisableDateLook");
    run("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')",
        {tomorrow.addDays(1).toString(Qt::ISODate)});
    EXPECT_EQ(siteDay(), tomorrow.addDays(1).toString(Qt::ISODate) + "   - ");
}

} // namespace
