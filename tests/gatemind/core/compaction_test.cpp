// Compaction at login: the new file is checked before it takes the old one's
// place, an interrupted run is put right, a failure leaves the file as it was.
#include "tests/gatemind/core/loginfixture.h"

#include "gatemind/core/compaction.h"
#include "gatemind/core/login.h"
#include "platform/settings.h"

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

    QString path, aside;
};

TEST_F(Compaction, RequestedCompactionShrinksKeepsDataAndReopens) {
    request();
    closeAll();
    const qint64 before = QFileInfo(path).size();
    // The compacted file keeps the database's mode, which the engine would
    // not give a file it creates.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const mode_t oldMask = ::umask(022);
    gm::LoginLoad();
    ::umask(oldMask);
    EXPECT_TRUE(boxes.isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_LT(QFileInfo(path).size(), before / 2);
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
    ASSERT_TRUE(QDir().mkdir(path + ".compact"));  // the copy cannot be written
    request();
    EXPECT_FALSE(gm::Module1::MDBcompact());
    EXPECT_EQ(bytes(path), before);
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_FALSE(gm::CompactRequested());  // cleared all the same
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Error")) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(boxes[0].prompt.contains("frmLogin.MDBcompact"));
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

TEST_F(Compaction, FileOpenElsewhereIsLeftAlone) {
    closeAll();
    const QByteArray before = bytes(path);
    {
        // The other program's connection.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM History") && q.next());
        QString why;
        EXPECT_FALSE(gm::CompactDatabase(path, &why));
        EXPECT_TRUE(why.contains("another program")) << why.toStdString();
        EXPECT_FALSE(QFile::exists(aside));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    EXPECT_EQ(historyRows(), 1);
}

TEST_F(Compaction, NoDatabaseAtAll) {
    closeAll();
    ASSERT_TRUE(QFile::remove(path));
    QString why;
    EXPECT_FALSE(gm::CompactDatabase(path, &why));
    EXPECT_TRUE(why.contains("does not exist"));
}

} // namespace
