#pragma once
// What the console benchmarks share: a large site database made once per
// run (5,000 employees with a twelve-month calendar each, 1,000,000 Access
// and 1,000,000 History rows), its empty twin, and the process's peak
// memory. A scenario runs in a child process of its own, so its peak memory
// is its own.
//
// The swipes come in one of two shapes: spread evenly over 2025 (86,400 in
// March, every card's swipes scattered), or the working site's: every
// employee swipes in the morning and in the evening of each day from
// 1 January on (1,000,000 swipes fill 100 days, 310,000 of them in March).
#include "common/calendar.h"
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace kvabench {

inline constexpr int kEmployees = 5000;
// KVA_BENCH_SWIPES makes a smaller site for a quick look.
inline int swipeCount() {
    const int n = qEnvironmentVariableIntValue("KVA_BENCH_SWIPES");
    return n > 0 ? n : 1000000;
}

// Peak resident memory of this process so far, in MB.
inline double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

inline void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// The full shape a console gives a site at its first login.
inline void shapeSite(const QString& path) {
    kva::db::closeAll();
    kva::db::setDatabasePath(path);
    QString err;
    if (!kva::schema::ensureSiteDatabase(&err)) fail(err);
    gm::DataKVA::instance().reset();
    if (!gm::Module1::UpgradeDb(&err) || !gm::UpgradeAtLogin(&err)) fail("upgrade: " + err);
    gm::DataKVA::instance().reset();
}

enum class SwipeShape { EvenOverYear, TwiceADay };

void fillRows(SwipeShape shape);

inline QString card(int i) { return QStringLiteral("%1").arg(10000000 + i % kEmployees, 8, 10, QLatin1Char('0')); }

inline void fillBigSite(const QString& path, SwipeShape shape = SwipeShape::EvenOverYear) {
    shapeSite(path);
    fillRows(shape);
    kva::db::closeAll();
}

// Swipe i of a shape: its employee (0 .. kEmployees - 1) and stored time.
struct SwipeAt {
    int employee;
    QString when;
};
inline SwipeAt swipeAt(SwipeShape shape, int i, int count) {
    // Universal time: making a million local times costs more than storing them.
    static const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (shape == SwipeShape::EvenOverYear) {
        const qint64 step = start.secsTo(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)) / count;
        return {(i * 7919) % kEmployees, start.addSecs(i * step).toString(format)};
    }
    // A day's swipes in order of time: the mornings from 07:30 on, then the
    // evenings from 17:00 on, an employee a few seconds after the last.
    const int perDay = 2 * kEmployees;
    const int day = i / perDay, k = i % perDay;
    const int employee = (k % kEmployees) * 7919 % kEmployees;
    const qint64 secs = qint64(day) * 86400 + (k < kEmployees ? 7 * 3600 + 1800 : 17 * 3600) + (k % kEmployees);
    return {employee, start.addSecs(secs).toString(format)};
}

inline void fillRows(SwipeShape shape) {
    QSqlDatabase d = kva::db::connection();
    // A page cache that holds the indexes while they grow (this connection only).
    kva::db::exec(d, "PRAGMA cache_size = -1000000");
    kva::db::Transaction tx(d);
    if (!tx.ok()) fail("no transaction: " + d.lastError().text());
    const int kSwipes_ = swipeCount();
    QSqlQuery q(d);
    auto run = [&](const QVariantList& v) {
        for (int i = 0; i < v.size(); ++i) q.bindValue(i, v[i]);
        if (!q.exec()) fail(q.lastQuery() + ": " + q.lastError().text());
    };
    q.prepare("INSERT INTO Employee (ID, EmpID, Name, Department) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < kEmployees; ++i)
        run({card(i), QStringLiteral("E%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i),
             QStringLiteral("Dept %1").arg(i % 20)});

    const QStringList& cells = kva::calendar::dayCells();
    QStringList cols{"ID", "\"Month\""}, marks{"?", "?"};
    for (const QString& c : cells) {
        cols << kva::db::quoteIdent(c);
        marks << "?";
    }
    q.prepare("INSERT INTO ClassType (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ")");
    for (int i = 0; i < kEmployees; ++i)
        for (int m = 1; m <= 12; ++m) {
            QVariantList v{card(i), QString::number(m)};
            for (const QString& s : kva::calendar::defaultMonth()) v << s;
            run(v);
        }

    std::fprintf(stderr, "employees and calendars in\n");
    // The swipe indexes are made again after the rows are in: far faster
    // than growing them a row at a time.
    const char* const indexed[] = {"Date", "ID", "DoorNo", "ID_Date"};
    for (const char* col : indexed) kva::db::exec(d, QStringLiteral("DROP INDEX IF EXISTS \"Access_%1\"").arg(col));
    q.prepare("INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kSwipes_; ++i) {
        const SwipeAt s = swipeAt(shape, i, kSwipes_);
        const QString c = card(s.employee);
        run({c, QStringLiteral("Name %1").arg(s.employee), QStringLiteral("%1").arg(1 + i % 32, 3, 10, QLatin1Char('0')),
             "E" + c.right(5), QStringLiteral("Door %1").arg(1 + i % 32), s.when,
             QStringLiteral("Normal Access"), i % 2 ? QStringLiteral("In") : QStringLiteral("Out"), 0});
    }
    std::fprintf(stderr, "swipes in\n");
    q.prepare("INSERT INTO History (History, \"Time\") VALUES (?, ?)");
    for (int i = 0; i < kSwipes_; ++i)
        run({card(i) + QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')) + QStringLiteral("0001"),
             swipeAt(shape, i, kSwipes_).when});
    q.finish();
    QString indexError;
    if (!kva::schema::ensureAccessIndexes(d, &indexError)) fail("index: " + indexError);
    if (!tx.commit()) fail("commit");
    // No ANALYZE: a site gets none from the programs, and the figures are
    // those of a site as they leave it.
}

// The large site at path: made once and kept in the folder KVA_BENCH_CACHE
// names (scripts/bench.sh keeps it in the benchmarks' build folder), then
// copied from there. Without it, made anew. Each shape is kept apart.
inline void bigSiteAt(const QString& path, SwipeShape shape = SwipeShape::EvenOverYear) {
    const QString cache = qEnvironmentVariable("KVA_BENCH_CACHE");
    // ("plain": kept without the statistics the sites of older benchmark
    // builds were given.)
    const QString kept = cache + (shape == SwipeShape::EvenOverYear ? QStringLiteral("/bigsite-plain-%1.db")
                                                                    : QStringLiteral("/bigsite-daily-plain-%1.db"))
                                     .arg(swipeCount());
    QFile::remove(path);
    if (!cache.isEmpty() && QFile::exists(kept) && QFile::copy(kept, path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    fillBigSite(path, shape);
    if (cache.isEmpty()) return;
    QDir().mkpath(cache);
    QFile::remove(kept + ".part");
    if (QFile::copy(path, kept + ".part")) QFile::rename(kept + ".part", kept);
}

// Runs this program again as `args` and returns the lines it printed.
inline QStringList runChild(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        fail("child " + args.join(' ') + " failed: " + QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace kvabench
