/*
 * Checks both directions between a log file's name and its mode: SetLogMode sorts a given path
 * into mode 1, 2 or 3, and SetLogFile builds the path of a mode from the location's folder, the
 * current day or LogFileName. TFixedDay pins the day, so the results don't depend on when the
 * tests run.
 */
#include "LogLocation.h"
#include "Clock.h"

#include <gtest/gtest.h>

namespace {

// Pins today's date for its own scope; the destructor clears it even when a test leaves early.
struct TFixedDay {
    explicit TFixedDay(TDate date) { SetTodayForTesting(date); }
    ~TFixedDay() { SetTodayForTesting(std::nullopt); }
};

// The last field is the weekday, counted from Monday 1 to Sunday 7.
constexpr TDate kSaturday{2004, 3, 27, 6};

} // namespace

// Without an extension even a weekday's name gives mode 1. With one, the rest must be digits or
// nothing for 1, exactly a weekday in any letter case for 2.
TEST(LogLocation, SetLogMode_ClassifiesByFileName) {
    const struct {
        const char* path;
        int mode;
    } cases[] = {
        {"Log/20040327.log", 1},
        {"12345.log", 1},
        {"7.txt", 1},
        {"MONDAY.LOG", 2},
        {"/var/sunday.txt", 2},
        {"Log/Friday.log", 2},
        {"Friday", 1},
        {"mylog", 1},
        {"/dir.with.dots/mylog", 1},
        {".log", 1},
        {"a.b.log", 3},
        {"2004-03-27.log", 3},
        {"Lumivarex.log", 3},
        {"Fridays.log", 3},
        {"Monday.x.log", 3},
        {"d:x/Saturday.log", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLogLocation::SetLogMode(c.path), c.mode) << c.path;
}

TEST(LogLocation, SetLogFile_BuildsThePathOfEachMode) {
    const TFixedDay day(kSaturday);
    TLogLocation location;
    const struct {
        int mode;
        const char* path;
    } cases[] = {
        {0, "Log/"},
        {1, "Log/20040327.log"},
        {2, "Log/Saturday.log"},
        {3, "Log/Lumivarex.log"},
        {4, ""},
        {255, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(location.SetLogFile(static_cast<std::uint8_t>(c.mode)), c.path) << c.mode;

    location.LogPath = "/logs"; // no trailing separator: the name is glued on
    location.LogFileName = "x.log";
    EXPECT_EQ(location.SetLogFile(3), "/logsx.log");
}

TEST(LogLocation, SetLogFile_NamesSundayAndMondayAndPadsTheDate) {
    TLogLocation location;
    {
        const TFixedDay day({2004, 3, 28, 7});
        EXPECT_EQ(location.SetLogFile(2), "Log/Sunday.log");
    }
    {
        const TFixedDay day({2005, 1, 3, 1});
        EXPECT_EQ(location.SetLogFile(2), "Log/Monday.log");
        EXPECT_EQ(location.SetLogFile(1), "Log/20050103.log");
    }
}
