// Arbitrary bytes cut into a series of two to four files, each opened by a dated line of its own
// so that the files' order is known from their first lines: loaded as one log on three threads,
// in stretches of a few bytes (seams inside lines, line ends and the files' ends), the records
// must be those of the one file the series reads as.

#include "SeriesLog.h"
#include "Threads.h"
#include "uLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const bool threadsSet = (Threads::SetCount(3), true);
    (void)threadsSet;
    const unsigned files = 2 + data[0] % 3;
    const std::uint64_t stretch = 1 + data[1] % 97;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<std::string> parts, paths;
    for (unsigned k = 0; k < files; ++k) {
        char head[64];
        std::snprintf(head, sizeof head, "+27.03.2004 10:00:%02u 0A1F file\r\n", k);
        const std::size_t from = bytes.size() * k / files, to = bytes.size() * (k + 1) / files;
        parts.push_back(head + bytes.substr(from, to - from));
    }
    const std::string base = "/tmp/orv_fuzz_series_" + std::to_string(getpid()) + "_";
    const auto write = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    for (unsigned k = 0; k < files; ++k) {
        paths.push_back(base + std::to_string(k) + ".log");
        write(paths.back(), parts[k]);
    }
    write(base + "whole.log", TSeriesLog::Joined(parts));

    TLog series, whole;
    series.MinStretchBytes = stretch;
    series.LoadFromFiles(paths);
    whole.LoadFromFile(base + "whole.log");
    if (series.Count() != whole.Count() || series.SeriesFiles().size() != files ||
        series.FileChanged() || series.LineStart(series.Count()) != whole.LineStart(whole.Count()))
        std::abort();
    const TTimeIndex &a = series.TimeIndex(), &b = whole.TimeIndex();
    for (std::size_t i = 0; i < whole.Count(); ++i) {
        if (series.Item(i).Source() != whole.Item(i).Source() ||
            series.LineStart(i) != whole.LineStart(i) || series.Kind(i) != whole.Kind(i) ||
            !(series.Tag(i) == whole.Tag(i)) || series.EndsWithCrLf(i) != whole.EndsWithCrLf(i) ||
            a.HasTime(i) != b.HasTime(i) || (a.HasTime(i) && a.Time(i) != b.Time(i)))
            std::abort();
    }
    if (!(series.CurrentLC == whole.CurrentLC))
        std::abort();
    return 0;
}
