#pragma once
// Random logs of every shape a line takes, split into a series of files, and the one file the
// series reads as: the files one after another, with a CR after a file before the last whose
// last line has no line end (a file of a series ends its last line at its end).

#include "TempDir.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

struct TSeriesLog {
    std::vector<std::string> Parts; // the files' bytes, in the order the series shows them
    std::string Whole;              // the one file they read as

    static std::string Joined(const std::vector<std::string>& parts) {
        std::string whole;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            whole += parts[i];
            if (i + 1 < parts.size() && !parts[i].empty() && parts[i].back() != '\r' &&
                !parts[i].ends_with("\r\n"))
                whole += '\r';
        }
        return whole;
    }
};

// A log over two days (across midnight), times never stepping back: dated lines, launch lines
// with their tags, dashed dates, lines without columns, empty lines, an LF or bytes above 0x7F
// inside a line, violations, lines ended by CR alone; and a last line with or without its end.
// `dated` gets the offsets of the lines that carry a date, with their ends.
inline std::string RandomSeriesLog(std::mt19937& random,
                                   std::vector<std::pair<std::size_t, std::size_t>>& dated) {
    const auto below = [&random](std::size_t n) { return random() % n; };
    std::string bytes;
    int seconds = 23 * 3600 + 50 * 60 + static_cast<int>(below(600)); // from 23:50 on
    const std::size_t lines = 20 + below(400);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t start = bytes.size();
        const std::size_t shape = below(20);
        seconds += static_cast<int>(below(3));
        const int day = 27 + seconds / 86400, s = seconds % 86400;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d.03.2004 %02d:%02d:%02d", day, s / 3600,
                      s / 60 % 60, s % 60);
        bool hasDate = false;
        if (shape == 0) {
            // an empty line
        } else if (shape == 1) {
            bytes += "  continued text";
        } else if (shape == 2) {
            bytes += std::string(".") + stamp + " 0001 001" + "ABCDEFGH"[below(8)] + "QZ started";
            hasDate = true;
        } else {
            bytes += "!+-@ ~<>*"[below(9)];
            if (below(10) == 0) {
                bytes += "----------- --------";
            } else {
                bytes += stamp;
                hasDate = true;
            }
            bytes += " 0A1" + std::to_string(below(3)) + " ";
            if (below(8) == 0)
                bytes += "Violation ";
            for (std::size_t n = below(40); n > 0; --n) {
                const std::size_t pick = below(20);
                bytes += pick == 0  ? '\n'
                         : pick < 4 ? static_cast<char>(0x80 + below(128))
                                    : static_cast<char>('a' + below(26));
            }
        }
        const std::size_t end = below(8);
        bytes += end == 0 ? "\r" : "\r\n";
        if (hasDate)
            dated.emplace_back(start, bytes.size());
    }
    if (below(2))
        bytes += "+27.03.2004 23:59:59 0A1F no end yet";
    return bytes;
}

// Splits `bytes` into `files` parts at random places, each part holding a whole dated line, so
// that the parts' order by their first time is their order. No part but the first starts with an
// LF: a file's first LF begins its first line, where after a CR (its own or the one a file before
// lacked) the concatenation would take it as that CR's line end.
inline std::vector<std::string>
RandomSplit(std::mt19937& random, const std::string& bytes, std::size_t files,
            const std::vector<std::pair<std::size_t, std::size_t>>& dated) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::vector<std::size_t> cuts{0, bytes.size()};
        for (std::size_t k = 1; k < files; ++k)
            cuts.push_back(1 + random() % (bytes.size() - 1));
        std::sort(cuts.begin(), cuts.end());
        bool fine = true;
        for (std::size_t k = 1; k < cuts.size() && fine; ++k) {
            if (cuts[k] == cuts[k - 1] || (cuts[k] < bytes.size() && bytes[cuts[k]] == '\n'))
                fine = false;
            fine = fine && std::any_of(dated.begin(), dated.end(), [&](const auto& line) {
                       return line.first >= cuts[k - 1] && line.second <= cuts[k];
                   });
        }
        if (!fine)
            continue;
        std::vector<std::string> parts;
        for (std::size_t k = 1; k < cuts.size(); ++k)
            parts.push_back(bytes.substr(cuts[k - 1], cuts[k] - cuts[k - 1]));
        return parts;
    }
    return {bytes};
}
