// The benchmark program: generates (or takes) a log and prints one figure per line as
// "name: value". Usage: orv_bench [--size-mb N] [--file PATH] [--seed N] [--rounds N]

#include "LogGenerator.h"
#include "uLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

double CurrentRssBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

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

void Print(const char* name, double value) {
    std::printf("%s: %.3f\n", name, value);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMb = 1024;
    std::uint64_t seed = 1;
    int rounds = 3;
    std::string file;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mb"))
            sizeMb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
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
    double floorBest = 1e9, loadBest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (CountCrBytes(file) != crs)
            std::fprintf(stderr, "the file changed while measuring\n");
        floorBest = std::min(floorBest, Seconds(start));
        start = std::chrono::steady_clock::now();
        log.LoadFromFile(file);
        loadBest = std::min(loadBest, Seconds(start));
    }
    struct stat info {};
    stat(file.c_str(), &info);
    const double fileBytes = static_cast<double>(info.st_size);

    Print("file_mb", fileBytes / 1048576.0);
    Print("records", static_cast<double>(log.Count()));
    Print("floor_cr_count_s", floorBest);
    Print("load_s", loadBest);
    Print("load_mb_per_s", fileBytes / 1048576.0 / loadBest);
    Print("load_lines_per_s", static_cast<double>(log.Count()) / loadBest);
    Print("load_to_floor_ratio", loadBest / floorBest);
    Print("peak_rss_to_file_ratio", PeakRssBytes() / fileBytes);
    Print("rss_after_load_to_file_ratio", CurrentRssBytes() / fileBytes);

    if (generated)
        unlink(file.c_str());
    return 0;
}
