// The folder's log files under the server's naming schemes, the days they cover, and the file
// that follows one in its series.

#include "LogFolder.h"
#include "Gzip.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Gives one whole line as the log files hold it, 33 bytes with its CR LF for a ten-character date
// and an eight-character time. The long-file test below relies on this ending to place a cut
// inside a line.
std::string Line(const char* date, const char* time) {
    return std::string("+") + date + " " + time + " 0A1F event\r\n";
}

// The parsed value is dereferenced unchecked, so a caller must pass a valid dd.mm.yyyy date.
std::int64_t Day(const char* date) {
    return *ParseCivilDate(date);
}

// Sets the file's modification time `seconds` from now.
void Touch(const std::string& path, std::int64_t seconds) {
    struct utimbuf times {};
    times.actime = times.modtime = ::time(nullptr) + seconds;
    ::utime(path.c_str(), &times);
}

} // namespace

// One folder holds a file for each case of the listing. The files come back by their first day,
// not by name: 26, 27, 28 and 29 March, then 1 April. Tuesday.log has no dated line, and a
// weekday's name fixes no date, so it goes last. notes.txt and the directory folder.log must not
// appear at all.
TEST(LogFolder, ListsTheSchemesFilesByTheirDaysThenTheRestByName) {
    TTempDir dir;
    dir.Write("20040328.log", Line("28.03.2004", "00:00:01") + Line("28.03.2004", "23:59:59"));
    dir.Write("20040327.log", ""); // its day from its name
    // The undated first line must be passed over for the first time, and the closing line without
    // CR LF must not count for the last, so the file spans 29.03 00:00:05 to 30.03 00:10:00.
    dir.Write("Monday.log", "no date\r\n" + Line("29.03.2004", "00:00:05") +
                                Line("30.03.2004", "00:10:00") + "+30.03.2004 00:11:00 not ended");
    dir.Write("Tuesday.log", "no dated line\r\n");
    dir.Write("other.log", Line("26.03.2004", "12:00:00"));
    // Not a readable gzip stream, yet the file gets its day, 1 April, from its name.
    dir.Write("20040401.log.gz", "\x1f\x8b compressed");
    dir.Write("notes.txt", Line("27.03.2004", "00:00:00"));
    std::filesystem::create_directory(dir.Path / "folder.log");

    const auto logs = ListLogFolder(dir.Dir());
    std::vector<std::string> names;
    for (const auto& log : logs)
        names.push_back(std::filesystem::path(log.Path).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"other.log", "20040327.log", "20040328.log",
                                               "Monday.log", "20040401.log.gz", "Tuesday.log"}));
    const auto& monday = logs[3];
    EXPECT_EQ(monday.Scheme, 2);
    EXPECT_EQ(monday.Size, std::filesystem::file_size(monday.Path));
    EXPECT_EQ(monday.First, ParseCivilDateTime("29.03.2004 00:00:05"));
    EXPECT_EQ(monday.Last, ParseCivilDateTime("30.03.2004 00:10:00")) << "the line being written";
    EXPECT_EQ(monday.FirstDay, Day("29.03.2004"));
    EXPECT_EQ(monday.LastDay, Day("30.03.2004"));
    EXPECT_EQ(logs[1].Scheme, 1);
    EXPECT_FALSE(logs[1].First);
    EXPECT_EQ(logs[1].FirstDay, Day("27.03.2004"));
    EXPECT_TRUE(logs[4].Compressed);
    EXPECT_EQ(logs[4].FirstDay, Day("01.04.2004"));
    EXPECT_FALSE(logs[5].FirstDay);

    // The days picked take every file that covers one of them.
    const struct {
        // Both ends count: 30.03 to 30.03 takes Monday.log, which covers 29 and 30 March.
        // Tuesday.log is in no row, having no day to compare.
        const char* from;
        const char* to;
        std::vector<std::string> names;
    } periods[] = {
        {"27.03.2004", "28.03.2004", {"20040327.log", "20040328.log"}},
        {"30.03.2004", "30.03.2004", {"Monday.log"}},
        {"26.03.2004",
         "01.04.2004",
         {"other.log", "20040327.log", "20040328.log", "Monday.log", "20040401.log.gz"}},
        {"02.04.2004", "09.04.2004", {}},
    };
    for (const auto& p : periods) {
        std::vector<std::string> expected;
        for (const auto& name : p.names)
            expected.push_back(dir.File(name));
        EXPECT_EQ(LogsOfPeriod(logs, Day(p.from), Day(p.to)), expected) << p.from << " " << p.to;
    }
}

TEST(LogFolder, TimesComeFromTheHeadAndTheTailOfALongFile) {
    TTempDir dir;
    std::string bytes = Line("27.03.2004", "10:00:00");
    while (bytes.size() < (2u << 20))
        bytes += "  a line without a date, to fill the file .................\r\n";
    // A dated line that the last megabyte begins inside of, and after it none.
    bytes += Line("27.03.2004", "11:00:00");
    // The space, the x's and CR LF make 1 + (1048576 - 8) + 2 = 1048571 bytes, five short of a
    // megabyte. The last megabyte therefore starts at the "ent" of the 11:00:00 line's "event",
    // past its date.
    bytes += " " + std::string((1u << 20) - 5 - 3, 'x') + "\r\n";
    const auto [first, last] = LogFileTimes(dir.Write("long.log", bytes));
    EXPECT_EQ(first, ParseCivilDateTime("27.03.2004 10:00:00"));
    EXPECT_FALSE(last) << "a line cut at the window's start is no line";
    dir.Append("long.log", Line("27.03.2004", "12:00:00"));
    EXPECT_EQ(LogFileTimes(dir.File("long.log")).second, ParseCivilDateTime("27.03.2004 12:00:00"));
}

// A date name is followed by the next calendar date, a weekday name by the next weekday, also in
// small letters. Weekday names come round again every week, so there the next file's age counts
// too: a Tuesday.log six days old is last week's, and the answer is an empty path.
TEST(LogFolder, NextDayLog_TheFileThatFollowsInItsSeries) {
    const struct {
        const char* what;
        const char* last;
        const char* next;     // written to the folder
        // Negated for Touch: 6 * 86400 dates the file six days back, -60 a minute ahead.
        std::int64_t nextAge; // seconds since it was written, the last written now
        bool follows;
    } cases[] = {
        {"the next date", "20040327.log", "20040328.log", 0, true},
        {"across a month's end", "20040331.log", "20040401.log", 0, true},
        {"not there yet", "20040327.log", "20040329.log", 0, false},
        {"the next weekday, written today", "Sunday.log", "Monday.log", -60, true},
        {"spelt in small letters", "monday.log", "tuesday.log", 0, true},
        {"the next weekday's of last week", "Monday.log", "Tuesday.log", 6 * 86400, false},
        {"any other name has no next day", "Lumivarex.log", "Lumivarex.log", 0, false},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string next = dir.Write(c.next, "");
        Touch(next, -c.nextAge);
        const std::string last = dir.Write(c.last, "");
        EXPECT_EQ(NextDayLog(last), c.follows ? next : std::string()) << c.what;
    }
}

TEST(LogFolder, ACompressedFileTellsItsFirstTimeAtOnceAndItsLastOnceDecompressed) {
    TTempDir dir;
    // More than five megabytes of lines put the first and the last time far apart, and the last is
    // reached only by decompressing through to the end.
    std::string bytes = Line("29.03.2004", "23:50:00");
    while (bytes.size() < (5u << 20))
        bytes += Line("29.03.2004", "23:55:00");
    bytes += Line("30.03.2004", "00:10:00") + "+30.03.2004 00:11:00 not ended";
    dir.Write("Monday.log.gz", GzipBytes(bytes));
    const std::string packed = GzipBytes(bytes);
    // Cut inside its output's last megabytes: the times are those of the lines before the cut.
    dir.Write("cut.log.gz", packed.substr(0, packed.size() * 9 / 10));
    dir.Write("Tuesday.log.gz", GzipBytes(Line("30.03.2004", "10:00:00")));

    auto logs = ListLogFolder(dir.Dir());
    ASSERT_EQ(logs.size(), 3u);
    for (auto& log : logs) {
        const std::string name = std::filesystem::path(log.Path).filename().string();
        // The listing decompresses nothing.
        EXPECT_TRUE(log.Compressed && log.FirstPending && log.LastPending) << name;
        EXPECT_FALSE(log.First || log.Last || log.FirstDay) << name;
        // The two times arrive separately. After this call LastDay stands in as the first day
        // until TakeLastTime moves it; for Monday.log.gz that is from 29 to 30 March.
        log.TakeFirstTime(CompressedLogFirstTime(log.Path));
        EXPECT_FALSE(log.FirstPending) << name;
        EXPECT_TRUE(log.LastPending) << name;
        EXPECT_EQ(log.FirstDay, log.LastDay) << name << ": its first day until the last is known";
        const std::atomic<bool> stop{false};
        log.TakeLastTime(CompressedLogLastTime(log.Path, stop));
        EXPECT_FALSE(log.LastPending) << name;
        if (name == "Monday.log.gz") {
            EXPECT_EQ(log.First, ParseCivilDateTime("29.03.2004 23:50:00"));
            EXPECT_EQ(log.Last, ParseCivilDateTime("30.03.2004 00:10:00"));
            EXPECT_EQ(log.FirstDay, Day("29.03.2004"));
            EXPECT_EQ(log.LastDay, Day("30.03.2004"));
        } else if (name == "cut.log.gz") {
            // The cut lost the 00:10:00 line of the 30th, so the last whole line is a 23:55:00 one
            // and the file covers a single day.
            EXPECT_EQ(log.Last, ParseCivilDateTime("29.03.2004 23:55:00"));
            EXPECT_EQ(log.LastDay, Day("29.03.2004"));
        } else {
            EXPECT_EQ(log.First, ParseCivilDateTime("30.03.2004 10:00:00"));
            EXPECT_EQ(log.Last, log.First) << "a file of one line, read whole";
        }
    }
    // Asked to stop, it tells nothing.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(CompressedLogLastTime(dir.File("Monday.log.gz"), stop));
}
