// The online decision: status, rights group, the door's time zone with its
// weekday flags, the employee's dates; and the receive windows.
#include "gatemind/core/cardrights.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/collect.h"
#include "gatemind/records/onlineanswer.h"
#include "tests/gatemind/records/recordsfixture.h"
#include "platform/errorlog.h"

#include <QFile>

using namespace gm;
using rectest::RecordsTest;

namespace {
// Monday 5 January 2026.
QDateTime monday(int h, int m) { return QDateTime(QDate(2026, 1, 5), QTime(h, m, 30)); }
} // namespace

class OnlineTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        addDoor({.doorNo = "001", .address = "01", .readerType = 11, .cardDigits = 8, .timeZone = "Z1"});
        exec("INSERT INTO TimeZone (TimeZone, time1, week1, time2, week2) VALUES ('Z1', '08001700', '11111000', "
             "'22000600', '11111111')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Limits, Time1, Time2) VALUES ('1', '001', 1, 0, 1, 1)");
        exec("INSERT INTO Encode (ID, TGNo) VALUES ('00001111', '1')");
        addEmployee("00001111", "Ann", "", "", "", "", QVariant());
    }
    bool open(const QDateTime& now, const QString& status = QString()) {
        return Module1::DecideOnline("001", "00001111", status.isEmpty() ? Module1::GetWord(336) : status, now).open;
    }
};

TEST_F(OnlineTest, TheSlotsHoursAndWeekdays) {
    EXPECT_TRUE(open(monday(8, 0)));
    EXPECT_TRUE(open(monday(17, 0)));
    EXPECT_FALSE(open(monday(7, 59)));
    EXPECT_FALSE(open(monday(17, 1)));
    EXPECT_FALSE(open(monday(23, 0)));                                  // a slot over midnight never admits
    EXPECT_FALSE(open(QDateTime(QDate(2026, 1, 10), QTime(10, 0))));    // Saturday: weekday flag 0
    exec("UPDATE TimeZone SET week1 = '111'");
    EXPECT_FALSE(open(QDateTime(QDate(2026, 1, 8), QTime(10, 0))));     // Thursday: no fourth flag
    exec("UPDATE TGSetting SET Limits = 1");
    EXPECT_TRUE(open(QDateTime(QDate(2026, 1, 10), QTime(3, 0))));      // no time restriction
    exec("UPDATE Door SET TimeZone = NULL");
    EXPECT_TRUE(open(monday(3, 0)));
    exec("UPDATE TGSetting SET Limits = 0");
    EXPECT_FALSE(open(monday(10, 0)));                                  // no zone: only Limits opens
}

TEST_F(OnlineTest, StatusRightsAndTheEmployeesDates) {
    const QDateTime now = monday(10, 0);
    EXPECT_TRUE(open(now));
    EXPECT_FALSE(open(now, Module1::GetWord(475)));
    exec("UPDATE TGSetting SET Legal = 0");
    EXPECT_FALSE(open(now));
    exec("UPDATE TGSetting SET Legal = 1");

    struct Case {
        QVariant enable, disable;
        bool open;
    };
    const QList<Case> cases = {
        {"2026-01-05 10:30:00", QVariant(), true}, // today, a time later in the day: dates only
        {"2026-01-06 00:00:00", QVariant(), false},
        {QVariant(), "2026-01-05 00:00:00", true},
        {QVariant(), "2026-01-04 23:59:59", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        exec("UPDATE Employee SET EnableDate = ?, DisableDate = ?", {c.enable, c.disable});
        EXPECT_EQ(open(now), c.open) << c.enable.toString().toStdString() << " / " << c.disable.toString().toStdString();
    }

    // A date that names no day refuses the card, as the rule and the
    // uploads read it; the error log names the card and the text.
    exec("UPDATE Employee SET DisableDate = 'soon'");
    const OnlineDecision unread = Module1::DecideOnline("001", "00001111", Module1::GetWord(336), now);
    EXPECT_FALSE(unread.open);
    EXPECT_FALSE(unread.employeeOk);
    EXPECT_TRUE(unread.error.isEmpty());
    EXPECT_EQ(unread.address, "01");
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(cardrights::unreadableDatesText("00001111", {}, Module1::CardDate::read("soon"))));

    exec("DELETE FROM Employee");
    EXPECT_FALSE(open(now));
    addEmployee("00001111", "Ann");
    exec("DELETE FROM Encode");
    const OnlineDecision noGroup = Module1::DecideOnline("001", "00001111", Module1::GetWord(336), now);
    EXPECT_FALSE(noGroup.open);
    EXPECT_TRUE(noGroup.employeeOk);

    EXPECT_FALSE(Module1::DecideOnline("999", "00001111", Module1::GetWord(336), now).doorFound);
}

TEST_F(RecordsTest, ReceiveWindowsIncludeBothEndsAndMaySpanMidnight) {
    exec("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (1, '0800 ', '0900')");
    auto at = [](int h, int m) { return QDateTime(QDate(2026, 1, 5), QTime(h, m, 59)); };
    EXPECT_FALSE(Module1::InRevTime(at(7, 59)));
    EXPECT_TRUE(Module1::InRevTime(at(8, 0)));
    EXPECT_TRUE(Module1::InRevTime(at(9, 0)));
    EXPECT_FALSE(Module1::InRevTime(at(9, 1)));
    exec("INSERT INTO OnTimeRev (ScheduleNo, starttime, endtime) VALUES (2, '2300', '0100')");
    EXPECT_TRUE(Module1::InRevTime(at(23, 30)));
    EXPECT_TRUE(Module1::InRevTime(at(0, 30)));
    EXPECT_TRUE(Module1::InRevTime(at(1, 0)));
    EXPECT_FALSE(Module1::InRevTime(at(1, 1)));
    EXPECT_FALSE(Module1::InRevTime(at(22, 59)));
}
