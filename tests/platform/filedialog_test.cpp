// The one file dialog on a site whose database is open: it never lists or
// opens the database's files (the process keeps its locks), refuses them
// when typed, never starts in the site folder and remembers the last folder
// per kind of file; and every writer's shared check knows the database's
// files whatever path names them.
#include "platform/db.h"
#include "platform/sitefile.h"
#include "platform/msgbox.h"
#include "platform/ui/filedialog.h"
#include "tests/support/filedialogs.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using kva::test::LeaveBy;

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // An open connection in WAL mode holds its locks from here on.
        db = kva::db::connection();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE IF NOT EXISTS t (x INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO t VALUES (1)"));
        touch(site.path("note.txt"));
        other = site.path("../" + QFileInfo(site.folder()).fileName() + "-other");
        QDir().mkpath(other);
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        kva::setMsgBoxHandler({});
        QDir(other).removeRecursively();
        db = QSqlDatabase();
        kva::db::closeAll();
    }
    // Runs chooseFile with act done on its dialog once it is up.
    QString choose(kva::ui::FileAction action, const QString& kind, const std::function<void(QDialog*)>& act,
                   const QString& start = QString()) {
        kva::test::whenTrue([] { return kva::test::fileDialogUp() != nullptr; },
                            [act] { act(kva::test::fileDialogUp()); });
        kva::ui::FileRequest r;
        r.action = action;
        r.kind = kind;
        r.start = start;
        return kva::ui::chooseFile(nullptr, r);
    }
    static QString shownFolder(QDialog* d) { return QDir::cleanPath(kva::test::fileDialogModel(d)->rootPath()); }

    kva::test::TestSite site;
    QSqlDatabase db;
    QString other;
    QStringList boxes;
};

TEST_F(FileDialog, ListsTheSiteFolderWithoutTheDatabaseAndKeepsItsLocks) {
    const kva::test::SiteLocks before = kva::test::siteLocks();
    ASSERT_GT(before.shm, 0) << "no lock to lose: the test would prove nothing";
    for (LeaveBy way : {LeaveBy::Cancel, LeaveBy::Escape, LeaveBy::Close}) {
        kva::test::FolderLook look;
        kva::test::lookIntoFolderWhenUp(site.folder(), way, &look);
        kva::ui::FileRequest r;
        r.kind = QStringLiteral("export");
        EXPECT_TRUE(kva::ui::chooseFile(nullptr, r).isEmpty());
        ASSERT_TRUE(look.listed);
        for (const QString& name : look.shown) EXPECT_FALSE(name.startsWith("KVA.db", Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_PRED2(kva::test::keepsLocks, kva::test::siteLocks(), before);
    }
}

TEST_F(FileDialog, RefusesTheDatabaseTypedAsATarget) {
    for (auto action : {kva::ui::FileAction::Save, kva::ui::FileAction::Open}) {
        boxes.clear();
        int refusedWhileUp = -1;
        const QString other = site.path(action == kva::ui::FileAction::Save ? "new.txt" : "note.txt");
        const QString chosen = choose(action, "export", [&](QDialog* d) {
            kva::test::typeIntoFileDialog(d, site.path("kva.DB"));
            refusedWhileUp = d->isVisible() ? int(boxes.size()) : -1;
            kva::test::typeIntoFileDialog(d, other);
        });
        EXPECT_EQ(refusedWhileUp, 1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains("kva.DB")) << boxes[0].toStdString();
        EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(other));
    }
}

TEST_F(FileDialog, StartsInTheLastFolderOfItsKindButNeverInTheSiteFolder) {
    QString firstFolder;
    choose(kva::ui::FileAction::Save, "export", [&](QDialog* d) {
        firstFolder = shownFolder(d);
        kva::test::typeIntoFileDialog(d, site.path("out.txt"));
    });
    EXPECT_NE(firstFolder, QDir::cleanPath(site.folder()));
    // Chosen in the site folder: not where the next one starts.
    EXPECT_NE(QDir::cleanPath(kva::ui::startFolder("export")), QDir::cleanPath(site.folder()));
    // Given the site folder itself, it starts elsewhere too, keeping the name.
    QString given, name;
    choose(kva::ui::FileAction::Save, "report", [&](QDialog* d) {
        given = shownFolder(d);
        name = d->findChild<QLineEdit*>("fileNameEdit")->text();
        d->reject();
    }, site.path("List.pdf"));
    EXPECT_NE(given, QDir::cleanPath(site.folder()));
    EXPECT_EQ(name, "List.pdf");
    // Another folder is remembered for its kind only.
    choose(kva::ui::FileAction::Save, "export", [&](QDialog* d) { kva::test::typeIntoFileDialog(d, other + "/out.txt"); });
    QString next;
    choose(kva::ui::FileAction::Open, "export", [&](QDialog* d) {
        next = shownFolder(d);
        d->reject();
    });
    EXPECT_EQ(next, QDir::cleanPath(other));
    EXPECT_NE(QDir::cleanPath(kva::ui::startFolder("picture")), QDir::cleanPath(other));
}

// Every path that reaches the database's files is known as one, however it
// names them; neighbours with like names are not.
TEST_F(FileDialog, DatabaseFilesAreKnownWhateverPathNamesThem) {
    const QString siteName = QFileInfo(site.folder()).fileName();
    ASSERT_EQ(::symlink(QFile::encodeName(site.path("KVA.db")).constData(), QFile::encodeName(other + "/link.db").constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(site.path("KVA.db")).constData(), QFile::encodeName(other + "/hard.db").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(site.folder()).constData(), QFile::encodeName(other + "/site").constData()), 0);
    touch(other + "/KVA.db");
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(site.folder()));
    const struct {
        QString path;
        bool database;
    } cases[] = {
        {site.path("KVA.db"), true},
        {site.path("kva.DB-WAL"), true},
        {site.path("KVA.db-shm"), true},
        {site.path("KVA.db-journal"), true},
        {"KVA.db", true},
        {"./sub/../KVA.db-shm", true},
        {other + "/link.db", true},
        {other + "/hard.db", true},
        {other + "/site/KVA.db", true},
        {"../" + siteName + "/KVA.db-wal", true},
        {other + "/KVA.db", false},
        {site.path("KVA.db.txt"), false},
        {site.path("KVA.dbx"), false},
        {site.path("note.txt"), false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kva::isDatabaseFile(c.path), c.database) << c.path.toStdString();
        EXPECT_EQ(kva::databaseFileRefusal(c.path).isEmpty(), !c.database) << c.path.toStdString();
    }
    QDir::setCurrent(cwd);
}

} // namespace
