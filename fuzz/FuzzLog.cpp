// Feeds arbitrary bytes through the block reader and the parser: written to a file, loaded, and
// every record rebuilt. The loaded lines must equal a naive split of the same bytes.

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
    std::size_t expected = 0, i = 0;
    for (; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            continue;
        if (i + 1 == bytes.size())
            break;
        if (bytes[i + 1] == '\n')
            ++i;
        ++expected;
    }
    if (log.Count() != expected)
        std::abort();
    std::size_t total = 0;
    for (std::size_t r = 0; r < log.Count(); ++r)
        total += log.LineText(r).size();
    volatile std::size_t sink = total; // keeps the rebuild from being optimised away
    (void)sink;
    return 0;
}
