#include "SettingsFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

// The keys of the time range and the strip are written only while in use: a file saved without
// them is what it was before they existed, even after they were saved once.
TEST(SettingsFile, TimeRangeAndTimelineKeysOnlyWhileSetAndReadBack) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TSettings settings;
    settings.Window.Width = 606;
    settings.Window.Height = 193;
    TFilter filter;
    filter.SetFilterChars("!");
    file.SaveToIni(settings, "Log/Lumivarex.log", false);
    file.SaveFilterToIni(filter);
    const std::string plain = dir.Read("OrvLog.ini");

    const struct {
        const char* what;
        std::optional<TCivilSeconds> from, to;
        const char* keys;
    } ranges[] = {
        {"both ends", ParseCivilDateTime("27.03.2004 08:30:00"),
         ParseCivilDateTime("28.03.2004 00:00:05"),
         "TimeFrom=27.03.2004 08:30:00\r\nTimeTo=28.03.2004 00:00:05\r\n"},
        {"an open end", ParseCivilDateTime("27.03.2004 08:30:00"), std::nullopt,
         "TimeFrom=27.03.2004 08:30:00\r\nTimeTo=\r\n"},
        {"an open start", std::nullopt, ParseCivilDateTime("01.01.1969 23:59:59"),
         "TimeFrom=\r\nTimeTo=01.01.1969 23:59:59\r\n"},
    };
    for (const auto& range : ranges) {
        filter.Time.From = range.from;
        filter.Time.To = range.to;
        settings.Timeline = true;
        file.SaveToIni(settings, "Log/Lumivarex.log", false);
        file.SaveFilterToIni(filter);
        const std::string text = dir.Read("OrvLog.ini");
        EXPECT_NE(text.find("Height=193\r\nTimeline=1\r\n"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(std::string("Text=\r\n") + range.keys + "\r\n")) << text;

        TSettings loaded;
        TFilter read;
        file.LoadFromIni(loaded, read);
        EXPECT_TRUE(loaded.Timeline);
        EXPECT_TRUE(read == filter) << range.what;
        EXPECT_EQ(read.FilterChars(), "!");

        filter.Time.Clear();
        settings.Timeline = false;
        file.SaveToIni(settings, "Log/Lumivarex.log", false);
        file.SaveFilterToIni(filter);
        EXPECT_EQ(dir.Read("OrvLog.ini"), plain) << range.what;
        file.LoadFromIni(loaded, read);
        EXPECT_FALSE(loaded.Timeline);
        EXPECT_FALSE(read.Time.IsSet());
    }

    // A hand-edited end that does not parse is an open end.
    dir.Write("OrvLog.ini", "[Filter]\r\nTimeFrom=yesterday\r\nTimeTo=27.03.2004 08:30:00\r\n");
    TFilter read;
    TSettings options; // what the file holds besides the filter
    file.LoadFromIni(options, read);
    EXPECT_FALSE(read.Time.From);
    EXPECT_EQ(read.Time.To, ParseCivilDateTime("27.03.2004 08:30:00"));
}

// The strip's height goes with its section's keys only when dragged to another than the default;
// back at the default, the file is what it was.
TEST(SettingsFile, TimelineHeightOnlyWhenNotTheDefaultAndReadBack) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TSettings settings;
    settings.Window.Height = 193;
    settings.Timeline = true;
    file.SaveToIni(settings, "Log/Lumivarex.log", false);
    const std::string plain = dir.Read("OrvLog.ini");
    EXPECT_EQ(plain.find("TimelineHeight"), std::string::npos) << plain;

    for (const bool shown : {true, false}) {
        settings.Timeline = shown;
        settings.TimelineHeight = 131;
        file.SaveToIni(settings, "Log/Lumivarex.log", false);
        const std::string text = dir.Read("OrvLog.ini");
        EXPECT_NE(text.find(shown ? "Height=193\r\nTimeline=1\r\nTimelineHeight=131\r\n"
                                  : "Height=193\r\nTimelineHeight=131\r\n"),
                  std::string::npos)
            << text;
        TSettings loaded;
        TFilter filter;
        file.LoadFromIni(loaded, filter);
        EXPECT_EQ(loaded.TimelineHeight, 131);
        EXPECT_EQ(loaded.Timeline, shown);
    }
    settings.Timeline = true;
    settings.TimelineHeight = TimelineDefaultHeight;
    file.SaveToIni(settings, "Log/Lumivarex.log", false);
    EXPECT_EQ(dir.Read("OrvLog.ini"), plain);
    TSettings loaded;
    TFilter filter;
    file.LoadFromIni(loaded, filter);
    EXPECT_EQ(loaded.TimelineHeight, TimelineDefaultHeight);
}
