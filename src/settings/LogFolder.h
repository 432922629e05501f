#pragma once
// The log files of a folder as the server names them, for opening days of its series together:
// date files ("yyyymmdd.log") by their date, weekday files ("Monday.log") by the days their
// records cover, any other "*.log" and "*.log.gz" by name; each with its first and last time and
// its size. Beside the location modes, whose naming schemes these are.

#include "CivilTime.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TFolderLog {
    std::string Path;
    // As TLogLocation::SetLogMode names it (a ".gz" after the name aside): 1 a date file, 2 a
    // weekday file, 3 any other.
    std::uint8_t Scheme = 3;
    bool Compressed = false;
    // The first and last time of its complete dated lines; none for a file without one. A
    // compressed file's are pending in the listing, which decompresses nothing: its first time
    // takes its first megabyte of output, its last the whole (TakeFirstTime, TakeLastTime).
    std::optional<TCivilSeconds> First, Last;
    bool FirstPending = false, LastPending = false;
    std::uint64_t Size = 0;
    // The days it covers: a date file's from its name, any other's from its first to its last
    // time (to its first while the last is pending); none when neither tells.
    std::optional<std::int64_t> FirstDay, LastDay;

    // Take the times CompressedLogFirstTime and CompressedLogLastTime found, and the days they
    // tell. Without a first time the last is not looked for.
    void TakeFirstTime(std::optional<TCivilSeconds> first);
    void TakeLastTime(std::optional<TCivilSeconds> last);
};

// Every log file of `folder` (a path ending in "/"): the files that cover days by their first
// day (ties by name), then the rest by name.
std::vector<TFolderLog> ListLogFolder(const std::string& folder);

// The paths of the files of `logs` that cover a day of [firstDay, lastDay], in their order.
std::vector<std::string> LogsOfPeriod(const std::vector<TFolderLog>& logs, std::int64_t firstDay,
                                      std::int64_t lastDay);

// The first and last time of the complete dated lines of a log file, read from its first and its
// last megabyte.
std::pair<std::optional<TCivilSeconds>, std::optional<TCivilSeconds>>
LogFileTimes(const std::string& path);

// The first time of the complete dated lines of a compressed log file, from its first megabyte
// of output.
std::optional<TCivilSeconds> CompressedLogFirstTime(const std::string& path);

// The last time of the complete dated lines of a compressed log file: its whole output is
// decompressed to its end (or to damage), a second or so for a day of a busy server. None when
// `stop` is set meanwhile, and for a file without a dated line.
std::optional<TCivilSeconds> CompressedLogLastTime(const std::string& path,
                                                   const std::atomic<bool>& stop);

// The file that follows `path` in its series, when it exists: for a date file the next date's;
// for a weekday file the next weekday's, written less than a day before `path` was last (the one
// of a rolling week written last week is not the next day's). Empty otherwise, and for any
// other name.
std::string NextDayLog(const std::string& path);
