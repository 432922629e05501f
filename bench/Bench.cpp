// The benchmark program: generates (or takes) a log and prints one figure per line as
// "name: value". Usage: orv_bench [--size-mb N] [--file PATH] [--seed N] [--rounds N]
// [--threads N] (the passes' threads; the machine's cores without it) [--load-only 1] (the load's
// figures alone)

#include "BenchUtil.h"
#include "Filter.h"
#include "GzIndex.h"
#include "LogGenerator.h"
#include "ParallelFilter.h"
#include "Threads.h"
#include "uLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Counts allocations so that the benchmark can show a pass allocates nothing per record.
std::atomic<std::uint64_t> Allocations{0};
void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The floor: read the file in the reader's block size and count its CR bytes, nothing else.
std::uint64_t CountCrBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    static char buffer[16384];
    std::uint64_t count = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        count += static_cast<std::uint64_t>(std::count(buffer, buffer + n, '\r'));
    close(fd);
    return count;
}

// Wall time of `LC_ALL=C grep -c -i -F needle file`, the reference for the text filter.
double GrepSeconds(const std::string& needle, const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("LC_ALL", "C", 1);
        execlp("grep", "grep", "-c", "-i", "-F", needle.c_str(), file.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return Seconds(start);
}

// Wall time of `wc -l file`: the floor of a tool that reads every byte of a log for its lines.
double WcSeconds(const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("LC_ALL", "C", 1);
        execlp("wc", "wc", "-l", file.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return Seconds(start);
}

// Runs `pass` `rounds` times and returns the best time; `result` gets the last pass's result.
template <typename F> double Best(int rounds, F pass, std::uint64_t& result) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        result = pass();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// As a rebuild decides them: from the index first, the line read back only when needed, over
// the threads where the rebuild splits it.
std::uint64_t CountPassing(const TLog& log, const TFilter& filter) {
    if (Threads::Count() > 1 && FilterSuitsThreads(filter) &&
        log.Count() >= 2 * MinStretchRecords) {
        // As the window's rebuild decides them: a slice at a time, the parts' vectors reused.
        std::vector<std::vector<std::size_t>> found;
        std::uint64_t n = 0;
        for (std::size_t from = 0; from < log.Count(); from += RebuildSliceRecords) {
            FilterOnThreads(log, filter, from, std::min(log.Count(), from + RebuildSliceRecords),
                            Threads::Count(), nullptr, found);
            for (const auto& part : found)
                n += part.size();
        }
        return n;
    }
    TLogCursor cursor(log);
    std::uint64_t n = 0;
    filter.ForEachMatch(log, 0, log.Count(), cursor, [&n](std::size_t) { ++n; });
    return n;
}

void FilterFigures(const TLog& log, const std::string& file, int rounds) {
    TFilter kindOnly;
    kindOnly.SetFilterChars("!");
    std::uint64_t passed = 0;
    const double kindSeconds = Best(
        rounds, [&] { return CountPassing(log, kindOnly); }, passed);
    Print("filter_kind_records_per_s", static_cast<double>(log.Count()) / kindSeconds);
    double kindCpu = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double start = ThreadCpuSeconds();
        CountPassing(log, kindOnly);
        kindCpu = std::min(kindCpu, ThreadCpuSeconds() - start);
    }
    Print("filter_kind_records_per_cpu_s", static_cast<double>(log.Count()) / kindCpu);

    const std::string needle = "qzqzxq"; // never generated
    TFilter textOnly;
    textOnly.SetFilterText(needle);
    double textBytes = 0;
    for (std::size_t i = 0; i < log.Count(); ++i)
        textBytes +=
            static_cast<double>(log.LineLength(i) - std::min(log.LineLength(i), MessageColumn));
    const std::uint64_t allocationsBefore = Allocations;
    const double textSeconds = Best(
        rounds, [&] { return CountPassing(log, textOnly); }, passed);
    const std::uint64_t allocations = Allocations - allocationsBefore;
    double grepBest = 1e9;
    for (int round = 0; round < rounds; ++round)
        grepBest = std::min(grepBest, GrepSeconds(needle, file));
    Print("filter_text_matches", static_cast<double>(passed));
    Print("filter_text_s", textSeconds);
    Print("filter_text_message_mb_per_s", textBytes / 1048576.0 / textSeconds);
    Print("filter_text_allocations", static_cast<double>(allocations));
    Print("grep_ci_s", grepBest);
    Print("filter_text_to_grep_ratio", textSeconds / grepBest);
}

// The text filter as a pattern against `grep -P` with the same pattern, page cache warm: for each
// kind of pattern one that matches nothing and one that matches some lines; the figure of a kind
// is the worse of its two ratios.
void RegexFilterFigures(const TLog& log, const std::string& file, int rounds) {
    const struct {
        const char* kind;
        const char* none;
        const char* some;
    } kinds[] = {
        {"literal", "relay.*qzqzxq", "relay.*denied"},
        {"class", "\\d+\\.\\d+\\.\\d+\\.\\d+\\.\\d+", "\\d+\\.\\d+\\.\\d+\\.\\d+"},
        {"alternation", "qzqzxq|zqxzqy|xqzyqz", "smtp|pop3|dns"},
    };
    for (const auto& k : kinds) {
        double worst = 0;
        for (const auto& [which, pattern] :
             {std::pair{"none", k.none}, std::pair{"some", k.some}}) {
            TFilter filter;
            filter.SetFilterTextRegex(true);
            filter.SetFilterText(pattern);
            std::uint64_t passed = 0, counted = 0;
            const double seconds = Best(
                rounds, [&] { return CountPassing(log, filter); }, passed);
            double grep = 1e9;
            for (int round = 0; round < rounds; ++round)
                grep = std::min(grep, GrepCountSeconds("-P", pattern, file, counted));
            const std::string name = std::string("filter_regex_") + k.kind + "_" + which;
            Print((name + "_matches").c_str(), static_cast<double>(passed));
            Print((name + "_grep_matches").c_str(), static_cast<double>(counted));
            Print((name + "_s").c_str(), seconds);
            Print((name + "_grep_s").c_str(), grep);
            Print((name + "_to_grep_ratio").c_str(), seconds / grep);
            Print((name + "_undecided").c_str(),
                  static_cast<double>(filter.TextMatcher().Undecided()));
            worst = std::max(worst, seconds / grep);
        }
        Print((std::string("filter_regex_") + k.kind + "_to_grep_ratio").c_str(), worst);
    }
}

// The time index: its size, and the time-range filter over every record, decided from it.
void TimeFigures(const TLog& log, int rounds) {
    const TTimeIndex& times = log.TimeIndex();
    Print("time_index_bytes_per_record",
          static_cast<double>(times.Bytes()) / static_cast<double>(log.Count()));
    if (!times.HasAnyTime())
        return;
    // The middle half of the log's span.
    const TCivilSeconds quarter = (times.MaxTime() - times.MinTime()) / 4;
    TFilter range;
    range.Time.From = times.MinTime() + quarter;
    range.Time.To = times.MaxTime() - quarter;
    std::uint64_t passed = 0;
    TBestTimes best;
    for (int round = 0; round < rounds; ++round)
        best.Round([&] { passed = CountPassing(log, range); });
    Print("filter_time_range_matches", static_cast<double>(passed));
    Print("filter_time_range_records_per_s", static_cast<double>(log.Count()) / best.Wall);
    Print("filter_time_range_cpu_records_per_s", static_cast<double>(log.Count()) / best.Cpu);
}

// A week of day files (`days` files of about `dayMb` each, one generated log cut at line ends;
// or `file`, when given, cut so into `days` files) loaded as a series, against the one file they
// were cut from, in the same run.
int SeriesFigures(std::uint64_t seed, std::uint64_t days, std::uint64_t dayMb, int rounds,
                  const std::string& file) {
    const std::string base = "/tmp/orv_bench_series_" + std::to_string(getpid());
    const std::string whole = file.empty() ? base + ".log" : file;
    if (file.empty() && TLogGenerator(seed).WriteFile(whole, days * dayMb << 20) == 0) {
        std::fprintf(stderr, "cannot write %s\n", whole.c_str());
        return 1;
    }
    std::vector<std::string> paths;
    {
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t from = 0;
        for (std::uint64_t day = 0; day < days; ++day) {
            std::size_t to = bytes.size();
            if (day + 1 < days) {
                to = bytes.find("\r\n", (day + 1) * bytes.size() / days);
                to = to == std::string::npos ? bytes.size() : to + 2;
            }
            char name[32];
            std::snprintf(name, sizeof name, "_%02d.log", static_cast<int>(day));
            paths.push_back(base + name);
            std::ofstream(paths.back(), std::ios::binary)
                .write(bytes.data() + from, static_cast<std::streamsize>(to - from));
            from = to;
        }
    }
    CountCrBytes(whole); // into the page cache, as the files are
    for (const auto& path : paths)
        CountCrBytes(path);
    TLog single(""), series("");
    double singleBest = 1e9, seriesBest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        single.LoadFromFile(whole);
        singleBest = std::min(singleBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        series.LoadFromFiles(paths);
        seriesBest = std::min(seriesBest, Seconds(start));
    }
    if (series.Count() != single.Count())
        std::fprintf(stderr, "the series holds %zu records, the file %zu\n", series.Count(),
                     single.Count());
    Print("series_files", static_cast<double>(days));
    Print("series_file_mb", static_cast<double>(std::filesystem::file_size(whole) >> 20) /
                                static_cast<double>(days));
    Print("series_records", static_cast<double>(single.Count()));
    Print("series_threads", static_cast<double>(std::thread::hardware_concurrency()));
    Print("series_single_load_s", singleBest);
    Print("series_load_s", seriesBest);
    Print("series_load_to_single_ratio", seriesBest / singleBest);
    const auto perRecord = [](const TLog& log) {
        return static_cast<double>(log.IndexBytes()) / static_cast<double>(log.Count());
    };
    Print("series_index_bytes_per_record_extra", perRecord(series) - perRecord(single));
    if (file.empty())
        unlink(whole.c_str());
    for (const auto& path : paths)
        unlink(path.c_str());
    return 0;
}

// Wall time of a shell command's run, its output read into `output`.
double ShellSeconds(const std::string& command, std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    output.clear();
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char text[256];
        for (std::size_t n; (n = std::fread(text, 1, sizeof text, pipe)) > 0;)
            output.append(text, n);
        pclose(pipe);
    }
    return Seconds(start);
}

// The log compressed by gzip, read in place: its load against `gzip -dc | wc -l`, the memory of
// its restart points, a screen of rows read after random jumps, and the text filter against
// `gzip -dc | grep -c -i -F`.
void GzFigures(const std::string& file, int rounds) {
    const std::string gz = file + ".gz";
    std::string output;
    ShellSeconds("gzip -6 -c '" + file + "' > '" + gz + "'", output);
    struct stat info {};
    if (stat(gz.c_str(), &info) != 0 || info.st_size == 0) {
        std::fprintf(stderr, "cannot write %s\n", gz.c_str());
        return;
    }
    TLog log("");
    double load = 1e9, wc = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        log.LoadFromFile(gz);
        load = std::min(load, Seconds(start));
        wc = std::min(wc, ShellSeconds("gzip -dc '" + gz + "' | wc -l", output));
    }
    Print("gz_file_mb", static_cast<double>(info.st_size) / 1048576.0);
    Print("gz_records", static_cast<double>(log.Count()));
    Print("gz_load_s", load);
    Print("gzip_wc_s", wc);
    Print("gz_load_to_gzip_wc_ratio", load / wc);

    TGzIndex index(open(gz.c_str(), O_RDONLY | O_CLOEXEC));
    index.Scan([](const char*, std::size_t) {});
    Print("gz_restart_points", static_cast<double>(index.RestartCount()));
    Print("gz_restart_bytes_to_size_ratio",
          static_cast<double>(index.RestartBytes()) / static_cast<double>(index.Size()));

    // A screen of rows: the text of each cell of 60 rows from a random one on, as a paint after
    // a jump reads it (the widget's drawing itself is not part of it).
    constexpr int Jumps = 50;
    constexpr std::size_t ScreenRows = 60;
    std::mt19937_64 random(3);
    double worst = 0;
    std::string text;
    for (int jump = 0; jump < Jumps && log.Count() > 0; ++jump) {
        const std::size_t first = random() % log.Count();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = first; i < std::min(first + ScreenRows, log.Count()); ++i) {
            text.clear();
            log.AppendLineText(i, text, 400);
        }
        worst = std::max(worst, Seconds(start) * 1000);
    }
    Print("gz_paint_after_random_jump_worst_ms", worst);
    Print("gz_paint_jumps", log.Count() > 0 ? Jumps : 0);
    Print("gz_paint_rows_per_jump", static_cast<double>(std::min(ScreenRows, log.Count())));

    const std::string needle = "qzqzxq"; // never generated
    TFilter textOnly;
    textOnly.SetFilterText(needle);
    std::uint64_t passed = 0;
    const double filter = Best(
        rounds, [&] { return CountPassing(log, textOnly); }, passed);
    double zgrep = 1e9;
    for (int round = 0; round < rounds; ++round)
        zgrep =
            std::min(zgrep, ShellSeconds("gzip -dc '" + gz + "' | LC_ALL=C grep -c -i -F " + needle,
                                         output));
    Print("gz_filter_text_s", filter);
    Print("gz_zgrep_s", zgrep);
    Print("gz_filter_text_to_zgrep_ratio", filter / zgrep);
    unlink(gz.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMb = 1024;
    std::uint64_t seed = 1;
    int rounds = 3;
    std::string file;
    std::uint64_t seriesDayMb = 0; // a week of day files of this size instead
    bool loadOnly = false;
    std::optional<unsigned> threadsSet;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mb"))
            sizeMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--series-day-mb"))
            seriesDayMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--threads"))
            Threads::SetCount(threadsSet = Threads::Parse(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--load-only"))
            loadOnly = std::strcmp(argv[i + 1], "0") != 0;
    }
    if (seriesDayMb > 0)
        return SeriesFigures(seed, 7, seriesDayMb, rounds, file);
    bool generated = false;
    if (file.empty()) {
        file = "/tmp/orv_bench_" + std::to_string(getpid()) + ".log";
        if (TLogGenerator(seed).WriteFile(file, sizeMb << 20) == 0) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        generated = true;
    }

    const std::uint64_t crs = CountCrBytes(file); // warms the page cache
    TLog log("");
    double floorBest = 1e9, loadBest = 1e9, loadCpuBest = 1e9, firstLoad = 0;
    double oneBest = 1e9, wcBest = 1e9;
    unsigned loadThreads = 1;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (CountCrBytes(file) != crs)
            std::fprintf(stderr, "the file changed while measuring\n");
        floorBest = std::min(floorBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds();
        log.LoadFromFile(file);
        const double seconds = Seconds(start);
        loadCpuBest = std::min(loadCpuBest, CpuSeconds() - cpu);
        loadThreads = log.LoadedByThreads();
        if (round == 0)
            firstLoad = seconds; // into fresh memory: every page is touched for the first time
        loadBest = std::min(loadBest, seconds);
        // The same load on one thread, and `wc -l`, in the same round: a busy machine weighs on
        // all three alike.
        Threads::SetCount(1);
        start = std::chrono::steady_clock::now();
        log.LoadFromFile(file);
        oneBest = std::min(oneBest, Seconds(start));
        Threads::SetCount(threadsSet);
        wcBest = std::min(wcBest, WcSeconds(file));
    }
    struct stat info {};
    stat(file.c_str(), &info);
    const double fileBytes = static_cast<double>(info.st_size);

    Print("threads", static_cast<double>(Threads::Count()));
    Print("file_mb", fileBytes / 1048576.0);
    Print("records", static_cast<double>(log.Count()));
    Print("floor_cr_count_s", floorBest);
    Print("first_load_s", firstLoad);
    Print("load_s", loadBest);
    Print("load_cpu_s", loadCpuBest);
    Print("load_mb_per_s", fileBytes / 1048576.0 / loadBest);
    Print("load_lines_per_s", static_cast<double>(log.Count()) / loadBest);
    Print("load_to_floor_ratio", loadBest / floorBest);
    Print("load_threads", static_cast<double>(loadThreads));
    Print("load_one_thread_s", oneBest);
    Print("load_threads_to_one_ratio", loadBest / oneBest);
    Print("wc_l_s", wcBest);
    Print("load_to_wc_ratio", loadBest / wcBest);
    Print("peak_rss_to_file_ratio", PeakRssBytes() / fileBytes);
    Print("rss_after_load_to_file_ratio", CurrentRssBytes() / fileBytes);
    Print("index_bytes_per_record",
          static_cast<double>(log.IndexBytes()) / static_cast<double>(log.Count()));

    if (loadOnly) {
        if (generated)
            unlink(file.c_str());
        return 0;
    }
    FilterFigures(log, file, rounds);
    RegexFilterFigures(log, file, rounds);
    TimeFigures(log, rounds);
    log.Release();
    GzFigures(file, rounds);

    if (generated)
        unlink(file.c_str());
    return 0;
}
