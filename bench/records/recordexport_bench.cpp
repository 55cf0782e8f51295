// The raw record export (ExportRecordsToText without a custom layout: the
// History texts of a range to the record file) at two sizes, 100,000 and
// 400,000 records, beside its reference in the same round: the same rows
// read by one statement in the same order and the same bytes written to a
// file of the same kind, a write and a flush per record as the export does.
// Counters: export_s, ref_s and ratio (export over reference; the median over
// the rounds is the figure). A paged export whose pages cost more the
// further they lie shows as a ratio that grows with the size. The records
// come four to a second for part of the range, so pages end inside runs of
// equal times; the benchmark stops when the export's bytes are not the
// reference's.
#include "common/schema.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/records/recordexport.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "recordexport_bench";
    static char* argv[] = {name, nullptr};
    kva::pinLocalZone();
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

const QDateTime kFrom(QDate(2025, 1, 1), QTime(0, 0));

// A site of `records` History rows from 1 January on, made once per size.
struct Site {
    QTemporaryDir dir;
    explicit Site(int records) {
        ensureApp();
        qputenv("KVA_HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        kva::resetSettingsCache();
        kva::db::closeAll();
        kva::db::setDatabasePath(dir.path() + "/KVA.db");
        QString err;
        if (!kva::schema::ensureSiteDatabase(&err) || !gm::UpgradeAtLogin(&err)) qFatal("%s", qPrintable(err));
        QSqlDatabase d = kva::db::connection();
        kva::db::Transaction tx(d);
        QSqlQuery q(d);
        q.prepare("INSERT INTO History (History, \"Time\") VALUES (?, ?)");
        for (int i = 0; i < records; ++i) {
            // Four to a second in the first half, one every ten seconds after.
            const qint64 s = i < records / 2 ? i / 4 : qint64(records / 8) + qint64(i - records / 2) * 10;
            q.addBindValue(QString("\x02" "01D%1%2\r\nG").arg(100000 + i % 5000).arg(i, 8, 10, QChar('0')));
            q.addBindValue(kva::schema::dateText(kFrom.addSecs(s)));
            if (!q.exec()) qFatal("insert failed");
        }
        if (!tx.commit()) qFatal("commit failed");
    }
};

Site& siteOf(int records) {
    static std::map<int, std::unique_ptr<Site>> sites;
    auto& s = sites[records];
    if (!s) s = std::make_unique<Site>(records);
    // Each size has its own folder and database.
    qputenv("KVA_HOME", s->dir.path().toUtf8());
    kva::resetSettingsCache();
    kva::db::closeAll();
    kva::db::setDatabasePath(s->dir.path() + "/KVA.db");
    return *s;
}

QByteArray digestOf(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (f.open(QIODevice::ReadOnly)) h.addData(&f);
    return h.result();
}

void BM_RawExport(benchmark::State& state) {
    const int records = int(state.range(0));
    Site& site = siteOf(records);
    const QSqlDatabase db = kva::db::connection();
    const gm::RecordRange range = gm::RecordRange::period(kFrom, kFrom.addYears(1));
    gm::RecordFileSettings files;
    files.SaveFile = "export.txt";
    const QString exported = kva::sitePath("export.txt");
    const QString reference = site.dir.path() + "/reference.txt";
    double exportS = 0, refS = 0;
    for (auto _ : state) {
        QFile::remove(exported);
        QFile::remove(reference);
        QElapsedTimer t;
        t.start();
        const gm::ExportOutcome o = gm::ExportRecordsToText(db, files, range);
        exportS = t.nsecsElapsed() / 1e9;
        if (!o.ok || o.rows != records) {
            state.SkipWithError(qPrintable("export: " + o.error + QString(" rows %1").arg(o.rows)));
            return;
        }
        t.restart();
        {
            QFile out(reference);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) qFatal("reference file");
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare("SELECT History FROM History WHERE \"Time\" BETWEEN ? AND ? ORDER BY \"Time\", rowid");
            q.addBindValue(kva::schema::dateText(range.from));
            q.addBindValue(kva::schema::dateText(range.to));
            if (!q.exec()) qFatal("reference read");
            while (q.next()) {
                const QByteArray bytes = "\x02" + gm::RecordFrame(q.value(0).toString()).toUtf8() + "\n\r";
                if (out.write(bytes) != bytes.size() || !out.flush()) qFatal("reference write");
            }
        }
        refS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(exportS + refS);
        if (digestOf(exported) != digestOf(reference)) {
            state.SkipWithError("the export's bytes are not the reference's");
            return;
        }
    }
    state.counters["export_s"] = exportS;
    state.counters["ref_s"] = refS;
    state.counters["ratio"] = exportS / refS;
    state.counters["records"] = records;
}

} // namespace

BENCHMARK(BM_RawExport)->Arg(100000)->Arg(400000)->Iterations(1)->Repetitions(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
