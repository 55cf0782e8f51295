/*
 * Gives each rights test its own site database and stands in for the parts of the console that
 * would wait for a user. Setup builds and upgrades the database, then installs handlers that write
 * into the fixture's own lists; tests drive the code under test and compare those lists and the
 * tables. The handlers are global and hold a pointer to the fixture, so teardown has to remove
 * them before the object dies.
 */
#pragma once
// A fresh site upgraded as after a login, with the message box, the command
// window and the report layer answered by recorders.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/controllers.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/frmselectadr.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/modal.h"
#include "tests/support/testsite.h"

#include <QApplication>
#include <QDialog>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace rightstest {

using kva::test::whenUp;

class SiteFixture : public ::testing::Test {
protected:
    // An ASSERT here leaves only this function, so a derived SetUp that calls it must check
    // HasFatalFailure() before using db.
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        ASSERT_TRUE(kva::schema::ensureLoginTables(db, &err)) << err.toStdString();
        ctx.status = [this](const QString& t) { statuses << t; };
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            // Read when the box is raised, so a test can change the reply between two boxes.
            return answer;
        });
    }
    void TearDown() override {
        pickerAnswer_.reset();
        gm::PickedControllers().Clear();
        kva::setMsgBoxHandler({});
        gm::setCommandWindowOpener({});
        gm::setReportOpener({});
        gm::DataKVA::instance().reset();
    }
    // The command window takes every word it is handed; a command that asks
    // for its controllers gets every one picked in the controller picker
    // (counted in `pickersAnswered`).
    void recordCommandWindow() {
        gm::setCommandWindowOpener([this](const QString& word, const QString&, QWidget*) { handed << word; });
        // A second call keeps the running timer, so one picker is not answered by two.
        if (pickerAnswer_) return;
        pickerAnswer_ = std::make_unique<QTimer>();
        pickerAnswer_->setInterval(5);
        // The modal dialog's own event loop delivers these ticks, which lets the picker be
        // answered while the code that opened it is still blocked.
        QObject::connect(pickerAnswer_.get(), &QTimer::timeout, [this] {
            auto* picker = qobject_cast<gm::frmSelectAdr*>(QApplication::activeModalWidget());
            if (!picker || !picker->isVisible()) return;
            ++pickersAnswered;
            picker->CmdSelectAll_Click();
            picker->cmdOK_Click();
        });
        pickerAnswer_->start();
    }
    void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(db, sql, values, &err)) << sql.toStdString() << " " << err.toStdString();
    }
    // A null or non-numeric result also turns into 0.
    int count(const QString& sql, const QVariantList& values = {}) {
        return kva::db::scalar(db, sql, values).toInt();
    }
    // The rows of a query, each row's columns joined by "|".
    QStringList rows(const QString& sql, const QVariantList& values = {}) {
        // NULL is spelled out to differ from empty text: the values 1, NULL and '' give
        // "1|<null>|".
        QSqlQuery q(db);
        EXPECT_TRUE(kva::db::exec(q, sql, values)) << sql.toStdString();
        QStringList out;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << cols.join(u'|');
        }
        return out;
    }
    void addDoor(const QString& doorNo, const QString& description) {
        exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits) VALUES (?, ?, '01', 9, 8)",
             {doorNo, description});
    }
    // EmpID takes the last three characters of the ID, so "10000003" gets "E003", and IDs with the
    // same ending share it. An empty department is stored as NULL.
    void addEmployee(const QString& id, const QString& name, const QString& dep = QString(),
                     const QString& pin = "1234") {
        exec("INSERT INTO Employee (ID, Name, EmpID, Department, Password) VALUES (?, ?, ?, ?, ?)",
             {id, name, "E" + id.right(3), dep.isEmpty() ? QVariant() : QVariant(dep), pin});
    }

    // Declared before db so that it is destroyed after that handle.
    kva::test::TestSite site;
    QSqlDatabase db;
    gm::WindowContext ctx;
    QStringList statuses, boxes, handed;
    int pickersAnswered = 0;
    int answer = kva::vbYes;

private:
    std::unique_ptr<QTimer> pickerAnswer_;
};

} // namespace rightstest
