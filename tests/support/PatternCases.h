#pragma once
// The cases of tests/util/PatternCases.txt: a pattern, a log line and whether the text filter
// passes the line. PatternReference.py holds every expectation against Python's re.

#include "Cp1251.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

struct TPatternCase {
    int Number = 0; // its line in the table
    bool Expected = false;
    std::string Pattern; // Windows-1251
    std::string Line;    // Windows-1251, without its line end
};

// \xHH is a byte, \\ a backslash, \{N} repeats what follows N times; the rest is UTF-8 text.
inline std::string PatternCaseLine(const std::string& text) {
    std::string out;
    std::size_t repeat = 1;
    for (std::size_t i = 0; i < text.size();) {
        std::string piece;
        if (text.compare(i, 2, "\\{") == 0) {
            const std::size_t close = text.find('}', i);
            repeat = std::stoul(text.substr(i + 2, close - i - 2));
            i = close + 1;
            continue;
        }
        if (text.compare(i, 2, "\\x") == 0) {
            piece.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 4;
        } else if (text.compare(i, 2, "\\\\") == 0) {
            piece = "\\";
            i += 2;
        } else {
            std::size_t length = 1;
            while (i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
            piece = Cp1251::FromUtf8(text.substr(i, length));
            i += length;
        }
        for (; repeat > 0; --repeat)
            out += piece;
        repeat = 1;
    }
    return out;
}

inline std::vector<TPatternCase> PatternCases() {
    std::ifstream table(ORV_PATTERN_CASES);
    if (!table)
        throw std::runtime_error("no " ORV_PATTERN_CASES);
    std::vector<TPatternCase> cases;
    std::string raw;
    for (int number = 1; std::getline(table, raw); ++number) {
        if (raw.empty() || raw[0] == '#')
            continue;
        const std::size_t tab1 = raw.find('\t'), tab2 = raw.find('\t', tab1 + 1);
        cases.push_back({number, raw.substr(0, tab1) == "1",
                         Cp1251::FromUtf8(raw.substr(tab1 + 1, tab2 - tab1 - 1)),
                         PatternCaseLine(raw.substr(tab2 + 1))});
    }
    return cases;
}
