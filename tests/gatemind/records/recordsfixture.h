#pragma once
// A fresh site upgraded as after a login, with helpers to add doors,
// employees and rights, and to read back rows and files.
#include "common/schema.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/saverecord.h"
#include "platform/db.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

namespace rectest {

struct DoorSpec {
    QString doorNo = "001";
    QString address = "01";
    int readerType = 5;
    int cardDigits = 6;
    QVariant ant = 1;
    QString description = "Lobby";
    int elevator = 0;
    int polling = 1;
    QString ip{};
    QString channel{};
    QString timeZone{};
};

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        gm::Module1::UpgradeDb(&err);
        gm::doorStates().reset({});
        gm::Module1::ResetRecCount();
    }

    static QSqlDatabase db() { return kva::db::connection(); }

    static void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db(), sql, values, &err)) << sql.toStdString() << ": " << err.toStdString();
    }

    static void addDoor(const DoorSpec& d) {
        exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, AnT, Description, IsElevator, Polling, "
             "IPphone, Channel, TimeZone, MultiController, Holiday) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '00')",
             {d.doorNo, d.address, d.readerType, d.cardDigits, d.ant, d.description, d.elevator, d.polling, d.ip,
              d.channel.isEmpty() ? QVariant() : QVariant(d.channel), d.timeZone});
    }

    static void addEmployee(const QString& id, const QString& name, const QString& empId = QString(),
                            const QString& department = QString(), const QString& photo = QString(),
                            const QVariant& enable = QVariant(), const QVariant& disable = QVariant()) {
        exec("INSERT INTO Employee (ID, Name, EmpID, Department, PhotoPath, EnableDate, DisableDate) VALUES (?, ?, ?, "
             "?, ?, ?, ?)",
             {id, name, empId, department, photo, enable, disable});
    }

    // The rows of a query, as records.
    static QList<QSqlRecord> rows(const QString& sql, const QVariantList& values = {}) {
        QList<QSqlRecord> out;
        QSqlQuery q(db());
        QString err;
        EXPECT_TRUE(kva::db::exec(q, sql, values, &err)) << err.toStdString();
        while (q.next()) out << q.record();
        return out;
    }
    static int count(const QString& table) {
        return kva::db::scalar(db(), "SELECT COUNT(*) FROM " + kva::db::quoteIdent(table)).toInt();
    }

    // The lines of a file in the site folder (CR LF or LF ends).
    QList<QByteArray> lines(const QString& relative) const {
        QFile f(site.path(relative));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> out = f.readAll().split('\n');
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        for (QByteArray& l : out)
            if (l.endsWith('\r')) l.chop(1);
        return out;
    }
    QByteArray fileBytes(const QString& relative) const {
        QFile f(site.path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    kva::test::TestSite site;
};

} // namespace rectest
