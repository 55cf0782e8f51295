// The inquiry result window over a site of 1,000,000 swipes (all of 2025):
// the time until the grid shows its first rows, until every row is in, and
// until it has scrolled to its last row, with the peak memory of the whole
// run, for one month's inquiry and for "all". Each scenario runs in a child
// process on the offscreen platform; median of three runs.
//
//   bin/grid_bench [runs]
#include "bench/bigsite.h"
#include "gatemind/records/menucommands.h"
#include "common/ui/flexgrid.h"
#include "gatemind/windows/frmshowdata.h"
#include "gatemind/windows/inquiry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace {

// One executable plays two parts: main() fills a database and calls measure() for each mode, and
// with --child it runs one inquiry in child() and prints a single line of figures. The callbacks
// in child() share the timer and result variables on its stack, and the ended callback quits the
// event loop so that the line gets printed. measure() reads that line by position, so both sides
// must change together.
const char* const kMonth =
    "Select Access.Name,Access.EmpID,Access.ID,Access.Date,Access.DoorDsc,Access.Status ,Access.in_out,"
    "Employee.Department from Access LEFT JOIN Employee ON Access.ID = Employee.ID "
    "WHERE Access.Date BETWEEN ? AND ? order by Access.Date,Access.ID";

int child(int argc, char** argv, const QString& mode, const QString& path) {
    QApplication app(argc, argv);
    kva::db::setDatabasePath(path);
    QString err;
    if (!gm::DataKVA::instance().OpenConnection(&err) || !gm::Module1::UpgradeDb(&err)) kvabench::fail(err);
    gm::Module1::setInquiryModeState(mode == "all" ? "All" : "Date");

    gm::frmShowData w;
    w.resize(1000, 700);
    w.show();
    gm::FlexGrid* grid = w.MSHFlexGrid1;
    double first = -1, all = -1, end = -1;
    QString last;
    QElapsedTimer t;
    gm::Module1::InquiryEvents events;
    // repaint() draws at once instead of queueing an update, so the time taken after it includes
    // the drawing.
    events.firstRows = [&] {
        grid->viewport()->repaint();
        first = t.nsecsElapsed() / 1e9;
    };
    events.ended = [&](bool ok, const QString& error) {
        if (!ok) kvabench::fail(error);
        // Taken before the scroll, so that only the third figure includes the jump to the last row
        // and its painting.
        all = t.nsecsElapsed() / 1e9;
        grid->scrollToBottom();
        grid->viewport()->repaint();
        end = t.nsecsElapsed() / 1e9;
        last = grid->TextMatrix(grid->Rows() - 1, 4);
        app.quit();
    };
    // Started after the database is open and the window shown, so neither is part of the figures.
    t.start();
    if (mode == "all") {
        const gm::QuickInquiry q = gm::inquiryAll();
        gm::Module1::RunInquiry(q.sql, q.values, grid, events);
    } else {
        gm::Module1::RunInquiry(kMonth, {QString("2025-03-01 00:00:00"), QString("2025-03-31 23:59:59")}, grid,
                                events);
    }
    app.exec();
    // The parent splits this line at blanks, so the blank inside a date is replaced: "2025-03-31
    // 23:59:59" travels as one field.
    std::printf("%.4f %.4f %.4f %d %.1f %s\n", first, all, end, grid->Rows() - 1, kvabench::peakRssMb(),
                qPrintable(last.replace(' ', '_')));
    return 0;
}

struct Figure {
    double first = 0, all = 0, end = 0, peakMb = 0;
    int rows = 0;
    QString last;
};

Figure measure(const QString& mode, const QString& path, int runs) {
    std::vector<Figure> got;
    for (int i = 0; i < runs; ++i) {
        // value() yields an empty string for a missing field, so a short line gives zeros. The
        // child prints the rows before the peak, hence index 4 ahead of 3.
        const QStringList f = kvabench::runChild({"--child", mode, path}).value(0).split(' ');
        got.push_back({f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toDouble(), f.value(4).toDouble(),
                       f.value(3).toInt(), f.value(5)});
    }
    // The whole middle run is returned, so its figures belong together. Three runs give index 1,
    // four give index 2; an empty vector would have no element to return.
    std::sort(got.begin(), got.end(), [](const Figure& a, const Figure& b) { return a.all < b.all; });
    return got[got.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before the QCoreApplication below, because a process may hold one application object
    // and the child needs a QApplication for its widgets.
    if (argc >= 4 && QByteArray(argv[1]) == "--child") return child(argc, argv, argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    QTemporaryDir home, config;
    qputenv("KVA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Text that is no number converts to 0 and is raised to 1, which keeps measure()'s vector
    // filled.
    const int runs = std::max(1, app.arguments().value(1, "3").toInt());
    const QString big = home.path() + "/big.db";
    kvabench::fillBigSite(big);
    std::printf("%-8s %8s %14s %10s %12s %10s %s\n", "inquiry", "rows", "first rows (s)", "all in (s)",
                "at end (s)", "peak (MB)", "last date");
    for (const char* mode : {"month", "all"}) {
        const Figure f = measure(mode, big, runs);
        std::printf("%-8s %8d %14.3f %10.3f %12.3f %10.1f %s\n", mode, f.rows, f.first, f.all, f.end, f.peakMb,
                    qPrintable(f.last));
    }
    return 0;
}
