#pragma once
// Which log file the viewer opens without being told: a fixed file, one named after today's
// date, or one named after today's weekday, all in one directory. Opening any file teaches the
// scheme of its name.

#include <cstdint>
#include <string>
#include <string_view>

struct TLogLocation {
    // 0 no automatic opening, 1 file per date, 2 file per weekday, 3 fixed file.
    std::uint8_t LogMode = 0;
    // Prefix of every built path, used as it stands: it must end with "/" to name a directory.
    std::string LogPath = "Log/";
    // At start-up the bare name read from the settings file; then the current log's full path.
    std::string LogFileName;

    static constexpr const char* DefaultFileName = "Lumivarex.log";

    // Classifies a path by its file name: 2 for a weekday name, 1 for digits only (an empty base
    // name included), 3 for anything else.
    static std::uint8_t SetLogMode(std::string_view path);

    // The path for `mode` from today's date; empty for modes 4 to 255.
    std::string SetLogFile(std::uint8_t mode) const;
};
