// The band-report layer: where rows, headers and footers fall on the pages,
// the field codes, the PDF file and the printer getting the same pages with
// the page count known on every page, and the preview's pages, PDF export,
// printing (its own dialog, a page range, refusals) and closing.
#include "common/recordset.h"
#include "common/report/preview.h"
#include "common/report/render.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/databasenames.h"
#include "tests/support/fileopens.h"
#include "tests/support/modal.h"
#include "tests/support/pdftext.h"
#include "tests/support/sitelocks.h"
#include "tests/support/testsite.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QFileSystemModel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using kva::report::Control;
using kva::report::PageSlice;
using kva::report::Report;
using kva::report::field;
using kva::report::label;
using kva::report::line;

std::shared_ptr<kva::ResultTable> people(int n) {
    auto t = std::make_shared<kva::ResultTable>();
    t->setFieldNames({"Name", "ID", "Date"});
    kva::ResultPageBuilder b(3);
    for (int i = 0; i < n; ++i)
        b.addRow(QVector<QVariant>{QString("Person %1").arg(i, 2, 10, QChar('0')), QString("C%1").arg(i),
                                   QString("2026-01-05 08:%1:00").arg(i % 60, 2, 10, QChar('0'))});
    t->append(b.take());
    t->setComplete(true);
    return t;
}

// A list of people: title and page count once, column captions on every
// page, one row per person, the page number at the foot, the end mark last.
Report listReport(int rows) {
    Report r;
    r.name = "ListReport";
    r.caption = "Staff list";
    r.width = 8000;
    r.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    r.font.families = {"DejaVu Sans", "WenQuanYi Micro Hei"};
    r.reportHeader = {"Header", 1000, {}};
    Control& title = r.reportHeader.add(label("lblcaption", 0, 0, 8000, "Staff", Qt::AlignHCenter));
    title.height = 570;
    title.font = kva::report::Font{{"DejaVu Sans"}, 20, true};
    r.reportHeader.add(label("lblTotalPage", 0, 600, 4000, "%D,Total %P Pages"));
    r.pageHeader = {"PageHead", 400, {}};
    r.pageHeader.add(label("lblName", 0, 0, 2000, "Name"));
    r.pageHeader.add(label("lblID", 2000, 0, 1500, "Card"));
    r.pageHeader.add(line("Line1", 0, 380, 8000));
    r.detail = {"Data", 360, {}};
    r.detail.add(field("txtName", 0, 0, 2000, "name"));  // bound without regard to case
    r.detail.add(field("txtID", 2000, 0, 1500, "ID"));
    r.detail.add(field("txtDate", 3500, 0, 2500, "Date"));
    r.detail.add(field("txtNone", 6000, 0, 1500, "NoSuchColumn"));
    r.pageFooter = {"PageEnd", 360, {}};
    r.pageFooter.add(label("lblpage", 0, 0, 8000, "-%p-", Qt::AlignHCenter));
    r.reportFooter = {"Over", 360, {}};
    r.reportFooter.add(label("lblEnd", 0, 0, 3000, QString::fromUtf8("End 結束")));
    r.data = kva::report::tableData(people(rows));
    return r;
}

TEST(ReportPages, RowsHeadersAndFootersFallWhereTheyFit) {
    // Paper 10000 high, margins 1000: the page and report bands leave 7000
    // (6000 on the first page, after the report header) for rows of 1000.
    struct Case {
        int rows;
        int detail;
        QVector<PageSlice> pages;
    };
    const Case cases[] = {
        {0, 1000, {{0, 0, true, true}}},
        {5, 1000, {{0, 5, true, true}}},
        {6, 1000, {{0, 6, true, false}, {6, 6, false, true}}},  // the footer does not fit below the sixth row
        {12, 1000, {{0, 6, true, false}, {6, 12, false, true}}},
        {13, 1000, {{0, 6, true, false}, {6, 13, false, false}, {13, 13, false, true}}},
        {2, 8000, {{0, 1, true, false}, {1, 2, false, false}, {2, 2, false, true}}},  // a row a page, however tall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.detail);
        Report r;
        r.topMargin = r.bottomMargin = 1000;
        r.reportHeader.height = 1000;
        r.pageHeader.height = 500;
        r.pageFooter.height = 500;
        r.reportFooter.height = 500;
        r.detail.height = c.detail;
        r.data = kva::report::tableData(people(c.rows));
        EXPECT_EQ(kva::report::paginate(r, 10000), c.pages);
    }
}

TEST(ReportPages, FieldCodes) {
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"-%p-", "-2-"},
        {"%D,Total %P Pages", "Monday, January 5, 2026,Total 7 Pages"},
        {"Page %p of %P", "Page 2 of 7"},
        {"100%", "100%"},
        {"%d %x %", "%d %x %"},
        {"no codes", "no codes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kva::report::expandCodes(c.text, "Monday, January 5, 2026", 2, 7), c.expanded) << c.text;
}

class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override {
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        kva::report::setPreviewRunner({});
    }
    // Every page of the 80-row list: rows 0-30, 31-64, 65-79 with the end.
    static void expectListPages(const QStringList& pages) {
        ASSERT_EQ(pages.size(), 3);
        EXPECT_TRUE(pages[0].contains("Staff")) << pages[0].toStdString();
        EXPECT_TRUE(pages[0].contains("Monday, January 5, 2026,Total 3 Pages"));
        EXPECT_FALSE(pages[1].contains("Staff"));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(pages[i].contains("Name Card"));
            EXPECT_TRUE(pages[i].contains(QString("-%1-").arg(i + 1)));
            EXPECT_EQ(pages[i].contains(QString::fromUtf8("End 結束")), i == 2);
        }
        EXPECT_TRUE(pages[0].contains("Person 00 C0 2026/01/05 08:00:00"));
        EXPECT_TRUE(pages[0].contains("Person 30 C30"));
        EXPECT_FALSE(pages[0].contains("Person 31"));
        EXPECT_TRUE(pages[1].contains("Person 31 C31"));
        EXPECT_FALSE(pages[1].contains("Person 65"));
        EXPECT_TRUE(pages[2].contains("Person 79 C79 2026/01/05 08:19:00"));
        EXPECT_FALSE(pages[2].contains("NoSuchColumn"));
    }

    kva::test::TestSite site;
    QList<kva::MsgBoxCall> boxes;
};

TEST_F(ReportOutput, APdfFileHoldsEveryPageWithItsCount) {
    const Report r = listReport(80);
    const QString path = site.path("list.pdf");
    QString err;
    ASSERT_TRUE(kva::report::writePdf(r, path, &err)) << err.toStdString();
    expectListPages(kva::test::pdfPagesSimplified(path));
}

// A report that prints PINs goes to a file for its owner only under the
// usual umask; one without them keeps the umask's mode.
TEST_F(ReportOutput, AReportPrintingPinsIsWrittenForItsOwnerOnly) {
    const mode_t oldMask = ::umask(022);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{oldMask};
    Report withPins = listReport(3);
    withPins.detail.add(field("txtpassword", 6000, 0, 1500, "Password"));
    const Report plain = listReport(3);
    const struct {
        const char* file;
        const Report* report;
        bool (*write)(const Report&, const QString&, QString*);
        int mode;
    } cases[] = {
        {"pins.pdf", &withPins, kva::report::writePdf, 0600},
        {"pins.htm", &withPins, kva::report::writeHtml, 0600},
        {"plain.htm", &plain, kva::report::writeHtml, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QString err;
        ASSERT_TRUE(c.write(*c.report, site.path(c.file), &err)) << err.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(site.path(c.file)).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), c.mode);
    }
}

TEST_F(ReportOutput, ThePreviewShowsPagesPrintsAndWritesPdf) {
    int ran = 0;
    kva::report::setPreviewRunner([&](kva::report::Preview& p) {
        ++ran;
        EXPECT_EQ(p.objectName(), "ListReport");
        EXPECT_EQ(p.windowTitle(), "Staff list");
        EXPECT_EQ(p.pageCount(), 3);
        EXPECT_EQ(p.pageLabel()->text(), "Page 1 of 3");
        EXPECT_FALSE(p.action("previous")->isEnabled());
        p.action("next")->trigger();
        EXPECT_EQ(p.currentPage(), 1);
        p.action("last")->trigger();
        EXPECT_EQ(p.pageLabel()->text(), "Page 3 of 3");
        EXPECT_FALSE(p.action("next")->isEnabled());
        QTest::keyClick(&p, Qt::Key_PageUp);
        EXPECT_EQ(p.currentPage(), 1);
        const double z = p.zoom();
        p.action("zoomIn")->trigger();
        EXPECT_GT(p.zoom(), z);

        // A PDF file: the name given gets its extension.
        p.setFileChoice([&](const QString& proposed, QWidget*) {
            EXPECT_TRUE(proposed.endsWith("/ListReport.pdf")) << proposed.toStdString();
            return site.path("preview");
        });
        EXPECT_FALSE(p.writtenLabel()->isVisibleTo(&p));
        EXPECT_TRUE(p.exportPdf());
        expectListPages(kva::test::pdfPagesSimplified(site.path("preview.pdf")));
        // It says where the file went.
        EXPECT_TRUE(p.writtenLabel()->isVisibleTo(&p));
        EXPECT_TRUE(p.writtenLabel()->text().contains(site.path("preview.pdf"))) << p.writtenLabel()->text().toStdString();
        // The site database is never written over, whatever letters name it.
        p.setFileChoice([&](const QString&, QWidget*) { return site.path("kva.DB"); });
        EXPECT_FALSE(p.exportPdf());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].prompt.contains("site database")) << boxes[0].prompt.toStdString();
        EXPECT_TRUE(p.writtenLabel()->text().contains(site.path("preview.pdf")));
        boxes.clear();
        // A folder that does not exist: said with the reason, no file.
        p.setFileChoice([&](const QString&, QWidget*) { return site.path("no/such/folder/x.pdf"); });
        EXPECT_FALSE(p.exportPdf());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].prompt.startsWith("Could not"));
        EXPECT_TRUE(boxes[0].prompt.contains("no/such/folder/x.pdf"));
        EXPECT_FALSE(QFile::exists(site.path("no/such/folder/x.pdf")));
        // Cancelled: nothing.
        p.setFileChoice([](const QString&, QWidget*) { return QString(); });
        EXPECT_FALSE(p.exportPdf());

        // The printer gets the same pages.
        p.setPrinterSetup([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(site.path("printed.pdf"));
            return true;
        });
        EXPECT_TRUE(p.printPages());
        expectListPages(kva::test::pdfPagesSimplified(site.path("printed.pdf")));
        // Only the pages chosen.
        p.setPrinterSetup([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(site.path("range.pdf"));
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
            return true;
        });
        EXPECT_TRUE(p.printPages());
        const QStringList range = kva::test::pdfPagesSimplified(site.path("range.pdf"));
        ASSERT_EQ(range.size(), 2);
        EXPECT_TRUE(range[0].contains("-2-") && range[0].contains("Person 31 C31")) << range[0].toStdString();
        EXPECT_TRUE(range[1].contains("-3-") && range[1].contains("Person 79 C79")) << range[1].toStdString();
        // A printer writing into the database is refused as the PDF button is.
        p.setPrinterSetup([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(site.path("kva.DB"));
            return true;
        });
        EXPECT_FALSE(p.printPages());
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[1].prompt.contains("site database")) << boxes[1].prompt.toStdString();
        EXPECT_FALSE(QFile::exists(site.path("kva.DB")));
        p.setPrinterSetup([](QPrinter&, QWidget*) { return false; });
        EXPECT_FALSE(p.printPages());
        EXPECT_EQ(boxes.size(), 2);
    });
    kva::report::PreviewTexts texts;
    texts.pageOf = "Page %1 of %2";
    texts.failed = "Could not write";
    kva::report::showPreview(listReport(80), texts);
    EXPECT_EQ(ran, 1);
}

// The print button's dialog offers printers only: nothing in it lists a
// folder or builds a file dialog, so the database's files are never opened
// and this process keeps its locks on them.
TEST_F(ReportOutput, PrintingOffersPrintersOnlyAndKeepsTheDatabasesLocks) {
    QSqlDatabase db = kva::db::connection();
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE T (x INTEGER)"));
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO T VALUES (1)"));
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    const QString file = kva::db::databasePath();
    kva::test::FileOpens opens({file, file + "-shm", file + "-wal"});
    ASSERT_TRUE(opens.ok());

    bool up = false;
    kva::test::whenUp(kva::report::kPrintDialogName, [&](QDialog* d) {
        // Whatever is checked, the dialog goes.
        QTimer::singleShot(0, d, &QDialog::reject);
        EXPECT_TRUE(d->findChildren<QFileSystemModel*>().isEmpty());
        EXPECT_TRUE(d->findChildren<QCompleter*>().isEmpty());
        auto* setup = qobject_cast<kva::report::PrintSetup*>(d);
        ASSERT_TRUE(setup);
        // Without a printer it says so and can only be left.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            EXPECT_TRUE(setup->lblNoPrinter->isVisibleTo(d));
            EXPECT_FALSE(setup->cmdOK->isEnabled());
        }
        EXPECT_EQ(setup->txtTo->maximum(), 3);
        setup->cmdCancel->click();
    }, &up);
    kva::report::Preview p(listReport(80), {});
    EXPECT_FALSE(p.printPages());
    EXPECT_TRUE(up);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(opens.count(), 0);
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);

    // What is chosen goes to the printer: copies and a page range, never a file.
    kva::report::PrintSetup setup({"Office", "Hall"}, "Hall", 3, "Print", kva::report::defaultPrintTexts());
    EXPECT_EQ(setup.cboPrinter->currentText(), "Hall");
    EXPECT_FALSE(setup.txtFrom->isEnabled());
    setup.optRange->setChecked(true);
    setup.txtTo->setValue(2);
    setup.txtFrom->setValue(3);  // a range never runs backwards
    EXPECT_EQ(setup.txtTo->value(), 3);
    setup.txtCopies->setValue(2);
    QPrinter printer;
    printer.setOutputFileName(site.path("before.pdf"));
    setup.apply(printer);
    EXPECT_TRUE(printer.outputFileName().isEmpty());
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.printRange(), QPrinter::PageRange);
    EXPECT_EQ(printer.fromPage(), 3);
    EXPECT_EQ(printer.toPage(), 3);
}

// A printer's output file goes through the refusal every file a program is
// given goes through: by any name that leads to the database's files the
// print is refused before anything is opened, and the database stays whole.
TEST_F(ReportOutput, APrinterNeverWritesOverTheDatabase) {
    QSqlDatabase db = kva::db::connection();
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE T (x INTEGER)"));
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO T VALUES (1)"));
    const QVector<kva::test::DatabaseName> names = kva::test::databaseNames(site);
    const kva::test::SiteLocks before = kva::test::siteLocks();
    const QString file = kva::db::databasePath();
    const qint64 size = QFileInfo(file).size();
    kva::test::FileOpens opens({file, file + "-shm", file + "-wal"});
    ASSERT_TRUE(opens.ok());
    for (const kva::test::DatabaseName& c : names) {
        SCOPED_TRACE(c.path.toStdString());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.path);
        QString error;
        EXPECT_EQ(kva::report::printReport(listReport(3), printer, &error), !c.database) << error.toStdString();
        EXPECT_EQ(error.contains("site database"), c.database) << error.toStdString();
    }
    EXPECT_EQ(opens.count(), 0);
    EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
    EXPECT_EQ(QFileInfo(file).size(), size);
    EXPECT_FALSE(QFile::exists(file + "-journal"));
    EXPECT_EQ(kva::db::scalar(db, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM T").toInt(), 1);
}

TEST_F(ReportOutput, ThePreviewClosesEachWay) {
    for (const char* way : {"close", "Escape", "window"}) {
        SCOPED_TRACE(way);
        bool up = false;
        kva::test::whenUp("ListReport", [&](QDialog* d) {
            auto* p = static_cast<kva::report::Preview*>(d);
            if (QByteArray(way) == "close") p->action("close")->trigger();
            else if (QByteArray(way) == "Escape") QTest::keyClick(p, Qt::Key_Escape);
            else p->close();
        }, &up);
        kva::report::showPreview(listReport(3), {});
        EXPECT_TRUE(up);
        EXPECT_FALSE(kva::test::anyVisible("ListReport"));
    }
}

// A record set's rows stay with the report after the set is closed.
TEST_F(ReportOutput, ARecordSetsRowsOutliveTheSet) {
    QSqlDatabase db = kva::db::connection();
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE T (Name VARCHAR(20), ID VARCHAR(10))"));
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO T VALUES ('Ann', '1'), (NULL, '2')"));
    kva::Recordset rs;
    ASSERT_TRUE(rs.Open("SELECT Name, ID FROM T ORDER BY ID"));
    const auto data = kva::report::recordsetData(rs);
    rs.Close();
    ASSERT_EQ(data->rowCount(), 2);
    EXPECT_EQ(data->fieldIndex("id"), 1);
    EXPECT_EQ(data->value(0, 0).toString(), "Ann");
    EXPECT_TRUE(data->value(1, 0).isNull());
}

} // namespace

namespace {

// A further export format: its action in the preview, the file it writes
// (header and captions once, every row, texts escaped) and a refusal shown.
TEST_F(ReportOutput, ThePreviewOffersTheReportsExportFormats) {
    Report r = listReport(80);
    r.reportHeader.control("lblcaption")->text = "Staff <all> & more";
    r.exportFormats.push_back({"page", "HTML", "htm", kva::report::writeHtml});
    kva::report::Preview p(r, {});
    QAction* a = p.findChild<QAction*>("tb_export_page");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(), "HTML");
    p.setFileChoice([&](const QString& proposed, QWidget*) {
        EXPECT_TRUE(proposed.endsWith("/ListReport.htm")) << proposed.toStdString();
        return site.path("list");
    });
    a->trigger();
    QFile f(site.path("list.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains("<p>Staff &lt;all&gt; &amp; more</p>"));
    EXPECT_EQ(html.count("<th>Name</th><th>Card</th>"), 1);
    EXPECT_EQ(html.count("<tr><td>Person"), 80);
    EXPECT_TRUE(html.contains("<td>Person 79</td><td>C79</td><td>2026/01/05 08:19:00</td><td></td></tr>"));
    EXPECT_TRUE(boxes.isEmpty());

    p.setFileChoice([&](const QString&, QWidget*) { return site.path("no/such/folder/list.htm"); });
    EXPECT_FALSE(p.exportFormat(0));
    EXPECT_EQ(boxes.size(), 1);
}

} // namespace
