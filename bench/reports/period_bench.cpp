// The period inquiry over a site of 1,000,000 swipes where 5,000 employees
// swipe twice a day (100 days from 1 January 2025, 310,000 swipes in March):
// March's first and last swipe per employee per day (155,000 rows), from
// the runner's start until its result window is on screen with its first
// rows, and until every row is in its grid, against the bare SQLite
// aggregate over the same rows, every row stepped through: the faster of
// two forms of it, grouped by card and day over the swipes alone, and the
// inquiry's own statement (employees joined to their swipes). Each run is a
// child process of its own on the offscreen platform, the two in turns; a
// first run of each warms the page cache and is not counted; medians of the
// rest. The inquiry is timed as an operator meets it: its result window is
// the first window the process shows (its style and fonts loaded for it),
// on a site as the programs leave it (no statistics gathered by hand). The
// period inquiry then runs once more without the (ID, Date) index, to show
// what the index buys.
//
//   bin/period_bench [runs]
#include "bench/bigsite.h"
#include "gatemind/reports/inquirysql.h"
#include "common/ui/flexgrid.h"
#include "gatemind/windows/frmshowdata.h"
#include "gatemind/windows/inquiry.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QDateTime kFrom(QDate(2025, 3, 1), QTime(0, 0, 0));
const QDateTime kTo(QDate(2025, 3, 31), QTime(23, 59, 59));

// Hears the result window show (once).
class ShownWindow : public QObject {
public:
    explicit ShownWindow(std::function<void(gm::frmShowData*)> then) : then_(std::move(then)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && then_)
            if (auto* w = qobject_cast<gm::frmShowData*>(o)) std::exchange(then_, nullptr)(w);
        return false;
    }

private:
    std::function<void(gm::frmShowData*)> then_;
};

const char* const kBare =
    "SELECT ID, SUBSTR(\"Date\", 1, 10), MIN(\"Date\"), MAX(\"Date\") FROM Access "
    "WHERE \"Date\" BETWEEN ? AND ? GROUP BY ID, SUBSTR(\"Date\", 1, 10)";

// The inquiry as the period dialog runs it: its text handed to the runner,
// which shows the result window once the first rows are in and reads the
// rest into the window's grid. First rows: the window shows with rows in
// its grid; all in: the window's exports come on.
int period(int argc, char** argv, const QString& path) {
    QApplication app(argc, argv);
    kva::db::setDatabasePath(path);
    QString err;
    if (!gm::Module1::UpgradeDb(&err)) kvabench::fail(err);
    kva::setMsgBoxHandler([](const kva::MsgBoxCall& c) -> int { kvabench::fail(c.prompt); return 0; });
    double all = -1, first = -1;
    int rows = 0;
    QElapsedTimer t;
    ShownWindow shown([&](gm::frmShowData* w) {
        if (w->MSHFlexGrid1->Rows() > 1) first = t.nsecsElapsed() / 1e9;
        QAction* exports = w->toolButton(QStringLiteral("xls"));
        auto done = [&, w, exports] {
            if (!exports->isEnabled() || all >= 0) return;
            all = t.nsecsElapsed() / 1e9;
            rows = w->MSHFlexGrid1->Rows() - 1;
            if (first < 0) first = all;
            app.quit();
        };
        QObject::connect(exports, &QAction::changed, &app, done);
        done();
    });
    gm::Module1::InquiryWindowOptions options;
    options.mode = QStringLiteral("Period");
    app.installEventFilter(&shown);
    t.start();
    const gm::QuickInquiry q = gm::reports::periodInquiry(kFrom, kTo);
    gm::Module1::ShowInquiry(q.sql, q.values, options);
    app.exec();
    std::printf("%.4f %d %.4f\n", all, rows, first);
    return 0;
}

int bare(int argc, char** argv, const QString& path, bool joined) {
    QCoreApplication app(argc, argv);
    kva::db::setDatabasePath(path);
    QSqlQuery q(kva::db::connection());
    q.setForwardOnly(true);
    QElapsedTimer t;
    t.start();
    const gm::QuickInquiry own = gm::reports::periodInquiry(kFrom, kTo);
    if (!q.prepare(joined ? own.sql : QString::fromLatin1(kBare))) kvabench::fail(q.lastError().text());
    q.bindValue(0, kva::schema::dateText(kFrom));
    q.bindValue(1, kva::schema::dateText(kTo));
    if (!q.exec()) kvabench::fail(q.lastError().text());
    const int columns = joined ? 5 : 4;
    int rows = 0;
    qint64 chars = 0;
    while (q.next()) {
        ++rows;
        for (int i = 0; i < columns; ++i) chars += q.value(i).toString().size();
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%.4f %d %lld\n", s, rows, chars);
    return 0;
}

struct Figure {
    double seconds = 0;
    int rows = 0;
    double first = -1;  // the period inquiry: its window on screen with rows
};

Figure once(const QString& mode, const QString& path) {
    const QStringList f = kvabench::runChild({"--child", mode, path}).value(0).split(' ');
    return {f.value(0).toDouble(), f.value(1).toInt(), f.value(2, "-1").toDouble()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The two in turns, so that both meet the same load of a shared machine;
// the median of each and of the ratios of each pair.
struct Pair {
    Figure bare, period;
    double ratio = 0;
};
Pair measure(const QString& path, int runs) {
    once("bare", path);  // warms the page cache
    once("bare-joined", path);
    once("period", path);
    std::vector<double> bare, period, ratio, first;
    Pair p;
    for (int i = 0; i < runs; ++i) {
        const Figure alone = once("bare", path), joined = once("bare-joined", path);
        p.bare = alone.seconds <= joined.seconds ? alone : joined;
        p.period = once("period", path);
        bare.push_back(p.bare.seconds);
        period.push_back(p.period.seconds);
        ratio.push_back(p.period.seconds / p.bare.seconds);
        first.push_back(p.period.first);
    }
    p.period.first = median(first);
    p.bare.seconds = median(bare);
    p.period.seconds = median(period);
    p.ratio = median(ratio);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && QByteArray(argv[1]) == "--child") {
        if (QByteArray(argv[2]) == "period") return period(argc, argv, argv[3]);
        return bare(argc, argv, argv[3], QByteArray(argv[2]) == "bare-joined");
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir home, config;
    qputenv("KVA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const int runs = std::max(1, app.arguments().value(1, "9").toInt());
    const QString big = home.path() + "/big.db";
    kvabench::bigSiteAt(big, kvabench::SwipeShape::TwiceADay);

    const Pair m = measure(big, runs);
    std::printf("%-32s %8s %10s\n", "March 2025", "rows", "seconds");
    std::printf("%-32s %8d %10.3f\n", "bare aggregate, faster form", m.bare.rows, m.bare.seconds);
    std::printf("%-32s %8d %10.3f  (%.2f x the bare aggregate, median of the runs' ratios)\n",
                "period inquiry into the grid", m.period.rows, m.period.seconds, m.ratio);
    std::printf("%-32s %8s %10.3f\n", "period inquiry, first rows", "", m.period.first);

    kva::db::setDatabasePath(big);
    if (!kva::db::exec(kva::db::connection(), "DROP INDEX \"Access_ID_Date\"")) kvabench::fail("drop index");
    kva::db::closeAll();
    const Figure n = once("period", big);
    std::printf("%-32s %8d %10.3f  (%.2f x)\n", "the same without (ID, Date)", n.rows, n.seconds,
                n.seconds / m.bare.seconds);
    return 0;
}
