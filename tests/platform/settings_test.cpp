#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kva;

TEST(Settings, DefaultsRoundTripAndCaseInsensitiveNames) {
    test::TestSite site;
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "UseMode", "1"), "1");
    SaveSetting("DI-Roriz", "Startup", "ComInteface", "485");
    EXPECT_EQ(GetSetting("DI-Roriz", "startup", "cominteface"), "485");
    SaveSetting("DI-Roriz", "STARTUP", "COMINTEFACE", "422"); // overwrites, no second key
    EXPECT_EQ(GetAllSettings("DI-Roriz", "Startup").size(), 1);
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "ComInteface"), "422");
    // Applications are separate files.
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "ComInteface", "x"), "x");
    DeleteSetting("DI-Roriz", "Startup", "ComInteface");
    EXPECT_EQ(GetSetting("DI-Roriz", "Startup", "ComInteface", "gone"), "gone");
}

TEST(Settings, ValuesKeepTheirText) {
    test::TestSite site;
    const QString tricky = "C:\\data\\save file.txt; a=b, \"q\" 中文";
    SaveSetting("DI-Roriz", "TxtFormat", "Path/With/Slash", tricky);
    EXPECT_EQ(GetSetting("DI-Roriz", "TxtFormat", "Path/With/Slash"), tricky);
    DeleteSetting("DI-Roriz", "TxtFormat");
    EXPECT_TRUE(GetAllSettings("DI-Roriz", "TxtFormat").isEmpty());
}

TEST(Settings, SeesChangesWrittenByAnotherProgram) {
    test::TestSite site;
    SaveSetting("KVGatemind", "Startup", "Title1", "first");
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "Title1"), "first");
    // Another process rewrites the file (same folder, same format).
    QFile f(settingsFolder() + "/KVGatemind.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Startup]\nTitle1=second line\\nwith a break\nInoutSetting=1\n");
    f.close();
    EXPECT_EQ(GetSetting("KVGatemind", "startup", "title1"), "second line\nwith a break");
    EXPECT_EQ(GetSetting("KVGatemind", "Startup", "InoutSetting"), "1");
}
