#include "Cp1251.h"
#include "SettingsFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

// The text that hides rows goes with the saved filter only while set, its pattern switch only
// while on; saved without them, the file is byte for byte what it was before they existed.
TEST(SettingsFile, TextOutKeysOnlyWhileSetAndReadBack) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TFilter filter;
    filter.SetFilterChars("!");
    filter.SetFilterText("smtp");
    file.SaveFilterToIni(filter);
    const std::string plain = dir.Read("OrvLog.ini");

    const struct {
        const char* what;
        std::string text;
        bool regex;
        std::string keys;
    } cases[] = {
        {"plain", Cp1251::FromUtf8("спам-фильтр"), false,
         "TextOut=" + Cp1251::FromUtf8("спам-фильтр") + "\r\n"},
        {"pattern", "relay(ing)? denied", true, "TextOut=relay(ing)? denied\r\nTextOutRegex=1\r\n"},
    };
    for (const auto& c : cases) {
        filter.SetFilterTextOutRegex(c.regex);
        filter.SetFilterTextOut(c.text);
        file.SaveFilterToIni(filter);
        const std::string text = dir.Read("OrvLog.ini");
        EXPECT_TRUE(text.ends_with("Text=smtp\r\n" + c.keys + "\r\n")) << c.what << "\n" << text;
        TFilter read;
        TSettings options;
        file.LoadFromIni(options, read);
        EXPECT_TRUE(read == filter) << c.what;
        EXPECT_EQ(read.FilterTextOut(), c.text);
        EXPECT_EQ(read.FilterTextOutRegex(), c.regex);

        // Cleared, the keys go: even the pattern switch, which the filter keeps.
        filter.SetFilterTextOut("");
        file.SaveFilterToIni(filter);
        EXPECT_EQ(dir.Read("OrvLog.ini"), plain) << c.what;
        file.LoadFromIni(options, read);
        EXPECT_EQ(read.FilterTextOut(), "");
        EXPECT_FALSE(read.FilterTextOutRegex()) << c.what;
        filter.SetFilterTextOutRegex(false);
    }
}
