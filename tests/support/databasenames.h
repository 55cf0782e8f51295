#pragma once
// The names that lead to the site database's own files, and names that only
// look like them: every refusal of a path a program was given is tried on
// this one table. The site's database must be open in WAL mode (its -wal and
// -shm there); the table makes a symbolic link to the database, a hard link
// to its -shm and a file whose name starts as the database's does.
#include "platform/sitefolder.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QString>
#include <QVector>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kva::test {

struct DatabaseName {
    QString path;
    bool database = false;  // one of the database's files
};

inline QVector<DatabaseName> databaseNames(const TestSite& site) {
    const QString file = kva::databaseFile();
    EXPECT_TRUE(QFile::exists(file + "-wal") && QFile::exists(file + "-shm")) << "the database is not open in WAL mode";
    QFile::remove(site.path("link.db"));
    QFile::remove(site.path("hard"));
    EXPECT_TRUE(QFile::link(file, site.path("link.db")));
    EXPECT_EQ(::link(QFile::encodeName(file + "-shm").constData(), QFile::encodeName(site.path("hard")).constData()), 0);
    QFile other(site.path("KVA.db.txt"));
    EXPECT_TRUE(other.open(QIODevice::WriteOnly));
    return {
        {file, true},
        {file + "-wal", true},
        {file + "-shm", true},
        {file + "-journal", true},  // not there: by its name
        {site.folder() + "/kva.DB", true},
        {site.folder() + "/./sub/../KVA.db", true},
        {site.path("link.db"), true},
        {site.path("hard"), true},
        {site.path("KVA.db.txt"), false},
        {site.path("savefile.txt"), false},
    };
}

} // namespace kva::test
