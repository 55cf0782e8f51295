// The record imports of both programs, and each program's start, as a
// program of their own, for the tests of what a real crash leaves: a test
// kills it with a signal, or it kills itself, and starts a new one after.
// It works on the site of $KVA_HOME.
//
//   cut_road prepare ROAD FILE N   writes the road's input of N records to
//                                  FILE (and what the site needs for it)
//   cut_road run ROAD FILE N       runs the road: prints "ok" or "failed: why"
//   cut_road start PROGRAM         the start of "console" or "tallyclock":
//                                  prints each cut run it names, a line each
//
// ROAD: conversion (the older database's records: N generated rows, FILE
// unused), table (Access text import), reimport (raw records), leave,
// corrections (Tallyclock's maintenance imports).
//
// KVA_KILL_AT_WRITE=n   the process kills itself with SIGKILL before its nth
//                       database write (as KillPoint counts them)
// KVA_KILL_AFTER_LOG=1  ... once it has written a line to the error log
// KVA_KILL_AT_SHOW=1    ... once it has printed the start's box
// KVA_COUNT_WRITES=1    prints "writes n" at the end
// KVA_HOLD_AFTER_COMMIT=k[,m...]   at the road's first stop check after its
//                       kth commit (no write lock is held there) prints "held"
//                       and waits for a line on standard input; again after
//                       its mth, ...
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "ctlsim/records.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/leave/maintenance.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"
#include "tests/gatemind/records/oldfake.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<int> g_writes{0}, g_commits{0};
std::atomic<bool> g_lastWasCommit{false};

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int envNumber(const char* name) { return qEnvironmentVariableIntValue(name); }

void watchWrites() {
    const int killAt = envNumber("KVA_KILL_AT_WRITE");
    kva::db::setObserver([killAt](kva::db::Event e, const QString&) {
        if (e == kva::db::Event::Synced) return;
        if (e == kva::db::Event::Commit) ++g_commits;
        g_lastWasCommit = e == kva::db::Event::Commit;
        if (++g_writes == killAt) ::kill(::getpid(), SIGKILL);
    });
}

// The start's box is up: printed, and the process killed there when asked.
void shown() {
    if (envNumber("KVA_KILL_AT_SHOW")) ::kill(::getpid(), SIGKILL);
}

// The road's stop check: never a stop, but a hold where a test asks for one.
bool holdCheck() {
    static QStringList holds = qEnvironmentVariable("KVA_HOLD_AFTER_COMMIT").split(',', Qt::SkipEmptyParts);
    if (holds.isEmpty() || g_commits.load() < holds.first().toInt() || !g_lastWasCommit.load()) return false;
    holds.removeFirst();
    say(QStringLiteral("held"));
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0 && c != '\n') {
    }
    return false;
}

QString card(int i) { return QStringLiteral("%1").arg(10000001 + i, 8, 10, QLatin1Char('0')); }

oldfake::FakeOld olderDatabase(int n) {
    oldfake::FakeOld old;
    old.tables[QStringLiteral("ClerkData")] = {};
    for (int i = 0; i < n; ++i)
        old.tables[QStringLiteral("HistoryData")] << oldfake::row(
            {{"CardNumber", card(i)}, {"ClerkName", "Ann"}, {"DoorNumber", "3"}, {"DoorName", "Gate"},
             {"Datestring", "2024-03-05"}, {"Timestring", QStringLiteral("%1%2").arg(8 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
             {"StateCode", "D"}, {"Duty", "00"}});
    return old;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* why) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush()) return true;
    *why = path + ": " + f.errorString();
    return false;
}

bool prepare(const QSqlDatabase& db, const QString& road, const QString& file, int n, QString* why) {
    if (!kva::schema::upgradeSite(db, QStringLiteral("cut_road"), nullptr, why)) return false;
    auto exec = [&](const QString& sql) { return kva::db::exec(db, sql, {}, why); };
    if (road == QLatin1String("conversion")) return true;
    if (road == QLatin1String("table")) {
        // The records as the console exports table Access, of a door the
        // site has.
        if (!exec(QStringLiteral("INSERT INTO Door (DoorNo, Address, Description) VALUES ('3', '03', 'Gate')")))
            return false;
        oldfake::FakeOld old = olderDatabase(n);
        const gm::ConversionOutcome o = gm::ConvertHistoryData(db, old);
        if (!o.ok) {
            *why = o.error;
            return false;
        }
        const gm::TableTextOutcome t = gm::ExportTableText(db, QStringLiteral("Access"), file, false);
        if (!t.ok) {
            *why = t.error;
            return false;
        }
        return exec(QStringLiteral("DELETE FROM Access"));
    }
    if (road == QLatin1String("reimport")) {
        QByteArray lines;
        const QDateTime t0(QDate(2024, 6, 3), QTime(7, 0));
        for (int i = 0; i < n; ++i)
            lines += QByteArray::fromStdString(ctlsim::layoutRecord(
                         {.card = card(i).right(6).toStdString(), .time = t0.addSecs(60 * i), .kind = 'D', .status = "00"},
                         {.address = "01", .readerType = 5, .cardDigits = 6, .count = 42})) +
                     "\r\n";
        return exec(QStringLiteral("INSERT INTO Door (DoorNo, Address, Description, ReaderType, CardDigits, AnT, "
                                   "IsElevator, Polling, MultiController, Holiday) VALUES ('001', '01', 'Gate', 5, 6, "
                                   "1, 0, 1, 0, '00')")) &&
               writeFile(file, lines, why);
    }
    QByteArray lines;
    for (int i = 0; i < n; ++i) {
        const QByteArray c = card(i).toUtf8();
        if (road == QLatin1String("leave"))
            lines += "1," + c + ",2,Leave1,Lin,0900,1800,2026/03/03,2026/03/03,\r\n";
        else
            lines += "1," + c + ",7,Lin,001,Front,2026/03/02 08:00:00," + tc::GetWord(163).toUtf8() + ", , ,0,\r\n";
    }
    if (road == QLatin1String("leave") &&
        kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Akind WHERE KindName = 'Leave1'")).toInt() == 0 &&
        !exec(QStringLiteral("INSERT INTO Akind (KindNbr, KindName) VALUES ('1', 'Leave1')")))
        return false;
    return writeFile(file, lines, why);
}

bool run(const QSqlDatabase& db, const QString& road, const QString& file, int n, QString* why) {
    const gm::StopCheck stop = [] { return holdCheck(); };
    if (road == QLatin1String("conversion")) {
        oldfake::FakeOld old = olderDatabase(n);
        const gm::ConversionOutcome o = gm::ConvertHistoryData(db, old, 0, stop);
        *why = o.error;
        return o.ok;
    }
    if (road == QLatin1String("table")) {
        const gm::TableTextOutcome o = gm::ImportTableText(db, QStringLiteral("Access"), file, false, 0, stop);
        *why = o.error;
        return o.ok && o.rejected == 0;
    }
    if (road == QLatin1String("reimport")) {
        const gm::ReimportOutcome o = gm::ReimportRawRecords(file, {}, stop);
        *why = o.error + o.rejectedLines.join(QStringLiteral("; "));
        return o.ok && o.rejected == 0;
    }
    const tc::BulkKind kind = road == QLatin1String("leave") ? tc::BulkKind::Leave : tc::BulkKind::Corrections;
    const tc::ImportOutcome o = tc::importText(db, kind, file, stop);
    *why = o.message + o.rejections.join(QStringLiteral("; "));
    return o.ok && o.rejected == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool starting = args.size() == 3 && args[1] == QLatin1String("start");
    if (!starting && (args.size() != 5 || (args[1] != QLatin1String("prepare") && args[1] != QLatin1String("run")))) {
        std::fprintf(stderr, "usage: cut_road prepare|run ROAD FILE N | cut_road start console|tallyclock\n");
        return 2;
    }
    // Small chunks: a few records make a road of many commits.
    kva::db::setChunkPace({.rows = 3, .ms = 3600000, .pauseMs = 0, .realMs = 3600000});
    kva::setMsgBoxHandler([](const kva::MsgBoxCall& c) {
        for (const QString& line : c.prompt.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) say(line);
        shown();
        return int(kva::vbOK);
    });
    if (envNumber("KVA_KILL_AFTER_LOG"))
        kva::setErrorNoteSink([](const QString&) { ::kill(::getpid(), SIGKILL); });
    QString why;
    if (!kva::schema::ensureSiteDatabase(&why)) {
        say(QStringLiteral("failed: ") + why);
        return 1;
    }
    const QSqlDatabase db = kva::db::connection();
    watchWrites();
    bool ok = true;
    if (starting && args[2] == QLatin1String("console")) {
        gm::startup::takeBackCutImports(db, [](const QString& told) {
            for (const QString& line : told.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) say(line);
            shown();
        });
    } else if (starting) {
        tc::Shell shell;
        ok = tc::Main(shell);
    } else if (args[1] == QLatin1String("prepare")) {
        ok = prepare(db, args[2], args[3], args[4].toInt(), &why);
    } else {
        ok = run(db, args[2], args[3], args[4].toInt(), &why);
    }
    if (qEnvironmentVariableIntValue("KVA_COUNT_WRITES")) say(QStringLiteral("writes %1").arg(g_writes.load()));
    say(ok ? QStringLiteral("ok") : QStringLiteral("failed: ") + why);
    return ok ? 0 : 1;
}
