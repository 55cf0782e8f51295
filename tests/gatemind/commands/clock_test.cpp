// The clock commands: the set-time, set-date, memory-cell and query frames
// byte for byte, what the query replies read as, and the clock query against
// the controller simulator.
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/commands/viewjobs.h"
#include "platform/walltime.h"
#include "tests/gatemind/commands/commandsfixture.h"

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

const QDateTime kMonday(QDate(2026, 1, 5), QTime(9, 5, 30));
const QDateTime kWednesday(QDate(2026, 3, 4), QTime(7, 8, 9));
const QDateTime kSunday(QDate(2026, 1, 4), QTime(23, 59, 1));

class ClockFrames : public CommandsTest {};

} // namespace

TEST_F(ClockFrames, SetFramesByteForByte) {
    struct Case {
        const char* what;
        QByteArray frame;
        QByteArray expected;
    };
    const Case cases[] = {
        // The computer's clock at 09:05 on a Monday, address 01, without seconds.
        {"without seconds", ClockTimeFrame(9, false, false, "01", kMonday), "\x07" "WS01" "1" "0" "09" "05" "G\r\n"},
        {"without seconds, fixed", ClockTimeFrame(8, true, false, "12", kSunday), "\x07" "WS12" "7" "0" "23" "59" "G\r\n"},
        {"with seconds", ClockTimeFrame(9, false, true, "01", kMonday), "\x08" "WS01" "1" "0" "090530" "G\r\n"},
        {"type 4, fixed", ClockTimeFrame(4, true, false, "01", kWednesday), "\x08" "WP01" "3" "0" "070809" "GGGGG\r\n"},
        {"type 4, computer clock", ClockTimeFrame(4, false, true, "01", kWednesday),
         "\x08" "WS01" "3" "0" "070809" "G\r\n"},
        {"type 4, computer clock, no seconds", ClockTimeFrame(4, false, false, "01", kWednesday),
         "\x07" "WS01" "3" "0" "07" "08" "G\r\n"},
        {"date", ClockDateFrame("01", kWednesday.date()), "\x07" "YS01" "260304" "G\r\n"},
        {"time query", TimeQueryFrame("07"), "\x06" "WI07"},
        {"date query", DateQueryFrame("07"), "\x06" "YI07"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
    EXPECT_EQ(ClockTimeFrame(9, false, false, "01", kMonday).size(), 14);
    EXPECT_EQ(ClockTimeFrame(4, true, true, "01", kMonday).size(), 20);
    EXPECT_EQ(ClockTimeFrame(9, true, true, "01", kMonday).size(), 16);

    // Type 3: weekday, hour and minute, month and day in 1332, year in 1331.
    EXPECT_EQ(ClockMemoryWrites("03", kWednesday),
              (QList<QByteArray>{"\x06" "MM03" "12210003" "G\r\n", "\x06" "MM03" "12220708" "G\r\n",
                                 "\x06" "MM03" "13320304" "G\r\n", "\x06" "MM03" "13312026" "G\r\n"}));
}

TEST(ClockReplies, QueryRepliesRead) {
    struct Case {
        QByteArray reply;
        QString time, date;  // what the reply reads as when it answers the time or the date query
    };
    const Case cases[] = {
        // STX, four characters, six digits: hours, minutes and seconds.
        {"\x02" "WI01" "090507\r\n", "09:05:07", "2001/09/05"},
        // Only four digits before a non-digit: hours and minutes.
        {"\x02" "WI01" "0905\r\n", "09:05", "2001/09/05"},
        // Counted from the first STX.
        {"noise\x02" "WI01" "235959", "23:59:59", "2001/23/59"},
        // The date reply: STX, two characters, "yyMMdd".
        {"\x02" "01" "260304\r\n", "03:04", "2026/03/04"},
        {"\x02" "01" "260304", "03:04", "2026/03/04"},  // eight characters follow: enough
        {"\x02" "01" "26030", "", ""},                  // seven: short, nothing read
        {"01" "260304" "123456", "", ""},               // no STX
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadTimeReply(c.reply), c.time) << c.reply.toStdString();
        EXPECT_EQ(ReadDateReply(c.reply), c.date) << c.reply.toStdString();
    }
}

TEST(ClockReplies, ReadingOfDateAndTime) {
    struct Case {
        QString date, time, reading;
    };
    const Case cases[] = {
        {"2026/03/04", "09:05:07", "2026/03/04 09:05:07"},
        {"2026/03/04", "09:05", "2026/03/04 09:05:00"},
        {"2026/03/04", "00:00:00", "2026/03/04"},
        {"2026/03/04", "", "2026/03/04"},
        {"", "09:05:07", "09:05:07"},  // the date reply was short: the time alone
        {"", "", ""},                  // neither: "No Response"
        {"2026/13/04", "09:05:07", ""},
        {"2026/03/04", "25:00", ""},
        {"20WI/01/09", "09:05:07", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockReading(c.date, c.time), c.reading) << c.date.toStdString() << " " << c.time.toStdString();
}

// The query against simulated controllers: the controller's clock comes back
// into one row; a controller that does not answer is asked four times for
// each part and logged as "No Response"; a stop sends nothing.
TEST_F(ClockFrames, GetTimeReadsTheControllersClock) {
    startSim({ctl("a", 9, "01"), ctl("b", 8, "03")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("003", "03", 8);
    addSetupDoor("005", "05", 9);  // nothing answers at 05
    const QDateTime set(QDate(2031, 7, 15), QTime(10, 20, 30));
    // The offset is the wall clocks' difference: no clock change counted.
    sim->setClockOffsetMs("a", kva::wallOf(site.clock().now()).msecsTo(kva::wallOf(set)));

    ViewRequest request;
    request.word = "GetTime";
    for (const char* door : {"001", "003", "005"}) {
        gm::Controller c;
        c.KeyName = door;
        c.IPphone = "127.0.0.1";
        c.Use = true;
        request.controllers.append(c);
    }
    ViewOutcome outcome;
    const QDateTime before = site.clock().now();
    run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand("GetTime"), outcome); });
    const QDateTime after = site.clock().now();
    const QList<gm::LogRow> rows = obs.logRows();
    ASSERT_EQ(rows.size(), 4);  // one per controller, and the hint after the one that got no reply
    EXPECT_EQ(rows[0].event, w(1704) + ":Door 001");
    ASSERT_TRUE(rows[0].result.startsWith(w(1705))) << rows[0].result.toStdString();
    const QDateTime read =
        QDateTime::fromString(rows[0].result.mid(w(1705).size()), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_GE(read, set);
    EXPECT_LE(read, set.addSecs(10));
    EXPECT_FALSE(rows[0].failed);
    const QDateTime readB =
        QDateTime::fromString(rows[1].result.mid(w(1705).size()), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_GE(readB, before.addSecs(-1));  // b's clock is the computer's
    EXPECT_LE(readB, after);
    EXPECT_EQ(rows[2].event, w(1704) + ":Door 005");
    EXPECT_EQ(rows[2].result, w(395));
    EXPECT_TRUE(rows[2].failed);
    EXPECT_EQ(rows[3].event, w(1366));
    int wi = 0, yi = 0;
    for (const QByteArray& l : lines(site.path(site.clock().now().toString("yyyyMMdd") + "-SendCommand.txt"))) {
        wi += l.contains("<06>WI05");
        yi += l.contains("<06>YI05");
    }
    EXPECT_EQ(wi, 4);
    EXPECT_EQ(yi, 4);
    // One query of each part for a controller that answers.
    EXPECT_EQ(framesOf("a", "WI").size(), 1u);
    EXPECT_EQ(framesOf("a", "YI").size(), 1u);

    obs.clear();
    link->stop().StopFlag = true;
    run([&](gm::JobContext& ctx) { GetTime(ctx, "001", gm::Module1::GetSocketIndex(ctx, "127.0.0.1")); });
    link->stop().StopFlag = false;
    EXPECT_TRUE(obs.logRows().isEmpty());
    EXPECT_EQ(framesOf("a", "WI").size(), 1u);
}
