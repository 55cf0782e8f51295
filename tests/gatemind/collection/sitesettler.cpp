// The attendance program's settlement as a program of its own, for the tests
// where the console and Tallyclock share one site: it opens the site of
// $KVA_HOME on its own connection, settles the days first..last (ISO dates,
// its two arguments) again and again, prints "ready" after its first run and
// goes on until its standard input closes. It then prints
// "runs <n> rows <rows of its last run> failures <n>" and ends, with 0 when
// no run failed.
#include "platform/db.h"
#include "tests/gatemind/collection/helperprogram.h"
#include "tallyclock/settlement/run.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: site_settler FIRST LAST\n");
        return 2;
    }
    const QDate first = QDate::fromString(args[1], Qt::ISODate), last = QDate::fromString(args[2], Qt::ISODate);
    if (!coltest::openTestSite()) return 2;
    const QSqlDatabase db = kva::db::connection();
    coltest::InputWatch input;
    // Each run goes to its end: a run stopped midway would leave the rows
    // of the days it did not reach as the run before wrote them.
    const std::atomic_bool never{false};
    int runs = 0, failures = 0;
    qint64 rows = 0;
    do {
        const tc::settle::RunReport r = tc::settle::settleRange(db, first, last, never);
        if (!r.ran || !r.failure.isEmpty() || !r.errors.isEmpty()) {
            ++failures;
            std::fprintf(stderr, "run failed: %s (%lld days without a row)\n", qPrintable(r.failure),
                         static_cast<long long>(r.errors.size()));
        } else {
            rows = r.rowsWritten;
        }
        if (++runs == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    } while (!input.ended());
    std::printf("runs %d rows %lld failures %d\n", runs, static_cast<long long>(rows), failures);
    return failures == 0 ? 0 : 1;
}
