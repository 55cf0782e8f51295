// The inquiry runner and its result window: a result of a few thousand rows
// read on a worker and shown by the grid as it arrives, the period layout, a
// broken text refused with a message and no window, the window's tag
// headings, counter, stored column widths and its exports.
#include "common/runquery.h"
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/export.h"
#include "common/ui/flexgrid.h"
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
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using gm::Module1::GetWord;

namespace {

constexpr int kRows = 3000;  // more than one page of the worker's reading

// Until every worker has handed its result over and that has been taken in
// (a hand-over still queued when the last worker ends is taken in too).
void settle() {
    do {
        kva::waitForQueries();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (kva::queriesRunning());
    QCoreApplication::processEvents();
}

QString swipeTime(int i) {
    return kva::schema::dateText(QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(60 * i));
}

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
        for (int i = 0; i < kRows; ++i) {
            const QString id = i % 2 ? "0001" : "0002";
            ASSERT_TRUE(kva::db::exec(
                db,
                "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, Date, Status, in_out)"
                " VALUES (?, ?, '001', ?, 'Front', ?, 'Normal', 'In')",
                {id, i % 2 ? "Ann" : "Bob", i % 2 ? "E1" : "E2", swipeTime(i)}));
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
        settle();
        kva::setMsgBoxHandler({});
        gm::setResultWindowRunner({});
        gm::Module1::CloseSharedConnection();
        gm::DataKVA::instance().reset();
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
};

TEST_F(Inquiry, TheGridShowsTheRowsAsTheyArriveWithDatesFormatted) {
    gm::FlexGrid grid;
    QList<int> sizes;
    QObject::connect(&grid, &gm::FlexGrid::rowsChanged, [&](int rows) { sizes << rows; });
    int first = 0, firstRows = 0, ended = 0;
    gm::Module1::InquiryEvents events;
    events.firstRows = [&] {
        ++first;
        firstRows = grid.Rows();
    };
    events.ended = [&](bool ok, const QString& error) {
        ++ended;
        EXPECT_TRUE(ok) << error.toStdString();
    };
    QString err;
    ASSERT_TRUE(gm::Module1::RunInquiry(kSwipes, {"001"}, &grid, events, &err)) << err.toStdString();
    settle();

    ASSERT_EQ(ended, 1);
    EXPECT_EQ(first, 1);
    // The first rows came on their own, before the rest.
    EXPECT_GT(firstRows, 1);
    EXPECT_LT(firstRows, kRows + 1);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    ASSERT_EQ(grid.Rows(), kRows + 1);
    EXPECT_EQ(grid.Cols(), 9);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(grid.TextMatrix(0, n), GetWord(461 + n)) << n;
    EXPECT_EQ(grid.TextMatrix(1, 0), "1");
    EXPECT_EQ(grid.TextMatrix(kRows, 0), QString::number(kRows));
    EXPECT_EQ(grid.TextMatrix(1, 1), "Bob");
    EXPECT_EQ(grid.TextMatrix(1, 4), "2024/01/01 00:00:00");
    EXPECT_EQ(grid.TextMatrix(kRows, 1), "Ann");
    EXPECT_EQ(grid.TextMatrix(kRows, 4), QString(swipeTime(kRows - 1)).replace('-', '/'));
    EXPECT_EQ(grid.TextMatrix(1, 8), "");  // a Null department
    EXPECT_EQ(grid.TextMatrix(2, 8), "Sales");
    // The view reads the same texts.
    EXPECT_EQ(grid.model()->index(kRows - 1, 3).data().toString(), grid.TextMatrix(kRows, 4));
    EXPECT_EQ(grid.model()->headerData(kRows - 1, Qt::Vertical).toString(), QString::number(kRows));
    // Row 1 selected across every data column.
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.RowSel(), 1);
    EXPECT_EQ(grid.ColSel(), 8);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 8);
    // The data environment reads the same rows for the window's counter and
    // exports, without a copy of its own.
    const kva::Recordset& rs = gm::DataKVA::instance().rsInquiry;
    EXPECT_EQ(rs.RecordCount(), kRows);
    ASSERT_NE(rs.sharedRows(), nullptr);
    EXPECT_EQ(rs.valueAt(kRows - 1, 3).toString(), swipeTime(kRows - 1));
    EXPECT_TRUE(grid.Redraw());

    // A cell written into the grid is kept beside the result; Clear empties all.
    grid.setTextMatrix(2, 1, "changed");
    EXPECT_EQ(grid.TextMatrix(2, 1), "changed");
    EXPECT_EQ(grid.TextMatrix(3, 1), "Bob");
    grid.Clear();
    EXPECT_EQ(grid.Rows(), kRows + 1);
    EXPECT_EQ(grid.TextMatrix(3, 1), "");
    EXPECT_EQ(grid.TextMatrix(3, 0), "");
}

// Deleting the grid stops the reading; the unfinished result is not left as
// the current inquiry.
TEST_F(Inquiry, AGridDeletedWhileReadingStopsIt) {
    auto grid = std::make_unique<gm::FlexGrid>();
    int ended = 0;
    gm::Module1::InquiryEvents events;
    events.ended = [&](bool, const QString&) { ++ended; };
    ASSERT_TRUE(gm::Module1::RunInquiry(kSwipes, {"001"}, grid.get(), events));
    grid.reset();
    settle();
    EXPECT_EQ(ended, 0);
    const kva::Recordset& rs = gm::DataKVA::instance().rsInquiry;
    if (rs.isOpen()) {
        EXPECT_EQ(rs.RecordCount(), kRows);  // only a whole result stays
    }
}

TEST_F(Inquiry, PeriodLayoutHeadsFiveColumnsAndFitsThem) {
    gm::FlexGrid grid;
    grid.resize(600, 400);
    const int before = grid.ColWidth(1);
    gm::Module1::setInquiryModeState("Period");
    ASSERT_TRUE(gm::Module1::RunInquiry("SELECT Name, EmpID, ID, MAX(Date), MIN(Date) FROM Access"
                                        " WHERE DoorNo = ? GROUP BY Name, EmpID, ID ORDER BY Name",
                                        {"001"}, &grid));
    settle();
    ASSERT_EQ(grid.Rows(), 3);
    const int words[] = {462, 463, 464, 900, 901};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(grid.TextMatrix(0, n), GetWord(words[n - 1]));
    const QString last = QString(swipeTime(kRows - 1)).replace('-', '/');
    EXPECT_EQ(grid.TextMatrix(1, 4), last);
    // Each column: its longest text plus 320 twips.
    const QFontMetrics fm(grid.window()->font());
    const int dateWidth = grid.pixelsToTwips(fm.horizontalAdvance(last)) + 320;
    EXPECT_NEAR(grid.ColWidth(4), dateWidth, 20);
    EXPECT_NE(grid.ColWidth(1), before);
}

TEST_F(Inquiry, ABrokenTextIsRefusedWithAMessageAndNoWindow) {
    int shown = 0;
    gm::setResultWindowRunner([&](gm::frmShowData&) { ++shown; });
    gm::Module1::ShowInquiry("Select Nothing from NoSuchTable where", {});
    settle();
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
    gm::Module1::ShowInquiry(kSwipes, {"001' OR '1'='1"});
    settle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(boxes.size(), 1);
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
        const QString total = QString::number(kRows);
        EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":0     " + GetWord(341) + ":" + total);
        EXPECT_EQ(w.counterText(7), GetWord(340) + ":7     " + GetWord(341) + ":" + total);
        EXPECT_TRUE(w.toolButton("xls")->isEnabled());  // every row is in
        w.MSHFlexGrid1->setColWidth(3, 3000);
        w.done(0);
    });
    gm::Module1::ShowInquiry(kSwipes, {"001"}, "login");
    settle();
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
    gm::Module1::ShowInquiry(kSwipes, {"001"});
    settle();

    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray head = csv.readLine();
    EXPECT_EQ(head, "Name,EmpID,ID,Date,DoorDsc,Status,in_out,Department\r\n");
    const QByteArray body = csv.readAll();
    EXPECT_TRUE(body.startsWith("\"Bob, \"\"B\"\"\nJr\",E2,0002,2024/01/01 00:00:00,Front,Normal,In,\r\n"));
    EXPECT_EQ(body.count("\r\n"), kRows);  // every row, the first one's line break kept inside its field

    QList<kva::SheetData> sheets;
    QString err;
    ASSERT_TRUE(kva::readXlsx(xlsxBase + ".xlsx", &sheets, &err)) << err.toStdString();
    EXPECT_EQ(sheets[0].rows.size(), kRows + 1);
    EXPECT_EQ(sheets[0].cell(kRows, 0), QVariant("Ann"));
    EXPECT_EQ(sheets[0].cell(1, 0), QVariant("Bob, \"B\"\nJr"));
    EXPECT_EQ(sheets[0].cell(1, 3), QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
    // Each export announces itself once it was written.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].prompt, GetWord(1000));
    EXPECT_EQ(boxes[1].prompt, GetWord(1000));
}

// The spreadsheet button: the chosen name's ending decides the format, else
// the chosen filter, else a workbook; a name without a dot gets the
// format's extension, one with a dot anywhere (a folder's too) is kept.
TEST_F(Inquiry, TheSpreadsheetButtonWritesTheFormatTheNameAsks) {
    ASSERT_TRUE(QDir().mkpath(site.path("d.x")));
    const struct {
        const char* chosen;
        const char* filter;
        const char* written;
        const char* starts;  // the file's first bytes
    } cases[] = {
        {"t1", "*.xlsx (*.xlsx)", "t1.xlsx", "PK"},
        {"t2.csv", "*.xlsx (*.xlsx)", "t2.csv", "Name,EmpID,ID"},
        {"t3.txt", "", "t3.txt", "Name\tEmpID\tID"},
        {"t4.htm", "", "t4.htm", "<"},
        {"t5", "*.csv (*.csv)", "t5.csv", "Name,EmpID,ID"},
        {"t6", "", "t6.xlsx", "PK"},
        {"d.x/t7", "*.csv (*.csv)", "d.x/t7", "Name,EmpID,ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        boxes.clear();
        gm::setResultWindowRunner([&](gm::frmShowData& w) {
            w.setFileChooser([&](const QString&, const QString&, const QString&, QString* selected) {
                if (selected) *selected = c.filter;
                return site.path(c.chosen);
            });
            w.toolButton("xls")->trigger();
            w.done(0);
        });
        gm::Module1::ShowInquiry(kSwipes, {"002"});
        settle();
        QFile f(site.path(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(64).startsWith(c.starts));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].prompt, GetWord(1000));
    }
}

// The counter names the row clicked and the rows of the result.
TEST_F(Inquiry, TheCounterNamesTheRowClicked) {
    const QString total = GetWord(341) + ":" + QString::number(kRows);
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":0     " + total);
        for (int row : {0, 4, kRows - 1, 1}) {
            Q_EMIT w.MSHFlexGrid1->clicked(w.MSHFlexGrid1->model()->index(row, 2));
            EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":" + QString::number(row + 1) + "     " + total);
        }
        // Activated again (back from a preview): back to row 0.
        w.Form_Activate();
        EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":0     " + total);
        w.done(0);
    });
    gm::Module1::ShowInquiry(kSwipes, {"001"});
    settle();
}

// An empty result: each export says there is nothing to export, asks for
// no file and writes none.
TEST_F(Inquiry, AnEmptyResultHasNothingToExport) {
    int asked = 0;
    gm::setResultWindowRunner([&](gm::frmShowData& w) {
        EXPECT_EQ(w.StatusBar1->text(), GetWord(340) + ":0     " + GetWord(341) + ":0");
        w.setFileChooser([&](const QString&, const QString&, const QString&, QString*) {
            ++asked;
            return site.path("empty");
        });
        for (const char* key : {"file", "csv", "xls"}) w.toolButton(key)->trigger();
        w.done(0);
    });
    gm::Module1::ShowInquiry(kSwipes, {"no such door"});
    settle();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes.size(), 3);
    for (const kva::MsgBoxCall& b : boxes) {
        EXPECT_FALSE(b.prompt.isEmpty());
        EXPECT_NE(b.prompt, GetWord(1000));
    }
    EXPECT_TRUE(QDir(site.folder()).entryList({"empty*"}).isEmpty());
}

} // namespace
