#include "platform/walltime.h"
#include "platform/clock.h"
#include "tests/support/localzone.h"

#include <gtest/gtest.h>

using namespace kva;

// Every zone reads the same wall: the skipped hour as written, the repeated
// hour once per reading, and arithmetic across a change as the wall counts it.
TEST(WallTime, ReadsAndCountsAsTheWallShowsIt) {
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    struct Row {
        const char* zone;
        const char* text;    // a wall time, read with fmt
        qint64 addSecs;      // then moved by this much
        const char* after;   // and shown again with fmt
    };
    const Row rows[] = {
        // Spring night: 02:00-02:59 does not exist locally.
        {"Europe/Berlin", "2025-03-30 02:30:00", 0, "2025-03-30 02:30:00"},
        {"Europe/Berlin", "2025-03-30 01:59:00", 31 * 60, "2025-03-30 02:30:00"},
        {"Europe/Berlin", "2025-03-30 02:45:00", 15 * 60, "2025-03-30 03:00:00"},
        {"Europe/Berlin", "2025-03-29 02:30:00", 86400, "2025-03-30 02:30:00"},
        // Autumn night: 02:00-02:59 twice locally, once on the wall.
        {"Europe/Berlin", "2025-10-26 01:30:00", 3600, "2025-10-26 02:30:00"},
        {"Europe/Berlin", "2025-10-26 02:30:00", 3600, "2025-10-26 03:30:00"},
        // Santiago skips midnight.
        {"America/Santiago", "2025-09-07 00:00:00", 0, "2025-09-07 00:00:00"},
        {"America/Santiago", "2025-09-06 23:45:00", 30 * 60, "2025-09-07 00:15:00"},
        {"UTC", "2025-03-30 02:30:00", 0, "2025-03-30 02:30:00"},
    };
    for (const Row& r : rows) {
        LocalZone zone(r.zone);
        const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(r.zone), QString::fromLatin1(r.text));
        const QDateTime w = parseWall(QString::fromLatin1(r.text), fmt);
        ASSERT_TRUE(w.isValid()) << what.toStdString();
        EXPECT_EQ(w.toString(fmt), QString::fromLatin1(r.text)) << what.toStdString();
        EXPECT_EQ(w.addSecs(r.addSecs).toString(fmt), QString::fromLatin1(r.after)) << what.toStdString();
        EXPECT_EQ(w.secsTo(w.addSecs(r.addSecs)), r.addSecs) << what.toStdString();
        // Built from its fields, or from a local time of the same fields.
        EXPECT_EQ(wallTime(w.date(), w.time()), w) << what.toStdString();
        EXPECT_EQ(wallOf(QDateTime(w.date(), w.time())), w) << what.toStdString();
    }
}

TEST(WallTime, RefusesWhatIsNoTime) {
    LocalZone zone("Europe/Berlin");
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const char* text : {"", "2025-03-30", "2025-02-30 02:30:00", "2025-03-30 24:30:00", "2025-03-30 02:30:00x"})
        EXPECT_FALSE(parseWall(QString::fromLatin1(text), fmt).isValid()) << text;
    EXPECT_FALSE(wallTime(QDate(), QTime(2, 30)).isValid());
    EXPECT_FALSE(wallTime(QDate(2025, 3, 30), QTime()).isValid());
    EXPECT_TRUE(wallOf(QDateTime()).isNull());
    // Another format, with the skipped hour in it.
    EXPECT_EQ(parseWall(QStringLiteral("3/30/2025 0230"), QStringLiteral("M/d/yyyy HHmm")),
              wallTime(QDate(2025, 3, 30), QTime(2, 30)));
}

TEST(WallTime, NowIsTheClockInForceAsTheWallShowsIt) {
    LocalZone zone("Europe/Berlin");
    FakeClock c(QDateTime(QDate(2025, 10, 26), QTime(2, 30)));
    setClock(&c);
    EXPECT_EQ(wallNow(), wallTime(QDate(2025, 10, 26), QTime(2, 30)));
    setClock(nullptr);
}
