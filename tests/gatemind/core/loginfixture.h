/*
 * Builds the base database, runs the login-time upgrade on it, then routes message boxes and exit
 * codes into lists that a test can inspect. DataKVA is one shared instance, so it is reset before
 * the upgrade and again at teardown. A test sets answer before it triggers a box.
 */
#pragma once
// A fresh site with the schema a login sees.
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/rights.h"
#include "gatemind/core/upgrade.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tests/support/testsite.h"

#include <gtest/gtest.h>
#include <memory>

namespace gmtest {

class LoginSite : public ::testing::Test {
protected:
    void SetUp() override {
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        db = kva::db::connection();
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c;
            return answer;
        });
        kva::setExitHook([this](int code) { exitCodes << code; });
    }
    void TearDown() override {
        // Both handlers capture this fixture and would dangle if they outlived it.
        kva::setMsgBoxHandler({});
        kva::setExitHook({});
        gm::DataKVA::instance().reset();
    }
    QStringList prompts() const {
        QStringList p;
        for (const auto& b : boxes) p << b.prompt;
        return p;
    }

    kva::test::TestSite site;
    QSqlDatabase db;
    QList<kva::MsgBoxCall> boxes;
    int answer = kva::vbOK;
    QList<int> exitCodes;
};

} // namespace gmtest
