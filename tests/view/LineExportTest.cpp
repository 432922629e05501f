// The export writes the rows' lines exactly as loaded, whole or not at all, and never over the
// open log.

#include "LineExport.h"
#include "LiveFile.h"
#include "LogView.h"
#include "PlatformError.h"
#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A log of every shape a line can take: fixed columns or not, bytes 0x00 and 0x80 to 0xFF, an LF
// inside a line, lines ended by CR alone, empty lines, with `hugeLine` one line of 5 MB, and a
// last line without its end (or with a CR as the file's last byte) that is no record. Up to some
// 200 KB, so that both short and long runs of lines are exported.
std::string RandomLog(std::mt19937& random, bool hugeLine) {
    const auto below = [&random](std::size_t n) { return random() % n; };
    std::string bytes;
    const std::size_t lines = 50 + below(3000);
    const std::size_t huge = hugeLine ? below(lines) : lines;
    for (std::size_t i = 0; i < lines; ++i) {
        bytes += "!+-@ ~.<>*"[below(10)];
        bytes += below(8) ? "27.03.2004 10:00:0" + std::to_string(below(10)) : "-----------";
        bytes += " 0A1" + std::to_string(below(3)) + " ";
        if (i == huge)
            bytes.append(5u << 20, 'H');
        for (std::size_t n = below(60); n > 0; --n) {
            const std::size_t pick = below(20);
            bytes += pick == 0   ? '\0'
                     : pick == 1 ? '\n'
                     : pick < 6  ? static_cast<char>(0x80 + below(128))
                                 : static_cast<char>('a' + below(26));
        }
        const std::size_t end = below(10);
        bytes += end == 0 ? "\r" : end == 1 ? "\r\r\n" : "\r\n";
    }
    const std::size_t tail = below(3);
    bytes += tail == 0 ? "" : tail == 1 ? " 27.03.2004 10:00:00 0A1F no end" : "!last\r";
    return bytes;
}

// The file's bytes.
std::size_t FilesIn(const TTempDir& dir) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir.Path), {}));
}

struct TExportFixture {
    explicit TExportFixture(const std::string& bytes) : Log(Dir.Write("src.log", bytes)) {
        View.ShowLog();
    }
    TLineExport Export() const { return TLineExport(Log, View.Grid); }

    TTempDir Dir;
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
};

// A line of 100 bytes, `count` times.
std::string ShortLines(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += " 27.03.2004 10:00:00 0A1F " + std::string(72, 'a' + i % 26) + "\r\n";
    return bytes;
}

} // namespace

TEST(LineExport, RandomLogsAndFilters_TheFileLoadsAsTheRowsExported) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        TExportFixture f(RandomLog(random, seed % 10 == 0));
        switch (below(5)) {
        case 0:
            f.Filter.SetFilterChars("!@");
            break;
        case 1:
            f.Filter.SetFilterText(std::string(1, static_cast<char>('a' + below(26))));
            break;
        case 2:
            f.Filter.SetFilterText("no such text"); // the placeholder row alone
            break;
        default:
            break;
        }
        f.View.ShowLog();
        TLogGrid& grid = f.View.Grid;
        if (below(2) && grid.RowCount() > 3)
            grid.SetSelection(1 + below(grid.RowCount() - 1), 1 + below(grid.RowCount() - 1));
        const std::string out = f.Dir.File("out.log");
        ASSERT_EQ(f.Export().SaveTo(out), TExportOutcome::Saved) << seed;

        const auto [first, last] = f.Export().Rows();
        std::string expected;
        std::vector<std::string> lines;
        for (std::size_t row = first; row <= last; ++row)
            if (const auto record = grid.RecordIndex(row)) {
                lines.emplace_back(f.Log.Item(*record).Source());
                expected += lines.back() + "\r\n";
            }
        if (grid.SelectionBottom() > grid.SelectionTop())
            EXPECT_EQ(last - first, grid.SelectionBottom() - grid.SelectionTop()) << seed;
        else
            EXPECT_EQ(last, grid.RowCount() - 1) << seed;
        ASSERT_EQ(ReadAll(out), expected) << "seed " << seed;
        TLog exported(out);
        ASSERT_EQ(exported.Count(), lines.size()) << seed;
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(exported.Item(i).Source(), lines[i]) << "seed " << seed << " line " << i;
        EXPECT_EQ(FilesIn(f.Dir), 2u) << "no temporary file left";
    }
}

TEST(LineExport, AFullFileSystemLeavesNoFileAndTheOldOneAsItWas) {
    // A file-size limit makes the write fail the way a full disk does, also for root.
    TExportFixture f(ShortLines(2000));
    const std::string out = f.Dir.Write("out.log", "old");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        f.Export().SaveTo(out);
        ADD_FAILURE() << "saved beyond the limit";
    } catch (const TPlatformError& error) {
        EXPECT_STREQ(error.what(), ("Cannot create file " + out).c_str());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(ReadAll(out), "old");
    EXPECT_EQ(FilesIn(f.Dir), 2u) << "no temporary file left";
}

TEST(LineExport, PlacesThatCannotBeWrittenFailWithTheirName) {
    TExportFixture f(ShortLines(3));
    std::filesystem::create_directories(f.Dir.File("folder/inside"));
    for (const std::string& out : {f.Dir.File("missing/out.log"), f.Dir.File("folder")}) {
        try {
            f.Export().SaveTo(out);
            ADD_FAILURE() << "saved to " << out;
        } catch (const TPlatformError& error) {
            EXPECT_STREQ(error.what(), ("Cannot create file " + out).c_str());
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(f.Dir.File("folder/inside")));
    EXPECT_EQ(FilesIn(f.Dir), 2u);
}

TEST(LineExport, TheOpenLogIsNeverWritten) {
    TTempDir dir;
    TLiveFile file(dir, "open.log");
    file.Append(ShortLines(5));
    TLog log(file.Path);
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    const TLineExport lineExport(log, view.Grid);
    std::filesystem::create_symlink(file.Path, dir.File("link.log"));
    std::filesystem::create_hard_link(file.Path, dir.File("hard.log"));
    for (const std::string& target : {file.Path, dir.File("link.log"), dir.File("hard.log")})
        EXPECT_EQ(lineExport.SaveTo(target), TExportOutcome::OpenLog) << target;
    // Rotated: the window keeps reading the file now named open.log.1, and a new open.log is
    // being written.
    std::filesystem::rename(file.Path, file.Path + ".1");
    dir.Write("open.log", "new\r\n");
    for (const std::string& target : {file.Path, file.Path + ".1"})
        EXPECT_EQ(lineExport.SaveTo(target), TExportOutcome::OpenLog) << target;
    EXPECT_EQ(ReadAll(file.Path + ".1"), file.Bytes);
    EXPECT_EQ(ReadAll(file.Path), "new\r\n");
    EXPECT_EQ(FilesIn(dir), 4u) << "no temporary file left";
    EXPECT_EQ(lineExport.SaveTo(dir.File("copy.log")), TExportOutcome::Saved);
    EXPECT_EQ(ReadAll(dir.File("copy.log")), file.Bytes);
}

TEST(LineExport, OnAnotherFileSystemTheSameBytesAreSaved) {
    // Where the kernel cannot copy from file to file, the bytes pass through memory.
    TExportFixture f(ShortLines(3000));
    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(f.Dir.Path.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no other file system at hand";
    const std::string out = "/dev/shm/orv_export_" + std::to_string(::getpid()) + ".log";
    EXPECT_EQ(f.Export().SaveTo(out), TExportOutcome::Saved);
    EXPECT_EQ(ReadAll(out), ShortLines(3000));
    std::filesystem::remove(out);
}

TEST(LineExport, CancelLeavesNothingBehind) {
    TExportFixture f(ShortLines(70000)); // more rows than go between two reports
    const std::string out = f.Dir.Write("out.log", "old");
    std::uint64_t reports = 0, lastDone = 0, lastTotal = 0;
    EXPECT_EQ(f.Export().SaveTo(out,
                                [&](std::uint64_t done, std::uint64_t total) {
                                    ++reports;
                                    lastDone = done;
                                    lastTotal = total;
                                    return false;
                                }),
              TExportOutcome::Cancelled);
    EXPECT_EQ(reports, 1u);
    EXPECT_LE(lastDone, lastTotal);
    EXPECT_EQ(lastTotal, 70000u);
    EXPECT_EQ(ReadAll(out), "old");
    EXPECT_EQ(FilesIn(f.Dir), 2u);

    EXPECT_EQ(f.Export().SaveTo(out, [](std::uint64_t, std::uint64_t) { return true; }),
              TExportOutcome::Saved);
    EXPECT_EQ(ReadAll(out), ShortLines(70000));
}

TEST(LineExport, ALineChangedSinceTheLoadStopsTheExport) {
    // A byte changed in place, the file as long as before: whether the run of lines goes from
    // file to file or line by line (fewer than 64 lines, or fewer than 64 KiB), the export
    // says so and saves nothing.
    const struct {
        const char* what;
        int lines;
        std::size_t at;
    } cases[] = {
        {"several blocks, copied as they lie", 1000, 50000},
        {"fewer than 64 lines", 10, 500},
        {"the log's first byte, fewer than 64 lines", 63, 0},
        {"64 lines and more, fewer than 64 KiB", 200, 15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        TLiveFile file(dir, "live.log");
        file.Append(ShortLines(c.lines));
        TLog log(file.Path);
        TFilter filter;
        TLogView view(log, filter);
        view.ShowLog();
        file.Rewrite(c.at, "#");
        const std::string out = dir.File("out.log");
        EXPECT_EQ(TLineExport(log, view.Grid).SaveTo(out), TExportOutcome::LogChanged);
        EXPECT_TRUE(log.FileChanged());
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(FilesIn(dir), 1u);
    }
}

TEST(LineExport, LinesAfterALoneCrGiveExactlyTheRowsBytes) {
    // A line ended by a CR alone is written with CR LF, and the run of lines after it, long
    // enough to be copied as it lies, starts where its own first line starts.
    const std::string lone = "!27.03.2004 10:00:00 0A1F ended by a CR alone\r";
    const struct {
        const char* what;
        int before, lones, after;
    } cases[] = {
        {"lines, a lone CR, a long run", 5, 1, 700},
        {"a lone CR first", 0, 1, 700},
        {"two lone CRs", 3, 2, 700},
        {"a lone CR, then just over 64 KiB", 1, 1, 656},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = ShortLines(c.before), expected = bytes;
        for (int i = 0; i < c.lones; ++i) {
            bytes += lone;
            expected += lone + "\n";
        }
        bytes += ShortLines(c.after);
        expected += ShortLines(c.after);
        TExportFixture f(bytes);
        const std::string out = f.Dir.File("out.log");
        ASSERT_EQ(f.Export().SaveTo(out), TExportOutcome::Saved);
        EXPECT_EQ(ReadAll(out), expected);
    }
}

TEST(LineExport, DefaultPath_PutsTheWordBeforeTheExtension) {
    const struct {
        const char* log;
        const char* offered;
    } cases[] = {
        {"/var/log/Saturday.log", "/var/log/Saturday-выборка.log"},
        {"/var/log/Friday", "/var/log/Friday-выборка"},
        {"/var/log/a.b.log", "/var/log/a.b-выборка.log"},
        {"/var/log/.hidden", "/var/log/.hidden-выборка"},
        {"/var/log.d/plain", "/var/log.d/plain-выборка"},
        {"Lumivarex.log", "Lumivarex-выборка.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLineExport::DefaultPath(c.log), c.offered) << c.log;
}

TEST(LineExport, PastFourGibibytesMarksAndTheExportWorkOnTheLinesBeyond) {
    // A sparse file: a line of 4 GiB of NUL bytes (a hole that costs no disk), then 2000 lines
    // whose offsets need more than 32 bits, enough for a run copied from file to file.
    TTempDir dir;
    const std::string head = "!27.03.2004 10:00:00 0A1F first\r\n";
    const std::string path = dir.Write("big.log", head);
    const off_t hole = (off_t{1} << 32) + 12345;
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size()) + hole), 0);
    std::string tail = "\r\n";
    for (int i = 0; i < 2000; ++i)
        tail += " 27.03.2004 10:00:00 0A1F tail line " + std::to_string(i) + "\r\n";
    dir.Append("big.log", tail);
    TLog log(path);
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    ASSERT_EQ(log.Count(), 2002u);
    ASSERT_GT(log.LineStart(2), std::uint64_t{1} << 32);

    view.Grid.SetSelection(3, 2002); // every tail line
    view.ToggleMarks();
    EXPECT_EQ(view.RecordMarks.Count(), 2000u);
    const std::string out = dir.File("tail.log");
    ASSERT_EQ(TLineExport(log, view.Grid).SaveTo(out), TExportOutcome::Saved);
    EXPECT_EQ(ReadAll(out), tail.substr(2));

    view.ShowMarkedOnly(true);
    EXPECT_EQ(view.Grid.RowCount(), 2001u);
    EXPECT_EQ(view.Grid.Cell(5, 2000), "tail line 1999");
    EXPECT_FALSE(log.FileChanged());
}
