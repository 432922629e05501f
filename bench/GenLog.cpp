// Writes a generated log: orv_genlog PATH SIZE_MB [SEED]

#include "LogGenerator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orv_genlog PATH SIZE_MB [SEED]\n");
        return 2;
    }
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    return TLogGenerator(seed).WriteFile(argv[1], bytes) == 0 ? 1 : 0;
}
