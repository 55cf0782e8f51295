#include "platform/sitefolder.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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
