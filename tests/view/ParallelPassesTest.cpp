// The passes over the rows split over threads (find, the export, the timeline's counts, the
// rebuild's error list): with 1, 2, 3 and 8 threads the result one thread gives; a stop leaves
// the view as it was; a file rewritten under the threads shows nothing the load did not read.

#include "ChangeReports.h"
#include "Cp1251.h"
#include "LineExport.h"
#include "LogGenerator.h"
#include "LogView.h"
#include "MyUtils.h"
#include "RowFind.h"
#include "TempDir.h"
#include "Threads.h"
#include "ThreadsSet.h"
#include "Timeline.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

const unsigned ThreadCounts[] = {1, 2, 3, 8};

// Records whose lines hold something a search looks for; every other line is "line N".
constexpr std::size_t FindRecords = 40000;
const std::size_t Needles[] = {3, 9000, 25000, 25001, 39990};
constexpr std::size_t Cyrillic = 30000; // "Пример"
constexpr std::size_t NextDay = 33333;  // dated a day later
// Lines of 3,000 a's and a '!' on which "(a+)+$" runs into the engine's limits.
const std::size_t Slow[] = {5000, 17000, 26000, 39995};

template <std::size_t N> bool In(const std::size_t (&records)[N], std::size_t record) {
    return std::find(std::begin(records), std::end(records), record) != std::end(records);
}

// Many stretches of rows: a search's nearest match lies in one stretch or another, or at a
// stretch's first row, and the kinds alternate so that a kind filter leaves rows that are not
// records in order.
std::string FindLog() {
    std::string bytes;
    for (std::size_t i = 0; i < FindRecords; ++i) {
        bytes += "+- !"[i % 4];
        bytes += i == NextDay ? "28.03.2004" : "27.03.2004";
        bytes += " 10:00:00 0A1C ";
        if (In(Needles, i))
            bytes += "a needle here";
        else if (i == Cyrillic)
            bytes += Cp1251::FromUtf8("Пример");
        else if (In(Slow, i))
            bytes += std::string(3000, 'a') + "!";
        else
            bytes += "line " + std::to_string(i);
        bytes += "\r\n";
    }
    return bytes;
}

struct TFindCase {
    const char* text; // UTF-8
    bool regex;
    std::size_t fromRecord; // the current record: the search begins on the row after it
};

const TFindCase FindCases[] = {
    {"needle", false, 0},           // in the first stretch
    {"needle", false, 3},           // in the second, the later ones also holding it
    {"needle", false, 8999},        // on the first row searched
    {"needle", false, 25000},       // on the row after
    {"needle", false, 39990},       // none after the last
    {"qzqzxq", false, 0},           // none anywhere
    {"пример", false, 100},         // Cyrillic, letter case ignored
    {"28.03", false, 0},            // the date cell
    {"(a+)+$|needle", true, 0},     // before any line the engine gives up on
    {"(a+)+$|needle", true, 3},     // one given up on before the match
    {"(a+)+$|needle", true, 9000},  // one given up on, in another stretch than the match
    {"(a+)+$|needle", true, 39990}, // none found: the one given up on after the start counted
    {"^0a1c$", true, 123},          // the thread cell alone, on the first row searched
};

struct TFindResult {
    bool Found = false;
    std::size_t Row = 0;
    std::uint64_t Undecided = 0;
    std::vector<THighlight> Marked; // the part found, in the message cell
    friend bool operator==(const TFindResult&, const TFindResult&) = default;
    friend void PrintTo(const TFindResult& r, std::ostream* out) {
        *out << (r.Found ? "found, row " : "none, row ") << r.Row << ", " << r.Undecided
             << " undecided, " << r.Marked.size() << " marked";
    }
};

TFindResult Find(TLogView& view, const TFindCase& c) {
    view.Grid.SelectRow(*view.Grid.RowOfRecord(c.fromRecord));
    view.FindText = Cp1251::FromUtf8(c.text);
    view.FindRegex = c.regex;
    TFindResult result;
    result.Found = view.FindLogText();
    result.Row = view.Grid.Row();
    result.Undecided = view.UndecidedLines;
    result.Marked = view.Highlights(ColMessage, result.Row, 100);
    return result;
}

// A log of every shape a line can take, long enough for several stretches of rows: lines ended
// by CR LF or by a CR alone, empty ones, bytes 0x80 to 0xFF and an LF inside a line, with
// `hugeLine` one line of 3 MB (longer than a cursor's window), and a last line without its end
// that is no record.
std::string ExportLog(std::mt19937& random, bool hugeLine) {
    const auto below = [&random](std::size_t n) { return random() % n; };
    std::string bytes;
    const std::size_t lines = 70000 + below(30000);
    const std::size_t huge = hugeLine ? below(lines) : lines;
    for (std::size_t i = 0; i < lines; ++i) {
        bytes += "!+-@ ~.<>"[below(9)];
        bytes += "27.03.2004 10:00:0" + std::to_string(below(10)) + " 0A1" +
                 std::to_string(below(3)) + " ";
        if (i == huge)
            bytes.append(3u << 20, 'H');
        for (std::size_t n = below(50); n > 0; --n) {
            const std::size_t pick = below(20);
            bytes += pick == 0  ? '\n'
                     : pick < 5 ? static_cast<char>(0x80 + below(128))
                                : static_cast<char>('a' + below(26));
        }
        bytes += below(20) == 0 ? "\r" : "\r\n";
    }
    return bytes + " 27.03.2004 10:00:00 0A1F no end";
}

std::size_t FilesIn(const TTempDir& dir) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir.Path), {}));
}

// Overwrites bytes of the file in place, as an editor that keeps the inode does.
void Overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Reads of every file wait, for as long as it lives, until it is released: a pass is still at
// work when the window's turns come.
struct THeldReads {
    THeldReads() {
        Released = false;
        ReadAtPread = &Read;
    }
    ~THeldReads() { ReadAtPread = ::pread; }
    static void Release() { Released = true; }
    static ssize_t Read(int fd, void* out, std::size_t length, off_t offset) {
        for (int i = 0; i < 10000 && !Released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ::pread(fd, out, length, offset);
    }
    static inline std::atomic<bool> Released{false};
};

} // namespace

TEST(ParallelPasses, Find_EveryThreadCountFindsTheRowOneThreadFinds) {
    TTempDir dir;
    const TLog log(dir.Write("find.log", FindLog()));
    ASSERT_EQ(log.Count(), FindRecords);
    // Every record, and a kind filter's rows: the search goes by rows, not records.
    for (const char* kinds : {"", "+ "}) {
        TFilter filter;
        filter.SetFilterChars(kinds);
        TLogView view(log, filter);
        view.ShowLog();
        for (const TFindCase& c : FindCases) {
            if (!view.Grid.RowOfRecord(c.fromRecord))
                continue;
            SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.fromRecord) +
                         ", kinds \"" + kinds + "\"");
            TFindResult one;
            {
                const TThreadsSet set(1);
                one = Find(view, c);
            }
            for (const unsigned threads : ThreadCounts) {
                const TThreadsSet set(threads);
                EXPECT_EQ(Find(view, c), one) << threads << " threads";
                EXPECT_FALSE(view.Cancelled);
            }
        }
    }
    // What one thread finds is what the search is meant to find.
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    const TThreadsSet set(2);
    const auto found = [&](const TFindCase& c) {
        const TFindResult result = Find(view, c);
        return std::pair{result.Found ? *view.Grid.RecordIndex(result.Row) : UINT64_MAX,
                         result.Undecided};
    };
    EXPECT_EQ(found(FindCases[1]), std::pair(std::uint64_t{9000}, std::uint64_t{0}));
    EXPECT_EQ(found(FindCases[2]), std::pair(std::uint64_t{9000}, std::uint64_t{0}));
    EXPECT_EQ(found(FindCases[4]), std::pair(UINT64_MAX, std::uint64_t{0}));
    EXPECT_EQ(found(FindCases[6]), std::pair(std::uint64_t{Cyrillic}, std::uint64_t{0}));
    EXPECT_EQ(found(FindCases[10]), std::pair(std::uint64_t{25000}, std::uint64_t{1}));
    EXPECT_EQ(found(FindCases[11]), std::pair(UINT64_MAX, std::uint64_t{1}));
    EXPECT_EQ(found(FindCases[12]), std::pair(std::uint64_t{124}, std::uint64_t{0}));
}

TEST(ParallelPasses, Find_StoppedLeavesTheViewAsItWas) {
    // Every line costs the pattern's engine its whole limit: unstopped, the search would take
    // minutes; stopped at the window's first turn while the threads work, nothing is selected.
    TTempDir dir;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += " 27.03.2004 10:00:00 0001 " + std::string(26, 'a') + "!\r\n";
    const TLog log(dir.Write("slow.log", bytes));
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    view.Grid.SelectRow(1);
    for (const unsigned threads : {2u, 8u}) {
        const TThreadsSet set(threads);
        int turns = 0;
        view.OnProgress = [&](std::size_t, std::size_t) { ++turns; };
        // The first turn comes before the threads start; the second while they work.
        view.CancelRequested = [&] { return turns > 1; };
        view.FindText = "^(a+)+$";
        view.FindRegex = true;
        EXPECT_FALSE(view.FindLogText());
        EXPECT_TRUE(view.Cancelled) << threads;
        EXPECT_EQ(view.Grid.Row(), 1u);
        EXPECT_EQ(view.UndecidedLines, 0u);
        EXPECT_EQ(view.Highlights(ColMessage, 1, 100).size(), 0u);
    }
}

TEST(ParallelPasses, Find_FileRewrittenUnderTheThreadsFindsNothingTheLoadDidNotRead) {
    // As the search begins, a line after the start is rewritten in place to hold the text: the
    // reads that meet it fail their block's check, and the search goes on past it to the next
    // line the load read with the text.
    TTempDir dir;
    const std::string bytes = FindLog();
    const std::string path = dir.Write("find.log", bytes);
    constexpr std::size_t rewritten = 25010;
    const std::string was = "line " + std::to_string(rewritten);
    for (const unsigned threads : ThreadCounts) {
        dir.Write("find.log", bytes);
        TLog log(path);
        TChangeReports changes(log);
        TFilter filter;
        TLogView view(log, filter);
        view.ShowLog();
        const TThreadsSet set(threads);
        bool changed = false;
        view.OnProgress = [&](std::size_t, std::size_t) {
            if (std::exchange(changed, true))
                return;
            const std::uint64_t at = log.LineStart(rewritten) + MessageColumn;
            ASSERT_EQ(bytes.substr(at, was.size()), was);
            Overwrite(path, at, "needle 25");
        };
        view.Grid.SelectRow(*view.Grid.RowOfRecord(25001));
        view.FindText = "needle";
        EXPECT_TRUE(view.FindLogText()) << threads;
        EXPECT_EQ(view.Grid.RecordIndex(view.Grid.Row()), 39990u) << threads;
        EXPECT_TRUE(log.FileChanged());
        EXPECT_EQ(changes.Count, 1) << threads << " threads";
        EXPECT_EQ(changes.On, std::this_thread::get_id()) << "reported where the window runs";
    }
}

TEST(ParallelPasses, Export_EveryThreadCountWritesTheBytesOneThreadWrites) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        TTempDir dir;
        const TLog log(dir.Write("src.log", ExportLog(random, seed % 3 == 0)));
        TFilter filter;
        // Every row, whose records follow each other and go from file to file; a kind filter's
        // rows; a text's, whose lines mostly come one by one.
        filter.SetFilterChars(seed % 3 == 1 ? "!@ +" : "");
        filter.SetFilterText(seed % 3 == 2 ? "e" : "");
        TLogView view(log, filter);
        view.ShowLog();
        TLogGrid& grid = view.Grid;
        ASSERT_GT(grid.RowCount(), 32768u) << seed;
        if (seed > 3) // a block of rows whose ends lie inside stretches
            grid.SetSelection(1 + below(1000), grid.RowCount() - 1 - below(1000));
        const TLineExport lineExport(log, grid);
        std::string expected;
        const auto [first, last] = lineExport.Rows();
        for (std::size_t row = first; row <= last; ++row)
            expected.append(log.Item(*grid.RecordIndex(row)).Source()).append("\r\n");
        for (const unsigned threads : ThreadCounts) {
            const TThreadsSet set(threads);
            const std::string out = dir.File("out" + std::to_string(threads) + ".log");
            ASSERT_EQ(lineExport.SaveTo(out), TExportOutcome::Saved) << seed;
            ASSERT_EQ(ReadAll(out), expected) << "seed " << seed << ", " << threads << " threads";
        }
        EXPECT_EQ(FilesIn(dir), 1u + std::size(ThreadCounts)) << "no temporary file left";
    }
}

TEST(ParallelPasses, Export_StoppedLeavesNothingBehind) {
    // The reads are held until the window's second turn stops the save: the threads are at work
    // then, and every one of them stops. The rows are of a kind filter: every row would be one
    // run of the file, which one thread copies.
    std::mt19937 random(7);
    TTempDir dir;
    const TLog log(dir.Write("src.log", ExportLog(random, false)));
    TFilter filter;
    filter.SetFilterChars("!+-@ ~.");
    TLogView view(log, filter);
    view.ShowLog();
    const std::string out = dir.Write("out.log", "old");
    for (const unsigned threads : {2u, 8u}) {
        const TThreadsSet set(threads);
        const THeldReads held;
        int turns = 0;
        const auto progress = [&](std::uint64_t, std::uint64_t) {
            if (++turns < 2)
                return true;
            held.Release();
            return false;
        };
        EXPECT_EQ(TLineExport(log, view.Grid).SaveTo(out, progress), TExportOutcome::Cancelled);
        EXPECT_EQ(turns, 2) << threads;
        EXPECT_TRUE(ReadAll(out) == "old");
        EXPECT_EQ(FilesIn(dir), 2u) << "no temporary file left";
    }
}

TEST(ParallelPasses, Export_FileRewrittenUnderTheThreadsSavesNothing) {
    // As the save begins, a byte of a line is rewritten in place: whether its block goes from
    // file to file or through memory, the thread that meets it stops them all, and nothing is
    // saved.
    std::mt19937 random(3);
    TTempDir dir;
    const std::string bytes = ExportLog(random, false);
    const std::string path = dir.Write("src.log", bytes);
    for (const char* kinds : {"", "!@ +"}) {
        for (const unsigned threads : {2u, 3u, 8u}) {
            dir.Write("src.log", bytes);
            TLog log(path);
            TChangeReports changes(log);
            TFilter filter;
            filter.SetFilterChars(kinds);
            TLogView view(log, filter);
            view.ShowLog();
            ASSERT_GT(view.Grid.RowCount(), 32768u) << "rows enough for the threads";
            const TThreadsSet set(threads);
            bool changed = false;
            const std::string out = dir.File("out.log");
            const auto rewrite = [&](std::uint64_t, std::uint64_t) {
                if (!std::exchange(changed, true))
                    Overwrite(path, bytes.size() * 2 / 3, "#");
                return true;
            };
            EXPECT_EQ(TLineExport(log, view.Grid).SaveTo(out, rewrite), TExportOutcome::LogChanged)
                << kinds << ", " << threads;
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(FilesIn(dir), 1u) << "no temporary file left";
            EXPECT_EQ(changes.Count, 1) << threads << " threads";
            EXPECT_EQ(changes.On, std::this_thread::get_id()) << "reported where the window runs";
        }
    }
}

namespace {

// What a rebuild shows, and the timeline's counts of it.
struct TShown {
    std::vector<std::uint64_t> Rows; // each row's record
    std::vector<std::size_t> ErrorRows;
    std::size_t Current = 0;
    int ErrorIndex = -1;
    std::string Timeline; // each bucket's first row and counts
    friend bool operator==(const TShown&, const TShown&) = default;
    friend void PrintTo(const TShown& shown, std::ostream* out) {
        *out << shown.Rows.size() << " rows, " << shown.ErrorRows.size() << " errors, row "
             << shown.Current;
    }
};

std::string Describe(const TTimeline& timeline) {
    const TBucketLayout& layout = timeline.Layout();
    std::string text = std::to_string(layout.Origin) + "/" + std::to_string(layout.Size) + ":";
    for (const auto& bucket : timeline.Counts().Buckets()) {
        text += " " + std::to_string(bucket.FirstRow) + "[";
        for (const std::uint32_t n : bucket.Counts)
            text += std::to_string(n) + ",";
        text += "]";
    }
    return text;
}

TShown Shown(const TLogView& view, const TTimeline& timeline) {
    TShown shown;
    for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
        shown.Rows.push_back(view.Grid.RecordIndex(row).value_or(UINT64_MAX));
    // Each entry by itself: the list keeps only every 64th entry's row, and finds the others
    // from the one kept before it.
    for (std::size_t k = 0; k < view.ErrorRows.size(); ++k)
        shown.ErrorRows.push_back(view.ErrorRows[k]);
    shown.Current = view.Grid.Row();
    shown.ErrorIndex = view.ErrorIndex;
    shown.Timeline = Describe(timeline);
    return shown;
}

struct TIndexFilterCase {
    const char* kinds;
    bool launch; // the launch tag of a record halfway
};

const TIndexFilterCase IndexFilterCases[] = {
    {"", false},     // every record: the rows in one run, the errors looked for alone
    {"!", false},    // the errors
    {"+-<>", false}, // no errors
    {"", true},      // one launch
    {"!.@ ", true},  // kinds of one launch
};

} // namespace

TEST(ParallelPasses, RebuildOnTheIndexAndTimeline_EveryThreadCountShowsWhatOneThreadShows) {
    // A generated log of some eighty thousand records, then as much again appended: the rebuild
    // after the reload visits only the new records, and the timeline counts only their rows.
    TTempDir dir;
    TLogGenerator generator(28);
    std::string bytes;
    while (bytes.size() < (8u << 20))
        bytes += generator.NextLine();
    std::string appended;
    while (appended.size() < (8u << 20))
        appended += generator.NextLine();
    for (const TIndexFilterCase& c : IndexFilterCases) {
        std::vector<TShown> shown;
        for (const unsigned threads : ThreadCounts) {
            const std::string path = dir.Write("gen.log", bytes);
            TLog log(path);
            ASSERT_GT(log.Count(), 2 * MinIndexStretch);
            const TThreadsSet set(threads);
            TFilter filter;
            filter.SetFilterChars(c.kinds);
            const std::string tag(log.Tag(log.Count() / 2).View());
            if (c.launch)
                filter.SetFilterLC(tag);
            TLogView view(log, filter);
            TTimeline timeline(view);
            view.SelectedItem = static_cast<std::int64_t>(log.Count() * 2 / 3);
            view.ShowLog();
            timeline.Update(300);
            shown.push_back(Shown(view, timeline));
            // What the filter is to show, record by record.
            if (threads == 1) {
                std::vector<std::uint64_t> rows;
                std::vector<std::size_t> errors;
                for (std::size_t i = 0; i < log.Count(); ++i)
                    if (filter.KindMatches(log.Kind(i)) &&
                        (!c.launch || log.Tag(i).View() == tag)) {
                        rows.push_back(i);
                        if (log.Kind(i) == '!')
                            errors.push_back(rows.size());
                    }
                EXPECT_EQ(shown.back().Rows, rows) << c.kinds;
                EXPECT_EQ(shown.back().ErrorRows, errors) << c.kinds;
            }
            dir.Append("gen.log", appended);
            ASSERT_TRUE(log.RefreshFromFile(path));
            view.ShowLog();
            timeline.Update(300);
            shown.push_back(Shown(view, timeline));
        }
        for (std::size_t i = 2; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], shown[i % 2])
                << c.kinds << (c.launch ? " of a launch" : "") << ", " << ThreadCounts[i / 2]
                << " threads" << (i % 2 ? ", after the reload" : "");
    }
}
