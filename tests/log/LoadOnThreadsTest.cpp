// A plain file loaded by several threads, each reading the lines of its stretches: the index, the
// time index, the launch tags, the fingerprints and what a reload goes on from come out as one
// thread makes them, wherever the seams between stretches fall, whatever the number of threads.

#include "FailingReads.h"
#include "Gzip.h"
#include "TempDir.h"
#include "Threads.h"
#include "uLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

// Gives the threads back to the machine however a test ends.
struct TLoadThreads {
    explicit TLoadThreads(unsigned count) { Threads::SetCount(count); }
    ~TLoadThreads() { Threads::SetCount(std::nullopt); }
};

struct TLoadedRecord {
    std::uint64_t Start;
    std::size_t Length;
    char Kind;
    bool Violation, CrLf;
    std::string Tag, Source;
    bool HasTime;
    TCivilSeconds Time;
    bool operator==(const TLoadedRecord&) const = default;
};

std::vector<TLoadedRecord> LoadedRecords(const TLog& log) {
    std::vector<TLoadedRecord> records;
    const TTimeIndex& times = log.TimeIndex();
    for (std::size_t i = 0; i < log.Count(); ++i)
        records.push_back({log.LineStart(i), log.LineLength(i), log.Kind(i), log.IsViolation(i),
                           log.EndsWithCrLf(i), std::string(log.Tag(i).View()),
                           std::string(log.Item(i, 64).Source()), times.HasTime(i),
                           times.HasTime(i) ? times.Time(i) : 0});
    return records;
}

// The first record where the two differ, told as a person would look for it; then the whole of
// what the loads built, stored alike.
void ExpectSameLoad(const TLog& many, const TLog& one, const std::string& what) {
    ASSERT_EQ(many.Count(), one.Count()) << what;
    const auto a = LoadedRecords(many), b = LoadedRecords(one);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << what << ", record " << i << " at " << b[i].Start << ": ["
                                  << a[i].Source << "] | [" << b[i].Source << "] tags " << a[i].Tag
                                  << " " << b[i].Tag << " length " << a[i].Length << " "
                                  << b[i].Length << " crlf " << a[i].CrLf << b[i].CrLf
                                  << " violation " << a[i].Violation << b[i].Violation << " time "
                                  << a[i].HasTime << b[i].HasTime << " " << a[i].Time << " "
                                  << b[i].Time;
    EXPECT_EQ(many.CurrentLC, one.CurrentLC) << what;
    EXPECT_EQ(many.PrefixEnd(), one.PrefixEnd()) << what;
    EXPECT_EQ(many.LineStart(many.Count()), one.LineStart(one.Count())) << what;
    EXPECT_TRUE(LoadedAlike(many, one)) << what;
    EXPECT_FALSE(many.FileChanged()) << what;
}

// What every load must make the same of: lines of the server's columns with times that stay,
// step or jump, launch lines (their tags changing, repeated, or cut short), lines without a date
// (continuations, placeholders, empty, too short), violations named anywhere, bytes above 0x7F;
// line ends of CR LF, CR alone, CR CR, an LF inside a line or starting one.
struct TLogShape {
    std::size_t Lines = 2000;
    // One line in this many ends otherwise than by CR LF (0: none).
    unsigned OddEnds = 0;
    // One line in this many holds a megabyte or more (0: none).
    unsigned HugeLines = 0;
    // Lines before the first dated one.
    std::size_t UndatedHead = 0;
    // A line of this many bytes in the middle (0: none).
    std::size_t LongLine = 0;
    // Lines of a few bytes at most, or none, instead of the server's.
    bool Tiny = false;
    // How the file ends: "" after a whole line, or these bytes.
    std::string Tail{};
};

std::string RandomShapedLog(std::uint64_t seed, const TLogShape& shape) {
    std::mt19937_64 random(seed);
    const auto below = [&random](std::uint64_t n) { return random() % n; };
    std::string bytes;
    int seconds = 23 * 3600 + 59 * 60;
    for (std::size_t i = 0; i < shape.Lines; ++i) {
        const std::uint64_t kind = below(24);
        seconds += below(4) == 0 ? static_cast<int>(below(3)) : 0;
        if (below(200) == 0)
            seconds += static_cast<int>(below(100000)) - 50000; // back or far ahead
        const int day = 27 + seconds / 86400, s = ((seconds % 86400) + 86400) % 86400;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d.03.2004 %02d:%02d:%02d", day, s / 3600,
                      s / 60 % 60, s % 60);
        if (shape.Tiny) {
            static const char* const tiny[] = {"", "", "x", "."};
            bytes += tiny[below(4)];
        } else if (shape.LongLine != 0 && i == shape.Lines / 2) {
            bytes += std::string(".") + stamp + " 0001 001LNG " + std::string(shape.LongLine, 'z');
        } else if (i < shape.UndatedHead || kind == 0) {
            bytes += "   continued " + std::to_string(i);
        } else if (kind == 1) {
            // an empty line
        } else if (kind == 2) {
            bytes += "+27.03.20"; // too short for a time
        } else if (kind == 3) {
            bytes += std::string("!----------- -------- 0A1F no time");
        } else if (kind == 4 || kind == 5) {
            bytes += std::string(".") + stamp + " 0001 001" + "ABC"[below(3)] + "QZ started";
        } else if (kind == 6) {
            bytes += std::string(".") + stamp + " 00"; // a launch line too short for a tag
        } else if (kind == 7) {
            // A violation named in the message, or in the columns before it (not one).
            bytes += std::string("!") + stamp + (below(2) ? " 0A1F " : " iolation ") +
                     std::string(below(40), 'v') + (below(2) ? "Violation" : "no v-iolation");
        } else if (shape.HugeLines != 0 && below(shape.HugeLines) == 0) {
            bytes += std::string("!") + stamp + " 0A1F ";
            const std::size_t n = (std::size_t{1} << 20) + below(std::size_t{1} << 20);
            for (std::size_t k = 0; k < n; ++k)
                bytes += static_cast<char>(k % 97 == 0 ? '\n' : 'a' + k % 26);
            bytes += "violation";
        } else {
            bytes += "!+-@ ~<>*"[below(9)];
            bytes += stamp;
            bytes += " 0A1F ";
            const std::size_t words = below(12);
            for (std::size_t w = 0; w < words; ++w)
                bytes += below(5) == 0 ? "\xEF\xF0\xE8\xE2\xE5\xF2 " : "word ";
        }
        if (shape.OddEnds != 0 && below(shape.OddEnds) == 0) {
            static const char* const ends[] = {"\r", "\r\r\n", "\n\r\n", "\r\n\n", "\r\r"};
            bytes += ends[below(5)];
        } else {
            bytes += "\r\n";
        }
    }
    return bytes + shape.Tail;
}

struct TLoadCase {
    const char* what;
    std::uint64_t seed;
    TLogShape shape;
    std::vector<std::uint64_t> stretches; // the least stretches tried
};

const TLoadCase LoadCases[] = {
    {"server lines", 1, {}, {1, 37, 4096}},
    {"line ends of every kind", 2, {.OddEnds = 3}, {1, 5, 333}},
    {"no line end at the end", 3, {.OddEnds = 7, .Tail = "+27.03.2004 10:00:00 0A1F cut"}, {1, 64}},
    {"a CR that is the last byte",
     4,
     {.OddEnds = 7, .Tail = "+27.03.2004 10:00:00 0A1F\r"},
     {1, 64}},
    {"a launch line cut at the end", 5, {.Tail = ".27.03.2004 10:00:00 0001 001XYZ"}, {1, 64}},
    {"undated lines first", 6, {.Lines = 600, .UndatedHead = 300}, {1, 7, 1000}},
    {"lines of megabytes",
     7,
     {.Lines = 300, .OddEnds = 5, .HugeLines = 40, .Tail = "!x"},
     {4096, 100000, std::uint64_t{1} << 20}},
    {"a line longer than a record's stride holds",
     9,
     {.Lines = 200, .LongLine = (4u << 20) + 5},
     {65536, std::uint64_t{1} << 20}},
    {"lines of a byte or none, more than a thread's part holds",
     10,
     {.Lines = 150000, .OddEnds = 4, .Tiny = true},
     {130000, 60000}},
    {"smaller than a stretch", 8, {.Lines = 50}, {TLog::DefaultMinStretchBytes}},
};

// Calls `load(many, stretch, what)` with a fresh log for each least stretch of `c` and each
// count of threads, the threads set while it runs.
template <typename Load> void ForEachStretchAndThreads(const TLoadCase& c, Load&& load) {
    for (const std::uint64_t stretch : c.stretches)
        for (const unsigned threads : {2u, 3u, 8u}) {
            const std::string what = std::string(c.what) + ", stretches of " +
                                     std::to_string(stretch) + ", threads " +
                                     std::to_string(threads);
            const TLoadThreads set(threads);
            TLog many;
            many.MinStretchBytes = stretch;
            load(many, stretch, what);
        }
}

} // namespace

TEST(LoadOnThreads, EveryThreadCountAndStretchBuildsWhatOneThreadBuilds) {
    for (const TLoadCase& c : LoadCases) {
        TTempDir dir;
        const std::string bytes = RandomShapedLog(c.seed, c.shape);
        const std::string path = dir.Write("log.log", bytes);
        TLog one;
        {
            const TLoadThreads set(1);
            one.LoadFromFile(path);
        }
        ASSERT_EQ(one.LoadedByThreads(), 1u);
        ASSERT_GT(one.Count(), 0u) << c.what;
        ForEachStretchAndThreads(
            c, [&](TLog& many, std::uint64_t stretch, const std::string& what) {
                many.LoadFromFile(path);
                ExpectSameLoad(many, one, what);
                // Threads read it whenever it has two stretches.
                EXPECT_EQ(many.LoadedByThreads() > 1, bytes.size() / stretch >= 2) << what;
            });
    }
}

TEST(LoadOnThreads, SeamsAtEveryByteOfEveryLineEnd) {
    // Short lines of every end the reader tells apart, the launch tag changing and lines
    // without times among them: with stretches of a few bytes a seam falls on each byte.
    const std::string bytes = std::string(".27.03.2004 10:00:00 0001 001AAA go\r\n") + "\r\n" +
                              "\n+27.03.2004 10:00:01 0A1F lf first\r\n" + "  undated\r" + "\r" +
                              "!27.03.2004 10:00:02 0A1F violation\r\r\n" +
                              ".27.03.2004 10:00:03 0001 001BBB go\r" + "\n\n" + "x\r\n" +
                              ".27.03.2004 10:00:03 0001 001BBB again\r\n" + "\r\r\r\n" +
                              "-27.03.2004 10:00:04 0A1F last\r\n" + "tail";
    TTempDir dir;
    for (const std::string& text : {bytes, bytes.substr(0, bytes.size() - 4),
                                    bytes.substr(0, bytes.size() - 5), bytes + "\r"}) {
        const std::string path = dir.Write("log.log", text);
        TLog one;
        {
            const TLoadThreads set(1);
            one.LoadFromFile(path);
        }
        for (std::uint64_t stretch = 1; stretch <= 9; ++stretch) {
            const TLoadThreads set(stretch % 2 ? 3 : 8);
            TLog many;
            many.MinStretchBytes = stretch;
            many.LoadFromFile(path);
            ExpectSameLoad(many, one, "stretches of " + std::to_string(stretch));
            EXPECT_GT(many.LoadedByThreads(), 1u);
        }
    }
}

TEST(LoadOnThreads, AReloadAfterALoadOnThreadsAppendsAsAfterOneThread) {
    TTempDir dir;
    const std::string bytes = RandomShapedLog(11, {.Lines = 3000, .OddEnds = 9});
    const std::string path = dir.Write("log.log", bytes);
    const std::string onePath = dir.Write("one.log", bytes);
    TLog one, many;
    {
        const TLoadThreads set(1);
        one.LoadFromFile(onePath);
    }
    {
        const TLoadThreads set(3);
        many.MinStretchBytes = 1000;
        many.LoadFromFile(path);
        ASSERT_GT(many.LoadedByThreads(), 1u);
    }
    // What a reload appends is coded from where the load left the index: the codes of the
    // chunks to come are built from the counts the load gathered.
    const TLoadThreads set(1);
    for (std::uint64_t step = 0; step < 5; ++step) {
        const std::string more = RandomShapedLog(100 + step, {.Lines = 3000, .OddEnds = 9})
                                     .substr(0, 20000 + step * 7777);
        dir.Append("log.log", more);
        dir.Append("one.log", more);
        ASSERT_TRUE(many.RefreshFromFile(path));
        ASSERT_TRUE(one.RefreshFromFile(onePath));
        ASSERT_EQ(many.Count(), one.Count());
        EXPECT_TRUE(LoadedRecords(many) == LoadedRecords(one)) << "step " << step;
        EXPECT_EQ(many.CurrentLC, one.CurrentLC) << "step " << step;
    }
}

TEST(LoadOnThreads, AFileThatFailsToBeReadEndsWhereItEndsOnOneThread) {
    TTempDir dir;
    const std::string bytes = RandomShapedLog(12, {.Lines = 4000, .OddEnds = 11});
    const std::string path = dir.Write("log.log", bytes);
    for (const auto kind : {TFailingReads::TKind::Whole, TFailingReads::TKind::AfterTheGoodBytes}) {
        for (const std::uint64_t from : {std::uint64_t{70001}, std::uint64_t{3 * 16384},
                                         static_cast<std::uint64_t>(bytes.size() - 3)}) {
            const std::string what = "failing from " + std::to_string(from) +
                                     (kind == TFailingReads::TKind::Whole ? " whole" : " after");
            const TFailingReads failing(path, from, kind);
            TLog one;
            {
                const TLoadThreads set(1);
                one.LoadFromFile(path);
            }
            ASSERT_LT(one.LineStart(one.Count()), bytes.size()) << what;
            for (const unsigned threads : {2u, 8u}) {
                const TLoadThreads set(threads);
                TLog many;
                many.MinStretchBytes = 5000;
                many.LoadFromFile(path);
                ExpectSameLoad(many, one, what);
            }
        }
    }
}

TEST(LoadOnThreads, ProgressIsToldOnTheLoadingThread) {
    TTempDir dir;
    const std::string path = dir.Write("log.log", RandomShapedLog(13, {.Lines = 5000}));
    const TLoadThreads set(3);
    TLog log;
    log.MinStretchBytes = 4096;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    bool elsewhere = false;
    const std::thread::id loading = std::this_thread::get_id();
    log.OnProgress = [&](std::uint64_t done, std::uint64_t total) {
        elsewhere = elsewhere || std::this_thread::get_id() != loading;
        told.emplace_back(done, total);
    };
    log.LoadFromFile(path);
    ASSERT_GT(log.LoadedByThreads(), 1u);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(told.empty());
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].second, log.LineStart(log.Count()));
        EXPECT_LE(told[i].first, told[i].second);
        if (i > 0) {
            EXPECT_GE(told[i].first, told[i - 1].first);
        }
    }
}

namespace {

// What a log of several files holds of each: where its records begin and what it was when read.
std::vector<std::string> FilesOf(const TLog& log) {
    std::vector<std::string> files;
    for (const TLog::TSeriesFile& file : log.SeriesFiles())
        files.push_back(file.Path + " from " + std::to_string(file.FirstRecord) + ", " +
                        std::to_string(file.Size) + " bytes, inode " + std::to_string(file.Inode));
    return files;
}

} // namespace

TEST(LoadOnThreads, TheFilesOfASeriesAreReadOnEveryThreadAsOneThreadJoinsThem) {
    // Each shape cut into files at random bytes: a file may end inside a line (its last line
    // then ends with it), inside a line end, or inside a line of megabytes.
    for (const TLoadCase& c : LoadCases) {
        if (c.shape.Tiny)
            continue; // no dated line: the files' order is known only once they are read
        std::mt19937_64 random(c.seed);
        const std::string bytes = RandomShapedLog(c.seed, c.shape);
        TTempDir dir;
        // Each file with a dated line in its first megabyte, so that their order is known before
        // they are read.
        std::vector<std::string> paths;
        for (bool ordered = false; !ordered;) {
            std::vector<std::uint64_t> cuts{0, bytes.size()};
            for (std::size_t k = 1 + random() % 3; k > 0; --k)
                cuts.push_back(random() % bytes.size());
            std::sort(cuts.begin(), cuts.end());
            paths.clear();
            ordered = true;
            for (std::size_t k = 1; k < cuts.size(); ++k) {
                paths.push_back(dir.Write("f" + std::to_string(k) + ".log",
                                          bytes.substr(cuts[k - 1], cuts[k] - cuts[k - 1])));
                const TLog alone(paths.back());
                const TTimeIndex& times = alone.TimeIndex();
                ordered = ordered && times.HasAnyTime() &&
                          alone.LineStart(times.FirstTimed() + 1) < (1u << 20);
            }
        }
        TLog one;
        {
            const TLoadThreads set(1);
            one.LoadFromFiles(paths);
        }
        ForEachStretchAndThreads(c, [&](TLog& many, std::uint64_t, const std::string& what) {
            many.LoadFromFiles(paths);
            ExpectSameLoad(many, one, what);
            EXPECT_EQ(FilesOf(many), FilesOf(one)) << what;
            EXPECT_EQ(many.FileName, one.FileName) << what;
        });
        // The last file grows, and a reload reads on from it as after one thread.
        TLog many;
        {
            const TLoadThreads set(3);
            many.MinStretchBytes = c.stretches.front();
            many.LoadFromFiles(paths);
            EXPECT_GT(many.LoadedByThreads(), 1u) << c.what;
        }
        // The log's last file is the one with the latest first time.
        const std::string last = std::filesystem::path(one.FileName).filename().string();
        dir.Append(last, "0A1F grown\r\n+27.03.2004 10:00:00 0A1F more\r\n");
        EXPECT_TRUE(many.RefreshFromFiles(paths)) << c.what;
        EXPECT_TRUE(one.RefreshFromFiles(paths)) << c.what;
        ExpectSameLoad(many, one, std::string(c.what) + ", grown");
        EXPECT_EQ(FilesOf(many), FilesOf(one)) << c.what;
    }
}

TEST(LoadOnThreads, AFileOfASeriesThatCannotBeReadByThreadsIsReadAsOnOneThread) {
    // A compressed file among plain ones, and a file whose first megabyte holds no dated line,
    // are read apart and joined: the log is the same.
    TTempDir dir;
    const std::string a = RandomShapedLog(14, {.Lines = 1500, .OddEnds = 5});
    const std::string b = RandomShapedLog(15, {.Lines = 1500, .Tail = "+cut"});
    const std::string undated = std::string(3u << 19, 'u') + "\r\n" + a;
    for (const auto& files : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"a.log", a}, {"b.log.gz", GzipBytes(b)}}, {{"a.log", undated}, {"b.log", b}}}) {
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : files)
            paths.push_back(dir.Write(name, bytes));
        TLog one, many;
        {
            const TLoadThreads set(1);
            one.LoadFromFiles(paths);
        }
        const TLoadThreads set(8);
        many.MinStretchBytes = 999;
        many.LoadFromFiles(paths);
        ASSERT_EQ(many.SeriesFiles().size(), 2u);
        EXPECT_TRUE(LoadedRecords(many) == LoadedRecords(one)) << paths.back();
        EXPECT_EQ(FilesOf(many), FilesOf(one)) << paths.back();
        EXPECT_EQ(many.CurrentLC, one.CurrentLC);
        EXPECT_EQ(many.TimeIndex(), one.TimeIndex());
    }
}

TEST(LoadOnThreads, ACompressedLogIsDecompressedByOneThread) {
    // Its restart points are found front to back: the threads, which read a file where it lies,
    // would read the compressed bytes as lines.
    TTempDir dir;
    const std::string bytes = RandomShapedLog(16, {.Lines = 3000, .OddEnds = 5});
    const std::string path = dir.Write("log.log.gz", GzipBytes(bytes));
    const std::string plain = dir.Write("log.log", bytes);
    const TLoadThreads set(8);
    TLog packed, one;
    packed.MinStretchBytes = one.MinStretchBytes = 1000;
    packed.LoadFromFile(path);
    EXPECT_EQ(packed.LoadedByThreads(), 1u);
    {
        const TLoadThreads alone(1);
        one.LoadFromFile(plain);
    }
    EXPECT_TRUE(LoadedRecords(packed) == LoadedRecords(one));
    EXPECT_EQ(packed.TimeIndex(), one.TimeIndex());
}

namespace {

// Makes the reads of one file give its bytes as they were until `flip` reads have been made,
// and the rewritten bytes after: a file rewritten in place while the threads read it.
class TRewrittenWhileRead {
public:
    TRewrittenWhileRead(const std::string& path, std::string before, std::string after, int flip) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        Device = info.st_dev;
        Inode = info.st_ino;
        Before = std::move(before);
        After = std::move(after);
        Flip = flip;
        Reads = 0;
        ReadAtPread = &Read;
    }
    ~TRewrittenWhileRead() { ReadAtPread = ::pread; }
    TRewrittenWhileRead(const TRewrittenWhileRead&) = delete;
    TRewrittenWhileRead& operator=(const TRewrittenWhileRead&) = delete;

private:
    static ssize_t Read(int fd, void* out, std::size_t length, off_t offset) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_dev != Device || info.st_ino != Inode)
            return ::pread(fd, out, length, offset);
        const std::string& bytes = Reads.fetch_add(1) < Flip ? Before : After;
        const auto at = static_cast<std::size_t>(offset);
        const std::size_t n = at < bytes.size() ? std::min(length, bytes.size() - at) : 0;
        std::memcpy(out, bytes.data() + at, n);
        return static_cast<ssize_t>(n);
    }

    static inline dev_t Device = 0;
    static inline ino_t Inode = 0;
    static inline std::string Before, After;
    static inline int Flip = 0;
    static inline std::atomic<int> Reads{0};
};

} // namespace

TEST(LoadOnThreads, AFileRewrittenUnderTheThreadsShowsOnlyLinesAsAReadSawThem) {
    // The line ends move by a byte: a line the load took from the bytes before, read back from
    // the bytes after, would come out with a CR inside or none at its end.
    TTempDir dir;
    const std::string before = RandomShapedLog(17, {.Lines = 6000, .OddEnds = 9});
    std::string after = before;
    for (std::size_t at = 0; (at = after.find("\r\n", at)) != std::string::npos; at += 2) {
        after[at] = '\n';
        after[at + 1] = '\r';
    }
    const std::string path = dir.Write("log.log", before);
    for (const int flip : {2, 5, 9, 17, 33, 65}) {
        const TLoadThreads set(3);
        TLog log;
        log.MinStretchBytes = 7000;
        {
            const TRewrittenWhileRead rewritten(path, before, after, flip);
            log.LoadFromFile(path);
            ASSERT_GT(log.LoadedByThreads(), 1u);
            std::string line;
            for (std::size_t i = 0; i < log.Count(); ++i) {
                const std::size_t length = log.LineLength(i);
                line.assign(length + 1, '\0');
                if (!log.ReadText(log.LineStart(i), length + 1, line.data()))
                    continue; // told as changed: nothing shown
                ASSERT_EQ(line.find('\r'), length) << "flip " << flip << ", record " << i;
            }
        }
    }
    // The first file of a series rewritten under the threads: the next file is read whole all
    // the same, at its place after what was kept of the first.
    const std::string next = RandomShapedLog(18, {.Lines = 3000, .OddEnds = 9});
    const std::string later = dir.Write("later.log", "+28.03.2004 00:00:00 0A1F later\r\n" + next);
    const TLog alone(later);
    for (const int flip : {2, 9, 33}) {
        const TLoadThreads set(3);
        TLog log;
        log.MinStretchBytes = 7000;
        {
            const TRewrittenWhileRead rewritten(path, before, after, flip);
            log.LoadFromFiles({path, later});
        }
        const std::string what = "flip " + std::to_string(flip);
        ASSERT_EQ(log.SeriesFiles().size(), 2u) << what;
        EXPECT_LE(log.SeriesFiles()[0].Size, before.size()) << what;
        const std::size_t first = log.SeriesFiles()[1].FirstRecord;
        ASSERT_EQ(log.Count() - first, alone.Count()) << what;
        for (std::size_t i = 0; i < alone.Count(); ++i)
            ASSERT_EQ(log.LineText(first + i), alone.LineText(i)) << what << ", record " << i;
    }
}
