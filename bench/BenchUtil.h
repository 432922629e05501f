#pragma once
// What both benchmark programs measure with: wall time, the process's CPU time, resident memory,
// and the figure format.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The processor time this thread has used: a figure a busy machine does not inflate.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time the whole process has used, for steps whose work the window may hand to
// another thread.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least wall time and the least CPU time of several rounds of one step.
struct TBestTimes {
    double Wall = 1e9, Cpu = 1e9;
    template <typename F> void Round(F step) {
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        step();
        Wall = std::min(Wall, Seconds(start));
        Cpu = std::min(Cpu, CpuSeconds() - cpu);
    }
};

inline double CurrentRssBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The most this process has had resident so far.
inline double PeakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// One figure per line as "name: value".
inline void Print(const char* name, double value) {
    std::printf("%s: %.3f\n", name, value);
}

// Wall time of `LC_ALL=C grep -c -i <mode> pattern file` (mode "-F" or "-P"; with `invert`,
// -v: the lines that do not match); `count` gets the lines it counted. Its output goes to a pipe:
// grep given /dev/null stops at the first line it would count, and would time nothing.
inline double GrepCountSeconds(const char* mode, const std::string& pattern,
                               const std::string& file, std::uint64_t& count, bool invert = false) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("LC_ALL", "C", 1);
        if (invert)
            execlp("grep", "grep", "-v", "-c", "-i", mode, pattern.c_str(), file.c_str(), nullptr);
        else
            execlp("grep", "grep", "-c", "-i", mode, pattern.c_str(), file.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    char text[64] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = Seconds(start);
    count = n > 0 ? std::strtoull(text, nullptr, 10) : 0;
    return seconds;
}
