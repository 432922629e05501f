// The passes over the rows split over threads (find, the export, the timeline's counts, the
// rebuild's error list): with 1, 2, 3 and 8 threads the result one thread gives; a stop leaves
// the view as it was; a file rewritten under the threads shows nothing the load did not read.

#include "Cp1251.h"
#include "LogView.h"
#include "RowFind.h"
#include "TempDir.h"
#include "Threads.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Gives the threads back to the machine however a test ends.
struct TThreadsSet {
    explicit TThreadsSet(unsigned count) { Threads::SetCount(count); }
    ~TThreadsSet() { Threads::SetCount(std::nullopt); }
};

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
        int reports = 0;
        std::thread::id reportedOn;
        log.SetOnFileChanged([&] {
            ++reports;
            reportedOn = std::this_thread::get_id();
        });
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
            std::FILE* file = std::fopen(path.c_str(), "r+b");
            std::fseek(file, static_cast<long>(at), SEEK_SET);
            std::fputs("needle 25", file);
            std::fclose(file);
        };
        view.Grid.SelectRow(*view.Grid.RowOfRecord(25001));
        view.FindText = "needle";
        EXPECT_TRUE(view.FindLogText()) << threads;
        EXPECT_EQ(view.Grid.RecordIndex(view.Grid.Row()), 39990u) << threads;
        EXPECT_TRUE(log.FileChanged());
        EXPECT_EQ(reports, 1) << threads << " threads";
        EXPECT_EQ(reportedOn, std::this_thread::get_id()) << "reported where the window runs";
    }
}
