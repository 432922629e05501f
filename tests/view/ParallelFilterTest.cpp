// The text and pattern filters decided over several threads: the same records as one thread,
// whatever the number of threads and wherever the parts meet; a stop leaves the view as it was;
// a file that fails under the threads shows nothing the load did not read.

#include "ParallelFilter.h"
#include "ChangeReports.h"
#include "Cp1251.h"
#include "FailingReads.h"
#include "Gzip.h"
#include "LogGenerator.h"
#include "LogView.h"
#include "TempDir.h"
#include "Threads.h"
#include "ThreadsSet.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace {

// A generated log of some thirty thousand records: every kind, launch lines, Cyrillic messages,
// lines from empty to 64 KiB.
struct TGeneratedFile {
    TGeneratedFile() { TLogGenerator(28).WriteFile(Path, 3u << 20); }
    TTempDir Dir;
    const std::string Path = Dir.File("generated.log");
};

// What one thread passes, as the rebuild decided it before it had threads.
std::vector<std::size_t> OneThread(const TLog& log, const TFilter& filter, std::size_t first,
                                   std::size_t last) {
    TLogCursor cursor(log);
    std::vector<std::size_t> passed;
    filter.ForEachMatch(log, first, last, cursor, [&](std::size_t i) { passed.push_back(i); });
    return passed;
}

std::vector<std::uint64_t> Rows(const TLogView& view) {
    std::vector<std::uint64_t> rows;
    for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
        rows.push_back(view.Grid.RecordIndex(row).value_or(UINT64_MAX));
    return rows;
}

struct TFilterCase {
    const char* chars;
    const char* text; // UTF-8
    bool regex;
};

const TFilterCase FilterCases[] = {
    {"", "e", false},                        // most lines
    {"!", "ошибка", false},                  // Cyrillic, folded, among errors only
    {"", "\\d+\\.\\d+\\.\\d+\\.\\d+", true}, // scanned over the windows
    {"", "[а-я]+\\s+\\d", true},             // classes of Windows-1251 letters
    {"+-", "^\\S+\\s\\S+$", true},           // anchored: widened for the scan
    {"", "(\\w)\\1\\1", true},               // a back reference: PCRE2 alone
    {"", "qzqzxq", false},                   // none
};

TFilter Make(const TFilterCase& c) {
    TFilter filter;
    filter.SetFilterChars(c.chars);
    filter.SetFilterTextRegex(c.regex);
    filter.SetFilterText(Cp1251::FromUtf8(c.text));
    return filter;
}

} // namespace

TEST(ParallelFilter, EveryThreadCountPassesTheRecordsOneThreadPasses) {
    const TGeneratedFile generated;
    const TLog log(generated.Path);
    ASSERT_GT(log.Count(), 8 * MinStretchRecords);
    const std::size_t count = log.Count();
    for (const TFilterCase& c : FilterCases) {
        const TFilter filter = Make(c);
        ASSERT_TRUE(FilterSuitsThreads(filter)) << c.text;
        // The whole log, and a stretch whose parts meet elsewhere.
        for (const auto& [first, last] :
             {std::pair{std::size_t{0}, count}, std::pair{count / 3 + 7, count - 5}}) {
            const auto one = OneThread(log, filter, first, last);
            for (const unsigned threads : {1u, 2u, 3u, 8u}) {
                const auto passed = FilterOnThreads(log, filter, first, last, threads, nullptr);
                ASSERT_TRUE(passed);
                EXPECT_EQ(*passed, one) << c.text << ", " << threads << " threads from " << first;
            }
        }
    }
}

// The text to hide and the captured value go over the threads too, alone and with the other
// values: the same records as one thread, and the same rows in the rebuild.
TEST(ParallelFilter, TextToHideAndCapturedValueOnThreadsPassWhatOneThreadPasses) {
    const TGeneratedFile generated;
    TLog log(generated.Path);
    const struct {
        const char* chars;
        const char* text; // UTF-8
        bool regex;
        const char* out; // UTF-8
        bool outRegex;
        const char* capture; // a pattern with a group, and the value it must capture
        const char* value;
    } cases[] = {
        {"", "", false, "relay denied", false, nullptr, nullptr},
        {"!", "", false, "ОШИБКА", false, nullptr, nullptr},
        {"", "e", false, "pop3|\\d+ ms", true, nullptr, nullptr},
        {"", "\\d+\\.\\d+", true, "192.168", false, nullptr, nullptr},
        {"", "", false, "", false, "user (\\w+) logged", "IVANOV"},
        {"@<>", "", false, "queued", false, "session from ([\\d.]+)", "192.168.10.4"},
        {"", "", false, "qzqzxq", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        TFilter filter;
        filter.SetFilterChars(c.chars);
        filter.SetFilterTextRegex(c.regex);
        filter.SetFilterText(Cp1251::FromUtf8(c.text));
        filter.SetFilterTextOutRegex(c.outRegex);
        filter.SetFilterTextOut(Cp1251::FromUtf8(c.out));
        if (c.capture != nullptr)
            filter.Capture.Set(c.capture, c.value);
        ASSERT_TRUE(FilterSuitsThreads(filter)) << c.out;
        const auto one = OneThread(log, filter, 0, log.Count());
        EXPECT_FALSE(one.empty()) << c.out;
        for (const unsigned threads : {2u, 3u, 8u}) {
            const auto passed = FilterOnThreads(log, filter, 0, log.Count(), threads, nullptr);
            ASSERT_TRUE(passed);
            EXPECT_EQ(*passed, one) << c.out << ", " << threads << " threads";
        }
        std::vector<std::vector<std::uint64_t>> rows;
        for (const unsigned threads : {1u, 3u}) {
            const TThreadsSet set(threads);
            TLogView view(log, filter);
            view.ShowLog();
            rows.push_back(Rows(view));
        }
        EXPECT_EQ(rows[1], rows[0]) << c.out;
    }
}

TEST(ParallelFilter, ACompressedLogPassesWhatItsPlainFilePasses) {
    // A compressed log is read back through one decompressor's state: threads reading lines
    // longer than a block of it at once must not share that state.
    const TGeneratedFile generated;
    std::ifstream in(generated.Path, std::ios::binary);
    const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TLog log(generated.Dir.Write("generated.log.gz", GzipBytes(plain)));
    const TLog plainLog(generated.Path);
    ASSERT_EQ(log.Count(), plainLog.Count());
    for (const TFilterCase& c : FilterCases) {
        const TFilter filter = Make(c);
        const auto one = OneThread(plainLog, filter, 0, plainLog.Count());
        for (const unsigned threads : {2u, 8u}) {
            const auto passed = FilterOnThreads(log, filter, 0, log.Count(), threads, nullptr);
            ASSERT_TRUE(passed);
            EXPECT_EQ(*passed, one) << c.text << ", " << threads << " threads";
        }
    }
}

TEST(ParallelFilter, RebuildShowsTheSameRowsWithOneThreadAndWithMany) {
    const TGeneratedFile generated;
    TLog log(generated.Path);
    for (const TFilterCase& c : FilterCases) {
        std::vector<std::vector<std::uint64_t>> rows;
        std::vector<std::uint64_t> undecided;
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            const TThreadsSet set(threads);
            TFilter filter = Make(c);
            TLogView view(log, filter);
            view.ShowLog();
            rows.push_back(Rows(view));
            undecided.push_back(view.UndecidedLines);
        }
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], rows[0]) << c.text << ", run " << i;
            EXPECT_EQ(undecided[i], undecided[0]) << c.text << ", run " << i;
        }
    }
}

TEST(ParallelFilter, ALogOfSeveralFilesSomeCompressedPassesWhatOneFilePasses) {
    // The generated log cut at line ends into three files, read through their own sources:
    // plain, or compressed and read back through restart points that one thread at a time may
    // move; its long lines make the threads read whole blocks of the same archive at once.
    const TGeneratedFile generated;
    const TLog one(generated.Path);
    std::ifstream in(generated.Path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::size_t cut1 = bytes.find("\r\n", bytes.size() / 3) + 2;
    const std::size_t cut2 = bytes.find("\r\n", bytes.size() * 2 / 3) + 2;
    for (const char* kinds : {"zpz", "zzz", "pzp"}) {
        TTempDir dir;
        std::vector<std::string> paths;
        const std::string parts[] = {bytes.substr(0, cut1), bytes.substr(cut1, cut2 - cut1),
                                     bytes.substr(cut2)};
        for (int i = 0; i < 3; ++i)
            paths.push_back(
                kinds[i] == 'z'
                    ? dir.Write("f" + std::to_string(i) + ".log.gz", GzipBytes(parts[i]))
                    : dir.Write("f" + std::to_string(i) + ".log", parts[i]));
        TLog series;
        series.LoadFromFiles(paths);
        ASSERT_EQ(series.Count(), one.Count()) << kinds;
        for (const TFilterCase& c : FilterCases) {
            const TFilter filter = Make(c);
            const auto expected = OneThread(one, filter, 0, one.Count());
            for (const unsigned threads : {2u, 8u}) {
                const auto passed =
                    FilterOnThreads(series, filter, 0, series.Count(), threads, nullptr);
                ASSERT_TRUE(passed);
                EXPECT_EQ(*passed, expected) << kinds << ", " << c.text << ", " << threads;
            }
            EXPECT_FALSE(series.FileChanged()) << kinds << ", " << c.text;
        }
    }
}

TEST(ParallelFilter, StopAskedForLeavesTheViewAsItWas) {
    // Every line costs the pattern's engine its whole limit: unstopped, the rebuild would take
    // many seconds; stopped at the window's first turn, the view keeps the rows it had.
    TTempDir dir;
    std::string bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += " 27.03.2004 10:00:00 0001 " + std::string(26, 'a') + "!\r\n";
    TLog log(dir.Write("slow.log", bytes));
    const TThreadsSet set(2);
    TFilter filter;
    filter.SetFilterChars(" ");
    TLogView view(log, filter);
    view.ShowLog();
    const auto before = Rows(view);
    ASSERT_EQ(before.size(), 4000u);
    int turns = 0;
    view.OnProgress = [&](std::size_t, std::size_t) { ++turns; };
    view.CancelRequested = [&] { return turns > 0; };
    filter.SetFilterTextRegex(true);
    filter.SetFilterText("^(a+)+$");
    view.ShowLog();
    EXPECT_TRUE(view.Cancelled);
    EXPECT_EQ(Rows(view), before);
    EXPECT_EQ(view.Filter.FilterText(), "") << "the filter the rows were built from";
    EXPECT_EQ(view.UndecidedLines, 0u);
}

TEST(ParallelFilter, FileFailingUnderTheThreadsShowsNothingTheLoadDidNotRead) {
    const TGeneratedFile generated;
    const TFilter filter = Make(FilterCases[0]);
    for (const unsigned threads : {1u, 3u}) {
        TLog log(generated.Path);
        TChangeReports changes(log);
        const std::uint64_t failFrom = log.LineStart(log.Count() / 2);
        const TFailingReads failing(generated.Path, failFrom, TFailingReads::TKind::Whole);
        const auto passed = FilterOnThreads(log, filter, 0, log.Count(), threads, nullptr);
        ASSERT_TRUE(passed);
        for (const std::size_t index : *passed)
            ASSERT_LE(log.LineStart(index) + log.LineLength(index), failFrom) << threads;
        EXPECT_FALSE(passed->empty());
        EXPECT_TRUE(log.FileChanged());
        EXPECT_EQ(changes.Count, 1) << threads << " threads";
        EXPECT_EQ(changes.On, std::this_thread::get_id()) << "reported where the window runs";
    }
    // Which lines before the failing byte pass depends on where each thread's reads begin: a
    // read that reaches the byte fails whole.
}
