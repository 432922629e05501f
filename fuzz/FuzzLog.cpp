// Feeds arbitrary bytes through the block reader and the parser: written to a file, loaded, and
// every record rebuilt. The loaded lines must equal a naive split of the same bytes. Seeds in
// corpus/log hold a line far longer than a block, data without any CR, and a CR as the last byte.

#include "NaiveTime.h"
#include "uLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/orv_fuzz_" + std::to_string(getpid()) + ".log";
    // Repeat the input so that block boundaries fall inside it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty())
        while (bytes.size() < 20000)
            bytes += bytes;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    TLog log(path);
    // The naive split: a CR ends a line, an LF right after it belongs to the line end, and a
    // last line whose CR is the last byte (or that has none) is not yet complete.
    // Each record's time is its columns' read naively, or the one before it carried.
    std::size_t record = 0, start = 0;
    std::optional<std::int64_t> time;
    const TTimeIndex& times = log.TimeIndex();
    TTimeCursor cursor;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            continue;
        if (i + 1 == bytes.size())
            break;
        const std::string_view line = std::string_view(bytes).substr(start, i - start);
        if (record >= log.Count() || log.Item(record).Source() != line)
            std::abort();
        if (const auto own = NaiveTime(line))
            time = own;
        if (times.HasTime(record) != time.has_value() ||
            (time && (times.Time(record) != *time || cursor.Time(times, record) != *time)))
            std::abort();
        ++record;
        if (bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (log.Count() != record || log.OutOfMemory)
        std::abort();
    std::size_t total = 0;
    for (std::size_t r = 0; r < log.Count(); ++r)
        total += log.LineText(r).size();
    volatile std::size_t sink = total; // keeps the rebuild from being optimised away
    (void)sink;
    return 0;
}
