// The uploads due at the doors (a card whose rights changed where a
// controller holds it) go door by door as a driver sends its persons: each
// group's rights once at a door, and a controller that answers nothing gets
// one card's frames, not the whole list's; what it did not get stays due.
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/carddeletion.h"
#include "gatemind/commands/dueuploads.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/cardrights.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <QSqlQuery>

using namespace cmdtest;
namespace cr = gm::cardrights;

namespace {

class DueUploadsTest : public CommandsTest {
protected:
    static inline const QStringList kCards = {"10000001", "10000002", "10000003"};

    // Three persons of group 1 with a right at both doors, held by neither
    // controller: a change of the group's zone there marks each due.
    void SetUp() override {
        CommandsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startSim({ctl("front", 9, "01"), ctl("side", 9, "02")}));
        useTcp();
        addSetupDoor("001", "01", 9, {{"Description", "Front door"}});
        addSetupDoor("002", "02", 9, {{"Description", "Side door"}});
        for (const QString& card : kCards) {
            exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, 'Ann', '1111')", {card});
            exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {card});
        }
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '001', '00', 1, 0, 1), "
             "('1', '002', '00', 1, 0, 1)");
        QString err;
        kva::db::Transaction tx(db());
        ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
        cr::Change change;
        ASSERT_TRUE(cr::trackChange(
            db(), kCards, kCards, [&] { return kva::db::exec(db(), "UPDATE TGSetting SET ZZ = '01'", {}, &err); },
            &change, &err))
            << err.toStdString();
        ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
        ASSERT_EQ(cr::dueCount(db(), true), 6);
    }

    // The cards whose person frames the controller received.
    QStringList cardsSentTo(const std::string& controller) const {
        QStringList out;
        for (const auto& f : framesOf(controller, "PM"))
            for (const QString& card : kCards)
                if (QString::fromStdString(f.body).contains(card) && !out.contains(card)) out << card;
        return out;
    }
};

} // namespace

TEST_F(DueUploadsTest, EachDoorGetsItsCardsOnceAndASilentOneOnlyTheFirst) {
    sim->setFaults("side", {.silent = true});
    int left = -1;
    run([&](gm::JobContext& ctx) { left = gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });

    // The front door: every card, and the group's rights once.
    EXPECT_EQ(sim->state("front").persons.size(), 3u);
    EXPECT_EQ(framesOf("front", "VM").size(), 1u);
    EXPECT_EQ(cardsSentTo("front"), kCards);
    // The side door: the first card's sends, nothing after them.
    QStringList tried;
    for (const gm::LogRow& row : obs.logRows())
        for (const QString& card : kCards)
            if (row.event.contains(card) && row.event.contains("Side door")) tried << card;
    EXPECT_EQ(tried, QStringList{kCards.first()});
    EXPECT_EQ(left, 3);
    EXPECT_EQ(cr::dueCount(db(), true), 3);
    int said = 0;
    for (const gm::LogRow& row : obs.logRows())
        said += row.result == cr::cardRightsWord(cr::kWordDueNotTried).arg(2) && row.failed;
    EXPECT_EQ(said, 1);

    // Once it answers, the next send gives it the three.
    sim->setFaults("side", {});
    run([&](gm::JobContext& ctx) { left = gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(sim->state("side").persons.size(), 3u);
    EXPECT_EQ(framesOf("side", "VM").size(), 1u);
    EXPECT_EQ(framesOf("front", "VM").size(), 1u);
}

// A controller whose model takes no person frame holds no persons: an
// upload due there is dropped when it comes to be sent, not kept for ever.
TEST_F(DueUploadsTest, AModelWithoutAPersonFrameOwesNoUpload) {
    addSetupDoor("003", "03", 7, {{"Description", "Gate"}});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '003', '00', 1, 0, 1)");
    QString err;
    kva::db::Transaction tx(db());
    ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
    ASSERT_TRUE(cr::trackChange(
        db(), kCards, kCards, [&] { return kva::db::exec(db(), "UPDATE TGSetting SET ZZ = '02'", {}, &err); }, nullptr,
        &err))
        << err.toStdString();
    ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
    ASSERT_EQ(cr::dueCount(db(), true), 9);
    int left = -1;
    run([&](gm::JobContext& ctx) { left = gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(sim->state("front").persons.size(), 3u);
    EXPECT_EQ(sim->state("side").persons.size(), 3u);
}

// A right a controller does not hold yet is due like a narrowed one, held
// on other terms: a door the card gained, a new card number. The uploads of
// an enable day alone leave it; what the console sends by itself (the day's
// look, a door answering again) takes it to the door, whatever the operator
// answered.
TEST_F(DueUploadsTest, ARightGainedIsDueLikeANarrowedOne) {
    const QString card = kCards.first(), renamed = "10000009";
    const struct {
        const char* what;
        QString before, after;
        const char* write;        // the change, on a site where the card passes the front door only
        QStringList due;          // "card|door", HeldOlder 1 each
    } cases[] = {
        {"a door gained", card, card,
         "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '002', '01', 1, 0, 1)",
         {card + "|002"}},
        {"a new card number", card, renamed,
         "UPDATE Employee SET ID = '10000009' WHERE ID = '10000001'; UPDATE Encode SET ID = '10000009' WHERE ID = "
         "'10000001'",
         {renamed + "|001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM UploadDue");
        exec("DELETE FROM TGSetting WHERE DoorNo = '002'");
        exec("DELETE FROM Employee WHERE ID = ?", {renamed});
        exec("DELETE FROM Encode WHERE ID = ?", {renamed});
        exec("INSERT OR IGNORE INTO Employee (ID, Name, \"Password\") VALUES (?, 'Ann', '1111')", {card});
        exec("INSERT INTO Encode (ID, TGNo) SELECT ?, '1' WHERE NOT EXISTS (SELECT 1 FROM Encode WHERE ID = ?)",
             {card, card});
        QString err;
        kva::db::Transaction tx(db());
        ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
        ASSERT_TRUE(cr::trackChange(
            db(), {c.before}, {c.after},
            [&] {
                for (const QString& sql : QString::fromLatin1(c.write).split("; "))
                    if (!kva::db::exec(db(), sql, {}, &err)) return false;
                return true;
            },
            nullptr, &err, c.before == c.after ? QHash<QString, QString>() : QHash<QString, QString>{{c.before, c.after}}))
            << err.toStdString();
        ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
        QStringList due;
        QSqlQuery q(db());
        ASSERT_TRUE(kva::db::exec(q, "SELECT ID, DoorNo FROM UploadDue WHERE HeldOlder = 1 ORDER BY ID, DoorNo", {}, &err));
        while (q.next()) due << q.value(0).toString() + "|" + q.value(1).toString();
        q.finish();
        EXPECT_EQ(due, c.due);

        run([&](gm::JobContext& ctx) { gm::ViewJobs::UploadDueCards(ctx); });
        EXPECT_EQ(cr::dueCount(db()), int(c.due.size()));
        auto held = [&](const QString& row) {
            const QStringList cardDoor = row.split('|');
            return sim->state(cardDoor[1] == "001" ? "front" : "side").persons.count(cardDoor[0].toStdString()) > 0;
        };
        for (const QString& row : c.due) EXPECT_FALSE(held(row)) << row.toStdString();
        run([&](gm::JobContext& ctx) { gm::ViewJobs::SendDueByThemselves(ctx); });
        EXPECT_EQ(cr::dueCount(db()), 0);
        for (const QString& row : c.due) EXPECT_TRUE(held(row)) << row.toStdString();
    }
}

// A card a door confirmed it refuses goes there with a right, to the
// front door's controller and then, made a lift, the side door's. The door
// counts as refusing it no more from the frame on: while its controller
// holds the card and the answer is still on its way (a console killed now
// would store nothing more), a later look that finds the card barred owes
// its deletion there.
TEST_F(DueUploadsTest, ADoorTakingTheCardNoLongerCountsAsRefusingItBeforeItAnswers) {
    const QString card = kCards.first();
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
    exec("DELETE FROM UploadDue WHERE ID <> ?", {card});
    exec("DELETE FROM UploadDue WHERE DoorNo = '002'");
    const struct {
        const char* doorNo;
        std::string controller;
    } doors[] = {{"001", "front"}, {"002", "side"}};
    for (const auto& d : doors) {
        SCOPED_TRACE(d.doorNo);
        if (d.controller == "side") {
            exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
            exec("UPDATE TGSetting SET EID = '03' WHERE DoorNo = '002'");
            exec("INSERT INTO UploadDue (ID, DoorNo) VALUES (?, '002')", {card});
        }
        QString err;
        ASSERT_TRUE(cr::deletionConfirmed(db(), card, d.doorNo, &err)) << err.toStdString();
        ASSERT_EQ(cr::refuses(db(), card, d.doorNo, &err), true);
        sim->setFaults(d.controller, {.delayMs = 600});
        auto rowsOfCard = [&] {
            int n = 0;
            for (const gm::LogRow& row : obs.logRows()) n += row.event.contains(card) && row.doorNo == d.doorNo;
            return n;
        };
        const int rowsBefore = rowsOfCard();
        const quint64 job =
            link->submit("due", [](gm::JobContext& ctx) { gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });
        ASSERT_NE(job, 0u);
        ASSERT_TRUE(kva::test::waitUntil(
            [&] { return sim->state(d.controller).persons.count(card.toStdString()) > 0; }));
        const bool answered = rowsOfCard() > rowsBefore;
        EXPECT_EQ(cr::refuses(db(), card, d.doorNo, &err), false) << err.toStdString();
        ASSERT_TRUE(link->waitFor(job, kva::test::longEnough()));
        EXPECT_FALSE(answered);
        EXPECT_EQ(cr::refuses(db(), card, d.doorNo, &err), false);
    }
}

// A change saved while a send is under way marks its rows again, also rows
// another console's send settled meanwhile and the change adds anew: the
// rows the send read before go only where nothing marked them since, so a
// card whose terms changed after its frame left stays due.
TEST_F(DueUploadsTest, ARowMarkedAgainDuringASendStaysDue) {
    for (const bool settledElsewhere : {false, true}) {
        SCOPED_TRACE(settledElsewhere ? "settled by another console, then added anew" : "marked again");
        QString err;
        if (settledElsewhere) {
            // Every row due anew, as the fixture made them.
            ASSERT_TRUE(kva::db::exec(db(), "DELETE FROM UploadDue", {}, &err));
            kva::db::Transaction tx(db());
            ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
            ASSERT_TRUE(cr::trackChange(
                db(), kCards, kCards,
                [&] { return kva::db::exec(db(), "UPDATE TGSetting SET ZZ = '01' WHERE DoorNo = '001'", {}, &err); },
                nullptr, &err))
                << err.toStdString();
            ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
        }
        QHash<QString, qint64> marks;
        const std::optional<QList<cr::DoorOfCard>> rows = cr::dueUploads(db(), &err, true, &marks);
        ASSERT_TRUE(rows) << err.toStdString();
        ASSERT_GE(rows->size(), int(kCards.size()));
        {
            cr::DueSettling settling(db());
            settling.expect(*rows, marks);
            for (const cr::DoorOfCard& d : *rows) {
                ASSERT_TRUE(cr::uploadTaken(db(), d.card, d.doorNo, &err)) << err.toStdString();
                // After the first card's frames, the front door's zone changes again.
                if (&d != &rows->first()) continue;
                if (settledElsewhere) {
                    ASSERT_TRUE(kva::db::exec(db(), "DELETE FROM UploadDue", {}, &err));
                }
                kva::db::Transaction tx(db());
                ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
                ASSERT_TRUE(cr::trackChange(
                    db(), kCards, kCards,
                    [&] {
                        return kva::db::exec(db(), "UPDATE TGSetting SET ZZ = ? WHERE DoorNo = '001'",
                                             {settledElsewhere ? "03" : "02"}, &err);
                    },
                    nullptr, &err))
                    << err.toStdString();
                ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
            }
        }
        QStringList due;
        QSqlQuery q(db());
        ASSERT_TRUE(kva::db::exec(q, "SELECT ID, DoorNo FROM UploadDue ORDER BY DoorNo, ID", {}, &err));
        while (q.next()) due << q.value(0).toString() + "|" + q.value(1).toString();
        QStringList front;
        for (const QString& card : kCards) front << card + "|001";
        EXPECT_EQ(due, front);
    }
}

// The deletions the console sends by itself: those the day's look owes for
// a card whose disable date passed, a barred card's deletion that did not
// arrive (its date passed after the look, another program wrote it), and
// one an operator did not send at once ("No" leaves it to the console, not
// to nobody). A controller that answers confirms each; a silent one gets
// the first card's frames only, the rest waiting for it as tried (one row
// says how many), and takes them once it answers.
TEST_F(DueUploadsTest, DeletionsGoByThemselvesWhateverTheOperatorAnswered) {
    run([&](gm::JobContext& ctx) { gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });
    ASSERT_EQ(sim->state("front").persons.size(), 3u);
    ASSERT_EQ(sim->state("side").persons.size(), 3u);
    const QString kept = kCards[0], looked = kCards[1], refused = kCards[2];
    QString err;
    // The operator deletes the first card's person and keeps its deletions.
    {
        kva::db::Transaction tx(db());
        ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
        ASSERT_TRUE(cr::trackChange(
            db(), {kept}, {kept},
            [&] {
                return kva::db::exec(db(), "DELETE FROM Employee WHERE ID = ?", {kept}, &err) &&
                       kva::db::exec(db(), "DELETE FROM Encode WHERE ID = ?", {kept}, &err);
            },
            nullptr, &err))
            << err.toStdString();
        ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
    }
    // The second's last day was yesterday: the look owes it at both doors.
    const QDate today = site.clock().now().date();
    const QString yesterday = today.addDays(-1).toString("yyyy-MM-dd");
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {yesterday, looked});
    ASSERT_TRUE(cr::lookAtCardDates(db(), today, &err)) << err.toStdString();
    ASSERT_EQ(cr::owedCounts(db()), (cr::OwedCounts{0, 4}));
    // The third's written after the look; an upload sends its deletion, and
    // the side door is silent.
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {yesterday, refused});
    sim->setFaults("side", {.silent = true});
    gm::LinkSession::setFakeSettle({40, 4, 3000});  // a silent frame costs a short real wait only
    run([&](gm::JobContext& ctx) {
        const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
        for (const char* doorNo : {"001", "002"})
            gm::ViewJobs::EncodeCardsAt(ctx, doorNo, gm::Module1::GetSocketIndex(ctx, "127.0.0.1"), {refused}, env);
    });
    EXPECT_EQ(cr::owedCounts(db()), (cr::OwedCounts{1, 4}));

    obs.clear();
    int left = -1;
    run([&](gm::JobContext& ctx) { left = gm::ViewJobs::SendDueDeletions(ctx); });
    EXPECT_EQ(left, 3);
    auto held = [&](const char* controller) {
        QStringList out;
        for (const QString& card : kCards)
            if (sim->state(controller).persons.count(card.toStdString())) out << card;
        return out;
    };
    EXPECT_EQ(held("front"), QStringList{});
    EXPECT_EQ(held("side"), kCards);
    QStringList tried;
    int said = 0;
    for (const gm::LogRow& row : obs.logRows()) {
        for (const QString& card : kCards)
            if (row.event.contains(card) && row.event.contains("Side door")) tried << card;
        said += row.result == cr::cardRightsWord(cr::kWordDeletionsNotTried).arg(2) && row.failed;
    }
    EXPECT_EQ(tried, QStringList{kept});
    EXPECT_EQ(said, 1);
    EXPECT_EQ(cr::owedCounts(db()), (cr::OwedCounts{3, 0}));

    sim->setFaults("side", {});
    run([&](gm::JobContext& ctx) { left = gm::ViewJobs::SendDueDeletions(ctx); });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(held("side"), QStringList{});
    EXPECT_EQ(held("front"), QStringList{});
    EXPECT_EQ(cr::owedCounts(db()), (cr::OwedCounts{0, 0}));
}

// A card whose last day is today, held at both doors; another console's
// look for tomorrow owes its deletion there. The operator's send of the
// owed deletions, today, sends neither and names both as waiting for
// their day; they stay owed, and go by themselves once the clock reaches
// it.
TEST_F(DueUploadsTest, ADeletionOwedForALaterDayWaitsAtTheOperatorsSendToo) {
    run([&](gm::JobContext& ctx) { gm::ViewJobs::UploadDueCards(ctx, {}, {}, true); });
    const QString card = kCards[1];
    const QDate today = site.clock().now().date();
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {today.toString("yyyy-MM-dd"), card});
    QString err;
    ASSERT_TRUE(cr::lookAtCardDates(db(), today.addDays(1), &err)) << err.toStdString();
    ASSERT_EQ(cr::owedCounts(db()), (cr::OwedCounts{0, 2}));
    auto heldAt = [&](const char* controller) { return sim->state(controller).persons.count(card.toStdString()) > 0; };

    obs.clear();
    run([&](gm::JobContext& ctx) { gm::ViewJobs::SendOwedDeletions(ctx); });
    EXPECT_TRUE(heldAt("front"));
    EXPECT_TRUE(heldAt("side"));
    int waits = 0;
    for (const gm::LogRow& row : obs.logRows())
        waits += row.event.contains(card) && row.result == gm::ViewJobs::deletionWord(gm::ViewJobs::kWordWaitsForItsDay);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(cr::owedCounts(db()), (cr::OwedCounts{0, 2}));

    site.clock().setNow(QDateTime(today.addDays(1), QTime(0, 0, 5)));
    run([&](gm::JobContext& ctx) { gm::ViewJobs::SendDueByThemselves(ctx); });
    EXPECT_FALSE(heldAt("front"));
    EXPECT_FALSE(heldAt("side"));
    EXPECT_EQ(cr::owedCounts(db()), (cr::OwedCounts{0, 0}));
}

namespace {

// A side door whose controller answers every frame 3.0 s late, the
// console waiting 2.8 s for each: three cards it holds are past their last
// day, three valid ones are due there. One card's frame it neither takes
// nor answers.
class LateAcknowledgementTest : public CommandsTest {
protected:
    static inline const QStringList kExpired = {"20000001", "20000002", "20000003"};
    static inline const QStringList kValid = {"20000011", "20000012", "20000013"};

    void SetUp() override {
        CommandsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startSim({ctl("side", 9, "02")}, 0, true));
        useTcp();
        // The answers come on the console's clock: a wait costs little real time.
        gm::LinkSession::setFakeSettle({40, 4, 3000});
        addSetupDoor("002", "02", 9, {{"Description", "Side door"}, {"UploadTimeOut", 2800}});
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1) VALUES ('1', '002', '00', 1, 0, 1)");
        for (const QString& card : kExpired + kValid)
            exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, 'Ann', '1111')", {card});
        for (const QString& card : kExpired) exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {card});
        // The controller holds the expired ones from before their last day.
        run([&](gm::JobContext& ctx) {
            gm::ViewJobs::EncodeCardsAt(ctx, "002", gm::Module1::GetSocketIndex(ctx, "127.0.0.1"), kExpired,
                                        gm::ViewJobs::PersonEnv::fromSettings());
        });
        for (const QString& card : kExpired) ASSERT_TRUE(held(card)) << card.toStdString();
        const QDate today = site.clock().now().date();
        for (const QString& card : kExpired)
            exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {today.addDays(-1).toString("yyyy-MM-dd"), card});
        QString err;
        ASSERT_TRUE(cr::lookAtCardDates(db(), today, &err)) << err.toStdString();
        ASSERT_EQ(cr::owedCounts(db()).total(), 3);
    }

    bool held(const QString& card) const { return sim->state("side").persons.count(card.toStdString()) > 0; }
    bool listed(const char* table, const QString& card) const {
        return scalar(QString("SELECT COUNT(*) FROM \"%1\" WHERE ID = ? AND DoorNo = '002'").arg(table), {card}) > 0;
    }
    // What the database says the door holds is what it holds: a deletion
    // no longer owed was taken, and so was an upload no longer due.
    void expectRecordsTrue(const char* when) const {
        SCOPED_TRACE(when);
        for (const QString& card : kExpired)
            EXPECT_TRUE(listed("DelCode_Temp", card) || !held(card)) << card.toStdString() << " recorded refused";
        for (const QString& card : kValid)
            EXPECT_TRUE(scalar("SELECT COUNT(*) FROM Encode WHERE ID = ?", {card}) == 0 || listed("UploadDue", card) ||
                        held(card))
                << card.toStdString() << " recorded taken";
    }
    void sendByThemselves() {
        run([&](gm::JobContext& ctx) { gm::ViewJobs::SendDueByThemselves(ctx); });
    }
};

} // namespace

// Each acknowledgement is read as the frame's it answers, never as the next
// card's: the dropped deletion stays owed and the dropped upload due, and
// the next send, the controller taking everything (still late), leaves no
// expired card at the door and every valid one.
TEST_F(LateAcknowledgementTest, ALateAcknowledgementIsNeverTheNextCards) {
    const struct {
        const char* what;
        bool deletion;  // else an upload
        QStringList cards;
    } phases[] = {{"a deletion dropped", true, kExpired}, {"an upload dropped", false, kValid}};
    for (const auto& p : phases) {
        SCOPED_TRACE(p.what);
        if (!p.deletion) {
            // The valid cards join the group (the form's change, "No" to
            // sending now).
            QString err;
            kva::db::Transaction tx(db());
            ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
            ASSERT_TRUE(cr::trackChange(
                db(), kValid, kValid,
                [&] {
                    for (const QString& card : kValid)
                        if (!kva::db::exec(db(), "INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {card}, &err))
                            return false;
                    return true;
                },
                nullptr, &err))
                << err.toStdString();
            ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
            ASSERT_EQ(cr::dueCount(db(), true), 3);
        }
        // The second card's frame goes unanswered and is not acted on.
        ASSERT_TRUE(sim->setFaults("side", {.ignoreBodyFrom = p.cards[1].toStdString(), .delayMs = 3000}));
        sendByThemselves();
        EXPECT_EQ(held(p.cards[0]), !p.deletion);
        EXPECT_EQ(held(p.cards[1]), p.deletion);
        EXPECT_TRUE(listed(p.deletion ? "DelCode_Temp" : "UploadDue", p.cards[1]));
        expectRecordsTrue(p.what);
    }

    ASSERT_TRUE(sim->setFaults("side", {.delayMs = 3000}));
    sendByThemselves();
    for (const QString& card : kExpired) EXPECT_FALSE(held(card)) << card.toStdString();
    for (const QString& card : kValid) EXPECT_TRUE(held(card)) << card.toStdString();
    EXPECT_EQ(cr::owedCounts(db()).total(), 0);
    EXPECT_EQ(cr::dueCount(db()), 0);
}
