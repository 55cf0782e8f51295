// The attendance program's long jobs as a program of their own, for the
// tests of what a real crash leaves: a test kills it with a signal, or it
// kills itself, and starts a new one after. It works on the site of
// $KVA_HOME.
//
//   tc_cut settle FIRST LAST            settles the days FIRST..LAST
//                                       (yyyy-MM-dd): prints "ok" or
//                                       "failed: why"
//   tc_cut export ROAD FILE FIRST LAST  exports the leave entries of those
//                                       days to FILE: prints "ready" once the
//                                       site is open, then "ok ROWS" or
//                                       "failed: why"
//
// ROAD: lines (the maintenance window's text lines), sheet (its workbook),
// result (the export window's text lines of a result), csv and workbook (the
// table writers both programs share).
//
// KVA_KILL_AT_WRITE=n   the process kills itself with SIGKILL before its nth
//                       database write
#include "common/export.h"
#include "common/recordset.h"
#include "platform/db.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/reports/exporttext.h"
#include "tallyclock/settlement/run.h"
#include "tallyclock/shell/words.h"

#include <QCoreApplication>
#include <QDate>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void watchWrites() {
    const int killAt = qEnvironmentVariableIntValue("KVA_KILL_AT_WRITE");
    if (killAt <= 0) return;
    static std::atomic<int> writes{0};
    kva::db::setObserver([killAt](kva::db::Event e, const QString&) {
        if (e != kva::db::Event::Synced && ++writes == killAt) ::kill(::getpid(), SIGKILL);
    });
}

int settle(const QStringList& a) {
    const QDate first = QDate::fromString(a.value(0), Qt::ISODate), last = QDate::fromString(a.value(1), Qt::ISODate);
    const std::atomic_bool never{false};
    const tc::settle::RunReport r = tc::settle::settleRange(kva::db::connection(), first, last, never);
    say(r.ran && r.failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed: ") + r.failure);
    return r.failure.isEmpty() ? 0 : 1;
}

int exportLeave(const QStringList& a) {
    const QString road = a.value(0), file = a.value(1);
    const QDate first = QDate::fromString(a.value(2), Qt::ISODate), last = QDate::fromString(a.value(3), Qt::ISODate);
    kva::Recordset rs;
    if (road == "result" || road == "csv" || road == "workbook") {
        rs.setSource("SELECT KeyinEntryNbr, CardNumber, LeaveName, StartDate, EndDate FROM Keyin ORDER BY "
                     "KeyinEntryNbr");
        if (!rs.Open()) {
            say("failed: " + rs.lastError());
            return 1;
        }
    }
    say("ready");
    bool ok = false;
    qint64 rows = 0;
    QString why;
    if (road == "lines" || road == "sheet") {
        const tc::ExportOutcome out =
            tc::exportRange(kva::db::connection(), tc::BulkKind::Leave, first, last, file);
        ok = out.ok, rows = out.rows, why = out.message;
    } else {
        const kva::ExportResult out = road == "result" ? tc::reports::writeTextFile(rs, file, &tc::FieldCaption)
                                      : road == "csv"  ? kva::WriteCsv(file, rs)
                                                       : kva::ExportRs(rs, file, 43, true);
        ok = out.ok, rows = out.rows, why = out.error;
    }
    say(ok ? QStringLiteral("ok %1").arg(rows) : QStringLiteral("failed: ") + why);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString what = args.value(0);
    args.removeFirst();
    watchWrites();
    if (what == "settle") return settle(args);
    if (what == "export") return exportLeave(args);
    say("usage: tc_cut settle FIRST LAST | export ROAD FILE FIRST LAST");
    return 2;
}
