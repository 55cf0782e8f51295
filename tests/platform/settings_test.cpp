#include "platform/settings.h"
#include "tests/support/testsite.h"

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
