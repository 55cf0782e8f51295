// Start-up of a site with 5,000 employees, 60,000 calendar rows and
// 1,000,000 Access and History rows, beside an empty site's:
//   - the console program itself, from its start until its main window is on
//     screen, without the splash (its fixed 1.5 s would hide a slower start:
//     the console is started with --splash-ms 0), the two sites in turns,
//     the first of them changing from round to round; the median of each and
//     of the rounds' ratios with their spread, the ratio the figure to quote;
//   - in process, the connection, the start-up upgrade that opens the shared
//     record sets and the login's upgrade: median time and peak memory, and
//     for comparison the large site with every shared set read whole at
//     start-up, as the sets used to be.
// Each run is a child process.
//
//   bin/startup_bench [runs]
#include "bench/bigsite.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char* const kShared[] = {"Access",   "AccuEnum",      "CountAdmin",    "Department", "Door",
                               "Employee", "Encode",        "History",       "Holiday",    "Inquiry",
                               "IPAddress", "Phone",        "ShowEmpoloyee", "TGProperty", "TimeGroup",
                               "TimeZone", "UpdateSetting", "User",          "TGsetting",  "ClassType",
                               "SelectEmployee", "SearchEmp", "FindHead"};

int child(const QString& mode, const QString& path) {
    kva::db::setDatabasePath(path);
    gm::DataKVA& dk = gm::DataKVA::instance();
    std::vector<std::unique_ptr<kva::Recordset>> kept;
    QElapsedTimer t;
    t.start();
    QString err;
    if (!dk.OpenConnection(&err)) kvabench::fail(err);
    if (mode == "whole") {
        // Every shared set read through its text, the append-only ones too.
        for (const char* n : kShared) {
            const gm::DataKVA::Command* c = dk.Commands(n);
            auto rs = std::make_unique<kva::Recordset>();
            if (!rs->Open(c->boundText(), c->values())) kvabench::fail(rs->lastError());
            kept.push_back(std::move(rs));
        }
    }
    if (!gm::Module1::UpgradeDb(&err)) kvabench::fail(err);
    if (!gm::UpgradeAtLogin(&err)) kvabench::fail(err);
    std::printf("%.4f %.1f\n", t.nsecsElapsed() / 1e9, kvabench::peakRssMb());
    return 0;
}

struct Figure {
    double seconds = 0, peakMb = 0;
};

Figure measure(const QString& mode, const QString& path, int runs) {
    std::vector<double> secs, mbs;
    for (int i = 0; i < runs; ++i) {
        const QStringList out = kvabench::runChild({"--child", mode, path});
        const QStringList f = out.value(0).split(' ');
        secs.push_back(f.value(0).toDouble());
        mbs.push_back(f.value(1).toDouble());
    }
    std::sort(secs.begin(), secs.end());
    std::sort(mbs.begin(), mbs.end());
    return {secs[secs.size() / 2], mbs[mbs.size() / 2]};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The console started on the site folder `home`, until its main window is
// on screen: the program saves a picture of it as soon as it shows and
// ends, and the picture's file appearing ends the time.
double toMainWindow(const QString& home, const QString& config) {
    const QString picture = home + "/shown.png";
    QFile::remove(picture);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVA_HOME", home);
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KVA_COM1", home + "/no-such-tty");  // no serial line of this machine is opened
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(KVA_CONSOLE_PROGRAM), {"--splash-ms", "0", "--grab-after", "0", picture});
    const QDeadlineTimer limit(60000);
    double seconds = -1;
    while (!limit.hasExpired()) {
        if (QFile::exists(picture)) {
            seconds = t.nsecsElapsed() / 1e9;
            break;
        }
        if (p.state() == QProcess::NotRunning) break;
        QThread::usleep(500);
    }
    if (!p.waitForFinished(20000)) p.kill();
    if (seconds < 0) kvabench::fail("the console did not show its main window on " + home);
    return seconds;
}

struct Program {
    double empty = 0, big = 0, ratio = 0, lowest = 0, highest = 0;
};

Program measureProgram(const QString& emptyHome, const QString& bigHome, const QString& config, int runs) {
    toMainWindow(emptyHome, config);  // warms the page cache and the program's libraries
    toMainWindow(bigHome, config);
    std::vector<double> empty, big, ratio;
    for (int i = 0; i < runs; ++i) {
        double e = 0, b = 0;
        if (i % 2) {
            b = toMainWindow(bigHome, config);
            e = toMainWindow(emptyHome, config);
        } else {
            e = toMainWindow(emptyHome, config);
            b = toMainWindow(bigHome, config);
        }
        empty.push_back(e);
        big.push_back(b);
        ratio.push_back(b / e);
    }
    return {median(empty), median(big), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
            *std::max_element(ratio.begin(), ratio.end())};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--child") return child(args.value(2), args.value(3));

    QTemporaryDir home, config;
    qputenv("KVA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const int runs = std::max(1, args.value(1, "5").toInt());
    // Each site in a folder of its own, as the console finds it.
    const QString emptyHome = home.path() + "/empty", bigHome = home.path() + "/big";
    QDir().mkpath(emptyHome);
    QDir().mkpath(bigHome);
    const QString empty = emptyHome + "/KVA.db", big = bigHome + "/KVA.db";
    kvabench::shapeSite(empty);
    kva::db::closeAll();
    QElapsedTimer made;
    made.start();
    kvabench::bigSiteAt(big);
    std::printf("large site ready in %.1f s\n", made.elapsed() / 1000.0);

    // Without the splash a start takes a fraction of a second: three rounds
    // for each run asked for.
    const int rounds = 3 * runs;
    const Program p = measureProgram(emptyHome, bigHome, config.path(), rounds);
    std::printf("%-40s %10s\n", "the console to its main window, no splash", "time (s)");
    std::printf("%-40s %10.3f\n", "program, empty site", p.empty);
    std::printf("%-40s %10.3f  (%.2f x the empty site's, median of the rounds' ratios; %.2f to %.2f over %d rounds)\n",
                "program, large site", p.big, p.ratio, p.lowest, p.highest, rounds);

    const Figure e = measure("lazy", empty, runs);
    const Figure b = measure("lazy", big, runs);
    const Figure w = measure("whole", big, runs);
    std::printf("%-40s %10s %10s\n", "start-up", "time (s)", "peak (MB)");
    std::printf("%-40s %10.3f %10.1f\n", "empty site", e.seconds, e.peakMb);
    std::printf("%-40s %10.3f %10.1f\n", "large site", b.seconds, b.peakMb);
    std::printf("%-40s %10.3f %10.1f\n", "large site, shared sets read whole", w.seconds, w.peakMb);
    std::printf("large site beyond the empty one: %+.3f s, %+.1f MB\n", b.seconds - e.seconds, b.peakMb - e.peakMb);
    return 0;
}
