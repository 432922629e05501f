#pragma once
// Dates and times as the log writes them: a local wall-clock reading, counted as civil seconds,
// the seconds from 01.01.1970 00:00:00 on a calendar whose every day has 86400 seconds. No time
// zone or daylight saving rule takes part: a record reads 08:30:00 and counts as 08:30:00, in
// whatever zone and season the server wrote it, the same on every machine, and the hour a clock
// change repeats counts twice on the same seconds, as the grid shows it twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TCivilSeconds = std::int64_t;

constexpr TCivilSeconds SecondsPerDay = 86400;

struct TCivilDate {
    int Year = 1970;
    int Month = 1; // 1..12
    int Day = 1;   // 1..31
};

// The days from 01.01.1970 to the date (negative before it), proleptic Gregorian.
constexpr std::int64_t DaysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = static_cast<int>(y - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

TCivilDate CivilFromDays(std::int64_t days);

constexpr bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int DaysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// "dd.mm.yyyy" (exactly ten characters, a real calendar date with a four-digit year): its days.
std::optional<std::int64_t> ParseCivilDate(std::string_view text);
// "hh:mm:ss" (exactly eight characters, 00:00:00 to 23:59:59): its seconds into the day.
std::optional<int> ParseCivilClock(std::string_view text);
// "dd.mm.yyyy hh:mm:ss".
std::optional<TCivilSeconds> ParseCivilDateTime(std::string_view text);

// The days of a civil second, rounded down, and the second's start of day.
constexpr std::int64_t CivilDay(TCivilSeconds t) {
    return t >= 0 ? t / SecondsPerDay : -((-t + SecondsPerDay - 1) / SecondsPerDay);
}

std::string FormatCivilDate(TCivilSeconds t);     // "dd.mm.yyyy"
std::string FormatCivilClock(TCivilSeconds t);    // "hh:mm:ss"
std::string FormatCivilDateTime(TCivilSeconds t); // "dd.mm.yyyy hh:mm:ss"
