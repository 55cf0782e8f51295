// Compaction at login: the database is compacted where it is, after a checked
// copy of it; an interrupted run is put right, a failure leaves the file as it
// was, another program's connection goes on with the same file.
#include "tests/gatemind/core/loginfixture.h"

#include "gatemind/core/compaction.h"
#include "gatemind/core/login.h"
#include "platform/settings.h"
#include "tests/support/dbpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <sys/stat.h>

using namespace gmtest;

namespace {

class Compaction : public LoginSite {
protected:
    void SetUp() override {
        LoginSite::SetUp();
        if (HasFatalFailure()) return;
        // Bulk that a compaction gives back once most of it is deleted.
        kva::db::Transaction t(db);
        QSqlQuery q(db);
        q.prepare("INSERT INTO History (History, Time) VALUES (?, ?)");
        for (int i = 0; i < 4000; ++i) {
            q.bindValue(0, QString("record %1 ").arg(i) + QString(200, 'x'));
            q.bindValue(1, "2026-01-05 09:00:00");
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(t.commit());
        ASSERT_TRUE(kva::db::exec(db, "DELETE FROM History WHERE History NOT LIKE 'record 1 %'"));
        path = kva::db::databasePath();
        aside = gm::compactionAsideFile(path);
    }
    void closeAll() {
        gm::DataKVA::instance().reset();
        db = QSqlDatabase();
        kva::db::closeAll();
    }
    int historyRows() { return kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM History").toInt(); }
    QByteArray bytes(const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void request() { gm::SetCompactRequested(true); }
    static ino_t inode(const QString& f) {
        struct stat st {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? st.st_ino : 0;
    }

    QString path, aside;
};

TEST_F(Compaction, RequestedCompactionShrinksKeepsDataAndReopens) {
    request();
    closeAll();
    const qint64 before = QFileInfo(path).size();
    const ino_t file = inode(path);
    ASSERT_NE(file, ino_t(0));
    // The compacted file keeps the database's mode, which the engine would
    // not give a file it creates.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const mode_t oldMask = ::umask(022);
    gm::LoginLoad();
    ::umask(oldMask);
    EXPECT_TRUE(boxes.isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_LT(QFileInfo(path).size(), before / 2);
    EXPECT_EQ(inode(path), file);  // the file other programs hold stays the database
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_FALSE(gm::CompactRequested());
    EXPECT_TRUE(kva::db::connection().isOpen());
    EXPECT_EQ(historyRows(), 1);
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT LoginID FROM \"User\"").toString(), "corvane");
    gm::LoginLoad();  // not requested any more: nothing happens
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Compaction, AnInterruptedRunIsPutRight) {
    closeAll();
    // Stopped after the old file was set aside: it comes back and is compacted.
    ASSERT_TRUE(QFile::rename(path, aside));
    request();
    EXPECT_TRUE(gm::Module1::MDBcompact());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_EQ(historyRows(), 1);
    // Stopped after the new file was in place: the sound new file stays, the
    // old one goes.
    closeAll();
    ASSERT_TRUE(QFile::copy(path, aside));
    EXPECT_TRUE(gm::CompactDatabase(path));
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_EQ(historyRows(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Compaction, BothFilesButTheMainOneBrokenKeepsBoth) {
    closeAll();
    ASSERT_TRUE(QFile::copy(path, aside));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'z'));
    f.close();
    QString why;
    EXPECT_FALSE(gm::CompactDatabase(path, &why));
    EXPECT_TRUE(QFile::exists(aside));  // never the only good copy
    EXPECT_TRUE(why.contains("kept")) << why.toStdString();
}

TEST_F(Compaction, FailedCompactionLeavesTheFileAsItWas) {
    closeAll();
    const QByteArray before = bytes(path);
    ASSERT_TRUE(QDir().mkdir(aside));  // the copy cannot be written
    request();
    EXPECT_FALSE(gm::Module1::MDBcompact());
    EXPECT_EQ(bytes(path), before);
    EXPECT_TRUE(QFileInfo(aside).isDir());  // left as it was
    EXPECT_FALSE(gm::CompactRequested());  // cleared all the same
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Error")) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(boxes[0].prompt.contains("frmLogin.MDBcompact"));
    EXPECT_EQ(historyRows(), 1);
}

// Another thread of the console that holds the database (the link) lets go
// of it before the file is touched and takes it back once it is compacted.
// One that does not let go in time leaves the file and the request as they
// were, and the operator is told why.
TEST_F(Compaction, OtherHoldersLetGoFirstOrTheCompactionWaitsForTheNextLogIn) {
    struct Holder : gm::DatabaseHolder {
        QString file;
        bool lets = true;
        QList<std::pair<QString, qint64>> calls;  // with the file's size then
        bool letGo(int, QString* why) override {
            calls.append({"letGo", QFileInfo(file).size()});
            if (!lets) *why = "the link is busy";
            return lets;
        }
        void takeBack() override { calls.append({"takeBack", QFileInfo(file).size()}); }
    } holder;
    holder.file = path;
    closeAll();
    const QByteArray before = bytes(path);
    request();
    holder.lets = false;
    EXPECT_FALSE(gm::Module1::MDBcompact(&holder));
    ASSERT_EQ(holder.calls.size(), 1);
    EXPECT_EQ(bytes(path), before);
    EXPECT_TRUE(gm::CompactRequested());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.contains("the link is busy")) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(boxes[0].prompt.contains("next log-in")) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(kva::db::connection().isOpen());

    closeAll();
    boxes.clear();
    holder.calls.clear();
    holder.lets = true;
    EXPECT_TRUE(gm::Module1::MDBcompact(&holder));
    ASSERT_EQ(holder.calls.size(), 2);
    EXPECT_EQ(holder.calls[0], std::make_pair(QString("letGo"), qint64(before.size())));
    EXPECT_EQ(holder.calls[1].first, "takeBack");
    EXPECT_LT(holder.calls[1].second, before.size() / 2);
    EXPECT_FALSE(gm::CompactRequested());
    EXPECT_TRUE(boxes.isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_EQ(historyRows(), 1);
}

TEST_F(Compaction, DamagedDatabaseIsNotReplaced) {
    closeAll();
    QByteArray data = bytes(path);
    ASSERT_GT(data.size(), 6 * 4096);
    for (int i = 2 * 4096 + 16; i < 4 * 4096; ++i) data[i] = char(0xA5);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QString why;
    EXPECT_FALSE(gm::CompactDatabase(path, &why));
    EXPECT_EQ(bytes(path), data);
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_FALSE(QFile::exists(path + ".compact"));
}

TEST_F(Compaction, AnotherProgramKeepsItsConnectionOrHoldsCompactionOff) {
    closeAll();
    const kva::test::ScopedBusyTimeout shortWait(300);
    const ino_t file = inode(path);
    {
        // The other program's connection, open throughout.
        QSqlDatabase other = kva::db::open(path, "other-program");
        ASSERT_TRUE(other.isOpen());
        ASSERT_EQ(kva::db::scalar(other, "SELECT COUNT(*) FROM History").toInt(), 1);

        // While it writes, compaction waits its time-out, then gives up with
        // the reason and leaves everything as it was.
        {
            kva::db::Transaction busy(other, kva::db::Transaction::Write);
            ASSERT_TRUE(busy.ok());
            ASSERT_TRUE(kva::db::exec(other, "INSERT INTO History (History, Time) VALUES ('held', '2026-01-05 10:00:00')"));
            QString why;
            EXPECT_FALSE(gm::CompactDatabase(path, &why));
            EXPECT_TRUE(why.contains("in use in another program")) << why.toStdString();
            EXPECT_FALSE(QFile::exists(aside));
            ASSERT_TRUE(busy.commit());
        }

        // Once it is idle, compaction runs with its connection still open;
        // both see the same file afterwards and the other one writes on.
        QString why;
        EXPECT_TRUE(gm::CompactDatabase(path, &why)) << why.toStdString();
        EXPECT_EQ(inode(path), file);
        EXPECT_FALSE(QFile::exists(aside));
        EXPECT_TRUE(kva::db::exec(other, "INSERT INTO History (History, Time) VALUES ('after', '2026-01-05 11:00:00')"));
        EXPECT_EQ(kva::db::scalar(other, "SELECT COUNT(*) FROM History").toInt(), 3);
        EXPECT_EQ(kva::db::scalar(other, "PRAGMA integrity_check").toString(), "ok");
    }
    kva::db::closeAll();
    EXPECT_EQ(historyRows(), 3);
}

TEST_F(Compaction, NoDatabaseAtAll) {
    closeAll();
    ASSERT_TRUE(QFile::remove(path));
    QString why;
    EXPECT_FALSE(gm::CompactDatabase(path, &why));
    EXPECT_TRUE(why.contains("does not exist"));
}

} // namespace
