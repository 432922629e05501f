// Writes a generated log: orv_genlog PATH SIZE_MB [SEED] [--short-lines]

#include "LogGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the arguments into a seeded generator and a byte count of SIZE_MB times 2^20; the flag
// counts only as the last argument and is dropped first, so `PATH 5 --short-lines` still gets seed
// 1.
int main(int argc, char** argv) {
    const bool shortLines = argc > 3 && !std::strcmp(argv[argc - 1], "--short-lines");
    if (shortLines)
        --argc;
    if (argc < 3) {
        std::fprintf(stderr, "usage: orv_genlog PATH SIZE_MB [SEED] [--short-lines]\n");
        return 2;
    }
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    TLogGenerator generator(seed);
    generator.ShortLines = shortLines;
    return generator.WriteFile(argv[1], bytes) == 0 ? 1 : 0;
}
