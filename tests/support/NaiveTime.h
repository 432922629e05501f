#pragma once
// A line's date and time read the obvious way, through std::chrono's calendar, for tests to hold
// the time index against: columns 2-11 "dd.mm.yyyy", 13-20 "hh:mm:ss", every character checked;
// a record without its own valid time takes the one before it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline std::optional<std::int64_t> NaiveTime(std::string_view line) {
    if (line.size() < 20)
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (line[i] < '0' || line[i] > '9')
                return -1;
            value = value * 10 + (line[i] - '0');
        }
        return value;
    };
    if (line[3] != '.' || line[6] != '.' || line[14] != ':' || line[17] != ':')
        return std::nullopt;
    const int day = number(1, 2), month = number(4, 2), year = number(7, 4);
    const int hour = number(12, 2), minute = number(15, 2), second = number(18, 2);
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month(month),
                              std::chrono::day(day)};
    if (day < 0 || month < 0 || year < 0 || !date.ok() || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return duration_cast<seconds>(sys_days(date).time_since_epoch()).count() + hour * 3600 +
           minute * 60 + second;
}

inline std::vector<std::optional<std::int64_t>> NaiveTimes(const std::vector<std::string>& lines) {
    std::vector<std::optional<std::int64_t>> times;
    std::optional<std::int64_t> last;
    for (const std::string& line : lines) {
        if (const auto own = NaiveTime(line))
            last = own;
        times.push_back(last);
    }
    return times;
}
