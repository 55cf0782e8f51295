// The files the console writes into the site folder hold every swipe's card
// and time, frames and schedules: each is its owner's only, whatever the
// umask and whatever the mode of a site folder that was there already. A file
// that exists keeps its content and loses the bits of other users. A record
// file set to the database's own name is refused, and the database goes on.
#include "common/schema.h"
#include "gatemind/core/export.h"
#include "gatemind/link/linktrace.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/rights/rightsrules.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/sitefolder.h"
#include "tests/support/fileopens.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A path that can't be read gives mode_t(-1), which equals neither 0600 nor 0700, so a file that
// was never written fails the mode checks instead of slipping through.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return mode_t(-1);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
    // regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

// A missing file and an empty one both come back empty, so one isEmpty() check in the test catches
// either.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The dated names in kinds() (20260105, 202601) are those of this day. The traces and the error
// log are given no time, so the test site's clock must stand on the same day.
const QDateTime kWhen(QDate(2026, 1, 5), QTime(8, 1, 12));

gm::RecordFileSettings everyRecordFile() {
    gm::RecordFileSettings s;
    s.UseDateFile = true;
    s.UseDateFileTA = true;
    return s;
}

// One way of writing, with the files it must leave behind. The two flags say which checks hold
// when the files were there before.
struct Kind {
    const char* what;
    QStringList files;          // relative to the site folder
    std::function<void()> write;
    bool appends = true;        // false: the file is written whole
    bool writesExisting = true; // false: a file that is there is left alone
};

// The paths are worked out inside the lambdas, when write() runs, because the list is built before
// the pass has made its TestSite.
QList<Kind> kinds() {
    return {
        {"record files, one line at a time",
         {"savefile.txt", "Backup/20260105.txt", "savefileTA.txt", "TA/20260105.txt"},
         [] {
             EXPECT_TRUE(gm::Module1::WriteRecordFiles(everyRecordFile(), true, "01", "00012345", kWhen, "01", "",
                                                       "raw record"));
         }},
        {"record files of a block",
         {"savefile.txt", "Backup/20260105.txt", "savefileTA.txt", "TA/20260105.txt"},
         [] {
             // With a block passed in, the write is complete only after flush() has succeeded, so
             // the files are looked at after that.
             gm::LineFiles block;
             EXPECT_TRUE(gm::Module1::WriteRecordFiles(everyRecordFile(), true, "01", "00012345", kWhen, "01", "",
                                                       "raw record", &block));
             EXPECT_TRUE(block.flush());
         }},
        {"record files of the manual export",
         {"savefile.txt", "Backup/20260105.txt"},
         [] {
             QString err;
             // A failed ASSERT leaves only this lambda; the test body goes on to its file checks.
             ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << qPrintable(err);
             ASSERT_TRUE(kva::db::exec(kva::db::connection(), "INSERT INTO History (History, \"Time\") VALUES (?, ?)",
                                       {"raw record", kva::schema::dateText(kWhen)}));
             // The range is the day of the row inserted above, the only one in a new site's
             // History, hence exactly one exported row.
             const gm::ExportOutcome out = gm::ExportRecordsToText(kva::db::connection(), everyRecordFile(),
                                                                   gm::RecordRange::day(kWhen.date()));
             EXPECT_TRUE(out.ok) << qPrintable(out.error);
             EXPECT_EQ(out.rows, 1);
         }},
        {"error-data logs",
         {"202601/errData.log", "errData.log"},
         [] {
             EXPECT_TRUE(gm::Module1::AppendMonthErrData("bad record"));
             EXPECT_TRUE(gm::Module1::AppendSiteErrData("bad record"));
         }},
        {"traces",
         {"20260105-SendCommand.txt", "20260105-OnComm.txt"},
         [] {
             // The literal is split after \x02 because a hex escape takes in every hex digit that
             // follows: unsplit, it would swallow the "01C" as well.
             gm::linktrace::traceOutput("\x02" "01CI\x03");
             gm::linktrace::traceInput("\x02" "01W00001R00000\x03", true);
         }},
        {"a door's month-folder and site-folder traces",
         {"202601/001-20260105-original.txt", "001original.txt"},
         [] {
             EXPECT_TRUE(gm::linktrace::appendLine(kva::sitePath("202601/001-20260105-original.txt"), "record"));
             EXPECT_TRUE(gm::linktrace::appendLine(kva::sitePath("001original.txt"), "record"));
         }},
        {"the shared text appender",
         {"SaveErr.TXT"},
         [] {
             QString path = kva::sitePath("SaveErr.TXT");
             EXPECT_TRUE(gm::Module1::AppendLine(path, "line"));
         }},
        {"the error log",
         {"kva-errors-20260105.log"},
         [] { kva::logError("site files test", "an error"); }},
        {"the default duty schedule",
         {"AutoClass.txt"},
         [] { gm::startup::createDefaultAutoClass(); },
         false,
         false},
        {"the duty schedule saved",
         {"AutoClass.txt"},
         [] { EXPECT_TRUE(gm::rights::writeAutoClass(gm::rights::autoClassPath(), gm::rights::DutySchedule{})); },
         false},
    };
}

TEST(SiteFiles, NewFilesAreTheOwnersOnlyAndOldOnesLoseOtherUsersBits) {
    // The first pass checks the modes that files are created with, the second that a file already
    // open to others is narrowed. Each kind gets a new site, so no file of one case is there for
    // the next.
    for (const bool existing : {false, true}) {
        for (const Kind& k : kinds()) {
            if (existing && !k.writesExisting) continue;
            SCOPED_TRACE(std::string(k.what) + (existing ? ", files there before" : ", new files"));
            kva::test::TestSite site;
            // A site folder made by hand, open to every user, and the usual umask.
            ASSERT_TRUE(::chmod(QFile::encodeName(site.folder()).constData(), 0755) == 0);
            // Under this mask a file created with the usual 0666 ends as 0644 and a folder as
            // 0755, so the 0600 and 0700 expected below can only come from the writers. The mask
            // belongs to the whole process and is put back after the write.
            const mode_t oldMask = ::umask(022);
            if (existing) {
                for (const QString& f : k.files) {
                    QDir().mkpath(QFileInfo(site.path(f)).absolutePath());
                    QFile old(site.path(f));
                    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                    old.write("before\r\n");
                    old.close();
                    ASSERT_EQ(::chmod(QFile::encodeName(site.path(f)).constData(), 0644), 0);
                }
            }
            k.write();
            // Done before the mask is put back, so that a file first created here also meets the
            // mask of 022.
            kva::flushRepeatedErrors();
            ::umask(oldMask);
            for (const QString& f : k.files) {
                EXPECT_EQ(modeOf(site.path(f)), 0600u) << qPrintable(f);
                const QByteArray content = contentOf(site.path(f));
                EXPECT_FALSE(content.isEmpty()) << qPrintable(f);
                // Only the beginning is compared, since the new lines follow the old content. A
                // file written whole need only be non-empty.
                if (existing && k.appends) {
                    EXPECT_TRUE(content.startsWith("before\r\n")) << qPrintable(f);
                }
                // For "Backup/20260105.txt" this is "Backup", for "savefile.txt" it is ".", the
                // site folder itself, whose mode the test set. With files there before, the
                // subfolders were made by the test's own mkpath, so their mode says nothing about
                // the writers.
                const QString folder = QFileInfo(f).path();
                if (!existing && folder != ".") {
                    EXPECT_EQ(modeOf(site.path(folder)), 0700u) << qPrintable(folder);
                }
            }
        }
    }
}

TEST(SiteFiles, ARecordFileNamedAsTheDatabaseIsRefused) {
    kva::test::TestSite site;
    QString err;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << qPrintable(err);
    QSqlDatabase db = kva::db::connection();
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO History (History, Time) VALUES ('kept', '2026-01-05 08:00:00')"));
    const QString file = kva::db::databasePath();
    // Taken after the insert, so that the row's own write can't pass for a change made by the
    // refused calls.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    // Opening alone counts as a failure: SQLite's POSIX locks on a file are lost as soon as the
    // process closes any descriptor of it, even one it never wrote through.
    kva::test::FileOpens opens({file, file + "-shm"});
    ASSERT_TRUE(opens.ok());
    // The database by its bare name and by its full path, then the two files SQLite keeps beside
    // it in WAL mode.
    for (const QString& name : {QString("KVA.db"), file, QString("KVA.db-shm"), QString("KVA.db-wal")}) {
        SCOPED_TRACE(name.toStdString());
        gm::RecordFileSettings s;
        s.SaveFile = name;
        EXPECT_FALSE(gm::Module1::WriteRecordFiles(s, false, "01", "00012345", kWhen, "01", "", "raw record"));
        // The two appenders get the resolved path directly, so each must refuse it by itself and
        // not lean on WriteRecordFiles.
        QString path = gm::Module1::RecordFilePath(name, "savefile.txt");
        EXPECT_FALSE(gm::Module1::AppendLine(path, "line"));
        EXPECT_FALSE(gm::linktrace::appendLine(path, "line"));
    }
    EXPECT_EQ(opens.count(), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // Size alone would miss an overwrite of equal length, and whole seconds a write within the
    // same second, so the nanoseconds are compared too.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(kva::db::scalar(db, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM History").toInt(), 1);
}

} // namespace
