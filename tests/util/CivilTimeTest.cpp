/*
 * Checks calendar arithmetic against std::chrono's calendar, and the date parser against its own
 * formatter and two known seconds. Days and seconds both count from the start of 1970, so earlier
 * moments are negative.
 */
#include "CivilTime.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(CivilTime, DaysRoundTripAndAgreeWithTheStandardCalendar) {
    using namespace std::chrono;
    // Steps of 997 days fall on shifting months and days, so some 3,660 samples span years 0 to
    // 9999.
    for (std::int64_t days = DaysFromCivil(0, 1, 1); days <= DaysFromCivil(9999, 12, 31);
         days += 997) {
        const TCivilDate date = CivilFromDays(days);
        const year_month_day expected{sys_days(std::chrono::days(days))};
        ASSERT_EQ(date.Year, static_cast<int>(expected.year())) << days;
        ASSERT_EQ(date.Month, static_cast<int>(static_cast<unsigned>(expected.month()))) << days;
        ASSERT_EQ(date.Day, static_cast<int>(static_cast<unsigned>(expected.day()))) << days;
        ASSERT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days);
    }
}

TEST(CivilTime, TextsParseAndFormatTheSameSecond) {
    // "27.03.2004  08:30:0" has the full 19 characters, so a length check alone would let it
    // through.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"27.03.2004 08:30:00", true},
        {"01.01.1970 00:00:00", true},
        {"31.12.1969 23:59:59", true},
        {"29.02.2000 12:00:00", true},
        {"01.01.0000 00:00:00", true},
        {"29.02.1900 12:00:00", false},
        {"27.03.2004 8:30:00", false},
        {"27.03.2004  08:30:0", false},
        {"27.03.2004T08:30:00", false},
        {"27.03.2004 08:30:00 ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto t = ParseCivilDateTime(c.text);
        ASSERT_EQ(t.has_value(), c.valid) << c.text;
        if (t) {
            EXPECT_EQ(FormatCivilDateTime(*t), c.text) << "before 1970 too";
        }
    }
    EXPECT_EQ(ParseCivilDateTime("01.01.1970 00:00:01"), 1);
    // Here -1 is a valid second, so failure must be the empty optional, not a negative number.
    EXPECT_EQ(ParseCivilDateTime("31.12.1969 23:59:59"), -1);
}
