// The built console on a site of its own, run as the programs run on a
// site's machine and never logged into: killed by SIGKILL and started again
// (each start's clock set by the preloaded clock shift), against two
// simulated controllers over loopback TCP, a door and a lift.
#include "gatemind/core/cardrights.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "tests/gatemind/mainwindow/realconsole.h"
#include "tests/gatemind/mainwindow/twoaddresses.h"
#include "tests/support/patience.h"
#include "tests/support/testsite.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

void exec(const QString& sql, const QVariantList& values = {}) {
    QString err;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &err)) << sql.toStdString() << ": "
                                                                           << err.toStdString();
}

// Waits (real time) until `done` holds, for at most `ms` (scaled); false
// when it never came.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kva::test::patienceMs(ms)) return false;
        QThread::msleep(100);
    }
    return true;
}

using gmtest::startConsole;

// A site the log-ins of earlier runs brought up to date; the console on
// TCP: the front door and the lift, group 1 with its right at both.
void prepareSite() {
    ASSERT_NO_FATAL_FAILURE(gmtest::upToDateSiteOnTcp());
    kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "0");
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.2', 'front'), ('127.0.0.3', 'lift')");
    exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, Description, IPphone, Channel, Polling, AnT,"
         " MultiController, IsElevator, Ruzividu) VALUES ('001', '01', 9, 8, 'Front door', '127.0.0.2', 'A01', 1, 1, 0,"
         " 0, ''), ('002', '01', 9, 8, 'Lift A', '127.0.0.3', 'A01', 1, 2, 0, 1, '')");
    // A reply on loopback comes at once: the uploads wait half a second for it.
    exec("UPDATE Door SET UploadTimeOut = 500");
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('1', '001', '00', 1, 1, ''), "
         "('1', '002', '00', 1, 1, '03')");
}

// The last look at card dates, as an earlier run recorded it.
void lastLookOn(const QDate& day) {
    exec("CREATE TABLE IF NOT EXISTS DisableDateLook (LookedOn VARCHAR(10), Rule VARCHAR(20))");
    exec("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')", {day.toString(Qt::ISODate)});
}
QString lookedOn() {
    return kva::db::scalar(kva::db::connection(), "SELECT MAX(LookedOn) FROM DisableDateLook").toString();
}

// How often a controller was polled.
int polls(const ctlsim::Simulator& sim, const char* controller) {
    int n = 0;
    for (const ctlsim::ReceivedFrame& f : sim.state(controller).frames) n += f.command == "CI";
    return n;
}

// The console ended by `signal`: true once it has.
bool stop(QProcess& p, int signal) {
    ::kill(pid_t(p.processId()), signal);
    return p.waitForFinished(kva::test::longEnough());
}

// Which of the two controllers hold a card.
struct Holders {
    const ctlsim::Simulator& sim;
    bool at(const char* controller, const QString& card) const {
        return sim.state(controller).persons.count(card.toStdString()) > 0;
    }
    bool both(const QString& card) const { return at("front", card) && at("lift", card); }
    bool any(const QString& card) const { return at("front", card) || at("lift", card); }
};

// Two cards whose first day is the day before `day`, one of them for that
// day only; the first day of a third is `day`. The first run is killed half
// a minute before midnight, the second started a minute after it; polling
// off (the console's default).
TEST(Unattended, AConsoleStartedAfterMidnightAndNeverLoggedIntoDeletesExpiredCardsAndUploadsNewOnes) {
    kva::test::TestSite site;
    const QDate day(2026, 3, 8);  // New York's clocks go forward that night
    const std::unique_ptr<ctlsim::Simulator> sim = gmtest::startFrontAndLift(9);
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());
    auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    const QString staying = "00067890", leaving = "00067891", first = "00067899";
    exec("INSERT INTO Employee (ID, Name, Password, EnableDate, DisableDate) VALUES (?, 'Mei', '2468', ?, NULL), "
         "(?, 'Kai', '1357', ?, ?), (?, 'Lan', '1122', ?, NULL)",
         {staying, date(-1), leaving, date(-1), date(-1), first, date(0)});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1')", {staying, leaving, first});
    // The last look of an earlier run, two days before.
    lastLookOn(day.addDays(-2));
    const Holders held{*sim};
    auto heldAtBoth = [&](const QString& card) { return held.both(card); };
    auto heldAnywhere = [&](const QString& card) { return held.any(card); };
    const QString missingTty = site.path("no-such-tty");

    // The first run, at 23:59:20 of the day before: the cards whose first
    // day it is go to both controllers by themselves. It is killed.
    QProcess before;
    startConsole(before, QDateTime(day.addDays(-1), QTime(23, 59, 20)), missingTty);
    ASSERT_TRUE(before.waitForStarted(kva::test::longEnough())) << before.errorString().toStdString();
    const bool uploaded = waitUntil(
        [&] {
            return lookedOn() == day.addDays(-1).toString(Qt::ISODate) && heldAtBoth(staying) && heldAtBoth(leaving);
        },
        60000);
    ASSERT_EQ(::kill(pid_t(before.processId()), SIGKILL), 0);
    ASSERT_TRUE(before.waitForFinished(kva::test::longEnough()));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(before.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(heldAnywhere(first));

    // A new run a minute after midnight, nobody logged in: within two
    // minutes the card whose last day passed is refused at both doors and
    // the one whose first day came opens at both.
    QProcess after;
    startConsole(after, QDateTime(day, QTime(0, 1)), missingTty);
    ASSERT_TRUE(after.waitForStarted(kva::test::longEnough())) << after.errorString().toStdString();
    const bool done = waitUntil([&] { return heldAtBoth(first) && !heldAnywhere(leaving); }, 120000);
    ::kill(pid_t(after.processId()), SIGTERM);
    ASSERT_TRUE(after.waitForFinished(kva::test::longEnough()));
    ASSERT_TRUE(done);
    EXPECT_EQ(lookedOn(), day.toString(Qt::ISODate));
    auto opens = [&](const QString& card) { return gmtest::frontAndLiftOpen(*sim, card); };
    EXPECT_EQ(opens(leaving), "RR");
    EXPECT_EQ(opens(first), "OO");
    EXPECT_EQ(opens(staying), "OO");
    qunsetenv("KVA_CTL_PORT");
}


// The last look at card dates was made on `day`: the card whose first day
// had come and the one for that day only were let in, the old one refused.
// After a power cut the clock battery is flat: started with its clock a day
// and a year behind, polling (so it asks the doors from its first tick) and
// never logged in, the console deletes no valid card and uploads no expired
// one, though by that clock the first two would not be valid yet and the
// old one would be; its error log says why, naming both days. Killed, and
// started again with its clock right the next day, it does what that day
// asks: the card that was for `day` only is refused at both doors.
TEST(Unattended, AConsoleStartedWithItsClockBehindItsLastLookActsOnlyOnceTheClockIsRight) {
    kva::test::TestSite site;
    const QDate day(2026, 3, 8);
    const std::unique_ptr<ctlsim::Simulator> sim = gmtest::startFrontAndLift(9);
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());
    kva::SaveSetting("DI-Roriz", "Startup", "AutoRev", "True");
    auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    const QString first = "00067890", forDay = "00067891", old = "00067892";
    exec("INSERT INTO Employee (ID, Name, Password, EnableDate, DisableDate) VALUES (?, 'Mei', '2468', ?, NULL), "
         "(?, 'Kai', '1357', ?, ?), (?, 'Lan', '1122', NULL, ?)",
         {first, date(-10), forDay, date(-10), date(0), old, date(-20)});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1')", {first, forDay, old});
    lastLookOn(day.addDays(-11));
    const Holders held{*sim};
    auto heldAtBoth = [&](const QString& card) { return held.both(card); };
    auto heldAnywhere = [&](const QString& card) { return held.any(card); };
    const QString missingTty = site.path("no-such-tty");

    QProcess looked;
    startConsole(looked, QDateTime(day, QTime(8, 0)), missingTty);
    ASSERT_TRUE(looked.waitForStarted(kva::test::longEnough())) << looked.errorString().toStdString();
    const bool lookMade = waitUntil(
        [&] { return lookedOn() == day.toString(Qt::ISODate) && heldAtBoth(first) && heldAtBoth(forDay); }, 60000);
    ASSERT_TRUE(stop(looked, SIGKILL));
    ASSERT_TRUE(lookMade);
    ASSERT_FALSE(heldAnywhere(old));

    const QDate behind = day.addYears(-1).addDays(-1);
    // The look was its own, on this machine and zone.
    const QString says = gm::cardrights::siteDayText(gm::cardrights::DayStance::Behind, behind,
                                                     {day, gm::cardrights::LookConsole::self()});
    auto said = [&] {
        QFile log(site.path("kva-errors-" + behind.toString("yyyyMMdd") + ".log"));
        return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll()).count(says)) : 0;
    };
    const int frontPolls = polls(*sim, "front"), liftPolls = polls(*sim, "lift");
    QProcess wrongClock;
    startConsole(wrongClock, QDateTime(behind, QTime(8, 0)), missingTty);
    ASSERT_TRUE(wrongClock.waitForStarted(kva::test::longEnough())) << wrongClock.errorString().toStdString();
    // It has said so and polled both doors: what it sent by itself before
    // that went first.
    const bool polled = waitUntil(
        [&] { return said() == 1 && polls(*sim, "front") > frontPolls && polls(*sim, "lift") > liftPolls; }, 60000);
    ASSERT_TRUE(stop(wrongClock, SIGKILL));
    ASSERT_TRUE(polled);
    EXPECT_TRUE(heldAtBoth(first));
    EXPECT_TRUE(heldAtBoth(forDay));
    EXPECT_FALSE(heldAnywhere(old));
    EXPECT_EQ(lookedOn(), day.toString(Qt::ISODate));

    QProcess rightClock;
    startConsole(rightClock, QDateTime(day.addDays(1), QTime(0, 1)), missingTty);
    ASSERT_TRUE(rightClock.waitForStarted(kva::test::longEnough())) << rightClock.errorString().toStdString();
    const bool done = waitUntil([&] { return !heldAnywhere(forDay); }, 60000);
    ASSERT_TRUE(stop(rightClock, SIGTERM));
    ASSERT_TRUE(done);
    auto opens = [&](const QString& card) { return gmtest::frontAndLiftOpen(*sim, card); };
    EXPECT_EQ(opens(first), "OO");
    EXPECT_EQ(opens(forDay), "RR");
    EXPECT_EQ(opens(old), "RR");
    EXPECT_EQ(lookedOn(), day.addDays(1).toString(Qt::ISODate));
    qunsetenv("KVA_CTL_PORT");
}

// Another console, whose clock read a minute past midnight, looked at card
// dates for `day` and was gone before its controllers took what that look
// owed: the deletions of the card whose last day was the day before, the
// uploads of the one whose first day is `day`. A console whose clock reads
// 07:56 of the day before, polling and never logged in, sends neither
// (the one card still opens both doors, the other neither) while it polls
// both doors again and again; the rows stay owed. Killed, and started again
// once its clock reaches `day`, it sends both by itself.
TEST(Unattended, AConsoleWhoseClockIsADayBehindTheLastLookSendsNoneOfThatDaysRows) {
    kva::test::TestSite site;
    const QDate day(2026, 12, 18);
    const QDate before = day.addDays(-1);
    const std::unique_ptr<ctlsim::Simulator> sim = gmtest::startFrontAndLift(9);
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());
    kva::SaveSetting("DI-Roriz", "Startup", "AutoRev", "True");
    auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    const QString staying = "00067890", leaving = "00067891", first = "00067892";
    exec("INSERT INTO Employee (ID, Name, Password, EnableDate, DisableDate) VALUES (?, 'Mei', '2468', ?, NULL), "
         "(?, 'Kai', '1357', ?, ?), (?, 'Lan', '1122', ?, NULL)",
         {staying, date(-10), leaving, date(-10), date(-1), first, date(0)});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1')", {staying, leaving, first});
    lastLookOn(day.addDays(-11));
    const Holders held{*sim};
    const QString missingTty = site.path("no-such-tty");
    auto rows = [](const char* table) {
        return kva::db::scalar(kva::db::connection(), QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    };

    // The morning before: the two valid cards go to both doors.
    QProcess morning;
    startConsole(morning, QDateTime(before, QTime(8, 0)), missingTty);
    ASSERT_TRUE(morning.waitForStarted(kva::test::longEnough())) << morning.errorString().toStdString();
    const bool sent = waitUntil(
        [&] {
            return lookedOn() == before.toString(Qt::ISODate) && held.both(staying) && held.both(leaving) &&
                   rows("DelCode_Temp") == 0 && rows("UploadDue") == 0;
        },
        60000);
    ASSERT_TRUE(stop(morning, SIGKILL));
    ASSERT_TRUE(sent);
    ASSERT_FALSE(held.any(first));

    // The other console's look, from here.
    QString err;
    ASSERT_TRUE(gm::cardrights::lookAtCardDates(kva::db::connection(), day, &err)) << err.toStdString();
    ASSERT_EQ(rows("DelCode_Temp"), 2);
    ASSERT_EQ(rows("UploadDue"), 2);

    const int frontPolls = polls(*sim, "front"), liftPolls = polls(*sim, "lift");
    QProcess behind;
    startConsole(behind, QDateTime(before, QTime(7, 56)), missingTty);
    ASSERT_TRUE(behind.waitForStarted(kva::test::longEnough())) << behind.errorString().toStdString();
    // Each answer of a door is a chance to send what is due there.
    const bool polled = waitUntil(
        [&] { return polls(*sim, "front") > frontPolls + 3 && polls(*sim, "lift") > liftPolls + 3; }, 90000);
    ASSERT_TRUE(stop(behind, SIGKILL));
    ASSERT_TRUE(polled);
    EXPECT_TRUE(held.both(leaving));
    EXPECT_FALSE(held.any(first));
    EXPECT_EQ(rows("DelCode_Temp"), 2);
    EXPECT_EQ(rows("UploadDue"), 2);
    EXPECT_EQ(lookedOn(), day.toString(Qt::ISODate));

    QProcess onTheDay;
    startConsole(onTheDay, QDateTime(day, QTime(0, 1)), missingTty);
    ASSERT_TRUE(onTheDay.waitForStarted(kva::test::longEnough())) << onTheDay.errorString().toStdString();
    const bool done = waitUntil(
        [&] {
            return !held.any(leaving) && held.both(first) && rows("DelCode_Temp") == 0 && rows("UploadDue") == 0;
        },
        60000);
    ASSERT_TRUE(stop(onTheDay, SIGTERM));
    ASSERT_TRUE(done);
    auto opens = [&](const QString& card) { return gmtest::frontAndLiftOpen(*sim, card); };
    EXPECT_EQ(opens(staying), "OO");
    EXPECT_EQ(opens(leaving), "RR");
    EXPECT_EQ(opens(first), "OO");
    qunsetenv("KVA_CTL_PORT");
}

// Two consoles on one site, both the built program and never logged in,
// each reading days in its own zone. This one has looked at its day and
// runs; the other, on another machine, its clock ahead by 3 minutes, an
// hour or a day, or right but in a zone ahead, makes its look for the next
// day at its start, deleting the card whose last day is today at both doors
// and letting in the one whose first day is tomorrow, and is killed. Within
// a minute this console's error log names the disagreement, both days and
// the other console, and it sends nothing the two days judge apart: the
// doors stay as the other left them for an operator to settle.
class BuiltConsolesTest : public testing::TestWithParam<gmtest::AheadCell> {};

TEST_P(BuiltConsolesTest, AConsoleNamesAnotherConsolesLaterDayWithinAMinute) {
    const gmtest::AheadCell& c = GetParam();
    kva::test::TestSite site;
    const QDate day(2026, 12, 17);
    const std::unique_ptr<ctlsim::Simulator> sim = gmtest::startFrontAndLift(9);
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());
    auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
    const QString staying = "00067890", leaving = "00067891", first = "00067892";
    exec("INSERT INTO Employee (ID, Name, Password, EnableDate, DisableDate) VALUES (?, 'Mei', '2468', ?, NULL), "
         "(?, 'Kai', '1357', ?, ?), (?, 'Lan', '1122', ?, NULL)",
         {staying, date(-10), leaving, date(-10), date(0), first, date(1)});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1')", {staying, leaving, first});
    lastLookOn(day.addDays(-11));
    const Holders held{*sim};
    const QString missingTty = site.path("no-such-tty");

    QProcess here;
    const QDateTime hereAt(day, c.at, QTimeZone(c.siteZone));
    const qint64 hereShift = hereAt.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch();
    startConsole(here, hereAt, missingTty, {QString("TZ=") + c.siteZone});
    ASSERT_TRUE(here.waitForStarted(kva::test::longEnough())) << here.errorString().toStdString();
    const bool looked = waitUntil(
        [&] { return lookedOn() == day.toString(Qt::ISODate) && held.both(staying) && held.both(leaving); }, 60000);
    QProcess other;
    if (looked) {
        const QDateTime otherAt =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + hereShift + c.aheadSecs);
        startConsole(other, otherAt, missingTty, {"KVA_HOSTNAME=front-desk", QString("TZ=") + c.zoneOfOther()});
        EXPECT_TRUE(other.waitForStarted(kva::test::longEnough())) << other.errorString().toStdString();
    }
    const bool sent = looked && waitUntil(
        [&] {
            return lookedOn() == day.addDays(1).toString(Qt::ISODate) && !held.any(leaving) && held.both(first);
        },
        60000);
    if (looked) {
        EXPECT_TRUE(stop(other, SIGKILL));
    }
    const QString says = gm::cardrights::siteDayText(gm::cardrights::DayStance::Behind, day,
                                                     {day.addDays(1), {"front-desk", c.zoneOfOther()}});
    auto said = [&] {
        QFile log(site.path("kva-errors-" + day.toString("yyyyMMdd") + ".log"));
        return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll()).count(says)) : 0;
    };
    QElapsedTimer since;
    since.start();
    const bool named = sent && waitUntil([&] { return said() == 1; }, 60000);
    const qint64 took = since.elapsed();
    ASSERT_TRUE(stop(here, SIGKILL));
    ASSERT_TRUE(looked);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(named);
    EXPECT_LE(took, kva::test::patienceMs(60000));
    auto opens = [&](const QString& card) { return gmtest::frontAndLiftOpen(*sim, card); };
    EXPECT_EQ(opens(staying), "OO");
    EXPECT_EQ(opens(leaving), "RR");
    EXPECT_EQ(opens(first), "OO");
    EXPECT_EQ(lookedOn(), day.addDays(1).toString(Qt::ISODate));
    qunsetenv("KVA_CTL_PORT");
}

INSTANTIATE_TEST_SUITE_P(Sites, BuiltConsolesTest, testing::ValuesIn(gmtest::kAheadCells), gmtest::aheadCellName);

// A card both doors refused past its last day, given a last day 100 days
// ahead in the employee editor with "No" to uploading it now: a console
// started afterwards, never logged in, lets it in at both doors by itself.
TEST(Unattended, AConsoleNeverLoggedIntoSendsTheUploadsAnOperatorLeftForLater) {
    kva::test::TestSite site;
    // The editor saves by this process's clock.
    const QDate day = site.clock().now().date();
    const std::unique_ptr<ctlsim::Simulator> sim = gmtest::startFrontAndLift(9);
    ASSERT_TRUE(sim);
    ASSERT_NO_FATAL_FAILURE(prepareSite());
    const QString card = "00067893";
    exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES (?, 'Ann', '1111', ?)",
         {card, day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00"});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {card});
    lastLookOn(day);
    // The editor's save: the card's rights changed where the doors refuse it.
    {
        const QSqlDatabase db = kva::db::connection();
        QString err;
        kva::db::Transaction tx(db);
        ASSERT_TRUE(tx.ok(&err)) << err.toStdString();
        ASSERT_TRUE(gm::cardrights::trackChange(
            db, {card}, {card},
            [&] {
                return kva::db::exec(db, "UPDATE Employee SET DisableDate = ? WHERE ID = ?",
                                     {day.addDays(100).toString("yyyy-MM-dd") + " 00:00:00", card}, &err);
            },
            nullptr, &err))
            << err.toStdString();
        ASSERT_TRUE(tx.commit(&err)) << err.toStdString();
        ASSERT_EQ(gm::cardrights::dueCount(db, true), 2);
    }
    const Holders held{*sim};
    ASSERT_FALSE(held.any(card));

    QProcess console;
    startConsole(console, QDateTime(day, QTime(9, 0)), site.path("no-such-tty"));
    ASSERT_TRUE(console.waitForStarted(kva::test::longEnough())) << console.errorString().toStdString();
    const bool taken = waitUntil([&] { return held.both(card) && gm::cardrights::dueCount(kva::db::connection()) == 0; },
                                 60000);
    ::kill(pid_t(console.processId()), SIGKILL);
    ASSERT_TRUE(console.waitForFinished(kva::test::longEnough()));
    ASSERT_TRUE(taken);
    EXPECT_EQ(gmtest::frontAndLiftOpen(*sim, card), "OO");
    qunsetenv("KVA_CTL_PORT");
}

} // namespace
