// Start-up (the connection, the start-up upgrade that opens the shared
// record sets, and the login's upgrade) of a site with 5,000 employees,
// 60,000 calendar rows and 1,000,000 Access and History rows, beside an empty
// site's; and, for comparison, the large site with every shared set read
// whole at start-up, as the sets used to be. Median time of five runs and
// peak memory, each run a child process.
//
//   bin/startup_bench [runs]
#include "bench/bigsite.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--child") return child(args.value(2), args.value(3));

    QTemporaryDir home, config;
    qputenv("KVA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const int runs = std::max(1, args.value(1, "5").toInt());
    const QString empty = home.path() + "/empty.db", big = home.path() + "/big.db";
    kvabench::shapeSite(empty);
    kva::db::closeAll();
    QElapsedTimer made;
    made.start();
    kvabench::bigSiteAt(big);
    std::printf("large site ready in %.1f s\n", made.elapsed() / 1000.0);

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
