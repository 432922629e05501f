#include "LogFolder.h"

#include "Cp1251.h"
#include "GzIndex.h"
#include "LogLocation.h"
#include "MyUtils.h"
#include "uLog.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// The head and tail of a file read for its times: enough for the lines of many minutes.
constexpr std::size_t WindowBytes = std::size_t{1} << 20;

bool EndsWithText(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           SameTextIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

// The day of a date file's name ("yyyymmdd", its extension removed).
std::optional<std::int64_t> DayOfName(std::string_view base) {
    if (base.size() != 8 ||
        !std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::string text = std::string(base.substr(6, 2)) + "." + std::string(base.substr(4, 2)) +
                             "." + std::string(base.substr(0, 4));
    return ParseCivilDate(text);
}

// The time of a line's date and time columns.
std::optional<TCivilSeconds> LineTime(std::string_view line) {
    return line.size() >= 20 ? ParseCivilDateTime(line.substr(1, 19)) : std::nullopt;
}

// The complete lines of `bytes` (each ended by a CR), the first skipped when it may have begun
// before them.
template <typename Visit> void ForEachLine(std::string_view bytes, bool skipFirst, Visit&& visit) {
    std::size_t start = 0;
    for (std::size_t cr; (cr = bytes.find('\r', start)) != std::string_view::npos;) {
        if (!skipFirst)
            visit(bytes.substr(start, cr - start));
        skipFirst = false;
        start = cr + 1;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
}

std::string ReadWindow(int fd, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    bytes.resize(ReadAt(fd, offset, length, bytes.data()));
    return bytes;
}

// The first time of the complete dated lines of `head`, a file's first bytes.
std::optional<TCivilSeconds> FirstTimeOf(std::string_view head) {
    std::optional<TCivilSeconds> first;
    ForEachLine(head, false, [&first](std::string_view line) {
        if (!first)
            first = LineTime(line);
    });
    return first;
}

// The last time of the complete dated lines of `tail`, a file's last bytes, which its first line
// may have begun before unless `whole`.
std::optional<TCivilSeconds> LastTimeOf(std::string_view tail, bool whole) {
    std::optional<TCivilSeconds> last;
    ForEachLine(tail, !whole, [&last](std::string_view line) {
        if (const auto t = LineTime(line))
            last = t;
    });
    return last;
}

// The days a file covers, as TFolderLog tells them; `named` the day of a date file's name.
void SetDays(TFolderLog& log, const std::optional<std::int64_t>& named) {
    log.FirstDay = log.LastDay = std::nullopt;
    if (log.Scheme == 1 && named) {
        log.FirstDay = log.LastDay = *named;
    } else if (log.First && (log.Last || log.LastPending)) {
        log.FirstDay = CivilDay(*log.First);
        log.LastDay = CivilDay(std::max(*log.First, log.Last.value_or(*log.First)));
    }
}

// The file's name without the ".gz" of a compressed file: what the naming schemes name.
std::string PlainName(const TFolderLog& log) {
    std::string name(FileNamePart(log.Path));
    if (log.Compressed)
        name.resize(name.size() - 3);
    return name;
}

std::optional<std::int64_t> DayOfFileName(const TFolderLog& log) {
    return DayOfName(RemoveFileExt(PlainName(log)));
}

} // namespace

void TFolderLog::TakeFirstTime(std::optional<TCivilSeconds> first) {
    First = first;
    FirstPending = false;
    LastPending = LastPending && First.has_value();
    SetDays(*this, DayOfFileName(*this));
}

void TFolderLog::TakeLastTime(std::optional<TCivilSeconds> last) {
    Last = last;
    LastPending = false;
    SetDays(*this, DayOfFileName(*this));
}

std::optional<TCivilSeconds> CompressedLogFirstTime(const std::string& path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    TGzIndex archive(fd);
    std::string head(WindowBytes, '\0');
    head.resize(archive.Next(head.data(), head.size()));
    return FirstTimeOf(head);
}

std::optional<TCivilSeconds> CompressedLogLastTime(const std::string& path,
                                                   const std::atomic<bool>& stop) {
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    TGzIndex archive(fd);
    // The output's last megabyte at least, read a piece at a time.
    std::string tail;
    std::uint64_t total = 0;
    std::string piece(WindowBytes, '\0');
    while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t n = archive.Next(piece.data(), piece.size());
        if (n == 0)
            break;
        total += n;
        if (tail.size() + n > 2 * WindowBytes)
            tail.erase(0, tail.size() - WindowBytes);
        tail.append(piece, 0, n);
    }
    if (stop.load(std::memory_order_relaxed))
        return std::nullopt;
    return LastTimeOf(tail, total == tail.size());
}

std::pair<std::optional<TCivilSeconds>, std::optional<TCivilSeconds>>
LogFileTimes(const std::string& path) {
    struct stat status {};
    const int fd = OpenRegularFile(path, &status);
    if (fd < 0)
        return {};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::string head = ReadWindow(fd, 0, WindowBytes);
    const std::uint64_t tailStart = size > WindowBytes ? size - WindowBytes : 0;
    const std::string tail = tailStart == 0 ? head : ReadWindow(fd, tailStart, WindowBytes);
    ::close(fd);
    return {FirstTimeOf(head), LastTimeOf(tail, tailStart == 0)};
}

std::vector<TFolderLog> ListLogFolder(const std::string& folder) {
    std::vector<TFolderLog> logs;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return logs;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        TFolderLog log;
        log.Compressed = EndsWithText(name, ".log.gz");
        if (!log.Compressed && !EndsWithText(name, ".log"))
            continue;
        log.Path = folder + name;
        struct stat status {};
        if (::stat(log.Path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        log.Size = static_cast<std::uint64_t>(status.st_size);
        log.Scheme = TLogLocation::SetLogMode(PlainName(log));
        if (log.Compressed) {
            // Its times take decompressing it: the caller asks for them apart.
            log.FirstPending = log.LastPending = true;
        } else {
            std::tie(log.First, log.Last) = LogFileTimes(log.Path);
        }
        SetDays(log, DayOfFileName(log));
        logs.push_back(std::move(log));
    }
    ::closedir(dir);
    std::sort(logs.begin(), logs.end(), [](const TFolderLog& a, const TFolderLog& b) {
        return std::tuple(!a.FirstDay, a.FirstDay.value_or(0), a.Path) <
               std::tuple(!b.FirstDay, b.FirstDay.value_or(0), b.Path);
    });
    return logs;
}

std::vector<std::string> LogsOfPeriod(const std::vector<TFolderLog>& logs, std::int64_t firstDay,
                                      std::int64_t lastDay) {
    std::vector<std::string> paths;
    for (const auto& log : logs)
        if (log.FirstDay && *log.FirstDay <= lastDay && *log.LastDay >= firstDay)
            paths.push_back(log.Path);
    return paths;
}

std::string NextDayLog(const std::string& path) {
    const std::string folder(DirectoryPart(path));
    const std::string name(FileNamePart(path));
    const std::string base = RemoveFileExt(name);
    const std::string extension = name.substr(base.size());
    std::string next;
    bool weekday = false;
    if (const auto day = DayOfName(base)) {
        const TCivilDate date = CivilFromDays(*day + 1);
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.Year, date.Month, date.Day);
        next = text;
    } else {
        for (std::size_t i = 0; i < DayNames.size(); ++i)
            if (SameTextIgnoringAsciiCase(base, DayNames[i])) {
                next = DayNames[(i + 1) % DayNames.size()];
                // Spelt as the server spells the day before.
                if (base == Cp1251::LowerCase(base))
                    next = Cp1251::LowerCase(next);
                weekday = true;
            }
    }
    if (next.empty())
        return {};
    next = folder + next + extension;
    struct stat now {
    }, before{};
    if (::stat(next.c_str(), &now) != 0 || !S_ISREG(now.st_mode))
        return {};
    if (weekday && (::stat(path.c_str(), &before) != 0 ||
                    now.st_mtim.tv_sec + SecondsPerDay <= before.st_mtim.tv_sec))
        return {};
    return next;
}
