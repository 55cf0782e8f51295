// The inquiry runner and its result window: a 250-row inquiry fills the grid
// in steps of 100 rows and ends with 251, the period layout, a broken text
// refused with a message and no window, the window's tag headings, stored
// column widths and its exports.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/export.h"
#include "gatemind/windows/flexgrid.h"
#include "gatemind/windows/inquiry.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/frmshowdata.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/spreadsheet.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QLabel>
#include <QFile>
#include <gtest/gtest.h>

using gm::Module1::GetWord;

namespace {

const char* const kSwipes =
    "Select Access.Name,Access.EmpID,Access.ID,Access.Date,Access.DoorDsc,Access.Status ,Access.in_out,"
    "Employee.Department from Access LEFT JOIN Employee ON Access.ID = Employee.ID"
    " WHERE Access.DoorNo = ? ORDER BY Access.Date";

class Inquiry : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::Module1::UpgradeDb(&err)) << err.toStdString();
        db = kva::db::connection();
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Employee (ID, EmpID, Name, Department) VALUES ('0001', 'E1', 'Ann', 'Sales')"));
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Employee (ID, EmpID, Name, Department) VALUES ('0002', 'E2', 'Bob', NULL)"));
        kva::db::Transaction tx(db);
        for (int i = 0; i < 250; ++i) {
            const QString id = i % 2 ? "0001" : "0002";
            ASSERT_TRUE(kva::db::exec(
                db,
                "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, Date, Status, in_out)"
                " VALUES (?, ?, '001', ?, 'Front', ?, 'Normal', 'In')",
                {id, i % 2 ? "Ann" : "Bob", i % 2 ? "E1" : "E2",
                 kva::schema::dateText(QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(60 * i))}));
        }
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Access (ID, Name, DoorNo, Date) VALUES ('0001', 'Ann', '002', '2024-02-01 00:00:00')"));
        ASSERT_TRUE(tx.commit());
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return int(kva::vbOK);
        });
        gm::Module1::setInquiryModeState("Date");
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        gm::setResultWindowRunner({});
        gm::Module1::CloseSharedConnection();
        gm::DataKVA::instance().reset();
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
};

TEST_F(Inquiry, TwoHundredFiftyRowsGrowTheGridInStepsOfAHundred) {
    gm::FlexGrid grid;
    QList<int> sizes;
    QObject::connect(&grid, &gm::FlexGrid::rowsChanged, [&](int rows) { sizes << rows; });
    QString err;
    ASSERT_TRUE(gm::Module1::RunInquiry(kSwipes, {"001"}, &grid, &err)) << err.toStdString();

    EXPECT_EQ(sizes, (QList<int>{102, 202, 302, 251}));
    EXPECT_EQ(grid.Rows(), 251);
    EXPECT_EQ(grid.Cols(), 9);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(grid.TextMatrix(0, n), GetWord(461 + n)) << n;
    EXPECT_EQ(grid.TextMatrix(1, 0), "1");
    EXPECT_EQ(grid.TextMatrix(250, 0), "250");
    EXPECT_EQ(grid.TextMatrix(1, 1), "Bob");
    EXPECT_EQ(grid.TextMatrix(1, 4), "2024/01/01 00:00:00");
    EXPECT_EQ(grid.TextMatrix(250, 4), "2024/01/01 04:09:00");
    EXPECT_EQ(grid.TextMatrix(1, 8), "");  // a Null department
    EXPECT_EQ(grid.TextMatrix(2, 8), "Sales");
    // Row 1 selected across every data column.
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.RowSel(), 1);
    EXPECT_EQ(grid.ColSel(), 8);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 8);
    // The data environment holds the same rows for the window's counter and exports.
    EXPECT_EQ(gm::DataKVA::instance().rsInquiry.RecordCount(), 250);
    EXPECT_TRUE(grid.Redraw());
}

TEST_F(Inquiry, PeriodLayoutHeadsFiveColumnsAndFitsThem) {
    gm::FlexGrid grid;
    grid.resize(600, 400);
    const int before = grid.ColWidth(1);
    gm::Module1::setInquiryModeState("Period");
    ASSERT_TRUE(gm::Module1::RunInquiry("SELECT Name, EmpID, ID, MAX(Date), MIN(Date) FROM Access"
                                        " WHERE DoorNo = ? GROUP BY Name, EmpID, ID ORDER BY Name",
                                        {"001"}, &grid));
    ASSERT_EQ(grid.Rows(), 3);
    const int words[] = {462, 463, 464, 900, 901};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(grid.TextMatrix(0, n), GetWord(words[n - 1]));
    EXPECT_EQ(grid.TextMatrix(1, 4), "2024/01/01 04:09:00");
    // Each column: its longest text plus 320 twips.
    const QFontMetrics fm(grid.window()->font());
    const int dateWidth = grid.pixelsToTwips(fm.horizontalAdvance("2024/01/01 04:09:00")) + 320;
    EXPECT_NEAR(grid.ColWidth(4), dateWidth, 20);
    EXPECT_NE(grid.ColWidth(1), before);
}

TEST_F(Inquiry, ABrokenTextIsRefusedWithAMessageAndNoWindow) {
    int shown = 0;
    gm::setResultWindowRunner([&](gm::frmShowData&) { ++shown; });
    EXPECT_FALSE(gm::Module1::ShowInquiry("Select Nothing from NoSuchTable where", {}));
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes[0].prompt.isEmpty());
    EXPECT_TRUE(boxes[0].prompt.contains("NoSuchTable", Qt::CaseInsensitive) ||
                boxes[0].prompt.contains("syntax", Qt::CaseInsensitive))
        << boxes[0].prompt.toStdString();
    // A value with a quote is only a value.
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        ++shown;
        EXPECT_EQ(w.MSHFlexGrid1->Rows(), 1);
    });
    EXPECT_TRUE(gm::Module1::ShowInquiry(kSwipes, {"001' OR '1'='1"}));
    EXPECT_EQ(shown, 1);
}

TEST_F(Inquiry, TheWindowKeepsItsTagsCounterAndWidths) {
    kva::SaveSetting("DI-Roriz", "Startup", "showGridColWidth1", "2000");
    kva::SaveSetting("DI-Roriz", "Inquiry", "InquiryMode", "All");
    int shown = 0;
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        ++shown;
        EXPECT_EQ(gm::Module1::InquiryMode(), "All");
        EXPECT_EQ(w.Tag, "login");
        w.Form_Activate();
        EXPECT_EQ(w.MSHFlexGrid1->TextMatrix(0, 1), GetWord(1613));
        EXPECT_EQ(w.MSHFlexGrid1->TextMatrix(0, 2), GetWord(1614));
        EXPECT_NEAR(w.MSHFlexGrid1->ColWidth(1), 2000, 15);
        EXPECT_NEAR(w.MSHFlexGrid1->ColWidth(2), 1440, 15);  // never stored: the default
        EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":0     " + GetWord(341) + ":250");
        EXPECT_EQ(w.counterText(7), GetWord(340) + ":7     " + GetWord(341) + ":250");
        w.MSHFlexGrid1->setColWidth(3, 3000);
        w.done(0);
    });
    ASSERT_TRUE(gm::Module1::ShowInquiry(kSwipes, {"001"}, "login"));
    EXPECT_EQ(shown, 1);
    EXPECT_NEAR(kva::GetSetting("DI-Roriz", "Startup", "showGridColWidth3").toInt(), 3000, 15);
    EXPECT_NEAR(kva::GetSetting("DI-Roriz", "Startup", "showGridColWidth1").toInt(), 2000, 15);
}

TEST_F(Inquiry, TheWindowExportsTheResult) {
    ASSERT_TRUE(kva::db::exec(db, "UPDATE Access SET Name = ? WHERE Date = '2024-01-01 00:00:00'",
                              {QString("Bob, \"B\"\nJr")}));
    // A name without a dot gets the format's extension, as the spreadsheet's does.
    const QString csvBase = site.path("listing");
    const QString csvPath = csvBase + ".csv";
    const QString xlsxBase = site.path("result");
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        w.setFileChooser([&](const QString&, const QString& proposed, const QString& filter, QString* selected) {
            if (filter.contains("csv File")) {
                EXPECT_EQ(proposed, site.clock().now().toString("yyyyMMddHHmmss"));
                return csvBase;
            }
            if (selected) *selected = "*.xlsx (*.xlsx)";
            return xlsxBase;
        });
        w.toolButton("csv")->trigger();
        w.toolButton("xls")->trigger();
        w.done(0);
    });
    ASSERT_TRUE(gm::Module1::ShowInquiry(kSwipes, {"001"}));

    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray head = csv.readLine();
    EXPECT_EQ(head, "Name,EmpID,ID,Date,DoorDsc,Status,in_out,Department\r\n");
    EXPECT_TRUE(csv.readAll().startsWith("\"Bob, \"\"B\"\"\nJr\",E2,0002,2024/01/01 00:00:00,Front,Normal,In,\r\n"));

    QList<kva::SheetData> sheets;
    QString err;
    ASSERT_TRUE(kva::readXlsx(xlsxBase + ".xlsx", &sheets, &err)) << err.toStdString();
    EXPECT_EQ(sheets[0].rows.size(), 251);
    EXPECT_EQ(sheets[0].cell(1, 0), QVariant("Bob, \"B\"\nJr"));
    EXPECT_EQ(sheets[0].cell(1, 3), QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
    // Each export announces itself once it was written.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].prompt, GetWord(1000));
    EXPECT_EQ(boxes[1].prompt, GetWord(1000));
}

} // namespace
