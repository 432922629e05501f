#pragma once
// Deterministic generator of mail-server logs for tests and benchmarks: every kind character,
// launch lines with their tags in columns 30-32, Windows-1251 Cyrillic messages, violations,
// dashed dates and lines from empty to 64 KiB. The same seed always gives the same bytes.

#include <cstdint>
#include <string>

class TLogGenerator {
public:
    explicit TLogGenerator(std::uint64_t seed) : State(seed) {}

    // Lines of the fixed columns and at most a word of message (2 to 36 bytes), as a busy server
    // that logs little per event writes them.
    bool ShortLines = false;

    // The next line, with its CR LF.
    std::string NextLine();

    // Writes lines to `path` until at least `bytes` bytes are written; returns the size written,
    // or 0 when the file cannot be written.
    std::uint64_t WriteFile(const std::string& path, std::uint64_t bytes);

private:
    std::uint64_t Next();
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
    std::string Message(char kind);

    std::uint64_t State;
    std::uint64_t LineNumber = 0;
    int Launch = 0;
};
