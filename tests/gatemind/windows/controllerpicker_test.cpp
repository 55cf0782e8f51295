// The controller picker: where each controller's cell sits, which
// controllers a word lets the operator pick, and the window on a site
// database: picks, Select All, OK marking the shared collection and handing
// the word to the command window, and every way out.
#include "common/schema.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/link/controllers.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/controllerpicker.h"
#include "gatemind/windows/frmselectadr.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gm::picker;
using gm::frmSelectAdr;

namespace {

TEST(PickerRules, CellOfEachControllerAndGridShape) {
    const std::pair<int, Place> places[] = {{1, {0, 0}}, {5, {0, 4}}, {6, {1, 0}}, {12, {2, 1}}, {999, {199, 3}}};
    for (const auto& [n, p] : places) EXPECT_EQ(placeOf(n), p) << n;

    struct Shape {
        int count, rows, cols;
    };
    // A multiple of five leaves an empty last row; no controller keeps the
    // grid's design shape.
    const Shape shapes[] = {{0, 2, 2}, {1, 1, 1}, {4, 1, 4}, {5, 2, 5}, {6, 2, 5}, {10, 3, 5}, {11, 3, 5}};
    for (const Shape& s : shapes) {
        QList<Row> rows(s.count);
        for (int i = 0; i < s.count; ++i) rows[i].description = QString("d%1").arg(i + 1);
        Cells cells;
        cells.fill(rows, "SetupAll");
        EXPECT_EQ(cells.rowCount(), s.rows) << s.count;
        EXPECT_EQ(cells.colCount(), s.cols) << s.count;
        for (int n = 1; n <= s.count; ++n) {
            const Place p = placeOf(n);
            EXPECT_EQ(cells.controllerAt(p.row, p.col), n);
            EXPECT_EQ(cells.text(p.row, p.col), QString("d%1").arg(n));
        }
        // The cells after the last controller hold none.
        if (s.count > 0)
            for (int n = s.count + 1; n <= s.rows * 5; ++n) {
                const Place p = placeOf(n);
                EXPECT_EQ(cells.controllerAt(p.row, p.col), 0) << n;
                EXPECT_EQ(cells.state(p.row, p.col), Cell::Empty) << n;
            }
    }
}

TEST(PickerRules, WhichControllersMayBePicked) {
    struct Case {
        const char* word;
        int type;
        const char* isElevator;
        bool available;
    };
    const Case cases[] = {
        {"SetupAll", 11, "0", true},        {"OpenDoorAll", 11, "0", true},
        {"TimeAll", 11, "1", false},        {"UploadElevator", 11, "1", false},
        {"GetTime", 11, "", false},         {"EncodeAll", 9, "0", true},
        {"UploadElevator", 9, "0", false},  {"UploadElevator", 9, "False", false},
        {"UploadElevator", 9, "1", true},   {"UploadElevator", 9, "True", true},
        {"UploadElevator", 9, "", true},    // not stored: may be picked
        {"uploadelevator", 9, "0", true},   // words are exact
        {"TimeAll", 3, "0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(available(c.word, c.type, c.isElevator), c.available) << c.word << " " << c.type << " "
                                                                         << c.isElevator;
}

// Nothing starts picked, except the one controller a word may go to: the
// operator still sees it and confirms it with OK.
TEST(PickerRules, TheOnlyControllerThatMayBePickedStartsPicked) {
    struct Case {
        const char* word;
        QList<int> types;
        const char* states;
    };
    const Case cases[] = {
        {"TimeAll", {9}, "G"},          {"TimeAll", {9, 9}, "RR"},   {"TimeAll", {11, 9}, "-G"},
        {"SetupAll", {11}, "G"},        {"TimeAll", {11}, "-"},      {"TimeAll", {}, ""},
        {"TimeAll", {9, 11, 9}, "R-R"},
    };
    for (const Case& c : cases) {
        QList<Row> rows;
        for (int type : c.types) rows << Row{"", "", "", type, "1"};
        Cells cells;
        cells.fill(rows, c.word);
        QString got;
        for (int n = 1; n <= cells.count(); ++n)
            got += cells.stateOf(n) == Cell::Chosen ? 'G' : cells.stateOf(n) == Cell::NotChosen ? 'R' : '-';
        EXPECT_EQ(got, c.states) << c.word << " " << c.types.size();
    }
}

class PickerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
        gm::setCommandWindowOpener([this](const QString& word, const QString& door, QWidget*) {
            opened << word + "@" + door;
            for (const gm::Controller& c : gm::PickedControllers())
                if (c.Use) usedAtOpening << c.KeyName;
        });
        // Doors 001..006: Nulls in every column but the number (the
        // console's reader type, 1, stands in for the model), a model 11, a
        // non-elevator, an elevator, one whose elevator flag is not stored
        // and another non-elevator.
        addDoor("001", QVariant(), QVariant(), QVariant(), QVariant());
        addDoor("002", "Gate", "127.0.0.2", 11, 0);
        addDoor("003", "Store", "127.0.0.3", 9, 0);
        addDoor("004", "Lift", "127.0.0.4", 9, 1);
        addDoor("005", "Hall", "127.0.0.5", 9, QVariant());
        addDoor("006", "Dock", "127.0.0.6", 8, 0);
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        gm::setCommandWindowOpener({});
        gm::PickedControllers().Clear();
    }
    void addDoor(const QString& doorNo, const QVariant& description, const QVariant& ip, const QVariant& type,
                 const QVariant& elevator) {
        QString err;
        ASSERT_TRUE(kva::db::exec(kva::db::connection(),
                                  "INSERT INTO Door (DoorNo, Description, IPphone, ReaderType, IsElevator, Address)"
                                  " VALUES (?, ?, ?, ?, ?, '01')",
                                  {doorNo, description, ip, type, elevator}, &err))
            << err.toStdString();
    }
    static QString states(const frmSelectAdr& p) {
        QString out;
        for (int n = 1; n <= p.cells().count(); ++n) {
            switch (p.cells().stateOf(n)) {
            case Cell::Chosen: out += 'G'; break;
            case Cell::NotChosen: out += 'R'; break;
            case Cell::Unavailable: out += '-'; break;
            case Cell::Empty: out += '?'; break;
            }
        }
        return out;
    }
    // Opens the picker the way other windows do and runs `act` on it.
    bool pick(const QString& word, std::function<void(frmSelectAdr&)> act) {
        QTimer::singleShot(0, [act] {
            auto* p = qobject_cast<frmSelectAdr*>(QApplication::activeModalWidget());
            if (!p) {
                ADD_FAILURE() << "no picker";
                return;
            }
            QPointer<frmSelectAdr> alive(p);
            act(*p);
            if (alive && alive->isVisible()) alive->close();
        });
        return gm::openControllerPicker(word);
    }

    kva::test::TestSite site;
    QStringList boxes, opened, usedAtOpening;
};

} // namespace

// The cells keep the picks: clicks swap picked and not picked, grey and
// empty cells stay, Select All picks every red one, and OK marks exactly the
// green ones in the shared collection before the command window runs.
TEST_F(PickerWindow, PicksBecomeTheCollectionsUseMarks) {
    QString shown, afterClicks, afterAll;
    QColor grey, green;
    const bool ok = pick("UploadElevator", [&](frmSelectAdr& p) {
        shown = states(p);
        EXPECT_EQ(p.MSHFlexGrid1->rowCount(), 2);
        EXPECT_EQ(p.MSHFlexGrid1->columnCount(), 5);
        EXPECT_EQ(p.MSHFlexGrid1->item(0, 0)->text(), "");  // a Null description
        EXPECT_EQ(p.MSHFlexGrid1->item(1, 0)->text(), "Dock");
        p.MSHFlexGrid1_Click(0, 1);  // model 11: grey
        p.MSHFlexGrid1_Click(0, 3);  // the elevator
        p.MSHFlexGrid1_Click(1, 2);  // no controller there
        p.MSHFlexGrid1_Click(0, 4);
        p.MSHFlexGrid1_Click(0, 4);  // and back
        afterClicks = states(p);
        grey = p.MSHFlexGrid1->item(0, 1)->background().color();
        green = p.MSHFlexGrid1->item(0, 3)->background().color();
        p.CmdSelectAll_Click();
        p.MSHFlexGrid1_Click(0, 0);  // picked back to not picked
        afterAll = states(p);
        p.cmdOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown, "R--RR-");
    EXPECT_EQ(afterClicks, "R--GR-");
    EXPECT_EQ(afterAll, "R--GG-");
    EXPECT_EQ(grey, frmSelectAdr::colourOf(Cell::Unavailable));
    EXPECT_EQ(green, QColor(0, 0xC0, 0));
    EXPECT_EQ(opened, QStringList{"UploadElevator@"});
    EXPECT_EQ(usedAtOpening, (QStringList{"004", "005"}));

    // The collection: every controller in door-number order, keyed from "1",
    // Nulls as empty text and the console's reader type for a missing one.
    gm::Controllers& c = gm::PickedControllers();
    ASSERT_EQ(c.Count(), 6);
    EXPECT_EQ(c.Item("1")->KeyName, "001");
    EXPECT_EQ(c.Item("1")->Description, "");
    EXPECT_EQ(c.Item("1")->IPphone, "");
    EXPECT_EQ(c.Item("1")->ReaderType, 1);
    EXPECT_EQ(c.Item("2")->ReaderType, 11);
    EXPECT_EQ(c.Item("6")->IPphone, "127.0.0.6");
}

// Every way out but OK runs no command and leaves every controller unpicked;
// the next opening starts unpicked again.
TEST_F(PickerWindow, ClosedEachWay) {
    enum class Way { OK, Cancel, Escape, Close };
    for (Way way : {Way::Cancel, Way::Escape, Way::Close, Way::OK}) {
        opened.clear();
        QString shown;
        const bool ok = pick("TimeAll", [&](frmSelectAdr& p) {
            shown = states(p);
            p.CmdSelectAll_Click();
            switch (way) {
            case Way::OK: p.cmdOK->click(); break;
            case Way::Cancel: p.cmdCancel->click(); break;
            case Way::Escape: QTest::keyClick(&p, Qt::Key_Escape); break;
            case Way::Close: p.close(); break;
            }
        });
        EXPECT_EQ(shown, "R-RRRR");
        EXPECT_EQ(ok, way == Way::OK);
        EXPECT_EQ(opened, way == Way::OK ? QStringList{"TimeAll@"} : QStringList());
        int used = 0;
        for (const gm::Controller& c : gm::PickedControllers()) used += c.Use;
        EXPECT_EQ(used, way == Way::OK ? 5 : 0);
        EXPECT_EQ(gm::PickedControllers().Count(), 6);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// A Door table that cannot be read is shown and logged, and nothing is
// picked; no command window: OK says so and logs it.
TEST_F(PickerWindow, FailuresAreShownAndLogged) {
    QString err;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "ALTER TABLE Door RENAME TO DoorGone", {}, &err));
    pick("SetupAll", [&](frmSelectAdr& p) {
        EXPECT_EQ(p.cells().count(), 0);
        p.cmdCancel->click();
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(gm::Module1::GetWord(299))) << boxes[0].toStdString();
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "ALTER TABLE DoorGone RENAME TO Door", {}, &err));

    gm::setCommandWindowOpener({});
    pick("SetupAll", [&](frmSelectAdr& p) { p.cmdOK->click(); });
    ASSERT_EQ(boxes.size(), 2);
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("frmSelectAdr.FillGrid"));
    EXPECT_TRUE(logged.contains(boxes[1]));
}

// A site of one controller: the picker shows it picked; OK sends the word to
// it, Cancel to nobody, and a click takes the pick back.
TEST_F(PickerWindow, ASiteOfOneControllerOpensWithItPicked) {
    QString err;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "DELETE FROM Door WHERE DoorNo <> '003'", {}, &err));
    QString shown;
    QColor colour;
    EXPECT_TRUE(pick("TimeAll", [&](frmSelectAdr& p) {
        shown = states(p);
        colour = p.MSHFlexGrid1->item(0, 0)->background().color();
        p.cmdOK->click();
    }));
    EXPECT_EQ(shown, "G");
    EXPECT_EQ(colour, frmSelectAdr::colourOf(Cell::Chosen));
    EXPECT_EQ(usedAtOpening, QStringList{"003"});

    usedAtOpening.clear();
    EXPECT_FALSE(pick("TimeAll", [&](frmSelectAdr& p) { p.cmdCancel->click(); }));
    EXPECT_FALSE(gm::PickedControllers().Item(1)->Use);

    EXPECT_TRUE(pick("TimeAll", [&](frmSelectAdr& p) {
        p.MSHFlexGrid1_Click(0, 0);
        shown = states(p);
        p.cmdOK->click();
    }));
    EXPECT_EQ(shown, "R");
    EXPECT_TRUE(usedAtOpening.isEmpty());
}
