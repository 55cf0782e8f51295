// The uploads due at the doors (a card whose rights changed where a
// controller holds it) go door by door as a driver sends its persons: each
// group's rights once at a door, and a controller that answers nothing gets
// one card's frames, not the whole list's; what it did not get stays due.
#include "gatemind/commands/dueuploads.h"
#include "gatemind/core/cardrights.h"
#include "tests/gatemind/commands/commandsfixture.h"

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
