#include "platform/sitefolder.h"
#include "platform/classregistry.h"
#include "platform/appendfile.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefile.h"
#include "platform/wholefile.h"
#include "platform/spreadsheet.h"
#include "tests/support/databasenames.h"
#include "tests/support/envfor.h"
#include "tests/support/fileopens.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kva;

TEST(SiteFolder, FromEnvironmentAndCaseInsensitiveLookup) {
    test::TestSite site;
    EXPECT_EQ(siteFolder(), QDir::cleanPath(site.folder()));
    EXPECT_EQ(databaseFile(), site.folder() + "/KVA.db");
    QDir().mkpath(site.path("Backup"));
    QFile f(site.path("Backup/LANGUAGE.TXT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(findSiteFile("backup\\Language.txt"), site.path("Backup/LANGUAGE.TXT"));
    EXPECT_EQ(findSiteFile("missing.txt"), site.path("missing.txt"));
}

TEST(SiteFolder, SafeRelativePaths) {
    EXPECT_TRUE(isSafeRelativePath("photos/a.jpg"));
    EXPECT_TRUE(isSafeRelativePath("TA\\20260101.txt"));
    EXPECT_FALSE(isSafeRelativePath("../etc/passwd"));
    EXPECT_FALSE(isSafeRelativePath("/etc/passwd"));
    EXPECT_FALSE(isSafeRelativePath("C:\\x"));
}

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return mode_t(-1);
    return st.st_mode & 07777;
}

} // namespace

using kva::test::EnvFor;

// The site folder holds account digests and door PINs, the settings folder
// the seeded account: new ones are their owner's only, whatever the umask;
// folders that exist keep the mode they have.
TEST(SiteFolder, NewFoldersAreTheOwnersOnlyAndOldOnesKeepTheirMode) {
    test::TestSite site;
    QTemporaryDir base;
    const mode_t oldMask = ::umask(0);
    struct Case {
        const char* what;
        const char* variable;
        QString value;
        std::function<QString()> make;  // creates the folder, returns it
        QStringList created;            // every folder that must be new and 0700
    };
    const QString b = base.path();
    const QList<Case> cases = {
        {"site folder from KVA_HOME", "KVA_HOME", b + "/home/a/site", [] { return siteFolder(); },
         {b + "/home", b + "/home/a", b + "/home/a/site"}},
        {"site folder from XDG_DATA_HOME", "XDG_DATA_HOME", b + "/data", [] { return siteFolder(); },
         {b + "/data", b + "/data/kva"}},
        {"settings folder", "XDG_CONFIG_HOME", b + "/config", [] { return settingsFolder(); },
         {b + "/config", b + "/config/kva"}},
        {"class registry folder", "XDG_CONFIG_HOME", b + "/registry",
         [] {
             QString error;
             EXPECT_TRUE(com::registerClass({"{0300a4bf-b9de-42a7-bf2e-7aa928ef03d9}", "Test.Class", "Class",
                                             "/nonexistent/libTest.so"},
                                            &error))
                 << qPrintable(error);
             return QFileInfo(com::registryFile()).absolutePath();
         },
         {b + "/registry", b + "/registry/kva"}},
    };
    for (const Case& c : cases) {
        EnvFor noHome("KVA_HOME", QString());  // an empty KVA_HOME counts as none
        EnvFor env(c.variable, c.value);
        resetSettingsCache();
        const QString made = c.make();
        EXPECT_EQ(made, c.created.last()) << c.what;
        for (const QString& dir : c.created) EXPECT_EQ(modeOf(dir), 0700u) << c.what << ": " << qPrintable(dir);
    }
    ::umask(oldMask);

    // Folders that are there already keep their mode.
    QDir().mkpath(b + "/shared/kva");
    ::chmod(QFile::encodeName(b + "/shared").constData(), 0755);
    ::chmod(QFile::encodeName(b + "/shared/kva").constData(), 0755);
    {
        EnvFor env("KVA_HOME", b + "/shared/kva");
        EXPECT_EQ(siteFolder(), b + "/shared/kva");
        EXPECT_EQ(modeOf(b + "/shared/kva"), 0755u);
    }
    {
        EnvFor env("XDG_CONFIG_HOME", b + "/shared");
        resetSettingsCache();
        SaveSetting("KVGatemind", "Startup", "k", "v");
        EXPECT_EQ(modeOf(b + "/shared/kva"), 0755u);
        EXPECT_EQ(modeOf(b + "/shared"), 0755u);
        resetSettingsCache();
    }
    // Only the missing part of a path is made, the rest left as it is.
    {
        EnvFor env("KVA_HOME", b + "/shared/kva/below");
        siteFolder();
        EXPECT_EQ(modeOf(b + "/shared/kva"), 0755u);
        EXPECT_EQ(modeOf(b + "/shared/kva/below"), 0700u);
    }
    // A file where a folder should be is no folder.
    QFile file(b + "/afile");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(makePrivateFolder(b + "/afile"));
    EXPECT_FALSE(makePrivateFolder(b + "/afile/below"));
    EXPECT_TRUE(makePrivateFolder(b + "/shared"));
}

// Only the engine opens the database's files: a process that closes any
// descriptor of them loses its locks. Whatever name leads to them is known
// without opening anything, and neither the site-file writers nor a reader
// of imports opens them.
TEST(SiteFolder, TheDatabaseFilesAreKnownByAnyNameAndNeverOpened) {
    test::TestSite site;
    QSqlDatabase db = db::connection();
    ASSERT_TRUE(db.isOpen());
    ASSERT_TRUE(db::exec(db, "CREATE TABLE t (x INTEGER)"));
    ASSERT_TRUE(db::exec(db, "INSERT INTO t VALUES (1)"));
    const QString file = databaseFile();
    const QVector<test::DatabaseName> cases = test::databaseNames(site);
    test::FileOpens opens({file, file + "-shm", file + "-wal"});
    ASSERT_TRUE(opens.ok());
    for (const test::DatabaseName& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isDatabaseFile(c.path), c.database);
        EXPECT_EQ(!databaseFileRefusal(c.path).isEmpty(), c.database);
        if (!c.database) continue;
        QFile f(c.path);
        QString why;
        EXPECT_FALSE(openSiteFile(f, QIODevice::WriteOnly | QIODevice::Append, &why));
        EXPECT_FALSE(f.isOpen());
        EXPECT_TRUE(why.contains("database")) << why.toStdString();
        EXPECT_FALSE(replaceFile(c.path, QByteArray("x"), &why));
        EXPECT_TRUE(why.contains("database")) << why.toStdString();
        QList<SheetData> sheets;
        EXPECT_FALSE(readXlsx(c.path, &sheets, &why));
        QStringList names;
        EXPECT_FALSE(listXlsxSheets(c.path, &names, &why));
    }
    EXPECT_EQ(opens.count(), 0);
    EXPECT_EQ(db::scalar(db, "SELECT COUNT(*) FROM t").toInt(), 1);
}

// An export's file: written through a symbolic link to where it leads
// (the link stays), its mode kept unless it is for its owner only; a write
// never committed leaves the target and its folder as they were; a named
// pipe, a socket or a device is refused at once.
TEST(WholeFile, ReplacesWhatTheNameLeadsToOnlyOnceCommitted) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/file.csv", link = tmp.path() + "/link.csv";
    const auto entries = [&] { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot); };
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QStringList before = entries();
    const struct {
        const char* what;
        bool ownerOnly, commit;
        QByteArray content;
        mode_t mode;
    } rows[] = {
        {"not committed", false, false, "old", 0640},
        {"committed", false, true, "new", 0640},
        {"for its owner only", true, true, "secret", 0600},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        {
            WholeFile out(link);
            QString error;
            ASSERT_TRUE(out.start(r.ownerOnly, &error)) << error.toStdString();
            EXPECT_EQ(out.target(), QFileInfo(file).canonicalFilePath());
            ASSERT_EQ(out.write(r.content), r.content.size());
            if (r.commit) {
                ASSERT_TRUE(out.commit(&error)) << error.toStdString();
            }
        }
        EXPECT_EQ(entries(), before);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        QFile back(file);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), r.content);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, r.mode);
    }
    const QString pipe = tmp.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const auto& [path, why] : {std::pair{pipe, "named pipe"}, std::pair{QString("/dev/null"), "device"},
                                    std::pair{tmp.path(), "folder"}}) {
        WholeFile out(path);
        QString error;
        EXPECT_FALSE(out.start(false, &error));
        EXPECT_TRUE(error.contains(why)) << error.toStdString();
    }
}

// What a writer killed before its rename left beside the target goes with
// the next write of that target; a user's files of like names stay.
TEST(WholeFile, TheNextWriteRemovesOnlyWhatAKilledWriterLeft) {
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/leave.txt";
    const QStringList users{"leave.txt.2024.new", "leave.txt.old.new", "Leave.TXT.v2.new", "leave.txt.kva-x.new.txt"};
    for (const QString& name : users + QStringList{"LEAVE.txt.kva-3f9a.new"}) {
        QFile f(tmp.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    WholeFile out(target);
    QString error;
    ASSERT_TRUE(out.start(false, &error)) << error.toStdString();
    out.write("new");
    ASSERT_TRUE(out.commit(&error)) << error.toStdString();
    QStringList left = QDir(tmp.path()).entryList(QDir::Files);
    left.removeOne("leave.txt");
    left.sort();
    QStringList expected = users;
    expected.sort();
    EXPECT_EQ(left.join(' ').toStdString(), expected.join(' ').toStdString());
}

// A file its user may not write, reached by its name or through a link, is
// refused and stays as it was, though the folder would let a new file take
// its name. (The superuser may write any file: the writer is then another
// user, in a child.)
TEST(WholeFile, RefusesAFileItsUserMayNotWrite) {
    QTemporaryDir tmp;
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
    const QString file = tmp.path() + "/theirs.csv", link = tmp.path() + "/link.csv";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("theirs");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    ASSERT_EQ(::symlink("theirs.csv", QFile::encodeName(link).constData()), 0);
    for (const QString& path : {file, link}) {
        SCOPED_TRACE(path.toStdString());
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65533) != 0 || ::setuid(65533) != 0)) ::_exit(3);
            WholeFile out(path);
            QString error;
            if (out.start(false, &error)) {
                out.write("mine");
                ::_exit(out.commit() ? 1 : 2);
            }
            ::_exit(error.contains(errorText(EACCES)) ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        QFile back(file);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), "theirs");
    }
}

// Writing a file by replacing its name: whatever held the name (nothing, a
// file, a symbolic or hard link to a file elsewhere, a link to nothing) it
// becomes a file of its own with the new bytes, and the file elsewhere keeps
// its bytes and mode; a failed write changes nothing and leaves nothing.
TEST(ReplaceFile, ReplacesTheNameNeverWhatItLeadsTo) {
    enum What { Missing, Regular, SymLink, HardLink, Dangling };
    const struct {
        const char* name;
        What what;
        mode_t mode; // of the file written
    } rows[] = {
        {"missing", Missing, 0644}, {"own file 0640", Regular, 0640}, {"symbolic link", SymLink, 0644},
        {"hard link (its mode kept)", HardLink, 0600}, {"link to nothing", Dangling, 0644},
    };
    const mode_t mask = ::umask(022);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/name", outside = tmp.path() + "/outside";
        const QByteArray enc = QFile::encodeName(path), out = QFile::encodeName(outside);
        if (r.what != Dangling && r.what != Missing) {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("elsewhere");
            f.close();
            ASSERT_EQ(::chmod(out.constData(), 0600), 0);
        }
        if (r.what == Regular) {
            ASSERT_EQ(::rename(out.constData(), enc.constData()), 0);
            ASSERT_EQ(::chmod(enc.constData(), 0640), 0);
        }
        if (r.what == SymLink || r.what == Dangling) {
            ASSERT_EQ(::symlink(out.constData(), enc.constData()), 0);
        }
        if (r.what == HardLink) {
            ASSERT_EQ(::link(out.constData(), enc.constData()), 0);
        }

        const auto entries = [&] { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); };
        const QStringList before = entries();
        QString error;
        EXPECT_FALSE(replaceFile(path, [](QIODevice& o) { o.write("half"); return false; }, std::nullopt, &error));
        EXPECT_TRUE(error.startsWith(path + ": ")) << error.toStdString();
        EXPECT_EQ(entries(), before);

        ASSERT_TRUE(replaceFile(path, QByteArray("new"), &error)) << error.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(enc.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, r.mode);
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), "new");
        if (r.what == Missing || r.what == Regular || r.what == Dangling) {
            EXPECT_FALSE(QFileInfo::exists(outside));
            continue;
        }
        QFile other(outside);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "elsewhere");
        ASSERT_EQ(::stat(out.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ::umask(mask);
    // A folder in the name's place is an error, and a given mode is the mode.
    QTemporaryDir tmp;
    QString error;
    EXPECT_FALSE(replaceFile(tmp.path(), QByteArray("x"), &error));
    EXPECT_TRUE(error.contains("folder")) << error.toStdString();
    ASSERT_TRUE(replaceFile(tmp.path() + "/run", [](QIODevice& o) { return o.write("#!") == 2; },
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, &error));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/run").isExecutable());
}
