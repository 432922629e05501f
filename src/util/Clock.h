#pragma once
// Today's local date: the one seam through which the program learns the day, so that tests can
// fix it.

#include <optional>

struct TDate {
    int Year = 0;
    int Month = 0;      // 1..12
    int Day = 0;        // 1..31
    int IsoWeekday = 0; // Monday 1 .. Sunday 7
};

TDate Today();

// Makes Today() return `date` until called again with nullopt.
void SetTodayForTesting(std::optional<TDate> date);
