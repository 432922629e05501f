/*
 * Checks that the time kept for each log record equals the time a naive parse of the same lines
 * gives. Tests that load logs write their lines to a temporary folder, load them into a TLog and
 * pass it to ExpectTimes with the NaiveTimes result. One test fills a TTimeIndex directly and
 * keeps its own list of expected times. Times are read both from the index and through a
 * TTimeCursor, and the two must agree. The standard random engines have fixed seeds, so their
 * sequences repeat from run to run.
 */
#include "LogGenerator.h"
#include "NaiveTime.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Puts CR LF after the last line as well, since a line without its line end is not loaded: {"a",
// ""} becomes "a\r\n\r\n", two records.
std::string Join(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// An empty optional in `expected` stands for a record without a time. The ASSERT macros leave only
// this helper on failure, not the test that called it, so `what` is put in each message to tell
// which call failed.
void ExpectTimes(const TLog& log, const std::vector<std::optional<std::int64_t>>& expected,
                 const std::string& what) {
    const TTimeIndex& times = log.TimeIndex();
    ASSERT_EQ(times.Count(), expected.size()) << what;
    // One cursor serves both loops. It is not reset between them, so the random reads start from
    // wherever the pass in order left it.
    TTimeCursor cursor;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(times.HasTime(i), expected[i].has_value()) << what << ", record " << i;
        // Time and the cursor are asked only about records that have a time; for the others
        // HasTime is the whole check.
        if (!expected[i])
            continue;
        ASSERT_EQ(times.Time(i), *expected[i]) << what << ", record " << i;
        ASSERT_EQ(cursor.Time(times, i), *expected[i]) << what << ", record " << i;
    }
    // Read in a random order, the cursor goes back and jumps as well as forward.
    std::mt19937 random(5);
    // The test for an empty list keeps the modulo in the body from dividing by zero.
    for (int k = 0; k < 200 && !expected.empty(); ++k) {
        const std::size_t i = random() % expected.size();
        if (expected[i]) {
            ASSERT_EQ(cursor.Time(times, i), *expected[i]) << what << ", record " << i;
        }
    }
}

} // namespace

TEST(TimeIndex, AwkwardLogsGiveEveryRecordTheTimeOfANaiveParse) {
    // No expected times are written out here: they come from NaiveTimes on the same lines, so a
    // case states only an input. `what` names the case in failure messages.
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } logs[] = {
        {"the first lines undated",
         {"continuation of something", "", "!----------- 08:00:00 0001 placeholder",
          " 27.03.2004 08:00:01 0001 first dated", " 27.03.2004 08:00:01 0001 same second",
          " 27.03.2004 08:00:02 0001 next second"}},
        {"continuation and placeholder lines carry the time before them",
         {" 27.03.2004 08:00:00 0001 a", "    at the continuation", "",
          "----------- 08:00:03 ---- no date", " 27.03.2004 08:00:05 0001 b", "x", "\t"}},
        {"a step back and two days",
         {" 27.03.2004 23:59:58 0001 late", " 27.03.2004 23:59:59 0001 later",
          " 28.03.2004 00:00:00 0001 next day", " 27.03.2004 23:00:00 0001 back an hour",
          " 28.03.2004 00:00:01 0001 forward again", " 26.03.2004 12:00:00 0001 two days back"}},
        {"a launch line is dated like any other",
         {".27.03.2004 08:00:00 0001 001KDR Lumivarex started", "+27.03.2004 08:00:00 0A1C c",
          "!27.03.2004 08:00:04 0A1C e"}},
        {"garbage in the columns",
         {" 27.03.2004 08:00:00 0001 good",
          "!2x.03.2004 08:00:01 0001 letter in day",
          "!31.02.2004 08:00:02 0001 no such day",
          "!29.02.2004 08:00:03 0001 leap day",
          "!29.02.2100 08:00:04 0001 no leap day",
          "!27.13.2004 08:00:05 0001 month 13",
          "!00.03.2004 08:00:06 0001 day 0",
          "!27.03.2004 24:00:00 0001 hour 24",
          "!27.03.2004 08:60:00 0001 minute 60",
          "!27.03.2004 08:00:60 0001 leap second",
          "!27-03-2004 08:00:07 0001 dashes",
          "!27.03.2004 08.00.08 0001 dots",
          "!27.03.2004 08:00",
          "!27.03.2004 08:00:0",
          "!27.03.2004 08:00:09",
          "!27.03.2004_08:00:10_0001 another separator is not read",
          "!27.03.2004 08:00:+1 0001 sign",
          "!27.03.200  08:00:11 0001 short year",
          "!01.01.0000 00:00:00 0001 year nought",
          "!31.12.9999 23:59:59 0001 last second",
          "!01.01.1900 00:00:00 0001 before 1970"}},
    };
    for (const auto& log : logs) {
        // Folder and log are new for each case, so no time of one case can carry into the undated
        // first lines of the next.
        TTempDir dir;
        const std::string path = dir.Write("case.log", Join(log.lines));
        TLog loaded(path);
        ExpectTimes(loaded, NaiveTimes(log.lines), log.what);
    }
}

TEST(TimeIndex, GeneratedLogAndIncrementalReloadsMatchTheNaiveParse) {
    // Thousands of runs (checkpoints every 64), dashed dates, empty and cut lines, day changes.
    TLogGenerator generator(11);
    std::vector<std::string> lines;
    std::string bytes;
    // Stops at the first whole line that reaches 614400 bytes. `bytes` keeps the line ends for the
    // file, while `lines` holds the bare text for the naive parse.
    while (bytes.size() < (600u << 10)) {
        std::string line = generator.NextLine();
        bytes += line;
        // Drops the two bytes of the line end. A line shorter than two bytes would make the
        // subtraction wrap, so this relies on the generator ending each line that way.
        line.resize(line.size() - 2);
        lines.push_back(line);
    }
    TTempDir dir;
    const std::string path = dir.Write("gen.log", "");
    // Loaded while the file is still empty, so its records all come from the reloads below.
    TLog incremental(path);
    // Appended in pieces that end inside lines; each reload reads only the new bytes.
    std::mt19937 random(3);
    for (std::size_t at = 0; at < bytes.size();) {
        // A piece is 1 to 90000 bytes, cut to what is left, so `at` lands exactly on the end and
        // the loop stops. With about 45000 bytes on average the file arrives in some 14 pieces.
        const std::size_t piece = std::min<std::size_t>(1 + random() % 90000, bytes.size() - at);
        dir.Append("gen.log", bytes.substr(at, piece));
        at += piece;
        incremental.RefreshFromFile(path);
    }
    const auto expected = NaiveTimes(lines);
    ExpectTimes(incremental, expected, "incremental");
    TLog whole(path);
    ExpectTimes(whole, expected, "whole");
    // Records without a time count as INT64_MAX here, so they cannot win the minimum. The first
    // star reads the iterator, the second the optional, which needs at least one timed record in
    // the log.
    EXPECT_EQ(whole.TimeIndex().MinTime(),
              **std::min_element(expected.begin(), expected.end(), [](auto& a, auto& b) {
                  return a.value_or(INT64_MAX) < b.value_or(INT64_MAX);
              }));
    // Allows less than half a byte a record. A plain array of 64-bit times would take eight bytes
    // a record, sixteen times the limit.
    EXPECT_LT(whole.TimeIndex().Bytes(), whole.Count() / 2) << "runs, not a time a record";
}

TEST(TimeIndex, CursorHeldAcrossAppendsAndClearsReadsWhatTheIndexHoldsNow) {
    // Runs of every shape, long jumps both ways, and a cursor that keeps the run still growing
    // while more records arrive, or that outlives a clear.
    TTimeIndex times;
    // Declared outside the rounds on purpose: after Clear it still holds a position from the round
    // before and must not answer from it.
    TTimeCursor cursor;
    std::vector<std::optional<std::int64_t>> expected;
    // Models the carry-over: a record without its own time is expected to have the last one given,
    // or none while no time has come yet in this round.
    std::optional<std::int64_t> last;
    std::mt19937_64 random(9);
    std::int64_t t = -2000000000; // before 1970 too
    for (int round = 0; round < 3; ++round) {
        times.Clear();
        expected.clear();
        last.reset();
        for (int i = 0; i < 20000; ++i) {
            // Of 100 picks, 40 repeat the second, 40 add one, 10 jump forward by up to 99999
            // seconds, 5 go back by up to some 158 years and 5 give no time. With t at 100, a pick
            // of 50 adds 101, and a pick of 97 after it adds nothing and expects 101 again.
            const unsigned pick = static_cast<unsigned>(random() % 100);
            std::optional<std::int64_t> own;
            if (pick < 40)
                own = t; // the same second
            else if (pick < 80)
                own = ++t; // the next one
            else if (pick < 90)
                own = (t += static_cast<std::int64_t>(random() % 100000)); // forward
            else if (pick < 95)
                own = (t -= static_cast<std::int64_t>(random() % 5000000000ull)); // far back
            // else: none, carried over
            times.Reserve();
            // Follows a Reserve call each time. An empty `own` still adds a record, which the
            // count check after the loop relies on.
            times.AddTime(own);
            if (own)
                last = own;
            expected.push_back(last);
            // Now and then read the newest record: the cursor then holds the open run.
            if (i % 97 == 0 && last) {
                ASSERT_EQ(cursor.Time(times, expected.size() - 1), *last) << i;
            }
            // Sends the cursor to a random older record, so the next read of the newest one has to
            // come forward again.
            if (i % 389 == 0 && last) {
                const std::size_t back = random() % expected.size();
                if (expected[back]) {
                    ASSERT_EQ(cursor.Time(times, back), *expected[back]) << i;
                }
            }
        }
        ASSERT_EQ(times.Count(), expected.size());
        // Starts from wherever the cursor was left, then reads the finished index from the first
        // record to the last.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(times.HasTime(i), expected[i].has_value()) << i;
            if (expected[i]) {
                ASSERT_EQ(cursor.Time(times, i), *expected[i]) << i;
                ASSERT_EQ(times.Time(i), *expected[i]) << i;
            }
        }
    }
}

TEST(TimeIndex, AWholeLoadAfterATimedOneGivesUndatedFirstLinesNoTime) {
    // One log loaded in turn from files whose first lines have no date: nothing of the times of
    // the load before may reach them, by a whole load of another file or of the same path
    // rewritten shorter.
    const std::vector<std::string> timed = {" 27.03.2004 08:00:00 0001 a",
                                            " 27.03.2004 08:00:01 0001 b",
                                            " 28.03.2004 09:30:00 0001 c"};
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } next[] = {
        {"undated, then dated",
         {"continuation of something", "", " 29.03.2004 10:00:00 0001 first dated", "    carried"}},
        {"no date at all", {"one", "!----------- 08:00:00 0001 placeholder", "three"}},
        {"one undated line", {"x"}},
    };
    TTempDir dir;
    for (const auto& c : next) {
        for (const bool samePath : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (samePath ? ", the same path" : ", another file"));
            // Writes the dated file again for each combination, since the pass with the same path
            // overwrites it.
            TLog log(dir.Write("timed.log", Join(timed)));
            ExpectTimes(log, NaiveTimes(timed), "the load before");
            const std::string path = samePath ? dir.Write("timed.log", Join(c.lines))
                                              : dir.Write("other.log", Join(c.lines));
            // A refresh returns false when it had to read the file whole. Each of these files is
            // shorter than the 87 bytes loaded before, the longest being 81, so it cannot be taken
            // for the old file with lines appended.
            if (samePath)
                EXPECT_FALSE(log.RefreshFromFile(path)) << "read whole";
            else
                log.LoadFromFile(path);
            ExpectTimes(log, NaiveTimes(c.lines), "the load after");
            // Where no record has a time, FirstTimed must not be below Count; otherwise it is the
            // position of a real record.
            EXPECT_EQ(log.TimeIndex().HasAnyTime(), log.TimeIndex().FirstTimed() < log.Count());
        }
    }
}
