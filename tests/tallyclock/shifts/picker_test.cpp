// The employee picker's rules (geometry, colours, the press, move, release
// and click sequence) and its fill on a real site through a department
// filter; what a pick writes is handed in.
#include "common/picker.h"
#include "common/schema.h"
#include "common/ui/employeepicker.h"
#include "platform/db.h"
#include "tests/support/testsite.h"
#include "tests/tallyclock/tcfixture.h"

#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using kva::picker::Action;
using kva::picker::State;

TEST(PickerRules, FiveToARowAndAColourPerState) {
    // Rows are n / 5 + 1 in whole numbers and columns stop at five: 11 people give 11 / 5 + 1 = 3
    // rows of 5, while 3 people give one row of 3.
    EXPECT_EQ(kva::picker::geometry(3), (kva::picker::Geometry{1, 3}));
    EXPECT_EQ(kva::picker::geometry(5), (kva::picker::Geometry{2, 5}));  // one full row, one empty
    EXPECT_EQ(kva::picker::geometry(11), (kva::picker::Geometry{3, 5}));
    EXPECT_EQ(kva::picker::colourOf(State::Free), 0xFF0000u);
    EXPECT_EQ(kva::picker::colourOf(State::Assigned), 0x00C000u);
    EXPECT_EQ(kva::picker::colourOf(State::Other), 0xC0C0C0u);
    EXPECT_EQ(kva::picker::colourOf(State::Missing), 0u);
}

TEST(PickerRules, APressWithMovementPaintsByTheLegendAndItsClickDoesNothing) {
    // Each step: 'p' press, 'm' move over a cell in `state`, 'r' release with
    // its click on a cell in `state`; the action the step gives.
    struct Step {
        char kind;
        State state;
        Action action;
    };
    const struct {
        const char* name;
        // True makes a drag assign, false makes it free. The second case shows that a plain click
        // ignores this and toggles by the cell's own state.
        bool selectMode;
        std::vector<Step> steps;
    } cases[] = {
        {"click toggles a free cell", true, {{'p', State::Free, Action::None}, {'r', State::Free, Action::Assign}}},
        {"click toggles an assigned cell even while a drag would assign", true,
         {{'p', State::Free, Action::None}, {'r', State::Assigned, Action::Free}}},
        {"click on silver or black does nothing", true,
         {{'p', State::Other, Action::None}, {'r', State::Other, Action::None},
          {'p', State::Missing, Action::None}, {'r', State::Missing, Action::None}}},
        {"a drag assigns free cells only", true,
         {{'p', State::Free, Action::None}, {'m', State::Free, Action::Assign}, {'m', State::Assigned, Action::None},
          {'m', State::Other, Action::None}, {'r', State::Free, Action::None}}},
        {"a drag in the red mode frees assigned cells only", false,
         {{'p', State::Free, Action::None}, {'m', State::Assigned, Action::Free}, {'m', State::Free, Action::None},
          {'r', State::Assigned, Action::None}}},
        {"the click after a drag does nothing, the next one toggles", true,
         {{'p', State::Free, Action::None}, {'m', State::Assigned, Action::None}, {'r', State::Free, Action::None},
          {'p', State::Free, Action::None}, {'r', State::Free, Action::Assign}}},
        {"a move without a press does nothing", true, {{'m', State::Free, Action::None}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One gesture serves all steps of a case, because what a step gives depends on the press
        // and moves before it. A new one per case keeps a drag from leaking into the next.
        kva::picker::Gesture g;
        g.selectMode = c.selectMode;
        for (const Step& s : c.steps) {
            Action got = Action::None;
            if (s.kind == 'p') g.press();
            else if (s.kind == 'm') got = g.move(s.state);
            else {
                // The release comes before the click, so the gesture has to remember past the
                // release that the pointer moved. Otherwise the click ending a drag would toggle
                // the cell it ended on.
                g.release();
                got = g.click(s.state);
            }
            // Compared as ints so that a failure prints plain numbers; the step's letter tells
            // which kind of step went wrong.
            EXPECT_EQ(int(got), int(s.action)) << s.kind;
        }
    }
}

// A real site database with a pick target that stores nothing: states come from a map and writes
// go to a list. The lambdas capture the fixture, so a picker must not outlive it; the tests keep
// theirs as locals.
class PickerSite : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // The tables must exist before a test inserts employees. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
        // A card that is not in the map counts as Free, so a test enters just the cards that
        // differ.
        target.stateOf = [this](const QString&, const QString& card) { return states.value(card, State::Free); };
        // The call is logged before its result is decided, so the refused write for 0003 shows up
        // in the list too.
        target.write = [this](const QString& tag, const QString& card, bool assign, QString*) {
            writes << QString("%1 %2 %3").arg(assign ? "assign" : "free", card, tag);
            return card != "0003";  // the third employee's write never lands
        };
        target.failed = [this](const QString& e) { failures << e; };
    }
    // Cards run 0001, 0002 and so on, with odd numbers in Sales and even ones in Lab.
    void add(int n) {
        for (int i = 1; i <= n; ++i)
            tc::test::exec("INSERT INTO Employee (ID, Name, Department) VALUES (?, ?, ?)",
                           {QString("%1").arg(i, 4, 10, QChar('0')), QString("N%1").arg(i), i % 2 ? "Sales" : "Lab"});
    }
    kva::test::TestSite site;
    kva::PickTarget target;
    QMap<QString, State> states;
    QStringList writes, failures;
};

TEST_F(PickerSite, TheFillFollowsTheFilterAndTheGridTakesFiveToARow) {
    for (int n : {3, 5, 11}) {
        // Emptied for each count, since add() starts again at 0001.
        tc::test::exec("DELETE FROM Employee");
        add(n);
        kva::frmEmployeePicker p(target);
        p.LoadPerson("Night", kva::departmentFilter({}, "(none)"));
        const kva::picker::Geometry g = kva::picker::geometry(n);
        EXPECT_EQ(p.MSHFlexGrid2->rowCount(), g.rows) << n;
        EXPECT_EQ(p.MSHFlexGrid2->columnCount(), g.cols) << n;
        // The last person's place follows from five to a row: for n = 11 that is row 10 / 5 = 2,
        // column 10 % 5 = 0, holding card 0011.
        EXPECT_EQ(p.cardAt((n - 1) / 5, (n - 1) % 5), QString("%1").arg(n, 4, 10, QChar('0')));
    }
    // A Null name shows as empty; the card number is the cell's own data.
    tc::test::exec("DELETE FROM Employee");
    // The two ways of having no department, Null and empty text, are both here, and a name with a
    // comma in it.
    tc::test::exec("INSERT INTO Employee (ID, Name, Department) VALUES ('0001', 'Ann, Jr', 'Sales'),"
                   " ('0002', NULL, NULL), ('0003', 'Cy', ''), ('0004', 'Di', 'Lab')");
    states["0001"] = State::Assigned;
    // No tick at all means the whole staff, "(none)" finds both the Null and the empty department,
    // and it can be combined with a named one.
    const struct {
        QStringList ticked;
        QStringList cards;
    } cases[] = {
        {{}, {"0001", "0002", "0003", "0004"}},
        {{"(none)"}, {"0002", "0003"}},
        {{"Sales", "(none)"}, {"0001", "0002", "0003"}},
    };
    for (const auto& c : cases) {
        kva::frmEmployeePicker p(target);
        // Chosen before the fill, so that the cells come in card order. The Null name would
        // otherwise affect where its cell stands.
        p.OpbyID->setChecked(true);
        p.LoadPerson("Night", kva::departmentFilter(c.ticked, "(none)"));
        QStringList cards;
        // With fewer than five people the grid has one row and as many columns as people, so this
        // list would also show a person too many.
        for (int k = 0; k < p.MSHFlexGrid2->columnCount(); ++k) cards << p.cardAt(0, k);
        EXPECT_EQ(cards, c.cards) << qPrintable(c.ticked.join(","));
    }
    kva::frmEmployeePicker p(target);
    p.OpbyID->setChecked(true);
    p.LoadPerson("Night", kva::departmentFilter({}, "(none)"));
    // The comma in the name shows why the card is not to be cut out of the text: what follows the
    // first comma here is " Jr , 0001".
    EXPECT_EQ(p.MSHFlexGrid2->item(0, 0)->text(), "Ann, Jr , 0001");
    EXPECT_EQ(p.MSHFlexGrid2->item(0, 1)->text(), " , 0002");
    EXPECT_EQ(p.MSHFlexGrid2->item(0, 0)->background().color(), QColor(0x00, 0xC0, 0x00));
    EXPECT_EQ(p.MSHFlexGrid2->item(0, 1)->background().color(), QColor(0xFF, 0x00, 0x00));

    // A click writes first and recolours only a write that landed.
    p.MSHFlexGrid2->setCurrentCell(0, 0);
    // The card is Assigned, so the click asks for a free. The next one, on 0003, asks for an
    // assign that the target refuses.
    p.clickCurrent();
    p.MSHFlexGrid2->setCurrentCell(0, 2);
    p.clickCurrent();
    EXPECT_EQ(writes, (QStringList{"free 0001 Night", "assign 0003 Night"}));
    // The map still says Assigned for 0001, so this state can only come from the cell as the click
    // left it.
    EXPECT_EQ(p.stateAt(0, 0), State::Free);
    EXPECT_EQ(p.stateAt(0, 2), State::Free);  // its write failed
    // A drag past the last column works on the last one.
    writes.clear();
    // Without the press the move would do nothing. Column 9 is then held to 3, the last of four,
    // where 0004 is still Free and gets assigned.
    p.gesture.press();
    p.moveTo(0, 9);
    EXPECT_EQ(p.MSHFlexGrid2->currentColumn(), 3);
    EXPECT_EQ(writes, QStringList{"assign 0004 Night"});
}

} // namespace
