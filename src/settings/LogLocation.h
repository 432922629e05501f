#pragma once
// Which log file the viewer opens without being told: a fixed file, one named after today's
// date, or one named after today's weekday, all in one directory. Opening any file teaches the
// scheme of its name.

#include <cstdint>
#include <string>
#include <string_view>

// How the log to open is named. A settings file may hold any byte; the others name no file.
enum TLogMode : std::uint8_t {
    LogModeNone = 0,    // no automatic opening
    LogModeDate = 1,    // a file per date
    LogModeWeekday = 2, // a file per weekday
    LogModeFixed = 3,   // one fixed file
};

struct TLogLocation {
    // A TLogMode, or another byte the settings file held (kept as it was).
    std::uint8_t LogMode = LogModeNone;
    // Prefix of every built path, used as it stands: it must end with "/" to name a directory.
    std::string LogPath = "Log/";
    // At start-up the bare name read from the settings file; then the current log's full path.
    std::string LogFileName;

    static constexpr const char* DefaultFileName = "Lumivarex.log";

    // Classifies a path by its file name: a weekday's name, digits only (an empty base name
    // included), or anything else (a fixed file).
    static TLogMode SetLogMode(std::string_view path);

    // The path for `mode` from today's date; empty for the bytes that name no mode.
    std::string SetLogFile(std::uint8_t mode) const;
};
