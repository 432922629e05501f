// The follow switch in the settings file: "Follow=0" in the Log section while it is off, and no
// key at all while it is on, as before the switch existed.

#include "SettingsFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(FollowKey, WrittenOnlyWhileOffAndGoneOnceOnAgain) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    dir.Write("OrvLog.ini", "[Log]\r\nHighLightFont=1\r\nOther=x\r\n");
    TSettings settings;
    TFilter filter;
    file.LoadFromIni(settings, filter);
    EXPECT_TRUE(settings.Follow) << "on when the file says nothing";
    file.SaveToIni(settings, "/logs/a.log", false);
    EXPECT_EQ(dir.Read("OrvLog.ini").find("Follow"), std::string::npos);

    settings.Follow = false;
    file.SaveToIni(settings, "/logs/a.log", false);
    const std::string off = dir.Read("OrvLog.ini");
    EXPECT_NE(off.find("HighLightFont=1\r\nOther=x\r\n"), std::string::npos) << off;
    EXPECT_NE(off.find("GotoLastError=0\r\nFollow=0\r\n\r\n"), std::string::npos)
        << "the last key of the Log section: " << off;
    TSettings read;
    file.LoadFromIni(read, filter);
    EXPECT_FALSE(read.Follow);

    read.Follow = true;
    file.SaveToIni(read, "/logs/a.log", false);
    const std::string on = dir.Read("OrvLog.ini");
    EXPECT_EQ(on.find("Follow"), std::string::npos) << on;
    EXPECT_NE(on.find("Other=x\r\n"), std::string::npos);
}
