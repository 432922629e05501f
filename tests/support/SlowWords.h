#pragma once
// A log of short lines of words on which a pattern like (\w+\s?)*$ backtracks to the engine's
// limit on every line: the first rows built with it from the settings would take minutes.

#include <string>

inline std::string SlowWordLines(int count) {
    std::string lines;
    const char* words[] = {"alpha", "beta", "gamma", "delta", "relay", "server"};
    for (int i = 0; i < count; ++i) {
        lines += " 27.03.2004 08:00:00 0A1F";
        for (int w = 0; w < 8; ++w)
            lines += std::string(" ") + words[(i + w * 7) % 6];
        lines += ".\r\n";
    }
    return lines;
}
