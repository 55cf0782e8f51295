// The clock commands: the set-time, set-date, memory-cell and query frames
// byte for byte, what the query replies read as, and the clock query against
// the controller simulator.
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/commands/viewjobs.h"
#include "gatemind/link/ownreply.h"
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

// The controller's own reply among what one wait brought: the first whole
// frame of the form with its address; what else came is set aside, blanks
// between frames and further own frames aside.
TEST(ClockReplies, OwnReplyAmongWhatCame) {
    using gm::ReplyForm;
    struct Case {
        ReplyForm form;
        QByteArray input, own;
        QStringList setAside;  // why, in order
    };
    const Case cases[] = {
        {ReplyForm::Ack, "\x02" "01TG\r\n\n", "\x02" "01TG\r\n", {}},
        {ReplyForm::Ack, "\x80\x81\x02" "02TG\r\n\x02" "01TG\r\n\x02" "01TG\r\n", "\x02" "01TG\r\n",
         {"outside a frame", "another controller's address, 02"}},
        {ReplyForm::Ack, "\x02" "01TG\x02" "0\r\n\x02" "01TG", "",
         {"without its end mark", "cut short", "without its end mark"}},
        {ReplyForm::TimeOfDay, "\x02" "WI01" "0905\r\n", "\x02" "WI01" "0905\r\n", {}},
        {ReplyForm::TimeOfDay, "\x02" "WI01" "09:05:07\r\n\x02" "WI03" "090507\r\n", "",
         {"not of the form awaited", "another controller's address, 03"}},
        {ReplyForm::Date, "\x02" "01" "2603\r\n\x02" "01" "260304\r\n", "\x02" "01" "260304\r\n", {"cut short"}},
        // The card inquiry's reply carries the address after "TPI", or on the
        // models that answer without "T" after "0".
        {ReplyForm::CardInquiry, "\x02" "TPI02" "10000008000000000001G\r\n\x02" "TPI01" "10000008000000000001G\r\n",
         "\x02" "TPI01" "10000008000000000001G\r\n", {"another controller's address, 02"}},
        {ReplyForm::CardInquiry, "\x02" "02TG\r\n\x02" "0" "01" "12340001G\r\n", "\x02" "0" "01" "12340001G\r\n",
         {"not of the form awaited"}},
        {ReplyForm::CardInquiry, "\x02" "01TG\r\n", "", {"not of the form awaited"}},
    };
    for (const Case& c : cases) {
        const gm::OwnReply got = gm::ReadOwnReply(c.input, "01", c.form);
        EXPECT_EQ(got.frame, c.own) << c.input.toStdString();
        QStringList why;
        for (const gm::SetAside& a : got.setAside) why << a.why;
        EXPECT_EQ(why, c.setAside) << c.input.toStdString();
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

namespace {

enum class ClockLine { Tcp, Serial };

struct Damage {
    const char* name;
    ctlsim::FrameDamage damage;
};
const Damage kDamages[] = {
    {"cut short", ctlsim::FrameDamage::CutShort},
    {"without its end mark", ctlsim::FrameDamage::NoEndMark},
    {"with another address", ctlsim::FrameDamage::OtherAddress},
};

// Controller "c" of reader type 9 at address 01 as door 001, over TCP or on
// the serial line.
class DamagedClockReplyTest : public ClockFrames, public ::testing::WithParamInterface<ClockLine> {
protected:
    void SetUp() override {
        ClockFrames::SetUp();
        const bool serial = GetParam() == ClockLine::Serial;
        // A reply's delay runs on the console's clock: a reply held back
        // comes within the wait its length says.
        startSim({ctl("c", 9, "01", serial ? "com" : "net")}, 0, true);
        if (serial) useSerial();
        else useTcp();
        ip_ = serial ? QString() : QString("127.0.0.1");
        addSetupDoor("001", "01", 9, {}, ip_);
    }
    // The clock set from the computer's clock, with seconds, and its rows.
    QList<gm::LogRow> setClock() {
        obs.clear();
        run([&](gm::JobContext& ctx) {
            Time(ctx, "001", gm::Module1::GetSocketIndex(ctx, ip_), QString(), false, {QString(), true});
        });
        return obs.logRows();
    }
    // The clock read back, and its rows.
    QList<gm::LogRow> readClock() {
        obs.clear();
        run([&](gm::JobContext& ctx) { GetTime(ctx, "001", gm::Module1::GetSocketIndex(ctx, ip_)); });
        return obs.logRows();
    }
    std::size_t sent(const std::string& command) const { return framesOf("c", command).size(); }
    int setAsideNotes() {
        int n = 0;
        for (const QByteArray& l : lines(site.path(site.clock().now().toString("yyyyMMdd") + "-SendCommand.txt")))
            n += l.contains("-[Note  ]-set aside, ");
        return n;
    }

private:
    QString ip_;
};

} // namespace

// A damaged frame that comes before the controller's reply to the clock set
// or to the clock read, right before it or 400 ms of the wait's second
// earlier, is set aside (noted in the trace) and the reply after it is
// taken: the set succeeds and sets the clock, the read shows it.
TEST_P(DamagedClockReplyTest, ADamagedFrameBeforeTheReplyIsSetAside) {
    for (const int replyAfterMs : {0, 400}) {
        for (const Damage& d : kDamages) {
            SCOPED_TRACE(std::string(d.name) + ", the reply " + std::to_string(replyAfterMs) + " ms after it");
            ASSERT_TRUE(sim->setFaults("c", {.delayMs = replyAfterMs, .damagedReplies = -1, .damage = d.damage}));
            const int notes = setAsideNotes();
            const std::size_t ws = sent("WS"), ys = sent("YS"), wi = sent("WI"), yi = sent("YI");
            sim->setClockOffsetMs("c", -3600 * 1000);
            const QList<gm::LogRow> set = setClock();
            ASSERT_EQ(set.size(), 2);
            for (const gm::LogRow& r : set) {
                EXPECT_FALSE(r.failed) << r.event.toStdString();
                EXPECT_EQ(r.result, w(313)) << r.event.toStdString();
            }
            // One send of each: the reply came in the first one's wait.
            EXPECT_EQ(sent("WS") - ws, 1u);
            EXPECT_EQ(sent("YS") - ys, 1u);
            EXPECT_LE(std::abs(sim->state("c").clock.secsTo(kva::wallOf(site.clock().now()))), 5);

            const QDateTime clock(QDate(2031, 7, 15), QTime(10, 20, 30));
            sim->setClockOffsetMs("c", kva::wallOf(site.clock().now()).msecsTo(kva::wallOf(clock)));
            const QList<gm::LogRow> read = readClock();
            ASSERT_EQ(read.size(), 1);
            EXPECT_FALSE(read[0].failed);
            ASSERT_TRUE(read[0].result.startsWith(w(1705))) << read[0].result.toStdString();
            const QDateTime shown =
                QDateTime::fromString(read[0].result.mid(w(1705).size()), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            EXPECT_GE(shown, clock);
            EXPECT_LE(shown, clock.addSecs(10));
            EXPECT_EQ(sent("WI") - wi, 1u);
            EXPECT_EQ(sent("YI") - yi, 1u);
            EXPECT_EQ(setAsideNotes() - notes, 4);  // time and date, set and read
        }
    }
}

// A damaged frame in place of every reply: each step sends its four frames
// and waits out each one's second before it says "No Response".
TEST_P(DamagedClockReplyTest, ADamagedFrameWithoutAReplyIsNoAnswerAfterTheWholeTimeOut) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(sim->setFaults("c", {.damagedReplies = -1, .damage = d.damage, .damagedInstead = true}));
        const std::size_t ws = sent("WS"), ys = sent("YS"), wi = sent("WI"), yi = sent("YI");
        qint64 from = site.clock().monotonicMs();
        const QList<gm::LogRow> set = setClock();
        EXPECT_GE(site.clock().monotonicMs() - from, 8000);
        ASSERT_EQ(set.size(), 2);
        for (const gm::LogRow& r : set) {
            EXPECT_TRUE(r.failed) << r.event.toStdString();
            EXPECT_EQ(r.result, w(395)) << r.event.toStdString();
        }
        EXPECT_EQ(sent("WS") - ws, 4u);
        EXPECT_EQ(sent("YS") - ys, 4u);

        from = site.clock().monotonicMs();
        const QList<gm::LogRow> read = readClock();
        EXPECT_GE(site.clock().monotonicMs() - from, 8000);
        ASSERT_EQ(read.size(), 1);
        EXPECT_TRUE(read[0].failed);
        EXPECT_EQ(read[0].result, w(395));
        EXPECT_EQ(sent("WI") - wi, 4u);
        EXPECT_EQ(sent("YI") - yi, 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, DamagedClockReplyTest, ::testing::Values(ClockLine::Tcp, ClockLine::Serial),
                         [](const ::testing::TestParamInfo<ClockLine>& i) {
                             return std::string(i.param == ClockLine::Tcp ? "OverTcp" : "OnTheSerialLine");
                         });
