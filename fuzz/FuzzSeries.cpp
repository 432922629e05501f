// Arbitrary bytes cut into a series of two to four files, each opened by a dated line of its own
// so that the files' order is known from their first lines: loaded as one log on three threads,
// in stretches of a few bytes (seams inside lines, line ends and the files' ends), the records
// must be those of the one file the series reads as.

#include "SeriesLog.h"
#include "TempDir.h"
#include "Threads.h"
#include "uLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    const TTempDir dir;
    for (unsigned k = 0; k < files; ++k)
        paths.push_back(dir.Write("f" + std::to_string(k) + ".log", parts[k]));
    const std::string joined = TSeriesLog::Joined(parts);
    const std::string wholePath = dir.Write("whole.log", joined);

    TLog series, whole;
    series.MinStretchBytes = stretch;
    series.LoadFromFiles(paths);
    whole.LoadFromFile(wholePath);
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
    // Each file's records begin where its bytes do among the one file's, and its entry names it
    // as it was read.
    std::uint64_t offset = 0;
    for (unsigned k = 0; k < files; ++k) {
        const TLog::TSeriesFile& file = series.SeriesFiles()[k];
        std::size_t first = 0;
        while (first < whole.Count() && whole.LineStart(first) < offset)
            ++first;
        if (file.Path != paths[k] || file.FirstRecord != first || file.Size != parts[k].size() ||
            (first < series.Count() && series.FileOf(first) != k) ||
            (first > 0 && series.FileOf(first - 1) >= k))
            std::abort();
        offset += parts[k].size();
        if (k + 1 < files && !parts[k].ends_with('\r') && !parts[k].ends_with("\r\n"))
            ++offset; // the CR the one file has where the file lacks it
    }
    return 0;
}
