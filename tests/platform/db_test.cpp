#include "platform/db.h"
#include "tests/support/testsite.h"

#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace kva;

TEST(Db, ProbesBindsAndQuotes) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(d.isOpen());
    ASSERT_TRUE(db::exec(d, "CREATE TABLE \"Door\" (\"DoorNo\" VARCHAR(3) COLLATE NOCASE, \"Description\" VARCHAR(50) COLLATE NOCASE)"));
    EXPECT_TRUE(db::tableExists(d, "door"));
    EXPECT_TRUE(db::columnExists(d, "DOOR", "doorno"));
    EXPECT_FALSE(db::columnExists(d, "Door", "Polling"));
    ASSERT_TRUE(db::exec(d, "INSERT INTO Door (DoorNo, Description) VALUES (?, ?)", {"001", "O'Brien's door"}));
    EXPECT_EQ(db::scalar(d, "SELECT DoorNo FROM Door WHERE Description = ?", {"o'brien's DOOR"}).toString(), "001");
    EXPECT_EQ(db::quoteIdent("a\"b"), "\"a\"\"b\"");
    QString err;
    EXPECT_FALSE(db::exec(d, "SELECT nope FROM Door", {}, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(Db, OneConnectionPerThreadAndTransactions) {
    test::TestSite site;
    QSqlDatabase d = db::connection();
    ASSERT_TRUE(db::exec(d, "CREATE TABLE T (v INTEGER)"));
    {
        db::Transaction t(d);
        ASSERT_TRUE(t.ok());
        db::exec(d, "INSERT INTO T VALUES (1)");
    } // rolled back
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), 0);
    QString otherName;
    int seen = -1;
    QThread* th = QThread::create([&] {
        QSqlDatabase o = db::connection();
        otherName = o.connectionName();
        db::exec(o, "INSERT INTO T VALUES (2)");
        seen = db::scalar(o, "SELECT COUNT(*) FROM T").toInt();
        db::closeThreadConnection();
    });
    th->start();
    th->wait();
    delete th;
    EXPECT_NE(otherName, d.connectionName());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(db::scalar(d, "SELECT COUNT(*) FROM T").toInt(), 1);
}
