/*
 * Converts between the log's date and time texts and civil seconds, and turns day numbers back
 * into calendar dates. Parsing checks length and separators first, then digits and ranges, and
 * answers nullopt on failure. Formatting splits the seconds into a day and a remainder, and gets
 * the date through CivilFromDays.
 */
#include "CivilTime.h"

#include "MyUtils.h"

#include <cstdio>

namespace {

// The number of `count` digits at `text`, or -1 when one of them is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    // Does no bounds check: callers verify the length first. Their range checks also reject the
    // -1.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsAsciiDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

TCivilDate CivilFromDays(std::int64_t days) {
    // The shift makes days count from 1 March of year 0, which puts the leap day at the end of a
    // year.
    const std::int64_t z = days + 719468;
    // Rounds down for negative z too: -1 gives era -1 and dayOfEra 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = static_cast<int>(z - era * 146097);
    // The divisions take out leap days; on the era's last day, 146096, they leave 145999, so year
    // 399 and not 400.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 0 has dayOfYear 306, hence mp 10, day 1, month 1, and the
    // year gains one.
    const int mp = (5 * dayOfYear + 2) / 153;
    const int day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    const int year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::optional<std::int64_t> ParseCivilDate(std::string_view text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.')
        return std::nullopt;
    const int day = Digits(text, 0, 2), month = Digits(text, 3, 2), year = Digits(text, 6, 4);
    // The month must be checked before DaysInMonth, which indexes an array with it. 29.02.2023
    // fails here, 29.02.2024 passes.
    if (day < 1 || month < 1 || month > 12 || year < 0 || day > DaysInMonth(year, month))
        return std::nullopt;
    return DaysFromCivil(year, month, day);
}

std::optional<int> ParseCivilClock(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    const int hour = Digits(text, 0, 2), minute = Digits(text, 3, 2), second = Digits(text, 6, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}

std::optional<TCivilSeconds> ParseCivilDateTime(std::string_view text) {
    if (text.size() != 19 || text[10] != ' ')
        return std::nullopt;
    const auto days = ParseCivilDate(text.substr(0, 10));
    const auto clock = ParseCivilClock(text.substr(11));
    if (!days || !clock)
        return std::nullopt;
    return *days * SecondsPerDay + *clock;
}

std::string FormatCivilDate(TCivilSeconds t) {
    const TCivilDate date = CivilFromDays(CivilDay(t));
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.Day, date.Month, date.Year);
    return text;
}

std::string FormatCivilClock(TCivilSeconds t) {
    // CivilDay rounds down, so this stays in 0..86399: -1 reads 23:59:59 of 31.12.1969.
    const int second = static_cast<int>(t - CivilDay(t) * SecondsPerDay);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                  second % 60);
    return text;
}

std::string FormatCivilDateTime(TCivilSeconds t) {
    return FormatCivilDate(t) + " " + FormatCivilClock(t);
}
