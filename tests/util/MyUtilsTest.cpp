/*
 * Table tests for small helpers that cut up paths, find the program's directory, encode link text
 * and scale design sizes to the screen.
 */
#include "MyUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(MyUtils, RemoveFileExt_CutsAtLastDotAndGivesEmptyWithoutDot) {
    // ".log" gives an empty string just as "Friday" does, so an empty result does not tell whether
    // there was a dot.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"20040327.log", "20040327"},
        {"a.b.log", "a.b"},
        {"MONDAY.LOG", "MONDAY"},
        {"Friday", ""},
        {".log", ""},
        {"", ""},
        {"x.", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveFileExt(c.name), c.expected) << c.name;
}

// In these cases the slash stays with the directory, so directory and file name joined give the
// path again.
TEST(MyUtils, PathParts_SplitAtLastSlash) {
    const struct {
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        {"/var/log/Friday.log", "/var/log/", "Friday.log"},
        {"Log/", "Log/", ""},
        {"plain.log", "", "plain.log"},
        {"/", "/", ""},
        {"d:x/a:b.log", "d:x/", "a:b.log"}, // ":" is an ordinary character here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(FileNamePart(c.path), c.file) << c.path;
    }
}

TEST(MyUtils, GetExeDir_IsTheTestProgramsDirectoryWithTrailingSlash) {
    const std::string dir = GetExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // This ties the test to its executable's name: a build that renames test_util must change it
    // here as well.
    EXPECT_EQ(access((dir + "test_util").c_str(), X_OK), 0) << dir;
}

TEST(MyUtils, PercentEncode_EncodesOnlyTheListedBytes) {
    EXPECT_EQ(PercentEncode("mailto:a-b+c@x.org?Subject=Orv Log Viewer v0.05"),
              "mailto:a-b+c@x.org?Subject=Orv%20Log%20Viewer%20v0.05");
    // Control bytes 0x01 and 0x7F pass unchanged, while 0x80 and 0xFF are encoded, as are the
    // space above and * # % < >.
    EXPECT_EQ(PercentEncode("*#%<>&/=\x01\x7F\x80\xFF"), "%2A%23%25%3C%3E&/=\x01\x7F%80%FF");
}

TEST(MyUtils, ScaleToDpi_RoundsHalvesToEven) {
    const int design[] = {14, 14, 60, 47, 26, 30, 354};
    // Sizes scale by dpi / 96: at 120, 14 gives 17.5 and goes up to 18, but 26 gives 32.5 and goes
    // down to 32. Rounding halves upwards would fail on the second.
    const struct {
        int dpi;
        int expected[7];
    } cases[] = {
        {96, {14, 14, 60, 47, 26, 30, 354}},
        {120, {18, 18, 75, 59, 32, 38, 442}}, // 17.5, 32.5, 37.5, 442.5 go to the even side
        {144, {21, 21, 90, 70, 39, 45, 531}}, // 70.5 goes to 70
    };
    for (const auto& c : cases)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(ScaleToDpi(design[i], c.dpi), c.expected[i]) << c.dpi << " " << design[i];
}
