/*
 * Gives the local date from the system clock, unless a fixed one has been set.
 */
#include "Clock.h"

#include <ctime>

namespace {
std::optional<TDate> FixedToday;
}

TDate Today() {
    if (FixedToday)
        return *FixedToday;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts Sunday as 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_wday == 0 ? 7 : local.tm_wday};
}

void SetTodayForTesting(std::optional<TDate> date) {
    FixedToday = date;
}
