// Each card's counting Encode row, as the lists that name a card under its
// group read it: numbers as numbers, any other text after them, a card
// number in any letter case one card, a duplicate row once, and a site with
// many such cards read in one statement.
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

} // namespace
