#include "LogLocation.h"

#include "Clock.h"
#include "MyUtils.h"
#include "uLog.h"

#include <algorithm>
#include <cstdio>

std::uint8_t TLogLocation::SetLogMode(std::string_view path) {
    const std::string base = RemoveFileExt(FileNamePart(path));
    for (const char* day : DayNames)
        if (SameTextIgnoringAsciiCase(base, day))
            return 2;
    if (std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 1;
    return 3;
}

std::string TLogLocation::SetLogFile(std::uint8_t mode) const {
    const TDate today = Today();
    switch (mode) {
    case 0:
        return LogPath;
    case 1: {
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", today.Year, today.Month, today.Day);
        return LogPath + date + ".log";
    }
    case 2:
        return LogPath + DayNames[today.IsoWeekday - 1] + ".log";
    case 3:
        return LogPath + (LogFileName.empty() ? DefaultFileName : LogFileName);
    default:
        return {};
    }
}
