/*
 * Turns a file name into a naming scheme, and a scheme into the path for today. Classifying looks
 * at the name alone; building asks for the current date on each call, so the same mode gives
 * another path after midnight.
 */
#include "LogLocation.h"

#include "Clock.h"
#include "MyUtils.h"
#include "uLog.h"

#include <algorithm>
#include <cstdio>

TLogMode TLogLocation::SetLogMode(std::string_view path) {
    const std::string base = RemoveFileExt(FileNamePart(path));
    for (const char* day : DayNames)
        if (SameTextIgnoringAsciiCase(base, day))
            return LogModeWeekday;
    if (std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return LogModeDate;
    return LogModeFixed;
}

std::string TLogLocation::SetLogFile(std::uint8_t mode) const {
    const TDate today = Today();
    switch (mode) {
    case LogModeNone:
        return LogPath;
    case LogModeDate: {
        char date[16];
        // Zero padding keeps eight digits: 5 March 2024 gives "20240305", which SetLogMode
        // classifies as a date again.
        std::snprintf(date, sizeof date, "%04d%02d%02d", today.Year, today.Month, today.Day);
        return LogPath + date + ".log";
    }
    case LogModeWeekday:
        // ISO weekdays count from 1 for Monday, the array from 0.
        return LogPath + DayNames[today.IsoWeekday - 1] + ".log";
    case LogModeFixed:
        return LogPath + (LogFileName.empty() ? DefaultFileName : LogFileName);
    default:
        return {};
    }
}
