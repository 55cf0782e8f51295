#pragma once
// A small site upgraded as after a login, in English, holding the people,
// doors, rights, swipes and logins the inquiry and report tests ask about:
//   employees  0001 Ann (E1, Sales), 0002 Bob (E2, Stores), 0003 Cid (E3, no
//              department, no swipe), 0004 Dee (E4, blank department),
//              0005/0006 Twin (the same name), 0007 "Jo Ann", 0008 "A%n_x";
//   doors      001 Front, 002 Lift (elevator), 003 Back (no elevator flag);
//   rights     group 1: Front and Lift at any time; group 2: Front in time
//              zone 3 only, Back at any time; group 3: Front, flagged -1 as
//              older data stored it; group 4: nowhere;
//   members    0001, 0005, 0009 (no employee) in 1; 0002, 0006 in 2; 0003 in
//              3; 0004 in 4;
//   swipes     (card, time, door, status; Ann's employee number was E0 once)
//              below, stored with a status in English or Chinese.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/windows/inquiry.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

namespace reportstest {

class ReportsSite : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("KVA_LANG", "en");
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::Module1::UpgradeDb(&err)) << err.toStdString();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        const char* employees[][6] = {
            {"0001", "E1", "Ann", "Sales", "2024-01-05 00:00:00", "2025-12-31 00:00:00"},
            {"0002", "E2", "Bob", "Stores", "2024-01-05 08:30:00", nullptr},
            {"0003", "E3", "Cid", nullptr, "2024-02-01 00:00:00", "2026-06-30 00:00:00"},
            {"0004", "E4", "Dee", "", nullptr, nullptr},
            {"0005", "E5", "Twin", "Stores", nullptr, nullptr},
            {"0006", "E6", "Twin", "Stores", nullptr, nullptr},
            {"0007", "E7", "Jo Ann", "Sales", nullptr, nullptr},
            {"0008", "E8", "A%n_x", "Sales", nullptr, nullptr},
        };
        auto v = [](const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
        for (const auto& e : employees)
            run("INSERT INTO Employee (ID, EmpID, Name, Department, Password, EnableDate, DisableDate) "
                "VALUES (?, ?, ?, ?, '1234', ?, ?)",
                {v(e[0]), v(e[1]), v(e[2]), v(e[3]), v(e[4]), v(e[5])});
        run("INSERT INTO Door (DoorNo, Description, IsElevator) VALUES ('001', 'Front', 0), ('002', 'Lift', 1),"
            " ('003', 'Back', NULL)");
        run("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Office'), ('2', 'Stores'), ('3', 'Old'),"
            " ('4', 'Visitors')");
        // Group 1 rides the lift with floor group 01.
        const struct {
            const char* group;
            const char* door;
            int legal, time1, time3;
            const char* floorGroup;
        } rights[] = {{"1", "001", 1, 0, 0, nullptr}, {"1", "002", 1, 0, 0, "01"}, {"2", "001", 0, 0, 1, nullptr},
                      {"2", "003", 1, 0, 0, nullptr}, {"3", "001", -1, 0, 0, nullptr}};
        for (const auto& r : rights)
            run("INSERT INTO TGSetting (TGNo, DoorNo, Legal, Time1, Time2, Time3, Time4, Time5, Time6, Time7, Time8,"
                " EID) VALUES (?, ?, ?, ?, 0, ?, 0, 0, 0, 0, 0, ?)",
                {r.group, r.door, r.legal, r.time1, r.time3, v(r.floorGroup)});
        const char* members[][2] = {{"0001", "1"}, {"0005", "1"}, {"0009", "1"}, {"0002", "2"},
                                    {"0006", "2"}, {"0003", "3"}, {"0004", "4"}};
        for (const auto& m : members) run("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)", {m[0], m[1]});
        // Ann's first swipe of 1 March is stored last: first and last go by time.
        const char* swipes[][6] = {
            {"0001", "Ann", "E1", "Front", "2024-03-01 08:00:00", "Legal Access"},
            {"0001", "Ann", "E1", "Front", "2024-03-01 17:30:00", "正常進入"},
            {"0002", "Bob", "E2", "Lift", "2024-03-01 09:00:00", "Card Error"},
            {"0002", "Bob", "E2", "Back", "2024-03-02 07:59:59", "Legal Access"},
            {"0009", "Zed", "E9", "Front", "2024-03-02 08:00:00", "Legal Access"},
            {"0001", "Ann", "E0", "Front", "2024-03-03 10:00:00", "Door Control"},
            {"0001", "Ann", "E1", "Front", "2024-03-01 07:00:00", "Legal Access"},
        };
        for (const auto& s : swipes)
            run("INSERT INTO Access (ID, Name, EmpID, DoorNo, DoorDsc, Date, Status, in_out) "
                "VALUES (?, ?, ?, '001', ?, ?, ?, 'In')",
                {v(s[0]), v(s[1]), v(s[2]), v(s[3]), v(s[4]), v(s[5])});
        run("INSERT INTO LoginData (LoginID, LoginDate) VALUES ('corvane', '2024-03-01 23:59:59'),"
            " ('ann', '2024-03-02 00:00:00'), ('bob', '2024-03-03 12:00:00')");
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        gm::Module1::CloseSharedConnection();
        kva::setMsgBoxHandler({});
        gm::setResultWindowRunner({});
        gm::setReportOpener({});
        gm::DataKVA::instance().reset();
        qunsetenv("KVA_LANG");
    }
    void run(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, values, &err)) << err.toStdString() << " / " << sql.toStdString();
    }
    // Each row of a query as its values joined by "|" (Null empty).
    QStringList rows(const QString& sql, const QVariantList& values) {
        QStringList out;
        QSqlQuery q(db);
        QString err;
        EXPECT_TRUE(kva::db::exec(q, sql, values, &err)) << err.toStdString() << " / " << sql.toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << (q.value(i).isNull() ? QString() : q.value(i).toString());
            out << cells.join('|');
        }
        return out;
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
};

} // namespace reportstest
